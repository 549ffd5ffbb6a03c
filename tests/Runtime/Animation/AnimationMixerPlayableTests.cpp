/*
 * Checks how mixer nodes blend their inputs by building small graphs and comparing the results
 * with sums worked out by hand. The usual path runs from clip nodes into a mixer, then through a
 * harness that evaluates the root and exposes the values, their validity mask, the motion record
 * and the foot IK flag. Build must come before a graph is run, since it supplies the layout and
 * the output that the passes write to. The last tests evaluate nothing: they wire a state
 * machine's mixer and follow its nodes from port to port as a transition ends or is interrupted.
 */
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"

#include "Runtime/Services/Jobs/Jobs.h"

#include <cmath>
#include <limits>

namespace AnimationPlayableTests
{
namespace
{
// Mixer() starts with no ports and Feed adds one per call, so the order of the Feed calls is the
// port order the tests rely on.
class AnimationMixerPlayableTest : public AnimationPlayableTest
{
protected:
    // Clips holding one constant value each of the floats.
    AnimationClip* Constant(const char* name, float speed, float lean)
    {
        // Each entry is a binding with its first and last value; equal values make the result
        // independent of the clip's time.
        return FloatClip(name, {{kSpeed, speed, speed}, {kLean, lean, lean}});
    }
    AnimationClip* SpeedOnly(const char* name, float speed) { return FloatClip(name, {{kSpeed, speed, speed}}); }
    AnimationMixerPlayable* Mixer() { return CreateAnimationMixerPlayable(*graph, 0); }
};
} // namespace

// A value is the weighted sum of the inputs that produce it, and the default takes the weight
// missing below 1. With weights 0.5 and 0.25 the speed is 1 + 1 + 0.25 × 10 = 4.5.
TEST_F(AnimationMixerPlayableTest, WeightedSumsWithDefaultFill)
{
    AnimationClip* a = Constant("A", 2, 1);
    AnimationClip* b = Constant("B", 4, 3);
    AnimationClip* c = SpeedOnly("C", 8);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<float> weights;
        // Leaves port 0 unconnected but weighted, so clip A drops out and its share goes to the
        // default: speed is 0.5 × 4 + 0.5 × 10 = 7.
        bool emptyPort;
        float speed;
        float lean;
        // False where no weighted input animates lean. Clip C has only speed, and a default alone
        // does not make a value valid.
        bool leanValid;
    };
    // Defaults: speed 10, lean 20.
    const Case cases[] = {
        {"missing weight filled with the default", {0.5f, 0.25f, 0.0f}, false, 0.5f * 2 + 0.25f * 4 + 0.25f * 10,
         0.5f * 1 + 0.25f * 3 + 0.25f * 20, true},
        {"sums above 1 are not scaled", {1.0f, 1.0f, 0.0f}, false, 6.0f, 4.0f, true},
        {"NaN and weight 0 are skipped", {nan, 0.5f, 0.0f}, false, 0.5f * 4 + 0.5f * 10, 0.5f * 3 + 0.5f * 20, true},
        {"a value only one input produces", {0.0f, 0.0f, 0.5f}, false, 0.5f * 8 + 0.5f * 10, 0.0f, false},
        {"an empty port contributes nothing", {0.5f, 0.5f, 0.0f}, true, 0.5f * 4 + 0.5f * 10, 0.5f * 3 + 0.5f * 20,
         true},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        harness.Build({a, b, c});
        harness.SetDefault(kSpeed, 10.0f);
        harness.SetDefault(kLean, 20.0f);
        AnimationMixerPlayable* mixer = Mixer();
        AnimationClip* clips[] = {a, b, c};
        for (size_t i = 0; i < 3; ++i)
        {
            if (t.emptyPort && i == 0)
            {
                // The port has to exist before it can hold a weight, so the count is raised by
                // hand here.
                mixer->SetInputCount(1);
                mixer->SetInputWeight(0, t.weights[0]);
                continue;
            }
            Feed(ClipNode(clips[i]), mixer, t.weights[i]);
        }
        harness.Run(*mixer);
        EXPECT_FLOAT_EQ(harness.Float(kSpeed), t.speed);
        EXPECT_EQ(harness.FloatValid(kLean), t.leanValid);
        if (t.leanValid)
        {
            EXPECT_FLOAT_EQ(harness.Float(kLean), t.lean);
        }
    }
}

