/*
 * Carries out REST calls through the engine's web requests. Get and Post go through Start, which
 * has Prepare drop the previous request and build a new one with its handlers, then sets the
 * method and lets Send copy the headers and begin. The caller then polls IsDone and reads the
 * response code and headers, which are copied here from the finished request.
 */
#include "Runtime/Network/WebRequestRestClient.h"

#include "Runtime/Network/CorvaWebRequest.h"
#include "Runtime/Network/CorvaWebRequestManager.h"
#include "Runtime/Network/WebRequestDownloadHandler.h"
#include "Runtime/Network/WebRequestUploadHandler.h"

namespace CorvaEngine
{
namespace CloudWebService
{
WebRequestRestClient::~WebRequestRestClient()
{
    Reset();
}

void WebRequestRestClient::Reset()
{
    if (m_Request != nullptr)
        m_Request->Release();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
    {
        // Releasing alone would not silence a handler that the request still uses, so it is cut
        // off from its listener first.
        m_DownloadHandler->Detach();
        m_DownloadHandler->Release();
    }
    m_Request = nullptr;
    m_UploadHandler = nullptr;
    m_DownloadHandler = nullptr;
}

bool WebRequestRestClient::Prepare()
{
    Reset();
    // A nonzero code is returned by GetResponseCode without a look at the request, so the last
    // call's code must go before a new one starts.
    m_ResponseCode = 0;
    // The last answer's headers do not belong to the next request.
    m_ResponseHeaders.Clear();
    CorvaWebRequestManager* manager = GetWebRequestManager();
    m_Request = manager != nullptr ? manager->CreateRequest() : nullptr;
    if (m_Request == nullptr)
        return false;
    if (m_Request->GetState() == CorvaWebRequest::kStateCreated)
        m_Request->SetURL(m_Url);
    // With no body or a length of zero the handler stays null, and the request is given that null
    // below.
    if (m_Body != nullptr && m_BodyLength != 0)
    {
        m_UploadHandler = CORVA_NEW(WebRequestUploadHandler, kMemWebRequest)(m_Body, m_BodyLength);
        m_UploadHandler->SetContentType(m_ContentType);
    }
    if (m_DownloadListener != nullptr)
        m_DownloadHandler = CORVA_NEW(WebRequestDownloadHandler, kMemWebRequest)(m_DownloadListener);
    m_Request->SetUploadHandler(m_UploadHandler);
    m_Request->SetDownloadHandler(m_DownloadHandler);
    return true;
}

bool WebRequestRestClient::Start(uint32_t method)
{
    if (!Prepare())
        return true;
    if (m_Request->GetState() == CorvaWebRequest::kStateCreated)
    {
        m_Request->SetCustomMethod(core::string(kMemWebRequest));
        m_Request->SetMethod(method);
    }
    return Send();
}

bool WebRequestRestClient::Get()
{
    return Start(kWebRequestMethodGet);
}

bool WebRequestRestClient::Post()
{
    return Start(kWebRequestMethodPost);
}

bool WebRequestRestClient::Send()
{
    if (m_Request->GetState() == CorvaWebRequest::kStateCreated)
    {
        // What the rules refuse is simply not sent.
        for (const HeaderEntry& header : m_RequestHeaders)
            m_Request->GetRequestHeaders().SetValidated(header.name, header.value, true);
    }
    return m_Request->Begin() != 0;
}

bool WebRequestRestClient::IsDone()
{
    return m_Request != nullptr && m_Request->IsDone();
}

void WebRequestRestClient::Abort()
{
    // Only a running request is told to abort; the Reset below lets go of it in whatever state it
    // is.
    if (m_Request != nullptr && m_Request->GetState() == CorvaWebRequest::kStateRunning)
        m_Request->Abort();
    Reset();
}

uint32_t WebRequestRestClient::GetResponseCode()
{
    // Zero stands for "not known yet". Reset leaves a stored code alone, so a 200 read after
    // completion can still be read once the request is gone.
    if (m_ResponseCode != 0 || m_Request == nullptr)
        return m_ResponseCode;
    const uint32_t code = static_cast<uint32_t>(m_Request->GetResponseCode());
    // A status read while the request still runs may be a redirect's.
    if (m_Request->IsDone())
        m_ResponseCode = code;
    return code;
}

void WebRequestRestClient::SetHeader(const core::string& name, const core::string& value)
{
    // The value reaches the upload handler when Prepare builds it, so it must be set before the
    // call is started.
    if (name == "Content-Type")
        m_ContentType = value;
    RestClient<WebRequestRestHeaderMap>::SetHeader(name, value);
}

WebRequestRestHeaderMap& WebRequestRestClient::GetResponseHeaders()
{
    // The download handler completes before the request marks itself done,
    // and its sink is told at once: the answer is whole from then on.
    const bool answered = m_Request != nullptr && (m_Request->IsDone() ||
                                                   (m_DownloadHandler != nullptr && m_DownloadHandler->IsDone()));
    // An empty map means "not copied yet", so later calls return the first copy until Prepare
    // clears it.
    if (answered && m_ResponseHeaders.GetCount() == 0)
    {
        // The last response is the answer; earlier ones are redirects.
        if (const ResponseRecord* last = m_Request->GetResponses().GetLast())
            for (const HeaderEntry& header : last->headers)
                if (const core::string* value = last->headers.Find(header.name))
                    m_ResponseHeaders.Set(header.name, *value, true);
    }
    return m_ResponseHeaders;
}
} // namespace CloudWebService
} // namespace CorvaEngine
