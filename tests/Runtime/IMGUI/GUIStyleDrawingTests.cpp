/*
 * Draws GUI styles on the recording device and checks the draws and matrices that reach it. SetUp
 * registers the built-in shaders with the script mapper, loads a real font, makes a bordered
 * background texture and leaves GUI state 0 in a repaint with a 400 by 300 clip. The tests then
 * call the style's own drawing methods and count the entries in device.draws, or compare the clip
 * before and after. TearDown releases the text meshes and the text module before the base fixture
 * goes.
 */
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace
{
// What styles draw, on the recording device with the built-in shaders in the
// script mapper: GUI state 0 in a repaint with its root clip.
class GUIStyleDrawingTest : public shaderobjecttest::ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        // A function-local static runs its initializer once per process, so the font class hook is
        // not run again for each test of the fixture.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::TextRendering_Font)->initializeHook();
            return true;
        }();
        (void)started;
        ScriptMapper& mapper = InstallMapper();
        // Registers the shaders by name, which is how the clip materials find theirs. Identifiers
        // that resolve to no object are skipped.
        for (const WrittenShader& shader : builtins)
            if (Shader* object = PPtr<Shader>(IDOf("Library/corva default resources", shader.identifier)).Resolve())
                mapper.AddShader(*object, core::string(shader.name.c_str()));
        // The pass application leaves the fake device's programs unset.
        device.shaderActive[kShaderStageVertex] = true;
        GetGraphicsCaps().maxTextureSize = 16384;
        // With every format marked as supported, the texture setup below does not depend on the
        // caps the fake device starts with.
        for (bool& supported : GetGraphicsCaps().supportsTextureFormat)
            supported = true;
        StaticVertexFormat::InitializeAll();
        TextRendering::CreateTextRenderingModule();
        ResetGUIStates();

        font = &Make<TextRendering::Font>();
        TextRendering::FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = TextRendering::kDynamicFont;
        font->SetFontSize(16);
        const std::vector<uint8_t> bytes = ReadFontFile(kLiberationSansPath);
        impl.m_FontData.assign(reinterpret_cast<const char*>(bytes.data()),
                               reinterpret_cast<const char*>(bytes.data() + bytes.size()));
        impl.m_FontNames.assign(1, core::string("Arial"));
        font->SetTexture(PPtr<Texture>(&Make<Texture2D>()));
        // Comes after the size, font data, names and texture have been set, so that the load step
        // finds a complete font.
        font->AfterLoad(0);
        background = &Make<Texture2D>();
        ASSERT_TRUE(background->InitTexture(12, 12, kTexFormatRGBA32, 0, 1, -1, 0));

        style.font = PPtr<TextRendering::Font>(font);
        style.normal.background = PPtr<Texture>(background);
        // A border of 3 on each side of the 12 by 12 texture leaves a 6 by 6 centre, which gives
        // the nine-slice test its nine parts.
        style.border = RectOffset{3, 3, 3, 3};

        GUIState& state = GetGUIState(0);
        state.GetEvent().type = 7;
        state.clipState.BeginOnGUI(state.GetEvent());
        SetGUIClipRect(Rectf(0.0f, 0.0f, 400.0f, 300.0f));
    }

    void TearDown() override
    {
        ResetGUIStates();
        // The cached meshes go first, while the text module and the font they were made from still
        // exist.
        TextRendering::TextMeshGenerator::ClearCache();
        TextRendering::DestroyTextRenderingModule();
        ShaderObjectTest::TearDown();
    }

    static GUIContent Content(const char* text)
    {
        GUIContent content;
        // Ends the default string and builds the new one in its place, so the content's destructor
        // later finds exactly one live string there.
        content.text.~UTF16String();
        new (&content.text) UTF16String(text, kMemUTF16String);
        return content;
    }

    TextRendering::Font* font = nullptr;
    Texture2D* background = nullptr;
    GUIStyle style;
};

