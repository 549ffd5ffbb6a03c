/*
 * Checks the File class and the path, directory and listing helpers, partly on a real temporary
 * folder and partly on a memory file system that fails on demand. The fixture mounts that file
 * system under "unreliable:/", so a path's prefix decides which of the two a test reaches. Tests
 * write a file first, then set the failure switches, then look at the return value, the state left
 * behind and the captured log. One group runs with no file system at all and expects an error
 * instead of a crash.
 */
#include "Runtime/Core/Utilities/File.h"

#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{

// A memory file system whose opens fail a number of times, whose reads can
// come up short and whose closes can fail, to drive the failure paths.
class UnreliableFileSystem : public MemoryFileSystem
{
public:
    // The name given here is the prefix that the tests put on paths meant for this file system.
    UnreliableFileSystem() : MemoryFileSystem("unreliable:/") {}

    // Failed attempts are counted as well, so opens shows how often the caller tried. failingOpens
    // runs down by one per failure: with 2, the third attempt gets through.
    bool Open(FileEntry& entry, int32_t permission, int32_t behaviour) override
    {
        ++opens;
        if (failingOpens > 0)
        {
            --failingOpens;
            return false;
        }
        return MemoryFileSystem::Open(entry, permission, behaviour);
    }
    // Only the requested size is halved; the count comes from the memory file system and is
    // therefore true. The caller sees a successful read that returned too few bytes.
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) override
    {
        return MemoryFileSystem::Read(entry, shortReads ? size / 2 : size, buffer, outCount);
    }
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount) override
    {
        return MemoryFileSystem::ReadAt(entry, offset, shortReads ? size / 2 : size, buffer, outCount);
    }
    // The real close runs first, so the failure is in the report only and no file stays open. The
    // switch waits for a close that leaves the entry without an open file, then turns itself off
    // so that later closes succeed.
    bool Close(FileEntry& entry) override
    {
        bool closed = MemoryFileSystem::Close(entry);
        if (failNextClose && entry.GetOpenFile() == nullptr)
        {
            failNextClose = false;
            return false;
        }
        return closed;
    }

    int opens = 0;
    int failingOpens = 0;
    bool shortReads = false;
    bool failNextClose = false;
};

class FileTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, because mounting and unmounting both need
        // GetFileSystem() to be usable.
        FileSystemTest::SetUp();
        GetFileSystem()->Mount(&m_Unreliable);
    }
    void TearDown() override
    {
        // Unmounting here means that the mounted pointer is gone before the member it points to is
        // destroyed.
        GetFileSystem()->Unmount(&m_Unreliable);
        FileSystemTest::TearDown();
    }
    // Returns void because the ASSERT macros require it. The open made for writing is taken out of
    // the count, so a test starts from zero.
    void WriteUnreliable(const char* path, const std::string& contents)
    {
        File file;
        ASSERT_TRUE(file.Open(path, kFilePermissionWrite));
        ASSERT_TRUE(file.Write(contents.data(), contents.size()));
        ASSERT_TRUE(file.Close());
        m_Unreliable.opens = 0;
    }

    UnreliableFileSystem m_Unreliable;
};

TEST_F(FileTest, WritesAndReadsAtPositions)
{
    std::string path = PathTo("data.bin");
    File file;
    EXPECT_FALSE(file.IsFileOpen());
    ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionWrite));
    EXPECT_TRUE(file.Write("hello ", 6));
    EXPECT_TRUE(file.Write("world", 5));
    EXPECT_EQ(11u, file.GetPosition());
    // The user word belongs to one opening: it is set to 5 here and reads 0 after the close.
    file.GetUserWord() = 5;
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(0u, file.GetUserWord());

    ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionRead));
    EXPECT_EQ(11u, file.GetFileLength());
    char buffer[16] = {};
    // A read with an explicit position also moves the file position: 6 + 5 = 11, the end of the
    // file, so the plain read after it returns 0 bytes.
    EXPECT_EQ(5u, file.Read(6, buffer, 5));
    EXPECT_STREQ("world", buffer);
    EXPECT_EQ(11u, file.GetPosition());
    EXPECT_EQ(0u, file.Read(buffer, sizeof(buffer)));
    // Reading 5 bytes at 0 leaves the position at 5, and the next 3 bytes bring it to 8.
    EXPECT_EQ(5u, file.Read(0, buffer, 5));
    EXPECT_EQ(3u, file.Read(buffer, 3));
    EXPECT_EQ(8u, file.GetPosition());

    // A failed open leaves the object closed, and reading from it returns 0 bytes.
    File missing;
    EXPECT_FALSE(missing.Open(PathTo("none/such").c_str(), kFilePermissionRead));
    EXPECT_FALSE(missing.IsFileOpen());
    EXPECT_EQ(0u, missing.Read(buffer, 1));
}

