/*
 * Feeds SDL finger, mouse, focus and key events through the main run loop and checks which views
 * get which touch calls. The fixture shows a 400 x 300 window with a recording root view and a
 * recording child over its right half. A test queues events with Push, lets them be handled with
 * Turn, then reads the calls each view wrote down. Several events may be queued for one turn, and
 * time between taps passes only through m_Clock. Key events take a separate path, to a handler
 * installed for the test.
 */
#include "tests/Platform/UIKit/UIKitHostFixture.h"

#include "Platform/UIKit/Event.h"
#include "Platform/UIKit/Touch.h"
#include "Platform/UIKit/ViewController.h"

#include <cmath>
#include <cstring>

using namespace uikit;

namespace
{
// A view that writes down every touch call it gets.
class TouchRecordingView : public View
{
public:
    // The phase and locations are copied at the time of the call because the Touch goes on
    // changing afterwards. The pointer is kept as well, so tests can compare identities and read
    // the touch's later state.
    struct Call
    {
        std::string handler;
        std::shared_ptr<Touch> touch;
        TouchPhase phase;
        Point location;
        Point previous;
        // Size of the event's full touch set, which includes touches that belong to other views.
        size_t liveTouches;
    };

    using View::View;
    void TouchesBegan(const TouchSet& t, const Event& e) override { Note("began", t, e); }
    void TouchesMoved(const TouchSet& t, const Event& e) override { Note("moved", t, e); }
    void TouchesEnded(const TouchSet& t, const Event& e) override { Note("ended", t, e); }
    void TouchesCancelled(const TouchSet& t, const Event& e) override { Note("cancelled", t, e); }

    std::vector<Call> calls;

private:
    void Note(const char* handler, const TouchSet& touches, const Event& event)
    {
        // Writes one Call per touch, so a handler given two touches at once adds two entries.
        for (const std::shared_ptr<Touch>& touch : touches)
            calls.push_back(Call{handler, touch, touch->Phase(), touch->LocationInView(this),
                                 touch->PreviousLocationInView(this), event.AllTouches().size()});
    }
};

class TouchTest : public UIKitHostTest
{
protected:
    void SetUp() override
    {
        UIKitHostTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the window would be built with no application running.
        if (HasFatalFailure())
            return;
        m_Window = std::make_shared<Window>(Rect{{}, Size{400, 300}});
        auto controller = std::make_shared<ViewController>();
        m_Root = std::make_shared<TouchRecordingView>(Rect{{}, Size{400, 300}});
        controller->SetView(m_Root);
        m_Window->SetRootViewController(controller);
        m_Window->MakeKeyAndVisible();
        // A child on the right half, moved down by 10.
        m_Child = std::make_shared<TouchRecordingView>(Rect{{200, 10}, Size{200, 290}});
        m_Root->AddSubview(m_Child);
        // Lets whatever showing the window has queued be handled before a test pushes its first
        // event.
        Turn();
    }

    void TearDown() override
    {
        // The views and the window are let go while the application still runs, since the base
        // TearDown shuts it down.
        m_Child.reset();
        m_Root.reset();
        m_Window.reset();
        UIKitHostTest::TearDown();
    }

    // Finger positions are fractions of the window, as SDL gives them: (0.25, 0.5) is the point
    // (100, 150) here. A windowID of 0 means the test's own window.
    SDL_Event Finger(uint32_t type, int64_t finger, float x, float y, uint32_t windowID = 0)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        // All fingers share one touch device, so only fingerId tells them apart.
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.pressure = 0.5f;
        e.tfinger.windowID = windowID != 0 ? windowID : m_Window->HostWindowID();
        return e;
    }

    // Mouse positions are in points, unlike finger positions. Passing SDL_TOUCH_MOUSEID as which
    // marks an event as one that SDL made from a touch.
    SDL_Event Mouse(uint32_t type, int x, int y, uint32_t which = 0, uint8_t button = SDL_BUTTON_LEFT)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        // SDL_Event is a union whose motion and button members are laid out differently, so only
        // the member that matches the type may be filled.
        if (type == SDL_MOUSEMOTION)
        {
            e.motion.windowID = m_Window->HostWindowID();
            e.motion.which = which;
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = x;
            e.motion.y = y;
        }
        else
        {
            e.button.windowID = m_Window->HostWindowID();
            e.button.which = which;
            e.button.button = button;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }

