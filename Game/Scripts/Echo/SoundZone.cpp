/*
 * Connects native code to the zone and switch interfaces, whose implementers are known here only
 * as plain objects. The static wrappers pass a call on to an interface method that is looked up by
 * name, and the entries pair such an object with its rectangle for the zone grid. Registration at
 * the end describes the enum, both interfaces and the entry class under the same names that the
 * wrappers use.
 */
#include "Game/Scripts/Echo/SoundZone.h"

#include "Game/Scripts/InterfaceCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<Game::ZoneFlags>::s_Class{
    Nakri::DescribeEnum<Game::ZoneFlags>("", "ZoneFlags")};

namespace Game
{
constinit Nakri::ClassInfo ISoundZone::s_Class{Nakri::DescribeInterface("", "ISoundZone")};
constinit Nakri::ClassInfo ISwitchable::s_Class{Nakri::DescribeInterface("", "ISwitchable")};
constinit Nakri::ClassInfo SoundZoneEntry::s_Class{Nakri::DescribeClass<SoundZoneEntry>("", "SoundZoneEntry")};

namespace
{
// Name and signature must match the abstract methods that RegisterSoundZoneTypes declares; a
// rename has to be made in both places.
constinit InterfaceMethod<int32_t()> s_ZoneFlags(&ISoundZone::s_Class, "ZoneFlags");
constinit InterfaceMethod<bool()> s_IsZoneActive(&ISoundZone::s_Class, "IsZoneActive");
constinit InterfaceMethod<bool()> s_IsOn(&ISwitchable::s_Class, "get_On");
constinit InterfaceMethod<void(bool)> s_SetOn(&ISwitchable::s_Class, "SetOn");

// The enum's values as objects with static storage, because registration hands out their addresses
// and not their values.
const ZoneFlags kNone = ZoneFlags::None;
const ZoneFlags kWhiteZone = ZoneFlags::WhiteZone;
const ZoneFlags kRedZone = ZoneFlags::RedZone;
const ZoneFlags kYellowZone = ZoneFlags::YellowZone;
const ZoneFlags kBlueZone = ZoneFlags::BlueZone;
const ZoneFlags kTriggerZone = ZoneFlags::TriggerZone;
} // namespace

// The result is a bit set, so a zone can answer with several flags at once: red and blue give 2 |
// 8 = 10.
int32_t ISoundZone::ZoneFlagsOf(System::Object* zone)
{
    return s_ZoneFlags(zone);
}

bool ISoundZone::IsZoneActive(System::Object* zone)
{
    return s_IsZoneActive(zone);
}

bool ISwitchable::IsOn(System::Object* target)
{
    return s_IsOn(target);
}

void ISwitchable::SetOn(System::Object* target, bool on)
{
    s_SetOn(target, on);
}

SoundZoneEntry* SoundZoneEntry::New(CorvaEngine::Rect rect, System::Object* zone)
{
    auto* entry = static_cast<SoundZoneEntry*>(s_Class.New());
    if (entry == nullptr)
        Nakri::Raise(nullptr);
    entry->Construct(rect, zone);
    return entry;
}

// Kept apart from New because it is also registered as the constructor, so that native and managed
// creation fill the entry the same way.
void SoundZoneEntry::Construct(CorvaEngine::Rect rectValue, System::Object* zoneValue)
{
    rect = rectValue;
    zone = zoneValue;
}

void RegisterSoundZoneTypes(Nakri::ImageBuilder& image)
{
    image.Class<ZoneFlags>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("None", &kNone)
        .StaticField("WhiteZone", &kWhiteZone)
        .StaticField("RedZone", &kRedZone)
        .StaticField("YellowZone", &kYellowZone)
        .StaticField("BlueZone", &kBlueZone)
        .StaticField("TriggerZone", &kTriggerZone);
    // The order of the methods is the interface's slot order; keep it the same as in the header.
    image.Class<ISoundZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .AbstractMethod<int32_t()>("ZoneFlags")
        .AbstractMethod<bool()>("IsZoneActive");
    image.Class<ISwitchable>()
        .TypeAttributes(Nakri::kTypePublic)
        .AbstractMethod<bool()>("get_On")
        .AbstractMethod<void(bool)>("SetOn");
    // The zone member is a plain object pointer in C++ but is described with the interface as its
    // type, so its class, offset and size are spelled out instead of being taken from the member
    // pointer.
    image.Class<SoundZoneEntry>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("rect", &SoundZoneEntry::rect)
        .Constructor<&SoundZoneEntry::Construct>()
        .AddField("zone", ISoundZone::StaticClass(), Nakri::FieldOffset(&SoundZoneEntry::zone), sizeof(System::Object*),
                  Nakri::kFieldPublic, nullptr);
}
} // namespace Game
