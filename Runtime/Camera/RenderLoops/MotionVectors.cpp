/*
 * Renders a camera's motion vectors into a temporary texture and publishes it as a global shader
 * texture. The camera's own motion is drawn over the whole viewport first, then a loop object
 * draws the objects that need vectors of their own on top. That loop starts each record from a
 * shared template, sorts the records in a job, and hands them in chunks to the device's async
 * commands. The sort fence links the two stages, so the records must stay in place until it is
 * done. The camera's previous view-projection is replaced last, after the template has read it.
 */
#include "Runtime/Camera/RenderLoops/MotionVectors.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
PPtr<Material> s_MotionVectorMaterial;

// The smallest chunk a job is given, so that short lists are not split into many tiny jobs.
constexpr uint32_t kMotionVectorRecordsPerJob = 128;
// Built-in temporary texture of the camera's motion vectors.
constexpr int kBuiltinTemporaryMotionVectors = 15;
constexpr int kMotionVectorColorFormat = 13;
constexpr int kMotionVectorDepthFormat = 2;

// The tolerance is absolute and per element: a difference of 0.000005 still matches, one of
// 0.00002 does not. One differing element is enough to count as movement.
bool MatricesMatch(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-5f)
            return false;
    return true;
}

struct MotionVectorSortJob
{
    // Points into the loop's motionRecords, so that list must not grow or be freed while the sort
    // may still run.
    MotionVectorRecord* first;
    MotionVectorRecord* last;
    ptrdiff_t budget;
    const MotionVectorRenderLoop* loop;

    static void Run(void* userData)
    {
        MotionVectorSortJob* job = static_cast<MotionVectorSortJob*>(userData);
        const MotionVectorRenderLoop& loop = *job->loop;
        const RenderNode* nodes = loop.context->nodeQueue->GetNodes();
        auto less = [&](const MotionVectorRecord& a, const MotionVectorRecord& b)
        { return CompareMotionVectorRecords(a, b, loop.objects, nodes); };
        if (job->last - job->first >= 2)
            sortrecords::Sort(job->first, job->last, job->budget, less);
        // The job was built with placement new in labelled memory, so it destroys and frees itself
        // here. Whoever scheduled it must not touch it afterwards.
        job->~MotionVectorSortJob();
        FreeWithLabel(job, kMemTempJobAlloc);
    }
};

void SetSheetMatrix(DrawBatcher& batcher, FastPropertyName name, const Matrix4x4f& value)
{
    batcher.GetSheet().SetMatrix(name, value);
}
} // namespace

// Mode 0 keeps a node out of the object pass, and mode 2 sets kForceNoMotion for its draw.
uint32_t GetNodeMotionVectorMode(const RenderNode& node)
{
    return (node.rendererData.settings & kMotionVectorsMask) >> kMotionVectorsShift;
}

bool NodeHasLastPositionData(const RenderNode& node)
{
    return (node.rendererData.settings & kHasLastPositionDataBit) != 0;
}

bool TakesMotionVectors(const RenderNode& node, bool shaderHasMotionPass)
{
    const uint32_t mode = GetNodeMotionVectorMode(node);
    if (mode == 0)
        return false;
    // Stored last positions or a motion pass in the shader can move vertices while the object's
    // matrix stays the same, so both are accepted before the matrices are compared.
    if (NodeHasLastPositionData(node) || shaderHasMotionPass)
        return true;
    // Mode 2 takes a record even for an object at rest, because kForceNoMotion reaches the shader
    // only through an object draw. In the other modes an unmoved object is left to the
    // full-viewport camera pass.
    return mode == 2 || !MatricesMatch(node.localToWorld, node.prevLocalToWorld);
}

