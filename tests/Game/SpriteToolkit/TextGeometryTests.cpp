/*
 * Checks text layout with fonts whose glyph sizes make the results easy to work out by hand. Most
 * tests build a font and settings, run a measure or a fill, and compare sizes, corners, texture
 * coordinates or colours with literal values; others call the offset, index and hex helpers
 * directly. Each drawn glyph owns four consecutive vertices, upper left, upper right, lower left
 * and lower right, so glyph n starts at vertex 4n. Work on managed objects runs inside a guarded
 * lambda, where a failed ASSERT ends that lambda only.
 */
#include "tests/Game/SpriteToolkit/TextTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using TextGeometryTest = TextSceneTest;

// Width is the widest line and height is minus the number of lines, since the line height is 1 and
// text grows downwards. Each glyph advances by 1 except 'W', which takes 2.
TEST_F(TextGeometryTest, MeasureTextCountsAdvancesLinesSpacingKerningAndStyleCodes)
{
    struct Case
    {
        const char* text;
        bool inlineCodes;
        bool kerning;
        float spacing;
        int32_t maxCharacters;
        float width;
        float height;
    };
    // Spacing follows every glyph, the last included: "ab" at 0.5 gives 2 + 2 * 0.5 = 3. Kerning
    // "abab" gives 4 + 0.5 - 1 + 0.5 = 4. Empty text still has one line of height. A limit of 2 on
    // "a\nb\nc" stops before the second newline, so two lines count.
    const Case cases[] = {
        {"", false, false, 0.0f, 16, 0.0f, -1.0f},
        {"ab", false, false, 0.0f, 16, 2.0f, -1.0f},
        {"aW", false, false, 0.0f, 16, 3.0f, -1.0f},
        {"ab\nabc", false, false, 0.0f, 16, 3.0f, -2.0f},
        {"abc\na", false, false, 0.0f, 16, 3.0f, -2.0f},
        {"ab", false, false, 0.5f, 16, 3.0f, -1.0f},
        {"ab", false, true, 0.0f, 16, 2.5f, -1.0f},
        {"abab", false, true, 0.0f, 16, 4.0f, -1.0f},
        {"abcd", false, false, 0.0f, 2, 2.0f, -1.0f},
        {"a\nb\nc", false, false, 0.0f, 2, 1.0f, -2.0f},
        // Escaped caret: one glyph; a lone caret at the end is measured.
        {"^^", true, false, 0.0f, 16, 1.0f, -1.0f},
        {"a^", true, false, 0.0f, 16, 2.0f, -1.0f},
        // A caret before a non-code selector is dropped, the selector measured.
        {"^xa", true, false, 0.0f, 16, 2.0f, -1.0f},
        // A gradient digit is measured although it is not drawn.
        {"^5a", true, false, 0.0f, 16, 2.0f, -1.0f},
        {"^cF00Fa", true, false, 0.0f, 16, 1.0f, -1.0f},
        {"^CFF0000FFa", true, false, 0.0f, 16, 1.0f, -1.0f},
        {"^g0F0F00FFa", true, false, 0.0f, 16, 1.0f, -1.0f},
        {"^GFF0000FF0000FFFFa", true, false, 0.0f, 16, 1.0f, -1.0f},
        {"^cF00Fa", false, false, 0.0f, 16, 7.0f, -1.0f},
    };
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            auto* pair = static_cast<PixFontKerning*>(PixFontKerning::StaticClass()->New());
            pair->first = 'a';
            pair->second = 'b';
            pair->amount = 0.5f;
            // A second entry for the same pair must lose to the first: if it won, "ab" would
            // measure 11 instead of 2.5.
            auto* later = static_cast<PixFontKerning*>(PixFontKerning::StaticClass()->New());
            later->first = 'a';
            later->second = 'b';
            later->amount = 9.0f;
            auto* other = static_cast<PixFontKerning*>(PixFontKerning::StaticClass()->New());
            // Pairs are ordered, so 'b' then 'a' has its own amount and does not share the one of
            // 'a' then 'b'.
            other->first = 'b';
            other->second = 'a';
            other->amount = -1.0f;
            font->kerningPairs = Nakri::Array<PixFontKerning*>::New(3);
            font->kerningPairs->GetData()[0] = pair;
            font->kerningPairs->GetData()[1] = later;
            font->kerningPairs->GetData()[2] = other;
            for (const Case& c : cases)
            {
                PixTextMeshData* settings = Settings(c.maxCharacters);
                settings->inlineStyleCodes = c.inlineCodes;
                settings->useKerning = c.kerning;
                settings->characterSpacing = c.spacing;
                const Vector2 size = Measure(settings, font, U16(c.text));
                EXPECT_FLOAT_EQ(size.x, c.width) << c.text;
                EXPECT_FLOAT_EQ(size.y, c.height) << c.text;
            }
        });
}

