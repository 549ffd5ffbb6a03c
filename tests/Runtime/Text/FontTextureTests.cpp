/*
 * Checks the glyph texture of dynamic fonts, from the placing of cells to the bytes that reach the
 * graphics device. A test makes a font, asks for characters through Request, looks the cached
 * CharacterInfo up with Find, and compares its uv, vert and advance with numbers worked out from
 * FreeType's own rendering. The device object records uploads and pixels, so the tests see what
 * was really sent. Padding and spacing are changed before a font's first request, because cells
 * are placed while a request is served.
 */
#include "Runtime/Text/Font.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace TextRendering;

namespace
{
class FontTextureTest : public FontTest
{
protected:
    // Returns the first entry with this code and size, whatever its style, or null. The pointer
    // goes into m_CharacterRects, so the tests call this after their last Request on the font.
    static const CharacterInfo* Find(Font& font, uint32_t code, int32_t size)
    {
        for (const CharacterInfo& info : font.GetImpl().m_CharacterRects)
            if (info.index == code && info.size == size)
                return &info;
        return nullptr;
    }

    // Puts one entry into the shared generator cache so that a test can see a rebuild empty it.
    // The count of exactly 1 also requires the cache to be empty beforehand.
    static void CacheOneGenerator(Font& font)
    {
        const UTF16String text("a", kMemTempAlloc);
        TextMeshGenerator::Get(text, &font, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255), 16, 0.0f, 4.0f, 1.0f,
                               1.0f, 0);
        ASSERT_EQ(1u, TextMeshGenerator::GetCacheSize());
    }

    // Passes the text on with a scale of 1. A size of 0 stands for the font's own size, and false
    // comes back when the glyphs could not all be placed.
    bool Request(Font& font, const std::u16string& text, int32_t size, uint32_t style = 0,
                 const std::vector<FormatChange>* changes = nullptr)
    {
        const std::vector<UTF16> units = Utf16(text);
        return font.RequestCharactersInTexture(units.data(), int32_t(units.size()), size, style, changes, 1.0f);
    }

    // The glyph's pixels in the device's texture equal FreeType's bitmap,
    // mirrored across the anti-diagonal when stored flipped.
    void ExpectGlyphPixels(Font& font, const char* path, uint32_t code, int32_t size)
    {
        SCOPED_TRACE(std::to_string(code) + " at " + std::to_string(size));
        const CharacterInfo* info = Find(font, code, size);
        ASSERT_NE(nullptr, info);
        const ReferenceGlyph reference = RenderReference(path, code, size);
        const int d = font.GetImpl().m_CharacterPadding;
        const int W = int(font.GetImpl().m_TexWidth), H = int(font.GetImpl().m_TexHeight);
        // A flipped glyph swaps its sides in the texture: a dash of 20 x 2 pixels takes 2 columns
        // and 20 rows, plus the padding on both sides.
        const int gw = info->flipped ? reference.rows : reference.width;
        const int gh = info->flipped ? reference.width : reference.rows;
        // The comparison is strict, so a glyph as wide as it is tall stays upright.
        EXPECT_EQ(reference.rows < reference.width, info->flipped);
        EXPECT_FLOAT_EQ(float(gw + 2 * d) / float(W), info->uv.width);
        EXPECT_FLOAT_EQ(-float(gh + 2 * d) / float(H), info->uv.height);
        const int x = int(std::lround(info->uv.x * float(W)));
        // The uv height is negative, so uv.y marks the end of the cell and its first row lies one
        // cell height before it. With padding 1 and 12 glyph rows the cell is 14 high; a uv.y of
        // 14/256 gives row 14 - 14 = 0.
        const int y = int(std::lround(info->uv.y * float(H))) - (gh + 2 * d);
        // The device must hold a texture of the font's present width, or the positions worked out
        // above would address other pixels.
        ASSERT_EQ(W, device.width);
        for (int j = 0; j < reference.rows; ++j)
            for (int i = 0; i < reference.width; ++i)
            {
                // Both axes are reversed as well as swapped. For a glyph 4 wide and 2 high, pixel
                // (0, 0) lands in column 1, row 3, and pixel (3, 1) in column 0, row 0.
                const int column = info->flipped ? reference.rows - 1 - j : i;
                const int row = info->flipped ? reference.width - 1 - i : j;
                ASSERT_EQ(reference.pixels[size_t(j) * reference.width + i], device.At(x + d + column, y + d + row))
                    << i << "," << j;
            }
        // FreeType counts advances in 64ths of a pixel; the font keeps whole pixels, rounded to
        // nearest. 600 is 9.375 pixels and becomes 9.
        EXPECT_EQ(std::floor(float(reference.advance) / 64.0f + 0.5f), info->advance);
    }
};

