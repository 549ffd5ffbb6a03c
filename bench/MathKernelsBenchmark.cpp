// The matrix product and the batched vertex transform against plain scalar loops doing the same
// work; the ratios are printed after the run.
#include "Runtime/Core/Math/MathKernels.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Pairs each math kernel with a scalar loop that does the same work on the same input. Matrices
// are 16 floats stored column by column, so element (row i, column j) is at 4 * j + i. The matrix
// pair feeds each product into the next, while the vertex pair transforms one large buffer per
// round into a separate output. PrintRatios joins the pairs by their _Kernel and _Scalar names.
void MakeMatrix(float* m, float seed)
{
    for (int i = 0; i < 16; ++i)
        m[i] = std::sin(seed + 0.7f * float(i));
}

// A rotation, so that repeated products stay away from overflow and denormals.
void MakeRotation(float* m)
{
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const float r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, r, sizeof(r));
}

// Builds the result in r first because the benchmark passes a as both input and output; writing
// straight to out would overwrite elements of a that later sums still read. For j = 1 and i = 2,
// r[6] = a[2] * b[4] + a[6] * b[5] + a[10] * b[6] + a[14] * b[7].
void ScalarProduct(const float* a, const float* b, float* out)
{
    float r[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            r[4 * j + i] =
                a[i] * b[4 * j] + a[4 + i] * b[4 * j + 1] + a[8 + i] * b[4 * j + 2] + a[12 + i] * b[4 * j + 3];
    std::memcpy(out, r, sizeof(r));
}

void BM_MatrixProduct4x4_Kernel(benchmark::State& state)
{
    float a[16], b[16];
    MakeMatrix(a, 1.0f);
    MakeRotation(b);
    for (auto _ : state)
    {
        // The output is also the left input, so each product has to wait for the one before it.
        MatrixProduct4x4(a, b, a);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixProduct4x4_Kernel);

void BM_MatrixProduct4x4_Scalar(benchmark::State& state)
{
    float a[16], b[16];
    MakeMatrix(a, 1.0f);
    MakeRotation(b);
    for (auto _ : state)
    {
        ScalarProduct(a, b, a);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixProduct4x4_Scalar);

// Position, normal and five extra words per vertex (44 bytes in and out).
const size_t kVertices = 100000;
const int kWords = 5;
const size_t kStride = 24 + 4 * kWords;

struct VertexData
{
    std::vector<float> in = std::vector<float>(kVertices * kStride / 4);
    std::vector<uint8_t> out = std::vector<uint8_t>(kVertices * kStride);
    float matrix[16];
    VertexData()
    {
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(i % 97) * 0.01f;
        MakeMatrix(matrix, 0.5f);
    }
};

void BM_VertexTransform_Kernel(benchmark::State& state)
{
    VertexData d;
    const uint8_t* first = reinterpret_cast<const uint8_t*>(d.in.data());
    for (auto _ : state)
    {
        // Takes the start and end of the input, then the first vertex's extra words at byte 24,
        // behind position and normal. The table index must agree with kWords, or the kernel would
        // not fit the 44-byte stride.
        VertexTransformKernelTable[kVertexKernelGroupSize + kWords](first, first + kVertices * kStride, first + 24,
                                                                    d.matrix, d.out.data(), kStride, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kVertices));
}
BENCHMARK(BM_VertexTransform_Kernel);

void BM_VertexTransform_Scalar(benchmark::State& state)
{
    VertexData d;
    const float* m = d.matrix;
    for (auto _ : state)
    {
        const float* src = d.in.data();
        uint8_t* dst = d.out.data();
        for (size_t v = 0; v < kVertices; ++v, src += kStride / 4, dst += kStride)
        {
            float o[6];
            for (int r = 0; r < 3; ++r)
            {
                // The position gets the translation from m[12 + r]; the normal below is a
                // direction and leaves it out.
                o[r] = m[r] * src[0] + m[4 + r] * src[1] + m[8 + r] * src[2] + m[12 + r];
                o[3 + r] = m[r] * src[3] + m[4 + r] * src[4] + m[8 + r] * src[5];
            }
            std::memcpy(dst, o, sizeof(o));
            std::memcpy(dst + 24, src + 6, 4 * kWords);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kVertices));
}
BENCHMARK(BM_VertexTransform_Scalar);

// Scalar time / kernel time for each pair.
void PrintRatios(const bench::RunTimes& times)
{
    for (const char* name : {"BM_MatrixProduct4x4", "BM_VertexTransform"})
    {
        const double kernel = times[std::string(name) + "_Kernel"];
        const double scalar = times[std::string(name) + "_Scalar"];
        // Needs both times, which also keeps zero out of the divisor. Scalar time is on top, so
        // 200 ns against 50 ns prints 4.00 and a larger number favours the kernel.
        if (kernel > 0.0 && scalar > 0.0)
            std::printf("%s: scalar / kernel = %.2f (kernels use FMA: %s)\n", name, scalar / kernel,
                        MathKernelsUseFMA() ? "yes" : "no");
    }
}
} // namespace

int main(int argc, char** argv)
{
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
