/*
 * Checks how a legacy animation state keeps time, fades, stops and follows its clip. Times are
 * first tested through the free WrapTime function, then through the state, which holds an
 * unwrapped double time beside a wrapped float one. The wrap mode and the sign of the speed give a
 * stop time, from which the automatic fade-out is measured. Fades change the weight step by step
 * and may end in Stop, which rewinds the state. The last tests follow the link between a clip and
 * its states when the clip reloads, or when either side is destroyed.
 */
#include "tests/Runtime/Animation/AnimationComponentTestSupport.h"

#include <cmath>
#include <limits>

using namespace AnimationTests;

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One row of the wrap table. The mode is a plain integer so that values outside the known modes,
// such as 3, 9 and -1, can be passed too.
struct WrapCase
{
    int32_t mode;
    float start;
    float end;
    float t;
    float expected;
};

TEST(WrapTime, MapsTimesByModeInSinglePrecision)
{
    // Loop takes the remainder from the start of the range: for [1, 3] and t 6.5 the offset 5.5
    // leaves 1.5 after two cycles of length 2, giving 2.5. Ping-pong runs back on every second
    // pass: for [1, 2] and t 2.5 the offset 1.5 is mirrored to 0.5, giving 1.5.
    const WrapCase cases[] = {
        // default: never mapped
        {0, 0.0f, 1.0f, 0.5f, 0.5f},
        {0, 0.0f, 1.0f, 2.5f, 2.5f},
        {0, 0.0f, 1.0f, -0.5f, -0.5f},
        // once and clamp forever: clamped to the ends, inside unchanged
        {1, 0.0f, 1.0f, 0.25f, 0.25f},
        {1, 0.0f, 1.0f, 1.0f, 1.0f},
        {1, 0.0f, 1.0f, 7.0f, 1.0f},
        {1, 0.5f, 1.0f, -3.0f, 0.5f},
        {8, 0.0f, 2.0f, 2.0f, 2.0f},
        {8, 0.0f, 2.0f, 9.0f, 2.0f},
        {8, 1.0f, 2.0f, 0.0f, 1.0f},
        // loop: end wraps to start, several cycles, negative times
        {2, 0.0f, 1.0f, 1.0f, 0.0f},
        {2, 0.0f, 1.0f, 2.25f, 0.25f},
        {2, 0.0f, 1.0f, -0.25f, 0.75f},
        {2, 0.0f, 1.0f, 5.5f, 0.5f},
        {2, 1.0f, 3.0f, 6.5f, 2.5f},
        {2, 1.0f, 3.0f, 0.0f, 2.0f},
        // ping-pong
        {4, 0.0f, 1.0f, 0.5f, 0.5f},
        {4, 0.0f, 1.0f, 1.0f, 1.0f},
        {4, 0.0f, 1.0f, 1.25f, 0.75f},
        {4, 0.0f, 1.0f, 2.25f, 0.25f},
        {4, 0.0f, 1.0f, 3.5f, 0.5f},
        {4, 0.0f, 1.0f, -0.25f, 0.25f},
        {4, 1.0f, 2.0f, 2.5f, 1.5f},
        // values outside the list: unchanged
        {3, 0.0f, 1.0f, 2.5f, 2.5f},
        {3, 0.0f, 1.0f, -1.0f, -1.0f},
        {9, 0.0f, 1.0f, 2.5f, 2.5f},
        {-1, 0.0f, 1.0f, 2.5f, 2.5f},
        // an empty range has nowhere to wrap to
        {2, 0.5f, 0.5f, 0.5f, 0.5f},
        {2, 0.5f, 0.5f, 3.0f, 0.5f},
        {4, 0.5f, 0.5f, -3.0f, 0.5f},
    };
    for (const WrapCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " [" << c.start << ", " << c.end << "] t " << c.t);
        const float wrapped = WrapTime(c.start, c.end, c.mode, c.t);
        // A remainder by the length of an empty range would be NaN, so this is checked on its own
        // and reported as such.
        EXPECT_FALSE(std::isnan(wrapped));
        EXPECT_FLOAT_EQ(c.expected, wrapped);
    }
}

class AnimationStateTest : public AnimationComponentTest
{
};

