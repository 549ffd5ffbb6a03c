/*
 * Checks fonts over hand-made glyph records, over faces opened from real font files, and down to
 * the map that leads from a family and style to a system font file. Rendered glyphs are compared
 * with what RenderReference() draws from the same file, so the expected pixels follow the
 * installed FreeType and fonts. The system font map is shared by the whole process: tests that
 * must not see the installed fonts call HideSystemFonts(), and the map's own tests clear it before
 * and after each run.
 */
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/SystemFontMap.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace TextRendering;

namespace
{
// Makes a glyph whose vert is as wide as its advance. Size 0, the default, stands for the size of
// the font it is put in.
CharacterInfo Record(uint32_t index, float advance, int32_t size = 0, int32_t style = 0)
{
    CharacterInfo info;
    info.index = index;
    info.advance = advance;
    info.size = size;
    info.style = style;
    info.vert = Rectf(0.0f, 0.0f, advance, -10.0f);
    return info;
}

class FontLookupTest : public FontTest
{
protected:
    // A static font of size 16 with hand-made glyphs.
    Font* MakeStaticFont(std::vector<CharacterInfo> records)
    {
        Font* font = MakeFont();
        font->SetFontSize(16);
        for (const CharacterInfo& record : records)
            font->GetImpl().m_CharacterRects.push_back(record);
        font->BuildCharacterCache();
        return font;
    }
};

TEST_F(FontLookupTest, CharacterIndexConvertsCaseOverTheSignedLowByte)
{
    // Modes 1 and 2 look at the low byte alone, as a signed char: 0xE9 becomes -23, and 0x161
    // shrinks to 0x61, 'a', which mode 1 turns into 'A' (65). In mode 0 the code 0x141 stays
    // whole, and -2 leaves 'a' as it is. The offset is subtracted as well: 'z' in mode 1 with
    // offset 10 ends at 90 - 10 = 80.
    struct Case
    {
        int32_t convertCase;
        int32_t offset;
        uint32_t code;
        int32_t index;
    } cases[] = {
        {0, 0, 'a', 'a'},   {0, 32, 'a', 'a' - 32}, {1, 0, 'a', 'A'},       {1, 0, 'A', 'A'},
        {2, 0, 'Q', 'q'},   {2, 0, 'q', 'q'},       {1, 0, 0xE9, -23},      {1, 0, 0x161, 'a' - 32},
        {2, 0, 0x141, 'a'}, {0, 0, 0x141, 0x141},   {1, 10, 'z', 'Z' - 10}, {-2, 0, 'a', 'a'},
    };
    Font* font = MakeFont();
    for (const Case& c : cases)
    {
        font->GetImpl().m_ConvertCase = c.convertCase;
        font->GetImpl().m_AsciiStartOffset = c.offset;
        EXPECT_EQ(c.index, font->GetCharacterIndex(c.code)) << c.convertCase << " " << c.code;
    }
}

TEST_F(FontLookupTest, StaticFontAnswersItsOwnSizeAndStyleAndReportsOverrides)
{
    Font* font = MakeStaticFont({Record('A', 9.0f)});
    // Size 0 and the font's own 16 count as no override. The other sizes, and the styles other
    // than 0, set their flags, yet the advance stays 9 because a static font has no other glyph to
    // offer.
    struct Case
    {
        int32_t size;
        uint32_t style;
        uint32_t flags;
    } cases[] = {{0, 0, 0},
                 {16, 0, 0},
                 {30, 0, kFontSizeOverridden},
                 {16, 2, kFontStyleOverridden},
                 {800, 3, kFontSizeOverridden | kFontStyleOverridden}};
    for (const Case& c : cases)
    {
        uint32_t flags = 0;
        EXPECT_EQ(9.0f, font->GetCharacterAdvance('A', c.size, c.style, &flags)) << c.size;
        EXPECT_EQ(c.flags, flags) << c.size << " " << c.style;
    }
    EXPECT_EQ(0.0f, font->GetCharacterAdvance('B', 16, 0));
    // The outputs start with other values, so the checks below show that a failed lookup clears
    // them.
    Rectf vert(1, 2, 3, 4), uv(1, 2, 3, 4);
    bool flipped = true;
    EXPECT_FALSE(font->GetCharacterRenderInfo('B', 16, 0, vert, uv, flipped));
    EXPECT_EQ(0.0f, vert.width);
    EXPECT_EQ(0.0f, uv.x);
    EXPECT_FALSE(flipped);
    // Tracking multiplies the advance: 9 * 2 = 18.
    font->GetImpl().m_Tracking = 2.0f;
    EXPECT_EQ(18.0f, font->GetCharacterAdvance('A', 0, 0));
}

TEST_F(FontLookupTest, DynamicKeysLimitTheSizeTo500)
{
    Font* font = MakeFont();
    font->GetImpl().m_ConvertCase = kDynamicFont;
    font->SetFontSize(16);
    font->AddCharacterInfo(Rectf(), Rectf(), 'x', false, 500, 1, 7.0f, 1.0f);
    font->AddCharacterInfo(Rectf(), Rectf(), 'x', false, 0, 0, 3.0f, 1.0f);
    // 800 is cut to 500 and meets the first record. Style must still match exactly: the same
    // request with style 0 finds nothing, where a static font would have answered.
    EXPECT_EQ(7.0f, font->GetCharacterAdvance('x', 800, 1));
    EXPECT_EQ(0.0f, font->GetCharacterAdvance('x', 800, 0));
    // Size 0 and size 16, the font's own, lead to the same record.
    EXPECT_EQ(3.0f, font->GetCharacterAdvance('x', 0, 0));
    EXPECT_EQ(3.0f, font->GetCharacterAdvance('x', 16, 0));
    // The scale is part of the key too, so a record added for scale 1 does not serve scale 2.
    EXPECT_EQ(0.0f, font->GetCharacterAdvance('x', 16, 0, nullptr, 2.0f));
}

TEST_F(FontLookupTest, CacheIsSortedWithStyleDescendingAndDropsRepeatedKeys)
{
    Font* font = MakeStaticFont({Record(5, 1.0f, 16, 0), Record(uint32_t(-1), 2.0f, 12, 0), Record(5, 3.0f, 16, 2),
                                 Record(3, 4.0f, 0, 0), Record(5, 5.0f, 16, 0), Record(0x80000000u, 6.0f, 16, 0)});
    // Six records leave five entries, as two share index 5, size 16 and style 0.
    const dynamic_array<CharacterInfo>& cache = font->GetImpl().m_CharacterCache;
    ASSERT_EQ(5u, cache.size());
    // The record without index takes its position (1); size 0 becomes 16.
    EXPECT_EQ(1u, cache[0].index);
    EXPECT_EQ(12, cache[0].size);
    EXPECT_EQ(3u, cache[1].index);
    EXPECT_EQ(16, cache[1].size);
    EXPECT_EQ(5u, cache[2].index);
    EXPECT_EQ(2, cache[2].style);
    EXPECT_EQ(5u, cache[3].index);
    EXPECT_EQ(1.0f, cache[3].advance) << "the first of two equal keys stays";
    EXPECT_EQ(0x80000000u, cache[4].index) << "indices compare unsigned";
}

TEST_F(FontLookupTest, KerningNeedsTheExactPair)
{
    Font* font = MakeFont();
    font->GetImpl().m_KerningValues = {{{'A', 'V'}, -2.0f}, {{'A', 0xFFFF}, 1.5f}, {{'V', 'A'}, -1.0f}};
    ASSERT_NE(nullptr, font->GetKerningValue('A', 'V'));
    EXPECT_EQ(-2.0f, *font->GetKerningValue('A', 'V'));
    EXPECT_EQ(1.5f, *font->GetKerningValue('A', 0xFFFF));
    EXPECT_EQ(-1.0f, *font->GetKerningValue('V', 'A'));
    EXPECT_EQ(nullptr, font->GetKerningValue('A', 'W'));
    // 'V' occurs both first and second in stored pairs, but never with itself. A pair that is not
    // stored gives null, which differs from a stored kerning of 0.
    EXPECT_EQ(nullptr, font->GetKerningValue('V', 'V'));
    EXPECT_EQ(nullptr, font->GetKerningValue(0, 0));
}

TEST_F(FontLookupTest, CharactersThatFitWithinWidth)
{
    Font* font = MakeStaticFont({Record('a', 5.0f), Record('b', 5.0f), Record('c', 5.0f)});
    const std::vector<UTF16> abc = Utf16(u"abc"), abx = Utf16(u"abx");
    // Each glyph is 5 wide: two take 10 of the 12, and the third would need 15. A width of exactly
    // 15 does fit all three.
    EXPECT_EQ(2, font->GetCharactersThatFitWithinWidth(abc.data(), 3, 16, 0, 12.0f));
    EXPECT_EQ(3, font->GetCharactersThatFitWithinWidth(abc.data(), 3, 16, 0, 20.0f));
    EXPECT_EQ(3, font->GetCharactersThatFitWithinWidth(abc.data(), 3, 16, 0, 15.0f));
    EXPECT_EQ(0, font->GetCharactersThatFitWithinWidth(abc.data(), 3, 16, 0, 4.0f));
    // A character the font lacks gives -1, not the count of those before it, however much room
    // there is.
    EXPECT_EQ(-1, font->GetCharactersThatFitWithinWidth(abx.data(), 3, 16, 0, 100.0f));
    EXPECT_EQ(0, font->GetCharactersThatFitWithinWidth(abc.data(), 0, 16, 0, 100.0f));
}

TEST_F(FontLookupTest, AfterLoadFinishesAConvertedGridFont)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(256, 128, kTexFormatAlpha8, 0, 1, 1, 0));
    Font* font = MakeFont();
    font->SetTexture(PPtr<Texture>(texture));
    font->SetLineSpacing(2.0f);
    // A negative m_PixelScale marks a converted grid that AfterLoad() still has to finish. It ends
    // up as 1/16 here; line spacing 2 grows to 32, the advance 0.5 to 8, and each vert becomes 16
    // by -16 whatever it was before.
    font->GetImpl().m_PixelScale = -16.0f;
    for (uint32_t i = 0; i < 3; ++i)
        font->GetImpl().m_CharacterRects.push_back(Record(i, i == 1 ? 0.5f : 1.0f));
    font->AfterLoad(0);
    EXPECT_FLOAT_EQ(0.0625f, font->GetImpl().m_PixelScale);
    EXPECT_FLOAT_EQ(32.0f, font->GetLineSpacing());
    for (const CharacterInfo& info : font->GetImpl().m_CharacterRects)
    {
        EXPECT_FLOAT_EQ(16.0f, info.vert.width);
        EXPECT_FLOAT_EQ(-16.0f, info.vert.height);
    }
    EXPECT_FLOAT_EQ(8.0f, font->GetImpl().m_CharacterRects[1].advance);
    // The test never builds the character cache itself, so AfterLoad() has to leave the font ready
    // for lookups.
    EXPECT_FLOAT_EQ(16.0f, font->GetCharacterAdvance(2, 0, 0));

    // A font without a texture takes another way out: its negative scale simply becomes 1.
    Font* untextured = MakeFont();
    untextured->GetImpl().m_PixelScale = -16.0f;
    untextured->AfterLoad(0);
    EXPECT_EQ(1.0f, untextured->GetImpl().m_PixelScale);
}

