/*
 * Forwards each response event to the sink under one lock, and drops it once the handler is
 * detached. Byte counts and the expected length are kept here as well, so progress can be polled
 * without the lock or the sink.
 */
#include "Runtime/Network/WebRequestDownloadHandler.h"

#include "Runtime/Network/RestDownloader.h"

namespace CorvaEngine
{
namespace CloudWebService
{
uint32_t WebRequestDownloadHandler::ReceiveData(const void* bytes, uint32_t length)
{
    ScopedLock lock(m_Mutex);
    if (m_Detached)
        return 0;
    CountReceived(length);
    m_Sink->OnData(bytes, length);
    // Reports the full length whatever the sink managed to store; 0 is returned only after
    // detaching.
    return length;
}

void WebRequestDownloadHandler::ReceiveContentLength(uint64_t length)
{
    ScopedLock lock(m_Mutex);
    if (m_Detached)
        return;
    m_ExpectedLength = length;
    m_Sink->OnContentLength(length);
}

void WebRequestDownloadHandler::CompleteContent()
{
    ScopedLock lock(m_Mutex);
    if (m_Detached)
        return;
    // Marked done before the sink hears of it, so a listener asking for progress during the call
    // gets 1.
    SetDone();
    m_Sink->OnSuccess();
}

void WebRequestDownloadHandler::OnError()
{
    ScopedLock lock(m_Mutex);
    if (!m_Detached)
        m_Sink->OnFailure();
}

float WebRequestDownloadHandler::GetProgress()
{
    if (IsDone())
        return 1.0f;
    // Loaded once, so the zero test and the division use the same value: 50 bytes of 200 give
    // 0.25.
    const uint64_t expected = m_ExpectedLength.load();
    if (expected == 0)
        return 0.5f;
    return static_cast<float>(static_cast<double>(GetReceivedBytes()) / static_cast<double>(expected));
}

void WebRequestDownloadHandler::Detach()
{
    ScopedLock lock(m_Mutex);
    m_Detached = true;
}

bool WebRequestDownloadHandler::IsDetached()
{
    ScopedLock lock(m_Mutex);
    return m_Detached;
}
} // namespace CloudWebService
} // namespace CorvaEngine
