/*
 * Exercises a Playable from its initial state to its destruction: how time advances, how ports are
 * counted and cut, which input weights are stored, and what its script hears. Nodes are mostly
 * made through the fixture's helpers and belong to a graph from NewGraph; a few are built by hand
 * to reach constructors that the helpers do not cover. Connections are made with Connect, and
 * script callbacks are read back from the shared Deliveries list, which tests clear before
 * counting on its contents. Several tests run a table of cases through one body, with SCOPED_TRACE
 * or a streamed message naming the failing row.
 */
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"

#include <cmath>
#include <limits>

namespace DirectorTests
{
namespace
{
// NaN never compares equal, even to itself, so results expected to be NaN are checked with
// std::isnan instead of EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using PlayableTest = DirectorTest;

TEST_F(PlayableTest, StartsWithTheInitialValues)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewPlayable(graph, kAudioOutputKind);
    const PortStorage& ports = playable.GetPortStorage();
    EXPECT_EQ(0, ports.sizeClass);
    EXPECT_EQ(0, playable.GetInputCount());
    ASSERT_EQ(1, playable.GetOutputCount());
    EXPECT_EQ(0.0f, playable.GetOutput(0).weight);
    EXPECT_EQ(nullptr, playable.GetOutput(0).playable);
    EXPECT_EQ(nullptr, playable.GetAnimatedFieldEvaluator());
    // All bits set, so the very first frame, even one numbered 0, differs from the last frame
    // seen.
    EXPECT_EQ(~uint64_t(0), playable.GetLastFrameId());
    EXPECT_EQ(0.0, playable.GetTime());
    EXPECT_EQ(0.0, playable.GetPreviousTime());
    // The largest finite double: with it the stop-at-end mode leaves any ordinary time alone.
    EXPECT_EQ(1.7976931348623157e308, playable.GetDuration());
    EXPECT_EQ(1.0, playable.GetSpeed());
    EXPECT_EQ(kPlayStatePlaying, playable.GetPlayState());
    EXPECT_EQ(-1, playable.GetLastPlayState());
    EXPECT_EQ(kAudioOutputKind, playable.GetOutputKind());
    EXPECT_EQ(nullptr, playable.GetHandleNode());
    // Zero stands for "not resolved". A script class that was looked up and has no callbacks gives
    // -1 instead, as ThreadSafeOnlyWithoutAScriptObject shows.
    EXPECT_EQ(0, playable.GetScriptCallbackIndex());
    EXPECT_FALSE(playable.HasScriptObject());
    EXPECT_EQ(ScriptingGCHandle::kNoHandle, playable.GetScriptObject().GetHandle());
    EXPECT_EQ(&graph, playable.GetGraph());
    // The whole flag word is compared, so a new playable may carry no flag besides the changed
    // one.
    EXPECT_EQ(uint32_t(kPlayableChanged), playable.GetFlags());
    EXPECT_EQ(kPlayableStopAtEnd, playable.GetWrapMode());
    EXPECT_TRUE(playable.IsThreadSafe());
    EXPECT_EQ(GetCoreScriptingClasses().Class(kCorePlayable), playable.GetScriptClass());
}

// One row for AdvanceTimeByWrapMode: start at time, advance by delta, and end at expected. The
// flags are the wrapped and stopped bits that must be set afterwards; zero means both must be
// clear.
struct AdvanceCase
{
    const char* name;
    PlayableWrapMode mode;
    double duration;
    double time;
    double delta;
    double expected;
    uint32_t flags;
};

TEST_F(PlayableTest, AdvanceTimeByWrapMode)
{
    // A value cast in from outside the three modes of the table, to show that an unhandled mode
    // simply adds the delta.
    const PlayableWrapMode kOther = static_cast<PlayableWrapMode>(7);
    const double kLargest = std::numeric_limits<double>::max();
    // The stop rows fit "the sum if it is less than the duration, else the duration", which is why
    // a NaN delta yields 2.0. The loop rows fit "wrapped unless the new time is greater than the
    // old": 1.5 + 1.0 = 2.5 wraps to 0.5 and is flagged, and so is a step back from 1.0 to 0.5. An
    // infinite time has no remainder, hence NaN. Clamp raises its flag when the sum reaches the
    // duration; a NaN sum does not compare as reaching it, so it stays NaN without the flag.
    const AdvanceCase cases[] = {
        {"stop, default duration", kPlayableStopAtEnd, kLargest, 1e300, 1e300, 2e300, 0},
        {"stop at the end", kPlayableStopAtEnd, 2.0, 1.5, 1.0, 2.0, 0},
        {"stop before the end", kPlayableStopAtEnd, 2.0, 0.5, 1.0, 1.5, 0},
        {"stop, backwards without bound", kPlayableStopAtEnd, 2.0, 1.0, -3.0, -2.0, 0},
        {"stop, NaN delta gives the duration", kPlayableStopAtEnd, 2.0, 1.0, kNaN, 2.0, 0},
        {"stop, NaN duration keeps it", kPlayableStopAtEnd, kNaN, 1.0, 1.0, kNaN, 0},
        {"loop wraps", kPlayableLoop, 2.0, 1.5, 1.0, 0.5, kPlayableWrapped},
        {"loop inside", kPlayableLoop, 2.0, 0.5, 0.25, 0.75, 0},
        {"loop, zero duration", kPlayableLoop, 0.0, 0.0, 0.5, 0.0, kPlayableWrapped},
        {"loop, tiny duration", kPlayableLoop, 1e-7, 0.0, 0.5, 0.0, kPlayableWrapped},
        {"loop backwards counts as a wrap", kPlayableLoop, 2.0, 1.0, -0.5, 0.5, kPlayableWrapped},
        {"loop, zero delta counts as a wrap", kPlayableLoop, 2.0, 1.0, 0.0, 1.0, kPlayableWrapped},
        {"loop, infinite time", kPlayableLoop, 2.0, 1.0, kInf, kNaN, kPlayableWrapped},
        {"clamp at the end", kPlayableClampAtEnd, 2.0, 1.5, 1.0, 2.0, kPlayableStoppedAtEnd},
        {"clamp held at the end", kPlayableClampAtEnd, 2.0, 2.0, 1.0, 2.0, kPlayableStoppedAtEnd},
        {"clamp inside", kPlayableClampAtEnd, 2.0, 0.5, 0.5, 1.0, 0},
        {"clamp, NaN delta", kPlayableClampAtEnd, 2.0, 0.5, kNaN, kNaN, 0},
        {"other mode ignores the end", kOther, 2.0, 1.5, 1.0, 2.5, 0},
    };
    PlayableGraph& graph = NewGraph();
    for (const AdvanceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new playable for each row, so no time or flag carries over from the row before.
        Playable& playable = NewPlayable(graph);
        playable.SetWrapMode(c.mode);
        playable.SetDuration(c.duration);
        playable.SetTime(c.time);
        // Consumes the explicit set, so that the advance below moves the time.
        playable.AdvanceTime(0.0);
        // Both bits are raised beforehand, so a row expecting zero proves that the advance clears
        // them and not merely that it leaves them unset.
        playable.SetFlags(kPlayableWrapped | kPlayableStoppedAtEnd);
        // The start must be exact before the advance under test; otherwise a failure below would
        // point at the wrong step.
        ASSERT_EQ(c.time, playable.GetTime());

        playable.AdvanceTime(c.delta);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(playable.GetTime())) << playable.GetTime();
        else
            EXPECT_EQ(c.expected, playable.GetTime());
        // The previous time is the one before this advance, whatever clamping or wrapping did to
        // the new one.
        EXPECT_EQ(c.time, playable.GetPreviousTime());
        EXPECT_EQ(c.flags, playable.GetFlags() & (kPlayableWrapped | kPlayableStoppedAtEnd));
        EXPECT_TRUE(playable.HasFlags(kPlayableTimeAdvanced));
        EXPECT_FALSE(playable.HasFlags(kPlayableTimeSetExplicitly));
    }
}

