// The fixed step of the kit scene, the write-back of the bodies' poses and
// the interpolation of their Transforms between steps.
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace physicskit;

namespace
{
const char* const kNegativeStep = "Physics.Simulate(...) was called with a negative time. This is not supported "
                                  "therefore the simulation was not run.";
// m_InSimulation stays set until the messages after the step are dispatched, so a message handler
// that calls Simulate gets this warning too.
const char* const kReentrantStep = "Physics.Simulate(...) was called from a physics callback. This is not supported "
                                   "as it can cause many side effects therefore the simulation was not run.";
const char* const kTooDeep = "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange";
constexpr float kMinAngularSpeed = 1e-5f;
constexpr size_t kSortEntriesOnStack = 124;

// Reused by every step. The kit holds a reference while the step runs; the
// last reference to go submits it, and running it sets the done flag.
class CompletionTask : public PxLightCpuTask
{
public:
    // Has to run before each simulate call: a flag left true by the previous step would end the
    // wait in Simulate before the new step is done. The relaxed store is enough because the kit
    // has not been handed the task yet.
    void Prepare(PxTaskManager& taskManager)
    {
        m_Done.store(false, std::memory_order_relaxed);
        setContinuation(taskManager, nullptr);
    }
    // Acquire pairs with the release store in run, so a main thread that sees true also sees what
    // the finishing thread wrote before it.
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }

    void run() override { m_Done.store(true, std::memory_order_release); }
    const char* getName() const override { return "Completion Task"; }
    // It has no continuation, and the main thread reuses it as soon as it
    // sees the flag: nothing may touch it after the run.
    void release() override {}

private:
    std::atomic<bool> m_Done{false};
};

CompletionTask s_CompletionTask;

Vector3f FromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf FromPx(const PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// ", " or " " between two parts, left out when either is empty.
void AppendPart(core::string& text, const char* separator, const core::string& part)
{
    if (part.empty())
        return;
    if (!text.empty())
        text.append(separator);
    text.append(part);
}

void ReportDeferredColliderMessages()
{
    // Takes records from the front until none is left, so the loop relies on Withdraw unlinking
    // the record. The record is still read afterwards, so Withdraw must not end its life. A null
    // component is logged with instance ID 0.
    List<DeferredColliderMessage>& pending = GetPendingColliderMessages();
    while (!pending.empty())
    {
        DeferredColliderMessage& record = *pending.front()->GetOwner();
        record.Withdraw();
        // The mesh parts of the context wait for the mesh collider.
        core::string context = GetHierarchyPathMessage(record.component);
        core::string message(record.message);
        AppendPart(message, " ", context);
        ReportLogEntryOnce(message.c_str(), record.isWarning ? kLogModeWarning : kLogModeError,
                           record.component != nullptr ? record.component->GetInstanceID() : 0);
    }
}

// Runs in frames with a fixed step due and undoes the display poses that InterpolateBodies left in
// the Transforms, so that what follows up to the step reads the simulated poses.
void PreStepPhase()
{
    TimeManager* time = GetTimeManager();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (time != nullptr && manager != nullptr && time->IsFixedStepDue() && IsPlayingThisFrame())
        manager->RestoreSimulatedPoses();
}

void SimulatePhase()
{
    TimeManager* time = GetTimeManager();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (time != nullptr && manager != nullptr && IsPlayingThisFrame() && manager->m_AutoSimulation)
        manager->Simulate(time->GetFixedDeltaTime());
}

void InterpolatePhase()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && IsPlayingThisFrame())
        manager->InterpolateBodies();
}

struct DepthEntry
{
    RigidbodyInterpolationInfo* info;
    int32_t depth;
};
} // namespace

void InstallPhysicsPlayerLoopPhases()
{
    PlayerLoopFunction* slots = GetPlayerLoopTable().slots;
    slots[kPhysicsPreStepSlot] = &PreStepPhase;
    slots[kPhysicsSimulateSlot] = &SimulatePhase;
    slots[kPhysicsInterpolateSlot] = &InterpolatePhase;
}