class FontFaceTest : public FontTest
{
};

TEST_F(FontFaceTest, OwnDataPutsItsFamilyFirstAndKeysARegularFaceForABoldFile)
{
    Font* font = MakeDynamicFont(kDejaVuSansPath, 16, {"Y"});
    ASSERT_EQ(2u, font->GetImpl().m_FontNames.size());
    EXPECT_EQ("DejaVu Sans", std::string(font->GetImpl().m_FontNames[0].c_str()));
    EXPECT_EQ("Y", std::string(font->GetImpl().m_FontNames[1].c_str()));
    EXPECT_NE(nullptr, font->GetImpl().m_FaceCache.Find(FontRef("DejaVu Sans", 0)));

    // The family is already in the list and must not be put there twice.
    Font* same = MakeDynamicFont(kDejaVuSansPath, 16, {"DejaVu Sans"});
    EXPECT_EQ(1u, same->GetImpl().m_FontNames.size());

    Font* bold = MakeDynamicFont(kDejaVuSansBoldPath, 16, {"Whatever"});
    FT_Face boldFace = bold->GetImpl().m_FaceCache.Find(FontRef("DejaVu Sans", 1));
    // The bold file also answers for style 0; the style flag proves that this entry is the bold
    // face and not a regular one from elsewhere.
    FT_Face regularKey = bold->GetImpl().m_FaceCache.Find(FontRef("DejaVu Sans", 0));
    ASSERT_NE(nullptr, boldFace);
    ASSERT_NE(nullptr, regularKey);
    EXPECT_NE(0, regularKey->style_flags & FT_STYLE_FLAG_BOLD);

    // Style 0 is served by the bold data itself, with no synthetic stretch.
    uint32_t width = 0, rows = 0, pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    ASSERT_NE(nullptr, bold->RenderGlyph('H', 32, 0, 1.0f, width, rows, pitch, vert, advance));
    const ReferenceGlyph reference = RenderReference(kDejaVuSansBoldPath, 'H', 32);
    EXPECT_EQ(uint32_t(reference.width), width);
    EXPECT_EQ(uint32_t(reference.rows), rows);
}

