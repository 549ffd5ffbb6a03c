/*
 * Checks how the screen manager settles size and orientation, and the system queries that go with
 * it. Requests from a script go in through ScreenManagerIPhone, the view's geometry through
 * ReportScreenGeometry, and the two are brought together into the current resolution. That state
 * is shared by the process and read back through both the manager and free functions, so the
 * fixture resets it around each test. Further tests cover the sleep timeout, camera aspects, the
 * manager's lifetime and the parsing of version and memory figures.
 */
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Platform/iOS/SystemQueries.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sys/utsname.h>

namespace
{
// The reset comes before as well as after, so a test neither sees state left by others nor leaves
// any of its own.
class ScreenManagerIPhoneTest : public testing::Test
{
protected:
    void SetUp() override { ResetScreenState(); }
    void TearDown() override { ResetScreenState(); }
    ScreenManagerIPhone screen;
};

TEST_F(ScreenManagerIPhoneTest, OrientationCorrectionAndTheRequestedResolutionTurnTogether)
{
    // Orientations are 1 portrait, 2 upside down, 3 landscape left, 4 landscape right. One that
    // contradicts the reported shape is replaced by its partner: 1 and 3, 2 and 4 for a landscape
    // shape, 4 and 1, 3 and 2 for a portrait one. A square contradicts nothing.
    const struct
    {
        const char* name;
        // The system size and orientation the view reports.
        int32_t width, height, orientation;
        // A script's orientation request first (0: none) and resolution.
        int32_t requestOrientation;
        // A request whose shape disagrees with the orientation has its sides swapped: 1280x720
        // under portrait becomes 720x1280. A side at or below 0 is filled from the system size and
        // then nothing is swapped, so 1280x0 on 768x1024 gives 1280x1024, wide though the screen
        // is portrait.
        int32_t requestWidth, requestHeight;
        // What settles.
        int32_t orientationSettled;
        int32_t currentWidth, currentHeight;
    } cases[] = {
        {"landscape shape turns portrait to landscape left", 1024, 768, 1, 0, 0, 0, 3, 1024, 768},
        {"landscape shape turns upside down to landscape right", 1024, 768, 2, 0, 0, 0, 4, 1024, 768},
        {"portrait shape turns landscape right to portrait", 768, 1024, 4, 0, 0, 0, 1, 768, 1024},
        {"portrait shape turns landscape left to upside down", 768, 1024, 3, 0, 0, 0, 2, 768, 1024},
        {"a square keeps its orientation", 800, 800, 3, 0, 0, 0, 3, 800, 800},
        {"a wide request under portrait is turned", 768, 1024, 1, 0, 1280, 720, 1, 720, 1280},
        {"a tall request under landscape is turned", 1024, 768, 3, 0, 720, 1280, 3, 1280, 720},
        {"the pending request's orientation turns it first", 1024, 768, 3, 1, 1280, 720, 3, 1280, 720},
        {"a side at 0 takes the system's, nothing turns", 768, 1024, 1, 0, 1280, 0, 1, 1280, 1024},
        {"a negative side takes the system's", 768, 1024, 1, 0, -5, 720, 1, 768, 720},
        {"a huge request is kept as asked", 768, 1024, 1, 0, INT_MAX, INT_MAX - 1, 1, INT_MAX - 1, INT_MAX},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetScreenState();
        // The orientation goes first so that it is pending when the resolution arrives. In that
        // case 1280x720 is first turned to 720x1280 for the pending portrait, then back once the
        // view reports landscape.
        if (c.requestOrientation != 0)
            screen.RequestOrientation(c.requestOrientation);
        screen.RequestResolution(c.requestWidth, c.requestHeight, true, 60);
        EXPECT_EQ(c.requestWidth, screen.m_RequestedWidth) << "the base keeps the script's values";
        // The report is what settles things, so it has to follow the requests. It returns the
        // corrected orientation, not the one passed in.
        EXPECT_EQ(c.orientationSettled, ReportScreenGeometry(c.width, c.height, c.orientation));
        EXPECT_EQ(c.orientationSettled, screen.GetScreenOrientation());
        EXPECT_EQ(c.currentWidth, screen.GetWidth());
        EXPECT_EQ(c.currentHeight, screen.GetHeight());
        const ScreenResolution current = screen.GetCurrentResolution();
        EXPECT_EQ(c.currentWidth, current.width);
        EXPECT_EQ(60, current.refreshRate);
    }

    // Orientation 0 answers 0 and leaves the size.
    ResetScreenState();
    ReportScreenGeometry(1024, 768, 3);
    // The 10x20 that comes with orientation 0 is dropped as well; the size from the report before
    // stays.
    EXPECT_EQ(0, ReportScreenGeometry(10, 20, 0));
    EXPECT_EQ(1024, screen.GetWidth());
    EXPECT_EQ(768, screen.GetHeight());
}

TEST_F(ScreenManagerIPhoneTest, TheRequestedResolutionTurnsWithThePendingOrientationElseTheActualOne)
{
    ReportScreenGeometry(1024, 768, 3);
    screen.RequestResolution(720, 1280, false, 60);
    // 720x1280 was asked for, but with no orientation pending the actual landscape decides, so the
    // sides are swapped.
    EXPECT_EQ(1280, GetRequestedScreenWidth()) << "against the actual landscape";
    screen.RequestOrientation(1);
    // No new geometry has been reported: the pending request alone is enough to turn the size
    // again.
    EXPECT_EQ(720, GetRequestedScreenWidth()) << "a portrait request turns it back";
    EXPECT_EQ(1, GetOrientationForView());
    EXPECT_EQ(1, screen.GetRequestedOrientation());
    EXPECT_FALSE(IsAutoRotationRequested());
    // 5 asks for automatic rotation. It is pending like any other request but names no shape to
    // turn towards, so the width stays at 720.
    screen.RequestOrientation(5);
    EXPECT_TRUE(IsAutoRotationRequested());
    EXPECT_TRUE(IsScreenOrientationRequestPending());
    EXPECT_EQ(5, GetOrientationForView());
    EXPECT_EQ(720, GetRequestedScreenWidth()) << "automatic rotation turns nothing";
}

TEST_F(ScreenManagerIPhoneTest, SetScreenOrientationOnlySaysSo)
{
    ReportScreenGeometry(1024, 768, 4);
    // Must exist before the call, so that it is listening when the line is logged.
    LogCapture log;
    screen.SetScreenOrientation(1);
    EXPECT_NE(std::string::npos, log.Text().find("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n"))
        << log.Text();
    // The call asked for 1, yet the orientation from the report is still in place.
    EXPECT_EQ(4, screen.GetScreenOrientation());
}

TEST_F(ScreenManagerIPhoneTest, FixedAnswers)
{
    dynamic_array<ScreenResolution> resolutions;
    // An entry put in beforehand shows that GetResolutions empties the array and does not just
    // leave it alone.
    resolutions.push_back(ScreenResolution{1, 2, 3});
    screen.GetResolutions(resolutions);
    EXPECT_TRUE(resolutions.empty());
    EXPECT_TRUE(screen.SetResolutionImmediate(1, 1, false, 30));
    EXPECT_TRUE(screen.IsFullScreen());
    EXPECT_EQ(CorvaGetScreenDpi(), screen.GetDPI());
}

TEST_F(ScreenManagerIPhoneTest, TheSleepTimeoutDrivesTheScreenSaver)
{
    // Headless and without graphics, so the host application can run on a machine with no display.
    uikit::LaunchOptions options;
    options.headless = true;
    options.requireGraphics = false;
    ASSERT_NE(nullptr,
              uikit::Application::Launch(options, [] { return std::make_unique<uikit::ApplicationDelegate>(); }));
    // -1 is the one value that keeps the screen awake, and it reads back as -1. Any other value
    // here allows sleep and reads back as 15, even 600, so the number given is not kept. The
    // second -1 checks the switch from allowed back to forbidden.
    const struct
    {
        int32_t timeout;
        bool idleTimer;
        int32_t readBack;
    } cases[] = {{-1, false, -1}, {0, true, 15}, {-2, true, 15}, {-1, false, -1}, {15, true, 15}, {600, true, 15}};
    for (const auto& c : cases)
    {
        screen.SetSleepTimeout(c.timeout);
        EXPECT_EQ(c.idleTimer, CorvaIsScreenSleepAllowed()) << c.timeout;
        EXPECT_EQ(c.idleTimer, SDL_IsScreenSaverEnabled() == SDL_TRUE) << c.timeout;
        EXPECT_EQ(c.readBack, screen.GetSleepTimeout()) << c.timeout;
    }
    // A host started later takes the idle timer as it stands.
    screen.SetSleepTimeout(-1);
    uikit::Application::Shutdown();
    ASSERT_NE(nullptr,
              uikit::Application::Launch(options, [] { return std::make_unique<uikit::ApplicationDelegate>(); }));
    // The timeout was set before the shutdown and not again, so the new host must have picked it
    // up at launch.
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    // Sleep is allowed again before the host goes, so the setting is not carried into later tests.
    screen.SetSleepTimeout(0);
    uikit::Application::Shutdown();
}

// Takes its cameras and the starting screen from CameraTest and resets no screen state of its own.
class ScreenSizeCameraTest : public CameraTest
{
};

TEST_F(ScreenSizeCameraTest, SetCurrentScreenSizeMakesTheScreenAspectCamerasRecompute)
{
    Camera& follows = MakeCamera("follows");
    Camera& fixed = MakeCamera("fixed");
    // Setting an aspect by hand detaches the camera from the screen's shape.
    fixed.SetAspect(3.0f);
    EXPECT_FLOAT_EQ(2.0f, follows.GetAspect());
    SetCurrentScreenSize(600, 800);
    EXPECT_EQ(600, GetCurrentScreenWidth());
    // 600 / 800 = 0.75; the 2.0 before came from the fixture's screen.
    EXPECT_FLOAT_EQ(0.75f, follows.GetAspect());
    EXPECT_FLOAT_EQ(3.0f, fixed.GetAspect()) << "an aspect of its own stays";
}

TEST(ScreenManagerLifetime, DestroyingTheManagerDestroysItsBlitTextureFirst)
{
    // The blit texture is an engine object with an instance ID, so the object model has to run
    // before a manager can make one.
    EnsureObjectModelStarted();
    CreateScreenManager();
    ScreenManager* first = &GetScreenManager();
    LowerResBlitTexture* texture = first->GetLowerResBlitTexture();
    ASSERT_NE(nullptr, texture);
    // The ID is kept because the pointer is of no use once the manager is destroyed; looking the
    // ID up tells whether the object still exists.
    const int32_t id = texture->GetInstanceID();
    ASSERT_NE(nullptr, InstanceIDToObjectThreadSafe(id, 0));
    DestroyScreenManager();
    EXPECT_EQ(nullptr, InstanceIDToObjectThreadSafe(id, 0));
    // Made again on the next use, without a texture yet.
    ScreenManager& again = GetScreenManager();
    // Asking for the texture creates it, and the new ID shows that nothing was carried over from
    // the first manager.
    EXPECT_NE(id, again.GetLowerResBlitTexture()->GetInstanceID()) << "a texture of its own";
    DestroyScreenManager();
}

TEST(SystemQueries, VersionsParseAsMajorMinorPatch)
{
    // Same scheme as the graphics shell's parser. A part may pass 99 and is added as it is:
    // 5.15.153 gives 50000 + 1500 + 153 = 51653. Text that does not start with a number gives 0.
    const struct
    {
        const char* version;
        int32_t number;
    } cases[] = {
        {"10.3", 100300},
        {"6.1.0-18-amd64", 60100},
        {"5.15.153.1-microsoft-standard-WSL2", 51653},
        {"12", 120000},
        {"", 0},
        {"x.1", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.number, ParseOperatingSystemVersion(c.version)) << (c.version ? c.version : "(null)");
    EXPECT_EQ(ParseOperatingSystemVersion(CorvaGetSystemVersion()), GetOperatingSystemVersionNumber());
}

TEST(SystemQueries, HostAnswers)
{
    // The expected texts are built from the same system call, so the test holds on any host.
    utsname host{};
    ASSERT_EQ(0, uname(&host));
    EXPECT_EQ(std::string(host.sysname) + " " + host.release, GetOperatingSystemString().c_str());
    EXPECT_STREQ(host.machine, GetProcessorTypeString());
    EXPECT_EQ(0, GetProcessorFrequencyMHz());
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    // The graphics figure is derived from physical memory and not measured.
    EXPECT_EQ(GraphicsMemoryForPhysicalMemory(GetPhysicalMemoryMB()), GetGraphicsMemoryMB());
    EXPECT_EQ(CorvaGetSystemLanguage(), GetSystemLanguage());
    EXPECT_FALSE(IsIPhoneModel());
    EXPECT_TRUE(IsAlwaysSupported());
    // Filled with other values first, so the checks show that the call overwrites both fields even
    // though it has nothing to report.
    AdvertisingInfo info;
    info.identifier = "old";
    info.trackingEnabled = true;
    EXPECT_TRUE(GetAdvertisingInfo(info));
    EXPECT_STREQ("", info.identifier.c_str());
    EXPECT_FALSE(info.trackingEnabled);
}

TEST(SystemQueries, MemoryFiguresAndTheirFallback)
{
    // Physical memory is rounded up to a power of two and a quarter of that is taken: 5 becomes 8
    // and gives 2, 4097 becomes 8192 and gives 2048, 15995 becomes 16384 and gives 4096. For 1 the
    // quarter rounds down to 0, and values at or below 0 give 0.
    const struct
    {
        int32_t physical;
        int32_t graphics;
    } powers[] = {{0, 0}, {-3, 0}, {1, 0}, {4, 1}, {5, 2}, {4096, 1024}, {4097, 2048}, {15995, 4096}};
    for (const auto& c : powers)
        EXPECT_EQ(c.graphics, GraphicsMemoryForPhysicalMemory(c.physical)) << c.physical;

    // Free, active, inactive and locked memory, in kB.
    EXPECT_EQ(6, PhysicalMemoryFromMeminfo("MemTotal:  99999999 kB\nMemFree:  2048 kB\nActive:  3072 kB\n"
                                           "Inactive:  1024 kB\nActive(anon):  777 kB\nMlocked:  0 kB\n"));
    // None of the four labels is present, so the sum is 0, the same answer as for empty or null
    // text.
    EXPECT_EQ(0, PhysicalMemoryFromMeminfo("Cached: 1000 kB\n"));
    EXPECT_EQ(0, PhysicalMemoryFromMeminfo(""));
    EXPECT_EQ(0, PhysicalMemoryFromMeminfo(nullptr));
}
} // namespace
