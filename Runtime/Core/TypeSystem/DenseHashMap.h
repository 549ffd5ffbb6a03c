#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sparsehash/dense_hash_map>

// Robert Jenkins' 32-bit integer mix: the hash of the ID maps and the object table.
inline uint32_t JenkinsIntegerHash(uint32_t a)
{
    a = a + 0x7ed55d16u + (a << 12);
    a = a ^ 0xc761c23cu ^ (a >> 19);
    a = a + 0x165667b1u + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = a + 0xfd7046c5u + (a << 3);
    a = a ^ 0xb55a4f09u ^ (a >> 16);
    return a;
}

struct JenkinsIntegerHasher
{
    size_t operator()(int32_t key) const { return JenkinsIntegerHash(static_cast<uint32_t>(key)); }
};

// 32-bit FNV-1a over the bytes of a C string.
struct FNV1aStringHasher
{
    size_t operator()(const char* text) const
    {
        uint32_t hash = 0x811c9dc5u;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
            hash = (hash ^ *p) * 16777619u;
        return hash;
    }
};

// Byte-wise equality of C strings; the map's empty and deleted keys are
// sentinel pointers and compare by identity only.
struct CStringEqual
{
    static const char* DeletedKey()
    {
        static const char sentinel = 0;
        return &sentinel;
    }
    bool operator()(const char* a, const char* b) const
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr || a == DeletedKey() || b == DeletedKey())
            return false;
        return std::strcmp(a, b) == 0;
    }
};

// Standard allocator over the memory manager with a fixed label, in the
// shape the sparsehash tables ask for.
template <class T, MemLabel Label> class DenseHashMapAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template <class U> struct rebind
    {
        typedef DenseHashMapAllocator<U, Label> other;
    };

    DenseHashMapAllocator() = default;
    template <class U> DenseHashMapAllocator(const DenseHashMapAllocator<U, Label>&) {}

    pointer allocate(size_type n)
    {
        constexpr size_t alignment = alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment;
        return static_cast<pointer>(AllocateWithLabel(n * sizeof(T), alignment, Label, 0, "", 0));
    }
    void deallocate(pointer p, size_type) { FreeWithLabel(p, Label); }
    size_type max_size() const { return size_type(-1) / sizeof(T); }

    template <class U> bool operator==(const DenseHashMapAllocator<U, Label>&) const { return true; }
    template <class U> bool operator!=(const DenseHashMapAllocator<U, Label>&) const { return false; }
};

template <class Key, class Value, class Hash, class Equal, MemLabel Label>
using labelled_dense_hash_map =
    google::dense_hash_map<Key, Value, Hash, Equal, DenseHashMapAllocator<std::pair<const Key, Value>, Label>>;
