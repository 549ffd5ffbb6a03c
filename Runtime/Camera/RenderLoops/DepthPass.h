#pragma once

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/CullRenderData.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderObjectRecord.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <bit>
#include <cstdint>
#include <type_traits>

class GfxDevice;
class RenderTexture;
namespace Tintwork
{
class Pass;
}
class Shader;
struct ShaderKeywordSet;

// Two render-loop commands that draw a set of render nodes into whatever
// target the caller made active: the depth pass draws every opaque material
// slot (queue 2500 and below) with its shader's shadow-caster pass, the
// replacement pass every slot whose shader a replacement shader matches by
// tag, with all passes of the matched subshader. Each walks either the whole
// node queue of a cull or a record list of the dispatch; the records are
// keyed here, sorted by a worker job and drawn by the device's asynchronous
// jobs, one scratch per range.

// The 64-bit sort key, compared unsigned: subshader (bits 56-63), the
// static batch's batch key or 0x3FFF for unbatched nodes (42-55), bits
// 22-31 of the depth's float pattern (32-41), the material's instance ID
// >> 1 (24-31), the first static-batch sub-mesh (16-23) and the batch key
// (0-15).
inline uint64_t PassSortKey(int subShaderIndex, const RenderNode& node, float depth, int32_t materialInstanceID)
{
    const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
    const uint64_t batchBits = batch.subMeshCount != 0 ? (node.batchingKey & 0x3FFFu) : 0x3FFFu;
    const uint64_t depthBits = (std::bit_cast<uint32_t>(depth) >> 22) & 0x3FFu;
    return uint64_t(uint32_t(subShaderIndex) & 0xFFu) << 56 | batchBits << 42 | depthBits << 32 |
           uint64_t((uint32_t(materialInstanceID) >> 1) & 0xFFu) << 24 | uint64_t(batch.firstSubMesh & 0xFFu) << 16 |
           uint64_t(node.batchingKey & 0xFFFFu);
}

struct DepthPassRecord
{
    uint64_t key;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    // The replacement shader when one is given, else the material's.
    Shader* shader;
    uint32_t materialIndex;
    uint32_t zero;
};
static_assert(sizeof(DepthPassRecord) == 32 && std::is_trivially_copyable_v<DepthPassRecord>);

struct ReplacementPassRecord
{
    uint64_t key;
    uint32_t nodeIndex;
    // Of the replacement shader.
    int32_t subShaderIndex;
    Shader* shader;
    uint32_t materialIndex;
    float lodFade;
    // The node's sorting key (low half, the one compared) and sorting-group word.
    uint64_t sortingWord;
    int16_t sortPriority;
    uint8_t zero[6];
};
static_assert(sizeof(ReplacementPassRecord) == 48 && std::is_trivially_copyable_v<ReplacementPassRecord>);

// Key, then material slot.
struct DepthPassRecordLess
{
    bool operator()(const DepthPassRecord& a, const DepthPassRecord& b) const
    {
        if (a.key != b.key)
            return a.key < b.key;
        return a.materialIndex < b.materialIndex;
    }
};
// Sorting key, key, then sort priority, larger first.
struct ReplacementPassRecordLess
{
    bool operator()(const ReplacementPassRecord& a, const ReplacementPassRecord& b) const
    {
        const uint32_t sa = uint32_t(a.sortingWord);
        const uint32_t sb = uint32_t(b.sortingWord);
        if (sa != sb)
            return sa < sb;
        if (a.key != b.key)
            return a.key < b.key;
        return a.sortPriority > b.sortPriority;
    }
};

// What both passes' jobs share, counted: created with one reference that
// Submit drops. Holds one reference on its cull data.
class DepthOrReplacementPass : public GfxDeviceAsyncCommand::Arg
{
public:
    explicit DepthOrReplacementPass(CullRenderData& cullData);
    ~DepthOrReplacementPass() override;

    CullRenderData* nodes;
    JobWaitHandle sortFence;
    // The current camera's.
    Matrix4x4f worldToCamera;
    uint8_t dynamicBatching = 0;

protected:
    // The view and the batching choice of the preparation.
    void BeginPreparation();
};

// The records of the slots drawn with their shadow-caster passes.
class DepthPass : public DepthOrReplacementPass
{
public:
    explicit DepthPass(CullRenderData& cullData);

