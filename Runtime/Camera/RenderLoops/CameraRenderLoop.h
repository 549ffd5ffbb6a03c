#pragma once

#include "Runtime/Camera/RenderLoops/CullRenderData.h"
#include "Runtime/Camera/RenderLoops/RenderObjectRecord.h"
#include "Runtime/Camera/RenderLoops/SortDistance.h"

#include <atomic>
#include <cstdint>

class Camera;
class CameraRenderLoop;
class CameraShadowCache;
class RenderTexture;
struct ShaderPassContext;

// Render paths as the dispatch reads them; any other value draws forward.
constexpr int32_t kRenderPathLegacyDeferred = 2;
constexpr int32_t kRenderPathDeferred = 3;
// Forward-loop flags of the leftovers of a deferred path: the eye step is skipped.
constexpr uint32_t kForwardLoopSkipEyeStep = 128;

// The per-render context every render loop reads: copies of the camera and
// cull data, the sort settings and the two record lists. Counted: the holder
// keeps one reference until the camera's render ends and every job scratch
// one more; the last release destroys it and frees it with its label, on
// whichever thread that happens.
struct alignas(16) CameraLoopContext
{
    CameraLoopContext(MemLabel label, Camera* camera, CullRenderData* cullRenderData, CameraRenderLoop* holder);
    ~CameraLoopContext();
    CameraLoopContext(const CameraLoopContext&) = delete;
    CameraLoopContext& operator=(const CameraLoopContext&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that reaches zero destroys and frees the context.
    static void Release(CameraLoopContext* context);

    // World-to-camera matrix, viewport, position and the resolved sort settings.
    void SetupCameraData(bool skipCallbackNodes, bool hasReplacement);

    MemLabel label;
    std::atomic<int32_t> refCount;
    Camera* camera;
    ShadowCullData shadowCullData;
    CullingParameters cullingParameters;
    CameraShadowCache* shadowMapCache = nullptr;
    // World-to-camera matrix, camera position, sort axis and mode.
    CameraSortSettings sort;
    // x, y, width, height in pixels.
    float renderViewport[4] = {};
    // Set: the forward loop runs no callback nodes.
    uint8_t skipCallbackNodes = 0;
    uint8_t replacement = 0;
    // The culling result's render path (0 vertex lit).
    int32_t renderPath = 1;
    // The camera's lights and the visible renderers' light lists; null
    // without light culling.
    const ActiveLights* activeLights = nullptr;
    RendererLightLists* lightLists = nullptr;
    // The cull's caster culling per shadow-casting light; null without.
    ShadowCasterCulling* shadowCasters = nullptr;
    // One reference, released with the context.
    CullRenderData* cullRenderData;
    RenderNodeQueue* nodeQueue;
    void* commandBufferData;
    RenderObjectRecordList opaque;
    RenderObjectRecordList transparent;
    CameraRenderLoop* holder;
};

// Turns the ordinary nodes into records and appends them to the two lists
// (queue 2500 and below opaque). Shadows-only nodes make none; a slot
// without a material or shader, or without a replacement subshader, is
// skipped.
void BuildRenderObjectRecords(const CameraSortSettings& sort, const CullRenderData& data,
                              const ReplacementShader& replacement, RenderObjectRecordList& opaque,
                              RenderObjectRecordList& transparent);

// What a deferred path leaves for the passes after it.
struct DeferredPassOutput
{
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    // It made a depth texture of its own.
    bool madeDepth = false;
};

// The loops and camera steps the dispatch runs, set by the modules that
// build them; a missing one is skipped (a missing deferred path draws the
// whole opaque list forward, said once).
struct RenderLoopHooks
{
    void (*forward)(CameraLoopContext& context, const RenderObjectRecordList& records, bool opaque,
                    bool dynamicBatching, bool clear, uint32_t flags) = nullptr;
    // Fill leftovers with what they cannot draw deferred.
    void (*deferredShading)(CameraLoopContext& context, RenderObjectRecordList& opaque,
                            RenderObjectRecordList& leftovers, DeferredPassOutput& output) = nullptr;
    void (*legacyDeferred)(CameraLoopContext& context, RenderObjectRecordList& opaque,
                           RenderObjectRecordList& leftovers, DeferredPassOutput& output) = nullptr;
    void (*motionVectors)(CameraLoopContext& context) = nullptr;
    void (*forwardIntoDepthTextures)(CameraLoopContext& context, const RenderObjectRecordList& records,
                                     const DeferredPassOutput& textures, bool skipDepth, bool afterOpaque) = nullptr;
    // The camera's: its skybox step, its image-effect list of a stage (which
    // makes the camera's target active again) and its events (render
    // callbacks and command buffers).
    void (*skybox)(Camera& camera) = nullptr;
    void (*imageEffects)(Camera& camera, bool opaqueStage) = nullptr;
    void (*cameraEvent)(Camera& camera, int event, ShaderPassContext& context, void* commandBufferData) = nullptr;
    // The render settings' fog switch.
    bool (*getFog)() = nullptr;
    void (*setFog)(bool enabled) = nullptr;
};
void SetRenderLoopHooks(const RenderLoopHooks& hooks);
const RenderLoopHooks& GetRenderLoopHooks();

// Camera events the dispatch raises.
constexpr int kCameraEventBeforeLighting = 6;
constexpr int kCameraEventAfterLighting = 7;
constexpr int kCameraEventBeforeImageEffectsOpaque = 12;
constexpr int kCameraEventAfterImageEffectsOpaque = 13;
constexpr int kCameraEventBeforeImageEffects = 18;
constexpr int kCameraEventAfterImageEffects = 19;

void ExecuteCameraEvent(Camera& camera, int event, ShaderPassContext& context, void* commandBufferData);
// The device's projection (the non-jittered one when asked not to jitter and
// the camera has one), then its view.
void SetCameraViewProjection(Camera& camera, bool useJitteredProjection);
void RenderForwardLeftovers(int32_t renderPath, CameraLoopContext& context, const DeferredPassOutput& output,
                            const RenderObjectRecordList& leftovers);

// One per camera: the current render's context between PrepareContext and
// ReleaseContext.
class CameraRenderLoop
{
public:
    static CameraRenderLoop* Create(Camera& camera);
    static void Destroy(CameraRenderLoop* loop);

    // Allocates the render's context (reference 1 for the holder) and takes
    // a reference of the cull data.
    static void PrepareContext(Camera* camera, CullRenderData* cullRenderData, CameraRenderLoop* holder);
    // Drops the holder's reference; the holder's pointer is cleared always.
    static void ReleaseContext(CameraRenderLoop* holder);
    // The drawing step of one camera render, after PrepareContext.
    static void Render(CameraRenderLoop* holder, int32_t renderPath, const CullResults& cullResults,
                       CameraShadowCache* shadowMapCache, bool skipCallbackNodes);
    static void RunImageEffects(CameraRenderLoop* holder, bool opaqueStage);

    CameraLoopContext* GetContext() const { return m_Context; }

private:
    CameraLoopContext* m_Context = nullptr;
};
