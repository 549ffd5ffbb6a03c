/*
 * Runs evaluation passes over small playable graphs and checks what reaches the script callbacks,
 * the outputs and the nodes' times. Most tests wire labelled playables into a tree, put an output
 * on its root, run a pass directly or through the runtime's commands, and compare the recorded
 * deliveries with the expected sequence. The delivery list grows until a test clears it, so tests
 * with several steps clear it in between. Direct passes over a graph with outputs follow a
 * StepFrameId, because nodes are stamped with the frame id and one met again under the same id is
 * not advanced twice.
 */
#include "tests/Runtime/Director/DirectorLoopTestSupport.h"

#include <cmath>
#include <limits>

namespace DirectorTests
{
namespace
{
const char* const kNoOutputs = "PlayableGraph being evaluated with no outputs. Playables will not be updated";

class GraphEvaluationTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        graph = &NewGraph();
    }
    // The label is what DeliveryLog puts before the colon, so label 2 shows up as
    // "2:PrepareFrame"; nodes of one test need different labels to be told apart.
    Playable& Script(int32_t label) { return NewScriptPlayable(*graph, &RecordingBehaviour::s_Class, label); }
    // The deliveries of one method, in order.
    std::vector<const Delivery*> Of(const std::string& method) const
    {
        // The pointers lead into the live delivery list, so they must not be used after
        // Deliveries().clear(); call Of() again for a later pass.
        std::vector<const Delivery*> found;
        for (const Delivery& delivery : Deliveries())
        {
            if (delivery.method == method)
                found.push_back(&delivery);
        }
        return found;
    }
    int Warnings() const
    {
        int count = 0;
        for (const auto& entry : logs.entries)
            count += entry.message == kNoOutputs && entry.mode == kLogModeWarning ? 1 : 0;
        return count;
    }

    PlayableGraph* graph = nullptr;
};