// A state's mixer runs the state machine's loops over its own ports; they
// must answer as the per-input calls they stand for, whatever the weights.
TEST_F(AnimationMixerPlayableTest, StateMixerLoopsMatchThePerInputCalls)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AnimationClip* clip = FloatClip("Moving", {{kSpeed, 0.0f, 1.0f}});
    struct Case
    {
        const char* name;
        // Three clip ports, then the fallback.
        std::vector<float> weights;
        // Gives port 1 a clip node without a clip: the node is connected and weighted but has
        // nothing to play.
        bool unboundMiddle;
    };
    // NaN separates two ways of testing a weight: it passes "not equal to 0" but fails "greater
    // than 0".
    const Case cases[] = {
        {"weighted, unweighted and the fallback", {0.5f, 0.0f, 0.25f, 1.0f}, false},
        {"NaN counts as weighted but takes no phase", {nan, 0.5f, 0.0f, 0.0f}, false},
        {"an unbound clip is skipped", {0.5f, 0.5f, 0.0f, 0.0f}, true},
        {"nothing weighted", {0.0f, 0.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        // The first answers through its own loops, the second through the
        // interface's per-input forms.
        AnimationMixerPlayable* mixers[2];
        // Both mixers get the same wiring and weights but separate clip nodes, because the calls
        // below write to the clips and one mixer's results must not reach the other's.
        for (AnimationMixerPlayable*& mixer : mixers)
        {
            mixer = Mixer();
            for (size_t k = 0; k < 3; ++k)
                Feed(ClipNode(t.unboundMiddle && k == 1 ? nullptr : clip), mixer, t.weights[k]);
            Feed(CreateAnimationPosePlayable(*graph), mixer, t.weights[3]);
        }
        kinova::IStateMixer& own = *mixers[0];
        kinova::IStateMixer& fine = *mixers[1];
        // Valid for ports 0 to 2 only; port 3 holds the pose node, which is not a clip.
        const auto clipAt = [&](int m, int32_t k)
        { return static_cast<AnimationClipPlayable*>(mixers[m]->GetInputPlayable(k)); };
        const auto expectSameClips = [&]()
        {
            for (int32_t k = 0; k < 3; ++k)
            {
                SCOPED_TRACE(k);
                EXPECT_EQ(clipAt(0, k)->GetPhase(), clipAt(1, k)->GetPhase());
                EXPECT_DOUBLE_EQ(clipAt(0, k)->GetTime(), clipAt(1, k)->GetTime());
                EXPECT_FLOAT_EQ(clipAt(0, k)->GetPreviousNodeTime(), clipAt(1, k)->GetPreviousNodeTime());
                EXPECT_FLOAT_EQ(clipAt(0, k)->GetStateEventInfo().normalizedTime,
                                clipAt(1, k)->GetStateEventInfo().normalizedTime);
            }
        };

        // The qualified call turns off virtual dispatch and runs the interface's own body, while
        // the call through own reaches the mixer's version.
        EXPECT_EQ(own.CountWeightedInputs(), fine.kinova::IStateMixer::CountWeightedInputs());
        own.SetWeightedClipPhase(kinova::kStatePhaseExit);
        fine.kinova::IStateMixer::SetWeightedClipPhase(kinova::kStatePhaseExit);
        expectSameClips();

        // Removes the Exit phase left by the step above, so that a phase found after the advance
        // was set by the advance.
        for (int m = 0; m < 2; ++m)
            for (int32_t k = 0; k < 3; ++k)
                clipAt(m, k)->SetPhase(kinova::kStatePhaseNone);
        kinova::StateClipStateFields fields;
        fields.normalizedTime = 0.75f;
        fields.stateDuration = 2.0f;
        // The return values are compared here and the clips' phases and times next, so a loop that
        // reports the right result but skips a clip is still caught.
        EXPECT_EQ(own.AdvanceStateClips(kinova::kStatePhaseUpdate, 0.75f, 0.5f, fields),
                  fine.kinova::IStateMixer::AdvanceStateClips(kinova::kStatePhaseUpdate, 0.75f, 0.5f, fields));
        expectSameClips();

        kinova::StateClipLeafFields leaf;
        leaf.clipSpeed = 2.0f;
        // Port 2 has a bound clip and an ordinary number as its weight in each case. On port 0 a
        // NaN would make the comparison fail, as NaN does not equal itself.
        own.WeighLeaf(2, 0.75f, leaf);
        fine.kinova::IStateMixer::WeighLeaf(2, 0.75f, leaf);
        EXPECT_FLOAT_EQ(own.GetInputWeight(2), fine.GetInputWeight(2));
        EXPECT_FLOAT_EQ(clipAt(0, 2)->GetStateSpeed(), clipAt(1, 2)->GetStateSpeed());

        own.ClearInputWeights();
        fine.kinova::IStateMixer::ClearInputWeights();
        // Covers the fallback on port 3 too. A NaN left on port 0 would also fail here.
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(own.GetInputWeight(k), fine.GetInputWeight(k));
        EXPECT_EQ(own.CountWeightedInputs(), 0u);
    }
}

TEST_F(AnimationMixerPlayableTest, EmptyMixersAndTheFullWeightPassthrough)
{
    AnimationClip* a = Constant("A", 2, 1);
    harness.Build({a});
    // Build has already made an output, so another is made once the layout is marked human.
    harness.constant.isHuman = true;
    harness.MakeOutput();
    AnimationMixerPlayable* mixer = Mixer();
    // The mask starts filled, so the false read after the run shows that an empty mixer clears it.
    ValueArrayMaskFill(harness.output->m_ValueMask, true);
    harness.Run(*mixer);
    EXPECT_FALSE(harness.FloatValid(kSpeed)) << "nothing connected";
    EXPECT_EQ(harness.output->m_HumanPoseWritten, 0u);

    AnimationClipPlayable* clip = ClipNode(a);
    Feed(clip, mixer, 1.0f);
    harness.Run(*mixer);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 2.0f);
    EXPECT_TRUE(harness.applyFootIK) << "raised by the clip into the mixer's own reference";
    // The flag must follow the clip down as well as up; a value kept from the previous run would
    // still read true.
    clip->SetApplyFootIK(false);
    harness.Run(*mixer);
    EXPECT_FALSE(harness.applyFootIK);

    // At any other weight the blend runs: still raised through the child.
    clip->SetApplyFootIK(true);
    mixer->SetInputWeight(0, 0.5f);
    // Half of the weight is now missing and comes from the default: 0.5 × 2 + 0.5 × 4 = 3.
    harness.SetDefault(kSpeed, 4.0f);
    harness.Run(*mixer);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 3.0f);
    EXPECT_TRUE(harness.applyFootIK);
}

