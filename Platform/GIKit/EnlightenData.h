#pragma once

#include "Platform/GIKit/GeoCore.h"

#include <cstdint>

// The kit's precomputed data blocks as they lie in memory after loading.
//
// On disk (little-endian, nothing swapped) a block is: tag 0xAD105174,
// version (32 bits each), the block's fixed part, then its sections in a
// fixed order. A section is: its mask bit (16 bits; 0 for a required
// section), its element size in bytes (16 bits), its length in bytes (32
// bits), then the bytes. Every section is always present (an empty one has
// length 0); a reader that does not want an optional section skips its bytes.
// Loaded sections live in kit memory, 16-byte aligned.
//
// Input workspace (version 16), fixed part 16 bytes: the system's GeoGuid.
//   required   sample positions and normals, 6 floats (24 bytes) each;
//   mask 2     each sample's cluster index (uint32), one per sample;
//   mask 8     cluster bounds, 6 floats (min xyz, max xyz) per cluster;
//   mask 16    each cluster's sample count (uint32).
// Cluster albedo workspace material data (version 12), fixed part 16 bytes:
// cluster count, albedo width, albedo height, reserved 0 (uint32 each).
//   section 1  each cluster's albedo texel (uint32 y * width + x), in
//              elements of 4 bytes, or of 20 when each texel is followed by
//              the GeoGuid of the instance the cluster belongs to (what
//              per-instance material changes need);
//   section 2  each cluster's albedo weight (float).
// Radiosity system core (version 37), fixed part 48 bytes: the system's
// GeoGuid, output width, output height, sample count, flags (uint32 each),
// 16 reserved bytes.
//   required   each output texel's sample (int32, -1 for none), width ×
//              height of them, row by row;
//   mask 8     spare solver data (bytes, not loaded by the runtime);
//   mask 4     the directionality basis, 4 floats per output texel;
//   mask 1     spare solver data (bytes, not loaded by the runtime).
// Radiosity probe-set core (version 40), fixed part 192 bytes: the probe
// set's GeoGuid, probe count, coefficients per probe (uint32 each), 168
// reserved bytes.
//   mask 1     per probe: its sample (int32) and weight (float);
//   mask 8, 2, 4, 16   spare solver data (bytes).
namespace Enlighten
{
constexpr uint32_t kGeoBlockTag = 0xAD105174u;
constexpr uint32_t kInputWorkspaceVersion = 16;
constexpr uint32_t kClusterAlbedoWorkspaceMaterialDataVersion = 12;
constexpr uint32_t kRadSystemCoreVersion = 37;
constexpr uint32_t kRadProbeSetCoreVersion = 40;

// One loaded section: bytes in kit memory (null when empty or not loaded).
struct DataSection
{
    uint16_t maskBit = 0;
    uint16_t elementSize = 0;
    uint32_t length = 0;
    void* data = nullptr;

    int32_t GetCount() const { return elementSize != 0 ? int32_t(length / elementSize) : 0; }
};

struct InputWorkspace
{
    Geo::GeoGuid systemId;
    // -1 until loaded.
    int32_t numSamples = -1;
    int32_t numClusters = -1;
    DataSection samples;
    DataSection sampleClusters;
    DataSection clusterBounds;
    DataSection clusterSampleCounts;
};

struct ClusterAlbedoWorkspaceMaterialData
{
    uint32_t numClusters = 0;
    uint32_t albedoWidth = 0;
    uint32_t albedoHeight = 0;
    uint32_t reserved = 0;
    DataSection clusterTexels;
    DataSection clusterWeights;
};

struct RadSystemCore
{
    Geo::GeoGuid systemId;
    int32_t outputWidth = -1;
    int32_t outputHeight = -1;
    int32_t numSamples = -1;
    uint32_t flags = 0;
    DataSection texelSamples;
    DataSection spare8;
    DataSection directionalityBasis;
    DataSection spare1;
};

struct RadProbeSetCore
{
    Geo::GeoGuid probeSetId;
    int32_t numProbes = -1;
    int32_t coefficientsPerProbe = -1;
    DataSection probes;
    DataSection spare8;
    DataSection spare2;
    DataSection spare4;
    DataSection spare16;
};

// Cleared blocks from kit memory (null without memory); Free releases the
// block and every section it holds, and accepts null.
InputWorkspace* CreateInputWorkspace();
ClusterAlbedoWorkspaceMaterialData* CreateClusterAlbedoWorkspaceMaterialData();
RadSystemCore* CreateRadSystemCore();
RadProbeSetCore* CreateRadProbeSetCore();
void FreeInputWorkspace(InputWorkspace* block);
void FreeClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* block);
void FreeRadSystemCore(RadSystemCore* block);
void FreeRadProbeSetCore(RadProbeSetCore* block);

// Reads the next section's header and, when load is set, its bytes (else
// seeks past them). False when the header cannot be read, its mask bit is
// not the expected one, or its bytes cannot be had.
bool ReadDataSection(Geo::IGeoStream& stream, uint16_t expectedMaskBit, bool load, DataSection& out);
void FreeDataSection(DataSection& section);

// Whether a loaded block's sections agree with its fixed part (counts and
// element sizes), so that the solver may index them freely.
bool IsInputWorkspaceConsistent(const InputWorkspace& block);
bool IsClusterAlbedoWorkspaceMaterialDataConsistent(const ClusterAlbedoWorkspaceMaterialData& block);
bool IsRadSystemCoreConsistent(const RadSystemCore& block);
bool IsRadProbeSetCoreConsistent(const RadProbeSetCore& block);

// Queries the solver and the runtime use.
inline int32_t GetNumSamples(const InputWorkspace& block)
{
    return block.numSamples;
}
inline int32_t GetOutputWidth(const RadSystemCore& block)
{
    return block.outputWidth;
}
inline int32_t GetOutputHeight(const RadSystemCore& block)
{
    return block.outputHeight;
}
inline int32_t GetNumProbes(const RadProbeSetCore& block)
{
    return block.numProbes;
}
// A consistent block's cluster: its albedo texel, and the instance it
// belongs to (false when the block names no instances).
uint32_t GetClusterAlbedoTexel(const ClusterAlbedoWorkspaceMaterialData& block, uint32_t cluster);
bool GetClusterInstance(const ClusterAlbedoWorkspaceMaterialData& block, uint32_t cluster, Geo::GeoGuid& out);
} // namespace Enlighten
