/*
 * Times world position reads on a three-level tree of transforms, once with every local position
 * changed beforehand and once with the reads alone. Both benchmarks build their own tree on first
 * use and keep it for later runs, so neither disturbs the other's. The tree is built through the
 * object model, which main must start before any benchmark runs. Results are reported per element
 * as well as per iteration.
 */
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformSpace.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kChildren = 99;
constexpr int kGrandchildren = 100;
// 1 + 99 + 99 * 100 = 10,000.
constexpr int kElements = 1 + kChildren + kChildren * kGrandchildren;

Transform& NewTransform()
{
    GameObject* gameObject = static_cast<GameObject*>(
        CreateObjectFromType(&TypeRecords::GameObject, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    Transform* transform =
        static_cast<Transform*>(CreateObjectFromType(&TypeRecords::Transform, 0, kMemBaseObject, kCreateObjectDefault));
    transform->Reset();
    gameObject->AddComponentNoAttach(transform);
    return *transform;
}

// Both directions are set by hand, the child list and the father pointer; setting one alone would
// leave the tree inconsistent.
void Link(Transform& parent, Transform& child)
{
    parent.GetChildrenInternal().push_back(&child);
    child.SetFatherInternal(&parent);
}

// A root, 99 children and 100 grandchildren under each: 10,000 elements in
// one hierarchy, in depth-first order.
std::vector<Transform*> BuildTree()
{
    std::vector<Transform*> transforms;
    transforms.reserve(kElements);
    Transform& root = NewTransform();
    transforms.push_back(&root);
    for (int i = 0; i < kChildren; ++i)
    {
        Transform& child = NewTransform();
        Link(root, child);
        transforms.push_back(&child);
        for (int j = 0; j < kGrandchildren; ++j)
        {
            Transform& grandchild = NewTransform();
            Link(child, grandchild);
            transforms.push_back(&grandchild);
        }
    }
    // Called on the root once, after every link is in place.
    root.AfterLoad(3);
    return transforms;
}

// Inverted rate of kElements / 1e9 per iteration: nanoseconds per element.
benchmark::Counter NanosecondsPerTransform()
{
    // The value is 10,000 / 1e9 = 0.00001 per iteration. An iteration of 50 microseconds gives
    // 0.00005 / 0.00001 = 5 nanoseconds per element.
    return benchmark::Counter(double(kElements) / 1e9,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each frame sets every local position (a new value, so every set marks and
// announces) and then reads every world position.
void BM_SetLocalPositionsThenReadWorldPositions(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static keeps tree building to the first call, outside the timed loop.
    static std::vector<Transform*> transforms = BuildTree();
    float frame = 0.0f;
    for (auto _ : state)
    {
        frame += 1.0f;
        for (size_t i = 0; i < transforms.size(); ++i)
            transforms[i]->SetLocalPositionAndNotify(Vector3f(frame, float(i & 15), 0.5f));
        Vector3f sum(0, 0, 0);
        for (Transform* transform : transforms)
            sum += transform->GetPosition();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
    state.counters["ns_per_transform"] = NanosecondsPerTransform();
}
BENCHMARK(BM_SetLocalPositionsThenReadWorldPositions)->Unit(benchmark::kMicrosecond);

// The world reads alone, over the hierarchy's arrays.
void BM_ReadWorldPositions(benchmark::State& state)
{
    static std::vector<Transform*> transforms = BuildTree();
    // Elements are addressed by index from 0 to kElements - 1, so the tree must keep exactly that
    // many elements in this one hierarchy.
    const TransformHierarchy& hierarchy = *transforms[0]->GetHierarchy();
    for (auto _ : state)
    {
        Vector3f sum(0, 0, 0);
        for (int i = 0; i < kElements; ++i)
            sum += GetWorldPosition(hierarchy, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
    state.counters["ns_per_transform"] = NanosecondsPerTransform();
}
BENCHMARK(BM_ReadWorldPositions)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Must precede the benchmarks, whose static trees create objects on first use.
    bench::StartObjectModel();
    bench::RunClassHooks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
