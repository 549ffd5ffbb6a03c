/*
 * Drives an Animation component through play, cross-fade, queue and stop requests and checks the
 * flags, weights, queue entries and reports that result. The fixture attaches three clips and
 * looks up their states by name; the tests then call the component and read those states directly.
 * Reports gather in the shared vector reports, which is cleared before the calls whose reports are
 * counted. Queued plays are clones of a state, and the queue tests set a state's time by hand and
 * call AdvanceQueue to see whether a clone starts.
 */
#include "tests/Runtime/Animation/AnimationComponentTestSupport.h"

using namespace AnimationTests;

namespace
{
// Compared for equality as a whole, so the line break and both uses of the name, one bare and one
// in quotes, have to match the report.
const char kNotFound[] =
    "The animation state Dance could not be played because it couldn't be found!\nPlease attach an "
    "animation clip with the name 'Dance' or call this function only for existing animations.";

class AnimationPlayTest : public AnimationComponentTest
{
protected:
    // Walk and Run on layer 0, Wave on layer 1; states built.
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        // Three clips give three states, so the first clone a test queues lands at index 3 of
        // GetStates().
        animation = &NewAnimation({&NewClip("Walk"), &NewClip("Run"), &NewClip("Wave")});
        walk = animation->GetState(core::string("Walk"));
        run = animation->GetState(core::string("Run"));
        wave = animation->GetState(core::string("Wave"));
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use the three pointers without checking them again.
        ASSERT_TRUE(walk && run && wave);
        // Set before anything is queued, because a clone takes over the layer of its source.
        wave->layer = 1;
        // Drops whatever was reported while the clips were attached, so tests count from zero.
        reports.clear();
    }

    Animation* animation = nullptr;
    AnimationState* walk = nullptr;
    AnimationState* run = nullptr;
    AnimationState* wave = nullptr;
};

TEST_F(AnimationPlayTest, PlayingAnUnknownNameReportsAndStillAnswersTrue)
{
    animation->Play(core::string("Walk"), 0);
    // The result is no sign of success: an unknown name also gives true, and the failure shows in
    // the report instead.
    EXPECT_TRUE(animation->Play(core::string("Dance"), 0));
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(kNotFound, reports[0].message);
    EXPECT_EQ(kLogModeError, reports[0].mode);
    EXPECT_EQ(animation->GetInstanceID(), reports[0].instanceID);
    // The failed play stops nothing. Walk keeps running although mode 0 stops the others of a
    // layer, and no state is added for the unknown name.
    EXPECT_TRUE(walk->IsEnabled());
    EXPECT_EQ(3u, animation->GetStates().size());
}

TEST_F(AnimationPlayTest, PlayingStopsTheOthersOfTheLayerAndKeepsTheTime)
{
    animation->Play(core::string("Wave"), 0);
    animation->Play(core::string("Run"), 0);
    // Moving the clock first gives the check on lastUpdateTime its meaning: starting a state
    // stamps it with the current time, here 1.0.
    AdvanceTo(1.0);
    EXPECT_TRUE(animation->Play(core::string("Walk"), 0));
    EXPECT_TRUE(walk->IsEnabled());
    EXPECT_EQ(1.0f, walk->weight);
    EXPECT_EQ(Now(), walk->lastUpdateTime);
    EXPECT_FALSE(run->IsEnabled());
    EXPECT_EQ(0.0f, run->weight);
    EXPECT_TRUE(wave->IsEnabled());

    // Playing again keeps the time and does not restart the clock.
    walk->SetTime(0.7);
    // Puts Walk in the middle of a fade-out, at weight 0.4 on its way to 0 and due to stop there.
    // Playing it again has to undo all of this and leave just the time of 0.7 as it was.
    walk->weight = 0.4f;
    walk->FadeTo(0.0f, 1.0f, true);
    AdvanceTo(2.0);
    animation->Play(core::string("Walk"), 0);
    EXPECT_EQ(0.7, walk->time);
    EXPECT_EQ(1.0f, walk->weight);
    EXPECT_FALSE(walk->IsFading());
    EXPECT_FALSE(walk->HasFlag(AnimationState::kStopWhenFaded));
    // The clock stands at 2.0 while the stamp is still older, since an enabled state is not
    // stamped again.
    EXPECT_LT(walk->lastUpdateTime, Now());
    EXPECT_EQ(0.0f, walk->fadeLength);
    EXPECT_TRUE(reports.empty());
}