TEST_F(FontTextureTest, FreshFontHasA256TextureInFourBlocksClearedOnTheDevice)
{
    Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
    EXPECT_EQ(256u, font->GetImpl().m_TexWidth);
    EXPECT_EQ(256u, font->GetImpl().m_TexHeight);
    // Blocks of 128 split the 256 x 256 texture into two columns and two rows.
    EXPECT_EQ(128u, font->GetImpl().m_BlockSize);
    EXPECT_EQ(0u, font->GetImpl().m_BlockIndex);
    auto* texture = static_cast<Texture2D*>(font->GetTexture().Resolve());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
    EXPECT_FALSE(texture->GetIsReadable());
    // One upload over the whole area does the clearing; the texture keeps no readable copy, so the
    // zeros are checked on the device.
    ASSERT_EQ(1u, device.subUploads.size());
    EXPECT_EQ(256, device.subUploads[0].width);
    EXPECT_EQ(256, device.subUploads[0].height);
    EXPECT_EQ(kFontTextureGraphicsFormat, device.subUploads[0].format);
    for (uint8_t value : device.pixels)
        ASSERT_EQ(0, value);
    EXPECT_EQ(1, s_Notifications) << "a loaded font tells scripts once";
}

TEST_F(FontTextureTest, GlyphBytesInTheTextureEqualFreeTypesBitmaps)
{
    Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
    // U+2014 is wider than tall and is stored on its side.
    ASSERT_TRUE(Request(*font, u"Ag\u2014W|", 32));
    for (uint32_t code : {uint32_t('A'), uint32_t('g'), 0x2014u, uint32_t('W'), uint32_t('|')})
        ExpectGlyphPixels(*font, kDejaVuSansPath, code, 32);
    EXPECT_TRUE(Find(*font, 0x2014, 32)->flipped);
    EXPECT_FALSE(Find(*font, '|', 32)->flipped);
    // This covers the clearing upload too, not just those of the glyphs.
    for (const FontTextureDevice::SubUpload& upload : device.subUploads)
        EXPECT_EQ(kFontTextureGraphicsFormat, upload.format);
}

TEST_F(FontTextureTest, GlyphsAfterAMetricsQueryAtAnotherSizeKeepTheirOwnSize)
{
    Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
    ASSERT_TRUE(Request(*font, u"A", 32));
    // Reading the metrics again sizes the same face to the font's 16
    // pixels; the next glyphs of the earlier size must not be drawn at 16.
    font->GetImpl().m_Ascent = 0.0f;
    font->LoadFontData();
    // Proves that the metrics were read again after being zeroed. Without that the face would
    // never have been resized and the test would show nothing.
    ASSERT_NE(0.0f, font->GetImpl().m_Ascent);
    ASSERT_TRUE(Request(*font, u"BW", 32));
    for (uint32_t code : {uint32_t('A'), uint32_t('B'), uint32_t('W')})
        ExpectGlyphPixels(*font, kDejaVuSansPath, code, 32);
}

