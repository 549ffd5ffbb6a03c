#pragma once

#include "Platform/GIKit/EnlightenData.h"

#include <cstdint>

// A system's dynamic material workspace: per-instance emissive colours set
// at run time, which take the place of the meta pass's emission for the
// clusters of that instance. It holds one record of four floats per
// cluster (red, green, blue, and 1 where a colour is set), cleared at
// creation. Instances are known only from material data whose clusters
// name them (20-byte texel elements, EnlightenData.h).
namespace Enlighten
{
// The emissive buffer is built from RGBA8 texels whose channels are linear
// emission from 0 to 1 (what the meta pass's emission pass writes).
constexpr int32_t kEmissiveModeLinearRGBA8 = 97;

uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& material);
// The scratch that SetMaterialEmissiveColour sorts the clusters' instances
// in; 0 when the material data names no instances.
uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& material);

// Sets the linear colour on every cluster of the instance. False (nothing
// changed) when the data names no instances, the instance has no cluster,
// a workspace is missing or the colour is not finite and non-negative.
bool SetMaterialEmissiveColour(const ClusterAlbedoWorkspaceMaterialData& material, void* dynamicWorkspace,
                               void* lookupWorkspace, const Geo::GeoGuid& instance, const float colour[3]);

// Each cluster's emission as RGB9e5: the workspace's colour where one is
// set, else the cluster's texel (of the first texture) times its weight.
// False (nothing written) for another mode, no texture, a row pitch other
// than width x 4 or texels that do not fit the material data.
bool InitialiseEmissiveBuffer(const ClusterAlbedoWorkspaceMaterialData& material, const void* dynamicWorkspace,
                              const uint32_t* const* textures, int32_t textureCount, int32_t width, int32_t height,
                              int32_t rowPitch, int32_t mode, uint32_t* emissiveBuffer);
} // namespace Enlighten
