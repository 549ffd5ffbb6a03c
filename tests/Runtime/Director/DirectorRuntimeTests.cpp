/*
 * Drives the director's runtime through player-loop frames and direct calls, and checks when
 * graphs are evaluated, in what order and with which time. Play, stop and destroy are queued on
 * the runtime; a test carries them out with Commands(), a frame or an engine event before it looks
 * at the playing and idle lists. Stage functions, slot recorders and the audio clock write to one
 * shared LoopLog, which tests clear before the part they measure. The audio clock arithmetic is
 * tested apart from the frames, on a bare record. The last tests destroy and recreate the runtime
 * itself, and must leave a live one in the fixture's pointer.
 */
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/Director/DirectorLoopTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace DirectorTests
{
namespace
{
// The slot number is a template argument because a table slot holds a plain function pointer
// without arguments; each number needs a function of its own.
template <int Slot> void RecordSlot()
{
    LoopLog().push_back(std::to_string(Slot));
}

// The fold expression goes through the slots in turn and fills just the null ones, so the
// director's entries that the fixture put into the table stay in place.
template <int... Slots> void InstallRecorders(PlayerLoopTable& table, std::integer_sequence<int, Slots...>)
{
    ((table.slots[Slots] = table.slots[Slots] != nullptr ? table.slots[Slots] : &RecordSlot<Slots>), ...);
}

// Differs from LogStage in its text and its address. Stage callbacks are grouped by function, so
// the manual graph's output gets its own group and its own log line.
template <int Stage> void LogManual(const dynamic_array<PlayableOutput*>& outputs)
{
    LoopLog().push_back("manual " + std::to_string(Stage) + " x" + std::to_string(outputs.size()));
}

// Keeps an audio module registered for the test.
class AudioScope
{
public:
    // The old module is read in the initializer list, before the body replaces it. The scope does
    // not own the module: declare the module first, so that it is still alive when the destructor
    // puts the old one back.
    explicit AudioScope(IAudio* audio) : m_Saved(GetIAudio()) { SetIAudio(audio); }
    ~AudioScope() { SetIAudio(m_Saved); }

private:
    IAudio* m_Saved;
};

using DirectorRuntimeTest = DirectorLoopTest;

// The ten entries write their slots; every other slot records itself, so
// the log shows each entry between its neighbours.
TEST_F(DirectorRuntimeTest, EachEntryRunsInItsSlotAmongItsNeighbours)
{
    RecordingGfxDevice device;
    ScopedGfxDevice installed(&device);
    ClockAudio audio;
    AudioScope audioScope(&audio);
    PlayerLoopTable& table = GetPlayerLoopTable();
    InstallRecorders(table, std::make_integer_sequence<int, 114>());
    // Has to follow InstallRecorders, which would fill these two slots again.
    table.slots[7] = nullptr;
    table.slots[100] = nullptr;

    PlayableGraph& graph = NewGraph();
    RecordingOutput* output = CORVA_NEW(RecordingOutput, kMemDirector)(graph);
    output->stageFunctions = AllStageFunctions();
    output->SetSourcePlayable(&NewPlayable(graph));
    graph.Play();
    PlayableGraph& manual = NewGraph();
    RecordingOutput* manualOutput = CORVA_NEW(RecordingOutput, kMemDirector)(manual);
    // Registered for stage 4, though the graph does not play: its function is expected from the
    // requested evaluation, right after the playing graph's stage 4.
    manualOutput->stageFunctions = {{&LogManual<4>, 4}};
    manual.SetTimeSource(kGraphManual);
    Commands();
    Frame(0.01);
    // Requested after the 0.01 s frame, since a frame uses up the waiting requests; asked for
    // earlier, "manual 4 x1" would be missing from the measured frame.
    runtime->RequestEvaluation(manual);
    LoopLog().clear();
    // One fixed step of 0.02 s.
    Frame(0.02);

    // The numbers are slots in the order they run, which is not always ascending. "dsp clock"
    // shows the frame start entry at work between 32 and 34.
    const std::vector<std::string> initialization = {"30", "31", "32", "dsp clock", "34", "35", "36"};
    // The entry that starts a fixed step writes nothing to the log, so just its neighbours can be
    // seen here.
    const std::vector<std::string> fixedStep = {"37", "50", "39",         "40", "stage 0 x1", "42", "43",
                                                "44", "45", "stage 1 x1", "47", "48",         "49"};
    const std::vector<std::string> update = {
        "60", "stage 2 x1", "62",         "63", "stage 3 x1", "65",         "stage 4 x1", "manual 4 x1", "68", "69",
        "70", "71",         "72",         "73", "74",         "stage 5 x1", "80",         "112",         "75", "76",
        "77", "81",         "82",         "83", "84",         "85",         "86",         "87",          "88", "89",
        "90", "78",         "stage 6 x1", "92", "93",         "113",        "94"};
    // std::search wants the run without gaps, so an unexpected line between two neighbours fails
    // the test as well as a missing one.
    auto contains = [](const std::vector<std::string>& all, const std::vector<std::string>& run)
    { return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end(); };
    const std::vector<std::string>& log = LoopLog();
    EXPECT_TRUE(contains(log, initialization));
    EXPECT_TRUE(contains(log, fixedStep));
    EXPECT_TRUE(contains(log, update));
    // The search above would accept repeated runs. These counts make sure that the clock is read
    // once per frame, not again in the fixed step, and that the frame held a single fixed step.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "dsp clock"));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "stage 0 x1"));
}

TEST_F(DirectorRuntimeTest, WithoutGraphsTheEntriesChangeNothing)
{
    // The fixture's table holds the director's entries alone, so whatever turns up in the log
    // would come from them.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_TRUE(LoopLog().empty());
    EXPECT_TRUE(logs.entries.empty());
    EXPECT_TRUE(runtime->GetPlayingGraphs().empty());
}

// One row: the state of the gates during a single frame, and the stage lines expected from it in
// order.
struct GateCase
{
    const char* name;
    bool playing;
    bool render;
    // False installs a null device; deviceValid then has no effect on the row.
    bool device;
    bool deviceValid;
    std::vector<std::string> stages;
};

class DirectorStageGateTest : public DirectorRuntimeTest, public testing::WithParamInterface<GateCase>
{
};

// The play command is still queued when the frame begins. The first row expects "stage 0 x1" all
// the same, so the frame must carry out commands and rebuild its stage lists before its first
// fixed step.
TEST_P(DirectorStageGateTest, StagesZeroToFiveNeedPlayAndStageSixARenderingFrame)
{
    const GateCase& c = GetParam();
    RecordingGfxDevice device;
    device.validState = c.deviceValid;
    device.recovers = false;
    ScopedGfxDevice installed(c.device ? &device : nullptr);
    PlayableGraph& graph = NewGraph();
    RecordingOutput* output = CORVA_NEW(RecordingOutput, kMemDirector)(graph);
    output->stageFunctions = AllStageFunctions();
    output->SetSourcePlayable(&NewPlayable(graph));
    graph.Play();
    // Set after the fixture's SetUp, which turns both gates on.
    SetGamePlaying(c.playing);
    SetRenderFlag(c.render);
    LoopLog().clear();
    // 0.02 s is one full fixed step, which stages 0 and 1 need to run once; the default frame of
    // 1/60 s is shorter than a step.
    Frame(0.02);
    EXPECT_EQ(c.stages, LoopLog());
    // The commands are carried out whatever the gates say.
    EXPECT_EQ(&graph, runtime->GetPlayingGraphs().front()->GetOwner());
}

// The two rows about the device also turn play off. That silences stages 0 to 5, so the empty list
// shows that stage 6 alone is held back by the device.
INSTANTIATE_TEST_SUITE_P(Cases, DirectorStageGateTest,
                         testing::Values(GateCase{"PlayingAndRendering",
                                                  true,
                                                  true,
                                                  true,
                                                  true,
                                                  {"stage 0 x1", "stage 1 x1", "stage 2 x1", "stage 3 x1", "stage 4 x1",
                                                   "stage 5 x1", "stage 6 x1"}},
                                         GateCase{"NotPlaying", false, true, true, true, {"stage 6 x1"}},
                                         GateCase{"NoRenderFlag",
                                                  true,
                                                  false,
                                                  true,
                                                  true,
                                                  {"stage 0 x1", "stage 1 x1", "stage 2 x1", "stage 3 x1", "stage 4 x1",
                                                   "stage 5 x1"}},
                                         GateCase{"DeviceLost", false, true, true, false, {}},
                                         GateCase{"NoDevice", false, true, false, true, {}}),
                         [](const testing::TestParamInfo<GateCase>& info) { return info.param.name; });

TEST_F(DirectorRuntimeTest, TheStageFiveTailFlushesAndCarriesOutCommandsWhilePaused)
{
    PlayableGraph& graph = NewGraph();
    RecordingOutput* output = CORVA_NEW(RecordingOutput, kMemDirector)(graph);
    Playable& source = NewPlayable(graph);
    output->SetSourcePlayable(&source);
    graph.Play();
    Commands();
    // With play off the functions of stages 0 to 5 are not called; the flush and the commands must
    // happen nevertheless.
    SetGamePlaying(false);
    DestroyPlayable(graph, GetPlayableHandle(source));
    // Destroying is deferred: the playable still counts until the next frame flushes it, and the
    // flush also clears the output's link to it.
    ASSERT_EQ(1, graph.GetPlayableCount());
    Frame();
    EXPECT_EQ(0, graph.GetPlayableCount());
    EXPECT_EQ(nullptr, GetSourcePlayable(*output));
    // Stop too is just queued. The frame below moves the graph from the playing list to the end of
    // the idle list.
    graph.Stop();
    Frame();
    EXPECT_TRUE(runtime->GetPlayingGraphs().empty());
    EXPECT_EQ(&graph, runtime->GetIdleGraphs().back()->GetOwner());
}

// The frame's record takes the time manager's delta and real delta; each
// fixed step its own record with the fixed delta. A graph of stage 0 or 1 is
// evaluated once per fixed step.
TEST_F(DirectorRuntimeTest, FrameAndFixedStepRecordsDriveTheirStages)
{
    // One graph each: its clock, its stage and the local time its playable must show after the
    // frame.
    struct Source
    {
        GraphTimeSource source;
        int32_t stage;
        double expected;
    };
    // Three fixed steps of 0.02 in a frame of 0.065 s: a fixed-step graph
    // advances three fixed deltas; its audio clock stands; its real time is
    // the frame's real delta at every step.
    const Source sources[] = {{kGraphScaledTime, 0, 0.06},        {kGraphAudioClock, 1, 0.0},
                              {kGraphUnscaledTime, 0, 3 * 0.065}, {kGraphScaledTime, 2, 0.065},
                              {kGraphUnscaledTime, 3, 0.065},     {kGraphManual, 4, 0.0}};
    std::vector<Playable*> playables;
    for (const Source& source : sources)
    {
        PlayableGraph& graph = NewGraph();
        RecordingOutput* output = CORVA_NEW(RecordingOutput, kMemDirector)(graph);
        playables.push_back(&NewPlayable(graph));
        output->SetSourcePlayable(playables.back());
        graph.SetTimeSource(source.source);
        graph.SetUpdateStage(source.stage);
        graph.Play();
        // Manual graphs do not play by themselves.
        if (source.source == kGraphManual)
            runtime->QueueCommand(graph, kGraphCommandPlay);
    }
    Commands();
    // 0.065 s holds three steps of 0.02 s and leaves 0.005 s over, hence 0.06 for scaled time in
    // stage 0 but 0.065 in stage 2.
    Frame(0.065);
    EXPECT_FLOAT_EQ(0.065f, runtime->GetFrameTime().deltaTime);
    EXPECT_FLOAT_EQ(0.065f, runtime->GetFrameTime().unscaledDeltaTime);
    EXPECT_FLOAT_EQ(0.02f, runtime->GetFixedFrameTime().deltaTime);
    // The fixed record repeats the frame's real delta at each step instead of sharing it out, so
    // the unscaled graph in stage 0 gains 3 * 0.065 = 0.195 s in a frame of 0.065 s.
    EXPECT_FLOAT_EQ(0.065f, runtime->GetFixedFrameTime().unscaledDeltaTime);
    EXPECT_EQ(0.0f, runtime->GetFixedFrameTime().audioDeltaTime);
    // The records hold floats and the playables add them up as doubles, so the times are compared
    // with a tolerance.
    for (size_t i = 0; i < playables.size(); ++i)
        EXPECT_NEAR(sources[i].expected, playables[i]->GetTime(), 1e-6) << i;
}

TEST_F(DirectorRuntimeTest, FrameIdsStepOncePerFrameAndOncePerFixedStep)
{
    PlayableGraph& frameGraph = NewGraph();
    PlayableGraph& fixedGraph = NewGraph();
    fixedGraph.SetUpdateStage(1);
    for (PlayableGraph* graph : {&frameGraph, &fixedGraph})
    {
        CORVA_NEW(RecordingOutput, kMemDirector)(*graph);
        graph->Play();
    }
    Commands();
    // Read after Commands(), because carrying out a command steps a graph's frame id too and would
    // spoil the counts below.
    const uint64_t frameBefore = frameGraph.GetFrameId();
    const uint64_t fixedBefore = fixedGraph.GetFrameId();
    // One frame with three fixed steps: the graph in the default stage steps once, the one in
    // stage 1 three times.
    Frame(0.065);
    EXPECT_EQ(frameBefore + 1, frameGraph.GetFrameId());
    EXPECT_EQ(fixedBefore + 3, fixedGraph.GetFrameId());
}

// Commands run in the order they were queued, each graph moved to the end
// of its new list.
TEST_F(DirectorRuntimeTest, CommandsRunInQueueOrder)
{
    PlayableGraph& first = NewGraph();
    PlayableGraph& second = NewGraph();
    // The last argument is the number that stands before the colon in the delivery log: 1 for
    // first, 2 for second.
    for (PlayableGraph* graph : {&first, &second})
        NewScriptOutput(*graph, &NewScriptPlayable(*graph, &RecordingBehaviour::s_Class, graph == &first ? 1 : 2));
    second.Play();
    first.Play();
    // A stop does not cancel the play queued just before it. Both passes run, so first is told of
    // play, then of pause, and ends in the idle list.
    first.Stop();
    const uint64_t frameId = first.GetFrameId();
    Commands();
    EXPECT_EQ((std::vector<std::string>{"2:OnGraphStart", "2:OnBehaviourPlay", "1:OnGraphStart", "1:OnBehaviourPlay",
                                        "1:OnBehaviourPause", "1:OnGraphStop"}),
              DeliveryLog());
    // Each command stepped the frame id before its pass.
    EXPECT_EQ(frameId + 2, first.GetFrameId());
    ASSERT_EQ(size_t(1), runtime->GetPlayingGraphs().size());
    EXPECT_EQ(&second, runtime->GetPlayingGraphs().front()->GetOwner());
    EXPECT_EQ(&first, runtime->GetIdleGraphs().back()->GetOwner());
}

// A pass's callback that asks for the commands again is refused (they run
// in the next batch of the same call); ten batches at most per call.
TEST_F(DirectorRuntimeTest, ReentryIsRefusedAndTenBatchesAtMostRunPerCall)
{
    // Play and stop answer each other here: batch 1 plays and queues a stop, batch 2 pauses and
    // queues a play, and so on. Without the limit a single call would never return.
    PlayableGraph& graph = NewGraph();
    NewScriptOutput(graph, &NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 1));
    int batches = 0;
    CallbackAction() = [&](const Delivery& delivery)
    {
        // A pass delivers other callbacks as well, such as OnGraphStart; counting just these two
        // gives one count per batch.
        if (delivery.method != "OnBehaviourPlay" && delivery.method != "OnBehaviourPause")
            return;
        ++batches;
        EXPECT_TRUE(runtime->IsProcessingCommands());
        // Every pass queues the opposite move.
        if (delivery.method == "OnBehaviourPlay")
            graph.Stop();
        else
            graph.Play();
        // Must return without touching the queue. If it ran the command queued just above, the
        // passes would nest inside this callback and the count would not stop at 10.
        runtime->ProcessGraphCommands();
        LoopLog().push_back("batch " + std::to_string(batches));
    };
    graph.Play();
    Commands();
    EXPECT_EQ(10, batches);
    EXPECT_FALSE(runtime->IsProcessingCommands());
    // The eleventh waits for the next call.
    Commands();
    EXPECT_EQ(20, batches);
    // The action holds references to locals of this test, so it has to go before they do. The last
    // call then carries out the play left over from batch 20, and nothing queues another.
    CallbackAction() = nullptr;
    Commands();
}

TEST_F(DirectorRuntimeTest, StageListsAreRebuiltOnlyAfterCommands)
{
    PlayableGraph& single = NewGraph();
    PlayableGraph& jobs = NewGraph();
    // The script playable is what puts this graph into the main-thread list; the other graph has
    // none and lands in the job list.
    NewScriptPlayable(single);
    RecordingOutput* output = CORVA_NEW(RecordingOutput, kMemDirector)(single);
    output->stageFunctions = {{&LogStage<3>, 3}};
    jobs.SetUpdateStage(4);
    single.Play();
    jobs.Play();
    Commands();
    // The graph never set a stage, so this also fixes the default update stage as 2.
    ASSERT_EQ(size_t(1), runtime->GetMainStageList(2).size());
    EXPECT_EQ(&single, runtime->GetMainStageList(2)[0].graph);
    ASSERT_EQ(size_t(1), runtime->GetJobStageList(4).size());
    EXPECT_EQ(&jobs, runtime->GetJobStageList(4)[0].graph);
    ASSERT_EQ(size_t(1), runtime->GetStageCallbacks(3).size());

    // A new output is seen only once a command has run.
    RecordingOutput* later = CORVA_NEW(RecordingOutput, kMemDirector)(jobs);
    later->stageFunctions = {{&LogStage<3>, 3}};
    // The queue is empty, so the call rebuilds nothing and the new output remains unseen.
    Commands();
    EXPECT_EQ(size_t(1), runtime->GetStageCallbacks(3)[0].outputs.size());
    // Stopping does rebuild the lists, but leaves this graph out, so the count stays at 1. It
    // becomes 2 when the graph plays again.
    jobs.Stop();
    Commands();
    EXPECT_EQ(size_t(1), runtime->GetStageCallbacks(3)[0].outputs.size());
    jobs.Play();
    Commands();
    EXPECT_EQ(size_t(2), runtime->GetStageCallbacks(3)[0].outputs.size());
}

// Counts its evaluations, and on which thread with which frame the job saw.
class ThreadWatchingOutput : public RecordingOutput
{
public:
    using RecordingOutput::RecordingOutput;
    // Draws a ticket from the shared counter, so that tickets of different outputs can be
    // compared. This may run on a worker thread: it writes the output's own fields and otherwise
    // touches just the atomic counter.
    void OnFrameBegin(const PlayableFrameInfo& info) override
    {
        order = s_Sequence.fetch_add(1);
        delta = info.deltaTime;
    }
    void OnTopologyChanged() override
    {
        // The base has to be called, since the test reads its topologyChanges count.
        RecordingOutput::OnTopologyChanged();
        changedAt = s_Sequence.fetch_add(1);
    }

    // Atomic because several job graphs draw from it at the same time; a plain integer would be a
    // data race and could hand out a ticket twice.
    static inline std::atomic<int32_t> s_Sequence{0};
    // -1 means that no ticket was drawn yet.
    int32_t order = -1;
    int32_t changedAt = -1;
    double delta = 0.0;
};

// Multi-threaded graphs of a stage run as jobs with their own copies of the
// record, the others after them on the main thread; then every output
// that a change reached hears of it once.
TEST_F(DirectorRuntimeTest, JobGraphsRunBeforeMainGraphsAndChangesAreReportedAfterBoth)
{
    // The jobs may finish in any order among themselves, so the test compares each of them with
    // the main graph and never with one another.
    CreateJobQueue("Director Test Jobs", "Director Worker", 4);
    std::vector<ThreadWatchingOutput*> jobOutputs;
    for (int i = 0; i < 16; ++i)
    {
        PlayableGraph& graph = NewGraph();
        graph.SetTimeSource(kGraphScaledTime);
        ThreadWatchingOutput* output = CORVA_NEW(ThreadWatchingOutput, kMemDirector)(graph);
        Playable& root = NewPlayable(graph);
        for (int j = 0; j < 8; ++j)
            Connect(&NewPlayable(graph), &root, 0, -1);
        output->SetSourcePlayable(&root);
        jobOutputs.push_back(output);
        graph.Play();
    }
    PlayableGraph& main = NewGraph();
    main.SetTimeSource(kGraphScaledTime);
    ThreadWatchingOutput* mainOutput = CORVA_NEW(ThreadWatchingOutput, kMemDirector)(main);
    // The script playable keeps this graph out of the jobs, as the list sizes below confirm.
    mainOutput->SetSourcePlayable(&NewScriptPlayable(main));
    main.Play();
    Commands();
    ASSERT_EQ(size_t(16), runtime->GetJobStageList(2).size());
    ASSERT_EQ(size_t(1), runtime->GetMainStageList(2).size());

    // Reset after the commands and before the frame. With one evaluation per graph, the 16 jobs
    // draw 0 to 15 in some order, the main graph draws 16, and the reports of changes start at 17.
    ThreadWatchingOutput::s_Sequence = 0;
    Frame(0.02);
    for (ThreadWatchingOutput* output : jobOutputs)
    {
        EXPECT_LT(output->order, mainOutput->order);
        EXPECT_GT(output->changedAt, mainOutput->order);
        // Counted since the output was made, so the pass for the play command must not have
        // reported the change already.
        EXPECT_EQ(1, output->topologyChanges);
        EXPECT_FALSE(output->IsChanged());
        EXPECT_NEAR(0.02, output->delta, 1e-6);
    }
    for (const StageGraphEntry& entry : runtime->GetJobStageList(2))
        EXPECT_FLOAT_EQ(0.02f, entry.time.deltaTime);
    EXPECT_EQ(1, mainOutput->topologyChanges);

    // Nothing changed since: nobody hears of it again.
    Frame(0.02);
    // Still 1 after a second frame: IsChanged was cleared by the report, and evaluating alone does
    // not set it again.
    for (ThreadWatchingOutput* output : jobOutputs)
        EXPECT_EQ(1, output->topologyChanges);
    DestroyJobQueue();
}

TEST_F(DirectorRuntimeTest, EachTimeSourceTakesItsDeltaAndClock)
{
    ClockAudio audio;
    AudioScope audioScope(&audio);
    // Pairs a time source with the clock its frame info must carry: the audio clock's samples or
    // the real clock's.
    struct Case
    {
        GraphTimeSource source;
        bool audioClock;
    };
    const Case cases[] = {{kGraphAudioClock, true}, {kGraphScaledTime, false}, {kGraphUnscaledTime, false}};
    std::vector<RecordingOutput*> outputs;
    for (const Case& c : cases)
    {
        PlayableGraph& graph = NewGraph();
        graph.SetTimeSource(c.source);
        outputs.push_back(CORVA_NEW(RecordingOutput, kMemDirector)(graph));
        graph.Play();
    }
    Commands();
    m_Time->SetTimeScale(0.5f);
    // The first frame just takes over the device clock and has an audio delta of 0; it needs a
    // second frame to give a delta that can be checked.
    audio.clock = 100000;
    Frame(0.02);
    // The device moves 3000 samples in a frame of 0.02 s, which is 960 samples at 48000 Hz. The
    // gap pulls the audio clock away from the real one; if they agreed, the comparison below could
    // not tell which of them a graph was given.
    audio.clock = 103000;
    Frame(0.02);
    const FrameTimeRecord& time = runtime->GetFrameTime();
    ASSERT_GT(time.audioDeltaTime, 0.0f);
    ASSERT_NE(time.audioClockSamples, time.realClockSamples);
    // In the order of the cases. Each float is widened to double without arithmetic, so exact
    // equality can be asked for.
    const double deltas[] = {time.audioDeltaTime, time.deltaTime, time.unscaledDeltaTime};
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const PlayableFrameInfo& info = outputs[i]->frames.back();
        EXPECT_EQ(deltas[i], info.deltaTime) << i;
        EXPECT_EQ(cases[i].audioClock ? time.audioClockSamples : time.realClockSamples, info.clockSamples) << i;
        EXPECT_EQ(48000u, info.sampleRate) << i;
    }
    // A scale of 0.5 halves the scaled delta, while the real delta remains 0.02.
    EXPECT_FLOAT_EQ(0.01f, time.deltaTime);
    EXPECT_FLOAT_EQ(0.02f, time.unscaledDeltaTime);
}

