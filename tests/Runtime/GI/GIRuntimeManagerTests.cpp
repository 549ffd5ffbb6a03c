/*
 * Runs the realtime GI runtime without a graphics device, from data files in a memory file system
 * to the texels, probes and lights that come out. A test writes a small plane system, maps it into
 * the lightmap settings and calls UpdateGIData, which loads what the mapping names and drops what
 * it no longer does. Frames then runs updates and waits for the worker after each, so results can
 * be read without racing it. The settings objects, the light manager and the runtime are global
 * state, which the fixture sets up before each test and takes down after it. The last test stands
 * apart and covers the sorted set type and its difference.
 */
#include "Platform/GIKit/EnlightenSolver.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataStreams.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/SortedHashSet.h"
#include "Runtime/GI/GIDataBlocks.h"
#include "Runtime/GI/GISignatures.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tools/DataBuilder/GIDataWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace giruntime
{
const char* const kFolder = "mem:/Scenes/GI/Level";

// The hash and tag together form the file name, so the hash must be the one the mapping later
// gives the runtime. A failed ASSERT leaves only this helper; the calling test runs on.
void PutGIFile(const Hash128& hash, const char* tag, const std::vector<uint8_t>& bytes)
{
    const std::string path =
        std::string(kFolder) + "/" + MakeGIFileName(hash, MakeGIDataExtension(tag, -1).c_str()).c_str();
    FileAccessor file;
    ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionWrite, 0)) << path;
    uint64_t written = 0;
    file.Write(bytes.size(), bytes.data(), &written);
    file.Close();
}

// A w x h plane system of one cluster at height 0, normals up, one sample
// per output texel.
struct PlaneSystem
{
    // Names the files and goes into the mapping as the radiosity hash. The textures are looked up
    // by this hash too.
    Hash128 dataHash;
    // The id stored inside the workspace and core data, mapped as the input system hash.
    // FindAtlasedSystem goes by this one, not by dataHash.
    Hash128 kitHash;
    int32_t size = 4;
    // The instance its one cluster belongs to; none when invalid.
    Hash128 instance;

    Geo::GeoGuid KitId() const { return Geo::GeoGuid{kitHash.u64[0], kitHash.u64[1]}; }

    // Without the core only the "rsc" file is left out; all others are still written, so a load
    // finds a system that is partly there.
    void Write(bool withCore = true) const
    {
        gidata::InputWorkspaceDesc iws;
        iws.system = {kitHash.u64[0], kitHash.u64[1]};
        // Samples run along x first, then z: with size 4, sample 6 sits at (2, 0, 1). All of them
        // go to cluster 0.
        for (int32_t i = 0; i < size * size; ++i)
        {
            iws.samples.push_back({float(i % size), 0.0f, float(i / size), 0.0f, 1.0f, 0.0f});
            iws.sampleClusters.push_back(0);
        }
        iws.clusterBounds.push_back({0, 0, 0, float(size), 0, float(size)});
        iws.clusterSampleCounts.push_back(uint32_t(size * size));
        PutGIFile(dataHash, "iws", gidata::WriteInputWorkspace(iws));
        PutGIFile(dataHash, "vis", gidata::WriteVisibilityData({1, 2, 3, 4}));
        gidata::SystemCoreDesc core;
        core.system = iws.system;
        core.outputWidth = size;
        core.outputHeight = size;
        core.numSamples = size * size;
        // Texel i takes sample i, which works because the output has exactly as many texels as
        // there are samples.
        for (int32_t i = 0; i < size * size; ++i)
            core.texelSamples.push_back(i);
        if (withCore)
            PutGIFile(dataHash, "rsc", gidata::WriteSystemCore(core));
        PutGIFile(dataHash, "rgb", gidata::WriteRGBXTexture(size, size, std::vector<uint32_t>(size_t(size * size), 0x00FF8040u)));
        PutGIFile(dataHash, "ecm", gidata::WriteFloatBuffer(size, size, std::vector<float>(size_t(size * size), 0.0f)));
        gidata::MaterialDataDesc material;
        material.albedoWidth = uint32_t(size);
        material.albedoHeight = uint32_t(size);
        material.clusterTexels = {0};
        material.clusterWeights = {1.0f};
        // With an invalid instance the list stays empty, and the loaded system then has no cluster
        // that a renderer's emission could be matched to.
        if (instance.IsValid())
            material.clusterInstances = {{instance.u64[0], instance.u64[1]}};
        PutGIFile(dataHash, "caw", gidata::WriteMaterialData(material));
    }
};

// The two hashes differ in both words, so code that mixes them up finds nothing instead of passing
// by chance. MakePlane(1) gives 0x2001 for the data and 0x1001 for the kit.
PlaneSystem MakePlane(uint64_t n)
{
    PlaneSystem plane;
    plane.dataHash = Hash128(0x2000 + n, 0xBBBB);
    plane.kitHash = Hash128(0x1000 + n, 0xAAAA);
    return plane;
}

