#pragma once

// The font asset: static fonts carry their glyph table, dynamic fonts
// (convert case -2) render glyphs with FreeType on request and pack them
// into their Alpha8 texture.

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Text/FontCellPacker.h"
#include "Runtime/Text/FreeTypeSupport.h"
#include "Runtime/Text/SystemFontMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class Texture;
class Texture2D;
class Material;

namespace TextRendering
{
constexpr int32_t kDynamicFont = -2;
constexpr int32_t kMaxFontRequestSize = 500;
// Bits of the override flags a static font reports.
constexpr uint32_t kFontSizeOverridden = 1u << 0;
constexpr uint32_t kFontStyleOverridden = 1u << 1;
// The single 8-bit channel graphics format of the font texture's uploads.
constexpr int kFontTextureGraphicsFormat = 61;

struct CharacterInfo
{
    uint32_t index = uint32_t(-1);
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedInFrame = 0;
    bool flipped = false;
};

// The lookup order of the character cache: index (unsigned), size, style
// descending, scale.
bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b);

// The format in force for a run of characters: style bits, colour, size
// (0: the font's own), material index and image rectangle.
struct TextFormat
{
    uint32_t style = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
};

// One markup tag: where its '<' is, how many characters it takes, what it
// sets and which tag it is (bit 15: a closing tag).
struct FormatChange
{
    int32_t start = 0;
    int32_t skipCount = 0;
    TextFormat format;
    uint32_t flags = 0;
};
constexpr uint32_t kFormatBold = 1u << 0;
constexpr uint32_t kFormatItalic = 1u << 1;
constexpr uint32_t kFormatColor = 1u << 2;
constexpr uint32_t kFormatSize = 1u << 3;
constexpr uint32_t kFormatMaterial = 1u << 4;
constexpr uint32_t kFormatQuad = 1u << 5;
constexpr uint32_t kFormatClose = 1u << 15;

void ApplyFormatChange(std::vector<TextFormat>& stack, const FormatChange& change);

struct KerningPair
{
    uint16_t first;
    uint16_t second;
    bool operator<(const KerningPair& other) const
    {
        return first != other.first ? first < other.first : second < other.second;
    }
};

// The open FreeType faces of one font, closed with it.
class FontFaceCache
{
public:
    FontFaceCache() = default;
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;
    ~FontFaceCache() { Clear(); }

    FT_Face Find(const FontRef& ref) const;
    // Takes the face; a key already present keeps its face and closes this one.
    void Insert(const FontRef& ref, FT_Face face);
    bool Empty() const { return m_Faces.empty(); }
    void Clear();

private:
    std::map<FontRef, FT_Face> m_Faces;
};

class Font;

// A glyph rendered for the font texture: where its coverage lies in the
// request's pixel store (stored on its side when flipped), its quad and its
// advance.
struct RenderedGlyph
{
    size_t offset = 0;
    size_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool flipped = false;
    Rectf vert;
    float advance = 0.0f;
};

// Everything of a font beyond the four fields of the asset object.
struct FontImpl
{
    explicit FontImpl(Font& font);

    std::vector<std::pair<KerningPair, float>> m_KerningValues;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    dynamic_array<CharacterInfo> m_CharacterRects;
    dynamic_array<CharacterInfo> m_CharacterCache;
    Font* m_Owner;
    // The font file; stored as "char" elements.
    dynamic_array<char> m_FontData;
    std::vector<core::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;

    // Packs the glyph cells of the current block.
    FontCellPacker m_Packer;
    uint32_t m_TexWidth = 256;
    uint32_t m_TexHeight = 256;
    uint32_t m_BlockSize = 1;
    uint32_t m_BlockIndex = 0;
    // The sizes of the last rebuild that succeeded: a rebuild refused for
    // size goes back to them, so packing stays inside the real texture.
    uint32_t m_AppliedWidth = 256;
    uint32_t m_AppliedHeight = 256;
    uint32_t m_AppliedBlockSize = 1;

    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int32_t m_FontRenderingMode = 0;
    FontFaceCache m_FaceCache;
};

class Font : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(TextRendering_Font, NamedObject)

