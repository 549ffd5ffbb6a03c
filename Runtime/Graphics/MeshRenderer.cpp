/*
 * Keeps mesh renderers' cached mesh pointers and local bounds current, writes their transforms in
 * jobs, and turns visible renderers into render nodes that it later draws and releases. Class
 * initialization hooks these functions into the message handler, the render-node registry and the
 * renderer update manager. A mesh renderer's node is filled on a job thread when its meshes are
 * uploaded and its materials are ready, and otherwise on the main thread. Both ways end in
 * WriteMeshNode, which stores a MeshRenderingData record and the draw callbacks; drawing then
 * works from the node and that record instead of the renderer.
 */
#include "Runtime/Graphics/MeshRenderer.h"

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformSpace.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshNodeBatching.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderingData.h"
#include "Runtime/Graphics/RenderNodeInstancing.h"
#include "Runtime/Graphics/RendererNodeBase.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <new>

namespace
{
// The renderer's component of the transform's game object, or null.
MeshRenderer* MeshRendererOf(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
}

// What the transform write reads and writes of a renderer.
void PrefetchRendererWrite(MeshRenderer& renderer)
{
    const char* info = reinterpret_cast<const char*>(&renderer.GetCachedTransformInfo());
    __builtin_prefetch(info, 1);
    __builtin_prefetch(info + 64, 1);
    __builtin_prefetch(info + 128, 1);
    // Aims at the struct's last byte, so that its tail line is fetched too when the struct
    // straddles a cache-line boundary.
    __builtin_prefetch(info + sizeof(TransformInfo) - 1, 1);
}

// Finds the MeshRenderer behind each transform access and writes its world matrix and transform
// type. The look-ahead distances stagger one chain of loads: item 8 has its slot prefetched at i =
// 0, its transform at i = 4 and its game object at i = 6, and is resolved to a renderer at i = 7,
// one step before it is written.
void UpdateMeshRendererTransforms(void* jobData, uint32_t, const TransformAccess* transforms, uint32_t count)
{
    const RendererUpdateJobData& data = *static_cast<const RendererUpdateJobData*>(jobData);
    MeshRenderer* next = count > 0 ? MeshRendererOf(transforms[0].hierarchy->transforms[transforms[0].index]) : nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each renderer is a chain of misses (transform slot, transform, game
        // object): the links of the ones ahead are loaded in stages.
        if (i + 8 < count)
        {
            const TransformAccess& ahead = transforms[i + 8];
            __builtin_prefetch(&ahead.hierarchy->transforms[ahead.index]);
            __builtin_prefetch(&ahead.hierarchy->localTransforms[ahead.index]);
        }
        if (i + 4 < count)
            __builtin_prefetch(transforms[i + 4].hierarchy->transforms[transforms[i + 4].index]);
        if (i + 2 < count)
            __builtin_prefetch(transforms[i + 2].hierarchy->transforms[transforms[i + 2].index]->GetGameObjectPtr());
        // The next renderer is found one step early, and the lines this one
        // writes of it are on their way while this one is written.
        MeshRenderer* renderer = next;
        if (i + 1 < count)
        {
            next = MeshRendererOf(transforms[i + 1].hierarchy->transforms[transforms[i + 1].index]);
            if (next != nullptr)
                PrefetchRendererWrite(*next);
        }
        if (renderer == nullptr)
            continue;
        TransformAccess access = transforms[i];
        if (renderer->IsStaticBatched())
        {
            // Batch root or identity transform: the geometry is already in world space.
            Transform* effective = renderer->GetEffectiveTransformInMemory();
            // Without an effective transform in memory there is no matrix to read, so the renderer
            // keeps the one it has.
            if (effective == nullptr || effective->GetHierarchy() == nullptr)
                continue;
            access = effective->GetTransformAccess();
        }
        const int32_t index = int32_t(access.index);
        // The renderer written is still the one found from the job's transform; for a static batch
        // only the source of the matrix was exchanged above.
        WriteRendererTransform(*renderer, renderer->GetSceneHandle(), renderer->GetScene(), data,
                               GetLocalToWorldMatrix(*access.hierarchy, index),
                               GetWorldTransformType(*access.hierarchy, index));
    }
}

// Bit 29 of the scene entry, which the item carries: the entry makes no node.
bool EntryMakesNoNode(const VisibleRenderer& item)
{
    return (item.flags & kVisibleRendererNoDefaultNode) != 0;
}

// A modified mesh is still the same object, so the cached pointer and the user link stand and only
// the bounds are read again.
void OnMeshChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshRenderer*>(receiver)->UpdateLocalAABB();
}

