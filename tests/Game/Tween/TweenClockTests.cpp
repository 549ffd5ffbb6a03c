/*
 * Steps single tweens through scene frames and compares the clock they keep, the events they fire
 * and the values they show with exact literals. Most tests make a tween with RecordedTween, run
 * Frame or Frames (0.25 seconds a frame unless a length is given), then take the recorded events
 * and ticks, which empties both records. Tests that loop over cases share those records, so each
 * pass has to clear what it leaves behind. StepSideBySide calls Update itself instead, so that the
 * same runs can be stepped together and alone. Times are binary fractions such as 0.25, which is
 * why floats can be compared for equality.
 */
#include "tests/Game/Tween/TweenSceneTestSupport.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace TweenTests
{
namespace
{
using TweenEngine::LoopType;
using TweenEngine::TweenState;
using Strings = std::vector<std::string>;
using Floats = std::vector<float>;

class TweenClock : public TweenSceneTest
{
protected:
    // The iteration-end and completion events taken so far.
    static Strings TakeEndEvents()
    {
        // Taking empties the whole record, so begin and start events are dropped here for good and
        // not left for a later TakeEvents.
        Strings ends;
        for (const std::string& event : TakeEvents())
            if (event.starts_with("IterationEnd") || event.starts_with("Complete"))
                ends.push_back(event);
        return ends;
    }
};

// Start events carry the time before the step and end events the time after it. Frame 5 takes the
// clock from 1 to 1.25 and records IterationStart@1; frame 8 reaches 2 and records IterationEnd@2
// and Complete@2.
TEST_F(TweenClock, TwoIterationsFireTheirStartAndEndEvents)
{
    Tween* tween = RecordedTween(1.0f, TweenConfig::New()->SetIterations(2));
    ASSERT_NE(tween, nullptr);
    // One row for each frame of 0.25, so two iterations of 1 second need eight rows. An empty row
    // demands that its frame fires nothing.
    const Strings expected[] = {
        {"Init@0", "Begin@0", "IterationStart@0"}, {}, {}, {"IterationEnd@1"}, {"IterationStart@1"}, {}, {},
        {"IterationEnd@2", "Complete@2"},
    };
    for (const Strings& events : expected)
    {
        Frame();
        EXPECT_EQ(TakeEvents(), events) << "at " << tween->totalElapsed;
    }
    EXPECT_EQ(tween->state, TweenState::Destroyed);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
    // The tween has left the manager's list by now, so one more frame must not fire its end events
    // again.
    Frame();
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(TweenClock, PingPongShowsExactValuesAtEveryBoundary)
{
    const struct
    {
        int32_t iterations;
        double frame;
        // The number of values is also the number of frames to run. It has to cover the whole
        // tween, since the state is expected to be Destroyed afterwards: 2 iterations / 0.5 = 4
        // values.
        Floats ticks;
    } cases[] = {
        {2, 0.5, {0.5f, 1.0f, 1.0f, 0.0f}},
        {2, 0.25, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.5f, 0.25f, 0.0f}},
        // The third iteration rises again from its exact start.
        {3, 0.25, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.5f, 0.25f, 0.0f, 0.0f, 0.5f, 0.75f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.iterations << " iterations, frames of " << c.frame);
        Tween* tween = RecordedTween(1.0f, TweenConfig::New()->SetIterations(c.iterations, LoopType::PingPong));
        Frames(int(c.ticks.size()), c.frame);
        EXPECT_EQ(TakeTicks(), c.ticks);
        EXPECT_EQ(tween->state, TweenState::Destroyed);
        TakeEvents();
    }
}

TEST_F(TweenClock, EndlessTweenNeverCompletesAndIgnoresComplete)
{
    for (const LoopType loop : {LoopType::Restart, LoopType::PingPong})
    {
        SCOPED_TRACE(int(loop));
        Tween* tween = RecordedTween(1.0f, TweenConfig::New()->SetIterations(-1, loop));
        EXPECT_EQ(tween->totalDuration, std::numeric_limits<float>::infinity());
        // 41 frames of 0.25 make 10.25, a quarter into the eleventh iteration, so 10 iterations
        // are complete and the clock doesn't stand on a boundary when Complete is called.
        Frames(41);
        EXPECT_EQ(tween->state, TweenState::Running);
        EXPECT_EQ(tween->totalElapsed, 10.25f);
        EXPECT_EQ(tween->completedIterations, 10);
        Guarded([&] { tween->Complete(); });
        EXPECT_EQ(tween->state, TweenState::Running);
        EXPECT_EQ(tween->totalElapsed, 10.25f);
        for (const std::string& event : TakeEvents())
            EXPECT_EQ(event.find("Complete"), std::string::npos) << event;
        // An endless tween doesn't end by itself. Left running, it would go on adding to the
        // records while the next loop type is tested.
        Guarded([&] { tween->Destroy(); });
        Frame();
        TakeTicks();
    }
}

TEST_F(TweenClock, DelayCountsFrameTimeAndHoldsTheClockAtZero)
{
    // Frames of 0.25 reach the tween as 0.5 at time scale 2; the delay of
    // 0.5 still takes two frames.
    Tween* tween = RecordedTween(4.0f, TweenConfig::New()->SetDelay(0.5f)->SetTimeScale(2));
    EXPECT_EQ(tween->timeScale, 2.0f);
    // Two frames of unscaled time, 2 x 0.25, use up the delay. If the delay ran on scaled time,
    // one frame would do and the second value would already be 0.5.
    const float elapsed[] = {0.0f, 0.0f, 0.5f, 1.0f};
    for (const float expected : elapsed)
    {
        Frame();
        EXPECT_EQ(tween->totalElapsed, expected);
    }
    // The two frames spent in the delay leave no tick, and the start events still carry time 0
    // because the clock hadn't moved.
    EXPECT_EQ(TakeTicks(), (Floats{0.5f, 1.0f}));
    EXPECT_EQ(TakeEvents(), (Strings{"Init@0", "Begin@0", "IterationStart@0"}));
}

TEST_F(TweenClock, ReversedAndPlayedAfterCompletionRunsBackAndBeginsAgain)
{
    Tween* tween = RecordedTween(1.0f, TweenConfig::New());
    // By default a tween is destroyed when it completes, as the tests above expect. Kept, it can
    // be reversed and played once more.
    tween->autoRemoveOnComplete = false;
    Frames(2, 0.5);
    EXPECT_EQ(TakeEvents(), (Strings{"Init@0", "Begin@0", "IterationStart@0", "IterationEnd@1", "Complete@1"}));
    ASSERT_EQ(tween->state, TweenState::Complete);
    // Stays listed and untouched while complete.
    Frame();
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 1);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(TakeTicks(), (Floats{0.5f, 1.0f}));

    Guarded(
        [&]
        {
            tween->Reverse();
            tween->Play();
        });
    Frames(2, 0.5);
    // The first update after the boundary shows the iteration's exact start.
    EXPECT_EQ(TakeEvents(), (Strings{"Begin@1", "IterationStart@1", "IterationEnd@0", "Complete@0"}));
    // The clock goes from 1 to 0.5 to 0, but the step to 0.5 shows the exact start, so 0.5 is
    // never recorded. Init is missing from the second run's events, while Begin fires again.
    EXPECT_EQ(TakeTicks(), (Floats{1.0f, 0.0f}));
    EXPECT_EQ(tween->state, TweenState::Complete);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 1);
}

