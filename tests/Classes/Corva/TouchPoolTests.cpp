/*
 * Drives the touch pool through a simulated shell and reads back what the engine would see. Finger
 * and mouse events change the pool, a frame turns it into a snapshot, and the tests copy that
 * snapshot out record by record. The snapshot also feeds the mouse emulation in the input manager.
 * The pool is shared by the process, so a test that leaves a finger down has to lift it and let
 * frames pass before the pool is empty again.
 */
#include "Classes/Corva/TouchPool.h"

#include "Platform/UIKit/Device.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/ShellTouches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Button n has the key 323 + n, so the second button is key 324.
constexpr int32_t kMouseButton0 = 323;

class TouchPoolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CorvaFillOSVersionFlags();
        InputManager::InitializeClass();
        input = NewTestObject<InputManager>();
        SetGameManager(kManagerInputManager, input);
        shell = std::make_unique<ShellTouches>();
        ASSERT_TRUE(shell->Launched()) << log.Text();
    }

    // GoogleTest runs this even after a fatal failure in SetUp, so the shell may not exist yet.
    void TearDown() override
    {
        // A frame without touches brings the mouse emulation back to rest.
        if (shell)
        {
            // The pool is emptied first, then the input manager opens a new frame, and the empty
            // snapshot is delivered into that frame.
            CorvaResetTouches();
            input->NextFrame();
            CorvaDeliverTouches();
        }
        // Takes things down in the reverse of SetUp: the shell, the manager's slot, then the
        // object itself.
        shell.reset();
        SetGameManager(kManagerInputManager, nullptr);
        DestroySingleObject(input);
    }

    static std::vector<ScriptTouch> Snapshot()
    {
        // The index is a place in the snapshot, not a slot. With slot 0 free and slot 1 held,
        // index 0 would be slot 1; the slot itself is in fingerId.
        std::vector<ScriptTouch> touches(CorvaGetTouchCount());
        for (uint32_t i = 0; i < touches.size(); ++i)
            EXPECT_TRUE(CorvaGetTouch(i, &touches[i]));
        return touches;
    }

    LogCapture log;
    InputManager* input = nullptr;
    std::unique_ptr<ShellTouches> shell;
};

// One record of a snapshot: its slot, phase and movement.
struct Expected
{
    // Compared with the record's fingerId, which is the pool's slot and not the finger number of
    // the event: fingers 5, 6 and 7 come out as 0, 1 and 2.
    int32_t slot;
    int32_t phase;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
};

// d/m/u: a finger down, moved or up at (x, y); F: a frame, whose snapshot is
// compared with the next expected one.
struct Step
{
    char op;
    int64_t finger = 0;
    float x = 0.0f;
    float y = 0.0f;
};

