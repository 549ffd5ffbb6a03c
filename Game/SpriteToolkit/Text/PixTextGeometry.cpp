/*
 * Lays out a formatted string as one textured quad per character, up to a fixed capacity.
 * FillGlyphs does the main work: it finds the first baseline, walks the text once writing
 * positions, texture coordinates and colours, shifts each finished line for its anchor and blanks
 * the unused quads. Style codes in the text change static colour and gradient state that the
 * following glyphs pick up, so two fills must not overlap. FillIndices depends on the capacity
 * alone, not on the text. MeasureText walks the text without writing, for anchors that need the
 * total height.
 */
#include "Game/SpriteToolkit/Text/PixTextGeometry.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>
#include <cmath>

namespace PixToolkit
{
constinit Nakri::ClassInfo TextLayoutInput::s_Class{Nakri::DescribeClass<TextLayoutInput>("", "TextLayoutInput")};
constinit Nakri::ClassInfo PixTextGeometry::s_Class{Nakri::DescribeClass<PixTextGeometry>("", "PixTextGeometry")};

using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit TextLayoutInput* PixTextGeometry::sharedInput = nullptr;
// Indexed by a glyph's channel. Each mask sets a single component to 255; index 3 is also what
// FillGlyphs uses for a missing glyph or a channel out of range.
const Color32 PixTextGeometry::channelMasks[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}};
// Style state shared by FillGlyphs and the ApplyStyleCode helpers. It is valid for the text being
// filled and reset at the start of the next one.
constinit Color32 PixTextGeometry::topColour{255, 255, 255, 255};
constinit Color32 PixTextGeometry::bottomColour{255, 255, 255, 255};
constinit float PixTextGeometry::gradientOffset = 0.0f;
constinit int32_t PixTextGeometry::gradientSlots = 1;

namespace
{
constexpr Color32 kWhite{255, 255, 255, 255};

PixTextMeshData& SettingsOf(TextLayoutInput* input)
{
    // The font is checked here as well because callers go on to read input->font directly.
    if (input == nullptr || input->settings == nullptr || input->font == nullptr)
        Nakri::RaiseNullReferenceException();
    return *input->settings;
}

const char16_t* CharsOf(System::String* text, int32_t& length)
{
    // A null text counts as empty, so the loops over it simply do not run.
    length = text != nullptr ? text->GetLength() : 0;
    return text != nullptr ? text->GetChars() : nullptr;
}

// Snaps down to whole steps; a zero step (no texel size) leaves the value.
float SnapDown(float value, float step)
{
    // With a step of 0.5, -7.3 gives 0.5 * floor(-14.6) = -7.5: negative values move away from
    // zero.
    return step != 0.0f ? step * std::floor(value / step) : value;
}

float AdvanceOf(const PixFontChar* glyph)
{
    return glyph != nullptr ? glyph->advance : 0.0f;
}
} // namespace

TextLayoutInput* PixTextGeometry::PrepareInput(PixTextMeshData* settings, PixFontData* font,
                                               System::String* formattedText)
{
    // One object is reused for every layout, which saves an allocation per text. A second call
    // overwrites the input returned by the first, so finish with one text before preparing the
    // next.
    if (sharedInput == nullptr)
    {
        sharedInput = static_cast<TextLayoutInput*>(TextLayoutInput::StaticClass()->New());
        if (sharedInput == nullptr)
            Nakri::Raise(nullptr);
    }
    sharedInput->settings = settings;
    sharedInput->font = font;
    sharedInput->formattedText = formattedText;
    return sharedInput;
}

int32_t PixTextGeometry::Capacity(const PixTextMeshData* settings)
{
    // A negative maxCharacters counts as 0, which keeps the buffer sizes derived from it from
    // going below zero.
    return std::max(0, settings->maxCharacters);
}

PixTextGeometry::Counts PixTextGeometry::GetCounts(TextLayoutInput* input)
{
    const int32_t capacity = Capacity(&SettingsOf(input));
    // Four corners and two triangles per character: a capacity of 100 needs 400 vertices and 600
    // indices, however short the text is.
    return {capacity * 4, capacity * 6};
}

float PixTextGeometry::LineHeight(TextLayoutInput* input)
{
    const PixTextMeshData& settings = SettingsOf(input);
    // A font height of 20 with line spacing 4 at scale 0.5 gives (20 + 4) * 0.5 = 12.
    return (input->font->lineHeight + settings.lineSpacing) * settings.scale.y;
}

