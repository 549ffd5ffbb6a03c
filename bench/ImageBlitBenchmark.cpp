// The image blits beside hand-written loops doing the same work, and the
// bilinear scaling beside stb_image_resize's triangle filter on the same
// pixels; the ratios are printed after the run.
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Services/Threads/Thread.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// Must stay even, because the halving loop reads the source in whole 2 x 2 blocks. The
// hand-written loops take their bounds from here and not from the images, so the images passed to
// them must be built with the same size.
constexpr int kSide = 2048;

// Writes a repeatable byte sequence over the whole buffer, row by row as stored, including
// whatever the row stride holds beyond the pixels. The same seed and layout give the same bytes,
// which lets a blit and its reference work on equal input.
void FillImage(Image& image, uint32_t seed)
{
    uint8_t* p = image.GetImageData();
    const size_t bytes = size_t(image.GetHeight()) * size_t(image.GetRowBytes());
    for (size_t i = 0; i < bytes; ++i)
    {
        // The unsigned arithmetic wraps modulo 2^32 by design. The byte is taken from the top
        // because the low bits of such a generator repeat quickly; the lowest one just alternates.
        seed = seed * 1664525u + 1013904223u;
        p[i] = uint8_t(seed >> 24);
    }
}

// One blit per iteration between images of the given sizes and formats.
void RunBlit(benchmark::State& state, TextureFormat srcFormat, int32_t srcSide, TextureFormat dstFormat,
             int32_t dstWidth, int32_t dstHeight, int mode)
{
    Image src(srcSide, srcSide, srcFormat);
    Image dst(dstWidth, dstHeight, dstFormat);
    // The seed is the mode plus one, so mode 0 fills with seed 1 and mode 2 with seed 3. The
    // reference benchmarks pass these seeds as literals, which have to follow if this expression
    // changes.
    FillImage(src, uint32_t(mode + 1));
    for (auto _ : state)
    {
        // Both images are made and filled before the loop, so the time covers the blit alone.
        // ClobberMemory then makes the compiler treat the written pixels as observed, so it can't
        // drop or merge the stores.
        BlitImage(dst, src, mode);
        benchmark::ClobberMemory();
    }
    // Items are destination pixels. The cast comes first so that the product is formed in 64 bits:
    // at 2048 x 2048, 512 iterations already reach 2^31.
    state.SetItemsProcessed(int64_t(state.iterations()) * dstWidth * dstHeight);
}

// Mode 0, RGB24 to RGBA32 over 2048 x 2048.
void BM_ConvertRGB24ToRGBA32_Blit(benchmark::State& state)
{
    RunBlit(state, kTexFormatRGB24, kSide, kTexFormatRGBA32, kSide, kSide, kImageBlitCopy);
}
BENCHMARK(BM_ConvertRGB24ToRGBA32_Blit);

// The hand-written loops stand in functions of their own, so that an
// instruction count (callgrind's --toggle-collect) can take them alone.
__attribute__((noinline)) void ConvertLoop(const Image& src, Image& dst)
{
    for (int y = 0; y < kSide; ++y)
    {
        // Row pointers are fetched anew for each line, so the loop doesn't depend on rows
        // following each other without padding.
        const uint8_t* s = src.GetRowPtr(y);
        uint8_t* d = dst.GetRowPtr(y);
        for (int x = 0; x < kSide; ++x, s += 3, d += 4)
        {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // RGB24 carries no alpha, so every output pixel is made opaque.
            d[3] = 255;
        }
    }
}

