#include "Runtime/Network/HeaderHelper.h"

#include "Runtime/Network/CorvaWebRequestError.h"

#include <string>
#include <unordered_map>

namespace
{
const std::string_view kForbiddenNames[] = {
    "Accept-Charset",
    "Access-Control-Request-Headers",
    "Access-Control-Request-Method",
    "Connection",
    "Content-Length",
    "Date",
    "DNT",
    "Expect",
    "Host",
    "Keep-Alive",
    "Origin",
    "Referer",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "Via",
    "X-Corva-Version",
};

const std::string_view kForbiddenPrefixes[] = {"sec-", "proxy-"};

const std::string_view kCommentFreeNames[] = {"Accept-Encoding", "Accept-Language", "From"};

const std::string_view kSeparators = "()<>@,;:\\\"/[]?={}";

char LowerASCII(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// What HeaderNameEquals compares.
std::string LowerCase(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        c = LowerASCII(c);
    return lower;
}

template <size_t N> bool IsOneOf(std::string_view name, const std::string_view (&names)[N])
{
    for (std::string_view candidate : names)
        if (HeaderNameEquals(name, candidate))
            return true;
    return false;
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

bool HeaderNameEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerASCII(a[i]) != LowerASCII(b[i]))
            return false;
    return true;
}

template <class Entry> Entry* HeaderHelper::FindEntry(Entry* first, Entry* last, std::string_view name)
{
    for (; first != last; ++first)
        if (HeaderNameEquals(first->name, name))
            return first;
    return nullptr;
}

const core::string* HeaderHelper::Find(std::string_view name) const
{
    const HeaderEntry* entry = FindEntry(m_Headers.begin(), m_Headers.end(), name);
    return entry != nullptr ? &entry->value : nullptr;
}

void HeaderHelper::Set(std::string_view name, std::string_view value, bool replace)
{
    if (HeaderEntry* entry = FindEntry(m_Headers.begin(), m_Headers.end(), name))
        Change(*entry, value, replace);
    else
        Append(name, value);
}

void HeaderHelper::Change(HeaderEntry& entry, std::string_view value, bool replace)
{
    if (replace)
        entry.value.assign(value.data(), value.size());
    else
    {
        entry.value.append(",", 1);
        entry.value.append(value.data(), value.size());
    }
}

void HeaderHelper::Append(std::string_view name, std::string_view value)
{
    HeaderEntry& added = m_Headers.push_back();
    added.name = core::string(name, kMemWebRequest);
    added.value = core::string(value, kMemWebRequest);
}

void HeaderHelper::Remove(std::string_view name)
{
    if (HeaderEntry* entry = FindEntry(m_Headers.begin(), m_Headers.end(), name))
        m_Headers.erase(entry);
}

uint32_t HeaderHelper::SetValidated(std::string_view name, std::string_view value, bool replace)
{
    if (!IsValidName(name))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!IsValidValue(value, AllowsComments(name)))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    for (std::string_view prefix : kForbiddenPrefixes)
        if (name.size() >= prefix.size() && HeaderNameEquals(name.substr(0, prefix.size()), prefix))
            return kWebErrorCannotOverrideSystemHeaders;
    if (IsForbiddenName(name))
        return kWebErrorCannotOverrideSystemHeaders;
    Set(name, value, replace);
    return kWebErrorOK;
}

bool HeaderHelper::IsValidName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E || kSeparators.find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

bool HeaderHelper::IsValidValue(std::string_view value, bool allowComments)
{
    bool inQuotes = false;
    int depth = 0;
    for (size_t i = 0; i < value.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(value[i]);
        if (byte == '"')
        {
            inQuotes = !inQuotes;
            continue;
        }
        if (byte == '\\')
        {
            if (!inQuotes)
                return false;
            ++i;
            continue;
        }
        if (byte == '\r')
        {
            // Line folding: CR LF and then a blank, all three present.
            if (i + 2 >= value.size() || value[i + 1] != '\n' || !IsBlank(value[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!inQuotes && byte == '(')
        {
            if (!allowComments)
                return false;
            ++depth;
            continue;
        }
        if (!inQuotes && byte == ')')
        {
            if (depth == 0)
                return false;
            --depth;
            continue;
        }
        if (byte < 0x20 || byte >= 0x7F)
            return false;
    }
    return !inQuotes && depth == 0;
}

bool HeaderHelper::AllowsComments(std::string_view name)
{
    return !IsOneOf(name, kCommentFreeNames);
}

bool HeaderHelper::IsForbiddenName(std::string_view name)
{
    return IsOneOf(name, kForbiddenNames);
}

void HeaderHelper::ParseResponseHeaders(std::string_view text)
{
    // Each entry's place by its name in lower case: Set's search for every
    // line would make a long text cost time quadratic in its size.
    std::unordered_map<std::string, size_t> places;
    places.reserve(m_Headers.size());
    for (size_t i = 0; i < m_Headers.size(); ++i)
        places.emplace(LowerCase(m_Headers[i].name), i);
    size_t at = 0;
    const size_t size = text.size();
    while (at < size && (IsBlank(text[at]) || IsLineEnd(text[at])))
        ++at;
    while (at < size)
    {
        while (at < size && IsLineEnd(text[at]))
            ++at;
        if (at == size)
            return;
        size_t colon = at;
        while (colon < size && text[colon] != ':' && !IsLineEnd(text[colon]))
            ++colon;
        if (colon == size)
            return;
        if (text[colon] != ':')
        {
            // A line without a colon holds no field.
            at = colon;
            continue;
        }
        const std::string_view name = text.substr(at, colon - at);
        // The value stays on its line: blanks are skipped, line ends are not.
        size_t valueStart = colon + 1;
        while (valueStart < size && IsBlank(text[valueStart]))
            ++valueStart;
        size_t valueEnd = valueStart;
        while (valueEnd < size && !IsLineEnd(text[valueEnd]))
            ++valueEnd;
        const std::string_view value = text.substr(valueStart, valueEnd - valueStart);
        const auto [place, added] = places.emplace(LowerCase(name), m_Headers.size());
        if (added)
            Append(name, value);
        else
            Change(m_Headers[place->second], value, value.empty());
        at = valueEnd;
    }
}
