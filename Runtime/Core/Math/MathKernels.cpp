/*
 * Offers matrix, vertex, sprite and skinning kernels, most of which exist in two builds of the
 * same source: one plain, one allowed to use FMA instructions. The public functions forward to one
 * build through a dispatch macro that reads a single global flag. That flag is set from the
 * processor's abilities at start-up and can be changed later. Copy and transpose have one build
 * and ignore the flag.
 */
#include "Runtime/Core/Math/MathKernels.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

// The kernels fix the order of every rounding step; the compiler must not fuse the separate
// multiplies and adds on its own.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#else
#pragma GCC optimize("fp-contract=off")
#endif

namespace kernels_baseline
{
// Both macros must be set before the body is included and cleared after it, since the second
// namespace defines them again. The body is included twice, so it cannot carry a once-only guard.
#define CORVA_KERNELS_USE_FMA 0
#define CORVA_KERNEL_TARGET
#include "Runtime/Core/Math/MathKernelsBody.inl"
#undef CORVA_KERNEL_TARGET
#undef CORVA_KERNELS_USE_FMA
} // namespace kernels_baseline

// A per-function target rather than a target pragma, which clang does not honour.
namespace kernels_fma
{
#define CORVA_KERNELS_USE_FMA 1
// The attribute lets only these functions contain FMA instructions, so the rest of the file still
// runs on a processor without them.
#define CORVA_KERNEL_TARGET __attribute__((target("fma")))
#include "Runtime/Core/Math/MathKernelsBody.inl"
#undef CORVA_KERNEL_TARGET
#undef CORVA_KERNELS_USE_FMA
} // namespace kernels_fma

namespace
{
bool CpuHasFMA()
{
    // Initialised explicitly: this may run from a static initialiser before the runtime's own.
    static const bool s_HasFMA = (__builtin_cpu_init(), __builtin_cpu_supports("fma"));
    return s_HasFMA;
}

// Both paths give identical bits, so which one runs is only a matter of speed.
bool g_UseFMA = CpuHasFMA();

// Takes variable arguments because the commas inside a template argument list would otherwise
// split the call into several macro arguments. The callee must exist under the same name and
// signature in both namespaces.
#define CORVA_DISPATCH(...)                                                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        if (g_UseFMA)                                                                                                  \
            kernels_fma::__VA_ARGS__;                                                                                  \
        else                                                                                                           \
            kernels_baseline::__VA_ARGS__;                                                                             \
    } while (0)

// Gives every group and word count one plain function signature, so that their addresses fit in
// the kernel table, and defers the choice of build to each call.
template <int kGroup, int kWords>
void TransformVertices(const void* in, const void* inEnd, const void* extra, const float* matrix, void* out,
                       size_t stride, const void* tangent)
{
    CORVA_DISPATCH(TransformVerticesImpl<kGroup, kWords>(in, inEnd, extra, matrix, out, stride, tangent));
}
} // namespace

bool MathKernelsUseFMA()
{
    return g_UseFMA;
}

// The flag is a plain bool that each dispatch reads, so change it only while no other thread is
// running a kernel. The processor check here keeps FMA code from being chosen where it would be an
// illegal instruction.
void SetMathKernelsUseFMA(bool enable)
{
    g_UseFMA = enable && CpuHasFMA();
}

void CopyMatrix4x4(const float* src, float* dst)
{
    // memmove allows the two matrices to overlap.
    std::memmove(dst, src, 16 * sizeof(float));
}

