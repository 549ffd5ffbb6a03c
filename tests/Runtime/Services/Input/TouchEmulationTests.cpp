#include "tests/Runtime/Services/Input/InputTestSupport.h"

#include "Runtime/Services/Input/GUIEventManager.h"

#include <cfloat>
#include <vector>

namespace
{
constexpr float kScreenHeight = 512.0f;

// A finger down ('d'), moved ('m') or lifted ('u') at the engine's pixel.
struct FingerEvent
{
    char op;
    int64_t finger;
    float x;
    float y;
};

class TouchEmulationTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        InputManager::SetScreenHeightQuery([] { return kScreenHeight; });
        ASSERT_NE(nullptr, GetGUIEventManager());
        GetGUIEventManager()->Clear();
        ASSERT_TRUE(Touches().Launched());
    }
    void TearDown() override
    {
        GetGUIEventManager()->Clear();
        InputManagerTest::TearDown();
        InputManager::SetScreenHeightQuery(nullptr);
    }

    void Send(const std::vector<FingerEvent>& events)
    {
        for (const FingerEvent& e : events)
        {
            if (e.op == 'd')
                Touches().Down(e.finger, e.x, e.y);
            else if (e.op == 'm')
                Touches().Move(e.finger, e.x, e.y);
            else
                Touches().Up(e.finger, e.x, e.y);
        }
    }

    // One frame of the shell: the events, the pool's delivery with the
    // emulation, the GUI events collected.
    std::vector<GUIEventData> Frame(const std::vector<FingerEvent>& events)
    {
        input->NextFrame();
        Send(events);
        Touches().Frame(input);
        std::vector<GUIEventData> queued;
        GUIEventManager& queue = *GetGUIEventManager();
        for (size_t i = 0; i < queue.GetEventCount(); ++i)
            queued.push_back(*queue.GetEventAt(i));
        queue.Clear();
        return queued;
    }

    bool Button(int b) const { return input->GetKey(kMouseButtonKeyCode + b); }
};

