#pragma once

#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/EchoTrail.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cfloat>
#include <climits>
#include <cstdint>

namespace Game
{
class LevelManager;

// The switches a ray kind gives a ray.
struct RayKindSwitches
{
    bool scansZones;
    bool heardByListeners;
    bool capturable;
    bool survivesLowEnergy;
};

// The ray kinds (RayKind): 0 to 6, kinds above behave like kind 3. Kind 2 is
// the kind a listener gives a ray it captures; emitters choose the others.
struct RayKind
{
    static constexpr int32_t kCaptured = 2;
    static constexpr RayKindSwitches kSwitches[7] = {
        {true, true, true, true},    // 0
        {true, false, true, false},  // 1
        {false, false, false, true}, // 2
        {false, false, false, true}, // 3
        {false, false, true, true},  // 4
        {true, false, true, true},   // 5
        {true, true, true, true},    // 6
    };
    static constexpr RayKindSwitches SwitchesOf(int32_t kind)
    {
        return kind >= 0 && kind <= 6 ? kSwitches[kind] : kSwitches[3];
    }
};

// One ray of a sound pulse. It flies straight, casts ahead only when it
// reaches the point its last cast found (or 100 units on, when that found
// nothing), reflects there, leaves a dot at every wall and a trail along
// every stretch, changes colour and decay in sound zones, and dies of
// energy, of its hit limit or at an absorber. Pooled; owned by the level
// manager, which launches, ticks, kills and releases it. Main thread only.
class SoundRay : public System::Object
{
    NAKRI_CLASS(SoundRay, System::Object)

public:
    using EntryList = System::Collections::Generic::List<SoundZoneEntry*>;

    static constexpr float kCastDistance = 100.0f;
    // Nearer than this to the point ahead counts as arrived.
    static constexpr float kArrival = 0.001f;
    // A ray stops this far before the wall it strikes.
    static constexpr float kWallBackOff = 0.01f;
    static constexpr float kLowEnergy = 0.2f;
    static constexpr float kNoAbsorber = -FLT_MAX;

    // Starts the ray; the caller took it from the owner's pool and set owner.
    // Gives back the ray.
    SoundRay* Launch(int32_t maxHits, int32_t kind, CorvaEngine::Vector3 origin, CorvaEngine::Vector3 velocity,
                     float energy, CorvaEngine::Color colour, float dotSize);
    // One frame: the step, the trail's head, every second frame the zones,
    // the energy's decay.
    void Tick(float dt);
    // Marks the ray dead once; the owner releases it after the frame's ticks.
    void Kill();
    // Back to the pool, out of the active list, its trail finished; once.
    void Release();

    void SetKind(int32_t kind);
    int32_t Kind() const { return kind; }
    // Sets the energy and the initial energy.
    void SetEnergy(float value);
    float Energy() const { return energy; }
    float InitialEnergy() const { return initialEnergy; }
    // Energy over initial energy, held to 0..1.
    float EnergyFraction() const;
    // Energy over initial energy when fading by energy, else the colour's.
    float Alpha() const { return fadeByEnergy ? energy / initialEnergy : colour.a; }
    // Colour, fade, decay and dot size from the zones the ray is in.
    void ApplyZone();
    // The base colour and the colour; an open trail breaks there.
    void SetColour(CorvaEngine::Color value);

    // The wall ahead.
    void Cast();
    // Moves the ray by dt, reflecting at the wall it reaches.
    void Step(float dt);
    // The ray has reached a wall: the checks that kill it, its dot, a new
    // trail along the reflected direction.
    void Hit();
    // The zones of the ray's cell that are active and hold its position.
    void ScanZones();
    // Closes the open trail at start and opens one from there.
    void StartTrail(CorvaEngine::Vector3 start, CorvaEngine::Vector3 direction, CorvaEngine::Color c);

    // The one result buffer of every cast.
    static Nakri::Array<CorvaEngine::RaycastHit2D>* HitBuffer();

    static void Register(Nakri::ImageBuilder& image);

    float speed = 0.0f;
    CorvaEngine::Vector3 position;
    CorvaEngine::Vector3 velocity;
    CorvaEngine::Color colour;
    CorvaEngine::Color baseColour = CorvaEngine::Color::white();
    bool fadeByEnergy = false;
    CorvaEngine::Ref<LevelManager> owner;
    CorvaEngine::Ref<EchoSettings> settings;
    float energyDecay = 0.3f;
    CorvaEngine::Vector3 launchVelocity;
    CorvaEngine::Vector3 launchOrigin;
    float launchTime = 0.0f;
    // 0 or less: no limit.
    int32_t maxHits = 2;
    int32_t hitCount = 0;
    int32_t kind = 0;
    int32_t zoneFlags = 0;
    // The last zone found holding the ray (an ISoundZone), or null.
    System::Object* zone = nullptr;
    CorvaEngine::Ref<EchoTrail> trail;
    float dotSize = 0.0f;
    float baseDotSize = 0.0f;
    bool scansZones = false;
    bool heardByListeners = false;
    bool capturable = false;
    bool survivesLowEnergy = false;
    CorvaEngine::Vector2 hitNormal;
    CorvaEngine::Vector2 hitPoint;
    // Still to travel to the hit point, or to the end of an empty cast.
    float distanceToHit = 0.0f;
    bool hasHit = false;
    float energy = 0.0f;
    float initialEnergy = 0.0f;
    // Alternates every frame; carried over from the ray's last life.
    bool skipZoneScan = true;
    int32_t cachedCellKey = INT32_MAX;
    EntryList* cachedCellEntries = nullptr;
    // Positive when the wall ahead absorbs the ray.
    float absorbAt = -10000.0f;
    bool dead = false;
    bool released = false;
};
} // namespace Game
