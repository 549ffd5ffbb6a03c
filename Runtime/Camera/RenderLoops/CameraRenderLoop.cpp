/*
 * Draws a camera's opaque and transparent objects from finished culling results. PrepareContext
 * gives the holder a reference-counted context that keeps the cull data alive; Render fills it,
 * turns the visible nodes into sorted-key records and hands them to the passes in s_Hooks;
 * ReleaseContext lets the context go. The order is opaque objects, skybox, motion vectors, opaque
 * image effects, then transparent objects. A pass that is not installed is skipped, except that a
 * missing deferred pass falls back to forward drawing. Without a prepared context Render logs an
 * error and draws nothing.
 */
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/ReplacementSubShader.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <atomic>
#include <new>

namespace
{
// The passes this loop calls, shared by all cameras. Entries may be null, so each is tested before
// it is called.
RenderLoopHooks s_Hooks;

// exchange returns the old value, so only the first caller sees false and logs, even when several
// threads arrive together. Relaxed order is enough because the flag guards no other data.
void ReportOnce(std::atomic<bool>& reported, const char* message)
{
    if (!reported.exchange(true, std::memory_order_relaxed))
        LogReport(kLogModeWarning, message);
}

// Puts the device's wireframe switch back on every way out of the dispatch.
class WireframeRestore
{
public:
    explicit WireframeRestore(GfxDevice& device) : m_Device(device), m_Saved(device.GetWireframe()) {}
    ~WireframeRestore() { m_Device.SetWireframe(m_Saved); }
    WireframeRestore(const WireframeRestore&) = delete;
    WireframeRestore& operator=(const WireframeRestore&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};

// Fog off for the forward leftovers of deferred shading, back as it was.
class FogOff
{
public:
    // Active only when both hooks exist: without the getter there would be no value to put back.
    // The destructor goes through s_Hooks again, so the setter has to stay installed for the whole
    // scope.
    explicit FogOff(bool active) : m_Active(active && s_Hooks.getFog != nullptr && s_Hooks.setFog != nullptr)
    {
        if (!m_Active)
            return;
        m_Saved = s_Hooks.getFog();
        s_Hooks.setFog(false);
    }
    ~FogOff()
    {
        if (m_Active)
            s_Hooks.setFog(m_Saved);
    }
    FogOff(const FogOff&) = delete;
    FogOff& operator=(const FogOff&) = delete;

private:
    bool m_Active;
    bool m_Saved = false;
};

// Picks the queue in order of priority: a material's override of 0 or more, then the replacement's
// chosen sub-shader, then the shader's own queue. An override of 3100 wins over everything, while
// -1 means none. subShader is read only when there is a replacement shader.
int32_t QueueOf(const Shader& shader, const ReplacementShader& replacement, int subShader, int32_t queueOverride)
{
    if (queueOverride >= 0)
        return queueOverride;
    const Shader& queueShader = replacement.shader != nullptr ? *replacement.shader : shader;
    const Tintwork::RuntimeShader* runtime = queueShader.GetRuntimeShader();
    if (runtime == nullptr)
        return kDefaultRenderQueue;
    return replacement.shader != nullptr ? runtime->GetSubShaderQueue(subShader) : runtime->m_Queue;
}
} // namespace

void SetRenderLoopHooks(const RenderLoopHooks& hooks)
{
    // Replaces the whole table, so an entry left null in the new one switches that pass off.
    s_Hooks = hooks;
}

const RenderLoopHooks& GetRenderLoopHooks()
{
    return s_Hooks;
}

// --- Context ---------------------------------------------------------------------------------------------------------

CameraLoopContext::CameraLoopContext(MemLabel memoryLabel, Camera* renderCamera, CullRenderData* data,
                                     CameraRenderLoop* owner)
    : label(memoryLabel), refCount(1), camera(renderCamera), cullRenderData(data),
      nodeQueue(data != nullptr ? &data->nodeQueue : nullptr),
      commandBufferData(data != nullptr ? data->commandBufferData : nullptr), opaque(kMemTempJobAlloc),
      transparent(kMemTempJobAlloc), holder(owner)
{
    // nodeQueue points into the cull data, so the context holds a reference for as long as it
    // lives. The destructor gives it back.
    if (cullRenderData != nullptr)
        cullRenderData->AddRef();
}

CameraLoopContext::~CameraLoopContext()
{
    if (cullRenderData != nullptr)
        cullRenderData->Release();
}

// The count starts at 1 for the CameraRenderLoop that made the context. Whoever drops the last
// reference destroys it, on whichever thread that happens.
void CameraLoopContext::Release(CameraLoopContext* context)
{
    if (context == nullptr)
        return;
    // Acquire and release: what other holders did happens before the destruction.
    if (context->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the label lives inside the object that is about to be destroyed.
    const MemLabel memoryLabel = context->label;
    context->~CameraLoopContext();
    FreeWithLabel(context, memoryLabel);
}

// Takes the camera's state at the start of a render. It has to run before the records are built,
// since their distances are computed from these sort settings.
void CameraLoopContext::SetupCameraData(bool skipCallbacks, bool hasReplacement)
{
    sort.worldToCamera = camera->GetWorldToCameraMatrix();
    const Rectf viewport = camera->GetScreenViewportRect();
    renderViewport[0] = viewport.x;
    renderViewport[1] = viewport.y;
    renderViewport[2] = viewport.width;
    renderViewport[3] = viewport.height;
    if (Transform* transform = camera->GetTransformPtr())
        sort.position = transform->GetPosition();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    int32_t mode = camera->GetTransparencySortMode();
    sort.axis = camera->GetTransparencySortAxis();
    // A camera with implicit settings follows the project's graphics settings for both mode and
    // axis; without those settings its own values stay.
    if (camera->GetImplicitTransparencySortSettings() && settings != nullptr)
    {
        mode = settings->m_TransparencySortMode;
        sort.axis = settings->m_TransparencySortAxis;
    }
    sort.mode = ResolveTransparencySortMode(mode, camera->GetOrthographic());
    skipCallbackNodes = skipCallbacks ? 1 : 0;
    replacement = hasReplacement ? 1 : 0;
}

// --- Records ---------------------------------------------------------------------------------------------------------

void BuildRenderObjectRecords(const CameraSortSettings& sort, const CullRenderData& data,
                              const ReplacementShader& replacement, RenderObjectRecordList& opaque,
                              RenderObjectRecordList& transparent)
{
    // Makes one record for each drawn node and usable material. A node with three materials, the
    // second without a shader, gives two records, with material indices 0 and 2.
    const int32_t count = data.GetOrdinaryNodeCount();
    // The const_cast only allows the call to GetNodes; the nodes are read and not changed.
    const RenderNode* nodes = const_cast<RenderNodeQueue&>(data.nodeQueue).GetNodes();
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[i];
        // Such nodes cast shadows but are not drawn themselves, so they get no record.
        if (GetNodeCastShadows(node) == kRenderNodeShadowsOnly)
            continue;
        AABB bounds = node.worldAABB;
        int32_t sortingKey = int32_t(node.rendererData.sortingKey);
        const uint32_t groupWord = node.rendererData.sortingGroup;
        // The upper 20 bits are the group's index: the word 0x3005 names group 3. The full word,
        // low 12 bits included, goes into the record.
        const uint32_t group = groupWord >> 12;
        if (group != kNoSortingGroup && group < data.sortingGroups.size())
        {
            // Members of a group are measured from the group's centre and share its key, which
            // keeps them together among other objects. The sort fudge below is still the node's
            // own.
            bounds = data.sortingGroups[group].bounds;
            sortingKey = data.sortingGroups[group].sortingKey;
        }
        // Computed once per node, so all its materials get the same distance.
        const SortDistance distance = ComputeSortDistance(sort, bounds.GetCenter(), GetNodeSortFudge(node));
        const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
        for (int32_t j = 0; j < node.materialCount && node.materials != nullptr; ++j)
        {
            const SharedMaterialData* material = node.materials[j].data;
            if (material == nullptr || material->shader == nullptr)
                continue;
            const Shader& shader = *material->shader;
            int subShader = kNoReplacementSubShader;
            if (replacement.shader != nullptr)
            {
                subShader = ChooseReplacementSubShader(shader, replacement, *material);
                // Under a replacement, a negative index means that no sub-shader fits this
                // material, and it is left out of the render.
                if (subShader < 0)
                    continue;
            }
            // This queue also picks the list at the end of the loop: below
            // kRenderQueueTransparentStart is opaque, and that value itself is already
            // transparent.
            const int32_t queue = QueueOf(shader, replacement, subShader, node.materials[j].customRenderQueue);
            uint32_t materialIndex = uint32_t(j);
            // In a static batch, materials beyond the last sub-mesh reuse the last one. With
            // firstSubMesh 10 and subMeshCount 2, material 3 is clamped to 1 and draws sub-mesh
            // 11. A count of 0 means no clamping.
            if (batch.subMeshCount != 0 && batch.subMeshCount <= materialIndex)
                materialIndex = batch.subMeshCount - 1u;
            const uint16_t subMesh = uint16_t(batch.firstSubMesh + materialIndex);

            RenderObjectRecord record{};
            record.shader = replacement.shader != nullptr ? replacement.shader : material->shader;
            // The low 12 bits of the owner sit above 20 bits of the property sheet hash: owner 5
            // and hash 0x12345678 give 0x00545678. Instanced materials put 0 in the hash part, so
            // differing property sheets do not set their objects apart.
            record.sortWord = uint32_t(material->owner) << 20 |
                              (material->HasInstancing() ? 0u : node.propertySheetHashes[0] & 0xFFFFFu);
            record.nodeIndex = uint32_t(i);
            record.renderQueue = int16_t(queue);
            record.subMeshIndex = subMesh;
            record.subShaderIndex = uint16_t(subShader);
            record.materialIndex = uint16_t(j);
            record.sortDistance = distance.sortDistance;
            record.viewDepth = -distance.viewDepthRaw;
            // The low 16 bits of the batching key go in the upper half and the sub-mesh in the
            // lower, so equal words mean both match.
            record.batchWord = (node.batchingKey & 0xFFFFu) << 16 | subMesh;
            record.sortingKey = sortingKey;
            record.sortingGroupWord = groupWord;
            (queue < kRenderQueueTransparentStart ? opaque : transparent).push_back(record);
        }
    }
}

// --- Holder ----------------------------------------------------------------------------------------------------------

CameraRenderLoop* CameraRenderLoop::Create(Camera& /*camera*/)
{
    // The camera is not needed yet; PrepareContext ties one to the context for each render.
    return CORVA_NEW(CameraRenderLoop, kMemRenderer)();
}

void CameraRenderLoop::Destroy(CameraRenderLoop* loop)
{
    if (loop == nullptr)
        return;
    // Gives up only the loop's own reference; a context that someone else still holds outlives the
    // loop.
    ReleaseContext(loop);
    CORVA_DELETE(loop, kMemRenderer);
}

void CameraRenderLoop::PrepareContext(Camera* camera, CullRenderData* cullRenderData, CameraRenderLoop* holder)
{
    if (holder == nullptr || camera == nullptr)
        return;
    // A render that never released its context lets go of it now.
    ReleaseContext(holder);
    // Allocated by label and built in place, to match Release, which calls the destructor and
    // frees the memory by that label.
    void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                     __FILE__, __LINE__);
    holder->m_Context = new (memory) CameraLoopContext(kMemTempJobAlloc, camera, cullRenderData, holder);
}

