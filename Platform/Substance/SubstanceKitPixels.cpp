/*
 * Computes node images as floats, four per pixel, and turns finished outputs into RGBA8 or PVRTC4
 * bytes with their mip levels. EvaluateNodePixels fills one node's image from its parameter rows
 * and source images. EncodeOutput ranges and rounds four chosen channels, builds each smaller
 * level from the one above and, for PVRTC4, compresses the levels one by one. The size helpers
 * follow the same level and block arithmetic as the encoders, and the two have to stay in step. No
 * state is kept between calls.
 */
#include "Platform/Substance/SubstanceKitPixels.h"

#include "Platform/Substance/SubstanceKit.h"
#include "Platform/Substance/SubstanceKitGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace SubstanceKit
{
namespace
{
inline float KitClamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Hashes a lattice point to a value from 0 to 1; the same point and seed give the same value.
// Unsigned arithmetic wraps by definition, so the products may overflow.
inline float KitLatticeValue(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x85ebca6bu;
    h ^= h >> 16;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

inline int32_t KitWrap(int32_t v, int32_t n)
{
    // In C++ the remainder of a negative number is not positive, hence the second step: -1 with n
    // = 4 gives -1 + 4 = 3. `n` has to be positive.
    return ((v % n) + n) % n;
}

inline uint8_t KitToByte(float v)
{
    return uint8_t(KitClamp01(v) * 255.0f + 0.5f);
}

// Tileable value noise: smooth interpolation of a seeded lattice of
// `cells` x `cells` values.
void KitNoise(const float values[][4], int32_t width, int32_t height, float* out)
{
    const int32_t cells = std::clamp(KitToInt(values[0][0]), 1, 4096);
    const uint32_t seed = uint32_t(KitToInt(values[1][0]));
    // What depends on the column alone, once per column.
    KitVector<uint32_t> columns(static_cast<size_t>(width) * 2);
    KitVector<float> weights(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
    {
        // Samples at pixel centres. With width 8 and 2 cells, x = 4 gives gx = 1.125: cell 1,
        // fraction 0.125, weight about 0.043.
        const float gx = (float(x) + 0.5f) / float(width) * float(cells);
        const int32_t ix = int32_t(std::floor(gx));
        const float fx = gx - float(ix);
        weights[size_t(x)] = fx * fx * (3.0f - 2.0f * fx);
        columns[size_t(x) * 2] = uint32_t(KitWrap(ix, cells));
        // Wrapping the right neighbour makes the image tile: in the last cell it is column 0
        // again.
        columns[size_t(x) * 2 + 1] = uint32_t(KitWrap(ix + 1, cells));
    }
    for (int32_t y = 0; y < height; ++y)
    {
        const float gy = (float(y) + 0.5f) / float(height) * float(cells);
        const int32_t iy = int32_t(std::floor(gy));
        const float fy = gy - float(iy);
        const float sy = fy * fy * (3.0f - 2.0f * fy);
        const uint32_t y0 = uint32_t(KitWrap(iy, cells)), y1 = uint32_t(KitWrap(iy + 1, cells));
        float* row = out + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t x0 = columns[size_t(x) * 2], x1 = columns[size_t(x) * 2 + 1];
            const float sx = weights[size_t(x)];
            const float a = KitLatticeValue(x0, y0, seed), b = KitLatticeValue(x1, y0, seed);
            const float c = KitLatticeValue(x0, y1, seed), d = KitLatticeValue(x1, y1, seed);
            const float top = a + (b - a) * sx, bottom = c + (d - c) * sx;
            const float n = top + (bottom - top) * sy;
            float* p = row + size_t(x) * 4;
            p[0] = p[1] = p[2] = n;
            p[3] = 1.0f;
        }
    }
}
} // namespace

// Each kind reads its parameters at fixed rows of `values` and its images at fixed slots of
// `sources`. Sources need the size of the output, because pixels are matched by index; `out` must
// hold width * height * 4 floats.
void EvaluateNodePixels(uint32_t kind, const float values[][4], const float* const sources[], int32_t width,
                        int32_t height, float* out)
{
    const size_t count = size_t(width) * size_t(height);
    auto lerp4 = [](float* p, const float* a, const float* b, float t)
    {
        for (int c = 0; c < 4; ++c)
            p[c] = a[c] + (b[c] - a[c]) * t;
    };
    switch (kind)
    {
    case kNodeConstant:
        for (size_t i = 0; i < count; ++i)
            std::memcpy(out + i * 4, values[0], sizeof(float) * 4);
        break;
    case kNodeLinearGradient:
    case kNodeRadialGradient:
        for (int32_t y = 0; y < height; ++y)
        {
            const float v = (float(y) + 0.5f) / float(height);
            for (int32_t x = 0; x < width; ++x)
            {
                const float u = (float(x) + 0.5f) / float(width);
                float t;
                if (kind == kNodeLinearGradient)
                    t = u * values[2][0] + v * values[2][1] + values[2][2];
                else
                {
                    const float dx = u - values[2][0], dy = v - values[2][1];
                    // Distance from the centre in radii. A radius of zero or less can't be used as
                    // a divisor and gives the second colour everywhere.
                    t = values[2][2] > 0.0f ? std::sqrt(dx * dx + dy * dy) / values[2][2] : 1.0f;
                }
                lerp4(out + (size_t(y) * size_t(width) + size_t(x)) * 4, values[0], values[1], KitClamp01(t));
            }
        }
        break;
    case kNodeNoise:
        KitNoise(values, width, height, out);
        break;
    case kNodeChecker:
    {
        const int32_t cells = std::clamp(KitToInt(values[2][0]), 1, 4096);
        for (int32_t y = 0; y < height; ++y)
        {
            // Scales the row to a cell, in 64 bits so that the product can't overflow. With height
            // 8 and 2 cells, rows 0 to 3 give 0 and rows 4 to 7 give 1.
            const int32_t cy = int32_t((int64_t(y) * cells) / height);
            for (int32_t x = 0; x < width; ++x)
            {
                const int32_t cx = int32_t((int64_t(x) * cells) / width);
                std::memcpy(out + (size_t(y) * size_t(width) + size_t(x)) * 4,
                            ((cx + cy) & 1) != 0 ? values[1] : values[0], sizeof(float) * 4);
            }
        }
        break;
    }
    case kNodeBlend:
        for (size_t i = 0; i < count; ++i)
            lerp4(out + i * 4, sources[0] + i * 4, sources[1] + i * 4, KitClamp01(sources[2][i * 4]));
        break;
    case kNodeLevels:
    {
        const float inLow = values[1][0], inHigh = values[1][1], outLow = values[1][2], outHigh = values[1][3];
        for (size_t i = 0; i < count; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                const float v = sources[0][i * 4 + size_t(c)];
                // An input range of 0.2 to 0.6 takes 0.3 to t = 0.25. A low above the high inverts
                // the ramp; equal ends would divide by zero, so they act as a threshold at
                // `inLow`.
                const float t =
                    inHigh != inLow ? KitClamp01((v - inLow) / (inHigh - inLow)) : (v < inLow ? 0.0f : 1.0f);
                out[i * 4 + size_t(c)] = outLow + t * (outHigh - outLow);
            }
            out[i * 4 + 3] = sources[0][i * 4 + 3];
        }
        break;
    }
    case kNodeHeightToNormal:
    {
        const float strength = values[1][0];
        const float* h = sources[0];
        auto at = [&](int32_t x, int32_t y)
        { return h[(size_t(KitWrap(y, height)) * size_t(width) + size_t(KitWrap(x, width))) * 4]; };
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                // Half the difference of the two neighbours, wrapped at the edges. It reads pixels
                // around the current one, so `out` must not be the source buffer.
                const float dx = (at(x + 1, y) - at(x - 1, y)) * 0.5f * strength;
                const float dy = (at(x, y + 1) - at(x, y - 1)) * 0.5f * strength;
                const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
                float* p = out + (size_t(y) * size_t(width) + size_t(x)) * 4;
                // The normal (-dx, -dy, 1) / length, moved from -1..1 to 0..1. Flat ground gives
                // (0.5, 0.5, 1); dx = 1 with dy = 0 gives about (0.146, 0.5, 0.854).
                p[0] = 0.5f - 0.5f * dx / length;
                p[1] = 0.5f - 0.5f * dy / length;
                p[2] = 0.5f + 0.5f / length;
                p[3] = 1.0f;
            }
        break;
    }
    case kNodeChannelPack:
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c)
                out[i * 4 + size_t(c)] = sources[c][i * 4];
        break;
    default:
        std::memset(out, 0, count * 4 * sizeof(float));
        break;
    }
}

