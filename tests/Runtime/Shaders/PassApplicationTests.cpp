/*
 * Checks how shader render state and property values are resolved and how a pass hands them to the
 * graphics device. Most tests fill a material sheet and a global sheet, call the lookup or resolve
 * functions directly, or apply a pass and then read the calls that a recording device has logged.
 * The fixtures share those two sheets, a device and a builder for a two-stage pass; default
 * texture slots and loader hooks are global, so the fixtures put them back after each test. State
 * records have to be made with EnsureStateRecord before ApplyPass looks them up by key, and a pass
 * made with the builder is released by the test that asked for it.
 */
#include "Runtime/Shaders/DefaultTexEnvs.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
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
// Turns text into the integer index the lookups take. The tests call it repeatedly with the same
// text and rely on getting the same index each time.
int32_t Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.index;
}

// Makes a state value that is read from a property when the state is resolved; the 0.0f is the
// literal part, which the tests using this helper never expect to see. StateValue::Constant is the
// counterpart that carries a fixed number.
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
    // The limits need their own rows because INT_MAX has no exact float: it rounds up to
    // 2147483648.0f, which does not fit an int32_t. Infinity must still give INT_MAX, while
    // 2147483520.0f, the largest float below that bound, must come through unchanged.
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

// GoogleTest builds a new fixture object for each test, so the two sheets start afresh and values
// set by one test do not reach the next.
class PassApplicationTest : public ShaderProgramTest
{
protected:
    // Several tests count on this 2.0f without setting it themselves, among them the state key
    // test, where it is the second hashed word.
    void SetUp() override { global.SetFloat(FastName("_PassGlobal"), 2.0f); }
    // The hooks are global, so a grab hook installed by a test would otherwise still be called in
    // later tests.
    void TearDown() override { GetShaderLoaderHooks() = ShaderLoaderHooks(); }

    static FastPropertyName FastName(const char* text)
    {
        FastPropertyName name;
        name.Init(text);
        return name;
    }

    // Builds a pass with one variant for each of the vertex and fragment stages, both for the
    // empty keyword set. The caller owns the returned reference and ends with Release.
    Tintwork::Pass* MakeNormalPass()
    {
        Tintwork::Pass* pass = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindNormal);
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            ShaderProgram* program = MakeProgram(stage, {{Keywords({}), 0}});
            pass->m_State.SetStageProgram(stage, program);
            // Drops the reference held here once the state has the program. From then on the state
            // keeps it alive, which the GetStageProgram call below depends on.
            program->Release();
        }
        // ApplyPass is expected to return this mask, so 0x19 in the tests shows that the vertex
        // variant was really picked.
        pass->m_State.GetStageProgram(kShaderStageVertex)->GetVariant(0)->m_ChannelMask = 0x19;
        return pass;
    }

    ShaderPropertySheet material{kMemShader};
    ShaderPropertySheet global{kMemShader};
};

// The source field tells which place answered. _PassGlobal is on both sheets, and the material's
// 7.0 must win over the global 2.0.
TEST_F(PassApplicationTest, ValuesAreLookedUpInTheMaterialThenTheGlobalSheetThenTheDevice)
{
    material.SetFloat(FastName("_PassOnlyMaterial"), 1.5f);
    material.SetFloat(FastName("_PassGlobal"), 7.0f);
    Vector4f builtin(3.0f, 4.0f, 5.0f, 6.0f);
    // Index 5 is reached through the name 0x40000000 + 5. A float lookup of a built-in vector
    // reads its first component, hence 3.0 in the table.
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
        // Runs for the not-found rows too, so a failed lookup must still return readable data that
        // holds 0.0.
        std::memcpy(&value, found.data, sizeof(value));
        EXPECT_EQ(c.value, value) << c.name;
    }
    // A null material sheet is allowed and the search moves on to the global sheet.
    const PropertyValueLookup fromGlobal = FindFloatValue(nullptr, &global, Name("_PassGlobal"));
    EXPECT_EQ(kPropertyFromGlobal, fromGlobal.source);
    // A float is no vector.
    EXPECT_EQ(kPropertyNotFound, FindVectorValue(&material, &global, Name("_PassOnlyMaterial")).source);
    // Names from 0x80000000 up select built-in matrices, here index 1. The result must point
    // straight into the device's cached state, not at a copy, which is why addresses are compared.
    const PropertyValueLookup matrix = FindMatrixValue(&material, &global, int32_t(0x80000000u + 1));
    EXPECT_EQ(kPropertyFromBuiltin, matrix.source);
    EXPECT_EQ(&device.GetCachedState().builtinMatrices[1], matrix.data);
}

