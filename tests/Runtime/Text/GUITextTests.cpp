/*
 * Checks GUI texts by what they send to the graphics device and by the rectangle they report.
 * Render replays the recorded calls into one pair of matrices per draw, and the tests compare
 * these with matrices written out by hand or apply them to the generator's vertices. Other tests
 * cover the fallback from a text's own font and material to the built-in ones, the log messages
 * when those are missing, the GUI layer's list and the serialized layout. The last test looks at
 * the built-in font itself, as loaded from the resources file the fixture wrote.
 */
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Text/FontTestSupport.h"
#include "tests/Runtime/Text/GUITextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using TextRenderingPrivate::GUIText;

namespace
{
// Counts matches that don't overlap: "aa" occurs twice in "aaaa". The part must not be empty,
// because the search moves on by its length and would otherwise stay in place.
int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The view and projection matrices in force at each draw, read from the
// recorded calls.
struct DrawMatrices
{
    Matrix4x4f view;
    Matrix4x4f projection;
};

// Reads the 16 numbers after the first '[' of a recorded call. One separator character is skipped
// after each number, so the format must have exactly one that strtof doesn't take as part of the
// number. Values go in by linear index, which runs down the columns.
Matrix4x4f ParseMatrix(const std::string& call)
{
    Matrix4x4f matrix;
    const char* at = call.c_str() + call.find('[') + 1;
    for (int i = 0; i < 16; ++i)
    {
        char* end = nullptr;
        matrix[i] = std::strtof(at, &end);
        at = end + 1;
    }
    return matrix;
}

// Takes the values row by row, as a matrix is written on paper, and stores them by row and column.
// The fourth value goes to row 0, column 3, the x translation, which is linear index 12 in the
// order ParseMatrix uses. Pass all 16 values.
Matrix4x4f Rows(std::initializer_list<float> rows)
{
    Matrix4x4f m;
    int i = 0;
    for (float value : rows)
    {
        m.Get(i / 4, i % 4) = value;
        ++i;
    }
    return m;
}

testing::AssertionResult SameMatrix(const Matrix4x4f& actual, const Matrix4x4f& expected)
{
    // Written as a negated "<=" so that a NaN element fails: every comparison with NaN is false,
    // and a plain ">" would let it through.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= 1e-4f))
            return testing::AssertionFailure()
                   << "element (" << i % 4 << ", " << i / 4 << ") is " << actual[i] << ", not " << expected[i];
    return testing::AssertionSuccess();
}

class GUITextDrawTest : public GUITextTest
{
protected:
    // Draws the text once and returns the matrices of each draw; an empty result means nothing was
    // drawn. The default viewport equals the screen size reported in SetUp, so drawn positions can
    // be compared with GetScreenRect.
    std::vector<DrawMatrices> Render(GUIText& text, RectInt viewport = RectInt(0, 0, 400, 200))
    {
        device.calls.clear();
        text.RenderGUIElement(viewport, GetGlobalShaderPassContext());
        std::vector<DrawMatrices> draws;
        // Carried from call to call, since a matrix stays in force until it is set again. Matrices
        // set after the last draw, such as those that restore the old state, don't change the
        // draws already stored.
        DrawMatrices current;
        for (const std::string& call : device.CallsNamed({"SetViewMatrix", "SetProjectionMatrix", "DrawBuffers"}))
        {
            // rfind with position 0 can match only at the start of the string, so this is a prefix
            // test.
            if (call.rfind("SetViewMatrix", 0) == 0)
                current.view = ParseMatrix(call);
            else if (call.rfind("SetProjectionMatrix", 0) == 0)
                current.projection = ParseMatrix(call);
            else
                draws.push_back(current);
        }
        return draws;
    }

