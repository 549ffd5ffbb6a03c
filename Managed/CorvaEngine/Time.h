#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// The time manager's frame and fixed-step timing, in seconds.
class Time : public System::Object
{
    NAKRI_CLASS(Time, System::Object)

public:
    static float get_time();
    static float get_deltaTime();
    static float get_unscaledDeltaTime();
    static float get_fixedDeltaTime();
    static float get_maximumDeltaTime();
    static float get_timeScale();
    // Values outside [0, 100] (NaN too) are refused with a logged error.
    static void set_timeScale(float value);
    static float get_realtimeSinceStartup();

    static void Register(Nakri::ImageBuilder& image);
};

// The device's clock.
class WallClock : public System::Object
{
    NAKRI_CLASS(WallClock, System::Object)

public:
    // 1970-01-01 00:00:00, universal time.
    static System::DateTime get_epoch();
    // Local time, in the device's time zone.
    static System::DateTime get_now();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
