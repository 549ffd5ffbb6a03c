// The level-select screen's entry sequences against the clock, dragging with
// inertia, the gamepad's focus steps and the store review after the return.
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Audio/Music.h"
#include "Game/Scripts/Data/LevelAnalytics.h"
#include "Game/Scripts/Echo/RunningAverage.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/NavElement.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelSelectSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector3;
using Game::GameData;
using Game::LevelSelectParameter;
using Game::LevelSelectScreen;

// Used as the parameter type when a test wants no entry sequence, so that it can drag, zoom or
// move the focus at once.
constexpr int32_t kNoSequence = 9;

float X(CorvaEngine::Component* part)
{
    return At(part).x;
}

// Measures every sequence from the moment the screen woke, so the times in the tests read as
// points on one timeline and not as waits that add up.
class LevelSelectSequenceTest : public LevelSelectSceneTest
{
protected:
    // The time since the screen woke.
    float Since() const { return Now() - m_Woke; }
    // Takes a point in time, not a duration; if that point has passed, no frame runs. Frames are
    // whole, so RunTo(1.9f) stops at 122/64 = 1.90625 seconds. This is why the tests look at least
    // 0.05 seconds, about three frames, to either side of an event.
    void RunTo(float seconds) { Run(seconds - Since()); }
    LevelSelectScreen* OpenAt(int32_t type, int32_t current, int32_t next)
    {
        Open(LevelSelectParameter::New(type, current, next));
        // Open has already run one frame, so the wake lies one frameTime back and Since() starts
        // at 1/64 second. Each OpenAt restarts the timeline.
        m_Woke = Now() - frameTime;
        return screen;
    }
    bool InputOn() const { return uiInputA->raycastMask != 0 && uiInputB->raycastMask != 0; }
    float ButtonAlpha() const { return buttonSprite->get_Alpha(); }
    // While the scene parameter is still the one the screen was opened with, the cast gives null;
    // it becomes non-null once the screen has stored the parameter for starting a level.
    Game::GameData::LevelStartParameter* Started() const
    {
        return Nakri::TryCast<GameData::LevelStartParameter>(GameData::get_Instance()->sceneParameter);
    }

private:
    float m_Woke = 0.0f;
};

TEST_F(LevelSelectSequenceTest, TheToolkitCamerasScreenToWorldScaleTurnsPixelsIntoWorldUnits)
{
    Guarded(
        [&]
        {
            // Each zoom compares two points 80 pixels apart with what the scale predicts. At zoom
            // 1 a pixel is a world unit, so both sides give 80. The depth of 10 reaches from the
            // rig at z = -10 to the cards' plane at z = 0.
            for (float zoom : {1.0f, 2.0f, 0.5f})
            {
                pixCamera->set_ZoomFactor(zoom);
                pixCamera->UpdateCameraMatrix();
                auto* camera = static_cast<CorvaEngine::Camera*>(rigCamera);
                const float a = camera->ScreenToWorldPoint(Vector3(100.0f, 240.0f, 10.0f)).x;
                const float b = camera->ScreenToWorldPoint(Vector3(180.0f, 240.0f, 10.0f)).x;
                EXPECT_NEAR(80.0f / pixCamera->get_ScreenToWorldScale(), b - a, 1e-3f) << zoom;
            }
        });
}

TEST_F(LevelSelectSequenceTest, TheEntryPanRunsFromTheStartPointToTheNextCardThenHandsOverControl)
{
    Progress(5, 0);
    Levels(10);
    OpenAt(LevelSelectScreen::kEntryPan, 0, 3);
    EXPECT_FALSE(screen->userControl);
    EXPECT_NE(screen->introRoutine, nullptr);
    EXPECT_LT(ScrollX(), -500.0f) << "the pan begins at the start point (-600)";
    RunTo(1.5f);
    EXPECT_FLOAT_EQ(ButtonAlpha(), 0.0f) << "the buttons are out during the pan";
    const float halfway = ScrollX();
    EXPECT_GT(halfway, -600.0f);
    // Card 3 stands at 450, as cards are 150 units apart, so the pan has to be strictly between
    // its two ends here.
    EXPECT_LT(halfway, 450.0f);
    // 2 + 3 x 0.2 seconds to the card of level 3.
    RunTo(2.55f);
    // The pan ends at 2.6 seconds; this check and the next stand just before and just after it.
    EXPECT_FALSE(screen->userControl);
    RunTo(2.65f);
    EXPECT_TRUE(screen->userControl);
    EXPECT_FLOAT_EQ(ScrollX(), 450.0f);
    EXPECT_TRUE(InputOn()) << "the pan never locks the input";
    // The buttons fade in after control returns, so full alpha is expected only well after the
    // pan's end.
    RunTo(4.2f);
    EXPECT_FLOAT_EQ(ButtonAlpha(), 1.0f);
    EXPECT_EQ(GameData::get_Instance()->get_Mode(), 0);
}

