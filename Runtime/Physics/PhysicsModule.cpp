#include "Runtime/Physics/PhysicsModule.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxHeightField.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

using namespace physicskit;

static_assert(std::is_same_v<RaycastHitArray, dynamic_array<RaycastHit>>, "the interface's hit list is the query's");

namespace
{
// The managed contact point: point, normal, this collider's and the other
// collider's instance IDs, separation.
struct ScriptContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderID;
    int32_t otherColliderID;
    float separation;
};
static_assert(sizeof(ScriptContactPoint) == 36, "managed contact points are 36 bytes");

// The managed collision's fields in their order.
enum CollisionField
{
    kImpulseField,
    kRelativeVelocityField,
    kRigidbodyField,
    kColliderField,
    kContactsField,
    kCollisionFieldCount,
};

// A body or collider without a wrapper yet gets one, as scripts see it.
System::Object* WrapperOf(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}

template <class T> void WriteField(System::Object* target, const Nakri::FieldInfo& field, const T& value)
{
    std::memcpy(reinterpret_cast<std::byte*>(target) + field.GetOffset(), &value, sizeof(T));
}

// The slot every module fills; nothing calls it.
void PhysicsModuleExtraHook() {}

void InitializePhysicsModule()
{
    if (GetIRaycast() == nullptr)
        SetIRaycast(CORVA_NEW(PhysicsRaycast, kMemPhysics)());
    if (GetIPhysics() != nullptr)
        return;
    SetIPhysics(CORVA_NEW(PhysicsModule, kMemPhysics)());
}

void CleanupPhysicsModule()
{
    if (IRaycast* raycast = GetIRaycast())
    {
        SetIRaycast(nullptr);
        CORVA_DELETE(static_cast<PhysicsRaycast*>(raycast), kMemPhysics);
    }
    IPhysics* module = GetIPhysics();
    if (module == nullptr)
        return;
    SetIPhysics(nullptr);
    CORVA_DELETE(static_cast<PhysicsModule*>(module), kMemPhysics);
}
} // namespace

bool PhysicsRaycast::Raycast(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit,
                             float maxDistance)
{
    PhysicsQuery* query = GetPhysicsQueryPtr();
    if (query == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_QueryLock);
    return query->Raycast(ray, maxDistance, layerMask, triggerInteraction, hit);
}

void PhysicsRaycast::RaycastAll(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHitArray& out,
                                float maxDistance)
{
    out.clear();
    PhysicsQuery* query = GetPhysicsQueryPtr();
    if (query == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_QueryLock);
    const dynamic_array<RaycastHit>& hits = query->RaycastAll(ray, maxDistance, layerMask, triggerInteraction);
    out.assign(hits.begin(), hits.end());
}

