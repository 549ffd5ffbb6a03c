/*
 * Exercises the preference store in memory, its JSON file and the string conversions used with it.
 * Setters change values in memory, Sync writes them all to PlayerPrefs.json, and Reopen makes the
 * next access read the file again, so set, Sync, Reopen and get play two runs of a program. The
 * store is one static state for the process, so the fixture gives each test a folder of its own.
 * The PlayerPrefsFile tests need no folder: they pass text straight through ReadValues and
 * WriteValues.
 */
#include "Platform/UIKit/PlayerPrefs.h"
#include "fuzz/PlayerPrefsFileExercise.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

// Reads raw bytes, NULs included. A file that cannot be opened gives an empty string, so callers
// that need the file check for that.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& data)
{
    // The stream is a temporary that closes at the end of the statement, so the data is written
    // out before the caller goes on. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << data;
}

// A store over its own empty folder.
class PlayerPrefsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the real name over the X characters, so the string has to be writable and
        // holds the folder's path afterwards.
        std::string pattern = (fs::temp_directory_path() / "corva-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        PlayerPrefs::SetFolderForTesting(m_Folder.string());
    }
    void TearDown() override
    {
        // The store is pointed elsewhere before its folder disappears.
        PlayerPrefs::SetFolderForTesting("");
        fs::remove_all(m_Folder);
    }

    // What a new run reads from the folder.
    void Reopen() { PlayerPrefs::SetFolderForTesting(m_Folder.string()); }
    fs::path File() const { return m_Folder / "PlayerPrefs.json"; }

    fs::path m_Folder;
};

TEST_F(PlayerPrefsTest, AtSignsAndUnderscoresNameOneValue)
{
    // Each @ becomes one underscore and runs are not merged, so two different spellings can share
    // one value.
    EXPECT_EQ(PlayerPrefs::MakeKey("a@b@@c"), "a_b__c");
    EXPECT_TRUE(PlayerPrefs::SetInt("player@1", 7));
    EXPECT_EQ(PlayerPrefs::GetInt("player_1", 0), 7);
    EXPECT_TRUE(PlayerPrefs::HasKey("player@1"));
    PlayerPrefs::DeleteKey("player_1");
    EXPECT_FALSE(PlayerPrefs::HasKey("player@1"));
}

TEST_F(PlayerPrefsTest, EachKindReadsOnlyAsItself)
{
    PlayerPrefs::SetString("digits", "42");
    PlayerPrefs::SetInt("number", 42);
    // Text that looks like a number is not parsed: the kind decides, and the other getter gives
    // its default.
    EXPECT_EQ(PlayerPrefs::GetInt("digits", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("number", "none"), "none");
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 9), 9);
    EXPECT_EQ(PlayerPrefs::GetString("missing", "dflt"), "dflt");
    // Setting the other kind replaces the value.
    PlayerPrefs::SetString("number", "now text");
    EXPECT_EQ(PlayerPrefs::GetInt("number", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("number", ""), "now text");
}

TEST_F(PlayerPrefsTest, AnEmptyTextIsAValueUntilDeleted)
{
    PlayerPrefs::SetString("blank", "");
    // HasKey goes by presence, not content, so the empty text wins over the default.
    EXPECT_TRUE(PlayerPrefs::HasKey("blank"));
    EXPECT_EQ(PlayerPrefs::GetString("blank", "dflt"), "");
    PlayerPrefs::DeleteKey("blank");
    EXPECT_FALSE(PlayerPrefs::HasKey("blank"));
}

