/*
 * Maps texture IDs to object pointers in an open-addressed hash table with power-of-two sizes. Set
 * and Remove take the write lock first and then hold the version odd while they change buckets, so
 * that an overlapping lookup tries again. Removal leaves a deleted marker behind; a later
 * insertion of a new key does the shrinking, growing or purging, by filling another array and
 * publishing it. Replaced arrays wait in a list for reuse until Uninitialize frees them. Set
 * stores nothing until Initialize has run.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>
#include <sched.h>

namespace
{
typedef TextureIdMap::Entry Entry;
typedef TextureIdMap::Table Table;
constexpr int32_t kEmptyKey = TextureIdMap::kEmptyKey;
constexpr int32_t kDeletedKey = TextureIdMap::kDeletedKey;
constexpr size_t kMinBuckets = 32;
constexpr size_t kNotFound = ~size_t(0);

// Counts the yields of waiting readers, not the readers: one that yields three times adds three.
constinit std::atomic<uint64_t> s_ReaderWaits{0};

// The smallest power of two of at least max(32, atLeast) that holds count
// below half of it.
uint64_t SizeFor(uint64_t count, uint64_t atLeast)
{
    uint64_t size = kMinBuckets;
    // The bound is strict: 15 entries fit in 32 buckets, but 16 are exactly half and give 64.
    while (size < atLeast || double(count) >= 0.5 * double(size))
        size <<= 1;
    return size;
}

typedef TextureIdMap::Buckets Buckets;

// Arrays replaced by a rebuild, kept for reuse until the map goes: a lookup
// that started before the rebuild may still be reading one. Reuse is by
// size, so there are at most two arrays of any one size. Writers only.
constinit Buckets* s_RetiredIdMapBuckets = nullptr;

// A lookup may read the entry during these stores. Atomic access keeps each field whole, and the
// version check is what rejects a key paired with another entry's value, so relaxed order is
// enough here.
void StoreIdMapEntry(Entry& entry, int32_t key, void* value)
{
    std::atomic_ref<void*>(entry.value).store(value, std::memory_order_relaxed);
    std::atomic_ref<int32_t>(entry.key).store(key, std::memory_order_relaxed);
}

// Takes a retired array of exactly this size if there is one, else allocates the header and its
// entries as a single block, which is why one free releases both. The count must be a power of
// two, since count - 1 becomes the mask. Either way, the entries are all reset to empty before
// use.
Buckets* AllocateBuckets(uint64_t count, const Entry& empty)
{
    Buckets* buckets = nullptr;
    for (Buckets** link = &s_RetiredIdMapBuckets; *link != nullptr; link = &(*link)->nextRetired)
        if ((*link)->mask + 1 == count)
        {
            buckets = *link;
            *link = buckets->nextRetired;
            break;
        }
    if (buckets == nullptr)
    {
        void* block = CORVA_MALLOC_ALIGNED(kMemSTL, sizeof(Buckets) + count * sizeof(Entry), alignof(Buckets));
        buckets = static_cast<Buckets*>(block);
        buckets->mask = count - 1;
        buckets->entries = reinterpret_cast<Entry*>(static_cast<uint8_t*>(block) + sizeof(Buckets));
    }
    buckets->nextRetired = nullptr;
    for (uint64_t i = 0; i < count; ++i)
        StoreIdMapEntry(buckets->entries[i], empty.key, empty.value);
    return buckets;
}

// Follows the nextRetired links. A published array has a null link, so passing it frees just that
// one.
void FreeIdMapBuckets(Buckets* list)
{
    while (list != nullptr)
    {
        Buckets* next = list->nextRetired;
        CORVA_FREE(kMemSTL, list);
        list = next;
    }
}

// Both products are rounded down: 32 buckets give a shrink threshold of 6 and an enlarge threshold
// of 16.
void SetThresholds(Table& table)
{
    table.shrinkThreshold = static_cast<uint64_t>(double(table.bucketCount) * 0.2);
    table.enlargeThreshold = static_cast<uint64_t>(double(table.bucketCount) * 0.5);
}

// Where the key is (found) and, when it is absent, where it would go: the
// first deleted entry passed, else the empty entry that ended the probe.
struct Probe
{
    size_t found;
    size_t insertAt;
};

// Reads entries without atomics, so the caller must hold the write lock. The growing step visits,
// for example, buckets 5, 6, 8 and 11, and reaches each bucket of a power-of-two table. The loop
// ends because resizing keeps live and deleted entries together at no more than half the buckets,
// which leaves empty ones to stop at.
Probe FindPosition(const Table& table, int32_t key)
{
    const uint64_t mask = table.bucketCount - 1;
    uint64_t bucket = TextureIdMap::Hash(static_cast<uint32_t>(key)) & mask;
    size_t firstDeleted = kNotFound;
    for (uint64_t step = 1;; ++step)
    {
        const int32_t stored = table.buckets[bucket].key;
        if (stored == kEmptyKey)
            return {kNotFound, firstDeleted != kNotFound ? firstDeleted : size_t(bucket)};
        if (stored == kDeletedKey)
        {
            // The search goes on past a deleted entry because the key may lie further along;
            // stopping here could store it twice.
            if (firstDeleted == kNotFound)
                firstDeleted = bucket;
        }
        else if (stored == key)
            return {size_t(bucket), kNotFound};
        bucket = (bucket + step) & mask;
    }
}

} // namespace

// Every change to the buckets happens inside one of these, under the write
// lock: the version is odd meanwhile, so lookups that overlap it retry.
class TextureIdMapWriter
{
public:
    // The write lock must already be held, as the version is raised by a separate load and store.
    // The release fence keeps the entry changes that follow from becoming visible ahead of the odd
    // version.
    TextureIdMapWriter()
    {
        const uint64_t version = TextureIdMap::s_Version.load(std::memory_order_relaxed);
        TextureIdMap::s_Version.store(version + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    // Release order makes the changes visible before the version turns even again. Declared after
    // the WriteScope, this object is destroyed first, so the version is even before the lock
    // opens.
    ~TextureIdMapWriter()
    {
        const uint64_t version = TextureIdMap::s_Version.load(std::memory_order_relaxed);
        TextureIdMap::s_Version.store(version + 1, std::memory_order_release);
    }
    TextureIdMapWriter(const TextureIdMapWriter&) = delete;
    TextureIdMapWriter& operator=(const TextureIdMapWriter&) = delete;

    static const Buckets* Published() { return TextureIdMap::s_Buckets.load(std::memory_order_relaxed); }
    static void Publish(const Buckets* buckets) { TextureIdMap::s_Buckets.store(buckets, std::memory_order_release); }
};

namespace
{
// Copies the live entries into another array and leaves the deleted markers behind, so even a
// rebuild at the same size frees buckets. Indices from an earlier FindPosition no longer hold
// afterwards.
void Rebuild(Table& table, uint64_t size)
{
    Buckets* old = const_cast<Buckets*>(TextureIdMapWriter::Published());
    const uint64_t oldCount = table.bucketCount;
    Buckets* fresh = AllocateBuckets(size, table.emptyMarker);
    table.buckets = fresh->entries;
    table.bucketCount = size;
    table.elementCount = 0;
    table.deletedCount = 0;
    SetThresholds(table);
    for (uint64_t i = 0; i < oldCount; ++i)
    {
        const Entry& entry = old->entries[i];
        if (entry.key == kEmptyKey || entry.key == kDeletedKey)
            continue;
        StoreIdMapEntry(table.buckets[FindPosition(table, entry.key).insertAt], entry.key, entry.value);
        ++table.elementCount;
    }
    // Published once filled, and with release order, so the new pointer does not become visible
    // ahead of its entries. The old array is retired after the copy, so AllocateBuckets cannot
    // have handed it back as the fresh one.
    TextureIdMapWriter::Publish(fresh);
    old->nextRetired = s_RetiredIdMapBuckets;
    s_RetiredIdMapBuckets = old;
}

// Makes room for one more element: shrinks first when removals asked for
// it, then grows when the enlarge threshold would be passed.
void ResizeForOneMore(Table& table)
{
    if (table.considerShrink)
    {
        // elementCount includes deleted entries, because Remove raises deletedCount without
        // lowering it.
        const uint64_t live = table.elementCount - table.deletedCount;
        if (live < table.shrinkThreshold && table.bucketCount > kMinBuckets)
        {
            uint64_t a = table.bucketCount;
            uint64_t h = a / 2;
            // With 256 buckets and 10 live entries, h goes from 128 to 64 to 32, where a is 64 and
            // the loop stops; the table is rebuilt with 32 buckets.
            while (a > 65 && double(live) < 0.2 * double(h))
            {
                a = h;
                h = a / 2;
            }
            Rebuild(table, SizeFor(live, h));
        }
        table.considerShrink = 0;
    }
    const uint64_t needed = table.elementCount + 1;
    if (table.enlargeThreshold >= needed)
        return;
    if (table.bucketCount >= SizeFor(needed, kMinBuckets))
        return;
    // Deleted entries count towards the threshold but not towards the new size. With 32 buckets,
    // 16 elements and 10 of them deleted, needed is 17 and the size is chosen for 7, so the table
    // is purged at 32 instead of doubled.
    Rebuild(table, SizeFor(needed - table.deletedCount, kMinBuckets));
}

bool IsReservedKey(TextureID id)
{
    const int32_t key = static_cast<int32_t>(id.m_ID);
    return key == kEmptyKey || key == kDeletedKey;
}

class WriteScope
{
public:
    WriteScope() { TextureIdMap::LockForWrite(); }
    ~WriteScope() { TextureIdMap::UnlockWrite(); }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
};
} // namespace

void TextureIdMap::Initialize()
{
    if (IsInitialized())
        return;
    Table* table = CORVA_NEW(Table, kMemRenderer)();
    table->deletedCount = 0;
    table->useDeleted = 1;
    table->emptyKeySet = 1;
    table->deletedMarker = Entry{kDeletedKey, nullptr};
    table->emptyMarker = Entry{kEmptyKey, nullptr};
    table->bucketCount = kMinBuckets;
    Buckets* buckets = AllocateBuckets(kMinBuckets, table->emptyMarker);
    table->buckets = buckets->entries;
    table->elementCount = 0;
    SetThresholds(*table);
    table->considerShrink = 0;
    // Resets the lock to free, so nobody may hold it at this point.
    s_LockWord.store(0, std::memory_order_relaxed);
    s_Buckets.store(buckets, std::memory_order_release);
    // Stored last, with release order: whoever sees IsInitialized return true also sees the
    // finished table and buckets.
    s_Table.store(table, std::memory_order_release);
}

void TextureIdMap::Uninitialize()
{
    Table* table;
    Buckets* buckets;
    Buckets* retired;
    {
        // The pointers are detached under the lock, so a writer that gets it afterwards finds a
        // null table and backs out. Freeing waits until the lock is released.
        WriteScope lock;
        TextureIdMapWriter change;
        table = s_Table.exchange(nullptr, std::memory_order_acq_rel);
        buckets = const_cast<Buckets*>(s_Buckets.exchange(nullptr, std::memory_order_acq_rel));
        retired = s_RetiredIdMapBuckets;
        s_RetiredIdMapBuckets = nullptr;
    }
    // Lookups still running now would read freed memory: the device goes
    // only once nothing renders.
    FreeIdMapBuckets(retired);
    if (buckets != nullptr)
        FreeIdMapBuckets(buckets);
    if (table != nullptr)
        CORVA_DELETE(table, kMemRenderer);
}

bool TextureIdMap::IsInitialized()
{
    return s_Table.load(std::memory_order_acquire) != nullptr;
}

void TextureIdMap::Set(TextureID id, void* object)
{
    // Such a key would read as an empty or deleted bucket and lose its entry.
    if (IsReservedKey(id))
        CORVA_REPORT_RETURN(, kLogModeError, "TextureIdMap: texture ID %u cannot be stored", id.m_ID);
    WriteScope lock;
    Table* table = s_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "TextureIdMap: texture ID %u set before the device exists", id.m_ID);
    const int32_t key = static_cast<int32_t>(id.m_ID);
    TextureIdMapWriter change;
    Probe probe = FindPosition(*table, key);
    if (probe.found != kNotFound)
    {
        std::atomic_ref<void*>(table->buckets[probe.found].value).store(object, std::memory_order_relaxed);
        return;
    }
    ResizeForOneMore(*table);
    // A resize may have moved the entries, so the first insertAt can be stale.
    probe = FindPosition(*table, key);
    // A reused deleted entry is already part of elementCount, so just the deleted count changes.
    if (table->buckets[probe.insertAt].key == kDeletedKey)
        --table->deletedCount;
    else
        ++table->elementCount;
    StoreIdMapEntry(table->buckets[probe.insertAt], key, object);
}

bool TextureIdMap::Remove(TextureID id)
{
    if (IsReservedKey(id))
        return false;
    WriteScope lock;
    Table* table = s_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        return false;
    const Probe probe = FindPosition(*table, static_cast<int32_t>(id.m_ID));
    if (probe.found == kNotFound)
        return false;
    // Begun after the search, so removing an absent ID does not make lookups retry.
    TextureIdMapWriter change;
    // Marked deleted, not empty: an empty bucket would end the probe for other keys that were
    // stored beyond it.
    StoreIdMapEntry(table->buckets[probe.found], table->deletedMarker.key, table->deletedMarker.value);
    ++table->deletedCount;
    table->considerShrink = 1;
    return true;
}

void* TextureIdMap::FindContended(int32_t key, uint32_t hash)
{
    for (int attempt = 0;; ++attempt)
    {
        void* found = nullptr;
        if (TryFind(key, hash, found))
            return found;
        // A change is short; a writer that lost its processor is not.
        if (attempt >= 64)
            sched_yield();
    }
}

// Takes the lock word's last seen value and adds one reader to it. A failed exchange reloads
// value, so the loop goes round with the current count, or yields if a writer holds the lock.
void TextureIdMap::LockForReadContended(uint64_t found)
{
    uint64_t value = found;
    for (;;)
    {
        if (value == kWriterLockValue)
        {
            s_ReaderWaits.fetch_add(1, std::memory_order_relaxed);
            sched_yield();
            value = 0;
        }
        if (s_LockWord.compare_exchange_weak(value, value + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
}

// Waits until the word is 0, which means neither readers nor another writer.
void TextureIdMap::LockForWrite()
{
    uint64_t expected = 0;
    while (!s_LockWord.compare_exchange_weak(expected, kWriterLockValue, std::memory_order_acquire,
                                             std::memory_order_relaxed))
    {
        sched_yield();
        // The failed exchange wrote the current word into expected; without the reset, the next
        // try could succeed against a held lock.
        expected = 0;
    }
}

void TextureIdMap::UnlockWrite()
{
    s_LockWord.store(0, std::memory_order_release);
}

size_t TextureIdMap::GetBucketCount()
{
    const Table* table = s_Table.load(std::memory_order_acquire);
    return table != nullptr ? table->bucketCount : 0;
}

// Includes deleted entries; subtract GetDeletedCount for the live ones.
size_t TextureIdMap::GetElementCount()
{
    const Table* table = s_Table.load(std::memory_order_acquire);
    return table != nullptr ? table->elementCount : 0;
}

size_t TextureIdMap::GetDeletedCount()
{
    const Table* table = s_Table.load(std::memory_order_acquire);
    return table != nullptr ? table->deletedCount : 0;
}

uint64_t TextureIdMap::GetReaderWaitCount()
{
    return s_ReaderWaits.load(std::memory_order_relaxed);
}