TEST_F(FontFaceTest, MetricsComeFromTheFaceAtTheFontSize)
{
    Font* font = MakeDynamicFont(kLiberationSansPath, 20);
    FT_Library library = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(library, kLiberationSansPath, 0, &face));
    FT_Set_Pixel_Sizes(face, 0, 20);
    const float ppem = face->size->metrics.y_ppem;
    // Design units are scaled by the pixel size, without rounding: an ascender of 1536 in an em of
    // 2048 would be 15 at size 20.
    EXPECT_FLOAT_EQ(float(face->ascender) * ppem / float(face->units_per_EM), font->GetImpl().m_Ascent);
    EXPECT_FLOAT_EQ(float(face->height) * ppem / float(face->units_per_EM), font->GetLineSpacing());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(FontFaceTest, RenderGlyphMatchesFreeTypeAtEachModeAndStyle)
{
    // A request to the font, and the FreeType flags and matrix that must give the same picture.
    // Rendering modes 0 and 3 load unhinted, 1 with hinting, 2 in black and white. Style 1 is
    // imitated by a stretch of 1.25 and style 2 by a slant of 0.25, but a file that is bold
    // already gets no stretch.
    struct Case
    {
        const char* path;
        uint32_t code;
        int size;
        uint32_t style;
        int32_t mode;
        FT_Int32 flags;
        double xx, xy;
        float scale;
    } cases[] = {
        {kLiberationSansPath, 'A', 32, 0, 0, FT_LOAD_NO_HINTING, 1.0, 0.0, 1.0f},
        {kLiberationSansPath, 'g', 24, 0, 1, FT_LOAD_DEFAULT, 1.0, 0.0, 1.0f},
        {kLiberationSansPath, 'W', 20, 0, 2, FT_LOAD_TARGET_MONO, 1.0, 0.0, 1.0f},
        {kLiberationSansPath, 'k', 18, 0, 3, FT_LOAD_NO_HINTING, 1.0, 0.0, 1.0f},
        {kLiberationSansPath, 'B', 32, 1, 0, FT_LOAD_NO_HINTING, 1.25, 0.0, 1.0f},
        {kLiberationSansPath, 'B', 32, 2, 0, FT_LOAD_NO_HINTING, 1.0, 0.25, 1.0f},
        {kLiberationSansPath, 'B', 32, 3, 0, FT_LOAD_NO_HINTING, 1.25, 0.25, 1.0f},
        {kDejaVuSansBoldPath, 'B', 32, 1, 0, FT_LOAD_NO_HINTING, 1.0, 0.0, 1.0f},
        {kDejaVuSansBoldPath, 'B', 32, 3, 0, FT_LOAD_NO_HINTING, 1.0, 0.25, 1.0f},
        {kLiberationSansPath, 'Q', 16, 0, 0, FT_LOAD_NO_HINTING, 1.0, 0.0, 2.0f},
    };
    // The installed bold and italic cuts would serve the styled requests.
    HideSystemFonts();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " " + char(c.code) + " style " + std::to_string(c.style) + " mode " +
                     std::to_string(c.mode));
        Font* font = MakeDynamicFont(c.path, 16);
        font->GetImpl().m_FontRenderingMode = c.mode;
        uint32_t width = 0, rows = 0, pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        const uint8_t* pixels = font->RenderGlyph(c.code, c.size, c.style, c.scale, width, rows, pitch, vert, advance);
        ASSERT_NE(nullptr, pixels);
        // The font draws at size times scale, so 'Q' at 16 with scale 2 is compared with a glyph
        // of 32 pixels.
        const ReferenceGlyph reference =
            RenderReference(c.path, c.code, int(float(c.size) * c.scale), c.flags, c.xx, c.xy);
        ASSERT_EQ(uint32_t(reference.width), width);
        ASSERT_EQ(uint32_t(reference.rows), rows);
        // vert and the advance are given in unscaled units: 24 pixels at scale 2 are reported as
        // 12.
        const float s = 1.0f / c.scale;
        EXPECT_FLOAT_EQ(float(reference.left) * s, vert.x);
        EXPECT_FLOAT_EQ(float(reference.top) * s, vert.y);
        EXPECT_FLOAT_EQ(float(width) * s, vert.width);
        EXPECT_FLOAT_EQ(-float(rows) * s, vert.height);
        // The advance is rounded to a whole number after the scale is taken out: 1600 / 64 = 25,
        // halved to 12.5, gives 13.
        EXPECT_EQ(std::floor(float(reference.advance) / 64.0f * s + 0.5f), advance);
        // The reference rows are packed, while the font's rows lie pitch bytes apart.
        for (uint32_t row = 0; row < rows; ++row)
            for (uint32_t column = 0; column < width; ++column)
                ASSERT_EQ(reference.pixels[row * width + column], pixels[row * pitch + column]) << column << "," << row;
        if (c.mode == 2)
        {
            for (uint32_t i = 0; i < rows * width; ++i)
                ASSERT_TRUE(pixels[(i / width) * pitch + i % width] == 0 ||
                            pixels[(i / width) * pitch + i % width] == 255);
        }
    }
}