TEST_F(PlayerPrefsTest, SavedValuesReadBackInANewRun)
{
    PlayerPrefs::SetInt("level", -12);
    PlayerPrefs::SetInt("max", 2147483647);
    // Holds a two-byte character, quotes and a newline, so both UTF-8 and JSON escaping are on the
    // way to the file and back.
    PlayerPrefs::SetString("name", "Zo\xc3\xab \"quoted\"\n");
    // The literal is split because a hex escape takes every hex digit that follows, and b is one.
    PlayerPrefs::SetString("bad", "a\xff"
                                  "b");
    ASSERT_TRUE(PlayerPrefs::Sync());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("level", 0), -12);
    EXPECT_EQ(PlayerPrefs::GetInt("max", 0), 2147483647);
    EXPECT_EQ(PlayerPrefs::GetString("name", ""), "Zo\xc3\xab \"quoted\"\n");
    // Invalid UTF-8 is stored with a replacement character, so the file stays readable.
    EXPECT_EQ(PlayerPrefs::GetString("bad", ""), "a\xef\xbf\xbd"
                                                 "b");
    // No temporary file is left behind.
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(PlayerPrefsTest, HandEditedValuesOfOtherKindsReadAsTheDefaultAndSurviveASave)
{
    WriteWhole(File(), R"({"f": 1.5, "b": true, "i": 3, "wide": 4294967297})");
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("f", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetInt("b", -1), -1);
    EXPECT_TRUE(PlayerPrefs::HasKey("f"));
    EXPECT_EQ(PlayerPrefs::GetInt("i", -1), 3);
    // 4294967297 is 2^32 + 1. GetInt keeps the low 32 bits, which are 1, while the store still
    // holds the full number, as the saved file shows.
    EXPECT_EQ(PlayerPrefs::GetInt("wide", -1), 1);
    ASSERT_TRUE(PlayerPrefs::Sync());
    // The save writes the keys in sorted order, without spaces and with a newline at the end,
    // whatever the file looked like before.
    EXPECT_EQ(ReadWhole(File()), "{\"b\":true,\"f\":1.5,\"i\":3,\"wide\":4294967297}\n");
}

// The parser lets an escaped lone low surrogate through: stored as it came,
// the next save would be refused on the next start and every value lost.
TEST_F(PlayerPrefsTest, EscapedLoneSurrogatesAreStoredAsReplacementsAndSurviveASave)
{
    // In a raw string the backslashes stay, so the file holds the six characters of each escape
    // and not an encoded surrogate.
    WriteWhole(File(), R"({"text": "a\udc00b", "\udc01": 5, "list": ["\ude02"]})");
    Reopen();
    // Each of the three bytes of an encoded surrogate is a replacement.
    const std::string replacement = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
    EXPECT_EQ(PlayerPrefs::GetString("text", ""), "a" + replacement + "b");
    // Keys are cleaned as values are, so the entry is found under the replaced name.
    EXPECT_EQ(PlayerPrefs::GetInt(replacement.c_str(), 0), 5);
    PlayerPrefs::SetInt("new", 1);
    ASSERT_TRUE(PlayerPrefs::Sync());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetString("text", ""), "a" + replacement + "b");
    EXPECT_EQ(PlayerPrefs::GetInt(replacement.c_str(), 0), 5);
    EXPECT_EQ(PlayerPrefs::GetInt("new", 0), 1);
    EXPECT_TRUE(PlayerPrefs::HasKey("list"));
}

TEST_F(PlayerPrefsTest, AFailedSaveIsReportedAndKeepsTheOldFileAndTheValues)
{
    PlayerPrefs::SetInt("kept", 1);
    ASSERT_TRUE(PlayerPrefs::Sync());
    const std::string before = ReadWhole(File());
    // 4096 characters cannot fit under the limit of 64 bytes set below, so the save must fail.
    PlayerPrefs::SetString("long", std::string(4096, 'x'));
    // A file-size limit makes the write fail, for root as well.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 64;
    // Going over the limit raises SIGXFSZ, which ends the process by default. Once ignored, the
    // write returns an error instead.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    LogCapture log;
    // The result is kept and checked only after the limit and the signal handler are restored,
    // since the limit holds for every file this process writes, test output included.
    const bool savedOk = PlayerPrefs::Sync();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(savedOk);
    EXPECT_NE(log.Text().find(File().string()), std::string::npos) << log.Text();
    // The old file has to be whole after a write that broke off, so the new content cannot have
    // gone directly into it.
    EXPECT_EQ(ReadWhole(File()), before);
    EXPECT_EQ(PlayerPrefs::GetString("long", "").size(), 4096u);
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder))
        files += entry.is_regular_file() ? 1 : 0;
    // What the failed save had begun to write is gone as well.
    EXPECT_EQ(files, 1u);
}

