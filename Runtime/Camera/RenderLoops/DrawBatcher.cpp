/*
 * Collects consecutive render nodes that can share one draw into a run, and draws the run when the
 * pass, the node type or a per-object value changes. ApplyShaderPass or SetAppliedPass fixes the
 * pass, AddNode queues nodes or draws them singly, and Flush hands the run to RenderRun, which
 * calls the first node's callbacks. Per-object values go to the device at once and, on request,
 * into a property sheet that is handed over before the next node is queued. The caches at the end
 * remember the last value written, so that an unchanged value neither breaks the run nor reaches
 * the device again.
 */
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"

#include "Runtime/Camera/RenderLoops/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/DefaultTexEnvs.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
// The top two bits of a property name's index tell the kind and the rest hold the built-in index,
// so vector 5 becomes 0x40000005 and matrix 5 becomes 0x80000005. The index must stay below
// 0x40000000 or it would run into the kind bits.
constexpr int32_t kBuiltinVectorId = 0x40000000;
constexpr int32_t kBuiltinMatrixId = int32_t(0x80000000u);
constexpr int32_t kBuiltinTextureId = int32_t(0xC0000000u);

// The built-in indices the loops write, looked up once in the engine's name tables.
struct Builtins
{
    int lightmapST, dynamicLightmapST, lodFade;
    int sh[7];
    int specCube[2][4];
    int probeVolumeMin, probeVolumeSizeInv, probeVolumeParams;
    int lightmapMatrix, probeVolumeWorldToObject;
    int specCubeTexture[2], probeVolumeSH;

    static int Vector(const char* name)
    {
        // Stays -1 if the lookup writes nothing.
        int index = -1;
        FindVectorParam(name, index);
        return index;
    }
    static int Matrix(const char* name)
    {
        int index = -1;
        FindMatrixParam(name, index);
        return index;
    }
    static int Texture(const char* name)
    {
        int index = -1;
        FindTextureParam(name, index);
        return index;
    }

    Builtins()
    {
        lightmapST = Vector("corva_LightmapST");
        dynamicLightmapST = Vector("corva_DynamicLightmapST");
        lodFade = Vector("corva_LODFade");
        // The order must be that of SphericalHarmonicsL2::ToShaderVectors, because SetSHVectors
        // pairs the two arrays by position.
        const char* shNames[7] = {"corva_SHAr", "corva_SHAg", "corva_SHAb", "corva_SHBr",
                                  "corva_SHBg", "corva_SHBb", "corva_SHC"};
        for (int i = 0; i < 7; ++i)
            sh[i] = Vector(shNames[i]);
        // SetReflectionProbeVectors relies on this column order: 0 HDR, 1 box maximum, 2 box
        // minimum, 3 probe position.
        const char* cube[2][4] = {{"corva_SpecCube0_HDR", "corva_SpecCube0_BoxMax", "corva_SpecCube0_BoxMin",
                                   "corva_SpecCube0_ProbePosition"},
                                  {"corva_SpecCube1_HDR", "corva_SpecCube1_BoxMax", "corva_SpecCube1_BoxMin",
                                   "corva_SpecCube1_ProbePosition"}};
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 4; ++i)
                specCube[p][i] = Vector(cube[p][i]);
        probeVolumeMin = Vector("corva_ProbeVolumeMin");
        probeVolumeSizeInv = Vector("corva_ProbeVolumeSizeInv");
        probeVolumeParams = Vector("corva_ProbeVolumeParams");
        lightmapMatrix = Matrix("corva_LightmapMatrix");
        probeVolumeWorldToObject = Matrix("corva_ProbeVolumeWorldToObject");
        specCubeTexture[0] = Texture("corva_SpecCube0");
        specCubeTexture[1] = Texture("corva_SpecCube1");
        probeVolumeSH = Texture("corva_ProbeVolumeSH");
    }
};

const Builtins& GetBuiltins()
{
    // Built on the first call and never refreshed, so the engine's name tables must be filled
    // before any setter or cache here is used.
    static const Builtins s_Builtins;
    return s_Builtins;
}

// No node's render callback: Add's test against it fails for every node.
// Never called; its body keeps it from being folded with another callback.
void NoNodeJoinsTheRun(RenderNode*, int32_t nodeIndex, void*)
{
    LogReportFormat(kLogModeError, 0, "Draw batcher: the no-join marker was called for node %d", nodeIndex);
}

FastPropertyName BuiltinName(int32_t kind, int index)
{
    FastPropertyName name;
    name.index = kind | index;
    return name;
}
} // namespace

// --- The batcher
// ------------------------------------------------------------------------------------------------------

