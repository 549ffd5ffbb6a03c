#pragma once

#include "Runtime/Camera/RenderLoops/CullRenderData.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GI/DynamicPropertySheet.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuInstancing.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

class GfxDevice;
class ProbeVolumeArray;
class Shader;
class SharedMaterialData;
struct ShaderPassContext;
namespace Tintwork
{
class Pass;
class SubProgram;
} // namespace Tintwork

struct DrawBatchItem
{
    uint32_t nodeIndex;
    uint32_t subMesh;
};

// Batch break causes; only whether a cause is zero changes the drawing.
enum BatchBreakCause : int
{
    kBatchBreakNone = 0,
    kBatchBreakKeyFlags = 1,
    kBatchBreakForced = 2,
    kBatchBreakMaterial = 3,
    kBatchBreakPass = 4,
    kBatchBreakOddNegativeScale = 5,
    kBatchBreakShadowReceiving = 6,
    kBatchBreakLighting = 7,
    kBatchBreakNoInstancing = 13,
    kBatchBreakInstanceData = 14,
    kBatchBreakLightmap = 15,
    kBatchBreakSH = 16,
    kBatchBreakReflectionProbes = 17,
};

// Pass flags of the applied pass.
constexpr uint32_t kDrawPassBatchable = 1u << 0;
constexpr uint32_t kDrawPassSeveral = 1u << 1;
constexpr int kDrawPassBatchingModeShift = 2;
// Instancing flags of the batcher.
constexpr uint32_t kDrawInstancingActive = 1u << 0;
constexpr int kDrawInstancingBitsShift = 2;
constexpr uint32_t kDrawInstancingBits = 3u << kDrawInstancingBitsShift;
constexpr uint32_t kDrawInstancingDataFits = 1u << 4;

// Shader batching modes.
constexpr uint32_t kShaderBatchingAllowed = 0;
constexpr uint32_t kShaderBatchingDisabled = 1;
constexpr uint32_t kShaderBatchingDisabledWhileLODFading = 2;

// The draw helper of one render job: collects per-object overrides, merges
// consecutive nodes that may share a draw, and writes the device's built-in
// values (each change first draws the pending run).
class DrawBatcher
{
public:
    DrawBatcher(GfxDevice& device, void* caller, CullRenderData& data, bool dynamicBatching, bool instancing,
                bool jobsMode);
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    // The pass the next nodes are drawn with: the pass result (the vertex
    // channels its program reads, handed to the draws; -1: nothing applied,
    // and nothing is drawn), whether the record has several passes and the
    // shader's batching mode. The run of the previous pass is drawn first.
    void SetAppliedPass(int32_t result, bool severalPasses, uint32_t batchingMode);
    // Applies one pass of the material for the next nodes, the material's
    // keywords added; a grab pass grabs. Instancing is active when the
    // batcher allows it, the material has instancing variants and the pass
    // an instancing variant: then a node word with bit 1 draws with
    // INSTANCING_ON and the applied programs' instancing layout (set up
    // again only when the programs change). Otherwise INSTANCING_ON is off
    // and PROCEDURAL_INSTANCING_ON follows bit 2 of the word.
    void ApplyShaderPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
                         Tintwork::Pass& pass, uint32_t batchingFlags, bool severalPasses, void* grabRecords);
    void Add(DrawBatchItem item)
    {
        // Most nodes join the run unchanged: tested here without a call. The
        // run's flags word has the batching bit, so an equal node's has it
        // too; m_JoinRender is no node's callback while nodes may not join,
        // nor while the sheet may hold overrides. The loads of one Add bound
        // how many nodes' misses overlap: the sheet is not read here, and the
        // queue's nodes and count are the ones taken when joining began (the
        // queue does not change while its nodes are drawn).
        if (item.nodeIndex < m_JoinCount)
        {
            const RenderNode& node = m_JoinNodes[item.nodeIndex];
            if (node.render == m_JoinRender && node.renderList == m_Batch && node.batchingFlags == m_BatchingFlags)
            {
                PushRun(item);
                return;
            }
        }
        AddNode(item);
    }
    void Flush();
    void BreakBatch(int /*cause*/) { Flush(); }
    // Whether the node's per-object data keeps it out of the pending run
    // when the keys are equal: 0 joins; while instancing 1 when the node's
    // instancing bits differ, 13 when the pass has no instancing layout,
    // 14 when the node's properties cannot share the run's instance data.
    int NeedsNewBatch(const RenderNode& node, uint32_t instancingWord) const;
    void RenderBatch(const DrawBatchItem* items, uint32_t count, int32_t passResult);
    // Applies the pass with the material's keywords (INSTANCING_ON off, the
    // instancing state reset) and the pending overrides, then draws the one
    // node. Nothing is drawn when the pass cannot be applied.
    void ApplyPassAndRender(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
                            Tintwork::Pass& pass, void* grabRecords, const DrawBatchItem& item);
    // Hands the collected overrides to the device and clears the sheet.
    void ApplyPendingOverrides();

    // A built-in in the device's storage (marking it changed) and, with
    // toSheet, in the override sheet; appended without search with append.
    void SetBuiltinVector(int index, const Vector4f& value, bool toSheet, bool append = false);
    void SetBuiltinMatrix(int index, const Matrix4x4f& value, bool toSheet);
    void SetBuiltinTexture(int index, TextureID texture, int32_t dimension);

    GfxDevice& GetDevice() const { return m_Device; }
    // What callers write through it is not seen here: a sheet once handed
    // out is tested on every Add.
    DynamicPropertySheet& GetSheet()
    {
        NoteSheetWrite(kSheetHandedOut);
        return m_Sheet;
    }
    void ReserveSheetProperties(size_t count) { m_Sheet.ReserveProperties(count); }
    int32_t GetPassResult() const { return m_PassResult; }
    uint32_t GetPassFlags() const { return m_PassFlags; }
    size_t GetPendingCount() const { return RunCount(); }
    void* GetCaller() const { return m_Caller; }
    uint32_t GetInstancingFlags() const { return m_InstancingFlags; }
    // The layout of the applied instancing pass; maxInstances 0 when none.
    const InstancingLayout& GetInstancingLayout() const { return m_InstancingLayout; }

