// The render-node queue's preparation over one renderer type against a
// single-threaded loop writing the same nodes into a preallocated array, and
// the renderer scene's add and remove of dynamic nodes against a plain
// swap-remove vector; the ratios are printed after the table.
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The type number that ties the pieces together: MakeItems stamps it on the items and main
// registers ConvertRun under it. The two must agree for the queue to find the conversion.
constexpr uint32_t kType = 5;
constexpr int kSceneRenderers = 10000;

// Both the queue's callback and the hand-written loop write nodes through this function, so their
// ratio reflects what the queue adds around it.
void WriteNode(RenderNode& node, const VisibleRenderer& item)
{
    node.localToWorld.SetIdentity();
    // Row 0, column 3 is the x translation. Item 7 is placed at x = 7, and its bounds are given
    // the same position.
    node.localToWorld.Get(0, 3) = float(item.sceneIndex);
    node.transformType = 0;
    node.layer = item.sceneIndex;
    node.worldAABB = AABB(Vector3f(float(item.sceneIndex), 0, 0), Vector3f(1, 1, 1));
    node.renderer = item.renderer;
    node.sharedMaterialData = nullptr;
    node.subItemCount = 0;
    node.subItems = nullptr;
    node.customData = nullptr;
    node.render = nullptr;
    node.cleanup = nullptr;
    // Nothing else a node holds a reference through: the queue's scan for
    // references reads these.
    node.materialCount = 0;
    node.materials = nullptr;
    node.rendererData.customProperties = nullptr;
}

// Fills nodes nodeIndex to nodeIndex + count - 1 and returns the index after the last one written:
// a run of 128 items starting at 256 returns 384.
int32_t ConvertRun(RenderNodeBatchContext&, const VisibleRenderer* items, size_t count, RenderNode* nodes,
                   int32_t nodeIndex, void*)
{
    for (size_t i = 0; i < count; ++i)
        WriteNode(nodes[nodeIndex++], items[i]);
    return nodeIndex;
}

// The renderer is null, which works because WriteNode copies the pointer and does not follow it.
std::vector<VisibleRenderer> MakeItems(size_t count)
{
    std::vector<VisibleRenderer> items(count);
    for (size_t i = 0; i < count; ++i)
        items[i] = VisibleRenderer{nullptr, kType, 0, int32_t(i)};
    return items;
}

