/*
 * Keeps one kit dynamic actor in step with the body's stored properties. RecreateActor makes the
 * actor or swaps it for another, and the setters write to both the fields and the living actor.
 * Changes to mass, constraints or kinematic mode meet in UpdateMassDistribution, which ends by
 * applying the constraints again. Poses come in from the Transform through TeleportToTransform and
 * the message callbacks, or from callers through SetPosition, SetRotation and MoveRotation.
 * Colliders, the interpolation node and the depth bucket hang on the actor's life, so DestroyActor
 * lets go of them and RecreateActor rebuilds the last two.
 */
#include "Runtime/Physics/Rigidbody.h"

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Messages/RootMotionData.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

using namespace physicskit;

namespace
{
constexpr int32_t kFromFileBit = 1;
constexpr int32_t kActivationBit = 8;
constexpr int32_t kDefaultSolverIterations = 6;
constexpr int32_t kDefaultSolverVelocityIterations = 1;
constexpr float kDefaultSleepThreshold = 0.005f;
constexpr float kMinInertia = 1.1920929e-7f;
constexpr PxU32 kShapeBatch = 8;
// Up to 250 shape pointers are read into a stack array; from 251 on a temporary heap array is
// used.
constexpr PxU32 kShapesOnStack = 250;

const char* const kNonUnitRotation = "Rotation quaternions must be unit length.";
const char* const kBadInertia = "Inertia tensor must be larger then zero in all coordinates.";

PxVec3 ToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}

PxQuat ToPx(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}

Vector3f FromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void OnTransformChangedCallback(Object* receiver, int32_t, MessageData* data)
{
    // The flags travel as a signed int, the type registered with the message, and are read as an
    // unsigned bit mask from here on.
    static_cast<Rigidbody*>(receiver)->OnTransformChanged(static_cast<uint32_t>(data->GetData<int32_t>()));
}

void ApplyRootMotionCallback(Object* receiver, int32_t, MessageData* data)
{
    // A message without motion data is ignored.
    if (RootMotionData* motion = data->GetData<RootMotionData*>())
        static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*motion);
}

// The game object and every descendant, through the Transform children.
void SendToHierarchy(Transform& transform, const MessageId& message)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        // Each object gets a fresh, empty message, so nothing a receiver stores in it reaches the
        // next one.
        MessageData data;
        gameObject->SendMessage(message, data);
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        SendToHierarchy(transform.GetChild(i), message);
}

