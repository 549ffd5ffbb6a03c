// Instantiates a hierarchy of 100 game objects (a root, 9 children with 10
// children each) 1,000 times, and prints the time per copied game object.

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Instantiate/Instantiate.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kChildren = 9;
constexpr int kGrandchildren = 10;
// 1 + 9 + 9 * 10 = 100, the divisor that turns a time per copy into a time per game object.
constexpr int kObjects = 1 + kChildren + kChildren * kGrandchildren;
constexpr int kInstances = 1000;

// A null parent makes a root. The position is set after parenting, so it is relative to the
// parent: with the root at (1, 2, 3), a leaf ends up at (3, 6, 9) in the world.
GameObject& MakeChild(const std::string& name, Transform* parent)
{
    GameObject* gameObject = CreateGameObject(name.c_str(), "Transform", nullptr);
    if (parent != nullptr)
        gameObject->GetTransformPtr()->SetParent(parent, false);
    gameObject->GetTransformPtr()->SetLocalPositionAndNotify(Vector3f(1.0f, 2.0f, 3.0f));
    return *gameObject;
}

// Built on the first call and reused, so each iteration copies the same source. It must not be
// called before main has started the object model.
GameObject& GetSourceHierarchy()
{
    static GameObject* root = []
    {
        GameObject& top = MakeChild("Root", nullptr);
        for (int i = 0; i < kChildren; ++i)
        {
            GameObject& child = MakeChild("Child" + std::to_string(i), top.GetTransformPtr());
            for (int j = 0; j < kGrandchildren; ++j)
                MakeChild("Leaf" + std::to_string(j), child.GetTransformPtr());
        }
        return &top;
    }();
    return *root;
}

void BM_InstantiateHierarchy(benchmark::State& state)
{
    GameObject& source = GetSourceHierarchy();
    const Vector3f position(4.0f, 5.0f, 6.0f);
    for (auto _ : state)
    {
        Object* copy = InstantiateObject(source, position, Quaternionf::identity);
        // Destroying the copy is left out of the time, yet done every iteration, so that copies
        // don't pile up.
        state.PauseTiming();
        DestroyObjectChecked(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_InstantiateHierarchy)->Iterations(kInstances)->Unit(benchmark::kMicrosecond);

// Adds a per-object line below the usual console table. The adjusted times are per iteration in
// the benchmark's own unit, so the printed word "microseconds" holds only while the registration
// asks for that unit. An iteration of 250 microseconds is reported as 2.5 per object.
class PerObjectReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.iterations > 0)
                std::printf(
                    "Instantiate: %.3f microseconds per object (%.3f of CPU time; %d objects, %lld instances)\n",
                    run.GetAdjustedRealTime() / kObjects, run.GetAdjustedCPUTime() / kObjects, kObjects,
                    static_cast<long long>(run.iterations));
    }
};
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    PerObjectReporter reporter;
    return bench::RunBenchmarks(argc, argv, &reporter);
}
