#pragma once

// The pixel work of the kit: node images in float RGBA, their encoding to
// an output's format with its mip chain.

#include <cstddef>
#include <cstdint>

namespace SubstanceKit
{
// A parameter's value as an integer: graphs come from files, so a value
// outside the int range (or NaN) saturates instead of being undefined.
inline int32_t KitToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return int32_t(v);
}

// values[i]: the value of parameter i; sources[i]: the RGBA image of node
// parameter i (width x height, row 0 at the bottom).
void EvaluateNodePixels(uint32_t kind, const float values[][4], const float* const sources[], int32_t width,
                        int32_t height, float* out);

uint32_t FullMipChain(int32_t width, int32_t height);
size_t EncodedSize(uint32_t pixelFormat, int32_t width, int32_t height, uint32_t levels);
size_t EncodedLevelSize(uint32_t pixelFormat, int32_t width, int32_t height);

// channels[c]: the first value of destination channel c in an RGBA float
// image (stride 4); each is mapped to low[c] + v * (high[c] - low[c]).
void EncodeOutput(uint32_t pixelFormat, const float* const channels[4], const float low[4], const float high[4],
                  int32_t width, int32_t height, uint32_t levels, uint8_t* out);

// One level of RGBA8 pixels as 4-bit PVRTC blocks (EncodedLevelSize bytes).
void EncodePVRTC4(const uint8_t* rgba, int32_t width, int32_t height, uint8_t* out);
} // namespace SubstanceKit