// Clears a slot only while it still holds the function installed above, so one put there later by
// other code stays in place.
void RemovePhysicsPlayerLoopPhases()
{
    PlayerLoopFunction* slots = GetPlayerLoopTable().slots;
    if (slots[kPhysicsPreStepSlot] == &PreStepPhase)
        slots[kPhysicsPreStepSlot] = nullptr;
    if (slots[kPhysicsSimulateSlot] == &SimulatePhase)
        slots[kPhysicsSimulateSlot] = nullptr;
    if (slots[kPhysicsInterpolateSlot] == &InterpolatePhase)
        slots[kPhysicsInterpolateSlot] = nullptr;
}

// Advances the scene by one step and blocks until it is finished. Start poses are saved before the
// kit moves anything, and the new poses are written back before the collected messages go out, so
// handlers find the Transforms as they are after the step.
void PhysicsManager::Simulate(float step)
{
    // Written so that a NaN is refused too.
    if (!(step > 0.0f) || !std::isfinite(step))
    {
        LogReport(kLogModeWarning, kNegativeStep);
        return;
    }
    if (m_InSimulation)
    {
        LogReport(kLogModeWarning, kReentrantStep);
        return;
    }
    ReportDeferredColliderMessages();
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || GetPhysicsObject() == nullptr)
        return;

    // The pose before the step becomes the start of the blend in InterpolateBodies, whose end is
    // the actor's pose after the step. Extrapolated bodies need no start pose. Clearing skip lets
    // a body that was held out of interpolation take part again.
    for (ListNode<RigidbodyInterpolationInfo>* node = m_InterpolatedBodies.begin(); node != m_InterpolatedBodies.end();
         node = node->GetNext())
    {
        RigidbodyInterpolationInfo& info = *node->GetOwner();
        info.skip = false;
        PxRigidDynamic* actor = info.body->GetActor();
        if (actor != nullptr && info.body->GetInterpolation() == Rigidbody::kInterpolate)
        {
            const PxTransform pose = actor->getGlobalPose();
            info.position = FromPx(pose.p);
            info.rotation = FromPx(pose.q);
        }
    }

    PxSimulationStatistics statistics;
    scene->getSimulationStatistics(statistics);
    // With no dynamic body there is nothing to move, so the step is dropped, and the time and
    // length of the last step keep their old values.
    if (statistics.nbDynamicBodies == 0 && !IsVisualDebuggerConnected())
        return;

    m_InSimulation = true;
    const TimeManager* time = GetTimeManager();
    m_LastSimulationTime = time != nullptr ? time->GetFixedTime() : 0.0;
    m_LastSimulationLength = step;

    s_CompletionTask.Prepare(*scene->getTaskManager());
    const bool started = scene->simulate(step, &s_CompletionTask, nullptr, 0, true);
    // Prepare gave the task a reference of its own, which keeps it from running while simulate is
    // still setting up. Dropping it lets the last reference submit the task; without this call the
    // flag would not be set and the wait below would not end.
    s_CompletionTask.removeReference();
    if (started)
    {
        // The main thread works on queued jobs while it waits, which may be the kit's own tasks,
        // and yields when the queue has none to run.
        while (!s_CompletionTask.IsDone())
            if (!ExecuteJobFromQueue())
                std::this_thread::yield();
        scene->fetchResults(true);
    }

    // These poses come from the actors, so colliders must not react to them as to moves made from
    // outside. The messages are on again before DispatchPhysicsMessages, so moves made by handlers
    // there do reach the colliders.
    SetTransformMessagesEnabled(false);
    WriteBackPoses();
    SetTransformMessagesEnabled(true);
    DispatchPhysicsMessages();
    RemoveMarkedTriggerPairs();
    m_InSimulation = false;
}

