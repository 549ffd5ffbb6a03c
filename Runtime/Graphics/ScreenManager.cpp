#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Services/Input/InputManager.h"

void ScreenManager::RequestResolution(int32_t width, int32_t height, bool fullScreen, int32_t preferredRefreshRate)
{
    m_Requested = ScreenResolution{width, height, preferredRefreshRate};
    m_RequestedFullScreen = fullScreen ? 1 : 0;
}

void ScreenManager::GetResolutions(dynamic_array<ScreenResolution>& resolutions) const
{
    resolutions.clear();
}

ScreenResolution ScreenManager::GetCurrentResolution() const
{
    return m_Requested;
}

void ScreenManager::SetCursorVisible(bool) {}

void ScreenManager::SetSleepTimeout(int32_t timeout)
{
    m_SleepTimeout = timeout;
}

int32_t ScreenManager::GetWidth() const
{
    return m_Requested.width;
}

int32_t ScreenManager::GetHeight() const
{
    return m_Requested.height;
}

float ScreenManager::GetDPI() const
{
    return 0.0f;
}

int32_t ScreenManager::GetScreenOrientation() const
{
    return 0;
}

void ScreenManager::SetAllowedOrientation(uint32_t bit, bool enabled)
{
    if (enabled)
        m_AllowedOrientations |= bit;
    else
        m_AllowedOrientations &= ~bit;
}

ScreenManager& GetScreenManager()
{
    static ScreenManager* const manager = []
    {
        ScreenManager* made = new ScreenManagerIPhone();
        InputManager::SetScreenHeightQuery([] { return float(GetScreenManager().GetHeight()); });
        return made;
    }();
    return *manager;
}
