/*
 * Turns the header lines of one transfer into a status code and a list of fields. AddLine drives a
 * small state machine: a status line opens a head and clears the last one, field lines go to
 * AddField, and a blank line ends the head. A malformed state is final, so an instance serves one
 * transfer until it fails.
 */
#include "Platform/Network/HTTPHeaderParser.h"

#include <cctype>

namespace network
{
namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
} // namespace

HTTPHeaderParser::Event HTTPHeaderParser::AddLine(const char* data, size_t size)
{
    if (m_State == kStateMalformed)
        return kMalformed;

    std::string line(data, size);
    // Takes off CR LF, a bare LF or several of them; a line that held nothing else is then the
    // blank line that ends a head.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();

    if (m_State == kStateComplete)
    {
        // A new head only after a completed one (a trailer line otherwise).
        if (line.compare(0, 5, "HTTP/") != 0)
            return kNeedMore;
        m_State = kStateStatusLine;
    }

    if (m_State == kStateStatusLine)
    {
        m_Fields.clear();
        m_FieldIndex.clear();
        m_HeadSize = 0;
        m_HeadLines = 0;
        m_LastField = kNoField;
        if (!ParseStatusLine(line))
        {
            m_State = kStateMalformed;
            return kMalformed;
        }
        // The size counts raw bytes with their line ends, and the status line is included here but
        // not in the line count.
        m_HeadSize = size;
        m_State = kStateFields;
        return kNeedMore;
    }

    m_HeadSize += size;
    if (m_HeadSize > kMaximumHeadSize)
    {
        m_State = kStateMalformed;
        return kMalformed;
    }

    // The blank line is not counted: a head with exactly kMaximumHeadLines fields still completes,
    // and one more is refused.
    if (!line.empty() && ++m_HeadLines > kMaximumHeadLines)
    {
        m_TooManyLines = true;
        m_State = kStateMalformed;
        return kMalformed;
    }

    if (line.empty())
    {
        m_LastField = kNoField;
        if (m_StatusCode >= 100 && m_StatusCode < 200)
        {
            // The next line must be a status line again, which then clears the interim head's
            // fields.
            m_State = kStateStatusLine;
            return kInterim;
        }
        m_State = kStateComplete;
        return kComplete;
    }

    if (IsSpace(line[0]))
    {
        // A folded value continues the previous field with one space.
        if (m_LastField != kNoField)
        {
            const std::string more = Trim(line);
            if (!more.empty())
            {
                std::string& value = m_Fields[m_LastField].second;
                if (!value.empty())
                    value += ' ';
                value += more;
            }
        }
        return kNeedMore;
    }

    AddField(line);
    return kNeedMore;
}

bool HTTPHeaderParser::ParseStatusLine(const std::string& line)
{
    // "HTTP/" version, a space, three digits, then the end or a space.
    if (line.compare(0, 5, "HTTP/") != 0)
        return false;
    const size_t space = line.find(' ', 5);
    // With "HTTP/1.1 200" the space is at 8 and 8 + 4 equals the size 12, so three digits fit and
    // the reason phrase may be missing.
    if (space == std::string::npos || space == 5 || space + 4 > line.size())
        return false;
    int code = 0;
    for (size_t i = space + 1; i < space + 4; ++i)
    {
        if (line[i] < '0' || line[i] > '9')
            return false;
        code = code * 10 + (line[i] - '0');
    }
    if (space + 4 < line.size() && line[space + 4] != ' ')
        return false;
    if (code < 100)
        return false;
    m_StatusCode = code;
    return true;
}

void HTTPHeaderParser::AddField(const std::string& line)
{
    const size_t colon = line.find(':');
    // Reset before the checks: when this line is dropped, its continuation lines are dropped too
    // and do not join the field before it.
    m_LastField = kNoField;
    if (colon == std::string::npos || colon == 0)
        return;
    const std::string name = line.substr(0, colon);
    for (char c : name)
        if (IsSpace(c))
            return;
    const std::string value = Trim(line.substr(colon + 1));
    // Names compare ignoring case, as EqualsIgnoringCase compares them.
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The index is the size before the append below, so it is the new field's place. For a
    // repeated name emplace adds nothing and returns the first place.
    const auto [entry, added] = m_FieldIndex.emplace(std::move(key), m_Fields.size());
    if (!added)
    {
        // Repeats join the first field and keep its spelling: "Vary: a" and then "vary: b" give
        // one field Vary with "a, b".
        std::string& joined = m_Fields[entry->second].second;
        joined += ", ";
        joined += value;
        m_LastField = entry->second;
        return;
    }
    m_Fields.emplace_back(name, value);
    m_LastField = m_Fields.size() - 1;
}
} // namespace network
