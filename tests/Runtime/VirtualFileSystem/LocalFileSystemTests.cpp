/*
 * Tests the local disk handler against real files: open modes, positioned reads and writes, locks,
 * copying, listing, times, deletion and the folders derived from HOME. Expected results are mostly
 * set up or checked with the standard library and POSIX calls, so the handler is compared with
 * something other than itself. Tests that change process-wide state, such as HOME or a mounted
 * handler, put it back before they end. Several tables run their rows on the same file, and there
 * each row starts from what the row before it left.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace
{
class LocalFileSystemTest : public FileSystemTest
{
protected:
    // Gives the plain POSIX interface of the file system's local handler; virtual calls still
    // reach the derived handler behind it.
    LocalFileSystemPosix& Local() { return *GetFileSystem()->GetLocalHandler(); }

    // Lists a directory by calling the handler directly and copies the records out of the engine's
    // array. The optional ok receives the result of the call, which tells an empty directory from
    // one that could not be read.
    std::vector<FileEntryInfo> List(const std::string& path, bool recursive, uint32_t filter, bool* ok = nullptr)
    {
        dynamic_array<FileEntryInfo> items(kMemFile);
        FileEntry entry(path.c_str());
        uint64_t word = 0;
        const bool result = Local().Enumerate(entry, items, recursive, &word, filter);
        if (ok != nullptr)
            *ok = result;
        return std::vector<FileEntryInfo>(items.begin(), items.end());
    }

    static std::set<std::string> Names(const std::vector<FileEntryInfo>& items, const std::string& prefix)
    {
        std::set<std::string> names;
        // Strips the prefix and the slash after it, so the prefix must not end in a slash itself.
        // For "/t/tree" the path "/t/tree/sub/a" becomes "sub/a".
        for (const FileEntryInfo& item : items)
            names.insert(std::string(item.path).substr(prefix.size() + 1));
        return names;
    }
};

// Reports every read size on its way to the local handler.
class ReadSizeRecorder : public LocalFileSystemiPhone
{
public:
    explicit ReadSizeRecorder(std::string prefix) : m_Prefix(std::move(prefix)) {}
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that does not scan the whole path.
    bool OwnsPath(const char* path) override { return std::string(path).rfind(m_Prefix, 0) == 0; }
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) override
    {
        // Stores the size asked for and not the count delivered, which is why a short last read
        // shows up at full length.
        m_ReadSizes.push_back(size);
        return LocalFileSystemiPhone::Read(entry, size, buffer, outCount);
    }

    std::string m_Prefix;
    std::vector<uint64_t> m_ReadSizes;
};
} // namespace

TEST(LocalFileErrors, ErrnoMapsToFileErrors)
{
    // Both permission errors share one code, while missing files and cross-device moves have their
    // own. Other errors, such as ENOTDIR and EEXIST, become the general failure.
    struct Case
    {
        int error;
        int32_t expected;
    } cases[] = {
        {0, kFileErrorNone},          {EPERM, kFileErrorAccessDenied}, {EACCES, kFileErrorAccessDenied},
        {ENOENT, kFileErrorNotFound}, {EXDEV, kFileErrorCrossDevice},  {EIO, kFileErrorFailed},
        {ENOTDIR, kFileErrorFailed},  {EEXIST, kFileErrorFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FileErrorFromErrno(c.error)) << c.error;
}

TEST_F(LocalFileSystemTest, OpenModes)
{
    WriteFile("existing", "0123456789");
    WriteFile("plain", "x");
    // The order of the rows matters, because "existing" is changed step by step: read-write
    // replaces its first two bytes, append adds "++" to that, and write empties the file before
    // storing "w". Going through a plain file as if it were a directory is a general failure,
    // whereas a missing directory counts as not found. The permission 4 is refused.
    struct Case
    {
        const char* name;
        int32_t permission;
        bool opens;
        int32_t error;
        const char* write;
        const char* contentsAfter;
    } cases[] = {
        {"missing-read", kFilePermissionRead, false, kFileErrorNotFound, nullptr, nullptr},
        {"missing-readwrite", kFilePermissionReadWrite, true, kFileErrorNone, "new", "new"},
        {"existing", kFilePermissionReadWrite, true, kFileErrorNone, "AB", "AB23456789"},
        {"existing", kFilePermissionAppend, true, kFileErrorNone, "++", "AB23456789++"},
        {"existing", kFilePermissionWrite, true, kFileErrorNone, "w", "w"},
        {"plain/below", kFilePermissionRead, false, kFileErrorFailed, nullptr, nullptr},
        {"missing-dir/x", kFilePermissionWrite, false, kFileErrorNotFound, nullptr, nullptr},
        {"existing", 4, false, kFileErrorFailed, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        FileAccessor accessor;
        const std::string path = PathTo(c.name);
        EXPECT_EQ(c.opens, accessor.Open(path.c_str(), c.permission, 0)) << c.name;
        EXPECT_EQ(c.error, accessor.GetEntry().GetError()) << c.name;
        if (c.write != nullptr)
        {
            uint64_t count = 0;
            EXPECT_TRUE(accessor.Write(std::strlen(c.write), c.write, &count));
            EXPECT_EQ(std::strlen(c.write), count);
        }
        // Closing succeeds for the rows that failed to open, too.
        ASSERT_TRUE(accessor.Close());
        if (c.contentsAfter != nullptr)
        {
            EXPECT_EQ(c.contentsAfter, ReadWholeFile(path)) << c.name;
        }
    }
}

TEST_F(LocalFileSystemTest, OpenWithoutPermissionIsAccessDenied)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may open anything";
    const std::string path = WriteFile("secret", "x");
    chmod(path.c_str(), 0);
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(path.c_str(), kFilePermissionRead, 0));
    EXPECT_EQ(kFileErrorAccessDenied, accessor.GetEntry().GetError());
}

TEST_F(LocalFileSystemTest, ReadAndReadAtAtTheEndOfTheFile)
{
    const std::string path = WriteFile("data", "abc");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(path.c_str(), kFilePermissionRead, 0));
    char buffer[8] = {};
    // The count starts at 99 so that a call which fails or finds nothing must be seen to write 0
    // to it.
    uint64_t count = 99;
    ASSERT_TRUE(accessor.Read(8, buffer, &count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(3u, accessor.Position());

    count = 99;
    // At the end of the file Read answers false but sets no error, whereas ReadAt answers true
    // with a count of 0. Callers tell the end from a failure by the entry's error.
    EXPECT_FALSE(accessor.Read(8, buffer, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(kFileErrorNone, accessor.GetEntry().GetError());

    count = 99;
    EXPECT_TRUE(accessor.ReadAt(3, 8, buffer, &count));
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(accessor.ReadAt(1, 8, buffer, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ('b', buffer[0]);

    // Each seek starts from where the previous one ended: 1 from the beginning, then one further
    // to 2, then 3 - 1 = 2 from the end. The unknown origin 77 is accepted and lands at 0.
    struct Seek
    {
        int64_t offset;
        int32_t origin;
        uint64_t position;
    } seeks[] = {{1, kFileSeekBegin, 1}, {1, kFileSeekCurrent, 2}, {-1, kFileSeekEnd, 2}, {0, 77, 0}};
    for (const Seek& s : seeks)
    {
        EXPECT_TRUE(accessor.Seek(s.offset, s.origin));
        EXPECT_EQ(s.position, accessor.Position());
    }
}

// Positioned reads that go on where the stream stands skip their seek; each
// step must still see the file as it is, also right after a write.
TEST_F(LocalFileSystemTest, PositionedReadsAndWritesInAnyOrderSeeTheFileAsItIs)
{
    const std::string path = WriteFile("mixed", "0123456789");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(path.c_str(), kFilePermissionReadWrite, 0));
    // The contents go from "0123456789" to "0123456ab9" after the write at 7, gain a "Z" at 10,
    // then begin with "XY", and end as "XY23q56ab9Z" after the write at 4. Reads that continue at
    // the current position alternate with reads that jump back, and some directly follow a write.
    struct Step
    {
        bool write;
        uint64_t offset;
        const char* bytes; // written, or expected from a read of its length
        uint64_t readSize;
    } steps[] = {
        {false, 0, "0123", 4},  {false, 4, "456", 3},  {true, 7, "ab", 0},    {false, 9, "9", 1},
        {false, 7, "ab9", 3},   {false, 10, "", 4},    {true, 10, "Z", 0},    {false, 10, "Z", 1},
        {false, 2, "23", 2},    {true, 0, "XY", 0},    {false, 2, "23", 2},   {false, 0, "XY23", 4},
        {true, 4, "q", 0},      {false, 5, "56", 2},   {false, 4, "q56", 3},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.write ? "write " : "read ") + std::to_string(step.offset));
        uint64_t count = 99;
        if (step.write)
        {
            ASSERT_TRUE(accessor.WriteAt(step.offset, std::strlen(step.bytes), step.bytes, &count));
            continue;
        }
        char buffer[8] = {};
        accessor.ReadAt(step.offset, step.readSize, buffer, &count);
        EXPECT_EQ(std::string(step.bytes), std::string(buffer, size_t(count)));
        // Holds for the empty read at offset 10 as well: it still moves the position there, with a
        // count of 0.
        EXPECT_EQ(step.offset + count, accessor.Position());
    }
    // A plain read goes on from where the last positioned read left.
    char rest[8] = {};
    // The last step read three bytes at 4 and so left the position at 7, where "ab9" stands.
    uint64_t count = 0;
    ASSERT_TRUE(accessor.Read(3, rest, &count));
    EXPECT_EQ("ab9", std::string(rest, size_t(count)));
    ASSERT_TRUE(accessor.Close());
    EXPECT_EQ("XY23q56ab9Z", ReadWholeFile(path));
}

// A read that met the end, then the file grows under another writer: a
// positioned read at the old end sees the new bytes.
TEST_F(LocalFileSystemTest, APositionedReadAfterTheEndSeesWhatWasAppendedSince)
{
    const std::string path = WriteFile("growing", "0123");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(path.c_str(), kFilePermissionRead, 0));
    char buffer[8] = {};
    uint64_t count = 99;
    // Asking for 8 bytes of a 4-byte file makes the stream meet the end. The next read begins
    // right there, where skipping the seek could leave the stream's end-of-file state in place.
    accessor.ReadAt(0, 8, buffer, &count);
    ASSERT_EQ(4u, count);
    // The temporary stream is closed at the end of the statement, so the new bytes are in the file
    // before the next read.
    std::ofstream(path, std::ios::binary | std::ios::app) << "4567";
    count = 99;
    accessor.ReadAt(4, 4, buffer, &count);
    EXPECT_EQ("4567", std::string(buffer, size_t(count)));
    ASSERT_TRUE(accessor.Close());
}

TEST_F(LocalFileSystemTest, WriteAtSetLengthAndSize)
{
    const std::string path = PathTo("grown");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(path.c_str(), kFilePermissionReadWrite, 0));
    uint64_t count = 0;
    // Writing two bytes at offset 4 of an empty file leaves four zero bytes in front and a length
    // of 6; SetLength then adds two more zeros. The expected string is given its length because it
    // contains zero bytes.
    ASSERT_TRUE(accessor.WriteAt(4, 2, "xy", &count));
    ASSERT_TRUE(accessor.GetEntry().GetAccessorHandler()->SetLength(accessor.GetEntry(), 8));
    EXPECT_EQ(8u, accessor.Size());
    ASSERT_TRUE(accessor.Close());
    EXPECT_EQ(std::string("\0\0\0\0xy\0\0", 8), ReadWholeFile(path));

    FileEntry entry(path.c_str());
    EXPECT_EQ(8u, entry.Size());
    EXPECT_EQ(0u, FileEntry(PathTo("missing").c_str()).Size());
}

TEST_F(LocalFileSystemTest, ExclusiveLockHeldElsewhereMakesLockFailWithNoStreamLeft)
{
    const std::string path = WriteFile("locked", "x");
    FileEntry holder(path.c_str());
    // Locking through the handler, without a holder, leaves the stream in the entry. The lock
    // lives with that stream, and unlocking closes it.
    ASSERT_TRUE(Local().Lock(holder, kFileLockExclusive));
    ASSERT_NE(nullptr, holder.GetOpenFile());

    for (int32_t mode : {kFileLockExclusive, kFileLockShared})
    {
        FileEntry other(path.c_str());
        EXPECT_FALSE(Local().Lock(other, mode));
        // A refused lock must close the file it opened for the attempt, or each failure would
        // leave a stream behind in the entry.
        EXPECT_EQ(nullptr, other.GetOpenFile());
    }
    EXPECT_TRUE(FileEntry(path.c_str()).IsLocked());

    EXPECT_TRUE(Local().Lock(holder, kFileLockUnlock));
    EXPECT_EQ(nullptr, holder.GetOpenFile());
    // The stream went away with the first unlock, so a second one has nothing to release and
    // fails.
    EXPECT_FALSE(Local().Lock(holder, kFileLockUnlock));

    // Shared locks stand side by side, and IsLocked counts them as well as exclusive ones. The
    // file is free only after both have been released.
    FileEntry shared1(path.c_str());
    FileEntry shared2(path.c_str());
    EXPECT_TRUE(Local().Lock(shared1, kFileLockShared));
    EXPECT_TRUE(Local().Lock(shared2, kFileLockShared));
    EXPECT_TRUE(FileEntry(path.c_str()).IsLocked());
    EXPECT_TRUE(Local().Lock(shared1, kFileLockUnlock));
    EXPECT_TRUE(Local().Lock(shared2, kFileLockUnlock));
    EXPECT_FALSE(FileEntry(path.c_str()).IsLocked());
}

TEST_F(LocalFileSystemTest, IsLockedLooksIntoDirectories)
{
    std::filesystem::create_directories(PathTo("d/e"));
    // The locked file lies two levels below the directory that is asked, so the search has to go
    // all the way down.
    const std::string inner = WriteFile("d/e/f", "x");
    FileEntry directory(PathTo("d").c_str());
    EXPECT_FALSE(directory.IsLocked());
    FileEntry holder(inner.c_str());
    ASSERT_TRUE(Local().Lock(holder, kFileLockExclusive));
    EXPECT_TRUE(directory.IsLocked());
    EXPECT_FALSE(FileEntry(PathTo("missing").c_str()).IsLocked());
    Local().Lock(holder, kFileLockUnlock);
}

// Two links back to the directory make every level of the tree twice as
// wide: followed, the test would never end.
TEST_F(LocalFileSystemTest, IsLockedDoesNotFollowLinksToDirectories)
{
    std::filesystem::create_directory(PathTo("d"));
    const std::string inner = WriteFile("d/f", "x");
    for (const char* name : {"d/a", "d/b"})
        ASSERT_EQ(0, symlink(PathTo("d").c_str(), PathTo(name).c_str()));
    FileEntry directory(PathTo("d").c_str());
    EXPECT_FALSE(directory.IsLocked());
    // Leaving out the links must not hide the real file beside them: its lock still makes the
    // directory count as locked.
    FileEntry holder(inner.c_str());
    ASSERT_TRUE(Local().Lock(holder, kFileLockExclusive));
    EXPECT_TRUE(directory.IsLocked());
    Local().Lock(holder, kFileLockUnlock);
}

TEST_F(LocalFileSystemTest, CopyReadsIn64KiBChunks)
{
    const std::string prefix = m_Folder + "/spied";
    // The recorder claims only paths under this folder and is mounted last, so the entries built
    // below bind to it while the rest of the disk stays with the usual handler.
    ReadSizeRecorder recorder(prefix);
    ASSERT_TRUE(GetFileSystem()->Mount(&recorder));
    std::filesystem::create_directory(prefix);

    // The request size is the smaller of the file size and 65536, and it stays the same for the
    // whole copy. For 200000 bytes, three full chunks make 196608 and the fourth request is still
    // 65536, though only 3392 bytes are left. No extra read looks for the end, and an empty file
    // needs no read at all.
    struct Case
    {
        size_t size;
        std::vector<uint64_t> reads;
    } cases[] = {
        {0, {}},
        {100, {100}},
        {65536, {65536}},
        {200000, {65536, 65536, 65536, 65536}},
    };
    for (const Case& c : cases)
    {
        std::string bytes(c.size, '\0');
        // The term i * 7 repeats every 256 bytes, so alone it would make all 64 KiB chunks alike.
        // Adding i / 251 makes them differ, and a chunk copied twice or in the wrong place is
        // noticed.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 251);
        const std::string source = prefix + "/source";
        std::ofstream(source, std::ios::binary) << bytes;
        const std::string target = prefix + "/target";
        // The target already has text in it, so the empty source also proves that old contents are
        // removed.
        std::ofstream(target, std::ios::binary) << "previous contents";

        recorder.m_ReadSizes.clear();
        FileEntry from(source.c_str());
        FileEntry to(target.c_str());
        // Without this binding the reads would not pass through the recorder, and the sizes
        // compared below would mean nothing.
        ASSERT_EQ(&recorder, from.GetHandler());
        EXPECT_TRUE(recorder.Copy(from, to)) << c.size;
        EXPECT_EQ(c.reads, recorder.m_ReadSizes) << c.size;
        EXPECT_TRUE(ReadWholeFile(target) == bytes) << c.size;
    }
    FileEntry missing((prefix + "/missing").c_str());
    FileEntry to((prefix + "/target").c_str());
    EXPECT_FALSE(recorder.Copy(missing, to));
    GetFileSystem()->Unmount(&recorder);
}

// The destination is truncated when it is opened: copied onto itself, a
// file would be emptied and the copy reported as done.
TEST_F(LocalFileSystemTest, CopyOntoTheSourceItselfIsRefusedAndKeepsIt)
{
    const std::string source = WriteFile("source", "keep me");
    std::filesystem::create_directory(PathTo("dir"));
    ASSERT_EQ(0, symlink(source.c_str(), PathTo("soft").c_str()));
    ASSERT_EQ(0, link(source.c_str(), PathTo("hard").c_str()));

    // The source is named in four ways: its own path, a path with "..", a symbolic link and a hard
    // link. Comparing strings would catch the first alone, and even resolved paths would miss the
    // hard link, which is a second name for the same file.
    for (const std::string& target : {source, PathTo("dir/../source"), PathTo("soft"), PathTo("hard")})
    {
        FileEntry from(source.c_str());
        FileEntry to(target.c_str());
        EXPECT_FALSE(Local().Copy(from, to)) << target;
        EXPECT_EQ("keep me", ReadWholeFile(source)) << target;
    }
}

TEST_F(LocalFileSystemTest, EnumerateFiltersAndRecursion)
{
    const std::string root = PathTo("tree");
    // The directories come first, because an output stream does not create missing parents for its
    // file.
    std::filesystem::create_directories(root + "/sub/deeper");
    std::filesystem::create_directories(root + "/.hidden-dir");
    std::filesystem::create_directories(root + "/y.tmp");
    std::filesystem::create_directories(root + "/CVS");
    for (const char* name : {".hidden-file", "x.TMP", "visible", "backup~", "sub/inner", "sub/deeper/leaf",
                             ".hidden-dir/in-hidden", "y.tmp/in-tmp-dir"})
        std::ofstream(root + "/" + name) << "x";

    // Hidden means a leading dot, and files and directories are filtered separately. The suffix
    // test for temporary files ignores case, so "x.TMP" is dropped, but it spares the directory
    // "y.tmp". The filter for CVS and backups drops names with a leading dot, "CVS" and names
    // ending in "~", whether file or directory.
    struct Case
    {
        uint32_t filter;
        std::set<std::string> names;
    } cases[] = {
        {0, {".hidden-dir", ".hidden-file", "x.TMP", "visible", "backup~", "sub", "y.tmp", "CVS"}},
        {kEnumerateSkipHiddenFiles, {".hidden-dir", "x.TMP", "visible", "backup~", "sub", "y.tmp", "CVS"}},
        {kEnumerateSkipHiddenDirectories, {".hidden-file", "x.TMP", "visible", "backup~", "sub", "y.tmp", "CVS"}},
        {kEnumerateSkipVisibleFiles, {".hidden-dir", ".hidden-file", "sub", "y.tmp", "CVS"}},
        {kEnumerateSkipVisibleDirectories, {".hidden-dir", ".hidden-file", "x.TMP", "visible", "backup~"}},
        {kEnumerateSkipDotCvsAndBackups, {"x.TMP", "visible", "sub", "y.tmp"}},
        {kEnumerateSkipTmpFiles, {".hidden-dir", ".hidden-file", "visible", "backup~", "sub", "y.tmp", "CVS"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.names, Names(List(root, false, c.filter), root)) << c.filter;
        // Kinds known without a look-up filter the same way.
        EXPECT_EQ(c.names, Names(List(root, false, c.filter | kEnumerateKindsOnly), root)) << c.filter;
    }

    // Items of a directory that the filter drops are not listed either.
    const std::set<std::string> recursive = Names(List(root, true, kEnumerateSkipHiddenDirectories), root);
    EXPECT_EQ(recursive, Names(List(root, true, kEnumerateSkipHiddenDirectories | kEnumerateKindsOnly), root));
    EXPECT_TRUE(recursive.count("sub/deeper/leaf"));
    EXPECT_TRUE(recursive.count("y.tmp/in-tmp-dir"));
    // The file's own name is not hidden; it is missing because its directory was skipped and so
    // never entered.
    EXPECT_FALSE(recursive.count(".hidden-dir/in-hidden"));

    bool ok = true;
    List(root + "/missing", false, 0, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(LocalFileSystemTest, RecursiveEnumerationListsADirectoryBeforeItsItems)
{
    const std::string root = PathTo("tree");
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/sub/inner") << "x";
    const std::vector<FileEntryInfo> items = List(root, true, 0);
    // Exactly two records also means that "." and ".." are not reported. The parent comes first,
    // so a reader going from front to back knows a directory before it meets its contents.
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(root + "/sub", items[0].path);
    EXPECT_TRUE(items[0].isDirectory);
    EXPECT_EQ(root + "/sub/inner", items[1].path);
    EXPECT_FALSE(items[1].isDirectory);

    // A trailing slash is not doubled.
    EXPECT_EQ(root + "/sub", List(root + "/", false, 0)[0].path);
}

TEST_F(LocalFileSystemTest, RecursiveEnumerationDoesNotFollowLinks)
{
    const std::string root = PathTo("tree");
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/sub/file") << "x";
    // The link leads back up to the root, so following it would list sub/loop/sub/loop and so on
    // without end.
    ASSERT_EQ(0, symlink(root.c_str(), (root + "/sub/loop").c_str()));

    bool ok = false;
    const std::vector<FileEntryInfo> items = List(root, true, 0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ((std::set<std::string>{"sub", "sub/file", "sub/loop"}), Names(items, root));
    for (const FileEntryInfo& item : items)
    {
        if (std::string(item.path) == root + "/sub/loop")
        {
            // The record is marked as a link and as a directory at once, because the kind is that
            // of the target. Recursion therefore cannot decide by isDirectory alone and has to
            // look at isSymLink.
            EXPECT_TRUE(item.isSymLink);
            EXPECT_TRUE(item.isDirectory);
        }
        else
        {
            EXPECT_FALSE(item.isSymLink);
        }
    }
}

// A record holds 1039 characters; a longer item path cut to fit would name
// another item, or the listed directory itself.
TEST_F(LocalFileSystemTest, ItemsWhosePathDoesNotFitARecordAreLeftOut)
{
    // The directory's own path fills a record completely, so even the shortest item, a slash and
    // one letter, no longer fits.
    const std::string full = MakePathOfLength(m_Folder, kFileEntryMaxPathLength);
    ASSERT_EQ(kFileEntryMaxPathLength, full.size());
    ASSERT_TRUE(std::filesystem::create_directory(full));
    std::ofstream(full + "/f") << "keep";

    bool ok = false;
    // Leaving an item out is not an error: the list is empty and the call still succeeds.
    EXPECT_TRUE(List(full, false, 0, &ok).empty());
    EXPECT_TRUE(ok);
    FileEntry directory(full.c_str());
    EXPECT_FALSE(directory.IsLocked());
    // The item cannot be named, so the directory cannot be emptied.
    EXPECT_FALSE(directory.Delete(true));
    EXPECT_EQ("keep", ReadWholeFile(full + "/f"));

    // This path has 1034 characters. Adding "/abc" gives 1038 and "/abcd" gives 1039, which just
    // fits, while "/abcde" would make 1040 and is left out.
    const std::string near = MakePathOfLength(m_Folder, kFileEntryMaxPathLength - 5);
    ASSERT_EQ(kFileEntryMaxPathLength - 5, near.size());
    ASSERT_TRUE(std::filesystem::create_directory(near));
    for (const char* name : {"abc", "abcd", "abcde"})
        std::ofstream(near + "/" + name) << name;
    std::vector<std::string> names;
    for (const FileEntryInfo& item : List(near, true, 0))
        names.push_back(std::string(item.path).substr(near.size() + 1));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"abc", "abcd"}), names);
}

TEST_F(LocalFileSystemTest, ModifiedTimeIsTicksSince0001)
{
    const std::string path = WriteFile("dated", "x");
    const struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimes(path.c_str(), times));
    // Ticks last 100 nanoseconds, so a second has 10000000 of them, and the added constant is the
    // tick count at the start of Unix time. Here the sum is 631355968000000000.
    const int64_t expected = 1000000000LL * 10000000LL + 621355968000000000LL;

    FileEntry entry(path.c_str());
    EXPECT_EQ(expected, Local().GetModifiedTime(entry));
    const std::vector<FileEntryInfo> items = List(m_Folder, false, 0);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(expected, items[0].modified);
    EXPECT_FALSE(items[0].isHidden);

    FileEntry missing(PathTo("missing").c_str());
    EXPECT_EQ(0, Local().GetModifiedTime(missing));
    // Touch sets the current time, which is later than the old time given to the file above.
    EXPECT_TRUE(Local().Touch(entry));
    EXPECT_GT(Local().GetModifiedTime(entry), expected);
}

// A record carries what one look at the item found, as the queries on its
// path would answer: a link's kind, length and time are those of what it
// leads to, and only a link that leads nowhere keeps its own time.
TEST_F(LocalFileSystemTest, EnumerationRecordsCarryTheKindLengthAndTimeOfEachItem)
{
    const int64_t kTicksAt1970 = 621355968000000000LL;
    // Sets the time of the link itself and not of its target; a call that follows links would
    // overwrite the targets' times and could not date the dangling link at all.
    auto setTime = [](const std::string& path, time_t seconds)
    {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const std::string folder = PathTo("items");
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/file", std::ios::binary) << std::string(4097, 'f');
    std::ofstream(folder + "/empty", std::ios::binary);
    std::filesystem::create_directory(folder + "/dir");
    ASSERT_EQ(0, symlink("file", (folder + "/to-file").c_str()));
    ASSERT_EQ(0, symlink("dir", (folder + "/to-dir").c_str()));
    ASSERT_EQ(0, symlink("nowhere-at-all", (folder + "/dangling").c_str()));
    for (const char* name : {"file", "empty", "dir"})
        ASSERT_TRUE(setTime(folder + "/" + name, 1000000000));
    // Links get a later time than their targets, so the time in a record shows which of the two
    // was looked at. Only "dangling" is expected to show 1200000000.
    for (const char* name : {"to-file", "to-dir", "dangling"})
        ASSERT_TRUE(setTime(folder + "/" + name, 1200000000));

    struct stat directory;
    // The size of a directory depends on the file system, so it is asked for here and not written
    // into the table.
    ASSERT_EQ(0, stat((folder + "/dir").c_str(), &directory));
    struct Case
    {
        const char* name;
        bool isDirectory;
        bool isSymLink;
        uint64_t size;
        int64_t seconds;
    } cases[] = {
        {"file", false, false, 4097, 1000000000},
        {"empty", false, false, 0, 1000000000},
        {"dir", true, false, uint64_t(directory.st_size), 1000000000},
        {"to-file", false, true, 4097, 1000000000},
        {"to-dir", true, true, uint64_t(directory.st_size), 1000000000},
        {"dangling", false, true, 0, 1200000000},
    };
    const std::vector<FileEntryInfo> items = List(folder, false, 0);
    ASSERT_EQ(std::size(cases), items.size());
    // The same folder is listed a second time for kinds only. Sizes and times of these records are
    // not checked, just the two kind flags.
    const std::vector<FileEntryInfo> kinds = List(folder, false, kEnumerateKindsOnly);
    ASSERT_EQ(std::size(cases), kinds.size());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        // Records are looked up by path because the order of a listing is not fixed. The equal
        // counts checked before rule out extra items.
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const FileEntryInfo& item) { return path == item.path; });
        ASSERT_NE(items.end(), found);
        EXPECT_EQ(c.isDirectory, found->isDirectory);
        EXPECT_EQ(c.isSymLink, found->isSymLink);
        EXPECT_EQ(c.size, found->size);
        EXPECT_EQ(c.seconds * 10000000LL + kTicksAt1970, found->modified);
        // The single queries must agree with the record, so that a caller can use the listing
        // instead of asking again for each item.
        FileEntry entry(path.c_str());
        EXPECT_EQ(entry.Size(), found->size);
        EXPECT_EQ(entry.IsDirectory(), found->isDirectory);
        EXPECT_EQ(Local().IsSymLink(entry), found->isSymLink);

        // Asked for kinds only, the kinds are the same.
        const auto kind =
            std::find_if(kinds.begin(), kinds.end(), [&](const FileEntryInfo& item) { return path == item.path; });
        ASSERT_NE(kinds.end(), kind);
        EXPECT_EQ(c.isDirectory, kind->isDirectory);
        EXPECT_EQ(c.isSymLink, kind->isSymLink);
    }
}

TEST_F(LocalFileSystemTest, AWholeFileIsReadInOneGoWhateverItsLength)
{
    // Around the first read's 4096 bytes and the doubling after it.
    for (size_t length : {0, 1, 4095, 4096, 4097, 8192, 12289, 70000})
    {
        SCOPED_TRACE(length);
        std::string bytes(length, '\0');
        // The first term repeats every 256 bytes, and i / 4096 changes it from block to block, so
        // a block read twice or put in the wrong place is noticed. The length 12289 is one more
        // than 4096 + 8192.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = char(i * 13 + i / 4096);
        const std::string path = WriteFile("whole", bytes);
        FileEntry entry(path.c_str());
        core::string out("stale");
        ASSERT_TRUE(entry.ReadWholeFile(out));
        EXPECT_EQ(bytes, std::string(out.c_str(), out.size()));
        EXPECT_EQ(kFileErrorNone, entry.GetError());
    }

    // A directory exists, so reading it is a general failure and not the not-found error of the
    // missing path. In both cases the old text has to be gone from the string.
    struct Failure
    {
        std::string path;
        int32_t error;
    } failures[] = {
        {PathTo("missing"), kFileErrorNotFound},
        {m_Folder, kFileErrorFailed},
    };
    for (const Failure& f : failures)
    {
        SCOPED_TRACE(f.path);
        FileEntry entry(f.path.c_str());
        core::string out("stale");
        EXPECT_FALSE(entry.ReadWholeFile(out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(f.error, entry.GetError());
    }
}

TEST_F(LocalFileSystemTest, DeleteFilesAndDirectories)
{
    std::filesystem::create_directories(PathTo("d/sub"));
    WriteFile("d/a", "1");
    WriteFile("d/sub/b", "2");
    const std::string outside = PathTo("outside");
    std::filesystem::create_directory(outside);
    WriteFile("outside/kept", "3");
    // The link sits inside the tree to be deleted and leads to a directory outside it, where a
    // delete that followed links would remove "kept".
    ASSERT_EQ(0, symlink(outside.c_str(), PathTo("d/link").c_str()));

    FileEntry directory(PathTo("d").c_str());
    // Without the recursive flag a directory that still has items is refused, and its contents
    // stay untouched.
    EXPECT_FALSE(directory.Delete(false));
    EXPECT_TRUE(std::filesystem::exists(PathTo("d/sub/b")));

    EXPECT_TRUE(directory.Delete(true));
    EXPECT_FALSE(std::filesystem::exists(PathTo("d")));
    // The link went, not what it pointed at.
    EXPECT_TRUE(std::filesystem::exists(PathTo("outside/kept")));

    FileEntry file(WriteFile("f", "x").c_str());
    EXPECT_TRUE(file.Delete(false));
    EXPECT_FALSE(file.Exists());
}

TEST_F(LocalFileSystemTest, DeleteRecursiveAnswersWhetherTheDeleteWorked)
{
    std::filesystem::create_directories(PathTo("d/sub"));
    WriteFile("d/sub/b", "2");
    FileEntry directory(PathTo("d").c_str());
    EXPECT_TRUE(Local().DeleteRecursive(directory));
    EXPECT_FALSE(directory.Exists());

    FileEntry missing(PathTo("missing").c_str());
    EXPECT_FALSE(Local().DeleteRecursive(missing));

    // Removing an item needs write permission on its parent, which mode 0555 takes away. Root is
    // not held back by it, so the check is skipped there.
    if (geteuid() != 0)
    {
        std::filesystem::create_directories(PathTo("guarded/inner"));
        chmod(PathTo("guarded").c_str(), 0555);
        FileEntry guarded(PathTo("guarded/inner").c_str());
        EXPECT_FALSE(Local().DeleteRecursive(guarded));
        EXPECT_TRUE(guarded.Exists());
        // Write permission is given back so that the folder can be removed afterwards.
        chmod(PathTo("guarded").c_str(), 0755);
    }
}

TEST_F(LocalFileSystemTest, CreateMoveResolveAndQueries)
{
    FileEntry file(PathTo("made").c_str());
    EXPECT_TRUE(file.CreateFile());
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_TRUE(Local().ExistsUnlessFlagged(file, 0));
    EXPECT_FALSE(Local().ExistsUnlessFlagged(file, 1));

    FileEntry directory(PathTo("dir").c_str());
    EXPECT_TRUE(directory.CreateDirectory());
    // A directory that is already there makes CreateDirectory fail, as does a missing parent
    // below. Use IsExistingDirectory to tell the two apart.
    EXPECT_FALSE(directory.CreateDirectory());
    EXPECT_TRUE(directory.IsExistingDirectory());
    FileEntry nested(PathTo("no/parent").c_str());
    EXPECT_FALSE(nested.CreateDirectory());

    FileEntry moved(PathTo("dir/moved").c_str());
    // The entry "moved" was made before its file existed and still finds it afterwards, so
    // existence is asked of the disk each time. When a move fails, the error is stored in the
    // source entry.
    EXPECT_TRUE(Local().Move(file, moved));
    EXPECT_EQ(kFileErrorNone, file.GetError());
    EXPECT_TRUE(moved.Exists());
    FileEntry missing(PathTo("missing").c_str());
    EXPECT_FALSE(Local().Move(missing, moved));
    EXPECT_EQ(kFileErrorNotFound, missing.GetError());

    ASSERT_EQ(0, symlink(PathTo("dir").c_str(), PathTo("link").c_str()));
    FileEntry link(PathTo("link").c_str());
    EXPECT_TRUE(Local().IsSymLink(link));
    EXPECT_FALSE(Local().IsSymLink(directory));
    // The link leads to "dir", so ".." goes back to the test folder and the path ends at the real
    // "dir/moved".
    FileEntry viaLink(PathTo("link/../dir/moved").c_str());
    FileEntry resolved;
    ASSERT_TRUE(Local().ResolveRealPath(viaLink, resolved));
    // The expected path is made canonical as well, since the test folder may itself lie behind a
    // link. The entry starts unbound, and resolving also binds it to the local handler.
    EXPECT_EQ(std::filesystem::canonical(PathTo("dir/moved")).string(), resolved.GetPath());
    EXPECT_EQ(GetFileSystem()->GetLocalHandler(), resolved.GetHandler());
    EXPECT_FALSE(Local().ResolveRealPath(missing, resolved));

    EXPECT_FALSE(Local().IsFlagged(moved));
    EXPECT_FALSE(Local().QueryFalse(moved));
    EXPECT_TRUE(Local().OwnsPath("anything"));
    EXPECT_EQ(nullptr, Local().UnsupportedQuery(moved));
    EXPECT_EQ(kFileErrorNotSupported, moved.GetError());
    EXPECT_EQ(0u, Local().QueryZero());
}

TEST(LocalFileSystemPaths, ParentDirectoryAndLastComponent)
{
    // These functions work on the text alone, so a handler on the stack is enough and no file
    // system is created.
    LocalFileSystemPosix local;
    // One trailing slash is ignored, so the parent of "a/b/" is "a", and "/a" has an empty parent
    // that still counts as found. When none is found, the output string keeps its old value.
    struct Parent
    {
        const char* path;
        bool found;
        const char* parent;
    } parents[] = {
        {"a/b/", true, "a"}, {"a/b/c", true, "a/b"},       {"a\\b\\c", true, "a/b"},
        {"/a", true, ""},    {"name", false, "unchanged"}, {"name//", false, "unchanged"},
    };
    for (const Parent& p : parents)
    {
        core::string out("unchanged");
        EXPECT_EQ(p.found, local.GetParentDirectory(p.path, out)) << p.path;
        EXPECT_STREQ(p.parent, out.c_str()) << p.path;
    }

    // A slash takes precedence, and a backslash separates only when there is no slash, so "a/b\c"
    // gives "b\c". Unlike the parent query, a trailing slash is not skipped here and leaves an
    // empty component.
    struct Last
    {
        const char* path;
        const char* component;
    } lasts[] = {{"name", "name"}, {"a/b\\c", "b\\c"}, {"a\\b", "b"}, {"a/b/", ""}};
    for (const Last& l : lasts)
        EXPECT_STREQ(l.component, local.GetLastPathComponent(l.path)) << l.path;
}

TEST_F(LocalFileSystemTest, UserConfigFolderIsMadeUnderHome)
{
    const char* oldHome = std::getenv("HOME");
    // Copied before HOME is changed, as the pointer from getenv may not stay valid. A null pointer
    // is remembered through oldHome, so that an unset variable is unset again at the end.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", m_Folder.c_str(), 1);
    // The parent folder is made here, so that the message checked below is about the one folder
    // created under it.
    std::filesystem::create_directory(PathTo(".config"));

    LocalFileSystemPosix local;
    LogCapture capture;
    const core::string path = local.GetUserConfigPath();
    const std::string console = capture.Text();
    EXPECT_EQ(PathTo(".config/corva3d"), path.c_str());
    EXPECT_EQ("Creating user config folder: " + PathTo(".config/corva3d") + "\n", console);
    EXPECT_TRUE(std::filesystem::is_directory(PathTo(".config/corva3d")));
    // On the plain POSIX handler the library path is the user config folder itself, and the cache
    // folder below it is created when it is asked for.
    EXPECT_EQ(PathTo(".config/corva3d"), local.GetLibraryPath().c_str());
    EXPECT_EQ(PathTo(".config/corva3d/Caches"), local.GetTemporaryCachePath().c_str());
    EXPECT_TRUE(std::filesystem::is_directory(PathTo(".config/corva3d/Caches")));

    // An empty HOME gives an empty path and not one that starts at the root of the disk.
    setenv("HOME", "", 1);
    EXPECT_STREQ("", local.GetUserConfigPath().c_str());
    if (oldHome != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(LocalFileSystemTest, AvailableDiskSpace)
{
    uint64_t bytes = 0;
    EXPECT_TRUE(Local().GetAvailableDiskSpace(m_Folder.c_str(), bytes));
    EXPECT_GT(bytes, 0u);

    const std::string missing = PathTo("missing");
    LogCapture capture;
    EXPECT_FALSE(Local().GetAvailableDiskSpace(missing.c_str(), bytes));
    // The errno value is taken from ENOENT because the message shows the number and not its name.
    EXPECT_EQ("statvfs failed with errno=" + std::to_string(ENOENT) + "; path was " + missing + "\n", capture.Text());
}

TEST_F(LocalFileSystemTest, BackupExclusionGoesThroughTheAppShell)
{
    const std::string path = WriteFile("flagged", "x");
    const unsigned char probe = 1;
    // Not every file system stores user attributes, so a trial attribute decides what to expect:
    // where it cannot be set, setting the flag must fail as well.
    const bool supported = setxattr(path.c_str(), "user.corva-probe", &probe, 1, 0) == 0;
    unsigned char value = 0;

    FileEntry entry(path.c_str());
    // The first argument selects the bits and the second gives their new values: 8, 8 stores a
    // one-byte attribute and 8, 0 removes it again. Bit 2 has nothing to store and answers true.
    EXPECT_EQ(supported, entry.SetFileFlags(8, 8));
    EXPECT_EQ(supported, getxattr(path.c_str(), "user.com.apple.MobileBackup", &value, 1) == 1);
    EXPECT_EQ(supported, entry.SetFileFlags(8, 0));
    EXPECT_NE(1, getxattr(path.c_str(), "user.com.apple.MobileBackup", &value, 1));
    // Nothing to do answers true on every file system.
    EXPECT_TRUE(entry.SetFileFlags(2, 2));

    // The plain POSIX handler keeps no flags.
    LocalFileSystemPosix posix;
    // The plain handler answers true without writing anything, so its result does not show that
    // the flag was stored.
    EXPECT_TRUE(posix.SetFileFlags(entry, 8, 8));
    EXPECT_NE(1, getxattr(path.c_str(), "user.com.apple.MobileBackup", &value, 1));
    FileEntry missing(PathTo("missing").c_str());
    EXPECT_FALSE(missing.SetFileFlags(8, 8));
}
