/*
 * Steps one state machine layer through short, hand-computed scenarios and checks what the step
 * leaves in the layer's memory, its output and the fake mixers. Each test describes states and
 * transitions as shapes, has the fixture build them into a constant and a layer, sets parameters,
 * and then usually calls Start once before one or more calls to Step. Start binds and evaluates
 * the current state without moving its time; Step advances times, fires transitions and weighs the
 * mixers. State times are fractions of the state's duration, so most expected numbers are the step
 * in seconds divided by that duration.
 */
#include "Runtime/Animation/Kinova/StateMachine.h"

#include "Runtime/Animation/AnimationClip.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tests/Runtime/Animation/Kinova/StateMachineBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/StateMachineFake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace statemachinesteptests
{
using namespace kinova;
using kinova_test::BuildFakeClipTree;
using kinova_test::ConditionShape;
using kinova_test::FakeBlendTreeShape;
using kinova_test::FakeClipPlayable;
using kinova_test::FakeMotionSetMixer;
using kinova_test::FakeStateMachineLayer;
using kinova_test::FakeStateMixer;
using kinova_test::LayoutValue;
using kinova_test::NumberedState;
using kinova_test::ScopedFakeBlendTreeServices;
using kinova_test::SelectorShape;
using kinova_test::StateMachineShape;
using kinova_test::StateShape;
using kinova_test::TestBlob;
using kinova_test::TransitionShape;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Parameter identifiers, shared by the conditions, the state shapes and the setters. Each needs a
// matching entry in kParameters.
enum : uint32_t
{
    kSpeed = 1,
    kMirror = 2,
    kCycle = 3,
    kGo = 4,
    kWeight = 5,
    kGoOther = 6,
};

// The value layout handed to each layer. The type has to agree with the setter a test uses:
// SetFloat for the speed, cycle and weight entries, SetBool for the others.
const std::vector<LayoutValue> kParameters = {{kSpeed, kValueFloat}, {kMirror, kValueBool},  {kCycle, kValueFloat},
                                              {kGo, kValueBool},     {kWeight, kValueFloat}, {kGoOther, kValueBool}};

// A transition with a single condition, holding while the bool parameter is true. It sets no exit
// time and leaves fixedDuration at its default, under which the tests expect the duration to count
// in lengths of the source: with 0.25, a step of 0.1 of the source is 0.4 of the transition.
TransitionShape When(uint32_t destination, uint32_t parameter, float duration)
{
    TransitionShape transition;
    transition.destination = destination;
    transition.conditions = {ConditionShape{kConditionIf, parameter, 0.0f}};
    transition.duration = duration;
    return transition;
}

// Owns everything a layer is built from, so the shapes in a test may be locals while the clips,
// bindings and constants live until the test ends.
class StateMachineStepTest : public AnimationTests::ClipTest
{
protected:
    // Clips of the given lengths, bound by index.
    void MakeClips(std::vector<float> lengths)
    {
        for (float length : lengths)
        {
            AnimationClip& clip = NewClip("Clip");
            ClipMuscleConstant& constant = AddMuscleClip(clip);
            constant.m_StartTime = 0.0f;
            // This is only the clip's own length. A state's duration comes from its blend tree, so
            // a clip of 1 second under a tree of 2 seconds moves 0.25 in a step of 0.5 seconds.
            constant.m_StopTime = length;
            m_Maps.push_back(ClipCurveMap());
            m_Maps.back().clip = &clip;
        }
        m_Bindings.clipCount = uint32_t(m_Maps.size());
        // Taken after the loop, since push_back can move the vector's storage. Adding to m_Maps
        // later without setting this again would leave the bindings pointing at freed memory.
        m_Bindings.clips = m_Maps.data();
    }
    AnimationClip* Clip(size_t index) { return m_Maps[index].clip; }

    // The clip is an index into the clips made by MakeClips, and the duration is independent of
    // that clip, so two trees can play one clip at different lengths.
    const BlendTreeConstant* ClipTree(int32_t clip, float duration)
    {
        return BuildFakeClipTree(m_Blob.Allocator(), clip, duration);
    }

    // Builds the constant and a fresh layer around it. Each call destroys the layer of the call
    // before, so a reference to an earlier layer, its memory or its mixers must not be used
    // afterwards.
    FakeStateMachineLayer& Layer(const StateMachineShape& shape, uint32_t clipInputs = 2)
    {
        const StateMachineConstant* constant = kinova_test::BuildStateMachine(m_Blob.Allocator(), shape);
        EXPECT_NE(constant, nullptr);
        m_Layer = std::make_unique<FakeStateMachineLayer>(*constant, kParameters, clipInputs);
        EXPECT_TRUE(m_Layer->IsComplete());
        m_Layer->input.m_Bindings = &m_Bindings;
        // States that name kSpeed as their speed parameter run at their own speed unless the test
        // sets another value.
        m_Layer->SetFloat(kSpeed, 1.0f);
        return *m_Layer;
    }

    // Declared before the blob and the layer, so the fake services are in place before either
    // exists and are removed only after both are gone.
    ScopedFakeBlendTreeServices m_Services;
    TestBlob m_Blob;
    std::vector<ClipCurveMap> m_Maps;
    ClipCurveMapSet m_Bindings;
    // Declared last and therefore destroyed first, while the blob that holds its constant and the
    // bindings it points to are still alive.
    std::unique_ptr<FakeStateMachineLayer> m_Layer;
};

// With no states, a step clears the auto weights and the interrupted flag and touches nothing
// else.
TEST_F(StateMachineStepTest, WithoutStatesOnlyTheAutoWeightsClear)
{
    StateMachineShape shape;
    shape.motionSetCount = 2;
    FakeStateMachineLayer& layer = Layer(shape);
    // The values are seeded with something other than what a cleared field would hold, so the
    // checks can tell a cleared field from one left alone.
    layer.memory->m_MotionSetAutoWeightArray.Get()[0] = 1.0f;
    layer.memory->m_MotionSetAutoWeightArray.Get()[1] = 0.5f;
    layer.output->m_CurrentStatePhase = kStatePhaseUpdate;
    layer.output->m_Completed = true;
    layer.output->m_Interrupted = true;
    layer.Mixer().weights[1] = 0.25f;
    layer.Step(0.1f);
    EXPECT_EQ(layer.memory->m_MotionSetAutoWeightArray.Get()[0], 0.0f);
    EXPECT_EQ(layer.memory->m_MotionSetAutoWeightArray.Get()[1], 0.0f);
    EXPECT_FALSE(layer.output->m_Interrupted);
    // The completed flag, the phase and the mixer weight keep their seeded values, which shows
    // that the step ends before it reaches them.
    EXPECT_TRUE(layer.output->m_Completed);
    EXPECT_EQ(layer.output->m_CurrentStatePhase, kStatePhaseUpdate);
    EXPECT_EQ(layer.Mixer().weights[1], 0.25f);
    EXPECT_EQ(layer.Mixer().first.clips[0].timeSets, 0u);

    // Starting does nothing either.
    layer.Start();
    EXPECT_EQ(layer.Mixer().first.weights.back(), 0.0f);
}

// The state logic must not depend on the mixers: time and transitions go on without them, but no
// motion set gets an auto weight.
TEST_F(StateMachineStepTest, WithoutPlayablesTheStateStillAdvancesAndTransitions)
{
    MakeClips({1.0f, 1.0f});
    StateMachineShape shape;
    StateShape first = NumberedState(10, ClipTree(0, 2.0f));
    first.transitions = {When(1, kGo, 0.5f)};
    shape.states = {first, NumberedState(20, ClipTree(1, 1.0f))};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.output->m_Playables = nullptr;
    layer.Start();
    layer.Step(0.5f);
    // 0.5 seconds of a 2 second state.
    EXPECT_FLOAT_EQ(layer.memory->m_CurrentStatePreviousTime, 0.25f);
    EXPECT_EQ(layer.memory->m_MotionSetAutoWeightArray.Get()[0], 0.0f);
    layer.SetBool(kGo, true);
    layer.Step(0.5f);
    EXPECT_TRUE(layer.memory->m_InTransition);
    EXPECT_EQ(layer.memory->m_NextStateIndex, 1u);
    EXPECT_EQ(layer.Mixer().first.clips[0].timeSets, 0u);
}

// A first evaluation value of 1 makes Start report the Enter phase; the following step reports
// Update. The clip receives the phase, the times and the state details along with the output.
TEST_F(StateMachineStepTest, TheFirstEvaluationEntersThenEachStepUpdates)
{
    MakeClips({2.0f});
    StateMachineShape shape;
    shape.states = {NumberedState(10, ClipTree(0, 2.0f))};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.input.m_FirstEvaluation = 1;
    layer.Start();
    FakeStateMixer& mixer = layer.Mixer().Current();
    FakeClipPlayable& clip = mixer.clips[0];
    EXPECT_EQ(clip.clip, Clip(0));
    EXPECT_EQ(clip.phase, kStatePhaseEnter);
    EXPECT_EQ(layer.output->m_CurrentStatePhase, kStatePhaseEnter);
    EXPECT_EQ(mixer.weights[0], 1.0f);
    EXPECT_EQ(mixer.Fallback(), 0.0f);
    EXPECT_EQ(layer.memory->m_MotionSetAutoWeightArray.Get()[0], 1.0f);
    EXPECT_EQ(clip.state.firstEvaluation, 1);

    layer.input.m_FirstEvaluation = 2;
    layer.Step(0.5f);
    EXPECT_EQ(clip.phase, kStatePhaseUpdate);
    EXPECT_EQ(layer.output->m_CurrentStatePhase, kStatePhaseUpdate);
    EXPECT_FLOAT_EQ(layer.memory->m_CurrentStatePreviousTime, 0.25f);
    EXPECT_FLOAT_EQ(layer.memory->m_CurrentStateDuration, 2.0f);
    EXPECT_DOUBLE_EQ(clip.time, 0.5);
    // The clip gets its time before the step as well as after it: from 0 to 0.5 seconds, while the
    // state's memory holds the fraction 0.25.
    EXPECT_FLOAT_EQ(clip.previousTime, 0.0f);
    EXPECT_FLOAT_EQ(clip.state.normalizedTime, 0.25f);
    EXPECT_FLOAT_EQ(clip.state.stateDuration, 2.0f);
    EXPECT_EQ(clip.state.memory, layer.memory);
    EXPECT_EQ(clip.state.firstEvaluation, 2);
    EXPECT_EQ(clip.state.speedModifier, 1.0f);
    EXPECT_EQ(layer.Mixer().weights[0], 1.0f);
    EXPECT_EQ(layer.Mixer().weights[1], 0.0f);
    // The tree saw the controller's values.
    EXPECT_EQ(kinova_test::GetFakeBlendTreeLog().values, layer.values);
    EXPECT_EQ(kinova_test::GetFakeBlendTreeLog().valueConstant, layer.valueConstant);
    EXPECT_EQ(kinova_test::GetFakeBlendTreeLog().bindings, &m_Bindings);
}

// Speed and mirror parameters combine with the state's own values, while a finite cycle parameter
// replaces the state's offset after clamping to the range 0 to 1. A parameter that is not finite
// is ignored: the speed modifier becomes 1 and the state's offset of 0.2 applies.
TEST_F(StateMachineStepTest, ParametersDriveSpeedMirrorAndCycleOffset)
{
    MakeClips({2.0f});
    struct Case
    {
        // The first three fields are the parameter values set; the rest are the results expected
        // after one step of 0.1 seconds.
        float speed;
        bool mirror;
        float cycle;
        float modifier, duration, time;
        bool clipMirror;
        float clipCycle;
    };
    // State speed -1.5, cycle offset 0.2; the leaf's cycle offset is 0.1.
    const Case cases[] = {
        {2.0f, true, 0.3f, 2.0f, 2.0f / 3.0f, 0.15f, true, 0.9f},
        {kNaN, false, kInfinity, 1.0f, 4.0f / 3.0f, 0.075f, false, 0.3f},
        {kInfinity, false, kNaN, 1.0f, 4.0f / 3.0f, 0.075f, false, 0.3f},
        {0.5f, false, 1.7f, 0.5f, 2.0f / 0.75f, 0.0375f, false, 1.1f},
        {0.0f, false, -1.0f, 0.0f, kInfinity, 0.0f, false, 0.1f},
    };
    // The duration is the tree's 2 seconds over the absolute speed. With a parameter of 2 that is
    // 2 / (1.5 * 2), or 2/3 of a second, so a step of 0.1 moves 0.15. With 0 the duration is
    // infinite and the time stands still.
    for (const Case& c : cases)
    {
        FakeBlendTreeShape tree;
        tree.nodes = {0};
        tree.leaves = {BlendTreeLeaf{1.0f, 0, 1.0f, false, 0.1f, 0}};
        tree.duration = 2.0f;
        StateMachineShape shape;
        StateShape state = NumberedState(10, kinova_test::BuildFakeBlendTree(m_Blob.Allocator(), tree));
        state.speed = -1.5f;
        state.cycleOffset = 0.2f;
        state.speedParameter = kSpeed;
        state.mirrorParameter = kMirror;
        state.cycleOffsetParameter = kCycle;
        shape.states = {state};
        FakeStateMachineLayer& layer = Layer(shape);
        layer.SetFloat(kSpeed, c.speed);
        layer.SetBool(kMirror, c.mirror);
        layer.SetFloat(kCycle, c.cycle);
        layer.Start();
        layer.Step(0.1f);
        const StateMachineMemory& memory = *layer.memory;
        EXPECT_EQ(memory.m_CurrentStateSpeedModifier, c.modifier) << c.speed;
        EXPECT_FLOAT_EQ(memory.m_CurrentStateDuration, c.duration) << c.speed;
        EXPECT_FLOAT_EQ(memory.m_CurrentStatePreviousTime, c.time) << c.speed;
        const FakeClipPlayable& clip = layer.Mixer().Current().clips[0];
        // The clip speed holds only the state's speed times the leaf's. The parameter's share
        // travels separately as the speed modifier, so it does not show here.
        EXPECT_FLOAT_EQ(clip.leaf.clipSpeed, -1.5f) << c.speed;
        EXPECT_EQ(clip.leaf.mirror, c.clipMirror) << c.speed;
        // In the first case 0.3 from the parameter, 0.1 from the leaf and half a cycle for
        // mirroring give 0.9. In the fourth, 1.7 is clamped to 1, giving 1.1; wrapping would have
        // given 0.8.
        EXPECT_FLOAT_EQ(clip.leaf.cycleOffset, c.clipCycle) << c.speed;
        EXPECT_EQ(clip.state.stateSpeed, -1.5f) << c.speed;
        EXPECT_EQ(clip.state.speedModifier, c.modifier) << c.speed;
        EXPECT_TRUE(std::isfinite(memory.m_CurrentStatePreviousTime)) << c.speed;

        // Back to a finite speed, the times go on from where they were.
        layer.SetFloat(kSpeed, 1.0f);
        layer.Step(0.1f);
        // At speed 1 the duration is 2 / 1.5, so 0.1 seconds adds 0.075. This holds after the
        // infinite duration too, because the time stayed finite.
        EXPECT_FLOAT_EQ(memory.m_CurrentStatePreviousTime, c.time + 0.075f) << c.speed;
    }
}

// Motion sets are weighed from the last to the first, each taking its layer weight out of what the
// later ones left over.
TEST_F(StateMachineStepTest, TheDurationWeighsTheMotionSetsLaterFirst)
{
    MakeClips({1.0f});
    StateMachineShape shape;
    shape.motionSetCount = 2;
    StateShape state = NumberedState(10);
    state.blendTrees = {ClipTree(0, 2.0f), ClipTree(0, 4.0f)};
    state.blendTreeIndices = {0, 1};
    shape.states = {state};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.layerWeights = {1.0f, 0.25f};
    layer.input.m_MotionSetLayerWeights = layer.layerWeights.data();
    layer.Start();
    // 0.25 of 4, then the remaining 0.75 of 2.
    EXPECT_FLOAT_EQ(layer.memory->m_CurrentStateDuration, 2.5f);
}

// A state of speed 0 has an infinite duration, so any step is a zero share of it and the fade
// makes no progress from time alone. With no exit time there is no overshoot either.
TEST_F(StateMachineStepTest, ATransitionOutOfAFrozenStateGainsOnlyItsOvershoot)
{
    MakeClips({1.0f, 1.0f});
    StateMachineShape shape;
    StateShape frozen = NumberedState(10, ClipTree(0, 1.0f));
    frozen.speed = 0.0f;
    frozen.transitions = {When(1, kGo, 0.5f)};
    shape.states = {frozen, NumberedState(20, ClipTree(1, 1.0f))};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.Start();
    layer.Step(0.1f);
    EXPECT_EQ(layer.memory->m_CurrentStateDuration, kInfinity);
    EXPECT_EQ(layer.memory->m_CurrentStatePreviousTime, 0.0f);
    layer.SetBool(kGo, true);
    // The first of these steps fires the transition and leaves the destination at 0; the other
    // four advance it by 0.1 each, giving 0.4.
    for (int i = 0; i < 5; ++i)
        layer.Step(0.1f);
    EXPECT_TRUE(layer.memory->m_InTransition);
    EXPECT_EQ(layer.memory->m_TransitionTime, 0.0f);
    EXPECT_EQ(layer.memory->m_CurrentStatePreviousTime, 0.0f);
    EXPECT_FLOAT_EQ(layer.memory->m_NextStatePreviousTime, 0.4f);
}

// The same firing is measured once against a duration in seconds and once against one in lengths
// of the source. The part of the step past the exit time counts for both the transition and the
// destination.
TEST_F(StateMachineStepTest, TransitionProgressInSecondsOrInTheSourcesLength)
{
    MakeClips({2.0f, 4.0f});
    struct Case
    {
        const char* name;
        bool fixed;
        float duration;
        // Transition progress right after firing and after one more step. In seconds: 0.2 / 2 =
        // 0.1, then 0.3 / 2 more makes 0.25. In lengths: 0.1 / 0.5 = 0.2, then 0.15 / 0.5 more
        // makes 0.5.
        float atStart, afterOne;
    };
    // It fires 0.1 past its exit time in a state of 2 seconds; each step
    // is 0.3 seconds.
    const Case cases[] = {
        {"in seconds", true, 2.0f, 0.1f, 0.25f},
        {"in lengths of the source", false, 0.5f, 0.2f, 0.5f},
    };
    for (const Case& c : cases)
    {
        StateMachineShape shape;
        StateShape source = NumberedState(10, ClipTree(0, 2.0f));
        TransitionShape transition;
        transition.destination = 1;
        transition.hasExitTime = true;
        transition.exitTime = 0.5f;
        transition.fixedDuration = c.fixed;
        transition.duration = c.duration;
        transition.offset = 0.25f;
        source.transitions = {transition};
        shape.states = {source, NumberedState(20, ClipTree(1, 4.0f))};
        FakeStateMachineLayer& layer = Layer(shape);
        layer.Start();
        for (int i = 0; i < 3; ++i)
            layer.Step(0.3f);
        // Three steps reach 0.45 of the source, still short of the exit time of 0.5; the fourth
        // reaches 0.6 and fires.
        ASSERT_FALSE(layer.memory->m_InTransition) << c.name;
        layer.Step(0.3f);
        ASSERT_TRUE(layer.memory->m_InTransition) << c.name;
        const StateMachineMemory& memory = *layer.memory;
        EXPECT_NEAR(memory.m_TransitionTime, c.atStart, 1e-5f) << c.name;
        EXPECT_EQ(memory.m_FixedTransition, c.fixed) << c.name;
        // The destination starts at its offset plus the overshoot's 0.2 s.
        EXPECT_NEAR(memory.m_NextStatePreviousTime, 0.3f, 1e-5f) << c.name;
        EXPECT_FALSE(memory.m_ActiveGotoState) << c.name;
        EXPECT_EQ(layer.request.m_TimeOffset, 0.0f) << c.name;
        const FakeClipPlayable& next = layer.Mixer().Next().clips[0];
        EXPECT_EQ(next.clip, Clip(1)) << c.name;
        // 0.3 of the destination's 4 seconds.
        EXPECT_NEAR(next.time, 1.2, 1e-5) << c.name;
        // The previous time lies one whole step of 0.3 seconds back, although the destination
        // began at 1.0 second and gained only 0.2.
        EXPECT_NEAR(next.previousTime, 0.9f, 1e-5f) << c.name;
        EXPECT_EQ(next.phase, kStatePhaseEnter) << c.name;
        EXPECT_EQ(layer.output->m_NextStatePhase, kStatePhaseEnter) << c.name;
        layer.Step(0.3f);
        EXPECT_NEAR(memory.m_TransitionTime, c.afterOne, 1e-5f) << c.name;
        EXPECT_EQ(layer.output->m_NextStatePhase, kStatePhaseUpdate) << c.name;
        EXPECT_EQ(next.phase, kStatePhaseUpdate) << c.name;
    }
}

// Input weights and auto weights answer different questions. The inputs fade only where both sides
// or neither fill the motion set, while the auto weight adds up the fade shares of the sides that
// do fill it.
TEST_F(StateMachineStepTest, ACrossFadeWeighsTheMotionSetsEachSideFills)
{
    MakeClips({1.0f});
    StateMachineShape shape;
    shape.motionSetCount = 4;
    // The current state moves in motion sets 0 and 1, the next in 0 and 2;
    // neither has a fallback.
    StateShape current = NumberedState(10);
    current.blendTrees = {ClipTree(0, 1.0f)};
    current.blendTreeIndices = {0, 0, -1, -1};
    current.noFallback = true;
    current.transitions = {When(1, kGo, 0.5f)};
    StateShape next = NumberedState(20);
    next.blendTrees = {ClipTree(0, 1.0f)};
    next.blendTreeIndices = {0, -1, 0, -1};
    next.noFallback = true;
    shape.states = {current, next};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.Start();
    layer.SetBool(kGo, true);
    // This step only fires the transition, at progress 0. The next one moves 0.1 of the source's
    // length, which is 0.2 of the duration of 0.5.
    layer.Step(0.1f);
    layer.SetBool(kGo, false);
    layer.Step(0.1f);
    ASSERT_TRUE(layer.memory->m_InTransition);
    ASSERT_NEAR(layer.memory->m_TransitionTime, 0.2f, 1e-6f);
    // A set filled by one side alone gives that side's input full weight, since there is nothing
    // to blend it with; its fade shows in the auto weight below instead.
    const float expected[4][2] = {{0.8f, 0.2f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.8f, 0.2f}};
    // Set 0 is filled by both sides, 0.8 + 0.2; set 1 by the current state only, 0.8; set 2 by the
    // next only, 0.2; set 3 by neither.
    const float autoWeights[4] = {1.0f, 0.8f, 0.2f, 0.0f};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(layer.Mixer(i).weights[0], expected[i][0], 1e-6f) << i;
        EXPECT_NEAR(layer.Mixer(i).weights[1], expected[i][1], 1e-6f) << i;
        EXPECT_NEAR(layer.memory->m_MotionSetAutoWeightArray.Get()[i], autoWeights[i], 1e-6f) << i;
    }
}

