#pragma once

#include "Runtime/Core/Containers/WeakPtrSharedData.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>

// A weak reference's control block: the target creates it with count 1 (its
// own reference); holders add references; the target clears it when it goes.
template <class T> class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        explicit SharedData(T* target) : WeakPtrSharedData(kMemAudio), m_Target(target) {}
        void* Get() const override { return GetTarget(); }
        T* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
        void Clear() { m_Target.store(nullptr, std::memory_order_release); }

        static SharedData* Create(T* target) { return CORVA_NEW(SharedData, kMemAudio)(target); }

    private:
        std::atomic<T*> m_Target;
    };
};
