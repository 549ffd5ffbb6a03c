/*
 * Takes shaders through loading, fallback, reselection and reverting, and checks which runtime
 * shader each ends up with. One that cannot be built shares the error shader's runtime shader, so
 * many checks compare pointers with GetDefaultRuntimeShader(). Later changes are scheduled first
 * and carried out by ProcessPendingShaderChanges(), which also tells the materials through a
 * callback that PendingChanges records. WithoutBuiltinResources covers the same paths when there
 * is no error shader and the default is null.
 */
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace shaderobjecttest;

class ShaderObject : public ShaderObjectTest
{
};

TEST_F(ShaderObject, TheErrorShaderIsLoadedFromTheBuiltinResourcesAndIsTheDefault)
{
    Shader* error = Shader::GetErrorShader();
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("Hidden/InternalErrorShader", std::string(error->GetName()));
    // The default is the error shader's own runtime shader, not a copy, so comparing pointers is
    // enough to tell that a shader fell back to it.
    EXPECT_EQ(error->GetRuntimeShader(), Shader::GetDefaultRuntimeShader());
    ASSERT_EQ(1u, error->GetRuntimeShader()->GetSubShaderCount());
    EXPECT_EQ(1, SubShaderAt(*error, 0).GetPassCount());
    EXPECT_EQ(error, Shader::GetErrorShader()) << "kept";
}

TEST_F(ShaderObject, AShaderWithoutUsableSubshadersPrintsBothTextsAndDrawsAsTheErrorShader)
{
    struct Case
    {
        bool disableMessage;
        bool expectError;
    };
    // Setting the flag silences the error only; the warning is printed in both cases.
    for (const Case c : {Case{false, true}, Case{true, false}})
    {
        // The only pass lacks a fragment program, so the only subshader is unusable and the build
        // has nothing to select.
        SerializedShader parsed = ShaderOf("Test/Broken", {SubShaderOf({NormalPass("Only", {}, false)})});
        parsed.m_DisableNoSubshadersMessage = c.disableMessage;
        LogCapture capture;
        Shader& shader = Load(parsed);
        const std::string text = capture.Text();
        // This text does not contain the shader's own name; the warning is the one that gives
        // "Test/Broken".
        const size_t error =
            text.find("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        const size_t warning = text.find("WARNING: Shader Unsupported: 'Test/Broken' - Setting to default shader.\n");
        EXPECT_EQ(c.expectError, error != std::string::npos) << text;
        ASSERT_NE(std::string::npos, warning) << text;
        // Only compared when the error was printed: otherwise its position is npos, the largest
        // size_t, and the comparison would fail.
        if (c.expectError)
        {
            EXPECT_LT(error, warning) << text;
        }

        Shader* errorShader = Shader::GetErrorShader();
        ASSERT_NE(nullptr, errorShader);
        EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader.GetRuntimeShader());
        EXPECT_FALSE(shader.IsSupported());
        // Holding the error shader's runtime shader counts as unsupported, even for the error
        // shader itself.
        EXPECT_FALSE(errorShader->IsSupported()) << "the error shader stands in for others";
        EXPECT_EQ(errorShader->GetActiveSubShaderIndex(), shader.GetActiveSubShaderIndex());
        // The same pass object, which shows that the passes are shared as well.
        EXPECT_EQ(SubShaderAt(*errorShader, 0).GetPass(0), SubShaderAt(shader, 0).GetPass(0));
        EXPECT_EQ(nullptr, shader.GetParsedForm()) << "released by the build";
    }
}

TEST_F(ShaderObject, NamesAreTheShaderNameNotTheObjectName)
{
    Shader& unbuilt = Make<Shader>();
    // The qualified call sets the name kept by the base class, which is separate from the one that
    // Shader's own SetName() and GetName() use.
    unbuilt.NamedObject::SetName("ObjectName");
    EXPECT_EQ("", std::string(unbuilt.GetName())) << "empty until built or set";
    unbuilt.SetName("Given");
    EXPECT_EQ("Given", std::string(unbuilt.GetName()));
    EXPECT_EQ("ObjectName", std::string(unbuilt.NamedObject::GetName()));

    // A name does not make it supported: it was never built and has no runtime shader.
    EXPECT_FALSE(unbuilt.IsSupported());

    Shader& built = Load(ShaderOf("Test/Named", {SubShaderOf({NormalPass("P")})}));
    EXPECT_TRUE(built.IsSupported());
    EXPECT_EQ("Test/Named", std::string(built.GetName()));
    EXPECT_EQ("Test/Named", std::string(built.GetNameString().c_str()));
    // Building takes m_Name as the shader name and leaves the object name empty.
    EXPECT_EQ("", std::string(built.NamedObject::GetName()));
}

