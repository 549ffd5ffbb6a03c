/*
 * Checks the built-in shaders in two forms: as runtime shaders resolved from the default
 * resources, and as descriptions parsed by ReadShaderDescription. The first form goes from a
 * written identifier through an instance ID to a Shader, whose subshaders, passes, program
 * variants and render state are compared with tables. The second reads description text from the
 * shader folder or from small files written by the test, and checks the parsed result or the exact
 * error message. A last test walks the shader folders to keep a rule about depth and stencil over
 * all content shaders.
 */
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace shaderobjecttest;

class BuiltinShaders : public ShaderObjectTest
{
};

TEST_F(BuiltinShaders, EveryBuiltinShaderLoadsBuildsOnOpenGLES3AndIsFoundByName)
{
    struct Expected
    {
        const char* file;
        const char* name;
        int passes;
        // Applies to the rows below that stop after the pass count; a row with more subshaders
        // needs the same pass count in each of them.
        size_t subShaders = 1;
        // Per pass, its program variants; null: one each.
        std::vector<size_t> variants = {};
    };
    const Expected expected[] = {
        {"BlitCopy.shader", "Hidden/BlitCopy", 1},
        {"BlitCopyFromTexArray.shader", "Hidden/VR/BlitCopyFromTexArray", 1},
        {"BlitCopyDepth.shader", "Hidden/BlitCopyDepth", 1},
        {"Internal-GUITexture.shader", "Hidden/Internal-GUITexture", 1},
        {"Internal-GUITextureClip.shader", "Hidden/Internal-GUITextureClip", 1},
        {"Internal-GUITextureClipText.shader", "Hidden/Internal-GUITextureClipText", 1},
        {"Internal-ErrorShader.shader", "Hidden/InternalErrorShader", 1},
        // Opaque, then alpha-tested objects.
        {"Internal-DepthNormalsTexture.shader", "Hidden/Internal-DepthNormalsTexture", 1, 2},
        // Forward base (main light, screen shadows, two lightmaps, vertex
        // lights: 2^5), forward add (5 light kinds by 4 shadow kinds), the
        // caster's depth and cube variants, meta; the deferred pass is left
        // out on a device without deferred shading, as here.
        {"Standard.shader", "Standard", 4, 1, {32, 20, 2, 1}},
        {"Internal-StencilWrite.shader", "Hidden/Internal-StencilWrite", 1},
        // Hard, then the "ShadowmapFilter" subshaders.
        {"Internal-ScreenSpaceShadows.shader", "Hidden/Internal-ScreenSpaceShadows", 1, 4},
        {"CubeBlend.shader", "Hidden/CubeBlend", 1},
        {"CubeCopy.shader", "Hidden/CubeCopy", 1},
        {"CubeBlur.shader", "Hidden/CubeBlur", 1},
        {"Internal-Halo.shader", "Hidden/Internal-Halo", 1},
        {"Internal-Flare.shader", "Hidden/Internal-Flare", 1},
        {"Internal-Clear.shader", "Hidden/InternalClear", 8},
        {"Internal-Colored.shader", "Hidden/Internal-Colored", 1},
        {"Internal-DeferredShading.shader", "Hidden/Internal-DeferredShading", 2},
        {"Internal-MotionVectors.shader", "Hidden/Internal-MotionVectors", 3},
        {"Internal-CombineDepthNormals.shader", "Hidden/Internal-CombineDepthNormals", 1},
        {"Internal-DeferredReflections.shader", "Hidden/Internal-DeferredReflections", 2},
        {"Internal-PrePassLighting.shader", "Hidden/Internal-PrePassLighting", 2},
        {"Font.shader", "GUI/Text Shader", 1},
        {"Sprites-Default.shader", "Sprites/Default", 1},
    };
    // The table and the builtins are matched by index, so a shader added to one must be added to
    // the other at the same position. Stopping here on different sizes keeps the loop from reading
    // past the table.
    ASSERT_EQ(std::size(expected), builtins.size());
    ScriptMapper& mapper = InstallMapper();
    // Lives through the whole loop and the name lookups, so a message logged while any shader
    // loads or builds fails the check near the end.
    LogCapture capture;
    for (size_t i = 0; i < builtins.size(); ++i)
    {
        SCOPED_TRACE(expected[i].file);
        EXPECT_EQ(expected[i].name, builtins[i].name);
        const int32_t id = IDOf("Library/corva default resources", builtins[i].identifier);
        Shader* shader = PPtr<Shader>(id).Resolve();
        ASSERT_NE(nullptr, shader);
        // Two names are in play: the shader's own GetName gives the name from its description,
        // while the NamedObject one gives the file name.
        EXPECT_EQ(expected[i].name, std::string(shader->GetName()));
        EXPECT_EQ(expected[i].file, std::string(shader->NamedObject::GetName()));
        ASSERT_NE(nullptr, shader->GetRuntimeShader());
        // Getting the default runtime shader back would mean this shader has none of its own. The
        // error shader is left out of that comparison.
        if (std::strcmp(expected[i].file, "Internal-ErrorShader.shader") != 0)
        {
            EXPECT_NE(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader()) << "built for itself";
        }
        // Stops the test on a different count, since the loop below indexes subshaders up to the
        // expected number.
        ASSERT_EQ(expected[i].subShaders, shader->GetRuntimeShader()->GetSubShaderCount());
        for (size_t s = 0; s < expected[i].subShaders; ++s)
        {
            const Tintwork::SubShader& subShader = SubShaderAt(*shader, s);
            ASSERT_EQ(expected[i].passes, subShader.GetPassCount());
            for (int p = 0; p < subShader.GetPassCount(); ++p)
            {
                const ShaderProgram* vertex = subShader.GetPass(p)->m_State.GetStageProgram(kShaderStageVertex);
                const ShaderProgram* fragment = subShader.GetPass(p)->m_State.GetStageProgram(kShaderStageFragment);
                ASSERT_NE(nullptr, vertex);
                ASSERT_NE(nullptr, fragment);
                // A filled list is indexed by pass, so it needs one count for each pass: Standard
                // has 4 passes and lists 32, 20, 2 and 1. The same list is used for the vertex and
                // the fragment stage.
                const size_t variants = expected[i].variants.empty() ? 1u : expected[i].variants[size_t(p)];
                ASSERT_EQ(variants, vertex->GetVariantCount()) << "pass " << p;
                ASSERT_EQ(variants, fragment->GetVariantCount()) << "pass " << p;
                // The vertex variant carries the whole GLSL text; the fragment one is empty.
                const dynamic_array<uint8_t>& code = vertex->GetVariant(0)->GetBlob();
                const std::string text(code.begin(), code.end());
                if (!text.empty())
                {
                    // GLSL wants the version line before everything else in the source, so the
                    // text must be found at position 0 and not merely somewhere.
                    EXPECT_EQ(0u, text.find("#version 300 es"));
                    EXPECT_NE(std::string::npos, text.find("#ifdef FRAGMENT"));
                }
                EXPECT_EQ(kBuiltinProgramType, vertex->GetVariant(0)->GetGpuProgramType());
            }
        }
        mapper.AddShader(*shader, core::string(builtins[i].name.c_str()));
    }
    // Looked up only after all shaders are registered, so a later one that displaced an earlier
    // one would be noticed.
    for (const Expected& e : expected)
        EXPECT_NE(nullptr, mapper.FindShader(core::string(e.name))) << e.name;
    EXPECT_EQ("", capture.Text()) << "nothing to report";
    // Identifier 68 in the default resources must give the very object that GetClearShader hands
    // out.
    EXPECT_EQ(PPtr<Shader>(IDOf("Library/corva default resources", 68)).Resolve(), Shader::GetClearShader());
}

