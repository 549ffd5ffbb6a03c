// The motion-vector loop's record building over 10,000 opaque objects (half
// of them moved) beside a plain loop that compares each node's two matrices
// and copies the same template. Prints the ratio (target <= 1.5).

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// Compares the engine's building of motion records with a bare loop over the same scene. Scene()
// makes one MotionScene on first use, and both benchmarks read its nodes, object list and template
// record without changing them. Each iteration builds its list of records anew and throws it away,
// so allocation counts on both sides.
constexpr int kMotionObjects = 10000;

struct MotionScene
{
    MotionScene()
    {
        // Set before the device is installed, so no call reaches it with recording on.
        device.recording = false;
        SetGfxDevice(&device);
        cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        cull->nodeQueue.Reset(kMotionObjects);
        RenderNode* nodes = cull->nodeQueue.GetNodes();
        // The nodes are cleared as raw bytes, so every field not set below starts at zero.
        std::memset(static_cast<void*>(nodes), 0, sizeof(RenderNode) * kMotionObjects);
        // The context is built by placement new in memory taken with kMemTempJobAlloc, the same
        // label it is given as its allocator. It is handed back through Release, not delete.
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, nullptr, cull, nullptr);
        for (int n = 0; n < kMotionObjects; ++n)
        {
            nodes[n].localToWorld.SetTranslate(Vector3f(float(n), 0, 0));
            // Even nodes were half a unit to the left before, odd ones have not moved: node 2 goes
            // from 1.5 to 2, node 3 stays at 3. That makes 5,000 moved objects, spread evenly
            // through the list.
            nodes[n].prevLocalToWorld.SetTranslate(Vector3f(float(n) - (n % 2 == 0 ? 0.5f : 0.0f), 0, 0));
            nodes[n].rendererData.settings = 1u << kMotionVectorsShift;
            RenderObjectRecord record;
            std::memset(&record, 0, sizeof(record));
            record.nodeIndex = uint32_t(n);
            context->opaque.push_back(record);
        }
        templateRecord.previousVP.SetIdentity();
        templateRecord.nonJitteredVP.SetIdentity();
    }
    ~MotionScene()
    {
        // The context was given the cull data, so it is released first. The device is a member and
        // is still alive while this body runs.
        CameraLoopContext::Release(context);
        cull->Release();
    }

    RecordingGfxDevice device;
    CullRenderData* cull = nullptr;
    CameraLoopContext* context = nullptr;
    MotionVectorRecord templateRecord{};
};

MotionScene& Scene()
{
    // Built on the first call, from inside a benchmark, and so after main has started the object
    // model.
    static MotionScene s_Scene;
    return s_Scene;
}

void BM_MotionVectorRecords(benchmark::State& state)
{
    MotionScene& scene = Scene();
    for (auto _ : state)
    {
        // A new loop object is made and released in every iteration, so its cost is part of the
        // result.
        MotionVectorRenderLoop* loop = CORVA_NEW(MotionVectorRenderLoop, kMemTempJobAlloc)(*scene.context, nullptr);
        loop->BuildRecords(scene.templateRecord);
        benchmark::DoNotOptimize(loop->motionRecords.size());
        loop->Release();
    }
}
BENCHMARK(BM_MotionVectorRecords);

void BM_PlainMatrixCompare(benchmark::State& state)
{
    MotionScene& scene = Scene();
    const RenderNode* nodes = scene.cull->nodeQueue.GetNodes();
    for (auto _ : state)
    {
        RenderObjectRecordList objects(kMemTempJobAlloc);
        // The object list is copied inside the timed loop, so the baseline pays for a list of its
        // own too.
        objects = scene.context->opaque;
        dynamic_array<MotionVectorRecord> records(kMemTempJobAlloc);
        // Room for all 10,000 objects is taken at once, though only half yield a record, so the
        // list never grows while it is filled.
        records.reserve(objects.size());
        for (size_t i = 0; i < objects.size(); ++i)
        {
            const RenderNode& node = nodes[objects[i].nodeIndex];
            bool same = true;
            // Stops at the first element that differs by more than 1e-5. A moved node differs by
            // 0.5 and leaves early; an unmoved one goes through all 16 elements.
            for (int e = 0; e < 16 && same; ++e)
                same = std::fabs(node.localToWorld.m_Data[e] - node.prevLocalToWorld.m_Data[e]) <= 1e-5f;
            if (same)
                continue;
            MotionVectorRecord& record = records.emplace_back(scene.templateRecord);
            record.previousM = node.prevLocalToWorld;
            // An index into the object list, not the node array. In this scene the two agree,
            // because object n was pushed for node n.
            record.objectIndex = uint32_t(i);
        }
        benchmark::DoNotOptimize(records.size());
    }
}
BENCHMARK(BM_PlainMatrixCompare);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "motion records / plain compare (<= 1.5)", "BM_MotionVectorRecords",
                      "BM_PlainMatrixCompare");
}
} // namespace

int main(int argc, char** argv)
{
    // Must run before the benchmarks, whose scene allocates with engine labels and installs a
    // device.
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
