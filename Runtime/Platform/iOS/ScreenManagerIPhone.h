#pragma once

#include "Runtime/Graphics/ScreenManager.h"

// The screen manager over the shell's screen values: the size the view
// reports (or the requested one), the main screen's modes and refresh rate
// (60 without a screen), the shell's orientation and the device's dots per
// inch; the sleep timeout drives the idle timer.
class ScreenManagerIPhone : public ScreenManager
{
public:
    // The app always fills the screen.
    ScreenManagerIPhone() { m_IsFullScreen = 1; }

    void RequestResolution(int32_t width, int32_t height, bool fullScreen, int32_t preferredRefreshRate) override;
    // The shell sizes the surface: nothing to change here.
    bool SetResolutionImmediate(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate) override;
    // The main screen's modes; none without a screen.
    void GetResolutions(dynamic_array<ScreenResolution>& resolutions) const override;
    ScreenResolution GetCurrentResolution() const override;
    void SetCursorVisible(bool visible) override;
    // -1 (never sleep) disables the idle timer, any other value enables it.
    void SetSleepTimeout(int32_t timeout) override;
    // 15 while the idle timer runs, -1 (never sleep) while it is disabled.
    int32_t GetSleepTimeout() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    float GetDPI() const override;
    int32_t GetScreenOrientation() const override;
    // Also recorded in the shell's screen state as a pending request, which
    // the requested resolution is turned to.
    void RequestOrientation(int32_t orientation) override;
    // The shell turns the screen: this only says so and changes nothing.
    void SetScreenOrientation(int32_t orientation) override;
};

// Sets the size the engine sees; the cameras whose aspect follows the
// screen take the new one.
void SetCurrentScreenSize(int32_t width, int32_t height);
// Every camera whose aspect follows the screen recomputes it.
void UpdateScreenCameraAspects();