// Characters a colour code takes after its caret: the selector plus its hex digits. 'c' is 1 + 4,
// 'C' and 'g' are 1 + 8, 'G' is 1 + 16. These must agree with what ApplyStyleCode returns, or
// measured and drawn text drift apart.
int32_t PixTextGeometry::CodeLength(char16_t selector)
{
    switch (selector)
    {
    case u'c':
        return 5;
    case u'G':
        return 17;
    case u'C':
    case u'g':
        return 9;
    default:
        return 0;
    }
}

// Returns the widest line in x and the height in y as a negative number, since lines go downwards.
// Three lines of height 10 leave y at -20 after two breaks and return -30; an empty text still
// returns one line, -10.
Vector2 PixTextGeometry::MeasureText(System::String* text, TextLayoutInput* input)
{
    const PixTextMeshData& settings = SettingsOf(input);
    PixFontData* font = input->font;
    const float lh = LineHeight(input);
    const float sx = settings.scale.x;
    const int32_t capacity = Capacity(&settings);
    int32_t length = 0;
    const char16_t* chars = CharsOf(text, length);
    float width = 0.0f, widest = 0.0f, y = 0.0f;
    int32_t drawn = 0;
    bool skip = false;
    for (int32_t s = 0; s < length; ++s)
    {
        // Stops at the capacity, as FillGlyphs does, so that lines which will not be drawn add no
        // height.
        if (drawn >= capacity)
            break;
        if (skip)
        {
            skip = false;
            continue;
        }
        const char16_t c = chars[s];
        if (c == u'\n')
        {
            widest = std::max(width, widest);
            width = 0.0f;
            y -= lh;
            continue;
        }
        if (c == u'^' && settings.inlineStyleCodes && s + 1 < length)
        {
            // A doubled caret stands for one literal caret: the first is measured below and skip
            // passes over the second.
            if (chars[s + 1] == u'^')
                skip = true;
            else
            {
                s += CodeLength(chars[s + 1]);
                continue;
            }
        }
        width += (AdvanceOf(font->Glyph(c, nullptr)) + settings.characterSpacing) * sx;
        if (settings.useKerning && s + 1 < length)
            width += font->Kerning(c, chars[s + 1]) * sx;
        ++drawn;
    }
    // The last line has no line break to close it, so its width is compared here.
    return Vector2(std::max(width, widest), y - lh);
}

// Gives the y of the first baseline from the negative height of MeasureText. For three lines of
// height 10 (height -30), the upper anchors give -10, the middle ones 15 - 10 = 5 and the lower
// ones 30 - 10 = 20, which puts the last baseline at 0.
float PixTextGeometry::VerticalOffset(TextLayoutInput* input, float height)
{
    const PixTextMeshData& settings = SettingsOf(input);
    const float lh = LineHeight(input);
    const int32_t anchor = settings.anchor;
    if (anchor >= -2 && anchor <= 2)
        return -lh;
    if (anchor >= 3 && anchor <= 5)
    {
        const float y = -height / 2.0f - lh;
        // Halving can land between texels, so fonts of version 2 and up are snapped to whole
        // scaled texels.
        return input->font->version >= 2 ? SnapDown(y, settings.scale.y * input->font->texelSize.y) : y;
    }
    if (anchor >= 6 && anchor <= 8)
        return -height - lh;
    return -lh;
}

float PixTextGeometry::HorizontalOffset(TextLayoutInput* input, float width)
{
    const PixTextMeshData& settings = SettingsOf(input);
    if (settings.anchor < 0)
        return 0.0f;
    // Anchors run in rows of three, so the remainder is the column: 4 % 3 = 1 centres the line and
    // 8 % 3 = 2 moves it left by its full width. Negative anchors returned above.
    switch (settings.anchor % 3)
    {
    case 2:
        return -width;
    case 1:
    {
        const float x = -width / 2.0f;
        return input->font->version >= 2 ? SnapDown(x, input->font->texelSize.x * settings.scale.x) : x;
    }
    default:
        return 0.0f;
    }
}

void PixTextGeometry::ShiftLine(Nakri::Array<Vector3>* vertices, int32_t firstVertex, int32_t firstGlyph,
                                int32_t endGlyph, float dx)
{
    // Glyph numbers count from the start of this text and firstVertex is where the text starts in
    // the buffer. With firstVertex 40, glyphs 2 to 5 cover vertices 48 up to but not including 60.
    const int32_t begin = firstVertex + 4 * firstGlyph;
    const int32_t end = firstVertex + 4 * endGlyph;
    if (begin < end && (vertices == nullptr || begin < 0 || end > vertices->GetLength()))
        Nakri::RaiseIndexOutOfRangeException();
    for (int32_t i = begin; i < end; ++i)
        vertices->GetData()[i].x += dx;
}