TEST_F(AnimationStateTest, StopTimeFollowsModeAndSpeedSign)
{
    AnimationClip& clip = NewClip("Walk", 2.0f);
    struct Case
    {
        int32_t mode;
        float speed;
        float expected;
    };
    // Modes 0 and 1 stop at the end of the range, or at its start when the speed is negative. The
    // other modes never stop, which is expressed as an infinity with the sign of the speed. Speed
    // 0 counts as forward, so its stop time is 2 and not 0.
    const Case cases[] = {
        {0, 1.0f, 2.0f},        {1, 1.0f, 2.0f},      {0, -1.0f, 0.0f},       {1, -0.5f, 0.0f},
        {0, 0.0f, 2.0f},        {2, 1.0f, kInfinity}, {2, -1.0f, -kInfinity}, {4, 1.0f, kInfinity},
        {8, -1.0f, -kInfinity}, {3, 1.0f, kInfinity}, {-1, 1.0f, kInfinity},  {-1, -1.0f, -kInfinity},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " speed " << c.speed);
        AnimationState state;
        state.Init(core::string("Walk"), &clip, 0, 0.0);
        // The speed is a plain field, and writing it leaves the stop time alone. SetWrapMode comes
        // afterwards so that the stop time is worked out from the new speed.
        state.speed = c.speed;
        state.SetWrapMode(c.mode);
        EXPECT_EQ(c.expected, state.stopTime);
    }
}

TEST_F(AnimationStateTest, InitTakesTheClipAndResetsThePlayFields)
{
    AnimationClip& plain = NewClip("Walk", 2.0f);
    AnimationClip& withEvents = NewClip("Jump", 3.0f, {0.5f});
    AnimationState state;
    state.Init(core::string("Walk"), &plain, 1, 5.0);
    EXPECT_FALSE(state.HasFlag(AnimationState::kClipHasEvents));
    EXPECT_EQ(1u, plain.GetAnimationStates().size());

    // A state played and then moved to another clip.
    state.SetEnabled(true);
    state.weight = 0.7f;
    state.SetTime(1.5);
    state.layer = 3;
    state.speed = -2.0f;
    state.fadeLength = 0.5f;
    state.eventCursor = 4;
    // Cleared so that the value 3 found after the second Init can only have been set by that call.
    state.pendingDirty = 0;
    state.flags |= AnimationState::kOwnsCurveTable | AnimationState::kQueuedClone | AnimationState::kDestroyPending |
                   AnimationState::kFading | AnimationState::kAutoFadeStarted | AnimationState::kNoEventInDirection;
    state.Init(core::string("Jump"), &withEvents, 2, 7.0);

    EXPECT_EQ(&withEvents, state.GetClip());
    EXPECT_EQ("Jump", std::string(state.GetName().c_str()));
    // Init with another clip moves the state from one clip's list to the other's; it must not stay
    // in both.
    EXPECT_TRUE(plain.GetAnimationStates().empty());
    ASSERT_EQ(1u, withEvents.GetAnimationStates().size());
    EXPECT_EQ(&state, withEvents.GetAnimationStates().front()->GetOwner());
    EXPECT_EQ(0.0f, state.rangeStart);
    EXPECT_EQ(3.0f, state.rangeEnd);
    EXPECT_EQ(0.0f, state.weight);
    EXPECT_EQ(0.0, state.time);
    EXPECT_EQ(0.0f, state.wrappedTime);
    EXPECT_EQ(0.0f, state.fadeLength);
    EXPECT_EQ(-1, state.eventCursor);
    // Init's last argument becomes the time of the last update, while the play time itself
    // restarts at 0.
    EXPECT_EQ(7.0, state.lastUpdateTime);
    EXPECT_EQ(0, state.layer);
    EXPECT_EQ(1.0f, state.speed);
    EXPECT_EQ(2, state.GetWrapMode());
    EXPECT_EQ(kInfinity, state.stopTime);
    EXPECT_EQ(3u, state.pendingDirty);
    // Of the flags set above, only ownership of the curve table survives Init. The queued-clone,
    // destroy, fade and event-direction flags are dropped, and the other two come from the new
    // clip having an event and from the time being reset.
    EXPECT_EQ(AnimationState::kOwnsCurveTable | AnimationState::kClipHasEvents | AnimationState::kTimeWasSet,
              state.flags);
    // The table was never allocated; the state must not free it.
    state.SetFlag(AnimationState::kOwnsCurveTable, false);

    // Without a clip it leaves the last clip's list.
    state.Init(core::string("None"), nullptr, 1, 8.0);
    EXPECT_EQ(nullptr, state.GetClip());
    EXPECT_TRUE(withEvents.GetAnimationStates().empty());
    EXPECT_FALSE(state.HasFlag(AnimationState::kClipHasEvents));
}