TEST_F(ShaderObject, ASecondLoadOfAShaderOnTheDefaultIsRefusedAndLoggedOnce)
{
    LogCapture capture;
    // This first load already releases the parsed form, so the reloads below have nothing to build
    // from.
    Shader& shader = Load(ShaderOf("Test/Broken", {SubShaderOf({NormalPass("Only", {}, false)})}));
    ASSERT_EQ(Shader::GetDefaultRuntimeShader(), shader.GetRuntimeShader());
    for (int i = 0; i < 2; ++i)
    {
        // PrepareAfterLoad() raises the rebuild flag and AfterLoad() lowers it even when it
        // refuses, so the shader is not left waiting for a rebuild that cannot happen.
        shader.PrepareAfterLoad();
        EXPECT_TRUE(shader.NeedsRebuild());
        shader.AfterLoad(0);
        EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader.GetRuntimeShader());
        EXPECT_FALSE(shader.NeedsRebuild());
    }
    // Two refused reloads, one message.
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "has no parsed form left")) << capture.Text();
}

TEST_F(ShaderObject, ShadowCasterPassesByTheSubshadersOwnIndexOrShaderWide)
{
    // Three situations: a subshader with its own caster pass, one without, and one whose tag
    // forbids shadow casting.
    Shader& shader =
        Load(ShaderOf("Test/Shadows", {SubShaderOf({NormalPass("Base", {{"LightMode", "ForwardBase"}}),
                                                    NormalPass("Caster", {{"LightMode", "ShadowCaster"}})}),
                                       SubShaderOf({NormalPass("Lit", {{"LightMode", "ForwardBase"}})}),
                                       SubShaderOf({NormalPass("Lit", {{"LightMode", "ForwardBase"}})},
                                                   {{"ForceNoShadowCasting", "True"}})}));
    ASSERT_EQ(3u, shader.GetRuntimeShader()->GetSubShaderCount());
    const Tintwork::Pass* caster = SubShaderAt(shader, 0).GetPass(1);
    struct Case
    {
        int subShader;
        const Tintwork::Pass* pass;
        int index;
    };
    // Subshader 0 finds its own pass 1. Subshader 1 has no caster and gets the shader-wide one,
    // whose index 1 counts within subshader 0, not within 1. Subshader 2 refuses through its tag,
    // and 7 does not exist, so both give null.
    const Case cases[] = {{0, caster, 1}, {1, caster, 1}, {2, nullptr, 0}, {7, nullptr, 0}};
    for (const Case& c : cases)
    {
        // A value that no case expects, to show that the index is written even when null is
        // returned: it then becomes 0.
        int index = -5;
        EXPECT_EQ(c.pass, shader.GetShadowCasterPass(c.subShader, index)) << c.subShader;
        EXPECT_EQ(c.index, index) << c.subShader;
    }
}

TEST_F(ShaderObject, FindSubShaderWithTagMatchesTagAndValueExactly)
{
    Shader& shader = Load(ShaderOf("Test/Tags", {SubShaderOf({NormalPass("A")}, {{"RenderType", "Opaque"}}),
                                                 SubShaderOf({NormalPass("B")}, {{"RenderType", "Transparent"}})}));
    const ShaderTagID renderType = RegisterShaderTag("RenderType");
    EXPECT_EQ(0, shader.FindSubShaderWithTag(renderType, RegisterShaderTag("Opaque")));
    // A value that differs only in case still finds the subshader.
    EXPECT_EQ(1, shader.FindSubShaderWithTag(renderType, RegisterShaderTag("transparent")));
    EXPECT_EQ(-1, shader.FindSubShaderWithTag(renderType, RegisterShaderTag("Cutout")));
    // "Opaque" does occur in subshader 0, but under another tag: name and value have to match
    // together.
    EXPECT_EQ(-1, shader.FindSubShaderWithTag(RegisterShaderTag("Queue"), RegisterShaderTag("Opaque")));
}

TEST_F(ShaderObject, TheGlobalMaximumLODIsSetOnce)
{
    GetShaderGlobalMaximumLOD() = 250;
    Make<Shader>();
    // Neither creating a shader nor a repeated start-up may put the limit back to its initial
    // value.
    InitializeShaderRuntime();
    EXPECT_EQ(250, Shader::GetGlobalMaximumLOD()) << "later shaders and start-ups leave a LOD that was set";
}

