/*
 * Checks how AnimationClip copies a time range of its curves into a clip and how it clears itself.
 * The copy tests build a source clip, call CopyCurveRange with a loop flag, a start and an end,
 * and compare the resulting keys with ones made by MakeKeyAtTime. They cover the optional loop
 * key, record fields, ranges that give nothing, data left behind, and a clip copied into itself.
 * The clearing tests attach dependents or playing states first, since ClearCurves must also notify
 * those and pass them a new range.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"

#include <cmath>
#include <limits>

namespace AnimationTests
{
namespace
{
// Used as a range bound: comparisons with NaN are false, so a range check written the wrong way
// round would let it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Keys at 0, 1.5 and 3 with slopes, so that keys made between them are
// interpolated, not copied.
FloatCurve ThreeKeys()
{
    // The values 0, 2 and 1 differ from key to key, so a key taken from the wrong place shows up
    // in the comparison.
    return MakeFloatCurve({KeyframeFloat(0.0f, 0.0f, 0.0f, 1.0f), KeyframeFloat(1.5f, 2.0f, 0.5f, 0.5f),
                           KeyframeFloat(3.0f, 1.0f, -1.0f, 0.0f)},
                          "m_Alpha", &TypeRecords::SpriteRenderer);
}

using CurveOperationTest = ClipTest;

TEST_F(CurveOperationTest, CopyingARangeShiftsTheKeysToStartAtZero)
{
    AnimationClip& source = NewClip();
    source.m_FloatCurves.push_back(ThreeKeys());
    // Refers into the source's own vector, so nothing may be added to source.m_FloatCurves while
    // it is in use.
    const AnimationCurve& from = source.m_FloatCurves[0].curve;
    AnimationClip& copy = NewClip("Walk copy");
    // The range 1 to 2 has no source key at either end and one inside, at 1.5. Three keys result:
    // one made at 1, the copied one, and one made at 2, moved back by 1 to times 0, 0.5 and 1.
    source.CopyCurveRange(copy, false, 1.0f, 2.0f);

    ASSERT_EQ(copy.m_FloatCurves.size(), 1u);
    const AnimationCurve& curve = copy.m_FloatCurves[0].curve;
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    // The expected value comes from the same helper that makes keys between two others, here the
    // keys at 0 and 1.5, so the comparison can be exact.
    EXPECT_EQ(curve.GetKey(0).value, MakeKeyAtTime(from.GetKey(0), from.GetKey(1), 1.0f).value);
    EXPECT_EQ(curve.GetKey(1).time, 0.5f);
    EXPECT_EQ(curve.GetKey(1).value, 2.0f) << "the source key between";
    EXPECT_EQ(curve.GetKey(2).time, 1.0f);
    // The end falls in the next segment, between the keys at 1.5 and 3.
    EXPECT_EQ(curve.GetKey(2).value, MakeKeyAtTime(from.GetKey(1), from.GetKey(2), 2.0f).value);
    // Wrap mode once on both sides.
    EXPECT_EQ(curve.GetPreInfinity(), kWrapClamp);
    EXPECT_EQ(curve.GetPostInfinity(), kWrapClamp);
}

TEST_F(CurveOperationTest, TheLoopFrameComesOneFrameAfterTheEndWithTheFirstKeysValue)
{
    AnimationClip& source = NewClip();
    source.m_SampleRate = 30.0f;
    source.m_FloatCurves.push_back(ThreeKeys());
    AnimationClip& copy = NewClip("Walk copy");
    source.CopyCurveRange(copy, true, 1.0f, 2.0f);

    ASSERT_EQ(copy.m_FloatCurves.size(), 1u);
    const AnimationCurve& curve = copy.m_FloatCurves[0].curve;
    ASSERT_EQ(curve.GetKeyCount(), 4);
    // At 30 frames per second the extra key sits at 1 + 1/30. The comparison is exact, so the
    // copy's arithmetic must round to the same float as this expression.
    EXPECT_EQ(curve.GetKey(3).time, 2.0f - 1.0f + 1.0f / 30.0f);
    EXPECT_EQ(curve.GetKey(3).value, curve.GetKey(0).value);
    // The end key keeps its place; the loop key is added after it and does not replace it.
    EXPECT_EQ(curve.GetKey(2).time, 1.0f);

    // Without a usable frame rate there is no frame after the end.
    AnimationClip& still = NewClip();
    // One frame lasts 1 / sample rate, which has no finite value at 0. The loop flag is still set
    // below, yet just the three ordinary keys are expected.
    still.m_SampleRate = 0.0f;
    still.m_FloatCurves.push_back(ThreeKeys());
    AnimationClip& stillCopy = NewClip();
    still.CopyCurveRange(stillCopy, true, 1.0f, 2.0f);
    ASSERT_EQ(stillCopy.m_FloatCurves.size(), 1u);
    EXPECT_EQ(stillCopy.m_FloatCurves[0].curve.GetKeyCount(), 3);
    EXPECT_EQ(stillCopy.GetRange(), Range(0.0f, 1.0f));
}

TEST_F(CurveOperationTest, EveryKeyedListIsCopiedWithItsRecordFields)
{
    AnimationClip& source = NewClip();
    QuaternionCurve rotation =
        MakeRotationCurve({{0.0f, Quaternionf::identity}, {2.0f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)}}, "Body/Head");
    // The hashes differ from list to list, so a record that received another's fields would be
    // noticed.
    rotation.hash = 11;
    rotation.curve.SetRotationOrder(2);
    source.m_RotationCurves.push_back(rotation);
    Vector3Curve euler = MakeVectorCurve({{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(90, 0, 0)}}, "Body/Arm");
    euler.hash = 12;
    euler.curve.SetRotationOrder(1);
    source.m_EulerCurves.push_back(euler);
    source.m_PositionCurves.push_back(MakeVectorCurve({{0.0f, Vector3f(1, 2, 3)}, {2.0f, Vector3f(3, 2, 1)}}, "P"));
    source.m_ScaleCurves.push_back(MakeVectorCurve({{0.0f, Vector3f(1, 1, 1)}, {2.0f, Vector3f(2, 2, 2)}}, "S"));
    FloatCurve alpha = ThreeKeys();
    alpha.hash = 15;
    // Just the instance ID is compared below; the test creates no script object for it.
    alpha.script = PPtr<MonoScript>(1234);
    source.m_FloatCurves.push_back(alpha);

    AnimationClip& copy = NewClip();
    // Gives the destination a record of its own, to show that copying appends and does not
    // replace.
    copy.m_PositionCurves.push_back(MakeVectorCurve({{0.0f, Vector3f()}}, "kept"));
    // The two-key curves have keys at 0 and 2, so both keys of their copies are interpolated, at
    // 0.5 and 1.5, and land at times 0 and 1.
    source.CopyCurveRange(copy, false, 0.5f, 1.5f);

    ASSERT_EQ(copy.m_RotationCurves.size(), 1u);
    EXPECT_STREQ(copy.m_RotationCurves[0].path.c_str(), "Body/Head");
    EXPECT_EQ(copy.m_RotationCurves[0].hash, 11u);
    EXPECT_EQ(copy.m_RotationCurves[0].curve.GetRotationOrder(), 2);
    ASSERT_EQ(copy.m_EulerCurves.size(), 1u);
    EXPECT_STREQ(copy.m_EulerCurves[0].path.c_str(), "Body/Arm");
    EXPECT_EQ(copy.m_EulerCurves[0].hash, 12u);
    EXPECT_EQ(copy.m_EulerCurves[0].curve.GetRotationOrder(), 1);
    EXPECT_EQ(copy.m_EulerCurves[0].curve.GetKey(0).value,
              MakeKeyAtTime(euler.curve.GetKey(0), euler.curve.GetKey(1), 0.5f).value);
    ASSERT_EQ(copy.m_PositionCurves.size(), 2u) << "appended after what the destination had";
    EXPECT_STREQ(copy.m_PositionCurves[0].path.c_str(), "kept");
    EXPECT_STREQ(copy.m_PositionCurves[1].path.c_str(), "P");
    ASSERT_EQ(copy.m_ScaleCurves.size(), 1u);
    const AnimationCurveVec3& scale = source.m_ScaleCurves[0].curve;
    // Key 1 of the copy is the end key, made at source time 1.5.
    EXPECT_EQ(copy.m_ScaleCurves[0].curve.GetKey(1).value, MakeKeyAtTime(scale.GetKey(0), scale.GetKey(1), 1.5f).value);
    ASSERT_EQ(copy.m_FloatCurves.size(), 1u);
    const FloatCurve& copied = copy.m_FloatCurves[0];
    // ThreeKeys passes no path, so this one was filled in by MakeFloatCurve.
    EXPECT_STREQ(copied.path.c_str(), "Body");
    EXPECT_STREQ(copied.attribute.c_str(), "m_Alpha");
    EXPECT_EQ(copied.classID, &TypeRecords::SpriteRenderer);
    EXPECT_EQ(copied.script.GetInstanceID(), 1234);
    EXPECT_EQ(copied.hash, 15u);
    for (const Vector3Curve& record : copy.m_EulerCurves)
        EXPECT_EQ(record.curve.GetKey(record.curve.GetKeyCount() - 1).time, 1.0f);
}

TEST_F(CurveOperationTest, TheLoopKeyOfARotationCurveTakesTheSignOfTheKeyBeforeIt)
{
    AnimationClip& source = NewClip();
    // A quaternion and its negation are the same rotation, but blending between opposite signs
    // takes the long way round. The dot product of these two keys is -0.8, so repeating the first
    // key unchanged after the second would cross sides.
    source.m_RotationCurves.push_back(
        MakeRotationCurve({{0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)}, {1.0f, Quaternionf(0.0f, 0.0f, 0.6f, -0.8f)}}));
    AnimationClip& copy = NewClip();
    source.CopyCurveRange(copy, true, 0.0f, 1.0f);
    ASSERT_EQ(copy.m_RotationCurves.size(), 1u);
    const AnimationCurveQuat& curve = copy.m_RotationCurves[0].curve;
    ASSERT_EQ(curve.GetKeyCount(), 3);
    // The clip's sample rate is left as created, and the expected time takes it to be 60.
    EXPECT_EQ(curve.GetKey(2).time, 1.0f + 1.0f / 60.0f);
    // The first key's value, negated to stay on the side of (0, 0, 0.6, -0.8).
    EXPECT_EQ(curve.GetKey(2).value, Quaternionf(-0.0f, -0.0f, -0.0f, -1.0f));

    // A vector curve keeps the first key's value as it is.
    source.m_PositionCurves.push_back(MakeVectorCurve({{0.0f, Vector3f(-1, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}}));
    AnimationClip& vectors = NewClip();
    source.CopyCurveRange(vectors, true, 0.0f, 1.0f);
    ASSERT_EQ(vectors.m_PositionCurves.size(), 1u);
    EXPECT_EQ(vectors.m_PositionCurves[0].curve.GetKey(2).value, Vector3f(-1, 0, 0));
}

TEST_F(CurveOperationTest, CurvesWithNothingInTheRangeAreSkipped)
{
    struct Case
    {
        const char* name;
        float start, end;
    };
    // ThreeKeys covers 0 to 3. The first two ranges miss it on either side, the third is 0.0008
    // wide, and the last two have a bound that cannot be ordered.
    const Case cases[] = {
        {"every key before the start", 4.0f, 5.0f},
        {"every key after the end", -3.0f, -2.0f},
        {"a range narrower than 0.001", 1.0f, 1.0008f},
        {"a NaN start", kNaN, 2.0f},
        {"a NaN end", 0.0f, kNaN},
    };
    for (const Case& c : cases)
    {
        // Adds the case name to a failure message, as the cases share the same assertions.
        SCOPED_TRACE(c.name);
        AnimationClip& source = NewClip();
        source.m_FloatCurves.push_back(ThreeKeys());
        source.m_PositionCurves.push_back(MakeVectorCurve({{0.0f, Vector3f()}, {3.0f, Vector3f(1, 1, 1)}}));
        AnimationClip& copy = NewClip();
        // The loop flag is set so that a skipped curve is also shown not to leave a record holding
        // just a loop key.
        source.CopyCurveRange(copy, true, c.start, c.end);
        EXPECT_TRUE(copy.m_FloatCurves.empty());
        EXPECT_TRUE(copy.m_PositionCurves.empty());
    }

    // A curve with a key at an infinite time (as only a damaged file holds)
    // gives nothing; its neighbour is still copied.
    AnimationClip& source = NewClip();
    FloatCurve broken = ThreeKeys();
    // The range copied below, 0 to 1, lies between the finite keys at 0 and 1.5, yet the curve is
    // still skipped because of its last key.
    broken.curve.m_Curve.back().time = kInf;
    source.m_FloatCurves.push_back(broken);
    source.m_FloatCurves.push_back(ThreeKeys());
    // A curve without keys is skipped as well, so one of the three records remains.
    source.m_FloatCurves.push_back(MakeFloatCurve({}));
    AnimationClip& copy = NewClip();
    source.CopyCurveRange(copy, false, 0.0f, 1.0f);
    EXPECT_EQ(copy.m_FloatCurves.size(), 1u);
}

TEST_F(CurveOperationTest, ObjectReferenceCurvesEventsAndTheMuscleClipAreNotCopied)
{
    AnimationClip& source = NewClip();
    source.m_FloatCurves.push_back(ThreeKeys());
    PPtrCurve references;
    // The reference key at 1 and the event at 1.2 lie inside the copied range 0 to 3, so their
    // absence comes from their kind and not from their time.
    references.curve.push_back(PPtrKeyframe{1.0f, PPtr<Object>(5)});
    source.m_PPtrCurves.push_back(references);
    source.m_Events.push_back(MakeEvent(1.2f));
    AddMuscleClip(source);
    AnimationClip& copy = NewClip();
    source.CopyCurveRange(copy, false, 0.0f, 3.0f);
    EXPECT_EQ(copy.m_FloatCurves.size(), 1u);
    EXPECT_TRUE(copy.m_PPtrCurves.empty());
    EXPECT_TRUE(copy.m_Events.empty());
    EXPECT_EQ(copy.GetMuscleClipPointer(), nullptr);
}

TEST_F(CurveOperationTest, AClipCanCopyARangeOfItselfIntoItself)
{
    AnimationClip& clip = NewClip();
    for (int i = 0; i < 5; ++i)
        clip.m_FloatCurves.push_back(ThreeKeys());
    // Source and destination lists are the same vector here. Appending may reallocate it while it
    // is being read, and a loop that checked the growing size would go on to copy its own copies.
    clip.CopyCurveRange(clip, true, 1.0f, 2.0f);
    ASSERT_EQ(clip.m_FloatCurves.size(), 10u) << "each of the five copied once";
    // The last record is a copy with start, inner, end and loop keys, while the first keeps its
    // three original keys.
    EXPECT_EQ(clip.m_FloatCurves[9].curve.GetKeyCount(), 4);
    EXPECT_EQ(clip.m_FloatCurves[0].curve.GetKeyCount(), 3);
}

TEST_F(CurveOperationTest, ClearingEmptiesEveryListAndTheCompiledData)
{
    AnimationClip& clip = NewClip();
    clip.m_RotationCurves.push_back(MakeRotationCurve({{0.0f, Quaternionf::identity}}));
    clip.m_EulerCurves.push_back(MakeVectorCurve({{0.0f, Vector3f()}}));
    clip.m_PositionCurves.push_back(MakeVectorCurve({{0.0f, Vector3f()}}));
    clip.m_ScaleCurves.push_back(MakeVectorCurve({{0.0f, Vector3f()}}));
    clip.m_FloatCurves.push_back(ThreeKeys());
    clip.m_PPtrCurves.push_back(PPtrCurve());
    clip.m_Events.push_back(MakeEvent(0.5f));
    // A stop time of 7 lies beyond the last curve key at 3, so the range read below shows that it
    // comes from the muscle clip.
    AddMuscleClip(clip).m_StopTime = 7.0f;
    clip.GetBindingConstant().genericBindings.push_back(GenericBinding());
    clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(3));
    MotionDependent& animator = NewDependent("animator");
    // A dependent and a playing state are attached before clearing, because the notification and
    // the new range are checked through them.
    clip.AddDependent(animator.dependents);
    StateStandIn state(&clip);
    clip.GetAnimationStates().push_back(state.node);
    // Confirms the old range first, so that the 0.5 seen after clearing must be a new result.
    EXPECT_EQ(clip.GetRange(), Range(0.0f, 7.0f));

    clip.ClearCurves();
    EXPECT_TRUE(clip.m_RotationCurves.empty() && clip.m_EulerCurves.empty() && clip.m_PositionCurves.empty() &&
                clip.m_ScaleCurves.empty() && clip.m_FloatCurves.empty() && clip.m_PPtrCurves.empty());
    EXPECT_EQ(clip.m_Events.size(), 1u) << "the events stay";
    EXPECT_EQ(clip.GetMuscleClipPointer(), nullptr);
    EXPECT_EQ(clip.GetMuscleClipSize(), 0u);
    EXPECT_EQ(clip.GetClipAllocator().GetHead(), nullptr) << "the muscle clip's blocks are freed";
    // A capacity of 0 means the memory is released too; clear() alone would leave it allocated.
    EXPECT_EQ(clip.GetBindingConstant().genericBindings.capacity(), 0u);
    EXPECT_EQ(clip.GetBindingConstant().pptrCurveMapping.capacity(), 0u);
    // Comparing the whole list also shows that the message arrives once and that no other message
    // comes with it.
    EXPECT_EQ(Received(), std::vector<std::string>{"animator:OnDidModifyMotion"});
    ASSERT_EQ(HookCalls().size(), 1u);
    // With curves and muscle clip gone, the event at 0.5 is all that is left to give a range, so
    // start and end are both 0.5.
    EXPECT_EQ(state.rangeStart, 0.5f) << "the range is computed afresh";
    EXPECT_EQ(state.rangeEnd, 0.5f);
    EXPECT_EQ(state.flags, kStateClipHasEvents);
    state.node.RemoveFromList();
}

TEST_F(CurveOperationTest, ClearingAClipThatThreeStatesPlayHandsThemTheDefaultRange)
{
    AnimationClip& clip = NewClip();
    clip.m_FloatCurves.push_back(ThreeKeys());
    StateStandIn states[3] = {StateStandIn(&clip), StateStandIn(&clip), StateStandIn(&clip)};
    for (StateStandIn& state : states)
        clip.GetAnimationStates().push_back(state.node);
    // Passes the clip's range to the states already in its list; the curve's last key at 3 gives
    // the end checked next, on the last state added.
    clip.AfterLoad(0);
    EXPECT_EQ(states[2].rangeEnd, 3.0f);
    clip.ClearCurves();
    for (StateStandIn& state : states)
    {
        // This clip has no events either, so nothing is left to give a range and the default of 0
        // to 1 applies.
        EXPECT_EQ(state.rangeStart, 0.0f);
        EXPECT_EQ(state.rangeEnd, 1.0f);
        // Clearing changes the clip's content, not its links: the states still point to it and
        // stay in its list.
        EXPECT_EQ(state.clip, &clip);
        EXPECT_TRUE(state.node.IsInList());
    }
}
} // namespace
} // namespace AnimationTests