void OnMeshDeleted(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

void InitializeMeshRendererClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterCallback(MeshRenderer::GetTypeStatic(), kOnDidModifyMeshBounds, &OnMeshChanged, nullptr);
    handler.RegisterCallback(MeshRenderer::GetTypeStatic(), kOnDidModifyMesh, &OnMeshChanged, nullptr);
    handler.RegisterCallback(MeshRenderer::GetTypeStatic(), kOnDidModifyMeshDelete, &OnMeshDeleted, nullptr);
}

// What the primitive factory asks of the mesh and material code: the
// filter's mesh, a material slot (made when the renderer has too few) and
// the engine's default material.
const PrimitiveModuleCalls kPrimitiveCalls = {
    [](Corva::Component& meshFilter, int32_t mesh) { static_cast<MeshFilter&>(meshFilter).SetSharedMesh(mesh); },
    [](Corva::Component& component, int32_t material, int32_t index)
    {
        Renderer& renderer = static_cast<Renderer&>(component);
        // Grows the list before writing: a renderer with one material that is asked for index 2
        // first gets three slots. An index inside the list leaves the count alone.
        if (index >= renderer.GetMaterialCount())
            renderer.SetMaterialCount(index + 1);
        renderer.SetMaterial(material, index);
    },
    []() -> Object* { return Material::GetDefaultMaterial(); },
};

// Takes back the primitive calls, the node type and the transform job that
// InitializeMeshRendererClassAll registered, so those registries keep no pointers to functions
// here. The run cleanup is registered again under the same per-node function, this time with a
// null run version.
void CleanupMeshRendererClass()
{
    SetPrimitiveModuleCalls(nullptr);
    RegisterRenderNodeType(kRendererTypeMesh, nullptr, nullptr, nullptr, nullptr);
    RegisterRenderNodeRunCleanup(&ReleaseMeshRenderNode, nullptr);
    if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
        manager->UnregisterType(kRendererTypeMesh);
}

// Relinks a user node from the cached mesh to a newly resolved one.
bool RelinkCachedMesh(Mesh*& cached, ListNode<Object>& node, Mesh* resolved)
{
    if (resolved == cached)
        return false;
    cached = resolved;
    // A list node sits in one list at a time, so it leaves the old mesh's users before it joins
    // the new mesh's. When the new mesh is null it stays unlinked.
    node.RemoveFromList();
    if (resolved != nullptr)
        resolved->AddUser(node);
    return true;
}
} // namespace

// Beside its one caller, the node jobs, so that it inlines there.
[[gnu::always_inline]] inline void MeshRenderingData::Init(const Mesh& mesh, const Mesh* additionalStreams,
                                                           int32_t instanceID, MeshRenderingReferenceAdders& references)
{
    // The meshes' own records: taking a reference does not change them.
    if (&mesh == references.mesh)
    {
        // The node before this one used the same mesh, so the records last taken are the right
        // ones and are counted once more without reading the mesh.
        sharedMeshData = references.meshData.TakeAgain();
        meshBuffers = references.meshBuffers.TakeAgain();
    }
    else
    {
        sharedMeshData = references.meshData.Take(const_cast<SharedMeshData*>(&mesh.GetSharedMeshData()));
        meshBuffers = references.meshBuffers.Take(const_cast<MeshBuffers*>(&mesh.GetMeshBuffersRecord()));
        // Set only after both takes, so that a later Init with this mesh may rely on the adders
        // holding its two records.
        references.mesh = &mesh;
    }
    if (additionalStreams != nullptr)
    {
        additionalSharedMeshData =
            references.additionalMeshData.Take(const_cast<SharedMeshData*>(&additionalStreams->GetSharedMeshData()));
        additionalMeshBuffers =
            references.additionalMeshBuffers.Take(const_cast<MeshBuffers*>(&additionalStreams->GetMeshBuffersRecord()));
    }
    else
    {
        // The record lies in raw block memory, so absent streams must be written as null. The node
        // batching reads additionalSharedMeshData as its test for additional streams.
        additionalSharedMeshData = nullptr;
        additionalMeshBuffers = nullptr;
    }
    rendererInstanceID = instanceID;
    extraBuffers[0] = nullptr;
    extraBuffers[1] = nullptr;
}

// The job's side block: the mesh record, then the material list.
static_assert(sizeof(MeshRenderingData) % alignof(RenderNodeMaterial) == 0);

