/*
 * Converts single pixels between numbered formats and computes bilinear samples and scaling axes,
 * working from tables of channel widths and positions. LayoutOf supplies the table for the
 * conversions: ConvertPixel sends a float-to-float pair straight through FloatToFloat, and takes
 * other pairs through a 32-bit value in format 5. KernelOf and BilinearPixel use a separate table
 * of bit fields, because filtering needs no channel names. The functions keep no state between
 * calls, so they can be called in any order.
 */
#pragma once

// An independent model of the pixel rules, written per channel from the
// rules themselves, against which the engine's packed row functions are
// checked.

#include "Runtime/Core/Math/Half.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pixelref
{
// In half and float layouts bits is just a presence flag of 1; the real width follows from the
// layout's class.
struct Place
{
    int bits; // 0: absent
    int at;   // bit shift (8-bit class) or component index
};

enum Class
{
    kEightBit,
    kHalf,
    kFloat
};

// The braces in LayoutOf depend on this member order: alpha comes before red, green and blue.
struct Layout
{
    Class cls;
    int bytes;
    Place a, r, g, b;
};

// Shifts count from the low bit of the value Load builds, so shift 0 is the first byte in memory:
// format 5 starts with its alpha byte. An unlisted number does not fail but gets the same layout
// as format 4.
inline Layout LayoutOf(int format)
{
    const Place no{0, 0};
    switch (format)
    {
    case 1:
        return {kEightBit, 1, {8, 0}, no, no, no};
    case 2:
        return {kEightBit, 2, {4, 12}, {4, 8}, {4, 4}, {4, 0}};
    case 3:
        return {kEightBit, 3, no, {8, 0}, {8, 8}, {8, 16}};
    case 4:
        return {kEightBit, 4, {8, 24}, {8, 0}, {8, 8}, {8, 16}};
    case 5:
        return {kEightBit, 4, {8, 0}, {8, 8}, {8, 16}, {8, 24}};
    case 6:
        return {kFloat, 16, {1, 0}, {1, 1}, {1, 2}, {1, 3}};
    case 7:
        return {kEightBit, 2, no, {5, 11}, {6, 5}, {5, 0}};
    case 8:
        return {kEightBit, 3, no, {8, 16}, {8, 8}, {8, 0}};
    case 13:
        return {kEightBit, 2, {4, 0}, {4, 12}, {4, 8}, {4, 4}};
    case 14:
        return {kEightBit, 4, {8, 24}, {8, 16}, {8, 8}, {8, 0}};
    case 15:
        return {kHalf, 2, no, {1, 0}, no, no};
    case 16:
        return {kHalf, 4, no, {1, 0}, {1, 1}, no};
    case 17:
        return {kHalf, 8, {1, 3}, {1, 0}, {1, 1}, {1, 2}};
    case 18:
        return {kFloat, 4, no, {1, 0}, no, no};
    case 19:
        return {kFloat, 8, no, {1, 0}, {1, 1}, no};
    case 20:
        return {kFloat, 16, {1, 3}, {1, 0}, {1, 1}, {1, 2}};
    case 21:
    case 62:
        return {kEightBit, 2, no, {8, 8}, {8, 0}, no};
    case 23:
        return {kFloat, 12, no, {1, 0}, {1, 1}, {1, 2}};
    case 63:
        return {kEightBit, 1, no, {8, 0}, no, no};
    case 1000:
        return {kEightBit, 4, {8, 0}, {8, 24}, {8, 16}, {8, 8}};
    case 1002:
        return {kEightBit, 2, {1, 15}, {5, 10}, {5, 5}, {5, 0}};
    default:
        return {kEightBit, 4, {8, 24}, {8, 0}, {8, 8}, {8, 16}};
    }
}

// Puts the first byte lowest whatever the host's byte order. bytes must not exceed 4, as a larger
// shift of a 32-bit value is undefined; ConvertPixel therefore calls this for non-float sources
// alone.
inline uint32_t Load(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

inline void Store(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The widenings the converters use, each as written in the rules.
inline uint32_t Widen(uint32_t v, int from, int to)
{
    // Multiplying by 17 repeats the four bits: 0xA becomes 0xAA, and 15 reaches 255 exactly.
    if (from == 4 && to == 8)
        return v * 17;
    // The top bits refill the low end, so full scale stays full scale: 20 gives 160 | 5 = 165, and
    // 31 gives 255.
    if (from == 5 && to == 8)
        return (v << 3) | (v >> 2);
    if (from == 6 && to == 8)
        return (v << 2) | (v >> 4);
    if (from == 4 && to == 5)
        return (v << 1) | (v >> 3);
    if (from == 4 && to == 6)
        return (v << 2) | (v >> 2);
    if (from == 1)
        return v != 0 ? (1u << to) - 1 : 0;
    // A pair without a rule, such as 5 to 6 bits, ends the process, so a layout with a new width
    // needs its widening added above.
    std::abort();
}

inline uint32_t Resize(uint32_t v, int from, int to)
{
    if (from == to)
        return v;
    // Narrowing drops the low bits without rounding: 7 from 8 to 5 bits is 0, and 255 is 31.
    if (from > to)
        return v >> (from - to);
    return Widen(v, from, to);
}

// One 8-bit pixel value converted directly between two 8-bit layouts.
inline uint32_t Convert8(uint32_t v, int srcFormat, int dstFormat)
{
    const Layout s = LayoutOf(srcFormat);
    const Layout d = LayoutOf(dstFormat);
    // Index 0 must stay alpha, because the fill for a missing source channel below tests c == 0.
    const Place Layout::*channels[4] = {&Layout::a, &Layout::r, &Layout::g, &Layout::b};
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        const Place from = s.*channels[c];
        const Place to = d.*channels[c];
        if (to.bits == 0)
            continue;
        uint32_t field;
        // A channel the source lacks becomes full scale for alpha and 0 for a colour, so an
        // alpha-only pixel turns black with its alpha kept.
        if (from.bits != 0)
            field = Resize((v >> from.at) & ((1u << from.bits) - 1), from.bits, to.bits);
        else
            field = c == 0 ? (1u << to.bits) - 1 : 0;
        out |= field << to.at;
    }
    return out;
}

inline float Component(const uint8_t* pixel, Class cls, int index)
{
    if (cls == kHalf)
    {
        uint16_t h;
        std::memcpy(&h, pixel + 2 * index, 2);
        return HalfToFloat(h);
    }
    float f;
    // Copying the bytes avoids a misaligned read, since a pixel pointer need not be aligned for
    // float.
    std::memcpy(&f, pixel + 4 * index, 4);
    return f;
}

inline void SetComponent(uint8_t* pixel, Class cls, int index, float value)
{
    if (cls == kHalf)
    {
        const uint16_t h = FloatToHalf(value);
        std::memcpy(pixel + 2 * index, &h, 2);
    }
    else
        std::memcpy(pixel + 4 * index, &value, 4);
}

// A pixel as four named channels in 0..1 (8-bit) or as stored (floats);
// absent channels are reported as such.
struct Channels
{
    float value[4]; // a, r, g, b
    // An absent channel reads as 0 in value, so callers must test this flag first: FloatTo5 puts
    // in 255 and FloatToFloat 1.0.
    bool present[4];
};

// The format must be a half or float one; for an 8-bit layout the bit shift would be taken as a
// component index and read far outside the pixel.
inline Channels ReadFloatPixel(const uint8_t* pixel, int format)
{
    const Layout l = LayoutOf(format);
    const Place Layout::*channels[4] = {&Layout::a, &Layout::r, &Layout::g, &Layout::b};
    Channels out{};
    for (int c = 0; c < 4; ++c)
    {
        const Place p = l.*channels[c];
        out.present[c] = p.bits != 0;
        out.value[c] = p.bits != 0 ? Component(pixel, l.cls, p.at) : 0.0f;
    }
    return out;
}

inline void WriteFloatPixel(uint8_t* pixel, int format, const float value[4])
{
    const Layout l = LayoutOf(format);
    const Place Layout::*channels[4] = {&Layout::a, &Layout::r, &Layout::g, &Layout::b};
    for (int c = 0; c < 4; ++c)
    {
        const Place p = l.*channels[c];
        if (p.bits != 0)
            SetComponent(pixel, l.cls, p.at, value[c]);
    }
}

inline uint32_t ToByte(float v)
{
    // The negated test also catches NaN, which compares false with everything and so becomes 0
    // before the cast to an integer.
    if (!(v > 0.0f))
        v = 0.0f;
    if (v > 1.0f)
        v = 1.0f;
    // Adding 0.5 before truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return uint32_t(v * 255.0f + 0.5f);
}

// Format 5 from a float pixel: clamped, scaled, rounded; absent channels 255.
inline uint32_t FloatTo5(const uint8_t* pixel, int format)
{
    const Channels c = ReadFloatPixel(pixel, format);
    // Missing colours become 255 here, whereas Convert8 makes them 0: a red-only float pixel gets
    // full green and blue.
    uint32_t out = 0;
    const int shifts[4] = {0, 8, 16, 24}; // a, r, g, b in format 5
    for (int i = 0; i < 4; ++i)
        out |= (c.present[i] ? ToByte(c.value[i]) : 255u) << shifts[i];
    return out;
}

inline void From5ToFloat(uint32_t v, uint8_t* pixel, int format)
{
    float value[4];
    const int shifts[4] = {0, 8, 16, 24};
    for (int i = 0; i < 4; ++i)
        value[i] = float((v >> shifts[i]) & 0xFF) * 0.003921569f;
    WriteFloatPixel(pixel, format, value);
}

// Values are not clamped on this path, so numbers outside 0..1 survive. A missing channel becomes
// 1, colours included.
inline void FloatToFloat(const uint8_t* src, int srcFormat, uint8_t* dst, int dstFormat)
{
    const Channels c = ReadFloatPixel(src, srcFormat);
    float value[4];
    for (int i = 0; i < 4; ++i)
        value[i] = c.present[i] ? c.value[i] : 1.0f;
    WriteFloatPixel(dst, dstFormat, value);
}

// Must list the same formats that LayoutOf marks kHalf or kFloat; one left out would go through
// Load as packed integer bits.
inline bool IsFloatFormat(int f)
{
    return f == 6 || (f >= 15 && f <= 20) || f == 23;
}

// Any supported conversion of one pixel, through format 5 where the rules do.
inline void ConvertPixel(const uint8_t* src, int srcFormat, uint8_t* dst, int dstFormat)
{
    const Layout s = LayoutOf(srcFormat);
    const Layout d = LayoutOf(dstFormat);
    if (IsFloatFormat(srcFormat) && IsFloatFormat(dstFormat))
    {
        FloatToFloat(src, srcFormat, dst, dstFormat);
        return;
    }
    // Going through 8 bits gives pairs Widen has no direct rule for: a 5-bit 20 becomes 165, then
    // 165 >> 2 = 41 in six bits.
    const uint32_t argb =
        IsFloatFormat(srcFormat) ? FloatTo5(src, srcFormat) : Convert8(Load(src, s.bytes), srcFormat, 5);
    if (IsFloatFormat(dstFormat))
        From5ToFloat(argb, dst, dstFormat);
    else
        Store(dst, d.bytes, Convert8(argb, 5, dstFormat));
}

// Bilinear kernels per channel: weights of wbits bits, each step truncating.
inline uint32_t LerpChannel(uint32_t a, uint32_t b, uint32_t f, int wbits)
{
    const uint32_t one = 1u << wbits;
    return (a * (one - f) + b * f) >> wbits;
}

struct Kernel
{
    int wbits;
    int bytes;
    std::vector<Place> fields;
};

inline Kernel KernelOf(int format)
{
    switch (format)
    {
    case 1:
        return {8, 1, {{8, 0}}};
    case 3:
    case 8:
        return {8, 3, {{8, 0}, {8, 8}, {8, 16}}};
    case 7:
        // The 6-bit field is blended with 5-bit weights too, as one weight width serves the whole
        // pixel.
        return {5, 2, {{5, 0}, {6, 5}, {5, 11}}};
    case 2:
    case 13:
        return {4, 2, {{4, 0}, {4, 4}, {4, 8}, {4, 12}}};
    default:
        return {8, 4, {{8, 0}, {8, 8}, {8, 16}, {8, 24}}};
    }
}

// One bilinear output pixel of an 8-bit kernel from the four neighbours.
inline uint32_t BilinearPixel(const Kernel& k, uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t x,
                              uint32_t fraction)
{
    // Takes the top wbits of the fraction and drops the whole part: x = 0x18000 with 8 bits gives
    // 0x80, half way.
    const uint32_t fx = (x >> (16 - k.wbits)) & ((1u << k.wbits) - 1);
    // No mask is applied here, so fraction must be below 0x10000; otherwise one - f wraps round in
    // LerpChannel.
    const uint32_t fy = fraction >> (16 - k.wbits);
    uint32_t out = 0;
    for (const Place& f : k.fields)
    {
        const uint32_t mask = (1u << f.bits) - 1;
        auto field = [&](uint32_t v) { return (v >> f.at) & mask; };
        // Rows are blended before columns, and since each step truncates, the other order could
        // give a different result.
        const uint32_t top = LerpChannel(field(p00), field(p01), fx, k.wbits);
        const uint32_t bottom = LerpChannel(field(p10), field(p11), fx, k.wbits);
        out |= LerpChannel(top, bottom, fy, k.wbits) << f.at;
    }
    return out;
}

// The 16.16 axis of a scaling blit, written from the rules.
struct Axis
{
    uint32_t start, step;
};
// Both sizes must be at least 1, and s below 65536 so that s << 16 fits.
inline Axis AxisOf(int mode, uint32_t s, uint32_t d)
{
    if (mode == 1)
    {
        const uint32_t step = (s << 16) / d;
        return {step / 2, step};
    }
    if (d < s)
    {
        // Shrinking starts half a step in, less half a pixel: 4 to 2 has step 0x20000 and start
        // 0x8000. The step is at least 0x10000 here, so the subtraction cannot wrap.
        const uint32_t step = (s << 16) / d;
        return {step / 2 - 0x8000, step};
    }
    // Enlarging lines up the end pixels: 3 to 5 has step 0x8000, so output pixel 4 lands on source
    // pixel 2. The test for d == 1 prevents a division by zero.
    return {0, ((s - 1) << 16) / (d == 1 ? 1 : d - 1)};
}
} // namespace pixelref