// Changes the runtime's lists while the stage's functions are called.
void StopOtherGraphs(const dynamic_array<PlayableOutput*>& outputs)
{
    // Stops the graphs of the outputs it was handed, and logs their number first.
    LoopLog().push_back("stop x" + std::to_string(outputs.size()));
    for (PlayableOutput* output : outputs)
        output->GetGraph()->Stop();
    // Runs the stops at once, in the middle of the stage's callbacks. That empties the very lists
    // the caller took its functions from. The runtime is fetched globally because a stage function
    // gets nothing but the outputs.
    GetDirectorRuntime()->ProcessGraphCommands();
}

TEST_F(DirectorRuntimeTest, StageFunctionsAreGroupedByFunctionAndCalledFromACopy)
{
    PlayableGraph& first = NewGraph();
    PlayableGraph& second = NewGraph();
    RecordingOutput* a = CORVA_NEW(RecordingOutput, kMemDirector)(first);
    RecordingOutput* b = CORVA_NEW(RecordingOutput, kMemDirector)(first);
    RecordingOutput* c = CORVA_NEW(RecordingOutput, kMemDirector)(second);
    // This entry comes first of all, so StopOtherGraphs becomes the first group, although the
    // third output names the logging function before it.
    a->stageFunctions = {{&StopOtherGraphs, 3}, {&LogStage<3>, 3}};
    b->stageFunctions = {{&LogStage<3>, 3}, {&LogStage<5>, 5}};
    // The entry for stage 9 must not add this output a second time to the logging group of stage
    // 3.
    c->stageFunctions = {{&LogStage<3>, 3}, {&StopOtherGraphs, 3}, {&LogStage<3>, 9}};
    first.Play();
    second.Play();
    Commands();
    // A reference into the runtime's own list, valid to read until the callbacks below change it;
    // the last check fetches the list anew.
    const auto& groups = runtime->GetStageCallbacks(3);
    ASSERT_EQ(size_t(2), groups.size());
    EXPECT_EQ(&StopOtherGraphs, groups[0].function);
    EXPECT_EQ((std::vector<PlayableOutput*>{a, c}),
              std::vector<PlayableOutput*>(groups[0].outputs.begin(), groups[0].outputs.end()));
    EXPECT_EQ((std::vector<PlayableOutput*>{a, b, c}),
              std::vector<PlayableOutput*>(groups[1].outputs.begin(), groups[1].outputs.end()));
    LoopLog().clear();
    // Called directly and not through a frame, so the log holds this one stage.
    runtime->InvokeStageCallbacks(3);
    // The first function emptied the lists; the second still runs from the copy.
    EXPECT_EQ((std::vector<std::string>{"stop x2", "stage 3 x3"}), LoopLog());
    EXPECT_TRUE(runtime->GetStageCallbacks(3).empty());
}