// The type-1 node preparation of the render-node registry.
struct MeshRendererNodePreparation
{
    // The mesh record and draw callbacks of a node; references through the
    // run's adders when given.
    [[gnu::always_inline]] static void WriteMeshNode(MeshRenderer& renderer, RenderNode& node, void* meshData,
                                                     MeshRenderingReferenceAdders* references)
    {
        // DrawMeshNodesBatched passes this key on as the node's staticBatchId, so nodes of one
        // mesh carry equal values there.
        node.batchingKey = renderer.m_CachedMesh->GetMeshID();
        // Init writes every field.
        MeshRenderingData* data = new (meshData) MeshRenderingData;
        // The job path passes its run's adders, which gather the references per shared object. The
        // main-thread path passes none and uses the Init overload without them.
        if (references != nullptr)
            data->Init(*renderer.m_CachedMesh, renderer.m_CachedAdditionalStreams, renderer.GetInstanceID(),
                       *references);
        else
            data->Init(*renderer.m_CachedMesh, renderer.m_CachedAdditionalStreams, renderer.GetInstanceID());
        node.customData = data;
        // Bit 0 is set on all mesh nodes, bit 1 only on those outside a static batch: a
        // subMeshCount of 0 gives 3, a subMeshCount of 2 gives 1.
        node.batchingFlags = 1u | (renderer.m_Data.staticBatchInfo.subMeshCount == 0 ? 2u : 0u);
        node.render = &DrawMeshRenderNode;
        node.renderList = &DrawMeshRenderNodeList;
        // This pointer is also the key under which Register names the run version of the cleanup,
        // so the two places must keep using the same function.
        node.cleanup = &ReleaseMeshRenderNode;
    }

    // What the probe step reads besides the renderer: the reflection probes
    // when any has bounds, the light probes.
    struct ProbeInputs
    {
        const ReflectionProbes* reflection = nullptr;
        const LightProbeData* light = nullptr;
    };

    // Job threads: never loads or uploads; dirty meshes and unready materials
    // go to the main thread.
    static int32_t Job(RenderNodeBatchContext& context, const VisibleRenderer* items, size_t count, RenderNode* nodes,
                       int32_t nodeIndex, void* prepared)
    {
        // This is what Prepare returned, and it is null when there is no default material. The
        // jobs borrow it; Cleanup gives its reference back.
        SharedMaterialData* fallback = static_cast<SharedMaterialData*>(prepared);
        // Without the probe flag the global probe data is not even looked up, and the loop variant
        // has the probe steps compiled out.
        if ((context.queue->GetPreparationFlags() & kRenderNodeQueueProbes) == 0)
            return FillRun<false, false, false>(context, items, count, nodes, nodeIndex, fallback, ProbeInputs{});
        // The probe inputs are the run's: the loop is chosen by which exist.
        const ProbeInputs probes = {ReflectionProbesWithBounds(GetReflectionProbes()),
                                    PreparationLightProbes(context.lighting)};
        if (probes.reflection != nullptr)
            return probes.light != nullptr
                       ? FillRun<true, true, true>(context, items, count, nodes, nodeIndex, fallback, probes)
                       : FillRun<true, true, false>(context, items, count, nodes, nodeIndex, fallback, probes);
        return probes.light != nullptr
                   ? FillRun<true, false, true>(context, items, count, nodes, nodeIndex, fallback, probes)
                   : FillRun<true, false, false>(context, items, count, nodes, nodeIndex, fallback, probes);
    }

