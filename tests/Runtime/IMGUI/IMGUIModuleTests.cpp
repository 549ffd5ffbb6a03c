/*
 * Feeds hand-made GUI events to a GUIManager and checks which script bodies and window functions
 * run, in what order, and what state is left behind. An event goes from DoGUIEvent through a table
 * of function pointers to IMGUIModule::DoGUI, which calls back into a recorder, and the recorder
 * runs the lambda a test supplied. The recorder's trace of text lines is what many of the checks
 * compare. GUI states are kept per display and outlive a single test, so they are reset around
 * each fixture test. Later parts cover module start and stop, the display stack, event filtering
 * and GUI windows.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Input/GUIEventManager.h"
#include "tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using imguitest::CountOf;
using imguitest::RecordingGUIScriptCalls;

// The thunks are plain function pointers and cannot carry a fixture, so they reach the current
// module and recorder through these two. SetUp points them at the fixture's members and TearDown
// clears them.
IMGUIModule* s_Module = nullptr;
RecordingGUIScriptCalls* s_Calls = nullptr;

// A GUI behaviour whose OnGUI body is a test function, run through the
// module's DoGUI like a script's.
class GUIBehaviour : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

public:
    GUIBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), node(this) {}
    // Empty on purpose for these tests: Add links the node by hand, which lets a test choose the
    // manager that walks it.
    void AddToManager() override {}
    void RemoveFromManager() override { node.RemoveFromList(); }

    std::string name;
    // One bit per display, bit 0 for display 0. The default 1 means display 0 alone, 2 means
    // display 1, 3 means both, and 0xff covers displays 0 to 7.
    int32_t displayMask = 1;
    bool usesLayout = false;
    // Receives the state and the event type the body saw.
    std::function<void(GUIState&)> body;
    ListNode<Behaviour> node;
    IMGUIBehaviourState controlIDs;
};

// Name and closure are set on the recorder right before DoGUI because the recorder has a single
// slot for each, overwritten by the next behaviour's call. The name gets " layout" when the
// display's current event has type 8, which is how a trace tells the layout round from the event
// itself.
bool TestDoGUI(Behaviour& behaviour, int32_t layout, int32_t mode, int32_t displayIndex)
{
    GUIBehaviour& gui = static_cast<GUIBehaviour&>(behaviour);
    s_Calls->currentName = gui.name + (GetGUIState(displayIndex).GetEvent().type == 8 ? " layout" : "");
    s_Calls->onGUI = [&gui, displayIndex]() -> ScriptingObjectPtr
    {
        // Behaviours added without a body hold an empty std::function, and calling one would throw
        // std::bad_function_call.
        if (gui.body)
            gui.body(GetGUIState(displayIndex));
        // Null means that no exception was raised. AThrowingOnGUILeavesACleanStackForTheNext
        // returns a non-null pointer here instead.
        return nullptr;
    };
    return s_Module->DoGUI(displayIndex, gui.controlIDs, layout, mode, nullptr, nullptr, gui.GetInstanceID());
}

IMGUIBehaviourState& TestControlIDs(Behaviour& behaviour)
{
    return static_cast<GUIBehaviour&>(behaviour).controlIDs;
}

int32_t TestDisplayMask(Behaviour& behaviour)
{
    return static_cast<GUIBehaviour&>(behaviour).displayMask;
}

bool TestUsesLayout(Behaviour& behaviour)
{
    return static_cast<GUIBehaviour&>(behaviour).usesLayout;
}

constexpr GUIBehaviourThunks kThunks = {&TestDoGUI, &TestControlIDs, &TestDisplayMask, &TestUsesLayout};

// Using an event is nothing more than overwriting its type. The body writes to the display state's
// event, and the tests then read the result from the event they passed to DoGUIEvent.
void Use(GUIState& state)
{
    state.GetEvent().type = kGUIUsed;
}

class GUIManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        // The runtime's first start installs the scripting side's calls:
        // the recorder takes their place again.
        SetGUIScriptCalls(&calls);
        // Focus, hot control, clips and windows live in the per-display states, so values from an
        // earlier test would otherwise show up in this one.
        ResetGUIStates();
        s_Module = &module;
        s_Calls = &calls;
        gameObject = CreateGameObject("GUI", nullptr);
    }
    // GoogleTest runs TearDown before it destroys the fixture's members, so the game object goes
    // while the manager, module and recorder still exist.
    void TearDown() override
    {
        DestroyObjectChecked(gameObject);
        s_Module = nullptr;
        s_Calls = nullptr;
        ResetGUIStates();
    }

    // Creates a behaviour, puts it on the shared game object and links it into the fixture's
    // manager. The order of Add calls is the list order that the tests rely on. By default it has
    // no layout round, no body, and shows on display 0.
    GUIBehaviour& Add(const char* name, bool layout = false, std::function<void(GUIState&)> body = nullptr)
    {
        GUIBehaviour* behaviour = static_cast<GUIBehaviour*>(
            Object::AllocateInstanceID(ProduceObject<GUIBehaviour>(kMemBaseObject, kCreateObjectDefault)));
        behaviour->name = name;
        behaviour->usesLayout = layout;
        behaviour->body = std::move(body);
        gameObject->AddComponentInternal(behaviour);
        manager.AddGUIBehaviour(behaviour->node);
        return *behaviour;
    }

    // The OnGUI calls of the trace.
    std::vector<std::string> OnGUICalls() const
    {
        // Keeps the lines that start with "OnGUI " and cuts those 6 characters, so "OnGUI a
        // layout" becomes "a layout". Searching with rfind from position 0 is a prefix test, so a
        // line with OnGUI further in, such as the attribute query, does not count.
        std::vector<std::string> names;
        for (const std::string& line : calls.trace)
            if (line.rfind("OnGUI ", 0) == 0)
                names.push_back(line.substr(6));
        return names;
    }

    GUIEventData Event(int32_t type, int32_t display = 0)
    {
        GUIEventData event(display);
        event.type = type;
        return event;
    }

    RecordingGUIScriptCalls calls;
    IMGUIModule module;
    GUIManager manager{&kThunks};
    GameObject* gameObject = nullptr;
};

TEST_F(GUIManagerTest, WithoutGUIBehavioursAnEventStaysUnused)
{
    // Focus 12 must survive: an unused mouse down clears the focus when a behaviour was there to
    // see it, but not when the list is empty.
    manager.SetKeyboardControl(0, 12);
    GUIEventData event = Event(kGUIMouseDown);
    manager.DoGUIEvent(event, true);
    EXPECT_EQ(kGUIMouseDown, event.type);
    EXPECT_EQ(12, manager.GetKeyboardControl(0));
    EXPECT_FALSE(manager.GetMouseUsed());
    EXPECT_EQ(std::vector<std::string>({"MakeMasterEventCurrent 0"}), calls.trace);
}

TEST_F(GUIManagerTest, OneScriptsGUICallIsBracketedByTheManagedCalls)
{
    Add("a", true);
    GUIEventData event = Event(kGUIMouseDown);
    manager.DoGUIEvent(event, true);
    // A behaviour with layout gets two calls for one event, first the layout round and then the
    // mouse down, each inside its own BeginGUI and EndGUI pair. Comparing the whole trace also
    // fails on any extra managed call.
    const std::vector<std::string> expected = {
        "MakeMasterEventCurrent 0", "BeginGUI 0 id 1", "OnGUI a layout", "EndGUI 1",
        "BeginGUI 0 id 1",          "OnGUI a",         "EndGUI 1",
    };
    EXPECT_EQ(expected, calls.trace);
}

TEST_F(GUIManagerTest, BehavioursWithoutLayoutRunInListOrderUntilOneUsesTheEvent)
{
    Add("a");
    Add("b", false, &Use);
    Add("c");
    GUIEventData event = Event(4);
    manager.DoGUIEvent(event, true);
    // The walk stops once b has turned the event's type into kGUIUsed, so c is missing.
    EXPECT_EQ(std::vector<std::string>({"a", "b"}), OnGUICalls());
    EXPECT_EQ(kGUIUsed, event.type);
    // No layout pass for them.
    for (const std::string& line : calls.trace)
        EXPECT_EQ(std::string::npos, line.find("EndGUI 1")) << line;
}

TEST_F(GUIManagerTest, LayoutBehavioursAreOrderedByTheirDepth)
{
    // Each body sets its depth in the layout round, and the manager sorts by it before the real
    // event. A lower depth is nearer the user.
    Add("front", true, [](GUIState& state) { state.depth = 0; });
    Add("back", true,
        [](GUIState& state)
        {
            state.depth = 1;
            // The body also runs in the layout round, where the type is 8. The test on the type
            // leaves that round's event alone.
            if (state.GetEvent().type == kGUIMouseDown)
                Use(state);
        });
    GUIEventData repaint = Event(7);
    manager.DoGUIEvent(repaint, false);
    // The layout round follows list order. The repaint then goes from the highest depth to the
    // lowest, so the front script (depth 0) draws last, over the back one (depth 1).
    EXPECT_EQ(std::vector<std::string>({"front layout", "back layout", "back", "front"}), OnGUICalls());

    calls.trace.clear();
    GUIEventData down = Event(kGUIMouseDown);
    manager.DoGUIEvent(down, true);
    // Input goes the other way, lowest depth first, so the front script gets the first chance to
    // use the press.
    EXPECT_EQ(std::vector<std::string>({"front layout", "back layout", "front", "back"}), OnGUICalls());
    EXPECT_EQ(kGUIUsed, down.type);

    // The front one using the event keeps it from the back one.
    calls.trace.clear();
    Add("frontmost", true,
        [](GUIState& state)
        {
            state.depth = -1;
            if (state.GetEvent().type == kGUIMouseDown)
                Use(state);
        });
    GUIEventData again = Event(kGUIMouseDown);
    manager.DoGUIEvent(again, true);
    // All three still get their layout round, even though depth -1 then uses the press before
    // depths 0 and 1 can see it.
    EXPECT_EQ(std::vector<std::string>({"front layout", "back layout", "frontmost layout", "frontmost"}), OnGUICalls());
}

TEST_F(GUIManagerTest, EqualDepthsKeepTheListOrder)
{
    for (const char* name : {"a", "b", "c", "d"})
        Add(name, true, [](GUIState& state) { state.depth = 3; });
    // Added last but with depth 2 against 3, so it must come first for input. The other four share
    // a depth and must keep their Add order, which needs a sort that does not reorder equals.
    Add("low", true, [](GUIState& state) { state.depth = 2; });
    GUIEventData event = Event(kGUIMouseUp);
    manager.DoGUIEvent(event, true);
    const std::vector<std::string> called = OnGUICalls();
    // Five layout calls and five event calls. This has to be an ASSERT, since stepping 5 past
    // begin below would be invalid on a shorter list.
    ASSERT_EQ(10u, called.size());
    const std::vector<std::string> calledAfterLayout(called.begin() + 5, called.end());
    EXPECT_EQ(std::vector<std::string>({"low", "a", "b", "c", "d"}), calledAfterLayout);
}

TEST_F(GUIManagerTest, AnUnusedMouseDownClearsTheDisplaysKeyboardControl)
{
    Add("a", true);
    for (bool used : {false, true})
    {
        manager.SetKeyboardControl(0, 5);
        manager.SetKeyboardControl(1, 6);
        GUIBehaviour& user = Add("user", true, used ? std::function<void(GUIState&)>(&Use) : nullptr);
        // The mask covers displays 0 and 1, so display 1 has a behaviour too. Its focus of 6
        // therefore stays because the event belonged to display 0, not because display 1 has no
        // GUI.
        user.displayMask = 3;
        GUIEventData event = Event(kGUIMouseDown);
        manager.DoGUIEvent(event, true);
        // Unused, the press drops display 0's focus from 5 to 0. Used, the 5 stays.
        EXPECT_EQ(used ? 5 : 0, manager.GetKeyboardControl(0)) << used;
        EXPECT_EQ(6, manager.GetKeyboardControl(1)) << used;
        // Unlinks this round's behaviour so that the next round walks just "a" and its own new
        // one.
        user.node.RemoveFromList();
    }
}

TEST_F(GUIManagerTest, TabMovesTheKeyboardFocusAcrossBehaviours)
{
    std::vector<int32_t> ids[2];
    for (int i = 0; i < 2; ++i)
        Add(i == 0 ? "first" : "second", true,
            [&ids, i](GUIState& state)
            {
                // Depth i puts "first" ahead of "second" for input. The ids are cleared on each
                // call because the body runs once per round and would otherwise pile up
                // duplicates.
                state.depth = i;
                ids[i].clear();
                for (int32_t hint = 1; hint <= 2; ++hint)
                    ids[i].push_back(GetControlID(state, hint, 1));
            });
    // This pass must come first: it runs the bodies that fill ids, and the table below indexes
    // into those vectors.
    GUIEventData repaint = Event(7);
    manager.DoGUIEvent(repaint, false);

    struct Case
    {
        uint16_t keyCode;
        int32_t modifiers;
        int fromScript, fromControl;
        int toScript, toControl;
    };
    // The four controls form a ring across both scripts. Without modifiers the focus steps
    // forward: 0/1 goes to 1/0, and 1/1 wraps to 0/0. Modifier 1 reverses it, so 0/0 wraps back to
    // 1/1, while modifier 2 leaves the direction alone. Key codes 9 and 25 behave the same.
    const Case cases[] = {
        {9, 0, 0, 0, 0, 1}, {9, 0, 0, 1, 1, 0},  {9, 0, 1, 1, 0, 0}, {25, 0, 0, 1, 1, 0},
        {9, 1, 0, 0, 1, 1}, {25, 1, 1, 0, 0, 1}, {9, 2, 1, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        manager.SetKeyboardControl(0, ids[c.fromScript][c.fromControl]);
        GUIEventData key = Event(4);
        key.keyCode = c.keyCode;
        key.modifiers = c.modifiers;
        manager.DoGUIEvent(key, true);
        EXPECT_EQ(ids[c.toScript][c.toControl], manager.GetKeyboardControl(0))
            << "key " << c.keyCode << " modifiers " << c.modifiers << " from " << c.fromScript << "/" << c.fromControl;
    }
    // Another key leaves the focus.
    manager.SetKeyboardControl(0, ids[0][0]);
    GUIEventData other = Event(4);
    other.keyCode = 10;
    manager.DoGUIEvent(other, true);
    EXPECT_EQ(ids[0][0], manager.GetKeyboardControl(0));
}

TEST_F(GUIManagerTest, TheMouseEventSystemHearsOnceWhenTheGUIUsedTheMouse)
{
    Add("button", true,
        [](GUIState& state)
        {
            if (state.GetEvent().type == kGUIMouseDown)
                Use(state);
        });
    GUIEventData down = Event(kGUIMouseDown);
    manager.DoGUIEvent(down, true);
    EXPECT_TRUE(manager.GetMouseUsed());
    // Printing the trace vector gives one string, so CountOf finds the call wherever it sits. The
    // layout round must not add a second one.
    EXPECT_EQ(1u, CountOf(testing::PrintToString(calls.trace), "SetMouseMoved"));

    // A repaint starts clean.
    calls.trace.clear();
    GUIEventData repaint = Event(7);
    manager.DoGUIEvent(repaint, false);
    EXPECT_FALSE(manager.GetMouseUsed());
    EXPECT_EQ(0u, CountOf(testing::PrintToString(calls.trace), "SetMouseMoved"));
}

TEST_F(GUIManagerTest, TheDisplayMaskPicksTheDisplays)
{
    Add("main");
    GUIBehaviour& second = Add("second");
    second.displayMask = 2;
    for (int32_t display : {0, 1, 2})
    {
        calls.trace.clear();
        GUIEventData event = Event(7, display);
        manager.DoGUIEvent(event, false);
        // Display 0 matches mask 1 and display 1 matches mask 2. Display 2 would need bit 2, which
        // neither behaviour has, so nothing runs there.
        const std::vector<std::string> expected =
            display == 0 ? std::vector<std::string>{"main"}
                         : (display == 1 ? std::vector<std::string>{"second"} : std::vector<std::string>{});
        EXPECT_EQ(expected, OnGUICalls()) << display;
    }
}

TEST_F(GUIManagerTest, ABehaviourRemovedDuringTheWalkIsNotCalled)
{
    // Filled after the remover is added, because the victims must come later in the list. The
    // lambda holds the array by reference and reads it when the event runs.
    GUIBehaviour* victims[2] = {};
    Add("remover", false,
        [&victims](GUIState&)
        {
            victims[0]->node.RemoveFromList();
            DestroyObjectChecked(victims[1]);
        });
    victims[0] = &Add("unlinked");
    victims[1] = &Add("destroyed", true);
    Add("last");
    GUIEventData event = Event(7);
    manager.DoGUIEvent(event, false);
    // The destroyed behaviour asked for layout, yet not even its layout round appears. "last"
    // shows that the walk went on past both gaps.
    EXPECT_EQ(std::vector<std::string>({"remover", "last"}), OnGUICalls());
}

TEST_F(GUIManagerTest, AnEventOfAnUnknownDisplayIsIgnored)
{
    Add("a");
    LogCapture log;
    // One past the highest display index, 7. The event must come back untouched with a single log
    // line, and no display may be left pushed.
    GUIEventData event = Event(kGUIMouseDown, 8);
    manager.DoGUIEvent(event, true);
    EXPECT_EQ(kGUIMouseDown, event.type);
    EXPECT_TRUE(OnGUICalls().empty());
    EXPECT_EQ(1u, CountOf(log.Text(), "display 8"));
    EXPECT_EQ(0, GetCurrentDisplayIndex());
}

TEST_F(GUIManagerTest, QueuedEventsRunInOrderAndUsedOnesLeaveTheQueue)
{
    std::vector<std::string> seen;
    GUIBehaviour& behaviour =
        Add("a", false,
            [&seen](GUIState& state)
            {
                const GUIEventData& event = state.GetEvent();
                seen.push_back(std::to_string(event.type) + "@" + std::to_string(event.displayIndex));
                if (event.button == 1)
                    Use(state);
            });
    behaviour.displayMask = 0xff;
    GUIEventManager queue;
    // Button 1 is the body's signal to use the event. Types 0, 4 and 5 are used and leave the
    // queue, and types 1 and 3 run but stay. Type 2 has button 1 as well, yet it stays because it
    // is not run at all.
    const struct
    {
        int32_t type, display, button;
    } queued[] = {{0, 0, 1}, {2, 0, 1}, {1, 1, 0}, {4, 0, 1}, {5, 2, 1}, {3, 0, 0}};
    for (const auto& q : queued)
    {
        GUIEventData event(q.display);
        event.type = q.type;
        event.button = q.button;
        queue.QueueEvent(event);
    }
    manager.DoGUIEvents(queue, 2.5f);
    EXPECT_EQ(std::vector<std::string>({"0@0", "1@1", "4@0", "5@2", "3@0"}), seen);
    // The mouse move and the unused events stay, in order.
    ASSERT_EQ(3u, queue.GetEventCount());
    EXPECT_EQ(2, queue.GetEventAt(0)->type);
    EXPECT_EQ(1, queue.GetEventAt(1)->type);
    EXPECT_EQ(3, queue.GetEventAt(2)->type);
    // Down, up and key-down stamp their display.
    EXPECT_EQ(2.5f, manager.GetLastInputTime(0));
    EXPECT_EQ(2.5f, manager.GetLastInputTime(1));
    // Display 2 got just the type 5 event, which does not stamp a time although it was run and
    // used.
    EXPECT_EQ(0.0f, manager.GetLastInputTime(2));
}

TEST_F(GUIManagerTest, ARepaintRunsOnTheDisplaysLastEvent)
{
    std::vector<std::string> seen;
    GUIBehaviour& behaviour =
        Add("a", false,
            [&seen](GUIState& state)
            {
                const GUIEventData& event = state.GetEvent();
                seen.push_back(std::to_string(event.type) + "@" + std::to_string(event.displayIndex) + " button " +
                               std::to_string(event.button));
            });
    behaviour.displayMask = 0xff;
    GUIEventManager queue;
    GUIEventData event(3);
    event.type = 2;
    event.button = 4;
    queue.QueueEvent(event);
    manager.DoGUIEvents(queue, 0.0f);
    // The queued type 2 event reaches no script but is remembered as display 3's last event. The
    // repaint takes it over with its type changed to 7, hence button 4. Display 5 has had no
    // event, so it shows button 0.
    manager.RepaintDisplay(3);
    manager.RepaintDisplay(5);
    EXPECT_EQ(std::vector<std::string>({"7@3 button 4", "7@5 button 0"}), seen);
}

TEST_F(GUIManagerTest, SuppressedGUIRunsNothing)
{
    Add("a", false, &Use);
    // The record is global, so the flag is set back below. The checks between are EXPECTs, which
    // do not return early, so that line is reached.
    GetGUIControlRecord().guiSuppressed = true;
    GUIEventData event = Event(kGUIMouseDown);
    manager.DoGUIEvent(event, true);
    EXPECT_EQ(kGUIMouseDown, event.type);
    EXPECT_TRUE(OnGUICalls().empty());
    GetGUIControlRecord().guiSuppressed = false;
}

TEST_F(GUIManagerTest, AThrowingOnGUILeavesACleanStackForTheNext)
{
    // Its address serves as a non-null exception object.
    static int s_Exception = 0;
    for (bool handled : {false, true})
    {
        calls.trace.clear();
        calls.handlesExceptions = handled;
        GUIBehaviour& thrower = Add("thrower");
        size_t nextStack = 0;
        GUIBehaviour& next =
            Add("next", false, [&nextStack](GUIState& state) { nextStack = state.clipState.GetCount(); });
        LogCapture log;
        GUIEventData event = Event(7);
        // The thrower pushes a clip, then raises.
        thrower.body = [](GUIState& state)
        {
            Vector2f scroll(0.0f, 0.0f);
            state.clipState.Push(state.GetEvent(), Rectf(0, 0, 10, 10), scroll, Vector2f(0.0f, 0.0f), false);
        };
        // Raise from the managed side after the body ran.
        const GUIBehaviourThunks throwing = {
            [](Behaviour& b, int32_t layout, int32_t mode, int32_t d)
            {
                GUIBehaviour& gui = static_cast<GUIBehaviour&>(b);
                s_Calls->currentName = gui.name;
                s_Calls->onGUI = [&gui, d]() -> ScriptingObjectPtr
                {
                    gui.body(GetGUIState(d));
                    return gui.name == "thrower" ? reinterpret_cast<ScriptingObjectPtr>(&s_Exception) : nullptr;
                };
                return s_Module->DoGUI(d, gui.controlIDs, layout, mode, nullptr, nullptr, gui.GetInstanceID());
            },
            &TestControlIDs, &TestDisplayMask, &TestUsesLayout};
        GUIManager throwingManager(&throwing);
        throwingManager.AddGUIBehaviour(thrower.node);
        throwingManager.AddGUIBehaviour(next.node);
        throwingManager.DoGUIEvent(event, false);
        // The next script must see just the outer region. With the thrower's clip left on the
        // stack the count would be 2.
        EXPECT_EQ(1u, nextStack) << handled;
        EXPECT_EQ(1u, CountOf(testing::PrintToString(calls.trace), "EndGUIFromException")) << handled;
        // The exception is logged when the script side did not handle it, and not otherwise.
        EXPECT_EQ(handled ? 0u : 1u, CountOf(testing::PrintToString(calls.trace), "LogException")) << handled;
        EXPECT_EQ(0u, CountOf(log.Text(), "pushing more GUIClips")) << handled;
        EXPECT_EQ(0, GetGUIState(0).guiDepthCounter);
        EXPECT_EQ(nullptr, GetGUIState(0).controlIDs);
        // Both nodes must leave the list before the next round, since throwingManager and
        // nextStack belong to this one.
        thrower.node.RemoveFromList();
        next.node.RemoveFromList();
    }
}

TEST_F(GUIManagerTest, TheTargetDisplayMaskComesFromTheAttribute)
{
    EXPECT_EQ(1, module.GetGUITargetDisplayMask(nullptr));
    calls.attributeMask = 6;
    EXPECT_EQ(6, module.GetGUITargetDisplayMask(nullptr));
    // Two queries make two managed calls, so the mask is read afresh each time and a changed
    // attribute shows at once.
    EXPECT_EQ(2u, CountOf(testing::PrintToString(calls.trace), "GetGUITargetAttrValue OnGUI"));
}

TEST(IMGUIModuleLifetimeTest, StartAndStopInstallAndRemoveTheModule)
{
    EnsureObjectModelStarted();
    // Runs outside the fixture because creating the module must start from nothing installed.
    ASSERT_EQ(nullptr, GetIIMGUI());
    CreateIMGUIModule();
    ASSERT_NE(nullptr, GetIIMGUI());
    ASSERT_NE(nullptr, GetGUIManager());
    PlayerLoopTable& table = GetPlayerLoopTable();
    EXPECT_NE(nullptr, table.slots[54]);
    EXPECT_NE(nullptr, table.slots[kPlayerLoopHookDisplayGUI]);
    // The engine's two lists suppress and restore OnGUI.
    EngineCallbacks::Get().suppressGUI.Invoke();
    EXPECT_TRUE(GetGUIControlRecord().guiSuppressed);
    EngineCallbacks::Get().restoreGUI.Invoke();
    EXPECT_FALSE(GetGUIControlRecord().guiSuppressed);
    DestroyIMGUIModule();
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ(nullptr, GetGUIManager());
    EXPECT_EQ(nullptr, table.slots[54]);
    EXPECT_EQ(nullptr, table.slots[kPlayerLoopHookDisplayGUI]);
    // The flag is false after the restore above. A handler still registered after the module was
    // destroyed would turn it true here.
    EngineCallbacks::Get().suppressGUI.Invoke();
    EXPECT_FALSE(GetGUIControlRecord().guiSuppressed);
    ResetGUIStates();
}

TEST(GUIDisplayStackTest, HoldsOneHundredAndTwentyEightDisplays)
{
    EXPECT_EQ(0, GetCurrentDisplayIndex());
    // 128 pushes fill the stack. The last has i = 127, and 127 % 8 is 7, the display expected on
    // top.
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(PushGUIDisplay(i % 8)) << i;
    EXPECT_EQ(7, GetCurrentDisplayIndex());
    {
        LogCapture log;
        // The 129th push is refused and leaves the top at 7, so a caller must not pop for a push
        // that returned false.
        EXPECT_FALSE(PushGUIDisplay(3));
        EXPECT_EQ(1u, CountOf(log.Text(), "GUI display stack is full"));
    }
    EXPECT_EQ(7, GetCurrentDisplayIndex());
    for (int i = 0; i < 128; ++i)
        PopGUIDisplay();
    EXPECT_EQ(0, GetCurrentDisplayIndex());
    // Popping an empty stack does nothing, and an empty stack reads as display 0.
    PopGUIDisplay();
    EXPECT_EQ(0, GetCurrentDisplayIndex());
}

TEST(GUIEventTypeTest, WhatTheGUIAndItsControlsSee)
{
    ResetGUIStates();
    GUIState& state = GetGUIState(0);
    // The clip stack decides whether the mouse is inside: push a region
    // around or away from the mouse.
    struct Case
    {
        int32_t type;
        bool enabled, inside;
        int32_t hot, control;
        // What the GUI as a whole and the single control read for the same event. 11 is the answer
        // when the event is withheld from them.
        int32_t forState, forControl;
    };
    const int32_t keyboard = 4;
    // The hot control 2 still reads a press (0) outside the clip while the state reads 11, and a
    // drag (3) is hidden from control 1. Disabling the GUI wins over being hot: {0, false, true,
    // 2, 2} gives 11 for both.
    const Case cases[] = {
        // No hot control: both read alike.
        {0, true, true, 0, 1, 0, 0},
        {0, true, false, 0, 1, 11, 11},
        {1, true, false, 0, 1, 11, 11},
        {9, true, false, 0, 1, 11, 11},
        {16, true, false, 0, 1, 11, 11},
        {3, true, false, 0, 1, 3, 3},
        {7, false, false, 0, 1, 7, 7},
        {8, false, true, 0, 1, 8, 8},
        {12, false, true, 0, 1, 12, 12},
        {0, false, true, 0, 1, 11, 11},
        // A hot control takes the mouse outside the clip.
        {0, true, false, 2, 2, 11, 0},
        {3, true, false, 2, 1, 3, 11},
        {20, true, false, 2, 2, 20, 20},
        {0, false, true, 2, 2, 11, 11},
        // Keys reach the hot and the keyboard control.
        {4, true, false, 2, keyboard, 4, 4},
        {5, true, false, 2, 3, 5, 11},
        {6, true, true, 2, 3, 6, 6},
        {4, false, true, 2, 2, 11, 11},
        {7, true, false, 2, 3, 7, 7},
        {22, false, false, 2, 3, 11, 22},
    };
    for (const Case& c : cases)
    {
        GUIEventData& event = state.GetEvent();
        event.type = c.type;
        event.mousePosition = c.inside ? Vector2f(5.0f, 5.0f) : Vector2f(50.0f, 50.0f);
        // Lays down the base region before the test's own clip of 0 to 10. The mouse at 5,5 lies
        // inside that clip and at 50,50 outside it.
        state.clipState.BeginOnGUI(event);
        Vector2f scroll(0.0f, 0.0f);
        state.clipState.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0.0f, 0.0f), false);
        state.enabled = c.enabled;
        state.SetHotControl(c.hot);
        state.keyboardControl = keyboard;
        EXPECT_EQ(c.forState, GetEventTypeForState(state)) << "type " << c.type << " case " << (&c - cases);
        EXPECT_EQ(c.forControl, GetEventTypeForControl(state, c.control))
            << "type " << c.type << " case " << (&c - cases);
        // Empties the clip stack so that the next case does not inherit this one's region.
        state.clipState.Reset();
    }
    ResetGUIStates();
}
} // namespace

// ---- GUI windows --------------------------------------------------------------------------------------

namespace
{
// Declares the windows of the list in the layout round of a layout script.
void DeclareWindows(GUIState& state, const std::vector<int32_t>& ids, bool modal = false)
{
    // Type 8 is the layout round. In other rounds the windows already declared are used.
    if (state.GetEvent().type != 8)
        return;
    for (int32_t id : ids)
    {
        GUIWindowDeclaration window;
        window.id = id;
        // Window 1 spans x 100 to 300 and window 2 spans 200 to 400, so neighbours overlap by 100.
        // Window 9 starts at 900, well away from both.
        window.rect = Rectf(float(id) * 100.0f, 0.0f, 200.0f, 120.0f);
        window.modal = modal;
        DoGUIWindow(state, window);
    }
}

std::vector<std::string> WindowCalls(const std::vector<std::string>& trace)
{
    // Keeps the lines that start with "Window " and cuts those 7 characters, leaving the id.
    std::vector<std::string> windows;
    for (const std::string& line : trace)
        if (line.rfind("Window ", 0) == 0)
            windows.push_back(line.substr(7));
    return windows;
}
} // namespace

TEST_F(GUIManagerTest, WindowsTakeEventsFrontToBackAfterTheScriptsAndRepaintBackToFront)
{
    std::vector<int32_t> declared = {1, 2};
    Add("a", true, [&](GUIState& state) { DeclareWindows(state, declared); });
    // Each event in turn: the window calls (the layout round first), the
    // order of the windows after it, and whether the event came back used.
    const struct
    {
        int32_t type;
        Vector2f mouse;
        int32_t usedBy;
        std::vector<std::string> calls;
        std::vector<int32_t> order;
    } cases[] = {
        {7, {}, 0, {"1", "2", "2", "1"}, {1, 2}},
        {4, {}, 0, {"1", "2", "1", "2"}, {1, 2}},
        // A window that uses the event keeps it from the ones behind.
        {4, {}, 1, {"1", "2", "1"}, {1, 2}},
        // A press inside window 2 only (x 300) brings it to the front first.
        {kGUIMouseDown, {300.0f, 10.0f}, 0, {"2", "1", "2", "1"}, {2, 1}},
        // Outside every window the order stays.
        {kGUIMouseDown, {900.0f, 500.0f}, 0, {"2", "1", "2", "1"}, {2, 1}},
    };
    // The cases share one window list, so each starts from the order the last one left: the press
    // on window 2 turns {1, 2} into {2, 1}, and the next case begins there. That press reorders
    // before the layout round, as its calls already start with 2.
    for (const auto& c : cases)
    {
        calls.trace.clear();
        calls.onWindow = [&](int32_t id) -> ScriptingObjectPtr
        {
            // Skips the layout round, so that the event is used in the real one and the windows
            // behind miss it.
            if (id == c.usedBy && GetGUIState(0).GetEvent().type != 8)
                Use(GetGUIState(0));
            return nullptr;
        };
        GUIEventData event = Event(c.type);
        event.mousePosition = c.mouse;
        manager.DoGUIEvent(event, c.type != 7);
        EXPECT_EQ(c.calls, WindowCalls(calls.trace)) << c.type;
        EXPECT_EQ(c.usedBy != 0, event.type == kGUIUsed) << c.type;
        std::vector<int32_t> order;
        // The list is stored front to back.
        for (const auto& window : GetGUIState(0).windowList->windows)
            order.push_back(window->id);
        EXPECT_EQ(c.order, order) << c.type;
    }

    // A window the script no longer declares is gone after the layout round.
    declared = {2};
    calls.trace.clear();
    GUIEventData event = Event(4);
    manager.DoGUIEvent(event, true);
    // One call for the layout round and one for the event. The body holds declared by reference,
    // so the shorter list took effect at once.
    EXPECT_EQ(std::vector<std::string>({"2", "2"}), WindowCalls(calls.trace));
    EXPECT_EQ(nullptr, FindGUIWindow(GetGUIState(0), 1));
    ASSERT_NE(nullptr, FindGUIWindow(GetGUIState(0), 2));
    EXPECT_NE(0, FindGUIWindow(GetGUIState(0), 2)->ownerInstanceID) << "the declaring script owns it";
}

TEST_F(GUIManagerTest, AWindowFunctionThatThrowsLeavesClipsAndDepthAsTheyWereAndThePassGoesOn)
{
    Add("a", true, [](GUIState& state) { DeclareWindows(state, {1, 2}); });
    static int s_Raised = 0;
    size_t clipsInside = 0;
    for (bool handled : {false, true})
    {
        calls.trace.clear();
        calls.handlesExceptions = handled;
        calls.onWindow = [&](int32_t id) -> ScriptingObjectPtr
        {
            GUIState& state = GetGUIState(0);
            if (id != 1)
            {
                // Written in both rounds, so the check sees the value from the event round.
                clipsInside = state.clipState.GetCount();
                return nullptr;
            }
            // Half-way through: a group pushed and never popped.
            Vector2f scroll(0.0f, 0.0f);
            state.clipState.Push(state.GetEvent(), Rectf(5.0f, 5.0f, 10.0f, 10.0f), scroll, Vector2f(0.0f, 0.0f),
                                 false);
            // Leaves the depth counter off by one as well, so the cleanup has more than clips to
            // put right.
            ++state.guiDepthCounter;
            return reinterpret_cast<ScriptingObjectPtr>(&s_Raised);
        };
        GUIEventData event = Event(4);
        manager.DoGUIEvent(event, true);
        const std::vector<std::string> expected =
            handled ? std::vector<std::string>{"Window 1", "EndGUIFromException", "Window 2"}
                    : std::vector<std::string>{"Window 1", "EndGUIFromException", "LogException", "Window 2"};
        std::vector<std::string> seen;
        bool afterLayout = false;
        int windows = 0;
        for (const std::string& line : calls.trace)
        {
            // The first two "Window" lines belong to the layout round and are skipped, along with
            // the exception lines among them, since window 1 raises there too. Collecting starts
            // at the third "Window" line. The counter grows on "Window" lines alone, because &&
            // stops early on the others.
            if (line.rfind("Window ", 0) == 0 && ++windows <= 2)
                continue;
            afterLayout = afterLayout || windows > 2;
            if (afterLayout)
                seen.push_back(line);
        }
        EXPECT_EQ(expected, seen) << handled;
        // Window 2 ran inside its own clip alone: the outer region and its window.
        EXPECT_EQ(2u, clipsInside) << handled;
        EXPECT_EQ(0, GetGUIState(0).guiDepthCounter) << handled;
        EXPECT_EQ(0u, GetGUIState(0).clipState.GetCount()) << handled;
    }
}

TEST_F(GUIManagerTest, AModalWindowTakesEveryInputEventFromTheScriptsAndTheOtherWindows)
{
    Add("a", true,
        [](GUIState& state)
        {
            DeclareWindows(state, {1});
            // A separate call, because the modal flag applies to the whole list passed in.
            DeclareWindows(state, {9}, true);
        });
    GUIEventData down = Event(kGUIMouseDown);
    // Inside window 1 (x 100 to 300) and outside modal window 9 (x 900 to 1100), so the press
    // would be window 1's if the modal one did not claim it.
    down.mousePosition = Vector2f(150.0f, 10.0f);
    manager.DoGUIEvent(down, true);
    EXPECT_EQ(std::vector<std::string>({"a layout"}), OnGUICalls()) << "the script sees its layout round alone";
    EXPECT_EQ(std::vector<std::string>({"9", "9"}), WindowCalls(calls.trace));
    // No window function used the press. The modal window alone makes it count as used.
    EXPECT_EQ(kGUIUsed, down.type);
    EXPECT_TRUE(HasModalGUIWindow(GetGUIState(0)));

    calls.trace.clear();
    GUIEventData repaint = Event(7);
    manager.DoGUIEvent(repaint, false);
    EXPECT_EQ(std::vector<std::string>({"a layout", "a"}), OnGUICalls());
    // The repaint reaches the script again, but window 1 still gets no call while the modal one is
    // open.
    EXPECT_EQ(std::vector<std::string>({"9", "9"}), WindowCalls(calls.trace));
}

TEST_F(GUIManagerTest, ADragMovesTheWindowByTheMouseWithTheHotControlAndTheScriptsRectangleGivesWay)
{
    Rectf scriptRect(20.0f, 30.0f, 200.0f, 120.0f);
    Add("a", true,
        [&](GUIState& state)
        {
            GUIWindowDeclaration window;
            window.id = 5;
            window.rect = scriptRect;
            // Runs in every round and stores the returned rectangle, which is how a script learns
            // where a drag has put its window.
            scriptRect = DoGUIWindow(state, window);
        });
    // The title bar drags.
    calls.onWindow = [](int32_t) -> ScriptingObjectPtr
    {
        // The rectangle is relative to the window. With the window at y 30 the bar covers y 30 to
        // 50, so a press at y 80 misses it and one at y 40 hits it.
        DragGUIWindow(GetGUIState(0), Rectf(0.0f, 0.0f, 10000.0f, 20.0f));
        return nullptr;
    };
    const struct
    {
        int32_t type;
        int32_t button;
        Vector2f mouse;
        bool used;
        bool hot;
        Rectf rect;
    } cases[] = {
        {7, 0, {}, false, false, {20, 30, 200, 120}},
        // Below the title bar: no drag.
        {kGUIMouseDown, 0, {60, 80}, false, false, {20, 30, 200, 120}},
        {kGUIMouseDown, 0, {60, 40}, true, true, {20, 30, 200, 120}},
        // Another button's press cannot take it over.
        {kGUIMouseDown, 1, {70, 40}, false, true, {20, 30, 200, 120}},
        {kGUIMouseDrag, 0, {80, 55}, true, true, {40, 45, 200, 120}},
        {kGUIMouseDrag, 0, {100, 65}, true, true, {60, 55, 200, 120}},
        {kGUIMouseUp, 0, {100, 65}, true, false, {60, 55, 200, 120}},
        {kGUIMouseDrag, 0, {300, 300}, false, false, {60, 55, 200, 120}},
    };
    // The press at 60,40 grabs the window 40 right of and 10 below its corner at 20,30. Dragging
    // to 80,55 puts the corner at 40,45, and 100,65 puts it at 60,55. The release drops the hot
    // control, so the drag to 300,300 moves nothing.
    for (const auto& c : cases)
    {
        GUIEventData event = Event(c.type);
        event.button = c.button;
        event.mousePosition = c.mouse;
        manager.DoGUIEvent(event, c.type != 7);
        EXPECT_EQ(c.used, event.type == kGUIUsed) << c.type << " at " << c.mouse.x;
        EXPECT_EQ(c.hot, GetGUIState(0).GetHotControl() != 0) << c.type << " at " << c.mouse.x;
        EXPECT_EQ(c.rect, FindGUIWindow(GetGUIState(0), 5)->rect) << c.type << " at " << c.mouse.x;
    }
    // The script's rectangle takes the move at its next declaration.
    GUIEventData repaint = Event(7);
    manager.DoGUIEvent(repaint, false);
    EXPECT_EQ(Rectf(60.0f, 55.0f, 200.0f, 120.0f), scriptRect);
    // The mark is cleared once the declaration has handed the new rectangle to the script.
    EXPECT_FALSE(FindGUIWindow(GetGUIState(0), 5)->moved);
    // Outside a window function the drag is refused with an error.
    LogCapture log;
    DragGUIWindow(GetGUIState(0), Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_NE(std::string::npos, log.Text().find("GUI.DragWindow can only be called within a window function"));
}

TEST_F(GUIManagerTest, MovingFindingAndFocusingWindowsById)
{
    Add("a", true, [](GUIState& state) { DeclareWindows(state, {1, 2, 3}); });
    GUIEventData event = Event(7);
    // The windows exist after this pass has run the script's layout round. The calls below look
    // them up by id.
    manager.DoGUIEvent(event, false);
    GUIState& state = GetGUIState(0);
    const struct
    {
        const char* step;
        std::function<void()> act;
        std::vector<int32_t> order;
        int32_t focused;
    } cases[] = {
        {"bring 3", [&] { BringGUIWindowToFront(state, 3); }, {3, 1, 2}, -1},
        {"focus 2", [&] { FocusGUIWindow(state, 2); }, {2, 3, 1}, 2},
        {"focus none", [&] { FocusGUIWindow(state, 77); }, {2, 3, 1}, 2},
        {"bring none", [&] { BringGUIWindowToFront(state, 77); }, {2, 3, 1}, 2},
    };
    // Each step works on the result of the one before. Focusing a window also brings it to the
    // front, while bringing one forward leaves the focus alone (-1 here, as nothing has been
    // focused). Unknown id 77 changes neither.
    for (const auto& c : cases)
    {
        c.act();
        std::vector<int32_t> order;
        for (const auto& window : state.windowList->windows)
            order.push_back(window->id);
        EXPECT_EQ(c.order, order) << c.step;
        EXPECT_EQ(c.focused, state.windowList->focusedID) << c.step;
    }
    // The rectangle DeclareWindows gave window 3: 3 times 100 for x, and the common size.
    MoveGUIWindow(state, 3, Rectf(300.0f, 0.0f, 200.0f, 120.0f));
    EXPECT_FALSE(FindGUIWindow(state, 3)->moved) << "the same rectangle is no move";
    MoveGUIWindow(state, 3, Rectf(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(FindGUIWindow(state, 3)->moved);
    EXPECT_EQ(Rectf(1.0f, 2.0f, 3.0f, 4.0f), FindGUIWindow(state, 3)->rect);
    // An unknown id is ignored and must not create a window.
    MoveGUIWindow(state, 77, Rectf(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(nullptr, FindGUIWindow(state, 77));
}
