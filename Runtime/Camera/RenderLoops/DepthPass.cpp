/*
 * Draws the depth of opaque objects, or draws objects with a replacement shader, in jobs run
 * through the graphics device. A pass object copies the view, collects one record per drawable
 * material slot from the culled node queue or a given list, and is then submitted. Submission
 * sorts the records, cuts them into consecutive slices and hands these to render jobs, which read
 * the pass and the shared cull data. The order is create, prepare, submit, because submission
 * gives up the creator's reference. The depth pass merges draws with equal keys into batches,
 * while the replacement pass draws every shader pass of a record before the next record.
 */
#include "Runtime/Camera/RenderLoops/DepthPass.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/ForwardLoopShadows.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/ReplacementSubShader.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace depthpass
{
namespace kw = renderloopkeywords;

// The limit is inclusive: a slot with queue 2500 is still drawn by the depth pass, one with 2501
// is not.
constexpr int32_t kOpaqueQueueEnd = 2500;
constexpr uint32_t kRecordsPerJob = 256;
// Scratch pointers live on the stack up to this many jobs.
constexpr int kStackScratchCount = 249;
// The camera set-up after a stage: the target made active again; after the
// transparent objects with the flag of that stage.
constexpr uint32_t kSetupAfterOpaque = kRenderFlagSetViewport;
constexpr uint32_t kSetupAfterTransparent = kRenderFlagSetViewport | 0x20;
// The two mode bits are tested separately, so a camera whose mode is 3 gets its forward objects
// drawn into both textures.
constexpr uint32_t kDepthTextureModeDepth = 1;
constexpr uint32_t kDepthTextureModeDepthNormals = 2;

struct Builtins
{
    int lodFade = -1, worldTransformParams = -1, lightShadowBias = -1;
    Builtins()
    {
        FindVectorParam("corva_LODFade", lodFade);
        FindVectorParam("corva_WorldTransformParams", worldTransformParams);
        FindVectorParam("corva_LightShadowBias", lightShadowBias);
    }
};
const Builtins& GetBuiltins()
{
    // Built on the first call. The language makes this initialisation thread-safe, so render jobs
    // may reach it at the same time.
    static const Builtins s_Builtins;
    return s_Builtins;
}

// Returns null for a node without materials, an index past the end or a slot with no data, so
// callers must test the result. A negative count is raised to 0 first, since -1 cast to unsigned
// would let any index through.
const SharedMaterialData* SlotMaterial(const RenderNode& node, uint32_t materialIndex)
{
    if (node.materials == nullptr || materialIndex >= uint32_t(std::max(node.materialCount, 0)))
        return nullptr;
    return node.materials[materialIndex].data;
}

// The slot's sub-mesh: a static batch's extra materials draw its last one.
uint32_t SubMeshOf(const RenderNode& node, uint32_t materialIndex)
{
    const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
    // A count of 0 skips the clamp, which also keeps the subtraction from wrapping. With first
    // sub-mesh 4 and count 2, material 1 draws sub-mesh 5, and so does material 3.
    if (batch.subMeshCount != 0 && materialIndex >= batch.subMeshCount)
        materialIndex = batch.subMeshCount - 1u;
    return uint32_t(batch.firstSubMesh) + materialIndex;
}

// In the depth job, record 10 prefetches the node of record 18, unless the slice ends before that.
constexpr uint32_t kPrefetchDistance = 8;

// These are only hints to the cache: they change timing, not results, and can be dropped without
// harm.
void PrefetchDrawnFields(const RenderNode& node)
{
    __builtin_prefetch(&node.transformType);
    __builtin_prefetch(&node.rendererData.staticBatchInfo);
    __builtin_prefetch(&node.lodFade);
    __builtin_prefetch(&node.materials);
    __builtin_prefetch(&node.render);
}

// A mirrored transform reverses the winding of its triangles, so the sign has to reach the device
// and, in the depth pass, split batches.
bool HasOddNegativeScale(const RenderNode& node)
{
    return (node.transformType & kTransformOddNegativeScale) != 0;
}

// Computes only the z of the view-space position, from the third row of the column-major matrix.
// With no rotation and a z translation of -5, a point at z 2 gives -3.
float ViewDepth(const Matrix4x4f& worldToCamera, const Vector3f& point)
{
    const float* m = worldToCamera.GetPtr();
    return m[2] * point.x + m[6] * point.y + m[10] * point.z + m[14];
}

// The current camera's view; without one the view the caller left on the device.
Matrix4x4f CurrentWorldToCamera()
{
    if (Camera* camera = Camera::GetCurrentCamera())
        return camera->GetWorldToCameraMatrix();
    return GetGfxDevice()->GetViewMatrix();
}

// Gives 0 when the build settings are absent, when they turn batching off, or when the global
// context renders in jobs.
uint8_t DynamicBatchingAllowed()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->enableDynamicBatching && GetGlobalShaderPassContext().jobifiedRendering == 0 ? 1
                                                                                                                   : 0;
}

