#pragma once

#include "Runtime/Core/Allocator/BlockPageAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Graphics/LODGroupManagerInterface.h"
#include "Runtime/Services/Jobs/JobQueue.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;
class Renderer;
class RenderNodeQueue;
class ShaderPropertySheet;
class SharedMaterialData;
struct InstancingLayout;
struct RenderNode;
struct RenderNodeJobData;

// Reference-counted data that render nodes share: a material's shared data
// or a per-item record. Released from any thread.
class RenderNodeSharedData : public ThreadSharedObject<RenderNodeSharedData>
{
public:
    explicit RenderNodeSharedData(MemLabel label) : ThreadSharedObject<RenderNodeSharedData>(label) {}

protected:
    friend class ThreadSharedObject<RenderNodeSharedData>;
    virtual ~RenderNodeSharedData() = default;
};

typedef void (*RenderNodeRenderCallback)(RenderNode* nodes, int32_t nodeIndex, void* drawContext);
typedef void (*RenderNodeCleanupCallback)(RenderNode* nodes, int32_t nodeIndex);
// Cleans up the nodes begin..end-1, which all have the same cleanup callback.
typedef void (*RenderNodeRunCleanupCallback)(RenderNode* nodes, int32_t begin, int32_t end);

// What a node's single draw is handed as its draw context.
struct RenderNodeDrawArgs
{
    uint32_t subMesh;
    uint32_t channelMask;
};
// Draws a run of nodes that share a batching key (index and sub-index per
// entry); dynamic batching allowed when the flag is set. An instanced run
// comes with the pass's instancing layout (null otherwise) and is drawn
// instanced with it.
typedef void (*RenderNodeRenderListCallback)(RenderNode* nodes, const uint32_t* nodeIndices, const uint32_t* subMeshes,
                                             uint32_t count, uint32_t channelMask, bool dynamicBatching,
                                             const InstancingLayout* instancing);

struct StaticBatchInfo
{
    uint16_t firstSubMesh;
    // 0 when the renderer is not statically batched.
    uint16_t subMeshCount;

    static const char* GetTypeString() { return "StaticBatchInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSubMesh, "firstSubMesh");
        transfer.Transfer(subMeshCount, "subMeshCount");
    }
};

// The renderer fields a node carries as one block, in the renderer's order.
struct RenderNodeRendererData
{
    StaticBatchInfo staticBatchInfo;
    uint32_t sortingKey;
    // Sorting-group order in the low 12 bits, the group ID in the high 20.
    uint32_t sortingGroup;
    // One reference held by a node's copy.
    ShaderPropertySheet* customProperties;
    Vector4f lightmapTilingOffset;
    Vector4f lightmapTilingOffsetDynamic;
    uint16_t lightmapIndex;
    uint16_t lightmapIndexDynamic;
    int32_t lastLightProbeTetIndex;
    // The renderer's 24-bit settings word.
    uint32_t settings;
};

// One material of a node: its shared data with a reference held, and the
// material's custom render queue (-1 for the fallback material).
struct RenderNodeMaterial
{
    SharedMaterialData* data;
    int32_t customRenderQueue;
};
static_assert(sizeof(RenderNodeMaterial) == 16);

// The interpolated light-probe sample of a node.
struct RenderNodeProbeSample
{
    Vector4f weights;
    int32_t reserved;
    int32_t tetIndex;
};

// A self-contained draw record made from one visible renderer; the render
// loops sort and draw these without touching the renderer again.
struct RenderNode
{
    // Read back after the fill, before anything else of the node: the draw
    // batcher's per-node type test, then the queue's scan for references
    // (with the renderer block's custom properties at its start). Kept
    // together at the front so that each reads one or two cache lines.
    RenderNodeRenderCallback render;
    RenderNodeRenderListCallback renderList;
    uint32_t batchingKey;
    // The node's type as the draw batcher compares it per node.
    uint32_t batchingFlags;
    RenderNodeCleanupCallback cleanup;
    // Each holds one reference, released with the queue.
    RenderNodeSharedData* sharedMaterialData;
    RenderNodeSharedData** subItems;
    // Null without materials; from the queue's pages.
    RenderNodeMaterial* materials;
    uint32_t subItemCount;
    int32_t materialCount;
    // The renderer's block, copied whole.
    RenderNodeRendererData rendererData;
    // What the forward loop reads per draw, after the fields above.
    uint32_t transformType;
    int32_t layer;
    float lodFade;
    uint16_t lightProbeProxyVolumeIndex;
    uint16_t reflectionProbeIndices[2];
    float reflectionProbeBlend;
    AABB worldAABB;
    // The property sheet's two identification words, 0 without a sheet.
    uint32_t propertySheetHashes[2];