// Completion moves the state bookkeeping at once but leaves the mixers as they are until the
// following step, so the destination is still played from the next input when the transition ends.
TEST_F(StateMachineStepTest, ACompletedTransitionHandsOverAndTheMixersResetNextStep)
{
    MakeClips({1.0f, 1.0f});
    StateMachineShape shape;
    StateShape first = NumberedState(10, ClipTree(0, 1.0f));
    first.transitions = {When(1, kGo, 0.25f)};
    first.speedParameter = kSpeed;
    shape.states = {first, NumberedState(20, ClipTree(1, 1.0f))};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.SetFloat(kSpeed, 2.0f);
    layer.Start();
    layer.SetBool(kGo, true);
    layer.Step(0.05f);
    layer.SetBool(kGo, false);
    // 0.1 of the source per step: 0.4 per step of the transition.
    layer.Step(0.05f);
    layer.Step(0.05f);
    StateMachineMemory& memory = *layer.memory;
    ASSERT_TRUE(memory.m_InTransition);
    // Kept from before the completing step, because that step overwrites the current state's
    // fields with those of the destination.
    const float sourceTime = memory.m_CurrentStatePreviousTime;
    FakeStateMixer& sourceMixer = layer.Mixer().Current();
    layer.Step(0.05f);
    EXPECT_TRUE(layer.output->m_Completed);
    EXPECT_EQ(layer.output->m_CurrentStatePhase, kStatePhaseExit);
    EXPECT_EQ(sourceMixer.clips[0].phase, kStatePhaseExit);
    // The source's final values move to the exit fields, including this last step's advance of 0.1
    // and its duration of 1 / 2 seconds.
    EXPECT_EQ(memory.m_ExitStateIndex, 0u);
    EXPECT_FLOAT_EQ(memory.m_ExitStatePreviousTime, sourceTime + 0.1f);
    EXPECT_FLOAT_EQ(memory.m_ExitStateDuration, 0.5f);
    EXPECT_EQ(memory.m_ExitStateSpeedModifier, 2.0f);
    EXPECT_EQ(memory.m_CurrentStateIndex, 1u);
    EXPECT_FLOAT_EQ(memory.m_CurrentStatePreviousTime, memory.m_NextStatePreviousTime);
    EXPECT_FLOAT_EQ(memory.m_CurrentStateDuration, 1.0f);
    EXPECT_EQ(memory.m_CurrentStateSpeedModifier, 1.0f);
    EXPECT_FALSE(memory.m_InTransition);
    EXPECT_FALSE(memory.m_InDynamicTransition);
    EXPECT_EQ(memory.m_TransitionTime, 0.0f);
    EXPECT_EQ(memory.m_TransitionIndex, -1);
    EXPECT_EQ(memory.m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(memory.m_TransitionOffset, 0.0f);
    EXPECT_TRUE(memory.m_CleanAfterTransition);
    EXPECT_EQ(layer.Mixer().resets, 0u);

    // The pending clean-up runs now: the destination's clip is bound on the current side with full
    // weight and the next side is emptied.
    layer.Step(0.05f);
    EXPECT_EQ(layer.Mixer().resets, 1u);
    EXPECT_FALSE(memory.m_CleanAfterTransition);
    EXPECT_EQ(layer.Mixer().Current().clips[0].clip, Clip(1));
    EXPECT_EQ(layer.Mixer().Next().clips[0].clip, nullptr);
    EXPECT_EQ(layer.Mixer().weights[0], 1.0f);
    EXPECT_EQ(layer.output->m_CurrentStatePhase, kStatePhaseUpdate);
}

// Firing and completing fall in one step, so the destination reports Enter while memory already
// names it as the current state.
TEST_F(StateMachineStepTest, ADurationZeroTransitionCompletesAsItStarts)
{
    MakeClips({1.0f, 1.0f});
    StateMachineShape shape;
    StateShape first = NumberedState(10, ClipTree(0, 1.0f));
    first.transitions = {When(1, kGo, 0.0f)};
    shape.states = {first, NumberedState(20, ClipTree(1, 1.0f))};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.Start();
    layer.SetBool(kGo, true);
    layer.Step(0.1f);
    EXPECT_TRUE(layer.output->m_Completed);
    EXPECT_EQ(layer.output->m_NextStatePhase, kStatePhaseEnter);
    EXPECT_EQ(layer.memory->m_CurrentStateIndex, 1u);
    // The mixers have not been reset yet, so the destination still sits on input 1 and carries the
    // whole weight there.
    EXPECT_EQ(layer.Mixer().weights[1], 1.0f);
}

// The first interruption moves the blend in progress to a spare mixer and freezes the source. A
// second one reuses that arrangement, so the mixers are rearranged only once however often the
// transition is replaced.
TEST_F(StateMachineStepTest, AnInterruptionFreezesTheSourceOnce)
{
    MakeClips({1.0f, 1.0f, 1.0f});
    StateMachineShape shape;
    StateShape first = NumberedState(10, ClipTree(0, 1.0f));
    TransitionShape toSecond = When(1, kGo, 0.5f);
    toSecond.interruptionSource = kInterruptionSource;
    TransitionShape toThird = When(2, kGoOther, 0.5f);
    // While this transition runs, interruptions are looked for in its destination. That is why the
    // third state's own transition wins later, though both conditions on kGoOther hold.
    toThird.interruptionSource = kInterruptionDestination;
    first.transitions = {toSecond, toThird};
    first.footIK = true;
    StateShape third = NumberedState(30, ClipTree(2, 1.0f));
    third.transitions = {When(1, kGoOther, 0.5f)};
    shape.states = {first, NumberedState(20, ClipTree(1, 1.0f)), third};
    FakeStateMachineLayer& layer = Layer(shape);
    StateMachineMemory& memory = *layer.memory;
    FakeMotionSetMixer& mixer = layer.Mixer();
    layer.Start();
    layer.SetBool(kGo, true);
    layer.Step(0.1f);
    layer.SetBool(kGo, false);
    layer.Step(0.1f);
    ASSERT_NEAR(memory.m_TransitionTime, 0.2f, 1e-6f);
    const float nextTime = memory.m_NextStatePreviousTime;
    EXPECT_FALSE(layer.output->m_Interrupted);

    layer.SetBool(kGoOther, true);
    layer.Step(0.1f);
    EXPECT_TRUE(layer.output->m_Interrupted);
    EXPECT_EQ(layer.output->m_InterruptedStatePhase, kStatePhaseExit);
    // The new transition leads to state 2, while the abandoned destination, state 1, moves to the
    // interrupted fields with the time it had before this step.
    EXPECT_EQ(memory.m_NextStateIndex, 2u);
    EXPECT_EQ(memory.m_InterruptedStateIndex, 1u);
    EXPECT_FLOAT_EQ(memory.m_InterruptedStatePreviousTime, nextTime);
    EXPECT_TRUE(memory.m_InInterruptedTransition);
    EXPECT_EQ(mixer.interrupts, 1u);
    EXPECT_TRUE(mixer.lastInterruptFootIK);
    EXPECT_EQ(mixer.spareIndex, 0);
    // The spare is marked once for each interruption, not for each step: the plain step further
    // down adds no mark and the second interruption makes it 2.
    EXPECT_EQ(mixer.spare.marks, 1u);
    EXPECT_EQ(mixer.Next().clips[0].clip, Clip(2));
    EXPECT_EQ(CountWeightedInputs(*layer.output, memory, 0, kCurrentState), 1u);
    EXPECT_EQ(memory.m_TransitionTime, 0.0f);

    // The source no longer advances; the new transition fades from input 0.
    layer.SetBool(kGoOther, false);
    // Progress still grows by 0.1 / 0.5 although the source's time stands still, unlike a source
    // whose speed is 0.
    const float frozen = memory.m_CurrentStatePreviousTime;
    layer.Step(0.1f);
    EXPECT_EQ(memory.m_CurrentStatePreviousTime, frozen);
    EXPECT_EQ(layer.output->m_CurrentStatePhase, kStatePhaseUpdate);
    EXPECT_FALSE(layer.output->m_Interrupted);
    EXPECT_NEAR(memory.m_TransitionTime, 0.2f, 1e-6f);
    EXPECT_NEAR(mixer.weights[0], 0.8f, 1e-6f);
    EXPECT_NEAR(mixer.weights[1], 0.2f, 1e-6f);

    // C's own transition interrupts again: the mixers stay as they are.
    layer.SetBool(kGoOther, true);
    layer.Step(0.1f);
    EXPECT_EQ(memory.m_NextStateIndex, 1u);
    EXPECT_TRUE(layer.output->m_Interrupted);
    EXPECT_EQ(mixer.interrupts, 1u);
    EXPECT_EQ(mixer.spare.marks, 2u);

    // Completion and the reset end the interrupted arrangement.
    layer.SetBool(kGoOther, false);
    // Bounded, so a transition that never completes fails the assertion below instead of hanging
    // the test.
    for (int i = 0; i < 20 && memory.m_InTransition; ++i)
        layer.Step(0.1f);
    ASSERT_FALSE(memory.m_InTransition);
    // Completion alone does not undo the arrangement; the mixer reset in the step after it does.
    layer.Step(0.1f);
    EXPECT_FALSE(memory.m_InInterruptedTransition);
    EXPECT_EQ(mixer.spareIndex, 2);
    EXPECT_EQ(memory.m_CurrentStateIndex, 1u);
}

// A jump names its target by identifier and brings its own offset, duration and starting progress,
// so the memory records no transition index and no source state index.
TEST_F(StateMachineStepTest, AJumpRequestStartsADynamicTransition)
{
    MakeClips({1.0f, 1.0f, 1.0f});
    StateMachineShape shape;
    StateShape first = NumberedState(10, ClipTree(0, 1.0f));
    first.transitions = {When(1, kGo, 0.5f)};
    shape.states = {first, NumberedState(20, ClipTree(1, 1.0f)), NumberedState(30, ClipTree(2, 1.0f))};
    FakeStateMachineLayer& layer = Layer(shape);
    StateMachineMemory& memory = *layer.memory;
    layer.Start();

    // No state has this identifier. The request stays active and nothing starts, and the next call
    // to Jump replaces it.
    layer.Jump(999);
    layer.Step(0.1f);
    EXPECT_TRUE(memory.m_ActiveGotoState);
    EXPECT_FALSE(memory.m_InTransition);

    // By the state's full path identifier; a transition that holds does not
    // fire in a dynamic transition.
    layer.SetBool(kGo, true);
    layer.Jump(32, 0.25f, 0.5f, 0.1f);
    layer.Step(0.1f);
    EXPECT_FALSE(memory.m_ActiveGotoState);
    EXPECT_TRUE(memory.m_InTransition);
    EXPECT_TRUE(memory.m_InDynamicTransition);
    EXPECT_EQ(memory.m_NextStateIndex, 2u);
    EXPECT_EQ(memory.m_TransitionIndex, -1);
    EXPECT_EQ(memory.m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(memory.m_TransitionDuration, 0.5f);
    EXPECT_EQ(memory.m_TransitionOffset, 0.25f);
    // The source's own time after two steps of 0.1 in a 1 second state.
    EXPECT_FLOAT_EQ(memory.m_TransitionStartTime, 0.2f);
    // A jump advances in the step that starts it: the requested 0.1 plus 0.1 / 0.5 gives 0.3. The
    // destination likewise goes from its offset of 0.25 to 0.35.
    EXPECT_FLOAT_EQ(memory.m_TransitionTime, 0.3f);
    EXPECT_FLOAT_EQ(memory.m_NextStatePreviousTime, 0.35f);
    EXPECT_FALSE(memory.m_FixedTransition);
    EXPECT_EQ(layer.output->m_NextStatePhase, kStatePhaseEnter);
    EXPECT_FALSE(layer.output->m_Interrupted);
    const FakeClipPlayable& next = layer.Mixer().Next().clips[0];
    EXPECT_EQ(next.clip, Clip(2));
    EXPECT_NEAR(next.previousTime, 0.25f, 1e-6f);
    layer.Step(0.1f);
    EXPECT_EQ(memory.m_NextStateIndex, 2u);
    EXPECT_FLOAT_EQ(memory.m_TransitionTime, 0.5f);

    // A negative duration completes at once.
    layer.Jump(20, 0.0f, -1.0f);
    layer.Step(0.1f);
    // The jump still in progress counts as interrupted, and its replacement finishes in the same
    // step, so both flags are set together.
    EXPECT_TRUE(layer.output->m_Interrupted);
    EXPECT_TRUE(layer.output->m_Completed);
    EXPECT_EQ(memory.m_CurrentStateIndex, 1u);
}

// The fallback is all or nothing: it takes full weight when no clip has any, and none as soon as
// one does, even at 0.5. States with noFallback stay empty instead.
TEST_F(StateMachineStepTest, AStateWithoutWeightedClipsFallsBack)
{
    MakeClips({1.0f});
    struct Case
    {
        bool tree;
        float weight;
        bool noFallback;
        float fallback;
    };
    const Case cases[] = {
        {true, 0.0f, false, 1.0f},  {true, 0.5f, false, 0.0f}, {true, 0.0f, true, 0.0f},
        {false, 0.0f, false, 1.0f}, {false, 0.0f, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        FakeBlendTreeShape tree;
        tree.nodes = {0};
        tree.leaves = {BlendTreeLeaf{1.0f, 0, 1.0f, false, 0.0f, 0}};
        // Lets each case set the tree's weight through a parameter, so a tree that is present can
        // still give its clip no weight.
        tree.weightParameter = kWeight;
        StateShape state =
            NumberedState(10, c.tree ? kinova_test::BuildFakeBlendTree(m_Blob.Allocator(), tree) : nullptr);
        state.noFallback = c.noFallback;
        StateMachineShape shape;
        shape.states = {state};
        FakeStateMachineLayer& layer = Layer(shape);
        layer.SetFloat(kWeight, c.weight);
        layer.Start();
        layer.Step(0.1f);
        const FakeStateMixer& mixer = layer.Mixer().Current();
        EXPECT_EQ(mixer.Fallback(), c.fallback) << c.tree << c.weight << c.noFallback;
        // One mark comes from Start and one from Step.
        EXPECT_EQ(mixer.fallback.marks, c.fallback == 1.0f ? 2u : 0u) << c.tree << c.weight << c.noFallback;
        EXPECT_EQ(layer.output->m_Fallback, c.fallback == 1.0f) << c.tree << c.weight << c.noFallback;
        // A motion set counts as filled by the fallback as well as by a weighted clip, and a clip
        // weight of 0.5 still gives an auto weight of 1.
        EXPECT_EQ(layer.memory->m_MotionSetAutoWeightArray.Get()[0],
                  c.fallback == 1.0f || c.weight > 0.0f ? 1.0f : 0.0f);
    }
}

// The state's mirror flag flips each leaf's own flag, so a leaf that is already mirrored plays
// plain. The half cycle follows the state's flag and is added to both leaves.
TEST_F(StateMachineStepTest, AMirroredStateShiftsItsClipsHalfACycle)
{
    MakeClips({1.0f, 1.0f});
    FakeBlendTreeShape tree;
    tree.nodes = {-1, 0, 1};
    tree.leaves = {BlendTreeLeaf{0.5f, 0, 1.0f, false, 0.1f, 0}, BlendTreeLeaf{0.5f, 1, 2.0f, true, 0.2f, 1}};
    StateShape state = NumberedState(10, kinova_test::BuildFakeBlendTree(m_Blob.Allocator(), tree));
    state.mirror = true;
    state.speed = 1.5f;
    state.loop = true;
    StateMachineShape shape;
    shape.states = {state};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.Start();
    const FakeStateMixer& mixer = layer.Mixer().Current();
    EXPECT_EQ(mixer.weights[0], 0.5f);
    EXPECT_EQ(mixer.weights[1], 0.5f);
    const FakeClipPlayable& plain = mixer.clips[0];
    const FakeClipPlayable& mirrored = mixer.clips[1];
    EXPECT_TRUE(plain.leaf.mirror);
    EXPECT_FALSE(mirrored.leaf.mirror);
    // 0.1 + 0.5 for the first leaf and 0.2 + 0.5 for the second, whatever their own mirror flags
    // say.
    EXPECT_FLOAT_EQ(plain.leaf.cycleOffset, 0.6f);
    EXPECT_FLOAT_EQ(mirrored.leaf.cycleOffset, 0.7f);
    EXPECT_FLOAT_EQ(plain.leaf.clipSpeed, 1.5f);
    // State speed 1.5 times the leaf's speed of 2.
    EXPECT_FLOAT_EQ(mirrored.leaf.clipSpeed, 3.0f);
    for (const FakeClipPlayable* clip : {&plain, &mirrored})
    {
        EXPECT_TRUE(clip->leaf.loop);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(clip->leaf.stateIds[i], 10u + uint32_t(i));
    }
}

// Nodes of -1 carry no clip and take up no input, so the leaves pack together from input 0. Inputs
// left over are unbound.
TEST_F(StateMachineStepTest, BindingPutsLeavesInNodeOrderAndUnbindsTheRest)
{
    MakeClips({1.0f, 1.0f, 1.0f, 1.0f});
    FakeBlendTreeShape tree;
    // Clip index 7 lies past the controller's clips.
    tree.nodes = {-1, 2, -1, 0, 7};
    StateMachineShape shape;
    shape.states = {NumberedState(10, kinova_test::BuildFakeBlendTree(m_Blob.Allocator(), tree))};
    FakeStateMachineLayer& layer = Layer(shape, 5);
    FakeStateMixer& mixer = layer.Mixer().Current();
    // Each input starts with a clip that the tree does not use, so an input that binding skips
    // would show up as a leftover.
    for (FakeClipPlayable& clip : mixer.clips)
        clip.clip = Clip(3);
    BindStateClips(layer.constant, layer.input, *layer.output, *layer.memory, kCurrentState);
    // Nodes 2 and 0 fill the first two inputs in node order, not in clip order. The index past the
    // end binds nothing.
    const AnimationClip* expected[] = {Clip(2), Clip(0), nullptr, nullptr, nullptr};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(mixer.clips[i].clip, expected[i]) << i;

    // More leaves than clip inputs: the inputs there are take the first.
    FakeStateMachineLayer& small = Layer(shape, 1);
    BindStateClips(small.constant, small.input, *small.output, *small.memory, kCurrentState);
    EXPECT_EQ(small.Mixer().Current().clips[0].clip, Clip(2));

    // A memory restored from a recording binds its current state again.
    FakeStateMachineLayer& restored = Layer(shape, 2);
    restored.Start();
    // Emptied by hand so that only a fresh bind during the step can bring the clip back.
    restored.Mixer().Current().clips[0].clip = nullptr;
    restored.memory->m_ResetPlayableGraph = true;
    restored.Step(0.1f);
    EXPECT_EQ(restored.Mixer().Current().clips[0].clip, Clip(2));
}

// Start follows the default state, here the second one, and evaluates it at time 0, so its weights
// and duration are valid before any step.
TEST_F(StateMachineStepTest, StartingBindsAndEvaluatesTheCurrentState)
{
    MakeClips({1.0f, 1.0f});
    StateMachineShape shape;
    shape.motionSetCount = 2;
    StateShape first = NumberedState(10);
    first.blendTrees = {ClipTree(1, 3.0f)};
    first.blendTreeIndices = {0, -1};
    first.noFallback = true;
    shape.states = {NumberedState(30), first};
    // Gives the unused first state no tree in either motion set, so the bound clip can only come
    // from the default state.
    shape.states[0].blendTreeIndices = {-1, -1};
    shape.defaultState = 1;
    FakeStateMachineLayer& layer = Layer(shape);
    layer.Start();
    EXPECT_EQ(layer.Mixer(0).Current().clips[0].clip, Clip(1));
    EXPECT_EQ(layer.Mixer(0).Current().weights[0], 1.0f);
    EXPECT_FLOAT_EQ(layer.memory->m_CurrentStateDuration, 3.0f);
    EXPECT_EQ(layer.memory->m_CurrentStatePreviousTime, 0.0f);
    EXPECT_EQ(layer.memory->m_MotionSetAutoWeightArray.Get()[0], 1.0f);
    // The second motion set has no tree and the state has no fallback, so nothing fills it.
    EXPECT_EQ(layer.memory->m_MotionSetAutoWeightArray.Get()[1], 0.0f);
    // The first evaluation value was not set to 1 here, so starting reports Update rather than
    // Enter.
    EXPECT_EQ(layer.output->m_CurrentStatePhase, kStatePhaseUpdate);
    EXPECT_EQ(layer.Mixer(0).Current().clips[0].phase, kStatePhaseUpdate);
}

// Losing the host in the middle of a transition makes the step return early, so memory is left
// partly set up and the caller sees exactly the fields written before the message.
TEST_F(StateMachineStepTest, AHostLostAfterAMessageEndsTheStep)
{
    MakeClips({1.0f, 1.0f});
    StateMachineShape shape;
    StateShape first = NumberedState(10, ClipTree(0, 1.0f));
    // The destination is the first selector rather than a state, so the target must be resolved
    // through the selector's entry for state 1.
    first.transitions = {When(kSelectorDestinationBase, kGo, 0.5f)};
    shape.states = {first, NumberedState(20, ClipTree(1, 1.0f))};
    shape.selectors = {SelectorShape{70, true, {{1, {}}}}};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.Start();
    layer.SetBool(kGo, true);
    layer.host.loseAfterMessages = 1;
    layer.Step(0.1f);
    const StateMachineMemory& memory = *layer.memory;
    EXPECT_EQ(layer.host.messages.size(), 1u);
    // The transition is flagged as running, but the destination, its phase, its clip and its
    // weight were not filled in, and the parameter was not consumed.
    EXPECT_TRUE(memory.m_InTransition);
    EXPECT_EQ(memory.m_NextStateIndex, 0u);
    EXPECT_EQ(memory.m_TransitionIndex, -1);
    EXPECT_FALSE(memory.m_ActiveGotoState);
    EXPECT_EQ(layer.output->m_NextStatePhase, kStatePhaseNone);
    EXPECT_EQ(layer.Mixer().weights[1], 0.0f);
    EXPECT_EQ(layer.Mixer().Next().clips[0].clip, nullptr);
    EXPECT_FALSE(layer.Consumed(kGo));

    // Without a host nothing is searched.
    FakeStateMachineLayer& alone = Layer(shape);
    alone.input.m_BehaviourHost = nullptr;
    alone.Start();
    alone.SetBool(kGo, true);
    alone.Step(0.1f);
    EXPECT_FALSE(alone.memory->m_InTransition);
    // Time still advances by 0.1 of the 1 second state; only the search for transitions needs the
    // host.
    EXPECT_FLOAT_EQ(alone.memory->m_CurrentStatePreviousTime, 0.1f);
}
} // namespace statemachinesteptests