// The colliders of the actor's shapes, on the stack for the usual few.
template <class Visit> void VisitShapeColliders(PxRigidDynamic& actor, Visit visit)
{
    const PxU32 count = actor.getNbShapes();
    PxShape* onStack[kShapesOnStack];
    dynamic_array<PxShape*> onHeap(kMemTempAlloc);
    PxShape** shapes = onStack;
    if (count > kShapesOnStack)
    {
        onHeap.resize(count);
        shapes = onHeap.data();
    }
    // The pointers are copied out before the first visit. A visitor may change settings of a
    // shape, but must not destroy shapes, since later entries of the copy could then point to
    // freed memory.
    actor.getShapes(shapes, count);
    for (PxU32 i = 0; i < count; ++i)
        if (shapes[i]->userData != nullptr)
            visit(*static_cast<Collider*>(shapes[i]->userData), *shapes[i]);
}
// The vector with the axes whose bits (from the x axis's, one bit an axis) are set zeroed.
Vector3f WithoutFrozenAxes(Vector3f v, int32_t constraints, int32_t xBit)
{
    // Example: constraints 10 with xBit 2 tests the bits 2, 4 and 8 in turn; 2 and 8 are set, so x
    // and z become 0 and y stays.
    for (int axis = 0; axis < 3; ++axis)
        if ((constraints & (xBit << axis)) != 0)
            v[axis] = 0.0f;
    return v;
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(Rigidbody, &Rigidbody::InitializeClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

void Rigidbody::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    // The type record given here has to match what the callback reads from the message: an int for
    // transform changes, a RootMotionData pointer for root motion.
    handler.RegisterCallback(GetTypeStatic(), kOnTransformChanged, &OnTransformChangedCallback, &TypeRecords::Int);
    handler.RegisterCallback(GetTypeStatic(), kOnAnimatorMoveBuiltin, &ApplyRootMotionCallback,
                             &TypeRecords::RootMotionData);
}

// No actor is made here; until RecreateActor runs, setters only fill the fields. The applied
// values start equal to the wanted ones, so the first real change is seen as one.
Rigidbody::Rigidbody(MemLabel label, ObjectCreationMode mode)
    : Corva::Component(label, mode), m_DepthNode(this), m_Actor(nullptr), m_Mass(kDefaultMass), m_Drag(kDefaultDrag),
      m_AngularDrag(kDefaultAngularDrag), m_InScene(false), m_AutomaticInertia(true), m_AutomaticCenterOfMass(true),
      m_UseGravity(true), m_IsKinematic(false), m_Constraints(0), m_CollisionDetection(0),
      m_AppliedCollisionDetection(0), m_DetectCollisions(true), m_AppliedDetectCollisions(true), m_Interpolate(0),
      m_TransformDriven(false), m_Interpolation(nullptr)
{
}

Rigidbody::~Rigidbody() {}

// ---------------------------------------------------------------------------
// Component operations

void Rigidbody::Reset()
{
    Super::Reset();
    if (m_Actor != nullptr)
    {
        // With an actor the setters do the work, since each default must reach the kit as well as
        // the field.
        SetMass(kDefaultMass);
        SetAngularDrag(kDefaultAngularDrag);
        SetDrag(kDefaultDrag);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        // Without an actor there is nothing to update, so the fields are written directly. Wanted
        // and applied values are set together to keep them equal.
        m_Mass = kDefaultMass;
        m_Drag = kDefaultDrag;
        m_AngularDrag = kDefaultAngularDrag;
        m_Constraints = 0;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
    }
    m_Interpolate = kNoInterpolation;
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    RepairStoredValues();
}

void Rigidbody::RepairStoredValues()
{
    // The clamps below would let a NaN through.
    if (std::isnan(m_Mass))
        m_Mass = kDefaultMass;
    // No clamp follows for the drags, so infinities are replaced here along with NaN. For the
    // mass, the limits below deal with them: minus infinity or 0 becomes 1e-7, plus infinity 1e9.
    if (!std::isfinite(m_Drag))
        m_Drag = kDefaultDrag;
    if (!std::isfinite(m_AngularDrag))
        m_AngularDrag = kDefaultAngularDrag;
    if (m_Mass < kMinMass)
        m_Mass = kMinMass;
    // An infinite mass would reach the kit as it stands.
    if (m_Mass > kMaxMass)
        m_Mass = kMaxMass;
    if (m_CollisionDetection < 0 || m_CollisionDetection > 2)
        m_CollisionDetection = 0;
}

void Rigidbody::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Loads do not run the consistency check; damaged values must not reach the kit.
    RepairStoredValues();
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    // When the actor already exists and is in the right place this does nothing, and newly loaded
    // values are not on it yet.
    RecreateActor(active);
    if ((mode & kFromFileBit) == 0)
    {
        // Values written over a living body reach its actor through the setters. A load from file
        // skips this.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    UpdateInterpolationNode();
    if (active)
        TeleportToTransform();
    // Teleporting marks only a kinematic body as driven by its Transform. A body loaded as dynamic
    // must not keep a mark from its kinematic time.
    if (!m_IsKinematic)
        m_TransformDriven = false;
    // Sent only now, after the actor was made and placed, so that colliders rebuilding themselves
    // find the body ready.
    if ((mode & kActivationBit) != 0)
        if (Transform* transform = GetTransformPtr())
            SendToHierarchy(*transform, kForceRecreateCollider);
    // RecreateActor may have returned early, and the Transform's depth may differ from the one the
    // node was filed under, so the node is taken out and filed again.
    m_DepthNode.RemoveFromList();
    JoinDepthBucket();
}

void Rigidbody::CleanupBeforeDestroy()
{
    // A body that goes on its own hands its colliders to another body or
    // makes them static; with its game object they go too.
    GameObject* gameObject = GetGameObjectPtr();
    DestroyActor(gameObject != nullptr && !gameObject->IsDestroying());
    // The nodes belong to the colliders, which can outlive this body, so they must not stay linked
    // to its list.
    m_NonConvexMeshColliders.clear();
    Super::CleanupBeforeDestroy();
}

void Rigidbody::Deactivate(int32_t operation)
{
    // Done first, while the body still has the actor that its trigger pairs were made with.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->MarkTriggerPairsOfBody(*this);
    // The body normally keeps an actor outside the scene, which holds its velocities and tuned
    // values until it is activated again. If the game object is about to be destroyed, that
    // replacement would be wasted; CleanupBeforeDestroy removes the old actor.
    if (operation != kWillDestroyGameObjectDeactivate)
        RecreateActor(false);
    m_DepthNode.RemoveFromList();
    Super::Deactivate(operation);
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    const uint32_t request = Collider::ContactReportRequest(mask);
    if ((mask & Collider::SupportedMessageBit(kOnTriggerStay)) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->PromoteTriggerPairsOfBody(*this);
    PxShape* shapes[kShapeBatch];
    // Shapes are read eight at a time from a moving start index, so no heap array is needed: 20
    // shapes come as 8, 8 and 4.
    const PxU32 count = m_Actor->getNbShapes();
    for (PxU32 start = 0; start < count; start += kShapeBatch)
    {
        const PxU32 read = m_Actor->getShapes(shapes, kShapeBatch, start);
        for (PxU32 i = 0; i < read; ++i)
        {
            PxFilterData data = shapes[i]->getSimulationFilterData();
            // The low byte of word0 is kept, and everything above it is replaced by the new
            // request. Example: 0x305 with a request of 0x400 becomes 0x405.
            const uint32_t word0 = (data.word0 & 0xFFu) | request;
            if (word0 == data.word0)
                continue;
            data.word0 = word0;
            shapes[i]->setSimulationFilterData(data);
        }
    }
}

// ---------------------------------------------------------------------------
// The actor

void Rigidbody::RecreateActor(bool addToScene)
{
    if (m_Actor != nullptr && m_InScene == addToScene)
        return;
    PxPhysics* physics = GetPhysicsObject();
    if (physics == nullptr)
        return;
    // The new actor is made before the old one is touched, so a failure leaves the body as it was.
    // It starts at the identity pose and the old pose is not copied; AfterLoad places it with
    // TeleportToTransform.
    PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform());
    if (actor == nullptr)
    {
        LogReport(kLogModeError,
                  "Could not create actor. Maybe you are using too many colliders or rigidbodies in "
                  "your scene?",
                  GetInstanceID());
        return;
    }
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // These are the defaults for a first actor. When an old actor is replaced, its own iteration
    // counts and sleep threshold overwrite them below.
    actor->setSolverIterationCounts(
        static_cast<PxU32>(manager != nullptr ? manager->m_DefaultSolverIterations : kDefaultSolverIterations),
        static_cast<PxU32>(manager != nullptr ? manager->m_DefaultSolverVelocityIterations
                                              : kDefaultSolverVelocityIterations));
    actor->setSleepThreshold(manager != nullptr ? manager->m_SleepThreshold : kDefaultSleepThreshold);
    // Leads from the kit's actor back to this body.
    actor->userData = this;
    // The flag has to be set here. By the time SetCollisionDetectionMode runs below, DestroyActor
    // has made the applied mode equal to the wanted one, so that call returns early and would
    // leave the new actor without it.
    if (m_CollisionDetection != 0)
        actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, true);

    if (PxRigidDynamic* old = m_Actor)
    {
        // Everything to be carried over is read now, because DestroyActor releases the old actor.
        const PxTransform massPose = old->getCMassLocalPose();
        const PxVec3 inertia = old->getMassSpaceInertiaTensor();
        const Vector3f velocity = FromPx(old->getLinearVelocity());
        const Vector3f angularVelocity = FromPx(old->getAngularVelocity());
        PxU32 positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const PxReal sleepThreshold = old->getSleepThreshold();
        const PxReal maxAngularVelocity = old->getMaxAngularVelocity();
        const PxReal maxDepenetration = old->getMaxDepenetrationVelocity();
        DestroyActor(true);
        // These come after DestroyActor, which clears both. The setters below work on m_Actor and
        // so reach the new actor.
        m_InScene = addToScene;
        m_Actor = actor;
        // Only values set by hand are carried over; automatic ones are computed again from the
        // shapes.
        if (!m_AutomaticInertia)
        {
            SetInertiaTensorRotation(Quaternionf(massPose.q.x, massPose.q.y, massPose.q.z, massPose.q.w));
            SetInertiaTensor(FromPx(inertia));
        }
        if (!m_AutomaticCenterOfMass)
            SetCenterOfMass(FromPx(massPose.p));
        // The velocities go in before SetIsKinematic, while the new actor is still dynamic,
        // because the kit does not take velocities for a kinematic one.
        SetVelocity(velocity);
        SetAngularVelocity(angularVelocity);
        // The kit accepts iteration counts from 1 to 255 only.
        actor->setSolverIterationCounts(std::clamp<PxU32>(positionIterations, 1, 255),
                                        std::clamp<PxU32>(velocityIterations, 1, 255));
        actor->setSleepThreshold(sleepThreshold);
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        actor->setMaxAngularVelocity(maxAngularVelocity);
        actor->setMaxDepenetrationVelocity(maxDepenetration);
    }
    else
    {
        m_InScene = addToScene;
        m_Actor = actor;
        // A unit tensor stands in until UpdateMassDistribution can compute one from attached
        // shapes.
        actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        if (!m_UseGravity)
            actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        if (m_IsKinematic)
            actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        m_AppliedCollisionDetection = m_CollisionDetection;
    }

    if (addToScene)
    {
        if (PxScene* scene = GetPhysicsScene())
            scene->addActor(*actor);
        GameObject* gameObject = GetGameObjectPtr();
        SupportedMessagesDidChange(gameObject != nullptr ? gameObject->GetSupportedMessages() : 0);
        // Filing the body relies on m_InScene, which was set above.
        JoinDepthBucket();
    }
    // DestroyActor freed the old node, so an interpolated body gets a new one here once it is in
    // the scene.
    UpdateInterpolationNode();
}

