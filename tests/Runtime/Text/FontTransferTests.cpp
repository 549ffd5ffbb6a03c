/*
 * Checks how a font is stored and loaded: the type tree it declares, the bytes it writes, and the
 * conversion of data from older versions. Write, Read and BuildTree all drive the font's one
 * VirtualTransfer with different transfer objects, so its field order decides all three results.
 * FontConvertingTest goes another way: it writes a StoredFont together with a tree describing it,
 * and lets the converting reader match that tree to the present fields. Most checks compare what
 * was stored with what a fresh font holds afterwards.
 */
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Text/Font.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Text/FontTestSupport.h"
#include "tests/Runtime/Text/StoredFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace TextRendering;

namespace
{
// One line per node, in tree order: depth, name, type, meta flags (without
// the alignment bookkeeping bit), version when not 1.
void Dump(const TypeTreeCursor& node, int depth, std::vector<std::string>& lines)
{
    // Two spaces per level put the depth into the text, so one comparison of lines checks the
    // nesting as well.
    std::string line = std::string(size_t(depth) * 2, ' ') + node.Name() + " " + node.Type();
    const uint32_t meta = node.Node().m_MetaFlag & ~kAnyChildUsesAlignBytesFlag;
    // Alignment is printed as a word and kept out of the number: a node with meta 1 that is also
    // aligned reads "meta 1 aligned".
    if ((meta & ~kAlignBytesFlag) != 0)
        line += " meta " + std::to_string(meta & ~kAlignBytesFlag);
    if ((meta & kAlignBytesFlag) != 0)
        line += " aligned";
    if (node.Node().m_Version != 1)
        line += " v" + std::to_string(node.Node().m_Version);
    lines.push_back(line);
    // Children follow their parent directly, in the order in which the font transfers them.
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        Dump(child, depth + 1, lines);
}

class FontTransferTest : public FontTest
{
protected:
    static void SetUpTestSuite()
    {
        // GoogleTest calls just the most derived SetUpTestSuite, and this one hides the base's, so
        // the base has to be called by hand, before the converting reader is made ready.
        FontTest::SetUpTestSuite();
        EnsureConvertingReaderReady();
    }

    // Returns the font's stream in the present layout. The writer is completed before the bytes
    // are handed back, because the tests compare their exact count.
    static dynamic_array<uint8_t> Write(Font& font)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(kNoTransferOptions);
        writer.GetCacheWriter().Begin(cacher);
        font.VirtualTransfer(writer);
        writer.GetCacheWriter().CompleteWriting();
        return bytes;
    }

    // Reads without a type tree: fields are taken in order by position, so the bytes must come
    // from Write and not from an older layout.
    static void Read(Font& font, dynamic_array<uint8_t>& bytes)
    {
        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader(kNoTransferOptions);
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        font.VirtualTransfer(reader);
        reader.GetCacheReader().End();
    }

    // Runs the same transfer with a builder that records names, types and flags in place of
    // values.
    static void BuildTree(Font& font, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, kNoTransferOptions);
        font.VirtualTransfer(builder);
    }
};

