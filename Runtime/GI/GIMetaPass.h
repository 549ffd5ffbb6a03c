#pragma once

#include "Runtime/Core/Math/Vector4f.h"

#include <cstddef>
#include <cstdint>

// One renderer of a GI system: its instance ID, its UV scale and offset in
// the system (scale x, y, offset x, y) and four values the runtime keeps.
struct GIMetaRendererEntry
{
    int32_t instanceID = 0;
    Vector4f scaleOffset;
    Vector4f runtimeValues;
};

// Meta-pass flags.
enum GIMetaPassFlags : uint32_t
{
    kGIMetaAlbedo = 1,
    kGIMetaRealtimeEmission = 2,
    kGIMetaBakedEmission = 4,
    kGIMetaStaticLightmapUVs = 8,
};

// The albedo (emission) of a system's renderers drawn with their materials'
// Meta pass over the unit UV square at width × height, read back, reordered
// to RGBA and, with post-processing, dilated and reduced into output
// ((width >> steps) × (height >> steps) texels); without it the texels go to
// output unchanged. False, and no output, without a graphics device (albedo
// only, logged), for a size not positive, or without a temporary target.
bool RenderGIAlbedo(int32_t width, int32_t height, const GIMetaRendererEntry* entries, size_t entryCount,
                    uint32_t* output, int32_t downsampleSteps, int32_t dilationPasses, uint32_t flags, bool postProcess,
                    const uint32_t* chartMap);
bool RenderGIEmission(int32_t width, int32_t height, const GIMetaRendererEntry* entries, size_t entryCount,
                      uint32_t* output, int32_t downsampleSteps, int32_t dilationPasses, uint32_t flags,
                      bool postProcess, const uint32_t* chartMap);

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
