#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// The redirect limit of a request and the redirects it has followed.
class RedirectHelper
{
public:
    static constexpr int32_t kNoLimit = -1;
    static constexpr int32_t kDefaultLimit = 32;
    static constexpr int32_t kMaximumLimit = 128;

    // 29 for a limit above 128 or below the redirects already followed; a
    // negative limit means none.
    uint32_t SetLimit(int32_t limit);
    // Counts a redirect status; 18 once the count passes the limit.
    uint32_t OnStatus(int64_t status);

    int32_t GetLimit() const { return m_Limit; }
    uint32_t GetCount() const { return m_Count; }

private:
    int32_t m_Limit = kDefaultLimit;
    uint32_t m_Count = 0;
};

// The absolute URL a "Location" leads to from the current URL, as the
// scripting side resolves it; empty when that fails. Main thread only.
core::string RedirectTo(const core::string& url, const core::string& location);
