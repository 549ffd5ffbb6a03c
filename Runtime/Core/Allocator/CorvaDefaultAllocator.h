#pragma once

#include "Runtime/Core/Allocator/AllocationHeader.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/AdaptiveMutex.h"

#include <cstring>

// Platform-heap blocks with a header, each user pointer recorded as one bit
// of a four-level page table per 4 GiB address region, so that ownership is
// answered without walking any list.
template <class LLAllocator> class CorvaDefaultAllocator : public BaseAllocator
{
public:
    // Linux spreads its heap over more 4 GiB regions than five records
    // cover (address-space randomisation, mmap'd chunks, per-thread arenas,
    // the sanitizer's size-class regions): keep more records.
    static constexpr int kRegionCount = 64;

    explicit CorvaDefaultAllocator(const char* name) : BaseAllocator(name)
    {
        for (Region& region : m_Regions)
            region = Region{0, nullptr};
        for (CachedPath& cached : m_PathCache)
            cached.key = kNoPath;
    }
    ~CorvaDefaultAllocator() override
    {
        for (int level = 0; level < 4; ++level)
        {
            while (m_SpareNodes[level] != nullptr)
            {
                Node* node = m_SpareNodes[level];
                m_SpareNodes[level] = reinterpret_cast<Node*>(node->entries[0]);
                LLAllocator::Free(node, NodeBytes(level));
            }
        }
    }

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetBlockSize(const void* p) const override { return AllocationHeader::GetSize(p); }

private:
    // Per-block bookkeeping that the statistics count.
    static constexpr uint64_t kBlockOverhead = 23;

    // count, then the entries: level 1 and 2 nodes hold 128 children (bits
    // 25-31 and 18-24), level 3 nodes 32 (bits 13-17), leaves 16 bit words
    // (bits 9-12) whose bits are address bits 4-8. A leaf counts its blocks,
    // an inner node its children: a node has a live block below it exactly
    // when it has a child, and a block that comes or goes changes only its
    // leaf's count unless the leaf itself comes or goes.
    static constexpr size_t kLevel1Entries = 128;
    static constexpr size_t kLevel2Entries = 128;
    static constexpr size_t kLevel3Entries = 32;
    static constexpr size_t kLeafEntries = 16;

    struct Node
    {
        uintptr_t count;
        uintptr_t entries[1];
    };
    struct Region
    {
        uint32_t upper;
        Node* root;
    };
    struct Path
    {
        size_t index[4];
        uint32_t bit;
    };

    static Path PathOf(const void* p)
    {
        const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
        Path path;
        path.index[0] = (low >> 25) & 127;
        path.index[1] = (low >> 18) & 127;
        path.index[2] = (low >> 13) & 31;
        path.index[3] = (low >> 9) & 15;
        path.bit = 1u << ((low >> 4) & 31);
        return path;
    }
    static size_t NodeBytes(int level)
    {
        static constexpr size_t kEntries[4] = {kLevel1Entries, kLevel2Entries, kLevel3Entries, kLeafEntries};
        return (kEntries[level] + 1) * sizeof(uintptr_t);
    }
    // Emptied nodes kept per level for the next node of that level: they are
    // all zero already, and a batch that frees and takes blocks again over
    // the same addresses would otherwise give back and re-zero the same
    // nodes each time. Out of the table, so out of the bookkeeping bytes.
    static constexpr int kSpareNodeLimits[4] = {2, 4, 32, 256};

    static uint32_t Upper(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 32); }

    // The nodes down to a leaf, remembered for the leaves used last: blocks
    // come and go in the same few leaves, and the four dependent loads of a
    // walk (and the region search before them) are most of what registering
    // costs. An entry names live nodes only, from the top down: when a node
    // on its path goes, the entry keeps the nodes above it, so that a block
    // coming back there takes new nodes below them without a walk. A region's
    // root going takes its entries with it.
    static constexpr int kPathCacheSize = 256;
    static constexpr uintptr_t kNoPath = ~uintptr_t(0);
    struct CachedPath
    {
        // The address bits above the leaf's 8 KiB.
        uintptr_t key;
        Node* nodes[4];
    };
    static uintptr_t LeafKey(const void* p) { return reinterpret_cast<uintptr_t>(p) >> 13; }
    // Forgets, in the remembered paths, a node that is going and the nodes
    // below it. A leaf is on its own key's path only, a level-3 node on the
    // paths of its 32 leaves; the nodes above are looked for.
    void ForgetNode(const Node* node, int level, uintptr_t leafKey) const
    {
        if (level == 3)
        {
            CachedPath& cached = CachedPathFor(leafKey);
            if (cached.key == leafKey)
                cached.nodes[3] = nullptr;
            return;
        }
        if (level == 2)
        {
            const uintptr_t first = leafKey & ~uintptr_t(kLevel3Entries - 1);
            for (uintptr_t key = first; key < first + kLevel3Entries; ++key)
            {
                CachedPath& cached = CachedPathFor(key);
                if (cached.key == key)
                    cached.nodes[2] = cached.nodes[3] = nullptr;
            }
            return;
        }
        for (CachedPath& cached : m_PathCache)
        {
            if (cached.key == kNoPath || cached.nodes[level] != node)
                continue;
            if (level == 0)
                cached.key = kNoPath;
            else
                cached.nodes[1] = cached.nodes[2] = cached.nodes[3] = nullptr;
        }
    }
    CachedPath& CachedPathFor(uintptr_t key) const { return m_PathCache[(key ^ (key >> 8)) & (kPathCacheSize - 1)]; }

    const Region* FindRegion(const void* p) const;
    Region* FindOrAssignRegion(const void* p);
    bool CompletePath(CachedPath& cached, const Path& path);
    bool Register(void* p);
    __attribute__((noinline)) bool RegisterSlow(void* p);
    bool Unregister(const void* p);
    __attribute__((noinline)) bool UnregisterSlow(const void* p);
    bool IsRegistered(const void* p) const;
    void Prune(Region* region, const Path& path);
    Node* TakeNode(int level);
    void DropNode(Node* node, int level);
    void AddStatistics(size_t size);
    void RemoveStatistics(size_t size);

    // First, on the cache line of the statistics that every call changes
    // with it held.
    mutable AdaptiveMutex m_Mutex;
    Region m_Regions[kRegionCount];
    mutable CachedPath m_PathCache[kPathCacheSize];
    // Linked through their first entry.
    Node* m_SpareNodes[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_SpareNodeCounts[4] = {0, 0, 0, 0};
};

