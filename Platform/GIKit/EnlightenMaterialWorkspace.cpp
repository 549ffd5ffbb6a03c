/*
 * Keeps run-time emissive colours per instance and packs each cluster's emission for the solver.
 * SetMaterialEmissiveColour finds an instance's clusters by sorting a scratch table and marks
 * their records in the dynamic workspace. InitialiseEmissiveBuffer later reads the same records,
 * indexed by cluster, and falls back to the texels where no record is marked. A new colour
 * therefore shows in the emissive buffer once that buffer is built again.
 */
#include "Platform/GIKit/EnlightenMaterialWorkspace.h"

#include "Platform/GIKit/EnlightenSolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
struct InstanceCluster
{
    Geo::GeoGuid instance;
    uint32_t cluster;
};
} // namespace

uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& material)
{
    // At least one record is counted, so material data without clusters still asks for 16 bytes,
    // not 0.
    return std::max<uint32_t>(1, material.numClusters) * uint32_t(sizeof(float) * 4);
}

uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& material)
{
    if (material.clusterTexels.elementSize != 20)
        return 0;
    return material.numClusters * uint32_t(sizeof(InstanceCluster));
}

bool SetMaterialEmissiveColour(const ClusterAlbedoWorkspaceMaterialData& material, void* dynamicWorkspace,
                               void* lookupWorkspace, const Geo::GeoGuid& instance, const float colour[3])
{
    if (dynamicWorkspace == nullptr || lookupWorkspace == nullptr ||
        CalcMaterialGuidsLookupWorkspaceSize(material) == 0 || !IsClusterAlbedoWorkspaceMaterialDataConsistent(material))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(colour[i]) || colour[i] < 0.0f)
            return false;
    // The table is refilled on each call, so the scratch need not keep its contents between calls.
    InstanceCluster* lookup = static_cast<InstanceCluster*>(lookupWorkspace);
    for (uint32_t c = 0; c < material.numClusters; ++c)
    {
        lookup[c].cluster = c;
        GetClusterInstance(material, c, lookup[c].instance);
    }
    const auto byInstance = [](const InstanceCluster& a, const InstanceCluster& b) { return a.instance < b.instance; };
    std::sort(lookup, lookup + material.numClusters, byInstance);
    // The comparison looks at the instance alone, so the 0 given as cluster plays no part in the
    // search.
    const auto range =
        std::equal_range(lookup, lookup + material.numClusters, InstanceCluster{instance, 0}, byInstance);
    if (range.first == range.second)
        return false;
    float* records = static_cast<float*>(dynamicWorkspace);
    for (const InstanceCluster* it = range.first; it != range.second; ++it)
    {
        float* record = records + size_t(it->cluster) * 4;
        record[0] = colour[0];
        record[1] = colour[1];
        record[2] = colour[2];
        // This mark, not the colour, is what InitialiseEmissiveBuffer tests, so setting black does
        // switch an instance's emission off.
        record[3] = 1.0f;
    }
    return true;
}

bool InitialiseEmissiveBuffer(const ClusterAlbedoWorkspaceMaterialData& material, const void* dynamicWorkspace,
                              const uint32_t* const* textures, int32_t textureCount, int32_t width, int32_t height,
                              int32_t rowPitch, int32_t mode, uint32_t* emissiveBuffer)
{
    if (mode != kEmissiveModeLinearRGBA8 || textures == nullptr || textureCount < 1 || emissiveBuffer == nullptr ||
        int64_t(rowPitch) != int64_t(width) * 4 || !ClusterTexturesFit(material, textures[0], width, height))
        return false;
    const float* records = static_cast<const float*>(dynamicWorkspace);
    for (uint32_t c = 0; c < material.numClusters; ++c)
    {
        float rgb[3];
        // A null workspace is accepted and means that every cluster takes its texel.
        const float* record = records != nullptr ? records + size_t(c) * 4 : nullptr;
        if (record != nullptr && record[3] != 0.0f)
            std::memcpy(rgb, record, sizeof(rgb));
        else
            ClusterTexelColour(material, textures[0], c, rgb);
        emissiveBuffer[c] = EncodeSolverRGB9E5(rgb[0], rgb[1], rgb[2]);
    }
    return true;
}
} // namespace Enlighten
