/*
 * Times the basic string, array and name types that other engine code builds on, one operation per
 * benchmark. Each loop creates its object anew, so construction and destruction are part of the
 * result. The two growing benchmarks report items as well, which gives a cost per element. main
 * has to bring up the memory manager and the runtime initialisers before the first of these
 * objects exists.
 */
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Services/Strings/InternedString.h"
#include "Runtime/Services/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

void BM_ShortStringCopy(benchmark::State& state)
{
    // The text is exactly 15 characters, 16 bytes with its terminator.
    core::string source("fifteen chars..");
    for (auto _ : state)
    {
        core::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ShortStringCopy);

void BM_StringAppendByCharacter(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Starts empty and reserves nothing, so the growth on the way to 1000 characters is
        // measured too.
        core::string s;
        for (int i = 0; i < state.range(0); ++i)
            s.append("x", 1);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringAppendByCharacter)->Arg(1000);

void BM_DynamicArrayPushBack(benchmark::State& state)
{
    for (auto _ : state)
    {
        dynamic_array<int> a;
        for (int i = 0; i < state.range(0); ++i)
            a.push_back(i);
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DynamicArrayPushBack)->Arg(1000);

void BM_InternCommonName(benchmark::State& state)
{
    std::string name = "m_GameObject";
    for (auto _ : state)
    {
        InternedString s(name.c_str());
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_InternCommonName);

void BM_InternOtherName(benchmark::State& state)
{
    for (auto _ : state)
    {
        InternedString s("Player Character");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_InternOtherName);

void BM_FormatString(benchmark::State& state)
{
    for (auto _ : state)
    {
        core::string s = FormatString("%s %d", "value", 42);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_FormatString);

} // namespace

int main(int argc, char** argv)
{
    // The main thread is recorded first, then memory, then the registered initialisers, which may
    // already allocate.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
