/*
 * Draws the shadow map of one light into a temporary render texture. DrawShadowMap gets the
 * texture, waits for the header's set-up, cuts the split list into chunks for each pass (cascade,
 * cube face or single spot view) and hands them to the device as async commands. The device runs
 * ShadowCasterChunkCommand per chunk, which picks the splits the pass needs and lets
 * DrawCasterChunk sort their casters by a 64-bit key and feed them to a DrawBatcher. The header is
 * shared and read by the chunk commands, while each chunk owns its split copy and pass context.
 * View, projection and bias must be set on the device before a pass's chunks are issued.
 */
#include "Runtime/GI/ShadowMapRendering.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GpuInstancing.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Billboard.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Chunk pointers on the stack up to this many, split masks and sort records
// below these sizes.
constexpr int32_t kShadowChunkStackCount = 249;
constexpr size_t kShadowMaskStackBytes = 2003;
constexpr size_t kShadowSortStackBytes = 2000;
constexpr int32_t kShadowSplitsPerChunk = 128;

// Indices of the built-in vectors the shadow pass writes. A negative index marks a parameter as
// absent, and SetShadowBuiltinVector then skips the write.
struct ShadowRenderBuiltins
{
    int lightPos = -1, lightPositionRange = -1, shadowBias = -1;
    ShadowRenderBuiltins()
    {
        FindVectorParam("_WorldSpaceLightPos0", lightPos);
        FindVectorParam("_LightPositionRange", lightPositionRange);
        FindVectorParam("corva_LightShadowBias", shadowBias);
    }
};
const ShadowRenderBuiltins& GetShadowRenderBuiltins()
{
    // The lookups by name run once, on the first call. Initialisation of a function-local static
    // is synchronised by the language, so chunks on several threads can call this.
    static const ShadowRenderBuiltins s_Builtins;
    return s_Builtins;
}

void SetShadowBuiltinVector(GfxDevice& device, int index, const Vector4f& value)
{
    if (index < 0)
        return;
    device.SetBuiltinVector(index, value);
    device.SetBuiltinParamsChanged();
}

// OpenGL clip space runs depth from -1 to 1.
bool ShadowDepthMinusOneToOne(const GraphicsCaps& caps)
{
    return caps.isOpenGLES || caps.isDesktopGL;
}

// Particle-like renderers (types 4-7) take no normal offset.
bool ShadowNodeTakesNoNormalOffset(const RenderNode& node)
{
    // The type sits in bits 2 to 5 after the shift: settings whose low six bits are 4 to 7 all
    // give 1, while 8 gives 2 and 3 gives 0.
    return ((node.rendererData.settings >> 2) & 0xFu) == 1u;
}

// A negative determinant means the transform mirrors the mesh, which reverses the winding of its
// triangles. DrawCasterChunk passes the sign to the device and breaks the batch when it changes.
bool ShadowNodeWindingNegative(const RenderNode& node)
{
    return node.localToWorld.GetDeterminant() < 0.0f;
}

struct ShadowCasterRecordLess
{
    bool operator()(const ShadowCasterSortRecord& a, const ShadowCasterSortRecord& b) const { return a.key < b.key; }
};

// The chunk's casters behind a caller's pass state.
const Matrix4x4f& ShadowPassViewProjection(const ShadowMapJobHeader& h, int32_t passIndex, Matrix4x4f& scratch)
{
    // A directional light reads the cascade of the pass and a spot reads cascade 0. Only a point
    // light has to multiply its face matrices, and the result then refers to the caller's scratch,
    // which must outlive the returned reference. Pass indices are clamped into their arrays.
    if (h.lightType == kLightDirectional)
        return h.cascades[std::min(std::max(passIndex, 0), kMaxShadowCascades - 1)].viewProjection;
    if (h.lightType == kLightPoint)
    {
        const ShadowCubeFaceRecord& face = h.faces[std::min(std::max(passIndex, 0), 5)];
        scratch = face.projection;
        scratch.Multiply(face.view);
        return scratch;
    }
    return h.cascades[0].viewProjection;
}

