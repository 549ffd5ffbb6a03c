/*
 * Checks how links between playables are made, refused and taken apart. A link has two halves, an
 * entry in the source's output port and one in the destination's input port; Connect writes the
 * output half first and undoes it if the input half is refused. Disconnect starts from the
 * destination and clears the source's output 0, so tests with a two-port source also pin down
 * which one-sided entry remains. Refusals show in the return value, in a logged error or in a
 * raised exception, and kPlayableChanged is cleared before a step to see which side it touches.
 */
#include "tests/Runtime/Director/DirectorTestSupport.h"

namespace DirectorTests
{
namespace
{
const char* const kNoSuchOutputPort = "attempting to explicitely set an output connection to a non-existing port";
const char* const kMultiThreaded = "Connecting a single-threaded Playable to a running multi-threaded PlayableGraph is "
                                   "not supported.  Stop the PlayableGraph first, then connect the Playable.";
const char* const kCycle = "Cannot connect a playable to one of its own inputs, the graph would contain a cycle";

// The port is printed as the caller passed it: -1 is looked up as port 0, but the message still
// reads "output -1".
std::string AlreadyConnected(int32_t port)
{
    return "Cannot connect output " + std::to_string(port) +
           ", it is already connected, the tree topology will be invalid. Disconnect it first";
}

class PlayableConnectionTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        graph = &NewGraph();
    }
    // The tests count on a new playable having no inputs and one output: the first appended input
    // is port 0, and output 1 exists only after SetOutputCount(2).
    Playable& Make() { return NewPlayable(*graph); }
    // Errors only: the core class lookups log their own.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        for (const auto& entry : logs.entries)
        {
            if (entry.mode == kLogModeError && entry.message.find("Unable to find") == std::string::npos)
                errors.push_back(entry.message);
        }
        return errors;
    }
    // The flag stays set until it is cleared, and building a test's links sets it too. Clearing it
    // just before a step makes the later check speak for that step alone.
    static void ClearChanged(std::initializer_list<Playable*> playables)
    {
        for (Playable* playable : playables)
            playable->ClearFlags(kPlayableChanged);
    }

    PlayableGraph* graph = nullptr;
};