// The anchor splits into a row (anchor / 3) and a column (anchor % 3). With these sizes the rows
// give -1, 1.5 - 1 = 0.5 and 3 - 1 = 2, and the columns give 0, -1.5 and -3. Values outside 0 to 8
// use the top row, and 10 still takes the middle column.
TEST_F(TextGeometryTest, AnchorOffsetsFollowTheRowsAndColumnsAndSnapFromVersionTwo)
{
    struct Case
    {
        int32_t anchor;
        int32_t version;
        float vertical;
        float horizontal;
    };
    // Width 3, height -3 (three lines), line height 1, texel 0.4 x 0.4.
    const Case cases[] = {
        {0, 1, -1.0f, 0.0f},  {1, 1, -1.0f, -1.5f}, {2, 1, -1.0f, -3.0f}, {3, 1, 0.5f, 0.0f},  {4, 1, 0.5f, -1.5f},
        {5, 1, 0.5f, -3.0f},  {6, 1, 2.0f, 0.0f},   {7, 1, 2.0f, -1.5f},  {8, 1, 2.0f, -3.0f}, {9, 1, -1.0f, 0.0f},
        {-2, 1, -1.0f, 0.0f}, {-5, 1, -1.0f, 0.0f}, {1, 2, -1.0f, -1.6f}, {4, 2, 0.4f, -1.6f}, {10, 1, -1.0f, -1.5f},
    };
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            font->texelSize = Vector2(0.4f, 0.4f);
            for (const Case& c : cases)
            {
                // Version and anchor are set before PrepareInput, so the input is built from this
                // case's values. In version 2, -1.5 is -3.75 texels of 0.4 and lands on -4 texels,
                // or -1.6, while 0.5 is 1.25 texels and lands on 0.4. The top row keeps -1
                // although that is 2.5 texels.
                font->version = c.version;
                PixTextMeshData* settings = Settings();
                settings->anchor = c.anchor;
                // The offsets take the measured width and height as arguments, so no text is
                // needed here.
                PixToolkit::TextLayoutInput* input = PixTextGeometry::PrepareInput(settings, font, nullptr);
                // Multiples of 0.4 are not exact in binary floats, hence a tolerance.
                EXPECT_NEAR(PixTextGeometry::VerticalOffset(input, -3.0f), c.vertical, 1e-5f) << c.anchor;
                EXPECT_NEAR(PixTextGeometry::HorizontalOffset(input, 3.0f), c.horizontal, 1e-5f) << c.anchor;
            }
            // No texel size: nothing to snap to, and no division by zero.
            font->version = 2;
            font->texelSize = Vector2();
            PixTextMeshData* settings = Settings();
            settings->anchor = 4;
            PixToolkit::TextLayoutInput* input = PixTextGeometry::PrepareInput(settings, font, nullptr);
            EXPECT_FLOAT_EQ(PixTextGeometry::HorizontalOffset(input, 3.0f), -1.5f);
            EXPECT_FLOAT_EQ(PixTextGeometry::VerticalOffset(input, -3.0f), 0.5f);
        });
}