TEST_F(BuiltinShaders, TheClearShadersPassesFollowTheClearFlags)
{
    Shader* clear = Shader::GetClearShader();
    ASSERT_NE(nullptr, clear);
    // Uses the active subshader, the one chosen for the running device.
    const Tintwork::SubShader& subShader = SubShaderAt(*clear, size_t(clear->GetActiveSubShaderIndex()));
    ASSERT_EQ(8, subShader.GetPassCount());
    // The pass index is itself the set of clear flags: bit 1 writes colour, bit 2 depth and bit 4
    // stencil. Pass 5, for example, has write mask 15, no depth write and a stencil replace.
    // Reordering the passes in the shader would therefore clear the wrong buffers.
    for (int flags = 0; flags < 8; ++flags)
    {
        const Tintwork::ShaderRenderState& state = subShader.GetPass(flags)->m_State.m_RenderState;
        EXPECT_EQ((flags & 1) != 0 ? 15.0f : 0.0f, state.targets[0].writeMask.value) << flags;
        EXPECT_EQ((flags & 2) != 0 ? 1.0f : 0.0f, state.zWrite.value) << flags;
        // The depth test passes in all eight cases, so what was drawn before cannot hold back a
        // clear.
        EXPECT_EQ(float(kFuncAlways), state.zTest.value) << flags;
        EXPECT_EQ((flags & 4) != 0 ? float(kStencilOpReplace) : float(kStencilOpKeep), state.stencilBoth.pass.value)
            << flags;
    }
}

