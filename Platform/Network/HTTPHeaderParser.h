#pragma once

#include "Platform/Network/HeaderFields.h"

#include <cstddef>
#include <string>

namespace network
{
// Reads a response head one line at a time, as libcurl's header callback
// delivers it (line end included): the status line, fields, continuation
// lines and the blank line. Interim (1xx) heads are dropped; lines after a
// complete head (trailers) are ignored until a new status line starts one.
class HTTPHeaderParser
{
public:
    enum Event
    {
        kNeedMore,
        kInterim,   // a 1xx head ended; the next one follows
        kComplete,  // a final head ended: StatusCode and Fields hold it
        kMalformed, // not a response head; the parser stays in this state
    };

    Event AddLine(const char* data, size_t size);

    int StatusCode() const { return m_StatusCode; }
    const HeaderFields& Fields() const { return m_Fields; }
    bool IsComplete() const { return m_State == kStateComplete; }

    // Bounds what a server can make us hold for one head.
    static constexpr size_t kMaximumHeadSize = 256 * 1024;

private:
    enum State
    {
        kStateStatusLine,
        kStateFields,
        kStateComplete,
        kStateMalformed,
    };

    bool ParseStatusLine(const std::string& line);
    void AddField(const std::string& line);

    State m_State = kStateStatusLine;
    int m_StatusCode = 0;
    HeaderFields m_Fields;
    size_t m_HeadSize = 0;
    static constexpr size_t kNoField = static_cast<size_t>(-1);
    size_t m_LastField = kNoField;
};
} // namespace network
