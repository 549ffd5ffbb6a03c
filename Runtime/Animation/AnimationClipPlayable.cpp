/*
 * Plays one clip as a node of a playable graph: it keeps the node's time, samples the clip and
 * writes values, root motion, human pose and events. AllocateBindings must first find the clip's
 * curve map and create the sampling buffers; without them the node writes no clip values and at
 * most passes on the values from below. ProcessRootMotion takes the samples and writes root and
 * float values, then ProcessAnimation writes the full set from the same samples, running the root
 * pass itself if it was skipped. The current and previous node times feed both motion and events.
 */
#include "Runtime/Animation/AnimationClipPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/AvatarConstant.h"
#include "Runtime/Animation/Kinova/ClipMotion.h"
#include "Runtime/Animation/Kinova/ClipSampling.h"
#include "Runtime/Animation/Kinova/ClipTransforms.h"
#include "Runtime/Animation/Kinova/ClipValues.h"
#include "Runtime/Animation/Kinova/MuscleCurveNames.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"

#include <cmath>

namespace
{
// Temporaries of one evaluation, freed when it returns.
struct ClipPlayableTempValues
{
    kinova::memory::Allocator& allocator;
    kinova::ValueArray* values = nullptr;

    // Several of these in one scope are released in reverse order of creation. The allocator is
    // held by reference, so it must be declared before them and outlive them.
    ~ClipPlayableTempValues() { kinova::DestroyValueArray(values, allocator); }
};
} // namespace

AnimationClipPlayable::~AnimationClipPlayable() = default;

void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousNodeTime = float(GetTime());
    Playable::SetTime(time);
}

const Nakri::ClassInfo* AnimationClipPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationClipPlayable;
}

bool AnimationClipPlayable::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    const Nakri::ClassInfo* own = GetScriptClass();
    // The null test keeps a null argument from matching while the node's own script class is not
    // available.
    return (own != nullptr && scriptClass == own) || Playable::IsOfClass(scriptClass);
}

// Steps the event state along with the time. The state goes from 0 to 1 on the first step with a
// nonzero delta and from 1 to 2 on the next step, and CollectAnimationEvents reports nothing for
// the clip while it is 0. A time that was set explicitly skips all this, so the previous time
// stored by SetTime stands.
void AnimationClipPlayable::AdvanceTime(double delta)
{
    if (!HasFlags(kPlayableTimeSetExplicitly))
    {
        m_PreviousNodeTime = float(GetTime());
        // Clearing comes first, so the first-frame flag set below lasts for one such step.
        SetEventFlags(kClipEventNone);
        if (m_EventState == 1)
            m_EventState = 2;
        else if (delta != 0.0 && m_EventState == 0)
        {
            SetEventFlags(kClipEventFirstFrame);
            m_EventState = 1;
        }
    }
    Playable::AdvanceTime(delta);
}

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    // Setting the same clip again keeps the buffers and curve map; a different one needs a rebind.
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    MarkNeedsRebind(*this);
}

// Takes over what belongs to the clip within its state. Speed, mirror and cycle offset steer the
// sampling, while the ids and the loop flag are carried into the event records. The ids are read
// by position, so their order in the array matters.
void AnimationClipPlayable::SetLeafFields(const kinova::StateClipLeafFields& fields)
{
    m_StateSpeed = fields.clipSpeed;
    m_Mirror = fields.mirror;
    m_CycleOffset = fields.cycleOffset;
    m_StateEventInfo.stateNameHash = int32_t(fields.stateIds[0]);
    m_StateEventInfo.qualifiedNameHash = int32_t(fields.stateIds[1]);
    m_StateEventInfo.fullPathHash = int32_t(fields.stateIds[2]);
    m_StateEventInfo.tagHash = int32_t(fields.stateIds[3]);
    m_StateEventInfo.loop = fields.loop ? 1 : 0;
}

