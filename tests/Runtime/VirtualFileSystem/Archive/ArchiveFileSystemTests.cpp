/*
 * Mounts a small archive in a file system and checks path lookup, listing, reading, refused
 * operations and lifetimes. SetUp writes the archive to the scratch folder and mounts it under the
 * "Data" prefix; Entry then binds a path straight to that file system, bypassing the global choice
 * of handler. Tests either call the file system with such an entry or open it through FileAccessor
 * and compare the contents with ReadAll. The expected sizes and listings all derive from the tree
 * built in SetUp, so a change there affects most of the tests.
 */
#include "Runtime/VirtualFileSystem/Archive/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveReadFile.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/Archive/ArchiveTestSupport.h"

#include <cstdio>
#include <map>
#include <set>

namespace
{
// Returns a marker instead of asserting, so a failed read shows up in the caller's comparison. A
// short read shrinks the string to the bytes that arrived.
std::string ReadAll(FileAccessor& file)
{
    std::string out(size_t(file.Size()), '\0');
    uint64_t count = 0;
    if (!file.ReadAt(0, out.size(), out.data(), &count))
        return "<failed>";
    out.resize(size_t(count));
    return out;
}
} // namespace

// An archive of a small tree mounted in a file system whose prefix is the
// scratch folder's "Data" folder.
class ArchiveFileSystemTest : public ArchiveTest
{
protected:
    // Builds the tree that the other tests take their expected values from.
    void SetUp() override
    {
        ArchiveTest::SetUp();
        ArchiveWriterOptions options;
        // Small blocks make the 1000-byte file span at least 16 of them, so reading it crosses
        // many block borders.
        options.blockSize = 64;
        ArchiveWriter writer(options);
        writer.AddDirectory("D");
        writer.AddFile("D/a", std::string("alpha"), kArchiveNodeSerializedFile);
        writer.AddFile("D/b", std::string("bravo!"));
        writer.AddDirectory("D/sub");
        writer.AddFile("D/sub/c", std::string("charlie"));
        // This name and the next begin with "D" without being inside it. In byte order "-" comes
        // before "/" and "0" after it, so the two sort on either side of the keys under "D/" and
        // would expose a sloppy prefix match.
        writer.AddFile("D0", std::string("zero"));
        writer.AddFile("D-x", std::string("dash"));
        writer.AddFile("globalgamemanagers", MakeCompressibleBytes(1000, 1));
        m_Archive = PathTo("data.corva3d");
        std::string error;
        ASSERT_TRUE(writer.WriteToFile(m_Archive, &error)) << error;
        m_Prefix = PathTo("Data");
        // The prefix is passed with a trailing "/", while GetBasePrefix gives it back without one.
        m_FileSystem.reset(CORVA_NEW(ArchiveFileSystem, kMemFile)((m_Prefix + "/").c_str()));
        // A null mount point adds nothing, so the keys are exactly the names given to the writer.
        ASSERT_TRUE(m_FileSystem->MountArchive(m_Archive.c_str(), nullptr));
    }

    void TearDown() override
    {
        // The file system lets go of the archive before the base fixture tears down.
        m_FileSystem.reset();
        ArchiveTest::TearDown();
    }

    // An entry bound to the archive file system, whatever the process-wide
    // file system would choose.
    FileEntry Entry(const std::string& path)
    {
        FileEntry entry(path.c_str());
        m_FileSystem->Bind(entry);
        return entry;
    }

    // Returns the listed paths as a set, with " dir" appended to directories, so the order of the
    // listing does not matter. The ok pointer may be null when a test has no interest in the
    // result flag.
    std::set<std::string> EnumeratePaths(const std::string& path, bool recursive, uint32_t filter = 0,
                                         bool* ok = nullptr)
    {
        FileEntry entry = Entry(path);
        dynamic_array<FileEntryInfo> items;
        uint64_t word = 0;
        const bool result = m_FileSystem->Enumerate(entry, items, recursive, &word, filter);
        if (ok != nullptr)
            *ok = result;
        std::set<std::string> paths;
        for (const FileEntryInfo& item : items)
            paths.insert(std::string(item.path) + (item.isDirectory ? " dir" : ""));
        return paths;
    }

