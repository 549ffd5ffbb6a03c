#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/ScreenSpaceShadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class CameraShadowCache;
class ForwardShaderRenderLoop;
class RenderTexture;
struct CachedShadowRecord;
struct CameraLoopContext;
struct ShaderKeywordSet;
struct ShaderPassContext;
struct SharedLightData;

inline const SharedLightData* GetVisibleLightData(const ActiveLight* light)
{
    return light != nullptr ? light->lightData : nullptr;
}

struct ShadowTextureRef
{
    TextureID texture;
    int32_t dimension = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool IsSet() const { return texture.m_ID != 0; }
    void Set(const RenderTexture* source);
};

// One light that casts shadows in a forward loop, with the bounds of its
// receivers.
struct ShadowLightRecord
{
    const ActiveLight* light = nullptr;
    ShadowTextureRef shadowMap;
    Matrix4x4f shadowMatrix;
    // A stereo render's collected shadows, returned by the loop.
    RenderTexture* screenSpaceShadows = nullptr;
    uint8_t ownsScreenSpaceShadows = 0;
    Vector3f receiverMin;
    Vector3f receiverMax;
    const CachedShadowRecord* cachedMap = nullptr;
    // One reference, released when the loop finishes.
    GfxDeviceAsyncCommand::Arg* cullingHeader = nullptr;

    ShadowLightRecord();
};

// What renders shadows for the forward loop: caster culling, shadow maps,
// screen-space collection and the fade values. Without one no camera has
// shadows.
class ForwardShadowService
{
public:
    virtual ~ForwardShadowService() = default;
    virtual bool ShadowsEnabledForCamera(const CameraLoopContext& context) = 0;
    // The light's casters against the receiver box: a job header (one
    // reference for the caller), or null when nothing casts.
    virtual GfxDeviceAsyncCommand::Arg* CullShadowCasters(const SharedLightData& light, const Vector3f& receiverMin,
                                                          const Vector3f& receiverMax,
                                                          const CameraLoopContext& context) = 0;
    // Renders the culled casters; the map's texture, matrices, splits and data.
    virtual bool RenderShadowMap(GfxDeviceAsyncCommand::Arg& header, const SharedLightData& light,
                                 CachedShadowRecord& out) = 0;
    // A directional light's collected shadows in a temporary texture, with
    // the cascade and light parameters already set.
    virtual RenderTexture* CollectScreenSpaceShadows(const SharedLightData& light, const CachedShadowRecord& map,
                                                     ShaderPassContext& context) = 0;
    virtual void ReleaseTemporaryTexture(RenderTexture* texture) = 0;
    // The fade values (up to three) and the fade centre-and-type vector of
    // the camera.
    virtual void ComputeShadowFade(const CameraLoopContext& context, float fade[3], Vector4f& centreAndType) = 0;
    virtual Vector4f GetShadowDataVector(float shadowStrength, const float fade[3]) = 0;
};
// The engine's service (installed at start-up): the casters culled with the
// camera, the maps set up and drawn, directional maps collected on screen.
ForwardShadowService& GetEngineForwardShadowService();
// Null: no shadows.
void SetForwardShadowService(ForwardShadowService* service);
ForwardShadowService* GetForwardShadowService();

// Grows the light's record by the receiver box, or adds one; a light that
// is not directional and lies wholly beyond the shadow distance gets none.
void AddShadowReceiver(const AABB& bounds, const ActiveLight* light, const Matrix4x4f& worldToCamera,
                       dynamic_array<ShadowLightRecord>& records, float shadowDistance);
// Looks the light up in the cache; not cached, it is culled against its
// receiver box grown by 0.01.
void PrepareShadowLight(ShadowLightRecord& record, const ActiveLight* light, const CameraLoopContext& context,
                        CameraShadowCache* cache);
// Returns the main shadow light, or null when it was dropped.
const ActiveLight* PrepareShadowLights(ForwardShaderRenderLoop& loop, const ActiveLight* mainShadowLight,
                                       const CameraLoopContext& context);
void RenderForwardShadowMaps(ForwardShaderRenderLoop& loop, const ActiveLight* mainShadowLight, uint32_t flags,
                             ShaderPassContext& passContext);
void RenderShadowMapForLight(ForwardShaderRenderLoop& loop, ShadowLightRecord& record, bool soft,
                             ShaderPassContext& passContext);
// 1 when a shadow map was set.
int SetupLightShadowMap(const ForwardShaderRenderLoop& loop, const ActiveLight* light, const ShadowTextureRef& texture,
                        const Matrix4x4f& shadowMatrix, ShaderPassContext& passContext, GfxDevice& device);

// What a render job knows of the shadows it set.
struct ForwardShadowState
{
    ShaderPassContext* passContext;
    const ForwardShaderRenderLoop* loop;
    bool active;
};
void ApplyLightShadows(ForwardShadowState& state, const ActiveLight* light, const ShadowLightRecord& record,
                       bool directional, GfxDevice& device);
// A draw's shadows from a light: its record's map when the receiving node
// has one, else no shadow keywords (also when the light got no record).
void ApplyForwardLightShadows(ForwardShadowState& state, const ActiveLight* light, bool receives, GfxDevice& device);
// The main record first, then the others; null when the light has none.
const ShadowLightRecord* FindShadowLightRecord(const ForwardShaderRenderLoop& loop, const ActiveLight* light);
// Returns stereo textures, releases the culling headers and the loop.
void FinishForwardLoop(ForwardShaderRenderLoop* loop);