TEST_F(TweenClock, StepThatEndsTheClockRightAfterABoundaryShowsTheEnd)
{
    // Frames as long as an iteration: every other step follows a boundary,
    // and the last of them also ends the clock, so no next iteration is
    // there whose start to show.
    const struct
    {
        int32_t iterations;
        LoopType loop;
        bool reversed;
        Floats ticks;
        Strings ends;
    } cases[] = {
        {2, LoopType::Restart, false, {0.25f, 0.25f}, {"IterationEnd@0.25", "IterationEnd@0.5", "Complete@0.5"}},
        {2, LoopType::PingPong, false, {0.25f, 0.0f}, {"IterationEnd@0.25", "IterationEnd@0.5", "Complete@0.5"}},
        // The step after the first boundary still shows its iteration's start.
        {4,
         LoopType::Restart,
         false,
         {0.25f, 0.0f, 0.25f, 0.25f},
         {"IterationEnd@0.25", "IterationEnd@0.75", "IterationEnd@1", "Complete@1"}},
        {2, LoopType::Restart, true, {0.0f, 0.0f}, {"IterationEnd@0.25", "IterationEnd@0", "Complete@0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.iterations << " iterations, loop " << int(c.loop)
                                        << (c.reversed ? ", reversed" : ""));
        // Started paused, so that no frame can move the clock before the direction and the
        // position are set.
        Tween* tween = RecordedTween(0.25f, TweenConfig::New()->SetIterations(c.iterations, c.loop)->StartPaused());
        Guarded(
            [&]
            {
                if (c.reversed)
                {
                    tween->Reverse();
                    // A reversed tween ends at 0, where a new one stands. It has to be moved to
                    // the far end first to have anything to play: here 2 x 0.25 = 0.5.
                    tween->GoTo(tween->totalDuration);
                }
                tween->Play();
            });
        // Drops whatever the set-up recorded, such as the value applied by GoTo, so that only the
        // frames are compared.
        TakeEvents();
        TakeTicks();
        Frames(int(c.ticks.size()));
        EXPECT_EQ(TakeTicks(), c.ticks);
        EXPECT_EQ(TakeEndEvents(), c.ends);
        EXPECT_EQ(tween->state, TweenState::Destroyed);
    }
}

// A tween that stands at its end and is played gets one step that shows the end value and
// completes, without moving the clock or wrapping round to the other end.
TEST_F(TweenClock, PlayedAgainWhenCompleteItKeepsItsEnd)
{
    for (const bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed ? "reversed" : "forwards");
        Tween* tween = RecordedTween(1.0f, TweenConfig::New()->StartPaused());
        tween->autoRemoveOnComplete = false;
        Guarded(
            [&]
            {
                if (reversed)
                {
                    tween->Reverse();
                    tween->GoTo(1.0f);
                }
                tween->Play();
            });
        Frames(2, 0.5);
        ASSERT_EQ(tween->state, TweenState::Complete);
        const float end = reversed ? 0.0f : 1.0f;
        // Only the last value matters here; the reversed run has further ones before it, from the
        // jump to 1 on.
        EXPECT_EQ(TakeTicks().back(), end);
        TakeEvents();
        // Done twice, to show that the repeated completion leaves the tween fit to be played yet
        // again.
        for (int again = 0; again < 2; ++again)
        {
            Guarded([&] { tween->Play(); });
            Frame();
            EXPECT_EQ(TakeTicks(), Floats{end});
            EXPECT_EQ(tween->state, TweenState::Complete);
            EXPECT_EQ(tween->totalElapsed, end);
        }
        // It stood at its end already: it completes again, but no iteration
        // ends.
        const std::string at = reversed ? "@0" : "@1";
        EXPECT_EQ(TakeEndEvents(), (Strings{"Complete" + at, "Complete" + at}));
        Guarded([&] { tween->Destroy(); });
        Frame();
    }
}