// Issues the chunks of a single pass; a count of zero issues nothing. Each chunk gets its own copy
// of the pass context first. The header goes by address, so it must stay alive until the device
// has run the commands.
void IssueShadowChunks(GfxDevice& device, ShadowMapJobHeaderScratch** chunks, int32_t count,
                       const ShaderPassContext& passContext, ShadowMapJobHeader& header)
{
    if (count <= 0)
        return;
    ResetPassContextForCasters(chunks, count, passContext);
    // The cast treats an array of derived pointers as an array of base pointers, which holds only
    // while ArgScratch sits at offset zero of ShadowMapJobHeaderScratch.
    device.ExecuteAsyncCommands(count, &ShadowCasterChunkCommand,
                                reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(chunks), &header,
                                JobWaitHandle());
}
} // namespace

// One bit per pass: cube faces use bits 0 to 5 and cascades bits 6 to 9, so cascade 2 gives 64 <<
// 2 = 256. An index out of range is clamped to the nearest pass.
uint32_t ShadowPassMask(int32_t lightType, int32_t passIndex)
{
    if (lightType == kLightDirectional)
        return 64u << std::min(std::max(passIndex, 0), 3);
    if (lightType == kLightPoint)
        return 1u << std::min(std::max(passIndex, 0), 5);
    return kShadowPassMaskSpot;
}

uint32_t ShadowLightPassMask(int32_t lightType)
{
    if (lightType == kLightDirectional)
        return kShadowPassMaskCascades;
    if (lightType == kLightPoint)
        return kShadowPassMaskFaces;
    return kShadowPassMaskSpot;
}

ShadowMapJobHeaderScratch::ShadowMapJobHeaderScratch() : GfxDeviceAsyncCommand::ArgScratch(kMemTempJobAlloc) {}

// The number of chunks per pass is the split count divided by 128, rounded up, but not above the
// preferred job count and at least one. With 300 splits and 8 preferred jobs, (300 + 127) / 128
// gives 3 chunks per pass, so 18 for the six faces of a point light. With only 2 preferred jobs it
// gives 2 chunks of 150.
ShadowCasterChunks ComputeShadowCasterChunks(int32_t splitCount, int32_t preferredJobs, int32_t passes)
{
    ShadowCasterChunks chunks;
    if (splitCount <= 0 || passes <= 0)
        return chunks;
    chunks.perPass = std::max(1, std::min(preferredJobs, (splitCount + kShadowSplitsPerChunk - 1) / kShadowSplitsPerChunk));
    chunks.total = chunks.perPass * passes;
    return chunks;
}

void GetShadowCasterChunkRange(int32_t splitCount, int32_t perPass, int32_t chunk, int32_t& first, int32_t& count)
{
    if (perPass <= 0 || splitCount <= 0)
    {
        first = count = 0;
        return;
    }
    // Integer division leaves a remainder, and the last chunk takes it so that no split is lost:
    // 10 splits in 3 chunks give the ranges 0-2, 3-5 and 6-9.
    const int32_t each = splitCount / perPass;
    first = each * chunk;
    count = chunk == perPass - 1 ? splitCount - first : each;
}

// Packs the sort order into one integer, most significant first: two-sided in bit 63, material in
// bits 40-62, order value in 24-39, sub-mesh in 16-23 and depth or first batch sub-mesh in 0-13.
// DrawCasterChunk takes the material and two-sided bits back out by shifting, so the layout has to
// change in both places. Material 5, sub-mesh 2, order 0 and depth 0.5 give 5 << 40 | 2 << 16 |
// 8191.
uint64_t MakeShadowCasterSortKey(float depth, bool staticBatched, uint32_t firstBatchSubMesh, uint32_t subMesh,
                                 uint32_t orderValue, uint32_t materialID, bool twoSided)
{
    uint64_t low;
    if (staticBatched)
        low = firstBatchSubMesh & 0x3FFFu;
    else
    {
        // Depth is clamped before scaling to 14 bits, since a larger value would wrap under the
        // mask. Depth 1 or more gives 16383, and zero, negative or NaN depth gives 0.
        const float d = std::min(depth, 1.0f);
        low = d > 0.0f ? uint64_t(d * 16383.0f) & 0x3FFFu : 0u;
    }
    // Static-batched nodes already order by their first sub-mesh in the low bits, so this field
    // stays zero for them.
    const uint64_t sub = staticBatched ? 0u : uint64_t(subMesh & 0xFFu);
    return low | sub << 16 | uint64_t(orderValue & 0xFFFFu) << 24 | uint64_t(materialID & 0x7FFFFFu) << 40 |
           uint64_t(twoSided ? 1u : 0u) << 63;
}

