#include "tests/Runtime/Services/Input/InputTestSupport.h"

#include "Platform/UIKit/TouchRecords.h"
#include "Runtime/Services/Input/GUIEventManager.h"

#include <cfloat>
#include <vector>

namespace
{
constexpr float kScreenHeight = 480.0f;

class TouchEmulationTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        InputManager::SetScreenHeightQuery([] { return kScreenHeight; });
        ASSERT_NE(nullptr, GetGUIEventManager());
        GetGUIEventManager()->Clear();
    }
    void TearDown() override
    {
        GetGUIEventManager()->Clear();
        PublishTouchRecords(nullptr, 0);
        InputManager::SetScreenHeightQuery(nullptr);
        InputManagerTest::TearDown();
    }

    // One frame of the shell: publish, emulate, collect the GUI events; the
    // end-of-frame reset comes with the next frame.
    std::vector<GUIEventData> Frame(const std::vector<TouchRecord>& touches)
    {
        input->NextFrame();
        PublishTouchRecords(touches.data(), static_cast<int32_t>(touches.size()));
        input->EmulateMouseFromTouches(0);
        std::vector<GUIEventData> events;
        GUIEventManager& queue = *GetGUIEventManager();
        for (size_t i = 0; i < queue.GetEventCount(); ++i)
            events.push_back(*queue.GetEventAt(i));
        queue.Clear();
        return events;
    }

    bool Button(int b) const { return input->GetKey(kMouseButtonKeyCode + b); }
};

TouchRecord Touch(int32_t finger, float x, float y, int32_t phase = kTouchStationary, int32_t tapCount = 1,
                  int32_t kind = 0)
{
    return TouchRecord{finger, x, y, tapCount, phase, kind};
}

TEST_F(TouchEmulationTest, MouseButtonsFollowTheActiveTouchCount)
{
    struct Step
    {
        std::vector<TouchRecord> touches;
        bool held[3];
        bool down[3];
        bool up[3];
    };
    const Step steps[] = {
        {{Touch(1, 0, 0, kTouchBegan)}, {true, false, false}, {true, false, false}, {}},
        {{Touch(1, 0, 0), Touch(2, 5, 5, kTouchBegan)}, {true, true, false}, {false, true, false}, {}},
        {{Touch(1, 0, 0), Touch(2, 5, 5), Touch(3, 9, 9, kTouchBegan), Touch(4, 1, 1, kTouchBegan)},
         {true, true, true},
         {false, false, true},
         {}},
        // Ended, cancelled and kind-1 touches are not active.
        {{Touch(1, 0, 0), Touch(2, 5, 5, kTouchEnded), Touch(3, 9, 9, kTouchCanceled),
          Touch(4, 1, 1, kTouchMoved, 1, 1)},
         {true, false, false},
         {},
         {false, true, true}},
        {{}, {false, false, false}, {}, {true, false, false}},
        {{}, {false, false, false}, {}, {false, false, false}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        Frame(steps[i].touches);
        for (int b = 0; b < 3; ++b)
        {
            EXPECT_EQ(steps[i].held[b], Button(b)) << "frame " << i << " button " << b;
            EXPECT_EQ(steps[i].down[b], input->GetKeyDown(kMouseButtonKeyCode + b)) << "frame " << i << " button " << b;
            EXPECT_EQ(steps[i].up[b], input->GetKeyUp(kMouseButtonKeyCode + b)) << "frame " << i << " button " << b;
        }
    }
}

TEST_F(TouchEmulationTest, MousePositionIsTheSumOfCountedTouchesOverAllRecords)
{
    // Touches of kind 1 leave the sum but still count in the divisor.
    Frame({Touch(1, 10, 20, kTouchBegan), Touch(2, 100, 100, kTouchBegan, 1, 1)});
    EXPECT_EQ(Vector3f(5, 10, 0), input->GetMousePosition());
    EXPECT_EQ(5.0f, input->GetMouseDelta().x);
    EXPECT_EQ(10.0f, input->GetMouseDelta().y);

    // Ended touches are still records of the frame and are summed.
    Frame({Touch(1, 10, 20), Touch(3, 30, 40, kTouchEnded)});
    EXPECT_EQ(Vector3f(20, 30, 0), input->GetMousePosition());
    EXPECT_EQ(15.0f, input->GetMouseDelta().x);
    EXPECT_EQ(20.0f, input->GetMouseDelta().y);
    EXPECT_EQ(0.0f, input->GetMouseDelta().z);
    EXPECT_EQ(0.0f, input->GetMouseDelta().w);

    // Without records the mouse stays where it was.
    Frame({});
    EXPECT_EQ(Vector3f(20, 30, 0), input->GetMousePosition());
    EXPECT_EQ(0.0f, input->GetMouseDelta().x);

    // The delta is against the last emulated position, however old.
    Frame({Touch(1, 21, 33, kTouchBegan)});
    EXPECT_EQ(1.0f, input->GetMouseDelta().x);
    EXPECT_EQ(3.0f, input->GetMouseDelta().y);
}

TEST_F(TouchEmulationTest, WhatTheEmulationRemembersOutlivesTheManager)
{
    Frame({Touch(1, 10, 20, kTouchBegan), Touch(2, 30, 40, kTouchBegan)});
    ASSERT_TRUE(Button(1));

    // A manager loaded later goes on from the same previous emulation: the
    // delta is against the old mean position and finger 2 lifting ends the
    // drag of button 1 that the old manager saw begin.
    DestroySingleObject(input);
    input = NewTestObject<InputManager>();
    const std::vector<GUIEventData> events = Frame({Touch(1, 10, 20)});
    EXPECT_EQ(-10.0f, input->GetMouseDelta().x);
    EXPECT_EQ(-10.0f, input->GetMouseDelta().y);
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(kGUIMouseDrag, events[0].type);
    EXPECT_EQ(0, events[0].button);
    EXPECT_EQ(kGUIMouseUp, events[1].type);
    EXPECT_EQ(1, events[1].button);
    EXPECT_EQ(kGUIMouseUp, events[2].type);
    EXPECT_EQ(FLT_MAX, events[2].mousePosition.x);
}

struct ExpectedEvent
{
    int32_t type;
    int32_t button;
    float x, y;
    float dx, dy;
    int32_t clickCount;
};

void ExpectEvents(const std::vector<ExpectedEvent>& expected, const std::vector<GUIEventData>& events, int frame)
{
    ASSERT_EQ(expected.size(), events.size()) << "frame " << frame;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const ExpectedEvent& e = expected[i];
        const GUIEventData& event = events[i];
        const bool offScreen = e.x == FLT_MAX;
        EXPECT_EQ(e.type, event.type) << "frame " << frame << " event " << i;
        EXPECT_EQ(e.button, event.button) << "frame " << frame << " event " << i;
        EXPECT_EQ(e.x, event.mousePosition.x) << "frame " << frame << " event " << i;
        EXPECT_EQ(e.y, event.mousePosition.y) << "frame " << frame << " event " << i;
        EXPECT_EQ(e.dx, event.delta.x) << "frame " << frame << " event " << i;
        EXPECT_EQ(e.dy, event.delta.y) << "frame " << frame << " event " << i;
        EXPECT_EQ(e.clickCount, event.clickCount) << "frame " << frame << " event " << i;
        // The off-screen event keeps the defaults of a new event.
        EXPECT_EQ(offScreen ? 0.0f : 1.0f, event.pressure) << "frame " << frame << " event " << i;
        EXPECT_EQ(0, event.displayIndex);
    }
}