// Records each call of the material callback, in order, with the shader it was given.
class PendingChanges : public ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        // The list is static and outlives a case, so it is emptied before the callback is
        // registered.
        s_Calls.clear();
        GetShaderChangeMaterialCallbacks().Register(&Note);
    }
    void TearDown() override
    {
        // Taken out before the base fixture tears down, so nothing done there is recorded and
        // later tests do not find the callback registered.
        GetShaderChangeMaterialCallbacks().Unregister(&Note);
        ShaderObjectTest::TearDown();
    }
    // Registered as a plain function pointer, so it has to be static, and so does the list it
    // fills.
    static void Note(Shader* shader) { s_Calls.push_back(shader); }
    static inline std::vector<Shader*> s_Calls;
};

TEST_F(PendingChanges, NothingPendingDoesNothingNotEvenTheMaterials)
{
    Shader::ProcessPendingShaderChanges();
    EXPECT_TRUE(s_Calls.empty());
    Shader::ScheduleReselect(nullptr);
    // A null entry changes no shader but still makes the list non-empty, which is enough for one
    // call.
    Shader::ProcessPendingShaderChanges();
    EXPECT_EQ((std::vector<Shader*>{nullptr}), s_Calls) << "a pending entry, even a dead one, tells the materials";
}

TEST_F(PendingChanges, AReselectThatEmptiesTheShaderRevertsItToTheDefault)
{
    // Min and max blending are fine while the shader builds, then the device loses them.
    GetGraphicsCaps().hasBlendMinMax = true;
    SerializedPass pass = NormalPass("Min");
    // This blend operation depends on hasBlendMinMax, so clearing that cap later makes the
    // shader's only subshader unusable.
    pass.m_State.rtBlend[0].blendOp.val = float(kBlendOpMin);
    Shader& shader = Load(ShaderOf("Test/Min", {SubShaderOf({pass})}));
    ASSERT_NE(Shader::GetDefaultRuntimeShader(), shader.GetRuntimeShader());
    // The pair refers to this shader, and its 9 cannot be confused with the -1 of a reset. If the
    // revert left it, it would outlast the runtime shader it was cached for.
    GetShaderCachedPair() = ShaderCachedPair{shader.GetInstanceID(), 9};
    GetGraphicsCaps().hasBlendMinMax = false;

    LogCapture quiet;
    Shader::ScheduleReselect(&shader);
    // Subshaders are chosen again under the changed caps. None is left, so the reselection ends in
    // a revert to the default.
    Shader::ProcessPendingShaderChanges();
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader.GetRuntimeShader());
    EXPECT_EQ(-1, GetShaderCachedPair().value);
    // The callback gets null, not the shader that changed, and is called once.
    EXPECT_EQ((std::vector<Shader*>{nullptr}), s_Calls);
}

TEST_F(PendingChanges, RevertsSkipDeadIDsAndRevertEveryLiveShader)
{
    Shader& first = Load(ShaderOf("Test/First", {SubShaderOf({NormalPass("P")})}));
    Shader& second = Load(ShaderOf("Test/Second", {SubShaderOf({NormalPass("P")})}));
    Shader& gone = Make<Shader>();
    // The ID is read while the object still exists and is used further down to stand for a
    // destroyed shader.
    const int32_t goneID = gone.GetInstanceID();
    DestroySingleObject(&gone);
    // Tied to the second shader on purpose: the pair must be reset even when its shader is not the
    // first to be reverted.
    GetShaderCachedPair() = ShaderCachedPair{second.GetInstanceID(), 4};

    Shader::ScheduleRevertToDefault(&first);
    // The null entry lies between two live shaders, so stopping at it would leave the second one
    // unreverted.
    Shader::ScheduleRevertToDefault(nullptr);
    Shader::ScheduleRevertToDefault(&second);
    PPtr<Shader> dead(goneID);
    Shader::ScheduleRevertToDefault(dead.Resolve());
    Shader::ProcessPendingShaderChanges();
    for (Shader* shader : {&first, &second})
    {
        EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
        int index = -1;
        EXPECT_EQ(nullptr, shader->GetShadowCasterPass(0, index));
    }
    EXPECT_EQ(-1, GetShaderCachedPair().value);
    // Drops the call made by the first run, so anything recorded from here on would come from
    // entries that stayed in the lists.
    s_Calls.clear();
    Shader::ProcessPendingShaderChanges();
    EXPECT_TRUE(s_Calls.empty()) << "the lists were emptied";
}

