/*
 * Tests the outputs of a graph: what they start with, which playables they accept as source, how
 * they refer to that source, and how they are destroyed. An output holds its source by handle, so
 * a freed playable reads as absent and never as a dangling pointer. Two small subclasses help: one
 * answers a chosen kind, the other records the state it finds when it is being destroyed. The last
 * test takes the callback a script output registers for its stage and calls it directly, without
 * playing the graph.
 */
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"

namespace DirectorTests
{
namespace
{
using PlayableOutputTest = DirectorTest;

// An output of one kind, as the animation and audio outputs are.
class KindOutput : public PlayableOutput
{
public:
    // Naming the graph here does not link the output into the graph's list, so a KindOutput can
    // live on the stack without the graph ever destroying it.
    KindOutput(int32_t kind, PlayableGraph* graph) : PlayableOutput(0, graph), m_Kind(kind) {}
    int32_t GetAcceptedKind() const override { return m_Kind; }
    void CollectStageCallbacks(dynamic_array<StageCallbackEntry>&) override {}
    void OnTopologyChanged() override {}

private:
    int32_t m_Kind;
};

// What DestroyOutput has done when OnDestroy runs.
class WatchedOutput : public ScriptPlayableOutput
{
public:
    struct Seen
    {
        bool handleValid;
        bool userData;
        bool linked;
        int calls = 0;
    };
    WatchedOutput(PlayableGraph* graph, Seen& seen) : ScriptPlayableOutput(0, graph), m_Seen(seen) {}
    void OnDestroy() override
    {
        // Checks the node's target as well as the version, so a node already cleared or handed on
        // would be noticed. It dereferences the node, so a handle must have been taken from the
        // output beforehand.
        m_Seen.handleValid = PlayableOutputHandle{GetHandleNode(), GetHandleNode()->version}.IsValid() &&
                             GetHandleNode()->target == this;
        m_Seen.userData = GetUserData().HasHandle();
        m_Seen.linked = IsInList();
        // Counted, so that a second call would show up.
        ++m_Seen.calls;
    }

private:
    // Refers to a struct owned by the test, because the output itself is freed before the results
    // are read.
    Seen& m_Seen;
};

TEST_F(PlayableOutputTest, AScriptOutputStartsWithTheInitialValues)
{
    PlayableGraph& graph = NewGraph();
    ScriptPlayableOutput* output = CreateScriptOutput(graph, "Output");
    // As with graphs, the node is made by the first GetOutputHandle.
    EXPECT_EQ(nullptr, output->GetHandleNode());
    EXPECT_EQ(&graph, output->GetGraph());
    EXPECT_EQ(kNullPlayableHandle, output->GetSourcePlayableHandle());
    EXPECT_EQ(1.0f, output->GetWeight());
    EXPECT_EQ(1.0f, GetWeight(*output));
    // A fixed number, so any change to how names are hashed fails here.
    EXPECT_EQ(0xcb7211a8u, output->GetNameHash());
    EXPECT_EQ(-1, output->GetSourceInputPort());
    EXPECT_FALSE(output->GetUserData().HasHandle());
    EXPECT_FALSE(output->IsChanged());
    // This kind is matched like the others: a script output takes playables of kAnyOutputKind but
    // refuses animation and audio ones.
    EXPECT_EQ(kAnyOutputKind, output->GetAcceptedKind());
    EXPECT_EQ(nullptr, GetSourcePlayable(*output));
    output->SetSourceInputPort(2);
    EXPECT_EQ(2, output->GetSourceInputPort());

    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    EXPECT_EQ(classes.Class(kCoreScriptPlayableOutput), output->GetScriptClass());
    EXPECT_TRUE(output->IsOfClass(classes.Class(kCoreScriptPlayableOutput)));
    KindOutput base(kAnimationOutputKind, &graph);
    // KindOutput does not override the class query, so it answers the class of plain outputs and
    // not that of script outputs.
    EXPECT_EQ(classes.Class(kCorePlayableOutput), base.GetScriptClass());
}

TEST_F(PlayableOutputTest, OutputsTakeTheirOwnKindAndKindThree)
{
    PlayableGraph& graph = NewGraph();
    const int32_t kinds[] = {kAnimationOutputKind, kAudioOutputKind, kAnyOutputKind};
    for (int32_t outputKind : kinds)
    {
        for (int32_t playableKind : kinds)
        {
            SCOPED_TRACE(testing::Message() << "output " << outputKind << " playable " << playableKind);
            // A new output for every pair, so a refused playable must leave the source at the null
            // handle.
            KindOutput output(outputKind, &graph);
            Playable& playable = NewPlayable(graph, playableKind);
            // Five of the nine pairs pass: animation and audio outputs each take their own kind
            // and kAnyOutputKind, while a kAnyOutputKind output takes only that kind. The rule is
            // not symmetric.
            const bool accepted = playableKind == kAnyOutputKind || playableKind == outputKind;
            EXPECT_EQ(accepted, output.SetSourcePlayable(&playable));
            EXPECT_EQ(accepted, output.IsChanged());
            EXPECT_EQ(accepted ? &playable : nullptr, GetSourcePlayable(output));
            EXPECT_EQ(accepted ? GetPlayableHandle(playable) : kNullPlayableHandle, output.GetSourcePlayableHandle());
        }
    }
}

TEST_F(PlayableOutputTest, SetSourcePlayable)
{
    PlayableGraph& graph = NewGraph();
    ScriptPlayableOutput* output = CreateScriptOutput(graph, "out");
    Playable& source = NewPlayable(graph);
    KindOutput animation(kAnimationOutputKind, &graph);
    Playable& audio = NewPlayable(graph, kAudioOutputKind);

    // Null clears the source and leaves the changed flag as it was.
    for (bool changed : {false, true})
    {
        ASSERT_TRUE(output->SetSourcePlayable(&source));
        // Set after the source, since an accepted source raises the flag itself.
        output->SetChanged(changed);
        // Null counts as accepted, so the result is true although the output ends up without a
        // source.
        EXPECT_TRUE(output->SetSourcePlayable(nullptr));
        EXPECT_EQ(kNullPlayableHandle, output->GetSourcePlayableHandle());
        EXPECT_EQ(changed, output->IsChanged());
    }

    // A refused kind changes nothing.
    ASSERT_TRUE(animation.SetSourcePlayable(&source));
    // Lowered again after the accepted source, so that a flag raised by the refused call would be
    // visible.
    animation.SetChanged(false);
    EXPECT_FALSE(animation.SetSourcePlayable(&audio));
    EXPECT_EQ(&source, GetSourcePlayable(animation));
    EXPECT_FALSE(animation.IsChanged());

    // The source's own ports are not touched.
    EXPECT_EQ(nullptr, source.GetOutput(0).playable);
}

TEST_F(PlayableOutputTest, CreateScriptOutputHashesTheNameAndAppends)
{
    PlayableGraph& graph = NewGraph();
    ScriptPlayableOutput* first = CreateScriptOutput(graph, "Output");
    // Equal names are allowed and give equal hashes, so a hash cannot identify an output; its
    // handle can.
    ScriptPlayableOutput* second = CreateScriptOutput(graph, "Output");
    ScriptPlayableOutput* unnamed = CreateScriptOutput(graph, "");
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetNameHash(), second->GetNameHash());
    EXPECT_EQ(0u, unnamed->GetNameHash());
    std::vector<PlayableOutput*> listed;
    // The list links nodes, not outputs, so each node is asked for its owner.
    for (ListNode<PlayableOutput>* node = graph.GetOutputs().begin(); node != graph.GetOutputs().end();
         node = node->GetNext())
        listed.push_back(node->GetOwner());
    EXPECT_EQ((std::vector<PlayableOutput*>{first, second, unnamed}), listed);
    const PlayableOutputHandle a = GetOutputHandle(*first);
    const PlayableOutputHandle b = GetOutputHandle(*second);
    // Two outputs of the same name still have a node each.
    EXPECT_NE(a.node, b.node);
    EXPECT_EQ(first, a.Get());
    EXPECT_EQ(second, b.Get());
}

TEST_F(PlayableOutputTest, ADestroyedSourceIsAbsentUnlessAskedForEvenIfDestroyed)
{
    PlayableGraph& graph = NewGraph();
    ScriptPlayableOutput* output = CreateScriptOutput(graph, "out");
    Playable& source = NewPlayable(graph);
    ASSERT_TRUE(output->SetSourcePlayable(&source));
    EXPECT_EQ(&source, GetSourcePlayable(*output));
    EXPECT_EQ(&source, GetSourcePlayableEvenIfDestroyed(*output));

    // The flag is set by hand, with no destroy queued, so the playable is marked but alive and its
    // handle still matches. That is the one state in which the two getters differ.
    source.SetFlags(kPlayableDestroyed);
    EXPECT_EQ(nullptr, GetSourcePlayable(*output));
    EXPECT_EQ(&source, GetSourcePlayableEvenIfDestroyed(*output));

    // Freed: the handle is stale and neither answers it.
    DestroyNow(graph, source);
    EXPECT_EQ(nullptr, GetSourcePlayable(*output));
    EXPECT_EQ(nullptr, GetSourcePlayableEvenIfDestroyed(*output));
}

TEST_F(PlayableOutputTest, DestroyOutputRunsItsFourSteps)
{
    PlayableGraph& graph = NewGraph();
    WatchedOutput::Seen seen{};
    WatchedOutput* output = CORVA_NEW(WatchedOutput, kMemDirector)(&graph, seen);
    // The constructor does not link the output, so the test does it; otherwise there would be no
    // link to see in OnDestroy.
    graph.GetOutputs().push_back(*output);
    // A second output in the list shows that only the destroyed one is taken out.
    ScriptPlayableOutput* neighbour = CreateScriptOutput(graph, "next");
    const PlayableOutputHandle handle = GetOutputHandle(*output);
    // Gives the output user data to let go of, so the callback can tell whether it runs before
    // that release.
    output->GetUserData().AcquireStrong(ToScriptingObjectPtr(NewScriptingObject(&Behaviour::s_Class)));
    ASSERT_TRUE(output->GetUserData().HasHandle());

    // OnDestroy comes first, while the handle, the user data and the list link are all intact, so
    // an override may still use them.
    DestroyOutput(output);
    EXPECT_EQ(1, seen.calls);
    EXPECT_TRUE(seen.handleValid);
    EXPECT_TRUE(seen.userData);
    EXPECT_TRUE(seen.linked);
    // Afterwards: the handle stale, its node back in the output stack, the
    // output off the graph's list.
    EXPECT_FALSE(handle.IsValid());
    // One step only: an output is not invalidated ahead of its release as a destroyed graph is.
    EXPECT_EQ(handle.version + 1, handle.node->version);
    EXPECT_EQ(nullptr, handle.node->target);
    // Acquiring answers the node released last, so getting this one back proves that it was
    // returned to the output stack. It is released again to leave the stack whole.
    PlayableHandleNode* node = AcquireHandleNode(kOutputHandleKind);
    EXPECT_EQ(handle.node, node);
    ReleaseHandleNode(kOutputHandleKind, node);
    ASSERT_EQ(size_t(1), graph.GetOutputs().size());
    EXPECT_EQ(neighbour, graph.GetOutputs().front()->GetOwner());
}

TEST_F(PlayableOutputTest, TheScriptOutputRunsItsFrameWalkAtStageTwo)
{
    PlayableGraph& graph = NewGraph();
    ScriptPlayableOutput* first = CreateScriptOutput(graph, "a");
    ScriptPlayableOutput* second = CreateScriptOutput(graph, "b");
    dynamic_array<StageCallbackEntry> entries(kMemTempAlloc);
    // An entry already in the array shows that the output appends its own and keeps what others
    // have put there.
    entries.push_back(StageCallbackEntry{nullptr, 5});
    first->CollectStageCallbacks(entries);
    ASSERT_EQ(size_t(2), entries.size());
    EXPECT_EQ(&ScriptOutputProcessFrame, entries[1].function);
    EXPECT_EQ(2, entries[1].stage);

    // The function walks below each output it is handed, in array order.
    first->SetSourcePlayable(&NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 1));
    second->SetSourcePlayable(&NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 2));
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    // Handed over in the reverse of creation order. The deliveries come out as 2 and then 1, so
    // the array decides the order and not the graph's list.
    outputs.push_back(second);
    outputs.push_back(first);
    entries[1].function(outputs);
    EXPECT_EQ((std::vector<std::string>{"2:ProcessFrame", "1:ProcessFrame"}), DeliveryLog());
}
} // namespace
} // namespace DirectorTests
