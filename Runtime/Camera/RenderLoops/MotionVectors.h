#pragma once

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderObjectRecord.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>

class Camera;
class Shader;
class SharedMaterialData;
namespace Tintwork
{
class Pass;
}
struct RenderNode;

// The camera's motion-vector texture: a full-screen pass of the camera's own
// motion, then the moving opaque objects redrawn with their previous world
// matrix, sorted by a worker and drawn by the device's jobs.

struct MotionVectorRecord
{
    SharedMaterialData* material;
    Shader* shader;
    Tintwork::Pass* pass;
    int32_t passIndex;
    // Into the loop's object list.
    uint32_t objectIndex;
    Matrix4x4f previousVP;
    Matrix4x4f previousM;
    Matrix4x4f nonJitteredVP;
};
static_assert(sizeof(MotionVectorRecord) == 224);

// Counted; created with one reference, which RenderMotionVectors drops.
class MotionVectorRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    // Takes over one reference on the material data.
    MotionVectorRenderLoop(CameraLoopContext& context, SharedMaterialData* motionMaterialData);
    ~MotionVectorRenderLoop() override;

    // One record per object that moves or asks to be drawn, from the template.
    void BuildRecords(const MotionVectorRecord& templateRecord);
    // One worker job sorts the records in place.
    void ScheduleSort();
    // Runs the jobs through the device after the sort and drops the scratches.
    void Submit();
    static void RenderJob(GfxDeviceAsyncCommand::ArgScratch* scratch, void* loop);

    CameraLoopContext* context;
    RenderObjectRecordList objects{kMemTempJobAlloc};
    dynamic_array<MotionVectorRecord> motionRecords{kMemTempJobAlloc};
    SharedMaterialData* motionMaterialData;
    JobWaitHandle sortFence;
};

// One job's range of records, with its copy of the global pass context and
// a reference on the camera's loop context.
class MotionVectorRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    MotionVectorRenderLoopScratch(const ShaderPassContext& passContext, CameraLoopContext& context);
    void ReleaseAfterExecute() override;

    ShaderPassContext passContext;
    CameraLoopContext* context;
    uint32_t first = 0;
    uint32_t end = 0;
};

// The motion-vector mode (bits 10-11) and last-position bit (9) of a node's
// renderer settings.
uint32_t GetNodeMotionVectorMode(const RenderNode& node);
bool NodeHasLastPositionData(const RenderNode& node);
// Mode 0 never; last-position data or a shader with its own pass always;
// otherwise only a node that moved by more than 1e-5 in an element, or of mode 2.
bool TakesMotionVectors(const RenderNode& node, bool shaderHasMotionPass);
// The first "MOTIONVECTORS" pass of the shader's active subshader; null without.
Tintwork::Pass* FindMotionVectorPass(const Shader* shader, int32_t& passIndex);
// The records' order: through their objects' sorting key, render queue, the
// top of the sort distance, the batch word (larger first), the distance
// (larger first), the node's sort priority (larger first), then the index.
bool CompareMotionVectorRecords(const MotionVectorRecord& a, const MotionVectorRecord& b,
                                const RenderObjectRecordList& objects, const RenderNode* nodes);
// Records per job: at least 128, and never more jobs than workers.
uint32_t GetMotionVectorChunkSize(uint32_t recordCount, int workers);

// The graphics settings' motion-vector shader is on, loads and runs here,
// and the device can render motion vectors.
bool MotionVectorsSupported();
// The camera's non-jittered projection for the device, times its view.
Matrix4x4f GetNonJitteredViewProjection(const Camera& camera);
// The whole pass for the context's camera; nothing when a precondition fails.
void RenderMotionVectors(CameraLoopContext& context);
// The dispatch's motion-vector hook.
void InstallMotionVectors();
