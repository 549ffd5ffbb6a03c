// A frame of four temporary render-texture requests and releases plus the
// pool's per-frame collection, over 1000 frames, next to a hand-written free
// list of the same descriptions searched linearly; and RenderTexture::SetActive
// of a created texture next to the raw SetRenderTargets and SetViewport calls
// it makes. Both on the tests' recording device with recording off; the
// ratios are printed after the run.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kFrames = 1000;
struct Request
{
    int32_t width, height, depth, format;
};
constexpr Request kRequests[4] = {{1334, 750, 2, 0}, {667, 375, 0, 0}, {334, 188, 0, 2}, {1334, 750, 0, 0}};

void BM_PoolFrames(benchmark::State& state)
{
    RenderTextureManager& pool = GetRenderTextureManager();
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            RenderTexture* held[4];
            for (int i = 0; i < 4; ++i)
                held[i] = pool.GetTempBuffer(kRequests[i].width, kRequests[i].height, kRequests[i].depth,
                                             kRequests[i].format, 0, 1, 1);
            for (RenderTexture* rt : held)
                pool.ReleaseTempBuffer(rt);
            pool.GarbageCollect(15);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PoolFrames)->Unit(benchmark::kMicrosecond);

// The reference: descriptions and textures in a vector searched from the front.
void BM_HandFreeList(benchmark::State& state)
{
    struct Entry
    {
        RenderTextureDesc desc;
        RenderTexture* texture;
        int32_t frame;
    };
    std::vector<Entry> freeList;
    int32_t now = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            Entry held[4];
            for (int i = 0; i < 4; ++i)
            {
                RenderTextureDesc desc;
                desc.width = kRequests[i].width;
                desc.height = kRequests[i].height;
                desc.depthFormat = kRequests[i].depth;
                desc.colorFormat = kRequests[i].format;
                auto found = freeList.begin();
                while (found != freeList.end() && !RenderTextureManager::DescriptionsMatch(found->desc, desc))
                    ++found;
                if (found != freeList.end())
                {
                    held[i] = *found;
                    freeList.erase(found);
                }
                else
                    held[i] = Entry{desc, nullptr, 0};
            }
            for (Entry& entry : held)
            {
                entry.frame = now;
                freeList.push_back(entry);
            }
            ++now;
            for (size_t i = 0; i < freeList.size();)
                if (now - freeList[i].frame > 15)
                    freeList.erase(freeList.begin() + long(i));
                else
                    ++i;
        }
        benchmark::DoNotOptimize(freeList.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandFreeList)->Unit(benchmark::kMicrosecond);

RenderTexture* MakeTarget()
{
    static RenderTexture* rt = []
    {
        auto* t = static_cast<RenderTexture*>(
            CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        t->AfterLoad(0);
        t->Create();
        return t;
    }();
    return rt;
}

void BM_SetActive(benchmark::State& state)
{
    RenderTexture* rt = MakeTarget();
    for (auto _ : state)
    {
        RenderTexture::SetActive(rt);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetActive);

void BM_RawSetRenderTargets(benchmark::State& state)
{
    RenderTexture* rt = MakeTarget();
    GfxDevice& device = *GetGfxDevice();
    for (auto _ : state)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = rt->GetColorSurface();
        setup.depth = rt->GetDepthSurface();
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        device.SetViewport(RectInt(0, 0, 256, 256));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawSetRenderTargets);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "pool frames / hand free list (target 2)", "BM_PoolFrames", "BM_HandFreeList");
    bench::PrintRatio(times, "SetActive / raw calls (target 2)", "BM_SetActive", "BM_RawSetRenderTargets");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    static RecordingGfxDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 4096;
    caps.npotRT = 2;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    bench::RunClassHooks();
    RenderTexture::InitializeSurfaceOwnerMap();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
