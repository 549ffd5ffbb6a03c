/*
 * Takes the engine through its life for the shell: runtime, start without graphics, start with
 * graphics, first scene, frames, cleanup, in that order. The steps share s_Glue, which carries the
 * mounted catalog and the held scene load from the start-up to the frames and to CorvaCleanup,
 * where they are let go. Optional parts are reached through the seams table, and an entry that is
 * null is skipped or answered with the fallback given at the call. A frame runs the player loop,
 * moves the first scene's load along, then looks at the quit requests.
 */
#include "Runtime/Platform/iOS/CorvaInitApplication.h"

#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/UIKit/PlayerPrefs.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Platform/iOS/ApplicationNotices.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"
#include "Runtime/Platform/iOS/GameCenterGameKit.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/DamagedGameData.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerShutdown.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
const char kNakriFailure[] = "Nakri intialization failed";
const char kEngineFailure[] = "engine intialization failed";
const char kGfxDeviceFailure[] = "gfx device intialization failed";
const char kGfxFailure[] = "gfx intialization failed";

CorvaAppGlueState s_Glue = {};
// Goes from false to true once and is not set back, so the engine cannot be started again in the
// same process.
bool s_CleanedUp = false;
CorvaLogEntryHandler s_LogEntryHandler = nullptr;
bool s_GyroscopeAndMotionEnabled = true;
bool s_PreciseTouchEnabled = true;

[[noreturn]] void FailStartup(const char* reason)
{
    PrintfConsole("   %s\n", reason);
    std::exit(1);
}

// The console hook's answer is whether the text goes on to standard output.
bool ForwardToLogEntryHandler(int level, const char* format, va_list args)
{
    // A handler that answers 0 has not consumed the text, so the text goes on; any other answer
    // stops it here.
    const CorvaLogEntryHandler handler = s_LogEntryHandler;
    return handler == nullptr || handler(level, format, args) == 0;
}

void MountResourceCatalog()
{
    const CorvaEngineSeams& seams = GetCorvaEngineSeams();
    FileSystem* fileSystem = GetFileSystem();
    if (seams.newResourceCatalogHandler == nullptr || fileSystem == nullptr)
        return;
    FileSystemHandler* handler = seams.newResourceCatalogHandler("res:");
    if (handler == nullptr)
        return;
    // Kept before mounting because UnmountResourceCatalog finds the handler through this field
    // alone.
    s_Glue.resourceCatalogHandler = handler;
    fileSystem->Mount(handler);
}

void UnmountResourceCatalog()
{
    FileSystemHandler* handler = s_Glue.resourceCatalogHandler;
    if (handler == nullptr)
        return;
    // Cleared first, so a second call finds nothing to do. The handler is then unmounted before it
    // is deleted, or the file system would be left with a mount whose handler is gone.
    s_Glue.resourceCatalogHandler = nullptr;
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->Unmount(handler);
    CallEngineSeam(&CorvaEngineSeams::deleteResourceCatalogHandler, handler);
}

// Gives back the one reference the glue holds; with no load kept it does nothing.
void ReleaseFirstSceneLoad()
{
    AsyncOperation* operation = s_Glue.firstSceneLoad;
    s_Glue.firstSceneLoad = nullptr;
    if (operation != nullptr)
        operation->Release();
}

// The frame after the load: its activation waits until the splash screen's
// logos are over; the fade-out then holds until the scene is active.
void AdvanceFirstSceneLoad()
{
    AsyncOperation* operation = s_Glue.firstSceneLoad;
    // With no installed answer the splash screen counts as fading out, so the held load is still
    // let through instead of waiting forever.
    if (operation == nullptr || !IsSplashScreenEnabled() ||
        !AskEngineSeam(&CorvaEngineSeams::isSplashScreenFadingOut, true))
        return;
    // This takes at least two frames. The first one past the logos allows activation, begins the
    // fade-out and stops the splash clock; a later one finds the load done, drops it and lets the
    // clock run again. From then on firstSceneLoad is null and the function returns at once.
    if (operation->IsDone())
    {
        ReleaseFirstSceneLoad();
        CallEngineSeam(&CorvaEngineSeams::pauseSplashScreen, false);
    }
    else if (!operation->GetAllowSceneActivation())
    {
        operation->SetAllowSceneActivation(true);
        CallEngineSeam(&CorvaEngineSeams::beginSplashScreenFadeOut);
        CallEngineSeam(&CorvaEngineSeams::pauseSplashScreen, true);
    }
}