TEST_F(LevelSelectSequenceTest, APendingHardModeRevealSwitchesTheModeAfterThePanOnlyPastTheSecondMark)
{
    for (bool past : {false, true})
    {
        // Progress is 5 in both rounds. A second mark at 3 lies behind it, so the mode switches; a
        // mark at 7 is still ahead, so it doesn't.
        SCOPED_TRACE(past);
        Progress(5, 0);
        Levels(10);
        Guarded(
            [&]
            {
                // Set between Levels and OpenAt: the list must exist to be changed, and the screen
                // must wake with the changed mark.
                Game::LevelList::get_Instance()->secondMarkedIndex = past ? 3 : 7;
                GameData::get_Instance()->set_Mode(0);
            });
        LevelSelectScreen::RequestHardModeReveal();
        OpenAt(LevelSelectScreen::kEntryPan, 0, 0);
        EXPECT_EQ(Shown(modeButton), past) << "the mode button shows past the second mark";
        // From card 0 to card 0 the pan adds no time per card and lasts its base of 2 seconds,
        // which these two checks enclose.
        RunTo(1.9f);
        EXPECT_EQ(GameData::get_Instance()->get_Mode(), 0);
        RunTo(2.1f);
        EXPECT_EQ(GameData::get_Instance()->get_Mode(), past ? 1 : 0);
        EXPECT_FALSE(LevelSelectScreen::hardModePending) << "consumed either way";
        // The old screen would otherwise stay active and run along with the next round's, on the
        // same rig and the same buttons.
        Guarded([&] { CorvaEngine::Object::DestroyImmediate(screen->get_gameObject()); });
    }
}

TEST_F(LevelSelectSequenceTest, ADragDuringTheEntryPanStopsItAtOnceAndGivesControl)
{
    Progress(5, 0);
    Levels(10);
    OpenAt(LevelSelectScreen::kEntryPan, 0, 5);
    RunTo(1.0f);
    // The pan to card 5 would last 2 + 5 x 0.2 = 3 seconds, so a finger at one second lands in the
    // middle of it.
    Down(200.0f);
    Tick();
    EXPECT_TRUE(screen->userControl);
    EXPECT_TRUE(screen->dragging);
    EXPECT_EQ(screen->introRoutine, nullptr);
    const float stopped = ScrollX();
    RunTo(4.0f); // beyond the pan's 3 seconds; the finger stays put
    // The pan starts left of the chain at -600, so the point where it stops may lie outside the
    // scroll range. The expected place is therefore the clamped one.
    EXPECT_FLOAT_EQ(ScrollX(), screen->ClampScroll(stopped)) << "no pan after the drag began";
    EXPECT_FLOAT_EQ(ButtonAlpha(), 1.0f) << "the buttons came back with the control";
    Up(200.0f);
    Tick();
    EXPECT_FALSE(screen->dragging);
}

