#pragma once

#include "Platform/Network/HeaderFields.h"

#include <cstddef>
#include <string>
#include <unordered_map>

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
    // Whether the head was refused for its number of lines.
    bool HadTooManyLines() const { return m_TooManyLines; }

    // Bound what a server can make us hold and work through for one head.
    static constexpr size_t kMaximumHeadSize = 256 * 1024;
    // Lines after the status line; no real server comes near it.
    static constexpr size_t kMaximumHeadLines = 1000;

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
    // Each field's place in m_Fields by its name in lower case: a head is
    // read in time linear in its size.
    std::unordered_map<std::string, size_t> m_FieldIndex;
    size_t m_HeadSize = 0;
    size_t m_HeadLines = 0;
    bool m_TooManyLines = false;
    static constexpr size_t kNoField = static_cast<size_t>(-1);
    size_t m_LastField = kNoField;
};
} // namespace network
