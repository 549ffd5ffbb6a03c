#pragma once

#include "Platform/PhysicsKit/PxFiltering.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Services/Geometry/Intersection.h"

#include <cstdint>

namespace physicskit
{
class PxGeometry;
class PxRigidActor;
class PxShape;
} // namespace physicskit

class Collider;
class Rigidbody;
class Transform;

// One hit of a ray against a collider.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    // -1 for shapes without triangles.
    int32_t faceID = -1;
    float distance = 0.0f;
    Vector2f barycentric;
    Collider* collider = nullptr;
};

// A problem found while a collider builds its shape, reported by the next
// physics step. The record points to itself and sits in an intrusive list:
// never copy or move one while it is linked.
struct DeferredColliderMessage
{
    DeferredColliderMessage() : node(this), self(this) {}
    DeferredColliderMessage(const DeferredColliderMessage&) = delete;
    DeferredColliderMessage& operator=(const DeferredColliderMessage&) = delete;

    bool IsQueued() const { return node.IsInList(); }
    void Queue(const char* text, Collider& collider, bool warning);
    void Withdraw() { node.RemoveFromList(); }

    ListNode<DeferredColliderMessage> node;
    DeferredColliderMessage* self;
    core::string message;
    Collider* component = nullptr;
    bool isWarning = false;
};

// The messages waiting for the next physics step.
List<DeferredColliderMessage>& GetPendingColliderMessages();

// A collision shape of a game object in the physics scene: on the actor of
// the nearest active Rigidbody of the game object or its ancestors, or on a
// static actor of its own. Its filter data carry the layer, its identity,
// the body kind and the collision messages the game object listens to.
class Collider : public Corva::Component
{
    CORVA_DECLARE_OBJECT_CLASS(Collider, Corva::Component)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr uint32_t kMaxColliders = 262143;
    // Filter word2: actor kind, continuous bits, collisions switched off.
    static constexpr uint32_t kStaticActorBits = 1;
    static constexpr uint32_t kDynamicActorBits = 2;
    static constexpr uint32_t kContinuousMask = 0xC;
    static constexpr uint32_t kCollisionsDisabledBit = 0x10;
    // Requests in filter word0, above the layer byte.
    static constexpr uint32_t kRequestTouchAndStay = 0x21C00;
    static constexpr uint32_t kRequestTouch = 0x21400;
    // Change-mask bit of the colliders' own property setters.
    static constexpr uint32_t kOwnGeometryChanged = 0x80000000u;

    Collider(MemLabel label, ObjectCreationMode mode);
    ~Collider() override;

    static void InitializeClass();