// One update: the device clock to set, then what the record must hold afterwards. A step builds on
// the record the step before it left behind.
struct ClockStep
{
    uint64_t device;
    // Grows by the frame's 800 samples plus a pull of drift / 120, with fractions carried along:
    // after 100800, a drift of 1300 adds 810.83 and gives 101610; a drift of 1745 then adds 814.54
    // and gives 102425.
    uint64_t audioSamples;
    // Grows by the plain 800 samples, but jumps to the device when they are more than 2048 apart.
    // At 103000 the gap to 101600 is 1400 and nothing happens; at 110000 the gap to 103200 is 6800
    // and the clock becomes 110000.
    uint64_t realSamples;
    // The samples gained, as seconds: 810.83 / 48000 = 0.016892. It is 0 at the first update, when
    // the clock is taken over from the device.
    float audioDelta;
    // The mean of the previous drift and the device's lead over the previous audio clock: (1300 +
    // 103800 - 101610) / 2 = 1745. The averaging softens a single late or early reading.
    double drift;
};

struct ClockCase
{
    const char* name;
    // False registers no module at all, and the clock fields must then stay 0.
    bool module;
    int32_t sampleRate;
    std::vector<ClockStep> steps;
};

// Needs no runtime and no frames: UpdateAudioClock is static and works on the record it is given
// and on the registered audio module.
class AudioClockTest : public testing::TestWithParam<ClockCase>
{
};

