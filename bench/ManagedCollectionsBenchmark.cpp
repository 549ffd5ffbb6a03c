// The class library's List<int32_t> beside std::vector (appending, indexed
// reads) and Dictionary<int32_t, Object*> beside std::unordered_map
// (lookups). Prints the ratios at the end.

#include "bench/BenchmarkSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace
{
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;

constexpr int32_t kCount = 4096;

// A fresh list in each iteration, created without a capacity, so its growth is part of the time.
// Nothing frees the lists; any collections they bring about during the loop are timed too.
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

// The counterpart also starts empty and grows, but it pays for its release in each iteration, when
// the vector goes out of scope.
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
    // Filled once before timing, so the loop measures reads alone.
    List<int32_t>* list = List<int32_t>::New(kCount);
    for (int32_t i = 0; i < kCount; ++i)
        list->Add(i);
    for (auto _ : state)
    {
        int64_t sum = 0;
        // Count() is asked again on every pass, as the vector loop does with size().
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

// Keys spread like object identifiers: neither dense nor sequential.
int32_t KeyAt(int32_t i)
{
    // The product wraps modulo 2^32 before the shift, which leaves 28 bits, so a key is never
    // negative. Index 1 gives 165902235 and index 2 gives 63369014. The kCount keys are all
    // distinct, so the dictionary and the map each end up with 4,096 entries.
    return int32_t(uint32_t(i) * 2654435761u >> 4);
}

void BM_DictionaryLookup(benchmark::State& state)
{
    auto* dictionary = Dictionary<int32_t, System::Object*>::New();
    // The dictionary serves as its own value: the lookup only needs some object that is not null.
    for (int32_t i = 0; i < kCount; ++i)
        dictionary->Add(KeyAt(i), dictionary);
    for (auto _ : state)
    {
        int32_t found = 0;
        for (int32_t i = 0; i < kCount; ++i)
        {
            System::Object* value = nullptr;
            // Adds 1 for a key that is present with a non-null value. Every key was added, so each
            // iteration should end at 4,096 and only successful lookups are timed.
            found += dictionary->TryGetValue(KeyAt(i), &value) && value != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_DictionaryLookup);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    std::unordered_map<int32_t, System::Object*> map;
    // One object stands behind all the entries; it is compared with null and never followed.
    System::Object* object = List<int32_t>::New();
    for (int32_t i = 0; i < kCount; ++i)
        map.emplace(KeyAt(i), object);
    for (auto _ : state)
    {
        int32_t found = 0;
        for (int32_t i = 0; i < kCount; ++i)
        {
            const auto at = map.find(KeyAt(i));
            found += at != map.end() && at->second != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_UnorderedMapLookup);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratios to the standard containers (aim: within 2x)\n");
    // The managed side comes first, so a figure above 1 means the class library is slower.
    bench::PrintRatio(times, "List<int32_t> add / std::vector", "BM_ListAdd", "BM_VectorAdd");
    bench::PrintRatio(times, "List<int32_t> index / std::vector::at", "BM_ListIndex", "BM_VectorIndex");
    bench::PrintRatio(times, "Dictionary lookup / std::unordered_map", "BM_DictionaryLookup", "BM_UnorderedMapLookup");
}
} // namespace

int main(int argc, char** argv)
{
    const char* arguments[] = {""};
    // The runtime gets a single empty argument of its own; the real command line goes to the
    // benchmark library below.
    Nakri::SetCommandLineArguments(1, arguments);
    // Has to succeed before any benchmark runs, as they create managed objects.
    if (!Nakri::Initialize("Nakri Root Domain"))
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