// SetTime wins over the next advance: the delta of that one call is dropped, and the one after it
// counts again. Here the time goes 1.0, set to 3.0, held at 3.0, then 4.0.
TEST_F(PlayableTest, AnExplicitTimeIsHeldForOneAdvance)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewPlayable(graph);
    playable.AdvanceTime(1.0);
    ASSERT_EQ(1.0, playable.GetTime());

    playable.SetTime(3.0);
    EXPECT_TRUE(playable.HasFlags(kPlayableTimeSetExplicitly));
    // Setting the time leaves the previous time as the first advance wrote it, 0.0 and not 1.0.
    EXPECT_EQ(0.0, playable.GetPreviousTime());
    playable.AdvanceTime(1.0);
    EXPECT_EQ(3.0, playable.GetTime());
    EXPECT_EQ(0.0, playable.GetPreviousTime());
    // The held advance consumes the explicit flag and also clears the advanced flag that the first
    // advance had raised.
    EXPECT_FALSE(playable.HasFlags(kPlayableTimeAdvanced));
    EXPECT_FALSE(playable.HasFlags(kPlayableTimeSetExplicitly));

    playable.AdvanceTime(1.0);
    EXPECT_EQ(4.0, playable.GetTime());
    // The previous time catches up with the set value only now, on the first advance that moves
    // the time.
    EXPECT_EQ(3.0, playable.GetPreviousTime());
    EXPECT_TRUE(playable.HasFlags(kPlayableTimeAdvanced));

    // Held even past the end; the end flags of the last advance are cleared.
    playable.SetWrapMode(kPlayableClampAtEnd);
    playable.SetDuration(5.0);
    // 4.0 + 2.0 passes the end at 5.0, so the clamp raises the stopped flag that the held advance
    // below has to clear.
    playable.AdvanceTime(2.0);
    ASSERT_TRUE(playable.HasFlags(kPlayableStoppedAtEnd));
    playable.SetTime(9.0);
    playable.AdvanceTime(1.0);
    // 9.0 lies past the duration of 5.0 and still is not clamped, because a held advance does not
    // apply the wrap mode.
    EXPECT_EQ(9.0, playable.GetTime());
    EXPECT_FALSE(playable.HasFlags(kPlayableStoppedAtEnd));
}