// Goes through the buckets from low depth to high, so a parent is placed before its children. In
// the opposite order the parent's move would drag along a child that was already written.
void PhysicsManager::WriteBackPoses()
{
    const uint32_t velocityBit = Collider::SupportedMessageBit(kOnDidVelocityChange);
    for (List<Rigidbody>& bucket : m_DepthBuckets)
        for (ListNode<Rigidbody>* node = bucket.begin(); node != bucket.end();)
        {
            Rigidbody& body = *node->GetOwner();
            // A handler may take the body out of its bucket.
            node = node->GetNext();
            PxRigidDynamic* actor = body.GetActor();
            Transform* transform = body.GetTransformPtr();
            if (actor == nullptr || transform == nullptr || actor->isSleeping())
                continue;
            // Runs before the pose is read below, so corrections it makes to the actor end up in
            // the Transform.
            if (body.GetConstraints() != 0)
                body.ApplyConstraintsAfterStep();
            if (body.IsTransformDriven())
                continue;
            const PxTransform pose = actor->getGlobalPose();
            const Vector3f position = FromPx(pose.p);
            const Quaternionf rotation = FromPx(pose.q);
            if (body.GetInterpolation() != Rigidbody::kNoInterpolation)
            {
                transform->SetPositionAndRotationWithoutNotification(position, rotation);
                transform->NotifyChanged(kPositionChanged | kRotationChanged);
            }
            else
                transform->SetPositionAndRotation(position, rotation);
            GameObject* gameObject = body.GetGameObjectPtr();
            if (gameObject != nullptr && (gameObject->GetSupportedMessages() & velocityBit) != 0)
            {
                Vector3f velocity = FromPx(actor->getLinearVelocity());
                MessageData data;
                data.SetData(&velocity, &TypeRecords::Vector3f);
                gameObject->SendMessage(kOnDidVelocityChange, data);
            }
        }
}

void PhysicsManager::SetTransformMessagesEnabled(bool enabled)
{
    // Switches the message per collider type, not per object, so a caller that turns it off must
    // turn it on again, or later moves would no longer reach colliders of these types.
    MessageHandler& handler = GetMessageHandler();
    for (int32_t typeIndex : m_ColliderTypeIndices)
        handler.SetMessageEnabled(static_cast<uint32_t>(typeIndex), kOnTransformChanged.messageID, enabled);
    m_TransformMessageEnabled = enabled;
}

void PhysicsManager::InsertIntoDepthBucket(int32_t depth, ListNode<Rigidbody>& node)
{
    // The last bucket takes its own depth and everything deeper in order of insertion, so a child
    // there may come before its parent. With 8 buckets, depths 7 and 12 would both be reported and
    // land in bucket 7.
    if (depth >= kDepthBucketCount - 1)
    {
        LogReport(kLogModeError, kTooDeep);
        depth = kDepthBucketCount - 1;
    }
    m_DepthBuckets[std::max(depth, 0)].push_back(node);
}

void PhysicsManager::AddInterpolatedBody(ListNode<RigidbodyInterpolationInfo>& node)
{
    // The newest body goes first.
    List<RigidbodyInterpolationInfo> front;
    // With A, B in the list and a new N, front becomes N, then N, A, B while the member list is
    // emptied; the last splice moves all three back.
    front.push_back(node);
    front.splice_back(m_InterpolatedBodies);
    m_InterpolatedBodies.splice_back(front);
}

void PhysicsManager::RestoreSimulatedPoses()
{
    for (ListNode<RigidbodyInterpolationInfo>* node = m_InterpolatedBodies.begin(); node != m_InterpolatedBodies.end();
         node = node->GetNext())
    {
        Rigidbody& body = *node->GetOwner()->body;
        PxRigidDynamic* actor = body.GetActor();
        Transform* transform = body.GetTransformPtr();
        if (actor == nullptr || transform == nullptr || actor->isSleeping())
            continue;
        const PxTransform pose = actor->getGlobalPose();
        transform->SetPositionAndRotationWithoutNotification(FromPx(pose.p), FromPx(pose.q));
        // Only queued for the systems that collect changes: a message would
        // make the body teleport to the pose it already has and stop its
        // interpolation until the next step.
        if (TransformHierarchy* hierarchy = transform->GetHierarchy())
            if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
                dispatch->QueueHierarchy(*hierarchy);
    }
}

