#pragma once

#include "Platform/GIKit/GeoCore.h"
#include "Runtime/GI/Enlighten/GIDataStreams.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>

// Outside bytes as a GI data file: the first byte names the reader (0 input
// workspace, 1 visibility, 2 system core, 3 material data, 4 RGBX texture,
// 5 chart map, 6 probe-set core, 7 probe positions), the rest is the file,
// read through CorvaGeoStream over a memory file. What a reader answers
// holds together (its sections fit its sizes) and nothing of a refused or
// freed object stays allocated in the kit's memory.
namespace gifuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

inline void CheckSystemCore(const Enlighten::RadSystemCore& core)
{
    Check(core.outputWidth > 0 && core.outputHeight > 0);
    Check(uint64_t(core.texelSamples.GetCount()) == uint64_t(core.outputWidth) * uint64_t(core.outputHeight));
    Check(core.spare8.data == nullptr && core.spare1.data == nullptr);
}

inline void ReadGIKind(int kind, Geo::IGeoStream& stream)
{
    switch (kind)
    {
    case 0:
        if (Enlighten::InputWorkspace* block = ReadInputWorkspace(stream))
        {
            Check(block->numSamples == block->samples.GetCount() && block->numSamples >= 0);
            Enlighten::FreeInputWorkspace(block);
        }
        break;
    case 1:
        if (GIVisibilityData* data = ReadVisibilityData(stream))
        {
            Check((data->length == 0) == (data->bytes == nullptr));
            FreeVisibilityData(data);
        }
        break;
    case 2:
        if (Enlighten::RadSystemCore* block = ReadRadSystemCore(stream))
        {
            CheckSystemCore(*block);
            Enlighten::FreeRadSystemCore(block);
        }
        break;
    case 3:
        if (Enlighten::ClusterAlbedoWorkspaceMaterialData* block = ReadClusterAlbedoWorkspaceMaterialData(stream))
        {
            Check(uint32_t(block->clusterTexels.GetCount()) == block->numClusters || block->numClusters == 0);
            Enlighten::FreeClusterAlbedoWorkspaceMaterialData(block);
        }
        break;
    case 4:
    {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        if (texture->Load(stream))
            Check(texture->GetWidth() > 0 && texture->GetHeight() > 0 && texture->GetTexels() != nullptr);
        texture->Release();
        break;
    }
    case 5:
    {
        GIFloatBuffer* buffer = GIFloatBuffer::Create(0, 0);
        if (buffer->Read(stream))
            Check((buffer->data != nullptr) == (buffer->width > 0 && buffer->height > 0));
        GIFloatBuffer::Free(buffer);
        break;
    }
    case 6:
        if (Enlighten::RadProbeSetCore* block = ReadRadProbeSetCore(stream))
        {
            Check(block->probes.GetCount() == block->numProbes);
            Enlighten::FreeRadProbeSetCore(block);
        }
        break;
    default:
    {
        ProbeSetPositions* positions = Geo::GeoNew<ProbeSetPositions>("ProbeSetPositions");
        positions->Read(stream);
        FreeProbeSetPositions(positions);
        break;
    }
    }
}

inline void DropGIKitError(const char*) {}

inline void ExerciseGIData(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const bool madeFileSystem = GetFileSystem() == nullptr;
    if (madeFileSystem)
        CreateFileSystem();
    {
        const FuzzInputFile input("mem:/gifuzz/3f/data", data + 1, size - 1);
        // The kit's own allocator counts what is live.
        Geo::AnsiAllocator counted;
        Geo::SetMemoryAllocator(&counted);
        Geo::SetErrorHandler(&DropGIKitError);
        FileAccessor accessor;
        if (accessor.Open(input.GetPath(), kFilePermissionRead, 0))
        {
            CorvaGeoStream stream(accessor);
            ReadGIKind(data[0] % 8, stream);
            accessor.Close();
        }
        Geo::SetMemoryAllocator(nullptr);
        Geo::SetErrorHandler(nullptr);
        Check(counted.GetLiveAllocations() == 0);
    }
    if (madeFileSystem)
        DestroyFileSystem();
}
} // namespace gifuzz
