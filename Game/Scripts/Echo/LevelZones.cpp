/*
 * Holds the class records and registrations of the level's zone components, with the few methods
 * that do more than read or set a flag. The three sound zones are registered under ISoundZone, so
 * a caller can ask any of them for its state and flags in the same way. CollectibleArea stands
 * apart: it hands itself to the game controller when triggered. Each component carries its own
 * rectangle, but no code here tests a position against it.
 */
#include "Game/Scripts/Echo/LevelZones.h"

#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game
{
constinit Nakri::ClassInfo WhiteZone::s_Class{Nakri::DescribeClass<WhiteZone>("", "WhiteZone")};
constinit Nakri::ClassInfo BlueZone::s_Class{Nakri::DescribeClass<BlueZone>("", "BlueZone")};
constinit Nakri::ClassInfo HazardArea::s_Class{Nakri::DescribeClass<HazardArea>("", "HazardArea")};
constinit Nakri::ClassInfo CollectibleArea::s_Class{Nakri::DescribeClass<CollectibleArea>("", "CollectibleArea")};

namespace
{
// For the methods registered as part of ISoundZone. The setters and the accessors of on are
// registered without it.
constexpr uint32_t kInterfaceMethod = Nakri::kMethodPublic | Nakri::kMethodVirtual;
}

void BlueZone::SetActive(bool value)
{
    // Both are set so that IsZoneActive, which reads only the flag, agrees with the component's
    // enabled state. Calling set_enabled alone would leave the zone active for that check.
    active = value;
    set_enabled(value);
}

void WhiteZone::Register(Nakri::ImageBuilder& image)
{
    image.Class<WhiteZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ISoundZone>()
        .Field("area", &WhiteZone::area)
        .Field("active", &WhiteZone::active)
        .Method<&WhiteZone::IsZoneActive>("IsZoneActive", kInterfaceMethod)
        .Method<&WhiteZone::SetActive>("SetActive")
        .Method<&WhiteZone::ZoneFlags>("ZoneFlags", kInterfaceMethod);
}

void BlueZone::Register(Nakri::ImageBuilder& image)
{
    image.Class<BlueZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ISoundZone>()
        .Field("active", &BlueZone::active)
        .Field("area", &BlueZone::area)
        .Method<&BlueZone::IsZoneActive>("IsZoneActive", kInterfaceMethod)
        .Method<&BlueZone::SetActive>("SetActive")
        .Method<&BlueZone::ZoneFlags>("ZoneFlags", kInterfaceMethod);
}

void HazardArea::Register(Nakri::ImageBuilder& image)
{
    image.Class<HazardArea>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ISoundZone>()
        .Field("rect", &HazardArea::rect)
        .Field("on", &HazardArea::on)
        .Method<&HazardArea::get_on>("get_on")
        .Method<&HazardArea::set_on>("set_on")
        .Method<&HazardArea::IsZoneActive>("IsZoneActive", kInterfaceMethod)
        .Method<&HazardArea::ZoneFlags>("ZoneFlags", kInterfaceMethod);
}

// Does not test the player's position or remember earlier calls: each call reaches the controller
// again.
void CollectibleArea::Trigger(PlayerController* player)
{
    // Raises the managed exception instead of reading through a null pointer.
    if (player == nullptr)
        Nakri::RaiseNullReferenceException();
    player->game->OnSignalArea(this);
}

void CollectibleArea::Register(Nakri::ImageBuilder& image)
{
    image.Class<CollectibleArea>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("rect", &CollectibleArea::rect)
        .Method<&CollectibleArea::Trigger>("Trigger");
}
} // namespace Game
