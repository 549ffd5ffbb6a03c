#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRenderState.h"
#include "tests/Runtime/Shaders/ShaderProgramTestSupport.h"

#include <xxhash.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
int32_t Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.index;
}

Tintwork::StateValue Bound(const char* text)
{
    return Tintwork::StateValue{0.0f, Name(text)};
}

TEST(ShaderRenderState, FloatsBecomeIntegersByClampingInFloatThenTruncating)
{
    struct Case
    {
        float value;
        int32_t low, high, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {12.7f, 0, 10, 10},
        {-3.0f, 0, 10, 0},
        {40.0f, 0, 35, 35},
        {3.9f, 0, 8, 3},
        {-2.5f, -10, 10, -2},
        {nan, 0, 8, 0},
        {nan, 2, 8, 2},
        {1e30f, 0, 7, 7},
        {-inf, 0, 7, 0},
        {inf, INT_MIN, INT_MAX, INT_MAX},
        {-1e30f, INT_MIN, INT_MAX, INT_MIN},
        {2147483520.0f, INT_MIN, INT_MAX, 2147483520},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ClampStateValue(c.value, c.low, c.high)) << c.value;
}

class PassApplicationTest : public ShaderProgramTest
{
protected:
    void SetUp() override { global.SetFloat(FastName("_PassGlobal"), 2.0f); }
    void TearDown() override { GetShaderLoaderHooks() = ShaderLoaderHooks(); }

    static FastPropertyName FastName(const char* text)
    {
        FastPropertyName name;
        name.Init(text);
        return name;
    }

    Tintwork::Pass* MakeNormalPass()
    {
        Tintwork::Pass* pass = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindNormal);
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            ShaderProgram* program = MakeProgram(stage, {{Keywords({}), 0}});
            pass->m_State.SetStageProgram(stage, program);
            program->Release();
        }
        pass->m_State.GetStageProgram(kShaderStageVertex)->GetVariant(0)->m_ChannelMask = 0x19;
        return pass;
    }

    ShaderPropertySheet material{kMemShader};
    ShaderPropertySheet global{kMemShader};
};

TEST_F(PassApplicationTest, ValuesAreLookedUpInTheMaterialThenTheGlobalSheetThenTheDevice)
{
    material.SetFloat(FastName("_PassOnlyMaterial"), 1.5f);
    material.SetFloat(FastName("_PassGlobal"), 7.0f);
    Vector4f builtin(3.0f, 4.0f, 5.0f, 6.0f);
    device.SetBuiltinVector(5, builtin);
    struct Case
    {
        int32_t name;
        int32_t source;
        float value;
    };
    const Case cases[] = {
        {Name("_PassOnlyMaterial"), kPropertyFromMaterial, 1.5f}, {Name("_PassGlobal"), kPropertyFromMaterial, 7.0f},
        {Name("_PassNowhere"), kPropertyNotFound, 0.0f},          {-1, kPropertyNotFound, 0.0f},
        {int32_t(0x40000000 + 5), kPropertyFromBuiltin, 3.0f},
    };
    for (const Case& c : cases)
    {
        const PropertyValueLookup found = FindFloatValue(&material, &global, c.name);
        EXPECT_EQ(c.source, found.source) << c.name;
        float value;
        std::memcpy(&value, found.data, sizeof(value));
        EXPECT_EQ(c.value, value) << c.name;
    }
    const PropertyValueLookup fromGlobal = FindFloatValue(nullptr, &global, Name("_PassGlobal"));
    EXPECT_EQ(kPropertyFromGlobal, fromGlobal.source);
    // A float is no vector.
    EXPECT_EQ(kPropertyNotFound, FindVectorValue(&material, &global, Name("_PassOnlyMaterial")).source);
    const PropertyValueLookup matrix = FindMatrixValue(&material, &global, int32_t(0x80000000u + 1));
    EXPECT_EQ(kPropertyFromBuiltin, matrix.source);
    EXPECT_EQ(&device.GetCachedState().builtinMatrices[1], matrix.data);
}

TEST_F(PassApplicationTest, BoundValuesAreClampedIntoTheDescriptions)
{
    Tintwork::ShaderRenderState state;
    state.targets[0].srcBlend = Bound("_PassSrc");
    state.targets[0].dstBlend = Bound("_PassDst");
    state.targets[0].blendOp = Bound("_PassOp");
    state.targets[0].writeMask = Tintwork::StateValue::Constant(99);
    state.alphaToMask = Tintwork::StateValue::Constant(1);
    state.zTest = Tintwork::StateValue::Constant(std::numeric_limits<float>::quiet_NaN());
    state.offsetUnits = Tintwork::StateValue::Constant(-1e20f);
    state.offsetFactor = Bound("_PassSlope");
    state.stencilReadMask = Tintwork::StateValue::Constant(511);
    material.SetFloat(FastName("_PassSrc"), 12.7f);
    material.SetFloat(FastName("_PassDst"), -3.0f);
    material.SetFloat(FastName("_PassOp"), 40.0f);
    material.SetFloat(FastName("_PassSlope"), -1.25f);
    Tintwork::ResolvedRenderState out;
    ResolveRenderState(state, &material, &global, out);
    EXPECT_EQ(10, out.blend.renderTargets[0].srcBlend);
    EXPECT_EQ(0, out.blend.renderTargets[0].dstBlend);
    EXPECT_EQ(35, out.blend.renderTargets[0].blendOp);
    EXPECT_EQ(15, out.blend.renderTargets[0].renderTargetWriteMask);
    EXPECT_EQ(kBlendStateAlphaToMask, out.blend.flags);
    EXPECT_EQ(0, out.depth.depthFunc);
    EXPECT_EQ(INT_MIN, out.raster.depthBias);
    EXPECT_EQ(-1.25f, out.raster.slopeScaledDepthBias);
    EXPECT_EQ(255, out.stencil.readMask);
    EXPECT_EQ(0, out.stencil.stencilEnable);
}

