/*
 * Turns kit objects into opaque handles and back, and holds the memory callbacks, the shared kit
 * lock and the test hooks behind KIT_ENTRY. Handles point into one fixed table: registering and
 * unregistering take g_SlotLock, while lookups read the slot's atomics without it. The memory
 * callbacks can change only while the live system count is zero, so a live system's blocks go back
 * through the pair they came from. The hooks have a lock of their own, and a relaxed flag lets
 * calls skip it while nothing is traced or injected.
 */
#include "Platform/SoundKit/KitCore.h"
#include "Platform/SoundKit/SoundKitTesting.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace soundkit
{
namespace
{
// The low 16 bits of a handle hold index + 1, so the usable indices are 0 to 65534 and a zero low
// half names no slot.
constexpr uint32_t kSlotCount = 1u << 16;
constexpr uint32_t kIndexMask = kSlotCount - 1;

// A slot is free while object is null. Its generation outlives the object, which is how a reused
// slot is told from its earlier use.
struct Slot
{
    std::atomic<uint32_t> generation;
    std::atomic<void*> object;
    std::atomic<uint8_t> kind;
};

// Made by the first registration and kept for the process: 1.5 MB of
// handles in the program's static data would be scanned for references by
// the managed runtime's collector at every collection. A null table (nothing
// registered yet) is usable from any static initialiser.
std::atomic<Slot*> g_Slots{nullptr};
std::mutex g_SlotLock;
// Slots below this mark have been handed out at least once; those given back wait in g_FreeSlots
// and are reused first.
uint32_t g_SlotHighWater = 0;
std::vector<uint32_t>* g_FreeSlots = nullptr;

struct MemoryHooks
{
    FMOD_MEMORY_ALLOCCALLBACK alloc = nullptr;
    FMOD_MEMORY_REALLOCCALLBACK realloc = nullptr;
    FMOD_MEMORY_FREECALLBACK free = nullptr;
    FMOD_MEMORY_TYPE types = 0;
};
MemoryHooks g_Memory;
std::atomic<int> g_LiveSystems{0};
std::atomic<FMOD_DEBUGLEVEL> g_DebugLevel{0};

struct Injection
{
    FMOD_RESULT result;
    // A positive count is the number of calls still to be answered; a negative one never runs out.
    int count;
};
std::mutex g_HookLock;
bool g_Tracing = false;
std::vector<std::string> g_Trace;
std::map<std::string, Injection> g_Injections;

// Call with g_HookLock held after changing g_Tracing or g_Injections, or KIT_ENTRY goes on reading
// an outdated flag.
void UpdateHooksOn()
{
    g_TestHooksOn.store(g_Tracing || !g_Injections.empty(), std::memory_order_relaxed);
}
} // namespace

std::atomic<bool> g_TestHooksOn{false};

// Returns null when the table is full or cannot be allocated. The first handle is 0x10001
// (generation 1, index 0); once that is released, the next registration reuses the slot as
// 0x20001.
void* RegisterHandle(Kind kind, void* object)
{
    std::lock_guard<std::mutex> guard(g_SlotLock);
    uint32_t index;
    if (g_FreeSlots != nullptr && !g_FreeSlots->empty())
    {
        index = g_FreeSlots->back();
        g_FreeSlots->pop_back();
    }
    else
    {
        if (g_SlotHighWater >= kSlotCount - 1)
            return nullptr;
        index = g_SlotHighWater++;
    }
    Slot* slots = g_Slots.load(std::memory_order_relaxed);
    if (slots == nullptr)
    {
        slots = static_cast<Slot*>(std::malloc(sizeof(Slot) * (kSlotCount - 1)));
        if (slots == nullptr)
        {
            --g_SlotHighWater;
            return nullptr;
        }
        for (uint32_t i = 0; i < kSlotCount - 1; ++i)
            new (&slots[i]) Slot{};
        g_Slots.store(slots, std::memory_order_release);
    }
    Slot& slot = slots[index];
    uint32_t generation = slot.generation.load(std::memory_order_relaxed);
    if (generation == 0)
        generation = 1;
    slot.generation.store(generation, std::memory_order_relaxed);
    slot.kind.store(static_cast<uint8_t>(kind), std::memory_order_relaxed);
    // The pointer is stored last, with release order, so a lookup that sees it also sees the kind
    // and generation written above.
    slot.object.store(object, std::memory_order_release);
    uintptr_t value = (static_cast<uintptr_t>(generation) << 16) | (index + 1);
    return reinterpret_cast<void*>(value);
}

void UnregisterHandle(const void* handle)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    uint32_t index = static_cast<uint32_t>(value & kIndexMask);
    if (index == 0)
        return;
    --index;
    std::lock_guard<std::mutex> guard(g_SlotLock);
    Slot* slots = g_Slots.load(std::memory_order_relaxed);
    if (slots == nullptr)
        return;
    Slot& slot = slots[index];
    // A stale handle or a second release of the same one stops here, so a slot enters the free
    // list once per use.
    if (slot.generation.load(std::memory_order_relaxed) != static_cast<uint32_t>(value >> 16) ||
        slot.object.load(std::memory_order_relaxed) == nullptr)
        return;
    slot.object.store(nullptr, std::memory_order_release);
    slot.kind.store(0, std::memory_order_relaxed);
    uint32_t next = slot.generation.load(std::memory_order_relaxed) + 1;
    // Generations stay within 24 bits, because LookupHandle refuses handles with bits set from bit
    // 40 up. After 0xFFFFFF comes 1; 0 is left to slots not yet used.
    if (next > 0xFFFFFFu)
        next = 1;
    slot.generation.store(next, std::memory_order_relaxed);
    if (g_FreeSlots == nullptr)
        g_FreeSlots = new std::vector<uint32_t>();
    g_FreeSlots->push_back(index);
}