template <class LLAllocator>
typename CorvaDefaultAllocator<LLAllocator>::Node* CorvaDefaultAllocator<LLAllocator>::TakeNode(int level)
{
    Node* node = m_SpareNodes[level];
    if (node != nullptr)
    {
        m_SpareNodes[level] = reinterpret_cast<Node*>(node->entries[0]);
        node->entries[0] = 0;
        m_SpareNodeCounts[level]--;
    }
    else
    {
        node = static_cast<Node*>(LLAllocator::Calloc(1, NodeBytes(level)));
        if (node == nullptr)
            return nullptr;
    }
    m_BookkeepingBytes += NodeBytes(level);
    return node;
}

// The node holds no live block, so every entry is zero.
template <class LLAllocator> void CorvaDefaultAllocator<LLAllocator>::DropNode(Node* node, int level)
{
    m_BookkeepingBytes -= NodeBytes(level);
    if (m_SpareNodeCounts[level] < kSpareNodeLimits[level])
    {
        node->entries[0] = reinterpret_cast<uintptr_t>(m_SpareNodes[level]);
        m_SpareNodes[level] = node;
        m_SpareNodeCounts[level]++;
        return;
    }
    LLAllocator::Free(node, NodeBytes(level));
}

template <class LLAllocator>
const typename CorvaDefaultAllocator<LLAllocator>::Region*
CorvaDefaultAllocator<LLAllocator>::FindRegion(const void* p) const
{
    const uint32_t upper = Upper(p);
    if (upper == 0)
        return &m_Regions[0];
    for (int i = 1; i < kRegionCount; ++i)
    {
        if (m_Regions[i].upper == upper && m_Regions[i].root != nullptr)
            return &m_Regions[i];
    }
    return nullptr;
}