    // Appends a node for each item that can be drawn from a job and returns the index after the
    // last one. The index advances only when a node is complete, so a skipped or deferred item
    // leaves no gap and the next item overwrites its slot. With items A, B, C, a start index of 10
    // and a dirty mesh on B, A gets node 10, C gets node 11, the result is 12, and position 1 goes
    // to the main thread.
    template <bool kProbes, bool kReflectionProbes, bool kLightProbes>
    static int32_t FillRun(RenderNodeBatchContext& context, const VisibleRenderer* items, size_t count,
                           RenderNode* nodes, int32_t nodeIndex, SharedMaterialData* fallback,
                           const ProbeInputs& probes)
    {
        // The run's nodes mostly share their mesh and default material: their
        // references are added once per shared object, when the run is done,
        // and handed to the queue, which releases them without reading the
        // nodes again.
        const int32_t firstNode = nodeIndex;
        RenderNodeMaterialReferenceAdders materialReferences;
        materialReferences.HandTo(&context.heldReferences);
        MeshRenderingReferenceAdders meshReferences;
        meshReferences.HandTo(&context.heldReferences);
        ThreadSharedReferenceAdder<ShaderPropertySheet> sheets(&context.heldReferences);
        for (size_t i = 0; i < count; ++i)
        {
            Renderer* base = items[i].renderer;
            if (base == nullptr)
                continue;
            if (!base->Is<MeshRenderer>())
            {
                // A type-1 renderer of another class fills its own node there.
                DeferRenderNodeToMainThread(context, i);
                continue;
            }
            MeshRenderer& renderer = static_cast<MeshRenderer&>(*base);
            // These items are dropped rather than deferred, because MainThread makes no node for
            // them either.
            if (EntryMakesNoNode(items[i]) || renderer.m_CachedMesh == nullptr)
                continue;
            // Tested before anything is written to the node, so that deferring here has no
            // reference to undo. A dirty additional stream mesh counts as much as a dirty main
            // mesh.
            if (renderer.m_CachedMesh->IsDirty() ||
                (renderer.m_CachedAdditionalStreams != nullptr && renderer.m_CachedAdditionalStreams->IsDirty()))
            {
                DeferRenderNodeToMainThread(context, i);
                continue;
            }
            // The slot is only borrowed until the increment at the end of the loop body claims it.
            RenderNode& node = nodes[nodeIndex];
            // A mesh renderer answers as its Renderer component. The fields
            // left are written below whenever the node is kept.
            renderer.FillNodeBaseLeavingTypeFields(node, 0.0f, int32_t(renderer.GetLayer()), renderer.GetInstanceID(),
                                                   &renderer);
            if constexpr (kProbes)
            {
                // FillProbeData's steps.
                if constexpr (kReflectionProbes)
                    SelectNodeReflectionProbes(node, *probes.reflection);
                // Missing light probes still leave a step to do: the node then gets its proxy
                // volume data instead.
                if constexpr (kLightProbes)
                    renderer.FillNodeLightProbes(node, *probes.light);
                else
                    renderer.FillNodeProxyVolume(node);
            }
            // The mesh record and the material list in one block.
            const int32_t materialCount = renderer.GetMaterialCount();
            // The record comes first and the material list directly behind it, which the assertion
            // on the record's size keeps aligned. Three materials give one MeshRenderingData
            // followed by three RenderNodeMaterial; a negative count is treated as zero.
            char* block = static_cast<char*>(AllocateRenderNodeSideData(
                context, sizeof(MeshRenderingData) + sizeof(RenderNodeMaterial) * size_t(std::max(materialCount, 0))));
            // Materials are filled before the mesh record because this step can fail. At this
            // point no mesh references have been taken for the node, so only the property sheet's
            // has to be returned by hand.
            if (!FillRendererNodeMaterialsNoLoadInto(
                    renderer, materialCount, node,
                    reinterpret_cast<RenderNodeMaterial*>(block + sizeof(MeshRenderingData)), fallback,
                    &materialReferences))
            {
                // No node: the reference the base fill took goes too.
                if (node.rendererData.customProperties != nullptr)
                    node.rendererData.customProperties->Release();
                DeferRenderNodeToMainThread(context, i);
                continue;
            }
            // The reference the base fill took on the sheet.
            sheets.Adopt(node.rendererData.customProperties);
            // The last step before the slot is claimed. Nothing after it turns the node down, so
            // the mesh references taken here belong to a node that is kept.
            WriteMeshNode(renderer, node, block, &meshReferences);
            ++nodeIndex;
        }
        // Covers the nodes from firstNode up to, but not including, nodeIndex. The range is empty
        // when all items were skipped or deferred.
        HoldRenderNodeReferencesInQueue(context, firstNode, nodeIndex);
        return nodeIndex;
    }

    // Does for one item what FillRun does for a run, but may upload meshes. It returns nodeIndex +
    // 1 when a node was made and nodeIndex unchanged when not, so an item without a node leaves
    // its slot to the next.
    static int32_t MainThread(RenderNodeQueue& queue, const VisibleRenderer& item, int32_t nodeIndex, void*)
    {
        Renderer* base = item.renderer;
        if (base == nullptr)
            return nodeIndex;
        if (!base->Is<MeshRenderer>())
        {
            RenderNodeRequest request{base, 0.0f, nodeIndex, &queue.GetMainThreadPages()};
            // FillRenderNode reports with -1 that it made no node, as the MeshRenderer version
            // does when it has no mesh.
            return base->FillRenderNode(queue, request) != -1 ? nodeIndex + 1 : nodeIndex;
        }
        MeshRenderer& renderer = static_cast<MeshRenderer&>(*base);
        if (EntryMakesNoNode(item) || renderer.m_CachedMesh == nullptr)
            return nodeIndex;
        // Both meshes are uploaded before the node is filled, because WriteMeshNode records their
        // shared data and buffers for drawing.
        if (renderer.m_CachedMesh->IsDirty())
            renderer.m_CachedMesh->UploadMeshData();
        if (renderer.m_CachedAdditionalStreams != nullptr && renderer.m_CachedAdditionalStreams->IsDirty())
            renderer.m_CachedAdditionalStreams->UploadMeshData();
        RenderNode& node = queue.GetNodes()[nodeIndex];
        renderer.FillNodeBase(node, 0.0f);
        if ((queue.GetPreparationFlags() & kRenderNodeQueueProbes) != 0)
            renderer.FillProbeData(node, queue.GetLightingContext());
        renderer.FillNodeMaterials(node, queue, queue.GetMainThreadPages());
        // Here the record gets an allocation of its own, since FillNodeMaterials has dealt with
        // the materials separately, and no reference adders are passed.
        renderer.FillMeshNode(node,
                              AllocateRenderNodePages(queue, queue.GetMainThreadPages(), sizeof(MeshRenderingData)));
        return nodeIndex + 1;
    }