TEST_F(FileTest, OpenRetriesOnlyWhenAsked)
{
    WriteUnreliable("unreliable:/a.txt", "abc");
    File file;

    // Without the retry behaviour a single failure is final, although a second attempt would have
    // worked.
    m_Unreliable.failingOpens = 1;
    EXPECT_FALSE(file.Open("unreliable:/a.txt", kFilePermissionRead));
    EXPECT_EQ(1, m_Unreliable.opens);

    m_Unreliable.opens = 0;
    // Two failures and one success make three attempts.
    m_Unreliable.failingOpens = 2;
    EXPECT_TRUE(file.Open("unreliable:/a.txt", kFilePermissionRead, kFileBehaviourRetryOpen));
    EXPECT_EQ(3, m_Unreliable.opens);
    EXPECT_TRUE(file.IsFileOpen());

    m_Unreliable.opens = 0;
    // More failures than there are retries: the open gives up after the fifth attempt and the file
    // stays closed.
    m_Unreliable.failingOpens = 100;
    EXPECT_FALSE(file.Open("unreliable:/a.txt", kFilePermissionRead, kFileBehaviourRetryOpen));
    EXPECT_EQ(5, m_Unreliable.opens);
    EXPECT_FALSE(file.IsFileOpen());
}

TEST_F(FileTest, AFailedCloseIsReportedWithThePath)
{
    WriteUnreliable("unreliable:/b.txt", "abc");
    File file;
    ASSERT_TRUE(file.Open("unreliable:/b.txt", kFilePermissionRead));
    m_Unreliable.failNextClose = true;
    // Capturing starts after the open, so the one expected line can only come from the close.
    LogCapture capture;
    EXPECT_FALSE(file.Close());
    // Failure to close does not leave the file open; the object can't be used to try again.
    EXPECT_FALSE(file.IsFileOpen());
    ASSERT_EQ(1u, capture.lines.size());
    // A find result of 0 means that the message starts with this text, whatever follows it.
    EXPECT_EQ(0u, capture.lines[0].text.find("Closing file unreliable:/b.txt\n"));
}

TEST_F(FileTest, ReadStringFromFile)
{
    // Old contents are replaced, not appended to.
    core::string text("previous contents");
    EXPECT_TRUE(ReadStringFromFile(&text, WriteFile("text.txt", "line one\nline two").c_str()));
    EXPECT_STREQ("line one\nline two", text.c_str());

    EXPECT_TRUE(ReadStringFromFile(&text, WriteFile("empty.txt", "").c_str()));
    EXPECT_TRUE(text.empty());

    // On failure the string is emptied too, so a caller can't take old text for the file's
    // contents.
    text.assign("kept?");
    EXPECT_FALSE(ReadStringFromFile(&text, PathTo("missing.txt").c_str()));
    EXPECT_TRUE(text.empty());

    WriteUnreliable("unreliable:/short.txt", "0123456789");
    m_Unreliable.shortReads = true;
    // The text is long so that the string owns heap memory beforehand. After the short read that
    // buffer must be released as well, not just the length set to 0.
    text.assign("a string long enough to own a heap buffer");
    EXPECT_FALSE(ReadStringFromFile(&text, "unreliable:/short.txt"));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(text.owns_heap_buffer());

    // Asks for 4 bytes from offset 2. With short reads only 2 arrive, which counts as failure; the
    // full read gives "2345".
    char buffer[4] = {};
    EXPECT_FALSE(ReadFromFile("unreliable:/short.txt", buffer, 2, 4));
    m_Unreliable.shortReads = false;
    EXPECT_TRUE(ReadFromFile("unreliable:/short.txt", buffer, 2, 4));
    EXPECT_EQ(0, std::memcmp("2345", buffer, 4));
}

