/*
 * Keeps one process-wide screen manager, created on demand, and applies resolution changes in two
 * steps. A request only fills pending fields; the frame update registered in the player loop table
 * later merges them with the current state and passes them to the virtual-style
 * SetResolutionImmediate. Orientation switches are kept as a bit mask whose setter notifies a
 * single optional hook. Several methods here are neutral defaults that do nothing or return zero
 * or empty results.
 */
#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Platform/iOS/DisplayManager.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Input/InputManager.h"

namespace
{
SupportedOrientationsChangedHook s_SupportedOrientationsChanged = nullptr;
ScreenManager* s_ScreenManager = nullptr;
constexpr int32_t kMainDisplay = 0;
} // namespace

void SetSupportedOrientationsChangedHook(SupportedOrientationsChangedHook hook)
{
    s_SupportedOrientationsChanged = hook;
}

ScreenManager::~ScreenManager()
{
    if (m_LowerResBlitTexture != nullptr)
        DestroySingleObject(m_LowerResBlitTexture);
}

void ScreenManager::RequestResolution(int32_t width, int32_t height, bool fullScreen, int32_t preferredRefreshRate)
{
    // A second request before the next frame update overwrites the first. Passing -1 for a number
    // keeps the current value, while fullScreen is always stored as 0 or 1.
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen ? 1 : 0;
    m_RequestedRefreshRate = preferredRefreshRate;
}

bool ScreenManager::ApplyRequestedResolution()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    // For example, a pending 1280, -1, 1, -1 becomes 1280 by the current height, full screen, at
    // the current refresh rate.
    const int32_t width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int32_t height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const bool fullScreen = m_RequestedFullScreen != -1 ? m_RequestedFullScreen == 1 : IsFullScreen();
    const int32_t refreshRate =
        m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    SetResolutionImmediate(width, height, fullScreen, refreshRate);
    // Cleared whatever SetResolutionImmediate returned, so a refused request is not tried again on
    // the next frame.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
    return true;
}

bool ScreenManager::SetResolutionImmediate(int32_t, int32_t, bool, int32_t)
{
    return false;
}

void ScreenManager::GetResolutions(dynamic_array<ScreenResolution>& resolutions) const
{
    resolutions.clear();
}

ScreenResolution ScreenManager::GetCurrentResolution() const
{
    return ScreenResolution{GetWidth(), GetHeight(), 0};
}

void ScreenManager::SetCursorVisible(bool) {}

void ScreenManager::SetSleepTimeout(int32_t) {}

float ScreenManager::GetDPI() const
{
    return 0.0f;
}

void ScreenManager::SetAllowedOrientation(uint32_t bit, bool enabled)
{
    if (enabled)
        m_AllowedOrientations |= bit;
    else
        m_AllowedOrientations &= ~bit;
    // Runs after the mask is updated, and also when the bit already had that value.
    if (s_SupportedOrientationsChanged != nullptr)
        s_SupportedOrientationsChanged();
}

void ScreenManager::InitAllowedOrientations()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    // Indexed by the settings' flag; the last two are not in bit order: flag 2 gives bit 8 and
    // flag 3 gives bit 4.
    static const uint32_t kBits[] = {1, 2, 8, 4};
    for (int32_t flag = 0; flag < 4; ++flag)
        SetAllowedOrientation(kBits[flag], settings->GetAutorotationAllowed(flag));
}

void ScreenManager::RequestOrientationByIndex(int32_t index)
{
    // Index 2 maps to orientation 4 and index 3 to 3; an index outside 0 to 3 is ignored.
    static const int32_t kOrientations[] = {1, 2, 4, 3};
    if (index >= 0 && index < 4)
        RequestOrientation(kOrientations[index]);
}

Rectf ScreenManager::GetDisplaySize(int32_t display) const
{
    if (display == kMainDisplay)
        return Rectf(0.0f, 0.0f, float(GetWidth()), float(GetHeight()));
    if (const CorvaDisplayEntry* entry = CorvaGetDisplayEntry(display))
        return Rectf(0.0f, 0.0f, float(entry->renderingWidth), float(entry->renderingHeight));
    return Rectf();
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    // Created on first use and kept until the destructor destroys it.
    if (m_LowerResBlitTexture == nullptr)
        m_LowerResBlitTexture = LowerResBlitTexture::Create();
    return m_LowerResBlitTexture;
}

void ScreenManagerFrameUpdate()
{
    GetScreenManager().ApplyRequestedResolution();
}

void CreateScreenManager()
{
    if (s_ScreenManager != nullptr)
        return;
    s_ScreenManager = new ScreenManagerIPhone();
    // Looks the manager up on each call instead of capturing a pointer to it.
    InputManager::SetScreenHeightQuery([] { return float(GetScreenManager().GetHeight()); });
    GetPlayerLoopTable().slots[kPlayerLoopSlotScreenManagerUpdate] = &ScreenManagerFrameUpdate;
}

void DestroyScreenManager()
{
    ScreenManager* manager = s_ScreenManager;
    // Cleared before the delete, so IsScreenManagerCreated already returns false while the
    // destructor runs.
    s_ScreenManager = nullptr;
    delete manager;
}

bool IsScreenManagerCreated()
{
    return s_ScreenManager != nullptr;
}

ScreenManager& GetScreenManager()
{
    if (s_ScreenManager == nullptr)
        CreateScreenManager();
    return *s_ScreenManager;
}