    struct Delete
    {
        // The object comes from CORVA_NEW with kMemFile, so it has to go back through CORVA_DELETE
        // with the same label; the default deleter of unique_ptr would use plain delete.
        void operator()(ArchiveFileSystem* fileSystem) const { CORVA_DELETE(fileSystem, kMemFile); }
    };
    std::unique_ptr<ArchiveFileSystem, Delete> m_FileSystem;
    std::string m_Archive;
    std::string m_Prefix;
};

// The second form has no separator and reads "DataD/b", yet it resolves as well. The last form
// names a place beside the archive, outside the prefix.
TEST_F(ArchiveFileSystemTest, PathsOfEveryFormFindTheSameNode)
{
    EXPECT_STREQ(m_Prefix.c_str(), m_FileSystem->GetBasePrefix().c_str());
    const std::string forms[] = {
        m_Prefix + "/D/b", // prefix, "/" and the key
        m_Prefix + "D/b",  // prefix directly followed by the key
        "D/b",             // the key alone
        "/D/b",            // one leading "/"
        PathTo("D/b"),     // under the archive's folder
    };
    for (const std::string& path : forms)
    {
        SCOPED_TRACE(path);
        FileEntry entry = Entry(path);
        EXPECT_TRUE(m_FileSystem->Exists(entry));
        EXPECT_EQ(6u, m_FileSystem->Size(entry));
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFilePermissionRead, 0));
        EXPECT_EQ("bravo!", ReadAll(file));
        EXPECT_TRUE(file.Close());
    }
    FileEntry missing = Entry(m_Prefix + "/D/nothing");
    EXPECT_FALSE(m_FileSystem->Exists(missing));
    // A missing node reports size 0, so a caller needs Exists to tell it from an empty file.
    EXPECT_EQ(0u, m_FileSystem->Size(missing));
}

// Two places are owned: the prefix and the folder that holds the archive. Operations that would
// change the archive return false, and an unsupported one leaves its error on the entry it was
// called with.
TEST_F(ArchiveFileSystemTest, PathQueries)
{
    EXPECT_STREQ("Archive", m_FileSystem->GetName());
    EXPECT_TRUE(m_FileSystem->OwnsPath((m_Prefix + "/anything").c_str()));
    EXPECT_TRUE(m_FileSystem->OwnsPath(PathTo("beside-the-archive").c_str()));
    EXPECT_FALSE(m_FileSystem->OwnsPath("/elsewhere/D"));
    EXPECT_TRUE(m_FileSystem->IsAbsolutePath((m_Prefix + "/D").c_str()));
    EXPECT_FALSE(m_FileSystem->IsAbsolutePath("D"));
    EXPECT_STREQ((m_Prefix + "/D/a").c_str(), m_FileSystem->ToAbsolutePath("D/a").c_str());
    // The whole key comes back here, not just "a".
    EXPECT_STREQ("D/a", m_FileSystem->GetLastPathComponent("D/a"));

    FileEntry directory = Entry("D/sub");
    FileEntry file = Entry("D/sub/c");
    EXPECT_TRUE(m_FileSystem->IsDirectory(directory));
    EXPECT_FALSE(m_FileSystem->IsDirectory(file));
    core::string parent;
    EXPECT_TRUE(m_FileSystem->GetParentDirectory("D/sub/c", parent));
    EXPECT_STREQ("D/sub", parent.c_str());
    // A key at the top level has no parent, which is reported as false.
    EXPECT_FALSE(m_FileSystem->GetParentDirectory("D0", parent));

    FileEntry other = Entry("D/moved");
    EXPECT_FALSE(m_FileSystem->Move(file, other));
    EXPECT_EQ(kFileErrorNotSupported, file.GetError());
    EXPECT_EQ(nullptr, m_FileSystem->UnsupportedQuery(directory));
    EXPECT_EQ(kFileErrorNotSupported, directory.GetError());
    EXPECT_FALSE(m_FileSystem->Delete(file, false));
    EXPECT_FALSE(m_FileSystem->CreateFile(other));
    EXPECT_EQ(0, m_FileSystem->GetModifiedTime(file));
}

