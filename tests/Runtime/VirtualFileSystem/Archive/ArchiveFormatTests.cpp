/*
 * Builds small archives in memory, writes them to disk, opens them through the storage reader and
 * compares header, block list, directory and node bytes with what went in. Sample nodes and writer
 * options come from the helpers at the top, while the ArchiveTest base supplies building, writing,
 * opening and ranged reading. The failing cases take a good archive, overwrite chosen fields at
 * computed offsets and check the result code and the log. Result 0 means opened, -1 a logged
 * format error or a file that cannot be opened, and 1 the remaining failures, which leave no
 * header message.
 */
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/Archive/ArchiveTestSupport.h"

#include <functional>

namespace
{
// Serves as input and expectation at once: MakeWriter stores these values, and the layout test
// later compares the directory and the bytes read with them.
struct TestNode
{
    const char* path;
    std::vector<uint8_t> bytes;
    uint32_t flags;
};

// Flags chosen so that the legacy layouts, which derive them from the
// extension, give the same ones.
std::vector<TestNode> SampleNodes()
{
    // The first and third nodes are larger than the 32 KiB block set in Options, so in layouts
    // that cut the data into blocks a read has to join several of them: 150000 bytes touch at
    // least five blocks of 32768.
    return {
        {"globalgamemanagers", MakeCompressibleBytes(70000, 1), kArchiveNodeSerializedFile},
        {"level0", MakeCompressibleBytes(3000, 2), kArchiveNodeSerializedFile},
        {"sharedassets0.assets", MakeNoiseBytes(150000, 3), kArchiveNodeSerializedFile},
        {"Resources/readme.txt", MakeCompressibleBytes(500, 4), 0},
    };
}

// Adds the nodes in the order given. The tests compare directory entry i with node i, so they rely
// on this order.
ArchiveWriter MakeWriter(const ArchiveWriterOptions& options, const std::vector<TestNode>& nodes)
{
    ArchiveWriter writer(options);
    for (const TestNode& node : nodes)
        writer.AddFile(node.path, node.bytes, node.flags);
    return writer;
}

// Compression numbers follow the case names below: 0 stored, 1 LZMA, 2 LZ4, 3 LZ4HC.
ArchiveWriterOptions Options(ArchiveLayout layout, int32_t blockCompression, uint32_t version = 0)
{
    ArchiveWriterOptions options;
    options.layout = layout;
    options.blockCompression = blockCompression;
    options.version = version;
    options.blockSize = 32 * 1024;
    return options;
}

// Yields 1 when the message for this path occurs at all and 0 otherwise; it does not count
// repetitions.
size_t HeaderMessages(const LogCapture& capture, const std::string& path)
{
    return capture.Text().find("Unable to read header from archive file: " + path) != std::string::npos ? 1 : 0;
}
} // namespace

class ArchiveFormatTest : public ArchiveTest
{
};

