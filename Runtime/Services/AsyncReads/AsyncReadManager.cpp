/*
 * Serves byte-range reads from files, either on one worker thread or directly on the caller's.
 * Request queues a pointer and wakes the worker, which takes the whole queue, handles the commands
 * in order and publishes each result through Complete; SyncRequest goes straight to ReadRange.
 * Both ways share a small set of open files, from which the least recently used one is dropped.
 * m_RequestMutex covers the queue and the hand-over to a waiter, m_FileCacheMutex the open files,
 * and the code here never holds both at once.
 */
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <atomic>

namespace
{
AsyncReadManager* s_AsyncReadManager = nullptr;

constexpr size_t kReservedCommands = 16;
} // namespace

AsyncReadManager::AsyncReadManager() : m_Pending(kMemFile), m_Stamps(), m_UseCounter(0)
{
    m_Pending.reserve(kReservedCommands);
    m_Thread.SetName("AsyncReadManager");
    // Started last, because WorkerLoop uses the queue, the semaphore and both mutexes at once and
    // needs them constructed.
    m_Thread.Run(WorkerEntry, this);
}

AsyncReadManager::~AsyncReadManager()
{
    // The quit flag must be up before the signal: a worker woken first could see no quit, loop and
    // block in Wait again. Files are closed only after the thread has exited and can no longer
    // read from them.
    m_Thread.SignalQuit();
    m_WakeSemaphore.Signal();
    m_Thread.WaitForExit(false);

    ScopedLock lock(m_FileCacheMutex);
    for (int i = 0; i < kCachedFileCount; ++i)
    {
        m_CachedFiles[i].Close();
        m_CachedPaths[i].clear();
    }
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        ScopedLock lock(m_RequestMutex);
        // Set before the push and under the lock, so the worker cannot finish the command first
        // and have its result overwritten.
        command.status.store(AsyncReadCommand::kStatusInProgress, std::memory_order_release);
        m_Pending.push_back(&command);
    }
    m_WakeSemaphore.Signal();
}

void AsyncReadManager::WaitForCompletion(AsyncReadCommand& command)
{
    if (command.status.load(std::memory_order_acquire) != AsyncReadCommand::kStatusInProgress)
        return;
    m_RequestMutex.Lock();
    // Checked again under the lock that Complete holds: either the result is already there, or
    // Complete will later see waiting set and signal. Without the lock the signal could be missed.
    if (command.status.load(std::memory_order_acquire) != AsyncReadCommand::kStatusInProgress)
    {
        m_RequestMutex.Unlock();
        return;
    }
    command.waiting = true;
    m_RequestMutex.Unlock();
    command.semaphore.Wait();
    ScopedLock lock(m_RequestMutex);
    command.waiting = false;
}

void AsyncReadManager::SyncRequest(AsyncReadCommand& command)
{
    bool complete;
    {
        ScopedLock lock(m_FileCacheMutex);
        complete = ReadRange(command);
    }
    command.status.store(complete ? AsyncReadCommand::kStatusDone : AsyncReadCommand::kStatusFailed,
                         std::memory_order_release);
}

void AsyncReadManager::CloseCachedFile(const char* path)
{
    ScopedLock lock(m_FileCacheMutex);
    for (int i = 0; i < kCachedFileCount; ++i)
    {
        if (m_CachedFiles[i].IsFileOpen() && m_CachedPaths[i] == path)
        {
            m_CachedFiles[i].Close();
            m_CachedPaths[i].clear();
            m_Stamps[i] = 0;
        }
    }
}

void* AsyncReadManager::WorkerEntry(void* manager)
{
    static_cast<AsyncReadManager*>(manager)->WorkerLoop();
    return nullptr;
}

void AsyncReadManager::WorkerLoop()
{
    dynamic_array<AsyncReadCommand*> commands(kMemFile);
    commands.reserve(kReservedCommands);
    while (!m_Thread.IsQuitSignaled())
    {
        m_WakeSemaphore.Wait();
        {
            ScopedLock lock(m_RequestMutex);
            // The queue is emptied in one go and the lock released, so Request never waits for a
            // read. Signals left over from commands taken together just cause empty passes.
            commands = m_Pending;
            m_Pending.clear();
        }
        for (AsyncReadCommand* command : commands)
            Process(*command);
        commands.clear();
    }
}

void AsyncReadManager::Process(AsyncReadCommand& command)
{
    if (command.skip)
    {
        Complete(command, AsyncReadCommand::kStatusFailed);
        return;
    }
    bool complete;
    {
        ScopedLock lock(m_FileCacheMutex);
        complete = ReadRange(command);
    }
    Complete(command, complete ? AsyncReadCommand::kStatusDone : AsyncReadCommand::kStatusFailed);
}

bool AsyncReadManager::ReadRange(AsyncReadCommand& command)
{
    File* file = GetCachedFile(command.path);
    if (file == nullptr)
        return false;
    // A short read counts as a failure, even though part of the buffer may be filled.
    return file->Read(command.offset, command.buffer, command.size) == command.size;
}

void AsyncReadManager::Complete(AsyncReadCommand& command, int32_t status)
{
    ScopedLock lock(m_RequestMutex);
    // The status store lets the waiter's unlocked check return, after which
    // the command may be gone (and another built in its place): what this
    // needs of it is read before. A waiter that is blocked cannot return
    // before it is signalled and has taken the lock again.
    const bool waiting = command.waiting;
    command.status.store(status, std::memory_order_release);
    if (waiting)
        command.semaphore.Signal();
}

// The returned pointer is good only while m_FileCacheMutex stays held, since another lookup may
// reuse the slot.
File* AsyncReadManager::GetCachedFile(const core::string& path)
{
    ++m_UseCounter;
    for (int i = 0; i < kCachedFileCount; ++i)
    {
        // A free slot's empty path names no file.
        if (m_CachedFiles[i].IsFileOpen() && m_CachedPaths[i] == path)
        {
            m_Stamps[i] = m_UseCounter;
            return &m_CachedFiles[i];
        }
    }

    // Free slots carry stamp 0 and the counter is raised before each use, so free slots go before
    // open files. Stamps 5, 0, 3, 0 pick slot 1: the strict comparison keeps the first of equals.
    int slot = 0;
    for (int i = 1; i < kCachedFileCount; ++i)
    {
        if (m_Stamps[i] < m_Stamps[slot])
            slot = i;
    }
    m_CachedFiles[slot].Close();
    if (m_CachedFiles[slot].Open(path.c_str(), kFilePermissionRead))
    {
        m_Stamps[slot] = m_UseCounter;
        m_CachedPaths[slot] = path;
        return &m_CachedFiles[slot];
    }
    LogReportFormat(kLogModeError, 0, "Could not open file %s for read", path.c_str());
    m_Stamps[slot] = 0;
    m_CachedPaths[slot].clear();
    return nullptr;
}

void CreateAsyncReadManager()
{
    if (s_AsyncReadManager == nullptr)
        s_AsyncReadManager = CORVA_NEW(AsyncReadManager, kMemFile)();
}

void DestroyAsyncReadManager()
{
    CORVA_DELETE(s_AsyncReadManager, kMemFile);
    s_AsyncReadManager = nullptr;
}

AsyncReadManager* GetAsyncReadManager()
{
    return s_AsyncReadManager;
}