void CameraRenderLoop::ReleaseContext(CameraRenderLoop* holder)
{
    if (holder == nullptr)
        return;
    CameraLoopContext* context = holder->m_Context;
    // Cleared before the release, so the holder never points at a freed context and a second call
    // does nothing.
    holder->m_Context = nullptr;
    CameraLoopContext::Release(context);
}

// --- Dispatch --------------------------------------------------------------------------------------------------------

void ExecuteCameraEvent(Camera& camera, int event, ShaderPassContext& context, void* commandBufferData)
{
    if (s_Hooks.cameraEvent != nullptr)
        s_Hooks.cameraEvent(camera, event, context, commandBufferData);
}

// The motion projection is used only when the caller does not ask for jitter and the camera has
// its non-jittered option on. In the other cases the camera's normal projection is loaded.
void SetCameraViewProjection(Camera& camera, bool useJitteredProjection)
{
    GfxDevice& device = *GetGfxDevice();
    const bool nonJittered = !useJitteredProjection && camera.GetUseNonJitteredProjection();
    device.SetProjectionMatrix(nonJittered ? camera.GetMotionProjectionMatrix() : camera.GetProjectionMatrix());
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
}

void RenderForwardLeftovers(int32_t renderPath, CameraLoopContext& context, const DeferredPassOutput& output,
                            const RenderObjectRecordList& leftovers)
{
    // Returns before the fog is touched, so an empty list costs no hook calls.
    if (leftovers.empty())
        return;
    // Covers both passes below. Only kRenderPathDeferred turns fog off; the legacy path keeps it
    // on.
    FogOff fog(renderPath == kRenderPathDeferred);
    if (s_Hooks.forward != nullptr)
        s_Hooks.forward(context, leftovers, true, false, false, kForwardLoopSkipEyeStep);
    if (s_Hooks.forwardIntoDepthTextures != nullptr)
        s_Hooks.forwardIntoDepthTextures(context, leftovers, output, true, true);
}