void TransposeMatrix4x4(const float* src, float* dst)
{
    // All four columns are loaded before the first store, so dst may be src. The unaligned loads
    // and stores ask for no 16-byte alignment.
    __m128 c0 = _mm_loadu_ps(src), c1 = _mm_loadu_ps(src + 4), c2 = _mm_loadu_ps(src + 8), c3 = _mm_loadu_ps(src + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(dst, c0);
    _mm_storeu_ps(dst + 4, c1);
    _mm_storeu_ps(dst + 8, c2);
    _mm_storeu_ps(dst + 12, c3);
}

void MatrixProduct4x4(const float* a, const float* b, float* out)
{
    CORVA_DISPATCH(MatrixProduct4x4Impl(a, b, out));
}

void MatrixProductArray4x4(const float* a, const float* b, float* out, size_t count)
{
    CORVA_DISPATCH(MatrixProductArray4x4Impl(a, b, out, count));
}

void MatrixProductChainArray4x4(const float* base, const float* a, const float* b, float* out, size_t count)
{
    CORVA_DISPATCH(MatrixProductChainArray4x4Impl(base, a, b, out, count));
}

// The order must follow 6 * group + words. Position and normal with three extra words is 6 * 1 + 3
// = 9, which is the entry <1, 3>; the last entry, <2, 5>, is 17.
const VertexTransformKernel VertexTransformKernelTable[kVertexKernelCount] = {
    &TransformVertices<0, 0>, &TransformVertices<0, 1>, &TransformVertices<0, 2>, &TransformVertices<0, 3>,
    &TransformVertices<0, 4>, &TransformVertices<0, 5>, &TransformVertices<1, 0>, &TransformVertices<1, 1>,
    &TransformVertices<1, 2>, &TransformVertices<1, 3>, &TransformVertices<1, 4>, &TransformVertices<1, 5>,
    &TransformVertices<2, 0>, &TransformVertices<2, 1>, &TransformVertices<2, 2>, &TransformVertices<2, 3>,
    &TransformVertices<2, 4>, &TransformVertices<2, 5>,
};

void TransformSpriteVertices(const void* in, const void* inEnd, const float* matrix, void* out, uint32_t color)
{
    CORVA_DISPATCH(TransformSpriteVerticesImpl<0>(in, inEnd, matrix, out, color));
}

void TransformSpriteVerticesNormal(const void* in, const void* inEnd, const float* matrix, void* out, uint32_t color)
{
    CORVA_DISPATCH(TransformSpriteVerticesImpl<1>(in, inEnd, matrix, out, color));
}

void TransformSpriteVerticesNormalTangent(const void* in, const void* inEnd, const float* matrix, void* out,
                                          uint32_t color)
{
    CORVA_DISPATCH(TransformSpriteVerticesImpl<2>(in, inEnd, matrix, out, color));
}

template <int kBones, int kForm>
void SkinVerticesKernel(const float* boneMatrices, const void* in, const void* inEnd, const void* influences, void* out)
{
    CORVA_DISPATCH(SkinVerticesImpl<kBones, kForm>(boneMatrices, in, inEnd, influences, out));
}

// The template body is visible only in this file, so callers elsewhere link against these
// instantiations. Another bone count or form needs its own line here.
template void SkinVerticesKernel<1, kSkinPosition>(const float*, const void*, const void*, const void*, void*);
template void SkinVerticesKernel<1, kSkinPositionNormal>(const float*, const void*, const void*, const void*, void*);
template void SkinVerticesKernel<1, kSkinPositionNormalTangent>(const float*, const void*, const void*, const void*,
                                                                void*);
template void SkinVerticesKernel<2, kSkinPosition>(const float*, const void*, const void*, const void*, void*);
template void SkinVerticesKernel<2, kSkinPositionNormal>(const float*, const void*, const void*, const void*, void*);
template void SkinVerticesKernel<2, kSkinPositionNormalTangent>(const float*, const void*, const void*, const void*,
                                                                void*);
template void SkinVerticesKernel<4, kSkinPosition>(const float*, const void*, const void*, const void*, void*);
template void SkinVerticesKernel<4, kSkinPositionNormal>(const float*, const void*, const void*, const void*, void*);
template void SkinVerticesKernel<4, kSkinPositionNormalTangent>(const float*, const void*, const void*, const void*,
                                                                void*);
