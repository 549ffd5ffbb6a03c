// The Metal device's buffers, dynamic vertex buffer and texture uploads over
// the Metal layer (Mesa's llvmpipe, headless), each in the same run as the
// plain thing it stands against:
// - a frame of 1,000 writes of 4 KiB, one into each of 1,000 dynamic
//   buffers (BeginBufferWrite, the copy, EndBufferWrite; the GPU two frames
//   behind, so every write moves its buffer), against memcpy into a
//   persistently mapped GL ring of three frames of the same size;
// - 10,000 quads through the dynamic VBO (one chunk opened, filled and
//   closed) against a bump pointer with memcpy into a mapped buffer; the
//   quads one chunk each as well, for what a chunk costs;
// - a 1024 x 1024 RGBA8 upload through the device (a new texture, its
//   level written) against one glTexSubImage2D into a texture there is.
// The ratios are printed after the run.
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "bench/BenchmarkSupport.h"
#include "bench/MetalBenchSupport.h"

#include <GLES3/gl32.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kWrites = 1000;
constexpr size_t kWriteSize = 4096;
constexpr int kQuads = 10000;
constexpr uint32_t kQuadStride = 24;
constexpr int kTextureSide = 1024;

metal::MTLDevice* Device()
{
    return bench::MetalLayerDevice();
}

// The device over the test shell.
struct MetalBench
{
    MetalBench() : device(metal.device) {}
    // The next frame, with the GPU two frames behind.
    void NextFrame()
    {
        const int32_t frame = gMetalFrameNumber.fetch_add(1) + 1;
        gMetalCompletedFrame.store(frame - 2);
    }

    // Outlives the device: its destruction removes texture ids and leaves
    // chunks to the deferred queue.
    struct Globals
    {
        Globals() { TextureIdMap::Initialize(); }
        ~Globals()
        {
            ReleaseRetiredChunks(true);
            TextureIdMap::Uninitialize();
        }
    } globals;
    bench::MetalBenchDevice metal;
    GfxDeviceMetal* device;
};

struct Payload
{
    Payload() : bytes(kWriteSize)
    {
        for (size_t i = 0; i < kWriteSize; ++i)
            bytes[i] = uint8_t(i * 7 + 3);
    }
    std::vector<uint8_t> bytes;
};

// The frames stand in functions of their own, so that an instruction count
// (callgrind's --toggle-collect) can take them alone.
__attribute__((noinline)) void BufferWritesFrame(GfxDeviceMetal& device, const std::vector<GfxBuffer*>& buffers,
                                                 const Payload& payload)
{
    for (GfxBuffer* buffer : buffers)
    {
        void* memory = device.BeginBufferWrite(buffer, 0, kWriteSize);
        std::memcpy(memory, payload.bytes.data(), kWriteSize);
        device.EndBufferWrite(buffer, kWriteSize);
    }
}

__attribute__((noinline)) void RingWritesFrame(uint8_t* region, const Payload& payload)
{
    for (int i = 0; i < kWrites; ++i)
    {
        benchmark::DoNotOptimize(region);
        std::memcpy(region + size_t(i) * kWriteSize, payload.bytes.data(), kWriteSize);
    }
}

void BM_MetalBufferWrites(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    MetalBench bench;
    std::vector<GfxBuffer*> buffers;
    GfxBufferDescription desc;
    desc.size = kWriteSize;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = 1;
    for (int i = 0; i < kWrites; ++i)
        buffers.push_back(bench.device->CreateVertexBuffer(desc, nullptr, 0));
    const Payload payload;
    for (auto _ : state)
    {
        bench.NextFrame();
        BufferWritesFrame(*bench.device, buffers, payload);
        benchmark::ClobberMemory();
    }
    for (GfxBuffer* buffer : buffers)
        bench.device->DeleteBuffer(buffer);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWrites * int64_t(kWriteSize));
}
BENCHMARK(BM_MetalBufferWrites)->Unit(benchmark::kMicrosecond);

void BM_MappedRingWrites(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    const size_t frameBytes = size_t(kWrites) * kWriteSize;
    metal::StrongRef<metal::MTLBuffer> ring = Device()->newBufferWithLength(3 * frameBytes, 0);
    uint8_t* const contents = static_cast<uint8_t*>(ring->contents());
    const Payload payload;
    size_t frame = 0;
    for (auto _ : state)
    {
        RingWritesFrame(contents + (frame++ % 3) * frameBytes, payload);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWrites * int64_t(kWriteSize));
}
BENCHMARK(BM_MappedRingWrites)->Unit(benchmark::kMicrosecond);

// Four vertices of 24 bytes and six indices a quad.
struct QuadData
{
    QuadData()
    {
        for (size_t i = 0; i < sizeof(vertices); ++i)
            reinterpret_cast<uint8_t*>(vertices)[i] = uint8_t(i);
    }
    float vertices[4][kQuadStride / 4];
};

__attribute__((noinline)) void FillQuads(uint8_t* vertices, uint16_t* indices, int count, const QuadData& quad)
{
    for (int q = 0; q < count; ++q)
    {
        std::memcpy(vertices + size_t(q) * sizeof(quad.vertices), quad.vertices, sizeof(quad.vertices));
        const uint16_t base = uint16_t(4 * q);
        const uint16_t six[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                                 base, uint16_t(base + 2), uint16_t(base + 3)};
        std::memcpy(indices + size_t(q) * 6, six, sizeof(six));
    }
}