template <class LLAllocator>
typename CorvaDefaultAllocator<LLAllocator>::Region*
CorvaDefaultAllocator<LLAllocator>::FindOrAssignRegion(const void* p)
{
    // Addresses below 4 GiB always use record 0.
    const uint32_t upper = Upper(p);
    if (upper == 0)
        return &m_Regions[0];
    Region* unused = nullptr;
    for (int i = 1; i < kRegionCount; ++i)
    {
        if (m_Regions[i].upper == upper)
            return &m_Regions[i];
        if (unused == nullptr && m_Regions[i].root == nullptr)
            unused = &m_Regions[i];
    }
    if (unused == nullptr)
    {
        LogReport(0x1, "Using memoryadresses from more that 16GB of memory");
        return nullptr;
    }
    unused->upper = upper;
    return unused;
}

// Frees, bottom up, the nodes on a block's path that hold no live block.
template <class LLAllocator> void CorvaDefaultAllocator<LLAllocator>::Prune(Region* region, const Path& path)
{
    Node** slots[4];
    slots[0] = &region->root;
    int depth = 0;
    while (depth < 3 && *slots[depth] != nullptr)
    {
        slots[depth + 1] = reinterpret_cast<Node**>(&(*slots[depth])->entries[path.index[depth]]);
        ++depth;
    }
    if (*slots[depth] == nullptr)
        --depth;
    for (; depth >= 0; --depth)
    {
        Node* node = *slots[depth];
        if (node->count != 0)
            break;
        DropNode(node, depth);
        *slots[depth] = nullptr;
        if (depth > 0)
            (*slots[depth - 1])->count--;
    }
}

// Fills in the nodes below a remembered path's last one: those that another
// path has brought back since are found in the table, the others are taken.
// With one refused, those just taken go again.
template <class LLAllocator>
bool CorvaDefaultAllocator<LLAllocator>::CompletePath(CachedPath& cached, const Path& path)
{
    int level = 3;
    while (cached.nodes[level] == nullptr)
        --level;
    for (int below = level + 1; below < 4; ++below)
    {
        uintptr_t& slot = cached.nodes[below - 1]->entries[path.index[below - 1]];
        if (slot != 0)
        {
            cached.nodes[below] = reinterpret_cast<Node*>(slot);
            level = below;
            continue;
        }
        Node* node = TakeNode(below);
        if (node == nullptr)
        {
            // Levels above the last found one were all taken here.
            for (int taken = below - 1; taken > level; --taken)
            {
                cached.nodes[taken - 1]->entries[path.index[taken - 1]] = 0;
                cached.nodes[taken - 1]->count--;
                DropNode(cached.nodes[taken], taken);
                cached.nodes[taken] = nullptr;
            }
            return false;
        }
        slot = reinterpret_cast<uintptr_t>(node);
        cached.nodes[below - 1]->count++;
        cached.nodes[below] = node;
    }
    return true;
}

// The usual case inline: the block's leaf is remembered.
template <class LLAllocator> inline bool CorvaDefaultAllocator<LLAllocator>::Register(void* p)
{
    const uintptr_t key = LeafKey(p);
    CachedPath& cached = CachedPathFor(key);
    Node* leaf = cached.nodes[3];
    if (cached.key != key || leaf == nullptr)
        return RegisterSlow(p);
    const Path path = PathOf(p);
    leaf->count++;
    leaf->entries[path.index[3]] |= path.bit;
    return true;
}