Tintwork::Pass* FindMotionVectorPass(const Shader* shader, int32_t& passIndex)
{
    // Set first, so that each path returning null also leaves the index at -1.
    passIndex = -1;
    const Tintwork::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    // A negative active index is read as subshader 0; an index past the end finds no pass.
    const size_t active = size_t(std::max(shader->GetActiveSubShaderIndex(), 0));
    if (active >= runtime->GetSubShaderCount())
        return nullptr;
    const Tintwork::SubShader& subShader = *runtime->GetSubShader(active);
    // With several motion passes in the subshader, the first one wins.
    for (int i = 0; i < subShader.GetPassCount(); ++i)
        if (subShader.GetPass(i)->m_LightMode == kPassMotionVectors)
        {
            passIndex = i;
            return subShader.GetPass(i);
        }
    return nullptr;
}

// Orders the records through their objects, from the coarsest key to the finest. It must stay a
// consistent strict ordering, since the sort job relies on it, and it only reads the object and
// node arrays, which have to stay unchanged during the sort.
bool CompareMotionVectorRecords(const MotionVectorRecord& a, const MotionVectorRecord& b,
                                const RenderObjectRecordList& objects, const RenderNode* nodes)
{
    const RenderObjectRecord& x = objects[a.objectIndex];
    const RenderObjectRecord& y = objects[b.objectIndex];
    if (uint32_t(x.sortingKey) != uint32_t(y.sortingKey))
        return uint32_t(x.sortingKey) < uint32_t(y.sortingKey);
    if (x.renderQueue != y.renderQueue)
        return x.renderQueue < y.renderQueue;
    // The top byte of the float holds the sign and the upper seven exponent bits, which gives
    // coarse distance bands. For example 2.0 up to just under 8.0 share 0x40, and 8.0 starts 0x41.
    // A set sign bit puts negative distances after positive ones: -3 falls in 0xC0 and -10 in
    // 0xC1.
    const uint32_t xTop = std::bit_cast<uint32_t>(x.sortDistance) >> 24;
    const uint32_t yTop = std::bit_cast<uint32_t>(y.sortDistance) >> 24;
    if (xTop != yTop)
        return xTop < yTop;
    // Within a band, equal batch words end up next to each other before the exact distance is
    // looked at, the larger word first.
    if (x.batchWord != y.batchWord)
        return x.batchWord > y.batchWord;
    // The larger value goes first, so in band 0xC0 a distance of -3 comes before -5.
    if (x.sortDistance != y.sortDistance)
        return x.sortDistance > y.sortDistance;
    const int16_t xPriority = GetNodeOrderValue(nodes[x.nodeIndex]);
    const int16_t yPriority = GetNodeOrderValue(nodes[y.nodeIndex]);
    if (xPriority != yPriority)
        return xPriority > yPriority;
    // BuildRecords makes at most one record per object, so this last test leaves no ties and the
    // result does not depend on the sort being stable.
    return a.objectIndex < b.objectIndex;
}

uint32_t GetMotionVectorChunkSize(uint32_t recordCount, int workers)
{
    const uint32_t w = uint32_t(std::max(workers, 1));
    // The added 1 makes a chunk larger than the exact share, so there are at most as many chunks
    // as workers, which Submit counts on for its array. 1000 records on 4 workers give 251 each
    // and 4 chunks; on 16 workers the share of 63 is raised to 128, which gives 8.
    return std::max(recordCount / w + 1, kMotionVectorRecordsPerJob);
}

// --- The loop --------------------------------------------------------------------------------------------------------

MotionVectorRenderLoop::MotionVectorRenderLoop(CameraLoopContext& loopContext, SharedMaterialData* materialData)
    : Arg(kMemTempJobAlloc), context(&loopContext), motionMaterialData(materialData)
{
}

// The loop owns the material reference that RenderMotionVectors acquired, so records using the
// built-in material can rely on it for as long as the loop exists.
MotionVectorRenderLoop::~MotionVectorRenderLoop()
{
    if (motionMaterialData != nullptr)
        motionMaterialData->Release();
}

