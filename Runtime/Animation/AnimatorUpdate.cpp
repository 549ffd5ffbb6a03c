/*
 * Runs the two animation passes over a list of playable outputs: the state-machine pass yields
 * root motion, clip events and behaviour messages, the evaluation pass yields the pose, humanoid
 * IK and the transforms. Each pass gathers one record per animator, runs batches of jobs over the
 * records and waits for each batch, then takes the steps that may reach scripts on the calling
 * thread. Such a step can destroy an animator, so a record also keeps the instance ID and is
 * resolved again before its animator is next used. Records and their lists live in job-temporary
 * memory until the pass ends.
 */
#include "Runtime/Animation/AnimatorUpdate.h"

#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBehaviourMessages.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorRootMotion.h"
#include "Runtime/Animation/Kinova/HumanoidRootMotion.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformSpace.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

AnimatorOutputList::~AnimatorOutputList()
{
    if (m_Spill != nullptr)
        CORVA_DELETE(m_Spill, kMemTempJobAlloc);
}

// The first entry is kept inline, so the usual animator with one output allocates nothing. The
// second one makes the spill array, which from then on holds every entry, the first included:
// inserting B at 0 into a list of A gives B, A. The position may be at most the current count; for
// an empty list it is ignored.
void AnimatorOutputList::Insert(uint32_t at, const AnimatorOutputEntry& entry)
{
    if (m_Spill == nullptr && m_Count == 0)
    {
        m_First = entry;
        m_Count = 1;
        return;
    }
    if (m_Spill == nullptr)
    {
        m_Spill = CORVA_NEW(dynamic_array<AnimatorOutputEntry>, kMemTempJobAlloc)(kMemTempJobAlloc);
        m_Spill->push_back(m_First);
    }
    m_Spill->insert(m_Spill->begin() + at, entry);
    ++m_Count;
}

AnimatorJobRecord::~AnimatorJobRecord()
{
    if (events != nullptr)
        CORVA_DELETE(events, kMemTempJobAlloc);
}