template <class LLAllocator> bool CorvaDefaultAllocator<LLAllocator>::RegisterSlow(void* p)
{
    const uintptr_t key = LeafKey(p);
    CachedPath& cached = CachedPathFor(key);
    const Path path = PathOf(p);
    if (cached.key == key)
    {
        if (!CompletePath(cached, path))
            return false;
        Node* leaf = cached.nodes[3];
        leaf->count++;
        leaf->entries[path.index[3]] |= path.bit;
        return true;
    }
    Region* region = FindOrAssignRegion(p);
    if (region == nullptr)
        return false;
    Node* nodes[4];
    Node** slot = &region->root;
    for (int level = 0; level < 4; ++level)
    {
        if (*slot == nullptr)
        {
            *slot = TakeNode(level);
            if (*slot == nullptr)
            {
                Prune(region, path);
                return false;
            }
            if (level > 0)
                nodes[level - 1]->count++;
        }
        nodes[level] = *slot;
        if (level < 3)
            slot = reinterpret_cast<Node**>(&nodes[level]->entries[path.index[level]]);
    }
    nodes[3]->count++;
    nodes[3]->entries[path.index[3]] |= path.bit;
    cached.key = key;
    for (int level = 0; level < 4; ++level)
        cached.nodes[level] = nodes[level];
    return true;
}

template <class LLAllocator> bool CorvaDefaultAllocator<LLAllocator>::IsRegistered(const void* p) const
{
    const Region* region = FindRegion(p);
    if (region == nullptr)
        return false;
    const Path path = PathOf(p);
    const Node* node = region->root;
    for (int level = 0; level < 3 && node != nullptr; ++level)
        node = reinterpret_cast<const Node*>(node->entries[path.index[level]]);
    return node != nullptr && (node->entries[path.index[3]] & path.bit) != 0;
}

// Clears the block's bit; false when it was not set. One walk (or the
// remembered path) finds the nodes; a leaf left without blocks is freed, and
// with it each node above that is left without children.
// The usual case inline: the block's leaf is remembered and keeps other
// blocks.
template <class LLAllocator> inline bool CorvaDefaultAllocator<LLAllocator>::Unregister(const void* p)
{
    const uintptr_t key = LeafKey(p);
    CachedPath& cached = CachedPathFor(key);
    Node* leaf = cached.nodes[3];
    if (cached.key != key || leaf == nullptr || leaf->count == 1)
        return UnregisterSlow(p);
    const Path path = PathOf(p);
    uintptr_t& word = leaf->entries[path.index[3]];
    if ((word & path.bit) == 0)
        return false;
    word &= ~uintptr_t(path.bit);
    leaf->count--;
    return true;
}

template <class LLAllocator> bool CorvaDefaultAllocator<LLAllocator>::UnregisterSlow(const void* p)
{
    const Path path = PathOf(p);
    const uintptr_t key = LeafKey(p);
    CachedPath& cached = CachedPathFor(key);
    Node* nodes[4];
    Region* region = nullptr;
    if (cached.key == key)
    {
        if (cached.nodes[3] == nullptr)
            return false;
        for (int level = 0; level < 4; ++level)
            nodes[level] = cached.nodes[level];
    }
    else
    {
        region = const_cast<Region*>(FindRegion(p));
        if (region == nullptr)
            return false;
        Node* node = region->root;
        for (int level = 0; level < 4; ++level)
        {
            if (node == nullptr)
                return false;
            nodes[level] = node;
            if (level < 3)
                node = reinterpret_cast<Node*>(node->entries[path.index[level]]);
        }
    }
    uintptr_t& word = nodes[3]->entries[path.index[3]];
    if ((word & path.bit) == 0)
        return false;
    word &= ~uintptr_t(path.bit);
    if (--nodes[3]->count != 0)
        return true;
    for (int level = 3; level >= 0; --level)
    {
        ForgetNode(nodes[level], level, key);
        DropNode(nodes[level], level);
        if (level == 0)
        {
            if (region == nullptr)
                region = const_cast<Region*>(FindRegion(p));
            region->root = nullptr;
            break;
        }
        nodes[level - 1]->entries[path.index[level - 1]] = 0;
        if (--nodes[level - 1]->count != 0)
            break;
    }
    return true;
}

template <class LLAllocator> void CorvaDefaultAllocator<LLAllocator>::AddStatistics(size_t size)
{
    m_UsedBytes += size;
    m_BookkeepingBytes += kBlockOverhead;
    m_ReservedBytes += size + kBlockOverhead;
    m_NumAllocations++;
    UpdatePeak();
}

