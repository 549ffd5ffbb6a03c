/*
 * Steps the 2D solver world and carries its results to the transforms. Simulate saves the last
 * poses, steps the world, writes the new poses back, then breaks overstrained joints and delivers
 * contact callbacks; Interpolate later places listed bodies between or beyond the steps. The lists
 * run through nodes held in the bodies and joints, and the body lists are ordered by depth. A
 * dirty flag set when a body joins or leaves makes the next write-back rebuild the interpolation
 * list. Pose writes are bracketed by switching transform messages off and on again.
 */
#include "Runtime/Physics2D/PhysicsManager2D.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kRadiansToDegrees = 57.29578f;
// Below this angular speed (degrees per second) extrapolation keeps the rotation.
constexpr float kMinExtrapolatedAngularSpeed = 1e-5f;

// A turn of angle (radians) about the Z axis.
Quaternionf ZRotation(float angle)
{
    // A quaternion holds the sine and cosine of half the angle: a quarter turn (1.5708) gives z =
    // w = 0.7071.
    return Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle));
}

// The rotation turned about its own Z axis so that its Z angle becomes
// angle; any tilt about X and Y stays.
Quaternionf WithZAngle(const Quaternionf& rotation, float angle)
{
    // Without tilt the result is the plain turn, with the rotation's sign:
    // no arc tangent for the usual 2D body.
    if (rotation.x == 0.0f && rotation.y == 0.0f)
    {
        const Quaternionf turn = ZRotation(angle);
        return rotation.w < 0.0f ? Quaternionf(-turn.x, -turn.y, -turn.z, -turn.w) : turn;
    }
    Quaternionf q = rotation;
    // q and -q are the same rotation. With w not negative the arc tangent stays within a quarter
    // turn either way, so current lies between -pi and pi.
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    const float current = 2.0f * std::atan2(q.z, q.w);
    // Multiplying on the right turns about the rotation's own Z axis, so only the difference is
    // added: from 30 degrees to 50 it is a turn of 20. When z and w are both zero, current is 0
    // and the full angle is added.
    return rotation * ZRotation(angle - current);
}

// One NaN or infinity in x, y or the angle is enough to fail. Velocities are not looked at.
bool IsFinitePose(const s2Body& body)
{
    return std::isfinite(body.GetPosition().x) && std::isfinite(body.GetPosition().y) && std::isfinite(body.GetAngle());
}
} // namespace

// No world exists until CreateWorld. The interpolation list starts dirty, so the first write-back
// builds it.
PhysicsManager2D::PhysicsManager2D()
    : m_IgnoredPairs(kMemPhysics2D), m_World(nullptr), m_ContactFilter(nullptr), m_ContactPairs(kMemPhysics2D),
      m_ContactPairData(kMemPhysics2D), m_ContactObjectsGone(0), m_GroundBody(nullptr), m_ColliderTypes(kMemPhysics2D),
      m_DisabledMessageTypes(kMemPhysics2D), m_LastStepTime(0.0), m_LastStepLength(0.0f),
      m_TransformMessagesEnabled(true), m_InterpolationListDirty(true), m_Simulating(false)
{
    // Gathered once, for DisableTransformMessages to walk at each step and each interpolated
    // frame. Without a registry the list stays empty and no collider type is switched off.
    if (TypeRegistry* registry = GetTypeRegistryPtr())
        registry->FindAllDerivedTypes(&TypeRecords::Collider2D, m_ColliderTypes, 1);
}

PhysicsManager2D::~PhysicsManager2D()
{
    // The nodes are members of the bodies and joints, so emptying the lists destroys none of these
    // objects.
    for (List<Rigidbody2D>& list : m_DepthLists)
        list.clear();
    m_InterpolationList.clear();
    m_BreakableJoints.clear();
}

PhysicsManager2D* GetPhysicsManager2D()
{
    // The cast is unchecked: it relies on the registered 2D physics being this class. Null stays
    // null.
    return static_cast<PhysicsManager2D*>(GetIPhysics2D());
}

