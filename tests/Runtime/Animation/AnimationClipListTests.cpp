/*
 * Checks that an Animation component keeps three things in step: its clip list, the states built
 * from that list, and the clip copies it owns. The states come into being at the first lookup, so
 * edits before that touch the list alone, while later edits must also replace or drop states,
 * queue entries and dirty bits. Copies are held by instance ID and followed through the object
 * table, which shows when they are made and destroyed. The last test makes the same edits while an
 * update is running, when states may be marked but not yet deleted.
 */
#include "tests/Runtime/Animation/AnimationComponentTestSupport.h"

#include <cmath>
#include <limits>

using namespace AnimationTests;

namespace
{
class AnimationClipListTest : public AnimationComponentTest
{
protected:
    // Reads the list directly and not through a state lookup, so a test can check the list while
    // the states are still unbuilt.
    static std::vector<int32_t> ClipIDs(const Animation& animation)
    {
        std::vector<int32_t> ids;
        for (const PPtr<AnimationClip>& entry : animation.m_Animations)
            ids.push_back(entry.GetInstanceID());
        return ids;
    }
    // Tests compare this count before and after an edit: one more means a copy was made, and a
    // return to the old count means it was destroyed.
    static size_t LiveClipCount()
    {
        dynamic_array<Object*> clips(kMemTempAlloc);
        FindObjectsOfType(&TypeRecords::AnimationClip, clips, false);
        return clips.size();
    }
};

TEST_F(AnimationClipListTest, StatesAreBuiltOnFirstLookupWithTheirWrapModes)
{
    AnimationClip& walk = NewClip("Walk");
    AnimationClip& run = NewClip("Run");
    run.m_WrapMode = AnimationClip::kWrapLoop;
    // The null entry gets no state, so Run is third in the list but has state index 1.
    Animation& animation = NewAnimation({&walk, nullptr, &run});
    animation.m_WrapMode = AnimationClip::kWrapClampForever;
    EXPECT_TRUE(animation.GetStates().empty());

    // The clock moves between creating the component and the first lookup, so the lastUpdateTime
    // check below shows that the stamp is taken when the states are built.
    AdvanceTo(2.0);
    AnimationState* running = animation.GetState(core::string("Run"));
    ASSERT_NE(nullptr, running);
    EXPECT_EQ((std::vector<std::string>{"Walk", "Run"}), StateNames(animation));
    // Walk sets no wrap mode of its own and takes the component's; Run's own loop mode wins over
    // it.
    EXPECT_EQ(AnimationClip::kWrapClampForever, animation.GetStates()[0]->GetWrapMode());
    EXPECT_EQ(AnimationClip::kWrapLoop, running->GetWrapMode());
    EXPECT_EQ(Now(), running->lastUpdateTime);
    EXPECT_EQ(&run, running->GetClip());
    EXPECT_EQ(running, animation.FindStateByClip(&run));
    EXPECT_EQ(running, animation.GetStateAtIndex(1));
    EXPECT_EQ(nullptr, animation.GetStateAtIndex(2));
    EXPECT_EQ(nullptr, animation.GetStateAtIndex(-1));
    // Names must match exactly, in case and in trailing spaces.
    EXPECT_EQ(nullptr, animation.GetState(core::string("run")));
    EXPECT_EQ(nullptr, animation.GetState(core::string("Run ")));
    EXPECT_TRUE(reports.empty());
}

TEST_F(AnimationClipListTest, ClipsThatAreNotLegacyAreWarnedAboutAtEveryBuild)
{
    AnimationClip& mecanim = NewClip("Mecanim", 1.0f, {}, false);
    AnimationClip& other = NewClip("Other", 1.0f, {}, false);
    Animation& animation = NewAnimation({&mecanim, &other}, "Hero");
    EXPECT_EQ(0, animation.GetStateCount());
    // No clip yields a state, so the second call builds again: two clips times two builds make the
    // four warnings below, in list order each time.
    EXPECT_EQ(0, animation.GetStateCount());
    const std::vector<Report> warnings = ReportsWith("must be marked as Legacy");
    ASSERT_EQ(4u, warnings.size());
    EXPECT_EQ("The AnimationClip 'Mecanim' used by the Animation component 'Hero' must be marked as Legacy.",
              warnings[0].message);
    EXPECT_EQ(mecanim.GetInstanceID(), warnings[0].instanceID);
    EXPECT_EQ(kLogModeWarning, warnings[0].mode);
    EXPECT_EQ(other.GetInstanceID(), warnings[1].instanceID);
    EXPECT_EQ(mecanim.GetInstanceID(), warnings[2].instanceID);
    EXPECT_FALSE(animation.IsInUpdateList());

    // A non-legacy clip is not added either.
    animation.AddClip(mecanim, core::string("Mecanim"));
    EXPECT_EQ(2u, animation.m_Animations.size());
    EXPECT_EQ(5u, ReportsWith("must be marked as Legacy").size());
}

TEST_F(AnimationClipListTest, AddingUnderItsOwnNameBeforeTheStatesOnlyEditsTheList)
{
    AnimationClip& walk = NewClip("Walk");
    AnimationClip& run = NewClip("Run");
    AnimationClip& otherWalk = NewClip("Walk");
    Animation& animation = NewAnimation({&walk});
    const size_t clipsBefore = LiveClipCount();

    animation.AddClip(run, core::string("Run"));
    // Same name but another object: the new clip takes index 0 in place of the old one and is not
    // appended behind Run.
    animation.AddClip(otherWalk, core::string("Walk"));
    EXPECT_EQ((std::vector<int32_t>{otherWalk.GetInstanceID(), run.GetInstanceID()}), ClipIDs(animation));
    EXPECT_TRUE(animation.GetStates().empty());
    EXPECT_TRUE(animation.GetOwnedClipCopies().empty());
    EXPECT_EQ(clipsBefore, LiveClipCount());

    // This call builds the states, so they see the edited list and Walk's state plays the
    // replacing clip.
    EXPECT_EQ(2, animation.GetStateCount());
    EXPECT_EQ((std::vector<std::string>{"Walk", "Run"}), StateNames(animation));
    EXPECT_EQ(&otherWalk, animation.GetState(core::string("Walk"))->GetClip());
}

TEST_F(AnimationClipListTest, ANewNameMakesOneOwnedCopyDestroyedWithTheComponent)
{
    // The length, the wrap mode and the one event are set here so that the copy can be checked for
    // them below.
    AnimationClip& walk = NewClip("Walk", 2.0f, {0.5f});
    walk.m_WrapMode = AnimationClip::kWrapPingPong;
    AnimationClip& bystander = NewClip("Bystander");
    Animation& animation = NewAnimation({&walk});
    const size_t clipsBefore = LiveClipCount();

    animation.AddClip(walk, core::string("Stroll"));
    ASSERT_EQ(1u, animation.GetOwnedClipCopies().size());
    EXPECT_EQ(clipsBefore + 1, LiveClipCount());
    const int32_t copyID = animation.GetOwnedClipCopies()[0];
    // The component hands out IDs and not pointers, so the copy has to be found in the object
    // table, which gives null once it is destroyed.
    AnimationClip* copy = static_cast<AnimationClip*>(GetObjectTable()->Find(copyID));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(std::string("Stroll"), copy->GetName());
    EXPECT_EQ(std::string("Walk"), walk.GetName());
    EXPECT_EQ(1u, copy->m_FloatCurves.size());
    EXPECT_EQ(1u, copy->m_Events.size());
    EXPECT_EQ(AnimationClip::kWrapPingPong, copy->m_WrapMode);
    EXPECT_EQ((std::vector<int32_t>{walk.GetInstanceID(), copyID}), ClipIDs(animation));

    AnimationState* stroll = animation.GetState(core::string("Stroll"));
    ASSERT_NE(nullptr, stroll);
    EXPECT_EQ(copy, stroll->GetClip());
    EXPECT_EQ(2.0f, stroll->rangeEnd);

    // Ownership covers the renamed copy alone: the listed source clip and the unrelated clip both
    // outlive the component.
    DestroyObjectChecked(&animation);
    EXPECT_EQ(nullptr, GetObjectTable()->Find(copyID));
    EXPECT_NE(nullptr, GetObjectTable()->Find(walk.GetInstanceID()));
    EXPECT_NE(nullptr, GetObjectTable()->Find(bystander.GetInstanceID()));
    EXPECT_EQ(clipsBefore, LiveClipCount());
}

TEST_F(AnimationClipListTest, ACopyTheScriptDestroyedIsSkippedWhenTheComponentGoes)
{
    AnimationClip& walk = NewClip("Walk");
    Animation& animation = NewAnimation({&walk});
    animation.AddClip(walk, core::string("First"));
    animation.AddClip(walk, core::string("Second"));
    ASSERT_EQ(2u, animation.GetOwnedClipCopies().size());
    const int32_t first = animation.GetOwnedClipCopies()[0];
    const int32_t second = animation.GetOwnedClipCopies()[1];
    // The copy goes behind the component's back, so the component must cope with an ID that no
    // longer finds an object.
    DestroyObjectChecked(GetObjectTable()->Find(first));
    // Cleared so that the check below sees just what destroying the component reports.
    reports.clear();

    DestroyObjectChecked(&animation);
    EXPECT_EQ(nullptr, GetObjectTable()->Find(second));
    // The streamed message is evaluated only when the check fails, and then there is at least one
    // report to index.
    EXPECT_TRUE(reports.empty()) << reports[0].message;
}

TEST_F(AnimationClipListTest, AFrameRangeCopiesTheKeysBetweenItsFrames)
{
    AnimationClip& walk = NewClip("Walk", 2.0f);
    // At 10 frames a second frame 5 lies at 0.5 s, and the 2 s clip ends at frame 20.
    walk.m_SampleRate = 10.0f;
    struct Case
    {
        int32_t first;
        int32_t last;
        bool loop;
        float expectedEnd;
    };
    // Frames 5 to 15 span 0.5 s to 1.5 s, so the copy is 1.0 long. A reversed range is swapped,
    // and looping adds one more frame of 0.1 s, giving 1.1.
    const Case cases[] = {
        {5, 15, false, 1.0f},
        {15, 5, false, 1.0f},
        {5, 15, true, 1.1f},
        {0, 20, false, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " loop " << c.loop);
        Animation& animation = NewAnimation({});
        animation.AddClip(walk, core::string("Walk"), c.first, c.last, c.loop);
        ASSERT_EQ(1u, animation.GetOwnedClipCopies().size());
        AnimationClip& copy = *static_cast<AnimationClip*>(GetObjectTable()->Find(animation.GetOwnedClipCopies()[0]));
        ASSERT_EQ(1u, copy.m_FloatCurves.size());
        const AnimationCurve& curve = copy.m_FloatCurves[0].curve;
        // The first and the last key are compared below, so they must be two different keys.
        ASSERT_GE(curve.GetKeyCount(), 2);
        EXPECT_FLOAT_EQ(0.0f, curve.GetKey(0).time);
        EXPECT_FLOAT_EQ(c.expectedEnd, curve.GetKey(curve.GetKeyCount() - 1).time);
        // The key at the range's start holds the source's value there.
        EXPECT_FLOAT_EQ(static_cast<float>(std::min(c.first, c.last)) / 10.0f, curve.GetKey(0).value);
        // A frame range makes a copy even under the clip's own name, and the list then holds the
        // copy and not the source.
        EXPECT_EQ(copy.GetInstanceID(), animation.m_Animations[0].GetInstanceID());
    }
}

TEST_F(AnimationClipListTest, AFrameRangeOfAClipWithoutAUsableSampleRateIsRefused)
{
    for (const float rate :
         {0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(rate);
        AnimationClip& broken = NewClip("Broken");
        broken.m_SampleRate = rate;
        Animation& animation = NewAnimation({});
        const size_t clipsBefore = LiveClipCount();
        reports.clear();
        animation.AddClip(broken, core::string("Part"), 0, 10, false);
        // The whole clip is refused as well when it is to loop, because the length of the added
        // frame comes from the sample rate.
        animation.AddClip(broken, core::string("Loop"), Animation::kWholeClipFirstFrame, Animation::kWholeClipLastFrame,
                          true);
        EXPECT_TRUE(animation.m_Animations.empty());
        EXPECT_TRUE(animation.GetOwnedClipCopies().empty());
        EXPECT_EQ(clipsBefore, LiveClipCount());
        ASSERT_EQ(2u, reports.size());
        EXPECT_EQ(kLogModeError, reports[0].mode);
        EXPECT_NE(std::string::npos, reports[0].message.find("'Broken'"));
        EXPECT_EQ(broken.GetInstanceID(), reports[0].instanceID);
        // Without a frame range nothing divides by it.
        animation.AddClip(broken, core::string("Broken"));
        EXPECT_EQ(1u, animation.m_Animations.size());
    }
}

TEST_F(AnimationClipListTest, TheSameNameReplacesTheStateAtTheEndOfTheList)
{
    AnimationClip& walk = NewClip("Walk");
    AnimationClip& run = NewClip("Run");
    AnimationClip& jog = NewClip("Jog", 3.0f);
    Animation& animation = NewAnimation({&walk, &run});
    animation.Play(core::string("Walk"), 0);
    AnimationState* old = animation.GetState(core::string("Walk"));
    // The old state is playing and at 0.5, so the zeros checked below can come only from a newly
    // made state.
    old->SetTime(0.5);
    // Clears all bits, so a rebind bit seen later was set by the AddClip call.
    animation.ClearDirty(~0u);

    AdvanceTo(1.0);
    animation.AddClip(jog, core::string("Walk"));
    // The old Walk state is taken out and the new one appended, so the order turns from Walk, Run
    // to Run, Walk. The clip list keeps its order, with the copy at index 0.
    EXPECT_EQ((std::vector<std::string>{"Run", "Walk"}), StateNames(animation));
    AnimationState* fresh = animation.GetState(core::string("Walk"));
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(animation.GetStates()[1], fresh);
    EXPECT_EQ(0.0, fresh->time);
    EXPECT_EQ(0.0f, fresh->weight);
    EXPECT_FALSE(fresh->IsEnabled());
    EXPECT_EQ(3.0f, fresh->rangeEnd);
    EXPECT_NE(0u, animation.GetDirty() & Animation::kDirtyRebind);
    // The clip entry named "Walk" now holds the copy named so.
    ASSERT_EQ(1u, animation.GetOwnedClipCopies().size());
    EXPECT_EQ(animation.GetOwnedClipCopies()[0], animation.m_Animations[0].GetInstanceID());
    EXPECT_EQ(2u, animation.m_Animations.size());
}

TEST_F(AnimationClipListTest, RemoveClipTakesEveryEntryAndStateOfTheClip)
{
    AnimationClip& walk = NewClip("Walk");
    AnimationClip& run = NewClip("Run");
    Animation& animation = NewAnimation({&walk, &run, &walk});
    animation.AddClip(run, core::string("Sprint"));
    animation.Play(core::string("Walk"), 0);
    // Queueing adds a clone state of the same clip at the end of the states, so Walk now has
    // states from two list entries and one from the queue.
    animation.QueueState(*animation.GetState(core::string("Walk")), 0, 0, 0.0f);
    animation.QueueState(*animation.GetState(core::string("Run")), 0, 0, 0.0f);
    ASSERT_EQ(2u, animation.GetQueue().size());
    EXPECT_EQ((std::vector<std::string>{"Walk", "Run", "Walk", "Sprint", "Walk - Queued Clone", "Run - Queued Clone"}),
              StateNames(animation));
    animation.ClearDirty(~0u);

    // Matching goes by clip and not by name. Sprint plays a copy of Run, which is a different clip
    // object, and so it would also outlast the removal of Run.
    animation.RemoveClip(walk);
    EXPECT_EQ((std::vector<int32_t>{run.GetInstanceID(), animation.GetOwnedClipCopies()[0]}), ClipIDs(animation));
    EXPECT_EQ((std::vector<std::string>{"Run", "Sprint", "Run - Queued Clone"}), StateNames(animation));
    ASSERT_EQ(1u, animation.GetQueue().size());
    // Run's clone moved from index 5 to 2, and the queue entry must still point to it.
    EXPECT_EQ(animation.GetStates()[2], animation.GetQueue()[0].state);
    EXPECT_EQ(Animation::kDirtyRebind, animation.GetDirty());
}

TEST_F(AnimationClipListTest, RemovingAClipThatIsNotInTheListChangesNothing)
{
    AnimationClip& walk = NewClip("Walk");
    AnimationClip& run = NewClip("Run");
    Animation& animation = NewAnimation({&walk, &run});
    // Builds the states first, so that there is a Walk state which the removal could take.
    ASSERT_EQ(2, animation.GetStateCount());
    // Its state stays even though the list no longer names the clip.
    animation.m_Animations.erase(animation.m_Animations.begin());
    animation.ClearDirty(~0u);
    // The list decides: without an entry for the clip, the call leaves states, list and dirty bits
    // alone.
    animation.RemoveClip(walk);
    EXPECT_EQ((std::vector<std::string>{"Walk", "Run"}), StateNames(animation));
    EXPECT_EQ(1u, animation.m_Animations.size());
    EXPECT_EQ(0u, animation.GetDirty());
}

TEST_F(AnimationClipListTest, StatesDestroyedDuringTheUpdateWaitForItsEnd)
{
    AnimationClip& walk = NewClip("Walk");
    AnimationClip& run = NewClip("Run");
    AnimationClip& jog = NewClip("Jog");
    Animation& animation = NewAnimation({&walk, &run});
    animation.Play(core::string("Walk"), 0);
    animation.QueueState(*animation.GetState(core::string("Run")), 0, 0, 0.0f);
    // Both pointers are fetched before the edits, since a lookup no longer returns a state once it
    // is marked.
    AnimationState* walking = animation.GetState(core::string("Walk"));
    AnimationState* running = animation.GetState(core::string("Run"));
    {
        // While this scope lives, dropped states are marked and stay in place, so a loop over the
        // states keeps valid pointers. They are deleted when the scope closes.
        Animation::UpdatingScope updating(animation);
        EXPECT_TRUE(animation.IsUpdating());
        // As event handlers would while the update walks the states.
        animation.RemoveClip(walk);
        animation.AddClip(jog, core::string("Run"));
        animation.StopAll();
        // The four are Walk, the old Run, Run's queued clone and the new Run; three of them go at
        // the end of the scope.
        EXPECT_EQ(4u, animation.GetStates().size());
        EXPECT_EQ(walking, animation.GetStates()[0]);
        EXPECT_TRUE(walking->HasFlag(AnimationState::kDestroyPending));
        EXPECT_TRUE(running->HasFlag(AnimationState::kDestroyPending));
        EXPECT_TRUE(animation.GetQueue().empty());
        // Lookups see the replacement, not the state waiting to go.
        AnimationState* replacement = animation.GetState(core::string("Run"));
        ASSERT_NE(nullptr, replacement);
        EXPECT_NE(running, replacement);
        EXPECT_EQ(nullptr, animation.FindStateByClip(&walk));
    }
    EXPECT_FALSE(animation.IsUpdating());
    EXPECT_EQ((std::vector<std::string>{"Run"}), StateNames(animation));
    // Walk's entry was removed and Run's was replaced by the copy of Jog, which leaves one.
    EXPECT_EQ(1u, animation.m_Animations.size());
}
} // namespace