    std::shared_ptr<Window> m_Window;
    std::shared_ptr<TouchRecordingView> m_Root;
    std::shared_ptr<TouchRecordingView> m_Child;
};

bool Near(Point a, Point b)
{
    // The tolerance is needed because finger positions pass through float: 0.8f * 400 is not
    // exactly 320.
    return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3;
}
} // namespace

TEST_F(TouchTest, FingersAreTouchesOfTheHitViewWithOneIdentityEach)
{
    Push(Finger(SDL_FINGERDOWN, 1, 0.25f, 0.5f)); // (100, 150): the root
    Push(Finger(SDL_FINGERDOWN, 2, 0.75f, 0.5f)); // (300, 150): the child
    Turn();
    m_Clock.Advance(0.1);
    Push(Finger(SDL_FINGERMOTION, 2, 0.8f, 0.6f)); // (320, 180)
    Push(Finger(SDL_FINGERUP, 1, 0.25f, 0.5f));
    Turn();
    m_Clock.Advance(0.1);
    Push(Finger(SDL_FINGERUP, 2, 0.8f, 0.6f));
    Turn();

    // The root sees only finger 1, down and up; the child sees finger 2 go down, move and lift.
    ASSERT_EQ(m_Root->calls.size(), 2u);
    ASSERT_EQ(m_Child->calls.size(), 3u);
    const auto& rootBegan = m_Root->calls[0];
    EXPECT_EQ(rootBegan.handler, "began");
    EXPECT_EQ(rootBegan.phase, kTouchPhaseBegan);
    EXPECT_TRUE(Near(rootBegan.location, Point{100, 150}));
    EXPECT_EQ(m_Root->calls[1].handler, "ended");
    // The same Touch object serves from press to lift, so a view can follow a finger by pointer.
    EXPECT_EQ(m_Root->calls[1].touch, rootBegan.touch);

    const auto& childCalls = m_Child->calls;
    EXPECT_EQ(childCalls[0].handler, "began");
    EXPECT_EQ(childCalls[1].handler, "moved");
    EXPECT_EQ(childCalls[2].handler, "ended");
    EXPECT_EQ(childCalls[0].touch, childCalls[1].touch);
    EXPECT_EQ(childCalls[1].touch, childCalls[2].touch);
    EXPECT_NE(childCalls[0].touch, rootBegan.touch);
    // In the child's coordinates: its origin is (200, 10).
    EXPECT_TRUE(Near(childCalls[0].location, Point{100, 140}));
    // The window point (320, 180) less the child's origin (200, 10) is (120, 170).
    EXPECT_TRUE(Near(childCalls[1].location, Point{120, 170}));
    EXPECT_TRUE(Near(childCalls[1].previous, Point{100, 140}));
    // The event carries every live touch: both while two are down.
    EXPECT_EQ(childCalls[0].liveTouches, 2u);
    // The lifting touch still counts itself; finger 1 was already gone after the turn before.
    EXPECT_EQ(childCalls[2].liveTouches, 1u);

    // The recorded pointer keeps the touch alive, so its final state can be read after the lift.
    const Touch& touch = *childCalls[2].touch;
    EXPECT_EQ(touch.Phase(), kTouchPhaseEnded);
    // The clock starts at 100.0 and was advanced twice by 0.1 before the lift.
    EXPECT_DOUBLE_EQ(touch.Timestamp(), 100.2);
    EXPECT_DOUBLE_EQ(touch.Force(), 0.5);
    EXPECT_EQ(touch.TapCount(), 1);
    EXPECT_EQ(touch.GetView(), m_Child.get());
}

