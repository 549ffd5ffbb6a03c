#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Rectf.h"

#include <cstdint>

class LowerResBlitTexture;

// One screen mode.
struct ScreenResolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

// What the app shell does when the set of allowed orientations changes: it
// reads the supported interface orientations again. Null: nothing.
typedef void (*SupportedOrientationsChangedHook)();
void SetSupportedOrientationsChangedHook(SupportedOrientationsChangedHook hook);

// The engine's view of the screen: its size, the pending resolution
// request, full-screen state, orientation and the orientations the player
// may turn to. Each platform derives its own and supplies the size; main
// thread only.
class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the request; ApplyRequestedResolution carries it out.
    virtual void RequestResolution(int32_t width, int32_t height, bool fullScreen, int32_t preferredRefreshRate);
    // False with nothing pending; otherwise sets the requested values (the
    // current ones where none was asked for), clears the request, true.
    virtual bool ApplyRequestedResolution();
    // The platform changes the screen; the base cannot.
    virtual bool SetResolutionImmediate(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate);
    // The supported modes; none in the base.
    virtual void GetResolutions(dynamic_array<ScreenResolution>& resolutions) const;
    // The size, refresh rate 0.
    virtual ScreenResolution GetCurrentResolution() const;
    virtual void SetCursorVisible(bool visible);
    // Seconds before the screen dims; the base answers -1 (never).
    virtual int32_t GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int32_t timeout);
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual float GetDPI() const;
    virtual bool IsFullScreen() const { return m_IsFullScreen != 0; }

    // Orientations 1 to 4 are fixed, 5 rotates automatically. The base
    // stores the request; the platform turns the interface to it later.
    virtual void RequestOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    virtual int32_t GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int32_t orientation) { m_ScreenOrientation = orientation; }
    // Bits 1, 2, 4 and 8 (the screen orientations 1 to 4, each as
    // 1 << (o - 1)); the app shell then reads the supported ones again.
    virtual void SetAllowedOrientation(uint32_t bit, bool enabled);
    uint32_t GetAllowedOrientations() const { return m_AllowedOrientations; }

    // The player settings' autorotation flags 0 to 3 as the bits 1, 2, 8, 4.
    void InitAllowedOrientations();
    // Indices 0 to 3 request the orientations 1, 2, 4 and 3; others nothing.
    void RequestOrientationByIndex(int32_t index);
    // The script's "fullScreen": waits for the next apply.
    void SetRequestedFullScreen(int32_t value) { m_RequestedFullScreen = value; }
    void SetPlayerFocusFlag(bool value) { m_PlayerHasFocus = value ? 1 : 0; }
    bool GetPlayerFocusFlag() const { return m_PlayerHasFocus != 0; }
    // (0, 0, width, height) of the display; the main display's is the
    // screen's, another's its rendering size, or empty when unknown.
    Rectf GetDisplaySize(int32_t display) const;
    // Made on first use; lives as long as the screen manager.
    LowerResBlitTexture* GetLowerResBlitTexture();

    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    // -1 none, 1 full screen, other values windowed.
    int32_t m_RequestedFullScreen = -1;
    int32_t m_RequestedRefreshRate = -1;

protected:
    uint8_t m_PlayerHasFocus = 1;
    uint8_t m_IsFullScreen = 0;
    uint32_t m_AllowedOrientations = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
    LowerResBlitTexture* m_LowerResBlitTexture = nullptr;
};

// The player-loop slot of the screen manager's per-frame update, which
// applies a pending resolution request.
constexpr int32_t kPlayerLoopSlotScreenManagerUpdate = 89;
void ScreenManagerFrameUpdate();

// The platform's screen manager, made on first use (or by
// CreateScreenManager at start-up); it also answers the input manager's
// screen-height query and fills its player-loop slot.
ScreenManager& GetScreenManager();
// Whether the manager exists yet, without making it.
bool IsScreenManagerCreated();
void CreateScreenManager();
// At engine shutdown, before the objects go: the blit texture is one of
// them. A later GetScreenManager makes a new manager.
void DestroyScreenManager();
