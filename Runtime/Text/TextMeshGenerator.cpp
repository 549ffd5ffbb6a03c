/*
 * Turns a text and its font settings into a mesh of one quad per character, and keeps the results
 * so that the same request in a later frame gets the finished mesh back. A lookup goes through a
 * hash of the text. On a miss, a layout object parses the markup, asks the font for its glyphs,
 * walks the characters with a pen and fills the mesh. Lines are first laid out on the previous
 * baseline and moved down once their height is known. The caret positions recorded on the way
 * serve the later cursor queries. The cache owns its generators, so a returned pointer lasts only
 * until the cache is cleared or the entry goes unused for several frames.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace TextRendering
{
namespace
{
// Owns the generators in the order they were made. The hash map below holds the same pointers
// without owning them, so an entry must enter and leave both together.
std::vector<TextMeshGenerator*> s_Cache;
// The cached generators by text hash, each list in the cache's order: a
// lookup only compares the generators of its text (a frame of GUI asks for
// every label's generator, among hundreds cached).
std::unordered_map<uint32_t, std::vector<TextMeshGenerator*>> s_CacheByTextHash;
// Set with the first report, so that later requests without a font do not log the error again.
bool s_ReportedMissingDefaultFont = false;

// Position, colour and the first texture coordinate.
constexpr uint32_t kTextChannelMask =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// FNV-1a over the UTF-16 units.
uint32_t HashText(const UTF16String& text)
{
    // An empty text keeps this start value as its hash. Two texts with the same hash do no harm,
    // since Matches also compares the characters.
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        hash = (hash ^ text.GetText()[i]) * 16777619u;
    return hash;
}

bool SameColor(ColorRGBA32 a, ColorRGBA32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Four of these make a character, in the order top left, top right, bottom right, bottom left.
// AddQuadIndices, PlaceImage and PlaceGlyph all rely on that order.
struct TextVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

// One finished line. AdvanceLine adds a record for each line, and an empty list tells it that it
// is placing the first one.
struct LineRecord
{
    int32_t start;
    int32_t height;
    float top;
    float leading;
};

// Removes the scope's flags when it ends.
class CallbackRestriction
{
public:
    // The earlier flags are kept whole and put back at the end, so a bit that an outer scope had
    // set survives this one.
    explicit CallbackRestriction(uint32_t bits)
        : m_Previous(SetCallbackRestrictionFlags(GetCallbackRestrictionFlags() | bits))
    {
    }
    ~CallbackRestriction() { SetCallbackRestrictionFlags(m_Previous); }

private:
    uint32_t m_Previous;
};
} // namespace

// The working state of one generation.
class TextLayout
{
public:
    // The layout reads the generator's text through a plain pointer, so that text must not change
    // while the layout lives.
    TextLayout(TextMeshGenerator& generator, Font& font)
        : m_Generator(generator), m_Font(font), m_Text(generator.m_Text.data()),
          m_Length(int32_t(generator.m_Text.size()))
    {
        // A generator size of 0 stands for the font's own size.
        const int32_t fontSize = generator.m_FontSize != 0 ? generator.m_FontSize : font.GetFontSize();
        m_BaseSize = int32_t(std::floor(float(fontSize) + 0.5f));
        m_Base.style = uint32_t(generator.m_FontStyle);
        m_Base.color = generator.m_Color;
        m_Base.size = m_BaseSize;
        // The bottom of the stack is the format of text outside any tag. The helpers that read the
        // top need the stack never to be empty.
        m_Stack.push_back(m_Base);
        m_PixelsPerPoint = generator.m_PixelsPerPoint;
        // Every vertex of the characters laid out (all of them, cut off at
        // the limit) is written before the mesh takes them.
        m_Vertices.resize_uninitialized(size_t(4) * size_t(m_Length + 1));
    }

    void Prepare();
    void Layout();
    void GetBounds(Rectf& rect) const;
    void BuildMesh();

private:
    // Rounds to the nearest device pixel when pixel correction is on. With 2 pixels per point, 3.3
    // becomes floor(6.6 + 0.5) / 2 = 3.5.
    float Snap(float v) const
    {
        return m_Generator.m_PixelCorrect ? std::floor(v * m_PixelsPerPoint + 0.5f) / m_PixelsPerPoint : v;
    }
    int32_t TopSize() const { return std::min(m_Stack.back().size, kMaxFontRequestSize); }
    uint32_t TopStyle() const { return m_Stack.back().style; }
    // The font metric scaled to a size.
    float Scaled(float value, int32_t size) const
    {
        // With a font size of 16, a metric of 15 becomes 30 at size 32. When either size is 0
        // there is no ratio to form and the metric is returned unscaled.
        const int32_t fontSize = m_Font.GetFontSize();
        return size != 0 && fontSize != 0 ? value * float(std::min(size, kMaxFontRequestSize)) / float(fontSize)
                                          : value;
    }
    float SpaceAdvance(int32_t size, uint32_t style) const
    {
        return m_Font.GetCharacterAdvance(' ', size, style, nullptr, m_PixelsPerPoint);
    }
    // Collapses the four vertices into one point. The vertex memory starts uninitialized and is
    // uploaded as a block, so characters that draw nothing must be written too.
    void EmptyQuad(int32_t i, float x, float y)
    {
        for (int v = 0; v < 4; ++v)
        {
            TextVertex& vertex = m_Vertices[size_t(4 * i + v)];
            vertex.position = Vector3f(x, y, 0.0f);
            vertex.color = m_Stack.back().color;
            vertex.uv = Vector2f();
        }
    }
    void AddQuadIndices(int32_t i, int32_t material)
    {
        std::vector<uint16_t>& list = m_Indices[size_t(material)];
        // Character 3 starts at vertex 12 and gets the triangles 13, 14, 12 and 14, 15, 12. The
        // indices have 16 bits, which is why Prepare limits the number of characters.
        const uint16_t base = uint16_t(4 * i);
        // Counted apart from the list's size: growing is rare, a push per index is not.
        size_t& count = m_IndexCounts[size_t(material)];
        // Doubling makes the list longer than what is used. Only the count tells how many indices
        // are real, and BuildMesh cuts the rest off.
        if (list.size() < count + 6)
            list.resize(std::max(count + 6, 2 * list.size()));
        uint16_t* quad = list.data() + count;
        quad[0] = uint16_t(base + 1);
        quad[1] = uint16_t(base + 2);
        quad[2] = base;
        quad[3] = uint16_t(base + 2);
        quad[4] = uint16_t(base + 3);
        quad[5] = base;
        count += 6;
    }
    // The first visible character after a run of spaces or tabs begins a new word. This has to run
    // before the wrap test, because WrapLine breaks the line at the word start noted here.
    void StartWordIfBroken()
    {
        if (m_Breaks > 0)
        {
            m_Breaks = 0;
            m_WordStart = m_Index;
            m_WordStartX = m_Pen.x;
        }
    }
    // Shifts the quads and carets of the characters from one index through another, both included,
    // so that cursor positions stay with their glyphs. The pen is not touched; callers adjust it
    // themselves.
    void Move(int32_t from, int32_t through, float dx, float dy)
    {
        for (int32_t c = from; c <= through && c <= m_Limit; ++c)
        {
            for (int v = 0; v < 4; ++v)
            {
                m_Vertices[size_t(4 * c + v)].position.x += dx;
                m_Vertices[size_t(4 * c + v)].position.y += dy;
            }
            m_Carets[size_t(c)].x += dx;
            m_Carets[size_t(c)].y += dy;
        }
    }

    void ApplyFormatChanges();
    // The font's glyph, remembered for the ASCII codes at the size and style
    // of the last lookup: the cache does not change while a text is laid out.
    const CharacterInfo* FindGlyph(UTF16 c, int32_t size, uint32_t style)
    {
        if (c >= kRememberedGlyphs)
            return m_Font.FindCharacter(c, size, style, m_PixelsPerPoint);
        if (size != m_RememberedSize || style != m_RememberedStyle)
        {
            // The remembered glyphs belong to one size and style, so a change of either forgets
            // them all.
            m_Remembered.reset();
            m_RememberedSize = size;
            m_RememberedStyle = style;
        }
        // The bit, not the pointer, tells whether an entry is filled: a glyph the font does not
        // have is remembered as null, and the array itself starts uninitialized.
        if (!m_Remembered.test(c))
        {
            m_RememberedGlyphs[c] = m_Font.FindCharacter(c, size, style, m_PixelsPerPoint);
            m_Remembered.set(c);
        }
        return m_RememberedGlyphs[c];
    }
    void PlaceImage(const FormatChange& change);
    void PlaceGlyph(UTF16 c);
    void PlaceSpace();
    void PlaceTab();
    void EndLine();
    void WrapLine();
    float AdvanceLine(int32_t from, int32_t to);
    void AlignLine(int32_t first, int32_t last, int32_t through);

    static constexpr UTF16 kRememberedGlyphs = 128;

    TextMeshGenerator& m_Generator;
    Font& m_Font;
    const UTF16* m_Text;
    int32_t m_Length;
    std::array<const CharacterInfo*, kRememberedGlyphs> m_RememberedGlyphs;
    std::bitset<kRememberedGlyphs> m_Remembered;
    int32_t m_RememberedSize = -1;
    uint32_t m_RememberedStyle = 0;
    int32_t m_BaseSize = 0;
    TextFormat m_Base;
    float m_PixelsPerPoint = 1.0f;
    // Set when the font has no character padding and its texture resolves. PlaceGlyph then widens
    // each quad and its texture rectangle by half a pixel on each side.
    bool m_PadGlyphs = false;
    float m_TextureWidth = 0.0f;
    float m_TextureHeight = 0.0f;

    std::vector<FormatChange> m_Changes;
    size_t m_NextChange = 0;
    std::vector<TextFormat> m_Stack;
    dynamic_array<TextVertex> m_Vertices{kMemTempAlloc};
    std::vector<uint16_t> m_Indices[kMaxTextMaterials];
    size_t m_IndexCounts[kMaxTextMaterials] = {};
    int32_t m_MaterialCount = 1;
    std::vector<Vector2f> m_Carets;
    std::vector<float> m_Advances;
    std::vector<float> m_Sizes;
    std::vector<LineRecord> m_Lines;

    // While a line is being filled, y is still the baseline of the line before it, or 0 for the
    // first. AdvanceLine later moves the line and the pen down together.
    Vector3f m_Pen = Vector3f(0.0f, 0.0f, 0.0f);
    // The character code that the next glyph is kerned against, -1 while there is none.
    int32_t m_Previous = -1;
    int32_t m_Index = 0;
    int32_t m_LineStart = 0;
    int32_t m_WordStart = 0;
    // The last character that counts for the width when a line is aligned. Spaces after it are
    // moved with the line but do not shift a centred or right-aligned text.
    int32_t m_LastWordEnd = 0;
    // The number of spaces and tabs since the last visible character. Only the first of a run
    // records the word end.
    int32_t m_Breaks = 0;
    float m_LineWidth = 0.0f;
    // The width since the last space or tab. After a wrap it becomes the width of the new line,
    // since just that word moved down.
    float m_WordWidth = 0.0f;
    float m_WordStartX = 0.0f;
    float m_WidestLine = 0.0f;
    float m_PreviousDescent = 0.0f;
    float m_Top = FLT_MAX;
    float m_Bottom = 0.0f;
    // The number of characters laid out. The index equal to it is valid as well: it stands for the
    // closing line feed and the caret after the last character.
    int32_t m_Limit = 0;
    float m_TabDistance = 0.0f;
};

// The steps depend on each other: the markup decides which sizes and styles are requested, the
// requests settle the texture, and the advance of a space can be measured only after it was
// requested.
void TextLayout::Prepare()
{
    // Unbalanced markup gives an empty list, and the tags are then laid out as ordinary
    // characters.
    if (m_Generator.m_RichText)
        m_Changes = ParseRichText(m_Text, m_Length);
    for (FormatChange& change : m_Changes)
    {
        if ((change.flags & kFormatClose) != 0)
            continue;
        // A size that is not a number is read as 0, so a tag such as <size=abc> falls back to the
        // base size.
        if ((change.flags & kFormatSize) != 0 && change.format.size == 0)
            change.format.size = m_BaseSize;
        // The material is an index into the fixed array of index lists, so a number beyond it must
        // not get through. Negative numbers pass here and are clamped to 0 where the quads are
        // added.
        if ((change.flags & (kFormatMaterial | kFormatQuad)) != 0 && change.format.material > kMaxTextMaterials - 1)
        {
            LogReportFormat(kLogModeWarning, 0, "Only %d materials are allowed per TextMesh.", kMaxTextMaterials);
            change.format.material = 0;
        }
        // The highest material used decides the number of submeshes: material 2 makes three, even
        // when no character uses material 1.
        if ((change.flags & (kFormatMaterial | kFormatQuad)) != 0)
            m_MaterialCount = std::max(m_MaterialCount, std::max(change.format.material, 0) + 1);
    }
    {
        CallbackRestriction restriction(1u);
        const UTF16 blank = ' ';
        // The space is requested on its own because the text may not contain one, while the tab
        // distance below is measured from its advance.
        m_Font.RequestCharactersInTexture(&blank, 1, m_BaseSize, m_Base.style, nullptr, m_PixelsPerPoint);
        m_Font.RequestCharactersInTexture(m_Text, m_Length, m_BaseSize, m_Base.style, &m_Changes, m_PixelsPerPoint);
    }
    // The texture is final once the characters are requested.
    if (m_Font.GetImpl().m_CharacterPadding == 0)
        if (Texture* texture = m_Font.GetTexture().Resolve())
        {
            m_PadGlyphs = true;
            m_TextureWidth = float(texture->GetDataWidth());
            m_TextureHeight = float(texture->GetDataHeight());
        }
    const float blankAdvance = SpaceAdvance(m_BaseSize, m_Base.style);
    // The tab size and the product are both cut to whole numbers: a tab size of 4 and an advance
    // of 4.6 give 18. PlaceTab divides by the result, so a value that is not positive is replaced
    // by 4.
    m_TabDistance = blankAdvance != 0.0f ? float(int32_t(float(int32_t(m_Generator.m_TabSize)) * blankAdvance)) : 4.0f;
    if (m_TabDistance <= 0.0f)
        m_TabDistance = 4.0f;

    const int32_t vertexCount = int32_t(m_Vertices.size());
    // The last quad is reserved for the closing line feed: 10 characters have 44 vertices, and (44
    // - 4) / 4 gives back 10.
    m_Limit = std::min(m_Length, (vertexCount - 4) / 4);
    // Keeps the vertex numbers within 16 bits. A limit of 16382 needs 65532 vertices and passes,
    // while 16383 would need 65536 and is cut.
    if (int64_t(m_Limit) * 4 + 4 > 65535)
    {
        LogReport(kLogModeError, "String too long for TextMeshGenerator. Cutting off characters.");
        m_Limit = kMaxTextCharacters;
    }
    // The extra entry is the caret position behind the last character.
    m_Carets.assign(size_t(m_Limit + 1), Vector2f());
    m_Advances.assign(size_t(m_Limit + 1), 0.0f);
    m_Sizes.assign(size_t(m_Limit + 1), 0.0f);
    // Room for text that uses only the first material, six indices for each character. The lists
    // of other materials grow on demand.
    m_Indices[0].resize(size_t(6) * size_t(m_Limit + 1));
}

// Places an image as if it were one character, standing on the baseline and as high as the current
// text size. It takes the place of the first character of its tag and moves the index past it;
// ApplyFormatChanges skips the rest of the tag.
void TextLayout::PlaceImage(const FormatChange& change)
{
    const TextFormat& top = m_Stack.back();
    float h = float(top.size);
    // Without a size the image takes the font's size, and the ascent when that is 0 too.
    if (h == 0.0f)
        h = m_Font.GetFontSize() != 0 ? float(m_Font.GetFontSize()) : m_Font.GetImpl().m_Ascent;
    h = Snap(h);
    const Rectf& image = change.format.imageRect;
    // A degenerate image (from markup) has no width rather than an infinite one.
    float w = 0.0f;
    // The width follows from the proportions of the image rectangle: at height 20, a rectangle of
    // 1 by 0.5 is drawn 40 wide.
    if (image.width > 0.0f && image.height > 0.0f && h > 0.0f)
        w = Snap(h * (image.width / image.height));
    // Markup can hold an infinite number, which passes the test above. Such an image is reduced to
    // a point and gets no triangles, so the pen stays finite.
    if (!std::isfinite(w) || !std::isfinite(h))
        w = 0.0f;
    const int32_t i = m_Index;
    const float x = m_Pen.x, y = m_Pen.y;
    const Vector2f uvs[4] = {Vector2f(image.x, image.y + image.height),
                             Vector2f(image.x + image.width, image.y + image.height),
                             Vector2f(image.x + image.width, image.y), Vector2f(image.x, image.y)};
    const Vector3f positions[4] = {Vector3f(x, y - h, 0.0f), Vector3f(x + w, y - h, 0.0f), Vector3f(x + w, y, 0.0f),
                                   Vector3f(x, y, 0.0f)};
    for (int v = 0; v < 4; ++v)
    {
        TextVertex& vertex = m_Vertices[size_t(4 * i + v)];
        vertex.position = w > 0.0f ? positions[v] : Vector3f(x, y, 0.0f);
        vertex.color = top.color;
        vertex.uv = uvs[v];
    }
    if (w > 0.0f)
        AddQuadIndices(i, std::clamp(top.material, 0, kMaxTextMaterials - 1));
    m_Carets[size_t(i)] = Vector2f(x, y);
    m_Advances[size_t(i)] = w;
    m_Sizes[size_t(i)] = h;
    StartWordIfBroken();
    // The quad, caret and size of the image are already stored here, since a wrap moves everything
    // from the word start through the current index. The width is added afterwards, to the pen on
    // the line where the image ends up.
    if (m_Generator.m_WrapWidth > 0.0f && m_Pen.x + w > m_Generator.m_WrapWidth)
        WrapLine();
    m_WordWidth += w;
    m_Pen.x += w;
    m_LineWidth += w;
    // Cuts the kerning link to the character that stood before the image.
    m_Previous = 0;
    ++m_Index;
}

// Applies the tags that start at the current index and moves the index past their characters. On
// return it stands on a character to lay out, or on the limit.
void TextLayout::ApplyFormatChanges()
{
    // Plain text, or past the last change: only the size is noted.
    if (m_NextChange >= m_Changes.size())
    {
        if (m_Index <= m_Limit)
            m_Sizes[size_t(m_Index)] = float(m_Stack.back().size);
        return;
    }
    // A loop, because tags can follow each other directly: in <b><i> the second starts just where
    // skipping the first ends.
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].start <= m_Index && m_Index <= m_Limit)
    {
        const FormatChange change = m_Changes[m_NextChange++];
        ApplyFormatChange(m_Stack, change);
        // Restores the base format if the closing tags have emptied the stack.
        if (m_Stack.empty())
            m_Stack.push_back(m_Base);
        // The characters of the tag, brackets included: <b> skips 3. For a <quad> tag of 6
        // characters the image takes one and the other 5 are skipped.
        int32_t remaining = change.skipCount;
        if ((change.flags & kFormatClose) == 0 && (change.flags & kFormatQuad) != 0 && m_Index < m_Limit)
        {
            PlaceImage(change);
            --remaining;
        }
        for (; remaining > 0 && m_Index < m_Limit; --remaining, ++m_Index)
        {
            // Hidden characters still get a quad, a caret and an advance, so that an index into
            // the text is also an index into these arrays. Their size of 0 keeps them from raising
            // the line.
            EmptyQuad(m_Index, m_Pen.x, m_Pen.y);
            m_Carets[size_t(m_Index)] = Vector2f(m_Pen.x, m_Pen.y);
            m_Advances[size_t(m_Index)] = 0.0f;
            m_Sizes[size_t(m_Index)] = 0.0f;
        }
    }
    // AdvanceLine takes the largest of these sizes to find the height of the line.
    if (m_Index <= m_Limit)
        m_Sizes[size_t(m_Index)] = float(m_Stack.back().size);
}

// Writes the quad of one visible character at the pen, wraps the line if the character does not
// fit, and then moves the pen on by its advance.
void TextLayout::PlaceGlyph(UTF16 c)
{
    const int32_t size = TopSize();
    const uint32_t style = TopStyle();
    Rectf vert, uv;
    bool flipped = false;
    float advance = 0.0f;
    if (const CharacterInfo* info = FindGlyph(c, size, style))
    {
        vert = info->vert;
        uv = info->uv;
        flipped = info->flipped;
        advance = info->advance * m_Font.GetImpl().m_Tracking;
    }
    advance = Snap(advance);
    m_Advances[size_t(m_Index)] = advance;
    // A glyph without width, such as a blank one, gets a flat quad as wide as its advance.
    if (vert.width == 0.0f)
        vert = Rectf(vert.x, vert.y, advance, 0.0f);
    // Font coordinates point up and text coordinates down, hence the signs. A rectangle with y 12
    // and height -16 reaches from -12 above the baseline to 4 below it.
    float left = Snap(vert.x), right = Snap(vert.x + vert.width), top = Snap(-vert.y),
          bottom = Snap(-(vert.y + vert.height));

    const FontImpl& impl = m_Font.GetImpl();
    if (!impl.m_KerningValues.empty() && m_Previous != -1)
        if (const float* kerning = m_Font.GetKerningValue(uint16_t(m_Previous), c))
        {
            float value = *kerning;
            // Kerning is stored for the font's own size: -2 at font size 16 becomes -4 at size 32.
            if (size != 0 && m_Font.GetFontSize() != 0 && m_BaseSize != 0)
                value = value * float(size) / float(m_Font.GetFontSize());
            value = Snap(value);
            // The pen moves before the quad is placed, and both widths follow so that wrapping
            // sees the kerned line.
            m_Pen.x += value;
            m_LineWidth += value;
            m_WordWidth += value;
        }

    if (m_PadGlyphs)
    {
        // Half a device pixel, which is 0.25 units at 2 pixels per point.
        const float half = 0.5f / m_PixelsPerPoint;
        left -= half;
        right += half;
        top -= half;
        bottom += half;
        const float tw = m_TextureWidth, th = m_TextureHeight;
        if (tw > 0.0f && th > 0.0f)
        {
            // A texture rectangle can run backwards, with a negative width or height. Taking the
            // sign along makes it grow outwards by half a texel on each side in that case too.
            const float sx = uv.width < 0.0f ? -1.0f : 1.0f, sy = uv.height < 0.0f ? -1.0f : 1.0f;
            uv.x -= sx / (2.0f * tw);
            uv.y -= sy / (2.0f * th);
            uv.width += sx / tw;
            uv.height += sy / th;
        }
    }

    const int32_t i = m_Index;
    const float x = m_Pen.x, y = m_Pen.y;
    TextVertex* quad = &m_Vertices[size_t(4 * i)];
    quad[0].position = Vector3f(x + left, y + top, 0.0f);
    quad[1].position = Vector3f(x + right, y + top, 0.0f);
    quad[2].position = Vector3f(x + right, y + bottom, 0.0f);
    quad[3].position = Vector3f(x + left, y + bottom, 0.0f);
    quad[1].uv = Vector2f(uv.x + uv.width, uv.y + uv.height);
    quad[3].uv = Vector2f(uv.x, uv.y);
    Vector2f first(uv.x, uv.y + uv.height), third(uv.x + uv.width, uv.y);
    // Exchanging two opposite corners mirrors the texture about the other diagonal, as needed for
    // a glyph marked as flipped.
    if (flipped)
        std::swap(first, third);
    quad[0].uv = first;
    quad[2].uv = third;
    for (int v = 0; v < 4; ++v)
        quad[v].color = m_Stack.back().color;
    AddQuadIndices(i, std::clamp(m_Stack.back().material, 0, kMaxTextMaterials - 1));

    StartWordIfBroken();
    // A wrap width of 0 or less turns wrapping off. The quad must be stored before this, because
    // WrapLine moves the current character along with its word.
    if (m_Generator.m_WrapWidth > 0.0f && m_Pen.x + advance > m_Generator.m_WrapWidth)
        WrapLine();
    m_WordWidth += advance;
    m_Pen.x += advance;
    m_LineWidth += advance;
    m_Previous = c;
}

// A space never wraps a line itself. Trailing spaces may reach past the wrap width, and the next
// visible character starts the new line.
void TextLayout::PlaceSpace()
{
    const CharacterInfo* blank = FindGlyph(' ', TopSize(), TopStyle());
    const float advance = Snap(blank != nullptr ? blank->advance * m_Font.GetImpl().m_Tracking : 0.0f);
    const int32_t i = m_Index;
    m_Advances[size_t(i)] = advance;
    TextVertex* quad = &m_Vertices[size_t(4 * i)];
    // The quad gets the width of the advance but no triangles, so nothing is drawn.
    EmptyQuad(i, m_Pen.x, m_Pen.y);
    quad[1].position.x += advance;
    quad[2].position.x += advance;
    // In "ab  cd" the spaces are characters 2 and 3. The first sets the word end to 1, and the
    // second leaves it there.
    if (m_Breaks++ == 0)
        m_LastWordEnd = i - 1;
    m_LineWidth += advance;
    m_Pen.x += advance;
    m_WordWidth = 0.0f;
}

void TextLayout::PlaceTab()
{
    const int32_t i = m_Index;
    if (m_Breaks++ == 0)
        m_LastWordEnd = i;
    // The next tab stop lies strictly after the pen: with a distance of 18, both 18 and 20 lead to
    // 36.
    const float k = std::floor(m_Pen.x / m_TabDistance) + 1.0f;
    const float newX = Snap(k * m_TabDistance);
    m_Advances[size_t(i)] = newX - m_Pen.x;
    m_Pen.x = newX;
    // Tab stops are measured from the start of the line, so the new pen position is also the
    // line's width.
    m_LineWidth = newX;
    EmptyQuad(i, m_Pen.x, m_Pen.y);
    m_WordWidth = 0.0f;
    if (m_Generator.m_WrapWidth > 0.0f && m_Generator.m_WrapWidth < k * m_TabDistance)
        WrapLine();
}

// Finishes a line at a line feed. Layout adds one behind the last character, so the last line is
// finished here too.
void TextLayout::EndLine()
{
    const int32_t i = m_Index;
    EmptyQuad(i, m_Pen.x, m_Pen.y);
    m_Advances[size_t(i)] = 0.0f;
    // The line feed moves with the line but does not count for its width.
    AlignLine(m_LineStart, i - 1, i);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    // The range includes the line feed, so an empty line still gets a height from the size noted
    // for it.
    AdvanceLine(m_LineStart, i + 1);
    m_Pen.x = 0.0f;
    m_LineWidth = 0.0f;
    m_Breaks = 0;
    m_LineStart = m_WordStart = m_LastWordEnd = i + 1;
}

// Breaks the line before the current word and carries that word to the next line. The finished
// line is aligned and moved down first, while its range is still known; only then do the word and
// pen follow.
void TextLayout::WrapLine()
{
    const int32_t i = m_Index;
    // The line has no earlier place to break, so a word longer than the line is split before the
    // current character.
    if (m_WordStart == m_LineStart)
    {
        m_WordStart = i;
        m_WordWidth = 0.0f;
        m_WordStartX = m_Pen.x;
        m_LastWordEnd = i - 1;
    }
    AlignLine(m_LineStart, m_LastWordEnd, m_WordStart - 1);
    m_WidestLine = std::max(m_WidestLine, m_WordStartX);
    const float advance = AdvanceLine(m_LineStart, m_WordStart);
    // AdvanceLine moved only the finished line, so the word needs the same step down. A word that
    // started at x 50 now starts at 0, and a pen at 62 goes to 12.
    Move(m_WordStart, i, -m_WordStartX, advance);
    m_Pen.x -= m_WordStartX;
    // The width of the word without the current character, whose advance the caller adds after the
    // wrap.
    m_LineWidth = m_WordWidth;
    m_LineStart = m_LastWordEnd = m_WordStart;
    m_WordStartX = 0.0f;
}

// Moves the characters from one index up to, but not including, another down to their own
// baseline, and returns the distance. The largest character decides the metrics of the whole line.
float TextLayout::AdvanceLine(int32_t from, int32_t to)
{
    float s = 0.0f;
    for (int32_t c = from; c < to && c <= m_Limit; ++c)
        s = std::max(s, m_Sizes[size_t(c)]);
    const int32_t size = int32_t(s);
    const FontImpl& impl = m_Font.GetImpl();
    const float ascent = Snap(Scaled(impl.m_Ascent, size));
    const float descent = Snap(Scaled(impl.m_Descent, size));
    const float height = Snap(Scaled(m_Font.GetLineSpacing(), size));
    // The descent is negative below the baseline: an ascent of 12, a descent of -4 and a height of
    // 18 leave a leading of 2.
    const float leading = height - (ascent - descent);
    // The first line goes down by its ascent, so that its top is at 0. Later ones go down by the
    // distance between baselines: with the numbers above and a line spacing of 1 that is 2 + 12 +
    // 4 = 18, and 27 at 1.5.
    const float advance =
        m_Lines.empty() ? Snap(ascent) : Snap(m_Generator.m_LineSpacing * (leading + ascent - m_PreviousDescent));
    Move(from, to - 1, 0.0f, advance);
    m_Pen.y += advance;
    m_Top = std::min(m_Top, m_Pen.y - ascent);
    m_Bottom = std::max(m_Bottom, m_Pen.y - descent);
    m_PreviousDescent = descent;
    m_Lines.push_back({from, int32_t(Scaled(m_Font.GetLineSpacing(), size)), m_Pen.y - ascent, leading});
    return advance;
}

// Shifts a line so that x 0 is its left edge, its middle or its right edge: a line from 0 to 40
// moves by 0, -20 or -40. The width counts up to the last character, while everything up to the
// end of the range moves.
void TextLayout::AlignLine(int32_t first, int32_t last, int32_t through)
{
    // An empty line has nothing to measure and stays where it is.
    if (first > last || first < 0 || last > m_Limit)
        return;
    const float left = m_Carets[size_t(first)].x;
    const float right = m_Carets[size_t(last)].x + m_Advances[size_t(last)];
    float shift = -left;
    if (m_Generator.m_Alignment == 1)
        shift = -(left + right) * 0.5f;
    else if (m_Generator.m_Alignment == 2)
        shift = -right;
    shift = Snap(shift);
    Move(first, through, shift, 0.0f);
}

void TextLayout::Layout()
{
    float ascent = 0.0f;
    int32_t ascentSize = INT32_MIN;
    // The range includes the limit itself, where the closing line feed is laid out.
    // ApplyFormatChanges may move the index on within a pass.
    for (m_Index = 0; m_Index <= m_Limit; ++m_Index)
    {
        ApplyFormatChanges();
        if (m_Index > m_Limit)
            break;
        const UTF16 c = m_Index == m_Limit ? UTF16(10) : m_Text[m_Index];
        // The ascent changes only with the size.
        const int32_t size = m_Stack.back().size;
        if (size != ascentSize)
        {
            ascent = Snap(Scaled(m_Font.GetImpl().m_Ascent, size));
            ascentSize = size;
        }
        // A caret marks the top of its line rather than the baseline, which is what the row test
        // in GetCursorIndexAtPosition compares with.
        m_Carets[size_t(m_Index)] = Vector2f(m_Pen.x, m_Pen.y - ascent);
        if (c == 9)
            PlaceTab();
        else if (c == 32)
            PlaceSpace();
        else if (c == 10)
            EndLine();
        else
            PlaceGlyph(c);
    }
}

void TextLayout::GetBounds(Rectf& rect) const
{
    const float top = Snap(m_Top == FLT_MAX ? 0.0f : m_Top), bottom = Snap(m_Bottom);
    const float width = m_WidestLine;
    float x = 0.0f;
    // The horizontal origin follows the same rule as AlignLine, so the rectangle encloses the
    // lines after their shift.
    if (m_Generator.m_Alignment == 1)
        x = Snap(-width / 2.0f);
    else if (m_Generator.m_Alignment == 2)
        x = -width;
    rect = Rectf(x, top, Snap(width), bottom - top);
}

void TextLayout::BuildMesh()
{
    // A reference to the generator's pointer: a mesh created here is stored in the generator, and
    // a later call clears and fills it again.
    Mesh*& mesh = m_Generator.m_Mesh;
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        mesh->AfterLoad(4);
        mesh->SetHideFlags(61);
    }
    else
        mesh->Clear(true);
    // Room for 16383 whole quads, so that every vertex number fits a 16-bit index.
    const uint32_t count = uint32_t(std::min<size_t>(m_Vertices.size(), 65532));
    // One layout of the three channels, then the records go in as they are
    // (one copy when the layout is theirs).
    {
        PackedChannelFormat formats[kShaderChannelCount];
        // Starts from the formats the mesh has and sets just the three channels that text writes.
        mesh->GetVertexData().GetChannelFormats(formats);
        for (int channel : {kShaderChannelVertex, kShaderChannelColor, kShaderChannelTexCoord0})
            formats[channel] = kDefaultChannelFormats[channel];
        uint32_t streams[kMaxVertexStreams];
        mesh->GetStreamsLayout(streams);
        mesh->ResizeVertices(count, kTextChannelMask, 0, formats, streams);
    }
    uint32_t offsets[kShaderChannelCount] = {};
    offsets[kShaderChannelVertex] = uint32_t(offsetof(TextVertex, position));
    offsets[kShaderChannelColor] = uint32_t(offsetof(TextVertex, color));
    offsets[kShaderChannelTexCoord0] = uint32_t(offsetof(TextVertex, uv));
    if (count != 0)
        mesh->SetVertexRecords(m_Vertices.data(), sizeof(TextVertex), offsets, kTextChannelMask, count);
    mesh->SetSubMeshCount(uint32_t(m_MaterialCount), false);
    for (int32_t material = 0; material < m_MaterialCount; ++material)
    {
        std::vector<uint16_t>& list = m_Indices[size_t(material)];
        // Drops the spare room at the end of the list; what lies there was never written as an
        // index.
        list.resize(m_IndexCounts[size_t(material)]);
        // Indices beyond the uploaded vertices are removed, and the next line cuts the list back
        // to whole triangles.
        std::erase_if(list, [count](uint16_t index) { return index >= count; });
        list.resize(list.size() - list.size() % 3);
        if (!list.empty())
            mesh->SetIndices(list.data(), uint32_t(list.size()), uint32_t(material), kMeshTopologyTriangles,
                             Mesh::kIndices16Bit);
    }
    // The bounds come from the generator's rectangle, so GetBounds must have run before.
    const Rectf& rect = m_Generator.m_Rect;
    mesh->SetBounds(AABB(Vector3f(rect.x + rect.width / 2.0f, rect.y + rect.height / 2.0f, 0.0f),
                         Vector3f(rect.width / 2.0f, rect.height / 2.0f, 0.0f)));
    mesh->SetChannelsDirty(0, false);
    m_Generator.m_CursorPositions = m_Carets;
}

TextMeshGenerator::~TextMeshGenerator()
{
    if (m_Mesh != nullptr)
        DestroySingleObject(m_Mesh);
}

// The order is fixed: each step reads what the one before it has left in the layout, and the
// bounds must be stored before the mesh is built.
void TextMeshGenerator::Generate(Font& font)
{
    TextLayout layout(*this, font);
    layout.Prepare();
    layout.Layout();
    layout.GetBounds(m_Rect);
    layout.BuildMesh();
}

// Tells whether this generator was made from the same request. Font and numbers are compared first
// and the characters only when hash and length agree, so most mismatches are found cheaply.
bool TextMeshGenerator::Matches(const UTF16String& text, uint32_t textHash, int32_t font, int32_t anchor,
                                int32_t alignment, bool richText, bool pixelCorrect, ColorRGBA32 color,
                                int32_t fontSize, float wrapWidth, float tabSize, float lineSpacing,
                                float pixelsPerPoint, int32_t fontStyle) const
{
    if (m_Font != font)
        return false;
    // A caller that accepts any anchor accepts any alignment with it.
    if (anchor != kAnyTextAnchor && (m_Anchor != anchor || m_Alignment != alignment))
        return false;
    // Written as a negated equality, so a value that is not a number never matches.
    if (!(m_WrapWidth == wrapWidth && m_TabSize == tabSize && m_LineSpacing == lineSpacing))
        return false;
    if (m_TextHash != textHash || int32_t(m_Text.size()) != text.GetLength() ||
        (text.GetLength() != 0 && !std::equal(m_Text.begin(), m_Text.end(), text.GetText())))
        return false;
    return m_FontSize == fontSize && m_PixelsPerPoint == pixelsPerPoint && m_FontStyle == fontStyle &&
           m_RichText == richText && m_PixelCorrect == pixelCorrect && SameColor(m_Color, color);
}

// Returns the generator for a request, from the cache or newly made, and never null. It stays
// owned by the cache and each call renews its last used frame, so callers should ask again rather
// than keep the pointer.
TextMeshGenerator* TextMeshGenerator::Get(const UTF16String& text, Font* font, int32_t anchor, int32_t alignment,
                                          bool richText, bool pixelCorrect, ColorRGBA32 color, int32_t fontSize,
                                          float wrapWidth, float tabSize, float lineSpacing, float pixelsPerPoint,
                                          int32_t fontStyle)
{
    if (font == nullptr)
        font = GetBuiltinDefaultFont();
    if (font == nullptr)
    {
        // Without any font there is nothing to lay out: one empty generator.
        if (!s_ReportedMissingDefaultFont)
        {
            LogReport(kLogModeError, "Couldn't load default font!");
            s_ReportedMissingDefaultFont = true;
        }
        // One shared generator that never enters the cache, so neither ReleaseUnused nor
        // ClearCache deletes it.
        static TextMeshGenerator* s_Empty = new TextMeshGenerator();
        return s_Empty;
    }
    const int32_t requestedSize = fontSize, requestedStyle = fontStyle;
    // A font that is not dynamic has one size and style. Clearing both before the lookup lets
    // requests that differ only there share a generator, and the requested values are kept for the
    // warning below.
    if (!font->IsDynamic())
    {
        fontSize = 0;
        fontStyle = 0;
    }
    // Capped before the lookup, so that all sizes above the maximum find the same entry.
    fontSize = std::min(fontSize, kMaxFontRequestSize);
    // The anchors count through three rows of three columns, so the remainder is the column:
    // anchor 5 gives alignment 2, the right edge.
    if (anchor >= 0 && anchor <= 8 && alignment == kAnchorColumnAlignment)
        alignment = anchor % 3;
    const int32_t fontID = font->GetInstanceID();
    const uint32_t textHash = HashText(text);
    if (const auto bucket = s_CacheByTextHash.find(textHash); bucket != s_CacheByTextHash.end())
        for (TextMeshGenerator* generator : bucket->second)
            if (generator->Matches(text, textHash, fontID, anchor, alignment, richText, pixelCorrect, color, fontSize,
                                   wrapWidth, tabSize, lineSpacing, pixelsPerPoint, fontStyle))
            {
                generator->m_LastUsedFrame = CurrentFrame();
                return generator;
            }

    // Reached only when no cached generator matched, so a text drawn in each frame does not repeat
    // the warning while it stays cached.
    if (!font->IsDynamic() && (requestedSize != 0 || requestedStyle != 0))
        LogReport(kLogModeWarning, "Font size and style overrides are only supported for dynamic fonts.");
    auto* generator = new TextMeshGenerator();
    generator->m_Font = fontID;
    generator->m_Anchor = anchor == kAnyTextAnchor ? 0 : anchor;
    generator->m_Alignment = alignment;
    generator->m_RichText = richText;
    generator->m_PixelCorrect = pixelCorrect;
    generator->m_Color = color;
    generator->m_FontSize = fontSize;
    generator->m_WrapWidth = wrapWidth;
    generator->m_TabSize = tabSize;
    generator->m_LineSpacing = lineSpacing;
    generator->m_PixelsPerPoint = pixelsPerPoint;
    generator->m_FontStyle = fontStyle;
    if (text.GetLength() > 0)
        generator->m_Text.assign(text.GetText(), text.GetText() + text.GetLength());
    generator->m_TextHash = textHash;
    // A font rebuild during the generation clears the cache: the new
    // generator joins it only afterwards.
    generator->Generate(*font);
    generator->m_LastUsedFrame = CurrentFrame();
    s_Cache.push_back(generator);
    s_CacheByTextHash[textHash].push_back(generator);
    return generator;
}

void TextMeshGenerator::ReleaseUnused()
{
    const int32_t frame = CurrentFrame();
    // Runs backwards so that erasing an entry does not shift those still to be visited. In frame
    // 100 an entry last used in frame 94 goes, and one used in frame 95 stays.
    for (size_t i = s_Cache.size(); i-- > 0;)
        if (s_Cache[i]->m_LastUsedFrame < frame - 5)
        {
            // The generator's hash is needed to find its list, so the entry leaves the map before
            // the generator is deleted.
            const auto bucket = s_CacheByTextHash.find(s_Cache[i]->m_TextHash);
            if (bucket != s_CacheByTextHash.end())
            {
                std::vector<TextMeshGenerator*>& list = bucket->second;
                list.erase(std::remove(list.begin(), list.end(), s_Cache[i]), list.end());
                if (list.empty())
                    s_CacheByTextHash.erase(bucket);
            }
            delete s_Cache[i];
            s_Cache.erase(s_Cache.begin() + std::ptrdiff_t(i));
        }
}

// Deletes all cached generators with their meshes; pointers that Get returned from the cache are
// invalid afterwards.
void TextMeshGenerator::ClearCache()
{
    std::vector<TextMeshGenerator*> cache;
    // Both containers are emptied before the first delete, so code that runs during the deletion
    // finds no half-deleted entries.
    cache.swap(s_Cache);
    s_CacheByTextHash.clear();
    for (size_t i = cache.size(); i-- > 0;)
        delete cache[i];
}

size_t TextMeshGenerator::GetCacheSize()
{
    return s_Cache.size();
}

Vector2f TextMeshGenerator::GetTextOffset(const Rectf& rect) const
{
    const float H = m_Rect.height;
    Vector2f offset;
    if (m_Anchor < 0 || m_Anchor > 8)
        return offset;
    // Anchor 7 is column 1 and row 2: centred at the bottom.
    const int column = m_Anchor % 3, row = m_Anchor / 3;
    offset.x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width / 2.0f : rect.x + rect.width;
    // A text of height 20 in a rectangle at y 10 with height 100 starts at 10, 50 or 90.
    offset.y = row == 0 ? rect.y : row == 1 ? rect.y + (rect.height - H) / 2.0f : rect.y + rect.height - H;
    if (m_PixelCorrect)
    {
        offset.x = std::floor(offset.x + 0.5f);
        offset.y = std::floor(offset.y + 0.5f);
    }
    return offset;
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int32_t index) const
{
    if (m_CursorPositions.empty())
        return Vector2f();
    // The text length itself is a valid index, the place behind the last character.
    index = std::clamp(index, 0, int32_t(m_Text.size()));
    // A text that was cut has no carets for its later characters, so the index is brought back to
    // the last one laid out.
    if (int64_t(index) * 4 + 4 > 65535)
        index = kMaxTextCharacters;
    index = std::min(index, int32_t(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetTextOffset(rect);
    return Vector2f(m_CursorPositions[size_t(index)].x + offset.x, m_CursorPositions[size_t(index)].y + offset.y);
}

// Finds the caret nearest to a point by binary search. This works because carets are ordered by
// line and, within a line, from left to right.
int32_t TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    if (m_CursorPositions.empty())
        return 0;
    const Vector2f o = GetTextOffset(rect);
    const float px = point.x - o.x, py = point.y - o.y;
    const int32_t n = int32_t(m_CursorPositions.size()) - 1;
    // The height of a row of carets. It stays 0 when the font can no longer be resolved.
    float L = 0.0f;
    Object* object = ResolveInstanceID(m_Font);
    if (object != nullptr && object->Is<Font>())
    {
        const Font& font = *static_cast<Font*>(object);
        L = m_FontSize != 0 && font.GetFontSize() != 0
                ? float(std::min(m_FontSize, kMaxFontRequestSize)) * font.GetLineSpacing() / float(font.GetFontSize())
                : font.GetLineSpacing();
    }
    if (m_PixelCorrect)
        L = std::floor(L + 0.5f);
    int32_t lo = 0, hi = n;
    while (lo <= hi)
    {
        const int32_t mid = (lo + hi) / 2;
        const Vector2f& caret = m_CursorPositions[size_t(mid)];
        // The point lies below this caret's row, so the search goes on behind it.
        if (py - L >= caret.y)
        {
            if (mid >= hi)
                return std::max(hi, 0);
            lo = mid + 1;
            continue;
        }
        if (py >= caret.y)
        {
            const Vector2f& nextCaret = m_CursorPositions[size_t(mid < n ? mid + 1 : mid)];
            const Vector2f& prevCaret = m_CursorPositions[size_t(mid > 0 ? mid - 1 : 0)];
            // A neighbour on another line counts as far away, so a point beside a line still finds
            // the first or last caret of that line.
            const float nextX = nextCaret.y != caret.y ? 10000.0f : nextCaret.x;
            const float prevX = prevCaret.y != caret.y ? -10000.0f : prevCaret.x;
            // The borders lie halfway between carets: with carets at 10, 20 and 30, the middle one
            // takes the points from 15 to 25.
            if (px > (caret.x + nextX) / 2.0f)
            {
                if (mid >= hi)
                    return std::max(hi, 0);
                lo = mid + 1;
                continue;
            }
            if (px >= (caret.x + prevX) / 2.0f)
                return mid;
        }
        if (lo >= mid)
            break;
        hi = mid - 1;
    }
    return std::max(hi, 0);
}

namespace
{
// Takes a lower-case name character and accepts its capital as well, so tag names may be written
// in either case.
bool IsLetter(UTF16 c, char lower)
{
    return c == UTF16(lower) || (lower >= 'a' && lower <= 'z' && c == UTF16(lower - 'a' + 'A'));
}

// The characters of a value up to '>' (or a blank inside quads, or the end).
std::string ParseAttributeValue(const UTF16* text, int32_t length, int32_t& position, bool stopAtBlank)
{
    std::string value;
    while (position < length && text[position] != '>' && !(stopAtBlank && text[position] == ' '))
    {
        // One byte for each unit; anything outside ASCII becomes a question mark.
        value.push_back(text[position] < 128 ? char(text[position]) : '?');
        ++position;
    }
    // Removes a pair of equal quotes when there is something between them.
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return value;
}

ColorRGBA32 ParseColor(const std::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    // A colour that cannot be read becomes opaque white, whatever the parser left in the variable.
    if (!ParseColorString(value, color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

int32_t ParseInt(const std::string& value)
{
    // Reads the leading number and ignores the rest: "12px" gives 12, and a value without a number
    // gives 0.
    return int32_t(std::strtol(value.c_str(), nullptr, 10));
}

// Checks that tags are closed in the reverse order of opening and that none stays open.
// <b><i></b></i> fails at the first closing tag.
bool ValidateFormatChanges(const std::vector<FormatChange>& changes)
{
    std::vector<uint32_t> open;
    for (const FormatChange& change : changes)
    {
        if ((change.flags & kFormatClose) == 0)
            open.push_back(change.flags);
        else
        {
            const uint32_t opening = change.flags & ~kFormatClose;
            if (open.empty() || open.back() != opening)
                return false;
            open.pop_back();
        }
    }
    return open.empty();
}
} // namespace

// Collects the tags of the text as changes in order of position, each with the number of
// characters it hides. What looks like a tag but is not a known one stays ordinary text.
std::vector<FormatChange> ParseRichText(const UTF16* text, int32_t length)
{
    // The flags below are in the same order, and the code tests the positions themselves: 2 to 4
    // take a value and 5 is the quad.
    static const char* const kNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
    static const uint32_t kFlags[] = {kFormatBold, kFormatItalic, kFormatColor, kFormatSize,  kFormatMaterial,
                                      kFormatQuad, kFormatClose,  kFormatClose, kFormatClose, kFormatClose};
    std::vector<FormatChange> changes;
    for (int32_t position = 0; position < length; ++position)
    {
        if (text[position] != '<' || position + 1 >= length)
            continue;
        int32_t at = position + 1;
        const bool closing = text[at] == '/';
        if (closing)
            ++at;
        int matched = -1;
        int32_t after = at;
        for (int n = 0; n < 10 && matched < 0; ++n)
        {
            const char* name = kNames[n];
            int32_t k = at;
            for (const char* p = name; *p != 0; ++p, ++k)
                if (k >= length || !IsLetter(text[k], *p))
                    break;
            // The whole name must match, with at least one character behind it.
            if (k - at != int32_t(std::char_traits<char>::length(name)) || k >= length)
                continue;
            // What follows the name decides: <bold> is not taken for <b>, because an "o" follows.
            // Only an opening tag may have a value, and only quad may be followed by a blank.
            if (text[k] == '>' || (!closing && text[k] == '=') || (n == 5 && text[k] == ' '))
            {
                matched = n;
                after = k;
            }
        }
        if (matched < 0)
            continue;
        FormatChange change;
        change.start = position;
        change.flags = kFlags[matched] | (closing ? kFormatClose : 0u);
        int32_t cursor = after;
        if (!closing && matched >= 2 && matched <= 4 && text[cursor] == '=')
        {
            ++cursor;
            const std::string value = ParseAttributeValue(text, length, cursor, false);
            if (matched == 2)
                change.format.color = ParseColor(value);
            else if (matched == 3)
                change.format.size = ParseInt(value);
            else
                change.format.material = ParseInt(value);
        }
        else if (!closing && matched == 5)
        {
            // Reads the attributes in whatever order they come. Where none starts, the cursor
            // moves on by one character, so unknown words are passed over.
            while (cursor < length && text[cursor] != '>')
            {
                static const char* const kAttributes[] = {"color", "size", "material", "x", "y", "width", "height"};
                bool read = false;
                for (int a = 0; a < 7 && !read; ++a)
                {
                    const char* name = kAttributes[a];
                    int32_t k = cursor;
                    for (const char* p = name; *p != 0; ++p, ++k)
                        if (k >= length || !IsLetter(text[k], *p))
                            break;
                    if (k - cursor != int32_t(std::char_traits<char>::length(name)) || k >= length || text[k] != '=')
                        continue;
                    ++k;
                    const std::string value = ParseAttributeValue(text, length, k, true);
                    cursor = k;
                    read = true;
                    switch (a)
                    {
                    case 0:
                        change.format.color = ParseColor(value);
                        change.flags |= kFormatColor;
                        break;
                    case 1:
                        change.format.size = ParseInt(value);
                        change.flags |= kFormatSize;
                        break;
                    case 2:
                        change.format.material = ParseInt(value);
                        change.flags |= kFormatMaterial;
                        break;
                    default:
                    {
                        float number = 0.0f;
                        if (std::sscanf(value.c_str(), "%f", &number) != 1)
                            number = 0.0f;
                        // Attributes 3 to 6 are x, y, width and height, in the order of this
                        // array.
                        float* fields[] = {&change.format.imageRect.x, &change.format.imageRect.y,
                                           &change.format.imageRect.width, &change.format.imageRect.height};
                        *fields[a - 3] = number;
                    }
                    }
                }
                if (!read)
                    ++cursor;
            }
        }
        while (cursor < length && text[cursor] != '>')
            ++cursor;
        // A tag without a closing bracket runs to the end of the text.
        if (cursor >= length)
            cursor = length - 1;
        // Counts both brackets: <b> at position 4 ends at 6 and hides 6 - 4 + 1 = 3 characters.
        change.skipCount = cursor - position + 1;
        changes.push_back(change);
        // A quad has no closing tag in the text, so its end is added here. It carries the same
        // flags, which lets the validation pair the two, and hides no further characters.
        if (!closing && matched == 5)
        {
            FormatChange end = change;
            end.flags |= kFormatClose;
            end.skipCount = 0;
            changes.push_back(end);
        }
        // The search goes on behind the tag, since the loop adds one.
        position = cursor;
    }
    // A single mismatch drops all the changes, and the text is then shown with its tags.
    if (!ValidateFormatChanges(changes))
        changes.clear();
    return changes;
}
} // namespace TextRendering
