#pragma once

#include "Runtime/Services/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

// A reader-writer lock in one atomic word. The word holds three 21-bit
// counters: active readers (bits 0-20), waiting readers (21-41) and writers,
// the active one together with those waiting (42-62). When a writer leaves,
// the readers that queued behind it go before the next writer. Not reentrant.
class ReadWriteLock
{
public:
    ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // Snapshots of the counters, for diagnostics and for tests that wait for
    // threads to queue up.
    uint32_t GetActiveReaders() const { return Field(m_Status.load(std::memory_order_acquire), kActiveShift); }
    uint32_t GetWaitingReaders() const { return Field(m_Status.load(std::memory_order_acquire), kWaitingShift); }
    uint32_t GetWriters() const { return Field(m_Status.load(std::memory_order_acquire), kWritersShift); }

private:
    static constexpr int kActiveShift = 0;
    static constexpr int kWaitingShift = 21;
    static constexpr int kWritersShift = 42;
    static constexpr uint64_t kFieldMask = (uint64_t(1) << 21) - 1;

    static uint32_t Field(uint64_t status, int shift) { return uint32_t((status >> shift) & kFieldMask); }

    std::atomic<uint64_t> m_Status{0};
    Semaphore m_ReadersSemaphore;
    Semaphore m_WriterSemaphore;
};

// Scopes for any lock with ReadLock/ReadUnlock and WriteLock/WriteUnlock.
template <class Lock = ReadWriteLock> class ReadLockScope
{
public:
    explicit ReadLockScope(Lock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadLockScope() { m_Lock.ReadUnlock(); }
    ReadLockScope(const ReadLockScope&) = delete;
    ReadLockScope& operator=(const ReadLockScope&) = delete;

private:
    Lock& m_Lock;
};

template <class Lock = ReadWriteLock> class WriteLockScope
{
public:
    explicit WriteLockScope(Lock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteLockScope() { m_Lock.WriteUnlock(); }
    WriteLockScope(const WriteLockScope&) = delete;
    WriteLockScope& operator=(const WriteLockScope&) = delete;

private:
    Lock& m_Lock;
};
