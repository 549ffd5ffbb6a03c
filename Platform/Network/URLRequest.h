#pragma once

#include "Platform/Network/HeaderDictionary.h"
#include "Platform/Network/URL.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace network
{
// A request as the connection sends it. A time-out interval of 0, a negative
// one or one too long to matter means none.
class MutableURLRequest
{
public:
    MutableURLRequest() = default;
    explicit MutableURLRequest(const URL& url) : m_URL(url) {}

    const URL& GetURL() const { return m_URL; }
    void SetURL(const URL& url) { m_URL = url; }

    const std::string& GetHTTPMethod() const { return m_Method; }
    void SetHTTPMethod(const std::string& method) { m_Method = method; }

    const HeaderFields& GetAllHTTPHeaderFields() const { return m_Headers; }
    void SetAllHTTPHeaderFields(const HeaderFields& fields) { m_Headers = fields; }
    // Replaces a field of the same name (compared ignoring case) or adds one.
    void SetValueForHTTPHeaderField(const std::string& value, const std::string& name);
    void RemoveHTTPHeaderField(const std::string& name);

    const std::vector<uint8_t>& GetHTTPBody() const { return m_Body; }
    void SetHTTPBody(std::vector<uint8_t> body) { m_Body = std::move(body); }

    double GetTimeoutInterval() const { return m_TimeoutInterval; }
    void SetTimeoutInterval(double seconds) { m_TimeoutInterval = seconds; }
    bool HasTimeout() const;

private:
    URL m_URL;
    std::string m_Method = "GET";
    HeaderFields m_Headers;
    std::vector<uint8_t> m_Body;
    double m_TimeoutInterval = 60.0;
};

bool EqualsIgnoringCase(const std::string& a, const std::string& b);
} // namespace network