// Holds the global state a test needs and puts back what it replaced. The runtime pointer is
// borrowed: CleanupEnlightenRuntime ends its life, so a test that cleans up has to fetch it again.
class GIRuntime : public testing::Test
{
protected:
    void SetUp() override
    {
        lightmaps = NewTestObject<LightmapSettings>();
        render = NewTestObject<RenderSettings>();
        graphics = NewTestObject<GraphicsSettings>();
        // A runtime another test's start-up left: begin from a fresh one.
        CleanupEnlightenRuntime();
        CreateFileSystem();
        GetFileSystem()->Mount(GetFileSystem()->GetMemoryHandler());
        CreateLightManager();
        // The capability is forced on so that the output format, and with it the texel decoding in
        // these tests, does not depend on the machine. TearDown restores the old value.
        m_HadRGB9e5 = GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float];
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float] = true;
        SetGameManager(kManagerLightmapSettings, lightmaps);
        render->m_AmbientMode = kAmbientFlat;
        render->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        SetGameManager(kManagerRenderSettings, render);
        SetGameManager(kManagerGraphicsSettings, graphics);
        lightmaps->GetGISettings().m_EnableRealtimeLightmaps = true;
        lightmaps->GetGISettings().m_EnableBakedLightmaps = false;
        lightmaps->SetLightmapsMode(0);
        // The slot is emptied before start-up, so a function found there afterwards was put there
        // by the runtime.
        m_SlotBefore = GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate];
        GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate] = nullptr;
        InitializeEnlightenRuntime();
        // The runtime chooses its irradiance format when this event is raised, so it has to come
        // after the capability is set and the runtime has started.
        EngineCallbacks::Get().graphicsCapabilitiesKnown.Invoke();
        runtime = GetEnlightenRuntimeManager();
        ASSERT_NE(runtime, nullptr);
        // A fixed count makes the thread numbers in the tests independent of the machine: 50
        // percent of 4 is 2 workers.
        runtime->SetProcessorCount(4);
    }
    void TearDown() override
    {
        // The lights go first, while the runtime and the light manager they were used with still
        // exist.
        m_Lights.clear();
        CleanupEnlightenRuntime();
        GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate] = m_SlotBefore;
        for (Object* object : std::vector<Object*>{lightmaps, render, graphics})
            DestroySingleObject(object);
        SetGameManager(kManagerLightmapSettings, nullptr);
        SetGameManager(kManagerRenderSettings, nullptr);
        SetGameManager(kManagerGraphicsSettings, nullptr);
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float] = m_HadRGB9e5;
        DestroyLightManager();
        GetFileSystem()->Unmount(GetFileSystem()->GetMemoryHandler());
        DestroyFileSystem();
    }

    // Maps the plane into the atlas (made on first use) at the offset.
    void Map(const PlaneSystem& plane, const Hash128& atlasHash, int32_t x, int32_t y, int32_t atlasSize = 16)
    {
        EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
        int32_t atlasIndex = -1;
        // Atlases are told apart by hash alone. A second system with the same hash joins the
        // existing atlas, and its atlasSize argument is then ignored.
        for (size_t i = 0; i < mapping.GetSystemAtlases().size(); ++i)
            if (mapping.GetSystemAtlases()[i].atlasHash == atlasHash)
                atlasIndex = int32_t(i);
        if (atlasIndex < 0)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = atlasSize;
            atlas.atlasHash = atlasHash;
            // The index the system pushed below is about to get, since that system is not in the
            // list yet.
            atlas.firstSystemId = int32_t(mapping.GetSystems().size());
            mapping.GetSystemAtlases().push_back(atlas);
            atlasIndex = int32_t(mapping.GetSystemAtlases().size() - 1);
        }
        EnlightenSystemInformation system;
        system.atlasIndex = atlasIndex;
        system.atlasOffsetX = x;
        system.atlasOffsetY = y;
        system.inputSystemHash = plane.kitHash;
        system.radiositySystemHash = plane.dataHash;
        mapping.GetSystems().push_back(system);
    }

    // The light lives on the heap, so the returned reference stays valid when later calls grow the
    // vector. The fixture owns it until TearDown.
    Light& MakeLight(int32_t id, int32_t type, const Vector3f& position)
    {
        m_Lights.push_back(std::make_unique<Light>(kMemDefault, id, nullptr));
        Light& light = *m_Lights.back();
        SharedLightData& data = light.GetWritableLightData();
        data.type = type;
        data.localToWorld.SetTranslate(position);
        // Derived values are computed from the data written above, before the light is enabled.
        // Tests that change colour, angle or range afterwards call Precalc again.
        light.Precalc();
        light.SetEnabled(true);
        return light;
    }

    // Frames until the worker has caught up with each (the state query
    // would skip the frame otherwise).
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            runtime->Update();
            // Fetched anew after each Update, because Update may rebuild the manager. Before the
            // first UpdateGIData there is none, and the frame consists of Update alone.
            if (runtime->GetUpdateManager() != nullptr)
                runtime->GetUpdateManager()->Flush();
        }
    }

    // Copies the entries out before releasing the acquired shared data, so the result stays usable
    // whatever the settings publish next.
    std::vector<RealtimeLightmapEntry> Published()
    {
        SharedLightmapSettingsData* shared = lightmaps->AcquireSharedData();
        std::vector<RealtimeLightmapEntry> entries(shared->realtimeLightmaps.begin(), shared->realtimeLightmaps.end());
        shared->Release();
        return entries;
    }

    LightmapSettings* lightmaps = nullptr;
    RenderSettings* render = nullptr;
    GraphicsSettings* graphics = nullptr;
    EnlightenRuntimeManager* runtime = nullptr;
    std::vector<std::unique_ptr<Light>> m_Lights;
    LogCapture m_Log;
    bool m_HadRGB9e5 = false;
    PlayerLoopFunction m_SlotBefore = nullptr;
};

TEST_F(GIRuntime, StartUpInstallsTheInterfaceAndThePhaseAndCleanupRemovesThem)
{
    EXPECT_EQ(GetIEnlighten(), runtime);
    EXPECT_NE(GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate], nullptr);
    EXPECT_EQ(runtime->GetIrradianceFormat(), kTexFormatRGB9e5Float);
    // With the capability gone, raising the event again must switch the runtime to the RGBA32
    // fallback.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float] = false;
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Invoke();
    EXPECT_EQ(runtime->GetIrradianceFormat(), kTexFormatRGBA32);
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float] = true;
    EXPECT_EQ(runtime->GetUpdateManager(), nullptr) << "made on the first UpdateGIData";
    CleanupEnlightenRuntime();
    EXPECT_EQ(GetIEnlighten(), nullptr);
    EXPECT_EQ(GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate], nullptr);
    EXPECT_EQ(GetEnlightenRuntimeManager(), nullptr);
    // Told of the capabilities after cleanup: nothing to tell.
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Invoke();
    // Started again so that the fixture's pointer refers to a live runtime when the test ends.
    InitializeEnlightenRuntime();
    runtime = GetEnlightenRuntimeManager();
    ASSERT_NE(runtime, nullptr);
}

