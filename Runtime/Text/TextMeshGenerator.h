#pragma once

// The cached layout of one text with one font and settings: a mesh of one
// quad per character, the text's bounds and a caret position per character.
// A generator returned by Get may be destroyed by the next Get of the same
// frame (a font rebuild clears the cache): never hold one across a request.

#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Text/Font.h"

#include <cstdint>
#include <vector>

class Mesh;

namespace TextRendering
{
constexpr int32_t kAnyTextAnchor = 9;
constexpr int32_t kAnchorColumnAlignment = 3;
constexpr int32_t kMaxTextMaterials = 8;
constexpr int32_t kMaxTextCharacters = 16382;

class TextMeshGenerator
{
public:
    // Never null. A request without font uses the built-in "Arial.ttf"; when
    // that cannot load either the generator is empty (no mesh, zero rect).
    static TextMeshGenerator* Get(const UTF16String& text, Font* font, int32_t anchor, int32_t alignment, bool richText,
                                  bool pixelCorrect, ColorRGBA32 color, int32_t fontSize, float wrapWidth,
                                  float tabSize, float lineSpacing, float pixelsPerPoint, int32_t fontStyle);
    // Destroys the generators unused for more than 5 frames.
    static void ReleaseUnused();
    static void ClearCache();
    static size_t GetCacheSize();

    Vector2f GetTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int32_t index) const;
    int32_t GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetRect() const { return m_Rect; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int32_t GetFontInstanceID() const { return m_Font; }
    int32_t GetAnchor() const { return m_Anchor; }
    int32_t GetAlignment() const { return m_Alignment; }

    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;
    ~TextMeshGenerator();

private:
    friend class TextLayout;
    TextMeshGenerator() = default;
    void Generate(Font& font);
    bool Matches(const UTF16String& text, uint32_t textHash, int32_t font, int32_t anchor, int32_t alignment,
                 bool richText, bool pixelCorrect, ColorRGBA32 color, int32_t fontSize, float wrapWidth, float tabSize,
                 float lineSpacing, float pixelsPerPoint, int32_t fontStyle) const;

    Mesh* m_Mesh = nullptr;
    int32_t m_Font = 0;
    Rectf m_Rect;
    int32_t m_Anchor = 0;
    bool m_PixelCorrect = false;
    float m_WrapWidth = 0.0f;
    int32_t m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = false;
    int32_t m_FontSize = 0;
    float m_PixelsPerPoint = 1.0f;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color;
    std::vector<UTF16> m_Text;
    // Compared before the text itself.
    uint32_t m_TextHash = 0;
    std::vector<Vector2f> m_CursorPositions;
    int32_t m_LastUsedFrame = 0;
};

// The markup of a rich text, validated: empty when it is unbalanced.
std::vector<FormatChange> ParseRichText(const UTF16* text, int32_t length);
} // namespace TextRendering