template <class LLAllocator> void CorvaDefaultAllocator<LLAllocator>::RemoveStatistics(size_t size)
{
    m_UsedBytes -= size;
    m_BookkeepingBytes -= kBlockOverhead;
    m_ReservedBytes -= size + kBlockOverhead;
    m_NumAllocations--;
}

template <class LLAllocator> void* CorvaDefaultAllocator<LLAllocator>::Allocate(size_t size, size_t alignment)
{
    const size_t rawSize = AllocationHeader::RawSize(size, alignment);
    void* raw = LLAllocator::Malloc(rawSize);
    if (raw == nullptr)
        return nullptr;
    void* p = AllocationHeader::Write(raw, size, alignment);
    AdaptiveMutexScope lock(m_Mutex);
    if (!Register(p))
    {
        LLAllocator::Free(raw, rawSize);
        return nullptr;
    }
    AddStatistics(size);
    return p;
}

template <class LLAllocator> bool CorvaDefaultAllocator<LLAllocator>::TryDeallocate(void* p)
{
    // As Contains: an unaligned pointer shares its granule's bit with the
    // block below it.
    if (p == nullptr || (reinterpret_cast<uintptr_t>(p) & 15) != 0)
        return false;
    // The header is read under the mutex; its line is fetched meanwhile (a
    // prefetch, as the pointer may not be one of ours).
    __builtin_prefetch(static_cast<const char*>(p) - AllocationHeader::kHeaderSize);
    {
        AdaptiveMutexScope lock(m_Mutex);
        if (!Unregister(p))
            return false;
        RemoveStatistics(AllocationHeader::GetSize(p));
    }
    LLAllocator::Free(AllocationHeader::GetRaw(p), 0);
    return true;
}

template <class LLAllocator> void CorvaDefaultAllocator<LLAllocator>::Deallocate(void* p)
{
    TryDeallocate(p);
}

template <class LLAllocator>
void* CorvaDefaultAllocator<LLAllocator>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    const size_t oldSize = AllocationHeader::GetSize(p);
    void* oldRaw = AllocationHeader::GetRaw(p);
    const size_t oldOffset = static_cast<char*>(p) - static_cast<char*>(oldRaw);

    // Held across the resize, so that the region record the block needs
    // cannot be taken by another thread meanwhile.
    AdaptiveMutexScope lock(m_Mutex);
    bool regionFree = false;
    for (int i = 1; i < kRegionCount && !regionFree; ++i)
        regionFree = m_Regions[i].root == nullptr;
    if (!regionFree)
    {
        // Every record is taken: a new block that is refused must leave the
        // old one as it was.
        void* moved = Allocate(size, alignment);
        if (moved != nullptr)
        {
            memcpy(moved, p, size < oldSize ? size : oldSize);
            Deallocate(p);
        }
        return moved;
    }

    Unregister(p);
    RemoveStatistics(oldSize);
    void* raw = LLAllocator::Realloc(oldRaw, AllocationHeader::RawSize(size, alignment));
    if (raw == nullptr)
    {
        Register(p);
        AddStatistics(oldSize);
        return nullptr;
    }
    const uintptr_t rawAddress = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t user = (rawAddress + AllocationHeader::kHeaderSize + alignment - 1) & ~(uintptr_t(alignment) - 1);
    const size_t newOffset = user - rawAddress;
    if (newOffset != oldOffset)
        memmove(reinterpret_cast<void*>(user), static_cast<char*>(raw) + oldOffset, size < oldSize ? size : oldSize);
    void* q = AllocationHeader::Write(raw, size, alignment);
    if (!Register(q))
    {
        // Only a failed page-table node allocation gets here.
        LLAllocator::Free(raw, 0);
        return nullptr;
    }
    AddStatistics(size);
    return q;
}

template <class LLAllocator> bool CorvaDefaultAllocator<LLAllocator>::Contains(const void* p) const
{
    // User pointers are multiples of 16: the table's granularity.
    if ((reinterpret_cast<uintptr_t>(p) & 15) != 0 || p == nullptr)
        return false;
    AdaptiveMutexScope lock(m_Mutex);
    return IsRegistered(p);
}
