/*
 * Carries a byte stream from one writer to one reader, through a ring shared by two threads, a
 * growing recording or a borrowed block. Each side advances a private position and enters its
 * overflow handler only when a record would cross its private limit; the handler then wraps,
 * grows, waits or refuses. EndWrite and EndRead publish absolute positions, lap base plus
 * position, from which the other side computes its limit. A ring side that runs out spins, then
 * raises its waiting flag and sleeps on its semaphore.
 */
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Semaphore.h"

#include <algorithm>
#include <ctime>

namespace
{
constexpr uint32_t kDefaultGrowStep = 0x2000;
constexpr uint32_t kDefaultSpinCount = 10000;
constexpr size_t kStorageAlignment = 64;
// A ring's writer reaches its overflow handling, which publishes what it
// wrote, at least this often: the reader starts on records that nobody
// published yet instead of waiting for the ring to fill.
constexpr uint32_t kPublishStep = 0x10000;

double NowInSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec) * 1e-9;
}

// Accepts granules that are not powers of two, but not 0. The 64-bit sum keeps values near 2^32
// from wrapping.
uint64_t RoundUp(uint64_t value, uint32_t granule)
{
    return (value + granule - 1) / granule * granule;
}

// A chunk is published only with its marker: in a ring the two must fit
// together, or the writer waits for room the reader cannot free.
bool ChunkFitsTheRing(uint32_t size, uint32_t alignment, uint32_t chunkSize, uint32_t ringSize)
{
    // In a ring of 64 bytes with alignment 4, a chunk of 60 just fits with its marker, while 61 is
    // padded to 64 and needs 68.
    const uint64_t chunk = RoundUp(std::min(chunkSize, size), std::max(alignment, 4u));
    return size == 0 || chunk + sizeof(uint32_t) <= ringSize;
}
} // namespace

ThreadedStreamBuffer::ThreadedStreamBuffer()
{
    ResetState();
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    Destroy();
}

// Frees nothing, so the storage and semaphores must be released before. The reader-wait callback
// is left in place and outlives Destroy, while the spin count returns to its default.
void ThreadedStreamBuffer::ResetState()
{
    m_Mode = kModeReadOnly;
    m_Storage = nullptr;
    m_Label = kMemDefault;
    m_ReportedSize = 0;
    m_WriteReserve = 0;
    m_GrowStep = kDefaultGrowStep;
    m_SpinCount = kDefaultSpinCount;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaiting.store(0, std::memory_order_relaxed);
    m_ReaderWaiting.store(0, std::memory_order_relaxed);
    m_ReaderBlockedTime = 0.0;
    m_WriterBlockedTime = 0.0;
    m_PublishedRead.store(0, std::memory_order_relaxed);
    m_PublishedWrite.store(0, std::memory_order_relaxed);
    m_Reader = SideState{0, 0, 0, 0, nullptr};
    m_Writer = SideState{0, 0, 0, 0, nullptr};
    m_WriterSkipFrom = 0;
    m_WriterSkipTo = 0;
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size, MemLabel label)
{
    // Creating again must not lose what the buffer owns.
    Destroy();
    m_Mode = mode;
    m_Label = label;
    if (size != 0)
    {
        m_Storage = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(label, size, kStorageAlignment));
        m_Reader.storage = m_Writer.storage = m_Storage;
        m_Reader.size = m_Writer.size = size;
        m_Writer.limit = mode == kModeThreaded ? std::min(size, kPublishStep) : size;
    }
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore = CORVA_NEW(Semaphore, label)();
        m_ReaderSemaphore = CORVA_NEW(Semaphore, label)();
    }
}

void ThreadedStreamBuffer::CreateReadOnly(const void* storage, uint32_t size)
{
    Destroy();
    m_Mode = kModeReadOnly;
    // Only the reader gets the block. The writer's size and limit stay 0, so a write of one byte
    // or more reaches HandleWriteOverflow and is refused.
    m_Reader.storage = static_cast<uint8_t*>(const_cast<void*>(storage));
    m_Reader.size = size;
    m_Reader.limit = size;
    m_PublishedWrite.store(size, std::memory_order_relaxed);
}

void ThreadedStreamBuffer::Destroy()
{
    // A threaded buffer of size 0 has its semaphores but no storage.
    if (m_Reader.storage == nullptr && m_WriterSemaphore == nullptr)
        return;
    if (m_Mode != kModeReadOnly)
        CORVA_FREE(m_Label, m_Storage);
    m_Reader.position = m_Reader.base = 0;
    m_Writer.position = m_Writer.base = 0;
    if (m_Mode == kModeThreaded)
    {
        CORVA_DELETE(m_WriterSemaphore, m_Label);
        CORVA_DELETE(m_ReaderSemaphore, m_Label);
    }
    ResetState();
}

