/*
 * Tests how the lightmap settings are stored, converted from older layouts, shared with renders
 * and merged as scenes load and unload. A fixture registers one settings object as the active
 * manager, and the scene functions act on that object while other settings objects play the part
 * of read targets or newly loaded scenes. Older layouts are imitated by small structs that write
 * chosen fields under a chosen version. Changes made through the lightmap array reach the shared
 * data after UpdateSharedData, and a reader of that data pairs each acquire with a release. The
 * scene tests follow the lightmap index of a renderer, which has to move whenever the lightmaps
 * before its own change in number.
 */
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture/TextureDecodeValues.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/DefaultTexEnvs.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lightmapsettingstests
{
// --- Stored layouts of older versions ----------------------------------------------------------

int32_t s_StoredLightmapVersion = 2;

// Writes one lightmap entry in the layout of version 1 or 2. The version comes from the global
// above and not from a field, so a test that changes it has to put it back for the tests that
// follow.
struct StoredLightmapData
{
    PPtr<Texture2D> lightmap;
    PPtr<Texture2D> second;

    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(s_StoredLightmapVersion);
        transfer.Transfer(lightmap, "m_Lightmap");
        // Version 1 kept the second texture as the indirect lightmap.
        transfer.Transfer(second, s_StoredLightmapVersion <= 1 ? "m_IndirectLightmap" : "m_DirLightmap");
    }
};

// Writes GI settings under a chosen version. The environment mode is left out below version 2,
// while hasDynamicEnv is independent of the version, so a version 1 layout can be written with the
// older field or without it.
struct StoredGISettings
{
    int32_t version = 2;
    bool hasDynamicEnv = false;
    bool dynamicEnv = false;
    uint32_t environmentMode = 0;
    bool baked = false;
    bool realtime = true;

    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // A fixed value that needs no conversion; the version test expects 2 after each read of
        // its case table, which shows that plain fields still arrive next to converted ones.
        float scale = 2.0f;
        transfer.Transfer(scale, "m_BounceScale");
        if (version >= 2)
            transfer.Transfer(environmentMode, "m_EnvironmentLightingMode");
        transfer.Transfer(baked, "m_EnableBakedLightmaps");
        transfer.Transfer(realtime, "m_EnableRealtimeLightmaps");
        if (hasDynamicEnv)
            transfer.Transfer(dynamicEnv, "m_DynamicEnv");
        transfer.Align();
    }
};

// Writes the settings under a chosen version. The two "has" flags decide whether a field is part
// of the layout at all, which differs from writing it as zero: a converting reader can react to a
// field that is absent. The scene mapping and the light probes are not written.
struct StoredSettings
{
    int32_t version = 11;
    std::vector<StoredLightmapData> lightmaps;
    int32_t mode = 0;
    StoredGISettings gi;
    bool hasShadowMaskMode = false;
    int32_t shadowMaskMode = 0;
    bool hasOldUseShadowMask = false;
    bool oldUseShadowMask = false;

    static const char* GetTypeString() { return "LightmapSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(lightmaps, "m_Lightmaps");
        transfer.Align();
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Transfer(gi, "m_GISettings");
        if (hasShadowMaskMode)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        if (hasOldUseShadowMask)
            transfer.Transfer(oldUseShadowMask, "m_UseShadowMask");
        transfer.Align();
    }
};

// Stands in for the GI runtime and keeps the load and update calls as text in the order they came,
// so a test can compare the whole sequence at once.
class RecordingEnlighten : public IEnlighten
{
public:
    bool UpdateRendererEmission(int32_t, const ColorRGBAf&) override { return false; }
    bool RequestAlbedoUpdate(int32_t) override { return false; }
    void RequestAllAlbedoUpdates() override {}
    void LoadSceneGI(int32_t sceneHandle) override { calls.push_back("load " + std::to_string(sceneHandle)); }
    void UpdateGIData(const char* folder) override { calls.push_back(std::string("update '") + folder + "'"); }
    int32_t GetIrradianceFormat() const override { return format; }

    // Tests change this to steer the realtime decode values: they expect a first component of 1
    // for 22 and of 5 for 9.
    int32_t format = 22;
    std::vector<std::string> calls;
};

// Records each identifier it is given and maps it to a recognisable new one, such as 53 to 1053.
// Zero is recorded too but stays zero, so an empty reference does not turn into a reference to
// something.
class IDRecorder : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID == 0 ? 0 : instanceID + 1000;
    }
    std::vector<int32_t> seen;
};

// Owns the objects the tests create: what goes into m_Objects is destroyed in TearDown, so a test
// that makes an object by other means than Make or MakeTexture adds it to the list itself.
class LightmapSettingsTest : public RendererTest
{
protected:
    // This hides the base class's function of the same name, so the base set-up has to be called
    // explicitly.
    static void SetUpTestSuite()
    {
        RendererTest::SetUpTestSuite();
        EnsureConvertingReaderReady();
    }

    void SetUp() override
    {
        RendererTest::SetUp();
        m_Active = Make();
        SetGameManager(kManagerLightmapSettings, m_Active);
    }

    // The order matters. The GI runtime is a local of the test body and is gone by now, so its
    // pointer is dropped first. The manager is unregistered before the objects are destroyed,
    // since the active settings are among them, and the base class is torn down last.
    void TearDown() override
    {
        SetIEnlighten(nullptr);
        SetGameManager(kManagerLightmapSettings, nullptr);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        m_Objects.clear();
        RendererTest::TearDown();
    }

    // The new object is reset to its defaults but not registered as a manager, so the scene
    // functions keep working on m_Active unless a test hands them this one in a queue.
    LightmapSettings* Make()
    {
        LightmapSettings* settings = NewTestObject<LightmapSettings>();
        settings->Reset();
        m_Objects.push_back(settings);
        return settings;
    }