// Returns the number of quads used. Characters past the capacity are dropped; line breaks and
// style codes take no quad.
int32_t PixTextGeometry::FillGlyphs(Nakri::Array<Vector3>* vertices, Nakri::Array<Vector2>* uvs,
                                    Nakri::Array<Vector2>* gradientUvs, Nakri::Array<Color32>* colours,
                                    int32_t firstVertex, TextLayoutInput* input)
{
    const PixTextMeshData& settings = SettingsOf(input);
    PixFontData* font = input->font;
    const int32_t capacity = Capacity(&settings);
    const int32_t end = firstVertex + 4 * capacity;
    const bool gradients = font->hasTextureGradients && gradientUvs != nullptr;
    // Short buffers are refused before anything is written.
    if (firstVertex < 0 || Nakri::Array<Vector3>::LengthOf(vertices) < end ||
        Nakri::Array<Vector2>::LengthOf(uvs) < end || Nakri::Array<Color32>::LengthOf(colours) < end ||
        (gradients && gradientUvs->GetLength() < end))
        Nakri::RaiseIndexOutOfRangeException();

    // Every text starts white with its own gradient setting, so codes in the previous text cannot
    // colour this one.
    topColour = bottomColour = kWhite;
    gradientSlots = font->gradientCount;
    // The offset is a fraction of the gradient texture: index 1 of 4 gives 0.25. Counts below 2
    // divide by 1, which also avoids a division by zero.
    gradientOffset = float(settings.gradientIndex) / float(font->gradientCount < 2 ? 1 : font->gradientCount);

    int32_t length = 0;
    const char16_t* chars = CharsOf(input->formattedText, length);
    // Only the middle and lower rows depend on the height: the upper ones
    // need no measuring pass.
    const bool needsHeight = settings.anchor >= 3 && settings.anchor <= 8;
    const float baseY = VerticalOffset(input, needsHeight ? MeasureText(input->formattedText, input).y : 0.0f);
    const float lh = LineHeight(input);
    const float sx = settings.scale.x, sy = settings.scale.y;
    Vector3* v = vertices->GetData();
    Vector2* uv = uvs->GetData();
    Vector2* gradientUv = gradients ? gradientUvs->GetData() : nullptr;
    Color32* colour = colours->GetData();
    // Read once: the writes below may alias them for the compiler.
    const bool packed = font->channelPacked;
    const bool inlineCodes = settings.inlineStyleCodes;
    const bool kerning = settings.useKerning;
    const float spacing = settings.characterSpacing;
    float x = 0.0f, y = 0.0f;
    int32_t drawn = 0, lineStart = 0;
    for (int32_t i = 0; i < length && drawn < capacity; ++i)
    {
        int32_t resolved = 0;
        PixFontChar* glyph = font->Glyph(chars[i], &resolved);
        // The caret is taken from the text itself, not from the lookup, so style codes work even
        // in a font that has no caret glyph.
        const int32_t code = chars[i] == u'^' ? int32_t(u'^') : resolved;
        if (code == '\n')
        {
            // A line's width is known only at its end, so glyphs are placed from x = 0 and moved
            // afterwards. An empty line has nothing to move.
            if (drawn != lineStart)
                if (const float dx = HorizontalOffset(input, x); dx != 0.0f)
                    ShiftLine(vertices, firstVertex, lineStart, drawn, dx);
            lineStart = drawn;
            x = 0.0f;
            y -= lh;
            continue;
        }
        if (code == '^' && inlineCodes)
        {
            // For a doubled caret the index moves to the second one, and the glyph already looked
            // up for the first is drawn once.
            if (i + 1 < length && chars[i + 1] == u'^')
                ++i;
            else
            {
                // Moves past the code's characters; the loop's own increment passes the caret. A
                // code cut short by the end of the text pushes i beyond length, which ends the
                // loop.
                i += ApplyStyleCode(chars + i + 1, length - i - 1);
                continue;
            }
        }
        const int32_t q = firstVertex + 4 * drawn;
        const float ox = x, oy = baseY + y;
        if (glyph != nullptr)
        {
            const Vector3 tl = glyph->posTopLeft, br = glyph->posBottomRight;
            // Corner order is top left, top right, bottom left, bottom right. FillIndices and the
            // two-colour split below both depend on it.
            v[q + 0] = Vector3(ox + tl.x * sx, oy + tl.y * sy, 0.0f);
            v[q + 1] = Vector3(ox + br.x * sx, oy + tl.y * sy, 0.0f);
            v[q + 2] = Vector3(ox + tl.x * sx, oy + br.y * sy, 0.0f);
            v[q + 3] = Vector3(ox + br.x * sx, oy + br.y * sy, 0.0f);
            const float uA = glyph->uvTopLeft.x, vA = glyph->uvTopLeft.y;
            const float uB = glyph->uvBottomRight.x, vB = glyph->uvBottomRight.y;
            if (glyph->flippedInAtlas)
            {
                // The glyph lies turned in the atlas, so the axes trade places: moving right
                // across the quad changes v and moving down changes u.
                uv[q + 0] = Vector2(uB, vB);
                uv[q + 1] = Vector2(uB, vA);
                uv[q + 2] = Vector2(uA, vB);
                uv[q + 3] = Vector2(uA, vA);
            }
            else
            {
                uv[q + 0] = Vector2(uA, vA);
                uv[q + 1] = Vector2(uB, vA);
                uv[q + 2] = Vector2(uA, vB);
                uv[q + 3] = Vector2(uB, vB);
            }
            if (gradients)
            {
                if (Nakri::Array<Vector2>::LengthOf(glyph->gradientUvs) < 4)
                    font->ReportFault(PixFontData::kFaultShortGradientUvs);
                for (int32_t k = 0; k < 4; ++k)
                {
                    const Vector2 g = glyph->GradientUv(k);
                    gradientUv[q + k] = Vector2(g.x + gradientOffset, g.y);
                }
            }
        }
        else
        {
            // No glyph and no fallback: an empty quad that still takes its slot.
            for (int32_t k = 0; k < 4; ++k)
            {
                v[q + k] = Vector3();
                uv[q + k] = Vector2();
                if (gradients)
                    gradientUv[q + k] = Vector2();
            }
        }
        if (packed)
        {
            // In a packed font the vertex colour tells which channel holds the glyph, so topColour
            // and bottomColour are not used and colour codes have no visible effect.
            int32_t channel = glyph != nullptr ? glyph->channel : 3;
            if (channel < 0 || channel > 3)
            {
                font->ReportFault(PixFontData::kFaultBadChannel);
                channel = 3;
            }
            colour[q + 0] = colour[q + 1] = colour[q + 2] = colour[q + 3] = channelMasks[channel];
        }
        else
        {
            // The upper corners get one colour and the lower corners the other, which makes the
            // vertical blend of a two-colour code.
            colour[q + 0] = colour[q + 1] = topColour;
            colour[q + 2] = colour[q + 3] = bottomColour;
        }
        // Spacing is added before scaling: advance 10 and spacing 2 at scale 0.5 move x by 6. A
        // missing glyph advances by the spacing alone.
        x += (AdvanceOf(glyph) + spacing) * sx;
        if (kerning && i + 1 < length)
            x += font->Kerning(chars[i], chars[i + 1]) * sx;
        ++drawn;
    }
    // The last line, or one cut off by the capacity, has not met a line break and is aligned here.
    if (drawn != lineStart)
        if (const float dx = HorizontalOffset(input, x); dx != 0.0f)
            ShiftLine(vertices, firstVertex, lineStart, drawn, dx);
    const Color32 clear{0, 0, 0, 0};
    // The index buffer covers the full capacity, so quads left from a longer text would still be
    // drawn. Putting all four corners at the origin gives them no area.
    for (int32_t q = firstVertex + 4 * drawn; q < end; q += 4)
        for (int32_t k = 0; k < 4; ++k)
        {
            v[q + k] = Vector3();
            uv[q + k] = Vector2();
            if (gradients)
                gradientUv[q + k] = Vector2();
            colour[q + k] = font->channelPacked ? clear : (k < 2 ? topColour : bottomColour);
        }
    return drawn;
}