void PhysicsManager2D::CreateWorld(const Vector2f& gravity)
{
    if (m_World != nullptr)
        DestroyWorld();
    m_World = new s2World(s2Vec2(gravity.x, gravity.y));
    m_ContactFilter = CORVA_NEW(WorldContactFilter2D, kMemPhysics2D)();
    m_World->SetContactFilter(m_ContactFilter);
    m_World->SetContactListener(this);
    // The ground body is given no user data, as no Rigidbody2D stands behind it. It counts as a
    // body of the world, which RecreateWorldIfEmpty allows for.
    s2BodyDef ground;
    ground.type = s2_staticBody;
    ground.gravityScale = 1.0f;
    m_GroundBody = m_World->CreateBody(&ground);
}

void PhysicsManager2D::DestroyWorld()
{
    if (m_World == nullptr)
        return;
    // The components outlive the world, so each must drop its solver pointers while the solver's
    // lists can still be walked.
    for (s2Joint* joint = m_World->GetJointList(); joint != nullptr; joint = joint->GetNext())
        if (joint->GetUserData() != nullptr)
            static_cast<Joint2D*>(joint->GetUserData())->ForgetJoint();
    for (s2Body* body = m_World->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // The user data has to be cast back to IAttachedCollider2D before Collider2D, because a
        // base class may sit at another address within the object. A collider with three fixtures
        // is told three times, so ForgetFixtures must bear repeated calls.
        for (s2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            if (fixture->GetUserData() != nullptr)
                static_cast<Collider2D*>(static_cast<IAttachedCollider2D*>(fixture->GetUserData()))->ForgetFixtures();
        if (Rigidbody2D* rigidbody = dynamic_cast<Rigidbody2D*>(body->GetUserData()))
            rigidbody->ForgetBody();
    }
    // The world goes without telling its listener: the pairs go with it.
    m_World->SetContactListener(nullptr);
    for (ContactPair2D& pair : m_ContactPairData)
    {
        // The counts are reset through the pairs, so this must come before the pair data is
        // cleared. A collider in several pairs is simply zeroed again.
        pair.colliderA->GetContactPairCount() = 0;
        pair.colliderB->GetContactPairCount() = 0;
    }
    m_ContactPairs.clear();
    m_ContactPairData.clear_dealloc();
    if (m_GroundBody != nullptr)
        m_World->DestroyBody(m_GroundBody);
    m_GroundBody = nullptr;
    CORVA_DELETE(m_ContactFilter, kMemPhysics2D);
    m_ContactFilter = nullptr;
    delete m_World;
    m_World = nullptr;
}

void PhysicsManager2D::RecreateWorldIfEmpty()
{
    // The ground body is one of the count: 1 means no other body is left, 2 that some body still
    // uses the world.
    if (m_World == nullptr || m_World->GetBodyCount() >= 2 || m_World->GetJointCount() != 0)
        return;
    // Even with no other body, fixtures or joints on the ground body keep the world in use.
    if (m_GroundBody != nullptr && (m_GroundBody->GetFixtureCount() != 0 || m_GroundBody->GetJointList() != nullptr))
        return;
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    DestroyWorld();
    CreateWorld(gravity);
}

void PhysicsManager2D::JoinDepthLists(Rigidbody2D& body, int32_t depth)
{
    // Depths past the end share the last list, in order of joining rather than of depth. The depth
    // must not be negative, as it is used as an index.
    const int32_t index = depth < kDepthListCount - 1 ? depth : kDepthListCount - 1;
    m_DepthLists[index].push_back(body.m_DepthNode);
    body.m_DepthListIndex = index;
    m_InterpolationListDirty = true;
}

void PhysicsManager2D::LeaveLists(Rigidbody2D& body)
{
    // Both nodes go at once, so neither the write-back nor the interpolation can reach the body
    // afterwards. An index of -1 means that it is in no depth list.
    body.m_DepthNode.RemoveFromList();
    body.m_InterpolationNode.RemoveFromList();
    body.m_DepthListIndex = -1;
    m_InterpolationListDirty = true;
}

void PhysicsManager2D::FixedUpdate()
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // With automatic simulation off, stepping is left to direct calls of Simulate. Missing
    // settings count as on.
    if (settings != nullptr && !settings->GetAutoSimulation())
        return;
    TimeManager* time = GetTimeManager();
    if (time != nullptr)
        Simulate(time->GetFixedDeltaTime());
}

