/*
 * Supplies the scaffolding to evaluate playables without an animator. EvaluationHarness owns the
 * bindings, default values and output for one set of clips; its Build makes them, and Run rebinds
 * a root and sends the same output through both passes, after which the accessors read single
 * floats. AnimationPlayableTest creates the graph, generates clips and connects nodes. Build has
 * to come before Run, because the constant handed to the nodes points into what Build created.
 */
#pragma once

// Animation playables over a real graph, with test clips whose float curves
// are dense and linear over a clip of one second, and a small harness in the
// animator's place: the evaluation constant built from the clips' animation
// set, and the four steps it runs per frame (rebind, pre-pass, root-motion
// pass, animation pass).

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationOffsetPlayable.h"
#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/AnimationPosePlayable.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/AvatarConstant.h"
#include "Runtime/Animation/Kinova/MotionOutput.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Director/PlayableGraph.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace AnimationPlayableTests
{
using namespace kinova;

// Attributes of the test floats and paths of the test transforms.
constexpr uint32_t kSpeed = 1;
constexpr uint32_t kLean = 2;
constexpr uint32_t kArm = 5;
constexpr uint32_t kLeg = 6;

// One float curve: its attribute and its values at the clip's start and end.
struct FloatCurveShape
{
    uint32_t attribute;
    float start;
    float stop;
};

// With path and type the same for all test floats, the attribute alone tells them apart, which is
// what lets the harness look values up by attribute.
inline GenericBinding FloatBinding(uint32_t attribute)
{
    GenericBinding binding;
    binding.path = 0;
    binding.attribute = attribute;
    // A class other than Transform and Animator.
    binding.typeID = TypeRecords::AnimationClip.persistentTypeID;
    return binding;
}

inline GenericBinding TransformBinding(uint32_t path, uint32_t attribute)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.typeID = TypeRecords::Transform.persistentTypeID;
    return binding;
}

// What the animator builds from its clips, and its per-frame steps.
struct EvaluationHarness
{
    // The set, the defaults and the output are both created and destroyed through this allocator.
    memory::KinovaAllocator allocator{kMemAnimation};
    AnimationSetBindings* set = nullptr;
    ValueArray* defaults = nullptr;
    // Holds plain pointers into set and defaults, so it is valid from a Build to the next Release.
    AnimationEvaluationConstant constant;
    // After Build, input holds the address of this member, so a built harness has to stay where it
    // is.
    AvatarInput motionParameters;
    AnimationEvaluationOutput* output = nullptr;
    AnimationEvaluationInput input;
    bool applyFootIK = false;

    ~EvaluationHarness() { Release(); }