// Builds root with the inputs middle, an empty port and other, and puts leaf below middle. A set
// time goes down one level per flagged playable, so leaf is reached only if middle has the flag
// too.
TEST_F(PlayableTest, SetTimeReachesTheInputsOnlyWithThePassOnFlag)
{
    PlayableGraph& graph = NewGraph();
    Playable& root = NewPlayable(graph);
    Playable& middle = NewPlayable(graph);
    Playable& leaf = NewPlayable(graph);
    Playable& other = NewPlayable(graph);
    // An input index of -1 adds a new input port at the end, so the calls on root fill its ports
    // 0, 1 and 2 in order.
    ASSERT_TRUE(Connect(&middle, &root, 0, -1));
    ASSERT_TRUE(Connect(&leaf, &middle, 0, -1));
    // A null source makes a port without a playable; passing the time on has to skip it and still
    // reach other behind it.
    ASSERT_TRUE(Connect(nullptr, &root, 0, -1));
    ASSERT_TRUE(Connect(&other, &root, 0, -1));

    root.SetTime(2.0);
    EXPECT_EQ(2.0, root.GetTime());
    EXPECT_EQ(0.0, middle.GetTime());

    root.SetFlags(kPlayableSetTimeToInputs);
    root.SetTime(4.0);
    EXPECT_EQ(4.0, middle.GetTime());
    // The inputs receive the time as an explicit set of their own, so their next advance will hold
    // it as well.
    EXPECT_TRUE(middle.HasFlags(kPlayableTimeSetExplicitly));
    EXPECT_EQ(4.0, other.GetTime());
    // middle does not pass it on.
    EXPECT_EQ(0.0, leaf.GetTime());
    EXPECT_FALSE(leaf.HasFlags(kPlayableTimeSetExplicitly));
    EXPECT_EQ(0.0, middle.GetPreviousTime());
}

