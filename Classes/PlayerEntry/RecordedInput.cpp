/*
 * Turns a text of timed input lines into a list of events, or refuses the whole text with one
 * message that says where and why. ReadRecordedInputFile checks and loads a file and hands its
 * text to ParseRecordedInput, which cuts it into lines, splits each into words and lets a
 * LineParser fill one RecordedEvent. The caller's input is emptied first and filled only after the
 * last line has passed, so a refusal never leaves half a list.
 */
#include "Classes/PlayerEntry/RecordedInput.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace player
{
namespace
{
// Larger files are refused before they are read.
constexpr std::streamoff kMaxRecordedFileSize = 64 << 20;

// The two lists run in step: starts[i] is the offset of words[i]. The words are views, so the
// line's text must outlive them.
struct Words
{
    std::vector<std::string_view> words;
    // Where each word starts in the line, for names that hold spaces.
    std::vector<size_t> starts;
};

bool IsSpace(char c)
{
    // A carriage return counts as space, so "\r\n" line ends give the same words: the caller cuts
    // only at '\n'.
    return c == ' ' || c == '\t' || c == '\r';
}

// The line's words up to a word that starts with '#'.
Words Split(std::string_view line)
{
    Words out;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        // Only a '#' at the start of a word opens a comment: "5 end # done" gives "5" and "end"
        // with starts 0 and 2, while "a#b" stays one word.
        if (i >= line.size() || line[i] == '#')
            break;
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i]))
            ++i;
        out.words.push_back(line.substr(start, i - start));
        out.starts.push_back(start);
    }
    return out;
}

bool Is(std::string_view word, const char* expected)
{
    // The sizes are compared too, since strncasecmp over n characters alone would take "downs" for
    // "down".
    const size_t n = std::char_traits<char>::length(expected);
    return word.size() == n && strncasecmp(word.data(), expected, n) == 0;
}

bool ParseInt(std::string_view word, int32_t& value)
{
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    // The whole word must be used up, so "12x" fails although 12 was read; a number too big for 32
    // bits fails through ec.
    return result.ec == std::errc() && result.ptr == end;
}

bool ParseNumber(std::string_view word, double& value)
{
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value, std::chars_format::general);
    // from_chars also takes "inf" and "nan". A NaN would pass the range test in Number, as both of
    // its comparisons are false.
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// Makes a word fit for a message: control characters become '?', and what follows the first 40
// characters becomes "...".
std::string Quoted(std::string_view word)
{
    std::string text = "\"";
    for (const char c : word.substr(0, 40))
        text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (word.size() > 40)
        text += "...";
    return text + "\"";
}

// Fills one event from one line's words. It keeps references and a view, so the words, the line
// and the event must outlive it. After a refusal the event may be partly filled.
class LineParser
{
public:
    LineParser(const Words& words, std::string_view line, RecordedEvent& event)
        : m_Words(words.words), m_Starts(words.starts), m_Line(line), m_Event(event)
    {
    }

    // The event of the words after the frame; false with the reason.
    bool Parse(std::string& reason)
    {
        // The caller has already refused a line of fewer than two words, so this index exists.
        const std::string_view kind = m_Words[1];
        if (Is(kind, "touch"))
            return Touch(reason);
        if (Is(kind, "mouse"))
            return Mouse(reason);
        if (Is(kind, "key"))
            return Key(reason);
        if (Is(kind, "pad"))
            return Pad(reason);
        if (Is(kind, "orientation"))
            return Orientation(reason);
        if (Is(kind, "end"))
        {
            m_Event.kind = RecordedKind::kEnd;
            return Count(2, reason);
        }
        reason = "unknown event " + Quoted(kind) + " (touch, mouse, key, pad, orientation or end)";
        return false;
    }

private:
    // The expected count includes the frame and the kind, which the message takes off again: 6
    // words for touch read as "4 expected".
    bool Count(size_t expected, std::string& reason) const
    {
        if (m_Words.size() == expected)
            return true;
        reason = std::string(m_Words.size() < expected ? "too few" : "too many") + " values for " +
                 std::string(m_Words[1]) + " (" + std::to_string(expected - 2) + " expected)";
        return false;
    }

    // Keys and pad buttons pass withMove as false, so "move" is an unknown phase for them.
    bool Phase(std::string_view word, bool withMove, std::string& reason)
    {
        if (Is(word, "down"))
            m_Event.action = RecordedAction::kDown;
        else if (Is(word, "up"))
            m_Event.action = RecordedAction::kUp;
        else if (withMove && Is(word, "move"))
            m_Event.action = RecordedAction::kMove;
        else
        {
            reason = "unknown phase " + Quoted(word) + (withMove ? " (down, move or up)" : " (down or up)");
            return false;
        }
        return true;
    }

