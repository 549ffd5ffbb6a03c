// The managed side's way into native code beside the direct ways:
// - an internal-call wrapper after its first call (the slot is filled)
//   against a direct, non-inlined call of the same native function (aim:
//   within 1.5x);
// - GetOrCreateScriptingWrapper of an object whose wrapper lives against a
//   non-inlined getter of a pointer field (aim: within 2x).
// Prints both ratios at the end.

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
// A registered class with one method, so that Add can be called on a real object made by
// NewScriptingObject. The same class also supplies the wrapper that main binds to the game object.
class Counter : public CorvaEngine::Object
{
    NAKRI_CLASS(Counter, CorvaEngine::Object)

public:
    int32_t Add(int32_t value);
};

// The running sum gives NativeAdd an effect that outlives the call, so the compiler can't drop the
// work.
int32_t s_Total = 0;

// Inlining would leave BM_DirectNativeCall with an addition instead of a call, and the ratio would
// have no meaning.
__attribute__((noinline)) int32_t NativeAdd(System::Object* self, int32_t value)
{
    benchmark::DoNotOptimize(self);
    return s_Total += value;
}

int32_t Counter::Add(int32_t value)
{
    // The object is static, so its slot is filled once and kept for later calls; constinit rules
    // out a run-time initialisation guard being tested on each call. The string must equal the
    // name in RegisterBenchCalls.
    static constinit CorvaEngine::InternalMethodCall<int32_t(System::Object*, int32_t)> call("Bench.Counter::Add");
    return call(this, value);
}

void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<Counter>().Method<&Counter::Add>("Add");
}

void RegisterBenchCalls()
{
    // The cast erases the signature, so the compiler can't check that NativeAdd still takes the
    // parameters named in Counter::Add's InternalMethodCall. Change both together.
    RegisterInternalCall("Bench.Counter::Add", reinterpret_cast<Nakri::InternalCallFunction>(&NativeAdd));
}

// Both are set by main before the benchmarks run and stay the same afterwards.
Counter* s_Counter = nullptr;
GameObject* s_GameObject = nullptr;

void BM_DirectNativeCall(benchmark::State& state)
{
    Counter* counter = s_Counter;
    int32_t value = 3;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(counter);
        // Makes the value opaque in each round, so the constant 3 isn't folded into the call.
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(NativeAdd(counter, value));
    }
}
BENCHMARK(BM_DirectNativeCall);

void BM_InternalCallWrapper(benchmark::State& state)
{
    Counter* counter = s_Counter;
    int32_t value = 3;
    // An untimed call fills the slot, which keeps the name lookup out of the loop.
    counter->Add(value);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(counter);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(counter->Add(value));
    }
}
BENCHMARK(BM_InternalCallWrapper);

struct PointerHolder
{
    void* pointer;
};
__attribute__((noinline)) void* GetPointerField(const PointerHolder* holder)
{
    return holder->pointer;
}

void BM_PointerFieldGetter(benchmark::State& state)
{
    PointerHolder holder{s_Counter};
    const PointerHolder* address = &holder;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(address);
        benchmark::DoNotOptimize(GetPointerField(address));
    }
}
BENCHMARK(BM_PointerFieldGetter);

void BM_GetOrCreateScriptingWrapperLive(benchmark::State& state)
{
    // main has already bound a wrapper to this object, so the loop times finding one, not creating
    // one.
    Object* object = s_GameObject;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(object);
        benchmark::DoNotOptimize(GetOrCreateScriptingWrapper(object));
    }
}
BENCHMARK(BM_GetOrCreateScriptingWrapperLive);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratios (aims: wrapper within 1.5x, live wrapper within 2x)\n");
    // The last two strings must match the benchmark function names, as the times are looked up by
    // them.
    bench::PrintRatio(times, "internal-call wrapper / direct call", "BM_InternalCallWrapper", "BM_DirectNativeCall");
    bench::PrintRatio(times, "live wrapper / pointer getter", "BM_GetOrCreateScriptingWrapperLive",
                      "BM_PointerFieldGetter");
}
} // namespace

constinit Nakri::ClassInfo Counter::s_Class{Nakri::DescribeClass<Counter>("Bench", "Counter")};

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    // Both registrations come before InitializeScriptingRuntime, and the objects are created only
    // once it has succeeded.
    AddInternalCallRegistration(&RegisterBenchCalls);
    if (!Nakri::AddImage("Bench.dll", &RegisterBenchImage))
        return 1;
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments))
        return 1;
    s_Counter = static_cast<Counter*>(NewScriptingObject(Counter::StaticClass()));
    s_GameObject = static_cast<GameObject*>(
        CreateObjectFromType(GameObject::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // This is a second Counter, not s_Counter. Any live scripting object will do as the wrapper
    // here, since only the lookup is timed.
    BindScriptingWrapper(NewScriptingObject(Counter::StaticClass()), s_GameObject);
    if (GetOrCreateScriptingWrapper(s_GameObject) == nullptr)
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
