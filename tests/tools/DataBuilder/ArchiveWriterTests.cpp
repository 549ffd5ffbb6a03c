/*
 * Checks the archives ArchiveWriter produces in several layouts by reading numbers and texts at
 * offsets worked out by hand. Small gives the tests the same short version texts and block size,
 * Write runs the writer, and Bytes reads the result. Offsets in a test build on one another, from
 * header to tables to data, so a field that changes its size moves the checks after it.
 */
#include "Runtime/VirtualFileSystem/Compression/LzmaDecompressor.h"
#include "tests/Runtime/VirtualFileSystem/Compression/TestBytes.h"
#include "tools/DataBuilder/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The writer's bytes are checked here field by field, apart from the reader,
// so that a mistake shared by both cannot hide.
namespace
{
// Reads big-endian numbers and zero-terminated texts at a given offset. It keeps a reference, so
// the vector must outlive it. An offset past the end throws from at(), which fails the test
// instead of reading beyond the buffer.
class Bytes
{
public:
    explicit Bytes(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}

    uint32_t U32(size_t at) const
    {
        // The top bytes are widened before the shift, since a byte of 0x80 or more shifted by 24
        // as an int would run into the sign.
        return (uint32_t(m_Bytes.at(at)) << 24) | (uint32_t(m_Bytes.at(at + 1)) << 16) |
               (uint32_t(m_Bytes.at(at + 2)) << 8) | m_Bytes.at(at + 3);
    }
    uint16_t U16(size_t at) const { return uint16_t((m_Bytes.at(at) << 8) | m_Bytes.at(at + 1)); }
    uint64_t U64(size_t at) const { return (uint64_t(U32(at)) << 32) | U32(at + 4); }
    std::string String(size_t at) const { return std::string(reinterpret_cast<const char*>(&m_Bytes.at(at))); }
    size_t Size() const { return m_Bytes.size(); }

private:
    const std::vector<uint8_t>& m_Bytes;
};

// A helper that returns a value cannot use ASSERT, so a failed write is recorded and the test goes
// on with whatever the writer left in out.
std::vector<uint8_t> Write(const ArchiveWriter& writer)
{
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(writer.Write(out, &error)) << error;
    return out;
}

// The offsets in the tests rely on these values: with their terminators the version texts take 3
// and 4 bytes, and a block size of 4 spreads even a ten-byte file over several blocks.
ArchiveWriterOptions Small(ArchiveLayout layout, int32_t compression = 0)
{
    ArchiveWriterOptions options;
    options.layout = layout;
    options.blockCompression = compression;
    options.playerVersion = "p1";
    options.engineVersion = "eng";
    options.blockSize = 4;
    return options;
}
} // namespace

TEST(ArchiveWriterTest, CurrentLayoutHeaderBlockInfoAndData)
{
    ArchiveWriter writer(Small(ArchiveLayout::kCorvaFS));
    writer.AddDirectory("dir");
    writer.AddFile("dir/file", std::string("abcdefghij"), 4);
    const std::vector<uint8_t> out = Write(writer);
    // The fixed offsets follow from the texts: 8 bytes of signature, version at 8, texts at 12 and
    // 15, total size at 19, the two block info sizes at 27 and 31, flags at 35.
    const Bytes b(out);

    EXPECT_EQ("CorvaFS", b.String(0));
    EXPECT_EQ(6u, b.U32(8));
    EXPECT_EQ("p1", b.String(12));
    EXPECT_EQ("eng", b.String(15));
    EXPECT_EQ(out.size(), b.U64(19));
    const uint32_t compressed = b.U32(27), uncompressed = b.U32(31);
    EXPECT_EQ(compressed, uncompressed);
    EXPECT_EQ(0x40u, b.U32(35));
    // Header size 34 + p + e; the block info follows it.
    const size_t info = 39;
    EXPECT_EQ(3u, b.U32(info + 16)); // blocks of 4, 4 and 2 bytes
    // A record is 10 bytes, two 32-bit sizes and 16-bit flags, so the three of them end 30 bytes
    // on, where the node count stands.
    const size_t records = info + 20;
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i < 2 ? 4u : 2u, b.U32(records + 10 * i));
        EXPECT_EQ(i < 2 ? 4u : 2u, b.U32(records + 10 * i + 4));
        EXPECT_EQ(0u, b.U16(records + 10 * i + 8));
    }
    const size_t nodes = records + 30;
    EXPECT_EQ(2u, b.U32(nodes));
    EXPECT_EQ(0u, b.U64(nodes + 4));
    EXPECT_EQ(0u, b.U64(nodes + 12));
    EXPECT_EQ(1u, b.U32(nodes + 20));
    EXPECT_EQ("dir", b.String(nodes + 24));
    EXPECT_EQ(0u, b.U64(nodes + 28));
    EXPECT_EQ(10u, b.U64(nodes + 36));
    EXPECT_EQ(4u, b.U32(nodes + 44));
    EXPECT_EQ("dir/file", b.String(nodes + 48));
    // The last path starts at nodes + 48 and takes 9 bytes with its terminator. That must be the
    // end of the block info: 20 + 30 + 57 = 107 bytes.
    EXPECT_EQ(info + uncompressed, nodes + 57);
    EXPECT_EQ("abcdefghij", std::string(out.end() - 10, out.end()));
}

