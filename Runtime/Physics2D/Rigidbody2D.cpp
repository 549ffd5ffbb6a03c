/*
 * Couples a component to a body in the 2D solver world: it builds the body from the component's
 * settings, feeds Transform, animation and script changes into it, and takes it out again on
 * deactivation or destruction. The settings live in the component's fields and outlast the body,
 * so setters store first and touch the body if there is one, while velocities and forces need a
 * live body. Changes of mass, type or pose lead to RebuildConstraintJoints, because a frozen axis
 * is a solver joint anchored at the body's centre. MovePosition and MoveRotation lend the body a
 * temporary velocity, and the matching Finish methods give the saved one back.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Messages/RootMotionData.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Physics2D/AttachedCollider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DClamp.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/s2WheelJoint.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// These limits serve both CheckConsistency and the setters, so a loaded value and a set value end
// in the same range. The gravity scale uses kMaxValue on both sides of zero.
constexpr float kMinMass = 0.0001f;
constexpr float kMaxValue = 1000000.0f;
// A Transform within this distance of the last written position was moved
// by the interpolation's own write.
constexpr float kInterpolationWriteTolerance = 0.0001f;

// Bits of the mode given to AfterLoad. With none of the three masked bits set, the settings are
// pushed onto the existing body; the sleep and material bits lie outside the mask, so mode 0x8
// still does that (0x8 & 0x7 is 0).
constexpr uint32_t kLoadModeMask = 0x1 | 0x2 | 0x4;
constexpr int32_t kLoadFromFile = 0x1;
constexpr int32_t kLoadActivation = 0x4;
constexpr int32_t kLoadSleepState = 0x8;
constexpr int32_t kLoadMaterial = 0x10;

// Bits of the flags OnTransformChanged receives. Several can be set at once: 0x3 is a position and
// a rotation change together.
constexpr int32_t kTransformPosition = 0x1;
constexpr int32_t kTransformRotation = 0x2;
constexpr int32_t kTransformScale = 0x8;
constexpr int32_t kTransformAnimated = 0x40;
constexpr int32_t kTransformParent = 0x80;

// DestroyBody compares its operation with this value and then passes false to the colliders'
// DestroyShapes.
constexpr int32_t kDeactivateWithoutMessages = 2;

const Rigidbody2D::Pose kIdentityPose = {Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)};

// A value that is neither dynamic nor kinematic gives a static body.
s2BodyType SolverBodyType(int32_t type)
{
    switch (type)
    {
    case kRigidbodyDynamic:
        return s2_dynamicBody;
    case kRigidbodyKinematic:
        return s2_kinematicBody;
    default:
        return s2_staticBody;
    }
}

// The wake rule of a velocity: a non-zero one wakes the body.
void SetBodyVelocity(s2Body& body, const s2Vec2& velocity)
{
    if (body.GetType() == s2_staticBody)
        return;
    // A zero velocity is still stored, but it leaves a sleeping body asleep.
    if (s2Dot(velocity, velocity) > 0.0f)
        body.SetAwake(true);
    body.m_linearVelocity = velocity;
}

void SetBodyAngularVelocity(s2Body& body, float velocity)
{
    // A body with fixed rotation keeps its angular velocity untouched, so MoveRotation cannot turn
    // a body whose rotation is frozen.
    if (body.GetType() == s2_staticBody || body.IsFixedRotation())
        return;
    if (velocity * velocity > 0.0f)
        body.SetAwake(true);
    body.m_angularVelocity = velocity;
}

// The step length that MovePosition and MoveRotation divide by. Without a time manager it is 0.02,
// which is 50 steps a second; a zero from the manager is handled by the callers.
float FixedDeltaTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// The callbacks turn a message into a method call. The static casts hold because
// InitializeRigidbody2DClass registers them for the Rigidbody2D type.
void OnTransformChangedCallback(Object* receiver, int32_t, MessageData* data)
{
    static_cast<Rigidbody2D*>(receiver)->OnTransformChanged(data->GetData<int32_t>());
}

void OnLayersChangedCallback(Object* receiver, int32_t, MessageData*)
{
    static_cast<Rigidbody2D*>(receiver)->OnLayersChanged();
}

void OnAnimatorMoveCallback(Object* receiver, int32_t, MessageData* data)
{
    if (RootMotionData* motion = data->GetData<RootMotionData*>())
        static_cast<Rigidbody2D*>(receiver)->OnAnimatorMove(*motion);
}

void InitializeRigidbody2DClass()
{
    // Each registration names the record of the payload its callback reads, and the two must
    // agree. The layer message carries nothing that is read, hence the null record.
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterCallback(Rigidbody2D::GetTypeStatic(), kOnTransformChanged, &OnTransformChangedCallback,
                             &TypeRecords::Int);
    handler.RegisterCallback(Rigidbody2D::GetTypeStatic(), kOnLayersChanged, &OnLayersChangedCallback, nullptr);
    handler.RegisterCallback(Rigidbody2D::GetTypeStatic(), kOnAnimatorMoveBuiltin, &OnAnimatorMoveCallback,
                             &TypeRecords::RootMotionData);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(Rigidbody2D, &InitializeRigidbody2DClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

float ZAngleOfRotation(const Quaternionf& rotation)
{
    // A quaternion and its negation are the same rotation, so the sign is flipped to make w
    // non-negative and the angle stays within plus or minus pi. A quarter turn has z = w = 0.7071
    // and gives 2 * atan2(0.7071, 0.7071) = 1.5708, and so does its negation. The x and y parts
    // are ignored.
    const float z = rotation.w < 0.0f ? -rotation.z : rotation.z;
    return 2.0f * std::atan2(z, std::fabs(rotation.w));
}

// No solver body is made here; AfterLoad or GetOrCreateBody does that once the GameObject is
// active. The setting defaults are repeated in Reset and must stay in step with it.
Rigidbody2D::Rigidbody2D(MemLabel label, ObjectCreationMode mode)
    : Corva::Component(label, mode), m_BodyType(kRigidbodyDynamic), m_Simulated(true),
      m_UseFullKinematicContacts(false), m_UseAutoMass(false), m_Mass(1.0f), m_LinearDrag(0.0f), m_AngularDrag(0.05f),
      m_GravityScale(1.0f), m_Interpolate(kInterpolateNone), m_SleepingMode(kSleepStartAwake), m_CollisionDetection(0),
      m_Constraints(0), m_Body(nullptr), m_ConstraintJointX(nullptr), m_ConstraintJointY(nullptr), m_DepthNode(this),
      m_InterpolationNode(this), m_DepthListIndex(-1), m_Writing(false), m_PreviousPoseValid(false),
      m_MovePositionPending(false), m_MoveRotationPending(false), m_PreviousPose(kIdentityPose),
      m_LastWrittenPose(kIdentityPose), m_CurrentPose(kIdentityPose), m_SavedVelocity(0.0f, 0.0f),
      m_SavedAngularVelocity(0.0f), m_BeingDestroyed(false), m_RebuildingConstraints(false), m_Removed(false)
{
}

Rigidbody2D::~Rigidbody2D()
{
    // Objects go to the deletion thread after their clean-up on the main
    // thread, which has left the world then: only a body deleted without it
    // is taken out here.
    if (!m_LeftTheWorld)
        LeaveTheWorld();
}

void Rigidbody2D::CleanupBeforeDestroy()
{
    LeaveTheWorld();
    Super::CleanupBeforeDestroy();
}

// The first flag keeps the destructor from doing this twice. m_Removed is set before the body
// goes, so that GetOrCreateBody refuses to make a new one if a collider or joint asks for it
// during DestroyBody.
void Rigidbody2D::LeaveTheWorld()
{
    m_LeftTheWorld = true;
    m_Removed = true;
    if (m_Body != nullptr)
        DestroyBody(kDeactivateWithoutMessages);
    // Contact pairs outlive a body that was only deactivated; not this one.
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->ForgetRigidbody(*this);
}

void Rigidbody2D::Reset()
{
    // Beyond the base class's own reset, this changes fields alone. A live body takes the values
    // up when AfterLoad runs with none of the masked mode bits set.
    Super::Reset();
    m_BodyType = kRigidbodyDynamic;
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = kSleepStartAwake;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Copies taken before the repairs, to decide on the warning. A replaced enum value warns, such
    // as a collision detection of 2 turned into 0, and so does a NaN; a finite float brought into
    // its range does not.
    const int32_t bodyType = m_BodyType, interpolate = m_Interpolate, sleeping = m_SleepingMode,
                  detection = m_CollisionDetection;
    const float mass = m_Mass, drag = m_LinearDrag, angularDrag = m_AngularDrag, gravityScale = m_GravityScale;

    if (m_BodyType < kRigidbodyDynamic || m_BodyType > kRigidbodyStatic)
        m_BodyType = kRigidbodyDynamic;
    if (m_Interpolate < kInterpolateNone || m_Interpolate > kExtrapolate)
        m_Interpolate = kInterpolateNone;
    if (m_SleepingMode < kSleepNever || m_SleepingMode > kSleepStartAsleep)
        m_SleepingMode = kSleepStartAwake;
    if (m_CollisionDetection < 0 || m_CollisionDetection > 1)
        m_CollisionDetection = 0;
    m_Mass = physics2d::ClampOrDefault(m_Mass, kMinMass, kMaxValue, 1.0f);
    m_LinearDrag = physics2d::ClampOrDefault(m_LinearDrag, 0.0f, kMaxValue, 0.0f);
    m_AngularDrag = physics2d::ClampOrDefault(m_AngularDrag, 0.0f, kMaxValue, 0.05f);
    m_GravityScale = physics2d::ClampOrDefault(m_GravityScale, -kMaxValue, kMaxValue, 1.0f);

    // Only corrupt data reaches here with values the properties never store.
    const bool repaired = bodyType != m_BodyType || interpolate != m_Interpolate || sleeping != m_SleepingMode ||
                          detection != m_CollisionDetection || std::isnan(mass) || std::isnan(drag) ||
                          std::isnan(angularDrag) || std::isnan(gravityScale);
    if (repaired)
        LogReport(kLogModeWarning, "Rigidbody2D data held invalid values; they were replaced by valid ones.",
                  GetInstanceID());
}

// The order matters: the values are repaired first, then the body is made from them, then settings
// are applied to it, and the colliders come last because they need the body.
void Rigidbody2D::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Not every loading path checks the objects it reads.
    if (mode & kLoadFromFile)
        CheckConsistency();
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    if (active && m_Body == nullptr)
        CreateBody();

    // The path for settings changed on an object that is already live. A body created just above
    // passes through it too, which repeats its setup with the same values.
    if ((static_cast<uint32_t>(mode) & kLoadModeMask) == 0 && m_Body != nullptr)
    {
        m_Body->SetActive(m_Simulated);
        // The field already holds the new type, so without the force argument SetBodyType would
        // see no change and return.
        SetBodyType(m_BodyType, true);
        // SetMass refuses with a warning under auto mass, so in that case the mass data is
        // recomputed directly.
        if (m_UseAutoMass)
            ResetMassData();
        else
            SetMass(m_Mass);
        m_LinearDrag = physics2d::ClampOrDefault(m_LinearDrag, 0.0f, kMaxValue, 0.0f);
        // While a move is pending the body's damping is held at 0 so that it covers the whole
        // distance; FinishMovePosition applies the stored drag later.
        if (!m_MovePositionPending)
            m_Body->m_linearDamping = m_LinearDrag;
        m_AngularDrag = physics2d::ClampOrDefault(m_AngularDrag, 0.0f, kMaxValue, 0.05f);
        if (!m_MoveRotationPending)
            m_Body->m_angularDamping = m_AngularDrag;
        SetGravityScale(m_GravityScale);
        ResetInterpolationPoses();
        if (m_CollisionDetection == 1)
            m_Body->m_flags |= s2Body::e_bulletFlag;
        else
            m_Body->m_flags &= ~s2Body::e_bulletFlag;
        SetSleepMode(m_SleepingMode);
        // The starting sleep state is imposed again only when the mode asks for it, so that an
        // edit of another setting does not put a moving body to sleep.
        if (m_SleepingMode == kSleepNever)
            m_Body->SetAwake(true);
        else if (mode & kLoadSleepState)
            m_Body->SetAwake(m_SleepingMode != kSleepStartAsleep);
    }

    if ((mode & kLoadActivation) && gameObject != nullptr)
    {
        // Colliders on this object or below it may have been added to their manager before this
        // body existed, so they are told that their attached body changed. Those not yet added are
        // left out.
        dynamic_array<Corva::Component*> colliders(kMemTempAlloc);
        GetComponentsInChildren(*gameObject, false, &TypeRecords::Collider2D, colliders);
        for (Corva::Component* component : colliders)
        {
            Behaviour* behaviour = static_cast<Behaviour*>(component);
            IAttachedCollider2D* collider = dynamic_cast<IAttachedCollider2D*>(component);
            if (collider != nullptr && behaviour->IsAddedToManager())
                collider->OnAttachedBodyChanged();
        }
    }

    // Runs after the colliders were told about the body, so that fixtures attached by then get the
    // material and filters. Modes 0, 0x4 and 0x10 come here; 0x8 alone does not.
    if (mode == 0 || (mode & (kLoadActivation | kLoadMaterial)) != 0)
    {
        SetMaterial(m_Material);
        RefreshAttachedColliders();
    }
}

void Rigidbody2D::Deactivate(int32_t operation)
{
    // When only this component is destroyed its GameObject stays active, and GetOrCreateBody would
    // make a fresh body for any collider or joint asking during the teardown. The flag has to be
    // set before DestroyBody to prevent that.
    if (operation == kWillDestroySingleComponentDeactivate)
        m_Removed = true;
    Super::Deactivate(operation);
    if (m_Body != nullptr)
        DestroyBody(operation);
}

// Leaves m_Body null when there is no world or the solver returns no body, so callers must check
// it afterwards.
void Rigidbody2D::CreateBody()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    s2World* world = manager != nullptr ? manager->GetWorld() : nullptr;
    if (world == nullptr)
        return;

    s2BodyDef def;
    def.type = SolverBodyType(m_BodyType);
    def.userData = this;
    def.bullet = m_CollisionDetection == 1;
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.active = m_Simulated;
    // A static body starts asleep whatever the sleeping mode says.
    if (m_BodyType == kRigidbodyStatic)
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != kSleepNever;
        def.awake = m_SleepingMode != kSleepStartAsleep;
    }

    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = GetTransformPtr();
    if (gameObject != nullptr && gameObject->IsActive() && transform != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        def.position = s2Vec2(position.x, position.y);
        def.angle = ZAngleOfRotation(rotation);
        // The full 3D pose is kept because the solver body holds just x, y and the angle about z.
        // Without an active GameObject and a Transform, the body keeps the definition's default
        // pose and this field its old value.
        m_LastWrittenPose = Pose{position, rotation};
    }

    m_Body = world->CreateBody(&def);
    if (m_Body == nullptr)
        return;
    // An earlier DestroyBody may have left this set. It must be cleared before the mass update,
    // which leads to RebuildConstraintJoints, or the frozen axes would get no joints.
    m_BeingDestroyed = false;
    ResetMassData();
    ResetInterpolationPoses();
    JoinDepthLists();
}

// Lets other components obtain the body before this one has finished loading. The result is null
// for a removed component, an inactive GameObject or a missing world.
s2Body* Rigidbody2D::GetOrCreateBody()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (m_Body == nullptr && !m_Removed && gameObject != nullptr && gameObject->IsActive())
        CreateBody();
    return m_Body;
}

// Needs a non-null m_Body, which both callers check. Shapes go first, then the constraint joints,
// the joint components' joints and the body itself; the pointers are cleared before anything is
// made again.
void Rigidbody2D::DestroyBody(int32_t operation)
{
    // Set first, because removing fixtures can update the mass and come back to
    // RebuildConstraintJoints, which must not tie a dying body to the ground again.
    m_BeingDestroyed = true;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // The manager forgets every body before its world goes away, so a body
    // here lives in the manager's world.
    const bool liveWorld = manager != nullptr && manager->GetWorld() != nullptr;

    if (liveWorld && m_Body->GetFixtureCount() != 0)
    {
        // The colliders are collected beforehand, since the loop edits the fixture list they are
        // found through. If the GameObject is still active, only this component leaves and its
        // colliders rebuild their shapes, with this rigidbody passed along; otherwise they drop
        // them.
        dynamic_array<IAttachedCollider2D*> colliders(kMemTempAlloc);
        GetAttachedColliders(colliders);
        GameObject* gameObject = GetGameObjectPtr();
        const bool stillActive = gameObject != nullptr && gameObject->IsActive();
        for (IAttachedCollider2D* collider : colliders)
        {
            if (stillActive)
                collider->RecreateShapes(this);
            else
                collider->DestroyShapes(operation != kDeactivateWithoutMessages);
        }
    }

    // The world would take the joint components' solver joints with the
    // body: they let go first and are made again once it is gone.
    dynamic_array<int32_t> joints(kMemTempAlloc);
    if (liveWorld)
    {
        DestroyConstraintJoints();
        GetAttachedJointIDs(joints);
        for (int32_t instanceID : joints)
            if (Object* joint = GetObjectTable()->Find(instanceID))
                static_cast<Joint2D*>(joint)->DestroyJoint();
        manager->GetWorld()->DestroyBody(m_Body);
    }
    if (manager != nullptr)
        manager->LeaveLists(*this);
    // Cleared before the joints are made again, so that a joint asking for this body cannot get
    // the destroyed one.
    m_Body = nullptr;
    m_ConstraintJointX = nullptr;
    m_ConstraintJointY = nullptr;
    for (int32_t instanceID : joints)
        if (Object* joint = GetObjectTable()->Find(instanceID))
            static_cast<Joint2D*>(joint)->RecreateJoint();
}

// Appends instance IDs instead of pointers: a joint component that disappears before its turn is
// then simply not found in the object table.
void Rigidbody2D::GetAttachedJointIDs(dynamic_array<int32_t>& out) const
{
    if (m_Body == nullptr)
        return;
    // Constraint joints carry no component.
    for (s2JointEdge* edge = m_Body->GetJointList(); edge != nullptr; edge = edge->next)
        if (edge->joint->GetUserData() != nullptr)
            out.push_back(static_cast<Joint2D*>(edge->joint->GetUserData())->GetInstanceID());
}

void Rigidbody2D::RecreateAttachedJoints()
{
    if (m_Body == nullptr || m_Body->GetJointList() == nullptr)
        return;
    // Recreating a joint edits the body's joint list: IDs first.
    dynamic_array<int32_t> joints(kMemTempAlloc);
    GetAttachedJointIDs(joints);
    for (int32_t instanceID : joints)
        if (Object* joint = GetObjectTable()->Find(instanceID))
            static_cast<Joint2D*>(joint)->RecreateJoint();
}

// Drops the pointers without destroying anything in the solver, for a world that is going away
// with its bodies and joints. The lists are left first, so the manager does not keep a component
// without a body in them.
void Rigidbody2D::ForgetBody()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->LeaveLists(*this);
    m_Body = nullptr;
    m_ConstraintJointX = nullptr;
    m_ConstraintJointY = nullptr;
}

// The constraint joints are anchored at the centre of mass, which this update can move, so they
// have to be rebuilt afterwards for every body type.
void Rigidbody2D::ResetMassData()
{
    if (m_Body == nullptr)
        return;
    m_Body->ResetMassData();
    // Only dynamic bodies re-apply their constraints from the mass update.
    if (m_Body->GetType() != s2_dynamicBody)
        RebuildConstraintJoints();
}

void Rigidbody2D::DestroyConstraintJoints()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    s2World* world = manager != nullptr ? manager->GetWorld() : nullptr;
    // A locked world is in the middle of a step and cannot lose joints. The pointers are kept
    // then, because the joints they name still exist.
    if (world == nullptr || world->IsLocked())
        return;
    if (m_ConstraintJointX != nullptr)
        world->DestroyJoint(m_ConstraintJointX);
    if (m_ConstraintJointY != nullptr)
        world->DestroyJoint(m_ConstraintJointY);
    m_ConstraintJointX = nullptr;
    m_ConstraintJointY = nullptr;
}

// Brings the fixed rotation and the frozen axes in line with m_Constraints by removing the old
// joints and making new ones at the present centre. In a locked world nothing changes and the old
// joints stay.
void Rigidbody2D::RebuildConstraintJoints()
{
    if (m_Body == nullptr || m_RebuildingConstraints)
        return;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    s2World* world = manager != nullptr ? manager->GetWorld() : nullptr;
    if (world == nullptr || world->IsLocked())
        return;

    // Changing the fixed rotation recomputes the mass, which comes back here.
    m_RebuildingConstraints = true;
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation) != 0);
    DestroyConstraintJoints();
    if (!m_BeingDestroyed && m_BodyType != kRigidbodyStatic && manager->GetGroundBody() != nullptr)
    {
        auto freeze = [&](const s2Vec2& axis)
        {
            // With a frequency of 0 the wheel joint has no spring, and its motor is off: the body
            // slides freely along the axis, may rotate, and cannot move across the axis. Colliding
            // with the ground body stays allowed.
            s2WheelJointDef def;
            def.Initialize(manager->GetGroundBody(), m_Body, m_Body->GetWorldCenter(), axis);
            def.collideConnected = true;
            def.enableMotor = false;
            def.frequencyHz = 0.0f;
            def.dampingRatio = 0.7f;
            return world->CreateJoint(&def);
        };
        // The axis is the direction left free, so freezing x uses (0, 1), which permits vertical
        // movement alone. With both bits set the two joints together hold the centre in place.
        if (m_Constraints & kFreezePositionX)
            m_ConstraintJointX = freeze(s2Vec2(0.0f, 1.0f));
        if (m_Constraints & kFreezePositionY)
            m_ConstraintJointY = freeze(s2Vec2(1.0f, 0.0f));
    }
    m_RebuildingConstraints = false;
}

// Called on creation and on a change of parent, since the depth in the hierarchy can differ after
// either. Without a Transform the depth counts as 0.
void Rigidbody2D::JoinDepthLists()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    Transform* transform = GetTransformPtr();
    if (manager != nullptr && m_Body != nullptr)
        manager->JoinDepthLists(*this, transform != nullptr ? transform->GetDepth() : 0);
}

void Rigidbody2D::WarnStatic(const char* what) const
{
    LogReportFormat(kLogModeWarning, GetInstanceID(), "Cannot use '%s' on a static body.", what);
}

void Rigidbody2D::SetBodyType(int32_t type, bool force)
{
    const bool changed = type != m_BodyType;
    // Stored before the shapes are rebuilt, so that colliders reading the type see the new one.
    m_BodyType = type;
    if (!(changed || force) || m_Body == nullptr)
        return;

    // Collected once, because rebuilding shapes edits the fixture list. Two passes are used so
    // that every collider is marked before the first rebuild removes any fixture.
    dynamic_array<IAttachedCollider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (IAttachedCollider2D* collider : colliders)
        collider->MarkContactsRecreated();
    for (IAttachedCollider2D* collider : colliders)
        collider->RecreateShapes(nullptr);
    m_Body->SetType(SolverBodyType(type));
    ResetInterpolationPoses();
    // Pending moves end with the type change. If the body is static by now, the saved velocity is
    // ignored by SetBodyVelocity, while the stored drag is still put back.
    FinishMovePosition();
    FinishMoveRotation();
    RebuildConstraintJoints();
    RefreshAttachedColliders();
}

void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass)
    {
        LogReport(kLogModeWarning, "Mass cannot be set on the rigid-body when it is using auto-mass.", GetInstanceID());
        return;
    }
    // The setters pass the current value as the default, where CheckConsistency passes the
    // built-in one.
    m_Mass = physics2d::ClampOrDefault(mass, kMinMass, kMaxValue, m_Mass);
    ResetMassData();
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = physics2d::ClampOrDefault(drag, 0.0f, kMaxValue, m_LinearDrag);
    if (m_Body != nullptr && !m_MovePositionPending)
        m_Body->m_linearDamping = m_LinearDrag;
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = physics2d::ClampOrDefault(drag, 0.0f, kMaxValue, m_AngularDrag);
    if (m_Body != nullptr && !m_MoveRotationPending)
        m_Body->m_angularDamping = m_AngularDrag;
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = physics2d::ClampOrDefault(scale, -kMaxValue, kMaxValue, m_GravityScale);
    // Compared with the body's own value, not the field, so an unchanged scale neither writes nor
    // wakes. A new scale of 0 does not wake the body either, as it adds no pull.
    if (m_Body == nullptr || std::fabs(m_Body->m_gravityScale - m_GravityScale) <= 0.000001f)
        return;
    m_Body->m_gravityScale = m_GravityScale;
    if (m_GravityScale != 0.0f)
        m_Body->SetAwake(true);
}

// The bits are kept on a static body as well, with a warning. They have no joints there, but
// SetBodyType makes them when the body becomes dynamic or kinematic.
void Rigidbody2D::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    if (m_Body != nullptr)
        RebuildConstraintJoints();
    if (constraints != 0 && m_BodyType == kRigidbodyStatic)
        WarnStatic("constraints");
}

// Attached colliders are found through the body's fixtures; without a body the material is just
// stored, and AfterLoad passes it on later.
void Rigidbody2D::SetMaterial(const PPtr<PhysicsMaterial2D>& material)
{
    m_Material = material;
    dynamic_array<IAttachedCollider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (IAttachedCollider2D* collider : colliders)
        collider->UpdateFixtureMaterial();
}

// Never sleeping also wakes the body at once. The other modes only allow sleep again: switching to
// the asleep start does not put the body to sleep here.
void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    if (mode == kSleepNever)
    {
        m_Body->m_flags &= ~s2Body::e_autoSleepFlag;
        m_Body->SetAwake(true);
    }
    else
    {
        m_Body->m_flags |= s2Body::e_autoSleepFlag;
    }
}

void Rigidbody2D::WakeUp()
{
    if (m_Body != nullptr)
        m_Body->SetAwake(true);
}

void Rigidbody2D::Sleep()
{
    if (m_Body != nullptr)
        m_Body->SetAwake(false);
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return Vector2f(0.0f, 0.0f);
    // During a move the body's real velocity is the made-up one that carries it to the target, so
    // callers are shown the saved one.
    if (m_MovePositionPending)
        return m_SavedVelocity;
    return Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return 0.0f;
    if (m_MoveRotationPending)
        return m_SavedAngularVelocity;
    return m_Body->GetAngularVelocity();
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarnStatic("velocity");
        return;
    }
    if (m_Body == nullptr)
        return;
    // A velocity set during a move must not disturb the travel; it replaces the saved one and
    // takes effect in FinishMovePosition. With no body the value is dropped.
    if (m_MovePositionPending)
        m_SavedVelocity = velocity;
    else
        SetBodyVelocity(*m_Body, s2Vec2(velocity.x, velocity.y));
}

void Rigidbody2D::AddForce(const Vector2f& force, int32_t mode)
{
    if (m_Body == nullptr || m_BodyType != kRigidbodyDynamic || m_Body->GetType() != s2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    const s2Vec2 value(force.x, force.y);
    // A force is summed up for the solver's step, while an impulse changes the velocity at once:
    // (4, 0) on a body of mass 2 adds 0.5 * (4, 0) = (2, 0). Any other mode just wakes the body.
    if (mode == kForceModeForce)
        m_Body->m_force += value;
    else if (mode == kForceModeImpulse)
        m_Body->m_linearVelocity += m_Body->GetInverseMass() * value;
}

// Moves by velocity instead of teleporting, so contacts act on the way. The speed covers the
// distance in one fixed step: from x = 1 to x = 1.5 with a step of 0.02 it is 50 * 0.5 = 25.
// FinishMovePosition has to follow, or the body keeps that speed.
void Rigidbody2D::MovePosition(const Vector2f& position)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarnStatic("MovePosition");
        return;
    }
    if (m_Body == nullptr)
        return;
    // Saved on the first call only; a second call before the move is finished would otherwise save
    // the temporary velocity as the real one.
    if (!m_MovePositionPending)
        m_SavedVelocity = Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
    const float dt = FixedDeltaTime();
    const s2Vec2 origin = m_Body->GetPosition();
    const s2Vec2 velocity = dt > 0.0f ? (1.0f / dt) * (s2Vec2(position.x, position.y) - origin) : s2Vec2();
    SetBodyVelocity(*m_Body, velocity);
    m_Body->m_linearDamping = 0.0f;
    m_MovePositionPending = true;
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarnStatic("MoveRotation");
        return;
    }
    if (m_Body == nullptr)
        return;
    // The target is in degrees, the body's angle in radians. Sine and cosine wrap the difference
    // to the shorter way round: from 170 to -170 degrees the raw difference is -340, which becomes
    // 20.
    float delta = degrees * kDegreesToRadians - m_Body->GetAngle();
    delta = std::atan2(std::sin(delta), std::cos(delta));
    if (!m_MoveRotationPending)
        m_SavedAngularVelocity = m_Body->GetAngularVelocity();
    const float dt = FixedDeltaTime();
    if (dt > 0.0f)
        SetBodyAngularVelocity(*m_Body, delta / dt);
    // Damping would slow the turn and stop it short of the target.
    m_Body->m_angularDamping = 0.0f;
    m_MoveRotationPending = true;
}

void Rigidbody2D::FinishMovePosition()
{
    if (!m_MovePositionPending)
        return;
    // Cleared before the body is checked, so a move whose body has gone is forgotten and does not
    // carry over to the next body.
    m_MovePositionPending = false;
    if (m_Body == nullptr)
        return;
    SetBodyVelocity(*m_Body, s2Vec2(m_SavedVelocity.x, m_SavedVelocity.y));
    m_Body->m_linearDamping = m_LinearDrag;
}

void Rigidbody2D::FinishMoveRotation()
{
    if (!m_MoveRotationPending)
        return;
    m_MoveRotationPending = false;
    if (m_Body == nullptr)
        return;
    SetBodyAngularVelocity(*m_Body, m_SavedAngularVelocity);
    m_Body->m_angularDamping = m_AngularDrag;
}

// With both poses equal there is nothing to interpolate between. Clearing the valid flag also
// makes OnTransformChanged treat the next position change as coming from outside.
void Rigidbody2D::ResetInterpolationPoses()
{
    m_PreviousPoseValid = false;
    m_PreviousPose = m_LastWrittenPose;
    m_CurrentPose = m_LastWrittenPose;
}

// Finds the nearest rigidbody, starting at the GameObject itself and going up through the parents.
// One that is excluded or on an inactive GameObject is passed over and the search goes on; null
// means there is none.
Rigidbody2D* Rigidbody2D::FindAttachedRigidbody(GameObject& gameObject, const Rigidbody2D* excluded)
{
    Rigidbody2D* own = gameObject.QueryComponent<Rigidbody2D>();
    if (own != nullptr && own != excluded && gameObject.IsActive())
        return own;
    Transform* transform = gameObject.QueryComponent<Transform>();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        GameObject* ancestor = parent->GetGameObjectPtr();
        if (ancestor == nullptr)
            continue;
        Rigidbody2D* body = ancestor->QueryComponent<Rigidbody2D>();
        if (body != nullptr && body != excluded && ancestor->IsActive())
            return body;
    }
    return nullptr;
}

void Rigidbody2D::GetAttachedColliders(dynamic_array<IAttachedCollider2D*>& out) const
{
    if (m_Body == nullptr)
        return;
    for (const s2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->m_next)
    {
        IAttachedCollider2D* collider = static_cast<IAttachedCollider2D*>(fixture->GetUserData());
        // A collider can own several fixtures, such as the convex pieces of one polygon, but is
        // listed once. The search also covers what the caller already had in the list.
        if (collider != nullptr && std::find(out.begin(), out.end(), collider) == out.end())
            out.push_back(collider);
    }
}

void Rigidbody2D::RefreshAttachedColliders()
{
    if (m_Body == nullptr)
        return;
    dynamic_array<IAttachedCollider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (IAttachedCollider2D* collider : colliders)
    {
        if (!collider->TakesPartInRefresh())
            continue;
        collider->RefilterFixtures();
        if (m_BodyType == kRigidbodyStatic)
            collider->WakeTouchingBodies();
    }
    // Wakes the body if it has any collider, even one that took no part in the refresh.
    if (!colliders.empty())
        m_Body->SetAwake(true);
}

// Teleports the body, which must not be null. The constraint joints have to be rebuilt afterwards:
// anchored at the old place, they would pull the body back to it.
void Rigidbody2D::PlaceBody(const Vector2f& position, float angle)
{
    m_Body->SetTransform(s2Vec2(position.x, position.y), angle);
    RefreshAttachedColliders();
    RebuildConstraintJoints();
}

// Carries a Transform change over to the body. While the manager has transform messages disabled,
// most changes are dropped here, so that poses written from the simulation do not come back as
// teleports.
void Rigidbody2D::OnTransformChanged(int32_t flags)
{
    if (m_Body == nullptr)
        return;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    const bool messagesEnabled = manager == nullptr || manager->AreTransformMessagesEnabled();
    if (!messagesEnabled)
    {
        // Only a kinematic or sleeping body below a written parent is carried along.
        const bool carried = m_BodyType == kRigidbodyKinematic || !m_Body->IsAwake();
        if (m_BodyType == kRigidbodyStatic || m_Writing || !carried)
            return;
    }
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;

    if (flags & kTransformParent)
        JoinDepthLists();

    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);

    bool positionMoved = false;
    if (flags & kTransformPosition)
    {
        // An interpolated pose lies behind the solver's, so taking it back would drag the body
        // backwards. With a last written x of 2, an incoming 2.00005 counts as the own write and
        // 2.001 as a real move. The test must come before m_LastWrittenPose is overwritten below.
        const bool ownWrite = m_PreviousPoseValid && m_Interpolate == kInterpolate &&
                              std::fabs(position.x - m_LastWrittenPose.position.x) <= kInterpolationWriteTolerance &&
                              std::fabs(position.y - m_LastWrittenPose.position.y) <= kInterpolationWriteTolerance;
        positionMoved = !ownWrite;
    }

    bool placed = false;
    if (flags & (kTransformPosition | kTransformRotation))
    {
        m_LastWrittenPose = Pose{position, rotation};
        // When only the rotation changed, the position comes from the body, since the Transform
        // may show an interpolated one.
        const Vector2f target = (flags & kTransformPosition)
                                    ? Vector2f(position.x, position.y)
                                    : Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
        if (flags & kTransformRotation)
        {
            PlaceBody(target, ZAngleOfRotation(rotation));
            placed = true;
        }
        else if (positionMoved)
        {
            PlaceBody(target, m_Body->GetAngle());
            placed = true;
        }
    }

    // An animated change still places the body, but keeps the interpolation poses, pending moves
    // and joints as they are. Static bodies get the full treatment.
    const bool animatedChange = (flags & kTransformAnimated) != 0 && m_BodyType != kRigidbodyStatic;
    if (messagesEnabled && !animatedChange)
    {
        if (placed)
            ResetInterpolationPoses();
        // A Transform set from outside overrides a pending move. Ending the move here stops the
        // body from travelling on from the new place at the temporary velocity.
        if (flags & kTransformPosition)
            FinishMovePosition();
        if (flags & kTransformRotation)
            FinishMoveRotation();
    }
    // Joint anchors come from the body's pose and scale.
    if (!animatedChange && (flags & (kTransformPosition | kTransformRotation | kTransformScale)) != 0)
        RecreateAttachedJoints();
}

void Rigidbody2D::OnLayersChanged()
{
    WakeUp();
}

// Applies an animation's root motion: a kinematic body is placed directly, a dynamic one is given
// a velocity and a rotation to reach. The consumed flag keeps the same motion from being applied
// twice.
void Rigidbody2D::OnAnimatorMove(RootMotionData& motion)
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic || motion.consumed)
        return;

    if (m_BodyType == kRigidbodyKinematic)
    {
        const s2Vec2 position = m_Body->GetPosition();
        PlaceBody(Vector2f(position.x + motion.deltaPosition.x, position.y + motion.deltaPosition.y),
                  ZAngleOfRotation(motion.rotation));
    }
    else
    {
        // The weight says how much gravity rules the vertical movement: at 1 gravity acts in full,
        // at 0 it is cancelled and the animation decides.
        const float weight = motion.gravityWeight;
        if (m_GravityScale > 0.0f)
        {
            const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
            const s2Vec2 gravity = settings != nullptr ? s2Vec2(settings->GetGravity().x, settings->GetGravity().y)
                                                       : m_Body->GetWorld()->GetGravity();
            // The counterforce for the part of gravity to be removed. With weight 0.25, scale 1,
            // mass 2 and gravity (0, -9.81) the share is -1.5 and the force 14.715 upwards, three
            // quarters of the body's weight of 19.62.
            const float share = -(1.0f - weight) * m_GravityScale * m_Mass;
            AddForce(Vector2f(share * gravity.x, share * gravity.y), kForceModeForce);
        }
        Transform* transform = GetTransformPtr();
        TimeManager* time = GetTimeManager();
        if (m_Body->GetType() != s2_staticBody && transform != nullptr && time != nullptr)
        {
            const Quaternionf R = transform->GetRotation();
            const Quaternionf inverse = Conjugate(R);
            // The frame's movement becomes a velocity. It is then turned into the Transform's own
            // axes, so that the blend below acts on the object's up direction even when it is
            // tilted.
            const Vector3f v = motion.deltaPosition * time->GetInvDeltaTime();
            Vector3f local = RotateVectorByQuat(inverse, v);
            const Vector2f velocity = GetVelocity();
            const Vector3f current = RotateVectorByQuat(inverse, Vector3f(velocity.x, velocity.y, 0.0f));
            // Only the local y is blended; local x comes entirely from the animation. With weight
            // 0.25, a current 4 and an animated 8 the result is 1 + 6 = 7.
            local.y = weight * current.y + (1.0f - weight) * local.y;
            const Vector3f world = RotateVectorByQuat(R, local);
            SetBodyVelocity(*m_Body, s2Vec2(world.x, world.y));
        }
        // MoveRotation takes degrees, while the angle is worked out in radians.
        MoveRotation(ZAngleOfRotation(motion.rotation) * kRadiansToDegrees);
    }
    // Needed because a zero velocity does not wake the body by itself.
    WakeUp();
    motion.consumed = true;
}
