#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdint>

namespace Nakri
{
// A new zeroed array for the collections' storage: a failed allocation
// raises (out of memory) instead of handing back null.
template <class T> Array<T>* NewArrayOrRaise(int32_t length)
{
    Array<T>* array = Array<T>::New(length);
    if (array == nullptr)
        Raise(nullptr);
    return array;
}

// The same, its first count elements copied from elements: a collection's
// grown storage.
template <class T> Array<T>* NewArrayCopyingOrRaise(int32_t length, const T* elements, int32_t count)
{
    Array<T>* array = Array<T>::NewCopying(length, elements, count);
    if (array == nullptr)
        Raise(nullptr);
    return array;
}
} // namespace Nakri
