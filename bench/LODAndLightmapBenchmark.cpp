// The camera's LOD selection over 10,000 groups against a hand loop doing
// the same metric and ratio walk, and the unload's lightmap-index shift over
// 10,000 renderers against a plain loop over an index array.
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/LODGroup.h"
#include "Runtime/Graphics/LODGroupManager.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "bench/BenchmarkSupport.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kGroups = 10000;
constexpr int kRenderers = 10000;

// Fake time in seconds, read by the manager through Clock and moved forward by BM_ComputeCameraLOD
// alone, so results don't depend on real time.
double s_Now = 0.0;
double Clock()
{
    return s_Now;
}

// Groups on a line away from the camera, four levels each, no fades.
struct LODScene
{
    LODScene()
    {
        group = static_cast<LODGroup*>(
            CreateObjectFromType(&TypeRecords::LODGroup, 0, kMemBaseObject, kCreateObjectDefault));
        LODLevel levels[4];
        const float heights[4] = {0.6f, 0.3f, 0.1f, 0.02f};
        for (int i = 0; i < 4; ++i)
            levels[i].screenRelativeTransitionHeight = heights[i];
        group->SetLODs(levels, 4);
        manager.SetClock(&Clock);
        for (int i = 0; i < kGroups; ++i)
        {
            // Every record is added from the same LODGroup and differs only in its reference
            // point. The division is integer, so i = 250 lands at (50, 0, 2) and the points fill a
            // 100 by 100 grid.
            const uint32_t index = manager.AddGroup(*group);
            manager.UpdateGroupRecord(index, *group, Vector3f(float(i % 100), 0.0f, float(i / 100)), 1.0f);
        }
    }

    LODGroupManager manager{kMemRenderer, -1, -1};
    LODGroup* group = nullptr;
    // BM_ComputeCameraLOD passes this int's address as a Camera reference; no Camera is
    // constructed. It lives in the static scene, so the address is the same on every iteration.
    int cameraKey = 0;
};

LODScene& Scene()
{
    // Built on the first call rather than at program start, because the constructor creates an
    // object and main must run StartObjectModel first. Both LOD benchmarks then share the same
    // records.
    static LODScene scene;
    return scene;
}