TEST_F(TouchEmulationTest, QueuesMoveDragDownAndUpEventsInScreenSpace)
{
    const float flip = kScreenHeight;
    struct Step
    {
        std::vector<TouchRecord> touches;
        std::vector<ExpectedEvent> events;
    };
    const Step steps[] = {
        // First finger: the mouse jumps from the origin, then button 0 goes down.
        {{Touch(1, 10, 20, kTouchBegan)},
         {{kGUIMouseMove, 0, 10, flip - 20, 10, 20, 1}, {kGUIMouseDown, 0, 10, flip - 20, 10, 20, 1}}},
        // Moving with button 0 down and down before is a drag.
        {{Touch(1, 16, 28, kTouchMoved)}, {{kGUIMouseDrag, 0, 16, flip - 28, 6, 8, 1}}},
        // A second finger moves the mean; the drag is still button 0's, as
        // button 1 was not down before. The tap count raises the click count.
        {{Touch(1, 16, 28), Touch(2, 36, 48, kTouchBegan, 2)},
         {{kGUIMouseDrag, 0, 26, flip - 38, 10, 10, 2}, {kGUIMouseDown, 1, 26, flip - 38, 10, 10, 2}}},
        // Both fingers move: button 1 wins the drag.
        {{Touch(1, 18, 28, kTouchMoved), Touch(2, 38, 48, kTouchMoved, 2)},
         {{kGUIMouseDrag, 1, 28, flip - 38, 2, 0, 2}}},
        // Nothing moved, nothing changed.
        {{Touch(1, 18, 28), Touch(2, 38, 48, kTouchStationary, 2)}, {}},
        // Lifting one finger releases button 1, then moves the pointer off-screen.
        {{Touch(1, 18, 28), Touch(2, 38, 48, kTouchEnded, 2)},
         {{kGUIMouseUp, 1, 28, flip - 38, 0, 0, 1}, {kGUIMouseUp, 0, FLT_MAX, FLT_MAX, 0, 0, 0}}},
        {{}, {{kGUIMouseUp, 0, 28, flip - 38, 0, 0, 1}, {kGUIMouseUp, 0, FLT_MAX, FLT_MAX, 0, 0, 0}}},
        {{}, {}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
        ExpectEvents(steps[i].events, Frame(steps[i].touches), static_cast<int>(i));
}

TEST_F(TouchEmulationTest, ButtonsChangingTogetherQueueButtonZerosEventsFirst)
{
    const float flip = kScreenHeight;
    // Two fingers land in one frame: the move, then button 0 down, then button 1.
    ExpectEvents({{kGUIMouseMove, 0, 20, flip - 30, 20, 30, 3},
                  {kGUIMouseDown, 0, 20, flip - 30, 20, 30, 3},
                  {kGUIMouseDown, 1, 20, flip - 30, 20, 30, 3}},
                 Frame({Touch(1, 10, 20, kTouchBegan), Touch(2, 30, 40, kTouchBegan, 3)}), 0);
    // Both lift in one frame while moving: no button is down now, so a plain
    // move; each up event is followed by its own off-screen event.
    ExpectEvents({{kGUIMouseMove, 0, 22, flip - 30, 2, 0, 1},
                  {kGUIMouseUp, 0, 22, flip - 30, 2, 0, 1},
                  {kGUIMouseUp, 0, FLT_MAX, FLT_MAX, 0, 0, 0},
                  {kGUIMouseUp, 1, 22, flip - 30, 2, 0, 1},
                  {kGUIMouseUp, 0, FLT_MAX, FLT_MAX, 0, 0, 0}},
                 Frame({Touch(1, 12, 20, kTouchEnded), Touch(2, 32, 40, kTouchEnded, 3)}), 1);
    EXPECT_TRUE(input->GetKeyUp(kMouseButtonKeyCode + 0));
    EXPECT_TRUE(input->GetKeyUp(kMouseButtonKeyCode + 1));
    EXPECT_FALSE(input->GetKeyUp(kMouseButtonKeyCode + 2)) << "button 2 was never held";
}

TEST_F(TouchEmulationTest, TwoFingersHoldButtonsZeroAndOneButNotTwo)
{
    Frame({Touch(1, 10, 10, kTouchBegan), Touch(2, 20, 20, kTouchBegan)});
    EXPECT_TRUE(Button(0));
    EXPECT_TRUE(Button(1));
    EXPECT_FALSE(Button(2));
    const std::vector<GUIEventData> events = Frame({Touch(1, 10, 10), Touch(2, 20, 20, kTouchEnded)});
    EXPECT_TRUE(Button(0));
    EXPECT_FALSE(Button(1));
    EXPECT_TRUE(input->GetKeyUp(kMouseButtonKeyCode + 1));
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(kGUIMouseUp, events[0].type);
    EXPECT_EQ(1, events[0].button);
    EXPECT_EQ(kGUIMouseUp, events[1].type);
    EXPECT_EQ(FLT_MAX, events[1].mousePosition.x);
    EXPECT_EQ(FLT_MAX, events[1].mousePosition.y);
}

TEST_F(TouchEmulationTest, EventsCarryTheDisplayIndex)
{
    input->NextFrame();
    const TouchRecord touch = Touch(1, 3, 4, kTouchBegan);
    PublishTouchRecords(&touch, 1);
    input->EmulateMouseFromTouches(2);
    GUIEventManager& queue = *GetGUIEventManager();
    ASSERT_EQ(2u, queue.GetEventCount());
    EXPECT_EQ(2, queue.GetEventAt(0)->displayIndex);
    EXPECT_EQ(queue.GetEventAt(1), queue.GetLastEventForDisplay(2));
    EXPECT_EQ(nullptr, queue.GetLastEventForDisplay(0));
}

TEST(GUIEventManagerTest, QueueOperations)
{
    EnsureObjectModelStarted();
    GUIEventManager& queue = *GetGUIEventManager();
    queue.Clear();
    for (int32_t i = 0; i < 5; ++i)
    {
        GUIEventData event(i % 2);
        event.button = i;
        event.commandName = "a command name that does not fit inline";
        queue.QueueEvent(event);
    }
    EXPECT_EQ(5u, queue.GetEventCount());
    EXPECT_EQ(3, queue.GetLastEventForDisplay(1)->button);
    EXPECT_EQ(4, queue.GetLastEventForDisplay(0)->button);
    EXPECT_EQ(nullptr, queue.GetLastEventForDisplay(7));

    queue.RemoveEventAt(3);
    queue.RemoveEventAt(99);
    EXPECT_EQ(4u, queue.GetEventCount());
    EXPECT_EQ(1, queue.GetLastEventForDisplay(1)->button);
    EXPECT_EQ(4, queue.GetEventAt(3)->button);
    EXPECT_EQ(nullptr, queue.GetEventAt(4));
    EXPECT_STREQ("a command name that does not fit inline", queue.GetEventAt(0)->commandName.c_str());

    queue.Clear();
    EXPECT_EQ(0u, queue.GetEventCount());
    EXPECT_EQ(nullptr, queue.GetLastEventForDisplay(0));
}

TEST(GUIEventDataTest, DefaultsAndDeepCopies)
{
    GUIEventData event(3);
    EXPECT_EQ(kGUIIgnore, event.type);
    EXPECT_EQ(3, event.displayIndex);
    event.commandName = "Copy the selection to the clipboard";
    GUIEventData copy;
    copy = event;
    event.commandName = "Paste";
    EXPECT_STREQ("Copy the selection to the clipboard", copy.commandName.c_str());
    EXPECT_EQ(3, copy.displayIndex);
}
} // namespace
