/*
 * Builds passes, subshaders and shaders in memory, without shader files, and checks how the
 * runtime shader classes read tags, judge support, choose subshaders and share passes. The usual
 * path is MakePass, then MakeSubShader, then AddSubShader, after which a test calls the step it is
 * about, such as RemoveUnsupportedPasses, ResolveDependencies or PostLoad, and compares fields and
 * captured console text. The graphics caps, the current pipeline name, the global maximum LOD and
 * the loader hooks are process-wide, so the fixture resets them around the tests. Passes are
 * reference counted, and several tests check who holds a reference and who must give it back.
 */
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "tests/Runtime/Shaders/ShaderProgramTestSupport.h"

#include <climits>
#include <string>
#include <vector>

namespace
{
// SetUp resets what the tests read, and TearDown clears what they may have changed for others. The
// pipeline name and the LOD limit are reset only in SetUp, so a test here may leave them changed
// for the next one in this fixture.
class RuntimeShaderTest : public ShaderProgramTest
{
protected:
    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        GetCurrentRenderPipelineName() = core::string();
        // With INT_MAX no subshader is over the limit; the LOD test lowers it to 50 to see
        // subshaders drop out.
        GetShaderGlobalMaximumLOD() = INT_MAX;
    }
    void TearDown() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        // Some tests install a findShader hook that reaches a shader on their own stack through a
        // static pointer. Left in place, the hook would hand out a dangling pointer once the test
        // has returned.
        GetShaderLoaderHooks() = ShaderLoaderHooks();
    }

    // A normal pass with a light mode ("" for none) and, unless told
    // otherwise, a vertex and a fragment program.
    Tintwork::Pass* MakePass(const char* name, const char* lightMode, bool vertex = true, bool fragment = true)
    {
        Tintwork::Pass* pass = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindNormal);
        pass->m_Name = name;
        // An empty light mode adds no tag at all, which is a different case from an unknown name:
        // no tag reads as kPassAlways, an unknown name as kPassNeverExecuted.
        if (lightMode[0] != '\0')
            pass->m_Tags.emplace(shadertag::kLightMode, RegisterShaderTag(lightMode));
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            if ((stage == kShaderStageVertex && !vertex) || (stage == kShaderStageFragment && !fragment))
                continue;
            // One variant with no keywords is enough for the pass to count as having this stage.
            ShaderProgram* program = MakeProgram(stage, {{Keywords({}), 0}});
            pass->m_State.SetStageProgram(stage, program);
            // The stage program in the state holds its own reference, so the one from MakeProgram
            // is given back here; otherwise each program would leak.
            program->Release();
        }
        // ReadTags turns the tags into m_LightMode and m_Flags, so it has to follow the emplace
        // above. A test that adds pass tags later calls it again.
        pass->ReadTags();
        return pass;
    }
    // The subshader takes over the one reference that MakePass returns: a pass added here still
    // has a count of 1. Callers delete the subshader, or hand it to a shader, and do not release
    // its passes.
    Tintwork::SubShader* MakeSubShader(std::initializer_list<Tintwork::Pass*> passes)
    {
        Tintwork::SubShader* subShader = CORVA_NEW(Tintwork::SubShader, kMemShader)();
        for (Tintwork::Pass* pass : passes)
            subShader->AddPass(pass);
        return subShader;
    }
    // Copies the names in pass order, so a comparison checks both which passes are left and their
    // order.
    static std::vector<std::string> PassNames(const Tintwork::SubShader& subShader)
    {
        std::vector<std::string> names;
        for (int i = 0; i < subShader.GetPassCount(); ++i)
            names.emplace_back(subShader.GetPass(i)->m_Name.c_str());
        return names;
    }
};

