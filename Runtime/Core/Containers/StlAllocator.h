/*
 * Routes container storage to the memory manager under a label fixed at compile time. It has no
 * state, so any two instances with the same label and alignment can free each other's blocks.
 */
#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>

// Allocator for standard containers that takes every block under a fixed label.
template <class T, MemLabel Label, size_t Align = kDefaultMemoryAlignment> class stl_allocator
{
public:
    typedef T value_type;
    // Needed because the standard's default rebind can't handle the non-type parameters.
    template <class U> struct rebind
    {
        typedef stl_allocator<U, Label, Align> other;
    };

    stl_allocator() = default;
    template <class U> stl_allocator(const stl_allocator<U, Label, Align>&) {}

    T* allocate(size_t n)
    {
        // Over-aligned types raise the alignment above Align.
        size_t alignment = Align > alignof(T) ? Align : alignof(T);
        return static_cast<T*>(AllocateWithLabel(n * sizeof(T), alignment, Label, 0, "", 0));
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, Label); }

    template <class U> bool operator==(const stl_allocator<U, Label, Align>&) const { return true; }
    template <class U> bool operator!=(const stl_allocator<U, Label, Align>&) const { return false; }
};