TEST_F(FontFaceTest, UnknownRenderingModeLogsAndRendersUnhinted)
{
    Font* font = MakeDynamicFont(kLiberationSansPath, 16);
    font->GetImpl().m_FontRenderingMode = 7;
    LogCapture capture;
    uint32_t width = 0, rows = 0, pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    ASSERT_NE(nullptr, font->RenderGlyph('A', 32, 0, 1.0f, width, rows, pitch, vert, advance));
    EXPECT_NE(std::string::npos, capture.Text().find("Unknown font rendering mode."));
    EXPECT_EQ(uint32_t(RenderReference(kLiberationSansPath, 'A', 32).width), width);
}

TEST_F(FontFaceTest, GarbageFontDataLogsAndServesThroughTheSystem)
{
    // 0 stands for 64 bytes of filler that are no font at all. 12 keeps only the header of a real
    // file, and 4000 cuts it off further in.
    for (size_t keep : {size_t(0), size_t(12), size_t(4000)})
    {
        SCOPED_TRACE(keep);
        Font* font = MakeFont();
        font->GetImpl().m_ConvertCase = kDynamicFont;
        font->SetFontSize(16);
        std::vector<uint8_t> bytes = ReadFontFile(kDejaVuSansPath);
        bytes.resize(keep == 0 ? 64 : keep);
        if (keep == 0)
            std::fill(bytes.begin(), bytes.end(), uint8_t(0x5a));
        font->GetImpl().m_FontData.assign(reinterpret_cast<const char*>(bytes.data()),
                                          reinterpret_cast<const char*>(bytes.data() + bytes.size()));
        // This name leads to the same file among the installed fonts, so the glyph can be compared
        // with the reference for that file.
        font->GetImpl().m_FontNames = {"DejaVu Sans"};
        font->SetTexture(PPtr<Texture>(MakeTexture()));
        LogCapture capture;
        font->AfterLoad(0);
        EXPECT_NE(std::string::npos, capture.Text().find("Failed to load font from memory"));
        EXPECT_TRUE(font->GetImpl().m_FaceCache.Find(FontRef("DejaVu Sans", 0)) != nullptr)
            << "the system face is opened for the name";
        uint32_t width = 0, rows = 0, pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        EXPECT_NE(nullptr, font->RenderGlyph('A', 20, 0, 1.0f, width, rows, pitch, vert, advance));
        EXPECT_EQ(uint32_t(RenderReference(kDejaVuSansPath, 'A', 20).width), width);
    }
}