TEST(ArchiveWriterTest, BlockInfoAtTheEndAndPaddedHeaders)
{
    ArchiveWriterOptions options = Small(ArchiveLayout::kCorvaFS);
    options.blockInfoAtEnd = true;
    options.paddedHeader = true;
    ArchiveWriter writer(options);
    writer.AddFile("f", std::string("0123456789"));
    const std::vector<uint8_t> out = Write(writer);
    const Bytes b(out);
    EXPECT_EQ(0x40u | 0x80u | 0x100u, b.U32(35));
    // The fields end at 39 as in the test above; two zero bytes bring the header to 41.
    EXPECT_EQ(0, out[39]);
    EXPECT_EQ(0, out[40]);
    // Data right after the 41-byte header, the block info at the very end.
    EXPECT_EQ("0123456789", std::string(out.begin() + 41, out.begin() + 51));
    // The file less its block info is the 41-byte header and 10 bytes of data.
    EXPECT_EQ(out.size() - b.U32(27), 51u);

    // Under the old signature the padded header is one byte longer than its
    // fields.
    ArchiveWriterOptions web = Small(ArchiveLayout::kCorvaWeb);
    web.version = 6;
    ArchiveWriter webWriter(web);
    webWriter.AddFile("f", std::string("0123456789"));
    const std::vector<uint8_t> webOut = Write(webWriter);
    const Bytes w(webOut);
    EXPECT_EQ("CorvaWeb", w.String(0));
    EXPECT_EQ(6u, w.U32(9));
    // This signature is a byte longer, so the flags sit at 36 and the fields end at 40. The bit
    // 0x100 is set although the options did not ask for padding.
    EXPECT_EQ(0x140u, w.U32(36));
    EXPECT_EQ(0, webOut[40]);
    // The block info starts at 41; 16 bytes, the count and two sizes come before the flags. The
    // shift drops the two bytes read beyond them.
    EXPECT_EQ(0u, w.U32(41 + 16 + 4 + 8) >> 16); // the first block's flags: stored
}

TEST(ArchiveWriterTest, CompressedBlocksThatDoNotShrinkAreStoredWithTheirType)
{
    const std::vector<uint8_t> noise = MakeNoiseBytes(1000, 1);
    const std::vector<uint8_t> text = MakeCompressibleBytes(1000, 2);
    for (bool streamed : {false, true})
    {
        ArchiveWriterOptions options = Small(ArchiveLayout::kCorvaFS, 2);
        // Each file is exactly one block long, so the first record belongs to the noise and the
        // second to the text.
        options.blockSize = 1000;
        options.streamedBlocks = streamed;
        ArchiveWriter writer(options);
        writer.AddFile("noise", noise);
        writer.AddFile("text", text);
        const std::vector<uint8_t> out = Write(writer);
        const Bytes b(out);
        const size_t records = 39 + 20;
        const uint16_t flags = streamed ? 0x42 : 0x02;
        EXPECT_EQ(flags, b.U16(records + 8));
        EXPECT_EQ(flags, b.U16(records + 18));
        // Streams are always decoded, so only whole blocks fall back.
        if (streamed)
        {
            EXPECT_GT(b.U32(records + 4), 1000u);
        }
        else
        {
            // The stored size equals the block's own size, while the flags checked above still
            // name the compression type.
            EXPECT_EQ(1000u, b.U32(records + 4));
        }
        EXPECT_LT(b.U32(records + 14), 1000u);
    }
}

TEST(ArchiveWriterTest, LzmaDataCarriesItsPropertiesAndNoLength)
{
    const std::vector<uint8_t> text = MakeCompressibleBytes(3000, 3);
    std::vector<uint8_t> out;
    ASSERT_TRUE(CompressArchiveData(1, text.data(), text.size(), out));
    // The byte packs the three settings as (pb * 5 + lp) * 9 + lc, here (2 * 5 + 0) * 9 + 3 = 93.
    EXPECT_EQ(0x5D, out[0]); // lc 3, lp 0, pb 2
    const uint32_t dictionary = out[1] | (out[2] << 8) | (out[3] << 16) | (uint32_t(out[4]) << 24);
    EXPECT_EQ(4096u, dictionary);
    LzmaDecompressor decompressor;
    // The data does not say how long the result is, so the caller must bring the size.
    std::vector<uint8_t> restored(text.size());
    size_t source = out.size(), destination = restored.size();
    ASSERT_TRUE(decompressor.Decompress(out.data(), source, restored.data(), destination));
    EXPECT_EQ(text, restored);
    EXPECT_FALSE(CompressArchiveData(7, text.data(), text.size(), out));
}

