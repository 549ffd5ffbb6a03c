/*
 * Runs a state machine step against real animation mixer nodes and checks the rearranged graph by
 * evaluating it. The fixture builds one layer with two state mixers and a snapshot pose under a
 * state-machine mixer, then hands that mixer to the fake layer. A test describes states and
 * transitions as a shape, calls Build, starts the layer and steps it while switching bool
 * parameters. What the step did is read back from the nodes' ports, weights and clips, and from
 * the float the harness computes. Build has to come before anything that uses the layer or the
 * mixers.
 */
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"

#include "Runtime/Animation/Kinova/StateMachine.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tests/Runtime/Animation/Kinova/StateMachineBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/StateMachineFake.h"

#include <memory>

namespace AnimationPlayableTests
{
namespace
{
constexpr uint32_t kGoParameter = 40;
constexpr uint32_t kInterruptParameter = 41;

// Makes a transition with a single condition on a bool parameter. The destination is an index into
// the shape's state list, not the number given to NumberedState: 1 leads to the second state,
// numbered 20 in both tests.
kinova_test::TransitionShape StateTransition(uint32_t destination, uint32_t parameter, float duration)
{
    kinova_test::TransitionShape transition;
    transition.destination = destination;
    transition.conditions = {kinova_test::ConditionShape{kConditionIf, parameter, 0.0f}};
    transition.duration = duration;
    return transition;
}

// A controller layer's playables as the controller builds them, driven by
// the real state-machine step: the motion-set mixer with two state mixers
// (one clip input and a fallback pose each) and the snapshot.
class StateMachineOverNodesTest : public AnimationPlayableTest
{
protected:
    // The feeding order fixes the ports: the clip node is input 0 and the fallback pose input 1.
    // ClipOf and FallbackOf cast by these positions, so all three have to change together. Both
    // inputs start at weight 0; the step has to raise the clip's.
    AnimationMixerPlayable* StateMixer()
    {
        AnimationMixerPlayable* state = CreateAnimationMixerPlayable(*graph, 0);
        Feed(ClipNode(nullptr), state, 0.0f);
        Feed(CreateAnimationPosePlayable(*graph), state, 0.0f);
        return state;
    }
    void Build(const kinova_test::StateMachineShape& shape, std::vector<AnimationClip*> clips)
    {
        // The harness comes first because its binding set is read below when the layer's input is
        // filled in.
        harness.Build(clips);
        const StateMachineConstant* constant = kinova_test::BuildStateMachine(m_Blob.Allocator(), shape);
        ASSERT_NE(constant, nullptr);
        m_Layer = std::make_unique<kinova_test::FakeStateMachineLayer>(
            *constant, std::vector<kinova_test::LayoutValue>{{kGoParameter, kValueBool}, {kInterruptParameter, kValueBool}},
            1);
        ASSERT_TRUE(m_Layer->IsComplete());
        m_Layer->input.m_Bindings = harness.set->animationSet;
        mixer = CreateAnimationStateMachineMixerPlayable(*graph);
        first = StateMixer();
        second = StateMixer();
        snapshot = CreateAnimationPosePlayable(*graph);
        // The port order matters to the tests: the playing state at 0, the spare state mixer at 1,
        // the snapshot at 2. Only port 0 has weight at the start.
        Feed(first, mixer, 1.0f);
        Feed(second, mixer, 0.0f);
        Feed(snapshot, mixer, 0.0f);
        m_Layer->mixerPointers[0] = mixer;
        // The building connections are consumed as the animator would.
        harness.Rebind(*mixer);
    }
    AnimationClipPlayable* ClipOf(AnimationMixerPlayable* state)
    {
        // An unchecked cast, valid only because StateMixer connects the clip node first.
        return static_cast<AnimationClipPlayable*>(state->GetInputPlayable(0));
    }
    AnimationPosePlayable* FallbackOf(AnimationMixerPlayable* state)
    {
        return static_cast<AnimationPosePlayable*>(state->GetInputPlayable(1));
    }

    kinova_test::ScopedFakeBlendTreeServices m_Services;
    // Holds the constant that the layer is constructed from. Members are destroyed in reverse
    // order, so declaring the blob before the layer keeps the constant's memory until the layer is
    // gone.
    kinova_test::TestBlob m_Blob;
    std::unique_ptr<kinova_test::FakeStateMachineLayer> m_Layer;
    AnimationStateMachineMixerPlayable* mixer = nullptr;
    AnimationMixerPlayable* first = nullptr;
    AnimationMixerPlayable* second = nullptr;
    AnimationPosePlayable* snapshot = nullptr;
};
} // namespace

TEST_F(StateMachineOverNodesTest, TransitionsRearrangeTheRealNodesAndTheGraphEvaluates)
{
    // The two speeds differ so that the evaluated float reveals the mix: 2 is walk alone, 6 is run
    // alone, and anything between is a blend.
    AnimationClip* walk = FloatClip("Walk", {{kSpeed, 2, 2}});
    AnimationClip* run = FloatClip("Run", {{kSpeed, 6, 6}});
    kinova_test::StateMachineShape shape;
    kinova_test::StateShape walking = kinova_test::NumberedState(10, kinova_test::BuildFakeClipTree(m_Blob.Allocator(), 0));
    walking.transitions = {StateTransition(1, kGoParameter, 0.5f)};
    walking.footIK = true;
    shape.states = {walking, kinova_test::NumberedState(20, kinova_test::BuildFakeClipTree(m_Blob.Allocator(), 1))};
    Build(shape, {walk, run});
    kinova_test::FakeStateMachineLayer& layer = *m_Layer;

    layer.Start();
    // The node pointer is kept for the whole test, so that the same node can be checked again once
    // its state has been freed.
    AnimationClipPlayable* walkNode = ClipOf(first);
    EXPECT_EQ(walkNode->GetClip(), walk);
    EXPECT_FLOAT_EQ(first->Playable::GetInputWeight(0), 1.0f);
    EXPECT_TRUE(walkNode->GetApplyFootIK());
    EXPECT_EQ(walkNode->GetStateEventInfo().stateNameHash, 10);
    EXPECT_EQ(walkNode->GetPhase(), kStatePhaseUpdate);
    harness.Run(*mixer);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 2.0f);