void* LookupHandle(const void* handle, Kind kind)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    uint32_t index = static_cast<uint32_t>(value & kIndexMask);
    if (index == 0 || (value >> 40) != 0)
        return nullptr;
    const Slot* slots = g_Slots.load(std::memory_order_acquire);
    if (slots == nullptr)
        return nullptr;
    const Slot& slot = slots[index - 1];
    void* object = slot.object.load(std::memory_order_acquire);
    if (object == nullptr || slot.kind.load(std::memory_order_relaxed) != static_cast<uint8_t>(kind) ||
        slot.generation.load(std::memory_order_relaxed) != static_cast<uint32_t>(value >> 16))
        return nullptr;
    return object;
}

std::recursive_mutex& KitLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void* KitAlloc(size_t size, FMOD_MEMORY_TYPE type, const char* where)
{
    // An empty request still gets a block, so a null result means failure.
    if (size == 0)
        size = 1;
    // Type 0 matches a callback set registered for at least one type.
    if (g_Memory.alloc != nullptr && (g_Memory.types & (type == 0 ? 0xFFFFFFFFu : type)) != 0 && size <= 0xFFFFFFFFu)
        return g_Memory.alloc(static_cast<unsigned int>(size), type, where);
    return std::malloc(size);
}

// The type must be the one given to KitAlloc, since it decides whether the block goes to the
// callback or to std::free.
void KitFree(void* pointer, FMOD_MEMORY_TYPE type, const char* where)
{
    if (pointer == nullptr)
        return;
    if (g_Memory.free != nullptr && (g_Memory.types & (type == 0 ? 0xFFFFFFFFu : type)) != 0)
    {
        g_Memory.free(pointer, type, where);
        return;
    }
    std::free(pointer);
}

int LiveSystemCount()
{
    return g_LiveSystems.load();
}

void AdjustLiveSystemCount(int delta)
{
    g_LiveSystems.fetch_add(delta);
}

FMOD_RESULT TestHookEnter(const char* call)
{
    std::lock_guard<std::mutex> guard(g_HookLock);
    // Recorded before the injection is looked up, so calls that are made to fail appear in the
    // trace too.
    if (g_Tracing)
        g_Trace.emplace_back(call);
    auto found = g_Injections.find(call);
    if (found == g_Injections.end())
        return FMOD_OK;
    FMOD_RESULT result = found->second.result;
    // With a count of 2, two calls get the result and the second erases the entry; the third runs
    // normally.
    if (found->second.count > 0 && --found->second.count == 0)
    {
        g_Injections.erase(found);
        UpdateHooksOn();
    }
    return result;
}

// Switching either way empties the trace, so take it before turning tracing off.
void SetTracing(bool on)
{
    std::lock_guard<std::mutex> guard(g_HookLock);
    g_Tracing = on;
    g_Trace.clear();
    UpdateHooksOn();
}

std::vector<std::string> TakeTrace()
{
    std::lock_guard<std::mutex> guard(g_HookLock);
    std::vector<std::string> trace;
    trace.swap(g_Trace);
    return trace;
}

void InjectResult(const char* call, FMOD_RESULT result, int count)
{
    std::lock_guard<std::mutex> guard(g_HookLock);
    if (count == 0)
        g_Injections.erase(call);
    else
        g_Injections[call] = Injection{result, count};
    UpdateHooksOn();
}

void ClearInjections()
{
    std::lock_guard<std::mutex> guard(g_HookLock);
    g_Injections.clear();
    UpdateHooksOn();
}
} // namespace soundkit

FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                   FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                   FMOD_MEMORY_TYPE memtypeflags)
{
    KIT_ENTRY("Memory_Initialize");
    using namespace soundkit;
    if (LiveSystemCount() != 0)
        return FMOD_ERR_INITIALIZED;
    // No fixed pool: every allocation goes through the callbacks or malloc.
    if (poolmem != nullptr || poollen != 0)
        return FMOD_ERR_UNSUPPORTED;
    // The two come together or not at all; passing neither goes back to malloc and free.
    if ((useralloc == nullptr) != (userfree == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    g_Memory.alloc = useralloc;
    g_Memory.realloc = userrealloc;
    g_Memory.free = userfree;
    g_Memory.types = memtypeflags;
    return FMOD_OK;
}

FMOD_RESULT FMOD_Debug_SetLevel(FMOD_DEBUGLEVEL level)
{
    soundkit::g_DebugLevel.store(level);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Debug_GetLevel(FMOD_DEBUGLEVEL* level)
{
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = soundkit::g_DebugLevel.load();
    return FMOD_OK;
}
