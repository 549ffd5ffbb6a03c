/*
 * Exercises how a transition comes to fire: its conditions and exit time, the list it is found in,
 * the selectors its destination may lead through, and what is then written to the state machine's
 * memory. The fixtures build a constant in a blob, wrap it in a fake layer that owns the parameter
 * values, memory and output, and then either step the layer or call one function with a hand-made
 * context. SearchTransitions chooses the lists, the evaluation finds the first entry that fires,
 * and ResolveDestination turns its destination into a state. The memory is shared along that path,
 * so tests that start in the middle set its fields before they make the context.
 */
#include "Runtime/Animation/Kinova/StateMachine.h"

#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tests/Runtime/Animation/Kinova/StateMachineBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/StateMachineFake.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace statemachinetransitiontests
{
using namespace kinova;
using kinova_test::ConditionShape;
using kinova_test::FakeStateMachineLayer;
using kinova_test::LayoutValue;
using kinova_test::NumberedState;
using kinova_test::ScopedFakeBlendTreeServices;
using kinova_test::SelectorShape;
using kinova_test::StateMachineShape;
using kinova_test::StateShape;
using kinova_test::TestBlob;
using kinova_test::TransitionShape;

// Parameter identifiers.
enum : uint32_t
{
    kFloatOn = 1,
    kIntThree = 2,
    kBoolOn = 3,
    kTriggerOn = 4,
    kPosition = 5,
    kBoolOff = 6,
    kTriggerOff = 7,
    kTriggerSecond = 8,
    // Not part of kParameters, so looking it up finds nothing.
    kMissing = 99,
};

// Triggers are laid out as a type of their own but keep their values among the bools, which the
// trigger test below relies on when it reads m_BoolValues.
const std::vector<LayoutValue> kParameters = {
    {kFloatOn, kValueFloat},     {kIntThree, kValueInt}, {kBoolOn, kValueBool},        {kTriggerOn, kValueTrigger},
    {kPosition, kValuePosition}, {kBoolOff, kValueBool}, {kTriggerOff, kValueTrigger}, {kTriggerSecond, kValueTrigger}};

// Fields other than the destination and the conditions keep TransitionShape's defaults. Tests set
// the exit time, duration or interruption on the result when they matter.
TransitionShape When(uint32_t destination, std::vector<ConditionShape> conditions)
{
    TransitionShape transition;
    transition.destination = destination;
    transition.conditions = std::move(conditions);
    return transition;
}

// Holds for a set bool or trigger. On a float or an int it fails whatever the value, as the
// condition table shows.
ConditionShape If(uint32_t parameter)
{
    return ConditionShape{kConditionIf, parameter, 0.0f};
}

class StateMachineTransitionTest : public testing::Test
{
protected:
    // Replaces m_Layer, so a reference obtained from an earlier call is dead after the next one.
    // The constants themselves stay in the blob until the test ends.
    FakeStateMachineLayer& Layer(const StateMachineShape& shape)
    {
        const StateMachineConstant* constant = kinova_test::BuildStateMachine(m_Blob.Allocator(), shape);
        // An expectation, not an assertion: gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_NE(constant, nullptr);
        m_Layer = std::make_unique<FakeStateMachineLayer>(*constant, kParameters, 2);
        EXPECT_TRUE(m_Layer->IsComplete());
        FakeStateMachineLayer& layer = *m_Layer;
        // kBoolOff and kTriggerOff are not written here and count as clear. Tests that want
        // kTriggerOn or kBoolOn clear have to reset them before the first step.
        layer.SetFloat(kFloatOn, 2.5f);
        layer.SetInt(kIntThree, 3);
        layer.SetBool(kBoolOn, true);
        layer.SetBool(kTriggerOn, true);
        layer.SetBool(kTriggerSecond, true);
        return layer;
    }

    // A context over the layer, as the step makes one before its search.
    std::unique_ptr<StateMachineStepContext> Context(FakeStateMachineLayer& layer)
    {
        auto context = std::make_unique<StateMachineStepContext>(layer.constant, layer.input, *layer.output,
                                                                 *layer.memory, *layer.workspace);
        // Both values are copied from the memory at this moment. Set up the memory before calling
        // this; later changes to it do not reach the context.
        context->wasInTransition = layer.memory->m_InTransition;
        context->startTime = layer.memory->m_CurrentStatePreviousTime;
        return context;
    }

    // The order of the members matters at the end of a test: the layer goes first, while the
    // constant in the blob and the fake services it uses still exist.
    ScopedFakeBlendTreeServices m_Services;
    TestBlob m_Blob;
    std::unique_ptr<FakeStateMachineLayer> m_Layer;
};

TEST_F(StateMachineTransitionTest, ConditionsByModeAndParameterType)
{
    // No states are needed, since a condition is evaluated from the parameter layout and the
    // values alone.
    FakeStateMachineLayer& layer = Layer(StateMachineShape());
    struct Case
    {
        uint32_t mode, parameter;
        float threshold;
        bool expected;
    };
    // If and IfNot work on bools and triggers, Greater and Less on floats and ints, Equals and
    // NotEqual on ints. A mode that does not suit the type is false, so IfNot is not the opposite
    // of If: both are false for kFloatOn. Greater and Less are strict, and an int is compared with
    // the threshold as it stands: 3 is greater than 2.5, and 3 does not equal 3.5.
    const Case cases[] = {
        {kConditionIf, kBoolOn, 0, true},
        {kConditionIf, kBoolOff, 0, false},
        {kConditionIf, kTriggerOn, 0, true},
        {kConditionIf, kTriggerOff, 0, false},
        {kConditionIfNot, kBoolOn, 0, false},
        {kConditionIfNot, kBoolOff, 0, true},
        {kConditionIfNot, kTriggerOff, 0, true},
        {kConditionIf, kFloatOn, 0, false},
        {kConditionIf, kIntThree, 0, false},
        {kConditionIfNot, kFloatOn, 0, false},
        {kConditionGreater, kFloatOn, 2.0f, true},
        {kConditionGreater, kFloatOn, 2.5f, false},
        {kConditionLess, kFloatOn, 3.0f, true},
        {kConditionLess, kFloatOn, 2.5f, false},
        {kConditionGreater, kIntThree, 2.5f, true},
        {kConditionLess, kIntThree, 3.0f, false},
        {kConditionLess, kIntThree, 3.5f, true},
        {kConditionGreater, kBoolOn, -1.0f, false},
        {kConditionGreater, kPosition, -1.0f, false},
        {kConditionEquals, kIntThree, 3.0f, true},
        {kConditionEquals, kIntThree, 3.5f, false},
        {kConditionEquals, kFloatOn, 2.5f, false},
        {kConditionNotEqual, kIntThree, 4.0f, true},
        {kConditionNotEqual, kIntThree, 3.0f, false},
        {kConditionNotEqual, kFloatOn, 1.0f, false},
        {kConditionEquals, kBoolOn, 1.0f, false},
        {0, kBoolOn, 0, false},
        {5, kFloatOn, 0, false},
        {8, kIntThree, 3.0f, false},
        {100, kTriggerOn, 0, false},
    };
    for (const Case& c : cases)
    {
        const ConditionConstant condition{c.mode, c.parameter, c.threshold};
        EXPECT_EQ(EvaluateCondition(condition, layer.valueConstant, layer.values), c.expected)
            << "mode " << c.mode << " parameter " << c.parameter << " threshold " << c.threshold;
    }
    // A missing parameter makes the condition false in each of these modes, the negative ones
    // included.
    for (uint32_t mode = 0; mode < 10; ++mode)
        EXPECT_FALSE(EvaluateCondition(ConditionConstant{mode, kMissing, 0.0f}, layer.valueConstant, layer.values));
    // The same condition is true in the table above, so the result here comes from the null
    // layout.
    EXPECT_FALSE(EvaluateCondition(ConditionConstant{kConditionIf, kBoolOn, 0.0f}, nullptr, layer.values));
}

TEST_F(StateMachineTransitionTest, ExitTimesAndConditions)
{
    FakeStateMachineLayer& layer = Layer(StateMachineShape());
    struct Case
    {
        const char* name;
        bool hasExit;
        // Times are counted in loops of the state: 2.6 is 0.6 of the way through the third loop.
        float exit, previous, current;
        // Conditions come on top of an exit time: both must be met in the same step. Without an
        // exit time an empty list does not fire, otherwise such a transition would start at once.
        std::vector<ConditionShape> conditions;
        bool fired;
        // How far the current time has gone past the exit point, and 0 when nothing fired or there
        // is no exit time.
        float overshoot;
    };
    // An exit time up to 1 comes round in each loop. With exit 0.5, going from 1.8 to 2.6 passes
    // 2.5 and overshoots by 0.1, while 1.6 to 2.4 lies between 1.5 and 2.5 and fires nothing. An
    // exit time above 1 is a single point: 2.5 is met from 2.4 to 2.6 but not again from 3.4 to
    // 3.6.
    const Case cases[] = {
        {"in the loop", true, 0.75f, 0.5f, 0.8f, {}, true, 0.05f},
        {"into the next loop", true, 0.5f, 1.8f, 2.6f, {}, true, 0.1f},
        {"past it in one loop", true, 0.75f, 0.8f, 0.9f, {}, false, 0.0f},
        {"in a later loop", true, 0.5f, 1.2f, 1.7f, {}, true, 0.2f},
        {"across a loop, past it on both sides", true, 0.5f, 1.6f, 2.4f, {}, false, 0.0f},
        {"at the loop's end", true, 1.0f, 0.9f, 1.1f, {}, true, 0.1f},
        {"at 0 from the previous loop", true, 0.0f, 0.9f, 1.1f, {}, true, 0.1f},
        {"above 1 when passed", true, 2.5f, 2.4f, 2.6f, {}, true, 0.1f},
        {"above 1 in a later loop", true, 2.5f, 3.4f, 3.6f, {}, false, 0.0f},
        {"above 1 skipped over", true, 2.5f, 1.0f, 3.0f, {}, true, 0.5f},
        {"exit reached, a condition fails", true, 0.5f, 0.4f, 0.6f, {If(kBoolOn), If(kBoolOff)}, false, 0.0f},
        {"exit reached, conditions hold", true, 0.5f, 0.4f, 0.6f, {If(kBoolOn)}, true, 0.1f},
        {"conditions hold before the exit", true, 0.5f, 0.1f, 0.2f, {If(kBoolOn)}, false, 0.0f},
        {"no exit, no conditions", false, 0.0f, 0.0f, 1.0f, {}, false, 0.0f},
        {"no exit, conditions hold", false, 0.5f, 0.4f, 0.6f, {If(kBoolOn), If(kTriggerOn)}, true, 0.0f},
        {"no exit, one fails", false, 0.0f, 0.0f, 1.0f, {If(kBoolOn), If(kBoolOff)}, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        StateMachineShape shape;
        TransitionShape transitionShape = When(0, c.conditions);
        transitionShape.hasExitTime = c.hasExit;
        transitionShape.exitTime = c.exit;
        // The any-state list is just a place to keep the transition, as the shape has no states.
        // The destination 0 is not resolved by this call.
        shape.anyState = {transitionShape};
        const StateMachineConstant* constant = kinova_test::BuildStateMachine(m_Blob.Allocator(), shape);
        TransitionTestInput input{layer.values, c.current, c.previous};
        const TransitionTestResult result =
            EvaluateTransition(*ListAt(constant->m_AnyStateTransitionConstantArray, 0), input, layer.valueConstant);
        EXPECT_EQ(result.fired, c.fired) << c.name;
        // Compared with a tolerance, since differences such as 0.8 - 0.75 are not exact in floats.
        EXPECT_NEAR(result.overshoot, c.overshoot, 1e-6f) << c.name;
    }
}

TEST_F(StateMachineTransitionTest, AnExitTimeFiresOnceInEachLoop)
{
    StateMachineShape shape;
    TransitionShape transitionShape = When(0, {});
    transitionShape.hasExitTime = true;
    transitionShape.exitTime = 0.3f;
    shape.anyState = {transitionShape};
    const StateMachineConstant* constant = kinova_test::BuildStateMachine(m_Blob.Allocator(), shape);
    const TransitionConstant& transition = *ListAt(constant->m_AnyStateTransitionConstantArray, 0);
    int fired = 0;
    float previous = 0.0f;
    // Forty steps of 0.1 cover the time from 0 to 4, so the exit is met near 0.3, 1.3, 2.3 and
    // 3.3. Some steps end almost exactly on it, which is where a loose comparison would miss it or
    // count it twice.
    for (int step = 1; step <= 40; ++step)
    {
        // Computed from the step number so that rounding does not pile up. Each step starts at the
        // very value the last one ended on, leaving no gap between them.
        const float current = float(step) * 0.1f;
        // The null values and layout are acceptable because the transition has no conditions to
        // look up.
        fired += EvaluateTransition(transition, TransitionTestInput{nullptr, current, previous}, nullptr).fired;
        previous = current;
    }
    EXPECT_EQ(fired, 4);
}

// Triggers may be marked only once the whole transition is known to fire. The first candidate's
// trigger holds but its bool does not, so kTriggerSecond stays unmarked. In the second, kTriggerOn
// is marked, while kTriggerOff, asked for being clear, and the plain bool kBoolOn are not.
TEST_F(StateMachineTransitionTest, OnlyAFiringTransitionMarksItsTriggers)
{
    StateMachineShape shape;
    shape.states = {NumberedState(10), NumberedState(20), NumberedState(30)};
    // The first needs a clear bool and is tested first; the second fires.
    shape.states[0].transitions = {
        When(1, {If(kTriggerSecond), If(kBoolOff)}),
        When(2, {If(kTriggerOn), If(kBoolOn), ConditionShape{kConditionIfNot, kTriggerOff, 0.0f}}),
    };
    // Long enough for the transition to be still running after the step of 0.1. With a duration of
    // 0 it would complete in that same step and m_InTransition would be false again.
    shape.states[0].transitions[1].duration = 0.5f;
    FakeStateMachineLayer& layer = Layer(shape);
    layer.Start();
    layer.Step(0.1f);
    EXPECT_TRUE(layer.memory->m_InTransition);
    EXPECT_EQ(layer.memory->m_NextStateIndex, 2u);
    EXPECT_TRUE(layer.Consumed(kTriggerOn));
    EXPECT_FALSE(layer.Consumed(kTriggerSecond));
    EXPECT_FALSE(layer.Consumed(kTriggerOff));
    EXPECT_FALSE(layer.Consumed(kBoolOn));
    // Still set for the other layers of the frame; the controller clears it.
    const ValueConstant* trigger = layer.Parameter(kTriggerOn);
    EXPECT_TRUE(layer.values->m_BoolValues.Get()[trigger->m_Index]);
    // Clears what was marked and nothing else: kTriggerSecond was set as well and must survive.
    layer.ClearConsumedTriggers();
    EXPECT_FALSE(layer.values->m_BoolValues.Get()[trigger->m_Index]);
    EXPECT_TRUE(layer.values->m_BoolValues.Get()[layer.Parameter(kTriggerSecond)->m_Index]);
}

TEST_F(StateMachineTransitionTest, ASelfTransitionNeedsItsFlagOutsideATransition)
{
    // State 0 leads to itself with a condition that holds, so the flag decides alone whether index
    // 0 fires or the transition index stays at -1.
    for (bool canTransitionToSelf : {false, true})
    {
        StateMachineShape shape;
        shape.states = {NumberedState(10), NumberedState(20)};
        TransitionShape self = When(0, {If(kBoolOn)});
        self.canTransitionToSelf = canTransitionToSelf;
        self.duration = 0.5f;
        shape.states[0].transitions = {self};
        FakeStateMachineLayer& layer = Layer(shape);
        layer.Start();
        layer.Step(0.1f);
        EXPECT_EQ(layer.memory->m_TransitionIndex, canTransitionToSelf ? 0 : -1) << canTransitionToSelf;
    }

    // Inside a transition the same self-transition interrupts it.
    StateMachineShape shape;
    shape.states = {NumberedState(10), NumberedState(20)};
    TransitionShape toSecond = When(1, {If(kBoolOn)});
    toSecond.duration = 0.5f;
    // Opens the source state's own list, state 0's, to the search while the transition runs.
    // Without it the second step would have nothing to interrupt with.
    toSecond.interruptionSource = kInterruptionSource;
    TransitionShape again = When(0, {If(kTriggerOn)});
    again.duration = 0.5f;
    shape.states[0].transitions = {again, toSecond};
    FakeStateMachineLayer& layer = Layer(shape);
    // Layer sets this trigger, so it has to be cleared before the first step. The second step then
    // finds it newly set.
    layer.SetBool(kTriggerOn, false);
    layer.Start();
    layer.Step(0.1f);
    ASSERT_EQ(layer.memory->m_TransitionIndex, 1);
    layer.SetBool(kTriggerOn, true);
    layer.Step(0.1f);
    // Index 0 of the same list has taken over from index 1, and the next state is state 0 itself.
    EXPECT_EQ(layer.memory->m_TransitionIndex, 0);
    EXPECT_EQ(layer.memory->m_NextStateIndex, 0u);
    EXPECT_TRUE(layer.output->m_Interrupted);
}

TEST_F(StateMachineTransitionTest, AFiredTransitionIsRecorded)
{
    struct Case
    {
        const char* name;
        bool hasExit, fixed;
        float currentDuration;
        float startTime, timeOffset;
    };
    // The exit case passes 0.5 on the way from 0.4 to 0.6, so the start is 0.5 and the remaining
    // 0.1 of a 2-second state becomes an offset of 0.2. By conditions the transition starts at the
    // time reached, 0.6, with nothing left over. An infinite duration must give 0, as 0.1 times
    // infinity would not be a usable offset.
    const Case cases[] = {
        {"exit time", true, false, 2.0f, 0.5f, 0.2f},
        {"conditions", false, true, 2.0f, 0.6f, 0.0f},
        {"exit time, infinite duration", true, false, std::numeric_limits<float>::infinity(), 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        StateMachineShape shape;
        shape.states = {NumberedState(10), NumberedState(20), NumberedState(30)};
        TransitionShape transition = When(2, {If(kBoolOn)});
        transition.hasExitTime = c.hasExit;
        transition.exitTime = 0.5f;
        transition.fixedDuration = c.fixed;
        transition.duration = 0.25f;
        transition.offset = 0.125f;
        // The first entry cannot fire, so the recorded transition index must be 1 and not simply
        // the default 0.
        shape.states[1].transitions = {When(0, {If(kBoolOff)}), transition};
        FakeStateMachineLayer& layer = Layer(shape);
        StateMachineMemory& memory = *layer.memory;
        memory.m_CurrentStateIndex = 1;
        memory.m_CurrentStateDuration = c.currentDuration;
        memory.m_CurrentStatePreviousTime = 0.4f;
        std::unique_ptr<StateMachineStepContext> context = Context(layer);
        // The context was made while the memory held 0.4 and keeps that as its start time; the
        // memory then moves on to 0.6, the time reached. The input below carries the same pair.
        memory.m_CurrentStatePreviousTime = 0.6f;
        const TransitionTestInput input{layer.values, 0.6f, 0.4f};
        ASSERT_TRUE(EvaluateTransitionList(ListAt(layer.constant.m_StateConstantArray, 1)->m_TransitionConstantArray, 2,
                                           input, *context, 1))
            << c.name;
        EXPECT_TRUE(memory.m_InTransition) << c.name;
        EXPECT_EQ(memory.m_TransitionType, 1u) << c.name;
        EXPECT_EQ(memory.m_NextStateIndex, 2u) << c.name;
        EXPECT_EQ(memory.m_TransitionIndex, 1) << c.name;
        EXPECT_EQ(memory.m_TransitionSourceStateIndex, 1) << c.name;
        EXPECT_EQ(memory.m_TransitionDuration, 0.25f) << c.name;
        EXPECT_EQ(memory.m_TransitionOffset, 0.125f) << c.name;
        EXPECT_EQ(memory.m_TransitionTime, 0.0f) << c.name;
        EXPECT_FLOAT_EQ(memory.m_TransitionStartTime, c.startTime) << c.name;
        // Starting a transition also fills a request for going to the new state: the flag is
        // raised, the state identifier in the request is 0, and its normalized time is the
        // transition's offset, 0.125.
        EXPECT_TRUE(memory.m_ActiveGotoState) << c.name;
        EXPECT_EQ(memory.m_FixedTransition, c.fixed) << c.name;
        EXPECT_EQ(layer.request.m_StateID, 0u) << c.name;
        EXPECT_EQ(layer.request.m_NormalizedTime, 0.125f) << c.name;
        EXPECT_NEAR(layer.request.m_TimeOffset, c.timeOffset, 1e-6f) << c.name;
        EXPECT_EQ(layer.output->m_NextStatePhase, kStatePhaseEnter) << c.name;
        EXPECT_TRUE(context->transitionFired) << c.name;
    }
}

TEST_F(StateMachineTransitionTest, ANegativeDurationIsRecordedAsZero)
{
    StateMachineShape shape;
    shape.states = {NumberedState(10), NumberedState(20)};
    TransitionShape transition = When(1, {If(kBoolOn)});
    // Judged by its effect: the transition completes within the first step, which is what a
    // duration of 0 does.
    transition.duration = -0.5f;
    shape.states[0].transitions = {transition};
    FakeStateMachineLayer& layer = Layer(shape);
    layer.Start();
    layer.Step(0.1f);
    // A transition of duration 0 completes as it starts.
    EXPECT_TRUE(layer.output->m_Completed);
    EXPECT_EQ(layer.memory->m_CurrentStateIndex, 1u);
    EXPECT_FALSE(layer.memory->m_InTransition);
}

class StateMachineSelectorTest : public StateMachineTransitionTest
{
protected:
    // States 0 to 2; state 0 leads to selector 0.
    StateMachineShape Shape(std::vector<SelectorShape> selectors)
    {
        StateMachineShape shape;
        shape.states = {NumberedState(10), NumberedState(20), NumberedState(30)};
        // Selector k is written as the base plus k, so this leads to selector 0. Tests that step
        // the layer go through it, the others call Resolve directly.
        shape.states[0].transitions = {When(kSelectorDestinationBase, {If(kBoolOn)})};
        shape.selectors = std::move(selectors);
        return shape;
    }

    uint32_t Resolve(FakeStateMachineLayer& layer, uint32_t destination)
    {
        // ResolveDestination adds bits to the type already there, so it is put back before each
        // call. Messages are not reset and pile up in the host when one layer is used for several
        // calls.
        layer.memory->m_TransitionType = kTransitionStarted;
        return ResolveDestination(layer.constant, layer.valueConstant, layer.values, destination, layer.input,
                                  *layer.memory, layer.consumptionData);
    }
};

TEST_F(StateMachineSelectorTest, EntryAndExitSelectorsLeadToStates)
{
    struct Case
    {
        const char* name;
        std::vector<SelectorShape> selectors;
        uint32_t state, type;
        // The messages expected, in the order the selectors are passed.
        std::vector<uint32_t> masks;
    };
    const uint32_t s = kSelectorDestinationBase;
    // The type starts at 1; an entry selector adds 2 and an exit selector 4, so going through both
    // gives 7. The failing cases still end at 3 with a message, because the selector had been
    // entered before its way out proved unusable, and the state falls back to 0. Unlike a state's
    // transition, a selector's transition without conditions holds.
    const Case cases[] = {
        {"entry", {{70, true, {{2, {If(kBoolOn)}}}}}, 2, 3, {kStateMachineEnterMessage}},
        {"exit", {{71, false, {{1, {}}}}}, 1, 5, {kStateMachineExitMessage}},
        {"the first that holds",
         {{70, true, {{1, {If(kBoolOff)}}, {2, {If(kTriggerOn)}}, {1, {}}}}},
         2,
         3,
         {kStateMachineEnterMessage}},
        {"entry, then exit",
         {{70, true, {{s + 1, {}}}}, {71, false, {{2, {}}}}},
         2,
         7,
         {kStateMachineEnterMessage, kStateMachineExitMessage}},
        {"none holds", {{70, true, {{2, {If(kBoolOff)}}}}}, 0, 3, {kStateMachineEnterMessage}},
        {"no transitions", {{70, true, {}}}, 0, 3, {kStateMachineEnterMessage}},
        {"a state past the states", {{70, true, {{9, {}}}}}, 0, 3, {kStateMachineEnterMessage}},
        {"a selector past the selectors", {{70, true, {{s + 5, {}}}}}, 0, 3, {kStateMachineEnterMessage}},
        {"no destination", {{70, true, {{kNoDestination, {}}}}}, 0, 3, {kStateMachineEnterMessage}},
    };
    for (const Case& c : cases)
    {
        FakeStateMachineLayer& layer = Layer(Shape(c.selectors));
        // A number other than 0, so that a message which did not carry the layer index along would
        // differ.
        layer.input.m_LayerIndex = 3;
        EXPECT_EQ(Resolve(layer, s), c.state) << c.name;
        EXPECT_EQ(layer.memory->m_TransitionType, c.type) << c.name;
        // Asserted before the loop, which indexes the host's messages by the expected count.
        ASSERT_EQ(layer.host.messages.size(), c.masks.size()) << c.name;
        for (size_t i = 0; i < c.masks.size(); ++i)
        {
            const kinova_test::FakeBehaviourHost::Message& message = layer.host.messages[i];
            EXPECT_EQ(message.mask, c.masks[i]) << c.name;
            EXPECT_EQ(message.entry, c.masks[i] == kStateMachineEnterMessage) << c.name;
            // In the table 70 marks the entry selectors and 71 the exit ones, so the identifier
            // can be derived from the mask.
            EXPECT_EQ(message.id, c.masks[i] == kStateMachineEnterMessage ? 70u : 71u) << c.name;
            EXPECT_EQ(message.layer, 3) << c.name;
        }
    }
}

// There are three states and one selector: 2 is the last valid state, 3 is past the states and
// base + 1 past the selectors, and whatever is out of range becomes state 0. No selector is
// entered on these ways, so the type stays as it was and no message goes out.
TEST_F(StateMachineSelectorTest, DirectDestinationsAreCheckedAgainstTheStates)
{
    FakeStateMachineLayer& layer = Layer(Shape({{70, true, {{2, {}}}}}));
    const std::pair<uint32_t, uint32_t> cases[] = {
        {2, 2}, {1, 1}, {3, 0}, {29999, 0}, {kNoDestination, 0}, {kSelectorDestinationBase + 1, 0}};
    for (const auto& [destination, state] : cases)
    {
        EXPECT_EQ(Resolve(layer, destination), state) << destination;
        EXPECT_EQ(layer.memory->m_TransitionType, kTransitionStarted) << destination;
    }
    EXPECT_TRUE(layer.host.messages.empty());
}

// The bit must be combined, not added: 1 + 2 + 2 would make 5, which is the type of a transition
// through an exit selector.
TEST_F(StateMachineSelectorTest, TwoEntriesInAChainSetTheEntryBitOnce)
{
    const uint32_t s = kSelectorDestinationBase;
    FakeStateMachineLayer& layer = Layer(Shape({{70, true, {{s + 1, {}}}}, {72, true, {{2, {}}}}}));
    EXPECT_EQ(Resolve(layer, s), 2u);
    EXPECT_EQ(layer.memory->m_TransitionType, kTransitionStarted | kTransitionThroughEntry);
}

TEST_F(StateMachineSelectorTest, MessagesGoOnlyToAHostWithBehavioursThatListens)
{
    struct Case
    {
        bool host, behaviours, suppressed;
        size_t messages;
    };
    // One condition changes at a time: no behaviours, messages suppressed, no host. The
    // destination is 2 in each case, since the messages are a side effect and do not take part in
    // choosing the state.
    const Case cases[] = {
        {true, true, false, 1}, {true, false, false, 0}, {true, true, true, 0}, {false, true, false, 0}};
    for (const Case& c : cases)
    {
        FakeStateMachineLayer& layer = Layer(Shape({{70, true, {{2, {}}}}}));
        layer.host.hasBehaviours = c.behaviours;
        layer.host.suppressed = c.suppressed;
        // Only the pointer in the input is dropped. The layer's own host object remains and can
        // still be asked how many messages it received.
        if (!c.host)
            layer.input.m_BehaviourHost = nullptr;
        EXPECT_EQ(Resolve(layer, kSelectorDestinationBase), 2u);
        EXPECT_EQ(layer.host.messages.size(), c.messages);
    }
}

TEST_F(StateMachineSelectorTest, AHostLostOnTheWayGivesStateZero)
{
    const uint32_t s = kSelectorDestinationBase;
    FakeStateMachineLayer& layer = Layer(Shape({{70, true, {{s + 1, {}}}}, {71, false, {{2, {}}}}}));
    // The host becomes invalid after the entry message of selector 70. The walk must notice this
    // before selector 71, so one message is counted and the state is 0 instead of 2.
    layer.host.loseAfterMessages = 1;
    EXPECT_EQ(Resolve(layer, s), 0u);
    EXPECT_EQ(layer.host.messages.size(), 1u);

    // This replaces the first layer. Here the host is lost from the start, and even a direct
    // destination of 2, which needs no selector, gives 0.
    FakeStateMachineLayer& lost = Layer(Shape({{70, true, {{2, {}}}}}));
    lost.host.valid = false;
    EXPECT_EQ(Resolve(lost, 2), 0u);
    EXPECT_TRUE(lost.host.messages.empty());
}

TEST_F(StateMachineSelectorTest, ALoopOfSelectorsEndsAtStateZeroWithOneError)
{
    const uint32_t s = kSelectorDestinationBase;
    // Selectors 0 and 1 lead to each other. The third is not part of the loop but raises the limit
    // to three, so the walk goes 70, 71, 70 and then gives up.
    FakeStateMachineLayer& layer =
        Layer(Shape({{70, true, {{s + 1, {If(kTriggerOn)}}}}, {71, false, {{s, {}}}}, {72, true, {{2, {}}}}}));
    // Has to exist before Resolve runs in order to catch the error.
    LogCapture log;
    EXPECT_EQ(Resolve(layer, s), 0u);
    EXPECT_EQ(log.Count("selector states lead to one another in a loop"), 1u);
    // At most one message per selector the constant holds.
    EXPECT_EQ(layer.host.messages.size(), 3u);
    // The trigger was used up on the way, even though the walk ended in the fallback state.
    EXPECT_TRUE(layer.Consumed(kTriggerOn));
}

// Goes the whole way through a step: kBoolOn fires state 0's transition to selector 0, and
// kTriggerOn leads on from there to state 2. The trigger belongs to the selector's transition and
// is marked like one of the state's own.
TEST_F(StateMachineSelectorTest, AFiredTransitionThroughASelectorStartsAtTheResolvedState)
{
    FakeStateMachineLayer& layer = Layer(Shape({{70, true, {{2, {If(kTriggerOn)}}}}}));
    layer.Start();
    layer.Step(0.1f);
    EXPECT_EQ(layer.memory->m_NextStateIndex, 2u);
    EXPECT_EQ(layer.memory->m_TransitionType, 3u);
    EXPECT_TRUE(layer.Consumed(kTriggerOn));
}

// States A 0, B 1, C 2, D 3. A transition A to B runs from A's list,
// index 1; each other list holds one candidate that the test enables.
class StateMachineInterruptionTest : public StateMachineTransitionTest
{
protected:
    // Kept clear of the identifiers in kParameters, because Running adds these four to a copy of
    // that list.
    enum : uint32_t
    {
        kEarlier = 20,
        kLater = 21,
        kNextList = 22,
        kAny = 23,
    };

    // Puts the layer straight into the middle of a transition by writing its memory, without
    // stepping. Like Layer it replaces m_Layer, and it sets just kBoolOn and the enabled
    // candidates.
    FakeStateMachineLayer& Running(uint32_t source, bool ordered, std::vector<uint32_t> enabled)
    {
        StateMachineShape shape;
        shape.states = {NumberedState(10), NumberedState(20), NumberedState(30), NumberedState(40)};
        // Its own conditions do not hold: it cannot fire again.
        TransitionShape running = When(1, {If(kBoolOff)});
        running.interruptionSource = source;
        running.orderedInterruption = ordered;
        running.duration = 1.0f;
        // The running transition sits between two candidates, so an ordered search can be seen to
        // reach the one before it and not the one after. kEarlier and kAny lead to state 2, kLater
        // and kNextList to state 3, so the destination tells which list won when candidates from
        // both groups are enabled.
        shape.states[0].transitions = {When(2, {If(kEarlier)}), running, When(3, {If(kLater)})};
        shape.states[1].transitions = {When(3, {If(kNextList)})};
        shape.anyState = {When(2, {If(kAny)})};
        const StateMachineConstant* constant = kinova_test::BuildStateMachine(m_Blob.Allocator(), shape);
        std::vector<LayoutValue> parameters = kParameters;
        for (uint32_t id : {kEarlier, kLater, kNextList, kAny})
            parameters.push_back({id, kValueBool});
        m_Layer = std::make_unique<FakeStateMachineLayer>(*constant, parameters, 2);
        FakeStateMachineLayer& layer = *m_Layer;
        layer.SetBool(kBoolOn, true);
        for (uint32_t id : enabled)
            layer.SetBool(id, true);
        StateMachineMemory& memory = *layer.memory;
        memory.m_InTransition = true;
        memory.m_CurrentStateIndex = 0;
        memory.m_NextStateIndex = 1;
        // These two fields must agree with the shape above: they are how the search finds the
        // running transition, and with it the interruption source and the ordered flag.
        memory.m_TransitionIndex = 1;
        memory.m_TransitionSourceStateIndex = 0;
        memory.m_CurrentStateDuration = 1.0f;
        memory.m_NextStateDuration = 1.0f;
        return layer;
    }

    // The state the search moved to, -1 when nothing fired.
    int32_t Search(FakeStateMachineLayer& layer)
    {
        // Made after Running has written the memory, because the context copies m_InTransition.
        std::unique_ptr<StateMachineStepContext> context = Context(layer);
        const bool fired = SearchTransitions(*context);
        // The interrupted flag and the return value have to say the same thing. The flag is
        // expected to be clear beforehand, so use a new layer for each search.
        EXPECT_EQ(layer.output->m_Interrupted, fired);
        return fired ? int32_t(layer.memory->m_NextStateIndex) : -1;
    }
};

TEST_F(StateMachineInterruptionTest, EachSourceSearchesItsListsInOrder)
{
    struct Case
    {
        uint32_t source;
        bool ordered;
        std::vector<uint32_t> enabled;
        int32_t destination;
    };
    // The any-state list goes first for the sources that allow interruption, so {kAny, kNextList}
    // ends at 2; kInterruptionNone and the unknown 5 do not even open that list. When ordered,
    // reaching the running transition ends the whole search: with source then destination,
    // kNextList is not reached, while with destination then source it was already tried and gives
    // 3.
    const Case cases[] = {
        {kInterruptionNone, false, {kAny, kEarlier, kNextList}, -1},
        {kInterruptionSource, false, {kAny}, 2},
        {kInterruptionSource, false, {kNextList}, -1},
        {kInterruptionSource, false, {kLater}, 3},
        {kInterruptionDestination, false, {kEarlier, kLater}, -1},
        {kInterruptionDestination, false, {kNextList}, 3},
        {kInterruptionSourceThenDestination, false, {kNextList}, 3},
        {kInterruptionSourceThenDestination, false, {kEarlier, kNextList}, 2},
        {kInterruptionDestinationThenSource, false, {kEarlier, kNextList}, 3},
        {kInterruptionDestinationThenSource, false, {kEarlier}, 2},
        {kInterruptionDestinationThenSource, false, {kAny, kNextList}, 2},
        {5, false, {kAny}, -1},
        // Ordered: the own list only up to the running transition, nothing
        // after it.
        {kInterruptionSource, true, {kLater}, -1},
        {kInterruptionSource, true, {kEarlier, kLater}, 2},
        {kInterruptionSource, true, {kAny}, 2},
        {kInterruptionSourceThenDestination, true, {kNextList}, -1},
        {kInterruptionDestinationThenSource, true, {kNextList}, 3},
        {kInterruptionDestinationThenSource, true, {kLater}, -1},
        {kInterruptionDestinationThenSource, true, {kEarlier}, 2},
        // The own list is never visited: nothing is limited.
        {kInterruptionDestination, true, {kNextList}, 3},
    };
    for (const Case& c : cases)
    {
        FakeStateMachineLayer& layer = Running(c.source, c.ordered, c.enabled);
        EXPECT_EQ(Search(layer), c.destination) << "source " << c.source << " ordered " << c.ordered;
    }
}

TEST_F(StateMachineTransitionTest, OrderedInterruptionFromAnotherStatesListLimitsNothing)
{
    // A to C runs, started from B's list (origin 2) and interruptible from
    // the destination, C: the whole of C's list is searched.
    StateMachineShape shape;
    shape.states = {NumberedState(10), NumberedState(20), NumberedState(30), NumberedState(40)};
    TransitionShape running = When(2, {If(kBoolOff)});
    running.interruptionSource = kInterruptionDestination;
    // The order counts only within the list that holds the running transition, and here that list
    // is not searched.
    running.orderedInterruption = true;
    running.duration = 1.0f;
    shape.states[1].transitions = {When(3, {If(kBoolOff)}), running};
    // The candidate that holds is at index 1, the same index as the running transition in B's
    // list. Applying that limit to C's list would cut off exactly this entry.
    shape.states[2].transitions = {When(3, {If(kBoolOff)}), When(1, {If(kBoolOn)})};
    FakeStateMachineLayer& layer = Layer(shape);
    StateMachineMemory& memory = *layer.memory;
    memory.m_InTransition = true;
    memory.m_CurrentStateIndex = 0;
    memory.m_NextStateIndex = 2;
    memory.m_TransitionIndex = 1;
    // State 1 is neither the current state, 0, nor the next one, 2, which makes this an origin of
    // 2 rather than 1.
    memory.m_TransitionSourceStateIndex = 1;
    memory.m_CurrentStateDuration = 1.0f;
    memory.m_NextStateDuration = 1.0f;
    std::unique_ptr<StateMachineStepContext> context = Context(layer);
    EXPECT_TRUE(SearchTransitions(*context));
    EXPECT_EQ(memory.m_NextStateIndex, 1u);
    EXPECT_EQ(memory.m_TransitionIndex, 1);
    // The source now names C, whose list supplied the new transition. The transition index is 1
    // both before and after, so it would not show the change by itself.
    EXPECT_EQ(memory.m_TransitionSourceStateIndex, 2);
    EXPECT_TRUE(layer.output->m_Interrupted);
}

TEST_F(StateMachineInterruptionTest, NoSearchAfterAJumpOrInADynamicTransition)
{
    // The same setup fires in the table above, so a search that finds nothing here was stopped by
    // the one field changed.
    FakeStateMachineLayer& layer = Running(kInterruptionSource, false, {kAny});
    std::unique_ptr<StateMachineStepContext> context = Context(layer);
    context->jumpStarted = true;
    EXPECT_FALSE(SearchTransitions(*context));

    // Replaces the layer that the first context was made over, so neither that context nor the
    // earlier reference may be used from here on.
    FakeStateMachineLayer& dynamic = Running(kInterruptionSource, false, {kAny});
    dynamic.memory->m_InDynamicTransition = true;
    EXPECT_EQ(Search(dynamic), -1);
}

TEST_F(StateMachineTransitionTest, TheNextStatesListUsesItsOwnTimes)
{
    // B to D by exit time 0.5, met between 0.45 and 0.55.
    StateMachineShape shape;
    shape.states = {NumberedState(10), NumberedState(20), NumberedState(30), NumberedState(40)};
    TransitionShape running = When(1, {If(kBoolOn)});
    running.interruptionSource = kInterruptionDestination;
    // The first entry places the running transition at index 1, matching the transition index
    // written into the memory below.
    shape.states[0].transitions = {When(2, {}), running};
    TransitionShape byExit = When(3, {});
    byExit.hasExitTime = true;
    byExit.exitTime = 0.5f;
    shape.states[1].transitions = {byExit};
    const StateMachineConstant* constant = kinova_test::BuildStateMachine(m_Blob.Allocator(), shape);
    // Built directly rather than through Layer, so no parameter values are set apart from the bool
    // below.
    FakeStateMachineLayer next(*constant, kParameters, 2);
    next.SetBool(kBoolOn, true);
    StateMachineMemory& memory = *next.memory;
    memory.m_InTransition = true;
    memory.m_NextStateIndex = 1;
    memory.m_TransitionIndex = 1;
    memory.m_TransitionSourceStateIndex = 0;
    // The time the next state has reached. The step covered 0.1 seconds at speed 2 over a duration
    // of 2, which is 0.1 of a loop, so it began at 0.45. The exit at 0.5 lies in between and is
    // overshot by 0.05.
    memory.m_NextStatePreviousTime = 0.55f;
    memory.m_NextStateDuration = 2.0f;
    memory.m_CurrentStateDuration = 1.0f;
    next.input.m_DeltaTime = 0.1f;
    next.input.m_Speed = 2.0f;
    std::unique_ptr<StateMachineStepContext> context = Context(next);
    EXPECT_TRUE(SearchTransitions(*context));
    EXPECT_EQ(memory.m_NextStateIndex, 3u);
    // The list that fired belongs to B, state 1, which was the next state until this search moved
    // on to D.
    EXPECT_EQ(memory.m_TransitionSourceStateIndex, 1);
    EXPECT_NEAR(context->overshoot, 0.05f, 1e-6f);
}
} // namespace statemachinetransitiontests