// The job data owns itself: Run destroys and frees it, so the scheduler must not touch it after
// handing it over.
template <class Record, class Less> struct SortJobData
{
    Record* first;
    Record* last;
    ptrdiff_t budget;

    static void Run(void* userData)
    {
        SortJobData* job = static_cast<SortJobData*>(userData);
        // Fewer than two records are already in order. The data is still released below.
        if (job->last - job->first >= 2)
        {
            Less less;
            sortrecords::Sort(job->first, job->last, job->budget, less);
        }
        // The object was made by placement new in labelled memory, so it is destroyed by hand and
        // freed with the same label.
        job->~SortJobData();
        FreeWithLabel(job, kMemTempJobAlloc);
    }
};

// The job keeps raw pointers into the array, so the array must not grow, shrink or be destroyed
// until the fence has completed.
template <class Record, class Less> void ScheduleSort(dynamic_array<Record>& records, JobWaitHandle& fence)
{
    typedef SortJobData<Record, Less> Job;
    void* memory = AllocateWithLabel(sizeof(Job), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    Job* job = new (memory) Job{records.data(), records.data() + records.size(), ptrdiff_t(records.size())};
    // Without a job queue the records are sorted here.
    if (GetJobQueue() == nullptr)
    {
        Job::Run(job);
        return;
    }
    // The empty handle means the sort waits for no other job.
    ScheduleJobDepends(fence, &Job::Run, job, JobWaitHandle());
}

// Both passes' submission: the sort job, the scratches over the job ranges
// and the device's jobs after the sort fence, then the caller's references.
template <class Pass, class Less>
void SubmitPass(Pass& pass, const ShaderPassContext& passContext, GfxDeviceAsyncCommand::Func jobFunction)
{
    GfxDevice& device = *GetGfxDevice();
    ScheduleSort<typename decltype(pass.records)::value_type, Less>(pass.records, pass.sortFence);
    const uint32_t total = uint32_t(pass.records.size());
    const int count = GetDepthPassJobCount(device, total);
    const uint32_t perJob = total / uint32_t(count);

    DepthOrReplacementPassScratch* stackScratches[kStackScratchCount];
    DepthOrReplacementPassScratch** scratches = stackScratches;
    // Larger counts take the pointer table from temporary memory, which is freed again at the end
    // of this function.
    if (count > kStackScratchCount)
        scratches = static_cast<DepthOrReplacementPassScratch**>(AllocateWithLabel(
            sizeof(DepthOrReplacementPassScratch*) * size_t(count), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    for (int i = 0; i < count; ++i)
    {
        DepthOrReplacementPassScratch* scratch =
            CORVA_NEW(DepthOrReplacementPassScratch, kMemTempJobAlloc)(passContext);
        scratch->first = uint32_t(i) * perJob;
        // The last slice takes the remainder of the division. 700 records over 3 jobs give slices
        // of 233, 233 and 234, so no record is lost or drawn twice.
        scratch->count = i + 1 < count ? perJob : total - scratch->first;
        scratches[i] = scratch;
    }
    // The sort fence goes along because the jobs index the records in sorted order and must not
    // read them while the sort moves them.
    device.ExecuteAsyncCommands(count, jobFunction, reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches),
                                &pass, pass.sortFence);
    // A device that did not wait leaves no sort running over released records.
    if (!pass.sortFence.IsEmpty())
        WaitForJobs(pass.sortFence);
    pass.sortFence = JobWaitHandle();
    for (int i = 0; i < count; ++i)
        device.ReleaseAsyncCommandObject(scratches[i]);
    if (scratches != stackScratches)
        FreeWithLabel(scratches, kMemTempAlloc);
    // The creator's reference ends here, so callers must not use the pass after submitting it.
    device.ReleaseAsyncCommandObject(&pass);
}

} // namespace depthpass

// Takes the smaller of what the device offers and what the record count justifies, but at least
// one, so the division in the submission never divides by zero.
int GetDepthPassJobCount(GfxDevice& device, size_t recordCount)
{
    // The ratio is rounded down and raised by one: 255 records justify 1 job, 256 justify 2 and
    // 600 justify 3. Both limits are applied before narrowing to int, so huge counts cannot turn
    // negative.
    const int byRecords = int(std::min<size_t>(recordCount / depthpass::kRecordsPerJob + 1, size_t(INT32_MAX)));
    return std::max(1, std::min(device.GetRenderJobCount(int(std::min<size_t>(recordCount, INT32_MAX))), byRecords));
}

// --- Scratch ---------------------------------------------------------------------------------------------------------

DepthOrReplacementPassScratch::DepthOrReplacementPassScratch(const ShaderPassContext& context)
    : ArgScratch(kMemTempJobAlloc), passContext(context)
{
}

// --- Both passes -----------------------------------------------------------------------------------------------------

DepthOrReplacementPass::DepthOrReplacementPass(CullRenderData& cullData) : Arg(kMemTempJobAlloc), nodes(&cullData)
{
    // The pass holds its own reference because its jobs read the nodes later; the destructor gives
    // it back.
    nodes->AddRef();
    worldToCamera.SetIdentity();
}

DepthOrReplacementPass::~DepthOrReplacementPass()
{
    nodes->Release();
}

// Must run before records are added, since queue records are sorted by this view. The jobs also
// draw with this copy, so a later change of the current camera does not affect them.
void DepthOrReplacementPass::BeginPreparation()
{
    worldToCamera = depthpass::CurrentWorldToCamera();
    dynamicBatching = depthpass::DynamicBatchingAllowed();
}

namespace depthpass
{
// Every slot of the queue's nodes at the view depth of their bounds centre.
template <class Pass> void PrepareQueueRecords(Pass& pass, const ReplacementShader& replacement, bool skipShadowsOnly)
{
    RenderNodeQueue& queue = pass.nodes->nodeQueue;
    const int32_t count = queue.GetCount();
    // Room for one slot per node is only a first estimate; nodes with several materials make the
    // array grow.
    pass.records.reserve(size_t(count));
    const RenderNode* all = queue.GetNodes();
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = all[i];
        // The depth pass asks for this skip because such nodes cast shadows but are not themselves
        // seen by the camera. The replacement pass keeps them.
        if (skipShadowsOnly && GetNodeCastShadows(node) == kRenderNodeShadowsOnly)
            continue;
        // All slots of a node share one depth, so its materials are not ordered against each other
        // by distance.
        const float depth = ViewDepth(pass.worldToCamera, node.worldAABB.GetCenter());
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
            pass.AddRecord(uint32_t(i), uint32_t(slot), depth, replacement);
    }
}

// The list's slots at the records' sort distances.
template <class Pass>
void PrepareListRecords(Pass& pass, const RenderObjectRecordList& list, const ReplacementShader& replacement)
{
    // The distances come from the list, so here the captured view matters only for drawing.
    pass.records.reserve(list.size());
    for (const RenderObjectRecord& record : list)
        pass.AddRecord(record.nodeIndex, record.materialIndex, record.sortDistance, replacement);
}
} // namespace depthpass