// The device clock at 48000 Hz with buffers of 1024 samples, read at
// frames of 1/60 s (800 samples).
TEST_P(AudioClockTest, UpdateAudioClockFollowsTheDevice)
{
    const ClockCase& c = GetParam();
    ClockAudio audio;
    audio.sampleRate = c.sampleRate;
    AudioScope scope(c.module ? &audio : nullptr);
    // One record for all steps of a case, since the drift and both clocks carry over from step to
    // step.
    FrameTimeRecord record;
    // A value the update has no business with; it is checked after each step to show that the
    // scaled delta is left alone.
    record.deltaTime = 0.5f;
    record.unscaledDeltaTime = 1.0f / 60.0f;
    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const ClockStep& step = c.steps[i];
        audio.clock = step.device;
        DirectorRuntime::UpdateAudioClock(record);
        SCOPED_TRACE(i);
        EXPECT_EQ(step.audioSamples, record.audioClockSamples);
        EXPECT_EQ(step.realSamples, record.realClockSamples);
        EXPECT_FLOAT_EQ(step.audioDelta, record.audioDeltaTime);
        EXPECT_DOUBLE_EQ(step.drift, record.audioClockDrift);
        // Guards the case with rate 0, where dividing samples by the rate would give infinity or
        // NaN.
        EXPECT_TRUE(std::isfinite(record.audioDeltaTime));
        EXPECT_EQ(c.module ? step.device : 0u, record.lastDeviceClock);
        EXPECT_EQ(0.5f, record.deltaTime);
    }
}

