// The 2D solver's small-object allocator and its broad-phase tree:
// allocation and release of contact-sized blocks from s2BlockAllocator beside
// glibc's malloc and free, and 10,000 ray casts through a tree of 10,000 fat
// boxes beside a linear scan of the same boxes. Prints both ratios.

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2DynamicTree.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// Blocks alive at the same time: each iteration allocates the whole batch, 208,000 bytes, before
// it releases the first block.
constexpr int kBatch = 1000;
// About what a contact with its two-point manifold takes.
constexpr int32_t kContactSize = 208;
constexpr int kBoxes = 10000;
constexpr int kRays = 10000;

// The order in which a batch is released: shuffled, as contacts end.
const std::vector<int>& ReleaseOrder()
{
    // Built on the first call and then shared, so both allocators release in the same order. Each
    // benchmark fetches it before its timed loop, which keeps the shuffle out of the times.
    static const std::vector<int> order = []
    {
        std::vector<int> result(kBatch);
        for (int i = 0; i < kBatch; ++i)
            result[i] = i;
        std::shuffle(result.begin(), result.end(), std::mt19937(3));
        return result;
    }();
    return order;
}

void BM_BlockAllocator(benchmark::State& state)
{
    // Lives across the iterations, so from the second one on it serves requests after a whole
    // batch has been given back, as the heap does in BM_Malloc.
    s2BlockAllocator allocator;
    const std::vector<int>& order = ReleaseOrder();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            blocks[i] = allocator.Allocate(kContactSize);
            // Touches the far end of the block. BM_Malloc does the same, so the cost of reaching
            // the memory is in both times.
            static_cast<char*>(blocks[i])[kContactSize - 1] = 1;
        }
        for (int i : order)
            allocator.Free(blocks[i], kContactSize);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BlockAllocator);

void BM_Malloc(benchmark::State& state)
{
    const std::vector<int>& order = ReleaseOrder();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            blocks[i] = malloc(kContactSize);
            static_cast<char*>(blocks[i])[kContactSize - 1] = 1;
        }
        for (int i : order)
            free(blocks[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Malloc);

// The fraction at which the segment enters the box, or a value above
// maxFraction for a miss.
float RayBoxFraction(const s2RayCastInput& input, const s2AABB& box)
{
    // Cuts the segment down to the part inside the box's x range and then its y range. From (0,0)
    // to (10,0) against a box from (4,-1) to (6,1), x leaves 0.4 to 0.6 and y changes nothing, so
    // the result is 0.4. A start inside the box gives 0, since tMin begins there.
    const s2Vec2 d = input.p2 - input.p1;
    float tMin = 0.0f;
    float tMax = input.maxFraction;
    const float p[2] = {input.p1.x, input.p1.y};
    const float dir[2] = {d.x, d.y};
    const float lo[2] = {box.lowerBound.x, box.lowerBound.y};
    const float hi[2] = {box.upperBound.x, box.upperBound.y};
    for (int axis = 0; axis < 2; ++axis)
    {
        // A segment parallel to this axis cannot be divided by its zero length. It either lies
        // between the two sides all along, and this axis sets no limit, or misses the box. The 2.0
        // for a miss is above the rays' maxFraction of 1.
        if (dir[axis] == 0.0f)
        {
            if (p[axis] < lo[axis] || p[axis] > hi[axis])
                return 2.0f;
            continue;
        }
        float t1 = (lo[axis] - p[axis]) / dir[axis];
        float t2 = (hi[axis] - p[axis]) / dir[axis];
        // A ray running towards lower coordinates meets the upper side first: from 10 to 0 against
        // 4 to 6, t1 is 0.6 and t2 is 0.4.
        if (t1 > t2)
            std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        // Equal values pass, so touching a corner counts as a hit. As tMax starts at maxFraction,
        // a box entered beyond it is a miss as well.
        if (tMin > tMax)
            return 2.0f;
    }
    return tMin;
}

struct Scene
{
    Scene()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> position(0.0f, 1000.0f);
        std::uniform_real_distribution<float> size(0.5f, 3.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831855f);
        for (int i = 0; i < kBoxes; ++i)
        {
            s2AABB box;
            box.lowerBound = s2Vec2(position(random), position(random));
            box.upperBound = box.lowerBound + s2Vec2(size(random), size(random));
            const int32_t id = tree.CreateProxy(box, nullptr);
            // Keeps the box as the tree stores it, not the one passed in, so that the linear scan
            // tests exactly what the tree's callback tests.
            fatBoxes.push_back(tree.GetFatAABB(id));
        }
        for (int i = 0; i < kRays; ++i)
        {
            s2RayCastInput ray;
            ray.p1 = s2Vec2(position(random), position(random));
            const float a = angle(random);
            ray.p2 = ray.p1 + 50.0f * s2Vec2(std::cos(a), std::sin(a));
            // The whole 50-unit segment counts, so a fraction of 0.4 is a hit 20 units from the
            // start.
            ray.maxFraction = 1.0f;
            rays.push_back(ray);
        }
    }

    s2DynamicTree tree;
    std::vector<s2AABB> fatBoxes;
    std::vector<s2RayCastInput> rays;
};