// --- Depth pass ------------------------------------------------------------------------------------------------------

DepthPass::DepthPass(CullRenderData& cullData) : DepthOrReplacementPass(cullData), records(kMemTempJobAlloc) {}

// Copies the quality setting into the pass, so the jobs select their shadow keywords from one
// fixed value.
void DepthPass::BeginPreparation()
{
    DepthOrReplacementPass::BeginPreparation();
    shadowProjection = GetCurrentQualitySetting().shadowProjection;
    instancing = 1;
}

void DepthPass::PrepareFromQueue(const ReplacementShader& replacement)
{
    BeginPreparation();
    depthpass::PrepareQueueRecords(*this, replacement, true);
}

void DepthPass::PrepareFromObjects(const RenderObjectRecordList& list, const ReplacementShader& replacement)
{
    BeginPreparation();
    depthpass::PrepareListRecords(*this, list, replacement);
}

// Adds a record only if the slot has a material and shader, lies in the opaque queue range, finds
// a matching sub-shader and has a shadow caster pass there. Anything else is dropped silently.
void DepthPass::AddRecord(uint32_t nodeIndex, uint32_t materialIndex, float depth, const ReplacementShader& replacement)
{
    // List records carry their own node index, so it is checked against the queue before use.
    if (nodeIndex >= uint32_t(nodes->nodeQueue.GetCount()))
        return;
    const RenderNode& node = nodes->nodeQueue.GetNodes()[nodeIndex];
    const SharedMaterialData* material = depthpass::SlotMaterial(node, materialIndex);
    if (material == nullptr || material->shader == nullptr)
        return;
    Shader& materialShader = *material->shader;
    // A material's queue of 0 or more overrides its shader's. With 2450 on the material and 3000
    // in the shader the slot is drawn; with -1 the shader's 3000 rules it out.
    int32_t queue = node.materials[materialIndex].customRenderQueue;
    if (queue < 0)
    {
        const Tintwork::RuntimeShader* runtime = materialShader.GetRuntimeShader();
        queue = runtime != nullptr ? runtime->m_Queue : kDefaultRenderQueue;
    }
    if (queue > depthpass::kOpaqueQueueEnd)
        return;
    const int subShader = ChooseReplacementSubShader(materialShader, replacement, *material);
    if (subShader < 0)
        return;
    Shader* shader = replacement.shader != nullptr ? replacement.shader : &materialShader;
    // Remembers the last lookup, including one that found no pass, so runs of slots with the same
    // shader and sub-shader search once.
    if (m_Casters.shader != shader || m_Casters.subShaderIndex != subShader)
    {
        m_Casters.pass = shader->GetShadowCasterPass(subShader, m_Casters.passIndex);
        m_Casters.shader = shader;
        m_Casters.subShaderIndex = subShader;
    }
    if (m_Casters.pass == nullptr)
        return;
    records.push_back(DepthPassRecord{PassSortKey(subShader, node, depth, material->owner), nodeIndex, subShader,
                                      shader, materialIndex, 0});
}