// In "NeverBackwards" the last drift is (400 + 100000 - 500800) / 2 = -200200, a pull of about
// -1668 samples against the frame's 800. The sum is negative, so the audio clock stands still with
// delta 0, while the real clock does jump back. In "RateZero" the frame adds no samples, and the
// drift of 2000 alone moves the clock by 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioClockTest,
    testing::Values(ClockCase{"NoModule", false, 48000, {{100000, 0, 0, 0.0f, 0.0}, {100800, 0, 0, 0.0f, 0.0}}},
                    // The first update takes the device clock; a drift below half a
                    // buffer pulls nothing; above it the clock catches up; a jump past
                    // two buffers snaps the real clock.
                    ClockCase{"Drift",
                              true,
                              48000,
                              {{100000, 100000, 100000, 0.0f, 0.0},
                               {100800, 100800, 100800, 0.01666666753590107f, 400.0},
                               {103000, 101610, 101600, 0.016892362385988235f, 1300.0},
                               {103800, 102425, 102400, 0.016969619318842888f, 1745.0},
                               {110000, 103264, 110000, 0.01747569628059864f, 4660.0}}},
                    // A device clock that falls behind never takes the clock backwards.
                    ClockCase{"NeverBackwards",
                              true,
                              48000,
                              {{500000, 500000, 500000, 0.0f, 0.0},
                               {500800, 500800, 500800, 0.01666666753590107f, 400.0},
                               {100000, 500800, 100000, 0.0f, -200200.0}}},
                    // A module whose sound system does not run reports rate 0: the
                    // clock catches up with the device, but no time passes.
                    ClockCase{"RateZero", true, 0, {{1000, 1000, 0, 0.0f, 0.0}, {5000, 1016, 5000, 0.0f, 2000.0}}}),
    [](const testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

TEST_F(DirectorRuntimeTest, ResetAudioClocksZeroesTheClockFieldsOfBothRecords)
{
    ClockAudio audio;
    AudioScope audioScope(&audio);
    // Two frames with different device clocks fill the clock fields; without them the zeros below
    // would prove nothing.
    audio.clock = 1000;
    Frame(0.02);
    audio.clock = 2000;
    Frame(0.02);
    ASSERT_NE(0u, runtime->GetFrameTime().audioClockSamples);
    // Raised as an engine event, so this also shows that the runtime is subscribed to it.
    EngineCallbacks::Get().resetAudioClocks.Invoke();
    for (const FrameTimeRecord* record : {&runtime->GetFrameTime(), &runtime->GetFixedFrameTime()})
    {
        EXPECT_EQ(0.0f, record->audioDeltaTime);
        EXPECT_EQ(0u, record->audioClockSamples);
        EXPECT_EQ(0.0, record->audioClockDrift);
        EXPECT_EQ(0u, record->realClockSamples);
        EXPECT_EQ(0u, record->sampleRate);
        EXPECT_EQ(0u, record->dspBufferSize);
        EXPECT_EQ(0u, record->lastDeviceClock);
    }
    // Just the audio and clock fields are reset; the frame's own delta survives.
    EXPECT_FLOAT_EQ(0.02f, runtime->GetFrameTime().deltaTime);
}

class PauseWatchingPlayable : public Playable
{
public:
    using Playable::Playable;
    void OnPlayerPause(bool paused) override { seen.push_back(paused); }
    std::vector<bool> seen;
};

TEST_F(DirectorRuntimeTest, ThePlayersPauseReachesEveryPlayableOfThePlayingGraphs)
{
    BuildSettings* settings = NewTestObject<BuildSettings>();
    SetGameManager(kManagerBuildSettings, settings);
    PlayableGraph& playing = NewGraph();
    PlayableGraph& idle = NewGraph();
    std::vector<PauseWatchingPlayable*> watched;
    // Two playables in the graph that plays and one in the idle graph, in this order in the
    // vector.
    for (PlayableGraph* graph : {&playing, &playing, &idle})
    {
        watched.push_back(CORVA_NEW(PauseWatchingPlayable, kMemDirector)(kAnyOutputKind));
        AddPlayable(*graph, *watched.back());
    }
    CORVA_NEW(RecordingOutput, kMemDirector)(playing);
    playing.Play();
    Commands();
    // Both kinds of pause arrive as true, and going from one to the other is reported again, hence
    // true, true, false.
    SetPlayerPause(kPlayerPaused, false);
    SetPlayerPause(kPlayerPausedInactive, false);
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_EQ((std::vector<bool>{true, true, false}), watched[0]->seen);
    EXPECT_EQ((std::vector<bool>{true, true, false}), watched[1]->seen);
    EXPECT_TRUE(watched[2]->seen.empty());
    // Taken out of the manager table before it is destroyed, so that the table never holds a
    // dangling pointer.
    SetGameManager(kManagerBuildSettings, nullptr);
    DestroySingleObject(settings);
}

using DirectorLifetimeTest = DirectorTest;

TEST_F(DirectorLifetimeTest, CreationSetsUpThePoolsStacksEntriesAndEvents)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    CallbackArray<>* events[] = {&callbacks.beforeDestroyAllObjects, &callbacks.afterDestroyAllObjects,
                                 &callbacks.scriptingDomainLoaded, &callbacks.resetAudioClocks};
    // Counts are taken while the runtime lives. Others may be subscribed as well, so the test
    // looks for one fewer after destruction, not for zero.
    std::vector<uint32_t> subscribed;
    for (CallbackArray<>* event : events)
        subscribed.push_back(event->GetNumRegistered());
    // Made to outlive the runtime: destruction must unlink the graph from the runtime's lists
    // without freeing it, and the test deletes it below.
    PlayableGraph* kept = CreatePlayableGraph(*runtime);
    DestroyDirectorRuntime();
    EXPECT_EQ(nullptr, GetDirectorRuntime());
    EXPECT_FALSE(HasHandleNodeStacks());
    EXPECT_FALSE(GetPortStoragePool().HasFreeStacks());
    for (int32_t slot : kDirectorSlots)
        EXPECT_EQ(nullptr, GetPlayerLoopTable().slots[slot]) << slot;
    for (size_t i = 0; i < subscribed.size(); ++i)
        EXPECT_EQ(subscribed[i] - 1, events[i]->GetNumRegistered()) << i;
    // Graphs are their owners' to destroy.
    EXPECT_FALSE(kept->IsInList());
    CORVA_DELETE(kept, kMemDirector);

    // Taken while no runtime exists, so the pool has something allocated. The count of 0 further
    // down then shows that creation resets the pool's figures.
    PortStorage* before = GetPortStoragePool().Acquire(0);
    CreateDirectorRuntime();
    // The fixture's pointer still names the destroyed runtime and has to be renewed before it is
    // used again.
    runtime = GetDirectorRuntime();
    ASSERT_NE(nullptr, runtime);
    for (int32_t slot : kDirectorSlots)
        EXPECT_NE(nullptr, GetPlayerLoopTable().slots[slot]) << slot;
    for (size_t i = 0; i < subscribed.size(); ++i)
        EXPECT_EQ(subscribed[i], events[i]->GetNumRegistered()) << i;
    // The pool starts over; 128 nodes wait at version 11, then new ones at 10.
    EXPECT_FALSE(GetPortStoragePool().IsRefillRequested());
    EXPECT_EQ(0, GetPortStoragePool().GetAllocatedCount(0));
    std::vector<PlayableHandleNode*> nodes;
    // One node more than the 128 that wait, so the last one has to be newly made and shows the
    // other starting version.
    for (int i = 0; i < 129; ++i)
        nodes.push_back(AcquireHandleNode(kPlayableHandleKind));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(11u, nodes[i]->version);
    EXPECT_EQ(10u, nodes[128]->version);
    for (PlayableHandleNode*& node : nodes)
        ReleaseHandleNode(kPlayableHandleKind, node);
    EXPECT_EQ(size_t(10), runtime->GetEvaluationRequests().capacity());
    EXPECT_TRUE(runtime->GetEvaluationRequests().empty());
    // A new runtime starts at generation 0, whatever the one before it had reached.
    EXPECT_EQ(0, runtime->GetCacheGeneration());
    GetPortStoragePool().Release(before);
}

