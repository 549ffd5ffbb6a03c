/*
 * Collects files and directories as nodes in memory and writes them as one archive in one of three
 * shapes: a legacy stream with the directory in front of the data, a block layout with plain
 * tables, or the current layout with separately stored block info. In the two block shapes the
 * nodes' bytes are joined, cut into blocks and compressed before any header is written, because
 * the header holds sizes that depend on the result. Header sizes are added up by hand, so a new
 * output field must also enter the matching sum. A failed write leaves the output vector empty.
 */
#include "tools/DataBuilder/ArchiveWriter.h"

#include "Runtime/VirtualFileSystem/Archive/ArchiveFormat.h"
#include "Runtime/VirtualFileSystem/Compression/Lz4Compressor.h"

#include <lz4hc.h>
#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Big-endian output, as every integer of an archive is stored.
class ByteSink
{
public:
    // Keeps a reference and appends to it, so the vector must outlive the sink. Several sinks over
    // different vectors let tables be built apart and joined later.
    explicit ByteSink(std::vector<uint8_t>& out) : m_Out(out) {}

    void U8(uint8_t value) { m_Out.push_back(value); }
    void U16(uint16_t value)
    {
        U8(uint8_t(value >> 8));
        U8(uint8_t(value));
    }
    void U32(uint32_t value)
    {
        // Highest byte first: 0x01020304 goes out as 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            U8(uint8_t(value >> shift));
    }
    void U64(uint64_t value)
    {
        U32(uint32_t(value >> 32));
        U32(uint32_t(value));
    }
    // Ends the text with a zero byte and stores no length, which is why the size sums below count
    // each string as its size plus 1.
    void String(const std::string& text)
    {
        Bytes(text.data(), text.size());
        U8(0);
    }
    void Bytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Out.insert(m_Out.end(), bytes, bytes + size);
    }
    void Zeros(size_t count) { m_Out.insert(m_Out.end(), count, 0); }
    size_t Size() const { return m_Out.size(); }

private:
    std::vector<uint8_t>& m_Out;
};

// A null error means the caller wants no text. Success never clears the string, so only the
// returned bool tells the outcome.
void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

// An .lzma ("alone") stream: 5 property bytes, an 8-byte little-endian
// length, then the raw stream with its end marker.
bool CompressLzmaAlone(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    lzma_options_lzma options;
    // lzma_lzma_preset returns true on failure, unlike the lzma_ret calls below.
    if (lzma_lzma_preset(&options, 6))
        return false;
    // A dictionary larger than the data only costs the decoder memory.
    uint32_t dictionary = LZMA_DICT_SIZE_MIN;
    // Doubles from the smallest size until the data fits or the preset's own size is reached. For
    // 10000 bytes it goes 4096, 8192, 16384 and stops there.
    while (dictionary < size && dictionary < options.dict_size)
        dictionary <<= 1;
    options.dict_size = dictionary;

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        return false;
    // A first guess with room for data that grows a little; the loop below enlarges it when it is
    // not enough.
    out.resize(size + size / 2 + 1024);
    stream.next_in = data;
    stream.avail_in = size;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret result;
    for (;;)
    {
        // All input is present from the start, so LZMA_FINISH is passed on each call. LZMA_OK
        // means there is more to come; the end of the stream and errors both leave the loop and
        // are told apart after it.
        result = lzma_code(&stream, LZMA_FINISH);
        if (result != LZMA_OK)
            break;
        if (stream.avail_out == 0)
        {
            const size_t used = out.size();
            out.resize(used * 2);
            // The resize may move the buffer, so the output pointer is set again from the new
            // base, just past the bytes already written.
            stream.next_out = out.data() + used;
            stream.avail_out = out.size() - used;
        }
    }
    const size_t written = size_t(stream.total_out);
    // Runs before the result is checked, so the encoder's memory is released on failure too.
    // total_out is read first, while the stream is still in use.
    lzma_end(&stream);
    if (result != LZMA_STREAM_END || written < 13)
        return false;
    out.resize(written);
    // The header says "size unknown"; record the real length.
    for (int i = 0; i < 8; ++i)
        out[5 + i] = uint8_t(uint64_t(size) >> (8 * i));
    return true;
}

// One block ready to be written. The tables need the stored sizes of the blocks, so all blocks are
// built before the first table goes out.
struct BuiltBlock
{
    uint32_t uncompressedSize;
    uint16_t flags;
    std::vector<uint8_t> stored;
};

