#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
class LevelManager;
class PlayerAreaTrigger;

// The player's position in the plane, through the level manager's game
// controller.
CorvaEngine::Vector2 PlayerPositionOf(LevelManager* levelManager);

// Run with the trigger the player entered or left.
class PlayerAreaHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PlayerAreaHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PlayerAreaTrigger* trigger);
    static PlayerAreaHandler* New(System::Object* target, Function function);
    void Invoke(PlayerAreaTrigger* trigger) const;
};

// A rectangle that tells when the player comes in and goes out, checked
// every frame.
class PlayerAreaTrigger : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PlayerAreaTrigger, CorvaEngine::MonoBehaviour)

public:
    void add_Entered(PlayerAreaHandler* handler);
    void remove_Entered(PlayerAreaHandler* handler);
    void add_Exited(PlayerAreaHandler* handler);
    void remove_Exited(PlayerAreaHandler* handler);

    void Update();
    // Raise the event, then set the inside flag.
    virtual void OnEnter();
    virtual void OnExit();
    virtual void OnStay() {}
    void OnDrawGizmos();

    static void Register(Nakri::ImageBuilder& image);

    PlayerAreaHandler* Entered = nullptr;
    PlayerAreaHandler* Exited = nullptr;
    bool inside = false;
    CorvaEngine::Ref<LevelManager> levelManager;
    // World coordinates, bottom-left corner.
    CorvaEngine::Rect area;
};

// A player area the level file names; the name has no reader in the game.
class NamedArea : public PlayerAreaTrigger
{
    NAKRI_CLASS(NamedArea, PlayerAreaTrigger)

public:
    static void Register(Nakri::ImageBuilder& image);

    System::String* areaName = nullptr;
};
} // namespace Game
