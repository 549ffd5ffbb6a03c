/*
 * Runs AsyncReadManager against real files in a scratch folder and checks the bytes, the final
 * status, the log and which files stay open. A test writes a file whose bytes follow from their
 * position, fills in a command, hands it to the manager and reads the command's status once the
 * wait or the synchronous call has returned. The manager is a new one for each fixture test, so
 * its file cache starts without entries from earlier tests. The last tests cover the process-wide
 * instance and the functions that name the data folders.
 */
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Services/AsyncReads/DataFolders.h"

#include "Platform/UIKit/DocumentsFolder.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
class AsyncReadTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        m_Manager.reset(new AsyncReadManager());
    }
    void TearDown() override
    {
        // The manager goes first, the reverse of SetUp, so it never outlives the file system state
        // that the base fixture takes down.
        m_Manager.reset();
        FileSystemTest::TearDown();
    }

    // size bytes, byte i = (i + seed) mod 251.
    std::string WriteFile(const std::string& name, size_t size, int seed = 0) const
    {
        std::string contents(size, '\0');
        // 251 is not a power of two, so a read that lands 256 or 4096 bytes off shows other
        // values: the pattern moves on by 5 or 80.
        for (size_t i = 0; i < size; ++i)
            contents[i] = static_cast<char>((i + seed) % 251);
        return FileSystemTest::WriteFile(name, contents);
    }

    // The manager writes into the buffer later, so it has to stay alive until the command has
    // finished. The status is left alone, which lets a test submit one command twice.
    static void Prepare(AsyncReadCommand& command, const std::string& path, void* buffer, uint64_t size,
                        uint64_t offset)
    {
        command.path = path.c_str();
        command.buffer = buffer;
        command.size = size;
        command.offset = offset;
    }

    bool IsCached(const std::string& path) const
    {
        for (int i = 0; i < AsyncReadManager::kCachedFileCount; ++i)
        {
            if (m_Manager->GetCachedPath(i) == path.c_str())
                return true;
        }
        return false;
    }

    HangGuard m_Guard;
    std::unique_ptr<AsyncReadManager> m_Manager;
};

class AsyncReadModeTest : public AsyncReadTest, public testing::WithParamInterface<bool>
{
protected:
    // Asynchronously with a wait, or on this thread.
    void Read(AsyncReadCommand& command)
    {
        if (GetParam())
        {
            m_Manager->Request(command);
            m_Manager->WaitForCompletion(command);
        }
        else
        {
            m_Manager->SyncRequest(command);
        }
    }
};

TEST_P(AsyncReadModeTest, ReadsTheRequestedRange)
{
    const std::string path = WriteFile("range.bin", 1000, 3);
    std::vector<uint8_t> buffer(200);
    AsyncReadCommand command;
    Prepare(command, path, buffer.data(), buffer.size(), 640);
    Read(command);
    ASSERT_EQ(AsyncReadCommand::kStatusDone, command.status.load());
    // With seed 3 and offset 640 the first byte is 643 mod 251 = 141, and the pattern wraps to 0
    // at i = 110, where 753 = 3 * 251.
    for (size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(uint8_t((640 + i + 3) % 251), buffer[i]) << i;
}

TEST_P(AsyncReadModeTest, ShortReadFails)
{
    const std::string path = WriteFile("short.bin", 100);
    std::vector<uint8_t> buffer(100);
    AsyncReadCommand command;
    // Asks for bytes 60 to 159 of a 100-byte file. Only 40 exist, and a partial read counts as a
    // failure, not as a shorter success.
    Prepare(command, path, buffer.data(), 100, 60);
    Read(command);
    EXPECT_EQ(AsyncReadCommand::kStatusFailed, command.status.load());
}

TEST_P(AsyncReadModeTest, MissingFileFailsWithOneReportPerAttempt)
{
    const std::string path = PathTo("missing.bin");
    const std::string message = "Could not open file " + path + " for read";
    uint8_t byte = 0;
    // The second attempt shows that a failed open is not remembered: it is tried, and reported,
    // again.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        LogCapture capture;
        AsyncReadCommand command;
        Prepare(command, path, &byte, 1, 0);
        Read(command);
        EXPECT_EQ(AsyncReadCommand::kStatusFailed, command.status.load());
        const std::string text = capture.Text();
        const size_t first = text.find(message);
        EXPECT_NE(std::string::npos, first) << text;
        // If the message was not found at all, first + 1 wraps to 0 and this search finds nothing
        // either, so only the check above fails.
        EXPECT_EQ(std::string::npos, text.find(message, first + 1)) << text;
    }
    EXPECT_FALSE(IsCached(path));
}

