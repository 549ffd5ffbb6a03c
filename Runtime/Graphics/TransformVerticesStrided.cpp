#include "Runtime/Graphics/TransformVerticesStrided.h"

#include "Runtime/Core/Math/MathKernels.h"
#include "Runtime/Core/Math/Matrix3x3f.h"

#include <cmath>
#include <cstring>

// The vector kernels fix every rounding step; the generic loop repeats them
// exactly, so the compiler must not fuse multiplies and adds on its own.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#else
#pragma GCC optimize("fp-contract=off")
#endif

namespace
{
struct Axes
{
    float c[3][3];
};

Axes AxesOf(const Matrix3x3f& m)
{
    Axes a;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            a.c[column][row] = m.Get(row, column);
    return a;
}

// c0 * x, then + c1 * y and + c2 * z fused, as the kernels' direction transform.
inline void TransformDirection(const Axes& m, const float* in, float* out)
{
    for (int i = 0; i < 3; ++i)
    {
        float r = m.c[0][i] * in[0];
        r = std::fma(m.c[1][i], in[1], r);
        out[i] = std::fma(m.c[2][i], in[2], r);
    }
}

// The kernels fuse the y and z terms of a position only in the layouts with
// a normal; the generic loop does the same so both give the same bits.
template <bool kFused> inline void TransformPosition(const float* m, const float* in, float* out)
{
    for (int i = 0; i < 3; ++i)
    {
        float r = std::fma(m[i], in[0], m[12 + i]);
        if (kFused)
        {
            r = std::fma(m[4 + i], in[1], r);
            r = std::fma(m[8 + i], in[2], r);
        }
        else
        {
            r = r + m[4 + i] * in[1];
            r = r + m[8 + i] * in[2];
        }
        out[i] = r;
    }
}

struct Setup
{
    Matrix4x4f position;
    Axes normal;
    Axes tangent;
    float generatedNormal[3];
    float generatedTangent[4];
};

void MakeSetup(const Matrix4x4f& matrix, uint32_t flags, Setup& s)
{
    s.position = matrix;
    for (int row = 0; row < 4; ++row)
    {
        if ((flags & kTransformMirrorX) != 0)
            s.position.Get(row, 0) = -s.position.Get(row, 0);
        if ((flags & kTransformMirrorY) != 0)
            s.position.Get(row, 1) = -s.position.Get(row, 1);
    }
    const Matrix3x3f upper(matrix);
    s.tangent = AxesOf(upper);
    Matrix3x3f normal = upper;
    if ((flags & kTransformNormalInverseTranspose) != 0)
        normal.InvertTranspose(); // a singular matrix gives zero normals
    s.normal = AxesOf(normal);
    const bool sprite = (flags & kTransformSpriteMode) != 0;
    for (int i = 0; i < 3; ++i)
    {
        s.generatedNormal[i] = sprite ? -s.normal.c[2][i] : s.normal.c[2][i];
        s.generatedTangent[i] = s.tangent.c[0][i];
    }
    s.generatedTangent[3] = sprite ? -1.0f : 1.0f;
}

template <bool kSourceNormal, bool kSourceTangent, bool kGenerate>
void GenericLoop(uint8_t* out, const Setup& s, uint32_t count, const uint8_t* position, int32_t normalOffset,
                 int32_t tangentOffset, uint32_t stride, const uint8_t* copied, uint32_t copyStride, uint32_t copyWords,
                 uint32_t flags, uint32_t color)
{
    const float* m = s.position.GetPtr();
    const bool generateNormal = kGenerate && !kSourceNormal && (flags & kTransformGenerateNormal) != 0;
    const bool writeColor = kGenerate && (flags & kTransformWriteColor) != 0;
    const bool padZeros = kGenerate && (flags & kTransformPadZeros) != 0;
    const bool generateTangent = kGenerate && !kSourceTangent && (flags & kTransformGenerateTangent) != 0;
    for (uint32_t v = 0; v < count; ++v)
    {
        float in[4];
        float result[4];
        std::memcpy(in, position, 12);
        TransformPosition<kSourceNormal>(m, in, result);
        std::memcpy(out, result, 12);
        out += 12;
        if (kSourceNormal)
        {
            std::memcpy(in, position + normalOffset, 12);
            TransformDirection(s.normal, in, result);
            std::memcpy(out, result, 12);
            out += 12;
        }
        else if (generateNormal)
        {
            std::memcpy(out, s.generatedNormal, 12);
            out += 12;
        }
        if (writeColor)
        {
            std::memcpy(out, &color, 4);
            out += 4;
        }
        if (copyWords != 0)
        {
            std::memcpy(out, copied, 4 * size_t(copyWords));
            out += 4 * size_t(copyWords);
            copied += copyStride;
        }
        if (padZeros)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
        if (kSourceTangent)
        {
            std::memcpy(in, position + tangentOffset, 16);
            TransformDirection(s.tangent, in, result);
            result[3] = in[3];
            std::memcpy(out, result, 16);
            out += 16;
        }
        else if (generateTangent)
        {
            std::memcpy(out, s.generatedTangent, 16);
            out += 16;
        }
        position += stride;
    }
}

template <bool kSourceNormal, bool kSourceTangent>
void GenericPick(uint8_t* out, const Setup& s, uint32_t count, const uint8_t* position, int32_t normalOffset,
                 int32_t tangentOffset, uint32_t stride, const uint8_t* copied, uint32_t copyStride, uint32_t copyWords,
                 uint32_t flags, uint32_t color)
{
    if ((flags & 0x0F) != 0)
        GenericLoop<kSourceNormal, kSourceTangent, true>(out, s, count, position, normalOffset, tangentOffset, stride,
                                                         copied, copyStride, copyWords, flags, color);
    else
        GenericLoop<kSourceNormal, kSourceTangent, false>(out, s, count, position, normalOffset, tangentOffset, stride,
                                                          copied, copyStride, copyWords, flags, color);
}
} // namespace