TEST_F(TouchTest, TheOtherLiveTouchesOfAnEventAreStationary)
{
    Push(Finger(SDL_FINGERDOWN, 1, 0.1f, 0.5f));
    Push(Finger(SDL_FINGERDOWN, 2, 0.2f, 0.5f));
    Turn();
    Push(Finger(SDL_FINGERMOTION, 2, 0.3f, 0.5f));
    Turn();
    ASSERT_EQ(m_Root->calls.size(), 3u);
    // Reads the live object and not the copied phase, which still says began. Finger 1 did not
    // move in the second turn, so it turned stationary when finger 2 moved.
    EXPECT_EQ(m_Root->calls[0].touch->Phase(), kTouchPhaseStationary);
    EXPECT_EQ(m_Root->calls[2].phase, kTouchPhaseMoved);
}

TEST_F(TouchTest, ASecondPressNearAndSoonAfterTheLastIsADoubleTap)
{
    struct Case
    {
        double wait;
        float dx; // in points
        int expectedTaps;
    };
    // The cases bracket both limits: 0.3 seconds still makes a double tap and 0.36 does not, 9
    // points still does and 11 does not. Each case breaks at most one limit.
    const Case cases[] = {
        {0.2, 0.0f, 2},
        {0.3, 9.0f, 2},
        {0.36, 0.0f, 1},
        {0.1, 11.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "wait " << c.wait << " dx " << c.dx);
        // A long gap keeps the first press of a case from counting as a second tap after the case
        // before.
        m_Clock.Advance(10.0);
        m_Root->calls.clear();
        Push(Finger(SDL_FINGERDOWN, 1, 0.25f, 0.5f));
        Push(Finger(SDL_FINGERUP, 1, 0.25f, 0.5f));
        Turn();
        m_Clock.Advance(c.wait);
        // Turns points into a fraction of the 400-point width: 9 points add 0.0225, which moves
        // the press from x 100 to 109.
        const float x = 0.25f + c.dx / 400.0f;
        Push(Finger(SDL_FINGERDOWN, 1, x, 0.5f));
        Push(Finger(SDL_FINGERUP, 1, x, 0.5f));
        Turn();
        // Two presses give began, ended, began, ended, so index 2 is the second press.
        ASSERT_EQ(m_Root->calls.size(), 4u);
        // Still 1 after the second press, so that press is a new touch with its own count even
        // though the finger number is the same.
        EXPECT_EQ(m_Root->calls[0].touch->TapCount(), 1);
        EXPECT_EQ(m_Root->calls[2].touch->TapCount(), c.expectedTaps);
    }
}

TEST_F(TouchTest, TheMouseLeftButtonIsATouchAndTouchMadeMouseEventsAreNotCounted)
{
    Push(Mouse(SDL_MOUSEBUTTONDOWN, 50, 60));
    Push(Mouse(SDL_MOUSEMOTION, 70, 80));
    Push(Mouse(SDL_MOUSEBUTTONUP, 70, 80));
    // What SDL makes from a touch, the right button, and motion of no touch.
    Push(Mouse(SDL_MOUSEBUTTONDOWN, 50, 60, SDL_TOUCH_MOUSEID));
    Push(Mouse(SDL_MOUSEMOTION, 55, 60, SDL_TOUCH_MOUSEID));
    Push(Mouse(SDL_MOUSEBUTTONUP, 50, 60, SDL_TOUCH_MOUSEID));
    Push(Mouse(SDL_MOUSEBUTTONDOWN, 50, 60, 0, SDL_BUTTON_RIGHT));
    // The helper marks the left button as held in every motion event, so it is the lack of a live
    // touch, not the button state, that must make this one count for nothing.
    Push(Mouse(SDL_MOUSEMOTION, 90, 90));
    Turn();
    // Eight events went in, but only the first three belong to a touch.
    ASSERT_EQ(m_Root->calls.size(), 3u);
    EXPECT_EQ(m_Root->calls[0].handler, "began");
    EXPECT_TRUE(Near(m_Root->calls[0].location, Point{50, 60}));
    EXPECT_EQ(m_Root->calls[1].handler, "moved");
    EXPECT_TRUE(Near(m_Root->calls[1].location, Point{70, 80}));
    EXPECT_EQ(m_Root->calls[2].handler, "ended");
    EXPECT_EQ(m_Root->calls[0].touch, m_Root->calls[2].touch);
}

