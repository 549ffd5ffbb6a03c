/*
 * Keeps the realtime GI kit in step with the scene and moves data both ways. UpdateGIData loads
 * files by hash, then adds or removes kit systems and probe sets until they match the scene's
 * mapping. Once per frame Update uploads what the last solve wrote, queues environment, light and
 * albedo changes for the kit's worker and starts the next solve. Loaded data is keyed by data hash
 * and live kit objects by kit id, with m_KitToDataHash linking the two. The kit works on pointers
 * into the loaded data, so the update manager is flushed before such data is freed.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/GIKit/EnlightenMaterialWorkspace.h"
#include "Platform/GIKit/EnlightenSolver.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/CorvaGPUTexture.h"
#include "Runtime/GI/Enlighten/GIDataStreams.h"
#include "Runtime/GI/Enlighten/GIKitCommands.h"
#include "Runtime/GI/Enlighten/GIKitServices.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GI/GIDataBlocks.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GISignatures.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/Graphics/GISettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- Loaded data -------------------------------------------------------------------------------

bool RadiosityData::CreateRuntimeBuffers()
{
    // This early return does not look at dynamicMaterialWorkspace and need not: the chain at the
    // end tests the workspace before it makes the two cluster buffers, so those exist only once
    // the workspace does.
    if (albedoTextureData != nullptr && emissiveTextureData != nullptr && albedoBuffer != nullptr &&
        emissiveBuffer != nullptr)
        return true;
    if (system == nullptr || materialData == nullptr || inputWorkspace == nullptr)
        return false;
    const size_t texels = size_t(system->outputWidth) * size_t(system->outputHeight);
    // Zero clusters still give buffers of one 4-byte value, so no cluster buffer is requested with
    // size zero.
    const size_t clusters = std::max<size_t>(1, materialData->numClusters);
    // Makes a buffer only when it is missing and zeroes it, so a call after a failed allocation
    // keeps the buffers that succeeded, contents included, and tries just the rest.
    const auto make = [](uint32_t*& buffer, size_t count, const char* name)
    {
        if (buffer == nullptr)
        {
            buffer = static_cast<uint32_t*>(Geo::GeoAlloc(count * 4, 16, name));
            if (buffer != nullptr)
                std::memset(buffer, 0, count * 4);
        }
        return buffer != nullptr;
    };
    if (dynamicMaterialWorkspace == nullptr)
    {
        const uint32_t bytes = Enlighten::CalcDynamicMaterialWorkspaceSize(*materialData);
        dynamicMaterialWorkspace = Geo::GeoAlloc(bytes, 16, "dynamicMaterialWorkspace");
        if (dynamicMaterialWorkspace != nullptr)
            std::memset(dynamicMaterialWorkspace, 0, bytes);
    }
    return make(albedoTextureData, texels, "albedoTextureData") &&
           make(emissiveTextureData, texels, "emissiveTextureData") && dynamicMaterialWorkspace != nullptr &&
           make(albedoBuffer, clusters, "albedoBuffer") && make(emissiveBuffer, clusters, "emissiveBuffer");
}

// Turns the emissive texels and the material workspace into the emissive value per cluster that
// IssueAlbedoUpdate sends. CreateRuntimeBuffers must have succeeded before, since nothing is
// checked here. The row pitch is four bytes per texel: a width of 64 gives 256.
bool RadiosityData::BuildEmissiveBuffer()
{
    const uint32_t* textures[] = {emissiveTextureData};
    return Enlighten::InitialiseEmissiveBuffer(*materialData, dynamicMaterialWorkspace, textures, 1,
                                               system->outputWidth, system->outputHeight, system->outputWidth * 4,
                                               Enlighten::kEmissiveModeLinearRGBA8, emissiveBuffer);
}

// Also run by LoadSystemData on data of which only some files were read. The caller must make sure
// that the kit no longer uses any of it, as UnloadSystemData does by flushing first. The
// assignment at the end replaces the freed pointers with those of a fresh object.
void RadiosityData::Destroy()
{
    Enlighten::FreeInputWorkspace(inputWorkspace);
    FreeVisibilityData(visibilityData);
    Enlighten::FreeRadSystemCore(system);
    Enlighten::FreeClusterAlbedoWorkspaceMaterialData(materialData);
    if (rgbx != nullptr)
        rgbx->Release();
    GIFloatBuffer::Free(chartMap);
    Geo::GeoFree(albedoTextureData);
    Geo::GeoFree(emissiveTextureData);
    Geo::GeoFree(dynamicMaterialWorkspace);
    Geo::GeoFree(albedoBuffer);
    Geo::GeoFree(emissiveBuffer);
    *this = RadiosityData();
}

void ProbeSetData::Destroy()
{
    Enlighten::FreeRadProbeSetCore(core);
    FreeProbeSetPositions(positions);
    *this = ProbeSetData();
}

// --- The runtime -------------------------------------------------------------------------------

static int32_t GIMachineProcessorCount()
{
    return std::max(1, int32_t(CorvaGetProcessorCount()));
}

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_ProcessorCount(GIMachineProcessorCount())
{
}

// Zero or a negative count goes back to the detected number of processors. Nothing is rebuilt
// here: the next Update works out the worker count again, sees that it differs from
// m_WorkerThreadCount and recreates the update manager.
void EnlightenRuntimeManager::SetProcessorCount(int32_t count)
{
    m_ProcessorCount = count > 0 ? count : GIMachineProcessorCount();
}

// Tears down in dependency order: kit systems and probe sets first, then the manager, then the
// remaining data, and last the atlas sets, whose textures the systems wrote into.
EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // Data the update manager no longer holds, then every system and probe
    // set with its data.
    FlushUpdateManager();
    for (auto it = m_SystemData.begin(); it != m_SystemData.end();)
    {
        // The hash is copied and the iterator moved on before UnloadSystemData erases the entry,
        // because both would otherwise refer to an erased element.
        const Hash128 hash = it->first;
        ++it;
        if (m_AddedSystems.empty() || std::none_of(m_AddedSystems.GetSorted().begin(), m_AddedSystems.GetSorted().end(),
                                                   [&hash](const GIAddedObject& o) { return o.dataHash == hash; }))
            UnloadSystemData(hash);
    }
    const SortedHashSet<Hash128> none;
    if (m_UpdateManager != nullptr)
    {
        // Syncing against an empty set removes everything that was added, and true unloads the
        // data with it. The maps are emptied again below, since data can be loaded without having
        // been added, for example when the kit refused it.
        SyncSystems(none, true);
        SyncProbeSets(none, true);
        m_UpdateManager->Update();
        m_UpdateManager->Flush();
    }
    m_PendingMetaPass.clear();
    m_AlbedoUpdates.clear();
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    while (!m_SystemData.empty())
        UnloadSystemData(m_SystemData.begin()->first);
    while (!m_ProbeSetData.empty())
        UnloadProbeSetData(m_ProbeSetData.begin()->first);
    for (auto& [hash, set] : m_AtlasSets)
    {
        // Every system gave back its references when it was removed.
        set->referenceCount.store(0);
        ReleaseAtlasTextureSet(set);
    }
    m_AtlasSets.clear();
    m_Lights.Clear();
    m_CollectedLights.clear_dealloc();
    m_EnvironmentKey = Hash128();
    CORVA_FREE(kMemGI, m_EnvironmentBuffer);
    m_EnvironmentBuffer = nullptr;
    // Gives back the runtime's own reference only. UpdateLights takes a further one for each light
    // record it points at the table.
    if (m_FalloffTable != nullptr)
        m_FalloffTable->Release();
    m_FalloffTable = nullptr;
}

// Keeps the list sorted and free of duplicates through a binary search. Inserting B into A, C
// gives A, B, C, and a second B changes nothing. Several requests for one system in a frame
// therefore end in a single albedo update.
static void InsertSortedUniqueGuid(dynamic_array<Geo::GeoGuid>& list, const Geo::GeoGuid& id)
{
    auto at = std::lower_bound(list.begin(), list.end(), id);
    if (at == list.end() || *at != id)
        list.insert(at, id);
}

static core::string GIHashText(const Hash128& hash)
{
    return Hash128ToString(hash);
}

// A kit id and a Hash128 carry the same two 64-bit halves. The code relies on a system's kit id
// being its input system hash: RequestAlbedoUpdate makes the id from that hash, and
// RenderSystemAlbedo turns the id back to find the system in the mapping.
static Hash128 GIHashOfGuid(const Geo::GeoGuid& id)
{
    return Hash128(id.A, id.B);
}

// Call this before freeing or reallocating memory that the kit holds pointers to. Without an
// update manager there is nothing to wait for and the call does nothing.
void EnlightenRuntimeManager::FlushUpdateManager()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
}

// Built on the first call and then shared by all point and spot lights that need one. Entry i
// holds the attenuation at the kit's i-th table distance; the attenuation function is given the
// squared distance, hence d * d. A light's own range is not part of the table and travels
// separately as the kit light's radius.
CorvaInputLightFalloffTable* EnlightenRuntimeManager::GetLightFalloffTable()
{
    if (m_FalloffTable == nullptr)
    {
        m_FalloffTable = CORVA_NEW(CorvaInputLightFalloffTable, kMemGI)(kMemGI);
        float* data = m_FalloffTable->GetData();
        for (int i = 0; i < 16; ++i)
        {
            const float d = Enlighten::kFalloffTableDistances[i];
            data[i] = LightAttenuation(d * d).x;
        }
    }
    return m_FalloffTable;
}

AtlasedSystem* EnlightenRuntimeManager::FindAtlasedSystem(const Geo::GeoGuid& kitId) const
{
    const auto it = m_AtlasedSystems.find(kitId);
    return it != m_AtlasedSystems.end() ? it->second : nullptr;
}

// Takes a percentage of the processors, rounded down and kept between 1 and the processor count.
// With 8 processors, 25 percent gives 2 threads; with 4 processors, 10 percent gives 0.4, which
// truncates to 0 and is raised to 1. Missing graphics settings count as 0 percent, so one thread
// remains.
int32_t EnlightenRuntimeManager::GetWorkerThreadCount(int32_t processorCount)
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int32_t usage = graphics != nullptr ? graphics->GetTierSettings().realtimeGICPUUsage : 0;
    const float fraction = std::clamp(float(usage) / 100.0f, 0.0f, 1.0f);
    const int32_t n = std::max(1, processorCount);
    return std::max(1, std::min(n, int32_t(float(n) * fraction)));
}

// --- Loading -----------------------------------------------------------------------------------

bool EnlightenRuntimeManager::LoadSystemData(const char* folder, const Hash128& hash)
{
    // Each reader's pointer is stored whether or not its read succeeded, so that Destroy below can
    // free whatever was loaded. The read stands to the left of "&& ok" so that it still runs after
    // an earlier file has failed.
    RadiosityData data;
    bool ok = true;
    GIInputWorkspaceFile iws;
    ok = ReadGIDataFile(iws, folder, hash, -1, false) && ok;
    data.inputWorkspace = iws.data;
    GIVisibilityFile vis;
    ok = ReadGIDataFile(vis, folder, hash, -1, false) && ok;
    data.visibilityData = vis.data;
    GIRadSystemCoreFile rsc;
    if (ReadGIDataFile(rsc, folder, hash, -1, false))
    {
        data.system = rsc.data;
        GIRGBXTextureFile rgb;
        GIChartMapFile ecm;
        // Two separate results, so that a failed texture read does not skip the chart map. Both
        // files are read only when the system core could be read.
        const bool rgbRead = ReadGIDataFile(rgb, folder, hash, -1, false);
        data.rgbx = rgb.data;
        const bool ecmRead = ReadGIDataFile(ecm, folder, hash, -1, false);
        data.chartMap = ecm.data;
        ok = rgbRead && ecmRead && ok;
    }
    else
        ok = false;
    GIMaterialDataFile caw;
    ok = ReadGIDataFile(caw, folder, hash, -1, false) && ok;
    data.materialData = caw.data;
    if (!ok)
    {
        // A system with any file missing stays out whole: nothing of it is kept.
        data.Destroy();
        LogReportFormat(kLogModeError, 0, "Failed loading Enlighten system data for hash: 0x%s",
                        GIHashText(hash).c_str());
        return false;
    }
    m_SystemData[hash] = data;
    // The hash waits in this list until UpdateGIData has an update manager and moves it to
    // m_LoadedSystems. Until then the data is in the map but does not count as loaded.
    m_SystemsLoadedThisTime.push_back(hash);
    return true;
}

// Needs both the core and the positions file. When the second one fails, the core read before it
// is freed here, as nothing has taken it over yet. Only a complete pair reaches the map.
bool EnlightenRuntimeManager::LoadProbeSetData(const char* folder, const Hash128& hash)
{
    GIRadProbeSetCoreFile rpc;
    if (!ReadGIDataFile(rpc, folder, hash, -1, false))
        return false;
    GIProbePositionsFile pos;
    if (!ReadGIDataFile(pos, folder, hash, -1, false))
    {
        Enlighten::FreeRadProbeSetCore(rpc.data);
        return false;
    }
    ProbeSetData data;
    data.core = rpc.data;
    data.positions = pos.data;
    m_ProbeSetData[hash] = data;
    m_ProbeSetsLoadedThisTime.push_back(hash);
    return true;
}

// The hash is passed by value on purpose of lifetime: the destructor passes the key stored in the
// map entry itself, and that key is still needed for the two lists after the entry has been
// erased. An unknown hash is harmless and only leads to searches that find nothing.
void EnlightenRuntimeManager::UnloadSystemData(Hash128 hash)
{
    auto it = m_SystemData.find(hash);
    if (it != m_SystemData.end())
    {
        // The kit's worker may still be reading this data, so it has to finish before the buffers
        // are freed.
        FlushUpdateManager();
        it->second.Destroy();
        m_SystemData.erase(it);
    }
    dynamic_array<Hash128> keys(kMemTempAlloc);
    keys.push_back(hash);
    m_LoadedSystems.Erase(keys);
    // A hash loaded but not yet moved to the loaded set must go from this list as well, or
    // UpdateGIData would later record it as loaded with no data behind it.
    m_SystemsLoadedThisTime.erase(std::remove(m_SystemsLoadedThisTime.begin(), m_SystemsLoadedThisTime.end(), hash),
                                  m_SystemsLoadedThisTime.end());
}

// Same steps and same order as UnloadSystemData: flush, free, erase the entry, then drop the hash
// from the loaded set and from the list of fresh loads. By value for the same reason, since the
// destructor passes a key out of the map.
void EnlightenRuntimeManager::UnloadProbeSetData(Hash128 hash)
{
    auto it = m_ProbeSetData.find(hash);
    if (it != m_ProbeSetData.end())
    {
        FlushUpdateManager();
        it->second.Destroy();
        m_ProbeSetData.erase(it);
    }
    dynamic_array<Hash128> keys(kMemTempAlloc);
    keys.push_back(hash);
    m_LoadedProbeSets.Erase(keys);
    m_ProbeSetsLoadedThisTime.erase(
        std::remove(m_ProbeSetsLoadedThisTime.begin(), m_ProbeSetsLoadedThisTime.end(), hash),
        m_ProbeSetsLoadedThisTime.end());
}

// Leaves the index empty when the scene has no light probes, so nothing from an earlier scene can
// be found in it.
static void BuildGIProbeSetIndex(ProbeSetIndex& index)
{
    index.clear();
    const LightmapSettings* settings = GetLightmapSettings();
    if (const LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr)
        BuildProbeSetIndex(probes->GetData(), index);
}


// Derives the data folder from the scene path: "Assets/Levels/Cave.scene" becomes
// "Assets/Levels/GI/Cave". An unknown scene gives an empty folder, with which UpdateGIData reads
// no files but still brings the kit in line with the current mapping.
void EnlightenRuntimeManager::LoadSceneGI(int32_t sceneHandle)
{
    core::string path;
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
    {
        if (const SceneRecord* scene = scenes->GetSceneByHandle(sceneHandle))
        {
            path = scene->path;
            const BuildSettings* build = GetBuildSettingsPtr();
            // For a scene that is part of the build, the path in the build settings takes
            // precedence over the one in the scene record.
            if (scene->buildIndex >= 0 && build != nullptr)
                path = build->GetScenePath(scene->buildIndex);
        }
    }
    core::string folder;
    if (!path.empty())
    {
        const size_t slash = path.find_last_of('/');
        const core::string directory = slash == core::string::npos ? core::string() : path.substr(0, slash);
        core::string file = slash == core::string::npos ? path : path.substr(slash + 1);
        const size_t dot = file.find_last_of('.');
        if (dot != core::string::npos)
            file = file.substr(0, dot);
        folder = directory + "/GI/" + file;
    }
    UpdateGIData(folder.c_str());
}

// Brings loaded data, kit objects and published textures in line with the scene's mapping. The
// order matters: load what is missing, take unwanted objects out of the kit, free their data, and
// publish once the systems have their textures. Data that is already loaded and still wanted is
// not read again, and without lightmap settings everything counts as unwanted.
void EnlightenRuntimeManager::UpdateGIData(const char* folder)
{
    FlushUpdateManager();
    LightmapSettings* settings = GetLightmapSettings();
    m_WantedSystems.Clear();
    m_WantedProbeSets.Clear();
    if (settings != nullptr)
    {
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        for (const EnlightenSystemInformation& system : mapping.GetSystems())
            m_WantedSystems.Insert(system.radiositySystemHash);
        for (const Hash128& probeSet : mapping.GetProbesets())
            m_WantedProbeSets.Insert(probeSet);
    }
    const bool hasFolder = folder != nullptr && folder[0] != '\0';
    if (hasFolder)
    {
        for (const Hash128& hash : m_WantedSystems.GetSorted())
            if (m_SystemData.find(hash) == m_SystemData.end())
                LoadSystemData(folder, hash);
        for (const Hash128& hash : m_WantedProbeSets.GetSorted())
            if (m_ProbeSetData.find(hash) == m_ProbeSetData.end())
                LoadProbeSetData(folder, hash);
    }

    LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    const size_t probeCount = probes != nullptr ? probes->GetProbeCount() : 0;
    // The array is rebuilt when the number of probes changes or when the wanted probe sets differ
    // from the loaded ones. Resizing can move it, and the kit holds raw pointers into it.
    if (probeCount != m_ProbeOutput.size() ||
        m_WantedProbeSets.GetContentHash() != m_LoadedProbeSets.GetContentHash())
    {
        FlushUpdateManager();
        // The kit's probe sets write into the array: none may keep its old
        // place (they are added again below).
        const SortedHashSet<Hash128> none;
        // False keeps the loaded probe set data, so the sets can be added again without reading
        // their files.
        if (m_UpdateManager != nullptr)
            SyncProbeSets(none, false);
        m_ProbeOutput.clear();
        m_ProbeOutput.resize(probeCount, SphericalHarmonicsL2());
    }

    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    if (m_UpdateManager == nullptr)
        return;

    // Removes systems that are no longer wanted together with their data, and adds the wanted ones
    // that were just loaded. Wanted systems whose files could not be read are reported by
    // AddSystem and stay out.
    SyncSystems(m_WantedSystems, true);
    SyncProbeSets(m_WantedProbeSets, true);

    for (const Hash128& hash : m_SystemsLoadedThisTime)
        m_LoadedSystems.Insert(hash);
    for (const Hash128& hash : m_ProbeSetsLoadedThisTime)
        m_LoadedProbeSets.Insert(hash);
    m_SystemsLoadedThisTime.clear();
    m_ProbeSetsLoadedThisTime.clear();

    // The hashes are gathered first because UnloadSystemData erases from the map that this loop
    // walks. What turns up here is data that was loaded but is not wanted, for instance because
    // its system was never added and so was not removed above.
    dynamic_array<Hash128> unwanted(kMemTempAlloc);
    for (const auto& [hash, data] : m_SystemData)
        if (m_WantedSystems.Find(hash) == nullptr)
            unwanted.push_back(hash);
    for (const Hash128& hash : unwanted)
        UnloadSystemData(hash);
    unwanted.clear();
    for (const auto& [hash, data] : m_ProbeSetData)
        if (m_WantedProbeSets.Find(hash) == nullptr)
            unwanted.push_back(hash);
    for (const Hash128& hash : unwanted)
        UnloadProbeSetData(hash);

    // By now the loaded sets hold only wanted hashes that have data. When the first sync added all
    // of them, this finds no difference and returns at once; otherwise it tries the missing ones
    // again.
    SyncSystems(m_LoadedSystems, false);
    SyncProbeSets(m_LoadedProbeSets, false);

    if (probes != nullptr && probeCount != 0)
        probes->SetRealtimeCoefficients(m_ProbeOutput.data(), m_ProbeOutput.size());

    const GISettings* gi = GetGISettings();
    if (gi != nullptr && gi->m_EnableRealtimeLightmaps)
    {
        RequestAllAlbedoUpdates();
        // A key of all ones differs from the default key, which UpdateEnvironment uses when there
        // is no realtime environment. The next frame therefore sees a change in either case and
        // sends or clears the environment anew.
        m_EnvironmentKey = Hash128(~uint64_t(0), ~uint64_t(0));
    }
    PublishOutputs();
}

// Writes one entry per system of the mapping, in the mapping's order, so that entry i belongs to
// system i. That is why a system without textures still gets an entry, filled with black, rather
// than being skipped. Only a missing lightmap is reported; the other two slots turn black
// silently.
void EnlightenRuntimeManager::PublishOutputs()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const TextureID black = builtintex::GetBlackTextureID();
    dynamic_array<RealtimeLightmapEntry> entries(kMemTempAlloc);
    for (const EnlightenSystemInformation& system : settings->GetEnlightenSceneMapping().GetSystems())
    {
        Texture2D* slots[3];
        for (int32_t slot = 0; slot < 3; ++slot)
            slots[slot] = GetSystemTexture(system.radiositySystemHash, slot);
        if (slots[0] == nullptr)
            LogReportFormat(kLogModeWarning, 0, "GI output for inputsystem: %s (%s) is missing.",
                            GIHashText(system.inputSystemHash).c_str(), GIHashText(system.radiositySystemHash).c_str());
        RealtimeLightmapEntry entry;
        entry.lightmap = slots[0] != nullptr ? slots[0]->GetTextureID() : black;
        entry.directionality = slots[1] != nullptr ? slots[1]->GetTextureID() : black;
        entry.rgbx = slots[2] != nullptr ? slots[2]->GetTextureID() : black;
        entries.push_back(entry);
    }
    settings->SetRealtimeLightmaps(entries.data(), entries.size());
}

// Live systems are keyed by kit id, so finding one by its data hash takes a walk over
// m_KitToDataHash. Null for a slot outside 0 to 2, a hash with no live system, a system not bound
// to an atlas, or a texture that no longer resolves.
Texture2D* EnlightenRuntimeManager::GetSystemTexture(const Hash128& systemHash, int32_t slot) const
{
    if (slot < 0 || slot > 2)
        return nullptr;
    for (const auto& [kitId, dataHash] : m_KitToDataHash)
    {
        if (dataHash != systemHash)
            continue;
        const AtlasedSystem* system = FindAtlasedSystem(kitId);
        if (system == nullptr || system->binding.atlasSet == nullptr)
            return nullptr;
        return PPtr<Texture2D>(system->binding.atlasSet->textures[slot]).Resolve();
    }
    return nullptr;
}

// An output is ready when solved content was written and no upload is pending. Right after a solve
// both flags are 1, so the answer is still false; it turns true once UploadOutputs has cleared the
// upload flag. Slots without a live texture do not count, nor does slot 1 when the lightmaps mode
// is 0. With no systems the result is true.
bool EnlightenRuntimeManager::AreAllOutputsReady() const
{
    const LightmapSettings* settings = GetLightmapSettings();
    const bool directional = settings != nullptr && settings->GetLightmapsMode() != 0;
    for (const auto& [kitId, system] : m_AtlasedSystems)
    {
        const AtlasTextureSet* set = system->binding.atlasSet;
        if (set == nullptr)
            continue;
        for (int32_t slot = 0; slot < 3; ++slot)
        {
            if (slot == 1 && !directional)
                continue;
            if (set->textures[slot] == 0 || PPtr<Texture2D>(set->textures[slot]).Resolve() == nullptr)
                continue;
            if (set->needsUpload[slot].load(std::memory_order_acquire) != 0 ||
                set->contentWritten[slot].load(std::memory_order_acquire) == 0)
                return false;
        }
    }
    return true;
}

// --- Synchronising the kit ---------------------------------------------------------------------

void EnlightenRuntimeManager::SetAllUpdateCounters()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->SetAllUpdateCounters(-1);
}

// Compares what the kit has with the wanted hashes and applies only the difference; if there is
// none, the kit is left alone. An empty wanted set removes everything. With unloadRemoved false
// the loaded data survives, which lets RecreateUpdateManager add the same systems to a new
// manager. An update manager must exist whenever there is a difference.
void EnlightenRuntimeManager::SyncSystems(const SortedHashSet<Hash128>& wanted, bool unloadRemoved)
{
    dynamic_array<GIAddedObject> removed(kMemTempAlloc);
    dynamic_array<Hash128> added(kMemTempAlloc);
    if (SortedHashSet<GIAddedObject>::Difference(m_AddedSystems, wanted, removed, added) == 0)
        return;
    dynamic_array<Hash128> removedKeys(kMemTempAlloc);
    for (const GIAddedObject& entry : removed)
    {
        // The system leaves the kit before its data is unloaded, because it was created on that
        // data's input workspace and visibility data.
        m_UpdateManager->RemoveSystem(entry.kitId);
        m_AtlasedSystems.erase(entry.kitId);
        m_KitToDataHash.erase(entry.kitId);
        removedKeys.push_back(entry.dataHash);
        if (unloadRemoved)
            UnloadSystemData(entry.dataHash);
    }
    m_AddedSystems.Erase(removedKeys);
    // The kit id is still empty here; AddSystem learns it from the kit once the system has been
    // allocated.
    for (const Hash128& hash : added)
        AddSystem(GIAddedObject{hash, Geo::GeoGuid()});
    SetAllUpdateCounters();
}

// Creates the kit system, binds its outputs to atlas textures and records it in the lookup tables.
// Each failure is logged and returns before m_AddedSystems is touched, so the hash still counts as
// missing and the next sync that wants it tries again.
void EnlightenRuntimeManager::AddSystem(const GIAddedObject& entry)
{
    const core::string hashText = GIHashText(entry.dataHash);
    auto found = m_SystemData.find(entry.dataHash);
    if (found == m_SystemData.end() || found->second.inputWorkspace == nullptr || found->second.system == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "Error adding Enlighten system data: %s. RadiosityData is missing.",
                        hashText.c_str());
        return;
    }
    RadiosityData& data = found->second;
    // The core and the input workspace must name the same system.
    Enlighten::CpuSystem* system = data.system->systemId == data.inputWorkspace->systemId
                                       ? m_UpdateManager->AllocateSystem(data.inputWorkspace, data.visibilityData)
                                       : nullptr;
    if (system == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "Error adding Enlighten system %s: Failed to allocate system.",
                        hashText.c_str());
        return;
    }
    const Geo::GeoGuid kitId = system->GetId();
    if (!m_UpdateManager->AddSystem(system))
    {
        // After the removal the system is released here only if the manager does not list this
        // same object under the id, so one that the manager still holds is not freed under it.
        m_UpdateManager->RemoveSystem(kitId);
        if (m_UpdateManager->FindSystem(kitId) != system)
            system->Release();
        LogReportFormat(kLogModeError, 0, "Error adding Enlighten system %s: Failed to add system to manager.",
                        hashText.c_str());
        return;
    }
    // This cast is valid only as long as the manager's AllocateSystem hands out AtlasedSystem
    // objects. A manager that creates another kind of system would break the binding below.
    AtlasedSystem* atlased = static_cast<AtlasedSystem*>(system);
    const int32_t width = data.system->outputWidth;
    const int32_t height = data.system->outputHeight;
    Enlighten::IGpuTexture* textures[2] = {nullptr, nullptr};
    // The kit solves into outputs 0 and 1. An output for which no texels could be acquired keeps a
    // null texture and the other one goes on. Only output 0 follows the irradiance format; output
    // 1 is RGBM in either case. The updater passes the texel address on, so solved values land
    // directly in the atlas image.
    for (int32_t output = 0; output < 2; ++output)
    {
        const int32_t rowBytes = GetSystemOutputRowBytes(GIHashOfGuid(kitId), output);
        uint8_t* texels =
            AcquireSystemOutputTexture(m_AtlasSets, GIHashOfGuid(kitId), width, height, data.rgbx, atlased->binding, output);
        if (texels == nullptr)
            continue;
        const int32_t kitFormat = output == 0 && m_IrradianceFormat == kTexFormatRGB9e5Float
                                      ? Enlighten::kGpuTextureFormatRGB9E5
                                      : Enlighten::kGpuTextureFormatRGBM;
        textures[output] = CorvaGPUTexture::Create(CorvaGPUTextureUpdater::Create(
            kitFormat, rowBytes, width, height, texels, GetActiveColorSpace(), output));
    }
    const int32_t format = m_IrradianceFormat == kTexFormatRGB9e5Float ? Enlighten::kSolutionFormatRGB9E5
                                                                       : Enlighten::kSolutionFormatRGBM;
    Enlighten::RadSystemSolutionSpace* space =
        m_UpdateManager->AllocateSolutionSpace(*system, data.system, textures[0], textures[1], format);
    if (space == nullptr)
    {
        m_UpdateManager->RemoveSystem(kitId);
        LogReportFormat(kLogModeError, 0, "Error adding Enlighten system %s: Failed to allocate system solution space.",
                        hashText.c_str());
        return;
    }
    system->SetSolutionSpace(space);
    // Goes through the worker's command queue instead of a direct call. The id is the one under
    // which UpdateEnvironment sets the environment, so the system picks up that light.
    EnqueueSetSystemParameter(m_UpdateManager->GetWorker(), kitId, &Enlighten::BaseSystem::SetEnvironmentId,
                              m_EnvironmentId);
    // Recorded only now that every step has worked. The pending meta pass makes the next Update
    // that gets that far render the system's albedo and emission, and the notice is armed again
    // because new outputs have yet to be solved.
    m_AddedSystems.Insert(GIAddedObject{entry.dataHash, kitId});
    m_AtlasedSystems[kitId] = atlased;
    m_KitToDataHash[kitId] = entry.dataHash;
    InsertSortedUniqueGuid(m_PendingMetaPass, kitId);
    m_OutputsReadyNoticePending = true;
}

// Counterpart of SyncSystems for probe sets, with the same meaning of unloadRemoved. A set that
// cannot be added is skipped and the loop goes on, so one bad set does not keep the others out.
// Skipped sets are not recorded and are tried again by a later sync.
void EnlightenRuntimeManager::SyncProbeSets(const SortedHashSet<Hash128>& wanted, bool unloadRemoved)
{
    dynamic_array<GIAddedObject> removed(kMemTempAlloc);
    dynamic_array<Hash128> added(kMemTempAlloc);
    if (SortedHashSet<GIAddedObject>::Difference(m_AddedProbeSets, wanted, removed, added) == 0)
        return;
    dynamic_array<Hash128> removedKeys(kMemTempAlloc);
    for (const GIAddedObject& entry : removed)
    {
        m_UpdateManager->RemoveProbeSet(entry.kitId);
        m_ProbeSets.erase(entry.kitId);
        m_KitToDataHash.erase(entry.kitId);
        removedKeys.push_back(entry.dataHash);
        if (unloadRemoved)
            UnloadProbeSetData(entry.dataHash);
    }
    m_AddedProbeSets.Erase(removedKeys);
    ProbeSetIndex index(kMemTempAlloc);
    // The index is built once for the whole batch, and only when there is something to add. It
    // tells at which light probe a set's results begin.
    if (!added.empty())
        BuildGIProbeSetIndex(index);
    for (const Hash128& hash : added)
    {
        const core::string hashText = GIHashText(hash);
        auto found = m_ProbeSetData.find(hash);
        if (found == m_ProbeSetData.end() || found->second.core == nullptr)
        {
            LogReportFormat(kLogModeError, 0, "Error adding Enlighten probeset %s: Data not available.",
                            hashText.c_str());
            continue;
        }
        const int32_t first = FindProbeSet(index, hash);
        // The scene's light probes do not contain this set, so there is no place for its results.
        if (first < 0)
            continue;
        Enlighten::RadProbeSetCore* core = found->second.core;
        // The kit writes straight into m_ProbeOutput, so a set must fit from its first probe on:
        // starting at 90 with 20 probes in an array of 100 gives 110 and is refused. The sum is
        // formed in 64 bits so that large values cannot wrap, and a negative probe count is taken
        // as zero.
        if (int64_t(first) + int64_t(std::max(0, core->numProbes)) > int64_t(m_ProbeOutput.size()))
        {
            LogReportFormat(kLogModeError, 0,
                            "Error adding Enlighten probe set %s: its %d probes do not fit the scene's light probes.",
                            hashText.c_str(), core->numProbes);
            continue;
        }
        // Nine is the number of spherical harmonics coefficients per colour channel at L2. The
        // output pointer leads into m_ProbeOutput, which must not be resized while the set is in
        // the kit; UpdateGIData removes all probe sets before it does so.
        Enlighten::CpuProbeSet* probeSet =
            m_UpdateManager->AllocateProbeSet(core, 9, m_ProbeOutput.empty() ? nullptr : m_ProbeOutput[first].sh);
        if (probeSet == nullptr)
        {
            LogReportFormat(kLogModeError, 0, "Error adding Enlighten probe set: Failed to allocate probe set %s.",
                            hashText.c_str());
            continue;
        }
        if (!m_UpdateManager->AddProbeSet(probeSet))
        {
            probeSet->Release();
            LogReportFormat(kLogModeError, 0,
                            "Error adding Enlighten probe set: Failed to add probe set %s to update manager.",
                            hashText.c_str());
            continue;
        }
        const Geo::GeoGuid kitId = probeSet->GetId();
        EnqueueSetProbeSetParameter(m_UpdateManager->GetWorker(), kitId, &Enlighten::BaseProbeSet::SetEnvironmentId,
                                    m_EnvironmentId);
        // The stored counter starts at 0, so UploadOutputs reports a change as soon as the probe
        // set's own counter has another value.
        m_ProbeSets[kitId] = ProbeSetEntry{probeSet, 0};
        m_KitToDataHash[kitId] = hash;
        m_AddedProbeSets.Insert(GIAddedObject{hash, kitId});
    }
    SetAllUpdateCounters();
}

// Replaces the update manager while keeping the loaded data, since a new worker count, irradiance
// format or lightmaps mode needs a manager built for it. On the first call from UpdateGIData there
// is nothing to remove. If the kit cannot create a manager the pointer stays null, Update then
// does nothing, and the next UpdateGIData tries again.
void EnlightenRuntimeManager::RecreateUpdateManager()
{
    const SortedHashSet<Hash128> none;
    if (m_UpdateManager != nullptr)
    {
        SyncSystems(none, false);
        SyncProbeSets(none, false);
        m_UpdateManager->Flush();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // A new manager knows no lights and no environment. Forgetting what was sent to the old one
    // makes the next UpdateLights and UpdateEnvironment see everything as new.
    m_Lights.Clear();
    m_Lights.MarkDirty();
    m_CollectedLights.clear_dealloc();
    m_EnvironmentKey = Hash128();

    const LightmapSettings* settings = GetLightmapSettings();
    const int32_t lightmapsMode = settings != nullptr ? settings->GetLightmapsMode() : 0;
    Enlighten::UpdateManagerProperties properties;
    properties.m_IrradianceOutputFormat =
        m_IrradianceFormat == kTexFormatRGB9e5Float ? Enlighten::kSolutionFormatRGB9E5 : Enlighten::kSolutionFormatRGBM;
    properties.m_CubemapOutputFormat = 0;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = lightmapsMode == 1 ? 1 : 0;
    properties.m_ProbeSetUpdateMode = 4;
    properties.m_WorkerThreadAffinity = -1;
    // Remembered so that Update can notice when either value changes and rebuild.
    m_BuiltForIrradianceFormat = m_IrradianceFormat;
    m_BuiltForLightmapsMode = lightmapsMode;

    m_WorkerThreadCount = GetWorkerThreadCount(m_ProcessorCount);
    properties.m_ThreadGroup = CORVA_NEW(HLRTThreadGroup, kMemGI)(m_WorkerThreadCount);
    m_UpdateManager = HLRTManager::Create(properties);
    if (m_UpdateManager == nullptr)
        return;
    // Forced, because the cached properties may equal the settings although this manager has not
    // received them.
    UpdateWorkerProperties(true);
    // Adds back what was loaded before. Hashes read during the current UpdateGIData are not in
    // these sets yet and are added by that method after this one returns.
    SyncSystems(m_LoadedSystems, false);
    SyncProbeSets(m_LoadedProbeSets, false);
}

// --- Albedo ------------------------------------------------------------------------------------

// Gamma to linear as the kit's emission wants it; above 1 (HDR colours) a
// plain power.
static float GIEmissionGammaToLinear(float v)
{
    // The standard sRGB curve up to 1: 0.5 gives about 0.214, and values up to 0.04045 lie on the
    // straight part, which also takes negative input. Above 1 the power applies, so 2 gives about
    // 4.59.
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}

// Sets one emissive colour for a renderer without rendering its materials. The renderer leads to
// its system in the mapping, and the system's radiosity hash to the loaded data. The colour goes
// into the dynamic material workspace and the cluster values are rebuilt from it. The kit gets
// them with the next albedo update. False when the renderer belongs to no loaded system or the kit
// refuses the colour.
bool EnlightenRuntimeManager::UpdateRendererEmission(int32_t rendererInstanceID, const ColorRGBAf& colour)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* renderer = mapping.FindRenderer(rendererInstanceID);
    if (renderer == nullptr || renderer->systemId < 0 || size_t(renderer->systemId) >= mapping.GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(renderer->systemId)];
    auto dataIt = m_SystemData.find(system.radiositySystemHash);
    if (dataIt == m_SystemData.end() || !dataIt->second.CreateRuntimeBuffers())
        return false;
    RadiosityData& data = dataIt->second;
    const float linear[3] = {GIEmissionGammaToLinear(colour.r), GIEmissionGammaToLinear(colour.g),
                             GIEmissionGammaToLinear(colour.b)};
    const uint32_t lookupBytes = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(*data.materialData);
    // A scratch workspace for this one call, freed right after it. When the kit asks for zero
    // bytes none is allocated and null is passed.
    void* lookup = lookupBytes != 0 ? Geo::GeoAlloc(lookupBytes, 16, "MaterialGuidsLookupWorkspace") : nullptr;
    const Geo::GeoGuid instance{renderer->instanceHash.u64[0], renderer->instanceHash.u64[1]};
    const bool set = Enlighten::SetMaterialEmissiveColour(*data.materialData, data.dynamicMaterialWorkspace, lookup,
                                                          instance, linear);
    Geo::GeoFree(lookup);
    if (!set || !data.BuildEmissiveBuffer())
        return false;
    // Two hashes of the same system are in use here: the radiosity hash found the data above,
    // while the queue needs the input system hash, which serves as the kit id.
    InsertSortedUniqueGuid(m_AlbedoUpdates, Geo::GeoGuid{system.inputSystemHash.u64[0], system.inputSystemHash.u64[1]});
    return true;
}

// Only queues the renderer's system; the next Update that is not held up by a running solve sends
// it. True means queued, not that the kit has accepted the data.
bool EnlightenRuntimeManager::RequestAlbedoUpdate(int32_t rendererInstanceID)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const Hash128 hash = settings->GetEnlightenSceneMapping().GetInputSystemHashOfRenderer(rendererInstanceID);
    if (!hash.IsValid())
        return false;
    InsertSortedUniqueGuid(m_AlbedoUpdates, Geo::GeoGuid{hash.u64[0], hash.u64[1]});
    return true;
}

void EnlightenRuntimeManager::RequestAllAlbedoUpdates()
{
    for (const auto& [kitId, system] : m_AtlasedSystems)
        InsertSortedUniqueGuid(m_AlbedoUpdates, kitId);
}

// Renders the albedo and emission of a system's renderers into its texel images, then builds the
// cluster values and queues the system for IssueAlbedoUpdate. It has to run before Update walks
// m_AlbedoUpdates, so that the result is sent in the same frame.
void EnlightenRuntimeManager::RenderSystemAlbedo(const Geo::GeoGuid& kitId)
{
    const auto hashIt = m_KitToDataHash.find(kitId);
    if (hashIt == m_KitToDataHash.end())
        return;
    auto dataIt = m_SystemData.find(hashIt->second);
    if (dataIt == m_SystemData.end() || !dataIt->second.CreateRuntimeBuffers() || dataIt->second.materialData == nullptr)
        return;
    RadiosityData& data = dataIt->second;
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const Hash128 inputHash = GIHashOfGuid(kitId);
    const int32_t systemIndex = mapping.FindSystemIndex(inputHash);
    dynamic_array<GIMetaRendererEntry> entries(kMemTempAlloc);
    if (systemIndex >= 0)
    {
        const EnlightenRendererInformation* renderers = mapping.GetRendererOfSystem(systemIndex);
        const uint32_t count = mapping.GetRendererCountOfSystem(systemIndex);
        for (uint32_t i = 0; renderers != nullptr && i < count; ++i)
        {
            GIMetaRendererEntry entry;
            entry.instanceID = renderers[i].renderer.GetInstanceID();
            entry.scaleOffset = renderers[i].dynamicLightmapSTInSystem;
            Vector4f chunk;
            // A terrain chunk covers part of a terrain, so its own scale and offset are combined
            // with those of the renderer: scales multiply, offsets add. A scale of 0.8 with a
            // chunk scale of 0.5 gives 0.4, and offsets of 0.1 and 0.25 give 0.35.
            if (mapping.GetTerrainChunkScaleOffset(entry.instanceID, inputHash, chunk))
                entry.scaleOffset = Vector4f(entry.scaleOffset.x * chunk.x, entry.scaleOffset.y * chunk.y,
                                             entry.scaleOffset.z + chunk.z, entry.scaleOffset.w + chunk.w);
            entries.push_back(entry);
        }
    }
    const int32_t width = data.system->outputWidth;
    const int32_t height = data.system->outputHeight;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // One temporary buffer serves both passes. The images in data are overwritten only after a
    // pass has succeeded, so a failed render leaves the previous contents in place.
    uint32_t* buffer = static_cast<uint32_t*>(CORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    // The size passed is twice the output on each side, while the buffer holds only width times
    // height texels of 4 bytes. For a 64 x 32 output that is a 128 x 64 render and 8192 bytes of
    // result.
    bool ok = RenderGIAlbedo(width * 2, height * 2, entries.data(), entries.size(), buffer, 1, 1, kGIMetaAlbedo,
                             true, nullptr);
    if (ok)
        std::memcpy(data.albedoTextureData, buffer, bytes);
    // Emission is rendered only while realtime lightmaps are enabled. Otherwise the image is
    // zeroed, so that emission from an earlier pass does not stay in the solution.
    const GISettings* gi = GetGISettings();
    if (ok && gi != nullptr && gi->m_EnableRealtimeLightmaps)
    {
        ok = RenderGIEmission(width * 2, height * 2, entries.data(), entries.size(), buffer, 1, 1,
                              kGIMetaRealtimeEmission, true, nullptr);
        if (ok)
            std::memcpy(data.emissiveTextureData, buffer, bytes);
    }
    else if (ok)
        std::memset(data.emissiveTextureData, 0, bytes);
    CORVA_FREE(kMemTempAlloc, buffer);
    if (!ok)
        return;
    if (Enlighten::BuildClusterAlbedoBuffer(*data.materialData, data.albedoTextureData, width, height,
                                            data.albedoBuffer) &&
        data.BuildEmissiveBuffer())
        InsertSortedUniqueGuid(m_AlbedoUpdates, kitId);
}

// Number of clusters the kit will read values for. A workspace without sample clusters counts each
// 24 units of sample data as a cluster of its own, so a length of 240 gives 10.
static int32_t GIClusterCount(const Enlighten::InputWorkspace& workspace)
{
    return workspace.sampleClusters.length != 0 ? workspace.clusterSampleCounts.GetCount()
                                                : int32_t(workspace.samples.length / 24);
}

// Sends a system's cluster values to the kit. They are rebuilt from the texel images as
// RenderSystemAlbedo last left them and from the material workspace, which includes colours set by
// UpdateRendererEmission; nothing is rendered here. False when the system has no loaded data, its
// buffers cannot be made or the command cannot be queued.
bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Geo::GeoGuid& kitId)
{
    const auto hashIt = m_KitToDataHash.find(kitId);
    if (hashIt == m_KitToDataHash.end())
        return false;
    auto dataIt = m_SystemData.find(hashIt->second);
    if (dataIt == m_SystemData.end() || !dataIt->second.CreateRuntimeBuffers())
        return false;
    RadiosityData& data = dataIt->second;
    // The kit reads one value per cluster of the system.
    if (data.materialData == nullptr || int32_t(data.materialData->numClusters) != GIClusterCount(*data.inputWorkspace))
        return false;
    const int32_t width = data.system->outputWidth;
    const int32_t height = data.system->outputHeight;
    if (!Enlighten::BuildClusterAlbedoBuffer(*data.materialData, data.albedoTextureData, width, height,
                                             data.albedoBuffer) ||
        !data.BuildEmissiveBuffer())
        return false;
    // The record carries pointers to the buffers in data, not the values themselves, so those
    // buffers must outlive the kit's use of them.
    Enlighten::SystemAlbedoData albedo;
    albedo.albedo = data.albedoBuffer;
    albedo.emissive = data.emissiveBuffer;
    return EnqueueSetSystemAlbedoData(m_UpdateManager->GetWorker(), kitId, &Enlighten::BaseSystem::SetAlbedoData,
                                      albedo);
}

// --- The frame update --------------------------------------------------------------------------

void EnlightenRuntimeManager::UpdateEnvironment()
{
    // Does work only when the environment's hash has changed since the last call. Without a
    // realtime environment the key is the default one, which leads to clearing whatever the kit
    // still has.
    const GISettings* gi = GetGISettings();
    const bool realtime = gi != nullptr && gi->UsesRealtimeEnvironment();
    const Hash128 key = realtime ? ComputeGIEnvironmentHash() : Hash128();
    if (key == m_EnvironmentKey)
        return;
    bool sent = false;
    if (key.IsValid())
    {
        // The buffer is kept between updates and replaced only when the resolution changes its
        // size. A resolution of 16 needs 256 times 96, which is 24576 bytes.
        const size_t bytes = size_t(m_EnvironmentResolution) * size_t(m_EnvironmentResolution) * 96;
        if (bytes != m_EnvironmentBufferBytes)
        {
            CORVA_FREE(kMemGI, m_EnvironmentBuffer);
            m_EnvironmentBuffer = static_cast<float*>(CORVA_MALLOC_ALIGNED(kMemGI, bytes, 16));
            m_EnvironmentBufferBytes = bytes;
            std::memset(m_EnvironmentBuffer, 0, bytes);
        }
        if (RenderGIEnvironment(m_EnvironmentResolution, m_EnvironmentBuffer))
            sent = m_UpdateManager->SetEnvironment(m_EnvironmentId, m_EnvironmentResolution, m_EnvironmentBuffer);
    }
    // Taken when there is no realtime environment, when rendering failed and when the kit refused
    // the image alike. Clearing keeps the solver from going on with light from an outdated
    // environment.
    if (!sent)
        m_UpdateManager->ClearEnvironment(m_EnvironmentId);
    m_UpdateManager->RefreshEnvironment();
    // Stored after a failure too, so a failing environment is not rendered again each frame but
    // only once its hash changes.
    m_EnvironmentKey = key;
}

static float GIKitChannel(float v)
{
    return GammaToLinearSpace(v);
}

// Tells the kit which lights appeared, vanished or changed. The kit knows a light by its
// signature, a hash of its properties, so a changed light shows up as one removal under the old
// signature and one addition under the new one. A frame in which no light has changed ends at one
// of the early returns.
void EnlightenRuntimeManager::UpdateLights()
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    CollectGILights(lights, 0x10000u, false, true, 0);
    dynamic_array<GILightEntry> collected(kMemTempAlloc);
    collected.reserve(lights.size());
    for (Light* light : lights)
    {
        GISignatureBuilder signature;
        signature.hash = ComputeGILightSignature(*light);
        // The bake output is added to the signature, so a light whose bake output changes counts
        // as changed even if the rest stayed the same.
        signature.AddValue(uint32_t(light->GetLightData().GetBakeOutput()));
        collected.push_back(GILightEntry{signature.hash, light->GetInstanceID(), 0});
    }
    // A cheap test first: the same entries in the same order as last time mean no change. It
    // compares raw bytes, so the whole entry has to be filled in the same way each time.
    if (collected.size() == m_CollectedLights.size() &&
        (collected.empty() ||
         std::memcmp(collected.data(), m_CollectedLights.data(), collected.size() * sizeof(GILightEntry)) == 0))
        return;
    m_CollectedLights.assign(collected.begin(), collected.end());
    SortedHashSet<GILightEntry> current(kMemTempAlloc);
    for (const GILightEntry& entry : collected)
        current.Insert(entry);
    // The lights may have been collected in another order. The sorted sets then still match, and
    // nothing is sent.
    if (current.GetContentHash() == m_Lights.GetContentHash())
        return;
    dynamic_array<GILightEntry> removed(kMemTempAlloc);
    dynamic_array<GILightEntry> added(kMemTempAlloc);
    if (SortedHashSet<GILightEntry>::Difference(m_Lights, current, removed, added) == 0)
        return;
    dynamic_array<Hash128> removedKeys(kMemTempAlloc);
    for (const GILightEntry& entry : removed)
    {
        m_UpdateManager->RemoveLight(Geo::GeoGuid{entry.signature.u64[0], entry.signature.u64[1]});
        removedKeys.push_back(entry.signature);
    }
    m_Lights.Erase(removedKeys);

    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const bool linearIntensity = graphics != nullptr && graphics->GetLightsUseLinearIntensity();
    for (const GILightEntry& entry : added)
    {
        // Recorded even if the light is skipped below, for example for having no bounce intensity.
        // It then counts as known and is not looked at again until its signature changes.
        m_Lights.Insert(entry);
        Light* light = nullptr;
        for (Light* candidate : lights)
            if (candidate->GetInstanceID() == entry.instanceID)
                light = candidate;
        if (light == nullptr)
            continue;
        light->EnsureTransformUpToDate();
        const SharedLightData& data = light->GetLightData();
        // Area lights and lights without bounce add nothing through this path and are not sent.
        if (data.type == kLightArea || data.bounceIntensity == 0.0f)
            continue;
        // Lights keep the runtime's falloff table in their record.
        if ((data.type == kLightPoint || data.type == kLightSpot) && data.falloffTable == nullptr)
        {
            CorvaInputLightFalloffTable* table = GetLightFalloffTable();
            // The light's record keeps the pointer, so it gets a reference of its own.
            table->Retain();
            light->GetWritableLightData().falloffTable = table;
        }
        // Fetched after the write above, so the new falloff table is seen whichever object
        // GetWritableLightData wrote to.
        const SharedLightData& record = light->GetLightData();
        float colour[4];
        // In linear mode the final colour only needs the bounce factor. Otherwise intensity and
        // bounce are multiplied into the colour before the conversion: colour 0.5, intensity 2 and
        // bounce 0.5 convert the value 0.5. Alpha is scaled but not converted.
        if (linearIntensity)
        {
            const ColorRGBAf c = record.finalColor;
            colour[0] = c.r * record.bounceIntensity, colour[1] = c.g * record.bounceIntensity;
            colour[2] = c.b * record.bounceIntensity, colour[3] = c.a * record.bounceIntensity;
        }
        else
        {
            const float scale = record.intensity * record.bounceIntensity;
            colour[0] = GIKitChannel(record.color.r * scale);
            colour[1] = GIKitChannel(record.color.g * scale);
            colour[2] = GIKitChannel(record.color.b * scale);
            colour[3] = record.color.a * scale;
        }
        // A NaN or infinity is replaced by 0, since it would otherwise spread through the bounced
        // light of later solves.
        for (float& c : colour)
            c = std::isfinite(c) ? c : 0.0f;
        const Geo::GeoGuid id{entry.signature.u64[0], entry.signature.u64[1]};
        const Matrix4x4f& frame = record.localToWorld;
        const Vector3f position = frame.GetPosition();
        const Vector3f forward = frame.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
        const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
        // A range the kit can use: finite and not negative.
        const float range = std::isfinite(record.range) ? std::max(0.0f, record.range) : 0.0f;
        const float* table = record.falloffTable != nullptr ? record.falloffTable->GetData() : nullptr;
        switch (record.type)
        {
        case kLightDirectional:
        {
            Enlighten::DirectionalLight kit{};
            std::memcpy(kit.colour, colour, sizeof(colour));
            kit.direction[0] = finite(forward.x), kit.direction[1] = finite(forward.y);
            kit.direction[2] = finite(forward.z);
            Enlighten::EnqueueCommand(m_UpdateManager->GetWorker(),
                                      Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>(kit, id, 0, 0, 0));
            break;
        }
        case kLightPoint:
        {
            Enlighten::PointLight kit{};
            std::memcpy(kit.colour, colour, sizeof(colour));
            kit.position[0] = finite(position.x), kit.position[1] = finite(position.y);
            kit.position[2] = finite(position.z), kit.position[3] = 1.0f;
            kit.radius = range;
            kit.falloffTable = table;
            Enlighten::EnqueueCommand(m_UpdateManager->GetWorker(),
                                      Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(kit, id, 0, 0, 0));
            break;
        }
        case kLightSpot:
        {
            Enlighten::Spotlight kit{};
            std::memcpy(kit.colour, colour, sizeof(colour));
            kit.position[0] = finite(position.x), kit.position[1] = finite(position.y);
            kit.position[2] = finite(position.z), kit.position[3] = 1.0f;
            kit.direction[0] = finite(forward.x), kit.direction[1] = finite(forward.y);
            kit.direction[2] = finite(forward.z);
            kit.radius = range;
            // The clamp to 179 degrees keeps the half angle below 90, where the tangent has no
            // finite value. A 60 degree spot has an outer half angle of 30, with cosine 0.866. Its
            // tangent 0.577 times 0.71875 is 0.415, which gives an inner half angle of about 22.5
            // degrees with cosine 0.924. The inner cone therefore lies inside the outer one.
            const float spotAngle = std::isfinite(record.spotAngle) ? std::clamp(record.spotAngle, 0.0f, 179.0f) : 0.0f;
            const float outer = spotAngle * 0.5f * 3.14159265f / 180.0f;
            const float cone = 2.0f * std::atan(std::tan(outer) * 0.71875f);
            kit.cosOuterAngle = std::cos(outer);
            kit.cosInnerAngle = std::cos(cone * 0.5f);
            kit.falloffTable = table;
            Enlighten::EnqueueCommand(m_UpdateManager->GetWorker(),
                                      Enlighten::UpdateLightCommandGeneric<Enlighten::Spotlight>(kit, id, 0, 0, 0));
            break;
        }
        default:
            break;
        }
    }
}

// Sends the solver settings when one differs from what was sent last, or when forced. Without GI
// settings all three scales are 1. After sending, the update counters are reset so that existing
// systems take the new values into account. Needs an update manager.
void EnlightenRuntimeManager::UpdateWorkerProperties(bool force)
{
    const GISettings* gi = GetGISettings();
    const float indirect = gi != nullptr ? gi->m_IndirectOutputScale : 1.0f;
    const float bounce = gi != nullptr ? gi->m_BounceScale : 1.0f;
    const float coherence = gi != nullptr ? gi->m_TemporalCoherenceThreshold : 1.0f;
    if (!force && indirect == m_WorkerProperties.indirectOutputScale && bounce == m_WorkerProperties.bounceScale &&
        coherence == m_WorkerProperties.temporalCoherenceThreshold && (m_WorkerProperties.flags & 0x40) == 0 &&
        m_WorkerProperties.mode == 2)
        return;
    m_WorkerProperties.indirectOutputScale = indirect;
    m_WorkerProperties.bounceScale = bounce;
    m_WorkerProperties.temporalCoherenceThreshold = coherence;
    m_WorkerProperties.value4 = 0.2f;
    m_WorkerProperties.flags = uint8_t(m_WorkerProperties.flags & ~0x40);
    m_WorkerProperties.mode = 2;
    m_UpdateManager->SetWorkerProperties(m_WorkerProperties);
    SetAllUpdateCounters();
}

// Uploads the atlas images that the last solve wrote and finds out whether probe results changed.
// probesChanged is only ever set to true, so the caller has to start it at false. Must run while
// the worker is idle.
void EnlightenRuntimeManager::UploadOutputs(bool& probesChanged)
{
    bool outputChanged = false;
    for (auto& [hash, set] : m_AtlasSets)
    {
        for (int32_t slot = 0; slot < 3; ++slot)
        {
            // Reads and clears the flag in one step; the acquire pairs with the release store in
            // AtlasedSystem::OnSolutionCompleted and makes the texels visible here. Systems that
            // share an atlas raise the same flag, so their results go up in one upload.
            if (set->needsUpload[slot].exchange(0, std::memory_order_acq_rel) == 0)
                continue;
            if (Texture2D* texture = PPtr<Texture2D>(set->textures[slot]).Resolve())
                texture->UpdateImageDataDontTouchMipmap();
            outputChanged = true;
        }
    }
    for (auto& [kitId, entry] : m_ProbeSets)
    {
        const int32_t counter = entry.probeSet->GetUpdateCounter();
        if (counter != entry.lastCounter)
        {
            entry.lastCounter = counter;
            probesChanged = true;
        }
    }
    if (outputChanged)
        ++m_OutputUploadCounter;
}

// Systems hold references on their set while they are alive, so a count of zero or less means that
// none writes into it any more. A set whose release is refused stays in the map and is tried again
// on a later frame.
void EnlightenRuntimeManager::ReleaseUnusedAtlasSets()
{
    for (auto it = m_AtlasSets.begin(); it != m_AtlasSets.end();)
    {
        if (it->second->referenceCount.load(std::memory_order_acquire) <= 0 && ReleaseAtlasTextureSet(it->second))
            it = m_AtlasSets.erase(it);
        else
            ++it;
    }
}

// One frame of realtime GI. It does nothing while realtime lightmaps are disabled or no update
// manager exists. Queued albedo requests and pending meta passes keep waiting in their lists as
// long as the method returns early.
void EnlightenRuntimeManager::Update()
{
    const GISettings* gi = GetGISettings();
    if (gi == nullptr || !gi->m_EnableRealtimeLightmaps || m_UpdateManager == nullptr)
        return;
    const LightmapSettings* settings = GetLightmapSettings();
    const int32_t lightmapsMode = settings != nullptr ? settings->GetLightmapsMode() : 0;
    // Each of these values was fixed when the manager was built, so a change takes a new manager
    // rather than a setting on the old one.
    if (GetWorkerThreadCount(m_ProcessorCount) != m_WorkerThreadCount ||
        m_IrradianceFormat != m_BuiltForIrradianceFormat || lightmapsMode != m_BuiltForLightmapsMode)
        RecreateUpdateManager();
    // While a solve is still running the whole frame is skipped, because the worker may be writing
    // the images that would be uploaded.
    if (m_UpdateManager == nullptr || m_UpdateManager->IsUpdateInProgress())
        return;

    // The worker is idle here: what its last solve wrote is complete, so the
    // images go up whole before the next solve starts writing them.
    bool probesChanged = false;
    UploadOutputs(probesChanged);
    ReleaseUnusedAtlasSets();
    if (probesChanged)
        EngineCallbacks::Get().lightProbesChanged.Invoke();
    // Fires once each time systems have been added, after the last of the outputs that count has
    // been uploaded. AddSystem arms the flag again.
    if (m_OutputsReadyNoticePending && AreAllOutputsReady())
    {
        m_OutputsReadyNoticePending = false;
        GetGIOutputsReadyNotice().Invoke();
    }

    // Comes before the albedo loop below, because RenderSystemAlbedo appends the systems it has
    // rendered to m_AlbedoUpdates.
    for (const Geo::GeoGuid& kitId : m_PendingMetaPass)
        RenderSystemAlbedo(kitId);
    m_PendingMetaPass.clear();
    UpdateEnvironment();
    UpdateLights();
    UpdateWorkerProperties(false);
    if (!m_AlbedoUpdates.empty())
    {
        // A system whose update fails is logged and dropped with the rest when the list is
        // cleared; it is sent again only after a new request.
        for (const Geo::GeoGuid& kitId : m_AlbedoUpdates)
            if (!IssueAlbedoUpdate(kitId))
                LogReport(kLogModeError, "Failed to issue albedo update.");
        ++m_AlbedoUpdateCounter;
        m_AlbedoUpdates.clear();
    }
    // Last, so that the changes queued above are in place before the solve starts.
    m_UpdateManager->Update();
}

// --- Start-up and cleanup ----------------------------------------------------------------------

static EnlightenRuntimeManager* s_EnlightenRuntime = nullptr;

// The function-local static is constructed on first use, so callers can register regardless of the
// order in which modules are initialised.
CallbackArray<>& GetGIOutputsReadyNotice()
{
    static CallbackArray<> s_Notice;
    return s_Notice;
}

static void RefreshReflectionProbesForGI()
{
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->RefreshAllNow();
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return s_EnlightenRuntime;
}

// Runs once the graphics capabilities are known. Any format other than RGB9e5 becomes RGBA32,
// which the rest of the runtime treats as RGBM. If a manager was already built for the other
// format, the next Update replaces it.
static void ChooseGIIrradianceFormat()
{
    if (s_EnlightenRuntime != nullptr)
        s_EnlightenRuntime->SetIrradianceFormat(
            GetGIOutputTextureFormat(0) == kTexFormatRGB9e5Float ? kTexFormatRGB9e5Float : kTexFormatRGBA32);
}

static void EnlightenRuntimeUpdatePhase()
{
    if (s_EnlightenRuntime != nullptr)
        s_EnlightenRuntime->Update();
}

// Safe to call twice, as the second call returns at once. Kit services are installed before the
// manager is created. If another function holds the player-loop slot it is left in place: the
// runtime exists and can load data, but its Update is not called from the loop.
void InitializeEnlightenRuntime()
{
    if (s_EnlightenRuntime != nullptr)
        return;
    InstallGIKitServices();
    s_EnlightenRuntime = CORVA_NEW(EnlightenRuntimeManager, kMemGI)();
    SetIEnlighten(s_EnlightenRuntime);
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Register(&ChooseGIIrradianceFormat);
    GetGIOutputsReadyNotice().Register(&RefreshReflectionProbesForGI);
    PlayerLoopFunction& slot = GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate];
    if (slot == nullptr)
        slot = &EnlightenRuntimeUpdatePhase;
    else
        LogReportFormat(kLogModeError, 0, "GI: player-loop slot %d is taken; realtime GI is not updated.",
                        kPlayerLoopSlotGIUpdate);
}

// Undoes InitializeEnlightenRuntime. The slot and the global interface are cleared only if they
// still point at this runtime, so something set by others is left alone. The kit services go last
// because the manager's destructor still calls into the kit.
void CleanupEnlightenRuntime()
{
    if (s_EnlightenRuntime == nullptr)
        return;
    PlayerLoopFunction& slot = GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate];
    if (slot == &EnlightenRuntimeUpdatePhase)
        slot = nullptr;
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Unregister(&ChooseGIIrradianceFormat);
    GetGIOutputsReadyNotice().Unregister(&RefreshReflectionProbesForGI);
    if (GetIEnlighten() == s_EnlightenRuntime)
        SetIEnlighten(nullptr);
    CORVA_DELETE(s_EnlightenRuntime, kMemGI);
    s_EnlightenRuntime = nullptr;
    RemoveGIKitServices();
}

static void EnlightenModuleExtraHook()
{
}

// Start-up and cleanup run through the module hooks, so registering does not create the runtime
// yet.
void RegisterEnlightenModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&EnlightenModuleExtraHook);
    callbacks.moduleInitializeHooks.Register(&InitializeEnlightenRuntime);
    callbacks.moduleCleanupHooks.Register(&CleanupEnlightenRuntime);
}