TEST_F(FontTransferTest, TypeTreeIsVersion5WithItsFieldsFlagsAndAlignment)
{
    Font* font = MakeFont();
    // The tree describes one default element whatever the font holds.
    font->GetImpl().m_CharacterRects.push_back(CharacterInfo());
    font->GetImpl().m_CharacterRects.push_back(CharacterInfo());
    TypeTree tree;
    BuildTree(*font, tree);
    std::vector<std::string> lines;
    Dump(tree.Root(), 0, lines);
    // In transfer order. The size, style, scale and last used frame of a glyph have no node,
    // because they are not stored. Adding, moving or realigning a field changes this list and the
    // stored format with it.
    const std::vector<std::string> expected = {
        "Base Font v5",
        "  m_Name string",
        "    Array Array meta 1 aligned",
        "      size int meta 1",
        "      data char meta 1",
        "  m_LineSpacing float",
        "  m_DefaultMaterial PPtr<Material>",
        "    m_FileID int meta 1",
        "    m_PathID SInt64 meta 1",
        "  m_FontSize float meta 1",
        "  m_Texture PPtr<Texture> meta 1 aligned",
        "    m_FileID int meta 1",
        "    m_PathID SInt64 meta 1",
        "  m_AsciiStartOffset int",
        "  m_Tracking float",
        "  m_CharacterSpacing int",
        "  m_CharacterPadding int",
        "  m_ConvertCase int",
        "  m_CharacterRects vector",
        "    Array Array aligned",
        "      size int",
        "      data CharacterInfo v2",
        "        index unsigned int",
        "        uv Rectf v2",
        "          x float",
        "          y float",
        "          width float",
        "          height float",
        "        vert Rectf v2",
        "          x float",
        "          y float",
        "          width float",
        "          height float",
        "        advance float",
        "        flipped bool aligned",
        "  m_KerningValues map meta 1",
        "    Array Array meta 1",
        "      size int meta 1",
        "      data pair meta 1",
        "        first pair meta 1",
        "          first UInt16 meta 1",
        "          second UInt16 meta 1",
        "        second float meta 1",
        "  m_PixelScale float meta 1 aligned",
        "  m_FontData vector meta 1 aligned",
        "    Array Array meta 1 aligned",
        "      size int meta 1",
        "      data char meta 1",
        "  m_Ascent float meta 1",
        "  m_Descent float meta 1",
        "  m_DefaultStyle unsigned int meta 1",
        "  m_FontNames vector meta 1",
        "    Array Array meta 1 aligned",
        "      size int meta 1",
        "      data string meta 1",
        "        Array Array meta 1 aligned",
        "          size int meta 1",
        "          data char meta 1",
        "  m_FallbackFonts vector meta 1 aligned",
        "    Array Array meta 1 aligned",
        "      size int meta 1",
        "      data PPtr<Font> meta 1",
        "        m_FileID int meta 1",
        "        m_PathID SInt64 meta 1",
        "  m_FontRenderingMode int",
    };
    // The counts must agree before the loop, which indexes both lists by the same number.
    ASSERT_EQ(expected.size(), lines.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], lines[i]) << "node " << i;
}

// A glyph with no field left at its default, including the four that are not stored, so that a
// test can tell which ones survive. Its fractions are exact in binary, which allows plain equality
// after reading.
CharacterInfo Glyph(uint32_t index, float advance, bool flipped)
{
    CharacterInfo info;
    info.index = index;
    info.uv = Rectf(0.25f, 0.5f, 0.125f, -0.0625f);
    info.vert = Rectf(1.0f, 2.0f, 3.0f, -4.0f);
    info.advance = advance;
    info.flipped = flipped;
    info.size = 30;
    info.style = 2;
    info.scale = 2.0f;
    info.lastUsedInFrame = 9;
    return info;
}

TEST_F(FontTransferTest, StreamHolds44BytesPerGlyphAnd8PerKerningEntryAndDynamicFontsNone)
{
    Font* empty = MakeFont();
    // The length with no glyphs and no kerning; the later lengths are measured against it, so the
    // fixed fields need no counting.
    const size_t base = Write(*empty).size();

    Font* font = MakeFont();
    font->SetFontSize(16);
    font->GetImpl().m_CharacterRects.push_back(Glyph('A', 7.0f, false));
    font->GetImpl().m_CharacterRects.push_back(Glyph('B', 8.0f, true));
    font->GetImpl().m_KerningValues = {{{'A', 'V'}, -2.0f}};
    dynamic_array<uint8_t> bytes = Write(*font);
    // A glyph is 4 bytes of index, 16 of uv, 16 of vert, 4 of advance and 1 of flipped, 41 in all,
    // aligned to 44. A kerning entry is two 2-byte codes and a float, 8. The sum here is base +
    // 96.
    EXPECT_EQ(base + 2 * 44 + 8, bytes.size());

    Font* back = MakeFont();
    Read(*back, bytes);
    EXPECT_EQ(16, back->GetFontSize());
    ASSERT_EQ(2u, back->GetImpl().m_CharacterRects.size());
    // The second glyph is the telling one: if the 3 bytes of alignment after the first were not
    // skipped, all its fields would be shifted.
    const CharacterInfo& second = back->GetImpl().m_CharacterRects[1];
    EXPECT_EQ(uint32_t('B'), second.index);
    EXPECT_EQ(Rectf(0.25f, 0.5f, 0.125f, -0.0625f), second.uv);
    EXPECT_EQ(Rectf(1.0f, 2.0f, 3.0f, -4.0f), second.vert);
    EXPECT_EQ(8.0f, second.advance);
    EXPECT_TRUE(second.flipped);
    // What is not stored keeps the defaults.
    EXPECT_EQ(0, second.size);
    EXPECT_EQ(0, second.style);
    EXPECT_EQ(1.0f, second.scale);
    EXPECT_EQ(0, second.lastUsedInFrame);
    // The lookup gives a pointer, so null has to be ruled out before the value is read.
    ASSERT_NE(nullptr, back->GetKerningValue('A', 'V'));
    EXPECT_EQ(-2.0f, *back->GetKerningValue('A', 'V'));

    Font* dynamicFont = MakeFont();
    dynamicFont->GetImpl().m_ConvertCase = kDynamicFont;
    dynamicFont->GetImpl().m_CharacterRects.push_back(Glyph('A', 7.0f, false));
    dynamic_array<uint8_t> dynamicBytes = Write(*dynamicFont);
    // The glyph in memory leaves no trace: just the empty array's count is written, as for the
    // font without glyphs.
    EXPECT_EQ(base, dynamicBytes.size()) << "a dynamic font stores no glyphs";
}

