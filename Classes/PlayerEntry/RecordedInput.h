#pragma once

// The player's recorded input: a text file of ours, one event a line, each
// starting with the frame (counted from 1) before which it is delivered.
//
//   # a comment; blank lines are skipped
//   <frame> touch down|move|up <finger 0-9> <x 0-1> <y 0-1>   (fractions of the window)
//   <frame> mouse down|move|up <x> <y>                        (left button, window points)
//   <frame> key down|up <key>                                 (a key name, e.g. Space, Left, A)
//   <frame> pad <pad 0-3> button <button> down|up             (a, b, x, y, start, dpup, ...)
//   <frame> pad <pad 0-3> axis <axis> <value -1 to 1>         (leftx, lefty, ..., lefttrigger 0 to 1)
//   <frame> orientation <1-4>                                 (the device turns: portrait, upside
//                                                              down, landscape left, landscape right)
//   <frame> end                                               (the run's last frame)
//
// Frames never go down. Without an "end" line the run ends at the last
// event's frame. Words are separated by spaces or tabs; a word is matched
// without regard to case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace player
{
constexpr int32_t kMaxRecordedFrame = 100000000;
constexpr int32_t kMaxRecordedFingers = 10;
constexpr int32_t kMaxRecordedPads = 4;
// A line longer than this is refused rather than read.
constexpr size_t kMaxRecordedLineLength = 512;

enum class RecordedKind
{
    kTouch,
    kMouse,
    kKey,
    kPadButton,
    kPadAxis,
    // The device's new orientation, in index.
    kOrientation,
    kEnd,
};

enum class RecordedAction
{
    kDown,
    kMove,
    kUp,
    // An axis's new value.
    kSet,
};

struct RecordedEvent
{
    int32_t frame = 0;
    // The file's line, for messages.
    int32_t line = 0;
    RecordedKind kind = RecordedKind::kEnd;
    RecordedAction action = RecordedAction::kDown;
    // The finger, the pad or the orientation.
    int32_t index = 0;
    // The key's scan code, or the pad's button or axis (SDL's numbering).
    int32_t code = 0;
    double x = 0.0;
    double y = 0.0;
    // An axis's value.
    double value = 0.0;
};

struct RecordedInput
{
    std::vector<RecordedEvent> events;
    // The "end" line's frame, else the last event's; 0 for an empty input.
    int32_t lastFrame = 0;
    bool usesPads = false;
};

// Reads the text; on a refusal false with "<name>:<line>: <reason>" and the
// input left empty.
bool ParseRecordedInput(std::string_view text, const std::string& name, RecordedInput& input, std::string& error);
// The same from a file ("<path>: <reason>" when it cannot be read).
bool ReadRecordedInputFile(const std::string& path, RecordedInput& input, std::string& error);
} // namespace player
