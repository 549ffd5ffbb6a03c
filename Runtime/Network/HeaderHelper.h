#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// ASCII letters compared without case, every other byte as it is.
bool HeaderNameEquals(std::string_view a, std::string_view b);

struct HeaderEntry
{
    core::string name;
    core::string value;
};

// The headers of a request or of one response, in the order they were
// added; a name appears once, in the spelling it was first given.
class HeaderHelper
{
public:
    HeaderHelper() : m_Headers(kMemWebRequest) {}

    // The first entry of that name (ignoring case), null when none.
    const core::string* Find(std::string_view name) const;
    // Appends, or changes the existing entry: replaces its value, or joins
    // the old and new values with "," when replace is false.
    void Set(std::string_view name, std::string_view value, bool replace);
    // Set for what a script may send; an error code (32, 33 or 34) leaves
    // the list as it was.
    uint32_t SetValidated(std::string_view name, std::string_view value, bool replace);
    // Drops the entry of that name (ignoring case), if any.
    void Remove(std::string_view name);
    // Adds the fields of a response's header text (lines of "Name: value"
    // ended by CR, LF or both); repeated names are joined.
    void ParseResponseHeaders(std::string_view text);

    size_t GetCount() const { return m_Headers.size(); }
    const HeaderEntry& GetEntry(size_t index) const { return m_Headers[index]; }
    const HeaderEntry* begin() const { return m_Headers.begin(); }
    const HeaderEntry* end() const { return m_Headers.end(); }
    void Clear() { m_Headers.clear(); }

    // The rules SetValidated applies, in its order.
    static bool IsValidName(std::string_view name);
    static bool IsValidValue(std::string_view value, bool allowComments);
    static bool AllowsComments(std::string_view name);
    static bool IsForbiddenName(std::string_view name);

private:
    template <class Entry> static Entry* FindEntry(Entry* first, Entry* last, std::string_view name);
    static void Change(HeaderEntry& entry, std::string_view value, bool replace);
    void Append(std::string_view name, std::string_view value);

    dynamic_array<HeaderEntry> m_Headers;
};
