/*
 * Drives a clip playable through its life: binding to an entry of the clip set, advancing in time,
 * the root-motion pass, the animation pass and the collecting of events. A shared harness builds
 * the set and the value layout from a list of clips, holds the input and receives the output, so a
 * test calls Build before it runs or rebinds a node. Most expectations rest on straight curves
 * given as a start and an end value, which lets a sampled value be worked out by hand. Validity
 * masks are checked beside the values, because a slot can hold a default and still count as
 * unwritten.
 */
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"

#include "Runtime/Animation/Kinova/ClipSampling.h"
#include "Runtime/Animation/Kinova/ClipValues.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <cmath>

namespace AnimationPlayableTests
{
namespace
{
class AnimationClipPlayableTest : public AnimationPlayableTest
{
protected:
    // The root position and the floats, for the passes' value rules.
    AnimationClip* RootAndFloatsLayoutClip()
    {
        // A position takes three curves and a float one, so these bindings need 3 + 1 + 1 = 5
        // pairs. Their zeros do not matter, as the clip serves to give the layout its slots.
        return MakeClip("Layout", {TransformBinding(0, kBindPosition), FloatBinding(kSpeed), FloatBinding(kLean)},
                        {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
    }
    // Reads the root's slot in the output, so the harness must have been built with a clip that
    // binds the root position.
    float RootX() const
    {
        return harness.output->m_Values->m_PositionValues.Get()[harness.constant.rootPositionIndex].x;
    }
    // Tells whether a pass wrote the root position; the value itself cannot show that, since the
    // slot holds something either way.
    bool RootValid() const
    {
        return harness.output->m_ValueMask->m_PositionValues.Get()[harness.constant.rootPositionIndex];
    }
};
} // namespace

TEST_F(AnimationClipPlayableTest, SamplesTheClipIntoTheBoundFloats)
{
    // Speed rises from 0 to 2 over the cycle, so time 0.25 gives 0.5 and time 0.75 gives 1.5. Lean
    // stays at 1.
    AnimationClip* clip = FloatClip("Walk", {{kSpeed, 0, 2}, {kLean, 1, 1}});
    harness.Build({clip});
    AnimationClipPlayable* node = ClipNode(clip, 0.25);
    harness.Run(*node);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 0.5f);
    EXPECT_FLOAT_EQ(harness.Float(kLean), 1.0f);
    EXPECT_TRUE(harness.FloatValid(kSpeed));
    EXPECT_FALSE(node->GetRootMotionDone()) << "the animation pass clears it";
    node->SetTime(0.75);
    harness.Run(*node);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 1.5f);
    // The animation pass alone runs the root-motion evaluation first.
    node->SetTime(0.5);
    AnimationOutputRef ref{harness.output, false};
    // No root-motion pass came before this call. The value and the cycle time of 0.5 show that the
    // pass evaluates the clip itself when that has not been done, and then clears the mark.
    node->ProcessAnimation(harness.constant, harness.input, ref);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 1.0f);
    EXPECT_FLOAT_EQ(node->GetNormalizedCycleTime(), 0.5f);
    EXPECT_FALSE(node->GetRootMotionDone());
}

