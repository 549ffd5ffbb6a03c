// A managed call through the runtime (invoker thunk, call guard, stack of
// entered methods, argument decoding, boxed result) beside a direct call of
// the same member function that the compiler may not inline: without
// arguments and with one int. Prints the ratios at the end.

#include "bench/BenchmarkSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
// The smallest useful target for a call. Both methods are kept out of line and their results
// marked as used, so the direct benchmarks pay for a real call and the work in it survives
// optimisation.
class Counter : public System::Object
{
    NAKRI_CLASS(Counter, System::Object)

public:
    int32_t count;

    __attribute__((noinline)) void Tick() { benchmark::DoNotOptimize(++count); }
    __attribute__((noinline)) void Add(int32_t value) { benchmark::DoNotOptimize(count += value); }
};

// Set by main once the runtime is up and read by the benchmarks, which do not check them for null.
Counter* s_Counter = nullptr;
const Nakri::MethodInfo* s_Tick = nullptr;
const Nakri::MethodInfo* s_Add = nullptr;

void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    // The names given here are the ones main looks up; renaming a method in one place only would
    // break the lookup.
    image.Class<Counter>().Field("count", &Counter::count).Method<&Counter::Tick>("Tick").Method<&Counter::Add>("Add");
}

void BM_DirectCall(benchmark::State& state)
{
    Counter* counter = s_Counter;
    for (auto _ : state)
    {
        // Makes the compiler treat the pointer as possibly changed, so it is taken afresh for each
        // call.
        benchmark::DoNotOptimize(counter);
        counter->Tick();
    }
}
BENCHMARK(BM_DirectCall);

void BM_InvokeNoArguments(benchmark::State& state)
{
    // One slot serves all the calls and is not read afterwards, so a raised exception would not
    // show in the results.
    System::Exception* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(Nakri::Invoke(s_Tick, s_Counter, nullptr, &exception));
}
BENCHMARK(BM_InvokeNoArguments);

void BM_DirectCallInt(benchmark::State& state)
{
    Counter* counter = s_Counter;
    int32_t value = 3;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(counter);
        // Hides the constant 3, which could otherwise be built into the call.
        benchmark::DoNotOptimize(value);
        counter->Add(value);
    }
}
BENCHMARK(BM_DirectCallInt);

void BM_InvokeInt(benchmark::State& state)
{
    System::Exception* exception = nullptr;
    int32_t value = 3;
    // Arguments are passed as an array of pointers to the values, one for each parameter, which
    // the invoker reads through.
    void* args[] = {&value};
    for (auto _ : state)
        benchmark::DoNotOptimize(Nakri::Invoke(s_Add, s_Counter, args, &exception));
}
BENCHMARK(BM_InvokeInt);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratios to the direct call (aim: under 3x without arguments)\n");
    // Each invoke is set against the direct call with the same signature, so passing the int is
    // paid for on both sides.
    bench::PrintRatio(times, "invoke, no arguments / direct call", "BM_InvokeNoArguments", "BM_DirectCall");
    bench::PrintRatio(times, "invoke, one int / direct call", "BM_InvokeInt", "BM_DirectCallInt");
}
} // namespace

// constinit demands that the description be a compile-time constant, so it is complete before main
// registers the image that refers to it.
constinit Nakri::ClassInfo Counter::s_Class{Nakri::DescribeClass<Counter>("Bench", "Counter")};

int main(int argc, char** argv)
{
    const char* arguments[] = {""};
    Nakri::SetCommandLineArguments(1, arguments);
    // The image is added before the runtime starts, and a failure there skips Initialize
    // altogether.
    if (!Nakri::AddImage("Bench.dll", &RegisterBenchImage) || !Nakri::Initialize("Nakri Root Domain"))
        return 1;
    s_Counter = static_cast<Counter*>(Counter::s_Class.New());
    // The last argument is the number of parameters, which together with the name picks the
    // method.
    s_Tick = Nakri::FindMethod(&Counter::s_Class, "Tick", 0);
    s_Add = Nakri::FindMethod(&Counter::s_Class, "Add", 1);
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