bool PhysicsManager2D::Simulate(float dt)
{
    // A length of zero passes: the world is still stepped and callbacks go out, but joint forces
    // read as zero and Interpolate does nothing until a longer step.
    if (dt < 0.0f)
    {
        LogReport(kLogModeWarning, "Physics2D.Simulate(...) was called with a negative time.  This is not supported "
                                   "therefore the simulation was not run.");
        return false;
    }
    // The flag stays set through the joint and contact messages below, so a script calling
    // Simulate from one of them ends here instead of stepping the world again underneath the
    // running loops.
    if (m_Simulating)
    {
        LogReport(kLogModeWarning, "Physics2D.Simulate(...) was called from a physics callback.  This is not "
                                   "supported as it can cause many side effects therefore the simulation was not run.");
        return false;
    }

    // Cleared however the step ends, a script raising from a message included.
    struct SimulatingScope
    {
        explicit SimulatingScope(bool& flag) : simulating(flag) { simulating = true; }
        ~SimulatingScope() { simulating = false; }
        bool& simulating;
    } simulating(m_Simulating);
    TimeManager* time = GetTimeManager();
    m_LastStepTime = time != nullptr ? time->GetFixedTime() : 0.0;
    m_LastStepLength = dt;

    // This must run before the write-back replaces m_CurrentPose. If the last step left a body at
    // x = 1 and this one takes it to 2, previous becomes 1 here and current 2 below.
    for (ListNode<Rigidbody2D>* node = m_InterpolationList.begin(); node != m_InterpolationList.end();
         node = node->GetNext())
    {
        Rigidbody2D& body = *node->GetOwner();
        if (!body.m_Simulated)
            continue;
        // The list may still hold a body whose interpolation was turned off since it was built.
        // Its old pose is marked invalid so that it cannot be blended from later.
        if (body.m_Interpolate != kInterpolateNone)
        {
            body.m_PreviousPose = body.m_CurrentPose;
            body.m_PreviousPoseValid = true;
        }
        else
        {
            body.m_PreviousPoseValid = false;
        }
    }

    if (m_World != nullptr)
    {
        Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        const int32_t velocityIterations = settings != nullptr ? settings->GetVelocityIterations() : 8;
        const int32_t positionIterations = settings != nullptr ? settings->GetPositionIterations() : 3;
        m_World->Step(dt, velocityIterations, positionIterations);
    }

    // Colliders must not take poses that come from the solver as moves made from outside.
    // Rigidbodies keep their messages here, and m_Writing marks the write for them.
    DisableTransformMessages(false);
    m_TransformMessagesEnabled = false;
    WriteBackPoses();
    // Cleared only after the write-back, which reads the flag to decide on rebuilding the list.
    m_InterpolationListDirty = false;
    RestoreTransformMessages();
    m_TransformMessagesEnabled = true;

    // Scripts run from here on. Transform messages are already back on, so a transform moved by a
    // script is noticed by the colliders.
    BreakJoints(dt);
    ProcessContactCallbacks(nullptr, IsGamePlaying());
    return true;
}

void PhysicsManager2D::JoinBreakableJoints(Joint2D& joint)
{
    m_BreakableJoints.push_back(joint.m_BreakableNode);
}