// A trailing "/" makes no difference, and an empty path lists the root. Skipping visible files
// leaves the directories and the reverse leaves the files; the filters for hidden items remove
// nothing, as no item in this tree is hidden.
TEST_F(ArchiveFileSystemTest, EnumerationListsTheKeysBelowADirectoryNode)
{
    const struct
    {
        const char* path;
        bool recursive;
        uint32_t filter;
        std::set<std::string> expected;
    } cases[] = {
        {"D", false, 0, {"D/a", "D/b", "D/sub dir"}},
        {"D/", false, 0, {"D/a", "D/b", "D/sub dir"}},
        {"D", true, 0, {"D/a", "D/b", "D/sub dir", "D/sub/c"}},
        {"", false, 0, {"D dir", "D0", "D-x", "globalgamemanagers"}},
        {"", true, kEnumerateSkipVisibleFiles, {"D dir", "D/sub dir"}},
        {"D", true, kEnumerateSkipVisibleDirectories, {"D/a", "D/b", "D/sub/c"}},
        {"D", false, kEnumerateSkipHiddenFiles | kEnumerateSkipHiddenDirectories, {"D/a", "D/b", "D/sub dir"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + (c.recursive ? " recursive" : ""));
        bool ok = false;
        EXPECT_EQ(c.expected, EnumeratePaths(c.path, c.recursive, c.filter, &ok));
        EXPECT_TRUE(ok);
    }
    // Starts as true so that the failure has to be written by the call: a missing directory gives
    // an empty list and false, unlike an empty result that succeeded.
    bool ok = true;
    EXPECT_TRUE(EnumeratePaths("D/nothing", true, 0, &ok).empty());
    EXPECT_FALSE(ok);

    // An absolute path lists the items under the archive's folder.
    EXPECT_EQ((std::set<std::string>{PathTo("D/sub/c")}), EnumeratePaths(m_Prefix + "/D/sub", false));
}

TEST_F(ArchiveFileSystemTest, RecordsCarryTheNodeLengthAndWholeFilesReadThroughTheArchive)
{
    FileEntry directory = Entry("D");
    dynamic_array<FileEntryInfo> items;
    uint64_t word = 0;
    ASSERT_TRUE(m_FileSystem->Enumerate(directory, items, true, &word, 0));
    std::map<std::string, uint64_t> sizes;
    for (const FileEntryInfo& item : items)
    {
        // The listed path is itself a valid key, so it can be bound again and its size compared
        // with the record.
        FileEntry entry = Entry(item.path);
        EXPECT_EQ(m_FileSystem->Size(entry), item.size) << item.path;
        sizes[item.path] = item.size;
    }
    EXPECT_EQ(5u, sizes["D/a"]);
    EXPECT_EQ(6u, sizes["D/b"]);
    EXPECT_EQ(7u, sizes["D/sub/c"]);

    // The same arguments as in SetUp produce the same bytes, which makes this the expected
    // contents of the large file.
    const std::vector<uint8_t> many = MakeCompressibleBytes(1000, 1);
    struct Case
    {
        std::string path;
        bool reads;
        std::string contents;
    } cases[] = {
        {"D/b", true, "bravo!"},
        {m_Prefix + "/D/sub/c", true, "charlie"},
        // Many blocks, compressed.
        {"globalgamemanagers", true, std::string(many.begin(), many.end())},
        {"D/none", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        FileEntry entry = Entry(c.path);
        // The old contents must not survive: for the missing file the expected result is false and
        // an empty string.
        core::string out("stale");
        EXPECT_EQ(c.reads, entry.ReadWholeFile(out));
        EXPECT_EQ(c.contents, std::string(out.c_str(), out.size()));
    }
}

// Follows one position through the six bytes of "bravo!". The order of the calls matters, as the
// checks build on the position left by the step before.
TEST_F(ArchiveFileSystemTest, ReadFilesSeekAndReadWithinTheirNode)
{
    FileEntry entry = Entry("D/b");
    ASSERT_TRUE(m_FileSystem->Open(entry, kFilePermissionRead, 0));
    EXPECT_EQ(m_FileSystem.get(), entry.GetHandler());
    EXPECT_EQ(m_FileSystem.get(), entry.GetAccessorHandler());
    char buffer[16] = {};
    uint64_t count = 0;

    // A seek to the size itself is refused, although a read may leave the position there, as
    // happens a few steps on.
    EXPECT_FALSE(m_FileSystem->Seek(entry, 6, kFileSeekBegin)); // exactly its size
    // An offset from the end counts backwards: 6 - 1 = 5.
    EXPECT_TRUE(m_FileSystem->Seek(entry, 1, kFileSeekEnd));    // the last byte
    EXPECT_EQ(5u, m_FileSystem->Position(entry));
    // Asks for 16 bytes with one left; the read succeeds and the count tells how much arrived.
    ASSERT_TRUE(m_FileSystem->Read(entry, sizeof(buffer), buffer, &count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ('!', buffer[0]);
    EXPECT_EQ(6u, m_FileSystem->Position(entry));
    EXPECT_TRUE(m_FileSystem->Seek(entry, 2, kFileSeekBegin));
    EXPECT_TRUE(m_FileSystem->Seek(entry, 1, kFileSeekCurrent));
    // The position is 2 + 1 = 3, so -4 would lead to -1. The seek fails and leaves the position at
    // 3.
    EXPECT_FALSE(m_FileSystem->Seek(entry, -4, kFileSeekCurrent));
    EXPECT_EQ(3u, m_FileSystem->Position(entry));

    // At the end of the node: nothing, successfully; past it: a failure.
    count = 99;
    // The count is set to 99 beforehand to show that a read of nothing still writes 0 to it.
    EXPECT_TRUE(m_FileSystem->ReadAt(entry, 6, 4, buffer, &count));
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(m_FileSystem->ReadAt(entry, 7, 4, buffer, &count));
    EXPECT_TRUE(m_FileSystem->ReadAt(entry, 1, 3, buffer, &count));
    EXPECT_EQ(std::string("rav"), std::string(buffer, size_t(count)));
    // ReadAt moves the position too, to the end of what it read: 1 + 3 = 4.
    EXPECT_EQ(4u, m_FileSystem->Position(entry));

    EXPECT_FALSE(m_FileSystem->Write(entry, 1, "x", &count));
    EXPECT_FALSE(m_FileSystem->SetLength(entry, 0));
    EXPECT_EQ(6u, m_FileSystem->Size(entry));
    // Closing detaches the open file from the entry, so a second close and a further read fail.
    EXPECT_TRUE(m_FileSystem->Close(entry));
    EXPECT_EQ(nullptr, entry.GetOpenFile());
    EXPECT_FALSE(m_FileSystem->Close(entry));
    EXPECT_FALSE(m_FileSystem->Read(entry, 1, buffer, &count));
}

// A refused open returns false without setting an error, both for a write mode and for a missing
// node, so callers cannot learn the reason from the entry.
TEST_F(ArchiveFileSystemTest, OnlyExistingNodesOpenAndOnlyForReading)
{
    for (int32_t permission : {kFilePermissionWrite, kFilePermissionReadWrite, kFilePermissionAppend})
    {
        FileEntry entry = Entry("D/a");
        EXPECT_FALSE(m_FileSystem->Open(entry, permission, 0)) << permission;
        EXPECT_EQ(kFileErrorNone, entry.GetError());
    }
    FileEntry missing = Entry("D/none");
    EXPECT_FALSE(m_FileSystem->Open(missing, kFilePermissionRead, 0));
    EXPECT_EQ(kFileErrorNone, missing.GetError());
}

// Mounting has already read the directory, so the node is still known when the archive is moved
// away. Opening it fails because that step opens the archive file by its path.
TEST_F(ArchiveFileSystemTest, ANodeOfAnArchiveThatCannotBeOpenedDoesNotOpen)
{
    ASSERT_EQ(0, std::rename(m_Archive.c_str(), (m_Archive + ".away").c_str()));
    FileEntry entry = Entry("D/a");
    {
        LogCapture capture;
        EXPECT_FALSE(m_FileSystem->Open(entry, kFilePermissionRead, 0));
        EXPECT_NE(std::string::npos, capture.Text().find("Unable to open archive file: " + m_Archive));
    }
    EXPECT_EQ(nullptr, entry.GetOpenFile());

    // Once the archive is back, the next open tries the file again.
    ASSERT_EQ(0, std::rename((m_Archive + ".away").c_str(), m_Archive.c_str()));
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry("D/a"), kFilePermissionRead, 0));
    EXPECT_EQ("alpha", ReadAll(file));
}

// A repeated mount of the same archive is refused silently, while unreadable or missing files are
// logged. In none of the cases do new keys appear, and the first mount keeps working.
TEST_F(ArchiveFileSystemTest, MountingFailuresChangeNothing)
{
    {
        LogCapture capture;
        EXPECT_FALSE(m_FileSystem->MountArchive(m_Archive.c_str(), "again/"));
        EXPECT_TRUE(capture.lines.empty()) << capture.Text();
    }
    // The length of 17 is given explicitly, 12 + 1 + 4, because the text would otherwise end at
    // the embedded zero.
    const std::string garbage = WriteFile("garbage.corva3d", std::string("NotAnArchive\0junk", 17));
    {
        LogCapture capture;
        EXPECT_FALSE(m_FileSystem->MountArchive(garbage.c_str(), nullptr));
        EXPECT_NE(std::string::npos, capture.Text().find("Unable to read header from archive file: " + garbage));
    }
    {
        LogCapture capture;
        const std::string missing = PathTo("missing.corva3d");
        EXPECT_FALSE(m_FileSystem->MountArchive(missing.c_str(), nullptr));
        EXPECT_NE(std::string::npos, capture.Text().find("Unable to open archive file: " + missing));
    }
    FileEntry again = Entry("again/D/a");
    EXPECT_FALSE(m_FileSystem->Exists(again));
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry("D/a"), kFilePermissionRead, 0));
    EXPECT_EQ("alpha", ReadAll(file));
}