TEST_F(AnimationStateTest, TimeAndNormalizedTime)
{
    AnimationClip& clip = NewClip("Walk", 2.0f);
    AnimationState state;
    state.Init(core::string("Walk"), &clip, 2, 0.0);
    // Both flags are put the wrong way round first, so the checks below prove that setting a time
    // changes each of them.
    state.flags &= ~AnimationState::kTimeWasSet;
    state.flags |= AnimationState::kNoEventInDirection;

    state.SetNormalizedTime(0.5f);
    EXPECT_EQ(1.0, state.time);
    EXPECT_EQ(1.0f, state.wrappedTime);
    EXPECT_TRUE(state.HasFlag(AnimationState::kTimeWasSet));
    EXPECT_FALSE(state.HasFlag(AnimationState::kNoEventInDirection));
    EXPECT_FLOAT_EQ(0.5f, state.GetNormalizedTime());

    state.SetTime(5.0);
    EXPECT_EQ(5.0, state.time);
    // The raw time keeps counting past the end while the wrapped one loops: 5 in a range of length
    // 2 leaves 1. The normalized time is taken from the raw value, 5 / 2 = 2.5.
    EXPECT_EQ(1.0f, state.wrappedTime);
    EXPECT_FLOAT_EQ(2.5f, state.GetNormalizedTime());

    // Changing the wrap mode maps the same time anew.
    state.SetWrapMode(1);
    // The raw time is still 5; once clamps it to the end of the range, 2, where loop had given 1.
    EXPECT_EQ(2.0f, state.wrappedTime);
    EXPECT_EQ(2.0f, state.stopTime);
}

TEST_F(AnimationStateTest, NormalizedTimeOfARangeEndingAtZeroIsZero)
{
    AnimationClip& clip = NewClip("Pose", 0.0f);
    AnimationState state;
    state.Init(core::string("Pose"), &clip, 1, 0.0);
    // The premise of the test: the normalized time divides by the range end, so 0 needs a case of
    // its own. Reading gives 0 whatever the time is, and writing 1 gives 1 * 0 = 0.
    ASSERT_EQ(0.0f, state.rangeEnd);
    state.SetTime(0.25);
    EXPECT_EQ(0.0f, state.GetNormalizedTime());
    state.SetNormalizedTime(1.0f);
    EXPECT_EQ(0.0, state.time);
}

TEST_F(AnimationStateTest, StopKeepsTheWeightAndMarksOnlyAnEnabledQueuedClone)
{
    AnimationClip& clip = NewClip("Walk", 2.0f);
    // Runs all four combinations, since the destroy mark needs both conditions: a clone that was
    // not enabled stays unmarked, and so does an enabled state that is no clone.
    for (const bool enabled : {false, true})
        for (const bool clone : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "enabled " << enabled << " clone " << clone);
            AnimationState state;
            state.Init(core::string("Walk"), &clip, 1, 0.0);
            state.SetEnabled(enabled);
            state.SetFlag(AnimationState::kQueuedClone, clone);
            state.weight = 0.6f;
            state.SetTime(1.5);
            // Starts a fade that would stop the state at its end, so that Stop has both fade flags
            // to clear.
            state.FadeTo(0.0f, 1.0f, true);
            state.flags &= ~AnimationState::kTimeWasSet;
            state.flags |= AnimationState::kNoEventInDirection;

            state.Stop();
            EXPECT_EQ(enabled && clone, state.HasFlag(AnimationState::kDestroyPending));
            EXPECT_FALSE(state.IsEnabled());
            EXPECT_FALSE(state.IsFading());
            EXPECT_FALSE(state.HasFlag(AnimationState::kStopWhenFaded));
            EXPECT_FALSE(state.HasFlag(AnimationState::kNoEventInDirection));
            EXPECT_TRUE(state.HasFlag(AnimationState::kTimeWasSet));
            EXPECT_EQ(0.0, state.time);
            EXPECT_EQ(0.0f, state.wrappedTime);
            // The weight is the one play value that Stop leaves alone; time and wrapped time go
            // back to 0.
            EXPECT_EQ(0.6f, state.weight);
        }
}