    Matrix4x4f localToWorld;
    Renderer* renderer;
    void* customData;
    Matrix4x4f prevLocalToWorld;
    AABB localAABB;
    RenderNodeProbeSample probeSample;
    // The renderer's instance ID, 0 for renderers that are not components.
    int32_t instanceID;
    BaseRenderer* baseRenderer;
};

// One visible renderer as culling lists it.
struct VisibleRenderer
{
    Renderer* renderer;
    // Low 6 bits: the renderer type.
    uint32_t rendererType;
    // The scene entry's flags (SceneNode): the low 28 bits hold its LOD group
    // index (0: none).
    uint32_t flags;
    int32_t sceneIndex;
    // The LOD levels of its group that list the renderer.
    uint8_t lodMask = 0;
};

// Items with this flag make no node: the scene entry's pending-removal bit,
// above the LOD group index so that no group index reads as it.
constexpr uint32_t kVisibleRendererNoDefaultNode = SceneNode::kPendingRemovalBit;
static_assert((kVisibleRendererNoDefaultNode & SceneNode::kLODGroupIndexMask) == 0);

constexpr int kVisibleRendererListCount = 5;

// The visible renderers of one culling pass, in five lists that are walked
// in order as one range.
struct RenderNodeCullingLists
{
    struct List
    {
        const VisibleRenderer* items;
        size_t count;
    };
    List lists[kVisibleRendererListCount];
    // The camera's LOD selection the items' fades come from; empty without
    // LOD groups.
    LODCameraSelection lod;
};

// The LOD fade of an item's node: 0 unless the item is in a LOD group with
// a level mask that the selection covers.
float ComputeRenderNodeLODFade(const LODCameraSelection& lod, const VisibleRenderer& item);

// The lighting a pass's nodes are made with, copied once per preparation:
// the render settings' rendering ambient probe and the lightmap settings'
// light-probe data.
struct RenderNodeLightingContext
{
    SphericalHarmonicsL2 ambientProbe;
    // Null without light probes.
    const void* lightProbeData = nullptr;
};

// Fills the copy; set by the lighting module (without it the probe is zero).
typedef void (*RenderNodeLightingContextSetup)(RenderNodeLightingContext& context);
void SetRenderNodeLightingContextSetup(RenderNodeLightingContextSetup setup);

// What a job node callback is handed for one run of items of its type.
struct RenderNodeBatchContext
{
    RenderNodeQueue* queue;
    // The preparation's copy, read-only for the jobs.
    const RenderNodeLightingContext* lighting;
    int32_t batchIndex;
    // The items' place in the five lists taken as one range.
    size_t firstItemIndex;
    // Side data of the batch's nodes, from the queue's pages.
    PagedBuffer sideData;
    dynamic_array<uint64_t> deferred;
    // The references that the nodes of HoldRenderNodeReferencesInQueue use,
    // and those nodes' ranges (begin, end pairs, ascending).
    ThreadSharedReferenceList heldReferences{kMemTempJobAlloc};
    dynamic_array<int32_t> heldRanges = dynamic_array<int32_t>(kMemTempJobAlloc);
};

// The nodes begin..end-1 of the batch hold no references of their own: what
// they use was taken into context.heldReferences, which the queue releases
// in place of their cleanups.
void HoldRenderNodeReferencesInQueue(RenderNodeBatchContext& context, int32_t begin, int32_t end);

// Converts what it can of a run of items into nodes from nodeIndex on and
// returns the next node index; items it cannot convert here go to
// DeferRenderNodeToMainThread.
typedef int32_t (*RenderNodeJobCallback)(RenderNodeBatchContext& context, const VisibleRenderer* items, size_t count,
                                         RenderNode* nodes, int32_t nodeIndex, void* preparedData);