TEST_F(TouchTest, LosingFocusCancelsTheWindowsTouches)
{
    Push(Finger(SDL_FINGERDOWN, 1, 0.25f, 0.5f));
    // x 300 lies over the child, so each view holds one touch, one from a finger and one from the
    // mouse.
    Push(Mouse(SDL_MOUSEBUTTONDOWN, 300, 100));
    Turn();
    Push(WindowEvent(*m_Window, SDL_WINDOWEVENT_FOCUS_LOST));
    // A lift after the cancel belongs to no touch.
    Push(Finger(SDL_FINGERUP, 1, 0.25f, 0.5f));
    Turn();
    // Began and cancelled, and no third call for the late lift.
    ASSERT_EQ(m_Root->calls.size(), 2u);
    EXPECT_EQ(m_Root->calls[1].handler, "cancelled");
    ASSERT_EQ(m_Child->calls.size(), 2u);
    EXPECT_EQ(m_Child->calls[1].handler, "cancelled");
    EXPECT_EQ(m_Child->calls[1].phase, kTouchPhaseCancelled);
}

TEST_F(TouchTest, UnknownWindowsReusedFingersAndLiftsWithoutAPressAreIgnored)
{
    // Finger 5 was never pressed, so neither its lift nor its motion has a touch to act on.
    Push(Finger(SDL_FINGERUP, 5, 0.5f, 0.5f));
    Push(Finger(SDL_FINGERMOTION, 5, 0.5f, 0.5f));
    // No window of the test has this ID, so the press has no view to go to.
    Push(Finger(SDL_FINGERDOWN, 6, 0.5f, 0.5f, m_Window->HostWindowID() + 50));
    Push(Finger(SDL_FINGERDOWN, 1, 0.1f, 0.5f));
    // Finger 1 is already down. A second press without a lift must neither start a new touch nor
    // move the first one, which stays at 0.1 * 400 = 40.
    Push(Finger(SDL_FINGERDOWN, 1, 0.2f, 0.5f));
    Turn();
    ASSERT_EQ(m_Root->calls.size(), 1u);
    EXPECT_EQ(m_Root->calls[0].handler, "began");
    EXPECT_TRUE(Near(m_Root->calls[0].location, Point{40, 150}));
    EXPECT_TRUE(m_Child->calls.empty());
}

TEST_F(TouchTest, KeysAndTextGoToTheKeyHandler)
{
    std::vector<KeyEvent> keys;
    // The handler writes to the local list, so it is taken out again below before the list goes.
    SetKeyHandler([&](const KeyEvent& key) { keys.push_back(key); });
    SDL_Event down;
    SDL_zero(down);
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = SDLK_a;
    down.key.keysym.scancode = SDL_SCANCODE_A;
    down.key.keysym.mod = KMOD_LSHIFT;
    Push(down);
    SDL_Event text;
    SDL_zero(text);
    text.type = SDL_TEXTINPUT;
    // Two bytes and the terminator fit the event's fixed text array; the handler must get both
    // bytes unchanged.
    std::strcpy(text.text.text, "\xc3\xa9");
    Push(text);
    // Copied from the press, so that key, scan code and modifiers match and only the type differs.
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    Push(up);
    Turn();
    SetKeyHandler(nullptr);
    // The three kinds arrive in the order they were pushed, with the text between press and lift.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].kind, KeyEvent::kKeyDown);
    EXPECT_EQ(keys[0].keyCode, int32_t(SDLK_a));
    EXPECT_EQ(keys[0].scanCode, int32_t(SDL_SCANCODE_A));
    EXPECT_EQ(keys[0].modifiers, uint32_t(KMOD_LSHIFT));
    EXPECT_EQ(keys[1].kind, KeyEvent::kText);
    EXPECT_EQ(keys[1].text, "\xc3\xa9");
    EXPECT_EQ(keys[2].kind, KeyEvent::kKeyUp);
}