void AnimationClipPlayable::SetStateFields(const kinova::StateClipStateFields& fields)
{
    m_ApplyFootIK = fields.footIK;
    // The state is never 0 after this, so a clip driven by a state can report events from its
    // first evaluation.
    m_EventState = fields.firstEvaluation == 1 ? 1 : 2;
    m_StateEventInfo.normalizedTime = fields.normalizedTime;
    m_StateEventInfo.length = fields.stateDuration;
    m_StateEventInfo.speed = fields.stateSpeed;
    m_StateEventInfo.speedMultiplier = fields.speedModifier;
}

bool AnimationClipPlayable::AdvanceInState(uint32_t phase, float normalizedTime, float previousNormalizedTime,
                                           const kinova::StateClipStateFields& fields)
{
    if (m_Clip == nullptr)
        return false;
    // A phase is taken only while no flag is set, so an earlier one is not overwritten before it
    // has been cleared.
    if (phase != kinova::kStatePhaseNone && m_EventFlags == kinova::kStatePhaseNone)
        SetEventFlags(phase);
    const float length = m_Clip->GetAverageDuration();
    SetTime(double(normalizedTime * length));
    // Must follow SetTime, which stores the node's old time in the same field.
    m_PreviousNodeTime = previousNormalizedTime * length;
    SetStateFields(fields);
    return true;
}

// Zero without a clip or a readable constant, so callers test it before dividing.
float AnimationClipPlayable::ClipLength() const
{
    return m_Clip != nullptr ? m_Clip->GetAverageDuration() : 0.0f;
}

// Expresses the node's times as fractions of the clip: 1.5 seconds in a clip of length 2 gives
// 0.75. A clip of zero length gives 0 for both. The times are not wrapped here, so a value above 1
// means later loops.
kinova::ClipMotionInput AnimationClipPlayable::MakeMotionInput(const AnimationEvaluationConstant& constant) const
{
    const float length = ClipLength();
    kinova::ClipMotionInput input;
    input.time = length != 0.0f ? float(GetTime()) / length : 0.0f;
    input.previousTime = length != 0.0f ? m_PreviousNodeTime / length : 0.0f;
    input.speed = m_StateSpeed;
    input.mirror = m_Mirror;
    input.cycleOffset = m_CycleOffset;
    input.inputsFlagged = constant.inputsFlagged;
    input.removeStartOffset = m_RemoveStartOffset;
    return input;
}

// Samples the clip at the normalized time t into the given memory and output, and returns the
// normalized time within the cycle. The caller must have checked that the clip constant is set.
float AnimationClipPlayable::Sample(float t, kinova::ClipMemory& memory, kinova::ClipOutput& output) const
{
    const ClipMuscleConstant& c = *m_ClipConstant;
    const float length = ClipLength();
    // The sign comes from the node's current time even when t is the previous time, so both
    // samples of one evaluation are treated alike.
    const bool negative = length != 0.0f && float(GetTime()) / length < 0.0f;
    float normalized = 0.0f;
    float cycles = 0.0f;
    // The clip's own cycle offset and the state's add up: 0.25 and 0.5 start the cycle at 0.75.
    const float time = kinova::ComputeClipTime(c.m_LoopTime, normalized, cycles, negative, t, c.m_StartTime,
                                               c.m_StopTime, c.m_CycleOffset + m_CycleOffset, m_StateSpeed);
    kinova::SampleClip(*c.m_Clip.Get(), time, memory, output);
    return normalized;
}

// Picks what shows through where the clip has no curve. The values from below are used only by a
// node that is not additive and does not write defaults; otherwise the defaults are, and these may
// be null.
const kinova::ValueArray* AnimationClipPlayable::BaseValues(const AnimationEvaluationInput& input,
                                                            const kinova::ValueArray* defaults) const
{
    if (!input.additive && !m_WriteDefaults && input.valuesBelow != nullptr)
        return input.valuesBelow;
    return defaults;
}

// Requested float entries into the mask; every float without a request.
static void ClipPlayableRequestFloats(const AnimationEvaluationInput& input, kinova::ValueArrayMask* mask)
{
    if (input.requestedMask != nullptr)
        kinova::ValueArrayMaskCopyFloats(input.requestedMask, mask);
    else
        kinova::ValueArrayMaskFillFloats(mask, true);
}