// Mixes constants and bound properties so that both go through the same clamping. Each field has
// its own range: 12.7 becomes blend factor 10, -3 becomes 0, and 40 becomes operation 35.
TEST_F(PassApplicationTest, BoundValuesAreClampedIntoTheDescriptions)
{
    Tintwork::ShaderRenderState state;
    state.targets[0].srcBlend = Bound("_PassSrc");
    state.targets[0].dstBlend = Bound("_PassDst");
    state.targets[0].blendOp = Bound("_PassOp");
    // Clamped, not masked: 99 gives 15, where keeping the low four bits would give 3.
    state.targets[0].writeMask = Tintwork::StateValue::Constant(99);
    state.alphaToMask = Tintwork::StateValue::Constant(1);
    state.zTest = Tintwork::StateValue::Constant(std::numeric_limits<float>::quiet_NaN());
    state.offsetUnits = Tintwork::StateValue::Constant(-1e20f);
    // The slope factor stays a float, so -1.25 must arrive with its fraction, unlike offsetUnits,
    // which becomes an integer and saturates at INT_MIN.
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
    // Changing the read mask alone does not switch the stencil test on.
    EXPECT_EQ(0, out.stencil.stencilEnable);
}

// The group for both faces overrides a face's own group on the faces that are drawn. With cull 2
// it replaces the front compare 5 by 3 and leaves the back at 8; with cull 1 it goes to the back
// and the front keeps 5; with cull 0 it takes both. When that group is left at its defaults it
// overrides nothing, so the front shows 5.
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
        // Both sheets may be null here since all the values are constants.
        ResolveRenderState(state, nullptr, nullptr, out);
        EXPECT_EQ(c.frontFunc, out.stencil.stencilFuncFront) << c.cull << c.bothDefault;
        EXPECT_EQ(c.backFunc, out.stencil.stencilFuncBack) << c.cull << c.bothDefault;
        EXPECT_EQ(1, out.stencil.stencilEnable);
        // A back compare of 8 means the shared group did not reach the back face, so its pass
        // operation must not have leaked there either.
        if (c.backFunc == 8)
        {
            EXPECT_EQ(0, out.stencil.stencilPassOpBack);
        }
        // The group moves as a whole: where its compare 3 arrives, its pass operation comes along.
        if (c.frontFunc == 3)
        {
            EXPECT_EQ(7, out.stencil.stencilPassOpFront);
        }
    }
}

// The key hashes one float for each name, in list order, with a fixed seed. An empty list gives 0.
TEST_F(PassApplicationTest, TheStateKeyIsXXH32OfTheNamedValues)
{
    dynamic_array<int32_t> names(kMemShader);
    EXPECT_EQ(0u, ComputeStateKey(names, &material, &global));
    material.SetFloat(FastName("_PassKeyA"), 0.5f);
    names.push_back(Name("_PassKeyA"));
    names.push_back(Name("_PassGlobal"));
    // A name found nowhere still adds a 0.0f word, so the input here is 12 bytes: 0.5 from the
    // material, 2.0 from the global sheet and 0.0.
    names.push_back(Name("_PassKeyMissing"));
    const float words[3] = {0.5f, 2.0f, 0.0f};
    EXPECT_EQ(XXH32(words, sizeof(words), 0x8f37154b), ComputeStateKey(names, &material, &global));
}