void PixTextGeometry::FillIndices(Nakri::Array<int32_t>* indices, int32_t firstIndex, int32_t firstVertex,
                                  TextLayoutInput* input)
{
    const int32_t capacity = Capacity(&SettingsOf(input));
    // Checked for the full capacity before the first write, so a buffer that is too short is left
    // unchanged.
    if (firstIndex < 0 || Nakri::Array<int32_t>::LengthOf(indices) < firstIndex + 6 * capacity)
        Nakri::RaiseIndexOutOfRangeException();
    int32_t* out = indices->GetData() + firstIndex;
    for (int32_t q = 0; q < capacity; ++q, out += 6)
    {
        const int32_t v = firstVertex + 4 * q;
        // The triangles are (0, 1, 3) and (2, 0, 3), which share the diagonal from top left to
        // bottom right and wind the same way.
        out[0] = v;
        out[1] = v + 1;
        out[2] = v + 3;
        out[3] = v + 2;
        out[4] = v;
        out[5] = v + 3;
    }
}

// Returns the digit already widened to 0-255, as the short colour form needs: '8' gives 8 * 17 =
// 136 and 'f' gives 255. Anything that is not a hex digit gives -1.
int32_t PixTextGeometry::HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return (c - u'0') * 17;
    if (c >= u'a' && c <= u'f')
        return (c - u'a' + 10) * 17;
    if (c >= u'A' && c <= u'F')
        return (c - u'A' + 10) * 17;
    return -1;
}