// First pass of an evaluation. It samples the clip at the current time, and at the previous time
// too when motion is wanted, then writes root values, requested floats and the motion record. The
// current sample stays in m_ClipOutput and the cycle time in m_NormalizedCycleTime, because
// ProcessAnimation uses both without sampling again.
void AnimationClipPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant,
                                              const AnimationEvaluationInput& input, AnimationOutputRef& ref)
{
    // Set before the early return, so ProcessAnimation does not repeat the pass for an unbound
    // node either.
    m_RootMotionDone = true;
    kinova::AnimationEvaluationOutput& out = *ref.output;
    out.m_CurveFlags |= m_CurveFlags;
    const bool values = constant.hasRootValues || input.evaluateValues;
    const bool motion = constant.hasRootMotion || constant.isHuman;
    if (m_ClipConstant == nullptr || m_ClipOutput == nullptr || m_ClipMemory == nullptr || m_ClipBinding == nullptr)
    {
        // An unbound node moves nothing. When it writes defaults its mask stays empty; otherwise
        // it hands on the root elements and requested floats from below.
        kinova::ResetNodeMotion(out);
        if (!values)
            return;
        kinova::ValueArrayMaskClear(out.m_ValueMask);
        if (m_WriteDefaults)
            return;
        kinova::ValueArrayMaskSetElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                          constant.rootScaleIndex, out.m_ValueMask, true);
        if (input.valuesBelow != nullptr)
            kinova::ValueArrayCopyElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                           constant.rootScaleIndex, input.valuesBelow, out.m_Values);
        if (input.evaluateValues)
        {
            ClipPlayableRequestFloats(input, out.m_ValueMask);
            if (input.valuesBelow != nullptr)
                kinova::ValueArrayMaskedCopyFloats(input.valuesBelow, out.m_Values, out.m_ValueMask);
        }
        return;
    }

    kinova::memory::KinovaAllocator temp(kMemTempJobAlloc);
    const ClipMuscleConstant& c = *m_ClipConstant;
    const kinova::ClipMotionInput motionInput = MakeMotionInput(constant);
    const bool loopPose = c.m_LoopTime && c.m_LoopBlend;

    kinova::ClipOutput* previous = nullptr;
    if (motion)
    {
        previous = kinova::CreateClipOutput(*c.m_Clip.Get(), temp);
        // The previous time is sampled in a copy of the clip memory, so the node's own memory
        // advances only with the current time. The copy is made before the sampling below changes
        // the original.
        kinova::ClipMemory* previousMemory = kinova::CloneClipMemory(*m_ClipMemory, temp);
        if (previous != nullptr && previousMemory != nullptr)
            Sample(motionInput.previousTime, *previousMemory, *previous);
        kinova::DestroyClipMemory(previousMemory, temp);
    }
    m_NormalizedCycleTime = Sample(motionInput.time, *m_ClipMemory, *m_ClipOutput);

    const kinova::ValueArray* defaults =
        input.defaultValues != nullptr ? input.defaultValues : constant.defaultValues;
    const kinova::ValueArray* base = BaseValues(input, defaults);
    if (values)
    {
        kinova::ValueArrayMaskClear(out.m_ValueMask);
        kinova::WriteClipRootValues(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
                                    base, *m_ClipOutput, *m_ClipBinding, out.m_Values, out.m_ValueMask,
                                    !m_WriteDefaults);
        if (input.evaluateValues)
            kinova::WriteClipFloatValues(*m_ClipBinding, *m_ClipOutput, base, !m_WriteDefaults, out.m_Values,
                                         out.m_ValueMask, input.requestedMask);
    }

    if (motion && out.m_Motion != nullptr)
    {
        kinova::MotionOutput& record = *out.m_Motion;
        if (previous != nullptr)
            kinova::EvaluateClipMotion(c, motionInput, previous->m_Values.Get(), m_ClipOutput->m_Values.Get(),
                                       record, constant.isHuman);
        // Unless the parameters ask for rates, velocities become the movement of this step: a
        // velocity of 2 over 0.02 seconds is stored as 0.04.
        if (input.motionParameters == nullptr || !input.motionParameters->m_VelocitiesAreRates)
        {
            record.m_Velocity *= record.m_DeltaTime;
            record.m_AngularVelocity *= record.m_DeltaTime;
        }
        const int32_t gravity = constant.gravityWeightIndex;
        // The weight comes from the sampled float only if floats were evaluated, the index lies
        // within the mask and the mask marks the entry as written; reading it otherwise could pick
        // up an old value. Without it, a human or a rig with a root motion node takes 1 or 0 from
        // the clip's vertical loop setting, and anything else takes 1.
        if (gravity != -1 && input.evaluateValues && uint32_t(gravity) < out.m_ValueMask->m_FloatCount &&
            out.m_ValueMask->m_FloatValues.Get()[gravity])
            record.m_GravityWeight = out.m_Values->m_FloatValues.Get()[gravity];
        else if (constant.isHuman || (constant.avatar != nullptr && constant.avatar->m_RootMotionNodeIndex != -1))
            record.m_GravityWeight = c.m_LoopBlendPositionY ? 1.0f : 0.0f;
        else
            record.m_GravityWeight = 1.0f;
        if (input.additive)
            kinova::ResetMotionOutputForClip(record);
    }
    kinova::DestroyClipOutput(previous, temp);

    // Additive clips have their reference pose taken off, and pose-looping clips are corrected by
    // the difference between start and stop according to the cycle time. A clip that is both gets
    // the subtraction first.
    if (values && (input.additive || loopPose))
    {
        if (constant.hasRootValues)
        {
            kinova::math::xform start, stop, reference;
            kinova::ExtractClipRootDeltas(constant.rootPositionIndex, constant.rootRotationIndex,
                                          constant.rootScaleIndex, c, *m_ClipBinding, input.requestedMask, start,
                                          stop, reference);
            if (input.additive)
                kinova::ValueArraySubtractElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                                   constant.rootScaleIndex, reference, out.m_Values);
            if (loopPose)
                kinova::ValueArrayAddDifferenceElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                                        constant.rootScaleIndex, start, stop, out.m_Values,
                                                        m_NormalizedCycleTime);
        }
        if (input.evaluateValues)
        {
            // All three arrays are laid out by the same value constant as the output, so one index
            // means the same float in each. If one cannot be created, the float correction is
            // skipped.
            kinova::ValueArray* start = kinova::CreateValueArrayFloats(constant.valueConstant, temp);
            kinova::ValueArray* stop = kinova::CreateValueArrayFloats(constant.valueConstant, temp);
            kinova::ValueArray* reference = kinova::CreateValueArrayFloats(constant.valueConstant, temp);
            if (start != nullptr && stop != nullptr && reference != nullptr)
            {
                kinova::ExtractClipFloatDeltas(c, *m_ClipBinding, input.requestedMask, start, stop, reference);
                if (input.additive)
                    kinova::ValueArraySubtractFloats(reference, out.m_ValueMask, out.m_Values);
                if (loopPose)
                    kinova::ValueArrayAddDifferenceFloats(start, stop, out.m_ValueMask, out.m_Values,
                                                          m_NormalizedCycleTime);
            }
            kinova::DestroyValueArray(reference, temp);
            kinova::DestroyValueArray(stop, temp);
            kinova::DestroyValueArray(start, temp);
        }
    }

    // Keeps this pass's motion in the node, as the output record may hold something else by the
    // time ProcessAnimation runs.
    if (motion && out.m_Motion != nullptr && m_SavedMotion != nullptr)
        kinova::CopyMotionOutput(*m_SavedMotion, *out.m_Motion, constant.hasRootMotion, constant.isHuman,
                                 input.humanPoseMask);
}

