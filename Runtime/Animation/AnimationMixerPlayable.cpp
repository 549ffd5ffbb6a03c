/*
 * Mixes animation inputs by weight. BlendMixerInputs gathers the inputs weighted above 0, runs
 * each into one scratch record and accumulates that into the caller's record. The prepare,
 * accumulate and finish steps must run in that order, since they share the caller's record, the
 * per-value weights and the sum from which the finish step fills what the inputs left open. The
 * other mixer methods set weights and drive the clip inputs of a state. The state machine mixer
 * builds on this and swaps its inputs among ports 0, 1 and 2 when a transition finishes or is
 * interrupted.
 */
#include "Runtime/Animation/AnimationMixerPlayable.h"

#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPosePlayable.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"

#include <cmath>

namespace
{
// Selects what the step functions touch: motion, root elements and floats in the first pass, the
// full set of values and the human poses in the second.
enum MixerPass
{
    kMixerRootMotionPass,
    kMixerAnimationPass,
};

// Owns the scratch memory of one blend, so an early return after one of the two allocations failed
// still frees the other.
struct MixerTempRecords
{
    kinova::memory::Allocator& allocator;
    kinova::ValueArrayWeights* weights = nullptr;
    kinova::AnimationEvaluationOutput* output = nullptr;

    ~MixerTempRecords()
    {
        kinova::DestroyAnimationEvaluationOutput(output, allocator);
        kinova::DestroyValueArrayWeights(weights, allocator);
    }
};

// The result when no input has weight: masks and poses are reset to say that nothing was written,
// while the value arrays keep their contents. The root-motion pass clears just the root elements
// and floats it handles, so the flags of other values survive.
void MixerEmptyStep(MixerPass pass, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                    kinova::AnimationEvaluationOutput& out)
{
    if (pass == kMixerAnimationPass)
    {
        kinova::ValueArrayMaskClear(out.m_ValueMask);
        kinova::ResetNodeHumanPoses(out);
        return;
    }
    if (constant.hasRootValues)
        kinova::ValueArrayMaskClearElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                            constant.rootScaleIndex, out.m_ValueMask);
    if (input.evaluateValues)
        kinova::ValueArrayMaskFillFloats(out.m_ValueMask, false);
    kinova::ResetNodeMotion(out);
}

// Readies the caller's record for weighted sums. Without this step the first input would be added
// on top of what the record held before.
void MixerPrepareStep(MixerPass pass, const AnimationEvaluationConstant& constant,
                      const AnimationEvaluationInput& input, kinova::AnimationEvaluationOutput& out)
{
    if (pass == kMixerAnimationPass)
    {
        kinova::ValueArrayMaskClear(out.m_ValueMask);
        if (constant.isHuman && out.m_HumanPose != nullptr)
        {
            kinova::HumanPoseClear(*out.m_HumanPose);
            if (out.m_SecondHumanPose != nullptr)
                kinova::HumanPoseClear(*out.m_SecondHumanPose);
        }
        return;
    }
    // A humanoid record accumulates its feet even without root motion.
    if ((constant.hasRootMotion || constant.isHuman) && out.m_Motion != nullptr)
        kinova::InitMotionAccumulator(*out.m_Motion);
    if (constant.hasRootValues)
        kinova::ValueArrayMaskClearElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                            constant.rootScaleIndex, out.m_ValueMask);
    if (input.evaluateValues)
        kinova::ValueArrayMaskFillFloats(out.m_ValueMask, false);
}