// The mount point is put in front of the key as it stands, so it has to bring its own "/":
// "extra/" and "inner.txt" become "extra/inner.txt". The bare name is then not a key.
TEST_F(ArchiveFileSystemTest, AMountPointPrefixesTheKeysOfItsArchive)
{
    ArchiveWriter writer;
    writer.AddFile("inner.txt", std::string("inside"));
    const std::string second = PathTo("second.corva3d");
    ASSERT_TRUE(writer.WriteToFile(second));
    ASSERT_TRUE(m_FileSystem->MountArchive(second.c_str(), "extra/"));
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry(m_Prefix + "/extra/inner.txt"), kFilePermissionRead, 0));
    EXPECT_EQ("inside", ReadAll(file));
    FileEntry bare = Entry("inner.txt");
    EXPECT_FALSE(m_FileSystem->Exists(bare));
}

// The entry goes out of scope without closing the file, so the test holds the file object and has
// to close and delete it itself.
TEST_F(ArchiveFileSystemTest, OpenFilesOutliveTheFileSystem)
{
    ArchiveReadFile* file = nullptr;
    {
        FileEntry entry = Entry("globalgamemanagers");
        ASSERT_TRUE(m_FileSystem->Open(entry, kFilePermissionRead, 0));
        // The cast relies on Open of this file system storing an ArchiveReadFile in the entry.
        file = static_cast<ArchiveReadFile*>(entry.GetOpenFile());
    }
    m_FileSystem.reset();

    // The open file's reference keeps the storage, and its file, alive.
    EXPECT_TRUE(file->IsOpen());
    const std::vector<uint8_t> expected = MakeCompressibleBytes(1000, 1);
    std::vector<uint8_t> bytes(expected.size());
    uint64_t count = 0;
    ASSERT_TRUE(file->Read(bytes.size(), bytes.data(), &count));
    EXPECT_EQ(expected.size(), count);
    EXPECT_EQ(expected, bytes);
    // Close ends reading but does not free the object; the CORVA_DELETE at the end does, with the
    // kMemFile label.
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->IsOpen());
    EXPECT_FALSE(file->Read(1, bytes.data(), &count));
    CORVA_DELETE(file, kMemFile);
}
