#pragma once

// The player figure's component: movement by a force on its 2D body,
// footsteps (a footprint, a pulse of rays from it and a step sound), the
// rest state, the shout and the danger loop that follows the nearest
// hunting listener.

#include "Game/Scripts/Levels/FloatTween.h"
#include "Game/Scripts/Player/Footprint.h"
#include "Game/Scripts/Player/ThrownStone.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Collision2D.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace Game
{
class GameController;
class GameSoundSource;
class PlayerTouchControls;
class PlayerGamepadControls;
class PointerPanel;

// Stepped (sneaking). Shouted (charge) is a FloatCallback.
class PlayerSteppedHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PlayerSteppedHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, bool sneaking);
    static PlayerSteppedHandler* New(System::Object* target, Function function);
    void Invoke(bool sneaking) const;
};
using PlayerShoutedHandler = FloatCallback;

class PlayerController : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PlayerController, CorvaEngine::MonoBehaviour)

public:
    using ClipList = System::Collections::Generic::List<CorvaEngine::AudioClip*>;
    using FloatList = System::Collections::Generic::List<float>;
    using FootprintList = Footprint::FootprintList;
    using ObjectList = System::Collections::Generic::List<CorvaEngine::GameObject*>;
    using StoneList = System::Collections::Generic::List<ThrownStone*>;

    // The controller's player (its player field holds this component).
    static PlayerController* Of(GameController* game);

    void Start();
    void Update();
    void FixedUpdate();
    void OnDestroy();

    // A level starts or restarts: the figure stands at position with the
    // heading; the step count, the step timer and the footprints stay.
    void Spawn(CorvaEngine::Vector3 position, float heading);
    void SetMoveDirection(CorvaEngine::Vector2 direction);
    void ClearMoveDirection();

    // The shout hold: begins unless shouts are locked; a release turns the
    // hold's length into a charge of 0 to 1 and shouts.
    void BeginHold();
    void CancelHold();
    void ReleaseHold();
    // Nothing once dead.
    void Shout(float charge);
    // Spends a stone on a thrown one: false when dead or without stones.
    bool Throw(CorvaEngine::Vector2 direction);
    void AddThrowables(int32_t count);
    // Death kinds: 0 caught by a listener, 1 a hazard area, 2 crushed. Once
    // only: the death sequence ends by telling the game controller.
    void Die(int32_t deathKind, CorvaEngine::GameObject* killer);
    // The level's exits, hazards, pickups, blue zones and collectible
    // against the figure's position, every frame.
    void CheckAreas();
    void CheckBlueZones(CorvaEngine::Vector2 position);
    void EnterBlueZone();
    void LeaveBlueZone();
    // Crushed when pressed from opposite sides with a crusher among the
    // bodies touching this step.
    void OnCollisionStay2D(CorvaEngine::Collision2D* collision);

    void Step();
    // The clip of a step layer; null (no sound) for a sneaking step outside
    // blue zones or an empty list.
    CorvaEngine::AudioClip* PickStepClip(bool left, ClipList* leftList, ClipList* rightList,
                                         CorvaEngine::AudioClip* previous);
    // The step's displacement carried by the rays, full once the step is
    // driftFullSpeed long.
    CorvaEngine::Vector2 Drift();
    Footprint* SpawnFootprint(bool left, bool dim, float scale, CorvaEngine::Color colour);
    Footprint* SpawnFootprint(bool left, bool dim, float scale);
    // The footprints within 4 units dim, the nearest most.
    void DimNearbyFootprints(CorvaEngine::Vector3 point);
    // Listeners wipe the footprints they walk over (the death footprint
    // stays).
    void FadeFootprintsNear(CorvaEngine::Vector3 point, float radius, float innerRadius);
    void EmitProbeRay();
    // The danger loop's volume and pan move toward the nearest hunter's
    // (level, pan) by a fixed amount per frame.
    void UpdateDangerAudio();
    void ApproachDanger(float level, float pan);
    void StopDangerLoop();
    int32_t get_stepCount() const { return stepCount; }
    // Raises Stepped with the gait.
    void RaiseStepped();

    void add_Stepped(PlayerSteppedHandler* handler);
    void remove_Stepped(PlayerSteppedHandler* handler);
    void add_Shouted(FloatCallback* handler);
    void remove_Shouted(FloatCallback* handler);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<GameController> game;
    CorvaEngine::Ref<PointerPanel> pointer;
    CorvaEngine::Ref<CorvaEngine::GameObject> stonePrefab;
    bool collected = false;
    float moveForce = 200.0f;
    float walkStepInterval = 10.0f;
    float sneakStepInterval = 5.0f;
    float sneakEnergyFactor = 0.15f;
    float sneakRayFactor = 0.5f;
    float baseMoveForce = 0.0f;
    float baseWalkStepInterval = 0.0f;
    float baseSneakStepInterval = 0.0f;
    CorvaEngine::Vector2 moveDirection;
    float speedFactor = 1.0f;
    int32_t stones = 0;
    float maxHoldTime = 1.5f;
    float minHoldTime = 0.05f;
    float maxShoutRays = 100.0f;
    float minShoutRays = 30.0f;
    float maxShoutEnergy = 4.0f;
    float minShoutEnergy = 0.5f;
    float shoutEnergyFloor = 0.5f;
    float shoutPitchMin = 0.8f;
    float shoutPitchMax = 1.2f;
    CorvaEngine::AnimationCurve* shoutVolumeCurve = nullptr;
    int32_t stepRays = 20;
    float stepEnergy = 0.5f;
    float holdStartTime = 0.0f;
    bool shoutLocked = false;
    bool sneaking = false;
    bool resting = true;
    bool holding = false;
    float idleTime = 0.0f;
    System::Collections::IEnumerator* restRoutine = nullptr;
    CorvaEngine::Vector3 lastRestPosition;
    float restMinDistance = 1.0f;
    float restDelay = 1.0f;
    float restSecondFootDelay = 0.4f;
    float spawnRestDelay = 2.0f;
    float footOffset = 0.5f;
    float stepPan = 0.3f;
    float stepPitchSpread = 0.0f;
    float footprintFadeRate = 0.5f;
    int32_t stepCount = 0;
    float stepTimer = 0.0f;
    CorvaEngine::Ref<Footprint> standingFootprintA;
    CorvaEngine::Ref<Footprint> standingFootprintB;
    PlayerSteppedHandler* Stepped = nullptr;
    FootprintList* footprints = FootprintList::New(100);
    CorvaEngine::Ref<CorvaEngine::AudioClip> throwClip;
    CorvaEngine::Ref<CorvaEngine::AudioClip> pickupClip;
    CorvaEngine::Ref<CorvaEngine::AudioClip> zoneDeathClip;
    ClipList* shoutClips = nullptr;
    FloatList* shoutClipThresholds = nullptr;
    CorvaEngine::Ref<CorvaEngine::AudioClip> crushClipB;
    CorvaEngine::Ref<CorvaEngine::AudioClip> zoneDeathClipB;
    CorvaEngine::Ref<CorvaEngine::AudioClip> caughtClip;
    CorvaEngine::Ref<CorvaEngine::AudioClip> crushClipA;
    CorvaEngine::Ref<CorvaEngine::AudioClip> dangerLoopClip;
    CorvaEngine::Ref<CorvaEngine::AudioClip> enterBlueZoneClip;
    CorvaEngine::Ref<CorvaEngine::AudioClip> leaveBlueZoneClip;
    CorvaEngine::Ref<CorvaEngine::AudioClip> collectClip;
    ClipList* blueZoneStepClips = nullptr;
    ClipList* leftStepClips = nullptr;
    ClipList* rightStepClips = nullptr;
    GameSoundSource* dangerLoop = nullptr;
    ClipList* zoneLeftStepClips = nullptr;
    ClipList* zoneRightStepClips = nullptr;
    float zoneStepWeight = 0.0f;
    int32_t footstepZoneCount = 0;
    bool blockTouchSteering = false;
    StoneList* thrownStones = StoneList::New();
    float crushThreshold = 0.2f;
    int32_t contactCount = 0;
    CorvaEngine::Vector2 contactNormalSum;
    ObjectList* crushers = ObjectList::New();
    float driftFullSpeed = 0.8f;
    float zoneDeathImpulse = 50.0f;
    float zoneDeathShake = 1.0f;
    float zoneDeathShakeTime = 2.0f;
    float zoneDeathDelay = 0.4f;
    float caughtImpulse = 50.0f;
    float caughtShake = 1.0f;
    float caughtShakeTime = 1.0f;
    float caughtDelay = 0.2f;
    CorvaEngine::Ref<PlayerTouchControls> touchControls;
    CorvaEngine::Ref<PlayerGamepadControls> gamepadControls;
    bool dead = false;
    bool inputEnabled = true;
    float angle = 0.0f;
    bool moving = false;
    CorvaEngine::Vector2 stepDisplacement;
    CorvaEngine::Vector2 lastFixedPosition;
    CorvaEngine::Ref<CorvaEngine::Rigidbody2D> body;
    CorvaEngine::Vector2 pendingImpulse;
    FloatCallback* Shouted = nullptr;
    float dangerRange = 200.0f;
    float dangerPanRange = 100.0f;
    float dangerPan = 0.0f;
    float dangerVolume = 0.0f;
    CorvaEngine::Ref<CorvaEngine::AudioClip> lastStepClip;
    CorvaEngine::Ref<CorvaEngine::AudioClip> lastZoneStepClip;
    bool inBlueZone = false;
    float blueZoneForceFactor = 0.5f;
    float blueZoneIntervalFactor = 1.5f;
    float blueZoneSneakRayFactor = 0.5f;
    float blueZoneSneakEnergyFactor = 0.9f;
    float blueZoneWalkRayFactor = 1.5f;
    float blueZoneWalkEnergyFactor = 1.2f;
    int32_t enterBlueZoneRays = 30;
    float enterBlueZoneEnergy = 2.0f;
    int32_t leaveBlueZoneRays = 15;
    float leaveBlueZoneEnergy = 2.0f;
    bool autoShout = false;
    // A shout list shorter than its thresholds + 1 is reported once.
    bool shoutClipsReported = false;

private:
    Nakri::ScriptCoroutine RestRoutine();
    Nakri::ScriptCoroutine DeathRoutine(int32_t deathKind, CorvaEngine::GameObject* killer);
    CorvaEngine::Vector2 Position();
    CorvaEngine::AudioClip* PickShoutClip(float charge);
};
} // namespace Game
