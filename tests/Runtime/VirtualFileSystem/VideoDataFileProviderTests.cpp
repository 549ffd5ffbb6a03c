/*
 * Checks a provider that exposes a byte range of a file as if it were a whole file, and the
 * function that builds its URL. Init picks the path, offset and size; positions then count from
 * the range's start, and both reading calls move the current position. The fixture writes a
 * 1000-byte file of known contents, and the tests compare reads with slices of it. Ranges reaching
 * past the file, failed opens and repeated Init calls are covered too.
 */
#include "Runtime/VirtualFileSystem/VideoDataFileProvider.h"

#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
class VideoDataFileProviderTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        // The pattern repeats only after 251 bytes, so a read that starts a little off, or a round
        // 100 off, returns different bytes. Byte 350, for example, holds 99.
        for (size_t i = 0; i < 1000; ++i)
            m_Bytes.push_back(char(i % 251));
        m_Path = WriteFile("video.bundle", m_Bytes);
    }

    std::string Expected(size_t from, size_t count) const { return m_Bytes.substr(from, count); }

    // Cuts the buffer to the returned count, so comparing the string checks both the count and the
    // bytes.
    static std::string ReadAt(VideoDataFileProvider& provider, uint64_t position, uint64_t size)
    {
        std::string buffer(size_t(size), '?');
        buffer.resize(size_t(provider.ReadAt(position, size, buffer.data())));
        return buffer;
    }

    // Like ReadAt above, but from the provider's current position.
    static std::string Read(VideoDataFileProvider& provider, uint64_t size)
    {
        std::string buffer(size_t(size), '?');
        buffer.resize(size_t(provider.Read(size, buffer.data())));
        return buffer;
    }

    std::string m_Bytes;
    std::string m_Path;
};

TEST_F(VideoDataFileProviderTest, ARangeWithoutASizeTakesTheRestOfTheFile)
{
    VideoDataFileProvider provider;
    // Size 0 means up to the end of the file: 1000 - 100 = 900.
    ASSERT_TRUE(provider.Init(m_Path.c_str(), 100, 0));
    EXPECT_EQ(900u, provider.GetSize());
    EXPECT_EQ(100u, provider.GetOffset());
    EXPECT_EQ(m_Path, provider.GetPath().c_str());
    EXPECT_EQ(kMemVideo, provider.GetPath().get_memory_label());
    EXPECT_EQ(0u, provider.GetPosition());

    // Position 850 is file byte 950, so only 50 of the 100 bytes exist, and the position ends at
    // 850 + 50 = 900.
    EXPECT_EQ(Expected(950, 50), ReadAt(provider, 850, 100));
    // A read at a position leaves the file there.
    EXPECT_EQ(900u, provider.GetPosition());
    // Positions count from the range's start, and reads go on from there.
    EXPECT_TRUE(provider.Seek(0));
    EXPECT_EQ(Expected(100, 10), Read(provider, 10));
    EXPECT_EQ(10u, provider.GetPosition());
    EXPECT_EQ(Expected(110, 5), Read(provider, 5));
    EXPECT_TRUE(provider.Seek(895));
    EXPECT_EQ(895u, provider.GetPosition());
    EXPECT_EQ(Expected(995, 5), Read(provider, 10));
    // The end of the range is a valid place to seek to; reading there gives nothing.
    EXPECT_TRUE(provider.Seek(900));
    EXPECT_EQ("", Read(provider, 10));
}