void SendPauseMessage(bool paused)
{
    MessageData data;
    data.SetData(paused, &TypeRecords::Bool);
    SendMessageToEveryGameObject(kOnApplicationPause, data);
}
} // namespace

const CorvaAppGlueState& GetCorvaAppGlueState()
{
    return s_Glue;
}

void CorvaInitStartupTime()
{
    GetTimeSinceStartup();
}

void CorvaInitRuntime(int argc, const char** argv)
{
    SetupCommandLineArguments(argc, argv);
    // The first match wins: with both force-gfx-direct and force-gfx-mt given, the mode is 0. The
    // mode has to be set before the device is created.
    if (HasCommandLineArgument("force-gfx-direct"))
        CallEngineSeam(&CorvaEngineSeams::setGfxThreadingMode, 0);
    else if (HasCommandLineArgument("force-gfx-st"))
        CallEngineSeam(&CorvaEngineSeams::setGfxThreadingMode, 2);
    else if (HasCommandLineArgument("force-gfx-mt"))
        CallEngineSeam(&CorvaEngineSeams::setGfxThreadingMode, 1);
    PlayerInitRuntime();
}

void CorvaRequestStartOrientation(const PlayerSettings& settings)
{
    ScreenManager& screen = GetScreenManager();
    // The settings' flags 0 to 3 (portrait, upside down, landscape right,
    // landscape left) are the screen orientations 1, 2, 4 and 3.
    static const uint32_t kAllowedBits[] = {1, 2, 8, 4};
    // The bit for orientation n is 1 << (n - 1). Flag 2 is orientation 4 and so bit 8, while flag
    // 3 is orientation 3 and so bit 4, which is why the last two entries are not in rising order.
    for (int32_t flag = 0; flag < 4; ++flag)
        screen.SetAllowedOrientation(kAllowedBits[flag], settings.GetAutorotationAllowed(flag));
    const int32_t value = settings.defaultScreenOrientation;
    if (value == 4)
        screen.RequestOrientation(kAutoRotation);
    else
        screen.RequestOrientationByIndex(value);
}

// The scripting runtime comes up first, and the catalog is mounted before the engine starts. A
// failure of the engine returns with the catalog still mounted, and CorvaCleanup is what unmounts
// it.
const char* CorvaStartApplicationNoGraphics(const char* bundlePath)
{
    if (bundlePath == nullptr)
        return kEngineFailure;
    const core::string dataFolder = AppendPathName(bundlePath, "Data");
    const core::string managedFolder = AppendPathName(dataFolder, "Managed");
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime(managedFolder.c_str(), managedFolder.c_str(), 1, arguments))
        return kNakriFailure;
    MountResourceCatalog();
    if (!PlayerInitEngineNoGraphics(dataFolder, core::string(bundlePath)))
        return kEngineFailure;
    InstallGameKitGameCenter();
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        CorvaRequestStartOrientation(*settings);
    return nullptr;
}

void CorvaInitApplicationNoGraphics(const char* bundlePath)
{
    if (const char* failure = CorvaStartApplicationNoGraphics(bundlePath))
        FailStartup(failure);
}

