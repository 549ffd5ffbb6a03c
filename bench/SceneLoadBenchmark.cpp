// A Single scene load of 20,000 objects (game objects and transforms)
// through LoadSceneAsync with its activation, the main thread running the
// preload manager's frame step in a tight loop at loading priority 4, next
// to LoadFileCompletely of the same level file; objects per second of both
// and the ratio of the two times are printed after the run.
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "bench/BenchmarkSupport.h"
#include "bench/LevelFileFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kObjectCount = 20000;
constexpr int32_t kLoadingPriority = 4;

std::string g_Folder;
std::string g_Path;

void BM_LoadSceneAsyncSingle(benchmark::State& state)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    PreloadManager& preload = GetPreloadManager();
    preload.SetThreadPriority(kLoadingPriority);
    for (auto _ : state)
    {
        LoadSceneOperation* operation =
            scenes.LoadSceneAsync("Assets/Bench.corva", g_Path.c_str(), "", 0, RuntimeSceneManager::kLoadSingle, false);
        while (!operation->IsDone())
            preload.UpdateMainThread();
        state.PauseTiming();
        const SceneRecord& scene = operation->GetScene();
        const bool complete = scene.roots.size() == size_t(kObjectCount / 2);
        operation->Release();
        // The unused-asset unload queued behind it, then an empty scene for the next pass.
        preload.WaitForAllAndIntegrate();
        bench::DestroyLoadedGameObjects();
        if (!complete)
        {
            state.SkipWithError("the scene did not load");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(state.iterations()) * kObjectCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadSceneAsyncSingle)->Unit(benchmark::kMillisecond);

void BM_LoadFileCompletely(benchmark::State& state)
{
    bench::RunLoadFileCompletely(state, g_Path, kObjectCount);
}
BENCHMARK(BM_LoadFileCompletely)->Unit(benchmark::kMillisecond);

// Scene load rate / synchronous load rate.
void PrintRatios(const bench::RunTimes& times)
{
    const double scene = times["BM_LoadSceneAsyncSingle"];
    const double load = times["BM_LoadFileCompletely"];
    if (scene > 0.0 && load > 0.0)
        std::printf("Scene load %.0f objects per second, LoadFileCompletely %.0f objects per second, ratio %.2f\n",
                    kObjectCount / (scene / 1000.0), kObjectCount / (load / 1000.0), load / scene);
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    CreateFileSystem();
    CreateAsyncReadManager();
    InitPersistentManager();
    g_Folder = bench::MakeScratchFolder();
    g_Path = g_Folder + "/level0";
    bench::WriteLevelFile(g_Path, kObjectCount);
    GetRuntimeSceneManager().CreateInitialScene();

    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);

    DestroyPreloadManager();
    bench::DestroyLoadedGameObjects();
    CleanupPersistentManager();
    DestroyAsyncReadManager();
    std::error_code ignored;
    std::filesystem::remove_all(g_Folder, ignored);
    DestroyFileSystem();
    return result;
}
