/*
 * Checks the GUI states kept per display: their defaults, how control IDs are handed out, which
 * controls the keyboard can reach and how controls are named. Many tests go through the fixture's
 * Run, which sets an event type on state 0, opens a behaviour's list with BeginGUIObject, asks for
 * one ID per hint and closes the list again. The list belongs to the test and outlives each Run,
 * so what one event recorded is there for the next. The states outlive a test, so the fixture
 * resets them before and after it.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using imguitest::CountOf;
using imguitest::RecordingGUIScriptCalls;

// Resetting on both sides keeps a hot control, keyboard focus or control name set by one test from
// reaching the next, even when an assertion ends a test early.
class GUIStateTest : public testing::Test
{
protected:
    void SetUp() override { ResetGUIStates(); }
    void TearDown() override { ResetGUIStates(); }

    // Runs GUI code as a script's GUI call would for an event of the type.
    std::vector<int32_t> Run(IMGUIBehaviourState& list, int32_t type, const std::vector<int32_t>& hints,
                             int32_t focusType = 0, const Rectf* rect = nullptr)
    {
        GUIState& state = GetGUIState(0);
        state.GetEvent().type = type;
        BeginGUIObject(state, list);
        // IDs come back in hint order, so ids[i] belongs to hints[i]; the tests rely on this when
        // they focus a control by its index.
        std::vector<int32_t> ids;
        for (int32_t hint : hints)
            ids.push_back(GetControlID(state, hint, focusType, rect));
        EndGUIObject(state);
        return ids;
    }
};

TEST_F(GUIStateTest, StatesStartWithTheirDefaultsAndShareOneControlRecord)
{
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        GUIState& state = GetGUIState(display);
        EXPECT_EQ(display, state.displayIndex);
        EXPECT_EQ(display, state.GetEvent().displayIndex);
        EXPECT_EQ(kGUIIgnore, state.GetEvent().type);
        EXPECT_TRUE(state.OwnsEvent());
        EXPECT_TRUE(state.enabled);
        EXPECT_FALSE(state.changed);
        EXPECT_TRUE(state.keyboardFocusAllowed);
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), state.color);
        EXPECT_EQ(1.0f, state.pixelsPerPoint);
        EXPECT_EQ(nullptr, state.controlIDs);
        EXPECT_EQ(&GetGUIControlRecord(), state.controls);
    }
    // The hot control lives in the shared record, so 42 set through display 3 is read through
    // display 6. Keyboard focus is a field of each state and must not cross over.
    GetGUIState(3).SetHotControl(42);
    EXPECT_EQ(42, GetGUIState(6).GetHotControl());
    GetGUIState(3).keyboardControl = 5;
    EXPECT_EQ(0, GetGUIState(6).keyboardControl);
}

TEST_F(GUIStateTest, DisplaysPastTheStatesAreReportedAndGetDisplayZero)
{
    for (int32_t display : {-1, 8, 1000})
    {
        // A new capture for each display makes the expected count one report per bad index, not a
        // running total.
        LogCapture log;
        EXPECT_EQ(&GetGUIState(0), &GetGUIState(display)) << display;
        EXPECT_EQ(1u, CountOf(log.Text(), "out of range")) << display;
    }
}

TEST_F(GUIStateTest, OutsideGUICodeIDsAreConsecutive)
{
    // No BeginGUIObject has run, so there is no list to match hints against. The IDs then come
    // from one counter that all displays share: display 4 continues where display 0 stopped,
    // whatever the hint.
    GUIState& state = GetGUIState(0);
    const int32_t first = GetControlID(state, 5, 0);
    EXPECT_EQ(first + 1, GetControlID(state, 5, 0));
    EXPECT_EQ(first + 2, GetControlID(GetGUIState(4), 77, 1));
}

TEST_F(GUIStateTest, AUsedEventGivesTheUsedMarker)
{
    IMGUIBehaviourState list;
    // Each request gets -1 and leaves no entry behind, so a used event cannot disturb the IDs that
    // the list holds for later events.
    EXPECT_EQ(std::vector<int32_t>({-1, -1}), Run(list, kGUIUsed, {1, 2}));
    EXPECT_TRUE(list.entries.empty());
}

TEST_F(GUIStateTest, TheSameHintsGiveTheSameIDsAndAnInsertedHintRenumbersWhatFollows)
{
    IMGUIBehaviourState list;
    const std::vector<int32_t> first = Run(list, 8, {10, 20, 30});
    EXPECT_EQ(first, Run(list, 0, {10, 20, 30}));
    EXPECT_EQ(first, Run(list, 7, {10, 20, 30}));
    // Hint 10 still matches the first entry and keeps its ID. 99 matches nothing, and from there
    // on 20 and 30 get new IDs too, although both hints were in the list before.
    const std::vector<int32_t> inserted = Run(list, 8, {10, 99, 20, 30});
    EXPECT_EQ(first[0], inserted[0]);
    // Starts at 1 because control 0 is the one that keeps its ID.
    for (size_t i = 1; i < inserted.size(); ++i)
        for (int32_t old : first)
            EXPECT_NE(old, inserted[i]) << "control " << i;
    // Repeated hints get an ID each.
    const std::vector<int32_t> repeated = Run(list, 8, {5, 5});
    EXPECT_NE(repeated[0], repeated[1]);
}

TEST_F(GUIStateTest, KeyboardTrackingFollowsKeyDownEventsOnly)
{
    GUIState& state = GetGUIState(0);
    IMGUIBehaviourState list;
    const std::vector<int32_t> ids = Run(list, 8, {1, 2, 3}, 1);
    // Focus goes to the middle control, so that the key event has a neighbour to find on either
    // side.
    state.keyboardControl = ids[1];
    for (int32_t type : {0, 7, 8, 5})
    {
        Run(list, type, {1, 2, 3}, 1);
        EXPECT_EQ(-1, list.firstFocusable) << type;
        EXPECT_EQ(-1, list.lastFocusable) << type;
        EXPECT_FALSE(list.found) << type;
    }
    // Type 4 is the key down event. With ids[1] focused, the first and previous controls are both
    // ids[0], and the next and last are both ids[2].
    Run(list, 4, {1, 2, 3}, 1);
    EXPECT_EQ(ids[0], list.firstFocusable);
    EXPECT_EQ(ids[0], list.previousFocusable);
    EXPECT_EQ(ids[2], list.nextFocusable);
    EXPECT_EQ(ids[2], list.lastFocusable);
    EXPECT_TRUE(list.found);
    EXPECT_EQ(3, list.trackingState);

    // Passive and unfocusable controls are not tracked; a disabled GUI tracks nothing.
    IMGUIBehaviourState passive;
    Run(passive, 4, {1, 2}, 2);
    EXPECT_EQ(-1, passive.firstFocusable);
    state.GetEvent().type = 4;
    BeginGUIObject(state, passive);
    // Cleared after BeginGUIObject, which sets enabled back to true. This is why the case cannot
    // go through Run.
    state.enabled = false;
    GetControlID(state, 1, 1);
    EndGUIObject(state);
    EXPECT_EQ(-1, passive.firstFocusable);
}

TEST_F(GUIStateTest, RectanglesAreRecordedForFocusableControlsExceptInLayoutAndUsedEvents)
{
    const Rectf rect(1, 2, 3, 4);
    struct Case
    {
        int32_t type;
        int32_t focusType;
        bool recorded;
    };
    // Focus types 1 and 3 get their rectangle stored, 0 and 2 do not, and the layout event, type
    // 8, stores none even for focus type 1.
    const Case cases[] = {{0, 1, true}, {7, 3, true}, {8, 1, false}, {0, 0, false}, {0, 2, false}};
    for (const Case& c : cases)
    {
        IMGUIBehaviourState list;
        Run(list, c.type, {9}, c.focusType, &rect);
        // The entry is made whether or not the rectangle is stored; without one, all four values
        // read -1.
        ASSERT_EQ(1u, list.entries.size());
        const float expected[4] = {1, 2, 3, 4};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.recorded ? expected[i] : -1.0f, list.entries[0].rect[i]) << c.type << " " << c.focusType;
    }
    IMGUIBehaviourState used;
    Run(used, kGUIUsed, {9}, 1, &rect);
    EXPECT_TRUE(used.entries.empty());
}

TEST_F(GUIStateTest, TabAndShiftTabCrossScriptsAndWrap)
{
    GUIState& state = GetGUIState(0);
    IMGUIBehaviourState lists[3];
    std::vector<int32_t> ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = Run(lists[i], 8, {1, 2, 3}, 1);
    // Tab order across scripts is the order of this array; within a script it is the order in
    // which the controls asked for their IDs.
    IMGUIBehaviourState* order[3] = {&lists[0], &lists[1], &lists[2]};
    struct Case
    {
        int script, control;
        bool forward;
        int expectedScript, expectedControl;
    };
    // In {0, 2, true, 1, 0} the last control of script 0 has focus and Tab moves to the first of
    // script 1. In {0, 0, false, 2, 2} Shift+Tab on the very first control wraps to the last
    // control of the last script.
    const Case cases[] = {
        {0, 1, true, 0, 2},  {0, 1, false, 0, 0}, {0, 2, true, 1, 0}, {2, 2, true, 0, 0},
        {1, 0, false, 0, 2}, {0, 0, false, 2, 2}, {1, 2, true, 2, 0},
    };
    for (const Case& c : cases)
    {
        // Focus must be set before the key events run, because each list notes the neighbours of
        // the focused control while its IDs are being requested. GetNextKeyboardControl then only
        // combines what the lists hold.
        state.keyboardControl = ids[c.script][c.control];
        for (IMGUIBehaviourState& list : lists)
            Run(list, 4, {1, 2, 3}, 1);
        EXPECT_EQ(ids[c.expectedScript][c.expectedControl], GetNextKeyboardControl(order, 3, c.forward))
            << "from script " << c.script << " control " << c.control << (c.forward ? " tab" : " shift+tab");
    }
    // Focus nowhere yet: Tab takes the first control, Shift+Tab the last.
    state.keyboardControl = 0;
    for (IMGUIBehaviourState& list : lists)
        Run(list, 4, {1, 2, 3}, 1);
    EXPECT_EQ(ids[0][0], GetNextKeyboardControl(order, 3, true));
    EXPECT_EQ(ids[2][2], GetNextKeyboardControl(order, 3, false));

    // Focus type 0 makes every control unfocusable. The answer is then 0, the same as for no lists
    // at all, where the null array comes with a count of 0.
    IMGUIBehaviourState none[2];
    for (IMGUIBehaviourState& list : none)
        Run(list, 4, {1, 2}, 0);
    IMGUIBehaviourState* noneOrder[2] = {&none[0], &none[1]};
    EXPECT_EQ(0, GetNextKeyboardControl(noneOrder, 2, true));
    EXPECT_EQ(0, GetNextKeyboardControl(noneOrder, 2, false));
    EXPECT_EQ(0, GetNextKeyboardControl(nullptr, 0, true));
}

TEST_F(GUIStateTest, BeginAndEndOfGUICodeResetTheStateAndTheList)
{
    GUIState& state = GetGUIState(2);
    IMGUIBehaviourState list;
    // Every field starts with a value that differs from its reset value, so a field that
    // BeginGUIObject forgot would show up below.
    list.readPosition = 4;
    list.trackingState = 3;
    list.found = true;
    list.firstFocusable = list.lastFocusable = list.previousFocusable = list.nextFocusable = 8;
    state.color = ColorRGBAf(0, 0, 0, 0);
    state.enabled = false;
    state.changed = true;
    state.depth = 9;
    BeginGUIObject(state, list);
    EXPECT_EQ(&list, state.controlIDs);
    EXPECT_EQ(0, list.readPosition);
    EXPECT_EQ(1, list.trackingState);
    EXPECT_FALSE(list.found);
    EXPECT_EQ(-1, list.firstFocusable);
    EXPECT_EQ(-1, list.nextFocusable);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), state.color);
    EXPECT_TRUE(state.enabled);
    EXPECT_FALSE(state.changed);
    EXPECT_EQ(1, state.depth);
    // The depth counter goes up to 1 here and back to 0 in EndGUIObject, so the two calls must be
    // paired.
    EXPECT_EQ(1, state.guiDepthCounter);
    EndGUIObject(state);
    EXPECT_EQ(nullptr, state.controlIDs);
    EXPECT_EQ(0, state.guiDepthCounter);
}

TEST_F(GUIStateTest, SettingTheHotControlCapturesFirst)
{
    RecordingGUIScriptCalls calls;
    GUIState& state = GetGUIState(0);
    SetHotControlWithCapture(state, 7);
    // The trace grows over the whole test, so the second check lists both calls. Setting 0 is what
    // releases the capture.
    EXPECT_EQ(std::vector<std::string>({"TakeCapture"}), calls.trace);
    EXPECT_EQ(7, state.GetHotControl());
    SetHotControlWithCapture(state, 0);
    EXPECT_EQ(std::vector<std::string>({"TakeCapture", "RemoveCapture"}), calls.trace);
    EXPECT_EQ(0, state.GetHotControl());
}

TEST_F(GUIStateTest, AScriptEventReplacesTheStatesOwnOne)
{
    GUIState& state = GetGUIState(1);
    // This event lives on the test's stack. The state only points to it and must never free it.
    GUIEventData script(1);
    script.type = 4;
    state.SetNativeEvent(&script);
    EXPECT_FALSE(state.OwnsEvent());
    EXPECT_EQ(4, state.GetEvent().type);
    // Freeing the states must leave the script's event alone.
    ResetGUIStates();
    EXPECT_EQ(4, script.type);
}

// Writes each name as "name=control,context", in the map's own order. The expected lists below are
// therefore sorted by name, with "login" before "password".
std::vector<std::string> Describe(const GUIState& state)
{
    std::vector<std::string> lines;
    for (const auto& [name, pair] : state.namedControls)
        lines.push_back(std::string(name.c_str()) + "=" + std::to_string(pair.first) + "," +
                        std::to_string(pair.second));
    return lines;
}

TEST_F(GUIStateTest, AControlHasOneNameAndANameOneControl)
{
    GUIState& state = GetGUIState(0);
    EXPECT_TRUE(state.namedControls.empty());
    struct Step
    {
        const char* name;
        int32_t control, context;
        std::vector<std::string> after;
    };
    // The steps build on each other. When control 3, so far "login", becomes "submit", the "login"
    // entry goes away. The last step repeats both name and control, so only the context changes,
    // from -1 to 9.
    const Step steps[] = {
        {"password", 1, -1, {"password=1,-1"}},
        {"login", 2, 4, {"login=2,4", "password=1,-1"}},
        // Renaming a control drops its earlier name.
        {"user", 1, -1, {"login=2,4", "user=1,-1"}},
        // A name given again moves to the new control.
        {"login", 3, 0, {"login=3,0", "user=1,-1"}},
        {"submit", 3, 0, {"submit=3,0", "user=1,-1"}},
        {"user", 1, 9, {"submit=3,0", "user=1,9"}},
    };
    for (const Step& step : steps)
    {
        NameGUIControl(state, step.name, step.control, step.context);
        EXPECT_EQ(step.after, Describe(state)) << "after naming " << step.name;
    }
}
} // namespace