void ThreadedStreamBuffer::ResetGrowable()
{
    m_Reader.position = m_Reader.base = 0;
    m_Writer.position = m_Writer.base = 0;
    m_Writer.limit = m_Writer.size;
}

uint32_t ThreadedStreamBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? m_Writer.position : m_ReportedSize;
}

// The release store makes the bytes visible along with the position that covers them. The fence
// after it pairs with the one in the reader's wait loop: either the reader sees the new position
// or WakeReader sees its flag. Otherwise the reader could sleep on published data.
void ThreadedStreamBuffer::EndWrite()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_PublishedWrite.store(m_Writer.base + m_Writer.position, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    WakeReader();
}

// In a ring the writer may overwrite the consumed bytes from here on, so pointers from
// GetReadDataPointer must no longer be used.
void ThreadedStreamBuffer::EndRead()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_PublishedRead.store(m_Reader.base + m_Reader.position, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    WakeWriter();
}

void ThreadedStreamBuffer::WakeReader()
{
    // Only a ring's reader ever marks itself waiting.
    uint32_t waiting = 1;
    // Whoever wins the exchange sends the one signal this wait consumes. The flag therefore never
    // passes 1, and no stray signal is left to end a later wait.
    if (m_ReaderWaiting.compare_exchange_strong(waiting, 0, std::memory_order_seq_cst))
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::WakeWriter()
{
    uint32_t waiting = 1;
    if (m_WriterWaiting.compare_exchange_strong(waiting, 0, std::memory_order_seq_cst))
        m_WriterSemaphore->Signal();
}

// Returns the end of the writable range in the current lap. In a ring of 100, with the lap
// starting at 100 and 60 published by the reader, that is 100 + 60 - 100 = 60.
uint32_t ThreadedStreamBuffer::ComputeWriteLimit(uint32_t publishedRead) const
{
    // Else a record longer than the used part of the last lap would wait
    // for a reader that has nothing left to read.
    if (publishedRead == m_WriterSkipFrom)
        publishedRead = m_WriterSkipTo;
    // Absolute positions wrap modulo 2^32; their differences do not.
    const int32_t room = static_cast<int32_t>(m_Writer.size + publishedRead - m_Writer.base);
    // Room is negative when the writer wraps again while the reader is still a lap behind: size
    // 100, base 200 and 60 published give -40, clamped to 0.
    return std::min(m_Writer.size, static_cast<uint32_t>(std::max(room, 0)));
}

uint32_t ThreadedStreamBuffer::ComputeReadLimit(uint32_t publishedWrite) const
{
    // Negative when the reader has wrapped before the writer published anything in the new lap: 90
    // published against base 100 gives -10, so nothing is readable yet.
    const int32_t available = static_cast<int32_t>(publishedWrite - m_Reader.base);
    return std::min(m_Reader.size, static_cast<uint32_t>(std::max(available, 0)));
}

// On true, position and end name the range to write, possibly moved to the start of the ring; on
// false nothing was reserved. It may publish everything up to the writer's position, so a record
// must be filled in before the next one is reserved.
bool ThreadedStreamBuffer::HandleWriteOverflow(uint32_t& position, uint64_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        const uint64_t newSize = std::max<uint64_t>(end, uint64_t(m_Writer.size) + m_GrowStep);
        if (newSize > UINT32_MAX)
            CORVA_REPORT_RETURN(false, kLogModeError, "ThreadedStreamBuffer: a recording cannot grow beyond 4 GiB");
        uint8_t* storage =
            static_cast<uint8_t*>(ReallocateWithLabel(m_Storage, newSize, kStorageAlignment, m_Label, 0, "", 0));
        if (storage == nullptr)
            return false;
        // The block may have moved: both sides take the new address, and pointers handed out
        // earlier are no longer valid.
        m_Storage = m_Reader.storage = m_Writer.storage = storage;
        m_Reader.size = m_Writer.size = static_cast<uint32_t>(newSize);
        m_Writer.limit = static_cast<uint32_t>(newSize);
        return true;
    }
    if (m_Mode != kModeThreaded)
        CORVA_REPORT_RETURN(false, kLogModeError, "ThreadedStreamBuffer: a read-only buffer cannot be written");
    // Such a record would wait forever for room the ring does not have.
    if (end - position > m_Writer.size)
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "ThreadedStreamBuffer: a record of %llu bytes does not fit in a ring of %u bytes",
                            static_cast<unsigned long long>(end - position), m_Writer.size);

    // Records written but not yet published become visible before the writer
    // may wait for room: a reader waiting for them and a writer waiting for
    // the reader would otherwise wait for each other.
    if (m_PublishedWrite.load(std::memory_order_relaxed) != m_Writer.base + m_Writer.position)
        EndWrite();

    if (end > m_Writer.size)
    {
        // The tail of the lap stays unused; the reader skips it the same way.
        m_WriterSkipFrom = m_Writer.base + m_Writer.position;
        // In the first lap of a ring of 100, a 20-byte record at 90 has end 110. It becomes 0 to
        // 20 of the next lap, and the skip pair holds 90 and 100.
        end -= position;
        position = 0;
        m_Writer.position = 0;
        m_Writer.base += m_Writer.size;
        m_WriterSkipTo = m_Writer.base;
    }

    uint32_t publishedRead = m_PublishedRead.load(std::memory_order_acquire);
    m_Writer.limit = ComputeWriteLimit(publishedRead);
    if (end <= m_Writer.limit)
        return StepWriteLimit(end);
    for (uint32_t spin = 0; spin < m_SpinCount; ++spin)
    {
        publishedRead = m_PublishedRead.load(std::memory_order_acquire);
        m_Writer.limit = ComputeWriteLimit(publishedRead);
        if (end <= m_Writer.limit)
            return StepWriteLimit(end);
    }
    for (;;)
    {
        // The flag goes up before the position is checked again. In the other order the reader
        // could publish in between, find no flag and never signal.
        m_WriterWaiting.fetch_add(1, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // The reader may have published just before the flag went up: then
        // the wait below returns at once.
        if (m_PublishedRead.load(std::memory_order_acquire) != publishedRead)
            WakeWriter();
        WakeReader();
        const double start = NowInSeconds();
        m_WriterSemaphore->Wait();
        m_WriterBlockedTime += NowInSeconds() - start;
        publishedRead = m_PublishedRead.load(std::memory_order_acquire);
        m_Writer.limit = ComputeWriteLimit(publishedRead);
        if (end <= m_Writer.limit)
            return StepWriteLimit(end);
    }
}

