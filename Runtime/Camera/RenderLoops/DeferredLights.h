#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class Camera;
class Material;
class Mesh;
class RenderTexture;
struct ActiveLight;
struct ActiveLights;
struct CachedShadowRecord;
struct CameraLoopContext;
struct RenderSurface;
struct ShaderPassContext;
struct SharedLightData;

// Stencil bits the deferred G-buffer pass writes and the light pass tests.
constexpr uint32_t kDeferredStencilObject = 0x80;
constexpr uint32_t kDeferredStencilNoBakedLighting = 0x40;
constexpr uint32_t kDeferredStencilBeyondShadowDistance = 0x20;
constexpr uint32_t kDeferredStencilVolumeMark = 0x10;

// One light of a camera frame's deferred lighting.
struct DeferredLightEntry
{
    const ActiveLight* light = nullptr;
    // The shadow-map job scheduled for this frame (one reference), or null.
    GfxDeviceAsyncCommand::Arg* shadowJob = nullptr;
    // The map found in the camera's shadow cache (the cache owns it), or null.
    const CachedShadowRecord* cachedShadow = nullptr;
};

struct DeferredLightList
{
    // The visible lights that light on screen, in culling order, the main light apart.
    dynamic_array<DeferredLightEntry> entries{kMemTempAlloc};
    // Its light is null when the culling found no main light.
    DeferredLightEntry mainLight;
};

// The stencil bit (0-3) of each layer that has one, -1 for the others: the
// G-buffer pass marks objects of layers some light excludes.
struct DeferredLayerStencil
{
    int8_t bit[32];
    DeferredLayerStencil();
};

// Whether a visible light takes part in deferred lighting: it lights the
// screen (lights kept only for the shadows they cast do not).
bool IsDeferredLight(const ActiveLight& light);
// Lights whose cache holds no map get a shadow job when they cast this
// frame's shadows and the quality level has shadows on.
void BuildDeferredLightList(DeferredLightList& list, const ActiveLights& lights, const CameraLoopContext& context,
                            const Vector3f& receiverMin, const Vector3f& receiverMax);
// Drops every entry's shadow-job reference once and empties the list.
void ReleaseDeferredLightList(DeferredLightList& list);

// The stencil bits of the layers the light's culling mask excludes (none for
// -1; a layer without a stencil bit cannot be excluded).
uint32_t GetDeferredLightLayerBits(uint32_t cullingMask, const DeferredLayerStencil& layers);
uint32_t GetDeferredLightReadMask(int32_t lightmapMode, uint32_t layerBits);
GfxStencilStateDesc MakeDeferredStencilOff();
// Bit 4 inverted where a volume face fails the depth test.
GfxStencilStateDesc MakeDeferredStencilMark(uint32_t layerBits);
GfxStencilStateDesc MakeDeferredStencilLight(uint32_t readMask);
// Requires bit 4 too, and clears it on every fragment the volume covers.
GfxStencilStateDesc MakeDeferredStencilLightAfterMark(uint32_t readMask);

// The matrix the deferred light shader sees as corva_WorldToLight; false for
// area lights, which leave it unchanged.
bool ComputeDeferredWorldToLight(const SharedLightData& light, Matrix4x4f& out);
// A range of 0 or less, or a spot of cotangent 0, lights nothing.
bool IsDeferredLightDrawable(const SharedLightData& light);

// The three built-in light-volume meshes (reloaded when gone); a mesh that
// does not load stays null.
enum DeferredLightVolume
{
    kDeferredVolumeCoarseSphere = 0,
    kDeferredVolumeFineSphere = 1,
    kDeferredVolumePyramid = 2,
};
void LoadLightVolumeMeshes();
Mesh* GetLightVolumeMesh(DeferredLightVolume volume);

// Four immediate-mode corners of the viewport rectangle, each with the view
// position of its viewport point at the distance as its normal.
void DrawViewportQuad(GfxDevice& device, const Camera& camera, uint32_t channels, const Rectf& rect, float distance);
// The light's volume (sphere or pyramid) or its screen quad; a volume whose
// mesh is missing is drawn as the quad.
void DrawLightVolume(GfxDevice& device, const Camera& camera, const DeferredLightEntry& entry, bool asQuad,
                     uint32_t channels);
// Applies the stencil-write material with colour writes off on target 0 and
// the mark states; returns the applied pass (-1 when it cannot be applied).
int32_t BeginStencilVolumeMark(GfxDevice& device, ShaderPassContext& passContext, uint32_t layerBits,
                               int32_t reference);
void EndStencilVolumeMark(GfxDevice& device);
// _LightTexture0: the light's cookie, else the render settings' spot cookie.
void SetLightCookieTexture(const SharedLightData& light, Material& material);

// What the light pass of a deferred path works with.
struct DeferredLightPass
{
    CameraLoopContext* context = nullptr;
    // The deferred shading material: pass 0 lights one light.
    Material* material = nullptr;
    RenderSurface* lightingColor = nullptr;
    // The camera target's depth surface, unless overridden.
    RenderSurface* depth = nullptr;
    // The G-buffer's normals, when it has them.
    RenderTexture* normals = nullptr;
    Vector4f shadowData = Vector4f(0, 0, 0, 0);
    const DeferredLayerStencil* layers = nullptr;
    bool forwardReceivers = false;
    bool hdr = false;
    // The legacy path picks the material's pass (0 LDR, 1 HDR) instead of
    // setting its blend; -1: pass 0 blended by _SrcBlend/_DstBlend.
    int32_t lightPass = -1;
};

// The deferred shading light pass: every entry, then the main light.
void RenderDeferredLights(DeferredLightPass& pass, const DeferredLightList& list, ShaderPassContext& passContext);
void RenderDeferredLight(DeferredLightPass& pass, const DeferredLightEntry& entry, ShaderPassContext& passContext,
                         const DeviceStencilState* stencilOff);