void DepthPass::Submit(const ShaderPassContext& passContext)
{
    depthpass::SubmitPass<DepthPass, DepthPassRecordLess>(*this, passContext, &DepthPass::RenderJob);
}

// Fills the key that decides which neighbouring records may share a batch. On null the key is left
// unset and the record must be skipped.
inline Tintwork::Pass* DepthPass::MakeBatchKey(const DepthPassRecord& record, const RenderNode& node,
                                               const SharedMaterialData& material, DrawBatchKey& key, int& passIndex,
                                               CasterPassCache& cache)
{
    if (cache.shader != record.shader || cache.subShaderIndex != record.subShaderIndex)
    {
        cache.pass = record.shader->GetShadowCasterPass(record.subShaderIndex, cache.passIndex);
        cache.shader = record.shader;
        cache.subShaderIndex = record.subShaderIndex;
    }
    Tintwork::Pass* pass = cache.pass;
    passIndex = cache.passIndex;
    if (pass == nullptr)
        return nullptr;
    // Bits 0-14 hold the sub-shader, 15 the mirrored sign, 16 a non-zero fade and 17 a negative
    // one. Sub-shader 2 on a mirrored node with fade -0.5 gives 0x38002. The fade's size is not in
    // the key, only its sign.
    uint32_t flags = uint32_t(record.subShaderIndex) & 0x7FFFu;
    if (depthpass::HasOddNegativeScale(node))
        flags |= 1u << 15;
    if (node.lodFade != 0.0f)
        flags |= 1u << 16;
    if (node.lodFade < 0.0f)
        flags |= 1u << 17;
    key = DrawBatchKey{&material, record.shader, pass, flags, 0xFFFFFFFFu};
    return pass;
}