GameObject* PhysicsRaycast::GetHitGameObject(const RaycastHit& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    if (Rigidbody* body = hit.collider->GetAttachedRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

bool PhysicsModule::OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents,
                                           const Quaternionf& rotation, int32_t layerMask, int32_t triggerInteraction,
                                           PhysicsOverlapCallback callback, void* userData)
{
    PhysicsQuery* query = GetPhysicsQueryPtr();
    return query != nullptr && query->OverlapBoxWithCallback(center, halfExtents, rotation, layerMask,
                                                             triggerInteraction, callback, userData);
}

bool PhysicsModule::GetColliderShape(Corva::Component* component, PhysicsColliderShape& shape)
{
    if (component == nullptr || !component->IsDerivedFrom(&TypeRecords::Collider))
        return false;
    Collider& collider = static_cast<Collider&>(*component);
    Transform* transform = collider.GetTransformPtr();
    if (transform == nullptr)
        return false;
    shape.collider = &collider;
    shape.mesh = nullptr;
    shape.rotation = transform->GetRotation();
    if (collider.IsDerivedFrom(&TypeRecords::BoxCollider))
    {
        BoxCollider& box = static_cast<BoxCollider&>(collider);
        shape.kind = PhysicsColliderShape::kBox;
        shape.position = transform->TransformPoint(box.GetCenter());
        shape.size = box.ComputeHalfExtents() * 2.0f;
        return true;
    }
    if (collider.IsDerivedFrom(&TypeRecords::SphereCollider))
    {
        const SphereCollider& sphere = static_cast<const SphereCollider&>(collider);
        const Vector3f scale = transform->GetWorldScaleLossy();
        const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
        const float diameter = 2.0f * std::fabs(sphere.GetRadius()) * largest;
        shape.kind = PhysicsColliderShape::kSphere;
        shape.position = transform->TransformPoint(sphere.GetCenter());
        shape.size = Vector3f(diameter, diameter, diameter);
        return true;
    }
    if (collider.IsDerivedFrom(&TypeRecords::CapsuleCollider))
    {
        const CapsuleCollider& capsule = static_cast<const CapsuleCollider&>(collider);
        float radius = 0.0f;
        float halfHeight = 0.0f;
        capsule.ComputeDimensions(radius, halfHeight);
        // The record's capsules stand along Y.
        constexpr float kHalfSqrt2 = 0.70710678f;
        if (capsule.GetDirection() == 0)
            shape.rotation = shape.rotation * Quaternionf(0.0f, 0.0f, -kHalfSqrt2, kHalfSqrt2);
        else if (capsule.GetDirection() == 2)
            shape.rotation = shape.rotation * Quaternionf(kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2);
        shape.kind = PhysicsColliderShape::kCapsule;
        shape.position = transform->TransformPoint(capsule.GetCenter());
        shape.size = Vector3f(2.0f * radius, 2.0f * halfHeight + 2.0f * radius, 2.0f * radius);
        return true;
    }
    if (collider.IsDerivedFrom(&TypeRecords::MeshCollider))
    {
        Mesh* mesh = PPtr<Mesh>(static_cast<const MeshCollider&>(collider).GetSharedMeshID()).Resolve();
        if (mesh == nullptr)
            return false;
        const Matrix3x3f basis = transform->GetWorldRotationAndScale();
        shape.kind = PhysicsColliderShape::kMesh;
        shape.position = transform->GetPosition();
        shape.size = Vector3f(basis.Get(0, 0), basis.Get(1, 1), basis.Get(2, 2));
        shape.mesh = mesh;
        return true;
    }
    return false;
}

void PhysicsModule::GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                           dynamic_array<Corva::Component*>& out)
{
    out.clear();
    GetComponentsInChildren(gameObject, includeInactive, &TypeRecords::Collider, out);
    if (includeDisabled)
        return;
    out.erase(std::remove_if(out.begin(), out.end(), [](Corva::Component* c) { return !c->GetEnabled(); }), out.end());
}

void PhysicsModule::SetBodyState(Corva::Component& rigidbody, const PhysicsBodyState& state)
{
    Rigidbody& body = static_cast<Rigidbody&>(rigidbody);
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetBodyState(Corva::Component& rigidbody, PhysicsBodyState& state)
{
    const Rigidbody& body = static_cast<Rigidbody&>(rigidbody);
    state = PhysicsBodyState{Vector3f::zero, Quaternionf::identity, Vector3f::zero, Vector3f::zero};
    const PxRigidDynamic* actor = body.GetActor();
    if (actor == nullptr)
        return;
    const PxTransform pose = actor->getGlobalPose();
    state.position = Vector3f(pose.p.x, pose.p.y, pose.p.z);
    state.rotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    state.velocity = body.GetVelocity();
    state.angularVelocity = body.GetAngularVelocity();
}

Vector3f PhysicsModule::GetBodyVelocity(Corva::Component& rigidbody)
{
    return static_cast<Rigidbody&>(rigidbody).GetVelocity();
}

Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->m_Gravity : Vector3f::zero;
}

bool PhysicsModule::GetBodyIsKinematic(Corva::Component& rigidbody)
{
    return static_cast<Rigidbody&>(rigidbody).GetIsKinematic();
}

void PhysicsModule::SetCapsuleHeight(Corva::Component& capsuleCollider, float height)
{
    static_cast<CapsuleCollider&>(capsuleCollider).SetHeight(height);
}

int32_t PhysicsModule::GetColliderMaterialID(Corva::Component& collider)
{
    return static_cast<Collider&>(collider).GetMaterialID();
}

int32_t PhysicsModule::GetMeshColliderMeshID(Corva::Component& meshCollider)
{
    return static_cast<MeshCollider&>(meshCollider).GetSharedMeshID();
}

