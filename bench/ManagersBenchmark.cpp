// A delayed-call pass that runs 64 due calls while many more wait for later
// (its cost should not grow with the waiting calls), and a behaviour
// manager's update pass over 10,000 behaviours beside a plain loop of the
// same virtual calls. Beside those, the manager's lists walked alone, the
// same calls in the same order without the pass's two moves of each node:
// what the intrusive lists cost by themselves.

#include "Runtime/Core/Behaviour.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kDueCalls = 64;
constexpr int kBehaviours = 10000;

DelayedCallManager* s_Calls = nullptr;
int32_t s_OwnerID = 0;

// Comes back in the next pass.
bool Requeue(Object*, void*)
{
    s_Calls->CallDelayed(&Requeue, s_OwnerID, nullptr, nullptr, kRunDynamicFrameRate, -1.0f, 0.0f);
    return false;
}

bool Never(Object*, void*)
{
    return false;
}

void BM_DelayedCallPass(benchmark::State& state)
{
    Object* owner = CreateObjectFromType(&TypeRecords::PreloadData, 0, kMemBaseObject, kCreateObjectDefault);
    s_OwnerID = owner->GetInstanceID();
    s_Calls = static_cast<DelayedCallManager*>(
        CreateObjectFromType(&TypeRecords::DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    for (int64_t i = 0; i < state.range(0); ++i)
        s_Calls->CallDelayed(&Never, s_OwnerID, nullptr, nullptr, kRunDynamicFrameRate, 1000.0f + i * 0.001f, 0.0f);
    for (int i = 0; i < kDueCalls; ++i)
        s_Calls->CallDelayed(&Requeue, s_OwnerID, nullptr, nullptr, kRunDynamicFrameRate, -1.0f, 0.0f);
    // The first pass only moves the calls behind the waiting ones' time stamps.
    s_Calls->Update(kRunDynamicFrameRate);
    for (auto _ : state)
        s_Calls->Update(kRunDynamicFrameRate);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDueCalls);
    DestroySingleObject(s_Calls);
    DestroySingleObject(owner);
}
BENCHMARK(BM_DelayedCallPass)->Arg(1000)->Arg(100000);

class BenchBehaviour : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

public:
    BenchBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), node(this) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void Update() override { benchmark::DoNotOptimize(++counter); }

    BehaviourListNode node;
    int counter = 0;
};

std::vector<BenchBehaviour*>& GetBehaviours()
{
    static std::vector<BenchBehaviour*> behaviours = []
    {
        std::vector<BenchBehaviour*> created;
        for (int i = 0; i < kBehaviours; ++i)
            created.push_back(static_cast<BenchBehaviour*>(
                Object::AllocateInstanceID(ProduceObject<BenchBehaviour>(kMemBaseObject, kCreateObjectDefault))));
        return created;
    }();
    return behaviours;
}

void BM_BehaviourManagerPass(benchmark::State& state)
{
    BehaviourManager manager;
    std::vector<BenchBehaviour*>& behaviours = GetBehaviours();
    // Spread over a few execution orders, as scripts with ordering settings are.
    for (size_t i = 0; i < behaviours.size(); ++i)
        manager.AddBehaviour(behaviours[i]->node, static_cast<int32_t>(i % 4) * 100 - 100);
    for (auto _ : state)
        manager.Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
}
BENCHMARK(BM_BehaviourManagerPass);

void BM_ManagerListsWalkedAlone(benchmark::State& state)
{
    BehaviourManager manager;
    std::vector<BenchBehaviour*>& behaviours = GetBehaviours();
    for (size_t i = 0; i < behaviours.size(); ++i)
        manager.AddBehaviour(behaviours[i]->node, static_cast<int32_t>(i % 4) * 100 - 100);
    manager.Update();
    // The first behaviour of each execution order leads its list; the list's
    // sentinel has no owner.
    for (auto _ : state)
        for (size_t first = 0; first < 4; ++first)
            for (BehaviourListNode* node = &behaviours[first]->node; node->GetOwner() != nullptr;
                 node = node->GetNext())
                node->GetOwner()->Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
}
BENCHMARK(BM_ManagerListsWalkedAlone);

void BM_PlainVirtualLoop(benchmark::State& state)
{
    std::vector<BenchBehaviour*>& behaviours = GetBehaviours();
    std::vector<Behaviour*> plain(behaviours.begin(), behaviours.end());
    for (auto _ : state)
        for (Behaviour* behaviour : plain)
            behaviour->Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
}
BENCHMARK(BM_PlainVirtualLoop);

// The ratios that matter.
void PrintRatios(const bench::RunTimes& times)
{
    const double few = times["BM_DelayedCallPass/1000"];
    const double many = times["BM_DelayedCallPass/100000"];
    if (few > 0.0 && many > 0.0)
        std::printf("Delayed-call pass with 100000 / 1000 waiting calls = %.2f\n", many / few);
    const double pass = times["BM_BehaviourManagerPass"];
    const double plain = times["BM_PlainVirtualLoop"];
    if (pass > 0.0 && plain > 0.0)
    {
        std::printf("Behaviour pass / plain virtual loop = %.2f (target <= 2; %.1f ns vs %.1f ns per behaviour)\n",
                    pass / plain, pass / kBehaviours, plain / kBehaviours);
        const double walk = times["BM_ManagerListsWalkedAlone"];
        if (walk > 0.0)
            std::printf("its lists walked alone / plain virtual loop = %.2f (%.1f ns per behaviour)\n", walk / plain,
                        walk / kBehaviours);
    }
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