// Draws one slice. Several jobs may share the pass, so it is read as const and everything that
// changes lives in the scratch or on the stack.
void DepthPass::RenderJob(GfxDeviceAsyncCommand::ArgScratch* scratchBase, void* passPointer)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(scratchBase);
    const DepthPass& pass = *static_cast<const DepthPass*>(passPointer);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : *GetGfxDevice();
    ShaderPassContext& passContext = scratch.passContext;
    CullRenderData& data = *pass.nodes;
    DrawBatcher batcher(device, &scratch, data, pass.dynamicBatching != 0, pass.instancing != 0,
                        passContext.jobifiedRendering != 0);
    LODFadeCache lodCache(batcher);
    // Recorded slots have a material, so the first one differs from this empty key and sets up its
    // shader state before anything is added.
    DrawBatchKey previous{nullptr, nullptr, nullptr, 0, 0xFFFFFFFFu};

    device.SetViewMatrix(pass.worldToCamera);
    // Shadow caster passes are used here to write camera depth, so the bias meant for shadow maps
    // is zeroed.
    device.SetBuiltinVector(depthpass::GetBuiltins().lightShadowBias, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    device.SetBuiltinParamsChanged();
    SelectShadowKeywords(passContext.keywords, kLightDirectional, kShadowHard, pass.shadowProjection, false, false);

    const RenderNode* all = data.nodeQueue.GetNodes();
    const uint32_t end = std::min<uint32_t>(scratch.first + scratch.count, uint32_t(pass.records.size()));
    // Each job has its own cache; the pass's cache is filled during preparation and would be
    // shared between threads.
    CasterPassCache casters;
    for (uint32_t r = scratch.first; r < end; ++r)
    {
        // Sorted records visit the nodes out of order: the fields drawing reads
        // are fetched a few records ahead.
        if (r + depthpass::kPrefetchDistance < end)
            depthpass::PrefetchDrawnFields(all[pass.records[r + depthpass::kPrefetchDistance].nodeIndex]);
        const DepthPassRecord& record = pass.records[r];
        const RenderNode& node = all[record.nodeIndex];
        const SharedMaterialData* material = depthpass::SlotMaterial(node, record.materialIndex);
        DrawBatchKey key;
        int passIndex = 0;
        Tintwork::Pass* caster =
            material != nullptr ? MakeBatchKey(record, node, *material, key, passIndex, casters) : nullptr;
        if (caster == nullptr)
            continue;
        lodCache.Set(node.lodFade);
        // The keys are compared first; the batcher is asked about the node only when they match.
        int cause = GetBatchBreakCause(previous, key);
        if (cause == kBatchBreakNone)
            cause = batcher.NeedsNewBatch(node, node.batchingFlags);
        if (cause != kBatchBreakNone)
        {
            // The running batch ends before the keywords, the sign and the shader pass change, so
            // its items are not drawn with the next record's state.
            batcher.BreakBatch(cause);
            previous = key;
            // Bits 16-17 as a signed two-bit value: 01 is 1, 11 is -1.
            const uint32_t lodBits = key.flags >> 16 & 3u;
            SetLODFadeKeyword(passContext.keywords, lodBits == 1u ? 1 : lodBits == 3u ? -1 : 0);
            SetWorldTransformSign(device, (key.flags & 1u << 15) != 0);
            batcher.ApplyShaderPass(passContext, *material, record.shader, *caster, node.batchingFlags, false, nullptr);
        }
        batcher.Add(DrawBatchItem{record.nodeIndex, depthpass::SubMeshOf(node, record.materialIndex)});
    }
    // No later record breaks the last batch, so it has to be flushed here, before the instancing
    // keyword is cleared.
    batcher.Flush();
    passContext.keywords.Set(depthpass::kw::kInstancingOn, false);
}

