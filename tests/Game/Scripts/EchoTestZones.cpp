/*
 * Supplies two sound zones for the echo scene tests and registers them with an image builder as
 * implementers of ISoundZone. One emits a pulse from inside its own activity query, which puts new
 * rays into a walk already under way; the other answers its flags through an invoker written by
 * hand.
 */
#include "tests/Game/Scripts/EchoTestZones.h"

#include "Game/Scripts/Echo/SoundZone.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace GameScriptsTests
{
constinit Nakri::ClassInfo PulsingZone::s_Class{Nakri::DescribeClass<PulsingZone>("GameScriptsTests", "PulsingZone")};
constinit Nakri::ClassInfo InvokedZone::s_Class{Nakri::DescribeClass<InvokedZone>("GameScriptsTests", "InvokedZone")};

bool PulsingZone::IsZoneActive()
{
    if (rays > 0)
    {
        const int32_t count = rays;
        // Cleared before EmitPulse, so a query that reaches this zone again during the emission
        // finds 0 and emits no second pulse.
        rays = 0;
        emitted = level->EmitPulse(count, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    return false;
}

namespace
{
System::Object* InvokeZoneFlags(const Nakri::MethodInfo*, void* self, void**)
{
    return Nakri::Box<int32_t>::New(static_cast<InvokedZone*>(self)->flags);
}
} // namespace

void RegisterEchoTestZones(Nakri::ImageBuilder& image)
{
    image.Class<PulsingZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<Game::ISoundZone>()
        .Method<&PulsingZone::IsZoneActive>("IsZoneActive", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PulsingZone::ZoneFlags>("ZoneFlags", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    // ZoneFlags is added by hand with its return type and invoker, since the class has a flags
    // field but no ZoneFlags method to bind.
    image.Class<InvokedZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<Game::ISoundZone>()
        .Method<&InvokedZone::IsZoneActive>("IsZoneActive", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .AddMethod("ZoneFlags", Nakri::kMethodPublic | Nakri::kMethodVirtual, {}, Nakri::ClassOf<int32_t>::Get(),
                   &InvokeZoneFlags, false);
}
} // namespace GameScriptsTests
