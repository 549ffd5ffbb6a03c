#pragma once

#include <cstdint>

// Blocks across and down of a PVRTC 1 image: at least 2 x 2.
int32_t PVRTCBlocksAcross(int32_t width, bool twoBitsPerPixel);
int32_t PVRTCBlocksDown(int32_t height);

// The index of block (x, y) in Morton order on a grid of the given size
// (powers of two): y takes the lowest bit, and the bits past the smaller side
// come from the larger coordinate unchanged.
uint32_t PVRTCMortonIndex(uint32_t x, uint32_t y, uint32_t blocksAcross, uint32_t blocksDown);

// Writes width x height pixels, clipped at destinationRowLength columns and
// rowCount rows (the destination's height). Sides are powers of two and the
// source holds the whole block grid; the caller has checked both.
void DecompressPVRTCImage(bool twoBitsPerPixel, int32_t width, int32_t height, const uint8_t* source,
                          int32_t destinationRowLength, int32_t rowCount, uint8_t* destination);
