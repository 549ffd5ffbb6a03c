#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>
#include <cstring>

class Semaphore;

// A byte stream with one writer and one reader. Threaded: a ring between two
// threads, each side blocking only when the ring is full (writer) or empty
// (reader). Growable: a single-threaded recording that grows on demand.
// Read-only: reads a recording or any block owned by someone else.
//
// Records are reserved and read at private positions and published with
// EndWrite / EndRead; the fast path touches no shared state.
class ThreadedStreamBuffer
{
public:
    enum Mode : uint32_t
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };

    static constexpr uint32_t kStreamMarker = 1234;

    ThreadedStreamBuffer();
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    // Size 0 in growable mode starts without storage.
    void Create(Mode mode, uint32_t size, MemLabel label);
    void CreateReadOnly(const void* storage, uint32_t size);
    void Destroy();
    // Reuses a recording; only when nobody reads at the same time.
    void ResetGrowable();

    // Bytes recorded in growable mode, else the reported size.
    uint32_t GetCurrentSize() const;
    // Half the reported size: payloads above it are streamed, not written
    // inline.
    uint32_t GetInlinePayloadLimit() const { return m_ReportedSize / 2; }
    void* GetReadBuffer() const { return m_Reader.storage; }

    // Reserves size bytes at the write position; null when refused (a record
    // that can never fit, or a buffer that cannot be written).
    void* GetWriteDataPointer(uint32_t size)
    {
        uint32_t position = m_Writer.position;
        uint64_t end = uint64_t(position) + size;
        if (int64_t(end) > int64_t(m_Writer.limit) - int64_t(m_WriteReserve) && !HandleWriteOverflow(position, end))
            return nullptr;
        m_Writer.position = static_cast<uint32_t>(end);
        return m_Writer.storage + position;
    }
    template <class T> void WriteValueType(const T& value)
    {
        if (void* destination = GetWriteDataPointer(sizeof(T)))
            memcpy(destination, &value, sizeof(T));
    }
    // Publishes what was written and wakes the reader.
    void EndWrite();

    // The next size bytes; null when refused.
    const void* GetReadDataPointer(uint32_t size)
    {
        uint32_t position = m_Reader.position;
        uint64_t end = uint64_t(position) + size;
        if (end > m_Reader.limit && !HandleReadOverflow(position, end))
            return nullptr;
        m_Reader.position = static_cast<uint32_t>(end);
        return m_Reader.storage + position;
    }
    // A zero value when refused.
    template <class T> T ReadValueType()
    {
        T value{};
        if (const void* source = GetReadDataPointer(sizeof(T)))
            memcpy(&value, source, sizeof(T));
        return value;
    }
    // Publishes what was consumed and wakes the writer.
    void EndRead();

    // A payload of any size in chunks: the length, then per chunk its bytes
    // (padded to the alignment) and the marker, published chunk by chunk so
    // that it passes through a ring smaller than itself. Both sides must use
    // the same size, alignment and chunk size.
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    // A null destination skips the data.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // A ring's reader that waits for data is woken (it waits again when
    // nothing new was published); otherwise nothing happens.
    void WakeReader();
    // Called on a ring's reader thread each time it is about to block for
    // data, after it has marked itself waiting: work queued before a
    // WakeReader is always seen by the call that follows it.
    typedef void (*ReaderWaitCallback)(void* userData);
    void SetReaderWaitCallback(ReaderWaitCallback callback, void* userData)
    {
        m_ReaderWaitCallback = callback;
        m_ReaderWaitUserData = userData;
    }

    Mode GetMode() const { return m_Mode; }
    void SetSpinCount(uint32_t count) { m_SpinCount = count; }
    double GetReaderBlockedTime() const { return m_ReaderBlockedTime; }
    double GetWriterBlockedTime() const { return m_WriterBlockedTime; }
    // Each side resets only its own time.
    void ResetReaderBlockedTime() { m_ReaderBlockedTime = 0.0; }
    void ResetWriterBlockedTime() { m_WriterBlockedTime = 0.0; }
    bool IsReaderWaiting() const { return m_ReaderWaiting.load(std::memory_order_acquire) != 0; }
    bool IsWriterWaiting() const { return m_WriterWaiting.load(std::memory_order_acquire) != 0; }
    uint32_t GetPublishedReadPosition() const { return m_PublishedRead.load(std::memory_order_acquire); }
    uint32_t GetPublishedWritePosition() const { return m_PublishedWrite.load(std::memory_order_acquire); }
    uint32_t GetWritePosition() const { return m_Writer.position; }
    uint32_t GetReadPosition() const { return m_Reader.position; }
    uint32_t GetWriterSize() const { return m_Writer.size; }
    // The reader's copy, on the reader's own cache line.
    uint32_t GetReaderSize() const { return m_Reader.size; }

protected:
    // Back to the empty read-only state.
    virtual void ResetState();

private:
    struct alignas(64) SideState
    {
        uint32_t position;
        uint32_t limit;
        // Total bytes of all completed laps.
        uint32_t base;
        uint32_t size;
        uint8_t* storage;
    };

    bool HandleWriteOverflow(uint32_t& position, uint64_t& end);
    bool HandleReadOverflow(uint32_t& position, uint64_t& end);
    // Lowers the writable end to the next publishing step, never below end.
    bool StepWriteLimit(uint64_t end);
    uint32_t ComputeWriteLimit(uint32_t publishedRead) const;
    uint32_t ComputeReadLimit(uint32_t publishedWrite) const;
    void WakeWriter();

    Mode m_Mode;
    uint8_t* m_Storage;
    MemLabel m_Label;
    uint32_t m_ReportedSize;
    uint32_t m_WriteReserve;
    uint32_t m_GrowStep;
    uint32_t m_SpinCount;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    std::atomic<uint32_t> m_WriterWaiting;
    std::atomic<uint32_t> m_ReaderWaiting;
    double m_ReaderBlockedTime;
    double m_WriterBlockedTime;
    ReaderWaitCallback m_ReaderWaitCallback = nullptr;
    void* m_ReaderWaitUserData = nullptr;

    alignas(64) std::atomic<uint32_t> m_PublishedRead;
    alignas(64) std::atomic<uint32_t> m_PublishedWrite;
    SideState m_Reader;
    SideState m_Writer;
    // Writer only: where its last lap ended early and where the next began.
    // A reader that published the first has consumed up to the second, as
    // the skipped tail holds no data.
    uint32_t m_WriterSkipFrom;
    uint32_t m_WriterSkipTo;
};
