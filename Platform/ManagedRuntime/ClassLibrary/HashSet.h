#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace System::Collections::Generic
{
// The record of the generic definition "HashSet`1"; the instances are
// HashSet<T>.
struct HashSetDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

template <class T> class HashSet;

// Walks a set in the order of its slots (insertion order while nothing was
// removed); raises InvalidOperationException when the set changed since the
// walk began.
template <class T> class HashSetEnumerator : public IEnumerator
{
    NAKRI_CLASS(HashSetEnumerator, IEnumerator)

public:
    static HashSetEnumerator* New(HashSet<T>* set);

    bool MoveNext() override;
    Object* get_Current() override;
    const T& GetCurrent() const { return m_Current; }
    void Dispose() { m_Set = nullptr; }

private:
    HashSet<T>* m_Set = nullptr;
    int32_t m_Index = 0;
    int32_t m_Version = 0;
    T m_Current{};
};

// A set of distinct values. Values hash and compare as the dictionary's keys
// do; null is a value like any other. Slots live in parallel managed arrays
// and chain through _next; removed slots form a free list that later adds
// reuse, so a set that stays within its size allocates nothing.
template <class T> class HashSet : public Object
{
    NAKRI_CLASS(HashSet, Object)

public:
    // A negative capacity raises ArgumentOutOfRangeException.
    static HashSet* New(int32_t capacity = 0)
    {
        if (capacity < 0)
            Nakri::RaiseArgumentOutOfRangeException("capacity", "Non-negative number required.");
        HashSet* set = static_cast<HashSet*>(s_Class.New());
        if (set == nullptr)
            Nakri::Raise(nullptr);
        if (capacity > 0)
            set->Resize(capacity);
        return set;
    }

    int32_t Count() const { return _count - _freeCount; }

    // False when the value was already in the set.
    bool Add(T value)
    {
        if (_buckets == nullptr)
            Resize(0);
        const int32_t hash = Hash(value);
        if (FindSlot(value, hash) >= 0)
            return false;
        int32_t slot;
        if (_freeCount > 0)
        {
            slot = _freeList;
            _freeList = _next->GetData()[slot];
            --_freeCount;
        }
        else
        {
            if (_count == _slots->GetLength())
                Resize(_count + 1);
            slot = _count++;
        }
        int32_t* bucket = _buckets->GetData() + BucketOf(hash);
        _hashes->GetData()[slot] = hash;
        _next->GetData()[slot] = *bucket - 1;
        _slots->GetData()[slot] = value;
        *bucket = slot + 1;
        ++_version;
        return true;
    }

    bool Contains(T value) const { return _buckets != nullptr && FindSlot(value, Hash(value)) >= 0; }

    // False when the value was not in the set.
    bool Remove(T value)
    {
        if (_buckets == nullptr)
            return false;
        const int32_t hash = Hash(value);
        int32_t* bucket = _buckets->GetData() + BucketOf(hash);
        int32_t previous = -1;
        for (int32_t slot = *bucket - 1; slot >= 0; previous = slot, slot = _next->GetData()[slot])
        {
            if (_hashes->GetData()[slot] != hash || !Equal(_slots->GetData()[slot], value))
                continue;
            if (previous < 0)
                *bucket = _next->GetData()[slot] + 1;
            else
                _next->GetData()[previous] = _next->GetData()[slot];
            _hashes->GetData()[slot] = -1;
            _next->GetData()[slot] = _freeList;
            _slots->GetData()[slot] = T{};
            _freeList = slot;
            ++_freeCount;
            ++_version;
            return true;
        }
        return false;
    }

    // Empties the set in place: its arrays keep their size.
    void Clear()
    {
        if (_count > 0)
        {
            std::memset(static_cast<void*>(_buckets->GetData()), 0, sizeof(int32_t) * size_t(_buckets->GetLength()));
            std::memset(static_cast<void*>(_slots->GetData()), 0, sizeof(T) * size_t(_count));
        }
        _count = 0;
        _freeList = -1;
        _freeCount = 0;
        ++_version;
    }

    HashSetEnumerator<T>* GetEnumerator() { return HashSetEnumerator<T>::New(this); }

    int32_t GetVersion() const { return _version; }
    // The slots in use and free: a walk without an enumerator reads
    // [0, SlotCount()) with GetSlot.
    int32_t SlotCount() const { return _count; }
    // False for a free slot.
    bool GetSlot(int32_t index, T* value) const
    {
        if (_hashes->GetData()[index] < 0)
            return false;
        *value = _slots->GetData()[index];
        return true;
    }

private:
    static int32_t Hash(const T& value)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            if (value == nullptr)
                return 0;
        }
        return Detail::KeyHash(value) & 0x7FFFFFFF;
    }
    static bool Equal(const T& a, const T& b)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            if (a == nullptr || b == nullptr)
                return a == b;
        }
        return Detail::KeyEquals(a, b);
    }
    int32_t BucketOf(int32_t hash) const { return int32_t((uint32_t(hash) * 2654435769u) >> _shift); }

    int32_t FindSlot(const T& value, int32_t hash) const
    {
        const int32_t* hashes = _hashes->GetData();
        const int32_t* next = _next->GetData();
        const T* slots = _slots->GetData();
        for (int32_t slot = _buckets->GetData()[BucketOf(hash)] - 1; slot >= 0; slot = next[slot])
        {
            if (hashes[slot] == hash && Equal(slots[slot], value))
                return slot;
        }
        return -1;
    }

    // Makes room for at least capacity slots (a power of two, at least 4),
    // rehashing the slots in use; free slots keep their places.
    void Resize(int32_t capacity)
    {
        int32_t size = 4;
        while (size < capacity)
        {
            if (size >= (1 << 30))
                Nakri::RaiseOverflowException();
            size *= 2;
        }
        auto* buckets = Nakri::NewArrayOrRaise<int32_t>(size);
        auto* hashes = Nakri::NewArrayOrRaise<int32_t>(size);
        auto* next = Nakri::NewArrayOrRaise<int32_t>(size);
        auto* slots = Nakri::NewArrayOrRaise<T>(size);
        const int32_t shift = 32 - std::countr_zero(uint32_t(size));
        const int32_t kept = _buckets != nullptr ? _count : 0;
        for (int32_t i = 0; i < kept; ++i)
        {
            hashes->GetData()[i] = _hashes->GetData()[i];
            next->GetData()[i] = _next->GetData()[i];
            slots->GetData()[i] = _slots->GetData()[i];
        }
        _buckets = buckets;
        _hashes = hashes;
        _next = next;
        _slots = slots;
        _shift = shift;
        for (int32_t i = 0; i < kept; ++i)
        {
            if (hashes->GetData()[i] < 0)
                continue;
            int32_t* bucket = buckets->GetData() + BucketOf(hashes->GetData()[i]);
            next->GetData()[i] = *bucket - 1;
            *bucket = i + 1;
        }
    }

