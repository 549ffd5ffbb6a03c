#include "Game/Scripts/Levels/LevelManager.h"

#include "Game/Scripts/Echo/SharedPools.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Mathf;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo LevelManager::s_Class{Nakri::DescribeClass<LevelManager>("", "LevelManager")};

namespace
{
// 4 pi and 2 pi as the single-precision numbers the pulses use.
constexpr float kPhaseRange = 12.566371f;
constexpr float kFullCircle = 6.2831855f;
} // namespace

void LevelManager::Construct()
{
    rays = RayList::New();
    deadRays = RayList::New();
}

void LevelManager::Awake()
{
    rayPool = SharedPools::RayPool();
    rayPool->Prewarm(rayPoolSize);
}

void LevelManager::Update()
{
    const float dt = CorvaEngine::Time::get_deltaTime();
    RayList* active = rays.operator->();
    // Backwards: rays launched during the walk are appended behind it and
    // wait for the next frame.
    for (int32_t i = active->Count() - 1; i >= 0; --i)
        CorvaEngine::Ref<SoundRay>((*active)[i])->Tick(dt);
    ReleaseDeadRays();
}

void LevelManager::ReleaseDeadRays()
{
    RayList* dead = deadRays.operator->();
    for (int32_t i = 0; i < dead->Count(); ++i)
        CorvaEngine::Ref<SoundRay>((*dead)[i])->Release();
    dead->Clear();
}

void LevelManager::ClearRays()
{
    RayList* active = rays.operator->();
    auto* copy = Nakri::Array<SoundRay*>::New(active->Count());
    if (copy == nullptr)
        Nakri::Raise(nullptr);
    for (int32_t i = 0; i < active->Count(); ++i)
        copy->GetData()[i] = (*active)[i];
    for (int32_t i = 0; i < copy->GetLength(); ++i)
    {
        CorvaEngine::Ref<SoundRay> ray(copy->GetData()[i]);
        ray->Kill();
        ray->Release();
    }
    // Every ray Kill appended is released now. Left in the dead list, an
    // entry would release the ray again at the end of the frame once the pool
    // has handed it to a new pulse.
    active->Clear();
    deadRays->Clear();
    echoDots->ClearAll();
}

SoundRay* LevelManager::EmitRays(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r,
                                 float g, float b, float a, float dotSize, float arcStart, float arcEnd,
                                 Vector3 carriedVelocity, float offsetMin, float offsetMax)
{
    const float phase = CorvaEngine::Random::Range(0.0f, kPhaseRange);
    if (count < 1)
        return nullptr;
    const float step = kFullCircle / float(count);
    const int32_t hits = maxHits == 0 ? kDefaultPulseHits : maxHits;
    const float baseEnergy = energy * kEnergyBoost;
    const float raySpeed = echoSettings->raySpeed;
    const float jitter = echoSettings->energyJitter;
    const Color colour(r, g, b, a);
    Vector2 offset;
    SoundRay* last = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const float t = std::fmod((phase + step * float(i)) / kFullCircle, 1.0f);
        const float angle = Mathf::Lerp(arcStart, arcEnd, t);
        SoundRay* ray = rayPool->Get();
        ray->owner = this;
        const Vector3 velocity =
            Vector3(raySpeed * Mathf::Cos(angle), raySpeed * Mathf::Sin(angle), 0.0f) + carriedVelocity;
        if (offsetMax != 0.0f)
            offset =
                Vector2(velocity.x, velocity.y).get_normalized() * CorvaEngine::Random::Range(offsetMin, offsetMax);
        const Vector3 start(x + offset.x, y + offset.y, 0.0f);
        const float rayEnergy = baseEnergy + CorvaEngine::Random::Range(0.0f, baseEnergy * jitter);
        last = ray->Launch(hits, kind, start, velocity, rayEnergy, colour, dotSize);
    }
    return last;
}

SoundRay* LevelManager::EmitPulse(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r,
                                  float g, float b, float a)
{
    return EmitRays(count, maxHits, kind, x, y, energy, r, g, b, a, echoSettings->dotSize, 0.0f, kFullCircle, Vector3(),
                    0.0f, 0.0f);
}

SoundRay* LevelManager::EmitMovingPulse(int32_t count, int32_t kind, float x, float y, float energy, float r, float g,
                                        float b, float a, Vector2 velocity)
{
    return EmitRays(count, kDefaultPulseHits, kind, x, y, energy, r, g, b, a, echoSettings->dotSize, 0.0f, kFullCircle,
                    Vector3(velocity.x, velocity.y, 0.0f), 0.0f, 0.0f);
}

SoundRay* LevelManager::EmitScatteredPulse(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy,
                                           float r, float g, float b, float a, float offsetMin, float offsetMax)
{
    return EmitRays(count, maxHits, kind, x, y, energy, r, g, b, a, echoSettings->dotSize, 0.0f, kFullCircle, Vector3(),
                    offsetMin, offsetMax);
}

void LevelManager::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    using Nakri::kMethodPrivate;
    image.Class<LevelManager>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("echoSettings", &LevelManager::echoSettings)
        .Field("rayPoolSize", &LevelManager::rayPoolSize)
        .Field("rayPool", &LevelManager::rayPool, kFieldPrivate | kFieldNotSerialized)
        .Field("echoDots", &LevelManager::echoDots)
        .Field("rays", &LevelManager::rays, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("deadRays", &LevelManager::deadRays, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("zoneGrid", &LevelManager::zoneGrid, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("showZoneGrid", &LevelManager::showZoneGrid)
        .Constructor<&LevelManager::Construct>()
        .Method<&LevelManager::Awake>("Awake", kMethodPrivate)
        .Method<&LevelManager::Update>("Update", kMethodPrivate)
        .Method<&LevelManager::ReleaseDeadRays>("ReleaseDeadRays")
        .Method<&LevelManager::ClearRays>("ClearRays")
        .Method<&LevelManager::EmitRays>("EmitRays")
        .Method<&LevelManager::EmitPulse>("EmitPulse")
        .Method<&LevelManager::EmitMovingPulse>("EmitMovingPulse")
        .Method<&LevelManager::EmitScatteredPulse>("EmitScatteredPulse");
}
} // namespace Game