TEST_F(AnimationStateTest, EnablingTakesTheCurrentTime)
{
    AnimationClip& clip = NewClip("Walk");
    AnimationState state;
    state.Init(core::string("Walk"), &clip, 1, 0.0);
    AdvanceTo(0.25);
    state.SetEnabled(true);
    EXPECT_EQ(Now(), state.lastUpdateTime);
    // Guards the check above: had the clock not moved from 0, the time left by Init would pass as
    // well.
    EXPECT_GT(state.lastUpdateTime, 0.0);
    const double enabledAt = state.lastUpdateTime;
    AdvanceTo(0.5);
    // Already enabled: the time of the last advance stays.
    state.SetEnabled(true);
    EXPECT_EQ(enabledAt, state.lastUpdateTime);
}

TEST_F(AnimationStateTest, FadeToPicksItsSpeed)
{
    struct Case
    {
        float weight;
        float target;
        float length;
        float expectedSpeed;
    };
    // The speed is the distance divided by the length: (0 - 1) / 0.25 = -4. For lengths up to
    // 0.001 the distance is multiplied by 100000 instead, so going from 1 to 0.5 gives -50000. A
    // distance as small as 0.00005 counts as none and gets the fixed speed 100000, since a speed
    // near 0 would hardly reach its target.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 2.0f},
        {1.0f, 0.0f, 0.25f, -4.0f},
        {0.0f, 1.0f, 0.002f, 500.0f},
        // a length of at most 0.001 fades in one step
        {0.0f, 1.0f, 0.001f, 100000.0f},
        {1.0f, 0.5f, 0.0f, -50000.0f},
        // nothing to fade: the floor makes it end at the next update
        {0.5f, 0.5f, 1.0f, 100000.0f},
        {0.5f, 0.50005f, 1.0f, 100000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.weight << " to " << c.target << " over " << c.length);
        // No Init and no clip are needed here: choosing the speed uses just the weight, the target
        // and the length.
        AnimationState state;
        state.weight = c.weight;
        state.FadeTo(c.target, c.length, false);
        EXPECT_FLOAT_EQ(c.expectedSpeed, state.fadeSpeed);
        EXPECT_EQ(c.target, state.fadeTarget);
        EXPECT_TRUE(state.IsFading());
        EXPECT_FALSE(state.HasFlag(AnimationState::kStopWhenFaded));
    }
}