private:
    // Add's whole rules: overrides, the node type, the join or a draw alone.
    void AddNode(DrawBatchItem item);
    void ResetInstancing();
    bool SheetIsEmpty() const { return m_Sheet.GetPropertyCount() == 0 && !m_Sheet.HasDynamicEntries(); }
    void NoteSheetWrite(uint32_t kind);
    void ClearSheet();
    // The run as the batch callback takes it: node indices in the first
    // half of one buffer, sub-meshes in the second. The end and its limit
    // are pointers and the halves' distance a ptrdiff_t: the index stores
    // cannot alias them, so a push reads each once.
    void PushRun(DrawBatchItem item)
    {
        if (m_RunEnd == m_RunLimit)
            GrowRun();
        m_RunEnd[0] = item.nodeIndex;
        m_RunEnd[m_RunHalf] = item.subMesh;
        ++m_RunEnd;
    }
    uint32_t RunCount() const { return uint32_t(m_RunEnd - m_RunData); }
    void GrowRun();
    void RenderRun(const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count, int32_t passResult);
    void UpdateJoinsTypedRun();
    bool InstancingActive() const { return (m_InstancingFlags & kDrawInstancingActive) != 0; }
    // Runs are drawn instanced: instancing active and a layout set up.
    bool InstancingDraws() const { return InstancingActive() && m_InstancingLayout.maxInstances != 0; }

    GfxDevice& m_Device;
    DynamicPropertySheet m_Sheet;
    // Zero while the sheet is surely empty: the batcher's own writes set
    // kSheetWritten (gone when it is cleared), GetSheet() kSheetHandedOut.
    // Nodes join in Add only at zero.
    static constexpr uint32_t kSheetWritten = 1u << 0;
    static constexpr uint32_t kSheetHandedOut = 1u << 1;
    uint32_t m_SheetState = 0;
    bool m_DynamicBatching;
    bool m_Instancing;
    bool m_JobsMode;
    CullRenderData& m_Data;
    void* m_Caller;
    dynamic_array<uint32_t> m_RunBuffer;
    uint32_t* m_RunData = nullptr;
    uint32_t* m_RunEnd = nullptr;
    uint32_t* m_RunLimit = nullptr;
    // The capacity: where the sub-meshes start.
    ptrdiff_t m_RunHalf = 0;
    RenderNodeRenderCallback m_Render = nullptr;
    RenderNodeRenderListCallback m_Batch = nullptr;
    uint32_t m_BatchingFlags = 0;
    bool m_HasType = false;
    int32_t m_PassResult = -1;
    uint32_t m_PassFlags = 0;
    // The applied pass lets every node of the current type join: a result,
    // the program bit and batching mode 0.
    bool m_JoinsRun = false;
    // m_Render while m_JoinsRun holds for a type whose flags allow
    // batching and m_SheetState is zero; otherwise a callback no node has.
    RenderNodeRenderCallback m_JoinRender;
    // The queue's nodes and count when m_JoinRender was set; no nodes while
    // it is the marker.
    const RenderNode* m_JoinNodes = nullptr;
    uint32_t m_JoinCount = 0;

    // The instancing state: the layout of the programs it was set up from
    // (the cache), the flags and the run's property and layout keys.
    InstancingLayout m_InstancingLayout;
    Tintwork::SubProgram* m_InstancingPrograms[kShaderStageCount] = {};
    uint32_t m_InstancingFlags = 0;
    uint32_t m_RunPropertyKey = 0;
    uint32_t m_RunLayoutKey = 0;
};

