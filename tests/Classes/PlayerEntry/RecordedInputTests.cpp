// The recorded input's reader and the player's switches: what each line
// becomes, the refusals with their line numbers, and the corpus of inputs
// that the fuzz target keeps.

#include "Classes/PlayerEntry/PlayerHarness.h"
#include "Classes/PlayerEntry/RecordedInput.h"
#include "fuzz/RecordedInputExercise.h"
#include "tests/TestSupport/TestPaths.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using player::RecordedAction;
using player::RecordedEvent;
using player::RecordedInput;
using player::RecordedKind;

namespace
{
// Runs the recorded-input parser and the player's switch parser on small literal inputs and
// compares the parsed fields or the exact refusal text. Only parses text that must yield a single
// event and hands that event back, so the per-kind checks read as one line each. The refusal tests
// walk tables of input and expected message, while the file and corpus tests go through the disk.
// Several tests pass one result object through successive parses, so they also depend on each
// parse replacing what the previous one left.
RecordedEvent Only(const std::string& text)
{
    RecordedInput input;
    std::string error;
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns an event. A failed parse is therefore reported, and execution carries
    // on.
    EXPECT_TRUE(player::ParseRecordedInput(text, "in.txt", input, error)) << error;
    EXPECT_EQ(1u, input.events.size());
    // The fallback keeps a failed parse from indexing an empty vector; the caller's own checks
    // then run against a default event.
    return input.events.empty() ? RecordedEvent() : input.events[0];
}
} // namespace

TEST(RecordedInput, EachKindOfLineBecomesItsEvent)
{
    const RecordedEvent touch = Only("7 touch move 3 0.25 1\n");
    EXPECT_EQ(7, touch.frame);
    EXPECT_EQ(RecordedKind::kTouch, touch.kind);
    EXPECT_EQ(RecordedAction::kMove, touch.action);
    EXPECT_EQ(3, touch.index);
    EXPECT_DOUBLE_EQ(0.25, touch.x);
    EXPECT_DOUBLE_EQ(1.0, touch.y);

    // Leading spaces, a tab between words, mixed case and a trailing comment are all accepted.
    // Mouse positions are not held to 0 to 1 as touch positions are, so 640 and 360.5 come through
    // unscaled.
    const RecordedEvent mouse = Only("  2\tMOUSE Down 640 360.5  # the centre\n");
    EXPECT_EQ(RecordedKind::kMouse, mouse.kind);
    EXPECT_EQ(RecordedAction::kDown, mouse.action);
    EXPECT_DOUBLE_EQ(640.0, mouse.x);
    EXPECT_DOUBLE_EQ(360.5, mouse.y);

    // Key names are SDL's, spaces and all.
    const RecordedEvent shift = Only("3 key down Left Shift # run\n");
    // The code is an SDL scancode, not a keycode. The name runs to the comment mark, so the space
    // inside "Left Shift" is kept while the one before "#" must not spoil the lookup.
    EXPECT_EQ(RecordedKind::kKey, shift.kind);
    EXPECT_EQ(int32_t(SDL_SCANCODE_LSHIFT), shift.code);
    // Lower case still finds SDL's "Space", and a last line without a newline is still read.
    EXPECT_EQ(int32_t(SDL_SCANCODE_SPACE), Only("3 key up space").code);
    EXPECT_EQ(RecordedAction::kUp, Only("3 key up space").action);

    const RecordedEvent button = Only("9 pad 1 button start down\n");
    EXPECT_EQ(RecordedKind::kPadButton, button.kind);
    // For pads, index carries the pad number and code carries SDL's button or axis number.
    EXPECT_EQ(1, button.index);
    EXPECT_EQ(int32_t(SDL_CONTROLLER_BUTTON_START), button.code);

    const RecordedEvent axis = Only("9 pad 0 axis lefty -0.75\n");
    EXPECT_EQ(RecordedKind::kPadAxis, axis.kind);
    EXPECT_EQ(int32_t(SDL_CONTROLLER_AXIS_LEFTY), axis.code);
    EXPECT_DOUBLE_EQ(-0.75, axis.value);

    for (int32_t orientation : {1, 2, 3, 4})
    {
        const RecordedEvent turn = Only("12 Orientation " + std::to_string(orientation) + " # the device turns\n");
        EXPECT_EQ(RecordedKind::kOrientation, turn.kind);
        EXPECT_EQ(12, turn.frame);
        // An orientation has no field of its own: its number from 1 to 4 is stored in index, which
        // holds the finger for a touch.
        EXPECT_EQ(orientation, turn.index);
    }
}

