#pragma once

#include <atomic>
#include <cstdint>

// The HTTP status of one response (0 until one arrives). The connection's
// thread writes it while the request's threads may read it.
class StatusHelper
{
public:
    StatusHelper() = default;
    virtual ~StatusHelper() = default;

    virtual int64_t GetStatus() const { return m_Status.load(std::memory_order_relaxed); }
    virtual void SetStatus(int64_t status) { m_Status.store(status, std::memory_order_relaxed); }
    virtual bool IsError() const { return GetStatus() >= 400; }
    virtual bool IsFinal() const { return IsFinal(GetStatus()); }
    virtual bool IsRedirect() const { return IsRedirect(GetStatus()); }

    // 300 to 308 except 304 and 306, compared unsigned: -1 is none.
    static bool IsRedirect(int64_t status);
    // Every status but 100 and 101 is final, except the redirects.
    static bool IsFinal(int64_t status);

private:
    std::atomic<int64_t> m_Status{0};
};
