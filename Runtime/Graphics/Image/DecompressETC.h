#pragma once

#include <cstdint>

// The ETC family's block layouts: ETC1/ETC2 RGB (8 bytes), ETC2 RGB with
// punch-through alpha (8 bytes), ETC2 RGBA with an EAC alpha half first
// (16 bytes).
enum class ETCVariant
{
    kRGB,
    kRGBA1,
    kRGBA8,
};

// One 4 x 4 block into row-major R, G, B, A texels.
void DecodeETCBlockPixels(const uint8_t* block, ETCVariant variant, uint8_t out[16][4]);

// Blocks in row-major order, ceil(width / 4) x ceil(height / 4) of them; the
// output is clipped at destinationRowLength columns and rowCount rows. The
// caller has checked the source's size.
void DecompressETCImage(ETCVariant variant, int32_t width, int32_t height, const uint8_t* source,
                        int32_t destinationRowLength, int32_t rowCount, uint8_t* destination);