void CorvaInitApplicationGraphics(bool forceDirectDevice)
{
    // Comes after the command line's choice, so it overrides a force-gfx-st or force-gfx-mt given
    // there.
    if (forceDirectDevice)
        CallEngineSeam(&CorvaEngineSeams::setGfxThreadingMode, 0);
    // The typed null lets AskEngineSeam deduce its Result as GfxDevice*; a bare nullptr would
    // conflict with the entry's type and not compile.
    GfxDevice* none = nullptr;
    if (AskEngineSeam(&CorvaEngineSeams::initializeGfxDevice, none, forceDirectDevice) == nullptr)
        FailStartup(kGfxDeviceFailure);
    CallEngineSeam(&CorvaEngineSeams::createLowerResBlitTexture);
    if (!PlayerInitEngineGraphics())
        FailStartup(kGfxFailure);
    CallEngineSeam(&CorvaEngineSeams::startSensors);
    CallEngineSeam(&CorvaEngineSeams::startTouchInput);
    if (IsSplashScreenEnabled())
        CallEngineSeam(&CorvaEngineSeams::beginSplashScreen);
}

void CorvaLoadApplication()
{
    // A repeated call drops the load still held, which would otherwise leak its reference when the
    // field is overwritten.
    ReleaseFirstSceneLoad();
    if (!IsSplashScreenEnabled())
        PlayerLoadFirstScene(false);
    else if (AsyncOperation* operation = PlayerLoadFirstScene(true))
    {
        s_Glue.firstSceneLoad = operation;
        // Activation stays off until AdvanceFirstSceneLoad sees the logos finished, so the scene
        // does not become active behind them.
        operation->SetAllowSceneActivation(false);
    }
    CallEngineSeam(&CorvaEngineSeams::startFrameTiming);
}

void CorvaPlayerLoop()
{
    CorvaPlayerLoopStep(false);
}

void CorvaPlayerLoopStep(bool batchMode)
{
    // After the cleanup there is no engine left to run a frame of.
    if (s_CleanedUp)
        return;
    SetIsBatchMode(batchMode);
    SetRenderFlag(!batchMode);
    PlayerLoop();
    AdvanceFirstSceneLoad();
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    // Damaged data found during the frame ends the player through its quit.
    if (HasDamagedGameData() && !input->GetQuitRequested())
        input->RequestQuit();
    // The engine goes down before the shell is told to quit, since CorvaQuitApplication may end
    // the process and not come back. The return matters too: input was fetched before the cleanup
    // and must not be read after it.
    if (input->GetQuitRequested())
    {
        CorvaCleanup();
        CorvaQuitApplication();
        return;
    }
    // Here only the engine and the display link end; the shell's quit is not called and the
    // process goes on.
    if (input->GetShouldQuit())
    {
        CorvaCleanup();
        CorvaDestroyDisplayLink();
    }
}

void CorvaCleanup()
{
    if (s_CleanedUp)
        return;
    // Set before the work starts, so a call that arrives from inside the teardown returns at once.
    s_CleanedUp = true;
    UnmountResourceCatalog();
    // The loading thread drops its own references while the engine stops.
    ReleaseFirstSceneLoad();
    PlayerCleanup(true);
    // The surfaces go while the graphics device that they belong to still exists.
    CallEngineSeam(&CorvaEngineSeams::freeAllEngineSurfaces);
    CallEngineSeam(&CorvaEngineSeams::destroyGfxDevice);
    // Its watcher thread allocates from the engine's heap, which stops next.
    CloudKV::StopWatchingForShutdown();
    // Its store thread goes before the engine's heap; waiting answers are dropped.
    ShutdownGameKitGameCenter();
    PlayerCleanupRuntime();
}

void CorvaSetApplicationFocus(int32_t focus)
{
    PlayerSetApplicationFocus(focus != 0);
}

void CorvaLowMemory()
{
    PlayerLowMemory();
}

// Only warns: the caller carries on with its work on whatever thread it is.
void CorvaCheckMainThread()
{
    if (CurrentThreadIsMainThread())
        return;
    std::printf("Warning: Calling CorvaPause functions should be done on the main thread!");
    std::fflush(stdout);
}

void CorvaPause(int32_t pause)
{
    CorvaCheckMainThread();
    // After CorvaWillPause, CorvaPause(1) finds the flag set and sends no message, since the
    // notice covers it. The flag is then cleared, so a following CorvaPause(0) without
    // CorvaWillResume sends its own message.
    if (!s_Glue.suppressNextPauseMessage)
        SendPauseMessage(pause == 1);
    s_Glue.suppressNextPauseMessage = false;
    SetPlayerPause(pause != 0 ? kPlayerPausedInactive : kPlayerRunning, true);
    // Runs on pause as well as on resume; iOS can end a suspended application without any further
    // call, so the pause may be the last chance.
    PlayerPrefs::Sync();
}

