#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
class RestDownloader;

class IRestDownloaderListener
{
public:
    virtual void OnRequestDone(RestDownloader* sink) = 0;
    virtual ~IRestDownloaderListener() = default;
};

// Where a REST request's response body goes. OnData and OnContentLength
// run on the connection's thread, OnSuccess and OnFailure on the request's
// step thread; the flags are read from any thread.
class RestDownloader
{
public:
    explicit RestDownloader(IRestDownloaderListener* listener = nullptr) : m_Listener(listener) {}
    virtual ~RestDownloader() = default;
    RestDownloader(const RestDownloader&) = delete;
    RestDownloader& operator=(const RestDownloader&) = delete;

    // The bytes consumed; the base takes them all.
    virtual size_t OnData(const void* /*bytes*/, size_t length) { return length; }
    virtual void OnContentLength(uint64_t /*length*/) {}
    virtual void OnSuccess() { Finish(false); }
    virtual void OnFailure() { Finish(true); }
    virtual bool IsDone() { return m_Done.load(std::memory_order_acquire); }
    virtual bool IsFailed() { return m_Failed.load(std::memory_order_acquire); }
    virtual void ClearDone() { m_Done.store(false, std::memory_order_release); }

private:
    void Finish(bool failed)
    {
        m_Failed.store(failed, std::memory_order_relaxed);
        m_Done.store(true, std::memory_order_release);
        if (m_Listener != nullptr)
            m_Listener->OnRequestDone(this);
    }

    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Failed{false};
    IRestDownloaderListener* m_Listener;
};
} // namespace CloudWebService
} // namespace CorvaEngine
