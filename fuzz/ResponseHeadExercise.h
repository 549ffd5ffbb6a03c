#pragma once

#include "Classes/Corva/WWWConnection.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// A server's response head, as libcurl hands it over line by line, turned
// into the engine's header text. What comes out is empty or starts with the
// status line, ends with a line feed and stays within a bound of the input.
inline void ExerciseResponseHead(const uint8_t* data, size_t size)
{
    const std::string text =
        CorvaWWWConnectionDelegate::HeaderTextFromHeadLines(reinterpret_cast<const char*>(data), size);
    if (text.empty())
        return;
    if (text.compare(0, 17, "Status: HTTP/1.1 ") != 0 || text.back() != '\n')
        std::abort();
    // A field line grows by at most the space after its colon; the status
    // line by its reason phrase. Nothing sizes the text from a number.
    if (text.size() > 2 * size + 64)
        std::abort();
}