TEST(ArchiveWriterTest, LegacyStreamHeaders)
{
    const struct
    {
        ArchiveLayout layout;
        uint32_t version;
    } cases[] = {{ArchiveLayout::kCorvaRaw, 1}, {ArchiveLayout::kCorvaRaw, 3}, {ArchiveLayout::kCorvaWeb, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        ArchiveWriterOptions options = Small(c.layout);
        options.version = c.version;
        ArchiveWriter writer(options);
        writer.AddFile("a", std::string("xyz"));
        const std::vector<uint8_t> out = Write(writer);
        const Bytes b(out);
        const bool raw = c.layout == ArchiveLayout::kCorvaRaw;
        EXPECT_EQ(raw ? "CorvaRaw" : "CorvaWeb", b.String(0));
        EXPECT_EQ(c.version, b.U32(9));
        // Signature, version, the two texts, 20 more bytes from version 4 on, and 4 bytes that are
        // not checked: the header size is at 24 for versions 1 and 3 and at 44 for version 4.
        size_t at = 9 + 4 + 3 + 4 + (c.version >= 4 ? 20 : 0) + 4;
        const uint32_t headerSize = b.U32(at);
        EXPECT_EQ(1u, b.U32(at + 4));
        EXPECT_EQ(1u, b.U32(at + 8));
        const uint32_t storedSize = b.U32(at + 12), dataSize = b.U32(at + 16);
        at += 20;
        if (c.version >= 2)
        {
            EXPECT_EQ(out.size(), b.U32(at));
            at += 4;
        }
        if (c.version >= 3)
            at += 4;
        // The fields passed on the way must add up to the size the header states: 44 bytes for
        // version 1, 52 for version 3 and 72 for version 4.
        EXPECT_EQ(at, headerSize);
        EXPECT_EQ(out.size(), headerSize + storedSize);
        // The directory leads the data: count, then path, offset and size.
        const uint32_t directorySize = 4 + 2 + 8;
        EXPECT_EQ(directorySize + 3, dataSize);
        if (raw)
        {
            EXPECT_EQ(1u, b.U32(headerSize));
            EXPECT_EQ("a", b.String(headerSize + 4));
            EXPECT_EQ(directorySize, b.U32(headerSize + 6));
            EXPECT_EQ(3u, b.U32(headerSize + 10));
            EXPECT_EQ("xyz", std::string(out.end() - 3, out.end()));
        }
        else
        {
            // Properties, then the 8-byte little-endian length.
            EXPECT_EQ(0x5D, out[headerSize]);
            // The length is 14 + 3 = 17, which fits its lowest byte.
            EXPECT_EQ(dataSize, out[headerSize + 5]);
            EXPECT_EQ(0, out[headerSize + 6]);
        }
    }
}

TEST(ArchiveWriterTest, SeparateHeaderAndTablesOfTheOldArchive)
{
    ArchiveWriter writer(Small(ArchiveLayout::kCorvaArchive, 0));
    writer.AddFile("n", std::string("123456"));
    const std::vector<uint8_t> out = Write(writer);
    const Bytes b(out);
    EXPECT_EQ("CorvaArchive", b.String(0));
    EXPECT_EQ(21u, b.U64(13));
    EXPECT_EQ(5u, b.U32(21));
    // The offset to the tables counts from the second header, which begins at 21, so that start is
    // added back.
    const uint32_t tables = 21 + b.U32(21 + 4 + 3 + 4 + 16 + 8);
    const uint32_t dataOffset = b.U32(tables);
    EXPECT_EQ(1u, b.U32(tables + 4));
    EXPECT_EQ("n", b.String(tables + 8 + 20));
    const size_t blocks = tables + 8 + 22;
    // Six bytes in blocks of 4 make two blocks, followed by three bounds, 0, 4 and 6: the last is
    // the end of the data.
    EXPECT_EQ(2u, b.U32(blocks));
    EXPECT_EQ(0u, b.U64(blocks + 4));
    EXPECT_EQ(4u, b.U64(blocks + 12));
    EXPECT_EQ(6u, b.U64(blocks + 20));
    // The stored bounds come in entries of 16 bytes, so the second and third start at 16 and 32.
    // With nothing compressed they equal the bounds above.
    const size_t stored = blocks + 28;
    EXPECT_EQ(4u, b.U64(stored + 16));
    EXPECT_EQ(6u, b.U64(stored + 32));
    EXPECT_EQ(stored + 48, dataOffset);
    EXPECT_EQ("123456", std::string(out.begin() + dataOffset, out.end()));
}

TEST(ArchiveWriterTest, RefusesWhatALayoutCannotHold)
{
    ArchiveWriter legacy(Small(ArchiveLayout::kCorvaRaw));
    legacy.AddDirectory("d");
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(legacy.Write(out, &error));
    EXPECT_NE(std::string::npos, error.find("directory"));

    ArchiveWriter unknown(Small(ArchiveLayout::kCorvaFS, 9));
    unknown.AddFile("f", std::string("x"));
    // Cleared so that the check below cannot pass on the message of the first writer.
    error.clear();
    EXPECT_FALSE(unknown.Write(out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(unknown.WriteToFile("/nonexistent-folder/x.corva3d", &error));
}
