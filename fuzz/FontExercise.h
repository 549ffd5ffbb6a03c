/*
 * Drives font loading with arbitrary bytes along two routes. Each route takes a new font and
 * texture from NewFont, fills the font, attaches the texture, runs AfterLoad and then calls
 * UseFont, which ends by checking the glyph rectangles. A failed check aborts the process, which
 * the fuzzer sees as a crash. The engine's types and graphics device must be set up beforehand.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Text/Font.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// Outside bytes as a dynamic font's file data: loaded, then a mixed-script
// rich text requested at two sizes and styles and measured against a width;
// and as a stored font object, read in both byte orders and loaded. Whatever
// the bytes, every glyph lies inside the font texture.
namespace fontfuzz
{
// Aborts instead of using assert, so checks stay active in builds that define NDEBUG.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline void CheckGlyphsInside(TextRendering::Font& font)
{
    const TextRendering::FontImpl& impl = font.GetImpl();
    for (const TextRendering::CharacterInfo& info : impl.m_CharacterRects)
    {
        // A stored font may turn out not to be dynamic; its rectangles are then not held to these
        // bounds.
        if (!font.IsDynamic())
            continue;
        Check(info.uv.x >= 0.0f && info.uv.x + info.uv.width <= 1.0f + 1e-6f);
        // The height may be negative, with uv.y as the top edge: y 1.0 and height -0.25 reach down
        // to 0.75. The 1e-6 slack absorbs float rounding. A NaN fails the comparison and aborts
        // too.
        Check(info.uv.y <= 1.0f + 1e-6f && info.uv.y + info.uv.height >= -1e-6f);
    }
}

inline void UseFont(TextRendering::Font& font)
{
    static const char16_t kText[] = u"Corva \u00e9\u00df \u0416\u0436 \u05d0 \u4e00 \u2014\t\n<b>x</b>";
    // The -1 drops the literal's terminating zero, leaving 27 UTF-16 units.
    std::vector<UTF16> text(std::begin(kText), std::end(kText) - 1);
    std::vector<TextRendering::FormatChange> changes(2);
    changes[0].start = 24;
    changes[0].skipCount = 3;
    changes[0].flags = TextRendering::kFormatBold;
    changes[1].start = 28;
    changes[1].skipCount = 4;
    changes[1].flags = TextRendering::kFormatClose;
    font.RequestCharactersInTexture(text.data(), int32_t(text.size()), 0, 0, nullptr, 1.0f);
    font.RequestCharactersInTexture(text.data(), int32_t(text.size()), 40, 3, &changes, 1.0f);
    font.GetCharactersThatFitWithinWidth(text.data(), int32_t(text.size()), 20, 1, 200.0f);
    CheckGlyphsInside(font);
}

// The caller owns both objects: the font is returned, the texture comes back through the
// reference, and each must be destroyed.
inline TextRendering::Font* NewFont(Texture2D*& texture)
{
    auto* font = static_cast<TextRendering::Font*>(
        CreateObjectFromType(&TypeRecords::TextRendering_Font, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    return font;
}

inline void ExerciseFontData(const uint8_t* data, size_t size)
{
    Texture2D* texture = nullptr;
    TextRendering::Font* font = NewFont(texture);
    TextRendering::FontImpl& impl = font->GetImpl();
    // The mode, names, size and bytes are all set before AfterLoad, so that it sees the complete
    // font.
    impl.m_ConvertCase = TextRendering::kDynamicFont;
    impl.m_FontNames = {"Corva Fuzz Font"};
    font->SetFontSize(16);
    impl.m_FontData.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    font->SetTexture(PPtr<Texture>(texture));
    font->AfterLoad(0);
    UseFont(*font);
    DestroySingleObject(font);
    DestroySingleObject(texture);
}

template <class Reader> void ReadStoredFont(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // An owned copy backs the reader, and it outlives the inner scope in which the reader works.
    bytes.assign(data, data + size);
    Texture2D* texture = nullptr;
    TextRendering::Font* font = NewFont(texture);
    {
        MemoryCacheReader cacher(bytes);
        Reader reader(kNoTransferOptions);
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        font->VirtualTransfer(reader);
        reader.GetCacheReader().End();
    }
    // Attached only after the transfer, so this texture replaces whatever reference the stored
    // bytes gave.
    font->SetTexture(PPtr<Texture>(texture));
    font->AfterLoad(0);
    UseFont(*font);
    DestroySingleObject(font);
    DestroySingleObject(texture);
}

inline void ExerciseStoredFont(const uint8_t* data, size_t size)
{
    // Each byte order gets its own new font, so the first read leaves nothing in the second's
    // object.
    ReadStoredFont<BinaryStreamReader>(data, size);
    ReadStoredFont<BinaryStreamReaderSwapped>(data, size);
}

// The first byte chooses the reader: even for font data, odd for a stored
// font object.
inline void Exercise(const uint8_t* data, size_t size)
{
    // An empty input has no byte to choose by. A one-byte input still runs, with zero bytes of
    // font data.
    if (size == 0)
        return;
    if ((data[0] & 1) == 0)
        ExerciseFontData(data + 1, size - 1);
    else
        ExerciseStoredFont(data + 1, size - 1);
}
} // namespace fontfuzz
