#include "Runtime/Graphics/RendererUpdateManager.h"

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/StaticLabelledContainer.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Services/Geometry/Intersection.h"

#include <new>

namespace
{
StaticLabelledContainer<RendererUpdateManager>
    s_RendererUpdateManager("RendererUpdateManager", "", kMemRenderer, 16,
                            StaticLabelledContainer<RendererUpdateManager>::kCreateAtRuntimeInitialize);

constexpr uint32_t kAllChangeKinds =
    kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale | kTransformChangeFourthKind;

bool SameCallbacks(const RendererUpdateManager::Row& row, RendererUpdateTransformsFunc updateTransforms,
                   RendererPrepareBatchFunc prepareBatch, RendererIntegrateFunc integrate)
{
    return row.systemID != -1 && row.updateTransforms == updateTransforms && row.prepareBatch == prepareBatch &&
           row.integrate == integrate;
}

struct BatchCall
{
    RendererUpdateTransformsFunc updateTransforms;
    void* jobData;
};

void RunBatch(void* userData, uint32_t batchIndex, const TransformAccess* entries, uint32_t count)
{
    const BatchCall& call = *static_cast<const BatchCall*>(userData);
    call.updateTransforms(call.jobData, batchIndex, entries, count);
}
} // namespace

RendererUpdateManager* GetRendererUpdateManagerPtr()
{
    return s_RendererUpdateManager.Get();
}

RendererUpdateManager::~RendererUpdateManager()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    for (Row& row : m_Rows)
        if (row.ownsSystem != 0 && dispatch != nullptr)
            dispatch->UnregisterSystem(row.systemID);
}

void RendererUpdateManager::RegisterType(int32_t rendererType, RendererUpdateTransformsFunc updateTransforms,
                                         RendererPrepareBatchFunc prepareBatch, RendererPrepareSingleFunc prepareSingle,
                                         RendererIntegrateFunc integrate)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        return;
    Row& row = m_Rows[rendererType];
    row.updateTransforms = updateTransforms;
    row.prepareBatch = prepareBatch;
    row.prepareSingle = prepareSingle;
    row.integrate = integrate;
    for (int32_t earlier = 0; earlier < rendererType; ++earlier)
        if (SameCallbacks(m_Rows[earlier], updateTransforms, prepareBatch, integrate))
        {
            row.systemID = m_Rows[earlier].systemID;
            row.ownsSystem = 0;
            return;
        }
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // A full dispatch reports and gives -1: the type then has no system.
    row.systemID = dispatch != nullptr ? dispatch->RegisterSystem(kAllChangeKinds) : -1;
    row.ownsSystem = row.systemID != -1 ? 1 : 0;
    RecomputeForcedChangeMask();
}

void RendererUpdateManager::UnregisterType(int32_t rendererType)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        return;
    Row& row = m_Rows[rendererType];
    if (row.ownsSystem != 0)
    {
        bool shared = false;
        for (int32_t later = rendererType + 1; later < kRendererTypeCount; ++later)
            if (m_Rows[later].systemID == row.systemID && m_Rows[later].ownsSystem == 0)
            {
                // The first sharer takes the system over.
                m_Rows[later].ownsSystem = 1;
                shared = true;
                break;
            }
        if (!shared)
            if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
                dispatch->UnregisterSystem(row.systemID);
    }
    row = Row();
    RecomputeForcedChangeMask();
}

void RendererUpdateManager::RecomputeForcedChangeMask()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    m_ForcedChangeMask = dispatch != nullptr ? dispatch->GetInterestMask(kTransformChangeFourthKind) : 0;
}

void RendererUpdateManager::UpdateAll(RendererScene& scene)
{
    for (const Row& row : m_Rows)
        if (row.update != nullptr)
            row.update(scene, m_FrameIndex);
}

void RendererUpdateManager::UpdateAllJobified(RendererScene& scene)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    void* jobData[kRendererTypeCount] = {};
    for (int32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const Row& row = m_Rows[type];
        if (row.ownsSystem == 0 || row.prepareBatch == nullptr)
            continue;
        jobData[type] = row.prepareBatch(scene, 1);
        if (jobData[type] != nullptr)
            static_cast<RendererUpdateJobData*>(jobData[type])->frameIndex = m_FrameIndex;
    }

    // The renderers and their entries must stay where they are while the jobs write them.
    scene.SetLocked(true);
    for (int32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const Row& row = m_Rows[type];
        if (jobData[type] == nullptr || row.updateTransforms == nullptr || dispatch == nullptr)
            continue;
        BatchCall call{row.updateTransforms, jobData[type]};
        dispatch->GetChangedTransformsParallel(row.systemID, &RunBatch, &call, nullptr);
    }
    scene.SetLocked(false);

    for (int32_t type = 0; type < kRendererTypeCount; ++type)
        if (jobData[type] != nullptr && m_Rows[type].integrate != nullptr)
            m_Rows[type].integrate(jobData[type], 1);

    if (m_LastSyncedFrame < m_FrameIndex)
    {
        // Renderers that did not move since that frame: previous = current.
        // The scene's frame of each node's last write finds them without a
        // look at every renderer; while removals wait, a node may hold a
        // renderer that left it, which only the renderer itself tells.
        SceneNode* nodes = scene.GetNodes();
        const int32_t* frames = scene.GetTransformFrames();
        const int32_t synced = m_LastSyncedFrame;
        const int32_t count = scene.GetCount();
        auto sync = [&](int32_t i)
        {
            if (nodes[i].renderer != nullptr && nodes[i].renderer->GetLastTransformUpdateFrame() == synced)
                nodes[i].renderer->CopyWorldToPreviousMatrix();
        };
        if (scene.GetPendingRemovalCount() == 0)
        {
            // Most nodes did not move that frame: a block's matches are
            // counted first (a loop without branches, which vectorizes), and
            // only a block with one is walked.
            constexpr int32_t kSyncBlock = 64;
            for (int32_t begin = 0; begin < count; begin += kSyncBlock)
            {
                const int32_t end = count - begin < kSyncBlock ? count : begin + kSyncBlock;
                int32_t matches = 0;
                for (int32_t i = begin; i < end; ++i)
                    matches += frames[i] == synced ? 1 : 0;
                if (matches != 0)
                    for (int32_t i = begin; i < end; ++i)
                        if (frames[i] == synced)
                            sync(i);
            }
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
                sync(i);
        }
        m_LastSyncedFrame = m_FrameIndex;
    }
}