INSTANTIATE_TEST_SUITE_P(Modes, AsyncReadModeTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Async" : "Sync"; });

TEST_F(AsyncReadTest, WaitOnACompletedCommandTakesNoLock)
{
    const std::string path = WriteFile("done.bin", 16);
    uint8_t buffer[16];
    AsyncReadCommand command;
    Prepare(command, path, buffer, sizeof(buffer), 0);
    m_Manager->Request(command);
    m_Manager->WaitForCompletion(command);
    ASSERT_EQ(AsyncReadCommand::kStatusDone, command.status.load());

    // Another thread holds the request lock: a wait that took it would stall.
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread holder(
        [&]
        {
            ScopedLock lock(m_Manager->GetRequestMutex());
            locked.store(true);
            SpinUntil([&] { return release.load(); });
        });
    // Without this the waits below could run before the lock is taken and would prove nothing.
    ASSERT_TRUE(SpinUntil([&] { return locked.load(); }));
    m_Manager->WaitForCompletion(command);
    m_Manager->WaitForCompletion(command);
    // The holder keeps the lock up to this point, so both waits returned while another thread
    // owned it.
    release.store(true);
    holder.join();
    EXPECT_FALSE(command.waiting);
}

TEST_F(AsyncReadTest, EleventhFileClosesTheLeastRecentlyUsed)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i)
        paths.push_back(WriteFile("file" + std::to_string(i) + ".bin", 8, i));
    uint8_t byte;
    // File i was written with seed i, so its first byte is i and tells which file was really read.
    auto readFirstByte = [&](int file)
    {
        AsyncReadCommand command;
        Prepare(command, paths[file], &byte, 1, 0);
        m_Manager->Request(command);
        m_Manager->WaitForCompletion(command);
        EXPECT_EQ(AsyncReadCommand::kStatusDone, command.status.load()) << file;
        EXPECT_EQ(uint8_t(file), byte) << file;
    };
    for (int i = 0; i < 10; ++i)
        readFirstByte(i);
    // File 0 is used again, so file 1 is now the oldest.
    readFirstByte(0);
    readFirstByte(10);
    // Only file 1 may be gone: files 0 and 2 to 9 were used later, and file 10 took its place.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(i != 1, IsCached(paths[i])) << i;
}

TEST_F(AsyncReadTest, SkippedCommandFailsWithoutOpening)
{
    LogCapture capture;
    uint8_t byte = 0;
    AsyncReadCommand command;
    Prepare(command, PathTo("never.bin"), &byte, 1, 0);
    // Has to be set before the request. The file does not exist, so an attempt to open it would
    // leave a report in the log, which must stay empty.
    command.skip = true;
    m_Manager->Request(command);
    m_Manager->WaitForCompletion(command);
    EXPECT_EQ(AsyncReadCommand::kStatusFailed, command.status.load());
    EXPECT_EQ("", capture.Text());
}

TEST_F(AsyncReadTest, ClosedFileIsOpenedAgainOnTheNextRead)
{
    const std::string path = WriteFile("reopen.bin", 32);
    uint8_t buffer[8];
    AsyncReadCommand command;
    Prepare(command, path, buffer, sizeof(buffer), 8);
    m_Manager->SyncRequest(command);
    ASSERT_TRUE(IsCached(path));
    m_Manager->CloseCachedFile(path.c_str());
    EXPECT_FALSE(IsCached(path));

    // The file may change on disk while it is closed.
    WriteFile("reopen.bin", 32, 5);
    // The same command goes in again with its status still at done, so the status alone would not
    // prove a second read; the changed first byte does, 13 instead of 8.
    m_Manager->SyncRequest(command);
    EXPECT_EQ(AsyncReadCommand::kStatusDone, command.status.load());
    EXPECT_EQ(uint8_t(8 + 5), buffer[0]);
    EXPECT_TRUE(IsCached(path));
}

