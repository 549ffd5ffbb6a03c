// The deferred shading loop's classification over 10,000 opaque records
// (lit, lightmapped, forward-only and shadow-receiving ones mixed) beside a
// plain loop that makes the same range, subshader and forward tests and
// writes the same flags, list and bounds. Prints the ratio (target <= 1.3).

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
constexpr int kClassifyRecords = 10000;

struct ClassifyScene
{
    ClassifyScene()
    {
        // Recording is switched off before the device is installed, so that keeping a log of calls
        // does not add to the times.
        device.recording = false;
        SetGfxDevice(&device);
        cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        cull->nodeQueue.Reset(kClassifyRecords);
        RenderNode* nodes = cull->nodeQueue.GetNodes();
        // With all bytes zero first, the nodes differ only in the bounds, lightmap index and
        // shadow bit set in the loop below.
        std::memset(static_cast<void*>(nodes), 0, sizeof(RenderNode) * kClassifyRecords);
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        // The context is constructed in place in labelled memory, so it is given back through
        // CameraLoopContext::Release and not through delete.
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, nullptr, cull, nullptr);
        context->sort.worldToCamera.SetIdentity();
        context->shadowCullData.shadowDistance = 50.0f;
        context->nodeQueue = &cull->nodeQueue;
        for (int n = 0; n < kClassifyRecords; ++n)
        {
            // Depths cycle through 0 to 99 around the shadow distance of 50, so both outcomes of
            // the range test occur throughout the list.
            const float depth = float(n % 100);
            nodes[n].worldAABB = AABB(Vector3f(float(n % 7), 0, depth), Vector3f(1, 1, 1));
            nodes[n].rendererData.lightmapIndex = n % 5 == 0 ? uint16_t(1) : uint16_t(0xFFFF);
            if (n % 3 == 0)
                nodes[n].rendererData.settings |= kRenderNodeReceiveShadowsBit;
            RenderObjectRecord record;
            std::memset(&record, 0, sizeof(record));
            // Record n refers to node n, so both loops walk the nodes in memory order.
            record.nodeIndex = uint32_t(n);
            record.viewDepth = depth;
            // Every eleventh record has no subshader for the path.
            record.subShaderIndex = n % 11 == 0 ? uint16_t(0xFFFF) : uint16_t(0);
            context->opaque.push_back(record);
        }
    }
    ~ClassifyScene()
    {
        // The context goes first because its nodeQueue points into the cull data.
        CameraLoopContext::Release(context);
        cull->Release();
    }

    RecordingGfxDevice device;
    CullRenderData* cull = nullptr;
    CameraLoopContext* context = nullptr;
};

ClassifyScene& Scene()
{
    static ClassifyScene s_Scene;
    return s_Scene;
}

void BM_ClassifyDeferredObjects(benchmark::State& state)
{
    ClassifyScene& scene = Scene();
    // Declared before the loop object that is constructed with it, the list is still alive when
    // that object is released at the end.
    RenderObjectRecordList forward(kMemTempJobAlloc);
    DeferredRenderLoop* loop =
        CORVA_NEW(DeferredRenderLoop, kMemTempJobAlloc)(*scene.context, scene.context->opaque, forward);
    DeferredRenderLoopScratch* settings =
        CORVA_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc)(*scene.context, ShaderPassContext());
    settings->mainLightMode1 = 1;
    for (auto _ : state)
    {
        forward.clear();
        // A new data block is allocated for every call, so the timed region includes this
        // allocation, which the plain loop does not have.
        void* memory =
            AllocateWithLabel(sizeof(ClassifyDeferredObjectsData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        ClassifyDeferredObjects(new (memory) ClassifyDeferredObjectsData{loop, settings});
        benchmark::DoNotOptimize(forward.size());
    }
    settings->Release();
    loop->Release();
}
BENCHMARK(BM_ClassifyDeferredObjects);

void BM_PlainClassify(benchmark::State& state)
{
    ClassifyScene& scene = Scene();
    const RenderNode* nodes = scene.cull->nodeQueue.GetNodes();
    const RenderObjectRecordList& records = scene.context->opaque;
    const float distance = scene.context->shadowCullData.shadowDistance;
    RenderObjectRecordList forward(kMemTempJobAlloc);
    dynamic_array<uint8_t> flags(kMemTempJobAlloc);
    const float inf = std::numeric_limits<float>::infinity();
    const Matrix4x4f& view = scene.context->sort.worldToCamera;
    // The absolute third row of the view matrix turns a box extent into its reach along the view's
    // z axis. For the identity matrix used here it is (0, 0, 1), so just the z extent counts.
    const Vector3f axis(std::fabs(view.Get(2, 0)), std::fabs(view.Get(2, 1)), std::fabs(view.Get(2, 2)));
    for (auto _ : state)
    {
        forward.clear();
        forward.reserve(records.size());
        flags.clear();
        flags.resize(records.size(), uint8_t(0));
        // Inverted infinite bounds let the first receiver set both corners without a special case;
        // with no receiver they stay inverted.
        Vector3f min(inf, inf, inf), max(-inf, -inf, -inf);
        uint8_t receivers = 0;
        for (size_t i = 0; i < records.size(); ++i)
        {
            const RenderObjectRecord& record = records[i];
            const RenderNode& node = nodes[record.nodeIndex];
            // A record beyond the distance still counts while its box reaches back into range:
            // with a reach of 1, depth 51 is in and depth 52 is out.
            const bool inRange =
                record.viewDepth <= distance || record.viewDepth - distance <= Dot(node.worldAABB.GetExtent(), axis);
            const bool receiver = inRange && GetNodeReceivesShadows(node);
            if (inRange)
                flags[i] |= 1;
            if (receiver)
            {
                min = Min(min, node.worldAABB.GetMin());
                max = Max(max, node.worldAABB.GetMax());
            }
            // Both 0xFFFE and 0xFFFF mean no lightmap here; the scene uses index 1 for every fifth
            // node and 0xFFFF for the rest.
            const bool lightmapped = node.rendererData.lightmapIndex < 0xFFFE;
            const bool probeLit = !lightmapped && GetNodeLightProbeUsage(node) != 0;
            // The missing subshaders (910) and the lightmaps (2,000) overlap in 182 records, so
            // these two tests alone send 2,728 records to the forward list.
            if (record.subShaderIndex == 0xFFFF || lightmapped || probeLit)
            {
                forward.push_back(record);
                // Bit 1 marks a record in range and bit 2 a forward record that has a subshader.
                // Record 5 gets 3, record 60 is too deep and gets 2, and record 0 goes forward
                // without a subshader and gets 1.
                flags[i] |= record.subShaderIndex == 0xFFFF ? 0 : 2;
                receivers |= receiver ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(forward.size());
        benchmark::DoNotOptimize(min);
        benchmark::DoNotOptimize(receivers);
    }
}
BENCHMARK(BM_PlainClassify);

void PrintRatios(const bench::RunTimes& times)
{
    // The names have to match the registered benchmark functions, measured one first and baseline
    // second.
    bench::PrintRatio(times, "deferred classification / plain loop (<= 1.3)", "BM_ClassifyDeferredObjects",
                      "BM_PlainClassify");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