// Cuts the data into blocks of blockSize, the last one shorter: 10 bytes with a block size of 4
// give 4, 4 and 2. A block size of 0 means one block for everything, and empty data gives no
// blocks at all.
bool BuildBlocks(const ArchiveWriterOptions& options, const std::vector<uint8_t>& data, std::vector<BuiltBlock>& out,
                 std::string* error)
{
    const size_t blockSize = options.blockSize == 0 ? std::max<size_t>(data.size(), 1) : options.blockSize;
    const int32_t compression = options.blockCompression;
    for (size_t start = 0; start < data.size(); start += blockSize)
    {
        const size_t size = std::min(blockSize, data.size() - start);
        BuiltBlock block;
        block.uncompressedSize = uint32_t(size);
        block.flags = uint16_t(compression & kArchiveBlockCompressionMask);
        if (options.streamedBlocks)
            block.flags |= kArchiveBlockStreamed;
        if (!CompressArchiveData(compression, data.data() + start, size, block.stored))
        {
            SetError(error, "cannot compress a block with compression type " + std::to_string(compression));
            return false;
        }
        // A whole block that did not shrink is kept as it is; the reader
        // knows it by its equal sizes. Streams are always decoded.
        if (!options.streamedBlocks && compression != 0 && block.stored.size() >= size)
            block.stored.assign(data.begin() + start, data.begin() + start + size);
        out.push_back(std::move(block));
    }
    return true;
}
} // namespace

// The output carries no uncompressed size for any type, so the caller has to store it alongside.
// On false the content of out is not meaningful.
bool CompressArchiveData(int32_t compression, const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    switch (compression)
    {
    case 0:
        out.assign(data, data + size);
        return true;
    case 1:
    {
        if (!CompressLzmaAlone(data, size, out))
            return false;
        // Removes the 8-byte length, leaving the 5 property bytes followed directly by the raw
        // stream. CompressLzmaAlone has already made sure that at least 13 bytes are there.
        out.erase(out.begin() + 5, out.begin() + 13);
        return true;
    }
    case 2:
    {
        Lz4Compressor compressor;
        out.resize(compressor.GetMaxCompressedSize(size));
        // Goes in as the room available and comes back as the number of bytes used.
        size_t written = out.size();
        if (!compressor.Compress(data, size, out.data(), written))
            return false;
        out.resize(written);
        return true;
    }
    case 3:
    {
        out.resize(size_t(LZ4_compressBound(int(size))));
        // The high-compression encoder yields the same LZ4 block format as the fast one, so it
        // costs time only when writing. It returns 0 when it fails.
        const int written = LZ4_compress_HC(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(out.data()),
                                            int(size), int(out.size()), LZ4HC_CLEVEL_DEFAULT);
        if (written <= 0)
            return false;
        out.resize(size_t(written));
        return true;
    }
    default:
        return false;
    }
}

// Copies the bytes, so the caller's buffer may go away. Nodes are written in the order they were
// added, and a path added twice is kept twice.
void ArchiveWriter::AddFile(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t flags)
{
    m_Nodes.push_back(Node{path, bytes, flags});
}

void ArchiveWriter::AddFile(const std::string& path, const std::string& bytes, uint32_t flags)
{
    m_Nodes.push_back(Node{path, std::vector<uint8_t>(bytes.begin(), bytes.end()), flags});
}

// A directory has no bytes and so takes up no room in the data. The legacy layouts refuse such a
// node when the archive is written.
void ArchiveWriter::AddDirectory(const std::string& path)
{
    m_Nodes.push_back(Node{path, {}, kArchiveNodeDirectory});
}

