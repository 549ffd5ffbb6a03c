#pragma once

// The player figure's component, as far as its input components read and
// write it: the steering fields, the gait, the shout hold, the throw and
// the footstep event.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

#include <cstdint>

namespace Game
{
class PlayerTouchControls;
class PlayerGamepadControls;

// Stepped (sneaking) and Shouted (charge).
class PlayerSteppedHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PlayerSteppedHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, bool sneaking);
    static PlayerSteppedHandler* New(System::Object* target, Function function);
    void Invoke(bool sneaking) const;
};

class PlayerShoutedHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PlayerShoutedHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, float charge);
    static PlayerShoutedHandler* New(System::Object* target, Function function);
    void Invoke(float charge) const;
};

class PlayerController : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PlayerController, CorvaEngine::MonoBehaviour)

public:
    // The shout hold: begins unless shouts are locked; a release turns the
    // hold's length into a charge of 0 to 1 and shouts.
    void BeginHold();
    void CancelHold();
    void ReleaseHold();
    // Nothing once dead; raises Shouted with the charge.
    void Shout(float charge);
    // Spends a stone: false when dead or without stones.
    bool Throw(CorvaEngine::Vector2 direction);

    void add_Stepped(PlayerSteppedHandler* handler);
    void remove_Stepped(PlayerSteppedHandler* handler);
    void add_Shouted(PlayerShoutedHandler* handler);
    void remove_Shouted(PlayerShoutedHandler* handler);
    // Raises Stepped with the gait.
    void RaiseStepped();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector2 moveDirection;
    float speedFactor = 1.0f;
    int32_t stones = 0;
    float maxHoldTime = 1.5f;
    float minHoldTime = 0.05f;
    float holdStartTime = 0.0f;
    bool shoutLocked = false;
    bool sneaking = false;
    bool holding = false;
    float stepTimer = 0.0f;
    PlayerSteppedHandler* Stepped = nullptr;
    bool blockTouchSteering = false;
    CorvaEngine::Ref<PlayerTouchControls> touchControls;
    CorvaEngine::Ref<PlayerGamepadControls> gamepadControls;
    bool dead = false;
    bool inputEnabled = true;
    float angle = 0.0f;
    bool moving = false;
    PlayerShoutedHandler* Shouted = nullptr;
};
} // namespace Game
