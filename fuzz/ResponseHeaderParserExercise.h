#pragma once

#include "Classes/Corva/WWWConnection.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "Runtime/Network/HeaderHelper.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Response header text, as a server's bytes make it, parsed into header
// lists: the raw bytes directly, and the head the connection layer
// assembles from them line by line. No name holds ':', CR or LF, no value
// CR or LF; the text as the layer writes it starts with its "Status"
// entry. Every parsed pair then goes through the request-header rules: a
// refusal leaves the list as it was, an acceptance stores the value.
inline void CheckParsedHeaders(const HeaderHelper& headers)
{
    HeaderHelper validated;
    for (const HeaderEntry& entry : headers)
    {
        const std::string_view name = entry.name;
        const std::string_view value = entry.value;
        if (name.find_first_of(":\r\n") != std::string_view::npos ||
            value.find_first_of("\r\n") != std::string_view::npos)
            std::abort();

        const core::string* old = validated.Find(name);
        const bool existed = old != nullptr;
        const std::string before = existed ? std::string(old->data(), old->size()) : std::string();
        const size_t count = validated.GetCount();
        const uint32_t code = validated.SetValidated(name, value, false);
        const core::string* now = validated.Find(name);
        if (code == kWebErrorOK)
        {
            const std::string expected = existed ? before + "," + std::string(value) : std::string(value);
            if (now == nullptr || std::string_view(*now) != expected ||
                validated.GetCount() != count + (existed ? 0 : 1))
                std::abort();
        }
        else
        {
            if (code < kWebErrorHeaderNameContainsInvalidCharacters || code > kWebErrorCannotOverrideSystemHeaders)
                std::abort();
            if (validated.GetCount() != count || (now != nullptr) != existed ||
                (existed && std::string_view(*now) != before))
                std::abort();
        }
    }
}

// Whether a line of the text after the status line is a field named Status
// (ignoring case): that one joins onto the "Status" entry, or empties it, as
// any repeated name does.
inline bool ServerSentStatusField(std::string_view text)
{
    size_t at = text.find_first_of("\r\n");
    while (at != std::string_view::npos)
    {
        const size_t begin = at + 1;
        at = text.find_first_of("\r\n", begin);
        const std::string_view line =
            text.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && HeaderNameEquals(line.substr(0, colon), "Status"))
            return true;
    }
    return false;
}

inline void ExerciseResponseHeaderParser(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HeaderHelper direct;
    direct.ParseResponseHeaders(bytes);
    CheckParsedHeaders(direct);

    const std::string text = CorvaWWWConnectionDelegate::HeaderTextFromHeadLines(bytes.data(), bytes.size());
    HeaderHelper assembled;
    assembled.ParseResponseHeaders(text);
    CheckParsedHeaders(assembled);
    if (!text.empty())
    {
        if (assembled.GetCount() == 0 || std::string_view(assembled.GetEntry(0).name) != "Status")
            std::abort();
        if (!ServerSentStatusField(text) && std::string_view(assembled.GetEntry(0).value).substr(0, 9) != "HTTP/1.1 ")
            std::abort();
    }
}
