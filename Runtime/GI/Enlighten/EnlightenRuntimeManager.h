#pragma once

#include "Platform/GIKit/EnlightenData.h"
#include "Platform/GIKit/EnlightenUpdateManager.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/GI/Enlighten/SortedHashSet.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Services/Callbacks/CallbackArray.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>
#include <map>

class AtlasedSystem;
class CorvaInputLightFalloffTable;
class HLRTManager;
class Light;
class Texture2D;
struct GIFloatBuffer;
struct GIVisibilityData;
struct ProbeSetPositions;
namespace Geo
{
class GeoRGBXTexture;
}

// A loaded GI system: its precomputed data and the runtime buffers made
// from it on first need.
struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    GIVisibilityData* visibilityData = nullptr;
    Enlighten::RadSystemCore* system = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* rgbx = nullptr;
    GIFloatBuffer* chartMap = nullptr;
    // Output width x height RGBA8 texels of the meta pass.
    uint32_t* albedoTextureData = nullptr;
    uint32_t* emissiveTextureData = nullptr;
    // The kit's per-instance emissive colours set at run time.
    void* dynamicMaterialWorkspace = nullptr;
    // One value per cluster: RGBA8 albedo, RGB9e5 emission.
    uint32_t* albedoBuffer = nullptr;
    uint32_t* emissiveBuffer = nullptr;

    // Makes the five runtime buffers when absent; false without the data
    // they are made from.
    bool CreateRuntimeBuffers();
    // The emissive buffer again from the meta pass's emission and the
    // workspace's colours.
    bool BuildEmissiveBuffer();
    // Frees everything and clears the members.
    void Destroy();
};

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* core = nullptr;
    ProbeSetPositions* positions = nullptr;
    void Destroy();
};

// A system or probe set in the kit: {data hash, kit identifier}.
struct GIAddedObject
{
    Hash128 dataHash;
    Geo::GeoGuid kitId;
};
// A light sent to the kit: {signature, instance ID}.
struct GILightEntry
{
    Hash128 signature;
    int32_t instanceID = 0;
    int32_t padding = 0;
};

// The engine's realtime GI runtime: loads the scenes' GI systems and probe
// sets, keeps the kit's update manager in line with them, binds the
// systems' outputs into atlas textures and feeds the kit once per frame.
// Main thread only; the kit's threads write the atlas images and the probe
// output array.
class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // IEnlighten.
    bool UpdateRendererEmission(int32_t rendererInstanceID, const ColorRGBAf& colour) override;
    bool RequestAlbedoUpdate(int32_t rendererInstanceID) override;
    void LoadSceneGI(int32_t sceneHandle) override;
    void UpdateGIData(const char* folder) override;
    void RequestAllAlbedoUpdates() override;
    int32_t GetIrradianceFormat() const override { return m_IrradianceFormat; }

    // The frame update (player-loop phase).
    void Update();
    bool AreAllOutputsReady() const;
    Texture2D* GetSystemTexture(const Hash128& systemHash, int32_t slot) const;
    // Made on first request; the runtime keeps one reference.
    CorvaInputLightFalloffTable* GetLightFalloffTable();
    void RecreateUpdateManager();
    // Told when the graphics capabilities are known: 22 (RGB9e5) or 4.
    void SetIrradianceFormat(int32_t format) { m_IrradianceFormat = format; }

    // What the runtime holds, for the debug view and the tests.
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    int32_t GetWorkerThreadCountBuiltFor() const { return m_WorkerThreadCount; }
    size_t GetAddedSystemCount() const { return m_AddedSystems.size(); }
    size_t GetAddedProbeSetCount() const { return m_AddedProbeSets.size(); }
    size_t GetLoadedSystemCount() const { return m_SystemData.size(); }
    size_t GetLightCount() const { return m_Lights.size(); }
    const AtlasTextureSetMap& GetAtlasSets() const { return m_AtlasSets; }
    AtlasedSystem* FindAtlasedSystem(const Geo::GeoGuid& kitId) const;
    const dynamic_array<SphericalHarmonicsL2>& GetProbeOutput() const { return m_ProbeOutput; }
    uint32_t GetAlbedoUpdateCounter() const { return m_AlbedoUpdateCounter; }
    uint32_t GetOutputUploadCounter() const { return m_OutputUploadCounter; }
    const Enlighten::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    const Hash128& GetEnvironmentKey() const { return m_EnvironmentKey; }
    size_t GetPendingMetaPassCount() const { return m_PendingMetaPass.size(); }
    size_t GetAlbedoUpdateListSize() const { return m_AlbedoUpdates.size(); }

    // The number of kit worker threads for the processor count: the active
    // tier's realtimeGICPUUsage percentage of it, at least 1.
    static int32_t GetWorkerThreadCount(int32_t processorCount);
    // Overrides the processor count (tests; 0 goes back to the machine's).
    void SetProcessorCount(int32_t count);

