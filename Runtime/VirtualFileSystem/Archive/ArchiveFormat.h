#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// Byte layout of archives: every integer big-endian, strings closed by one
// NUL, no alignment or padding anywhere.

constexpr const char* kArchiveSignatureFS = "CorvaFS";
constexpr const char* kArchiveSignatureWeb = "CorvaWeb";
constexpr const char* kArchiveSignatureRaw = "CorvaRaw";
constexpr const char* kArchiveSignatureArchive = "CorvaArchive";

// The newest "CorvaFS" version; "CorvaWeb" files of this version carry the
// same layout. "CorvaArchive" files are read only in their one version.
constexpr uint32_t kArchiveFSVersion = 6;
constexpr uint32_t kArchiveLegacyArchiveVersion = 5;

// Header flags.
constexpr uint32_t kArchiveBlockInfoCompressionMask = 0x3f;
constexpr uint32_t kArchiveDirectoryInBlockInfo = 0x40;
constexpr uint32_t kArchiveBlockInfoAtEnd = 0x80;
constexpr uint32_t kArchivePaddedHeader = 0x100;

// Block flags.
constexpr uint16_t kArchiveBlockCompressionMask = 0x3f;
constexpr uint16_t kArchiveBlockStreamed = 0x40;

// Node flags.
constexpr uint32_t kArchiveNodeDirectory = 1;
constexpr uint32_t kArchiveNodeSerializedFile = 4;

// Sizes on disk.
constexpr uint32_t kArchiveBlockInfoHashSize = 16;
constexpr uint32_t kArchiveBlockRecordSize = 10;
// A "CorvaFS" node record with an empty path: offset, size, flags, NUL.
constexpr uint32_t kArchiveMinNodeRecordSize = 21;
// A legacy directory entry with an empty path: NUL, offset, size.
constexpr uint32_t kArchiveMinLegacyNodeRecordSize = 9;
// The fixed part of a "CorvaFS" header after the signature's characters.
constexpr uint32_t kArchiveHeaderFixedSize = 27;

struct ArchiveHeader
{
    core::string signature;
    uint32_t version = 0;
    core::string playerVersion;
    core::string engineVersion;
    int64_t totalSize = 0;
    // The legacy layouts keep their data offset in both sizes.
    uint32_t compressedBlockInfoSize = 0;
    uint32_t uncompressedBlockInfoSize = 0;
    uint32_t flags = 0;
};

struct ArchiveBlock
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    uint16_t flags = 0;

    int32_t GetCompressionType() const { return flags & kArchiveBlockCompressionMask; }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
};

struct ArchiveBlockInfo
{
    uint8_t hash[kArchiveBlockInfoHashSize] = {};
    dynamic_array<ArchiveBlock> blocks;
};

struct ArchiveNode
{
    int64_t offset = 0;
    int64_t size = 0;
    uint32_t flags = 0;
    core::string path;
};
