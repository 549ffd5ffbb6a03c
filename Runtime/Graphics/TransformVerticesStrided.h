#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cstdint>

// Flags of TransformVerticesStrided, in the low half of the flags word; the
// high half is the colour written with kTransformWriteColor.
enum TransformVerticesFlags : uint32_t
{
    // Generate a normal when the source has none (a source normal is always written).
    kTransformGenerateNormal = 0x01,
    kTransformWriteColor = 0x02,
    // Eight zero bytes after the copied attributes.
    kTransformPadZeros = 0x04,
    // Generate a tangent when the source has none (a source tangent is always written).
    kTransformGenerateTangent = 0x08,
    // Normals by the inverse transpose of the matrix's 3x3 part.
    kTransformNormalInverseTranspose = 0x10,
    // Generated normals along -z and tangents with w = -1 (else +z and w = 1).
    kTransformSpriteMode = 0x20,
    kTransformMirrorX = 0x40,
    kTransformMirrorY = 0x80,
};

inline uint64_t MakeTransformFlags(uint32_t flags, uint32_t color)
{
    return uint64_t(flags) | (uint64_t(color) << 32);
}

// Copies count vertices into tightly packed output, in this order, each when
// present: position (3 floats, through the matrix mirrored by bits 6 and 7),
// normal (3 floats), colour (4 bytes), the copied block (copyBytes / 4 words),
// 8 zero bytes, tangent (4 floats). normalOffset and tangentOffset are bytes
// from each vertex's position, -1 for none; the copied block is read with its
// own stride. Common layouts go through the vector kernels, which give the
// same bytes as the generic loop.
void TransformVerticesStrided(void* destination, const Matrix4x4f& matrix, uint32_t count, const void* positions,
                              int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const void* copyBlock,
                              uint32_t copyStride, uint32_t copyBytes, uint64_t flagsAndColor);

// The generic loop alone, whatever the layout.
void TransformVerticesStridedGeneric(void* destination, const Matrix4x4f& matrix, uint32_t count, const void* positions,
                                     int32_t normalOffset, int32_t tangentOffset, uint32_t stride,
                                     const void* copyBlock, uint32_t copyStride, uint32_t copyBytes,
                                     uint64_t flagsAndColor);