TEST_F(ShaderObject, BakedDependenciesAreFoundInTheListByNameOrLegacyName)
{
    Shader& diffuse = Load(ShaderOf("Legacy Shaders/Diffuse", {SubShaderOf({NormalPass("P")})}));
    Shader& other = Load(ShaderOf("Test/Other", {SubShaderOf({NormalPass("P")})}));
    dynamic_array<ShaderPPtr> dependencies(kMemShader);
    // An ID that belongs to no shader comes first, so each search has to pass over it.
    dependencies.push_back(ShaderPPtr{12345});
    dependencies.push_back(ShaderPPtr{diffuse.GetInstanceID()});
    dependencies.push_back(ShaderPPtr{other.GetInstanceID()});
    EXPECT_EQ(&other, FindDependencyShader(core::string("Test/Other"), dependencies, true));
    // The short name finds "Legacy Shaders/Diffuse", as if the prefix had been written, and a
    // leading space does not prevent it.
    EXPECT_EQ(&diffuse, FindDependencyShader(core::string("Diffuse"), dependencies, true));
    EXPECT_EQ(&diffuse, FindDependencyShader(core::string(" Diffuse"), dependencies, true));
    EXPECT_EQ(nullptr, FindDependencyShader(core::string("Test/Missing"), dependencies, true));
    EXPECT_EQ(3u, dependencies.size()) << "a baked list is not extended";
}

TEST_F(ShaderObject, NonBakedDependenciesComeFromTheMapperAndAreListedOnce)
{
    ScriptMapper& mapper = InstallMapper();
    Shader& used = Load(ShaderOf("Legacy Shaders/Diffuse", {SubShaderOf({NormalPass("P")})}));
    // Known to the mapper under its full name only; the dependency list itself starts empty.
    mapper.AddShader(used, core::string("Legacy Shaders/Diffuse"));
    dynamic_array<ShaderPPtr> dependencies(kMemShader);
    // The second round asks by the short name, the others by the full one. All three reach the
    // same shader, and the list ends with one entry because a shader already in it is not added
    // again, whatever name led to it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(&used, FindDependencyShader(core::string(i == 1 ? "Diffuse" : "Legacy Shaders/Diffuse"), dependencies,
                                              false));
    ASSERT_EQ(1u, dependencies.size());
    EXPECT_EQ(used.GetInstanceID(), dependencies[0].instanceID);
    EXPECT_EQ(nullptr, FindDependencyShader(core::string("Test/Missing"), dependencies, false));
    // A failed lookup adds nothing to the list.
    EXPECT_EQ(1u, dependencies.size());
}

class WithoutBuiltinResources : public ShaderObjectTest
{
protected:
    // Read by the base SetUp(), which then maps the resources file to a missing path and loads no
    // error shader.
    bool WithBuiltinResources() const override { return false; }
};

TEST_F(WithoutBuiltinResources, AMissingErrorShaderGivesNullAndIsTriedAgain)
{
    LogCapture capture;
    // The failure is not remembered: each request tries the load again and logs again, which gives
    // two messages per shader.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(nullptr, Shader::GetErrorShader());
        EXPECT_EQ(nullptr, Shader::GetClearShader());
    }
    // Called before the messages are counted, and the counts stay at two: asking for the default
    // does not start another load.
    EXPECT_EQ(nullptr, Shader::GetDefaultRuntimeShader());
    // Once per request.
    EXPECT_EQ(2, CountOccurrences(capture.Text(), "The resource Internal-ErrorShader.shader could not be loaded"));
    EXPECT_EQ(2, CountOccurrences(capture.Text(), "The resource Internal-Clear.shader could not be loaded"));

    // Without an error shader to fall back to, a shader that cannot be built
    // holds nothing and does not crash.
    Shader& broken = Load(ShaderOf("Test/Broken", {SubShaderOf({NormalPass("Only", {}, false)})}));
    // The default it would fall back to is null here, so the queries below must cope with a shader
    // that has no runtime shader.
    EXPECT_EQ(nullptr, broken.GetRuntimeShader());
    EXPECT_EQ(0, broken.GetActiveSubShaderIndex());
    EXPECT_EQ(-1, broken.FindSubShaderWithTag(shadertag::kQueue, shadertag::kTrue));
    int index = -1;
    EXPECT_EQ(nullptr, broken.GetShadowCasterPass(0, index));
    // The same shader waits in both lists, and processing either must accept the null runtime
    // shader.
    Shader::ScheduleReselect(&broken);
    Shader::ScheduleRevertToDefault(&broken);
    Shader::ProcessPendingShaderChanges();
    EXPECT_EQ(nullptr, broken.GetRuntimeShader());
    // The hook itself is compared, not the result of a call: without an error shader it stays
    // unset.
    EXPECT_EQ(nullptr, GetShaderLoaderHooks().getErrorShaderPass()) << "passes with nothing left draw nothing";
}
} // namespace