// A weight is refused when it is negative or its index is out of range, and a refused call changes
// neither port. NaN and -0.0 are stored, since neither compares less than zero.
TEST_F(PlayableTest, InputWeights)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewPlayable(graph);
    playable.SetInputCount(2);
    struct Case
    {
        int32_t index;
        float weight;
        bool stored;
    };
    // The rows run in order on one playable, so each starts from what the row before left. Port 0
    // holds 0.5 when -0.5 is refused, and then becomes zero through -0.0; the comparison below
    // does not tell the sign of that zero.
    const Case cases[] = {
        {0, 0.5f, true},
        {1, 0.0f, true},
        {1, std::numeric_limits<float>::infinity(), true},
        {0, -0.5f, false},
        {0, -0.0f, true},
        {-1, 0.5f, false},
        {2, 0.5f, false},
        {0, std::numeric_limits<float>::quiet_NaN(), true},
    };
    for (const Case& c : cases)
    {
        // Both ports are read first, so a write that lands on the wrong port is caught too.
        const float before[2] = {playable.GetInputWeight(0), playable.GetInputWeight(1)};
        playable.SetInputWeight(c.index, c.weight);
        for (int32_t port = 0; port < 2; ++port)
        {
            const float expected = c.stored && port == c.index ? c.weight : before[port];
            const float now = playable.GetInputWeight(port);
            // The last row stores NaN, which plain equality would report as a mismatch.
            EXPECT_TRUE(now == expected || (std::isnan(now) && std::isnan(expected)))
                << c.index << " " << c.weight << " port " << port;
        }
    }
    // An index outside the ports reads as -1.0, a value that SetInputWeight never stores because
    // it refuses negative weights.
    EXPECT_EQ(-1.0f, playable.GetInputWeight(-1));
    EXPECT_EQ(-1.0f, playable.GetInputWeight(2));
}

// Member pointers for one side of a playable, so that inputs and outputs go through the same
// steps. The sides differ in their starting count, since a new playable already has one output,
// and in the text of the exception.
struct CountSide
{
    const char* name;
    void (Playable::*set)(int32_t);
    int32_t (Playable::*count)() const;
    const PlayablePort& (Playable::*port)(int32_t) const;
    const dynamic_array<PlayablePort> PortStorage::*ports;
    int32_t initial;
    const char* negativeMessage;
};

// A count is applied exactly and the storage only ever gets larger: the capacity goes from 4 to 11
// and stays there while the count drops to 1, to 0 and goes back to 2. None of this moves the
// record to another size class or marks the playable as changed.
TEST_F(PlayableTest, PortCountsAreExactAndKeepTheSizeClass)
{
    const CountSide sides[] = {
        {"inputs", &Playable::SetInputCount, &Playable::GetInputCount, &Playable::GetInput, &PortStorage::inputs, 0,
         "Playable Input Count cannot be a negative number."},
        {"outputs", &Playable::SetOutputCount, &Playable::GetOutputCount, &Playable::GetOutput, &PortStorage::outputs,
         1, "Playable Output Count cannot be a negative number."},
    };
    PlayableGraph& graph = NewGraph();
    for (const CountSide& side : sides)
    {
        SCOPED_TRACE(side.name);
        Playable& playable = NewPlayable(graph);
        // A new playable starts out marked as changed; cleared here, the flag shows below that
        // resizing does not set it again.
        playable.ClearFlags(kPlayableChanged);
        // Looks the array up through the playable on each use, so no reference is kept across a
        // resize.
        auto ports = [&]() -> const dynamic_array<PlayablePort>& { return playable.GetPortStorage().*side.ports; };
        ASSERT_EQ(side.initial, (playable.*side.count)());

        (playable.*side.set)(3);
        ASSERT_EQ(3, (playable.*side.count)());
        // Starts at the initial count, so just the ports added by this call are checked.
        for (int32_t i = side.initial; i < 3; ++i)
        {
            EXPECT_EQ(0.0f, (playable.*side.port)(i).weight);
            EXPECT_EQ(nullptr, (playable.*side.port)(i).playable);
        }
        // Three ports fit in the four that size class 0 holds, so nothing is reallocated.
        EXPECT_EQ(size_t(4), ports().capacity());

        // Past the class's capacity: exactly the count, the class kept.
        (playable.*side.set)(11);
        EXPECT_EQ(size_t(11), ports().capacity());
        EXPECT_EQ(0, playable.GetPortStorage().sizeClass);
        (playable.*side.set)(1);
        EXPECT_EQ(1, (playable.*side.count)());
        EXPECT_EQ(size_t(11), ports().capacity());
        (playable.*side.set)(0);
        EXPECT_EQ(0, (playable.*side.count)());
        EXPECT_FALSE(playable.HasFlags(kPlayableChanged));

        (playable.*side.set)(2);
        // The negative count must raise before anything is touched: the two ports set above and
        // the capacity are still there afterwards.
        const Raised raised = RaisedBy([&] { (playable.*side.set)(-1); });
        EXPECT_EQ("ArgumentException", raised.className);
        EXPECT_EQ(side.negativeMessage, raised.message);
        EXPECT_EQ(2, (playable.*side.count)());
        EXPECT_EQ(size_t(11), ports().capacity());
        EXPECT_FALSE(playable.HasFlags(kPlayableChanged));
    }
}