    // May run repeatedly: Build, TearDown and the destructor all call it. The pointers are nulled
    // so that nothing is destroyed twice, and the Destroy functions therefore receive null on a
    // first Build.
    void Release()
    {
        DestroyAnimationEvaluationOutput(output, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyAnimationSetBindings(set, allocator);
        output = nullptr;
        defaults = nullptr;
        set = nullptr;
    }

    void Build(std::vector<AnimationClip*> clips, bool rootMotion = false)
    {
        Release();
        set = CreateAnimationSetBindings(clips.data(), clips.size(), allocator);
        // A failure here returns from Build alone; the calling test goes on with no output.
        ASSERT_NE(set, nullptr);
        constant = AnimationEvaluationConstant();
        constant.valueConstant = set->animationSet->valueArrayConstant;
        // Laid out by the same value constant as the output, so an index from FloatIndex fits
        // both.
        defaults = CreateValueArray(constant.valueConstant, allocator);
        constant.defaultValues = defaults;
        constant.bindings = set;
        constant.gravityWeightIndex = set->animationSet->gravityWeightIndex;
        constant.hasRootMotion = rootMotion;
        const ValueArrayConstant* layout = constant.valueConstant;
        for (uint32_t i = 0; layout != nullptr && i < layout->m_ValueArray.size(); ++i)
        {
            const ValueConstant& value = layout->m_ValueArray.begin()[i];
            // Entries with ID 0 are taken as the root's own values, and the type decides which of
            // the three indices is set.
            if (value.m_ID != 0)
                continue;
            if (value.m_Type == kValuePosition)
                constant.rootPositionIndex = int32_t(value.m_Index);
            else if (value.m_Type == kValueQuaternion)
                constant.rootRotationIndex = int32_t(value.m_Index);
            else if (value.m_Type == kValueScale)
                constant.rootScaleIndex = int32_t(value.m_Index);
        }
        // An index still at -1 means that no clip binds that root value. One that was found is
        // enough.
        constant.hasRootValues =
            constant.rootPositionIndex != -1 || constant.rootRotationIndex != -1 || constant.rootScaleIndex != -1;
        MakeOutput();
        // Starts afresh so that settings a test made for an earlier Build do not carry over.
        input = AnimationEvaluationInput();
        input.evaluateValues = true;
        input.motionParameters = &motionParameters;
    }
    void MakeOutput()
    {
        // The output takes its shape from constant as it stands now. A test that changes a field
        // such as isHuman after Build has to call this again before it runs anything.
        DestroyAnimationEvaluationOutput(output, allocator);
        output = CreateAnimationEvaluationOutput(constant.valueConstant, constant.hasRootMotion, constant.isHuman,
                                                 constant.singleHumanPose, allocator);
    }

    // As the animator answers a changed graph: the sub-graph walked again
    // (what is bound stays), the change consumed.
    void Rebind(AnimationPlayable& root)
    {
        // Kept because it decides two steps. The mark must be set before the walk, which would
        // otherwise stop at a root that is already bound; PrepareEvaluation comes after it, on
        // bound nodes, and clears the change.
        const bool changed = root.HasGraphChanged();
        if (changed)
            root.SetSubgraphNeedsRebind(true);
        RebindAnimationSubgraph(root, constant);
        if (changed)
            root.PrepareEvaluation(constant, nullptr);
    }
    // The four steps of a frame for one output's root.
    void Run(AnimationPlayable& root)
    {
        Rebind(root);
        // Rebind prepares just when connections changed, so a state machine that asks for it on an
        // unchanged graph is handled here.
        if (root.GetStateMachineDirty())
            root.PrepareEvaluation(constant, nullptr);
        // One reference serves both passes, so what the first writes into it reaches the second.
        // Being local, its foot IK flag is copied to the harness at the end.
        AnimationOutputRef ref{output, false};
        root.ProcessRootMotion(constant, input, ref);
        root.ProcessAnimation(constant, input, ref);
        applyFootIK = ref.applyFootIK;
    }
    void RootMotionOnly(AnimationPlayable& root)
    {
        // Unlike Run, this neither looks at the state machine's dirty mark nor updates
        // applyFootIK, which keeps its value from the last Run.
        Rebind(root);
        AnimationOutputRef ref{output, false};
        root.ProcessRootMotion(constant, input, ref);
    }

    int32_t FloatIndex(uint32_t attribute) const
    {
        // Two steps: find the entry in the layout, then take its place among the floats. In a
        // layout of one position followed by two floats, the last float is entry 2 but has float
        // index 1.
        const int32_t entry = FindValueIndex(constant.valueConstant, attribute);
        return entry < 0 ? -1 : int32_t(constant.valueConstant->m_ValueArray.begin()[entry].m_Index);
    }
    // The attribute must be bound by a clip given to Build, because the index is used without a
    // check for -1. The same holds for FloatValid and SetDefault.
    float Float(uint32_t attribute) const { return output->m_Values->m_FloatValues.Get()[FloatIndex(attribute)]; }
    bool FloatValid(uint32_t attribute) const
    {
        return output->m_ValueMask->m_FloatValues.Get()[FloatIndex(attribute)];
    }
    // Writes to the array that constant.defaultValues points to, so it belongs after Build, which
    // creates new defaults, and before the run that should see it.
    void SetDefault(uint32_t attribute, float value) { defaults->m_FloatValues.Get()[FloatIndex(attribute)] = value; }
};

class AnimationPlayableTest : public AnimationTests::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        CreateDirectorRuntime();
        graph = CreatePlayableGraph(*GetDirectorRuntime());
    }
    void TearDown() override
    {
        harness.Release();
        DestroyGraph(GetGraphHandle(*graph));
        // Processes the destruction requested above before the base class tears down what its own
        // SetUp made.
        GetDirectorRuntime()->ProcessGraphCommands();
        ClipTest::TearDown();
    }

    // A clip of one second whose curves (one per binding curve, in order)
    // run linearly from start to stop, dense; slots name the muscle slots
    // that read curves.
    AnimationClip* MakeClip(const char* name, const std::vector<GenericBinding>& bindings,
                            const std::vector<std::pair<float, float>>& curves,
                            const std::vector<std::pair<int32_t, int32_t>>& slots = {}, bool loop = false)
    {
        AnimationClip& clip = NewClip(name);
        ClipMuscleConstant& muscle = AddMuscleClip(clip);
        MuscleClipDescription description;
        description.denseCurveCount = uint32_t(curves.size());
        description.sampleRate = 1.0f;
        // Samples are stored frame by frame, first all starts and then all ends. Curves {0, 1} and
        // {5, 7} give 0, 5, 1, 7. Two frames at a sample rate of 1 span one second.
        for (const auto& curve : curves)
            description.denseSamples.push_back(curve.first);
        for (const auto& curve : curves)
            description.denseSamples.push_back(curve.second);
        for (const auto& curve : curves)
            description.deltas.push_back(ValueDelta{curve.first, curve.second});
        description.slots = slots;
        // An ASSERT would not compile here, as it needs a function that returns void.
        EXPECT_TRUE(BuildMuscleClip(muscle, description, clip.GetClipAllocator()));
        muscle.m_LoopTime = loop;
        // The order has to match the curves: binding i is driven by curve i.
        for (const GenericBinding& binding : bindings)
            clip.GetBindingConstant().genericBindings.push_back(binding);
        return &clip;
    }
    AnimationClip* FloatClip(const char* name, const std::vector<FloatCurveShape>& floats, bool loop = false)
    {
        std::vector<GenericBinding> bindings;
        std::vector<std::pair<float, float>> curves;
        for (const FloatCurveShape& curve : floats)
        {
            // Binding and curve are added together, which keeps the two lists in step.
            bindings.push_back(FloatBinding(curve.attribute));
            curves.push_back({curve.start, curve.stop});
        }
        return MakeClip(name, bindings, curves, {}, loop);
    }
    // Motion curves moving from x = 0 to x = distance over the clip, then
    // the floats.
    AnimationClip* MotionClip(const char* name, float distance, const std::vector<FloatCurveShape>& floats = {},
                              bool loop = false)
    {
        std::vector<GenericBinding> bindings;
        // Three position curves, then four for a rotation. Only the first changes; the constant 1
        // at the end makes the rotation the identity.
        std::vector<std::pair<float, float>> curves = {{0, distance}, {0, 0}, {0, 0}, {0, 0},
                                                       {0, 0},        {0, 0}, {1, 1}};
        std::vector<std::pair<int32_t, int32_t>> slots;
        // Slot i reads curve i, so the motion curves must be the first seven. Extra floats start
        // at curve 7.
        for (int32_t i = 0; i < 7; ++i)
        {
            GenericBinding muscle;
            muscle.typeID = TypeRecords::Animator.persistentTypeID;
            muscle.customType = 8;
            muscle.attribute = 1000u + uint32_t(i);
            bindings.push_back(muscle);
            slots.push_back({i, i});
        }
        for (const FloatCurveShape& curve : floats)
        {
            bindings.push_back(FloatBinding(curve.attribute));
            curves.push_back({curve.start, curve.stop});
        }
        return MakeClip(name, bindings, curves, slots, loop);
    }

    AnimationClipPlayable* ClipNode(AnimationClip* clip, double time = 0.0)
    {
        AnimationClipPlayable* node = CreateAnimationClipPlayable(*graph, clip);
        node->SetTime(time);
        return node;
    }
    // source into a new port of destination, with the weight.
    static void Feed(Playable* source, Playable* destination, float weight = 1.0f)
    {
        // A port of -1 asks for a new one on that side, so the new input is the last and takes the
        // weight.
        ASSERT_TRUE(Connect(source, destination, -1, -1));
        destination->SetInputWeight(destination->GetInputCount() - 1, weight);
    }

    PlayableGraph* graph = nullptr;
    EvaluationHarness harness;
};
} // namespace AnimationPlayableTests