// Every failure is found before the first byte goes into the sink, so out is either complete or
// empty.
bool ArchiveWriter::Write(std::vector<uint8_t>& out, std::string* error) const
{
    const ArchiveWriterOptions& options = m_Options;
    const ArchiveLayout layout = options.layout;
    uint32_t version = options.version;
    if (version == 0)
    {
        version = layout == ArchiveLayout::kCorvaFS        ? kArchiveFSVersion
                  : layout == ArchiveLayout::kCorvaArchive ? kArchiveLegacyArchiveVersion
                                                           : 3;
    }
    // The web layout is legacy unless the version is kArchiveFSVersion: left at 0 it becomes 3 and
    // takes the legacy path, while asking for the current version leads to the last part of this
    // method.
    const bool legacyStream =
        layout == ArchiveLayout::kCorvaRaw || (layout == ArchiveLayout::kCorvaWeb && version != kArchiveFSVersion);
    out.clear();
    ByteSink sink(out);

    if (legacyStream)
    {
        // Legacy directories have no flags and 32-bit positions; the
        // directory leads the data and its offsets count from there.
        std::vector<uint8_t> directory;
        ByteSink directorySink(directory);
        // The offsets include the directory's own length, so that is summed up first: 4 for the
        // count, then path, zero byte and two 32-bit fields per file. A single file "a" gives 4 +
        // 1 + 1 + 8 = 14, and its bytes start at offset 14.
        size_t directorySize = 4;
        for (const Node& node : m_Nodes)
        {
            if ((node.flags & kArchiveNodeDirectory) != 0)
            {
                SetError(error, "legacy archives cannot hold directory nodes: " + node.path);
                return false;
            }
            directorySize += node.path.size() + 1 + 8;
        }
        directorySink.U32(uint32_t(m_Nodes.size()));
        size_t offset = directorySize;
        for (const Node& node : m_Nodes)
        {
            directorySink.String(node.path);
            directorySink.U32(uint32_t(offset));
            directorySink.U32(uint32_t(node.bytes.size()));
            offset += node.bytes.size();
        }
        std::vector<uint8_t> data = directory;
        for (const Node& node : m_Nodes)
            data.insert(data.end(), node.bytes.begin(), node.bytes.end());

        std::vector<uint8_t> stored;
        if (layout == ArchiveLayout::kCorvaRaw)
            stored = data;
        else if (!CompressLzmaAlone(data.data(), data.size(), stored))
        {
            SetError(error, "cannot compress the legacy stream");
            return false;
        }

        const std::string signature = layout == ArchiveLayout::kCorvaRaw ? kArchiveSignatureRaw : kArchiveSignatureWeb;
        // Must match the fields written below one for one, including those that depend on the
        // version; version 3 adds 8 bytes, version 4 adds 28.
        uint32_t headerSize = uint32_t(signature.size() + 1 + 4 + options.playerVersion.size() + 1 +
                                       options.engineVersion.size() + 1 + 4 + 4 + 4 + 4 + 8);
        if (version >= 4)
            headerSize += 16 + 4;
        if (version >= 2)
            headerSize += 4;
        if (version >= 3)
            headerSize += 4;
        sink.String(signature);
        sink.U32(version);
        sink.String(options.playerVersion);
        sink.String(options.engineVersion);
        if (version >= 4)
            sink.Zeros(16 + 4);
        sink.U32(0);
        sink.U32(headerSize);
        sink.U32(1); // entries used
        sink.U32(1); // entries
        sink.U32(uint32_t(stored.size()));
        sink.U32(uint32_t(data.size()));
        // The size of the whole archive, header and stored stream together.
        if (version >= 2)
            sink.U32(uint32_t(headerSize + stored.size()));
        if (version >= 3)
            sink.U32(0);
        sink.Bytes(stored.data(), stored.size());
        return true;
    }

    // The nodes' bytes laid end to end form the data that blocks cut up.
    std::vector<uint8_t> data;
    std::vector<uint8_t> nodeRecords;
    ByteSink nodeSink(nodeRecords);
    for (const Node& node : m_Nodes)
    {
        // Taken before this node's bytes are appended, so it is the node's start in the
        // uncompressed data, whatever the block borders are.
        nodeSink.U64(data.size());
        nodeSink.U64(node.bytes.size());
        nodeSink.U32(node.flags);
        nodeSink.String(node.path);
        data.insert(data.end(), node.bytes.begin(), node.bytes.end());
    }
    std::vector<BuiltBlock> blocks;
    if (!BuildBlocks(options, data, blocks, error))
        return false;

    if (layout == ArchiveLayout::kCorvaArchive)
    {
        // The sum for the data offset holds only while the signature with its zero byte takes 13
        // bytes; the 8 are this position field itself.
        const uint64_t headerPosition = 13 + 8;
        // Counted from the header position up to the data offset field, which is where the tables
        // begin. That is why tablesSize has three 4-byte parts: the data offset, the node count
        // and the block count. With empty version strings this is 34.
        const uint32_t tablesOffset =
            uint32_t(4 + options.playerVersion.size() + 1 + options.engineVersion.size() + 1 + 16 + 4 + 4 + 4);
        size_t tablesSize = 4 + 4 + nodeRecords.size() + 4;
        // Both block tables have one closing entry more than there are blocks, so two blocks take
        // 3 * 24 = 72 bytes. Without blocks only the count is written.
        if (!blocks.empty())
            tablesSize += (blocks.size() + 1) * (8 + 16);
        const uint32_t dataOffset = uint32_t(headerPosition + tablesOffset + tablesSize);

        sink.String(kArchiveSignatureArchive);
        sink.U64(headerPosition);
        sink.U32(version);
        sink.String(options.playerVersion);
        sink.String(options.engineVersion);
        sink.Zeros(16 + 4 + 4);
        sink.U32(tablesOffset);
        sink.U32(dataOffset);
        sink.U32(uint32_t(m_Nodes.size()));
        sink.Bytes(nodeRecords.data(), nodeRecords.size());
        sink.U32(uint32_t(blocks.size()));
        if (!blocks.empty())
        {
            // Only borders are stored, and a block's size is the distance to the next one. Blocks
            // of 100 and 50 bytes give 0, 100, 150; the stored positions below work alike, with
            // the total in the closing entry.
            uint64_t logical = 0;
            sink.U64(logical);
            for (const BuiltBlock& block : blocks)
                sink.U64(logical += block.uncompressedSize);
            uint64_t stored = 0;
            for (const BuiltBlock& block : blocks)
            {
                sink.U64(stored);
                sink.U32(block.flags & kArchiveBlockCompressionMask);
                sink.U32((block.flags & kArchiveBlockStreamed) != 0 ? 1 : 0);
                stored += block.stored.size();
            }
            sink.U64(stored);
            sink.U32(0);
            sink.U32(0);
        }
        for (const BuiltBlock& block : blocks)
            sink.Bytes(block.stored.data(), block.stored.size());
        return true;
    }

    // The current layout, also under the "CorvaWeb" signature at version 6.
    std::vector<uint8_t> blockInfo;
    ByteSink infoSink(blockInfo);
    // The hash field is left as zeros but must be present, as the block count follows it.
    infoSink.Zeros(kArchiveBlockInfoHashSize);
    infoSink.U32(uint32_t(blocks.size()));
    for (const BuiltBlock& block : blocks)
    {
        infoSink.U32(block.uncompressedSize);
        infoSink.U32(uint32_t(block.stored.size()));
        infoSink.U16(block.flags);
    }
    if (options.directoryInBlockInfo)
    {
        infoSink.U32(uint32_t(m_Nodes.size()));
        infoSink.Bytes(nodeRecords.data(), nodeRecords.size());
    }
    int32_t infoCompression = options.blockInfoCompression;
    std::vector<uint8_t> storedInfo;
    if (!CompressArchiveData(infoCompression, blockInfo.data(), blockInfo.size(), storedInfo))
    {
        SetError(error, "cannot compress the block info with compression type " + std::to_string(infoCompression));
        return false;
    }
    // The compressed area may not be larger than the uncompressed one.
    if (storedInfo.size() > blockInfo.size())
    {
        infoCompression = 0;
        storedInfo = blockInfo;
    }

    const bool web = layout == ArchiveLayout::kCorvaWeb;
    // Under the old signature the header's fields take one byte more than
    // the reader's header size counts, which the padded header makes up for.
    const bool padded = options.paddedHeader || web;
    uint32_t flags = uint32_t(infoCompression) & kArchiveBlockInfoCompressionMask;
    if (options.directoryInBlockInfo)
        flags |= kArchiveDirectoryInBlockInfo;
    if (options.blockInfoAtEnd)
        flags |= kArchiveBlockInfoAtEnd;
    if (padded)
        flags |= kArchivePaddedHeader;

    const std::string signature = web ? kArchiveSignatureWeb : kArchiveSignatureFS;
    // The bytes the header fields really take, with the signature in use; headerSize below is the
    // reader's count, based on the file system signature. The gap between the two is filled with
    // zeros, and as the subtraction is unsigned, headerSize must never be the smaller one.
    const size_t fieldsSize =
        signature.size() + 1 + 4 + options.playerVersion.size() + 1 + options.engineVersion.size() + 1 + 8 + 4 + 4 + 4;
    const size_t headerSize = std::string(kArchiveSignatureFS).size() + kArchiveHeaderFixedSize +
                              options.playerVersion.size() + options.engineVersion.size() + (padded ? 2 : 0);
    size_t storedData = 0;
    for (const BuiltBlock& block : blocks)
        storedData += block.stored.size();
    // The same sum wherever the block info is placed, since it is stored either before or after
    // the blocks but not twice.
    const uint64_t totalSize = headerSize + storedInfo.size() + storedData;

    sink.String(signature);
    sink.U32(version);
    sink.String(options.playerVersion);
    sink.String(options.engineVersion);
    sink.U64(totalSize);
    sink.U32(uint32_t(storedInfo.size()));
    sink.U32(uint32_t(blockInfo.size()));
    sink.U32(flags);
    sink.Zeros(headerSize - fieldsSize);
    if (!options.blockInfoAtEnd)
        sink.Bytes(storedInfo.data(), storedInfo.size());
    for (const BuiltBlock& block : blocks)
        sink.Bytes(block.stored.data(), block.stored.size());
    if (options.blockInfoAtEnd)
        sink.Bytes(storedInfo.data(), storedInfo.size());
    return true;
}

bool ArchiveWriter::WriteToFile(const std::string& path, std::string* error) const
{
    std::vector<uint8_t> bytes;
    // Builds the archive before the file is opened, so a failure here leaves an existing file as
    // it was; opening with "wb" would empty it.
    if (!Write(bytes, error))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        SetError(error, "cannot create " + path);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered bytes and can fail even after a full fwrite, so its result counts
    // as well. It runs after a short write too, which releases the handle.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        SetError(error, "cannot write " + path);
        return false;
    }
    return true;
}
