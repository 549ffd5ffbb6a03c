#pragma once

#include "Platform/PhysicsKit/PxFoundation.h"

#include <new>
#include <utility>
#include <vector>

// What every unit of the kit shares: reports through the foundation's error
// callback, memory from its allocator, the failure injection.
namespace physicskit
{
struct KitCore
{
    // Reports through the live foundation (honouring its error level); on
    // standard error when there is none.
    static void Report(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // 16-byte aligned blocks from the foundation's allocator.
    static void* Allocate(size_t size, const char* typeName);
    static void Free(void* block);

    // True when creations of this kind are to fail (test-only injection).
    static bool CreationFails(PxCreationKind::Enum kind);
};

#define PX_KIT_REPORT(code, ...) ::physicskit::KitCore::Report(code, __FILE__, __LINE__, __VA_ARGS__)
// Reports and returns retval; write PX_KIT_REFUSE(, code, ...) in a void function.
#define PX_KIT_REFUSE(retval, code, ...)                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        PX_KIT_REPORT(code, __VA_ARGS__);                                                                              \
        return retval;                                                                                                 \
    } while (0)

template <typename T, typename... Args> T* KitNew(const char* typeName, Args&&... args)
{
    void* block = KitCore::Allocate(sizeof(T), typeName);
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T> void KitDelete(T* object)
{
    if (object != nullptr)
    {
        object->~T();
        KitCore::Free(object);
    }
}

// Standard-container allocator over the foundation's allocator.
template <typename T> struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <typename U> KitAllocator(const KitAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* block = KitCore::Allocate(n * sizeof(T), "KitContainer");
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t) { KitCore::Free(p); }
    template <typename U> bool operator==(const KitAllocator<U>&) const { return true; }
};

template <typename T> using KitVector = std::vector<T, KitAllocator<T>>;
} // namespace physicskit

// In a class whose objects the kit allocates: lets KitNew and KitDelete at
// its private constructor and destructor.
#define PX_KIT_ALLOCATED                                                                                               \
    template <typename KitT, typename... KitArgs> friend KitT* ::physicskit::KitNew(const char*, KitArgs&&...);        \
    template <typename KitT> friend void ::physicskit::KitDelete(KitT*)