    // Both limits are themselves allowed. The callers check the word count first, as m_Words[at]
    // is read without a test.
    bool Number(size_t at, const char* what, double low, double high, double& value, std::string& reason) const
    {
        if (!ParseNumber(m_Words[at], value))
        {
            reason = std::string(what) + " " + Quoted(m_Words[at]) + " is not a number";
            return false;
        }
        if (value < low || value > high)
        {
            char text[160];
            std::snprintf(text, sizeof(text), "%s %s is outside %g to %g", what, Quoted(m_Words[at]).c_str(), low,
                          high);
            reason = text;
            return false;
        }
        return true;
    }

    // The count is one past the highest index: with 4 pads "3" passes and "4" is refused.
    bool Index(size_t at, const char* what, int32_t count, std::string& reason) const
    {
        int32_t value = 0;
        if (!ParseInt(m_Words[at], value) || value < 0 || value >= count)
        {
            reason = std::string(what) + " " + Quoted(m_Words[at]) + " is not one of 0 to " + std::to_string(count - 1);
            return false;
        }
        m_Event.index = value;
        return true;
    }

    bool Touch(std::string& reason)
    {
        m_Event.kind = RecordedKind::kTouch;
        // Count must come first: && stops at the first failure, which keeps the reads of words 2
        // to 5 in range and leaves the first reason standing.
        return Count(6, reason) && Phase(m_Words[2], true, reason) && Index(3, "finger", kMaxRecordedFingers, reason) &&
               Number(4, "x", 0.0, 1.0, m_Event.x, reason) && Number(5, "y", 0.0, 1.0, m_Event.y, reason);
    }

    // The device turned: the engine's orientations 1 to 4 (1 portrait,
    // 2 upside down, 3 landscape left, 4 landscape right).
    bool Orientation(std::string& reason)
    {
        m_Event.kind = RecordedKind::kOrientation;
        if (!Count(3, reason))
            return false;
        int32_t value = 0;
        if (!ParseInt(m_Words[2], value) || value < 1 || value > 4)
        {
            reason = "orientation " + Quoted(m_Words[2]) + " is not one of 1 to 4";
            return false;
        }
        m_Event.index = value;
        return true;
    }

    bool Mouse(std::string& reason)
    {
        m_Event.kind = RecordedKind::kMouse;
        constexpr double kLimit = 65535.0;
        return Count(5, reason) && Phase(m_Words[2], true, reason) && Number(3, "x", 0.0, kLimit, m_Event.x, reason) &&
               Number(4, "y", 0.0, kLimit, m_Event.y, reason);
    }

    bool Key(std::string& reason)
    {
        m_Event.kind = RecordedKind::kKey;
        // Only too few words are refused, as a key's name may span several. Count is sure to fail
        // here and supplies the message.
        if (m_Words.size() < 4)
            return Count(4, reason);
        if (!Phase(m_Words[2], false, reason))
            return false;
        // The name is the rest of the words ("Left Shift").
        const size_t start = m_Starts[3];
        // The name runs from word 3 to the end of the last word, inner spaces as written and a
        // trailing comment left out. In "12 key down Left Shift" word 3 starts at 12 and the last
        // word ends at 22, which gives the 10 characters "Left Shift".
        const std::string_view last = m_Words.back();
        const std::string name(m_Line.substr(start, size_t(last.data() + last.size() - (m_Line.data() + start))));
        const SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
        if (code == SDL_SCANCODE_UNKNOWN)
        {
            reason = "unknown key " + Quoted(name);
            return false;
        }
        m_Event.code = int32_t(code);
        return true;
    }

