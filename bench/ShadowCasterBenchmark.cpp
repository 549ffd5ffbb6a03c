// Shadow-caster culling of 10,000 renderers for one directional light on
// four workers beside a single-threaded loop with the same plane and caster
// tests and packing; the caster draws' sort of 10,000 records beside
// std::sort of the same keys. The ratios are the engine's time over the
// plain one's.

#include "Runtime/GI/Light.h"
#include "Runtime/GI/RendererLightLists.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GI/ShadowCulling.h"
#include "Runtime/GI/ShadowMapRendering.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
constexpr int kCasterRenderers = 10000;
constexpr int kSortRecords = 10000;

// nodes and bounds are parallel arrays: entry i of each describes the same renderer, so they must
// grow together.
struct CasterScene
{
    // Culling reads only whether a node has a renderer: one stand-in
    // address serves every node.
    alignas(16) unsigned char rendererStandIn[16];
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    ShadowCullingContext context;
    SharedLightData* light = nullptr;
};

// Built once on first use and shared by both culling benchmarks, so they test the same boxes,
// light and context. The fixed seed repeats the scene on every run of the same build.
CasterScene& TheCasters()
{
    static CasterScene scene = []
    {
        CasterScene made;
        std::mt19937 random(176);
        // Centres spread over 300 units in x and 60 in y (the lateral draw times 0.2), and from 50
        // behind the origin to 150 ahead in z. The size is a half-extent, so a draw of 2 makes a
        // box 4 units wide.
        std::uniform_real_distribution<float> lateral(-150.0f, 150.0f), depth(-50.0f, 150.0f), size(0.2f, 2.0f);
        for (int i = 0; i < kCasterRenderers; ++i)
        {
            SceneNode node{};
            node.renderer = reinterpret_cast<Renderer*>(made.rendererStandIn);
            // Layers 0 to 7 in turn, which puts 1,250 renderers on each.
            node.layer = i % 8;
            node.flags = 1u << SceneNode::kShadowCastingShift;
            node.sceneCullingMask = ~uint64_t(0);
            made.nodes.push_back(node);
            const float s = size(random);
            made.bounds.push_back(
                AABB(Vector3f(lateral(random), lateral(random) * 0.2f, depth(random)), Vector3f(s, s, s)));
        }
        ShadowCullingCamera camera;
        Matrix4x4f turn;
        turn.SetScale(Vector3f(-1, 1, -1));
        // Flipping x and z is a half turn about y and its own inverse, so one matrix serves both
        // directions: (0, 0, -10) in camera space becomes (0, 0, 10) in the world, and the same
        // flip takes it back.
        camera.cameraToWorld = camera.worldToCamera = turn;
        camera.projection.SetPerspective(60.0f, 1.5f, 0.3f, 200.0f);
        // Starts as the projection and is then combined with worldToCamera, so both have to be set
        // by now.
        camera.worldToClip = camera.projection;
        camera.worldToClip.Multiply(camera.worldToCamera);
        // The clip distances, field of view and aspect repeat the numbers given to SetPerspective.
        // Change them together, or the context would be set up from a camera that contradicts its
        // own projection.
        camera.nearClip = camera.projectionNear = 0.3f;
        camera.farClip = camera.projectionFar = 200.0f;
        camera.fieldOfView = 60.0f;
        camera.aspect = 1.5f;
        SetupShadowCullingContext(camera, nullptr, 0, nullptr, 1, made.context, 80.0f);
        made.light = SharedLightData::Create(kMemDefault, 0);
        made.light->type = kLightDirectional;
        made.light->shadows.type = kShadowHard;
        // The light points steeply downwards. x comes from crossing the world's z axis with that
        // direction, here (1, 0.3, 0) before scaling, so the direction must never be parallel to
        // that axis. Cross(z, x) needs no normalising, as both are unit length and perpendicular.
        const Vector3f z = Normalize(Vector3f(0.3f, -1.0f, 0.4f));
        const Vector3f x = Normalize(Cross(Vector3f(0, 0, 1), z));
        made.light->localToWorld.SetPositionAndAxes(Vector3f(0, 0, 0), x, Cross(z, x), z);
        // The inverse is stored separately, so it has to be recomputed after any change to
        // localToWorld.
        Matrix4x4f::InvertAffine(made.light->localToWorld, made.light->worldToLocal);
        return made;
    }();
    return scene;
}

// Fills in only the first list, and by pointer: the scene must outlive the input and its vectors
// must not grow while the input is in use.
CasterCullingInput CasterInput(const CasterScene& scene)
{
    CasterCullingInput input;
    input.context = &scene.context;
    input.lists[0].bounds = scene.bounds.data();
    input.lists[0].nodes = scene.nodes.data();
    input.lists[0].count = int32_t(scene.nodes.size());
    return input;
}