TEST_F(FontFaceTest, DynamicFontWithoutNamesUsesArial)
{
    LogCapture capture;
    Font* font = MakeFont();
    font->GetImpl().m_ConvertCase = kDynamicFont;
    font->SetTexture(PPtr<Texture>(MakeTexture()));
    font->AfterLoad(0);
    EXPECT_NE(std::string::npos, capture.Text().find("Font does not contain font names!"));
    ASSERT_EQ(1u, font->GetImpl().m_FontNames.size());
    EXPECT_EQ("Arial", std::string(font->GetImpl().m_FontNames[0].c_str()));
}

TEST_F(FontFaceTest, NameWithBoldIsRetriedAsTheFamilyWithTheBoldBit)
{
    Font* font = MakeDynamicFont(nullptr, 16, {"DejaVu Sans Bold"});
    // The request is for style 0, but the word Bold is cut from the name and becomes the bold bit,
    // so the bold cut of the family is found.
    FT_Face face = FindFaceForCharacter(font->GetImpl(), 0, 'A');
    ASSERT_NE(nullptr, face);
    EXPECT_STREQ("DejaVu Sans", face->family_name);
    EXPECT_NE(0, face->style_flags & FT_STYLE_FLAG_BOLD);

    Font* italic = MakeDynamicFont(nullptr, 16, {"DejaVu Sans Italic"});
    FT_Face oblique = FindFaceForCharacter(italic->GetImpl(), 0, 'A');
    ASSERT_NE(nullptr, oblique);
    EXPECT_NE(0, oblique->style_flags & FT_STYLE_FLAG_ITALIC);
}

