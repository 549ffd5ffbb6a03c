/*
 * Finds font faces through FreeType, renders single glyphs from them and answers layout queries
 * from a sorted cache of character records. AfterLoad sets a font up in order: it rescales old
 * glyph tables, builds the cache, and for a dynamic font opens the faces, measures them and resets
 * the texture. Queries turn a request into a key with MakeKey and search the cache with
 * FindCached, so a glyph not yet added is a miss and is not rendered there. RenderGlyph picks a
 * face with FindFaceForCharacter, which tries names, styles and fallback families in turn. Faces
 * are shared between requests and keep their last size and transform, so each render sets both
 * again.
 */
#include "Runtime/Text/Font.h"

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TextRendering
{
namespace
{
// Null until SetFontRebuiltNotification is called; InvokeTextureRebuilt then does nothing.
FontRebuiltNotification s_RebuiltNotification = nullptr;

void InitializeFontClass()
{
    InitializeFreeType();
}

void CleanupFontClass()
{
    CleanupFreeType();
}

// Turns FreeType's flags into the style bits used in FontRef and in requests: 1 for bold, 2 for
// italic, 3 for both.
uint32_t FaceStyle(FT_Face face)
{
    return ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 1u : 0u) |
           ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 2u : 0u);
}

// The result carries two things: the hinting choice, and in bits 16 to 19 the render mode that
// RenderGlyph takes out again. Mode 2 therefore yields a 1-bit bitmap, which RenderGlyph converts
// to gray.
FT_Int32 LoadFlagsForMode(int32_t mode)
{
    switch (mode)
    {
    case 0:
    case 3:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    default:
        LogReport(kLogModeError, "Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

// Looks in the font's own cache, then in the caches of its fallback fonts, and only then opens a
// system face. A fallback font is asked only for faces it already has open, and it keeps ownership
// of them. A newly opened system face belongs to this font.
FT_Face GetFace(FontImpl& font, const FontRef& ref)
{
    if (FT_Face face = font.m_FaceCache.Find(ref))
        return face;
    for (const PPtr<Font>& fallback : font.m_FallbackFonts)
        if (Font* other = fallback.Resolve())
            if (FT_Face face = other->GetImpl().m_FaceCache.Find(ref))
                return face;
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr)
        return nullptr;
    core::string path;
    int32_t index = 0;
    if (!FindSystemFace(ref, path, index))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0)
        return nullptr;
    font.m_FaceCache.Insert(ref, face);
    // Insert takes ownership and may close the face it was given, so the pointer is read back from
    // the cache instead of being reused.
    return font.m_FaceCache.Find(ref);
}

// Glyph index 0 is FreeType's missing glyph, so a face that returns it counts as not having the
// character. A styled request then retries the family's regular face; RenderGlyph makes up the
// missing bold or italic with its transform.
FT_Face GetFaceForCharacter(FontImpl& font, const FontRef& ref, uint32_t code, FT_UInt& glyphIndex)
{
    FT_Face face = GetFace(font, ref);
    if (face != nullptr && (glyphIndex = FT_Get_Char_Index(face, code)) != 0)
        return face;
    if (ref.style != 0)
    {
        face = GetFace(font, FontRef(ref.family, 0));
        if (face != nullptr && (glyphIndex = FT_Get_Char_Index(face, code)) != 0)
            return face;
    }
    glyphIndex = 0;
    return nullptr;
}

// Cuts the first occurrence of the word from the name, adding its style bit.
bool CutStyleWord(core::string& name, uint32_t& style, const char* word, uint32_t bit)
{
    const size_t at = name.find(word);
    if (at == core::string::npos)
        return false;
    const size_t length = std::char_traits<char>::length(word);
    name = core::string(name.substr(0, at) + name.substr(at + length));
    style |= bit;
    return true;
}
// FreeType recomputes a size's metrics at every request. A face keeps the
// last character height it was set to in its client field, so a repeat of
// it is skipped; any other size request clears the record first.
bool SetFaceCharHeight(FT_Face face, FT_F26Dot6 height)
{
    const auto record = reinterpret_cast<intptr_t>(face->generic.data);
    // An empty record reads as 0, so a height of 0 must not count as a match.
    if (height > 0 && record == intptr_t(height))
        return true;
    // Cleared before the call so that a failure leaves no record of a size the face may no longer
    // have.
    face->generic.data = nullptr;
    // At 72 dpi a point is one pixel, so the height is in 64ths of a pixel: 16 pixels is 1024.
    if (FT_Set_Char_Size(face, 0, height, 72, 72) != 0)
        return false;
    face->generic.data = reinterpret_cast<void*>(intptr_t(height));
    return true;
}
} // namespace