TEST_F(PlayableConnectionTest, SetInputConnection)
{
    Playable& destination = Make();
    Playable& source = Make();
    Playable& other = Make();
    ClearChanged({&destination});

    EXPECT_TRUE(destination.SetInputConnection(&source, -1));
    ASSERT_EQ(1, destination.GetInputCount());
    EXPECT_EQ(1.0f, destination.GetInput(0).weight);
    EXPECT_EQ(&source, destination.GetInput(0).playable);
    EXPECT_TRUE(destination.HasFlags(kPlayableChanged));

    // An existing port takes the new source and keeps its weight.
    destination.SetInputWeight(0, 0.25f);
    ClearChanged({&destination});
    EXPECT_TRUE(destination.SetInputConnection(&other, 0));
    EXPECT_EQ(&other, destination.GetInput(0).playable);
    EXPECT_EQ(0.25f, destination.GetInput(0).weight);
    EXPECT_TRUE(destination.HasFlags(kPlayableChanged));

    // Refusals change nothing and say nothing.
    destination.SetInputPortPlayable(0, GraphOutputMarker());
    ClearChanged({&destination});
    // Port 0 exists but holds the graph output marker, 1 is one past the end, -2 is not the append
    // value -1, and 7 is far out of range. The count staying 1 shows that a number past the end
    // does not grow the ports.
    for (int32_t port : {0, 1, -2, 7})
    {
        EXPECT_FALSE(destination.SetInputConnection(&source, port)) << port;
        EXPECT_EQ(1, destination.GetInputCount());
        EXPECT_EQ(GraphOutputMarker(), destination.GetInput(0).playable);
        EXPECT_FALSE(destination.HasFlags(kPlayableChanged));
    }
    destination.SetInputPortPlayable(0, nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PlayableConnectionTest, SetOutputConnection)
{
    Playable& source = Make();
    Playable& first = Make();
    Playable& second = Make();
    source.SetOutputCount(2);
    ClearChanged({&source});

    // -1 is port 0; the marker and null count as free.
    EXPECT_TRUE(source.SetOutputConnection(GraphOutputMarker(), -1));
    EXPECT_EQ(GraphOutputMarker(), source.GetOutput(0).playable);
    EXPECT_TRUE(source.HasFlags(kPlayableChanged));
    EXPECT_TRUE(source.SetOutputConnection(&first, 0));
    EXPECT_EQ(&first, source.GetOutput(0).playable);
    EXPECT_TRUE(source.SetOutputConnection(&second, 1));
    EXPECT_TRUE(Errors().empty());

    ClearChanged({&source});
    struct Case
    {
        int32_t port;
        std::string message;
    };
    // Output ports are not appended on demand: with two of them, 2, 100 and -2 are errors. Ports 0
    // and 1 hold first and second, and -1 means 0, so these count as taken. The new value is null,
    // which shows that a taken port cannot be emptied this way; DisconnectOutput does that.
    const Case cases[] = {
        {0, AlreadyConnected(0)}, {-1, AlreadyConnected(-1)}, {1, AlreadyConnected(1)},
        {2, kNoSuchOutputPort},   {-2, kNoSuchOutputPort},    {100, kNoSuchOutputPort},
    };
    for (const Case& c : cases)
    {
        logs.entries.clear();
        EXPECT_FALSE(source.SetOutputConnection(nullptr, c.port)) << c.port;
        EXPECT_EQ(std::vector<std::string>{c.message}, Errors());
        EXPECT_EQ(&first, source.GetOutput(0).playable);
        EXPECT_EQ(&second, source.GetOutput(1).playable);
        EXPECT_FALSE(source.HasFlags(kPlayableChanged));
    }
}

TEST_F(PlayableConnectionTest, DisconnectingOneHalf)
{
    Playable& playable = Make();
    Playable& peer = Make();
    playable.SetInputCount(2);
    playable.SetInputConnection(&peer, 1);
    playable.SetInputWeight(1, 0.5f);
    playable.SetOutputConnection(&peer, 0);
    ClearChanged({&playable});

    playable.DisconnectInput(1);
    EXPECT_EQ(1.0f, playable.GetInput(1).weight);
    EXPECT_EQ(nullptr, playable.GetInput(1).playable);
    EXPECT_TRUE(playable.HasFlags(kPlayableChanged));
    ClearChanged({&playable});
    playable.DisconnectOutput(0);
    EXPECT_EQ(1.0f, playable.GetOutput(0).weight);
    EXPECT_EQ(nullptr, playable.GetOutput(0).playable);
    EXPECT_TRUE(playable.HasFlags(kPlayableChanged));
    EXPECT_TRUE(Errors().empty());

    ClearChanged({&playable});
    // Two inputs and one output exist, so input 2 and output 1 are the first numbers past the end.
    // In a disconnection -1 has no special meaning and is refused too.
    playable.DisconnectInput(2);
    playable.DisconnectInput(-1);
    playable.DisconnectOutput(1);
    playable.DisconnectOutput(-3);
    EXPECT_EQ((std::vector<std::string>{
                  "Attempt to disconnect invalid input (2)", "Attempt to disconnect invalid input (-1)",
                  "Attempt to disconnect invalid output (1)", "Attempt to disconnect invalid output (-3)"}),
              Errors());
    EXPECT_FALSE(playable.HasFlags(kPlayableChanged));
}

TEST_F(PlayableConnectionTest, DisconnectClearsTheSourcesFirstOutputWhateverItNames)
{
    Playable& source = Make();
    Playable& elsewhere = Make();
    Playable& destination = Make();
    source.SetOutputCount(2);
    ASSERT_TRUE(Connect(&source, &elsewhere, 0, -1));
    ASSERT_TRUE(Connect(&source, &destination, 1, -1));
    ASSERT_TRUE(Connect(nullptr, &destination, 0, -1));
    destination.SetInputWeight(0, 0.5f);
    ClearChanged({&source, &destination});

    // Destination's input 0 is fed by source's output 1, but the call clears source's output 0,
    // the one that fed elsewhere. Output 1 goes on naming destination, elsewhere goes on naming
    // source, and source is not flagged as changed. Code that walks the ports has to expect such
    // one-sided entries.
    Disconnect(&destination, 0);
    EXPECT_EQ(nullptr, destination.GetInput(0).playable);
    EXPECT_EQ(1.0f, destination.GetInput(0).weight);
    EXPECT_TRUE(destination.HasFlags(kPlayableChanged));
    EXPECT_EQ(nullptr, source.GetOutput(0).playable);
    EXPECT_EQ(&destination, source.GetOutput(1).playable);
    EXPECT_FALSE(source.HasFlags(kPlayableChanged));
    // The other destination still names the source.
    EXPECT_EQ(&source, elsewhere.GetInput(0).playable);

    Disconnect(nullptr, 0);
    Disconnect(&destination, 5);
    Disconnect(&destination, -1);
    EXPECT_EQ((std::vector<std::string>{"Attempt to disconnect invalid input (5)",
                                        "Attempt to disconnect invalid input (-1)"}),
              Errors());
}

TEST_F(PlayableConnectionTest, DisconnectAllOutputsLeavesTheSecondPortNamingItsDestination)
{
    Playable& source = Make();
    Playable& first = Make();
    Playable& second = Make();
    source.SetOutputCount(2);
    ASSERT_TRUE(Connect(&source, &first, 0, -1));
    ASSERT_TRUE(Connect(&source, &second, 1, -1));

    // At port 0, first's input and source's output 0 are cleared. At port 1, second's input is
    // cleared, and once more source's output 0, which is already empty. Output 1 therefore keeps
    // naming second although second no longer names source.
    DisconnectAllOutputs(source);
    EXPECT_EQ(nullptr, first.GetInput(0).playable);
    EXPECT_EQ(nullptr, second.GetInput(0).playable);
    EXPECT_EQ(nullptr, source.GetOutput(0).playable);
    EXPECT_EQ(&second, source.GetOutput(1).playable);

    Playable& sink = Make();
    Playable& a = Make();
    Playable& b = Make();
    ASSERT_TRUE(Connect(&a, &sink, 0, -1));
    // Leaves a gap at port 1 between a and b. The walk has to pass over it without an error and go
    // on to b, and the ports themselves stay, so the count is still 3.
    ASSERT_TRUE(Connect(nullptr, &sink, 0, -1));
    ASSERT_TRUE(Connect(&b, &sink, 0, -1));
    DisconnectAllInputs(sink);
    EXPECT_EQ(3, sink.GetInputCount());
    for (int32_t port = 0; port < 3; ++port)
        EXPECT_EQ(nullptr, sink.GetInput(port).playable);
    EXPECT_EQ(nullptr, a.GetOutput(0).playable);
    EXPECT_EQ(nullptr, b.GetOutput(0).playable);
    EXPECT_TRUE(Errors().empty());
}

// Drops its last input whenever one is disconnected, as a mixer that keeps
// one port per connection does.
class ShrinkingPlayable : public Playable
{
public:
    using Playable::Playable;
    void DisconnectInput(int32_t port) override
    {
        // The base call comes first, while the port still exists; then the last port is dropped,
        // whichever one was disconnected.
        Playable::DisconnectInput(port);
        SetInputCount(GetInputCount() - 1);
    }
};

TEST_F(PlayableConnectionTest, DisconnectAllReReadsTheCounts)
{
    ShrinkingPlayable* sink = CORVA_NEW(ShrinkingPlayable, kMemDirector)(kAnyOutputKind);
    AddPlayable(*graph, *sink);
    Playable* sources[3] = {&Make(), &Make(), &Make()};
    for (Playable* source : sources)
        ASSERT_TRUE(Connect(source, sink, 0, -1));
    // Clearing port 0 lowers the count from 3 to 2, which drops the third source's port; clearing
    // port 1 lowers it to 1, and the walk stops before port 2. With the count read only once, port
    // 2 would be asked for and logged as invalid. The third source is released by the shrinking,
    // not by a disconnection of its own.
    DisconnectAllInputs(*sink);
    EXPECT_EQ(1, sink->GetInputCount());
    for (Playable* source : sources)
        EXPECT_EQ(nullptr, source->GetOutput(0).playable);

    // From the other end: the first disconnection shrinks the sink to one
    // empty port, and the walk goes on over the source's second port.
    ShrinkingPlayable* fed = CORVA_NEW(ShrinkingPlayable, kMemDirector)(kAnyOutputKind);
    AddPlayable(*graph, *fed);
    Playable& wide = Make();
    wide.SetOutputCount(2);
    ASSERT_TRUE(Connect(&wide, fed, 0, -1));
    ASSERT_TRUE(Connect(&wide, fed, 1, -1));
    DisconnectAllOutputs(wide);
    ASSERT_EQ(1, fed->GetInputCount());
    EXPECT_EQ(nullptr, fed->GetInput(0).playable);
    EXPECT_EQ(nullptr, wide.GetOutput(0).playable);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PlayableConnectionTest, ConnectMakesBothHalves)
{
    Playable& source = Make();
    Playable& destination = Make();
    ClearChanged({&source, &destination});
    // On the source's side -1 means port 0, on the destination's side it means a new port.
    EXPECT_TRUE(Connect(&source, &destination, -1, -1));
    EXPECT_EQ(&destination, source.GetOutput(0).playable);
    ASSERT_EQ(1, destination.GetInputCount());
    EXPECT_EQ(&source, destination.GetInput(0).playable);
    EXPECT_EQ(1.0f, destination.GetInput(0).weight);
    EXPECT_TRUE(source.HasFlags(kPlayableChanged));
    EXPECT_TRUE(destination.HasFlags(kPlayableChanged));

    // No source: an empty port appended.
    EXPECT_TRUE(Connect(nullptr, &destination, 0, -1));
    ASSERT_EQ(2, destination.GetInputCount());
    EXPECT_EQ(1.0f, destination.GetInput(1).weight);
    EXPECT_EQ(nullptr, destination.GetInput(1).playable);

    // The marker: the source's output feeds a graph output.
    Playable& root = Make();
    EXPECT_TRUE(Connect(&root, GraphOutputMarker(), 0, 0));
    EXPECT_EQ(GraphOutputMarker(), root.GetOutput(0).playable);
    // ...which counts as free for a playable destination.
    EXPECT_TRUE(Connect(&root, &destination, 0, -1));
    EXPECT_EQ(&destination, root.GetOutput(0).playable);
    // The same call succeeded above on a free port. By now port 0 holds destination, and the
    // marker does not push a playable out.
    EXPECT_FALSE(Connect(&root, GraphOutputMarker(), 0, 0));
    EXPECT_EQ((std::vector<std::string>{AlreadyConnected(0)}), Errors());

    // Nothing to connect into.
    logs.entries.clear();
    Playable& loose = Make();
    EXPECT_TRUE(Connect(&loose, nullptr, 0, 0));
    EXPECT_TRUE(Connect(nullptr, GraphOutputMarker(), 0, 0));
    EXPECT_EQ(nullptr, loose.GetOutput(0).playable);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PlayableConnectionTest, AFailedInputHalfUndoesTheOutputHalf)
{
    Playable& source = Make();
    Playable& destination = Make();
    destination.SetInputCount(2);
    // The undo clears the port even where the marker stood.
    ASSERT_TRUE(Connect(&source, GraphOutputMarker(), 0, 0));
    ClearChanged({&destination});

    // Output 0 accepts destination first, then input 5 is refused because only 0 and 1 exist. The
    // undo leaves null in output 0, not the marker that stood there, so a failed Connect can still
    // change the source. The input refusal logs nothing; the caller has only the return value to
    // go by.
    EXPECT_FALSE(Connect(&source, &destination, 0, 5));
    EXPECT_EQ(nullptr, source.GetOutput(0).playable);
    EXPECT_EQ(2, destination.GetInputCount());
    EXPECT_EQ(nullptr, destination.GetInput(0).playable);
    EXPECT_EQ(nullptr, destination.GetInput(1).playable);
    EXPECT_FALSE(destination.HasFlags(kPlayableChanged));
    EXPECT_TRUE(Errors().empty());

    // The output half refused: the destination is not touched.
    Playable& taken = Make();
    ASSERT_TRUE(Connect(&source, &taken, 0, -1));
    // Output 0 is held by taken, and output 3 in the next attempt does not exist. Both refusals
    // come before the input half is tried, so input 1 stays empty and nothing needs undoing.
    EXPECT_FALSE(Connect(&source, &destination, 0, 1));
    EXPECT_EQ(&taken, source.GetOutput(0).playable);
    EXPECT_EQ(nullptr, destination.GetInput(1).playable);
    EXPECT_FALSE(Connect(&source, &destination, 3, 1));
    EXPECT_EQ(nullptr, destination.GetInput(1).playable);
    EXPECT_EQ((std::vector<std::string>{AlreadyConnected(0), kNoSuchOutputPort}), Errors());
}

TEST_F(PlayableConnectionTest, TheFourthAppendedInputMovesThePortsToClassOne)
{
    Playable& destination = Make();
    Playable* sources[4];
    for (int i = 0; i < 3; ++i)
    {
        sources[i] = &Make();
        ASSERT_TRUE(Connect(sources[i], &destination, 0, -1));
        destination.SetInputWeight(i, 0.1f * static_cast<float>(i + 1));
    }
    const PortStorage* before = &destination.GetPortStorage();
    EXPECT_EQ(0, before->sizeClass);

    sources[3] = &Make();
    // Three inputs still fit class 0. The fourth moves the ports to a class 1 storage with room
    // for 8, and the sources, the weights and the output port have to come along. The pointer
    // taken before is good only for comparing addresses from here on.
    ASSERT_TRUE(Connect(sources[3], &destination, 0, -1));
    const PortStorage& after = destination.GetPortStorage();
    EXPECT_NE(before, &after);
    EXPECT_EQ(1, after.sizeClass);
    EXPECT_EQ(size_t(8), after.inputs.capacity());
    ASSERT_EQ(4, destination.GetInputCount());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sources[i], destination.GetInput(i).playable);
        EXPECT_EQ(0.1f * static_cast<float>(i + 1), destination.GetInput(i).weight);
    }
    EXPECT_EQ(sources[3], destination.GetInput(3).playable);
    EXPECT_EQ(1.0f, destination.GetInput(3).weight);
    ASSERT_EQ(1, destination.GetOutputCount());
}