// Blend values are visited before the depth test, so _PassSrc comes first although _PassZTest was
// assigned first. _PassSrc is bound again in the back stencil group but is collected once.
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
    // Also merges into the shader-wide list: _PassZTest is there already and is not repeated, and
    // _PassSrc is appended after it.
    state.CollectStatePropertyNames(&defaults, shaderNames);
    EXPECT_EQ((std::vector<int32_t>{Name("_PassSrc"), Name("_PassZTest")}),
              std::vector<int32_t>(state.m_StatePropertyNames.begin(), state.m_StatePropertyNames.end()));
    EXPECT_EQ((std::vector<int32_t>{Name("_PassZTest"), Name("_PassSrc")}),
              std::vector<int32_t>(shaderNames.begin(), shaderNames.end()));
    EXPECT_FALSE(state.m_UsesUndeclaredProperties);
    // Now the second target is visited too. Its property has no entry in the defaults sheet, which
    // is what raises the undeclared flag; the skipped built-in did not raise it before.
    state.m_RenderState.separateBlend = true;
    state.CollectStatePropertyNames(&defaults, shaderNames);
    EXPECT_TRUE(state.m_UsesUndeclaredProperties);
}

// Covers a known key, the key 0 record and an unknown key. The expected order is counter,
// programs, blend, depth, raster, then stencil.
TEST_F(PassApplicationTest, ApplyingAPassBindsProgramsThenSetsTheKeyedStatesInOrder)
{
    Tintwork::Pass* pass = MakeNormalPass();
    pass->m_State.m_StencilRef = Bound("_PassStencilRef");
    // Made before the blend source changes, so record 0 keeps source blend 1 while record 7 gets
    // 5. Key 12345 has no record of its own and must fall back to the one with 1.
    pass->m_State.EnsureStateRecord(0, nullptr, &global);
    pass->m_State.m_RenderState.targets[0].srcBlend = Tintwork::StateValue::Constant(5);
    EXPECT_TRUE(pass->m_State.EnsureStateRecord(7, &material, &global));
    // The second call with the same key finds the record and answers false, so true means that one
    // was created.
    EXPECT_FALSE(pass->m_State.EnsureStateRecord(7, &material, &global));
    // Set after the records exist, yet the calls below show 3, so the stencil reference is
    // resolved when the pass is applied (3.9 truncates to 3) and is not stored in the record.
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
        // Raises the matrix change flags so that the check at the end of the loop can show
        // ApplyPass has cleared them. The recording is emptied after this, leaving just the calls
        // of the pass.
        device.SetViewMatrix(view);
        ASSERT_NE(0u, device.GetMatrixChangeFlags());
        device.calls.clear();
        Tintwork::SubProgram* out[kShaderStageCount] = {};
        const int batchingCalls = device.GetFrameStats().GetDrawCounters().batchingCalls;
        EXPECT_EQ(0x19, pass->ApplyPass(c.key, &material, context, nullptr, nullptr, out));
        EXPECT_EQ(batchingCalls + 1, device.GetFrameStats().GetDrawCounters().batchingCalls);
        EXPECT_EQ(pass->m_State.GetStageProgram(kShaderStageVertex)->GetVariant(0), out[kShaderStageVertex]);
        // SetStencilRef is in the filter on purpose: with six calls expected, a separate reference
        // call besides SetStencilState would make the count fail.
        const std::vector<std::string> calls =
            device.CallsNamed({"AddBatchingStats", "SetShadersMainThread", "SetBlendState", "SetDepthState",
                               "SetRasterState", "SetStencilState", "SetStencilRef"});
        ASSERT_EQ(6u, calls.size()) << c.key;
        EXPECT_EQ("AddBatchingStats", calls[0]);
        EXPECT_EQ(0u, calls[1].find("SetShadersMainThread"));
        EXPECT_EQ(0u, calls[2].find("SetBlendState"));
        EXPECT_EQ(0u, calls[3].find("SetDepthState"));
        EXPECT_EQ(0u, calls[4].find("SetRasterState"));
        EXPECT_EQ("SetStencilState " + gfxrecord::Format(pass->m_State.FindStateRecord(c.key)->stencil) + " 3",
                  calls[5]);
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

// A record is made while _PassGlobal is 2, and both applications use key 0. Reusing that record
// would give the same blend state twice; with the undeclared flag set, the change to 6 has to show
// in the second one.
TEST_F(PassApplicationTest, UndeclaredPropertiesAreResolvedOnEveryApplication)
{
    Tintwork::Pass* pass = MakeNormalPass();
    pass->m_State.m_RenderState.targets[0].dstBlend = Bound("_PassGlobal");
    // Left empty so that _PassGlobal counts as undeclared when the names are collected.
    ShaderPropertySheet defaults(kMemShader);
    dynamic_array<int32_t> names(kMemShader);
    pass->m_State.CollectStatePropertyNames(&defaults, names);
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
    // The hook lambda captures nothing and reports through these statics. They outlive the test
    // body, so the counter is reset by hand in case the test is run again in the same process.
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
        // Filled with non-null pointers that are never dereferenced, so the check after the call
        // proves that ApplyPass clears each entry even when it draws nothing.
        Tintwork::SubProgram* out[kShaderStageCount];
        for (Tintwork::SubProgram*& variant : out)
            variant = reinterpret_cast<Tintwork::SubProgram*>(&context);
        device.calls.clear();
        EXPECT_EQ(-1, pass->ApplyPass(0, &material, context, nullptr, nullptr, out));
        for (Tintwork::SubProgram* variant : out)
            EXPECT_EQ(nullptr, variant);
        // Only the pass counter.
        EXPECT_EQ((std::vector<std::string>{"AddBatchingStats"}), device.calls);
        pass->Release();
    }
    // Three kinds were applied but the hook ran once, for the grab kind, and received that pass's
    // texture name.
    EXPECT_EQ(1, s_Grabs);
    EXPECT_EQ(44, s_GrabName);
}

