#pragma once

#include "Managed/CorvaEngine/Rect.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// The zone bits a ray collects from the zones it is in.
enum class ZoneFlags : int32_t
{
    None = 0,
    WhiteZone = 1,
    RedZone = 2,
    YellowZone = 4,
    BlueZone = 8,
    TriggerZone = 16,
};

constexpr int32_t operator&(int32_t bits, ZoneFlags flag)
{
    return bits & int32_t(flag);
}

// What a zone offers rays, in slot order: ZoneFlags () -> int, the zone's
// bits; IsZoneActive () -> bool, whether it counts at the moment.
struct ISoundZone
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }

    // The zone's implementations. Null raises NullReferenceException, an
    // object that is no sound zone InvalidCastException.
    static int32_t ZoneFlagsOf(System::Object* zone);
    static bool IsZoneActive(System::Object* zone);
};

// The game's on/off interface, in slot order: get_On () -> bool, the on
// state; SetOn (bool).
struct ISwitchable
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }

    // The implementations. Null raises NullReferenceException, an object
    // that is not switchable InvalidCastException.
    static bool IsOn(System::Object* target);
    static void SetOn(System::Object* target, bool on);
};

// A zone and its containment rectangle (bottom-left corner and size, world
// units) as the zone grid keeps it.
class SoundZoneEntry : public System::Object
{
    NAKRI_CLASS(SoundZoneEntry, System::Object)

public:
    // zone is an ISoundZone (not checked here: a ray's scan raises for
    // anything else).
    static SoundZoneEntry* New(CorvaEngine::Rect rect, System::Object* zone);
    // The managed constructor.
    void Construct(CorvaEngine::Rect rectValue, System::Object* zoneValue);

    CorvaEngine::Rect rect;
    System::Object* zone = nullptr;
};

// ZoneFlags, the two interfaces and SoundZoneEntry.
void RegisterSoundZoneTypes(Nakri::ImageBuilder& image);
} // namespace Game

NAKRI_DECLARE_VALUE_TYPE(Game::ZoneFlags);