TEST_F(ArchiveFormatTest, EveryLayoutOpensWithItsBlocksAndDirectory)
{
    // One archive variant with what the reader must report. The block flags are compared with
    // those of each block, and directoryLoaded is the state right after opening, before any data
    // has been read.
    struct Case
    {
        const char* name;
        ArchiveWriterOptions options;
        const char* signature;
        uint16_t blockFlags;
        bool directoryLoaded;
    };
    // The two numbers are separate: the first compresses the data blocks, the second the block
    // info that describes them.
    auto fs = [](int32_t blocks, int32_t info, bool streamed = false)
    {
        ArchiveWriterOptions options = Options(ArchiveLayout::kCorvaFS, blocks);
        options.blockInfoCompression = info;
        options.streamedBlocks = streamed;
        return options;
    };
    ArchiveWriterOptions atEnd = fs(2, 0);
    atEnd.blockInfoAtEnd = true;
    ArchiveWriterOptions atEndCompressed = fs(1, 2);
    atEndCompressed.blockInfoAtEnd = true;
    ArchiveWriterOptions padded = fs(2, 3);
    padded.paddedHeader = true;
    ArchiveWriterOptions olderVersion = fs(2, 0);
    olderVersion.version = 3;
    ArchiveWriterOptions archiveStreamed = Options(ArchiveLayout::kCorvaArchive, 1);
    archiveStreamed.streamedBlocks = true;

    // In the expected flags the low six bits hold the compression type and 0x40 marks a streamed
    // block, so streamed LZMA is 0x40 | 1 = 0x41. CorvaWeb version 6 is expected to carry the
    // CorvaFS signature and LZ4 blocks, while versions 5 and 1 keep the legacy stream, whose
    // directory is not known after opening.
    const Case cases[] = {
        {"stored blocks", fs(0, 0), "CorvaFS", 0, true},
        {"LZ4 blocks", fs(2, 0), "CorvaFS", 2, true},
        {"LZ4HC blocks", fs(3, 0), "CorvaFS", 3, true},
        {"LZMA blocks", fs(1, 0), "CorvaFS", 1, true},
        {"streamed LZMA blocks", fs(1, 0, true), "CorvaFS", 0x41, true},
        {"LZ4 block info", fs(2, 2), "CorvaFS", 2, true},
        {"LZMA block info", fs(0, 1), "CorvaFS", 0, true},
        {"LZ4HC block info", fs(1, 3), "CorvaFS", 1, true},
        {"block info at the end", atEnd, "CorvaFS", 2, true},
        {"compressed block info at the end", atEndCompressed, "CorvaFS", 1, true},
        {"padded header", padded, "CorvaFS", 2, true},
        {"older version", olderVersion, "CorvaFS", 2, true},
        {"CorvaWeb version 6", Options(ArchiveLayout::kCorvaWeb, 2, 6), "CorvaFS", 2, true},
        {"CorvaWeb version 5", Options(ArchiveLayout::kCorvaWeb, 0, 5), "CorvaWeb", 0x41, false},
        {"CorvaWeb version 1", Options(ArchiveLayout::kCorvaWeb, 0, 1), "CorvaWeb", 0x41, false},
        {"CorvaRaw version 3", Options(ArchiveLayout::kCorvaRaw, 0, 3), "CorvaRaw", 0x40, true},
        {"CorvaRaw version 4", Options(ArchiveLayout::kCorvaRaw, 0, 4), "CorvaRaw", 0x40, true},
        {"CorvaArchive LZ4", Options(ArchiveLayout::kCorvaArchive, 2), "CorvaArchive", 2, true},
        {"CorvaArchive streamed LZMA", archiveStreamed, "CorvaArchive", 0x41, true},
    };
    const std::vector<TestNode> nodes = SampleNodes();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Build(MakeWriter(c.options, nodes));
        const std::string path = WriteBytes("archive", bytes);
        // 99 is none of the expected results, so an open that leaves the value untouched fails the
        // test.
        int32_t result = 99;
        // Created after the archive is written and before it is opened, so that it sees the
        // messages of the open.
        LogCapture capture;
        StoragePtr storage = OpenStorage(path, &result);
        ASSERT_EQ(0, result);
        EXPECT_TRUE(capture.lines.empty()) << capture.Text();

        const ArchiveHeader& header = storage->GetHeader();
        EXPECT_STREQ(c.signature, header.signature.c_str());
        EXPECT_STREQ(c.options.playerVersion.c_str(), header.playerVersion.c_str());
        EXPECT_STREQ(c.options.engineVersion.c_str(), header.engineVersion.c_str());
        // Goes by the signature found and not by the layout asked for, so CorvaWeb version 6 is
        // checked here too.
        if (header.signature == "CorvaFS")
        {
            EXPECT_EQ(int64_t(bytes.size()), header.totalSize);
        }
        for (const ArchiveBlock& block : storage->GetBlockInfo().blocks)
            EXPECT_EQ(c.blockFlags, block.flags);
        EXPECT_EQ(c.directoryLoaded, storage->IsDirectoryLoaded());

        if (!c.directoryLoaded)
        {
            // The legacy stream's directory comes with the first read.
            ReadRange(*storage, 0, 4096);
            ASSERT_TRUE(storage->IsDirectoryLoaded());
        }
        const dynamic_array<ArchiveNode>& directory = storage->GetDirectory();
        // The loop below indexes both lists with the same i, so a differing count has to end the
        // test here.
        ASSERT_EQ(nodes.size(), directory.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            SCOPED_TRACE(nodes[i].path);
            EXPECT_STREQ(nodes[i].path, directory[i].path.c_str());
            EXPECT_EQ(nodes[i].flags, directory[i].flags);
            // Must stop the test on a mismatch, because the read below takes its offset from the
            // directory but its length from the expected node.
            ASSERT_EQ(int64_t(nodes[i].bytes.size()), directory[i].size);
            EXPECT_EQ(nodes[i].bytes, ReadRange(*storage, uint64_t(directory[i].offset), nodes[i].bytes.size()));
        }
    }
}