TEST_F(GraphEvaluationTest, EachPassKindBuildsItsFrameInfo)
{
    // Constructing the output with the graph is enough to attach it: no add call follows, yet the
    // passes below reach it.
    RecordingOutput* output = CORVA_NEW(RecordingOutput, kMemDirector)(*graph);
    struct Case
    {
        FramePassKind kind;
        int32_t playState;
    };
    const Case cases[] = {{kEvaluatePass, 1}, {kStartPass, 1}, {kStopPass, 0}, {kManualPass, 1}, {kDestroyPass, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        output->frames.clear();
        graph->StepFrameId();
        EvaluateGraphPass(*graph, c.kind, 1234, 44100, 0.25);
        ASSERT_EQ(size_t(1), output->frames.size());
        const PlayableFrameInfo& info = output->frames[0];
        EXPECT_EQ(graph->GetFrameId(), info.frameId);
        EXPECT_EQ(0.25, info.deltaTime);
        EXPECT_EQ(0.0, info.rootTime);
        EXPECT_EQ(1.0f, info.rootFactor);
        EXPECT_EQ(uint64_t(1234), info.clockSamples);
        EXPECT_EQ(44100u, info.sampleRate);
        EXPECT_EQ(nullptr, info.userData);
        EXPECT_EQ(1.0f, info.effectiveWeight);
        EXPECT_EQ(1.0f, info.weight);
        EXPECT_EQ(1.0f, info.effectiveSpeed);
        EXPECT_EQ(c.playState, info.effectivePlayState);
        EXPECT_EQ(c.kind, info.passKind);
        // The pass leaves its delta on the graph, where the ProcessFrame walk picks it up;
        // TheProcessFrameWalk sets it by hand for that reason.
        EXPECT_EQ(0.25, graph->GetLastDeltaTime());
    }
}

TEST_F(GraphEvaluationTest, AGraphWithoutOutputsWarnsAtEveryPassAndAdvancesNothing)
{
    Playable& playable = NewPlayable(*graph);
    // A delta of 1.0 would show in the playable's time if a pass advanced it. The walk starts at
    // outputs, so belonging to the graph is not enough and the time stays 0.
    for (FramePassKind kind : {kEvaluatePass, kStartPass, kStopPass, kManualPass, kDestroyPass})
        EvaluateGraphPass(*graph, kind, 0, 0, 1.0);
    EXPECT_EQ(5, Warnings());
    EXPECT_EQ(0.0, playable.GetTime());

    // Played through the runtime: every command pass and every stage warns.
    graph->Play();
    // One start pass from the command and one pass for each of the two stage runs add 3 warnings
    // to the 5 above, which makes 8.
    Commands();
    runtime->RunStage(2);
    runtime->RunStage(2);
    EXPECT_EQ(8, Warnings());
}

// root (speed 2) <- 0.5 - child (speed 0.5) <- 0.25 - grandchild (speed 1).
TEST_F(GraphEvaluationTest, WeightsSpeedsAndPlayStatesMultiplyDownTheWalk)
{
    Playable& root = Script(1);
    Playable& child = Script(2);
    Playable& grandchild = Script(3);
    ASSERT_TRUE(Connect(&child, &root, 0, -1));
    ASSERT_TRUE(Connect(&grandchild, &child, 0, -1));
    // A weight sits on the parent's input port, not on the child: root's port 0 scales child,
    // child's port 0 scales grandchild.
    root.SetInputWeight(0, 0.5f);
    child.SetInputWeight(0, 0.25f);
    root.SetSpeed(2.0);
    child.SetSpeed(0.5);
    NewScriptOutput(*graph, &root);
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.1);

    const std::vector<const Delivery*> prepared = Of("PrepareFrame");
    ASSERT_EQ(size_t(3), prepared.size());
    struct Seen
    {
        int32_t label;
        float weight;
        float effectiveWeight;
        float effectiveSpeed;
        double time;
    };
    // Effective speeds are 2, then 2 * 0.5 = 1, then 1 * 1 = 1, so a delta of 0.1 gives times 0.2,
    // 0.1 and 0.1. The plain weight is the port's own value; the effective one is the product, 0.5
    // * 0.25 = 0.125 for the grandchild.
    const Seen seen[] = {{1, 1.0f, 1.0f, 2.0f, 0.2}, {2, 0.5f, 0.5f, 1.0f, 0.1}, {3, 0.25f, 0.125f, 1.0f, 0.1}};
    const Playable* nodes[] = {&root, &child, &grandchild};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].label, prepared[i]->label);
        EXPECT_EQ(seen[i].weight, prepared[i]->frame.m_Weight);
        EXPECT_EQ(seen[i].effectiveWeight, prepared[i]->frame.m_EffectiveWeight);
        EXPECT_FLOAT_EQ(seen[i].effectiveSpeed, prepared[i]->frame.m_EffectiveSpeed);
        EXPECT_DOUBLE_EQ(seen[i].time, nodes[i]->GetTime());
        // The delta handed to scripts is the pass's own, not scaled by speed; the scaling is in
        // the effective speed beside it.
        EXPECT_EQ(0.1, prepared[i]->frame.m_DeltaTime);
        EXPECT_EQ(graph->GetFrameId(), prepared[i]->frame.m_FrameID);
    }

    // A NaN weight or speed from a script goes down the walk as it is.
    Deliveries().clear();
    root.SetInputWeight(0, std::numeric_limits<float>::quiet_NaN());
    child.SetSpeed(std::numeric_limits<double>::quiet_NaN());
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.1);
    const std::vector<const Delivery*> again = Of("PrepareFrame");
    ASSERT_EQ(size_t(3), again.size());
    // The weight was spoiled at root's port and the speed at child, so the last node shows both
    // products: NaN * 0.25 and NaN * 1.
    EXPECT_TRUE(std::isnan(again[2]->frame.m_EffectiveWeight));
    EXPECT_TRUE(std::isnan(again[2]->frame.m_EffectiveSpeed));
    // A NaN time stops at the end of the (default) time line.
    EXPECT_EQ(grandchild.GetDuration(), grandchild.GetTime());
}

// The same clip through two paths: prepared and advanced once, with the
// first path's speed.
TEST_F(GraphEvaluationTest, ANodeReachedTwiceIsAdvancedOnce)
{
    Playable& mixer = Script(1);
    Playable& fast = Script(2);
    Playable& slow = Script(3);
    Playable& clip = Script(4);
    clip.SetOutputCount(2);
    ASSERT_TRUE(Connect(&fast, &mixer, 0, -1));
    ASSERT_TRUE(Connect(&slow, &mixer, 0, -1));
    ASSERT_TRUE(Connect(&clip, &fast, 0, -1));
    ASSERT_TRUE(Connect(&clip, &slow, 1, -1));
    fast.SetSpeed(2.0);
    slow.SetSpeed(3.0);
    NewScriptOutput(*graph, &mixer);
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.5);
    // The walk goes depth first, so clip is met under fast and gains 0.5 * 2 = 1.0. Met again
    // under slow it would gain another 0.5 * 3 = 1.5 and end at 2.5, but it already carries the
    // graph's frame id.
    EXPECT_DOUBLE_EQ(1.0, clip.GetTime());
    EXPECT_EQ((std::vector<std::string>{"1:OnBehaviourPlay", "1:PrepareFrame", "2:OnBehaviourPlay", "2:PrepareFrame",
                                        "4:OnBehaviourPlay", "4:PrepareFrame", "3:OnBehaviourPlay", "3:PrepareFrame"}),
              DeliveryLog());
    EXPECT_EQ(graph->GetFrameId(), clip.GetLastFrameId());
}

