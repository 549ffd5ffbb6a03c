/*
 * Draws a camera's opaque or transparent objects with forward lighting. On the calling thread,
 * records become pass entries with a light block per record, shadow receivers are gathered on the
 * way, and the entries go to a sort job. While that may still run, shadow maps, ambient, fog and
 * camera events are handled, and the sort's fence is then handed on with the render job function.
 * Render jobs walk ranges of the sorted entries and turn them into batches.
 * ForwardShaderRenderLoop carries the shared state: preparation fills it, and the render jobs read
 * it as const.
 */
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/LightProbeProxyVolume.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/RendererLightLists.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureDecodeValues.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

namespace
{
namespace kw = renderloopkeywords;

// Subshader slots of a shader's best-subshader table.
constexpr int kVertexLitSubShader = 0;
constexpr int kVertexLitLightmappedSubShader = 1;
constexpr int kPixelLitSubShader = 2;
// Marks a record whose subshader is still to be chosen. It is the largest 16-bit value, so it
// cannot be told from a real index of 65535.
constexpr uint32_t kNoSubShader = 0xFFFF;
// Words from this value up all count as one group; SameGroup applies the rule.
constexpr uint32_t kNoSortingGroupWords = 0xFFFFF000u;

// Indices of built-in vector parameters, looked up by name once. A lookup that writes nothing
// leaves -1.
struct Builtins
{
    int lightmapST = -1, dynamicLightmapST = -1, lodFade = -1, worldTransformParams = -1;
    Builtins()
    {
        FindVectorParam("corva_LightmapST", lightmapST);
        FindVectorParam("corva_DynamicLightmapST", dynamicLightmapST);
        FindVectorParam("corva_LODFade", lodFade);
        FindVectorParam("corva_WorldTransformParams", worldTransformParams);
    }
};
const Builtins& GetBuiltins()
{
    // A function-local static is initialised once even when several render jobs get here together,
    // so no job needs to set it up beforehand.
    static const Builtins s_Builtins;
    return s_Builtins;
}

uint32_t TopByte(float value)
{
    // Shares the deferred order's reduction of a distance, so both orders split distances into the
    // same coarse bands.
    return DeferredRecordLess::TopByte(value);
}

int32_t ShaderID(const Shader* shader)
{
    // A null shader sorts as 0. IDs are used rather than addresses so that the order does not
    // depend on where shaders were allocated.
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

// The rules both orders end with: lightmaps, shader, sort word, pass index.
int CompareMaterialRules(const ForwardPassEntry& ea, const ForwardPassEntry& eb, const RenderObjectRecord& ra,
                         const RenderObjectRecord& rb, const RenderNode& na, const RenderNode& nb)
{
    const uint32_t la = GetNodeLightmapIndicesWord(na);
    const uint32_t lb = GetNodeLightmapIndicesWord(nb);
    if (la != lb)
        return la < lb ? -1 : 1;
    // Equal pointers skip the ID lookup. Unequal pointers can still yield equal IDs, for instance
    // null against an ID of 0, and then the later rules decide.
    if (ra.shader != rb.shader)
    {
        const int32_t ia = ShaderID(ra.shader);
        const int32_t ib = ShaderID(rb.shader);
        if (ia != ib)
            return ia < ib ? -1 : 1;
    }
    if (ra.sortWord != rb.sortWord)
        return ra.sortWord < rb.sortWord ? -1 : 1;
    // For two entries of one record the rules above all tie, so this is the one that puts its
    // passes in ascending pass order.
    const uint32_t pa = GetForwardEntryPassIndex(ea.passFlags);
    const uint32_t pb = GetForwardEntryPassIndex(eb.passFlags);
    if (pa != pb)
        return pa < pb ? -1 : 1;
    return 0;
}

bool SameGroup(uint32_t a, uint32_t b)
{
    // Example: 0xFFFFF000 and 0xFFFFFFFF are the same group, while 0xFFFFEFFF and 0xFFFFF000 are
    // not. Below the threshold only equal words match.
    return a == b || (a >= kNoSortingGroupWords && b >= kNoSortingGroupWords);
}
} // namespace

void ClearLightKeywords(ShaderKeywordSet& keywords)
{
    // Touches the light-type keywords alone. Shadow, shadow-mask, lightmap and LOD keywords keep
    // their values and have to be set by their own steps.
    for (int keyword :
         {kw::kSpot, kw::kDirectional, kw::kDirectionalCookie, kw::kPoint, kw::kPointCookie, kw::kVertexLightOn})
        keywords.Set(keyword, false);
}

// --- Pass selection ------------------------------------------------------------------------------------------------

namespace
{
// Inline for the preparation's pass walk; IsForwardPassUsable is its public form.
[[gnu::always_inline]] inline int ForwardPassUsable(uint32_t qualityFlags, uint32_t passFlags, int passType,
                                                    bool lightmapped, bool rgbmLightmaps, bool vertexLitMode,
                                                    bool hasAdditionalLights, const SharedMaterialData& material)
{
    // Tested ahead of the pass type, so a soft-vegetation pass is dropped in both lighting modes
    // when the quality bit is off.
    if ((passFlags & Tintwork::kPassFlagSoftVegetation) != 0 && (qualityFlags & kForwardQualitySoftVegetation) == 0)
        return 0;
    if (vertexLitMode)
    {
        // A range test, so it depends on the order of the pass type enum. Of the three vertex
        // types, the tests below then let exactly one through: Vertex without a lightmap, VertexLM
        // with a plain one, VertexLMRGBM with an RGBM one.
        if (passType < kPassAlways || passType > kPassVertexLMRGBM)
            return 0;
        if (passType == kPassVertex && lightmapped)
            return 0;
        if (passType == kPassVertexLM && (!lightmapped || rgbmLightmaps))
            return 0;
        if (passType == kPassVertexLMRGBM && (!lightmapped || !rgbmLightmaps))
            return 0;
    }
    else
    {
        if (passType != kPassAlways && passType != kPassForwardBase && passType != kPassForwardAdd)
            return 0;
        // An additive pass draws once per additional pixel light, so without such lights its entry
        // would draw nothing.
        if (passType == kPassForwardAdd && !hasAdditionalLights)
            return 0;
    }
    // The type indexes a table here. The tests above have already narrowed it to known types, so
    // this lookup has to stay below them.
    const ShaderTagID tag = shadertag::kPassTypes[passType];
    // Materials disable passes by tag, not by index: one disabled tag removes all passes of that
    // type from the shader.
    for (ShaderTagID disabled : material.disabledPasses)
        if (disabled == tag)
            return 0;
    return 1;
}
} // namespace

int IsForwardPassUsable(uint32_t qualityFlags, uint32_t passFlags, int passType, bool lightmapped, bool rgbmLightmaps,
                        bool vertexLitMode, bool hasAdditionalLights, const SharedMaterialData& material)
{
    return ForwardPassUsable(qualityFlags, passFlags, passType, lightmapped, rgbmLightmaps, vertexLitMode,
                             hasAdditionalLights, material);
}

// --- Orders --------------------------------------------------------------------------------------------------------

bool OpaquePassEntryLess::operator()(const ForwardPassEntry& ea, const ForwardPassEntry& eb) const
{
    const RenderObjectRecord& ra = records[ea.recordIndex];
    const RenderObjectRecord& rb = records[eb.recordIndex];
    // Compared as unsigned: a key of -1 becomes 0xFFFFFFFF and sorts last. The packed sort keys
    // make the same conversion and must stay in step with it.
    if (ra.sortingKey != rb.sortingKey)
        return uint32_t(ra.sortingKey) < uint32_t(rb.sortingKey);
    if (ra.renderQueue != rb.renderQueue)
        return ra.renderQueue < rb.renderQueue;
    // Within one sorting key and queue, the first passes of all objects go ahead of the later
    // passes of any object.
    const bool firstA = (ea.passFlags & kForwardEntryFirst) != 0;
    const bool firstB = (eb.passFlags & kForwardEntryFirst) != 0;
    if (firstA != firstB)
        return firstA;
    const RenderNode& na = nodes[ra.nodeIndex];
    const RenderNode& nb = nodes[rb.nodeIndex];
    // Any result but kNeitherStaticBatched is final. A result of zero also ends here, as a tie,
    // and does not fall through to the rules below.
    const int batched = CompareStaticBatches(ra, rb, na, nb);
    if (batched != kNeitherStaticBatched)
        return batched < 0;
    // Only the coarse band is compared, so objects in the same band are still grouped by lightmap,
    // shader and material below. Comparing the full distance here would leave those rules almost
    // nothing to group.
    if (frontToBack)
    {
        const uint32_t ta = TopByte(ra.sortDistance);
        const uint32_t tb = TopByte(rb.sortDistance);
        if (ta != tb)
            return ta < tb;
    }
    const int material = CompareMaterialRules(ea, eb, ra, rb, na, nb);
    if (material != 0)
        return material < 0;
    // The larger batch word goes first; SortOpaqueEntries stores its complement to get the same
    // result from an ascending compare.
    if (ra.batchWord != rb.batchWord)
        return ra.batchWord > rb.batchWord;
    // The larger value goes first, the reverse of the transparent order. It matters only for
    // entries that all the state rules left tied.
    if (ra.sortDistance != rb.sortDistance)
        return ra.sortDistance > rb.sortDistance;
    const int16_t oa = GetNodeOrderValue(na);
    const int16_t ob = GetNodeOrderValue(nb);
    if (oa != ob)
        return oa > ob;
    // The record index settles what is left, so the result does not depend on whether the sort is
    // stable.
    return ea.recordIndex < eb.recordIndex;
}

bool TransparentPassEntryLess::operator()(const ForwardPassEntry& ea, const ForwardPassEntry& eb) const
{
    const RenderObjectRecord& ra = records[ea.recordIndex];
    const RenderObjectRecord& rb = records[eb.recordIndex];
    if (ra.sortingKey != rb.sortingKey)
        return uint32_t(ra.sortingKey) < uint32_t(rb.sortingKey);
    if (ra.renderQueue != rb.renderQueue)
        return ra.renderQueue < rb.renderQueue;
    // The full distance comes ahead of all state rules because blending depends on draw order:
    // grouping by material first would change the picture, not just the number of state changes.
    if (ra.sortDistance != rb.sortDistance)
        return ra.sortDistance < rb.sortDistance;
    // Two words that both mean "no group" must tie here even when they differ, or ungrouped
    // objects would be ordered by a value without meaning.
    if (!SameGroup(ra.sortingGroupWord, rb.sortingGroupWord))
        return ra.sortingGroupWord < rb.sortingGroupWord;
    const RenderNode& na = nodes[ra.nodeIndex];
    const RenderNode& nb = nodes[rb.nodeIndex];
    const int16_t oa = GetNodeOrderValue(na);
    const int16_t ob = GetNodeOrderValue(nb);
    if (oa != ob)
        return oa < ob;
    // Materials on one node keep the order in which the renderer lists them. When the sort words
    // are equal the rule is skipped and the pass rules below decide.
    if (ra.nodeIndex == rb.nodeIndex && ra.sortWord != rb.sortWord && ra.materialIndex != rb.materialIndex)
        return ra.materialIndex < rb.materialIndex;
    const bool firstA = (ea.passFlags & kForwardEntryFirst) != 0;
    const bool firstB = (eb.passFlags & kForwardEntryFirst) != 0;
    if (firstA != firstB)
        return firstA;
    // In contrast to the opaque order, static batching is looked at only after distance, group and
    // node order have tied, so it cannot disturb the blending order.
    const int batched = CompareStaticBatches(ra, rb, na, nb);
    if (batched != kNeitherStaticBatched)
        return batched < 0;
    const int material = CompareMaterialRules(ea, eb, ra, rb, na, nb);
    if (material != 0)
        return material < 0;
    return ea.recordIndex < eb.recordIndex;
}

bool ForwardOpaqueFrontToBack(int32_t opaqueSortMode, bool hiddenSurfaceRemovalGPU)
{
    // Mode 1 asks for front to back on any GPU. Mode 0 leaves the choice to the hardware, and all
    // other values turn the distance rule off.
    if (opaqueSortMode == 1)
        return true;
    // A GPU that removes hidden surfaces itself gains little from near-first drawing, so mode 0
    // gives false there and the order groups by state instead.
    return opaqueSortMode == 0 && !hiddenSurfaceRemovalGPU;
}

namespace
{
// Arguments of one sort job. ScheduleSort allocates it and SortPassEntriesJob frees it; the loop
// it points to is not owned and must outlive the job.
struct SortJobData
{
    ForwardShaderRenderLoop* loop;
    bool opaque;
    bool frontToBack;
};

// The transparent order's first three rules as integers, read from the
// records once per entry: most comparisons end there.
struct TransparentSortKey
{
    // The sorting key, then the queue with its sign bit flipped.
    uint64_t high;
    // The distance's bits, ordered as the floats (-0 as 0).
    uint32_t distance;
    // The entry's index; the top bit marks a distance that is NaN, which
    // compares only through the whole rule.
    uint32_t entry;
};
// Takes the top bit of the entry field and leaves 31 bits for the index, so each use of the index
// has to mask this bit off.
constexpr uint32_t kTransparentKeyNaN = 0x80000000u;

// Maps a float to an unsigned integer with the same order. Negative values have all bits inverted,
// others get the top bit set. Example: -2 gives 0x3FFFFFFF, -1 gives 0x407FFFFF and 1 gives
// 0xBF800000, ascending as the floats do. NaN has no place in that order, so the callers flag it.
uint32_t OrderedDistanceBits(float distance)
{
    // Looks idle but turns -0 into +0, since the two compare equal. Otherwise they would map to
    // 0x7FFFFFFF and 0x80000000, and the key would separate entries that the float rule ties.
    if (distance == 0.0f)
        distance = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Sorts with the keys, deciding each pair exactly as less does: the result
// is the one sorting the entries with less gives.
void SortTransparentEntries(dynamic_array<ForwardPassEntry>& entries, const TransparentPassEntryLess& less)
{
    const uint32_t count = uint32_t(entries.size());
    dynamic_array<TransparentSortKey> keys(kMemTempAlloc);
    // Left uninitialised because the loop below writes all three fields of each key.
    keys.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderObjectRecord& record = less.records[entries[i].recordIndex];
        // Flipping the sign bit makes the unsigned order match the signed one: -1 becomes 0x7FFF
        // and 0 becomes 0x8000.
        const uint16_t queue = uint16_t(uint16_t(record.renderQueue) ^ 0x8000u);
        // The sorting key fills the upper half and the queue sits below it, so one 64-bit compare
        // settles the first two rules in their right order.
        keys[i].high = uint64_t(uint32_t(record.sortingKey)) << 32 | uint64_t(queue) << 16;
        keys[i].distance = OrderedDistanceBits(record.sortDistance);
        keys[i].entry = i | (std::isnan(record.sortDistance) ? kTransparentKeyNaN : 0u);
    }
    // The sort moves only the keys. The entries stay in place until the copy at the end, so the
    // indices held in the keys remain valid throughout.
    const ForwardPassEntry* source = entries.data();
    auto keyLess = [&less, source](const TransparentSortKey& a, const TransparentSortKey& b)
    {
        if (a.high != b.high)
            return a.high < b.high;
        // Distances decide only when neither is NaN, because the bits of a NaN would impose an
        // order that the float comparison does not have.
        if (a.distance != b.distance && ((a.entry | b.entry) & kTransparentKeyNaN) == 0)
            return a.distance < b.distance;
        // Reached on equal distances or a NaN. The full rule repeats the first comparisons and
        // then goes on to groups, nodes and material.
        return less(source[a.entry & ~kTransparentKeyNaN], source[b.entry & ~kTransparentKeyNaN]);
    };
    sortrecords::Sort(keys.data(), keys.data() + count, ptrdiff_t(count), keyLess);
    // A second array is needed: writing the sorted entries in place would overwrite some that are
    // still to be read.
    dynamic_array<ForwardPassEntry> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = source[keys[i].entry & ~kTransparentKeyNaN];
    std::copy(sorted.begin(), sorted.end(), entries.begin());
}

// The opaque order as five words compared in turn, read from the records
// and nodes once per entry; the sixth rule's tie-break is the record index.
struct OpaqueSortKey
{
    // Earlier rules take higher bits and lower word numbers, so comparing the words in turn as
    // integers gives the same answer as walking the rules.
    uint64_t words[5];
    uint32_t recordIndex;
    // Static batches and NaN distances compare only through the whole rule.
    bool wholeRule;
};

// Sorts entry indices with the keys, deciding each pair exactly as less does:
// the result is the one sorting the entries with less gives.
void SortOpaqueEntries(dynamic_array<ForwardPassEntry>& entries, const OpaquePassEntryLess& less)
{
    const uint32_t count = uint32_t(entries.size());
    dynamic_array<OpaqueSortKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(count);
    dynamic_array<uint32_t> order(kMemTempAlloc);
    order.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ForwardPassEntry& entry = entries[i];
        const RenderObjectRecord& record = less.records[entry.recordIndex];
        // No range test is made here: preparation adds entries only for records whose node it
        // found in the queue.
        const RenderNode& node = less.nodes[record.nodeIndex];
        const bool batched = IsNodeStaticBatched(node);
        const uint16_t queue = uint16_t(uint16_t(record.renderQueue) ^ 0x8000u);
        OpaqueSortKey& key = keys[i];
        // The low two bits hold the first-pass and static-batch rules: 0 is a batched first pass,
        // 1 an unbatched first pass, 2 a batched later pass and 3 an unbatched later pass. Bit 0
        // relies on CompareStaticBatches placing a batched node ahead of an unbatched one.
        key.words[0] = uint64_t(uint32_t(record.sortingKey)) << 32 | uint64_t(queue) << 16 |
                       uint64_t((entry.passFlags & kForwardEntryFirst) != 0 ? 0u : 2u) | (batched ? 0u : 1u);
        // Without front-to-back sorting the upper half is 0 for all entries and ties, which leaves
        // the lightmap word to decide, just as the full rule skips its distance test.
        key.words[1] = uint64_t(less.frontToBack ? TopByte(record.sortDistance) : 0u) << 32 |
                       GetNodeLightmapIndicesWord(node);
        // Instance IDs are signed, so the sign bit is flipped to make a negative ID sort ahead of
        // a positive one in an unsigned compare.
        key.words[2] = uint64_t(uint32_t(ShaderID(record.shader)) ^ 0x80000000u) << 32 | record.sortWord;
        // The batch word is complemented because the full rule wants the larger one first while
        // the words are compared ascending.
        key.words[3] = uint64_t(GetForwardEntryPassIndex(entry.passFlags)) << 32 | ~record.batchWord;
        // First biased to unsigned, then subtracted from 0xFFFF below to reverse it. Example:
        // order 1 becomes 0x8001 and then 0x7FFE, order 0 becomes 0x8000 and then 0x7FFF, so the
        // larger order goes first.
        const uint16_t nodeOrder = uint16_t(uint16_t(GetNodeOrderValue(node)) ^ 0x8000u);
        // The distance is inverted as well, because at this late stage the full rule puts the
        // larger distance first.
        key.words[4] = uint64_t(~OrderedDistanceBits(record.sortDistance)) << 32 | uint32_t(0xFFFFu - nodeOrder);
        key.recordIndex = entry.recordIndex;
        // For these entries the later words may give a wrong answer: the batch comparison is not
        // packed into them, and a NaN has no ordered bits.
        key.wholeRule = batched || std::isnan(record.sortDistance);
        order[i] = i;
    }
    const OpaqueSortKey* keyData = keys.data();
    const ForwardPassEntry* source = entries.data();
    auto indexLess = [&less, keyData, source](uint32_t a, uint32_t b)
    {
        const OpaqueSortKey& ka = keyData[a];
        const OpaqueSortKey& kb = keyData[b];
        // This can decide before wholeRule is looked at, since the word covers only rules that
        // come ahead of the batch comparison and the distances.
        if (ka.words[0] != kb.words[0])
            return ka.words[0] < kb.words[0];
        if (ka.wholeRule || kb.wholeRule)
            return less(source[a], source[b]);
        for (int w = 1; w < 5; ++w)
            if (ka.words[w] != kb.words[w])
                return ka.words[w] < kb.words[w];
        // The last rule of the full order. All passes of a record share this index, but their pass
        // indices already differ in word 3.
        return ka.recordIndex < kb.recordIndex;
    };
    // Sorts 4-byte indices rather than the keys, which take 48 bytes each and would be costly to
    // move.
    sortrecords::Sort(order.data(), order.data() + count, ptrdiff_t(count), indexLess);
    dynamic_array<ForwardPassEntry> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = source[order[i]];
    std::copy(sorted.begin(), sorted.end(), entries.begin());
}

// Runs on a worker, or directly from ScheduleSort when there is no job queue. It rewrites
// loop.passEntries, so nothing else may read or change them until the fence has completed.
void SortPassEntriesJob(void* userData)
{
    SortJobData* job = static_cast<SortJobData*>(userData);
    ForwardShaderRenderLoop& loop = *job->loop;
    dynamic_array<ForwardPassEntry>& entries = loop.passEntries;
    const RenderNode* nodes = loop.context->nodeQueue->GetNodes();
    // Lists of zero or one entry need no sorting, but control must still reach the release of the
    // job data below.
    if (entries.size() >= 2)
    {
        if (job->opaque)
            SortOpaqueEntries(entries, OpaquePassEntryLess{loop.records.data(), nodes, job->frontToBack});
        else
            SortTransparentEntries(entries, TransparentPassEntryLess{loop.records.data(), nodes});
    }
    // Frees what ScheduleSort allocated, under the same label. The struct holds only a pointer and
    // two flags, so no destructor call is needed.
    FreeWithLabel(job, kMemTempJobAlloc);
}

void ScheduleSort(ForwardShaderRenderLoop& loop, JobWaitHandle& fence, bool opaque, bool frontToBack)
{
    // The data comes from the heap because the job can start after this function has returned,
    // when a local would be gone.
    void* memory = AllocateWithLabel(sizeof(SortJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    SortJobData* job = new (memory) SortJobData{&loop, opaque, frontToBack};
    // Without a job system the entries are sorted here: a refused job would
    // leave them unsorted and its data unfreed.
    if (GetJobQueue() == nullptr)
    {
        // Sorts and frees at once. The fence stays as the caller made it.
        SortPassEntriesJob(job);
        return;
    }
    // No dependency is needed because preparation has finished on this thread before the sort is
    // scheduled. The records and nodes must then stay unchanged while the job reads them.
    ScheduleJob(fence, &SortPassEntriesJob, job, kJobScheduleNoDependency);
}
} // namespace

void ScheduleOpaqueSort(ForwardShaderRenderLoop& loop, JobWaitHandle& fence, bool frontToBack)
{
    ScheduleSort(loop, fence, true, frontToBack);
}

void ScheduleTransparentSort(ForwardShaderRenderLoop& loop, JobWaitHandle& fence)
{
    // The front-to-back argument is a filler: the transparent branch of the job does not read it.
    ScheduleSort(loop, fence, false, false);
}

// The jobs cannot resolve objects: a probe whose texture was destroyed
// since the probes were gathered is given the default probe's here.
void CopyForwardReflectionProbes(ForwardShaderRenderLoop& loop)
{
    // Without a probe manager the loop keeps the probe data it was constructed with.
    const ReflectionProbes* probes = GetReflectionProbes();
    if (probes == nullptr)
        return;
    probes->CopySceneData(loop.reflectionProbeBounds, loop.reflectionProbeData, loop.defaultReflectionProbes);
    const ReflectionProbeBlendEntry& fallback = loop.defaultReflectionProbes.entries[0];
    for (ReflectionProbeData& data : loop.reflectionProbeData)
        if (data.textureInstanceID != 0 && PPtr<Texture>(data.textureInstanceID).Resolve() == nullptr)
        {
            // The decode values describe how to read this very texture, so both are replaced
            // together; the default texture with the old values would be decoded wrongly.
            data.textureID = int32_t(fallback.textureID);
            data.hdrDecode = fallback.hdrDecode;
        }
}

// --- Preparation ---------------------------------------------------------------------------------------------------

namespace
{
// The exchange lets exactly one caller see false, even when several threads report together.
// Relaxed order is enough because the flag guards no other data.
void ReportOnce(std::atomic<bool>& reported, const char* message)
{
    if (!reported.exchange(true, std::memory_order_relaxed))
        LogReport(kLogModeWarning, message);
}

// The node's light list when the lists were made for the queue's nodes;
// entries naming no culled light are left out.
void GetNodeLightList(const CameraLoopContext& context, const ActiveLights& lights, uint32_t nodeIndex,
                      dynamic_array<LightListEntry>& out, bool& offscreen)
{
    // Both outputs are reset ahead of the early return. The caller reuses one list for all
    // records, and a node without lights would otherwise inherit those of the node before.
    out.clear();
    offscreen = false;
    const RendererLightLists* lists = context.lightLists;
    // The lists keep one offset more than there are nodes, so 3 nodes need 4 offsets. Any other
    // size means the lists belong to another set of nodes, and the node is treated as unlit by
    // them.
    if (lists == nullptr || lists->offsets.size() != size_t(context.nodeQueue->GetCount()) + 1 ||
        nodeIndex + 1 >= lists->offsets.size())
        return;
    const int32_t count = lists->GetCount(int32_t(nodeIndex));
    const LightListEntry* entries = lists->GetLights(int32_t(nodeIndex));
    offscreen = lists->HasOffscreenLights(int32_t(nodeIndex));
    for (int32_t i = 0; i < count; ++i)
    {
        // Later code uses the index to look into the active lights, so an entry outside them is
        // left out and the rest of the list is kept.
        if (entries[i].lightIndex >= 0 && size_t(entries[i].lightIndex) < lights.size())
        {
            out.push_back(entries[i]);
            continue;
        }
        static std::atomic<bool> s_Reported{false};
        ReportOnce(s_Reported, "A renderer's light list names a light the camera did not cull: drawn without it");
    }
}

bool InShadowRange(const RenderNode& node, const CameraLoopContext& context)
{
    const float distance = context.shadowCullData.shadowDistance;
    // A distance of zero or less turns receiving off for all nodes. Without this test, objects
    // around the camera would still pass through their extents.
    if (distance <= 0.0f)
        return false;
    const Vector3f d = node.worldAABB.GetCenter() - context.shadowCullData.cameraPosition;
    // The extents are added so that an object counts as soon as its bounding sphere touches the
    // range. Example: distance 50 and extents (3, 4, 0) give a reach of 55, so a centre 53 units
    // away still receives.
    const float reach = distance + Magnitude(node.worldAABB.GetExtent());
    return Dot(d, d) <= reach * reach;
}

// What the shadow-mask set-up of a draw reads of its light: culling copied
// the channel, the bake output and the lightmap mode for rendering.
LightShadowMaskInfo ForwardShadowMaskInfo(const ActiveLight& light)
{
    return LightShadowMaskInfo{light.occlusionMaskChannel, (light.bakeOutput & (1u << 3)) != 0,
                               light.lightmappingMode};
}

const SharedLightData* CastingLight(const ActiveLight* visibleLight)
{
    // Yields null for a light without data as well as for one whose shadow type is none, so
    // callers need a single test.
    const SharedLightData* light = GetVisibleLightData(visibleLight);
    return light != nullptr && light->shadows.type != kShadowNone ? light : nullptr;
}

ReflectionProbeBlend ToReflectionProbeBlend(const ReflectionProbeBlendData& data)
{
    ReflectionProbeBlend blend;
    for (int p = 0; p < 2; ++p)
    {
        const ReflectionProbeBlendEntry& entry = data.entries[p];
        ReflectionProbeBlend::Probe& probe = blend.probes[p];
        probe.centre = entry.center;
        probe.extents = entry.extents;
        probe.cubeTexture = TextureID(uint32_t(entry.textureID));
        probe.hdr = entry.hdrDecode;
        // The box projection value travels in w beside the probe's position, so one vector carries
        // both.
        probe.position =
            Vector4f(entry.probePosition.x, entry.probePosition.y, entry.probePosition.z, entry.boxProjection);
    }
    blend.weight = data.blendFactor;
    return blend;
}

// What a node's reflection-probe blend is made from. Consecutive nodes
// that name the same probes with the same weight (and, where a probe
// projects onto the box, the same bounds) blend alike: the blend is not
// made and compared again for them.
struct ForwardProbeInputs
{
    bool Matches(const RenderNode& node) const
    {
        // The weight and bounds are compared as bytes. Values that are equal but stored
        // differently, such as 0 and -0, count as a change, which costs only a repeated fill. The
        // valid flag keeps a first node with indices 0 and 0 from matching the empty state.
        return valid && node.reflectionProbeIndices[0] == indices[0] && node.reflectionProbeIndices[1] == indices[1] &&
               std::memcmp(&node.reflectionProbeBlend, &blend, sizeof(blend)) == 0 &&
               (!readsBounds || std::memcmp(&node.worldAABB, &bounds, sizeof(bounds)) == 0);
    }
    void Remember(const RenderNode& node, const dynamic_array<ReflectionProbeData>& probes)
    {
        valid = true;
        indices[0] = node.reflectionProbeIndices[0];
        indices[1] = node.reflectionProbeIndices[1];
        blend = node.reflectionProbeBlend;
        bounds = node.worldAABB;
        readsBounds = false;
        // Bounds matter only when one of the two probes is box projected. Indices past the probe
        // array name no probe here and are passed over.
        for (uint16_t index : indices)
            if (index < probes.size() && probes[index].boxProjection)
                readsBounds = true;
    }

    bool valid = false;
    bool readsBounds = false;
    uint16_t indices[2] = {};
    float blend = 0.0f;
    AABB bounds;
};

// Runs on the calling thread while the sort job may still be working, so until the fence is handed
// on it touches loop state other than passEntries and records.
void PerformForwardLoop(ForwardShaderRenderLoop& loop, JobWaitHandle& sortFence, bool noDynamicBatching,
                        bool clearCamera, bool opaque, uint32_t flags)
{
    CameraLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();

    RenderForwardShadowMaps(loop, loop.mainShadowLight, flags, passContext);
    // Without lightmap settings: the decode values of no lightmaps.
    Vector4f bakedDecode = GetTextureDecodeValues(0, 0);
    // Both start from the same neutral values, so a scene without lightmap settings still gets
    // defined decode values in the global sheet.
    Vector4f realtimeDecode = bakedDecode;
    if (LightmapSettings* lightmaps = GetLightmapSettings())
    {
        // Acquired only when the loop holds none yet, so a reference already held is not taken a
        // second time.
        if (loop.lightmapData == nullptr)
            loop.lightmapData = lightmaps->AcquireSharedData();
        bakedDecode = lightmaps->GetLightmapDecodeValues();
        realtimeDecode = lightmaps->GetRealtimeLightmapDecodeValues();
    }
    if (ShaderPropertySheet* sheet = GetGlobalShaderProperties())
        SetLightmapDecodeValues(*sheet, bakedDecode, realtimeDecode);
    // Set after the shadow maps, so that the clear and the camera event run with the camera's
    // matrix whatever the shadow step left on the device.
    device.SetViewMatrix(context.sort.worldToCamera);
    if (clearCamera)
        camera.Clear();
    if (RenderSettings* settings = GetRenderSettings())
    {
        settings->SetupAmbient();
        settings->ApplyFog();
        loop.spotCookie = settings->GetSpotCookie();
    }
    ExecuteCameraEvent(camera, opaque ? 10 : 16, passContext, context.commandBufferData);

    const BuildSettings* build = GetBuildSettingsPtr();
    // Dynamic batching needs the build setting, a caller that does not forbid it, and a context
    // that is not jobified. Instancing below is switched on without conditions.
    if (build != nullptr && build->enableDynamicBatching && !noDynamicBatching && passContext.jobifiedRendering == 0)
        loop.flags |= kForwardLoopDynamicBatching;
    loop.flags |= kForwardLoopInstancing;
    loop.attenuation = builtintex::GetAttenuationTexture();
    LightProbeContext lightProbes;
    LightProbeContext::Init(lightProbes, GetLightProbes(), GetRenderSettings());
    loop.sceneHasLightProbes = (lightProbes.flags & LightProbeContext::kHasProbes) != 0;
    // The render jobs create their volume cache under the same flag, so they use the volumes only
    // when this ran.
    if (loop.sceneHasLightProbes)
        loop.probeVolumes.Init(GetProxyVolumeManager());
    // Has to come before the jobs are scheduled: they read the copied probe arrays, and the
    // textures can be resolved only here.
    CopyForwardReflectionProbes(loop);

    // The sort is not waited for in this function; its fence goes along with the render job
    // function. From here on the loop's entries, records and light blocks must no longer change.
    ScheduleForwardRenderJobs(loop, sortFence, opaque, GetCurrentQualitySetting().shadowmaskMode == 0, passContext,
                              &RenderForwardJob);

    // Set again so that the closing camera event sees the camera's matrix and not one left by the
    // draws.
    device.SetViewMatrix(context.sort.worldToCamera);
    ExecuteCameraEvent(camera, opaque ? 11 : 17, passContext, context.commandBufferData);
    // The last use of the loop: neither this function nor RenderForwardLoop touches it afterwards.
    FinishForwardLoop(&loop);
}
} // namespace

ForwardLoopSettings GetForwardLoopSettings(const CameraLoopContext& context, bool opaque)
{
    ForwardShadowService* shadows = GetForwardShadowService();
    const QualitySetting& quality = GetCurrentQualitySetting();
    const BuildSettings* build = GetBuildSettingsPtr();
    ForwardLoopSettings settings;
    settings.vertexLitCamera = context.renderPath == 0;
    // Shadows are set up only for the opaque pass of a pixel-lit camera. The null test has to
    // stand before the call on the service.
    settings.shadows =
        opaque && !settings.vertexLitCamera && shadows != nullptr && shadows->ShadowsEnabledForCamera(context);
    // Tied to the main switch, so additional shadows cannot be on while shadows as a whole are
    // off.
    settings.additionalShadows = settings.shadows && build != nullptr && build->hasLocalLightShadows;
    settings.qualityFlags = GetQualitySoftVegetation() ? kForwardQualitySoftVegetation : 0u;
    // A vertex-lit camera gets no pixel lights whatever the quality level allows.
    settings.pixelLightCount = settings.vertexLitCamera ? 0 : quality.pixelLightCount;
    // The capabilities name no RGBM lightmap support.
    settings.rgbmLightmaps = false;
    return settings;
}

// Fills the light blocks, subshader choices, shadow receivers and pass entries in a single walk
// over the records. Returns the first shadow-casting main light found on a receiver, or null when
// there is none. It must finish before the sort is scheduled, as the sort reads what it writes.
const ActiveLight* PrepareForwardRecords(ForwardShaderRenderLoop& loop, const ForwardLoopSettings& settings)
{
    CameraLoopContext& context = *loop.context;
    const bool shadowsOn = settings.shadows;
    const bool additionalShadows = settings.additionalShadows;
    const bool vertexLitCamera = settings.vertexLitCamera;
    const bool rgbmLightmaps = settings.rgbmLightmaps;
    const uint32_t qualityFlags = settings.qualityFlags;
    // Only capacity is reserved; larger blocks still fit by growing the buffer, which moves it.
    loop.lightBlocks.reserve(loop.records.size() * 168);
    loop.lightBlockOffsets.reserve(loop.records.size());

    SphericalHarmonicsL2 ambient;
    // Inside this if, the name settings means the render settings and hides the function's
    // parameter.
    if (const RenderSettings* settings = GetRenderSettings())
        ambient = settings->GetAmbientProbeForRendering();
    const LightProbes* probes = GetLightProbes();
    const bool sceneHasProbes = probes != nullptr && probes->GetProbeCount() != 0;
    // Stands in when the camera has no active lights, so the code below can use a reference
    // without null tests. It must live as long as that reference.
    const ActiveLights noLights;
    const ActiveLights& lights = context.activeLights != nullptr ? *context.activeLights : noLights;
    // Jobs fill the light lists, so their offsets and entries may be read only after this wait.
    if (context.lightLists != nullptr)
        context.lightLists->WaitForJobs();
    dynamic_array<LightListEntry> lightList(kMemTempAlloc);

    const RenderNode* nodes = context.nodeQueue->GetNodes();
    const int32_t nodeCount = context.nodeQueue->GetCount();
    const bool nodesHaveProbeData = (context.nodeQueue->GetPreparationFlags() & kRenderNodeQueueProbes) != 0;
    const ProxyVolumeManager* volumeManager = GetProxyVolumeManager();
    const ActiveLight* mainShadowLight = nullptr;
    // A record with no lights, no main light to take and no probe lighting
    // gets a block made of its flags and the ambient probe alone: records
    // with the same flags share the first one's.
    const bool mainLightPossible = lights.hasMainLight != 0 && !lights.empty();
    // The flags are 8 bits wide, so -1 matches no record and the first plain record builds a block
    // of its own.
    int32_t sharedBlockFlags = -1;
    uint32_t sharedBlockOffset = 0;
    for (uint32_t i = 0; i < uint32_t(loop.records.size()); ++i)
    {
        RenderObjectRecord& record = loop.records[i];
        // A record whose node lies past the queue gets no passes, but still goes through the light
        // block step so that the offsets stay aligned with the records.
        const RenderNode* node = int32_t(record.nodeIndex) < nodeCount ? &nodes[record.nodeIndex] : nullptr;
        const SharedMaterialData* material =
            node != nullptr && node->materials != nullptr && record.materialIndex < node->materialCount
                ? node->materials[record.materialIndex].data
                : nullptr;
        const Tintwork::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
        // The two highest index values, 0xFFFE and 0xFFFF, mean that no lightmap is selected.
        const bool lightmapped = node != nullptr && node->rendererData.lightmapIndex < 0xFFFE;
        // A lightmapped object already has baked light, so probes are used only without a
        // lightmap, and only if the scene has any.
        const bool probeLit = node != nullptr && !lightmapped && GetNodeLightProbeUsage(*node) != 0 && sceneHasProbes;

        bool vertexLit = vertexLitCamera;
        int32_t subShaderIndex = record.subShaderIndex;
        // A subshader already set on the record is kept; then only the camera decides whether the
        // record is vertex lit.
        if (runtime != nullptr && record.subShaderIndex == kNoSubShader)
        {
            subShaderIndex = runtime->m_BestSubShader[kPixelLitSubShader];
            // Falls back to a vertex-lit slot when the camera demands it or the shader has no
            // pixel-lit subshader. One camera can therefore draw objects of both kinds.
            if (vertexLitCamera || subShaderIndex < 0)
            {
                subShaderIndex =
                    runtime->m_BestSubShader[lightmapped ? kVertexLitLightmappedSubShader : kVertexLitSubShader];
                // Changes the pass filter and the light block for this record alone, so the
                // vertex-lit subshader gets vertex-lit passes and lights.
                vertexLit = true;
            }
            // Written back because the render jobs build their batch key from the record's
            // subshader index.
            if (subShaderIndex >= 0)
                record.subShaderIndex = uint16_t(subShaderIndex);
        }
        const Tintwork::SubShader* subShader =
            runtime != nullptr && subShaderIndex >= 0 && size_t(subShaderIndex) < runtime->GetSubShaderCount()
                ? runtime->GetSubShader(size_t(subShaderIndex))
                : nullptr;

        ForwardLightBlockInputs inputs;
        bool offscreen = false;
        lightList.clear();
        if (node != nullptr)
            GetNodeLightList(context, lights, record.nodeIndex, lightList, offscreen);
        inputs.flags = uint8_t((lightmapped ? kForwardLightmapped : 0) | (vertexLit ? kForwardVertexLitOnly : 0) |
                               (probeLit ? kForwardUseLightProbes : 0));
        // Tells the block builder what the subshader can draw: without an additive pass,
        // additional lights have no pass to be drawn in, and some base passes accept only a
        // directional main light.
        if (!vertexLit && subShader != nullptr)
            inputs.flags |= uint8_t((subShader->m_HasForwardAdd ? 0 : kForwardNoAdditivePass) |
                                    (subShader->m_ForwardBaseDirectionalOnly ? kForwardMainDirectionalOnly : 0));
        inputs.ambientSH = &ambient;
        inputs.pixelLightCount = settings.pixelLightCount;
        // The pointer is non-null here, since probeLit requires that the scene has probes.
        inputs.probes = probeLit ? &probes->GetData() : nullptr;
        const bool plainBlock =
            !mainLightPossible && lightList.empty() && (inputs.flags & kForwardUseLightProbes) == 0;
        // Example: three plain records in a row with flags 0 make one block, and the second and
        // third only store its offset again.
        if (plainBlock && int32_t(inputs.flags) == sharedBlockFlags)
            loop.lightBlockOffsets.push_back(sharedBlockOffset);
        else
        {
            ForwardLightObject object;
            if (node != nullptr)
            {
                object.layer = node->layer;
                object.lightProbeUsage = int32_t(GetNodeLightProbeUsage(*node));
                object.probeAnchor = node->worldAABB.GetCenter();
                object.proxyVolumeLit = node->lightProbeProxyVolumeIndex != kRenderNodeNoProbeVolume;
                object.bounds = node->worldAABB;
                // The node fill sampled the probes at the renderer's anchor; a
                // sample left empty (no probe data when the node was filled) is
                // searched again from the bounds centre.
                const Vector4f& w = node->probeSample.weights;
                // Four conditions must hold: the queue sampled probes, the renderer allows
                // interpolation, a tetrahedron was found and the weights sum above zero. An
                // all-zero sample would otherwise light the object with black.
                object.hasProbeSample = nodesHaveProbeData &&
                                        (node->rendererData.settings & kNoProbeInterpolationBit) == 0 &&
                                        node->probeSample.tetIndex >= 0 && w.x + w.y + w.z + w.w > 0.0f;
                object.probeTetIndex = node->probeSample.tetIndex;
                object.probeWeights = node->probeSample.weights;
                if (object.proxyVolumeLit && volumeManager != nullptr &&
                    node->lightProbeProxyVolumeIndex < volumeManager->GetVolumes().size())
                    object.hasVolumeOcclusion =
                        volumeManager->GetVolumes()[node->lightProbeProxyVolumeIndex]->GetOcclusionAt(
                            node->worldAABB.GetCenter(), object.volumeOcclusion);
            }
            // Offsets, not pointers: appending moves the buffer.
            const uint32_t offset = uint32_t(BuildForwardLightBlock(loop.lightBlocks, lightList.data(),
                                                                    int32_t(lightList.size()), lights, object,
                                                                    offscreen, inputs, 1.0f));
            // Whichever branch is taken, one offset is pushed per record, so offset i belongs to
            // record i. This must happen before the continue below.
            loop.lightBlockOffsets.push_back(offset);
            if (plainBlock)
            {
                // Only the latest plain block is remembered. Records alternating between two sets
                // of flags build a new block each time, which costs memory but gives the same
                // lighting.
                sharedBlockFlags = int32_t(inputs.flags);
                sharedBlockOffset = offset;
            }
        }
        if (node == nullptr || material == nullptr || subShader == nullptr)
            continue;
        // Points into the growing light buffer, so it is valid only until the next record appends
        // its block.
        const ForwardLightBlock& block = loop.GetLightsBlock(i);

        if (shadowsOn && GetNodeReceivesShadows(*node) && InShadowRange(*node, context))
        {
            if (CastingLight(block.mainLight) != nullptr)
            {
                // The first casting main light met on a receiver becomes the loop's main shadow
                // light. Records whose main light differs are entered in the shadow light list
                // instead.
                if (mainShadowLight == nullptr)
                    mainShadowLight = block.mainLight;
                if (block.mainLight == mainShadowLight)
                {
                    const Vector3f min = node->worldAABB.GetMin();
                    const Vector3f max = node->worldAABB.GetMax();
                    // Grows the box around all receivers of the main shadow light.
                    // PrepareForwardRecords only widens it, so its start value must be one that
                    // any receiver replaces.
                    loop.mainShadow.receiverMin = Min(loop.mainShadow.receiverMin, min);
                    loop.mainShadow.receiverMax = Max(loop.mainShadow.receiverMax, max);
                }
                else
                    AddShadowReceiver(node->worldAABB, block.mainLight, context.sort.worldToCamera, loop.shadowLights,
                                      context.shadowCullData.shadowDistance);
            }
            if (additionalShadows && subShader->m_ForwardAddSupportsShadows)
                for (int32_t j = 0; j < block.pixelLightCount; ++j)
                {
                    const ActiveLight* light = block.GetLights()[j];
                    // The main shadow light is passed over, as its receivers are gathered above.
                    if (light != mainShadowLight && light->castsVisibleShadows != 0 && CastingLight(light) != nullptr)
                        AddShadowReceiver(node->worldAABB, light, context.sort.worldToCamera, loop.shadowLights,
                                          context.shadowCullData.shadowDistance);
                }
        }

        const bool hasAdditional = block.pixelLightCount > 0;
        // Each pass is tested once: the usable ones of the first 256 get
        // entries, and any second usable pass marks them several.
        uint8_t usablePasses[256];
        int entryCount = 0;
        int usable = 0;
        // Pass indices take 8 bits in an entry, so later passes are looked at only while fewer
        // than two usable ones are known. Example: with passes 10 and 280 usable, only pass 10
        // gets an entry, yet it is marked as one of several.
        for (int p = 0; p < subShader->GetPassCount() && (p < 256 || usable < 2); ++p)
        {
            const Tintwork::Pass& pass = *subShader->GetPass(p);
            if (ForwardPassUsable(qualityFlags, pass.m_Flags, pass.m_LightMode, lightmapped, rgbmLightmaps, vertexLit,
                                  hasAdditional, *material) == 0)
                continue;
            ++usable;
            if (p < 256)
                usablePasses[entryCount++] = uint8_t(p);
        }
        // Marks the first usable pass, not pass 0: if passes 2 and 5 remain, the entry for pass 2
        // carries the flag.
        bool first = true;
        for (int n = 0; n < entryCount; ++n)
        {
            const int p = usablePasses[n];
            Tintwork::Pass& pass = *subShader->GetPass(p);
            // The pass index fills the low byte and the light mode starts at bit 8. Example: pass
            // 3 with light mode 4 gives 0x403, and the flags are added above that.
            uint32_t passFlags = uint32_t(p) | uint32_t(pass.m_LightMode) << 8;
            if (first)
                passFlags |= kForwardEntryFirst;
            if (usable > 1)
                passFlags |= kForwardEntrySeveralPasses;
            // A grab is needed when the camera has a record for it: the
            // jobs grab through the records, never through the camera.
            if (pass.m_Kind == Tintwork::kPassKindGrab && context.camera != nullptr &&
                GrabPass::PrepareGrab(loop.grabRecordMap, pass, *context.camera))
            {
                passFlags |= kForwardEntryGrab;
                loop.flags |= kForwardLoopGrabPass;
                loop.grabRecords = &loop.grabRecordMap;
            }
            // The render jobs read this flag to turn instancing off for the draw.
            if (lightmapped || probeLit)
                passFlags |= kForwardEntryLightmappedOrProbeLit;
            // Names the record by index, which the sort uses both to reach the record and as its
            // last tie-break.
            loop.passEntries.push_back(ForwardPassEntry{&pass, i, passFlags});
            first = false;
        }
    }

    return mainShadowLight;
}

void RenderForwardLoop(CameraLoopContext& context, const RenderObjectRecordList& list, bool opaque,
                       bool noDynamicBatching, bool clearCamera, uint32_t flags)
{
    // Nothing is allocated yet, so returning here leaves nothing to release.
    if (context.camera == nullptr || context.nodeQueue == nullptr || GetGfxDevice() == nullptr)
        return;
    const ForwardLoopSettings settings = GetForwardLoopSettings(context, opaque);
    // Heap memory under the job label, since the sort and render jobs read the loop through a
    // pointer.
    void* memory = AllocateWithLabel(sizeof(ForwardShaderRenderLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    ForwardShaderRenderLoop& loop = *new (memory) ForwardShaderRenderLoop(context, list);
    loop.shadowProjection = GetCurrentQualitySetting().shadowProjection;
    const ActiveLight* mainShadowLight = PrepareForwardRecords(loop, settings);
    // Must follow preparation, which collects the receivers and shadow lights this reads. The
    // result may differ from the candidate passed in and is the one rendered.
    loop.mainShadowLight = PrepareShadowLights(loop, mainShadowLight, context);
    JobWaitHandle sortFence;
    if (opaque)
        ScheduleOpaqueSort(loop, sortFence,
                           ForwardOpaqueFrontToBack(context.camera->GetOpaqueSortMode(),
                                                    GetGraphicsCaps().hasHiddenSurfaceRemovalGPU));
    else
        ScheduleTransparentSort(loop, sortFence);
    PerformForwardLoop(loop, sortFence, noDynamicBatching, clearCamera, opaque, flags);
}

// --- Render jobs ---------------------------------------------------------------------------------------------------

namespace
{
struct JobKey
{
    DrawBatchKey key;
    // Points into the loop's light buffer. Jobs can hold such pointers because nothing appends to
    // the buffer any more.
    const ForwardLightBlock* block;
};

// The callback nodes up to and including the queue (below it with below).
void RunCallbackNodes(CullRenderData& data, uint32_t& cursor, int32_t queue, bool below, ShaderPassContext& context,
                      JobKey& lastKey)
{
    // Callback nodes are numbered on from the ordinary nodes. With 100 nodes in the queue, cursor
    // 102 is callback node 2; a cursor below 100 runs nothing.
    const uint32_t first = uint32_t(data.nodeQueue.GetCount());
    while (cursor >= first && cursor - first < data.callbackNodes.size())
    {
        const RenderCallbackNode& node = data.callbackNodes[cursor - first];
        // With below set, a node of exactly this queue stops the walk; otherwise it still runs.
        if (below ? node.renderQueue >= queue : node.renderQueue > queue)
            break;
        if (node.kind == 1 && node.callback != nullptr)
        {
            context.keywords.Set(kw::kInstancingOn, false);
            // Forces a fresh set-up for the next draw, since a callback can change device state.
            // The flags of a real key use no bit above 18, so ~0u matches none of them.
            lastKey = JobKey{{nullptr, nullptr, nullptr, ~0u, 0}, nullptr};
            node.callback(data.nodeQueue, int32_t(cursor), context);
        }
        // Moves on for nodes that are not run as well, or the loop would stay on them for good.
        ++cursor;
    }
}

void SkipCallbackNodesBelow(const CullRenderData& data, uint32_t& cursor, int32_t queue)
{
    const uint32_t first = uint32_t(data.nodeQueue.GetCount());
    while (cursor >= first && cursor - first < data.callbackNodes.size() &&
           data.callbackNodes[cursor - first].renderQueue < queue)
        ++cursor;
}

// Entries run in the sort's order, not the nodes': the misses on their records
// and nodes would come one at a time. The record of the entry two strides
// ahead and the per-draw lines of the node one stride ahead are fetched
// early, so that the misses of several draws overlap.
constexpr uint32_t kForwardPrefetchStride = 8;

// The record of pass entry i, or null past the end or for a record out of range.
inline const RenderObjectRecord* ForwardRecordAhead(const ForwardShaderRenderLoop& loop, uint32_t i, uint32_t end)
{
    // Entries near the end of the range have nothing ahead of them; null tells the caller to skip
    // the prefetch.
    if (i >= end)
        return nullptr;
    const uint32_t index = loop.passEntries[i].recordIndex;
    return index < loop.records.size() ? &loop.records[index] : nullptr;
}
} // namespace

// Draws the entries from firstEntry up to, but not including, endEntry. Jobs share the loop as
// const and keep their own cursor, key and caches, so a job must set up its state from scratch and
// cannot rely on what another job applied.
void RenderForwardJob(GfxDeviceAsyncCommand::ArgScratch* scratchBase, void* loopPointer)
{
    ForwardShaderRenderLoopScratch& scratch = *static_cast<ForwardShaderRenderLoopScratch*>(scratchBase);
    const ForwardShaderRenderLoop& loop = *static_cast<const ForwardShaderRenderLoop*>(loopPointer);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : *GetGfxDevice();
    const CameraLoopContext& context = *loop.context;
    CullRenderData& data = *context.cullRenderData;
    ShaderPassContext& passContext = scratch.passContext;
    const Builtins& builtins = GetBuiltins();

    // Saved because additive lights narrow the scissor; it is put back after such lights and again
    // at the end.
    const bool scissorWasOn = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    const RectInt viewport(int32_t(context.renderViewport[0]), int32_t(context.renderViewport[1]),
                           int32_t(context.renderViewport[2]), int32_t(context.renderViewport[3]));
    DrawBatcher batcher(device, &scratch, data, (loop.flags & kForwardLoopDynamicBatching) != 0,
                        (loop.flags & kForwardLoopInstancing) != 0, passContext.jobifiedRendering != 0);
    LightmapSTCache lightmapCache(batcher);
    LODFadeCache lodCache(batcher);
    SHCache shCache(batcher);
    std::optional<ProbeVolumeCache> volumeCache;
    if (loop.sceneHasLightProbes)
        volumeCache.emplace(batcher);
    ReflectionProbeCache reflectionCache(batcher, ToReflectionProbeBlend(loop.defaultReflectionProbes));
    ForwardProbeInputs probeInputs;
    // Scale 1 and offset 0: lightmap coordinates pass through unchanged until a node supplies its
    // own.
    const Vector4f identityST(1.0f, 1.0f, 0.0f, 0.0f);
    batcher.SetBuiltinVector(builtins.lightmapST, identityST, false);
    batcher.SetBuiltinVector(builtins.dynamicLightmapST, identityST, false);
    batcher.SetBuiltinVector(builtins.lodFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), false);

    uint32_t cursor = scratch.callbackNodeCursor;
    int32_t queue = scratch.queueAtStart;
    // Callback nodes of queues below this job's start are left to whoever draws those queues, so
    // they do not run twice.
    SkipCallbackNodesBelow(data, cursor, queue);

    ForwardShadowState shadowState{&passContext, &loop, false};
    JobKey lastKey{{nullptr, nullptr, nullptr, ~0u, 0}, nullptr};
    // Remembers that the last entry drew additive lights, which change the light keywords behind
    // the back of lastKey.
    bool afterForwardAdd = false;
    const RenderNode* nodes = data.nodeQueue.GetNodes();
    const int32_t nodeCount = data.nodeQueue.GetCount();
    const bool hasShadowLights = (loop.flags & kForwardLoopNeedsShadowMap) != 0;
    // Clamped to the entry list, so a range reaching past it draws only what exists.
    const uint32_t end = std::min<uint32_t>(scratch.endEntry, uint32_t(loop.passEntries.size()));
    // Without lightmap settings no lightmap is selected: every shadow mask is white.
    const LightmapSet lightmapSet =
        loop.lightmapData != nullptr ? loop.lightmapData->GetLightmapSet() : LightmapSet{nullptr, 0, nullptr, 0, {}, false};
    const bool shadowMaskMixing = scratch.shadowMaskOff != 0;
    for (uint32_t e = scratch.firstEntry; e < end; ++e)
    {
        // The builtins stay in the loop: a helper that only prefetches is found
        // to have no effect, and its calls are dropped.
        if (const RenderObjectRecord* far = ForwardRecordAhead(loop, e + 2 * kForwardPrefetchStride, end))
            __builtin_prefetch(far);
        if (const RenderObjectRecord* near = ForwardRecordAhead(loop, e + kForwardPrefetchStride, end);
            near != nullptr && nodeCount > 0 && near->nodeIndex < uint32_t(nodeCount))
        {
            // The fields read per draw lie in the node's first 192 bytes.
            const char* ahead = reinterpret_cast<const char*>(&nodes[near->nodeIndex]);
            // Three fetches 64 bytes apart cover the 192 bytes named above.
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
            __builtin_prefetch(ahead + 128);
        }
        const ForwardPassEntry& entry = loop.passEntries[e];
        if (entry.recordIndex >= loop.records.size())
            continue;
        const RenderObjectRecord& record = loop.records[entry.recordIndex];
        if (int32_t(record.nodeIndex) >= nodeCount)
            continue;
        const RenderNode& node = nodes[record.nodeIndex];
        if (node.materials == nullptr || record.materialIndex >= node.materialCount ||
            node.materials[record.materialIndex].data == nullptr)
            continue;
        const SharedMaterialData& material = *node.materials[record.materialIndex].data;

        // Entering a higher queue is the moment for callback nodes. Example: going from queue 2000
        // to 2450, a node at 2100 runs between the two, and one at 2450 runs ahead of the entries
        // of that queue.
        if (record.renderQueue > queue)
        {
            // Pending draws belong to the lower queue and must reach the device before any
            // callback does.
            batcher.Flush();
            if (context.skipCallbackNodes == 0)
                RunCallbackNodes(data, cursor, record.renderQueue, false, passContext, lastKey);
            queue = record.renderQueue;
        }

        uint32_t batchingFlags = node.batchingFlags;
        // Works on a copy of the node's flags, so the shared node is not written. Lightmapped and
        // probe-lit draws are kept out of instancing.
        if ((entry.passFlags & kForwardEntryLightmappedOrProbeLit) != 0)
            batchingFlags &= ~kRenderNodeInstancingBit;

        const int passType = GetForwardEntryPassType(entry.passFlags);
        const bool receives = hasShadowLights && GetNodeReceivesShadows(node) && InShadowRange(node, context);
        // Packs what forces a new set-up: the subshader in bits 0 to 14, odd negative scale in 15,
        // LOD fade in 16 and 17, shadow receiving in 18. Example: subshader 1, mirrored and
        // receiving shadows, gives 0x48001.
        uint32_t keyFlags = uint32_t(record.subShaderIndex) & 0x7FFFu;
        if ((node.transformType & kTransformOddNegativeScale) != 0)
            keyFlags |= 1u << 15;
        if (node.lodFade != 0.0f)
            keyFlags |= 1u << 16;
        // A fade of 0.5 sets bit 16 alone and -0.5 sets bits 16 and 17, so the two fade modes do
        // not share a key although both are non-zero.
        if (node.lodFade < 0.0f)
            keyFlags |= 1u << 17;
        if (receives)
            keyFlags |= 1u << 18;
        const JobKey key{{&material, record.shader, entry.pass, keyFlags, GetNodeLightmapIndicesWord(node)},
                         &loop.GetLightsBlock(entry.recordIndex)};
        // The entry after an additive pass starts anew even when its key equals lastKey, because
        // the lights drawn in between have replaced the light keywords.
        bool newState;
        if (passType == kPassForwardAdd || afterForwardAdd)
            newState = true;
        else
            newState = GetForwardBatchBreakCause(lastKey.key, lastKey.block, key.key, key.block) != kBatchBreakNone ||
                       batcher.NeedsNewBatch(node, batchingFlags) != kBatchBreakNone;
        afterForwardAdd = passType == kPassForwardAdd;

        if (newState)
        {
            // The draws already collected rely on the old keywords and vectors, so they go out
            // before any of these change.
            batcher.Flush();
            lastKey = key;
            // The sign of the fade selects the mode: positive for cross-fade, negative for
            // percentage, and zero turns both off.
            passContext.keywords.Set(kw::kLODFadeCrossfade, node.lodFade > 0.0f);
            passContext.keywords.Set(kw::kLODFadePercentage, node.lodFade < 0.0f);
            // The sign in w tells shaders about mirrored transforms. It is read back from key bit
            // 15, so the key and the vector cannot disagree.
            batcher.SetBuiltinVector(builtins.worldTransformParams,
                                     Vector4f(0.0f, 0.0f, 0.0f, (keyFlags & 1u << 15) != 0 ? -1.0f : 1.0f), false);
        }
        // The per-object values from here on are offered for every entry, not just with new state,
        // because they can differ between draws that share a key.
        lightmapCache.Set(node);
        if (passType == kPassVertexLM || passType == kPassVertexLMRGBM)
            LightmapMatrixFromST(node, batcher);
        lodCache.Set(node.lodFade);
        // Ambient and probe light is added in the base pass only. Other pass types get zero, or
        // additive passes would count it again for each light.
        shCache.Set(batcher, passType == kPassForwardBase ? key.block->sh : shCache.GetZero());
        if (volumeCache)
            volumeCache->Set(batcher, loop.probeVolumes, node.lightProbeProxyVolumeIndex);
        if (!probeInputs.Matches(node))
        {
            ReflectionProbeBlendData probeBlend;
            FillReflectionProbeBlendData(loop.reflectionProbeBounds, loop.reflectionProbeData,
                                         loop.defaultReflectionProbes, node.worldAABB, node.reflectionProbeIndices,
                                         node.reflectionProbeBlend, probeBlend);
            reflectionCache.Set(batcher, ToReflectionProbeBlend(probeBlend));
            // Remembered after the fill, so a following node with the same inputs skips both the
            // fill and the cache.
            probeInputs.Remember(node, loop.reflectionProbeData);
        }

        const ForwardLightBlock& block = *key.block;
        const DrawBatchItem item{record.nodeIndex, record.subMeshIndex};
        Shader* shader = record.shader;
        const bool several = (entry.passFlags & kForwardEntrySeveralPasses) != 0;
        const ForwardLightTarget target{&device, GetGlobalShaderProperties()};
        if (passType == kPassForwardAdd)
        {
            const int32_t count = block.pixelLightCount;
            for (int32_t j = 0; j < count; ++j)
            {
                const ActiveLight* light = block.GetLights()[j];
                // Skipped lights still count for j, so the fade below stays with the last slot.
                if (light == nullptr || light->lightData == nullptr)
                    continue;
                // Only the last pixel light is faded, the others use their occlusion alone.
                // Example: of 4 lights, the one at index 3 with occlusion 0.8 and fade 0.25 gets a
                // factor of 0.2.
                const float factor = block.GetOcclusion()[j] * (j == count - 1 ? block.lastPixelLightFade : 1.0f);
                SetupForwardAddLight(*light, passContext.keywords, target, loop.spotCookie, loop.attenuation, factor);
                SetupLightShadowMask(device, shadowMaskMixing, ForwardShadowMaskInfo(*light), lightmapSet,
                                     node.rendererData.lightmapIndex, passContext.keywords);
                // A directional light reaches the whole view, so only other types limit drawing to
                // their screen rectangle.
                const bool directional = light->type == kLightDirectional;
                if (!directional)
                    SetLightScissorRect(light->screenRects, light->stereo != 0, viewport, true, device);
                ApplyForwardLightShadows(shadowState, light, receives, device);
                // Drawn at once instead of being collected, since keywords, scissor and shadows
                // change again with the next light.
                batcher.ApplyPassAndRender(passContext, material, shader, *entry.pass, loop.grabRecords, item);
                if (!directional)
                    EnableLightScissor(scissorWasOn, savedScissor, device);
            }
            // The object has been drawn once per light by now; going on to Add would draw it
            // again.
            continue;
        }
        if (newState)
        {
            if (passType >= kPassVertex && passType <= kPassVertexLMRGBM)
            {
                Matrix4x4f identity;
                identity.SetIdentity();
                // Keeps a world matrix left by an earlier draw from being in force while the
                // vertex lights are set.
                device.SetWorldMatrix(identity);
                SetupVertexLitLights(block, passContext.keywords, device);
            }
            else if (passType == kPassForwardBase)
            {
                SetupForwardBaseLights(block, passContext.keywords, target, loop.spotCookie, loop.attenuation);
                ApplyForwardLightShadows(shadowState, block.mainLight, receives, device);
                // Without a main light the shadow-mask keyword is cleared by hand; otherwise it
                // would keep the value an earlier object's light gave it.
                if (block.mainLight != nullptr)
                    SetupLightShadowMask(device, shadowMaskMixing, ForwardShadowMaskInfo(*block.mainLight),
                                         lightmapSet, node.rendererData.lightmapIndex, passContext.keywords);
                else
                    passContext.keywords.Set(kw::kShadowsShadowmask, false);
            }
            else
                ClearLightKeywords(passContext.keywords);
            // Lightmap keywords are set before the pass is applied, since the keywords in force
            // then select the shader variant.
            if (loop.lightmapData != nullptr)
                SetupRendererLightmaps(device, loop.lightmapData->GetLightmapSet(), node.rendererData.lightmapIndex,
                                       node.rendererData.lightmapIndexDynamic, passContext.keywords);
            batcher.ApplyShaderPass(passContext, material, shader, *entry.pass, batchingFlags, several,
                                    loop.grabRecords);
        }
        // Entries without new state reach this line with the previous pass still applied, which is
        // what lets them join the running batch.
        batcher.Add(item);
    }

    // The last batch has no later state change to push it out, so it is flushed before the state
    // below is restored.
    batcher.Flush();
    passContext.keywords.Set(kw::kInstancingOn, false);
    // Shadow keywords are reset only if a draw of this job switched shadows on.
    if (shadowState.active)
        ResetShadowKeywords(passContext.keywords);
    EnableLightScissor(scissorWasOn, savedScissor, device);

    // Only the last job runs the remaining callback nodes; others stop at their own range. Nodes
    // at queueEnd itself are left alone, as the walk ends below it.
    if (scratch.lastJob != 0 && context.skipCallbackNodes == 0)
    {
        SkipCallbackNodesBelow(data, cursor, queue);
        // No draws follow, so the key that the callbacks reset is thrown away.
        JobKey unused{};
        RunCallbackNodes(data, cursor, scratch.queueEnd, true, passContext, unused);
    }
}

// --- Installation --------------------------------------------------------------------------------------------------

namespace
{
void ForwardHook(CameraLoopContext& context, const RenderObjectRecordList& records, bool opaque, bool dynamicBatching,
                 bool clear, uint32_t flags)
{
    // The hook says whether dynamic batching is wanted while the loop takes the opposite flag,
    // hence the negation.
    RenderForwardLoop(context, records, opaque, !dynamicBatching, clear, flags);
}
} // namespace

void InstallForwardShaderRenderLoop()
{
    // Reads the current hooks and changes one of them, so the others stay installed. Setting a
    // freshly made struct would drop them.
    RenderLoopHooks hooks = GetRenderLoopHooks();
    hooks.forward = &ForwardHook;
    SetRenderLoopHooks(hooks);
}