TEST_F(FontTransferTest, FontSizeIsStoredAsAFloatAndReadBackTruncated)
{
    Font* font = MakeFont();
    // A negative whole number shows that the sign survives the way through -3.0. A size with a
    // fraction, 12.9 read as 12, is covered by OlderVersionsAreConverted.
    font->SetFontSize(-3);
    dynamic_array<uint8_t> bytes = Write(*font);
    Font* back = MakeFont();
    Read(*back, bytes);
    EXPECT_EQ(-3, back->GetFontSize());
}

class FontConvertingTest : public FontTransferTest
{
protected:
    // Loads the stored font into a new one by way of its own type tree, which carries the version
    // that selects the conversions.
    Font* ReadStored(StoredFont& stored)
    {
        TypeTree tree;
        BuildStoredTree(stored, tree);
        ConvertingRead read(tree, WriteToBytes(stored));
        Font* font = MakeFont();
        font->VirtualTransfer(read.reader);
        // The reader may stop before the end of the data, but must not run past it.
        EXPECT_LE(read.End(), read.Size());
        return font;
    }
};

TEST_F(FontConvertingTest, OlderVersionsAreConverted)
{
    // Below version 5 the stored descent of -3 is replaced by the ascent less the line spacing: 10
    // - 12 = -2. Version 1 also changes the line spacing, from 0.5 to 1.5, and the descent follows
    // the changed value: 10 - 1.5 = 8.5. Version 5 is taken as it is.
    struct Case
    {
        int32_t version;
        float lineSpacing, ascent, descent;
        float expectLineSpacing, expectDescent;
    } cases[] = {
        {5, 0.5f, 10.0f, -3.0f, 0.5f, -3.0f},
        {4, 12.0f, 10.0f, -3.0f, 12.0f, -2.0f},
        {2, 12.0f, 10.0f, -3.0f, 12.0f, -2.0f},
        {1, 0.5f, 10.0f, -3.0f, 1.5f, 8.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        StoredFont stored;
        stored.version = c.version;
        stored.lineSpacing = c.lineSpacing;
        stored.ascent = c.ascent;
        stored.descent = c.descent;
        // Cut to 12 in every version, not rounded to 13.
        stored.fontSize = 12.9f;
        stored.names = {"Family"};
        Font* font = ReadStored(stored);
        EXPECT_FLOAT_EQ(c.expectLineSpacing, font->GetLineSpacing());
        EXPECT_FLOAT_EQ(c.expectDescent, font->GetImpl().m_Descent);
        EXPECT_EQ(12, font->GetFontSize());
        ASSERT_EQ(1u, font->GetImpl().m_FontNames.size());
        EXPECT_STREQ("Family", font->GetImpl().m_FontNames[0].c_str());
    }
}

TEST_F(FontConvertingTest, Version3GridFontGetsItsCellsAndWidths)
{
    StoredFont stored;
    stored.version = 3;
    stored.gridFont = true;
    stored.countX = 16;
    stored.countY = 8;
    stored.asciiStartOffset = 32;
    // Widths are keyed by character code, while cells count from 0, so the start offset of 32
    // comes off: 49 belongs to cell 17. That code is listed twice on purpose.
    stored.widths = {{32 + 17, 0.5f}, {32 + 3, 0.25f}, {32 + 17, 0.75f}};
    Font* font = ReadStored(stored);
    const dynamic_array<CharacterInfo>& rects = font->GetImpl().m_CharacterRects;
    // One cell for each place in the 16 x 8 grid, with or without a width of its own.
    ASSERT_EQ(128u, rects.size());
    EXPECT_EQ(-16.0f, font->GetImpl().m_PixelScale);
    EXPECT_EQ(17u, rects[17].index);
    // Cell 17 is column 1 of row 1. Its x is 1/16 = 0.0625; rows are counted from the top but v
    // from the bottom, so its y is 1 - 2/8 = 0.75.
    EXPECT_FLOAT_EQ(0.0625f, rects[17].uv.x);
    EXPECT_FLOAT_EQ(0.75f, rects[17].uv.y);
    EXPECT_FLOAT_EQ(0.0625f, rects[17].uv.width);
    EXPECT_FLOAT_EQ(0.125f, rects[17].uv.height);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, -1.0f), rects[17].vert);
    EXPECT_EQ(0.75f, rects[17].advance) << "the last entry of a code wins";
    EXPECT_EQ(0.25f, rects[3].advance);
    // No width was stored for cell 4, so it keeps a full cell's advance.
    EXPECT_EQ(1.0f, rects[4].advance);
    // The last cell lies in row 7, at the bottom, where y comes to 0.
    EXPECT_FLOAT_EQ(0.875f - 0.125f * 7.0f, rects[127].uv.y);
}

