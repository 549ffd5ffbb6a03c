#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/Semaphore.h"
#include "Runtime/Services/Threads/Thread.h"

#include <atomic>
#include <cstdint>

// One read of a byte range. The requester owns it and keeps it alive until
// the read has completed.
struct AsyncReadCommand
{
    enum Status : int32_t
    {
        kStatusDone = 0,
        kStatusInProgress = 1,
        kStatusFailed = 2,
    };

    core::string path;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    std::atomic<int32_t> status{kStatusDone};
    // Completes the command as failed without reading.
    bool skip = false;
    // Set while a thread blocks in WaitForCompletion.
    bool waiting = false;
    Semaphore semaphore;
};

// Reads files on its own thread, keeping up to ten of them open.
class AsyncReadManager
{
public:
    static constexpr int kCachedFileCount = 10;

    AsyncReadManager();
    // Stops the reading thread after its current pass and closes every file.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Queues the command (status 1) and returns at once.
    void Request(AsyncReadCommand& command);
    // Blocks until the command is no longer in progress.
    void WaitForCompletion(AsyncReadCommand& command);
    // Reads on the calling thread.
    void SyncRequest(AsyncReadCommand& command);
    void CloseCachedFile(const char* path);

    // Guards the pending commands and every command's status.
    Mutex& GetRequestMutex() { return m_RequestMutex; }
    // The path a cache slot holds (empty when free).
    const core::string& GetCachedPath(int slot) const { return m_CachedPaths[slot]; }

private:
    static void* WorkerEntry(void* manager);
    void WorkerLoop();
    void Process(AsyncReadCommand& command);
    void Complete(AsyncReadCommand& command, int32_t status);
    // Under the file-cache mutex.
    File* GetCachedFile(const core::string& path);
    bool ReadRange(AsyncReadCommand& command);

    dynamic_array<AsyncReadCommand*> m_Pending;
    Mutex m_RequestMutex;
    Thread m_Thread;
    Semaphore m_WakeSemaphore;
    File m_CachedFiles[kCachedFileCount];
    core::string m_CachedPaths[kCachedFileCount];
    uint32_t m_Stamps[kCachedFileCount];
    uint32_t m_UseCounter;
    Mutex m_FileCacheMutex;
};

void CreateAsyncReadManager();
void DestroyAsyncReadManager();
// Null outside CreateAsyncReadManager .. DestroyAsyncReadManager.
AsyncReadManager* GetAsyncReadManager();
