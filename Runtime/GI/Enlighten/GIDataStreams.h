#pragma once

#include "Platform/GIKit/EnlightenData.h"
#include "Platform/GIKit/GeoRGBXTexture.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/GI/GIDataBlocks.h"

#include <cstdint>

class FileAccessor;

// The GI kit's view of an engine file. Small reads are served from a cache
// of one 4,096-byte-aligned page (fetched once); reads that do not fit a
// page go straight into their destination. Writes collect in the same
// buffer and go out when they leave it (or on Flush).
class CorvaGeoStream : public Geo::IGeoStream
{
public:
    // The accessor is not owned and stays open while the stream lives.
    explicit CorvaGeoStream(FileAccessor& accessor);
    ~CorvaGeoStream() override;

    // Whole elements read. A read that cannot be satisfied keeps the whole
    // elements that arrived (0 when none did) and sets the end flag; when
    // nothing arrived it also clears the good flag.
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t Tell() override { return int64_t(m_Position); }
    // Moves the position only: no file access, no flush.
    bool Seek(int64_t position) override;
    // True once a read reached the end of the file.
    bool IsEof() override { return m_AtEnd; }
    bool IsOk() override { return m_Good; }
    size_t Write(const void* source, size_t elementSize, size_t count) override;
    // Writes out the buffered bytes; false (and the good flag cleared) when
    // not all of them were written.
    bool Flush();

private:
    bool ReadDirect(uint8_t* destination, uint64_t size);

    static constexpr uint64_t kPageSize = 4096;

    FileAccessor& m_Accessor;
    uint64_t m_FileSize;
    bool m_Good = true;
    bool m_AtEnd;
    bool m_Writing = false;
    uint64_t m_Position = 0;
    uint64_t m_PageStart = 0;
    uint64_t m_PageLength = 0;
    uint8_t m_Page[kPageSize];
};

// A probe set's positions: four floats per probe.
struct ProbeSetPosition
{
    float v[4];
};
struct ProbeSetPositions
{
    dynamic_array<ProbeSetPosition> positions{kMemDynamicArray};

    // A 32-bit count N, then N records of 16 bytes.
    bool Read(Geo::IGeoStream& stream);
};

// The kinds of GI data files, by tag.
struct GIInputWorkspaceFile
{
    Enlighten::InputWorkspace* data = nullptr;
};
struct GIVisibilityFile
{
    GIVisibilityData* data = nullptr;
};
struct GIRadSystemCoreFile
{
    Enlighten::RadSystemCore* data = nullptr;
};
struct GIMaterialDataFile
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData* data = nullptr;
};
struct GIRGBXTextureFile
{
    Geo::GeoRGBXTexture* data = nullptr;
};
struct GIChartMapFile
{
    GIFloatBuffer* data = nullptr;
};
struct GIRadProbeSetCoreFile
{
    Enlighten::RadProbeSetCore* data = nullptr;
};
struct GIProbePositionsFile
{
    ProbeSetPositions* data = nullptr;
};

const char* GetGIDataTag(const GIInputWorkspaceFile&);
const char* GetGIDataTag(const GIVisibilityFile&);
const char* GetGIDataTag(const GIRadSystemCoreFile&);
const char* GetGIDataTag(const GIMaterialDataFile&);
const char* GetGIDataTag(const GIRGBXTextureFile&);
const char* GetGIDataTag(const GIChartMapFile&);
const char* GetGIDataTag(const GIRadProbeSetCoreFile&);
const char* GetGIDataTag(const GIProbePositionsFile&);

// The file's extension for a tag: the tag, plus "." and the variant name for
// "iws", "rsc" and "rpc".
core::string MakeGIDataExtension(const char* tag, int variant);

// Reads the tag's file of the data hash under the folder into the output
// (null on failure). False when the file does not open (the open reports) or
// its object cannot be read ("Failed reading from: '<name>'." unless silent;
// the half-read object is freed). The output's previous object is the
// caller's.
bool ReadGIDataFile(GIInputWorkspaceFile& out, const char* folder, const Hash128& hash, int variant, bool silent);
bool ReadGIDataFile(GIVisibilityFile& out, const char* folder, const Hash128& hash, int variant, bool silent);
bool ReadGIDataFile(GIRadSystemCoreFile& out, const char* folder, const Hash128& hash, int variant, bool silent);
bool ReadGIDataFile(GIMaterialDataFile& out, const char* folder, const Hash128& hash, int variant, bool silent);
bool ReadGIDataFile(GIRGBXTextureFile& out, const char* folder, const Hash128& hash, int variant, bool silent);
bool ReadGIDataFile(GIChartMapFile& out, const char* folder, const Hash128& hash, int variant, bool silent);
bool ReadGIDataFile(GIRadProbeSetCoreFile& out, const char* folder, const Hash128& hash, int variant, bool silent);
bool ReadGIDataFile(GIProbePositionsFile& out, const char* folder, const Hash128& hash, int variant, bool silent);

void FreeProbeSetPositions(ProbeSetPositions* positions);