void BM_ComputeCameraLOD(benchmark::State& state)
{
    LODScene& scene = Scene();
    Camera& camera = *reinterpret_cast<Camera*>(&scene.cameraKey);
    LODCameraInput input;
    input.position = Vector3f(50.0f, 2.0f, -5.0f);
    for (auto _ : state)
    {
        // The clock moves before the call, so no two iterations run at the same time value.
        s_Now += 1.0;
        const LODCameraSelection selection = scene.manager.ComputeCameraLOD(input, camera, 0.0f);
        benchmark::DoNotOptimize(selection.masks);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeCameraLOD)->Unit(benchmark::kMicrosecond);

// The same metric and walk over plain arrays: the reference.
void BM_HandLODLoop(benchmark::State& state)
{
    LODScene& scene = Scene();
    const dynamic_array<LODGroupRecord>& records = scene.manager.GetRecords();
    std::vector<uint8_t> masks(records.size());
    std::vector<float> fades(records.size());
    const Vector3f position(50.0f, 2.0f, -5.0f);
    for (auto _ : state)
    {
        // A 60 degree field of view: the angle comes to about 0.5236 radians, its tangent to
        // 0.5774, and c to about 1.1547.
        const float c = float(2.0 * std::tan(60.0 / 360.0 * 2.0 * 3.14159265358979 * 0.5));
        // Starts at record 1, so masks[0] and fades[0] keep the zeros they were constructed with.
        for (size_t r = 1; r < records.size(); ++r)
        {
            const LODGroupRecord& record = records[r];
            const Vector3f d = record.worldReferencePoint - position;
            // The metric is c times the distance. For a point at (50, 0, 0), d is (0, -2, 5), the
            // dot product is 29 and the metric is about 6.22.
            const float metric = std::sqrt(c * c * Dot(d, d));
            uint8_t mask = 0;
            if (metric < record.cullRatio)
            {
                uint32_t bit = 1;
                // The first level whose ratio exceeds the metric wins, so ratios have to rise with
                // the level. A match at level 2 gives mask 4; a metric at or past cullRatio leaves
                // the mask 0.
                for (uint32_t level = 0; level < record.levelCount; ++level, bit <<= 1)
                    if (metric < record.ratios[level])
                    {
                        mask = uint8_t(bit);
                        break;
                    }
            }
            masks[r] = mask;
            fades[r] = 0.0f;
        }
        benchmark::DoNotOptimize(masks.data());
        benchmark::DoNotOptimize(fades.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandLODLoop)->Unit(benchmark::kMicrosecond);

// Holds the same index values twice, in renderers and in plain arrays, so both shift benchmarks
// meet the same mix of indices.
struct RendererSet
{
    RendererSet()
    {
        for (int i = 0; i < kRenderers; ++i)
        {
            Renderer* renderer = static_cast<Renderer*>(
                CreateObjectFromType(&TypeRecords::MeshRenderer, 0, kMemBaseObject, kCreateObjectDefault));
            renderer->SetLightmapIndex(uint16_t(i % 100));
            // Every seventh renderer, starting with 0, gets 0xFFFF, which the plain loop's range
            // test passes over. Renderer 57 gets 7.
            renderer->SetRealtimeLightmapIndex(uint16_t(i % 7 == 0 ? 0xFFFF : i % 50));
            renderers.push_back(renderer);
            baked.push_back(uint16_t(i % 100));
            realtime.push_back(uint16_t(i % 7 == 0 ? 0xFFFF : i % 50));
        }
    }
    std::vector<Renderer*> renderers;
    std::vector<uint16_t> baked;
    std::vector<uint16_t> realtime;
};

RendererSet& Renderers()
{
    static RendererSet set;
    return set;
}

// Each iteration shifts down and back up by a count of 0 at the threshold:
// a shift of 0 keeps every index in range iteration after iteration.
void BM_UnloadShift(benchmark::State& state)
{
    RendererSet& set = Renderers();
    LightmapIndexShift shift;
    shift.bakedThreshold = 40;
    shift.bakedCount = 0;
    shift.realtimeThreshold = 20;
    shift.realtimeCount = 0;
    for (auto _ : state)
    {
        ShiftLightmapIndicesDown(set.renderers.data(), set.renderers.size(), shift);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UnloadShift)->Unit(benchmark::kMicrosecond);

void BM_PlainIndexShift(benchmark::State& state)
{
    RendererSet& set = Renderers();
    int32_t bakedThreshold = 40, bakedCount = 0, realtimeThreshold = 20, realtimeCount = 0;
    // Unknown to the compiler, as the engine function's are.
    benchmark::DoNotOptimize(bakedThreshold);
    benchmark::DoNotOptimize(bakedCount);
    benchmark::DoNotOptimize(realtimeThreshold);
    benchmark::DoNotOptimize(realtimeCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < set.baked.size(); ++i)
        {
            const uint16_t b = set.baked[i];
            // Values 0xFFFE and 0xFFFF are excluded first; otherwise they would pass the threshold
            // test and be shifted like real indices. With threshold 40, indices 40 to 99 take the
            // store.
            if (b < 0xFFFE && int32_t(b) >= bakedThreshold)
                set.baked[i] = uint16_t(b - bakedCount);
            const uint16_t r = set.realtime[i];
            if (r < 0xFFFE && int32_t(r) >= realtimeThreshold)
                set.realtime[i] = uint16_t(r - realtimeCount);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainIndexShift)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The last two arguments must match the registered benchmark names.
    bench::PrintRatio(times, "camera LOD / hand loop (<= 1.2)", "BM_ComputeCameraLOD", "BM_HandLODLoop");
    bench::PrintRatio(times, "unload shift / plain index loop (<= 1.5)", "BM_UnloadShift", "BM_PlainIndexShift");
}
} // namespace

int main(int argc, char** argv)
{
    // Has to come before the benchmarks run, since their scenes create objects on first use.
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
