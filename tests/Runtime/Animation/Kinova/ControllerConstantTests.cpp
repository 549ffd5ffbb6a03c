/*
 * Tests the life cycle of a controller constant and of the three blocks created from it: memory,
 * workspace and evaluation input. Each test describes a controller as a shape, builds it with the
 * blob builders, creates the block under test with a KinovaAllocator, checks its counts and
 * starting values, and destroys it through the same allocator. The fixture swaps the global
 * blend-tree services for the real ones and puts the old ones back afterwards. The last test
 * damages valid constants one field at a time and expects validation to refuse them.
 */
#include "Runtime/Animation/Kinova/ControllerConstant.h"

#include "Runtime/Animation/Kinova/BlendTree.h"
#include "tests/Runtime/Animation/Kinova/BlendTreeBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/ControllerBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tests/Runtime/Animation/Kinova/StateMachineBlobBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace controllerconstanttests
{
using namespace kinova;
using kinova_test::BlendNodeShape;
using kinova_test::ControllerShape;
using kinova_test::LayerShape;
using kinova_test::LeafNode;
using kinova_test::NumberedState;
using kinova_test::StateMachineShape;
using kinova_test::TestBlob;

// Keeps the real blend-tree table installed for the test's length.
class ControllerConstantTest : public testing::Test
{
protected:
    // The services are global, so the previous pointer is read in the initialiser list, before the
    // body installs the new table; the destructor restores it for later tests.
    ControllerConstantTest() : m_Previous(GetBlendTreeServices())
    {
        SetBlendTreeServices(&GetKinovaBlendTreeServices());
    }
    ~ControllerConstantTest() override { SetBlendTreeServices(m_Previous); }

    // Gives a tree of leaves + 1 nodes: the root at index 0 and leaf i at index i + 1 with clip i
    // and threshold i. OneDimensionalTree(4) has 5 nodes, which is the number the workspace test
    // counts on.
    const BlendTreeConstant* OneDimensionalTree(uint32_t leaves)
    {
        BlendNodeShape root;
        root.parameter = 1;
        std::vector<BlendNodeShape> nodes = {root};
        for (uint32_t i = 0; i < leaves; ++i)
        {
            // The root is reached through the vector each time, since the push_back below can move
            // the nodes and leave a reference dangling.
            nodes[0].children.push_back(i + 1);
            nodes[0].thresholds.push_back(float(i));
            nodes.push_back(LeafNode(int32_t(i)));
        }
        return kinova_test::BuildBlendTree(m_Blob.Allocator(), nodes);
    }
    // Makes one state per entry, with the ids 10, 20, 30 and so on. A null entry gives a state
    // without a blend tree.
    const StateMachineConstant* Machine(std::vector<const BlendTreeConstant*> trees, uint32_t motionSets = 1)
    {
        StateMachineShape shape;
        shape.motionSetCount = motionSets;
        uint32_t id = 10;
        for (const BlendTreeConstant* tree : trees)
        {
            kinova_test::StateShape state = NumberedState(id, tree);
            // Growing the list keeps the indices that NumberedState set and fills the added motion
            // sets with -1, so they have no tree of their own.
            state.blendTreeIndices.resize(motionSets, -1);
            shape.states.push_back(state);
            id += 10;
        }
        return kinova_test::BuildStateMachine(m_Blob.Allocator(), shape);
    }

    const BlendTreeServices* m_Previous;
    // 256 KiB, shared by the constants one test builds; the blob is a member, so they live until
    // the fixture goes.
    TestBlob m_Blob{size_t(1) << 18};
};

TEST_F(ControllerConstantTest, MemoryTakesTheCountsLayerWeightsAndDefaults)
{
    ControllerShape shape;
    shape.layers = {LayerShape{0, 0, 1.0f}, LayerShape{1, 0, 0.25f}};
    shape.stateMachines = {Machine({nullptr}), Machine({nullptr, nullptr}, 2)};
    shape.values = {{1, kValueFloat}, {2, kValueBool}, {3, kValueFloat}, {4, kValueInt}};
    // Indexed among the floats alone: values 1 and 3 are the floats, so 0.5 belongs to value 1 and
    // -2 to value 3.
    shape.floatDefaults = {0.5f, -2.0f};
    const ControllerConstant* constant = kinova_test::BuildController(m_Blob.Allocator(), shape);
    ASSERT_NE(constant, nullptr);
    // The second argument is the number of motions. None of these states has a tree, so no clip
    // needs one and 0 is valid.
    ASSERT_TRUE(ValidateControllerConstant(*constant, 0));

    memory::KinovaAllocator allocator(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_LayerCount, 2u);
    EXPECT_EQ(memory->m_StateMachineCount, 2u);
    EXPECT_EQ(memory->m_FirstEval, 0);
    EXPECT_FALSE(memory->m_InPlayback);
    EXPECT_EQ(memory->m_LayerWeights.Get()[0], 1.0f);
    EXPECT_EQ(memory->m_LayerWeights.Get()[1], 0.25f);
    const ValueArray* values = memory->m_Values.Get();
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->m_FloatCount, 2u);
    EXPECT_EQ(values->m_FloatValues.Get()[0], 0.5f);
    EXPECT_EQ(values->m_FloatValues.Get()[1], -2.0f);
    EXPECT_EQ(values->m_BoolCount, 1u);
    EXPECT_EQ(values->m_IntCount, 1u);
    // The defaults are copied, not shared.
    EXPECT_NE(values, constant->m_DefaultValues.Get());
    for (uint32_t i = 0; i < 2; ++i)
    {
        const StateMachineMemory* machine = memory->m_StateMachineMemory.Get()[i].Get();
        ASSERT_NE(machine, nullptr);
        // The machines were built with 1 and 2 motion sets, so i + 1 shows that each memory
        // belongs to its own machine and not to its neighbour.
        EXPECT_EQ(machine->m_MotionSetCount, i + 1);
    }
    DestroyControllerMemory(memory, allocator);
    // Destroying null has to be harmless, so callers need no check of their own.
    DestroyControllerMemory(nullptr, allocator);

    // Zero counts give null arrays.
    const ControllerConstant* empty = kinova_test::BuildController(m_Blob.Allocator(), ControllerShape());
    ASSERT_NE(empty, nullptr);
    ControllerMemory* emptyMemory = CreateControllerMemory(*empty, allocator);
    ASSERT_NE(emptyMemory, nullptr);
    EXPECT_TRUE(emptyMemory->m_LayerWeights.IsNull());
    EXPECT_TRUE(emptyMemory->m_StateMachineMemory.IsNull());
    // Even an empty layout gets a value array, unlike the layer and state machine lists, which
    // become null at zero.
    EXPECT_FALSE(emptyMemory->m_Values.IsNull());
    DestroyControllerMemory(emptyMemory, allocator);
}

