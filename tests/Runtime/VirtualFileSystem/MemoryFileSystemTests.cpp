#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileData.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <set>
#include <string>
#include <vector>

namespace
{
class MemoryFileSystemTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        m_Memory = GetFileSystem()->GetMemoryHandler();
        ASSERT_TRUE(GetFileSystem()->Mount(m_Memory));
    }
    void TearDown() override
    {
        GetFileSystem()->Unmount(m_Memory);
        FileSystemTest::TearDown();
    }

    bool WriteText(const char* path, const std::string& text)
    {
        FileAccessor accessor;
        if (!accessor.Open(path, kFilePermissionWrite, 0))
            return false;
        uint64_t count = 0;
        return accessor.Write(text.size(), text.data(), &count) && count == text.size() && accessor.Close();
    }

    std::string ReadText(const char* path)
    {
        FileAccessor accessor;
        if (!accessor.Open(path, kFilePermissionRead, 0))
            return "<cannot open>";
        std::string text(size_t(accessor.Size()), '\0');
        uint64_t count = 0;
        accessor.Read(text.size(), text.data(), &count);
        text.resize(size_t(count));
        return text;
    }

    bool Create(const char* path, bool directory)
    {
        FileEntry entry(path);
        return directory ? entry.CreateDirectory() : entry.CreateFile();
    }

    std::set<std::string> List(const char* path, bool recursive, uint32_t filter = 0, bool* ok = nullptr)
    {
        dynamic_array<FileEntryInfo> items(kMemFile);
        const bool result = GetFileSystem()->Enumerate(FileEntry(path), items, recursive, filter);
        if (ok != nullptr)
            *ok = result;
        std::set<std::string> paths;
        for (const FileEntryInfo& item : items)
            paths.insert(item.path);
        return paths;
    }

    bool Exists(const char* path) { return FileEntry(path).Exists(); }

    MemoryFileSystem* m_Memory = nullptr;
};
} // namespace