// Adds one input's result, scaled by w, to the caller's record. Inputs can write different sets of
// values, so weights tracks the share per value instead of one total for all.
void MixerAccumulateStep(MixerPass pass, const AnimationEvaluationConstant& constant,
                         const AnimationEvaluationInput& input, const AnimationOutputRef& child,
                         kinova::ValueArrayWeights* weights, AnimationOutputRef& ref, float w)
{
    kinova::AnimationEvaluationOutput& out = *ref.output;
    const kinova::AnimationEvaluationOutput& in = *child.output;
    if (pass == kMixerAnimationPass)
    {
        kinova::ValueArrayAccumulate(in.m_Values, in.m_ValueMask, out.m_Values, out.m_ValueMask, weights, w);
        if (constant.isHuman)
        {
            ref.applyFootIK = ref.applyFootIK || child.applyFootIK;
            out.m_HumanPoseWritten |= in.m_HumanPoseWritten;
            if (out.m_HumanPose != nullptr && in.m_HumanPose != nullptr)
                kinova::HumanPoseAccumulate(*out.m_HumanPose, *in.m_HumanPose, w);
            if (out.m_SecondHumanPose != nullptr && in.m_SecondHumanPose != nullptr)
                kinova::HumanPoseAccumulate(*out.m_SecondHumanPose, *in.m_SecondHumanPose, w);
        }
        return;
    }
    out.m_CurveFlags |= in.m_CurveFlags;
    // Repeats the condition of MixerPrepareStep, so motion is added only to a record that was
    // initialized as an accumulator there.
    if ((constant.hasRootMotion || constant.isHuman) && out.m_Motion != nullptr && in.m_Motion != nullptr)
        kinova::AddWeightedMotionOutput(*out.m_Motion, *in.m_Motion, constant.hasRootMotion, constant.isHuman,
                                        input.humanPoseMask, w);
    if (constant.hasRootValues)
        kinova::ValueArrayAccumulateElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                             constant.rootScaleIndex, in.m_Values, in.m_ValueMask, out.m_Values,
                                             out.m_ValueMask, weights, w);
    if (input.evaluateValues)
        kinova::ValueArrayAccumulateFloats(in.m_Values, in.m_ValueMask, out.m_Values, out.m_ValueMask, weights, w);
}

// Completes a mix whose weights need not reach 1. Values go by their own tracked weights, while
// poses and motion go by the one sum: inputs at 0.25 and 0.5 pass 0.75.
void MixerFinishStep(MixerPass pass, const AnimationEvaluationConstant& constant,
                     const AnimationEvaluationInput& input, const kinova::ValueArrayWeights* weights,
                     kinova::AnimationEvaluationOutput& out, float sum)
{
    // Stays null for an additive evaluation, whose result is an offset and must not be filled up
    // with default values. Otherwise the defaults given with the evaluation win over the
    // constant's.
    const kinova::ValueArray* defaults = nullptr;
    if (!input.additive)
        defaults = input.defaultValues != nullptr ? input.defaultValues : constant.defaultValues;
    if (pass == kMixerAnimationPass)
    {
        kinova::ValueArrayFillRemainder(defaults, out.m_ValueMask, weights, out.m_Values);
        if (constant.isHuman && out.m_HumanPose != nullptr)
        {
            kinova::HumanPoseFillRemainder(*out.m_HumanPose, sum);
            if (out.m_SecondHumanPose != nullptr)
                kinova::HumanPoseFillRemainder(*out.m_SecondHumanPose, sum);
        }
        return;
    }
    if (constant.hasRootValues)
        kinova::ValueArrayFillRemainderElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                                constant.rootScaleIndex, defaults, out.m_ValueMask, weights,
                                                out.m_Values);
    if (input.evaluateValues)
        kinova::ValueArrayFillRemainderFloats(defaults, out.m_ValueMask, weights, out.m_Values);
    if ((constant.hasRootMotion || constant.isHuman) && out.m_Motion != nullptr)
        kinova::FinishWeightedMotionOutput(*out.m_Motion, constant.hasRootMotion, constant.isHuman,
                                           input.humanPoseMask, sum);
}

void RunMixerChild(MixerPass pass, AnimationPlayable& child, const AnimationEvaluationConstant& constant,
                   const AnimationEvaluationInput& input, AnimationOutputRef& ref)
{
    if (pass == kMixerRootMotionPass)
        child.ProcessRootMotion(constant, input, ref);
    else
        child.ProcessAnimation(constant, input, ref);
}