void Rigidbody::DestroyActor(bool reattachColliders)
{
    if (PxRigidDynamic* actor = m_Actor)
    {
        // The colliders are gathered first for two reasons: no shape is destroyed while the shape
        // pointers are being walked, and the list is needed again after the actor is gone.
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        VisitShapeColliders(*actor, [&](Collider& collider, PxShape&) { colliders.push_back(&collider); });
        for (Collider* collider : colliders)
            collider->DestroyShape();
        // The second argument wakes sleeping bodies that were touching this one, so that something
        // resting on it does not hang in the air.
        if (actor->getScene() != nullptr)
            actor->getScene()->removeActor(*actor, true);
        // Cleared before the release and before the colliders reattach, so that code reached from
        // there cannot pick up a dead actor through this body.
        m_Actor = nullptr;
        m_InScene = false;
        actor->release();
        if (reattachColliders)
            for (Collider* collider : colliders)
                collider->ReattachIgnoring(this);
        FreeInterpolationNode();
        // With no actor left nothing is pending. The next actor is built from the wanted values,
        // and later setter calls must compare against those.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    // Runs without an actor too, so the node is unlinked in either case.
    m_DepthNode.RemoveFromList();
}

void Rigidbody::JoinDepthBucket()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    Transform* transform = GetTransformPtr();
    // A body outside the scene is not filed, so callers may call this without checking first.
    if (m_InScene && manager != nullptr && transform != nullptr)
        manager->InsertIntoDepthBucket(transform->GetDepth(), m_DepthNode);
}

