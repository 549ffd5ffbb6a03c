/*
 * Checks the figures the shell gives to graphics code and the hooks through which it starts a
 * device. System version, processor count and rendering API are answered from the host or a
 * default until an override is set. These settings are process-wide, so each test that changes one
 * puts it back before it ends.
 */
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/SystemInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
TEST(GraphicsShellInfo, SystemVersionTextsBecomeMajorMinorPatchNumbers)
{
    // The number is major * 10000 + minor * 100 + patch: "10.12.2" gives 100000 + 1200 + 2 =
    // 101202. Absent parts count as 0, whatever follows the third number is ignored, and text
    // without a leading number gives 0, as null does.
    const std::pair<const char*, int> cases[] = {
        {"10.12.2", 101202},
        {"10.12.3", 101203},
        {"10.12", 101200},
        {"11", 110000},
        {"6.1.0-18-amd64", 60100},
        {"1.2.3.4", 10203},
        {"", 0},
        {nullptr, 0},
        {"abc", 0},
        {"5.10.0+", 51000},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(number, ParseOSVersionNumber(text)) << (text != nullptr ? text : "null");
}

TEST(GraphicsShellInfo, TheHostAnswersUntilSomethingElseIsSet)
{
    EXPECT_EQ(3, GetShellRenderingAPI()) << "OpenGL ES 3";
    SetShellRenderingAPI(4);
    EXPECT_EQ(4, GetShellRenderingAPI());
    SetShellRenderingAPI(3);

    EXPECT_EQ(ParseOSVersionNumber(CorvaGetSystemVersion()), GetShellOSVersion());
    SetShellOSVersionOverride(101203);
    EXPECT_EQ(101203, GetShellOSVersion());
    // An override of 0 means none, so the host's version is answered again.
    SetShellOSVersionOverride(0);
    EXPECT_EQ(ParseOSVersionNumber(CorvaGetSystemVersion()), GetShellOSVersion());

    EXPECT_EQ(systeminfo::GetProcessorCount(), GetShellProcessorCount());
    systeminfo::SetProcessorCountOverride(1);
    EXPECT_EQ(1, GetShellProcessorCount());
    systeminfo::SetProcessorCountOverride(0);
}

// Kept at namespace scope so that the callback, a lambda without captures, can reach it.
int g_Told = 0;

TEST(GraphicsShellInfo, TheGraphicsInitialisedNoticeReachesTheDelegateWhenOneIsSet)
{
    // With no callback set the notice must pass quietly; the count of 1 further down shows that it
    // was not kept for later delivery either.
    NotifyShellGfxInited();
    SetShellGfxInitedCallback([] { ++g_Told; });
    NotifyShellGfxInited();
    EXPECT_EQ(1, g_Told);
    SetShellGfxInitedCallback(nullptr);
    NotifyShellGfxInited();
    EXPECT_EQ(1, g_Told);
}
// The glue's seams start filled: the threading options reach the requested
// mode, and a forced direct device is asked for as direct.
TEST(GraphicsShellInfo, TheShellsDeviceSeamsReachDeviceCreation)
{
    const CorvaEngineSeams& seams = GetCorvaEngineSeams();
    ASSERT_NE(nullptr, seams.setGfxThreadingMode);
    ASSERT_NE(nullptr, seams.initializeGfxDevice);
    EXPECT_EQ(&DestroyGfxDevice, seams.destroyGfxDevice);
    seams.setGfxThreadingMode(2);
    EXPECT_EQ(2, GetRequestedGfxThreadingMode());
    // No API the device knows: no device, and the mode was set to direct first.
    SetShellRenderingAPI(5);
    // The argument true asks for a direct device. Creation fails on API 5, but the threading mode
    // has been changed by then, which the next check relies on.
    EXPECT_EQ(nullptr, seams.initializeGfxDevice(true));
    EXPECT_EQ(kGfxThreadingDirect, GetRequestedGfxThreadingMode());
    EXPECT_EQ(nullptr, GetGfxDevice());
    // Both settings outlive the test, so they go back to what other tests expect.
    SetShellRenderingAPI(3);
    SetRequestedGfxThreadingMode(kGfxThreadingAutomatic);
}
} // namespace
