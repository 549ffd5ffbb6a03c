/*
 * Keeps items in one managed array used as a ring: Enqueue writes at _tail, Dequeue and Peek read
 * at _head, and both indexes step through Advance. The live items are the _size slots from _head
 * onward, so _head equal to _tail means empty or full and only _size tells which. No method takes
 * a lock, so threads sharing a queue must synchronise outside it.
 */
#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <cstdint>

namespace System::Collections::Generic
{
// The record of the generic definition "Queue`1"; the instances are Queue<T>.
struct QueueDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

// A first-in first-out queue in a ring buffer that doubles when full.
template <class T> class Queue : public Object
{
    NAKRI_CLASS(Queue, Object)

public:
    // A negative capacity raises ArgumentOutOfRangeException.
    static Queue* New(int32_t capacity = 0)
    {
        if (capacity < 0)
            Nakri::RaiseArgumentOutOfRangeException("capacity", "Non-negative number required.");
        Queue* queue = static_cast<Queue*>(s_Class.New());
        if (queue == nullptr)
            Nakri::Raise(nullptr);
        queue->_array = Nakri::NewArrayOrRaise<T>(capacity);
        return queue;
    }

    int32_t Count() const { return _size; }
    int32_t Capacity() const { return _array->GetLength(); }

    void Enqueue(T value)
    {
        // When the queue is full, _tail sits on _head, so writing before growing would overwrite
        // the oldest item.
        if (_size == Capacity())
            Grow();
        _array->GetData()[_tail] = value;
        _tail = Advance(_tail);
        ++_size;
        ++_version;
    }

    // The oldest item. An empty queue raises InvalidOperationException.
    T Dequeue()
    {
        CheckNotEmpty();
        T* slot = _array->GetData() + _head;
        T value = *slot;
        *slot = T{}; // drop the reference
        _head = Advance(_head);
        --_size;
        ++_version;
        return value;
    }
    T Peek() const
    {
        CheckNotEmpty();
        return _array->GetData()[_head];
    }

    void Clear()
    {
        T* items = _array->GetData();
        // Visits only live slots: with capacity 4, _head 3 and _size 2 it clears slots 3 and 0.
        for (int32_t i = 0, at = _head; i < _size; ++i, at = Advance(at))
            items[at] = T{};
        _head = 0;
        _tail = 0;
        _size = 0;
        ++_version;
    }

private:
    int32_t Advance(int32_t index) const { return index + 1 == Capacity() ? 0 : index + 1; }

    void CheckNotEmpty() const
    {
        if (_size == 0)
            Nakri::RaiseInvalidOperationException("Queue empty.");
    }

    void Grow()
    {
        // Doubles in 64 bits so the limit test sees the true value, with a minimum step of 4: 0
        // becomes 4, 3 becomes 7, 8 becomes 16.
        int64_t capacity = int64_t(Capacity()) * 2;
        if (capacity < Capacity() + 4)
            capacity = Capacity() + 4;
        if (capacity > INT32_MAX)
            Nakri::RaiseOverflowException();
        Nakri::Array<T>* items = Nakri::NewArrayOrRaise<T>(int32_t(capacity));
        // Advance wraps at the old capacity, so _array is replaced only after this loop has laid
        // the items out from slot 0.
        for (int32_t i = 0, at = _head; i < _size; ++i, at = Advance(at))
            items->GetData()[i] = _array->GetData()[at];
        _array = items;
        _head = 0;
        _tail = _size;
    }

public:
    // Managed field names.
    Nakri::Array<T>* _array = nullptr;
    int32_t _head = 0;
    int32_t _tail = 0;
    int32_t _size = 0;
    // Goes up whenever the contents change; Grow leaves it alone.
    int32_t _version = 0;
};

namespace Detail
{
template <class T> constexpr Nakri::ClassDescription DescribeQueue()
{
    return Nakri::DescribeClass<Queue<T>>("System.Collections.Generic", "Queue`1");
}
} // namespace Detail

template <class T> constinit Nakri::ClassInfo Queue<T>::s_Class{Detail::DescribeQueue<T>()};
} // namespace System::Collections::Generic