TEST_F(AnimationPlayTest, PlayModeFourStopsEveryLayerAndDropsEveryQueuedPlay)
{
    animation->Play(core::string("Wave"), 0);
    // The arguments after the state are queue mode, play mode and fade length. Queue mode 0 makes
    // the clone wait, so there is now one waiting play on layer 1 and one on layer 0.
    AnimationState* queuedWave = animation->QueueState(*wave, 0, 0, 0.0f);
    AnimationState* queuedRun = animation->QueueState(*run, 0, 0, 0.0f);
    ASSERT_EQ(2u, animation->GetQueue().size());

    // Mode 0 drops only the plays of its own layer.
    animation->Play(core::string("Walk"), 0);
    ASSERT_EQ(1u, animation->GetQueue().size());
    EXPECT_EQ(queuedWave, animation->GetQueue()[0].state);
    // The clone of a dropped play is marked for destruction and not deleted on the spot, which is
    // why its flags can still be read here.
    EXPECT_TRUE(queuedRun->HasFlag(AnimationState::kDestroyPending));
    EXPECT_TRUE(queuedRun->IsQueuedClone());
    EXPECT_TRUE(wave->IsEnabled());

    // Run is on layer 0, yet mode 4 also stops Wave on layer 1 and drops the queued play of that
    // layer, which mode 0 had left alone.
    animation->Play(core::string("Run"), 4);
    EXPECT_TRUE(animation->GetQueue().empty());
    EXPECT_TRUE(queuedWave->HasFlag(AnimationState::kDestroyPending));
    EXPECT_FALSE(wave->IsEnabled());
    EXPECT_EQ(0.0f, wave->weight);
    EXPECT_FALSE(walk->IsEnabled());
    EXPECT_TRUE(run->IsEnabled());
}

TEST_F(AnimationPlayTest, FadingInFadesTheLayersOthersOut)
{
    animation->Play(core::string("Walk"), 0);
    animation->CrossFadeState(*run, 0, true, 0.5f);
    EXPECT_TRUE(run->IsEnabled());
    EXPECT_TRUE(run->IsFading());
    EXPECT_FALSE(run->HasFlag(AnimationState::kStopWhenFaded));
    // The speed is the change of weight per second. Run goes from 0 to 1 in 0.5 seconds, so 1 /
    // 0.5 = 2; Walk goes from 1 to 0 in the same time, so -2.
    EXPECT_FLOAT_EQ(2.0f, run->fadeSpeed);
    EXPECT_EQ(0.5f, run->fadeLength);
    EXPECT_TRUE(walk->IsEnabled());
    EXPECT_TRUE(walk->IsFading());
    // Walk stays enabled while it fades out, and this flag is what has it stopped at the end. Run,
    // fading in, must not carry it.
    EXPECT_TRUE(walk->HasFlag(AnimationState::kStopWhenFaded));
    EXPECT_FLOAT_EQ(-2.0f, walk->fadeSpeed);

    // A fade of at most 0.001 is no fade.
    animation->CrossFadeState(*walk, 0, true, 0.001f);
    EXPECT_EQ(1.0f, walk->weight);
    EXPECT_FALSE(walk->IsFading());
    EXPECT_FALSE(run->IsEnabled());
    EXPECT_EQ(0.0f, run->weight);
    // The requested length is stored even though the switch took place at once.
    EXPECT_EQ(0.001f, walk->fadeLength);
}

TEST_F(AnimationPlayTest, AStateOfAnotherComponentIsReportedBeforeAnythingChanges)
{
    // The foreign state bears the same name as one of this component's own, so a check by name
    // would let it through.
    Animation& other = NewAnimation({&NewClip("Walk")}, "Other");
    AnimationState* foreign = other.GetState(core::string("Walk"));
    ASSERT_NE(nullptr, foreign);
    animation->Play(core::string("Walk"), 0);
    animation->Play(core::string("Wave"), 0);
    // Two playing states and one waiting clone give the refused calls something they could
    // disturb.
    animation->QueueState(*run, 0, 0, 0.0f);
    reports.clear();

    // Mode 4 would stop both layers and empty the queue. That the states still play and the queue
    // still holds one entry shows that the owner is checked before anything else happens.
    animation->CrossFadeState(*foreign, 4, true, 0.5f);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("The animation state Walk could not be played because it is not attached to the animation component!\n"
              "You have to provide an animation state that is attached to the same animation component.",
              reports[0].message);
    EXPECT_EQ(kLogModeError, reports[0].mode);
    EXPECT_EQ(animation->GetInstanceID(), reports[0].instanceID);
    EXPECT_TRUE(walk->IsEnabled());
    EXPECT_FALSE(walk->IsFading());
    EXPECT_TRUE(wave->IsEnabled());
    EXPECT_EQ(1u, animation->GetQueue().size());
    EXPECT_FALSE(foreign->IsEnabled());

    reports.clear();
    EXPECT_EQ(nullptr, animation->QueueState(*foreign, 0, 0, 0.0f));
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(0u, reports[0].message.find("The animation state Walk could not be played because it is not attached"));
    EXPECT_EQ(animation->GetInstanceID(), reports[0].instanceID);
    // Three states from SetUp and the clone of Run make four: the refused request added none.
    EXPECT_EQ(4u, animation->GetStates().size());
}