TEST_F(RuntimeShaderTest, PassTagsGiveTheLightModeAndFlags)
{
    struct Case
    {
        const char* lightMode;
        const char* requireOptions;
        const char* passFlags;
        int expectedMode;
        uint32_t expectedFlags;
    };
    // Options match as whole words inside the tag, in either case: "a softvegetation b" sets the
    // flag while "Vegetation" alone does not. The 3 in the ShadowCaster row is both flags
    // together.
    const Case cases[] = {
        {"", nullptr, nullptr, kPassAlways, 0},
        {"ForwardBase", nullptr, "OnlyDirectional", kPassForwardBase, Tintwork::kPassFlagOnlyDirectional},
        {"Vertex", "SoftVegetation", nullptr, kPassVertex, Tintwork::kPassFlagSoftVegetation},
        {"ShadowCaster", "a softvegetation b", "x onlydirectional", kPassShadowCaster, 3},
        {"MotionVectors", "Vegetation", "Directional", kPassMotionVectors, 0},
        {"NoSuchMode", nullptr, nullptr, kPassNeverExecuted, 0},
    };
    for (const Case& c : cases)
    {
        Tintwork::Pass* pass = MakePass("P", c.lightMode, false, false);
        if (c.requireOptions != nullptr)
            pass->m_Tags.emplace(shadertag::kRequireOptions, RegisterShaderTag(c.requireOptions));
        if (c.passFlags != nullptr)
            pass->m_Tags.emplace(shadertag::kPassFlags, RegisterShaderTag(c.passFlags));
        // Plants a stale bit that none of the rows expects. It must be gone afterwards, which
        // shows that ReadTags rebuilds the flags instead of adding to them.
        pass->m_Flags = 0x80;
        pass->ReadTags();
        EXPECT_EQ(c.expectedMode, pass->m_LightMode) << c.lightMode;
        EXPECT_EQ(c.expectedFlags, pass->m_Flags) << c.lightMode;
        pass->Release();
    }
}

TEST_F(RuntimeShaderTest, QueueNamesParseLikeStrtolAfterTheName)
{
    struct Case
    {
        const char* text;
        bool parses;
        int32_t queue;
    };
    // The name matches in either case, and the rest is read as strtol would: blanks are skipped, a
    // sign is optional and trailing text is ignored, so "Overlay  +7xyz" is 4000 + 7. Text with no
    // number in it, as in "GeometryX" or "Geometry+", fails. The clamp is on the sum, not on the
    // offset: Overlay+2147483000 would be 2147487000 and becomes INT_MAX, while
    // Background-2147483647 is -2147482647 and fits.
    const Case cases[] = {
        {"Geometry", true, 2000},
        {"background", true, 1000},
        {"AlphaTest+50", true, 2500},
        {"Transparent-1", true, 2999},
        {"Geometry+1", true, 2001},
        {"transparent-100", true, 2900},
        {"Overlay 5", true, 4005},
        {"Overlay  +7xyz", true, 4007},
        {"GeometryX", false, 0},
        {"Foreground", false, 0},
        {"Geo", false, 0},
        {"", false, 0},
        {"Geometry+", false, 0},
        // Offsets past the 32-bit range saturate instead of wrapping.
        {"Geometry+99999999999999", true, INT_MAX},
        {"Background-2147483647", true, 1000 - 2147483647},
        {"Background-99999999999999", true, INT_MIN},
        {"Overlay+2147483000", true, INT_MAX},
    };
    for (const Case& c : cases)
    {
        // An arbitrary start value shows that a failed parse leaves the output argument untouched.
        int32_t queue = -77;
        EXPECT_EQ(c.parses, ParseQueueName(core::string(c.text), queue)) << c.text;
        EXPECT_EQ(c.parses ? c.queue : -77, queue) << c.text;
    }
}

TEST_F(RuntimeShaderTest, PassSupportAndItsConsoleLines)
{
    LogCapture capture;
    Tintwork::Pass* noVertex = MakePass("First", "ForwardBase", false, true);
    EXPECT_FALSE(noVertex->IsSupported("My/Shader"));
    Tintwork::Pass* noFragment = MakePass("Second", "ForwardBase", true, false);
    EXPECT_FALSE(noFragment->IsSupported("My/Shader"));
    Tintwork::Pass* both = MakePass("Third", "ForwardBase");
    EXPECT_TRUE(both->IsSupported("My/Shader"));
    EXPECT_EQ("WARNING: Shader Unsupported: 'My/Shader' - Pass 'First' has no vertex shader\n"
              "WARNING: Shader Unsupported: 'My/Shader' - Pass 'Second' has no fragment shader\n",
              capture.Text());

    // A grab pass has no programs to check; its support hangs on npotRT alone here. Kind 3 is
    // neither a normal nor a grab pass and is refused.
    Tintwork::Pass* grab = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindGrab);
    Tintwork::Pass* odd = CORVA_NEW(Tintwork::Pass, kMemShader)(3);
    GetGraphicsCaps().npotRT = 0;
    EXPECT_FALSE(grab->IsSupported("S"));
    GetGraphicsCaps().npotRT = 1;
    EXPECT_TRUE(grab->IsSupported("S"));
    EXPECT_FALSE(odd->IsSupported("S"));
    // Still the two lines from the normal passes: a refused grab pass or unknown kind writes
    // nothing to the console.
    EXPECT_EQ(2u, capture.lines.size());
    // These passes were never added to a subshader, so the test still owns their references.
    for (Tintwork::Pass* pass : {noVertex, noFragment, both, grab, odd})
        pass->Release();
}

