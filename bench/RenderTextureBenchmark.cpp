// A frame of four temporary render-texture requests and releases plus the
// pool's per-frame collection, over 1000 frames, next to a hand-written free
// list of the same descriptions searched linearly; and RenderTexture::SetActive
// of a created texture next to the raw device calls it makes. Both on the
// tests' recording device with recording off; the ratios are printed after
// the run.
//
// What every reuse must do is in the hand-written side too: the pool holds
// its textures by instance ID and resolves them at each use, and a reused
// texture gets its sampling settings reset and applied (a former user may
// have changed them). So the hand list holds real textures by instance ID,
// resolves the one it takes and resets and applies its settings. Likewise
// the raw side of SetActive does the device work of every target switch:
// the surfaces' load and store actions moved into the setup, the query of
// the bound colour surfaces and the projection's vertical flip.
#include "Runtime/Core/Object.h"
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

// One frame each; kept out of line so that instruction counts can name them.
__attribute__((noinline)) void PoolFrame(RenderTextureManager& pool)
{
    RenderTexture* held[4];
    for (int i = 0; i < 4; ++i)
        held[i] = pool.GetTempBuffer(kRequests[i].width, kRequests[i].height, kRequests[i].depth, kRequests[i].format,
                                     0, 1, 1);
    for (RenderTexture* rt : held)
        pool.ReleaseTempBuffer(rt);
    pool.GarbageCollect(15);
}

void BM_PoolFrames(benchmark::State& state)
{
    RenderTextureManager& pool = GetRenderTextureManager();
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
            PoolFrame(pool);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PoolFrames)->Unit(benchmark::kMicrosecond);

// The reference: descriptions and texture IDs in a vector searched from the
// front; a texture taken is resolved and its settings reset and applied.
struct HandEntry
{
    RenderTextureDesc desc;
    int32_t instanceID;
    int32_t frame;
};

RenderTextureDesc HandDesc(const Request& request)
{
    RenderTextureDesc desc;
    desc.width = request.width;
    desc.height = request.height;
    desc.depthFormat = request.depth;
    desc.colorFormat = request.format;
    return desc;
}

__attribute__((noinline)) void HandFrame(std::vector<HandEntry>& freeList, int32_t& now)
{
    HandEntry held[4];
    for (int i = 0; i < 4; ++i)
    {
        const RenderTextureDesc desc = HandDesc(kRequests[i]);
        auto found = freeList.begin();
        while (found != freeList.end() && !RenderTextureManager::DescriptionsMatch(found->desc, desc))
            ++found;
        if (found != freeList.end())
        {
            held[i] = *found;
            freeList.erase(found);
            Object* object = InstanceIDToObjectThreadSafe(held[i].instanceID, 0);
            if (object != nullptr && object->GetType() == RenderTexture::GetTypeStatic())
            {
                RenderTexture* texture = static_cast<RenderTexture*>(object);
                GLTextureSettings& settings = texture->GetSettings();
                settings = GLTextureSettings();
                settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
                settings.m_Aniso = 0;
                texture->ApplySettings();
            }
        }
        else
            held[i] = HandEntry{desc, 0, 0};
    }
    for (HandEntry& entry : held)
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

void BM_HandFreeList(benchmark::State& state)
{
    // Real textures for the four descriptions, as the pool holds after its
    // first frame.
    std::vector<HandEntry> freeList;
    std::vector<RenderTexture*> textures;
    for (const Request& request : kRequests)
    {
        auto* texture = static_cast<RenderTexture*>(
            CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetRenderTextureDesc(HandDesc(request));
        texture->AfterLoad(4);
        texture->Create();
        textures.push_back(texture);
        freeList.push_back(HandEntry{HandDesc(request), texture->GetInstanceID(), 0});
    }
    int32_t now = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
            HandFrame(freeList, now);
        benchmark::DoNotOptimize(freeList.data());
        benchmark::ClobberMemory();
    }
    for (RenderTexture* texture : textures)
        DestroySingleObject(texture);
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
        RenderSurface* color = rt->GetColorSurface();
        RenderSurface* depth = rt->GetDepthSurface();
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        // A switch consumes the surfaces' load and store actions...
        setup.colorLoadAction[0] = color->loadAction;
        setup.colorStoreAction[0] = color->storeAction;
        color->loadAction = color->storeAction = 0;
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = depth->storeAction = 0;
        // ...and asks for the bound colour surfaces (a multisampled one left
        // is resolved).
        for (int i = 0; i < device.GetActiveRenderTargetCount(); ++i)
            benchmark::DoNotOptimize(device.GetActiveRenderColorSurface(i));
        device.SetRenderTargets(setup);
        device.SetViewport(RectInt(0, 0, 256, 256));
        device.SetInvertProjectionMatrix(!GetGraphicsCaps().usesOpenGLTextureCoords);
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