void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (GetInterpolation() != kNoInterpolation && m_Actor != nullptr && m_InScene && manager != nullptr)
    {
        // An existing node is kept with its stored pose and skip mark, so repeated calls do not
        // disturb a running interpolation.
        if (m_Interpolation == nullptr)
        {
            m_Interpolation = CORVA_NEW(RigidbodyInterpolationInfo, kMemPhysics)(this);
            manager->AddInterpolatedBody(m_Interpolation->node);
        }
        return;
    }
    FreeInterpolationNode();
}

void Rigidbody::FreeInterpolationNode()
{
    if (m_Interpolation == nullptr)
        return;
    // Unlinked before the memory goes, or the manager's list would keep a link to freed memory.
    m_Interpolation->node.RemoveFromList();
    CORVA_DELETE(m_Interpolation, kMemPhysics);
    m_Interpolation = nullptr;
}

// ---------------------------------------------------------------------------
// Properties

bool Rigidbody::AcceptFinite(const Vector3f& value, const char* what) const
{
    if (IsFiniteVector(value))
        return true;
    LogReportFormat(kLogModeError, GetInstanceID(), "Rigidbody %d: the %s must be finite", GetInstanceID(), what);
    return false;
}

bool Rigidbody::AcceptFinite(float value, const char* what) const
{
    // The number is put in all three axes to share the vector's check and its error text.
    return AcceptFinite(Vector3f(value, value, value), what);
}

