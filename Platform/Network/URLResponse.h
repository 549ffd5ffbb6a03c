#pragma once

#include "Platform/Network/HeaderDictionary.h"
#include "Platform/Network/URL.h"

#include <cstdint>
#include <string>

namespace network
{
// What a connection received before the body: for HTTP an HTTPURLResponse,
// for a file its size only.
class URLResponse
{
public:
    URLResponse(const URL& url, int64_t expectedContentLength) : m_URL(url), m_ExpectedContentLength(expectedContentLength) {}
    virtual ~URLResponse() = default;

    const URL& GetURL() const { return m_URL; }
    // -1 when unknown.
    int64_t GetExpectedContentLength() const { return m_ExpectedContentLength; }

    virtual const class HTTPURLResponse* AsHTTPResponse() const { return nullptr; }

private:
    URL m_URL;
    int64_t m_ExpectedContentLength;
};

class HTTPURLResponse : public URLResponse
{
public:
    // The expected length comes from the "Content-Length" field.
    HTTPURLResponse(const URL& url, int statusCode, const HeaderFields& fields);

    const HTTPURLResponse* AsHTTPResponse() const override { return this; }

    int GetStatusCode() const { return m_StatusCode; }
    // In arrival order, a repeated field joined into the first with ", ".
    const HeaderFields& GetAllHeaderFields() const { return m_Fields; }
    const std::string* FindHeaderField(const std::string& name) const;

    // The standard reason phrase; a phrase for the code's class when the
    // code is not listed.
    static const char* LocalizedStringForStatusCode(int statusCode);

private:
    int m_StatusCode;
    HeaderFields m_Fields;
};

// A "Content-Length" value: -1 unless it is plain decimal digits; a value
// beyond 64 bits saturates.
int64_t ParseContentLength(const std::string& value);
} // namespace network