// A paused node under a playing root: not advanced, not prepared, but its
// inputs are walked with play state 0.
TEST_F(GraphEvaluationTest, APausedNodeIsDescendedIntoButNeitherAdvancedNorPrepared)
{
    Playable& root = Script(1);
    Playable& paused = Script(2);
    Playable& below = Script(3);
    ASSERT_TRUE(Connect(&paused, &root, 0, -1));
    ASSERT_TRUE(Connect(&below, &paused, 0, -1));
    paused.SetPlayState(kPlayStatePaused);
    NewScriptOutput(*graph, &root);
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.5);
    EXPECT_EQ(0.5, root.GetTime());
    EXPECT_EQ(0.0, paused.GetTime());
    EXPECT_EQ(0.0, below.GetTime());
    // Nodes 2 and 3 report a pause although neither was told to play before: a first visit reports
    // the state it finds. Node 3 is set to playing itself and takes the paused state from its
    // parent.
    EXPECT_EQ(
        (std::vector<std::string>{"1:OnBehaviourPlay", "1:PrepareFrame", "2:OnBehaviourPause", "3:OnBehaviourPause"}),
        DeliveryLog());
    EXPECT_EQ(kPlayStatePaused, below.GetLastPlayState());
    EXPECT_EQ(graph->GetFrameId(), below.GetLastFrameId());

    // A paused root pauses everything.
    Deliveries().clear();
    paused.SetPlayState(kPlayStatePlaying);
    root.SetPlayState(kPlayStatePaused);
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.5);
    // Node 2 is playing again by its own setting, but root's pause covers it. Nodes 2 and 3 were
    // last seen paused, so nothing changes for them and only 1 reports.
    EXPECT_EQ((std::vector<std::string>{"1:OnBehaviourPause"}), DeliveryLog());
    EXPECT_EQ(0.5, root.GetTime());
}

// Start and stop through the runtime's commands: the graph start once per
// start, the play state on every change, pause before graph stop.
TEST_F(GraphEvaluationTest, GraphStartAndStopAndPlayStateEvents)
{
    Playable& root = Script(1);
    Playable& input = Script(2);
    ASSERT_TRUE(Connect(&input, &root, 0, -1));
    NewScriptOutput(*graph, &root);
    graph->SetTimeSource(kGraphScaledTime);
    graph->Play();
    Commands();
    EXPECT_EQ((std::vector<std::string>{"1:OnGraphStart", "1:OnBehaviourPlay", "2:OnGraphStart", "2:OnBehaviourPlay"}),
              DeliveryLog());
    EXPECT_EQ(0.0, root.GetTime());
    for (const Delivery& delivery : Deliveries())
        EXPECT_EQ(0.0, delivery.frame.m_DeltaTime);

    // A second start pass delivers nothing new; a pause of the input, once.
    Deliveries().clear();
    runtime->QueueCommand(*graph, kGraphCommandPlay);
    Commands();
    input.SetPlayState(kPlayStatePaused);
    // The first pass reports the pause of node 2, the second has nothing to add for it. The
    // repeated start before them contributes no entry to the three expected below.
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.1);
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.1);
    EXPECT_EQ((std::vector<std::string>{"1:PrepareFrame", "2:OnBehaviourPause", "1:PrepareFrame"}), DeliveryLog());

    // Stopping: pause (only where the node was last seen playing) before graph stop.
    Deliveries().clear();
    graph->Stop();
    Commands();
    EXPECT_EQ((std::vector<std::string>{"1:OnBehaviourPause", "1:OnGraphStop", "2:OnGraphStop"}), DeliveryLog());
    // Stopping swaps the two delivery flags. With the start flag cleared, the next Play can
    // deliver OnGraphStart again, as the last step checks.
    EXPECT_FALSE(root.HasFlags(kPlayableGraphStartDelivered));
    EXPECT_TRUE(root.HasFlags(kPlayableGraphStopDelivered));

    // Played again, the graph start is delivered again.
    Deliveries().clear();
    input.SetPlayState(kPlayStatePlaying);
    graph->Play();
    Commands();
    EXPECT_EQ((std::vector<std::string>{"1:OnGraphStart", "1:OnBehaviourPlay", "2:OnGraphStart", "2:OnBehaviourPlay"}),
              DeliveryLog());
}

