#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

namespace physicskit
{
class PxRigidDynamic;
}

class Collider;
class Rigidbody;
struct RootMotionData;

// A body's entry in the physics manager's list of interpolated bodies: the
// pose of the step before the last one, and whether the body was moved by
// hand since that step.
struct RigidbodyInterpolationInfo
{
    explicit RigidbodyInterpolationInfo(Rigidbody* owner) : body(owner), node(this) {}

    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
    Rigidbody* body;
    bool skip = true;
    ListNode<RigidbodyInterpolationInfo> node;
};

// Makes a game object's colliders (and those of its children without a body
// of their own) move under the simulation: owns the kit's dynamic actor and
// keeps the body's properties on it. Every setter stores its value first, so
// values set without an actor apply when one is made.
class Rigidbody : public Corva::Component
{
    CORVA_DECLARE_OBJECT_CLASS(Rigidbody, Corva::Component)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kMinMass = 1e-7f;
    static constexpr float kMaxMass = 1e9f;
    static constexpr float kDefaultMass = 1.0f;
    static constexpr float kDefaultDrag = 0.0f;
    static constexpr float kDefaultAngularDrag = 0.05f;
    // Constraint flags, world axes.
    static constexpr int32_t kFreezePositionX = 2;
    static constexpr int32_t kFreezePositionY = 4;
    static constexpr int32_t kFreezePositionZ = 8;
    static constexpr int32_t kFreezeRotationX = 16;
    static constexpr int32_t kFreezeRotationY = 32;
    static constexpr int32_t kFreezeRotationZ = 64;
    static constexpr int32_t kFreezeRotation = 112;
    // The "OnTransformChanged" bit of a change the animator made.
    static constexpr uint32_t kAnimatorChange = 64;

    enum Interpolation : uint8_t
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };

    Rigidbody(MemLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int32_t operation) override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    // The actor: nothing when it exists and is already in (or out of) the
    // scene as asked; otherwise a new one, taking over the old one's state.
    void RecreateActor(bool addToScene);
    // Colliders on the actor move to another body or become static when asked.
    void DestroyActor(bool reattachColliders);

    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetDrag(float drag);
    float GetDrag() const { return m_Drag; }
    void SetAngularDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetIsKinematic(bool kinematic);
    // A non-convex mesh collider's node, moved to the end of the list.
    void AttachMeshCollider(ListNode<Collider>& node);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetUseGravity(bool useGravity);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetConstraints(int32_t constraints);
    int32_t GetConstraints() const { return m_Constraints; }
    // Modes outside 0 to 2 are taken as 0 (discrete).
    void SetCollisionDetectionMode(int32_t mode);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetInterpolation(uint8_t mode);
    // 0 for any stored value other than 1 and 2.
    Interpolation GetInterpolation() const;

    void SetVelocity(const Vector3f& velocity);
    // The actor's linear velocity; zero without an actor.
    Vector3f GetVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetCenterOfMass(const Vector3f& center);
    void SetInertiaTensor(const Vector3f& inertia);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MoveRotation(const Quaternionf& rotation);
    // Modes: 0 force, 1 impulse, 2 velocity change, 5 acceleration.
    void AddForce(const Vector3f& force, int32_t mode);
    void WakeUp();

    void UpdateMassDistribution();
    // Called after each step, before the new pose is written to the Transform.
    void ApplyConstraintsAfterStep();
    void TeleportToTransform();
    void UpdateInterpolationNode();
    void OnTransformChanged(uint32_t flags);
    void ApplyRootMotion(RootMotionData& motion);

    physicskit::PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }
    bool IsTransformDriven() const { return m_TransformDriven; }
    RigidbodyInterpolationInfo* GetInterpolationInfo() const { return m_Interpolation; }
    ListNode<Rigidbody>& GetDepthNode() { return m_DepthNode; }

private:
    void RepairStoredValues();
    // False (with the error naming the body) for a value that is not finite.
    bool AcceptFinite(const Vector3f& value, const char* what) const;
    bool AcceptFinite(float value, const char* what) const;
    bool AcceptUnitRotation(const Quaternionf& rotation) const;
    // The kinematic target's position or rotation, the other half kept.
    void MoveKinematicTarget(const Vector3f* position, const Quaternionf* rotation);
    void FreeInterpolationNode();
    void JoinDepthBucket();

    ListNode<Rigidbody> m_DepthNode;
    // The non-convex mesh colliders on this body; they link themselves in.
    List<Collider> m_NonConvexMeshColliders;
    physicskit::PxRigidDynamic* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InScene;
    bool m_AutomaticInertia;
    bool m_AutomaticCenterOfMass;
    bool m_UseGravity;
    bool m_IsKinematic;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    int32_t m_AppliedCollisionDetection;
    bool m_DetectCollisions;
    bool m_AppliedDetectCollisions;
    uint8_t m_Interpolate;
    bool m_TransformDriven;
    RigidbodyInterpolationInfo* m_Interpolation;
};

template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    if constexpr (TransferFunction::IsConvertingReader())
    {
        if (transfer.IsVersion(1))
        {
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            m_Constraints = freezeRotation ? kFreezeRotation : 0;
            transfer.Align();
        }
        else
        {
            transfer.Align();
            transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
        }
    }
    else
    {
        transfer.Align();
        transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    }
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}