// Takes the mixer as a Playable so that GetInput yields the port with its weight;
// AnimationMixerPlayable hides that name with a method returning a state input.
void BlendMixerInputs(MixerPass pass, const Playable& mixer, const AnimationEvaluationConstant& constant,
                      const AnimationEvaluationInput& input, AnimationOutputRef& ref)
{
    // Mixers have a few inputs: their list stays on the stack, and only a
    // wide one takes memory.
    constexpr int32_t kStackInputs = 16;
    AnimationPlayable* stackChildren[kStackInputs];
    float stackWeights[kStackInputs];
    dynamic_array<AnimationPlayable*> wideChildren(kMemTempJobAlloc);
    dynamic_array<float> wideWeights(kMemTempJobAlloc);
    const int32_t count = mixer.GetInputCount();
    AnimationPlayable** children = stackChildren;
    float* childWeights = stackWeights;
    // 16 inputs still fit on the stack; a 17th moves both lists to temporary arrays. These are
    // sized for all ports, the most that childCount can reach.
    if (count > kStackInputs)
    {
        wideChildren.resize_uninitialized(size_t(count));
        wideWeights.resize_uninitialized(size_t(count));
        children = wideChildren.data();
        childWeights = wideWeights.data();
    }
    size_t childCount = 0;
    for (int32_t port = 0; port < count; ++port)
    {
        const PlayablePort& connection = mixer.GetInput(port);
        // NaN fails the comparison as well.
        if (connection.playable == nullptr || !(connection.weight > 0.0f))
            continue;
        // The lists are packed: weights 0.3, 0 and 0.7 put ports 0 and 2 at entries 0 and 1. An
        // input that resolves to no animation node takes no entry, and its weight stays out of the
        // sum.
        if (AnimationPlayable* node = ResolveInput(mixer, port))
        {
            children[childCount] = node;
            childWeights[childCount] = connection.weight;
            ++childCount;
        }
    }
    kinova::AnimationEvaluationOutput& out = *ref.output;
    if (childCount == 0)
    {
        MixerEmptyStep(pass, constant, input, out);
        return;
    }
    // At exactly full weight the lone input is the mix, so it writes straight into the caller's
    // record, foot IK included. A lone input at 0.5 takes the long way, because the other half has
    // to be filled.
    if (childCount == 1 && childWeights[0] == 1.0f)
    {
        RunMixerChild(pass, *children[0], constant, input, ref);
        return;
    }
    // Runs ahead of the allocations, so the caller's record is already cleared if they fail and
    // the function returns early.
    MixerPrepareStep(pass, constant, input, out);
    kinova::memory::KinovaAllocator temp(kMemTempJobAlloc);
    // Declared after temp and so destroyed before it, while the allocator its destructor uses
    // still exists.
    MixerTempRecords records{temp};
    // A root-motion pass without root values or floats weighs no values.
    const bool weighsValues = pass == kMixerAnimationPass || constant.hasRootValues || input.evaluateValues;
    // Otherwise the pointer stays null, and the steps do not use it, since they test the same
    // conditions.
    if (weighsValues)
        records.weights = kinova::CreateValueArrayWeights(constant.valueConstant, temp);
    // One record serves the inputs in turn, so memory does not grow with their number. Each result
    // must be accumulated before the next input overwrites it.
    records.output = kinova::CreateAnimationEvaluationOutput(constant.valueConstant, constant.hasRootMotion,
                                                             constant.isHuman, constant.singleHumanPose, temp);
    if ((weighsValues && records.weights == nullptr) || records.output == nullptr)
        return;
    float sum = 0.0f;
    for (size_t i = 0; i < childCount; ++i)
    {
        // Foot IK starts false for each input, so one input's request is not mistaken for the next
        // one's. The record behind the reference is not cleared in between.
        AnimationOutputRef child{records.output, false};
        RunMixerChild(pass, *children[i], constant, input, child);
        MixerAccumulateStep(pass, constant, input, child, records.weights, ref, childWeights[i]);
        sum += childWeights[i];
    }
    MixerFinishStep(pass, constant, input, records.weights, out, sum);
}
} // namespace

AnimationMixerPlayable::~AnimationMixerPlayable() = default;

const Nakri::ClassInfo* AnimationMixerPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationMixerPlayable;
}

bool AnimationMixerPlayable::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    const Nakri::ClassInfo* own = GetScriptClass();
    return (own != nullptr && scriptClass == own) || Playable::IsOfClass(scriptClass);
}

