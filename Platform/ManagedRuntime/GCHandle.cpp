#include "Platform/ManagedRuntime/GCHandle.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <gc/gc_mark.h>

#include <atomic>
#include <mutex>
#include <new>

namespace Nakri
{
namespace
{
// A handle number is (slot index << 2) | kind. Each kind has its own table of
// fixed pages in collector memory that never move: strong pages are scanned,
// weak pages are not. Weak slots are cleared by a pass over the weak table at
// the end of each collection's marking (the collector's disappearing links
// would cost a registration in its own table per handle, about four times
// the rest of a handle's creation and release).
enum HandleKind : uint32_t
{
    kWeakHandle = 1,
    kStrongHandle = 2,
};

constexpr uint32_t kKindBits = 2;
constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kPages = 4096;
constexpr uint32_t kCapacity = kPageSize * kPages;

// Slot words: a strong slot holds the target (objects are 16-aligned), a
// weak slot the target's hidden form (low bits all ones) or 0 once the
// collector cleared it. A free slot holds the next free index and this tag.
constexpr uintptr_t kTagMask = 0xF;
constexpr uintptr_t kFreeTag = 0x2;
constexpr uint32_t kNoFreeSlot = 0xFFFFFFFFu;

inline bool IsFree(uintptr_t word)
{
    return (word & kTagMask) == kFreeTag;
}

inline uintptr_t FreeWord(uint32_t nextFree)
{
    return (uintptr_t(nextFree) << 4) | kFreeTag;
}

inline uint32_t NextFree(uintptr_t word)
{
    return uint32_t(word >> 4);
}

using Slot = std::atomic<uintptr_t>;

struct HandleTable
{
    std::mutex mutex;
    uint32_t freeHead = kNoFreeSlot;
    // Slots below this have been handed out at least once.
    std::atomic<uint32_t> used{0};
    std::atomic<Slot*> pages[kPages] = {};
};

constinit HandleTable s_Weak;
constinit HandleTable s_Strong;

HandleTable& TableOf(uint32_t kind)
{
    return kind == kWeakHandle ? s_Weak : s_Strong;
}

// The slot of an issued index, or null.
Slot* FindSlot(HandleTable& table, uint32_t index)
{
    if (index >= table.used.load(std::memory_order_acquire))
        return nullptr;
    Slot* page = table.pages[index / kPageSize].load(std::memory_order_acquire);
    return page != nullptr ? &page[index % kPageSize] : nullptr;
}

// A free slot, taken under the table's lock; null when the table is full or
// a page cannot be allocated.
Slot* TakeSlot(HandleTable& table, uint32_t kind, uint32_t& index)
{
    if (table.freeHead != kNoFreeSlot)
    {
        index = table.freeHead;
        Slot* slot = FindSlot(table, index);
        table.freeHead = NextFree(slot->load(std::memory_order_relaxed));
        return slot;
    }
    index = table.used.load(std::memory_order_relaxed);
    if (index == kCapacity)
        return nullptr;
    std::atomic<Slot*>& pageSlot = table.pages[index / kPageSize];
    Slot* page = pageSlot.load(std::memory_order_relaxed);
    if (page == nullptr)
    {
        void* memory = kind == kStrongHandle ? GC_MALLOC_UNCOLLECTABLE(kPageSize * sizeof(Slot))
                                             : GC_MALLOC_ATOMIC_UNCOLLECTABLE(kPageSize * sizeof(Slot));
        if (memory == nullptr)
            return nullptr;
        page = static_cast<Slot*>(memory);
        for (uint32_t i = 0; i < kPageSize; ++i)
            ::new (&page[i]) Slot(0);
        pageSlot.store(page, std::memory_order_release);
    }
    table.used.store(index + 1, std::memory_order_release);
    return &page[index % kPageSize];
}

GCHandle NewHandle(System::Object* target, uint32_t kind)
{
    if (GetRuntimeState() == RuntimeState::NotStarted)
        NAKRI_ERROR_RETURN(kNullGCHandle, "Cannot create a GC handle: the managed runtime has not started");
    if ((reinterpret_cast<uintptr_t>(target) & kTagMask) != 0)
        NAKRI_ERROR_RETURN(kNullGCHandle, "Cannot create a GC handle for %p: not a managed object", (void*)target);
    if (kind == kWeakHandle && target != nullptr && GC_base(target) != target)
        NAKRI_ERROR_RETURN(kNullGCHandle, "Cannot create a weak GC handle for %p: not a managed object", (void*)target);

    // A new page comes from the collector, under the table's lock, which
    // attaching takes too (for the thread object's handle).
    if (!Detail::AttachBeforeAllocation())
        return kNullGCHandle;
    HandleTable& table = TableOf(kind);
    std::lock_guard<std::mutex> lock(table.mutex);
    uint32_t index = 0;
    Slot* slot = TakeSlot(table, kind, index);
    if (slot == nullptr)
        NAKRI_ERROR_RETURN(kNullGCHandle, "No room for another %s GC handle", kind == kWeakHandle ? "weak" : "strong");
    if (kind == kStrongHandle)
    {
        slot->store(reinterpret_cast<uintptr_t>(target), std::memory_order_release);
    }
    else if (target == nullptr)
    {
        slot->store(0, std::memory_order_release);
    }
    else
    {
        slot->store(GC_HIDE_POINTER(target), std::memory_order_release);
    }
    return (index << kKindBits) | kind;
}

struct WeakRead
{
    Slot* slot;
    uintptr_t word;
};

void* GC_CALLBACK ReadWeakSlot(void* data)
{
    // Under the allocation lock: the collector cannot clear the slot between
    // this read and the caller's use of the revealed pointer on its stack.
    WeakRead* read = static_cast<WeakRead*>(data);
    read->word = read->slot->load(std::memory_order_acquire);
    if (read->word == 0 || IsFree(read->word))
        return nullptr;
    return GC_REVEAL_POINTER(read->word);
}
// Called by the collector with its allocation lock held and the world
// stopped, once marking is complete and before finalizable objects are
// marked: a target found unreachable reads null before any finalizer runs,
// as a short disappearing link would. The readers take the same lock.
void GC_CALLBACK ClearUnreachableWeakTargets(GC_EventType event)
{
    if (event != GC_EVENT_MARK_END)
        return;
    const uint32_t used = s_Weak.used.load(std::memory_order_acquire);
    for (uint32_t first = 0; first < used; first += kPageSize)
    {
        Slot* page = s_Weak.pages[first / kPageSize].load(std::memory_order_acquire);
        if (page == nullptr)
            continue;
        const uint32_t count = used - first < kPageSize ? used - first : kPageSize;
        for (uint32_t i = 0; i < count; ++i)
        {
            uintptr_t word = page[i].load(std::memory_order_relaxed);
            if (word == 0 || IsFree(word) || GC_is_marked(GC_REVEAL_POINTER(word)))
                continue;
            // Leaves a slot alone that was freed meanwhile.
            page[i].compare_exchange_strong(word, 0, std::memory_order_relaxed);
        }
    }
}
} // namespace

namespace Detail
{
void StartClearingWeakHandles()
{
    GC_set_on_collection_event(&ClearUnreachableWeakTargets);
}
} // namespace Detail

GCHandle NewStrongGCHandle(System::Object* target)
{
    return NewHandle(target, kStrongHandle);
}

GCHandle NewWeakGCHandle(System::Object* target)
{
    return NewHandle(target, kWeakHandle);
}

System::Object* GetGCHandleTarget(GCHandle handle)
{
    if (handle == kNullGCHandle)
        return nullptr;
    const uint32_t kind = handle & ((1u << kKindBits) - 1);
    Slot* slot =
        (kind == kWeakHandle || kind == kStrongHandle) ? FindSlot(TableOf(kind), handle >> kKindBits) : nullptr;
    if (slot == nullptr)
        NAKRI_ERROR_RETURN(nullptr, "GC handle %u was never issued", handle);
    if (kind == kStrongHandle)
    {
        const uintptr_t word = slot->load(std::memory_order_acquire);
        if (IsFree(word))
            NAKRI_ERROR_RETURN(nullptr, "GC handle %u is not in use", handle);
        return reinterpret_cast<System::Object*>(word);
    }
    WeakRead read{slot, 0};
    void* target = GC_call_with_alloc_lock(&ReadWeakSlot, &read);
    if (IsFree(read.word))
        NAKRI_ERROR_RETURN(nullptr, "GC handle %u is not in use", handle);
    return static_cast<System::Object*>(target);
}

void FreeGCHandle(GCHandle handle)
{
    const uint32_t kind = handle & ((1u << kKindBits) - 1);
    if (kind != kWeakHandle && kind != kStrongHandle)
    {
        if (handle != kNullGCHandle)
            NAKRI_REPORT_ERROR("Cannot free GC handle %u: it was never issued", handle);
        return;
    }
    const uint32_t index = handle >> kKindBits;
    HandleTable& table = TableOf(kind);
    std::lock_guard<std::mutex> lock(table.mutex);
    Slot* slot = FindSlot(table, index);
    if (slot == nullptr)
        NAKRI_ERROR_RETURN(, "Cannot free GC handle %u: it was never issued", handle);
    if (IsFree(slot->load(std::memory_order_acquire)))
        NAKRI_ERROR_RETURN(, "Cannot free GC handle %u: it is not in use (freed twice?)", handle);
    slot->store(FreeWord(table.freeHead), std::memory_order_release);
    table.freeHead = index;
}
} // namespace Nakri