public:
    Font(MemLabel label, ObjectCreationMode mode);
    ~Font() override;

    void AfterLoad(int32_t mode) override;
    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    bool IsDynamic() const { return m_Impl->m_ConvertCase == kDynamicFont; }
    // The font texture, else the default material's "_MainTex", else none.
    PPtr<Texture> GetTexture() const;

    int32_t GetCharacterIndex(uint32_t code) const;
    bool GetCharacterRenderInfo(uint32_t code, int32_t size, uint32_t style, Rectf& vert, Rectf& uv, bool& flipped,
                                uint32_t* overrideFlags = nullptr, float scale = 1.0f) const;
    // The cached glyph of a request, or null.
    const CharacterInfo* FindCharacter(uint32_t code, int32_t size, uint32_t style, float scale) const
    {
        return FindCached(MakeKey(code, size, style, scale, nullptr));
    }
    bool HasCharacterInTexture(uint32_t code, int32_t size, uint32_t style, uint32_t* overrideFlags = nullptr,
                               float scale = 1.0f);
    float GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* overrideFlags = nullptr,
                              float scale = 1.0f) const;
    // Null when the exact pair has no entry.
    const float* GetKerningValue(uint16_t first, uint16_t second) const;
    int32_t GetCharactersThatFitWithinWidth(const UTF16* text, int32_t length, int32_t size, uint32_t style,
                                            float width);

    // The glyph's 8-bit coverage (width x rows, row pitch), or null; the
    // outputs stay untouched when no face has the character.
    const uint8_t* RenderGlyph(uint32_t code, int32_t size, uint32_t style, float scale, uint32_t& width,
                               uint32_t& rows, uint32_t& pitch, Rectf& vert, float& advance);
    void LoadFontData();
    void BuildCharacterCache();

    // The font texture's glyph cache.
    bool RequestCharactersInTexture(const UTF16* text, int32_t length, int32_t size, uint32_t style,
                                    const std::vector<FormatChange>* formatChanges, float scale);
    bool ResetCachedTexture();
    bool AddCharacterToTexture(uint32_t code, int32_t size, uint32_t style, float scale);
    // The two halves of adding: rendering, and packing into the current block.
    // The coverage is appended to the store.
    void RenderForTexture(uint32_t code, int32_t size, uint32_t style, float scale, std::vector<uint8_t>& store,
                          RenderedGlyph& out);
    // The texture is the font's, resolved by the caller (null: packing only).
    bool PlaceInTexture(const RenderedGlyph& glyph, const uint8_t* store, uint32_t code, int32_t size,
                        uint32_t style, float scale, Texture2D* texture);
    void GrowTexture(uint32_t largestGlyph);
    void ResetPacker();
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size, uint32_t style,
                          float advance, float scale);
    void InvokeTextureRebuilt();

    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    PPtr<Material> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }

    FontImpl& GetImpl() { return *m_Impl; }
    const FontImpl& GetImpl() const { return *m_Impl; }

private:
    // The fields of versions 3 and older: a grid font's layout and widths.
    template <class TransferFunction> void TransferLegacyGridFont(TransferFunction& transfer);

    // The cache key of a request: size 0 means the font's size, at most 500;
    // a static font answers only its own size and style, reporting overrides.
    CharacterInfo MakeKey(uint32_t code, int32_t size, uint32_t style, float scale, uint32_t* overrideFlags) const;
    const CharacterInfo* FindCached(const CharacterInfo& key) const;
    CharacterInfo* FindCached(const CharacterInfo& key);
    void InsertCached(const CharacterInfo& info);
    bool GetFontMetrics(const std::vector<core::string>& names, int32_t pixelSize);
    bool UploadPixels(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height);

    float m_LineSpacing = 0.0f;
    int32_t m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    std::unique_ptr<FontImpl> m_Impl;
};

// The face of a font (its own faces, then its fallback fonts', then the
// system's) that has the character, searched over names and the fallback
// family list; null when none has it. The character's glyph in that face goes
// to glyphIndex when given (0 with no face).
FT_Face FindFaceForCharacter(FontImpl& font, uint32_t style, uint32_t code, FT_UInt* glyphIndex = nullptr);

// Resets every loaded font's texture and clears the generator cache.
void RebuildAllFontTextures();
// Clears what was laid out with old texture coordinates.
void OnFontTexturesRebuilt();

// The scripts' notification of a texture rebuild, with the font; set by the
// scripting binding, unset means no script listens.
using FontRebuiltNotification = void (*)(Font& font);
void SetFontRebuiltNotification(FontRebuiltNotification notification);

// The time manager's frame count (0 without a time manager): what glyph and
// generator use is stamped with.
int32_t CurrentFrame();

// The built-in default font ("Arial.ttf"), null when it cannot be loaded.
Font* GetBuiltinDefaultFont();
} // namespace TextRendering