uint32_t FullMipChain(int32_t width, int32_t height)
{
    uint32_t levels = 1;
    for (int32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

size_t EncodedLevelSize(uint32_t pixelFormat, int32_t width, int32_t height)
{
    // 8 bytes per 4 by 4 block, with at least 2 blocks each way: 16 by 16 takes 128 bytes, and 4
    // by 4 still takes 32. The block counts have to match those in EncodePVRTC4.
    if (pixelFormat == kSubstanceKitPVRTC4)
        return size_t(std::max(width / 4, 2)) * size_t(std::max(height / 4, 2)) * 8;
    return size_t(width) * size_t(height) * 4;
}

size_t EncodedSize(uint32_t pixelFormat, int32_t width, int32_t height, uint32_t levels)
{
    size_t total = 0;
    // Sides stop at 1. An 8 by 8 RGBA8 image with 4 levels takes 256 + 64 + 16 + 4 = 340 bytes.
    // The shift needs `level` below 32.
    for (uint32_t level = 0; level < levels; ++level)
        total += EncodedLevelSize(pixelFormat, std::max(width >> level, 1), std::max(height >> level, 1));
    return total;
}

// `channels[c]` points at the wanted component of the first pixel, since the code steps four
// floats at a time; `out` has to hold EncodedSize bytes. `levels` must not exceed FullMipChain,
// because a 1 by 1 level has no pair left to average.
void EncodeOutput(uint32_t pixelFormat, const float* const channels[4], const float low[4], const float high[4],
                  int32_t width, int32_t height, uint32_t levels, uint8_t* out)
{
    // Level 0 in RGBA8, then each level a box filter of the one above:
    // straight into the output for RGBA8, else into a chain to encode.
    KitVector<uint8_t> chain;
    if (pixelFormat != kSubstanceKitRGBA8)
        chain.resize(EncodedSize(kSubstanceKitRGBA8, width, height, levels));
    // For RGBA8 the output doubles as the working chain, so smaller levels read back what was
    // written to `out`.
    uint8_t* rgba = pixelFormat == kSubstanceKitRGBA8 ? out : chain.data();
    const size_t count = size_t(width) * size_t(height);
    for (int c = 0; c < 4; ++c)
    {
        const float* source = channels[c];
        const float base = low[c], scale = high[c] - low[c];
        uint8_t* destination = rgba + c;
        for (size_t i = 0; i < count; ++i)
            destination[i * 4] = KitToByte(base + source[i * 4] * scale);
    }
    size_t at = 0;
    int32_t w = width, h = height;
    for (uint32_t level = 1; level < levels; ++level)
    {
        const int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        const uint8_t* src = rgba + at;
        uint8_t* dst = rgba + at + size_t(w) * size_t(h) * 4;
        if (w > 1 && h > 1)
        {
            const size_t row = size_t(w) * 4;
            for (int32_t y = 0; y < nh; ++y)
            {
                // An odd side drops its last row or column: 5 pixels give 2, made of pixels 0 to
                // 3.
                const uint8_t* top = src + size_t(2 * y) * row;
                const uint8_t* bottom = top + row;
                uint8_t* line = dst + size_t(y) * size_t(nw) * 4;
                for (int32_t x = 0; x < nw * 4; ++x)
                {
                    // x counts bytes: x = 5 is green of pixel 1, so s = 9 is green of source pixel
                    // 2, and s + 4 that of pixel 3.
                    const int32_t s = (x / 4) * 8 + (x % 4);
                    line[x] = uint8_t((uint32_t(top[s]) + top[s + 4] + bottom[s] + bottom[s + 4] + 2) / 4);
                }
            }
        }
        else
        {
            // One side is 1: pairs along the other.
            const int32_t n = std::max(nw, nh);
            // The same indexing serves a row and a column, since a column one pixel wide is also
            // stored without gaps.
            for (int32_t i = 0; i < n; ++i)
                for (int c = 0; c < 4; ++c)
                    dst[size_t(i) * 4 + size_t(c)] = uint8_t(
                        (uint32_t(src[size_t(2 * i) * 4 + size_t(c)]) + src[size_t(2 * i + 1) * 4 + size_t(c)] + 1) /
                        2);
        }
        at += size_t(w) * size_t(h) * 4;
        w = nw;
        h = nh;
    }
    if (pixelFormat == kSubstanceKitRGBA8)
        return;
    // Second walk with the same halving: `at` follows the RGBA8 chain while `out` advances by
    // compressed sizes.
    at = 0;
    w = width;
    h = height;
    for (uint32_t level = 0; level < levels; ++level)
    {
        EncodePVRTC4(chain.data() + at, w, h, out);
        out += EncodedLevelSize(kSubstanceKitPVRTC4, w, h);
        at += size_t(w) * size_t(h) * 4;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

namespace
{
struct KitColor
{
    int r, g, b, a;
};

inline int KitExtend5(int c)
{
    return (c << 3) | (c >> 2);
}

inline int KitQuantize(int v, int maxValue)
{
    return (v * maxValue + 127) / 255;
}

// Block colours in the decoder's form, and back to eight bits as it reads
// them: opaque blocks keep 5-bit colour (A's blue 4-bit); others 4-bit
// colour (A's blue 3-bit) and 3-bit alpha.
uint32_t KitPackColorA(const KitColor& c, bool opaque)
{
    // Bit 15 marks an opaque block. Blue is shifted up by one so that bit 0 stays clear for the
    // mode flag: opaque white packs to 0xFFFE.
    if (opaque)
        return 0x8000u | uint32_t(KitQuantize(c.r, 31)) << 10 | uint32_t(KitQuantize(c.g, 31)) << 5 |
               uint32_t(KitQuantize(c.b, 15)) << 1;
    return uint32_t(KitQuantize(c.a, 7)) << 12 | uint32_t(KitQuantize(c.r, 15)) << 8 |
           uint32_t(KitQuantize(c.g, 15)) << 4 | uint32_t(KitQuantize(c.b, 7)) << 1;
}

uint32_t KitPackColorB(const KitColor& c, bool opaque)
{
    if (opaque)
        return 0x8000u | uint32_t(KitQuantize(c.r, 31)) << 10 | uint32_t(KitQuantize(c.g, 31)) << 5 |
               uint32_t(KitQuantize(c.b, 31));
    return uint32_t(KitQuantize(c.a, 7)) << 12 | uint32_t(KitQuantize(c.r, 15)) << 8 |
           uint32_t(KitQuantize(c.g, 15)) << 4 | uint32_t(KitQuantize(c.b, 15));
}

KitColor KitUnpackColorA(uint32_t c)
{
    if ((c & 0x8000) != 0)
    {
        const int b = int((c >> 1) & 15);
        return {KitExtend5(int((c >> 10) & 31)), KitExtend5(int((c >> 5) & 31)), KitExtend5((b << 1) | (b >> 3)), 255};
    }
    // Alpha goes from three bits to four: the largest, 7, gives 14 and then 238, so an alpha of
    // 255 needs the opaque form.
    const int a = int((c >> 12) & 7) << 1;
    const int r = int((c >> 8) & 15), g = int((c >> 4) & 15), b = int((c >> 1) & 7);
    return {KitExtend5((r << 1) | (r >> 3)), KitExtend5((g << 1) | (g >> 3)), KitExtend5((b << 2) | (b >> 1)),
            (a << 4) | a};
}

KitColor KitUnpackColorB(uint32_t c)
{
    if ((c & 0x8000) != 0)
        return {KitExtend5(int((c >> 10) & 31)), KitExtend5(int((c >> 5) & 31)), KitExtend5(int(c & 31)), 255};
    const int a = int((c >> 12) & 7) << 1;
    const int r = int((c >> 8) & 15), g = int((c >> 4) & 15), b = int(c & 15);
    return {KitExtend5((r << 1) | (r >> 3)), KitExtend5((g << 1) | (g >> 3)), KitExtend5((b << 1) | (b >> 3)),
            (a << 4) | a};
}

// Block (x, y) in Morton order: y takes the lowest bit, bits past the
// smaller side come from the larger coordinate.
uint32_t KitMortonIndex(uint32_t x, uint32_t y, uint32_t across, uint32_t down)
{
    const uint32_t smaller = std::min(across, down);
    uint32_t index = 0, shift = 0;
    // Interleaves the bits that both sides have. In a 4 by 4 grid, x = 1 and y = 2 give 2 + 4 = 6.
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift)
    {
        if ((y & bit) != 0)
            index |= 1u << (2 * shift);
        if ((x & bit) != 0)
            index |= 2u << (2 * shift);
    }
    const uint32_t larger = across > down ? x : y;
    // In an 8 by 2 grid, x = 5 and y = 1 interleave to 3, then 5 >> 1 = 2 lands above them: 3 + 8
    // = 11. Counts must be powers of two: in a 3 by 3 grid, block (2, 2) would get 12.
    return index | ((larger >> shift) << (2 * shift));
}
} // namespace

// Three passes: fix each block's two colours, choose the modulation, write. The second needs the
// colours of neighbouring blocks, so it can't be merged into the first.
void EncodePVRTC4(const uint8_t* rgba, int32_t width, int32_t height, uint8_t* out)
{
    // An image under 8 pixels wide or high is repeated by `pixel` to fill the grid: for a 2 by 2
    // image, grid pixel (5, 3) reads (1, 1).
    const int32_t across = std::max(width / 4, 2), down = std::max(height / 4, 2);
    const int32_t gridWidth = across * 4, gridHeight = down * 4;
    auto pixel = [&](int32_t x, int32_t y)
    { return rgba + (size_t(KitWrap(y, height)) * size_t(width) + size_t(KitWrap(x, width))) * 4; };

    // Each block's colours span its pixels: A the per-channel minimum, B the
    // maximum, so that the modulation can reach every pixel between them.
    KitVector<uint32_t> words(size_t(across) * size_t(down));
    KitVector<KitColor> colorA(words.size()), colorB(words.size());
    for (int32_t by = 0; by < down; ++by)
        for (int32_t bx = 0; bx < across; ++bx)
        {
            KitColor lo{255, 255, 255, 255}, hi{0, 0, 0, 0};
            for (int32_t py = 0; py < 4; ++py)
                for (int32_t px = 0; px < 4; ++px)
                {
                    const uint8_t* p = pixel(bx * 4 + px, by * 4 + py);
                    lo = {std::min(lo.r, int(p[0])), std::min(lo.g, int(p[1])), std::min(lo.b, int(p[2])),
                          std::min(lo.a, int(p[3]))};
                    hi = {std::max(hi.r, int(p[0])), std::max(hi.g, int(p[1])), std::max(hi.b, int(p[2])),
                          std::max(hi.a, int(p[3]))};
                }
            // One pixel below 255 makes the whole block translucent, and both colours share the
            // choice.
            const bool opaque = lo.a == 255;
            const size_t i = size_t(by) * size_t(across) + size_t(bx);
            const uint32_t a = KitPackColorA(lo, opaque), b = KitPackColorB(hi, opaque);
            words[i] = b << 16 | a; // mode bit (bit 0) clear: standard modulation
            // Keeps the rounded colours, not `lo` and `hi`, since the modulation has to be matched
            // against what decoding will produce.
            colorA[i] = KitUnpackColorA(a);
            colorB[i] = KitUnpackColorB(b);
        }

    // Each pixel's A and B are blends of the four blocks around it, as the
    // decoder forms them; the modulation that comes closest is chosen.
    static constexpr int kWeights[4] = {0, 3, 5, 8};
    // Zeroed, because the bits are merged in with OR.
    KitVector<uint32_t> modulation(words.size(), 0);
    for (int32_t y = 0; y < gridHeight; ++y)
    {
        // Block colours sit at pixel 2 of their block, so the blend is shifted by two.
        const int32_t ty = y - 2;
        // Division rounds toward zero, so -2 / 4 would give block 0; the explicit -1 wraps to the
        // last block. At y = 0 the rows are the last and the first with v = 2; at y = 5 they are 0
        // and 1 with v = 3.
        const int32_t by0 = KitWrap(ty >= 0 ? ty / 4 : -1, down), by1 = KitWrap(by0 + 1, down);
        const int32_t v = KitWrap(ty, 4);
        for (int32_t x = 0; x < gridWidth; ++x)
        {
            const int32_t tx = x - 2;
            const int32_t bx0 = KitWrap(tx >= 0 ? tx / 4 : -1, across), bx1 = KitWrap(bx0 + 1, across);
            const int32_t u = KitWrap(tx, 4);
            auto blend = [&](const KitVector<KitColor>& colors, int c)
            {
                auto at = [&](int32_t bx, int32_t by)
                {
                    const KitColor& k = colors[size_t(by) * size_t(across) + size_t(bx)];
                    return c == 0 ? k.r : c == 1 ? k.g : c == 2 ? k.b : k.a;
                };
                const int top = at(bx0, by0) * (4 - u) + at(bx1, by0) * u;
                const int bottom = at(bx0, by1) * (4 - u) + at(bx1, by1) * u;
                // The four weights add up to 16, hence the shift by 4; at u = v = 0 the first
                // block counts alone.
                return (top * (4 - v) + bottom * v) >> 4;
            };
            int a[4], b[4];
            for (int c = 0; c < 4; ++c)
            {
                a[c] = blend(colorA, c);
                b[c] = blend(colorB, c);
            }
            const uint8_t* p = pixel(x, y);
            int best = 0;
            long bestError = -1;
            for (int m = 0; m < 4; ++m)
            {
                long error = 0;
                for (int c = 0; c < 4; ++c)
                {
                    // With a = 0 and b = 255 the four choices decode to 0, 95, 159 and 255, so a
                    // pixel of 100 takes m = 1.
                    const int decoded = (a[c] * (8 - kWeights[m]) + b[c] * kWeights[m]) >> 3;
                    const long d = long(decoded) - long(p[c]);
                    error += d * d;
                }
                // The strict comparison keeps the smaller m on a tie, so pixels where A and B
                // agree get 0.
                if (bestError < 0 || error < bestError)
                {
                    best = m;
                    bestError = error;
                }
            }
            const size_t block = size_t(y / 4) * size_t(across) + size_t(x / 4);
            // Two bits per pixel, eight per row: pixel (5, 6) is column 1, row 2 of its block and
            // goes to bit 18.
            modulation[block] |= uint32_t(best) << ((y % 4) * 8 + (x % 4) * 2);
        }
    }
    for (int32_t by = 0; by < down; ++by)
        for (int32_t bx = 0; bx < across; ++bx)
        {
            const size_t i = size_t(by) * size_t(across) + size_t(bx);
            uint8_t* block =
                out + size_t(KitMortonIndex(uint32_t(bx), uint32_t(by), uint32_t(across), uint32_t(down))) * 8;
            for (int k = 0; k < 4; ++k)
            {
                // Written lowest byte first, so the layout doesn't depend on the machine's byte
                // order: modulation in bytes 0 to 3, colours in bytes 4 to 7.
                block[k] = uint8_t(modulation[i] >> (8 * k));
                block[4 + k] = uint8_t(words[i] >> (8 * k));
            }
        }
}
} // namespace SubstanceKit