    // The text's mesh as the generator laid it out.
    std::vector<Vector3f> Vertices(GUIText& text)
    {
        const UTF16String utf16(text.GetText().c_str(), kMemTempAlloc);
        // The arguments have to agree with those the text itself uses, or the test would measure
        // another mesh than the drawn one. m_Font is passed directly, so this suits only texts
        // that use the fixture's font. The positions are still in the mesh's own space, before the
        // view matrix.
        TextRendering::TextMeshGenerator* generator = TextRendering::TextMeshGenerator::Get(
            utf16, m_Font, text.GetAnchor(), text.GetAlignment(), text.GetRichText(), text.GetPixelCorrect(),
            text.GetColor(), text.GetFontSize(), 0.0f, text.GetTabSize(), text.GetLineSpacing(), 1.0f,
            text.GetFontStyle());
        std::vector<Vector3f> positions(generator->GetMesh()->GetVertexCount());
        generator->GetMesh()->GetVertices(positions.data());
        return positions;
    }
};

TEST_F(GUITextDrawTest, PixelCorrectTextSitsOnTheWholePixelOfItsPositionWithItsOffset)
{
    GUIText& text = MakeText("ab");
    const Matrix4x4f before = device.GetViewMatrix();
    // Odd sizes put the centre of the viewport on half pixels, so the result shows how the
    // position is rounded.
    std::vector<DrawMatrices> draws = Render(text, RectInt(0, 0, 201, 101));
    ASSERT_EQ(1u, draws.size()) << "one pass, one draw";
    // (0.5, 0.5) of 201 x 101 is (100.5, 50.5): whole pixels, halves up.
    EXPECT_TRUE(SameMatrix(draws[0].view, Rows({1, 0, 0, 101, 0, -1, 0, 51, 0, 0, 1, 0, 0, 0, 0, 1})));
    Matrix4x4f pixels;
    pixels.SetOrtho(0, 201, 0, 101, -1, 100);
    EXPECT_TRUE(SameMatrix(draws[0].projection, pixels));
    EXPECT_TRUE(SameMatrix(device.GetViewMatrix(), before)) << "the matrices are restored";

    text.SetPixelOffset(Vector2f(3.0f, -2.0f));
    draws = Render(text, RectInt(0, 0, 201, 101));
    ASSERT_EQ(1u, draws.size());
    // Rounding before or after adding the offset gives the same answer here: 101 + 3 is 104 and
    // 103.5 rounds up to 104; 51 - 2 is 49 and 48.5 rounds up to 49.
    EXPECT_TRUE(SameMatrix(draws[0].view, Rows({1, 0, 0, 104, 0, -1, 0, 49, 0, 0, 1, 0, 0, 0, 0, 1})))
        << "3 pixels right, 2 down";
}

TEST_F(GUITextDrawTest, AlignmentShiftsTheSameMeshAndTheScreenRectCoversTheDrawnText)
{
    // Text 10 pixels wide, 10 high; the screen is 400 x 200.
    struct Case
    {
        int16_t alignment;
        int16_t anchor;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{1, 4}, Case{0, 8}, Case{2, 8}})
    {
        SCOPED_TRACE("alignment " + std::to_string(c.alignment) + " anchor " + std::to_string(c.anchor));
        GUIText& text = MakeText("ab", Vector3f(0.25f, 0.5f, 0.0f));
        text.SetAlignment(c.alignment);
        text.SetAnchor(c.anchor);
        const std::vector<DrawMatrices> draws = Render(text);
        ASSERT_EQ(1u, draws.size());
        const Rectf rect = text.GetScreenRect(Rectf());
        // Two characters with an advance of 5 each.
        EXPECT_FLOAT_EQ(10.0f, rect.width);
        EXPECT_FLOAT_EQ(10.0f, rect.height);
        // The box starts inside out, so the first vertex sets all four limits.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const Vector3f& vertex : Vertices(text))
        {
            // The view matrix alone is enough: the projection of a pixel-correct text has one unit
            // per pixel, so the result is already in screen pixels.
            const Vector3f onScreen = draws[0].view.MultiplyPoint3(vertex);
            minX = std::min(minX, onScreen.x);
            maxX = std::max(maxX, onScreen.x);
            minY = std::min(minY, onScreen.y);
            maxY = std::max(maxY, onScreen.y);
        }
        EXPECT_FLOAT_EQ(rect.x, minX);
        EXPECT_FLOAT_EQ(rect.x + rect.width, maxX);
        EXPECT_FLOAT_EQ(rect.y, minY);
        EXPECT_FLOAT_EQ(rect.y + rect.height, maxY);
    }
}

