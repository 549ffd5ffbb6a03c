// The software decoders over 2048 x 2048 beside ARM's codec decoding an ASTC
// 4 x 4 image of the same size, and the mip chain of a 2048^2 RGBA32 image
// beside a hand-written 2 x 2 box chain; the ratios are printed after the run.
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Services/Threads/Thread.h"
#include "bench/BenchmarkSupport.h"

#include <astcenc.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// A power of two, so halving stays exact down to 1 x 1 and the image divides evenly into 4 x 4
// blocks.
constexpr int kSide = 2048;

// Repeatable noise: the same seed gives the same bytes in every run. The multiplication wraps
// modulo 2^32, and the top byte is taken because the low bits of such a generator repeat after
// short periods.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

void RunDecode(benchmark::State& state, TextureFormat format, const std::vector<uint8_t>& blocks)
{
    // 16 MiB of output, allocated once before the loop so that only decoding is timed.
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        DecompressTextureImage(format, kTexFormatRGBA32, kSide, kSide, blocks.data(), blocks.size(), kSide, kSide,
                               pixels.data());
        benchmark::ClobberMemory();
    }
    // One item is one pixel, 4,194,304 per iteration, which makes the reported rates comparable
    // between formats.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_DecodeETC2RGB(benchmark::State& state)
{
    // The random blocks are built before RunDecode is entered and so are not timed. ETC2 RGB takes
    // 8 bytes per 4 x 4 block, 2 MiB in all.
    RunDecode(state, kTexFormatETC2_RGB, RandomBytes(CalculateImageSize(kSide, kSide, kTexFormatETC2_RGB), 1));
}
BENCHMARK(BM_DecodeETC2RGB)->Unit(benchmark::kMillisecond);

void BM_DecodeETC2RGBA(benchmark::State& state)
{
    // The alpha block doubles the input to 16 bytes per 4 x 4 block, 4 MiB, the same size as the
    // ASTC reference.
    RunDecode(state, kTexFormatETC2_RGBA8, RandomBytes(CalculateImageSize(kSide, kSide, kTexFormatETC2_RGBA8), 2));
}
BENCHMARK(BM_DecodeETC2RGBA)->Unit(benchmark::kMillisecond);

void BM_DecodePVRTC4(benchmark::State& state)
{
    RunDecode(state, kTexFormatPVRTC_RGBA4, RandomBytes(CalculateImageSize(kSide, kSide, kTexFormatPVRTC_RGBA4), 3));
}
BENCHMARK(BM_DecodePVRTC4)->Unit(benchmark::kMillisecond);

// Blocks the codec made from a smooth image, decoded by the codec itself.
void BM_DecodeASTC4x4Codec(benchmark::State& state)
{
    astcenc_config config;
    astcenc_context* context = nullptr;
    astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, 0, &config);
    // A context for one thread; the compress and decompress calls below accordingly use thread
    // index 0.
    astcenc_context_alloc(&config, 1, &context);
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    // A ramp along each row, offset by 40 per channel: column 100, channel 2 gives 100 / 8 + 80 =
    // 92. Sums above 255 wrap, as in alpha from column 1088 on, where 136 + 120 becomes 0.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i / 4) % kSide / 8 + (i % 4) * 40);
    void* slices[1] = {pixels.data()};
    // Serves as the source of the compression and later as the target of each decode. That works
    // because the blocks are complete before the first decode overwrites the pixels.
    astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> blocks(CalculateImageSize(kSide, kSide, kTexFormatASTC_RGBA_4x4));
    astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0);
    for (auto _ : state)
    {
        astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &identity, 0);
        // Readies the context for decoding another image, since the next iteration uses it again.
        astcenc_decompress_reset(context);
        benchmark::ClobberMemory();
    }
    astcenc_context_free(context);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_DecodeASTC4x4Codec)->Unit(benchmark::kMillisecond);

// Adds up the 12 levels from 2048 down to 1, packed without gaps: 22,369,620 bytes. The loop stops
// when 1 / 2 becomes 0.
size_t ChainBytes()
{
    size_t total = 0;
    for (int side = kSide; side >= 1; side /= 2)
        total += size_t(side) * side * 4;
    return total;
}

void BM_CreateMipMapRGBA32(benchmark::State& state)
{
    // Same size and seed as in BM_BoxChainRGBA32, so both start from identical pixels. Only level
    // 0 matters as input; the levels below are overwritten.
    std::vector<uint8_t> chain = RandomBytes(ChainBytes(), 4);
    for (auto _ : state)
    {
        CreateMipMap(chain.data(), kSide, kSide, 1, kTexFormatRGBA32);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CreateMipMapRGBA32)->Unit(benchmark::kMillisecond);

// Each level from the one above: the row pair's averages, then the two.
__attribute__((noinline)) void BoxChain(uint8_t* data)
{
    // Ends at side 2, whose pass writes the 1 x 1 level.
    for (int side = kSide; side > 1; side /= 2)
    {
        const uint8_t* src = data;
        // The next level starts right behind this one, in the layout ChainBytes measures; the
        // first destination is 16,777,216 bytes in.
        uint8_t* dst = data + size_t(side) * side * 4;
        const int half = side / 2;
        for (int y = 0; y < half; ++y)
        {
            // Output row y comes from source rows 2y and 2y + 1, so row 3 reads rows 6 and 7.
            const uint8_t* r0 = src + size_t(2 * y) * side * 4;
            const uint8_t* r1 = r0 + size_t(side) * 4;
            uint8_t* d = dst + size_t(y) * half * 4;
            // Each halving rounds down, so results can fall below the exact mean: 1, 2 over 2, 2
            // gives 1 and 2, then 1, where the mean is 1.75. The source pointers move two pixels
            // for each pixel written.
            for (int x = 0; x < half; ++x, r0 += 8, r1 += 8, d += 4)
                for (int c = 0; c < 4; ++c)
                    d[c] = uint8_t((((r0[c] + r0[c + 4]) >> 1) + ((r1[c] + r1[c + 4]) >> 1)) >> 1);
        }
        data = dst;
    }
}

void BM_BoxChainRGBA32(benchmark::State& state)
{
    std::vector<uint8_t> chain = RandomBytes(ChainBytes(), 4);
    for (auto _ : state)
    {
        BoxChain(chain.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoxChainRGBA32)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\ntime / reference (targets: each decoder <= 1.0 of the codec's ASTC 4x4, mip chain <= 1.5)\n");
    // The codec's ASTC time is the divisor for all three decoders; the mip chain has its own
    // reference.
    bench::PrintRatio(times, "ETC2 RGB vs codec ASTC 4x4", "BM_DecodeETC2RGB", "BM_DecodeASTC4x4Codec");
    bench::PrintRatio(times, "ETC2 RGBA (EAC alpha) vs codec ASTC 4x4", "BM_DecodeETC2RGBA", "BM_DecodeASTC4x4Codec");
    bench::PrintRatio(times, "PVRTC 4 bpp vs codec ASTC 4x4", "BM_DecodePVRTC4", "BM_DecodeASTC4x4Codec");
    bench::PrintRatio(times, "mip chain 2048^2 RGBA32 vs box chain", "BM_CreateMipMapRGBA32", "BM_BoxChainRGBA32");
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