TEST_F(GIRuntime, FirstLoadWithoutGIDataBuildsTheThreadsAndFramesReturnAtOnce)
{
    // Even with realtime lightmaps off and no folder, UpdateGIData creates the manager and its
    // worker thread; only the frames have nothing to do.
    lightmaps->GetGISettings().m_EnableRealtimeLightmaps = false;
    runtime->UpdateGIData("");
    ASSERT_NE(runtime->GetUpdateManager(), nullptr);
    EXPECT_EQ(m_Log.Count("Setting up 1 worker threads for Enlighten.\n"), 1u) << m_Log.Text();
    Frames(3);
    EXPECT_EQ(runtime->GetUpdateManager()->GetSolveCount(), 0u) << "realtime lightmaps off: the kit gets nothing";
}

TEST_F(GIRuntime, LoadAddsBindsAndPublishesThenAnEmptyMappingRemovesEverything)
{
    const PlaneSystem a = MakePlane(1), b = MakePlane(2);
    a.Write();
    b.Write();
    const Hash128 atlas(77, 77);
    Map(a, atlas, 0, 0);
    Map(b, atlas, 8, 8);
    runtime->UpdateGIData(kFolder);
    EXPECT_EQ(m_Log.Count("Failed loading"), 0u) << m_Log.Text();
    ASSERT_NE(runtime->GetUpdateManager(), nullptr);
    EXPECT_EQ(runtime->GetAddedSystemCount(), 2u);
    EXPECT_EQ(runtime->GetUpdateManager()->GetSystemCount(), 2u);
    ASSERT_EQ(runtime->GetAtlasSets().size(), 1u);
    AtlasTextureSet* set = runtime->GetAtlasSets().begin()->second;
    // Each system holds two references: 2 * 2 = 4 here, and 2 once b has gone.
    EXPECT_EQ(set->referenceCount.load(), 4) << "two systems of one atlas share one set";
    const std::vector<RealtimeLightmapEntry> published = Published();
    ASSERT_EQ(published.size(), 2u);
    Texture2D* irradiance = runtime->GetSystemTexture(a.dataHash, 0);
    ASSERT_NE(irradiance, nullptr);
    // Both entries name the same texture, because the two systems are regions of one atlas.
    EXPECT_EQ(published[0].lightmap.m_ID, irradiance->GetTextureID().m_ID);
    EXPECT_EQ(published[1].lightmap.m_ID, irradiance->GetTextureID().m_ID);
    EXPECT_EQ(runtime->GetPendingMetaPassCount(), 2u);
    // All bits set marks the environment as not yet sent; the next frame replaces it with the real
    // key.
    EXPECT_EQ(runtime->GetEnvironmentKey(), Hash128(~uint64_t(0), ~uint64_t(0)));

    // b leaves the mapping: the set keeps a's two references.
    lightmaps->GetEnlightenSceneMapping().GetSystems().pop_back();
    // The empty folder loads nothing new. The call still compares the loaded data with the
    // mapping, keeps a and drops b.
    runtime->UpdateGIData("");
    EXPECT_EQ(runtime->GetAddedSystemCount(), 1u);
    EXPECT_EQ(set->referenceCount.load(), 2);
    EXPECT_EQ(runtime->GetLoadedSystemCount(), 1u);

    // An empty mapping and folder: nothing is left; the next frame frees
    // the set nobody uses.
    lightmaps->GetEnlightenSceneMapping().GetSystems().clear();
    runtime->UpdateGIData("");
    EXPECT_EQ(runtime->GetAddedSystemCount(), 0u);
    EXPECT_EQ(runtime->GetLoadedSystemCount(), 0u);
    EXPECT_EQ(runtime->GetUpdateManager()->GetSystemCount(), 0u);
    EXPECT_TRUE(Published().empty());
    // Removing the last system only brings the references down; the set itself goes in the next
    // frame's update.
    Frames(1);
    EXPECT_TRUE(runtime->GetAtlasSets().empty());
}

TEST_F(GIRuntime, MissingCoreFileKeepsThatSystemOutAndTheOthersIn)
{
    const PlaneSystem good = MakePlane(3), bad = MakePlane(4);
    good.Write();
    bad.Write(false);
    Map(good, Hash128(1, 1), 0, 0);
    // Both systems share an atlas, so the good one has to survive a failing neighbour in its own
    // set.
    Map(bad, Hash128(1, 1), 4, 4);
    runtime->UpdateGIData(kFolder);
    // Two messages are expected for the one cause: first the load names the data hash it could not
    // complete, then adding the system names the part it lacks.
    EXPECT_EQ(m_Log.Count("Failed loading Enlighten system data for hash: 0x" +
                          std::string(Hash128ToString(bad.dataHash).c_str())),
              1u)
        << m_Log.Text();
    EXPECT_EQ(m_Log.Count("Error adding Enlighten system data: " + std::string(Hash128ToString(bad.dataHash).c_str()) +
                          ". RadiosityData is missing."),
              1u);
    EXPECT_EQ(runtime->GetAddedSystemCount(), 1u);
    // Looked up by kit id, the id written inside the files, and not by the hash that names them.
    EXPECT_NE(runtime->FindAtlasedSystem(good.KitId()), nullptr);
    EXPECT_EQ(runtime->FindAtlasedSystem(bad.KitId()), nullptr);
    // Its output is missing: warned, and black published.
    EXPECT_EQ(m_Log.Count("GI output for inputsystem: " + std::string(Hash128ToString(bad.kitHash).c_str()) + " (" +
                          std::string(Hash128ToString(bad.dataHash).c_str()) + ") is missing."),
              1u);
}

