/*
 * Provides a float colour for arithmetic and a four-byte colour for compact storage, with
 * conversions between them. Both serialize under the same type string but with different layouts:
 * four named floats against one packed word. The packed form goes through GetUInt32 and
 * FromUInt32, so its bytes must keep their memory order on every path.
 */
#pragma once

#include "Runtime/Serialization/TransferHelpers.h"

#include <cstdint>

struct ColorRGBAf
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorRGBAf() = default;
    // Alpha defaults to opaque here, whereas the default constructor leaves all four channels at
    // 0.
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    // Relies on r being declared first, with g, b and a following it.
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }

    constexpr bool operator==(const ColorRGBAf& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const ColorRGBAf& o) const { return !(*this == o); }

    // The operators work on each channel, alpha included, and do not clamp, so results may leave
    // [0, 1].
    constexpr ColorRGBAf operator+(const ColorRGBAf& o) const { return ColorRGBAf(r + o.r, g + o.g, b + o.b, a + o.a); }
    constexpr ColorRGBAf operator-(const ColorRGBAf& o) const { return ColorRGBAf(r - o.r, g - o.g, b - o.b, a - o.a); }
    constexpr ColorRGBAf operator*(const ColorRGBAf& o) const { return ColorRGBAf(r * o.r, g * o.g, b * o.b, a * o.a); }
    constexpr ColorRGBAf operator*(float s) const { return ColorRGBAf(r * s, g * s, b * s, a * s); }

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingStyleMetaFlag);
        transfer.Transfer(r, "r", kHideInEditorMask);
        transfer.Transfer(g, "g", kHideInEditorMask);
        transfer.Transfer(b, "b", kHideInEditorMask);
        transfer.Transfer(a, "a", kHideInEditorMask);
    }
};

inline constexpr ColorRGBAf Lerp(const ColorRGBAf& from, const ColorRGBAf& to, float t)
{
    // t is not clamped: from 0.2 to 0.6, a t of 0.25 gives 0.3 and a t of 2 overshoots to 1.0.
    return from + (to - from) * t;
}

// Four bytes r, g, b, a in that memory order (one 32-bit word).
struct ColorRGBA32
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit ColorRGBA32(const ColorRGBAf& c) { *this = FromColorRGBAf(c); }

    constexpr bool operator==(const ColorRGBA32& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const ColorRGBA32& o) const { return !(*this == o); }

    // Each channel clamped to [0, 1], scaled by 255 and rounded; NaN gives 0.
    static ColorRGBA32 FromColorRGBAf(const ColorRGBAf& c);
    ColorRGBAf ToColorRGBAf() const;

    // The four bytes as one word in memory order.
    uint32_t GetUInt32() const;
    static ColorRGBA32 FromUInt32(uint32_t word);

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMightContainPPtr = false;
    // One "unsigned int" whose four bytes keep their stored order: a reader
    // that swaps scalars swaps this one back.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if constexpr (TransferFunction::IsTypeTreeBuilder())
        {
            // Only the address is taken, for the field's byte offset.
            transfer.Transfer(*reinterpret_cast<uint32_t*>(this), "rgba", kHideInEditorMask);
            return;
        }
        // Starts from the present colour, so a field that a converting reader does not find leaves
        // the colour unchanged.
        uint32_t word = GetUInt32();
        bool read = true;
        if constexpr (TransferFunction::IsConvertingReader())
            read = transfer.Transfer(word, "rgba", kHideInEditorMask);
        else
            transfer.Transfer(word, "rgba", kHideInEditorMask);
        // Only a word that was really read is swapped back. Stored bytes 11 22 33 44 (hex) are
        // 0x44332211 on a little-endian machine; a swapping reader delivers 0x11223344, and the
        // second swap restores r as 0x11.
        if (read && ReadsSwappedScalars(transfer))
            word = __builtin_bswap32(word);
        *this = FromUInt32(word);
    }
};

// The bit casts need equal sizes, and the type tree path views the whole struct as one uint32_t.
static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is one 32-bit word");
