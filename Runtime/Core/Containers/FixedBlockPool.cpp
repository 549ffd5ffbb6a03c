/*
 * Hands out equal blocks by popping a free list and takes them back by pushing onto it. When the
 * list is empty, Grow cuts a new chunk into blocks; chunks return to the memory manager only
 * through ReleaseAll. A separate registry holds pools that the cleanup pass deletes.
 */
#include "Runtime/Core/Containers/FixedBlockPool.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <vector>

// A block holds at least the 8-byte free-list link. Chunk sizes round up to 4096: 5000 becomes
// 8192, which gives 341 blocks of 24 bytes.
FixedBlockPool::FixedBlockPool(MemLabel label, uint32_t blockSize, uint32_t chunkSize, int32_t chunkAlignment,
                               const char* name)
    : m_BlockSize(blockSize < 8 ? 8 : blockSize), m_ChunkSize((chunkSize + 4095) / 4096 * 4096), m_BlocksPerChunk(0),
      m_Chunks(label), m_FreeList(nullptr), m_MayGrow(true), m_ChunkAlignment(chunkAlignment), m_Label(label),
      m_Name(name != nullptr ? name : "")
{
    m_BlocksPerChunk = m_ChunkSize / m_BlockSize;
}

FixedBlockPool::~FixedBlockPool()
{
    ReleaseAll();
}

void* FixedBlockPool::Allocate(uint32_t size)
{
    if (size > m_BlockSize)
    {
        LogReportFormat(kLogModeError, 0, "requested larger amount than block size! requested: %d, blocksize: %d",
                        static_cast<int>(size), static_cast<int>(m_BlockSize));
        return nullptr;
    }
    if (m_FreeList == nullptr)
        Grow();
    // Grow may have added nothing, so the list is tested again.
    if (m_FreeList == nullptr)
        return nullptr;
    FreeBlock* block = m_FreeList;
    m_FreeList = block->next;
    return block;
}

// The link overwrites the block's first bytes, and the block freed last is handed out first.
void FixedBlockPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = m_FreeList;
    m_FreeList = freed;
}

void FixedBlockPool::Grow()
{
    // m_BlocksPerChunk is 0 when a block is larger than a chunk.
    if (!m_MayGrow || m_BlocksPerChunk == 0)
        return;
    char* chunk = static_cast<char*>(AllocateWithLabel(m_ChunkSize, m_ChunkAlignment, m_Label, 0, "", 0));
    if (chunk == nullptr)
    {
        LogReport(kLogModeError, "out of memory!");
        return;
    }
    m_Chunks.push_back(chunk);
    // Chain the chunk's blocks in address order in front of the free list.
    for (uint32_t i = 0; i < m_BlocksPerChunk; ++i)
    {
        FreeBlock* block = reinterpret_cast<FreeBlock*>(chunk + size_t(i) * m_BlockSize);
        block->next =
            i + 1 < m_BlocksPerChunk ? reinterpret_cast<FreeBlock*>(chunk + size_t(i + 1) * m_BlockSize) : m_FreeList;
    }
    m_FreeList = reinterpret_cast<FreeBlock*>(chunk);
}

// Invalidates every block still in use; the pool itself can grow again afterwards.
void FixedBlockPool::ReleaseAll()
{
    for (void* chunk : m_Chunks)
        FreeWithLabel(chunk, m_Label);
    m_Chunks.clear();
    m_FreeList = nullptr;
}

namespace
{
typedef std::vector<FixedBlockPool*, stl_allocator<FixedBlockPool*, kMemPoolAlloc>> PoolList;
// Constant initialisation makes this null before any dynamic initialiser runs, so a pool can be
// registered from one.
constinit PoolList* s_Pools = nullptr;

void CreatePoolRegistry(void*)
{
    if (s_Pools == nullptr)
        s_Pools = CORVA_NEW(PoolList, kMemPoolAlloc)();
}

void DestroyPoolRegistry(void*)
{
    if (s_Pools == nullptr)
        return;
    // Pools go first, since the list holds the only pointers used to reach them here.
    for (FixedBlockPool* pool : *s_Pools)
        CORVA_DELETE(pool, kMemPoolAlloc);
    CORVA_DELETE(s_Pools, kMemPoolAlloc);
    s_Pools = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PoolRegistryRegistration(CreatePoolRegistry, DestroyPoolRegistry, 0);
} // namespace

void RegisterFixedBlockPool(FixedBlockPool* pool)
{
    // A pool registered before the initialisation pass still reaches the cleanup.
    CreatePoolRegistry(nullptr);
    s_Pools->push_back(pool);
}
