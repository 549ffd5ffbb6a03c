#pragma once

#include "Runtime/Network/RestClient.h"
#include "Runtime/Network/WebRequestRestHeaderMap.h"

#include <cstdint>

class CorvaWebRequest;

namespace CorvaEngine
{
namespace CloudWebService
{
class WebRequestDownloadHandler;
class WebRequestUploadHandler;

// A REST client that makes a web request for every call.
class WebRequestRestClient : public RestClient<WebRequestRestHeaderMap>
{
public:
    WebRequestRestClient() : m_ContentType(kMemCloudService) {}
    ~WebRequestRestClient() override;

    // Lets go of the request and its handlers; the sink is told nothing
    // more, even by a request that is still finishing.
    void Reset() override;
    bool Get() override;
    bool Post() override;
    bool IsDone() override;
    void Abort() override;
    // Read from the request once it is done, then kept.
    uint32_t GetResponseCode() override;
    // Remembers an exactly spelled "Content-Type" for the upload handler.
    void SetHeader(const core::string& name, const core::string& value) override;
    WebRequestRestHeaderMap& GetRequestHeaders() override { return m_RequestHeaders; }
    // The answer's headers, copied once the answer is whole.
    WebRequestRestHeaderMap& GetResponseHeaders() override;
    virtual bool Send();

    CorvaWebRequest* GetRequest() const { return m_Request; }

private:
    bool Prepare();
    bool Start(uint32_t method);

    CorvaWebRequest* m_Request = nullptr;
    WebRequestUploadHandler* m_UploadHandler = nullptr;
    WebRequestDownloadHandler* m_DownloadHandler = nullptr;
    uint32_t m_ResponseCode = 0;
    WebRequestRestHeaderMap m_RequestHeaders;
    WebRequestRestHeaderMap m_ResponseHeaders;
    core::string m_ContentType;
};
} // namespace CloudWebService
} // namespace CorvaEngine