DrawBatcher::DrawBatcher(GfxDevice& device, void* caller, CullRenderData& data, bool dynamicBatching, bool instancing,
                         bool jobsMode)
    : m_Device(device), m_DynamicBatching(dynamicBatching), m_Instancing(instancing && IsInstancingSupported()),
      m_JobsMode(jobsMode), m_Data(data), m_Caller(caller), m_RunBuffer(kMemTempAlloc),
      m_JoinRender(&NoNodeJoinsTheRun)
{
    // Room for a run of every node, within bounds: the run then never
    // grows in the loop (the thread's temporary stack hands it out).
    const uint32_t nodes = uint32_t(std::max(m_Data.nodeQueue.GetCount(), 0));
    // Counted in run entries: 40 nodes still get 128, 50000 nodes get 16384. A run can hold more
    // entries than there are nodes, since a node may be added once per sub-mesh; GrowRun covers
    // that.
    const uint32_t capacity = std::clamp(nodes, 128u, 16384u);
    // One allocation holds two parallel arrays: node indices from the start and sub-meshes from
    // m_RunHalf on. Entry i of the run is the pair at i and m_RunHalf + i.
    m_RunBuffer.resize_uninitialized(2 * size_t(capacity));
    m_RunData = m_RunBuffer.data();
    m_RunEnd = m_RunData;
    m_RunLimit = m_RunData + capacity;
    m_RunHalf = ptrdiff_t(capacity);
}

// Doubles the run's capacity and keeps its entries. The sub-mesh half starts at the capacity, so
// it moves as well: growing from 128 to 256 entries shifts it from offset 128 to offset 256, which
// is why the halves are copied separately.
void DrawBatcher::GrowRun()
{
    const ptrdiff_t capacity = m_RunHalf * 2;
    const uint32_t count = RunCount();
    dynamic_array<uint32_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(2 * size_t(capacity));
    std::copy(m_RunData, m_RunData + count, buffer.data());
    std::copy(m_RunData + m_RunHalf, m_RunData + m_RunHalf + count, buffer.data() + capacity);
    // The old storage goes away here, so the three run pointers and the half offset must all be
    // set again before the run is touched.
    m_RunBuffer = std::move(buffer);
    m_RunData = m_RunBuffer.data();
    m_RunEnd = m_RunData + count;
    m_RunLimit = m_RunData + capacity;
    m_RunHalf = capacity;
}

// Decides whether Add may append a node directly or must go through AddNode. It has to run again
// after a change to the pass, the run's type or the sheet state, because Add relies on the members
// set here and does not see those conditions itself.
void DrawBatcher::UpdateJoinsTypedRun()
{
    const bool joins =
        m_JoinsRun && m_HasType && (m_BatchingFlags & kRenderNodeBatchingAllowed) != 0 && m_SheetState == 0;
    m_JoinRender = joins ? m_Render : &NoNodeJoinsTheRun;
    m_JoinNodes = joins ? m_Data.nodeQueue.GetNodes() : nullptr;
    m_JoinCount = joins ? uint32_t(std::max(m_Data.nodeQueue.GetCount(), 0)) : 0u;
}

// Closes the direct path at once, so that the next node passes through AddNode, which hands the
// sheet to the device before queueing it. Left open, that node could join without its overrides.
void DrawBatcher::NoteSheetWrite(uint32_t kind)
{
    m_SheetState |= kind;
    m_JoinRender = &NoNodeJoinsTheRun;
    m_JoinNodes = nullptr;
    m_JoinCount = 0;
}

void DrawBatcher::ClearSheet()
{
    m_Sheet.ClearSideEntries();
    m_Sheet.Clear(true);
    // Only a sheet that was written can have closed the direct path through this flag. Other bits
    // of the state stay set and keep the path closed in UpdateJoinsTypedRun.
    if ((m_SheetState & kSheetWritten) == 0)
        return;
    m_SheetState &= ~kSheetWritten;
    UpdateJoinsTypedRun();
}

void DrawBatcher::SetAppliedPass(int32_t result, bool severalPasses, uint32_t batchingMode)
{
    // Comes first because Flush draws with m_PassResult and m_PassFlags, which must still be those
    // of the pass the run was collected under.
    Flush();
    m_PassResult = result;
    // The pass result is the program's vertex channel mask, not a flag
    // word: any applied program may be batched, the shader's batching mode
    // and the renderer decide.
    m_PassFlags = (result != -1 ? kDrawPassBatchable : 0u) | (severalPasses ? kDrawPassSeveral : 0u) |
                  (batchingMode & 3u) << kDrawPassBatchingModeShift;
    // An instanced run goes through AddNode, which keeps its keys.
    m_JoinsRun = result != -1 && (batchingMode & 3u) == kShaderBatchingAllowed && !InstancingDraws();
    UpdateJoinsTypedRun();
}