Scene& GetScene()
{
    // Built on the first call from a benchmark, hence after main has started the memory manager; a
    // global object would be built before main.
    static Scene scene;
    return scene;
}

// Keeps the closest box the ray enters.
struct ClosestHit
{
    float RayCastCallback(const s2RayCastInput& input, int32_t id)
    {
        const float fraction = RayBoxFraction(input, tree->GetFatAABB(id));
        // A miss hands back the current limit and leaves the ray as long as it was; a hit hands
        // back its own fraction to shorten it. After a hit at 0.4, a box entered at 0.7 is a miss.
        // That is why closest can be overwritten without a comparison.
        if (fraction > input.maxFraction)
            return input.maxFraction;
        closest = fraction;
        return fraction;
    }

    const s2DynamicTree* tree;
    float closest;
};

float CastThroughTree(const Scene& scene, const s2RayCastInput& ray)
{
    ClosestHit hit{&scene.tree, 2.0f};
    scene.tree.RayCast(&hit, ray);
    return hit.closest;
}

float CastLinearly(const Scene& scene, const s2RayCastInput& ray)
{
    // A copy that shrinks with each hit, following the same rule as ClosestHit, with the same 2.0
    // when nothing is hit.
    s2RayCastInput clipped = ray;
    float closest = 2.0f;
    for (const s2AABB& box : scene.fatBoxes)
    {
        const float fraction = RayBoxFraction(clipped, box);
        if (fraction <= clipped.maxFraction)
        {
            closest = fraction;
            clipped.maxFraction = fraction;
        }
    }
    return closest;
}

template <float (*Cast)(const Scene&, const s2RayCastInput&)> void RayCasts(benchmark::State& state)
{
    const Scene& scene = GetScene();
    // Both ways find the same closest hits.
    for (int i = 0; i < 100; ++i)
    {
        // Exact comparison of floats works here: both ways call RayBoxFraction on the same boxes,
        // and the entry fraction it returns does not depend on the current maxFraction. The order
        // in which boxes are visited therefore does not change the minimum. The check and the
        // building of the scene come before the timed loop.
        if (CastThroughTree(scene, scene.rays[i]) != CastLinearly(scene, scene.rays[i]))
        {
            state.SkipWithError("tree and linear scan disagree");
            return;
        }
    }
    for (auto _ : state)
    {
        // Using every result keeps the compiler from dropping the casts; a miss adds 2.0.
        float sum = 0.0f;
        for (const s2RayCastInput& ray : scene.rays)
            sum += Cast(scene, ray);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
// PrintRatios looks the times up by these given names, so the two places must agree.
BENCHMARK_TEMPLATE(RayCasts, CastThroughTree)->Name("BM_RayCastTree")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RayCasts, CastLinearly)->Name("BM_RayCastLinear")->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    printf("\nRatios (lower is better):\n");
    const double block = times["BM_BlockAllocator"];
    const double heap = times["BM_Malloc"];
    // Both times must be above zero, which also keeps the division valid.
    if (block > 0.0 && heap > 0.0)
        printf("  block allocator / malloc+free : %.3f (target <= 0.5)\n", block / heap);
    const double tree = times["BM_RayCastTree"];
    const double linear = times["BM_RayCastLinear"];
    if (tree > 0.0 && linear > 0.0)
        printf("  tree ray casts / linear scan  : %.4f (target <= 0.1)\n", tree / linear);
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