namespace
{
// Chooses between the two runs of AnimatorEvaluateOutputs: which value mask is requested, which
// Process method the nodes get and which parts of the output are reset and blended.
enum AnimatorPassKind
{
    kAnimatorRootMotionPass,
    kAnimatorAnimationPass,
};

// Records that share a transform hierarchy. The pointer leads into the sorted list the groups were
// made from, so that list must neither grow nor be reordered while a group is in use.
struct AnimatorWriteGroup
{
    AnimatorJobRecord** records;
    uint32_t count;
};

struct AnimatorBatch
{
    // The index a job receives counts into this list, except in AnimatorWriteBackJob, where it
    // counts into the groups. The state-machine batch has no groups, and the evaluation batches
    // leave the times below at zero.
    dynamic_array<AnimatorJobRecord*>* records;
    dynamic_array<AnimatorWriteGroup>* groups;
    // The frame's delta times, for the state-machine jobs.
    float dt = 0.0f;
    float unscaledDt = 0.0f;
    bool playing = false;
};

// The record's animator, while it exists and is usable.
Animator* AnimatorOfRecord(const AnimatorJobRecord& record)
{
    return record.animator != nullptr && record.animator->IsUsable() ? record.animator : nullptr;
}

// Before each main-thread step and each job batch: a script of an earlier
// step may have destroyed the animator.
Animator* AnimatorResolve(AnimatorJobRecord& record)
{
    // A record that has lost its animator never gets one back: null is final for the rest of the
    // pass.
    if (record.animator == nullptr)
        return nullptr;
    // The table's erase count saves the lookup: while it has not moved, no object has gone and the
    // pointer still holds. With 41 stored and 41 now the pointer is returned at once; with 42 now
    // the ID is looked up and 42 stored.
    const uint64_t erased = GetObjectTable()->GetEraseCount();
    if (erased != record.resolvedAt)
    {
        record.animator = FindLiveAnimator(record.instanceID);
        record.resolvedAt = erased;
    }
    return record.animator;
}

// Needed ahead of the evaluation jobs, because a job only calls AnimatorOfRecord, which takes the
// stored pointer as it is.
void AnimatorResolveRecords(dynamic_array<AnimatorJobRecord*>& records)
{
    for (AnimatorJobRecord* record : records)
        AnimatorResolve(*record);
}

// Brings the avatar's world transform up to date from the hierarchy. It runs at the start of the
// state-machine, evaluation and IK jobs, since scripts and write-backs between them may have moved
// the transform.
void AnimatorRefreshAvatarX(const TransformAccess& access, Animator& animator)
{
    if (access.hierarchy == nullptr)
        return;
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    kinova::math::xform& x = avatar.memory->m_AvatarX;
    const TransformHierarchy& hierarchy = *access.hierarchy;
    const int32_t index = int32_t(access.index);
    AvatarRootReading& reading = avatar.rootReading;
    const bool root = hierarchy.parentIndices[index] == -1;
    // A root's world transform depends on its own local values alone, so equal bytes mean the last
    // reading still holds. A child is read anew each time, because a parent may have moved while
    // its own local values stayed the same. The comparison is bitwise: 0.0 against -0.0 merely
    // costs a fresh reading.
    if (root && reading.valid &&
        std::memcmp(&reading.local, &hierarchy.localTransforms[index], sizeof(TransformTRS)) == 0)
    {
        x = reading.world;
        return;
    }
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(hierarchy, index, position, rotation);
    const Vector3f scale = GetWorldScaleLossy(hierarchy, index);
    x.t = kinova::math::float4(position.x, position.y, position.z, 0.0f);
    x.q = kinova::math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
    x.s = kinova::math::float4(scale.x, scale.y, scale.z, 1.0f);
    // A reading taken as a child is marked invalid, so that a transform which later becomes a root
    // cannot match values stored before.
    reading.valid = root;
    if (root)
    {
        reading.local = hierarchy.localTransforms[index];
        reading.world = x;
    }
}

// Evaluates an animator's outputs for one pass and leaves the result in the avatar's own output.
// With several outputs each is evaluated into a scratch target and then blended in by its weight,
// in list order, so a later entry lies over the earlier ones.
void AnimatorEvaluateOutputs(AnimatorJobRecord& record, Animator& animator, AnimatorPassKind pass)
{
    AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    if (avatar.output->m_DynamicValuesOutput == nullptr || avatar.output->m_DynamicValuesMask == nullptr)
        return;
    kinova::memory::KinovaAllocator temp(kMemTempJobAlloc);
    const AnimatorControllerBinding& binding = animator.GetControllerBinding();
    const kinova::ValueArrayMask* requested =
        pass == kAnimatorRootMotionPass ? binding.rootMotionMask : binding.animationMask;
    if (requested == nullptr)
        return;
    AnimationEvaluationInput input;
    input.motionParameters = avatar.input;
    input.requestedMask = requested;
    // The root-motion pass normally leaves plain values alone; a gravity weight lives among them,
    // so its presence makes that pass evaluate them too.
    input.evaluateValues = constant.gravityWeightIndex >= 0;

    kinova::AnimationEvaluationOutput avatarOutput;
    avatarOutput.m_Values = avatar.output->m_DynamicValuesOutput;
    avatarOutput.m_ValueMask = avatar.output->m_DynamicValuesMask;
    avatarOutput.m_Motion = avatar.output->m_MotionOutput;
    // The human poses are attached for the animation pass only, so the root-motion pass has no
    // avatar pose to blend into.
    if (constant.isHuman && pass == kAnimatorAnimationPass)
    {
        avatarOutput.m_HumanPose = avatar.output->m_HumanPoseOutput;
        avatarOutput.m_SecondHumanPose = constant.singleHumanPose ? nullptr : avatar.output->m_HumanPoseBaseOutput;
    }
    // A sole output at full weight can write straight into the avatar's output and needs no
    // scratch target. One output at weight 0.5 does not qualify: it is evaluated apart and blended
    // in at 0.5.
    const bool direct = record.outputs.size() == 1 && record.outputs[0].weight == 1.0f;
    kinova::AnimationEvaluationOutput* target =
        direct ? &avatarOutput
               : kinova::CreateAnimationEvaluationOutput(constant.valueConstant,
                                                         constant.hasRootMotion || constant.isHuman, constant.isHuman,
                                                         constant.singleHumanPose, temp);
    if (target == nullptr)
        return;
    // The blend starts from an empty result. The direct case needs no clearing here, as the loop
    // below clears the same output, and for the root-motion pass the state-machine job has already
    // reset the motion and the mask.
    if (!direct && pass == kAnimatorAnimationPass)
    {
        kinova::ValueArrayMaskClear(avatarOutput.m_ValueMask);
        if (constant.isHuman)
            kinova::ResetNodeHumanPoses(avatarOutput);
    }
    bool footIK = false;
    for (const AnimatorOutputEntry& entry : record.outputs)
    {
        AnimationPlayable* root = entry.Root();
        if (root == nullptr)
            continue;
        // Bindings have to match the graph before a node is processed, so a changed or never bound
        // subgraph is bound here, inside the animator's own job.
        if (root->GetNeedsRebind() || root->GetSubgraphNeedsRebind() || !root->GetBindingsAllocated())
            RebindAnimationSubgraph(*root, constant);
        if (root->GetStateMachineDirty())
            root->PrepareEvaluation(constant, nullptr);

        // Whether this run deals with the value array at all. A root-motion pass without root
        // values and without a gravity weight works on the motion record only, and neither clears
        // the mask nor fills in defaults.
        const bool completeValues = pass == kAnimatorAnimationPass || constant.hasRootValues || input.evaluateValues;
        if (pass == kAnimatorRootMotionPass)
        {
            kinova::ResetNodeMotion(*target);
            if (completeValues)
                kinova::ValueArrayMaskClear(target->m_ValueMask);
        }
        else
        {
            // The scratch target serves one output after another; with the mask left standing,
            // values of the previous output would count as written by this one.
            kinova::ValueArrayMaskClear(target->m_ValueMask);
            if (constant.isHuman)
                kinova::ResetNodeHumanPoses(*target);
        }
        AnimationOutputRef ref{target, false};
        if (pass == kAnimatorRootMotionPass)
            root->ProcessRootMotion(constant, input, ref);
        else
            root->ProcessAnimation(constant, input, ref);
        // One output asking for foot IK is enough to turn it on for the whole animator.
        footIK = footIK || ref.applyFootIK;
        if (completeValues)
        {
            // Every requested value that no node wrote takes its default.
            kinova::ValueArrayCompleteFromDefaults(requested, target->m_ValueMask, constant.defaultValues,
                                                   target->m_Values);
        }
        if (direct)
            continue;
        // The nodes of the following outputs get the blend so far as their default values, in
        // place of what the input held for the first.
        input.defaultValues = avatarOutput.m_Values;
        const float w = entry.weight;
        if (pass == kAnimatorRootMotionPass)
        {
            if ((constant.hasRootMotion || constant.isHuman) && avatarOutput.m_Motion != nullptr &&
                target->m_Motion != nullptr)
                kinova::LerpMotionOutput(*avatarOutput.m_Motion, *target->m_Motion,
                                         constant.hasRootMotion && (target->m_CurveFlags & 1u) != 0, constant.isHuman,
                                         input.humanPoseMask, w);
            // Only the root's position, rotation and scale elements are cleared and blended here;
            // the other values wait for the animation pass.
            if (constant.hasRootValues)
            {
                kinova::ValueArrayMaskClearElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                                    constant.rootScaleIndex, avatarOutput.m_ValueMask);
                kinova::ValueArrayBlendElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                                constant.rootScaleIndex, constant.defaultValues, target->m_Values,
                                                target->m_ValueMask, false, avatarOutput.m_Values, w,
                                                avatarOutput.m_ValueMask);
            }
            if (input.evaluateValues)
            {
                kinova::ValueArrayMaskFillFloats(avatarOutput.m_ValueMask, false);
                kinova::ValueArrayBlendFloats(constant.defaultValues, target->m_Values, target->m_ValueMask, false,
                                              avatarOutput.m_Values, avatarOutput.m_ValueMask, w);
            }
        }
        else
        {
            // An output that wrote no human pose still has the freshly reset one in the target,
            // and blending that in would pull the avatar away from the poses that were written.
            if (constant.isHuman && target->m_HumanPoseWritten != 0)
            {
                if (avatarOutput.m_HumanPose != nullptr && target->m_HumanPose != nullptr)
                    kinova::HumanPoseBlend(*avatarOutput.m_HumanPose, *target->m_HumanPose, input.humanPoseMask, w);
                if (avatarOutput.m_SecondHumanPose != nullptr && target->m_SecondHumanPose != nullptr)
                    kinova::HumanPoseBlend(*avatarOutput.m_SecondHumanPose, *target->m_SecondHumanPose,
                                           input.humanPoseMask, w);
                // Gathers the written bits over the outputs, so the result tells what at least one
                // of them wrote.
                avatarOutput.m_HumanPoseWritten |= target->m_HumanPoseWritten;
            }
            kinova::ValueArrayBlend(constant.defaultValues, target->m_Values, target->m_ValueMask, false,
                                    avatarOutput.m_Values, avatarOutput.m_ValueMask, w);
        }
    }
    if (pass == kAnimatorAnimationPass && constant.isHuman)
        avatar.input->m_RunFootPass = footIK;
    // The scratch target came from the same allocator above; in the direct case the target is a
    // local variable and must not be destroyed this way.
    if (!direct)
        kinova::DestroyAnimationEvaluationOutput(target, temp);
}