TEST_F(GUITextDrawTest, ScreenRectOfAPixelCorrectTextHangsBelowItsPositionForTheUpperLeftAnchor)
{
    GUIText& text = MakeText("abc", Vector3f(0.5f, 0.5f, 0.0f));
    text.SetPixelOffset(Vector2f(3.0f, -2.0f));
    const Rectf rect = text.GetScreenRect(Rectf());
    // 0.5 * 400 + 3 = 203 across and 0.5 * 200 - 2 = 98 up. The rectangle's y is its lower edge,
    // so the height of 10 is taken off: 88.
    EXPECT_FLOAT_EQ(203.0f, rect.x);
    EXPECT_FLOAT_EQ(98.0f - 10.0f, rect.y);
    EXPECT_FLOAT_EQ(15.0f, rect.width);
    EXPECT_FLOAT_EQ(10.0f, rect.height);
}

TEST_F(GUITextDrawTest, ScaledTextInViewportUnitsDoublesWithItsTransformsScale)
{
    GUIText& text = MakeText("ab", Vector3f(0.25f, 0.75f, 0.0f));
    text.SetPixelCorrect(false);
    // Read from the font rather than written as a number, so the expectations below follow the
    // font's own pixel scale.
    const float k = m_Font->GetImpl().m_PixelScale;
    const std::vector<DrawMatrices> draws = Render(text);
    ASSERT_EQ(1u, draws.size());
    Matrix4x4f unit;
    unit.SetOrtho(0, 1, 0, 1, -1, 100);
    EXPECT_TRUE(SameMatrix(draws[0].projection, unit));
    // Scale from mesh units to viewport fractions; y is negative because the mesh is flipped. With
    // k = 0.1, sx would be 0.005, and the 10 units of "ab" would cover 0.05 of the width, or 20
    // pixels of 400.
    const float sx = k * 0.05f, sy = -k * 0.05f;
    EXPECT_TRUE(SameMatrix(draws[0].view, Rows({sx, 0, 0, 0.25f, 0, sy, 0, 0.75f, 0, 0, 1, 0, 0, 0, 0, 1})));

    const Rectf small = text.GetScreenRect(Rectf());
    EXPECT_FLOAT_EQ(0.25f * 400.0f, small.x);
    EXPECT_FLOAT_EQ(10.0f * sx * 400.0f, small.width);
    // Both axes have the same factor in viewport units, so on a screen twice as wide as it is high
    // the text comes out twice as wide in pixels as it is high.
    EXPECT_FLOAT_EQ(10.0f * -sy * 200.0f, small.height);
    EXPECT_FLOAT_EQ(0.75f * 200.0f - small.height, small.y) << "the text hangs below its position";

    text.GetTransformPtr()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    const Rectf doubled = text.GetScreenRect(Rectf());
    // The scale works around the text's position, so the left edge stays while width and height
    // double.
    EXPECT_FLOAT_EQ(small.x, doubled.x);
    EXPECT_FLOAT_EQ(2.0f * small.width, doubled.width);
    EXPECT_FLOAT_EQ(2.0f * small.height, doubled.height);
    const std::vector<DrawMatrices> scaled = Render(text);
    ASSERT_EQ(1u, scaled.size());
    // The drawn matrix must grow by the same factor as the rectangle, or the two would no longer
    // cover the same area.
    EXPECT_FLOAT_EQ(2.0f * sx, scaled[0].view.Get(0, 0));
    EXPECT_FLOAT_EQ(2.0f * sy, scaled[0].view.Get(1, 1));
}

