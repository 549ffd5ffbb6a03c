/*
 * Checks how a ShaderVariantCollection warms up: its listed variants are found in the shader's
 * passes, applied and drawn once with an invisible triangle. The fixture builds one runtime
 * shader, returns it through the resolveShader hook, and records the device's calls and draws for
 * the tests to inspect. Further tests cover the preloaded list in the graphics settings, the
 * report for a missing shader, and writing and reading a collection. A collection warms up once,
 * so a test that needs a second run makes a new one.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderProgramTestSupport.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// One identifier for each outcome of the resolveShader hook: a shader with its data, a shader
// without data, and no shader.
constexpr int32_t kResolvedShader = 11;
constexpr int32_t kShaderWithoutData = 12;
constexpr int32_t kMissingShader = 13;

class ShaderWarmUpTest : public ShaderProgramTest
{
protected:
    void SetUp() override
    {
        StaticVertexFormat::InitializeAll();
        // Lies between the two subshaders' LODs, 100 and 300, so warm-up takes just the first.
        GetShaderGlobalMaximumLOD() = 200;
        s_Runtime = &runtime;
        GetShaderLoaderHooks().resolveShader = [](int32_t instanceID, Tintwork::RuntimeShader*& found) -> Shader*
        {
            // The data and the shader are answered separately: for kShaderWithoutData the data is
            // null while the returned pointer is not. That pointer is the address of s_Runtime, a
            // non-null stand-alone marker and no real Shader.
            found = instanceID == kResolvedShader ? s_Runtime : nullptr;
            return instanceID == kMissingShader ? nullptr : reinterpret_cast<Shader*>(&s_Runtime);
        };
        // LOD 100 and 300, each with a forward-base pass and a grab pass of the same light mode.
        for (int32_t lod : {100, 300})
        {
            Tintwork::SubShader* subShader = CORVA_NEW(Tintwork::SubShader, kMemShader)();
            subShader->m_LOD = lod;
            subShader->AddPass(MakePass(Tintwork::kPassKindNormal));
            subShader->AddPass(MakePass(Tintwork::kPassKindGrab));
            runtime.AddSubShader(subShader);
        }
        collection = &NewCollection();
        Matrix4x4f projection;
        // A perspective projection is easy to tell from the orthographic one warm-up loads, so a
        // test can see that it was put back.
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        device.SetProjectionMatrix(projection);
        // Setting the projection was recorded too; clearing the list leaves just the calls made by
        // warm-up.
        device.calls.clear();
    }
    void TearDown() override
    {
        for (ShaderVariantCollection* made : m_Collections)
            DestroySingleObject(made);
        // The hooks and the LOD limit are global, so both are put back for the tests that follow.
        GetShaderLoaderHooks() = ShaderLoaderHooks();
        GetShaderGlobalMaximumLOD() = INT_MAX;
    }

    Tintwork::Pass* MakePass(int32_t kind)
    {
        Tintwork::Pass* pass = CORVA_NEW(Tintwork::Pass, kMemShader)(kind);
        // The tag has to be stored before ReadTags so that the pass picks up its light mode.
        pass->m_Tags.emplace(shadertag::kLightMode, RegisterShaderTag("ForwardBase"));
        pass->ReadTags();
        // The grab pass shares the light mode but gets no programs, so the draw counts below show
        // that warm-up passes it over.
        if (kind != Tintwork::kPassKindNormal)
            return pass;
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            ShaderProgram* program = MakeProgram(stage, {{Keywords({}), 0}, {Keywords({40}), 0}});
            pass->m_State.SetStageProgram(stage, program);
            // The state took its own reference, so this gives up the one from creation and leaves
            // the pass holding the program.
            program->Release();
        }
        ShaderProgram* vertex = pass->m_State.GetStageProgram(kShaderStageVertex);
        // The masks differ so that a recorded draw tells which variant was used: 0x19 for the
        // plain one, 0x09 for keyword 40.
        vertex->GetVariant(0)->m_ChannelMask = 0x19;
        vertex->GetVariant(1)->m_ChannelMask = 0x09;
        pass->m_State.EnsureStateRecord(0, nullptr, nullptr);
        return pass;
    }
    static ShaderVariantCollection::Variant Variant(std::initializer_list<int> keywords, int32_t passType)
    {
        ShaderVariantCollection::Variant variant;
        variant.keywords = Keywords(keywords);
        variant.passType = passType;
        return variant;
    }
    ShaderVariantCollection& NewCollection()
    {
        // The vector holds pointers, so the returned reference stays valid when more collections
        // are added and the vector grows.
        return *m_Collections.emplace_back(NewTestObject<ShaderVariantCollection>());
    }
    // Lists the same five variants under each of the three identifiers. Of these fifteen, just the
    // two forward-base ones of kResolvedShader can be drawn at LOD 200. Each call appends again,
    // so a test calls it once.
    ShaderVariantCollection& Collection()
    {
        for (int32_t id : {kResolvedShader, kShaderWithoutData, kMissingShader})
        {
            dynamic_array<ShaderVariantCollection::Variant>& variants = collection->m_Shaders[PPtr<Shader>(id)];
            variants.push_back(Variant({}, kPassForwardBase));
            variants.push_back(Variant({40}, kPassForwardBase));
            // Outside the pass types, and a type no pass has.
            variants.push_back(Variant({}, 14));
            variants.push_back(Variant({}, -1));
            variants.push_back(Variant({}, kPassShadowCaster));
        }
        return *collection;
    }

    // Static so that the capture-free hook can reach the current fixture's shader.
    static inline Tintwork::RuntimeShader* s_Runtime = nullptr;
    Tintwork::RuntimeShader runtime;
    // Owns the collections made by NewCollection; TearDown destroys them. The member collection
    // below points at its first entry and must not be destroyed separately.
    std::vector<ShaderVariantCollection*> m_Collections;
    ShaderVariantCollection* collection = nullptr;
};

TEST_F(ShaderWarmUpTest, EachVariantIsAppliedOnceAndDrawsADegenerateTriangle)
{
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Collection().WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());

    // One frame, two applications (one per listed forward-base variant) of
    // the LOD 100 subshader's normal pass only.
    EXPECT_EQ(1u, device.CountOf("BeginFrame"));
    EXPECT_EQ(1u, device.CountOf("EndFrame"));
    EXPECT_EQ(2u, device.CountOf("AddBatchingStats"));
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(0x19u, device.draws[0].channelMask);
    EXPECT_EQ(0x09u, device.draws[1].channelMask);
    for (const auto& draw : device.draws)
    {
        ASSERT_EQ(1u, draw.ranges.size());
        EXPECT_EQ(3u, draw.ranges[0].vertexCount);
        EXPECT_EQ(nullptr, draw.indexBuffer);
        ASSERT_FALSE(draw.streams.empty());
        // Three vertices of 60 bytes make 180 bytes, all zero. The three positions coincide, so
        // the triangle has no area and covers no pixel.
        EXPECT_EQ(60u, draw.streams[0].stride);
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(draw.streams[0].buffer);
        // Draws may share one buffer, so the offset counts: a draw starting at vertex 3 begins at
        // byte 180.
        const size_t first = draw.ranges[0].firstVertex * 60u;
        ASSERT_GE(bytes.size(), first + 180u);
        for (size_t i = first; i < first + 180u; ++i)
            ASSERT_EQ(0, bytes[i]) << i;
    }
    // The unit-square projection was loaded for the draws and the camera's put back.
    EXPECT_EQ(0, std::memcmp(projection.GetPtr(), device.GetProjectionMatrix().GetPtr(), sizeof(float) * 16));
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    const std::vector<std::string> projections = device.CallsNamed({"SetProjectionMatrix"});
    // One call loads the unit-square projection for both draws, the other restores the camera's.
    ASSERT_EQ(2u, projections.size());
    EXPECT_EQ(gfxrecord::Call("SetProjectionMatrix", ortho), projections[0]);

    device.calls.clear();
    device.draws.clear();
    // A second warm-up must not touch the device at all, not even to open a frame.
    collection->WarmUp();
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(ShaderWarmUpTest, ARaisedMaximumLODAlsoDrawsTheSecondSubShader)
{
    GetShaderGlobalMaximumLOD() = 300;
    Collection().WarmUp();
    // Two variants in the normal pass of each of the two subshaders give four draws.
    EXPECT_EQ(4u, device.draws.size());
}

TEST_F(ShaderWarmUpTest, TheNullRendererAppliesPassesWithoutTakingAChunk)
{
    device.SetRendererForTest(kRendererNull);
    Collection().WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(0u, device.CountOf("CreateDynamicVBO"));
    // Both variants are still applied and counted; just the vertex buffer and the draws are left
    // out.
    EXPECT_EQ(2u, device.CountOf("AddBatchingStats"));
}

TEST_F(ShaderWarmUpTest, FramesAreBegunOnlyWhenNeededAndAnInvalidDeviceDrawsNothing)
{
    // Inside a frame already, warm-up must neither begin another nor end the caller's, yet it
    // still draws.
    device.SetInsideFrameForTest(true);
    Collection().WarmUp();
    EXPECT_EQ(0u, device.CountOf("BeginFrame"));
    EXPECT_EQ(0u, device.CountOf("EndFrame"));
    EXPECT_EQ(2u, device.draws.size());

    // The first collection is already warmed up and would do nothing, so the invalid device needs
    // a fresh one.
    ShaderVariantCollection& second = NewCollection();
    second.m_Shaders[PPtr<Shader>(kResolvedShader)].push_back(Variant({}, kPassForwardBase));
    device.SetInsideFrameForTest(false);
    device.validState = false;
    device.calls.clear();
    second.WarmUp();
    EXPECT_TRUE(second.IsWarmedUp());
    // The frame is opened before the state is checked, so it has to be closed again even though
    // nothing is drawn. The collection counts as warmed up all the same.
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "IsValidState", "EndFrame"}), device.calls);

    ShaderVariantCollection& empty = NewCollection();
    device.calls.clear();
    empty.WarmUp();
    EXPECT_TRUE(empty.IsWarmedUp());
    // Without shaders there is no reason to open a frame, but the collection is still marked.
    EXPECT_TRUE(device.calls.empty());
}

// The settings' references resolve to the collection objects; a reference
// to no object is reported and skipped, and each collection warms up once.
TEST_F(ShaderWarmUpTest, GraphicsStartUpWarmsUpThePreloadedCollectionsInOrder)
{
    ManagerTableScope table;
    WarmUpPreloadedShaders(); // no settings: nothing
    GraphicsSettings* settings = NewTestObject<GraphicsSettings>();
    SetGameManager(kManagerGraphicsSettings, settings);
    ShaderVariantCollection& second = NewCollection();
    // Holds just the keyword 40 variant, so its draw can be recognised by mask 0x09.
    second.m_Shaders[PPtr<Shader>(kResolvedShader)].push_back(Variant({40}, kPassForwardBase));
    constexpr int32_t kNoCollection = 123456;
    const int32_t first = Collection().GetInstanceID();
    // Besides the two real collections the list has an identifier without an object, a zero, and
    // the first collection again.
    for (int32_t id : {first, kNoCollection, second.GetInstanceID(), 0, first})
        settings->m_PreloadedShaderReferences.push_back().instanceID = id;
    LogCapture capture;
    // The player's graphics start-up runs the warm-up through its hook.
    EngineCallbacks::Get().afterPlayerInitEngineGraphics.Invoke();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_TRUE(second.IsWarmedUp());
    // Two draws from the first collection and one from the second; the repeated entry adds none.
    // The third draw carrying the second collection's mask shows that list order was kept.
    ASSERT_EQ(3u, device.draws.size());
    EXPECT_EQ(0x09u, device.draws[2].channelMask);
    const std::string text = capture.Text();
    EXPECT_NE(std::string::npos, text.find("the preloaded shader variant collection 123456 is missing")) << text;
    // Taken out of the manager table before it is destroyed, so the table does not keep a dead
    // pointer.
    SetGameManager(kManagerGraphicsSettings, nullptr);
    DestroySingleObject(settings);
}

// A listed shader that is missing is reported once, by its reference; the
// other shaders' variants are still warmed up.
TEST_F(ShaderWarmUpTest, AMissingShaderIsReportedOnceAndTheOthersWarmUp)
{
    LogCapture capture;
    Collection().WarmUp();
    // The second call returns early, so it must not repeat the report.
    collection->WarmUp();
    EXPECT_EQ(2u, device.draws.size());
    const std::string text = capture.Text();
    const std::string missing = "its shader " + std::to_string(kMissingShader) + " is missing";
    const size_t first = text.find(missing);
    EXPECT_NE(std::string::npos, first) << text;
    // Searching from one past the first match finds a second report, if there were one.
    EXPECT_EQ(std::string::npos, text.find(missing, first + 1)) << text;
}

// The stored form: per shader its reference and its variants' keyword names
// with their pass types, read back into the same sets.
TEST_F(ShaderWarmUpTest, ACollectionWritesAndReadsBackItsShadersAndVariants)
{
    ShaderVariantCollection& written = NewCollection();
    written.SetName("Warm");
    written.m_Shaders[PPtr<Shader>(kResolvedShader)].push_back(Variant({}, kPassForwardBase));
    // The same key again, so this variant joins the first in one entry and the collection ends up
    // with two shaders, not three.
    written.m_Shaders[PPtr<Shader>(kResolvedShader)].push_back(Variant({1, 6, 3}, kPassForwardAdd));
    // The hook finds no shader for this identifier, yet the reference must be written and read
    // back like the other.
    written.m_Shaders[PPtr<Shader>(kMissingShader)].push_back(Variant({3}, kPassShadowCaster));
    dynamic_array<uint8_t> bytes = WriteObjectFields(written);
    ShaderVariantCollection& read = NewCollection();
    ReadObjectFields<BinaryStreamReader>(read, bytes, kNoTransferOptions);
    EXPECT_EQ(std::string("Warm"), read.GetName());
    ASSERT_EQ(2u, read.m_Shaders.size());
    for (const auto& [shader, variants] : written.m_Shaders)
    {
        // Looked up by reference, so the check does not depend on the order of shaders in the map.
        // The variants inside an entry are compared by position and must keep their order.
        const auto found = read.m_Shaders.find(shader);
        ASSERT_NE(read.m_Shaders.end(), found);
        ASSERT_EQ(variants.size(), found->second.size());
        for (size_t i = 0; i < variants.size(); ++i)
        {
            EXPECT_TRUE(variants[i].keywords == found->second[i].keywords) << i;
            EXPECT_EQ(variants[i].passType, found->second[i].passType) << i;
        }
    }
    // Keywords 1 and 6 turn into their names, joined by a space.
    EXPECT_EQ("DIRECTIONAL SHADOWS_SCREEN",
              std::string(ShaderVariantCollection::KeywordText(Keywords({1, 6})).c_str()));
}
} // namespace
