/*
 * Decodes a PVRTC 1 image into rows of R, G, B, A bytes. The 8-byte blocks are first read out of
 * Morton order into a row-by-row grid and both colours of each block are unpacked; next a grid
 * with one modulation weight per texel is built; last, each output pixel interpolates the A and B
 * colours of four neighbouring blocks and mixes the two by its weight. Weights and colours cover
 * the whole block grid, which wraps at its edges, and clipping to the destination happens only
 * when pixels are written.
 */
#include "Runtime/Graphics/Image/DecompressPVRTC.h"

#include "Runtime/Core/Containers/DynamicArray.h"

#include <algorithm>
#include <cstring>

namespace
{
// Share of colour B in eighths for the stored values 0 to 3; colour A gets the rest up to 8.
constexpr int kModulationWeights[4] = {0, 3, 5, 8};

// Assembled byte by byte, so neither the alignment of p nor the byte order of the machine matters.
inline uint32_t LoadLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Repeats the top three bits below the five, so that both ends of the range are reached: 0 stays
// 0, 16 gives 128 | 4 = 132 and 31 gives 248 | 7 = 255.
inline int Extend5(uint32_t c)
{
    return int((c << 3) | (c >> 2));
}

struct Color
{
    int r, g, b, a;
};

// Colours go through the hardware's 5-bit form (alpha 4-bit) and then to
// eight bits.
Color UnpackColorB(uint32_t word)
{
    // Colour B fills the upper half of the word. Its top bit picks the form: opaque with 5 bits
    // per channel, or 3 bits of alpha with 4 bits per channel.
    const uint32_t c = word >> 16;
    if ((c & 0x8000) != 0)
        return {Extend5((c >> 10) & 31), Extend5((c >> 5) & 31), Extend5(c & 31), 255};
    // The three alpha bits become four with a zero at the bottom, so the largest is 14, which
    // widens to 14 x 16 + 14 = 238. A colour in this form never reaches 255.
    const uint32_t a = ((c >> 12) & 7) << 1;
    const uint32_t r = (c >> 8) & 15, g = (c >> 4) & 15, b = c & 15;
    // Four bits go to five and then to eight, repeating top bits each time: 9 becomes 19, and 19
    // becomes 152 | 4 = 156.
    return {Extend5((r << 1) | (r >> 3)), Extend5((g << 1) | (g >> 3)), Extend5((b << 1) | (b >> 3)),
            int((a << 4) | a)};
}

Color UnpackColorA(uint32_t word)
{
    // Colour A shares its half with the block's mode bit, the lowest one, which the weight pass
    // reads. Its blue is therefore one bit shorter than in colour B: 4 bits when opaque, 3
    // otherwise.
    const uint32_t c = word & 0xFFFF;
    if ((c & 0x8000) != 0)
    {
        const uint32_t b = (c >> 1) & 15;
        return {Extend5((c >> 10) & 31), Extend5((c >> 5) & 31), Extend5((b << 1) | (b >> 3)), 255};
    }
    const uint32_t a = ((c >> 12) & 7) << 1;
    const uint32_t r = (c >> 8) & 15, g = (c >> 4) & 15, b = (c >> 1) & 7;
    // Three bits of blue reach five in one step: 5 (binary 101) becomes 10110, or 22.
    return {Extend5((r << 1) | (r >> 3)), Extend5((g << 1) | (g >> 3)), Extend5((b << 2) | (b >> 1)),
            int((a << 4) | a)};
}

// Weights of the four texels a modulation byte covers at 4 bpp, normal and
// punch-through (-1: weight 4 with alpha 0).
struct FourBitRowWeights
{
    // Indexed by the block's mode bit, then the modulation byte, then the texel from left to
    // right.
    int8_t weights[2][256][4];
};

// Filled on the first call; the language makes the initialisation of a local static happen once
// even when threads race for it.
const FourBitRowWeights& FourBitWeights()
{
    static const FourBitRowWeights table = []
    {
        static constexpr int8_t kPunchThrough[4] = {0, 4, -1, 8};
        FourBitRowWeights t{};
        for (int byte = 0; byte < 256; ++byte)
            for (int px = 0; px < 4; ++px)
            {
                // The leftmost texel has the lowest two bits. Byte 0xE4 holds the values 0, 1, 2,
                // 3, giving weights 0, 3, 5, 8 in the normal row and 0, 4, -1, 8 in the
                // punch-through row.
                const int v = (byte >> (2 * px)) & 3;
                t.weights[0][byte][px] = int8_t(kModulationWeights[v]);
                t.weights[1][byte][px] = kPunchThrough[v];
            }
        return t;
    }();
    return table;
}

// One block as stored: the modulation word comes first, then the word with both colours and the
// mode bit.
struct Block
{
    uint32_t modulation;
    uint32_t color;
};

// The remainder of a negative number is negative in C++, hence the second addition: Wrap(-1, 4) is
// (-1 + 4) % 4 = 3. n must be positive.
inline int Wrap(int v, int n)
{
    return ((v % n) + n) % n;
}
} // namespace

