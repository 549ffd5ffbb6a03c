/*
 * Computes the wind that blows on trees from the scene's wind zones. Runtime callbacks create the
 * pool, the manager and the zone list and hook UpdateTreeWind into the player loop, which passes
 * the current time to Update. Shared winds receive the sum of the directional zones; local winds
 * add the spherical zones that reach their position. A wind is recomputed only when its update
 * flag is set, and Update clears the flag again, so RequestUpdate is needed before each
 * recomputation.
 */
#include "Runtime/Shaders/TreeWindManager.h"

#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{
constexpr int32_t kPlayerLoopSlotWind = 57;
constexpr uint32_t kWindChunkSize = 16 * 1024;
// Used for wind vectors and for distances alike: anything this short has no usable direction, and
// dividing by it would give huge or undefined values.
constexpr float kCalmLength = 1e-6f;

FixedBlockPool* s_WindPool = nullptr;
TreeWindManager* s_WindManager = nullptr;
dynamic_array<WindZone>* s_WindZones = nullptr;

void CreateTreeWinds(void*)
{
    if (s_WindManager != nullptr)
        return;
    s_WindPool = CORVA_NEW(FixedBlockPool, kMemTerrain)(kMemTerrain, uint32_t(sizeof(TreeWind)), kWindChunkSize);
    s_WindManager = CORVA_NEW(TreeWindManager, kMemTerrain)();
    GetPlayerLoopTable().slots[kPlayerLoopSlotWind] = &UpdateTreeWind;
}

// The manager goes before the pool because its destructor returns its winds to s_WindPool. The
// loop slot is cleared only if it still holds this update function, so a replacement set by others
// survives.
void DestroyTreeWinds(void*)
{
    PlayerLoopFunction& slot = GetPlayerLoopTable().slots[kPlayerLoopSlotWind];
    if (slot == &UpdateTreeWind)
        slot = nullptr;
    CORVA_DELETE(s_WindManager, kMemTerrain);
    s_WindManager = nullptr;
    CORVA_DELETE(s_WindPool, kMemTerrain);
    s_WindPool = nullptr;
}

void CreateWindZones(void*)
{
    if (s_WindZones == nullptr)
        s_WindZones = CORVA_NEW(dynamic_array<WindZone>, kMemTerrain)(kMemTerrain);
}

void DestroyWindZones(void*)
{
    CORVA_DELETE(s_WindZones, kMemTerrain);
    s_WindZones = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_TreeWindRegistration(&CreateTreeWinds, &DestroyTreeWinds);
RegisterRuntimeInitializeAndCleanup s_WindZoneRegistration(&CreateWindZones, &DestroyWindZones);
} // namespace

// The NaN time makes the first Update sum the zones whatever time it is given.
TreeWindManager::TreeWindManager()
    : m_SharedWinds(kMemTerrain), m_LocalWinds(kMemTerrain), m_GlobalWind(0.0f, 0.0f, 0.0f),
      m_GlobalWindTime(std::numeric_limits<double>::quiet_NaN())
{
}

TreeWindManager::~TreeWindManager()
{
    for (const SharedWind& entry : m_SharedWinds)
        s_WindPool->Deallocate(entry.wind);
    for (TreeWind* wind : m_LocalWinds)
        s_WindPool->Deallocate(wind);
}

TreeWind* TreeWindManager::CreateSharedWind()
{
    void* block = s_WindPool != nullptr ? s_WindPool->Allocate() : nullptr;
    if (block == nullptr)
        return nullptr;
    TreeWind* wind = new (block) TreeWind();
    m_SharedWinds.push_back(SharedWind{wind, true});
    return wind;
}

TreeWind* TreeWindManager::CreateLocalWind(const Vector3f& position)
{
    void* block = s_WindPool != nullptr ? s_WindPool->Allocate() : nullptr;
    if (block == nullptr)
        return nullptr;
    TreeWind* wind = new (block) TreeWind();
    wind->position = position;
    m_LocalWinds.push_back(wind);
    return wind;
}