// Puts the given motion transform into the values of the root motion node. The values are turned
// into a local pose along the chain from the node to the root, that pose into a global one, the
// node is replaced there, and the way back gives a local transform that yields the wanted global
// one. Needs a non-null avatar and both binding tables, which the caller checks.
void AnimationClipPlayable::RebuildRootMotionNode(const AnimationEvaluationConstant& constant,
                                                  kinova::ValueArray& values, const kinova::math::xform& motion,
                                                  kinova::memory::Allocator& temp) const
{
    const kinova::AvatarConstant& avatar = *constant.avatar;
    const kinova::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const int32_t node = avatar.m_RootMotionNodeIndex;
    // Without a skeleton, a default pose or a valid node index, the values stay as they are.
    if (skeleton == nullptr || avatar.m_DefaultPose.Get() == nullptr || node < 0 ||
        uint32_t(node) >= skeleton->m_Count)
        return;
    kinova::SkeletonPose* local = kinova::CreateSkeletonPose(skeleton, temp);
    kinova::SkeletonPose* global = kinova::CreateSkeletonPose(skeleton, temp);
    if (local != nullptr && global != nullptr)
    {
        kinova::ValuesToSkeletonPoseChain(skeleton, avatar.m_DefaultPose.Get(), &values, constant.avatarBindings,
                                          constant.avatarNodeToBinding, local, node, -1);
        // The node's global transform becomes the motion's, its ancestors
        // staying where the values put them.
        kinova::PoseLocalToGlobalChain(skeleton, local, global, node, -1);
        global->m_X.Get()[node] = motion;
        kinova::PoseGlobalToLocalChain(skeleton, global, local, node, -1);
        kinova::SkeletonPoseToValuesChain(skeleton, local, constant.avatarBindings, constant.avatarNodeToBinding,
                                          &values, node, -1);
    }
    kinova::DestroySkeletonPose(global, temp);
    kinova::DestroySkeletonPose(local, temp);
}