bool AnimationMixerPlayable::SetInputConnection(Playable* source, int32_t port)
{
    return AnimationPlayable::SetInputConnection(source, port);
}

void AnimationMixerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant,
                                               const AnimationEvaluationInput& input, AnimationOutputRef& output)
{
    BlendMixerInputs(kMixerRootMotionPass, *this, constant, input, output);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant,
                                              const AnimationEvaluationInput& input, AnimationOutputRef& output)
{
    BlendMixerInputs(kMixerAnimationPass, *this, constant, input, output);
}

kinova::IStateClipPlayable* AnimationMixerPlayable::GetClipPlayable(int32_t index) const
{
    return CastAnimationNode<AnimationClipPlayable>(GetInputPlayable(index));
}

// Hides Playable::GetInput, which is why the methods here write Playable:: when they want the port
// and its weight.
kinova::IStatePlayable* AnimationMixerPlayable::GetInput(int32_t index) const
{
    return CastAnimationNode<AnimationPosePlayable>(GetInputPlayable(index));
}

// Tests for inequality with 0, so negative and NaN weights count here although BlendMixerInputs
// leaves them out: 0.5, 0 and -1 give 2.
uint32_t AnimationMixerPlayable::CountWeightedInputs() const
{
    uint32_t weighted = 0;
    for (int32_t port = 0, count = Playable::GetInputCount(); port < count; ++port)
        if (Playable::GetInput(port).weight != 0.0f)
            ++weighted;
    return weighted;
}

void AnimationMixerPlayable::ClearInputWeights()
{
    for (int32_t port = 0, count = Playable::GetInputCount(); port < count; ++port)
        Playable::SetInputWeight(port, 0.0f);
}

// Const because it changes the clip nodes and not the mixer. Inputs that are not clips are passed
// over.
void AnimationMixerPlayable::SetWeightedClipPhase(uint32_t phase) const
{
    for (int32_t port = 0, count = Playable::GetInputCount(); port < count; ++port)
        if (Playable::GetInput(port).weight > 0.0f)
            if (AnimationClipPlayable* clip = CastAnimationNode<AnimationClipPlayable>(GetInputPlayable(port)))
                clip->SetPhase(phase);
}

// The weight is set whatever the input is; the leaf fields are dropped when it is not a clip.
void AnimationMixerPlayable::WeighLeaf(int32_t index, float weight, const kinova::StateClipLeafFields& fields)
{
    Playable::SetInputWeight(index, weight);
    if (AnimationClipPlayable* clip = CastAnimationNode<AnimationClipPlayable>(GetInputPlayable(index)))
        clip->SetLeafFields(fields);
}

// Advances a state's clips and tells whether an input has weight above 0; the last port is left
// out of both. With weights 0.5, 0, -0.1 and 1, port 0 gets the phase, port 1 is skipped, port 2
// advances with kStatePhaseNone, port 3 is not looked at, and the result is true.
bool AnimationMixerPlayable::AdvanceStateClips(uint32_t phase, float normalizedTime, float previousNormalizedTime,
                                               const kinova::StateClipStateFields& fields)
{
    bool weighted = false;
    for (int32_t port = 0, last = Playable::GetInputCount() - 1; port < last; ++port)
    {
        const float weight = Playable::GetInput(port).weight;
        weighted = weighted || weight > 0.0f;
        if (weight == 0.0f)
            continue;
        if (AnimationClipPlayable* clip = CastAnimationNode<AnimationClipPlayable>(GetInputPlayable(port)))
            clip->AdvanceInState(weight > 0.0f ? phase : kinova::kStatePhaseNone, normalizedTime,
                                 previousNormalizedTime, fields);
    }
    return weighted;
}

AnimationStateMachineMixerPlayable::~AnimationStateMachineMixerPlayable() = default;

bool AnimationStateMachineMixerPlayable::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    return AnimationMixerPlayable::IsOfClass(scriptClass);
}

// The mode doubles as the index of the port that holds the snapshot pose, so m_Mode has to change
// together with the wiring.
AnimationPosePlayable* AnimationStateMachineMixerPlayable::GetSnapshotNode() const
{
    return CastAnimationNode<AnimationPosePlayable>(GetInputPlayable(m_Mode));
}