// An animator's share of the state-machine pass. The order counts: inputs and world transform
// first, then the reset of motion and mask, then the evaluation that fills the motion record, and
// last ComputeRootMotion, which reads it.
void AnimatorStateMachineJob(void* userData, uint32_t index)
{
    AnimatorBatch& batch = *static_cast<AnimatorBatch*>(userData);
    AnimatorJobRecord& record = *(*batch.records)[index];
    Animator* animator = AnimatorOfRecord(record);
    if (animator == nullptr)
        return;
    // Read here, where the animator's lines are loaded anyway.
    if (!animator->GetControllerPlayables().empty() || !animator->IsVisible() || !ApplyRootMotionIsIdle(*animator))
        record.mainThreadIdle = false;
    AnimatorAvatarBinding& avatar = animator->GetAvatarBinding();
    // The animator's inputs of the frame, set here rather than on the main
    // thread: these lines stay in the core that runs the animator.
    avatar.input->m_DeltaTime =
        animator->GetUpdateMode() == Animator::kUpdateUnscaledTime && batch.playing ? batch.unscaledDt : batch.dt;
    avatar.input->m_VelocitiesAreRates = animator->GetLinearVelocityBlending();
    // Not stored in the record: a line the job writes would have to travel
    // back to the main thread, which makes the next batch's records there.
    const TransformAccess access = animator->GetTransformPtr()->GetTransformAccess();
    // Tested before it is stored, so a flag that is already down causes no write.
    if (avatar.memory->m_SkeletonPoseOutputReady)
        avatar.memory->m_SkeletonPoseOutputReady = false;
    AnimatorRefreshAvatarX(access, *animator);
    if (avatar.output->m_MotionOutput != nullptr)
    {
        // The view carries nothing but the motion, which limits the reset to the motion record.
        kinova::AnimationEvaluationOutput view;
        view.m_Motion = avatar.output->m_MotionOutput;
        kinova::ResetNodeMotion(view);
    }
    if (avatar.output->m_DynamicValuesMask != nullptr)
        kinova::ValueArrayMaskClear(avatar.output->m_DynamicValuesMask);
    AnimatorEvaluateOutputs(record, *animator, kAnimatorRootMotionPass);
    ComputeRootMotion(*animator);
    if (record.collectEvents)
    {
        // Events are only collected in the job; AnimatorFireEvents sends them after the batch,
        // because handlers are script code. The array goes to the record only when something was
        // found, so a null pointer there means no events, and the record's destructor frees it.
        dynamic_array<AnimationClipEventInfo> events(kMemTempJobAlloc);
        for (const AnimatorOutputEntry& entry : record.outputs)
            if (AnimationPlayable* root = entry.Root())
                root->CollectAnimationEvents(events, 1.0f);
        if (!events.empty())
            record.events = CORVA_NEW(dynamic_array<AnimationClipEventInfo>, kMemTempJobAlloc)(std::move(events));
    }
}

