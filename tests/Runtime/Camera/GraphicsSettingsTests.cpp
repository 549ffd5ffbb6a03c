/*
 * Checks how the graphics settings are stored, reset and queried, and how a material is made from
 * a custom render path shader. Fill gives an object distinct values, the round-trip test sends
 * them through the readers, and ExpectFilled compares what arrives, so these two helpers have to
 * change together. Other tests cover Reset, the defines chosen for the running device, light
 * recomputation on reading and the tier in use. Tests that replace global state, such as the
 * device, the light hook or the active tier, put it back before they end. The last group loads
 * shaders with a chosen number of passes and collects the logged messages in a static list.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Owns one settings object for the length of a scope and destroys it at the end. Pass it by
// reference: a copied wrapper would destroy the same object a second time.
struct SettingsObject
{
    GraphicsSettings* settings = NewTestObject<GraphicsSettings>();
    ~SettingsObject() { DestroySingleObject(settings); }
    GraphicsSettings* operator->() const { return settings; }
    GraphicsSettings& operator*() const { return *settings; }
};

// Index 4 is motion vectors and index 5 depth normals, the reverse of their order in the stream.
// The index is not checked, so callers stay within 0 to 7; the result points into the settings
// passed in.
BuiltinShaderSettings* BuiltinsInMemoryOrder(GraphicsSettings& s, int i)
{
    BuiltinShaderSettings* all[] = {
        &s.m_Deferred,      &s.m_DeferredReflections, &s.m_ScreenSpaceShadows, &s.m_LegacyDeferred,
        &s.m_MotionVectors, &s.m_DepthNormals,        &s.m_LightHalo,          &s.m_LensFlare};
    return all[i];
}

// Every field a value of its own; references are plain instance IDs.
void Fill(GraphicsSettings& s)
{
    for (int i = 0; i < 8; ++i)
    {
        // Mode and shader both depend on the index, so two built-ins swapped by a reader show up:
        // index 4 holds 14 and 104, index 5 holds 15 and 105.
        BuiltinsInMemoryOrder(s, i)->m_Mode = 10 + i;
        BuiltinsInMemoryOrder(s, i)->m_Shader.instanceID = 100 + i;
    }
    s.m_AlwaysIncludedShaders.push_back({201});
    s.m_AlwaysIncludedShaders.push_back({202});
    s.m_PreloadedShaderReferences.push_back({301});
    s.m_SpritesDefaultMaterial.instanceID = 401;
    s.m_CustomRenderPipeline.instanceID = 501;
    s.m_TransparencySortMode = 3;
    s.m_TransparencySortAxis = Vector3f(1.0f, 2.0f, 3.0f);
    // These values go by position: the first integer is the rendering path and the third the
    // realtime GI CPU usage. The flags of tiers 1 and 2 are exact opposites, so reading one tier
    // in place of the other changes each flag.
    s.m_TierSettings_Tier1 = TierGraphicsSettings{1, 2, 3, true, false, true, false};
    s.m_TierSettings_Tier2 = TierGraphicsSettings{4, 5, 6, false, true, false, true};
    s.m_TierSettings_Tier3 = TierGraphicsSettings{7, 8, 9, true, true, true, true};
    PlatformShaderDefines defines;
    defines.shaderPlatform = 9;
    defines.defines_Tier1.bits = 0x1;
    // Only the top bit is set here, and the next value has bits in all four bytes, so a value cut
    // short or shifted on the way does not compare equal.
    defines.defines_Tier2.bits = 0x80000000u;
    defines.defines_Tier3.bits = 0x12345678u;
    s.m_ShaderDefinesPerShaderCompiler.push_back(defines);
    s.m_LightsUseLinearIntensity = true;
    s.m_LightsUseColorTemperature = true;
}

// Spot-checks the values written by Fill, taking at least one from each group. A value changed
// there has to be changed here too.
void ExpectFilled(GraphicsSettings& s)
{
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(BuiltinsInMemoryOrder(s, i)->m_Mode, 10 + i);
        EXPECT_EQ(BuiltinsInMemoryOrder(s, i)->m_Shader.instanceID, 100 + i);
    }
    // The size checks are fatal because the next line indexes the list. A failure leaves only this
    // function; the calling test goes on.
    ASSERT_EQ(s.m_AlwaysIncludedShaders.size(), 2u);
    EXPECT_EQ(s.m_AlwaysIncludedShaders[1].instanceID, 202);
    ASSERT_EQ(s.m_PreloadedShaderReferences.size(), 1u);
    EXPECT_EQ(s.m_PreloadedShaderReferences[0].instanceID, 301);
    EXPECT_EQ(s.GetSpritesDefaultMaterial(), 401);
    EXPECT_EQ(s.GetCustomRenderPipeline(), 501);
    EXPECT_EQ(s.m_TransparencySortMode, 3);
    EXPECT_EQ(s.m_TransparencySortAxis, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(s.m_TierSettings_Tier2.realtimeGICPUUsage, 6);
    EXPECT_TRUE(s.m_TierSettings_Tier2.useHDR);
    EXPECT_FALSE(s.m_TierSettings_Tier2.enableLPPV);
    EXPECT_EQ(s.m_TierSettings_Tier3.renderingPath, 7);
    EXPECT_TRUE(s.m_TierSettings_Tier1.useCascadedShadowMaps);
    ASSERT_EQ(s.m_ShaderDefinesPerShaderCompiler.size(), 1u);
    EXPECT_EQ(s.m_ShaderDefinesPerShaderCompiler[0].shaderPlatform, 9);
    EXPECT_EQ(s.m_ShaderDefinesPerShaderCompiler[0].defines_Tier2.bits, 0x80000000u);
    EXPECT_EQ(s.m_ShaderDefinesPerShaderCompiler[0].defines_Tier3.bits, 0x12345678u);
    EXPECT_TRUE(s.GetLightsUseLinearIntensity());
    EXPECT_TRUE(s.GetLightsUseColorTemperature());
}

// Stands in for the code that maps instance IDs during a reference pass. It notes the order of the
// visits and answers with the ID plus 1000, so a written-back reference can be told from an
// untouched one.
class IDRecorder : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> seen;
};

// Has static storage because the hook that raises it is a lambda without captures. It is set to
// zero before each step that is measured.
int s_LightRecomputes = 0;
} // namespace

TEST(GraphicsSettingsTest, TheStreamRoundTripsInEveryReaderAndKeepsItsOrder)
{
    SettingsObject source;
    Fill(*source);
    // Each reader fills a new target, so values left by the reader before it cannot satisfy the
    // checks.
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        SettingsObject target;
        ReadAs(kind, *source, *target);
        ExpectFilled(*target);
    }

    // The layout: depth-normals before motion vectors, bitsets as arrays of
    // one unsigned int.
    const std::vector<std::string> lines = DescribeTypeTree(*source);
    // Keeps only the direct fields of the object: lines indented by exactly two spaces, cut
    // between the indent and the colon. A line such as "    m_Mode: int" has four spaces and is
    // skipped.
    std::vector<std::string> fields;
    for (const std::string& line : lines)
        if (line.rfind("  ", 0) == 0 && line.rfind("   ", 0) != 0)
            fields.push_back(line.substr(2, line.find(':') - 2));
    // These are names in the stream, which can differ from the members: the list held in
    // m_PreloadedShaderReferences is stored as m_PreloadedShaders.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Deferred",
                                                "m_DeferredReflections",
                                                "m_ScreenSpaceShadows",
                                                "m_LegacyDeferred",
                                                "m_DepthNormals",
                                                "m_MotionVectors",
                                                "m_LightHalo",
                                                "m_LensFlare",
                                                "m_AlwaysIncludedShaders",
                                                "m_PreloadedShaders",
                                                "m_SpritesDefaultMaterial",
                                                "m_CustomRenderPipeline",
                                                "m_TransparencySortMode",
                                                "m_TransparencySortAxis",
                                                "m_TierSettings_Tier1",
                                                "m_TierSettings_Tier2",
                                                "m_TierSettings_Tier3",
                                                "m_ShaderDefinesPerShaderCompiler",
                                                "m_LightsUseLinearIntensity",
                                                "m_LightsUseColorTemperature"}));
    // Joining the lines lets one search match several neighbouring lines, with their indentation
    // and order included.
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    EXPECT_NE(joined.find("        defines_Tier1: vector\n          Array: Array\n            size: int\n"
                          "            data: unsigned int\n"),
              std::string::npos)
        << joined;
    EXPECT_NE(joined.find("    m_Mode: int\n    m_Shader: PPtr<Shader>\n"), std::string::npos) << joined;

    // The reference pass visits the built-in shaders in stream order, then
    // the lists, the material and the pipeline; it writes back when asked.
    IDRecorder recorder;
    PPtrRemapper remapper(kNoTransferOptions, true);
    remapper.SetGenerateIDFunctor(&recorder);
    // Rewrites the references inside source, so it has to come after all the checks that still
    // need the values from Fill.
    source->VirtualTransfer(remapper);
    // 105 comes before 104 because depth normals, index 5 in memory, is transferred ahead of
    // motion vectors, index 4.
    EXPECT_EQ(recorder.seen, (std::vector<int32_t>{100, 101, 102, 103, 105, 104, 106, 107, 201, 202, 301, 401, 501}));
    // The write-back stored the functor's answer: 105 + 1000 for depth normals, and 501 + 1000 for
    // the pipeline.
    EXPECT_EQ(source->m_DepthNormals.m_Shader.instanceID, 1105);
    EXPECT_EQ(source->GetCustomRenderPipeline(), 1501);
}

TEST(GraphicsSettingsTest, ResetKeepsTheAlwaysIncludedShadersAndEmptiesThePreloadedOnes)
{
    SettingsObject settings;
    Fill(*settings);
    settings->Reset();
    for (int i = 0; i < 8; ++i)
    {
        // Fill set modes 10 to 17. Reset puts each back to 1 but leaves the shader references
        // alone.
        EXPECT_EQ(BuiltinsInMemoryOrder(*settings, i)->m_Mode, 1);
        EXPECT_EQ(BuiltinsInMemoryOrder(*settings, i)->m_Shader.instanceID, 100 + i);
    }
    EXPECT_EQ(settings->m_AlwaysIncludedShaders.size(), 2u);
    EXPECT_TRUE(settings->m_PreloadedShaderReferences.empty());
    EXPECT_EQ(settings->m_TierSettings_Tier3.renderingPath, 0);
    EXPECT_FALSE(settings->m_TierSettings_Tier3.useHDR);
    EXPECT_EQ(settings->m_TransparencySortMode, 0);
    EXPECT_EQ(settings->m_TransparencySortAxis, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(settings->GetLightsUseLinearIntensity() || settings->GetLightsUseColorTemperature());

    // A settings object that was never filled has the same mode of 1, but its references are 0.
    // Reset therefore does not bring a used object back to this state completely.
    SettingsObject fresh;
    EXPECT_EQ(fresh->m_Deferred.m_Mode, 1);
    EXPECT_EQ(fresh->m_LensFlare.m_Shader.instanceID, 0);
    EXPECT_EQ(fresh->GetSpritesDefaultMaterial(), 0);
}

TEST(GraphicsSettingsTest, ShaderDefinesComeFromTheFirstEntryOfTheRunningPlatform)
{
    // Takes its renderer number at construction, so the platform is settled before the device is
    // installed.
    struct Device : RecordingGfxDevice
    {
        explicit Device(int renderer) { SetRenderer(renderer); }
    };
    SettingsObject settings;
    auto entry = [](int32_t platform, uint32_t bits)
    {
        PlatformShaderDefines d;
        d.shaderPlatform = platform;
        d.defines_Tier1.bits = bits;
        return d;
    };
    settings->m_ShaderDefinesPerShaderCompiler.push_back(entry(4, 0x10));
    settings->m_ShaderDefinesPerShaderCompiler.push_back(entry(9, 0x20));
    // A second entry for platform 9 with other bits. Getting 0x20 and not 0x40 below shows that
    // the search stops at the first match.
    settings->m_ShaderDefinesPerShaderCompiler.push_back(entry(9, 0x40));
    {
        Device device(11); // shader platform 9
        // Declared after the device, so it is destroyed first and the device is still alive when
        // it is uninstalled.
        ScopedGfxDevice scope(&device);
        settings->ApplyShaderDefines();
        EXPECT_EQ(settings->GetCurrentPlatformDefines().shaderPlatform, 9);
        EXPECT_EQ(settings->GetCurrentPlatformDefines().defines_Tier1.bits, 0x20u);
    }
    {
        Device device(13); // shader platform 11: no entry
        ScopedGfxDevice scope(&device);
        settings->ApplyShaderDefines();
        // With no matching entry the defines applied before stay in force. The 0x20 comes from the
        // block above, so the two blocks depend on their order.
        EXPECT_EQ(settings->GetCurrentPlatformDefines().defines_Tier1.bits, 0x20u);
    }
}

TEST(GraphicsSettingsTest, AChangedLightingFlagRecomputesTheLightsOncePerFlag)
{
    SetRecomputeAllLightsHook([] { ++s_LightRecomputes; });
    SettingsObject stored;
    SettingsObject live;
    struct Case
    {
        bool linear, temperature;
        int recomputes;
    };
    // The cases run in sequence on the same live object, and each count is the number of flags
    // that differ from the case before. Going from {true, true} to {false, false} changes both,
    // hence 2; repeating {true, false} changes none, hence 0.
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {true, false, 0}, {true, true, 1}, {false, false, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.linear << c.temperature);
        stored->m_LightsUseLinearIntensity = c.linear;
        stored->m_LightsUseColorTemperature = c.temperature;
        dynamic_array<uint8_t> bytes = WriteObjectFields(*stored);
        // Zeroed after the bytes are written, so that only the read into live is counted.
        s_LightRecomputes = 0;
        ReadObjectFields<BinaryStreamReader>(*live, bytes, kNoTransferOptions);
        EXPECT_EQ(s_LightRecomputes, c.recomputes);
        EXPECT_EQ(live->GetLightsUseLinearIntensity(), c.linear);
        EXPECT_EQ(live->GetLightsUseColorTemperature(), c.temperature);
    }
    // Writing touches nothing.
    s_LightRecomputes = 0;
    WriteObjectFields(*live);
    EXPECT_EQ(s_LightRecomputes, 0);
    // The hook is global and would go on counting in later tests if it stayed installed.
    SetRecomputeAllLightsHook(nullptr);
}

TEST(GraphicsSettingsTest, TheTierInUseFollowsTheActiveTier)
{
    SettingsObject settings;
    settings->m_TierSettings_Tier1.renderingPath = 1;
    settings->m_TierSettings_Tier2.renderingPath = 2;
    settings->m_TierSettings_Tier3.renderingPath = 3;
    // The capabilities are shared by the whole process, so the active tier is saved here and
    // restored after the loop.
    const int saved = GetGraphicsCaps().activeTier;
    for (int tier : {0, 1, 2})
    {
        GetGraphicsCaps().activeTier = tier;
        // The active tier counts from 0 while the members count from 1: active tier 0 selects
        // m_TierSettings_Tier1, whose path is 1.
        EXPECT_EQ(settings->GetTierSettings().renderingPath, tier + 1);
    }
    GetGraphicsCaps().activeTier = saved;
}

namespace
{
using namespace shaderobjecttest;

// The logged messages with the instance IDs they name.
struct NamedEntries
{
    // Static because the handler is registered as a plain function and has no object to write to.
    // All instances share this list, so only one should be alive at a time.
    static inline std::vector<std::pair<std::string, int32_t>> entries;
    static void Handler(const LogEntry& entry, LogType, bool) { entries.emplace_back(entry.message, entry.instanceID); }
    NamedEntries()
    {
        // The list outlives the instance, so entries from an earlier test are dropped before the
        // handler starts to add new ones.
        entries.clear();
        EngineCallbacks::Get().log.Register(&Handler);
    }
    ~NamedEntries() { EngineCallbacks::Get().log.Unregister(&Handler); }
};

class CustomRenderPathMaterialTest : public ShaderObjectTest
{
protected:
    // Builds a shader with one subshader holding the given number of passes. The name is the same
    // for each call; the tests tell the shaders apart by address and instance ID.
    Shader& ShaderWithPasses(int passes)
    {
        SerializedSubShader subShader;
        for (int i = 0; i < passes; ++i)
            subShader.m_Passes.push_back(NormalPass("P"));
        SerializedShader parsed = ShaderOf("Hidden/Test/CustomPath", {subShader});
        return Load(parsed);
    }
};

TEST_F(CustomRenderPathMaterialTest, AShaderWithEnoughPassesGetsAnEngineMaterialOthersAreReported)
{
    LogCapture quiet;
    NamedEntries logged;
    auto& entries = NamedEntries::entries;
    Material* material = nullptr;
    // An unset reference creates no material and logs nothing either: the single entry counted
    // further down belongs to the next call.
    LoadCustomRenderPathMaterial(PPtr<Shader>(), material, 1);
    EXPECT_EQ(nullptr, material) << "no shader: nothing";

    Shader& one = ShaderWithPasses(1);
    // One pass where two are required: the call is refused, the material stays null and the
    // message carries the ID of the shader.
    LoadCustomRenderPathMaterial(PPtr<Shader>(&one), material, 2);
    EXPECT_EQ(nullptr, material);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("This custom render path shader needs to have at least 2 passes.", entries[0].first);
    EXPECT_EQ(one.GetInstanceID(), entries[0].second);

    Shader& two = ShaderWithPasses(2);
    LoadCustomRenderPathMaterial(PPtr<Shader>(&two), material, 2);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(&two, material->GetShader());
    EXPECT_EQ(61u, material->GetHideFlags());

    // Kept when the shader is the same, given the new shader otherwise; a
    // refused shader leaves the material as it was.
    Material* kept = material;
    LoadCustomRenderPathMaterial(PPtr<Shader>(&two), material, 1);
    EXPECT_EQ(kept, material);
    Shader& three = ShaderWithPasses(3);
    // The material object is reused and only its shader changes, so pointers to it held elsewhere
    // stay valid.
    LoadCustomRenderPathMaterial(PPtr<Shader>(&three), material, 2);
    EXPECT_EQ(kept, material);
    EXPECT_EQ(&three, material->GetShader());
    // The refusal adds the second log entry and leaves the material on the three-pass shader.
    LoadCustomRenderPathMaterial(PPtr<Shader>(&one), material, 2);
    EXPECT_EQ(&three, material->GetShader());
    EXPECT_EQ(2u, entries.size());
    // The material is handed out through the reference parameter, and the test destroys it itself.
    DestroySingleObject(material);
}
} // namespace
