#pragma once

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderJobs.h"
#include "Runtime/Services/Jobs/JobQueue.h"

#include <cstdint>

class SharedMaterialData;
struct ShaderPassContext;
struct ShaderKeywordSet;

// Pass-entry flag bits above the pass index (bits 0-7) and the pass type
// (bits 8-15).
constexpr uint32_t kForwardEntryFirst = 1u << 24;
constexpr uint32_t kForwardEntrySeveralPasses = 1u << 25;
constexpr uint32_t kForwardEntryGrab = 1u << 26;
constexpr uint32_t kForwardEntryLightmappedOrProbeLit = 1u << 27;
inline uint32_t GetForwardEntryPassIndex(uint32_t flags)
{
    return flags & 0xFFu;
}
inline int GetForwardEntryPassType(uint32_t flags)
{
    return int(flags >> 8 & 0xFFu);
}

// Quality flag of IsForwardPassUsable: the quality level has soft vegetation.
constexpr uint32_t kForwardQualitySoftVegetation = 1u << 0;

// 1 when a pass of the given type is drawn for the object, else 0.
int IsForwardPassUsable(uint32_t qualityFlags, uint32_t passFlags, int passType, bool lightmapped, bool rgbmLightmaps,
                        bool vertexLitMode, bool hasAdditionalLights, const SharedMaterialData& material);

// The two entry orders; the records and nodes are the loop's.
struct OpaquePassEntryLess
{
    const RenderObjectRecord* records;
    const RenderNode* nodes;
    bool frontToBack;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};
struct TransparentPassEntryLess
{
    const RenderObjectRecord* records;
    const RenderNode* nodes;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};
// Whether the opaque entries go near to far: opaque sort mode 1, or mode 0
// on a GPU without hidden-surface removal.
bool ForwardOpaqueFrontToBack(int32_t opaqueSortMode, bool hiddenSurfaceRemovalGPU);

// The sorts of the loop's whole entry array, each one job without dependency.
void ScheduleOpaqueSort(ForwardShaderRenderLoop& loop, JobWaitHandle& fence, bool frontToBack);
void ScheduleTransparentSort(ForwardShaderRenderLoop& loop, JobWaitHandle& fence);

// Turns the light-type keywords and VERTEXLIGHT_ON off.
void ClearLightKeywords(ShaderKeywordSet& keywords);

// What the preparation of a forward loop goes by.
struct ForwardLoopSettings
{
    bool shadows = false;
    // Lights other than the main one may cast shadows.
    bool additionalShadows = false;
    // Render path 0: every object vertex lit, no shadows, no pixel lights.
    bool vertexLitCamera = false;
    bool rgbmLightmaps = false;
    uint32_t qualityFlags = 0;
    int32_t pixelLightCount = 0;
};
// From the camera's render path, the shadow service, the build settings and
// the quality level.
ForwardLoopSettings GetForwardLoopSettings(const CameraLoopContext& context, bool opaque);
// Per record in list order: its subshader (kept in the loop's record), its
// light block, its shadow receivers and its pass entries. Returns the main
// shadow light.
const ActiveLight* PrepareForwardRecords(ForwardShaderRenderLoop& loop, const ForwardLoopSettings& settings);

// The forward loop over one record list of the context's camera: passes and
// lights per record, the sort job, shadow maps, then the render jobs through
// the device. flags bit 7 skips the eye step.
void RenderForwardLoop(CameraLoopContext& context, const RenderObjectRecordList& list, bool opaque,
                       bool noDynamicBatching, bool clearCamera, uint32_t flags);
// The callback the device runs once per scratch.
void RenderForwardJob(GfxDeviceAsyncCommand::ArgScratch* scratch, void* loop);
// Main thread, before the jobs: the scene's reflection probes into the loop;
// a probe whose texture no longer exists shows the default probe's.
void CopyForwardReflectionProbes(ForwardShaderRenderLoop& loop);

// Makes cameras draw through the forward loop.
void InstallForwardShaderRenderLoop();
