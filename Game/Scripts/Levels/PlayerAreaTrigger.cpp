/*
 * Watches a rectangle by polling: each Update reads the player's position and compares it with the
 * area and with the inside flag kept from earlier frames. A change of side calls OnEnter or
 * OnExit, which run the subscribed handlers and then flip the flag. Listeners are added and
 * removed through the event accessors, and a handler receives the trigger itself. The level
 * manager reference must be set before the first Update, since the position is read through it.
 */
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"

#include "Game/Scripts/EventSubscription.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Gizmos.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

// Being constinit, the descriptions are ready before any dynamic initialiser runs.
constinit Nakri::ClassInfo PlayerAreaHandler::s_Class{Nakri::DescribeClass<PlayerAreaHandler>("", "PlayerAreaHandler")};
constinit Nakri::ClassInfo PlayerAreaTrigger::s_Class{Nakri::DescribeClass<PlayerAreaTrigger>("", "PlayerAreaTrigger")};
constinit Nakri::ClassInfo NamedArea::s_Class{Nakri::DescribeClass<NamedArea>("", "NamedArea")};

Vector2 PlayerPositionOf(LevelManager* levelManager)
{
    if (levelManager == nullptr)
        Nakri::RaiseNullReferenceException();
    // Depth is dropped, so a player at (3, 4, -10) counts as being at (3, 4).
    const Vector3 at = levelManager->game->player->get_transform()->get_position();
    return Vector2(at.x, at.y);
}

PlayerAreaHandler* PlayerAreaHandler::New(System::Object* target, Function function)
{
    return static_cast<PlayerAreaHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PlayerAreaHandler::Invoke(PlayerAreaTrigger* trigger) const
{
    // The array holds the address of the parameter, not the trigger pointer itself; the parameter
    // lives until the calls are done.
    void* arguments[] = {&trigger};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, trigger); });
}

void PlayerAreaTrigger::add_Entered(PlayerAreaHandler* handler)
{
    // The last argument picks the direction: true adds the handler to the event, false takes it
    // out.
    SwapHandler(Entered, handler, true);
}

void PlayerAreaTrigger::remove_Entered(PlayerAreaHandler* handler)
{
    SwapHandler(Entered, handler, false);
}

void PlayerAreaTrigger::add_Exited(PlayerAreaHandler* handler)
{
    SwapHandler(Exited, handler, true);
}

void PlayerAreaTrigger::remove_Exited(PlayerAreaHandler* handler)
{
    SwapHandler(Exited, handler, false);
}

void PlayerAreaTrigger::Update()
{
    // The position is read once, so one frame can cause an entry or an exit but not both.
    const Vector2 player = PlayerPositionOf(levelManager.Get());
    if (area.Contains(player))
    {
        if (!inside)
            OnEnter();
    }
    else if (inside)
        OnExit();
    // Reached whether the player is inside or outside, so an override can't take this call as
    // proof of presence.
    OnStay();
}

void PlayerAreaTrigger::OnEnter()
{
    // Null means nobody has subscribed. Handlers run before the flag changes, so they still read
    // inside as false here, and as true in OnExit.
    if (PlayerAreaHandler* handler = Entered)
        handler->Invoke(this);
    inside = true;
}

void PlayerAreaTrigger::OnExit()
{
    if (PlayerAreaHandler* handler = Exited)
        handler->Invoke(this);
    inside = false;
}

void DrawWireRect(CorvaEngine::Rect area, CorvaEngine::Color colour)
{
    CorvaEngine::Gizmos::set_color(colour);
    // The cube is drawn about its centre while the area starts at its corner, hence the half
    // sizes: x 2 with width 4 gives a centre of 4.
    CorvaEngine::Gizmos::DrawWireCube(Vector3(area.x + area.width * 0.5f, area.y + area.height * 0.5f, 0.0f),
                                      Vector3(area.width, area.height, 0.0f));
}

void PlayerAreaTrigger::OnDrawGizmos()
{
    DrawWireRect(area, CorvaEngine::Color::magenta());
}

void PlayerAreaTrigger::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kVirtual = Nakri::kMethodPublic | Nakri::kMethodVirtual;
    image.Class<PlayerAreaHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PlayerAreaHandler::Invoke>("Invoke", kVirtual);
    // The two events are marked not serialized because their subscribers are added at run time.
    image.Class<PlayerAreaTrigger>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("Entered", &PlayerAreaTrigger::Entered, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("Exited", &PlayerAreaTrigger::Exited, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("inside", &PlayerAreaTrigger::inside)
        .Field("levelManager", &PlayerAreaTrigger::levelManager)
        .Field("area", &PlayerAreaTrigger::area)
        .Method<&PlayerAreaTrigger::add_Entered>("add_Entered")
        .Method<&PlayerAreaTrigger::remove_Entered>("remove_Entered")
        .Method<&PlayerAreaTrigger::add_Exited>("add_Exited")
        .Method<&PlayerAreaTrigger::remove_Exited>("remove_Exited")
        .Method<&PlayerAreaTrigger::Update>("Update", Nakri::kMethodPrivate)
        .Method<&PlayerAreaTrigger::OnEnter>("OnEnter", kVirtual)
        .Method<&PlayerAreaTrigger::OnExit>("OnExit", kVirtual)
        .Method<&PlayerAreaTrigger::OnStay>("OnStay", kVirtual)
        .Method<&PlayerAreaTrigger::OnDrawGizmos>("OnDrawGizmos", Nakri::kMethodPrivate);
}

void NamedArea::Register(Nakri::ImageBuilder& image)
{
    image.Class<NamedArea>().TypeAttributes(Nakri::kTypePublic).Field("areaName", &NamedArea::areaName);
}
} // namespace Game