TEST_F(AnimationPlayTest, TheDefaultClipPlaysByItsState)
{
    // No default clip: silent.
    EXPECT_FALSE(animation->PlayDefault(0));
    EXPECT_TRUE(reports.empty());

    // A default clip without a state: one log line per attempt.
    AnimationClip& missing = NewClip("Missing");
    // Makes the clip the default one without attaching it, so no state exists for it.
    animation->SetClip(&missing);
    EXPECT_FALSE(animation->PlayDefault(0));
    EXPECT_FALSE(animation->PlayDefault(4));
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("Default clip could not be found in attached animations list.", reports[0].message);
    EXPECT_EQ(kLogModeLog, reports[0].mode);
    EXPECT_EQ(animation->GetInstanceID(), reports[0].instanceID);

    // This clip does have a state, which is then the one played. The report count stays at 2
    // because success reports nothing.
    animation->SetClip(run->GetClip());
    EXPECT_TRUE(animation->PlayDefault(0));
    EXPECT_TRUE(run->IsEnabled());
    EXPECT_EQ(2u, reports.size());
}

TEST_F(AnimationPlayTest, AQueuedPlayMakesANamedCloneThatSharesTheBinding)
{
    // Lent to Walk so that sharing becomes visible: the clone must hold the same pointer but not
    // the flag that says it owns the table.
    void* table[2] = {nullptr, nullptr};
    walk->curveTable = table;
    walk->layer = 2;
    walk->SetWrapMode(AnimationClip::kWrapLoop);
    // Clears the marks left by the set-up, so the dirty bits can be compared for equality with the
    // one bit that queuing sets.
    animation->ClearDirty(~0u);
    // Here 1 makes Play queue a clone instead of starting Walk. The queue entry gets play mode 0
    // and no fade.
    EXPECT_TRUE(animation->Play(core::string("Walk"), 1));

    ASSERT_EQ(4u, animation->GetStates().size());
    AnimationState* clone = animation->GetStates()[3];
    EXPECT_EQ("Walk - Queued Clone", std::string(clone->GetName().c_str()));
    EXPECT_EQ("Walk", std::string(clone->parentName.c_str()));
    EXPECT_EQ(walk->GetClip(), clone->GetClip());
    EXPECT_EQ(AnimationClip::kWrapLoop, clone->GetWrapMode());
    EXPECT_EQ(2, clone->layer);
    EXPECT_EQ(0u, clone->pendingDirty);
    EXPECT_EQ(static_cast<void*>(table), static_cast<void*>(clone->curveTable));
    EXPECT_FALSE(clone->HasFlag(AnimationState::kOwnsCurveTable));
    EXPECT_TRUE(clone->IsQueuedClone());
    EXPECT_FALSE(clone->IsEnabled());
    EXPECT_EQ(0.0f, clone->weight);
    EXPECT_EQ(Animation::kDirtyResort, animation->GetDirty());
    ASSERT_EQ(1u, animation->GetQueue().size());
    EXPECT_EQ(clone, animation->GetQueue()[0].state);
    EXPECT_EQ(0, animation->GetQueue()[0].playMode);
    EXPECT_EQ(0.0f, animation->GetQueue()[0].fadeLength);
    EXPECT_EQ(4, animation->GetStateCount());
    // The source stays as it was.
    EXPECT_FALSE(walk->IsEnabled());

    // Queue mode 1 plays the clone at once.
    AnimationState* now = animation->QueueState(*run, 1, 0, 0.0f);
    ASSERT_NE(nullptr, now);
    EXPECT_TRUE(now->IsEnabled());
    EXPECT_EQ(1.0f, now->weight);
    // The entry left is the clone of Walk. It sits on layer 2, so the mode 0 play on layer 0 does
    // not drop it.
    EXPECT_EQ(1u, animation->GetQueue().size());
    // The table lives on this function's stack while the states outlive it, so both pointers are
    // cleared before it returns.
    walk->curveTable = nullptr;
    clone->curveTable = nullptr;
}

