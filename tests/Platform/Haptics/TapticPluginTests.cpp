/*
 * Checks the taptic calls from their pulse patterns down to the motor values that a virtual pad
 * records. A call picks a pattern, the first pulse goes at once to the most recently used
 * controller, and later pulses wait on the main run loop. The fixture puts that loop on a manual
 * clock, so a test moves time with Advance() and compares the recorded list after each step. The
 * plugin, the run loop and the controller list are shared between tests, so state changed in one
 * has to be put back.
 */
#include "Platform/Haptics/TapticPlugin.h"

#include "Platform/UIKit/GameController.h"
#include "Platform/UIKit/RunLoop.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
typedef std::vector<std::pair<uint16_t, uint16_t>> Rumbles;

// Both motors get the same value: the strength times 65535, rounded. So 0.25 gives 16383.75 and is
// recorded as 16384, 0.5 gives 32768, and 0.15 gives 9830.
std::pair<uint16_t, uint16_t> Motors(uint16_t both)
{
    return {both, both};
}

// SDL's controllers with one pad, and the main run loop on a manual clock for
// the later pulses of a pattern.
class TapticTest : public testing::Test
{
protected:
    void SetUp() override
    {
        uikit::RunLoop::Main().SetClock(&m_Clock);
        m_Controllers = std::make_unique<ScopedGameControllers>();
        m_Pad = std::make_unique<VirtualGamepad>("Pad");
        // The pad's connection reaches the controller list through SDL's events, so they are
        // pumped before the test body runs.
        PumpGamepadEvents();
    }
    void TearDown() override
    {
        // Pending pulses are dropped before the clock is taken away, and the pad goes while SDL's
        // controllers are still up.
        uikit::RunLoop::Main().Reset();
        uikit::RunLoop::Main().SetClock(nullptr);
        m_Pad.reset();
        PumpGamepadEvents();
        // The returned list is not used: the call is made for its effect, after the disconnect was
        // pumped and before SDL's controllers go.
        uikit::GameController::Controllers();
        m_Controllers.reset();
    }
    // The motors at rest, and nothing recorded.
    void Rest()
    {
        // The order matters: pending pulses go first so that none can start later, and the record
        // is cleared last because the stop may itself be recorded.
        uikit::RunLoop::Main().Reset();
        if (const std::shared_ptr<uikit::GameController> controller = uikit::GameController::MostRecentlyUsed())
            controller->Rumble(0.0f, 0);
        m_Pad->ClearRumbles();
    }
    void Advance(double seconds)
    {
        m_Clock.Advance(seconds);
        // One pass of the loop per step: a pulse that falls due within the step is seen only after
        // the clock has moved.
        uikit::RunLoop::Main().RunOnce();
    }

    // The main run loop keeps a pointer to this clock until TearDown() sets it to null, so the
    // clock must live at least that long.
    uikit::ManualClock m_Clock{50.0};
    std::unique_ptr<ScopedGameControllers> m_Controllers;
    std::unique_ptr<VirtualGamepad> m_Pad;
};

TEST(TapticSupport, TheSupportQueryMakesTheSharedInstanceWithItsFiveGenerators)
{
    // The null check below needs a process in which no earlier test has made the shared instance,
    // so the body runs only where this call returns false.
    if (testing_child::DelegateToChild({}))
        return;
    EXPECT_EQ(CorvaTapticPlugin::Existing(), nullptr);
    EXPECT_TRUE(TapticIsSupport());
    CorvaTapticPlugin* plugin = CorvaTapticPlugin::Existing();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(&CorvaTapticPlugin::Shared(), plugin);
    EXPECT_TRUE(TapticIsSupport());
    EXPECT_EQ(CorvaTapticPlugin::Existing(), plugin) << "one shared instance";
    EXPECT_NE(plugin->GetNotificationGenerator(), nullptr);
    EXPECT_NE(plugin->GetSelectionGenerator(), nullptr);
    const auto& impacts = plugin->GetImpactGenerators();
    ASSERT_EQ(impacts.size(), 3u);
    std::set<const haptics::ImpactFeedbackGenerator*> distinct;
    for (int32_t style = 0; style < 3; ++style)
    {
        // A style is used as an index into this list, so each generator must sit at the position
        // of its own style.
        EXPECT_EQ(impacts[size_t(style)]->Style(), style);
        distinct.insert(impacts[size_t(style)].get());
    }
    EXPECT_EQ(distinct.size(), 3u);
}