TEST_F(GIRuntime, ProbeOutputIsResizedAndProbeSetsOutsideTheIndexAreSkipped)
{
    LightProbes* probes = NewTestObject<LightProbes>();
    LightProbeData data;
    for (int i = 0; i < 3; ++i)
        data.positions.push_back(Vector3f(float(i), 1.0f, 0.0f));
    const Hash128 indexed(0x31, 0x31), outside(0x32, 0x32);
    // The record covers two probes starting at index 1, so probe 0 belongs to no set. The hash
    // named outside gets files and a mapping entry but no record here, which is what keeps it out.
    data.probeSets.push_back(LightProbeSetRecord{indexed, 1, 2});
    probes->SetData(std::move(data));
    probes->SetExpectedRealtimeCoefficientCount(3);
    lightmaps->SetLightProbes(probes);
    for (const Hash128& hash : {indexed, outside})
    {
        gidata::ProbeSetCoreDesc core;
        // The id inside the file is shifted by 0x100 from the hash that names the file, so the two
        // cannot be confused unnoticed.
        core.probeSet = {hash.u64[0] + 0x100, hash.u64[1]};
        core.numProbes = 2;
        core.coefficientsPerProbe = 9;
        core.probes = {{0, 1.0f}, {0, 1.0f}};
        PutGIFile(hash, "rpc", gidata::WriteProbeSetCore(core));
        PutGIFile(hash, "pos", gidata::WriteProbePositions(2, {{0, 0, 0, 1}, {1, 0, 0, 1}}));
        lightmaps->GetEnlightenSceneMapping().GetProbesets().push_back(hash);
    }
    // Cleared so that the search for "probe" below sees only what this load logs.
    m_Log.lines.clear();
    runtime->UpdateGIData(kFolder);
    EXPECT_EQ(runtime->GetProbeOutput().size(), 3u);
    EXPECT_EQ(runtime->GetAddedProbeSetCount(), 1u) << m_Log.Text();
    EXPECT_EQ(m_Log.Count("probe"), 0u) << "the probe set outside the index is skipped silently";
    // The probes object reads straight from the runtime's buffer, not from a copy. That buffer is
    // emptied at the end of the test, after the probes have been detached.
    EXPECT_EQ(probes->GetRealtimeCoefficients(), runtime->GetProbeOutput().data());

    // Solving writes probes 1 and 2 (the environment's constant term) and
    // the changed counter raises the light-probes event.
    int changes = 0;
    // The event takes a plain function pointer, so the lambda cannot capture the local counter and
    // reaches it through this static. The callback has to be unregistered before the counter goes
    // out of scope.
    static int* s_Changes = nullptr;
    s_Changes = &changes;
    void (*onChange)() = [] { ++*s_Changes; };
    EngineCallbacks::Get().lightProbesChanged.Register(onChange);
    Frames(3);
    EngineCallbacks::Get().lightProbesChanged.Unregister(onChange);
    EXPECT_GE(changes, 1);
    const float sky = GammaToLinearSpace(0.5f);
    EXPECT_EQ(runtime->GetProbeOutput()[0].sh[0], 0.0f) << "probe 0 belongs to no probe set";
    EXPECT_NEAR(runtime->GetProbeOutput()[1].sh[0], sky, 1e-3f);
    // With 9 coefficients a channel, index 18 = 2 * 9 is the constant term of the third channel.
    EXPECT_NEAR(runtime->GetProbeOutput()[2].sh[18], sky, 1e-3f);
    lightmaps->SetLightProbes(nullptr);
    runtime->UpdateGIData("");
    EXPECT_EQ(runtime->GetProbeOutput().size(), 0u);
    EXPECT_EQ(runtime->GetAddedProbeSetCount(), 0u);
    // Destroyed only after the settings have let go of the object and the runtime has reloaded
    // without it.
    DestroySingleObject(probes);
}