// Places the Transforms for the current frame without touching the actors, so display poses do not
// feed back into the simulation. A body that heard of such a move would teleport to it, hence the
// messages are off throughout. An early return must not skip the lines that turn them on again.
void PhysicsManager::InterpolateBodies()
{
    MessageHandler& handler = GetMessageHandler();
    const uint32_t bodyType = Rigidbody::GetTypeStatic()->runtimeTypeIndex;
    SetTransformMessagesEnabled(false);
    handler.SetMessageEnabled(bodyType, kOnTransformChanged.messageID, false);

    const TimeManager* time = GetTimeManager();
    // Subtracted in double and narrowed afterwards: late in a long run a float could not resolve a
    // few milliseconds between two large times.
    const double elapsed = (time != nullptr ? time->GetCurTime() : 0.0) - m_LastSimulationTime;
    // Before any step (or after a reset) there is no step length: the simulated pose is shown.
    float fraction = 1.0f;
    // With a step of 0.02 and 0.005 elapsed, fraction is 0.25; with 0.03 elapsed it is held at 1,
    // so the blend does not run past the simulated pose.
    if (m_LastSimulationLength > 0.0f)
        fraction = std::clamp(static_cast<float>(elapsed / m_LastSimulationLength), 0.0f, 1.0f);

    dynamic_array<DepthEntry> entries(kMemTempAlloc);
    DepthEntry onStack[kSortEntriesOnStack];
    size_t count = 0;
    const size_t total = m_InterpolatedBodies.size();
    DepthEntry* sorted = onStack;
    if (total > kSortEntriesOnStack)
    {
        entries.resize(total);
        sorted = entries.data();
    }
    for (ListNode<RigidbodyInterpolationInfo>* node = m_InterpolatedBodies.begin(); node != m_InterpolatedBodies.end();
         node = node->GetNext())
    {
        Transform* transform = node->GetOwner()->body->GetTransformPtr();
        sorted[count++] = DepthEntry{node->GetOwner(), transform != nullptr ? transform->GetDepth() : 0};
    }
    // Parents come first, since placing a parent after its child would move the child off its
    // blended pose. Bodies of equal depth keep their list order.
    std::stable_sort(sorted, sorted + count,
                     [](const DepthEntry& a, const DepthEntry& b) { return a.depth < b.depth; });

    for (size_t i = 0; i < count; ++i)
    {
        RigidbodyInterpolationInfo& info = *sorted[i].info;
        Rigidbody& body = *info.body;
        PxRigidDynamic* actor = body.GetActor();
        Transform* transform = body.GetTransformPtr();
        if (info.skip || actor == nullptr || transform == nullptr || actor->isSleeping())
            continue;
        const PxTransform pose = actor->getGlobalPose();
        const Vector3f position = FromPx(pose.p);
        const Quaternionf rotation = FromPx(pose.q);
        switch (body.GetInterpolation())
        {
        case Rigidbody::kInterpolate:
            // At fraction 0.25, a body that went from x = 1 to x = 2 in the step is shown at 1 *
            // 0.75 + 2 * 0.25 = 1.25. The display thus trails the simulation by up to one step.
            transform->SetPositionAndRotation(info.position * (1.0f - fraction) + position * fraction,
                                              Slerp(info.rotation, rotation, fraction));
            break;
        case Rigidbody::kExtrapolate:
        {
            const float seconds = static_cast<float>(elapsed);
            const Vector3f angular = FromPx(actor->getAngularVelocity());
            const float speed = Magnitude(angular);
            Quaternionf turn = Quaternionf::identity;
            if (speed > kMinAngularSpeed)
            {
                // A rotation quaternion is built from half the angle. At 2 radians per second and
                // 0.01 seconds the turn is 0.02, so half is 0.01.
                const float half = speed * seconds * 0.5f;
                const Vector3f axis = angular / speed;
                const float s = std::sin(half);
                const Quaternionf q(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
                if (Magnitude(q) >= kMinAngularSpeed)
                    turn = Normalize(q);
            }
            // The angular velocity is in world space, so turn stands on the left and is applied
            // after the body's own rotation.
            transform->SetPositionAndRotation(position + FromPx(actor->getLinearVelocity()) * seconds, turn * rotation);
            break;
        }
        case Rigidbody::kNoInterpolation:
            break;
        }
    }

    SetTransformMessagesEnabled(true);
    handler.SetMessageEnabled(bodyType, kOnTransformChanged.messageID, true);
    // Without a visual debugger there is no camera to report.
}