TEST_F(AnimationClipPlayableTest, BindingTakesTheFirstEntryAndKeepsItsFlags)
{
    AnimationClip* motion = MotionClip("Motion", 1.0f, {{kSpeed, 0, 1}});
    AnimationClip* human = MakeClip("Human", {FloatBinding(kLean)}, {{0, 1}}, {{42, 0}});
    AnimationClip* outside = FloatClip("Outside", {{kSpeed, 0, 1}});
    // The same clip is listed at 0 and 2, which makes the choice of the first entry visible below.
    harness.Build({motion, human, motion});
    const ClipCurveMapSet& set = *harness.set->animationSet;

    AnimationClipPlayable* none = ClipNode(nullptr);
    RebindAnimationSubgraph(*none, harness.constant);
    EXPECT_FALSE(none->GetBindingsAllocated()) << "no clip: unbound";

    // A clip that is missing from the set differs from no clip at all: the bindings count as
    // allocated, but there is no clip constant.
    AnimationClipPlayable* unlisted = ClipNode(outside);
    RebindAnimationSubgraph(*unlisted, harness.constant);
    EXPECT_TRUE(unlisted->GetBindingsAllocated());
    EXPECT_EQ(unlisted->GetClipConstant(), nullptr) << "no entry: nothing to sample";

    AnimationClipPlayable* node = ClipNode(motion);
    RebindAnimationSubgraph(*node, harness.constant);
    EXPECT_EQ(node->GetClipBinding(), &set.clips[0]);
    EXPECT_EQ(node->GetClipConstant(), motion->GetMuscleClip());
    EXPECT_EQ(node->GetCurveFlags(), 1u);
    EXPECT_FALSE(node->GetHasHumanCurves());
    ASSERT_NE(node->GetClipOutput(), nullptr);
    // Eight curves: the one float passed in, and seven for the motion, three of position and four
    // of rotation.
    EXPECT_EQ(node->GetClipOutput()->m_Count, 8u);

    // Flags raised once stay raised.
    node->SetClip(human);
    EXPECT_TRUE(node->GetNeedsRebind());
    RebindAnimationSubgraph(*node, harness.constant);
    EXPECT_EQ(node->GetClipBinding(), &set.clips[1]);
    EXPECT_TRUE(node->GetHasHumanCurves());
    EXPECT_EQ(node->GetCurveFlags(), 1u) << "kept from the motion clip";
    node->SetClip(nullptr);
    RebindAnimationSubgraph(*node, harness.constant);
    EXPECT_FALSE(node->GetBindingsAllocated());
    EXPECT_EQ(node->GetClipConstant(), nullptr);
    // Even unbinding leaves the human flag raised, so it says what the node has ever played and
    // not what it plays now.
    EXPECT_TRUE(node->GetHasHumanCurves());
}

TEST_F(AnimationClipPlayableTest, CurveCountFollowsDroppedConstants)
{
    AnimationClip& clip = NewClip("Constants");
    ClipMuscleConstant& muscle = AddMuscleClip(clip);
    // One dense curve with two samples, and two constant curves: three curves in all, matched by
    // the three bindings below.
    MuscleClipDescription description;
    description.denseCurveCount = 1;
    description.sampleRate = 1.0f;
    description.denseSamples = {0, 1};
    description.constants = {5, 6};
    ASSERT_TRUE(BuildMuscleClip(muscle, description, clip.GetClipAllocator()));
    for (uint32_t attribute : {kSpeed, kLean, 3u})
        clip.GetBindingConstant().genericBindings.push_back(FloatBinding(attribute));
    harness.Build({&clip});
    // A writable reference, because the cases change the curve count that the rebind reads from
    // this entry.
    ClipCurveMap& entry = harness.set->animationSet->clips[0];
    struct Case
    {
        bool dropped;
        uint32_t entryCount;
        uint32_t constants;
    };
    // Without dropping, both of the clip's constants are kept. With dropping, the count is the
    // entry's curves less the one dense curve: 2 - 1 = 1 and 3 - 1 = 2.
    const Case cases[] = {{false, 2, 2}, {true, 2, 1}, {true, 3, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dropped " << c.dropped << ", entry count " << c.entryCount);
        entry.curveCount = c.entryCount;
        harness.constant.allConstantsDropped = c.dropped;
        // A new node in each case, so that its memory is sized from the changed entry and not left
        // over from the previous case.
        AnimationClipPlayable* node = ClipNode(&clip);
        RebindAnimationSubgraph(*node, harness.constant);
        ASSERT_NE(node->GetClipMemory(), nullptr);
        EXPECT_EQ(node->GetClipMemory()->m_ConstantCount, c.constants);
    }
}

TEST_F(AnimationClipPlayableTest, AdvancingDrivesTheEventState)
{
    AnimationClip* clip = FloatClip("Walk", {{kSpeed, 0, 1}});
    AnimationClipPlayable* node = CreateAnimationClipPlayable(*graph, clip);
    struct Step
    {
        const char* name;
        double setTime;
        double delta;
        int32_t state;
        uint32_t flags;
        float previous;
    };
    // -1 sets no time.
    const Step steps[] = {
        {"a still frame starts nothing", -1, 0.0, 0, kClipEventNone, 0.0f},
        {"the first moving frame", -1, 0.25, 1, kClipEventFirstFrame, 0.0f},
        {"running", -1, 0.25, 2, kClipEventNone, 0.25f},
        {"an explicit time leaves the advance alone", 0.9, 0.25, 2, kClipEventNone, 0.5f},
        {"the next advance counts again", -1, 0.05, 2, kClipEventNone, 0.9f},
    };
    // The steps share one node and must run in this order. Its time goes 0, 0.25, 0.5, then is set
    // to 0.9, where the next advance of 0.25 leaves it; the last step therefore starts from 0.9.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        if (step.setTime >= 0.0)
            node->SetTime(step.setTime);
        node->AdvanceTime(step.delta);
        EXPECT_EQ(node->GetEventState(), step.state);
        EXPECT_EQ(node->GetEventFlags(), step.flags);
        EXPECT_FLOAT_EQ(node->GetPreviousNodeTime(), step.previous);
    }
}