TEST_F(LevelSelectSequenceTest, AReleasedFastDragKeepsTheChainMovingAndSlowsToRestOverHalfASecond)
{
    Progress(5, 0);
    Levels(10);
    OpenAt(kNoSequence, 0, 0);
    const float scale = pixCamera->get_ScreenToWorldScale();
    float pointer = 300.0f;
    Down(pointer);
    Tick();
    // Taken after the frame that saw the finger go down, so that only the moves are measured.
    const float start = ScrollX();
    // The finger moves 12 pixels left a frame: the chain follows.
    for (int i = 0; i < 8; ++i)
    {
        pointer -= 12.0f;
        Move(pointer);
        Tick();
    }
    // Eight steps of 12 pixels are 96 pixels, 96 world units at zoom 1. The finger goes left and
    // the scroll position grows.
    EXPECT_NEAR(ScrollX() - start, 8 * 12.0f / scale, 1e-3f);
    Up(pointer);
    Tick();
    // The velocity is in world units per frame, not per second: 12 at zoom 1.
    EXPECT_NEAR(screen->velocity, 12.0f / scale, 0.5f) << "the mean of the last four steps";
    std::vector<float> steps;
    float last = ScrollX();
    for (int i = 0; i < 40; ++i)
    {
        Tick();
        steps.push_back(ScrollX() - last);
        last = ScrollX();
    }
    EXPECT_GT(steps.front(), 8.0f / scale) << "still moving after the release";
    // No step may be longer than the one before it; the tolerance only absorbs rounding of the
    // positions.
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_LE(steps[i], steps[i - 1] + 1e-4f) << i;
    // Half a second is 32 frames of 1/64 s.
    EXPECT_GT(steps[28], 0.0f);
    // The release took one frame before steps[0], so index 28 is the 30th frame, still within the
    // 32, and index 34 is the 36th, past them.
    EXPECT_FLOAT_EQ(steps[34], 0.0f);
    EXPECT_FLOAT_EQ(screen->velocity, 0.0f);
}

TEST_F(LevelSelectSequenceTest, TheGamepadFocusStepsOverTheCardsButNeverPastTheProgressCard)
{
    Progress(2, 0);
    Levels(10);
    CorvaEngine::GameObject* focusObject = NewObject("ChainFocus");
    Game::NavElement* element = Add<Game::NavElement>(focusObject);
    OpenAt(kNoSequence, 0, 0);
    // Attached after the screen has built its focus object, so that the focus manager has a known
    // element to report as current.
    screen->focus->element = element;
    VirtualGamepad pad("Level Select Pad");
    // Gives the new pad a frame of its own before its first button press.
    Tick();
    const auto hold = [&](SDL_GameControllerButton button, float seconds)
    {
        pad.SetButton(button, true);
        Run(seconds);
        pad.SetButton(button, false);
        Run(0.1f);
    };
    // A press of four frames makes a single step, while the four-second holds below repeat often
    // enough to run into the limit. The release then gets seven frames, so that the next press
    // counts as a new one.
    hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0.05f);
    EXPECT_EQ(screen->focus->index, 1);
    EXPECT_EQ(Game::FocusManager::Existing()->get_Current(), element);
    hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 4.0f);
    // The list has ten levels, so it is the progress that stops the focus here and not the end of
    // the chain.
    EXPECT_EQ(screen->focus->index, 2) << "the card of progress 2 is the last one";
    hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, 4.0f);
    EXPECT_EQ(screen->focus->index, 0);
    // While the popup shows the gamepad leaves the focus alone.
    CorvaEngine::GameObject* popup = NewObject("Popup");
    screen->popup = popup->get_transform();
    hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0.05f);
    EXPECT_EQ(screen->focus->index, 0);
}

