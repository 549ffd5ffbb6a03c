// The Metal device's scratch pool and its render-pipeline table, each in the
// same run as the plain thing it stands against:
// - one frame of 100,000 allocations of 64 bytes from the device's pool
//   (4 MiB chunks, the GPU one frame behind), each written, against a bump
//   pointer over one mapped buffer of the Metal layer writing the same
//   bytes, as a ring of three frames (what a bump pointer the GPU cannot
//   overtake needs) and as one frame's region;
// - finding each of 1,000 pipeline keys in the table against
//   std::unordered_map with the same hash (CityHash64 of the 40 bytes).
// The ratios are printed after the run.
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLDescriptors.h"
#include "Runtime/GfxDevice/metal/MetalCaches.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "bench/BenchmarkSupport.h"
#include "bench/MetalBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kAllocations = 100000;
constexpr uint32_t kSize = 64;

struct Bytes
{
    Bytes()
    {
        for (uint32_t i = 0; i < kSize; ++i)
            data[i] = uint8_t(i * 13 + 1);
    }
    uint8_t data[kSize];
};

metal::MTLDevice* Device()
{
    return bench::MetalLayerDevice();
}

// The frames stand in functions of their own, so that an instruction count
// (callgrind's --toggle-collect) can take them alone.
__attribute__((noinline)) void ScratchFrame(MetalScratchBuffer& pool, const Bytes& bytes, MetalBufferSlice* slice)
{
    for (int i = 0; i < kAllocations; ++i)
    {
        void* p = pool.Allocate(kSize, slice, 0);
        std::memcpy(p, bytes.data, kSize);
    }
}

__attribute__((noinline)) void BumpFrame(uint8_t* start, uint64_t region, const Bytes& bytes)
{
    uint64_t used = 0;
    for (int i = 0; i < kAllocations; ++i)
    {
        uint8_t* p = nullptr;
        if (used + kSize <= region)
        {
            p = start + used;
            used += kSize;
        }
        benchmark::DoNotOptimize(p);
        std::memcpy(p, bytes.data, kSize);
    }
}

// Arg 1 fills each range's slice in, as the dynamic vertex buffer asks.
void BM_ScratchAllocateFrame(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    MetalScratchBuffer pool(Device(), 0, 0x400000, 16, 4);
    const Bytes bytes;
    MetalBufferSlice slice;
    MetalBufferSlice* const filled = state.range(0) != 0 ? &slice : nullptr;
    int32_t frame = 0;
    for (auto _ : state)
    {
        ++frame;
        gMetalFrameNumber.store(frame);
        gMetalCompletedFrame.store(frame - 1);
        pool.NewFrame();
        ScratchFrame(pool, bytes, filled);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAllocations);
}
BENCHMARK(BM_ScratchAllocateFrame)->Arg(0)->Arg(1);

// A bump pointer that the GPU cannot overtake rings over as many frames of
// one buffer as are in flight; Arg 1 is a single frame's region.
void BM_BumpPointerFrame(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    const uint64_t regions = uint64_t(state.range(0));
    const uint64_t region = uint64_t(kAllocations) * kSize;
    metal::StrongRef<metal::MTLBuffer> buffer = Device()->newBufferWithLength(regions * region, 0);
    uint8_t* const contents = static_cast<uint8_t*>(buffer->contents());
    const Bytes bytes;
    uint64_t frame = 0;
    for (auto _ : state)
    {
        BumpFrame(contents + (frame++ % regions) * region, region, bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAllocations);
}
BENCHMARK(BM_BumpPointerFrame)->Arg(3)->Arg(1);

constexpr int kKeys = 1000;

std::vector<MetalPipelineKey> PipelineKeys()
{
    std::vector<MetalPipelineKey> keys;
    for (int i = 0; i < kKeys; ++i)
    {
        MetalPipelineKey key = MakeZeroedKey<MetalPipelineKey>();
        key.vertexProgram = reinterpret_cast<const GpuProgramMetal*>(uintptr_t(0x10000 + 64 * (i % 40)));
        key.fragmentProgram = reinterpret_cast<const GpuProgramMetal*>(uintptr_t(0x80000 + 64 * (i / 40)));
        key.blendState = reinterpret_cast<const DeviceBlendState*>(uintptr_t(0x200 + 16 * (i % 3)));
        key.packed = uint32_t(i % 7) << 6;
        key.streamStrides[0] = 24;
        keys.push_back(key);
    }
    return keys;
}

MetalPipelineKey Marker(uint8_t byte)
{
    MetalPipelineKey key;
    std::memset(static_cast<void*>(&key), byte, sizeof(key));
    return key;
}

struct KeyHash
{
    size_t operator()(const MetalPipelineKey& key) const { return size_t(CityHash64(&key, sizeof(key))); }
};
struct KeyEqual
{
    bool operator()(const MetalPipelineKey& a, const MetalPipelineKey& b) const
    {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    }
};

typedef MetalHashMap<MetalPipelineKey, metal::StrongRef<metal::NSObject>> PipelineTable;
typedef std::unordered_map<MetalPipelineKey, metal::StrongRef<metal::NSObject>, KeyHash, KeyEqual> PipelineMap;

__attribute__((noinline)) void FindInTable(PipelineTable& table, const std::vector<MetalPipelineKey>& keys)
{
    for (const MetalPipelineKey& key : keys)
        benchmark::DoNotOptimize(table.Find(key));
}

__attribute__((noinline)) void FindInMap(PipelineMap& map, const std::vector<MetalPipelineKey>& keys)
{
    for (const MetalPipelineKey& key : keys)
    {
        auto found = map.find(key);
        benchmark::DoNotOptimize(found);
    }
}

void BM_PipelineTableFind(benchmark::State& state)
{
    const std::vector<MetalPipelineKey> keys = PipelineKeys();
    PipelineTable table(Marker(0), Marker(0xFF));
    metal::StrongRef<metal::NSObject> value = metal::MTLRenderPipelineDescriptor::StaticClass()->newInstance();
    for (const MetalPipelineKey& key : keys)
        table.Insert(key, value);
    for (auto _ : state)
        FindInTable(table, keys);
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_PipelineTableFind);

void BM_UnorderedMapFind(benchmark::State& state)
{
    const std::vector<MetalPipelineKey> keys = PipelineKeys();
    PipelineMap map;
    metal::StrongRef<metal::NSObject> value = metal::MTLRenderPipelineDescriptor::StaticClass()->newInstance();
    for (const MetalPipelineKey& key : keys)
        map.emplace(key, value);
    for (auto _ : state)
        FindInMap(map, keys);
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_UnorderedMapFind);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "scratch Allocate / bump ring (<= 1.5)", "BM_ScratchAllocateFrame/0",
                      "BM_BumpPointerFrame/3");
    bench::PrintRatio(times, "scratch Allocate with slice / bump ring", "BM_ScratchAllocateFrame/1",
                      "BM_BumpPointerFrame/3");
    bench::PrintRatio(times, "scratch Allocate / bump, one region", "BM_ScratchAllocateFrame/0",
                      "BM_BumpPointerFrame/1");
    bench::PrintRatio(times, "pipeline table / unordered_map (<= 1.0)", "BM_PipelineTableFind", "BM_UnorderedMapFind");
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