void TransformVerticesStridedGeneric(void* destination, const Matrix4x4f& matrix, uint32_t count, const void* positions,
                                     int32_t normalOffset, int32_t tangentOffset, uint32_t stride,
                                     const void* copyBlock, uint32_t copyStride, uint32_t copyBytes,
                                     uint64_t flagsAndColor)
{
    if (count == 0)
        return;
    const uint32_t flags = uint32_t(flagsAndColor);
    const uint32_t color = uint32_t(flagsAndColor >> 32);
    Setup s;
    MakeSetup(matrix, flags, s);
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* position = static_cast<const uint8_t*>(positions);
    const uint8_t* copied = static_cast<const uint8_t*>(copyBlock);
    const uint32_t words = copied != nullptr ? copyBytes / 4 : 0;
    const bool normal = normalOffset >= 0;
    const bool tangent = tangentOffset >= 0;
    if (normal && tangent)
        GenericPick<true, true>(out, s, count, position, normalOffset, tangentOffset, stride, copied, copyStride, words,
                                flags, color);
    else if (normal)
        GenericPick<true, false>(out, s, count, position, normalOffset, tangentOffset, stride, copied, copyStride,
                                 words, flags, color);
    else if (tangent)
        GenericPick<false, true>(out, s, count, position, normalOffset, tangentOffset, stride, copied, copyStride,
                                 words, flags, color);
    else
        GenericPick<false, false>(out, s, count, position, normalOffset, tangentOffset, stride, copied, copyStride,
                                  words, flags, color);
}

void TransformVerticesStrided(void* destination, const Matrix4x4f& matrix, uint32_t count, const void* positions,
                              int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const void* copyBlock,
                              uint32_t copyStride, uint32_t copyBytes, uint64_t flagsAndColor)
{
    if (count == 0)
        return;
    const uint32_t flags = uint32_t(flagsAndColor);
    const uint32_t color = uint32_t(flagsAndColor >> 32);
    const uint8_t* in = static_cast<const uint8_t*>(positions);
    const uint8_t* block = static_cast<const uint8_t*>(copyBlock);
    const bool normal = normalOffset >= 0;
    const bool tangent = tangentOffset >= 0;

    // Sprite vertices: position and one texture coordinate right after it.
    // The kernel always copies those 8 bytes and writes no zero padding; its
    // generated tangent is the x axis of the matrix it is given, so a mirrored
    // x with a generated tangent stays on the generic loop.
    const bool generateNormal = (flags & kTransformGenerateNormal) != 0;
    const bool generateTangent = (flags & kTransformGenerateTangent) != 0;
    if ((flags & kTransformSpriteMode) != 0 && !normal && !tangent && stride == 20 && block == in + 12 &&
        copyStride == 20 && copyBytes >= 8 && copyBytes <= 11 && (flags & kTransformWriteColor) != 0 &&
        (flags & kTransformPadZeros) == 0 && !(generateTangent && !generateNormal) &&
        !(generateTangent && (flags & kTransformMirrorX) != 0))
    {
        Matrix4x4f m = matrix;
        for (int row = 0; row < 4; ++row)
        {
            if ((flags & kTransformMirrorX) != 0)
                m.Get(row, 0) = -m.Get(row, 0);
            if ((flags & kTransformMirrorY) != 0)
                m.Get(row, 1) = -m.Get(row, 1);
        }
        const uint8_t* end = in + size_t(count) * stride;
        if (generateNormal && generateTangent)
            TransformSpriteVerticesNormalTangent(in, end, m.GetPtr(), destination, color);
        else if (generateNormal)
            TransformSpriteVerticesNormal(in, end, m.GetPtr(), destination, color);
        else
            TransformSpriteVertices(in, end, m.GetPtr(), destination, color);
        return;
    }

    const uint32_t copied = block != nullptr ? copyBytes : 0;
    if (flags == 0 && (copied == 0 || copyStride == stride) && copied <= 23 && (!tangent || normal) &&
        (!normal || normalOffset == 12) && stride >= 12)
    {
        const int group = tangent ? 2 : normal ? 1 : 0;
        const uint32_t words = copied / 4;
        const uint8_t* end = in + size_t(count) * stride;
        VertexTransformKernelTable[kVertexKernelGroupSize * group + int(words)](in, end, words != 0 ? block : nullptr,
                                                                                matrix.GetPtr(), destination, stride,
                                                                                tangent ? in + tangentOffset : nullptr);
        return;
    }
    TransformVerticesStridedGeneric(destination, matrix, count, positions, normalOffset, tangentOffset, stride,
                                    copyBlock, copyStride, copyBytes, flagsAndColor);
}
