#pragma once

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/RenderObjectRecord.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>

class Camera;
class Material;
class RenderTexture;
class SharedLightmapSettingsData;
struct ActiveLights;
struct RenderSurface;

// The deferred shading path: a G-buffer of four or five targets sharing the
// camera's depth and stencil, the reflections and lights accumulated into
// target 3 and, in LDR, a final pass into the camera target. What the
// G-buffer cannot hold goes back to the dispatch in the forward list.

constexpr int kDeferredGBufferMaxTargets = 5;
// Built-in temporary types of the camera stack.
constexpr int kBuiltinTemporaryDepthNormals = 4;
constexpr int kBuiltinTemporaryResolvedDepth = 5;
constexpr int kBuiltinTemporaryGBuffer[kDeferredGBufferMaxTargets] = {10, 11, 12, 13, 16};
// Render-texture format and read/write codes the G-buffer uses.
constexpr int kDeferredFormatARGB32 = 0;
constexpr int kDeferredFormatDepth = 1;
constexpr int kDeferredFormatARGB2101010 = 8;
constexpr int kDeferredReadWriteDefault = 0;
constexpr int kDeferredReadWriteLinear = 1;
// objectFlags bits.
constexpr uint8_t kDeferredObjectInShadowRange = 1u << 0;
constexpr uint8_t kDeferredObjectForward = 1u << 1;
// Shadow-mask modes: none, the mask in target 4, lightmapped objects forward.
constexpr int32_t kDeferredShadowMaskNone = 0;
constexpr int32_t kDeferredShadowMaskTarget = 1;
constexpr int32_t kDeferredShadowMaskForward = 2;
// Batch-break causes the stencil reference adds.
constexpr int kBatchBreakStencilRange = 8;
constexpr int kBatchBreakStencilLayer = 9;
// The deferred-path slot of a shader's best-subshader table.
constexpr int kDeferredSubShaderSlot = 4;

// The loop of one camera frame, shared by its G-buffer jobs; released
// through the device.
class DeferredRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    DeferredRenderLoop(CameraLoopContext& context, const RenderObjectRecordList& opaque,
                       RenderObjectRecordList& forward);
    // Releases the lightmap-set reference.
    ~DeferredRenderLoop() override;

    CameraLoopContext* context;
    SharedLightmapSettingsData* lightmaps = nullptr;
    // A copy of the opaque list, sorted by the sort job.
    RenderObjectRecordList records;
    // One byte per record in sorted order: kDeferredObject* bits.
    dynamic_array<uint8_t> objectFlags;
    Vector3f receiverBoundsMin;
    Vector3f receiverBoundsMax;
    uint8_t forwardReceivers = 0;
    RenderObjectRecordList* forwardList;
    dynamic_array<uint32_t> drawOrder;
    DeferredLayerStencil layerStencil;
    Vector4f lightmapDecode = Vector4f(1, 1, 0, 0);
    Vector4f dynamicLightmapDecode = Vector4f(1, 1, 0, 0);
    LightProbeContext probes;
    // The device's stencil-reference bits, OR-ed into every object's reference.
    int32_t stencilRefBits = 0;
    uint8_t flags = 0;
};
// flags bits: the reflections pass is on, dynamic batching is allowed.
constexpr uint8_t kDeferredLoopReflections = 1u << 0;
constexpr uint8_t kDeferredLoopDynamicBatching = 1u << 1;

// One G-buffer slice, or the classification job's settings (the whole range).
class DeferredRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    // Takes one reference of the context.
    DeferredRenderLoopScratch(CameraLoopContext& context, const ShaderPassContext& passContext);
    ~DeferredRenderLoopScratch() override;
    // Drops the context reference.
    void ReleaseAfterExecute() override;

    ShaderPassContext passContext;
    uint8_t state = 0;
    CameraLoopContext* context;
    const DeviceStencilState* stencil = nullptr;
    int32_t shadowMaskMode = kDeferredShadowMaskNone;
    uint8_t mainLightMode1 = 0;
    uint32_t first = 0;
    uint32_t end = 0;
};

// Stencil bits 3, 2, 1, 0 for the first four excluded layers (lowest layer
// numbers first); the others are counted but get none. Returns the count.
int AssignLayerStencilBits(DeferredLayerStencil& table, uint32_t excludedLayers);
// The complement of the AND of the non-zero culling masks of the visible
// lights; 0 without lights.
uint32_t ComputeDeferredExcludedLayers(const ActiveLights* lights);