TEST_F(TouchEmulationTest, MouseButtonsFollowTheActiveTouchCount)
{
    struct Step
    {
        std::vector<FingerEvent> events;
        bool held[3];
        bool down[3];
        bool up[3];
    };
    const Step steps[] = {
        {{{'d', 1, 10, 10}}, {true, false, false}, {true, false, false}, {}},
        {{{'d', 2, 15, 15}}, {true, true, false}, {false, true, false}, {}},
        {{{'d', 3, 19, 19}, {'d', 4, 11, 11}}, {true, true, true}, {false, false, true}, {}},
        // Ended touches are not active; the fourth finger holds nothing more.
        {{{'u', 2, 15, 15}, {'u', 3, 19, 19}, {'m', 4, 12, 12}}, {true, true, false}, {}, {false, false, true}},
        {{{'u', 4, 12, 12}}, {true, false, false}, {}, {false, true, false}},
        {{{'u', 1, 10, 10}}, {false, false, false}, {}, {true, false, false}},
        {{}, {false, false, false}, {}, {false, false, false}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        Frame(steps[i].events);
        for (int b = 0; b < 3; ++b)
        {
            EXPECT_EQ(steps[i].held[b], Button(b)) << "frame " << i << " button " << b;
            EXPECT_EQ(steps[i].down[b], input->GetKeyDown(kMouseButtonKeyCode + b)) << "frame " << i << " button " << b;
            EXPECT_EQ(steps[i].up[b], input->GetKeyUp(kMouseButtonKeyCode + b)) << "frame " << i << " button " << b;
        }
    }
}

TEST_F(TouchEmulationTest, MousePositionIsTheMeanOfTheSnapshotRecords)
{
    Frame({{'d', 1, 10, 20}});
    EXPECT_EQ(Vector3f(10, 20, 0), input->GetMousePosition());
    EXPECT_EQ(10.0f, input->GetMouseDelta().x);
    EXPECT_EQ(20.0f, input->GetMouseDelta().y);

    Frame({{'d', 3, 30, 40}});
    EXPECT_EQ(Vector3f(20, 30, 0), input->GetMousePosition());
    EXPECT_EQ(10.0f, input->GetMouseDelta().x);
    EXPECT_EQ(10.0f, input->GetMouseDelta().y);
    EXPECT_EQ(0.0f, input->GetMouseDelta().z);
    EXPECT_EQ(0.0f, input->GetMouseDelta().w);

    // Ended touches are still records of the frame and are summed.
    Frame({{'u', 3, 30, 40}});
    EXPECT_EQ(Vector3f(20, 30, 0), input->GetMousePosition());
    Frame({{'u', 1, 10, 20}});
    EXPECT_EQ(Vector3f(10, 20, 0), input->GetMousePosition());

    // Without records the mouse stays where it was.
    Frame({});
    EXPECT_EQ(Vector3f(10, 20, 0), input->GetMousePosition());
    EXPECT_EQ(0.0f, input->GetMouseDelta().x);

    // The delta is against the last emulated position, however old.
    Frame({});
    Frame({{'d', 1, 21, 33}});
    EXPECT_EQ(11.0f, input->GetMouseDelta().x);
    EXPECT_EQ(13.0f, input->GetMouseDelta().y);
}

TEST_F(TouchEmulationTest, WhatTheEmulationRemembersOutlivesTheManager)
{
    Frame({{'d', 1, 10, 20}, {'d', 2, 30, 40}});
    ASSERT_TRUE(Button(1));

    // A manager loaded later goes on from the same previous emulation: the
    // delta is against the old mean position and finger 2 lifting ends the
    // drag of button 1 that the old manager saw begin.
    DestroySingleObject(input);
    input = NewTestObject<InputManager>();
    const std::vector<GUIEventData> events = Frame({{'m', 1, 0, 10}, {'u', 2, 30, 40}});
    EXPECT_EQ(-5.0f, input->GetMouseDelta().x);
    EXPECT_EQ(-5.0f, input->GetMouseDelta().y);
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
        std::vector<FingerEvent> events;
        std::vector<ExpectedEvent> expected;
    };
    const Step steps[] = {
        // First finger: the mouse jumps from the origin, then button 0 goes down.
        {{{'d', 1, 10, 20}},
         {{kGUIMouseMove, 0, 10, flip - 20, 10, 20, 1}, {kGUIMouseDown, 0, 10, flip - 20, 10, 20, 1}}},
        // Moving with button 0 down and down before is a drag.
        {{{'m', 1, 16, 28}}, {{kGUIMouseDrag, 0, 16, flip - 28, 6, 8, 1}}},
        // A second finger moves the mean; the drag is still button 0's, as
        // button 1 was not down before.
        {{{'d', 2, 36, 48}},
         {{kGUIMouseDrag, 0, 26, flip - 38, 10, 10, 1}, {kGUIMouseDown, 1, 26, flip - 38, 10, 10, 1}}},
        // Both fingers move: button 1 wins the drag.
        {{{'m', 1, 18, 28}, {'m', 2, 38, 48}}, {{kGUIMouseDrag, 1, 28, flip - 38, 2, 0, 1}}},
        // Nothing moved, nothing changed.
        {{}, {}},
        // Lifting one finger releases button 1, then moves the pointer off-screen.
        {{{'u', 2, 38, 48}}, {{kGUIMouseUp, 1, 28, flip - 38, 0, 0, 1}, {kGUIMouseUp, 0, FLT_MAX, FLT_MAX, 0, 0, 0}}},
        // The last finger lifts where the mean was: no move, button 0 goes up.
        {{{'u', 1, 28, 38}}, {{kGUIMouseUp, 0, 28, flip - 38, 0, 0, 1}, {kGUIMouseUp, 0, FLT_MAX, FLT_MAX, 0, 0, 0}}},
        {{}, {}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
        ExpectEvents(steps[i].expected, Frame(steps[i].events), static_cast<int>(i));
}

TEST_F(TouchEmulationTest, ASecondTapRaisesTheClickCount)
{
    const float flip = kScreenHeight;
    Frame({{'d', 1, 10, 20}, {'u', 1, 10, 20}});
    Frame({});
    // Within the tap interval and distance of the lift: the platform's tap
    // count 2 is the events' click count.
    ExpectEvents({{kGUIMouseMove, 0, 12, flip - 20, 2, 0, 2}, {kGUIMouseDown, 0, 12, flip - 20, 2, 0, 2}},
                 Frame({{'d', 1, 12, 20}}), 0);
}

TEST_F(TouchEmulationTest, ButtonsChangingTogetherQueueButtonZerosEventsFirst)
{
    const float flip = kScreenHeight;
    // Two fingers land in one frame: the move, then button 0 down, then button 1.
    ExpectEvents({{kGUIMouseMove, 0, 20, flip - 30, 20, 30, 1},
                  {kGUIMouseDown, 0, 20, flip - 30, 20, 30, 1},
                  {kGUIMouseDown, 1, 20, flip - 30, 20, 30, 1}},
                 Frame({{'d', 1, 10, 20}, {'d', 2, 30, 40}}), 0);
    // Both lift in one frame while moving: no button is down now, so a plain
    // move; each up event is followed by its own off-screen event.
    ExpectEvents({{kGUIMouseMove, 0, 22, flip - 30, 2, 0, 1},
                  {kGUIMouseUp, 0, 22, flip - 30, 2, 0, 1},
                  {kGUIMouseUp, 0, FLT_MAX, FLT_MAX, 0, 0, 0},
                  {kGUIMouseUp, 1, 22, flip - 30, 2, 0, 1},
                  {kGUIMouseUp, 0, FLT_MAX, FLT_MAX, 0, 0, 0}},
                 Frame({{'u', 1, 12, 20}, {'u', 2, 32, 40}}), 1);
    EXPECT_TRUE(input->GetKeyUp(kMouseButtonKeyCode + 0));
    EXPECT_TRUE(input->GetKeyUp(kMouseButtonKeyCode + 1));
    EXPECT_FALSE(input->GetKeyUp(kMouseButtonKeyCode + 2)) << "button 2 was never held";
}

TEST_F(TouchEmulationTest, TwoFingersHoldButtonsZeroAndOneButNotTwo)
{
    Frame({{'d', 1, 10, 10}, {'d', 2, 20, 20}});
    EXPECT_TRUE(Button(0));
    EXPECT_TRUE(Button(1));
    EXPECT_FALSE(Button(2));
    const std::vector<GUIEventData> events = Frame({{'u', 2, 20, 20}});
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
    Send({{'d', 1, 3, 4}});
    CorvaDeliverTouches();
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
