/*
 * Implements the scripting API's application, system, screen, cursor and time natives as short
 * calls into the engine's managers and platform queries. Native text is turned into managed
 * strings on the way out, and managed booleans are unpacked with IsTrue on the way in. Log
 * forwarding runs the other way: a script call puts a function on the engine's log list, and that
 * function then invokes a managed method for the entries it is given. The time getters share one
 * helper that copes with an absent time manager.
 */
#include "Runtime/Mono/Bindings/ApplicationBindings.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Platform/iOS/SystemQueries.h"
#include "Runtime/Player/PlatformIdentity.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/AsyncReads/DataFolders.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"

#include "Platform/ManagedRuntime/Thread.h"

#include <cstdio>

// --- Application ---------------------------------------------------------------

void Application_Quit()
{
    // Without an input manager the quit request is dropped silently.
    if (InputManager* input = GetInputManager())
        input->RequestQuit();
}

ScriptingBool Application_get_isPlaying()
{
    return ScriptingBool(IsGamePlaying());
}

ScriptingBool Application_get_isEditor()
{
    // A constant, so scripts that branch on isEditor take the player's branch here.
    return ScriptingBool(false);
}

int32_t Application_get_platform()
{
    return GetRuntimePlatform();
}

System::String* Application_get_dataPath()
{
    return CreateScriptingString(GetDataFolder().c_str());
}

System::String* Application_get_persistentDataPath()
{
    return CreateScriptingString(GetPersistentDataPath().c_str());
}

System::String* Application_get_corvaVersion()
{
    return CreateScriptingString(GetCorvaVersion());
}

void Application_OpenURL(System::String* url)
{
    // The converted string is a temporary that lives until the end of this statement, so the
    // pointer is good for the duration of the call and no longer.
    CorvaOpenURL(ScriptingStringToCoreString(url).c_str());
}

void Application_set_targetFrameRate(int32_t frameRate)
{
    // The shell reads it for its display link at the next frame.
    SetTargetFrameRate(frameRate);
}

int32_t Application_get_systemLanguage()
{
    return CorvaGetSystemLanguage();
}

