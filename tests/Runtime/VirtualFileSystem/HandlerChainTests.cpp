/*
 * Drives a chain of two handlers, the local disk first and a memory tree after it, and follows
 * which of them answers each call. Queries and opens try the last handler first and fall back to
 * the earlier one, while enumeration collects from both. The chain is not mounted in the file
 * system, so ChainEntry binds entries to it by hand. Some tests call m_Over directly to put
 * something in memory that the disk lacks.
 */
#include "Runtime/VirtualFileSystem/HandlerChain.h"

#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <set>
#include <string>

namespace
{
// The local disk with a memory tree over it, as the data archive would be:
// the memory handler is given the empty root, so it answers for any path.
class HandlerChainTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        // The base has to run first, as it provides the file system whose local handler is
        // appended next. The order of the two appends sets the priority: the memory tree, added
        // last, is asked first.
        FileSystemTest::SetUp();
        m_Chain.Append(GetFileSystem()->GetLocalHandler());
        m_Chain.Append(&m_Over);
    }

    FileEntry ChainEntry(const std::string& path)
    {
        // The constructor binds the entry to a handler of the file system, and Bind then replaces
        // that handler with the chain.
        FileEntry entry(path.c_str());
        m_Chain.Bind(entry);
        return entry;
    }

    MemoryFileSystem m_Over{""};
    // Declared after m_Over, so the chain is destroyed before the handler it points to.
    HandlerChain m_Chain{kMemFile};
};
} // namespace

TEST_F(HandlerChainTest, QueriesAnswerFromTheLastHandlerThatHasThePath)
{
    const std::string overOnly = PathTo("over-dir");
    // This entry is bound to the local handler, but calling m_Over directly makes the directory in
    // memory alone.
    FileEntry overDirectory(overOnly.c_str());
    ASSERT_TRUE(m_Over.CreateDirectory(overDirectory));
    const std::string localOnly = WriteFile("local-file", "12345");

    FileEntry entry = ChainEntry(overOnly);
    EXPECT_EQ(&m_Chain, entry.GetHandler());
    EXPECT_TRUE(m_Chain.Exists(entry));
    EXPECT_TRUE(m_Chain.IsDirectory(entry));

    // The memory tree lacks this file, so kind and size must come from the disk behind it.
    FileEntry local = ChainEntry(localOnly);
    EXPECT_FALSE(m_Chain.IsDirectory(local));
    EXPECT_EQ(5u, m_Chain.Size(local));

    FileEntry missing = ChainEntry(PathTo("nowhere"));
    EXPECT_FALSE(m_Chain.Exists(missing));
    EXPECT_EQ(0u, m_Chain.Size(missing));
    EXPECT_EQ(0, m_Chain.GetModifiedTime(missing));
}

TEST_F(HandlerChainTest, OpenRebindsTheEntryToTheHandlerThatOpenedIt)
{
    const std::string localOnly = WriteFile("local-file", "disk");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(ChainEntry(localOnly), kFilePermissionRead, 0));
    // Opening replaces the chain in the accessor's entry with the handler that succeeded, so the
    // reads that follow go straight to the one that holds the stream.
    EXPECT_EQ(GetFileSystem()->GetLocalHandler(), accessor.GetEntry().GetHandler());
    char text[5] = {};
    uint64_t count = 0;
    ASSERT_TRUE(accessor.Read(4, text, &count));
    EXPECT_STREQ("disk", text);

    // Opening for writing goes to the last handler first.
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(ChainEntry(PathTo("new")), kFilePermissionWrite, 0));
    EXPECT_EQ(&m_Over, writer.GetEntry().GetHandler());
    EXPECT_FALSE(std::filesystem::exists(PathTo("new")));

    // This entry is still bound to the chain and holds no open file: reading fails, while closing
    // has nothing to do and succeeds.
    FileEntry unopened = ChainEntry(localOnly);
    EXPECT_FALSE(m_Chain.Read(unopened, 1, text, &count));
    EXPECT_TRUE(m_Chain.Close(unopened));
}