// An additive input is a difference, so missing weight must not be filled. Filling would add 0.5 ×
// 10 = 5 to both results.
TEST_F(AnimationMixerPlayableTest, AdditiveInputsGetNoDefaults)
{
    AnimationClip* a = Constant("A", 2, 1);
    harness.Build({a});
    harness.SetDefault(kSpeed, 10.0f);
    harness.input.additive = true;
    AnimationMixerPlayable* mixer = Mixer();
    Feed(ClipNode(a), mixer, 0.5f);
    harness.Run(*mixer);
    // Relative to the clip's first frame (2), then half of it.
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 0.0f);
    AnimationClip* rising = FloatClip("Rising", {{kSpeed, 0, 4}});
    harness.Build({rising});
    harness.SetDefault(kSpeed, 10.0f);
    harness.input.additive = true;
    AnimationMixerPlayable* second = Mixer();
    // Half-way through, speed is 2 above the first frame's 0, and weight 0.5 makes that 1.
    Feed(ClipNode(rising, 0.5), second, 0.5f);
    harness.Run(*second);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 1.0f);
}

// q and -q are the same rotation, and the two clips differ only in that sign. Summed as stored at
// 0.5 each they would cancel to zero; with one sign flipped the sum is (0, h, 0, h), a quarter
// turn about y.
TEST_F(AnimationMixerPlayableTest, RotationsAreSignAlignedAndNormalised)
{
    const GenericBinding rotation = TransformBinding(kArm, kBindQuaternion);
    const float h = std::sqrt(0.5f);
    // One pair of first and last values for each of x, y, z and w.
    AnimationClip* a = MakeClip("A", {rotation}, {{0, 0}, {h, h}, {0, 0}, {h, h}});
    AnimationClip* b = MakeClip("B", {rotation}, {{0, 0}, {-h, -h}, {0, 0}, {-h, -h}});
    harness.Build({a, b});
    AnimationMixerPlayable* mixer = Mixer();
    Feed(ClipNode(a), mixer, 0.5f);
    Feed(ClipNode(b), mixer, 0.5f);
    harness.Run(*mixer);
    const int32_t entry = FindValueIndex(harness.constant.valueConstant, kArm);
    // A negative index would read outside the array below, so the test stops here.
    ASSERT_GE(entry, 0);
    // The entry is a position in the list of all values; m_Index is the position within the array
    // of the value's own type.
    const uint32_t index = harness.constant.valueConstant->m_ValueArray.begin()[entry].m_Index;
    const math::float4 q = harness.output->m_Values->m_QuaternionValues.Get()[index];
    EXPECT_NEAR(q.y, h, 1e-4f);
    EXPECT_NEAR(q.w, h, 1e-4f);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4f);
}