TEST_F(RuntimeShaderTest, BlendOperationsNeedTheirCapabilities)
{
    struct Case
    {
        int color, alpha;
        bool separate, minMax, logic, advanced, separateCaps;
        bool supported;
    };
    // Operations 3 and 4 need min/max, 5 and 20 the logical caps, 21 and 35 the advanced caps. An
    // advanced operation must also be the same for color and alpha, so 21 with 0 fails even when
    // all of those caps are there. Separate blending needs its own capability, even with plain
    // operations.
    const Case cases[] = {
        {0, 0, false, false, false, false, false, true},
        {3, 0, false, false, true, true, true, false},  // min without min/max
        {0, 4, false, false, true, true, true, false},  // max in alpha
        {3, 4, false, true, false, false, false, true}, // min/max allowed
        {5, 5, false, true, false, true, true, false},  // logical without caps
        {20, 0, false, true, true, false, false, true}, // logical with caps
        {21, 21, false, true, true, true, false, true}, // advanced, both equal
        {21, 0, false, true, true, true, false, false}, // advanced needs alpha equal
        {21, 21, false, true, true, false, false, false},
        {0, 35, false, true, true, true, false, false}, // advanced alpha differing
        {0, 0, true, true, true, true, false, false},   // separate without caps
        {0, 0, true, true, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        Tintwork::ShaderState state;
        state.m_RenderState.separateBlend = c.separate;
        state.m_RenderState.targets[0].blendOp = Tintwork::StateValue::Constant(float(c.color));
        state.m_RenderState.targets[0].blendOpAlpha = Tintwork::StateValue::Constant(float(c.alpha));
        // The operations are constants, so the record can be built with key 0 and without property
        // sheets. The caps are set only afterwards, because IsSupported reads them when it is
        // called and not when the record is made.
        state.EnsureStateRecord(0, nullptr, nullptr);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasBlendMinMax = c.minMax;
        caps.hasBlendLogicOps = c.logic;
        caps.hasBlendAdvanced = c.advanced;
        caps.hasSeparateMRTBlend = c.separateCaps;
        EXPECT_EQ(c.supported, state.IsSupported()) << c.color << " " << c.alpha << " " << c.separate;
    }
    // With separate blending every target counts.
    Tintwork::ShaderState state;
    state.m_RenderState.separateBlend = true;
    // Target 0 keeps its plain operation and the separate blend capability is on, so only the
    // logical operation in the last target can cause the refusal.
    state.m_RenderState.targets[7].blendOp = Tintwork::StateValue::Constant(5);
    state.EnsureStateRecord(0, nullptr, nullptr);
    GetGraphicsCaps().hasSeparateMRTBlend = true;
    GetGraphicsCaps().hasBlendLogicOps = false;
    EXPECT_FALSE(state.IsSupported());
}

TEST_F(RuntimeShaderTest, AnUnsupportedPassTakesThePassesOfItsPathAndLightModeWithIt)
{
    // Base lacks a vertex program and takes both ForwardAdd passes with it, as they share its
    // path. Always1 lacks a fragment program and takes Always2, which has no tag but the same
    // light mode. Shadow and Deferred belong to neither group and stay.
    Tintwork::SubShader* subShader = MakeSubShader(
        {MakePass("Base", "ForwardBase", false), MakePass("Add1", "ForwardAdd"), MakePass("Shadow", "ShadowCaster"),
         MakePass("Add2", "ForwardAdd"), MakePass("Deferred", "Deferred"), MakePass("Always1", "Always", true, false),
         MakePass("Always2", "")});
    // PostLoad, which normally finds this index, has not run, so it is set by hand to the place of
    // Shadow.
    subShader->m_ShadowCasterPass = 2;
    LogCapture capture;
    EXPECT_TRUE(subShader->RemoveUnsupportedPasses("S"));
    EXPECT_EQ((std::vector<std::string>{"Shadow", "Deferred"}), PassNames(*subShader));
    // Shadow moved from index 2 to 0 when the passes before it went, and the stored index has to
    // follow.
    EXPECT_EQ(0, subShader->m_ShadowCasterPass);
    // One line for each pass that failed its own check; passes removed along with them are not
    // reported.
    EXPECT_EQ(2u, capture.lines.size()) << capture.Text();
    CORVA_DELETE(subShader, kMemShader);
}

TEST_F(RuntimeShaderTest, PassesThatLeaveNothingEndTheSubShader)
{
    struct Case
    {
        const char* lightMode;
        bool allRemovedLine;
    };
    // Without a light mode, or a vertex-lit one, nothing is left at once and
    // without the all-removed line.
    const Case cases[] = {
        {"", false}, {"Vertex", false}, {"VertexLM", false}, {"VertexLMRGBM", false}, {"ForwardBase", true}};
    for (const Case& c : cases)
    {
        Tintwork::SubShader* subShader = MakeSubShader({MakePass("Bad", c.lightMode, false)});
        LogCapture capture;
        EXPECT_FALSE(subShader->RemoveUnsupportedPasses("S")) << c.lightMode;
        EXPECT_EQ(c.allRemovedLine,
                  capture.Text().find("WARNING: Shader Unsupported: 'S' - All passes removed\n") != std::string::npos)
            << c.lightMode;
        CORVA_DELETE(subShader, kMemShader);
    }
    // A subshader without passes also counts as having lost all of them, so it gets the closing
    // line with no pass line before it.
    Tintwork::SubShader* empty = MakeSubShader({});
    LogCapture capture;
    EXPECT_FALSE(empty->RemoveUnsupportedPasses("S"));
    EXPECT_EQ("WARNING: Shader Unsupported: 'S' - All passes removed\n", capture.Text());
    CORVA_DELETE(empty, kMemShader);
}

TEST_F(RuntimeShaderTest, SubShadersAreRemovedFromLastToFirstAndFallbacksSharePasses)
{
    // Declared before the main shader, so it is destroyed after it.
    Tintwork::RuntimeShader fallback;
    fallback.m_Name = "Fallback";
    fallback.AddSubShader(MakeSubShader({MakePass("F", "ForwardBase")}));
    fallback.GetSubShader(0)->m_LOD = 150;

    // The hook below captures nothing, so it reaches the local fallback through a static pointer.
    static const Tintwork::RuntimeShader* s_Fallback;
    s_Fallback = &fallback;
    GetShaderLoaderHooks().findShader = [](const char* name, const Tintwork::RuntimeShader*& runtime)
    {
        // The hook has three outcomes: found with a runtime shader, found but with a null one, and
        // not found, which is the false return for "Missing".
        runtime = std::string(name) == "Fallback" ? s_Fallback : nullptr;
        return std::string(name) != "Missing";
    };

    Tintwork::RuntimeShader shader;
    shader.m_Name = "Main";
    shader.AddSubShader(MakeSubShader({MakePass("A", "ForwardBase", false)}));
    shader.AddSubShader(MakeSubShader({MakePass("B", "ForwardBase", false)}));
    shader.AddSubShader(MakeSubShader({MakePass("C", "ForwardBase")}));
    shader.SetFallbackName("Fallback");
    LogCapture capture;
    shader.AddFallbackSubShaders("Main");
    // Three own subshaders plus the one from the fallback. Adding fallbacks removes nothing yet,
    // so the two unsupported ones are still counted.
    ASSERT_EQ(4u, shader.GetSubShaderCount());
    // The appended subshader is a new one that points at the same pass object, hence the count of
    // 2, and it carries over the LOD.
    EXPECT_EQ(fallback.GetSubShader(0)->GetPass(0), shader.GetSubShader(3)->GetPass(0));
    EXPECT_EQ(2, fallback.GetSubShader(0)->GetPass(0)->GetRefCount());
    EXPECT_EQ(150, shader.GetSubShader(3)->m_LOD);

    shader.m_Dependencies.emplace_back(core::string("Key"), core::string("Missing"));
    shader.m_Dependencies.emplace_back(core::string("Other"), core::string("Fallback"));
    // Reports dependencies that are not found and then drops unsupported subshaders. Going from
    // last to first keeps the lower indices valid while removing, and is why the lines for B come
    // before those for A.
    shader.ResolveDependencies("Main");
    EXPECT_EQ("Shader 'Main': dependency 'Key' shader 'Missing' not found\n"
              "WARNING: Shader Unsupported: 'Main' - Pass 'B' has no vertex shader\n"
              "WARNING: Shader Unsupported: 'Main' - All passes removed\n"
              "WARNING: Shader Unsupported: 'Main' - Pass 'A' has no vertex shader\n"
              "WARNING: Shader Unsupported: 'Main' - All passes removed\n",
              capture.Text());
    // C and the fallback's subshader are left of the four.
    ASSERT_EQ(2u, shader.GetSubShaderCount());
    EXPECT_EQ("C", PassNames(*shader.GetSubShader(0))[0]);

    struct FallbackCase
    {
        const char* name;
        const char* line;
    };
    // The last row is a shader that names itself as fallback. The hook would return a null runtime
    // for it, yet no line is expected, so the name is caught before it counts as a failure.
    const FallbackCase cases[] = {
        {"Missing", "Shader 'Other': fallback shader 'Missing' not found\n"},
        {"NoRuntime", "Shader 'Other': failed to set fallback shader 'NoRuntime'\n"},
        {"Other", ""},
    };
    for (const FallbackCase& c : cases)
    {
        Tintwork::RuntimeShader other;
        other.m_Name = "Other";
        other.SetFallbackName(c.name);
        LogCapture lines;
        other.AddFallbackSubShaders("Other");
        EXPECT_EQ(c.line, lines.Text());
        EXPECT_EQ(0u, other.GetSubShaderCount());
    }
}

TEST_F(RuntimeShaderTest, PostLoadChoosesSubShadersPerPath)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<const char*>> subShaders; // light modes of each subshader's passes
        int32_t best[kRenderPathCount];
        int32_t active;
    };
    // Each best entry is the index of the subshader serving that path, or -1. In the second row
    // subshader 0 serves path 2, after which the Deferred pass of subshader 1 no longer gets path
    // 4. In the fourth row one subshader holds all the modes, so it serves 0, 2, 3, 4 and 5
    // together. The last row shows that the active subshader can be one that serves no path.
    const Case cases[] = {
        {"always-only serves paths 0 and 2", {{"Always"}}, {0, -1, 0, -1, -1, -1}, 0},
        {"a later subshader does not serve a higher path",
         {{"ForwardBase"}, {"Deferred", "ForwardBase"}},
         {-1, -1, 0, -1, -1, -1},
         0},
        {"path 1 is never cleared", {{"Vertex"}, {"VertexLM"}}, {0, 1, -1, -1, -1, -1}, 0},
        {"higher paths from the same subshader",
         {{"Vertex", "ForwardBase", "PrepassBase", "Deferred", "MotionVectors"}},
         {0, -1, 0, 0, 0, 0},
         0},
        {"shadow and meta passes serve no path",
         {{"ShadowCaster", "Meta"}, {"ForwardAdd"}},
         {-1, -1, 1, -1, -1, -1},
         0},
    };
    for (const Case& c : cases)
    {
        Tintwork::RuntimeShader shader;
        for (const auto& modes : c.subShaders)
        {
            Tintwork::SubShader* subShader = MakeSubShader({});
            // The passes have no programs, and PostLoad still counts them: it goes by light modes
            // and leaves support to the earlier removal step.
            for (const char* mode : modes)
                subShader->AddPass(MakePass("P", mode, false, false));
            shader.AddSubShader(subShader);
        }
        shader.PostLoad("S", 1);
        for (int path = 0; path < kRenderPathCount; ++path)
            EXPECT_EQ(c.best[path], shader.m_BestSubShader[path]) << c.what << " path " << path;
        EXPECT_EQ(c.active, shader.m_ActiveSubShader) << c.what;
    }
}

