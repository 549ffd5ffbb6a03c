#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Shaders/ShaderProgramTestSupport.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kResolvedShader = 11;
constexpr int32_t kShaderWithoutData = 12;
constexpr int32_t kMissingShader = 13;

class ShaderWarmUpTest : public ShaderProgramTest
{
protected:
    void SetUp() override
    {
        StaticVertexFormat::InitializeAll();
        GetShaderGlobalMaximumLOD() = 200;
        s_Runtime = &runtime;
        GetShaderLoaderHooks().resolveShader = [](int32_t instanceID, Tintwork::RuntimeShader*& found) -> Shader*
        {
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
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        device.SetProjectionMatrix(projection);
        device.calls.clear();
    }
    void TearDown() override
    {
        GetShaderLoaderHooks() = ShaderLoaderHooks();
        GetShaderGlobalMaximumLOD() = INT_MAX;
    }

    Tintwork::Pass* MakePass(int32_t kind)
    {
        Tintwork::Pass* pass = CORVA_NEW(Tintwork::Pass, kMemShader)(kind);
        pass->m_Tags.emplace(shadertag::kLightMode, RegisterShaderTag("ForwardBase"));
        pass->ReadTags();
        if (kind != Tintwork::kPassKindNormal)
            return pass;
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            ShaderProgram* program = MakeProgram(stage, {{Keywords({}), 0}, {Keywords({40}), 0}});
            pass->m_State.SetStageProgram(stage, program);
            program->Release();
        }
        ShaderProgram* vertex = pass->m_State.GetStageProgram(kShaderStageVertex);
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
    ShaderVariantCollection& Collection()
    {
        for (int32_t id : {kResolvedShader, kShaderWithoutData, kMissingShader})
        {
            dynamic_array<ShaderVariantCollection::Variant>& variants = collection.m_Shaders[PPtr<Shader>(id)];
            variants.push_back(Variant({}, kPassForwardBase));
            variants.push_back(Variant({40}, kPassForwardBase));
            // Outside the pass types, and a type no pass has.
            variants.push_back(Variant({}, 14));
            variants.push_back(Variant({}, -1));
            variants.push_back(Variant({}, kPassShadowCaster));
        }
        return collection;
    }

    static inline Tintwork::RuntimeShader* s_Runtime = nullptr;
    Tintwork::RuntimeShader runtime;
    ShaderVariantCollection collection;
};

TEST_F(ShaderWarmUpTest, EachVariantIsAppliedOnceAndDrawsADegenerateTriangle)
{
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Collection().WarmUp();
    EXPECT_TRUE(collection.IsWarmedUp());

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
        EXPECT_EQ(60u, draw.streams[0].stride);
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(draw.streams[0].buffer);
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
    ASSERT_EQ(2u, projections.size());
    EXPECT_EQ(gfxrecord::Call("SetProjectionMatrix", ortho), projections[0]);

    device.calls.clear();
    device.draws.clear();
    collection.WarmUp();
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(ShaderWarmUpTest, ARaisedMaximumLODAlsoDrawsTheSecondSubShader)
{
    GetShaderGlobalMaximumLOD() = 300;
    Collection().WarmUp();
    EXPECT_EQ(4u, device.draws.size());
}

TEST_F(ShaderWarmUpTest, TheNullRendererAppliesPassesWithoutTakingAChunk)
{
    device.SetRendererForTest(kRendererNull);
    Collection().WarmUp();
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(0u, device.CountOf("CreateDynamicVBO"));
    EXPECT_EQ(2u, device.CountOf("AddBatchingStats"));
}

TEST_F(ShaderWarmUpTest, FramesAreBegunOnlyWhenNeededAndAnInvalidDeviceDrawsNothing)
{
    device.SetInsideFrameForTest(true);
    Collection().WarmUp();
    EXPECT_EQ(0u, device.CountOf("BeginFrame"));
    EXPECT_EQ(0u, device.CountOf("EndFrame"));
    EXPECT_EQ(2u, device.draws.size());

    ShaderVariantCollection second;
    second.m_Shaders[PPtr<Shader>(kResolvedShader)].push_back(Variant({}, kPassForwardBase));
    device.SetInsideFrameForTest(false);
    device.validState = false;
    device.calls.clear();
    second.WarmUp();
    EXPECT_TRUE(second.IsWarmedUp());
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "IsValidState", "EndFrame"}), device.calls);

    ShaderVariantCollection empty;
    device.calls.clear();
    empty.WarmUp();
    EXPECT_TRUE(empty.IsWarmedUp());
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(ShaderWarmUpTest, GraphicsStartUpWarmsUpThePreloadedCollectionsInOrder)
{
    ManagerTableScope table;
    WarmUpPreloadedShaders(); // no settings: nothing
    GraphicsSettings* settings = NewTestObject<GraphicsSettings>();
    SetGameManager(kManagerGraphicsSettings, settings);
    ShaderVariantCollection second;
    second.m_Shaders[PPtr<Shader>(kResolvedShader)].push_back(Variant({40}, kPassForwardBase));
    settings->m_PreloadedShaders.push_back(&Collection());
    settings->m_PreloadedShaders.push_back(nullptr);
    settings->m_PreloadedShaders.push_back(&second);
    // The player's graphics start-up runs the warm-up through its hook.
    EngineCallbacks::Get().afterPlayerInitEngineGraphics.Invoke();
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_TRUE(second.IsWarmedUp());
    ASSERT_EQ(3u, device.draws.size());
    EXPECT_EQ(0x09u, device.draws[2].channelMask);
    SetGameManager(kManagerGraphicsSettings, nullptr);
    DestroySingleObject(settings);
}
} // namespace