// Second pass of an evaluation: writes all values from the samples of the root pass, applies the
// additive and loop corrections, and builds the human pose for a human rig.
void AnimationClipPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant,
                                             const AnimationEvaluationInput& input, AnimationOutputRef& ref)
{
    if (!m_RootMotionDone)
        ProcessRootMotion(constant, input, ref);
    // Cleared at once, even for an unbound node, so the next evaluation starts with a root pass of
    // its own.
    m_RootMotionDone = false;
    kinova::AnimationEvaluationOutput& out = *ref.output;
    if (m_ClipConstant == nullptr || m_ClipOutput == nullptr || m_ClipBinding == nullptr)
    {
        if (m_WriteDefaults)
        {
            // An empty mask marks no value as written by this node.
            kinova::ValueArrayMaskClear(out.m_ValueMask);
            return;
        }
        kinova::ValueArrayMaskFill(out.m_ValueMask, true);
        // Everything is passed on from below except the root elements, which the root pass dealt
        // with, and floats that were not requested.
        kinova::ValueArrayMaskClearElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                            constant.rootScaleIndex, out.m_ValueMask);
        ClipPlayableRequestFloats(input, out.m_ValueMask);
        if (input.valuesBelow != nullptr)
            kinova::ValueArrayMaskedCopy(input.valuesBelow, out.m_Values, out.m_ValueMask);
        return;
    }

    kinova::memory::KinovaAllocator temp(kMemTempJobAlloc);
    const ClipMuscleConstant& c = *m_ClipConstant;
    const bool loopPose = c.m_LoopTime && c.m_LoopBlend;
    // Brings back the root part of the motion saved by the first pass; the human part follows
    // further down, for human rigs only.
    if (constant.hasRootMotion && out.m_Motion != nullptr && m_SavedMotion != nullptr)
        kinova::CopyMotionOutput(*out.m_Motion, *m_SavedMotion, true, false, input.humanPoseMask);

    const kinova::ClipMotionInput motionInput = MakeMotionInput(constant);
    const kinova::ValueArray* base = BaseValues(input, constant.defaultValues);
    const int32_t recordSize =
        constant.bindings != nullptr && constant.bindings->animationSet != nullptr
            ? constant.bindings->animationSet->mappingElementSize
            : -1;
    kinova::WriteClipValues(base, *m_ClipOutput, *m_ClipBinding, recordSize, out.m_Values, out.m_ValueMask,
                            !m_WriteDefaults, input.requestedMask);

    if (input.additive || loopPose)
    {
        ClipPlayableTempValues start{temp, kinova::CreateValueArray(constant.valueConstant, temp)};
        ClipPlayableTempValues stop{temp, kinova::CreateValueArray(constant.valueConstant, temp)};
        ClipPlayableTempValues reference{temp, kinova::CreateValueArray(constant.valueConstant, temp)};
        if (start.values != nullptr && stop.values != nullptr && reference.values != nullptr)
        {
            // Takes the clip's values at its start, stop and reference, which the corrections
            // below are computed from.
            kinova::ExtractClipValueDeltas(c, *m_ClipBinding, input.requestedMask, start.values, stop.values,
                                           reference.values);
            if (constant.hasRootMotion && !input.additive && constant.avatar != nullptr &&
                constant.avatar->m_RootMotionNodeIndex != -1 && out.m_Motion != nullptr &&
                constant.avatarBindings != nullptr && constant.avatarNodeToBinding != nullptr)
            {
                // The root node has to be rebuilt in the current, start and stop values before the
                // loop correction; otherwise the correction would compare root transforms of
                // different kinds.
                RebuildRootMotionNode(constant, *out.m_Values, out.m_Motion->m_MotionX, temp);
                if (loopPose)
                {
                    RebuildRootMotionNode(constant, *start.values, out.m_Motion->m_MotionStartX, temp);
                    RebuildRootMotionNode(constant, *stop.values, out.m_Motion->m_MotionStopX, temp);
                }
            }
            if (input.additive)
                kinova::ValueArraySubtract(reference.values, out.m_ValueMask, out.m_Values);
            if (loopPose)
                kinova::ValueArrayAddDifference(start.values, stop.values, out.m_ValueMask, out.m_Values,
                                                m_NormalizedCycleTime);
        }
    }

    if (!constant.isHuman)
        return;
    // Once any node has asked for foot IK, later nodes do not switch it off.
    ref.applyFootIK = ref.applyFootIK || m_ApplyFootIK;
    out.m_HumanPoseWritten |= m_HasHumanCurves ? 1u : 0u;
    if (out.m_HumanPose == nullptr || out.m_Motion == nullptr)
        return;
    // The human pose is placed relative to the motion, so the saved human part has to be back
    // before the pose is sampled.
    if (m_SavedMotion != nullptr)
        kinova::CopyMotionOutput(*out.m_Motion, *m_SavedMotion, false, true, input.humanPoseMask);
    kinova::HumanPose& pose = *out.m_HumanPose;
    kinova::SampleClipHumanPose(c, motionInput, m_ClipOutput->m_Values.Get(), *out.m_Motion, pose);
    if (input.additive)
    {
        kinova::HumanPose reference;
        kinova::HumanPoseFromReference(c, reference);
        if (c.m_Mirror)
            kinova::HumanPoseMirror(reference);
        // Moves the reference root into the space of the current motion, so the subtraction
        // compares two roots in the same space.
        reference.m_RootX = kinova::math::mul(out.m_Motion->m_MotionX, reference.m_RootX);
        kinova::HumanPoseSub(pose, pose, reference);
        for (kinova::HumanGoal& goal : pose.m_GoalArray)
        {
            // Goals cannot be added on top of another pose, so an additive clip leaves them at
            // identity with zero weight.
            goal.m_X = kinova::math::xform();
            goal.m_WeightT = 0.0f;
            goal.m_WeightR = 0.0f;
        }
    }
    if (out.m_SecondHumanPose != nullptr)
        *out.m_SecondHumanPose = pose;
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