int32_t PVRTCBlocksAcross(int32_t width, bool twoBitsPerPixel)
{
    return std::max(twoBitsPerPixel ? width / 8 : width / 4, 2);
}

int32_t PVRTCBlocksDown(int32_t height)
{
    return std::max(height / 4, 2);
}

uint32_t PVRTCMortonIndex(uint32_t x, uint32_t y, uint32_t blocksAcross, uint32_t blocksDown)
{
    const uint32_t smaller = std::min(blocksAcross, blocksDown);
    uint32_t index = 0;
    uint32_t shift = 0;
    // Interleaves the bits both coordinates have. On an 8 x 4 grid block (5, 2) gets 2 from x's
    // lowest bit and 4 from y's second, so 6 so far, and shift ends at 2, the log2 of the smaller
    // side.
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift)
    {
        if ((y & bit) != 0)
            index |= 1u << (2 * shift);
        if ((x & bit) != 0)
            index |= 2u << (2 * shift);
    }
    // Continuing that example, 5 >> 2 = 1 lands at bit 4 and the index is 16 + 6 = 22. On a square
    // grid nothing is left to add for a block inside it.
    const uint32_t larger = blocksAcross > blocksDown ? x : y;
    return index | ((larger >> shift) << (2 * shift));
}

void DecompressPVRTCImage(bool twoBitsPerPixel, int32_t width, int32_t height, const uint8_t* source,
                          int32_t destinationRowLength, int32_t rowCount, uint8_t* destination)
{
    const int blockWidth = twoBitsPerPixel ? 8 : 4;
    const int blockHeight = 4;
    const int blocksAcross = PVRTCBlocksAcross(width, twoBitsPerPixel);
    const int blocksDown = PVRTCBlocksDown(height);
    // The grid can be larger than the image: 4 x 4 pixels at 4 bpp still take 2 x 2 blocks, a grid
    // of 8 x 8. Wrapping must use these sizes, not the image's.
    const int gridWidth = blocksAcross * blockWidth;
    const int gridHeight = blocksDown * blockHeight;

    dynamic_array<Block> blocks(kMemTempAlloc);
    dynamic_array<Color> colorA(kMemTempAlloc);
    dynamic_array<Color> colorB(kMemTempAlloc);
    blocks.resize(size_t(blocksAcross) * blocksDown);
    colorA.resize(blocks.size());
    colorB.resize(blocks.size());
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx)
        {
            const uint8_t* p = source + size_t(PVRTCMortonIndex(bx, by, blocksAcross, blocksDown)) * 8;
            const size_t i = size_t(by) * blocksAcross + bx;
            blocks[i] = {LoadLittleEndian32(p), LoadLittleEndian32(p + 4)};
            colorA[i] = UnpackColorA(blocks[i].color);
            colorB[i] = UnpackColorB(blocks[i].color);
        }

    // Modulation weight in eighths per pixel of the grid; -1 marks a
    // punch-through texel (weight 4, alpha 0). 2 bpp checkerboard texels are
    // filled in a second pass from their stored neighbours.
    dynamic_array<int8_t> weight(kMemTempAlloc);
    dynamic_array<int8_t> fillMode(kMemTempAlloc);
    // In fillMode 0 means the weight is already final, 1 to 3 name the neighbours to average. Only
    // 2 bpp needs it, so at 4 bpp it stays empty and must not be read.
    weight.resize(size_t(gridWidth) * gridHeight, int8_t(0));
    if (twoBitsPerPixel)
        fillMode.resize(weight.size(), int8_t(0));
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx)
        {
            const Block& block = blocks[size_t(by) * blocksAcross + bx];
            // The same bit has two meanings: punch-through weights at 4 bpp, interpolated weights
            // at 2 bpp.
            const bool modeBit = (block.color & 1) != 0;
            uint32_t bits = block.modulation;
            int8_t* blockWeights = &weight[size_t(by * blockHeight) * gridWidth + size_t(bx * blockWidth)];
            if (!twoBitsPerPixel)
            {
                // One byte of the word per row of four texels.
                const FourBitRowWeights& rows = FourBitWeights();
                for (int py = 0; py < blockHeight; ++py)
                    std::memcpy(blockWeights + size_t(py) * gridWidth, rows.weights[modeBit][(bits >> (8 * py)) & 0xFF],
                                4);
                continue;
            }
            if (!modeBit)
            {
                // 2 bpp direct: one bit per texel.
                for (int py = 0; py < blockHeight; ++py)
                    for (int px = 0; px < blockWidth; ++px)
                        blockWeights[size_t(py) * gridWidth + px] = int8_t(((bits >> (py * 8 + px)) & 1) != 0 ? 8 : 0);
                continue;
            }
            // 2 bpp interpolated modes: the lowest bit picks all four
            // neighbours (0) or one axis (1: bit 20 says vertical); flag
            // bits carry a neighbouring value bit.
            int mode = 1;
            if ((bits & 1) != 0)
            {
                // Bit 20 must be tested before the next line overwrites it. It belongs to the
                // two-bit value of texel (4, 2), which gives it up as a flag; copying bit 21 into
                // it leaves that value at 0 or 3, a weight of 0 or 8.
                mode = (bits & (1u << 20)) != 0 ? 3 : 2;
                bits = (bits & (1u << 21)) != 0 ? bits | (1u << 20) : bits & ~(1u << 20);
            }
            // Bit 0 was the flag tested above, so the first texel likewise keeps one real bit, and
            // its weight is 0 or 8.
            bits = (bits & 2) != 0 ? bits | 1 : bits & ~1u;
            for (int py = 0; py < blockHeight; ++py)
                for (int px = 0; px < blockWidth; ++px)
                {
                    const size_t at = size_t(by * blockHeight + py) * gridWidth + size_t(bx * blockWidth + px);
                    // Only texels whose x and y are both even or both odd are stored: 16 of the
                    // 32, two bits each, which uses up the word exactly.
                    if (((px ^ py) & 1) == 0)
                    {
                        weight[at] = int8_t(kModulationWeights[bits & 3]);
                        bits >>= 2;
                    }
                    else
                        fillMode[at] = int8_t(mode);
                }
        }
    // Runs after every block is done because neighbours may lie in another block or across the
    // wrapped edge. Block sides are even, so the checkerboard continues over block borders and a
    // filled texel reads no other filled one; the order of this loop does not affect the result.
    if (twoBitsPerPixel)
        for (int y = 0; y < gridHeight; ++y)
            for (int x = 0; x < gridWidth; ++x)
            {
                const size_t at = size_t(y) * gridWidth + x;
                if (fillMode[at] == 0)
                    continue;
                auto w = [&](int dx, int dy)
                { return int(weight[size_t(Wrap(y + dy, gridHeight)) * gridWidth + Wrap(x + dx, gridWidth)]); };
                const int horizontal = w(-1, 0) + w(1, 0);
                const int vertical = w(0, -1) + w(0, 1);
                // Averages round to nearest: 3 + 5 + 8 + 8 = 24 gives 26 / 4 = 6, and a pair of 3
                // and 8 gives 12 / 2 = 6.
                weight[at] = int8_t(fillMode[at] == 1   ? (horizontal + vertical + 2) / 4
                                    : fillMode[at] == 2 ? (horizontal + 1) / 2
                                                        : (vertical + 1) / 2);
            }

    // Each pixel blends the colours of the four blocks whose centres
    // surround it, wrapping around the grid: the two block rows are mixed
    // per column of blocks first, then each pixel mixes two columns.
    const int columns = std::min(width, destinationRowLength);
    const int shift = twoBitsPerPixel ? 5 : 4; // log2 of the block's area
    dynamic_array<int32_t> left(kMemTempAlloc), right(kMemTempAlloc), across(kMemTempAlloc);
    left.resize(size_t(columns));
    right.resize(size_t(columns));
    across.resize(size_t(columns));
    for (int x = 0; x < columns; ++x)
    {
        // Shifted by half a block because a block's colour sits at its centre. At 4 bpp pixel 5
        // has tx = 3: block 0 on the left, three quarters of the way to block 1.
        const int tx = x - blockWidth / 2;
        // Division rounds towards zero, so a negative tx would yield block 0; -1 is given instead
        // and wraps to the last column of blocks.
        left[x] = Wrap(tx >= 0 ? tx / blockWidth : -1, blocksAcross);
        right[x] = Wrap(left[x] + 1, blocksAcross);
        across[x] = Wrap(tx, blockWidth);
    }
    // Per block column: A's four channels, then B's, mixed vertically. Every
    // intermediate value stays below 2^15 (255 x 4 x 8).
    typedef int16_t Lanes __attribute__((vector_size(16)));
    dynamic_array<Lanes> mixed(kMemTempAlloc);
    mixed.resize(size_t(blocksAcross));
    const int rows = std::min(height, rowCount);
    for (int y = 0; y < rows; ++y)
    {
        // The vertical counterpart of the column tables: by0 and by1 are the block rows above and
        // below, v the distance from the upper one in pixels.
        const int ty = y - blockHeight / 2;
        const int by0 = Wrap(ty >= 0 ? ty / blockHeight : -1, blocksDown);
        const int by1 = Wrap(by0 + 1, blocksDown);
        const int16_t v = int16_t(Wrap(ty, blockHeight));
        const int16_t rest = int16_t(blockHeight - v);
        for (int bx = 0; bx < blocksAcross; ++bx)
        {
            const Color& a0 = colorA[size_t(by0) * blocksAcross + bx];
            const Color& b0 = colorB[size_t(by0) * blocksAcross + bx];
            const Color& a1 = colorA[size_t(by1) * blocksAcross + bx];
            const Color& b1 = colorB[size_t(by1) * blocksAcross + bx];
            const Lanes upper = {int16_t(a0.r), int16_t(a0.g), int16_t(a0.b), int16_t(a0.a),
                                 int16_t(b0.r), int16_t(b0.g), int16_t(b0.b), int16_t(b0.a)};
            const Lanes lower = {int16_t(a1.r), int16_t(a1.g), int16_t(a1.b), int16_t(a1.a),
                                 int16_t(b1.r), int16_t(b1.g), int16_t(b1.b), int16_t(b1.a)};
            // The two factors sum to blockHeight, so the result is the colour times 4; the
            // division waits for the horizontal mix to keep precision.
            mixed[bx] = upper * rest + lower * v;
        }
        uint8_t* row = destination + size_t(y) * destinationRowLength * 4;
        const int8_t* weights = &weight[size_t(y) * gridWidth];
        for (int x = 0; x < columns; ++x)
        {
            const int16_t u = int16_t(across[x]);
            // The horizontal factors sum to blockWidth, so one shift by the log2 of the block's
            // area removes both scales and leaves lanes of 0 to 255.
            const Lanes ab = (mixed[left[x]] * int16_t(blockWidth - u) + mixed[right[x]] * u) >> shift;
            const int m = weights[x];
            const int16_t mw = int16_t(m < 0 ? 4 : m);
            // The first four lanes weigh colour A, the last four colour B, and each pair of
            // weights sums to 8.
            const Lanes blend = {int16_t(8 - mw), int16_t(8 - mw), int16_t(8 - mw), int16_t(8 - mw), mw, mw, mw, mw};
            const Lanes product = ab * blend;
            // With A = 100, B = 200 and weight 3 this is (500 + 600) >> 3 = 137.
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = uint8_t((product[c] + product[4 + c]) >> 3);
            // Has to follow the loop above, which writes a blended alpha for this texel as well.
            if (m < 0)
                row[x * 4 + 3] = 0;
        }
    }
}
