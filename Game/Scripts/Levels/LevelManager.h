#pragma once

#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/GamePool.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/Echo/ZoneGrid.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Game
{
// Runs one level: the only maker of sound pulses, and the owner of the rays'
// life (taken from the shared pool, ticked once per frame, released after
// the frame in which they die).
class LevelManager : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LevelManager, CorvaEngine::MonoBehaviour)

public:
    using RayList = System::Collections::Generic::List<SoundRay*>;

    static constexpr int32_t kDefaultRayPoolSize = 200;
    // A pulse's hit limit 0 stands for this one.
    static constexpr int32_t kDefaultPulseHits = 4;
    // Rays start with this much more than a pulse's nominal energy.
    static constexpr float kEnergyBoost = 1.4f;

    // The managed constructor: the ray lists.
    void Construct();
    // The shared ray pool, prewarmed to rayPoolSize.
    void Awake();
    // Ticks every active ray, last to first, then releases the dead.
    void Update();
    void ReleaseDeadRays();
    // Kills and releases every active ray and clears every dot and trail.
    void ClearRays();

    // count rays spread evenly over the arc from one random phase, each
    // with the carried velocity and a random start offset along its
    // direction (none when offsetMax is 0). Gives the last ray launched, or
    // null for none.
    SoundRay* EmitRays(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r, float g,
                       float b, float a, float dotSize, float arcStart, float arcEnd,
                       CorvaEngine::Vector3 carriedVelocity, float offsetMin, float offsetMax);
    // Over the full circle with the settings' dot size.
    SoundRay* EmitPulse(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r, float g,
                        float b, float a);
    // Hit limit 4, carrying the source's velocity: footsteps and shouts.
    SoundRay* EmitMovingPulse(int32_t count, int32_t kind, float x, float y, float energy, float r, float g, float b,
                              float a, CorvaEngine::Vector2 velocity);
    SoundRay* EmitScatteredPulse(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r,
                                 float g, float b, float a, float offsetMin, float offsetMax);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<EchoSettings> echoSettings;
    int32_t rayPoolSize = kDefaultRayPoolSize;
    CorvaEngine::Ref<GamePool<SoundRay>> rayPool;
    CorvaEngine::Ref<EchoDots> echoDots;
    // The active rays, in launch order.
    CorvaEngine::Ref<RayList> rays;
    // Rays killed during the current frame.
    CorvaEngine::Ref<RayList> deadRays;
    CorvaEngine::Ref<ZoneGrid> zoneGrid;
    bool showZoneGrid = false;
};
} // namespace Game