// The settings hold four glyphs but the text has two, so vertices 0 to 7 are drawn and 8 to 15
// form the tail.
TEST_F(TextGeometryTest, GlyphQuadsUvsAndTheCollapsedTail)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            font->characters->GetData()['b']->flippedInAtlas = true;
            PixTextMeshData* settings = Settings(4);
            settings->scale = Vector3(2.0f, 3.0f, 1.0f);
            const Layout layout = Fill(settings, font, U16("ab"));
            ASSERT_EQ(layout.drawn, 2);
            // Upper left: the line's top sits at y 0 (base -lh, glyph top +1, both scaled by 3).
            const float ua = 'a' / 128.0f, ub = 'b' / 128.0f, w = 1.0f / 128.0f;
            // The x scale of 2 applies to both glyph width and advance, so 'a' spans 0 to 2 and
            // 'b' starts at 2. The y scale of 3 makes each quad three units tall.
            EXPECT_TRUE(Near(layout.V(0), Vector3(0, 0, 0)));
            EXPECT_TRUE(Near(layout.V(1), Vector3(2, 0, 0)));
            EXPECT_TRUE(Near(layout.V(2), Vector3(0, -3, 0)));
            EXPECT_TRUE(Near(layout.V(3), Vector3(2, -3, 0)));
            EXPECT_TRUE(Near(layout.V(4), Vector3(2, 0, 0)));
            EXPECT_TRUE(Near(layout.V(7), Vector3(4, -3, 0)));
            EXPECT_EQ(layout.UV(0), Vector2(ua, 1));
            EXPECT_EQ(layout.UV(1), Vector2(ua + w, 1));
            EXPECT_EQ(layout.UV(2), Vector2(ua, 0));
            EXPECT_EQ(layout.UV(3), Vector2(ua + w, 0));
            // Flipped: the corners take the turned mapping.
            EXPECT_EQ(layout.UV(4), Vector2(ub + w, 0));
            // In a flipped glyph u changes from top to bottom and v from left to right, the
            // reverse of the plain glyph above.
            EXPECT_EQ(layout.UV(5), Vector2(ub + w, 1));
            EXPECT_EQ(layout.UV(6), Vector2(ub, 0));
            EXPECT_EQ(layout.UV(7), Vector2(ub, 1));
            // Unused quads must be overwritten, not left alone, or glyphs of a longer earlier text
            // could stay visible. With all corners at one point they cover no area.
            for (int32_t i = 8; i < 16; ++i)
            {
                EXPECT_TRUE(Near(layout.V(i), Vector3())) << i;
                EXPECT_EQ(layout.UV(i), Vector2()) << i;
                EXPECT_TRUE(Same(layout.C(i), Color32(255, 255, 255, 255))) << i;
            }
        });
}

TEST_F(TextGeometryTest, EachLineIsAlignedOnItsOwnWidth)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            PixTextMeshData* settings = Settings();
            // Anchor 2 is the right column, where a line's start depends on its width, so a shared
            // width would show up in the results.
            settings->anchor = 2;
            const Layout layout = Fill(settings, font, U16("abc\na"));
            // The newline takes no quad, so the second line's 'a' is glyph 3 and starts at vertex
            // 12.
            ASSERT_EQ(layout.drawn, 4);
            EXPECT_FLOAT_EQ(layout.V(0).x, -3.0f);
            // 'c' is two advances into a line that starts at -3, giving -1. The lone 'a' below
            // also starts at -1, because its own width is 1; aligned on the widest line it would
            // start at -3.
            EXPECT_FLOAT_EQ(layout.V(8).x, -1.0f);
            EXPECT_FLOAT_EQ(layout.V(12).x, -1.0f);
            EXPECT_FLOAT_EQ(layout.V(12).y, -1.0f);
            // An empty text draws nothing and collapses every quad.
            const Layout empty = Fill(settings, font, U16(""));
            EXPECT_EQ(empty.drawn, 0);
            for (int32_t i = 0; i < 64; ++i)
                EXPECT_TRUE(Near(empty.V(i), Vector3())) << i;
        });
}