TEST_F(GIRuntime, FalloffTableIsMadeOnceFromTheAttenuation)
{
    CorvaInputLightFalloffTable* table = runtime->GetLightFalloffTable();
    // The same pointer must come back each time; the light test depends on it when it compares the
    // table address held by the worker. No GI data has to be loaded for this.
    EXPECT_EQ(runtime->GetLightFalloffTable(), table);
    const float expected[16] = {0, 0, 0.07932f, 0.12281f, 0.16918f, 0.21875f, 0.27184f, 0.32886f,
                                0.39024f, 0.45652f, 0.52830f, 0.60630f, 0.69136f, 0.78448f, 0.88688f, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(table->GetData()[i], expected[i], 1e-5f) << i;
}

TEST_F(GIRuntime, RequestsWithoutASystemAnswerFalse)
{
    // The mapping is empty, so the renderer id leads to no system. Both requests are turned down
    // and nothing is queued.
    EXPECT_FALSE(runtime->RequestAlbedoUpdate(12345));
    EXPECT_FALSE(runtime->UpdateRendererEmission(12345, ColorRGBAf(1, 1, 1, 1)));
    EXPECT_EQ(runtime->GetAlbedoUpdateListSize(), 0u);
}

// Decodes the shared-exponent format: three 9-bit mantissas from the low bits up, and a 5-bit
// exponent on top. The 24 is the exponent bias of 15 plus the 9 mantissa bits, so mantissa 256
// with exponent 16 gives 256 / 256 = 1.
float GIDecodedRed(uint32_t texel)
{
    return float(texel & 511u) * std::ldexp(1.0f, int(texel >> 27) - 24);
}
float GIDecodedGreen(uint32_t texel)
{
    return float((texel >> 9) & 511u) * std::ldexp(1.0f, int(texel >> 27) - 24);
}
float GIDecodedBlue(uint32_t texel)
{
    return float((texel >> 18) & 511u) * std::ldexp(1.0f, int(texel >> 27) - 24);
}

// Without a device the meta pass leaves albedo and emission black, so a
// texel shows the sky plus what the renderer's instance emits, linear.
TEST_F(GIRuntime, ARenderersEmissionReachesItsSystemsOutputInLinearSpace)
{
    PlaneSystem plane = MakePlane(9);
    // Set before Write, because the instance is stored in the material file.
    plane.instance = Hash128(0x77, 0x99);
    plane.Write();
    Map(plane, Hash128(9, 9), 0, 0);
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    // The lookup by renderer id uses a built index, so the system's renderer count and the index
    // map are renewed after each push.
    const auto addRenderer = [&](int32_t id, const Hash128& instance)
    {
        EnlightenRendererInformation renderer;
        renderer.renderer.SetInstanceID(id);
        renderer.systemId = 0;
        renderer.instanceHash = instance;
        mapping.GetRenderers().push_back(renderer);
        mapping.GetSystems()[0].rendererSize = uint32_t(mapping.GetRenderers().size());
        mapping.BuildRendererIndexMap();
    };
    addRenderer(700, plane.instance);
    addRenderer(701, Hash128(0x78, 0x99));
    runtime->UpdateGIData(kFolder);
    Frames(3);
    const float sky = GammaToLinearSpace(0.5f);
    Texture2D* irradiance = runtime->GetSystemTexture(plane.dataHash, 0);
    ASSERT_NE(irradiance, nullptr);
    // Reads the first texel of the atlas afresh on each call. The plane is mapped at (0, 0), so
    // that texel belongs to it.
    const auto texel = [&]
    {
        uint32_t value;
        std::memcpy(&value, irradiance->GetTextureData()->GetDataPtr(), 4);
        return value;
    };
    // The largest channel normally has a mantissa of at least 256, so one step is at most 1/256 of
    // its value. That gives the tolerance used here.
    EXPECT_NEAR(GIDecodedRed(texel()), sky, sky / 256.0f);

    EXPECT_FALSE(runtime->UpdateRendererEmission(701, ColorRGBAf(1, 1, 1, 1)))
        << "an instance with no cluster in the system";
    // A colour that is not a number is refused as well. The load's own request was used up by the
    // frames above, so the list is empty and would show any entry these two calls left.
    EXPECT_FALSE(runtime->UpdateRendererEmission(700, ColorRGBAf(std::nanf(""), 1, 1, 1)));
    EXPECT_EQ(runtime->GetAlbedoUpdateListSize(), 0u);

    // Red below the linear toe, green in the curve, blue above 1.
    ASSERT_TRUE(runtime->UpdateRendererEmission(700, ColorRGBAf(0.02f, 0.5f, 2.0f, 1)));
    EXPECT_EQ(runtime->GetAlbedoUpdateListSize(), 1u);
    Frames(3);
    // The added terms are 0.02 / 12.92 = 0.0015, about 0.214 for the curve at 0.5, and 2^2.2 =
    // 4.59 above 1, where a plain power replaces the curve.
    const float expected[3] = {sky + 0.02f / 12.92f, sky + std::pow((0.5f + 0.055f) / 1.055f, 2.4f),
                               sky + std::pow(2.0f, 2.2f)};
    // All three channels share the exponent that blue, the largest, needs. Red and green are
    // therefore stored in blue's steps, and their tolerance has to come from blue.
    EXPECT_NEAR(GIDecodedRed(texel()), expected[0], expected[2] / 256.0f);
    EXPECT_NEAR(GIDecodedGreen(texel()), expected[1], expected[2] / 256.0f);
    EXPECT_NEAR(GIDecodedBlue(texel()), expected[2], expected[2] / 256.0f);

    // The colour stays through the next albedo update.
    runtime->RequestAllAlbedoUpdates();
    Frames(3);
    EXPECT_NEAR(GIDecodedBlue(texel()), expected[2], expected[2] / 256.0f);
    ASSERT_TRUE(runtime->UpdateRendererEmission(700, ColorRGBAf(1, 1, 1, 1)));
    Frames(3);
    // White adds 1 to the sky alone: the new colour replaces the former one and does not add to
    // it.
    EXPECT_NEAR(GIDecodedGreen(texel()), sky + 1.0f, (sky + 1.0f) / 256.0f);
}

TEST_F(GIRuntime, MaterialDataWithoutInstancesTakesNoEmissionChange)
{
    // The plane's instance is left unset, so its material file lists no instances, while the
    // renderer below does carry one.
    const PlaneSystem plane = MakePlane(10);
    plane.Write();
    Map(plane, Hash128(10, 10), 0, 0);
    EnlightenRendererInformation renderer;
    renderer.renderer.SetInstanceID(702);
    renderer.systemId = 0;
    renderer.instanceHash = Hash128(0x77, 0x99);
    lightmaps->GetEnlightenSceneMapping().GetRenderers().push_back(renderer);
    lightmaps->GetEnlightenSceneMapping().GetSystems()[0].rendererSize = 1;
    lightmaps->GetEnlightenSceneMapping().BuildRendererIndexMap();
    EXPECT_FALSE(runtime->UpdateRendererEmission(702, ColorRGBAf(1, 1, 1, 1))) << "the system is not loaded yet";
    runtime->UpdateGIData(kFolder);
    // The system is loaded now, so this refusal has a different cause from the one before: no
    // cluster carries the renderer's instance.
    EXPECT_FALSE(runtime->UpdateRendererEmission(702, ColorRGBAf(1, 1, 1, 1)));
    EXPECT_EQ(runtime->GetAlbedoUpdateListSize(), 1u) << "only the load's own request";
}

TEST_F(GIRuntime, SolvedIrradianceReachesTheAtlasImage)
{
    const PlaneSystem plane = MakePlane(5);
    plane.Write();
    // Away from the origin, and with x and y different, so that a wrong offset or swapped axes
    // would show in the texel check.
    Map(plane, Hash128(5, 5), 4, 8);
    lightmaps->GetGISettings().m_IndirectOutputScale = 2.0f;
    runtime->UpdateGIData(kFolder);
    ASSERT_EQ(runtime->GetAddedSystemCount(), 1u);
    EXPECT_FALSE(runtime->AreAllOutputsReady());
    // Without a device the meta pass fails: the albedo stays black, so the
    // output is the sky alone.
    static int s_Ready = 0;
    // Reset because the static keeps its value when the test is repeated in one process.
    s_Ready = 0;
    void (*onReady)() = [] { ++s_Ready; };
    GetGIOutputsReadyNotice().Register(onReady);
    Frames(4);
    EXPECT_TRUE(runtime->AreAllOutputsReady());
    // Two more frames with the outputs already ready; the count below shows that they do not raise
    // the notice again.
    Frames(2);
    GetGIOutputsReadyNotice().Unregister(onReady);
    EXPECT_EQ(s_Ready, 1) << "raised once when the outputs first turned ready";
    EXPECT_GE(runtime->GetOutputUploadCounter(), 1u);
    Texture2D* irradiance = runtime->GetSystemTexture(plane.dataHash, 0);
    ASSERT_NE(irradiance, nullptr);
    const uint8_t* image = irradiance->GetTextureData()->GetDataPtr();
    // The output scale of 2 applies to the sky light as well.
    const float sky = GammaToLinearSpace(0.5f) * 2.0f;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint32_t texel;
            std::memcpy(&texel, image + (size_t(y) * 16 + size_t(x)) * 4, 4);
            // The system's 4 x 4 texels at offset (4, 8) cover x 4 to 7 and y 8 to 11. The first
            // one lies at byte (8 * 16 + 4) * 4 = 528.
            const bool inside = x >= 4 && x < 8 && y >= 8 && y < 12;
            if (!inside)
            {
                // A solve may write its own rectangle only; the rest of the atlas has to stay
                // zero.
                EXPECT_EQ(texel, 0u) << x << "," << y;
                continue;
            }
            const float scale = std::ldexp(1.0f, int(texel >> 27) - 24);
            EXPECT_NEAR(float(texel & 511u) * scale, sky, sky / 256.0f) << x << "," << y;
        }
}