    // Half-way through the cross-fade both states weigh in.
    layer.SetBool(kGoParameter, true);
    layer.Step(0.125f);
    // The condition is needed only to start the transition. Switching it off afterwards shows that
    // a running cross-fade carries on without it.
    layer.SetBool(kGoParameter, false);
    layer.Step(0.125f);
    ASSERT_TRUE(layer.memory->m_InTransition);
    AnimationClipPlayable* runNode = ClipOf(second);
    EXPECT_EQ(runNode->GetClip(), run);
    // The weight is read from the mixer instead of being assumed, so the check ties the result to
    // the node's own weight. With w = 0.25, for example, the blend would be 0.75 * 2 + 0.25 * 6 =
    // 3.
    const float w = mixer->Playable::GetInputWeight(1);
    EXPECT_GT(w, 0.0f);
    EXPECT_LT(w, 1.0f);
    harness.Run(*mixer);
    EXPECT_NEAR(harness.Float(kSpeed), (1.0f - w) * 2.0f + w * 6.0f, 1e-4f);

    // Completion, then the next step hands the ports over.
    for (int i = 0; i < 10 && layer.memory->m_InTransition; ++i)
        layer.Step(0.125f);
    ASSERT_FALSE(layer.memory->m_InTransition);
    // The loop leaves as soon as the transition is over, and its limit of 10 steps turns a
    // transition that never ends into a failed assertion. One more step is needed because the old
    // state is released only after completion.
    layer.Step(0.125f);
    EXPECT_EQ(mixer->GetStateMixer(1), second);
    EXPECT_EQ(mixer->GetStateMixer(0), first);
    EXPECT_EQ(walkNode->GetClip(), nullptr) << "the freed state's clip is unset";
    EXPECT_TRUE(walkNode->GetNeedsRebind());
    EXPECT_FALSE(mixer->HasGraphChanged()) << "rearranging is no graph change";
    harness.Run(*mixer);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 6.0f);
}

TEST_F(StateMachineOverNodesTest, AnInterruptionMovesTheSnapshotInAndMarksIt)
{
    AnimationClip* a = FloatClip("A", {{kSpeed, 1, 1}});
    AnimationClip* b = FloatClip("B", {{kSpeed, 2, 2}});
    AnimationClip* c = FloatClip("C", {{kSpeed, 3, 3}});
    kinova_test::StateMachineShape shape;
    kinova_test::StateShape source = kinova_test::NumberedState(10, kinova_test::BuildFakeClipTree(m_Blob.Allocator(), 0));
    kinova_test::TransitionShape toB = StateTransition(1, kGoParameter, 0.5f);
    // Lets a transition of the source state break into this one while it is running.
    toB.interruptionSource = kInterruptionSource;
    // Both transitions leave the same state but listen to different parameters, so the test
    // decides when the second one fires.
    source.transitions = {toB, StateTransition(2, kInterruptParameter, 0.5f)};
    source.footIK = true;
    shape.states = {source, kinova_test::NumberedState(20, kinova_test::BuildFakeClipTree(m_Blob.Allocator(), 1)),
                    kinova_test::NumberedState(30, kinova_test::BuildFakeClipTree(m_Blob.Allocator(), 2))};
    Build(shape, {a, b, c});
    kinova_test::FakeStateMachineLayer& layer = *m_Layer;
    layer.Start();
    layer.SetBool(kGoParameter, true);
    layer.Step(0.1f);
    // With the first parameter off again, the interrupt parameter alone can cause the next change.
    layer.SetBool(kGoParameter, false);
    layer.Step(0.1f);
    ASSERT_TRUE(layer.memory->m_InTransition);

    layer.SetBool(kInterruptParameter, true);
    layer.Step(0.1f);
    ASSERT_TRUE(layer.output->m_Interrupted);
    EXPECT_EQ(mixer->GetMode(), AnimationStateMachineMixerPlayable::kInterruptedMode);
    // The snapshot and the source state's mixer have traded ports 0 and 2. The mixer at port 1
    // stays where it is and is given clip C in place of B.
    EXPECT_EQ(mixer->GetInputPlayable(0), snapshot);
    EXPECT_EQ(mixer->GetInputPlayable(2), first);
    EXPECT_TRUE(snapshot->GetCapturePending()) << "the step marks the spare";
    // The source state was set up with foot IK, and the snapshot that takes over its port has to
    // show it too.
    EXPECT_TRUE(snapshot->GetApplyFootIK());
    EXPECT_EQ(ClipOf(second)->GetClip(), c);
    EXPECT_FALSE(mixer->HasGraphChanged());
}
} // namespace AnimationPlayableTests
