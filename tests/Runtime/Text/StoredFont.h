/*
 * Describes the stored layout of a font and its glyphs field by field, so that a test can write
 * font data of a chosen version. Each Transfer is a template that works with any transfer object
 * offering these calls, and the order of its calls is the order of the stored fields. StoredFont's
 * version decides which fields exist, while glyphs carry a version of their own.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Text/Font.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class Texture;

// A font as older versions stored it.
struct StoredGlyph
{
    // The tree declares its element from a default one: one version for all.
    static inline int32_t s_Version = 2;
    // Copied when the glyph is created, so s_Version has to be set before any glyph is made. Being
    // static, a changed value stays for later tests until it is set back.
    int32_t version = s_Version;
    uint32_t index = 0;
    Rectf uv, vert;
    float advance = 0.0f;
    bool flipped = false;
    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class T> void Transfer(T& t)
    {
        t.SetVersion(version);
        t.Transfer(index, "index");
        t.Transfer(uv, "uv");
        t.Transfer(vert, "vert");
        // The same float under two names: version 1 glyphs store it as "width", later ones as
        // "advance".
        t.Transfer(advance, version >= 2 ? "advance" : "width");
        t.Transfer(flipped, "flipped");
        // Pads after the one-byte flag, so the next glyph starts on an aligned offset.
        t.Align();
    }
};

struct StoredFont
{
    int32_t version = 5;
    core::string name{kMemTempAlloc};
    float lineSpacing = 0.0f;
    // The material is held as a pointer to Texture for convenience of type only; Transfer gives it
    // the type string PPtr<Material>, and that is what gets stored.
    PPtr<Texture> material, texture;
    float fontSize = 16.0f;
    int32_t asciiStartOffset = 0, characterSpacing = 0, characterPadding = 1, convertCase = 0;
    float tracking = 1.0f;
    std::vector<StoredGlyph> glyphs;
    std::map<std::pair<uint16_t, uint16_t>, float> kerning;
    float pixelScale = 0.1f;
    dynamic_array<char> data = dynamic_array<char>(kMemTempAlloc);
    float ascent = 0.0f, descent = 0.0f;
    uint32_t defaultStyle = 0;
    std::vector<core::string> names;
    std::vector<PPtr<TextRendering::Font>> fallbacks;
    int32_t renderingMode = 0;
    bool gridFont = false;
    int32_t countX = 0, countY = 0;
    std::vector<std::pair<int32_t, float>> widths;

    static const char* GetTypeString() { return "Font"; }
    template <class T> void Transfer(T& t)
    {
        t.SetVersion(version);
        t.Transfer(name, "m_Name");
        t.Transfer(lineSpacing, "m_LineSpacing");
        t.TransferWithTypeString(material, "m_DefaultMaterial", "PPtr<Material>", 0);
        t.Transfer(fontSize, "m_FontSize");
        t.Transfer(texture, "m_Texture");
        t.Align();
        t.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        t.Transfer(tracking, "m_Tracking");
        t.Transfer(characterSpacing, "m_CharacterSpacing");
        t.Transfer(characterPadding, "m_CharacterPadding");
        t.Transfer(convertCase, "m_ConvertCase");
        t.Transfer(glyphs, "m_CharacterRects");
        t.Align();
        t.Transfer(kerning, "m_KerningValues");
        t.Transfer(pixelScale, "m_PixelScale");
        t.Align();
        t.Transfer(data, "m_FontData");
        t.Align();
        t.Transfer(ascent, "m_Ascent");
        // A version 4 font goes straight from m_Ascent to m_DefaultStyle.
        if (version >= 5)
            t.Transfer(descent, "m_Descent");
        t.Transfer(defaultStyle, "m_DefaultStyle");
        t.Transfer(names, "m_FontNames");
        t.Transfer(fallbacks, "m_FallbackFonts");
        t.Align();
        t.Transfer(renderingMode, "m_FontRenderingMode");
        // The grid fields exist up to version 3. There the layout also depends on a value: with
        // gridFont false, m_GridFont is the last field; with it true, the two counts and the
        // widths follow.
        if (version <= 3)
        {
            t.Transfer(gridFont, "m_GridFont");
            if (gridFont)
            {
                t.Transfer(countX, "m_FontCountX");
                t.Transfer(countY, "m_FontCountY");
                t.Transfer(widths, "m_PerCharacterKerning");
            }
        }
    }
};
