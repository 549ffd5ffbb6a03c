#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/Graphics/EnlightenSceneMapping.h"
#include "Runtime/Graphics/GISettings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/TransferObject.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

class LoadedObjectQueue;
class Renderer;

// The textures of one baked lightmap.
struct LightmapData
{
    static constexpr int32_t kVersion = 2;

    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;

    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_DirLightmap, "m_DirLightmap");
        transfer.Transfer(m_ShadowMask, "m_ShadowMask");
        if constexpr (TransferFunction::IsConvertingReader())
        {
            if (transfer.IsVersionAtMost(1))
            {
                PPtr<Texture2D> indirect = m_DirLightmap;
                transfer.Transfer(indirect, "m_IndirectLightmap");
                if (transfer.DidReadLastField())
                    m_DirLightmap = indirect;
            }
        }
    }
};

// What renders read of the lightmap settings: the texture ids of the baked
// and realtime lightmaps and the modes. Shared by reference count with every
// render that took it; the settings never change it while anyone else holds
// it (they copy it first), so a render keeps the snapshot it took.
class SharedLightmapSettingsData
{
public:
    explicit SharedLightmapSettingsData(MemLabel label);
    SharedLightmapSettingsData(MemLabel label, const SharedLightmapSettingsData& other);
    SharedLightmapSettingsData(const SharedLightmapSettingsData&) = delete;
    SharedLightmapSettingsData& operator=(const SharedLightmapSettingsData&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference frees it with its own label.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabel GetMemoryLabel() const { return m_Label; }

    // The render loops' view of the lightmaps.
    LightmapSet GetLightmapSet() const;

    int32_t modeWord = 1;
    // 0 "Non-Directional", 1 "Directional".
    int32_t lightmapsMode = 1;
    // Some lightmap has a shadow mask texture.
    uint8_t hasShadowMask = 0;
    // One per lightmap of the settings; a missing texture is the default one.
    dynamic_array<LightmapEntry> lightmaps;
    // As the realtime GI runtime gave them.
    dynamic_array<RealtimeLightmapEntry> realtimeLightmaps;

private:
    ~SharedLightmapSettingsData() = default;

    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount;
};

// A scene's baked lighting: the lightmaps renderers index, the lightmaps
// mode, the GI settings, the scene's light probes, the shadow-mask switch and
// the realtime GI scene mapping. The instance in manager slot 26 is the
// active one: additive loads append their lightmaps to it and unloads take
// them out again, keeping the renderers' 16-bit indices in step.
class LightmapSettings : public LevelGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kVersion = 11;
    // Renderer indices 0xFFFE and 0xFFFF mean no lightmap.
    static constexpr int32_t kMaxLightmaps = 65533;

