/*
 * Checks the versioned handles that stand in for pointers to graphs, playables and outputs. A
 * handle pairs a node with the version the node had when the handle was taken, and it resolves
 * only while the two versions agree. Nodes are taken from a stack for their kind and go back there
 * when their owner dies; the release steps the version, so old handles stay invalid even after the
 * node serves a new object. The later tests cover the edges of that scheme: version wrap-around,
 * owners that outlive the stacks, and several threads sharing one stack.
 */
#include "tests/Runtime/Director/DirectorTestSupport.h"

#include <atomic>
#include <set>
#include <thread>

namespace DirectorTests
{
namespace
{
using PlayableHandleTest = DirectorTest;

TEST_F(PlayableHandleTest, ValidWhenTheNodeExistsAndItsVersionMatches)
{
    // A node on the test's own stack, never acquired and so never to be released.
    PlayableHandleNode node{};
    node.version = 12;
    int target = 0;
    // Any address will do, because a handle passes the target on without looking at what it points
    // to.
    node.target = &target;
    struct Case
    {
        PlayableHandleNode* node;
        uint32_t version;
        bool valid;
    };
    // Versions must be equal: against a node at 12, both the older 11 and the newer 13 fail.
    // Version 0 and a null node fail as well.
    const Case cases[] = {
        {&node, 12, true}, {&node, 11, false},   {&node, 13, false},
        {&node, 0, false}, {nullptr, 12, false}, {nullptr, 0, false},
    };
    for (const Case& c : cases)
    {
        const PlayableHandle handle{c.node, c.version};
        EXPECT_EQ(c.valid, handle.IsValid()) << c.version;
        EXPECT_EQ(c.valid ? reinterpret_cast<Playable*>(&target) : nullptr, handle.Get()) << c.version;
    }
}

TEST_F(PlayableHandleTest, DefaultAndNullHandles)
{
    // Version 0 marks a default-constructed handle; the null handles are
    // invalid too, but carry a version.
    const PlayableHandle byDefault;
    EXPECT_EQ(nullptr, byDefault.node);
    EXPECT_EQ(0u, byDefault.version);
    EXPECT_FALSE(byDefault.IsValid());
    EXPECT_EQ(nullptr, kNullPlayableHandle.node);
    EXPECT_EQ(10u, kNullPlayableHandle.version);
    EXPECT_FALSE(kNullPlayableHandle.IsValid());
    EXPECT_EQ(nullptr, kNullGraphHandle.node);
    EXPECT_EQ(69u, kNullGraphHandle.version);
    EXPECT_FALSE(kNullGraphHandle.IsValid());
}

TEST_F(PlayableHandleTest, PremadeNodesCoverTheFirstPlayablesThenNewNodesStartAtTen)
{
    PlayableGraph& graph = NewGraph();
    std::set<PlayableHandleNode*> nodes;
    for (int32_t i = 0; i < kPremadePlayableNodeCount; ++i)
    {
        const PlayableHandle handle = GetPlayableHandle(NewPlayable(graph));
        // A pre-made node is at 11, one above the 10 of a node made on demand, so the version
        // tells which kind was handed out. This holds only while no pre-made node has been used
        // and released, as that would put it at 12.
        ASSERT_EQ(11u, handle.version) << i;
        nodes.insert(handle.node);
    }
    // Counting distinct addresses shows that no node was given to two living playables.
    EXPECT_EQ(size_t(128), nodes.size());

    // The playable after the last pre-made node finds the stack empty and gets a new node.
    Playable& later = NewPlayable(graph);
    const PlayableHandle handle = GetPlayableHandle(later);
    EXPECT_EQ(10u, handle.version);
    EXPECT_EQ(0u, nodes.count(handle.node));
    EXPECT_EQ(&later, handle.Get());
}

TEST_F(PlayableHandleTest, GraphAndOutputNodesAreMadeOnDemand)
{
    PlayableGraph& graph = NewGraph();
    const PlayableGraphHandle graphHandle = GetGraphHandle(graph);
    EXPECT_EQ(10u, graphHandle.version);
    EXPECT_EQ(&graph, graphHandle.Get());
    ScriptPlayableOutput* output = CreateScriptOutput(graph, "out");
    const PlayableOutputHandle outputHandle = GetOutputHandle(*output);
    EXPECT_EQ(10u, outputHandle.version);
    EXPECT_EQ(output, outputHandle.Get());
    // Every request answers the same node and version.
    EXPECT_EQ(graphHandle, GetGraphHandle(graph));
    EXPECT_EQ(outputHandle, GetOutputHandle(*output));
}

TEST_F(PlayableHandleTest, ReleaseClearsTheTargetStepsTheVersionAndRecyclesTheNode)
{
    PlayableGraph& graph = NewGraph();
    Playable& first = NewPlayable(graph);
    const PlayableHandle kept = GetPlayableHandle(first);
    PlayableHandleNode* node = kept.node;
    // Deleting the playable releases its node; no separate call is needed.
    CORVA_DELETE(&first, kMemDirector);

    EXPECT_FALSE(kept.IsValid());
    EXPECT_EQ(nullptr, kept.Get());
    // Reading the node after its owner is gone works because it went back to the stack and was not
    // freed.
    EXPECT_EQ(nullptr, node->target);
    EXPECT_EQ(kept.version + 1, node->version);

    // The node is the top of the playable stack again; the old handle stays
    // invalid for its new object.
    Playable& second = NewPlayable(graph);
    const PlayableHandle fresh = GetPlayableHandle(second);
    EXPECT_EQ(node, fresh.node);
    EXPECT_EQ(kept.version + 1, fresh.version);
    EXPECT_TRUE(fresh.IsValid());
    EXPECT_FALSE(kept.IsValid());
    EXPECT_EQ(&second, fresh.Get());

    PlayableHandleNode* released = AcquireHandleNode(kOutputHandleKind);
    // ReleaseHandleNode sets the pointer it is given to null, so a copy is released and the other
    // keeps the address for the comparison.
    PlayableHandleNode* slot = released;
    ReleaseHandleNode(kOutputHandleKind, slot);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(released, AcquireHandleNode(kOutputHandleKind));
    ReleaseHandleNode(kOutputHandleKind, released);
}

TEST_F(PlayableHandleTest, AGraphNodeInvalidatedEarlyAndReleasedLaterStepsTwice)
{
    PlayableGraph* graph = CORVA_NEW(PlayableGraph, kMemDirector)();
    const PlayableGraphHandle handle = GetGraphHandle(*graph);
    PlayableHandleNode* node = handle.node;
    // Invalidating clears the target and steps the version, 10 to 11, but leaves the node with the
    // graph. Only the delete gives it back and steps it again, to 12.
    InvalidateHandleNode(graph->GetHandleNode());
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(nullptr, node->target);
    EXPECT_EQ(11u, node->version);

    CORVA_DELETE(graph, kMemDirector);
    EXPECT_EQ(12u, node->version);
    PlayableHandleNode* again = AcquireHandleNode(kGraphHandleKind);
    // The early invalidation did not push the node, so it lies on the stack once, not twice.
    EXPECT_EQ(node, again);
    ReleaseHandleNode(kGraphHandleKind, again);
}

TEST_F(PlayableHandleTest, VersionsSkipZero)
{
    // 0xFFFFFFFF plus one would wrap to 0, the version of a default handle, so the step goes to 1
    // instead.
    const std::pair<uint32_t, uint32_t> steps[] = {{10u, 11u}, {0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1u}, {0u, 1u}};
    for (const auto& [from, to] : steps)
        EXPECT_EQ(to, NextHandleVersion(from)) << from;

    PlayableGraph& graph = NewGraph();
    Playable* playable = &NewPlayable(graph);
    const PlayableHandle old = GetPlayableHandle(*playable);
    // Forces the node to the highest version, so that a single release wraps it. The handle taken
    // before goes stale, hence the second one.
    old.node->version = 0xFFFFFFFFu;
    const PlayableHandle last = GetPlayableHandle(*playable);
    CORVA_DELETE(playable, kMemDirector);
    EXPECT_EQ(1u, last.node->version);
    EXPECT_FALSE(last.IsValid());
    // A default handle on the same node still fails.
    EXPECT_FALSE((PlayableHandle{last.node, 0}.IsValid()));
}

TEST_F(PlayableHandleTest, OwnersOutlivingTheStacksFreeTheirNodes)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewPlayable(graph);
    // Called only to give the playable a node; the handle itself is not used.
    GetPlayableHandle(playable);
    // The playable's node is out at this moment, so the stacks cannot free it and its owner has
    // to.
    DestroyHandleNodeStacks();
    EXPECT_FALSE(HasHandleNodeStacks());
    // Taken and given back without stacks: made new, then freed (the sanitizer
    // reports a leak otherwise).
    const PlayableGraphHandle handle = GetGraphHandle(graph);
    EXPECT_EQ(10u, handle.version);
    CORVA_DELETE(&playable, kMemDirector);
}

// Nodes taken and given back on four threads at once: every release steps a
// version exactly once, and no node is lost.
TEST_F(PlayableHandleTest, FourThreadsTakeAndReleaseNodesWithoutLosingAny)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 10000;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Each thread writes the address of its own variable. If two threads ever held the
                // same node, one would overwrite the other's target, or a release would step the
                // version between the two reads below.
                int mine = t;
                for (int i = 0; i < kRounds; ++i)
                {
                    PlayableHandleNode* node = AcquireHandleNode(kPlayableHandleKind);
                    node->target = &mine;
                    const uint32_t version = node->version;
                    if (node->target != &mine || node->version != version)
                        mismatches.fetch_add(1);
                    ReleaseHandleNode(kPlayableHandleKind, node);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches.load());

