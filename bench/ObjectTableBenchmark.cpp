// Instance-ID lookups of live objects through PPtr resolution, on a table of
// 100,000 objects, beside the same lookups in a std::unordered_map, on one
// thread and on four threads reading at once (the map without a lock: the
// table's reader lock is what the four-thread figure adds).

#include "Runtime/Core/Object.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Services/Threads/SlottedReadWriteLock.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kObjects = 100000;
constexpr int kLookups = 4096;

class BenchObject : public Object
{
public:
    BenchObject(MemLabel label, ObjectCreationMode) : Object(label) {}
};

struct Fixture
{
    Fixture()
    {
        TypeRecord record;
        record.className = "BenchObject";
        record.factory = &ProduceObject<BenchObject>;
        for (int i = 0; i < kObjects; ++i)
            objects.push_back(CreateObjectFromType(&record, 0, kMemBaseObject, kCreateObjectDefault));
        for (Object* object : objects)
            map.emplace(object->GetInstanceID(), object);
        // Lookups in a random order, so that neither container is walked in storage order.
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pick(0, kObjects - 1);
        for (int i = 0; i < kLookups; ++i)
            ids.push_back(objects[pick(random)]->GetInstanceID());
    }

    std::vector<Object*> objects;
    std::unordered_map<int, Object*> map;
    std::vector<int32_t> ids;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_Lookup_PPtrResolve(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        for (int32_t id : fixture.ids)
            benchmark::DoNotOptimize(PPtr<Object>(id).Resolve());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(BM_Lookup_PPtrResolve)->UseRealTime()->Threads(1)->Threads(4);

void BM_Lookup_UnorderedMap(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        for (int32_t id : fixture.ids)
        {
            auto it = fixture.map.find(id);
            benchmark::DoNotOptimize(it != fixture.map.end() ? it->second : nullptr);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(BM_Lookup_UnorderedMap)->UseRealTime()->Threads(1)->Threads(4);

// The table's reader lock, taken and given back, beside the one-word
// reader-writer lock that the file system uses.
template <class Lock> void ReadLockAlone(benchmark::State& state)
{
    static Lock lock;
    for (auto _ : state)
    {
        lock.ReadLock();
        lock.ReadUnlock();
    }
}
BENCHMARK_TEMPLATE(ReadLockAlone, SlottedReadWriteLock)->Name("ReadLock_Slotted")->Threads(1)->Threads(4);
BENCHMARK_TEMPLATE(ReadLockAlone, ReadWriteLock)->Name("ReadLock_OneWord")->Threads(1)->Threads(4);

// The time of a PPtr lookup over that of a std::unordered_map lookup, and
// each one's time on four threads over its time on one (1.0: the four
// threads do not slow each other down).
void PrintRatios(const bench::RunTimes& times)
{
    for (const char* threads : {"threads:1", "threads:4"})
    {
        const std::string suffix = std::string("/real_time/") + threads;
        const double resolve = times["BM_Lookup_PPtrResolve" + suffix];
        const double map = times["BM_Lookup_UnorderedMap" + suffix];
        if (resolve > 0.0 && map > 0.0)
            std::printf("%s: PPtr resolve / std::unordered_map lookup = %.2f (%d objects, %.1f ns vs %.1f ns per "
                        "lookup)\n",
                        threads, resolve / map, kObjects, resolve / kLookups, map / kLookups);
    }
    for (const char* name : {"BM_Lookup_PPtrResolve", "BM_Lookup_UnorderedMap"})
    {
        const double one = times[std::string(name) + "/real_time/threads:1"];
        const double four = times[std::string(name) + "/real_time/threads:4"];
        if (one > 0.0 && four > 0.0)
            std::printf("%s: four threads / one thread = %.2f\n", name, four / one);
    }
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