TEST_F(FontTextureTest, StoredPaddingAndSpacingOutsideTheirRangeKeepCellsInside)
{
    // Below 0 counts as 0; a cell no texture can hold ends in the size limit.
    Font* negative = MakeDynamicFont(kDejaVuSansPath, 16);
    negative->GetImpl().m_CharacterPadding = -7;
    negative->GetImpl().m_CharacterSpacing = -3;
    ASSERT_TRUE(Request(*negative, u"l", 16));
    const CharacterInfo* ell = Find(*negative, 'l', 16);
    ASSERT_NE(nullptr, ell);
    // The cell is as wide as the bare glyph, so the -7 added nothing and took nothing away.
    EXPECT_EQ(float(RenderReference(kDejaVuSansPath, 'l', 16).width) / 256.0f, ell->uv.width);

    struct Case
    {
        // Sums that leave 32 bits: twice 2147483000 and twice 1 << 30 both pass 2147483647, while
        // a spacing of 2147483000 alone stays just below it.
        int32_t padding, spacing;
    } cases[] = {{2147483000, 0}, {0, 2147483000}, {1 << 30, 1 << 30}};
    // Growing up to the limit is all the same here: a small one.
    GetGraphicsCaps().maxTextureSize = 512;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.padding) + " " + std::to_string(c.spacing));
        Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
        font->GetImpl().m_CharacterPadding = c.padding;
        font->GetImpl().m_CharacterSpacing = c.spacing;
        LogCapture capture;
        EXPECT_FALSE(Request(*font, u"l", 16));
        EXPECT_NE(std::string::npos, capture.Text().find("Failed to update dynamic font")) << capture.Text();
        EXPECT_EQ(nullptr, Find(*font, 'l', 16));
    }
}

TEST_F(FontTextureTest, CellsTakeCornersInOrderWithPaddingAndSpacing)
{
    struct Case
    {
        int32_t padding, spacing;
    } cases[] = {{1, 0}, {2, 3}, {0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.padding) + " " + std::to_string(c.spacing));
        Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
        font->GetImpl().m_CharacterPadding = c.padding;
        font->GetImpl().m_CharacterSpacing = c.spacing;
        // What a cell takes up beyond its glyph in each direction. The cases give 2, 7 and 0.
        const int space = 2 * c.padding + c.spacing;
        // One glyph per request fixes the order in which the cells are placed, on which all the
        // positions below depend.
        ASSERT_TRUE(Request(*font, u" ", 16));
        ASSERT_TRUE(Request(*font, u"|", 16));
        ASSERT_TRUE(Request(*font, u"l", 16));
        const CharacterInfo* blank = Find(*font, ' ', 16);
        ASSERT_NE(nullptr, blank);
        // A space has no pixels, so its cell is padding alone, and spacing is left out of the uv.
        // With padding 2 and spacing 3 it takes 7 pixels, but its uv is 4 wide and its quad starts
        // at (-2, 2).
        EXPECT_FLOAT_EQ(float(space - c.spacing) / 256.0f, blank->uv.width);
        EXPECT_FLOAT_EQ(float(2 * c.padding) / 256.0f, blank->uv.y);
        EXPECT_FLOAT_EQ(-float(c.padding), blank->vert.x);
        EXPECT_FLOAT_EQ(float(c.padding), blank->vert.y);
        EXPECT_FLOAT_EQ(float(2 * c.padding), blank->vert.width);
        // A glyph without pixels still moves the pen, so its advance must come from FreeType and
        // not from the cell.
        EXPECT_EQ(std::floor(float(RenderReference(kDejaVuSansPath, ' ', 16).advance) / 64.0f + 0.5f), blank->advance);
        const CharacterInfo* bar = Find(*font, '|', 16);
        const CharacterInfo* ell = Find(*font, 'l', 16);
        ASSERT_NE(nullptr, bar);
        ASSERT_NE(nullptr, ell);
        if (space == 0)
        {
            // The empty cell leaves the corner (0, 0) to the bar.
            EXPECT_EQ(0.0f, bar->uv.x);
            continue;
        }
        // Corners (0, s) and (s, 0) tie on x + y; the smaller x comes first.
        EXPECT_EQ(0.0f, bar->uv.x);
        const int barHeight = int(std::lround(-bar->uv.height * 256.0f));
        // The bar starts at row s, below the blank cell. Its uv height already includes the
        // padding, so its end is simply s plus that height.
        EXPECT_EQ(space + barHeight, int(std::lround(bar->uv.y * 256.0f)));
        // The search resumes after the bar's corner at (s, 0), where the bar
        // is in the way; the corner right of the bar takes it, slid up to 0.
        const int barWidth = int(std::lround(bar->uv.width * 256.0f)) + c.spacing;
        EXPECT_EQ(barWidth, int(std::lround(ell->uv.x * 256.0f)));
        const int ellHeight = int(std::lround(-ell->uv.height * 256.0f));
        EXPECT_EQ(ellHeight, int(std::lround(ell->uv.y * 256.0f)));
    }
}