TEST_F(PlayerPrefsTest, AFailedSaveOfAFolderThatIsGoneIsReportedAndKeepsTheValues)
{
    PlayerPrefs::SetInt("kept", 5);
    // The value set above has not been saved yet, so from here it exists only in memory.
    fs::remove_all(m_Folder);
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::Sync());
    EXPECT_NE(log.Text().find(File().string()), std::string::npos) << log.Text();
    EXPECT_EQ(PlayerPrefs::GetInt("kept", 0), 5);
    fs::create_directory(m_Folder);
}

TEST_F(PlayerPrefsTest, OnlyAChangeSinceTheLastReadOrWriteIsWrittenOnRequest)
{
    // Read only: nothing to write.
    EXPECT_EQ(PlayerPrefs::GetInt("level", 3), 3);
    // True means that nothing went wrong, not that something was written: no file appears.
    EXPECT_TRUE(PlayerPrefs::SyncIfChanged());
    EXPECT_FALSE(fs::exists(File()));

    // The rows share one store, so the delete in the last finds the "level" that the first one
    // set. Lambdas without captures convert to plain function pointers.
    const struct
    {
        const char* name;
        void (*change)();
    } changes[] = {{"set int", [] { PlayerPrefs::SetInt("level", 4); }},
                   {"set text", [] { PlayerPrefs::SetString("name", "Ada"); }},
                   {"delete", [] { PlayerPrefs::DeleteKey("level"); }}};
    for (const auto& c : changes)
    {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(PlayerPrefs::SyncIfChanged());
        ASSERT_TRUE(fs::exists(File()));
        // Written: a second request finds nothing new.
        fs::remove(File());
        // The file was removed behind the store's back, and still none is written: the request
        // goes by the store's own note of changes and does not look at the disk.
        EXPECT_TRUE(PlayerPrefs::SyncIfChanged());
        EXPECT_FALSE(fs::exists(File()));
    }

    // A failed write leaves the change to be written by the next request.
    PlayerPrefs::SetInt("kept", 5);
    fs::remove_all(m_Folder);
    {
        LogCapture log;
        EXPECT_FALSE(PlayerPrefs::SyncIfChanged());
    }
    fs::create_directory(m_Folder);
    EXPECT_TRUE(PlayerPrefs::SyncIfChanged());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("kept", 0), 5);
    // A write puts out the whole store and not just the last change, so the name set in the loop
    // is there too.
    EXPECT_EQ(PlayerPrefs::GetString("name", ""), "Ada");
}

TEST_F(PlayerPrefsTest, ACorruptFileIsKeptAsideAndTheStoreStartsEmpty)
{
    // The garbage needs its length given, as it begins with a NUL and would otherwise be an empty
    // string. A key given twice counts as corrupt too, although each of its pairs is well formed.
    const struct
    {
        const char* name;
        std::string data;
    } cases[] = {
        {"truncated", R"({"score": 12, "name": "An)"}, {"not an object", "[1, 2]"},
        {"garbage", std::string("\x00\x01\x02", 3)},   {"invalid UTF-8", "{\"t\": \"\xff\"}"},
        {"a key twice", R"({"k": 1, "k": 2})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the copy kept aside for the case before. Were it still there, the next one would
        // be stored under a numbered name.
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder))
            fs::remove(entry.path());
        WriteWhole(File(), c.data);
        Reopen();
        LogCapture log;
        // The file is read at this first access and not in Reopen, so the log capture above is
        // early enough to catch the message.
        EXPECT_FALSE(PlayerPrefs::HasKey("score"));
        EXPECT_NE(log.Text().find("corrupt"), std::string::npos) << log.Text();
        const fs::path aside = m_Folder / "PlayerPrefs.json.corrupt";
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(ReadWhole(aside), c.data);
        // A save does not touch what was kept aside.
        PlayerPrefs::SetInt("score", 1);
        ASSERT_TRUE(PlayerPrefs::Sync());
        EXPECT_EQ(ReadWhole(aside), c.data);
    }
}

TEST_F(PlayerPrefsTest, ASecondCorruptFileDoesNotReplaceTheFirstCopy)
{
    WriteWhole(File(), "first");
    Reopen();
    LogCapture log;
    // The answer does not matter here. The access makes the store read the file and move it aside,
    // before the next line writes over it.
    PlayerPrefs::HasKey("x");
    WriteWhole(File(), "second");
    Reopen();
    PlayerPrefs::HasKey("x");
    EXPECT_EQ(ReadWhole(m_Folder / "PlayerPrefs.json.corrupt"), "first");
    EXPECT_EQ(ReadWhole(m_Folder / "PlayerPrefs.json.corrupt.1"), "second");
}