// Runs the root motion pass alone, with and without evaluateValues. The motion and the root
// position are blended in both rounds, the float only when values are requested.
TEST_F(AnimationMixerPlayableTest, RootMotionPassBlendsMotionRootValuesAndRequestedFloats)
{
    const GenericBinding root = TransformBinding(0, kBindPosition);
    AnimationClip* a = MotionClip("A", 2.0f, {{kSpeed, 2, 2}});
    AnimationClip* b = MotionClip("B", 4.0f, {{kSpeed, 4, 4}});
    // Holds the root at x = 6 and carries no motion, so it feeds the root position but not the
    // motion sum.
    AnimationClip* layout = MakeClip("Root", {root}, {{6, 6}, {0, 0}, {0, 0}});
    for (bool evaluateValues : {true, false})
    {
        SCOPED_TRACE(evaluateValues ? "evaluating values" : "root values only");
        harness.Build({a, b, layout}, true);
        harness.input.evaluateValues = evaluateValues;
        AnimationMixerPlayable* mixer = Mixer();
        Feed(ClipNode(a, 0.5), mixer, 0.5f);
        Feed(ClipNode(b, 0.5), mixer, 0.25f);
        Feed(ClipNode(layout, 0.5), mixer, 0.25f);
        // What the animation pass leaves from an earlier frame.
        ValueArrayMaskFill(harness.output->m_ValueMask, true);
        // No blend of 2, 4 and the default 0 gives -1, so reading it back proves that the pass did
        // not write the float.
        harness.output->m_Values->m_FloatValues.Get()[harness.FloatIndex(kSpeed)] = -1.0f;
        harness.RootMotionOnly(*mixer);
        const MotionOutput& motion = *harness.output->m_Motion;
        // Motion: 0.5 × 1 + 0.25 × 2; the layout clip has no motion.
        EXPECT_NEAR(motion.m_MotionX.t.x, 1.0f, 1e-5f);
        EXPECT_EQ(harness.output->m_CurveFlags, 1u);
        const float rootX =
            harness.output->m_Values->m_PositionValues.Get()[harness.constant.rootPositionIndex].x;
        // Only the layout clip animates the root; its weight 0.25 of 6, the
        // rest of the default (0), since the motion clips write defaults
        // that do not count as produced.
        EXPECT_NEAR(rootX, 1.5f, 1e-5f);
        if (evaluateValues)
        {
            EXPECT_TRUE(harness.FloatValid(kSpeed));
            // The layout clip does not animate speed, so its 0.25 falls to the default 0 and the
            // sum stays at 2.
            EXPECT_FLOAT_EQ(harness.Float(kSpeed), 0.5f * 2 + 0.25f * 4);
        }
        else
        {
            EXPECT_TRUE(harness.FloatValid(kSpeed)) << "floats left alone";
            EXPECT_FLOAT_EQ(harness.Float(kSpeed), -1.0f);
        }
    }
}