// The timeline: zoom out until 2 seconds, pause until 2.5, move until 5.5, lock fade until 6.5,
// then the mark, a pause and the zoom in, which starts the level at 10. Changing one length moves
// every check after it.
TEST_F(LevelSelectSequenceTest, TheAdvanceZoomsOutOfTheFinishedCardMovesToTheNextRevealsItAndStartsIt)
{
    Progress(2, 0);
    Levels(10);
    OpenAt(LevelSelectScreen::kAdvance, 1, 2);
    Game::LevelCard* from = Card(1);
    Game::LevelCard* to = Card(2);
    EXPECT_FALSE(InputOn());
    EXPECT_TRUE(screen->locked);
    // Progress 2 already opens level 2, but the card still shows its lock so that the reveal has
    // something to take away.
    EXPECT_TRUE(to->lockedNormal) << "covered until revealed";
    EXPECT_TRUE(Shown(to->lockedIcon.Get()));
    // While zoomed the screen scrolls after the card itself; for the move it changes to a separate
    // follow point, and on arrival to the next card.
    EXPECT_EQ(screen->scrollTarget.Get(), from->get_transform());
    EXPECT_FLOAT_EQ(from->zoomValue, 1.0f) << "zoomed in at once";
    EXPECT_GT(screen->zoomBlend, 0.9f);
    RunTo(1.9f);
    EXPECT_GT(screen->zoomBlend, 0.0f);
    RunTo(2.05f);
    EXPECT_FLOAT_EQ(screen->zoomBlend, 0.0f);
    EXPECT_FLOAT_EQ(screen->followBlend, 0.0f);
    EXPECT_FLOAT_EQ(from->zoomValue, 0.0f);
    // The pause, then three seconds of the move.
    RunTo(2.45f);
    EXPECT_EQ(screen->scrollTarget.Get(), from->get_transform());
    RunTo(4.0f);
    // An assertion that ends the test, since the next line is only meaningful when the target has
    // changed from the finished card.
    ASSERT_NE(screen->scrollTarget.Get(), from->get_transform());
    EXPECT_EQ(Utf8(screen->scrollTarget->get_gameObject()->get_name()), GameLiterals::FollowPointName);
    // Both margins show that the follow point is really between the cards at 150 and 300, not
    // resting at either one.
    EXPECT_GT(ScrollX(), X(from) + 10.0f);
    EXPECT_LT(ScrollX(), X(to) - 10.0f);
    RunTo(5.55f);
    EXPECT_EQ(screen->scrollTarget.Get(), to->get_transform());
    // The reveal: the lock fades for a second, then the mark.
    RunTo(6.0f);
    EXPECT_TRUE(Shown(to->lockedIcon.Get()));
    RunTo(6.6f);
    EXPECT_FALSE(Shown(to->lockedIcon.Get()));
    EXPECT_TRUE(Shown(to->markIcon.Get()));
    // The pause, then two seconds of the zoom into it, which start level 2.
    RunTo(9.9f);
    EXPECT_EQ(Started(), nullptr);
    EXPECT_FALSE(SceneRequested(GameLiterals::GameSceneName));
    RunTo(10.1f);
    // Stops here on null, because the next line reads the level from it.
    ASSERT_NE(Started(), nullptr);
    EXPECT_EQ(Started()->levelIndex, 2);
    EXPECT_TRUE(SceneRequested(GameLiterals::GameSceneName));
}

TEST_F(LevelSelectSequenceTest, TheReturnZoomsOutOfTheCardAndAsksForAReviewOnceAfterTheTwentiethLevel)
{
    const struct
    {
        int32_t progress;
        bool requestedBefore;
        // Level 19 is too early, 20 asks once, and 25 asks nothing because the save says it was
        // asked before.
        int32_t reviews;
    } cases[] = {{19, false, 0}, {20, false, 1}, {25, true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.progress);
        Progress(c.progress, 0, c.requestedBefore);
        Levels(30);
        // The counter runs on through the three cases, so each one counts from its own start.
        const int32_t before = StoreReviews();
        OpenAt(LevelSelectScreen::kReturn, 4, 4);
        EXPECT_TRUE(screen->locked);
        EXPECT_FLOAT_EQ(ScrollX(), screen->ClampScroll(X(Card(4))));
        RunTo(1.95f);
        EXPECT_TRUE(screen->locked);
        RunTo(2.05f);
        EXPECT_FALSE(screen->locked);
        EXPECT_TRUE(InputOn());
        EXPECT_EQ(StoreReviews() - before, c.reviews);
        // True for 20 because the request was just made, and for 25 because it was loaded from the
        // save.
        EXPECT_EQ(GameData::get_Instance()->get_ReviewRequested(), c.progress >= 20);
        // The save isn't rewritten before the second visit, so the flag set by the first one is
        // what keeps the count unchanged.
        Guarded([&] { CorvaEngine::Object::DestroyImmediate(screen->get_gameObject()); });
        // A second visit asks no more.
        OpenAt(LevelSelectScreen::kReturn, 4, 4);
        RunTo(2.05f);
        EXPECT_EQ(StoreReviews() - before, c.reviews);
        Guarded([&] { CorvaEngine::Object::DestroyImmediate(screen->get_gameObject()); });
    }
}