    bool Pad(std::string& reason)
    {
        // Both controls need six words, so words 2 to 5 can be read below; the later Count(6) can
        // then fail only on extra words.
        if (m_Words.size() < 6)
        {
            reason = "too few values for pad (a pad, button or axis, a name and a value expected)";
            return false;
        }
        if (!Index(2, "pad", kMaxRecordedPads, reason))
            return false;
        // SDL wants a zero-terminated string, which a view into the line is not.
        const std::string name(m_Words[4]);
        if (Is(m_Words[3], "button"))
        {
            m_Event.kind = RecordedKind::kPadButton;
            const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
            if (button == SDL_CONTROLLER_BUTTON_INVALID)
            {
                reason = "unknown pad button " + Quoted(name);
                return false;
            }
            m_Event.code = int32_t(button);
            return Count(6, reason) && Phase(m_Words[5], false, reason);
        }
        if (Is(m_Words[3], "axis"))
        {
            m_Event.kind = RecordedKind::kPadAxis;
            m_Event.action = RecordedAction::kSet;
            const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
            if (axis == SDL_CONTROLLER_AXIS_INVALID)
            {
                reason = "unknown pad axis " + Quoted(name);
                return false;
            }
            m_Event.code = int32_t(axis);
            // A trigger has no negative side: -0.5 passes for leftx but is refused for
            // lefttrigger.
            const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            return Count(6, reason) && Number(5, "value", trigger ? 0.0 : -1.0, 1.0, m_Event.value, reason);
        }
        reason = "unknown pad control " + Quoted(m_Words[3]) + " (button or axis)";
        return false;
    }

    const std::vector<std::string_view>& m_Words;
    const std::vector<size_t>& m_Starts;
    std::string_view m_Line;
    RecordedEvent& m_Event;
};
} // namespace

bool ParseRecordedInput(std::string_view text, const std::string& name, RecordedInput& input, std::string& error)
{
    input = RecordedInput();
    RecordedInput read;
    bool ended = false;
    int32_t lineNumber = 0;
    // Captures by reference, so the message carries the number of the line being read when it is
    // called.
    auto refuse = [&](const std::string& reason)
    {
        error = name + ":" + std::to_string(lineNumber) + ": " + reason;
        return false;
    };
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        // When the last line has no '\n', end is the text's size, so this goes one past it and the
        // loop stops.
        at = end + 1;
        ++lineNumber;
        if (line.size() > kMaxRecordedLineLength)
            return refuse("the line is longer than " + std::to_string(kMaxRecordedLineLength) + " characters");
        // A zero byte would cut short the names passed to SDL as C strings.
        if (line.find('\0') != std::string_view::npos)
            return refuse("the line holds a zero byte");
        const Words words = Split(line);
        if (words.words.empty())
            continue;
        // Tested after empty lines are skipped, so blank lines and comments may still follow the
        // end line.
        if (ended)
            return refuse("an event after the end line");
        RecordedEvent event;
        event.line = lineNumber;
        if (!ParseInt(words.words[0], event.frame) || event.frame < 1 || event.frame > kMaxRecordedFrame)
            return refuse("the frame " + Quoted(words.words[0]) + " is not a whole number from 1 to " +
                          std::to_string(kMaxRecordedFrame));
        // Equal frames are allowed and keep the file's order: 5, 5, 7 passes, 7, 5 does not.
        if (!read.events.empty() && event.frame < read.events.back().frame)
            return refuse("frame " + std::to_string(event.frame) + " comes after frame " +
                          std::to_string(read.events.back().frame));
        if (words.words.size() < 2)
            return refuse("the frame has no event");
        std::string reason;
        LineParser parser(words, line, event);
        if (!parser.Parse(reason))
            return refuse(reason);
        ended = event.kind == RecordedKind::kEnd;
        read.usesPads = read.usesPads || event.kind == RecordedKind::kPadButton || event.kind == RecordedKind::kPadAxis;
        read.lastFrame = event.frame;
        read.events.push_back(event);
    }
    input = std::move(read);
    error.clear();
    return true;
}

bool ReadRecordedInputFile(const std::string& path, RecordedInput& input, std::string& error)
{
    input = RecordedInput();
    // A folder opens as a stream on some systems and reads as nothing.
    std::error_code status;
    // With an error code the test does not throw; a missing path gives false and is reported by
    // the open below.
    if (std::filesystem::is_directory(path, status))
    {
        error = path + ": the recorded input is a folder, not a file";
        return false;
    }
    // Cleared so that an older error is not reported as the reason for a failed open.
    errno = 0;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
    {
        const int reason = errno;
        error = path + ": the recorded input cannot be opened" +
                (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string());
        return false;
    }
    // The stream was opened at its end, so the position is the size in bytes; reading needs the
    // seek back to 0.
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxRecordedFileSize)
    {
        error = path + ": the recorded input is larger than " + std::to_string(kMaxRecordedFileSize >> 20) + " MB";
        return false;
    }
    file.seekg(0);
    std::string text(size_t(size), '\0');
    if (!file.read(text.data(), size))
    {
        error = path + ": the recorded input cannot be read";
        return false;
    }
    // An empty file gets here too and succeeds, with no events and a lastFrame of 0.
    return ParseRecordedInput(text, path, input, error);
}
} // namespace player