int32_t CurrentFrame()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

CORVA_IMPLEMENT_OBJECT_CLASS(Font, &InitializeFontClass, nullptr, &CleanupFontClass);

// InsertCached and FindCached must both use this order, or the binary search misses entries. Two
// records are the same glyph when neither is less, whatever their rectangles or advance. Scales
// are compared exactly, so a slightly different scale is another glyph.
bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return a.style > b.style;
    return a.scale < b.scale;
}

// Each opening tag pushes a full copy of the format in force with its own change applied, so
// closing is just a pop. Bold followed by italic gives styles 1 and 3, and the next close returns
// to 1. A close does not check which tag it ends, so the caller must pass matching pairs; on an
// empty stack it does nothing.
void ApplyFormatChange(std::vector<TextFormat>& stack, const FormatChange& change)
{
    if ((change.flags & kFormatClose) != 0)
    {
        if (!stack.empty())
            stack.pop_back();
        return;
    }
    TextFormat format = stack.empty() ? TextFormat() : stack.back();
    if ((change.flags & kFormatBold) != 0)
        format.style |= 1u;
    if ((change.flags & kFormatItalic) != 0)
        format.style |= 2u;
    if ((change.flags & kFormatColor) != 0)
        format.color = change.format.color;
    if ((change.flags & kFormatSize) != 0)
        format.size = change.format.size;
    if ((change.flags & kFormatMaterial) != 0)
        format.material = change.format.material;
    if ((change.flags & kFormatQuad) != 0)
        format.imageRect = change.format.imageRect;
    stack.push_back(format);
}

FT_Face FontFaceCache::Find(const FontRef& ref) const
{
    auto found = m_Faces.find(ref);
    return found != m_Faces.end() ? found->second : nullptr;
}

void FontFaceCache::Insert(const FontRef& ref, FT_Face face)
{
    if (!m_Faces.emplace(ref, face).second)
        FT_Done_Face(face);
}

// The faces must be closed while the FreeType library is still open, since closing the library
// destroys its faces as well.
void FontFaceCache::Clear()
{
    for (auto& entry : m_Faces)
        FT_Done_Face(entry.second);
    m_Faces.clear();
}

FontImpl::FontImpl(Font& font)
    : m_CharacterRects(kMemFont), m_CharacterCache(kMemFont), m_Owner(&font), m_FontData(kMemFont)
{
}