    // The current camera's view, the quality level's shadow projection and
    // one record per drawn slot of every node (shadows-only nodes excepted).
    void PrepareFromQueue(const ReplacementShader& replacement);
    // One record per drawn slot of the list, at the records' sort distances.
    void PrepareFromObjects(const RenderObjectRecordList& list, const ReplacementShader& replacement);
    // Appends the slot's record unless its queue is above 2500, no subshader
    // matches or that subshader has no shadow-caster pass.
    void AddRecord(uint32_t nodeIndex, uint32_t materialIndex, float depth, const ReplacementShader& replacement);
    // Sorts, runs the jobs through the device, and drops the caller's
    // references on the scratches and on this pass.
    void Submit(const ShaderPassContext& passContext);
    static void RenderJob(GfxDeviceAsyncCommand::ArgScratch* scratch, void* pass);
    // The last shadow-caster pass looked up: sorted records mostly repeat it.
    struct CasterPassCache
    {
        const Shader* shader = nullptr;
        int subShaderIndex = -1;
        Tintwork::Pass* pass = nullptr;
        int passIndex = 0;
    };
    // The key a job compares from record to record (the record's node and
    // slot material given) and its shadow-caster pass (null: the record draws
    // nothing), with the pass's index.
    static Tintwork::Pass* MakeBatchKey(const DepthPassRecord& record, const RenderNode& node,
                                        const SharedMaterialData& material, DrawBatchKey& key, int& passIndex,
                                        CasterPassCache& cache);

    dynamic_array<DepthPassRecord> records;
    int32_t shadowProjection = 0;
    uint8_t instancing = 1;

private:
    // Also the quality level's shadow projection.
    void BeginPreparation();

    // The preparation's last lookup.
    CasterPassCache m_Casters;
};

// The records of the slots a replacement subshader matches.
class ReplacementPass : public DepthOrReplacementPass
{
public:
    explicit ReplacementPass(CullRenderData& cullData);

    void PrepareFromQueue(const ReplacementShader& replacement);
    void PrepareFromObjects(const RenderObjectRecordList& list, const ReplacementShader& replacement);
    // Appends the slot's record unless no subshader of the replacement matches.
    void AddRecord(uint32_t nodeIndex, uint32_t materialIndex, float depth, const ReplacementShader& replacement);
    void Submit(const ShaderPassContext& passContext);
    static void RenderJob(GfxDeviceAsyncCommand::ArgScratch* scratch, void* pass);

    dynamic_array<ReplacementPassRecord> records;
};

// One job's range of a pass's records, with its own copy of the caller's
// pass context.
class DepthOrReplacementPassScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    explicit DepthOrReplacementPassScratch(const ShaderPassContext& passContext);
    void ReleaseAfterExecute() override { device = nullptr; }

    ShaderPassContext passContext;
    uint32_t first = 0;
    uint32_t count = 0;
};

// How many jobs the device runs for a count of records: its render-job
// count, at most one per 256 records, and one also for none.
int GetDepthPassJobCount(GfxDevice& device, size_t recordCount);

// The entry points; each returns once the device has run every job.
// Nothing when the cull has no render nodes.
void RenderDepthPass(CullRenderData& cullData, const ReplacementShader& replacement,
                     const ShaderPassContext& passContext);
// Nothing for an empty list; the list indexes the cull's nodes.
void RenderDepthPassForObjects(const RenderObjectRecordList& list, CullRenderData& cullData,
                               const ReplacementShader& replacement, const ShaderPassContext& passContext);
// With the tag's identifier ("" is 0: every object by subshader 0); one
// empty job even without render nodes.
void RenderReplacementPass(CullRenderData& cullData, Shader* shader, const char* tagName,
                           const ShaderPassContext& passContext);
void RenderReplacementPassForObjects(const RenderObjectRecordList& list, CullRenderData& cullData,
                                     const ReplacementShader& replacement, const ShaderPassContext& passContext);

// Adds a deferred frame's forward objects (afterOpaque and skipDepth set)
// or every frame's transparent ones (both clear) to the depth texture and
// the depth-and-normals texture the deferred path reported; the camera's
// set-up is applied again after each stage.
void RenderForwardObjectsIntoDepthTextures(CameraLoopContext& context, RenderTexture* depthTexture,
                                           RenderTexture* depthNormalsTexture, const RenderObjectRecordList& list,
                                           bool madeDepth, bool skipDepth, bool afterOpaque,
                                           ShaderPassContext& passContext);

// Per-object built-ins the shadow-map, deferred and motion-vector loops share.
// corva_WorldTransformParams.w: -1 for odd negative scale, else +1.
void SetWorldTransformSign(GfxDevice& device, bool oddNegativeScale);
// corva_LODFade and, by the fade's sign, LOD_FADE_PERCENTAGE (negative) or
// LOD_FADE_CROSSFADE (positive); neither for either zero.
void SetLODFadeImmediate(GfxDevice& device, ShaderPassContext& passContext, float fade);
// -1 LOD_FADE_PERCENTAGE, 1 LOD_FADE_CROSSFADE, anything else neither.
void SetLODFadeKeyword(ShaderKeywordSet& keywords, int mode);

// The dispatch's hook for the forward objects of the depth textures.
void InstallDepthPasses();