// --- Replacement pass ------------------------------------------------------------------------------------------------

ReplacementPass::ReplacementPass(CullRenderData& cullData) : DepthOrReplacementPass(cullData), records(kMemTempJobAlloc)
{
}

// There is no queue limit on this path, so transparent slots and shadows-only nodes are recorded
// too.
void ReplacementPass::PrepareFromQueue(const ReplacementShader& replacement)
{
    BeginPreparation();
    depthpass::PrepareQueueRecords(*this, replacement, false);
}

void ReplacementPass::PrepareFromObjects(const RenderObjectRecordList& list, const ReplacementShader& replacement)
{
    BeginPreparation();
    depthpass::PrepareListRecords(*this, list, replacement);
}

// Without a replacement shader nothing is recorded. The slot's own material and shader are still
// needed, because they take part in choosing the sub-shader.
void ReplacementPass::AddRecord(uint32_t nodeIndex, uint32_t materialIndex, float depth,
                                const ReplacementShader& replacement)
{
    if (replacement.shader == nullptr || nodeIndex >= uint32_t(nodes->nodeQueue.GetCount()))
        return;
    const RenderNode& node = nodes->nodeQueue.GetNodes()[nodeIndex];
    const SharedMaterialData* material = depthpass::SlotMaterial(node, materialIndex);
    if (material == nullptr || material->shader == nullptr)
        return;
    const int subShader = ChooseReplacementSubShader(*material->shader, replacement, *material);
    if (subShader < 0)
        return;
    ReplacementPassRecord record{};
    record.key = PassSortKey(subShader, node, depth, material->owner);
    record.nodeIndex = nodeIndex;
    record.subShaderIndex = subShader;
    record.shader = replacement.shader;
    record.materialIndex = materialIndex;
    record.lodFade = node.lodFade;
    // The group fills the upper 32 bits, so comparing whole words orders by group first: group 1
    // with key 5 gives 0x100000005, above any key of group 0.
    record.sortingWord = uint64_t(node.rendererData.sortingKey) | uint64_t(node.rendererData.sortingGroup) << 32;
    record.sortPriority = GetNodeOrderValue(node);
    records.push_back(record);
}

void ReplacementPass::Submit(const ShaderPassContext& passContext)
{
    depthpass::SubmitPass<ReplacementPass, ReplacementPassRecordLess>(*this, passContext, &ReplacementPass::RenderJob);
}

// Sets fade and sign for each record and draws it at once instead of merging neighbours, so the
// sorted order is kept exactly.
void ReplacementPass::RenderJob(GfxDeviceAsyncCommand::ArgScratch* scratchBase, void* passPointer)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(scratchBase);
    const ReplacementPass& pass = *static_cast<const ReplacementPass*>(passPointer);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : *GetGfxDevice();
    ShaderPassContext& passContext = scratch.passContext;
    CullRenderData& data = *pass.nodes;
    DrawBatcher batcher(device, &scratch, data, pass.dynamicBatching != 0, true, passContext.jobifiedRendering != 0);
    device.SetViewMatrix(pass.worldToCamera);

    const RenderNode* all = data.nodeQueue.GetNodes();
    const uint32_t end = std::min<uint32_t>(scratch.first + scratch.count, uint32_t(pass.records.size()));
    for (uint32_t r = scratch.first; r < end; ++r)
    {
        const ReplacementPassRecord& record = pass.records[r];
        const RenderNode& node = all[record.nodeIndex];
        const SharedMaterialData* material = depthpass::SlotMaterial(node, record.materialIndex);
        const Tintwork::RuntimeShader* runtime = record.shader->GetRuntimeShader();
        // The cast turns a negative sub-shader index into a huge one, so this single comparison
        // rejects both ends of the range.
        if (material == nullptr || runtime == nullptr || size_t(record.subShaderIndex) >= runtime->GetSubShaderCount())
            continue;
        SetLODFadeImmediate(device, passContext, record.lodFade);
        SetWorldTransformSign(device, depthpass::HasOddNegativeScale(node));
        const Tintwork::SubShader& subShader = *runtime->GetSubShader(size_t(record.subShaderIndex));
        const DrawBatchItem item{record.nodeIndex, depthpass::SubMeshOf(node, record.materialIndex)};
        for (int j = 0; j < subShader.GetPassCount(); ++j)
            batcher.ApplyPassAndRender(passContext, *material, record.shader, *subShader.GetPass(j), nullptr, item);
    }
    passContext.keywords.Set(depthpass::kw::kInstancingOn, false);
}