void DrawBatcher::ResetInstancing()
{
    // With the program list emptied too, the next instanced pass that has any program compares
    // unequal in ApplyShaderPass and computes its layout afresh.
    ResetInstancingLayout(m_InstancingLayout);
    m_InstancingLayout.defaultSheet = nullptr;
    std::fill(std::begin(m_InstancingPrograms), std::end(m_InstancingPrograms), nullptr);
}

void DrawBatcher::ApplyShaderPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
                                  Tintwork::Pass& pass, uint32_t batchingFlags, bool severalPasses, void* grabRecords)
{
    // The pending run is drawn with the pass and instancing state it was made with.
    Flush();
    // Material, pass variant and batcher must all support instancing. This says only that it is
    // possible; whether the node group uses it depends on its batching flags below.
    const bool active = m_Instancing && material.HasInstancing() && pass.m_HasInstancingVariant;
    // The whole word is assigned, which also drops kDrawInstancingDataFits of the previous run.
    // The node's instancing bits are stored in the same shifted form that NeedsNewBatch builds for
    // its comparison.
    m_InstancingFlags = (active ? kDrawInstancingActive : 0u) | ((batchingFlags & kRenderNodeInstancingBits) >> 1)
                                                                    << kDrawInstancingBitsShift;
    const bool instancingOn = active && (batchingFlags & kRenderNodeInstancingBit) != 0;
    // Both keywords are written on every call, as the context keeps them from pass to pass. They
    // are never on together: the procedural one requires instancingOn to be false.
    passContext.keywords.Set(renderloopkeywords::kInstancingOn, instancingOn);
    passContext.keywords.Set(renderloopkeywords::kProceduralInstancingOn,
                             !instancingOn && (batchingFlags & kRenderNodeProceduralInstancingBit) != 0);
    Tintwork::SubProgram* variants[kShaderStageCount] = {};
    const int32_t result = SharedMaterialData::ApplyPass(material, passContext, shader, pass, 0, grabRecords, variants);
    if (result != -1 && instancingOn)
    {
        // The layout is computed from the stages' program parameters, so it is reused while the
        // same set of variants is applied, even for another material.
        if (!std::equal(std::begin(variants), std::end(variants), std::begin(m_InstancingPrograms)))
        {
            const GpuProgramParameters* stages[kShaderStageCount] = {};
            for (int stage = 0; stage < kShaderStageCount; ++stage)
                stages[stage] = variants[stage] != nullptr ? &variants[stage]->m_Parameters : nullptr;
            ComputeInstancingLayout(m_InstancingLayout, stages);
            std::copy(std::begin(variants), std::end(variants), std::begin(m_InstancingPrograms));
        }
        // Set even when the layout is reused, because two materials can share programs but not
        // values. It points into the material, which must therefore outlive the draws made with
        // this layout.
        m_InstancingLayout.defaultSheet = &material.properties;
    }
    else
        ResetInstancing();
    const Tintwork::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Called last, so that the InstancingDraws() test inside sees this pass's instancing state.
    // Without a runtime shader the batching mode falls back to allowed.
    SetAppliedPass(result, severalPasses, runtime != nullptr ? runtime->m_BatchingMode : kShaderBatchingAllowed);
}

// Tells why a node cannot join the current run, or kBatchBreakNone if it can. Changes nothing; the
// caller has to act on the answer before adding the node, since AddNode does not compare property
// blocks within an instanced run.
int DrawBatcher::NeedsNewBatch(const RenderNode& node, uint32_t instancingWord) const
{
    if (!InstancingActive())
        return kBatchBreakNone;
    const uint32_t bits = ((instancingWord & kRenderNodeInstancingBits) >> 1) << kDrawInstancingBitsShift;
    // Tested before the empty-run case: the bits chose the keywords and variant of the applied
    // pass, so a mismatch needs a new pass even when nothing is pending.
    if (bits != (m_InstancingFlags & kDrawInstancingBits))
        return kBatchBreakKeyFlags;
    // A layout without room for instances makes every node start its own batch.
    if (m_InstancingLayout.maxInstances == 0)
        return kBatchBreakNoInstancing;
    // An empty run has no block to agree with; its first node decides in AddNode how the block
    // travels.
    if (m_RunEnd == m_RunData)
        return kBatchBreakNone;
    const ShaderPropertySheet* properties = node.rendererData.customProperties;
    const uint32_t propertyKey = node.propertySheetHashes[0];
    const uint32_t layoutKey = node.propertySheetHashes[1];
    // A run whose first block went to the device as it is shares it only
    // with nodes of the same block.
    if ((m_InstancingFlags & kDrawInstancingDataFits) == 0 && m_RunLayoutKey != 0)
        return propertyKey == m_RunPropertyKey && layoutKey == m_RunLayoutKey ? kBatchBreakNone
                                                                              : kBatchBreakInstanceData;
    // Tested for every block: the layout key names the properties and their
    // places but not their kinds.
    if (properties != nullptr && !IsSheetInstancingCompatible(m_InstancingLayout, *properties))
        return kBatchBreakInstanceData;
    return kBatchBreakNone;
}

