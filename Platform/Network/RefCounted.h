#pragma once

#include <atomic>

namespace network
{
// Intrusive reference count for objects shared between a caller and the
// operation-queue thread that runs their transfer. Created with one reference.
class RefCounted
{
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void Retain() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<int> m_Count{1};
};
} // namespace network