TEST_F(ControllerConstantTest, WorkspaceSizesFromTheLargestTreeAndMotionSet)
{
    ControllerShape shape;
    shape.layers = {LayerShape{0}, LayerShape{1}, LayerShape{2}};
    // Trees of 3 and 5 nodes in the first machine; none in the third.
    shape.stateMachines = {Machine({OneDimensionalTree(2), OneDimensionalTree(4)}, 3), Machine({OneDimensionalTree(1)}),
                           Machine({nullptr})};
    shape.values = {{1, kValueFloat}, {2, kValueBool}, {3, kValueTrigger},
                    {4, kValueBool},  {5, kValueBool}, {6, kValueInt}};
    const ControllerConstant* constant = kinova_test::BuildController(m_Blob.Allocator(), shape);
    ASSERT_NE(constant, nullptr);
    // The clips run from 0 to 3 in the tree with four leaves, so 4 is the smallest motion count
    // that passes.
    ASSERT_TRUE(ValidateControllerConstant(*constant, 4));

    memory::KinovaAllocator allocator(kMemAnimation);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_StateMachineCount, 3u);
    // Three bools and one trigger.
    ASSERT_NE(workspace->m_ValueMarks, nullptr);
    // Values 2, 4 and 5 are bools and value 3 is a trigger; the float and the int take no mark.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(workspace->m_ValueMarks[i]);
    ASSERT_NE(workspace->m_MotionSetWeights, nullptr);
    // Three weights are read, as many as the first machine has motion sets, which is the largest
    // number in this controller.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(workspace->m_MotionSetWeights[i], 0.0f);
    // The largest node count per machine: max(3, 5) = 5 for the first, 1 + 1 = 2 for the second,
    // and 0 where no state has a tree.
    const uint32_t capacities[] = {5, 2, 0};
    for (uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_NE(workspace->m_StateMachineOutput[i], nullptr);
        const StateMachineWorkspace* machine = workspace->m_StateMachineWorkspace[i];
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(machine->m_BlendTreeOutputCapacity, capacities[i]) << i;
        const MotionSetWorkspace* sets = machine->m_MotionSetWorkspace;
        ASSERT_NE(sets, nullptr);
        ASSERT_NE(sets->m_BlendTreeOutputs, nullptr);
        EXPECT_EQ(sets->m_BlendTreeOutputs[0]->m_Capacity, capacities[i]);
        // The scratch is kept under another type, and its real layout is a BlendTreeWorkspace; its
        // size has to follow the same largest tree as the output's capacity.
        const BlendTreeWorkspace* scratch = reinterpret_cast<const BlendTreeWorkspace*>(sets->m_BlendTreeScratch[0]);
        EXPECT_EQ(scratch->m_Size, capacities[i]);
    }
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerWorkspace(nullptr, allocator);

    // No bools or triggers, no motion sets: no marks and no scratch.
    ControllerShape bare;
    bare.values = {{1, kValueFloat}};
    const ControllerConstant* plain = kinova_test::BuildController(m_Blob.Allocator(), bare);
    ASSERT_NE(plain, nullptr);
    ControllerWorkspace* plainWorkspace = CreateControllerWorkspace(*plain, allocator);
    ASSERT_NE(plainWorkspace, nullptr);
    EXPECT_EQ(plainWorkspace->m_ValueMarks, nullptr);
    EXPECT_EQ(plainWorkspace->m_MotionSetWeights, nullptr);
    EXPECT_EQ(plainWorkspace->m_StateMachineOutput, nullptr);
    DestroyControllerWorkspace(plainWorkspace, allocator);
}