TEST_F(AnimationStateTest, ASecondFadeTowardTheSameTargetKeepsTheFasterSpeed)
{
    AnimationState state;
    state.FadeTo(1.0f, 0.5f, false);
    ASSERT_FLOAT_EQ(2.0f, state.fadeSpeed);
    state.SetFlag(AnimationState::kAutoFadeStarted, true);
    // Over 2 seconds the speed would be 0.5, so the running 2 is kept. The flags still follow the
    // newer call: stop-when-faded is taken over and the automatic-fade mark is cleared.
    state.FadeTo(1.0f, 2.0f, true);
    EXPECT_FLOAT_EQ(2.0f, state.fadeSpeed);
    EXPECT_TRUE(state.HasFlag(AnimationState::kStopWhenFaded));
    EXPECT_FALSE(state.HasFlag(AnimationState::kAutoFadeStarted));
    // A faster one replaces it, and so does any fade toward another target.
    state.FadeTo(1.0f, 0.1f, false);
    EXPECT_FLOAT_EQ(10.0f, state.fadeSpeed);
    state.weight = 0.5f;
    state.FadeTo(0.0f, 2.0f, false);
    // (0 - 0.5) / 2 = -0.25 is slower than the running 10, but speeds are compared only between
    // fades toward the same target.
    EXPECT_FLOAT_EQ(-0.25f, state.fadeSpeed);
    // Not fading any more: the slower speed is taken.
    state.flags &= ~AnimationState::kFading;
    // The old target and a fast speed are left in the fields while the fading flag is off. This
    // shows that the flag, and not leftover values, decides whether a fade is running.
    state.weight = 0.0f;
    state.fadeTarget = 1.0f;
    state.fadeSpeed = 10.0f;
    state.FadeTo(1.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(1.0f, state.fadeSpeed);
}

TEST_F(AnimationStateTest, UpdateFadeEndsOnStrictOvershootOnly)
{
    AnimationClip& clip = NewClip("Walk");
    AnimationState state;
    state.Init(core::string("Walk"), &clip, 1, 0.0);
    state.SetEnabled(true);
    state.weight = 0.0f;
    state.FadeTo(1.0f, 1.0f, false);

    // UpdateFade takes a snap switch and the frame's delta, and returns true only when the fade
    // has stopped the state. Here the speed is 1, so half a second adds 0.5.
    EXPECT_FALSE(state.UpdateFade(false, 0.5f));
    EXPECT_FLOAT_EQ(0.5f, state.weight);
    // Exactly at the target: still fading.
    EXPECT_FALSE(state.UpdateFade(false, 0.5f));
    EXPECT_EQ(1.0f, state.weight);
    EXPECT_TRUE(state.IsFading());
    // This step would reach 1.25. Going past the target ends the fade and sets the weight to
    // exactly 1, but the result is still false because the fade was started without stop.
    EXPECT_FALSE(state.UpdateFade(false, 0.25f));
    EXPECT_EQ(1.0f, state.weight);
    EXPECT_FALSE(state.IsFading());
    EXPECT_TRUE(state.IsEnabled());

    // Fading out with stop: the state stops and keeps its last wrapped time.
    state.SetTime(0.75);
    state.FadeTo(0.0f, 0.5f, true);
    // At speed -2 the weight lands on exactly 0, which does not end the fade yet; the tiny step
    // after it overshoots and stops the state.
    EXPECT_FALSE(state.UpdateFade(false, 0.5f));
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_TRUE(state.UpdateFade(false, 0.001f));
    EXPECT_EQ(0.0f, state.weight);
    // Stopping resets the time to 0, so the last wrapped time has to be saved before that or the
    // final pose's time would be lost.
    EXPECT_EQ(0.75f, state.finalWrappedTime);
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(0.0, state.time);

    // A snap ends any fade at once.
    state.SetEnabled(true);
    state.FadeTo(1.0f, 10.0f, true);
    // With a delta of 0 the fade could not move by itself; the snap alone takes the weight from 0
    // to 1. The result is true because this fade was asked to stop the state.
    EXPECT_TRUE(state.UpdateFade(true, 0.0f));
    EXPECT_EQ(1.0f, state.weight);
}

TEST_F(AnimationStateTest, AutomaticFadeOutStartsWithTheOvershootAndTheFrameDelta)
{
    AnimationClip& clip = NewClip("Walk", 2.0f);
    AnimationState state;
    state.Init(core::string("Walk"), &clip, 1, 0.0);
    state.SetEnabled(true);
    state.weight = 1.0f;
    state.fadeLength = 0.5f;

    // With a stop time of 2 and a fade length of 0.5 the fade-out begins at 1.5, so nothing may
    // happen yet at 1.4.
    state.time = 1.4;
    EXPECT_FALSE(state.UpdateAutoFade(0.1f));
    EXPECT_FALSE(state.IsFading());
    EXPECT_EQ(1.0f, state.weight);

    // 0.1 past the start of the fade-out (stop time 2 - fade 0.5), computed
    // in double precision: speed -2 moves the weight by 0.1 and then 0.05.
    state.time = 1.6;
    EXPECT_FALSE(state.UpdateAutoFade(0.05f));
    EXPECT_TRUE(state.HasFlag(AnimationState::kAutoFadeStarted));
    EXPECT_TRUE(state.HasFlag(AnimationState::kStopWhenFaded));
    EXPECT_FLOAT_EQ(-2.0f, state.fadeSpeed);
    // 1 - 2 * 0.1 - 2 * 0.05 = 0.7. Counting the overshoot makes the weight independent of where
    // in the frame the fade-out began.
    EXPECT_NEAR(0.7f, state.weight, 1e-5f);

    // Later frames only fade on.
    state.time = 1.65;
    EXPECT_FALSE(state.UpdateAutoFade(0.05f));
    // The overshoot is charged only once, when the fade starts; this frame takes off just 2 *
    // 0.05.
    EXPECT_NEAR(0.6f, state.weight, 1e-5f);
    state.time = 2.0;
    // Taking 2 * 0.4 from 0.6 goes below 0, so the fade ends and stops the state, although the
    // time has only reached the stop time and not passed it.
    EXPECT_TRUE(state.UpdateAutoFade(0.4f));
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(0.0f, state.weight);
}

TEST_F(AnimationStateTest, TheOvershootOfALongPlayIsTakenInDoublePrecision)
{
    // Far from 0 a float cannot hold the play time to a tenth; the overshoot
    // of 0.1 must still move the weight by exactly 0.2 at speed -2.
    AnimationState state;
    state.rangeEnd = 100001.0f;
    // Without Init the range end is written by hand, and the mode has to be set after it because
    // SetWrapMode derives the stop time from the range. The fade-out then begins at 100000.5.
    state.SetWrapMode(AnimationClip::kWrapOnce);
    state.SetEnabled(true);
    state.weight = 1.0f;
    state.fadeLength = 0.5f;
    state.time = 100000.6;
    EXPECT_FALSE(state.UpdateAutoFade(0.05f));
    EXPECT_NEAR(0.7f, state.weight, 1e-4f);
}

TEST_F(AnimationStateTest, AutomaticFadeOutWithoutFadeLengthStopsAtTheEnd)
{
    AnimationClip& clip = NewClip("Walk", 1.0f);
    struct Case
    {
        float speed;
        double time;
        bool stops;
    };
    // The end itself does not stop the state; the time has to pass it. Forward play has to go
    // beyond 1 and backward play below 0, so 1.0 is still playing while 1.001 and -0.001 stop.
    const Case cases[] = {
        {1.0f, 0.999, false}, {1.0f, 1.0, false}, {1.0f, 1.001, true}, {-1.0f, 0.001, false}, {-1.0f, -0.001, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " time " << c.time);
        AnimationState state;
        state.Init(core::string("Walk"), &clip, 0, 0.0);
        state.speed = c.speed;
        state.SetWrapMode(0);
        state.SetEnabled(true);
        state.weight = 1.0f;
        state.time = c.time;
        EXPECT_EQ(c.stops, state.UpdateAutoFade(0.016f));
        EXPECT_EQ(!c.stops, state.IsEnabled());
    }
    // Looping states never fade out by themselves.
    AnimationState looping;
    looping.Init(core::string("Walk"), &clip, 2, 0.0);
    looping.SetEnabled(true);
    looping.time = 50.0;
    // A looping state's stop time is infinite, so even 50 seconds into a one-second clip there is
    // no end to pass.
    EXPECT_FALSE(looping.UpdateAutoFade(0.016f));
    EXPECT_TRUE(looping.IsEnabled());
}

TEST_F(AnimationStateTest, TheClipHookRefreshesAndForgetsStates)
{
    AnimationClip& clip = NewClip("Walk", 1.0f);
    // Taken while the clip still exists; after it is destroyed, the id is the way to ask for it
    // without touching the dead object.
    const int32_t clipID = clip.GetInstanceID();
    AnimationState first;
    AnimationState second;
    first.Init(core::string("Walk"), &clip, 1, 0.0);
    second.Init(core::string("Walk 2"), &clip, 1, 0.0);
    // Cleared after Init so that the later check sees only what the clip's reload has marked.
    first.pendingDirty = second.pendingDirty = 0;

    clip.m_FloatCurves.clear();
    clip.m_FloatCurves.push_back(MakeFloatCurve({{0.5f, 0.0f}, {4.0f, 1.0f}}));
    clip.m_Events.push_back(MakeEvent(1.0f));
    // Changing curves and events directly does not tell the states. Loading does: the range then
    // follows the new keys, from 0.5 to 4, and the event flag appears.
    clip.AfterLoad(0);
    for (const AnimationState* state : {&first, &second})
    {
        EXPECT_EQ(0.5f, state->rangeStart);
        EXPECT_EQ(4.0f, state->rangeEnd);
        EXPECT_TRUE(state->HasFlag(AnimationState::kClipHasEvents));
        EXPECT_EQ(AnimationState::kDirtyRebind, state->pendingDirty);
    }

    DestroySingleObject(&clip);
    EXPECT_EQ(nullptr, GetObjectTable()->Find(clipID));
    for (AnimationState* state : {&first, &second})
    {
        EXPECT_EQ(nullptr, state->GetClip());
        EXPECT_FALSE(state->HasFlag(AnimationState::kClipHasEvents));
        // The states outlive their clip here, so each one must have let go of both the clip
        // pointer and the list link.
        EXPECT_FALSE(state->GetClipNode().IsInList());
    }
}

TEST_F(AnimationStateTest, ADestroyedStateLeavesItsClipsList)
{
    AnimationClip& clip = NewClip("Walk");
    AnimationState kept;
    kept.Init(core::string("Walk"), &clip, 1, 0.0);
    {
        // The inner scope destroys this state first; its destructor has to unlink it, or the
        // clip's list would keep a dangling node.
        AnimationState gone;
        gone.Init(core::string("Walk"), &clip, 1, 0.0);
        EXPECT_EQ(2u, clip.GetAnimationStates().size());
    }
    ASSERT_EQ(1u, clip.GetAnimationStates().size());
    EXPECT_EQ(&kept, clip.GetAnimationStates().front()->GetOwner());
}
} // namespace