TEST_F(PassApplicationTest, TheBothFacesStencilGroupServesTheFacesTheCullModeDraws)
{
    struct Case
    {
        int cull;
        bool bothDefault;
        uint8_t frontFunc, backFunc;
    };
    // both = compare 3, front = compare 5, back default (8)
    const Case cases[] = {
        {2, false, 3, 8}, {1, false, 5, 3}, {0, false, 3, 3}, {2, true, 5, 8}, {0, true, 5, 8},
    };
    for (const Case& c : cases)
    {
        Tintwork::ShaderRenderState state;
        state.culling = Tintwork::StateValue::Constant(float(c.cull));
        if (!c.bothDefault)
        {
            state.stencilBoth.compare = Tintwork::StateValue::Constant(3);
            state.stencilBoth.pass = Tintwork::StateValue::Constant(9); // clamped to 7
        }
        state.stencilFront.compare = Tintwork::StateValue::Constant(5);
        Tintwork::ResolvedRenderState out;
        ResolveRenderState(state, nullptr, nullptr, out);
        EXPECT_EQ(c.frontFunc, out.stencil.stencilFuncFront) << c.cull << c.bothDefault;
        EXPECT_EQ(c.backFunc, out.stencil.stencilFuncBack) << c.cull << c.bothDefault;
        EXPECT_EQ(1, out.stencil.stencilEnable);
        if (c.backFunc == 8)
            EXPECT_EQ(0, out.stencil.stencilPassOpBack);
        if (c.frontFunc == 3)
            EXPECT_EQ(7, out.stencil.stencilPassOpFront);
    }
}

TEST_F(PassApplicationTest, TheStateKeyIsXXH32OfTheNamedValues)
{
    dynamic_array<int32_t> names(kMemShader);
    EXPECT_EQ(0u, ComputeStateKey(names, &material, &global));
    material.SetFloat(FastName("_PassKeyA"), 0.5f);
    names.push_back(Name("_PassKeyA"));
    names.push_back(Name("_PassGlobal"));
    names.push_back(Name("_PassKeyMissing"));
    const float words[3] = {0.5f, 2.0f, 0.0f};
    EXPECT_EQ(XXH32(words, sizeof(words), 0x8f37154b), ComputeStateKey(names, &material, &global));
}

TEST_F(PassApplicationTest, StatePropertyNamesAreCollectedInVisitOrder)
{
    Tintwork::ShaderState state;
    state.m_RenderState.zTest = Bound("_PassZTest");
    state.m_RenderState.targets[0].srcBlend = Bound("_PassSrc");
    state.m_RenderState.targets[1].srcBlend = Bound("_PassSecondTarget"); // not visited without separate blend
    state.m_RenderState.stencilBack.fail = Bound("_PassSrc");
    state.m_RenderState.culling = Tintwork::StateValue{0, int32_t(0x40000003)}; // a built-in: skipped
    ShaderPropertySheet defaults(kMemShader);
    defaults.SetFloat(FastName("_PassZTest"), 4.0f);
    defaults.SetFloat(FastName("_PassSrc"), 1.0f);
    dynamic_array<int32_t> shaderNames(kMemShader);
    shaderNames.push_back(Name("_PassZTest"));
    state.CollectStatePropertyNames(defaults, shaderNames);
    EXPECT_EQ((std::vector<int32_t>{Name("_PassSrc"), Name("_PassZTest")}),
              std::vector<int32_t>(state.m_StatePropertyNames.begin(), state.m_StatePropertyNames.end()));
    EXPECT_EQ((std::vector<int32_t>{Name("_PassZTest"), Name("_PassSrc")}),
              std::vector<int32_t>(shaderNames.begin(), shaderNames.end()));
    EXPECT_FALSE(state.m_UsesUndeclaredProperties);
    state.m_RenderState.separateBlend = true;
    state.CollectStatePropertyNames(defaults, shaderNames);
    EXPECT_TRUE(state.m_UsesUndeclaredProperties);
}