    Texture2D& MakeTexture(int32_t lightmapFormat = 0, int32_t colorSpace = 0)
    {
        Texture2D* texture = NewTestObject<Texture2D>();
        texture->SetLightmapFormat(lightmapFormat);
        texture->SetStoredColorSpace(colorSpace);
        m_Objects.push_back(texture);
        return *texture;
    }

    // Returns entries without textures, for tests in which only the number of lightmaps matters.
    static dynamic_array<LightmapData> Lightmaps(size_t count)
    {
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.resize(count);
        return lightmaps;
    }

    // The renderers and the loaded settings of a scene being loaded.
    static void Queue(LoadedObjectQueue& queue, LightmapSettings* loaded, std::initializer_list<Renderer*> renderers)
    {
        // The settings go in ahead of the renderers; a null adds no settings to the queue.
        if (loaded != nullptr)
            queue.Add(loaded);
        for (Renderer* renderer : renderers)
            queue.Add(renderer);
    }

    // Textures take their identifiers from the device.
    RecordingGfxDevice m_Device;
    // Declared after m_Device, so the device exists before it is installed and is destroyed after
    // it has been uninstalled.
    ScopedGfxDevice m_Installed{&m_Device};
    LightmapSettings* m_Active = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace lightmapsettingstests

using namespace lightmapsettingstests;

// --- Serialized form -----------------------------------------------------------------------------

TEST_F(LightmapSettingsTest, TheStoredFormRoundTripsInEveryReader)
{
    LightmapSettings& source = *m_Active;
    dynamic_array<LightmapData>& lightmaps = source.GetLightmaps();
    lightmaps.resize(2);
    // The identifiers differ from each other, so a reader that mixed up the entries or the three
    // textures would be noticed. No objects with these identifiers are needed, because just the
    // stored numbers are compared.
    lightmaps[0].m_Lightmap.SetInstanceID(11);
    lightmaps[0].m_DirLightmap.SetInstanceID(12);
    lightmaps[1].m_ShadowMask.SetInstanceID(23);
    // Mode 0 and shadowmask off are the opposite of what Make gives, so a reader that skipped
    // these fields would leave the target with values that fail below.
    source.SetLightmapsMode(0);
    source.SetUseShadowmask(false);
    GISettings& gi = source.GetGISettings();
    gi.m_BounceScale = 1.5f;
    gi.m_AlbedoBoost = 2.5f;
    gi.m_EnvironmentLightingMode = 1;
    gi.m_EnableRealtimeLightmaps = false;
    EnlightenSceneMapping& mapping = source.GetEnlightenSceneMapping();
    EnlightenRendererInformation renderer;
    renderer.renderer.SetInstanceID(31);
    renderer.systemId = 0;
    renderer.dynamicLightmapSTInSystem = Vector4f(1, 2, 3, 4);
    mapping.GetRenderers().push_back(renderer);
    EnlightenSystemInformation system;
    // The renderer names system 0 and the system names renderer 0 with a size of 1, so the indices
    // in the mapping agree with each other.
    system.rendererIndex = 0;
    system.rendererSize = 1;
    system.inputSystemHash = Hash128(5, 6);
    mapping.GetSystems().push_back(system);
    mapping.GetProbesets().push_back(Hash128(7, 8));
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 64;
    mapping.GetSystemAtlases().push_back(atlas);
    mapping.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 2, 3});

    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // Each reader gets a new target, so values left by the reader before it cannot make a
        // failing read look right.
        LightmapSettings& target = *Make();
        ReadAs(kind, source, target);
        // The size is asserted and not just expected, because the next lines index into the array.
        ASSERT_EQ(target.GetLightmaps().size(), 2u);
        EXPECT_EQ(target.GetLightmaps()[0].m_Lightmap.GetInstanceID(), 11);
        EXPECT_EQ(target.GetLightmaps()[0].m_DirLightmap.GetInstanceID(), 12);
        EXPECT_EQ(target.GetLightmaps()[1].m_ShadowMask.GetInstanceID(), 23);
        EXPECT_EQ(target.GetLightmapsMode(), 0);
        EXPECT_FALSE(target.GetUseShadowmask());
        EXPECT_EQ(target.GetGISettings().m_BounceScale, 1.5f);
        EXPECT_EQ(target.GetGISettings().m_AlbedoBoost, 2.5f);
        EXPECT_EQ(target.GetGISettings().m_EnvironmentLightingMode, 1u);
        EXPECT_FALSE(target.GetGISettings().m_EnableRealtimeLightmaps);
        const EnlightenSceneMapping& read = target.GetEnlightenSceneMapping();
        ASSERT_EQ(read.GetRenderers().size(), 1u);
        EXPECT_EQ(read.GetRenderers()[0].dynamicLightmapSTInSystem, Vector4f(1, 2, 3, 4));
        ASSERT_EQ(read.GetSystems().size(), 1u);
        EXPECT_EQ(read.GetSystems()[0].inputSystemHash, Hash128(5, 6));
        EXPECT_EQ(read.GetProbesets().size(), 1u);
        EXPECT_EQ(read.GetSystemAtlases()[0].atlasSize, 64);
        EXPECT_EQ(read.GetTerrainChunks()[0].numChunksInY, 3);
        // The lookup is rebuilt after the read.
        EXPECT_EQ(read.FindRenderer(31), &read.GetRenderers()[0]);
    }
}