uint64_t ShadowCasterSortKeyFor(const RenderNode& node, const ShadowCasterEntry& caster, const Matrix4x4f& viewProjection)
{
    // The centre of the world bounds stands for the whole renderer, so all its casters share one
    // depth. A zero w would divide by zero and gives depth 0 instead.
    const Vector3f c = node.worldAABB.GetCenter();
    const Vector4f p = viewProjection.MultiplyVector4(Vector4f(c.x, c.y, c.z, 1.0f));
    const float depth = p.w != 0.0f ? p.z / p.w : 0.0f;
    const bool batched = IsNodeStaticBatched(node);
    const uint32_t material = caster.material != nullptr ? uint32_t(caster.material->owner) : 0u;
    return MakeShadowCasterSortKey(depth, batched, node.rendererData.staticBatchInfo.firstSubMesh,
                                   uint32_t(caster.subMesh), uint32_t(uint16_t(GetNodeOrderValue(node))), material,
                                   GetNodeCastShadows(node) == 2u);
}

void SortShadowCasterRecords(ShadowCasterSortRecord* records, size_t count)
{
    if (count < 2)
        return;
    ShadowCasterRecordLess less;
    sortrecords::Sort(records, records + count, ptrdiff_t(count), less);
}

// Tells whether a node can join the current batch: 0 keeps the batch, any other value is the cause
// handed to BreakBatch. Nodes with the same property hash as the batch's first node join at once;
// differing properties need an instancing layout that can hold them. DrawCasterChunk resets the
// state whenever a batch breaks.
int CasterBatchBreak(CasterBatchState& state, const RenderNode& node, uint32_t nodeFlags)
{
    if (state.tracksNodeModes && ((nodeFlags >> 1) & 3u) != state.nodeModes)
        return 1;
    if (node.propertySheetHashes[0] == state.propertyKey)
        return 0;
    if (state.layout == nullptr)
        return 13;
    const uint32_t identity = node.propertySheetHashes[1];
    // Checking a sheet against the layout is repeated only when the identity changes, so a run of
    // nodes sharing one sheet reuses the stored answer.
    if (identity == state.checkedIdentity)
        return state.checkedCompatible ? 0 : 14;
    const bool previous = state.compatible;
    state.checkedIdentity = identity;
    // Identity zero or a node without custom properties has nothing that could conflict with the
    // layout, and counts as compatible.
    state.checkedCompatible = identity == 0 || node.rendererData.customProperties == nullptr ||
                              IsSheetInstancingCompatible(*state.layout, *node.rendererData.customProperties);
    state.compatible = state.checkedCompatible;
    // The batch goes on only if the sheet checked before and this one both fit; otherwise it
    // breaks with 14.
    return previous && state.checkedCompatible ? 0 : 14;
}

int32_t ShadowMapFilterMode(int32_t format, bool filteredShadowMaps, bool cascades, int32_t shadowType)
{
    return format == 3 && (filteredShadowMaps || cascades || shadowType == kShadowSoft) ? 1 : 0;
}

// x is the depth bias scaled by the projection's depth term, z the normal offset in units of the
// larger texel side. With bias 0.05, projection22 -0.02, normal bias 0.4 and texels 0.01 and 0.02,
// soft shadows give x = 0.001 and z = 0.4 * 3.65 * 0.02 = 0.0292; hard shadows give z = 0.008.
Vector4f ShadowCascadeBiasVector(float bias, float normalBias, float projection22, float texelX, float texelY,
                                 bool softShadows)
{
    const float n = normalBias * (softShadows ? 3.65f : 1.0f);
    return Vector4f(-(bias * projection22), 1.0f, n * std::max(texelX, texelY), 0.0f);
}

