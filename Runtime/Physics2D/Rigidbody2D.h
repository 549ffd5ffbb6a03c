#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Physics2D/Contact2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

class IAttachedCollider2D;
class PhysicsManager2D;
class s2Joint;
struct RootMotionData;

enum RigidbodyType2D : int32_t
{
    kRigidbodyDynamic = 0,
    kRigidbodyKinematic = 1,
    kRigidbodyStatic = 2
};

enum RigidbodyInterpolation2D : int32_t
{
    kInterpolateNone = 0,
    kInterpolate = 1,
    kExtrapolate = 2
};

enum RigidbodySleepMode2D : int32_t
{
    kSleepNever = 0,
    kSleepStartAwake = 1,
    kSleepStartAsleep = 2
};

enum RigidbodyConstraints2D : int32_t
{
    kFreezePositionX = 1,
    kFreezePositionY = 2,
    kFreezeRotation = 4
};

enum ForceMode2D : int32_t
{
    kForceModeForce = 0,
    kForceModeImpulse = 1
};

// Puts its game object under 2D physics: one solver body in the physics
// manager's world, driven by the serialized properties, with frozen axes as
// wheel joints to the ground body. The manager writes the body's pose back
// to the Transform after each step; a Transform moved from outside moves the
// body.
class Rigidbody2D : public Corva::Component, public s2BodyOwner
{
    CORVA_DECLARE_OBJECT_CLASS(Rigidbody2D, Corva::Component)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // The pose the manager keeps for write-back and interpolation.
    struct Pose
    {
        Vector3f position;
        Quaternionf rotation;
    };

    Rigidbody2D(MemLabel label, ObjectCreationMode mode);
    ~Rigidbody2D() override;
    void CleanupBeforeDestroy() override;

    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t operation) override;

    // s2BodyOwner
    bool GetUseAutoMass() const override { return m_UseAutoMass; }
    float GetMass() const override { return m_Mass; }
    void StoreAutoMass(float mass) override { m_Mass = mass; }
    void ApplyConstraints() override { RebuildConstraintJoints(); }

    RigidbodyType2D GetBodyType() const { return static_cast<RigidbodyType2D>(m_BodyType); }
    void SetBodyType(int32_t type, bool force = false);
    bool GetSimulated() const { return m_Simulated; }
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseAutoMass(bool on) { m_UseAutoMass = on; }
    // Refused with a warning while auto mass is on.
    void SetMass(float mass);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    const PPtr<PhysicsMaterial2D>& GetMaterial() const { return m_Material; }
    void SetMaterial(const PPtr<PhysicsMaterial2D>& material);
    int32_t GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int32_t mode) { m_Interpolate = mode; }
    int32_t GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(int32_t mode);
    int32_t GetCollisionDetection() const { return m_CollisionDetection; }
    bool IsKinematic() const { return m_BodyType == kRigidbodyKinematic; }

    void SetAngularDrag(float drag);
    void WakeUp();
    void Sleep();
    // (0, 0) without a body or when static; the saved velocity while a
    // MovePosition is pending.
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    float GetAngularVelocity() const;
    void AddForce(const Vector2f& force, int32_t mode);
    // Moves the body to the position over the next step.
    void MovePosition(const Vector2f& position);
    // Turns the body to the angle (degrees) over the next step.
    void MoveRotation(float degrees);

    // The game object's body when it is not excluded and the game object is
    // active, else the first such body up the Transform parents.
    static Rigidbody2D* FindAttachedRigidbody(GameObject& gameObject, const Rigidbody2D* excluded);
    // The distinct colliders owning the body's fixtures, each once.
    void GetAttachedColliders(dynamic_array<IAttachedCollider2D*>& out) const;
    void RefreshAttachedColliders();

    // Message handlers.
    void OnTransformChanged(int32_t flags);
    void OnLayersChanged();
    void OnAnimatorMove(RootMotionData& motion);

    s2Body* GetBody() const { return m_Body; }
    // The body, made now when the game object is active and has none; never
    // for a component that is being removed.
    s2Body* GetOrCreateBody();
    s2Joint* GetConstraintJointX() const { return m_ConstraintJointX; }
    s2Joint* GetConstraintJointY() const { return m_ConstraintJointY; }

    // Write-back and interpolation state.
    void FinishMovePosition();
    void FinishMoveRotation();
    // The previous pose stops counting; previous and current pose become the
    // last written one.
    void ResetInterpolationPoses();
    bool IsMovePositionPending() const { return m_MovePositionPending; }
    bool IsMoveRotationPending() const { return m_MoveRotationPending; }
    bool IsPreviousPoseValid() const { return m_PreviousPoseValid; }
    bool IsWriting() const { return m_Writing; }
    const Pose& GetPreviousPose() const { return m_PreviousPose; }
    const Pose& GetCurrentPose() const { return m_CurrentPose; }
    const Pose& GetLastWrittenPose() const { return m_LastWrittenPose; }
    // -1 while the body is in no depth list.
    int32_t GetDepthListIndex() const { return m_DepthListIndex; }
    ContactReceiverMemo2D& GetContactReceiverMemo() { return m_ContactReceiverMemo; }