private:
    void SyncSystems(const SortedHashSet<Hash128>& wanted, bool unloadRemoved);
    void SyncProbeSets(const SortedHashSet<Hash128>& wanted, bool unloadRemoved);
    void AddSystem(const GIAddedObject& entry);
    bool LoadSystemData(const char* folder, const Hash128& hash);
    bool LoadProbeSetData(const char* folder, const Hash128& hash);
    void UnloadSystemData(Hash128 hash);
    void UnloadProbeSetData(Hash128 hash);
    void SetAllUpdateCounters();
    void FlushUpdateManager();
    void ClearKit();
    void PublishOutputs();

    void RenderSystemAlbedo(const Geo::GeoGuid& kitId);
    void UpdateEnvironment();
    void UpdateLights();
    void UpdateWorkerProperties(bool force);
    bool IssueAlbedoUpdate(const Geo::GeoGuid& kitId);
    void UploadOutputs(bool& probesChanged);
    void ReleaseUnusedAtlasSets();

    // Main thread's sorted unique lists of kit identifiers.
    dynamic_array<Geo::GeoGuid> m_PendingMetaPass{kMemGI};
    dynamic_array<Geo::GeoGuid> m_AlbedoUpdates{kMemGI};
    uint32_t m_AlbedoUpdateCounter = 0;
    uint32_t m_OutputUploadCounter = 0;

    SortedHashSet<Hash128> m_WantedSystems;
    SortedHashSet<Hash128> m_LoadedSystems;
    SortedHashSet<Hash128> m_WantedProbeSets;
    SortedHashSet<Hash128> m_LoadedProbeSets;
    std::map<Hash128, RadiosityData> m_SystemData;
    std::map<Hash128, ProbeSetData> m_ProbeSetData;
    dynamic_array<Hash128> m_SystemsLoadedThisTime{kMemGI};
    dynamic_array<Hash128> m_ProbeSetsLoadedThisTime{kMemGI};

    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;

    std::map<Geo::GeoGuid, Hash128> m_KitToDataHash;
    std::map<Geo::GeoGuid, AtlasedSystem*> m_AtlasedSystems;
    AtlasTextureSetMap m_AtlasSets;
    SortedHashSet<GILightEntry> m_Lights;
    // The lights of the last update as they were collected: the same list
    // again is the same set, without sorting and hashing it.
    dynamic_array<GILightEntry> m_CollectedLights{kMemGI};
    struct ProbeSetEntry
    {
        Enlighten::CpuProbeSet* probeSet = nullptr;
        int32_t lastCounter = 0;
    };
    std::map<Geo::GeoGuid, ProbeSetEntry> m_ProbeSets;
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput{kMemDynamicArray};
    SortedHashSet<GIAddedObject> m_AddedSystems;
    SortedHashSet<GIAddedObject> m_AddedProbeSets;

    Hash128 m_EnvironmentKey;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    size_t m_EnvironmentBufferBytes = 0;
    const Geo::GeoGuid m_EnvironmentId{0, 8};
    // Raised once all outputs are ready after a load that added systems.
    bool m_OutputsReadyNoticePending = false;

    int32_t m_ProcessorCount = 1;
    int32_t m_IrradianceFormat = 22;
    int32_t m_BuiltForIrradianceFormat = 22;
    int32_t m_BuiltForLightmapsMode = -1;
    CorvaInputLightFalloffTable* m_FalloffTable = nullptr;
};

// The runtime made at runtime initialisation (null before and after).
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
// Start-up and cleanup of the GI runtime: the module hooks of the engine's
// start-up and shutdown (tests run them by hand).
void InitializeEnlightenRuntime();
void CleanupEnlightenRuntime();
struct GlobalCallbacks;
void RegisterEnlightenModule(GlobalCallbacks& callbacks);

// Raised by the frame update once when every output is ready after an
// UpdateGIData that added systems (the reflection probes re-render then).
CallbackArray<>& GetGIOutputsReadyNotice();

// The player-loop slot of the GI runtime's frame update.
constexpr int32_t kPlayerLoopSlotGIUpdate = 86;