TEST_F(AnimationClipPlayableTest, ANodeWithoutClipPassesTheValuesBelowOnlyWithoutWriteDefaults)
{
    // The node under test has no clip; this one is built in so that the layout has slots for the
    // root and both floats.
    harness.Build({RootAndFloatsLayoutClip()});
    ValueArray* below = CreateValueArray(harness.constant.valueConstant, harness.allocator);
    // The three values below differ, so a value found in the output tells which slot it came from.
    below->m_PositionValues.Get()[harness.constant.rootPositionIndex] = math::float4(7, 0, 0, 0);
    below->m_FloatValues.Get()[harness.FloatIndex(kSpeed)] = 3.0f;
    below->m_FloatValues.Get()[harness.FloatIndex(kLean)] = 4.0f;
    ValueArrayMask* requested = CreateValueArrayMask(harness.constant.valueConstant, harness.allocator);
    // Speed alone is requested, so Lean must stay unwritten although the layer below has a value
    // for it.
    requested->m_FloatValues.Get()[harness.FloatIndex(kSpeed)] = true;
    harness.input.valuesBelow = below;
    harness.input.requestedMask = requested;
    AnimationClipPlayable* node = ClipNode(nullptr);
    for (bool writeDefaults : {true, false})
    {
        SCOPED_TRACE(writeDefaults ? "writes defaults" : "keeps the values below");
        node->SetWriteDefaults(writeDefaults);
        // The mask starts out true, so a false found afterwards was written by the pass.
        ValueArrayMaskFill(harness.output->m_ValueMask, true);
        harness.RootMotionOnly(*node);
        EXPECT_EQ(RootValid(), !writeDefaults);
        EXPECT_EQ(harness.FloatValid(kSpeed), !writeDefaults);
        EXPECT_FALSE(harness.FloatValid(kLean)) << "not requested";
        if (!writeDefaults)
        {
            EXPECT_FLOAT_EQ(RootX(), 7.0f);
            EXPECT_FLOAT_EQ(harness.Float(kSpeed), 3.0f);
        }
        // The animation pass: every value but the root's from below.
        AnimationOutputRef ref{harness.output, false};
        node->ProcessAnimation(harness.constant, harness.input, ref);
        // The root belongs to the root-motion pass, so this pass marks it unwritten with either
        // setting.
        EXPECT_FALSE(RootValid());
        EXPECT_EQ(harness.FloatValid(kSpeed), !writeDefaults);
    }
    // The test made these arrays itself, so it frees them with the allocator they came from.
    DestroyValueArrayMask(requested, harness.allocator);
    DestroyValueArray(below, harness.allocator);
}

