#include "Runtime/Physics/PhysicsModule.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

using namespace physicskit;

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

bool PhysicsRaycast::Raycast(const Ray& ray, float distance, int32_t layerMask, RaycastHit& hit)
{
    PhysicsQuery* query = GetPhysicsQueryPtr();
    return query != nullptr && query->Raycast(ray, distance, layerMask, kQueryTriggerUseGlobal, hit);
}

GameObject* PhysicsRaycast::GetRayHitGameObject(const RaycastHit& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    if (Rigidbody* body = hit.collider->GetAttachedRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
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

void PhysicsModule::SetCapsuleColliderHeight(Corva::Component& capsuleCollider, float height)
{
    static_cast<CapsuleCollider&>(capsuleCollider).SetHeight(height);
}

int32_t PhysicsModule::GetColliderMaterialID(Corva::Component& collider)
{
    return static_cast<Collider&>(collider).GetMaterialID();
}

void* PhysicsModule::CreateMeshFromBakedData(int32_t kind, const void* data, size_t size)
{
    PxPhysics* physics = GetPhysicsObject();
    if (physics == nullptr || data == nullptr || size == 0)
        return nullptr;
    MemoryStream input(data, size);
    if (kind == kBakedConvexMesh)
        return physics->createConvexMesh(input);
    if (kind == kBakedTriangleMesh)
        return physics->createTriangleMesh(input);
    return nullptr;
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

void PhysicsModule::ReleaseTriangleMesh(void* triangleMesh)
{
    if (triangleMesh != nullptr)
        static_cast<PxTriangleMesh*>(triangleMesh)->release();
}

void PhysicsModule::ReleaseConvexMesh(void* convexMesh)
{
    if (convexMesh != nullptr)
        static_cast<PxConvexMesh*>(convexMesh)->release();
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
