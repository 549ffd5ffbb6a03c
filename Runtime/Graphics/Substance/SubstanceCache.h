#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Graphics/Substance/SubstanceOutputInfo.h"

#include <cstdint>
#include <map>
#include <set>

class DiskCache;
class ProceduralMaterialData;

// Outputs of one generation by texture instance ID.
typedef std::map<int32_t, SubstanceOutput> SubstanceOutputMap;

// Generated outputs of cached materials kept on disk between runs: one
// entry of the downloaded-data cache per material key, one LZ4-compressed
// file per output, named after the output's package UID. Generation side.
//
// File layout, little-endian: magic 0xF0000D01; width and height of level 0
// (2 bytes each); the kit's pixel-format code, the description's
// pass-through byte and the mip count (0: the full chain), one byte each;
// a reserved 0 byte; the compressed size C and the uncompressed size U
// (4 bytes each); then the C bytes of one LZ4 block holding every level.
constexpr uint32_t kSubstanceCacheMagic = 0xF0000D01;
constexpr size_t kSubstanceCacheHeaderSize = 20;

// The key's sixteen bytes as unsigned decimals without separators.
core::string SubstanceCacheFolderName(const Hash128& key);
// The key's entry folder in the cache, made when missing; empty when the
// cache has no folder.
core::string GetSubstanceCachePath(DiskCache& cache, const Hash128& key);

// The bytes an output of that description must decode to: the mip chain of
// the format the code stands for; 0 for a code the kit does not make or a
// side of 0.
uint64_t SubstanceCachedOutputSize(uint64_t description);

// Reads the output's file of the folder; filePath receives its path. Unless
// probing, a file that is accepted whole lands in outputs under the info's
// texture ID with pixels from SubstanceSystem::OnMalloc. Accepted only when
// the magic, the length (exactly C + 20), U (the size of the description)
// and the decompression (exactly U bytes) all agree.
bool ReadCachedOutput(const ProceduralMaterialData& data, core::string& filePath, SubstanceOutputMap* outputs,
                      const core::string& folder, const SubstanceOutputInfo& info, bool probeOnly);
// Writes one output's file (nothing when the file exists and the texture
// already shows baked or generated data), reserving its room in the cache
// first, and keeps it out of device backups.
bool WriteCachedOutput(const ProceduralMaterialData& data, core::string& filePath, DiskCache& cache,
                       const core::string& folder, const SubstanceOutputInfo& info, const SubstanceOutput& output);
