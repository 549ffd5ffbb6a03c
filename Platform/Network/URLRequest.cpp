#include "Platform/Network/URLRequest.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace network
{
bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void MutableURLRequest::SetValueForHTTPHeaderField(const std::string& value, const std::string& name)
{
    for (auto& field : m_Headers)
    {
        if (EqualsIgnoringCase(field.first, name))
        {
            field.second = value;
            return;
        }
    }
    m_Headers.emplace_back(name, value);
}

void MutableURLRequest::RemoveHTTPHeaderField(const std::string& name)
{
    m_Headers.erase(std::remove_if(m_Headers.begin(), m_Headers.end(),
                                   [&](const auto& field) { return EqualsIgnoringCase(field.first, name); }),
                    m_Headers.end());
}

bool MutableURLRequest::HasTimeout() const
{
    // Beyond about 30 years a limit never expires; it also would overflow
    // libcurl's millisecond options.
    return std::isfinite(m_TimeoutInterval) && m_TimeoutInterval > 0.0 && m_TimeoutInterval < 1.0e9;
}
} // namespace network