bool Rigidbody::AcceptUnitRotation(const Quaternionf& q) const
{
    const bool finite = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    // Small rounding errors pass: a length of 0.995 is accepted, 1.02 is refused. Callers
    // normalize before handing the rotation to the kit.
    if (finite && std::fabs(Magnitude(q) - 1.0f) <= 0.01f)
        return true;
    LogReport(kLogModeError, kNonUnitRotation, GetInstanceID());
    return false;
}

void Rigidbody::SetMass(float mass)
{
    if (!AcceptFinite(mass, "mass"))
        return;
    m_Mass = std::clamp(mass, kMinMass, kMaxMass);
    // An automatic tensor depends on the mass and is computed again. A tensor set by hand stays,
    // and only the mass is passed on.
    if (m_AutomaticInertia)
        UpdateMassDistribution();
    else if (m_Actor != nullptr)
        m_Actor->setMass(m_Mass);
}

void Rigidbody::SetDrag(float drag)
{
    if (!AcceptFinite(drag, "drag"))
        return;
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    if (!AcceptFinite(drag, "angular drag"))
        return;
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    // Stored before colliders are recreated below, so that GetIsKinematic already tells them the
    // new mode.
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    // Compared with the actor's flag and not with the field, because a load may already have
    // written the new value into the field.
    const bool actorKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (actorKinematic == kinematic)
        return;
    // Concave colliders refuse a dynamic body: they go before it turns
    // dynamic and come back once it is kinematic.
    dynamic_array<Collider*> concave(kMemTempAlloc);
    // Copied out because recreating a collider can move its node in this list while it is being
    // walked.
    for (ListNode<Collider>* node = m_NonConvexMeshColliders.begin(); node != m_NonConvexMeshColliders.end();
         node = node->GetNext())
        concave.push_back(node->GetOwner());
    const bool inScene = m_InScene;
    if (!kinematic && inScene)
        for (Collider* collider : concave)
            collider->RecreateIfActive();
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
    if (kinematic && inScene)
        for (Collider* collider : concave)
            collider->RecreateIfActive();
    UpdateInterpolationNode();
    // A kinematic body gets only its mass, so the tensor has to be brought up to date when it
    // turns dynamic.
    UpdateMassDistribution();
    // The kit may refuse to leave kinematic mode.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    m_TransformDriven = false;
    if (!m_IsKinematic)
        WakeUp();
}

void Rigidbody::AttachMeshCollider(ListNode<Collider>& node)
{
    if (&node == m_NonConvexMeshColliders.end())
        return;
    m_NonConvexMeshColliders.push_back(node);
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    if (m_Actor != nullptr)
    {
        // A sleeping body would not start to fall by itself. The test needs the old setting, so
        // the field is written last.
        if (useGravity && !m_UseGravity)
            WakeUp();
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !useGravity);
    }
    m_UseGravity = useGravity;
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    // Wakes the body only when an axis is released. From 112 to 16 leaves 96, so it wakes; from 16
    // to 112 leaves 0, so it does not.
    if ((m_Constraints & ~constraints) != 0)
        WakeUp();
    m_Constraints = constraints;
    // Freezing a rotation axis zeroes its inertia, so an automatic tensor is computed afresh to
    // give released axes their inertia back.
    UpdateMassDistribution();
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    if (mode < 0 || mode > 2)
        mode = 0;
    // Checked against the mode in effect, not the stored one: after a load has stored 2 over a
    // body running with 0, a call with 2 must still go through.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    // The actor only knows on or off; the difference between modes 1 and 2 is made by the
    // colliders.
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode != 0);
    VisitShapeColliders(*m_Actor, [mode](Collider& collider, PxShape&) { collider.SetContinuousMode(mode); });
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    if (m_Actor == nullptr)
        return;
    VisitShapeColliders(*m_Actor, [detect](Collider& collider, PxShape&) { collider.SetCollisionsDisabled(!detect); });
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    UpdateInterpolationNode();
}