TEST_F(AnimationClipPlayableTest, ValuesTheClipDoesNotAnimateComeFromTheBaseRule)
{
    AnimationClip* layout = RootAndFloatsLayoutClip();
    // This clip has no curve for Lean. The three possible sources hold 9 in the defaults, 4 below
    // and 6 in the input's defaults, so the result names its source.
    AnimationClip* clip = FloatClip("WalkOnly", {{kSpeed, 0, 2}});
    harness.Build({layout, clip});
    harness.SetDefault(kLean, 9.0f);
    ValueArray* below = CreateValueArray(harness.constant.valueConstant, harness.allocator);
    below->m_FloatValues.Get()[harness.FloatIndex(kLean)] = 4.0f;
    ValueArray* inputDefaults = CreateValueArray(harness.constant.valueConstant, harness.allocator);
    inputDefaults->m_FloatValues.Get()[harness.FloatIndex(kLean)] = 6.0f;
    struct Case
    {
        const char* name;
        bool writeDefaults;
        bool additive;
        bool withBelow;
        bool withInputDefaults;
        float lean;
        bool valid;
    };
    // When writing defaults, Lean gets 9 but stays marked unwritten. Otherwise it is marked
    // written, with 4 from below if there are values below and the layer is not additive, or else
    // with 9.
    const Case cases[] = {
        {"writes defaults", true, false, true, false, 9.0f, false},
        {"keeps the values below", false, false, true, false, 4.0f, true},
        {"nothing below: the defaults, valid", false, false, false, false, 9.0f, true},
        {"additive ignores the values below", false, true, true, false, 9.0f, true},
        {"the animation pass ignores the input's defaults", true, false, false, true, 9.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClipPlayable* node = ClipNode(clip, 0.5);
        node->SetWriteDefaults(c.writeDefaults);
        harness.input.additive = c.additive;
        harness.input.valuesBelow = c.withBelow ? below : nullptr;
        harness.input.defaultValues = c.withInputDefaults ? inputDefaults : nullptr;
        harness.Run(*node);
        EXPECT_FLOAT_EQ(harness.Float(kLean), c.lean);
        EXPECT_EQ(harness.FloatValid(kLean), c.valid);
        EXPECT_TRUE(harness.FloatValid(kSpeed));
    }
    // The root-motion pass takes the input's defaults.
    AnimationClipPlayable* node = ClipNode(clip, 0.5);
    // Drops the additive flag and the pointers left by the last case. Values must then be asked
    // for, or the root-motion pass would have no reason to fill the floats.
    harness.input = AnimationEvaluationInput();
    harness.input.evaluateValues = true;
    harness.input.defaultValues = inputDefaults;
    node->SetWriteDefaults(false);
    harness.RootMotionOnly(*node);
    EXPECT_FLOAT_EQ(harness.Float(kLean), 6.0f);
    DestroyValueArray(inputDefaults, harness.allocator);
    DestroyValueArray(below, harness.allocator);
}

TEST_F(AnimationClipPlayableTest, AdditiveAndLoopPoseDeltas)
{
    struct Case
    {
        const char* name;
        bool additive;
        bool loopPose;
        float time;
        float expected;
    };
    // The curve runs 2 -> 4; its reference is its first frame.
    const Case cases[] = {
        {"plain", false, false, 0.5f, 3.0f},
        {"additive: relative to the first frame", true, false, 0.5f, 1.0f},
        {"loop pose spreads start - stop over the cycle", false, true, 0.5f, 2.0f},
        {"loop pose at the cycle's start", false, true, 0.0f, 2.0f},
        {"both", true, true, 0.25f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = FloatClip(c.name, {{kSpeed, 2, 4}}, c.loopPose);
        // The pose blend is a setting of the muscle clip, set here apart from the loop argument
        // above.
        clip->GetMuscleClip()->m_LoopBlend = c.loopPose;
        harness.Build({clip});
        harness.input.additive = c.additive;
        AnimationClipPlayable* node = ClipNode(clip, c.time);
        // Both passes: the root-motion pass alone, then the animation pass.
        harness.RootMotionOnly(*node);
        EXPECT_NEAR(harness.Float(kSpeed), c.expected, 1e-5f) << "root-motion pass";
        AnimationOutputRef ref{harness.output, false};
        // The second pass writes into the same output and must reach the same number, so neither
        // delta may be applied twice.
        node->ProcessAnimation(harness.constant, harness.input, ref);
        EXPECT_NEAR(harness.Float(kSpeed), c.expected, 1e-5f) << "animation pass";
    }
}

TEST_F(AnimationClipPlayableTest, RootMotionBecomesDisplacementsUnlessKeptAsRates)
{
    AnimationClip* clip = MotionClip("Move", 2.0f);
    harness.Build({clip}, true);
    struct Case
    {
        const char* name;
        bool rates;
        bool additive;
        float deltaTime;
        float velocity;
        float motionX;
    };
    // The motion covers 2 units in one second and the step goes from 0.25 to 0.5. As a
    // displacement that is 2 * 0.25 = 0.5, as a rate it stays 2. The position at 0.5 is 1 in all
    // three cases, even when the additive layer zeroes the step and the velocity.
    const Case cases[] = {
        {"displacement over the step", false, false, 0.25f, 0.5f, 1.0f},
        {"velocities kept as rates", true, false, 0.25f, 2.0f, 1.0f},
        {"additive layers drop the clip's motion but its place", false, true, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness.motionParameters.m_VelocitiesAreRates = c.rates;
        harness.input.additive = c.additive;
        AnimationClipPlayable* node = ClipNode(clip, 0.25);
        // Setting the time a second time makes 0.25 the previous time, which gives the pass a step
        // to measure.
        node->SetTime(0.5);
        harness.Run(*node);
        const MotionOutput& motion = *harness.output->m_Motion;
        EXPECT_FLOAT_EQ(motion.m_DeltaTime, c.deltaTime);
        EXPECT_NEAR(motion.m_Velocity.x, c.velocity, 1e-5f);
        EXPECT_NEAR(motion.m_MotionX.t.x, c.motionX, 1e-5f);
        // The node's curve flags must reach the output, where later stages can see that the clip
        // has motion.
        EXPECT_EQ(harness.output->m_CurveFlags, 1u);
    }
}

TEST_F(AnimationClipPlayableTest, GravityWeightChoices)
{
    // The curve is found by the CRC32 of its name, so the binding's attribute has to be that hash.
    const uint32_t gravity = ComputeCrc32("GravityWeight");
    AnimationClip* withGravity = MotionClip("Gravity", 1.0f, {{gravity, 0.25f, 0.25f}});
    AnimationClip* without = MotionClip("NoGravity", 1.0f);
    memory::KinovaAllocator allocator(kMemAnimation);
    // -1 stands for no root-motion node; the cases write another index into this same avatar.
    AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(),
                                                  allocator);
    ASSERT_NE(avatar, nullptr);
    struct Case
    {
        const char* name;
        AnimationClip* clip;
        bool evaluateValues;
        int32_t rootMotionNode;
        bool loopBlendY;
        float expected;
    };
    // The clip's own curve comes first, but counts only when values are evaluated. Without it the
    // weight is 1, except with a root-motion node whose height is not baked into the pose, where
    // it is 0.
    const Case cases[] = {
        {"the clip's gravity curve", withGravity, true, -1, false, 0.25f},
        {"values not evaluated: generic", withGravity, false, -1, false, 1.0f},
        {"no curve, generic", without, true, -1, false, 1.0f},
        {"a root-motion node, height not baked", without, true, 0, false, 0.0f},
        {"a root-motion node, height baked", without, true, 0, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness.Build({c.clip}, true);
        avatar->m_RootMotionNodeIndex = c.rootMotionNode;
        harness.constant.avatar = avatar;
        harness.input.evaluateValues = c.evaluateValues;
        // Changed on the clip itself, so it has to be set in each case: three of the cases share
        // one clip.
        c.clip->GetMuscleClip()->m_LoopBlendPositionY = c.loopBlendY;
        AnimationClipPlayable* node = ClipNode(c.clip, 0.5);
        harness.RootMotionOnly(*node);
        EXPECT_FLOAT_EQ(harness.output->m_Motion->m_GravityWeight, c.expected);
    }
    DestroyAvatarConstant(avatar, allocator);
}

namespace
{
class ClipPlayableEventTest : public AnimationClipPlayableTest
{
protected:
    // Gives the clip one event, so there is something to collect. The length is put straight into
    // the stop time, which also allows a clip of length 0.
    AnimationClip* EventClip(bool loop, float length = 1.0f)
    {
        AnimationClip* clip = FloatClip("Events", {{kSpeed, 0, 1}}, loop);
        clip->GetMuscleClip()->m_StopTime = length;
        AnimationEvent event;
        event.functionName = "Step";
        clip->m_Events.push_back(event);
        return clip;
    }
    // Copies the records out of the temporary array, so that they outlive the call.
    std::vector<AnimationClipEventInfo> Collect(AnimationClipPlayable& node, float weight)
    {
        dynamic_array<AnimationClipEventInfo> events(kMemTempAlloc);
        node.CollectAnimationEvents(events, weight);
        return std::vector<AnimationClipEventInfo>(events.begin(), events.end());
    }
};
} // namespace

TEST_F(ClipPlayableEventTest, RecordsOnlyForAdvancedWeightedOrFlaggedNodes)
{
    AnimationClip* clip = EventClip(false);
    harness.Build({clip});
    struct Case
    {
        const char* name;
        int32_t state;
        uint32_t flags;
        float weight;
        size_t records;
    };
    // A record needs a node that has advanced, and then either some weight or one of the two
    // flags. First frame and leaving count at weight 0, so that events at the edges of a
    // transition are not lost.
    const Case cases[] = {
        {"never advanced", 0, kClipEventNone, 1.0f, 0},
        {"weighted", 2, kClipEventNone, 0.5f, 1},
        {"weight 0", 2, kClipEventNone, 0.0f, 0},
        {"weight 0, first frame", 1, kClipEventFirstFrame, 0.0f, 1},
        {"weight 0, leaving", 2, kClipEventLeaving, 0.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClipPlayable* node = ClipNode(clip, 0.5);
        RebindAnimationSubgraph(*node, harness.constant);
        // State and flags are set by hand after the rebind, which tests the choice without
        // advancing the node.
        node->SetEventState(c.state);
        node->SetEventFlags(c.flags);
        const std::vector<AnimationClipEventInfo> records = Collect(*node, c.weight);
        ASSERT_EQ(records.size(), c.records);
        if (c.records != 0)
        {
            EXPECT_EQ(records[0].clip, clip);
            EXPECT_EQ(records[0].clipInfo.clip.GetInstanceID(), clip->GetInstanceID());
            // The record carries the weight passed in, even when that is 0 and a flag alone let it
            // through.
            EXPECT_FLOAT_EQ(records[0].clipInfo.weight, c.weight);
        }
    }
    // Unbound (no clip constant): nothing.
    AnimationClipPlayable* unbound = ClipNode(clip, 0.5);
    // The state would allow a record, so the empty result comes from the missing binding.
    unbound->SetEventState(2);
    EXPECT_TRUE(Collect(*unbound, 1.0f).empty());
}

TEST_F(ClipPlayableEventTest, TimesAcrossCyclesTheFirstFrameAndTransitionExits)
{
    // The transition ends at 0.5 + 0.25 = 0.75 of the clip. In the leaving cases later times are
    // cut to that: 0.8 and 0.9 both become 0.75, while 0.25 and 0.5 pass unchanged.
    ClipStateTiming halfway;
    halfway.exitTime = 0.5f;
    halfway.transitionDuration = 0.25f;
    ClipStateTiming atTheEnd;
    atTheEnd.exitTime = 1.0f;
    // A fixed duration counts in seconds. With the 2 s clip the exit lies at 0.5 * 2 = 1 s and the
    // end at 1.125 s; taken as a share of the clip, the duration would give 1.25 s.
    ClipStateTiming fixed;
    fixed.exitTime = 0.5f;
    fixed.transitionDuration = 0.125f;
    fixed.fixedDuration = true;
    struct Case
    {
        const char* name;
        bool loop;
        float length;
        float previous;
        float time;
        float speed;
        uint32_t flags;
        const ClipStateTiming* timing;
        float expectedPrevious;
        float expectedTime;
        bool boundary;
    };
    // Reversed times are mirrored within their cycle: 1.25 becomes 1 - 0.25 = 0.75, and 0.75
    // becomes 0.25, less the cycle crossed, -0.75. On the first frame the previous time moves
    // 0.000001 against the play direction, so an event exactly at the start falls inside the
    // range. A length of 0 gives 0 for both times.
    const Case cases[] = {
        {"within a cycle", true, 1, 0.25f, 0.5f, 1, kClipEventNone, nullptr, 0.25f, 0.5f, true},
        {"into the next cycle", true, 1, 0.75f, 1.25f, 1, kClipEventNone, nullptr, 0.75f, 1.25f, true},
        {"back across a cycle, reversed", true, 1, 1.25f, 0.75f, -1, kClipEventNone, nullptr, 0.75f, -0.75f, true},
        {"first frame, forwards", false, 1, 0.0f, 0.25f, 1, kClipEventFirstFrame, nullptr, -0.000001f, 0.25f, true},
        {"first frame at -0: the sign bit", false, 1, 0.25f, 0.5f, -0.0f, kClipEventFirstFrame, nullptr, 0.750001f,
         0.5f, true},
        {"leaving, clamped to the exit", true, 1, 0.8f, 0.9f, 1, kClipEventLeaving, &halfway, 0.75f, 0.75f, true},
        {"leaving before the exit", true, 1, 0.25f, 0.5f, 1, kClipEventLeaving, &halfway, 0.25f, 0.5f, true},
        {"an exit on the cycle boundary", true, 1, 0.9f, 1.2f, 1, kClipEventLeaving, &atTheEnd, 0.9f, 1.0f, false},
        {"a fixed duration in seconds", true, 2, 1.5f, 1.9f, 1, kClipEventLeaving, &fixed, 1.125f, 1.125f, true},
        {"a clip of length 0", true, 0, 0.25f, 0.5f, 1, kClipEventNone, nullptr, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = EventClip(c.loop, c.length);
        harness.Build({clip});
        // The node starts at the previous time, and the next line moves it on; the pair is the
        // range the record must cover.
        AnimationClipPlayable* node = ClipNode(clip, c.previous);
        node->SetTime(c.time);
        node->SetStateSpeed(c.speed);
        node->SetStateTiming(c.timing);
        RebindAnimationSubgraph(*node, harness.constant);
        node->SetEventState(2);
        node->SetEventFlags(c.flags);
        const std::vector<AnimationClipEventInfo> records = Collect(*node, 1.0f);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NEAR(records[0].previousTime, c.expectedPrevious, 1e-6f);
        EXPECT_NEAR(records[0].currentTime, c.expectedTime, 1e-6f);
        EXPECT_EQ(records[0].m_FireZeroTimeOnLastLoop, c.boundary);
        // Compared by sign bit, because -0 equals 0 in a plain comparison but still means
        // backwards here.
        EXPECT_EQ(std::signbit(records[0].direction), std::signbit(c.speed));
    }
}
} // namespace AnimationPlayableTests

namespace AnimationPlayableTests
{
TEST_F(AnimationClipPlayableTest, TheRootMotionNodeIsRebuiltFromTheMotionAlongItsChain)
{
    // Node 1, the arm, is the root-motion node: its values follow the motion
    // (x = distance × t, y = 0), then the loop pose takes the drift out.
    kinova_test::TestBlob blob;
    // Two nodes: the root without a parent, and the arm below it.
    Skeleton* skeleton = kinova_test::BuildSkeleton(blob, kinova_test::SkeletonShape({-1, 0}, {0, kArm}));
    SkeletonPose* defaultPose = CreateSkeletonPose(skeleton, blob.Allocator());
    AvatarConstant avatar;
    avatar.m_AvatarSkeleton.Set(skeleton);
    avatar.m_DefaultPose.Set(defaultPose);
    avatar.m_RootMotionNodeIndex = 1;
    // Motion curves from x = 0 to 2, then the arm's own curves: (7, 3, 0).
    std::vector<GenericBinding> bindings;
    std::vector<std::pair<int32_t, int32_t>> slots;
    // Seven motion channels, three of position and four of rotation, with curve i mapped to muscle
    // slot i.
    for (int32_t i = 0; i < 7; ++i)
    {
        GenericBinding muscle;
        muscle.typeID = TypeRecords::Animator.persistentTypeID;
        muscle.customType = 8;
        muscle.attribute = 1000u + uint32_t(i);
        bindings.push_back(muscle);
        slots.push_back({i, i});
    }
    bindings.push_back(TransformBinding(kArm, kBindPosition));
    // The first seven pairs are the motion, where {1, 1} keeps the rotation's last component at 1,
    // the identity. The last three are the arm's own constant position.
    AnimationClip& clip = *MakeClip("Loop", bindings,
                                    {{0, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}, {7, 7}, {3, 3}, {0, 0}},
                                    slots, true);
    clip.GetMuscleClip()->m_LoopBlend = true;
    harness.Build({&clip}, true);
    const int32_t entry = FindValueIndex(harness.constant.valueConstant, kArm);
    ASSERT_GE(entry, 0);
    ValueBindingTriple triple;
    // The entry's index leads to the arm's slot in the position array, the same slot the checks
    // read.
    triple.m_PositionIndex = harness.constant.valueConstant->m_ValueArray.begin()[entry].m_Index;
    // Indexed by skeleton node: the root has no triple, and the arm uses triple 0.
    const int32_t nodeToTriple[] = {-1, 0};
    // Without the chain the arm keeps its own curves, 7 and 3. With it, the motion at 0.5 gives x
    // = 1 and the loop pose adds (0 - 2) * 0.5 = -1, which leaves 0; y follows the motion's 0.
    for (bool chain : {false, true})
    {
        SCOPED_TRACE(chain ? "with the chain" : "no bindings for the chain");
        harness.constant.avatar = &avatar;
        harness.constant.avatarBindings = chain ? &triple : nullptr;
        harness.constant.avatarNodeToBinding = chain ? nodeToTriple : nullptr;
        AnimationClipPlayable* node = ClipNode(&clip, 0.5);
        harness.Run(*node);
        const math::float4 position = harness.output->m_Values->m_PositionValues.Get()[triple.m_PositionIndex];
        EXPECT_NEAR(position.x, chain ? 0.0f : 7.0f, 1e-5f);
        EXPECT_NEAR(position.y, chain ? 0.0f : 3.0f, 1e-5f);
    }
}
} // namespace AnimationPlayableTests

namespace AnimationPlayableTests
{
TEST_F(AnimationClipPlayableTest, TheHumanPoseWithFootIKAndTheAdditiveReference)
{
    // The first body muscle runs 1 -> 3; its reference is the first frame.
    GenericBinding muscle;
    muscle.typeID = TypeRecords::Animator.persistentTypeID;
    muscle.customType = 8;
    muscle.attribute = 2000u;
    // Muscle slot 42 takes curve 0 and arrives as the first value of the pose's m_DoFArray, which
    // is checked below.
    AnimationClip* clip = MakeClip("Human", {muscle}, {{1, 3}}, {{42, 0}});
    struct Case
    {
        const char* name;
        bool additive;
        bool footIK;
        float muscle;
    };
    // Halfway from 1 to 3 the muscle is 2; relative to the first frame it is 2 - 1 = 1. Foot IK
    // changes neither number.
    const Case cases[] = {
        {"the sampled pose, foot IK asked", false, true, 2.0f},
        {"no foot IK", false, false, 2.0f},
        {"additive: relative to the reference pose", true, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness.Build({clip});
        harness.constant.isHuman = true;
        // The output is made again after isHuman is set, because the checks below need one that
        // holds human poses.
        harness.MakeOutput();
        harness.input.additive = c.additive;
        AnimationClipPlayable* node = ClipNode(clip, 0.5);
        node->SetApplyFootIK(c.footIK);
        harness.Run(*node);
        // The node's setting is passed on as it stands, even for an additive layer.
        EXPECT_EQ(harness.applyFootIK, c.footIK);
        EXPECT_EQ(harness.output->m_HumanPoseWritten, 1u);
        const HumanPose& pose = *harness.output->m_HumanPose;
        EXPECT_NEAR(pose.m_DoFArray[0], c.muscle, 1e-5f);
        // An additive pose leaves its goals without weight and unrotated, so adding it does not
        // pull on hands or feet.
        if (c.additive)
        {
            for (const HumanGoal& goal : pose.m_GoalArray)
            {
                EXPECT_EQ(goal.m_WeightT, 0.0f);
                EXPECT_EQ(goal.m_WeightR, 0.0f);
                EXPECT_EQ(goal.m_X.q, math::quatIdentity());
            }
        }
        ASSERT_NE(harness.output->m_SecondHumanPose, nullptr);
        // The second pose must agree with the first after the additive step too, and not keep the
        // plain sample.
        EXPECT_EQ(harness.output->m_SecondHumanPose->m_DoFArray[0], pose.m_DoFArray[0]);
    }
}
} // namespace AnimationPlayableTests