TEST_F(AnimationMixerPlayableTest, BothPassesRunInsideAJob)
{
    AnimationClip* a = Constant("A", 2, 1);
    AnimationClip* b = Constant("B", 4, 3);
    harness.Build({a, b});
    AnimationLayerMixerPlayable* layers = CreateAnimationLayerMixerPlayable(*graph);
    AnimationMixerPlayable* mixer = Mixer();
    Feed(ClipNode(a), mixer, 0.5f);
    Feed(ClipNode(b), mixer, 0.25f);
    Feed(mixer, layers, 1.0f);
    Feed(ClipNode(b), layers, 0.5f);
    // The job calls the passes directly instead of through the harness, so the graph is bound to
    // the layout here, before it is scheduled.
    harness.Rebind(*layers);
    // Remembers whether the queue is created here, so that one that already existed is not
    // destroyed at the end.
    const bool ownQueue = GetJobQueue() == nullptr;
    if (ownQueue)
        CreateJobQueue("Corva Job System", "Worker Thread", 1);
    // The animator's job: both passes of one output's root.
    struct JobData
    {
        // Points at objects on the test's stack; they stay alive because the test waits for the
        // job before it returns.
        EvaluationHarness* harness;
        AnimationPlayable* root;
    } data{&harness, layers};
    JobWaitHandle handle;
    ScheduleJob(
        handle,
        [](void* user)
        {
            // The lambda captures nothing so that it can convert to a plain function pointer; what
            // it needs arrives through user.
            JobData& job = *static_cast<JobData*>(user);
            AnimationOutputRef ref{job.harness->output, false};
            job.root->ProcessRootMotion(job.harness->constant, job.harness->input, ref);
            job.root->ProcessAnimation(job.harness->constant, job.harness->input, ref);
        },
        &data);
    // Must come before the reads below and before the queue is destroyed, since the worker may
    // write to the output until then.
    WaitForJobs(handle);
    if (ownQueue)
        DestroyJobQueue();
    // (0.5 × 2 + 0.25 × 4 + 0.25 × 0) then half-way to 4.
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 0.5f * 2.0f + 0.5f * 4.0f);
    // The mixer gives 0.5 + 0.75 = 1.25, and the second layer at 0.5 moves that half-way to 3,
    // which is 2.125.
    EXPECT_FLOAT_EQ(harness.Float(kLean), 0.5f * (0.5f * 1 + 0.25f * 3) + 0.5f * 3.0f);
}

namespace
{
// Sets up a transition in progress: the current state on port 0, the next on port 1 at weight 0.5,
// and the snapshot on port 2 at weight 0.
class StateMachineMixerTest : public AnimationMixerPlayableTest
{
protected:
    void SetUp() override
    {
        AnimationMixerPlayableTest::SetUp();
        mixer = CreateAnimationStateMachineMixerPlayable(*graph);
        current = StateMixer(a);
        next = StateMixer(b);
        snapshot = CreateAnimationPosePlayable(*graph);
        Feed(current, mixer, 1.0f);
        Feed(next, mixer, 0.5f);
        Feed(snapshot, mixer, 0.0f);
        // Clears the marks that wiring may have set, so a mark seen later comes from the call
        // under test. The casts give the list a single element type.
        for (AnimationPlayable* node : {static_cast<AnimationPlayable*>(mixer), static_cast<AnimationPlayable*>(current),
                                        static_cast<AnimationPlayable*>(next), static_cast<AnimationPlayable*>(snapshot)})
            node->SetGraphChanged(false);
    }
    // One clip input and the fallback pose.
    AnimationMixerPlayable* StateMixer(AnimationClip*& clip)
    {
        // Hands the new clip back through the reference. The two port weights differ, so a test
        // can tell which of them was cleared.
        clip = SpeedOnly("State", 1.0f);
        AnimationMixerPlayable* state = Mixer();
        Feed(ClipNode(clip), state, 0.75f);
        Feed(CreateAnimationPosePlayable(*graph), state, 0.25f);
        return state;
    }
    // Used after calls that rearrange the ports: neither the mixer nor the snapshot may be marked
    // as changed by them.
    void ExpectNoGraphChange()
    {
        EXPECT_FALSE(mixer->HasGraphChanged());
        EXPECT_FALSE(snapshot->GetGraphChanged());
    }

    AnimationClip* a = nullptr;
    AnimationClip* b = nullptr;
    AnimationStateMachineMixerPlayable* mixer = nullptr;
    // Named after the roles at set-up; the pointers stay with the same nodes after the mixer swaps
    // those roles.
    AnimationMixerPlayable* current = nullptr;
    AnimationMixerPlayable* next = nullptr;
    AnimationPosePlayable* snapshot = nullptr;
};
} // namespace

TEST_F(StateMachineMixerTest, PortsInTheNormalArrangement)
{
    EXPECT_EQ(mixer->GetMode(), AnimationStateMachineMixerPlayable::kNormalMode);
    // 1 asks for the current state and 0 for the next, the reverse of their port numbers.
    EXPECT_EQ(mixer->GetStateMixer(1), current);
    EXPECT_EQ(mixer->GetStateMixer(0), next);
    EXPECT_EQ(mixer->GetSnapshotNode(), snapshot);
    const kinova::IMotionSetMixer& seen = *mixer;
    EXPECT_EQ(seen.GetStateMixer(true), static_cast<kinova::IStateMixer*>(current));
    EXPECT_EQ(seen.GetSpareIndex(), 2);
    EXPECT_EQ(seen.GetSpareInput(), static_cast<kinova::IStatePlayable*>(snapshot));
    const kinova::IStateMixer& state = *current;
    EXPECT_EQ(state.GetInputCount(), 2u);
    // The two lookups split the ports: a clip port answers GetClipPlayable and not GetInput, the
    // fallback the other way round. Port 5 does not exist and gives null and a weight of -1.
    EXPECT_NE(state.GetClipPlayable(0), nullptr);
    EXPECT_EQ(state.GetClipPlayable(1), nullptr) << "the fallback is no clip";
    EXPECT_NE(state.GetInput(1), nullptr) << "the fallback takes the mark";
    EXPECT_EQ(state.GetInput(0), nullptr);
    EXPECT_EQ(state.GetClipPlayable(5), nullptr);
    EXPECT_FLOAT_EQ(state.GetInputWeight(5), -1.0f);
    // The state machine's mixer answers with the plain mixer's class.
    EXPECT_EQ(mixer->GetScriptClass(), current->GetScriptClass());
}

