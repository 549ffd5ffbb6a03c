// CopyChannels over a mesh-sized vertex block, converting float positions to
// halves (three components into four, the fourth 1) and float colours to
// bytes, against a hand-written loop doing the same arithmetic on the same
// arrays; the ratio is printed after the run.
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
constexpr uint32_t kVertices = 65535;
constexpr uint32_t kChannels = 0x05;
// Every channel lies in stream 0, so a vertex is one contiguous record. The constructor and the
// hand-written loop rely on this when they step through the raw bytes.
const uint32_t kOneStream[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};

struct Blocks
{
    Blocks()
    {
        PackedChannelFormat floats[kShaderChannelCount] = {};
        floats[kShaderChannelVertex] = PackChannelFormat(kChannelFormatFloat, 3);
        floats[kShaderChannelColor] = PackChannelFormat(kChannelFormatFloat, 4);
        PackedChannelFormat packed[kShaderChannelCount] = {};
        packed[kShaderChannelVertex] = PackChannelFormat(kChannelFormatFloat16, 4);
        packed[kShaderChannelColor] = PackChannelFormat(kChannelFormatColor, 4);
        source.Resize(kVertices, kChannels, 0, kOneStream, floats);
        destination.Resize(kVertices, kChannels, 0, kOneStream, packed);
        float* f = reinterpret_cast<float*>(source.GetDataPtr());
        // Seven floats a vertex, three of position and four of colour. The colour parts 1.2 and
        // -0.1 lie outside 0 to 1 on purpose of the arithmetic: they have to be clamped, to 255
        // and 0.
        for (uint32_t v = 0; v < kVertices; ++v, f += 7)
        {
            f[0] = 0.01f * float(v);
            f[1] = -0.5f * float(v % 97);
            f[2] = 3.0f;
            f[3] = float(v % 256) / 255.0f;
            f[4] = 1.2f;
            f[5] = -0.1f;
            f[6] = 0.5f;
        }
    }

    VertexData source;
    VertexData destination;
};

// Built on the first call, which comes after main has started the memory manager and before a
// timed loop begins. A global object would be constructed before main.
Blocks& GetBlocks()
{
    static Blocks blocks;
    return blocks;
}

void BM_CopyChannels(benchmark::State& state)
{
    Blocks& b = GetBlocks();
    for (auto _ : state)
    {
        CopyChannels(kVertices, kChannels, b.source, b.destination);
        // Nothing reads the destination, so this makes the compiler treat its bytes as used and
        // keep the writes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_CopyChannels);

// Clamps to 0 to 1, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5, so 128. A NaN fails
// the first comparison and becomes 0.
inline uint8_t ToByte(float x)
{
    const float c = x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f;
    return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

void BM_HandWrittenConversion(benchmark::State& state)
{
    Blocks& b = GetBlocks();
    for (auto _ : state)
    {
        const uint8_t* in = b.source.GetDataPtr();
        uint8_t* out = b.destination.GetDataPtr();
        // The strides are the record sizes: seven floats are 28 bytes, and four halves with four
        // colour bytes are 12. They must follow the formats chosen in Blocks.
        for (uint32_t v = 0; v < kVertices; ++v, in += 28, out += 12)
        {
            float f[7];
            std::memcpy(f, in, sizeof(f));
            // 0x3C00 is 1.0 as a half, the fourth component that the three-float source does not
            // have.
            const uint16_t position[4] = {FloatToHalf(f[0]), FloatToHalf(f[1]), FloatToHalf(f[2]), 0x3C00};
            const uint8_t color[4] = {ToByte(f[3]), ToByte(f[4]), ToByte(f[5]), ToByte(f[6])};
            std::memcpy(out, position, 8);
            std::memcpy(out + 8, color, 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_HandWrittenConversion);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "CopyChannels / hand-written", "BM_CopyChannels", "BM_HandWrittenConversion");
}
} // namespace

int main(int argc, char** argv)
{
    // The memory manager has to be running before the benchmarks first ask for the vertex blocks.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
