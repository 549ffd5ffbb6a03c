#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Transform/TransformChangeDispatch.h"
#include "Runtime/Graphics/BaseRenderer.h"

#include <cstdint>

class Renderer;
class RendererScene;

// The job data that the mesh and sprite renderers' prepare callbacks make:
// the scene's bounds array (one box per scene handle) and the frame index.
struct RendererUpdateJobData
{
    AABB* sceneBounds;
    int32_t frameIndex;
};
static_assert(sizeof(RendererUpdateJobData) == 16);

typedef void (*RendererFrameUpdateFunc)(RendererScene& scene, int32_t frameIndex);
typedef void* (*RendererPrepareBatchFunc)(RendererScene& scene, int32_t count);
// scene: null when the renderer is in none.
typedef void* (*RendererPrepareSingleFunc)(RendererScene* scene, Renderer& renderer, int32_t count);
// Runs after the update; releases the job data.
typedef void (*RendererIntegrateFunc)(void* jobData, int32_t count);
// Recomputes the renderers of the given transforms; on worker threads, each
// transform handed to one call only.
typedef void (*RendererUpdateTransformsFunc)(void* jobData, uint32_t firstIndex, const TransformAccess* transforms,
                                             uint32_t count);

// Brings renderers' world matrices and bounds up to date once per frame, per
// renderer type, from the transforms that changed for the type's system.
class RendererUpdateManager
{
public:
    struct Row
    {
        RendererFrameUpdateFunc update = nullptr;
        TransformChangeSystemID systemID = -1;
        RendererPrepareBatchFunc prepareBatch = nullptr;
        RendererPrepareSingleFunc prepareSingle = nullptr;
        RendererIntegrateFunc integrate = nullptr;
        RendererUpdateTransformsFunc updateTransforms = nullptr;
        // 0 when the row shares the system of an earlier row.
        uint8_t ownsSystem = 0;
    };

    RendererUpdateManager() = default;
    // Unregisters the systems it owns.
    ~RendererUpdateManager();
    RendererUpdateManager(const RendererUpdateManager&) = delete;
    RendererUpdateManager& operator=(const RendererUpdateManager&) = delete;

    void RegisterType(int32_t rendererType, RendererUpdateTransformsFunc updateTransforms,
                      RendererPrepareBatchFunc prepareBatch, RendererPrepareSingleFunc prepareSingle,
                      RendererIntegrateFunc integrate);
    // Forgets the row; its system goes when the row owned it and no later row shares it.
    void UnregisterType(int32_t rendererType);

    void UpdateAll(RendererScene& scene);
    void UpdateAllJobified(RendererScene& scene);
    // The single-renderer update behind the transform-info reads; leaves the
    // changed bit set, so the batched update still recomputes the renderer.
    void UpdateRenderer(Renderer& renderer, RendererScene* scene);

    const Row& GetRow(int32_t rendererType) const { return m_Rows[rendererType]; }
    uint32_t GetForcedChangeMask() const { return m_ForcedChangeMask; }
    int32_t GetFrameIndex() const { return m_FrameIndex; }
    int32_t GetLastSyncedFrame() const { return m_LastSyncedFrame; }
    // Once per frame that renders cameras, before they render.
    void IncrementFrameIndex() { ++m_FrameIndex; }

private:
    void RecomputeForcedChangeMask();

    Row m_Rows[kRendererTypeCount];
    uint32_t m_ForcedChangeMask = 0;
    int32_t m_LastSyncedFrame = 0;
    int32_t m_FrameIndex = 0;
};

// Null outside the runtime's lifetime.
RendererUpdateManager* GetRendererUpdateManagerPtr();
inline RendererUpdateManager& GetRendererUpdateManager()
{
    return *GetRendererUpdateManagerPtr();
}

// The prepare and integrate callbacks that the mesh and sprite renderers share.
void* PrepareRendererBatchJobData(RendererScene& scene, int32_t count);
void* PrepareRendererSingleJobData(RendererScene* scene, Renderer& renderer, int32_t count);
void IntegrateRendererJobData(void* jobData, int32_t count);

// The job function's per-renderer step: the previous matrix follows the frame
// rule, then the world matrix (bottom row forced to 0, 0, 0, 1), the
// transform type and the world box (also into the scene's bounds at the
// renderer's handle); the renderer's own scene notes the frame of the write
// at its handle.
void WriteRendererTransform(BaseRenderer& renderer, int32_t sceneHandle, RendererScene* scene,
                            const RendererUpdateJobData& data, const Matrix4x4f& world, uint32_t transformType);