TEST_F(LightmapSettingsTest, TheLayoutCarriesItsNamesVersionsAndMetaFlags)
{
    EnlightenSceneMapping& mapping = m_Active->GetEnlightenSceneMapping();
    mapping.GetRenderers().resize(1);
    mapping.GetSystemAtlases().resize(1);
    const TypeTree tree = BuildTypeTree(*m_Active);
    std::vector<std::string> fields;
    // The alignment mark is cut off so that names and types are compared alone; alignment has its
    // own checks below. A line without the mark is kept whole, because find then returns npos and
    // substr takes everything.
    for (std::string line : RootChildren(tree))
        fields.push_back(line.substr(0, line.find(" (aligned)")));
    EXPECT_EQ(fields,
              (std::vector<std::string>{"m_EnlightenSceneMapping: EnlightenSceneMapping",
                                        "m_LightProbes: PPtr<LightProbes>", "m_Lightmaps: vector",
                                        "m_LightmapsMode: int", "m_GISettings: GISettings", "m_UseShadowmask: bool"}));
    EXPECT_TRUE(IsAligned(tree, "m_Lightmaps"));
    EXPECT_TRUE(IsAligned(tree, "m_LightmapsMode"));
    // The three versions are separate: the settings carry 11, while the GI settings and the single
    // lightmap entry carry 2 each. A change to one nested layout needs its own version step.
    EXPECT_EQ(tree.Root().Node().m_Version, 11);
    EXPECT_EQ(FindNode(tree, "m_GISettings").Node().m_Version, 2);
    EXPECT_EQ(FindNode(tree, "m_Lightmaps/Array/data").Node().m_Version, 2);
    struct Case
    {
        const char* path;
        uint32_t flag;
    };
    const Case cases[] = {
        {"m_LightmapsMode", 4},
        {"m_UseShadowmask", 1},
        {"m_EnlightenSceneMapping/m_Renderers/Array/data/systemId", 4},
        {"m_EnlightenSceneMapping/m_SystemAtlases/Array/data/atlasSize", 4},
        {"m_EnlightenSceneMapping/m_SystemAtlases/Array/data/firstSystemId", 4},
    };
    for (const Case& c : cases)
    {
        const TypeTreeCursor node = FindNode(tree, c.path);
        ASSERT_TRUE(node.IsValid()) << c.path;
        // Just the listed bit is tested, so a node may carry other flags as well without failing.
        EXPECT_EQ(node.Node().m_MetaFlag & c.flag, c.flag) << c.path;
    }
    EXPECT_EQ(std::string(FindNode(tree, "m_GISettings/m_EnvironmentLightingMode").Type()), "unsigned int");
    EXPECT_EQ(std::string(FindNode(tree, "m_EnlightenSceneMapping/m_Probesets/Array/data").Type()), "Hash128");
    // The terrain's first system carries no flag.
    EXPECT_EQ(FindNode(tree, "m_EnlightenSceneMapping/m_TerrainChunks/Array/data/firstSystemId").Node().m_MetaFlag & 4,
              0u);
}

TEST_F(LightmapSettingsTest, BakedEnvironmentLightingWithoutBakedLightmapsIsWrittenAsRealtime)
{
    struct Case
    {
        uint32_t mode;
        bool baked;
        uint32_t written;
    };
    // The first case is the one that changes on writing: mode 1 with baked lightmaps off reads
    // back as 0. The other two show that mode 1 survives with baked lightmaps on and that mode 0
    // stays 0.
    for (const Case c : {Case{1, false, 0}, Case{1, true, 1}, Case{0, false, 0}})
    {
        m_Active->GetGISettings().m_EnvironmentLightingMode = c.mode;
        m_Active->GetGISettings().m_EnableBakedLightmaps = c.baked;
        LightmapSettings& target = *Make();
        ReadAs(ReadKind::kStream, *m_Active, target);
        EXPECT_EQ(target.GetGISettings().m_EnvironmentLightingMode, c.written) << c.mode << c.baked;
        // The object itself keeps its value.
        EXPECT_EQ(m_Active->GetGISettings().m_EnvironmentLightingMode, c.mode);
    }
}