TEST_F(RuntimeShaderTest, SubShaderPostLoadSetsMasksAndFlags)
{
    Tintwork::SubShader* always = MakeSubShader({MakePass("A", "Always", false, false)});
    always->PostLoad("S", 1);
    // 5 is bits 0 and 2, the two paths that an Always pass serves.
    EXPECT_EQ(5u, always->m_RenderPathMask);
    EXPECT_FALSE(always->m_ClassicPath);

    Tintwork::Pass* base = MakePass("Base", "ForwardBase", false, false);
    base->m_Tags.emplace(shadertag::kPassFlags, RegisterShaderTag("OnlyDirectional"));
    // MakePass read the tags before PassFlags was added, so they are read again.
    base->ReadTags();
    Tintwork::Pass* add = MakePass("Add", "ForwardAdd", false, false);
    Tintwork::SubShader* forward = MakeSubShader({base, add, MakePass("Shadow", "ShadowCaster", false, false)});
    forward->m_Tags.emplace(shadertag::kForceNoShadowCasting, RegisterShaderTag("TRUE"));
    forward->PostLoad("S", 1);
    // Only bit 2: ForwardBase and ForwardAdd share that path, and the ShadowCaster pass adds no
    // bit.
    EXPECT_EQ(4u, forward->m_RenderPathMask);
    EXPECT_TRUE(forward->m_ClassicPath);
    EXPECT_TRUE(forward->m_ForwardBaseDirectionalOnly);
    EXPECT_TRUE(forward->m_HasForwardAdd);
    EXPECT_FALSE(forward->m_ForwardAddSupportsShadows);
    // The shadow caster pass is still recorded although the tag, matched in either case, turns
    // shadow casting off.
    EXPECT_EQ(2, forward->m_ShadowCasterPass);
    EXPECT_FALSE(forward->m_CastsShadows);

    // Shadow support from the tag or from a program with shadow variants.
    add->m_Tags.emplace(shadertag::kShadowSupport, shadertag::kTrue);
    // The second PostLoad works the flag out afresh from the tag just added to the ForwardAdd
    // pass.
    forward->PostLoad("S", 1);
    EXPECT_TRUE(forward->m_ForwardAddSupportsShadows);
    Tintwork::Pass* shadowed = MakePass("Add", "ForwardAdd", false, false);
    // Keyword 7 is SHADOWS_CUBE, one of the built-in keywords, so this variant alone marks the
    // pass as supporting shadows without any tag.
    ShaderProgram* program = MakeProgram(kShaderStageFragment, {{Keywords({7}), 0}});
    shadowed->m_State.SetStageProgram(kShaderStageFragment, program);
    program->Release();
    Tintwork::SubShader* deferred = MakeSubShader({MakePass("D", "Deferred", false, false), shadowed});
    deferred->PostLoad("S", 1);
    EXPECT_EQ((1u << 4) | (1u << 2), deferred->m_RenderPathMask);
    EXPECT_TRUE(deferred->m_ForwardAddSupportsShadows);
    for (Tintwork::SubShader* subShader : {always, forward, deferred})
        CORVA_DELETE(subShader, kMemShader);
}

