#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Transform/TransformChangeDispatch.h"
#include "Runtime/Graphics/RenderEventsContext.h"

#include <atomic>
#include <cstdint>

class Transform;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode : int32_t
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

enum LightShadowType : int32_t
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2,
};

// What the graphics device and GI get of a light.
struct DeviceLight
{
    Vector4f position = Vector4f(0, 0, 0, 0);
    Vector4f spotDirection = Vector4f(0, 0, 0, 0);
    ColorRGBAf color;
    float range = 0.0f;
    float attenuation = 0.0f;
    float spotAngle = 0.0f;
    int32_t type = 0;
};

struct LightShadowSettings
{
    int32_t type = kShadowNone;
    int32_t resolution = -1;
    int32_t customResolution = -1;
    float strength = 1.0f;
    float bias = 0.05f;
    float normalBias = 0.4f;
    float nearPlane = 0.2f;
};

// The GI runtime's light falloff curve: 16 floats, shared by count.
class CorvaInputLightFalloffTable
{
public:
    explicit CorvaInputLightFalloffTable(MemLabel label);
    virtual void FreeData();
    virtual ~CorvaInputLightFalloffTable();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the data when the count drops below 1.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    float* GetData() { return m_Data; }

private:
    std::atomic<int32_t> m_RefCount{1};
    MemLabel m_Label;
    float* m_Data;
};

// The plain values of a light record, copied whole when a record is unshared.
struct LightValues
{
    MemLabel memLabel = kMemDefault;
    int32_t ownerInstanceID = 0;
    // As authored, in gamma space.
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t type = kLightPoint;
    float intensity = 1.0f;
    float range = 10.0f;
    float areaWidth = 1.0f;
    float areaHeight = 1.0f;
    // Full cone angle in degrees.
    float spotAngle = 30.0f;
    float cookieSize = 10.0f;
    float spotCotangent = 0.0f;
    float spotInverseCosine = 0.0f;
    int32_t renderMode = kLightRenderAuto;
    int32_t probeOcclusionIndex = -1;
    int32_t occlusionMaskChannel = -1;
    uint32_t bakeOutput = 0;
    int32_t lightmappingMode = 4;
    uint8_t hasCookie = 0;
    uint8_t drawHalo = 0;
    int32_t cookie = 0;
    float colorTemperature = 6570.0f;
    uint8_t useColorTemperature = 0;
    LightShadowSettings shadows;
    DeviceLight deviceLight;
    // Linear, intensity and temperature applied.
    ColorRGBAf finalColor;
    float areaRange = 0.0f;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    float bounceIntensity = 1.0f;
};

// One light's values, shared by count with culling, shadows and GI:
// immutable while more than one holder has it.
struct alignas(64) SharedLightData : LightValues
{
    typedef ::CorvaInputLightFalloffTable CorvaInputLightFalloffTable;

    // On a line of its own: culling takes and drops a reference to every
    // visible light each frame on one thread while the workers read the
    // matrices beside it, and a shared line makes each count change a
    // cross-core miss.
    alignas(64) mutable std::atomic<int32_t> refCount{1};
    // The light's command buffers by event, released with the record.
    RenderEventsContext commandBuffers{RenderEventsContext::kLightEventCount};
    // The GI record's counted falloff table; null without GI.
    CorvaInputLightFalloffTable* falloffTable = nullptr;

    static SharedLightData* Create(MemLabel label, int32_t ownerInstanceID);
    // A new record with count 1 holding copies of every field.
    SharedLightData* Clone() const;

