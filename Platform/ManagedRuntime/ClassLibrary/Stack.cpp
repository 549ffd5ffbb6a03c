/*
 * Keeps object references in an array filled from index 0, where _size is both the count and the
 * next free slot. Pop and Clear null the slots they give up, so the array no longer keeps those
 * objects reachable. Construct, Push, Pop and Clear each advance _version.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Stack.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <cstring>

namespace System::Collections
{
constinit Nakri::ClassInfo Stack::s_Class{Nakri::DescribeClass<Stack>("System.Collections", "Stack")};

Stack* Stack::New()
{
    Stack* stack = static_cast<Stack*>(s_Class.New());
    if (stack == nullptr)
        Nakri::Raise(nullptr);
    stack->Construct();
    return stack;
}

void Stack::Construct()
{
    _array = Nakri::NewArrayOrRaise<Object*>(kDefaultCapacity);
    _size = 0;
    ++_version;
}

void Stack::Push(Object* item)
{
    // A stack whose constructor has not run has no array; making it here also gives the doubling
    // below a capacity above zero.
    if (_array == nullptr)
        Construct();
    if (_size == Capacity())
    {
        // With 16 items in 16 slots the new array has 32; the 16 references are copied and the new
        // item goes to index 16.
        Nakri::Array<Object*>* items = Nakri::NewArrayOrRaise<Object*>(Capacity() * 2);
        std::memcpy(static_cast<void*>(items->GetData()), _array->GetData(), sizeof(Object*) * size_t(_size));
        _array = items;
    }
    _array->GetData()[_size++] = item;
    ++_version;
}

Object* Stack::Pop()
{
    if (_size == 0)
        Nakri::RaiseInvalidOperationException("Stack empty.");
    Object** slot = _array->GetData() + --_size;
    Object* item = *slot;
    *slot = nullptr; // drop the reference
    ++_version;
    return item;
}

Object* Stack::Peek() const
{
    if (_size == 0)
        Nakri::RaiseInvalidOperationException("Stack empty.");
    return _array->GetData()[_size - 1];
}

void Stack::Clear()
{
    if (_size > 0)
        std::memset(static_cast<void*>(_array->GetData()), 0, sizeof(Object*) * size_t(_size));
    _size = 0;
    ++_version;
}
} // namespace System::Collections