void BM_RenderNodeQueue(benchmark::State& state)
{
    std::vector<VisibleRenderer> items = MakeItems(size_t(state.range(0)));
    RenderNodeCullingLists culling{};
    // The items go into the first list and the others stay empty from the value initialisation.
    // The list points into the vector, which must stay alive and unresized.
    culling.lists[0] = {items.data(), items.size()};
    // One queue serves all iterations, so setting it up the first time is spread over the run.
    RenderNodeQueue queue(kMemRenderer);
    for (auto _ : state)
    {
        PrepareAndFinishRenderNodeQueue(culling, 0, queue);
        benchmark::DoNotOptimize(queue.GetNodes());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
// Wall time is measured because the work is spread over worker threads, whose CPU time the main
// thread's clock would miss. It also adds the /real_time suffix that PrintRatios has to spell out.
BENCHMARK(BM_RenderNodeQueue)->Arg(10000)->Arg(200)->UseRealTime();

void BM_HandWrittenNodeLoop(benchmark::State& state)
{
    std::vector<VisibleRenderer> items = MakeItems(size_t(state.range(0)));
    std::vector<RenderNode> nodes(items.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < items.size(); ++i)
            WriteNode(nodes[i], items[i]);
        benchmark::DoNotOptimize(nodes.data());
        // Makes the compiler treat the written nodes as read, so it cannot drop stores that the
        // next iteration overwrites.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HandWrittenNodeLoop)->Arg(10000)->Arg(200)->UseRealTime();

// What the preparation's fan-out costs alone: a for-each of empty jobs over
// the batches the queue makes of 10,000 items, with the same affinity and a
// combine, waited for.
void EmptyBatch(void*, uint32_t) {}
void EmptyCombine(void*) {}

void BM_EmptyForEach(benchmark::State& state)
{
    // 10000 / 128 is 78 in whole numbers, so there are at most 78 batches.
    const uint32_t batches = uint32_t(std::min(ComputeJobBatchCount(10000, 128), 10000 / 128));
    for (auto _ : state)
    {
        JobWaitHandle handle;
        // The empty handle in the dependency position means there is nothing to wait for before
        // the jobs start.
        ScheduleJobForEachDepends(handle, &EmptyBatch, nullptr, batches, JobWaitHandle(), &EmptyCombine,
                                  kJobScheduleWorkerAffinity);
        // Waiting inside the iteration puts the whole round trip into the time and leaves no job
        // running into the next one.
        WaitForJobs(handle);
    }
    state.counters["batches"] = double(batches);
}
BENCHMARK(BM_EmptyForEach)->UseRealTime();

// Adds 10,000 nodes, then removes them from the front (each removal swaps
// the last node in).
void BM_SceneAddRemove(benchmark::State& state)
{
    // The scene lives across iterations. Each one removes as many nodes as it adds, so the next
    // starts from an empty scene again.
    RendererScene scene;
    for (auto _ : state)
    {
        for (int i = 0; i < kSceneRenderers; ++i)
            benchmark::DoNotOptimize(scene.AddRenderer(nullptr));
        for (int i = 0; i < kSceneRenderers; ++i)
            scene.RemoveRenderer(0);
    }
    // One item stands for an add together with its removal.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSceneRenderers);
}
BENCHMARK(BM_SceneAddRemove)->UseRealTime();

// Keeps three parallel vectors in which one index describes one node, so every add and removal has
// to touch all three.
void BM_PlainSwapRemove(benchmark::State& state)
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<uint8_t> visibility;
    for (auto _ : state)
    {
        for (int i = 0; i < kSceneRenderers; ++i)
        {
            nodes.push_back(SceneNode{nullptr, 0, SceneNode::kTransformAccessUnset, -1, 0, 0, 0, 0, 0});
            bounds.emplace_back();
            visibility.push_back(0);
            benchmark::DoNotOptimize(nodes.size());
        }
        for (int i = 0; i < kSceneRenderers; ++i)
        {
            // The last node moves into the gap at the front. When a single node is left it is
            // copied onto itself and then popped.
            nodes[0] = nodes.back();
            bounds[0] = bounds.back();
            visibility[0] = visibility.back();
            nodes.pop_back();
            bounds.pop_back();
            visibility.pop_back();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSceneRenderers);
}
BENCHMARK(BM_PlainSwapRemove)->UseRealTime();

// The library appends the argument and the /real_time suffix to the function name, so the strings
// here must include both.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("workers: %d job-queue workers (+ the main thread)\n", GetJobQueueWorkerCount());
    bench::PrintRatio(times, "node queue / hand loop, 10000 items", "BM_RenderNodeQueue/10000/real_time",
                      "BM_HandWrittenNodeLoop/10000/real_time");
    bench::PrintRatio(times, "node queue / hand loop, 200 items", "BM_RenderNodeQueue/200/real_time",
                      "BM_HandWrittenNodeLoop/200/real_time");
    // Here the queue is the divisor: the result is the share of its time that the bare fan-out
    // would take, so 0.2 means a fifth.
    bench::PrintRatio(times, "empty for-each of the same batches / node queue, 10000 items",
                      "BM_EmptyForEach/real_time", "BM_RenderNodeQueue/10000/real_time");
    bench::PrintRatio(times, "scene add+remove / plain vectors", "BM_SceneAddRemove/real_time",
                      "BM_PlainSwapRemove/real_time");
}
} // namespace

int main(int argc, char** argv)
{
    // --workers=N: the job queue's worker count (4 by default), for the
    // scaling of the queue's preparation.
    int workers = 4;
    // Arguments other than --workers are moved down over the removed ones, starting after the
    // program name, so the benchmark library does not see an option it does not know. With
    // --workers=8 and one filter option, argc drops from 3 to 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        // The prefix is 10 characters long, so the number starts at argv[i] + 10. Text that is not
        // a number yields 0, and the last of several such options wins.
        if (std::strncmp(argv[i], "--workers=", 10) == 0)
            workers = std::atoi(argv[i] + 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    bench::StartObjectModel();
    CreateJobQueue("Corva Job System", "Worker Thread", workers);
    // Registered before the benchmarks run, since the items they queue carry this type.
    RegisterRenderNodeType(kType, nullptr, &ConvertRun, nullptr, nullptr);
    bench::RatioReporter reporter(PrintRatios);
    // The result is kept so that the job queue can be torn down before returning it.
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    DestroyJobQueue();
    DestroyJobFreeLists();
    return result;
}
