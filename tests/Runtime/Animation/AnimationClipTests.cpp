/*
 * Checks how an animation clip derives its time range, its motion figures and its human-motion
 * answer from curves, events and an attached muscle clip, and how it tells others about changes.
 * The tests fill a clip's public lists directly and then query it, so the cached range matters:
 * edits made after the first GetRange show up once AfterLoad or ClearCurves has run. Those two
 * calls also drive the state hook, and destroying the clip drives it a last time. Dependents hear
 * of loads, renames and destruction through messages that the fixture records in Received(), which
 * is cleared between steps so that each expectation sees the new messages alone.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/MuscleCurveNames.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"

#include <cmath>
#include <limits>

namespace AnimationTests
{
namespace
{
const float kInf = std::numeric_limits<float>::infinity();
// NaN compares unequal to everything, itself included, so a NaN that leaked into a range bound
// could not equal the finite bounds expected below.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(ClipTest, ANewClipHasItsDefaults)
{
    AnimationClip& clip = NewClip();
    EXPECT_EQ(clip.m_SampleRate, 60.0f);
    EXPECT_FALSE(clip.m_Compressed);
    EXPECT_TRUE(clip.m_UseHighQualityCurve);
    EXPECT_EQ(clip.m_WrapMode, 0);
    // The legacy flag decides more than playback style: a muscle clip counts towards the range
    // only while it is false.
    EXPECT_FALSE(clip.m_Legacy);
    EXPECT_FALSE(clip.IsLegacy());
    EXPECT_TRUE(clip.m_RotationCurves.empty() && clip.m_EulerCurves.empty() && clip.m_PositionCurves.empty() &&
                clip.m_ScaleCurves.empty() && clip.m_FloatCurves.empty() && clip.m_PPtrCurves.empty() &&
                clip.m_Events.empty());
    EXPECT_EQ(clip.GetMuscleClipPointer(), nullptr);
    EXPECT_EQ(clip.GetMuscleClipSize(), 0u);
    EXPECT_FALSE(clip.HasMuscleClip());
    EXPECT_TRUE(clip.GetBindingConstant().genericBindings.empty());
    EXPECT_EQ(clip.GetBindingConstant().genericBindings.get_memory_label(), kMemDynamicArray);
    EXPECT_EQ(clip.GetBindingConstant().pptrCurveMapping.get_memory_label(), kMemDynamicArray);
    EXPECT_EQ(clip.m_Bounds, AABB());
    EXPECT_EQ(clip.GetClipAllocator().GetBlockSize(), 4096u);
    EXPECT_EQ(clip.GetClipAllocator().GetLabel(), clip.GetMemoryLabel());
    EXPECT_EQ(clip.GetClipAllocator().GetHead(), nullptr);
    EXPECT_TRUE(clip.GetAnimationStates().empty());

    // With no key, event or muscle clip the range falls back to 0 to 1, not to an empty range. The
    // average duration is still 0, so it is not simply the length of that range.
    EXPECT_EQ(clip.GetRange(), Range(0.0f, 1.0f));
    EXPECT_EQ(clip.GetAverageDuration(), 0.0f);
    EXPECT_EQ(clip.GetAverageAngularSpeed(), 0.0f);
    EXPECT_EQ(clip.GetAverageSpeed(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(clip.GetApparentSpeed(), 0.0f);
    EXPECT_FALSE(clip.IsLooping());
    EXPECT_FALSE(clip.IsHumanMotion());

    const dynamic_array<int32_t> ids = clip.GetClipIDs();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], clip.GetInstanceID());
    EXPECT_EQ(ids.get_memory_label(), kMemDynamicArray);
    EXPECT_TRUE(clip.GetType()->IsDerivedFrom(&TypeRecords::Motion));
    EXPECT_EQ(TypeRecords::AnimationClip.persistentTypeID, 74);
    EXPECT_EQ(TypeRecords::Motion.persistentTypeID, 207);
    EXPECT_TRUE(TypeRecords::Motion.isAbstract);
    // Motion is abstract, so asking for an instance yields null instead of an object.
    EXPECT_EQ(CreateObjectFromType(&TypeRecords::Motion, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
}

TEST_F(ClipTest, TheRangeSpansEveryListKind)
{
    struct Case
    {
        const char* name;
        std::function<void(AnimationClip&)> fill;
        Range expected;
    };
    // Each case fills a fresh clip, because the first GetRange on a clip is cached and would hide
    // the curves of a later case.
    const Case cases[] = {
        {"rotation",
         [](AnimationClip& c) {
             c.m_RotationCurves.push_back(
                 MakeRotationCurve({{0.25f, Quaternionf::identity}, {0.75f, Quaternionf::identity}}));
         },
         {0.25f, 0.75f}},
        {"euler",
         [](AnimationClip& c) {
             c.m_EulerCurves.push_back(MakeVectorCurve({{-1.0f, Vector3f()}, {0.5f, Vector3f()}}));
         },
         {-1.0f, 0.5f}},
        {"position",
         [](AnimationClip& c) {
             // A single key gives a range of zero length, 2 to 2. It is not widened to the default
             // length of 1.
             c.m_PositionCurves.push_back(MakeVectorCurve({{2.0f, Vector3f()}}));
         },
         {2.0f, 2.0f}},
        {"scale",
         [](AnimationClip& c) {
             c.m_ScaleCurves.push_back(MakeVectorCurve({{0.0f, Vector3f()}, {4.0f, Vector3f()}}));
         },
         {0.0f, 4.0f}},
        {"float and an event after it",
         [](AnimationClip& c)
         {
             c.m_FloatCurves.push_back(MakeFloatCurve({{0.5f, 0.0f}, {2.0f, 1.0f}}));
             // The event lies past the last key at 2, so the end moves to 3 while the start stays
             // with the first key at 0.5.
             c.m_Events.push_back(MakeEvent(3.0f));
         },
         {0.5f, 3.0f}},
        {"object reference, one frame past its key",
         [](AnimationClip& c)
         {
             PPtrCurve record;
             // An object reference holds for one frame after its last key, so the end is the key
             // time plus 1 / m_SampleRate. At the default 60 that is 1 + 1/60.
             record.curve.push_back(PPtrKeyframe{1.0f, PPtr<Object>()});
             c.m_PPtrCurves.push_back(record);
         },
         {1.0f, 1.0f + 1.0f / 60.0f}},
        {"object reference at 30 fps",
         [](AnimationClip& c)
         {
             // The extra frame follows the clip's own rate and is added to the last key only: the
             // range starts at 0.5 unchanged and ends at 2 + 1/30.
             c.m_SampleRate = 30.0f;
             PPtrCurve record;
             record.curve.push_back(PPtrKeyframe{0.5f, PPtr<Object>()});
             record.curve.push_back(PPtrKeyframe{2.0f, PPtr<Object>()});
             c.m_PPtrCurves.push_back(record);
         },
         {0.5f, 2.0f + 1.0f / 30.0f}},
        {"an empty object-reference curve",
         [](AnimationClip& c) { c.m_PPtrCurves.push_back(PPtrCurve()); },
         {0.0f, 1.0f}},
        {"empty curves",
         [](AnimationClip& c)
         {
             c.m_FloatCurves.push_back(MakeFloatCurve({}));
             c.m_RotationCurves.push_back(MakeRotationCurve({}));
         },
         {0.0f, 1.0f}},
        {"events only, first and last",
         [](AnimationClip& c)
         {
             // Only the first and last events in list order are read, not the smallest and largest
             // times. The 9.0 in the middle is ignored and the range is 0.5 to 1.5, so the list
             // has to be in time order for the range to cover all events.
             c.m_Events.push_back(MakeEvent(0.5f));
             c.m_Events.push_back(MakeEvent(9.0f));
             c.m_Events.push_back(MakeEvent(1.5f));
         },
         {0.5f, 1.5f}},
        {"a NaN event first moves nothing",
         [](AnimationClip& c)
         {
             // The NaN in first place is skipped, but the last event still counts: it moves the
             // end from the curve's 2 to 2.5, and the start stays at the curve's 1.
             c.m_Events.push_back(MakeEvent(kNaN));
             c.m_Events.push_back(MakeEvent(2.5f));
             c.m_FloatCurves.push_back(MakeFloatCurve({{1.0f, 0.0f}, {2.0f, 1.0f}}));
         },
         {1.0f, 2.5f}},
        {"infinite event times move nothing",
         [](AnimationClip& c)
         {
             // Neither event is finite, so nothing sets the range and the default 0 to 1 remains.
             c.m_Events.push_back(MakeEvent(-kInf));
             c.m_Events.push_back(MakeEvent(kInf));
         },
         {0.0f, 1.0f}},
        {"every kind together",
         [](AnimationClip& c)
         {
             // The start -0.5 comes from the scale curve and the end 3 from the float curve. The
             // lone rotation key at 0.2 lies inside and changes neither.
             c.m_RotationCurves.push_back(MakeRotationCurve({{0.2f, Quaternionf::identity}}));
             c.m_ScaleCurves.push_back(MakeVectorCurve({{-0.5f, Vector3f()}, {1.0f, Vector3f()}}));
             c.m_FloatCurves.push_back(MakeFloatCurve({{0.0f, 0.0f}, {3.0f, 1.0f}}));
         },
         {-0.5f, 3.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = NewClip();
        c.fill(clip);
        EXPECT_EQ(clip.GetRange(), c.expected);
    }
}

TEST_F(ClipTest, KeysThatAreNotFiniteNeverMoveTheRange)
{
    // Times that only a damaged file holds: the curve code drops such keys,
    // so they are set here directly.
    AnimationClip& clip = NewClip();
    FloatCurve record = MakeFloatCurve({{0.5f, 0.0f}, {1.5f, 1.0f}});
    // With the float curve's first key unusable, the start 0.25 has to come from the reference
    // curve. The end 1.5 comes from the float curve, as the last reference key is NaN.
    record.curve.m_Curve.front().time = -kInf;
    clip.m_FloatCurves.push_back(record);
    PPtrCurve references;
    references.curve.push_back(PPtrKeyframe{0.25f, PPtr<Object>()});
    references.curve.push_back(PPtrKeyframe{kNaN, PPtr<Object>()});
    clip.m_PPtrCurves.push_back(references);
    EXPECT_EQ(clip.GetRange(), Range(0.25f, 1.5f));

    // A frame rate of 0 puts the frame after the last key at infinity: the key itself ends the range.
    AnimationClip& still = NewClip();
    still.m_SampleRate = 0.0f;
    PPtrCurve one;
    one.curve.push_back(PPtrKeyframe{1.0f, PPtr<Object>()});
    still.m_PPtrCurves.push_back(one);
    EXPECT_EQ(still.GetRange(), Range(1.0f, 1.0f));
}

TEST_F(ClipTest, TheMuscleClipStartsTheRangeOnlyWhenTheClipIsNotLegacy)
{
    // The muscle clip covers 0 to 1.5 and the curve 0.5 to 2. Joined they give 0 to 2; a legacy
    // clip ignores the muscle clip and keeps the curve's 0.5 to 2.
    for (bool legacy : {false, true})
    {
        SCOPED_TRACE(legacy);
        AnimationClip& clip = NewClip();
        clip.m_Legacy = legacy;
        ClipMuscleConstant& muscle = AddMuscleClip(clip);
        muscle.m_StartTime = 0.0f;
        muscle.m_StopTime = 1.5f;
        clip.m_FloatCurves.push_back(MakeFloatCurve({{0.5f, 0.0f}, {2.0f, 1.0f}}));
        EXPECT_EQ(clip.GetRange(), legacy ? Range(0.5f, 2.0f) : Range(0.0f, 2.0f));
    }
    // The muscle clip's own times bound a clip without curves, its size unread.
    AnimationClip& clip = NewClip();
    ClipMuscleConstant& muscle = AddMuscleClip(clip, 0);
    muscle.m_StartTime = 0.25f;
    muscle.m_StopTime = 0.75f;
    EXPECT_EQ(clip.GetRange(), Range(0.25f, 0.75f));

    AnimationClip& broken = NewClip();
    // Start and stop are judged separately. The event alone would give 4 to 4, so the expected
    // start of 0 shows that the muscle clip's start time still counts when its stop time is
    // dropped.
    AddMuscleClip(broken).m_StopTime = kNaN;
    broken.m_Events.push_back(MakeEvent(4.0f));
    EXPECT_EQ(broken.GetRange(), Range(0.0f, 4.0f)) << "a NaN stop time moves nothing";
}

TEST_F(ClipTest, TheRangeIsCachedUntilLoadOrClear)
{
    AnimationClip& clip = NewClip();
    clip.m_FloatCurves.push_back(MakeFloatCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}));
    // This query fills the cache. Without it the event added next would already show in the
    // following check.
    EXPECT_EQ(clip.GetRange(), Range(0.0f, 1.0f));
    clip.m_Events.push_back(MakeEvent(5.0f));
    EXPECT_EQ(clip.GetRange(), Range(0.0f, 1.0f)) << "edits alone keep the cache";
    clip.AfterLoad(0);
    EXPECT_EQ(clip.GetRange(), Range(0.0f, 5.0f));
    clip.m_Events.clear();
    clip.m_Events.push_back(MakeEvent(2.0f));
    EXPECT_EQ(clip.GetRange(), Range(0.0f, 5.0f));
    // ClearCurves drops both the curves and the cached range. The stale 0 to 5 gives way to the
    // one remaining event, hence 2 to 2.
    clip.ClearCurves();
    EXPECT_EQ(clip.GetRange(), Range(2.0f, 2.0f)) << "the events stay";
}

TEST_F(ClipTest, MotionQueriesReadTheMuscleClip)
{
    AnimationClip& clip = NewClip();
    ClipMuscleConstant& muscle = AddMuscleClip(clip);
    muscle.m_StartTime = 0.5f;
    muscle.m_StopTime = 2.0f;
    muscle.m_AverageSpeed = kinova::math::float3(3.0f, 0.0f, 4.0f);
    muscle.m_AverageAngularSpeed = 2.0f;
    muscle.m_LoopTime = true;
    EXPECT_TRUE(clip.HasMuscleClip());
    EXPECT_EQ(clip.GetMuscleClip(), &muscle);
    // The duration is stop minus start, 2.0 - 0.5, so a clip that starts late is not credited with
    // the time before its start.
    EXPECT_EQ(clip.GetAverageDuration(), 1.5f);
    EXPECT_EQ(clip.GetAverageSpeed(), Vector3f(3.0f, 0.0f, 4.0f));
    EXPECT_EQ(clip.GetAverageAngularSpeed(), 2.0f);
    EXPECT_EQ(clip.GetApparentSpeed(), 10.0f) << "5 * ((2 / 2)^2 + 1)";
    EXPECT_TRUE(clip.IsLooping());
    EXPECT_FALSE(clip.IsHumanMotion());
    // The boundary lies between entries 13 and 14: a value in 13 leaves the clip non-human, and
    // one in 14 makes it human.
    muscle.m_IndexArray[13] = 0;
    EXPECT_FALSE(clip.IsHumanMotion()) << "root curves alone";
    muscle.m_IndexArray[14] = 2;
    EXPECT_TRUE(clip.IsHumanMotion());

    // The apparent speed is taken in double precision: in single precision
    // the product would round to 20.9463768.
    muscle.m_AverageSpeed = kinova::math::float3(2.4558498859405518f, 0.0f, 0.0f);
    muscle.m_AverageAngularSpeed = 5.4878692626953125f;
    // The two values are neighbouring floats, about 0.0000019 apart. The comparison has to be
    // exact, since EXPECT_FLOAT_EQ tolerates 4 units in the last place and would accept the single
    // precision result too.
    EXPECT_EQ(clip.GetApparentSpeed(), 20.946378707885742f);
    EXPECT_NE(clip.GetApparentSpeed(), 20.94637680053711f);

    // A size of 0 hides the muscle clip from its users; the queries still read it.
    clip.SetMuscleClip(&muscle, 0);
    EXPECT_FALSE(clip.HasMuscleClip());
    EXPECT_EQ(clip.GetMuscleClip(), nullptr);
    EXPECT_EQ(clip.GetAverageDuration(), 1.5f);
    EXPECT_TRUE(clip.IsLooping());
}

TEST_F(ClipTest, WithoutAMuscleClipAnimatorCurvesBeyondTheRootMakeAHumanMotion)
{
    struct Case
    {
        const char* attribute;
        const TypeRecord* type;
        bool human;
    };
    // A curve counts when its attribute is a muscle name beyond the root, matched with case, and
    // its type is Animator. The right name on another type, or on a null type, is not enough.
    const Case cases[] = {
        {"Spine Front-Back", &TypeRecords::Animator, true},
        {"LeftFootT.x", &TypeRecords::Animator, true},
        {"RightShoulderTDOF.z", &TypeRecords::Animator, true},
        {"RootQ.w", &TypeRecords::Animator, false},
        {"MotionT.x", &TypeRecords::Animator, false},
        {"Spine Front-Back", &TypeRecords::SpriteRenderer, false},
        {"Spine Front-Back", nullptr, false},
        {"spine front-back", &TypeRecords::Animator, false},
        {"m_Speed", &TypeRecords::Animator, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        AnimationClip& clip = NewClip();
        // The curve under test goes second, so a search that stopped at the first curve would fail
        // the cases that expect true.
        clip.m_FloatCurves.push_back(MakeFloatCurve({{0.0f, 0.0f}}, "m_Alpha"));
        clip.m_FloatCurves.push_back(MakeFloatCurve({{0.0f, 0.0f}}, c.attribute, c.type));
        EXPECT_EQ(clip.IsHumanMotion(), c.human);
    }
}

TEST_F(ClipTest, DependentsAreLinkedBothWaysAndHearChangesAndTheEnd)
{
    AnimationClip& clip = NewClip();
    clip.NotifyDependents(kOnDidModifyMotion);
    EXPECT_TRUE(Received().empty()) << "nobody to tell";

    MotionDependent& animator = NewDependent("animator");
    MotionDependent& other = NewDependent("other");
    // AddDependent and DependentList::Link are two ways to make the same link. Both leave an entry
    // in each list that points to the other, which is what lets either side undo it.
    clip.AddDependent(animator.dependents);
    DependentList::Link(other.dependents, clip.GetDependents());
    ASSERT_EQ(clip.GetDependents().GetCount(), 2);
    ASSERT_EQ(animator.dependents.GetCount(), 1);
    EXPECT_EQ(animator.dependents.GetEntry(0).list, &clip.GetDependents());
    EXPECT_EQ(clip.GetDependents().GetEntry(0).list, &animator.dependents);
    EXPECT_EQ(clip.GetDependents().GetOwner(), &clip);

    // A finished load counts as a modification. Messages go to the dependent added last first, so
    // "other" precedes "animator".
    clip.AfterLoad(0);
    EXPECT_EQ(Received(), (std::vector<std::string>{"other:OnDidModifyMotion", "animator:OnDidModifyMotion"}));

    Received().clear();
    // The ID is taken beforehand because the clip reference dangles once the object is destroyed.
    const int32_t clipID = clip.GetInstanceID();
    DestroySingleObject(&clip);
    EXPECT_FALSE(IsLive(clipID));
    EXPECT_EQ(Received(), (std::vector<std::string>{"other:OnDidDeleteMotion", "animator:OnDidDeleteMotion"}));
    EXPECT_EQ(animator.dependents.GetCount(), 0) << "nothing points at the freed clip";
    EXPECT_EQ(other.dependents.GetCount(), 0);
    // The animator goes after its clip, the order in which a leftover link would reach into freed
    // memory.
    DestroySingleObject(&animator);
}

TEST_F(ClipTest, ADependentThatUnlinksInItsHandlerMakesTheDeliverySkipNoOne)
{
    AnimationClip& clip = NewClip();
    std::vector<MotionDependent*> dependents;
    for (const char* name : {"a", "b", "c", "d"})
    {
        dependents.push_back(&NewDependent(name));
        clip.AddDependent(dependents.back()->dependents);
    }
    // While the delivery runs, c unlinks itself and b destroys itself. Delivery goes from d down
    // to a, so a is still waiting when both entries vanish and must be told all the same.
    dependents[2]->onMessage = [](MotionDependent& self) { DependentList::Clear(self.dependents); };
    dependents[1]->onMessage = [](MotionDependent& self) { DestroySingleObject(&self); };
    clip.NotifyDependents(kOnDidModifyMotion);
    EXPECT_EQ(Received(), (std::vector<std::string>{"d:OnDidModifyMotion", "c:OnDidModifyMotion", "b:OnDidModifyMotion",
                                                    "a:OnDidModifyMotion"}));
    // The entries left are a and d. From here on dependents[1] dangles and must not be used, while
    // dependents[2] is unlinked but alive.
    EXPECT_EQ(clip.GetDependents().GetCount(), 2);
    Received().clear();
    dependents[2]->onMessage = nullptr;
    clip.NotifyDependents(kOnDidModifyMotion);
    EXPECT_EQ(Received(), (std::vector<std::string>{"d:OnDidModifyMotion", "a:OnDidModifyMotion"}));
}

TEST_F(ClipTest, RenamingNotifiesOnlyWhenTheNameChanges)
{
    AnimationClip& clip = NewClip("Walk");
    MotionDependent& animator = NewDependent("animator");
    clip.AddDependent(animator.dependents);
    clip.SetName("Walk");
    EXPECT_TRUE(Received().empty());
    clip.SetName("Run");
    EXPECT_EQ(Received(), std::vector<std::string>{"animator:OnDidModifyMotion"});
    EXPECT_STREQ(clip.GetName(), "Run");
    Received().clear();
    // A null name is taken as the empty name. Going from "Run" to it is a change and sends one
    // message; setting "" afterwards changes nothing and sends none.
    clip.SetName(nullptr);
    EXPECT_EQ(Received(), std::vector<std::string>{"animator:OnDidModifyMotion"}) << "to the empty name";
    Received().clear();
    clip.SetName("");
    EXPECT_TRUE(Received().empty());
}

TEST_F(ClipTest, TheStateHookRunsOnLoadOnClearAndBeforeDestruction)
{
    AnimationClip& clip = NewClip();
    clip.m_FloatCurves.push_back(MakeFloatCurve({{0.5f, 0.0f}, {2.0f, 1.0f}}));
    clip.m_Events.push_back(MakeEvent(0.75f));
    StateStandIn states[3] = {StateStandIn(&clip), StateStandIn(&clip), StateStandIn(&clip)};
    for (StateStandIn& state : states)
        clip.GetAnimationStates().push_back(state.node);

    // The load hands the hook all three states. Each takes over the keys' range, 0.5 to 2, in
    // which the event at 0.75 already lies, and the event flag because the clip has an event.
    clip.AfterLoad(0);
    ASSERT_EQ(HookCalls().size(), 1u);
    EXPECT_EQ(HookCalls()[0].clip, &clip);
    EXPECT_EQ(HookCalls()[0].states, 3u);
    for (const StateStandIn& state : states)
    {
        EXPECT_EQ(state.rangeStart, 0.5f);
        EXPECT_EQ(state.rangeEnd, 2.0f);
        EXPECT_EQ(state.flags, kStateClipHasEvents);
        EXPECT_EQ(state.pendingDirty, 1u);
    }

    // ClearCurves keeps events, so they are removed by hand first. Otherwise the event at 0.75
    // would set the range and the default 0 to 1 would not appear.
    clip.m_Events.clear();
    clip.ClearCurves();
    ASSERT_EQ(HookCalls().size(), 2u);
    EXPECT_EQ(HookCalls()[1].clip, &clip);
    for (const StateStandIn& state : states)
    {
        EXPECT_EQ(state.rangeStart, 0.0f) << "the default range";
        EXPECT_EQ(state.rangeEnd, 1.0f);
        EXPECT_EQ(state.flags, 0u);
    }

    // A second bit is set next to the event flag to show that destruction clears just the one flag
    // and does not reset the whole word.
    for (StateStandIn& state : states)
        state.flags = kStateClipHasEvents | 0x2;
    DestroySingleObject(&clip);
    ASSERT_EQ(HookCalls().size(), 3u);
    // The last call passes a null clip but still counts three states, so the hook runs before the
    // states are unlinked and can visit them one last time.
    EXPECT_EQ(HookCalls()[2].clip, nullptr);
    EXPECT_EQ(HookCalls()[2].states, 3u);
    for (const StateStandIn& state : states)
    {
        EXPECT_EQ(state.clip, nullptr);
        EXPECT_EQ(state.flags, 0x2u) << "the event flag goes, the others stay";
        EXPECT_FALSE(state.node.IsInList());
        EXPECT_EQ(state.node.GetNext(), nullptr);
    }
}

TEST_F(ClipTest, WithoutAStateHookTheClipStillUnlinksItsStates)
{
    // With no hook installed, load, clear and destruction must all cope with its absence. The
    // state still ends up outside the list, so unlinking is the clip's own work and not the
    // hook's.
    SetClipStatesChangedHook(nullptr);
    AnimationClip& clip = NewClip();
    StateStandIn state(&clip);
    clip.GetAnimationStates().push_back(state.node);
    clip.AfterLoad(0);
    clip.ClearCurves();
    DestroySingleObject(&clip);
    EXPECT_TRUE(HookCalls().empty());
    EXPECT_FALSE(state.node.IsInList());
}
} // namespace
} // namespace AnimationTests