TEST_F(LightmapSettingsTest, OlderVersionsAreConverted)
{
    // Each case writes an old layout and reads it into settings that begin with shadowmask on.
    // Stored mode 0 becomes 1 in versions 1 and 3 but stays 0 in version 8, where 2 becomes 1. The
    // shadowmask ends up off in the cases up to version 8, which have no field for it. Version 9
    // without its field gives off, while version 10 without its field leaves the starting value
    // on. With both fields in version 9, the mode 2 would turn it on, but the old bool is false
    // and wins.
    struct Case
    {
        const char* name;
        int32_t version;
        int32_t mode;
        int32_t shadowMaskMode;   // -1: absent
        int32_t oldUseShadowMask; // -1: absent
        int32_t expectMode;
        bool expectShadowmask;
        bool expectBaked;
        bool expectRealtime;
    };
    // Stored: baked off, realtime on. The object starts with shadowmask on.
    const Case cases[] = {
        {"v1: directional, baked on, realtime off", 1, 0, -1, -1, 1, false, true, false},
        {"v3: directional", 3, 0, -1, -1, 1, false, false, true},
        {"v8: a mode above 1 becomes 1", 8, 2, -1, -1, 1, false, false, true},
        {"v8: non-directional stays", 8, 0, -1, -1, 0, false, false, true},
        {"v9: shadow mask mode 2", 9, 0, 2, -1, 0, true, false, true},
        {"v9: shadow mask mode 0", 9, 0, 0, -1, 0, false, false, true},
        {"v9: without the field", 9, 0, -1, -1, 0, false, false, true},
        {"v9: both fields", 9, 0, 2, 0, 0, false, false, true},
        {"v10: the old bool", 10, 0, -1, 0, 0, false, false, true},
        {"v10: without the old bool", 10, 0, -1, -1, 0, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredSettings stored;
        stored.version = c.version;
        stored.mode = c.mode;
        // A negative number leaves the field out of the layout; the -1 copied on the next line is
        // then never written.
        stored.hasShadowMaskMode = c.shadowMaskMode >= 0;
        stored.shadowMaskMode = c.shadowMaskMode;
        stored.hasOldUseShadowMask = c.oldUseShadowMask >= 0;
        // Both 0 and -1 give false here; which of them was meant is carried by the flag above.
        stored.oldUseShadowMask = c.oldUseShadowMask == 1;
        LightmapSettings& read = *Make();
        ReadObjectConverted(read, stored);
        EXPECT_EQ(read.GetLightmapsMode(), c.expectMode);
        EXPECT_EQ(read.GetUseShadowmask(), c.expectShadowmask);
        EXPECT_EQ(read.GetGISettings().m_EnableBakedLightmaps, c.expectBaked);
        EXPECT_EQ(read.GetGISettings().m_EnableRealtimeLightmaps, c.expectRealtime);
        EXPECT_EQ(read.GetGISettings().m_BounceScale, 2.0f);
    }

    // The GI settings of version 1: "m_DynamicEnv" decides the mode.
    struct GICase
    {
        const char* name;
        bool has;
        bool dynamicEnv;
        uint32_t expect;
    };
    for (const GICase& c :
         {GICase{"dynamic", true, true, 0}, GICase{"static", true, false, 1}, GICase{"absent", false, false, 0}})
    {
        SCOPED_TRACE(c.name);
        StoredSettings stored;
        // The outer settings stay at version 11, so this shows that the nested GI settings are
        // converted by their own version and not by the outer one.
        stored.gi.version = 1;
        stored.gi.hasDynamicEnv = c.has;
        stored.gi.dynamicEnv = c.dynamicEnv;
        LightmapSettings& read = *Make();
        // 7 is none of the expected results, so the absent case, which expects 0, proves that the
        // reader sets the mode and does not merely leave it alone.
        read.GetGISettings().m_EnvironmentLightingMode = 7;
        ReadObjectConverted(read, stored);
        EXPECT_EQ(read.GetGISettings().m_EnvironmentLightingMode, c.expect);
    }

    // Lightmap data of version 1: the indirect lightmap is the second texture.
    s_StoredLightmapVersion = 1;
    StoredSettings stored;
    stored.lightmaps.resize(1);
    stored.lightmaps[0].lightmap.SetInstanceID(41);
    stored.lightmaps[0].second.SetInstanceID(42);
    LightmapSettings& read = *Make();
    ReadObjectConverted(read, stored);
    // Put back before the assertion below, since a failed assertion leaves the test at once and
    // later tests would then write version 1 entries.
    s_StoredLightmapVersion = 2;
    ASSERT_EQ(read.GetLightmaps().size(), 1u);
    EXPECT_EQ(read.GetLightmaps()[0].m_Lightmap.GetInstanceID(), 41);
    EXPECT_EQ(read.GetLightmaps()[0].m_DirLightmap.GetInstanceID(), 42);
}

TEST_F(LightmapSettingsTest, TheReferencePassVisitsEveryReferenceAndLeavesRendersTheirSnapshot)
{
    m_Active->GetLightmaps().resize(1);
    m_Active->GetLightmaps()[0].m_Lightmap.SetInstanceID(51);
    m_Active->GetLightmaps()[0].m_DirLightmap.SetInstanceID(52);
    m_Active->GetLightmaps()[0].m_ShadowMask.SetInstanceID(53);
    LightProbes* probes = CreateLightProbes("probes");
    m_Objects.push_back(probes);
    m_Active->SetLightProbes(probes);
    EnlightenRendererInformation renderer;
    renderer.renderer.SetInstanceID(61);
    m_Active->GetEnlightenSceneMapping().GetRenderers().push_back(renderer);
    // Taken before the pass, so the data is shared when the identifiers change and the settings
    // have to move to a block of their own.
    SharedLightmapSettingsData* snapshot = m_Active->AcquireSharedData();

    IDRecorder recorder;
    PPtrRemapper remapper(kNoTransferOptions, true);
    remapper.SetGenerateIDFunctor(&recorder);
    m_Active->VirtualTransfer(remapper);
    // The visits follow the stored order of the fields: the mapping's renderer, the light probes,
    // then the lightmap, directional and shadowmask textures of the entry.
    EXPECT_EQ(recorder.seen, (std::vector<int32_t>{61, probes->GetInstanceID(), 51, 52, 53}));
    EXPECT_EQ(m_Active->GetLightmaps()[0].m_ShadowMask.GetInstanceID(), 1053);
    EXPECT_EQ(m_Active->GetEnlightenSceneMapping().GetRenderers()[0].renderer.GetInstanceID(), 1061);
    // The renderer lookup goes by identifier, so it has to be rebuilt after the pass; with the old
    // keys, 1061 would not be found.
    EXPECT_EQ(m_Active->GetEnlightenSceneMapping().FindRenderer(1061),
              &m_Active->GetEnlightenSceneMapping().GetRenderers()[0]);

    // The render's snapshot is its own now.
    EXPECT_EQ(snapshot->GetRefCount(), 1);
    // The remaining reference on the old block is the test's own. Acquiring again must give a
    // different block, because the settings no longer hold the old one.
    SharedLightmapSettingsData* current = m_Active->AcquireSharedData();
    EXPECT_NE(current, snapshot);
    current->Release();
    snapshot->Release();
}

// --- Shared data ---------------------------------------------------------------------------------

TEST_F(LightmapSettingsTest, SharedDataIsCopiedOnWriteAndGivesDefaultTexturesForMissingOnes)
{
    Texture2D& color = MakeTexture();
    Texture2D& mask = MakeTexture();
    // An identifier of zero would make the later comparisons say little about whether the texture
    // was really found.
    ASSERT_NE(color.GetTextureID().m_ID, 0u);
    // The default texture is global state, so it is saved here and restored at the end of the test
    // for those that follow.
    const TextureID savedDefault = builtintex::GetDefaultTextureID(kTexDim2D);
    const TextureID fallback(4242);
    builtintex::SetDefaultTextureID(kTexDim2D, fallback);
    m_Active->GetLightmaps().resize(2);
    m_Active->GetLightmaps()[0].m_Lightmap = PPtr<Texture2D>(&color);
    // An ID no object has.
    m_Active->GetLightmaps()[1].m_DirLightmap.SetInstanceID(987654);
    // GetLightmaps hands out the array itself, so the settings are not told of the edits above;
    // this call carries them into the shared data.
    m_Active->UpdateSharedData();

    SharedLightmapSettingsData* first = m_Active->AcquireSharedData();
    ASSERT_EQ(first->lightmaps.size(), 2u);
    EXPECT_EQ(first->lightmaps[0].lightmap.m_ID, color.GetTextureID().m_ID);
    // Entry 0 has no directional texture and entry 1 names an object that does not exist. Both
    // give the default texture, so a render gets a usable identifier in either case.
    EXPECT_EQ(first->lightmaps[0].directional.m_ID, fallback.m_ID);
    EXPECT_EQ(first->lightmaps[1].directional.m_ID, fallback.m_ID);
    EXPECT_EQ(first->hasShadowMask, 0);
    // One reference belongs to the settings and one to this test. A count above one is what makes
    // the next change go into a copy.
    EXPECT_EQ(first->GetRefCount(), 2);

    // A change while a render holds it goes into a copy.
    m_Active->GetLightmaps()[1].m_ShadowMask = PPtr<Texture2D>(&mask);
    m_Active->UpdateSharedData();
    const RealtimeLightmapEntry realtime[2] = {{TextureID(1), TextureID(2), TextureID(3)},
                                               {TextureID(4), TextureID(5), TextureID(6)}};
    m_Active->SetRealtimeLightmaps(realtime, 2);
    // The settings have moved on to their copy, so one reference is left and the held block shows
    // neither the shadowmask nor the realtime lightmaps. Both changes went into the same new
    // block.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(first->hasShadowMask, 0);
    EXPECT_TRUE(first->realtimeLightmaps.empty());
    first->Release();

    SharedLightmapSettingsData* second = m_Active->AcquireSharedData();
    EXPECT_EQ(second->hasShadowMask, 1);
    EXPECT_EQ(second->lightmaps[1].shadowMask.m_ID, mask.GetTextureID().m_ID);
    ASSERT_EQ(second->realtimeLightmaps.size(), 2u);
    // The third identifier of an entry is the rgbx texture, so the second entry {4, 5, 6} gives 6.
    EXPECT_EQ(second->realtimeLightmaps[1].rgbx.m_ID, 6u);
    const LightmapSet set = second->GetLightmapSet();
    EXPECT_EQ(set.lightmapCount, 2u);
    EXPECT_EQ(set.realtimeLightmapCount, 2u);
    second->Release();
    // Held by the settings alone: changes go in place.
    m_Active->SetLightmapsMode(0);
    SharedLightmapSettingsData* third = m_Active->AcquireSharedData();
    // The pointer is compared after its release, which works because the settings still hold the
    // block. The same address shows that the mode was changed without a copy.
    EXPECT_EQ(third, second);
    EXPECT_EQ(third->lightmapsMode, 0);
    third->Release();
    builtintex::SetDefaultTextureID(kTexDim2D, savedDefault);
}

TEST_F(LightmapSettingsTest, DecodeValuesFollowTheFirstLightmapAndTheRealtimeOutput)
{
    EXPECT_EQ(m_Active->GetLightmapDecodeValues(), GetTextureDecodeValues(0, 0));
    // The two textures differ in format and colour space, so the result shows which of them was
    // used: the first gives format 2, the second would give 1.
    Texture2D& first = MakeTexture(2, 1);
    Texture2D& second = MakeTexture(1, 0);
    m_Active->GetLightmaps().resize(2);
    m_Active->GetLightmaps()[0].m_Lightmap = PPtr<Texture2D>(&first);
    m_Active->GetLightmaps()[1].m_Lightmap = PPtr<Texture2D>(&second);
    // The colour space counts only in a linear project; without player
    // settings there is none.
    ASSERT_EQ(GetActiveColorSpace(), -1);
    EXPECT_EQ(m_Active->GetLightmapDecodeValues(), GetTextureDecodeValues(2, 0));
    // Makes sure the check above can fail: if both formats had the same decode values, it would
    // prove nothing.
    EXPECT_NE(GetTextureDecodeValues(2, 0), GetTextureDecodeValues(0, 0));

    // Without the GI runtime the output is taken as not RGB9e5; without
    // player settings the gamma factor is 1.
    EXPECT_EQ(m_Active->GetRealtimeLightmapDecodeValues(), Vector4f(5.0f, 1.0f, 0.0f, 0.0f));
    RecordingEnlighten gi;
    SetIEnlighten(&gi);
    EXPECT_EQ(m_Active->GetRealtimeLightmapDecodeValues(), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    gi.format = 9;
    EXPECT_EQ(m_Active->GetRealtimeLightmapDecodeValues().x, 5.0f);

    // Gamma: the 1/2.2 factor, the texture's colour space ignored; linear:
    // both the factor 1 and the texture's colour space.
    PlayerSettings* player = NewTestObject<PlayerSettings>();
    m_Objects.push_back(player);
    SetGameManager(kManagerPlayerSettings, player);
    player->SetActiveColorSpace(0);
    EXPECT_EQ(m_Active->GetLightmapDecodeValues(), GetTextureDecodeValues(2, 0));
    // The second component is 1 / 2.2, about 0.4545, in the gamma project. The first stays 5
    // because the recorded format is still 9.
    EXPECT_EQ(m_Active->GetRealtimeLightmapDecodeValues(), Vector4f(5.0f, 0.4545454680919647f, 0.0f, 0.0f));
    player->SetActiveColorSpace(1);
    EXPECT_EQ(m_Active->GetLightmapDecodeValues(), GetTextureDecodeValues(2, 1));
    EXPECT_NE(GetTextureDecodeValues(2, 1), GetTextureDecodeValues(2, 0));
    EXPECT_EQ(m_Active->GetRealtimeLightmapDecodeValues(), Vector4f(5.0f, 1.0f, 0.0f, 0.0f));
    // TearDown does not clear this manager, and it destroys the player through m_Objects, so the
    // registration has to end here.
    SetGameManager(kManagerPlayerSettings, nullptr);
}

// --- Append limit --------------------------------------------------------------------------------

TEST_F(LightmapSettingsTest, AppendingStopsAtTheLightmapLimit)
{
    // 65532 entries and one more reach the limit of 65533 exactly, which is still accepted. The
    // highest index is then 65532, below 0xFFFE and 0xFFFF, which the scene tests expect to stay
    // untouched.
    EXPECT_TRUE(m_Active->AppendLightmaps(1, Lightmaps(65532)));
    EXPECT_TRUE(m_Active->AppendLightmaps(2, Lightmaps(1)));
    EXPECT_EQ(m_Active->GetLightmaps().size(), 65533u);
    ::LogEntries log;
    // A refused append changes nothing: the array keeps its size and no range is added for scene
    // 3.
    EXPECT_FALSE(m_Active->AppendLightmaps(3, Lightmaps(1)));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "Can't append 1 lightmaps, since that would exceed the 65533 lightmaps limit. ");
    EXPECT_EQ(m_Active->GetLightmaps().size(), 65533u);
    ASSERT_EQ(m_Active->GetSceneRanges().size(), 2u);
    EXPECT_EQ(m_Active->GetSceneRanges()[1].firstIndex, 65532);
    // Nothing to append is no error.
    EXPECT_TRUE(m_Active->AppendLightmaps(4, Lightmaps(0)));
    // An append of zero lightmaps succeeds even at the limit but leaves no range behind, so a
    // scene may have no entry in the list.
    EXPECT_EQ(m_Active->GetSceneRanges().size(), 2u);

    LightmapSettings& empty = *Make();
    // A single append may fill the whole limit; the following one fails even though it names the
    // same scene.
    EXPECT_TRUE(empty.AppendLightmaps(1, Lightmaps(65533)));
    EXPECT_FALSE(empty.AppendLightmaps(1, Lightmaps(1)));
}

// --- Scenes --------------------------------------------------------------------------------------

TEST_F(LightmapSettingsTest, ANonAdditiveLoadResetsTheRangesToTheScene)
{
    // The array is resized directly, so no scene range exists yet and the load has to create the
    // one that covers all three entries.
    m_Active->GetLightmaps().resize(3);
    RecordingEnlighten gi;
    SetIEnlighten(&gi);
    LoadedObjectQueue queue(kMemTempAlloc);
    LightmapSettingsAfterSceneLoad(7, queue, 0);
    ASSERT_EQ(m_Active->GetSceneRanges().size(), 1u);
    EXPECT_EQ(m_Active->GetSceneRanges()[0].sceneHandle, 7);
    EXPECT_EQ(m_Active->GetSceneRanges()[0].firstIndex, 0);
    EXPECT_EQ(m_Active->GetSceneRanges()[0].count, 3);
    // The GI runtime is told to load the scene and gets no update call.
    EXPECT_EQ(gi.calls, std::vector<std::string>{"load 7"});
}

TEST_F(LightmapSettingsTest, AnAdditiveLoadAppendsAndShiftsTheLoadedRenderers)
{
    // These three lightmaps and the two system atlases below set the shifts for the loaded
    // renderers: 3 for the baked index and 2 for the realtime index.
    m_Active->AppendLightmaps(1, Lightmaps(3));
    m_Active->GetEnlightenSceneMapping().GetSystemAtlases().resize(2);
    LightmapSettings& loaded = *Make();
    loaded.SetLightmapsMode(0);
    loaded.GetLightmaps().resize(2);
    loaded.GetLightmaps()[1].m_Lightmap.SetInstanceID(77);

    // Its baked index 1 becomes 1 + 3 = 4 and its realtime index 0 becomes 0 + 2 = 2.
    SpriteRenderer& shifted = MakeSpriteRenderer("shifted", nullptr);
    shifted.SetLightmapIndex(1);
    shifted.SetRealtimeLightmapIndex(0);
    SpriteRenderer& none = MakeSpriteRenderer("none", nullptr);
    // Both special values have to survive the shift; adding 3 to 0xFFFF in 16 bits would give 2, a
    // real lightmap.
    none.SetLightmapIndex(0xFFFF);
    none.SetRealtimeLightmapIndex(0xFFFE);
    // This renderer is left out of the queue. Its index must stay 1, which shows that the shift
    // goes by the queue and not by the renderers that exist.
    SpriteRenderer& notLoaded = MakeSpriteRenderer("not loaded", nullptr);
    notLoaded.SetLightmapIndex(1);

    LoadedObjectQueue queue(kMemTempAlloc);
    Queue(queue, &loaded, {&shifted, &none});
    ::LogEntries log;
    LightmapSettingsAfterSceneLoad(2, queue, 1);
    EXPECT_EQ(log.Count("The loaded level has a different lightmaps mode than the current one. Current: Directional. "
                        "Loaded: Non-Directional. Will use: Directional."),
              1u);
    // On a mismatch the current mode stays and the load goes on; the lightmaps are still appended.
    EXPECT_EQ(m_Active->GetLightmapsMode(), 1);
    EXPECT_EQ(shifted.GetLightmapIndex(), 4);
    EXPECT_EQ(shifted.GetRealtimeLightmapIndex(), 2);
    EXPECT_EQ(none.GetLightmapIndex(), 0xFFFF);
    EXPECT_EQ(none.GetRealtimeLightmapIndex(), 0xFFFE);
    EXPECT_EQ(notLoaded.GetLightmapIndex(), 1);
    ASSERT_EQ(m_Active->GetLightmaps().size(), 5u);
    // Entry 1 of the loaded scene lands at 3 + 1 = 4, the index that the shifted renderer now
    // holds.
    EXPECT_EQ(m_Active->GetLightmaps()[4].m_Lightmap.GetInstanceID(), 77);
    ASSERT_EQ(m_Active->GetSceneRanges().size(), 2u);
    EXPECT_EQ(m_Active->GetSceneRanges()[1].sceneHandle, 2);
    EXPECT_EQ(m_Active->GetSceneRanges()[1].firstIndex, 3);
    EXPECT_EQ(m_Active->GetSceneRanges()[1].count, 2);

    // Mode 5 is additive too; a scene without lightmaps or systems shifts nothing.
    LightmapSettings& bare = *Make();
    LoadedObjectQueue second(kMemTempAlloc);
    // The renderer shifted earlier is queued again on purpose: its index 4 must not move a second
    // time when the new scene brings nothing.
    Queue(second, &bare, {&shifted});
    LightmapSettingsAfterSceneLoad(3, second, 5);
    EXPECT_EQ(shifted.GetLightmapIndex(), 4);
    EXPECT_EQ(m_Active->GetLightmaps().size(), 5u);
}

TEST_F(LightmapSettingsTest, AnAdditiveLoadTakesProbesOnlyWhenTheyHoldData)
{
    LightProbes* current = CreateLightProbes("current");
    LightProbes* empty = CreateLightProbes("empty");
    LightProbes* filled = CreateLightProbes("filled");
    m_Objects.insert(m_Objects.end(), {current, empty, filled});
    LightProbeData data;
    // One position and one set of coefficients make these probes count as holding data; "empty"
    // gets no data at all.
    data.positions.push_back(Vector3f(0, 0, 0));
    data.coefficients.resize(1);
    filled->SetData(std::move(data));
    m_Active->SetLightProbes(current);
    EXPECT_EQ(GetLightProbes(), current);

    struct Case
    {
        LightProbes* loaded;
        LightProbes* expect;
    };
    // The cases share the active settings, so their order matters. Null and empty probes leave the
    // current ones in place, and the filled ones come last because they replace them.
    for (const Case c : {Case{nullptr, current}, Case{empty, current}, Case{filled, filled}})
    {
        LightmapSettings& loaded = *Make();
        loaded.SetLightProbes(c.loaded);
        LoadedObjectQueue queue(kMemTempAlloc);
        Queue(queue, &loaded, {});
        LightmapSettingsAfterSceneLoad(4, queue, 1);
        EXPECT_EQ(m_Active->GetLightProbes(), c.expect);
        // Handed over to the probe code.
        EXPECT_EQ(GetLightProbes(), c.expect);
    }
    // The probe code was handed these probes as well, so they are let go before TearDown destroys
    // them.
    m_Active->SetLightProbes(nullptr);
}

TEST_F(LightmapSettingsTest, AMergePastTheLimitLeavesTheLoadedRenderersWithoutLightmaps)
{
    // One place is left and the loaded scene brings two lightmaps. The append is refused as a
    // whole, so not even the first of them is taken.
    m_Active->AppendLightmaps(1, Lightmaps(65532));
    LightmapSettings& loaded = *Make();
    loaded.GetLightmaps().resize(2);
    SpriteRenderer& renderer = MakeSpriteRenderer("renderer", nullptr);
    renderer.SetLightmapIndex(0);
    SpriteRenderer& unlit = MakeSpriteRenderer("unlit", nullptr);
    unlit.SetLightmapIndex(0xFFFE);
    LoadedObjectQueue queue(kMemTempAlloc);
    Queue(queue, &loaded, {&renderer, &unlit});
    ::LogEntries log;
    LightmapSettingsAfterSceneLoad(2, queue, 1);
    EXPECT_EQ(log.Count("Can't append 2 lightmaps, since that would exceed the 65533 lightmaps limit. "), 1u);
    // Index 0 would now select a lightmap of the scene that was there before, so the renderer is
    // set to 0xFFFF instead. The special value 0xFFFE is kept as it was.
    EXPECT_EQ(renderer.GetLightmapIndex(), 0xFFFF);
    EXPECT_EQ(unlit.GetLightmapIndex(), 0xFFFE);
    EXPECT_EQ(m_Active->GetLightmaps().size(), 65532u);
}

TEST_F(LightmapSettingsTest, AShiftThatWouldReachTheSpecialIndicesSelectsNoLightmapReportedOnce)
{
    m_Active->AppendLightmaps(1, Lightmaps(10));
    LightmapSettings& loaded = *Make();
    loaded.GetLightmaps().resize(1);
    // Indices a corrupt file could hold.
    SpriteRenderer& a = MakeSpriteRenderer("a", nullptr);
    // The shift is 10. 0xFFF5 + 10 would give 0xFFFF, and 0xFFFD + 10 is 0x10007, which would wrap
    // to 7 in 16 bits and select some other lightmap. 0xFFF3 + 10 gives 0xFFFD, just below the
    // special values, and is kept.
    a.SetLightmapIndex(0xFFF5);
    SpriteRenderer& b = MakeSpriteRenderer("b", nullptr);
    b.SetLightmapIndex(0xFFFD);
    SpriteRenderer& c = MakeSpriteRenderer("c", nullptr);
    c.SetLightmapIndex(0xFFF3);
    LoadedObjectQueue queue(kMemTempAlloc);
    Queue(queue, &loaded, {&a, &b, &c});
    ::LogEntries log;
    LightmapSettingsAfterSceneLoad(2, queue, 1);
    EXPECT_EQ(a.GetLightmapIndex(), 0xFFFF);
    EXPECT_EQ(b.GetLightmapIndex(), 0xFFFF);
    EXPECT_EQ(c.GetLightmapIndex(), 0xFFFD);
    // Two renderers lose their lightmap but one message is logged, so a file full of bad indices
    // does not flood the log.
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST_F(LightmapSettingsTest, UnloadingShiftsTheSceneRenderersButNotAssets)
{
    // Scene 1 gets indices 0 and 1, scene 2 gets 2 to 4 and scene 3 gets 5. The renderers below
    // use indices from the first and the last of these ranges.
    m_Active->AppendLightmaps(1, Lightmaps(2));
    m_Active->AppendLightmaps(2, Lightmaps(3));
    m_Active->AppendLightmaps(3, Lightmaps(1));

    SpriteRenderer& before = MakeSpriteRenderer("before", nullptr);
    before.SetLightmapIndex(1);
    SpriteRenderer& after = MakeSpriteRenderer("after", nullptr);
    after.SetLightmapIndex(5);
    SpriteRenderer& special = MakeSpriteRenderer("special", nullptr);
    special.SetLightmapIndex(0xFFFE);
    SpriteRenderer& prefab = MakeSpriteRenderer("prefab", nullptr);
    prefab.SetLightmapIndex(5);
    // Persistent objects are left alone by the unload, so this one keeps index 5 while the scene
    // renderer with the same index moves.
    prefab.SetIsPersistent(true);

    // The last-loaded scene: nothing moves.
    LightmapSettingsAfterSceneUnload(3);
    // Scene 3 held the end of the array, so no range follows it and there is nothing to close up.
    // The index stays 5 although the array now has five entries.
    EXPECT_EQ(after.GetLightmapIndex(), 5);
    EXPECT_EQ(m_Active->GetLightmaps().size(), 5u);
    // Brings scene 3 back at index 5, so that the next unload removes a range from the middle.
    m_Active->AppendLightmaps(3, Lightmaps(1));

    LightmapSettingsAfterSceneUnload(2);
    EXPECT_EQ(before.GetLightmapIndex(), 1);
    // The three lightmaps of scene 2 are gone, so 5 - 3 = 2, while index 1 lies before the gap and
    // stays.
    EXPECT_EQ(after.GetLightmapIndex(), 2);
    EXPECT_EQ(special.GetLightmapIndex(), 0xFFFE);
    EXPECT_EQ(prefab.GetLightmapIndex(), 5);
    EXPECT_EQ(m_Active->GetLightmaps().size(), 3u);
    ASSERT_EQ(m_Active->GetSceneRanges().size(), 2u);
    // The range of scene 3 moves down from 5 to 2 together with its lightmaps; if it stayed
    // behind, a later unload would remove the wrong entries.
    EXPECT_EQ(m_Active->GetSceneRanges()[1].firstIndex, 2);
    prefab.SetIsPersistent(false);

    // A scene that brought nothing changes nothing.
    LightmapSettingsAfterSceneUnload(9);
    EXPECT_EQ(after.GetLightmapIndex(), 2);
}

TEST_F(LightmapSettingsTest, ShiftingDownMovesOnlyIndicesAtOrPastTheThresholds)
{
    SpriteRenderer& r = MakeSpriteRenderer("r", nullptr);
    struct Case
    {
        uint16_t baked, realtime;
        uint16_t expectBaked, expectRealtime;
    };
    // Describes a removed range by the first index after it and by its length: threshold 4 with
    // count 2 fits the removal of indices 2 and 3.
    LightmapIndexShift shift;
    shift.bakedThreshold = 4;
    shift.bakedCount = 2;
    shift.realtimeThreshold = 3;
    shift.realtimeCount = 1;
    // Baked 3 stays, 4 becomes 2 and 9 becomes 7; realtime 2 stays, 3 becomes 2 and 7 becomes 6.
    // The special values lie past both thresholds and must still not move.
    for (const Case c : {Case{3, 2, 3, 2}, Case{4, 3, 2, 2}, Case{9, 7, 7, 6}, Case{0xFFFE, 0xFFFF, 0xFFFE, 0xFFFF}})
    {
        r.SetLightmapIndex(c.baked);
        r.SetRealtimeLightmapIndex(c.realtime);
        // The function takes an array of pointers with a count, so one renderer is passed as an
        // array of one.
        Renderer* list[] = {&r};
        ShiftLightmapIndicesDown(list, 1, shift);
        EXPECT_EQ(r.GetLightmapIndex(), c.expectBaked) << c.baked;
        EXPECT_EQ(r.GetRealtimeLightmapIndex(), c.expectRealtime) << c.realtime;
    }
}

TEST_F(LightmapSettingsTest, TheNewActiveSceneTakesThePreviousOnesData)
{
    LightmapSettings& previous = *m_Active;
    previous.AppendLightmaps(1, Lightmaps(2));
    previous.GetLightmaps()[1].m_Lightmap.SetInstanceID(88);
    previous.GetEnlightenSceneMapping().GetSystemAtlases().resize(1);
    const RealtimeLightmapEntry realtime[1] = {{TextureID(7), TextureID(8), TextureID(9)}};
    previous.SetRealtimeLightmaps(realtime, 1);
    LightmapSettings& next = *Make();
    // The copy covers the lightmaps, the scene ranges and the mapping. The ranges have to come
    // along, because a later unload finds a scene's lightmaps through them.
    next.CopyFromPreviousActive(previous);
    ASSERT_EQ(next.GetLightmaps().size(), 2u);
    EXPECT_EQ(next.GetLightmaps()[1].m_Lightmap.GetInstanceID(), 88);
    EXPECT_EQ(next.GetSceneRanges().size(), 1u);
    EXPECT_EQ(next.GetEnlightenSceneMapping().GetSystemAtlases().size(), 1u);
    // The shared data is read without a call to UpdateSharedData, so the copy itself has to leave
    // it up to date, realtime lightmaps included.
    SharedLightmapSettingsData* shared = next.AcquireSharedData();
    ASSERT_EQ(shared->lightmaps.size(), 2u);
    ASSERT_EQ(shared->realtimeLightmaps.size(), 1u);
    // The second identifier of an entry is the directionality texture, here 8.
    EXPECT_EQ(shared->realtimeLightmaps[0].directionality.m_ID, 8u);
    shared->Release();
}
