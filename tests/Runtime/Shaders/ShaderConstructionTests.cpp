/*
 * Builds runtime shaders, passes and variants from serialized records and checks what is kept,
 * changed, left out or logged on the way. Most tests fill a record, load it as a whole shader and
 * look at the runtime objects; those about variants call BuildVariant, which makes one from a
 * sub-program directly. Device limits and features are set in the graphics caps before the build,
 * because they decide what the build keeps. Log captures are scoped around the step they check, so
 * messages from earlier steps do not count.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace shaderobjecttest;

// Variants made through BuildVariant belong to the fixture and not to a shader, so m_Variants is
// the list by which they are freed.
class ShaderConstruction : public ShaderObjectTest
{
protected:
    // The runtime pass of a one-pass shader built from the pass.
    const Tintwork::Pass* BuildPass(const SerializedPass& pass)
    {
        Shader& shader = Load(ShaderOf("Test/Pass", {SubShaderOf({pass})}));
        const Tintwork::RuntimeShader* runtime = shader.GetRuntimeShader();
        // Either a fallback to the default shader or an empty subshader counts as a failed build.
        // The null lets a test stop at its assertion instead of inspecting the wrong shader's
        // pass.
        if (runtime == Shader::GetDefaultRuntimeShader() || SubShaderAt(shader, 0).GetPassCount() == 0)
            return nullptr;
        return SubShaderAt(shader, 0).GetPass(0);
    }

    // The variant made from the sub-program, null when it was left out; the
    // program is released with the shader.
    Tintwork::SubProgram* BuildVariant(const SerializedSubProgram& sub, Shader* owner = nullptr)
    {
        // The same property list is handed to each variant of a test, as the variants of one pass
        // would have it. The owner may be null; tests that check messages pass one, because its
        // name appears in them.
        Tintwork::SubProgram* variant = Tintwork::CreateRuntimeSubProgram(sub, m_PassProperties, owner);
        if (variant != nullptr)
            m_Variants.push_back(variant);
        return variant;
    }

    void TearDown() override
    {
        // The variants are deleted before the base fixture tears down, while everything it set up
        // is still in place, and with the memory label kMemShader.
        for (Tintwork::SubProgram* variant : m_Variants)
            CORVA_DELETE(variant, kMemShader);
        ShaderObjectTest::TearDown();
    }

    dynamic_array<int32_t> m_PassProperties = dynamic_array<int32_t>(kMemShader);
    std::vector<Tintwork::SubProgram*> m_Variants;
};

// A use pass is named by shader and pass with a slash between. Shader names contain slashes
// themselves, so the last one divides: Base/Shader/SHARED means pass SHARED of Base/Shader.
TEST_F(ShaderConstruction, UsePassesBorrowTheFirstSubshadersPassesOrDropTheirSubshader)
{
    ScriptMapper& mapper = InstallMapper();
    Shader& base = Load(ShaderOf(
        "Base/Shader", {SubShaderOf({NormalPass("SHARED"), NormalPass("OTHER")}), SubShaderOf({NormalPass("LATER")})}));
    // Loading alone does not make a shader findable here; the mapper has to be told its name.
    mapper.AddShader(base, core::string("Base/Shader"));
    // A shader part of exactly 255 bytes is looked up; one of 256 is not.
    const std::string name255(255, 'n');
    const std::string name256(256, 'n');
    for (const std::string& name : {name255, name256})
    {
        Shader& longName = Load(ShaderOf(name.c_str(), {SubShaderOf({NormalPass("SHARED")})}));
        // Both long names are registered, so the 256-byte one can fail only because of its length,
        // not because the shader is missing.
        mapper.AddShader(longName, core::string(name.c_str()));
    }
    const Tintwork::Pass* shared = SubShaderAt(base, 0).GetPass(0);

    struct Case
    {
        std::string useName;
        bool kept;
    };
    // The dropped cases cover a name without a slash, an empty shader part, an unknown pass, a
    // pass found only in the second subshader, a pass name in the wrong case and an unknown
    // shader.
    const Case cases[] = {
        {"Base/Shader/SHARED", true},     {"NoSlash", false},           {"/SHARED", false},
        {"Base/Shader/MISSING", false},   {"Base/Shader/LATER", false}, {"Base/Shader/shared", false},
        {"Missing/Shader/SHARED", false}, {name255 + "/SHARED", true},  {name256 + "/SHARED", false},
    };
    for (const Case& c : cases)
    {
        LogCapture quiet;
        // Read anew in each round, so the check below measures only the reference that this user
        // adds.
        const int before = shared->GetRefCount();
        Shader& user = Load(ShaderOf(
            "Test/User", {SubShaderOf({NormalPass("OWN"), UsePass(c.useName)}), SubShaderOf({NormalPass("SECOND")})}));
        const Tintwork::RuntimeShader* runtime = user.GetRuntimeShader();
        ASSERT_NE(nullptr, runtime);
        if (c.kept)
        {
            ASSERT_EQ(2u, runtime->GetSubShaderCount()) << c.useName;
            EXPECT_EQ((std::vector<std::string>{"OWN", "SHARED"}), PassNames(SubShaderAt(user, 0)));
            // Only the Base/Shader case borrows the pass held in shared. The long name borrows the
            // SHARED pass of its own shader, so comparing pointers would fail there.
            if (c.useName[0] == 'B')
            {
                EXPECT_EQ(shared, SubShaderAt(user, 0).GetPass(1)) << "borrowed, not copied";
                EXPECT_EQ(before + 1, shared->GetRefCount());
            }
        }
        else
        {
            // One unresolved use pass costs the whole subshader, including its valid pass OWN, and
            // the second subshader moves up to index 0.
            ASSERT_EQ(1u, runtime->GetSubShaderCount()) << c.useName;
            EXPECT_EQ((std::vector<std::string>{"SECOND"}), PassNames(SubShaderAt(user, 0))) << c.useName;
        }
        // Destroying the user ends its hold on the borrowed pass before the next round loads a
        // shader of the same name.
        DestroySingleObject(&user);
    }
}

// The tag key is written LIGHTMODE in one pass and LightMode in the other; both must be
// recognised, so keys are matched without regard to case.
TEST_F(ShaderConstruction, DeferredPassesNeedDeferredShading)
{
    for (bool deferred : {false, true})
    {
        // Set before loading, since the pass is left out while the shader is built and not when it
        // is drawn.
        GetGraphicsCaps().hasDeferredShading = deferred;
        Shader& shader =
            Load(ShaderOf("Test/Deferred", {SubShaderOf({NormalPass("Forward", {{"LightMode", "ForwardBase"}}),
                                                         NormalPass("GBuffer", {{"LIGHTMODE", "Deferred"}})})}));
        const std::vector<std::string> expected =
            deferred ? std::vector<std::string>{"Forward", "GBuffer"} : std::vector<std::string>{"Forward"};
        EXPECT_EQ(expected, PassNames(SubShaderAt(shader, 0))) << deferred;
    }
}

// Three passes separate the conditions: lighting without a tag gets the vertex light mode, an
// explicit tag is not overwritten, and a pass with neither stays untagged.
TEST_F(ShaderConstruction, LightingWithoutALightModeTagMakesAVertexPass)
{
    SerializedPass lit = NormalPass("Lit");
    lit.m_State.lighting = true;
    SerializedPass tagged = NormalPass("Tagged", {{"LightMode", "ForwardBase"}});
    tagged.m_State.lighting = true;
    SerializedPass unlit = NormalPass("Unlit");
    Shader& shader = Load(ShaderOf("Test/Lighting", {SubShaderOf({lit, tagged, unlit})}));
    const Tintwork::SubShader& subShader = SubShaderAt(shader, 0);
    EXPECT_EQ(shadertag::kVertex, subShader.GetPass(0)->GetTag(shadertag::kLightMode));
    EXPECT_EQ(RegisterShaderTag("ForwardBase"), subShader.GetPass(1)->GetTag(shadertag::kLightMode));
    EXPECT_FALSE(subShader.GetPass(2)->HasTag(shadertag::kLightMode));
}

// A shadow caster whose factor and units are both 1 gets 0 for both. The pair 2 and 1 stays as it
// is, so units of 1 are not cleared on their own, and other light modes keep 1 and 1.
TEST_F(ShaderConstruction, ShadowCasterOffsetsOfOneBecomeZeroUnlessBound)
{
    struct Case
    {
        const char* lightMode;
        SerializedShaderFloatValue factor;
        SerializedShaderFloatValue units;
        float expectedFactor;
        float expectedUnits;
        bool bound;
    };
    const Case cases[] = {
        {"ShadowCaster", SerializedShaderFloatValue(1.0f), SerializedShaderFloatValue(1.0f), 0.0f, 0.0f, false},
        {"ShadowCaster", Bound("_OffsetFactor", 1.0f), Bound("_OffsetUnits", 1.0f), 0.0f, 0.0f, true},
        {"ShadowCaster", SerializedShaderFloatValue(2.0f), SerializedShaderFloatValue(1.0f), 2.0f, 1.0f, false},
        {"ForwardBase", SerializedShaderFloatValue(1.0f), SerializedShaderFloatValue(1.0f), 1.0f, 1.0f, false},
        {nullptr, SerializedShaderFloatValue(1.0f), SerializedShaderFloatValue(1.0f), 1.0f, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        // The null light mode stands for a pass with no tags at all, which must behave like any
        // pass that casts no shadow.
        SerializedPass pass = c.lightMode != nullptr ? NormalPass("P", {{"LightMode", c.lightMode}}) : NormalPass("P");
        pass.m_State.offsetFactor = c.factor;
        pass.m_State.offsetUnits = c.units;
        const Tintwork::Pass* built = BuildPass(pass);
        ASSERT_NE(nullptr, built);
        const Tintwork::ShaderRenderState& state = built->m_State.m_RenderState;
        const std::string label =
            std::string(c.lightMode != nullptr ? c.lightMode : "untagged") + (c.bound ? " bound" : "");
        // An unbound value has the name -1. In the bound case the name is the telling check,
        // because the property must survive the shadow caster rule.
        EXPECT_EQ(c.bound ? c.factor.name.index : -1, state.offsetFactor.name) << label;
        EXPECT_EQ(c.bound ? c.units.name.index : -1, state.offsetUnits.name) << label;
        // A bound value reads 0 whatever constant came with it, so its 0 here does not come from
        // the shadow caster rule.
        EXPECT_EQ(c.bound ? 0.0f : c.expectedFactor, state.offsetFactor.value) << label;
        EXPECT_EQ(c.bound ? 0.0f : c.expectedUnits, state.offsetUnits.value) << label;
    }
}

// A state value is either a constant with the name -1 or a property with the constant 0, never
// both. The stencil reference is kept apart from the render state, in m_StencilRef.
TEST_F(ShaderConstruction, StateValuesCarryTheirPropertyAndTheStencilPropertyIsListed)
{
    SerializedPass pass = NormalPass("P");
    pass.m_State.culling = SerializedShaderFloatValue(float(kCullFront));
    pass.m_State.zTest = Bound("_ZTest", 3.0f);
    pass.m_State.stencilRef = Bound("_StencilRef", 7.0f);
    pass.m_State.stencilOp.comp = SerializedShaderFloatValue(float(kFuncEqual));
    // Separate blending is not switched on, so this value must not arrive: target 1 is expected to
    // hold kBlendOne.
    pass.m_State.rtBlend[1].srcBlend = SerializedShaderFloatValue(float(kBlendSrcAlpha));
    const Tintwork::Pass* built = BuildPass(pass);
    ASSERT_NE(nullptr, built);
    const Tintwork::ShaderRenderState& state = built->m_State.m_RenderState;
    EXPECT_EQ(float(kCullFront), state.culling.value);
    EXPECT_EQ(-1, state.culling.name);
    EXPECT_EQ(pass.m_State.zTest.name.index, state.zTest.name);
    EXPECT_EQ(0.0f, state.zTest.value) << "a bound value keeps no constant";
    EXPECT_EQ(float(kFuncEqual), state.stencilBoth.compare.value);
    EXPECT_EQ(float(kBlendOne), state.targets[1].srcBlend.value) << "target 1 only with separate blending";
    EXPECT_EQ(pass.m_State.stencilRef.name.index, built->m_State.m_StencilRef.name);
    // The stencil property must also be among the names the pass refers to; its position in that
    // list does not matter.
    bool listed = false;
    for (int32_t id : built->m_ReferencedNames)
        listed = listed || id == pass.m_State.stencilRef.name.index;
    EXPECT_TRUE(listed);
    EXPECT_FALSE(built->m_State.m_Records.empty()) << "the first state record is made at load";
}

// Tier 3, the default of a new sub-program, is kept on every active tier tried. Any other value
// has to equal the active tier: 1 is kept on tier 1 and left out on tier 2, and -1 matches
// nothing.
TEST_F(ShaderConstruction, HardwareTiersFilterVariants)
{
    struct Case
    {
        int32_t tier;
        int activeTier;
        bool kept;
    };
    const Case cases[] = {{3, 0, true},  {3, 1, true}, {3, 2, true}, {1, 1, true},  {1, 2, false},
                          {2, 1, false}, {2, 2, true}, {0, 0, true}, {0, 1, false}, {-1, 0, false}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().activeTier = c.activeTier;
        SerializedSubProgram sub = GlslSubProgram();
        sub.m_ShaderHardwareTier = c.tier;
        EXPECT_EQ(c.kept, BuildVariant(sub) != nullptr) << c.tier << " on tier " << c.activeTier;
    }
}

// Sizes are rounded up to a multiple of 16, so 20 becomes 32 while 32 and 16 stay. The kind comes
// from the name: the prefix CorvaInstancing has 15 characters and has to be there in full.
TEST_F(ShaderConstruction, ConstantBuffersAreRoundedKindedAndBound)
{
    SerializedSubProgram sub = GlslSubProgram();
    sub.AddConstantBuffer(core::string("Plain"), 20);
    // Added while Plain is the last buffer, so it becomes a member of Plain and not a loose
    // parameter.
    sub.AddVectorParam(core::string("_Inside"), 0, 0, 0, 4);
    sub.AddConstantBuffer(core::string("CorvaInstancing_Props"), 32);
    sub.AddConstantBuffer(core::string("CorvaInstancin"), 16);
    // Bindings refer to a buffer by name and may repeat; the second one for Plain replaces 3 with
    // 5.
    sub.AddConstantBufferBinding(core::string("Plain"), 3);
    sub.AddConstantBufferBinding(core::string("Plain"), 5);
    // Cleared so that the count below holds only the calls of this build, one for each of the
    // three buffers.
    device.calls.clear();
    Tintwork::SubProgram* variant = BuildVariant(sub);
    ASSERT_NE(nullptr, variant);
    const auto& buffers = variant->m_Parameters.m_ConstantBuffers;
    ASSERT_EQ(3u, buffers.size());
    EXPECT_EQ(32, buffers[0].size);
    EXPECT_EQ(5, buffers[0].bindIndex) << "the last binding of the name wins";
    EXPECT_EQ(GpuProgramParameters::kConstantBufferOrdinary, buffers[0].kind);
    EXPECT_EQ(1u, buffers[0].values.size()) << "the buffer's member";
    EXPECT_EQ(GpuProgramParameters::kConstantBufferInstancing, buffers[1].kind);
    // No binding names this buffer, so its index stays at -1.
    EXPECT_EQ(-1, buffers[1].bindIndex);
    EXPECT_EQ(GpuProgramParameters::kConstantBufferOrdinary, buffers[2].kind) << "14 characters are no prefix";
    EXPECT_EQ(3u, device.CountOf("SetConstantBufferData"));
    EXPECT_TRUE(variant->m_Parameters.m_Values.empty()) << "members stay in their buffer";
}

// The builder is stateful: vectors and matrices added before any buffer go into the sub-program's
// own tables, later ones into the newest buffer. The order of the calls therefore decides where a
// parameter lands.
TEST_F(ShaderConstruction, TheBuilderPutsParametersIntoTheLastBufferAdded)
{
    SerializedSubProgram sub;
    sub.AddVectorParam(core::string("_Loose"), 1, 0, 0, 4);
    sub.AddMatrixParam(core::string("_LooseMatrix"), 2, 0, 0, 4);
    sub.AddConstantBuffer(core::string("First"), 16);
    sub.AddConstantBuffer(core::string("Second"), 64);
    sub.AddMatrixParam(core::string("_InSecond"), 0, 0, 0, 4);
    sub.AddTextureParam(core::string("_MainTex"), 2, -1, 2);
    // Random-write textures and samplers go into the sub-program's own tables even though a buffer
    // has been added.
    sub.AddUAVParam(core::string("_Out"), 1, 4);
    sub.AddSampler(9, 2);
    EXPECT_EQ(1u, sub.m_VectorParams.size());
    EXPECT_EQ(1u, sub.m_MatrixParams.size());
    EXPECT_TRUE(sub.m_ConstantBuffers[0].m_MatrixParams.empty());
    ASSERT_EQ(1u, sub.m_ConstantBuffers[1].m_MatrixParams.size());
    // The builder does not fill in the name index, which keeps its default of -1.
    EXPECT_EQ(-1, sub.m_ConstantBuffers[1].m_NameIndex);
    EXPECT_EQ(64, sub.m_ConstantBuffers[1].m_Size);
    EXPECT_EQ(4, sub.m_UAVParams[0].m_OriginalIndex);
    EXPECT_EQ(9u, sub.m_Samplers[0].sampler);
    EXPECT_EQ(2, sub.m_Samplers[0].bindPoint);
}

// Building the same two sub-programs twice for one owner must leave each out both times but log
// each reason once.
TEST_F(ShaderConstruction, DeviceLimitsLeaveVariantsOutWithOneWarningEach)
{
    Shader& owner = Make<Shader>();
    owner.SetName("Test/Limits");
    // The limits are set one below what each sub-program needs: two textures against 1, one
    // random-write texture against 0.
    GetGraphicsCaps().maxTexUnits = 1;
    GetGraphicsCaps().maxRandomWrites = 0;
    SerializedSubProgram textures = GlslSubProgram();
    textures.AddTextureParam(core::string("_A"), 0, -1, 2);
    textures.AddTextureParam(core::string("_B"), 1, -1, 2);
    SerializedSubProgram uavs = GlslSubProgram();
    uavs.AddUAVParam(core::string("_Out"), 0, 0);
    LogCapture capture;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(nullptr, BuildVariant(textures, &owner));
        EXPECT_EQ(nullptr, BuildVariant(uavs, &owner));
    }
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "Shader 'Test/Limits' uses 2 texture parameters, more than the 1 "
                                                  "supported by the current graphics device."))
        << capture.Text();
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "Shader 'Test/Limits' uses 1 random write textures, more than the 0 "
                                                  "supported by the current graphics device."))
        << capture.Text();
    // The limit is inclusive: two textures against a limit of 2 are accepted.
    GetGraphicsCaps().maxTexUnits = 2;
    EXPECT_NE(nullptr, BuildVariant(textures, &owner)) << "at the limit";
}

// Targets 12 to 27 are the texture coordinates and are stored less 12, so 12 becomes 0 and 27
// becomes 15. Assignments are indexed by source, with -1 for a source bound to no texture
// coordinate.
TEST_F(ShaderConstruction, ChannelsSamplersAndTheSourceMask)
{
    SerializedSubProgram sub = GlslSubProgram();
    sub.m_Channels.Bind(0, 0, true, nullptr);
    sub.m_Channels.Bind(3, 12, true, nullptr);
    sub.m_Channels.Bind(4, 27, true, nullptr);
    sub.AddSampler(0x10, 3);
    Tintwork::SubProgram* variant = BuildVariant(sub);
    ASSERT_NE(nullptr, variant);
    EXPECT_EQ(0, variant->m_ChannelAssignments[3]);
    EXPECT_EQ(15, variant->m_ChannelAssignments[4]);
    EXPECT_EQ(-1, variant->m_ChannelAssignments[0]) << "target 0 is no texture coordinate";
    // The mask has one bit per source, whatever its target: sources 0, 3 and 4 give 1 + 8 + 16 =
    // 25.
    EXPECT_EQ(uint32_t(1 | 1 << 3 | 1 << 4), variant->m_ChannelMask);
    ASSERT_EQ(1u, variant->m_Parameters.m_Samplers.size());
    // A sampler is packed into 64 bits, with the sampler value in the upper half and the bind
    // point in the lower.
    EXPECT_EQ(uint64_t(0x10) << 32 | 3, variant->m_Parameters.m_Samplers[0]);

    Tintwork::SubProgram* unbound = BuildVariant(GlslSubProgram());
    ASSERT_NE(nullptr, unbound);
    EXPECT_EQ(1u, unbound->m_ChannelMask) << "no source map reads the position";
}

// The error text names both numbers, as in "Invalid channel binding (0 to 1)" for the first
// refused pair.
TEST_F(ShaderConstruction, ChannelBindingsAreValidatedWithTheirMessage)
{
    struct Case
    {
        int32_t source;
        int32_t target;
        bool valid;
    };
    // The pairs mark the edges: a target of -1 passes, 27 is the last target and 28 is refused,
    // and a source of -1 is refused. Sources 1 and 2 are accepted crosswise, 1 to 2 and 2 to 1,
    // while 1 to 1 and 2 to 2 are not.
    const Case cases[] = {
        {0, 0, true},  {5, -1, true}, {9, 12, true}, {0, 27, true}, {1, 2, true},  {2, 1, true},
        {3, 3, true},  {7, 11, true}, {0, 1, false}, {1, 1, false}, {2, 2, false}, {0, 28, false},
        {3, 12, true}, {8, 3, false}, {2, 3, false}, {3, 2, false}, {7, 12, true}, {-1, 0, false},
    };
    for (const Case& c : cases)
    {
        ShaderErrors errors;
        EXPECT_EQ(c.valid, ValidateChannelBinding(c.source, c.target, &errors)) << c.source << " to " << c.target;
        if (c.valid)
            EXPECT_TRUE(errors.empty());
        else
        {
            ASSERT_EQ(1u, errors.size());
            EXPECT_EQ("Invalid channel binding (" + std::to_string(c.source) + " to " + std::to_string(c.target) + ")",
                      std::string(errors.begin()->message.c_str()));
        }
    }

    ParserBindChannels channels;
    ShaderErrors errors;
    channels.Bind(3, 12, true, &errors);
    // Target 12 is taken already, so its entry changes from source 3 to source 5 instead of a
    // second entry being added.
    channels.Bind(5, 12, true, &errors);
    // A target of -1 adds no entry but still marks source 6 in the map.
    channels.Bind(6, -1, true, &errors);
    // Refused with the one error counted below; the same pair is then accepted without validation.
    channels.Bind(0, 1, true, &errors);
    channels.Bind(0, 1, false, &errors);
    ASSERT_EQ(2u, channels.m_Channels.size());
    EXPECT_EQ(5, channels.m_Channels[0].source) << "a bound target takes the new source";
    EXPECT_EQ(1, channels.m_Channels[1].target) << "unvalidated bindings are kept";
    // The map only gains bits: source 3 remains marked although source 5 replaced it. The value is
    // 1 + 8 + 32 + 64 = 105.
    EXPECT_EQ(1 << 0 | 1 << 3 | 1 << 5 | 1 << 6, channels.m_SourceMap);
    EXPECT_EQ(1u, errors.size());
}

// One owner serves all the steps, and its decompressed blob is changed between them, so their
// order matters.
TEST_F(ShaderConstruction, BlobEntriesAreReadOrReportedByTheirMessages)
{
    Shader& owner = Make<Shader>();
    owner.SetName("Test/Blob");
    SerializedSubProgram fromBlob = GlslSubProgram();
    fromBlob.m_BlobIndex = 0;

    // An entry the blob reader understands replaces the record's code and parameters.
    SerializedSubProgram packed = GlslSubProgram('x');
    packed.AddTextureParam(core::string("_FromBlob"), 0, -1, 2);
    std::vector<uint8_t> entry;
    // An entry starts with two words, the magic number and the program type, written lowest byte
    // first, and the body follows.
    for (uint32_t word : {kShaderBlobEntryMagic, uint32_t(kBuiltinProgramType)})
        for (int i = 0; i < 4; ++i)
            entry.push_back(uint8_t(word >> (8 * i)));
    WriteSubProgramBlobBody(packed, entry);
    std::vector<uint8_t> blob;
    // The blob's table holds the number of entries, then offset and length for each. With one
    // entry that is three words, so the entry starts at byte 12.
    for (uint32_t word : {1u, 12u, uint32_t(entry.size())})
        for (int i = 0; i < 4; ++i)
            blob.push_back(uint8_t(word >> (8 * i)));
    blob.insert(blob.end(), entry.begin(), entry.end());
    owner.GetDecompressedBlob().assign(blob.begin(), blob.end());
    {
        LogCapture capture;
        Tintwork::SubProgram* variant = BuildVariant(fromBlob, &owner);
        ASSERT_NE(nullptr, variant);
        // Only the packed sub-program has a texture parameter, so finding one shows that the
        // parameters came from the blob.
        ASSERT_EQ(1u, variant->m_Parameters.m_Textures.size());
        EXPECT_EQ(1u, variant->GetBlob().size());
        EXPECT_EQ('x', variant->GetBlob()[0]);
        EXPECT_EQ("", capture.Text());
    }

    // A damaged entry: the record as it stands, with a warning.
    owner.GetDecompressedBlob().resize(owner.GetDecompressedBlob().size() - 8);
    // The length is the third word of the table, at byte 8. It is shortened by the same 8 bytes,
    // so the table still fits the blob and the damage lies in the entry itself.
    const uint32_t shorter = uint32_t(entry.size() - 8);
    std::memcpy(owner.GetDecompressedBlob().data() + 8, &shorter, 4);
    {
        LogCapture capture;
        Tintwork::SubProgram* variant = BuildVariant(fromBlob, &owner);
        ASSERT_NE(nullptr, variant);
        // No texture means the parameters are those of the record.
        EXPECT_TRUE(variant->m_Parameters.m_Textures.empty());
        EXPECT_EQ(
            1, CountOccurrences(capture.Text(), "Failed to load GpuProgram from binary shader data in 'Test/Blob'."));
    }

    // No entry at the index: a warning, except without a device.
    SerializedSubProgram beyond = fromBlob;
    // The blob has one entry, so index 4 lies beyond the table.
    beyond.m_BlobIndex = 4;
    for (int renderer : {kRendererOpenGLES3x, kRendererNull})
    {
        device.SetRendererForTest(renderer);
        LogCapture capture;
        // The variant is built from the record with either renderer; only the warning depends on
        // the device.
        EXPECT_NE(nullptr, BuildVariant(beyond, &owner));
        EXPECT_EQ(renderer == kRendererNull ? 0 : 1,
                  CountOccurrences(capture.Text(), "Failed to find expected binary shader data in 'Test/Blob'."))
            << renderer;
    }
    // Put back, because the null renderer must not decide the checks that follow.
    device.SetRendererForTest(kRendererOpenGLES3x);

    // A type the device cannot run leaves the variant out, silently.
    LogCapture capture;
    // Tried with a blob index and without one, as both ways must refuse the type.
    SerializedSubProgram metal = fromBlob;
    metal.m_GpuProgramType = 23;
    EXPECT_EQ(nullptr, BuildVariant(metal, &owner));
    SerializedSubProgram direct = GlslSubProgram();
    direct.m_GpuProgramType = 23;
    EXPECT_EQ(nullptr, BuildVariant(direct, &owner));
    EXPECT_EQ("", capture.Text());
}

// One capture spans the three loads. The last comparison is with the whole text, so it also shows
// that the fallback that was found logged nothing.
TEST_F(ShaderConstruction, FallbacksAndDependenciesAreFoundOrReported)
{
    ScriptMapper& mapper = InstallMapper();
    Shader& fallback = Load(ShaderOf("Test/Fallback", {SubShaderOf({NormalPass("FALLBACK")})}));
    mapper.AddShader(fallback, core::string("Test/Fallback"));

    // This name is not added to the mapper, so looking it up would have logged a missing fallback.
    SerializedShader self = ShaderOf("Test/Self", {SubShaderOf({NormalPass("P")})});
    self.m_FallbackName = "Test/Self";
    SerializedShader found = ShaderOf("Test/Found", {SubShaderOf({NormalPass("P")})});
    found.m_FallbackName = "Test/Fallback";
    SerializedShader missing = ShaderOf("Test/Missing", {SubShaderOf({NormalPass("P")})});
    missing.m_FallbackName = "Test/Nowhere";
    SerializedShaderDependency dependency;
    dependency.from = "BaseMap";
    dependency.to = "Test/NoBase";
    missing.m_Dependencies.push_back(dependency);

    LogCapture capture;
    Shader& selfShader = Load(self);
    EXPECT_EQ(1u, selfShader.GetRuntimeShader()->GetSubShaderCount());
    EXPECT_EQ("", capture.Text()) << "a fallback to itself is ignored";

    Shader& foundShader = Load(found);
    // The fallback's subshader is appended behind the shader's own, which keeps index 0.
    ASSERT_EQ(2u, foundShader.GetRuntimeShader()->GetSubShaderCount());
    EXPECT_EQ((std::vector<std::string>{"FALLBACK"}), PassNames(SubShaderAt(foundShader, 1)));
    EXPECT_EQ(1u, foundShader.GetDependencies().size()) << "the fallback is recorded";

    Load(missing);
    // The fallback is reported before the dependency, and each message names the shader that asked
    // for it.
    EXPECT_EQ("Shader 'Test/Missing': fallback shader 'Test/Nowhere' not found\n"
              "Shader 'Test/Missing': dependency 'BaseMap' shader 'Test/NoBase' not found\n",
              capture.Text());
}

// Colors and vectors both become vector parameters and differ only in the color flag. A range
// becomes a float and can carry the flag too, while the unknown type 9 yields no property.
TEST_F(ShaderConstruction, DefaultPropertiesFollowTheDeclaredTypes)
{
    SerializedShader parsed = ShaderOf("Test/Properties", {SubShaderOf({NormalPass("P")})});
    const struct
    {
        const char* name;
        int32_t type;
        uint32_t flags;
    } declared[] = {{"_Tint", SerializedProperty::kColor, 0},
                    {"_Offset", SerializedProperty::kVector, 0},
                    {"_Glow", SerializedProperty::kRange, SerializedProperty::kFlagColor},
                    {"_MainTex", SerializedProperty::kTexture, 0},
                    {"_Odd", 9, 0}};
    for (const auto& d : declared)
    {
        SerializedProperty property;
        property.m_Name = d.name;
        property.m_Type = d.type;
        property.m_Flags = d.flags;
        // Each property gets the same first default value; it is read back through the range,
        // whose value is a single float.
        property.m_DefValue[0] = 0.5f;
        parsed.m_PropInfo.m_Props.push_back(property);
    }
    Shader& shader = Load(parsed);
    const ShaderPropertySheet* defaults = shader.GetRuntimeShader()->GetDefaultProperties();
    ASSERT_NE(nullptr, defaults);
    auto id = [](const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property;
    };
    const int tint = defaults->FindProperty(id("_Tint"), kShaderParamVector);
    const int offset = defaults->FindProperty(id("_Offset"), kShaderParamVector);
    const int glow = defaults->FindProperty(id("_Glow"), kShaderParamFloat);
    // FindProperty gives a negative index for a property it does not find, so these checks must
    // stop the test before the indices are used below.
    ASSERT_GE(tint, 0);
    ASSERT_GE(offset, 0);
    ASSERT_GE(glow, 0);
    EXPECT_NE(0u, defaults->GetDescriptor(tint) & ShaderPropertySheet::kColorFlag);
    EXPECT_EQ(0u, defaults->GetDescriptor(offset) & ShaderPropertySheet::kColorFlag);
    EXPECT_NE(0u, defaults->GetDescriptor(glow) & ShaderPropertySheet::kColorFlag);
    EXPECT_EQ(0.5f, defaults->GetFloat(glow));
    EXPECT_GE(defaults->FindProperty(id("_MainTex"), kShaderParamTexture), 0);
    EXPECT_FALSE(defaults->HasProperty(id("_Odd")));
}
} // namespace