void RendererUpdateManager::UpdateRenderer(Renderer& renderer, RendererScene* scene)
{
    const int32_t type = renderer.GetRendererType();
    if (type >= kRendererTypeCount)
        return;
    const Row& row = m_Rows[type];
    Transform* transform = renderer.GetTransformPtr();
    if (transform == nullptr)
        return;
    TransformAccess access = transform->GetTransformAccess();
    if (row.systemID != -1 && access.hierarchy != nullptr)
    {
        const uint32_t bit = 1u << row.systemID;
        const TransformHierarchy& hierarchy = *access.hierarchy;
        if ((hierarchy.interestedSystems[access.index] & bit) != 0 &&
            (hierarchy.changedSystems[access.index] & bit) == 0)
            return;
    }
    if (row.prepareSingle == nullptr || row.updateTransforms == nullptr)
        return;
    void* jobData = row.prepareSingle(scene, renderer, 1);
    if (jobData == nullptr)
        return;
    static_cast<RendererUpdateJobData*>(jobData)->frameIndex = m_FrameIndex;
    if (access.hierarchy == nullptr)
    {
        transform->EnsureHierarchy();
        access = transform->GetTransformAccess();
    }
    row.updateTransforms(jobData, 0, &access, 1);
    if (row.integrate != nullptr)
        row.integrate(jobData, 1);
}

namespace
{
void* MakeJobData(AABB* sceneBounds)
{
    void* memory =
        AllocateWithLabel(sizeof(RendererUpdateJobData), alignof(RendererUpdateJobData), kMemTempAlloc, 0, "", 0);
    return new (memory) RendererUpdateJobData{sceneBounds, -1};
}
} // namespace

void* PrepareRendererBatchJobData(RendererScene& scene, int32_t /*count*/)
{
    return MakeJobData(scene.GetBounds());
}

void* PrepareRendererSingleJobData(RendererScene* scene, Renderer& renderer, int32_t /*count*/)
{
    // Out of the scene the box goes only to the renderer.
    return MakeJobData(scene != nullptr && renderer.GetScene() == scene ? scene->GetBounds() : nullptr);
}

void IntegrateRendererJobData(void* jobData, int32_t /*count*/)
{
    FreeWithLabel(jobData, kMemTempAlloc);
}

void WriteRendererTransform(BaseRenderer& renderer, int32_t sceneHandle, RendererScene* scene,
                            const RendererUpdateJobData& data, const Matrix4x4f& world, uint32_t transformType)
{
    TransformInfo& info = renderer.GetCachedTransformInfo();
    const int32_t last = renderer.GetLastTransformUpdateFrame();
    const bool firstWriteThisFrame = last != data.frameIndex;
    // The old matrix is last frame's; a renderer that just entered gets the
    // new one below (no motion).
    if (firstWriteThisFrame && last != -1)
        info.prevWorldMatrix = info.worldMatrix;
    // Written in place: a local copy with its bottom row patched would be read
    // back whole right after the patch's narrow stores.
    info.worldMatrix = world;
    info.worldMatrix.Get(3, 0) = 0.0f;
    info.worldMatrix.Get(3, 1) = 0.0f;
    info.worldMatrix.Get(3, 2) = 0.0f;
    info.worldMatrix.Get(3, 3) = 1.0f;
    if (firstWriteThisFrame)
    {
        if (last == -1)
            info.prevWorldMatrix = info.worldMatrix;
        renderer.SetLastTransformUpdateFrame(data.frameIndex);
        if (sceneHandle >= 0 && scene != nullptr)
            scene->GetTransformFrames()[sceneHandle] = data.frameIndex;
    }
    info.transformType = transformType;
    TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
    // Only into the scene the job data names: a renderer of another scene has
    // its handle there.
    if (sceneHandle >= 0 && data.sceneBounds != nullptr && scene != nullptr &&
        scene->GetBoundsConst() == data.sceneBounds)
    {
        // Member by member, as the box was just stored: one wide copy of it
        // spans two of those stores and waits for both to reach the cache.
        AABB& bounds = data.sceneBounds[sceneHandle];
        bounds.m_Center = info.worldAABB.m_Center;
        bounds.m_Extent = info.worldAABB.m_Extent;
    }
}