TEST_F(BuiltinShaders, TheErrorShaderHasNoPropertiesAndTheTextShaderItsTexture)
{
    // Both files are parsed straight from their descriptions, without going through the loaded
    // resources.
    for (const char* file : {"Internal-ErrorShader.shader", "Font.shader"})
    {
        SerializedShader parsed;
        std::string error;
        ASSERT_TRUE(ReadShaderDescription(BuiltinShaderFolder(), file, parsed, error)) << error;
        if (std::strcmp(file, "Font.shader") == 0)
        {
            ASSERT_EQ(2u, parsed.m_PropInfo.m_Props.size());
            EXPECT_EQ("_MainTex", std::string(parsed.m_PropInfo.m_Props[0].m_Name.c_str()));
            EXPECT_EQ(SerializedProperty::kTexture, parsed.m_PropInfo.m_Props[0].m_Type);
            // The texture must be known in two places: as a property, so that a material can hold
            // it, and as a parameter of the program that samples it.
            const SerializedSubProgram& vertex =
                parsed.m_SubShaders[0].m_Passes[0].m_Programs[kProgramVertex].m_SubPrograms[0];
            ASSERT_EQ(1u, vertex.m_TextureParams.size());
            EXPECT_EQ("_MainTex", std::string(vertex.m_TextureParams[0].m_Name.c_str()));
        }
        else
            EXPECT_TRUE(parsed.m_PropInfo.m_Props.empty());
    }
}

// Sprites blend over what is drawn from both faces and leave depth alone;
// the material's tint reaches the program.
TEST_F(BuiltinShaders, TheSpriteShaderBlendsBothFacesWithoutDepthWritesAndReadsItsTint)
{
    SerializedShader parsed;
    std::string error;
    ASSERT_TRUE(ReadShaderDescription(BuiltinShaderFolder(), "Sprites-Default.shader", parsed, error)) << error;
    // Checks the count before the two entries are indexed; the texture comes first and the tint
    // second.
    ASSERT_EQ(2u, parsed.m_PropInfo.m_Props.size());
    EXPECT_EQ("_MainTex", std::string(parsed.m_PropInfo.m_Props[0].m_Name.c_str()));
    EXPECT_EQ("_Color", std::string(parsed.m_PropInfo.m_Props[1].m_Name.c_str()));
    EXPECT_EQ(SerializedProperty::kColor, parsed.m_PropInfo.m_Props[1].m_Type);

    // The identifier is looked up by name, so the test does not depend on the position of the
    // sprite shader among the builtins.
    const WrittenShader* written = nullptr;
    for (const WrittenShader& shader : builtins)
        if (shader.name == "Sprites/Default")
            written = &shader;
    ASSERT_NE(nullptr, written);
    Shader* shader = PPtr<Shader>(IDOf("Library/corva default resources", written->identifier)).Resolve();
    ASSERT_NE(nullptr, shader);
    const Tintwork::ShaderRenderState& state = SubShaderAt(*shader, 0).GetPass(0)->m_State.m_RenderState;
    EXPECT_EQ(float(kCullOff), state.culling.value);
    EXPECT_EQ(0.0f, state.zWrite.value);
    EXPECT_EQ(float(kFuncLEqual), state.zTest.value);
    // One with one-minus-source-alpha is the blend for colour already multiplied by its alpha. A
    // half-transparent white, stored as 0.5 with alpha 0.5, over a background of 0.4 gives 0.5 +
    // 0.4 * 0.5 = 0.7.
    EXPECT_EQ(float(kBlendOne), state.targets[0].srcBlend.value);
    EXPECT_EQ(float(kBlendOneMinusSrcAlpha), state.targets[0].dstBlend.value);
}