TEST_F(TouchPoolTest, EventScriptsGiveTheirSnapshots)
{
    // A record shows one phase per frame. If a touch begins and ends between two frames, the end
    // waits for the next snapshot, and movement made meanwhile is reported with the began: 100 to
    // 120 gives a delta of 20, then ended with 0. An end also adds its own location: 100, 104,
    // 110, 111 gives 11. y runs upwards, so 100 to 95 is -5.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        // One entry for each 'F' step, in order. An empty entry is a frame without touches.
        std::vector<std::vector<Expected>> snapshots;
    } cases[] = {
        {"began and ended in one frame: began, then ended, then free",
         {{'d', 0, 100, 100}, {'u', 0, 100, 100}, {'F'}, {'F'}, {'F'}},
         {{{0, kTouchBegan}}, {{0, kTouchEnded}}, {}}},
        {"a frame without events is stationary with no movement",
         {{'d', 0, 100, 100}, {'F'}, {'m', 0, 110, 95}, {'F'}, {'F'}},
         {{{0, kTouchBegan}}, {{0, kTouchMoved, 10, -5}}, {{0, kTouchStationary}}}},
        {"moves within one frame add up; an end after them is ended",
         {{'d', 0, 100, 100}, {'F'}, {'F'}, {'m', 0, 104, 100}, {'m', 0, 110, 103}, {'u', 0, 111, 103}, {'F'}},
         {{{0, kTouchBegan}}, {{0, kTouchStationary}}, {{0, kTouchEnded, 11, 3}}}},
        {"a move and an end in the frame of the began: began, then ended",
         {{'d', 0, 100, 100}, {'m', 0, 120, 100}, {'u', 0, 120, 100}, {'F'}, {'F'}},
         {{{0, kTouchBegan, 20, 0}}, {{0, kTouchEnded}}}},
        {"fingers take the lowest free slots, in slot order in the snapshot",
         {{'d', 5, 10, 10},
          {'d', 6, 20, 20},
          {'d', 7, 30, 30},
          {'F'},
          {'u', 5, 10, 10},
          {'F'},
          {'d', 8, 40, 40},
          {'F'}},
         {{{0, kTouchBegan}, {1, kTouchBegan}, {2, kTouchBegan}},
          {{0, kTouchEnded}, {1, kTouchStationary}, {2, kTouchStationary}},
          {{0, kTouchBegan}, {1, kTouchStationary}, {2, kTouchStationary}}}},
        {"lifting the highest slots: the pool shrinks back to the held ones",
         {{'d', 1, 10, 10},
          {'d', 2, 20, 20},
          {'d', 3, 30, 30},
          {'F'},
          {'u', 3, 30, 30},
          {'u', 2, 20, 20},
          {'F'},
          {'F'},
          {'d', 4, 50, 50},
          {'F'}},
         {{{0, kTouchBegan}, {1, kTouchBegan}, {2, kTouchBegan}},
          {{0, kTouchStationary}, {1, kTouchEnded}, {2, kTouchEnded}},
          {{0, kTouchStationary}},
          {{0, kTouchStationary}, {1, kTouchBegan}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CorvaStartTouchInput();
        size_t frame = 0;
        for (const Step& step : c.steps)
        {
            switch (step.op)
            {
            case 'd':
                shell->Down(step.finger, step.x, step.y);
                break;
            case 'm':
                shell->Move(step.finger, step.x, step.y);
                break;
            case 'u':
                shell->Up(step.finger, step.x, step.y);
                break;
            // An 'F' step lands here; its finger and location are unused.
            default:
            {
                shell->Frame();
                // Stops a script with more frames than snapshots before the index runs past the
                // end; the check after the loop catches one with fewer. Since frame is raised on
                // use, the messages count frames from 1 and records from 0.
                ASSERT_LT(frame, c.snapshots.size());
                const std::vector<Expected>& expected = c.snapshots[frame++];
                const std::vector<ScriptTouch> touches = Snapshot();
                ASSERT_EQ(expected.size(), touches.size()) << "frame " << frame;
                for (size_t i = 0; i < expected.size(); ++i)
                {
                    EXPECT_EQ(expected[i].slot, touches[i].fingerId) << "frame " << frame << " record " << i;
                    EXPECT_EQ(expected[i].phase, touches[i].phase) << "frame " << frame << " record " << i;
                    EXPECT_NEAR(expected[i].deltaX, touches[i].positionDeltaX, 1e-3) << "frame " << frame;
                    EXPECT_NEAR(expected[i].deltaY, touches[i].positionDeltaY, 1e-3) << "frame " << frame;
                }
            }
            }
        }
        EXPECT_EQ(c.snapshots.size(), frame);
        // Whatever is still held goes, so the next script starts empty.
        for (int64_t finger = 0; finger < 10; ++finger)
            shell->Up(finger, 0, 0);
        // The first frame reports the lifted touches as ended, the second drops them. The scripts
        // use finger numbers 0 to 8, so the lifts above cover them.
        shell->Frame();
        shell->Frame();
        ASSERT_EQ(0u, CorvaGetTouchCount());
    }
}

TEST_F(TouchPoolTest, PositionsAreScaledToTheScreenAndTimesNeverRunBackwards)
{
    // The engine's screen is twice the view's 320 x 480 points.
    ReportScreenGeometry(640, 960, kPortrait);
    shell->Down(0, 100, 380); // the view's point (100, 100)
    shell->Frame();
    std::vector<ScriptTouch> touches = Snapshot();
    ASSERT_EQ(1u, touches.size());
    // 100 of 320 points across becomes 200 of 640 pixels. The shell measures y from the bottom, so
    // 380 is 100 points from the top; the view position keeps that 100, while the screen position
    // counts from the bottom and gives 760.
    EXPECT_FLOAT_EQ(200.0f, touches[0].positionX);
    EXPECT_FLOAT_EQ(960.0f * (1.0f - 100.0f / 480.0f), touches[0].positionY);
    EXPECT_FLOAT_EQ(100.0f, touches[0].viewPositionX);
    EXPECT_FLOAT_EQ(100.0f, touches[0].viewPositionY);
    EXPECT_EQ(1, touches[0].tapCount);
    EXPECT_EQ(0, touches[0].touchType);
    EXPECT_EQ(1.0f, touches[0].force) << "no force touch here";
    EXPECT_EQ(1.0f, touches[0].maximumForce);

    shell->Move(0, 110, 380);
    shell->Move(0, 120, 380);
    shell->Frame();
    touches = Snapshot();
    ASSERT_EQ(1u, touches.size());
    EXPECT_FLOAT_EQ(40.0f, touches[0].positionDeltaX) << "20 points are 40 pixels";
    // The time adds up over the moves of a frame just as the distance does.
    EXPECT_NEAR(0.02, touches[0].timeDelta, 1e-6) << "two events 10 ms apart";

    // A clock that jumps back gives no negative time.
    shell->Clock().Set(1.0);
    shell->Move(0, 130, 380);
    shell->Frame();
    touches = Snapshot();
    ASSERT_EQ(1u, touches.size());
    // The clock now reads less than at the last event, and the difference is held at 0.
    EXPECT_EQ(0.0f, touches[0].timeDelta);
    EXPECT_GE(touches[0].timeDelta, 0.0f);
    shell->Up(0, 130, 380);
    shell->Frame();
}

TEST_F(TouchPoolTest, IgnoredViewsDropTouchesAndRedirectedOnesMeasureInTheRenderingView)
{
    // A 100 x 100 subview at (100, 100) of the rendering view.
    auto subview = std::make_shared<uikit::View>(uikit::Rect{{100, 100}, {100, 100}});
    shell->View().AddSubview(subview);
    // Mode 0 drops the touch. Mode 1 measures in the rendering view, so x stays 150. Modes 2 and
    // -1 measure in the subview: 150 - 100 = 50, and 50 of its 100 points stretched over a screen
    // 320 wide gives 160.
    const struct
    {
        int32_t mode;
        bool enters;
        // The location in the reference view, and its x on the screen.
        float viewX;
        float screenX;
    } cases[] = {{0, false, 0, 0}, {1, true, 150, 150}, {2, true, 50, 160}, {-1, true, 50, 160}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        CorvaSetViewTouchMode(subview.get(), c.mode);
        // 480 - 150 is 150 points from the top. The point is the middle of the subview and has
        // equal x and y, so one expected number serves both view coordinates.
        shell->Down(0, 150, 480 - 150);
        shell->Frame();
        const std::vector<ScriptTouch> touches = Snapshot();
        ASSERT_EQ(c.enters ? 1u : 0u, touches.size());
        if (c.enters)
        {
            EXPECT_FLOAT_EQ(c.viewX, touches[0].viewPositionX);
            EXPECT_FLOAT_EQ(c.viewX, touches[0].viewPositionY);
            EXPECT_FLOAT_EQ(c.screenX, touches[0].positionX);
        }
        // The pool has to be empty before the next mode: one frame reports the end, the next one
        // frees the slot.
        shell->Up(0, 150, 480 - 150);
        shell->Frame();
        shell->Frame();
    }
    // A mode change takes the view out of the other set first.
    CorvaSetViewTouchMode(subview.get(), 0);
    CorvaSetViewTouchMode(subview.get(), 1);
    shell->Down(0, 150, 480 - 150);
    shell->Frame();
    // Were the view still in the set of ignored ones, this count would be 0.
    EXPECT_EQ(1u, CorvaGetTouchCount());
    shell->Up(0, 150, 480 - 150);
    shell->Frame();
    CorvaSetViewTouchMode(subview.get(), 2);
}

TEST_F(TouchPoolTest, ATouchMissingFromTheEventIsCancelled)
{
    // A second window's touch reaches the pool, then the window goes without
    // ending it: the next event no longer carries it.
    auto other = std::make_shared<uikit::Window>(uikit::Rect{{}, {320, 480}});
    auto otherView = std::make_shared<CorvaRenderingView>(uikit::Rect{{}, {320, 480}});
    auto root = std::make_shared<uikit::ViewController>();
    root->SetView(otherView);
    other->SetRootViewController(root);
    other->MakeKeyAndVisible();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 2;
    e.tfinger.fingerId = 9;
    e.tfinger.windowID = other->HostWindowID();
    // SDL gives finger locations as fractions of the window, so this is its middle.
    e.tfinger.x = e.tfinger.y = 0.5f;
    shell->Send(e);
    shell->Frame();
    ASSERT_EQ(1u, CorvaGetTouchCount());
    // The window holds the controller and the controller holds the view, so the three local
    // references are dropped together to let the view go.
    other.reset();
    otherView.reset();
    root.reset();

    // The lost touch is noticed when another event arrives, so a new finger is needed to bring out
    // the cancellation. The old touch still has the first slot in that frame, which puts the new
    // one second.
    shell->Down(0, 10, 10);
    shell->Frame();
    const std::vector<ScriptTouch> touches = Snapshot();
    ASSERT_EQ(2u, touches.size());
    EXPECT_EQ(kTouchCanceled, touches[0].phase);
    EXPECT_EQ(kTouchBegan, touches[1].phase);
    shell->Up(0, 10, 10);
    shell->Frame();
}

TEST_F(TouchPoolTest, TheTouchPastTheCapacityIsDroppedAndTheOthersKeepWorking)
{
    // The loop includes the pool size itself, so it sends one finger more than there are slots.
    // Each gets its own x.
    for (int64_t finger = 0; finger <= int64_t(kCorvaTouchPoolSize); ++finger)
        shell->Down(finger, 1.0f + float(finger), 10);
    // The message is logged as the event comes in, before a frame has run.
    EXPECT_NE(std::string::npos, log.Text().find("Out of free touches!")) << log.Text();
    shell->Frame();
    EXPECT_EQ(kCorvaTouchPoolSize, CorvaGetTouchCount());
    // The fingers went down in order into an empty pool, so finger 127 has slot 127 and finger 0
    // has slot 0.
    shell->Move(127, 300, 300);
    shell->Up(0, 1, 10);
    shell->Frame();
    const std::vector<ScriptTouch> touches = Snapshot();
    ASSERT_EQ(kCorvaTouchPoolSize, touches.size());
    EXPECT_EQ(kTouchEnded, touches[0].phase);
    EXPECT_EQ(kTouchMoved, touches[127].phase);
    // The freed slot takes the next touch.
    shell->Down(500, 5, 5);
    shell->Frame();
    // The lowest free slot is taken first, so finger 500 appears in slot 0.
    EXPECT_EQ(kTouchBegan, Snapshot()[0].phase);
    // Covers finger 500, the finger that was dropped and many that were never down; a lift without
    // a touch must change nothing.
    for (int64_t finger = 0; finger <= 500; ++finger)
        shell->Up(finger, 5, 5);
    shell->Frame();
    shell->Frame();
    EXPECT_EQ(0u, CorvaGetTouchCount());
}

TEST_F(TouchPoolTest, ReadsPastTheSnapshotFail)
{
    shell->Down(0, 10, 10);
    shell->Frame();
    ScriptTouch touch = {};
    EXPECT_TRUE(CorvaGetTouch(0, &touch));
    // An index equal to the count fails, and so does a null destination for a valid index.
    EXPECT_FALSE(CorvaGetTouch(1, &touch));
    EXPECT_FALSE(CorvaGetTouch(0, nullptr));
    // The active count leaves out ended touches, so after the lift the snapshot holds one record
    // while the active count is 0.
    EXPECT_EQ(1u, CorvaGetActiveTouchCount());
    shell->Up(0, 10, 10);
    shell->Frame();
    EXPECT_EQ(1u, CorvaGetTouchCount()) << "the ended touch is reported once";
    EXPECT_EQ(0u, CorvaGetActiveTouchCount());
    shell->Frame();
    EXPECT_FALSE(CorvaGetTouch(0, &touch));
}

TEST_F(TouchPoolTest, CapabilitiesFollowTheRenderingViewAndTheHost)
{
    EXPECT_TRUE(CorvaIsMultiTouchEnabled());
    shell->View().SetMultipleTouchEnabled(false);
    EXPECT_FALSE(CorvaIsMultiTouchEnabled());
    shell->View().SetMultipleTouchEnabled(true);
    // No force touch on the screen, device generation 0.
    EXPECT_FALSE(CorvaIsTouchPressureSupported());
    EXPECT_FALSE(CorvaIsStylusTouchSupported());

    uikit::Device& device = uikit::Device::Current();
    // Turned on here so that there is something for CorvaStopTouchInput to switch off.
    device.BeginGeneratingDeviceOrientationNotifications();
    shell->Down(0, 10, 10);
    shell->Frame();
    CorvaStopTouchInput();
    EXPECT_FALSE(device.IsGeneratingDeviceOrientationNotifications());
    // Stopping empties the snapshot at once, without a frame, although the finger is still down.
    EXPECT_EQ(0u, CorvaGetTouchCount());
    CorvaStartTouchInput();
    shell->Up(0, 10, 10);
}

TEST_F(TouchPoolTest, MouseButtonsAndTheirKeysFollowTheHeldTouches)
{
    auto frame = [&]
    {
        // The input manager opens its frame first and the touches are delivered into it, so the
        // key presses and releases asked for after this call belong to the same frame.
        input->NextFrame();
        shell->Frame();
    };
    shell->Down(0, 100, 100);
    shell->Down(1, 200, 300);
    frame();
    // The number of active touches decides which buttons are down: two touches hold button 0 and
    // button 1. The pointer is at ((100 + 200) / 2, (100 + 300) / 2).
    EXPECT_TRUE(input->GetKey(kMouseButton0));
    EXPECT_TRUE(input->GetKeyDown(kMouseButton0 + 1));
    EXPECT_FLOAT_EQ(150.0f, input->GetMousePosition().x) << "the mean of the two";
    EXPECT_FLOAT_EQ(200.0f, input->GetMousePosition().y);

    shell->Up(1, 200, 300);
    frame();
    // The lift's snapshot shows one active touch: button 1 and key 324 go up.
    EXPECT_EQ(1u, CorvaGetActiveTouchCount());
    EXPECT_TRUE(input->GetKey(kMouseButton0));
    EXPECT_FALSE(input->GetKey(kMouseButton0 + 1));
    EXPECT_TRUE(input->GetKeyUp(kMouseButton0 + 1));
    // The lifted record still sums in its frame: the mean of the two.
    EXPECT_FLOAT_EQ(150.0f, input->GetMousePosition().x);

    frame();
    EXPECT_FLOAT_EQ(100.0f, input->GetMousePosition().x);
    // The pointer jumps from 150 to 100 because the lifted touch leaves the mean, not because a
    // finger moved.
    EXPECT_FLOAT_EQ(-50.0f, input->GetMouseDelta().x);
    shell->Up(0, 100, 100);
    // The first frame shows the touch as ended, the second has none left.
    frame();
    frame();
    EXPECT_FALSE(input->GetKey(kMouseButton0));
}

TEST_F(TouchPoolTest, TheMouseLeftButtonIsATouchAndTheOthersAreNot)
{
    // The other two buttons go down first and stay down, so the single touch seen below has to
    // come from the left one.
    shell->MouseButton(true, SDL_BUTTON_RIGHT, 10, 10);
    shell->MouseButton(true, SDL_BUTTON_MIDDLE, 10, 10);
    shell->Frame();
    EXPECT_EQ(0u, CorvaGetTouchCount());
    shell->MouseButton(true, SDL_BUTTON_LEFT, 10, 20);
    shell->Frame();
    const std::vector<ScriptTouch> touches = Snapshot();
    ASSERT_EQ(1u, touches.size());
    EXPECT_FLOAT_EQ(10.0f, touches[0].positionX);
    // The shell takes mouse locations from the top, unlike its finger locations: 480 - 20 = 460.
    EXPECT_FLOAT_EQ(460.0f, touches[0].positionY);
    // Releases the three buttons, so none is still held when the test ends.
    shell->MouseButton(false, SDL_BUTTON_LEFT, 10, 20);
    shell->MouseButton(false, SDL_BUTTON_RIGHT, 10, 10);
    shell->MouseButton(false, SDL_BUTTON_MIDDLE, 10, 10);
    shell->Frame();
    EXPECT_EQ(kTouchEnded, Snapshot()[0].phase);
}
} // namespace
