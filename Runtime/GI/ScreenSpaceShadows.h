#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GI/ShadowCulling.h"

#include <cstdint>

class Camera;
class GfxDevice;
class Material;
class RenderTexture;
class Shader;
struct ShaderKeywordSet;
struct ShaderPassContext;
struct SharedLightData;

// Receivers' keywords: SHADOWS_SOFT for soft shadows when allowed,
// SHADOWS_SPLIT_SPHERES for a directional light of sphere-fit projection,
// then exactly one of SHADOWS_SCREEN, SHADOWS_CUBE (point) or SHADOWS_DEPTH.
void SelectShadowKeywords(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, int32_t projectionMode,
                          bool screenSpace, bool softAllowed);
// SHADOWS_DEPTH to SHADOWS_SINGLE_CASCADE off.
void ResetShadowKeywords(ShaderKeywordSet& keywords);

// The cascades' receiver constants: world-to-shadow matrices 1-3, the split
// distances and spheres and the cascade scales; SHADOWS_SINGLE_CASCADE for
// one cascade.
void WriteCascadeConstants(GfxDevice& device, const Matrix4x4f worldToShadow[4], int32_t cascadeCount,
                           const float splitDistances[5], const Vector4f splitSpheres[4], ShaderKeywordSet& keywords);

// _LightShadowData: (1 - strength, far / distance, 1 / (0.2 distance),
// fade start); without a fade range or a distance no fade.
Vector4f ComputeShadowFadeData(float cameraFar, float strength, float shadowDistance, float fadeRange);
// The fade centre-and-type, the shadow distance and the fade range of a cull.
void ReadShadowFadeValues(const ShadowCullingContext& cull, Vector4f& centreAndType, float& shadowDistance,
                          float& fadeRange);

// Native shadow-map sampling, cube render textures and non-power-of-two
// render textures.
bool DeviceCanShadow();
// The build has shadows, the device can shadow and the quality level has
// them; with distanceMatters also a shadow distance above 0.
bool ShadowsAvailable(bool distanceMatters);
bool SoftShadowsAvailable(bool buildSoftShadows, uint32_t lightFlags, int32_t qualityShadows, float shadowDistance);

// The collector's subshader for the "ShadowmapFilter" tag: soft filtering
// and a forced inverse projection pick their tagged subshaders, else 0.
int32_t ChooseShadowCollectorSubShader(const Shader& shader, bool softFiltering, bool forceInverseProjection);
// A directional light's cascaded map collected into a screen-sized mask;
// releases the map unless the camera renders in stereo. Null (and the map
// released) when the graphics settings have no collector.
RenderTexture* ResolveShadowMask(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                 int32_t shadowType, int32_t projectionMode, ShaderPassContext& passContext,
                                 uint32_t activationFlags);
// Forgets the collector material (shutdown).
void ReleaseScreenSpaceShadowMaterial();