TEST_F(FontConvertingTest, GridFontWithAnImpossibleGridIsRefused)
{
    struct Case
    {
        // Zero and negative sides are refused, and so are grids with too many cells: 300 x 300 is
        // 90000 and 65536 x 2 is 131072.
        int32_t x, y;
    } cases[] = {{0, 8}, {16, 0}, {-4, 8}, {16, -1}, {300, 300}, {65536, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y));
        StoredFont stored;
        stored.version = 3;
        stored.gridFont = true;
        stored.countX = c.x;
        stored.countY = c.y;
        LogCapture capture;
        Font* font = ReadStored(stored);
        EXPECT_TRUE(font->GetImpl().m_CharacterRects.empty());
        EXPECT_NE(std::string::npos, capture.Text().find("invalid grid")) << capture.Text();
        // A converted grid has a negative pixel scale, so a positive one shows that the refused
        // font was not half converted.
        EXPECT_GT(font->GetImpl().m_PixelScale, 0.0f);
    }
    // 256 x 256 gives exactly 65536 cells and is still accepted.
    StoredFont largest;
    largest.version = 3;
    largest.gridFont = true;
    largest.countX = 256;
    largest.countY = 256;
    EXPECT_EQ(65536u, ReadStored(largest)->GetImpl().m_CharacterRects.size());
}

TEST_F(FontConvertingTest, Version1GlyphsTakeTheirAdvanceFromTheQuadWidth)
{
    StoredFont stored;
    StoredGlyph glyph;
    // This static version is shared by all stored glyphs, so it has to be set before ReadStored
    // builds the tree, and together with the glyph's own version.
    StoredGlyph::s_Version = 1;
    glyph.version = 1;
    glyph.index = 65;
    glyph.vert = Rectf(0.0f, 0.0f, 9.0f, -10.0f);
    glyph.advance = 7.0f;
    stored.glyphs = {glyph};
    Font* font = ReadStored(stored);
    ASSERT_EQ(1u, font->GetImpl().m_CharacterRects.size());
    // The quad's width of 9 wins over the stored 7.
    EXPECT_EQ(9.0f, font->GetImpl().m_CharacterRects[0].advance);

    // The same glyph under version 2 keeps its stored 7, which shows that the version alone makes
    // the difference. It also leaves the static at 2.
    StoredGlyph::s_Version = 2;
    glyph.version = 2;
    stored.glyphs = {glyph};
    EXPECT_EQ(7.0f, ReadStored(stored)->GetImpl().m_CharacterRects[0].advance);
}

TEST_F(FontConvertingTest, DynamicFontsDropStoredGlyphs)
{
    StoredFont stored;
    stored.convertCase = kDynamicFont;
    StoredGlyph glyph;
    glyph.index = 65;
    stored.glyphs = {glyph, glyph};
    stored.names = {"A", "B"};
    Font* font = ReadStored(stored);
    EXPECT_TRUE(font->GetImpl().m_CharacterRects.empty());
    // In the font's tree the names come after the glyphs, so both arriving shows that dropping the
    // glyphs does not disturb the later fields.
    EXPECT_EQ(2u, font->GetImpl().m_FontNames.size());
}
} // namespace