TEST_F(GIRuntime, LightsAreDiffedBySignature)
{
    const PlaneSystem plane = MakePlane(6);
    plane.Write();
    Map(plane, Hash128(6, 6), 0, 0);
    runtime->UpdateGIData(kFolder);
    Light& point = MakeLight(11, kLightPoint, Vector3f(0, 2, 0));
    Light& area = MakeLight(12, kLightArea, Vector3f(0, 2, 0));
    Light& dark = MakeLight(13, kLightPoint, Vector3f(0, 2, 0));
    dark.GetWritableLightData().bounceIntensity = 0.0f;
    (void)area;
    Frames(1);
    // This reference holds throughout the test because no setting that rebuilds the manager is
    // changed here.
    Enlighten::UpdateManagerWorker& worker = runtime->GetUpdateManager()->GetWorker();
    EXPECT_EQ(worker.GetLights().size(), 1u) << "area and zero-bounce lights never reach the kit";
    // The point light and the zero-bounce one. The runtime keeps track of the latter although it
    // does not pass it to the kit.
    EXPECT_EQ(runtime->GetLightCount(), 2u) << "the area light has no realtime flag";
    const Geo::GeoGuid first = worker.GetLights()[0].id;
    ASSERT_NE(point.GetLightData().falloffTable, nullptr) << "the light took the runtime's table";
    EXPECT_EQ(worker.GetLights()[0].point.falloffTable, runtime->GetLightFalloffTable()->GetData());
    EXPECT_FLOAT_EQ(worker.GetLights()[0].point.radius, 10.0f);
    EXPECT_FLOAT_EQ(worker.GetLights()[0].point.colour[0], 1.0f);

    Frames(2);
    ASSERT_EQ(worker.GetLights().size(), 1u);
    // An equal id after two frames shows that the light was kept, since a changed light would come
    // back under a new id.
    EXPECT_EQ(worker.GetLights()[0].id, first) << "unchanged: nothing sent";

    Geo::GeoGuid previous = first;
    for (int frame = 0; frame < 3; ++frame)
    {
        // Red goes through 0.2, 0.3 and 0.4, so the light's signature differs in each frame.
        point.GetWritableLightData().color.r = 0.2f + 0.1f * float(frame);
        point.Precalc();
        Frames(1);
        // The count has to stay at 1: a replacement that left the old kit light in place would
        // light the scene twice.
        ASSERT_EQ(worker.GetLights().size(), 1u) << "the old light is retired";
        EXPECT_NE(worker.GetLights()[0].id, previous) << "a new kit light each frame";
        // The kit receives linear colour, while the light stores it in gamma space.
        EXPECT_NEAR(worker.GetLights()[0].point.colour[0], GammaToLinearSpace(point.GetLightData().color.r), 1e-6f);
        previous = worker.GetLights()[0].id;
    }

    // A spot light's cone for the kit.
    Light& spot = MakeLight(14, kLightSpot, Vector3f(0, 3, 0));
    spot.GetWritableLightData().spotAngle = 60.0f;
    // The square of this range is 1e60, far beyond what a float can hold. The radius that reaches
    // the kit still has to be finite.
    spot.GetWritableLightData().range = 1e30f;
    spot.Precalc();
    Frames(1);
    const Enlighten::StoredLight* kitSpot = nullptr;
    // The pointer kept here goes into the worker's own list, so no frame may run between this
    // search and the checks.
    for (const Enlighten::StoredLight& light : worker.GetLights())
        if (light.type == Enlighten::kLightTypeSpot)
            kitSpot = &light;
    ASSERT_NE(kitSpot, nullptr);
    // The light stores the full cone angle in degrees; the kit's cosines are for half of it, 30
    // degrees in radians.
    const float half = 30.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(kitSpot->spot.cosOuterAngle, std::cos(half), 1e-5f);
    // The inner cone scales the tangent, not the angle: 0.5774 * 0.71875 = 0.415, an angle of
    // about 22.5 degrees with cosine 0.924, against 0.866 for the outer cone.
    EXPECT_NEAR(kitSpot->spot.cosInnerAngle, std::cos(std::atan(std::tan(half) * 0.71875f)), 1e-5f);
    EXPECT_TRUE(std::isfinite(kitSpot->spot.radius));
}