// The G-buffer colour format of a target (ARGB2101010 falls back to ARGB32
// where the device cannot render it) and its read/write mode.
int GetDeferredGBufferFormat(int target);
int GetDeferredGBufferReadWrite(int target);
// Records per G-buffer slice: at least the device's minimum per job.
uint32_t GetDeferredSliceSize(uint32_t records, int jobs, int minimumPerJob);
// None, the mask in target 4, or lightmapped objects forward when the
// device has at most four targets.
int32_t ChooseDeferredShadowMaskMode(bool usesShadowMask, int maxRenderTargets);

// The batch-break test of the G-buffer: the key's cause, else a change of
// stencil bit 5 (8), of the layer bits (9) or of any other bit (1).
int GetStencilAwareBatchBreakCause(const DrawBatchKey& a, int32_t stencilA, const DrawBatchKey& b, int32_t stencilB);
// The G-buffer stencil reference of a node; layerBit -1 for none.
int32_t GetDeferredStencilReference(bool lightmapped, bool probeLit, bool inShadowRange, int8_t layerBit);

// The classification job's data, allocated with the temporary-job label
// and freed by the job.
struct ClassifyDeferredObjectsData
{
    DeferredRenderLoop* loop;
    const DeferredRenderLoopScratch* settings;
};
void ClassifyDeferredObjects(void* data);
// The subshader of the record in the deferred path, -1 for none.
int32_t GetDeferredSubShader(const RenderObjectRecord& record);

// The G-buffer and what RenderGBuffer made of it.
struct DeferredGBuffer
{
    RenderTexture* targets[kDeferredGBufferMaxTargets] = {};
    int count = 0;
    RenderSurface* depth = nullptr;
};
// Allocates, binds and clears the G-buffer and runs the slices through the
// device after the classification fence.
void RenderGBuffer(DeferredRenderLoop& loop, RenderTexture* cameraTarget, DeferredGBuffer& gbuffer, bool hdr,
                   const JobWaitHandle& classifyFence, const DeferredRenderLoopScratch& settings,
                   RenderSurface* depthOverride);
// The async-command body of one G-buffer slice.
void GBufferJob(GfxDeviceAsyncCommand::ArgScratch* scratch, void* loop);

// The path's entry point, as the dispatch's hook calls it.
void RenderDeferredShading(CameraLoopContext& context, RenderObjectRecordList& opaque, RenderObjectRecordList& forward,
                           DeferredPassOutput& output);
// Draws the depth of forward objects into the given surfaces (only shadow
// receivers with a caster pass unless allObjects).
void RenderForwardObjectsDepth(CameraLoopContext& context, const RenderObjectRecordList& forward, RenderSurface* color,
                               RenderSurface* depth, bool allObjects);
// "Deferred Depth" on OpenGL ES 3 and desktop GL; null elsewhere.
RenderTexture* ResolveDeferredDepthTexture(GfxDevice& device, int depthFormat, int width, int height);
// "Camera DepthNormals" from the G-buffer; null without its shader.
RenderTexture* RenderDepthNormalsFromGBuffer(int width, int height);
void RenderDeferredFinalPass(CameraLoopContext& context, Material& material, RenderTexture* cameraTarget,
                             RenderTexture* lightingTarget, RenderSurface* depth);

// The camera target's colour surface (its explicit buffer, its texture's or
// the back buffer's), its depth surface and its size.
RenderSurface* GetDeferredCameraColorSurface(const Camera& camera, RenderTexture* target);
RenderSurface* GetDeferredCameraDepthSurface(RenderTexture* target);
// The base passes' stencil: every object writes its reference, bit 4 kept.
const DeviceStencilState* CreateDeferredBaseStencilState(GfxDevice& device);
void GetDeferredCameraTargetSize(const CameraLoopContext& context, RenderTexture* target, int& width, int& height);
void BindDeferredCameraTarget(const Camera& camera, RenderTexture* target, RenderSurface* depth);
// A camera temporary of the current stack, named, point filtered and
// created; null (reported by the lookup) when it cannot be had.
RenderTexture* GetDeferredTemporary(int type, int width, int height, int depthFormat, int colorFormat, uint32_t flags,
                                    int readWrite, const char* name);
// The shadow fade, lightmap fade and ambient built-ins of a deferred frame;
// returns the shadow-data vector the lights use.
Vector4f SetDeferredFrameBuiltins(CameraLoopContext& context);

// The material of the graphics settings' m_Deferred shader (at least two
// passes), or null.
Material* GetDeferredShadingMaterial();

void InstallDeferredShading();