TEST_F(HandlerChainTest, AWholeFileIsReadByTheLastHandlerThatCanOpenIt)
{
    const std::string both = WriteFile("both", "on disk");
    FileEntry overFolder(m_Folder.c_str());
    ASSERT_TRUE(m_Over.CreateDirectory(overFolder));
    // Writes go to the memory tree over the disk.
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(ChainEntry(both), kFilePermissionWrite, 0));
    uint64_t count = 0;
    ASSERT_TRUE(writer.Write(9, "in memory", &count));
    ASSERT_TRUE(writer.Close());
    ASSERT_TRUE(writer.Open(ChainEntry(PathTo("over-only")), kFilePermissionWrite, 0));
    ASSERT_TRUE(writer.Write(4, "over", &count));
    ASSERT_TRUE(writer.Close());

    // The path "both" exists on disk and in memory with different text, which shows whose contents
    // are taken. The last row has no file in either place, and the string must then come back
    // empty.
    struct Case
    {
        std::string path;
        bool reads;
        std::string contents;
    } cases[] = {
        {both, true, "in memory"},
        {PathTo("over-only"), true, "over"},
        {WriteFile("local-only", std::string(5000, 'l')), true, std::string(5000, 'l')},
        {PathTo("nowhere"), false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        FileEntry entry = ChainEntry(c.path);
        core::string out("stale");
        EXPECT_EQ(c.reads, m_Chain.ReadWholeFile(entry, out));
        EXPECT_EQ(c.contents, std::string(out.c_str(), out.size()));
    }
}

TEST_F(HandlerChainTest, EnumerateAsksEveryHandler)
{
    WriteFile("on-disk", "1");
    // The folder is made in the memory tree as well, so that both handlers have something to list
    // for the same path.
    FileEntry overFolder(m_Folder.c_str());
    ASSERT_TRUE(m_Over.CreateDirectory(overFolder));
    FileEntry overFile(PathTo("in-memory").c_str());
    ASSERT_TRUE(m_Over.CreateFile(overFile));

    dynamic_array<FileEntryInfo> items(kMemFile);
    uint64_t word = 0;
    FileEntry folder = ChainEntry(m_Folder);
    ASSERT_TRUE(m_Chain.Enumerate(folder, items, false, &word, 0));
    std::set<std::string> names;
    for (const FileEntryInfo& item : items)
        names.insert(LastPathComponentOf(item.path));
    EXPECT_EQ((std::set<std::string>{"on-disk", "in-memory"}), names);
    EXPECT_EQ(0u, word);

    // When no handler knows the folder, the enumeration fails instead of giving an empty list.
    FileEntry missing = ChainEntry(PathTo("nowhere/at/all"));
    EXPECT_FALSE(m_Chain.Enumerate(missing, items, false, &word, 0));
}

TEST_F(HandlerChainTest, PathQueriesAndFixedAnswers)
{
    GetFileSystem()->SetCurrentDirectory("/base");
    // With its empty root the memory handler answers the path itself, so the
    // local handler's different answer is taken.
    EXPECT_STREQ("/base/x", m_Chain.ToAbsolutePath("x").c_str());
    // A memory handler with a root of its own turns "x" into "m:/x". That differs from the input,
    // so it wins over the local handler's "/base/x".
    MemoryFileSystem rooted("m:/");
    HandlerChain chain(kMemFile);
    chain.Append(GetFileSystem()->GetLocalHandler());
    chain.Append(&rooted);
    EXPECT_STREQ("m:/x", chain.ToAbsolutePath("x").c_str());
    EXPECT_TRUE(m_Chain.OwnsPath("anything"));
    EXPECT_TRUE(m_Chain.IsAbsolutePath("/a"));
    EXPECT_STREQ("c", m_Chain.GetLastPathComponent("a/b/c"));
    EXPECT_STREQ("Chain", m_Chain.GetName());

    // The file exists on disk, yet Touch is false: the chain does not pass it on, although the
    // local handler can touch files.
    FileEntry entry = ChainEntry(WriteFile("f", ""));
    EXPECT_FALSE(m_Chain.Touch(entry));
    EXPECT_EQ(nullptr, m_Chain.UnsupportedQuery(entry));
    EXPECT_EQ(kFileErrorNotSupported, entry.GetError());
    FileQueryPair pair = m_Chain.QueryPair(entry);
    EXPECT_EQ(0u, pair.first);
    EXPECT_EQ(0u, pair.second);
    EXPECT_TRUE(m_Chain.ExistsUnlessFlagged(entry, 0));
    EXPECT_FALSE(m_Chain.ExistsUnlessFlagged(entry, 1));

    // Only the disk has this file, so the delete has to get past the memory tree, which is first
    // in line.
    EXPECT_TRUE(m_Chain.DeleteRecursive(entry));
    EXPECT_FALSE(std::filesystem::exists(PathTo("f")));
}