void DrawBatcher::ApplyPendingOverrides()
{
    // Sent and then emptied, so the overrides of one node are not sent again with the next.
    if (!SheetIsEmpty())
        m_Device.SetShaderPropertiesCopied(m_Sheet);
    // Also when a write was refused and left the sheet empty: nodes may
    // join in Add again.
    if (!SheetIsEmpty() || (m_SheetState & kSheetWritten) != 0)
        ClearSheet();
}

// The full path for a node that Add could not append directly. It sends pending overrides, starts
// a new run if the node's type differs, then queues the node or draws it alone.
void DrawBatcher::AddNode(DrawBatchItem item)
{
    // No program is in force, so the node is dropped. The sheet is emptied with it, or its values
    // would reach the first node of a later pass.
    if (m_PassResult == -1)
    {
        ClearSheet();
        return;
    }
    // The signed cast makes indices of 0x80000000 and above negative, so the second test catches
    // what the first lets through.
    if (int32_t(item.nodeIndex) >= m_Data.nodeQueue.GetCount() || int32_t(item.nodeIndex) < 0)
        return;
    if (m_SheetState != 0)
        ApplyPendingOverrides();
    const RenderNode& node = m_Data.nodeQueue.GetNodes()[item.nodeIndex];
    // RenderRun draws the whole run through the first node's callbacks, so nodes may share a run
    // only if both callbacks and the batching flags are equal.
    if (!m_HasType || node.render != m_Render || node.renderList != m_Batch || node.batchingFlags != m_BatchingFlags)
    {
        Flush();
        m_Render = node.render;
        m_Batch = node.renderList;
        m_BatchingFlags = node.batchingFlags;
        m_HasType = true;
        // Follows the flush and the new type, because the direct path compares nodes with m_Render
        // and depends on m_BatchingFlags.
        UpdateJoinsTypedRun();
    }
    if (InstancingDraws())
    {
        // The first node settles how the run's property block is delivered. If the layout can take
        // the block it travels as instance data; otherwise it is given to the device unchanged,
        // and NeedsNewBatch then admits only nodes with the same two hashes.
        if (m_RunEnd == m_RunData)
        {
            m_RunPropertyKey = node.propertySheetHashes[0];
            m_RunLayoutKey = node.propertySheetHashes[1];
            m_InstancingFlags |= kDrawInstancingDataFits;
            const ShaderPropertySheet* properties = node.rendererData.customProperties;
            if (m_RunLayoutKey != 0 && properties != nullptr &&
                !IsSheetInstancingCompatible(m_InstancingLayout, *properties))
            {
                m_InstancingFlags &= ~kDrawInstancingDataFits;
                m_Device.SetShaderPropertiesShared(*properties);
            }
        }
        PushRun(item);
        return;
    }
    // Joins when the program, the renderer and the shader's batching mode
    // all allow it.
    const uint32_t mode = (m_PassFlags >> kDrawPassBatchingModeShift) & 3u;
    // In the mode that forbids batching during a fade, a node with lodFade 0 still joins while one
    // with 0.5 is drawn alone.
    if ((m_PassFlags & kDrawPassBatchable) != 0 && (node.batchingFlags & kRenderNodeBatchingAllowed) != 0 &&
        (mode == kShaderBatchingAllowed || (mode == kShaderBatchingDisabledWhileLODFading && node.lodFade == 0.0f)))
    {
        PushRun(item);
        return;
    }
    // The pending run is drawn first to keep the order in which nodes were added.
    Flush();
    RenderBatch(&item, 1, m_PassResult);
}

// Draws the pending run and empties it. The type and the buffer are kept, so later nodes of the
// same type continue without a new type check or allocation.
void DrawBatcher::Flush()
{
    const uint32_t count = RunCount();
    if (count == 0)
        return;
    RenderRun(m_RunData, m_RunData + m_RunHalf, count, m_PassResult);
    m_RunEnd = m_RunData;
}

