/*
 * Runs the key-value bridge against a store in a temporary folder and checks the values read back,
 * the exact lines on stderr and the messages that reach the scripting side. A change from outside
 * is made by moving a new file over the store's file. The store's watcher thread then notifies the
 * bridge's listener, which queues a message, and delivery on the test's thread hands its argument
 * to the recorder. Tests therefore wait for the counter first and deliver second.
 */
#include "Platform/CloudKV/KVSBridge.h"

#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Platform/CloudKV/ExternalChangeCounter.h"
#include "tests/Platform/CloudKV/ScriptMessageRecorder.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Platform/iOS/ShellGlueTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A store of its own and, for the messages, an "iCloudUtility" object.
class KVSBridgeTest : public testing::Test
{
protected:
    KVSBridgeTest()
    {
        // mkdtemp replaces the X's in place, so the string must be writable and holds the real
        // folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "corva-kvsbridge-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        CloudKV::ResetForTesting(m_Folder.string());
    }
    ~KVSBridgeTest() override
    {
        // Null unless a test called MakeCloudUtility. The pause test clears it itself, because its
        // engine has ended before this destructor runs.
        if (m_Utility != nullptr)
            DestroyGameObjectHierarchy(*m_Utility);
        // The store is reset before the folder goes, so that the files are not deleted under a
        // store still set to them.
        CloudKV::ResetForTesting(std::string());
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    void MakeCloudUtility()
    {
        EnsureObjectModelStarted();
        m_Utility = CreateGameObject("iCloudUtility", "Transform", nullptr);
        // Empties the queue before a recorder is installed, so the texts recorded later come from
        // the test's own changes.
        DeliverQueuedScriptMessages();
    }
    // Another "device": another process replaces the store's file.
    void WriteFromAnotherProcess(const std::string& json)
    {
        // Staged in the store's own folder, so that mv is a rename within one file system: a
        // reader finds the old file or the whole new one, not a half-written one.
        const fs::path staged = m_Folder / "staged.json";
        {
            // The inner scope closes the stream, which flushes the text before the move.
            std::ofstream out(staged, std::ios::binary);
            out << json;
        }
        const std::string command = "mv '" + staged.string() + "' '" + CloudKV::GetFilePath() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Marks a found value with "=", so that an empty string ("=") and a null ("<null>") stay
    // distinct in comparisons. The bridge hands over a malloc'd string that the caller frees; free
    // accepts the null too.
    static std::string TakeString(const char* key)
    {
        char* value = KVSBridgeGetString(key);
        const std::string text = value != nullptr ? "=" + std::string(value) : "<null>";
        std::free(value);
        return text;
    }

    fs::path m_Folder;
    GameObject* m_Utility = nullptr;
};

TEST_F(KVSBridgeTest, TheCallsLogTheirLinesToTheSystemLogAndReadBackWhatWasSet)
{
    testing::internal::CaptureStderr();
    ASSERT_TRUE(KVSBridgeInit());
    KVSBridgeSetString("save", "{\"a\":1}");
    // A null value and a null key are both accepted: each call still logs its set and sync lines.
    KVSBridgeSetString("nothing", nullptr);
    KVSBridgeSetString(nullptr, "keyless");
    EXPECT_EQ(TakeString("save"), "={\"a\":1}");
    EXPECT_EQ(TakeString("nothing"), "=") << "an empty string is not null";
    EXPECT_EQ(TakeString(""), "=keyless");
    EXPECT_EQ(TakeString("never"), "<null>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KVSBridge Init\nICListener initialized\n"
                                                      "setString {\"a\":1}\nsuccessful sync\n"
                                                      "setString \nsuccessful sync\n"
                                                      "setString keyless\nsuccessful sync\n"
                                                      "getString {\"a\":1}\ngetString \ngetString keyless\n"
                                                      "getString (null)\n");
}

TEST_F(KVSBridgeTest, AnExternalChangeReachesTheCloudUtilityOnceInTheNextFrameHoweverOftenInitRan)
{
    MakeCloudUtility();
    ScriptMessageRecorder scripting;
    LogCapture quiet;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(KVSBridgeInit());
    // The repeated Init must not add a second listener; otherwise one change would queue two
    // messages.
    ASSERT_TRUE(KVSBridgeInit());
    KVSBridgeSetString("save", "mine");
    ExternalChangeCounter changes;

    WriteFromAnotherProcess(R"({"save":"theirs"})");
    // Once this counter has counted, the bridge's listener has run as well, so the empty list
    // below shows that it queued the message instead of delivering it.
    ASSERT_TRUE(changes.WaitFor(1));
    EXPECT_TRUE(scripting.texts.empty()) << "the watcher's thread only queues";
    DeliverQueuedScriptMessages();
    EXPECT_EQ(scripting.texts, (std::vector<std::string>{"filename.txt"}));
    EXPECT_EQ(TakeString("save"), "=theirs");

    // Registers the listener anew, which puts it behind the first counter. That counter could now
    // count a change before the message is queued, so a second one is made.
    ASSERT_TRUE(KVSBridgeInit());
    // After the new listener, so that it hears of the change after it.
    ExternalChangeCounter later;
    WriteFromAnotherProcess(R"({"save":"again"})");
    ASSERT_TRUE(later.WaitFor(1));
    DeliverQueuedScriptMessages();
    // A second delivery would bring out a duplicate message, or one left in the queue.
    DeliverQueuedScriptMessages();
    EXPECT_EQ(scripting.texts, (std::vector<std::string>{"filename.txt", "filename.txt"}));
    const std::string logged = testing::internal::GetCapturedStderr();
    // Two changes give two lines although Init ran three times, while each Init logs its own line.
    EXPECT_EQ(CountOccurrences(logged, "iCloud KVS Externally Modified\n"), 2) << logged;
    EXPECT_EQ(CountOccurrences(logged, "ICListener initialized\n"), 3) << logged;
}

TEST_F(KVSBridgeTest, ACorruptStoreFileIsKeptAsideAndInitStillAnswers)
{
    {
        // An object cut off after its first key, which no JSON reader can complete.
        std::ofstream out(CloudKV::GetFilePath(), std::ios::binary);
        out << "{\"save\":";
    }
    // Started over so that the file is the store's, not a change from outside.
    CloudKV::ResetForTesting(m_Folder.string());
    // The store's complaint is looked for in this log, while the stderr text compared at the end
    // must hold the bridge's lines and nothing else.
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KVSBridgeInit());
    EXPECT_NE(log.Text().find("Cloud key-value store: cannot read"), std::string::npos) << log.Text();
    EXPECT_EQ(std::ifstream(CloudKV::GetFilePath() + ".corrupt").good(), true);
    EXPECT_EQ(TakeString("save"), "<null>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KVSBridge Init\nICListener initialized\ngetString (null)\n");
}

// Whether a thread of this process carries the name.
bool HasThreadNamed(const std::string& name)
{
    // Linux lists one folder per thread here. Its comm file holds the name and a newline, which
    // getline drops; names are cut to 15 characters, so a longer one would not match.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == name)
            return true;
    }
    return false;
}