Rigidbody::Interpolation Rigidbody::GetInterpolation() const
{
    return m_Interpolate == kInterpolate || m_Interpolate == kExtrapolate ? static_cast<Interpolation>(m_Interpolate)
                                                                          : kNoInterpolation;
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (!AcceptFinite(velocity, "velocity") || m_Actor == nullptr)
        return;
    // The velocity lives only in the actor, so without one it is dropped. Frozen axes are zeroed
    // here so the body does not start moving along them before the next constraint pass.
    m_Actor->setLinearVelocity(ToPx(WithoutFrozenAxes(velocity, m_Constraints, kFreezePositionX)), true);
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getLinearVelocity()) : Vector3f::zero;
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (!AcceptFinite(velocity, "angular velocity") || m_Actor == nullptr)
        return;
    m_Actor->setAngularVelocity(ToPx(WithoutFrozenAxes(velocity, m_Constraints, kFreezeRotationX)), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getAngularVelocity()) : Vector3f::zero;
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    if (!AcceptFinite(center, "center of mass") || m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.p = ToPx(center);
    m_Actor->setCMassLocalPose(pose);
    // Cleared before the update, which would otherwise replace the new center. The pose is written
    // first as well, because the update reads the center from the actor and computes an automatic
    // tensor around it.
    m_AutomaticCenterOfMass = false;
    UpdateMassDistribution();
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    if (!AcceptUnitRotation(rotation) || m_Actor == nullptr)
        return;
    // One flag covers both the tensor and its rotation. After either is set, mass updates put both
    // back as they were.
    m_AutomaticInertia = false;
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.q = ToPx(Normalize(rotation));
    m_Actor->setCMassLocalPose(pose);
}

void Rigidbody::SetInertiaTensor(const Vector3f& inertia)
{
    if (m_Actor == nullptr)
        return;
    m_AutomaticInertia = false;
    // Written so that NaN is refused too.
    if (!(inertia.x > kMinInertia) || !(inertia.y > kMinInertia) || !(inertia.z > kMinInertia) ||
        !IsFiniteVector(inertia))
    {
        LogReport(kLogModeError, kBadInertia, GetInstanceID());
        return;
    }
    m_Actor->setMassSpaceInertiaTensor(ToPx(inertia));
}

// ---------------------------------------------------------------------------
// Poses

void Rigidbody::MoveKinematicTarget(const Vector3f* position, const Quaternionf* rotation)
{
    // The kit takes kinematic targets only for an actor in a scene.
    if (!m_InScene || m_Actor == nullptr)
        return;
    PxTransform target;
    // A target already pending for this step is the starting point, so a new position followed by
    // a new rotation keeps both. Otherwise the current pose fills the missing half.
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    if (position != nullptr)
        target.p = ToPx(*position);
    if (rotation != nullptr)
        target.q = ToPx(Normalize(*rotation));
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (!AcceptFinite(position, "position") || m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPx(position);
    if (m_IsKinematic)
    {
        // The target moves along with the pose, or an older pending target would carry the body
        // elsewhere in the next step.
        MoveKinematicTarget(&position, nullptr);
        m_TransformDriven = false;
    }
    else if (m_Interpolation != nullptr)
        m_Interpolation->skip = true;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!AcceptUnitRotation(rotation) || m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPx(Normalize(rotation));
    if (m_IsKinematic)
    {
        MoveKinematicTarget(nullptr, &rotation);
        m_TransformDriven = false;
    }
    else if (m_Interpolation != nullptr)
        m_Interpolation->skip = true;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!AcceptUnitRotation(rotation) || m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        // Only the target is set, so the body turns during the step and does not jump as with
        // SetRotation. The dynamic case below also leaves the interpolation's skip mark alone.
        MoveKinematicTarget(nullptr, &rotation);
        m_TransformDriven = false;
        return;
    }
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPx(Normalize(rotation));
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    if (!AcceptFinite(force, "force"))
        return;
    // The kit takes forces only for a dynamic actor in a scene. A zero force returns here because
    // adding it would still wake the body.
    if (m_Actor == nullptr || !m_InScene || m_IsKinematic || force == Vector3f::zero)
        return;
    switch (mode)
    {
    case 1:
        m_Actor->addForce(ToPx(force), PxForceMode::eIMPULSE, true);
        break;
    case 2:
        // Scaling by the mass makes the result independent of it: a change of 3 on a mass of 2 is
        // an impulse of 6, which alters the velocity by 3. Mode 5 does the same with a force.
        m_Actor->addForce(ToPx(force * m_Mass), PxForceMode::eIMPULSE, true);
        break;
    case 5:
        m_Actor->addForce(ToPx(force * m_Mass), PxForceMode::eFORCE, true);
        break;
    default:
        m_Actor->addForce(ToPx(force), PxForceMode::eFORCE, true);
        break;
    }
}

