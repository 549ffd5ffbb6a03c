#include "tests/Runtime/Director/DirectorTestSupport.h"

namespace DirectorTests
{
namespace
{
using PlayableGraphTest = DirectorTest;

TEST_F(PlayableGraphTest, StartsWithTheInitialValues)
{
    PlayableGraph& graph = NewGraph();
    EXPECT_EQ(nullptr, graph.GetHandleNode());
    EXPECT_EQ(kGraphAudioClock, graph.GetTimeSource());
    EXPECT_EQ(uint64_t(0xDEADBEEF), graph.GetFrameId());
    EXPECT_EQ(2, graph.GetUpdateStage());
    EXPECT_EQ(0, graph.GetPlayableCount());
    EXPECT_EQ(0.0, graph.GetLastDeltaTime());
    EXPECT_TRUE(graph.GetPlayables().empty());
    EXPECT_TRUE(graph.GetPendingDestroy().empty());
    EXPECT_EQ(kMemDirector, graph.GetPendingDestroy().get_memory_label());
    EXPECT_TRUE(graph.GetOutputs().empty());
    EXPECT_EQ(uint8_t(kGraphMultiThreaded), graph.GetFlags());
    EXPECT_FALSE(graph.IsInList());
}

TEST_F(PlayableGraphTest, PlayablesJoinInCreationOrder)
{
    PlayableGraph& graph = NewGraph();
    PlayableGraph& other = NewGraph();
    Playable* first = CreatePlayableInGraph(graph, kAnimationOutputKind);
    Playable* second = CreatePlayableInGraph(other, kAudioOutputKind);
    EXPECT_EQ(kAnimationOutputKind, first->GetOutputKind());
    EXPECT_EQ(&graph, first->GetGraph());
    EXPECT_EQ(&other, second->GetGraph());
    EXPECT_EQ(1, graph.GetPlayableCount());

    // AddPlayable takes the playable out of whatever list it was in.
    AddPlayable(graph, *second);
    EXPECT_EQ(&graph, second->GetGraph());
    EXPECT_EQ(2, graph.GetPlayableCount());
    EXPECT_TRUE(other.GetPlayables().empty());
    ASSERT_EQ(size_t(2), graph.GetPlayables().size());
    EXPECT_EQ(first, graph.GetPlayables().front()->GetOwner());
    EXPECT_EQ(second, graph.GetPlayables().back()->GetOwner());
}
} // namespace
} // namespace DirectorTests