void BM_ScheduleCasterCulling(benchmark::State& state)
{
    CasterScene& scene = TheCasters();
    // The queue is created and destroyed in each run of this function, outside the timed loop. The
    // library may call the function several times while it settles on an iteration count, so the
    // two calls must stay paired.
    CreateJobQueue("Corva Job System", "Worker Thread", int32_t(state.range(0)));
    const CasterCullingInput input = CasterInput(scene);
    size_t visible = 0;
    for (auto _ : state)
    {
        // A fresh culling object per pass, so its set-up and tear-down count towards the engine's
        // time.
        ShadowCasterCulling culling;
        culling.AddLight(*scene.light, 0);
        ScheduleCasterCulling(1, input, culling);
        // The jobs write into the culling object, so its results may be read, and the object
        // destroyed, only after this wait.
        culling.WaitForJobs();
        visible = culling[0].visible[0].size();
        benchmark::DoNotOptimize(culling[0].casterMin);
    }
    // Reports how many casters the last pass kept, which shows that the scene does not cull down
    // to nothing.
    state.counters["casters"] = double(visible);
    DestroyJobQueue();
}
// The work happens on worker threads, which this thread's CPU time would miss, so wall time is
// used. Arg and UseRealTime also add "/4/real_time" to the name that PrintRatios looks up.
BENCHMARK(BM_ScheduleCasterCulling)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCasterLoop(benchmark::State& state)
{
    CasterScene& scene = TheCasters();
    // The light's planes and caster context as the engine makes them.
    LightCasterCulling prepared;
    prepared.light = scene.light;
    // Gives prepared a reference of its own beside the one the scene keeps.
    scene.light->AddRef();
    // Done once ahead of timing, so this loop measures only the tests per renderer and the
    // packing.
    PrepareLightCasterCulling(CasterInput(scene), prepared);
    // Sized for the case where every renderer is visible, so the packed writes can never run past
    // the end.
    std::vector<int32_t> visible(scene.nodes.size());
    for (auto _ : state)
    {
        ShadowCasterRecord record;
        int32_t count = 0;
        // The inverted start values make the first caster set both corners. With no casters they
        // stay inverted.
        Vector3f lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (size_t i = 0; i < scene.nodes.size(); ++i)
        {
            const AABB& b = scene.bounds[i];
            // The plane test comes first, so a renderer outside the planes costs neither the
            // record's set-up nor the three caster tests.
            if (!IntersectAABBPlanes(b, prepared.planes, prepared.planeCount))
                continue;
            const SceneNode& node = scene.nodes[i];
            record.hasSceneRecord = node.renderer != nullptr;
            record.layer = node.layer;
            record.sceneMask = node.sceneCullingMask;
            record.cullFlags = node.flags;
            if (!IsCasterVisible(prepared.casterContext, record) ||
                !CasterWithinLayerDistance(prepared.casterContext, record, b) ||
                !CasterInShadowCullDistance(prepared.casterContext, record, b))
                continue;
            // Packs the indices of survivors in ascending order: if 3, 7 and 8 pass, they land in
            // slots 0, 1 and 2.
            visible[size_t(count++)] = int32_t(i);
            lo = Min(lo, b.m_Center - b.m_Extent);
            hi = Max(hi, b.m_Center + b.m_Extent);
        }
        benchmark::DoNotOptimize(visible.data());
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        // Together with the lines above, this forces the index writes to be carried out although
        // nothing reads them.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCasterLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::vector<ShadowCasterSortRecord> SortInput()
{
    // The fixed seed gives both sort benchmarks the same records, though each makes its own copy.
    std::mt19937_64 random(177);
    std::vector<ShadowCasterSortRecord> records(kSortRecords);
    for (int i = 0; i < kSortRecords; ++i)
        records[size_t(i)] = ShadowCasterSortRecord{
            MakeShadowCasterSortKey(float(random() % 1000) / 1000.0f, false, 0, uint32_t(random() % 4), 0,
                                    uint32_t(random() % 32), random() % 8 == 0),
            i, i};
    return records;
}

void BM_CasterChunkSort(benchmark::State& state)
{
    const std::vector<ShadowCasterSortRecord> input = SortInput();
    std::vector<ShadowCasterSortRecord> records;
    for (auto _ : state)
    {
        // Restores the unsorted order, since the sort works in place and later passes would
        // otherwise get sorted input. The copy is timed, but std::sort's loop pays for it too.
        records = input;
        SortShadowCasterRecords(records.data(), records.size());
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_CasterChunkSort)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StdSortCasterKeys(benchmark::State& state)
{
    const std::vector<ShadowCasterSortRecord> input = SortInput();
    std::vector<ShadowCasterSortRecord> records;
    for (auto _ : state)
    {
        records = input;
        // Compares keys alone and is not stable, so records with equal keys may end up in any
        // order.
        std::sort(records.begin(), records.end(),
                  [](const ShadowCasterSortRecord& a, const ShadowCasterSortRecord& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_StdSortCasterKeys)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nShadow casters / plain loops:\n");
    // The strings carry the suffixes added by Arg and UseRealTime, so a different worker count has
    // to be changed here as well.
    bench::PrintRatio(times, "ScheduleCasterCulling, 4 workers (target 0.5)", "BM_ScheduleCasterCulling/4/real_time",
                      "BM_PlainCasterLoop/real_time");
    bench::PrintRatio(times, "DrawCasterChunk sort (target 1.1)", "BM_CasterChunkSort/real_time",
                      "BM_StdSortCasterKeys/real_time");
}
} // namespace

int main(int argc, char** argv)
{
    // The object model and class hooks are needed before the first benchmark creates the light.
    // The job queue is left to the culling benchmark.
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
