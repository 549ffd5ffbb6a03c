/*
 * Finds and opens global illumination data files and turns their streams into heap blocks that the
 * caller then owns. The four kit block readers share one path: check the tag and version, create
 * an empty block, read a fixed-size part, read the data sections in stream order, then accept the
 * block only if it is consistent. Visibility data and float buffers carry no tag, just a length or
 * a width and height ahead of their values. A reader that fails partway frees what it built and
 * returns null, while GIFloatBuffer::Read refills an existing buffer and returns false. Blocks
 * come from different allocators, so each must go back through its own free function.
 */
#include "Runtime/GI/GIDataBlocks.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

const char* GetGIDataVariantName(int variant)
{
    static const char* const kNames[6] = {"ref", "sse", "nil", "nil", "nil", "neo"};
    // -1 lies outside the table and is handled first; it gives the same name as index 5. Other
    // values out of range, such as 6 or -2, give "nil", so the result is never null.
    if (variant == -1)
        return "neo";
    return variant >= 0 && variant < 6 ? kNames[variant] : "nil";
}

core::string MakeGIFileName(const Hash128& hash, const char* extension)
{
    const core::string text = Hash128ToString(hash);
    // The first two digits become a folder, which spreads the files over at most 256 of them: a
    // hash starting "3fa0" with extension "x" gives "3f/3fa0….x".
    core::string name = text.substr(0, 2);
    name += "/";
    name += text;
    name += ".";
    name += extension;
    return name;
}

static core::string GIAbsolutePath(const core::string& path)
{
    // Without a file system the path goes back unchanged, as an absolute one does.
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || fileSystem->IsAbsolutePath(path.c_str()))
        return path;
    return fileSystem->ToAbsolutePath(path.c_str());
}

bool OpenGIFile(FileAccessor& accessor, const char* folder, const char* relativeName, bool silent)
{
    const core::string path = GIAbsolutePath(AppendPathName(folder, relativeName));
    if (accessor.Open(path.c_str(), kFilePermissionRead, 0))
        return true;
    // Compares exactly the nine characters of "archive:/", case-sensitively. For the folder
    // "archive:/a/b/c" the second attempt looks in "archive:/a/Lightmaps".
    if (std::strncmp(folder, "archive:/", 9) == 0)
    {
        const core::string up = DeleteLastPathNameComponent(DeleteLastPathNameComponent(folder));
        const core::string fallback = GIAbsolutePath(AppendPathName(AppendPathName(up, "Lightmaps"), relativeName));
        if (accessor.Open(fallback.c_str(), kFilePermissionRead, 0))
            return true;
    }
    // The message names the relative file only, since up to two full paths may have been tried.
    if (!silent)
        LogReportFormat(kLogModeError, 0, "Failed opening GI file: '%s'.\n", relativeName);
    return false;
}

// Tag and version; false with the invalid-format report for a wrong tag,
// silently for a wrong version.
static bool ReadGIBlockHeader(Geo::IGeoStream& stream, uint32_t version, const char* reader)
{
    uint32_t header[2] = {0, 0};
    stream.Read(header, sizeof(header), 1);
    if (header[0] != Enlighten::kGeoBlockTag)
    {
        Geo::GeoReportError("%s failed : invalid data format", reader);
        return false;
    }
    return header[1] == version;
}

static bool ReadGIFixedPart(Geo::IGeoStream& stream, void* out, size_t size)
{
    // Asks for one element of the full size, so success is a count of 1, not a number of bytes.
    return stream.Read(out, size, 1) == 1;
}

