#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The one process-wide table from texture ID to the device's native texture
// object (pointer-sized). Textures are bound on the render thread while their
// IDs are made on the main thread, so any thread may read under the read
// lock while writes are exclusive. Both sides spin with a processor yield;
// nobody blocks. The map never owns the objects it points to.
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
    // The object stored for the ID, or null; the caller holds the read lock.
    static void* Find(TextureID id);

    // Readers add one to the lock word, a writer swaps 0 for the writer
    // value. Writers get no priority over a steady stream of readers.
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

    // Readers on every thread swap the lock word: it has its line to itself.
    alignas(64) static inline constinit std::atomic<uint64_t> s_LockWord{0};
    alignas(64) static inline constinit std::atomic<Table*> s_Table{nullptr};
};

inline void* TextureIdMap::Find(TextureID id)
{
    const Table* table = s_Table.load(std::memory_order_acquire);
    const int32_t key = static_cast<int32_t>(id.m_ID);
    if (table == nullptr || key == kEmptyKey || key == kDeletedKey)
        return nullptr;
    const uint64_t mask = table->bucketCount - 1;
    uint64_t bucket = Hash(id.m_ID) & mask;
    for (uint64_t step = 1;; ++step)
    {
        const Entry& entry = table->buckets[bucket];
        if (entry.key == key)
            return entry.value;
        if (entry.key == kEmptyKey)
            return nullptr;
        bucket = (bucket + step) & mask;
    }
}
