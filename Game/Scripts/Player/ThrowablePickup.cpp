/*
 * Gives a player a practically endless supply of stones, takes the pickup out of play, and
 * outlines its area as an editor gizmo.
 */
#include "Game/Scripts/Player/ThrowablePickup.h"

#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Managed/CorvaEngine/Color.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game
{
constinit Nakri::ClassInfo ThrowablePickup::s_Class{Nakri::DescribeClass<ThrowablePickup>("", "ThrowablePickup")};

namespace
{
// Practically unlimited.
constexpr int32_t kPickupStones = 9999;
} // namespace

void ThrowablePickup::Collect(PlayerController* player)
{
    // Checked before anything changes, so a null player leaves the pickup in the list and alive.
    if (player == nullptr)
        Nakri::RaiseNullReferenceException();
    player->AddThrowables(kPickupStones);
    // The entry leaves the list before the object is destroyed, so code that walks pickups
    // afterwards does not meet a destroyed pickup. Both steps need this object, which is why
    // destruction comes last.
    game->levelManager->pickups->Remove(this);
    CorvaEngine::Object::Destroy(get_gameObject());
}

void ThrowablePickup::OnDrawGizmos()
{
    DrawWireRect(area, CorvaEngine::Color::gray());
}

void ThrowablePickup::Register(Nakri::ImageBuilder& image)
{
    image.Class<ThrowablePickup>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("game", &ThrowablePickup::game)
        .Field("area", &ThrowablePickup::area)
        .Field("count", &ThrowablePickup::count)
        .Method<&ThrowablePickup::Collect>("Collect")
        .Method<&ThrowablePickup::OnDrawGizmos>("OnDrawGizmos", Nakri::kMethodPrivate);
}
} // namespace Game