TEST_F(PassApplicationTest, TheThreadablePathHandsPreparedValuesToTheDevice)
{
    Tintwork::Pass* pass = MakeNormalPass();
    pass->m_State.EnsureStateRecord(0, nullptr, &global);
    ShaderPassContext context;
    context.properties = &global;
    // Variants are chosen (and their programs made) once; the threadable
    // device then finds them in the cache.
    Tintwork::SubProgram* chosen[kShaderStageCount] = {};
    pass->ApplyPass(0, &material, context, nullptr, nullptr, chosen);

    RecordingThreadableGfxDevice threadable;
    // Makes the threadable device current until the end of the scope, so the next ApplyPass
    // records there and not on the fixture's device.
    ScopedGfxDevice installed(&threadable);
    EXPECT_EQ(0x19, pass->ApplyPass(0, &material, context, nullptr, nullptr));
    // Filters for both ways of setting programs, so a call that took the main-thread way would
    // show up here as well.
    const std::vector<std::string> calls = threadable.CallsNamed({"SetShaders", "SetShadersMainThread"});
    ASSERT_EQ(1u, calls.size());
    // Six stages of {program, parameters, values}: stages 1 and 2 have all three.
    std::vector<std::string> words;
    // Splits the recorded call at single spaces. At the last word next becomes the string size, so
    // at ends one past it and the loop stops: for "A B" the starts are 0, 2 and then 4, which is
    // beyond size 3.
    for (size_t at = 0, next; at < calls[0].size(); at = next + 1)
    {
        next = calls[0].find(' ', at);
        if (next == std::string::npos)
            next = calls[0].size();
        words.push_back(calls[0].substr(at, next - at));
    }
    ASSERT_EQ(1u + 3u * kShaderStageCount, words.size()) << calls[0];
    EXPECT_EQ("SetShaders", words[0]);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        const bool present = stage == kShaderStageVertex || stage == kShaderStageFragment;
        // Word 0 is the call name and each stage takes three words, so stage 1 starts at word 4
        // and stage 2 at word 7.
        EXPECT_EQ(gfxrecord::Format(present ? chosen[stage]->GetGpuProgram() : nullptr), words[1 + 3 * stage]);
        for (int field = 0; field < 3; ++field)
            EXPECT_EQ(present, words[1 + 3 * stage + field] != gfxrecord::Format(static_cast<const void*>(nullptr)))
                << stage << " " << field;
    }
    pass->Release();
}