// Codes c and C take one colour in 4 or 8 digits, while g and G take a top and a bottom colour in
// 8 or 16. A code changes the glyphs after it and draws nothing itself.
TEST_F(TextGeometryTest, StyleCodesColourGlyphsAndMalformedCodesPaintMagenta)
{
    struct Case
    {
        const char* text;
        int32_t drawn;
        Color32 top;
        Color32 bottom;
    };
    const Color32 white(255, 255, 255, 255), red(255, 0, 0, 255), blue(0, 0, 255, 255);
    const Color32 magenta(255, 0, 255, 255);
    // A single digit is multiplied by 17, so 8421 becomes 136, 68, 34, 17. In "^cF0xyzw" the four
    // skipped characters are F0xy, which leaves z and w to draw. One bad pair in a G code turns
    // both of its colours magenta, even if the top one was valid.
    const Case cases[] = {
        {"a", 1, white, white},
        {"^cF00Fa", 1, red, red},
        {"^CFF0000FFa", 1, red, red},
        {"^GFF0000FF0000FFFFa", 1, red, blue},
        {"^gF00F00FFa", 1, red, blue},
        {"^c8421a", 1, Color32(136, 68, 34, 17), Color32(136, 68, 34, 17)},
        // Too short or bad digits: magenta, and still four characters skipped.
        {"^cF0xyzw", 2, magenta, magenta},
        {"^cZZZZa", 1, magenta, magenta},
        {"^GFF0000FF0000FFZZa", 1, magenta, magenta},
        {"^cF0", 0, white, white},
        // Not a code: the caret goes, the selector is drawn.
        {"^xa", 2, white, white},
        {"^^", 1, white, white},
        {"a^", 1, white, white},
        {"^5a", 1, white, white},
    };
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            PixTextMeshData* settings = Settings();
            settings->inlineStyleCodes = true;
            for (const Case& c : cases)
            {
                const Layout layout = Fill(settings, font, U16(c.text));
                ASSERT_EQ(layout.drawn, c.drawn) << c.text;
                // With nothing drawn, the index below would be -4.
                if (c.drawn == 0)
                    continue;
                // The last glyph is checked because it follows the code: two drawn glyphs give
                // vertex 4.
                const int32_t last = 4 * (c.drawn - 1);
                EXPECT_TRUE(Same(layout.C(last), c.top)) << c.text;
                EXPECT_TRUE(Same(layout.C(last + 1), c.top)) << c.text;
                EXPECT_TRUE(Same(layout.C(last + 2), c.bottom)) << c.text;
                EXPECT_TRUE(Same(layout.C(last + 3), c.bottom)) << c.text;
            }
            // The style state starts white again on every fill.
            const Layout after = Fill(settings, font, U16("a"));
            EXPECT_TRUE(Same(after.C(0), white));
            // The escaped caret draws the caret glyph and advances once.
            const Layout caret = Fill(settings, font, U16("^^a"));
            // The caret is code 94, so its left edge in the atlas is 94 / 128.
            EXPECT_EQ(caret.UV(0), Vector2('^' / 128.0f, 1.0f));
            EXPECT_FLOAT_EQ(caret.V(4).x, 1.0f);
            // Codes off: caret and code are ordinary glyphs.
            settings->inlineStyleCodes = false;
            EXPECT_EQ(Fill(settings, font, U16("^cF00Fa")).drawn, 7);
        });
}

// In a channel-packed font the vertex colour selects the atlas channel: 0 is blue, 1 green, 2 red
// and 3 alpha. Other values, here 7 and -1, fall back to alpha.
TEST_F(TextGeometryTest, ChannelMasksAndABadChannelUsesAlphaLoggedOnce)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            font->channelPacked = true;
            const int32_t channels[] = {0, 1, 2, 3, 7, -1};
            const char* letters = "abcdef";
            for (int32_t i = 0; i < 6; ++i)
                font->characters->GetData()[int32_t(letters[i])]->channel = channels[i];
            const Layout layout = Fill(Settings(8), font, U16(letters));
            const Color32 expected[] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0},
                                        {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
            for (int32_t i = 0; i < 6; ++i)
                for (int32_t k = 0; k < 4; ++k)
                    EXPECT_TRUE(Same(layout.C(4 * i + k), expected[i])) << i;
            // The unused tail of a packed font is clear.
            EXPECT_TRUE(Same(layout.C(24), Color32(0, 0, 0, 0)));
            // Two glyphs have bad channels but one error is expected, and filling again with the
            // same font must add none.
            EXPECT_EQ(TakeErrors().size(), 1u);
            Fill(Settings(8), font, U16(letters));
            EXPECT_TRUE(TakeErrors().empty());
        });
}