    // Main thread, before the jobs: the default material's data for the
    // jobs' null materials, with one reference for the preparation.
    static void* Prepare()
    {
        Material* fallback = Material::GetDefaultMaterial();
        // A null result is valid: Job then runs without a fallback and Cleanup has nothing to
        // release.
        return fallback != nullptr ? fallback->AcquireSharedMaterialData() : nullptr;
    }
    static void Cleanup(void* prepared)
    {
        // Balances the reference from Prepare. It must run after the last job of the preparation,
        // because the jobs use the data through a plain pointer.
        if (prepared != nullptr)
            static_cast<SharedMaterialData*>(prepared)->Release();
    }

    static void Register()
    {
        RegisterRenderNodeType(kRendererTypeMesh, &MainThread, &Job, &Prepare, &Cleanup);
        // Nodes carry only the per-node function. Naming the run version beside it lets a range of
        // such nodes be released in one call that shares its releasers.
        RegisterRenderNodeRunCleanup(&ReleaseMeshRenderNode, &ReleaseMeshRenderNodes);
        // The manager may not exist, in which case the transform job is not registered; the
        // cleanup makes the same test.
        if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
            manager->RegisterType(kRendererTypeMesh, &UpdateMeshRendererTransforms, &PrepareRendererBatchJobData,
                                  &PrepareRendererSingleJobData, &IntegrateRendererJobData);
    }
};

namespace
{
void InitializeMeshRendererClassAll()
{
    InitializeMeshRendererClass();
    MeshRendererNodePreparation::Register();
    SetPrimitiveModuleCalls(&kPrimitiveCalls);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(MeshRenderer, &InitializeMeshRendererClassAll, nullptr, &CleanupMeshRendererClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

// --- MeshRenderer -------------------------------------------------------------

MeshRenderer::MeshRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeMesh), m_CachedMesh(nullptr), m_CachedAdditionalStreams(nullptr),
      m_MeshNode(this), m_AdditionalStreamsNode(this)
{
}

MeshRenderer::~MeshRenderer() {}

// Both nodes leave the meshes' user lists while the renderer is still whole. Otherwise a mesh
// would keep a link into an object that is about to be destroyed.
void MeshRenderer::CleanupBeforeDestroy()
{
    m_MeshNode.RemoveFromList();
    m_AdditionalStreamsNode.RemoveFromList();
    m_CachedMesh = nullptr;
    m_CachedAdditionalStreams = nullptr;
    Super::CleanupBeforeDestroy();
}

// Loading can change the mesh references, so the pointers cached from them are resolved again once
// the base class has finished.
void MeshRenderer::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    UpdateCachedMesh();
}

// The main mesh is resolved again as well, but an unchanged one keeps its link and its static
// batch. The bounds come from the main mesh alone, so the additional streams do not alter them.
void MeshRenderer::SetAdditionalVertexStreams(int32_t meshID)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(meshID);
    UpdateCachedMesh();
}

// Brings the cached pointers, the user links and the bounds in line with the mesh references. It
// has to follow a change of reference, as it does after SetMeshID in MeshFilter, because node
// filling looks at m_CachedMesh and would go on using the old mesh.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Resolve();
    // The batch's sub-mesh range belongs to the old mesh and means nothing in another one, so it
    // goes before UpdateLocalAABB would read it. Coming from a null cache, as on the first resolve
    // after loading, the batch info is kept.
    if (mesh != m_CachedMesh && m_CachedMesh != nullptr)
        ClearStaticBatchInfo();
    RelinkCachedMesh(m_CachedMesh, m_MeshNode, mesh);
    RelinkCachedMesh(m_CachedAdditionalStreams, m_AdditionalStreamsNode, m_AdditionalVertexStreams.Resolve());
    UpdateLocalAABB();
}

