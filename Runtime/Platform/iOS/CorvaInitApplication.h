#pragma once

// The engine's side of the shell boundary: plain C functions the shell calls
// to start the engine without and then with graphics, load the first scene,
// run frames, pass on focus, pause and memory warnings, and clean up. All of
// them belong to the main thread. A start-up failure prints "   %s\n" with
// its reason and ends the process with status 1.

#include <cstdarg>
#include <cstdint>

class AsyncOperation;
class FileSystemHandler;
class PlayerSettings;

// What the glue keeps between the calls.
struct CorvaAppGlueState
{
    // Mounted by the start without graphics, gone after the cleanup.
    FileSystemHandler* resourceCatalogHandler;
    // The asynchronous first-scene load (one reference held) while the
    // splash screen shows; null otherwise and once the load completed.
    AsyncOperation* firstSceneLoad;
    // The next CorvaPause leaves its message to the deferred notice.
    bool suppressNextPauseMessage;
    // The touch pool was reset when input was first allowed.
    bool inputStarted;
};
const CorvaAppGlueState& GetCorvaAppGlueState();

// The start-up base time: GetTimeSinceStartup's first call.
void CorvaInitStartupTime();
// Keeps the command line (its flags derived), passes the graphics-threading
// options on ("force-gfx-direct" 0, else "force-gfx-st" 2, else
// "force-gfx-mt" 1), then starts the runtime.
void CorvaInitRuntime(int argc, const char** argv);

// The scripting runtime over "<bundle>/Data/Managed", the "res:" catalog, the
// engine over "<bundle>/Data", then the player settings' orientations. A null
// bundle path is refused as an engine failure.
void CorvaInitApplicationNoGraphics(const char* bundlePath);
// The same steps, answering the failure's reason (null on success) instead of
// ending the process, for drivers that tear down a failed start themselves.
const char* CorvaStartApplicationNoGraphics(const char* bundlePath);
// The start without graphics' last step: the settings' autorotation flags
// become the screen manager's allowed orientations, and the default
// orientation (0 to 3, or 4 for automatic rotation) its requested one.
void CorvaRequestStartOrientation(const PlayerSettings& settings);
// The graphics device, the engine's graphics, sensors, touches and the
// splash screen. The shell passes false.
void CorvaInitApplicationGraphics(bool forceDirectDevice);
// The first scene: at once, or asynchronously while the splash screen shows.
void CorvaLoadApplication();

// One frame, not in batch mode.
void CorvaPlayerLoop();
void CorvaPlayerLoopStep(bool batchMode);
// The engine's teardown; it runs once however often it is asked for.
void CorvaCleanup();

void CorvaSetApplicationFocus(int32_t focus);
void CorvaLowMemory();
void CorvaCheckMainThread();
void CorvaPause(int32_t pause);
// 1 while the player is paused because the application is inactive.
int32_t CorvaIsPaused();
void CorvaWillPause();
void CorvaWillResume();
void CorvaUpdateInput();
void CorvaUpdateKeyboard();
// The build settings' graphics APIs as shell ids (8, 11, 16 become 2, 3, 4),
// at most maxCount of the list looked at; the single id 2 when none is valid.
int32_t CorvaGetRenderingAPIs(int32_t maxCount, int32_t* apis);
void CorvaFinishRendering();

// The console hook: consumes the engine's console text when it returns
// non-zero. Null restores plain output.
typedef int (*CorvaLogEntryHandler)(int32_t logType, const char* format, va_list args);
void CorvaSetLogEntryHandler(CorvaLogEntryHandler handler);

// Switches of the engine side that the shell's entry sets before launching.
void CorvaSetGyroscopeAndMotionEnabled(bool enabled);
bool CorvaIsGyroscopeAndMotionEnabled();
void CorvaSetPreciseTouchEnabled(bool enabled);
bool CorvaIsPreciseTouchEnabled();

// Implemented by the shell. CorvaQuitApplication marks the shell inactive,
// then calls the delegate's quit handler or ends the process with status 0.
void CorvaQuitApplication();
void CorvaDestroyDisplayLink();
// Ends the process at once, abnormally and without cleanup.
[[noreturn]] void CorvaForceCrash();
