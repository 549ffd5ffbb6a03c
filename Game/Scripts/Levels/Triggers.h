#pragma once

// Level objects that switch other level objects when sound reaches them: a
// zone that hears loud rays, a switch area that colours rays and sends
// pulses, and a spot that hears the player's shouts.

#include "Game/Scripts/Levels/LevelSwitches.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Nakri
{
class MethodInfo;
}

namespace Game
{
class LevelManager;
class SoundRay;
class YellowZone;

using NameList = System::Collections::Generic::List<System::String*>;

// Toggles every object of the names that the level holds; missing names
// are skipped.
void ToggleNamedObjects(LevelManager* levelManager, NameList* names);

// A zone that fires once when a loud footstep ray crosses it with most of
// its energy left, and switches one random object on softer rays. Zone flag
// 16.
class TriggerZone : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TriggerZone, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kArmDelay = 0.3f;
    // A ray must start with more than this to fire the zone.
    static constexpr float kLoudEnergy = 3.0f;

    void Construct();

    bool IsZoneActive() { return active; }
    // The flag and the behaviour's enabled state.
    void SetActive(bool value);
    int32_t ZoneFlags() { return 16; }
    // A ray inside the zone.
    void OnRay(SoundRay* ray);
    void Update();
    void Fire();
    void FireRandom();
    void OnDrawGizmos();

    static void Register(Nakri::ImageBuilder& image);

    bool active = true;
    CorvaEngine::Ref<LevelManager> levelManager;
    CorvaEngine::Rect area;
    NameList* targets = nullptr;
    NameList* randomTargets = nullptr;
    bool armed = false;
    float delay = 0.0f;
    float cooldown = 0.3f;
    float lastRandomTime = 0.0f;
    float lastRayTime = 0.0f;
    float threshold = 0.7f;
};

// Run with the yellow zone whose state changed.
class YellowZoneChanged : public System::MulticastDelegate
{
    NAKRI_CLASS(YellowZoneChanged, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, YellowZone* zone);
    static YellowZoneChanged* New(System::Object* target, Function function);
    void Invoke(YellowZone* zone) const;
};

// A switch area: while on, rays inside it turn yellow and the player
// walking in activates it (switches its targets, switches itself and sends
// a pulse). Zone flag 4, none when hidden.
class YellowZone : public PlayerAreaTrigger
{
    NAKRI_CLASS(YellowZone, PlayerAreaTrigger)

public:
    static constexpr int32_t kActivationRays = 10;
    static constexpr float kActivationEnergy = 0.5f;

    bool get_On() const { return on; }
    bool IsZoneActive() { return on; }
    void SetOn(bool value);
    void Toggle() { SetOn(!on); }
    int32_t ZoneFlags() { return hidden ? 0 : 4; }
    // Watches the named objects' switches for the wanted state; each change
    // toggles the zone.
    void SetGroup(Nakri::Array<System::String*>* names, bool wanted);
    void RefreshGroup();
    void OnEnter() override;
    // As if the player had come in.
    void Enter() { OnEnter(); }
    // Only while on.
    void StartActivation();
    void Activate();
    Nakri::ScriptCoroutine ActivationRoutine();
    Nakri::ScriptCoroutine PulseRoutine(CorvaEngine::Vector3 position);
    void OnDrawGizmos();

    static void Register(Nakri::ImageBuilder& image);

    NameList* targets = nullptr;
    System::String* soundKey = nullptr;
    CorvaEngine::Ref<CorvaEngine::AudioClip> pulseClip;
    int32_t pulseCount = 10;
    float pulseInterval = 0.3f;
    int32_t pulseRays = 20;
    bool hidden = false;
    SwitchGroup* group = nullptr;
    YellowZoneChanged* onChanged = nullptr;
    bool on = true;

    void Construct();

private:
    static void GroupChanged(System::Object* target);
};

// Hears the player's shouts: a loud one within its radius switches its
// targets once, after the time the sound needs to arrive.
class ShoutTrigger : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ShoutTrigger, CorvaEngine::MonoBehaviour)

public:
    // A shout must be louder than this.
    static constexpr float kLoudCharge = 0.7f;

    void Construct();
    // Listens to the player's shouts; after the level is built.
    void Attach();
    void OnShout(float charge);
    void Update();
    void Fire();
    void OnDrawGizmos();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> levelManager;
    float radius = 0.0f;
    NameList* targets = nullptr;
    bool armed = false;
    float timer = 0.0f;

private:
    // The accessors of the player's Shouted event, with a FloatCallback.
    static constexpr const char* kAddShouted = "add_Shouted";
    static constexpr const char* kRemoveShouted = "remove_Shouted";

    static void Shouted(System::Object* target, float charge);
    // The player component's accessor, or null.
    const Nakri::MethodInfo* PlayerAccessor(const char* accessor);
    void Subscribe(const Nakri::MethodInfo* accessor);
};
} // namespace Game
