/*
 * Exercises a graph's life from creation to teardown: its idle or playing list, update stage,
 * flags, command queue and the playables it holds. Play(), Stop() and DestroyGraph() change what
 * the caller sees at once (the playing flag, the validity of handles), but list membership and
 * teardown follow only when Commands() runs the queued commands. Destroyed playables take a second
 * route: they are marked and queued on the graph, then freed by FlushDestroyedPlayables().
 * Scripted playables carry a label, and the log of "label:method" entries shows the order in which
 * callbacks arrive. Tests that start from a played graph clear that log first, so only the later
 * callbacks are compared.
 */
#include "tests/Runtime/Director/DirectorTestSupport.h"

namespace DirectorTests
{
namespace
{
using PlayableGraphTest = DirectorTest;

TEST_F(PlayableGraphTest, StartsWithTheInitialValues)
{
    // A graph made directly belongs to no runtime list, so it can be deleted on the spot. One from
    // CreatePlayableGraph has to leave through DestroyGraph and a command.
    PlayableGraph* made = CORVA_NEW(PlayableGraph, kMemDirector)();
    PlayableGraph& graph = *made;
    // The node appears only once somebody asks for a handle with GetGraphHandle.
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
    CORVA_DELETE(made, kMemDirector);

    // Made for the runtime, a graph waits in its idle list.
    PlayableGraph* idle = CreatePlayableGraph(*runtime);
    EXPECT_EQ(idle, runtime->GetIdleGraphs().back()->GetOwner());
    EXPECT_TRUE(runtime->GetPlayingGraphs().empty());
    DestroyGraph(GetGraphHandle(*idle));
    // The idle list is emptied by the command; DestroyGraph by itself only queues the teardown.
    Commands();
    EXPECT_TRUE(runtime->GetIdleGraphs().empty());
}

TEST_F(PlayableGraphTest, PlayablesJoinInCreationOrder)
{
    PlayableGraph& graph = NewGraph();
    PlayableGraph& other = NewGraph();
    Playable* first = CreatePlayableInGraph(graph, kAnimationOutputKind);
    // The kind of a playable does not tie it to a graph: this audio playable later sits beside an
    // animation one.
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
    // Asserted, not just expected, because front() and back() are dereferenced next.
    ASSERT_EQ(size_t(2), graph.GetPlayables().size());
    EXPECT_EQ(first, graph.GetPlayables().front()->GetOwner());
    EXPECT_EQ(second, graph.GetPlayables().back()->GetOwner());
}

TEST_F(PlayableGraphTest, PlayAndStopQueueOneCommandEachAndOnlyWhenTheStateChanges)
{
    PlayableGraph& graph = NewGraph();
    CORVA_NEW(RecordingOutput, kMemDirector)(graph);
    // The frame id serves as a pass counter here, read relative to its starting value. Each
    // command that runs a pass adds one, so two Play() calls queuing two commands would show as
    // frameId + 2 instead of frameId + 1.
    const uint64_t frameId = graph.GetFrameId();
    // Idle: a stop queues nothing.
    graph.Stop();
    Commands();
    EXPECT_EQ(frameId, graph.GetFrameId());
    // Twice: one command, one pass.
    graph.Play();
    graph.Play();
    // The flag is up before any command has run; the move to the playing list comes with
    // Commands().
    EXPECT_TRUE(graph.HasFlags(kGraphPlaying));
    Commands();
    EXPECT_EQ(frameId + 1, graph.GetFrameId());
    EXPECT_EQ(&graph, runtime->GetPlayingGraphs().front()->GetOwner());
    graph.Stop();
    graph.Stop();
    EXPECT_FALSE(graph.HasFlags(kGraphPlaying));
    Commands();
    EXPECT_EQ(frameId + 2, graph.GetFrameId());
    EXPECT_EQ(&graph, runtime->GetIdleGraphs().back()->GetOwner());
}

TEST_F(PlayableGraphTest, TheFirstThreadUnsafePlayableClearsTheMultiThreadedFlagForGood)
{
    // Two graphs at the default stage 2 differ only in the script playable, so the flag and the
    // stage list each one lands in can be put down to that playable.
    PlayableGraph& native = NewGraph();
    NewPlayable(native);
    native.Play();
    EXPECT_TRUE(native.HasFlags(kGraphMultiThreaded));

    PlayableGraph& scripted = NewGraph();
    NewPlayable(scripted);
    Playable& script = NewScriptPlayable(scripted);
    scripted.Play();
    EXPECT_FALSE(scripted.HasFlags(kGraphMultiThreaded));
    // Stopped and played again so that the flag would have a chance to come back if Play() worked
    // it out afresh from the playables present.
    scripted.Stop();
    // Without the script playable it stays single-threaded.
    DestroyNow(scripted, script);
    scripted.Play();
    EXPECT_FALSE(scripted.HasFlags(kGraphMultiThreaded));
    // One call carries out everything queued so far: the play of the native graph, and the play,
    // stop and second play of the scripted one. Both end up playing.
    Commands();
    // The multi-threaded flag picks the list: a graph that has it is run from the job list of its
    // stage, one without it from the main-thread list.
    EXPECT_EQ(&native, runtime->GetJobStageList(2)[0].graph);
    EXPECT_EQ(&scripted, runtime->GetMainStageList(2)[0].graph);
}

TEST_F(PlayableGraphTest, AManualGraphPlaysWithoutJoiningThePlayingList)
{
    PlayableGraph& graph = NewGraph();
    CORVA_NEW(RecordingOutput, kMemDirector)(graph);
    graph.SetTimeSource(kGraphManual);
    EXPECT_EQ(kGraphManual, graph.GetTimeSource());
    // Run before Play(), so that nothing left from the switch can affect the list check further
    // down.
    Commands();
    graph.Play();
    // The flag says only that Play() was called. For a manual graph it is no proof of a place in
    // the playing list, so code that needs the list has to look there.
    EXPECT_TRUE(graph.HasFlags(kGraphPlaying));
    Commands();
    EXPECT_TRUE(runtime->GetPlayingGraphs().empty());

    // Switching a playing graph to Manual queues its stop; the flag stays.
    PlayableGraph& playing = NewGraph();
    CORVA_NEW(RecordingOutput, kMemDirector)(playing);
    playing.Play();
    Commands();
    ASSERT_EQ(&playing, runtime->GetPlayingGraphs().front()->GetOwner());
    // Unlike Stop(), this leaves the playing flag up while the graph leaves the list, so the two
    // disagree from here on.
    playing.SetTimeSource(kGraphManual);
    Commands();
    EXPECT_TRUE(runtime->GetPlayingGraphs().empty());
    EXPECT_TRUE(playing.HasFlags(kGraphPlaying));
}

TEST_F(PlayableGraphTest, TheUpdateStageChangesOnlyWhileNotPlaying)
{
    PlayableGraph& graph = NewGraph();
    CORVA_NEW(RecordingOutput, kMemDirector)(graph);
    graph.SetUpdateStage(4);
    graph.Play();
    // Refused although the play command has not run yet: the flag that Play() raised decides, not
    // the list.
    graph.SetUpdateStage(6);
    EXPECT_EQ(4, graph.GetUpdateStage());
    Commands();
    EXPECT_EQ(size_t(1), runtime->GetJobStageList(4).size());
    graph.Stop();
    // Accepted while the stop is still queued, so the graph already answers 6 while it sits in the
    // list of stage 4. The commands must still take it out of list 4; going by the current stage
    // alone would leave a stale entry there.
    graph.SetUpdateStage(6);
    EXPECT_EQ(6, graph.GetUpdateStage());
    graph.Play();
    Commands();
    EXPECT_TRUE(runtime->GetJobStageList(4).empty());
    EXPECT_EQ(size_t(1), runtime->GetJobStageList(6).size());

    // Stopped first, otherwise the playing state and not the range would be the reason for the
    // refusal.
    graph.Stop();
    // The nearest values outside the range at either end. Each one logs a single message and
    // leaves stage 6 in place.
    for (int32_t stage : {-1, 7})
    {
        // Emptied on every round, so the count of one holds for each value by itself.
        logs.entries.clear();
        graph.SetUpdateStage(stage);
        EXPECT_EQ(6, graph.GetUpdateStage());
        ASSERT_EQ(size_t(1), logs.entries.size());
        EXPECT_EQ("PlayableGraph update stage " + std::to_string(stage) + " is outside 0-6", logs.entries[0].message);
    }
}

// Destroying a graph: its handles die at once, the command runs the destroy
// pass, destroys the contents and tears the graph down.
TEST_F(PlayableGraphTest, DestroyGraphInvalidatesAtOnceAndRunsPassContentsAndTeardown)
{
    PlayableGraph* graph = CreatePlayableGraph(*runtime);
    Playable& root = NewScriptPlayable(*graph, &RecordingBehaviour::s_Class, 1);
    Playable& input = NewScriptPlayable(*graph, &RecordingBehaviour::s_Class, 2);
    // The first playable becomes an input of the second. With -1 as input port the next free place
    // is used: a first connection lands in input 0, another one in input 1.
    ASSERT_TRUE(Connect(&input, &root, 0, -1));
    ScriptPlayableOutput& output = NewScriptOutput(*graph, &root);
    const PlayableOutputHandle outputHandle = GetOutputHandle(output);
    const PlayableHandle rootHandle = GetPlayableHandle(root);
    graph->Play();
    Commands();
    // Drops the callbacks of the play pass, so the log compared below starts at the destroy.
    Deliveries().clear();

    const PlayableGraphHandle handle = GetGraphHandle(*graph);
    // The node is kept by pointer because it outlives the graph: its target and version can still
    // be read after the teardown.
    PlayableHandleNode* node = handle.node;
    DestroyGraph(handle);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(nullptr, node->target);
    // First of two steps. A handle taken at version 10 sees its node at 11 here and at 12 once the
    // teardown has released the node.
    EXPECT_EQ(handle.version + 1, node->version);
    // The second call finds the handle invalid.
    DestroyGraph(handle);
    // Everything lives until the command runs.
    EXPECT_TRUE(rootHandle.IsValid());
    // Only the graph's own handle has died. The handles of its playables stay valid until the
    // command destroys them, so callbacks of the last pass can still reach them.
    EXPECT_EQ(2, graph->GetPlayableCount());

    Commands();
    // The pause walks the tree from the output's source down, root before input. After that each
    // playable gets OnGraphStop directly before its own OnPlayableDestroy; the stops are not sent
    // to all playables first.
    EXPECT_EQ((std::vector<std::string>{"1:OnBehaviourPause", "2:OnBehaviourPause", "1:OnGraphStop",
                                        "1:OnPlayableDestroy", "2:OnGraphStop", "2:OnPlayableDestroy"}),
              DeliveryLog());
    EXPECT_FALSE(rootHandle.IsValid());
    EXPECT_FALSE(outputHandle.IsValid());
    EXPECT_EQ(handle.version + 2, node->version);
    EXPECT_TRUE(runtime->GetPlayingGraphs().empty());
    EXPECT_TRUE(runtime->GetIdleGraphs().empty());
    EXPECT_TRUE(runtime->GetMainStageList(2).empty());
}

// A callback of the destroy pass that queues a command for the graph through
// a pointer it kept: the command is dropped, not run on freed memory.
TEST_F(PlayableGraphTest, CommandsForAGraphTornDownInTheSameRunAreDropped)
{
    PlayableGraph* graph = CreatePlayableGraph(*runtime);
    NewScriptOutput(*graph, &NewScriptPlayable(*graph, &RecordingBehaviour::s_Class, 1));
    graph->Play();
    Commands();
    // Captures the raw pointer on purpose: the graph's handle is already invalid when these
    // callbacks run, so a handle would resolve to null and queue nothing.
    CallbackAction() = [graph](const Delivery& delivery)
    {
        if (delivery.method == "OnBehaviourPause")
            graph->Stop();
        // This comes later than the pause, while the contents are being destroyed, so the drop has
        // to cover commands queued at any point of the teardown and not just those from the pass.
        if (delivery.method == "OnPlayableDestroy")
            GetDirectorRuntime()->QueueCommand(*graph, kGraphCommandPlay);
    };
    Deliveries().clear();
    DestroyGraph(GetGraphHandle(*graph));
    Commands();
    // One pause, one stop, one destroy: neither the queued stop nor the queued play led to a
    // further pass.
    EXPECT_EQ((std::vector<std::string>{"1:OnBehaviourPause", "1:OnGraphStop", "1:OnPlayableDestroy"}), DeliveryLog());
    EXPECT_TRUE(runtime->GetPlayingGraphs().empty());
    EXPECT_TRUE(runtime->GetIdleGraphs().empty());
    // A second run shows that no command for the dead graph was left behind in the queue.
    Commands();
}

// Another graph plays and stops itself for nine batches and then queues
// the destroy, carried out in the tenth and last batch, whose pass queues
// more for the graph: dropped, while the third graph's play waits for the
// next call.
TEST_F(PlayableGraphTest, LeftoverCommandsOfATornDownGraphAreDropped)
{
    PlayableGraph* doomed = CreatePlayableGraph(*runtime);
    NewScriptOutput(*doomed, &NewScriptPlayable(*doomed, &RecordingBehaviour::s_Class, 1));
    doomed->Play();
    Commands();
    // Taken before the destroy, so the test can later check that the handle went stale.
    const PlayableGraphHandle doomedHandle = GetGraphHandle(*doomed);
    PlayableGraph& driver = NewGraph();
    NewScriptOutput(driver, &NewScriptPlayable(driver, &RecordingBehaviour::s_Class, 2));
    PlayableGraph& waiting = NewGraph();
    CORVA_NEW(RecordingOutput, kMemDirector)(waiting);
    int passes = 0;
    CallbackAction() = [&](const Delivery& delivery)
    {
        if (delivery.label == 1 && delivery.method == "OnBehaviourPause")
        {
            // Queued directly and not through Play(), which queues only when the state changes.
            runtime->QueueCommand(*doomed, kGraphCommandPlay);
            doomed->Stop();
            // Queued in the last batch, after the doomed graph's commands, so dropping those must
            // not take this one along.
            waiting.Play();
            return;
        }
        if (delivery.label != 2 || (delivery.method != "OnBehaviourPlay" && delivery.method != "OnBehaviourPause"))
            return;
        // Passes 1, 3, 5, 7 and 9 are plays, the even ones pauses. Pass 9 queues the destroy in
        // place of a stop, so the driver stays playing and the doomed graph is torn down in batch
        // 10.
        if (++passes == 9)
            DestroyGraph(doomedHandle);
        else if (delivery.method == "OnBehaviourPlay")
            driver.Stop();
        else
            driver.Play();
    };
    driver.Play();
    Commands();
    EXPECT_EQ(9, passes);
    EXPECT_FALSE(doomedHandle.IsValid());
    // Only the driver: the play of the waiting graph was queued in the tenth batch and has not
    // run.
    EXPECT_TRUE(runtime->GetPlayingGraphs().size() == 1);
    // Without the action, the next call runs only what is already queued and no callback can add
    // to it.
    CallbackAction() = nullptr;
    Commands();
    ASSERT_EQ(size_t(2), runtime->GetPlayingGraphs().size());
    // The driver joined in the first call and the waiting graph in the second, so they stand in
    // that order.
    EXPECT_EQ(&driver, runtime->GetPlayingGraphs().front()->GetOwner());
    EXPECT_EQ(&waiting, runtime->GetPlayingGraphs().back()->GetOwner());
}

TEST_F(PlayableGraphTest, DestroyPlayableDisconnectsMarksAndQueuesUntilTheFlush)
{
    PlayableGraph& graph = NewGraph();
    Playable& root = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 1);
    Playable& doomed = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 2);
    Playable& below = NewPlayable(graph);
    ASSERT_TRUE(Connect(&doomed, &root, 0, -1));
    ASSERT_TRUE(Connect(&below, &doomed, 0, -1));
    ScriptPlayableOutput& output = NewScriptOutput(graph, &doomed);
    ScriptPlayableOutput& kept = NewScriptOutput(graph, &root);
    const PlayableHandle handle = GetPlayableHandle(doomed);

