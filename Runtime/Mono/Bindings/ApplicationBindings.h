#pragma once

// The natives behind the scripting API's Application, SystemInfo, Screen,
// Cursor and Time (their registered names are in the internal-calls list).

#include "Managed/CorvaEngine/InternalCall.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdint>

namespace System
{
class Array;
class String;
} // namespace System

// Application.
void Application_Quit();
ScriptingBool Application_get_isPlaying();
ScriptingBool Application_get_isEditor();
int32_t Application_get_platform();
System::String* Application_get_dataPath();
System::String* Application_get_persistentDataPath();
System::String* Application_get_corvaVersion();
void Application_OpenURL(System::String* url);
void Application_set_targetFrameRate(int32_t frameRate);
int32_t Application_get_systemLanguage();
// True registers the log forwarding once, false removes it.
void Application_SetLogCallbackDefined(ScriptingBool defined);
int32_t Application_get_internetReachability();

// What the engine's log list calls: each entry to the scripts' handlers
// through Application.CallLogCallback, on threads the runtime knows only.
void ForwardLogEntryToScripts(const LogEntry& entry, LogType type, bool invokedOnMainThread);

// SystemInfo.
System::String* SystemInfo_get_operatingSystem();
System::String* SystemInfo_get_processorType();
System::String* SystemInfo_get_graphicsDeviceName();
System::String* SystemInfo_get_graphicsDeviceVersion();
int32_t SystemInfo_get_graphicsShaderLevel();
System::String* SystemInfo_get_deviceModel();

// Screen and Cursor.
System::Array* Screen_get_resolutions();
void Screen_INTERNAL_get_currentResolution(ScreenResolution* resolution);
void Screen_SetResolution(int32_t width, int32_t height, ScriptingBool fullScreen, int32_t preferredRefreshRate);
int32_t Screen_get_width();
int32_t Screen_get_height();
float Screen_get_dpi();
ScriptingBool Screen_get_fullScreen();
// A change from the pending request (or, without one, from the present
// state) becomes the new pending request.
void Screen_set_fullScreen(ScriptingBool fullScreen);
int32_t Screen_get_orientation();
void Screen_set_sleepTimeout(int32_t timeout);
void Cursor_set_visible(ScriptingBool visible);

// Time: the active time record (the fixed step's inside a fixed step).
float Time_get_time();
float Time_get_deltaTime();
float Time_get_unscaledDeltaTime();
float Time_get_fixedDeltaTime();
float Time_get_maximumDeltaTime();
float Time_get_timeScale();
void Time_set_timeScale(float scale);
float Time_get_realtimeSinceStartup();