// Wraps the effects of one stage in its before and after events. The events fire even when no
// image-effect hook is installed. Render runs only the opaque stage.
void CameraRenderLoop::RunImageEffects(CameraRenderLoop* holder, bool opaqueStage)
{
    if (holder == nullptr || holder->m_Context == nullptr)
        return;
    CameraLoopContext& context = *holder->m_Context;
    Camera& camera = *context.camera;
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    ExecuteCameraEvent(camera, opaqueStage ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects,
                       passContext, context.commandBufferData);
    if (s_Hooks.imageEffects != nullptr)
        s_Hooks.imageEffects(camera, opaqueStage);
    ExecuteCameraEvent(camera, opaqueStage ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects,
                       passContext, context.commandBufferData);
}

void CameraRenderLoop::Render(CameraRenderLoop* holder, int32_t renderPath, const CullResults& cullResults,
                              CameraShadowCache* shadowMapCache, bool skipCallbackNodes)
{
    if (holder == nullptr || holder->m_Context == nullptr)
    {
        LogReport(kLogModeError, "CameraRenderLoop::Render: the render's context was not prepared");
        return;
    }
    CameraLoopContext& context = *holder->m_Context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();

    // Without shadow cull data the context keeps what it already had.
    if (cullResults.shadowCullData != nullptr)
        context.shadowCullData = *cullResults.shadowCullData;
    // The passes receive the context rather than the cull results, so all of this has to be in
    // place before the first hook is called.
    context.shadowCasters = cullResults.shadowCasters;
    context.cullingParameters = cullResults.cullingParameters;
    context.shadowMapCache = shadowMapCache;
    context.renderPath = renderPath;
    context.activeLights = cullResults.activeLights;
    context.lightLists = cullResults.rendererLightLists;
    // Saved before any pass runs, so that a pass may change the switch freely.
    WireframeRestore wireframe(device);

    context.SetupCameraData(skipCallbackNodes, cullResults.replacement.shader != nullptr);
    // The same context can be rendered more than once, and records from an earlier run must not be
    // drawn again.
    context.opaque.clear();
    context.transparent.clear();
    if (context.cullRenderData != nullptr)
        BuildRenderObjectRecords(context.sort, *context.cullRenderData, cullResults.replacement, context.opaque,
                                 context.transparent);

    device.SetSRGBWrite(GetActiveColorSpace() == 1);

    // Declared outside the branch because the transparent step further down needs it too. On the
    // forward path it keeps its initial state.
    DeferredPassOutput deferred;
    if (renderPath == kRenderPathDeferred || renderPath == kRenderPathLegacyDeferred)
    {
        auto* pass = renderPath == kRenderPathDeferred ? s_Hooks.deferredShading : s_Hooks.legacyDeferred;
        if (pass != nullptr)
        {
            RenderObjectRecordList leftovers(renderPath == kRenderPathDeferred ? kMemTempJobAlloc : kMemTempAlloc);
            // The pass gets the opaque records and an empty list, which it fills with those it
            // leaves to forward drawing.
            pass(context, context.opaque, leftovers, deferred);
            RenderForwardLeftovers(renderPath, context, deferred, leftovers);
        }
        else
        {
            // One flag serves both deferred paths, so the warning appears once per run of the
            // program. All opaque records are then treated as leftovers and still get drawn.
            static std::atomic<bool> s_Reported{false};
            ReportOnce(s_Reported, "The deferred render paths are not available: drawing their objects forward");
            RenderForwardLeftovers(renderPath, context, deferred, context.opaque);
        }
    }
    else if (s_Hooks.forward != nullptr)
    {
        s_Hooks.forward(context, context.opaque, true, true, true, 0);
    }

    if (s_Hooks.skybox != nullptr)
        s_Hooks.skybox(camera);
    if (s_Hooks.motionVectors != nullptr)
        s_Hooks.motionVectors(context);

    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    // The stereo mode applies only to the opaque image effects and is set back to 0 right after
    // them, so later users of the pool do not inherit it.
    if (pool != nullptr)
        pool->SetStereoMode(camera.IsStereoEnabled() ? 1 : 0);
    RunImageEffects(holder, true);
    if (pool != nullptr)
        pool->SetStereoMode(0);

    // Loaded again because the effects may have changed the matrices, and because the camera can
    // choose to draw its transparent objects without jitter.
    SetCameraViewProjection(camera, camera.GetUseJitteredProjectionForTransparent());
    if (s_Hooks.forward != nullptr)
        s_Hooks.forward(context, context.transparent, false, true, false, 0);
    if (s_Hooks.forwardIntoDepthTextures != nullptr)
        s_Hooks.forwardIntoDepthTextures(context, context.transparent, deferred, false, false);
    // Puts the normal projection back, so a choice made for transparent objects does not carry
    // over into what is drawn next.
    SetCameraViewProjection(camera, true);
}
