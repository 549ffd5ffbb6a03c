/*
 * Covers the file system object as a whole: its creation and destruction, the order of mounted
 * handlers, absolute paths, the current directory, and the folders reported for the application.
 * Handlers are searched from the last mounted to the first, with the local handler answering for
 * paths that none of them claims. Tests that mount a handler unmount it again, because the file
 * system keeps only a pointer to it.
 */
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include "Platform/UIKit/AppFolders.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <set>
#include <string>

namespace
{
class FileSystemMountTest : public FileSystemTest
{
};

// Restores an environment variable when the test ends.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_HadValue = old != nullptr;
        // The old value is copied before setenv runs, as the pointer from getenv may not stay
        // valid after a change.
        if (m_HadValue)
            m_Old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_Old;
    // Tells a variable that was unset from one that was empty, so that the destructor removes the
    // first and restores the second.
    bool m_HadValue;
};
} // namespace

// Uses TEST and not the fixture, because it creates and destroys the instance itself and expects
// none to exist beforehand.
TEST(FileSystemInstance, ExistsBetweenCreationAndDestruction)
{
    EXPECT_EQ(nullptr, GetFileSystem());
    CreateFileSystem();
    ASSERT_NE(nullptr, GetFileSystem());
    EXPECT_STREQ("Local", GetFileSystem()->GetLocalHandler()->GetName());
    EXPECT_STREQ("Memory", GetFileSystem()->GetMemoryHandler()->GetName());
    EXPECT_EQ(GetFileSystem()->GetLocalHandler(), GetFileSystem()->GetRootHandler());
    EXPECT_EQ(nullptr, GetFileSystem()->GetArchiveHandler());
    DestroyFileSystem();
    EXPECT_EQ(nullptr, GetFileSystem());
}

TEST_F(FileSystemMountTest, MountAndUnmountKeepEachHandlerOnceAndInOrder)
{
    // Two handlers may share a root, but the same handler is accepted once. Null, a second mount
    // and a second unmount are answered with false and change nothing.
    FileSystem& fileSystem = *GetFileSystem();
    MemoryFileSystem first("x:/");
    MemoryFileSystem second("x:/");
    EXPECT_FALSE(fileSystem.Mount(nullptr));
    EXPECT_TRUE(fileSystem.Mount(&first));
    EXPECT_FALSE(fileSystem.Mount(&first));
    EXPECT_TRUE(fileSystem.Mount(&second));
    EXPECT_EQ(&second, fileSystem.GetHandler("x:/a"));

    // Mounting first again must not move it in front of second.
    EXPECT_FALSE(fileSystem.Mount(&first));
    EXPECT_EQ(&second, fileSystem.GetHandler("x:/a"));

    EXPECT_TRUE(fileSystem.Unmount(&second));
    EXPECT_FALSE(fileSystem.Unmount(&second));
    EXPECT_EQ(&first, fileSystem.GetHandler("x:/a"));
    EXPECT_TRUE(fileSystem.Unmount(&first));
    EXPECT_FALSE(fileSystem.Unmount(&first));
    EXPECT_EQ(fileSystem.GetLocalHandler(), fileSystem.GetHandler("x:/a"));
}

TEST_F(FileSystemMountTest, ToAbsolutePath)
{
    FileSystem& fileSystem = *GetFileSystem();
    // HOME is replaced for this test only; the destructor restores it even when an assertion
    // leaves the test early.
    ScopedEnvironment home("HOME", "/home/player");
    MemoryFileSystem& memory = *fileSystem.GetMemoryHandler();
    ASSERT_TRUE(fileSystem.Mount(&memory));

    // The tilde is replaced by HOME without adding a slash, so "~x" becomes "/home/playerx". A
    // current directory that ends in a slash gets no second one, an empty one leaves the name as
    // it is, and a path with a mounted root counts as absolute.
    struct Case
    {
        const char* currentDirectory;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/base", "/abs/x", "/abs/x"},
        {"/base", "/", "/"},
        {"/base", "~/x", "/home/player/x"},
        {"/base", "~x", "/home/playerx"},
        {"/base", "rel/x", "/base/rel/x"},
        {"/base/", "rel", "/base/rel"},
        {"", "name", "name"},
        {"/base", "mem:/file", "mem:/file"},
    };
    for (const Case& c : cases)
    {
        fileSystem.SetCurrentDirectory(c.currentDirectory);
        EXPECT_STREQ(c.expected, fileSystem.ToAbsolutePath(c.path).c_str()) << c.path;
    }

    EXPECT_TRUE(fileSystem.IsAbsolutePath("/a"));
    EXPECT_TRUE(fileSystem.IsAbsolutePath("mem:/a"));
    EXPECT_FALSE(fileSystem.IsAbsolutePath("a"));
    // A tilde path can be expanded by ToAbsolutePath, yet it does not count as absolute itself.
    EXPECT_FALSE(fileSystem.IsAbsolutePath("~/a"));
    fileSystem.Unmount(&memory);
}

