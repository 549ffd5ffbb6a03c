// The disk cache's index scan of a cache of 10,000 entry folders (a data
// file and an "__info" each) against a hand-written nftw walk that sums the
// same folder sizes. The scan also reads every entry's "__info", which the
// walk does not.
#include "bench/BenchmarkSupport.h"

#include "Runtime/Player/DiskCache.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <ftw.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <chrono>
#include <thread>

namespace
{
constexpr int kEntries = 10000;

const std::string& CacheFolder()
{
    static const std::string folder = []
    {
        const std::string root = bench::MakeScratchFolder() + "/Shared";
        const long now = long(std::time(nullptr));
        for (int i = 0; i < kEntries; ++i)
        {
            const std::string entry = root + "/" + std::to_string(i * 7919 % 100003);
            std::filesystem::create_directories(entry);
            std::ofstream(entry + "/data.cache", std::ios::binary) << std::string(100 + i % 900, 'd');
            std::ofstream(entry + "/__info", std::ios::binary) << "-1\n"
                                                               << now - i << "\n1\n"
                                                               << entry << "/data.cache\n";
        }
        return root;
    }();
    return folder;
}

uint64_t ExpectedBytes()
{
    uint64_t sum = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CacheFolder()))
        if (entry.is_directory())
            for (const auto& file : std::filesystem::directory_iterator(entry.path()))
                sum += file.file_size();
    return sum;
}

void BM_DiskCacheIndexScan(benchmark::State& state)
{
    const std::string& folder = CacheFolder();
    const uint64_t expected = ExpectedBytes();
    for (auto _ : state)
    {
        DiskCache* cache = CORVA_NEW(DiskCache, kMemDefault)(
            kMemDefault, "Shared", folder.c_str(), DiskCache::kNoSizeLimit, DiskCache::kDefaultExpirationDelay);
        cache->ReadIndex(true);
        // Polled with a sleep: a spinning waiter would take the scan's core
        // when both are pinned to one, and so would frequent wake-ups (every
        // 50 us they cost the scan a fifth of its time); a millisecond adds
        // half of one to a scan of hundreds.
        while (!cache->IsIndexComplete() || cache->IsIndexThreadRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (uint64_t(cache->GetBytesUsed()) != expected)
            state.SkipWithError("the scan counted other sizes");
        cache->Release();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_DiskCacheIndexScan)->Unit(benchmark::kMillisecond)->UseRealTime();

uint64_t s_WalkBytes = 0;
size_t s_WalkRootLength = 0;

int SumFile(const char* path, const struct stat* status, int kind, struct FTW*)
{
    // Plain files below the top level count for their folder.
    if (kind == FTW_F && S_ISREG(status->st_mode) && std::strchr(path + s_WalkRootLength + 1, '/') != nullptr)
        s_WalkBytes += uint64_t(status->st_size);
    return 0;
}

void BM_NftwWalk(benchmark::State& state)
{
    const std::string& folder = CacheFolder();
    const uint64_t expected = ExpectedBytes();
    for (auto _ : state)
    {
        s_WalkBytes = 0;
        s_WalkRootLength = folder.size();
        nftw(folder.c_str(), &SumFile, 64, FTW_PHYS);
        if (s_WalkBytes != expected)
            state.SkipWithError("the walk counted other sizes");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_NftwWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "index scan / nftw walk", "BM_DiskCacheIndexScan/real_time", "BM_NftwWalk/real_time");
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    CreateFileSystem();
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(CacheFolder()).parent_path(), ignored);
    return result;
}
