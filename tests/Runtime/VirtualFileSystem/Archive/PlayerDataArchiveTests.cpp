/*
 * Mounts player data archives over a folder of loose files and checks which source answers each
 * path, and what is logged when a mount is refused. Each test puts its files and archives in place
 * first, calls MountPlayerDataArchive on the global file system, then reads back through
 * ReadThrough, which opens paths as ordinary code would. LogCapture objects are created just
 * before the calls whose messages matter, so that the counts and texts compared belong to those
 * calls.
 */
#include "Runtime/VirtualFileSystem/Archive/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/Archive/ArchiveTestSupport.h"

#include <filesystem>

namespace
{
std::string ReadThrough(const std::string& path)
{
    FileAccessor file;
    // Failures come back as marker texts, so a comparison with the expected contents fails and
    // shows which step went wrong.
    if (!file.Open(path.c_str(), kFilePermissionRead, 0))
        return "<not opened>";
    std::string out(size_t(file.Size()), '\0');
    uint64_t count = 0;
    if (!file.Read(out.size(), out.data(), &count))
        return "<not read>";
    // Cut to what was read, so a short read shows up as missing text and not as trailing zeros.
    out.resize(size_t(count));
    return out;
}
} // namespace

class PlayerDataArchiveTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        m_Data = PathTo("Data");
        // create_directory makes just the last folder of the path, so the base fixture has to be
        // set up before this.
        std::filesystem::create_directory(m_Data);
        // Only the path is set here; a test writes the file itself, or leaves it to hold something
        // that is no archive.
        m_Archive = m_Data + "/data.corva3d";
    }

    void WriteDataArchive(const std::string& path, const char* node, const char* contents)
    {
        ArchiveWriter writer;
        writer.AddFile(node, std::string(contents), kArchiveNodeSerializedFile);
        std::string error;
        // A failed ASSERT ends this helper alone, and the calling test carries on.
        ASSERT_TRUE(writer.WriteToFile(path, &error)) << error;
    }

    std::string m_Data;
    std::string m_Archive;
};

TEST_F(PlayerDataArchiveTest, TheArchiveIsReadBeforeTheLocalDisk)
{
    WriteDataArchive(m_Archive, "globalgamemanagers", "from the archive");
    // The same name with other contents on disk: whichever text is read later tells which handler
    // answered.
    WriteFile("Data/globalgamemanagers", "from the disk");
    WriteFile("Data/only-on-disk", "disk only");
    FileSystem& fileSystem = *GetFileSystem();
    LogCapture capture;
    ASSERT_TRUE(MountPlayerDataArchive(fileSystem, m_Data.c_str(), m_Archive.c_str()));
    EXPECT_TRUE(capture.lines.empty()) << capture.Text();

    ASSERT_NE(nullptr, fileSystem.GetArchiveHandler());
    HandlerChain* chain = dynamic_cast<HandlerChain*>(fileSystem.GetRootHandler());
    ASSERT_NE(nullptr, chain);
    ASSERT_EQ(2u, chain->GetHandlers().size());
    // The archive handler stands last in the list yet wins for a name both hold, so the chain's
    // order of lookup runs from the back.
    EXPECT_EQ(fileSystem.GetLocalHandler(), chain->GetHandlers()[0]);
    EXPECT_EQ(fileSystem.GetArchiveHandler(), chain->GetHandlers()[1]);

    EXPECT_EQ("from the archive", ReadThrough(m_Data + "/globalgamemanagers"));
    EXPECT_EQ("disk only", ReadThrough(m_Data + "/only-on-disk"));
    FileEntry entry((m_Data + "/globalgamemanagers").c_str());
    EXPECT_TRUE(entry.Exists());
    // 16 is the length of "from the archive"; the disk copy has 13 bytes, so the size must come
    // from the archive as well.
    EXPECT_EQ(16u, entry.Size());
}