// Chooses the local box by case: zero without a mesh, the mesh's own box outside a static batch,
// and otherwise the union of the boxes of the batch's sub-meshes.
void MeshRenderer::UpdateLocalAABB()
{
    AABB& local = m_TransformInfo.localAABB;
    const StaticBatchInfo& batch = GetStaticBatchInfo();
    if (m_CachedMesh == nullptr)
        local = kZeroAABB;
    else if (batch.subMeshCount == 0)
        local = m_CachedMesh->GetLocalAABB();
    else
    {
        // Only the sub-meshes the mesh has count.
        const uint32_t subMeshes = m_CachedMesh->GetSubMeshCount();
        const uint32_t first = batch.firstSubMesh;
        // Clamps the range to the mesh. With firstSubMesh 4, subMeshCount 3 and six sub-meshes,
        // end is min(7, 6) = 6 and sub-meshes 4 and 5 are merged. With only four sub-meshes end is
        // 4, which is not above first, so the box becomes zero.
        const uint32_t end = std::min<uint32_t>(first + batch.subMeshCount, subMeshes);
        if (first >= end)
            local = kZeroAABB;
        else
        {
            // Starts from the first sub-mesh's box rather than from zero, which would pull the
            // origin into the union.
            Vector3f lo = m_CachedMesh->GetSubMesh(first).localAABB.GetMin();
            Vector3f hi = m_CachedMesh->GetSubMesh(first).localAABB.GetMax();
            for (uint32_t s = first + 1; s < end; ++s)
            {
                const AABB& box = m_CachedMesh->GetSubMesh(s).localAABB;
                lo = Min(lo, box.GetMin());
                hi = Max(hi, box.GetMax());
            }
            // The box is built from centre and half size: corners (0, 0, 0) and (4, 2, 2) give
            // centre (2, 1, 1) and extent (2, 1, 1).
            local = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        }
    }
    // Done in all cases, the zero box included, so that what is derived from the local box
    // together with the transform is brought up to date.
    MarkTransformDirty();
}

// Drops both cached meshes and their links, whichever of the two was deleted. The references
// themselves stay, so a later UpdateCachedMesh can resolve them again; until then the renderer
// makes no nodes and has a zero box.
void MeshRenderer::OnMeshDeleted()
{
    m_MeshNode.RemoveFromList();
    m_AdditionalStreamsNode.RemoveFromList();
    m_CachedMesh = nullptr;
    m_CachedAdditionalStreams = nullptr;
    UpdateLocalAABB();
}

// Zero covers both a missing mesh and a renderer outside a static batch, so callers cannot tell
// the two apart by the result.
int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    return m_CachedMesh != nullptr && IsStaticBatched() ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::FillMeshNode(RenderNode& node, void* meshData, MeshRenderingReferenceAdders* references)
{
    MeshRendererNodePreparation::WriteMeshNode(*this, node, meshData, references);
}

int32_t MeshRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    // Checked before the base class fills anything, so a renderer without a mesh leaves the queue
    // untouched.
    if (m_CachedMesh == nullptr)
        return -1;
    if (m_CachedMesh->IsDirty())
        m_CachedMesh->UploadMeshData();
    const int32_t index = Renderer::FillRenderNode(queue, request);
    // The base class has filled the common part and returned the index; the mesh part must go into
    // that same node.
    FillMeshNode(queue.GetNodes()[index],
                 AllocateRenderNodePages(queue, queue.GetMainThreadPages(), sizeof(MeshRenderingData)));
    queue.NoteHeldReferences();
    return index;
}

// Draws one sub-mesh of one node. The arguments arrive untyped because the node stores this as a
// callback, and they must point to a RenderNodeDrawArgs, as DrawMeshRenderNodeList passes.
void DrawMeshRenderNode(RenderNode* nodes, int32_t nodeIndex, void* drawArgs)
{
    const RenderNode& node = nodes[nodeIndex];
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
    const RenderNodeDrawArgs* args = static_cast<const RenderNodeDrawArgs*>(drawArgs);
    GfxDevice* device = GetGfxDevice();
    if (data == nullptr || args == nullptr || device == nullptr)
        return;
    MeshDrawBuffers draw;
    DrawBuffersRange range;
    // Asked before any device state is set, so a sub-mesh that yields no range leaves the device
    // as it was.
    if (!data->GetDrawRange(args->channelMask, args->subMesh, draw, range))
        return;
    // Matrix and properties are device state that the draw call below picks up, so both have to be
    // set before it.
    SetDeviceWorldMatrixAndType(*device, node.localToWorld, int(node.transformType));
    if (const ShaderPropertySheet* properties = node.rendererData.customProperties)
        device->SetShaderPropertiesShared(*properties);
    device->DrawBuffers(draw.indexBuffer, draw.streams.GetStreams(), draw.streams.GetCount(), &range, 1,
                        draw.declaration, args->channelMask);
}

// Callback through which the instanced path gets the buffers and range of one sub-mesh. The stream
// copy decides last, so args can be partly written when the result is false and must not be used
// then.
bool FillMeshInstancedBuffers(const RenderNode& node, uint32_t subMesh, InstancedDrawArgs& args)
{
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
    MeshDrawBuffers draw;
    if (data == nullptr || !data->GetDrawRange(args.channelMask, subMesh, draw, args.range))
        return false;
    args.indexBuffer = draw.indexBuffer;
    args.declaration = draw.declaration;
    return CopyInstancedDrawStreams(draw.streams.GetStreams(), draw.streams.GetCount(), args);
}