TEST_F(FileTest, CreateDirectoryRecursive)
{
    std::string deep = PathTo("a/b/c");
    EXPECT_TRUE(CreateDirectoryRecursive(deep.c_str()));
    EXPECT_TRUE(IsDirectoryCreated(deep.c_str()));
    // A directory that already exists counts as success, so the call can be repeated.
    EXPECT_TRUE(CreateDirectoryRecursive(deep.c_str()));

    WriteFile("file", "x");
    EXPECT_FALSE(CreateDirectoryRecursive(PathTo("file").c_str()));
    EXPECT_FALSE(CreateDirectoryRecursive(PathTo("file/sub/dir").c_str())); // a file in the way: ends
    // The failed call must not leave part of the path behind.
    EXPECT_FALSE(IsPathCreated(PathTo("file/sub").c_str()));

    // Relative paths resolve against the current directory.
    SetCurrentDirectory(m_Folder.c_str());
    EXPECT_TRUE(CreateDirectoryRecursive("rel/one"));
    EXPECT_TRUE(std::filesystem::is_directory(PathTo("rel/one")));
}

// A walk up that can never reach a directory ends with an error instead of
// recursing until the stack runs out.
TEST_F(FileTest, CreateDirectoryRecursiveThatCanReachNoDirectoryFails)
{
    // With no current directory a relative top has no directory above it.
    const std::string top = "corva-no-such-top-" + std::to_string(::getpid());
    LogCapture capture;
    EXPECT_FALSE(CreateDirectoryRecursive((top + "/leaf").c_str()));
    EXPECT_NE(capture.Text().find("is not a directory"), std::string::npos) << capture.Text();
    // A relative path is looked up here in the process's own directory, where a stray directory
    // would show up.
    EXPECT_FALSE(std::filesystem::exists(top));
}

TEST(CreateDirectoryRecursiveWithoutFileSystem, FailsWithAnError)
{
    // These tests use plain TEST because the fixture would set up a file system. The paths cover
    // the empty string, the root, a single name, a nested relative path and an absolute one; each
    // has to end in the same error.
    ASSERT_EQ(GetFileSystem(), nullptr);
    const std::string absolute = (std::filesystem::temp_directory_path() / "corva-never-made" / "leaf").string();
    for (const std::string& path :
         {std::string(), std::string("/"), std::string("a"), std::string("rel/one"), absolute})
    {
        SCOPED_TRACE(path);
        LogCapture capture;
        EXPECT_FALSE(CreateDirectoryRecursive(path.c_str()));
        EXPECT_NE(capture.Text().find("there is no file system"), std::string::npos) << capture.Text();
    }
    EXPECT_FALSE(std::filesystem::exists(absolute));
}

