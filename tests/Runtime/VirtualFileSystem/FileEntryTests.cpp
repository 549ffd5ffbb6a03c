/*
 * Exercises how a path entry finds its handler, what it answers when its path was cut or no
 * handler is bound, and how an accessor opens, locks, reads and closes files through an entry. The
 * tests share the file system returned by GetFileSystem, so a handler mounted by a test is
 * unmounted again at its end. Disk files are made under m_Folder, while memory handlers stand in
 * where only the binding or the contents matter.
 */
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/IFile.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"
#include "Runtime/VirtualFileSystem/MemoryFile.h"
#include "Runtime/VirtualFileSystem/MemoryFileData.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <cstring>
#include <string>

namespace
{
class FileEntryTest : public FileSystemTest
{
};

} // namespace

TEST_F(FileEntryTest, BindsToTheLastMountedHandlerThatClaimsThePath)
{
    FileSystem& fileSystem = *GetFileSystem();
    MemoryFileSystem first("one:/");
    MemoryFileSystem second("one:/");
    MemoryFileSystem other("two:/");
    ASSERT_TRUE(fileSystem.Mount(&first));
    ASSERT_TRUE(fileSystem.Mount(&second));
    ASSERT_TRUE(fileSystem.Mount(&other));

    // A root counts wherever it stands in the path: "x/one:/a" binds like "one:/a". Both first and
    // second claim "one:/", and the one mounted later wins. Paths that hold no mounted root fall
    // through to the local handler.
    struct Case
    {
        const char* path;
        FileSystemHandler* handler;
    } cases[] = {
        {"one:/a", &second},
        {"x/one:/a", &second},
        {"two:/a", &other},
        {"/tmp/a", fileSystem.GetLocalHandler()},
        {"relative", fileSystem.GetLocalHandler()},
    };
    for (const Case& c : cases)
    {
        FileEntry entry(c.path);
        EXPECT_EQ(c.handler, entry.GetHandler()) << c.path;
        EXPECT_EQ(c.handler, entry.GetAccessorHandler()) << c.path;
    }

    // With second gone, first is again the last handler that claims "one:/". The entry is built
    // after the unmount because an entry is bound when it gets its path.
    ASSERT_TRUE(fileSystem.Unmount(&second));
    EXPECT_EQ(&first, FileEntry("one:/a").GetHandler());
    fileSystem.Unmount(&first);
    fileSystem.Unmount(&other);
}

TEST_F(FileEntryTest, PathIsCutTo1039CharactersAndBackslashesBecomeSlashes)
{
    // The limit is inclusive: 1039 characters are kept whole, while 1040 lose one and mark the
    // entry as cut. Changing separators does not count as cutting, and a doubled leading slash is
    // not collapsed.
    struct Case
    {
        std::string path;
        std::string expected;
        bool cut;
    } cases[] = {
        {std::string(1039, 'a'), std::string(1039, 'a'), false}, {std::string(1040, 'a'), std::string(1039, 'a'), true},
        {std::string(5000, 'a'), std::string(1039, 'a'), true},  {"a\\b\\c.txt", "a/b/c.txt", false},
        {"\\\\server\\share/x", "//server/share/x", false},      {"", "", false},
    };
    for (const Case& c : cases)
    {
        FileEntry entry(c.path.c_str());
        EXPECT_EQ(c.expected, entry.GetPath());
        EXPECT_EQ(c.cut, entry.IsPathCut());
    }
}

TEST_F(FileEntryTest, SetCanBeGivenTheEntrysOwnPath)
{
    FileEntry entry("a\\b");
    // The argument is the path held by the entry being set, so Set must not clear that path before
    // it has read it.
    entry.Set(entry.GetPath());
    EXPECT_STREQ("a/b", entry.GetPath());
    EXPECT_EQ(GetFileSystem()->GetLocalHandler(), entry.GetHandler());
}