    // Drain the stack: a node of version 10 was just made, so the stack is
    // empty. Pre-made nodes started at 11, those made on the way at 10, and
    // every release added one.
    std::vector<PlayableHandleNode*> drained;
    uint64_t versions = 0;
    PlayableHandleNode* node = AcquireHandleNode(kPlayableHandleKind);
    // Every node that comes from the stack is at 11 or more, whether pre-made or released at least
    // once, so version 10 can only mean a new node.
    for (; node->version != kNewHandleNodeVersion; node = AcquireHandleNode(kPlayableHandleKind))
    {
        drained.push_back(node);
        versions += node->version;
    }
    const std::set<PlayableHandleNode*> distinct(drained.begin(), drained.end());
    // Fewer distinct nodes than drained ones would mean that a node had been pushed twice.
    EXPECT_EQ(drained.size(), distinct.size());
    EXPECT_GE(drained.size(), size_t(kPremadePlayableNodeCount));
    // Subtracting 10 per node and 1 more per pre-made node leaves the number of releases. With the
    // 128 pre-made nodes alone the sum is 1408 + 40000 = 41408, and 41408 - 1280 - 128 = 40000.
    EXPECT_EQ(uint64_t(kThreads) * kRounds,
              versions - uint64_t(kNewHandleNodeVersion) * drained.size() - uint64_t(kPremadePlayableNodeCount));
    // The new node that ended the loop is held too and has to go back with the others.
    drained.push_back(node);
    for (PlayableHandleNode* each : drained)
        ReleaseHandleNode(kPlayableHandleKind, each);
}
} // namespace
} // namespace DirectorTests
