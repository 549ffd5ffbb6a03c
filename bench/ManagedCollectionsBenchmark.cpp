// The class library's List<int32_t> beside std::vector: appending and
// indexed reads. Prints the ratios at the end.

#include "bench/BenchmarkSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
using System::Collections::Generic::List;

constexpr int32_t kCount = 4096;

void BM_ListAdd(benchmark::State& state)
{
    for (auto _ : state)
    {
        List<int32_t>* list = List<int32_t>::New();
        for (int32_t i = 0; i < kCount; ++i)
            list->Add(i);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ListAdd);

void BM_VectorAdd(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int32_t> vector;
        for (int32_t i = 0; i < kCount; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
}
BENCHMARK(BM_VectorAdd);

void BM_ListIndex(benchmark::State& state)
{
    List<int32_t>* list = List<int32_t>::New(kCount);
    for (int32_t i = 0; i < kCount; ++i)
        list->Add(i);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t i = 0; i < list->Count(); ++i)
            sum += (*list)[i];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ListIndex);

void BM_VectorIndex(benchmark::State& state)
{
    std::vector<int32_t> vector;
    for (int32_t i = 0; i < kCount; ++i)
        vector.push_back(i);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (size_t i = 0; i < vector.size(); ++i)
            sum += vector.at(i);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VectorIndex);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratios to the standard containers (aim: within 2x)\n");
    bench::PrintRatio(times, "List<int32_t> add / std::vector", "BM_ListAdd", "BM_VectorAdd");
    bench::PrintRatio(times, "List<int32_t> index / std::vector::at", "BM_ListIndex", "BM_VectorIndex");
}
} // namespace

int main(int argc, char** argv)
{
    const char* arguments[] = {""};
    Nakri::SetCommandLineArguments(1, arguments);
    if (!Nakri::Initialize("Nakri Root Domain"))
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