// An index shifts u by index / count. With four gradients, index 1 adds 0.25, and the digit 2
// replaces it with 0.5 instead of adding to it.
TEST_F(TextGeometryTest, GradientCoordinatesTakeTheIndexAndDigitOffsets)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            font->hasTextureGradients = true;
            font->gradientCount = 4;
            for (int32_t c = 0; c < 128; ++c)
                font->characters->GetData()[c]->gradientUvs =
                    ArrayOf<Vector2>({{0.0f, 0.0f}, {0.25f, 0.0f}, {0.0f, 1.0f}, {0.25f, 1.0f}});
            // This must follow the loop, which would otherwise give 'z' its four coordinates back.
            font->characters->GetData()['z']->gradientUvs = ArrayOf<Vector2>({{0.1f, 0.2f}});
            PixTextMeshData* settings = Settings();
            settings->gradientIndex = 1;
            settings->inlineStyleCodes = true;
            const Layout layout = Fill(settings, font, U16("a^2az"));
            ASSERT_EQ(layout.drawn, 3);
            EXPECT_EQ(layout.gradients->GetData()[1], Vector2(0.5f, 0.0f));
            // The second 'a' gives 0.25 + 2 / 4 = 0.75; a digit added to the index would give 1.
            EXPECT_EQ(layout.gradients->GetData()[5], Vector2(0.75f, 0.0f));
            // Fewer than four coordinates: the missing ones read (0, 0), logged once.
            EXPECT_EQ(layout.gradients->GetData()[8], Vector2(0.6f, 0.2f));
            // The shift still applies to a missing coordinate: (0, 0) becomes (0.5, 0). The digit
            // from before the second 'a' also stays in force for 'z'.
            EXPECT_EQ(layout.gradients->GetData()[9], Vector2(0.5f, 0.0f));
            EXPECT_EQ(TakeErrors().size(), 1u);
        });
}

TEST_F(TextGeometryTest, LookupFallsBackToGlyphZeroAndAMissingFallbackDrawsNothing)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            // Code 233 lies past the 128 entries of the character array, so glyph 0 is drawn,
            // whose u is 0.
            const Layout beyond = Fill(Settings(), font, std::u16string(u"\u00e9"));
            EXPECT_EQ(beyond.UV(0), Vector2(0.0f, 1.0f));

            // From here the same font looks glyphs up by key in the two lists instead of by index
            // in the array.
            font->useCharacterMap = true;
            font->mapKeys = System::Collections::Generic::List<int32_t>::New();
            font->mapValues = System::Collections::Generic::List<PixFontChar*>::New();
            const std::pair<int32_t, float> entries[] = {{0, 0.5f}, {'a', 0.1f}, {'a', 0.9f}};
            for (auto [key, u] : entries)
            {
                font->mapKeys->Add(key);
                font->mapValues->Add(Glyph(1.0f, u, 1.0f));
            }
            const Layout mapped = Fill(Settings(), font, U16("ab"));
            // Duplicates keep the first; absent codes draw key 0.
            EXPECT_FLOAT_EQ(mapped.UV(0).x, 0.1f);
            EXPECT_FLOAT_EQ(mapped.UV(4).x, 0.5f);
            EXPECT_EQ(TakeErrors().size(), 1u);

            // This map has 'a' but no key 0, so 'b' has neither a glyph nor a fallback.
            PixFontData* bare = NewFont("Bare");
            bare->useCharacterMap = true;
            bare->mapKeys = System::Collections::Generic::List<int32_t>::New();
            bare->mapValues = System::Collections::Generic::List<PixFontChar*>::New();
            bare->mapKeys->Add('a');
            bare->mapValues->Add(Glyph(1.0f, 0.3f, 1.0f));
            const Layout holes = Fill(Settings(), bare, U16("bab"));
            // Missing glyphs still count as drawn and keep their quads, so 'a' stays at vertex 4.
            // They do not advance, so it starts at x 0.
            ASSERT_EQ(holes.drawn, 3);
            EXPECT_TRUE(Near(holes.V(0), Vector3()));
            EXPECT_TRUE(Near(holes.V(3), Vector3()));
            EXPECT_FLOAT_EQ(holes.V(4).x, 0.0f);
            EXPECT_FLOAT_EQ(holes.V(5).x, 1.0f);
            // The text misses 'b' twice, yet one error is logged, and the next fill with this font
            // stays silent.
            EXPECT_EQ(TakeErrors().size(), 1u);
            Fill(Settings(), bare, U16("bb"));
            EXPECT_TRUE(TakeErrors().empty());
        });
}

