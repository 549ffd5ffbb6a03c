// One frame of sprite-sized chunks (4 vertices of 24 bytes, 6 indices) taken,
// written, committed and drawn through the dynamic VBO on the recording
// device with its recording off, in both buffer modes, against a bump
// allocator writing the same bytes into one preallocated block, and against
// the same bump into one mapped buffer with each chunk drawn on the same
// device (the fair yardstick: the VBO's frame draws every chunk); the ratios
// are printed after the run, and each run counts the buffers that steady
// frames create. A third case makes only the calls a chunk cannot do
// without (the pending-work check before the write and the draw, the atomic
// chunk number, begin and end of both writes and the draw, on the device's
// interface) on the same buffers: the part of the VBO's cost that no
// implementation of it removes.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <atomic>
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
    // The device the VBO asks to finish its pending work.
    ScopedGfxDevice current(&device);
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

// The bump allocator as a frame must use it: the chunks bumped into one
// vertex and one index buffer mapped once a frame on the same device, and each
// chunk drawn with the one draw it needs, as the VBO's frame draws every chunk.
void BM_BumpAndDrawFrame(benchmark::State& state)
{
    CountingDevice counting;
    ScopedGfxDevice current(&counting);
    GfxDevice* device = &counting;
    benchmark::DoNotOptimize(device);
    const SpriteBytes sprite;
    GfxBufferDescription desc;
    desc.size = kChunks * sizeof(sprite.vertices);
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertexBuffer = device->CreateVertexBuffer(desc, nullptr, 0);
    desc.size = kChunks * sizeof(sprite.indices);
    desc.target = kGfxBufferTargetIndex;
    GfxBuffer* indexBuffer = device->CreateVertexBuffer(desc, nullptr, 0);
    for (auto _ : state)
    {
        uint8_t* vertices =
            static_cast<uint8_t*>(device->BeginBufferWrite(vertexBuffer, 0, kChunks * sizeof(sprite.vertices)));
        uint8_t* indices =
            static_cast<uint8_t*>(device->BeginBufferWrite(indexBuffer, 0, kChunks * sizeof(sprite.indices)));
        uint32_t vertexOffset = 0;
        uint32_t indexOffset = 0;
        const GfxVertexStream stream{vertexBuffer, kStride};
        for (int i = 0; i < kChunks; ++i)
        {
            std::memcpy(vertices + vertexOffset, sprite.vertices, sizeof(sprite.vertices));
            std::memcpy(indices + indexOffset, sprite.indices, sizeof(sprite.indices));
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = indexOffset;
            range.indexCount = kIndices;
            range.baseVertex = vertexOffset / kStride;
            range.vertexCount = kVertices;
            device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, nullptr, 0x0D);
            vertexOffset += sizeof(sprite.vertices);
            indexOffset += sizeof(sprite.indices);
        }
        device->EndBufferWrite(vertexBuffer, vertexOffset);
        device->EndBufferWrite(indexBuffer, indexOffset);
    }
    device->DeleteBuffer(vertexBuffer);
    device->DeleteBuffer(indexBuffer);
    state.SetItemsProcessed(int64_t(state.iterations()) * kChunks);
}
BENCHMARK(BM_BumpAndDrawFrame);