TEST_F(MemoryFileSystemTest, KeysCutTheRootAndIgnoreCase)
{
    struct Case
    {
        const char* path;
        const char* key;
    } cases[] = {
        {"mem:/Dir/File.txt", "dir/file.txt"},
        {"mem:/dir/file.txt", "dir/file.txt"},
        {"dir/file.txt", "dir/file.txt"},
        {"mem:///Dir/", "dir"},
        {"/a/b", "a/b"},
        {"x/mem:/y", "y"},
        {"mem:/", ""},
        {"mem:", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.key, m_Memory->KeyOf(c.path).c_str()) << c.path;
}

TEST_F(MemoryFileSystemTest, OneNodeForEveryFormOfAPathAndNamesKeepTheirCase)
{
    ASSERT_TRUE(Create("mem:/dir", true));
    ASSERT_TRUE(WriteText("mem:/Dir/File.txt", "contents"));
    EXPECT_EQ("contents", ReadText("mem:/dir/file.txt"));
    FileEntry relative("dir/file.txt");
    EXPECT_TRUE(m_Memory->Exists(relative));
    EXPECT_EQ(8u, m_Memory->Size(relative));

    EXPECT_EQ((std::set<std::string>{"mem:/Dir/File.txt"}), List("mem:/dir", true));
    // Asked without the root, the names come without it.
    FileEntry directory("dir");
    dynamic_array<FileEntryInfo> items(kMemFile);
    uint64_t word = 0;
    ASSERT_TRUE(m_Memory->Enumerate(directory, items, true, &word, 0));
    ASSERT_EQ(1u, items.size());
    EXPECT_STREQ("Dir/File.txt", items[0].path);
    EXPECT_FALSE(items[0].isDirectory);
    EXPECT_FALSE(items[0].isHidden);
}

TEST_F(MemoryFileSystemTest, FilesNeedNoParentDirectories)
{
    ASSERT_TRUE(Create("mem:/a/b/c", false));
    EXPECT_TRUE(List("mem:/", false).empty());
    EXPECT_EQ((std::set<std::string>{"mem:/a/b/c"}), List("mem:/", true));
    bool ok = true;
    List("mem:/a", true, 0, &ok);
    EXPECT_FALSE(ok);

    ASSERT_TRUE(Create("mem:/a", true));
    EXPECT_EQ((std::set<std::string>{"mem:/a"}), List("mem:/", false));
    EXPECT_TRUE(List("mem:/a", false).empty());
    EXPECT_EQ((std::set<std::string>{"mem:/a/b/c"}), List("mem:/a", true));
    EXPECT_FALSE(Create("mem:/a", true));
    EXPECT_FALSE(Create("mem:/a/b/c", false));
}

TEST_F(MemoryFileSystemTest, EnumerateSkipsSiblingsSharingThePrefixAndFilters)
{
    for (const char* path : {"mem:/a/x", "mem:/a/y.TMP", "mem:/a-b", "mem:/a.c", "mem:/ab"})
        ASSERT_TRUE(Create(path, false));
    ASSERT_TRUE(Create("mem:/a", true));
    ASSERT_TRUE(Create("mem:/a/d.tmp", true));
    EXPECT_EQ((std::set<std::string>{"mem:/a/x", "mem:/a/y.TMP", "mem:/a/d.tmp"}), List("mem:/a", false));
    EXPECT_EQ((std::set<std::string>{"mem:/a/x", "mem:/a/d.tmp"}), List("mem:/a", false, kEnumerateSkipTmpFiles));
    EXPECT_EQ((std::set<std::string>{"mem:/a/d.tmp"}), List("mem:/a", false, kEnumerateSkipVisibleFiles));
}

// The root put before a long name can push a record past 1039 characters;
// cut, it would name the node whose name is that record's prefix.
TEST_F(MemoryFileSystemTest, NamesThatDoNotFitARecordAreLeftOut)
{
    const std::string longName(kFileEntryMaxPathLength, 'n');
    const std::string prefixName(kFileEntryMaxPathLength - 5, 'n');
    m_Memory->CreateNode(longName.c_str(), false);
    m_Memory->CreateNode(prefixName.c_str(), false);

    struct Case
    {
        const char* path;
        std::vector<std::string> expected;
    } cases[] = {
        {"mem:/", {"mem:/" + prefixName}},
        {"", {prefixName, longName}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<FileEntryInfo> items(kMemFile);
        FileEntry directory(c.path);
        uint64_t word = 0;
        ASSERT_TRUE(m_Memory->Enumerate(directory, items, true, &word, 0)) << c.path;
        std::vector<std::string> paths;
        for (const FileEntryInfo& item : items)
            paths.push_back(item.path);
        EXPECT_EQ(c.expected, paths) << c.path;
    }
}

// Records carry the length Size() answers; a whole-file read goes through
// the handler's own open.
TEST_F(MemoryFileSystemTest, RecordsCarryTheLengthAndWholeFilesReadBack)
{
    ASSERT_TRUE(Create("mem:/r", true));
    ASSERT_TRUE(Create("mem:/r/d", true));
    ASSERT_TRUE(WriteText("mem:/r/five", "12345"));
    ASSERT_TRUE(WriteText("mem:/r/big", std::string(20000, 'b')));
    ASSERT_TRUE(Create("mem:/r/empty", false));

    struct Case
    {
        const char* path;
        uint64_t size;
        std::string contents; // the directory has none to read
    } cases[] = {
        {"mem:/r/d", 0, ""},
        {"mem:/r/five", 5, "12345"},
        {"mem:/r/big", 20000, std::string(20000, 'b')},
        {"mem:/r/empty", 0, ""},
    };
    dynamic_array<FileEntryInfo> items(kMemFile);
    ASSERT_TRUE(GetFileSystem()->Enumerate(FileEntry("mem:/r"), items, false, 0));
    ASSERT_EQ(std::size(cases), items.size());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const FileEntryInfo* found = nullptr;
        for (const FileEntryInfo& item : items)
            if (std::string(item.path) == c.path)
                found = &item;
        ASSERT_NE(nullptr, found);
        FileEntry entry(c.path);
        EXPECT_EQ(c.size, found->size);
        EXPECT_EQ(entry.Size(), found->size);
        if (found->isDirectory)
            continue;
        core::string out("stale");
        EXPECT_TRUE(entry.ReadWholeFile(out));
        EXPECT_EQ(c.contents, std::string(out.c_str(), out.size()));
    }

    core::string out("stale");
    EXPECT_FALSE(FileEntry("mem:/r/missing").ReadWholeFile(out));
    EXPECT_TRUE(out.empty());
    // A file open for writing does not open for reading.
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/r/five", kFilePermissionReadWrite, 0));
    EXPECT_FALSE(FileEntry("mem:/r/five").ReadWholeFile(out));
}

TEST_F(MemoryFileSystemTest, DeleteDirectories)
{
    for (const char* path : {"mem:/a-b", "mem:/ab"})
        ASSERT_TRUE(Create(path, false));
    ASSERT_TRUE(Create("mem:/a", true));
    EXPECT_TRUE(FileEntry("mem:/a").Delete(false));
    EXPECT_FALSE(Exists("mem:/a"));
    EXPECT_TRUE(Exists("mem:/a-b"));

    ASSERT_TRUE(Create("mem:/a", true));
    ASSERT_TRUE(Create("mem:/a/x", false));
    ASSERT_TRUE(Create("mem:/a/y/z", false));
    EXPECT_FALSE(FileEntry("mem:/a").Delete(false));
    EXPECT_TRUE(Exists("mem:/a"));
    EXPECT_TRUE(Exists("mem:/a/x"));

    EXPECT_TRUE(FileEntry("mem:/a").Delete(true));
    for (const char* path : {"mem:/a", "mem:/a/x", "mem:/a/y/z"})
        EXPECT_FALSE(Exists(path)) << path;
    EXPECT_TRUE(Exists("mem:/ab"));
    EXPECT_TRUE(Exists("mem:/a-b"));

    EXPECT_FALSE(FileEntry("mem:/").Delete(true));
    EXPECT_FALSE(FileEntry("mem:/missing").Delete(true));
    FileEntry file("mem:/ab");
    EXPECT_FALSE(m_Memory->DeleteRecursive(file));
}

TEST_F(MemoryFileSystemTest, CopiedContentsAreClonedBeforeEitherSideIsWritten)
{
    ASSERT_TRUE(WriteText("mem:/x", "original"));
    FileEntry x("mem:/x");
    FileEntry y("mem:/y");
    ASSERT_TRUE(m_Memory->Copy(x, y));
    EXPECT_EQ("original", ReadText("mem:/y"));

    ASSERT_TRUE(WriteText("mem:/y", "changed copy"));
    EXPECT_EQ("original", ReadText("mem:/x"));
    EXPECT_EQ("changed copy", ReadText("mem:/y"));

    FileEntry z("mem:/z");
    ASSERT_TRUE(m_Memory->Copy(x, z));
    ASSERT_TRUE(WriteText("mem:/x", "changed source"));
    EXPECT_EQ("original", ReadText("mem:/z"));
    EXPECT_EQ("changed source", ReadText("mem:/x"));

    // Both sides can still be opened for writing afterwards.
    EXPECT_TRUE(WriteText("mem:/x", "again"));
    EXPECT_TRUE(WriteText("mem:/z", "again"));
}

TEST_F(MemoryFileSystemTest, CopyRefusals)
{
    ASSERT_TRUE(Create("mem:/dir", true));
    FileEntry directory("mem:/dir");
    FileEntry missing("mem:/missing");
    FileEntry target("mem:/target");
    EXPECT_FALSE(m_Memory->Copy(directory, target));
    EXPECT_FALSE(m_Memory->Copy(missing, target));

    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/busy", kFilePermissionWrite, 0));
    FileEntry busy("mem:/busy");
    EXPECT_FALSE(m_Memory->Copy(busy, target));
    EXPECT_FALSE(Exists("mem:/target"));
}

TEST_F(MemoryFileSystemTest, OpenStates)
{
    FileAccessor missing;
    EXPECT_FALSE(missing.Open("mem:/none", kFilePermissionRead, 0));
    EXPECT_EQ(kFileErrorFailed, missing.GetEntry().GetError());

    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/f", kFilePermissionWrite, 0));
    EXPECT_EQ(m_Memory, writer.GetEntry().GetHandler());
    EXPECT_TRUE(FileEntry("mem:/f").IsLocked());
    FileAccessor second;
    EXPECT_FALSE(second.Open("mem:/f", kFilePermissionWrite, 0));
    EXPECT_EQ(kFileErrorFailed, second.GetEntry().GetError());
    FileAccessor reader;
    EXPECT_FALSE(reader.Open("mem:/f", kFilePermissionRead, 0));
    uint64_t count = 0;
    ASSERT_TRUE(writer.Write(3, "abc", &count));
    ASSERT_TRUE(writer.Close());
    EXPECT_FALSE(FileEntry("mem:/f").IsLocked());

    // A file open for reading may still be opened for writing.
    ASSERT_TRUE(reader.Open("mem:/f", kFilePermissionRead, 0));
    FileAccessor appender;
    ASSERT_TRUE(appender.Open("mem:/f", kFilePermissionAppend, 0));
    ASSERT_TRUE(appender.Write(2, "de", &count));
    EXPECT_EQ(5u, reader.Size());
    char text[6] = {};
    ASSERT_TRUE(reader.Read(5, text, &count));
    EXPECT_STREQ("abcde", text);
    appender.Close();
    reader.Close();

    // A directory opens for reading as an empty file but not for writing.
    ASSERT_TRUE(Create("mem:/d", true));
    FileAccessor directoryReader;
    ASSERT_TRUE(directoryReader.Open("mem:/d", kFilePermissionRead, 0));
    EXPECT_EQ(0u, directoryReader.Size());
    FileAccessor directoryWriter;
    EXPECT_FALSE(directoryWriter.Open("mem:/d", kFilePermissionWrite, 0));
    FileAccessor badPermission;
    EXPECT_FALSE(badPermission.Open("mem:/f", 7, 0));
}

TEST_F(MemoryFileSystemTest, OpenFilesOutliveTheirNode)
{
    ASSERT_TRUE(WriteText("mem:/f", "still here"));
    FileAccessor reader;
    ASSERT_TRUE(reader.Open("mem:/f", kFilePermissionRead, 0));
    ASSERT_TRUE(FileEntry("mem:/f").Delete(false));
    char text[11] = {};
    uint64_t count = 0;
    ASSERT_TRUE(reader.Read(10, text, &count));
    EXPECT_STREQ("still here", text);
    EXPECT_TRUE(reader.Close());
}

TEST_F(MemoryFileSystemTest, MoveFilesAndDirectories)
{
    ASSERT_TRUE(WriteText("mem:/Src/A.txt", "a"));
    ASSERT_TRUE(WriteText("mem:/src/sub/b", "b"));
    ASSERT_TRUE(Create("mem:/src", true));
    ASSERT_TRUE(Create("mem:/src/sub", true));
    FileEntry flagged("mem:/src/sub/b");
    ASSERT_TRUE(m_Memory->SetFileFlags(flagged, 0, kFileFlagMarked));

    FileEntry from("mem:/src");
    FileEntry to("mem:/dst");
    ASSERT_TRUE(m_Memory->Move(from, to));
    EXPECT_FALSE(Exists("mem:/src"));
    EXPECT_FALSE(Exists("mem:/src/a.txt"));
    EXPECT_EQ("a", ReadText("mem:/dst/A.txt"));
    EXPECT_EQ("b", ReadText("mem:/dst/sub/b"));
    EXPECT_TRUE(FileEntry("mem:/dst").IsDirectory());
    FileEntry movedFlagged("mem:/dst/sub/b");
    EXPECT_TRUE(m_Memory->IsFlagged(movedFlagged));
    EXPECT_EQ((std::set<std::string>{"mem:/dst/A.txt", "mem:/dst/sub", "mem:/dst/sub/b"}), List("mem:/dst", true));

    // Onto an existing file: replaced. Onto a directory: refused.
    ASSERT_TRUE(WriteText("mem:/old", "old"));
    FileEntry file("mem:/dst/A.txt");
    FileEntry old("mem:/old");
    ASSERT_TRUE(m_Memory->Move(file, old));
    EXPECT_EQ("a", ReadText("mem:/old"));
    ASSERT_TRUE(Create("mem:/other", true));
    FileEntry directory("mem:/dst");
    FileEntry other("mem:/other");
    EXPECT_FALSE(m_Memory->Move(directory, other));
    EXPECT_TRUE(Exists("mem:/dst/sub/b"));

    // Not into itself, not the root, not from nowhere.
    FileEntry inside("mem:/dst/sub/deeper");
    EXPECT_FALSE(m_Memory->Move(directory, inside));
    EXPECT_TRUE(Exists("mem:/dst/sub/b"));
    FileEntry root("mem:/");
    EXPECT_FALSE(m_Memory->Move(root, other));
    FileEntry missing("mem:/missing");
    EXPECT_FALSE(m_Memory->Move(missing, old));
    EXPECT_FALSE(m_Memory->Move(old, old));
}

TEST_F(MemoryFileSystemTest, MoveRespectsFilesOpenForWriting)
{
    ASSERT_TRUE(Create("mem:/dir", true));
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/dir/busy", kFilePermissionWrite, 0));
    FileEntry directory("mem:/dir");
    FileEntry elsewhere("mem:/elsewhere");
    EXPECT_FALSE(m_Memory->Move(directory, elsewhere));
    EXPECT_TRUE(Exists("mem:/dir/busy"));

    // The open file itself may be moved, but nothing may be moved onto it.
    FileEntry busy("mem:/dir/busy");
    ASSERT_TRUE(WriteText("mem:/spare", "s"));
    FileEntry spare("mem:/spare");
    EXPECT_FALSE(m_Memory->Move(spare, busy));
    FileEntry moved("mem:/moved");
    EXPECT_TRUE(m_Memory->Move(busy, moved));
    uint64_t count = 0;
    EXPECT_TRUE(writer.Write(2, "ok", &count));
    writer.Close();
}

TEST_F(MemoryFileSystemTest, QueriesAndFixedAnswers)
{
    ASSERT_TRUE(Create("mem:/dir", true));
    ASSERT_TRUE(WriteText("mem:/dir/f", "x"));
    FileEntry file("mem:/dir/f");
    FileEntry directory("mem:/dir");

    core::string parent;
    EXPECT_TRUE(m_Memory->GetParentDirectory("mem:/dir/f", parent));
    EXPECT_STREQ("mem:/dir", parent.c_str());
    EXPECT_FALSE(m_Memory->GetParentDirectory("mem:/nodir/f", parent));
    EXPECT_TRUE(m_Memory->GetParentDirectory("mem:/dir", parent));

    EXPECT_FALSE(m_Memory->IsFlagged(file));
    EXPECT_TRUE(m_Memory->SetFileFlags(file, 0, kFileFlagMarked | 1));
    EXPECT_TRUE(m_Memory->IsFlagged(file));
    EXPECT_TRUE(m_Memory->SetFileFlags(file, kFileFlagMarked, 0));
    EXPECT_FALSE(m_Memory->IsFlagged(file));
    FileEntry missing("mem:/missing");
    EXPECT_FALSE(m_Memory->SetFileFlags(missing, 0, 4));

    EXPECT_TRUE(m_Memory->IsDirectory(directory));
    EXPECT_FALSE(m_Memory->IsDirectory(file));
    EXPECT_FALSE(m_Memory->IsSymLink(file));
    EXPECT_EQ(0, m_Memory->GetModifiedTime(file));
    EXPECT_FALSE(m_Memory->Lock(file, kFileLockExclusive));
    EXPECT_FALSE(m_Memory->Touch(file));
    FileEntry resolved;
    EXPECT_FALSE(m_Memory->ResolveRealPath(file, resolved));
    EXPECT_FALSE(m_Memory->ExistsUnlessFlagged(file, 0));
    EXPECT_TRUE(m_Memory->OwnsPath("x/mem:/y"));
    EXPECT_FALSE(m_Memory->OwnsPath("/tmp/y"));
    EXPECT_TRUE(m_Memory->IsAbsolutePath("mem:/y"));
    EXPECT_FALSE(m_Memory->IsAbsolutePath("/mem:/y"));
    EXPECT_STREQ("mem:/y", m_Memory->ToAbsolutePath("y").c_str());
    EXPECT_EQ(nullptr, m_Memory->UnsupportedQuery(file));
    EXPECT_EQ(kFileErrorNotSupported, file.GetError());
}
