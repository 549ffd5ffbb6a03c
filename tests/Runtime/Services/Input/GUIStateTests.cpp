/*
 * Checks the GUI state kept for each display: its defaults, its independence from the other
 * displays, its part in filtering events, and the fallback for a bad index. GetGUIState hands out
 * a reference into shared storage, so what one test writes stays visible until the fixture resets
 * it. Events carry a display index, which the caller uses to pick the state that GetGUIEventType
 * filters by.
 */
#include "Runtime/Services/Input/GUIEventRouting.h"
#include "Runtime/Services/Input/GUIState.h"

#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
// The states are process-wide: every test leaves them as they start.
class GUIStateTest : public testing::Test
{
protected:
    // Also runs after a failed assertion, so one failing test does not pass its state on to the
    // next.
    void TearDown() override
    {
        for (int32_t display = 0; display < kGUIDisplayCount; ++display)
            GetGUIState(display) = GUIState();
    }
};

TEST_F(GUIStateTest, EveryDisplayStartsWithTheDefaults)
{
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        const GUIState& state = GetGUIState(display);
        EXPECT_TRUE(state.enabled) << "display " << display;
        EXPECT_FALSE(state.passAll) << "display " << display;
        EXPECT_EQ(0, state.hotControl) << "display " << display;
        EXPECT_EQ(0, state.keyboardControl) << "display " << display;
        EXPECT_TRUE(state.namedControls.empty()) << "display " << display;
    }
}

TEST_F(GUIStateTest, EachDisplayKeepsItsOwnState)
{
    LogCapture log;
    // All displays are written before the first one is read back. Checking inside this loop would
    // miss a later display overwriting an earlier one.
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        GUIState& state = GetGUIState(display);
        state.enabled = display % 2 == 0;
        state.passAll = display % 3 == 0;
        state.hotControl = 100 + display;
        state.keyboardControl = 200 + display;
        NameGUIControl(state, core::string(("field" + std::to_string(display)).c_str()), 300 + display, display);
    }
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        const GUIState& state = GetGUIState(display);
        EXPECT_EQ(display % 2 == 0, state.enabled) << "display " << display;
        EXPECT_EQ(display % 3 == 0, state.passAll) << "display " << display;
        EXPECT_EQ(100 + display, state.hotControl) << "display " << display;
        EXPECT_EQ(200 + display, state.keyboardControl) << "display " << display;
        ASSERT_EQ(1u, state.namedControls.size()) << "display " << display;
        const auto& [name, pair] = *state.namedControls.begin();
        EXPECT_EQ("field" + std::to_string(display), std::string(name.c_str()));
        EXPECT_EQ(300 + display, pair.first);
        EXPECT_EQ(display, pair.second);
    }
    // Each index used here is within range, so not even one warning may be logged.
    EXPECT_TRUE(log.lines.empty()) << log.Text();
}

TEST_F(GUIStateTest, EventsAreFilteredByTheirOwnDisplaysState)
{
    GetGUIState(2).enabled = false;
    GetGUIState(5).passAll = true;
    GUIEventData mouseDown;
    mouseDown.type = kGUIMouseDown;
    struct Case
    {
        int32_t display, expected;
    };
    // A mouse down is ignored on displays 0 and 7, which have the default state, and on the
    // disabled display 2. It comes through on display 5 alone, where passAll is set.
    const Case cases[] = {{0, kGUIIgnore}, {2, kGUIIgnore}, {5, kGUIMouseDown}, {7, kGUIIgnore}};
    for (const Case& c : cases)
    {
        mouseDown.displayIndex = c.display;
        EXPECT_EQ(c.expected, GetGUIEventType(GetGUIState(mouseDown.displayIndex), mouseDown))
            << "display " << c.display;
    }
    GUIEventData repaint;
    // An event of type 7 keeps its type even though display 2 is disabled.
    repaint.type = 7;
    repaint.displayIndex = 2;
    EXPECT_EQ(7, GetGUIEventType(GetGUIState(repaint.displayIndex), repaint));
}

TEST_F(GUIStateTest, AnIndexOutsideTheDisplaysIsReportedAndGivesDisplayZero)
{
    GUIState& first = GetGUIState(0);
    // -1 and kGUIDisplayCount are the nearest invalid values on either side; the two extremes
    // would expose arithmetic on the index before the range check.
    const int32_t indices[] = {-1, kGUIDisplayCount, 100, INT_MIN, INT_MAX};
    for (int32_t index : indices)
    {
        // A new capture for each index, so the count of one line below belongs to this lookup
        // alone.
        LogCapture log;
        EXPECT_EQ(&first, &GetGUIState(index)) << "index " << index;
        ASSERT_EQ(1u, log.lines.size()) << "index " << index;
        EXPECT_NE(std::string::npos, log.Text().find("display index " + std::to_string(index) + " is out of range"))
            << log.Text();
    }
}
} // namespace
