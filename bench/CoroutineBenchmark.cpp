// One update pass over 10,000 coroutines that yield null, beside one pass
// over 10,000 one-shot delayed calls that schedule themselves again (the
// manager's own cost in each coroutine step); and a call by name with a
// boxed int through the method cache beside the same call (argument
// conversion included) through a held method handle; the bare runtime call
// is shown for scale. Prints the ratios (aims: under 2x and under 1.5x).

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodByName.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
constexpr int kCount = 10000;
constexpr const char* kBenchImageName = "BenchScripts.dll";

// A hand-driven clock: time moves only in NextFrame, so frames do not depend on how long a pass
// really takes.
double s_Now = 100.0;
double Clock()
{
    return s_Now;
}

// Yields null for ever and never finishes by itself, so every pass finds all the coroutines still
// waiting. It is ended from outside by StopAllCoroutines. The counter is reached through a pointer
// and must outlive the coroutine; s_Steps does, being static.
Nakri::ScriptCoroutine Forever(int32_t* steps)
{
    for (;;)
    {
        benchmark::DoNotOptimize(++*steps);
        co_yield nullptr;
    }
}

class Stepper : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Stepper, CorvaEngine::MonoBehaviour)

public:
    // Kept out of line so that the method remains a real call target, with a body small enough for
    // the cost of calling it to dominate.
    __attribute__((noinline)) void Add(int32_t value) { benchmark::DoNotOptimize(count += value); }

    int32_t count;
};

// Registers Add under the name that the call benchmarks look up; renaming it here without changing
// them would leave them without a method.
void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<Stepper>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("count", &Stepper::count)
        .Method<&Stepper::Add>("Add");
}

TimeManager* s_Time = nullptr;
DelayedCallManager* s_Calls = nullptr;
MonoBehaviour* s_Stepper = nullptr;
int32_t s_Steps = 0;
GameObject* s_Owner = nullptr;

// The clock moves before the time manager reads it. Both pass benchmarks call this ahead of the
// update, because work scheduled for the next frame is not due until the frame has changed.
void NextFrame()
{
    s_Now += 0.016;
    s_Time->Update();
}

