#pragma once

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/LightProbeContext.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

class Material;
class RenderTexture;

// The legacy deferred lighting path, all on the calling thread: a base
// pass of normals and specular power that also fills depth and stencil,
// the lights into a light buffer, and a final pass that draws every object
// again reading it.

constexpr int kBuiltinTemporaryBasePassDepth = 6;
constexpr int kBuiltinTemporaryNormalsSpec = 7;
constexpr int kBuiltinTemporaryLightBuffer = 8;
// The legacy-path slot of a shader's best-subshader table.
constexpr int kLegacyDeferredSubShaderSlot = 3;

struct LegacyDeferredState
{
    explicit LegacyDeferredState(CameraLoopContext& context, RenderObjectRecordList& opaque);

    CameraLoopContext* context;
    RenderObjectRecordList* opaque;
    LightProbeContext probes;
    dynamic_array<uint32_t> drawOrder;
    DeferredLayerStencil layers;
    Vector3f receiverBoundsMin;
    Vector3f receiverBoundsMax;
    uint8_t forwardReceivers = 0;
};

// The record's subshader in this path, -1 for none.
int32_t GetLegacyDeferredSubShader(const RenderObjectRecord& record);
// The material of the graphics settings' m_LegacyDeferred shader (at least
// two passes: LDR, HDR), or null.
Material* GetLegacyDeferredMaterial();

// Draws "Deferred NormalsSpec" with the camera's depth and stencil; objects
// without a subshader here go to the forward list.
RenderTexture* RenderNormalsSpecPass(LegacyDeferredState& state, RenderTexture* cameraTarget,
                                     RenderObjectRecordList& forward);
// OpenGL ES 2's own depth texture, "Deferred BasePassDepth".
RenderTexture* RenderBasePassDepth(LegacyDeferredState& state);
// The lights into "Light Buffer"; the 16 x 16 "Fake Light Buffer" (white
// in LDR, black in HDR) when no light made one. Null without a legacy
// material.
RenderTexture* RenderLegacyLighting(LegacyDeferredState& state, const DeferredLightList& lights,
                                    RenderTexture* cameraTarget, TextureID depthTexture, RenderTexture* normals,
                                    const Vector4f& shadowData, bool hdr);
void RenderLegacyFinalPass(LegacyDeferredState& state, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                           bool hdr);

void RenderLegacyDeferredLighting(CameraLoopContext& context, RenderObjectRecordList& opaque,
                                  RenderObjectRecordList& forward, DeferredPassOutput& output);

void InstallLegacyDeferredLighting();