// Turning events off silences the callbacks only: the clock, the properties and the removal on
// completion go on as usual.
TEST_F(TweenClock, WithEventsOffNothingFiresButTheClockAndPropertiesRun)
{
    Tween* tween = RecordedTween(1.0f, TweenConfig::New());
    // Fetched before the first frame, because the tween is destroyed by the time the count is
    // read. The first property of a recorded tween is its TickRecorder, which the cast at the end
    // relies on.
    TweenEngine::TweenProperty* recorder = (*tween->AllTweenProperties())[0];
    tween->allowEvents = false;
    Frames(2);
    // With events off this flag stays false while the tween runs, so it can't be what tells
    // whether the properties were prepared. The count at the end would grow with each frame if it
    // were.
    EXPECT_FALSE(tween->didBegin);
    Frames(2);
    EXPECT_EQ(TakeTicks(), (Floats{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(tween->state, TweenState::Destroyed);
    // Prepared once, not on every frame.
    EXPECT_EQ(static_cast<TickRecorder*>(recorder)->preparations, 1);
}

// The clock is followed through each turn: the jump shows 0.5, one frame forwards 0.75, two
// backwards 0.5 and 0.25, one forwards again 0.5.
TEST_F(TweenClock, PlaybackControlsJumpAndTurnTheClock)
{
    Tween* tween = RecordedTween(1.0f, TweenConfig::New()->StartPaused());
    // A jump away from the start: no begin event, no iteration start.
    Guarded([&] { tween->GoToAndPlay(0.5f); });
    EXPECT_EQ(tween->state, TweenState::Running);
    Frame();
    Guarded([&] { tween->PlayBackwards(); });
    EXPECT_TRUE(tween->isReversed);
    Frames(2);
    // Both calls name a direction. Going backwards when already reversed and then forwards has to
    // leave the tween running forwards.
    Guarded(
        [&]
        {
            tween->PlayBackwards();
            tween->PlayForward();
        });
    EXPECT_FALSE(tween->isReversed);
    Frame();
    EXPECT_EQ(TakeTicks(), (Floats{0.5f, 0.75f, 0.5f, 0.25f, 0.5f}));
    EXPECT_EQ(TakeEvents(), (Strings{"Init@0.5"}));
    Guarded([&] { tween->Destroy(); });
    Frame();
}

// Moving a completed tween must not fire completion a second time by itself; that comes only when
// the tween is played to its end again.
TEST_F(TweenClock, ControlsOfACompletedTweenCompleteItOnlyAtItsEnd)
{
    const struct
    {
        const char* name;
        void (*control)(Tween*);
        // What the control fires at once, before any frame runs. The two jumps go to the middle of
        // the tween and so fire nothing.
        Strings events;
        float tick;
        // The state right after the control: GoTo moves the clock and leaves the tween complete,
        // while GoToAndPlay also sets it running.
        TweenState state;
    } cases[] = {
        {"Restart", [](Tween* t) { t->Restart(); }, {"Begin@0", "IterationStart@0"}, 0.0f, TweenState::Running},
        {"Rewind", [](Tween* t) { t->Rewind(); }, {"Begin@0", "IterationStart@0"}, 0.0f, TweenState::Paused},
        {"GoTo", [](Tween* t) { t->GoTo(0.5f); }, {}, 0.5f, TweenState::Complete},
        {"GoToAndPlay", [](Tween* t) { t->GoToAndPlay(0.25f); }, {}, 0.25f, TweenState::Running},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tween* tween = RecordedTween(1.0f, TweenConfig::New());
        tween->autoRemoveOnComplete = false;
        Frames(4);
        ASSERT_EQ(tween->state, TweenState::Complete);
        TakeEvents();
        TakeTicks();
        Guarded([&] { c.control(tween); });
        EXPECT_EQ(TakeEvents(), c.events);
        EXPECT_EQ(TakeTicks(), Floats{c.tick});
        EXPECT_EQ(tween->state, c.state);
        // Played on, it completes once, at its end.
        Guarded([&] { tween->Play(); });
        // Four frames cover the full second, enough even from 0. The tween moved to 0.5 needs
        // fewer, and the frames left over show that it completes just once.
        Frames(4);
        EXPECT_EQ(TakeEndEvents(), (Strings{"IterationEnd@1", "Complete@1"}));
        EXPECT_EQ(tween->state, TweenState::Complete);
        Guarded([&] { tween->Destroy(); });
        Frame();
        TakeTicks();
    }
}

// The first four frames are two of delay and two of 0.25 on the clock, which gives the 0.5 checked
// before rewinding.
TEST_F(TweenClock, RewindSkipsTheDelayUnlessAskedNotTo)
{
    for (const bool skipDelay : {true, false})
    {
        SCOPED_TRACE(skipDelay ? "Rewind()" : "Rewind(false)");
        Tween* tween = RecordedTween(2.0f, TweenConfig::New()->SetDelay(0.5f));
        Frames(4);
        ASSERT_EQ(tween->totalElapsed, 0.5f);
        Guarded(
            [&]
            {
                if (skipDelay)
                    tween->Rewind();
                else
                    tween->Rewind(false);
            });
        EXPECT_EQ(tween->state, TweenState::Paused);
        EXPECT_EQ(tween->totalElapsed, 0.0f);
        // A paused frame must not use up the delay either, which the last check of this pass would
        // reveal.
        Frame();
        EXPECT_EQ(tween->totalElapsed, 0.0f) << "paused";
        Guarded([&] { tween->Play(); });
        Frame();
        EXPECT_EQ(tween->totalElapsed, skipDelay ? 0.25f : 0.0f);
        Frames(2);
        // With the delay kept, the first two frames after Play are spent on it and the third
        // reaches 0.25. Had the paused frame counted, this would be 0.5.
        EXPECT_EQ(tween->totalElapsed, skipDelay ? 0.75f : 0.25f);
        Guarded([&] { tween->Destroy(); });
        Frame();
        TakeEvents();
        TakeTicks();
    }
}

TEST_F(TweenClock, GoToTheCurrentPositionDoesNothing)
{
    Tween* tween = RecordedTween(2.0f, TweenConfig::New());
    Frames(2);
    TakeEvents();
    TakeTicks();
    // Two frames have put the clock at exactly 0.5, so this jump goes nowhere.
    Guarded([&] { tween->GoTo(0.5f); });
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_TRUE(TakeTicks().empty());
    // Elsewhere it applies the properties there, without moving on.
    Guarded([&] { tween->GoTo(1.5f); });
    EXPECT_EQ(TakeTicks(), (Floats{1.5f}));
    EXPECT_EQ(tween->totalElapsed, 1.5f);
    // A time past the end is cut to the total duration: 40 becomes 2, and the jump ends the
    // iteration and completes the tween.
    Guarded([&] { tween->GoTo(40.0f); });
    EXPECT_EQ(tween->totalElapsed, 2.0f);
    // Reached by a jump and read before the next frame, so the tween is complete but not yet
    // destroyed.
    EXPECT_EQ(tween->state, TweenState::Complete);
    EXPECT_EQ(TakeEvents(), (Strings{"IterationEnd@2", "Complete@2"}));
}

TEST_F(TweenClock, WaitForCompletionEndsTheFrameAfterCompletionOrDestruction)
{
    enum class End
    {
        Completes,
        Destroyed,
        Paused
    };
    for (const End end : {End::Completes, End::Destroyed, End::Paused})
    {
        SCOPED_TRACE(int(end));
        Tween* tween = RecordedTween(1.0f, TweenConfig::New());
        tween->autoRemoveOnComplete = false;
        System::Collections::IEnumerator* wait = nullptr;
        Guarded([&] { wait = tween->WaitForCompletion(); });
        ASSERT_NE(wait, nullptr);
        if (end == End::Paused)
            tween->Pause();
        std::vector<bool> steps;
        // The fourth frame brings the clock to 1, and the MoveNext right after it (index 3)
        // returns false. The two further frames show that a finished wait stays finished.
        for (int frame = 0; frame < 6; ++frame)
        {
            Frame();
            if (end == End::Destroyed && frame == 1)
                Guarded([&] { tween->Destroy(); });
            Guarded([&] { steps.push_back(wait->MoveNext()); });
        }
        // A destroyed tween ends the wait as a completed one does, at the step that follows
        // Destroy. A paused tween keeps it waiting for all six steps.
        const std::vector<bool> expected =
            end == End::Completes   ? std::vector<bool>{true, true, true, false, false, false}
            : end == End::Destroyed ? std::vector<bool>{true, false, false, false, false, false}
                                    : std::vector<bool>(6, true);
        EXPECT_EQ(steps, expected);
        Guarded([&] { tween->Destroy(); });
        Frame();
        TakeEvents();
        TakeTicks();
    }
}

// What one clock step leaves in a tween.
struct ClockSnapshot
{
    float totalElapsed;
    float elapsedInIteration;
    int32_t completedIterations;
    int32_t iterationDelta;
    bool restartFrame;
    bool boundaryLastFrame;
    bool isLoopingBackOnPingPong;
    bool fireIterationStart;
    bool fireIterationEnd;
    TweenState state;
    // Compares every member exactly, so a field added here joins the comparison by itself. It must
    // also be added to the push_back in StepSideBySide, which fills the fields by position.
    bool operator==(const ClockSnapshot&) const = default;
};

// GoogleTest finds this through the struct's namespace and prints it when snapshots differ;
// without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const ClockSnapshot& s)
{
    return out << "{elapsed " << s.totalElapsed << ", in iteration " << s.elapsedInIteration << ", iterations "
               << s.completedIterations << " (+" << s.iterationDelta << "), restart " << s.restartFrame
               << ", boundary " << s.boundaryLastFrame << ", back " << s.isLoopingBackOnPingPong << ", start "
               << s.fireIterationStart << ", end " << s.fireIterationEnd << ", state " << int(s.state) << "}";
}

// Describes one tween and what is done to it along the way. The rows of the test list the fields
// by position, so new ones belong at the end, with a default.
struct ClockRun
{
    int32_t iterations;
    LoopType loopType;
    // The index of the loop pass that gives the tween its first step. Two equal runs with
    // different values here stand at different times in the same pass.
    int firstFrame;
    // -1: never reversed.
    int reverseAtFrame;
    // Set before the first step when not -1, as scripts may.
    int32_t completedIterations = -1;
    bool boundaryLastFrame = false;
    float duration = 1.0f;
    // Set in place of iterations x duration when not 0, as scripts may.
    float totalDuration = 0.0f;
    float delta = 0.25f;
};

// Steps the runs' tweens side by side, each from its first frame while it
// runs, and records every step of each.
std::vector<std::vector<ClockSnapshot>> StepSideBySide(const std::vector<ClockRun>& runs, int frames)
{
    // Kept in the order of the runs, so one index serves the run, its tween and its list of steps.
    std::vector<Tween*> tweens;
    Guarded(
        [&]
        {
            for (const ClockRun& run : runs)
            {
                tweens.push_back(Tween::New(StandInMaterial::New(), run.duration,
                                            TweenConfig::New()->SetIterations(run.iterations, run.loopType)));
                if (run.totalDuration != 0.0f)
                    tweens.back()->totalDuration = run.totalDuration;
            }
        });
    std::vector<std::vector<ClockSnapshot>> steps(runs.size());
    for (int frame = 0; frame < frames; ++frame)
        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            Tween* tween = tweens[i];
            // A tween that has completed gets no more steps, so its list may be shorter than the
            // number of frames. The length is compared along with the snapshots.
            if (frame < runs[i].firstFrame || tween->state != TweenState::Running)
                continue;
            if (frame == runs[i].firstFrame)
            {
                if (runs[i].completedIterations >= 0)
                    tween->completedIterations = runs[i].completedIterations;
                tween->boundaryLastFrame = runs[i].boundaryLastFrame;
            }
            // Reversed before the step of that frame, so the step already goes backwards. A value
            // of -1 matches no frame, since they count from 0.
            if (frame == runs[i].reverseAtFrame)
                tween->Reverse();
            Guarded([&] { tween->Update(runs[i].delta); });
            steps[i].push_back({tween->totalElapsed, tween->elapsedInIteration, tween->completedIterations,
                                tween->iterationDelta, tween->restartFrame, tween->boundaryLastFrame,
                                tween->isLoopingBackOnPingPong, tween->fireIterationStart, tween->fireIterationEnd,
                                tween->state});
        }
    return steps;
}

// A clock must depend on its own tween only. If a step took anything over from the tween stepped
// just before it, a run would differ from the same run made alone.
TEST_F(TweenClock, TweensSteppedSideBySideKeepTheClocksTheyHaveAlone)
{
    // Equal tweens in a row (the first two complete in the same step), and
    // others of the same duration in other states between them, some
    // differing only in what scripts set.
    const std::vector<ClockRun> runs = {
        {3, LoopType::PingPong, 0, -1},
        {3, LoopType::PingPong, 0, -1},
        {3, LoopType::PingPong, 0, -1, 1},
        {3, LoopType::PingPong, 0, -1, -1, true},
        {3, LoopType::PingPong, 0, -1},
        {3, LoopType::PingPong, 2, -1},
        {3, LoopType::PingPong, 0, -1},
        {3, LoopType::PingPong, 0, 6},
        {-1, LoopType::Restart, 1, -1},
        {2, LoopType::Restart, 0, -1},
        {2, LoopType::Restart, 0, 3},
        {2, LoopType::Restart, 0, -1},
        // Reversed on a boundary: the same fields as its twin but for the
        // direction.
        {3, LoopType::PingPong, 0, -1},
        {3, LoopType::PingPong, 0, 4},
        // The same but for the duration (none at all for one), or the total
        // duration.
        {3, LoopType::PingPong, 0, -1},
        {3, LoopType::PingPong, 0, -1, -1, false, 0.5f, 3.0f},
        {3, LoopType::PingPong, 0, -1},
        {3, LoopType::PingPong, 0, -1, -1, false, 0.0f, 3.0f},
        {3, LoopType::PingPong, 0, -1},
        {3, LoopType::PingPong, 0, -1, -1, false, 1.0f, 2.0f},
        // From the third frame on the same fields as its twin before each
        // step, but a longer step.
        {3, LoopType::PingPong, 0, -1},
        {3, LoopType::PingPong, 1, -1, -1, false, 1.0f, 0.0f, 0.5f},
    };
    // A plain run of 3 seconds takes 12 steps of 0.25, so one that starts at frame 2 is over after
    // 14 frames. The endless run is still going at the end.
    constexpr int kFrames = 18;
    const std::vector<std::vector<ClockSnapshot>> together = StepSideBySide(runs, kFrames);
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "run " << i);
        // A copy and not a reference: the outer vector is a temporary that is gone after this
        // statement.
        const std::vector<ClockSnapshot> alone = StepSideBySide({runs[i]}, kFrames)[0];
        // Without this, two empty lists would compare equal and the run would prove nothing.
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(together[i], alone);
    }
}