TEST_F(FontFaceTest, FallbackFontsAreSearchedOneLevelDeep)
{
    HideSystemFonts();

    Font* deep = MakeDynamicFont(kLiberationSansPath, 16, {"Liberation Sans"});
    Font* middle = MakeDynamicFont(kDejaVuSansPath, 16, {"DejaVu Sans"});
    middle->GetImpl().m_FallbackFonts.push_back(PPtr<Font>(deep));
    // top has no data and the system fonts are hidden, so the face can come only from middle,
    // which is searched for top's names.
    Font* top = MakeDynamicFont(nullptr, 16, {"DejaVu Sans"});
    top->GetImpl().m_FallbackFonts.push_back(PPtr<Font>(middle));

    FT_Face face = FindFaceForCharacter(top->GetImpl(), 0, 'A');
    ASSERT_NE(nullptr, face);
    EXPECT_EQ(middle->GetImpl().m_FaceCache.Find(FontRef("DejaVu Sans", 0)), face);

    // The path to Liberation Sans is other, middle, deep, one step too long. middle does have an
    // 'A', but its face is not among the names other asks for.
    Font* other = MakeDynamicFont(nullptr, 16, {"Liberation Sans"});
    other->GetImpl().m_FallbackFonts.push_back(PPtr<Font>(middle));
    EXPECT_EQ(nullptr, FindFaceForCharacter(other->GetImpl(), 0, 'A'))
        << "the fallback's own fallbacks are not searched";
    uint32_t width = 7, rows = 7, pitch = 7;
    Rectf vert(1, 1, 1, 1);
    float advance = 3.0f;
    EXPECT_EQ(nullptr, other->RenderGlyph('A', 16, 0, 1.0f, width, rows, pitch, vert, advance));
    EXPECT_EQ(7u, width) << "the outputs stay untouched";
    EXPECT_EQ(3.0f, advance);
}