TEST_F(FileTest, PathQueriesAndSingleDirectories)
{
    std::string file = WriteFile("f.txt", "12345");
    EXPECT_TRUE(IsFileCreated(file.c_str()));
    EXPECT_FALSE(IsDirectoryCreated(file.c_str()));
    EXPECT_TRUE(IsDirectoryCreated(m_Folder.c_str()));
    EXPECT_FALSE(IsFileCreated(m_Folder.c_str()));
    EXPECT_FALSE(IsPathCreated(""));
    EXPECT_TRUE(IsPathCreated(file.c_str()));
    EXPECT_EQ(5u, GetFileLength(file.c_str()));
    EXPECT_TRUE(IsPathAbsolute(m_Folder.c_str()));
    EXPECT_FALSE(IsPathAbsolute("relative/path"));

    EXPECT_FALSE(CreateSingleDirectory(file.c_str())); // exists, not a directory
    // An existing directory is accepted, whereas an existing file in its place was refused just
    // above.
    EXPECT_TRUE(CreateDirectory(m_Folder.c_str(), false));
    EXPECT_TRUE(CreateDirectory(PathTo("single").c_str(), false));
    {
        LogCapture capture;
        // Only the last component is created, so a missing parent makes the call fail. The reason
        // is logged as one line at plain level.
        std::string orphan = PathTo("missing/child");
        EXPECT_FALSE(CreateSingleDirectory(orphan.c_str()));
        ASSERT_EQ(1u, capture.lines.size());
        EXPECT_EQ(0u, capture.lines[0].text.find("CreateDirectory '" + orphan + "' failed: "));
        EXPECT_EQ(kConsoleLevelPlain, capture.lines[0].level);
    }

    // The second call finds the file already there and still succeeds; a directory of that name
    // makes it fail.
    EXPECT_TRUE(CreateEmptyFile(PathTo("new.txt").c_str()));
    EXPECT_TRUE(CreateEmptyFile(PathTo("new.txt").c_str()));
    EXPECT_FALSE(CreateEmptyFile(PathTo("single").c_str()));

    // Returns false when there was nothing to delete, so false alone does not mean that something
    // is left at the path.
    EXPECT_FALSE(DeleteFileOrDirectoryIfExists(PathTo("nothing").c_str(), false));
    EXPECT_TRUE(DeleteFileOrDirectoryIfExists(PathTo("new.txt").c_str(), false));
    EXPECT_FALSE(IsPathCreated(PathTo("new.txt").c_str()));
    CreateDirectoryRecursive(PathTo("tree/leaf").c_str());
    // The directory is not empty: "leaf" inside it goes too.
    EXPECT_TRUE(DeleteFileOrDirectory(PathTo("tree").c_str()));
    EXPECT_FALSE(IsPathCreated(PathTo("tree").c_str()));
    EXPECT_FALSE(IsFileLocked(file.c_str()));
}

TEST_F(FileTest, ListFolderContentsStripsThePrefixItIsAskedTo)
{
    WriteFile("one.txt", "1");
    WriteFile("two.txt", "2");
    CreateDirectoryRecursive(PathTo("sub/deeper").c_str());

    std::set<core::string> absolute;
    EXPECT_TRUE(ListFolderContents(m_Folder.c_str(), absolute, kListAbsolute));
    // Three entries: two files and "sub". "sub/deeper" is missing because the listing does not
    // descend.
    EXPECT_EQ(3u, absolute.size());
    EXPECT_EQ(1u, absolute.count(core::string(PathTo("one.txt").c_str())));

    std::set<core::string> relative;
    // The base path includes the slash after the folder, so what remains is the bare entry name.
    ListFolderContents(m_Folder.c_str(), relative, kListRelativeToBasePath, (m_Folder + "/").c_str());
    EXPECT_EQ((std::set<core::string>{"one.txt", "sub", "two.txt"}), relative);

    // With no option given, names are cut relative to the current directory, which gives the same
    // result here.
    SetCurrentDirectory(m_Folder.c_str());
    std::set<core::string> current;
    ListFolderContents(m_Folder.c_str(), current);
    EXPECT_EQ((std::set<core::string>{"one.txt", "sub", "two.txt"}), current);

    // A relative folder is found under the current directory, not the process's.
    std::set<core::string> below;
    EXPECT_TRUE(ListFolderContents("sub", below));
    EXPECT_EQ((std::set<core::string>{"sub/deeper"}), below);

    // A base path that is not a prefix cuts nothing, and the paths stay absolute.
    std::set<core::string> unrelated;
    ListFolderContents(m_Folder.c_str(), unrelated, kListRelativeToBasePath, "/elsewhere");
    EXPECT_EQ(absolute, unrelated);
}

} // namespace
