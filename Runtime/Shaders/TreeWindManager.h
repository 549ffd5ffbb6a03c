#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

class FixedBlockPool;

enum WindZoneMode : int32_t
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,
};

// A source of wind: directional zones blow along their forward direction
// everywhere, spherical ones away from their centre within their radius.
struct WindZone
{
    Vector3f position;
    Vector3f forward{0.0f, 0.0f, 1.0f};
    int32_t mode = kWindZoneDirectional;
    float radius = 20.0f;
    float strength = 1.0f;
};

// The wind one tree's shaders are fed: a direction, a strength and the time
// it was brought to. The gust and oscillation simulation is not built here:
// nothing in this program makes trees.
struct TreeWind
{
    Vector3f position;
    Vector3f direction{0.0f, 0.0f, 1.0f};
    float strength = 0.0f;
    double time = 0.0;
    // For local winds: whether the next update sets direction and strength.
    uint8_t needsUpdate = 1;
};

// The tree winds of the process: shared winds, each with a needs-update
// flag, and local winds that spherical zones also reach; the global wind of
// the directional zones, cached for the time it was computed for.
class TreeWindManager
{
public:
    TreeWindManager();
    ~TreeWindManager();
    TreeWindManager(const TreeWindManager&) = delete;
    TreeWindManager& operator=(const TreeWindManager&) = delete;

    // From the "SpeedTreeLocalWind" pool; null when the pool has no room.
    TreeWind* CreateSharedWind();
    TreeWind* CreateLocalWind(const Vector3f& position);
    void DestroyWind(TreeWind* wind);
    void RequestUpdate(TreeWind* wind);

    // The wind phase: the global wind when the time moved, the winds that
    // asked for an update, then the time is kept.
    void Update(double time);

    const Vector3f& GetGlobalWind() const { return m_GlobalWind; }
    double GetGlobalWindTime() const { return m_GlobalWindTime; }
    double GetTime() const { return m_Time; }
    size_t GetSharedWindCount() const { return m_SharedWinds.size(); }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }

private:
    struct SharedWind
    {
        TreeWind* wind;
        bool needsUpdate;
    };

    void Blow(TreeWind& wind, const Vector3f& vector, double time) const;

    dynamic_array<SharedWind> m_SharedWinds;
    dynamic_array<TreeWind*> m_LocalWinds;
    Vector3f m_GlobalWind;
    // NaN: no global wind computed yet.
    double m_GlobalWindTime;
    double m_Time = 0.0;
};

// Null outside the runtime initialisation and cleanup.
TreeWindManager* GetTreeWindManager();
FixedBlockPool* GetSpeedTreeLocalWindPool();
// The wind zones of the scene; empty in this program.
dynamic_array<WindZone>* GetWindZones();

// The player loop's wind phase, with the time manager's current time.
void UpdateTreeWind();