TEST_F(GraphEvaluationTest, AManualPassStartsTheGraphAndTellsTheScriptItIsManual)
{
    Playable& root = Script(1);
    NewScriptOutput(*graph, &root);
    ManualEvaluate(*graph, 0.25);
    EXPECT_EQ((std::vector<std::string>{"1:OnGraphStart", "1:OnBehaviourPlay", "1:PrepareFrame", "1:ProcessFrame"}),
              DeliveryLog());
    // The ProcessFrame walk is no manual pass of its own.
    const uint32_t manual[] = {0, kScriptFrameManualPass, kScriptFrameManualPass, 0};
    // The expected values go by position: OnGraphStart carries no manual flag, OnBehaviourPlay and
    // PrepareFrame do, ProcessFrame does not.
    for (size_t i = 0; i < Deliveries().size(); ++i)
        EXPECT_EQ(manual[i], Deliveries()[i].frame.m_Flags & kScriptFrameManualPass) << i;
    EXPECT_EQ(0.25, root.GetTime());
}

TEST_F(GraphEvaluationTest, AChangedPlayableMarksItsOutputOnce)
{
    Playable& root = NewPlayable(*graph);
    Playable& input = NewPlayable(*graph);
    ASSERT_TRUE(Connect(&input, &root, 0, -1));
    RecordingOutput* output = CORVA_NEW(RecordingOutput, kMemDirector)(*graph);
    output->SetSourcePlayable(&root);
    // Cleared after the wiring, so that a true value further down can only come from the pass.
    output->SetChanged(false);
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.1);
    // The pass takes the changed flags off the nodes it visits and marks the output instead. With
    // the flags gone, a second pass over the same tree leaves the output unmarked.
    EXPECT_TRUE(output->IsChanged());
    EXPECT_FALSE(root.HasFlags(kPlayableChanged));
    EXPECT_FALSE(input.HasFlags(kPlayableChanged));
    output->SetChanged(false);
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.1);
    EXPECT_FALSE(output->IsChanged());
}