void DrawBatcher::RenderBatch(const DrawBatchItem* items, uint32_t count, int32_t passResult)
{
    if (count == 1)
    {
        // A single item is passed in place: its two fields serve as arrays of length one.
        RenderRun(&items[0].nodeIndex, &items[0].subMesh, 1, passResult);
        return;
    }
    // Splits the pairs into the layout RenderRun expects: three items give indices at 0 to 2 and
    // sub-meshes at 3 to 5.
    dynamic_array<uint32_t> split(kMemTempAlloc);
    split.resize_uninitialized(2 * size_t(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        split[i] = items[i].nodeIndex;
        split[count + i] = items[i].subMesh;
    }
    RenderRun(split.data(), split.data() + count, count, passResult);
}

// Draws one run with the callbacks of its first node. A single node without instancing uses the
// per-node callback; everything else uses the list callback, including an instanced run of one,
// which needs the layout.
void DrawBatcher::RenderRun(const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count, int32_t passResult)
{
    const int32_t nodeCount = m_Data.nodeQueue.GetCount();
    // Only the first index is checked against the queue; the others must already be valid, as
    // AddNode ensures for the nodes it queues.
    if (count == 0 || int32_t(nodeIndices[0]) >= nodeCount)
        return;
    RenderNode* nodes = m_Data.nodeQueue.GetNodes();
    const RenderNode& first = nodes[nodeIndices[0]];
    const bool instanced = InstancingDraws() && first.renderList != nullptr;
    if (count == 1 && !instanced)
    {
        if (first.render == nullptr)
            return;
        // The per-node callback receives no matrix, so the node's transform must be on the device
        // before the call.
        SetDeviceWorldMatrixAndType(m_Device, first.localToWorld, int(first.transformType));
        RenderNodeDrawArgs args{subMeshes[0], uint32_t(passResult)};
        first.render(nodes, int32_t(nodeIndices[0]), &args);
        return;
    }
    if (first.renderList == nullptr)
        return;
    // A shader drawn in several passes switches dynamic batching off for the run, whatever the
    // constructor was told.
    const bool several = (m_PassFlags & kDrawPassSeveral) != 0;
    first.renderList(nodes, nodeIndices, subMeshes, count, uint32_t(passResult), m_DynamicBatching && !several,
                     instanced ? &m_InstancingLayout : nullptr);
}

// Applies a pass and draws one item without instancing, outside the run. The result stays local:
// m_PassResult and m_PassFlags still describe the pass set before, so ApplyShaderPass or
// SetAppliedPass must follow before nodes are added for another pass.
void DrawBatcher::ApplyPassAndRender(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
                                     Tintwork::Pass& pass, void* grabRecords, const DrawBatchItem& item)
{
    passContext.keywords.Set(renderloopkeywords::kInstancingOn, false);
    Flush();
    // Cleared only after the flush, since RenderRun reads the instancing state to choose how the
    // pending run is drawn.
    m_InstancingFlags = 0;
    ResetInstancing();
    const int32_t result = SharedMaterialData::ApplyPass(material, passContext, shader, pass, 0, grabRecords, nullptr);
    // Runs before the result is tested, so the sheet is emptied even if the pass could not be
    // applied.
    ApplyPendingOverrides();
    if (result == -1)
        return;
    RenderBatch(&item, 1, result);
}

// Writes the device value immediately, while a pending run is drawn only at the next flush. A
// caller changing a value that queued nodes depend on must break the batch first, as SetSH and
// SetProbeVolume do.
void DrawBatcher::SetBuiltinVector(int index, const Vector4f& value, bool toSheet, bool append)
{
    m_Device.SetBuiltinVector(index, value);
    m_Device.SetBuiltinParamsChanged();
    if (toSheet)
    {
        // Recorded ahead of the write, so the state is marked even if the sheet ends up empty;
        // ApplyPendingOverrides then resets it.
        NoteSheetWrite(kSheetWritten);
        m_Sheet.SetVector(BuiltinName(kBuiltinVectorId, index), value,
                          append ? DynamicPropertySheet::kVectorAppend : 0u);
    }
}

void DrawBatcher::SetBuiltinMatrix(int index, const Matrix4x4f& value, bool toSheet)
{
    m_Device.SetBuiltinMatrix(index, value);
    m_Device.SetBuiltinParamsChanged();
    if (toSheet)
    {
        NoteSheetWrite(kSheetWritten);
        m_Sheet.SetMatrix(BuiltinName(kBuiltinMatrixId, index), value);
    }
}

// Textures go to the device only and never into the sheet.
void DrawBatcher::SetBuiltinTexture(int index, TextureID texture, int32_t dimension)
{
    BuiltinTextureSlot& slot = m_Device.GetBuiltinTextureSlot(index);
    slot.fields[0] = int32_t(texture.m_ID);
    slot.fields[1] = dimension;
    m_Device.SetBuiltinParamsChanged();
}

// --- Keys
// -------------------------------------------------------------------------------------------------------------

bool CompareForwardLightBlocks(const ForwardLightBlock& a, const ForwardLightBlock& b)
{
    // The tolerance is absolute and covers only occlusion and fade values: 0.5 and 0.5000005 count
    // as equal. Lights are compared by pointer.
    constexpr float kEpsilon = 1e-6f;
    auto close = [](float x, float y) { return std::fabs(x - y) <= kEpsilon; };
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount ||
        a.vertexLightCount != b.vertexLightCount)
        return false;
    const int32_t count = a.GetLightCount();
    const ActiveLight* const* lightsA = a.GetLights();
    const ActiveLight* const* lightsB = b.GetLights();
    const float* factorsA = a.GetOcclusion();
    const float* factorsB = b.GetOcclusion();
    // Compares position by position, so the same lights in another order count as a different
    // block.
    for (int32_t i = 0; i < count; ++i)
        if (lightsA[i] != lightsB[i] || !close(factorsA[i], factorsB[i]))
            return false;
    return close(a.mainLightOcclusion, b.mainLightOcclusion) && close(a.lastPixelLightFade, b.lastPixelLightFade) &&
           close(a.lastVertexLightFade, b.lastVertexLightFade);
}

