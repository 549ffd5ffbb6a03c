#pragma once

#include "Classes/PlayerEntry/RecordedInput.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Reads outside bytes as a recorded input. A refusal names the input and a
// line of it and leaves no events; an accepted input has its events in frame
// order within the limits, on lines that exist, with the run's end at or
// after the last of them.
inline void ExerciseRecordedInput(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t lines = 1;
    for (const char c : text)
        lines += c == '\n' ? 1 : 0;
    player::RecordedInput input;
    std::string error;
    if (!player::ParseRecordedInput(text, "input", input, error))
    {
        check(error.rfind("input:", 0) == 0);
        const long line = std::strtol(error.c_str() + 6, nullptr, 10);
        check(line >= 1 && size_t(line) <= lines);
        check(input.events.empty() && input.lastFrame == 0);
        return;
    }
    check(error.empty());
    int32_t previous = 1;
    int32_t previousLine = 0;
    bool pads = false;
    for (const player::RecordedEvent& event : input.events)
    {
        check(event.frame >= previous && event.frame <= player::kMaxRecordedFrame);
        check(event.line > previousLine && size_t(event.line) <= lines);
        check(event.index >= 0 && event.index < player::kMaxRecordedFingers);
        check(event.kind != player::RecordedKind::kOrientation || (event.index >= 1 && event.index <= 4));
        check(event.x >= 0.0 && event.y >= 0.0 && event.value >= -1.0 && event.value <= 1.0);
        pads = pads || event.kind == player::RecordedKind::kPadButton || event.kind == player::RecordedKind::kPadAxis;
        previous = event.frame;
        previousLine = event.line;
    }
    check(pads == input.usesPads);
    check(input.lastFrame == (input.events.empty() ? 0 : input.events.back().frame));
}
