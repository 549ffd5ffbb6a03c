// The render group manager's frame (sort records of the top-level groups)
// against a hand-written loop that writes the same records.

#include "bench/BenchmarkSupport.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RendererGroup.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Platform/iOS/RenderGroupManager.h"

#include <cstdio>
#include <vector>

namespace
{
// The heading in PrintRatios spells out 1,000 groups and 10,000 renderers, so it must change along
// with these two constants.
constexpr int kGroups = 1000;
constexpr int kRenderersPerGroup = 10;

// Filled once by BuildScene and read by the hand-written loop. The objects stay alive until the
// process ends.
std::vector<GameObject*> s_Groups;

// Returns false if an object cannot be created or the manager ends up with a different number of
// groups, since the two loops would then not write the same number of records.
bool BuildScene()
{
    if (GetRenderGroupManager() == nullptr)
        CreateRenderGroupManager();
    for (int g = 0; g < kGroups; ++g)
    {
        // The null pointer ends the list of component names.
        GameObject* group = CreateGameObject("Group", "Transform", "RendererGroup", nullptr);
        if (group == nullptr)
            return false;
        group->GetTransformPtr()->SetPosition(Vector3f(float(g), float(g % 7), 0.0f));
        // The first value runs from -5 to 5 and the second from 0 to 2, so the keys differ between
        // neighbours. Group 13 gets -3 and 1.
        group->QueryComponent<RendererGroup>()->SetSortingValue(int16_t(g % 11 - 5), int16_t(g % 3));
        for (int r = 0; r < kRenderersPerGroup; ++r)
        {
            GameObject* child = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
            if (child == nullptr)
                return false;
            child->GetTransformPtr()->SetParent(group->GetTransformPtr(), false);
        }
        s_Groups.push_back(group);
    }
    // The groups' first updates write their renderers once.
    GetRenderGroupManager()->FrameUpdate();
    return GetRenderGroupManager()->GetGroups().size() == size_t(kGroups);
}

void BM_RenderGroupFrameUpdate(benchmark::State& state)
{
    // Nothing in the scene changes between passes, so this times the steady state; BuildScene has
    // already run the first update.
    RenderGroupManager& manager = *GetRenderGroupManager();
    for (auto _ : state)
    {
        manager.FrameUpdate();
        benchmark::DoNotOptimize(manager.GetSortRecords().data());
    }
}
BENCHMARK(BM_RenderGroupFrameUpdate)->Unit(benchmark::kMicrosecond);

// The same records straight from the groups' transforms and values.
void BM_HandWrittenRecords(benchmark::State& state)
{
    dynamic_array<RenderGroupSortRecord> records(kMemTempAlloc);
    // The memory can start uninitialised because the loop writes each record's position, scale and
    // key before anything reads them.
    records.resize_uninitialized(s_Groups.size());
    // The pointers are collected up front so that component lookups stay out of the timed loop.
    std::vector<std::pair<Transform*, RendererGroup*>> groups;
    for (GameObject* g : s_Groups)
        groups.emplace_back(g->GetTransformPtr(), g->QueryComponent<RendererGroup>());
    for (auto _ : state)
    {
        for (size_t i = 0; i < groups.size(); ++i)
        {
            const Vector3f p = groups[i].first->GetPosition();
            RenderGroupSortRecord& record = records[i];
            record.position[0] = p.x;
            record.position[1] = p.y;
            record.position[2] = p.z;
            // A constant will do, since BuildScene gives the groups no scale.
            record.scale[0] = record.scale[1] = record.scale[2] = 1.0f;
            record.sortKey = RenderGroupSortKey(groups[i].second->GetSortingValue());
        }
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_HandWrittenRecords)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nRender group frame update / hand-written loop (1,000 groups, 10,000 renderers):\n");
    bench::PrintRatio(times, "sort records (target at most 1.5)", "BM_RenderGroupFrameUpdate", "BM_HandWrittenRecords");
}
} // namespace

// The scene is built once, before any benchmark runs. If that fails, the program exits with 1 and
// prints no timings.
int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    if (!BuildScene())
    {
        std::fprintf(stderr, "the render group scene did not build\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