TEST_F(FontFaceTest, MissingCharacterComesFromTheFallbackFamilies)
{
    // No name has U+4E00; the fallback family list is searched, and without
    // a font that has it the glyph is none.
    Font* font = MakeDynamicFont(kLiberationSansPath, 16, {"Liberation Sans"});
    FT_Face face = FindFaceForCharacter(font->GetImpl(), 0, 0x4E00);
    // Whether a face turns up depends on the fonts installed, so both outcomes pass; a face that
    // is returned must have the character.
    if (face != nullptr)
    {
        EXPECT_NE(0u, FT_Get_Char_Index(face, 0x4E00));
    }
    // U+0416 is in DejaVu Sans; Liberation Sans has it too, so check a
    // character only DejaVu has: U+2620 (skull and crossbones).
    ASSERT_EQ(0u, FT_Get_Char_Index(font->GetImpl().m_FaceCache.Find(FontRef("Liberation Sans", 0)), 0x2620));
    // Added after loading: the search has to go by the names present at the time of the call.
    font->GetImpl().m_FontNames.push_back("DejaVu Sans");
    FT_Face dejavu = FindFaceForCharacter(font->GetImpl(), 0, 0x2620);
    ASSERT_NE(nullptr, dejavu);
    EXPECT_STREQ("DejaVu Sans", dejavu->family_name);
}

TEST_F(FontFaceTest, TheFaceFoundNamesTheCharactersGlyphInIt)
{
    Font* font = MakeDynamicFont(kLiberationSansPath, 16, {"Liberation Sans", "DejaVu Sans Bold"});
    struct Case
    {
        const char* name;
        uint32_t style;
        uint32_t code;
        const char* family;
    };
    // U+2620 is in DejaVu only: the second name, retried as the family with
    // the bold bit. U+10FFFE is a noncharacter no face maps.
    const Case cases[] = {{"the first name", 0, 'A', "Liberation Sans"},
                          {"a later name, cut to its family", 0, 0x2620, "DejaVu Sans"},
                          {"no face has it", 0, 0x10FFFE, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts at a value other than 0, so the miss below shows that 0 is written.
        FT_UInt glyph = 7;
        FT_Face face = FindFaceForCharacter(font->GetImpl(), c.style, c.code, &glyph);
        if (c.family == nullptr)
        {
            EXPECT_EQ(nullptr, face);
            EXPECT_EQ(0u, glyph);
            continue;
        }
        ASSERT_NE(nullptr, face);
        EXPECT_STREQ(c.family, face->family_name);
        EXPECT_NE(0u, glyph);
        // The index must belong to this very face, as the same character has different indices in
        // different fonts.
        EXPECT_EQ(FT_Get_Char_Index(face, c.code), glyph);
    }
}

TEST(FallbackFamilyList, FixedNamesThenThePlatformListThenLastResort)
{
    const std::vector<core::string>& list = GetFallbackFamilyList();
    const char* fixed[] = {
        "Arial",         "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
        "Malgun Gothic", "MS Gothic",        "Nirmala UI"};
    ASSERT_EQ(9u + kFallbackFontNameCount + 1u, list.size());
    for (size_t i = 0; i < 9; ++i)
        EXPECT_STREQ(fixed[i], list[i].c_str());
    const char* const* platform = CorvaGetFallbackFontNames();
    for (int i = 0; i < kFallbackFontNameCount; ++i)
        EXPECT_STREQ(platform[i], list[9 + i].c_str());
    EXPECT_STREQ("LastResort", list.back().c_str());

    // The language sets the order: the Korean family leads for ko-KR and comes at index 3 for
    // zh-Hans.
    const char* korean[kFallbackFontNameCount + 1];
    FallbackFontNamesForLanguage("ko-KR", korean);
    EXPECT_STREQ("Apple SD Gothic Neo", korean[0]);
    const char* chinese[kFallbackFontNameCount + 1];
    FallbackFontNamesForLanguage("zh-Hans", chinese);
    EXPECT_STREQ("Heiti TC", chinese[0]);
    EXPECT_STREQ("Apple SD Gothic Neo", chinese[3]);
}

class SystemFontMapTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // Clears entries left by earlier tests, and TearDown() does the same so that made-up files
        // such as a.ttf do not reach later lookups.
        DestroySystemFontMap();
    }
    void TearDown() override
    {
        DestroySystemFontMap();
        FontTest::TearDown();
    }
};