// Soft shadows need the light's type, the device and the quality settings to agree; if one
// condition fails, the cascade bias uses the hard-shadow normal offset.
bool ShadowHeaderSoftShadows(const ShadowMapJobHeader& h)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return h.shadowType == kShadowSoft && (caps.shaderCaps & (1u << 7)) != 0 && h.cascadesEnabled && h.hasShadows &&
           h.hasSoftShadows && h.qualityShadows > 1 && !caps.isOpenGLES2 && h.qualityShadowDistance > 0.0f;
}

// Every chunk gets a copy because DrawCasterChunk changes the context it draws with, and chunks
// must not see each other's changes. The command-buffer flag and header bits 29 and 30 are cleared
// in the copies, while the caller's context stays as it was.
void ResetPassContextForCasters(ShadowMapJobHeaderScratch** scratches, int32_t count, const ShaderPassContext& context)
{
    for (int32_t i = 0; i < count; ++i)
    {
        ShaderPassContext& c = scratches[i]->passContext;
        c = context;
        c.insideCommandBuffer = 0;
        c.header &= ~((1u << 29) | (1u << 30));
    }
}

// Draws the casters of the chunk's selected splits. With masks given, masks[s] selects split s and
// passBit is ignored; with null masks, bit passBit of the split's cascadeMask selects it. One loop
// counts the records to size the buffer, a second fills it, then the records are sorted and
// batched.
void DrawCasterChunk(uint32_t passBit, ShadowMapJobHeaderScratch& scratch, ShaderPassContext& passContext,
                     const ShadowMapJobHeader& header, const uint8_t* masks)
{
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : *GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    RenderNode* nodes = header.casterData->nodeQueue.GetNodes();
    const int32_t nodeCount = header.casterData->nodeQueue.GetCount();
    Matrix4x4f faceViewProjection;
    const Matrix4x4f& viewProjection = ShadowPassViewProjection(header, scratch.passIndex, faceViewProjection);

    size_t recordCount = 0;
    for (size_t s = 0; s < scratch.splits.size(); ++s)
    {
        const ShadowSplitEntry& split = scratch.splits[s];
        const bool drawn = masks != nullptr ? masks[s] != 0 : (split.cascadeMask & (1u << passBit)) != 0;
        if (drawn)
            recordCount += size_t(split.endCaster - split.firstCaster);
    }
    ShadowCasterSortRecord stackRecords[kShadowSortStackBytes / sizeof(ShadowCasterSortRecord)];
    ShadowCasterSortRecord* records = stackRecords;
    const bool onStack = recordCount * sizeof(ShadowCasterSortRecord) < kShadowSortStackBytes;
    if (!onStack)
        records = static_cast<ShadowCasterSortRecord*>(AllocateWithLabel(
            recordCount * sizeof(ShadowCasterSortRecord), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    size_t filled = 0;
    for (size_t s = 0; s < scratch.splits.size(); ++s)
    {
        const ShadowSplitEntry& split = scratch.splits[s];
        const bool drawn = masks != nullptr ? masks[s] != 0 : (split.cascadeMask & (1u << passBit)) != 0;
        // Splits with a node index out of range were counted but are not filled in, so filled can
        // be below recordCount but never above it. Sorting and drawing therefore go by filled.
        if (!drawn || split.nodeIndex < 0 || split.nodeIndex >= nodeCount)
            continue;
        for (int32_t c = split.firstCaster; c < split.endCaster; ++c)
            records[filled++] = ShadowCasterSortRecord{
                ShadowCasterSortKeyFor(nodes[split.nodeIndex], header.casters[size_t(c)], viewProjection),
                split.nodeIndex, c};
    }
    SortShadowCasterRecords(records, filled);

    if (filled > 0)
    {
        // Device state changes only when there is something to draw, so the matching resets sit at
        // the end of this same block.
        device.SetGlobalDepthBias(1.0f, 1.0f);
        DrawBatcher batcher(device, &scratch, *header.casterData, scratch.dynamicBatching != 0, false,
                            passContext.jobifiedRendering != 0);
        const int biasIndex = GetShadowRenderBuiltins().shadowBias;
        const Vector4f bias = biasIndex >= 0 ? device.GetBuiltinVector(biasIndex) : Vector4f(0, 0, 0, 0);
        // Only z, the normal offset, is dropped; the depth bias in x stays. For point and spot
        // lights z is already zero and both vectors are equal.
        const Vector4f noNormalBias(bias.x, bias.y, 0.0f, bias.w);
        bool noNormalOffset = false;
        uint64_t previousKey = 0;
        bool previousNegative = false;
        bool first = true;
        bool twoSidedCulling = false;
        CasterBatchState state;
        for (size_t r = 0; r < filled; ++r)
        {
            const ShadowCasterSortRecord& record = records[r];
            // The record's split field holds the node index stored above, not an index into
            // scratch.splits.
            const RenderNode& node = nodes[record.split];
            const ShadowCasterEntry& caster = header.casters[size_t(record.caster)];
            const bool negative = ShadowNodeWindingNegative(node);
            const bool nodeNoNormal = ShadowNodeTakesNoNormalOffset(node);
            int cause;
            // Picks why this caster cannot join the previous one's batch, or 0 if it can. The
            // first caster and a change of winding or normal offset give 1, a change of
            // two-sidedness 10 and of material 11. Only when all of these match are the node's
            // properties compared, as CasterBatchBreak assumes the same material.
            if (first)
                cause = 1;
            else if ((record.key >> 63) != (previousKey >> 63))
                cause = 10;
            else if (((record.key >> 40) & 0x7FFFFFu) != ((previousKey >> 40) & 0x7FFFFFu))
                cause = 11;
            else if (negative == previousNegative && nodeNoNormal == noNormalOffset)
                cause = CasterBatchBreak(state, node, node.batchingFlags);
            else
                cause = 1;
            bool switchedBias = false;
            if (first || nodeNoNormal != noNormalOffset)
            {
                noNormalOffset = nodeNoNormal;
                if (biasIndex >= 0)
                    batcher.SetBuiltinVector(biasIndex, noNormalOffset ? noNormalBias : bias, false);
                switchedBias = true;
            }
            const bool twoSided = (record.key >> 63) != 0;
            if (twoSided != twoSidedCulling)
            {
                // The cull mode goes straight to the device, so casters still queued must be drawn
                // first or they would take the new mode.
                batcher.Flush();
                device.SetForceCullMode(twoSided ? kCullOff : kCullUnknown);
                twoSidedCulling = twoSided;
            }
            if (cause != 0)
                batcher.BreakBatch(cause);
            if (first || negative != previousNegative)
                SetWorldTransformSign(device, negative);
            // The pass again for another material or shader, or another bias.
            if (first || (record.key >> 40) != (previousKey >> 40) || switchedBias)
            {
                int passIndex = 0;
                Tintwork::Pass* pass = caster.shader->GetShadowCasterPass(caster.subShader, passIndex);
                if (pass == nullptr)
                    continue;
                batcher.ApplyShaderPass(passContext, *caster.material, caster.shader, *pass, node.batchingFlags, false,
                                        nullptr);
            }
            if (cause != 0)
            {
                // A new batch takes this node's property hash as the one later nodes are compared
                // with. A layout without instances becomes null, so any different hash then breaks
                // the batch with cause 13.
                state = CasterBatchState();
                state.propertyKey = node.propertySheetHashes[0];
                state.layout =
                    batcher.GetInstancingLayout().maxInstances != 0 ? &batcher.GetInstancingLayout() : nullptr;
            }
            batcher.Add(DrawBatchItem{uint32_t(record.split), uint32_t(caster.subMesh)});
            previousKey = record.key;
            previousNegative = negative;
            first = false;
        }
        batcher.Flush();
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
        device.SetGlobalDepthBias(0.0f, 0.0f);
        device.SetForceCullMode(kCullUnknown);
        passContext.header &= ~(1u << 25);
    }
    if (!onStack)
        FreeWithLabel(records, kMemTempAlloc);
}

void ShadowCasterChunkCommand(GfxDeviceAsyncCommand::ArgScratch* scratchBase, void* headerPointer)
{
    ShadowMapJobHeaderScratch& scratch = *static_cast<ShadowMapJobHeaderScratch*>(scratchBase);
    const ShadowMapJobHeader& header = *static_cast<const ShadowMapJobHeader*>(headerPointer);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : *GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // Shadow maps need filled triangles, so wireframe is off while the chunk draws and the earlier
    // setting comes back at the end.
    device.SetWireframe(false);
    if (header.lightType == kLightDirectional)
        DrawCasterChunk(uint32_t(scratch.passIndex), scratch, scratch.passContext, header, nullptr);
    else if (header.lightType == kLightPoint)
    {
        // Point light splits are tested here against the planes of the one face being drawn, as
        // their bounds decide which of the six faces they appear in. The result goes to
        // DrawCasterChunk as a mask per split.
        const ShadowCubeFaceRecord& face = header.faces[std::min(std::max(scratch.passIndex, 0), 5)];
        Matrix4x4f viewProjection = face.projection;
        viewProjection.Multiply(face.view);
        Plane planes[6];
        ExtractCullingPlanes(viewProjection, planes);
        const size_t count = scratch.splits.size();
        uint8_t stackMasks[kShadowMaskStackBytes];
        uint8_t* masks = stackMasks;
        if (count > kShadowMaskStackBytes)
            masks = static_cast<uint8_t*>(AllocateWithLabel(count, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
        for (size_t s = 0; s < count; ++s)
            masks[s] = IntersectAABBPlanes(*scratch.splits[s].bounds, planes, 6) ? 1 : 0;
        DrawCasterChunk(0, scratch, scratch.passContext, header, masks);
        if (masks != stackMasks)
            FreeWithLabel(masks, kMemTempAlloc);
    }
    else
    {
        // The spot's single view: every entry of the chunk.
        const size_t count = scratch.splits.size();
        uint8_t stackMasks[kShadowMaskStackBytes];
        uint8_t* masks = stackMasks;
        if (count > kShadowMaskStackBytes)
            masks = static_cast<uint8_t*>(AllocateWithLabel(count, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
        std::fill(masks, masks + count, uint8_t(1));
        DrawCasterChunk(0, scratch, scratch.passContext, header, masks);
        if (masks != stackMasks)
            FreeWithLabel(masks, kMemTempAlloc);
    }
    device.SetWireframe(wireframe);
}

// Returns the filled shadow map, or null when there is no texture manager, no temporary buffer or
// the texture cannot be created. On success the temporary buffer is not released here and passes
// to the caller.
RenderTexture* DrawShadowMap(ShadowMapJobHeader& h, ShaderPassContext& passContext, uint32_t activationFlags)
{
    GfxDevice& device = *GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    if (pool == nullptr)
        return nullptr;
    // The mobile devices render shadow maps with a 16-bit depth buffer.
    const int32_t depth = caps.isOpenGLES ? kDepthFormat16 : (h.depthKind == 2 ? kDepthFormat24 : kDepthFormat16);
    RenderTexture* texture =
        pool->GetTempBuffer(h.width, h.height, depth, h.format, h.cubeMap ? kTempBufferCube : 0u, 1, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const bool cascades = graphics != nullptr && graphics->GetTierSettings().useCascadedShadowMaps;
    texture->SetFilterMode(ShadowMapFilterMode(h.format, false, cascades, h.shadowType));
    texture->ApplySettings();
    if (!texture->IsCreated() && !texture->Create())
    {
        // The buffer came from the pool, so it goes back before the failure is reported.
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }

    // The splits, cascades and faces are read only after this wait; the size and format used for
    // the texture above are read before it.
    h.WaitForSetup();
    const ShadowRenderBuiltins& builtins = GetShadowRenderBuiltins();
    const bool minusOneToOne = ShadowDepthMinusOneToOne(caps);
    // w tells shaders a direction (0) from a position (1). A point light also passes the inverse
    // of its range, 0.1 for a range of 10 and 0 for a range of zero, which avoids the division.
    if (h.lightType == kLightDirectional)
        SetShadowBuiltinVector(device, builtins.lightPos, Vector4f(h.forward.x, h.forward.y, h.forward.z, 0.0f));
    else
    {
        SetShadowBuiltinVector(device, builtins.lightPos, Vector4f(h.position.x, h.position.y, h.position.z, 1.0f));
        if (h.lightType == kLightPoint)
        {
            SetShadowBuiltinVector(device, builtins.lightPositionRange,
                                   Vector4f(h.position.x, h.position.y, h.position.z,
                                            h.range != 0.0f ? 1.0f / h.range : 0.0f));
            // With depth from -1 to 1 the range is two units long instead of one, so the bias
            // doubles to cover the same share of it.
            SetShadowBuiltinVector(device, builtins.shadowBias,
                                   Vector4f(minusOneToOne ? h.bias * 2.0f : h.bias, 0.0f, 0.0f, 0.0f));
        }
    }

    // Chunks: per pass the split list cut into runs of at least 128.
    const int32_t passes = h.lightType == kLightDirectional ? h.cascadeCount : (h.lightType == kLightPoint ? 6 : 1);
    const int32_t splitCount = int32_t(h.splits.size());
    const ShadowCasterChunks layout =
        ComputeShadowCasterChunks(splitCount, device.GetRenderJobCount(splitCount), passes);
    ShadowMapJobHeaderScratch* stackChunks[kShadowChunkStackCount];
    ShadowMapJobHeaderScratch** chunks = stackChunks;
    if (layout.total > kShadowChunkStackCount)
        chunks = static_cast<ShadowMapJobHeaderScratch**>(AllocateWithLabel(
            sizeof(ShadowMapJobHeaderScratch*) * size_t(layout.total), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    const BuildSettings* build = GetBuildSettingsPtr();
    const uint8_t batching = build != nullptr && build->enableDynamicBatching && passContext.jobifiedRendering == 0;
    // Chunks lie pass after pass: with 3 per pass, index 7 is pass 2, chunk 1. The drawing below
    // finds a pass's chunks at pass * perPass. Each chunk copies its run of splits, so it does not
    // depend on the header's list afterwards.
    for (int32_t i = 0; i < layout.total; ++i)
    {
        ShadowMapJobHeaderScratch* chunk = CORVA_NEW(ShadowMapJobHeaderScratch, kMemTempJobAlloc)();
        const int32_t pass = i / layout.perPass;
        int32_t first = 0, count = 0;
        GetShadowCasterChunkRange(splitCount, layout.perPass, i % layout.perPass, first, count);
        chunk->splits.assign(h.splits.begin() + first, h.splits.begin() + first + count);
        chunk->passIndex = pass;
        chunk->dynamicBatching = batching;
        chunks[i] = chunk;
    }

    const bool previousBackface = device.GetCachedState().userBackfaceMode != 0;
    // The user backface mode is inverted for the six cube faces only, and put back before the
    // closing command buffers run.
    if (h.lightType == kLightPoint)
        device.SetUserBackfaceMode(!previousBackface);
    const RenderEventsContext& events = h.lightData->commandBuffers;
    RenderNodeQueue& queue = h.casterData->nodeQueue;
    const ColorRGBAf white(1, 1, 1, 1);
    BillboardParamsScope billboard(passContext.keywords, device);

    if (h.lightType == kLightDirectional)
    {
        // All cascades share one texture, so it is activated and cleared once; clearing per
        // cascade would wipe the tiles already drawn.
        RenderTexture::SetActive(texture, 0, -1, 0, activationFlags);
        ClearRenderTarget(kClearAll, white, 1.0f, 0, passContext);
        events.ExecuteCommandBuffers(0, kShadowPassMaskCascades, passContext, queue);
        for (int32_t row = 0; row < h.gridRows; ++row)
            for (int32_t column = 0; column < h.gridColumns; ++column)
            {
                // Cascades fill the grid row by row: in a 2 by 2 grid of 1024 tiles, cascade 3
                // lies at row 1, column 1 and starts at (1024, 1024). Grid cells beyond the
                // cascade count and disabled cascades keep the clear value.
                const int32_t c = row * h.gridColumns + column;
                if (c >= h.cascadeCount || !h.cascades[c].enabled)
                    continue;
                const ShadowCascadeRecord& cascade = h.cascades[c];
                // The projection first: setting the view makes the view-projection.
                device.SetProjectionMatrix(cascade.projection);
                device.SetViewMatrix(cascade.view);
                billboard.Set(false, cascade.view, cascade.lightFrame.GetPosition());
                // Read back from the device because its projection can differ from the one passed
                // in. It must follow SetProjectionMatrix, or the bias would use the previous
                // cascade's value.
                const float p22 = device.GetDeviceProjectionMatrix().Get(2, 2);
                SetShadowBuiltinVector(device, builtins.shadowBias,
                                       ShadowCascadeBiasVector(h.bias, h.normalBias, p22, cascade.texelSizeX,
                                                               cascade.texelSizeY, ShadowHeaderSoftShadows(h)));
                const RectInt tile(column * h.tileWidth, row * h.tileHeight, h.tileWidth, h.tileHeight);
                device.SetViewport(tile);
                // A single cascade keeps a one-texel border at the clear value: a 2048 tile is
                // drawn through a scissor of 2046 by 2046 starting at (1, 1). The command buffers
                // around the chunks run under the same scissor.
                const bool scissor = h.cascadeCount == 1;
                if (scissor)
                    device.SetScissorRect(RectInt(tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2));
                const uint32_t mask = 64u << c;
                events.ExecuteCommandBuffers(4, mask, passContext, queue);
                IssueShadowChunks(device, chunks + c * layout.perPass, layout.perPass, passContext, h);
                events.ExecuteCommandBuffers(5, mask, passContext, queue);
                if (scissor)
                    device.DisableScissor();
            }
    }
    else if (h.lightType == kLightPoint)
    {
        for (int32_t face = 0; face < 6; ++face)
        {
            // Each face is a render target of its own, so unlike the cascades it is activated and
            // cleared per pass. The opening command buffers still run once, on the first face.
            RenderTexture::SetActive(texture, 0, face, 0, activationFlags);
            ClearRenderTarget(kClearAll, white, 1.0f, 0, passContext);
            if (face == 0)
                events.ExecuteCommandBuffers(0, kShadowPassMaskFaces, passContext, queue);
            const ShadowCubeFaceRecord& record = h.faces[face];
            device.SetProjectionMatrix(record.projection);
            device.SetViewMatrix(record.view);
            billboard.Set(false, record.view, h.position);
            const uint32_t mask = 1u << face;
            events.ExecuteCommandBuffers(4, mask, passContext, queue);
            IssueShadowChunks(device, chunks + face * layout.perPass, layout.perPass, passContext, h);
            events.ExecuteCommandBuffers(5, mask, passContext, queue);
        }
    }
    else
    {
        RenderTexture::SetActive(texture, 0, -1, 0, activationFlags);
        ClearRenderTarget(kClearAll, white, 1.0f, 0, passContext);
        events.ExecuteCommandBuffers(0, kShadowPassMaskSpot, passContext, queue);
        device.SetProjectionMatrix(h.spotProjection);
        device.SetViewMatrix(h.cascades[0].view);
        billboard.Set(false, h.cascades[0].view, h.position);
        float bias = minusOneToOne ? h.bias * 2.0f : h.bias;
        // With reversed depth, farther means a smaller value, so the bias has to change sign to
        // keep pushing the same way.
        if (caps.usesReverseZ)
            bias = -bias;
        SetShadowBuiltinVector(device, builtins.shadowBias, Vector4f(bias, 0.0f, 0.0f, 0.0f));
        events.ExecuteCommandBuffers(4, kShadowPassMaskSpot, passContext, queue);
        IssueShadowChunks(device, chunks, layout.total, passContext, h);
        events.ExecuteCommandBuffers(5, kShadowPassMaskSpot, passContext, queue);
    }

    if (h.lightType == kLightPoint)
        device.SetUserBackfaceMode(previousBackface);
    events.ExecuteCommandBuffers(1, ShadowLightPassMask(h.lightType), passContext, queue);
    // Every chunk is released, including those of disabled cascades that were never issued.
    for (int32_t i = 0; i < layout.total; ++i)
        device.ReleaseAsyncCommandObject(chunks[i]);
    if (chunks != stackChunks)
        FreeWithLabel(chunks, kMemTempAlloc);
    return texture;
}