// Shrinking drops connected ports only after breaking both halves of their
// connections: no source or destination goes on naming this playable.
TEST_F(PlayableTest, ShrinkingDisconnectsTheDroppedPorts)
{
    PlayableGraph& graph = NewGraph();
    Playable& mixer = NewPlayable(graph);
    Playable& kept = NewPlayable(graph);
    Playable& dropped = NewPlayable(graph);
    ASSERT_TRUE(Connect(&kept, &mixer, 0, -1));
    ASSERT_TRUE(Connect(&dropped, &mixer, 0, -1));
    // Port 1, which dropped feeds, goes away. The output port of dropped remains but has to be
    // emptied, or it would go on pointing at mixer.
    mixer.SetInputCount(1);
    EXPECT_EQ(&kept, mixer.GetInput(0).playable);
    EXPECT_EQ(&mixer, kept.GetOutput(0).playable);
    EXPECT_EQ(nullptr, dropped.GetOutput(0).playable);

    Playable& source = NewPlayable(graph);
    Playable& first = NewPlayable(graph);
    Playable& second = NewPlayable(graph);
    source.SetOutputCount(2);
    ASSERT_TRUE(Connect(&source, &first, 0, -1));
    ASSERT_TRUE(Connect(&source, &second, 1, -1));
    // Connecting may have marked second as changed; cleared here, the flag can be set again only
    // by the cut below.
    second.ClearFlags(kPlayableChanged);
    source.SetOutputCount(1);
    EXPECT_EQ(&first, source.GetOutput(0).playable);
    EXPECT_EQ(&source, first.GetInput(0).playable);
    // Only the connection goes, not the port: second keeps its one input, now empty, with its
    // weight of 1.0.
    ASSERT_EQ(1, second.GetInputCount());
    EXPECT_EQ(nullptr, second.GetInput(0).playable);
    EXPECT_EQ(1.0f, second.GetInput(0).weight);
    EXPECT_TRUE(second.HasFlags(kPlayableChanged));

    // The sources freed now leave nothing behind that names them.
    DestroyNow(graph, dropped);
    DestroyNow(graph, second);
    DisconnectAllOutputs(source);
    DisconnectAllInputs(mixer);
    EXPECT_EQ(nullptr, mixer.GetInput(0).playable);
}

// The script object decides, not the callback index: 4, -1 and 0 all occur here on playables that
// are not thread safe.
TEST_F(PlayableTest, ThreadSafeOnlyWithoutAScriptObject)
{
    PlayableGraph& graph = NewGraph();
    EXPECT_TRUE(NewPlayable(graph).IsThreadSafe());

    Playable& resolved = NewScriptPlayable(graph);
    EXPECT_EQ(4, resolved.GetScriptCallbackIndex());
    EXPECT_FALSE(resolved.IsThreadSafe());
    Playable& silent = NewScriptPlayable(graph, &SilentBehaviour::s_Class);
    EXPECT_EQ(-1, silent.GetScriptCallbackIndex());
    EXPECT_FALSE(silent.IsThreadSafe());
    // OnDestroy lets go of the script object, and with it goes the reason to keep the playable off
    // the jobs.
    resolved.OnDestroy();
    EXPECT_TRUE(resolved.IsThreadSafe());

    // Made while no runtime exists, the index is resolved when the first
    // callback is due, which must not happen on a job either.
    Deliveries().clear();
    DestroyDirectorRuntime();
    Playable* unresolved = CORVA_NEW(Playable, kMemDirector)(&RecordingBehaviour::s_Class, kAnyOutputKind);
    CreateDirectorRuntime();
    // The fixture's pointer still names the runtime destroyed above, so it has to be fetched again
    // before anything uses it.
    runtime = GetDirectorRuntime();
    EXPECT_EQ(0, unresolved->GetScriptCallbackIndex());
    EXPECT_FALSE(unresolved->IsThreadSafe());
    // Resolves the index on the way: the callback arrives although the index was still 0 just
    // before.
    unresolved->OnDestroy();
    EXPECT_EQ(std::vector<std::string>{"0:OnPlayableDestroy"}, DeliveryLog());
    // This playable never joined a graph, so the test frees it itself.
    CORVA_DELETE(unresolved, kMemDirector);
}