// --- Entry points ----------------------------------------------------------------------------------------------------

void RenderDepthPass(CullRenderData& cullData, const ReplacementShader& replacement,
                     const ShaderPassContext& passContext)
{
    if (cullData.nodeQueue.GetCount() == 0)
        return;
    // Not deleted here: the submission releases this reference.
    DepthPass* pass = CORVA_NEW(DepthPass, kMemTempJobAlloc)(cullData);
    pass->PrepareFromQueue(replacement);
    pass->Submit(passContext);
}

void RenderDepthPassForObjects(const RenderObjectRecordList& list, CullRenderData& cullData,
                               const ReplacementShader& replacement, const ShaderPassContext& passContext)
{
    if (list.empty())
        return;
    DepthPass* pass = CORVA_NEW(DepthPass, kMemTempJobAlloc)(cullData);
    pass->PrepareFromObjects(list, replacement);
    pass->Submit(passContext);
}

// An empty queue needs no early return: zero records still make one job, whose slice is empty. A
// null shader ends the same way, as no record is added.
void RenderReplacementPass(CullRenderData& cullData, Shader* shader, const char* tagName,
                           const ShaderPassContext& passContext)
{
    const ReplacementShader replacement{shader, RegisterShaderTag(tagName != nullptr ? tagName : "")};
    ReplacementPass* pass = CORVA_NEW(ReplacementPass, kMemTempJobAlloc)(cullData);
    pass->PrepareFromQueue(replacement);
    pass->Submit(passContext);
}

void RenderReplacementPassForObjects(const RenderObjectRecordList& list, CullRenderData& cullData,
                                     const ReplacementShader& replacement, const ShaderPassContext& passContext)
{
    ReplacementPass* pass = CORVA_NEW(ReplacementPass, kMemTempJobAlloc)(cullData);
    pass->PrepareFromObjects(list, replacement);
    pass->Submit(passContext);
}

// Adds the listed objects to depth textures that already exist. Without a depth texture it does
// nothing, even if a depth-normals texture is given.
void RenderForwardObjectsIntoDepthTextures(CameraLoopContext& context, RenderTexture* depthTexture,
                                           RenderTexture* depthNormalsTexture, const RenderObjectRecordList& list,
                                           bool madeDepth, bool skipDepth, bool afterOpaque,
                                           ShaderPassContext& passContext)
{
    if (depthTexture == nullptr || list.empty() || context.camera == nullptr || context.cullRenderData == nullptr)
        return;
    Camera& camera = *context.camera;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    RenderSurface* targetDepth = target != nullptr ? target->GetDepthSurface() : nullptr;
    const uint32_t setupFlags = afterOpaque ? depthpass::kSetupAfterOpaque : depthpass::kSetupAfterTransparent;
    const uint32_t mode = camera.GetDepthTextureMode();

    if (!skipDepth && GetGraphicsCaps().hasRenderToDepthTexture && (mode & depthpass::kDepthTextureModeDepth) != 0)
    {
        // A depth texture made earlier is bound with its own surfaces. Otherwise its colour
        // surface is paired with the depth surface of the camera's target texture.
        if (madeDepth)
            RenderTexture::SetActive(depthTexture);
        else
        {
            RenderSurface* color = depthTexture->GetColorSurface();
            RenderTexture::SetActiveTargets(1, &color, targetDepth, &depthTexture, 0, -1, 0, 0);
        }
        RenderDepthPassForObjects(list, *context.cullRenderData, ReplacementShader(), passContext);
        // The draws above changed the active target, so the camera's set-up is restored before
        // rendering goes on.
        camera.SetupRender(passContext, setupFlags);
    }

    // This half does not look at skipDepth, so normals can be drawn when the plain depth is
    // skipped.
    if (depthNormalsTexture == nullptr || (mode & depthpass::kDepthTextureModeDepthNormals) == 0)
        return;
    Shader* shader = GetEnabledBuiltinShader(&GraphicsSettings::m_DepthNormals);
    if (shader == nullptr)
        return;
    RenderSurface* color = depthNormalsTexture->GetColorSurface();
    RenderTexture::SetActiveTargets(1, &color, targetDepth, &depthNormalsTexture, 0, -1, 0, 0);
    // The render-type tag matches each material to a sub-shader of the depth-normals shader;
    // objects without a match are left out.
    RenderReplacementPassForObjects(list, *context.cullRenderData, ReplacementShader{shader, shadertag::kRenderType},
                                    passContext);
    camera.SetupRender(passContext, setupFlags);
}