public:
    // Managed field names. _buckets holds slot index + 1 (0: empty); _hashes
    // is -1 for a free slot.
    Nakri::Array<int32_t>* _buckets = nullptr;
    Nakri::Array<int32_t>* _hashes = nullptr;
    Nakri::Array<int32_t>* _next = nullptr;
    Nakri::Array<T>* _slots = nullptr;
    int32_t _count = 0;
    int32_t _freeList = -1;
    int32_t _freeCount = 0;
    int32_t _version = 0;
    int32_t _shift = 32;
};

template <class T> HashSetEnumerator<T>* HashSetEnumerator<T>::New(HashSet<T>* set)
{
    if (set == nullptr)
        Nakri::RaiseNullReferenceException();
    auto* enumerator = static_cast<HashSetEnumerator*>(s_Class.New());
    if (enumerator == nullptr)
        Nakri::Raise(nullptr);
    enumerator->m_Set = set;
    enumerator->m_Version = set->GetVersion();
    return enumerator;
}

template <class T> bool HashSetEnumerator<T>::MoveNext()
{
    if (m_Set == nullptr)
        return false;
    if (m_Set->GetVersion() != m_Version)
        Nakri::RaiseInvalidOperationException("Collection was modified; enumeration operation may not execute.");
    while (m_Index < m_Set->SlotCount())
    {
        if (m_Set->GetSlot(m_Index++, &m_Current))
            return true;
    }
    m_Current = T{};
    return false;
}

template <class T> Object* HashSetEnumerator<T>::get_Current()
{
    if constexpr (std::is_pointer_v<T>)
        return m_Current;
    else
        return Nakri::Box<T>::New(m_Current);
}

namespace Detail
{
template <class T> constexpr Nakri::ClassDescription DescribeHashSet()
{
    return Nakri::DescribeClass<HashSet<T>>("System.Collections.Generic", "HashSet`1");
}
template <class T> constexpr Nakri::ClassDescription DescribeHashSetEnumerator()
{
    return Nakri::DescribeClass<HashSetEnumerator<T>>("", "Enumerator");
}
} // namespace Detail

template <class T> constinit Nakri::ClassInfo HashSet<T>::s_Class{Detail::DescribeHashSet<T>()};
template <class T> constinit Nakri::ClassInfo HashSetEnumerator<T>::s_Class{Detail::DescribeHashSetEnumerator<T>()};
} // namespace System::Collections::Generic