void MotionVectorRenderLoop::BuildRecords(const MotionVectorRecord& templateRecord)
{
    objects = context->opaque;
    // At most one record per object, so this is enough room for the whole build.
    motionRecords.reserve(objects.size());
    const RenderNode* nodes = context->nodeQueue->GetNodes();
    const size_t nodeCount = context->nodeQueue->GetCount();
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectRecord& object = objects[i];
        // A node index beyond the queue cannot be read, so such an object gets no record.
        if (object.nodeIndex >= nodeCount)
            continue;
        const RenderNode& node = nodes[object.nodeIndex];
        int32_t passIndex = -1;
        Tintwork::Pass* own = FindMotionVectorPass(object.shader, passIndex);
        if (!TakesMotionVectors(node, own != nullptr))
            continue;
        // The copy brings both view-projections and the built-in material, shader and pass. An
        // object without a usable pass of its own is drawn with those.
        MotionVectorRecord& record = motionRecords.emplace_back(templateRecord);
        record.previousM = node.prevLocalToWorld;
        record.objectIndex = uint32_t(i);
        // Material, shader, pass and index change together or not at all, as a pass only fits its
        // own shader. If the node has no material at this index, the built-in set stays.
        if (own != nullptr && node.materials != nullptr && object.materialIndex < uint32_t(node.materialCount))
        {
            record.material = node.materials[object.materialIndex].data;
            record.shader = object.shader;
            record.pass = own;
            record.passIndex = passIndex;
        }
    }
}

void MotionVectorRenderLoop::ScheduleSort()
{
    void* memory = AllocateWithLabel(sizeof(MotionVectorSortJob), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    MotionVectorSortJob* job = new (memory) MotionVectorSortJob{
        motionRecords.data(), motionRecords.data() + motionRecords.size(), ptrdiff_t(motionRecords.size()), this};
    // Without a job queue the sort runs right here and the fence stays empty, so Submit has
    // nothing to wait for.
    if (GetJobQueue() == nullptr)
    {
        MotionVectorSortJob::Run(job);
        return;
    }
    // From here the job owns its memory; the fence is the only way left to know when it has
    // finished.
    ScheduleJobDepends(sortFence, &MotionVectorSortJob::Run, job, JobWaitHandle());
}

void MotionVectorRenderLoop::Submit()
{
    GfxDevice& device = *GetGfxDevice();
    const JobQueue* queue = GetJobQueue();
    const int workers = std::max(queue != nullptr ? queue->GetWorkerCount() : 1, 1);
    const uint32_t total = uint32_t(motionRecords.size());
    const uint32_t chunk = GetMotionVectorChunkSize(total, workers);
    // One slot per worker is enough, because the chunk size keeps the number of chunks at or below
    // the worker count.
    auto** scratches = static_cast<MotionVectorRenderLoopScratch**>(AllocateWithLabel(
        sizeof(MotionVectorRenderLoopScratch*) * size_t(workers), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__));
    int count = 0;
    const ShaderPassContext& global = GetGlobalShaderPassContext();
    // The count test makes one chunk even when there are no records, with the range 0 to 0, so the
    // device still gets a command together with the fence. With 1000 records and chunks of 251 the
    // ranges start at 0, 251, 502 and 753, and the last ends at 1000.
    for (uint32_t first = 0; count == 0 || first < total; first += chunk)
    {
        MotionVectorRenderLoopScratch* scratch =
            CORVA_NEW(MotionVectorRenderLoopScratch, kMemTempJobAlloc)(global, *context);
        scratch->first = first;
        scratch->end = std::min(first + chunk, total);
        scratches[count++] = scratch;
    }
    // Passing the fence lets the device hold the render jobs back until the records are in their
    // final order.
    device.ExecuteAsyncCommands(count, &MotionVectorRenderLoop::RenderJob,
                                reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches), this, sortFence);
    // A device that did not wait leaves no sort running over released records.
    if (!sortFence.IsEmpty())
        WaitForJobs(sortFence);
    sortFence = JobWaitHandle();
    for (int i = 0; i < count; ++i)
        device.ReleaseAsyncCommandObject(scratches[i]);
    FreeWithLabel(scratches, kMemTempJobAlloc);
}

