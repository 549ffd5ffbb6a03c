#pragma once

#include "Runtime/Network/DownloadHandler.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
class RestDownloader;

// Hands a request's response to a REST client's sink until the client
// detaches it. Detaching waits for a sink call in progress, so the sink may
// go once Detach has returned; the lock is recursive because a sink's
// listener may reset its client from within the call.
class WebRequestDownloadHandler : public DownloadHandler
{
public:
    explicit WebRequestDownloadHandler(RestDownloader* sink) : m_Sink(sink) {}

    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override;
    void OnError() override;
    const uint8_t* GetData() override { return nullptr; }
    uint64_t GetReservedLength() override { return GetReceivedBytes(); }
    uint64_t GetDataLength() override { return GetReceivedBytes(); }
    // 0.5 without a length; against the length, not capped.
    float GetProgress() override;

    void Detach();
    bool IsDetached();

private:
    Mutex m_Mutex;
    RestDownloader* m_Sink;
    // Polled for progress while the connection's thread sets it.
    std::atomic<uint64_t> m_ExpectedLength{0};
    bool m_Detached = false;
};
} // namespace CloudWebService
} // namespace CorvaEngine
