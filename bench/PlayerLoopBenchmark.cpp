// One player-loop frame with N behaviours whose updates do nothing (N = 0,
// 1,000, 10,000), beside a plain function making the same calls in the same
// order without the phase table. The per-frame overhead of the table (one
// indirect call per filled slot, one test per empty one) and the ratio are
// printed; the target is a ratio of 1.1 or less at N = 1,000.

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Input/GUIEventManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Frame indexes the pool by its count without a bounds check, so this must be at least the largest
// Arg registered below.
constexpr int kMaxBehaviours = 10000;
constexpr double kFrameInterval = 1.0 / 30.0;

// Clock in seconds that the time manager reads. Both benchmarks advance it and nothing sets it
// back, so a later Frame starts from where the last one stopped.
double s_Now = 0.0;

// Every update is empty, so a frame's time is the cost of reaching the behaviours, not of work
// inside them.
class IdleBehaviour : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

public:
    IdleBehaviour(MemLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), updateNode(this), fixedNode(this), lateNode(this)
    {
    }
    // Frame links and unlinks the nodes itself, so these two have nothing to do.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void Update() override {}
    void FixedUpdate() override {}
    void LateUpdate() override {}

    // A behaviour sits in three managers' lists at once, so it needs a separate node for each.
    BehaviourListNode updateNode;
    BehaviourListNode fixedNode;
    BehaviourListNode lateNode;
};

// Built on the first call and shared by every later run. The objects outlive each Frame, which is
// why a Frame has to unlink their nodes when it ends.
std::vector<IdleBehaviour*>& Behaviours()
{
    static std::vector<IdleBehaviour*> behaviours = []
    {
        std::vector<IdleBehaviour*> made;
        for (int i = 0; i < kMaxBehaviours; ++i)
            made.push_back(static_cast<IdleBehaviour*>(
                Object::AllocateInstanceID(ProduceObject<IdleBehaviour>(kMemBaseObject, kCreateObjectDefault))));
        return made;
    }();
    return behaviours;
}

// Creates a manager by its type, resets it and only then puts it in the slot. The Frame destructor
// finds it again through that slot to destroy it.
template <class T> T* InstallManager(int32_t slot)
{
    T* manager = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetGameManager(slot, manager);
    return manager;
}

// The frame's managers with a clock that moves on one 30 Hz tick per frame,
// and the first N behaviours in the three behaviour managers.
class Frame
{
public:
    explicit Frame(int count) : m_Count(count)
    {
        InstallManager<InputManager>(kManagerInputManager);
        InstallManager<DelayedCallManager>(kManagerDelayedCallManager);
        TimeManager* time = InstallManager<TimeManager>(kManagerTimeManager);
        // Installed before ResetTime, so the reset already happens under the benchmark's clock.
        // The lambda needs no capture because s_Now has static storage.
        TimeManager::SetTimeSource([] { return s_Now; });
        time->ResetTime(true);
        RegisterDefaultPlayerLoopCallbacks();
        std::vector<IdleBehaviour*>& behaviours = Behaviours();
        for (int i = 0; i < count; ++i)
        {
            GetBehaviourManager()->AddBehaviour(behaviours[i]->updateNode, 0);
            GetFixedBehaviourManager()->AddBehaviour(behaviours[i]->fixedNode, 0);
            GetLateBehaviourManager()->AddBehaviour(behaviours[i]->lateNode, 0);
        }
    }
    // Only the first m_Count behaviours were linked, so only those are unlinked. Google Benchmark
    // may call a benchmark function several times while it settles the iteration count, and the
    // next Frame adds the same nodes again.
    ~Frame()
    {
        std::vector<IdleBehaviour*>& behaviours = Behaviours();
        for (int i = 0; i < m_Count; ++i)
        {
            behaviours[i]->updateNode.RemoveFromList();
            behaviours[i]->fixedNode.RemoveFromList();
            behaviours[i]->lateNode.RemoveFromList();
        }
        for (int32_t slot : {kManagerInputManager, kManagerDelayedCallManager, kManagerTimeManager})
            DestroySingleObject(GetGameManager(slot));
        TimeManager::SetTimeSource(nullptr);
    }

private:
    int m_Count;
};

void RunDelayedCalls(int32_t mask)
{
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->Update(mask);
}

// What the table's default phases do with these managers, in their order,
// as plain calls.
void PlainFrame()
{
    GetTimeManager()->Update();
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->RunMainThreadCallbacks();
    GetInputManager()->InputUpdate();
    RunDelayedCalls(kRunStartupFrame);
    // Runs zero or more times per frame, as the time manager decides. Each step updates the fixed
    // behaviours first, then the fixed-rate delayed calls.
    while (GetTimeManager()->StepFixedTime())
    {
        GetFixedBehaviourManager()->Update();
        RunDelayedCalls(kRunFixedFrameRate);
    }
    // Nothing here uses the answer; DoNotOptimize keeps the call from being dropped.
    benchmark::DoNotOptimize(GetInputManager()->IsMouseUsed());
    GetBehaviourManager()->Update();
    RunDelayedCalls(kRunDynamicFrameRate);
    GetLateBehaviourManager()->Update();
    // The same mask runs twice per frame, once after Update and once after LateUpdate.
    RunDelayedCalls(kRunDynamicFrameRate);
    DeliverQueuedScriptMessages();
    RunDelayedCalls(kEndOfFrame);
    GetInputManager()->NextFrame();
    if (GUIEventManager* events = GetGUIEventManager())
        events->Clear();
    GetMemoryManager().FrameMaintenance(false);
}

void BM_PlayerLoopFrame(benchmark::State& state)
{
    Frame frame(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // Without this step time would stand still between frames. Both benchmarks do it inside
        // the timed loop, so its cost cancels out in the printed difference.
        s_Now += kFrameInterval;
        PlayerLoop();
    }
}
// The arguments must match the counts in PrintRatios, which looks runs up by name, such as
// BM_PlayerLoopFrame/1000.
BENCHMARK(BM_PlayerLoopFrame)->Arg(0)->Arg(1000)->Arg(10000);

void BM_PlainFrame(benchmark::State& state)
{
    Frame frame(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        s_Now += kFrameInterval;
        PlainFrame();
    }
}
BENCHMARK(BM_PlainFrame)->Arg(0)->Arg(1000)->Arg(10000);

void PrintRatios(const bench::RunTimes& times)
{
    for (int count : {0, 1000, 10000})
    {
        const std::string suffix = "/" + std::to_string(count);
        const double table = times["BM_PlayerLoopFrame" + suffix];
        const double plain = times["BM_PlainFrame" + suffix];
        // Both times must be above zero, which also guards the division. With 1,100 ns against
        // 1,000 ns the line shows 1.10 and an overhead of 100.0 ns.
        if (table > 0.0 && plain > 0.0)
            std::printf("Player loop / plain frame, %5d behaviours: %.2f (overhead %.1f ns per frame)\n", count,
                        table / plain, table - plain);
    }
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
