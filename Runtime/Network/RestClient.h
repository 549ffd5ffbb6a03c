#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace CorvaEngine
{
namespace CloudWebService
{
class RestDownloader;

// The cloud service's HTTP client: one request at a time, its body kept by
// the caller until the request has ended. Get, Post and Send answer true
// when they failed.
class IRestClient
{
public:
    virtual void SetUrl(const core::string& url) = 0;
    virtual void SetBody(const void* bytes, size_t length) = 0;
    virtual void Reset() = 0;
    virtual bool Get() = 0;
    virtual bool Post() = 0;
    virtual bool IsDone() = 0;
    virtual void Abort() = 0;
    virtual uint32_t GetResponseCode() = 0;
    virtual void SetDownloadListener(RestDownloader* sink) = 0;
    virtual void SetHeader(const core::string& name, const core::string& value) = 0;
    // Null when there is none.
    virtual const core::string* GetRequestHeader(std::string_view name) = 0;
    virtual const core::string* GetResponseHeader(std::string_view name) = 0;
    virtual ~IRestClient() = default;
};

// The state every REST client keeps, over its header map type.
template <class HeaderMap> class RestClient : public IRestClient
{
public:
    RestClient() : m_Url(kMemCloudService) {}

    void SetUrl(const core::string& url) override { m_Url = url; }
    void SetBody(const void* bytes, size_t length) override
    {
        m_Body = bytes;
        m_BodyLength = length;
    }
    void SetDownloadListener(RestDownloader* sink) override { m_DownloadListener = sink; }
    void SetHeader(const core::string& name, const core::string& value) override
    {
        GetRequestHeaders().Set(name, value, true);
    }
    const core::string* GetRequestHeader(std::string_view name) override { return GetRequestHeaders().Find(name); }
    const core::string* GetResponseHeader(std::string_view name) override
    {
        HeaderMap& headers = GetResponseHeaders();
        if (const core::string* value = headers.Find(name))
            return value;
        core::string upper(name, kMemTempAlloc);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - ('a' - 'A'));
        return headers.Find(upper);
    }

    virtual HeaderMap& GetRequestHeaders() = 0;
    virtual HeaderMap& GetResponseHeaders() = 0;

protected:
    core::string m_Url;
    const void* m_Body = nullptr;
    size_t m_BodyLength = 0;
    RestDownloader* m_DownloadListener = nullptr;
};
} // namespace CloudWebService
} // namespace CorvaEngine
