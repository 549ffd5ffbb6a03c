#include "Runtime/Network/CorvaWebRequestProto.h"

#include "Platform/Network/URL.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Network/AtomicRefCounter.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "Runtime/Network/CorvaWebRequestManager.h"
#include "Runtime/Network/DownloadHandler.h"
#include "Runtime/Network/HeaderHelper.h"
#include "Runtime/Network/RedirectHelper.h"
#include "Runtime/Network/ResponseHelper.h"
#include "Runtime/Network/TransportiPhone.h"
#include "Runtime/Network/UploadHandler.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <algorithm>
#include <string_view>

namespace
{
constexpr double kBusyPollSeconds = 0.01;

// A redirect may lead only to another HTTP address: a server must not make
// the game read a local file, say.
bool IsHTTPAddress(const core::string& url)
{
    const std::string_view text(url);
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view scheme = text.substr(0, colon);
    return HeaderNameEquals(scheme, "http") || HeaderNameEquals(scheme, "https");
}

// The port a URL reaches, its scheme's default when it names none.
std::string_view EffectivePort(const network::URL& url)
{
    if (url.HasPort())
        return url.GetPort();
    return url.GetScheme() == "https" ? std::string_view("443") : std::string_view("80");
}

// Whether a redirect stays with the same server: scheme, host and port.
bool IsSameOrigin(const core::string& from, const core::string& to)
{
    const network::URL a{std::string_view(from)};
    const network::URL b{std::string_view(to)};
    return a.IsValid() && b.IsValid() && a.GetScheme() == b.GetScheme() && HeaderNameEquals(a.GetHost(), b.GetHost()) &&
           EffectivePort(a) == EffectivePort(b);
}

// The URL without "user:password@", for the log.
core::string WithoutUserInformation(const core::string& url)
{
    const std::string_view text(url);
    const size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos)
        return url;
    const size_t authority = schemeEnd + 3;
    const size_t authorityEnd = std::min(text.find_first_of("/?#", authority), text.size());
    const size_t at = text.substr(authority, authorityEnd - authority).rfind('@');
    if (at == std::string_view::npos)
        return url;
    core::string stripped(text.substr(0, authority), kMemTempAlloc);
    stripped.append(text.data() + authority + at + 1, text.size() - authority - at - 1);
    return stripped;
}
// Lets go of the held object and takes a reference of the new one (null
// holds none).
template <class Counted> void ReplaceReference(Counted*& held, Counted* replacement)
{
    if (replacement == held)
        return;
    if (held != nullptr)
        held->Release();
    held = replacement;
    if (replacement != nullptr)
        replacement->AddRef();
}
} // namespace

#define WEB_REQUEST_TEMPLATE                                                                                           \
    template <class Transport, class RefCounter, class Redirect, class Response, class Download, class Upload,         \
              class Header, class AsyncOp>
#define WEB_REQUEST CorvaWebRequestProto<Transport, RefCounter, Redirect, Response, Download, Upload, Header, AsyncOp>

WEB_REQUEST_TEMPLATE WEB_REQUEST::CorvaWebRequestProto()
    : m_URL(kMemWebRequest), m_CustomMethod(kMemWebRequest), m_Steps(kMemWebRequest)
{
}