TEST_F(RuntimeShaderTest, LodPipelineQueueAndTagsOfTheActiveSubShader)
{
    Tintwork::RuntimeShader shader;
    Tintwork::SubShader* high = MakeSubShader({MakePass("H", "ForwardBase", false, false)});
    high->m_LOD = 600;
    high->m_Tags.emplace(shadertag::kQueue, RegisterShaderTag("Transparent"));
    Tintwork::SubShader* pipeline = MakeSubShader({MakePass("P", "ForwardBase", false, false)});
    pipeline->m_Tags.emplace(shadertag::kRenderPipeline, RegisterShaderTag("MyPipeline"));
    Tintwork::SubShader* low = MakeSubShader({MakePass("L", "ForwardBase", false, false)});
    low->m_LOD = 100;
    low->m_Tags.emplace(shadertag::kQueue, RegisterShaderTag("AlphaTest+50"));
    low->m_Tags.emplace(shadertag::kIgnoreProjector, RegisterShaderTag("True"));
    low->m_Tags.emplace(shadertag::kDisableBatching, shadertag::kLodFading);
    low->m_Tags.emplace(shadertag::kRenderType, RegisterShaderTag("Opaque"));
    high->m_Tags.emplace(shadertag::kRenderType, RegisterShaderTag("Transparent"));
    shader.AddSubShader(high);
    shader.AddSubShader(pipeline);
    shader.AddSubShader(low);

    // A limit of 300 rules out the first subshader with LOD 600, and the second asks for a
    // pipeline that is not current, so the third with LOD 100 becomes active and supplies the
    // queue, 2450 + 50.
    shader.m_MaximumLOD = 300;
    shader.PostLoad("S", 1);
    EXPECT_EQ(2, shader.m_ActiveSubShader);
    EXPECT_EQ(2, shader.m_BestSubShader[2]);
    EXPECT_EQ(2500, shader.m_Queue);
    EXPECT_TRUE(shader.m_IgnoreProjector);
    EXPECT_EQ(2u, shader.m_BatchingMode);
    // With true the tag comes from the active subshader; with false the value of the first one is
    // returned, although its LOD rules it out.
    EXPECT_EQ(RegisterShaderTag("Opaque"), shader.GetTag(shadertag::kRenderType, true));
    EXPECT_EQ(RegisterShaderTag("Transparent"), shader.GetTag(shadertag::kRenderType, false));
    // The light mode is a tag of passes, not of these subshaders, so the lookup ends with 0 for no
    // tag.
    EXPECT_EQ(0, shader.GetTag(shadertag::kLightMode, false));
    EXPECT_EQ(3000, shader.GetSubShaderQueue(0));
    // The second subshader has no queue tag and reports the queue of the shader, which at this
    // point is that of the active subshader.
    EXPECT_EQ(2500, shader.GetSubShaderQueue(1));

    // Once its pipeline is current the second subshader wins, and having no queue tag it leaves
    // the shader at the default of 2000.
    GetCurrentRenderPipelineName() = "MyPipeline";
    shader.PostLoad("S", 1);
    EXPECT_EQ(1, shader.m_ActiveSubShader);
    EXPECT_EQ(2000, shader.m_Queue);

    // The process-wide limit applies without the shader's own.
    shader.m_MaximumLOD = -1;
    GetShaderGlobalMaximumLOD() = 50;
    GetCurrentRenderPipelineName() = core::string();
    shader.PostLoad("S", 1);
    // Nothing qualifies now: 600 and 100 are over 50 and the pipeline does not match. No path is
    // served, but the active index falls back to 0, so the queue is still the 3000 of the first
    // subshader.
    EXPECT_EQ(0, shader.m_ActiveSubShader);
    for (int path = 0; path < kRenderPathCount; ++path)
        EXPECT_EQ(-1, shader.m_BestSubShader[path]);
    EXPECT_EQ(3000, shader.m_Queue);
}