// Reports the span of clip time that this evaluation covered, together with the clip, its weight
// and its state; the events themselves are not picked here. A node of zero weight is still
// reported on its first frame or while leaving, so events at those moments are not lost.
void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight)
{
    if (m_EventState != 0 && m_Clip != nullptr && m_ClipConstant != nullptr && !m_Clip->m_Events.empty() &&
        (weight > 0.0f || (m_EventFlags & (kClipEventFirstFrame | kClipEventLeaving)) != 0))
    {
        const ClipMuscleConstant& c = *m_ClipConstant;
        const float clipLength = ClipLength();
        // Stands in for a zero length in the divisions only. The sums further down use the real
        // length and so add nothing for such a clip.
        const float length = clipLength != 0.0f ? clipLength : 1.0f;
        const float nodeTime = float(GetTime());
        AnimationClipEventInfo info;
        info.clip = m_Clip;
        info.stateInfo = m_StateEventInfo;
        info.clipInfo.clip.SetInstanceID(m_Clip->GetInstanceID());
        info.clipInfo.weight = weight;
        // Just the sign matters for the tests below: a modifier of 2 and a speed of -1 give -2,
        // which is backward play.
        info.direction = (m_StateInfo != nullptr ? m_StateInfo->speedModifier : 1.0f) * m_StateSpeed;
        
        const bool negative = nodeTime < 0.0f;
        const float offset = c.m_CycleOffset + m_CycleOffset;
        float normalized = 0.0f, cycles = 0.0f, previousCycles = 0.0f;
        float time = kinova::ComputeClipTime(c.m_LoopTime, normalized, cycles, negative, nodeTime / length,
                                             c.m_StartTime, c.m_StopTime, offset, m_StateSpeed);
        float previous = kinova::ComputeClipTime(c.m_LoopTime, normalized, previousCycles, negative,
                                                 m_PreviousNodeTime / length, c.m_StartTime, c.m_StopTime, offset,
                                                 m_StateSpeed);
        // Unrolls a loop crossed in the direction of play, so the current time stays beyond the
        // previous one. With a length of 2, going from 1.9 in cycle 0 to 0.2 in cycle 1 gives 2.2;
        // playing backward, the result falls below zero in the same way.
        if ((cycles > previousCycles && info.direction > 0.0f) || (cycles < previousCycles && info.direction < 0.0f))
            time += (cycles - previousCycles) * clipLength;
        if ((m_EventFlags & kClipEventFirstFrame) != 0)
            previous += std::signbit(info.direction) ? 0.000001f : -0.000001f;
        else if ((m_EventFlags & kClipEventLeaving) != 0 && c.m_LoopTime && m_StateInfo != nullptr)
        {
            float exitCycles = 0.0f;
            // Finds the clip time at which the transition out of the state ends, so that a looping
            // clip reports nothing beyond it.
            float exit = kinova::ComputeClipTime(true, normalized, exitCycles, false, m_StateInfo->exitTime,
                                                 c.m_StartTime, c.m_StopTime, offset, m_StateSpeed);
            // An exit time that wrapped to 0 after a full cycle means the end of the loop, not its
            // beginning.
            if (exit == 0.0f && exitCycles >= 1.0f)
                exit += clipLength;
            // A fixed duration is in seconds, any other is a fraction of the clip: in a clip of
            // length 2, a duration of 0.25 adds 0.25 or 0.5.
            exit += m_StateInfo->fixedDuration ? m_StateInfo->transitionDuration
                                               : m_StateInfo->transitionDuration * clipLength;
            if (time >= exit)
            {
                time = exit;
                // An exit on a whole number of loops, such as 4 with a length of 2, is also time
                // zero of a loop that is not played.
                if (clipLength != 0.0f && std::fmod(exit, clipLength) == 0.0f)
                    info.m_FireZeroTimeOnLastLoop = false;
                // Keeps the span from turning backward when the previous time was already past the
                // exit.
                if (previous > time)
                    previous = time;
            }
        }
        info.currentTime = time;
        info.previousTime = previous;
        events.push_back(info);
    }
    AnimationPlayable::CollectAnimationEvents(events, weight);
}

