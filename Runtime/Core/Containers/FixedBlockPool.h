#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

// Blocks of one size served in constant time from an intrusive free list
// (each free block's first 8 bytes point at the next). Grows a chunk at a time.
class FixedBlockPool
{
public:
    // The name says whose blocks these are.
    FixedBlockPool(MemLabel label, uint32_t blockSize, uint32_t chunkSize, int32_t chunkAlignment = 16,
                   const char* name = "");
    FixedBlockPool(const FixedBlockPool&) = delete;
    FixedBlockPool& operator=(const FixedBlockPool&) = delete;
    ~FixedBlockPool();

    void* Allocate() { return Allocate(m_BlockSize); }
    void* Allocate(uint32_t size);
    void Deallocate(void* block);
    void ReleaseAll();

    const char* GetName() const { return m_Name; }
    MemLabel GetLabel() const { return m_Label; }
    int32_t GetChunkAlignment() const { return m_ChunkAlignment; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetChunkSize() const { return m_ChunkSize; }
    uint32_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_Chunks.size(); }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };

    void Grow();

    uint32_t m_BlockSize;
    uint32_t m_ChunkSize;
    uint32_t m_BlocksPerChunk;
    dynamic_array<void*> m_Chunks;
    FreeBlock* m_FreeList;
    bool m_MayGrow;
    int32_t m_ChunkAlignment;
    MemLabel m_Label;
    const char* m_Name;
};

// Pools in the process-wide registry are destroyed by the runtime cleanup
// pass; they must be created under label PoolAlloc.
void RegisterFixedBlockPool(FixedBlockPool* pool);