TEST_F(PlayableTest, AScriptClassMakesAnInstanceAndResolvesItsCallbacksAtOnce)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewScriptPlayable(graph);
    ASSERT_TRUE(playable.HasScriptObject());
    const System::Object* object = ToManagedObject(playable.GetScriptObject().GetKeptObject());
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(&RecordingBehaviour::s_Class, GetScriptingObjectClass(object));
    EXPECT_EQ(&RecordingBehaviour::s_Class, playable.GetScriptClass());
    EXPECT_TRUE(playable.IsOfClass(&RecordingBehaviour::s_Class));
    EXPECT_FALSE(playable.IsOfClass(GetCoreScriptingClasses().Class(kCorePlayable)));
    EXPECT_EQ(4, playable.GetScriptCallbackIndex());
    // One class resolved gives one entry. The count must still be one after the plain playable
    // below, which has no class to look up.
    EXPECT_EQ(size_t(1), runtime->GetScriptCallbackEntryCount());

    // Without a class there is no object and nothing to resolve.
    Playable* plain = CORVA_NEW(Playable, kMemDirector)(nullptr, kAnimationOutputKind);
    // From here on the playable belongs to the graph, so the test does not delete it.
    AddPlayable(graph, *plain);
    EXPECT_FALSE(plain->HasScriptObject());
    EXPECT_EQ(0, plain->GetScriptCallbackIndex());
    EXPECT_EQ(size_t(1), runtime->GetScriptCallbackEntryCount());
    // With a null class the playable reports the core Playable class instead of null.
    EXPECT_EQ(GetCoreScriptingClasses().Class(kCorePlayable), plain->GetScriptClass());
}

// OnGraphStop is owed only to a script that was told of the start and not yet of the stop.
// OnPlayableDestroy comes in every case, and last.
TEST_F(PlayableTest, OnDestroyDeliversTheLastCallbacksAndInvalidatesTheScriptsHandles)
{
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> delivered;
    };
    const Case cases[] = {
        {0, {"1:OnPlayableDestroy"}},
        {kPlayableGraphStartDelivered, {"1:OnGraphStop", "1:OnPlayableDestroy"}},
        {kPlayableGraphStartDelivered | kPlayableGraphStopDelivered, {"1:OnPlayableDestroy"}},
        {kPlayableGraphStopDelivered, {"1:OnPlayableDestroy"}},
    };
    PlayableGraph& graph = NewGraph();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        Deliveries().clear();
        Playable& playable = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 1);
        playable.SetFlags(c.flags);
        // Handle and GC handle are taken before the destruction, since the playable gives up its
        // script object there.
        const PlayableHandle handle = GetPlayableHandle(playable);
        const uint32_t gcHandle = playable.GetScriptObject().GetHandle();
        ASSERT_NE(nullptr, GetGCHandleTarget(gcHandle));

        playable.OnDestroy();
        EXPECT_EQ(c.delivered, DeliveryLog());
        // The script saw its handle while it was still valid.
        for (const Delivery& delivery : Deliveries())
            EXPECT_EQ(handle, delivery.handle);
        EXPECT_FALSE(handle.IsValid());
        // Raising the version by one is what invalidates handles: the copies given out earlier
        // keep the old number, which no longer matches the node.
        EXPECT_EQ(handle.version + 1, playable.GetHandleNode()->version);
        EXPECT_FALSE(playable.HasScriptObject());
        EXPECT_EQ(ScriptingGCHandle::kNoHandle, playable.GetScriptObject().GetHandle());
        EXPECT_EQ(0, playable.GetScriptCallbackIndex());
    }

    // A native playable has nothing to deliver and keeps its handles.
    Deliveries().clear();
    Playable& native = NewPlayable(graph);
    // Even with a start on record no stop is delivered, because there is no script object to
    // receive it.
    native.SetFlags(kPlayableGraphStartDelivered);
    const PlayableHandle handle = GetPlayableHandle(native);
    native.OnDestroy();
    EXPECT_TRUE(Deliveries().empty());
    EXPECT_TRUE(handle.IsValid());
}