// --- Per-object built-ins --------------------------------------------------------------------------------------------

void SetWorldTransformSign(GfxDevice& device, bool oddNegativeScale)
{
    // Reads the vector and writes it back so that x, y and z keep their values; only w carries the
    // sign.
    const int index = depthpass::GetBuiltins().worldTransformParams;
    Vector4f value = device.GetBuiltinVector(index);
    value.w = oddNegativeScale ? -1.0f : 1.0f;
    device.SetBuiltinVector(index, value);
    device.SetBuiltinParamsChanged();
}

// Sends the fade's size to the shader and its sign to the keywords: negative selects percentage,
// positive cross-fade, zero neither.
void SetLODFadeImmediate(GfxDevice& device, ShaderPassContext& passContext, float fade)
{
    const float magnitude = std::fabs(fade);
    // y is the size rounded down to sixteenths and capped at 15/16. A fade of -0.3 gives x 0.3 and
    // y 0.25; a fade of 1 gives y 0.9375 instead of 1.
    device.SetBuiltinVector(depthpass::GetBuiltins().lodFade,
                            Vector4f(magnitude, std::fmin(std::floor(16.0f * magnitude), 15.0f) / 16.0f, 0.0f, 0.0f));
    device.SetBuiltinParamsChanged();
    SetLODFadeKeyword(passContext.keywords, fade < 0.0f ? -1 : fade > 0.0f ? 1 : 0);
}

// Writes both keywords on every call, so they are never on together and mode 0 clears whatever an
// earlier object left.
void SetLODFadeKeyword(ShaderKeywordSet& keywords, int mode)
{
    keywords.Set(depthpass::kw::kLODFadePercentage, mode == -1);
    keywords.Set(depthpass::kw::kLODFadeCrossfade, mode == 1);
}

// --- Installation ----------------------------------------------------------------------------------------------------

namespace depthpass
{
// Adapts the hook's arguments, taking both textures and the madeDepth flag from the deferred
// output, and draws with the global pass context.
void ForwardIntoDepthTexturesHook(CameraLoopContext& context, const RenderObjectRecordList& records,
                                  const DeferredPassOutput& textures, bool skipDepth, bool afterOpaque)
{
    RenderForwardObjectsIntoDepthTextures(context, textures.depthTexture, textures.depthNormalsTexture, records,
                                          textures.madeDepth, skipDepth, afterOpaque, GetGlobalShaderPassContext());
}
} // namespace depthpass

void InstallDepthPasses()
{
    // Changes one entry in a copy of the current hooks, so those installed before by other code
    // stay in place.
    RenderLoopHooks hooks = GetRenderLoopHooks();
    hooks.forwardIntoDepthTextures = &depthpass::ForwardIntoDepthTexturesHook;
    SetRenderLoopHooks(hooks);
}