TEST_F(AnimationPlayTest, AQueuedPlayStartsItsFadeBeforeTheLongestStateOfItsLayerEnds)
{
    struct Case
    {
        double walkTime;
        bool starts;
    };
    // Walk ends at 1.0 and the fade takes 0.3, so the start is due from 1.0 - 0.3 = 0.7. At 0.69
    // there are still 0.31 seconds left and the clone waits; at 0.7 it starts.
    const Case cases[] = {{0.5, false}, {0.69, false}, {0.7, true}, {0.95, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.walkTime);
        // A new component for each case, since a clone that started would change the states and
        // the queue for the next one.
        Animation& component = NewAnimation({&NewClip("Walk"), &NewClip("Run")});
        AnimationState& walking = *component.GetState(core::string("Walk"));
        component.PlayState(walking, 0);
        walking.SetWrapMode(AnimationClip::kWrapOnce);
        AnimationState* clone = component.QueueState(*component.GetState(core::string("Run")), 0, 0, 0.3f);
        ASSERT_NE(nullptr, clone);
        walking.time = c.walkTime;
        // AdvanceQueue answers whether a queued play started in this call.
        EXPECT_EQ(c.starts, component.AdvanceQueue());
        EXPECT_EQ(c.starts, clone->IsEnabled());
        EXPECT_EQ(c.starts ? 0u : 1u, component.GetQueue().size());
        if (c.starts)
        {
            EXPECT_TRUE(clone->IsFading());
            EXPECT_EQ(0.3f, clone->fadeLength);
            EXPECT_TRUE(walking.HasFlag(AnimationState::kStopWhenFaded));
        }
    }
}

TEST_F(AnimationPlayTest, StatesThatNeverEndHoldQueuedPlaysBackForever)
{
    animation->Play(core::string("Walk"), 0);
    animation->Play(core::string("Wave"), 0);
    walk->SetWrapMode(AnimationClip::kWrapOnce);
    wave->SetWrapMode(AnimationClip::kWrapLoop);
    AnimationState* sameLayer = animation->QueueState(*run, 0, 0, 0.0f);
    // The same source is queued twice with different play modes: the first clone waits for layer
    // 0, the second for all layers.
    AnimationState* allLayers = animation->QueueState(*run, 0, 4, 0.0f);

    walk->time = 1.0;
    // The looping wave is on layer 1: it holds only the play of all layers.
    EXPECT_TRUE(animation->AdvanceQueue());
    EXPECT_TRUE(sameLayer->IsEnabled());
    ASSERT_EQ(1u, animation->GetQueue().size());
    EXPECT_EQ(allLayers, animation->GetQueue()[0].state);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(animation->AdvanceQueue());

    wave->Stop();
    // The remaining play was also held by the clone that started on layer 0, so that one has to
    // reach its end as well.
    sameLayer->time = 1.0;
    EXPECT_TRUE(animation->AdvanceQueue());
    EXPECT_TRUE(allLayers->IsEnabled());
    EXPECT_TRUE(animation->GetQueue().empty());
}

TEST_F(AnimationPlayTest, QueuedPlaysStartOneAfterTheOther)
{
    // Nothing plays: the first starts at once, the second waits for it.
    AnimationState* first = animation->QueueState(*walk, 0, 0, 0.0f);
    AnimationState* second = animation->QueueState(*run, 0, 0, 0.0f);
    // Set on the clone itself, to give it an end that the second play can wait for.
    first->SetWrapMode(AnimationClip::kWrapOnce);
    EXPECT_TRUE(animation->AdvanceQueue());
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_FALSE(second->IsEnabled());
    ASSERT_EQ(1u, animation->GetQueue().size());
    first->time = 1.0;
    EXPECT_TRUE(animation->AdvanceQueue());
    EXPECT_TRUE(second->IsEnabled());
    // The first, a clone stopped while enabled, waits for destruction.
    EXPECT_TRUE(first->HasFlag(AnimationState::kDestroyPending));
}

TEST_F(AnimationPlayTest, StopAllMarksEveryCloneAndEmptiesTheQueue)
{
    animation->Play(core::string("Wave"), 0);
    AnimationState* playing = animation->QueueState(*walk, 1, 0, 0.0f);
    AnimationState* waiting = animation->QueueState(*run, 0, 0, 0.0f);
    AnimationState* waitingWave = animation->QueueState(*wave, 0, 0, 0.0f);
    ASSERT_EQ(2u, animation->GetQueue().size());
    // Taking the flag off a waiting clone shows that StopAll sets it again: the loop below expects
    // it on all three.
    waiting->SetFlag(AnimationState::kQueuedClone, false);

    animation->StopAll();
    EXPECT_TRUE(animation->GetQueue().empty());
    for (AnimationState* clone : {playing, waiting, waitingWave})
    {
        EXPECT_TRUE(clone->HasFlag(AnimationState::kDestroyPending));
        EXPECT_TRUE(clone->IsQueuedClone());
    }
    for (const AnimationState* state : animation->GetStates())
        EXPECT_FALSE(state->IsEnabled());
    EXPECT_FALSE(wave->HasFlag(AnimationState::kDestroyPending));
    // StopAll leaves the weight at 1, unlike a play that stops another state, which sets the
    // weight to 0.
    EXPECT_EQ(1.0f, wave->weight);
}
} // namespace