// The ProcessFrame walk: from the source, or the source's input that the
// output names; a paused node and all below it are left out; a node
// reached twice is processed twice.
TEST_F(GraphEvaluationTest, TheProcessFrameWalk)
{
    Playable& source = Script(1);
    Playable& first = Script(2);
    Playable& second = Script(3);
    Playable& shared = Script(4);
    shared.SetOutputCount(2);
    ASSERT_TRUE(Connect(&first, &source, 0, -1));
    ASSERT_TRUE(Connect(&second, &source, 0, -1));
    // Appends an empty port, so source has three inputs: first at 0, second at 1 and nothing at 2.
    ASSERT_TRUE(Connect(nullptr, &source, 0, -1));
    ASSERT_TRUE(Connect(&shared, &first, 0, -1));
    ASSERT_TRUE(Connect(&shared, &second, 1, -1));
    ScriptPlayableOutput& output = NewScriptOutput(*graph, &source);
    System::Object* userData = NewScriptingObject(&Behaviour::s_Class);
    output.GetUserData().AcquireStrong(ToScriptingObjectPtr(userData));
    graph->SetLastDeltaTime(0.5);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(&output);

    struct Case
    {
        int32_t port;
        std::vector<std::string> processed;
    };
    // Node 4 appears once under 2 and once under 3, because this walk does not skip visited nodes
    // as the evaluation walk does. Port 3 equals the input count, the first number past the end,
    // and falls back to the source as -1 does.
    const Case cases[] = {
        {-1, {"1:ProcessFrame", "2:ProcessFrame", "4:ProcessFrame", "3:ProcessFrame", "4:ProcessFrame"}},
        {1, {"3:ProcessFrame", "4:ProcessFrame"}},
        // The port is empty: nothing.
        {2, {}},
        // Past the inputs: the source itself.
        {3, {"1:ProcessFrame", "2:ProcessFrame", "4:ProcessFrame", "3:ProcessFrame", "4:ProcessFrame"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.port);
        Deliveries().clear();
        output.SetSourceInputPort(c.port);
        ScriptOutputProcessFrame(outputs);
        EXPECT_EQ(c.processed, DeliveryLog());
        for (const Delivery& delivery : Deliveries())
        {
            EXPECT_EQ(userData, delivery.userData);
            EXPECT_EQ(0.5, delivery.frame.m_DeltaTime);
        }
    }

    Deliveries().clear();
    output.SetSourceInputPort(-1);
    first.SetPlayState(kPlayStatePaused);
    ScriptOutputProcessFrame(outputs);
    // Node 4 is still processed once, through second; only the path through the paused first is
    // cut.
    EXPECT_EQ((std::vector<std::string>{"1:ProcessFrame", "3:ProcessFrame", "4:ProcessFrame"}), DeliveryLog());

    // A destroyed source, and none at all, are skipped.
    Deliveries().clear();
    source.SetFlags(kPlayableDestroyed);
    ScriptOutputProcessFrame(outputs);
    source.ClearFlags(kPlayableDestroyed);
    output.SetSourcePlayable(nullptr);
    ScriptOutputProcessFrame(outputs);
    EXPECT_TRUE(Deliveries().empty());
}

// A script callback that cuts the ports below it mid-walk: every loop
// re-reads its count.
TEST_F(GraphEvaluationTest, ACallbackThatChangesPortsMidWalkIsSafe)
{
    Playable& root = Script(1);
    Playable& first = Script(2);
    Playable& second = Script(3);
    ASSERT_TRUE(Connect(&first, &root, 0, -1));
    ASSERT_TRUE(Connect(&second, &root, 0, -1));
    NewScriptOutput(*graph, &root);
    // Runs inside the delivery, while root's loop over its inputs is still at port 0. Setting the
    // count to 0 removes second's port before the loop gets there, so label 3 must not appear in
    // the log.
    CallbackAction() = [&](const Delivery& delivery)
    {
        if (delivery.label == 2 && delivery.method == "PrepareFrame")
            root.SetInputCount(0);
    };
    graph->StepFrameId();
    EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.1);
    EXPECT_EQ((std::vector<std::string>{"1:OnBehaviourPlay", "1:PrepareFrame", "2:OnBehaviourPlay", "2:PrepareFrame"}),
              DeliveryLog());
    EXPECT_EQ(0, root.GetInputCount());
    EXPECT_EQ(nullptr, second.GetOutput(0).playable);
}

void LogA(const dynamic_array<PlayableOutput*>& outputs)
{
    LoopLog().push_back("a x" + std::to_string(outputs.size()));
}
void LogB(const dynamic_array<PlayableOutput*>& outputs)
{
    LoopLog().push_back("b x" + std::to_string(outputs.size()));
}

TEST_F(GraphEvaluationTest, ManualEvaluateCallsEachStageFunctionOnceWithAllItsOutputs)
{
    LoopLog().clear();
    RecordingOutput* first = CORVA_NEW(RecordingOutput, kMemDirector)(*graph);
    RecordingOutput* second = CORVA_NEW(RecordingOutput, kMemDirector)(*graph);
    RecordingOutput* third = CORVA_NEW(RecordingOutput, kMemDirector)(*graph);
    // Entries with the same function and the same number are merged into one call, and lower
    // numbers run first. At 1, LogB gets first and second, LogA gets second and third; at 3, LogA
    // gets first and third. That makes "b x2", "a x2", "a x2".
    first->stageFunctions = {{&LogA, 3}, {&LogB, 1}};
    second->stageFunctions = {{&LogB, 1}, {&LogA, 1}};
    third->stageFunctions = {{&LogA, 3}, {&LogA, 1}};
    Playable& doomed = NewPlayable(*graph);
    first->SetSourcePlayable(&doomed);
    DestroyPlayable(*graph, GetPlayableHandle(doomed));
    graph->SetFlags(kGraphEvaluationRequested);
    const uint64_t frameId = graph->GetFrameId();
    ManualEvaluate(*graph, 0.0);
    EXPECT_EQ((std::vector<std::string>{"b x2", "a x2", "a x2"}), LoopLog());
    // ManualEvaluate steps the frame id itself, so no StepFrameId comes before it as it does for
    // EvaluateGraphPass.
    EXPECT_EQ(frameId + 1, graph->GetFrameId());
    EXPECT_FALSE(graph->HasFlags(kGraphEvaluationRequested));
    // The flush ran.
    EXPECT_EQ(0, graph->GetPlayableCount());
    ASSERT_EQ(size_t(1), second->frames.size());
    EXPECT_EQ(kManualPass, second->frames[0].passKind);
    LoopLog().clear();
}
} // namespace
} // namespace DirectorTests