    // The first call cuts the links on both sides and marks the playable. The second still finds a
    // valid handle, since nothing is freed yet, and adds a second entry to the queue.
    DestroyPlayable(graph, handle);
    DestroyPlayable(graph, handle);
    EXPECT_TRUE(doomed.HasFlags(kPlayableDestroyed));
    EXPECT_EQ(nullptr, root.GetInput(0).playable);
    EXPECT_EQ(nullptr, below.GetOutput(0).playable);
    EXPECT_EQ(nullptr, doomed.GetInputPlayable(0));
    EXPECT_EQ(size_t(2), graph.GetPendingDestroy().size());
    // Marked playables still count and still resolve through their handles. Only the flag tells
    // them apart, which is why GetSourcePlayable answers null for the output below.
    EXPECT_EQ(3, graph.GetPlayableCount());
    EXPECT_TRUE(handle.IsValid());
    EXPECT_EQ(nullptr, GetSourcePlayable(output));

    // The first entry frees the playable and steps its node's version. The second entry then holds
    // a stale handle and has to be passed over, or the same object would be freed twice.
    FlushDestroyedPlayables(graph);
    // Queued twice, destroyed once.
    EXPECT_EQ((std::vector<std::string>{"2:OnPlayableDestroy"}), DeliveryLog());
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(2, graph.GetPlayableCount());
    EXPECT_EQ(size_t(2), graph.GetPlayables().size());
    EXPECT_TRUE(graph.GetPendingDestroy().empty());
    // The flush also resets the source of outputs that pointed at the destroyed playable, while an
    // output with another source keeps its own.
    EXPECT_EQ(kNullPlayableHandle, output.GetSourcePlayableHandle());
    EXPECT_EQ(&root, GetSourcePlayable(kept));