TEST_F(BuiltinShaders, ADescriptionWithAnErrorNamesItsFileAndLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Lines count from 1, and the whole message is compared. An unknown word such as "wobble"
    // outside a pass gives the same complaint as a misplaced pass setting, so the reader looks for
    // the open pass before it judges the word. The limit of 15 for colormask is four bits, one per
    // colour channel.
    const Case cases[] = {
        {"shader A\nsubshader\npass\nztest sometimes\n", "bad.shader:4: \"sometimes\" is not a value here"},
        {"shader A\npass\n", "bad.shader:2: a subshader statement is needed first"},
        {"shader A\nsubshader\ncull off\n", "bad.shader:3: a pass statement is needed first"},
        {"shader A\nsubshader\npass\nprogram missing.glsl\n", "bad.shader:4: missing.glsl cannot be read"},
        {"subshader\n", "bad.shader:1: names no shader"},
        {"shader A\nwobble\n", "bad.shader:2: a pass statement is needed first"},
        {"shader A\nsubshader\npass\ncolormask 16\n", "bad.shader:4: colormask needs a number from 0 to 15"},
    };
    for (const Case& c : cases)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read. Opening it again in the next round truncates the earlier
        // text.
        std::ofstream(PathTo("bad.shader")) << c.text;
        SerializedShader parsed;
        std::string error;
        EXPECT_FALSE(ReadShaderDescription(PathTo(""), "bad.shader", parsed, error)) << c.text;
        EXPECT_EQ(c.message, error) << c.text;
    }
}
// Keyword lines make one variant for every way of taking a set from each,
// each with its keywords and their defines after the version line (after the
// pass's own defines); a sampler with a keyword is listed only in the variants
// that have it.
TEST_F(BuiltinShaders, KeywordLinesGiveOneVariantPerSetWithItsDefines)
{
    // A program with both stage blocks but no code, so the text after the version line is known
    // exactly and can be compared whole.
    std::ofstream(PathTo("plain.glsl")) << "#version 300 es\n#ifdef VERTEX\n#endif\n#ifdef FRAGMENT\n#endif\n";
    // Two keyword lines, with three and two sets, give 3 * 2 = 6 variants. A lone underscore is
    // the set without keywords, and a plus joins keywords that are switched on together.
    std::ofstream(PathTo("variants.shader")) << "shader A\nsubshader\npass\ntexture _MainTex 0\n"
                                                "texture _ShadowMapTexture 1 SHADOWS_SCREEN\ndefine BASE\n"
                                                "keywords _ DIRECTIONAL POINT+POINT_COOKIE\n"
                                                "keywords _ SHADOWS_SCREEN\nprogram plain.glsl\n";
    SerializedShader parsed;
    std::string error;
    ASSERT_TRUE(ReadShaderDescription(PathTo(""), "variants.shader", parsed, error)) << error;
    const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
    const auto& vertex = pass.m_Programs[kProgramVertex].m_SubPrograms;
    const auto& fragment = pass.m_Programs[kProgramFragment].m_SubPrograms;
    struct Expected
    {
        std::vector<const char*> keywords;
        size_t textures;
    };
    // The last keyword line changes fastest: both of its sets are gone through before the first
    // line moves to its next one. The second texture counts only where SHADOWS_SCREEN is on.
    const Expected expected[] = {
        {{}, 1},
        {{"SHADOWS_SCREEN"}, 2},
        {{"DIRECTIONAL"}, 1},
        {{"DIRECTIONAL", "SHADOWS_SCREEN"}, 2},
        {{"POINT", "POINT_COOKIE"}, 1},
        {{"POINT", "POINT_COOKIE", "SHADOWS_SCREEN"}, 2},
    };
    // Both stages get the full list of variants, and their sizes are checked before the loop
    // indexes the expected table.
    ASSERT_EQ(std::size(expected), vertex.size());
    ASSERT_EQ(std::size(expected), fragment.size());
    for (size_t v = 0; v < vertex.size(); ++v)
    {
        SCOPED_TRACE(v);
        ShaderKeywordSet keywords;
        // The expected text starts with the version line and the pass's own define; the keyword
        // defines follow in the order of the keyword lines.
        std::string defines = "#version 300 es\n#define BASE 1\n";
        for (const char* keyword : expected[v].keywords)
        {
            keywords.Enable(ShaderKeywordMap::Create(keyword));
            defines += std::string("#define ") + keyword + " 1\n";
        }
        // Keyword sets are compared as sets, while the order of the defines is checked through the
        // text below.
        EXPECT_TRUE(vertex[v].m_KeywordSet == keywords);
        EXPECT_TRUE(fragment[v].m_KeywordSet == keywords);
        const std::string text(vertex[v].m_Code.begin(), vertex[v].m_Code.end());
        EXPECT_EQ(defines + "#ifdef VERTEX\n#endif\n#ifdef FRAGMENT\n#endif\n", text);
        EXPECT_EQ(expected[v].textures, vertex[v].m_TextureParams.size());
    }

    const struct
    {
        const char* line;
        const char* message;
    } bad[] = {
        {"keywords\n", "bad.shader:4: keywords needs at least one set"},
        {"keywords A++B\n", "bad.shader:4: \"A++B\" is not a keyword set"},
        {"keywords A+_\n", "bad.shader:4: \"A+_\" is not a keyword set"},
        {"define\n", "bad.shader:4: define needs a name"},
    };
    for (const auto& c : bad)
    {
        std::ofstream(PathTo("bad.shader")) << "shader A\nsubshader\npass\n" << c.line;
        SerializedShader refused;
        // The error string is shared by all rounds, so the reader has to replace its earlier
        // content and not append to it.
        EXPECT_FALSE(ReadShaderDescription(PathTo(""), "bad.shader", refused, error)) << c.line;
        EXPECT_EQ(c.message, error) << c.line;
    }
}

