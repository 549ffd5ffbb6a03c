#pragma once

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardLoopShadows.h"
#include "Runtime/Camera/RenderLoops/LightProbeContext.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>

class SharedLightmapSettingsData;
class Texture;
namespace Tintwork
{
class Pass;
}

// One pass to draw for one record.
struct ForwardPassEntry
{
    Tintwork::Pass* pass;
    uint32_t recordIndex;
    uint32_t passFlags;
};

// Flag-byte bits of a forward loop.
constexpr uint8_t kForwardLoopNeedsShadowMap = 1u << 0;
constexpr uint8_t kForwardLoopDynamicBatching = 1u << 1;
constexpr uint8_t kForwardLoopInstancing = 1u << 2;
constexpr uint8_t kForwardLoopSoftShadows = 1u << 3;
constexpr uint8_t kForwardLoopGrabPass = 1u << 4;

// What one forward-loop call shares with its render jobs: its records and
// the passes to draw for them. The jobs hold references on the context, not
// on this object; the loop releases it through the device.
class ForwardShaderRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    // The context is not referenced: the scratches hold it.
    ForwardShaderRenderLoop(CameraLoopContext& context, const RenderObjectRecordList& records);
    // Drops the lightmap reference.
    ~ForwardShaderRenderLoop() override;

    CameraLoopContext* context;
    // The main shadow-casting light, or null.
    const ActiveLight* mainShadowLight = nullptr;
    // The render settings' spot cookie and the built-in attenuation texture.
    const Texture* spotCookie = nullptr;
    const Texture* attenuation = nullptr;
    RenderObjectRecordList records;
    // Byte offsets into lightBlocks, one per record: appends move the buffer.
    dynamic_array<uint32_t> lightBlockOffsets;
    dynamic_array<uint8_t> lightBlocks;
    dynamic_array<ForwardPassEntry> passEntries;
    ShadowLightRecord mainShadow;
    dynamic_array<ShadowLightRecord> shadowLights;
    int32_t shadowProjection = 0;
    // The shadow data's y, z and w (the fade), as the service computed them.
    float shadowFade[3] = {0.0f, 0.0f, 0.0f};
    // The camera's grab records for the grab passes of the list, prepared
    // on the main thread before the jobs read them; cleared with the loop.
    GrabRecordMap grabRecordMap{kMemTempJobAlloc};
    // The pass application's view of them: null without a prepared grab.
    void* grabRecords = nullptr;
    uint8_t flags = kForwardLoopInstancing;
    // With the scene's light probes, the proxy volumes the nodes' indices name.
    bool sceneHasLightProbes = false;
    ProbeVolumeArray probeVolumes;
    // The reflection probes the nodes' indices name, copied on the main
    // thread; a probe whose texture is gone shows the default one.
    dynamic_array<AABB> reflectionProbeBounds{kMemTempJobAlloc};
    dynamic_array<ReflectionProbeData> reflectionProbeData{kMemTempJobAlloc};
    ReflectionProbeBlendData defaultReflectionProbes{};
    // The lightmap settings' snapshot for this render, one reference; null
    // without lightmap settings.
    SharedLightmapSettingsData* lightmapData = nullptr;

    const ForwardLightBlock& GetLightsBlock(uint32_t recordIndex) const
    {
        return GetForwardLightBlock(lightBlocks, lightBlockOffsets[recordIndex]);
    }
};

// One render job's slice of a forward loop: a half-open range of pass
// entries and where the callback nodes stand at its start.
class ForwardShaderRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    // Takes one reference of the context.
    ForwardShaderRenderLoopScratch(CameraLoopContext& context, const ShaderPassContext& passContext);
    ~ForwardShaderRenderLoopScratch() override;
    // Drops the context reference.
    void ReleaseAfterExecute() override;

    ShaderPassContext passContext;
    CameraLoopContext* context;
    uint32_t firstEntry = 0;
    uint32_t endEntry = 0;
    // The next callback node not yet run at the first entry (callback nodes
    // count from the queue's node count).
    uint32_t callbackNodeCursor = 0;
    // The render queue already reached at the first entry.
    int32_t queueAtStart = -1;
    int32_t queueStart = 0;
    int32_t queueEnd = 0;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    // The last job runs the callback nodes that remain below queue end.
    uint8_t lastJob = 0;
    uint8_t shadowMaskOff = 0;
};

// Splits the loop's pass entries into render jobs (one with a grab pass,
// else the device's count, at least its minimum per job), sets the callback
// cursors of the jobs in a job after the sort when several jobs share
// callback nodes, and runs the jobs through the device after that fence.
// The fence handle is cleared.
void ScheduleForwardRenderJobs(ForwardShaderRenderLoop& loop, JobWaitHandle& sortFence, bool opaque, bool shadowMaskOff,
                               const ShaderPassContext& passContext, GfxDeviceAsyncCommand::Func jobFunction);