TEST_F(GUIStyleDrawingTest, TheClipMaterialsAreEngineMaterialsMadeOnceThatBindTheMask)
{
    Material* texture = GetGUITextureClipMaterial();
    Material* text = GetGUITextureClipTextMaterial();
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, text);
    // Asking again must return the same object, since the getters make each material once and keep
    // it.
    EXPECT_EQ(texture, GetGUITextureClipMaterial());
    EXPECT_EQ(text, GetGUITextureClipTextMaterial());
    EXPECT_EQ(61u, texture->GetHideFlags());
    EXPECT_EQ(61u, text->GetHideFlags());
    EXPECT_EQ(std::string("Hidden/Internal-GUITextureClip"), texture->GetShader()->GetName());
    EXPECT_EQ(std::string("Hidden/Internal-GUITextureClipText"), text->GetShader()->GetName());

    FastPropertyName name;
    name.Init("_GUIClipTexture");
    const ShaderPropertySheet& globals = *GetGlobalShaderProperties();
    const int index = globals.FindProperty(name, kShaderParamTexture);
    // A negative index means the property was never set, so this must hold before the index is
    // used for the lookup below.
    ASSERT_GE(index, 0);
    ASSERT_NE(nullptr, GetGUIClipTexture());
    EXPECT_EQ(GetGUIClipTexture()->GetTextureID().m_ID, globals.GetTextureValue(index).texEnv.textureID);
}

TEST_F(GUIStyleDrawingTest, ABackgroundIsANineSliceAndTheTextFollowsInItsOwnDraw)
{
    style.Draw(GetGUIState(0), Rectf(10.0f, 10.0f, 120.0f, 40.0f), Content("Label"), false, false, false, false);
    ASSERT_EQ(2u, device.draws.size());
    // The borders cut the quad into a 4 by 4 grid of shared vertices, 16 in all. Its nine cells
    // take two triangles each: 9 * 6 = 54 indices.
    EXPECT_EQ(16u, device.draws[0].ranges.at(0).vertexCount) << "the border slices the background";
    EXPECT_EQ(54u, device.draws[0].ranges.at(0).indexCount);
    // Four vertices a character.
    EXPECT_EQ(20u, device.draws[1].ranges.at(0).vertexCount);
}

TEST_F(GUIStyleDrawingTest, AClipNarrowedForOverflowingContentIsRestored)
{
    // The text is far wider than the 30-point box, so the clipping style has to narrow the clip
    // for the text draw and put it back afterwards.
    style.clipping = 1;
    const Rectf root = GetGUIClipRect();
    style.Draw(GetGUIState(0), Rectf(10.0f, 10.0f, 30.0f, 20.0f), Content("A text much wider than its box"), false,
               false, false, false);
    EXPECT_EQ(2u, device.draws.size());
    EXPECT_EQ(root, GetGUIClipRect());
    const Matrix4x4f& stored = device.GetCachedState().builtinMatrices[kBuiltinMatrixGUIClipTexture];
    // The device must hold the restored matrix as well as the restored rectangle. For the root's
    // width of 400 this scale is 0.875 / 400 = 0.0021875; a clip still narrowed would leave a
    // larger one.
    EXPECT_FLOAT_EQ(0.875f / root.width, stored.Get(0, 0)) << "the root's clip matrix again";
}

TEST_F(GUIStyleDrawingTest, NothingIsDrawnWhileTheClipIsEmptyOrOutsideRepaints)
{
    // A width of 0 is enough to make the clip empty, even with a height of 50.
    SetGUIClipRect(Rectf(10.0f, 10.0f, 0.0f, 50.0f));
    style.Draw(GetGUIState(0), Rectf(10.0f, 10.0f, 120.0f, 40.0f), Content("Label"), false, false, false, false);
    style.DrawCursor(GetGUIState(0), Rectf(10.0f, 10.0f, 120.0f, 40.0f), Content("Label"), 2, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(0u, device.draws.size());

    // The full clip is back, so from here on only the event type can keep the label from drawing.
    // The draw list is never cleared, so 0 still covers the whole test.
    SetGUIClipRect(Rectf(0.0f, 0.0f, 400.0f, 300.0f));
    GetGUIState(0).GetEvent().type = 8;
    EXPECT_FALSE(DoLabel(GetGUIState(0), style, Rectf(10.0f, 10.0f, 120.0f, 40.0f), Content("Label")));
    EXPECT_EQ(0u, device.draws.size()) << "a label draws in repaints only";
}
} // namespace
