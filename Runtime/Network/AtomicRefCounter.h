#pragma once

#include <atomic>
#include <cstdint>

// The reference count of web requests and their handlers: 1 after
// construction; the last Release may come from any thread.
class AtomicRefCounter
{
public:
    void AddRef() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    // True when this dropped the last reference. The release order makes
    // every earlier holder's writes visible to the one that destroys.
    bool Release() { return m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int32_t GetCount() const { return m_Count.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_Count{1};
};