TEST_F(PlayableConnectionTest, AThreadUnsafeSourceCannotJoinAGraphThatPlaysOnJobs)
{
    Playable& script = NewScriptPlayable(*graph);
    Playable& native = Make();
    Playable& destination = Make();
    ASSERT_FALSE(script.IsThreadSafe());
    graph->SetFlags(kGraphPlaying);
    // The refusal needs a graph that is both playing and multi-threaded; the later steps clear one
    // flag at a time, and the script's connection then goes through.
    ASSERT_TRUE(graph->HasFlags(kGraphPlaying | kGraphMultiThreaded));
    ClearChanged({&script, &destination});

    const Raised raised = RaisedBy([&] { Connect(&script, &destination, 0, -1); });
    EXPECT_EQ("InvalidOperationException", raised.className);
    EXPECT_EQ(kMultiThreaded, raised.message);
    // The thread check comes before either half is written, so nothing is left to undo when the
    // exception leaves Connect.
    EXPECT_EQ(nullptr, script.GetOutput(0).playable);
    EXPECT_EQ(0, destination.GetInputCount());
    EXPECT_FALSE(script.HasFlags(kPlayableChanged));
    EXPECT_FALSE(destination.HasFlags(kPlayableChanged));

    // A thread-safe source is fine; so is the script once the graph stopped,
    // or in a playing graph evaluated on the main thread.
    EXPECT_TRUE(Connect(&native, &destination, 0, -1));
    graph->ClearFlags(kGraphPlaying);
    EXPECT_EQ("", RaisedBy([&] { EXPECT_TRUE(Connect(&script, &destination, 0, -1)); }).className);
    EXPECT_EQ(&script, destination.GetInput(1).playable);

    Playable& other = NewScriptPlayable(*graph);
    graph->SetFlags(kGraphPlaying);
    graph->ClearFlags(kGraphMultiThreaded);
    EXPECT_EQ("", RaisedBy([&] { EXPECT_TRUE(Connect(&other, &destination, 0, -1)); }).className);
}