// The timeline: one second of waiting beyond the chain, a pan of five seconds to card 2, a second
// in which the mode button fades in, the mode change at 8 seconds and control at 9.
TEST_F(LevelSelectSequenceTest, TheHardModeRevealPansInFromBeyondTheChainShowsTheSwitchThenSetsTheMode)
{
    Progress(6, 0);
    Levels(12);
    Guarded([&] { GameData::get_Instance()->set_Mode(0); });
    OpenAt(LevelSelectScreen::kHardModeReveal, 0, 2);
    EXPECT_TRUE(screen->locked);
    // No finger is down; the sequence raises this flag itself and drops it at the end together
    // with the lock.
    EXPECT_TRUE(screen->dragging);
    EXPECT_TRUE(Shown(modeButton));
    EXPECT_FLOAT_EQ(modeSprite->get_Alpha(), 0.0f);
    const float beyond = X(Card(screen->cards->Count() - 1)) + 1000.0f;
    // The start lies 1000 units past the last card, and the next check shows that it still holds
    // just before the first second is over.
    EXPECT_FLOAT_EQ(ScrollX(), beyond);
    RunTo(0.95f);
    EXPECT_FLOAT_EQ(ScrollX(), beyond);
    RunTo(3.5f);
    EXPECT_LT(ScrollX(), beyond);
    RunTo(6.05f);
    // Card 2 stands at 2 x 150 = 300.
    EXPECT_FLOAT_EQ(ScrollX(), 300.0f);
    RunTo(7.05f);
    EXPECT_FLOAT_EQ(modeSprite->get_Alpha(), 1.0f);
    EXPECT_EQ(GameData::get_Instance()->get_Mode(), 0);
    RunTo(8.05f);
    EXPECT_EQ(GameData::get_Instance()->get_Mode(), 1);
    // The mode has changed, but the lock stays for one more second.
    EXPECT_TRUE(screen->locked);
    RunTo(9.05f);
    EXPECT_FALSE(screen->locked);
    EXPECT_FALSE(screen->dragging);
    EXPECT_TRUE(screen->userControl);
}
// The tracker's hooks are plain functions that can't carry a pointer to the test, so the names go
// into one static list. Each test that reads it has to clear it first.
std::vector<std::string>& ScreenViews()
{
    static std::vector<std::string> views;
    return views;
}
void RecordScreenView(System::String* name)
{
    ScreenViews().push_back(Utf8(name));
}
// These two fill the table's other entries, so that events and timings have a function to go to
// without adding to the list of views.
void IgnoreEvent(System::String*, System::String*, System::String*, const int64_t*) {}
void IgnoreTiming(System::String*, System::String*, int64_t, System::String*) {}
constexpr Game::AnalyticsTracker::Hits kViews = {&RecordScreenView, &IgnoreEvent, &IgnoreTiming};

TEST_F(LevelSelectSequenceTest, TheScreenReportsItsViewAndPlaysItsMusicWhenItWakes)
{
    Progress(2, 0);
    Levels(5);
    ScreenViews().clear();
    Game::AnalyticsTracker::SetShared(&kViews);
    CorvaEngine::AudioClip* clip = MakeClip(1.0f);
    // Silences the music first, so that the clip found at the end can only have been started by
    // the screen.
    Guarded([&] { Game::Music::Stop(true, 0.0f); });
    // Set before OpenAt, because Open hands the clip to the screen before waking it.
    screenMusic = clip;
    OpenAt(kNoSequence, 0, 0);
    // Taken out before the checks, so the table doesn't stay installed for later tests.
    Game::AnalyticsTracker::SetShared(nullptr);
    EXPECT_EQ(ScreenViews(), std::vector<std::string>{GameLiterals::LevelSelectScreenName});
    EXPECT_EQ(Game::Music::get_Current(), clip);
}

TEST_F(LevelSelectSequenceTest, BackLeavesForTheStartSceneAndRestartPansAgainFromTheDefaults)
{
    Progress(5, 0);
    Levels(10);
    OpenAt(kNoSequence, 0, 0);
    Guarded([&] { screen->Back(); });
    EXPECT_TRUE(screen->locked);
    EXPECT_FALSE(screen->userControl);
    RunTo(1.9f);
    EXPECT_FALSE(SceneRequested(GameLiterals::StartSceneName));
    // Leaving takes the two seconds of the pan back to the start point, and only then is the start
    // scene requested.
    RunTo(2.1f);
    EXPECT_TRUE(SceneRequested(GameLiterals::StartSceneName));
    EXPECT_NEAR(ScrollX(), -600.0f, 1e-2f) << "at the start point";
    Guarded([&] { CorvaEngine::Object::DestroyImmediate(screen->get_gameObject()); });

    // Opened with 4 and 4, so the 1 and 2 found in the parameter later can only come from the
    // defaults set below.
    OpenAt(kNoSequence, 4, 4);
    screen->defaultCurrent = 1;
    screen->defaultNext = 2;
    Guarded([&] { screen->Restart(); });
    RunTo(0.95f);
    EXPECT_TRUE(screen->userControl) << "a second before the pan";
    RunTo(1.1f);
    EXPECT_FALSE(screen->userControl);
    EXPECT_EQ(screen->parameter->current, 1);
    EXPECT_EQ(screen->parameter->next, 2);
    EXPECT_EQ(screen->introRoutine, nullptr) << "the restart's pan is not the entry pan";
    // One second of waiting, then 2 + 2 x 0.2 = 2.4 seconds of pan to card 2; the last 0.05
    // seconds reach past its end.
    RunTo(1.0f + 2.4f + 0.05f);
    EXPECT_TRUE(screen->userControl);
    EXPECT_FLOAT_EQ(ScrollX(), 300.0f);
}

