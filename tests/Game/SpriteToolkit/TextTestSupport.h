/*
 * Builds the fonts, settings and live text meshes that text tests work on, with sizes simple
 * enough to check by hand. TextSceneTest offers two ways in: Fill and Measure run the geometry
 * functions directly on settings and a font, while NewTextMesh sets up a whole object and wakes
 * it. It also resets the static translation hook and update manager around each test, so that
 * queued work and translations do not leak into the next one.
 */
#pragma once

// Bitmap fonts for the text tests: every glyph a unit square (advance 1)
// with its own UV column, "W" twice as wide; line height 1.

#include "Game/SpriteToolkit/PixUpdateManager.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Game/SpriteToolkit/Text/PixLocalization.h"
#include "Game/SpriteToolkit/Text/PixTextGeometry.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"

#include <cmath>
#include <string>

namespace SpriteToolkitTests
{
using CorvaEngine::Color32;
using PixToolkit::PixFontChar;
using PixToolkit::PixFontData;
using PixToolkit::PixFontKerning;
using PixToolkit::PixTextGeometry;
using PixToolkit::PixTextMesh;
using PixToolkit::PixTextMeshData;

// The quad stands on y 0 and reaches up to 1, with the top left and bottom right corners given.
// Its UV strip is 1/128 wide, so glyphs whose u0 differs by that much do not overlap.
inline PixFontChar* Glyph(float width, float u0, float advance)
{
    auto* glyph = static_cast<PixFontChar*>(PixFontChar::StaticClass()->New());
    glyph->posTopLeft = Vector3(0.0f, 1.0f, 0.0f);
    glyph->posBottomRight = Vector3(width, 0.0f, 0.0f);
    glyph->uvTopLeft = Vector3(u0, 1.0f, 0.0f);
    glyph->uvBottomRight = Vector3(u0 + 1.0f / 128.0f, 0.0f, 0.0f);
    glyph->advance = advance;
    return glyph;
}

// The character code picks the column, so a test can tell from a UV which glyph was drawn: "A" is
// 65 and starts at 65/128.
inline PixFontChar* GlyphFor(int32_t code)
{
    const float width = code == 'W' ? 2.0f : 1.0f;
    return Glyph(width, float(code) / 128.0f, width);
}

// Widens byte by byte and decodes no UTF-8. The step through unsigned char keeps bytes from 0x80
// up from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9. The text must not be null.
inline std::u16string U16(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c != 0; ++c)
        out.push_back(char16_t(static_cast<unsigned char>(*c)));
    return out;
}

inline System::String* Text16(const std::u16string& text)
{
    return System::String::NewUtf16(text.data(), int32_t(text.size()));
}

class TextSceneTest : public SpriteSceneTest
{
protected:
    TextSceneTest() { PixToolkit::PixLocalization::current = nullptr; }
    ~TextSceneTest() override
    {
        PixToolkit::PixLocalization::current = nullptr;
        // A test may have destroyed the manager or not made one at all, so it is checked first.
        // The reference is cleared in any case, and the next get_Instance starts afresh. This runs
        // before the base fixture's destructor.
        if (CorvaEngine::Object::IsAlive(PixToolkit::PixUpdateManager::instance))
            CorvaEngine::Object::DestroyImmediate(PixToolkit::PixUpdateManager::instance->get_gameObject());
        PixToolkit::PixUpdateManager::instance = nullptr;
    }

    // The 128 ASCII glyphs in the characters table.
    PixFontData* NewFont(const char* name = "Font")
    {
        GameObject* holder = MakeObject(name);
        auto* font = Script<PixFontData>(*holder);
        font->lineHeight = 1.0f;
        font->characters = Nakri::Array<PixFontChar*>::New(128);
        // The index is the character code, so the order of the table matters. Control codes get a
        // glyph as well and no entry is null.
        for (int32_t c = 0; c < 128; ++c)
            font->characters->GetData()[c] = GlyphFor(c);
        font->material = NewMaterial(name);
        return font;
    }
    // Settings over the font, anchored upper left so lines start at y 0.
    static PixTextMeshData* Settings(int32_t maxCharacters = 16)
    {
        auto* settings = static_cast<PixTextMeshData*>(PixTextMeshData::StaticClass()->New());
        settings->anchor = 0;
        settings->maxCharacters = maxCharacters;
        return settings;
    }
    // Results of one Fill. The arrays run in parallel, four entries to a character; gradients is
    // null unless the font has texture gradients, so check that before reading it.
    struct Layout
    {
        Nakri::Array<Vector3>* vertices;
        Nakri::Array<Vector2>* uvs;
        Nakri::Array<Vector2>* gradients;
        Nakri::Array<Color32>* colours;
        int32_t drawn;

        Vector3 V(int32_t i) const { return vertices->GetData()[i]; }
        Vector2 UV(int32_t i) const { return uvs->GetData()[i]; }
        Color32 C(int32_t i) const { return colours->GetData()[i]; }
    };
    static Layout Fill(PixTextMeshData* settings, PixFontData* font, const std::u16string& text)
    {
        PixToolkit::TextLayoutInput* input = PixTextGeometry::PrepareInput(settings, font, Text16(text));
        // The arrays are sized from the same input that fills them. Preparing it again with other
        // settings between the two calls could make them too short.
        const int32_t count = PixTextGeometry::GetCounts(input).vertices;
        Layout layout{Nakri::Array<Vector3>::New(count), Nakri::Array<Vector2>::New(count),
                      font->hasTextureGradients ? Nakri::Array<Vector2>::New(count) : nullptr,
                      Nakri::Array<Color32>::New(count), 0};
        layout.drawn =
            PixTextGeometry::FillGlyphs(layout.vertices, layout.uvs, layout.gradients, layout.colours, 0, input);
        return layout;
    }
    static Vector2 Measure(PixTextMeshData* settings, PixFontData* font, const std::u16string& text)
    {
        // The input is prepared without a text, as the string to measure is passed on its own.
        return PixTextGeometry::MeasureText(Text16(text), PixTextGeometry::PrepareInput(settings, font, nullptr));
    }

    // A text mesh on an object with a filter and a renderer, woken with font.
    PixTextMesh* NewTextMesh(PixFontData* font, const char* text = "", const char* name = "Text",
                             int32_t maxCharacters = 16)
    {
        // Made inactive, so that the script does not wake and build before its data is complete.
        GameObject* gameObject = MakeObject(name, false);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        auto* textMesh = Script<PixTextMesh>(*gameObject);
        // Keeps waking from running the legacy upgrade, which would replace the fields set below.
        textMesh->data->dataVersion = 1;
        textMesh->data->font = font;
        textMesh->data->text = Text(text);
        textMesh->data->anchor = 0;
        textMesh->data->maxCharacters = maxCharacters;
        gameObject->SetActive(true);
        // Without a font nothing is built on waking and there is no mesh to adopt. One that is
        // built later has to be adopted by the test.
        if (textMesh->mesh)
            Adopt(textMesh->mesh.Get());
        return textMesh;
    }
    static bool Same(Color32 a, Color32 b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
    // Compares each axis by itself with a tolerance of 1e-5. A NaN makes the comparison false, so
    // it does not pass as near.
    static bool Near(Vector3 a, Vector3 b)
    {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    }
};
} // namespace SpriteToolkitTests
