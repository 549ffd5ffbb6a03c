#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <cstdint>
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

// A set of distinct values: the keys of a dictionary, which hashes and
// compares them and reuses the slots of removed values, so that a set that
// stays within its size allocates nothing. Like a dictionary key, a null
// value raises ArgumentNullException.
template <class T> class HashSet : public Object
{
    NAKRI_CLASS(HashSet, Object)

public:
    using Table = Dictionary<T, bool>;

    // A negative capacity raises ArgumentOutOfRangeException.
    static HashSet* New(int32_t capacity = 0)
    {
        Table* table = Table::New(capacity);
        HashSet* set = static_cast<HashSet*>(s_Class.New());
        if (set == nullptr)
            Nakri::Raise(nullptr);
        set->_table = table;
        return set;
    }

    int32_t Count() const { return _table->Count(); }

    // False when the value was already in the set.
    bool Add(T value)
    {
        if (_table->ContainsKey(value))
            return false;
        _table->Add(value, true);
        return true;
    }
    bool Contains(T value) const { return _table->ContainsKey(value); }
    // False when the value was not in the set.
    bool Remove(T value) { return _table->Remove(value); }
    void Clear() { _table->Clear(); }

    HashSetEnumerator<T>* GetEnumerator() { return HashSetEnumerator<T>::New(this); }

    int32_t GetVersion() const { return _table->GetVersion(); }
    // The slots in use and free: a walk without an enumerator reads
    // [0, SlotCount()) with GetSlot.
    int32_t SlotCount() const { return _table->EntryCount(); }
    // False for a free slot.
    bool GetSlot(int32_t index, T* value) const
    {
        KeyValuePair<T, bool> pair;
        if (!_table->GetEntry(index, &pair))
            return false;
        *value = pair.key;
        return true;
    }

    // Managed field name.
    Table* _table = nullptr;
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