void Rigidbody::WakeUp()
{
    // The order matters: the kit allows the sleep query only for an actor in a scene, and waking
    // only for a dynamic one.
    if (m_Actor != nullptr && !m_IsKinematic && m_Actor->getScene() != nullptr && m_Actor->isSleeping())
        m_Actor->wakeUp();
}

void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (m_AutomaticInertia || m_AutomaticCenterOfMass)
    {
        // Trigger shapes add no mass, so a body with nothing but triggers has no volume to compute
        // from and takes the branch with fixed values.
        bool solid = false;
        VisitShapeColliders(*m_Actor, [&solid](Collider&, PxShape& shape)
                            { solid = solid || (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) == 0; });
        if (solid)
        {
            // Saved first, because the kit's helper overwrites the whole mass pose and the tensor,
            // including parts set by hand.
            const PxTransform massPose = m_Actor->getCMassLocalPose();
            const PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
            PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_AutomaticCenterOfMass ? nullptr : &massPose.p,
                                                    false);
            // The helper has set the mass and the center; the rotation and tensor set by hand go
            // back on top.
            if (!m_AutomaticInertia)
            {
                PxTransform now = m_Actor->getCMassLocalPose();
                now.q = massPose.q;
                m_Actor->setCMassLocalPose(now);
                m_Actor->setMassSpaceInertiaTensor(inertia);
            }
        }
        else
        {
            if (m_AutomaticCenterOfMass)
            {
                PxTransform pose = m_Actor->getCMassLocalPose();
                // With nothing solid, the center falls back to the body's origin and the tensor to
                // one on each axis.
                pose.p = PxVec3(0.0f, 0.0f, 0.0f);
                m_Actor->setCMassLocalPose(pose);
            }
            if (m_AutomaticInertia)
            {
                m_Actor->setMass(m_Mass);
                m_Actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
            }
        }
    }
    // The values just computed give frozen axes their inertia again, so the constraints have to be
    // applied once more.
    if (m_Constraints != 0)
        ApplyConstraintsAfterStep();
}

void Rigidbody::ApplyConstraintsAfterStep()
{
    Transform* transform = GetTransformPtr();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const PxTransform massPose = m_Actor->getCMassLocalPose();
    Vector3f position;
    Quaternionf rotation;
    // The Transform still holds the pose from before the step, which is where frozen axes return
    // to.
    transform->GetPositionAndRotation(position, rotation);
    const PxTransform before(ToPx(position), ToPx(rotation));
    const PxTransform actorPose = m_Actor->getGlobalPose();
    // Position is frozen at the center of mass, not the origin, so a body may still turn about its
    // center. Example: with y frozen, a center at 1 before the step and 0.8 after it goes back to
    // 1, and its y velocity becomes 0.
    const PxVec3 centerBefore = before.transform(massPose.p);
    PxVec3 center = actorPose.transform(massPose.p);

    PxVec3 velocity = m_Actor->getLinearVelocity();
    const int32_t axes[3] = {kFreezePositionX, kFreezePositionY, kFreezePositionZ};
    float* centerAxes[3] = {&center.x, &center.y, &center.z};
    const float* beforeAxes[3] = {&centerBefore.x, &centerBefore.y, &centerBefore.z};
    float* velocityAxes[3] = {&velocity.x, &velocity.y, &velocity.z};
    for (int i = 0; i < 3; ++i)
        if ((m_Constraints & axes[i]) != 0)
        {
            *centerAxes[i] = *beforeAxes[i];
            *velocityAxes[i] = 0.0f;
        }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(velocity, false);

    if ((m_Constraints & kFreezeRotation) != 0)
    {
        // The tensor holds one value for each axis of the mass frame, so the angular velocity is
        // turned into that frame for zeroing and back again afterwards.
        const PxQuat massFrame = actorPose.q * massPose.q;
        PxVec3 angular = massFrame.rotateInv(m_Actor->getAngularVelocity());
        PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        const int32_t rotationAxes[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
        float* inertiaAxes[3] = {&inertia.x, &inertia.y, &inertia.z};
        float* angularAxes[3] = {&angular.x, &angular.y, &angular.z};
        bool changed = false;
        // The kit takes zero inertia as infinite, so the solver cannot turn the body about that
        // axis. Axes already at zero are passed over, so later steps do no work here until the
        // tensor is computed again.
        for (int i = 0; i < 3; ++i)
            if ((m_Constraints & rotationAxes[i]) != 0 && *inertiaAxes[i] > 0.0f)
            {
                *inertiaAxes[i] = 0.0f;
                *angularAxes[i] = 0.0f;
                changed = true;
            }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(massFrame.rotate(angular), true);
        }
    }
    // Works back from the corrected center to the origin. Unrotated, a center at y 1 with a local
    // offset of 0.5 puts the origin at 0.5. The pose is set without waking the body.
    m_Actor->setGlobalPose(PxTransform(center - actorPose.q.rotate(massPose.p), actorPose.q), false);
}

