#pragma once

#include <cstddef>
#include <cstdint>

// Vector kernels over raw float arrays in the Matrix4x4f layout (column-major, 16 floats).
// They take no locks, allocate nothing and report nothing; an empty range writes nothing.
// Fused multiply-adds run on the FMA unit when the processor has one and are otherwise computed
// exactly in software, so both give the same bits.

void CopyMatrix4x4(const float* src, float* dst);
void TransposeMatrix4x4(const float* src, float* dst);
// out = a * b; out may be a or b.
void MatrixProduct4x4(const float* a, const float* b, float* out);
// out[i] = a[i] * b[i]
void MatrixProductArray4x4(const float* a, const float* b, float* out, size_t count);
// out[i] = base * a[i] * b[i]
void MatrixProductChainArray4x4(const float* base, const float* a, const float* b, float* out, size_t count);

// Transforms interleaved vertices (position, then the normal when present) by one matrix into packed
// output: position, normal, k copied 32-bit words, tangent. extra and tangent advance by the input
// stride. The loop stops at inEnd = in + count * stride. Groups 0 and 1 ignore tangent.
typedef void (*VertexTransformKernel)(const void* in, const void* inEnd, const void* extra, const float* matrix,
                                      void* out, size_t stride, const void* tangent);

enum
{
    kVertexKernelMaxExtraWords = 5,
    kVertexKernelGroupSize = kVertexKernelMaxExtraWords + 1,
    kVertexKernelCount = 3 * kVertexKernelGroupSize
};

// Entry 6 * group + k: group 0 position, 1 position and normal, 2 position, normal and tangent.
extern const VertexTransformKernel VertexTransformKernelTable[kVertexKernelCount];

// Sprite vertices (position, texture coordinate: 20 bytes) into position, [normal], colour, texture
// coordinate, [tangent]. color is four bytes r, g, b, a in memory order, the same for every vertex.
void TransformSpriteVertices(const void* in, const void* inEnd, const float* matrix, void* out, uint32_t color);
void TransformSpriteVerticesNormal(const void* in, const void* inEnd, const float* matrix, void* out, uint32_t color);
void TransformSpriteVerticesNormalTangent(const void* in, const void* inEnd, const float* matrix, void* out,
                                          uint32_t color);

enum SkinVertexForm
{
    kSkinPosition = 0,             // 12 bytes in and out
    kSkinPositionNormal = 1,       // 24 bytes
    kSkinPositionNormalTangent = 2 // 40 bytes, tangent w copied
};

// Influence records per vertex: 1 bone: uint32 index; 2 bones: float w0, w1, uint32 i0, i1;
// 4 bones: float w0..w3, uint32 i0..i3. Weights are used as they are (not renormalised).
template <int kBones, int kForm>
void SkinVerticesKernel(const float* boneMatrices, const void* in, const void* inEnd, const void* influences,
                        void* out);

// For tests: whether the kernels use the FMA unit; enabling has no effect without one.
bool MathKernelsUseFMA();
void SetMathKernelsUseFMA(bool enable);