// What the file held, read, written and read again: the same values and the
// same bytes, and a number not held as an integer keeps its text.
void ExpectReadBackAsRead(const std::string& file, PlayerPrefs::Values& values)
{
    std::string error;
    // A failed ASSERT leaves only this helper and the calling test goes on, so a caller still has
    // to check the values it gets.
    ASSERT_TRUE(PlayerPrefs::ReadValues(file.data(), file.size(), values, error)) << error;
    const std::string written = PlayerPrefs::WriteValues(values);
    PlayerPrefs::Values again;
    ASSERT_TRUE(PlayerPrefs::ReadValues(written.data(), written.size(), again, error)) << error;
    EXPECT_EQ(again, values);
    // Writing what was read from a written file gives the same bytes, so repeated saves cannot
    // drift.
    EXPECT_EQ(PlayerPrefs::WriteValues(again), written);
}

// When integer is false the number is expected to be kept as its text, and value is not looked at.
struct NumberCase
{
    const char* text;
    bool integer;
    int64_t value;
};

TEST(PlayerPrefsFile, NumbersAtAndBeyondThe64BitRangesAreWrittenAsTheyWereRead)
{
    // INT64_MAX is held as an integer, one more is kept as text, and the same holds at the
    // negative end. A fraction or an exponent also makes it text, even for a whole number such as
    // 1e0 or -1.0. 1e-400 is too small for a double but is still accepted.
    const NumberCase cases[] = {
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"4294967297", true, 4294967297},
        {"0", true, 0},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"18446744073709551615", false, 0},
        {"18446744073709551616", false, 0},
        {"-18446744073709551616", false, 0},
        {"922337203685477854775808", false, 0},
        {"123456789012345678901234567890", false, 0},
        {"9223372036854775807.0", false, 0},
        {"1.5", false, 0},
        {"-1.0", false, 0},
        {"-0.0", false, 0},
        {"0.30000000000000004", false, 0},
        {"3.14159265358979323846264338327950288", false, 0},
        {"1e5", false, 0},
        {"1E2", false, 0},
        {"2.5e-3", false, 0},
        {"-4.2E+17", false, 0},
        {"1e0", false, 0},
        {"1.7976931348623157e308", false, 0},
        {"4.9e-324", false, 0},
        {"1e-400", false, 0},
    };
    for (const NumberCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Built without spaces, in the form the writer uses, so the output can be compared with
        // the input plus a newline.
        const std::string file = std::string("{\"n\":") + c.text + "}";
        PlayerPrefs::Values values;
        ExpectReadBackAsRead(file, values);
        ASSERT_EQ(values.size(), 1u);
        const PlayerPrefs::Value& value = values["n"];
        if (c.integer)
        {
            EXPECT_EQ(value.kind, PlayerPrefs::Value::kInteger);
            EXPECT_EQ(value.integer, c.value);
        }
        else
        {
            EXPECT_EQ(value.kind, PlayerPrefs::Value::kOther);
            EXPECT_EQ(value.text, c.text);
        }
        EXPECT_EQ(PlayerPrefs::WriteValues(values), file + "\n");
    }

    // An integer is written as the engine holds it; inside a list or an
    // object numbers keep their bytes, spacing included.
    PlayerPrefs::Values values;
    ExpectReadBackAsRead(R"({"z": -0, "list": [ 922337203685477854775808,1.5e3 ], "o" : {"a" : -0.0}})", values);
    // The keys come out sorted and the space between "o" and its colon is gone, while the spacing
    // inside the list and the object stays.
    EXPECT_EQ(PlayerPrefs::WriteValues(values),
              "{\"list\":[ 922337203685477854775808,1.5e3 ],\"o\":{\"a\" : -0.0},\"z\":0}\n");
}

TEST(PlayerPrefsFile, NumbersTooLargeForADoubleAreRefusedAsBefore)
{
    // Both are beyond the largest double, about 1.8e308. Unlike the long integers above, they make
    // the whole file unreadable.
    for (const char* text : {"1e400", "-2E309"})
    {
        SCOPED_TRACE(text);
        const std::string file = std::string("{\"n\":") + text + "}";
        PlayerPrefs::Values values;
        std::string error;
        EXPECT_FALSE(PlayerPrefs::ReadValues(file.data(), file.size(), values, error));
        // The number begins at byte 5, as the brace, the quoted n and the colon take bytes 0 to 4.
        EXPECT_EQ(error, "Number too big to be stored in double. at byte 5");
        EXPECT_TRUE(values.empty());
    }
}