TEST_F(GUITextDrawTest, EmptyTextDrawsNothingAndCoversNothing)
{
    GUIText& text = MakeText("");
    EXPECT_TRUE(Render(text).empty());
    const Rectf rect = text.GetScreenRect(Rectf());
    // All zero, position included, although the text stands in the middle of the screen.
    EXPECT_EQ(Rectf(0, 0, 0, 0), rect);
}

TEST_F(GUITextDrawTest, FontAndMaterialFallBackToTheFontsMaterialThenTheBuiltinFont)
{
    GUIText& text = MakeText("ab");
    Material& own = MakeTextMaterial();
    auto* builtin = static_cast<TextRendering::Font*>(
        GetBuiltinResourceManager()->GetResource(&TypeRecords::TextRendering_Font, "Arial.ttf"));
    ASSERT_NE(nullptr, builtin);
    Material* builtinMaterial = builtin->GetDefaultMaterial().Resolve();
    ASSERT_NE(nullptr, builtinMaterial);
    EXPECT_EQ(&TextShader(), builtinMaterial->GetShader()) << "the built-in font draws with the text shader";

    struct Case
    {
        bool font;
        Material* material;
        TextRendering::Font* expectedFont;
        Material* expectedMaterial;
    };
    // The text's own material wins whichever font is used. Without one, the material comes from
    // the font that was chosen: m_Font's when it is set, the built-in font's when it is not.
    for (const Case& c : {Case{true, &own, m_Font, &own}, Case{true, nullptr, m_Font, m_FontMaterial},
                          Case{false, &own, builtin, &own}, Case{false, nullptr, builtin, builtinMaterial}})
    {
        text.SetFont(c.font ? PPtr<TextRendering::Font>(m_Font) : PPtr<TextRendering::Font>());
        text.SetMaterial(c.material);
        const auto [font, material] = text.GetFontAndMaterial();
        EXPECT_EQ(c.expectedFont, font);
        EXPECT_EQ(c.expectedMaterial, material);
        EXPECT_EQ(c.expectedMaterial, text.GetMaterial());
    }

    // A font whose default material is gone: the built-in font's material.
    text.SetFont(PPtr<TextRendering::Font>(m_Font));
    text.SetMaterial(nullptr);
    m_Font->SetDefaultMaterial(PPtr<Material>());
    // Font and material fall back separately: the text keeps m_Font and borrows just the material.
    EXPECT_EQ(m_Font, text.GetFontAndMaterial().first);
    EXPECT_EQ(builtinMaterial, text.GetFontAndMaterial().second);
}

TEST_F(GUITextDrawTest, TextWithoutFontDrawsWithTheBuiltinFont)
{
    GUIText& text = MakeText("Corva");
    text.SetFont(PPtr<TextRendering::Font>());
    const std::vector<DrawMatrices> draws = Render(text);
    ASSERT_EQ(1u, draws.size());
    // Checks for some width only, since the exact figure depends on the real font's metrics,
    // unlike the fixture's fixed advances.
    EXPECT_GT(text.GetScreenRect(Rectf()).width, 0.0f);
}