// Evaluates the full pose of one animator and, when the record is alone in its hierarchy, writes
// it to the transforms at once. The other records are left to AnimatorWriteBackJob.
void AnimatorEvaluationJob(void* userData, uint32_t index)
{
    AnimatorBatch& batch = *static_cast<AnimatorBatch*>(userData);
    AnimatorJobRecord& record = *(*batch.records)[index];
    Animator* animator = AnimatorOfRecord(record);
    if (animator == nullptr)
    {
        // The grouping raised this flag in advance. An animator that exists but is not usable
        // still reaches FinishFrame, which must not be told that its subtree was flushed.
        if (record.subtreeFlushed)
            record.subtreeFlushed = false;
        return;
    }
    animator->GetAvatarBinding().workspace->m_WriteBackPending = true;
    AnimatorRefreshAvatarX(record.access, *animator);
    AnimationEvaluationConstant& constant = animator->GetEvaluationConstant();
    // True when each output with a weight above zero has a flagged input. Outputs at weight zero
    // have no say: with weights 1 and 0 and only the first flagged, the answer is true. It also
    // stays true when no output has weight.
    bool flagged = true;
    for (const AnimatorOutputEntry& entry : record.outputs)
        if (AnimationPlayable* root = entry.Root())
            if (entry.weight > 0.0f)
                flagged = flagged && root->HasFlaggedInput();
    // Stored only when it changes: the main thread reads the animator's
    // other fields on these lines every frame.
    if (constant.inputsFlagged != flagged)
        constant.inputsFlagged = flagged;
    AnimatorEvaluateOutputs(record, *animator, kAnimatorAnimationPass);
    if (!record.writesInEvaluation)
        return;
    if (!WriteBack(*animator))
        record.skippedNonFinite = true;
    // The flush's work that needs no main thread: no script hears these
    // changes.
    if (!ClearPendingChangesWithoutReceivers(record.access))
        record.subtreeFlushed = false;
}

// Turns the evaluated muscle pose of a humanoid into its skeleton pose, between the evaluation and
// the IK job.
void AnimatorHumanPoseJob(void* userData, uint32_t index)
{
    AnimatorBatch& batch = *static_cast<AnimatorBatch*>(userData);
    AnimatorJobRecord& record = *(*batch.records)[index];
    Animator* animator = AnimatorOfRecord(record);
    if (animator == nullptr)
        return;
    AnimatorAvatarBinding& avatar = animator->GetAvatarBinding();
    // A single controller layer leaves the evaluated pose whole; blends of
    // several layers or outputs retarget the muscles on the base pose.
    bool fullPose = avatar.input->m_HumanPoseProduced;
    if (!fullPose)
    {
        fullPose = animator->GetMaxLayerCount() <= 1;
        const dynamic_array<AnimatorControllerPlayable*>& controllers = animator->GetControllerPlayables();
        // A source other than the animator's own controllers means a blend. One controller with a
        // single layer gives a full pose; adding a clip output beside it, or a second layer, does
        // not.
        for (const AnimatorOutputEntry& entry : record.outputs)
            if (std::find(controllers.begin(), controllers.end(), entry.source.Get()) == controllers.end())
                fullPose = false;
    }
    kinova::RetargetHumanPose(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace,
                              fullPose);
}

// Solves the goals of one humanoid and rebuilds its skeleton pose from the result. It runs once
// for the evaluated pose and then once per layer, after that layer's callbacks.
void AnimatorHumanIKJob(void* userData, uint32_t index)
{
    AnimatorBatch& batch = *static_cast<AnimatorBatch*>(userData);
    AnimatorJobRecord& record = *(*batch.records)[index];
    Animator* animator = AnimatorOfRecord(record);
    if (animator == nullptr)
        return;
    AnimatorRefreshAvatarX(record.access, *animator);
    AnimatorAvatarBinding& avatar = animator->GetAvatarBinding();
    // Raised by the gather for the first run; afterwards the layer loop sets it, so an animator
    // without an IK pass on the current layer is left out.
    if (!avatar.workspace->m_IKPassRequested)
        return;
    kinova::SolveHumanGoals(*avatar.constant, *avatar.output, *avatar.memory, *avatar.workspace,
                            avatar.workspace->m_IKOnFeetHints);
    // Has to follow the solver: the goals change the human pose, and the skeleton pose made here
    // is what the write-back needs.
    kinova::HumanPoseToSkeletonPose(*avatar.constant, *avatar.output, *avatar.memory, *avatar.workspace);
}

// Writes a whole group one record after another. Two animators in the same hierarchy therefore
// never write at the same time, while different hierarchies run in parallel.
void AnimatorWriteBackJob(void* userData, uint32_t index)
{
    AnimatorBatch& batch = *static_cast<AnimatorBatch*>(userData);
    const AnimatorWriteGroup& group = (*batch.groups)[index];
    for (uint32_t i = 0; i < group.count; ++i)
    {
        AnimatorJobRecord& record = *group.records[i];
        if (Animator* animator = AnimatorOfRecord(record))
            if (!WriteBack(*animator))
                record.skippedNonFinite = true;
    }
}