TEST_F(PlayableConnectionTest, AConnectionThatClosesACycleIsRefused)
{
    // top <- middle <- bottom, and bottom also feeds side, which feeds top.
    Playable& top = Make();
    Playable& middle = Make();
    Playable& bottom = Make();
    Playable& side = Make();
    bottom.SetOutputCount(2);
    ASSERT_TRUE(Connect(&middle, &top, 0, -1));
    ASSERT_TRUE(Connect(&bottom, &middle, 0, -1));
    ASSERT_TRUE(Connect(&bottom, &side, 1, -1));
    ASSERT_TRUE(Connect(&side, &top, 0, -1));
    // Output 0 of side already feeds top, and a taken port has an error of its own. The spare port
    // 1 makes sure that the cycle is what stops the connection.
    top.SetOutputCount(2);
    side.SetOutputCount(2);
    ClearChanged({&top, &middle, &bottom, &side});
    // The search for a cycle marks the nodes it visits. Comparing all flags before and after shows
    // that a refusal takes the marks off again and sets no changed flag.
    const uint32_t flags[] = {top.GetFlags(), middle.GetFlags(), bottom.GetFlags(), side.GetFlags()};

    struct Case
    {
        Playable* source;
        Playable* destination;
    };
    // A link closes a cycle when the destination already lies below the source. Bottom lies below
    // top through middle and through side, middle lies directly below top, bottom directly below
    // side, and the last case feeds top into itself.
    const Case cycles[] = {{&top, &bottom}, {&top, &middle}, {&side, &bottom}, {&top, &top}};
    for (const Case& c : cycles)
    {
        logs.entries.clear();
        EXPECT_FALSE(Connect(c.source, c.destination, 1, -1));
        EXPECT_EQ(std::vector<std::string>{kCycle}, Errors());
        EXPECT_EQ(nullptr, c.source->GetOutput(1).playable);
    }
    EXPECT_EQ(0, bottom.GetInputCount());
    EXPECT_EQ(1, middle.GetInputCount());
    EXPECT_EQ(2, top.GetInputCount());
    const uint32_t after[] = {top.GetFlags(), middle.GetFlags(), bottom.GetFlags(), side.GetFlags()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(flags[i], after[i]) << i;

    // A node reached through two paths is no cycle.
    Playable& sink = Make();
    logs.entries.clear();
    // Bottom is met twice below top, through middle and through side. The second meeting must
    // count as already visited, not as a cycle, and the marks have to come off after a success
    // too.
    EXPECT_TRUE(Connect(&top, &sink, 1, -1));
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(top.HasFlags(kPlayableWalkMark));
    EXPECT_FALSE(bottom.HasFlags(kPlayableWalkMark));
}

// The ports the connections leave behind name a playable that is then
// freed: forgetting it keeps every later disconnection out of freed memory.
TEST_F(PlayableConnectionTest, FreedPlayablesBehindStalePortsAreForgotten)
{
    Playable& source = Make();
    Playable& kept = Make();
    Playable& doomed = Make();
    source.SetOutputCount(2);
    ASSERT_TRUE(Connect(&source, &kept, 0, -1));
    ASSERT_TRUE(Connect(&source, &doomed, 1, -1));
    // Disconnect clears the source's port 0 (which fed kept): port 1 still
    // names doomed, and kept still names the source.
    Disconnect(&doomed, 0);
    ASSERT_EQ(&doomed, source.GetOutput(1).playable);
    ASSERT_EQ(nullptr, source.GetOutput(0).playable);
    ASSERT_EQ(&source, kept.GetInput(0).playable);

    // Doomed no longer names source, so the port that still points to it cannot be found through
    // doomed's own ports. It has to be emptied all the same, or the DisconnectAllOutputs that
    // follows would reach into a freed object.
    DestroyNow(*graph, doomed);
    EXPECT_EQ(nullptr, source.GetOutput(1).playable);
    DisconnectAllOutputs(source);

    // The other way round: the source freed while kept names it.
    ClearChanged({&kept});
    // Source's output 0 is already empty while kept's input still names it. Forgetting resets that
    // input as a disconnection would: null, weight 1 and the changed flag.
    DestroyNow(*graph, source);
    EXPECT_EQ(nullptr, kept.GetInput(0).playable);
    EXPECT_EQ(1.0f, kept.GetInput(0).weight);
    EXPECT_TRUE(kept.HasFlags(kPlayableChanged));
    DisconnectAllInputs(kept);
    EXPECT_TRUE(Errors().empty());
}
} // namespace
} // namespace DirectorTests