// The engine's destruction of all objects and a new scripting domain carry
// out the commands and forget the script classes.
TEST_F(DirectorLifetimeTest, EngineEventsCarryOutCommandsAndClearTheCallbackCache)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    CallbackArray<>* events[] = {&callbacks.beforeDestroyAllObjects, &callbacks.afterDestroyAllObjects,
                                 &callbacks.scriptingDomainLoaded};
    // Each event gets a graph of its own with a fresh play command, so an event that failed to
    // carry out commands could not hide behind an earlier one. The newest graph is expected at the
    // back of the playing list.
    for (CallbackArray<>* event : events)
    {
        PlayableGraph& graph = NewGraph();
        NewScriptPlayable(graph);
        graph.Play();
        // The script playable's class has put one entry into the cache, which the event must
        // remove.
        ASSERT_EQ(size_t(1), runtime->GetScriptCallbackEntryCount());
        const uint8_t generation = runtime->GetCacheGeneration();
        event->Invoke();
        EXPECT_EQ(&graph, runtime->GetPlayingGraphs().back()->GetOwner());
        EXPECT_EQ(size_t(0), runtime->GetScriptCallbackEntryCount());
        // The generation is kept in two bits: after 3 comes (3 + 1) & 3 = 0.
        EXPECT_EQ((generation + 1) & 3, runtime->GetCacheGeneration());
    }
}