void MotionVectorRenderLoop::RenderJob(GfxDeviceAsyncCommand::ArgScratch* scratchBase, void* loopPointer)
{
    MotionVectorRenderLoopScratch& scratch = *static_cast<MotionVectorRenderLoopScratch*>(scratchBase);
    const MotionVectorRenderLoop& loop = *static_cast<const MotionVectorRenderLoop*>(loopPointer);
    // A scratch that carries a device records into that one; otherwise the global device is used.
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : *GetGfxDevice();
    ShaderPassContext& passContext = scratch.passContext;
    CullRenderData& data = *loop.context->cullRenderData;
    DrawBatcher batcher(device, &scratch, data, false, false, passContext.jobifiedRendering != 0);
    const RenderNode* nodes = data.nodeQueue.GetNodes();
    const BuildSettings* build = GetBuildSettingsPtr();
    // The bias applies only while the build settings enable dynamic batching.
    const float depthBias = build != nullptr && build->enableDynamicBatching ? -0.001f : 0.0f;
    const uint32_t end = std::min<uint32_t>(scratch.end, uint32_t(loop.motionRecords.size()));
    for (uint32_t r = scratch.first; r < end; ++r)
    {
        const MotionVectorRecord& record = loop.motionRecords[r];
        const RenderObjectRecord& object = loop.objects[record.objectIndex];
        const RenderNode& node = nodes[object.nodeIndex];
        // LOD fade, transform sign and sheet values belong to a single object. Anything still
        // queued has to be drawn before they change, or it would pick up the next object's values.
        batcher.Flush();
        // Only the sign of the fade is passed on: 0.3 becomes 1, -0.7 becomes -1, and 0 stays 0.
        SetLODFadeImmediate(device, passContext, node.lodFade > 0.0f ? 1.0f : node.lodFade < 0.0f ? -1.0f : 0.0f);
        // A mirroring transform reverses the winding of the triangles, so the device must be told
        // for culling to keep the right side.
        SetWorldTransformSign(device, (node.transformType & kTransformOddNegativeScale) != 0);
        DynamicPropertySheet& sheet = batcher.GetSheet();
        sheet.SetFloat(renderloopnames::kHasLastPositionData, NodeHasLastPositionData(node) ? 1.0f : 0.0f);
        sheet.SetFloat(renderloopnames::kForceNoMotion, GetNodeMotionVectorMode(node) == 2 ? 1.0f : 0.0f);
        sheet.SetFloat(renderloopnames::kMotionVectorDepthBias, depthBias);
        SetSheetMatrix(batcher, renderloopnames::kNonJitteredVP, record.nonJitteredVP);
        SetSheetMatrix(batcher, renderloopnames::kPreviousVP, record.previousVP);
        SetSheetMatrix(batcher, renderloopnames::kPreviousM, record.previousM);
        // A record can lack material data, because BuildRecords copies the node's pointer without
        // testing it. Such an object is skipped.
        if (record.material == nullptr || record.pass == nullptr)
            continue;
        batcher.ApplyPassAndRender(passContext, *record.material, record.shader, *record.pass, nullptr,
                                   DrawBatchItem{object.nodeIndex, object.subMeshIndex});
    }
    // Draws what the last record left queued, while the state set for it is still current.
    batcher.Flush();
}

MotionVectorRenderLoopScratch::MotionVectorRenderLoopScratch(const ShaderPassContext& global,
                                                             CameraLoopContext& loopContext)
    : ArgScratch(kMemTempJobAlloc), passContext(global), context(&loopContext)
{
    // The copy is the job's own, not the global state.
    passContext.header = 0;
    // Paired with the Release in ReleaseAfterExecute; it keeps the context alive until the job is
    // done with it.
    context->AddRef();
}

