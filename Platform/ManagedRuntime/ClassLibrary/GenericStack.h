#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <cstdint>

namespace System::Collections::Generic
{
// The record of the generic definition "Stack`1"; the instances are
// Stack<T>. (The untyped System.Collections.Stack is another class.)
struct StackDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

// A last-in first-out stack in an array that doubles when full.
template <class T> class Stack : public Object
{
    NAKRI_CLASS(Stack, Object)

public:
    static constexpr int32_t kDefaultCapacity = 4;

    // A negative capacity raises ArgumentOutOfRangeException.
    static Stack* New(int32_t capacity = 0)
    {
        if (capacity < 0)
            Nakri::RaiseArgumentOutOfRangeException("capacity", "Non-negative number required.");
        Stack* stack = static_cast<Stack*>(s_Class.New());
        if (stack == nullptr)
            Nakri::Raise(nullptr);
        stack->_array = Nakri::NewArrayOrRaise<T>(capacity);
        return stack;
    }

    int32_t Count() const { return _size; }
    int32_t Capacity() const { return _array->GetLength(); }

    void Push(T value)
    {
        if (_size == Capacity())
            Grow();
        _array->GetData()[_size++] = value;
        ++_version;
    }

    // The newest item. An empty stack raises InvalidOperationException.
    T Pop()
    {
        CheckNotEmpty();
        T* slot = _array->GetData() + --_size;
        T value = *slot;
        *slot = T{}; // drop the reference
        ++_version;
        return value;
    }
    T Peek() const
    {
        CheckNotEmpty();
        return _array->GetData()[_size - 1];
    }

    void Clear()
    {
        T* items = _array->GetData();
        for (int32_t i = 0; i < _size; ++i)
            items[i] = T{};
        _size = 0;
        ++_version;
    }

private:
    void CheckNotEmpty() const
    {
        if (_size == 0)
            Nakri::RaiseInvalidOperationException("Stack empty.");
    }

    void Grow()
    {
        int64_t capacity = Capacity() == 0 ? kDefaultCapacity : int64_t(Capacity()) * 2;
        if (capacity > INT32_MAX)
            Nakri::RaiseOverflowException();
        _array = Nakri::NewArrayCopyingOrRaise<T>(int32_t(capacity), _array->GetData(), _size);
    }

public:
    // Managed field names.
    Nakri::Array<T>* _array = nullptr;
    int32_t _size = 0;
    int32_t _version = 0;
};

namespace Detail
{
template <class T> constexpr Nakri::ClassDescription DescribeStack()
{
    return Nakri::DescribeClass<Stack<T>>("System.Collections.Generic", "Stack`1");
}
} // namespace Detail

template <class T> constinit Nakri::ClassInfo Stack<T>::s_Class{Detail::DescribeStack<T>()};
} // namespace System::Collections::Generic