namespace
{
// Used in two ways: DrawMeshNodesBatched calls it as a probe for whether a mesh binds in a batched
// draw, and the batching gets it as the callback that supplies the buffers.
bool PrepareMeshNodeBatchDraw(const BatchMesh& mesh, uint32_t channelMask, BatchMeshDraw& out)
{
    const MeshRenderingData& data = *static_cast<const MeshRenderingData*>(mesh.owner);
    MeshDrawBuffers buffers;
    if (!data.GetMeshBuffers(buffers, channelMask, false))
        return false;
    // Refused before the copy below, which therefore writes at most kMaxVertexStreams entries. A
    // mesh with exactly that many still passes.
    if (buffers.streams.GetCount() > int(kMaxVertexStreams))
        return false;
    out.indexBuffer = buffers.indexBuffer;
    out.declaration = buffers.declaration;
    out.streamCount = buffers.streams.GetCount();
    for (int i = 0; i < out.streamCount; ++i)
        out.streams[i] = buffers.streams.GetStreams()[i];
    return true;
}

// A node of the run the batching drew alone: the world matrix is set.
void DrawMeshBatchNodeAlone(const BatchRenderNode& node, uint32_t subMesh, uint32_t channelMask)
{
    // The owner is the record of the node that opened the shared BatchMesh, which may be an
    // earlier node of the run. It names the same mesh data and buffers, so the range fits this
    // node too; the properties come from the node itself.
    const MeshRenderingData& data = *static_cast<const MeshRenderingData*>(node.mesh->owner);
    GfxDevice* device = GetGfxDevice();
    MeshDrawBuffers draw;
    DrawBuffersRange range;
    if (device == nullptr || !data.GetDrawRange(channelMask, subMesh, draw, range))
        return;
    if (node.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(*node.propertyBlock);
    device->DrawBuffers(draw.indexBuffer, draw.streams.GetStreams(), draw.streams.GetCount(), &range, 1,
                        draw.declaration, channelMask);
}

// Hands the first count nodes gathered so far to the node batching.
void DrawMeshNodesBatchedSoFar(const BatchRenderNode* batchNodes, const BatchRunEntry* entries, uint32_t count,
                               uint32_t channelMask)
{
    // Zero occurs when the run's first usable node draws alone, when two such nodes follow each
    // other, or when no entry had mesh data.
    if (count == 0)
        return;
    BatchRun run;
    run.entries = entries;
    run.count = count;
    // Constant, because DrawMeshRenderNodeList comes here only when dynamic batching was asked
    // for.
    run.dynamicBatching = true;
    DrawMeshNodeBatch(batchNodes, run, channelMask);
}

// The run as the node batching reads it; entries whose node has no mesh
// data are left out, extra materials draw the last sub-mesh.
void DrawMeshNodesBatched(RenderNode* nodes, const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count,
                          uint32_t channelMask)
{
    // Sized once for the whole run, so the nodes can point into the meshes.
    dynamic_array<BatchMesh> meshes(kMemTempAlloc);
    dynamic_array<BatchRenderNode> batchNodes(kMemTempAlloc);
    dynamic_array<BatchRunEntry> entries(kMemTempAlloc);
    // The run's length is enough for all three arrays, since a node adds at most one element to
    // each. The elements are raw memory until they are written below.
    meshes.resize_uninitialized(count);
    batchNodes.resize_uninitialized(count);
    entries.resize_uninitialized(count);
    // What the batching reads of a mesh depends only on its data and
    // buffers: nodes of the same mesh (the usual run) share one record and
    // ask once whether it binds in a batched draw.
    const MeshRenderingData* lastBatchable = nullptr;
    const BatchMesh* currentMesh = nullptr;
    uint32_t meshCount = 0;
    uint32_t nodeCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[nodeIndices[i]];
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
        if (data == nullptr || data->sharedMeshData == nullptr || data->sharedMeshData->m_SubMeshes.empty())
            continue;
        const bool sameBuffers = lastBatchable != nullptr && lastBatchable->sharedMeshData == data->sharedMeshData &&
                                 lastBatchable->meshBuffers == data->meshBuffers &&
                                 lastBatchable->additionalMeshBuffers == data->additionalMeshBuffers;
        // A null currentMesh with matching buffers happens after a flush. In the run A, B, A,
        // where B has too many streams, B draws alone and lastBatchable still points to A's data;
        // the second A then needs a new record but skips the probe, whose answer is known.
        if (!sameBuffers || currentMesh == nullptr)
        {
            BatchMesh mesh;
            mesh.sharedData = data->sharedMeshData;
            // A mesh that is not readable dropped its CPU copy after upload.
            mesh.readableForBatching = data->sharedMeshData->m_VertexData.GetDataPtr() != nullptr;
            mesh.prepareDraw = &PrepareMeshNodeBatchDraw;
            mesh.owner = const_cast<MeshRenderingData*>(data);
            BatchMeshDraw probe;
            if (!sameBuffers && !PrepareMeshNodeBatchDraw(mesh, channelMask, probe))
            {
                // More streams than a batched draw binds: the node draws alone,
                // in its place in the run.
                DrawMeshNodesBatchedSoFar(batchNodes.data(), entries.data(), nodeCount, channelMask);
                // The gathered nodes have been drawn, so the arrays fill from the start again. The
                // current mesh must be forgotten with them, because its slot is about to be
                // overwritten.
                nodeCount = 0;
                meshCount = 0;
                currentMesh = nullptr;
                RenderNodeDrawArgs args{subMeshes[i], channelMask};
                DrawMeshRenderNode(nodes, int32_t(nodeIndices[i]), &args);
                continue;
            }
            // Set only for meshes that passed the probe or match one that did, which is what
            // allows later matches to skip it.
            lastBatchable = data;
            meshes[meshCount] = mesh;
            currentMesh = &meshes[meshCount++];
        }
        // The slot was never constructed, so the node is built in place instead of being assigned.
        new (&batchNodes[nodeCount]) BatchRenderNode{
            .worldMatrix = node.localToWorld,
            .transformType = int32_t(node.transformType),
            .flags = 0,
            .rendererKind = uint8_t(node.rendererData.settings & kRendererTypeMask),
            .staticBatch = node.rendererData.staticBatchInfo.subMeshCount != 0,
            .hasAdditionalStreams = data->additionalSharedMeshData != nullptr,
            .staticBatchId = node.batchingKey,
            .propertyBlock = node.rendererData.customProperties,
            .mesh = currentMesh,
            .drawSingle = &DrawMeshBatchNodeAlone,
            .lodFade = node.lodFade,
            .drawKey = 0,
            .instanceKey = 0.0f,
            .renderer = nullptr,
            .spriteFlipX = 0,
            .spriteFlipY = 0,
            .spriteColor = ColorRGBAf(),
        };
        // Entries without sub-meshes were skipped above, so the subtraction cannot wrap. With two
        // sub-meshes last is 1, and a request for sub-mesh 3 draws sub-mesh 1.
        const uint32_t last = uint32_t(data->sharedMeshData->m_SubMeshes.size() - 1);
        // The entry refers to the node's place in the gathered array, not in the run: if item 1 is
        // skipped, item 2 is stored at 1 and its entry says 1.
        entries[nodeCount] = BatchRunEntry{nodeCount, std::min(subMeshes[i], last)};
        ++nodeCount;
    }
    // Draws what was gathered since the last node that drew alone, or the whole run when there was
    // none.
    DrawMeshNodesBatchedSoFar(batchNodes.data(), entries.data(), nodeCount, channelMask);
}
} // namespace