// The game's data turns the display's depth and stencil buffers off: that
// holds only while no shader of its content writes depth or tests stencil
// (the drawn clear aside, whose depth and stencil passes then clear
// nothing, the depth-and-normals shader, which draws only into that
// camera texture with its own depth, and the motion-vector shader, whose
// second camera pass fills the motion texture's own depth). A shader that
// starts to would silently lose its depth. The test shaders are not content.
TEST_F(BuiltinShaders, NoContentShaderButTheDrawnClearWritesDepthOrTestsStencil)
{
    const std::filesystem::path shaders = std::filesystem::path(BuiltinShaderFolder()).parent_path();
    std::set<std::string> folders;
    // Each entry beside the shader folders must itself be a directory, since opening a directory
    // iterator on a plain file throws. Deeper folders are not visited.
    for (const auto& folder : std::filesystem::directory_iterator(shaders))
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        {
            if (folder.path().filename() == "Test")
                continue;
            if (entry.path().extension() != ".shader")
                continue;
            SCOPED_TRACE(entry.path().string());
            SerializedShader parsed;
            std::string error;
            ASSERT_TRUE(ReadShaderDescription(folder.path().string(), entry.path().filename().string(), parsed, error))
                << error;
            // Noted before the exceptions below are skipped, so a folder counts as soon as one of
            // its descriptions has been read.
            folders.insert(folder.path().filename().string());
            const std::string name = parsed.m_Name.c_str();
            // The default material's shader is drawn in the 3D scenes of the
            // plain data build, not in the game, whose renderers all have
            // materials of their own; a depth blit draws into render textures.
            if (name == "Hidden/InternalClear" || name == "Hidden/Internal-DepthNormalsTexture" || name == "Standard" ||
                name == "Hidden/BlitCopyDepth" || name == "Hidden/Internal-MotionVectors")
                continue;
            for (const SerializedSubShader& subShader : parsed.m_SubShaders)
                for (const SerializedPass& pass : subShader.m_Passes)
                {
                    EXPECT_EQ(0.0f, pass.m_State.zWrite.val);
                    // Stencil state is held three times, for both faces together and for front and
                    // back separately; a comparison set in just one of them would already be a
                    // stencil test.
                    for (const SerializedStencilOp* op :
                         {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
                        EXPECT_EQ(0.0f, op->comp.val);
                }
        }
    // Without this, a moved or empty folder would let the test pass with nothing checked. A new
    // folder with shaders must be added here.
    EXPECT_EQ((std::set<std::string>{"Builtin", "Game"}), folders);
}
} // namespace