kinova::IStatePlayable* AnimationStateMachineMixerPlayable::GetSpareInput() const
{
    return GetSnapshotNode();
}

// Attaches a node the caller has just disconnected, then clears the changed flag on both ends so
// that a swap of existing nodes does not count as a graph change. A null source leaves the port
// empty.
void AnimationStateMachineMixerPlayable::Reconnect(Playable* source, int32_t port)
{
    if (source == nullptr)
        return;
    Connect(source, this, 0, port);
    SetGraphChanged(false);
    // The output kind is what makes the static cast valid.
    if (source->GetOutputKind() == kAnimationOutputKind)
        static_cast<AnimationPlayable*>(source)->SetGraphChanged(false);
}

// Moves the next state to port 0. With current A, next B and snapshot S, normal mode turns A, B, S
// into B, A, S; interrupted mode turns S, B, A into the same B, A, S and returns to normal mode.
void AnimationStateMachineMixerPlayable::FinishTransition()
{
    if (m_Mode == kNormalMode)
    {
        Playable* current = GetInputPlayable(0);
        Playable* next = GetInputPlayable(1);
        Disconnect(this, 0);
        Disconnect(this, 1);
        Reconnect(next, 0);
        Reconnect(current, 1);
        if (AnimationMixerPlayable* freed = GetStateMixer(0))
        {
            const int32_t last = freed->Playable::GetInputCount() - 1;
            for (int32_t port = 0; port < last; ++port)
            {
                freed->SetInputWeight(port, 0.0f);
                if (AnimationClipPlayable* clip = dynamic_cast<AnimationClipPlayable*>(freed->GetInputPlayable(port)))
                    clip->SetClip(nullptr);
            }
        }
    }
    else
    {
        // All three are fetched before the disconnects, since the ports are where they are looked
        // up.
        Playable* snapshot = GetInputPlayable(0);
        Playable* next = GetInputPlayable(1);
        Playable* interrupted = GetInputPlayable(2);
        Disconnect(this, 0);
        Disconnect(this, 1);
        Disconnect(this, 2);
        Reconnect(next, 0);
        Reconnect(interrupted, 1);
        Reconnect(snapshot, 2);
        // Must come before GetSnapshotNode, which finds the pose by mode, and the snapshot is back
        // on its normal port.
        m_Mode = kNormalMode;
        if (AnimationPosePlayable* pose = GetSnapshotNode())
            pose->SetApplyFootIK(false);
    }
    // Leaves port 0 as the one that can contribute; its own weight is not set here.
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

// Swaps ports 0 and 2, so A, B, S becomes S, B, A: the snapshot replaces the current state while
// the next state on port 1 stays connected. FinishTransition counts on this order.
void AnimationStateMachineMixerPlayable::EnterInterruptedMode(bool applyFootIK)
{
    // Looked up first, while m_Mode still matches the wiring.
    AnimationPosePlayable* snapshot = GetSnapshotNode();
    if (snapshot != nullptr)
        snapshot->SetApplyFootIK(applyFootIK);
    Playable* current = GetInputPlayable(0);
    Playable* spare = GetInputPlayable(2);
    Disconnect(this, 0);
    Disconnect(this, 2);
    Reconnect(spare, 0);
    Reconnect(current, 2);
    SetInputWeight(2, 0.0f);
    m_Mode = kInterruptedMode;
}

AnimationMixerPlayable* CreateAnimationMixerPlayable(PlayableGraph& graph, int32_t inputCount)
{
    AnimationMixerPlayable* mixer = CreateAnimationPlayableInGraph<AnimationMixerPlayable>(graph);
    if (mixer != nullptr)
        mixer->SetInputCount(inputCount);
    return mixer;
}

// Sets no input count, unlike the plain mixer's factory, although FinishTransition and
// EnterInterruptedMode work on ports 0 to 2.
AnimationStateMachineMixerPlayable* CreateAnimationStateMachineMixerPlayable(PlayableGraph& graph)
{
    return CreateAnimationPlayableInGraph<AnimationStateMachineMixerPlayable>(graph);
}