TEST_F(FontTextureTest, ControlCodesAndMarkupAreNeverRendered)
{
    Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
    // A request made up of control codes succeeds and leaves the cache empty.
    ASSERT_TRUE(Request(*font, u"\t\n\r\x1f", 16));
    EXPECT_TRUE(font->GetImpl().m_CharacterRects.empty());

    // The offsets count the tags in the string below: the size tag covers 0 to 8, A is 9, the bold
    // tag 10 to 12, B is 13, and the closing tags start at 14 and 18. Each skipCount is the length
    // of its tag, so a changed string needs new numbers.
    FormatChange open;
    open.start = 0;
    open.skipCount = 9;
    open.flags = kFormatSize;
    open.format.size = 20;
    FormatChange bold;
    bold.start = 10;
    bold.skipCount = 3;
    bold.flags = kFormatBold;
    FormatChange close;
    close.start = 14;
    close.skipCount = 4;
    close.flags = kFormatClose;
    FormatChange closeSize = close;
    closeSize.start = 18;
    closeSize.skipCount = 7;
    const std::vector<FormatChange> changes = {open, bold, close, closeSize};
    ASSERT_TRUE(Request(*font, u"<size=20>A<b>B</b></size>C", 0, 0, &changes));
    const dynamic_array<CharacterInfo>& rects = font->GetImpl().m_CharacterRects;
    // Just A, B and C are cached; the letters inside the tags are skipped.
    ASSERT_EQ(3u, rects.size());
    ASSERT_NE(nullptr, Find(*font, 'A', 20));
    EXPECT_EQ(0, Find(*font, 'A', 20)->style);
    ASSERT_NE(nullptr, Find(*font, 'B', 20));
    // Bold sets no size of its own, so B keeps the 20 of the tag around it.
    EXPECT_EQ(1, Find(*font, 'B', 20)->style);
    // Both closes have been applied here, which brings back the requested size 0, that is the
    // font's 16.
    ASSERT_NE(nullptr, Find(*font, 'C', 16));
}

TEST_F(FontTextureTest, AFullBlockMovesToTheNextBlock)
{
    Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
    // Each 'W' at 100 fills most of a 128 block.
    ASSERT_TRUE(Request(*font, u"W", 100));
    ASSERT_TRUE(Request(*font, u"M", 100));
    ASSERT_TRUE(Request(*font, u"H", 100));
    EXPECT_EQ(0.0f, Find(*font, 'W', 100)->uv.x);
    // Blocks are filled along the row first: M starts at 128 of 256, and H wraps to the left edge
    // of the second row.
    EXPECT_FLOAT_EQ(0.5f, Find(*font, 'M', 100)->uv.x);
    EXPECT_EQ(0.0f, Find(*font, 'H', 100)->uv.x);
    // uv.y is the end of the cell, so for a cell that starts at row 128 it lies beyond one half.
    EXPECT_GT(Find(*font, 'H', 100)->uv.y, 0.5f);
    EXPECT_EQ(2u, font->GetImpl().m_BlockIndex);
    ExpectGlyphPixels(*font, kDejaVuSansPath, 'H', 100);
}

TEST_F(FontTextureTest, GrowthAlternatesHeightAndWidth)
{
    Font* font = MakeFont();
    font->GetImpl().m_ConvertCase = kDynamicFont;
    struct Step
    {
        uint32_t glyph, width, height, block;
    } steps[] = {
        {10, 256, 512, 64}, {5, 512, 512, 64}, {40, 512, 1024, 256}, {1, 1024, 1024, 256}, {1000, 1024, 2048, 1024}};
    // Each step grows the texture left by the one before, so the order of the table matters. A
    // square gets taller and a tall one gets wider: 256 x 256, 256 x 512, 512 x 512. The last
    // step's block of 1024 holds a glyph of 1000 and spans the full width.
    for (const Step& step : steps)
    {
        font->GrowTexture(step.glyph);
        EXPECT_EQ(step.width, font->GetImpl().m_TexWidth);
        EXPECT_EQ(step.height, font->GetImpl().m_TexHeight);
        EXPECT_EQ(step.block, font->GetImpl().m_BlockSize);
    }
}

