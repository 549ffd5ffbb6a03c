// The OpenGL ES buffer pool and texture layer on Mesa (llvmpipe, headless),
// against the raw GL calls that do the same work, in the same run:
// - 1,000 writes of 64 KiB into one dynamic device buffer, one per frame
//   (each write swaps a busy GL buffer for an idle pooled one), against
//   orphaning (glBufferData without data, then glBufferSubData); target:
//   at most 1.2;
// - 1,000 pooled requests of mixed sizes (acquire, storage, release) against
//   glGenBuffers, glBufferData and glDeleteBuffers per request; target: at
//   most 0.5;
// - a 1024 x 1024 RGBA8 texture with its mip chain, created, uploaded level
//   by level and deleted, against glTexStorage2D and glTexSubImage2D per
//   level; target: at most 1.05.

#include "bench/BenchmarkSupport.h"
#include "bench/GLESBenchSupport.h"

#include "Platform/UIKit/GLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kWrites = 1000;
// One write takes a prefix of the shared 4 MiB byte block that Setup fills, so it must stay within
// that block's size.
constexpr size_t kWriteSize = 64 * 1024;
constexpr int kRequests = 1000;
// Both request benchmarks index this list by request number modulo its eight entries, so 1,000
// requests take each size 125 times, in the same order on both sides.
constexpr size_t kRequestSizes[] = {64, 200, 1024, 3000, 16384, 512, 65536, 96};
constexpr int kTextureSize = 1024;
// A full chain for 1024: 1024 >> 10 is 1, so levels 0 to 10 make eleven. A change to kTextureSize
// has to change this too.
constexpr int kTextureLevels = 11;
// The format as the layer's texture calls take it; the raw benchmark passes GL_RGBA8 instead.
constexpr int kRGBA8 = 8;

// Holds one run's context, layer and source bytes. Run makes a new one per call, so no benchmark
// starts with pooled buffers or bindings left by another.
struct Setup
{
    std::shared_ptr<uikit::GLContext> context;
    std::unique_ptr<ApiLayerGLES> layer;
    std::vector<uint8_t> bytes;

    bool Start()
    {
        if (!bench::StartGLESLayer(context, layer))
            return false;
        layer->Reset(nullptr);
        // Sized for level 0, 1024 * 1024 * 4 = 4,194,304 bytes. Smaller levels and the buffer
        // writes read from its start.
        bytes.assign(size_t(kTextureSize) * kTextureSize * 4, 0x5A);
        return layer->GL().GetError() == GL_NO_ERROR;
    }

    // Also runs after a failed Start, hence the null checks. The pool is released while the layer
    // exists and the context is current, then the layer goes, then the context is unbound; the
    // shared pointer drops it last, when the members are destroyed.
    ~Setup()
    {
        if (layer && context && uikit::GLContext::SetCurrent(context))
            ReleaseBufferManagerGLES();
        layer.reset();
        uikit::GLContext::SetCurrent(nullptr);
    }
};

// Runs the body, then checks that the work reached the driver and was legal.
template <class Body> void Run(benchmark::State& state, int items, Body body)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError(uikit::GLContext::LastError().c_str());
        return;
    }
    // The body owns the timing loop, so what it creates before that loop is not measured. Its
    // locals are gone by the time it returns, ahead of the setup they depend on.
    body(state, setup);
    const EntryPointsGLES& gl = setup.layer->GL();
    // Waits for the commands still queued, outside the timed loop, before the error check decides
    // whether the result counts.
    gl.Finish();
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    // One iteration does all the items: three iterations of 1,000 writes report 3,000.
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_PooledFrameWrites(benchmark::State& state)
{
    Run(state, kWrites,
        [](benchmark::State& s, Setup& setup)
        {
            GfxBufferDescription desc;
            desc.target = kGfxBufferTargetVertex;
            desc.usage = 1;
            desc.size = kWriteSize;
            // Local to the body, so it is destroyed before Setup's destructor releases the pool.
            BufferGLES buffer(desc, nullptr);
            BufferManagerGLES& pool = GetBufferManagerGLES();
            for (auto _ : s)
                for (int write = 0; write < kWrites; ++write)
                {
                    // This may put another data buffer in the slot, so the pointer is fetched
                    // again for every write; one kept from an earlier pass could name a buffer
                    // that has been swapped out.
                    buffer.EnsureDataBuffer(BufferGLES::kSlotData, kWriteSize, buffer.GetUsage());
                    buffer.GetDataBuffer()->Upload(0, kWriteSize, setup.bytes.data());
                    // Recording a render and then advancing the frame gives each write a frame of
                    // its own, with the buffer just written counted as used in it. That is what
                    // makes the next pass need another buffer.
                    buffer.GetDataBuffer()->RecordRender();
                    pool.AdvanceFrame();
                }
        });
}
BENCHMARK(BM_PooledFrameWrites);