// The per-draw key two consecutive draws compare.
struct DrawBatchKey
{
    const void* materialData;
    const void* shader;
    const void* pass;
    // Bit 15 odd negative scale, bit 18 shadow receiving.
    uint32_t flags;
    uint32_t lightmapIndices;
};
// Inline: every loop asks for each draw.
inline int GetBatchBreakCause(const DrawBatchKey& a, const DrawBatchKey& b)
{
    if (a.materialData != b.materialData)
        return kBatchBreakMaterial;
    if (a.pass != b.pass)
        return kBatchBreakPass;
    if (a.flags != b.flags)
    {
        const uint32_t changed = a.flags ^ b.flags;
        if ((changed & (1u << 15)) != 0)
            return kBatchBreakOddNegativeScale;
        if ((changed & (1u << 18)) != 0)
            return kBatchBreakShadowReceiving;
        return kBatchBreakKeyFlags;
    }
    if (a.lightmapIndices != b.lightmapIndices)
        return kBatchBreakLightmap;
    return kBatchBreakNone;
}

// Equal lights and counts, factors within 1e-6.
bool CompareForwardLightBlocks(const ForwardLightBlock& a, const ForwardLightBlock& b);
// Inline: records without lights share one block, and a factor is close to
// itself unless it is not finite.
inline bool ForwardLightsBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b)
{
    if (&a == &b && a.GetLightCount() == 0)
        return std::isfinite(a.mainLightOcclusion) && std::isfinite(a.lastPixelLightFade) &&
               std::isfinite(a.lastVertexLightFade);
    return CompareForwardLightBlocks(a, b);
}
// The forward loop's comparison: the key's cause, else 7 when the blocks differ.
inline int GetForwardBatchBreakCause(const DrawBatchKey& a, const ForwardLightBlock* blockA, const DrawBatchKey& b,
                                     const ForwardLightBlock* blockB)
{
    const int cause = GetBatchBreakCause(a, b);
    if (cause != kBatchBreakNone)
        return cause;
    if (blockA == nullptr || blockB == nullptr || !ForwardLightsBlocksEqual(*blockA, *blockB))
        return kBatchBreakLighting;
    return kBatchBreakNone;
}

// Per-object values, each set only when it changes.
class LightmapSTCache
{
public:
    explicit LightmapSTCache(DrawBatcher& batcher) : m_Batcher(batcher) {}
    // Inline: most nodes keep the default already in force.
    void Set(const RenderNode& node)
    {
        if (m_DefaultInForce && (!NodeHasLightmap(node) || IsNodeStaticBatched(node)))
            return;
        SetChanged(node);
    }

private:
    void SetChanged(const RenderNode& node);