// Converts one item on the main thread; returns the next node index.
typedef int32_t (*RenderNodeMainThreadCallback)(RenderNodeQueue& queue, const VisibleRenderer& item, int32_t nodeIndex,
                                                void* preparedData);
typedef void* (*RenderNodePrepareCallback)();
typedef void (*RenderNodeCleanupPreparedCallback)(void* preparedData);

constexpr int kRenderNodeTypeCount = 16;

// Preparation flag: the render manager's projectors add their nodes.
constexpr uint32_t kRenderNodeQueueProjectors = 1u << 0;
// Preparation flag: nodes get their probe data.
constexpr uint32_t kRenderNodeQueueProbes = 1u << 1;

// Fills one entry of the per-type table; an index of 16 or more is reported
// and changes nothing.
void RegisterRenderNodeType(int32_t index, RenderNodeMainThreadCallback mainThread, RenderNodeJobCallback job,
                            RenderNodePrepareCallback prepare, RenderNodeCleanupPreparedCallback cleanup);

// Lets the queue clean up a run of consecutive nodes with the cleanup callback
// in one call to run (which does what cleanup does for each of them); null
// run removes the entry. Four entries at most.
void RegisterRenderNodeRunCleanup(RenderNodeCleanupCallback cleanup, RenderNodeRunCleanupCallback run);

// Puts item (run-relative) on the batch's list for the main thread.
void DeferRenderNodeToMainThread(RenderNodeBatchContext& context, size_t itemInRun);

// Allocates size bytes, 8-byte aligned, from a paged buffer of the queue's
// allocator; a fresh page (of at least 32 KB) when the current one lacks
// room. Inline: every node takes one or two.
void* AllocateRenderNodePagesSlow(RenderNodeQueue& queue, PagedBuffer& pages, size_t size);
inline void* AllocateRenderNodePages(RenderNodeQueue& queue, PagedBuffer& pages, size_t size)
{
    // A buffer without a page has no room either.
    if (size <= PagedBuffer::kDefaultPageSize)
        if (void* p = pages.TryAllocate(uint32_t(size)))
            return p;
    return AllocateRenderNodePagesSlow(queue, pages, size);
}
// The same for side data of the batch's nodes.
inline void* AllocateRenderNodeSideData(RenderNodeBatchContext& context, size_t size)
{
    return AllocateRenderNodePages(*context.queue, context.sideData, size);
}

// The draw records of one culling pass.
class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabel label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    RenderNode* GetNodes() { return m_Nodes.data(); }
    int32_t GetCount() const { return int32_t(m_Nodes.size()); }
    int32_t GetProjectorNodeCount() const { return m_ProjectorNodeCount; }
    void SetProjectorNodeCount(int32_t count) { m_ProjectorNodeCount = count; }
    BlockPageAllocator& GetPageAllocator() { return m_PageAllocator; }
    // The main thread's pages for node records (material lists, per-type data).
    PagedBuffer& GetMainThreadPages() { return m_MainThreadPages; }
    // The flags of the preparation that fills the nodes.
    uint32_t GetPreparationFlags() const { return m_PreparationFlags; }
    void SetPreparationFlags(uint32_t flags) { m_PreparationFlags = flags; }
    // The lighting copy of the preparation that fills the nodes, for the
    // main-thread fillers; null outside a preparation.
    const RenderNodeLightingContext* GetLightingContext() const { return m_Lighting; }
    void SetLightingContext(const RenderNodeLightingContext* lighting) { m_Lighting = lighting; }
    // The LOD selection of the preparation that fills the nodes.
    const LODCameraSelection& GetLODSelection() const { return m_LODSelection; }
    void SetLODSelection(const LODCameraSelection& lod) { m_LODSelection = lod; }

    // Releases the nodes of the previous pass and sets the count to count
    // uninitialised nodes, for the preparation to fill.
    void Reset(size_t count);
    // Within the count given to Reset.
    void SetCount(size_t count) { m_Nodes.resize_uninitialized(count); }
    // count zeroed nodes after the others (no data, no callbacks); the first one's index.
    int32_t AppendBlankNodes(size_t count);

    // Whether any node may hold references or a cleanup callback, noted by
    // the pass that wrote them while they were still in its threads' caches:
    // the next pass then reads the old nodes only when they hold something.
    void NoteHeldReferences() { m_NodesHoldReferences = true; }
    static bool HoldsReferences(const RenderNode* nodes, int32_t begin, int32_t end);
    // Main thread, after the fill: the queue takes over a batch's held
    // references; its ranges name nodes of this queue (ascending, after
    // those of earlier batches).
    void TakeHeldReferences(ThreadSharedReferenceList& references, const dynamic_array<int32_t>& ranges);