TEST_F(LevelSelectSequenceTest, TheZoomButtonsZoomIntoTheFirstCardWithoutStartingItAndBackOut)
{
    Progress(5, 0);
    Levels(10);
    OpenAt(kNoSequence, 0, 0);
    Guarded([&] { screen->ZoomToFirst(); });
    EXPECT_EQ(uiInputA->raycastMask, 0);
    EXPECT_NE(uiInputB->raycastMask, 0) << "only the first input source";
    EXPECT_EQ(screen->followTarget.Get(), Card(0)->get_transform());
    RunTo(2.05f);
    EXPECT_FLOAT_EQ(screen->followBlend, 1.0f);
    EXPECT_FLOAT_EQ(screen->zoomBlend, 1.0f);
    EXPECT_FLOAT_EQ(Card(0)->zoomValue, 1.0f);
    EXPECT_FLOAT_EQ(pixCamera->get_ZoomFactor(), 6.0f) << "1 + zoom 5";
    // Unlike the zoom that ends the advance, this one leaves the scene parameter alone.
    EXPECT_EQ(Started(), nullptr) << "the zoom starts nothing";
    Guarded([&] { screen->ZoomOutButton(); });
    EXPECT_NE(uiInputA->raycastMask, 0);
    // The zoom out begins at about 2.06 seconds, where the last run stopped, and needs two
    // seconds, so it is over just before 4.1.
    RunTo(4.1f);
    EXPECT_FLOAT_EQ(screen->followBlend, 0.0f);
    EXPECT_FLOAT_EQ(screen->zoomBlend, 0.0f);
    EXPECT_FLOAT_EQ(Card(0)->zoomValue, 0.0f);
    EXPECT_FLOAT_EQ(pixCamera->get_ZoomFactor(), 1.0f);
}

TEST_F(LevelSelectSequenceTest, TheModeSwitchTogglesOnceAndKeepsItsButtonOffForHalfASecond)
{
    Progress(5, 0);
    Levels(10);
    Guarded([&] { GameData::get_Instance()->set_Mode(0); });
    OpenAt(kNoSequence, 0, 0);
    auto* item = modeButton->GetComponent<PixToolkit::PixUIItem>();
    auto* collider = modeButton->GetComponent<CorvaEngine::Collider>();
    Guarded(
        [&]
        {
            screen->ToggleMode();
            // If this second call counted, the mode would be back at 0; the 1 below shows that it
            // was dropped.
            screen->ToggleMode(); // ignored while the switch runs
        });
    EXPECT_EQ(GameData::get_Instance()->get_Mode(), 1);
    Guarded([&] { EXPECT_FALSE(item->get_enabled()); });
    Guarded([&] { EXPECT_FALSE(collider->get_enabled()); });
    // The block lasts half a second, so the button is still off here and on again at the next
    // stop.
    RunTo(0.45f);
    Guarded([&] { EXPECT_FALSE(item->get_enabled()); });
    RunTo(0.55f);
    Guarded([&] { EXPECT_TRUE(item->get_enabled()); });
    Guarded([&] { EXPECT_TRUE(collider->get_enabled()); });
    // With the switch finished, a call is accepted again and brings the mode back to 0.
    Guarded([&] { screen->ToggleMode(); });
    EXPECT_EQ(GameData::get_Instance()->get_Mode(), 0);
}
} // namespace
} // namespace GameScriptsTests