TEST_F(GUITextDrawTest, MissingBuiltinFontOrItsMaterialIsLoggedAndNothingIsDrawn)
{
    GUIText& text = MakeText("ab");
    text.SetFont(PPtr<TextRendering::Font>());
    {
        auto* builtin = static_cast<TextRendering::Font*>(
            GetBuiltinResourceManager()->GetResource(&TypeRecords::TextRendering_Font, "Arial.ttf"));
        ASSERT_NE(nullptr, builtin);
        // Changes the loaded built-in font itself, not a copy. The next test isn't affected,
        // because SetUp destroys the resources and loads a new file.
        builtin->SetDefaultMaterial(PPtr<Material>());
        LogCapture capture;
        EXPECT_TRUE(Render(text).empty());
        EXPECT_EQ(nullptr, text.GetMaterial());
        // Render and GetMaterial each look for the material and each log once. The capture starts
        // after the setup above, so it counts just these two.
        EXPECT_EQ(2, CountOccurrences(capture.Text(), "Couldn't load default font material!"));
    }
    {
        // Unloads the built-in font and points its path at a file that doesn't exist, so the
        // lookup by name fails. This ends the life of the font used in the block above, whose
        // pointer has gone out of scope.
        GetBuiltinResourceManager()->DestroyAllResources();
        Manager().CloseStream(BuiltinResourceManager::kResourcePath, true);
        Manager().SetPathRemap("library/corva default resources", "");
        Manager().SetPathRemap("library/corva default resources", PathTo("absent").c_str());
        GetBuiltinResourceManager()->RegisterBuiltinResources();
        LogCapture capture;
        EXPECT_TRUE(Render(text).empty());
        EXPECT_EQ(Rectf(0, 0, 0, 0), text.GetScreenRect(Rectf()));
        // One message from Render and one from GetScreenRect, which both need a font.
        EXPECT_EQ(2, CountOccurrences(capture.Text(), "Couldn't load default font!"));
    }
}

TEST_F(GUITextDrawTest, EnabledTextsAreOnTheGUILayersList)
{
    // The manager may exist already. The test creates it only if it doesn't, and at the end cleans
    // up only what it created.
    const bool ownManager = GetGUIElementManager() == nullptr;
    if (ownManager)
        GUILayer::InitializeClass();
    GUIElementManager& manager = *GetGUIElementManager();
    GUIText& text = MakeText("ab");
    // Changes count from the next GUI-layer render, which applies them.
    auto listed = [&]
    {
        manager.ApplyPendingChanges();
        int count = 0;
        // Counts instead of stopping at the first match, so a text listed twice would give 2 and
        // fail the checks for 1.
        manager.ForEach([&](int32_t id) { count += id == text.GetInstanceID() ? 1 : 0; });
        return count;
    };
    EXPECT_EQ(1, listed());
    text.SetEnabled(false);
    EXPECT_EQ(0, listed());
    text.SetEnabled(true);
    EXPECT_EQ(1, listed());
    // Switches off the game object, not the component: the text must leave the list although it is
    // still enabled itself.
    text.GetGameObject().Deactivate(0);
    EXPECT_EQ(0, listed());
    if (ownManager)
        GUILayer::CleanupClass();
}

TEST_F(GUITextDrawTest, ResetAndSerializedFormOfVersion3)
{
    GUIText& text = MakeText("ab");
    // Values other than the defaults, so that the checks after Reset can't pass on what was there
    // before.
    text.SetAlignment(2);
    text.SetAnchor(5);
    text.SetLineSpacing(3.0f);
    text.SetTabSize(8.0f);
    text.SetPixelOffset(Vector2f(1.0f, 2.0f));
    text.SetPixelCorrect(false);
    text.SetFontSize(20);
    text.Reset();
    EXPECT_EQ(0, text.GetAlignment());
    EXPECT_EQ(0, text.GetAnchor());
    EXPECT_EQ(1.0f, text.GetLineSpacing());
    EXPECT_EQ(4.0f, text.GetTabSize());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), text.GetPixelOffset());
    EXPECT_TRUE(text.GetPixelCorrect());
    EXPECT_EQ(20, text.GetFontSize()) << "reset leaves the overrides";

    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    text.VirtualTransfer(builder);
    std::vector<std::string> fields;
    // Walks just the direct children of the root, in stored order. Each becomes "name type", with
    // " aligned" added when padding follows the field, so a change in order, type or padding shows
    // up in the comparison.
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        std::string field = std::string(child.Name()) + " " + child.Type();
        if ((child.Node().m_MetaFlag & kAlignBytesFlag) != 0)
            field += " aligned";
        fields.push_back(field);
    }
    EXPECT_EQ(3, tree.Root().Node().m_Version);
    const std::vector<std::string> expected = {
        "m_GameObject PPtr<GameObject>",
        "m_Enabled UInt8 aligned",
        "m_Text string aligned",
        "m_Anchor SInt16",
        "m_Alignment SInt16",
        "m_PixelOffset Vector2f",
        "m_LineSpacing float",
        "m_TabSize float",
        "m_Font PPtr<Font>",
        "m_Material PPtr<Material>",
        "m_FontSize int",
        "m_FontStyle int",
        "m_Color ColorRGBA",
        "m_PixelCorrect bool",
        "m_RichText bool",
    };
    EXPECT_EQ(expected, fields);
    TypeTreeCursor color = tree.Root().FirstChild();
    while (color.IsValid() && std::string(color.Name()) != "m_Color")
        color = color.NextSibling();
    ASSERT_TRUE(color.IsValid());
    // The color is stored as one packed unsigned int named rgba, not as four separate channels.
    EXPECT_EQ(std::string("rgba"), color.FirstChild().Name());
    EXPECT_EQ(std::string("unsigned int"), color.FirstChild().Type());
    EXPECT_EQ(1u, color.FirstChild().Node().m_MetaFlag & 1u);
}
} // namespace