// The clock is installed before the time manager is created and reset, so its first reading is
// already the bench's own. The managers are registered before the script component is added, as
// its coroutines run through the delayed calls.
bool SetUpScene()
{
    TimeManager::SetTimeSource(&Clock);
    s_Time = static_cast<TimeManager*>(
        CreateObjectFromType(&TypeRecords::TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    s_Time->Reset();
    s_Time->ResetTime(true);
    SetGameManager(kManagerTimeManager, s_Time);
    s_Calls = static_cast<DelayedCallManager*>(
        CreateObjectFromType(&TypeRecords::DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kManagerDelayedCallManager, s_Calls);
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kBenchImageName));
    mono->AfterLoad(0);
    s_Owner = CreateGameObject("Stepper", "Transform", nullptr);
    core::string error;
    s_Stepper = static_cast<MonoBehaviour*>(AddComponent(
        *s_Owner, &TypeRecords::MonoBehaviour, reinterpret_cast<ScriptingClassPtr>(&Stepper::s_Class), &error));
    if (s_Stepper == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // Two frames pass before anything is timed, taking the clock from 100.0 to 100.032.
    NextFrame();
    NextFrame();
    return true;
}

void BM_CoroutineUpdatePass(benchmark::State& state)
{
    // All 10,000 coroutines are created before the timing; an iteration is then one frame in which
    // each of them takes a step.
    for (int i = 0; i < kCount; ++i)
    {
        Coroutine* created = nullptr;
        s_Stepper->CreateCoroutine(Forever(&s_Steps), nullptr, &created);
    }
    for (auto _ : state)
    {
        NextFrame();
        s_Calls->Update(kRunDynamicFrameRate);
    }
    // Without this the endless coroutines would stay scheduled and be stepped in the passes of
    // whatever benchmark runs next.
    s_Stepper->StopAllCoroutines();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_CoroutineUpdatePass);

// Each call queues its own successor, so the number of waiting calls stays at 10,000 from pass to
// pass. The successor is set for the next frame, which keeps it out of the update that is running
// now.
bool Reschedule(Object*, void* userData)
{
    benchmark::DoNotOptimize(++*static_cast<int32_t*>(userData));
    s_Calls->CallDelayed(&Reschedule, s_Owner->GetInstanceID(), userData, nullptr, Coroutine::kModeNextFrame, 0.0f,
                         0.0f);
    return false;
}

// Does the same bookkeeping as the coroutine pass but with a plain function as the step, so what
// the coroutine pass costs beyond it belongs to the coroutines themselves.
void BM_DelayedCallPass(benchmark::State& state)
{
    for (int i = 0; i < kCount; ++i)
        s_Calls->CallDelayed(&Reschedule, s_Owner->GetInstanceID(), &s_Steps, nullptr, Coroutine::kModeNextFrame, 0.0f,
                             0.0f);
    for (auto _ : state)
    {
        NextFrame();
        s_Calls->Update(kRunDynamicFrameRate);
    }
    // Removes the calls still waiting for the owner; they would otherwise go on rescheduling
    // themselves in later runs.
    s_Calls->CancelCallDelayed(s_Owner->GetInstanceID(), &Reschedule, nullptr, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_DelayedCallPass);

// The lookup by name sits inside the loop on purpose, since the method cache is what is being
// measured. The boxed argument is made once, so no allocation for it enters the timing.
void BM_CallByNameBoxedInt(benchmark::State& state)
{
    System::Object* boxed = Nakri::Box<int32_t>::New(3);
    System::Exception* raised = nullptr;
    for (auto _ : state)
    {
        const Nakri::MethodInfo* method = FindCachedScriptingMethod(s_Stepper->GetClass(), "Add");
        benchmark::DoNotOptimize(CallMethodWithArgument(*s_Stepper, method, boxed, &raised));
    }
}
BENCHMARK(BM_CallByNameBoxedInt);

// The same call with the lookup moved in front of the loop. The gap between the two results is the
// price of finding the method by name.
void BM_CallHeldMethod(benchmark::State& state)
{
    const Nakri::MethodInfo* method = FindCachedScriptingMethod(s_Stepper->GetClass(), "Add");
    System::Object* boxed = Nakri::Box<int32_t>::New(3);
    System::Exception* raised = nullptr;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(method);
        benchmark::DoNotOptimize(CallMethodWithArgument(*s_Stepper, method, boxed, &raised));
    }
}
BENCHMARK(BM_CallHeldMethod);

// Goes straight to the runtime: the argument is an array of pointers to raw values, so the int is
// passed by address and neither boxing nor conversion takes part.
void BM_InvokeHeldMethod(benchmark::State& state)
{
    const Nakri::MethodInfo* method = FindCachedScriptingMethod(s_Stepper->GetClass(), "Add");
    System::Object* instance = s_Stepper->GetInstance();
    System::Exception* raised = nullptr;
    int32_t value = 3;
    void* arguments[] = {&value};
    for (auto _ : state)
        benchmark::DoNotOptimize(Nakri::Invoke(method, instance, arguments, &raised));
}
BENCHMARK(BM_InvokeHeldMethod);

// A ratio is printed only if both of its times are above zero, which also rules out a division by
// zero. Pass times are divided by kCount for the cost of one step: a pass of 500000 ns comes out
// as 50.0 ns each.
void PrintRatios(const bench::RunTimes& times)
{
    const double coroutines = times["BM_CoroutineUpdatePass"];
    const double calls = times["BM_DelayedCallPass"];
    if (coroutines > 0.0 && calls > 0.0)
        std::printf("Coroutine pass / self-rescheduling delayed-call pass = %.2f (%.1f ns vs %.1f ns each; aim: "
                    "under 2x)\n",
                    coroutines / calls, coroutines / kCount, calls / kCount);
    const double byName = times["BM_CallByNameBoxedInt"];
    const double held = times["BM_CallHeldMethod"];
    if (byName > 0.0 && held > 0.0)
        std::printf("Cached call by name with a boxed int / held method handle = %.2f (%.1f ns vs %.1f ns; aim: "
                    "under 1.5x)\n",
                    byName / held, byName, held);
}
} // namespace

// Initialised at compile time, so its address is already valid when the image is registered and
// the component added.
constinit Nakri::ClassInfo Stepper::s_Class{Nakri::DescribeClass<Stepper>("Bench", "Stepper")};

// The order matters: object model and behaviour managers first, then the class hooks, then the
// bench image, which has to be added before the runtime starts. The scene needs all of them, and a
// failure in any checked step ends the program with 1 before a benchmark runs.
int main(int argc, char** argv)
{
    bench::StartObjectModel();
    InitializeBehaviourManagers();
    bench::RunClassHooks();
    if (!Nakri::AddImage(kBenchImageName, &RegisterBenchImage))
        return 1;
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments))
        return 1;
    if (!SetUpScene())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