// Found by fuzzing: an integer beyond 64 bits went through a double, whose
// text read back as another double, so a save changed the value.
TEST(PlayerPrefsFile, TheIntegerBeyond64BitsOfTheRegressionInputSurvivesASave)
{
    const std::string file =
        ReadWhole(fs::path(CORVA_TEST_DATA_DIR) / "player-prefs-corpus" / "player-prefs-number-beyond-64-bits");
    // A missing input would read as empty, so this tells it apart from one that fails to parse.
    ASSERT_FALSE(file.empty());
    PlayerPrefs::Values values;
    ExpectReadBackAsRead(file, values);
    // The digits are compared as text, since neither 64 bits nor a double could hold this number
    // exactly.
    EXPECT_EQ(values["big"].text, "922337203685477854775808");
    EXPECT_EQ(values["u"].text, "18446744073709551615");
}

TEST_F(PlayerPrefsTest, AHandEditedNumberBeyond64BitsKeepsItsTextThroughASave)
{
    WriteWhole(File(), "{\"big\": 922337203685477854775808, \"f\": 1.50}\n");
    Reopen();
    // A number beyond 64 bits is not held as an integer, so it reads as the default and is not cut
    // down as 4294967297 is.
    EXPECT_EQ(PlayerPrefs::GetInt("big", -1), -1);
    PlayerPrefs::SetInt("new", 2);
    ASSERT_TRUE(PlayerPrefs::Sync());
    EXPECT_EQ(ReadWhole(File()), "{\"big\":922337203685477854775808,\"f\":1.50,\"new\":2}\n");
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("new", 0), 2);
    // The second round starts from the store's own output and must give the same bytes; 1.50 keeps
    // its last zero.
    ASSERT_TRUE(PlayerPrefs::Sync());
    EXPECT_EQ(ReadWhole(File()), "{\"big\":922337203685477854775808,\"f\":1.50,\"new\":2}\n");
}

