#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
class Material;
class RenderTexture;
class SphericalHarmonicsL2;
struct CameraLoopContext;
struct RenderSurface;

// The reflections of a deferred shading frame: the default reflection over
// every G-buffer pixel, then each visible probe over its box, accumulated
// into "Deferred Reflections" and composited into the lighting target.

constexpr int kBuiltinTemporaryReflections = 14;
constexpr int kCameraEventBeforeReflections = 21;
constexpr int kCameraEventAfterReflections = 22;

// One probe as the pass draws it.
struct DeferredReflectionProbe
{
    int32_t importance = 1;
    Vector3f centre = Vector3f(0, 0, 0);
    Vector3f halfExtents = Vector3f(0, 0, 0);
    float blendDistance = 0.0f;
    bool boxProjection = false;
    Vector3f position = Vector3f(0, 0, 0);
    TextureID cubemap;
    Vector4f decode = Vector4f(1, 1, 0, 0);
};

// Lower importance first; at equal importance the larger box first, so
// smaller probes blend over it.
bool DeferredReflectionProbeLess(const DeferredReflectionProbe& a, const DeferredReflectionProbe& b);
void SortReflectionProbes(DeferredReflectionProbe* probes, size_t count);
// The reflection-probe manager's probes of this frame, unsorted.
void GetDeferredReflectionProbes(DeferredReflectionProbe*& probes, size_t& count);

// Where a probe's box (grown by its blend distance) lies against the
// camera's planes: both crossed it is drawn as a quad, one crossed
// unmarked, neither crossed with the stencil mark.
struct DeferredProbePlanes
{
    bool crossesNear = false;
    bool crossesFar = false;
};
DeferredProbePlanes ClassifyReflectionProbe(const DeferredReflectionProbe& probe, const Vector3f& cameraPosition,
                                            const Vector3f& viewDirection, float nearPlane, float farPlane);
// The unit-cube-to-world matrix of the box grown by the blend distance.
Matrix4x4f GetReflectionProbeBoxMatrix(const DeferredReflectionProbe& probe);

// corva_SHAr .. corva_SHC from the ambient probe, values marked changed.
void SetAmbientSHConstants(GfxDevice& device, const SphericalHarmonicsL2& ambient);

// The material of the graphics settings' m_DeferredReflections shader (at
// least one pass) while the entry is enabled; null otherwise.
Material* GetDeferredReflectionsMaterial();

// Accumulates into the reflections target and returns it; null when it
// cannot be had (then nothing is drawn).
RenderTexture* RenderDeferredReflections(CameraLoopContext& context, Material& material,
                                         const SphericalHarmonicsL2& ambient, RenderSurface* depth, bool hdr);
// Adds (HDR) or multiplies (LDR) the reflections into the lighting target;
// nothing without a reflections target or a second pass.
void CompositeDeferredReflections(CameraLoopContext& context, Material& material, RenderTexture* reflections,
                                  RenderSurface* lightingColor, RenderSurface* depth, bool hdr);
