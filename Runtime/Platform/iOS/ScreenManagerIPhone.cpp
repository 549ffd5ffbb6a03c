/*
 * Answers the engine's screen questions from the shell's stored screen values and the main UIKit
 * screen, and passes resolution and orientation requests on to the shell. Requests go to the base
 * class first and then to the shell's state. When the shell reports a new size,
 * SetCurrentScreenSize stores it and then refreshes the cameras' aspects.
 */
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

namespace
{
constexpr int32_t kRefreshRate = 60;
constexpr int32_t kNeverSleep = -1;
constexpr int32_t kIdleTimerTimeout = 15;
} // namespace

void ScreenManagerIPhone::RequestResolution(int32_t width, int32_t height, bool fullScreen,
                                            int32_t preferredRefreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreen, preferredRefreshRate);
    SetRequestedScreenResolution(width, height);
}

bool ScreenManagerIPhone::SetResolutionImmediate(int32_t, int32_t, bool, int32_t)
{
    return true;
}

void ScreenManagerIPhone::GetResolutions(dynamic_array<ScreenResolution>& resolutions) const
{
    // Cleared before the screen is looked up, so a caller's old entries do not survive when there
    // is no screen.
    resolutions.clear();
    const std::shared_ptr<uikit::Screen> main = uikit::Screen::Main();
    if (main == nullptr)
        return;
    // Rates are rounded, not cut off: 59.94 Hz is listed as 60, where a plain cast would give 59.
    for (const uikit::ScreenMode& mode : main->AvailableModes())
        resolutions.push_back(ScreenResolution{int32_t(mode.size.width), int32_t(mode.size.height),
                                               int32_t(std::lround(mode.refreshRate))});
}

ScreenResolution ScreenManagerIPhone::GetCurrentResolution() const
{
    // The main screen's rate as its driver reports it (0 where it does not
    // know); without a screen, the device's fixed rate.
    const std::shared_ptr<uikit::Screen> main = uikit::Screen::Main();
    const int32_t rate = main != nullptr ? int32_t(std::lround(main->CurrentMode().refreshRate)) : kRefreshRate;
    return ScreenResolution{GetCurrentScreenWidth(), GetCurrentScreenHeight(), rate};
}

void ScreenManagerIPhone::SetCursorVisible(bool) {}

void ScreenManagerIPhone::SetSleepTimeout(int32_t timeout)
{
    // Only the choice between sleeping and not sleeping is passed on; the number itself is not
    // kept.
    CorvaSetScreenSleepAllowed(timeout != kNeverSleep);
}

int32_t ScreenManagerIPhone::GetSleepTimeout() const
{
    // Rebuilt from the idle timer's state, so a timeout set to 30 reads back as 15.
    return CorvaIsScreenSleepAllowed() ? kIdleTimerTimeout : kNeverSleep;
}

int32_t ScreenManagerIPhone::GetWidth() const
{
    return GetCurrentScreenWidth();
}

int32_t ScreenManagerIPhone::GetHeight() const
{
    return GetCurrentScreenHeight();
}

float ScreenManagerIPhone::GetDPI() const
{
    return CorvaGetScreenDpi();
}

int32_t ScreenManagerIPhone::GetScreenOrientation() const
{
    return GetActualScreenOrientation();
}

void ScreenManagerIPhone::RequestOrientation(int32_t orientation)
{
    ScreenManager::RequestOrientation(orientation);
    RequestScreenOrientation(orientation);
}

void ScreenManagerIPhone::SetScreenOrientation(int32_t)
{
    PrintfConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void UpdateScreenCameraAspects()
{
    // Without a render manager there are no cameras to refresh, and the call does nothing.
    if (RenderManager* manager = GetRenderManager())
        manager->UpdateCameraAspects();
}

void SetCurrentScreenSize(int32_t width, int32_t height)
{
    // The size is stored first because the cameras compute their aspect from the stored value.
    StoreCurrentScreenSize(width, height);
    UpdateScreenCameraAspects();
}