    void AddRef() const { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The thread that drops the last reference frees the record.
    void Release() const;
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

    // Range for area lights is their area range.
    float GetEffectiveRange() const { return type == kLightArea ? areaRange : range; }
    uint32_t GetBakeOutput() const
    {
        if (type == kLightArea)
            return 0x20002u;
        return bakeOutput == 0 ? 0x10001u : bakeOutput;
    }

    // Live records, for leak checks.
    static int32_t GetLiveCount();
};

// 0 lit at run time, 1 mixed, 2 baked only.
inline int32_t GetLightmapModeForRender(const SharedLightData& light)
{
    const uint32_t flags = light.GetBakeOutput();
    if (flags & 1u)
        return 0;
    if (flags & 2u)
        return 2;
    if (flags & 4u)
        return 1;
    return 0;
}

// Inline: culling asks it of every light in the list each frame.
inline bool IsLightLitForMask(const SharedLightData& light, uint32_t cullingMask)
{
    if (GetLightmapModeForRender(light) == 2 || (light.cullingMask & cullingMask) == 0 || light.intensity < 0.001f)
        return false;
    switch (light.type)
    {
    case kLightPoint:
        return light.range >= 1e-8f;
    case kLightSpot:
        return light.range >= 0.001f && light.spotAngle >= 0.001f;
    default:
        return true;
    }
}

// Halo and flare managers of the camera code; the light refresh reaches them
// through these while set.
class HaloManagerInterface
{
public:
    virtual ~HaloManagerInterface() = default;
    // 0 when no halo can be given.
    virtual int32_t AddHalo() = 0;
    virtual void UpdateHalo(int32_t handle, Transform* transform, const ColorRGBAf& color, uint32_t layerMask,
                            float size) = 0;
    virtual void DeleteHalo(int32_t handle) = 0;
};

class FlareManagerInterface
{
public:
    virtual ~FlareManagerInterface() = default;
    virtual int32_t AddFlare() = 0;
    virtual void UpdateFlare(int32_t handle, int32_t flare, Transform* transform, bool directional,
                             const ColorRGBAf& color, uint32_t layerMask, int32_t ignoreLayers, float strength,
                             float fadeSpeed) = 0;
    virtual void DeleteFlare(int32_t handle) = 0;
};

void SetHaloManager(HaloManagerInterface* manager);
void SetFlareManager(FlareManagerInterface* manager);

// A scene light. No light class is registered for files, so lights are made
// in code; the record is what the lighting code reads.
class Light
{
public:
    Light(MemLabel label, int32_t instanceID, Transform* transform);
    ~Light();
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    int32_t GetInstanceID() const { return m_InstanceID; }
    Transform* GetTransform() const { return m_Transform; }
    // The record for reading; call EnsureTransformUpToDate first for the
    // matrices and device light.
    const SharedLightData& GetLightData() const { return *m_Data; }
    SharedLightData* GetSharedLightData() const { return m_Data; }
    // The record for writing: unshared first. Call Precalc afterwards.
    SharedLightData& GetWritableLightData();

    // Joins or leaves the light list.
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    bool IsInList() const { return m_Previous != nullptr; }
    bool IsActiveAndEnabled() const;
    uint32_t GetHideFlags() const { return m_HideFlags; }
    void SetHideFlags(uint32_t flags) { m_HideFlags = flags; }
    void SetFlare(int32_t flareInstanceID) { m_Flare = flareInstanceID; }
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    void UnshareLightData();
    // Unshares, resolves the cookie, derives the values, refreshes halo and flare.
    void Precalc();
    void EnsureTransformUpToDate();
    void RefreshHalo();
    void RefreshFlare();

    // Recomputes the matrices from the transform (scale ignored) and the derived values.
    void UpdateTransformAndDerivedValues();

private:
    friend class LightManager;

    Light* m_Previous = nullptr;
    Light* m_Next = nullptr;
    SharedLightData* m_Data;
    MemLabel m_Label;
    int32_t m_InstanceID;
    Transform* m_Transform;
    int32_t m_Flare = 0;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
    uint32_t m_HideFlags = 0;
    bool m_Enabled = false;
};

// Recomputes a record's derived values (colour, spot terms, device light, area range).
void PrecalcLightData(SharedLightData& data);

// A circular list of the enabled lights, with the transform interest that
// tracks their moves.
class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    void AddLight(Light& light);
    void RemoveLight(Light& light);

    // Iteration: for (Light* l = First(); l != End(); l = l->m_Next).
    Light* First() const { return m_Head.m_Next; }
    const Light* End() const { return &m_Head; }
    static Light* Next(const Light& light) { return light.m_Next; }
    size_t GetLightCount() const { return m_LightCount; }

    TransformChangeSystemID GetTransformInterest() const { return m_TransformInterest; }
    // Refreshes the record of every light whose transform moved, as one batch.
    void UpdateAllLightTransformData();

    void AddFalloffTable(CorvaInputLightFalloffTable* table);

private:
    Light m_Head;
    // Kept with the list: culling sizes its walk by it every frame.
    size_t m_LightCount = 0;
    TransformChangeSystemID m_TransformInterest = -1;
    dynamic_array<CorvaInputLightFalloffTable*> m_FalloffTables{kMemDynamicArray};
};

LightManager* GetLightManager();
void CreateLightManager();
void DestroyLightManager();

// The index of the main directional light among lights, -1 when none qualifies.
int32_t FindMainLightIndex(const Light* const* lights, size_t count);
Light* FindMainLight(bool onlyLitLights);
