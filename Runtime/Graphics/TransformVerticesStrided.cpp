/*
 * Transforms a strided vertex stream into tightly packed output, by vector kernels where the
 * layout fits one and by a generic loop otherwise. TransformVerticesStrided tests the layout:
 * first the sprite case, then the unflagged layouts of the kernel table, and it hands what is left
 * to TransformVerticesStridedGeneric. The generic path folds matrix and flags into one Setup, then
 * chooses a loop instantiation by the source's normal and tangent and by FMA support. The routes
 * must give the same bytes, so a change of rounding or output order in one has to be matched in
 * the others.
 */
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
// Indexed column first, the reverse of Matrix3x3f::Get(row, column), so c[0] is the whole vector
// that the x axis maps to.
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

// Everything that stays the same for all vertices of a call, worked out once before the loop.
struct Setup
{
    Matrix4x4f position;
    // Differs from the tangent axes only when the inverse transpose is requested.
    Axes normal;
    Axes tangent;
    float generatedNormal[3];
    float generatedTangent[4];
};

void MakeSetup(const Matrix4x4f& matrix, uint32_t flags, Setup& s)
{
    s.position = matrix;
    // Negating a whole column, the fourth row included, equals negating that coordinate of every
    // source position.
    for (int row = 0; row < 4; ++row)
    {
        if ((flags & kTransformMirrorX) != 0)
            s.position.Get(row, 0) = -s.position.Get(row, 0);
        if ((flags & kTransformMirrorY) != 0)
            s.position.Get(row, 1) = -s.position.Get(row, 1);
    }
    // Built from the matrix as passed, not from s.position, so the mirror flags reach positions
    // but leave normals and tangents alone.
    const Matrix3x3f upper(matrix);
    s.tangent = AxesOf(upper);
    Matrix3x3f normal = upper;
    if ((flags & kTransformNormalInverseTranspose) != 0)
        normal.InvertTranspose(); // a singular matrix gives zero normals
    s.normal = AxesOf(normal);
    const bool sprite = (flags & kTransformSpriteMode) != 0;
    for (int i = 0; i < 3; ++i)
    {
        // For an identity matrix sprite mode stores normal (0, 0, -1) and tangent (1, 0, 0, -1);
        // otherwise they are (0, 0, 1) and (1, 0, 0, 1).
        s.generatedNormal[i] = sprite ? -s.normal.c[2][i] : s.normal.c[2][i];
        s.generatedTangent[i] = s.tangent.c[0][i];
    }
    s.generatedTangent[3] = sprite ? -1.0f : 1.0f;
}

} // namespace

// std::fma is one instruction on the FMA unit and exact in software
// otherwise: both give the same bits.
namespace transform_loop_baseline
{
#define CORVA_LOOP_TARGET
#include "Runtime/Graphics/TransformVerticesStridedLoop.inl"
#undef CORVA_LOOP_TARGET
} // namespace transform_loop_baseline

namespace transform_loop_fma
{
// Functions with this attribute may contain FMA instructions, which fault on a processor without
// them, so this copy is entered only behind the MathKernelsUseFMA() test in GenericPick.
#define CORVA_LOOP_TARGET __attribute__((target("fma")))
#include "Runtime/Graphics/TransformVerticesStridedLoop.inl"
#undef CORVA_LOOP_TARGET
} // namespace transform_loop_fma

namespace
{
template <bool kSourceNormal, bool kSourceTangent>
void GenericPick(uint8_t* out, const Setup& s, uint32_t count, const uint8_t* position, int32_t normalOffset,
                 int32_t tangentOffset, uint32_t stride, const uint8_t* copied, uint32_t copyStride, uint32_t copyWords,
                 uint32_t flags, uint32_t color)
{
    // Tested once per call, outside the vertex loop.
    if (MathKernelsUseFMA())
        transform_loop_fma::GenericPick<kSourceNormal, kSourceTangent>(
            out, s, count, position, normalOffset, tangentOffset, stride, copied, copyStride, copyWords, flags, color);
    else
        transform_loop_baseline::GenericPick<kSourceNormal, kSourceTangent>(
            out, s, count, position, normalOffset, tangentOffset, stride, copied, copyStride, copyWords, flags, color);
}
} // namespace

