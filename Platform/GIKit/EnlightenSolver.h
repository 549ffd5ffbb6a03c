#pragma once

#include "Platform/GIKit/EnlightenCommands.h"
#include "Platform/GIKit/EnlightenData.h"

#include <cstdint>

// The kit's solver arithmetic. A solve works one system at a time and
// computes from the system's precomputed data and the current inputs:
//
//  1. Direct irradiance at every input sample from the kit's lights, with
//     the cosine term: directional lights unshadowed; point and spot lights
//     weighted by the 16-entry falloff table at (d / range)^2 and nothing at
//     or beyond the range; spot lights also by their cone, rising linearly
//     from the outer to the inner cone angle. No visibility is traced: the
//     system's visibility data is read and kept, not used.
//  2. Per cluster: radiosity = emission + albedo * (mean direct of its
//     samples + previous indirect) * bounce scale, where the previous
//     indirect is the environment's irradiance at the cluster's mean normal
//     plus the system's mean radiosity of the previous solve (0 at first).
//     One iteration per solve, so bounces converge over frames, to
//     (emission + albedo * b * (direct + sky)) / (1 - albedo * b) for a
//     single cluster.
//  3. The system's mean radiosity: the clusters' radiosities weighted by
//     their sample counts (samples stand for equal areas).
//  4. Each output texel's indirect light = the environment's irradiance at
//     its sample's normal + the system's mean radiosity, times the indirect
//     output scale; written as RGB9e5 or RGBM (range 5) into the system's
//     rectangle. With directional output, the environment's L1 direction at
//     the texel goes out as 8-bit 0.5 * d + 0.5 (alpha 255).
//  5. Each probe gets the environment's coefficients plus, as its constant
//     term, the mean radiosity of all systems of that environment.
//
// Bounce light does not cross systems: a system sees only its own mean
// radiosity. Irradiance is in the engine's units (divided by pi): a uniform
// sky of colour c gives c on every surface. The environment is a cube of six
// faces (+X, -X, +Y, -Y, +Z, -Z) of n x n float4 texels, projected to L2
// spherical harmonics and cosine-convolved; its coefficients use the
// engine's probe layout (27 floats, red, green, blue; shader polynomials 1,
// y, z, x, xy, yz, 3z^2 - 1, xz, x^2 - y^2).
namespace Enlighten
{
// The distances (as fractions of the range) at which a falloff table's 16
// entries are sampled: entry i belongs to (d / range)^2 = d_i^2.
extern const float kFalloffTableDistances[16];

// The table's value at x = (d / range)^2: interpolated between the entries
// around x; entry 0 at and above 1, 0 for a value that is not finite.
float SampleLightFalloff(const float* table, float x);

// Adds the direct irradiance of the light at the point with the normal.
void AddDirectIrradiance(const StoredLight& light, const float position[3], const float normal[3], float rgb[3]);

// The cube's cosine-convolved coefficients (27 floats); false (all zero)
// for a resolution below 1 or a null cube.
bool ProjectEnvironmentCube(int32_t resolution, const float* cube, float coefficients[27]);
// The convolved irradiance at the unit normal.
void EvaluateEnvironment(const float coefficients[27], const float normal[3], float rgb[3]);
// The luminance-weighted L1 direction (unit, or zero without one).
void EnvironmentDirection(const float coefficients[27], float direction[3]);

// A system's per-cluster albedo (RGBA8) from the meta pass's RGBA8 texels
// (width x height, at least the material data's albedo size): each cluster
// takes the texel its material data names, times its weight. False (nothing
// written) when the sizes do not agree. Emission goes through the dynamic
// material workspace (EnlightenMaterialWorkspace.h).
bool BuildClusterAlbedoBuffer(const ClusterAlbedoWorkspaceMaterialData& material, const uint32_t* texels,
                              int32_t width, int32_t height, uint32_t* out);
// Whether width x height texels cover the material data's albedo size (and
// the data is consistent); a cluster's colour from them, its texel times its
// weight, 0 to 1 per channel.
bool ClusterTexturesFit(const ClusterAlbedoWorkspaceMaterialData& material, const uint32_t* texels, int32_t width,
                        int32_t height);
void ClusterTexelColour(const ClusterAlbedoWorkspaceMaterialData& material, const uint32_t* texels, uint32_t cluster,
                        float rgb[3]);

uint32_t EncodeSolverRGB9E5(float r, float g, float b);
uint32_t EncodeSolverRGBM(float r, float g, float b);
} // namespace Enlighten