class TextureLookupTest : public PassApplicationTest
{
protected:
    // The default slots are global and these tests write to slots 2 and 3. One test expects all
    // seven to be empty, so both go back to that state, and the base TearDown is called explicitly
    // because this override replaces it.
    void TearDown() override
    {
        for (int32_t dimension : {2, 3})
            *builtintex::GetDefaultTexEnv(dimension) = TexEnvData{0, kTexDimNone, kTexDimAny, 0, -1};
        builtintex::SetDefaultTextureID(2, TextureID());
        PassApplicationTest::TearDown();
    }

    // Copies out the slot a lookup points at. It serves failed lookups too, since their data
    // points at a default slot.
    static TexEnvData Slot(const PropertyValueLookup& found)
    {
        TexEnvData value;
        std::memcpy(&value, found.data, sizeof(value));
        return value;
    }
    // A texture property of the sheet with a texture of the dimension (ID 0 for none).
    static void AddTexture(ShaderPropertySheet& sheet, const char* name, uint32_t texture, int32_t dimension,
                           const char* defaultName = nullptr)
    {
        ShaderTexturePropertyDesc desc;
        desc.defaultName = defaultName;
        const TexturePropertyNames names(FastName(name));
        sheet.AddTextureProperty(names, &desc);
        // With ID 0 the property is declared on the sheet but holds no texture, which is how the
        // tests reach the default name or the next sheet.
        if (texture != 0)
            sheet.SetTextureWithId(names, TextureID(texture), dimension, 0);
    }
};

// A sheet entry counts when it holds a texture of the wanted dimension, or when its default name
// leads to a filled built-in. Otherwise the search goes on to the global sheet and ends at the
// default slot of that dimension.
TEST_F(TextureLookupTest, TexturesComeFromFilledBuiltinsTheSheetsOrTheDefaultSlots)
{
    const int32_t white = Name("white");
    // Built-in texture names start at 0xC0000000 and are negative as int32_t, so they are compared
    // and subtracted as unsigned to get the slot index.
    ASSERT_GE(uint32_t(white), 0xC0000000u);
    const int32_t black = Name("black");
    BuiltinTextureSlot& whiteSlot = device.GetBuiltinTextureSlot(int(uint32_t(white) - 0xC0000000u));
    whiteSlot = BuiltinTextureSlot{{21, 2, 1, 0, -1}};
    AddTexture(material, "_TexMaterial", 5, 2);
    AddTexture(material, "_TexWhiteDefault", 0, 0, "white");
    AddTexture(material, "_TexBlackDefault", 0, 0, "black"); // black holds nothing on the device
    // The material's entry of this name has no texture and its default is empty, so the lookup
    // must carry on to this one and return 8.
    AddTexture(global, "_TexBlackDefault", 8, 4);
    AddTexture(global, "_TexGlobal", 6, 2);
    // An empty material entry must not hide the global texture 6.
    AddTexture(material, "_TexGlobal", 0, 0);
    TexEnvData* cubeDefault = builtintex::GetDefaultTexEnv(4);
    struct Case
    {
        int32_t name;
        int32_t dimension;
        int32_t source;
        uint32_t texture;
    };
    const Case cases[] = {
        {white, 2, kPropertyFromBuiltin, 21},
        {white, kTexDimAny, kPropertyFromBuiltin, 21},
        {white, 3, kPropertyNotFound, 0}, // a 2D built-in does not serve a 3D sampler
        {black, 2, kPropertyNotFound, 0},
        {Name("_TexMaterial"), 2, kPropertyFromMaterial, 5},
        {Name("_TexMaterial"), kTexDimAny, kPropertyFromMaterial, 5},
        {Name("_TexMaterial"), 4, kPropertyNotFound, 0},
        {Name("_TexWhiteDefault"), 2, kPropertyFromBuiltin, 21},
        {Name("_TexBlackDefault"), 4, kPropertyFromGlobal, 8},
        {Name("_TexGlobal"), 2, kPropertyFromGlobal, 6},
        {Name("_TexNowhere"), 2, kPropertyNotFound, 0},
    };
    for (const Case& c : cases)
    {
        const PropertyValueLookup found = FindTextureValue(&material, &global, c.name, c.dimension);
        EXPECT_EQ(c.source, found.source) << c.name << " " << c.dimension;
        EXPECT_EQ(c.texture, Slot(found).textureID) << c.name << " " << c.dimension;
        if (c.source == kPropertyNotFound)
        {
            EXPECT_EQ(builtintex::GetDefaultTexEnv(c.dimension), found.data) << c.name;
        }
    }
    EXPECT_EQ(cubeDefault, FindTextureValue(&material, &global, Name("_TexMaterial"), 4).data);
    // The seven slots lie one after another; a dimension outside 0-6 gets slot 0.
    for (int32_t dimension = 0; dimension < builtintex::kDefaultTexEnvCount; ++dimension)
    {
        EXPECT_EQ(builtintex::GetDefaultTexEnv(0) + dimension, builtintex::GetDefaultTexEnv(dimension));
        const TexEnvData slot = *builtintex::GetDefaultTexEnv(dimension);
        EXPECT_EQ(0u, slot.textureID);
        EXPECT_EQ(kTexDimAny, slot.declaredDimension);
        EXPECT_EQ(-1, slot.defaultTexture);
    }
    EXPECT_EQ(builtintex::GetDefaultTexEnv(0), builtintex::GetDefaultTexEnv(7));
    EXPECT_EQ(builtintex::GetDefaultTexEnv(0), builtintex::GetDefaultTexEnv(-1));
    // A filled default slot is what a missing texture reads.
    builtintex::GetDefaultTexEnv(3)->textureID = 31;
    EXPECT_EQ(31u, Slot(FindTextureValue(&material, &global, Name("_TexNowhere"), 3)).textureID);
    whiteSlot = BuiltinTextureSlot{};
}