void PhysicsManager2D::BreakJoints(float dt)
{
    if (m_BreakableJoints.empty())
        return;
    // The solver gives forces as impulse times inverse step length: an impulse of 2 over 0.02 s is
    // 2 * 50 = 100. Below 0.0001 s the factor would grow huge, so forces and torques are taken as
    // zero instead.
    const bool measured = dt >= 0.0001f;
    const float inv_dt = measured ? 1.0f / dt : 0.0f;
    // A script's message may destroy joints or take them out of the list:
    // the breaking ones are known by ID before any message goes out.
    dynamic_array<int32_t> breaking(kMemTempAlloc);
    for (ListNode<Joint2D>* node = m_BreakableJoints.begin(); node != m_BreakableJoints.end(); node = node->GetNext())
    {
        const Joint2D& joint = *node->GetOwner();
        const s2Joint* solverJoint = measured ? joint.m_Joint : nullptr;
        bool breaks = false;
        // An infinite limit means unbreakable and spares the query. The comparison is strict, so a
        // force equal to the limit holds.
        if (joint.m_BreakForce != std::numeric_limits<float>::infinity())
        {
            const float force = solverJoint != nullptr ? solverJoint->GetReactionForce(inv_dt).Length() : 0.0f;
            breaks = force > joint.m_BreakForce;
        }
        // Torque is tried only if the force has not already broken the joint, so a joint enters
        // the list at most once.
        if (!breaks && joint.m_BreakTorque != std::numeric_limits<float>::infinity())
        {
            // A joint strained the other way breaks as well.
            const float torque = solverJoint != nullptr ? std::fabs(solverJoint->GetReactionTorque(inv_dt)) : 0.0f;
            breaks = torque > joint.m_BreakTorque;
        }
        if (breaks)
            breaking.push_back(joint.GetInstanceID());
    }

    for (int32_t instanceID : breaking)
    {
        // A message sent for an earlier joint may have destroyed this one or taken it off its game
        // object; it is then passed over.
        Object* object = GetObjectTable()->Find(instanceID);
        if (object == nullptr || !object->Is<Joint2D>())
            continue;
        Joint2D* joint = static_cast<Joint2D*>(object);
        GameObject* gameObject = joint->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        MessageData data;
        data.SetData(joint, &TypeRecords::Joint2D);
        // The added restriction bit applies only while this message runs; the flags found before
        // are put back after it.
        const uint32_t previous = SetCallbackRestrictionFlags(GetCallbackRestrictionFlags() | 1);
        gameObject->SendMessage(kOnJointBreak2D, data);
        SetCallbackRestrictionFlags(previous);
        // The handler may have destroyed the joint itself, leaving the old pointer dangling, so
        // the ID is looked up again before anything is destroyed.
        object = GetObjectTable()->Find(instanceID);
        if (object != nullptr && static_cast<Joint2D*>(object)->GetGameObjectPtr() != nullptr)
            DestroyObjectChecked(object);
    }
}