TEST_F(StateMachineMixerTest, FinishingATransitionSwapsTheStatesAndEmptiesTheFreedOne)
{
    // Fetched before the call, so that the same clip node can be checked after its mixer is freed.
    AnimationClipPlayable* oldClip = static_cast<AnimationClipPlayable*>(current->GetInputPlayable(0));
    mixer->FinishTransition();
    EXPECT_EQ(mixer->GetStateMixer(1), next);
    EXPECT_EQ(mixer->GetStateMixer(0), current);
    EXPECT_EQ(mixer->GetSnapshotNode(), snapshot);
    // The Playable:: qualifier reads the weight kept on the port itself. The port held 0.5 for the
    // next state and must not pass that on to the freed one.
    EXPECT_FLOAT_EQ(mixer->Playable::GetInputWeight(1), 0.0f);
    EXPECT_FLOAT_EQ(mixer->Playable::GetInputWeight(2), 0.0f);
    // The freed mixer: clip weights 0 and clips gone, the fallback kept.
    EXPECT_FLOAT_EQ(current->Playable::GetInputWeight(0), 0.0f);
    EXPECT_FLOAT_EQ(current->Playable::GetInputWeight(1), 0.25f);
    EXPECT_EQ(oldClip->GetClip(), nullptr);
    EXPECT_NE(static_cast<AnimationClipPlayable*>(next->GetInputPlayable(0))->GetClip(), nullptr);
    ExpectNoGraphChange();
}

TEST_F(StateMachineMixerTest, InterruptionAndItsEnd)
{
    // Turns the order current, next, snapshot into snapshot, next, current: the snapshot becomes
    // the source and the old state is parked on the spare port.
    mixer->EnterInterruptedMode(true);
    EXPECT_EQ(mixer->GetMode(), AnimationStateMachineMixerPlayable::kInterruptedMode);
    EXPECT_EQ(mixer->GetInputPlayable(0), snapshot);
    EXPECT_EQ(mixer->GetInputPlayable(1), next);
    EXPECT_EQ(mixer->GetInputPlayable(2), current);
    EXPECT_EQ(mixer->GetSnapshotNode(), snapshot);
    EXPECT_TRUE(snapshot->GetApplyFootIK());
    // The parked state came from a port at weight 1 and must not go on contributing.
    EXPECT_FLOAT_EQ(mixer->Playable::GetInputWeight(2), 0.0f);
    ExpectNoGraphChange();

    // Each node moves one port down and the snapshot wraps round, so snapshot, next, current
    // becomes next, current, snapshot.
    mixer->FinishTransition();
    EXPECT_EQ(mixer->GetMode(), AnimationStateMachineMixerPlayable::kNormalMode);
    EXPECT_EQ(mixer->GetInputPlayable(0), next);
    EXPECT_EQ(mixer->GetInputPlayable(1), current);
    EXPECT_EQ(mixer->GetInputPlayable(2), snapshot);
    EXPECT_FALSE(snapshot->GetApplyFootIK());
    EXPECT_FLOAT_EQ(mixer->Playable::GetInputWeight(1), 0.0f);
    EXPECT_FLOAT_EQ(mixer->Playable::GetInputWeight(2), 0.0f);
    ExpectNoGraphChange();
    // Each node still has one output connection: to the mixer.
    for (Playable* node : {static_cast<Playable*>(current), static_cast<Playable*>(next),
                           static_cast<Playable*>(snapshot)})
    {
        ASSERT_EQ(node->GetOutputCount(), 1);
        EXPECT_EQ(node->GetOutput(0).playable, mixer);
    }
}
} // namespace AnimationPlayableTests
