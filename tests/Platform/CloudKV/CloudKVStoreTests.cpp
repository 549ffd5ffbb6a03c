#include "Platform/CloudKV/CloudKVStore.h"

#include "Platform/CloudKV/KVSBridge.h"
#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test over a store in a folder of its own.
class CloudKVStoreTest : public testing::Test
{
protected:
    CloudKVStoreTest()
    {
        std::string pattern = (fs::temp_directory_path() / "corva-cloudkv-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        CloudKV::ResetForTesting(m_Folder.string());
    }
    ~CloudKVStoreTest() override
    {
        CloudKV::ResetForTesting(std::string());
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    // A restart: the values come from the file again.
    void Restart() { CloudKV::ResetForTesting(m_Folder.string()); }
    fs::path File() const { return m_Folder / CloudKV::kFileName; }
    // Another process replaces the file, as another device's sync would.
    void WriteFromAnotherProcess(const std::string& json)
    {
        const fs::path staged = m_Folder / "staged.json";
        {
            std::ofstream out(staged, std::ios::binary);
            out << json;
        }
        const std::string command = "mv '" + staged.string() + "' '" + File().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    fs::path m_Folder;
};

std::string Got(const char* key)
{
    std::string value;
    return CloudKV::GetString(key, value) ? "=" + value : "<none>";
}

TEST_F(CloudKVStoreTest, ValuesReadBackAndSurviveARestartWhileUnwrittenKeysReadNothing)
{
    EXPECT_TRUE(CloudKV::StoreExists());
    EXPECT_EQ(Got("never"), "<none>");
    CloudKV::SetString("empty", "");
    CloudKV::SetString("text", "{\"a\":\"caf\xc3\xa9\"}\n");
    CloudKV::SetString("text", "second");
    EXPECT_EQ(Got("empty"), "=");
    ASSERT_TRUE(CloudKV::Synchronize());
    EXPECT_FALSE(fs::exists(File().string() + ".tmp"));
    Restart();
    EXPECT_EQ(Got("empty"), "=");
    EXPECT_EQ(Got("text"), "=second");
    EXPECT_EQ(Got("never"), "<none>");
    // Set without a synchronise is not on disk.
    CloudKV::SetString("unsynced", "x");
    Restart();
    EXPECT_EQ(Got("unsynced"), "<none>");
}

TEST_F(CloudKVStoreTest, ACorruptFileReadsEmptyWithAnErrorAndIsKeptAsideBeforeTheNextWrite)
{
    const struct Case
    {
        const char* name;
        std::string bytes;
        const char* kept;
    } cases[] = {
        {"malformed", "{\"a\":", "=<none>"},
        {"not an object", "[\"a\"]", "=<none>"},
        {"invalid UTF-8", "{\"a\":\"\xff\"}", "=<none>"},
        {"other kinds beside strings", R"({"a":"x","n":1,"o":{}})", "==x"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(File().string() + ".corrupt");
        {
            std::ofstream out(File(), std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        Restart();
        LogCapture log;
        EXPECT_EQ("=" + Got("a"), c.kept);
        const bool corrupt = std::string(c.kept) == "=<none>";
        EXPECT_EQ(log.Text().find("Cloud key-value store: cannot read") != std::string::npos, corrupt) << log.Text();
        CloudKV::SetString("b", "y");
        ASSERT_TRUE(CloudKV::Synchronize());
        EXPECT_EQ(fs::exists(File().string() + ".corrupt"), corrupt);
        if (corrupt)
        {
            EXPECT_EQ(ReadWhole(File().string() + ".corrupt"), c.bytes);
        }
        Restart();
        EXPECT_EQ(Got("b"), "=y");
    }
}

TEST_F(CloudKVStoreTest, AChangeByAnotherProcessIsReportedOnceAndOwnWritesNever)
{
    int changes = 0;
    CloudKV::SetChangeHandler([](void* context) { ++*static_cast<int*>(context); }, &changes);
    CloudKV::SetString("save", "mine");
    ASSERT_TRUE(CloudKV::Synchronize());
    CloudKV::PollForExternalChange();
    CloudKV::PollForExternalChange();
    EXPECT_EQ(changes, 0);

    WriteFromAnotherProcess(R"({"save":"theirs"})");
    CloudKV::PollForExternalChange();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Got("save"), "=theirs");
    CloudKV::PollForExternalChange();
    EXPECT_EQ(changes, 1);

    CloudKV::SetString("save", "mine again");
    ASSERT_TRUE(CloudKV::Synchronize());
    CloudKV::PollForExternalChange();
    EXPECT_EQ(changes, 1);

    // Removing the file is a change too: the store is empty then.
    fs::remove(File());
    CloudKV::PollForExternalChange();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Got("save"), "<none>");
    CloudKV::SetChangeHandler(nullptr, nullptr);
}

TEST_F(CloudKVStoreTest, TheBridgeLogsItsCallsAndAnExternalChangeQueuesTheCloudUpdate)
{
    LogCapture log;
    ASSERT_TRUE(KVSBridgeInit());
    EXPECT_EQ(log.Text(), "KVSBridge Init\nICListener initialized\n");

    KVSBridgeSetString("save", "{\"a\":1}");
    KVSBridgeSetString("nothing", nullptr);
    char* value = KVSBridgeGetString("save");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "{\"a\":1}");
    std::free(value);
    char* empty = KVSBridgeGetString("nothing");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    std::free(empty);
    EXPECT_EQ(KVSBridgeGetString("never"), nullptr);
    EXPECT_EQ(log.Text(), "KVSBridge Init\nICListener initialized\n"
                          "setString {\"a\":1}\nsuccessful sync\n"
                          "setString \nsuccessful sync\n"
                          "getString {\"a\":1}\ngetString \ngetString (null)\n");

    WriteFromAnotherProcess(R"({"save":"{\"a\":2}"})");
    const size_t before = log.Text().size();
    CloudKV::PollForExternalChange();
    CloudKV::PollForExternalChange();
    EXPECT_EQ(log.Text().substr(before), "iCloud KVS Externally Modified\n");
    // Nobody is there to receive it; the queue is drained all the same.
    EnsureObjectModelStarted();
    DeliverQueuedScriptMessages();
    CloudKV::SetChangeHandler(nullptr, nullptr);
}

TEST_F(CloudKVStoreTest, WithoutAStoreTheBridgeRefusesInitDropsWritesAndReadsNull)
{
    CloudKV::ResetForTesting(std::string());
    EXPECT_FALSE(CloudKV::StoreExists());
    LogCapture log;
    EXPECT_FALSE(KVSBridgeInit());
    KVSBridgeSetString("save", "x");
    EXPECT_EQ(KVSBridgeGetString("save"), nullptr);
    EXPECT_FALSE(CloudKV::Synchronize());
    EXPECT_EQ(log.Text(), "KVSBridge Init\ngetString (null)\n");
    EXPECT_TRUE(fs::is_empty(m_Folder));
}
} // namespace

namespace
{
// Run in a fresh process each: the store picks its folder once, at first use.
TEST(CloudKVStoreSettingTest, TheStoreLivesInTheLibraryFolderUnlessTheSettingTurnsItOff)
{
    if (testing_child::InChild())
    {
        const char* setting = std::getenv("CORVA_CLOUD_STORE");
        const bool off = setting != nullptr && std::string(setting) == "off";
        EXPECT_EQ(CloudKV::StoreExists(), !off);
        EXPECT_EQ(CloudKV::GetFilePath(),
                  off ? std::string() : std::string(std::getenv("XDG_DATA_HOME")) + "/corva3d/CloudKeyValueStore.json");
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "corva-cloudkv-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    for (const char* setting : {"off", "on", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(setting != nullptr ? setting : "unset");
        if (setting != nullptr)
            setenv("CORVA_CLOUD_STORE", setting, 1);
        else
            unsetenv("CORVA_CLOUD_STORE");
        testing_child::DelegateToChild({});
    }
    unsetenv("CORVA_CLOUD_STORE");
    if (previous != nullptr)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    fs::remove_all(pattern);
}
} // namespace