TEST_F(GIRuntime, RebuildsOnThreadCountFormatAndModeAndResendsEverything)
{
    const PlaneSystem plane = MakePlane(7);
    plane.Write();
    Map(plane, Hash128(7, 7), 0, 0);
    runtime->UpdateGIData(kFolder);
    MakeLight(21, kLightPoint, Vector3f(0, 2, 0));
    Frames(1);
    HLRTManager* first = runtime->GetUpdateManager();
    EXPECT_EQ(runtime->GetWorkerThreadCountBuiltFor(), 1);
    EXPECT_EQ(first->GetWorker().GetLights().size(), 1u);

    m_Log.lines.clear();
    // Half of the 4 processors set in the fixture, so the next frame has to rebuild with 2
    // workers.
    graphics->GetTierSettings(GetGraphicsCaps().activeTier).realtimeGICPUUsage = 50;
    Frames(1);
    EXPECT_EQ(runtime->GetWorkerThreadCountBuiltFor(), 2);
    EXPECT_EQ(m_Log.Count("Setting up 2 worker threads for Enlighten.\n"), 1u);
    // Fetched again after the rebuild; the pointer from before must not be used any more. The same
    // goes for the two rebuilds below.
    HLRTManager* second = runtime->GetUpdateManager();
    EXPECT_EQ(second->GetSystemCount(), 1u) << "every system added again";
    // A fresh manager knows no lights. The unchanged light must be sent again even though its
    // signature is the same as before.
    EXPECT_EQ(second->GetWorker().GetLights().size(), 1u) << "every light sent again";

    lightmaps->SetLightmapsMode(1);
    Frames(1);
    EXPECT_EQ(runtime->GetUpdateManager()->GetProperties().m_SolveType, 1);
    // The format change takes effect in the next frame, through a rebuild that adds the system
    // once more.
    runtime->SetIrradianceFormat(kTexFormatRGBA32);
    Frames(1);
    EXPECT_EQ(runtime->GetUpdateManager()->GetProperties().m_IrradianceOutputFormat, Enlighten::kSolutionFormatRGBM);
    EXPECT_EQ(runtime->GetUpdateManager()->GetSystemCount(), 1u);
}

TEST_F(GIRuntime, WorkerThreadCountRule)
{
    struct Case
    {
        int32_t usage;
        int32_t processors;
        int32_t expected;
    };
    // The usage is a percentage, limited to 0 to 100, of the processor count, and the result is at
    // least 1: 75 percent of 8 is 6, 150 counts as 100 and gives 4, and 0 or -20 still leaves one
    // worker.
    const Case cases[] = {{0, 4, 1}, {25, 4, 1}, {150, 4, 4}, {50, 4, 2}, {75, 8, 6}, {100, 1, 1}, {-20, 4, 1}};
    for (const Case& c : cases)
    {
        graphics->GetTierSettings(GetGraphicsCaps().activeTier).realtimeGICPUUsage = c.usage;
        EXPECT_EQ(EnlightenRuntimeManager::GetWorkerThreadCount(c.processors), c.expected) << c.usage;
    }
}

TEST_F(GIRuntime, WorkerPropertiesGoOutOnlyOnChange)
{
    runtime->UpdateGIData("");
    EXPECT_EQ(runtime->GetWorkerProperties().mode, 2);
    EXPECT_FLOAT_EQ(runtime->GetWorkerProperties().value4, 0.2f);
    EXPECT_EQ(runtime->GetWorkerProperties().flags & 0x40, 0);
    // The first frame after a load sends the environment, so the signal count is taken only after
    // it.
    Frames(1);
    HLRTManager* manager = runtime->GetUpdateManager();
    const uint64_t before = manager->GetWorker().GetSignalCount();
    Frames(2);
    // Unchanged settings: the frames queue nothing but their environment
    // checks (none: the key is unchanged).
    EXPECT_EQ(manager->GetWorker().GetSignalCount(), before);
    // One changed field is enough to have the properties sent in the next frame.
    lightmaps->GetGISettings().m_BounceScale = 0.5f;
    Frames(1);
    EXPECT_GT(manager->GetWorker().GetSignalCount(), before);
    EXPECT_FLOAT_EQ(manager->GetWorkerProperties().bounceScale, 0.5f);
}

