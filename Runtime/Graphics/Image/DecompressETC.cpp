/*
 * Decodes blocks of 4 x 4 texels in the ETC family into R, G, B, A bytes, one at a time or as a
 * whole image. Both entry points go through DecodeBlock, which reads the block as big-endian
 * 64-bit words, so the bit numbers in the decoders count from 63 at the top of the first byte.
 * DecodeETC2Block picks the colour mode from the bits and hands over to the decoder for it. Each
 * colour decoder fills all 16 texels including alpha; an EAC half then replaces the alpha. The
 * only tables are constants, and no state is kept between blocks.
 */
#include "Runtime/Graphics/Image/DecompressETC.h"

#include <algorithm>
#include <cstring>

namespace
{
// Intensity modifiers by table for pixel index values 0-3 (msb, lsb).
constexpr int kETCModifiers[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

// Offsets added to and subtracted from the base colours in the T and H modes, picked by a 3-bit
// index.
constexpr int kETCDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// Rows are picked by bits 51-48 of the alpha word, columns by a texel's 3-bit index. The entries
// are scaled by the block's multiplier before they are added to its base.
constexpr int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

// Assembled byte by byte, so neither the host's byte order nor the pointer's alignment matters.
inline uint64_t LoadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Bits high down to low, both included, moved to the bottom: Bits(v, 60, 59) shifts by 59 and
// masks with 3. The field must be narrower than 64 bits, as a shift by 64 is undefined.
inline uint32_t Bits(uint64_t v, int high, int low)
{
    return uint32_t((v >> low) & ((uint64_t(1) << (high - low + 1)) - 1));
}

inline uint8_t Clamp255(int v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The Extend functions widen a channel to 8 bits by repeating its top bits below it, so that zero
// stays 0 and the maximum reaches 255: with 5 bits, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 =
// 132. The argument must already fit its width.
inline int Extend4(uint32_t c)
{
    return int((c << 4) | c);
}
inline int Extend5(uint32_t c)
{
    return int((c << 3) | (c >> 2));
}
inline int Extend6(uint32_t c)
{
    return int((c << 2) | (c >> 4));
}
inline int Extend7(uint32_t c)
{
    return int((c << 1) | (c >> 6));
}

// Three-bit two's complement: 0 to 3 stay, 4 to 7 become -4 to -1.
inline int SignExtend3(uint32_t v)
{
    return (v & 4) != 0 ? int(v) - 8 : int(v);
}

// Signed and wider than a byte, because base plus or minus an offset may leave 0 to 255 until Put
// clamps it.
struct Rgb
{
    int r, g, b;
};

inline void Put(uint8_t* px, int r, int g, int b, uint8_t a)
{
    px[0] = Clamp255(r);
    px[1] = Clamp255(g);
    px[2] = Clamp255(b);
    px[3] = a;
}

// Pixel index (msb << 1 | lsb) of texel x, y: column-major, lsb at bit
// x * 4 + y, msb 16 bits higher.
inline uint32_t PixelIndex(uint64_t block, int x, int y)
{
    // Texel x = 2, y = 1 gives i = 9: its low bit is bit 9, its high bit is bit 25.
    const int i = x * 4 + y;
    return (((block >> (16 + i)) & 1) << 1) | ((block >> i) & 1);
}

// Shared end of the T and H modes: each texel's index selects one of four ready colours. With
// punchThrough set, index 2 gives four zero bytes instead of its paint colour.
void DecodePaintColors(uint64_t block, const Rgb paint[4], bool punchThrough, uint8_t out[16][4])
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint32_t index = PixelIndex(block, x, y);
            uint8_t* px = out[y * 4 + x];
            if (punchThrough && index == 2)
                std::memset(px, 0, 4);
            else
                Put(px, paint[index].r, paint[index].g, paint[index].b, 255);
        }
}

// Interpolates between a colour at the origin and those four texels to the right and four down,
// with + 2 rounding before the division by 4. Red going from 0 to 255 horizontally gives (3 * 255
// + 2) >> 2 = 191 at x = 3, y = 0. Sums can leave the byte range in the far corner, so Put's clamp
// is needed. Alpha is 255 here even in punch-through blocks.
void DecodePlanar(uint64_t block, uint8_t out[16][4])
{
    const int ro = Extend6(Bits(block, 62, 57));
    // Bit 55 lies inside the green field but is not part of it; blue below is split in the same
    // way.
    const int go = Extend7((Bits(block, 56, 56) << 6) | Bits(block, 54, 49));
    const int bo = Extend6((Bits(block, 48, 48) << 5) | (Bits(block, 44, 43) << 3) | Bits(block, 41, 39));
    const int rh = Extend6((Bits(block, 38, 34) << 1) | Bits(block, 32, 32));
    const int gh = Extend7(Bits(block, 31, 25));
    const int bh = Extend6(Bits(block, 24, 19));
    const int rv = Extend6(Bits(block, 18, 13));
    const int gv = Extend7(Bits(block, 12, 6));
    const int bv = Extend6(Bits(block, 5, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            Put(out[y * 4 + x], (x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2,
                (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2, (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2,
                255);
}

void DecodeT(uint64_t block, bool punchThrough, uint8_t out[16][4])
{
    // Red is split around bit 58, which is skipped.
    const Rgb c1{Extend4((Bits(block, 60, 59) << 2) | Bits(block, 57, 56)), Extend4(Bits(block, 55, 52)),
                 Extend4(Bits(block, 51, 48))};
    const Rgb c2{Extend4(Bits(block, 47, 44)), Extend4(Bits(block, 43, 40)), Extend4(Bits(block, 39, 36))};
    // Bit 33 is left out because it is the differential or opaque bit. Bits 35-34 = 2 and bit 32 =
    // 1 give index 5, a distance of 32.
    const int d = kETCDistances[(Bits(block, 35, 34) << 1) | Bits(block, 32, 32)];
    const Rgb paint[4] = {c1, {c2.r + d, c2.g + d, c2.b + d}, c2, {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaintColors(block, paint, punchThrough, out);
}

void DecodeH(uint64_t block, bool punchThrough, uint8_t out[16][4])
{
    const uint32_t r1 = Bits(block, 62, 59);
    const uint32_t g1 = (Bits(block, 58, 56) << 1) | Bits(block, 52, 52);
    const uint32_t b1 = (Bits(block, 51, 51) << 3) | Bits(block, 49, 47);
    const uint32_t r2 = Bits(block, 46, 43);
    const uint32_t g2 = Bits(block, 42, 39);
    const uint32_t b2 = Bits(block, 38, 35);
    // The lowest distance bit is the order of the two base colours.
    const uint32_t order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1u : 0u;
    // Only two distance bits are stored; with bit 34 = 1, bit 32 = 0 and the first colour not
    // below the second, the index is 5 and the distance 32.
    const int d = kETCDistances[(Bits(block, 34, 34) << 2) | (Bits(block, 32, 32) << 1) | order];
    const Rgb c1{Extend4(r1), Extend4(g1), Extend4(b1)};
    const Rgb c2{Extend4(r2), Extend4(g2), Extend4(b2)};
    const Rgb paint[4] = {{c1.r + d, c1.g + d, c1.b + d},
                          {c1.r - d, c1.g - d, c1.b - d},
                          {c2.r + d, c2.g + d, c2.b + d},
                          {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaintColors(block, paint, punchThrough, out);
}

// Individual or differential mode: two sub-blocks with a base colour and a
// modifier table each.
void DecodeSubBlocks(uint64_t block, const Rgb& base1, const Rgb& base2, bool punchThrough, bool opaque,
                     uint8_t out[16][4])
{
    const int table1 = int(Bits(block, 39, 37));
    const int table2 = int(Bits(block, 36, 34));
    const bool flip = Bits(block, 32, 32) != 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // The flip bit splits the block into top and bottom halves, otherwise into left and
            // right ones.
            const bool second = flip ? y >= 2 : x >= 2;
            const Rgb& base = second ? base2 : base1;
            const uint32_t index = PixelIndex(block, x, y);
            uint8_t* px = out[y * 4 + x];
            if (punchThrough && !opaque && index == 2)
            {
                std::memset(px, 0, 4);
                continue;
            }
            // Without the opaque bit, index 0 keeps the base colour.
            const int m = (punchThrough && !opaque && index == 0) ? 0 : kETCModifiers[second ? table2 : table1][index];
            Put(px, base.r + m, base.g + m, base.b + m, 255);
        }
}

// Selects the mode. The differential sums double as a switch: a second base colour outside 0 to 31
// marks one of the other modes, and the first channel to overflow, in the order red, green, blue,
// decides which. Red 30 with delta 3 gives 33, hence T.
void DecodeETC2Block(uint64_t block, bool punchThrough, uint8_t out[16][4])
{
    const bool diffBit = Bits(block, 33, 33) != 0;
    // Punch-through blocks are always differential; the bit says opaque.
    const bool opaque = diffBit;
    // Punch-through blocks must not enter here, since their clear bit 33 means transparency rather
    // than individual mode.
    if (!punchThrough && !diffBit)
    {
        const Rgb base1{Extend4(Bits(block, 63, 60)), Extend4(Bits(block, 55, 52)), Extend4(Bits(block, 47, 44))};
        const Rgb base2{Extend4(Bits(block, 59, 56)), Extend4(Bits(block, 51, 48)), Extend4(Bits(block, 43, 40))};
        DecodeSubBlocks(block, base1, base2, false, true, out);
        return;
    }
    const int r = int(Bits(block, 63, 59));
    const int g = int(Bits(block, 55, 51));
    const int b = int(Bits(block, 47, 43));
    const int r2 = r + SignExtend3(Bits(block, 58, 56));
    const int g2 = g + SignExtend3(Bits(block, 50, 48));
    const int b2 = b + SignExtend3(Bits(block, 42, 40));
    if (r2 < 0 || r2 > 31)
        DecodeT(block, punchThrough && !opaque, out);
    else if (g2 < 0 || g2 > 31)
        DecodeH(block, punchThrough && !opaque, out);
    else if (b2 < 0 || b2 > 31)
        DecodePlanar(block, out);
    else
    {
        // The range tests above guarantee that all three second channels fit 5 bits.
        const Rgb base1{Extend5(uint32_t(r)), Extend5(uint32_t(g)), Extend5(uint32_t(b))};
        const Rgb base2{Extend5(uint32_t(r2)), Extend5(uint32_t(g2)), Extend5(uint32_t(b2))};
        DecodeSubBlocks(block, base1, base2, punchThrough, opaque, out);
    }
}

// Writes only the fourth byte of each texel. Base 100, multiplier 2 and modifier -3 give 94; a
// multiplier of 0 gives the base everywhere. Texel i = 6 is column 1, row 2: it reads bits 29-27
// and lands in out[9].
void DecodeEACAlpha(uint64_t block, uint8_t out[16][4])
{
    const int base = int(Bits(block, 63, 56));
    const int multiplier = int(Bits(block, 55, 52));
    const int* modifiers = kEACModifiers[Bits(block, 51, 48)];
    uint8_t values[8];
    for (int i = 0; i < 8; ++i)
        values[i] = Clamp255(base + modifiers[i] * multiplier);
    // Texel indices are column-major, the first at bits 47-45.
    for (int i = 0; i < 16; ++i)
        out[(i & 3) * 4 + (i >> 2)][3] = values[(block >> (45 - 3 * i)) & 7];
}

void DecodeBlock(const uint8_t* src, ETCVariant variant, uint8_t out[16][4])
{
    if (variant == ETCVariant::kRGBA8)
    {
        // Colour comes from the second 8 bytes and must be decoded first, because it sets every
        // alpha to 255 and would overwrite the EAC result.
        DecodeETC2Block(LoadBigEndian64(src + 8), false, out);
        DecodeEACAlpha(LoadBigEndian64(src), out);
    }
    else
        DecodeETC2Block(LoadBigEndian64(src), variant == ETCVariant::kRGBA1, out);
}
} // namespace

void DecodeETCBlockPixels(const uint8_t* block, ETCVariant variant, uint8_t out[16][4])
{
    DecodeBlock(block, variant, out);
}

void DecompressETCImage(ETCVariant variant, int32_t width, int32_t height, const uint8_t* source,
                        int32_t destinationRowLength, int32_t rowCount, uint8_t* destination)
{
    const int32_t blockBytes = variant == ETCVariant::kRGBA8 ? 16 : 8;
    // Rounds up, so a width of 5 takes two blocks.
    const int32_t blocksAcross = (width + 3) / 4;
    const int32_t blocksDown = (height + 3) / 4;
    // Bytes per destination row; destinationRowLength counts texels.
    const size_t stride = size_t(destinationRowLength) * 4;
    uint8_t pixels[16][4];
    // Whole blocks land inside the destination: no clipping.
    const bool whole = width % 4 == 0 && height % 4 == 0 && destinationRowLength >= width && rowCount >= height;
    for (int32_t by = 0; by < blocksDown; ++by)
        for (int32_t bx = 0; bx < blocksAcross; ++bx, source += blockBytes)
        {
            // Clipping follows the destination's size, not the image's: a row length of 6 leaves 2
            // columns for the second block, while a width of 5 with a row length of 8 fills all 8.
            const int32_t columns = whole ? 4 : std::min(destinationRowLength - 4 * bx, 4);
            const int32_t rows = whole ? 4 : std::min(rowCount - 4 * by, 4);
            // A block wholly outside is not decoded, but the loop still steps source past it,
            // keeping later blocks aligned.
            if (columns <= 0 || rows <= 0)
                continue;
            DecodeBlock(source, variant, pixels);
            uint8_t* dst = destination + size_t(4 * by) * stride + size_t(4 * bx) * 4;
            // Texels of a row are adjacent in pixels, so one copy takes the visible part of the
            // row.
            for (int32_t y = 0; y < rows; ++y, dst += stride)
                std::memcpy(dst, pixels[y * 4], size_t(columns) * 4);
        }
}
