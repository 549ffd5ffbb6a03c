#pragma once

#include "Runtime/Core/Containers/ThreadSharedObject.h"

// Base of the weak-pointer control blocks; each WeakPtr<T>::SharedData adds
// its target.
class WeakPtrSharedData : public ThreadSharedObject<WeakPtrSharedData>
{
public:
    explicit WeakPtrSharedData(MemLabel label) : ThreadSharedObject<WeakPtrSharedData>(label) {}
    virtual ~WeakPtrSharedData() = default;
};