TEST_F(PlayerDataArchiveTest, ASecondCallKeepsTheHandlerAndChain)
{
    WriteDataArchive(m_Archive, "globalgamemanagers", "first");
    const std::string second = m_Data + "/more.corva3d";
    WriteDataArchive(second, "level0", "second");
    FileSystem& fileSystem = *GetFileSystem();
    ASSERT_TRUE(MountPlayerDataArchive(fileSystem, m_Data.c_str(), m_Archive.c_str()));
    FileSystemHandler* handler = fileSystem.GetArchiveHandler();
    FileSystemHandler* root = fileSystem.GetRootHandler();
    ASSERT_TRUE(MountPlayerDataArchive(fileSystem, m_Data.c_str(), second.c_str()));
    // Compared by pointer: the second archive joins the existing handler, and the chain is not
    // wrapped in another one. The two reads below show that both archives stay reachable.
    EXPECT_EQ(handler, fileSystem.GetArchiveHandler());
    EXPECT_EQ(root, fileSystem.GetRootHandler());
    EXPECT_EQ("first", ReadThrough(m_Data + "/globalgamemanagers"));
    EXPECT_EQ("second", ReadThrough(m_Data + "/level0"));

    // The same archive again is refused.
    LogCapture capture;
    EXPECT_FALSE(MountPlayerDataArchive(fileSystem, m_Data.c_str(), second.c_str()));
    EXPECT_EQ("Failed to install Player data archive: " + second + "!\n", capture.Text());
}

TEST_F(PlayerDataArchiveTest, AnUnreadableArchiveLeavesTheLocalDisk)
{
    // The explicit length of 13 keeps the zero byte after the 12 letters, which a plain literal
    // would drop.
    WriteFile("Data/data.corva3d", std::string("NotAnArchive\0", 13));
    WriteFile("Data/globalgamemanagers", "from the disk");
    FileSystem& fileSystem = *GetFileSystem();
    LogCapture capture;
    EXPECT_FALSE(MountPlayerDataArchive(fileSystem, m_Data.c_str(), m_Archive.c_str()));
    ASSERT_EQ(2u, capture.lines.size()) << capture.Text();
    // A find result of 0 means the line starts with this text; whatever follows it is left open.
    EXPECT_EQ(0u, capture.lines[0].text.find("Unable to read header from archive file: " + m_Archive + "\n"));
    // Its own line: the next message does not run on after it.
    EXPECT_EQ("Failed to install Player data archive: " + m_Archive + "!\n", capture.lines[1].text);
    // The handler is installed even though the mount failed, so reads now pass a chain with an
    // empty archive handler and must still reach the disk.
    EXPECT_NE(nullptr, fileSystem.GetArchiveHandler());
    EXPECT_EQ("from the disk", ReadThrough(m_Data + "/globalgamemanagers"));
}

// The player's data must be whole: an archive cut anywhere in its blocks
// would hand out files that read short. Another archive mounted on its own
// still reads what it holds.
TEST_F(PlayerDataArchiveTest, ACutArchiveIsRefusedWithItsSizes)
{
    ArchiveWriterOptions options;
    // Stored without compression, the 300 bytes of contents take exactly 300 bytes in blocks: four
    // of 64 and one of 44.
    options.blockCompression = 0;
    options.blockSize = 64;
    ArchiveWriter writer(options);
    writer.AddFile("globalgamemanagers", std::string(300, 'g'), kArchiveNodeSerializedFile);
    const std::vector<uint8_t> bytes = Build(writer);
    // A cut of 1 shortens the last block, 64 removes it and 20 bytes of the fourth, and 200 leaves
    // one whole block and 36 bytes of the second. The messages then report 299, 236 and 100 bytes
    // held.
    for (const size_t cut : {size_t(1), size_t(64), size_t(200)})
    {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - std::ptrdiff_t(cut));
        const std::string path = WriteBytes("cut" + std::to_string(cut) + ".corva3d", shorter);
        ArchiveFileSystem alone("/");
        // The same cut file mounts here, which shows that the size check belongs to the player
        // data path and not to mounting in general. It comes before the LogCapture, so its own
        // messages are not counted.
        EXPECT_TRUE(alone.MountArchive(path.c_str(), "/cut/"));

        FileSystem& fileSystem = *GetFileSystem();
        LogCapture capture;
        EXPECT_FALSE(MountPlayerDataArchive(fileSystem, m_Data.c_str(), path.c_str()));
        ASSERT_EQ(2u, capture.lines.size()) << capture.Text();
        EXPECT_EQ(0u, capture.lines[0].text.find("The archive file " + path +
                                                 " is cut short: its blocks take 300 bytes, it holds " +
                                                 std::to_string(300 - cut)))
            << capture.lines[0].text;
        EXPECT_EQ("Failed to install Player data archive: " + path + "!\n", capture.lines[1].text);
    }
}