void BM_ConvertRGB24ToRGBA32_Loop(benchmark::State& state)
{
    Image src(kSide, kSide, kTexFormatRGB24);
    Image dst(kSide, kSide, kTexFormatRGBA32);
    // Seed 1 is what RunBlit derives for mode 0, so both conversions read the same pixels.
    FillImage(src, 1);
    for (auto _ : state)
    {
        ConvertLoop(src, dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_ConvertRGB24ToRGBA32_Loop);

// Mode 2 halving 2048^2 to 1024^2 in RGBA32.
void BM_HalveRGBA32_Blit(benchmark::State& state)
{
    RunBlit(state, kTexFormatRGBA32, kSide, kTexFormatRGBA32, kSide / 2, kSide / 2, kImageBlitBilinear);
}
BENCHMARK(BM_HalveRGBA32_Blit);

// The same average with the same truncation: each row pair, then the two.
__attribute__((noinline)) void HalveLoop(const Image& src, Image& dst)
{
    for (int y = 0; y < kSide / 2; ++y)
    {
        // Output row y averages source rows 2y and 2y + 1; the last one, 1023, reads rows 2046 and
        // 2047.
        const uint8_t* r0 = src.GetRowPtr(2 * y);
        const uint8_t* r1 = src.GetRowPtr(2 * y + 1);
        uint8_t* d = dst.GetRowPtr(y);
        // Each step moves two source pixels (8 bytes) and one output pixel (4 bytes). Truncating
        // three times is not the same as dividing the sum by four: the bytes 1, 0 over 1, 2 give 0
        // and 1, then 0, while 4 / 4 would be 1.
        for (int x = 0; x < kSide / 2; ++x, r0 += 8, r1 += 8, d += 4)
            for (int c = 0; c < 4; ++c)
                d[c] = uint8_t((((r0[c] + r0[c + 4]) >> 1) + ((r1[c] + r1[c + 4]) >> 1)) >> 1);
    }
}

void BM_HalveRGBA32_Loop(benchmark::State& state)
{
    Image src(kSide, kSide, kTexFormatRGBA32);
    Image dst(kSide / 2, kSide / 2, kTexFormatRGBA32);
    // Matches the seed RunBlit derives for mode 2.
    FillImage(src, 3);
    for (auto _ : state)
    {
        HalveLoop(src, dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kSide / 2) * (kSide / 2));
}
BENCHMARK(BM_HalveRGBA32_Loop);

// Mode 2 from 2048^2 to 1366 x 768 beside stb's triangle filter.
void BM_ScaleRGBA32To1366x768_Blit(benchmark::State& state)
{
    // The two axes shrink by different factors, about 1.5 across and 2.67 down, so neither is a
    // plain halving.
    RunBlit(state, kTexFormatRGBA32, kSide, kTexFormatRGBA32, 1366, 768, kImageBlitBilinear);
}
BENCHMARK(BM_ScaleRGBA32To1366x768_Blit);

void BM_ScaleRGBA32To1366x768_StbTriangle(benchmark::State& state)
{
    Image src(kSide, kSide, kTexFormatRGBA32);
    Image dst(1366, 768, kTexFormatRGBA32);
    FillImage(src, 3);
    for (auto _ : state)
    {
        // No alpha channel is named and the colour space is linear, so the four channels are
        // filtered alike, without alpha weighting or an sRGB conversion. Strides are given in
        // bytes.
        stbir_resize_uint8_generic(src.GetImageData(), kSide, kSide, src.GetRowBytes(), dst.GetImageData(), 1366, 768,
                                   dst.GetRowBytes(), 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                   STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1366 * 768);
}
BENCHMARK(BM_ScaleRGBA32To1366x768_StbTriangle);

// Names are passed as strings, so renaming a benchmark function means changing them here too. The
// targets in the heading follow the order of the three ratios below.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nblit / reference (targets: 1.2, 1.5, 1.0)\n");
    bench::PrintRatio(times, "RGB24 -> RGBA32 vs per-pixel loop", "BM_ConvertRGB24ToRGBA32_Blit",
                      "BM_ConvertRGB24ToRGBA32_Loop");
    bench::PrintRatio(times, "halving RGBA32 vs 2 x 2 average", "BM_HalveRGBA32_Blit", "BM_HalveRGBA32_Loop");
    bench::PrintRatio(times, "2048^2 -> 1366x768 vs stb triangle", "BM_ScaleRGBA32To1366x768_Blit",
                      "BM_ScaleRGBA32To1366x768_StbTriangle");
}
} // namespace

int main(int argc, char** argv)
{
    // The engine start-up comes first because the benchmark bodies, run from the last line,
    // construct Image objects.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
