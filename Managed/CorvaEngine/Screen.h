#pragma once

#include "Managed/CorvaEngine/Resolution.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// The orientations of the device's screen, numbered as the screen manager
// reports them.
enum class ScreenOrientation : int32_t
{
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

// The screen manager's modes, size and sleep control; static only.
class Screen : public System::Object
{
    NAKRI_CLASS(Screen, System::Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    // One record per display mode.
    static Nakri::Array<Resolution>* get_resolutions();
    static Resolution get_currentResolution();
    static void INTERNAL_get_currentResolution(Resolution* value);
    static void SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate);
    static void SetResolution(int32_t width, int32_t height, bool fullscreen)
    {
        SetResolution(width, height, fullscreen, 0);
    }
    static int32_t get_width();
    static int32_t get_height();
    static float get_dpi();
    static bool get_fullScreen();
    // Asks for a change only when the value differs from the pending
    // request (or, without one, the present state).
    static void set_fullScreen(bool value);
    static ScreenOrientation get_orientation();
    static void set_sleepTimeout(int32_t value);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::ScreenOrientation);