// A binding keeps its own texture, such as 12. ID 0 is replaced by the default for its dimension:
// 77 for 2D, but still 0 for dimension 3, which has none set, and for 99, which is out of range.
TEST_F(TextureLookupTest, BindingsTakeTheDefaultTextureOfTheDimensionWhenEmpty)
{
    builtintex::SetDefaultTextureID(2, TextureID(77));
    struct Case
    {
        TexEnvData value;
        uint32_t expected;
    };
    const Case cases[] = {
        {{12, 2, 1, 0, -1}, 12},
        {{0, 2, 1, 0, -1}, 77},
        {{0, 3, 1, 0, -1}, 0},
        {{0, 99, 1, 0, -1}, 0},
    };
    for (const Case& c : cases)
    {
        GfxTextureBinding binding;
        ResolveTextureBinding(c.value, 4, 9, binding);
        EXPECT_EQ(4, binding.textureUnit);
        EXPECT_EQ(9, binding.samplerBinding);
        EXPECT_EQ(c.expected, binding.textureID.m_ID) << c.value.dimension;
    }

    SerializedTextureProperty declared;
    declared.m_DefaultName = "white";
    declared.m_TexDim = 4;
    // The dimension from the declaration goes into declaredDimension, while dimension stays
    // kTexDimNone because there is no texture yet. The default name is stored as its index.
    const TexEnvData initial = MakeTextureDefault(declared);
    EXPECT_EQ(0u, initial.textureID);
    EXPECT_EQ(kTexDimNone, initial.dimension);
    EXPECT_EQ(4, initial.declaredDimension);
    EXPECT_EQ(0, initial.stereoUsage);
    EXPECT_EQ(Name("white"), initial.defaultTexture);
    declared.m_DefaultName = "";
    EXPECT_EQ(-1, MakeTextureDefault(declared).defaultTexture);
}