// The first 1039 characters of a longer path name another file: nothing may
// act on it through the cut entry.
TEST_F(FileEntryTest, OperationsOnACutLocalEntryFailAndLeaveTheShorterFileAlone)
{
    // The shorter path has exactly the length an entry can hold, so the cut form of the longer one
    // equals it letter for letter. An operation that ignored the cut would reach the file holding
    // "keep me".
    const std::string shorter = MakePathOfLength(m_Folder, kFileEntryMaxPathLength);
    ASSERT_EQ(kFileEntryMaxPathLength, shorter.size());
    std::ofstream(shorter) << "keep me";
    const std::string longer = shorter + "-and-more";

    FileEntry entry(longer.c_str());
    ASSERT_TRUE(entry.IsPathCut());
    ASSERT_EQ(shorter, entry.GetPath());

    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(kFileErrorFailed, entry.GetError());
    EXPECT_EQ(0u, entry.Size());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_FALSE(entry.CreateFile());
    EXPECT_FALSE(entry.SetFileFlags(8, 8));
    EXPECT_FALSE(entry.Delete(false));
    EXPECT_FALSE(entry.Lock(kFileLockExclusive, nullptr));
    EXPECT_FALSE(GetFileSystem()->Delete(longer.c_str(), true));
    // Starting with text in the string shows that a failed read empties it instead of leaving the
    // old contents behind.
    core::string text("stale");
    EXPECT_FALSE(entry.ReadWholeFile(text));
    EXPECT_TRUE(text.empty());

    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(longer.c_str(), kFilePermissionWrite, 0));
    EXPECT_EQ(kFileErrorFailed, accessor.GetEntry().GetError());

    // The target path fits, so only the cut source can make the copy and the move fail. Neither
    // may leave a target file behind.
    FileEntry target(PathTo("target").c_str());
    EXPECT_FALSE(entry.GetHandler()->Copy(entry, target));
    EXPECT_FALSE(entry.GetHandler()->Move(entry, target));
    EXPECT_FALSE(std::filesystem::exists(PathTo("target")));

    EXPECT_EQ("keep me", ReadWholeFile(shorter));
}

TEST_F(FileEntryTest, OperationsOnACutMemoryEntryFail)
{
    MemoryFileSystem& memory = *GetFileSystem()->GetMemoryHandler();
    ASSERT_TRUE(GetFileSystem()->Mount(&memory));
    // The root "mem:/" takes 5 characters, so 5 + (1039 - 5) fills the entry exactly and one more
    // "x" is enough to cut it.
    const std::string shorter = "mem:/" + std::string(kFileEntryMaxPathLength - 5, 'm');
    FileEntry(shorter.c_str()).CreateFile();

    const std::string longer = shorter + "x";
    FileEntry entry(longer.c_str());
    ASSERT_TRUE(entry.IsPathCut());
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.Delete(true));
    FileEntry copy("mem:/copy");
    EXPECT_FALSE(memory.Copy(entry, copy));
    dynamic_array<FileEntryInfo> items(kMemFile);
    EXPECT_FALSE(GetFileSystem()->Enumerate(entry, items, true, 0));

    // Looks again through an uncut entry: the recursive delete above must not have removed the
    // file whose path equals the cut one.
    FileEntry original(shorter.c_str());
    EXPECT_TRUE(original.Exists());
    EXPECT_FALSE(copy.Exists());
    GetFileSystem()->Unmount(&memory);
}

TEST_F(FileEntryTest, CopiesAreBoundAgainWithoutErrorOrOpenFile)
{
    FileEntry entry(WriteFile("f", "x").c_str());
    entry.SetError(kFileErrorNotFound);
    // The entry's own address serves as a non-null marker for an open file. A copy must not take
    // it over, since two entries would then hold the same stream.
    entry.SetOpenFile(&entry);

    FileEntry copy(entry);
    EXPECT_STREQ(entry.GetPath(), copy.GetPath());
    EXPECT_EQ(entry.GetHandler(), copy.GetHandler());
    EXPECT_EQ(kFileErrorNone, copy.GetError());
    EXPECT_EQ(nullptr, copy.GetOpenFile());

    FileEntry assigned("other");
    assigned = entry;
    EXPECT_STREQ(entry.GetPath(), assigned.GetPath());
    EXPECT_EQ(nullptr, assigned.GetOpenFile());
    // Assigning an entry to itself must not lose the path while it is being replaced.
    assigned = assigned;
    EXPECT_STREQ(entry.GetPath(), assigned.GetPath());
    // The marker was never a real stream, so it is taken off before the entry goes out of scope.
    entry.SetOpenFile(nullptr);
}

TEST_F(FileEntryTest, UnboundEntryAnswersFalseAndZero)
{
    // A default-constructed entry has no handler to forward to, so each query has to answer by
    // itself.
    FileEntry entry;
    EXPECT_EQ(nullptr, entry.GetHandler());
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_FALSE(entry.IsExistingDirectory());
    EXPECT_FALSE(entry.CreateDirectory());
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_EQ(0u, entry.Size());
}

