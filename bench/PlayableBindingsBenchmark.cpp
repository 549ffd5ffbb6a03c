// 1,000,000 SetTime calls through the managed PlayableHandle member (the
// handle test and the internal call) beside Playable::SetTime on the same
// playables. The ratio (aim: at most 2.0) is printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/MonoManager.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <vector>

namespace
{
// Times the same time-setting work by two routes over one graph of playables. Setup fills two
// vectors in step, so that index i names the same playable in both, and the two loops walk them in
// the same order with the same running time value. Scripting is started before the scene, and both
// must succeed before any benchmark runs.
constexpr int kPlayables = 1000;
constexpr int kCallsPerIteration = 1000000;
constexpr const char* kBenchImageName = "BenchPlayables.dll";

void RegisterBenchImage(Nakri::ImageBuilder&) {}

struct Scene
{
    std::vector<Playable*> playables;
    std::vector<CorvaEngine::Playables::PlayableHandle> handles;
};
Scene g_Scene;

bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->AfterLoad(0);
    // A director runtime that already exists is reused.
    if (GetDirectorRuntime() == nullptr)
        CreateDirectorRuntime();
    PlayableGraph* graph = CreatePlayableGraph(*GetDirectorRuntime());
    for (int i = 0; i < kPlayables; ++i)
    {
        Playable* playable = CreatePlayableInGraph(*graph, kAnyOutputKind);
        g_Scene.playables.push_back(playable);
        // The bit cast compiles only while both handle types have the same size and are trivially
        // copyable; it does not check that their fields are in the same order.
        g_Scene.handles.push_back(std::bit_cast<CorvaEngine::Playables::PlayableHandle>(GetPlayableHandle(*playable)));
    }
    // Only the first handle is tested, so kPlayables must be at least 1.
    return g_Scene.handles.front().IsValid();
}

void BM_ScriptSetTime(benchmark::State& state)
{
    double time = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerIteration; ++i)
        {
            // The index wraps every 1,000 calls: call 1,000 is back at playable 0, and each
            // playable is set 1,000 times per iteration.
            g_Scene.handles[size_t(i % kPlayables)].SetTime(time);
            time += 0.001;
        }
    }
}
BENCHMARK(BM_ScriptSetTime)->Unit(benchmark::kMillisecond);

void BM_NativeSetTime(benchmark::State& state)
{
    double time = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerIteration; ++i)
        {
            g_Scene.playables[size_t(i % kPlayables)]->SetTime(time);
            time += 0.001;
        }
        // Makes the compiler assume memory is read here, so the stores of the loop cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NativeSetTime)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "script / native SetTime (<=2.0)", "BM_ScriptSetTime", "BM_NativeSetTime");
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    if (!StartScene())
    {
        std::fprintf(stderr, "the playables did not start\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