// --- Per-object setters
// -----------------------------------------------------------------------------------------------

void LightmapSTCache::SetChanged(const RenderNode& node)
{
    const Builtins& b = GetBuiltins();
    // Nodes without a lightmap and statically batched ones share the identity, scale 1 and offset
    // 0.
    if (!NodeHasLightmap(node) || IsNodeStaticBatched(node))
    {
        // A series of such nodes breaks the batch once, at the first of them, and can then stay in
        // one run.
        if (m_DefaultInForce)
            return;
        m_Batcher.BreakBatch(kBatchBreakLightmap);
        const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
        m_Batcher.SetBuiltinVector(b.lightmapST, identity, true);
        m_Batcher.SetBuiltinVector(b.dynamicLightmapST, identity, true);
        m_DefaultInForce = true;
        return;
    }
    // A node with its own tiling is written without comparing it to the last one; the caller
    // decides that it changed.
    m_DefaultInForce = false;
    m_Batcher.BreakBatch(kBatchBreakLightmap);
    m_Batcher.SetBuiltinVector(b.lightmapST, node.rendererData.lightmapTilingOffset, true);
    m_Batcher.SetBuiltinVector(b.dynamicLightmapST, node.rendererData.lightmapTilingOffsetDynamic, true);
}

void LightmapMatrixFromST(const RenderNode& node, DrawBatcher& batcher)
{
    const bool useDefault = !NodeHasLightmap(node) || IsNodeStaticBatched(node);
    const Vector4f st = useDefault ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f) : node.rendererData.lightmapTilingOffset;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Scale goes on the diagonal and offset into column 3: a tiling of (0.5, 0.25, 0.1, 0.2) puts
    // 0.5 at (0,0), 0.25 at (1,1), 0.1 at (0,3) and 0.2 at (1,3).
    matrix.Get(0, 0) = st.x;
    matrix.Get(1, 1) = st.y;
    matrix.Get(0, 3) = st.z;
    matrix.Get(1, 3) = st.w;
    batcher.SetBuiltinMatrix(GetBuiltins().lightmapMatrix, matrix, false);
}

namespace
{
int SignClass(float value)
{
    // Both zeros give 0, and so does NaN, as it fails both comparisons.
    return value < 0.0f ? -1 : value > 0.0f ? 1 : 0;
}
} // namespace

