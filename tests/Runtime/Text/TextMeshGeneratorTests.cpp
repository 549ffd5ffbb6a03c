/*
 * Lays out short strings with a font of exact metrics and checks the resulting mesh, carets, rect
 * and cache by hand-computed numbers. Requests mostly go through the fixture's Get, which fills in
 * the arguments a test does not care about; Positions, Triangles, CaretX and CaretY then read the
 * generator it returns. Characters, carets and quads share one index: character i owns caret i and
 * the vertices from 4 * i, and markup characters count too. Generators live in a static cache
 * shared by the requests of a test, so pointer equality tells whether a request was answered from
 * it.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace TextRendering;

namespace
{
const ColorRGBA32 kWhite(255, 255, 255, 255);

// A static font whose glyphs are exact: size 10, ascent 8, descent -2, line
// spacing 12; every printable character advances 5 ('W' 9), a blank 3.
class TextLayoutTest : public FontTest
{
protected:
    // Fills the font by hand instead of loading a file, so that the expected positions can be
    // worked out on paper. The character rects have to be complete before BuildCharacterCache runs
    // at the end.
    void SetUp() override
    {
        FontTest::SetUp();
        m_Font = MakeFont("Grid");
        m_Font->SetFontSize(10);
        m_Font->SetLineSpacing(12.0f);
        FontImpl& impl = m_Font->GetImpl();
        impl.m_Ascent = 8.0f;
        impl.m_Descent = -2.0f;
        for (uint32_t code = 32; code < 127; ++code)
        {
            CharacterInfo info;
            info.index = code;
            info.advance = code == ' ' ? 3.0f : code == 'W' ? 9.0f : 5.0f;
            // The rect starts 8 above the baseline and its height is negative, so it reaches down
            // to -2: exactly the ascent and descent, 10 in total. The blank has an empty rect and
            // so moves the pen without a visible quad.
            info.vert = code == ' ' ? Rectf() : Rectf(0.0f, 8.0f, 4.0f, -10.0f);
            info.uv = Rectf(float(code) / 128.0f, 0.5f, 1.0f / 128.0f, -0.25f);
            impl.m_CharacterRects.push_back(info);
        }
        m_Font->BuildCharacterCache();
    }

    // The order of these parameters differs from that of TextMeshGenerator::Get: alignment and
    // wrap come first because the tests vary them most, while the anchor follows the scale. A wrap
    // of 0 turns wrapping off.
    TextMeshGenerator* Get(const std::string& text, int32_t alignment = 0, float wrap = 0.0f, bool rich = false,
                           ColorRGBA32 color = kWhite, float pixelsPerPoint = 1.0f, int32_t anchor = 0,
                           bool pixelCorrect = false, float tabSize = 4.0f)
    {
        const UTF16String utf16(text.c_str(), kMemTempAlloc);
        // The 0 after the colour is the font size and the last 0 the style; both mean no override,
        // which keeps the static font from logging its warning.
        return TextMeshGenerator::Get(utf16, m_Font, anchor, alignment, rich, pixelCorrect, color, 0, wrap, tabSize,
                                      1.0f, pixelsPerPoint, 0);
    }

    // Four vertices belong to a character: the first is the top left corner, the second lies on
    // the right edge, and the third and fourth lie on the bottom edge. Character 3 therefore
    // starts at vertex 12.
    static std::vector<Vector3f> Positions(const TextMeshGenerator& generator)
    {
        std::vector<Vector3f> positions(generator.GetMesh()->GetVertexCount());
        generator.GetMesh()->GetVertices(positions.data());
        return positions;
    }
    // Six indices make a drawn glyph, so the size divided by 6 is the number of glyphs in that
    // submesh. Blanks, line feeds and valid tags have vertices but no indices.
    static std::vector<int32_t> Triangles(const TextMeshGenerator& generator, uint32_t subMesh)
    {
        dynamic_array<int32_t> triangles(kMemTempAlloc);
        generator.GetMesh()->GetTriangles(subMesh, triangles);
        return std::vector<int32_t>(triangles.begin(), triangles.end());
    }
    // Caret i stands before character i; the caret after the last character belongs to the line
    // feed that layout appends. CaretY is the top of the line, not its baseline.
    static float CaretX(const TextMeshGenerator& generator, size_t i) { return generator.GetCursorPositions()[i].x; }
    static float CaretY(const TextMeshGenerator& generator, size_t i) { return generator.GetCursorPositions()[i].y; }

    Font* m_Font = nullptr;
};

// The count of 8 at the end is made up of "abc", "abd", the red one, the one at scale 2, two with
// NaN, "xyz" and "q". The other requests were answered from the cache.
TEST_F(TextLayoutTest, CacheMatchesExactRequestsOnly)
{
    TextMeshGenerator* first = Get("abc");
    EXPECT_EQ(first, Get("abc"));
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
    EXPECT_NE(first, Get("abd"));
    EXPECT_NE(first, Get("abc", 0, 0.0f, false, ColorRGBA32(255, 0, 0, 255)));
    EXPECT_NE(first, Get("abc", 0, 0.0f, false, kWhite, 2.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal to itself, so such a request misses even the entry it has just made,
    // and every repeat adds another generator.
    TextMeshGenerator* withNan = Get("abc", 0, 0.0f, false, kWhite, nan);
    EXPECT_NE(withNan, Get("abc", 0, 0.0f, false, kWhite, nan)) << "a NaN never matches";
    // The entry was made with alignment 2 and anchor 0. Asking with kAnyTextAnchor finds it
    // although the alignment passed is 0, so neither value takes part in that match.
    TextMeshGenerator* right = Get("xyz", 2);
    EXPECT_EQ(right, Get("xyz", 0, 0.0f, false, kWhite, 1.0f, kAnyTextAnchor)) << "anchor 9 takes any";
    // The alignment is derived from the column of the anchor: 5 % 3 = 2, which is right alignment.
    TextMeshGenerator* column = Get("q", kAnchorColumnAlignment, 0.0f, false, kWhite, 1.0f, 5);
    EXPECT_EQ(2, column->GetAlignment());
    const size_t count = TextMeshGenerator::GetCacheSize();
    EXPECT_EQ(8u, count);
    TextMeshGenerator::ClearCache();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

// Generators unused for more than five frames go; a later request for the
// same text makes a new one and never finds the released one, while the
// generators still in use are found as before.
TEST_F(TextLayoutTest, ReleasedGeneratorsAreNotFoundAgain)
{
    // Age is counted in frames, so the test installs its own time manager and steps it by hand.
    TimeManager* time = NewTestObject<TimeManager>();
    SetGameManager(kManagerTimeManager, time);
    time->Reset();
    TextMeshGenerator* stale = Get("old");
    // The entries for "old" differ in alignment alone, so released and kept generators share the
    // same text. This checks that removing some of them leaves the lookup of the others intact.
    TextMeshGenerator* staleTwin = Get("old", 1);
    // Six updates put both old generators six frames behind, one more than the five that are
    // tolerated. The next two requests are made in the current frame and so survive the release.
    for (int frame = 0; frame < 6; ++frame)
        time->Update();
    TextMeshGenerator* fresh = Get("new");
    TextMeshGenerator* sameTextKept = Get("old", 2);
    TextMeshGenerator::ReleaseUnused();
    EXPECT_EQ(2u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(fresh, Get("new"));
    EXPECT_EQ(sameTextKept, Get("old", 2));
    TextMeshGenerator* again = Get("old");
    EXPECT_EQ(3u, TextMeshGenerator::GetCacheSize()) << "made again, not found among the released";
    EXPECT_EQ(0, again->GetAlignment());
    (void)stale;
    (void)staleTwin;
    TextMeshGenerator::ClearCache();
    // The slot is emptied before the manager is destroyed, so that nothing can reach the dead
    // object through it.
    SetGameManager(kManagerTimeManager, nullptr);
    DestroySingleObject(time);
}

// Calls TextMeshGenerator::Get directly because the helper passes no size or style. The first call
// makes the generator and logs; the second finds it and stays silent. The plain request finds it
// as well, so the overrides are dropped before the cache is searched.
TEST_F(TextLayoutTest, StaticFontOverridesWarnOncePerNewGenerator)
{
    const UTF16String text("ab", kMemTempAlloc);
    LogCapture capture;
    TextMeshGenerator* a = TextMeshGenerator::Get(text, m_Font, 0, 0, false, false, kWhite, 30, 0, 4, 1, 1, 2);
    TextMeshGenerator* b = TextMeshGenerator::Get(text, m_Font, 0, 0, false, false, kWhite, 30, 0, 4, 1, 1, 2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, Get("ab")) << "size and style are ignored for a static font";
    EXPECT_EQ(1,
              CountOccurrences(capture.Text(), "Font size and style overrides are only supported for dynamic fonts."));
}

// The appended line feed supplies the single quad, which has four vertices and no indices. The
// rect is 0 wide but keeps the height of one line, 8 + 2 = 10, so a caret in an empty field has a
// height.
TEST_F(TextLayoutTest, EmptyTextIsOneEmptyQuadOfOneLine)
{
    TextMeshGenerator* generator = Get("");
    ASSERT_NE(nullptr, generator->GetMesh());
    EXPECT_EQ(4u, generator->GetMesh()->GetVertexCount());
    EXPECT_EQ(1u, generator->GetMesh()->GetSubMeshCount());
    EXPECT_TRUE(Triangles(*generator, 0).empty());
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 10.0f), generator->GetRect());
}

TEST_F(TextLayoutTest, LinesCaretsAndBounds)
{
    TextMeshGenerator* generator = Get("ab\ncd");
    const Mesh& mesh = *generator->GetMesh();
    // Five characters and the appended line feed make 6 * 4 = 24 vertices.
    EXPECT_EQ(24u, mesh.GetVertexCount());
    // Line 1's baseline at the ascent (8), line 2 one line spacing lower (20).
    EXPECT_EQ(0.0f, CaretX(*generator, 0));
    EXPECT_EQ(0.0f, CaretY(*generator, 0));
    EXPECT_EQ(5.0f, CaretX(*generator, 1));
    EXPECT_EQ(0.0f, CaretX(*generator, 3));
    EXPECT_EQ(12.0f, CaretY(*generator, 3));
    EXPECT_EQ(10.0f, CaretX(*generator, 5)) << "the virtual line feed ends the text";
    const std::vector<Vector3f> positions = Positions(*generator);
    // 'c' (character 3): top at baseline 20 - 8, bottom at 20 + 2, 4 wide.
    EXPECT_EQ(Vector3f(0, 12, 0).y, positions[12].y);
    EXPECT_EQ(22.0f, positions[14].y);
    EXPECT_EQ(4.0f, positions[13].x);
    // The height is one line spacing plus the height of the last line, 12 + 10 = 22, not two line
    // spacings. The width is that of two characters, 2 * 5.
    EXPECT_EQ(Rectf(0.0f, 0.0f, 10.0f, 22.0f), generator->GetRect());
    EXPECT_EQ(4u * 6u, Triangles(*generator, 0).size());
    const AABB& bounds = mesh.GetLocalAABB();
    EXPECT_EQ(5.0f, bounds.m_Center.x);
    // The extent is half the size, so a height of 22 gives 11.
    EXPECT_EQ(11.0f, bounds.m_Extent.y);
}

TEST_F(TextLayoutTest, TabsStopAtMultiplesOfTheTabDistance)
{
    // Blank advance 3, tab size 4: stops every 12.
    TextMeshGenerator* generator = Get("a\tb\t\tc");
    // The first tab starts at 5, where "a" ends, and runs to the stop at 12; caret 2 is the
    // position of "b" after it.
    EXPECT_EQ(12.0f, CaretX(*generator, 2));
    EXPECT_EQ(17.0f, CaretX(*generator, 3));
    EXPECT_EQ(24.0f, CaretX(*generator, 4)) << "b ends at 17: the next stops are 24 and 36";
    EXPECT_EQ(36.0f, CaretX(*generator, 5));
    // A tab exactly on a stop moves to the next one.
    TextMeshGenerator* onStop = Get("\t\tx");
    EXPECT_EQ(12.0f, CaretX(*onStop, 1));
    EXPECT_EQ(24.0f, CaretX(*onStop, 2));
}

TEST_F(TextLayoutTest, WrapBreaksLongWordsAndKeepsBlanksAtTheLineEnd)
{
    // Width 22: "aaa bbb" puts "bbb" on line 2; the blank stays on line 1.
    TextMeshGenerator* words = Get("aaa bbb", 0, 22.0f);
    EXPECT_EQ(0.0f, CaretY(*words, 3));
    EXPECT_EQ(0.0f, CaretX(*words, 4));
    EXPECT_EQ(12.0f, CaretY(*words, 4));
    // One word wider than the line breaks between characters.
    TextMeshGenerator* word = Get("aaaaaaa", 0, 16.0f);
    // Three characters take 15 of the 16 units and a fourth would need 20, so lines start at
    // characters 3 and 6.
    EXPECT_EQ(12.0f, CaretY(*word, 3));
    EXPECT_EQ(0.0f, CaretX(*word, 3));
    EXPECT_EQ(24.0f, CaretY(*word, 6));
    // Blanks never wrap, however many.
    TextMeshGenerator* blanks = Get("a          b", 0, 16.0f);
    EXPECT_EQ(0.0f, CaretY(*blanks, 10));
    EXPECT_EQ(12.0f, CaretY(*blanks, 11));
}

// Lines are laid out around x 0, which is their left edge, their centre or their right edge for
// alignments 0, 1 and 2. With a width of 15 the first caret is at 0, -7.5 or -15, and the rect
// moves with it.
TEST_F(TextLayoutTest, AlignmentPlacesLineEdgesAtZero)
{
    struct Case
    {
        int32_t alignment;
        float firstLeft;
        float rectX;
    } cases[] = {{0, 0.0f, 0.0f}, {1, -7.5f, -7.5f}, {2, -15.0f, -15.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        TextMeshGenerator* generator = Get("abc", c.alignment);
        EXPECT_EQ(c.firstLeft, CaretX(*generator, 0));
        EXPECT_EQ(c.rectX, generator->GetRect().x);
        EXPECT_EQ(15.0f, generator->GetRect().width);
    }
    // Right alignment: the blank before a wrap does not count, the one before
    // a line feed does.
    TextMeshGenerator* wrapped = Get("aaa bbb", 2, 22.0f);
    // Three letters are 15 wide; the line feed case below adds the blank and gives 15 + 3 = 18.
    EXPECT_EQ(-15.0f, CaretX(*wrapped, 0));
    TextMeshGenerator* fed = Get("aaa \nbbb", 2);
    EXPECT_EQ(-18.0f, CaretX(*fed, 0));
}

// A blank between two characters does not hide their pair, and the order within the pair counts:
// "VA" keeps its full advance of 5. In "A V" the V is character 2, hence vertex 8.
TEST_F(TextLayoutTest, KerningAppliesAcrossBlanksByExactPair)
{
    m_Font->GetImpl().m_KerningValues = {{{'A', 'V'}, -2.0f}};
    TextMeshGenerator* pair = Get("AV");
    EXPECT_EQ(3.0f, Positions(*pair)[4].x);
    TextMeshGenerator* across = Get("A V");
    EXPECT_EQ(6.0f, Positions(*across)[8].x) << "5 + 3 - 2";
    TextMeshGenerator* other = Get("VA");
    EXPECT_EQ(5.0f, Positions(*other)[4].x);
}

// The glyph rect spans 0 to 4 across and 0 to 10 down with the baseline at 8. A padding of 0
// pushes its edges out by 0.5, giving -0.5 to 4.5 and -0.5 to 10.5.
TEST_F(TextLayoutTest, ZeroPaddingGrowsQuadsByHalfAPixelAndTexelsByHalf)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(128, 64, kTexFormatAlpha8, 0, 1, 1, 0));
    m_Font->SetTexture(PPtr<Texture>(texture));
    m_Font->GetImpl().m_CharacterPadding = 0;
    TextMeshGenerator* generator = Get("a");
    const std::vector<Vector3f> positions = Positions(*generator);
    EXPECT_EQ(-0.5f, positions[0].x);
    EXPECT_EQ(4.5f, positions[1].x);
    EXPECT_EQ(-0.5f, positions[0].y);
    EXPECT_EQ(10.5f, positions[3].y);
}

// The y picks the line and the x the nearest caret on it. Both lines have carets at 0, 5, 10, 15
// and 20, with indices 0 to 4 and 5 to 9. So x 8 is nearer to 10 than to 5 and gives 2, and x 12
// on the second line gives 7. Points outside the text fall back to the closest line and caret.
TEST_F(TextLayoutTest, CursorIndexAtPositionFindsTheNearestCaret)
{
    TextMeshGenerator* generator = Get("abcd\nefgh");
    const Rectf rect(0, 0, 100, 100);
    struct Case
    {
        float x, y;
        int32_t index;
    } cases[] = {{0.0f, 4.0f, 0},  {6.0f, 4.0f, 1},   {8.0f, 4.0f, 2},    {30.0f, 4.0f, 4},
                 {1.0f, 16.0f, 5}, {12.0f, 16.0f, 7}, {100.0f, 16.0f, 9}, {-5.0f, -5.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, generator->GetCursorIndexAtPosition(rect, Vector2f(c.x, c.y))) << c.x << "," << c.y;
    EXPECT_EQ(Vector2f(15.0f, 0.0f).x, generator->GetCursorPosition(rect, 3).x);
    // The result is relative to the rect: the caret at 0 plus the rect's x of 5.
    EXPECT_EQ(5.0f, generator->GetCursorPosition(Rectf(5, 0, 10, 10), -4).x) << "clamped to 0";
}

// Valid tags take no width and draw nothing, yet keep their place in the numbering, so the letter
// of "<b>a</b>" is character 3 at x 0. With rich text off the same eight characters are all drawn.
TEST_F(TextLayoutTest, RichTextTagsChangeRunsAndInvalidMarkupIsText)
{
    TextMeshGenerator* bold = Get("<b>a</b>", 0, 0.0f, true);
    EXPECT_EQ(6u, Triangles(*bold, 0).size()) << "one glyph drawn";
    EXPECT_EQ(0.0f, CaretX(*bold, 3));
    EXPECT_EQ(5.0f, CaretX(*bold, 4));
    TextMeshGenerator* plain = Get("<b>a</b>", 0, 0.0f, false);
    EXPECT_EQ(8u * 6u, Triangles(*plain, 0).size());
    // In turn: a tag left open, an end without a start, ends in the wrong order, an unknown tag,
    // and an attribute name used as a tag. The whole string is then drawn literally, so the glyph
    // count equals its non-blank characters.
    for (const char* invalid : {"<b>a", "a</b>", "<b><i>a</b></i>", "<x=1>a</x>", "<width>a"})
    {
        TextMeshGenerator* generator = Get(invalid, 0, 0.0f, true);
        const std::string text(invalid);
        size_t glyphs = 0;
        for (char c : text)
            glyphs += c != ' ';
        EXPECT_EQ(glyphs * 6u, Triangles(*generator, 0).size()) << invalid;
    }
}

// Short forms double their digits: the final 8 of "#0f08" becomes 0x88 = 136. Without alpha digits
// the colour is opaque, and quotes of either kind are dropped. An unknown name gives white rather
// than the base colour, which is why the base is the unlikely (1, 2, 3, 4).
TEST_F(TextLayoutTest, ColourTagsByNameAndHexDigits)
{
    struct Case
    {
        const char* value;
        ColorRGBA32 color;
    } cases[] = {{"#ff000080", ColorRGBA32(255, 0, 0, 128)},   {"#f00", ColorRGBA32(255, 0, 0, 255)},
                 {"'red'", ColorRGBA32(255, 0, 0, 255)},       {"\"navy\"", ColorRGBA32(0, 0, 128, 255)},
                 {"#0f08", ColorRGBA32(0, 255, 0, 136)},       {"#123456", ColorRGBA32(0x12, 0x34, 0x56, 255)},
                 {"nonsense", ColorRGBA32(255, 255, 255, 255)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::string text = std::string("<color=") + c.value + ">a</color>";
        TextMeshGenerator* generator = Get(text, 0, 0.0f, true, ColorRGBA32(1, 2, 3, 4));
        const size_t glyph = text.find(">a<") + 1;
        ASSERT_NE(std::string::npos, glyph);
        std::vector<ColorRGBA32> colors(generator->GetMesh()->GetVertexCount());
        generator->GetMesh()->GetColors32(colors.data());
        const std::vector<int32_t> triangles = Triangles(*generator, 0);
        ASSERT_EQ(6u, triangles.size());
        // The third index of a glyph is its first vertex. In "<color=#f00>a</color>" the letter is
        // character 12, so the value is 48.
        EXPECT_EQ(int32_t(4 * glyph), triangles[2]);
        for (int v = 0; v < 4; ++v)
        {
            const ColorRGBA32 got = colors[4 * glyph + v];
            EXPECT_TRUE(got.r == c.color.r && got.g == c.color.g && got.b == c.color.b && got.a == c.color.a)
                << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a);
        }
    }
}

// The image takes the quad of the tag's first character, here character 1, and so begins at vertex
// 4. It starts at x 5 behind the "a" and is 20 * 0.5 = 10 wide, which puts the "b" at 15. Its
// indices go to submesh 1, named by the material attribute, while both letters stay in submesh 0.
TEST_F(TextLayoutTest, QuadsPlaceImagesInTheirMaterialAndCloseThemselves)
{
    LogCapture capture;
    const std::string quad = "a<quad material=1 size=20 x=0.5 y=0 width=0.5 height=1>b";
    TextMeshGenerator* generator = Get(quad, 0, 0.0f, true);
    EXPECT_EQ(2u, generator->GetMesh()->GetSubMeshCount());
    const std::vector<int32_t> images = Triangles(*generator, 1);
    ASSERT_EQ(6u, images.size());
    EXPECT_EQ(4, images[2]);
    const std::vector<Vector3f> positions = Positions(*generator);
    EXPECT_EQ(5.0f, positions[4].x);
    EXPECT_EQ(15.0f, positions[5].x) << "10 wide";
    EXPECT_EQ(positions[6].y - 20.0f, positions[4].y) << "20 tall";
    const size_t b = quad.size() - 1;
    EXPECT_EQ(15.0f, CaretX(*generator, b)) << "after the image, at the base format";
    EXPECT_EQ(12u, Triangles(*generator, 0).size());

    // Height 0 from markup: an empty quad of width 0, never a NaN.
    const std::string degenerate = "<quad width=1 height=0>c";
    TextMeshGenerator* flat = Get(degenerate, 0, 0.0f, true);
    for (const Vector3f& position : Positions(*flat))
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
    EXPECT_EQ(0.0f, CaretX(*flat, degenerate.size() - 1));
    EXPECT_TRUE(Triangles(*flat, 0).size() == 6u) << "only the c is drawn";

    // An index out of range is logged, but the tag is still consumed as markup: one glyph is
    // drawn, in submesh 0.
    TextMeshGenerator* material = Get("<material=9>a</material>", 0, 0.0f, true);
    EXPECT_EQ(6u, Triangles(*material, 0).size());
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "Only 8 materials are allowed per TextMesh."));
}

TEST_F(TextLayoutTest, TooLongTextIsCutAt16382Characters)
{
    LogCapture capture;
    TextMeshGenerator* generator = Get(std::string(16383, 'a'));
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "String too long for TextMeshGenerator. Cutting off characters."));
    // The kept characters plus the appended line feed make 16383 * 4 = 65532 vertices, just inside
    // what 16-bit indices can address.
    EXPECT_EQ(65532u, generator->GetMesh()->GetVertexCount());
    EXPECT_EQ(16382u * 6u, Triangles(*generator, 0).size());
}

// The anchor is row * 3 + column. The column selects the left edge, middle or right edge of the
// rect, the row its top, middle or bottom less the text height. With a height of 10 the y values
// are 20, 40 and 60.
TEST_F(TextLayoutTest, TextOffsetFollowsTheAnchor)
{
    for (int32_t anchor = 0; anchor < 9; ++anchor)
    {
        TextMeshGenerator* generator = Get("ab", 0, 0.0f, false, kWhite, 1.0f, anchor);
        const float H = generator->GetRect().height;
        const Vector2f offset = generator->GetTextOffset(Rectf(10, 20, 100, 50));
        const float xs[] = {10.0f, 60.0f, 110.0f};
        const float ys[] = {20.0f, 20.0f + (50.0f - H) / 2.0f, 20.0f + 50.0f - H};
        EXPECT_EQ(xs[anchor % 3], offset.x) << anchor;
        EXPECT_EQ(ys[anchor / 3], offset.y) << anchor;
    }
}

// The generator itself is not null but has no mesh, so a caller has to check GetMesh before
// drawing. Rect and cursor queries still answer, with an empty rect and index 0.
TEST_F(TextLayoutTest, NoFontAndNoBuiltinFontGivesAnEmptyGenerator)
{
    LogCapture capture;
    const UTF16String text("abc", kMemTempAlloc);
    TextMeshGenerator* generator = TextMeshGenerator::Get(text, nullptr, 0, 0, false, false, kWhite, 0, 0, 4, 1, 1, 0);
    ASSERT_NE(nullptr, generator);
    EXPECT_EQ(nullptr, generator->GetMesh());
    EXPECT_EQ(Rectf(), generator->GetRect());
    EXPECT_EQ(0, generator->GetCursorIndexAtPosition(Rectf(), Vector2f()));
}

// Joins random fragments of markup and passes when each layout returns. The fixed seed and the
// plain modulo, in place of a library distribution, give the same strings in every run, so a
// failure can be repeated.
TEST_F(TextLayoutTest, AnyMarkupOfAnyLengthNeverCrashes)
{
    const char* pieces[] = {"<",        ">",         "<b>",    "</b>", "<quad", " x=",   "<color=", "#",
                            "<size=0>", "</size>",   "<quad>", "\n",   "\t",    "é",     "W",       "<material=7>",
                            "</quad>",  "height=-1", "'",      "\"",   "<i",    "width", "<x>",     " "};
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round)
    {
        std::string text;
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        // The wrap width runs from 0, which is no wrapping, to 59, and includes widths narrower
        // than a single character.
        Get(text, int32_t(random() % 3), float(random() % 60), true);
    }
}
} // namespace
