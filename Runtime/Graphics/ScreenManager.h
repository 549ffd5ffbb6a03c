#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

// One screen mode.
struct ScreenResolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

// The engine's view of the screen: its size, modes, orientation, sleep
// timeout and cursor. Each platform derives its own; main thread only.
class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the request; the platform applies it.
    virtual void RequestResolution(int32_t width, int32_t height, bool fullScreen, int32_t preferredRefreshRate);
    // The supported modes; none in the base.
    virtual void GetResolutions(dynamic_array<ScreenResolution>& resolutions) const;
    virtual ScreenResolution GetCurrentResolution() const;
    virtual void SetCursorVisible(bool visible);
    virtual void SetSleepTimeout(int32_t timeout);
    virtual int32_t GetWidth() const;
    virtual int32_t GetHeight() const;
    virtual float GetDPI() const;
    virtual bool IsFullScreen() const { return m_FullScreen; }
    virtual int32_t GetScreenOrientation() const;

    // Orientations 1 to 4 are fixed, 5 rotates automatically. The base
    // stores the request; the platform turns the interface to it later.
    virtual void RequestOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    // Bits 1, 2, 4 and 8: portrait, portrait upside down, landscape left,
    // landscape right (the screen orientations 1 to 4, each as 1 << (o - 1)).
    virtual void SetAllowedOrientation(uint32_t bit, bool enabled);
    uint32_t GetAllowedOrientations() const { return m_AllowedOrientations; }

    // -1 none, else the full-screen state asked for (0 or 1), applied later.
    int32_t m_RequestedFullScreen = -1;

protected:
    ScreenResolution m_Requested;
    bool m_FullScreen = true;
    int32_t m_SleepTimeout = -1;
    uint32_t m_AllowedOrientations = 0;
    int32_t m_RequestedOrientation = 0;
};

// The platform's screen manager, made on first use; it also answers the
// input manager's screen-height query.
ScreenManager& GetScreenManager();