void MotionVectorRenderLoopScratch::ReleaseAfterExecute()
{
    device = nullptr;
    if (context != nullptr)
        CameraLoopContext::Release(context);
    // Cleared so that a second call would not release the context again.
    context = nullptr;
}

// --- The pass --------------------------------------------------------------------------------------------------------

bool MotionVectorsSupported()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Mode 0 in the graphics settings turns the feature off, whatever the device supports.
    if (settings == nullptr || settings->m_MotionVectors.m_Mode == 0 || !GetGraphicsCaps().hasMotionVectors)
        return false;
    const Shader* shader = PPtr<Shader>(settings->m_MotionVectors.m_Shader.instanceID).Resolve();
    return shader != nullptr && shader->IsSupported();
}

Matrix4x4f GetNonJitteredViewProjection(const Camera& camera)
{
    // The device conversion changes this local copy in place, and must come before the view is
    // multiplied in. The result serves as this frame's matrix and, once stored on the camera, as
    // the next frame's previous one.
    Matrix4x4f projection = camera.GetMotionProjectionMatrix();
    GetGfxDevice()->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLTextureCoords, false);
    Matrix4x4f viewProjection = projection;
    viewProjection.Multiply(camera.GetWorldToCameraMatrix());
    return viewProjection;
}

namespace
{
// Pass 1 or 2 of the material over the whole viewport, from the template's matrices.
void RenderCameraMotion(GfxDevice& device, Camera& camera, Material& material, const MotionVectorRecord& templateRecord,
                        bool ownDepth)
{
    // Saved because the full-screen projection below replaces the device's matrices, which the
    // object draws still need.
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
    material.SetMatrix(renderloopnames::kPreviousVP, templateRecord.previousVP);
    material.SetMatrix(renderloopnames::kNonJitteredVP, templateRecord.nonJitteredVP);
    // Pass 2 is for a motion texture with its own depth buffer, pass 1 for one that shares the
    // target's depth.
    const int32_t channels = material.SetPass(ownDepth ? 2 : 1, GetGlobalShaderPassContext(), 0);
    // A negative result means the pass could not be set. The quad is then skipped, but the
    // matrices are still restored.
    if (channels >= 0)
        DrawViewportQuad(device, camera, uint32_t(channels), Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetNear());
    // The projection first: the view derives the view-projection from it,
    // which the object passes after this one draw with.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
}

void RenderMotionVectorsHook(CameraLoopContext& context)
{
    RenderMotionVectors(context);
}
} // namespace

