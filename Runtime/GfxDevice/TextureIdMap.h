#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The one process-wide table from texture ID to the device's native texture
// object (pointer-sized). Textures are bound on the render thread while their
// IDs are made on the main thread, so any thread may look IDs up while writes
// are exclusive. A lookup takes no lock: writers bump a version number around
// every change, and a reader that saw it move (or odd) looks again. Bucket
// arrays that a rebuild replaces are kept for reuse at the same size until
// the device goes, so a reader never touches freed memory. Writers spin with
// a processor yield; nobody blocks. The map never owns the objects it points to.
class TextureIdMap
{
public:
    // What the lock word holds while a writer has it: the 32-bit -15, zero-extended.
    static constexpr uint64_t kWriterLockValue = 0xFFFFFFF1u;

    // Device creation: 32 empty buckets and a free lock. Device destruction
    // frees the table; afterwards nothing is found and nothing can be set.
    static void Initialize();
    static void Uninitialize();
    static bool IsInitialized();

    // Both take the write lock. Set replaces the object of a present ID;
    // Remove answers whether the ID was present.
    static void Set(TextureID id, void* object);
    static bool Remove(TextureID id);
    // The object stored for the ID, or null. Safe on any thread without a
    // lock while the device exists.
    static void* Find(TextureID id);

    // Keeps writers out while held (a lookup does not need it). Readers add
    // one to the lock word, a writer swaps 0 for the writer value. Writers
    // get no priority over a steady stream of readers.
    static void LockForRead()
    {
        uint64_t expected = 0;
        if (!s_LockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            LockForReadContended(expected);
    }
    static void UnlockRead() { s_LockWord.fetch_sub(1, std::memory_order_release); }
    static void LockForWrite();
    static void UnlockWrite();

    class ReadScope
    {
    public:
        ReadScope() { LockForRead(); }
        ~ReadScope() { UnlockRead(); }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;
    };

    // The table's shape: buckets, buckets in use (live and deleted), the
    // deleted ones among them. 0 without a table.
    static size_t GetBucketCount();
    static size_t GetElementCount();
    static size_t GetDeletedCount();
    // The lock word as it stands, and how often a reader found a writer
    // holding it and had to wait (contention, never reset).
    static uint64_t GetLockWord() { return s_LockWord.load(std::memory_order_acquire); }
    static uint64_t GetReaderWaitCount();

    // Keys that mark free buckets; no texture ID takes them.
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;

    struct Entry
    {
        int32_t key;
        void* value;
    };

    // An open-addressing table with triangular probing over a power-of-two
    // number of buckets; removed entries stay as deleted markers until the
    // next rebuild.
    struct Table
    {
        uint64_t deletedCount;
        uint8_t useDeleted;
        uint8_t emptyKeySet;
        Entry deletedMarker;
        Entry emptyMarker;
        Entry* buckets;
        uint64_t bucketCount;
        uint64_t elementCount;
        uint64_t shrinkThreshold;
        uint64_t enlargeThreshold;
        uint8_t considerShrink;
    };

    // What a lookup reads: one bucket array with its size, published as a
    // whole. An array keeps its size for as long as the map exists.
    struct Buckets
    {
        uint64_t mask;
        Entry* entries;
        Buckets* nextRetired;
    };

    // Robert Jenkins' 32-bit integer mix: it decides only where a key starts.
    static uint32_t Hash(uint32_t a)
    {
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }

private:
    static void LockForReadContended(uint64_t found);
    static void* ProbeBuckets(const Buckets& buckets, int32_t key, uint32_t hash);
    // One lock-free look: false when a writer was at work meanwhile.
    static bool TryFind(int32_t key, uint32_t hash, void*& found);
    static void* FindContended(int32_t key, uint32_t hash);

    // Readers on every thread swap the lock word: it has its line to itself.
    alignas(64) static inline constinit std::atomic<uint64_t> s_LockWord{0};
    alignas(64) static inline constinit std::atomic<Table*> s_Table{nullptr};
    // Read by every lookup, written only by writers: a line of their own.
    // The version is odd while a writer changes the buckets.
    alignas(64) static inline constinit std::atomic<uint64_t> s_Version{0};
    static inline constinit std::atomic<const Buckets*> s_Buckets{nullptr};

    friend class TextureIdMapWriter;
};

// Entries are read and written through atomic references: a lookup may
// race a writer, and the version check then throws its answer away.
inline void* TextureIdMap::ProbeBuckets(const Buckets& buckets, int32_t key, uint32_t hash)
{
    const uint64_t mask = buckets.mask;
    uint64_t bucket = hash & mask;
    // Bounded: triangular probing has visited every bucket after mask + 1
    // steps, which matters only when a racing writer refills the array.
    for (uint64_t step = 1; step <= mask + 1; ++step)
    {
        Entry& entry = buckets.entries[bucket];
        const int32_t stored = std::atomic_ref<int32_t>(entry.key).load(std::memory_order_relaxed);
        if (stored == key)
            return std::atomic_ref<void*>(entry.value).load(std::memory_order_relaxed);
        if (stored == kEmptyKey)
            return nullptr;
        bucket = (bucket + step) & mask;
    }
    return nullptr;
}

inline bool TextureIdMap::TryFind(int32_t key, uint32_t hash, void*& found)
{
    const uint64_t version = s_Version.load(std::memory_order_acquire);
    if ((version & 1) != 0)
        return false;
    const Buckets* buckets = s_Buckets.load(std::memory_order_acquire);
    found = buckets != nullptr ? ProbeBuckets(*buckets, key, hash) : nullptr;
    std::atomic_thread_fence(std::memory_order_acquire);
    return s_Version.load(std::memory_order_relaxed) == version;
}

inline void* TextureIdMap::Find(TextureID id)
{
    const int32_t key = static_cast<int32_t>(id.m_ID);
    if (key == kEmptyKey || key == kDeletedKey)
        return nullptr;
    const uint32_t hash = Hash(id.m_ID);
    void* found = nullptr;
    if (TryFind(key, hash, found))
        return found;
    return FindContended(key, hash);
}