TEST_F(VideoDataFileProviderTest, EveryReadStaysInsideTheRange)
{
    // rangeSize is what GetSize must report. An explicit size is reported as given even where the
    // file is shorter, as with 50 bytes at 990, of which only 10 can be read.
    struct Case
    {
        uint64_t offset;
        uint64_t size;
        uint64_t rangeSize;
        uint64_t position;
        uint64_t length;
        std::string expected;
    };
    // Two cases guard against unsigned wrap-around. For offset 1200 with no size, 1000 - 1200
    // would become a huge range. For UINT64_MAX - 5, adding position 10 would wrap to file byte 4
    // and return real data.
    const Case cases[] = {
        {0, 0, 1000, 990, 100, Expected(990, 10)},
        {100, 200, 200, 0, 1000, Expected(100, 200)},
        {100, 200, 200, 150, 100, Expected(250, 50)},
        {100, 200, 200, 200, 10, ""},
        // Past the range but inside the file: still nothing.
        {100, 200, 200, 250, 10, ""},
        {100, 200, 200, 5000, 10, ""},
        // An offset past the end leaves an empty range, not a wrapped one.
        {1200, 0, 0, 0, 10, ""},
        // A range past the file's end reads nothing there.
        {1200, 50, 50, 0, 10, ""},
        {990, 50, 50, 0, 50, Expected(990, 10)},
        // A range that would pass the largest position ends there.
        {UINT64_MAX - 5, 100, 100, 10, 10, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size) + " at " + std::to_string(c.position));
        VideoDataFileProvider provider;
        ASSERT_TRUE(provider.Init(m_Path.c_str(), c.offset, c.size));
        EXPECT_EQ(c.rangeSize, provider.GetSize());
        EXPECT_EQ(c.expected, ReadAt(provider, c.position, c.length));
        // Needed because ReadAt has moved the position. Seeking past the range succeeds, as with
        // 5000 in a range of 200; it is the read that returns nothing.
        EXPECT_TRUE(provider.Seek(c.position));
        EXPECT_EQ(c.expected, Read(provider, c.length));
    }
}

TEST_F(VideoDataFileProviderTest, AFileThatCannotBeOpenedLeavesNothingToRead)
{
    VideoDataFileProvider provider;
    char buffer[16];
    // The second pass starts with the good range opened at the end of the first, so it shows that
    // a failed Init drops the earlier file and size.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        SCOPED_TRACE(attempt == 0 ? "fresh" : "after a good range");
        EXPECT_FALSE(provider.Init(PathTo("missing.bundle").c_str(), 10, 100));
        EXPECT_EQ(0u, provider.GetSize());
        EXPECT_EQ(0u, provider.Read(sizeof(buffer), buffer));
        EXPECT_EQ(0u, provider.ReadAt(0, sizeof(buffer), buffer));
        EXPECT_FALSE(provider.Seek(0));
        EXPECT_EQ(0u, provider.GetPosition());
        ASSERT_TRUE(provider.Init(m_Path.c_str(), 0, 0));
        EXPECT_EQ(1000u, provider.GetSize());
    }
}

TEST_F(VideoDataFileProviderTest, ReinitialisingMovesToTheNewRange)
{
    VideoDataFileProvider provider;
    ASSERT_TRUE(provider.Init(m_Path.c_str(), 0, 100));
    // Moves the position to 10, so the 0 expected after the second Init shows that it was reset.
    EXPECT_EQ(Expected(0, 10), Read(provider, 10));
    const std::string other = WriteFile("other.bundle", "0123456789");
    // The new file has 10 bytes, so the rest from offset 4 is 6, and the old size of 100 must not
    // linger.
    ASSERT_TRUE(provider.Init(other.c_str(), 4, 0));
    EXPECT_EQ(6u, provider.GetSize());
    EXPECT_EQ(0u, provider.GetPosition());
    EXPECT_EQ("456789", Read(provider, 100));
}

// The path is appended unchanged: a leading slash gives three in a row, and a relative path gets
// none added.
TEST(VideoDataURL, IsTheSchemeTwoSlashesAndThePath)
{
    EXPECT_STREQ("corvavideo:///bundle/Data/intro.mp4", MakeVideoDataURL("/bundle/Data/intro.mp4").c_str());
    EXPECT_STREQ("corvavideo://relative", MakeVideoDataURL("relative").c_str());
}
} // namespace
