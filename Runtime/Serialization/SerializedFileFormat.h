#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// The layout constants of serialized files, shared by the reader and the
// data builder's writer so that both agree on what each version holds.

// The header: metadata size, file size, version and data offset as
// big-endian words, then the endianness byte and 3 reserved bytes.
constexpr uint32_t kSerializedFileHeaderSize = 20;

// Versions 0 and 2 to this one are read; 1 never was a released format.
constexpr uint32_t kCurrentSerializedFileVersion = 17;
constexpr uint32_t kUnsupportedSerializedFileVersion = 1;

// The first version whose files carry ...
// ... the user information string and each external reference's GUID and type.
constexpr uint32_t kSerializedFileVersionExternalGUID = 5;
// ... a leading (discarded) string in each external reference.
constexpr uint32_t kSerializedFileVersionExternalLeadingString = 6;
// ... the engine version string, and 4 reserved bytes after the types (up to version 13).
constexpr uint32_t kSerializedFileVersionEngineVersion = 7;
// ... the target platform.
constexpr uint32_t kSerializedFileVersionTargetPlatform = 8;
// ... the metadata right after the header (before: at the end of the file).
constexpr uint32_t kSerializedFileVersionMetadataAtStart = 9;
// ... script-type references, and per-object script type indices (up to 16).
constexpr uint32_t kSerializedFileVersionScriptTypes = 11;
// ... the type-tree flag, type hashes and script IDs.
constexpr uint32_t kSerializedFileVersionTypeTreeFlag = 13;
// The last version with 4 reserved bytes after the type entries.
constexpr uint32_t kSerializedFileVersionLastTypeReserved = 13;
// ... 64-bit local identifiers on 4-byte boundaries.
constexpr uint32_t kSerializedFileVersionLargeIdentifiers = 14;
// ... a stripped flag per object (15 and 16 only).
constexpr uint32_t kSerializedFileVersionObjectStripped = 15;
// ... the stripped flag on the type entries, and objects naming their type by index.
constexpr uint32_t kSerializedFileVersionTypeIndex = 16;
// ... the script type index on the type entries.
constexpr uint32_t kSerializedFileVersionTypeScriptIndex = 17;

// Type trees are stored as one blob in version 10 and from version 12,
// otherwise node by node.
constexpr bool SerializedFileUsesTypeTreeBlob(uint32_t version)
{
    return version == 10 || version >= 12;
}

// The build target of this player; files for any other are refused.
constexpr int32_t kSerializedFileBuildTarget = 9;

// Open flags of a serialized file, handed on to every transfer that reads it.
constexpr uint32_t kSerializedFileOpenedFlag = 0x100;
constexpr uint32_t kSerializedFileSwapEndiannessFlag = 0x200;
constexpr uint32_t kSerializedFileBuiltinResourcesFlag = 0x1000000;

// Class IDs the format treats specially.
constexpr int32_t kMonoBehaviourClassID = 114;

// The engine version written into files and compared, for files without type
// trees, with what a file stores: "3.8.5p1", and the build revision
// "4a7c19e2d0b3" that a stored "version\nrevision" is compared by.
core::string GetSerializedFileEngineVersion();
core::string GetSerializedFileBuildRevision();