    DrawBatcher& m_Batcher;
    bool m_DefaultInForce = false;
};
// The node's lightmap scale-offset as a matrix on the device.
void LightmapMatrixFromST(const RenderNode& node, DrawBatcher& batcher);

class LODFadeCache
{
public:
    // Starts from no fade: corva_LODFade is zero on the device.
    explicit LODFadeCache(DrawBatcher& batcher);
    // Inline: a fade equal to the last one set changes nothing outside the
    // instancing arrays.
    void Set(float fade)
    {
        if (fade == m_Last && (m_Batcher.GetInstancingLayout().builtinMask & kInstancingLODFade) == 0)
            return;
        SetChanged(fade);
    }

private:
    void SetChanged(float fade);

    DrawBatcher& m_Batcher;
    float m_Last = 0.0f;
};

// One light-probe proxy volume.
struct ProbeVolumeData
{
    TextureID texture;
    float value = 1.0f;
    Vector3f centre;
    Vector3f extents;
    Matrix4x4f worldToObject;
    uint8_t mode = 1;

    ProbeVolumeData() { SetDefault(); }
    void SetDefault();
};

class ProbeVolumeCache
{
public:
    // Puts the defaults on the device only.
    explicit ProbeVolumeCache(DrawBatcher& batcher);
    uint16_t GetLastIndex() const { return m_LastIndex; }
    // SetProbeVolume with the volume's data (the defaults, not in use, for
    // 0xFFFF or an index past the volumes) when the index changes.
    void Set(DrawBatcher& batcher, const ProbeVolumeArray& volumes, uint16_t index);

private:
    uint16_t m_LastIndex = 0xFFFF;
};
void SetProbeVolume(DrawBatcher& batcher, const ProbeVolumeData& data, bool inUse);

struct ReflectionProbeBlend
{
    struct Probe
    {
        Vector3f centre;
        Vector3f extents;
        TextureID cubeTexture;
        Vector4f hdr;
        Vector4f position;
    };
    Probe probes[2];
    float weight = 1.0f;
};
bool operator==(const ReflectionProbeBlend& a, const ReflectionProbeBlend& b);
// The eight probe vectors on the device and, with toSheet, in the sheet.
void SetReflectionProbeVectors(DrawBatcher& batcher, const ReflectionProbeBlend& blend, bool toSheet);
void SetReflectionProbes(DrawBatcher& batcher, const ReflectionProbeBlend& blend);
class ReflectionProbeCache
{
public:
    // Puts the defaults on the device only.
    ReflectionProbeCache(DrawBatcher& batcher, const ReflectionProbeBlend& defaults);
    const ReflectionProbeBlend& GetLast() const { return m_Last; }
    // SetReflectionProbes when the record differs from the last one set.
    void Set(DrawBatcher& batcher, const ReflectionProbeBlend& blend);

private:
    ReflectionProbeBlend m_Last;
};

// The seven SH vectors (A red, green, blue, B red, green, blue, C) of a
// probe on the device and, with toSheet, appended to the sheet.
void SetSHVectors(DrawBatcher& batcher, const SphericalHarmonicsL2& probe, bool toSheet);
void SetSH(DrawBatcher& batcher, const SphericalHarmonicsL2& probe);
class SHCache
{
public:
    // Puts the zero probe's vectors on the device only.
    explicit SHCache(DrawBatcher& batcher);
    const SphericalHarmonicsL2& GetLast() const { return m_Last; }
    const SphericalHarmonicsL2& GetZero() const { return m_Zero; }
    // SetSH when the probe differs from the one last set.
    void Set(DrawBatcher& batcher, const SphericalHarmonicsL2& probe)
    {
        if (&probe == &m_Zero && m_LastIsZero)
            return;
        SetOther(batcher, probe);
    }

private:
    void SetOther(DrawBatcher& batcher, const SphericalHarmonicsL2& probe);

    SphericalHarmonicsL2 m_Zero;
    SphericalHarmonicsL2 m_Last;
    // The last probe set was GetZero(): passing it again is a compare of
    // addresses.
    bool m_LastIsZero = true;
};
