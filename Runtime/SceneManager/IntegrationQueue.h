#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A single-producer single-consumer queue of fixed-size entries over a list
// of chunks. The first chunk comes with the queue; each further one makes
// the capacity double. No entry straddles two chunks: the rest of a chunk
// too small for one is skipped. The producer publishes an entry by adding
// its size to the used count after writing it; the consumer frees a chunk
// once it read it completely and a later chunk exists. Neither side locks;
// only a full chunk allocates.
class IntegrationQueue
{
public:
    // Both sizes in bytes; the chunk size is a power of two.
    IntegrationQueue(size_t entrySize, size_t firstChunkSize);
    ~IntegrationQueue();
    IntegrationQueue(const IntegrationQueue&) = delete;
    IntegrationQueue& operator=(const IntegrationQueue&) = delete;

    // Producer.
    void Push(const void* entry);

    // Consumer: the oldest entry, null when none is published.
    const void* Peek();
    void Pop();
    bool IsEmpty() const { return m_UsedBytes.load(std::memory_order_acquire) == 0; }

    // Frees every chunk; the producer must be done with the queue. It stays
    // empty afterwards and refuses pushes.
    void FreeChunks();

    size_t GetCapacity() const { return m_Capacity; }
    size_t GetChunkCount() const { return m_ChunkCount.load(std::memory_order_relaxed); }

private:
    struct Chunk
    {
        std::atomic<Chunk*> next;
        size_t size;
        uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    };

    static Chunk* AllocateChunk(size_t size);
    void AdvanceReadChunk();

    const size_t m_EntrySize;
    std::atomic<size_t> m_UsedBytes;
    std::atomic<size_t> m_ChunkCount;
    // Producer side.
    size_t m_Capacity;
    Chunk* m_WriteChunk;
    size_t m_WritePosition;
    // Consumer side.
    Chunk* m_ReadChunk;
    size_t m_ReadPosition;
};
