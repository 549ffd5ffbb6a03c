// Loading a serialized file of 20,000 small objects (game objects and
// transforms) with LoadFileCompletely, next to reading the same file's bytes
// with read(); objects per second and the ratio of the two times, printed
// after the run, are the cost of turning stored bytes into objects.
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "bench/BenchmarkSupport.h"
#include "bench/LevelFileFixture.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kObjectCount = 20000;

std::string g_Folder;
std::string g_Path;

void BM_LoadFileCompletely(benchmark::State& state)
{
    bench::RunLoadFileCompletely(state, g_Path, kObjectCount);
}
BENCHMARK(BM_LoadFileCompletely)->Unit(benchmark::kMillisecond);

void BM_ReadFileBytes(benchmark::State& state)
{
    std::vector<char> buffer(std::filesystem::file_size(g_Path));
    for (auto _ : state)
    {
        const int descriptor = open(g_Path.c_str(), O_RDONLY);
        size_t total = 0;
        ssize_t count = 0;
        while (descriptor >= 0 && (count = read(descriptor, buffer.data() + total, buffer.size() - total)) > 0)
            total += size_t(count);
        if (descriptor >= 0)
            close(descriptor);
        if (total != buffer.size())
        {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

// Load time / read time.
void PrintRatios(const bench::RunTimes& times)
{
    const double load = times["BM_LoadFileCompletely"];
    const double read = times["BM_ReadFileBytes"];
    if (load > 0.0 && read > 0.0)
        std::printf("LoadFileCompletely / read = %.1f (%d objects, %.0f objects per second)\n", load / read,
                    kObjectCount, kObjectCount / (load / 1000.0));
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

    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);

    CleanupPersistentManager();
    DestroyAsyncReadManager();
    std::error_code ignored;
    std::filesystem::remove_all(g_Folder, ignored);
    DestroyFileSystem();
    return result;
}