bool ThreadedStreamBuffer::StepWriteLimit(uint64_t end)
{
    // At position 0 with 0x40000 bytes free, a 16-byte record lowers the limit to 0x10000. A
    // record longer than the step keeps its own end as the limit, since it has already been
    // granted.
    const uint64_t step = std::max<uint64_t>(end, uint64_t(m_Writer.position) + kPublishStep);
    m_Writer.limit = static_cast<uint32_t>(std::min<uint64_t>(m_Writer.limit, step));
    return true;
}

// Unlike the write side this publishes nothing, because the caller may still be using pointers to
// earlier records. Only EndRead frees room for a waiting writer.
bool ThreadedStreamBuffer::HandleReadOverflow(uint32_t& position, uint64_t& end)
{
    if (m_Mode != kModeThreaded)
    {
        // Nobody else can publish more: reading past what was written fails.
        m_Reader.limit = ComputeReadLimit(m_PublishedWrite.load(std::memory_order_acquire));
        if (end <= m_Reader.limit)
            return true;
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "ThreadedStreamBuffer: reading %llu bytes at %u goes past the %u bytes written",
                            static_cast<unsigned long long>(end - position), position, m_Reader.limit);
    }
    if (end - position > m_Reader.size)
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "ThreadedStreamBuffer: a record of %llu bytes does not fit in a ring of %u bytes",
                            static_cast<unsigned long long>(end - position), m_Reader.size);

    // The reader finds the wrap by repeating the writer's test, so it must read in the sizes the
    // writer reserved. An 8-byte record that did not fit at 96 of 100 starts the next lap; a
    // 4-byte read there would return the unused tail.
    if (end > m_Reader.size)
    {
        end -= position;
        position = 0;
        m_Reader.position = 0;
        m_Reader.base += m_Reader.size;
    }

    uint32_t publishedWrite = m_PublishedWrite.load(std::memory_order_acquire);
    m_Reader.limit = ComputeReadLimit(publishedWrite);
    if (end <= m_Reader.limit)
        return true;
    for (uint32_t spin = 0; spin < m_SpinCount; ++spin)
    {
        publishedWrite = m_PublishedWrite.load(std::memory_order_acquire);
        m_Reader.limit = ComputeReadLimit(publishedWrite);
        if (end <= m_Reader.limit)
            return true;
    }
    for (;;)
    {
        m_ReaderWaiting.fetch_add(1, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_PublishedWrite.load(std::memory_order_acquire) != publishedWrite)
            WakeReader();
        WakeWriter();
        if (m_ReaderWaitCallback != nullptr)
            m_ReaderWaitCallback(m_ReaderWaitUserData);
        const double start = NowInSeconds();
        m_ReaderSemaphore->Wait();
        m_ReaderBlockedTime += NowInSeconds() - start;
        publishedWrite = m_PublishedWrite.load(std::memory_order_acquire);
        m_Reader.limit = ComputeReadLimit(publishedWrite);
        if (end <= m_Reader.limit)
            return true;
    }
}

