// Dynamic batching of 1,000 sprite quads (4 vertices of position, colour and
// texture coordinate: 24 bytes) into one chunk through the device, beside a
// hand-written loop doing the same transforms and index writes into a plain
// array; and 100,000 immediate-mode vertices beside a loop writing the same
// 88-byte records. Both run on the recording device with its recording off;
// the ratios are printed after the run.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Each benchmark repeats one frame's work per iteration and reports quads or vertices as items.
// The batching pair shares Quad as source bytes and Matrices() as placements, so both transform
// identical input; the device path runs begin, one mesh call per matrix, end and frame advance,
// while the loop fills vectors allocated before timing. The immediate-mode pair compares the same
// colours and positions. main prepares the runtime before a device is made.
constexpr int kQuads = 1000;
constexpr uint32_t kStride = 24;
// Bit n stands for channels[n]: 0x1 is channel 0, 0x4 channel 2 and 0x8 channel 3, so the mask
// must match the channels that the Quad constructor fills.
constexpr uint32_t kChannels = 0x1 | 0x4 | 0x8;
constexpr int kImmediateVertices = 100000;

// One unit quad with position at byte 0, colour at 12 and texture coordinate at 16 of each vertex.
// data.data points into the object's own bytes, so a copied Quad would still point at its source.
struct Quad
{
    Quad()
    {
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int v = 0; v < 4; ++v)
        {
            float* position = reinterpret_cast<float*>(bytes + v * kStride);
            position[0] = corners[v][0];
            position[1] = corners[v][1];
            position[2] = 0;
            std::memset(bytes + v * kStride + 12, 0xFF, 4);
            float* uv = reinterpret_cast<float*>(bytes + v * kStride + 16);
            uv[0] = corners[v][0];
            uv[1] = corners[v][1];
        }
        data.channels[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        data.channels[2] = ChannelInfo{0, 12, kChannelFormatUNorm8, 4};
        data.channels[3] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
        data.streams[0].channelMask = kChannels;
        data.streams[0].stride = kStride;
        data.data = bytes;
        data.vertexCount = 4;
    }
    alignas(16) uint8_t bytes[4 * kStride];
    VertexBufferData data;
    const uint16_t indices[4] = {0, 1, 2, 3};
};

// Matrix i only translates, by (i, i % 17, 0): matrix 20 moves the quad by (20, 3, 0).
std::vector<Matrix4x4f> Matrices()
{
    std::vector<Matrix4x4f> matrices(kQuads);
    for (int i = 0; i < kQuads; ++i)
    {
        matrices[i].SetIdentity();
        matrices[i].Get(0, 3) = float(i);
        matrices[i].Get(1, 3) = float(i % 17);
    }
    return matrices;
}

void BM_DynamicBatchQuads(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.recording = false;
    ScopedGfxDevice current(&device);
    const Quad quad;
    const std::vector<Matrix4x4f> matrices = Matrices();
    for (auto _ : state)
    {
        // Room for 4,000 vertices and 4,000 indices, since each mesh passes four indices for its
        // quad.
        device.BeginDynamicBatch(kChannels, kChannels, kStride, nullptr, 4 * kQuads, 4 * kQuads, kPrimitiveQuads);
        // The base body, which the real devices run: without the recording
        // device's own layer around each mesh.
        for (const Matrix4x4f& matrix : matrices)
            device.GfxDevice::DynamicBatchMesh(matrix, quad.data, 0, 4, quad.indices, 4, 0, 0);
        device.EndDynamicBatch(0);
        // The frame advance sits inside the timed loop, so its cost counts towards batching.
        device.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
    }
    device.ReleaseDynamicVBO();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_DynamicBatchQuads);

void BM_HandWrittenQuads(benchmark::State& state)
{
    const Quad quad;
    const std::vector<Matrix4x4f> matrices = Matrices();
    std::vector<uint8_t> vertices(size_t(4) * kQuads * kStride);
    std::vector<uint16_t> indices(size_t(6) * kQuads);
    for (auto _ : state)
    {
        uint8_t* out = vertices.data();
        uint16_t* index = indices.data();
        // The last quad starts at 3996, so the highest index is 3999; more than 16,384 quads would
        // wrap the 16-bit index.
        uint16_t base = 0;
        for (const Matrix4x4f& matrix : matrices)
        {
            const float* m = matrix.GetPtr();
            for (int v = 0; v < 4; ++v)
            {
                float p[3];
                std::memcpy(p, quad.bytes + v * kStride, sizeof(p));
                // The matrix is column-major with its translation in m[12] to m[14]. w is taken as
                // 1 and the bottom row is not read, which suits the pure translations from
                // Matrices().
                const float result[3] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                                         m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                                         m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
                std::memcpy(out, result, sizeof(result));
                std::memcpy(out + 12, quad.bytes + v * kStride + 12, 12);
                out += kStride;
            }
            // Splits the quad along its 0-2 diagonal into two triangles; with base 4, the second
            // quad writes 4, 5, 6, 4, 6, 7.
            const uint16_t q[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i)
                index[i] = uint16_t(quad.indices[q[i]] + base);
            index += 6;
            base = uint16_t(base + 4);
        }
        // Nothing reads the arrays, so without these calls the compiler could drop the stores
        // being timed.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_HandWrittenQuads);

void BM_ImmediateVertices(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.recording = false;
    device.shaderActive[1] = true;
    ScopedGfxDevice current(&device);
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveTriangles, 0xFFFFFFFFu);
        for (int i = 0; i < kImmediateVertices; ++i)
        {
            device.ImmediateColor(1, 0, 0, 1);
            device.ImmediateVertex(float(i), 1, 2);
        }
        device.ImmediateEnd();
        device.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
    }
    device.ReleaseDynamicVBO();
    state.SetItemsProcessed(state.iterations() * kImmediateVertices);
}
BENCHMARK(BM_ImmediateVertices);

void BM_HandWrittenImmediateRecords(benchmark::State& state)
{
    std::vector<float> records(size_t(22) * kImmediateVertices);
    // Persists from vertex to vertex: only position (0 to 2) and colour (6 to 9) are set and the
    // other 15 floats stay zero, yet all 22 are copied.
    float current[22] = {};
    for (auto _ : state)
    {
        float* out = records.data();
        for (int i = 0; i < kImmediateVertices; ++i)
        {
            current[6] = 1;
            current[7] = 0;
            current[8] = 0;
            current[9] = 1;
            current[0] = float(i);
            current[1] = 1;
            current[2] = 2;
            std::memcpy(out, current, sizeof(current));
            out += 22;
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kImmediateVertices);
}
BENCHMARK(BM_HandWrittenImmediateRecords);
// The strings must equal the registered function names, so renaming a benchmark means changing
// them here too.
void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "dynamic batching / hand-written loop", "BM_DynamicBatchQuads", "BM_HandWrittenQuads");
    bench::PrintRatio(times, "immediate mode / hand-written records", "BM_ImmediateVertices",
                      "BM_HandWrittenImmediateRecords");
}
} // namespace

int main(int argc, char** argv)
{
    // The capability record exists from the runtime initialisation on.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