TEST_F(FontTextureTest, OverflowingRequestsOfOneFrameKeepTheFirstGlyphsAndNotifyOnce)
{
    Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
    // Loading the font has already notified once, so the count starts afresh.
    s_Notifications = 0;
    CacheOneGenerator(*font);
    // At 120 every glyph takes a block of its own: four fit.
    ASSERT_TRUE(Request(*font, u"AB", 120));
    EXPECT_EQ(0, s_Notifications);
    // Seven glyphs in total pass the four blocks, so the texture has to grow while A and B are
    // still in use.
    ASSERT_TRUE(Request(*font, u"CDEFG", 120));
    EXPECT_EQ(1, s_Notifications);
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize()) << "the rebuild clears the generators";
    EXPECT_GT(font->GetImpl().m_TexWidth * font->GetImpl().m_TexHeight, 256u * 256u);
    // A and B are checked again at their new places, since a rebuild must draw the earlier glyphs
    // of the frame too.
    for (uint32_t code : {'A', 'B', 'C', 'D', 'E', 'F', 'G'})
        ExpectGlyphPixels(*font, kDejaVuSansPath, code, 120);
}

TEST_F(FontTextureTest, TooLargeLogsWithTheNameAndKeepsPackingInsideTheTexture)
{
    // A limit between sizes: the texture stays 256 x 256 while the
    // planned size passes the limit.
    GetGraphicsCaps().maxTextureSize = 300;
    Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
    font->SetName("Big Font");
    const std::string message = "Failed to update dynamic font (Big Font) texture; all the needed characters do not "
                                "fit onto a single texture (max size 300). Try using less text or a smaller font size.";
    // The second attempt must fail just like the first: one message again, and no change of size
    // left behind by the failed growth.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        LogCapture capture;
        EXPECT_FALSE(Request(*font, u"ABCDEFGHIJ", 120));
        EXPECT_EQ(1, CountOccurrences(capture.Text(), message)) << capture.Text();
        EXPECT_EQ(256u, font->GetImpl().m_TexWidth);
        EXPECT_EQ(256u, font->GetImpl().m_TexHeight);
    }
    // What fits is still packed inside the real texture (the device checks).
    EXPECT_TRUE(Request(*font, u"z", 16));
    ExpectGlyphPixels(*font, kDejaVuSansPath, 'z', 16);
}

TEST_F(FontTextureTest, TexturesAreReinitialisedAtEveryRebuildOnTheMobileRenderers)
{
    struct Case
    {
        int renderer;
        bool everyRebuild;
    } cases[] = {{8, true}, {11, true}, {16, true}, {17, true}, {4, false}, {0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        device.SetRendererForTest(c.renderer);
        Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
        // Read after the font is made, so that uploads from its creation do not count.
        const int before = device.fullUploads;
        // Two resets tell a renderer that uploads in full every time (2) from one that never does
        // (0); a single upload at the first reset alone would fail both.
        ASSERT_TRUE(font->ResetCachedTexture());
        ASSERT_TRUE(font->ResetCachedTexture());
        EXPECT_EQ(c.everyRebuild ? 2 : 0, device.fullUploads - before);
    }
}

TEST_F(FontTextureTest, RebuildAllResetsEveryFontAndClearsOnce)
{
    Font* first = MakeDynamicFont(kDejaVuSansPath, 16);
    Font* second = MakeDynamicFont(kLiberationSansPath, 16);
    ASSERT_TRUE(Request(*first, u"abc", 16));
    ASSERT_TRUE(Request(*second, u"xyz", 16));
    s_Notifications = 0;
    CacheOneGenerator(*first);
    // Works on all the loaded fonts at once, without being handed either of them.
    RebuildAllFontTextures();
    EXPECT_TRUE(first->GetImpl().m_CharacterRects.empty());
    EXPECT_TRUE(second->GetImpl().m_CharacterRects.empty());
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(0, s_Notifications) << "a device rebuild does not tell scripts";
    // The emptied font must still take requests and place its glyphs anew.
    ASSERT_TRUE(Request(*first, u"a", 16));
    EXPECT_NE(nullptr, Find(*first, 'a', 16));
}
} // namespace