TEST_F(RuntimeShaderTest, AnUndefinedQueueIsAnErrorAndKeepsTheDefault)
{
    Tintwork::RuntimeShader shader;
    Tintwork::SubShader* subShader = MakeSubShader({MakePass("P", "ForwardBase", false, false)});
    subShader->m_Tags.emplace(shadertag::kQueue, RegisterShaderTag("Foreground"));
    shader.AddSubShader(subShader);
    // The cast gives both list elements the same type, without which the loop would not compile. A
    // null name is reported as "Unknown".
    for (const char* name : {"My/Shader", static_cast<const char*>(nullptr)})
    {
        LogCapture capture;
        shader.PostLoad(name, 42);
        EXPECT_EQ(2000, shader.m_Queue);
        // -1 marks a subshader without a usable queue of its own, so the lookup below gives the
        // queue of the shader.
        EXPECT_EQ(-1, subShader->m_Queue);
        EXPECT_EQ(2000, shader.GetSubShaderQueue(0));
        const std::string expected =
            std::string("Shader ") + (name != nullptr ? name : "Unknown") + " uses undefined Queue: 'Foreground'";
        ASSERT_EQ(2u, capture.lines.size());
        EXPECT_NE(std::string::npos, capture.lines[0].text.find(expected)) << capture.Text();
    }
}