Enlighten::InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream)
{
    if (!ReadGIBlockHeader(stream, Enlighten::kInputWorkspaceVersion, "ReadInputWorkspace"))
        return nullptr;
    Enlighten::InputWorkspace* block = Enlighten::CreateInputWorkspace();
    if (block == nullptr)
        return nullptr;
    // The && chain stops at the first failure, so no section is read from a stream position that
    // is already wrong. The order of the calls is the order of the sections in the stream and must
    // not change.
    bool ok = ReadGIFixedPart(stream, &block->systemId, 16) &&
              Enlighten::ReadDataSection(stream, 0, true, block->samples) &&
              Enlighten::ReadDataSection(stream, 2, true, block->sampleClusters) &&
              Enlighten::ReadDataSection(stream, 8, true, block->clusterBounds) &&
              Enlighten::ReadDataSection(stream, 16, true, block->clusterSampleCounts);
    ok = ok && stream.IsOk() && Enlighten::IsInputWorkspaceConsistent(*block);
    if (!ok)
    {
        Geo::GeoReportError("ReadInputWorkspace failed : corrupt data");
        // The block may already hold some sections, so it is released as a whole before returning
        // null.
        Enlighten::FreeInputWorkspace(block);
        return nullptr;
    }
    // These counts are not stored in the fixed part; they are derived from the sections once those
    // have passed the check. The consistency check therefore runs before they are set.
    block->numSamples = block->samples.GetCount();
    block->numClusters = block->clusterSampleCounts.GetCount();
    return block;
}

Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream)
{
    if (!ReadGIBlockHeader(stream, Enlighten::kClusterAlbedoWorkspaceMaterialDataVersion,
                           "ReadClusterAlbedoWorkspaceMaterialData"))
        return nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* block = Enlighten::CreateClusterAlbedoWorkspaceMaterialData();
    if (block == nullptr)
        return nullptr;
    // Unlike the input workspace, this block stores its sizes in the stream. They must be in place
    // before the consistency check, which compares the sections with them.
    uint32_t fixed[4];
    bool ok = ReadGIFixedPart(stream, fixed, sizeof(fixed));
    if (ok)
    {
        block->numClusters = fixed[0];
        block->albedoWidth = fixed[1];
        block->albedoHeight = fixed[2];
        block->reserved = fixed[3];
    }
    // No corrupt-data report here; the block is refused all the same when
    // its sections did not arrive whole or do not fit its sizes.
    ok = ok && Enlighten::ReadDataSection(stream, 1, true, block->clusterTexels) &&
         Enlighten::ReadDataSection(stream, 2, true, block->clusterWeights) &&
         Enlighten::IsClusterAlbedoWorkspaceMaterialDataConsistent(*block);
    if (!ok)
    {
        Enlighten::FreeClusterAlbedoWorkspaceMaterialData(block);
        return nullptr;
    }
    return block;
}

Enlighten::RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream)
{
    if (!ReadGIBlockHeader(stream, Enlighten::kRadSystemCoreVersion, "ReadRadSystemCore"))
        return nullptr;
    Enlighten::RadSystemCore* block = Enlighten::CreateRadSystemCore();
    if (block == nullptr)
        return nullptr;
    // Only the first 32 of the 48 bytes are kept: a 16-byte id and four 32-bit values. The rest
    // must still be read so that the stream stands at the first section.
    uint8_t fixed[48];
    bool ok = ReadGIFixedPart(stream, fixed, sizeof(fixed));
    if (ok)
    {
        std::memcpy(&block->systemId, fixed, 16);
        std::memcpy(&block->outputWidth, fixed + 16, 4);
        std::memcpy(&block->outputHeight, fixed + 20, 4);
        std::memcpy(&block->numSamples, fixed + 24, 4);
        std::memcpy(&block->flags, fixed + 28, 4);
    }
    // Of the optional sections the runtime needs only the directionality
    // basis (mask 4).
    ok = ok && Enlighten::ReadDataSection(stream, 0, true, block->texelSamples) &&
         Enlighten::ReadDataSection(stream, 8, false, block->spare8) &&
         Enlighten::ReadDataSection(stream, 4, true, block->directionalityBasis) &&
         Enlighten::ReadDataSection(stream, 1, false, block->spare1);
    ok = ok && stream.IsOk() && Enlighten::IsRadSystemCoreConsistent(*block);
    if (!ok)
    {
        Geo::GeoReportError("ReadRadSystemCore failed : corrupt data");
        Enlighten::FreeRadSystemCore(block);
        return nullptr;
    }
    return block;
}