// What the VBO does for a chunk on the device, and nothing else: mode 1's
// buffer pair per chunk, or mode 2's shared buffers at bump offsets.
void BM_DeviceCallsFrame(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    CountingDevice counting;
    ScopedGfxDevice current(&counting);
    GfxDevice* device = &counting;
    // Through the interface, as the VBO reaches it.
    benchmark::DoNotOptimize(device);
    const SpriteBytes sprite;
    const int buffers = mode == 1 ? kChunks : 1;
    std::vector<GfxBuffer*> vertexBuffers;
    std::vector<GfxBuffer*> indexBuffers;
    for (int i = 0; i < buffers; ++i)
    {
        GfxBufferDescription desc;
        desc.size = mode == 1 ? sizeof(sprite.vertices) : 0x100000;
        desc.target = kGfxBufferTargetVertex;
        vertexBuffers.push_back(device->CreateVertexBuffer(desc, nullptr, 0));
        desc.size = mode == 1 ? sizeof(sprite.indices) : 0x10000;
        desc.target = kGfxBufferTargetIndex;
        indexBuffers.push_back(device->CreateVertexBuffer(desc, nullptr, 0));
    }
    std::atomic<uint32_t> chunkCounter{0};
    for (auto _ : state)
    {
        uint32_t vertexOffset = 0;
        uint32_t indexOffset = 0;
        for (int i = 0; i < kChunks; ++i)
        {
            GfxBuffer* vertices = vertexBuffers[mode == 1 ? i : 0];
            GfxBuffer* indices = indexBuffers[mode == 1 ? i : 0];
            if (GfxDevice* real = GetRealGfxDevice())
                real->FinishPendingDynamicGeometry();
            benchmark::DoNotOptimize(chunkCounter.fetch_add(1, std::memory_order_relaxed));
            void* vertexPtr = device->BeginBufferWrite(vertices, vertexOffset, sizeof(sprite.vertices));
            void* indexPtr = device->BeginBufferWrite(indices, indexOffset, sizeof(sprite.indices));
            std::memcpy(vertexPtr, sprite.vertices, sizeof(sprite.vertices));
            std::memcpy(indexPtr, sprite.indices, sizeof(sprite.indices));
            device->EndBufferWrite(vertices, sizeof(sprite.vertices));
            device->EndBufferWrite(indices, sizeof(sprite.indices));
            if (GfxDevice* real = GetRealGfxDevice())
                real->FinishPendingDynamicGeometry();
            const GfxVertexStream stream{vertices, kStride};
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = indexOffset;
            range.indexCount = kIndices;
            range.baseVertex = vertexOffset / kStride;
            range.vertexCount = kVertices;
            device->DrawBuffers(indices, &stream, 1, &range, 1, nullptr, 0x0D);
            if (mode != 1)
            {
                vertexOffset += sizeof(sprite.vertices);
                // Index memory starts on a multiple of the vertex stride.
                indexOffset += kStride;
            }
        }
        chunkCounter.store(0, std::memory_order_relaxed);
    }
    for (int i = 0; i < buffers; ++i)
    {
        device->DeleteBuffer(vertexBuffers[i]);
        device->DeleteBuffer(indexBuffers[i]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChunks);
}
BENCHMARK(BM_DeviceCallsFrame)->Arg(1)->Arg(2);

void PrintRatios(const bench::RunTimes& times)
{
    // The VBO's frame draws every chunk: the fair yardstick draws them too.
    bench::PrintRatio(times, "dynamic VBO mode 1 / bump allocator and draws", "BM_DynamicVBOFrame/1",
                      "BM_BumpAndDrawFrame");
    bench::PrintRatio(times, "dynamic VBO mode 2 / bump allocator and draws", "BM_DynamicVBOFrame/2",
                      "BM_BumpAndDrawFrame");
    bench::PrintRatio(times, "device calls mode 1 / bump allocator and draws", "BM_DeviceCallsFrame/1",
                      "BM_BumpAndDrawFrame");
    bench::PrintRatio(times, "dynamic VBO mode 1 / bump allocator", "BM_DynamicVBOFrame/1", "BM_BumpAllocatorFrame");
    bench::PrintRatio(times, "dynamic VBO mode 2 / bump allocator", "BM_DynamicVBOFrame/2", "BM_BumpAllocatorFrame");
    bench::PrintRatio(times, "device calls mode 1 / bump allocator", "BM_DeviceCallsFrame/1", "BM_BumpAllocatorFrame");
    bench::PrintRatio(times, "device calls mode 2 / bump allocator", "BM_DeviceCallsFrame/2", "BM_BumpAllocatorFrame");
    bench::PrintRatio(times, "dynamic VBO mode 1 / device calls", "BM_DynamicVBOFrame/1", "BM_DeviceCallsFrame/1");
    bench::PrintRatio(times, "dynamic VBO mode 2 / device calls", "BM_DynamicVBOFrame/2", "BM_DeviceCallsFrame/2");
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