TEST_F(PassApplicationTest, ApplyingAPassBindsProgramsThenSetsTheKeyedStatesInOrder)
{
    Tintwork::Pass* pass = MakeNormalPass();
    pass->m_State.m_StencilRef = Bound("_PassStencilRef");
    pass->m_State.EnsureStateRecord(0, nullptr, &global);
    pass->m_State.m_RenderState.targets[0].srcBlend = Tintwork::StateValue::Constant(5);
    EXPECT_TRUE(pass->m_State.EnsureStateRecord(7, &material, &global));
    EXPECT_FALSE(pass->m_State.EnsureStateRecord(7, &material, &global));
    material.SetFloat(FastName("_PassStencilRef"), 3.9f);
    ShaderPassContext context;
    context.properties = &global;

    struct Case
    {
        uint32_t key;
        uint8_t srcBlend;
    };
    for (const Case& c : {Case{7, 5}, Case{0, 1}, Case{12345, 1}})
    {
        Matrix4x4f view;
        view.SetIdentity();
        device.SetViewMatrix(view);
        ASSERT_NE(0u, device.GetMatrixChangeFlags());
        device.calls.clear();
        Tintwork::SubProgram* out[kShaderStageCount] = {};
        EXPECT_EQ(0x19, pass->ApplyPass(c.key, &material, context, nullptr, nullptr, out));
        EXPECT_EQ(pass->m_State.GetStageProgram(kShaderStageVertex)->GetVariant(0), out[kShaderStageVertex]);
        const std::vector<std::string> calls =
            device.CallsNamed({"SetShadersMainThread", "SetBlendState", "SetDepthState", "SetRasterState",
                               "SetStencilState", "SetStencilRef"});
        ASSERT_EQ(5u, calls.size()) << c.key;
        EXPECT_EQ(0u, calls[0].find("SetShadersMainThread"));
        EXPECT_EQ(0u, calls[1].find("SetBlendState"));
        EXPECT_EQ(0u, calls[2].find("SetDepthState"));
        EXPECT_EQ(0u, calls[3].find("SetRasterState"));
        EXPECT_EQ("SetStencilState " + gfxrecord::Format(pass->m_State.FindStateRecord(c.key)->stencil) + " 3",
                  calls[4]);
        EXPECT_EQ(c.srcBlend, pass->m_State.FindStateRecord(c.key)->blend->sourceState.renderTargets[0].srcBlend);
        EXPECT_EQ(0u, device.GetMatrixChangeFlags());
    }

    // Without the set-stencil byte only the reference goes to the device.
    device.calls.clear();
    context.setStencilState = 0;
    pass->ApplyPass(7, &material, context, nullptr, nullptr);
    EXPECT_EQ(0u, device.CountOf("SetStencilState"));
    EXPECT_EQ((std::vector<std::string>{"SetStencilRef 3"}), device.CallsNamed({"SetStencilRef"}));
    pass->Release();
}

TEST_F(PassApplicationTest, UndeclaredPropertiesAreResolvedOnEveryApplication)
{
    Tintwork::Pass* pass = MakeNormalPass();
    pass->m_State.m_RenderState.targets[0].dstBlend = Bound("_PassGlobal");
    ShaderPropertySheet defaults(kMemShader);
    dynamic_array<int32_t> names(kMemShader);
    pass->m_State.CollectStatePropertyNames(defaults, names);
    ASSERT_TRUE(pass->m_State.m_UsesUndeclaredProperties);
    pass->m_State.EnsureStateRecord(0, nullptr, &global);
    ShaderPassContext context;
    context.properties = &global;
    for (float value : {2.0f, 6.0f})
    {
        global.SetFloat(FastName("_PassGlobal"), value);
        pass->ApplyPass(0, &material, context, nullptr, nullptr);
    }
    const std::vector<std::string> blends = device.CallsNamed({"SetBlendState"});
    ASSERT_EQ(2u, blends.size());
    EXPECT_NE(blends[0], blends[1]);
    pass->Release();
}

TEST_F(PassApplicationTest, GrabAndOtherKindsDrawNothingAndAnswerMinusOne)
{
    static int s_Grabs;
    static int32_t s_GrabName;
    s_Grabs = 0;
    GetShaderLoaderHooks().grabPass = [](int32_t name, const ShaderPassContext&, void*)
    {
        ++s_Grabs;
        s_GrabName = name;
    };
    ShaderPassContext context;
    for (int32_t kind : {int32_t(Tintwork::kPassKindGrab), int32_t(1), int32_t(5)})
    {
        Tintwork::Pass* pass = CORVA_NEW(Tintwork::Pass, kMemShader)(kind);
        pass->m_GrabTextureName = 44;
        Tintwork::SubProgram* out[kShaderStageCount];
        for (Tintwork::SubProgram*& variant : out)
            variant = reinterpret_cast<Tintwork::SubProgram*>(&context);
        device.calls.clear();
        EXPECT_EQ(-1, pass->ApplyPass(0, &material, context, nullptr, nullptr, out));
        for (Tintwork::SubProgram* variant : out)
            EXPECT_EQ(nullptr, variant);
        EXPECT_TRUE(device.calls.empty());
        pass->Release();
    }
    EXPECT_EQ(1, s_Grabs);
    EXPECT_EQ(44, s_GrabName);
}
} // namespace
