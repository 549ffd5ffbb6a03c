/*
 * Checks loading and saving of the save data against real files in a private home folder: which
 * bytes give which tree, what is logged, when a file is moved aside, and that a failed write
 * leaves the old file and the cloud copy as they were. The fixture gives each test its own file
 * name and cloud store, and clears both away afterwards. Write failures come from a table of write
 * steps that a test installs; its functions read one shared fault record, which has to be set
 * before each save that is meant to fail.
 */
#include "Game/Scripts/Data/SaveData.h"

#include "Game/Scripts/Data/SaveFileCodec.h"
#include "Game/Scripts/Data/iCloudUtility.h"
#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/UIKit/AtomicFile.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace GameScriptsTests
{
namespace
{
namespace fs = std::filesystem;
using Game::SaveData;
using Game::SaveFileCodec;

std::string Prefix()
{
    const auto& prefix = SaveFileCodec::SaveFilePrefix();
    // The size is passed along, so a zero byte within the prefix would not cut the string short.
    return std::string(reinterpret_cast<const char*>(prefix.data()), prefix.size());
}

std::string CloudCopy()
{
    std::string value;
    // The marker is no JSON text, so a missing key can be told from any stored save, and from an
    // empty value as well.
    return CloudKV::GetString("save", value) ? value : std::string("<none>");
}

// Each test over its own save file name in the persistent data folder, and
// its own cloud store.
class SaveDataTest : public testing::Test
{
protected:
    SaveDataTest()
    {
        // The fixture is constructed while its test is current, so the name is already known here.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_Name = std::string(info->name()) + ".dat";
        m_Save = SaveData::New(S(m_Name.c_str()));
        m_Path = Utf8(m_Save->path);
        // A new folder for each test, so a value pushed by an earlier one is not found.
        CloudKV::ResetForTesting(NewTemporaryFolder().string());
        Game::iCloudUtility::ResetForTesting();
    }
    ~SaveDataTest() override
    {
        // Reset here and not at the end of the test that installs the steps, because a failed
        // ASSERT leaves that test early.
        AtomicFile::SetWriteStepsForTesting(nullptr);
        DestroyCloudUtilityObjects();
        Game::iCloudUtility::ResetForTesting();
        CloudKV::ResetForTesting(std::string());
        // With an error code, fs::remove does not throw out of the destructor. It also deletes an
        // empty directory, which one test leaves under the .legacy name.
        std::error_code ignored;
        for (const char* suffix : {"", ".tmp", ".corrupt", ".legacy"})
            fs::remove(m_Path + suffix, ignored);
    }
    // The cloud push, as after the game's start-up.
    void StartCloud()
    {
        LogCapture quiet;
        Game::iCloudUtility::Init();
    }

    std::string m_Name;
    // Static, so that the collector sees it.
    inline static SaveData* m_Save = nullptr;
    std::string m_Path;
};

TEST_F(SaveDataTest, AnEmptyStoreSavesThePrefixAndTheFormatAlone)
{
    // There is no file yet, so the format is 0 and the tree empty. Once Save has written the
    // format, the same call gives 1.
    EXPECT_EQ(m_Save->Load(nullptr), 0);
    EXPECT_EQ(Dump(m_Save->data.dictionary), "{}");
    EXPECT_EQ(m_Path, Utf8(SaveData::GetPath(S(m_Name.c_str()))));
    EXPECT_EQ(fs::path(m_Path).parent_path(), PrivateHome() / "XDG_DATA_HOME" / "corva3d" / "Documents");
    m_Save->Save();
    EXPECT_EQ(ReadFileBytes(m_Path), Prefix() + "{\"format\":1}");
    EXPECT_FALSE(fs::exists(m_Path + ".tmp"));
    EXPECT_EQ(m_Save->Load(nullptr), 1);
}

TEST_F(SaveDataTest, EveryFileLoadsToADefinedSave)
{
    const std::string prefix = Prefix();
    // The prefix may be absent, as in the bare JSON case, and then the text is read from the first
    // byte. In the invalid UTF-8 case each of the two bad bytes comes back as one replacement
    // character, the bytes ef bf bd.
    const struct Case
    {
        const char* name;
        std::string bytes;
        // The tree in Dump's notation, where i: marks an integer: the text [2] is expected as
        // [i:2].
        const char* data;
        // What Load returns: the save's own format number, or 0 where the text gives none or was
        // not usable.
        int32_t format;
        // Set for text that opens an object and then breaks. Files too short to hold text, and
        // JSON that is not an object, give an empty save without this message.
        bool parseError;
    } cases[] = {
        {"0-byte file", "", "{}", 0, false},
        {"signature only", prefix.substr(0, 8), "{}", 0, false},
        {"signed, too short for text", prefix.substr(0, 9), "{}", 0, false},
        {"the whole prefix and no text", prefix, "{}", 0, false},
        {"prefixed save", prefix + "{\"format\":1,\"a\":[2]}", "{format:i:1,a:[i:2]}", 1, false},
        {"bare JSON text", "{\"format\":3,\"b\":\"x\"}", "{format:i:3,b:\"x\"}", 3, false},
        {"invalid UTF-8", prefix + "{\"a\":\"\xff\xfe\"}", "{a:\"\xef\xbf\xbd\xef\xbf\xbd\"}", 0, false},
        {"not an object", prefix + "[1,2]", "{}", 0, false},
        {"cut text", prefix + "{\"a\":1", "{}", 0, true},
        {"bad escape", "{\"a\":\"\\uZZZZ\"}", "{}", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFileBytes(m_Path, c.bytes);
        LogCapture log;
        EXPECT_EQ(m_Save->Load(nullptr), c.format);
        EXPECT_EQ(Dump(m_Save->data.dictionary), c.data);
        const std::string text = log.Text();
        // The search result is compared with the flag, so this also fails when the message appears
        // for a file that should load quietly.
        EXPECT_EQ(text.find("The save file " + m_Path + " is damaged; it could not be read: ") != std::string::npos,
                  c.parseError)
            << text;
        // A cut text is told as one, not as the reader's exception.
        EXPECT_EQ(text.find("OverflowException"), std::string::npos) << text;
        if (std::string(c.name) == "cut text")
        {
            EXPECT_NE(text.find("it could not be read: the text ends before the save does"), std::string::npos) << text;
        }
        if (c.parseError)
        {
            // Both damaged texts begin with the same key, so one search string serves for the two.
            // It also shows that the logged text starts after the prefix.
            EXPECT_NE(text.find("\nSave text: {\"a\":"), std::string::npos) << "the whole text is logged";
        }
    }
}

TEST_F(SaveDataTest, TheLegacyFileLoadsWithAWarningAndTheNextSaveWritesTheMainFile)
{
    const std::string legacyName = m_Name + ".legacy";
    const std::string legacyPath = m_Path + ".legacy";
    WriteFileBytes(legacyPath, Prefix() + "{\"format\":1,\"level\":4}");
    LogCapture log;
    EXPECT_EQ(m_Save->Load(S(legacyName.c_str())), 1);
    EXPECT_EQ(Dump(m_Save->data.dictionary), "{format:i:1,level:i:4}");
    EXPECT_NE(log.Text().find("Loading the save from the legacy file " + legacyPath), std::string::npos) << log.Text();
    // Loading alone writes nothing. The main file appears with the Save below, and the legacy file
    // keeps its level 4.
    EXPECT_FALSE(fs::exists(m_Path));
    m_Save->data.SetInt(S("level"), 5);
    m_Save->Save();
    EXPECT_EQ(ReadFileBytes(m_Path), Prefix() + "{\"format\":1,\"level\":5}");
    EXPECT_EQ(ReadFileBytes(legacyPath), Prefix() + "{\"format\":1,\"level\":4}");
    // Without a legacy name, or with one that names no file: an empty save.
    fs::remove(m_Path);
    // The main file is gone again at this point, so level 5 cannot be found there and both loads
    // must come back empty.
    EXPECT_EQ(m_Save->Load(S("")), 0);
    EXPECT_EQ(m_Save->Load(S("no-such-legacy.dat")), 0);
    EXPECT_EQ(Dump(m_Save->data.dictionary), "{}");
    // A legacy file that cannot be read: warned about, then the read error names the store's own path.
    fs::remove(legacyPath);
    // A directory under that name exists but cannot be read as a file, which makes the read fail
    // whatever the user's permissions are.
    fs::create_directory(legacyPath);
    LogCapture failed;
    EXPECT_EQ(m_Save->Load(S(legacyName.c_str())), 0);
    EXPECT_EQ(Dump(m_Save->data.dictionary), "{}");
    const std::string text = failed.Text();
    const size_t warning = text.find("Loading the save from the legacy file " + legacyPath);
    const size_t error = text.find("Could not read the save file " + m_Path + ": ");
    EXPECT_NE(warning, std::string::npos) << text;
    EXPECT_NE(error, std::string::npos) << text;
    // Both positions are in the same captured text, so the smaller one was logged first.
    EXPECT_LT(warning, error) << text;
}

TEST_F(SaveDataTest, AFormatValueThatIsNoIntegerLoadsTheDataWithAnErrorAndTheNextSaveMendsIt)
{
    // Each value fails the conversion to a 32-bit integer in its own way: text that is no number,
    // 4294967296, which is above the largest value of 2147483647, and two values that are not
    // scalars.
    const struct Case
    {
        const char* format;
        const char* raised;
    } cases[] = {
        {"\"one\"", "System.FormatException"},
        {"4294967296", "System.OverflowException"},
        {"[1]", "System.InvalidCastException"},
        {"{}", "System.InvalidCastException"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        WriteFileBytes(m_Path, Prefix() + "{\"format\":" + c.format + ",\"level\":6}");
        LogCapture log;
        // Starts at -1, so the 0 expected below can only come from Load's return value, not from
        // an assignment that an exception skipped.
        int32_t format = -1;
        // No exception may reach the caller. Comparing class names lets a failure show which one
        // did.
        EXPECT_EQ(ClassName(RaisedBy([&] { format = m_Save->Load(nullptr); })), ClassName(nullptr));
        EXPECT_EQ(format, 0);
        EXPECT_EQ(m_Save->data.GetInt(S("level")), 6);
        EXPECT_NE(log.Text().find("The save file's format number is unreadable in " + m_Path + ": " + c.raised),
                  std::string::npos)
            << log.Text();
        m_Save->Save();
        // The key keeps its place at the front: only its value is replaced, and level 6 is written
        // back unchanged.
        EXPECT_EQ(ReadFileBytes(m_Path), Prefix() + "{\"format\":1,\"level\":6}");
        EXPECT_FALSE(fs::exists(m_Path + ".corrupt")) << "the file held a save";
    }
}

TEST_F(SaveDataTest, NonAsciiTextIsStoredAsEscapesAndEachLoadGivesAFreshTree)
{
    m_Save->Load(nullptr);
    m_Save->data.SetString(S("name"), S16(u"Zo\u00eb \U0001F600"));
    m_Save->data.GetObject(S("progress"), true).SetInt(S("level"), 2);
    m_Save->Save();
    const std::string text = ReadFileBytes(m_Path).substr(SaveFileCodec::kPrefixSize);
    // The second character lies above U+FFFF, so in UTF-16 it is the pair d83d de00 and is written
    // as two escapes. The format comes last because Save added it to a tree that already held the
    // other keys.
    EXPECT_EQ(text, "{\"name\":\"Zo\\u00eb \\ud83d\\ude00\",\"progress\":{\"level\":2},\"format\":1}");

    // Keeps hold of the tree from before the reload. The changes made through it further down must
    // not show in the newly loaded one.
    const Game::JsonObject first = m_Save->data;
    const Game::JsonObject firstProgress = first.GetObject(S("progress"));
    EXPECT_EQ(m_Save->Load(nullptr), 1);
    firstProgress.SetInt(S("level"), 9);
    first.SetInt(S("extra"), 1);
    EXPECT_NE(m_Save->data.dictionary, first.dictionary);
    EXPECT_EQ(m_Save->data.GetObject(S("progress")).GetInt(S("level")), 2);
    EXPECT_FALSE(m_Save->data.Contains(S("extra")));
    EXPECT_TRUE(Units(m_Save->data.GetString(S("name"))) == u"Zo\u00eb \U0001F600");
}

TEST_F(SaveDataTest, AFileThatHeldNoSaveIsKeptAsideBeforeTheNextSave)
{
    const struct Case
    {
        const char* name;
        std::string bytes;
        bool keptAside;
    } cases[] = {
        {"cut text", "{\"a\":1", true}, {"not an object", "[1]", true},
        {"a word", "garbage", true},    {"signature without text", Prefix().substr(0, 100), true},
        {"a save", "{\"a\":1}", false},
        // A write cut off before its text holds no save either.
        {"0 bytes", "", true},
    };
    // An older copy aside is replaced.
    WriteFileBytes(m_Path + ".corrupt", "older");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFileBytes(m_Path, c.bytes);
        // The file aside carries over from case to case. After the case named a save it must still
        // hold what the case before it left there, the first 100 bytes of the prefix.
        const std::string asideBefore = ReadFileBytes(m_Path + ".corrupt");
        LogCapture log;
        m_Save->Load(nullptr);
        m_Save->Save();
        // Only the prefix is compared, since the text after it depends on what was loaded: the
        // good save keeps its key a, the others start from nothing.
        EXPECT_EQ(ReadFileBytes(m_Path).substr(0, SaveFileCodec::kPrefixSize), Prefix());
        if (c.keptAside)
        {
            EXPECT_EQ(ReadFileBytes(m_Path + ".corrupt"), c.bytes);
            EXPECT_NE(log.Text().find("kept it as " + m_Path + ".corrupt"), std::string::npos) << log.Text();
        }
        else
            EXPECT_EQ(ReadFileBytes(m_Path + ".corrupt"), asideBefore);
        // Only the first save after the load moves the file.
        const std::string aside = ReadFileBytes(m_Path + ".corrupt");
        // The main file now holds a proper save. If this call moved it as well, the damaged bytes
        // kept aside would be lost.
        m_Save->Save();
        EXPECT_EQ(ReadFileBytes(m_Path + ".corrupt"), aside);
    }
}

// The write steps, failing where a test asks.
struct Faults
{
    // The number of bytes that may still be written, counted down over successive calls. SIZE_MAX
    // stands for no limit.
    size_t writeBudget = SIZE_MAX;
    bool failFlush = false;
    bool failSync = false;
    bool failRename = false;
};
Faults s_Faults;

// Behaves like a disk that fills up. With 5 bytes left and 12 to write, it passes 5 on to the
// system's step, leaves a budget of 0 and returns 5 with errno set to ENOSPC.
size_t BudgetedWrite(const void* data, size_t size, FILE* file)
{
    const size_t allowed = size < s_Faults.writeBudget ? size : s_Faults.writeBudget;
    const size_t wrote = AtomicFile::SystemWriteSteps().write(data, allowed, file);
    s_Faults.writeBudget -= wrote;
    if (wrote < size)
        errno = ENOSPC;
    return wrote;
}
// This and the next two pass the call through while their flag is unset. With the flag set they do
// nothing and report failure as the C functions do, with EOF or -1 and errno set.
int FailingFlush(FILE* file)
{
    if (!s_Faults.failFlush)
        return AtomicFile::SystemWriteSteps().flush(file);
    errno = EIO;
    return EOF;
}
int FailingSync(int fd)
{
    if (!s_Faults.failSync)
        return AtomicFile::SystemWriteSteps().sync(fd);
    errno = EIO;
    return -1;
}
int FailingRename(const char* from, const char* to)
{
    if (!s_Faults.failRename)
        return AtomicFile::SystemWriteSteps().rename(from, to);
    // The error that rename gives when the two paths are on different file systems.
    errno = EXDEV;
    return -1;
}
const AtomicFile::WriteSteps kFaultySteps = {&BudgetedWrite, &FailingFlush, &FailingSync, &FailingRename};

TEST_F(SaveDataTest, AFailedWriteAtAnyStepKeepsThePreviousSaveTheDataAndTheCloudCopy)
{
    // Started before the first save, so that this save puts a copy in the cloud store for the
    // failed ones to be compared with.
    StartCloud();
    m_Save->Load(nullptr);
    m_Save->data.SetInt(S("level"), 1);
    LogCapture pushes;
    m_Save->Save();
    const std::string previous = ReadFileBytes(m_Path);
    const std::string previousCloud = CloudCopy();
    // The cloud holds the JSON text without the prefix. The rounds below compare against this
    // value, so the test stops here if it is wrong.
    ASSERT_EQ(previousCloud, "{\"level\":1,\"format\":1}");
    m_Save->data.SetInt(S("level"), 2);
    m_Save->data.SetString(S("note"), S("longer than before"));
    // The size of the file that the next good save writes. The first save has already put the
    // format into the tree, so the text measured here is complete.
    const size_t length = SaveFileCodec::kPrefixSize + Utf8(m_Save->data.ToString()).size();

    std::vector<Faults> faults;
    // Budgets from 0 to length - 1 stop the save at every possible byte. At length the whole text
    // gets through, so that entry fails the flush as well; otherwise its save would succeed.
    for (size_t budget = 0; budget <= length; ++budget)
        faults.push_back(Faults{budget, budget == length, false, false});
    faults.push_back(Faults{SIZE_MAX, true, false, false});
    faults.push_back(Faults{SIZE_MAX, false, true, false});
    faults.push_back(Faults{SIZE_MAX, false, false, true});
    // Installed only now, because the save that the rounds fall back on had to go through the
    // system's steps.
    AtomicFile::SetWriteStepsForTesting(&kFaultySteps);
    for (const Faults& fault : faults)
    {
        SCOPED_TRACE(testing::Message() << "budget " << fault.writeBudget << " flush " << fault.failFlush << " sync "
                                        << fault.failSync << " rename " << fault.failRename);
        // Copied anew in each round, since writing uses the budget up.
        s_Faults = fault;
        LogCapture log;
        m_Save->Save();
        EXPECT_NE(log.Text().find("Could not write the save file " + m_Path), std::string::npos) << log.Text();
        EXPECT_EQ(ReadFileBytes(m_Path), previous);
        EXPECT_FALSE(fs::exists(m_Path + ".tmp"));
        EXPECT_EQ(m_Save->data.GetInt(S("level")), 2);
        EXPECT_EQ(CloudCopy(), previousCloud);
        // A second object reads what is on disk, still level 1, while m_Save goes on holding the
        // unsaved level 2 in memory.
        SaveData* reader = SaveData::New(S(m_Name.c_str()));
        EXPECT_EQ(reader->Load(nullptr), 1);
        EXPECT_EQ(reader->data.GetInt(S("level")), 1);
    }
    // The table stays installed, but with default faults it lets everything through. The data is
    // not set again: the failed saves must have left it ready to write.
    s_Faults = Faults();
    m_Save->Save();
    EXPECT_EQ(ReadFileBytes(m_Path).size(), length);
    EXPECT_EQ(CloudCopy(), "{\"level\":2,\"format\":1,\"note\":\"longer than before\"}");
    EXPECT_FALSE(fs::exists(m_Path + ".tmp"));
}

TEST_F(SaveDataTest, ALeftoverTemporaryFileDoesNotOutliveTheNextSave)
{
    // What a save cut off midway could leave behind. The exact comparison below also shows that
    // none of these bytes get into the new file.
    WriteFileBytes(m_Path + ".tmp", std::string(5000, 'x'));
    m_Save->Load(nullptr);
    m_Save->Save();
    EXPECT_FALSE(fs::exists(m_Path + ".tmp"));
    EXPECT_EQ(ReadFileBytes(m_Path), Prefix() + "{\"format\":1}");
}
} // namespace
} // namespace GameScriptsTests
