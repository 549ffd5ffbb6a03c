#pragma once

#include "Platform/GIKit/EnlightenData.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/Hash128.h"

#include <cstdint>

class FileAccessor;

// The name of a data variant: "ref", "sse", "nil", "nil", "nil", "neo" for
// indexes 0 to 5, "neo" for -1 and "nil" for anything else.
const char* GetGIDataVariantName(int variant);

// "<first two hex digits>/<32 hex digits>.<extension>".
core::string MakeGIFileName(const Hash128& hash, const char* extension);

// Opens folder/relative for reading (made absolute when the folder is not);
// for a folder under "archive:/" falls back to "Lightmaps" two folders up.
// Unless silent, a file found in neither place is reported.
bool OpenGIFile(FileAccessor& accessor, const char* folder, const char* relativeName, bool silent);

// The kit's blocks from a stream: null (and nothing left allocated) for a
// wrong tag (reported), a wrong version (silent) or a stream that went bad
// or data that does not hold together (reported, except for the material
// data, whose reader only reports a wrong tag).
Enlighten::InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream);
Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream);
Enlighten::RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream);
Enlighten::RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream);

// A system's visibility data: a 32-bit length, then that many bytes.
struct GIVisibilityData
{
    uint32_t length = 0;
    void* bytes = nullptr; // kit memory, 16-byte aligned
};
GIVisibilityData* ReadVisibilityData(Geo::IGeoStream& stream);
void FreeVisibilityData(GIVisibilityData* data);

// A two-dimensional array of 32-bit values (the chart map): width, height,
// then width × height values; no buffer when the product is not positive.
struct GIFloatBuffer
{
    int32_t width = 0;
    int32_t height = 0;
    float* data = nullptr; // label GI, 16-byte aligned

    static GIFloatBuffer* Create(int32_t width, int32_t height);
    static void Free(GIFloatBuffer* buffer);
    bool Read(Geo::IGeoStream& stream);
};