// Several items per job: one animator's work costs about what scheduling
// and waking a job does.
struct AnimatorJobRun
{
    JobForEachFunc function;
    AnimatorBatch* batch;
    uint32_t count;
    uint32_t perJob;
};

void AnimatorRunJobSlice(void* userData, uint32_t index)
{
    const AnimatorJobRun& run = *static_cast<const AnimatorJobRun*>(userData);
    // With 20 items and 8 per job, slice 0 covers 0 to 7, slice 1 covers 8 to 15 and slice 2 stops
    // at 19, since the end is cut to the count.
    const uint32_t first = index * run.perJob;
    const uint32_t last = std::min(run.count, first + run.perJob);
    for (uint32_t i = first; i < last; ++i)
        run.function(run.batch, i);
}

// Runs the function for each index below the count and returns only when all are done, so the
// caller may read and change the records right after it.
void AnimatorRunJobs(JobForEachFunc function, AnimatorBatch& batch, uint32_t count)
{
    constexpr uint32_t kItemsPerJob = 8;
    if (count == 0)
        return;
    // Up to 8 items would fill a single job only, so they run here on the calling thread, as they
    // do when there is no job queue.
    if (GetJobQueue() == nullptr || count <= kItemsPerJob)
    {
        for (uint32_t i = 0; i < count; ++i)
            function(&batch, i);
        return;
    }
    // The slices point to this local and to the caller's batch, which is why the wait below has to
    // come before the return.
    AnimatorJobRun run{function, &batch, count, kItemsPerJob};
    JobWaitHandle fence;
    // Slice i of every pass and frame runs on the same thread while the
    // animators stay the same: their records stay in that core's cache.
    ScheduleJobForEach(fence, &AnimatorRunJobSlice, &run, (count + kItemsPerJob - 1) / kItemsPerJob, nullptr,
                       kJobScheduleWorkerAffinity);
    WaitForJobs(fence);
}

// Runs of records of one transform hierarchy, in address order. With
// singlesInEvaluation, a record alone in its hierarchy is written by its
// evaluation job instead: no other job reads or writes that hierarchy.
// The records live in one array in gather order, so their own addresses
// keep that order within a hierarchy: a plain sort then gives the stable
// order without the buffer a stable sort takes from the heap every frame.
void AnimatorGroupByHierarchy(dynamic_array<AnimatorJobRecord*>& sorted, dynamic_array<AnimatorWriteGroup>& groups,
                              bool singlesInEvaluation)
{
    // Comparing the hierarchy alone is enough for this test: the list arrives in gather order, so
    // records of the same hierarchy already stand in address order.
    const auto byHierarchy = [](const AnimatorJobRecord* a, const AnimatorJobRecord* b)
    { return a->access.hierarchy < b->access.hierarchy; };
    // Animators made one after the other usually come in order already.
    if (!std::is_sorted(sorted.begin(), sorted.end(), byHierarchy))
        std::sort(sorted.begin(), sorted.end(),
                  [](const AnimatorJobRecord* a, const AnimatorJobRecord* b)
                  {
                      if (a->access.hierarchy != b->access.hierarchy)
                          return a->access.hierarchy < b->access.hierarchy;
                      return a < b;
                  });
    groups.clear();
    // For hierarchies A, A, B with singles allowed, the two A records become one group of 2 and B
    // is marked for its evaluation job. Without singles, B becomes a group of 1.
    for (size_t i = 0; i < sorted.size();)
    {
        size_t j = i + 1;
        while (j < sorted.size() && sorted[j]->access.hierarchy == sorted[i]->access.hierarchy)
            ++j;
        if (singlesInEvaluation && j == i + 1)
        {
            sorted[i]->writesInEvaluation = true;
            // Raised in advance; the evaluation job takes it back when a transform of the subtree
            // has change receivers or the animator is not usable.
            sorted[i]->subtreeFlushed = true;
        }
        else
            groups.push_back(AnimatorWriteGroup{sorted.data() + i, uint32_t(j - i)});
        i = j;
    }
}

// The first node below the source that is an animation node, following
// the output's port through nodes of other kinds.
AnimationPlayable* AnimatorResolveSource(Playable* source, int32_t port)
{
    // The depth limit ends the walk in a graph whose inputs form a loop.
    for (int32_t depth = 0; source != nullptr && depth < 1024; ++depth)
    {
        // The usual sources first: a dynamic_cast through these classes'
        // bases costs more than the rest of the gather.
        const std::type_info& type = typeid(*source);
        // The type test matches the exact class only; a class derived from it falls through to the
        // dynamic_cast below.
        if (type == typeid(AnimationClipPlayable))
            return static_cast<AnimationClipPlayable*>(source);
        if (type == typeid(AnimatorControllerPlayable))
            return static_cast<AnimatorControllerPlayable*>(source);
        if (AnimationPlayable* node = dynamic_cast<AnimationPlayable*>(source))
            return node;
        // A negative port stands for input 0, and the same port is used at each level. Port 2 on a
        // node with two inputs ends the search with no node.
        const int32_t input = port < 0 ? 0 : port;
        if (input >= source->GetInputCount())
            return nullptr;
        source = source->GetInput(input).playable;
    }
    return nullptr;
}

