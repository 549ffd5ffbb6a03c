/*
 * Passes fixed-size entries from one producer thread to one consumer thread through a linked list
 * of chunks. Push writes at the tail and links a new chunk when the entry does not fit; Peek and
 * Pop read at the head and free chunks left behind. The two sides meet only in the atomic next
 * links and counters, so the order of those writes is what keeps them correct.
 */
#include "Runtime/SceneManager/IntegrationQueue.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>
#include <new>

namespace
{
// Comparing with half the value keeps the doubling from overflowing; 2047 gives 1024, and 0 gives
// 1.
size_t LargestPowerOfTwoNotAbove(size_t value)
{
    size_t power = 1;
    while (power <= value / 2)
        power *= 2;
    return power;
}
} // namespace

IntegrationQueue::Chunk* IntegrationQueue::AllocateChunk(size_t size)
{
    // Header and entry bytes share one block, with the data right behind the header.
    void* memory = NewWithLabel(sizeof(Chunk) + size, kMemSerialization, alignof(Chunk), "", 0);
    Chunk* chunk = new (memory) Chunk;
    chunk->next.store(nullptr, std::memory_order_relaxed);
    chunk->size = size;
    return chunk;
}

IntegrationQueue::IntegrationQueue(size_t entrySize, size_t firstChunkSize)
    : m_EntrySize(entrySize), m_UsedBytes(0), m_ChunkCount(1), m_Capacity(firstChunkSize), m_WritePosition(0),
      m_ReadPosition(0)
{
    m_WriteChunk = m_ReadChunk = AllocateChunk(firstChunkSize);
}

IntegrationQueue::~IntegrationQueue()
{
    FreeChunks();
}

void IntegrationQueue::Push(const void* entry)
{
    if (m_WriteChunk == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "IntegrationQueue: push after the queue was freed");
    if (m_WritePosition + m_EntrySize > m_WriteChunk->size)
    {
        // Doubles the capacity: from 1024, 2047 rounds down to a chunk of 1024, making 2048; the
        // next chunk is 2048, making 4096.
        Chunk* chunk = AllocateChunk(LargestPowerOfTwoNotAbove(2 * m_Capacity - 1));
        m_Capacity += chunk->size;
        m_ChunkCount.fetch_add(1, std::memory_order_relaxed);
        // The last touch of the old chunk: once the link is visible, the consumer may free it.
        m_WriteChunk->next.store(chunk, std::memory_order_release);
        m_WriteChunk = chunk;
        m_WritePosition = 0;
    }
    memcpy(m_WriteChunk->Data() + m_WritePosition, entry, m_EntrySize);
    m_WritePosition += m_EntrySize;
    m_UsedBytes.fetch_add(m_EntrySize, std::memory_order_seq_cst);
}

void IntegrationQueue::AdvanceReadChunk()
{
    if (m_ReadPosition + m_EntrySize <= m_ReadChunk->size)
        return;
    Chunk* next = m_ReadChunk->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return;
    // Pointers from an earlier Peek into this chunk die here, so an entry must be used before its
    // Pop.
    FreeWithLabel(m_ReadChunk, kMemSerialization);
    m_ChunkCount.fetch_sub(1, std::memory_order_relaxed);
    m_ReadChunk = next;
    m_ReadPosition = 0;
}

const void* IntegrationQueue::Peek()
{
    if (m_ReadChunk == nullptr || m_UsedBytes.load(std::memory_order_seq_cst) < m_EntrySize)
        return nullptr;
    // An entry is published, so it lies in this chunk or, past the skipped
    // rest, at the start of the next one.
    AdvanceReadChunk();
    return m_ReadChunk->Data() + m_ReadPosition;
}

void IntegrationQueue::Pop()
{
    if (Peek() == nullptr)
        return;
    m_ReadPosition += m_EntrySize;
    m_UsedBytes.fetch_sub(m_EntrySize, std::memory_order_seq_cst);
    AdvanceReadChunk();
}

void IntegrationQueue::FreeChunks()
{
    Chunk* chunk = m_ReadChunk;
    while (chunk != nullptr)
    {
        Chunk* next = chunk->next.load(std::memory_order_acquire);
        FreeWithLabel(chunk, kMemSerialization);
        chunk = next;
    }
    m_ReadChunk = m_WriteChunk = nullptr;
    m_ReadPosition = m_WritePosition = 0;
    m_UsedBytes.store(0, std::memory_order_release);
    m_ChunkCount.store(0, std::memory_order_relaxed);
}
