#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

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
    static void LockForRead();
    static void UnlockRead();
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
    static uint64_t GetLockWord();
    static uint64_t GetReaderWaitCount();
};