TEST_F(PlayerPrefsTest, KeysAndKindsByTheStoresRules)
{
    // Each step acts and then reads; later steps see what earlier ones stored.
    enum Act
    {
        kSetInt,
        kSetString,
        kDelete,
        kNothing,
    };
    // setKey, intValue and textValue feed the act; the other columns are what readKey gives
    // afterwards. Reading under another spelling than the one set shows that both name one value.
    const struct
    {
        const char* name;
        Act act;
        const char* setKey;
        int32_t intValue;
        const char* textValue;
        const char* readKey;
        bool has;
        int32_t getInt;        // with the default -1
        const char* getString; // with the default "default"
    } steps[] = {
        {"an @ reads back under _", kSetInt, "a@b", 7, nullptr, "a_b", true, 7, "default"},
        {"and under @ as well", kNothing, nullptr, 0, nullptr, "a@b", true, 7, "default"},
        {"a _ key names the same value", kSetInt, "a_b", 8, nullptr, "a@b", true, 8, "default"},
        {"other characters are kept", kNothing, nullptr, 0, nullptr, "A_B", false, -1, "default"},
        {"digits as text are no integer", kSetString, "digits", 0, "12", "digits", true, -1, "12"},
        {"an integer is no text", kSetInt, "number", 12, nullptr, "number", true, 12, "default"},
        {"an empty text is a value", kSetString, "blank", 0, "", "blank", true, -1, ""},
        {"deleted, it is gone", kDelete, "blank", 0, nullptr, "blank", false, -1, "default"},
        {"deleting by the @ form", kDelete, "a@b", 0, nullptr, "a_b", false, -1, "default"},
        {"a missing key gives the defaults", kNothing, nullptr, 0, nullptr, "missing", false, -1, "default"},
        {"the extremes of 32 bits", kSetInt, "min", INT32_MIN, nullptr, "min", true, INT32_MIN, "default"},
        {"the other kind replaces a value", kSetString, "number", 0, "now text", "number", true, -1, "now text"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        switch (step.act)
        {
        case kSetInt:
            EXPECT_TRUE(PlayerPrefs::SetInt(step.setKey, step.intValue));
            break;
        case kSetString:
            EXPECT_TRUE(PlayerPrefs::SetString(step.setKey, step.textValue));
            break;
        case kDelete:
            PlayerPrefs::DeleteKey(step.setKey);
            break;
        // Reads what earlier steps left without changing anything.
        case kNothing:
            break;
        }
        // Both getters are tried at each step. A value has one kind, so at most one of them gives
        // something other than its default.
        EXPECT_EQ(step.has, PlayerPrefs::HasKey(step.readKey));
        EXPECT_EQ(step.getInt, PlayerPrefs::GetInt(step.readKey, -1));
        EXPECT_EQ(step.getString, PlayerPrefs::GetString(step.readKey, "default"));
    }
}

TEST_F(PlayerPrefsTest, SyncReplacesTheFileWholeAndReadersOfTheOldOneKeepIt)
{
    PlayerPrefs::SetInt("level", 1);
    ASSERT_TRUE(PlayerPrefs::Sync());
    // A reader that opened the file before the next save.
    std::ifstream reader(File(), std::ios::binary);
    struct stat before;
    // Notes which file the name leads to before the second save, for comparison with the one after
    // it.
    ASSERT_EQ(0, stat(File().c_str(), &before));
    PlayerPrefs::SetString("name", std::string(100000, 'n'));
    ASSERT_TRUE(PlayerPrefs::Sync());
    struct stat after;
    ASSERT_EQ(0, stat(File().c_str(), &after));
    // The reader still has the old file open, so its inode number cannot be used again for the new
    // one.
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed over the old one";
    // Nothing was read from the stream before now. Had the save written into the same file, the
    // long name would show up here.
    const std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ("{\"level\":1}\n", old);
    Reopen();
    EXPECT_EQ(100000u, PlayerPrefs::GetString("name", "").size());
}

TEST(PlatformStrings, InvalidUTF8ConvertsToTheEmptyString)
{
    // Conversion is all or nothing: "Zo" followed by a cut sequence gives an empty string, not
    // "Zo". The overlong case spells a slash in two bytes, and the surrogate case is U+D800 in
    // three, neither of which UTF-8 allows.
    const struct
    {
        const char* name;
        const char* text; // null: nil
        size_t size;
        const char* converted;
    } cases[] = {
        {"nil", nullptr, 0, ""},
        {"empty", "", 0, ""},
        {"ASCII", "level", 5, "level"},
        {"two-byte", "Zo\xc3\xab", 4, "Zo\xc3\xab"},
        {"four-byte", "\xf0\x9f\x8e\xb5", 4, "\xf0\x9f\x8e\xb5"},
        {"a stray continuation byte", "a\x80", 2, ""},
        {"a cut sequence", "Zo\xc3", 3, ""},
        {"an overlong slash", "\xc0\xaf", 2, ""},
        {"an encoded surrogate", "\xed\xa0\x80", 3, ""},
        {"0xff", "\xff", 1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same input goes through all three conversions, which must agree on the result. This
        // one takes the C string itself, null included.
        EXPECT_EQ(c.converted, CStringToNSString(c.text));
        const std::string platform = c.text != nullptr ? std::string(c.text, c.size) : std::string();
        // A nil platform string is passed as a null pointer and comes out empty.
        const core::string engine = ToCoreString(c.text != nullptr ? &platform : nullptr);
        EXPECT_EQ(std::string(c.converted), std::string(engine.c_str(), engine.size()));
        EXPECT_EQ(c.converted, ToNSString(core::string(platform.data(), platform.size())));
    }
    // The engine's strings may hold NUL characters.
    const std::string withNul("a\0b", 3);
    const core::string engine = ToCoreString(&withNul);
    EXPECT_EQ(3u, engine.size());
    EXPECT_EQ(withNul, ToNSString(engine));
}

TEST(PlayerPrefsFileCorpus, EveryInputReadsSoundly)
{
    // The result has to be above zero, so a replay that found no inputs fails instead of passing
    // unnoticed.
    EXPECT_GT(ReplayCorpus("player-prefs-corpus", ExercisePlayerPrefsFile), 0u);
}
} // namespace