__attribute__((noinline)) void QuadsChunk(DynamicVBO& vbo, DynamicVBOChunkHandle& handle, const QuadData& quad)
{
    if (!vbo.GetChunk(kQuadStride, 4 * kQuads, 6 * kQuads, kPrimitiveTriangles, handle))
        return;
    // Sixteen-bit indices: the chunk's quads count from a base of their own.
    FillQuads(static_cast<uint8_t*>(handle.vertexPtr), static_cast<uint16_t*>(handle.indexPtr), kQuads, quad);
    vbo.ReleaseChunk(handle, 4 * kQuads, 6 * kQuads);
}

__attribute__((noinline)) void QuadChunks(DynamicVBO& vbo, const QuadData& quad)
{
    for (int q = 0; q < kQuads; ++q)
    {
        DynamicVBOChunkHandle handle;
        if (!vbo.GetChunk(kQuadStride, 4, 6, kPrimitiveTriangles, handle))
            continue;
        FillQuads(static_cast<uint8_t*>(handle.vertexPtr), static_cast<uint16_t*>(handle.indexPtr), 1, quad);
        vbo.ReleaseChunk(handle, 4, 6);
    }
}

__attribute__((noinline)) void BumpQuads(uint8_t* start, uint64_t capacity, const QuadData& quad)
{
    uint64_t used = 0;
    const uint64_t vertexBytes = uint64_t(kQuads) * sizeof(quad.vertices);
    const uint64_t indexBytes = uint64_t(kQuads) * 12;
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    if (used + vertexBytes + indexBytes <= capacity)
    {
        vertices = start + used;
        used += vertexBytes;
        indices = reinterpret_cast<uint16_t*>(start + used);
        used += indexBytes;
    }
    benchmark::DoNotOptimize(vertices);
    FillQuads(vertices, indices, kQuads, quad);
}

// Arg 0: one chunk of every quad; arg 1: a chunk a quad.
void BM_MetalDynamicVBOQuads(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    MetalBench bench;
    DynamicVBO* vbo = bench.device->GetDynamicVBO();
    const QuadData quad;
    DynamicVBOChunkHandle handle;
    uint32_t frame = 0;
    for (auto _ : state)
    {
        bench.NextFrame();
        vbo->NewFrame(frame++);
        bench.device->GetScratchBuffer().NewFrame();
        if (state.range(0) == 0)
            QuadsChunk(*vbo, handle, quad);
        else
            QuadChunks(*vbo, quad);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_MetalDynamicVBOQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BumpPointerQuads(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    const uint64_t frameBytes = uint64_t(kQuads) * (sizeof(QuadData::vertices) + 12);
    metal::StrongRef<metal::MTLBuffer> buffer = Device()->newBufferWithLength(3 * frameBytes, 0);
    uint8_t* const contents = static_cast<uint8_t*>(buffer->contents());
    const QuadData quad;
    uint64_t frame = 0;
    for (auto _ : state)
    {
        BumpQuads(contents + (frame++ % 3) * frameBytes, frameBytes, quad);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_BumpPointerQuads)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> TexturePixels()
{
    std::vector<uint8_t> pixels(size_t(kTextureSide) * kTextureSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31 + 7);
    return pixels;
}

__attribute__((noinline)) void MetalUpload(GfxDeviceMetal& device, TextureID id, const std::vector<uint8_t>& pixels)
{
    device.UploadTexture2D(id, kTexDim2D, pixels.data(), int(pixels.size()), kTextureSide, kTextureSide,
                           int(GraphicsFormatForTexture(kTexFormatRGBA32, 0)), 1, 0, 0);
}

void BM_MetalTextureUpload(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    MetalBench bench;
    const std::vector<uint8_t> pixels = TexturePixels();
    const TextureID id(77);
    for (auto _ : state)
    {
        MetalUpload(*bench.device, id, pixels);
        // Each upload is done with before the next (GL copies on the call).
        glFinish();
    }
    bench.device->DeleteTexture(id);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_MetalTextureUpload)->Unit(benchmark::kMicrosecond);

__attribute__((noinline)) void GLUpload(GLuint texture, const std::vector<uint8_t>& pixels)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTextureSide, kTextureSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void BM_GLTexSubImage(benchmark::State& state)
{
    if (Device() == nullptr || !Device()->MakeContextCurrent())
        return state.SkipWithError("no Metal layer device");
    const std::vector<uint8_t> pixels = TexturePixels();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kTextureSide, kTextureSide);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (auto _ : state)
    {
        GLUpload(texture, pixels);
        glFinish();
    }
    glDeleteTextures(1, &texture);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_GLTexSubImage)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "buffer writes / mapped ring (<= 1.3)", "BM_MetalBufferWrites", "BM_MappedRingWrites");
    bench::PrintRatio(times, "dynamic-VBO quads / bump pointer (<= 1.5)", "BM_MetalDynamicVBOQuads/0",
                      "BM_BumpPointerQuads");
    bench::PrintRatio(times, "a chunk a quad / bump pointer", "BM_MetalDynamicVBOQuads/1", "BM_BumpPointerQuads");
    bench::PrintRatio(times, "1024x1024 upload / glTexSubImage2D (<= 1.2)", "BM_MetalTextureUpload",
                      "BM_GLTexSubImage");
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