void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectClipPlayables(playables);
}

// Finds the clip's curve map in the animation set and creates the buffers for sampling. A second
// call does nothing but reset the root-pass mark until DeallocateBindings has run. Without a clip
// the node stays unallocated, so a later call can still bind it.
void AnimationClipPlayable::AllocateBindings(const AnimationEvaluationConstant& constant)
{
    m_RootMotionDone = false;
    if (GetBindingsAllocated() || m_Clip == nullptr)
        return;
    const kinova::ClipCurveMap* entry = nullptr;
    if (constant.bindings != nullptr && constant.bindings->animationSet != nullptr && m_Clip->HasMuscleClip())
    {
        const kinova::ClipCurveMapSet& set = *constant.bindings->animationSet;
        // Stops at the first entry for the clip. The entry is kept by address, so the set has to
        // stay alive and in place while the node is bound.
        for (uint32_t i = 0; i < set.clipCount && entry == nullptr; ++i)
            if (set.clips[i].clip == m_Clip)
                entry = &set.clips[i];
    }
    if (entry == nullptr)
    {
        // Counts as allocated although nothing was created. The pointers stay null, which sends
        // both passes down their unbound paths.
        SetBindingsAllocated(true);
        return;
    }
    const ClipMuscleConstant* clipConstant = m_Clip->GetMuscleClip();
    const kinova::Clip& clip = *clipConstant->m_Clip.Get();
    m_ClipConstant = clipConstant;
    // The bit reaches the evaluation output through ProcessRootMotion.
    m_CurveFlags |= uint8_t((HasMotionCurves(*clipConstant) || HasRootCurves(*clipConstant)) ? 1 : 0);
    m_HasHumanCurves = m_HasHumanCurves || ClipIsHumanoid(clipConstant->m_IndexArray);
    m_ClipBinding = entry;
    // When all constant curves were dropped, the memory needs room only for the curves the map
    // still lists.
    const uint32_t curveCount = constant.allConstantsDropped ? entry->curveCount : kinova::ClipCurveCount(clip);
    m_ClipMemory = kinova::CreateClipMemory(clip, curveCount, m_Allocator);
    m_ClipOutput = kinova::CreateClipOutput(clip, m_Allocator);
    if (constant.hasRootMotion || constant.isHuman)
    {
        m_SavedMotion = kinova::memory::NewRecord<kinova::MotionOutput>(m_Allocator, 16);
        if (m_SavedMotion != nullptr)
            kinova::InitMotionOutput(*m_SavedMotion);
    }
    SetBindingsAllocated(true);
    ClearNeedsRebind();
}

