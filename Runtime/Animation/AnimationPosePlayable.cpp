/*
 * Replays a stored evaluation output as if the node had computed it. AllocateBindings creates the
 * snapshot, PrepareEvaluation fills it when a capture is pending, and the two passes copy from it
 * into the caller's output. Root motion and root values belong to the root-motion pass, the
 * remaining values and the human poses to the animation pass.
 */
#include "Runtime/Animation/AnimationPosePlayable.h"

AnimationPosePlayable::~AnimationPosePlayable() = default;

void AnimationPosePlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant,
                                              const AnimationEvaluationInput& input, AnimationOutputRef& ref)
{
    kinova::AnimationEvaluationOutput& out = *ref.output;
    if (m_Snapshot == nullptr)
    {
        // Unbound: nothing of its own.
        kinova::ResetNodeMotion(out);
        kinova::ValueArrayMaskClear(out.m_ValueMask);
        return;
    }
    const kinova::AnimationEvaluationOutput& snapshot = *m_Snapshot;
    kinova::CopyNodeMotion(snapshot, out, constant.hasRootMotion, constant.isHuman, input.humanPoseMask);
    // This pass alone replays the root elements; ProcessAnimation takes them out of its mask.
    if (constant.hasRootValues)
    {
        kinova::ValueArrayMaskCopyElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                           constant.rootScaleIndex, snapshot.m_ValueMask, out.m_ValueMask);
        kinova::ValueArrayCopyElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                       constant.rootScaleIndex, snapshot.m_Values, out.m_Values);
    }
    if (input.evaluateValues)
    {
        // The mask is merged first because the copy after it is gated by the output's mask, not
        // the snapshot's.
        kinova::ValueArrayMaskOrFloats(snapshot.m_ValueMask, out.m_ValueMask);
        kinova::ValueArrayMaskedCopyFloats(snapshot.m_Values, out.m_Values, out.m_ValueMask);
    }
    out.m_CurveFlags = constant.hasRootMotion ? 1u : 0u;
}

void AnimationPosePlayable::ProcessAnimation(const AnimationEvaluationConstant& constant,
                                             const AnimationEvaluationInput& input, AnimationOutputRef& ref)
{
    kinova::AnimationEvaluationOutput& out = *ref.output;
    if (m_Snapshot == nullptr)
    {
        kinova::ValueArrayMaskClear(out.m_ValueMask);
        kinova::ResetNodeHumanPoses(out);
        return;
    }
    const kinova::AnimationEvaluationOutput& snapshot = *m_Snapshot;
    kinova::ValueArrayMaskOr(snapshot.m_ValueMask, out.m_ValueMask);
    // Clearing the root elements before the masked copy keeps it from overwriting what the
    // root-motion pass left in the output.
    if (constant.hasRootValues)
        kinova::ValueArrayMaskClearElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                            constant.rootScaleIndex, out.m_ValueMask);
    kinova::ValueArrayMaskedCopy(snapshot.m_Values, out.m_Values, out.m_ValueMask);
    if (constant.isHuman)
    {
        kinova::CopyNodeHumanPoses(snapshot, out, input.humanPoseMask);
        out.m_HumanPoseWritten = 1;
        ref.applyFootIK = m_ApplyFootIK;
    }
}

void AnimationPosePlayable::PrepareEvaluation(const AnimationEvaluationConstant& constant,
                                              const kinova::AnimationEvaluationOutput* output)
{
    // A request stays pending through calls without an output or a snapshot, so it is served by
    // the first call that has both.
    if (m_CapturePending && output != nullptr && m_Snapshot != nullptr)
    {
        // Captured with the full pose mask, so that a later replay can narrow it by whatever mask
        // its own input carries.
        kinova::CopyAnimationEvaluationOutput(*output, *m_Snapshot, constant.hasRootMotion, constant.isHuman,
                                              kinova::FullHumanPoseMask());
        m_CapturePending = false;
    }
    AnimationPlayable::PrepareEvaluation(constant, output);
}

void AnimationPosePlayable::AllocateBindings(const AnimationEvaluationConstant& constant)
{
    // An existing snapshot is kept, so a change of value layout needs DeallocateBindings first. A
    // new binding starts with a new output, and the pose captured earlier is gone.
    if (!GetBindingsAllocated())
        m_Snapshot = kinova::CreateAnimationEvaluationOutput(constant.valueConstant, constant.hasRootMotion,
                                                             constant.isHuman, constant.singleHumanPose, m_Allocator);
    SetBindingsAllocated(true);
    ClearNeedsRebind();
}

void AnimationPosePlayable::DeallocateBindings()
{
    if (GetBindingsAllocated())
    {
        kinova::DestroyAnimationEvaluationOutput(m_Snapshot, m_Allocator);
        // Null sends both passes down their unbound branch until the next binding.
        m_Snapshot = nullptr;
    }
    SetBindingsAllocated(false);
}

AnimationPosePlayable* CreateAnimationPosePlayable(PlayableGraph& graph)
{
    return CreateAnimationPlayableInGraph<AnimationPosePlayable>(graph);
}