void ForwardLogEntryToScripts(const LogEntry& entry, LogType type, bool invokedOnMainThread)
{
    // Invoking managed code needs a scripting manager and a thread known to the managed runtime.
    // An entry logged without either is dropped, not queued for later.
    if (GetMonoManagerPtr() == nullptr || Nakri::GetCurrentThread() == nullptr)
        return;
    const Nakri::MethodInfo* method = GetCoreScriptingClasses().Method(kCoreApplicationCallLogCallback);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // The arguments go in by position: message, stack trace, type, main-thread flag. The order has
    // to match the parameters of the managed method. Null text is replaced by an empty string, so
    // handlers get a string in both places.
    invocation.Arguments().AddString(entry.message != nullptr ? entry.message : "");
    invocation.Arguments().AddString(entry.stackTrace != nullptr ? entry.stackTrace : "");
    invocation.Arguments().AddInt(int32_t(type));
    invocation.Arguments().AddBoolean(invokedOnMainThread);
    // Invoke gets a place to put a handler's exception, and nothing reads it afterwards: this
    // function reports no failure to the code that logged the entry.
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

void Application_SetLogCallbackDefined(ScriptingBool defined)
{
    auto& log = EngineCallbacks::Get().log;
    // The IsRegistered test keeps repeated calls from stacking up: true followed by true leaves
    // one registration, where a second would deliver each entry to the scripts twice.
    if (!defined.IsTrue())
        log.Unregister(&ForwardLogEntryToScripts);
    else if (!log.IsRegistered(&ForwardLogEntryToScripts))
        log.Register(&ForwardLogEntryToScripts);
}

int32_t Application_get_internetReachability()
{
    return CorvaGetInternetReachability();
}

// --- SystemInfo ----------------------------------------------------------------

System::String* SystemInfo_get_operatingSystem()
{
    return CreateScriptingString(GetOperatingSystemString().c_str());
}

System::String* SystemInfo_get_processorType()
{
    return CreateScriptingString(GetProcessorTypeString());
}

System::String* SystemInfo_get_graphicsDeviceName()
{
    return CreateScriptingString(GetGraphicsCaps().rendererString.c_str());
}

System::String* SystemInfo_get_graphicsDeviceVersion()
{
    return CreateScriptingString(GetGraphicsCaps().fixedVersionString.c_str());
}

int32_t SystemInfo_get_graphicsShaderLevel()
{
    return GetShaderLevel(GetGraphicsCaps().shaderCaps);
}

System::String* SystemInfo_get_deviceModel()
{
    return CreateScriptingString(CorvaGetDeviceModel());
}

// --- Screen and Cursor ------------------------------------------------------------

System::Array* Screen_get_resolutions()
{
    // The list is gathered in temporary native memory first, because its size must be known before
    // the managed array can be allocated.
    dynamic_array<ScreenResolution> resolutions(kMemTempAlloc);
    GetScreenManager().GetResolutions(resolutions);
    const Nakri::ClassInfo* resolutionClass = GetCoreScriptingClasses().Class(kCoreResolution);
    // Tested before the allocation, which needs the element class.
    if (resolutionClass == nullptr)
        RaiseNullReferenceException("The Resolution class is missing from the engine assembly");
    System::Array* array = NewScriptingArray(resolutionClass, sizeof(ScreenResolution), int32_t(resolutions.size()));
    // This has to come before the loop, which computes element addresses from the array. An empty
    // resolution list is no failure: it gives an array of length 0 and the loop does not run.
    if (array == nullptr)
        Nakri::Raise(nullptr);
    // Elements are written as raw native structs, so the managed Resolution type must have the
    // same size and field layout as ScreenResolution. The element size given here must also equal
    // the one given at allocation, or the writes would land at wrong offsets.
    for (size_t i = 0; i < resolutions.size(); ++i)
        *static_cast<ScreenResolution*>(ScriptingArrayElementPtr(array, int32_t(i), sizeof(ScreenResolution))) =
            resolutions[i];
    return array;
}

void Screen_INTERNAL_get_currentResolution(ScreenResolution* resolution)
{
    // The check precedes the write through the caller's pointer.
    RequireNonNullArgument(resolution);
    *resolution = GetScreenManager().GetCurrentResolution();
}

void Screen_SetResolution(int32_t width, int32_t height, ScriptingBool fullScreen, int32_t preferredRefreshRate)
{
    GetScreenManager().RequestResolution(width, height, fullScreen.IsTrue(), preferredRefreshRate);
}

int32_t Screen_get_width()
{
    return GetScreenManager().GetWidth();
}

int32_t Screen_get_height()
{
    return GetScreenManager().GetHeight();
}

float Screen_get_dpi()
{
    return GetScreenManager().GetDPI();
}

ScriptingBool Screen_get_fullScreen()
{
    return ScriptingBool(GetScreenManager().IsFullScreen());
}

void Screen_set_fullScreen(ScriptingBool fullScreen)
{
    ScreenManager& screen = GetScreenManager();
    const bool wanted = fullScreen.IsTrue();
    // The values 0 and 1 are a pending request; any other value means there is none, and the
    // screen's real state counts. Example: the screen is full and 0 is pending. Asking for true
    // compares against false and stores 1, which replaces the request to leave. With nothing
    // pending, the same call finds no difference and stores nothing.
    const bool present = screen.m_RequestedFullScreen == 0 || screen.m_RequestedFullScreen == 1
                             ? screen.m_RequestedFullScreen == 1
                             : screen.IsFullScreen();
    if (wanted != present)
        screen.m_RequestedFullScreen = wanted ? 1 : 0;
}

int32_t Screen_get_orientation()
{
    return GetScreenManager().GetScreenOrientation();
}

void Screen_set_sleepTimeout(int32_t timeout)
{
    GetScreenManager().SetSleepTimeout(timeout);
}

void Cursor_set_visible(ScriptingBool visible)
{
    GetScreenManager().SetCursorVisible(visible.IsTrue());
}

// --- Time ---------------------------------------------------------------------------

namespace
{
// The player always has one; without it (a tool, a test) time stands at 0.
template <class Read> float ReadTime(Read read)
{
    // The fallback covers every getter built on this, so without a manager even the time scale
    // reads 0, not 1.
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? read(*time) : 0.0f;
}
} // namespace

float Time_get_time()
{
    // The cast to float costs precision as the value grows: from 131072 seconds (about 36 hours)
    // on, neighbouring floats are 1/64 second apart, so short differences between two readings
    // become coarse.
    return ReadTime([](const TimeManager& time) { return float(time.GetCurTime()); });
}

float Time_get_deltaTime()
{
    return ReadTime([](const TimeManager& time) { return time.GetDeltaTime(); });
}

float Time_get_unscaledDeltaTime()
{
    return ReadTime([](const TimeManager& time) { return time.GetUnscaledDeltaTime(); });
}

float Time_get_fixedDeltaTime()
{
    return ReadTime([](const TimeManager& time) { return time.GetFixedDeltaTime(); });
}

float Time_get_maximumDeltaTime()
{
    return ReadTime([](const TimeManager& time) { return time.GetMaximumDeltaTime(); });
}

float Time_get_timeScale()
{
    return ReadTime([](const TimeManager& time) { return time.GetTimeScale(); });
}

void Time_set_timeScale(float scale)
{
    // Without a manager the new scale is lost, and the getter goes on returning 0.
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(scale);
}

float Time_get_realtimeSinceStartup()
{
    // Rounded to float like Time_get_time, with the same loss of precision in long sessions.
    return ReadTime([](const TimeManager& time) { return float(time.GetRealtimeSinceStartup()); });
}