// Releases what AllocateBindings created and forgets the clip constant and curve map, which the
// node only points to. Nulling the pointers keeps a later evaluation from reading freed memory,
// and clearing the mark lets the node bind again.
void AnimationClipPlayable::DeallocateBindings()
{
    if (GetBindingsAllocated())
    {
        kinova::DestroyClipMemory(m_ClipMemory, m_Allocator);
        kinova::DestroyClipOutput(m_ClipOutput, m_Allocator);
        kinova::memory::Free(m_SavedMotion, m_Allocator);
        m_ClipMemory = nullptr;
        m_ClipOutput = nullptr;
        m_SavedMotion = nullptr;
        m_ClipConstant = nullptr;
        m_ClipBinding = nullptr;
    }
    SetBindingsAllocated(false);
}

Object* AnimationClipPlayable::GetAsset() const
{
    return m_Clip;
}

void AnimationClipPlayable::SetEventFlags(uint32_t flags)
{
    m_EventFlags = flags;
}

// Returns null when the graph cannot supply a node. The clip is also set as the node's asset
// reference, separately from the pointer used for sampling.
AnimationClipPlayable* CreateAnimationClipPlayable(PlayableGraph& graph, AnimationClip* clip)
{
    AnimationClipPlayable* node = CreateAnimationPlayableInGraph<AnimationClipPlayable>(graph);
    if (node == nullptr)
        return nullptr;
    node->SetClip(clip);
    SetAssetReference(*node, clip);
    return node;
}