TEST_F(FileSystemMountTest, CurrentDirectoryIsCutAndTheOldOneReturned)
{
    FileSystem& fileSystem = *GetFileSystem();
    EXPECT_STREQ("", fileSystem.GetCurrentDirectory().c_str());
    EXPECT_STREQ("", fileSystem.SetCurrentDirectory("/first").c_str());
    // Each call returns the directory that was set before it. The 2000 characters are stored as
    // 1039, the same limit that entries have.
    EXPECT_STREQ("/first", fileSystem.SetCurrentDirectory(std::string(2000, 'c').c_str()).c_str());
    EXPECT_EQ(std::string(1039, 'c'), fileSystem.GetCurrentDirectory().c_str());
}

TEST_F(FileSystemMountTest, DeleteAndEnumerateGoThroughTheOwningHandler)
{
    FileSystem& fileSystem = *GetFileSystem();
    WriteFile("a", "1");
    std::filesystem::create_directory(PathTo("d"));
    WriteFile("d/b", "2");

    dynamic_array<FileEntryInfo> items(kMemFile);
    ASSERT_TRUE(fileSystem.Enumerate(FileEntry(m_Folder.c_str()), items, true, 0));
    // A set makes the comparison independent of the order in which the disk returns its items.
    std::set<std::string> paths;
    for (const FileEntryInfo& item : items)
        paths.insert(item.path);
    EXPECT_EQ((std::set<std::string>{PathTo("a"), PathTo("d"), PathTo("d/b")}), paths);

    EXPECT_TRUE(fileSystem.Delete(PathTo("d").c_str(), true));
    EXPECT_FALSE(std::filesystem::exists(PathTo("d")));
    // The second delete finds nothing at the path and reports that as a failure.
    EXPECT_FALSE(fileSystem.Delete(PathTo("d").c_str(), true));
}

TEST_F(FileSystemMountTest, MissingDataArchiveKeepsTheLocalHandlerAsRoot)
{
    FileSystem& fileSystem = *GetFileSystem();
    const std::string archive = PathTo("data.corva3d");
    // The capture has to exist before the mount call, since the message is written during it.
    LogCapture capture;
    const bool mounted = MountPlayerDataArchive(fileSystem, m_Folder.c_str(), archive.c_str());
    const std::string console = capture.Text();

    EXPECT_FALSE(mounted);
    EXPECT_EQ("Player data archive not found at `" + archive + "`, using local filesystem\n", console);
    EXPECT_EQ(fileSystem.GetLocalHandler(), fileSystem.GetRootHandler());
    EXPECT_EQ(nullptr, fileSystem.GetArchiveHandler());
    EXPECT_EQ(fileSystem.GetLocalHandler(), FileEntry(PathTo("x").c_str()).GetHandler());
}

TEST_F(FileSystemMountTest, ApplicationPathsComeFromTheBundle)
{
    FileSystem& fileSystem = *GetFileSystem();
    // The expected paths are built from the platform helpers because they depend on where the test
    // program runs. The contents path and the data folder are the bundle itself, while GetDataPath
    // lies one level below it.
    const std::string bundle = GetBundlePath();
    EXPECT_EQ(bundle, fileSystem.GetApplicationContentsPath().c_str());
    EXPECT_EQ(bundle, fileSystem.GetApplicationDataFolder().c_str());
    LocalFileSystemiPhone& local = *fileSystem.GetLocalHandler();
    EXPECT_EQ(bundle + "/Data", local.GetDataPath().c_str());
    EXPECT_EQ(bundle + "/Data/Managed", local.GetManagedPath().c_str());
    EXPECT_STREQ(GetLibraryFolder(), local.GetLibraryPath().c_str());
    EXPECT_STREQ(GetCachesFolder(), local.GetTemporaryCachePath().c_str());
    EXPECT_STREQ("", fileSystem.GetLastErrorText().c_str());
}