int32_t CorvaIsPaused()
{
    return GetPlayerPause() == kPlayerPausedInactive ? 1 : 0;
}

void CorvaWillPause()
{
    CorvaCheckMainThread();
    // Announces a pause only from the running side: when the player is already paused, or a resume
    // notice is still waiting, neither the flag nor the notice is touched.
    if (GetPlayerPause() == kPlayerPausedInactive || WillResumePending())
        return;
    s_Glue.suppressNextPauseMessage = true;
    NotifyWillPause();
}

void CorvaWillResume()
{
    CorvaCheckMainThread();
    // The mirror of CorvaWillPause: it needs a paused player and no pause notice still waiting.
    if (GetPlayerPause() != kPlayerPausedInactive || WillPausePending())
        return;
    s_Glue.suppressNextPauseMessage = true;
    NotifyWillResume();
}

// Delivers nothing while the player is paused or the splash screen is showing. With no installed
// splash answer the screen counts as finished, so input is not blocked for good.
void CorvaUpdateInput()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    if (!AskEngineSeam(&CorvaEngineSeams::isSplashScreenFinished, true))
        return;
    // The start with graphics already reset the touch pool; this second reset, done once, drops
    // what was gathered before input was allowed.
    if (!s_Glue.inputStarted)
    {
        CallEngineSeam(&CorvaEngineSeams::startTouchInput);
        s_Glue.inputStarted = true;
    }
    CallEngineSeam(&CorvaEngineSeams::readGyroscopeAndMotion);
    CallEngineSeam(&CorvaEngineSeams::deliverTouches);
    CallEngineSeam(&CorvaEngineSeams::updateGameControllers);
}

void CorvaUpdateKeyboard()
{
    ShowRequestedKeyboard();
}

int32_t CorvaGetRenderingAPIs(int32_t maxCount, int32_t* apis)
{
    // Nothing fits where there is no room for even the default.
    if (apis == nullptr || maxCount <= 0)
        return 0;
    int32_t written = 0;
    if (const BuildSettings* build = GetBuildSettingsPtr())
    {
        // The limit applies to the entries looked at, not to those written. For the list 11, 16, 8
        // and maxCount 2 the result is 3, 4. For 99, 16 and maxCount 1 only the unknown 99 is
        // seen, and the answer is the default 2. Written never passes looked, so the array is not
        // overrun.
        const size_t looked = std::min(build->m_GraphicsAPIs.size(), static_cast<size_t>(maxCount));
        for (size_t i = 0; i < looked; ++i)
        {
            switch (build->m_GraphicsAPIs[i])
            {
            case 8:
                apis[written++] = 2;
                break;
            case 11:
                apis[written++] = 3;
                break;
            case 16:
                apis[written++] = 4;
                break;
            default:
                break;
            }
        }
    }
    if (written == 0)
        apis[written++] = 2;
    return written;
}

void CorvaFinishRendering()
{
    if (GfxDevice* device = GetGfxDevice())
        device->FinishRendering();
}

void CorvaSetLogEntryHandler(CorvaLogEntryHandler handler)
{
    // Stored before the hook is installed, so the hook's first call already finds the new handler.
    s_LogEntryHandler = handler;
    SetPrintfConsoleHook(handler != nullptr ? &ForwardToLogEntryHandler : nullptr);
}

void CorvaSetGyroscopeAndMotionEnabled(bool enabled)
{
    s_GyroscopeAndMotionEnabled = enabled;
}

bool CorvaIsGyroscopeAndMotionEnabled()
{
    return s_GyroscopeAndMotionEnabled;
}

void CorvaSetPreciseTouchEnabled(bool enabled)
{
    s_PreciseTouchEnabled = enabled;
}

bool CorvaIsPreciseTouchEnabled()
{
    return s_PreciseTouchEnabled;
}
