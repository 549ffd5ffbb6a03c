/*
 * Manages the memory of the precomputed blocks, reads their sections from a stream and checks that
 * the loaded sizes and indices fit together. ReadDataSection gives each section its own buffer,
 * which stays with the block until the matching Free function runs. The consistency checks come
 * after loading and before the cluster queries, because those queries index the section bytes
 * without testing range or null.
 */
#include "Platform/GIKit/EnlightenData.h"

namespace Enlighten
{
InputWorkspace* CreateInputWorkspace()
{
    return Geo::GeoNew<InputWorkspace>("InputWorkspace");
}

ClusterAlbedoWorkspaceMaterialData* CreateClusterAlbedoWorkspaceMaterialData()
{
    return Geo::GeoNew<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData");
}

RadSystemCore* CreateRadSystemCore()
{
    return Geo::GeoNew<RadSystemCore>("RadSystemCore");
}

RadProbeSetCore* CreateRadProbeSetCore()
{
    return Geo::GeoNew<RadProbeSetCore>("RadProbeSetCore");
}

void FreeDataSection(DataSection& section)
{
    Geo::GeoFree(section.data);
    // Clearing the pointer and length keeps a second free, or a later read into the same section,
    // from releasing the old buffer again.
    section = DataSection();
}

void FreeInputWorkspace(InputWorkspace* block)
{
    if (block == nullptr)
        return;
    // DataSection has no destructor, so each section must be freed by name while the block that
    // stores its pointer still exists.
    FreeDataSection(block->samples);
    FreeDataSection(block->sampleClusters);
    FreeDataSection(block->clusterBounds);
    FreeDataSection(block->clusterSampleCounts);
    Geo::GeoDelete(block);
}

void FreeClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* block)
{
    if (block == nullptr)
        return;
    FreeDataSection(block->clusterTexels);
    FreeDataSection(block->clusterWeights);
    Geo::GeoDelete(block);
}

void FreeRadSystemCore(RadSystemCore* block)
{
    if (block == nullptr)
        return;
    FreeDataSection(block->texelSamples);
    FreeDataSection(block->spare8);
    FreeDataSection(block->directionalityBasis);
    FreeDataSection(block->spare1);
    Geo::GeoDelete(block);
}

void FreeRadProbeSetCore(RadProbeSetCore* block)
{
    if (block == nullptr)
        return;
    FreeDataSection(block->probes);
    FreeDataSection(block->spare8);
    FreeDataSection(block->spare2);
    FreeDataSection(block->spare4);
    FreeDataSection(block->spare16);
    Geo::GeoDelete(block);
}

// Whatever out held is released first and the new section is built in a local, so a failed read
// leaves out empty.
bool ReadDataSection(Geo::IGeoStream& stream, uint16_t expectedMaskBit, bool load, DataSection& out)
{
    FreeDataSection(out);
    uint8_t header[8];
    if (stream.Read(header, sizeof(header), 1) != 1)
        return false;
    DataSection section;
    // For example, bytes 04 00 10 00 00 02 00 00 give mask bit 4, element size 16 and length 512,
    // which is 32 elements.
    std::memcpy(&section.maskBit, header, 2);
    std::memcpy(&section.elementSize, header + 2, 2);
    std::memcpy(&section.length, header + 4, 4);
    if (section.maskBit != expectedMaskBit)
        return false;
    if (load)
    {
        if (section.length != 0)
        {
            section.data = Geo::ReadBytesGrowing(stream, section.length, "DataSection");
            if (section.data == nullptr)
                return false;
        }
    }
    else
    {
        if (!stream.Seek(stream.Tell() + int64_t(section.length)))
            return false;
        // With the length left in place, GetCount would report elements behind a null pointer; at
        // zero the skipped section passes for an empty one.
        section.length = 0;
    }
    out = section;
    return true;
}

// A section of count elements of elementSize bytes (0 elements allowed).
static bool GeoSectionHolds(const DataSection& section, uint16_t elementSize, uint64_t count)
{
    if (section.length == 0)
        return count == 0;
    // 96 bytes in 24-byte elements hold 4; a trailing partial element fails the remainder test.
    return section.elementSize == elementSize && section.length % elementSize == 0 &&
           uint64_t(section.length / elementSize) == count;
}