    LightmapSettings(MemLabel label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void AfterLoad(int32_t mode) override;
    void Reset() override;

    // The shared data with one more reference, made when missing; the
    // caller releases it.
    SharedLightmapSettingsData* AcquireSharedData();
    // Rebuilds the baked texture ids and the shadow-mask flag from the
    // lightmaps, in a private copy of the shared data.
    void UpdateSharedData();
    // The realtime GI runtime's textures, one record per atlas (copied).
    void SetRealtimeLightmaps(const RealtimeLightmapEntry* lightmaps, size_t count);

    LightProbes* GetLightProbes() const { return m_LightProbes.Resolve(); }
    void SetLightProbes(LightProbes* probes);
    // Whether the light probes exist with probes, and with tetrahedra.
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;

    // The decode constants of the baked lightmaps (by the first one's
    // format) and of the realtime ones (by the GI output and colour space).
    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetRealtimeLightmapDecodeValues() const;

    // False, with an error and nothing appended, past the lightmap limit.
    bool AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    // (removed count, index just after the removed lightmaps); nothing when
    // the scene had none or its range was the last.
    std::optional<std::pair<int32_t, int32_t>> RemoveSceneLightmaps(int32_t sceneHandle);
    void ResetSceneRanges(int32_t sceneHandle);
    void MergeLoadedScene(int32_t sceneHandle, const LoadedObjectQueue& loadedObjects);
    // Takes over the previous active scene's lightmaps, ranges, probes,
    // scene mapping and realtime textures.
    void CopyFromPreviousActive(const LightmapSettings& previous);

    dynamic_array<LightmapData>& GetLightmaps() { return m_Lightmaps; }
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    SceneIndexRanges& GetSceneRanges() { return m_SceneRanges; }
    const SceneIndexRanges& GetSceneRanges() const { return m_SceneRanges; }
    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    int32_t GetLightmapsMode() const;
    void SetLightmapsMode(int32_t mode);
    bool GetUseShadowmask() const { return m_UseShadowmask; }
    void SetUseShadowmask(bool use) { m_UseShadowmask = use; }

private:
    // Copies the shared data when someone else holds it; makes it when missing.
    SharedLightmapSettingsData& MakeSharedDataPrivate();

    SharedLightmapSettingsData* m_SharedData;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    SceneIndexRanges m_SceneRanges;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask;
};

// The manager of slot 26; null without one.
LightmapSettings* GetLightmapSettings();
// Its GI settings; null without the manager.
const GISettings* GetGISettings();

// Hands the active settings' light probes to the probe code (none without
// active settings).
void HandOverSceneLightProbes();

// How an unload moves the renderers' indices: a baked index at or past its
// threshold goes down by its count, and so does a realtime one; the special
// indices 0xFFFE and 0xFFFF stay.
struct LightmapIndexShift
{
    int32_t bakedThreshold = INT32_MAX;
    int32_t bakedCount = 0;
    int32_t realtimeThreshold = INT32_MAX;
    int32_t realtimeCount = 0;
};
void ShiftLightmapIndicesDown(Renderer* const* renderers, size_t count, const LightmapIndexShift& shift);

// The scene callbacks of the lightmap settings, as the engine's scene
// loading runs them; registered at start-up.
void LightmapSettingsAfterSceneLoad(int32_t sceneHandle, LoadedObjectQueue& loadedObjects, int32_t loadMode);
void LightmapSettingsAfterSceneUnload(int32_t sceneHandle);
void LightmapSettingsActiveSceneChanged(int32_t previousScene, int32_t newScene);

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // Renders keep the snapshot they took, whatever the pass writes back.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        if (transfer.IsWritingBack())
            MakeSharedDataPrivate();

    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    int32_t lightmapsMode = GetLightmapsMode();
    transfer.Transfer(lightmapsMode, "m_LightmapsMode", 4);
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_UseShadowmask, "m_UseShadowmask", 1);

    if constexpr (TransferFunction::IsConvertingReader())
    {
        if (transfer.IsVersionAtMost(3))
            lightmapsMode = 1;
        if (transfer.IsVersionAtMost(1))
        {
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
        if (transfer.IsVersionAtMost(8) && lightmapsMode > 1)
            lightmapsMode = 1;
        if (transfer.IsVersionAtMost(9))
        {
            int32_t shadowMaskMode = 0;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            m_UseShadowmask = transfer.DidReadLastField() && shadowMaskMode > 0;
        }
        if (transfer.IsVersionAtMost(10))
        {
            bool useShadowMask = m_UseShadowmask;
            transfer.Transfer(useShadowMask, "m_UseShadowMask");
            if (transfer.DidReadLastField())
                m_UseShadowmask = useShadowMask;
        }
    }
    if constexpr (TransferFunction::IsReading())
    {
        SetLightmapsMode(lightmapsMode);
        m_EnlightenSceneMapping.BuildRendererIndexMap();
    }
    // Remapped instance IDs change the lookup's keys.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        if (transfer.IsWritingBack())
            m_EnlightenSceneMapping.BuildRendererIndexMap();
}