TEST_F(ControllerConstantTest, EvaluationInputStartsAtSpeedOneWithClearRequests)
{
    ControllerShape shape;
    // Both layers use machine 0, so the two requests read below go by layer and not by state
    // machine.
    shape.layers = {LayerShape{0}, LayerShape{0}};
    shape.stateMachines = {Machine({nullptr})};
    const ControllerConstant* constant = kinova_test::BuildController(m_Blob.Allocator(), shape);
    ASSERT_NE(constant, nullptr);
    memory::KinovaAllocator allocator(kMemAnimation);
    ControllerEvaluationInput* input = CreateControllerEvaluationInput(*constant, allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->m_Speed, 1.0f);
    // The OR is zero only when both words are zero.
    EXPECT_EQ(input->m_Reserved[0] | input->m_Reserved[1], 0u);
    ASSERT_NE(input->m_GotoStateInfos, nullptr);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const GotoStateInfo& request = input->m_GotoStateInfos[i];
        EXPECT_EQ(request.m_StateID, 0u);
        EXPECT_EQ(request.m_NormalizedTime + request.m_TransitionDuration + request.m_TransitionTime, 0.0f);
        EXPECT_FALSE(request.m_FixedDuration);
    }
    DestroyControllerEvaluationInput(input, allocator);
    DestroyControllerEvaluationInput(nullptr, allocator);
}