// Dividing 0 by a duration of 0, or anything by NaN, gives NaN, yet the eased position must still
// land exactly on the target. NaN also fails every ordered comparison, so it needs its own pass.
TEST_F(TweenClock, DurationOfZeroOrLessEndsAtOnceWithTheEndValues)
{
    for (const float duration : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(duration);
        // Made anew for each duration, because the last pass left its transform at the target
        // position already.
        CorvaEngine::Transform* ship = NewTransform("Ship", Vector3(1.0f, 2.0f, 3.0f));
        Tween* tween = nullptr;
        Guarded(
            [&]
            {
                tween = TweenManager::To(ship, duration,
                                         TweenConfig::New()
                                             ->Position(Vector3(5.0f, 6.0f, 7.0f))
                                             ->SetEaseType(TweenEngine::EaseType::QuadOut)
                                             ->OnComplete(Recording("Complete")));
            });
        Frame();
        Vector3 position;
        Guarded([&] { position = ship->get_position(); });
        EXPECT_TRUE(Same(position, Vector3(5.0f, 6.0f, 7.0f))) << Describe(position);
        EXPECT_EQ(tween->state, TweenState::Destroyed);
        EXPECT_EQ(TakeEvents().size(), 1u);
        EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
    }
}
} // namespace
} // namespace TweenTests