TEST_F(PlayableTest, PrepareAndProcessFrameCallTheScriptOnly)
{
    PlayableGraph& graph = NewGraph();
    PlayableFrameInfo info{};
    info.frameId = 7;
    Playable& script = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 2);
    Playable& native = NewPlayable(graph);
    // The context points at info, so the frame id set above reaches PrepareFrame through it, while
    // ProcessFrame gets info directly.
    PlayableEvaluationContext context{&info, &native, nullptr, 0, 0, 1.0f, false};
    native.PrepareFrame(context);
    native.ProcessFrame(0, info, 0);
    EXPECT_TRUE(Deliveries().empty());

    // The same context is turned to the script playable, so the two runs differ only in the node.
    context.node = &script;
    script.PrepareFrame(context);
    script.ProcessFrame(0, info, 0);
    EXPECT_EQ((std::vector<std::string>{"2:PrepareFrame", "2:ProcessFrame"}), DeliveryLog());
    for (const Delivery& delivery : Deliveries())
        EXPECT_EQ(uint64_t(7), delivery.frame.m_FrameID);
}

// Counts what reaches it, then does what the base does.
class CountingPlayable : public Playable
{
public:
    using Playable::Playable;
    void ForwardToInputs(uint64_t first, uint64_t second) override
    {
        // Recorded before forwarding, so a node notes the call ahead of its inputs.
        seen.emplace_back(first, second);
        Playable::ForwardToInputs(first, second);
    }
    std::vector<std::pair<uint64_t, uint64_t>> seen;
};

// Node 0 has node 1, an empty port and node 2 as inputs, and node 3 feeds node 2. One call at the
// top must pass the empty port and go down both levels.
TEST_F(PlayableTest, ForwardToInputsReachesEveryConnectedInput)
{
    PlayableGraph& graph = NewGraph();
    CountingPlayable* nodes[4];
    for (CountingPlayable*& node : nodes)
    {
        // Constructed directly because the helpers make plain playables; AddPlayable then hands it
        // to the graph.
        node = CORVA_NEW(CountingPlayable, kMemDirector)(kAnyOutputKind);
        AddPlayable(graph, *node);
    }
    ASSERT_TRUE(Connect(nodes[1], nodes[0], 0, -1));
    ASSERT_TRUE(Connect(nullptr, nodes[0], 0, -1));
    ASSERT_TRUE(Connect(nodes[2], nodes[0], 0, -1));
    ASSERT_TRUE(Connect(nodes[3], nodes[2], 0, -1));
    // Each node must end with exactly one entry, so a call that arrives twice fails as surely as
    // one that never arrives.
    nodes[0]->ForwardToInputs(7, 9);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{7, 9}}), nodes[i]->seen) << i;
}

TEST_F(PlayableTest, PlayStateAndHandleRequests)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewPlayable(graph);
    playable.SetPlayState(kPlayStatePaused);
    EXPECT_EQ(kPlayStatePaused, playable.GetPlayState());
    // A new playable has no handle node; the first request provides it, and the second returns an
    // equal handle to the same node.
    const PlayableHandle first = GetPlayableHandle(playable);
    EXPECT_EQ(first, GetPlayableHandle(playable));
    EXPECT_EQ(first.node, playable.GetHandleNode());
    EXPECT_EQ(&playable, first.Get());
}
} // namespace
} // namespace DirectorTests
