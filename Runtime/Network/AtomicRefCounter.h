#pragma once

#include <atomic>
#include <cstdint>

// The reference count of web requests and their handlers: 1 after
// construction; the last Release may come from any thread.
class AtomicRefCounter
{
public:
    void AddRef() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    // The references left; 0 when this dropped the last one. The release
    // order makes every earlier holder's writes visible to the one that
    // destroys.
    int32_t Release() { return m_Count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int32_t GetCount() const { return m_Count.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_Count{1};
};