TEST_F(TextureLookupTest, ProgramTexturesAreBoundFromTheLookupOrTheDefault)
{
    // The prepared values of the shadow-caster hash hold the bindings the
    // pass's lookup gives.
    Tintwork::Pass* pass = MakeNormalPass();
    GpuProgramParameters& parameters = pass->m_State.GetStageProgram(kShaderStageFragment)->GetVariant(0)->m_Parameters;
    parameters.AddTextureParam("_TexBound", 0, 0, 2);
    parameters.AddTextureParam("_TexUnset", 1, 1, 2);
    parameters.Finish();
    AddTexture(material, "_TexBound", 14, 2);
    const ShaderKeywordSet keywords;
    // Pass and keywords stay the same in each call, so a different result can come from the
    // texture values alone.
    const auto hash = [&] { return ComputeShadowCasterHash(*pass, keywords, &material, &global); };
    // The 2D slot as start-up leaves it before the 2D default is made.
    *builtintex::GetDefaultTexEnv(2) = TexEnvData{0, 2, kTexDimAny, 0, -1};
    builtintex::SetDefaultTextureID(2, TextureID(77));
    const uint32_t first = hash();
    // _TexUnset is on neither sheet, so the change from 77 to 78 reaches the hash through its
    // binding; _TexBound has its own texture.
    builtintex::SetDefaultTextureID(2, TextureID(78));
    const uint32_t otherDefault = hash();
    EXPECT_NE(first, otherDefault);
    material.SetTextureWithId(TexturePropertyNames(FastName("_TexBound")), TextureID(15), 2, 0);
    EXPECT_NE(otherDefault, hash());
    // Putting both textures back must restore the first hash, which shows that it depends on the
    // current values and not on earlier calls.
    builtintex::SetDefaultTextureID(2, TextureID(77));
    material.SetTextureWithId(TexturePropertyNames(FastName("_TexBound")), TextureID(14), 2, 0);
    EXPECT_EQ(first, hash());
    pass->Release();
}

// A pass without programs has no prepared values, so its hash input is exactly the pass address
// followed by the keyword set.
TEST_F(PassApplicationTest, TheShadowCasterHashCoversThePassKeywordsAndPreparedValues)
{
    Tintwork::Pass empty(Tintwork::kPassKindNormal);
    const ShaderKeywordSet keywords = Keywords({3, 40});
    uint8_t bytes[8 + sizeof(ShaderKeywordSet)];
    // Widened to 64 bits so that the address takes eight bytes whatever the pointer size.
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(&empty));
    std::memcpy(bytes, &address, 8);
    std::memcpy(bytes + 8, &keywords, sizeof(keywords));
    EXPECT_EQ(XXH32(bytes, sizeof(bytes), 0x8f37154b), ComputeShadowCasterHash(empty, keywords, &material, &global));

    Tintwork::Pass* pass = MakeNormalPass();
    GpuProgramParameters& parameters = pass->m_State.GetStageProgram(kShaderStageVertex)->GetVariant(0)->m_Parameters;
    parameters.AddVectorParam("_ShadowTint", 0, 0, 0, 4, -1);
    parameters.Finish();
    material.SetVector(FastName("_ShadowTint"), Vector4f(1, 2, 3, 4));
    // The pass address is part of the hash, so the comparisons from here on all use this one pass.
    // First the last vector component goes from 4 to 5, then keyword 40 is left out, and each
    // change must give a new hash.
    const uint32_t first = ComputeShadowCasterHash(*pass, keywords, &material, &global);
    EXPECT_EQ(first, ComputeShadowCasterHash(*pass, keywords, &material, &global));
    material.SetVector(FastName("_ShadowTint"), Vector4f(1, 2, 3, 5));
    const uint32_t changedValue = ComputeShadowCasterHash(*pass, keywords, &material, &global);
    EXPECT_NE(first, changedValue);
    EXPECT_NE(changedValue, ComputeShadowCasterHash(*pass, Keywords({3}), &material, &global));
    pass->Release();
}
} // namespace
