#include "Runtime/Network/DownloadHandler.h"

#include "Runtime/Network/HeaderHelper.h"
#include "Runtime/Network/ScriptObjectBinding.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"

#include <algorithm>

namespace
{
constexpr double kMinimumElapsedSeconds = 0.1;
constexpr double kUnknownTimeRemaining = -1.0;
} // namespace

DownloadHandler::DownloadHandler() : m_ContentType(kMemWebRequest) {}

DownloadHandler::~DownloadHandler()
{
    m_ScriptObject.Release();
}

void DownloadHandler::AddRef()
{
    m_RefCount.AddRef();
    HoldScriptObject(GetRefCount());
}

void DownloadHandler::Release()
{
    // Weakened before the count drops: once only the wrapper's reference is
    // left, its finalizer may release that at any time.
    HoldScriptObject(GetRefCount() - 1);
    if (m_RefCount.Release() == 0)
        CORVA_DELETE(this, kMemWebRequest);
}

void DownloadHandler::HoldScriptObject(int32_t references)
{
    ScopedLock lock(m_ScriptObjectMutex);
    m_ScriptObject.SetWeakness(ScriptObjectWeakness(references));
}

uint32_t DownloadHandler::OnStart()
{
    m_StartTime = GetTimeSinceStartup();
    return 0;
}

double DownloadHandler::GetTimeRemaining()
{
    const uint64_t received = GetReceivedBytes();
    if (received == 0)
        return kUnknownTimeRemaining;
    const uint64_t total = GetDataLength();
    const double left = total > received ? static_cast<double>(total - received) : 0.0;
    const double elapsed = std::max(GetTimeSinceStartup() - m_StartTime, kMinimumElapsedSeconds);
    return left / (static_cast<double>(received) / elapsed);
}

void DownloadHandler::SetScriptObject(ScriptingObjectPtr wrapper)
{
    ScopedLock lock(m_ScriptObjectMutex);
    BindScriptObject(*this, m_ScriptObject, wrapper, ScriptObjectWeakness(GetRefCount()));
}

void DownloadHandler::OnHeadersReceived(const HeaderHelper& headers)
{
    m_HeadersReceived = true;
    if (const core::string* contentType = headers.Find("Content-Type"))
        m_ContentType = *contentType;
}