Font::Font(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Impl(std::make_unique<FontImpl>(*this))
{
}

Font::~Font() = default;

void Font::Reset()
{
    Super::Reset();
    m_LineSpacing = 0.1f;
    m_Impl->m_Tracking = 1.0f;
    m_Impl->m_AsciiStartOffset = 0;
    m_Impl->m_ConvertCase = 0;
}

PPtr<Texture> Font::GetTexture() const
{
    if (m_Texture.Resolve() != nullptr)
        return m_Texture;
    if (Material* material = m_DefaultMaterial.Resolve())
    {
        static const FastPropertyName kMainTex = []
        {
            FastPropertyName name;
            name.Init("_MainTex");
            return name;
        }();
        if (Texture* texture = material->GetTexture(kMainTex))
            return PPtr<Texture>(texture);
    }
    return PPtr<Texture>();
}

// With case conversion 1 (upper) or 2 (lower) only the low byte of the code is kept, read as
// signed; other settings, the dynamic one included, keep the whole code. For example, conversion 1
// with offset 32 turns 'b' (98) into 66 and then into index 34.
int32_t Font::GetCharacterIndex(uint32_t code) const
{
    int32_t value = int32_t(code);
    if (m_Impl->m_ConvertCase == 1 || m_Impl->m_ConvertCase == 2)
    {
        value = int32_t(int8_t(uint8_t(code & 0xffu)));
        if (m_Impl->m_ConvertCase == 1 && value >= 'a' && value <= 'z')
            value -= 'a' - 'A';
        else if (m_Impl->m_ConvertCase == 2 && value >= 'A' && value <= 'Z')
            value += 'a' - 'A';
    }
    // A stored offset is outside bytes: the difference wraps as the unsigned index does.
    return int32_t(uint32_t(value) - uint32_t(m_Impl->m_AsciiStartOffset));
}

CharacterInfo Font::MakeKey(uint32_t code, int32_t size, uint32_t style, float scale, uint32_t* overrideFlags) const
{
    CharacterInfo key;
    key.index = uint32_t(GetCharacterIndex(code));
    if (size == 0)
        size = m_FontSize;
    key.size = std::min(size, kMaxFontRequestSize);
    key.style = int32_t(style);
    key.scale = scale;
    // A static font of size 16 asked for size 24 in bold gets the key of size 16, style 0, and
    // both override bits are set. The bits are only added, so the caller must clear its flags
    // beforehand.
    if (!IsDynamic())
    {
        if (key.size != m_FontSize)
        {
            key.size = m_FontSize;
            if (overrideFlags != nullptr)
                *overrideFlags |= kFontSizeOverridden;
        }
        if (key.style != 0)
        {
            key.style = 0;
            if (overrideFlags != nullptr)
                *overrideFlags |= kFontStyleOverridden;
        }
        // Stored glyphs carry no scale of their own.
        key.scale = 1.0f;
    }
    return key;
}

const CharacterInfo* Font::FindCached(const CharacterInfo& key) const
{
    const dynamic_array<CharacterInfo>& cache = m_Impl->m_CharacterCache;
    const CharacterInfo* found = std::lower_bound(cache.begin(), cache.end(), key, &CharacterKeyLess);
    // The lower bound is the first entry not less than the key, which may be a different glyph;
    // the second comparison rules that out. The returned pointer goes into the array, so a later
    // insertion can invalidate it.
    if (found == cache.end() || CharacterKeyLess(key, *found))
        return nullptr;
    return found;
}

CharacterInfo* Font::FindCached(const CharacterInfo& key)
{
    return const_cast<CharacterInfo*>(static_cast<const Font*>(this)->FindCached(key));
}

// Inserts at the sorted position. When the key is already present the earlier entry stays and the
// new one is dropped.
void Font::InsertCached(const CharacterInfo& info)
{
    dynamic_array<CharacterInfo>& cache = m_Impl->m_CharacterCache;
    CharacterInfo* at = std::lower_bound(cache.begin(), cache.end(), info, &CharacterKeyLess);
    if (at != cache.end() && !CharacterKeyLess(info, *at))
        return;
    cache.insert(at, info);
}

// A miss clears the rectangles, so the caller does not draw with stale ones. Unlike
// HasCharacterInTexture, this does not mark the glyph as used in the current frame.
bool Font::GetCharacterRenderInfo(uint32_t code, int32_t size, uint32_t style, Rectf& vert, Rectf& uv, bool& flipped,
                                  uint32_t* overrideFlags, float scale) const
{
    const CharacterInfo* info = FindCached(MakeKey(code, size, style, scale, overrideFlags));
    if (info == nullptr)
    {
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        return false;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
    return true;
}

bool Font::HasCharacterInTexture(uint32_t code, int32_t size, uint32_t style, uint32_t* overrideFlags, float scale)
{
    CharacterInfo* info = FindCached(MakeKey(code, size, style, scale, overrideFlags));
    if (info == nullptr)
        return false;
    info->lastUsedInFrame = CurrentFrame();
    return true;
}

// A miss gives 0, the same as a cached glyph with no width, so the result alone cannot tell the
// two apart.
float Font::GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* overrideFlags, float scale) const
{
    const CharacterInfo* info = FindCached(MakeKey(code, size, style, scale, overrideFlags));
    return info != nullptr ? info->advance * m_Impl->m_Tracking : 0.0f;
}

// The binary search needs the table sorted by first and then second character. The pointer goes
// into the table and holds only until the table changes.
const float* Font::GetKerningValue(uint16_t first, uint16_t second) const
{
    const auto& table = m_Impl->m_KerningValues;
    const KerningPair key{first, second};
    auto found = std::lower_bound(table.begin(), table.end(), key,
                                  [](const std::pair<KerningPair, float>& entry, const KerningPair& wanted)
                                  { return entry.first < wanted; });
    if (found == table.end() || found->first.first != first || found->first.second != second)
        return nullptr;
    return &found->second;
}

// Requests the glyphs first, since the advances come from the cache. A sum equal to the width
// still fits: with advances of 5 and a width of 12 the sums are 5, 10 and 15, so the result is 2.
// A zero advance gives -1, for a missing glyph as well as for one without width.
int32_t Font::GetCharactersThatFitWithinWidth(const UTF16* text, int32_t length, int32_t size, uint32_t style,
                                              float width)
{
    if (text == nullptr || length <= 0)
        return 0;
    RequestCharactersInTexture(text, length, size, style, nullptr, 1.0f);
    float sum = 0.0f;
    for (int32_t i = 0; i < length; ++i)
    {
        const float advance = GetCharacterAdvance(text[i], size, style, nullptr, 1.0f);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return length;
}

// Fills the lookup cache from the stored glyph table, which stays unchanged. A record with no
// index takes its position, so the third one gets 2, and size 0 becomes the font's size. The font
// size must be final before this runs.
void Font::BuildCharacterCache()
{
    m_Impl->m_CharacterCache.clear();
    dynamic_array<CharacterInfo>& rects = m_Impl->m_CharacterRects;
    for (size_t i = 0; i < rects.size(); ++i)
    {
        CharacterInfo info = rects[i];
        if (info.index == uint32_t(-1))
            info.index = uint32_t(i);
        if (info.size == 0)
            info.size = m_FontSize;
        InsertCached(info);
    }
}

FT_Face FindFaceForCharacter(FontImpl& font, uint32_t style, uint32_t code, FT_UInt* glyphIndex)
{
    FT_UInt index = 0;
    // Gives the search somewhere to write when the caller does not want the glyph index.
    FT_UInt& found = glyphIndex != nullptr ? *glyphIndex : index;
    for (const core::string& name : font.m_FontNames)
    {
        if (FT_Face face = GetFaceForCharacter(font, FontRef(name, style), code, found))
            return face;
        // A name may spell out a style that the system lists separately: "Arial Bold Italic" with
        // style 0 becomes "Arial" with style 3. The full name is tried first, so a family really
        // called that wins.
        core::string cut = name;
        uint32_t cutStyle = style;
        const bool bold = CutStyleWord(cut, cutStyle, " Bold", 1u);
        const bool italic = CutStyleWord(cut, cutStyle, " Italic", 2u);
        if (bold || italic)
            if (FT_Face face = GetFaceForCharacter(font, FontRef(cut, cutStyle), code, found))
                return face;
    }
    for (const core::string& family : GetFallbackFamilyList())
        if (FT_Face face = GetFaceForCharacter(font, FontRef(family, style), code, found))
            return face;
    found = 0;
    return nullptr;
}

// A null result has two meanings. On a failure the outputs are untouched; for a glyph without
// pixels, such as a space, they are set and the advance is valid. When the slot's own bitmap is
// returned, the next glyph loaded from that face overwrites it, so the caller must copy the pixels
// first.
const uint8_t* Font::RenderGlyph(uint32_t code, int32_t size, uint32_t style, float scale, uint32_t& width,
                                 uint32_t& rows, uint32_t& pitch, Rectf& vert, float& advance)
{
    if (size == 0)
        size = m_FontSize;
    FT_UInt glyphIndex = 0;
    FT_Face face = FindFaceForCharacter(*m_Impl, style, code, &glyphIndex);
    if (face == nullptr)
    {
        Font* builtin = GetBuiltinDefaultFont();
        if (builtin != nullptr && builtin != this)
            face = FindFaceForCharacter(builtin->GetImpl(), style, code, &glyphIndex);
    }
    if (face == nullptr || glyphIndex == 0)
        return nullptr;

    FT_Matrix transform;
    // Styles the face lacks are imitated, in 16.16 fixed point: bold widens by 1.25 and italic
    // shifts x by a quarter of the height, so a point 8 pixels up moves 2 to the right. The
    // transform stays on the face, so it is set even when it is the identity.
    transform.xx =
        FT_Fixed((style & 1u) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? 1.25 * 65536.0 : 65536.0);
    transform.xy =
        FT_Fixed((style & 2u) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? 0.25 * 65536.0 : 0.0);
    transform.yx = 0;
    transform.yy = 0x10000;
    FT_Set_Transform(face, &transform, nullptr);
    if (!SetFaceCharHeight(face, FT_F26Dot6(float(size) * scale * 64.0f)))
        return nullptr;

    const FT_Int32 loadFlags = LoadFlagsForMode(m_Impl->m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // Bits 16 to 19 of the load flags hold the render mode chosen by LoadFlagsForMode.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
        return nullptr;

    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        bitmap = ConvertToGrayBitmap(slot->bitmap);
        if (bitmap == nullptr)
            return nullptr;
    }
    // The glyph is rendered scale times larger, and its quad and advance are brought back to
    // unscaled units. With scale 2, a bitmap of 20 by 24 at left 2 and top 22 gives the quad 1,
    // 11, 10, -12; the height is negative because it runs down from the top.
    const float s = 1.0f / scale;
    width = bitmap->width;
    rows = bitmap->rows;
    pitch = uint32_t(bitmap->pitch < 0 ? -bitmap->pitch : bitmap->pitch);
    vert = Rectf(float(slot->bitmap_left) * s, float(slot->bitmap_top) * s, float(width) * s, -(float(rows) * s));
    // The advance is in 64ths of a pixel and is rounded to a whole unit: 1184 at scale 2 is 9.25,
    // which becomes 9. FreeType does not apply the transform to these metrics, so imitated bold
    // keeps the regular advance.
    advance = std::floor(float(slot->metrics.horiAdvance) / 64.0f * s + 0.5f);
    return width * rows != 0 ? bitmap->buffer : nullptr;
}

// The first name with a face decides both ascent and line spacing. Faces are asked for in style 0,
// which is one reason LoadFontData also stores a bold or italic font under that style.
bool Font::GetFontMetrics(const std::vector<core::string>& names, int32_t pixelSize)
{
    for (const core::string& name : names)
    {
        FT_Face face = GetFace(*m_Impl, FontRef(name, 0));
        if (face == nullptr)
            continue;
        if (pixelSize > 0)
        {
            // This call changes the size without going through SetFaceCharHeight, so the record
            // must go, or a later render could skip setting its size.
            face->generic.data = nullptr;
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
        }
        // Converts font units to pixels at the face's current size: an ascender of 1600 in an em
        // of 2000 at 20 pixels gives 16. A face without an em size divides by 1.
        const float ppem = face->size != nullptr ? float(face->size->metrics.y_ppem) : 0.0f;
        const float units = face->units_per_EM != 0 ? float(face->units_per_EM) : 1.0f;
        m_Impl->m_Ascent = float(face->ascender) * ppem / units;
        m_LineSpacing = float(face->height) * ppem / units;
        return true;
    }
    return false;
}

void Font::LoadFontData()
{
    FontImpl& impl = *m_Impl;
    FT_Library library = GetFreeTypeLibrary();
    // An open face means the data was already loaded, so a repeated call does not open it again.
    if (!impl.m_FontData.empty() && impl.m_FaceCache.Empty() && library != nullptr)
    {
        FT_Face face = nullptr;
        // FreeType reads from this buffer without copying it, so m_FontData must not change while
        // the face is open. FontImpl declares its face cache after the data, so the faces are
        // closed first on destruction.
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(impl.m_FontData.data()),
                               FT_Long(impl.m_FontData.size()), 0, &face) != 0)
            LogReport(kLogModeError, "Failed to load font from memory");
        else
        {
            const core::string family(face->family_name != nullptr ? face->family_name : "Unreadeable font name.");
            // The embedded family goes to the front so that face searches try it before the other
            // names.
            if (impl.m_FontNames.empty() || impl.m_FontNames.front() != family)
                impl.m_FontNames.insert(impl.m_FontNames.begin(), family);
            const uint32_t style = FaceStyle(face);
            impl.m_FaceCache.Insert(FontRef(family, style), face);
            // Regular requests find the font's own data too.
            FT_Face regular = nullptr;
            // The same data is opened a second time because each cache entry closes its own face;
            // one face under two keys would be closed twice.
            if (style != 0 && FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(impl.m_FontData.data()),
                                                 FT_Long(impl.m_FontData.size()), 0, &regular) == 0)
                impl.m_FaceCache.Insert(FontRef(family, 0), regular);
        }
    }
    else if (!impl.m_FontData.empty() && library == nullptr)
        LogReport(kLogModeError, "Failed to load font from memory");

    // An ascent of 0 means not measured yet. The font's own names are tried first, then the
    // fallback families, then the built-in font's values are copied. Line spacing is replaced
    // together with the ascent.
    if (impl.m_Ascent == 0.0f)
    {
        if (!GetFontMetrics(impl.m_FontNames, m_FontSize) && !GetFontMetrics(GetFallbackFamilyList(), m_FontSize))
        {
            Font* builtin = GetBuiltinDefaultFont();
            if (builtin != nullptr && builtin != this)
            {
                impl.m_Ascent = builtin->GetImpl().m_Ascent;
                m_LineSpacing = builtin->GetLineSpacing();
            }
        }
    }
}