// A batch's records, at most one per output; a record never moves once
// made (the lists hold pointers to it).
class AnimatorRecordStore
{
public:
    // Takes raw memory for the full capacity and builds no record yet. Add has no bounds check and
    // relies on the capacity being at least the number of records the gather makes.
    explicit AnimatorRecordStore(size_t capacity)
        : m_Data(capacity == 0
                     ? nullptr
                     : static_cast<AnimatorJobRecord*>(CORVA_MALLOC_ALIGNED(
                           kMemTempJobAlloc, capacity * sizeof(AnimatorJobRecord), alignof(AnimatorJobRecord))))
    {
    }
    // The store owns its block and its records; a copy would free both a second time.
    AnimatorRecordStore(const AnimatorRecordStore&) = delete;
    AnimatorRecordStore& operator=(const AnimatorRecordStore&) = delete;
    ~AnimatorRecordStore()
    {
        // Only records that were really built are destroyed, which also frees their output lists
        // and events, and only then the block goes.
        for (size_t i = 0; i < m_Size; ++i)
            m_Data[i].~AnimatorJobRecord();
        if (m_Data != nullptr)
            CORVA_FREE(kMemTempJobAlloc, m_Data);
    }

    // The gather adds at most one record per output: the capacity.
    AnimatorJobRecord& Add() { return *new (m_Data + m_Size++) AnimatorJobRecord(); }

private:
    AnimatorJobRecord* m_Data;
    size_t m_Size = 0;
};

// Who takes part when invisible: the evaluation leaves out every invisible animator, the
// state-machine pass only those culled whole whose first-evaluation flag is down.
enum AnimatorGatherRule
{
    kGatherStateMachine,
    kGatherEvaluation,
};

// Makes the records of a pass, dropping outputs of other kinds and those without target, source or
// animation node. Forced lets disabled animators in as well. The humans list receives a second
// pointer to the same records.
void AnimatorGather(const dynamic_array<PlayableOutput*>& outputs, AnimatorGatherRule rule, bool forced,
                    AnimatorRecordStore& storage, dynamic_array<AnimatorJobRecord*>& records,
                    dynamic_array<AnimatorJobRecord*>* humans)
{
    records.reserve(outputs.size());
    for (PlayableOutput* base : outputs)
    {
        if (base == nullptr || base->GetAcceptedKind() != kAnimationOutputKind)
            continue;
        AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(base);
        Animator* animator = output->GetTarget();
        Playable* source = GetSourcePlayable(*output);
        if (animator == nullptr || source == nullptr || (!animator->GetEnabled() && !forced))
            continue;
        // Has to come before the culling test, which reads the avatar memory.
        if (!animator->EnsureInitialised())
            continue;
        // The avatar memory is read only for an invisible animator culled whole.
        if (rule == kGatherStateMachine && !animator->IsVisible() && animator->GetCullingMode() == Animator::kCullAll &&
            !animator->GetAvatarBinding().memory->m_FirstEval)
            continue;
        if (rule == kGatherEvaluation && !animator->IsVisible())
            continue;
        AnimationPlayable* node = AnimatorResolveSource(source, output->GetSourceInputPort());
        if (node == nullptr)
            continue;
        // The output's own handle when it names the node: taking a handle
        // writes the handle's node, which the jobs of every frame read.
        const AnimatorOutputEntry entry{GetWeight(*output),
                                        node == source ? output->GetSourcePlayableHandle() : GetPlayableHandle(*node),
                                        node};
        AnimatorJobRecord* existing = nullptr;
        // Only an animator with two or more outputs can have a record already, so the search
        // through the list is spared for the rest.
        if (animator->GetOutputs().size() >= 2)
            for (AnimatorJobRecord* record : records)
                if (record->animator == animator)
                    existing = record;
        // Outputs of the same animator share one record, so no two jobs evaluate it at once. The
        // controller goes to the front because blending follows list order: a clip output followed
        // by the controller's output ends up as controller, clip.
        if (existing != nullptr)
        {
            if (source == animator->GetControllerPlayable())
                existing->outputs.push_front(entry);
            else
                existing->outputs.push_back(entry);
            continue;
        }
        AnimatorJobRecord& record = storage.Add();
        // The state-machine jobs look the transform up themselves: only they
        // use it in that pass.
        if (rule == kGatherEvaluation)
            record.access = animator->GetTransformPtr()->GetTransformAccess();
        record.animator = animator;
        record.instanceID = animator->GetInstanceID();
        record.resolvedAt = GetObjectTable()->GetEraseCount();
        // The flag is up while AnimatorFireEvents calls out, so an update started from inside an
        // event handler collects no further events for that animator.
        record.collectEvents = (animator->GetStateFlags() & Animator::kFiringEvents) == 0;
        record.outputs.push_back(entry);
        records.push_back(&record);
        if (rule == kGatherEvaluation)
        {
            // The write-pending flag is set by the evaluation job.
            AnimatorAvatarBinding& avatar = animator->GetAvatarBinding();
            // Both IK flags are raised for the first solve, which comes before the layer
            // callbacks.
            if (humans != nullptr && kinova::IsHumanAvatar(*avatar.constant))
            {
                humans->push_back(&record);
                avatar.workspace->m_IKOnFeetHints = true;
                avatar.workspace->m_IKPassRequested = true;
            }
        }
    }
}

