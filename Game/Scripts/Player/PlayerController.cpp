#include "Game/Scripts/Player/PlayerController.h"

#include "Game/Scripts/Player/PlayerInputControls.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>

namespace Game
{
constinit Nakri::ClassInfo PlayerSteppedHandler::s_Class{
    Nakri::DescribeClass<PlayerSteppedHandler>("", "PlayerSteppedHandler")};
constinit Nakri::ClassInfo PlayerShoutedHandler::s_Class{
    Nakri::DescribeClass<PlayerShoutedHandler>("", "PlayerShoutedHandler")};
constinit Nakri::ClassInfo PlayerController::s_Class{Nakri::DescribeClass<PlayerController>("", "PlayerController")};

PlayerSteppedHandler* PlayerSteppedHandler::New(System::Object* target, Function function)
{
    return static_cast<PlayerSteppedHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PlayerSteppedHandler::Invoke(bool sneaking) const
{
    void* arguments[] = {&sneaking};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, sneaking); });
}

PlayerShoutedHandler* PlayerShoutedHandler::New(System::Object* target, Function function)
{
    return static_cast<PlayerShoutedHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PlayerShoutedHandler::Invoke(float charge) const
{
    void* arguments[] = {&charge};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, charge); });
}

void PlayerController::BeginHold()
{
    if (shoutLocked)
        return;
    holding = true;
    holdStartTime = CorvaEngine::Time::get_time();
}

void PlayerController::CancelHold()
{
    holding = false;
}

void PlayerController::ReleaseHold()
{
    if (shoutLocked || !holding)
        return;
    holding = false;
    const float held = CorvaEngine::Time::get_time() - holdStartTime;
    const float charge =
        (std::min(maxHoldTime, std::max(minHoldTime, held)) - minHoldTime) / (maxHoldTime - minHoldTime);
    Shout(charge);
}

void PlayerController::Shout(float charge)
{
    if (dead)
        return;
    if (PlayerShoutedHandler* handlers = Shouted)
        handlers->Invoke(charge);
}

bool PlayerController::Throw(CorvaEngine::Vector2)
{
    if (dead || stones <= 0)
        return false;
    stones -= 1;
    return true;
}

void PlayerController::add_Stepped(PlayerSteppedHandler* handler)
{
    CorvaEngine::SwapDelegate(Stepped, handler, true);
}
void PlayerController::remove_Stepped(PlayerSteppedHandler* handler)
{
    CorvaEngine::SwapDelegate(Stepped, handler, false);
}
void PlayerController::add_Shouted(PlayerShoutedHandler* handler)
{
    CorvaEngine::SwapDelegate(Shouted, handler, true);
}
void PlayerController::remove_Shouted(PlayerShoutedHandler* handler)
{
    CorvaEngine::SwapDelegate(Shouted, handler, false);
}

void PlayerController::RaiseStepped()
{
    if (PlayerSteppedHandler* handlers = Stepped)
        handlers->Invoke(sneaking);
}

void PlayerController::Register(Nakri::ImageBuilder& image)
{
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<PlayerSteppedHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PlayerSteppedHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PlayerShoutedHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PlayerShoutedHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PlayerController>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("moveDirection", &PlayerController::moveDirection, kHidden)
        .Field("speedFactor", &PlayerController::speedFactor, kHidden)
        .Field("stones", &PlayerController::stones, kHidden)
        .Field("maxHoldTime", &PlayerController::maxHoldTime)
        .Field("minHoldTime", &PlayerController::minHoldTime)
        .Field("holdStartTime", &PlayerController::holdStartTime, kHidden)
        .Field("shoutLocked", &PlayerController::shoutLocked, kHidden)
        .Field("sneaking", &PlayerController::sneaking, kHidden)
        .Field("holding", &PlayerController::holding, kHidden)
        .Field("stepTimer", &PlayerController::stepTimer, kHidden)
        .Field("Stepped", &PlayerController::Stepped, kHidden)
        .Field("blockTouchSteering", &PlayerController::blockTouchSteering)
        .Field("touchControls", &PlayerController::touchControls)
        .Field("gamepadControls", &PlayerController::gamepadControls)
        .Field("dead", &PlayerController::dead, kHidden)
        .Field("inputEnabled", &PlayerController::inputEnabled)
        .Field("angle", &PlayerController::angle, kHidden)
        .Field("moving", &PlayerController::moving, kHidden)
        .Field("Shouted", &PlayerController::Shouted, kHidden)
        .Method<&PlayerController::BeginHold>("BeginHold")
        .Method<&PlayerController::CancelHold>("CancelHold")
        .Method<&PlayerController::ReleaseHold>("ReleaseHold")
        .Method<&PlayerController::Shout>("Shout")
        .Method<&PlayerController::Throw>("Throw")
        .Method<&PlayerController::add_Stepped>("add_Stepped")
        .Method<&PlayerController::remove_Stepped>("remove_Stepped")
        .Method<&PlayerController::add_Shouted>("add_Shouted")
        .Method<&PlayerController::remove_Shouted>("remove_Shouted");
}
} // namespace Game
