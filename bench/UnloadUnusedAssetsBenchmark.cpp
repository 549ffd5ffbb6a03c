// The unused-asset collection over 100,000 objects: 1,000 root assets that
// never unload reference 49,000 others, 50,000 more are unreferenced and
// deleted. Beside it, the reference walk of the serialization layer
// (CollectReferencedIDs) from the same roots. The collection's time is that
// of finding, mapping and marking (its own phase clocks); deletion and the
// re-creation of the deleted half are left out. Target: at most twice the walk.

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kRoots = 1000;
constexpr int kReferencedPerRoot = 49;
constexpr int kUnreferenced = 50000;

// Filled in by RegisterAssetClass. Every BenchAsset answers with the address of this record, so
// the registration has to come before the first NewAsset.
TypeRecord s_AssetRecord;

// A stand-in asset: a list of strong references.
class BenchAsset : public Object
{
public:
    typedef Object Super;
    static const TypeRecord* GetTypeStatic() { return &s_AssetRecord; }
    BenchAsset(MemLabel label, ObjectCreationMode) : Object(label), m_References(label) {}
    const TypeRecord* GetType() const override { return &s_AssetRecord; }
    // Passes the remapper on to the Transfer template below, which is how a reference walk reaches
    // the entries of m_References.
    void VirtualTransfer(PPtrRemapper& transfer) override { TransferObjectRoot(*this, transfer); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_References, "m_References", kStrongPPtrMask);
    }

    dynamic_array<PPtr<Object>> m_References;
};

void RegisterAssetClass()
{
    TypeRegistration registration;
    registration.record.base = &TypeRecords::Object;
    registration.record.className = "ZZBenchAsset";
    registration.record.persistentTypeID = 970;
    registration.record.size = sizeof(BenchAsset);
    registration.record.factory = &ProduceObject<BenchAsset>;
    registration.destination = &s_AssetRecord;
    GetTypeRegistry().RegisterType(registration);
    GetTypeRegistry().AssignRuntimeTypeIndices();
}

BenchAsset* NewAsset()
{
    return static_cast<BenchAsset*>(CreateObjectFromType(&s_AssetRecord, 0, kMemBaseObject, kCreateObjectDefault));
}

// Plain pointers shared by both benchmarks. They stay valid across collections only because the
// roots are never unloaded.
std::vector<BenchAsset*> s_Roots;

void BuildRoots()
{
    for (int r = 0; r < kRoots; ++r)
    {
        BenchAsset* root = NewAsset();
        // The flag is all that sets a root apart from the assets it references; those survive only
        // through the root's list, which holds them by instance ID.
        root->SetHideFlags(32);
        for (int i = 0; i < kReferencedPerRoot; ++i)
            root->m_References.push_back(PPtr<Object>(NewAsset()->GetInstanceID()));
        s_Roots.push_back(root);
    }
}

void AddUnreferenced(int count)
{
    for (int i = 0; i < count; ++i)
        NewAsset();
}

bool Quiet(int, const char*, va_list)
{
    return false;
}

void BM_UnloadUnusedAssets(benchmark::State& state)
{
    // The hook is global, so it is removed again after the loop; otherwise it would stay in place
    // for whatever prints later.
    SetPrintfConsoleHook(&Quiet);
    double find = 0.0, mapping = 0.0, mark = 0.0, deletion = 0.0;
    for (auto _ : state)
    {
        // The collection before this one deleted its unreferenced half, so each iteration puts
        // 50,000 objects back and starts again from 100,000.
        AddUnreferenced(kUnreferenced);
        UnloadUnusedAssets(false);
        const UnusedAssetCollectionTimings& timings = GetLastUnusedAssetCollectionTimings();
        find += timings.findLiveObjects;
        mapping += timings.createObjectMapping;
        mark += timings.markObjects;
        deletion += timings.deleteObjects;
        // The phase clocks are in milliseconds and the library wants seconds: phases of 3, 2 and 5
        // ms are reported as 0.010 s. Deletion goes only into its own counter.
        state.SetIterationTime((timings.findLiveObjects + timings.createObjectMapping + timings.markObjects) * 1e-3);
    }
    SetPrintfConsoleHook(nullptr);
    const double n = static_cast<double>(state.iterations());
    state.counters["find_ms"] = find / n;
    state.counters["mapping_ms"] = mapping / n;
    state.counters["mark_ms"] = mark / n;
    state.counters["delete_ms"] = deletion / n;
}
// The count is fixed because the library would otherwise choose it from the manual time alone,
// which leaves out the far longer real time of an iteration. Both settings become part of the
// benchmark's name, and PrintRatios has to spell that name in full.
BENCHMARK(BM_UnloadUnusedAssets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_CollectReferencedIDs(benchmark::State& state)
{
    // These make the object table at least as full as the collection finds it. The walk follows
    // references from the roots and does not reach them.
    AddUnreferenced(kUnreferenced);
    for (auto _ : state)
    {
        // A new set for each iteration, shared by all the roots. One kept from the last iteration
        // would already hold every ID.
        InstanceIDSet ids;
        for (BenchAsset* root : s_Roots)
            CollectReferencedIDs(root, ids);
        benchmark::DoNotOptimize(ids.size());
    }
}
BENCHMARK(BM_CollectReferencedIDs)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "Collection (find, map, mark) / walk", "BM_UnloadUnusedAssets/iterations:8/manual_time",
                      "BM_CollectReferencedIDs");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    RegisterAssetClass();
    InitializeGarbageCollector();
    BuildRoots();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
