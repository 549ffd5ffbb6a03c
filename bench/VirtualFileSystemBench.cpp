/*
 * Times chunked writes and reads of a memory file, the binding of a path to a handler while two
 * file systems are mounted, and an uncontended read lock. Each benchmark builds its own file,
 * mounts or lock, and shares only the main-thread mark and memory manager that main sets up first.
 * Setup stays outside the timed loops, except that the write benchmark creates its file inside.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFile.h"
#include "Runtime/VirtualFileSystem/MemoryFileData.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr size_t kChunk = 4096;
constexpr size_t kTotal = 1 << 20;

void MemoryFileSequentialWrite(benchmark::State& state)
{
    std::vector<char> chunk(kChunk, 'x');
    for (auto _ : state)
    {
        // A fresh file each pass, so the 1 MiB / 4 KiB = 256 writes start from empty every time;
        // its destruction is timed too.
        MemoryFile file(kMemFile, nullptr, kFilePermissionReadWrite);
        uint64_t count = 0;
        for (size_t written = 0; written < kTotal; written += kChunk)
            file.Write(kChunk, chunk.data(), &count);
        benchmark::DoNotOptimize(file.Size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(MemoryFileSequentialWrite);

void MemoryFileSequentialRead(benchmark::State& state)
{
    std::vector<char> chunk(kChunk, 'x');
    MemoryFile file(kMemFile, nullptr, kFilePermissionReadWrite);
    uint64_t count = 0;
    for (size_t written = 0; written < kTotal; written += kChunk)
        file.Write(kChunk, chunk.data(), &count);
    for (auto _ : state)
    {
        for (uint64_t offset = 0; offset < kTotal; offset += kChunk)
            file.ReadAt(offset, kChunk, chunk.data(), &count);
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(MemoryFileSequentialRead);

void BindEntryWithMountedHandlers(benchmark::State& state)
{
    CreateFileSystem();
    MemoryFileSystem first("first:/");
    MemoryFileSystem second("second:/");
    GetFileSystem()->Mount(&first);
    GetFileSystem()->Mount(&second);
    for (auto _ : state)
    {
        FileEntry entry("/data/level0");
        benchmark::DoNotOptimize(entry.GetHandler());
    }
    // The mounted systems are locals handed over by address, so they are unmounted before the file
    // system is destroyed and before they leave scope.
    GetFileSystem()->Unmount(&second);
    GetFileSystem()->Unmount(&first);
    DestroyFileSystem();
}
BENCHMARK(BindEntryWithMountedHandlers);

void ReadLockUncontended(benchmark::State& state)
{
    // Static, so that in the four-thread run every thread takes the read side of one lock; a plain
    // local would give each thread its own.
    static ReadWriteLock lock;
    for (auto _ : state)
    {
        lock.ReadLock();
        lock.ReadUnlock();
    }
}
BENCHMARK(ReadLockUncontended)->Threads(1)->Threads(4);
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
