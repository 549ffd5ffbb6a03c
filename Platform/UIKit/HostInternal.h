#pragma once

// Inside the layer only: the host's SDL and EGL state that the objects
// share. SDL and EGL types go no further than the layer's own sources.

#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include <string>

namespace uikit
{
class Window;

namespace host
{
enum class Mode
{
    // Not started: objects work without a host window, GL contexts are
    // headless.
    kNone,
    kWindowed,
    kHeadless,
};

Mode CurrentMode();

// Starts SDL and GL for a window where there is a display, else headless;
// logs the choice and GL_VERSION. False (logged) when even the headless
// path fails; requireGraphics false lets it go on without GL.
bool Start(bool headless, bool requireGraphics);
void Stop();

// The event type that only wakes a waiting run loop.
uint32_t WakeEventType();

// The headless GL path: Mesa's surfaceless display with a pbuffer config,
// started once on first use. On failure the step and EGL's error.
bool StartEgl(std::string& failedStep);
EGLDisplay EglDisplay();
EGLConfig EglConfig();
std::string EglErrorText(const char* step);

// Windowed: the hidden window that GL contexts are current on when they
// draw to no layer.
SDL_Window* ContextHostWindow();

// The SDL window flags of windows in the current mode.
uint32_t WindowFlags();
SDL_Window* HostWindowOf(const Window* window);

// The screen saver follows the idle timer (CorvaIsScreenSleepAllowed)
// while SDL's video runs.
void ApplyIdleTimer();

// The host's text input (typed and composed text as SDL_TEXTINPUT) while a
// text is edited; the clipboard's text ("" when empty).
void StartTextInput();
void StopTextInput();
std::string ClipboardText();

// Touches and keys from SDL's events; now is the run loop's clock.
void HandleTouchEvent(const SDL_Event& event, double now);
void CancelTouchesOf(Window* window, double now);
void ForgetTouchesOf(Window* window);
void HandleKeyEvent(const SDL_Event& event);
void HandleWheelEvent(const SDL_Event& event);
} // namespace host
} // namespace uikit