TEST_F(FileEntryTest, AccessorCloseAndFailedOpen)
{
    {
        FileAccessor never;
        EXPECT_TRUE(never.Close());
    }
    {
        // A failed open still counts as open; closing then has nothing to do.
        FileAccessor failed;
        EXPECT_FALSE(failed.Open(PathTo("missing").c_str(), kFilePermissionRead, 0));
        EXPECT_TRUE(failed.IsOpen());
        EXPECT_EQ(kFileErrorNotFound, failed.GetEntry().GetError());
        EXPECT_TRUE(failed.Close());
    }
    // An accessor that was never opened fails to read and reports size 0, though closing one
    // succeeds.
    FileAccessor accessor;
    uint64_t count = 0;
    char byte;
    EXPECT_FALSE(accessor.Read(1, &byte, &count));
    EXPECT_EQ(0u, accessor.Size());
}

TEST_F(FileEntryTest, ReopeningAnAccessorClosesTheFirstFile)
{
    const std::string path = PathTo("reopened");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(path.c_str(), kFilePermissionWrite, 0));
    uint64_t count = 0;
    ASSERT_TRUE(accessor.Write(3, "abc", &count));
    // There is no Close between the two opens. If the writing stream stayed open with bytes still
    // buffered, the read below could miss "abc".
    ASSERT_TRUE(accessor.Open(path.c_str(), kFilePermissionRead, 0));
    char bytes[4] = {};
    ASSERT_TRUE(accessor.Read(3, bytes, &count));
    EXPECT_STREQ("abc", bytes);
}

TEST_F(FileEntryTest, LockHolderKeepsTheLockedFileOpen)
{
    const std::string path = WriteFile("locked", "data");
    {
        FileAccessor holder;
        FileEntry entry(path.c_str());
        // Given a holder, Lock hands the open file over to it: the entry ends up with none, and
        // the lock lasts as long as the holder keeps the file open.
        ASSERT_TRUE(entry.Lock(kFileLockExclusive, &holder));
        EXPECT_EQ(nullptr, entry.GetOpenFile());
        EXPECT_NE(nullptr, holder.GetEntry().GetOpenFile());
        EXPECT_STREQ(path.c_str(), holder.GetEntry().GetPath());

        // The second attempt comes from the same process and still fails, so the lock belongs to
        // the open file and not to the process.
        FileEntry other(path.c_str());
        EXPECT_FALSE(other.Lock(kFileLockExclusive, nullptr));
        EXPECT_TRUE(FileEntry(path.c_str()).IsLocked());
    }
    FileEntry later(path.c_str());
    EXPECT_FALSE(later.IsLocked());
    // Without a holder the open file stays in the entry itself, which therefore has to be unlocked
    // through its handler.
    EXPECT_TRUE(later.Lock(kFileLockExclusive, nullptr));
    EXPECT_TRUE(later.GetHandler()->Lock(later, kFileLockUnlock));
}

TEST_F(FileEntryTest, AdapterEntryClosesAndFreesAnOwnedFile)
{
    // The contents have two references, the test's own and the one of the memory file. Closing an
    // owned file deletes it and leaves 1; a file that is not owned stays open, leaves 2, and is
    // deleted by the test.
    struct Case
    {
        bool owns;
        int32_t referencesAfterClose;
    } cases[] = {{true, 1}, {false, 2}};
    for (const Case& c : cases)
    {
        MemoryFileData* contents = CORVA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192);
        contents->Write(0, 5, "hello");
        MemoryFile* file = CORVA_NEW(MemoryFile, kMemFile)(kMemFile, contents, kFilePermissionRead);
        ASSERT_EQ(2, contents->GetRefCount());
        {
            FileAccessor accessor;
            ASSERT_TRUE(accessor.Open(MakeEntryOverFile(kMemFile, file, c.owns), kFilePermissionRead, 0));
            EXPECT_EQ(5u, accessor.Size());
            char text[6] = {};
            uint64_t count = 0;
            ASSERT_TRUE(accessor.ReadAt(0, 5, text, &count));
            EXPECT_STREQ("hello", text);
            EXPECT_TRUE(accessor.Close());
            EXPECT_EQ(nullptr, accessor.GetEntry().GetAccessorHandler());
        }
        EXPECT_EQ(c.referencesAfterClose, contents->GetRefCount());
        if (!c.owns)
        {
            EXPECT_TRUE(file->IsOpen());
            CORVA_DELETE(file, kMemFile);
        }
        contents->Release();
    }
}