TEST_F(DirectorLifetimeTest, CleanupCarriesOutTheQueuedCommands)
{
    PlayableGraph* graph = CreatePlayableGraph(*runtime);
    NewScriptOutput(*graph, &NewScriptPlayable(*graph, &RecordingBehaviour::s_Class, 1));
    // Just queued here. Destroying the runtime below must still carry it out, or the script would
    // never hear OnPlayableDestroy.
    DestroyGraph(GetGraphHandle(*graph));
    DestroyDirectorRuntime();
    // The first pass that reaches a playable tells it its play state.
    EXPECT_EQ((std::vector<std::string>{"1:OnBehaviourPause", "1:OnPlayableDestroy"}), DeliveryLog());
    // Leaves a live runtime behind, as the fixture expects to find one when it tears down.
    CreateDirectorRuntime();
    runtime = GetDirectorRuntime();
}

TEST_F(DirectorLifetimeTest, RequestedEvaluationsRunOnceWithDeltaZero)
{
    PlayableGraph& graph = NewGraph();
    RecordingOutput* output = CORVA_NEW(RecordingOutput, kMemDirector)(graph);
    Playable& source = NewPlayable(graph);
    output->SetSourcePlayable(&source);
    // Manual queues a stop; its pass is the graph's first.
    graph.SetTimeSource(kGraphManual);
    Commands();
    ASSERT_EQ(size_t(1), output->frames.size());
    EXPECT_EQ(kStopPass, output->frames[0].passKind);
    // Drops the frame of the stop pass, so that the counts below cover the requested evaluation
    // alone.
    output->frames.clear();
    runtime->RequestEvaluation(graph);
    // The graph is already marked as requested, so the second request adds no entry and the graph
    // is evaluated once.
    runtime->RequestEvaluation(graph);
    EXPECT_EQ(size_t(1), runtime->GetEvaluationRequests().size());
    PlayableGraph& gone = NewGraph();
    runtime->RequestEvaluation(gone);
    // The graph is destroyed while its request still waits; the evaluation must get past that
    // request and still serve the other graph.
    DestroyGraph(GetGraphHandle(gone));
    graph.Play();
    runtime->EvaluateRequestedGraphs();
    ASSERT_EQ(size_t(1), output->frames.size());
    EXPECT_EQ(kManualPass, output->frames[0].passKind);
    EXPECT_EQ(0.0, output->frames[0].deltaTime);
    EXPECT_FALSE(graph.HasFlags(kGraphEvaluationRequested));
    EXPECT_TRUE(runtime->GetEvaluationRequests().empty());
    // The entry carried out the commands too; a Manual graph does not play.
    EXPECT_TRUE(runtime->GetPlayingGraphs().empty());
    // The requests were used up by the first call, so the number of frames does not grow.
    runtime->EvaluateRequestedGraphs();
    EXPECT_EQ(size_t(1), output->frames.size());
}
} // namespace
} // namespace DirectorTests