void Rigidbody::TeleportToTransform()
{
    Transform* transform = GetTransformPtr();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const PxTransform pose(ToPx(position), ToPx(Normalize(rotation)));
    // The kit must not be given a pose with numbers that are not finite, so the actor stays where
    // it is.
    if (!pose.isValid())
        return;
    if (m_IsKinematic)
    {
        // Target and pose are both set, so the next step does not carry the body back to an older
        // target.
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_TransformDriven = true;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::OnTransformChanged(uint32_t flags)
{
    Transform* transform = GetTransformPtr();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    // A simulated body gets its own pose from the write-back; a kinematic or
    // sleeping one still follows a moved parent.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->m_TransformMessageEnabled && !m_IsKinematic && !m_Actor->isSleeping())
        return;
    const bool position = (flags & kPositionChanged) != 0;
    const bool rotation = (flags & kRotationChanged) != 0;
    const bool scale = (flags & kScaleChanged) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    transform->GetPositionAndRotation(worldPosition, worldRotation);
    // Both kit poses and targets need a unit rotation.
    worldRotation = Normalize(worldRotation);
    PxTransform pose = m_Actor->getGlobalPose();
    // Only the changed half is taken from the Transform; the other half stays as the actor has it.
    // A scale change takes the whole pose.
    if ((position && rotation) || scale)
        pose = PxTransform(ToPx(worldPosition), ToPx(worldRotation));
    else if (rotation)
        pose.q = ToPx(worldRotation);
    else if (position)
        pose.p = ToPx(worldPosition);
    else
        return;
    if (!pose.isValid())
        return;

    if (m_IsKinematic)
    {
        // An animator change sets only the target, so the body travels there during the step and
        // does not jump.
        if ((flags & kAnimatorChange) == 0)
            m_Actor->setGlobalPose(pose, true);
        const bool whole = (position && rotation) || scale;
        MoveKinematicTarget(whole || position ? &worldPosition : nullptr, whole || rotation ? &worldRotation : nullptr);
        m_TransformDriven = true;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    if (m_Interpolation != nullptr)
        m_Interpolation->skip = true;
}

void Rigidbody::ApplyRootMotion(RootMotionData& motion)
{
    // The motion is applied once; after one body has taken it, later receivers leave it alone.
    if (m_Actor == nullptr || motion.consumed)
        return;
    if (m_IsKinematic)
    {
        const PxVec3 position = m_Actor->getGlobalPose().p;
        SetPosition(FromPx(position) + motion.deltaPosition);
        SetRotation(motion.rotation);
    }
    else
    {
        const PxQuat frame = m_Actor->getGlobalPose().q;
        const TimeManager* time = GetTimeManager();
        // Turns the distance of a frame into a velocity: 0.1 units in 0.02 seconds is 0.1 times
        // 50, or 5 units a second.
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 1.0f;
        const float weight = motion.gravityWeight;
        const PxVec3 target = frame.rotateInv(ToPx(motion.deltaPosition * inverseDelta));
        const PxVec3 current = frame.rotateInv(m_Actor->getLinearVelocity());
        // Blended in the body's own frame, where y is its up axis. Weight 1 keeps the present
        // vertical speed and weight 0 takes the animation's. With weight 0.25, a present speed of
        // -4 and a target of 2 give -1 + 1.5 = 0.5.
        const PxVec3 local(target.x, weight * current.y + (1.0f - weight) * target.y, target.z);
        if ((m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0)
            if (PhysicsManager* manager = GetPhysicsManagerPtr())
                AddForce(manager->m_Gravity * -(1.0f - weight), 0);
        SetVelocity(FromPx(frame.rotate(local)));
        // MoveRotation and not SetRotation, so that the turn does not make interpolation skip a
        // step.
        MoveRotation(motion.rotation);
    }
    motion.consumed = true;
}