private:
    void ReleaseNodes();
    void ReleaseNodeRange(int32_t begin, int32_t end);

    dynamic_array<RenderNode> m_Nodes;
    BlockPageAllocator m_PageAllocator;
    PagedBuffer m_MainThreadPages;
    LODCameraSelection m_LODSelection;
    const RenderNodeLightingContext* m_Lighting = nullptr;
    uint32_t m_PreparationFlags;
    int32_t m_ProjectorNodeCount;
    // References that the nodes in m_HeldRanges use, released with the
    // nodes; their cleanups are not called.
    ThreadSharedReferenceList m_HeldReferences;
    dynamic_array<int32_t> m_HeldRanges;
    bool m_NodesHoldReferences;
};

// Starts converting the visible renderers on the worker threads (inline
// without a job queue), after the fence when one is given. Null when
// nothing is visible.
RenderNodeJobData* PrepareRenderNodeQueue(RenderNodeQueue& queue, const RenderNodeCullingLists& culling, uint32_t flags,
                                          const JobWaitHandle* fence = nullptr);
// Waits, runs the main-thread conversions and frees the job data. True when
// the node count differs from the number of visible items; false for null.
bool FinishRenderNodeQueue(RenderNodeJobData* jobData);
bool PrepareAndFinishRenderNodeQueue(const RenderNodeCullingLists& culling, uint32_t flags, RenderNodeQueue& queue);

// A projector's view of the world.
struct ProjectorParameters
{
    float nearClipPlane;
    float farClipPlane;
    float fieldOfView;
    float aspectRatio;
    bool orthographic;
    float orthographicSize;
};

struct ProjectorMatrices
{
    Matrix4x4f textureProjection;
    Matrix4x4f distance;
    Matrix4x4f clip;
    // Its frustum selects the nodes the projector draws over.
    Matrix4x4f frustum;
};

// worldToLocal: the projector's world-to-local matrix without scale.
ProjectorMatrices ComputeProjectorMatrices(const ProjectorParameters& projector, const Matrix4x4f& worldToLocal);

// What the node queue needs of a projector component.
class Projector
{
public:
    virtual ~Projector() = default;
    virtual ProjectorParameters GetParameters() const = 0;
    // Layers whose renderers the projector leaves alone.
    virtual uint32_t GetIgnoreLayers() const = 0;
    // The projector's own layer, against the camera's culling mask.
    virtual int32_t GetLayer() const = 0;
    virtual Matrix4x4f GetWorldToLocalMatrixNoScale() const = 0;
    // The material's shared data with a reference taken for the caller and
    // the pass count of its shader's first subshader; null when the
    // material does not resolve.
    virtual RenderNodeSharedData* AcquireMaterialData(int32_t& passCount) = 0;
};

// What a projector node carries, on the queue's pages.
struct ProjectorDrawRecord
{
    // One reference, released by the node's cleanup.
    RenderNodeSharedData* materialData;
    ProjectorMatrices matrices;
    Projector* projector;
    int32_t subShaderIndex;
    int32_t passCount;
    // The nodes the projector draws over.
    int32_t nodeCount;
    const int32_t* nodes;
};

// Adds at most one node, at nodeIndex, for the projector drawing over the
// nodes before it; key becomes the node's layer. Whether a node was added.
bool AddProjectorNodes(Projector& projector, int32_t key, RenderNodeQueue& queue, int32_t nodeIndex);

// The projector nodes' render callback; null (they draw nothing) until
// materials can apply their passes.
void SetProjectorNodeRenderCallback(RenderNodeRenderCallback callback);