TEST(RecordedInput, TheRunEndsAtTheEndLineOrTheLastEvent)
{
    RecordedInput input;
    std::string error;
    ASSERT_TRUE(
        player::ParseRecordedInput("# walk\n\n1 key down a\n1 key up a\n4 touch down 0 0 0\n", "in", input, error))
        << error;
    EXPECT_EQ(3u, input.events.size());
    EXPECT_EQ(4, input.lastFrame);
    EXPECT_FALSE(input.usesPads);
    EXPECT_EQ(5, input.events[2].line);

    // Same object as before: the end line moves lastFrame to 90, well past the only event at frame
    // 2, so a run can go on after its last input.
    ASSERT_TRUE(player::ParseRecordedInput("2 pad 3 button a down\n90 end\n", "in", input, error)) << error;
    EXPECT_EQ(90, input.lastFrame);
    EXPECT_TRUE(input.usesPads);

    // Input without events is valid, and lastFrame must drop from 90 back to 0.
    ASSERT_TRUE(player::ParseRecordedInput("# nothing\n", "in", input, error)) << error;
    EXPECT_EQ(0, input.lastFrame);
}

TEST(RecordedInput, DamagedLinesAreRefusedWithTheirLineNumbers)
{
    // Rows differ from valid lines in one respect where possible, so each message can be tied to
    // one check. Ranges depend on the control: lefttrigger refuses -0.5, though the stick axis
    // lefty takes -0.75. In the last row each unprintable byte of the key name appears as "?" in
    // the message.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 key down a\nx touch down 0 0 0\n", "in.txt:2: the frame \"x\" is not a whole number from 1 to 100000000"},
        {"0 key down a\n", "in.txt:1: the frame \"0\" is not a whole number from 1 to 100000000"},
        {"5 key down a\n4 key up a\n", "in.txt:2: frame 4 comes after frame 5"},
        {"5\n", "in.txt:1: the frame has no event"},
        {"5 jump\n", "in.txt:1: unknown event \"jump\" (touch, mouse, key, pad, orientation or end)"},
        {"5 touch down 0 0.5\n", "in.txt:1: too few values for touch (4 expected)"},
        {"5 touch down 0 0.5 0.5 1\n", "in.txt:1: too many values for touch (4 expected)"},
        {"5 touch press 0 0.5 0.5\n", "in.txt:1: unknown phase \"press\" (down, move or up)"},
        {"5 touch down 10 0.5 0.5\n", "in.txt:1: finger \"10\" is not one of 0 to 9"},
        {"5 touch down 0 1.5 0.5\n", "in.txt:1: x \"1.5\" is outside 0 to 1"},
        {"5 touch down 0 nan 0.5\n", "in.txt:1: x \"nan\" is not a number"},
        {"5 mouse down 10\n", "in.txt:1: too few values for mouse (3 expected)"},
        {"5 mouse up -1 0\n", "in.txt:1: x \"-1\" is outside 0 to 65535"},
        {"5 key move a\n", "in.txt:1: unknown phase \"move\" (down or up)"},
        {"5 key down NoSuchKey\n", "in.txt:1: unknown key \"NoSuchKey\""},
        {"5 key down\n", "in.txt:1: too few values for key (2 expected)"},
        {"5 pad 4 button a down\n", "in.txt:1: pad \"4\" is not one of 0 to 3"},
        {"5 pad 0 button z down\n", "in.txt:1: unknown pad button \"z\""},
        {"5 pad 0 axis leftx 2\n", "in.txt:1: value \"2\" is outside -1 to 1"},
        {"5 pad 0 axis lefttrigger -0.5\n", "in.txt:1: value \"-0.5\" is outside 0 to 1"},
        {"5 pad 0 axis upx 0\n", "in.txt:1: unknown pad axis \"upx\""},
        {"5 pad 0 knob a 0\n", "in.txt:1: unknown pad control \"knob\" (button or axis)"},
        {"5 pad 0 button\n", "in.txt:1: too few values for pad (a pad, button or axis, a name and a value expected)"},
        {"1 key down a\n5 orientation 5\n", "in.txt:2: orientation \"5\" is not one of 1 to 4"},
        {"5 orientation 0\n", "in.txt:1: orientation \"0\" is not one of 1 to 4"},
        {"5 orientation left\n", "in.txt:1: orientation \"left\" is not one of 1 to 4"},
        {"5 orientation\n", "in.txt:1: too few values for orientation (1 expected)"},
        {"5 orientation 3 4\n", "in.txt:1: too many values for orientation (1 expected)"},
        {"5 end\n6 key down a\n", "in.txt:2: an event after the end line"},
        {"5 end now\n", "in.txt:1: too many values for end (0 expected)"},
        {"1 key down a\n\n3 key down \x01\x7f\n", "in.txt:3: unknown key \"??\""},
    };
    for (const auto& c : cases)
    {
        RecordedInput input;
        // A value no parse here would produce, so the later check for 0 proves that a refusal
        // clears the result. Rows whose first line is valid, such as frame 5 followed by frame 4,
        // likewise prove that events already read are dropped.
        input.lastFrame = 77;
        std::string error;
        EXPECT_FALSE(player::ParseRecordedInput(c.text, "in.txt", input, error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
        EXPECT_TRUE(input.events.empty()) << c.text;
        EXPECT_EQ(0, input.lastFrame) << c.text;
    }

    RecordedInput input;
    std::string error;
    // The second line is 600 spaces: the length limit applies even to a line that would otherwise
    // count as blank.
    EXPECT_FALSE(player::ParseRecordedInput("1 key down a\n" + std::string(600, ' ') + "\n", "in", input, error));
    EXPECT_EQ("in:2: the line is longer than 512 characters", error);
    // The explicit length of 25 covers the whole literal, zero byte included; without it the
    // string would end after "2 key" and the zero byte would never reach the parser.
    EXPECT_FALSE(player::ParseRecordedInput(std::string("1 key down a\n2 key\0 up a\n", 25), "in", input, error));
    EXPECT_EQ("in:2: the line holds a zero byte", error);
}

TEST(RecordedInput, AFileThatCannotBeReadIsNamed)
{
    RecordedInput input;
    std::string error;
    // The message starts with the path exactly as passed and ends with the system's own text for a
    // missing file.
    EXPECT_FALSE(player::ReadRecordedInputFile("/nonexistent/walk.txt", input, error));
    EXPECT_EQ("/nonexistent/walk.txt: the recorded input cannot be opened: No such file or directory", error);
    EXPECT_FALSE(player::ReadRecordedInputFile(testing::TempDir(), input, error));
    EXPECT_EQ(testing::TempDir() + ": the recorded input is a folder, not a file", error);

    const std::string path = testing::TempDir() + "recorded-input.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path) << "3 key down a\n3 key down b\n2 key up a\n";
    EXPECT_FALSE(player::ReadRecordedInputFile(path, input, error));
    EXPECT_EQ(path + ":3: frame 2 comes after frame 3", error);
    std::filesystem::remove(path);
}

// Inputs the fuzz target keeps: read again, each is a defined result.
TEST(RecordedInput, TheFuzzCorpusReadsToADefinedResult)
{
    const std::filesystem::path corpus = std::filesystem::path(CORVA_TEST_DATA_DIR) / "recorded-input-corpus";
    size_t read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
    {
        // Binary mode keeps the corpus bytes unchanged on platforms that translate line endings.
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator stop the line from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ExerciseRecordedInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++read;
    }
    // An empty folder would skip the loop and pass without testing anything; the count turns that
    // into a failure.
    EXPECT_GT(read, 0u);
}

TEST(PlayerOptions, TheSwitchesAndTheirValues)
{
    // One and two leading dashes both work, and -write-frame may be repeated, its frames
    // collecting in the order given. The switches after -stackTraceLogType and -batchmode must
    // still be read, which the -hash-pixels and -render-thread checks confirm.
    const char* argv[] = {"corva-player", "-headless",  "--frames",      "120",   "-frame-time",   "0.02",
                          "-input",       "walk.txt",   "-output",       "/tmp",  "-write-frame",  "3",
                          "-write-frame", "60",         "-frame-hashes", "h.txt", "-audio-wav",    "a.wav",
                          "-stackTraceLogType", "Full", "-batchmode", "-hash-pixels", "20-40", "-render-thread"};
    player::PlayerOptions options;
    std::string error;
    ASSERT_TRUE(player::ParsePlayerOptions(int(std::size(argv)), argv, options, error)) << error;
    EXPECT_TRUE(options.headless);
    EXPECT_FALSE(options.help);
    EXPECT_EQ(120, options.frames);
    EXPECT_DOUBLE_EQ(0.02, options.frameTime);
    EXPECT_EQ("walk.txt", options.inputPath);
    EXPECT_EQ("/tmp", options.outputFolder);
    EXPECT_EQ((std::vector<int32_t>{3, 60}), options.writeFrames);
    EXPECT_EQ("h.txt", options.frameHashesPath);
    EXPECT_EQ("a.wav", options.audioWavPath);
    EXPECT_TRUE(options.renderThread);
    EXPECT_EQ(20, options.hashPixelsFrom);
    EXPECT_EQ(40, options.hashPixelsTo);

    const char* help[] = {"corva-player", "--help"};
    // The options still hold the first command line's values, so the checks below show that
    // parsing starts again from defaults: outputFolder goes from "/tmp" to "." and renderThread
    // from true to false.
    ASSERT_TRUE(player::ParsePlayerOptions(2, help, options, error));
    EXPECT_TRUE(options.help);
    EXPECT_FALSE(options.renderThread);
    EXPECT_EQ(".", options.outputFolder);
    // Every frame's pixels unless told otherwise; "none" leaves no frame.
    EXPECT_EQ(1, options.hashPixelsFrom);
    EXPECT_EQ(INT32_MAX, options.hashPixelsTo);
    const char* none[] = {"corva-player", "-hash-pixels", "none"};
    ASSERT_TRUE(player::ParsePlayerOptions(3, none, options, error)) << error;
    // "none" is stored as an empty range, its start above its end, so no frame number can lie
    // inside it.
    EXPECT_GT(options.hashPixelsFrom, options.hashPixelsTo);
}

TEST(PlayerOptions, WrongValuesAreRefusedNamingTheSwitch)
{
    const struct
    {
        // Holds only what follows the program name, which the loop puts in front.
        std::vector<const char*> arguments;
        // The whole message is compared. An empty value counts as a missing one, and a number with
        // trailing characters, such as 12x, is refused rather than cut to 12.
        const char* error;
    } cases[] = {
        {{"-frames"}, "-frames needs a value"},
        {{"-frames", "0"}, "-frames \"0\" is not a whole number from 1 to 100000000"},
        {{"-frames", "12x"}, "-frames \"12x\" is not a whole number from 1 to 100000000"},
        {{"-frame-time", "0"}, "-frame-time \"0\" is not a number of seconds above 0 and at most 1"},
        {{"-frame-time", "2"}, "-frame-time \"2\" is not a number of seconds above 0 and at most 1"},
        {{"-frame-time", "inf"}, "-frame-time \"inf\" is not a number of seconds above 0 and at most 1"},
        {{"-write-frame", "-3"}, "-write-frame \"-3\" is not a whole number from 1 to 100000000"},
        {{"-input", ""}, "-input needs a value"},
        {{"-audio-wav"}, "-audio-wav needs a value"},
        {{"-hash-pixels", "40-20"},
         "-hash-pixels \"40-20\" is not \"none\" or two frames A-B, A at most B, from 1 to 100000000"},
        {{"-hash-pixels", "7"},
         "-hash-pixels \"7\" is not \"none\" or two frames A-B, A at most B, from 1 to 100000000"},
        {{"-hash-pixels", "0-9"},
         "-hash-pixels \"0-9\" is not \"none\" or two frames A-B, A at most B, from 1 to 100000000"},
        {{"-hash-pixels", "3-"},
         "-hash-pixels \"3-\" is not \"none\" or two frames A-B, A at most B, from 1 to 100000000"},
        {{"-hash-pixels"}, "-hash-pixels needs a value"},
    };
    for (const auto& c : cases)
    {
        std::vector<const char*> argv = {"corva-player"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        player::PlayerOptions options;
        std::string error;
        EXPECT_FALSE(player::ParsePlayerOptions(int(argv.size()), argv.data(), options, error)) << c.error;
        EXPECT_EQ(c.error, error);
    }
}