// Tests the first four bytes of each element, stepping by the element size, so callers check that
// size first. Unsigned indices of 2^31 or more read as negative and are refused.
static bool GeoIndicesBelow(const DataSection& section, int64_t limit, bool allowNone)
{
    const int32_t count = section.GetCount();
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t value;
        std::memcpy(&value, static_cast<const uint8_t*>(section.data) + size_t(i) * section.elementSize, 4);
        if (allowNone && value == -1)
            continue;
        if (value < 0 || int64_t(value) >= limit)
            return false;
    }
    return true;
}

bool IsInputWorkspaceConsistent(const InputWorkspace& block)
{
    if (block.samples.length % 24 != 0 || (block.samples.length != 0 && block.samples.elementSize != 24))
        return false;
    const uint64_t samples = block.samples.length / 24;
    // A wrong element size yields 0 clusters, which a non-empty count section then fails to match
    // below.
    const uint64_t clusters = block.clusterSampleCounts.elementSize == 4 ? block.clusterSampleCounts.length / 4 : 0;
    return GeoSectionHolds(block.sampleClusters, 4, samples) && GeoSectionHolds(block.clusterBounds, 24, clusters) &&
           GeoSectionHolds(block.clusterSampleCounts, 4, clusters) &&
           GeoIndicesBelow(block.sampleClusters, int64_t(clusters), false);
}

bool IsClusterAlbedoWorkspaceMaterialDataConsistent(const ClusterAlbedoWorkspaceMaterialData& block)
{
    // A 64 by 32 albedo has 2048 texels, so 2047 is the highest index accepted.
    const int64_t texels = int64_t(block.albedoWidth) * int64_t(block.albedoHeight);
    return (GeoSectionHolds(block.clusterTexels, 4, block.numClusters) ||
            GeoSectionHolds(block.clusterTexels, 20, block.numClusters)) &&
           GeoSectionHolds(block.clusterWeights, 4, block.numClusters) &&
           GeoIndicesBelow(block.clusterTexels, texels, false);
}

bool IsRadSystemCoreConsistent(const RadSystemCore& block)
{
    if (block.outputWidth <= 0 || block.outputHeight <= 0 || block.numSamples < 0)
        return false;
    const uint64_t texels = uint64_t(block.outputWidth) * uint64_t(block.outputHeight);
    // The basis may be absent, but when present it needs one element per output texel.
    if (block.directionalityBasis.length != 0 && !GeoSectionHolds(block.directionalityBasis, 16, texels))
        return false;
    return GeoSectionHolds(block.texelSamples, 4, texels) &&
           GeoIndicesBelow(block.texelSamples, block.numSamples, true);
}

bool IsRadProbeSetCoreConsistent(const RadProbeSetCore& block)
{
    // The sign test comes first because a negative count would turn into a huge unsigned one; a
    // block still at its initial -1 fails here.
    return block.numProbes >= 0 && block.coefficientsPerProbe >= 0 &&
           GeoSectionHolds(block.probes, 8, uint64_t(block.numProbes));
}
uint32_t GetClusterAlbedoTexel(const ClusterAlbedoWorkspaceMaterialData& block, uint32_t cluster)
{
    uint32_t texel;
    // The stride follows the stored element size: cluster 3 starts at byte 12 with 4-byte elements
    // and at byte 60 with 20-byte ones. The cluster must be below numClusters.
    std::memcpy(&texel, static_cast<const uint8_t*>(block.clusterTexels.data) + size_t(cluster) * block.clusterTexels.elementSize,
                4);
    return texel;
}

bool GetClusterInstance(const ClusterAlbedoWorkspaceMaterialData& block, uint32_t cluster, Geo::GeoGuid& out)
{
    if (block.clusterTexels.elementSize != 20)
        return false;
    // The identifier follows the 4-byte texel, so cluster 3 has it at byte 64. When false is
    // returned, out is left untouched.
    std::memcpy(&out, static_cast<const uint8_t*>(block.clusterTexels.data) + size_t(cluster) * 20 + 4, 16);
    return true;
}
} // namespace Enlighten
