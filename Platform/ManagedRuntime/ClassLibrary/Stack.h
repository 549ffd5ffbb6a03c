#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System::Collections
{
// The untyped last-in first-out stack of object references.
class Stack : public Object
{
    NAKRI_CLASS(Stack, Object)

public:
    static constexpr int32_t kDefaultCapacity = 16;

    // Empty, with room for 16 items.
    static Stack* New();
    // The managed constructor: what New gives, on an object made elsewhere.
    void Construct();

    int32_t get_Count() const { return _size; }
    int32_t Capacity() const { return Nakri::Array<Object*>::LengthOf(_array); }

    void Push(Object* item);
    // The newest item. An empty stack raises InvalidOperationException.
    Object* Pop();
    Object* Peek() const;
    void Clear();

    // Managed field names.
    Nakri::Array<Object*>* _array = nullptr;
    int32_t _size = 0;
    int32_t _version = 0;
};
} // namespace System::Collections