// Draws a list in which entry i means sub-mesh subMeshes[i] of nodes[nodeIndices[i]]. An
// instancing layout takes precedence over dynamic batching, and batching needs at least two
// entries; otherwise the entries are drawn one by one in list order.
void DrawMeshRenderNodeList(RenderNode* nodes, const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count,
                            uint32_t channelMask, bool dynamicBatching, const InstancingLayout* instancing)
{
    if (instancing != nullptr)
    {
        DrawRenderNodesInstanced(nodes, nodeIndices, subMeshes, count, channelMask, *instancing,
                                 &FillMeshInstancedBuffers, nullptr);
        return;
    }
    if (dynamicBatching && count > 1)
    {
        DrawMeshNodesBatched(nodes, nodeIndices, subMeshes, count, channelMask);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        RenderNodeDrawArgs args{subMeshes[i], channelMask};
        DrawMeshRenderNode(nodes, int32_t(nodeIndices[i]), &args);
    }
}

void ReleaseMeshRenderNodes(RenderNode* nodes, int32_t begin, int32_t end)
{
    // One set of releasers serves the whole range, the counterpart of the adders that FillRun
    // shares between its nodes.
    MeshRenderingReferenceReleasers releasers;
    for (int32_t i = begin; i < end; ++i)
    {
        RenderNode& node = nodes[i];
        if (MeshRenderingData* data = static_cast<MeshRenderingData*>(node.customData))
            data->Release(releasers);
        // With the pointer cleared, a second release of the node does nothing, and
        // DrawMeshRenderNode returns early for it.
        node.customData = nullptr;
    }
}

void ReleaseMeshRenderNode(RenderNode* nodes, int32_t nodeIndex)
{
    RenderNode& node = nodes[nodeIndex];
    // Gives up the references only. The record's memory belongs to the queue's allocations and is
    // not freed here.
    if (MeshRenderingData* data = static_cast<MeshRenderingData*>(node.customData))
        data->Release();
    node.customData = nullptr;
}
