#pragma once

#include <cstdint>

// The CPU half of the GI meta pass: the read-back texels (32 bits, bytes R G
// B A once reordered) are dilated into the empty texels of their charts and
// reduced to the system's albedo size.

// Turns ARGB texels (as read back) into RGBA: the first byte moves to the end.
void ConvertGIMetaARGBToRGBA(uint32_t* texels, int64_t count);

// Runs dilationPasses passes over the width × height image, then
// downsampleSteps 2 × 2 reductions, and writes the (width >> steps) ×
// (height >> steps) result to output. An empty texel (alpha 0) takes the
// alpha-weighted mean of its covered neighbours of the same chart (when a
// chart map of one index per texel is given); one without such a neighbour
// stays as it was. False (output untouched) for sizes not positive or a
// reduction below one texel.
bool DilateAndDownsampleGIImage(const uint32_t* image, int32_t width, int32_t height, int32_t downsampleSteps,
                                int32_t dilationPasses, const uint32_t* chartMap, uint32_t* output);