void* PhysicsModule::CreateMeshFromCookedBytes(bool convex, const void* bytes, size_t length)
{
    PxPhysics* physics = GetPhysicsObject();
    if (physics == nullptr)
        return nullptr;
    // Without bytes the kit reads a zeroed block of that length, which its
    // reader refuses.
    void* block = nullptr;
    if (bytes == nullptr && length > 0)
    {
        block = CORVA_MALLOC_ALIGNED(kMemPhysics, length, 16);
        std::memset(block, 0, length);
    }
    void* made = nullptr;
    {
        MemoryStream input(bytes != nullptr ? bytes : block, length);
        if (convex)
            made = physics->createConvexMesh(input);
        else
            made = physics->createTriangleMesh(input);
    }
    CORVA_FREE(kMemPhysics, block);
    return made;
}

void PhysicsModule::FreeBlock(void* block)
{
    CORVA_FREE(kMemPhysics, block);
}

void* PhysicsModule::CookCollisionMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                       int32_t transformType, float skinWidth)
{
    return ::CookCollisionMesh(mesh, convex, inflate, transform, static_cast<uint32_t>(transformType), skinWidth);
}

bool PhysicsModule::BakeCollisionMeshData(Mesh& mesh, bool convex, bool inflate, bool bigEndian,
                                          dynamic_array<uint8_t>& out)
{
    return ::BakeCollisionMeshData(mesh, convex, inflate, bigEndian, out);
}

void PhysicsModule::ReleaseKitObject(PxTriangleMesh* triangleMesh)
{
    if (triangleMesh != nullptr)
        triangleMesh->release();
}

PxHeightField* PhysicsModule::CreateHeightField(const PxHeightFieldDesc& description)
{
    PxPhysics* physics = GetPhysicsObject();
    return physics != nullptr ? physics->createHeightField(description) : nullptr;
}

void PhysicsModule::ReleaseKitObject(PxHeightField* heightField)
{
    if (heightField != nullptr)
        heightField->release();
}

void PhysicsModule::ReleaseKitObject(PxConvexMesh* convexMesh)
{
    if (convexMesh != nullptr)
        convexMesh->release();
}

ScriptingObject* PhysicsModule::CreateScriptCollision(const Collision& collision)
{
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    const Nakri::ClassInfo* klass = classes.collision;
    if (klass == nullptr)
        return nullptr;
    const std::vector<const Nakri::FieldInfo*>& fields = klass->GetFields();
    const Nakri::ClassInfo* arrayClass =
        fields.size() == kCollisionFieldCount ? fields[kContactsField]->GetType() : nullptr;
    const Nakri::ClassInfo* pointClass = classes.contactPoint;
    if (pointClass == nullptr || arrayClass == nullptr || arrayClass->GetElementClass() != pointClass ||
        pointClass->GetElementSize() != sizeof(ScriptContactPoint))
    {
        LogReport(kLogModeError, "CorvaEngine.Collision does not have the layout of a collision");
        return nullptr;
    }

    const bool fromB = collision.perspective == 1;
    System::Object* result = klass->New();
    WriteField(result, *fields[kImpulseField], collision.impulse);
    WriteField(result, *fields[kRelativeVelocityField],
               fromB ? collision.relativeVelocity : -collision.relativeVelocity);
    WriteField(result, *fields[kRigidbodyField], WrapperOf(fromB ? collision.bodyA : collision.bodyB));
    WriteField(result, *fields[kColliderField], WrapperOf(fromB ? collision.colliderA : collision.colliderB));

    const int32_t count = static_cast<int32_t>(collision.contacts.size());
    System::Array* contacts = Nakri::NewArray(pointClass, count);
    ScriptContactPoint* points = reinterpret_cast<ScriptContactPoint*>(contacts->GetElements());
    for (int32_t i = 0; i < count; ++i)
    {
        const ContactPoint& contact = collision.contacts[static_cast<size_t>(i)];
        const int32_t first = contact.thisCollider != nullptr ? contact.thisCollider->GetInstanceID() : 0;
        const int32_t second = contact.otherCollider != nullptr ? contact.otherCollider->GetInstanceID() : 0;
        points[i] = ScriptContactPoint{contact.point, fromB ? -contact.normal : contact.normal, fromB ? second : first,
                                       fromB ? first : second, contact.separation};
    }
    WriteField(result, *fields[kContactsField], contacts);
    return reinterpret_cast<ScriptingObject*>(result);
}

void RegisterPhysicsModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&PhysicsModuleExtraHook);
    callbacks.moduleInitializeHooks.Register(&InitializePhysicsModule);
    callbacks.moduleCleanupHooks.Register(&CleanupPhysicsModule);
}