// A legacy archive has no block table of its own to report, so the reader presents everything
// after the header as a single block.
TEST_F(ArchiveFormatTest, LegacyStreamsAreOneBlock)
{
    const std::vector<TestNode> nodes = SampleNodes();
    for (ArchiveLayout layout : {ArchiveLayout::kCorvaRaw, ArchiveLayout::kCorvaWeb})
    {
        const std::vector<uint8_t> bytes = Build(MakeWriter(Options(layout, 0, 5), nodes));
        StoragePtr storage = OpenStorage(WriteBytes("legacy", bytes));
        const ArchiveHeader& header = storage->GetHeader();
        ASSERT_EQ(1u, storage->GetBlockInfo().blocks.size());
        const ArchiveBlock& block = storage->GetBlockInfo().blocks[0];
        // For these layouts the block info size equals the data start, so subtracting it from the
        // file size leaves the bytes behind the header.
        const uint64_t stored = bytes.size() - header.compressedBlockInfoSize;
        // The header flags stay 0 here; the compression type and the streamed bit appear on the
        // block instead.
        EXPECT_EQ(0u, header.flags);
        EXPECT_EQ(header.compressedBlockInfoSize, header.uncompressedBlockInfoSize);
        EXPECT_EQ(header.compressedBlockInfoSize, storage->GetDataStart());
        EXPECT_EQ(int64_t(bytes.size()), header.totalSize);
        if (layout == ArchiveLayout::kCorvaRaw)
        {
            EXPECT_EQ(0x40, block.flags);
            EXPECT_EQ(stored, block.compressedSize);
            EXPECT_EQ(stored, block.uncompressedSize);
        }
        else
        {
            // The decoder never sees the 8-byte length after the properties.
            EXPECT_EQ(0x41, block.flags);
            EXPECT_EQ(stored - 8, block.compressedSize);
        }
    }
}

// The flag is 4 for a name without extension and for the extensions "assets" and "sharedAssets",
// and 0 for others. Case matters, since "d.Assets" gives 0. Only the last path component counts,
// so the dot in "folder.x/f" is ignored, and "g." counts as having no extension.
TEST_F(ArchiveFormatTest, RawDirectoryFlagsComeFromTheExtension)
{
    ArchiveWriter writer(Options(ArchiveLayout::kCorvaRaw, 0));
    const struct
    {
        const char* path;
        uint32_t flags;
    } cases[] = {{"a.assets", 4}, {"b.sharedAssets", 4}, {"c", 4},
                 {"d.Assets", 0}, {"e.txt", 0},          {"folder.x/f", 4},
                 {"g.", 4},       {"h.resS", 0},         {"dir/i.assets", 4}};
    // No flags are passed, so the values found afterwards do not stem from the test's input.
    for (const auto& c : cases)
        writer.AddFile(c.path, std::string("x"));
    StoragePtr storage = OpenStorage(WriteBytes("raw", Build(writer)));
    const dynamic_array<ArchiveNode>& directory = storage->GetDirectory();
    ASSERT_EQ(std::size(cases), directory.size());
    for (size_t i = 0; i < directory.size(); ++i)
        EXPECT_EQ(cases[i].flags, directory[i].flags) << cases[i].path;
}

TEST_F(ArchiveFormatTest, WithoutTheDirectoryFlagThereAreBlocksAndNoNodes)
{
    ArchiveWriterOptions options = Options(ArchiveLayout::kCorvaFS, 2);
    options.directoryInBlockInfo = false;
    const std::vector<TestNode> nodes = SampleNodes();
    StoragePtr storage = OpenStorage(WriteBytes("nodir", Build(MakeWriter(options, nodes))));
    EXPECT_EQ(0u, storage->GetHeader().flags & kArchiveDirectoryInBlockInfo);
    EXPECT_FALSE(storage->GetBlockInfo().blocks.empty());
    EXPECT_TRUE(storage->GetDirectory().empty());
    // Loaded here means that no directory is still to come, unlike the legacy web stream, where an
    // empty directory is filled by later reads.
    EXPECT_TRUE(storage->IsDirectoryLoaded());
    // The first node's data starts at position 0, so it can be read without a directory entry. Its
    // 70000 bytes reach into the third block of 32768.
    EXPECT_EQ(nodes[0].bytes, ReadRange(*storage, 0, nodes[0].bytes.size()));
}