void RenderMotionVectors(CameraLoopContext& context)
{
    Camera& camera = *context.camera;
    const uint32_t depthModes = camera.GetDepthTextureMode();
    // Both bits are required: a mode of 5 goes on, while 1 or 4 alone returns. The support test
    // also ensures that the settings and the shader used below are not null.
    if ((depthModes & 1u) == 0 || (depthModes & 4u) == 0 || !MotionVectorsSupported())
        return;
    const GraphicsSettings& settings = *GetGraphicsSettingsPtr();
    const Shader* shader = PPtr<Shader>(settings.m_MotionVectors.m_Shader.instanceID).Resolve();
    const Tintwork::RuntimeShader* runtime = shader->GetRuntimeShader();
    const size_t active = size_t(std::max(shader->GetActiveSubShaderIndex(), 0));
    // RenderCameraMotion picks pass 1 or 2 by index, so the subshader needs at least three passes.
    if (active >= runtime->GetSubShaderCount() || runtime->GetSubShader(active)->GetPassCount() < 3)
        return;
    Material* material = LoadBuiltinShaderMaterial(settings.m_MotionVectors, s_MotionVectorMaterial);
    // This takes a reference. Each early return from here on must release it, until the loop
    // object takes it over.
    SharedMaterialData* materialData = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
    if (materialData == nullptr)
        return;

    MotionVectorRecord templateRecord{};
    // Read before the end of this function overwrites it with the current frame's matrix.
    templateRecord.previousVP = camera.GetPreviousViewProjection();
    templateRecord.nonJitteredVP = GetNonJitteredViewProjection(camera);
    int32_t passIndex = -1;
    Tintwork::Pass* pass = FindMotionVectorPass(shader, passIndex);
    if (pass == nullptr)
    {
        materialData->Release();
        return;
    }
    templateRecord.material = materialData;
    templateRecord.shader = const_cast<Shader*>(shader);
    templateRecord.pass = pass;
    templateRecord.passIndex = passIndex;

    GfxDevice& device = *GetGfxDevice();
    RenderTexture* target = camera.GetCurrentTargetTexture();
    // Depth can be shared only with a target texture of fewer than two samples. No target, or one
    // with antiAliasing 4, makes the motion texture bring its own depth buffer.
    const bool ownDepth = target == nullptr || target->GetDesc().antiAliasing >= 2;
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    const int width = target != nullptr ? target->GetDataWidth() : int(context.renderViewport[2]);
    const int height = target != nullptr ? target->GetDataHeight() : int(context.renderViewport[3]);
    RenderTexture* motion =
        stack != nullptr
            ? stack->GetBuiltinTemporaryRT(kBuiltinTemporaryMotionVectors, width, height,
                                           ownDepth ? kMotionVectorDepthFormat : 0, kMotionVectorColorFormat, 0, 1, 1)
            : nullptr;
    if (motion == nullptr)
    {
        materialData->Release();
        return;
    }
    // Explicit target buffers take precedence over both other sources. The last branch may use
    // target without a test, because ownDepth is true whenever target is null.
    RenderSurface* depth = camera.HasExplicitTargetBuffers() ? camera.GetTargetDepthBuffer()
                           : ownDepth                        ? motion->GetDepthSurface()
                                                             : target->GetDepthSurface();
    RenderSurface* color = motion->GetColorSurface();
    RenderTexture* colors[1] = {motion};
    RenderTexture::SetActiveTargets(1, &color, depth, colors, 0, -1, 0, 0);

    // Must come before the objects: it covers the whole viewport and would overwrite their
    // vectors.
    RenderCameraMotion(device, camera, *material, templateRecord, ownDepth);

    // The loop now owns the materialData reference and its destructor releases it, so there is no
    // Release on this path.
    MotionVectorRenderLoop* loop = CORVA_NEW(MotionVectorRenderLoop, kMemTempJobAlloc)(context, materialData);
    // The order matters: the sort job keeps pointers into the finished list, and Submit waits on
    // the fence that ScheduleSort sets.
    loop->BuildRecords(templateRecord);
    loop->ScheduleSort();
    loop->Submit();
    device.ReleaseAsyncCommandObject(loop);

    // Puts the camera's targets back for the passes that follow. Explicit buffers are bound as
    // surfaces, with depth still holding the camera's own depth buffer from above.
    if (camera.HasExplicitTargetBuffers())
    {
        RenderSurface* targetColor = camera.GetTargetColorBuffer(0);
        RenderTexture::SetActiveTargets(1, &targetColor, depth, nullptr, 0, -1, 0, 0);
    }
    else
        RenderTexture::SetActive(target);

    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
        globals->SetTextureWithId(TexturePropertyNames(renderloopnames::kCameraMotionVectorsTexture),
                                  motion->GetTextureID(), motion->GetDimension(), 0);
    // Next frame's previous view-projection: this one without jitter.
    camera.SetPreviousViewProjection(templateRecord.nonJitteredVP);
}

void InstallMotionVectors()
{
    // Reads the current hooks and changes just one, so hooks installed by other passes stay in
    // place.
    RenderLoopHooks hooks = GetRenderLoopHooks();
    hooks.motionVectors = &RenderMotionVectorsHook;
    SetRenderLoopHooks(hooks);
}
