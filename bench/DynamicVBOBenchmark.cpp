// One frame of sprite-sized chunks (4 vertices of 24 bytes, 6 indices) taken,
// written, committed and drawn through the dynamic VBO on the recording
// device with its recording off, in both buffer modes, against a bump
// allocator writing the same bytes into one preallocated block; the ratios
// are printed after the run, and each run counts the buffers that steady
// frames create.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kChunks = 2000;
constexpr uint32_t kStride = 24;
constexpr uint32_t kVertices = 4;
constexpr uint32_t kIndices = 6;

// The recording device, counting the buffers it makes.
class CountingDevice : public RecordingGfxDevice
{
public:
    CountingDevice() { recording = false; }
    GfxBuffer* CreateVertexBuffer(const GfxBufferDescription& desc, const void* data, uint32_t flags) override
    {
        ++created;
        return RecordingGfxDevice::CreateVertexBuffer(desc, data, flags);
    }
    int created = 0;
};

struct SpriteBytes
{
    SpriteBytes()
    {
        for (uint32_t i = 0; i < sizeof(vertices); ++i)
            vertices[i] = static_cast<uint8_t>(i * 7);
    }
    uint8_t vertices[kStride * kVertices];
    const uint16_t indices[kIndices] = {0, 1, 2, 0, 2, 3};
};

void Frame(DynamicVBO& vbo, std::vector<DynamicVBOChunkHandle>& handles, const SpriteBytes& sprite)
{
    for (DynamicVBOChunkHandle& handle : handles)
    {
        if (!vbo.GetChunk(kStride, kVertices, kIndices, kPrimitiveTriangles, handle))
            continue;
        std::memcpy(handle.vertexPtr, sprite.vertices, sizeof(sprite.vertices));
        std::memcpy(handle.indexPtr, sprite.indices, sizeof(sprite.indices));
        vbo.ReleaseChunk(handle, kVertices, kIndices);
        vbo.DrawChunk(handle, 0x0D, 0x0D, nullptr, nullptr, 0);
    }
    vbo.NewFrame(AdvanceDynamicVBOMainThreadFrame());
}

void BM_DynamicVBOFrame(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    CountingDevice device;
    GenericDynamicVBO vbo(device, mode, mode == 2 ? 0x100000 : 0, mode == 2 ? 0x10000 : 0);
    std::vector<DynamicVBOChunkHandle> handles(kChunks);
    const SpriteBytes sprite;
    Frame(vbo, handles, sprite);
    const int afterFirstFrame = device.created;
    for (auto _ : state)
        Frame(vbo, handles, sprite);
    state.counters["steady_buffers_created"] = device.created - afterFirstFrame;
    state.SetItemsProcessed(int64_t(state.iterations()) * kChunks);
}
BENCHMARK(BM_DynamicVBOFrame)->Arg(1)->Arg(2);

void BM_BumpAllocatorFrame(benchmark::State& state)
{
    const SpriteBytes sprite;
    std::vector<uint8_t> vertexBlock(kChunks * sizeof(sprite.vertices));
    std::vector<uint8_t> indexBlock(kChunks * sizeof(sprite.indices));
    for (auto _ : state)
    {
        uint8_t* vertices = vertexBlock.data();
        uint8_t* indices = indexBlock.data();
        for (int i = 0; i < kChunks; ++i)
        {
            std::memcpy(vertices, sprite.vertices, sizeof(sprite.vertices));
            std::memcpy(indices, sprite.indices, sizeof(sprite.indices));
            vertices += sizeof(sprite.vertices);
            indices += sizeof(sprite.indices);
            benchmark::DoNotOptimize(vertices);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChunks);
}
BENCHMARK(BM_BumpAllocatorFrame);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "dynamic VBO mode 1 / bump allocator", "BM_DynamicVBOFrame/1", "BM_BumpAllocatorFrame");
    bench::PrintRatio(times, "dynamic VBO mode 2 / bump allocator", "BM_DynamicVBOFrame/2", "BM_BumpAllocatorFrame");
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