TEST_F(GIRuntime, EnvironmentIsResentAfterALoadAndOnAKeyChangeOnly)
{
    runtime->UpdateGIData("");
    Frames(1);
    const Hash128 key = runtime->GetEnvironmentKey();
    // The stored key equals a hash of the current settings, so comparing the two tells whether
    // anything has to be sent.
    EXPECT_EQ(key, ComputeGIEnvironmentHash());
    HLRTManager* manager = runtime->GetUpdateManager();
    const uint64_t before = manager->GetWorker().GetSignalCount();
    Frames(1);
    EXPECT_EQ(manager->GetWorker().GetSignalCount(), before);
    // Only the sky colour changes, and that alone must give a new key.
    render->m_AmbientSkyColor = ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f);
    Frames(1);
    EXPECT_NE(runtime->GetEnvironmentKey(), key);
    EXPECT_GT(manager->GetWorker().GetSignalCount(), before);
    // A load resends it even unchanged.
    const Hash128 now = runtime->GetEnvironmentKey();
    runtime->UpdateGIData("");
    // The load sets the key back to all bits set. No real key is expected to match that, so the
    // next frame sends the environment even if nothing changed.
    EXPECT_EQ(runtime->GetEnvironmentKey(), Hash128(~uint64_t(0), ~uint64_t(0)));
    Frames(1);
    EXPECT_EQ(runtime->GetEnvironmentKey(), now);
}

TEST_F(GIRuntime, AlbedoUpdateOfUnloadedDataFailsOnceAndIsEmptied)
{
    const PlaneSystem plane = MakePlane(8);
    plane.Write();
    Map(plane, Hash128(8, 8), 0, 0);
    runtime->UpdateGIData(kFolder);
    Frames(1);
    // One update serves the whole load, and the counter goes up once for it.
    EXPECT_EQ(runtime->GetAlbedoUpdateCounter(), 1u) << "the load asked for every system's albedo";
    EXPECT_EQ(m_Log.Count("Failed to issue albedo update."), 0u) << m_Log.Text();
    // The renderer's request for a system whose data then goes away.
    EnlightenRendererInformation renderer;
    renderer.renderer.SetInstanceID(4321);
    // An albedo request needs only the renderer's system index; unlike an emission change it gets
    // by without an instance hash.
    renderer.systemId = 0;
    lightmaps->GetEnlightenSceneMapping().GetRenderers().push_back(renderer);
    lightmaps->GetEnlightenSceneMapping().GetSystems()[0].rendererSize = 1;
    lightmaps->GetEnlightenSceneMapping().BuildRendererIndexMap();
    EXPECT_TRUE(runtime->RequestAlbedoUpdate(4321));
    lightmaps->GetEnlightenSceneMapping().GetSystems().clear();
    lightmaps->GetEnlightenSceneMapping().GetRenderers().clear();
    lightmaps->GetEnlightenSceneMapping().BuildRendererIndexMap();
    lightmaps->GetGISettings().m_EnableRealtimeLightmaps = false;
    // Unloads the system while the request for it is still waiting in the list.
    runtime->UpdateGIData("");
    lightmaps->GetGISettings().m_EnableRealtimeLightmaps = true;
    // Realtime lightmaps are on again for these frames, because with them off a frame gives the
    // kit nothing. The second frame shows that the failed request was dropped and not tried again.
    Frames(2);
    EXPECT_EQ(m_Log.Count("Failed to issue albedo update."), 1u);
    EXPECT_EQ(runtime->GetAlbedoUpdateListSize(), 0u);
}

// Carries a value beside its key, so the test can tell which whole record the set hands back. The
// set orders and finds such records by the key alone.
struct KeyedRecord
{
    Hash128 key;
    int32_t value;
    int32_t padding;
};

TEST(SortedHashSetTest, DedupesHashesContentAndDiffers)
{
    SortedHashSet<Hash128> a, b;
    // Five inserts with two repeats leave 3, 5 and 9 in ascending order.
    for (uint64_t v : {5, 3, 9, 3, 5})
        a.Insert(Hash128(v, 1));
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.GetSorted()[0], Hash128(3, 1));
    EXPECT_EQ(a.GetSorted()[2], Hash128(9, 1));
    for (uint64_t v : {9, 5, 3})
        b.Insert(Hash128(v, 1));
    // The hash depends on the contents and not on the order of insertion, which was 5, 3, 9 for
    // one set and 9, 5, 3 for the other.
    EXPECT_EQ(a.GetContentHash(), b.GetContentHash());
    // Second word decides when the first ties.
    b.Insert(Hash128(3, 0));
    EXPECT_EQ(b.GetSorted()[0], Hash128(3, 0));
    EXPECT_NE(a.GetContentHash(), b.GetContentHash());

    SortedHashSet<KeyedRecord> old;
    old.Insert(KeyedRecord{Hash128(3, 1), 30, 0});
    old.Insert(KeyedRecord{Hash128(4, 1), 40, 0});
    dynamic_array<KeyedRecord> removed(kMemTempAlloc);
    dynamic_array<Hash128> added(kMemTempAlloc);
    // The two sets may hold different types, since only keys are compared. The key (3, 1) is in
    // both, (4, 1) only in the old set, and (3, 0), (5, 1) and (9, 1) only in the new one. The
    // result counts both lists: 1 + 3 = 4.
    EXPECT_EQ(SortedHashSet<KeyedRecord>::Difference(old, b, removed, added), 4u);
    ASSERT_EQ(removed.size(), 1u);
    // Removed entries come back as full records and added ones as the new set's elements, both in
    // key order.
    EXPECT_EQ(removed[0].value, 40);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0], Hash128(3, 0));

    dynamic_array<Hash128> keys(kMemTempAlloc);
    keys.push_back(Hash128(4, 1));
    // No record has this key; Erase has to pass over it and still remove the other one.
    keys.push_back(Hash128(99, 1));
    old.Erase(keys);
    EXPECT_EQ(old.size(), 1u);
    EXPECT_NE(old.Find(Hash128(3, 1)), nullptr);
    EXPECT_EQ(old.Find(Hash128(4, 1)), nullptr);
}
} // namespace giruntime