// Sends a record's collected events to scripts. The state flag bars a nested call for the same
// animator from firing while this one is at work.
void AnimatorFireEvents(AnimatorJobRecord& record)
{
    // Without events the flag would only be set and cleared again.
    if (record.events == nullptr)
        return;
    AnimatorResolve(record);
    Animator* animator = AnimatorOfRecord(record);
    if (animator == nullptr || (animator->GetStateFlags() & Animator::kFiringEvents) != 0)
        return;
    animator->SetStateFlag(Animator::kFiringEvents, true);
    const int32_t id = record.instanceID;
    for (const AnimationClipEventInfo& info : *record.events)
    {
        if (info.clip == nullptr)
            continue;
        FireClipEvents(*info.clip, info, *animator);
        // A handler may have destroyed the animator, so it is looked up by ID after each event,
        // and the remaining events are dropped when it is gone or no longer usable.
        animator = FindLiveAnimator(id);
        if (animator == nullptr || !animator->IsUsable())
            break;
    }
    // An animator that still exists gets its flag back down even when the loop stopped early;
    // otherwise it would never fire again.
    if (animator != nullptr)
        animator->SetStateFlag(Animator::kFiringEvents, false);
    record.events->clear();
}
} // namespace

void UpdateAnimators(const dynamic_array<PlayableOutput*>& outputs, bool stateMachine, bool evaluation, bool forced)
{
    float dt = 0.0f;
    // The step comes from the graph of the first output and is used for all of them; without a
    // first output or a graph it stays 0.
    if (!outputs.empty() && outputs[0] != nullptr && outputs[0]->GetGraph() != nullptr)
        dt = float(outputs[0]->GetGraph()->GetLastDeltaTime());
    const TimeManager* time = GetTimeManager();
    const float unscaledDt = time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f;

    if (stateMachine)
    {
        // Targets whose output has no source are initialised here, because the gather passes over
        // such outputs before it gets to that call.
        for (PlayableOutput* base : outputs)
            if (base != nullptr && base->GetAcceptedKind() == kAnimationOutputKind)
            {
                AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(base);
                if (output->GetTarget() != nullptr && GetSourcePlayable(*output) == nullptr)
                    output->GetTarget()->EnsureInitialised();
            }
        AnimatorRecordStore storage(outputs.size());
        dynamic_array<AnimatorJobRecord*> records(kMemTempJobAlloc);
        AnimatorGather(outputs, kGatherStateMachine, forced, storage, records, nullptr);
        AnimatorBatch batch{&records, nullptr, dt, unscaledDt, IsGamePlaying()};
        AnimatorRunJobs(&AnimatorStateMachineJob, batch, uint32_t(records.size()));
        // What the jobs found holds until a step here may have run a script:
        // from the first record that is not idle on, every record takes
        // every step.
        bool jobsStillHold = true;
        {
            const uint32_t previous = SetCallbackRestrictionFlags(GetCallbackRestrictionFlags() | 1u);
            for (AnimatorJobRecord* record : records)
            {
                // With records idle, idle, busy, idle, the first two are skipped here and the last
                // two served. The flag is then down, so the root-motion loop below takes all four.
                if (jobsStillHold && record->mainThreadIdle && record->events == nullptr)
                    continue;
                jobsStillHold = false;
                AnimatorFireEvents(*record);
                AnimatorResolve(*record);
                if (Animator* animator = AnimatorOfRecord(*record))
                    SendBehaviourMessages(*animator, kOnStateEnterMessage | kOnStateExitMessage |
                                                         kOnStateUpdateMessage);
            }
            // Restored before the root-motion loop: the added restriction covers events and
            // behaviour messages only. By then each animator's events and messages have gone out,
            // ahead of the first root motion.
            SetCallbackRestrictionFlags(previous);
        }
        for (AnimatorJobRecord* record : records)
        {
            if (jobsStillHold && record->mainThreadIdle)
                continue;
            jobsStillHold = false;
            AnimatorResolve(*record);
            Animator* animator = AnimatorOfRecord(*record);
            if (animator == nullptr)
                continue;
            for (AnimatorControllerPlayable* controller : animator->GetControllerPlayables())
                controller->AdvanceFirstEval();
            if (!animator->IsUsable())
                continue;
            ApplyRootMotion(*animator);
            // Applying root motion may have sent a message to scripts, so the pointer has to be
            // checked again before the avatar memory is touched.
            AnimatorResolve(*record);
            animator = AnimatorOfRecord(*record);
            // The evaluation gather leaves invisible animators out, so this is done for them here.
            if (animator != nullptr && !animator->IsVisible())
                kinova::ClearAvatarFirstEval(*animator->GetAvatarBinding().memory, dt);
        }
    }

    if (evaluation)
    {
        AnimatorRecordStore storage(outputs.size());
        dynamic_array<AnimatorJobRecord*> records(kMemTempJobAlloc);
        dynamic_array<AnimatorJobRecord*> humans(kMemTempJobAlloc);
        AnimatorGather(outputs, kGatherEvaluation, forced, storage, records, &humans);
        // Only the humanoids' IK loop needs the layer count.
        int32_t maxLayers = 0;
        if (!humans.empty())
            for (AnimatorJobRecord* record : records)
                maxLayers = std::max(maxLayers, record->animator->GetMaxLayerCount());
        dynamic_array<AnimatorJobRecord*> sorted(kMemTempJobAlloc);
        sorted.assign(records.begin(), records.end());
        dynamic_array<AnimatorWriteGroup> groups(kMemTempJobAlloc);
        // Humanoids' IK callbacks run between the evaluation and the
        // write-back and may read any transform: then every write waits.
        AnimatorGroupByHierarchy(sorted, groups, humans.empty());
        dynamic_array<AnimatorJobRecord*> humansSorted(kMemTempJobAlloc);
        humansSorted.assign(humans.begin(), humans.end());
        dynamic_array<AnimatorWriteGroup> humanGroups(kMemTempJobAlloc);
        // Humanoids are never written by their evaluation job, so even one alone in its hierarchy
        // gets a group of 1.
        AnimatorGroupByHierarchy(humansSorted, humanGroups, false);
        AnimatorBatch batch{&records, &groups};
        AnimatorBatch humanBatch{&humans, &humanGroups};
        AnimatorResolveRecords(records);
        AnimatorRunJobs(&AnimatorEvaluationJob, batch, uint32_t(records.size()));
        // Each step builds on the one before: retargeted pose, solved goals, written transforms.
        // The callbacks of the first layer then find this frame's pose in the scene.
        AnimatorRunJobs(&AnimatorHumanPoseJob, humanBatch, uint32_t(humans.size()));
        AnimatorRunJobs(&AnimatorHumanIKJob, humanBatch, uint32_t(humans.size()));
        AnimatorRunJobs(&AnimatorWriteBackJob, humanBatch, uint32_t(humanGroups.size()));
        // Scripts set IK goals layer by layer on the pose written so far; each
        // layer's goals are solved and written before the next layer's
        // callbacks.
        for (int32_t layer = 0; layer < maxLayers && !humans.empty(); ++layer)
        {
            for (AnimatorJobRecord* record : humans)
            {
                AnimatorResolve(*record);
                Animator* animator = AnimatorOfRecord(*record);
                if (animator == nullptr)
                    continue;
                // The callback is sent only when one of the animator's controllers has an IK pass
                // on this layer. The same answer then steers the flags below, so an animator
                // without one is neither solved nor marked for writing.
                bool ran = false;
                for (AnimationPlayable* controller : animator->GetControllerPlayables())
                    if (controller != nullptr && controller->HasIKPassOnLayer(layer))
                        ran = true;
                if (ran)
                    SendAnimatorIK(*animator, layer);
                AnimatorResolve(*record);
                animator = AnimatorOfRecord(*record);
                if (animator == nullptr)
                    continue;
                kinova::AvatarWorkspace& workspace = *animator->GetAvatarBinding().workspace;
                // The foot hints count for the first solve only; the layers work on goals set by
                // scripts.
                workspace.m_IKOnFeetHints = false;
                workspace.m_IKPassRequested = ran;
                workspace.m_WriteBackPending = ran;
            }
            // The jobs start after the callbacks of all humanoids for this layer, so no script
            // runs beside a job that writes transforms.
            AnimatorRunJobs(&AnimatorHumanIKJob, humanBatch, uint32_t(humans.size()));
            AnimatorRunJobs(&AnimatorWriteBackJob, humanBatch, uint32_t(humanGroups.size()));
        }
        // Writes the groups made from all records. With a humanoid in the batch that means every
        // animator, as none was written by its evaluation job; otherwise just those sharing a
        // hierarchy.
        AnimatorRunJobs(&AnimatorWriteBackJob, batch, uint32_t(groups.size()));
        const uint32_t previous = SetCallbackRestrictionFlags(GetCallbackRestrictionFlags() | 1u);
        // A job's flush stands while no code outside the engine has run
        // since: a log listener, a property setter or a change message could
        // move those transforms or start listening to them.
        bool calloutsRan = false;
        for (AnimatorJobRecord* record : records)
        {
            // Resolved without the usability test, so an animator that exists but is not usable is
            // finished too.
            Animator* animator = AnimatorResolve(*record);
            if (animator == nullptr)
                continue;
            if (record->skippedNonFinite)
            {
                LogReportFormat(kLogModeWarning, record->instanceID,
                                "The Animator on '%s' evaluated a value that is not a finite number; its transform "
                                "was left as it was.",
                                animator->GetName());
                calloutsRan = true;
            }
            // Counted before the record's own flush is judged. With three flushed records of which
            // the second has a float binding, only the first passes its transform access; the
            // second and third get the full flush.
            if (const ControllerBindings* bindings = animator->GetControllerBinding().bindings)
                if (bindings->floatBindingCount > 0 || bindings->objectBindingCount > 0)
                    calloutsRan = true;
            const bool flushed = record->subtreeFlushed && !calloutsRan;
            FinishFrame(*animator, dt, flushed ? &record->access : nullptr);
            // A full flush may send change messages, so the flushes of the records after it no
            // longer stand.
            if (!flushed)
                calloutsRan = true;
        }
        SetCallbackRestrictionFlags(previous);
    }
}

// The two passes are separate entry points for the same list of outputs; neither forces disabled
// animators.
void AnimatorStateMachinePass(const dynamic_array<PlayableOutput*>& outputs)
{
    UpdateAnimators(outputs, true, false, false);
}

void AnimatorEvaluationPass(const dynamic_array<PlayableOutput*>& outputs)
{
    UpdateAnimators(outputs, false, true, false);
}