// In a child: the pause and the frames need the engine started.
TEST_F(KVSBridgeTest, AChangeWhileThePlayerIsPausedArrivesInTheFirstFrameAfterResuming)
{
    // The parent stops here and the rest runs in the child, so starting and ending the engine does
    // not touch the process of the other tests.
    if (testing_child::DelegateToChild({}))
        return;
    // The engine starts first, as in the game, and the store's watcher after it.
    CloudKV::ResetForTesting(std::string());
    StartObjectModelWithListeners();
    CloudKV::ResetForTesting(m_Folder.string());
    NewManagerInSlot<BuildSettings>(kManagerBuildSettings);
    PlayerPrefs::SetFolderForTesting(m_Folder.string());
    MakeCloudUtility();
    ScriptMessageRecorder scripting;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(KVSBridgeInit());
    ExternalChangeCounter changes;

    CorvaPause(1);
    WriteFromAnotherProcess(R"({"save":"while paused"})");
    ASSERT_TRUE(changes.WaitFor(1));
    // No frame runs while paused; the message waits in the queue.
    CorvaPause(0);
    EXPECT_TRUE(scripting.texts.empty());
    PlayerLoop();
    EXPECT_EQ(scripting.texts, (std::vector<std::string>{"filename.txt"}));
    // A second frame shows that the message was taken off the queue by the first.
    PlayerLoop();
    EXPECT_EQ(scripting.texts.size(), 1u);
    testing::internal::GetCapturedStderr();
    // Destroyed while the engine still runs, and set to null so that the fixture's destructor does
    // not try again after the cleanup.
    DestroyGameObjectHierarchy(*m_Utility);
    m_Utility = nullptr;
    PlayerPrefs::SetFolderForTesting("");
    // Checked before the cleanup too, since otherwise the thread's absence afterwards would prove
    // nothing.
    ASSERT_TRUE(HasThreadNamed("CloudKVWatch"));
    // The watcher allocates from the engine's heap: it ends before the heap.
    CorvaCleanup();
    EXPECT_FALSE(HasThreadNamed("CloudKVWatch"));
}
} // namespace