    // An invalid handle: nothing.
    DestroyPlayable(graph, handle);
    EXPECT_TRUE(graph.GetPendingDestroy().empty());
}

// A playable destroyed by a callback of the flush waits for the next one.
TEST_F(PlayableGraphTest, APlayableDestroyedDuringTheFlushWaitsForTheNext)
{
    PlayableGraph& graph = NewGraph();
    Playable& first = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 1);
    Playable& second = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 2);
    CallbackAction() = [&](const Delivery& delivery)
    {
        // Runs inside the flush, so the pending list grows while its entries are being worked
        // through.
        if (delivery.label == 1)
            DestroyPlayable(graph, GetPlayableHandle(second));
    };
    DestroyPlayable(graph, GetPlayableHandle(first));
    FlushDestroyedPlayables(graph);
    EXPECT_EQ((std::vector<std::string>{"1:OnPlayableDestroy"}), DeliveryLog());
    // The flush may remove only the entries it started with. Clearing the whole list at its end
    // would lose the second playable, marked as destroyed but never freed.
    EXPECT_EQ(size_t(1), graph.GetPendingDestroy().size());
    FlushDestroyedPlayables(graph);
    EXPECT_EQ((std::vector<std::string>{"1:OnPlayableDestroy", "2:OnPlayableDestroy"}), DeliveryLog());
    EXPECT_EQ(0, graph.GetPlayableCount());
}

