#pragma once

// What the kit's units share: the object table behind the handles, the kit
// lock, the kit's allocations and the test hooks.

#include "Platform/SoundKit/SoundKit.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

namespace soundkit
{
enum class Kind : uint8_t
{
    None,
    System,
    Sound,
    Channel,
    Group,
    DSP,
    Connection,
    Reverb,
};

// Handles are slot index + 1 in the low 16 bits and the slot's generation
// above; a freed slot bumps its generation, so stale handles miss.
void* RegisterHandle(Kind kind, void* object);
void UnregisterHandle(const void* handle);
void* LookupHandle(const void* handle, Kind kind);
template <class T> T* Lookup(const void* handle, Kind kind)
{
    return static_cast<T*>(LookupHandle(handle, kind));
}

// One lock for every system's object graph; the mixer holds it per block.
// Recursive, because DSP callbacks on the mixer may call back into the kit.
std::recursive_mutex& KitLock();
typedef std::unique_lock<std::recursive_mutex> KitGuard;

// The kit's own allocations, through the Memory_Initialize callbacks.
void* KitAlloc(size_t size, FMOD_MEMORY_TYPE type, const char* where);
void KitFree(void* pointer, FMOD_MEMORY_TYPE type, const char* where);
int LiveSystemCount();
void AdjustLiveSystemCount(int delta);

template <class T, class... Args> T* KitNew(Args&&... args)
{
    void* memory = KitAlloc(sizeof(T), FMOD_MEMORY_NORMAL, "kit object");
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}
template <class T> void KitDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    KitFree(object, FMOD_MEMORY_NORMAL, "kit object");
}

// An allocator for standard containers with a kit memory type.
template <class T, FMOD_MEMORY_TYPE Type> struct KitAllocator
{
    typedef T value_type;
    KitAllocator() = default;
    template <class U> KitAllocator(const KitAllocator<U, Type>&) {}
    T* allocate(size_t count)
    {
        void* memory = KitAlloc(count * sizeof(T), Type, "kit buffer");
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* pointer, size_t) { KitFree(pointer, Type, "kit buffer"); }
    template <class U> struct rebind
    {
        typedef KitAllocator<U, Type> other;
    };
    bool operator==(const KitAllocator&) const { return true; }
    bool operator!=(const KitAllocator&) const { return false; }
};

inline bool IsFinite(float value)
{
    return std::isfinite(value);
}
inline bool IsFinite(const FMOD_VECTOR& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Test hooks: a trace of the public calls and results injected per call
// name. One relaxed load per call while they are off.
extern std::atomic<bool> g_TestHooksOn;
FMOD_RESULT TestHookEnter(const char* call);
} // namespace soundkit

// First statement of every public operation that takes part in the trace.
#define KIT_ENTRY(name)                                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (soundkit::g_TestHooksOn.load(std::memory_order_relaxed))                                                   \
        {                                                                                                              \
            FMOD_RESULT injected_ = soundkit::TestHookEnter(name);                                                     \
            if (injected_ != FMOD_OK)                                                                                  \
                return injected_;                                                                                      \
        }                                                                                                              \
    } while (0)
