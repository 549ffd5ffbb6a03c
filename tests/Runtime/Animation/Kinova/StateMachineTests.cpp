/*
 * Exercises the records around the state machine: making and releasing its memory, output and
 * workspace, the small lookups that work on them, loading a state stored with an older field name,
 * and the validity check of a built constant. Constants are described as shapes and built into the
 * fixture's TestBlob, while the runtime records come from a separate CountingAllocator, so a block
 * that was not given back shows up as a live count. The validity tests start from one valid shape
 * and damage it either before building, through the shape, or after building, by writing into the
 * finished constant.
 */
#include "Runtime/Animation/Kinova/StateMachine.h"

#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tests/Runtime/Animation/Kinova/StateMachineBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/StateMachineFake.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace statemachinetests
{
using namespace kinova;
using kinova_test::BuildFakeClipTree;
using kinova_test::BuildStateMachine;
using kinova_test::CountingAllocator;
using kinova_test::FakeBlendTreeShape;
using kinova_test::NumberedState;
using kinova_test::ScopedFakeBlendTreeServices;
using kinova_test::StateMachineShape;
using kinova_test::StateShape;
using kinova_test::TestBlob;
using kinova_test::TransitionShape;

// Builds a fake tree that matters only for its node count: TreeOfNodes(blob, 3) fills the shape
// with {-1, -1, -1}. The tree is built with the blob's allocator, the same storage the state
// machine constants of these tests use.
const BlendTreeConstant* TreeOfNodes(TestBlob& blob, uint32_t nodes)
{
    FakeBlendTreeShape shape;
    shape.nodes.assign(nodes, -1);
    return kinova_test::BuildFakeBlendTree(blob.Allocator(), shape);
}

// Leaves the remaining fields of TransitionShape at their defaults, so a test that depends on one
// of them has to set it on the returned shape.
TransitionShape To(uint32_t destination, std::vector<kinova_test::ConditionShape> conditions = {})
{
    TransitionShape transition;
    transition.destination = destination;
    transition.conditions = std::move(conditions);
    return transition;
}

class StateMachineRecordsTest : public testing::Test
{
protected:
    // Declared before the blob, so the fake services are in place before anything is built and are
    // taken down after the blob is gone.
    ScopedFakeBlendTreeServices m_Services;
    TestBlob m_Blob;
};

TEST_F(StateMachineRecordsTest, CreationSetsTheDefaults)
{
    // The default state is 2 rather than 0, so that the check of the current state index further
    // down cannot be met by memory that was merely zeroed.
    StateMachineShape shape;
    shape.states = {NumberedState(100), NumberedState(200), NumberedState(300)};
    shape.defaultState = 2;
    shape.motionSetCount = 2;
    // A state carries one blend-tree index per motion set, here two, and -1 stands for a motion
    // set without a tree. A list of another length would fail the validity check.
    for (StateShape& state : shape.states)
        state.blendTreeIndices = {-1, -1};
    const StateMachineConstant* constant = BuildStateMachine(m_Blob.Allocator(), shape);
    ASSERT_NE(constant, nullptr);

    CountingAllocator allocator;
    StateMachineMemory* memory = CreateStateMachineMemory(*constant, allocator);
    ASSERT_NE(memory, nullptr);
    // The order of the requests matters to the lines below: request 0 is the record, request 1 its
    // weight array with one float for each of the two motion sets. The size is asserted first
    // because the following lines index into the list.
    ASSERT_EQ(allocator.Requests().size(), 2u);
    EXPECT_EQ(allocator.Requests()[0].alignment, 8u);
    EXPECT_EQ(allocator.Requests()[1].size, 2 * sizeof(float));
    EXPECT_EQ(allocator.Requests()[1].alignment, 4u);
    EXPECT_EQ(memory->m_MotionSetCount, 2u);
    EXPECT_EQ(memory->m_MotionSetAutoWeightArray.Get()[0], 0.0f);
    EXPECT_EQ(memory->m_MotionSetAutoWeightArray.Get()[1], 0.0f);
    EXPECT_EQ(memory->m_CurrentStateIndex, 2u);
    // Zero is also the index of a real state, so these three fields do not by themselves say that
    // nothing is running; the transition index of -1 does that.
    EXPECT_EQ(memory->m_NextStateIndex, 0u);
    EXPECT_EQ(memory->m_ExitStateIndex, 0u);
    EXPECT_EQ(memory->m_InterruptedStateIndex, 0u);
    EXPECT_EQ(memory->m_TransitionIndex, -1);
    // A source of -1 is also the value that stands for the any-state list, so
    // IsAnyStateTransitionActive is true for fresh memory. The transition index has to be looked
    // at first.
    EXPECT_EQ(memory->m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(memory->m_TransitionType, 1u);
    // The speed modifier is among the values that start at 0, not at 1, so a reader of fresh
    // memory must not take it for a neutral factor.
    const float times[] = {memory->m_CurrentStatePreviousTime,  memory->m_NextStateDuration,
                           memory->m_CurrentStateSpeedModifier, memory->m_TransitionTime,
                           memory->m_TransitionDuration,        memory->m_TransitionOffset};
    for (float time : times)
        EXPECT_EQ(time, 0.0f);
    const bool flags[] = {memory->m_InInterruptedTransition, memory->m_InTransition,    memory->m_InDynamicTransition,
                          memory->m_ActiveGotoState,         memory->m_FixedTransition, memory->m_CleanAfterTransition,
                          memory->m_ResetPlayableGraph};
    for (bool flag : flags)
        EXPECT_FALSE(flag);

    StateMachineOutput* output = CreateStateMachineOutput(allocator);
    ASSERT_NE(output, nullptr);
    // The output is the latest thing requested, which is why its request is found at the back of
    // the list, behind the two made for the memory.
    EXPECT_EQ(allocator.Requests().back().alignment, 8u);
    EXPECT_EQ(output->m_CurrentStatePhase, 128u);
    EXPECT_EQ(output->m_NextStatePhase, 128u);
    EXPECT_EQ(output->m_InterruptedStatePhase, 128u);
    EXPECT_EQ(output->m_Playables, nullptr);
    EXPECT_FALSE(output->m_FootIK || output->m_Fallback || output->m_Interrupted || output->m_Completed);

    DestroyStateMachineOutput(output, allocator);
    DestroyStateMachineMemory(memory, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    // Both destroy functions have to accept null: the refusal test below hands them whatever a
    // failed creation returned.
    DestroyStateMachineMemory(nullptr, allocator);
    DestroyStateMachineOutput(nullptr, allocator);
}

// With no states there is nothing to hold the default index against, and with no motion sets there
// is no weight array: its pointer stays null and the number of requests drops from two to one.
TEST_F(StateMachineRecordsTest, AStateMachineWithoutStatesStartsAtTheDefaultIndex)
{
    StateMachineShape shape;
    shape.motionSetCount = 0;
    const StateMachineConstant* constant = BuildStateMachine(m_Blob.Allocator(), shape);
    CountingAllocator allocator;
    StateMachineMemory* memory = CreateStateMachineMemory(*constant, allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_CurrentStateIndex, 0u);
    EXPECT_TRUE(memory->m_MotionSetAutoWeightArray.IsNull());
    EXPECT_EQ(allocator.Requests().size(), 1u);
    DestroyStateMachineMemory(memory, allocator);
}

TEST_F(StateMachineRecordsTest, TheWorkspaceScratchFitsTheLargestReferencedTree)
{
    // Trees of 3, 7 and 9 nodes; the 9-node tree sits in a slot that no
    // motion set references, and one slot is empty.
    StateMachineShape shape;
    shape.motionSetCount = 2;
    StateShape first = NumberedState(1);
    first.blendTrees = {TreeOfNodes(m_Blob, 3), TreeOfNodes(m_Blob, 9)};
    // Slot 1, with the 9-node tree, is left out of the indices. The expected size is 7 because the
    // first state contributes 3, and the second contributes nothing for its empty slot 0 and 7 for
    // slot 1. Walking the tree slots instead of the indices would give 9.
    first.blendTreeIndices = {0, -1};
    StateShape second = NumberedState(2);
    second.blendTrees = {nullptr, TreeOfNodes(m_Blob, 7)};
    second.blendTreeIndices = {0, 1};
    shape.states = {first, second};
    const StateMachineConstant* constant = BuildStateMachine(m_Blob.Allocator(), shape);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(LargestStateBlendTreeNodeCount(*constant), 7u);

    CountingAllocator allocator;
    // The 12 is the capacity of the blend-tree outputs and is independent of the 7 above, which
    // sizes the scratch. The loop below checks that the two are not mixed up.
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*constant, 12, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_BlendTreeOutputCapacity, 12u);
    EXPECT_EQ(workspace->m_ValueConstant, nullptr);
    EXPECT_EQ(workspace->m_TriggerConsumption, nullptr);
    const MotionSetWorkspace& sets = *workspace->m_MotionSetWorkspace;
    // Asserted rather than expected, since the loop reads two entries of each array.
    ASSERT_EQ(sets.m_Count, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_NE(sets.m_BlendTreeInputs[i], nullptr);
        ASSERT_NE(sets.m_BlendTreeOutputs[i], nullptr);
        EXPECT_EQ(sets.m_BlendTreeOutputs[i]->m_Capacity, 12u);
        // The cast holds only while the fake blend-tree services are installed: they are what puts
        // a FakeBlendTreeScratch with its capacity behind this pointer.
        const auto* scratch = reinterpret_cast<const kinova_test::FakeBlendTreeScratch*>(sets.m_BlendTreeScratch[i]);
        ASSERT_NE(scratch, nullptr);
        EXPECT_EQ(scratch->capacity, 7u);
    }
    DestroyStateMachineWorkspace(workspace, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    DestroyStateMachineWorkspace(nullptr, allocator);
    DestroyMotionSetWorkspace(nullptr, allocator);
}

// Lets a creation fail at each of its allocations in turn. A first run without refusals counts the
// requests, then one run per request starts refusing there: a creation that makes two requests is
// run again with refusal at 0 and at 1.
TEST_F(StateMachineRecordsTest, ARefusedAllocationLeavesNothingBehind)
{
    StateMachineShape shape;
    shape.motionSetCount = 2;
    StateShape state = NumberedState(1);
    state.blendTreeIndices = {-1, -1};
    shape.states = {state};
    const StateMachineConstant* constant = BuildStateMachine(m_Blob.Allocator(), shape);

    using Create = std::function<bool(CountingAllocator&)>;
    // Each creator releases its record before returning and reports only whether there was one. A
    // block still live after a refused run is therefore one that the failed creation itself did
    // not give back. The creators are tried one after another through the same signature.
    const std::pair<const char*, Create> creators[] = {
        {"memory",
         [&](CountingAllocator& a)
         {
             StateMachineMemory* memory = CreateStateMachineMemory(*constant, a);
             DestroyStateMachineMemory(memory, a);
             return memory != nullptr;
         }},
        {"workspace",
         [&](CountingAllocator& a)
         {
             StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*constant, 4, a);
             DestroyStateMachineWorkspace(workspace, a);
             return workspace != nullptr;
         }},
    };
    for (const auto& [name, create] : creators)
    {
        // The count is taken from a real run instead of being written down here, so the test keeps
        // covering each request when a record gains or loses an array.
        CountingAllocator counting;
        ASSERT_TRUE(create(counting)) << name;
        const size_t requests = counting.Requests().size();
        for (size_t refused = 0; refused < requests; ++refused)
        {
            // A new allocator for each refusal keeps the request numbering at 0 and the live count
            // free of earlier runs.
            CountingAllocator allocator;
            allocator.RefuseFrom(refused);
            EXPECT_FALSE(create(allocator)) << name << " refusing request " << refused;
            EXPECT_EQ(allocator.LiveCount(), 0u) << name << " refusing request " << refused;
        }
    }
}

// Records the order in which blocks come back.
class OrderAllocator : public memory::Allocator
{
public:
    // The destroy function under test has no need to allocate, so there is nothing to hand out.
    void* Allocate(size_t, size_t) override { return nullptr; }
    // Only notes the pointer. The blocks in the test below come from the fixture's blob, so they
    // must not be released here.
    void Deallocate(void* pointer) override { freed.push_back(pointer); }
    std::vector<void*> freed;
};

// The record holds the offsets to its arrays, so it has to go last. For the case {true, false,
// true} the expected order is third array, first array, record; an array that is not set must not
// reach the allocator at all, not even as null.
TEST_F(StateMachineRecordsTest, ABlobWithThreeArraysFreesThemLastFirst)
{
    struct Case
    {
        bool first, second, third;
    };
    const Case cases[] = {{true, true, true}, {true, false, true}, {false, false, false}, {false, true, false}};
    for (const Case& c : cases)
    {
        BlobWithThreeArrays* record = m_Blob.New<BlobWithThreeArrays>();
        // Three neighbouring bytes serve as three distinct addresses. Their contents play no part.
        uint8_t* arrays = m_Blob.New<uint8_t>(3);
        std::vector<void*> expected;
        if (c.third)
        {
            record->m_Third.Set(arrays + 2);
            expected.push_back(arrays + 2);
        }
        if (c.second)
        {
            record->m_Second.Set(arrays + 1);
            expected.push_back(arrays + 1);
        }
        if (c.first)
        {
            record->m_First.Set(arrays);
            expected.push_back(arrays);
        }
        expected.push_back(record);
        OrderAllocator allocator;
        DestroyBlobWithThreeArrays(record, allocator);
        EXPECT_EQ(allocator.freed, expected);
    }
    OrderAllocator allocator;
    DestroyBlobWithThreeArrays(nullptr, allocator);
    EXPECT_TRUE(allocator.freed.empty());
}

TEST_F(StateMachineRecordsTest, StatesAreFoundByTheirFirstThreeIdentifiers)
{
    StateMachineShape shape;
    // NumberedState(100) answers to 100, 101 and 102, while 103 finds nothing. States 0 and 2
    // share their numbers on purpose: the lookup has to return the lower index, 0.
    shape.states = {NumberedState(100), NumberedState(200), NumberedState(100)};
    const StateMachineConstant* constant = BuildStateMachine(m_Blob.Allocator(), shape);
    const std::pair<uint32_t, int32_t> cases[] = {{100, 0}, {101, 0},  {102, 0}, {103, -1}, {201, 1},
                                                  {202, 1}, {203, -1}, {7, -1},  {0, -1}};
    for (const auto& [id, index] : cases)
        EXPECT_EQ(FindStateById(*constant, id), index) << id;

    const StateMachineConstant* empty = BuildStateMachine(m_Blob.Allocator(), StateMachineShape());
    EXPECT_EQ(FindStateById(*empty, 0), -1);
}

TEST_F(StateMachineRecordsTest, TheActiveTransitionComesFromItsSourceList)
{
    StateMachineShape shape;
    shape.states = {NumberedState(10), NumberedState(20)};
    // The two transitions of state 0 are alike, but the cases compare addresses, so returning the
    // entry at index 0 in place of index 1 would still be noticed.
    shape.states[0].transitions = {To(1), To(1)};
    shape.states[1].transitions = {To(0)};
    shape.anyState = {To(0), To(1)};
    const StateMachineConstant* constant = BuildStateMachine(m_Blob.Allocator(), shape);
    CountingAllocator allocator;
    StateMachineMemory* memory = CreateStateMachineMemory(*constant, allocator);

    struct Case
    {
        int32_t index, source;
        const TransitionConstant* expected;
    };
    // An index of -1 gives null whatever the source says. Otherwise a source of -1 picks the
    // any-state list and 0 or higher picks that state's own list: {1, 0} is the second transition
    // of state 0, {0, 1} the first of state 1.
    const Case cases[] = {
        {-1, -1, nullptr},
        {-1, 0, nullptr},
        {-1, 1, nullptr},
        {1, -1, ListAt(constant->m_AnyStateTransitionConstantArray, 1)},
        {0, -1, ListAt(constant->m_AnyStateTransitionConstantArray, 0)},
        {1, 0, ListAt(ListAt(constant->m_StateConstantArray, 0)->m_TransitionConstantArray, 1)},
        {0, 1, ListAt(ListAt(constant->m_StateConstantArray, 1)->m_TransitionConstantArray, 0)},
    };
    for (const Case& c : cases)
    {
        memory->m_TransitionIndex = c.index;
        memory->m_TransitionSourceStateIndex = c.source;
        EXPECT_EQ(GetActiveTransition(*constant, *memory), c.expected) << c.index << " " << c.source;
        // This follows the source alone, so it is true for the case {-1, -1} even though no
        // transition is active there.
        EXPECT_EQ(IsAnyStateTransitionActive(*memory), c.source == -1);
    }
    DestroyStateMachineMemory(memory, allocator);
}

TEST(StateMachineLookups, InterruptionPassOfEverySourceAndOrigin)
{
    // Rows are sources 0 to 5, columns origins 0 to 2.
    const int32_t expected[6][3] = {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 2}, {0, 2, 1}, {0, -1, -1}};
    for (uint32_t source = 0; source < 6; ++source)
        for (int32_t origin = 0; origin < 3; ++origin)
            EXPECT_EQ(InterruptionPassOf(source, origin), expected[source][origin]) << source << " " << origin;
}

TEST_F(StateMachineRecordsTest, AStateBlendTreeIsNullForMinusOneAndAnEmptySlot)
{
    StateMachineShape shape;
    shape.motionSetCount = 3;
    StateShape state = NumberedState(1);
    const BlendTreeConstant* tree = BuildFakeClipTree(m_Blob.Allocator(), 0);
    state.blendTrees = {nullptr, tree};
    // Covers the ways to get null next to the one that does not: motion set 0 has index -1, motion
    // set 1 points at the empty slot 0, motion set 2 reaches the tree, and motion set 3 lies past
    // the list.
    state.blendTreeIndices = {-1, 0, 1};
    shape.states = {state};
    const StateMachineConstant* constant = BuildStateMachine(m_Blob.Allocator(), shape);
    const StateConstant& built = *ListAt(constant->m_StateConstantArray, 0);
    EXPECT_EQ(GetStateBlendTree(built, 0), nullptr);
    EXPECT_EQ(GetStateBlendTree(built, 1), nullptr);
    EXPECT_EQ(GetStateBlendTree(built, 2), tree);
    EXPECT_EQ(GetStateBlendTree(built, 3), nullptr);
}

TEST(StateMachineLookups, TheHostIsLostOnlyWhenItSaysSo)
{
    // A fresh input has no host, which does not count as a lost one. Code that needs a host must
    // test the pointer as well.
    StateMachineInput input;
    EXPECT_FALSE(IsBehaviourHostLost(input));
    kinova_test::FakeBehaviourHost host;
    input.m_BehaviourHost = &host;
    EXPECT_FALSE(IsBehaviourHostLost(input));
    host.valid = false;
    EXPECT_TRUE(IsBehaviourHostLost(input));
}

// A state constant as older data stored it: the path identifier as "m_ID".
struct OldStateConstant
{
    uint32_t m_NameID = 0;
    uint32_t m_ID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    float m_Speed = 0.0f;

    // Reports the current class's name, not its own, because the rename is looked up under
    // "StateConstant". With another name here the stored tree would not match the type that reads
    // it.
    static const char* GetTypeString() { return "StateConstant"; }
    template <class T> void Transfer(T& transfer)
    {
        // The order of these lines is the stored layout: both the type tree and the bytes are
        // produced through this function.
        TRANSFER(m_NameID);
        TRANSFER(m_ID);
        TRANSFER(m_FullPathID);
        TRANSFER(m_TagID);
        TRANSFER(m_Speed);
    }
};

TEST(StateMachineTransfer, AnOldStateConstantLoadsItsPathIdentifier)
{
    // The engine start-up has to come before the registry lookup below, which depends on what
    // start-up registered.
    AnimationTests::EnsureAnimationTestEngine();
    EnsureConvertingReaderReady();
    // Registered with the animation classes at start-up.
    EXPECT_NE(FindRenamedFieldNames(GetRenamedFieldRegistry(), "StateConstant", "m_PathID"), nullptr);

    OldStateConstant stored;
    // Different numbers in the identifiers make a value that lands in the wrong field visible.
    stored.m_NameID = 11;
    stored.m_ID = 22;
    stored.m_FullPathID = 33;
    stored.m_TagID = 44;
    stored.m_Speed = 1.5f;
    TypeTree tree;
    BuildStoredTree(stored, tree);
    StateConstant state;
    // Set to something other than 0 so that a read which reset missing fields could not pass
    // unnoticed.
    state.m_CycleOffset = 0.25f;
    // The tree describes the old layout and the bytes hold the old values; the reader matches
    // fields through the tree, which is how m_ID can end up in m_PathID.
    ConvertingRead read(tree, WriteToBytes(stored));
    read.Read(state);
    EXPECT_EQ(state.m_NameID, 11u);
    EXPECT_EQ(state.m_PathID, 22u);
    EXPECT_EQ(state.m_FullPathID, 33u);
    EXPECT_EQ(state.m_TagID, 44u);
    EXPECT_EQ(state.m_Speed, 1.5f);
    // Fields the old data lacks keep their values.
    EXPECT_EQ(state.m_CycleOffset, 0.25f);
    EXPECT_EQ(state.m_BlendTreeConstantIndexArray.m_Count, 0u);
}

class StateMachineCheckTest : public StateMachineRecordsTest
{
protected:
    // Two states of two motion sets with transitions, a selector and an
    // any-state transition, all valid.
    StateMachineShape ValidShape()
    {
        StateMachineShape shape;
        shape.motionSetCount = 2;
        StateShape first = NumberedState(10);
        first.blendTrees = {BuildFakeClipTree(m_Blob.Allocator(), 0)};
        first.blendTreeIndices = {0, -1};
        // kNoDestination is a valid destination for the check, unlike an index past the states.
        first.transitions = {To(1, {{kConditionIf, 5, 0.0f}}), To(kNoDestination)};
        StateShape second = NumberedState(20);
        second.blendTreeIndices = {-1, -1};
        // Destinations from kSelectorDestinationBase upwards name selectors, so this one is
        // selector 0, the only one in the shape.
        second.transitions = {To(kSelectorDestinationBase)};
        shape.states = {first, second};
        shape.anyState = {To(0)};
        shape.selectors = {kinova_test::SelectorShape{77, true, {{1, {{kConditionIfNot, 5, 0.0f}}}}}};
        shape.defaultState = 1;
        return shape;
    }

    bool Check(const StateMachineConstant* constant)
    {
        // A constant that could not be built counts as failing. Used() is read at the time of the
        // call, so the block covers whatever has been built up to then.
        return constant != nullptr && IsStateMachineConstantValid(*constant, m_Blob.Data(), m_Blob.Used());
    }
};

TEST_F(StateMachineCheckTest, AValidConstantPasses)
{
    EXPECT_TRUE(Check(BuildStateMachine(m_Blob.Allocator(), ValidShape())));
    StateMachineShape empty;
    // A default state of 5 is accepted here because there are no states; with two states, a
    // default of 2 is refused in the next test.
    empty.defaultState = 5;
    EXPECT_TRUE(Check(BuildStateMachine(m_Blob.Allocator(), empty)));
}

TEST_F(StateMachineCheckTest, ShapesThatCannotBeSteppedFail)
{
    using Edit = std::function<void(StateMachineShape&)>;
    // The bad values sit just past a limit where possible. With two states the valid indices are 0
    // and 1, so 2 fails; with one selector, base + 1 fails. Of the negative blend-tree indices
    // only -1 has a meaning.
    const std::pair<const char*, Edit> cases[] = {
        {"destination past the states", [](StateMachineShape& s) { s.states[0].transitions[0].destination = 2; }},
        {"destination past the selectors",
         [](StateMachineShape& s) { s.states[1].transitions[0].destination = kSelectorDestinationBase + 1; }},
        {"any-state destination", [](StateMachineShape& s) { s.anyState[0].destination = 29999; }},
        {"selector destination", [](StateMachineShape& s) { s.selectors[0].transitions[0].destination = 9; }},
        {"default state", [](StateMachineShape& s) { s.defaultState = 2; }},
        {"motion-set count", [](StateMachineShape& s) { s.states[1].blendTreeIndices = {-1}; }},
        {"blend-tree index past the list",
         [](StateMachineShape& s) {
             // The first state lists one tree, so 0 is its last valid index.
             s.states[0].blendTreeIndices = {1, -1};
         }},
        {"negative blend-tree index",
         [](StateMachineShape& s) {
             s.states[0].blendTreeIndices = {-2, -1};
         }},
        {"blend tree outside the block",
         [](StateMachineShape& s)
         {
             // Static, because the address stays in the shape after the lambda has returned. It is
             // simply an address that does not belong to the blob.
             static const int outside = 0;
             s.states[0].blendTrees[0] = reinterpret_cast<const BlendTreeConstant*>(&outside);
         }},
    };
    for (const auto& [name, edit] : cases)
    {
        StateMachineShape shape = ValidShape();
        edit(shape);
        EXPECT_FALSE(Check(BuildStateMachine(m_Blob.Allocator(), shape))) << name;
    }
}

// These edits are made on the finished constant, since they are about offsets, counts and bytes in
// the block rather than about the shape it was built from.
TEST_F(StateMachineCheckTest, OffsetsAndCountsMustStayInTheBlock)
{
    using Edit = std::function<void(StateMachineConstant&)>;
    // Static storage keeps both objects outside the blob, and lets the lambdas reach them without
    // a capture.
    static StateConstant outsideState;
    static OffsetPtr<StateConstant> outsideSlot;
    const std::pair<const char*, Edit> cases[] = {
        {"state count", [](StateMachineConstant& c) { c.m_StateConstantArray.m_Count = 1u << 30; }},
        {"null state", [](StateMachineConstant& c) { c.m_StateConstantArray.m_Data.Get()[1].Set(nullptr); }},
        {"state outside", [](StateMachineConstant& c) { c.m_StateConstantArray.m_Data.Get()[0].Set(&outsideState); }},
        {"state list outside", [](StateMachineConstant& c) { c.m_StateConstantArray.m_Data.Set(&outsideSlot); }},
        {"misaligned state",
         [](StateMachineConstant& c)
         {
             // Two bytes are enough to break the alignment that the state's 32-bit fields need.
             auto* bytes = reinterpret_cast<uint8_t*>(c.m_StateConstantArray.m_Data.Get()[0].Get());
             c.m_StateConstantArray.m_Data.Get()[0].Set(reinterpret_cast<StateConstant*>(bytes + 2));
         }},
        {"condition count", [](StateMachineConstant& c)
         { ListAt(ListAt(c.m_StateConstantArray, 0)->m_TransitionConstantArray, 0)->m_Conditions.m_Count = 900000; }},
        {"null condition",
         [](StateMachineConstant& c)
         {
             ListAt(ListAt(c.m_StateConstantArray, 0)->m_TransitionConstantArray, 0)
                 ->m_Conditions.m_Data.Get()[0]
                 .Set(nullptr);
         }},
        {"blend-tree index count",
         [](StateMachineConstant& c) { ListAt(c.m_StateConstantArray, 0)->m_BlendTreeConstantIndexArray.m_Count = 3; }},
        {"selector transitions",
         [](StateMachineConstant& c) { ListAt(c.m_SelectorStateConstantArray, 0)->m_Transitions.m_Count = 70000; }},
        {"any-state list",
         [](StateMachineConstant& c) { c.m_AnyStateTransitionConstantArray.m_Data.Get()[0].Set(nullptr); }},
        {"a state's bool",
         [](StateMachineConstant& c)
         {
             uint8_t two = 2;
             // The byte is copied in because assigning 2 to a bool would store true, a valid
             // value. The cases use 2, 3 and 0x80, so looking at the lowest bit alone would not be
             // enough to refuse them.
             std::memcpy(&ListAt(c.m_StateConstantArray, 1)->m_Mirror, &two, 1);
         }},
        {"a transition's bool",
         [](StateMachineConstant& c)
         {
             uint8_t three = 3;
             std::memcpy(&ListAt(c.m_AnyStateTransitionConstantArray, 0)->m_HasExitTime, &three, 1);
         }},
        {"a selector's bool",
         [](StateMachineConstant& c)
         {
             uint8_t high = 0x80;
             std::memcpy(&ListAt(c.m_SelectorStateConstantArray, 0)->m_IsEntry, &high, 1);
         }},
        {"motion sets without states",
         [](StateMachineConstant& c)
         {
             // Without states no index list is there to contradict the motion-set count, yet that
             // count sizes the weight array in the memory, so it has to be bounded on its own.
             c.m_StateConstantArray.m_Count = 0;
             c.m_MotionSetCount = 0xFFFFFFFFu;
         }},
    };
    for (const auto& [name, edit] : cases)
    {
        StateMachineConstant* constant = BuildStateMachine(m_Blob.Allocator(), ValidShape());
        // Shows that the constant was valid before the edit, so the failure afterwards is due to
        // that edit alone.
        ASSERT_TRUE(Check(constant)) << name;
        edit(*constant);
        EXPECT_FALSE(Check(constant)) << name;
    }
    // The constant itself must lie in the block.
    StateMachineConstant* constant = BuildStateMachine(m_Blob.Allocator(), ValidShape());
    // The size given ends exactly where the constant starts: for a constant at offset 4096 the
    // block would be the bytes 0 to 4095.
    EXPECT_FALSE(IsStateMachineConstantValid(*constant, m_Blob.Data(),
                                             size_t(reinterpret_cast<uint8_t*>(constant) - m_Blob.Data())));
}
} // namespace statemachinetests