Enlighten::RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream)
{
    if (!ReadGIBlockHeader(stream, Enlighten::kRadProbeSetCoreVersion, "ReadRadProbeSetCore"))
        return nullptr;
    Enlighten::RadProbeSetCore* block = Enlighten::CreateRadProbeSetCore();
    if (block == nullptr)
        return nullptr;
    // 24 of the 192 bytes are used; reading them all moves the stream on to the sections.
    uint8_t fixed[192];
    bool ok = ReadGIFixedPart(stream, fixed, sizeof(fixed));
    if (ok)
    {
        std::memcpy(&block->probeSetId, fixed, 16);
        std::memcpy(&block->numProbes, fixed + 16, 4);
        std::memcpy(&block->coefficientsPerProbe, fixed + 20, 4);
    }
    ok = ok && Enlighten::ReadDataSection(stream, 1, true, block->probes) &&
         Enlighten::ReadDataSection(stream, 8, true, block->spare8) &&
         Enlighten::ReadDataSection(stream, 2, true, block->spare2) &&
         Enlighten::ReadDataSection(stream, 4, true, block->spare4) &&
         Enlighten::ReadDataSection(stream, 16, true, block->spare16);
    ok = ok && stream.IsOk() && Enlighten::IsRadProbeSetCoreConsistent(*block);
    if (!ok)
    {
        Geo::GeoReportError("ReadRadProbeSetCore failed : corrupt data");
        Enlighten::FreeRadProbeSetCore(block);
        return nullptr;
    }
    return block;
}

GIVisibilityData* ReadVisibilityData(Geo::IGeoStream& stream)
{
    uint32_t length = 0;
    if (stream.Read(&length, sizeof(length), 1) != 1)
        return nullptr;
    GIVisibilityData* data = Geo::GeoNew<GIVisibilityData>("VisibilityData");
    if (data == nullptr)
        return nullptr;
    data->length = length;
    // Taken as the bytes arrive: a hostile length costs no more than the
    // file holds.
    data->bytes = Geo::ReadBytesGrowing(stream, length, "VisibilityData");
    // A length of zero is valid and leaves bytes null, so a null pointer means failure only when
    // bytes were expected.
    if ((length != 0 && data->bytes == nullptr) || !stream.IsOk())
    {
        FreeVisibilityData(data);
        return nullptr;
    }
    return data;
}

void FreeVisibilityData(GIVisibilityData* data)
{
    if (data == nullptr)
        return;
    // The bytes go first, because their pointer lives in the structure deleted next.
    Geo::GeoFree(data->bytes);
    Geo::GeoDelete(data);
}

GIFloatBuffer* GIFloatBuffer::Create(int32_t width, int32_t height)
{
    GIFloatBuffer* buffer = CORVA_NEW(GIFloatBuffer, kMemGI)();
    // Widened before multiplying: 70000 x 70000 is 4,900,000,000, which does not fit in 32 bits.
    const int64_t count = int64_t(width) * int64_t(height);
    // Tests both sides rather than the product, since -2 x -3 gives a positive 6. Without a buffer
    // the sizes are still stored and data stays null.
    if (width > 0 && height > 0)
    {
        buffer->data = static_cast<float*>(CORVA_MALLOC_ALIGNED(kMemGI, size_t(count) * 4, 16));
        std::memset(buffer->data, 0, size_t(count) * 4);
    }
    buffer->width = width;
    buffer->height = height;
    return buffer;
}

void GIFloatBuffer::Free(GIFloatBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    CORVA_FREE(kMemGI, buffer->data);
    CORVA_DELETE(buffer, kMemGI);
}

bool GIFloatBuffer::Read(Geo::IGeoStream& stream)
{
    int32_t size[2];
    if (stream.Read(&size[0], 4, 1) != 1 || stream.Read(&size[1], 4, 1) != 1)
        return false;
    // Old values are dropped only after both sizes have arrived, so a failure before this point
    // leaves the buffer untouched. A later failure leaves it with the new sizes and null data.
    CORVA_FREE(kMemGI, data);
    data = nullptr;
    width = size[0];
    height = size[1];
    // An empty buffer counts as success and takes nothing more from the stream.
    if (width <= 0 || height <= 0)
        return true;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    void* values = Geo::ReadBytesGrowing(stream, bytes, "GIFloatBuffer");
    if (values == nullptr)
        return false;
    // The values are copied out of kit memory because Free and the next Read release data under
    // the GI label; the two allocators must not be mixed.
    data = static_cast<float*>(CORVA_MALLOC_ALIGNED(kMemGI, size_t(bytes), 16));
    std::memcpy(data, values, size_t(bytes));
    Geo::GeoFree(values);
    return true;
}