void BM_RawOrphaningWrites(benchmark::State& state)
{
    Run(state, kWrites,
        [](benchmark::State& s, Setup& setup)
        {
            const EntryPointsGLES& gl = setup.layer->GL();
            GLuint name = 0;
            gl.GenBuffers(1, &name);
            gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
            for (auto _ : s)
                for (int write = 0; write < kWrites; ++write)
                {
                    // Null data at the same size lets the driver hand out new storage instead of
                    // waiting for commands that still read the old one.
                    gl.BufferData(GL_COPY_WRITE_BUFFER, kWriteSize, nullptr, GL_DYNAMIC_DRAW);
                    gl.BufferSubData(GL_COPY_WRITE_BUFFER, 0, kWriteSize, setup.bytes.data());
                }
            gl.DeleteBuffers(1, &name);
            // The raw calls changed bindings without going through the layer, so its state is
            // reset before anything uses it again.
            setup.layer->Reset(nullptr);
        });
}
BENCHMARK(BM_RawOrphaningWrites);

void BM_PooledRequests(benchmark::State& state)
{
    Run(state, kRequests,
        [](benchmark::State& s, Setup&)
        {
            BufferManagerGLES& pool = GetBufferManagerGLES();
            for (auto _ : s)
                for (int request = 0; request < kRequests; ++request)
                {
                    // Request 10 takes index 10 % 8 = 2, which is 1024 bytes.
                    const size_t size = kRequestSizes[request % std::size(kRequestSizes)];
                    DataBufferGLES* buffer = pool.AcquireBuffer(size, kDataBufferDynamicVertex, false);
                    buffer->EnsureSize(size);
                    // Gives the buffer back before the next request. No frame advances and no
                    // render is recorded in this loop, unlike in the write benchmark.
                    buffer->Release();
                }
        });
}
BENCHMARK(BM_PooledRequests);

void BM_RawRequests(benchmark::State& state)
{
    Run(state, kRequests,
        [](benchmark::State& s, Setup& setup)
        {
            const EntryPointsGLES& gl = setup.layer->GL();
            for (auto _ : s)
                for (int request = 0; request < kRequests; ++request)
                {
                    const size_t size = kRequestSizes[request % std::size(kRequestSizes)];
                    GLuint name = 0;
                    gl.GenBuffers(1, &name);
                    gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
                    gl.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), nullptr, GL_DYNAMIC_DRAW);
                    // Deleting a bound buffer also sets its binding to zero, so each request
                    // starts with nothing bound to the target.
                    gl.DeleteBuffers(1, &name);
                }
            setup.layer->Reset(nullptr);
        });
}
BENCHMARK(BM_RawRequests);

void BM_LayerTextureUpload(benchmark::State& state)
{
    Run(state, 1,
        [](benchmark::State& s, Setup& setup)
        {
            ApiLayerGLES& layer = *setup.layer;
            for (auto _ : s)
            {
                GLuint name = layer.CreateTexture(GL_TEXTURE_2D, kRGBA8, kTextureLevels, kTextureSize, kTextureSize, 1);
                for (int level = 0; level < kTextureLevels; ++level)
                {
                    // Level 3 has side 1024 >> 3 = 128 and uploads 128 * 128 * 4 = 65,536 bytes;
                    // level 10 has side 1 and uploads 4.
                    const int side = kTextureSize >> level;
                    layer.UploadTextureLevel(name, GL_TEXTURE_2D, 0, kRGBA8, level, side, side, 1, side * side * 4,
                                             setup.bytes.data());
                }
                // Inside the timed loop, as in the raw version, so the time covers the finished
                // uploads and not just their queuing.
                layer.GL().Finish();
                layer.DeleteTexture(name);
            }
        });
}
BENCHMARK(BM_LayerTextureUpload);

void BM_RawTextureUpload(benchmark::State& state)
{
    Run(state, 1,
        [](benchmark::State& s, Setup& setup)
        {
            const EntryPointsGLES& gl = setup.layer->GL();
            for (auto _ : s)
            {
                GLuint name = 0;
                gl.GenTextures(1, &name);
                gl.BindTexture(GL_TEXTURE_2D, name);
                // This storage is immutable: all levels are allocated at once and cannot be
                // respecified, so every iteration needs a new texture name.
                gl.TexStorage2D(GL_TEXTURE_2D, kTextureLevels, GL_RGBA8, kTextureSize, kTextureSize);
                for (int level = 0; level < kTextureLevels; ++level)
                {
                    const int side = kTextureSize >> level;
                    gl.TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE,
                                     setup.bytes.data());
                }
                gl.Finish();
                gl.DeleteTextures(1, &name);
            }
            setup.layer->Reset(nullptr);
        });
}
BENCHMARK(BM_RawTextureUpload);

// The names must match the registered functions exactly, as results are looked up by them. The
// layer's benchmark comes first and the raw one second, so a ratio below 1 means the layer was
// faster.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    bench::PrintRatio(times, "1,000 frame-stamped 64 KiB writes: pool / raw orphaning", "BM_PooledFrameWrites",
                      "BM_RawOrphaningWrites");
    bench::PrintRatio(times, "1,000 buffer requests of mixed sizes: pool / glGen+glBufferData+glDelete",
                      "BM_PooledRequests", "BM_RawRequests");
    bench::PrintRatio(times, "1024 x 1024 RGBA8 with mips: layer / raw storage + sub-images", "BM_LayerTextureUpload",
                      "BM_RawTextureUpload");
}
} // namespace

int main(int argc, char** argv)
{
    // Comes before the benchmarks run, since they create engine objects.
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