TEST_F(AsyncReadTest, RequestsFromManyThreadsEachWakeTheirWaiter)
{
    std::vector<std::string> paths;
    // Twelve files are more than the ten the cache keeps, so files are closed and reopened while
    // other threads wait.
    for (int i = 0; i < 12; ++i)
        paths.push_back(WriteFile("shared" + std::to_string(i) + ".bin", 4096, i));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::vector<uint8_t> buffer(64);
                for (int i = 0; i < 60; ++i)
                {
                    const int file = (t * 7 + i) % 12;
                    // The largest offset is 59 * 61 = 3599, so a 64-byte read ends well inside the
                    // 4096-byte file and every read should succeed.
                    const uint64_t offset = uint64_t(i * 61) % 4000;
                    // Lives for one pass of the loop, so the manager must not touch a command once
                    // its wait has returned.
                    AsyncReadCommand command;
                    Prepare(command, paths[file], buffer.data(), buffer.size(), offset);
                    m_Manager->Request(command);
                    m_Manager->WaitForCompletion(command);
                    // Thread 1 at i = 5 reads file 0 at offset 305 and expects 305 mod 251 = 54.
                    // Mismatches are counted here and reported by the main thread after the joins.
                    if (command.status.load() != AsyncReadCommand::kStatusDone ||
                        buffer[0] != uint8_t((offset + file) % 251))
                        failures.fetch_add(1);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

TEST(AsyncReadManagerInstance, CreatedAndDestroyedOnce)
{
    EXPECT_EQ(nullptr, GetAsyncReadManager());
    CreateAsyncReadManager();
    AsyncReadManager* manager = GetAsyncReadManager();
    ASSERT_NE(nullptr, manager);
    // A second create keeps the existing instance, so one destroy is enough to clear it.
    CreateAsyncReadManager();
    EXPECT_EQ(manager, GetAsyncReadManager());
    DestroyAsyncReadManager();
    EXPECT_EQ(nullptr, GetAsyncReadManager());
}

// ---------------------------------------------------------------------------
// Folders

class DataFoldersTest : public AsyncReadTest
{
};

TEST_F(DataFoldersTest, FolderIsKeptOrCreatedOrEmpty)
{
    const std::string file = WriteFile("plain.bin", 4);
    struct Case
    {
        std::string folder;
        // A std::string cannot hold a null pointer, so this flag asks for one to be passed.
        bool isNull;
        bool expectPath;
    };
    const Case cases[] = {
        {m_Folder, false, true},
        {PathTo("Documents/nested/deeper"), false, true},
        // Under a plain file nothing can be created.
        {file + "/Documents", false, false},
        {"", false, false},
        {"", true, false},
    };
    for (const Case& c : cases)
    {
        const core::string result = ExistingOrCreatedFolder(c.isNull ? nullptr : c.folder.c_str());
        if (c.expectPath)
        {
            EXPECT_EQ(c.folder, result.c_str());
            EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.folder;
        }
        else
        {
            EXPECT_TRUE(result.empty()) << c.folder << " gave " << result.c_str();
        }
        EXPECT_EQ(kMemString, result.get_memory_label());
    }
}

TEST_F(DataFoldersTest, FixedAndPlatformFolders)
{
    EXPECT_EQ(std::string("Shared"), GetSharedFolder().c_str());
    const core::string data = GetDataFolder();
    EXPECT_EQ(std::string(GetApplicationDataFolder().c_str()) + "/Data", data.c_str());
    // The user folders go to the scratch folder unless an earlier test of
    // this process has fixed them already.
    setenv("XDG_DATA_HOME", m_Folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", m_Folder.c_str(), 1);
    // Each is an existing folder, or empty where there is none.
    for (const core::string& folder : {GetPersistentDataPath(), GetTemporaryCachePath()})
    {
        if (!folder.empty())
        {
            EXPECT_TRUE(std::filesystem::is_directory(folder.c_str())) << folder.c_str();
        }
    }
    if (const char* documents = GetDocumentsFolder())
    {
        EXPECT_EQ(std::string(documents), GetPersistentDataPath().c_str());
    }
}
} // namespace