// The wind is looked for in both lists, as the caller does not say which kind it is. It leaves its
// list before the block is returned; otherwise the next Update would write to freed memory.
void TreeWindManager::DestroyWind(TreeWind* wind)
{
    if (wind == nullptr)
        return;
    SharedWind* shared = std::find_if(m_SharedWinds.begin(), m_SharedWinds.end(),
                                      [wind](const SharedWind& entry) { return entry.wind == wind; });
    if (shared != m_SharedWinds.end())
        m_SharedWinds.erase(shared);
    TreeWind** local = std::find(m_LocalWinds.begin(), m_LocalWinds.end(), wind);
    if (local != m_LocalWinds.end())
        m_LocalWinds.erase(local);
    s_WindPool->Deallocate(wind);
}

// Update reads a shared wind's flag from its list entry and a local wind's from the wind itself,
// so both are set here. Null matches no entry and is ignored.
void TreeWindManager::RequestUpdate(TreeWind* wind)
{
    for (SharedWind& entry : m_SharedWinds)
        if (entry.wind == wind)
            entry.needsUpdate = true;
    if (wind != nullptr)
        wind->needsUpdate = 1;
}

// Splits the vector into a unit direction and a strength: (3, 0, 4) becomes direction (0.6, 0,
// 0.8) with strength 5.
void TreeWindManager::Blow(TreeWind& wind, const Vector3f& vector, double time) const
{
    const float length = Magnitude(vector);
    // Calm air keeps the direction the tree had.
    if (length > kCalmLength)
    {
        wind.direction = vector / length;
        wind.strength = length;
    }
    else
        wind.strength = 0.0f;
    wind.time = time;
}

// The directional sum is cached per time value, so a second call with the same time does not see
// zones changed in between.
void TreeWindManager::Update(double time)
{
    // A NaN cache time differs from every time.
    if (!(time == m_GlobalWindTime))
    {
        Vector3f global(0.0f, 0.0f, 0.0f);
        if (s_WindZones != nullptr)
            for (const WindZone& zone : *s_WindZones)
                if (zone.mode == kWindZoneDirectional)
                    global = global + zone.forward * zone.strength;
        m_GlobalWind = global;
        m_GlobalWindTime = time;
    }
    for (SharedWind& entry : m_SharedWinds)
    {
        // A shared wind without a request keeps its direction and strength but still has its time
        // moved on; a local wind without one is left untouched, its time included.
        if (entry.needsUpdate)
        {
            Blow(*entry.wind, m_GlobalWind, time);
            entry.needsUpdate = false;
        }
        else
            entry.wind->time = time;
    }
    for (TreeWind* wind : m_LocalWinds)
    {
        if (wind->needsUpdate == 0)
            continue;
        Vector3f local = m_GlobalWind;
        if (s_WindZones != nullptr)
            for (const WindZone& zone : *s_WindZones)
            {
                if (zone.mode != kWindZoneSpherical)
                    continue;
                const Vector3f away = wind->position - zone.position;
                const float distance = Magnitude(away);
                // The radius is inclusive and there is no falloff inside it. A tree at (3, 0, 4)
                // from a zone of radius 5 and strength 2 gains (1.2, 0, 1.6). A tree at the very
                // centre gets nothing, since no direction leads away from it.
                if (distance <= zone.radius && distance > kCalmLength)
                    local = local + away / distance * zone.strength;
            }
        Blow(*wind, local, time);
        wind->needsUpdate = 0;
    }
    m_Time = time;
}

TreeWindManager* GetTreeWindManager()
{
    return s_WindManager;
}

FixedBlockPool* GetSpeedTreeLocalWindPool()
{
    return s_WindPool;
}

dynamic_array<WindZone>* GetWindZones()
{
    return s_WindZones;
}

// Does nothing while the manager or the time manager does not exist.
void UpdateTreeWind()
{
    const TimeManager* time = GetTimeManager();
    if (s_WindManager != nullptr && time != nullptr)
        s_WindManager->Update(time->GetCurTime());
}