TEST_F(ArchiveFormatTest, ArchiveWithoutBlocksOpensAndCannotBeRead)
{
    ArchiveWriter writer(Options(ArchiveLayout::kCorvaArchive, 2));
    // A directory entry brings no data, which leaves the archive without blocks.
    writer.AddDirectory("empty");
    int32_t result = 99;
    StoragePtr storage = OpenStorage(WriteBytes("noblocks", Build(writer)), &result);
    ASSERT_EQ(0, result);
    EXPECT_TRUE(storage->GetBlockInfo().blocks.empty());
    ASSERT_EQ(1u, storage->GetDirectory().size());
    EXPECT_EQ(kArchiveNodeDirectory, storage->GetDirectory()[0].flags);
    bool ok = true;
    // Position 0 is already the end of the data here, and a read starting at the end fails even
    // when it asks for zero bytes.
    ReadRange(*storage, 0, 0, &ok);
    EXPECT_FALSE(ok);
}

// Each case damages one good archive and expects either -1 with a header message or 1 without one.
TEST_F(ArchiveFormatTest, FormatErrorsAndReadFailures)
{
    typedef std::function<void(std::vector<uint8_t>&)> Mutation;
    struct Case
    {
        const char* name;
        ArchiveWriterOptions options;
        Mutation mutate;
        int32_t expected;
        const char* absent; // text that must not be logged
    };
    const std::vector<TestNode> nodes = SampleNodes();
    // Only the block info is stored in this variant; the data blocks are LZ4.
    const ArchiveWriterOptions stored = Options(ArchiveLayout::kCorvaFS, 2);
    ArchiveWriterOptions compressedInfo = stored;
    compressedInfo.blockInfoCompression = 2;
    ArchiveWriterOptions atEnd = stored;
    atEnd.blockInfoAtEnd = true;
    // The offsets are computed from the stored variant but are also used on compressedInfo and
    // atEnd, so the three must keep the same header field positions.
    const FSHeaderLayout fs(stored);
    // Lengths without the terminating zeros; the legacy sum below adds those as + 2.
    const size_t strings = stored.playerVersion.size() + stored.engineVersion.size();
    // Legacy stream header: signature, version, strings, ignored word, header size, L, N.
    const size_t legacyL = 9 + 4 + strings + 2 + 4 + 4;
    // "CorvaArchive": signature and header position, then the header and the tables.
    size_t nodeRecords = 0;
    // A record is 20 bytes of fixed fields, then the path and its terminating zero: "level0" takes
    // 20 + 6 + 1 = 27 bytes.
    for (const TestNode& node : nodes)
        nodeRecords += 8 + 8 + 4 + std::strlen(node.path) + 1;
    // The signature with its zero takes 13 bytes and the header position 8, so the header starts
    // at 21, where the version case below writes. The tables follow its 34 fixed bytes and the two
    // strings.
    const size_t archiveTables = 21 + 34 + strings;
    const size_t archiveBlockCount = archiveTables + 8 + nodeRecords;

    // Big-endian, so the bytes 00 01 02 03 give 0x00010203. The offset must leave four bytes in
    // the vector.
    auto u32At = [](const std::vector<uint8_t>& b, size_t o)
    { return (uint32_t(b[o]) << 24) | (uint32_t(b[o + 1]) << 16) | (uint32_t(b[o + 2]) << 8) | b[o + 3]; };
    // Cases that change a compression type clear the low six bits with ~0x3f and keep the other
    // header flags. The legacy directory is found through the header size, four bytes before
    // legacyL, because it begins where the header ends.
    const Case cases[] = {
        {"CorvaFS version 7", stored, [&](auto& b) { PutU32(b, fs.version, 7); }, -1, nullptr},
        {"compressed size above the uncompressed, before decompressing", compressedInfo,
         [&](auto& b)
         {
             // Makes the compressed size exactly one more than the uncompressed size. The type is
             // changed as well, and the absent text shows that the size check comes before
             // decompression.
             PutU32(b, fs.compressedSize, u32At(b, fs.uncompressedSize) + 1);
             PutU32(b, fs.flags, (u32At(b, fs.flags) & ~0x3fu) | 9);
         },
         -1, "Decompressing"},
        {"block info at the end with a total size of 0", atEnd, [&](auto& b) { PutU64(b, fs.totalSize, 0); }, 1,
         nullptr},
        {"unknown signature", stored, [](auto& b) { b[5] = 'X'; }, -1, nullptr},
        {"CorvaArchive version 4", Options(ArchiveLayout::kCorvaArchive, 2), [](auto& b) { PutU32(b, 21, 4); }, -1,
         nullptr},
        {"legacy L above N", Options(ArchiveLayout::kCorvaRaw, 0), [&](auto& b) { PutU32(b, legacyL, 2); }, 1, nullptr},
        {"block info of a type without decoder", stored,
         [&](auto& b) { PutU32(b, fs.flags, (u32At(b, fs.flags) & ~0x3fu) | 5); }, -1, nullptr},
        {"block info decompressing to another size", compressedInfo,
         [&](auto& b) { PutU32(b, fs.uncompressedSize, u32At(b, fs.uncompressedSize) + 1); }, 1, nullptr},
        // Nothing is sized by a size that the compressed bytes cannot decode to.
        {"block info claiming gigabytes", compressedInfo, [&](auto& b) { PutU32(b, fs.uncompressedSize, 0xF0000000); },
         1, nullptr},
        {"truncated block info", stored, [&](auto& b) { b.resize(fs.headerSize + 10); }, 1, nullptr},
        {"block count beyond the file", stored, [&](auto& b) { PutU32(b, fs.headerSize + 16, 0xFFFFFFFF); }, 1,
         nullptr},
        {"node count beyond the file", stored,
         [&](auto& b)
         {
             // The node count follows the 10-byte block records, so its place depends on the block
             // count: with 7 blocks it lies at headerSize + 20 + 70.
             const uint32_t blocks = u32At(b, fs.headerSize + 16);
             PutU32(b, fs.headerSize + 20 + 10 * blocks, 0x7FFFFFFF);
         },
         1, nullptr},
        {"legacy entry count beyond the file", Options(ArchiveLayout::kCorvaRaw, 0),
         [&](auto& b) { PutU32(b, legacyL + 4, 0xFFFFFFFF); }, 1, nullptr},
        {"legacy directory count beyond the file", Options(ArchiveLayout::kCorvaRaw, 0),
         [&](auto& b) { PutU32(b, u32At(b, legacyL - 4), 0x7FFFFFFF); }, 1, nullptr},
        {"CorvaArchive block count beyond the file", Options(ArchiveLayout::kCorvaArchive, 2),
         [&](auto& b) { PutU32(b, archiveBlockCount, 0xFFFFFFFF); }, 1, nullptr},
        {"CorvaArchive node count beyond the file", Options(ArchiveLayout::kCorvaArchive, 2),
         [&](auto& b) { PutU32(b, archiveTables + 4, 0xFFFFFFF0); }, 1, nullptr},
        {"empty file", stored, [](auto& b) { b.clear(); }, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the mutation edits the bytes in place and may even
        // shorten or empty them.
        std::vector<uint8_t> bytes = Build(MakeWriter(c.options, nodes));
        c.mutate(bytes);
        const std::string path = WriteBytes("broken", bytes);
        int32_t result = 99;
        LogCapture capture;
        OpenStorage(path, &result);
        EXPECT_EQ(c.expected, result);
        // Only format errors are reported.
        EXPECT_EQ(c.expected == -1 ? 1u : 0u, HeaderMessages(capture, path)) << capture.Text();
        if (c.absent != nullptr)
        {
            EXPECT_EQ(std::string::npos, capture.Text().find(c.absent)) << capture.Text();
        }
    }
}

// Nothing is written at this path, so the open itself fails. That gives -1 like a format error,
// but with a different message and no second line about the header.
TEST_F(ArchiveFormatTest, AnArchiveThatCannotBeOpenedReportsOnlyThat)
{
    const std::string path = PathTo("missing.corva3d");
    int32_t result = 99;
    LogCapture capture;
    OpenStorage(path, &result);
    EXPECT_EQ(-1, result);
    ASSERT_EQ(1u, capture.lines.size());
    // A find result of 0 means that the message begins with this text; whatever follows the line
    // break is left open.
    EXPECT_EQ(0u, capture.lines[0].text.find("Unable to open archive file: " + path + "\n"));
}