TEST_F(RuntimeShaderTest, PassesAreCollectedByNameWithAReferenceEach)
{
    Tintwork::SubShader* subShader =
        MakeSubShader({MakePass("Outline", "Always", false, false), MakePass("outline", "Always", false, false),
                       MakePass("Outline", "ForwardBase", false, false)});
    dynamic_array<Tintwork::Pass*> found(kMemShader);
    // The name is compared with case, so "outline" is left out, and matches come in pass order.
    subShader->CollectPassesByName(core::string("Outline"), found);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(subShader->GetPass(0), found[0]);
    EXPECT_EQ(subShader->GetPass(2), found[1]);
    EXPECT_EQ(2, found[1]->GetRefCount());
    EXPECT_EQ(1, subShader->GetPass(1)->GetRefCount());
    // Each collected pass came with an added reference that the caller has to release; deleting
    // the subshader drops only its own.
    for (Tintwork::Pass* pass : found)
        pass->Release();
    CORVA_DELETE(subShader, kMemShader);
}

TEST_F(RuntimeShaderTest, ShaderErrorsAreOrderedAndNotRepeated)
{
    ShaderErrors errors;
    AddShaderError(errors, core::string("b"), 1, false);
    AddShaderError(errors, core::string("a"), 1, true);
    AddShaderError(errors, core::string("z"), 0, false);
    AddShaderError(errors, core::string("a"), 1, false);
    AddShaderError(errors, core::string("a"), 1, false);
    std::vector<std::string> order;
    for (const ShaderError& error : errors)
    {
        order.push_back(std::string(error.warning ? "w:" : "e:") + error.message.c_str());
        EXPECT_EQ(-1, error.position);
        EXPECT_TRUE(error.file.empty() && error.details.empty());
    }
    // The number outranks the text, which puts z first, and errors come before warnings of the
    // same number, which puts the warning a after the error b. The repeated error a is kept once,
    // while the warning with the same text is a separate entry.
    EXPECT_EQ((std::vector<std::string>{"e:z", "e:a", "e:b", "w:a"}), order);
}

