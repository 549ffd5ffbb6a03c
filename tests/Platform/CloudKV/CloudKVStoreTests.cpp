/*
 * Tests a string key-value store kept in one JSON file, from setting and reading back to damaged
 * files, changes made by other processes, the bridge functions and the environment setting.
 * SetString changes the values in memory, Synchronize writes them to the file, and ResetForTesting
 * starts the process-wide store anew on a given folder, which serves as a restart. The fixture
 * gives each test a temporary folder for this. External changes arrive as notifications, from a
 * watcher thread with inotify or from the main run loop without it. The last test starts child
 * processes, since it depends on how the store chooses its folder at first use.
 */
#include "Platform/CloudKV/CloudKVStore.h"

#include "Platform/CloudKV/KVSBridge.h"
#include "Platform/UIKit/Clock.h"
#include "Platform/UIKit/RunLoop.h"
#include "fuzz/CloudKVStoreFileExercise.h"
#include "tests/Platform/CloudKV/ExternalChangeCounter.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Binary, so the bytes compare exactly. A file that cannot be opened gives an empty string.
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
        // mkdtemp writes the chosen name over the X characters, so pattern is read after the call.
        // The check is not fatal, because gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        CloudKV::ResetForTesting(m_Folder.string());
    }
    ~CloudKVStoreTest() override
    {
        // The store lets go of the folder before it is deleted.
        CloudKV::ResetForTesting(std::string());
        // With an error code remove_all reports failure instead of throwing, and an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    // A restart: the values come from the file again.
    void Restart(CloudKV::WatchMode mode = CloudKV::WatchMode::kInotify)
    {
        CloudKV::ResetForTesting(m_Folder.string(), mode);
    }
    fs::path File() const { return m_Folder / CloudKV::kFileName; }
    // Another process replaces the file, as another device's sync would.
    void WriteFromAnotherProcess(const std::string& json)
    {
        // Staged in the same folder, so that mv is a plain rename and the store's file is replaced
        // in one step.
        const fs::path staged = m_Folder / "staged.json";
        {
            // The inner block closes the stream, so the text is on its way to the file before mv
            // runs.
            std::ofstream out(staged, std::ios::binary);
            out << json;
        }
        const std::string command = "mv '" + staged.string() + "' '" + File().string() + "'";
        // The shell command runs in a process of its own. Being fatal, the check leaves this
        // helper but not the test that called it.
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
    // A successful write leaves no temporary file beside the store.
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
        // Removes the copy left by the previous row; otherwise the check for its existence would
        // say nothing about this one.
        fs::remove(File().string() + ".corrupt");
        {
            std::ofstream out(File(), std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        Restart();
        // The capture begins after the restart and still has to hold the read error, which works
        // because the file is read at the first access and not at the reset.
        LogCapture log;
        EXPECT_EQ("=" + Got("a"), c.kept);
        const bool corrupt = std::string(c.kept) == "=<none>";
        EXPECT_EQ(log.Text().find("Cloud key-value store: cannot read") != std::string::npos, corrupt) << log.Text();
        // This write replaces the damaged file, so its old bytes have to be put aside by then.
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

TEST_F(CloudKVStoreTest, IllFormedTextIsKeptAsReplacementCharactersSoThatWhatIsWrittenReadsBack)
{
    // One U+FFFD per ill-formed part: a surrogate's three bytes are three.
    const std::string replacement = "\xef\xbf\xbd";
    // An escaped lone surrogate counts as the three bytes ED B6 83 it would take in UTF-8 and so
    // gives three replacement characters, the same as when those bytes are set directly. A proper
    // escaped pair joins into one four-byte character. The literal with the invalid byte is split
    // before b, because b is a hex digit and would otherwise become part of the escape.
    const struct Case
    {
        const char* name;
        // Written by another process, or set by the game.
        std::string file;
        // When this is empty the input comes from the file text instead.
        std::string setKey;
        std::string setValue;
        std::string key;
        std::string value;
    } cases[] = {
        {"escaped lone low surrogate", R"({"k\u00e9":"\udd83e00"})", "", "", "k\xc3\xa9",
         replacement + replacement + replacement + "e00"},
        {"escaped pair", R"({"k":"\ud83d\ude00"})", "", "", "k", "\xf0\x9f\x98\x80"},
        {"set: invalid byte", "", "k",
         "a\xff"
         "b",
         "k", "a" + replacement + "b"},
        {"set: surrogate as UTF-8", "", "k", "\xed\xb6\x83", "k", replacement + replacement + replacement},
        {"set: truncated sequence in the key", "", "k\xc3", "v", "k" + replacement, "v"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(File());
        if (!c.file.empty())
            std::ofstream(File(), std::ios::binary) << c.file;
        Restart();
        std::string value;
        if (!c.setKey.empty())
        {
            // The key is repaired on lookup as it is on setting, so the caller's own broken bytes
            // still find the entry.
            CloudKV::SetString(c.setKey, c.setValue);
            EXPECT_TRUE(CloudKV::GetString(c.setKey, value)) << "the key it was set with finds it";
        }
        EXPECT_TRUE(CloudKV::GetString(c.key, value));
        EXPECT_EQ(value, c.value);
        // Covers the write, the restart and the second read: an error logged in any of them would
        // show that the store wrote something it cannot read.
        LogCapture log;
        ASSERT_TRUE(CloudKV::Synchronize());
        Restart();
        // Cleared so that a failed read cannot pass with the value from before.
        value.clear();
        EXPECT_TRUE(CloudKV::GetString(c.key, value)) << "the written file reads back";
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(log.Text(), "");
        EXPECT_FALSE(fs::exists(File().string() + ".corrupt"));
    }
}

std::string CurrentThreadName()
{
    // Thread names on Linux take at most 16 bytes with the terminator, so this cannot cut one
    // short.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

TEST_F(CloudKVStoreTest, AnotherProcessChangingTheFileIsPostedFromTheWatcherThreadAndOwnWritesNever)
{
    ASSERT_EQ(CloudKV::GetWatchModeForTesting(), CloudKV::WatchMode::kInotify);
    // Filled on the watcher thread, hence the mutex around push_back.
    std::vector<std::string> threads;
    std::mutex threadsMutex;
    uikit::NotificationCenter::Default().AddObserver(&threads, CloudKV::kDidChangeExternallyNotification, nullptr,
                                                     [&](const uikit::Notification&)
                                                     {
                                                         std::lock_guard<std::mutex> lock(threadsMutex);
                                                         threads.push_back(CurrentThreadName());
                                                     });
    ExternalChangeCounter changes;
    CloudKV::SetString("save", "mine");
    ASSERT_TRUE(CloudKV::Synchronize());

    // The watcher sees events in order: had the own write been posted, the
    // other process's change would be the second notification.
    WriteFromAnotherProcess(R"({"save":"theirs"})");
    ASSERT_TRUE(changes.WaitFor(1));
    EXPECT_EQ(changes.Sender(), CloudKV::DefaultStore());
    EXPECT_EQ(Got("save"), "=theirs") << "read again on the main thread";

    // Neither of these writes may be posted. If one were, the counts waited for below would be
    // reached too early and the total at the end would exceed four.
    CloudKV::SetString("save", "mine again");
    ASSERT_TRUE(CloudKV::Synchronize());
    CloudKV::SetString("save", "and again");
    ASSERT_TRUE(CloudKV::Synchronize());
    // Removing the file is a change too: the store is empty then.
    fs::remove(File());
    ASSERT_TRUE(changes.WaitFor(2));
    EXPECT_EQ(Got("save"), "<none>");
    // A file written in place, not replaced, counts the same.
    {
        std::ofstream out(File(), std::ios::binary);
        out << R"({"save":"in place"})";
    }
    // Creating, writing and closing the file together have to count as one change, or the final
    // total would be wrong.
    ASSERT_TRUE(changes.WaitFor(3));
    EXPECT_EQ(Got("save"), "=in place");
    // Files beside it are not the store's.
    {
        std::ofstream out(m_Folder / "PlayerPrefs.json", std::ios::binary);
        out << "{}";
    }
    // Works as a barrier: events are handled in order, so once this change is seen, a notification
    // for PlayerPrefs.json would have been counted before it.
    WriteFromAnotherProcess(R"({"save":"last"})");
    ASSERT_TRUE(changes.WaitFor(4));

    // The callback refers to threads and its mutex, both local, so it has to go before they do.
    // The vector is then read below without the lock.
    uikit::NotificationCenter::Default().RemoveObserver(&threads);
    EXPECT_EQ(changes.Count(), 4);
    EXPECT_EQ(threads, (std::vector<std::string>(4, "CloudKVWatch")));
}

TEST_F(CloudKVStoreTest, WithoutInotifyTheMainRunLoopLooksAtTheFileOnceASecond)
{
    // Time moves just when Advance is called, so the once-a-second check can be tested without
    // waiting.
    uikit::ManualClock clock(100.0);
    uikit::RunLoop& loop = uikit::RunLoop::Main();
    // Set before the restart, so that the check is scheduled on this clock.
    loop.SetClock(&clock);
    Restart(CloudKV::WatchMode::kStatCheck);
    ASSERT_EQ(CloudKV::GetWatchModeForTesting(), CloudKV::WatchMode::kStatCheck);
    ExternalChangeCounter changes;
    std::thread::id poster;
    uikit::NotificationCenter::Default().AddObserver(&poster, CloudKV::kDidChangeExternallyNotification, nullptr,
                                                     [&](const uikit::Notification&)
                                                     { poster = std::this_thread::get_id(); });

    CloudKV::SetString("save", "mine");
    ASSERT_TRUE(CloudKV::Synchronize());
    // Lets the check run at 101. It sees a changed file, but one the store wrote itself. The next
    // check is due at 102, which the two half steps below reach.
    clock.Advance(1.0);
    loop.RunOnce();
    EXPECT_EQ(changes.Count(), 0) << "the store's own write";

    WriteFromAnotherProcess(R"({"save":"theirs"})");
    clock.Advance(0.5);
    loop.RunOnce();
    EXPECT_EQ(changes.Count(), 0) << "not before the second is up";
    clock.Advance(0.5);
    loop.RunOnce();
    EXPECT_EQ(changes.Count(), 1);
    // The notification arrives on the thread that runs the loop, here the test's own.
    EXPECT_EQ(poster, std::this_thread::get_id());
    clock.Advance(1.0);
    loop.RunOnce();
    EXPECT_EQ(changes.Count(), 1) << "once per change";
    EXPECT_EQ(Got("save"), "=theirs");

    // A replaced store stops the old one's checks.
    Restart();
    WriteFromAnotherProcess(R"({"save":"again"})");
    ASSERT_TRUE(changes.WaitFor(2));
    // Five seconds would be ample for a leftover check to notice the new file and raise the count
    // to three.
    clock.Advance(5.0);
    loop.RunOnce();
    EXPECT_EQ(changes.Count(), 2);

    uikit::NotificationCenter::Default().RemoveObserver(&poster);
    // The main loop is shared by the whole process and the clock is a local, so the loop must stop
    // using it before the test returns.
    loop.Reset();
    loop.SetClock(nullptr);
}

TEST_F(CloudKVStoreTest, AFolderInotifyCannotWatchFallsBackToTheMainThreadsCheck)
{
    // Started before the reset, because the warning is logged while the store is set up.
    LogCapture log;
    CloudKV::ResetForTesting((m_Folder / "missing").string());
    EXPECT_EQ(CloudKV::GetWatchModeForTesting(), CloudKV::WatchMode::kStatCheck);
    EXPECT_NE(log.Text().find("Cloud key-value store: cannot watch '" + (m_Folder / "missing").string() +
                              "' (No such file or directory); looking at the file once a second instead"),
              std::string::npos)
        << log.Text();
    // Takes the fallback check off the shared main loop, so it does not run in later tests.
    uikit::RunLoop::Main().Reset();
}

TEST_F(CloudKVStoreTest, WithoutAStoreTheBridgeRefusesInitDropsWritesAndReadsNull)
{
    CloudKV::ResetForTesting(std::string());
    EXPECT_FALSE(CloudKV::StoreExists());
    EXPECT_EQ(CloudKV::DefaultStore(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(KVSBridgeInit());
    KVSBridgeSetString("save", "x");
    EXPECT_EQ(KVSBridgeGetString("save"), nullptr);
    EXPECT_FALSE(CloudKV::Synchronize());
    // Init prints its line even though it refuses, the read prints the null it returns, and the
    // write prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KVSBridge Init\ngetString (null)\n");
    EXPECT_TRUE(fs::is_empty(m_Folder));
}

TEST(CloudKVStoreFileCorpus, EveryInputReadsSoundly)
{
    // Asks for more than zero replayed inputs, so a corpus that is missing or empty fails instead
    // of passing unnoticed.
    EXPECT_GT(ReplayCorpus("cloud-kv-corpus", ExerciseCloudKVStoreFile), 0u);
}
} // namespace

namespace
{
// Run in a fresh process each: the store picks its folder once, at first use.
TEST(CloudKVStoreSettingTest, TheStoreLivesInTheLibraryFolderUnlessTheSettingTurnsItOff)
{
    // The test body runs on both sides. The parent sets the environment and delegates to a child,
    // which enters this branch, checks the store and returns before the setup below.
    if (testing_child::InChild())
    {
        const char* setting = std::getenv("CORVA_CLOUD_STORE");
        // An unset variable, or any text other than off, leaves the store on.
        const bool off = setting != nullptr && std::string(setting) == "off";
        EXPECT_EQ(CloudKV::StoreExists(), !off);
        EXPECT_EQ(CloudKV::GetFilePath(),
                  off ? std::string() : std::string(std::getenv("XDG_DATA_HOME")) + "/corva3d/CloudKeyValueStore.json");
        EXPECT_EQ(CloudKV::GetWatchModeForTesting(),
                  off ? CloudKV::WatchMode::kStatCheck : CloudKV::WatchMode::kInotify);
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "corva-cloudkv-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied, because the setenv call below may invalidate the pointer from getenv. After that
    // previous is merely compared with null.
    const std::string kept = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    // The cast gives the list a single element type; a bare nullptr would keep it from being
    // deduced.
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
    // Tests previous and not kept, so a variable that was set but empty is put back as empty and
    // one that was unset is removed.
    if (previous != nullptr)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    fs::remove_all(pattern);
}
} // namespace
