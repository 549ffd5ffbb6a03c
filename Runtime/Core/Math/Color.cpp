/*
 * Converts colours between floats, bytes and a packed word; going to bytes clamps and rounds.
 */
#include "Runtime/Core/Math/Color.h"

#include <bit>

namespace
{
uint8_t ToByte(float v)
{
    // Comparisons written so that NaN falls through to 0.
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    // Adding 0.5 makes the truncating cast round to nearest: 0.5 gives 128.0, and 1 gives 255.5,
    // cut to 255.
    return uint8_t(clamped * 255.0f + 0.5f);
}
} // namespace

ColorRGBA32 ColorRGBA32::FromColorRGBAf(const ColorRGBAf& c)
{
    return ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
}

ColorRGBAf ColorRGBA32::ToColorRGBAf() const
{
    const float kInv = 1.0f / 255.0f;
    return ColorRGBAf(r * kInv, g * kInv, b * kInv, a * kInv);
}

uint32_t ColorRGBA32::GetUInt32() const
{
    return std::bit_cast<uint32_t>(*this);
}

ColorRGBA32 ColorRGBA32::FromUInt32(uint32_t word)
{
    return std::bit_cast<ColorRGBA32>(word);
}