void PhysicsManager2D::WriteBackPoses()
{
    const bool rebuildInterpolation = m_InterpolationListDirty;
    if (rebuildInterpolation)
        m_InterpolationList.clear();

    // Lower depths are written first. Moving a parent transform carries its children along, so a
    // child written earlier would be dragged off its solver pose.
    for (int32_t depth = 0; depth < kDepthListCount; ++depth)
    {
        List<Rigidbody2D>& list = m_DepthLists[depth];
        ListNode<Rigidbody2D>* node = list.begin();
        while (node != list.end())
        {
            Rigidbody2D& rigidbody = *node->GetOwner();
            // The next node is taken before the body is worked on, so the loop no longer depends
            // on the current node.
            node = node->GetNext();
            if (!rigidbody.m_Simulated)
                continue;

            // Moves are finished and the interpolation list filled before the sleep test below. A
            // sleeping body that wakes later does not make the list dirty, so it has to be listed
            // already.
            rigidbody.FinishMovePosition();
            rigidbody.FinishMoveRotation();
            if (rebuildInterpolation && rigidbody.m_Interpolate != kInterpolateNone)
                m_InterpolationList.push_back(rigidbody.m_InterpolationNode);

            s2Body* body = rigidbody.m_Body;
            // A static body below the top depth is written even while asleep, since a parent moved
            // earlier in this loop may have carried its transform away from the solver's pose.
            const bool staticUnderParent = depth >= 1 && rigidbody.m_BodyType == kRigidbodyStatic;
            if (!((body != nullptr && body->IsAwake()) || staticUnderParent))
                continue;
            Transform* transform = rigidbody.GetTransformPtr();
            if (body == nullptr || transform == nullptr)
                continue;

            if (!IsFinitePose(*body))
            {
                LogReportFormat(kLogModeWarning, rigidbody.GetInstanceID(),
                                "Rigidbody2D '%s' had a non-finite position or rotation and was moved to the origin.",
                                rigidbody.GetName());
                // The velocities are cleared along with the pose, because a non-finite velocity
                // would spoil the position again in the next step.
                body->SetTransform(s2Vec2(0.0f, 0.0f), 0.0f);
                if (body->GetType() != s2_staticBody)
                    body->m_linearVelocity = s2Vec2(0.0f, 0.0f);
                if (!body->IsFixedRotation())
                    body->m_angularVelocity = 0.0f;
                // Their impulses went non-finite with the body.
                rigidbody.RecreateAttachedJoints();
            }

            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            // The solver knows only x and y. A transform at (1, 2, 5) with its body at (3, 4) goes
            // to (3, 4, 5), and tilt about X and Y is kept likewise.
            position = Vector3f(body->GetPosition().x, body->GetPosition().y, position.z);
            rotation = WithZAngle(rotation, body->GetAngle());

            rigidbody.m_Writing = true;
            transform->SetPositionAndRotation(position, rotation);
            // m_CurrentPose remains the result of the step, the base for blending;
            // m_LastWrittenPose is also updated by Interpolate and follows what the transform was
            // last given.
            rigidbody.m_CurrentPose = Rigidbody2D::Pose{position, rotation};
            rigidbody.m_LastWrittenPose = rigidbody.m_CurrentPose;
            rigidbody.m_Writing = false;
        }
    }
}

void PhysicsManager2D::Interpolate()
{
    // The step length is the divisor below. The negated test turns away NaN as well as zero.
    if (m_InterpolationList.empty() || !(m_LastStepLength > 0.0f))
        return;
    TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;

    // Here rigidbodies are silenced too, as these poses are for display and not moves of the body.
    // The early returns come before this line and the loop only continues, so the restore at the
    // end is always reached.
    DisableTransformMessages(true);
    const double elapsed = time->GetFrameTime() - m_LastStepTime;
    // With the last step at 1.00 s, a length of 0.02 and the frame at 1.015, t is 0.75: a body
    // going from x = 1 to 2 is shown at 1.75.
    float t = static_cast<float>(elapsed / static_cast<double>(m_LastStepLength));
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);

    for (ListNode<Rigidbody2D>* node = m_InterpolationList.begin(); node != m_InterpolationList.end();
         node = node->GetNext())
    {
        Rigidbody2D& rigidbody = *node->GetOwner();
        s2Body* body = rigidbody.m_Body;
        // A newly listed body has no valid previous pose until the next step begins, so it is left
        // where the write-back put it.
        if (!rigidbody.m_Simulated || !rigidbody.m_PreviousPoseValid || rigidbody.m_Interpolate == kInterpolateNone ||
            (body != nullptr && !body->IsAwake()))
            continue;
        Transform* transform = rigidbody.GetTransformPtr();
        if (transform == nullptr)
            continue;

        const Rigidbody2D::Pose& previous = rigidbody.m_PreviousPose;
        const Rigidbody2D::Pose& current = rigidbody.m_CurrentPose;
        Vector3f position;
        Quaternionf rotation;
        if (rigidbody.m_Interpolate == kInterpolate)
        {
            position = previous.position * (1.0f - t) + current.position * t;
            rotation = Slerp(previous.rotation, current.rotation, t);
        }
        else
        {
            const Vector2f velocity = rigidbody.GetVelocity();
            const float angularVelocity = rigidbody.GetAngularVelocity();
            // Extrapolation uses the unclamped time since the step: at a speed of 4, 0.015 s puts
            // the body 0.06 ahead of its current pose.
            const float seconds = static_cast<float>(elapsed);
            position = Vector3f(current.position.x + velocity.x * seconds, current.position.y + velocity.y * seconds,
                                current.position.z);
            rotation = current.rotation;
            // The angular velocity is in radians per second; the conversion serves only the
            // comparison with the threshold.
            if (std::fabs(angularVelocity * kRadiansToDegrees) > kMinExtrapolatedAngularSpeed)
                rotation = current.rotation * ZRotation(angularVelocity * seconds);
        }

        // Depth comes from the live transform, so a z set between steps is not overwritten by the
        // stored poses.
        position.z = transform->GetPosition().z;
        rigidbody.m_Writing = true;
        transform->SetPositionAndRotation(position, rotation);
        rigidbody.m_LastWrittenPose = Rigidbody2D::Pose{position, rotation};
        rigidbody.m_Writing = false;
    }
    RestoreTransformMessages();
}