private:
    // Takes the body and its contact pairs out of the world; on the main
    // thread, before the object's memory goes.
    void LeaveTheWorld();
    bool m_LeftTheWorld = false;
    friend class PhysicsManager2D;

    void CreateBody();
    void DestroyBody(int32_t operation);
    // The world is going away with the body in it.
    void ForgetBody();
    void RebuildConstraintJoints();
    void DestroyConstraintJoints();
    // Instance IDs of the joint components whose solver joints use the body.
    void GetAttachedJointIDs(dynamic_array<int32_t>& out) const;
    // Each of those joints is made again from the body's current pose and scale.
    void RecreateAttachedJoints();
    void ResetMassData();
    void JoinDepthLists();
    // "Cannot use '<what>' on a static body." as a warning.
    void WarnStatic(const char* what) const;
    // The body placed at the position and angle (radians); colliders and
    // constraint joints follow.
    void PlaceBody(const Vector2f& position, float angle);

    int32_t m_BodyType;
    bool m_Simulated;
    bool m_UseFullKinematicContacts;
    bool m_UseAutoMass;
    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    PPtr<PhysicsMaterial2D> m_Material;
    int32_t m_Interpolate;
    int32_t m_SleepingMode;
    int32_t m_CollisionDetection;
    int32_t m_Constraints;

    s2Body* m_Body;
    s2Joint* m_ConstraintJointX;
    s2Joint* m_ConstraintJointY;
    ListNode<Rigidbody2D> m_DepthNode;
    ListNode<Rigidbody2D> m_InterpolationNode;
    int32_t m_DepthListIndex;

    bool m_Writing;
    bool m_PreviousPoseValid;
    bool m_MovePositionPending;
    bool m_MoveRotationPending;
    Pose m_PreviousPose;
    Pose m_LastWrittenPose;
    Pose m_CurrentPose;
    Vector2f m_SavedVelocity;
    float m_SavedAngularVelocity;
    // The body is going away: no new constraint joints.
    bool m_BeingDestroyed;
    bool m_RebuildingConstraints;
    // The component itself is going away.
    bool m_Removed;
    ContactReceiverMemo2D m_ContactReceiverMemo;
};

// The Z angle of a rotation in radians: 2 atan2(qz, |qw|), qz's sign
// flipped when qw is negative.
float ZAngleOfRotation(const Quaternionf& rotation);

template <class TransferFunction> void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_BodyType, "m_BodyType", 0x800000);
    TRANSFER(m_Simulated);
    TRANSFER(m_UseFullKinematicContacts);
    TRANSFER(m_UseAutoMass);
    transfer.Align();
    TRANSFER(m_Mass);
    TRANSFER(m_LinearDrag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_GravityScale);
    TRANSFER(m_Material);
    TRANSFER(m_Interpolate);
    TRANSFER(m_SleepingMode);
    TRANSFER(m_CollisionDetection);
    transfer.Transfer(m_Constraints, "m_Constraints", 0x400000);

    // Older data: a kinematic flag instead of the body type, a fixed-angle
    // flag instead of the constraints.
    if (transfer.IsVersionAtMost(3))
    {
        bool isKinematic = false;
        transfer.Transfer(isKinematic, "m_IsKinematic");
        if (transfer.DidReadLastField())
            m_BodyType = isKinematic ? kRigidbodyKinematic : kRigidbodyDynamic;
    }
    if (transfer.IsVersionAtMost(1))
    {
        bool fixedAngle = false;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        if (transfer.DidReadLastField())
            m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    }
}