LODFadeCache::LODFadeCache(DrawBatcher& batcher) : m_Batcher(batcher)
{
    // Written straight to the device, with no sheet entry and no batch break.
    m_Batcher.GetDevice().SetBuiltinVector(GetBuiltins().lodFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    m_Batcher.GetDevice().SetBuiltinParamsChanged();
}

namespace
{
// (|fade|, its sixteenths clamped at 15/16, 0, 0).
Vector4f LODFadeVector(float fade)
{
    // The sign is dropped, so 0.4 and -0.4 both give (0.4, 0.375): 16 * 0.4 = 6.4, floored to 6,
    // over 16. The clamp matters at 1.0, where 16 becomes 15 and the result is 0.9375.
    const float magnitude = std::fabs(fade);
    return Vector4f(magnitude, std::fmin(std::floor(16.0f * magnitude), 15.0f) / 16.0f, 0.0f, 0.0f);
}
} // namespace

void LODFadeCache::SetChanged(float fade)
{
    // Per instance: the instancing arrays carry the fade, the device's
    // value only serves draws outside them.
    if ((m_Batcher.GetInstancingLayout().builtinMask & kInstancingLODFade) != 0)
    {
        m_Batcher.GetDevice().SetBuiltinVector(GetBuiltins().lodFade, LODFadeVector(fade));
        m_Batcher.GetDevice().SetBuiltinParamsChanged();
        m_Last = fade;
        return;
    }
    // A change of sign class always updates. Negative fades update beyond 1e-6, positive ones only
    // on reaching another sixteenth: from 0.40 to 0.43 both floor to 6 and nothing is written,
    // while 0.44 gives 7 and breaks the batch.
    const float last = m_Last;
    bool update;
    if (SignClass(fade) != SignClass(last))
        update = true;
    else if (fade < 0.0f)
        update = std::fabs(fade - last) > 1e-6f;
    else if (fade > 0.0f)
        update = std::floor(16.0f * fade) != std::floor(16.0f * last);
    else
        update = false;
    if (!update)
        return;
    m_Batcher.BreakBatch(kBatchBreakKeyFlags);
    m_Batcher.SetBuiltinVector(GetBuiltins().lodFade, LODFadeVector(fade), true, true);
    // Moves only when a value is written, so many tiny steps are measured from the last written
    // fade and eventually add up to an update.
    m_Last = fade;
}

void ProbeVolumeData::SetDefault()
{
    texture = TextureID();
    value = 1.0f;
    centre = Vector3f(0.0f, 0.0f, 0.0f);
    // Infinite extents describe a volume without bounds; its minimum, centre minus extents,
    // becomes minus infinity.
    const float infinity = std::numeric_limits<float>::infinity();
    extents = Vector3f(infinity, infinity, infinity);
    worldToObject.SetIdentity();
    mode = 1;
}

ProbeVolumeCache::ProbeVolumeCache(DrawBatcher& batcher)
{
    const Builtins& b = GetBuiltins();
    const ProbeVolumeData defaults;
    const Vector3f min = defaults.centre - defaults.extents;
    batcher.SetBuiltinVector(b.probeVolumeMin, Vector4f(min.x, min.y, min.z, 0.0f), false);
    batcher.SetBuiltinVector(b.probeVolumeSizeInv, Vector4f(1.0f, 1.0f, 1.0f, 0.0f), false);
    batcher.SetBuiltinMatrix(b.probeVolumeWorldToObject, defaults.worldToObject, false);
    // The same parameters SetProbeVolume writes for an unused volume with a nonzero mode and value
    // 1.
    batcher.SetBuiltinVector(b.probeVolumeParams, Vector4f(0.0f, 1.0f, 1.0f, 0.0f), false);
    batcher.SetBuiltinTexture(b.probeVolumeSH, builtintex::GetDefaultTextureID(kTexDim3D), kTexDim3D);
}

void ProbeVolumeCache::Set(DrawBatcher& batcher, const ProbeVolumeArray& volumes, uint16_t index)
{
    // Only the index is compared, so changed contents under the same index are not noticed.
    if (index == m_LastIndex)
        return;
    m_LastIndex = index;
    ProbeVolumeData data;
    // 0xFFFF means no volume, and an index past the end is treated alike: the lookup gets -1 and
    // the volume is marked unused.
    const bool inUse = index != 0xFFFF && index < volumes.GetVolumes().size();
    GetProbeVolumeData(volumes, inUse ? int32_t(index) : -1, data);
    SetProbeVolume(batcher, data, inUse);
}

void SetProbeVolume(DrawBatcher& batcher, const ProbeVolumeData& data, bool inUse)
{
    const Builtins& b = GetBuiltins();
    batcher.BreakBatch(kBatchBreakKeyFlags);
    const Vector3f min = data.centre - data.extents;
    batcher.SetBuiltinVector(b.probeVolumeMin, Vector4f(min.x, min.y, min.z, 0.0f), true);
    const Vector3f& e = data.extents;
    // The test asks for extents longer than about 1e-5. Extents are half sizes, hence 0.5 / e:
    // extents (2, 4, 1) mean a box of 4 by 8 by 2 and give (0.25, 0.125, 0.5), which scales an
    // offset from the minimum to the range 0 to 1.
    const bool sized = inUse && SqrMagnitude(e) > 1e-10f;
    batcher.SetBuiltinVector(
        b.probeVolumeSizeInv,
        sized ? Vector4f(0.5f / e.x, 0.5f / e.y, 0.5f / e.z, 0.0f) : Vector4f(1.0f, 1.0f, 1.0f, 0.0f), true);
    batcher.SetBuiltinMatrix(b.probeVolumeWorldToObject, data.worldToObject, true);
    batcher.SetBuiltinVector(b.probeVolumeParams,
                             Vector4f(inUse ? 1.0f : 0.0f, data.mode != 0 ? 1.0f : 0.0f, data.value, 0.0f), true);
    batcher.SetBuiltinTexture(b.probeVolumeSH, data.texture, kTexDim3D);
}

void SetReflectionProbeVectors(DrawBatcher& batcher, const ReflectionProbeBlend& blend, bool toSheet)
{
    const Builtins& b = GetBuiltins();
    for (int p = 0; p < 2; ++p)
    {
        const ReflectionProbeBlend::Probe& probe = blend.probes[p];
        // Centre (0, 1, 0) with extents (5, 2, 5) gives maximum (5, 3, 5) and minimum (-5, -1,
        // -5).
        const Vector3f max = probe.centre + probe.extents;
        const Vector3f min = probe.centre - probe.extents;
        batcher.SetBuiltinVector(b.specCube[p][0], probe.hdr, toSheet);
        batcher.SetBuiltinVector(b.specCube[p][1], Vector4f(max.x, max.y, max.z, 1.0f), toSheet);
        // The w of the first probe's box minimum carries the blend weight between the two probes;
        // the second probe's w is fixed at 1.
        batcher.SetBuiltinVector(b.specCube[p][2], Vector4f(min.x, min.y, min.z, p == 0 ? blend.weight : 1.0f),
                                 toSheet);
        batcher.SetBuiltinVector(b.specCube[p][3], probe.position, toSheet);
    }
}

void SetReflectionProbes(DrawBatcher& batcher, const ReflectionProbeBlend& blend)
{
    batcher.BreakBatch(kBatchBreakReflectionProbes);
    SetReflectionProbeVectors(batcher, blend, true);
    const Builtins& b = GetBuiltins();
    for (int p = 0; p < 2; ++p)
        batcher.SetBuiltinTexture(b.specCubeTexture[p], blend.probes[p].cubeTexture, kTexDimCUBE);
}

ReflectionProbeCache::ReflectionProbeCache(DrawBatcher& batcher, const ReflectionProbeBlend& defaults)
    : m_Last(defaults)
{
    // The device and m_Last start from the same defaults, so a first Set with an equal blend
    // writes nothing and breaks no batch.
    SetReflectionProbeVectors(batcher, defaults, false);
    const Builtins& b = GetBuiltins();
    for (int p = 0; p < 2; ++p)
        batcher.SetBuiltinTexture(b.specCubeTexture[p], defaults.probes[p].cubeTexture, kTexDimCUBE);
}

void ReflectionProbeCache::Set(DrawBatcher& batcher, const ReflectionProbeBlend& blend)
{
    if (blend == m_Last)
        return;
    m_Last = blend;
    SetReflectionProbes(batcher, blend);
}

bool operator==(const ReflectionProbeBlend& a, const ReflectionProbeBlend& b)
{
    // Covers every value that SetReflectionProbes writes. A field added there must be compared
    // here too, or ReflectionProbeCache would skip its changes.
    if (a.weight != b.weight)
        return false;
    for (int p = 0; p < 2; ++p)
    {
        const ReflectionProbeBlend::Probe& x = a.probes[p];
        const ReflectionProbeBlend::Probe& y = b.probes[p];
        if (x.centre != y.centre || x.extents != y.extents || x.cubeTexture.m_ID != y.cubeTexture.m_ID ||
            x.hdr != y.hdr || x.position != y.position)
            return false;
    }
    return true;
}

void SetSHVectors(DrawBatcher& batcher, const SphericalHarmonicsL2& probe, bool toSheet)
{
    Vector4f vectors[SphericalHarmonicsL2::kShaderVectorCount];
    probe.ToShaderVectors(vectors);
    const Builtins& b = GetBuiltins();
    // The vector count must not exceed the seven entries of Builtins::sh.
    for (int i = 0; i < SphericalHarmonicsL2::kShaderVectorCount; ++i)
        batcher.SetBuiltinVector(b.sh[i], vectors[i], toSheet, true);
}

void SetSH(DrawBatcher& batcher, const SphericalHarmonicsL2& probe)
{
    batcher.BreakBatch(kBatchBreakSH);
    // Asks for room for all the vectors once, ahead of the separate writes.
    batcher.ReserveSheetProperties(SphericalHarmonicsL2::kShaderVectorCount);
    SetSHVectors(batcher, probe, true);
}

SHCache::SHCache(DrawBatcher& batcher)
{
    SetSHVectors(batcher, m_Zero, false);
}

void SHCache::SetOther(DrawBatcher& batcher, const SphericalHarmonicsL2& probe)
{
    // Compares the address, not the contents: passing m_Zero itself twice in a row returns without
    // looking at the coefficients.
    const bool zero = &probe == &m_Zero;
    if (zero && m_LastIsZero)
        return;
    // A bitwise comparison, so 0.0 and -0.0 differ and cost a rewrite, while identical bits never
    // do.
    if (std::memcmp(probe.sh, m_Last.sh, sizeof(probe.sh)) != 0)
    {
        m_Last = probe;
        SetSH(batcher, probe);
    }
    // Updated even if nothing was written: after another probe whose coefficients are all zero
    // bits, passing m_Zero finds equal bits, skips the write and still arms the quick return.
    m_LastIsZero = zero;
}