TEST_F(TextGeometryTest, IndicesCoverEveryQuadAndShortBuffersAreRefused)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            PixToolkit::TextLayoutInput* input = PixTextGeometry::PrepareInput(Settings(2), font, Text("a"));
            // Two leading slots plus two quads of six indices make 14. The first two must keep
            // their zeros, which shows that writing starts at the offset 2.
            auto* indices = Nakri::Array<int32_t>::New(14);
            PixTextGeometry::FillIndices(indices, 2, 8, input);
            // Vertex numbers start at 8, and each quad is split into corners 0, 1, 3 and 2, 0, 3.
            // The text has one character, but both quads get indices because the count follows the
            // settings' limit.
            const std::vector<int32_t> expected = {0, 0, 8, 9, 11, 10, 8, 11, 12, 13, 15, 14, 12, 15};
            EXPECT_EQ(std::vector<int32_t>(indices->GetData(), indices->GetData() + 14), expected);
        });
    // An exception is expected here, so the call returns it for the check below.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            PixFontData* font = NewFont("Short");
            PixToolkit::TextLayoutInput* input = PixTextGeometry::PrepareInput(Settings(4), font, Text("ab"));
            // Four glyphs need 16 vertices. Eight positions would hold the two letters, but not
            // the collapsed tail, so the fill must refuse.
            PixTextGeometry::FillGlyphs(Nakri::Array<Vector3>::New(8), Nakri::Array<Vector2>::New(16), nullptr,
                                        Nakri::Array<Color32>::New(16), 0, input);
        });
    EXPECT_NE(raised, nullptr);
}

// One digit is widened to a full byte by multiplying by 17 (a is 10, giving 170), while a pair is
// read as an ordinary hex byte. Both return -1 for a bad character.
TEST_F(TextGeometryTest, HexParsing)
{
    EXPECT_EQ(PixTextGeometry::HexDigit(u'0'), 0);
    EXPECT_EQ(PixTextGeometry::HexDigit(u'a'), 170);
    EXPECT_EQ(PixTextGeometry::HexDigit(u'F'), 255);
    EXPECT_EQ(PixTextGeometry::HexDigit(u'g'), -1);
    EXPECT_EQ(PixTextGeometry::HexPair(u'8', u'0'), 128);
    EXPECT_EQ(PixTextGeometry::HexPair(u'f', u'F'), 255);
    EXPECT_EQ(PixTextGeometry::HexPair(u'x', u'0'), -1);
    Color32 colour(1, 2, 3, 4);
    // A result of 1 means failure and leaves the caller's colour untouched; 0 means the colour was
    // written.
    EXPECT_EQ(PixTextGeometry::ParseColour(u"12", 2, false, colour), 1);
    EXPECT_TRUE(TextSceneTest::Same(colour, Color32(1, 2, 3, 4)));
    EXPECT_EQ(PixTextGeometry::ParseColour(u"102030FF", 8, true, colour), 0);
    EXPECT_TRUE(TextSceneTest::Same(colour, Color32(16, 32, 48, 255)));
}
} // namespace
} // namespace SpriteToolkitTests
