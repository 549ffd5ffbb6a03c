#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The archive layouts the engine reads.
enum class ArchiveLayout
{
    kCorvaFS,      // current layout: header, block info, data
    kCorvaWeb,     // version 6: the current layout under the old signature; others: one LZMA stream
    kCorvaRaw,     // one stored stream with its directory at the start
    kCorvaArchive, // version 5: separate header and tables
};

struct ArchiveWriterOptions
{
    ArchiveLayout layout = ArchiveLayout::kCorvaFS;
    // 0 picks the layout's usual version: CorvaFS 6, CorvaWeb and CorvaRaw 3,
    // CorvaArchive 5. Any other value is written as given.
    uint32_t version = 0;
    std::string playerVersion = "5.x.x";
    std::string engineVersion = "corva-1.0";

    // The data is cut into blocks of this many uncompressed bytes (0: one
    // block). Legacy stream layouts always hold one block.
    uint32_t blockSize = 128 * 1024;
    // Compression code of every block (0 stored, 1 LZMA, 2 LZ4, 3 LZ4HC).
    int32_t blockCompression = 2;
    // Streamed blocks are decompressed in windows as reading advances; the
    // engine reads them only when LZMA-compressed.
    bool streamedBlocks = false;

    // Current layout only: compression of the block-info area (stored when
    // compressing does not make it smaller), the directory inside it, the
    // block info at the end of the file, and the padded header.
    int32_t blockInfoCompression = 0;
    bool directoryInBlockInfo = true;
    bool blockInfoAtEnd = false;
    bool paddedHeader = false;
};

// Packs files and directories into an archive held in memory.
class ArchiveWriter
{
public:
    explicit ArchiveWriter(const ArchiveWriterOptions& options = ArchiveWriterOptions()) : m_Options(options) {}

    // Nodes keep the order they are added in; their bytes are laid end to end.
    void AddFile(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t flags = 0);
    void AddFile(const std::string& path, const std::string& bytes, uint32_t flags = 0);
    void AddDirectory(const std::string& path);

    bool Write(std::vector<uint8_t>& out, std::string* error = nullptr) const;
    bool WriteToFile(const std::string& path, std::string* error = nullptr) const;

private:
    struct Node
    {
        std::string path;
        std::vector<uint8_t> bytes;
        uint32_t flags;
    };

    ArchiveWriterOptions m_Options;
    std::vector<Node> m_Nodes;
};

// One block or stream compressed the way archives store it: LZMA as its 5
// property bytes and the raw stream, LZ4 and LZ4HC as one LZ4 block. False
// for an unknown code.
bool CompressArchiveData(int32_t compression, const uint8_t* data, size_t size, std::vector<uint8_t>& out);