TEST_F(SystemFontMapTest, RegisterKeepsTheFirstUnlessItWasUnresolved)
{
    RegisterSystemFont(FontRef("F", 0), "a.ttf", 0);
    RegisterSystemFont(FontRef("F", 0), "b.ttf", 1);
    EXPECT_STREQ("a.ttf", FindSystemFontEntry(FontRef("F", 0))->path.c_str());
    // Face index -1 marks an entry that is not resolved yet. Registering it again changes nothing,
    // but the first real index replaces both path and index.
    RegisterSystemFont(FontRef("G", 1), "a.ttf", -1);
    RegisterSystemFont(FontRef("G", 1), "a.ttf", -1);
    EXPECT_EQ(-1, FindSystemFontEntry(FontRef("G", 1))->faceIndex);
    RegisterSystemFont(FontRef("G", 1), "c.ttf", 2);
    EXPECT_STREQ("c.ttf", FindSystemFontEntry(FontRef("G", 1))->path.c_str());
    EXPECT_EQ(2, FindSystemFontEntry(FontRef("G", 1))->faceIndex);

    const SystemFontEntry* alias = AliasSystemFont(FontRef("Alias", 0), FontRef("F", 0));
    ASSERT_NE(nullptr, alias);
    EXPECT_STREQ("a.ttf", alias->path.c_str());
    // A failed alias returns null but leaves entries for both names, with an empty path that marks
    // them as missing.
    EXPECT_EQ(nullptr, AliasSystemFont(FontRef("Other", 2), FontRef("Nothing", 2)));
    EXPECT_TRUE(FindSystemFontEntry(FontRef("Other", 2))->path.empty());
    EXPECT_TRUE(FindSystemFontEntry(FontRef("Nothing", 2))->path.empty());
}

TEST_F(SystemFontMapTest, ScanRegistersEveryStyleOfTheFileAndLookupsResolveByFamily)
{
    ScanFontFile(kDejaVuSansBoldPath);
    const SystemFontEntry* bold = FindSystemFontEntry(FontRef("DejaVu Sans", 1));
    ASSERT_NE(nullptr, bold);
    EXPECT_STREQ(kDejaVuSansBoldPath, bold->path.c_str());
    // FindSystemFontEntry() answers from what is registered so far, and only the bold file was
    // scanned. FindSystemFace() below goes on to search the installed fonts.
    EXPECT_EQ(nullptr, FindSystemFontEntry(FontRef("DejaVu Sans", 0)));

    core::string path;
    // -5 is no face index, so the 0 expected below must have been written by the call.
    int32_t index = -5;
    ASSERT_TRUE(FindSystemFace(FontRef("DejaVu Sans", 0), path, index));
    EXPECT_STREQ(kDejaVuSansPath, path.c_str());
    EXPECT_EQ(0, index);
    EXPECT_TRUE(FindSystemFace(FontRef("Liberation Sans", 0), path, index));
    EXPECT_STREQ(kLiberationSansPath, path.c_str());
}

TEST_F(SystemFontMapTest, FamiliesThatAreNotInstalledAreMarkedMissing)
{
    for (const char* family : {"Helvetica Neue", "Hiragino Kaku Gothic ProN", "LastResort", ".LastResort"})
    {
        core::string path("unchanged");
        int32_t index = 9;
        EXPECT_FALSE(FindSystemFace(FontRef(family, 0), path, index)) << family;
        EXPECT_STREQ("unchanged", path.c_str());
        // A null entry would mean that the key was never looked for; an entry with an empty path
        // means that it was, without success.
        const SystemFontEntry* entry = FindSystemFontEntry(FontRef(family, 0));
        ASSERT_NE(nullptr, entry) << family;
        EXPECT_TRUE(entry->path.empty());
    }
}
} // namespace