TEST_F(RuntimeShaderTest, DependenciesCollectStatePropertyNamesAgainstTheDefaults)
{
    FastPropertyName declared, undeclared;
    declared.Init("_RsDeclared");
    undeclared.Init("_RsUndeclared");
    ShaderPropertySheet* defaults = CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    defaults->SetFloat(declared, 3.0f);

    Tintwork::RuntimeShader fallback;
    fallback.AddSubShader(MakeSubShader({MakePass("Shared", "ForwardBase")}));
    Tintwork::Pass* shared = fallback.GetSubShader(0)->GetPass(0);
    // Binds the depth test to a property by index instead of fixing a value; the bound value comes
    // from a property sheet.
    shared->m_State.m_RenderState.zTest = Tintwork::StateValue{0, declared.index};
    static const Tintwork::RuntimeShader* s_Fallback;
    s_Fallback = &fallback;
    GetShaderLoaderHooks().findShader = [](const char*, const Tintwork::RuntimeShader*& runtime)
    {
        runtime = s_Fallback;
        return true;
    };

    {
        Tintwork::RuntimeShader shader;
        shader.m_Name = "Main";
        shader.SetDefaultProperties(defaults);
        // One reference for this test and one taken by the shader.
        EXPECT_EQ(2, defaults->GetRefCount());
        shader.AddSubShader(MakeSubShader({MakePass("Own", "ForwardBase")}));
        Tintwork::Pass* own = shader.GetSubShader(0)->GetPass(0);
        own->m_State.m_RenderState.culling = Tintwork::StateValue{0, undeclared.index};
        own->m_State.m_RenderState.zTest = Tintwork::StateValue{0, declared.index};
        shader.SetFallbackName("Fallback");
        shader.AddFallbackSubShaders("Main");
        shader.ResolveDependencies("Main");

        // The declared name is bound by both passes but listed once, and a name missing from the
        // defaults is still collected.
        EXPECT_EQ((std::vector<int32_t>{declared.index, undeclared.index}),
                  std::vector<int32_t>(shader.m_StatePropertyNames.begin(), shader.m_StatePropertyNames.end()));
        EXPECT_TRUE(own->m_State.m_UsesUndeclaredProperties);
        EXPECT_FALSE(shared->m_State.m_UsesUndeclaredProperties);

        // Every pass gets the record of a new key once, shared passes too.
        ShaderPropertySheet material(kMemShader);
        material.SetFloat(declared, 6.0f);
        const uint32_t key = ComputeStateKey(shader.m_StatePropertyNames, &material, nullptr);
        ASSERT_NE(0u, key);
        // The second round has the same key and must find the existing records instead of adding
        // more.
        for (int round = 0; round < 2; ++round)
            shader.EnsureStateRecords(key, &material, nullptr);
        for (Tintwork::Pass* pass : {own, shared})
        {
            ASSERT_EQ(1u, pass->m_State.m_Records.size());
            EXPECT_EQ(key, pass->m_State.m_Records[0].key);
            // The material's 6 is used, not the default of 3.
            EXPECT_EQ(6, pass->m_State.m_Records[0].depth->sourceState.depthFunc);
        }
    }
    // The shader gave its reference back.
    EXPECT_EQ(1, defaults->GetRefCount());
    defaults->Release();

    // Without defaults every bound property counts as undeclared.
    Tintwork::RuntimeShader bare;
    bare.AddSubShader(MakeSubShader({MakePass("Bare", "ForwardBase")}));
    bare.GetSubShader(0)->GetPass(0)->m_State.m_RenderState.zTest = Tintwork::StateValue{0, declared.index};
    bare.ResolveDependencies("Bare");
    EXPECT_TRUE(bare.GetSubShader(0)->GetPass(0)->m_State.m_UsesUndeclaredProperties);
}

TEST_F(RuntimeShaderTest, TheSubsystemRestartsKeywordsAndTagsAndRearmsTheMaximumLOD)
{
    StopShaderSubsystem();
    // Stopping clears the tag ids to 0, the value that also means no tag, and starting registers
    // them again with the light mode first.
    EXPECT_EQ(0, shadertag::kLightMode);
    StartShaderSubsystem();
    EXPECT_EQ(1, shadertag::kLightMode);
    // The built-in keywords hold the first indices again.
    EXPECT_STREQ("SPOT", ShaderKeywordMap::GetName(0));
    EXPECT_STREQ("SHADOWS_CUBE", ShaderKeywordMap::GetName(7));

    InitializeShaderGlobalMaximumLOD();
    GetShaderGlobalMaximumLOD() = 50;
    // The second call does nothing, so a limit set after the first one survives.
    InitializeShaderGlobalMaximumLOD();
    EXPECT_EQ(50, GetShaderGlobalMaximumLOD());
    GetCurrentRenderPipelineName() = "Pipeline";
    StopShaderSubsystem();
    StartShaderSubsystem();
    // A restart keeps the limit but clears the pipeline name. It also arms the initialization
    // again, so the next call puts back INT_MAX and the one after it again leaves the value alone.
    EXPECT_EQ(50, GetShaderGlobalMaximumLOD());
    EXPECT_TRUE(GetCurrentRenderPipelineName().empty());
    InitializeShaderGlobalMaximumLOD();
    EXPECT_EQ(INT_MAX, GetShaderGlobalMaximumLOD());
    GetShaderGlobalMaximumLOD() = 70;
    InitializeShaderGlobalMaximumLOD();
    EXPECT_EQ(70, GetShaderGlobalMaximumLOD());
}
} // namespace