int32_t PixTextGeometry::HexPair(char16_t high, char16_t low)
{
    const int32_t h = HexDigit(high), l = HexDigit(low);
    // Dividing by 17 recovers the plain digits: "80" arrives as 136 and 0 and becomes 8 * 16 + 0 =
    // 128.
    return h < 0 || l < 0 ? -1 : (h / 17) * 16 + l / 17;
}

// Returns 0 on success and 1 on failure. The digits are checked before colour is assigned, so a
// failed parse leaves it unchanged.
int32_t PixTextGeometry::ParseColour(const char16_t* text, int32_t length, bool longForm, Color32& colour)
{
    int32_t channels[4];
    if (longForm)
    {
        if (length < 8)
            return 1;
        for (int32_t k = 0; k < 4; ++k)
            channels[k] = HexPair(text[2 * k], text[2 * k + 1]);
    }
    else
    {
        if (length < 4)
            return 1;
        for (int32_t k = 0; k < 4; ++k)
            channels[k] = HexDigit(text[k]);
    }
    for (int32_t channel : channels)
        if (channel < 0)
            return 1;
    colour = Color32(uint8_t(channels[0]), uint8_t(channels[1]), uint8_t(channels[2]), uint8_t(channels[3]));
    return 0;
}

int32_t PixTextGeometry::ApplyColourCode(const char16_t* text, int32_t length, bool gradient, bool longForm)
{
    const int32_t half = longForm ? 8 : 4;
    // Hex digits the code takes: 4 or 8 for one colour, twice that for a top and bottom pair.
    const int32_t n = half * (gradient ? 2 : 1);
    if (length >= n)
    {
        if (gradient)
        {
            if (ParseColour(text, length, longForm, topColour) == 0 &&
                ParseColour(text + half, length - half, longForm, bottomColour) == 0)
                return n;
        }
        else if (ParseColour(text, length, longForm, topColour) == 0)
        {
            bottomColour = topColour;
            return n;
        }
    }
    // A bad or truncated code shows up as the error colour on the text that follows. This also
    // replaces a topColour that parsed before its partner failed, and n is returned so the
    // malformed digits are skipped rather than drawn.
    topColour = bottomColour = errorColour;
    return n;
}

void PixTextGeometry::SelectGradient(char16_t digit)
{
    // Digit '3' with 4 slots gives 3 / 4 = 0.75; a slot count of 0 or less divides by 1.
    gradientOffset = float(digit - u'0') / float(gradientSlots > 0 ? gradientSlots : 1);
}

// Returns how many characters after the caret belong to the code, selector included: 9 for 'C' and
// 1 for a gradient digit. An unknown selector returns 0, so the caret vanishes and the character
// after it is laid out as ordinary text.
int32_t PixTextGeometry::ApplyStyleCode(const char16_t* text, int32_t length)
{
    if (length <= 0)
        return 0;
    const char16_t s = text[0];
    const char16_t* rest = text + 1;
    switch (s)
    {
    case u'C':
        return ApplyColourCode(rest, length - 1, false, true) + 1;
    case u'G':
        return ApplyColourCode(rest, length - 1, true, true) + 1;
    case u'c':
        return ApplyColourCode(rest, length - 1, false, false) + 1;
    case u'g':
        return ApplyColourCode(rest, length - 1, true, false) + 1;
    default:
        break;
    }
    if (s >= u'0' && s <= u'9')
    {
        SelectGradient(s);
        return 1;
    }
    return 0;
}

void PixTextGeometry::Register(Nakri::ImageBuilder& image)
{
    image.Class<TextLayoutInput>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixTextGeometry>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace PixToolkit