// Ten bytes in chunks of 4 with alignment 4 take the length, then 4, 4 and 2 bytes, the last
// padded to 4, each with a marker: 4 + 3 * 8 = 28 bytes.
void ThreadedStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0)
        CORVA_REPORT_RETURN(, kLogModeError, "ThreadedStreamBuffer: streamed data needs a chunk size above 0");
    if (m_Mode == kModeThreaded && !ChunkFitsTheRing(size, alignment, chunkSize, m_Writer.size))
        CORVA_REPORT_RETURN(
            , kLogModeError,
            "ThreadedStreamBuffer: chunks of %u bytes and their marker do not fit in a ring of %u bytes", chunkSize,
            m_Writer.size);
    WriteValueType<uint32_t>(size);
    // Published on its own: a reader that has taken it frees the room a
    // chunk longer than the rest of the lap needs after the wrap.
    EndWrite();
    const uint32_t granule = std::max(alignment, 4u);
    const uint8_t* source = static_cast<const uint8_t*>(data);
    for (uint32_t offset = 0; offset < size; offset += std::min(chunkSize, size - offset))
    {
        const uint32_t chunk = std::min(chunkSize, size - offset);
        uint32_t position = m_Writer.position;
        // This rounds the offset, not the address. As the storage starts on a 64-byte boundary,
        // the address is aligned too for powers of two up to 64.
        if (alignment > 4)
            position = static_cast<uint32_t>(RoundUp(position, alignment));
        uint64_t end = position + RoundUp(chunk, granule);
        if (int64_t(end) > int64_t(m_Writer.limit) - int64_t(m_WriteReserve) && !HandleWriteOverflow(position, end))
            return;
        m_Writer.position = static_cast<uint32_t>(end);
        // The copy must come before the marker, because writing the marker may enter overflow
        // handling, which publishes this chunk.
        memcpy(m_Writer.storage + position, source + offset, chunk);
        WriteValueType<uint32_t>(kStreamMarker);
        EndWrite();
    }
    EndWrite();
}

void ThreadedStreamBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0)
        CORVA_REPORT_RETURN(, kLogModeError, "ThreadedStreamBuffer: streamed data needs a chunk size above 0");
    if (m_Mode == kModeThreaded && !ChunkFitsTheRing(size, alignment, chunkSize, m_Reader.size))
        CORVA_REPORT_RETURN(
            , kLogModeError,
            "ThreadedStreamBuffer: chunks of %u bytes and their marker do not fit in a ring of %u bytes", chunkSize,
            m_Reader.size);
    ReadValueType<uint32_t>();
    // In a ring of 64 with the length at 40 to 44, a 60-byte chunk wraps. Publishing 44 matches
    // the writer's skip start and opens the whole lap; with 40 published there would be room for
    // only 40 bytes, and both sides would wait.
    EndRead();
    const uint32_t granule = std::max(alignment, 4u);
    uint8_t* target = static_cast<uint8_t*>(destination);
    for (uint32_t offset = 0; offset < size; offset += std::min(chunkSize, size - offset))
    {
        const uint32_t chunk = std::min(chunkSize, size - offset);
        uint32_t position = m_Reader.position;
        if (alignment > 4)
            position = static_cast<uint32_t>(RoundUp(position, alignment));
        uint64_t end = position + RoundUp(chunk, granule);
        if (end > m_Reader.limit && !HandleReadOverflow(position, end))
            return;
        m_Reader.position = static_cast<uint32_t>(end);
        if (target != nullptr)
            memcpy(target + offset, m_Reader.storage + position, chunk);
        ReadValueType<uint32_t>();
        EndRead();
    }
}