// root <- a <- (a1, a2), root <- b <- b1: the leaves are queued before
// their nodes, the root last.
TEST_F(PlayableGraphTest, DestroySubgraphQueuesLeavesBeforeTheirRoots)
{
    PlayableGraph& graph = NewGraph();
    Playable& parent = NewPlayable(graph);
    Playable& root = NewPlayable(graph);
    Playable& a = NewPlayable(graph);
    Playable& a1 = NewPlayable(graph);
    Playable& a2 = NewPlayable(graph);
    Playable& b = NewPlayable(graph);
    Playable& b1 = NewPlayable(graph);
    // A sibling of the root under the same parent, to show that the walk goes down to the inputs
    // and never sideways.
    Playable& spared = NewPlayable(graph);
    ASSERT_TRUE(Connect(&root, &parent, 0, -1));
    ASSERT_TRUE(Connect(&spared, &parent, 0, -1));
    ASSERT_TRUE(Connect(&a, &root, 0, -1));
    ASSERT_TRUE(Connect(&b, &root, 0, -1));
    ASSERT_TRUE(Connect(&a1, &a, 0, -1));
    ASSERT_TRUE(Connect(&a2, &a, 0, -1));
    ASSERT_TRUE(Connect(&b1, &b, 0, -1));

    DestroySubgraph(graph, GetPlayableHandle(root));
    // The handles can still be resolved because the flush has not run; afterwards Get() would
    // answer null for all six.
    std::vector<Playable*> queued;
    for (const PlayableHandle& handle : graph.GetPendingDestroy())
        queued.push_back(handle.Get());
    EXPECT_EQ((std::vector<Playable*>{&a1, &a2, &a, &b1, &b, &root}), queued);
    // The link to the parent is cut but its input 0 stays as an empty place, so the spared
    // playable keeps index 1.
    EXPECT_EQ(nullptr, parent.GetInput(0).playable);
    EXPECT_EQ(&spared, parent.GetInput(1).playable);
    // Already destroyed: nothing more.
    DestroySubgraph(graph, GetPlayableHandle(root));
    // Still six entries, where a repeated DestroyPlayable would add one.
    EXPECT_EQ(size_t(6), graph.GetPendingDestroy().size());
    FlushDestroyedPlayables(graph);
    // Eight were made and six destroyed, which leaves the parent and the spared one.
    EXPECT_EQ(2, graph.GetPlayableCount());
    EXPECT_EQ(&spared, parent.GetInputPlayable(1));
}

TEST_F(PlayableGraphTest, DestroyContentsDestroysEveryPlayableThenEveryOutput)
{
    PlayableGraph& graph = NewGraph();
    Playable& first = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 1);
    NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 2);
    ScriptPlayableOutput& output = NewScriptOutput(graph, &first);
    const PlayableOutputHandle handle = GetOutputHandle(output);
    // Works at once, without Commands() or a flush, and leaves the graph itself standing with both
    // lists empty.
    DestroyContents(graph);
    EXPECT_EQ((std::vector<std::string>{"1:OnPlayableDestroy", "2:OnPlayableDestroy"}), DeliveryLog());
    EXPECT_EQ(0, graph.GetPlayableCount());
    EXPECT_TRUE(graph.GetPlayables().empty());
    EXPECT_TRUE(graph.GetOutputs().empty());
    EXPECT_FALSE(handle.IsValid());
}
} // namespace
} // namespace DirectorTests
