#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericInstance.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace System
{
class String;
}

namespace System::Collections::Generic
{
// The record of the generic definition "List`1"; the instances are List<T>.
struct ListDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

template <class T> class List;

// Walks a list; raises InvalidOperationException when the list changed
// since the walk began.
template <class T> class ListEnumerator : public IEnumerator
{
    NAKRI_CLASS(ListEnumerator, IEnumerator)

public:
    static ListEnumerator* New(List<T>* list);

    bool MoveNext() override;
    Object* get_Current() override;
    // The element MoveNext moved to.
    const T& GetCurrent() const { return m_Current; }
    void Dispose() { m_List = nullptr; }

private:
    void CheckVersion() const;

    List<T>* m_List = nullptr;
    int32_t m_Index = 0;
    int32_t m_Version = 0;
    int32_t m_Count = 0;
    T m_Current{};
};

// A growable list. T is a value type or a reference to a managed class
// (List<Point*>). The serializer reads the backing array and the count
// that follows it at their offsets: keep the first two fields where they are.
template <class T> class List : public Object
{
    // List<GenericArgument*> is the body of the reference-type instances
    // made at run time: each reports the class it was made as.
    static constexpr bool kSharedBody = std::is_same_v<T, Nakri::GenericArgument*>;
    struct NoClassWord
    {
    };

public:
    using BaseClass = Object;
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    const Nakri::ClassInfo* GetClass() const override
    {
        if constexpr (kSharedBody)
            return m_InstanceClass.Get(&s_Class);
        else
            return &s_Class;
    }

    static constexpr int32_t kDefaultCapacity = 4;

    // Null when the allocation fails; a negative capacity raises
    // ArgumentOutOfRangeException.
    static List* New(int32_t capacity = 0)
    {
        if (capacity < 0)
            Nakri::RaiseArgumentOutOfRangeException("capacity", "Non-negative number required.");
        List* list = static_cast<List*>(s_Class.New());
        if (list != nullptr && capacity > 0)
            list->_items = Nakri::NewArrayOrRaise<T>(capacity);
        return list;
    }

    int32_t Count() const { return _size; }
    int32_t Capacity() const { return Nakri::Array<T>::LengthOf(_items); }

    // The count tells enumerators of an Add; _version counts the other
    // changes. Locals keep the element store (which may alias _size when T
    // is int32_t) from forcing reloads of the fields.
    void Add(const T& value)
    {
        const int32_t size = _size;
        Nakri::Array<T>* items = _items;
        if (items == nullptr || size == items->GetLength())
        {
            Grow(size + 1);
            items = _items;
        }
        items->GetData()[size] = value;
        _size = size + 1;
    }

    void AddRange(const List* other)
    {
        if (other == nullptr)
            Nakri::RaiseArgumentNullException("collection");
        const int32_t count = other->_size;
        if (count == 0)
            return;
        Grow(_size + count);
        // other may be this list: copy from its array after growing.
        std::memmove(static_cast<void*>(_items->GetData() + _size), other->_items->GetData(), sizeof(T) * size_t(count));
        _size += count;
        ++_version;
    }

    void Clear()
    {
        if (_size > 0)
            std::memset(static_cast<void*>(_items->GetData()), 0, sizeof(T) * size_t(_size));
        _size = 0;
        ++_version;
    }

    const T& operator[](int32_t index) const
    {
        CheckIndex(index);
        return _items->GetData()[index];
    }
    // The managed indexer's getter.
    T get_Item(int32_t index) const { return (*this)[index]; }
    void Set(int32_t index, const T& value)
    {
        CheckIndex(index);
        _items->GetData()[index] = value;
        ++_version;
    }

    // Later elements move down by one.
    void RemoveAt(int32_t index)
    {
        CheckIndex(index);
        T* items = _items->GetData();
        const int32_t size = _size - 1;
        if (index < size)
            std::memmove(static_cast<void*>(items + index), items + index + 1, sizeof(T) * size_t(size - index));
        items[size] = T{}; // drop the reference
        _size = size;
        ++_version;
    }

    // The first index of an equal element, or -1. Elements compare as
    // Object.Equals does: a reference to a class that is neither Object nor
    // String compares by identity.
    int32_t IndexOf(const T& value) const
    {
        const T* items = _items != nullptr ? _items->GetData() : nullptr;
        for (int32_t i = 0; i < _size; ++i)
            if (ElementEquals(items[i], value))
                return i;
        return -1;
    }
    bool Contains(const T& value) const { return IndexOf(value) >= 0; }
    // False when no element equals value.
    bool Remove(const T& value)
    {
        const int32_t index = IndexOf(value);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }

    ListEnumerator<T>* GetEnumerator() { return ListEnumerator<T>::New(this); }

    int32_t GetVersion() const { return _version; }
    Nakri::Array<T>* GetItems() const { return _items; }

private:
    static bool ElementEquals(const T& a, const T& b)
    {
        if constexpr (std::is_same_v<T, Object*> || std::is_same_v<T, String*>)
            return Nakri::ObjectEquals(a, b);
        else if constexpr (std::is_pointer_v<T>)
            return a == b;
        else
            return Nakri::ValueEquals(a, b);
    }

    void CheckIndex(int32_t index) const
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            Nakri::RaiseArgumentOutOfRangeException("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    }

    void Grow(int32_t needed)
    {
        if (needed <= Capacity())
            return;
        int64_t capacity = Capacity() == 0 ? kDefaultCapacity : int64_t(Capacity()) * 2;
        if (capacity < needed)
            capacity = needed;
        if (capacity > INT32_MAX)
            capacity = INT32_MAX;
        _items = Nakri::NewArrayCopyingOrRaise<T>(int32_t(capacity), _size > 0 ? _items->GetData() : nullptr, _size);
    }

public:
    // Managed field names: the serializer and reflection see these.
    Nakri::Array<T>* _items = nullptr;
    int32_t _size = 0;
    int32_t _version = 0;
    [[no_unique_address]] std::conditional_t<kSharedBody, Nakri::InstanceClassWord, NoClassWord> m_InstanceClass;
};

template <class T> ListEnumerator<T>* ListEnumerator<T>::New(List<T>* list)
{
    if (list == nullptr)
        Nakri::RaiseNullReferenceException();
    ListEnumerator* enumerator = static_cast<ListEnumerator*>(s_Class.New());
    if (enumerator == nullptr)
        Nakri::Raise(nullptr);
    enumerator->m_List = list;
    enumerator->m_Version = list->GetVersion();
    enumerator->m_Count = list->Count();
    return enumerator;
}

template <class T> void ListEnumerator<T>::CheckVersion() const
{
    if (m_List->GetVersion() != m_Version || m_List->Count() != m_Count)
        Nakri::RaiseInvalidOperationException("Collection was modified; enumeration operation may not execute.");
}

template <class T> bool ListEnumerator<T>::MoveNext()
{
    if (m_List == nullptr)
        return false;
    CheckVersion();
    if (m_Index >= m_List->Count())
    {
        m_Index = m_List->Count() + 1;
        m_Current = T{};
        return false;
    }
    m_Current = (*m_List)[m_Index++];
    return true;
}

template <class T> Object* ListEnumerator<T>::get_Current()
{
    if constexpr (std::is_pointer_v<T>)
        return m_Current;
    else
        return Nakri::Box<T>::New(m_Current);
}

namespace Detail
{
// Every instance shares the definition's name; the image links it to its
// definition and argument.
template <class T> constexpr Nakri::ClassDescription DescribeList()
{
    return Nakri::DescribeClass<List<T>>("System.Collections.Generic", "List`1");
}
template <class T> constexpr Nakri::ClassDescription DescribeListEnumerator()
{
    return Nakri::DescribeClass<ListEnumerator<T>>("", "Enumerator");
}
} // namespace Detail

template <class T> constinit Nakri::ClassInfo List<T>::s_Class{Detail::DescribeList<T>()};
template <class T> constinit Nakri::ClassInfo ListEnumerator<T>::s_Class{Detail::DescribeListEnumerator<T>()};
} // namespace System::Collections::Generic

namespace System::Collections::Generic
{
static_assert(sizeof(List<int32_t>) == 32 && sizeof(List<Object*>) == 32, "only the shared body keeps a class word");
}