WEB_REQUEST_TEMPLATE WEB_REQUEST::~CorvaWebRequestProto()
{
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::Release()
{
    // Leaving only the run's reference means nobody can see the result any
    // more: abort while this reference still keeps the request alive.
    if (m_RunActive.load() && m_RefCount.GetCount() == 2)
        Abort();
    if (m_RefCount.Release() == 0)
    {
        Abort();
        this->~CorvaWebRequestProto();
        FreeWithLabel(this, kMemWebRequest);
    }
}

WEB_REQUEST_TEMPLATE bool WEB_REQUEST::IsModifiable() const
{
    return GetState() == kStateCreated && !m_Begun.load();
}

WEB_REQUEST_TEMPLATE uint32_t WEB_REQUEST::SetUploadHandler(Upload* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    ReplaceReference(m_UploadHandler, handler);
    return kWebErrorOK;
}

WEB_REQUEST_TEMPLATE uint32_t WEB_REQUEST::SetDownloadHandler(Download* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    ReplaceReference(m_DownloadHandler, handler);
    return kWebErrorOK;
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::SetAsyncOperation(AsyncOp* operation)
{
    if (IsModifiable())
        ReplaceReference(m_AsyncOperation, operation);
}

WEB_REQUEST_TEMPLATE int64_t WEB_REQUEST::GetResponseCode() const
{
    const ResponseRecord* last = m_Responses.GetLast();
    return last != nullptr ? last->status.GetStatus() : 0;
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::Abort()
{
    m_Transport.Abort();
}

WEB_REQUEST_TEMPLATE float WEB_REQUEST::GetDownloadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

WEB_REQUEST_TEMPLATE uint64_t WEB_REQUEST::GetDownloadedBytes()
{
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedBytes() : 0;
}

WEB_REQUEST_TEMPLATE float WEB_REQUEST::GetUploadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

WEB_REQUEST_TEMPLATE uint64_t WEB_REQUEST::GetUploadedBytes()
{
    return m_UploadHandler != nullptr ? m_UploadHandler->GetPosition() : 0;
}

WEB_REQUEST_TEMPLATE uint32_t WEB_REQUEST::Begin()
{
    if (GetState() != kStateCreated || m_Begun.exchange(true))
        return kWebErrorAlreadySent;
    {
        ScopedLock lock(m_Mutex);
        PushStep(&Finish);
        PushStep(&TransportHop);
        PushStep(&Prepare);
    }
    AddRef();
    m_RunActive.store(true);
    if (CorvaWebRequestManager* manager = GetWebRequestManager())
        manager->OnRunStarted();
    ScheduleRunner();
    return kWebErrorOK;
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::ScheduleRunner()
{
    m_RunnerFence = ScheduleBackgroundJob(&RunSteps, this);
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::RunSteps(void* data)
{
    CorvaWebRequestProto& request = *static_cast<CorvaWebRequestProto*>(data);
    {
        ScopedLock lock(request.m_Mutex);
        while (!request.m_Steps.empty())
        {
            const Step step = request.m_Steps.back();
            request.m_Steps.pop_back();
            // A pause: a main-thread callback schedules the next runner.
            if (step == nullptr)
                return;
            step(request);
        }
    }
    request.EndRun();
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::EndRun()
{
    m_RunActive.store(false);
    if (CorvaWebRequestManager* manager = GetWebRequestManager())
        manager->OnRunEnded();
    Release();
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::Prepare(CorvaWebRequestProto& request)
{
    Upload* upload = request.m_UploadHandler;
    if (upload != nullptr)
    {
        upload->Rewind();
        if (request.m_Headers.Find("Content-Type") == nullptr)
        {
            const core::string& contentType = upload->GetContentType();
            request.m_Headers.SetValidated("Content-Type",
                                           contentType.empty() ? std::string_view("application/octet-stream")
                                                               : std::string_view(contentType),
                                           true);
        }
    }
    request.m_Headers.Set("X-Corva-Version", GetCorvaVersion(), true);
    if (Download* download = request.m_DownloadHandler)
    {
        const uint32_t code = download->OnStart();
        if (code != kWebErrorOK)
        {
            request.SetError(code);
            return;
        }
    }
    request.SetError(request.m_Transport.GetResult());
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::TransportHop(CorvaWebRequestProto& request)
{
    if (request.GetError() != kWebErrorOK)
        return;
    const ResponseRecord* last = request.m_Responses.GetLast();
    const int64_t lastStatus = last != nullptr ? last->status.GetStatus() : 0;
    if (last != nullptr && lastStatus != 100 && lastStatus != 101 && !StatusHelper::IsRedirect(lastStatus))
        return;

    if (request.m_UploadHandler != nullptr)
        request.m_UploadHandler->Rewind();
    // 307 and 308 repeat the request with its body; the other redirects
    // carry none.
    const bool sendBody =
        last == nullptr || !StatusHelper::IsRedirect(lastStatus) || lastStatus == 307 || lastStatus == 308;
    ResponseRecord& record = request.m_Responses.Add();
    request.SetState(kStateRunning);
    const uint32_t code = request.m_Transport.Begin(
        request.m_URL, request.m_Timeout, request.m_Method, request.m_CustomMethod, request.m_Headers,
        sendBody ? request.m_UploadHandler : nullptr, request.m_DownloadHandler, &record);
    request.SetError(code);
    if (IsWebRequestErrorCode(code))
    {
        record.status.SetStatus(request.m_Transport.GetCurrentStatus());
        return;
    }
    request.SetError(request.HandleResponse(record));
}

WEB_REQUEST_TEMPLATE uint32_t WEB_REQUEST::HandleResponse(ResponseRecord& record)
{
    const int64_t status = m_Transport.GetCurrentStatus();
    record.status.SetStatus(status);
    if (!StatusHelper::IsRedirect(status))
        return m_Transport.WaitForResult();
    const uint32_t limit = m_Redirect.OnStatus(status);
    if (limit != kWebErrorOK)
        return limit;
    // No target to resolve: the request ends here instead of asking the
    // scripting side about an empty text.
    const core::string* location = record.headers.Find("Location");
    if (location == nullptr || location->empty())
        return kWebErrorInvalidRedirect;
    PushStep(&TransportHop);
    PushStep(&RedirectMethod);
    PushStep(nullptr);
    ScheduleMainThreadCallback(&RedirectJob, this);
    return kWebErrorOK;
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::RedirectJob(void* data)
{
    CorvaWebRequestProto& request = *static_cast<CorvaWebRequestProto*>(data);
    // An aborted run ends in its next step; the scripting side may already
    // be going away.
    if (!request.m_Transport.IsAborted())
    {
        const ResponseRecord* last = request.m_Responses.GetLast();
        const core::string* location = last != nullptr ? last->headers.Find("Location") : nullptr;
        const core::string target = RedirectTo(request.m_URL, location != nullptr ? *location : core::string());
        // A server must not pass the caller's credentials on to another one.
        if (!IsSameOrigin(request.m_URL, target))
        {
            request.m_Headers.Remove("Authorization");
            request.m_Headers.Remove("Cookie");
        }
        request.m_URL.assign(target.data(), target.size());
    }
    request.ScheduleRunner();
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::RedirectMethod(CorvaWebRequestProto& request)
{
    const ResponseRecord* last = request.m_Responses.GetLast();
    const int64_t status = last != nullptr ? last->status.GetStatus() : 0;
    if (status == 302 || status == 303)
    {
        request.m_Method = kWebRequestMethodGet;
        if (request.m_DownloadHandler == nullptr)
            LogReportFormat(kLogModeWarning, 0, "Redirect to %s expects a GET, but DownloadHandler is not set",
                            WithoutUserInformation(request.m_URL).c_str());
    }
    uint32_t code = request.m_Transport.WaitForResult();
    // An empty URL (the resolution failed) fails in the next hop instead.
    if (!IsWebRequestErrorCode(code) && !request.m_URL.empty() && !IsHTTPAddress(request.m_URL))
        code = kWebErrorUnsupportedProtocol;
    request.SetError(code);
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::Finish(CorvaWebRequestProto& request)
{
    if (!IsWebRequestErrorCode(request.GetError()))
        request.m_Transport.WaitAndCancel();
    request.m_Transport.Close();
    if (Download* download = request.m_DownloadHandler)
    {
        while (download->IsBusy())
            ThreadSleep(kBusyPollSeconds);
        if (!IsWebRequestErrorCode(request.GetError()))
        {
            download->OnTransferFinished();
            if (download->NeedsDeferredCompletion())
            {
                request.PushStep(&Complete);
                request.PushStep(nullptr);
                ScheduleMainThreadCallback(&DeferredCompletionJob, &request);
                return;
            }
            download->CompleteContent();
        }
        else
            download->OnError();
    }
    Complete(request);
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::DeferredCompletionJob(void* data)
{
    CorvaWebRequestProto& request = *static_cast<CorvaWebRequestProto*>(data);
    request.m_DownloadHandler->CompleteContent();
    request.ScheduleRunner();
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::Complete(CorvaWebRequestProto& request)
{
    if (request.m_DownloadHandler != nullptr && !IsWebRequestErrorCode(request.GetError()))
        request.SetError(request.m_DownloadHandler->GetErrorCode());
    const uint32_t code = request.GetError();
    request.SetState(!IsWebRequestErrorCode(code)        ? kStateDone
                     : code == kWebErrorGenericHttpError ? kStateHTTPError
                                                         : kStateNetworkError);
    request.m_DoneSignal.Signal();
    if (AsyncOp* operation = request.m_AsyncOperation)
    {
        request.m_AsyncOperation = nullptr;
        ScheduleMainThreadCallback(&CompletionNoticeJob, operation);
    }
}

WEB_REQUEST_TEMPLATE void WEB_REQUEST::CompletionNoticeJob(void* data)
{
    AsyncOp* operation = static_cast<AsyncOp*>(data);
    operation->InvokeCoroutineCallback();
    operation->Release();
}

#undef WEB_REQUEST
#undef WEB_REQUEST_TEMPLATE

template class CorvaWebRequestProto<TransportiPhone, AtomicRefCounter, RedirectHelper, ResponseHelper, DownloadHandler,
                                    UploadHandler, HeaderHelper, AsyncOperation>;