void PhysicsManager2D::DisableTransformMessages(bool withBodies)
{
    MessageHandler& handler = GetMessageHandler();
    const int32_t message = kOnTransformChanged.messageID;
    // The list names the types to switch back on. Calls must therefore pair with
    // RestoreTransformMessages: a second disable in between would forget the first one's types.
    m_DisabledMessageTypes.clear();
    auto disable = [&](const TypeRecord* type)
    {
        const uint32_t index = type->runtimeTypeIndex;
        if (handler.IsMessageSupported(index, message))
        {
            handler.SetMessageEnabled(index, message, false);
            m_DisabledMessageTypes.push_back(index);
        }
    };
    for (const TypeRecord* type : m_ColliderTypes)
        disable(type);
    if (withBodies)
        disable(Rigidbody2D::GetTypeStatic());
}

void PhysicsManager2D::RestoreTransformMessages()
{
    MessageHandler& handler = GetMessageHandler();
    for (uint32_t index : m_DisabledMessageTypes)
        handler.SetMessageEnabled(index, kOnTransformChanged.messageID, true);
    m_DisabledMessageTypes.clear();
}

bool PhysicsManager2D::GetFirstRayIntersection(const Ray& ray, float distance, int32_t layerMask, RaycastHit2D& hit)
{
    RaycastHit2DList hits(kMemTempAlloc);
    // On a miss the caller's hit is left untouched.
    if (m_PhysicsQuery.GetRayIntersection(ray, layerMask, nullptr, hits, distance) == 0)
        return false;
    hit = hits[0];
    return true;
}

GameObject* PhysicsManager2D::GetRayHitGameObject(const RaycastHit2D& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // The attached body's object takes precedence, so a hit on a collider belonging to a body on
    // another object reports the body's object.
    if (Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false))
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

Vector2f PhysicsManager2D::GetRigidbodyVelocity(Corva::Component& rigidbody)
{
    // The type is checked before the cast, so another kind of component yields zero velocity.
    if (!rigidbody.Is<Rigidbody2D>())
        return Vector2f(0.0f, 0.0f);
    return static_cast<Rigidbody2D&>(rigidbody).GetVelocity();
}

bool PhysicsManager2D::IsRigidbodyKinematic(Corva::Component& rigidbody)
{
    return rigidbody.Is<Rigidbody2D>() && static_cast<Rigidbody2D&>(rigidbody).IsKinematic();
}

void Physics2DFixedUpdatePhase()
{
    if (!IsPlayingThisFrame())
        return;
    if (IPhysics2D* physics = GetIPhysics2D())
        physics->FixedUpdate();
}

void Physics2DInterpolatePhase()
{
    if (!IsPlayingThisFrame())
        return;
    if (IPhysics2D* physics = GetIPhysics2D())
        physics->Interpolate();
}