TEST(TapticPatterns, EachKindHasItsPattern)
{
    // A pulse is its start in seconds, its strength and its length in milliseconds. Starts lie
    // 0.08 s apart, so a 30 ms pulse is followed by a pause of 50 ms. Values out of range give an
    // empty pattern.
    const struct Case
    {
        const char* kind;
        std::vector<haptics::RumblePulse> pattern;
        std::vector<haptics::RumblePulse> expected;
    } cases[] = {
        {"light impact", haptics::ImpactPattern(0), {{0.0, 0.25f, 30}}},
        {"medium impact", haptics::ImpactPattern(1), {{0.0, 0.5f, 30}}},
        {"heavy impact", haptics::ImpactPattern(2), {{0.0, 1.0f, 30}}},
        {"selection", haptics::SelectionPattern(), {{0.0, 0.15f, 15}}},
        {"success", haptics::NotificationPattern(0), {{0.0, 0.5f, 30}}},
        {"warning", haptics::NotificationPattern(1), {{0.0, 0.5f, 30}, {0.08, 0.5f, 30}}},
        {"error", haptics::NotificationPattern(2), {{0.0, 0.5f, 30}, {0.08, 0.5f, 30}, {0.16, 0.5f, 30}}},
        {"impact 3", haptics::ImpactPattern(3), {}},
        {"impact -1", haptics::ImpactPattern(-1), {}},
        {"notification 3", haptics::NotificationPattern(3), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Stops the test on a length mismatch, before the loop indexes both lists.
        ASSERT_EQ(c.pattern.size(), c.expected.size());
        for (size_t i = 0; i < c.pattern.size(); ++i)
        {
            EXPECT_DOUBLE_EQ(c.pattern[i].start, c.expected[i].start);
            EXPECT_EQ(c.pattern[i].strength, c.expected[i].strength);
            EXPECT_EQ(c.pattern[i].milliseconds, c.expected[i].milliseconds);
        }
    }
}

TEST_F(TapticTest, TheThreeImpactStylesRumbleWithTheirOwnStrengths)
{
    Rest();
    TapticImpact(0);
    TapticImpact(1);
    TapticImpact(2);
    EXPECT_EQ(m_Pad->Rumbles(), (Rumbles{Motors(16384), Motors(32768), Motors(65535)}));
    Rest();
    TapticSelection();
    EXPECT_EQ(m_Pad->Rumbles(), Rumbles{Motors(9830)});
}

TEST_F(TapticTest, NotificationsPlayOneTwoOrThreePulsesOverTheRunLoop)
{
    for (int32_t type = 0; type <= 2; ++type)
    {
        SCOPED_TRACE(type);
        Rest();
        TapticNotification(type);
        Rumbles expected{Motors(32768)};
        EXPECT_EQ(m_Pad->Rumbles(), expected);
        Advance(0.05);
        EXPECT_EQ(m_Pad->Rumbles(), expected) << "not before the next pulse is due";
        for (int32_t pulse = 1; pulse <= 2; ++pulse)
        {
            // The clock stands at 0.05 s, so 0.03 brings it to 0.08 for the second pulse, and 0.03
            // + 0.05 then brings it to 0.16 for the third.
            Advance(0.03 + (pulse == 2 ? 0.05 : 0.0));
            if (pulse <= type)
            {
                // A later pulse is recorded as a stop followed by a start. Type 0 adds none, type
                // 1 adds one such pair and type 2 adds two; no stop is expected after the last
                // pulse, even a second later.
                expected.push_back(Motors(0));
                expected.push_back(Motors(32768));
            }
            EXPECT_EQ(m_Pad->Rumbles(), expected) << "pulse " << pulse;
        }
        Advance(1.0);
        EXPECT_EQ(m_Pad->Rumbles(), expected);
    }
}

TEST_F(TapticTest, StylesAndTypesOutsideTheGeneratorsAreIgnoredWithAWarningNamingThem)
{
    Rest();
    const struct Case
    {
        void (*call)(int32_t);
        int32_t value;
        std::string warning;
    } cases[] = {
        {&TapticImpact, 3, "Taptic impact style 3 has no impact generator; ignored"},
        {&TapticImpact, -1, "Taptic impact style -1 has no impact generator; ignored"},
        {&TapticImpact, INT_MIN, "Taptic impact style -2147483648 has no impact generator; ignored"},
        {&TapticNotification, 3, "Taptic notification type 3 is not 0, 1 or 2; ignored"},
        {&TapticNotification, -7, "Taptic notification type -7 is not 0, 1 or 2; ignored"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.call(c.value);
        EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
    }
    EXPECT_TRUE(m_Pad->Rumbles().empty());
    // Generators replaced by a script through the property: fewer styles.
    CorvaTapticPlugin& plugin = CorvaTapticPlugin::Shared();
    // A copy, not a reference: the plugin's own list is replaced on the next line, and this one is
    // needed to restore it.
    const auto kept = plugin.GetImpactGenerators();
    // With one generator left, style 1 is out of range although it is valid by default: the limit
    // is the current list's size, not a fixed 3.
    plugin.SetImpactGenerators({kept[0]});
    LogCapture log;
    TapticImpact(1);
    EXPECT_NE(log.Text().find("Taptic impact style 1 has no impact generator; ignored"), std::string::npos);
    // The shared instance outlives this test, and later ones need all three styles.
    plugin.SetImpactGenerators(kept);
    EXPECT_TRUE(m_Pad->Rumbles().empty());
}

TEST_F(TapticTest, TheMostRecentlyUsedControllerRumbles)
{
    VirtualGamepad second("Second");
    PumpGamepadEvents();
    Rest();
    TapticImpact(2);
    EXPECT_EQ(second.Rumbles(), Rumbles{Motors(65535)}) << "none used yet: the one connected last";
    EXPECT_TRUE(m_Pad->Rumbles().empty());
    second.ClearRumbles();

    // A button press makes the first pad the most recently used one; below, a stick movement does
    // the same for the second.
    m_Pad->SetButton(SDL_CONTROLLER_BUTTON_B, true);
    PumpGamepadEvents();
    TapticImpact(0);
    EXPECT_EQ(m_Pad->Rumbles(), Rumbles{Motors(16384)});
    EXPECT_TRUE(second.Rumbles().empty());

    second.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    PumpGamepadEvents();
    TapticImpact(1);
    EXPECT_EQ(second.Rumbles(), Rumbles{Motors(32768)});
}

TEST_F(TapticTest, AStrengthThatIsNotANumberNeverReachesSDLAndOthersAreClamped)
{
    Rest();
    const std::shared_ptr<uikit::GameController> controller = uikit::GameController::MostRecentlyUsed();
    ASSERT_NE(controller, nullptr);
    {
        LogCapture log;
        // Ordinary clamping comparisons are false for NaN, and converting NaN to an integer is
        // undefined in C++, so it is refused before the conversion. Infinity and -2 do have an
        // order and clamp to 65535 and 0.
        EXPECT_FALSE(controller->Rumble(std::numeric_limits<float>::quiet_NaN(), 30));
        EXPECT_NE(log.Text().find("Game controller rumble: a strength that is not a number is ignored"),
                  std::string::npos)
            << log.Text();
    }
    EXPECT_TRUE(m_Pad->Rumbles().empty());
    EXPECT_TRUE(controller->Rumble(std::numeric_limits<float>::infinity(), 30));
    EXPECT_TRUE(controller->Rumble(-2.0f, 30));
    EXPECT_TRUE(controller->Rumble(0.5f, 30));
    EXPECT_EQ(m_Pad->Rumbles(), (Rumbles{Motors(65535), Motors(0), Motors(32768)}));
}

TEST_F(TapticTest, WithoutAControllerEveryCallIsSilent)
{
    m_Pad.reset();
    PumpGamepadEvents();
    // Capturing starts after the disconnect has been pumped, so only messages from the taptic
    // calls and their later pulses count.
    LogCapture log;
    TapticImpact(0);
    TapticImpact(1);
    TapticImpact(2);
    TapticSelection();
    for (int32_t type = 0; type <= 2; ++type)
        TapticNotification(type);
    EXPECT_TRUE(TapticIsSupport());
    Advance(1.0);
    EXPECT_EQ(log.Text(), "");
}
} // namespace