namespace
{
TEST_F(GUITextDrawTest, BuiltinFontIsLiberationSansAsADynamicFontWithItsTextureAndMaterial)
{
    auto* font = static_cast<TextRendering::Font*>(
        GetBuiltinResourceManager()->GetResource(&TypeRecords::TextRendering_Font, "Arial.ttf"));
    ASSERT_NE(nullptr, font);
    EXPECT_STREQ("Arial.ttf", font->GetName());
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(16, font->GetFontSize());
    // Loading put the face's own family in front of the stored name.
    const std::vector<core::string> names = {core::string("Liberation Sans"), core::string("Arial")};
    EXPECT_EQ(names, font->GetImpl().m_FontNames);
    const std::vector<uint8_t> file = ReadFontFile(kLiberationSansPath);
    ASSERT_FALSE(file.empty());
    const dynamic_array<char>& data = font->GetImpl().m_FontData;
    // The sizes must match before memcmp, which reads file.size() bytes from both buffers.
    ASSERT_EQ(file.size(), data.size());
    EXPECT_EQ(0, std::memcmp(file.data(), data.data(), file.size()));

    // Font, texture and material are all registered as "Arial.ttf", and the requested type tells
    // them apart.
    Object* texture = GetBuiltinResourceManager()->GetResource(&TypeRecords::Texture2D, "Arial.ttf");
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, font->GetTexture().Resolve());
    EXPECT_EQ(kTexFormatAlpha8, static_cast<Texture2D*>(texture)->GetTextureFormat());

    Material* material = font->GetDefaultMaterial().Resolve();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(material, GetBuiltinResourceManager()->GetResource(&TypeRecords::Material, "Arial.ttf"));
    // The object's own name differs from the name it is registered under. The same goes for the
    // shader: it is looked up as Font.shader but called "GUI/Text Shader".
    EXPECT_STREQ("Font.mat", material->GetName());
    ASSERT_NE(nullptr, material->GetShader());
    EXPECT_STREQ("GUI/Text Shader", material->GetShader()->GetName());
    EXPECT_EQ(texture, material->GetTexture(materialtest::Name("_MainTex"))) << "the shader samples the font texture";

    // It renders: the glyphs of a request land in its texture.
    const UTF16String text("Corva", kMemTempAlloc);
    // Size 0 in the request stands for the font's own size, which is why the glyph is then found
    // under 16.
    EXPECT_TRUE(font->RequestCharactersInTexture(text.GetText(), text.GetLength(), 0, 0, nullptr, 1.0f));
    EXPECT_NE(nullptr, font->FindCharacter('C', 16, 0, 1.0f));
}
} // namespace