void Font::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    FontImpl& impl = *m_Impl;
    // A negative scale holds a pixel width to be divided by the texture's: -512 with a texture 256
    // wide gives 2, so advances and line spacing are halved. The stored value becomes positive, so
    // the conversion is not repeated. It must come before BuildCharacterCache, which copies these
    // records.
    if (impl.m_PixelScale < 0.0f)
    {
        Texture* texture = GetTexture().Resolve();
        const float p = texture != nullptr && texture->GetDataWidth() > 0
                            ? -impl.m_PixelScale / float(texture->GetDataWidth())
                            : 1.0f;
        impl.m_PixelScale = p;
        for (CharacterInfo& info : impl.m_CharacterRects)
        {
            info.vert = Rectf(0.0f, 0.0f, 1.0f / p, -1.0f / p);
            info.advance = info.advance / p;
        }
        m_LineSpacing = m_LineSpacing / p;
    }
    BuildCharacterCache();
    if (IsDynamic())
    {
        if (impl.m_FontNames.empty())
        {
            LogReport(kLogModeError, "Font does not contain font names!");
            impl.m_FontNames.emplace_back("Arial");
        }
        // The faces are opened and measured before the texture is reset and listeners are told.
        LoadFontData();
        ResetCachedTexture();
        // Mode 0 both notifies and clears the text cache below; mode 1 only notifies, and mode 2
        // only clears. A static font never notifies here.
        if (mode == 0 || (mode & 1) != 0)
            InvokeTextureRebuilt();
    }
    if ((mode & 1) == 0)
        OnFontTexturesRebuilt();
}

void Font::InvokeTextureRebuilt()
{
    if (s_RebuiltNotification != nullptr)
        s_RebuiltNotification(*this);
}

void OnFontTexturesRebuilt()
{
    TextMeshGenerator::ClearCache();
}

void RebuildAllFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    FindObjectsOfType(Font::GetTypeStatic(), fonts, false);
    for (Object* object : fonts)
        static_cast<Font*>(object)->ResetCachedTexture();
    // One clearing after the loop is enough, as it covers text laid out with any of the fonts.
    OnFontTexturesRebuilt();
}

void SetFontRebuiltNotification(FontRebuiltNotification notification)
{
    s_RebuiltNotification = notification;
}

// May return the very font that is asking, so callers compare it with themselves before falling
// back to it.
Font* GetBuiltinDefaultFont()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (resources == nullptr)
        return nullptr;
    Object* object = resources->GetResource(Font::GetTypeStatic(), "Arial.ttf");
    return object != nullptr && object->Is<Font>() ? static_cast<Font*>(object) : nullptr;
}
} // namespace TextRendering