    void Reset() override;
    void AfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int32_t operation) override;
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    // Null without a shape or on the collider's own static actor.
    virtual Rigidbody* GetAttachedRigidbody() const;
    virtual AABB GetWorldBounds() const;
    virtual void CreateShape(Rigidbody* ignore) = 0;
    virtual void UpdateShapeScale() = 0;
    virtual void DestroyShape();
    void RecreateShape();
    void CreateShapeIfActive();
    // The collider frame in world space, without scale.
    virtual void GetShapeMatrix(Transform& transform, Matrix4x4f& out) const;
    // The frame's position and rotation: the Transform's here; the concrete
    // colliders move it to their centre (and turn it onto the capsule's axis).
    virtual void GetColliderFrame(Transform& transform, Vector3f& position, Quaternionf& rotation) const;
    virtual void OnTransformChanged(uint32_t mask);
    virtual void UpdateStaticActorPose();

    // The common creation: the body, the actor and the configured shape.
    void CreateActorAndShape(const physicskit::PxGeometry& geometry, Rigidbody* ignore);
    Rigidbody* FindAttachedRigidbody(Rigidbody* ignore) const;

    void SetMaterial(int32_t materialInstanceID);
    int32_t GetMaterialID() const { return m_Material.GetInstanceID(); }
    // The collider's own copy of its material, assigned on first use.
    PhysicMaterial* GetMaterial();
    PhysicMaterial* GetSharedMaterial() const;
    void SetContactOffset(float offset);
    float GetContactOffset() const { return m_ContactOffset; }
    void SetCollisionsDisabled(bool disabled);
    void SetContinuousMode(int32_t mode);
    void IgnoreCollisionWith(Collider& other, bool ignore);
    bool IsIgnoring(const Collider* other) const;
    // The collider that filter data name; null for none.
    static const Collider* FromFilterData(const physicskit::PxFilterData& data);
    // Whether two filter data name colliders whose pair is ignored.
    static bool NamesIgnoredPair(const physicskit::PxFilterData& first, const physicskit::PxFilterData& second);
    const dynamic_array<Collider*>& GetIgnoredColliders() const { return m_IgnoredColliders; }
    void ReattachIgnoring(Rigidbody* body);
    void RecreateIfActive();
    void UpdateAttachedBodyMass();
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& outPoint, float& outSqrDistance) const;
    bool RaycastCollider(const Ray& ray, RaycastHit& hit, float maxDistance) const;
    // OnLayersChanged: the new layer in both filter data, the request kept.
    void OnLayersChanged();

    physicskit::PxShape* GetShape() const { return m_Shape; }
    bool IsActiveAndEnabled() const;

    // The scene's simulation filter shader.
    static physicskit::PxFilterFlags ColliderPairFilter(physicskit::PxFilterObjectAttributes attributes0,
                                                        physicskit::PxFilterData filterData0,
                                                        physicskit::PxFilterObjectAttributes attributes1,
                                                        physicskit::PxFilterData filterData1,
                                                        physicskit::PxPairFlags& pairFlags, const void* constantBlock,
                                                        physicskit::PxU32 constantBlockSize);
    // The bit of a tracked message in a game object's supported-messages mask; 0 for others.
    static uint32_t SupportedMessageBit(const MessageId& message);
    // The request for a supported-messages mask (the collision messages it holds).
    static uint32_t ContactReportRequest(uint32_t supportedMessages);
    // The flags a shape takes for the trigger state: the trigger rule or the solid rule.
    static physicskit::PxShapeFlags ShapeFlagsFor(const physicskit::PxShape& shape, physicskit::PxShapeFlags flags,
                                                  bool trigger);
    // The total that counts against the collider limit adds this (tests reach the limit with it).
    static void SetShapeCountBiasForTests(uint32_t bias);

protected:
    // The transform-change bits after which the body's mass is updated
    // (besides a body on another game object).
    virtual uint32_t GetMassChangeMask() const;
    // False with the matrix error when the pose relative to the body is not finite.
    bool ComputeRelativePose(Rigidbody& body, physicskit::PxTransform& out) const;
    // Reports the matrix error with the hierarchy path.
    void ReportNonFiniteMatrix() const;
    // Stores a new centre (refusing one that is not finite) and moves an existing shape.
    void ChangeCenter(Vector3f& field, const Vector3f& center);
    void SetStaticActorPose(const Vector3f& position, const Quaternionf& rotation);
    // At least minimum; a value that is not a number becomes the minimum,
    // reported once for this collider.
    float ClampDimension(float value, float minimum) const;
    // A centre from a script must be finite; false with an error otherwise.
    bool AcceptCenter(const Vector3f& center) const;
    // After reading: a centre that is not finite becomes the origin, reported.
    void RepairLoadedCenter(Vector3f& center) const;
    // The world scale of the Transform; unit scale without one.
    Vector3f GetLossyScale() const;

private:
    bool ConfigureShape(physicskit::PxRigidActor& actor, const physicskit::PxGeometry& geometry, int32_t continuousMode,
                        bool collisionsDisabled, uint32_t request);
    physicskit::PxFilterData MakeFilterData(uint32_t request, uint32_t actorBits) const;
    void SetSimulationFilterDataIfChanged(const physicskit::PxFilterData& data);
    physicskit::PxMaterial* ResolveKitMaterial() const;
    void RemoveFromPartners();

    PPtr<PhysicMaterial> m_Material;
    physicskit::PxShape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    dynamic_array<Collider*> m_IgnoredColliders;
    float m_ContactOffset;
};

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | 0x100);
    transfer.Align();
}