void TransformVerticesStridedGeneric(void* destination, const Matrix4x4f& matrix, uint32_t count, const void* positions,
                                     int32_t normalOffset, int32_t tangentOffset, uint32_t stride,
                                     const void* copyBlock, uint32_t copyStride, uint32_t copyBytes,
                                     uint64_t flagsAndColor)
{
    if (count == 0)
        return;
    // A word made by MakeTransformFlags(0x02, 0x11223344) is 0x1122334400000002 and splits back
    // into flags 0x02 and colour 0x11223344.
    const uint32_t flags = uint32_t(flagsAndColor);
    const uint32_t color = uint32_t(flagsAndColor >> 32);
    Setup s;
    MakeSetup(matrix, flags, s);
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* position = static_cast<const uint8_t*>(positions);
    const uint8_t* copied = static_cast<const uint8_t*>(copyBlock);
    // Only whole words are copied: 10 bytes give 2 words and the last 2 bytes are dropped. A null
    // block copies nothing, whatever copyBytes says.
    const uint32_t words = copied != nullptr ? copyBytes / 4 : 0;
    // An offset of 0 counts as present; any negative value means none.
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
    // Sizes 8 to 11 all round down to the two words the kernel copies. A tangent without a normal
    // matches none of the three kernels below, so it is left to the generic loop. A mirrored y may
    // pass with generated vectors, as it changes neither the x nor the z column.
    if ((flags & kTransformSpriteMode) != 0 && !normal && !tangent && stride == 20 && block == in + 12 &&
        copyStride == 20 && copyBytes >= 8 && copyBytes <= 11 && (flags & kTransformWriteColor) != 0 &&
        (flags & kTransformPadZeros) == 0 && !(generateTangent && !generateNormal) &&
        !(generateTangent && (flags & kTransformMirrorX) != 0))
    {
        // The kernels receive no flags, so the mirroring is folded into a copy of the matrix, as
        // MakeSetup does.
        Matrix4x4f m = matrix;
        for (int row = 0; row < 4; ++row)
        {
            if ((flags & kTransformMirrorX) != 0)
                m.Get(row, 0) = -m.Get(row, 0);
            if ((flags & kTransformMirrorY) != 0)
                m.Get(row, 1) = -m.Get(row, 1);
        }
        // Widened before multiplying: 300 million vertices of 20 bytes are 6 billion bytes, more
        // than 32 bits hold.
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
    // The table's kernels take a single stride for vertices and copied block, no normal offset and
    // no flags, so each of these must match. At most 23 bytes means at most 5 words, which bounds
    // the index within a group.
    if (flags == 0 && (copied == 0 || copyStride == stride) && copied <= 23 && (!tangent || normal) &&
        (!normal || normalOffset == 12) && stride >= 12)
    {
        // Group 0 has positions only, group 1 adds normals, group 2 normals and tangents. A normal
        // with 10 copied bytes picks entry 2 of group 1.
        const int group = tangent ? 2 : normal ? 1 : 0;
        const uint32_t words = copied / 4;
        const uint8_t* end = in + size_t(count) * stride;
        VertexTransformKernelTable[kVertexKernelGroupSize * group + int(words)](in, end, words != 0 ? block : nullptr,
                                                                                matrix.GetPtr(), destination, stride,
                                                                                tangent ? in + tangentOffset : nullptr);
        return;
    }
    // Passes the unmirrored matrix and the packed flags, since the generic path splits and applies
    // them itself.
    TransformVerticesStridedGeneric(destination, matrix, count, positions, normalOffset, tangentOffset, stride,
                                    copyBlock, copyStride, copyBytes, flagsAndColor);
}
