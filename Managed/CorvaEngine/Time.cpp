/*
 * Passes the engine's timing values to managed code and answers the device's wall clock. Time's
 * accessors go straight through an InternalCall that names the engine function, so no value is
 * cached here and every read asks the engine again. WallClock makes no internal calls: its epoch
 * lives in a static that s_WallClockStatics fills, and get_epoch must run that initializer before
 * it reads. The two Register functions describe the classes to the image builder.
 */
#include "Managed/CorvaEngine/Time.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StaticInitializer.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Time::s_Class{Nakri::DescribeClass<Time>("CorvaEngine", "Time")};
constinit Nakri::ClassInfo WallClock::s_Class{Nakri::DescribeClass<WallClock>("CorvaEngine", "WallClock")};

namespace
{
// Holds a default DateTime until InitializeWallClock has run, so read it through get_epoch.
System::DateTime s_Epoch{};

void InitializeWallClock()
{
    s_Epoch = System::DateTime::FromDate(1970, 1, 1, 0, 0, 0, System::DateTimeKind::Utc);
}
Nakri::StaticInitializer s_WallClockStatics{&InitializeWallClock};
} // namespace

float Time::get_time()
{
    // The engine function is identified by this text, so the compiler does not catch a
    // misspelling. Being constinit, the call object needs no initialization at run time on first
    // use.
    static constinit InternalCall<float()> call("CorvaEngine.Time::get_time");
    return call();
}

float Time::get_deltaTime()
{
    static constinit InternalCall<float()> call("CorvaEngine.Time::get_deltaTime");
    return call();
}

float Time::get_unscaledDeltaTime()
{
    static constinit InternalCall<float()> call("CorvaEngine.Time::get_unscaledDeltaTime");
    return call();
}

float Time::get_fixedDeltaTime()
{
    static constinit InternalCall<float()> call("CorvaEngine.Time::get_fixedDeltaTime");
    return call();
}

float Time::get_maximumDeltaTime()
{
    static constinit InternalCall<float()> call("CorvaEngine.Time::get_maximumDeltaTime");
    return call();
}

float Time::get_timeScale()
{
    static constinit InternalCall<float()> call("CorvaEngine.Time::get_timeScale");
    return call();
}

void Time::set_timeScale(float value)
{
    static constinit InternalCall<void(float)> call("CorvaEngine.Time::set_timeScale");
    // The value goes on unchanged; no range test is made on this side.
    call(value);
}

float Time::get_realtimeSinceStartup()
{
    static constinit InternalCall<float()> call("CorvaEngine.Time::get_realtimeSinceStartup");
    return call();
}

void Time::Register(Nakri::ImageBuilder& image)
{
    image.Class<Time>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Time::get_time>("get_time")
        .Method<&Time::get_deltaTime>("get_deltaTime")
        .Method<&Time::get_unscaledDeltaTime>("get_unscaledDeltaTime")
        .Method<&Time::get_fixedDeltaTime>("get_fixedDeltaTime")
        .Method<&Time::get_maximumDeltaTime>("get_maximumDeltaTime")
        .Method<&Time::get_timeScale>("get_timeScale")
        .Method<&Time::set_timeScale>("set_timeScale")
        .Method<&Time::get_realtimeSinceStartup>("get_realtimeSinceStartup");
}

System::DateTime WallClock::get_epoch()
{
    // Must come before the read, because nothing else here assigns s_Epoch.
    s_WallClockStatics.Ensure();
    return s_Epoch;
}

System::DateTime WallClock::get_now()
{
    return System::DateTime::Now();
}

void WallClock::Register(Nakri::ImageBuilder& image)
{
    // Abstract together with sealed is how the runtime's metadata marks a static class.
    image.Class<WallClock>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .StaticField("epoch", &s_Epoch, Nakri::kFieldPrivate)
        .Method<&WallClock::get_epoch>("get_epoch")
        .Method<&WallClock::get_now>("get_now");
}
} // namespace CorvaEngine