TEST_F(ControllerConstantTest, DestroyingTheConstantFreesItsListsOnly)
{
    // The controller comes from this allocator and not from the blob, so its parts can be freed
    // one by one. The state machine stays in the blob and is not freed here.
    memory::KinovaAllocator allocator(kMemAnimation);
    ControllerShape shape;
    shape.layers = {LayerShape{0}};
    const StateMachineConstant* machine = Machine({nullptr});
    shape.stateMachines = {machine};
    ControllerConstant* constant = kinova_test::BuildController(allocator, shape);
    ASSERT_NE(constant, nullptr);
    // What the owner frees first.
    allocator.Deallocate(constant->m_LayerArray.Get()[0].Get());
    // The pointer is saved because the constant that holds it is destroyed two lines down, while
    // the layout itself is freed after that. The default values go first, while the constant can
    // still be asked for them.
    ValueArrayConstant* values = constant->m_Values.Get();
    DestroyValueArray(constant->m_DefaultValues.Get(), allocator);
    DestroyControllerConstant(constant, allocator);
    allocator.Deallocate(values);
    DestroyControllerConstant(nullptr, allocator);
}

TEST_F(ControllerConstantTest, ValidationRefusesIncompleteConstants)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*spoil)(ControllerConstant& constant);
    };
    const Case cases[] = {
        {"layer missing", [](ControllerConstant& c) { c.m_LayerArray.Get()[0].Set(nullptr); }},
        {"layer's state machine past the list",
         [](ControllerConstant& c) { c.m_LayerArray.Get()[0].Get()->m_StateMachineIndex = 1; }},
        {"state machine missing", [](ControllerConstant& c) { c.m_StateMachineArray.Get()[0].Set(nullptr); }},
        {"state missing", [](ControllerConstant& c)
         { c.m_StateMachineArray.Get()[0].Get()->m_StateConstantArray.begin()[0].Set(nullptr); }},
        {"blend tree missing",
         [](ControllerConstant& c)
         {
             ListAt(c.m_StateMachineArray.Get()[0].Get()->m_StateConstantArray, 0)
                 ->m_BlendTreeConstantArray.begin()[0]
                 .Set(nullptr);
         }},
        {"blend tree index past the list",
         [](ControllerConstant& c)
         {
             // The state has one blend tree, so index 0 is the last valid one and 1 is just past
             // the end.
             ListAt(c.m_StateMachineArray.Get()[0].Get()->m_StateConstantArray, 0)
                 ->m_BlendTreeConstantIndexArray.begin()[0] = 1;
         }},
        {"clip past the motions",
         [](ControllerConstant& c)
         {
             const StateConstant* state = ListAt(c.m_StateMachineArray.Get()[0].Get()->m_StateConstantArray, 0);
             // Node 0 is the root, so node 1 is the first leaf. Clip 9 is beyond the 2 motions
             // given to validation, while the untouched leaves use clips 0 and 1.
             ListAt(ListAt(state->m_BlendTreeConstantArray, 0)->m_NodeArray, 1)->m_ClipID = 9;
         }},
    };
    for (const Case& c : cases)
    {
        // A fresh blob for each case, because the damage is done in place and would otherwise
        // carry over to the next one.
        TestBlob blob(size_t(1) << 16);
        ControllerShape shape;
        shape.layers = {LayerShape{0}};
        BlendNodeShape root;
        root.children = {1, 2};
        root.thresholds = {0.0f, 1.0f};
        const BlendTreeConstant* tree = kinova_test::BuildBlendTree(blob.Allocator(), {root, LeafNode(0), LeafNode(1)});
        StateMachineShape machine;
        machine.states = {NumberedState(10, tree)};
        shape.stateMachines = {kinova_test::BuildStateMachine(blob.Allocator(), machine)};
        ControllerConstant* constant = kinova_test::BuildController(blob.Allocator(), shape);
        ASSERT_NE(constant, nullptr);
        // The undamaged constant has to pass first; otherwise the refusal below could have some
        // other cause than the spoiled field.
        EXPECT_TRUE(ValidateControllerConstant(*constant, 2)) << c.name;
        c.spoil(*constant);
        EXPECT_FALSE(ValidateControllerConstant(*constant, 2)) << c.name;
    }
}
} // namespace controllerconstanttests
