/*
 * Checks the functions that carry screen, graphics, input, string and display settings between the
 * platform side and the engine. Much of what they touch is shared by the process, so the tests
 * guard it: screen state is reset around each screen test, the engine seams are replaced by
 * recording ones or saved and put back, and managers are placed in a table held by a scope. Tests
 * that start the engine or need a command-line option run in a child process.
 */
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"

#include "Platform/UIKit/ScreenState.h"
#include "Platform/UIKit/Value.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Platform/iOS/DisplaySurfaceEngine.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerShutdown.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/TestSupport/RecordingEngineSeams.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace
{
using testing_child::DelegateToChild;
// Holds the expected calls as text, in order, for comparison with the seam record.
typedef std::vector<std::string> Calls;

// Screen state is reset on both sides of a test, so a pending request or size neither reaches it
// from earlier tests nor leaks out of it.
class ScreenGlueTest : public testing::Test
{
protected:
    void SetUp() override { ResetScreenState(); }
    void TearDown() override { ResetScreenState(); }
};

struct GeometryCase
{
    int32_t width;
    int32_t height;
    int32_t orientation;
    int32_t settled;
};

TEST_F(ScreenGlueTest, TheOrientationFollowsTheShapeOfTheSize)
{
    // Orientations 1 and 2 belong to a tall size, 3 and 4 to a wide one. When the two disagree the
    // size wins: 1024x768 turns 1 into 3 and 2 into 4, and 768x1024 turns 4 into 1 and 3 into 2. A
    // matching pair is kept, a square size keeps what it was given, and 0 stays 0.
    const GeometryCase cases[] = {
        {1024, 768, 1, 3}, {1024, 768, 2, 4}, {768, 1024, 4, 1}, {768, 1024, 3, 2},
        {768, 1024, 1, 1}, {1024, 768, 4, 4}, {800, 800, 3, 3},  {1024, 768, 0, 0},
    };
    for (const GeometryCase& geometry : cases)
    {
        EXPECT_EQ(geometry.settled,
                  CorvaSetScreenSizeAndOrientation(geometry.width, geometry.height, geometry.orientation))
            << geometry.width << "x" << geometry.height << " " << geometry.orientation;
    }
}

TEST_F(ScreenGlueTest, APendingRequestIsWhatTheViewTurnsTo)
{
    CorvaSetScreenSizeAndOrientation(1024, 768, 3);
    EXPECT_EQ(3, CorvaGetRequestedOrientation());
    EXPECT_FALSE(CorvaIsOrientationRequestPending());
    // While a request is pending it hides the actual orientation, 3, from the getter.
    RequestScreenOrientation(1);
    EXPECT_TRUE(CorvaIsOrientationRequestPending());
    EXPECT_EQ(1, CorvaGetRequestedOrientation());
    EXPECT_FALSE(CorvaIsAutorotating());
    // Clearing only drops the request. It does not make the requested orientation the actual one,
    // so the getter goes back to 3.
    CorvaClearOrientationRequest();
    EXPECT_FALSE(CorvaIsOrientationRequestPending());
    EXPECT_EQ(3, CorvaGetRequestedOrientation()) << "the actual one again, until the view reports";
    // 5 asks for autorotation instead of a fixed orientation, and a later request for a fixed one,
    // such as 4, ends it.
    RequestScreenOrientation(5);
    EXPECT_TRUE(CorvaIsAutorotating());
    RequestScreenOrientation(4);
    EXPECT_FALSE(CorvaIsAutorotating());
}

TEST_F(ScreenGlueTest, TheRequestedRenderingSizeFallsBackToTheScreensSides)
{
    CorvaSetScreenSizeAndOrientation(1024, 768, 3);
    // The -1 values would show up below if the function left an output unwritten.
    int32_t width = -1;
    int32_t height = -1;
    CorvaGetRequestedRenderingSize(&width, &height);
    EXPECT_EQ(1024, width);
    EXPECT_EQ(768, height);
    // A side of zero is filled in from the screen, so 640x0 becomes 640x768. That result is taller
    // than wide and is still not turned under landscape, unlike the complete request below.
    SetRequestedScreenResolution(640, 0);
    CorvaGetRequestedRenderingSize(&width, &height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(768, height);
    // A request in portrait shape under landscape is turned.
    SetRequestedScreenResolution(480, 640);
    CorvaGetRequestedRenderingSize(&width, &height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    // A pending portrait request turns it back.
    RequestScreenOrientation(1);
    CorvaGetRequestedRenderingSize(&width, &height);
    EXPECT_EQ(480, width);
    EXPECT_EQ(640, height);
    // Null outputs are accepted.
    CorvaGetRequestedRenderingSize(nullptr, nullptr);
}

TEST(GLESGlue, CallsPassToTheDeviceAndTheMarkerContextIsRefused)
{
    ScopedRecordingEngineSeams seams;
    SetBackBufferGLES(nullptr, nullptr, 7);
    // 0x8D40 is 36160 in decimal, which is how the record below writes it.
    CorvaBindFramebufferGLES(0x8D40, 3);
    int context = 0;
    EXPECT_TRUE(CorvaNotifyCurrentContextGLES(&context));
    EXPECT_TRUE(CorvaNotifyCurrentContextGLES(nullptr));
    // The refused marker value never reaches the device: three calls are made here, but the record
    // holds only two setCurrentContextGLES entries.
    EXPECT_FALSE(CorvaNotifyCurrentContextGLES(reinterpret_cast<void*>(0xdeaddeaddeaddeadull)));
    EXPECT_EQ(
        (Calls{"setBackBufferGLES 7", "bindFramebufferGLES 36160 3", "setCurrentContextGLES", "setCurrentContextGLES"}),
        GetEngineSeamRecord().calls);
    EXPECT_TRUE(CorvaHasGLESExtension("GL_EXT_present"));
    EXPECT_FALSE(CorvaHasGLESExtension("GL_EXT_absent"));
    EXPECT_FALSE(CorvaHasGLESExtension(nullptr));
}

TEST(GLESGlue, WithoutADeviceThereAreNoExtensions)
{
    CorvaEngineSeams saved = GetCorvaEngineSeams();
    // Default-built seams stand for having no device. The calls must then return without one, and
    // setting the current context still answers true.
    GetCorvaEngineSeams() = CorvaEngineSeams();
    EXPECT_FALSE(CorvaHasGLESExtension("GL_EXT_present"));
    EXPECT_TRUE(CorvaNotifyCurrentContextGLES(nullptr));
    SetBackBufferGLES(nullptr, nullptr, 1);
    CorvaBindFramebufferGLES(1, 1);
    // The saved seams go back by hand, as no scope object does it in this test.
    GetCorvaEngineSeams() = saved;
}

TEST(GLESGlue, TheNoExtensionsOptionHidesEveryExtension)
{
    // The option belongs to the command line of a process, so the check needs a child started with
    // it. In the parent the call answers true and the test ends here.
    if (DelegateToChild({"-no-extensions"}))
        return;
    ScopedRecordingEngineSeams seams;
    // The recording device does report this name in the test above, so a false answer comes from
    // the option.
    EXPECT_FALSE(CorvaHasGLESExtension("GL_EXT_present"));
}

TEST(InputGlue, ControllersReachTheInputManager)
{
    if (DelegateToChild({}))
        return;
    // The key names live while the engine runs.
    PlayerInitRuntime();
    InitializeEngine();
    // 0 means that no key has the name, so it can't be used as a key code.
    EXPECT_EQ(0, CorvaGetKeyCodeForName(nullptr));
    EXPECT_EQ(0, CorvaGetKeyCodeForName("no such key"));
    const int32_t key = CorvaGetKeyCodeForName("joystick 1 button 3");
    ASSERT_NE(0, key);
    EXPECT_EQ(InputManager::StringToKey("joystick 1 button 3"), key);
    // Without a manager nothing happens.
    CorvaSetKeyState(key, true);
    CorvaSetJoystickPosition(1, 2, 0.5f);

    InputManager* input = NewTestObject<InputManager>();
    SetGameManager(kManagerInputManager, input);
    // The key was set once before a manager existed, and that call must not have been kept for
    // later.
    EXPECT_FALSE(input->GetKey(key));
    CorvaSetKeyState(key, true);
    EXPECT_TRUE(input->GetKey(key));
    CorvaSetKeyState(key, false);
    // The release is checked after a step to the next frame.
    input->NextFrame();
    EXPECT_FALSE(input->GetKey(key));
    CorvaSetJoystickPosition(1, 2, 0.5f);
    EXPECT_EQ(0.5f, input->GetJoystickPosition(1, 2));
    // Shutdown mirrors the start: the engine goes first and the runtime below it last.
    PlayerCleanup(true);
    PlayerCleanupRuntime();
}

TEST(InputGlue, TheGyroscopeIsThereOnlyWhenTheSensorsSaySo)
{
    CorvaEngineSeams saved = GetCorvaEngineSeams();
    GetCorvaEngineSeams() = CorvaEngineSeams();
    EXPECT_FALSE(CorvaIsGyroAvailable());
    // The real seams are put back before the recording scope begins, so that scope doesn't take
    // the empty ones for the originals.
    GetCorvaEngineSeams() = saved;
    ScopedRecordingEngineSeams seams;
    for (bool available : {false, true})
    {
        GetEngineSeamRecord().gyroAvailable = available;
        EXPECT_EQ(available, CorvaIsGyroAvailable());
    }
}

TEST(StringGlue, DictionariesHoldPlatformStrings)
{
    // The caller owns the new dictionary, so it goes straight into a unique_ptr. The 4 is no entry
    // count: the dictionary starts empty.
    std::unique_ptr<uikit::Value> dictionary(CorvaNewStringDictionary(4));
    ASSERT_NE(nullptr, dictionary);
    EXPECT_TRUE(dictionary->IsDictionary());
    EXPECT_EQ(0u, dictionary->Count());
    CorvaStringDictionarySet(dictionary.get(), core::string("Content-Type"), core::string("text/plain"));
    CorvaStringDictionarySet(dictionary.get(), core::string("Accept"), core::string("*/*"));
    // Setting an existing key replaces its text, which is why four calls leave three entries.
    CorvaStringDictionarySet(dictionary.get(), core::string("Content-Type"), core::string("application/json"));
    // A text with a zero byte in it keeps its length.
    CorvaStringDictionarySet(dictionary.get(), core::string("Z"), core::string("a\0b", size_t(3)));
    ASSERT_EQ(3u, dictionary->Count());
    EXPECT_EQ("application/json", dictionary->Find("Content-Type")->Text());
    EXPECT_EQ("*/*", dictionary->Find("Accept")->Text());
    EXPECT_EQ(std::string("a\0b", 3), dictionary->Find("Z")->Text());
    EXPECT_TRUE(dictionary->Find("Accept")->IsString());

    // A target that is not a dictionary, or is null, is left alone without an error.
    uikit::Value array = uikit::Value::Array();
    CorvaStringDictionarySet(&array, core::string("k"), core::string("v"));
    CorvaStringDictionarySet(nullptr, core::string("k"), core::string("v"));
    EXPECT_EQ(0u, array.Count());
}

TEST(StringGlue, PlatformStringsBecomeEngineStringsByteForByte)
{
    // Sizes count bytes, not characters: these eight characters take ten bytes, two for the
    // accented letter and three for the check mark.
    const std::string text = "na\xc3\xafve \xe2\x9c\x93";
    const core::string converted = CorvaPlatformStringToEngine(text);
    EXPECT_EQ(text.size(), converted.size());
    EXPECT_EQ(text, std::string(converted.c_str(), converted.size()));
    EXPECT_EQ(0u, CorvaPlatformStringToEngine(std::string()).size());
}
} // namespace

TEST(SurfaceGlue, TheDesiredSampleCountIsTheCurrentLevelsAntiAliasingWithinZeroToFour)
{
    // The scope keeps the manager table of this test apart from that of others, and starts it
    // without quality settings.
    ManagerTableScope table;
    // Without quality settings, the given default (clamped).
    for (const auto& [given, expected] : {std::pair{0, 0}, {2, 2}, {8, 4}, {-1, 0}})
        EXPECT_EQ(expected, GetDesiredSampleCount(given)) << given;

    QualitySettings* quality = NewTestObject<QualitySettings>();
    quality->Reset();
    SetGameManager(kManagerQualitySettings, quality);
    // This is a reference into the manager, so the writes in the loop change what the function
    // reads.
    std::vector<QualitySetting>& levels = quality->GetLevels();
    ASSERT_FALSE(levels.empty());
    // Level 0 has to be the current one, because the loop edits only that level.
    quality->SetCurrentIndex(0);
    for (const auto& [antiAliasing, expected] : {std::pair{0, 0}, {2, 2}, {4, 4}, {8, 4}, {-3, 0}})
    {
        levels[0].antiAliasing = antiAliasing;
        // The default passed here, 1, is in none of the expected results, so an answer taken from
        // it instead of the level would fail.
        EXPECT_EQ(expected, GetDesiredSampleCount(1)) << antiAliasing;
    }
    // The manager leaves the table before it is destroyed, so the table never points at a dead
    // object.
    SetGameManager(kManagerQualitySettings, nullptr);
    DestroySingleObject(quality);
}

TEST(SurfaceGlue, TurnsAnimateByThePlayerSettingAndWithoutSettings)
{
    ManagerTableScope table;
    EXPECT_TRUE(CorvaIsAutorotationAnimated());
    PlayerSettings* settings = NewTestObject<PlayerSettings>();
    SetGameManager(kManagerPlayerSettings, settings);
    EXPECT_TRUE(CorvaIsAutorotationAnimated()) << "on by default";
    // The setting is looked up on each call, so the change shows at once.
    settings->useAnimatedAutorotation = false;
    EXPECT_FALSE(CorvaIsAutorotationAnimated());
    SetGameManager(kManagerPlayerSettings, nullptr);
    DestroySingleObject(settings);
}
