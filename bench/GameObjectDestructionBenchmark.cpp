// Main-thread time to destroy a hierarchy of 10,001 game objects (a root,
// 100 children with 99 children each): through DestroyGameObjectHierarchy
// with the deletion thread freeing the objects, beside the same steps
// (deactivate, mark, detach) with DestroySingleObject object by object on the
// main thread. The ratio is the first over the second.

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Player/BatchDelete.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
// Builds the same tree of objects for each round and times two ways of tearing it down.
// MakeHierarchy runs with the clock paused in both benchmarks. One then hands the root to the
// engine's hierarchy call while the deletion thread runs; the other walks the tree itself, first
// to mark it, then to list it, and deletes from the list. The tree has 1 + 100 + 100 * 99 = 10,001
// objects.
constexpr int kChildren = 100;
constexpr int kGrandchildren = 99;
constexpr int kRounds = 10;

GameObject& MakeHierarchy()
{
    GameObject& root = *CreateGameObject("Root", "Transform", nullptr);
    for (int i = 0; i < kChildren; ++i)
    {
        GameObject& child = *CreateGameObject("Child", "Transform", nullptr);
        child.GetTransformPtr()->SetParent(root.GetTransformPtr(), false);
        for (int j = 0; j < kGrandchildren; ++j)
            CreateGameObject("Leaf", "Transform", nullptr)
                ->GetTransformPtr()
                ->SetParent(child.GetTransformPtr(), false);
    }
    return root;
}

// Marks an object before it descends, so a parent is already marked when its children are reached.
void MarkParentsFirst(GameObject& gameObject)
{
    gameObject.MarkForDestroy();
    Transform& transform = *gameObject.GetTransformPtr();
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        MarkParentsFirst(transform.GetChild(i).GetGameObject());
}

// Lists children before their parent and components before the object that owns them. The walk
// needs live transforms, which is why it finishes before the first object is deleted.
void CollectChildrenFirst(GameObject& gameObject, std::vector<Object*>& out)
{
    Transform& transform = *gameObject.GetTransformPtr();
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectChildrenFirst(transform.GetChild(i).GetGameObject(), out);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        out.push_back(gameObject.GetComponentPtrAtIndex(i));
    out.push_back(&gameObject);
}

void BM_DestroyHierarchyWithDeletionThread(benchmark::State& state)
{
    // The thread has to run before the first hierarchy is destroyed. It is stopped after the loop,
    // so what it still has to do then does not count.
    CreateBatchDeleteThread();
    for (auto _ : state)
    {
        state.PauseTiming();
        GameObject& root = MakeHierarchy();
        state.ResumeTiming();
        DestroyGameObjectHierarchy(root);
    }
    StopBatchDeleteThread();
}
// A fixed iteration count adds "/iterations:10" to the reported name. PrintRatios spells that
// suffix out, so a change of kRounds must be made there too.
BENCHMARK(BM_DestroyHierarchyWithDeletionThread)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

void BM_DestroySingleObjects(benchmark::State& state)
{
    std::vector<Object*> objects;
    for (auto _ : state)
    {
        state.PauseTiming();
        GameObject& root = MakeHierarchy();
        // Clearing keeps the capacity, so growing the list costs time in the first round and
        // hardly any later.
        objects.clear();
        state.ResumeTiming();
        root.Deactivate(kWillDestroyGameObjectDeactivate);
        MarkParentsFirst(root);
        root.GetTransformPtr()->RemoveFromParent(1);
        CollectChildrenFirst(root, objects);
        for (Object* object : objects)
            DestroySingleObject(object);
    }
}
BENCHMARK(BM_DestroySingleObjects)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nMain-thread time, batched / one by one (target below 1):\n");
    bench::PrintRatio(times, "destroy 10,001 game objects", "BM_DestroyHierarchyWithDeletionThread/iterations:10",
                      "BM_DestroySingleObjects/iterations:10");
}
} // namespace

int main(int argc, char** argv)
{
    // The object model must stand before the class hooks run, and both before a benchmark creates
    // its first game object.
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
