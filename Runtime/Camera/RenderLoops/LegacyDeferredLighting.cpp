/*
 * Draws a camera's opaque records in three stages: a base pass writes a normals target together
 * with depth and stencil, the lights are gathered in a light buffer, and a final pass draws the
 * same records again with that buffer as a global texture. RenderLegacyDeferredLighting runs the
 * stages in this order, because each one reads what the one before it left. A LegacyDeferredState
 * carries the draw order, shadow receiver bounds, layer stencil bits and probe data between them.
 * Records without a subshader for this path are appended to the caller's forward list during the
 * first stage. The entry function is reached through the render loop hooks.
 */
#include "Runtime/Camera/RenderLoops/LegacyDeferredLighting.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredProbeValues.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardLoopShadows.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/LightProbeProxyVolume.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <cmath>
#include <limits>

namespace
{
namespace ldkw = renderloopkeywords;

// In a record's subShaderIndex this means that none was chosen for the record, so the shader's own
// choice for this path is looked up instead.
constexpr uint32_t kLegacyNoSubShader = 0xFFFF;
// Compared with the device's renderer number: on a match, depth is drawn a second time by
// RenderBasePassDepth; on other renderers it is resolved from the camera's depth.
constexpr int kLegacyRendererGLES2 = 8;
// Receiver bounds start inside out with it, minimum at plus and maximum at minus infinity, so the
// first merged box replaces both and untouched bounds can still be recognised.
constexpr float kLegacyInfinity = std::numeric_limits<float>::infinity();

// Indices of the built-in shader vectors this path sets, looked up by name. An index starts at -1,
// and code that gives lightmapFade straight to the device tests for a value of at least 0 first.
struct LegacyBuiltins
{
    int lodFade = -1, worldTransformParams = -1, lightmapST = -1, dynamicLightmapST = -1, lightmapFade = -1;
    LegacyBuiltins()
    {
        FindVectorParam("corva_LODFade", lodFade);
        FindVectorParam("corva_WorldTransformParams", worldTransformParams);
        FindVectorParam("corva_LightmapST", lightmapST);
        FindVectorParam("corva_DynamicLightmapST", dynamicLightmapST);
        FindVectorParam("corva_LightmapFade", lightmapFade);
    }
};

const LegacyBuiltins& GetLegacyBuiltins()
{
    // Built on the first call, so the name lookups run once and not during static initialisation.
    static const LegacyBuiltins s_Builtins;
    return s_Builtins;
}

// Held by reference: engine clean-up may destroy the material.
PPtr<Material> s_LegacyDeferredMaterial;

// The queue entry a record refers to, or null when there is no queue or the index lies past its
// end. Callers skip the record on null.
const RenderNode* LegacyNodeOf(const CameraLoopContext& context, const RenderObjectRecord& record)
{
    if (context.nodeQueue == nullptr || int32_t(record.nodeIndex) >= context.nodeQueue->GetCount())
        return nullptr;
    return &context.nodeQueue->GetNodes()[record.nodeIndex];
}

// Whether any part of the object can lie within the shadow distance, not just the depth stored in
// the record. With a distance of 50, a view depth of 52 and a box reaching 3 along the view axis,
// 52 - 50 = 2 is at most 3, so the object still counts.
bool LegacyInShadowRange(const CameraLoopContext& context, const RenderObjectRecord& record, const RenderNode& node)
{
    const float distance = context.shadowCullData.shadowDistance;
    const Matrix4x4f& view = context.sort.worldToCamera;
    // Absolute values of the view depth axis: their dot product with the box's half size is the
    // farthest the box reaches along that axis, whichever corner is nearest.
    const Vector3f axis(std::fabs(view.Get(2, 0)), std::fabs(view.Get(2, 1)), std::fabs(view.Get(2, 2)));
    return record.viewDepth <= distance || record.viewDepth - distance <= Dot(node.worldAABB.GetExtent(), axis);
}

// Widens the receiver bounds by the node's whole world box. Merging is idempotent, so several
// records of one node give the same bounds as one.
void MergeLegacyReceiver(LegacyDeferredState& state, const RenderNode& node)
{
    state.receiverBoundsMin = Min(state.receiverBoundsMin, node.worldAABB.GetMin());
    state.receiverBoundsMax = Max(state.receiverBoundsMax, node.worldAABB.GetMax());
}

// Whether the material switches off passes of this type. lightMode indexes the tag table directly,
// so it must be a valid pass type.
bool PassDisabled(const SharedMaterialData& material, int lightMode)
{
    const ShaderTagID tag = shadertag::kPassTypes[lightMode];
    for (ShaderTagID disabled : material.disabledPasses)
        if (disabled == tag)
            return true;
    return false;
}

// What a draw loop of this path needs of a record; false to skip it.
struct LegacyRecord
{
    // These pointers are borrowed from the node queue and the shader. The struct may be used in
    // full only after GetLegacyRecord returned true.
    const RenderNode* node;
    const SharedMaterialData* material;
    const Tintwork::SubShader* subShader;
    int32_t subShaderIndex;
};

// Node and subshader index are filled in before the first test, so they hold their looked-up
// values even when the result is false, while material and subshader are then null. A false result
// has several causes; only a negative subshader index means that the record belongs to the forward
// list.
bool GetLegacyRecord(const CameraLoopContext& context, const RenderObjectRecord& record, LegacyRecord& out)
{
    out.node = LegacyNodeOf(context, record);
    out.subShaderIndex = GetLegacyDeferredSubShader(record);
    out.material = nullptr;
    out.subShader = nullptr;
    if (out.node == nullptr || out.subShaderIndex < 0)
        return false;
    const RenderNode& node = *out.node;
    // A node may have fewer materials than the record's slot asks for, or an empty slot; neither
    // can be drawn.
    if (node.materials == nullptr || record.materialIndex >= node.materialCount ||
        node.materials[record.materialIndex].data == nullptr)
        return false;
    const Tintwork::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
    // The index may come from the record rather than from this runtime shader, so it is checked
    // against the shader's real subshader count before use.
    if (runtime == nullptr || size_t(out.subShaderIndex) >= runtime->GetSubShaderCount())
        return false;
    out.material = node.materials[record.materialIndex].data;
    out.subShader = runtime->GetSubShader(size_t(out.subShaderIndex));
    return true;
}

// Packs the state that must be equal within a batch: subshader index in bits 0-14, mirrored
// transform in bit 15, fading in bit 16, negative fade in bit 17. Subshader 2 on a mirrored node
// with fade -0.25 gives 0x2 + 0x8000 + 0x10000 + 0x20000 = 0x38002.
uint32_t LegacyKeyFlags(int32_t subShaderIndex, const RenderNode& node)
{
    uint32_t flags = uint32_t(subShaderIndex) & 0x7FFFu;
    if ((node.transformType & kTransformOddNegativeScale) != 0)
        flags |= 1u << 15;
    if (node.lodFade != 0.0f)
        flags |= 1u << 16;
    if (node.lodFade < 0.0f)
        flags |= 1u << 17;
    return flags;
}

// Sets the state that follows from the key flags. It must run after the previous batch is flushed
// and before ApplyShaderPass, because it changes the keywords in the pass context that is then
// applied.
void SetLegacyNodeState(DrawBatcher& batcher, ShaderPassContext& passContext, const RenderNode& node, uint32_t flags)
{
    // The sign of the fade picks one of the two keywords; a fade of exactly 0 turns both off.
    passContext.keywords.Set(ldkw::kLODFadePercentage, node.lodFade < 0.0f);
    passContext.keywords.Set(ldkw::kLODFadeCrossfade, node.lodFade > 0.0f);
    // The w component is the winding sign, -1 for a mirrored transform, read from the flag bit
    // that LegacyKeyFlags set.
    batcher.SetBuiltinVector(GetLegacyBuiltins().worldTransformParams,
                             Vector4f(0.0f, 0.0f, 0.0f, (flags & 1u << 15) != 0 ? -1.0f : 1.0f), false);
}

// The normals pass asks the scene directly; the final pass takes the same kind of answer from the
// flags in state.probes.
bool LegacySceneHasProbes()
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbeCount() != 0;
}
} // namespace

// Keeps pointers to the context and the list, so both must outlive the state. The draw order is
// sized here, so the list must not shrink afterwards; sorting it in place is fine, because the
// entries are positions and not records.
LegacyDeferredState::LegacyDeferredState(CameraLoopContext& loopContext, RenderObjectRecordList& opaqueList)
    : context(&loopContext), opaque(&opaqueList), drawOrder(kMemTempAlloc),
      receiverBoundsMin(kLegacyInfinity, kLegacyInfinity, kLegacyInfinity),
      receiverBoundsMax(-kLegacyInfinity, -kLegacyInfinity, -kLegacyInfinity)
{
    drawOrder.resize_uninitialized(opaqueList.size());
    for (size_t i = 0; i < drawOrder.size(); ++i)
        drawOrder[i] = uint32_t(i);
}

// The record's own choice wins over the shader's best subshader for this path. A negative result
// means there is none, also when the record has no shader or the shader has no runtime data.
int32_t GetLegacyDeferredSubShader(const RenderObjectRecord& record)
{
    if (record.subShaderIndex != kLegacyNoSubShader)
        return int32_t(record.subShaderIndex);
    const Tintwork::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->m_BestSubShader[kLegacyDeferredSubShaderSlot] : -1;
}

// Null when there are no graphics settings, when the shader or material cannot be had, or when the
// material does not use the configured shader. RenderLegacyLighting then returns without drawing
// lights.
Material* GetLegacyDeferredMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    Shader* shader = PPtr<Shader>(settings->m_LegacyDeferred.m_Shader.instanceID).Resolve();
    Material* material = s_LegacyDeferredMaterial.Resolve();
    LoadCustomRenderPathMaterial(PPtr<Shader>(shader), material, 2);
    // Whatever material the load step ends with is kept for the next call.
    s_LegacyDeferredMaterial = PPtr<Material>(material);
    if (shader == nullptr || material == nullptr || material->GetShader() != shader)
        return nullptr;
    return material;
}

// First stage. Besides drawing, it fills the forward list, the receiver bounds and the
// forwardReceivers flag, which the light stages depend on. The result is null when the temporary
// target cannot be had.
RenderTexture* RenderNormalsSpecPass(LegacyDeferredState& state, RenderTexture* cameraTarget,
                                     RenderObjectRecordList& forward)
{
    CameraLoopContext& context = *state.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    device.SetInvertWinding(false);
    const DeviceStencilState* stencil = CreateDeferredBaseStencilState(device);

    int width = 0, height = 0;
    GetDeferredCameraTargetSize(context, cameraTarget, width, height);
    RenderTexture* normals = GetDeferredTemporary(kBuiltinTemporaryNormalsSpec, width, height, 0, kDeferredFormatARGB32,
                                                  0, kDeferredReadWriteLinear, "Deferred NormalsSpec");
    // The camera's own depth surface is used, not a temporary one, so the depth and stencil
    // written here are still there for the lighting and final passes.
    RenderSurface* depth =
        camera.HasExplicitTargetBuffers() ? camera.GetTargetDepthBuffer() : GetDeferredCameraDepthSurface(cameraTarget);
    // A camera that clears nothing keeps the depth already in its target: depth must then be
    // loaded and only colour cleared. Otherwise everything is cleared, so loading the old contents
    // would be wasted.
    const bool clearsNothing = camera.GetClearFlags() == Camera::kClearNothing;
    if (normals != nullptr)
    {
        RenderSurface* color = normals->GetColorSurface();
        RenderTexture::SetActiveTargets(1, &color, depth, &normals, 0, -1, 0,
                                        clearsNothing ? kRTSetDontLoadColor
                                                      : kRTSetDontLoadColor | kRTSetDontLoadDepth);
        device.Clear(clearsNothing ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    }
    device.SetViewMatrix(context.sort.worldToCamera);
    ExecuteCameraEvent(camera, 4, passContext, context.commandBufferData);

    // Room for one record in sixteen to go forward: 1600 opaque records reserve 100 more places.
    // The list still grows if that is too few.
    forward.reserve(forward.size() + state.opaque->size() / 16);
    state.forwardReceivers = 0;
    CullRenderData& data = *context.cullRenderData;
    DrawBatcher batcher(device, nullptr, data, false, true, passContext.jobifiedRendering != 0);
    batcher.SetBuiltinVector(GetLegacyBuiltins().lodFade, Vector4f(0, 0, 0, 0), false);
    LODFadeCache lodCache(batcher);
    ReflectionProbeCache reflectionCache(batcher, ReflectionProbeBlend());
    const bool sceneHasProbes = LegacySceneHasProbes();
    // Matches no real record: the pointers are null, and LegacyKeyFlags sets no bit above 17, so
    // the first pass drawn starts a batch.
    DrawBatchKey lastKey{nullptr, nullptr, nullptr, ~0u, 0};
    int32_t lastStencil = -1;
    for (uint32_t index : state.drawOrder)
    {
        const RenderObjectRecord& record = (*state.opaque)[index];
        const RenderNode* node = LegacyNodeOf(context, record);
        if (node == nullptr)
            continue;
        // Range and receiving are kept apart: the stencil reference uses the range alone, while
        // the receiver bounds also need the node to receive shadows.
        const bool inRange = LegacyInShadowRange(context, record, *node);
        const bool receiver = inRange && GetNodeReceivesShadows(*node);
        LegacyRecord legacy;
        if (!GetLegacyRecord(context, record, legacy))
        {
            // Only a missing subshader sends the record forward. One that failed for another
            // reason, such as an empty material slot, is dropped here.
            if (GetLegacyDeferredSubShader(record) < 0)
            {
                if (receiver)
                {
                    // Objects drawn later in the forward loop receive shadows too, so their boxes
                    // must be in the bounds the light list is built from.
                    MergeLegacyReceiver(state, *node);
                    state.forwardReceivers = 1;
                }
                forward.push_back(record);
            }
            continue;
        }
        lodCache.Set(node->lodFade);
        // Lightmap indices of 0xFFFE and above mean that the node has no lightmap.
        const bool lightmapped = node->rendererData.lightmapIndex < 0xFFFE;
        const bool probeLit = !lightmapped && GetNodeLightProbeUsage(*node) != 0 && sceneHasProbes;
        // The table has a place for layers 0 to 31 only; -1 stands for a layer without a stencil
        // bit.
        const int8_t layerBit = node->layer < 32 ? state.layers.bit[node->layer] : int8_t(-1);
        // The reference records per pixel how the object is lit, whether it is in shadow range and
        // its layer bit. The device's own reference bits are added so they are not lost.
        const int32_t reference =
            GetDeferredStencilReference(lightmapped, probeLit, inRange, layerBit) | device.GetStencilRefBits();
        const uint32_t flags = LegacyKeyFlags(legacy.subShaderIndex, *node);
        uint32_t batching = node->batchingFlags;
        // Changed in a local copy; the node's flags stay as they are.
        if (lightmapped || probeLit)
            batching &= ~kRenderNodeInstancingBit;
        bool drawn = false;
        for (int p = 0; p < legacy.subShader->GetPassCount(); ++p)
        {
            Tintwork::Pass& pass = *legacy.subShader->GetPass(p);
            if (pass.m_LightMode != kPassPrepassBase || PassDisabled(*legacy.material, kPassPrepassBase))
                continue;
            const DrawBatchKey key{legacy.material, record.shader, &pass, flags, GetNodeLightmapIndicesWord(*node)};
            // The stencil reference is not part of the key but is device state, so objects with
            // different references cannot share a batch even when their keys are equal.
            if (GetStencilAwareBatchBreakCause(lastKey, lastStencil, key, reference) != kBatchBreakNone ||
                batcher.NeedsNewBatch(*node, batching) != kBatchBreakNone)
            {
                // The collected items must be drawn while their own state is still set, so the
                // flush comes before any change.
                batcher.Flush();
                lastKey = key;
                lastStencil = reference;
                SetLegacyNodeState(batcher, passContext, *node, flags);
                batcher.ApplyShaderPass(passContext, *legacy.material, record.shader, pass, batching, false, nullptr);
                // Set after the pass is applied, so that this reference is the one in force for
                // the draws that follow.
                device.SetStencilState(stencil, reference);
            }
            // Once per record, however many base passes its subshader has, and not at all when
            // every such pass is absent or disabled.
            if (receiver && !drawn)
                MergeLegacyReceiver(state, *node);
            drawn = true;
            batcher.Add(DrawBatchItem{record.nodeIndex, record.subMeshIndex});
        }
    }
    // The last batch has no later key change to flush it.
    batcher.Flush();
    // The pass context is global, so the keyword would otherwise carry over into whatever is drawn
    // next.
    passContext.keywords.Set(ldkw::kInstancingOn, false);
    ExecuteCameraEvent(camera, 5, passContext, context.commandBufferData);
    return normals;
}

// Draws the base passes once more into a depth target of its own, for the renderer where the
// camera's depth is not resolved. Returns null when the target cannot be had; otherwise that
// target is left bound, and the caller has to bind the next one.
RenderTexture* RenderBasePassDepth(LegacyDeferredState& state)
{
    CameraLoopContext& context = *state.context;
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    int width = 0, height = 0;
    GetDeferredCameraTargetSize(context, context.camera->GetCurrentTargetTexture(), width, height);
    RenderTexture* depth = GetDeferredTemporary(kBuiltinTemporaryBasePassDepth, width, height, 2, kDeferredFormatDepth,
                                                0, kDeferredReadWriteLinear, "Deferred BasePassDepth");
    if (depth == nullptr)
        return nullptr;
    RenderTexture::SetActive(depth);
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.sort.worldToCamera);
    // Every pass drawn alone: no batching.
    DrawBatcher batcher(device, nullptr, *context.cullRenderData, false, false, passContext.jobifiedRendering != 0);
    for (uint32_t index : state.drawOrder)
    {
        const RenderObjectRecord& record = (*state.opaque)[index];
        LegacyRecord legacy;
        // Skips the same records as the normals pass, so both targets cover the same objects.
        // Forward records are not collected again here.
        if (!GetLegacyRecord(context, record, legacy))
            continue;
        const uint32_t flags = LegacyKeyFlags(legacy.subShaderIndex, *legacy.node);
        for (int p = 0; p < legacy.subShader->GetPassCount(); ++p)
        {
            Tintwork::Pass& pass = *legacy.subShader->GetPass(p);
            if (pass.m_LightMode != kPassPrepassBase || PassDisabled(*legacy.material, kPassPrepassBase))
                continue;
            // Flushing before the state changes and again right after the single item keeps each
            // draw with its own fade vector and keywords, so no batch key or fade cache is needed.
            batcher.Flush();
            batcher.SetBuiltinVector(GetLegacyBuiltins().lodFade,
                                     Vector4f(legacy.node->lodFade, legacy.node->lodFade, 0, 0), false);
            SetLegacyNodeState(batcher, passContext, *legacy.node, flags);
            batcher.ApplyShaderPass(passContext, *legacy.material, record.shader, pass, 0, false, nullptr);
            batcher.Add(DrawBatchItem{record.nodeIndex, record.subMeshIndex});
            batcher.Flush();
        }
    }
    return depth;
}

RenderTexture* RenderLegacyLighting(LegacyDeferredState& state, const DeferredLightList& lights,
                                    RenderTexture* cameraTarget, TextureID depthTexture, RenderTexture* normals,
                                    const Vector4f& shadowData, bool hdr)
{
    Material* material = GetLegacyDeferredMaterial();
    if (material == nullptr)
        return nullptr;
    CameraLoopContext& context = *state.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    int width = 0, height = 0;
    GetDeferredCameraTargetSize(context, cameraTarget, width, height);
    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
    {
        // The depth texture is published only where the GPU can render to one.
        if (GetGraphicsCaps().hasRenderToDepthTexture)
        {
            // A size of 0 gives a texel size of 0 instead of a division by zero.
            const float texelW = width > 0 ? 1.0f / float(width) : 0.0f;
            const float texelH = height > 0 ? 1.0f / float(height) : 0.0f;
            globals->SetTextureFromId(TexturePropertyNames(renderloopnames::kCameraDepthTexture), depthTexture, width,
                                      height, texelW, texelH);
            globals->SetTextureFromId(TexturePropertyNames(renderloopnames::kLastCameraDepthTexture), depthTexture,
                                      width, height, texelW, texelH);
        }
    }
    RenderSurface* depth =
        camera.HasExplicitTargetBuffers() ? camera.GetTargetDepthBuffer() : GetDeferredCameraDepthSurface(cameraTarget);

    // The light buffer is made for the first light; the camera target takes
    // the lights when it cannot be had.
    RenderTexture* lightBuffer = nullptr;
    // The main light is held apart from the entries, so an empty entry list alone does not mean
    // there is nothing to draw.
    const bool anyLight = !lights.entries.empty() || lights.mainLight.light != nullptr;
    if (anyLight)
    {
        // HDR: the device's preferred HDR format (half floats where they render).
        const int format = hdr ? device.GetDefaultHDRRenderTextureFormat() : kDeferredFormatARGB32;
        lightBuffer = GetDeferredTemporary(kBuiltinTemporaryLightBuffer, width, height, 0, format, 0,
                                           kDeferredReadWriteLinear, "Light Buffer");
        if (lightBuffer != nullptr)
        {
            RenderSurface* color = lightBuffer->GetColorSurface();
            // Only colour skips loading, as it is cleared next. The depth and stencil of the
            // normals pass are needed by the lights and must be loaded.
            RenderTexture::SetActiveTargets(1, &color, depth, &lightBuffer, 0, -1, 0, kRTSetDontLoadColor);
            // The value for no light is black with HDR and white without. The same pair is used
            // for the small buffer below and for the built-in texture in RenderLegacyFinalPass;
            // all three must agree, and they go with the choice of lightPass.
            device.Clear(kGfxClearColor, hdr ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        }
    }
    DeferredLightPass pass;
    pass.context = &context;
    pass.material = material;
    pass.lightingColor =
        lightBuffer != nullptr ? lightBuffer->GetColorSurface() : GetDeferredCameraColorSurface(camera, cameraTarget);
    pass.depth = depth;
    pass.normals = normals;
    pass.shadowData = shadowData;
    pass.layers = &state.layers;
    // Tells the light pass that objects outside the G-buffer receive shadows as well.
    pass.forwardReceivers = state.forwardReceivers != 0;
    pass.hdr = hdr;
    pass.lightPass = hdr ? 1 : 0;
    RenderDeferredLights(pass, lights, passContext);
    // For the final pass the last two components become 1; during the lights they held those of
    // the frame's shadowData. The vector goes straight to the device, so the change has to be
    // announced.
    if (GetLegacyBuiltins().lightmapFade >= 0)
    {
        device.SetBuiltinVector(GetLegacyBuiltins().lightmapFade, Vector4f(shadowData.x, shadowData.y, 1.0f, 1.0f));
        device.SetBuiltinParamsChanged();
    }
    // With no light to draw, a 16 by 16 buffer cleared to the value for no light is enough, as
    // each pixel would hold the same. It becomes the active target, so the camera's target must be
    // bound again before drawing to it.
    if (lightBuffer == nullptr)
    {
        lightBuffer = GetDeferredTemporary(kBuiltinTemporaryLightBuffer, 16, 16, 0, kDeferredFormatARGB32, 0,
                                           kDeferredReadWriteLinear, "Fake Light Buffer");
        if (lightBuffer != nullptr)
        {
            RenderTexture::SetActive(lightBuffer);
            device.Clear(kGfxClearColor, hdr ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        }
    }
    return lightBuffer;
}

// Third stage. Draws the final pass of the records the normals pass accepted, against the depth
// that pass left.
void RenderLegacyFinalPass(LegacyDeferredState& state, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                           bool hdr)
{
    CameraLoopContext& context = *state.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    device.SetInvertWinding(false);
    RenderSurface* depth =
        camera.HasExplicitTargetBuffers() ? camera.GetTargetDepthBuffer() : GetDeferredCameraDepthSurface(cameraTarget);
    // The light buffer was the last target bound, so the camera's own must be back before the
    // clear.
    BindDeferredCameraTarget(camera, cameraTarget, depth);
    // Colour only: the depth and stencil of the G-buffer pass stay for the
    // objects, the skybox and the forward leftovers drawn after.
    camera.Clear(true);
    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
    {
        // Without a buffer the objects read a texture of the value for no light: black with HDR,
        // white without.
        if (lightBuffer != nullptr)
            globals->SetTextureWithId(TexturePropertyNames(renderloopnames::kLightBuffer), lightBuffer->GetTextureID(),
                                      lightBuffer->GetDimension(), 0);
        else
            globals->SetTextureWithScaleOffset(TexturePropertyNames(renderloopnames::kLightBuffer),
                                               hdr ? builtintex::GetBlackTexture() : builtintex::GetWhiteTexture(),
                                               Vector2f(1, 1), Vector2f(0, 0));
    }
    ExecuteCameraEvent(camera, 8, passContext, context.commandBufferData);
    SharedLightmapSettingsData* lightmapData = nullptr;
    if (LightmapSettings* lightmaps = GetLightmapSettings())
    {
        // The reference taken here is released after the last flush, because lightmapSet comes
        // from this data and is used throughout the loop.
        lightmapData = lightmaps->AcquireSharedData();
        if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
            SetLightmapDecodeValues(*globals, lightmaps->GetLightmapDecodeValues(),
                                    lightmaps->GetRealtimeLightmapDecodeValues());
    }
    // Without lightmap settings an empty set is passed on, so the loop needs no separate case.
    const LightmapSet lightmapSet =
        lightmapData != nullptr ? lightmapData->GetLightmapSet() : LightmapSet{nullptr, 0, nullptr, 0, {}, false};

    CullRenderData& data = *context.cullRenderData;
    DrawBatcher batcher(device, nullptr, data, false, true, passContext.jobifiedRendering != 0);
    const LegacyBuiltins& builtins = GetLegacyBuiltins();
    const Vector4f identityST(1.0f, 1.0f, 0.0f, 0.0f);
    // Scale 1 and offset 0, so lightmap coordinates pass unchanged until a node sets its own.
    batcher.SetBuiltinVector(builtins.lightmapST, identityST, false);
    batcher.SetBuiltinVector(builtins.dynamicLightmapST, identityST, false);
    batcher.SetBuiltinVector(builtins.lodFade, Vector4f(0, 0, 0, 0), false);
    LightmapSTCache lightmapCache(batcher);
    LODFadeCache lodCache(batcher);
    SHCache shCache(batcher);
    ProbeVolumeCache volumeCache(batcher);
    const bool sceneHasProbes = (state.probes.flags & LightProbeContext::kHasProbes) != 0;
    ProbeVolumeArray volumes;
    // Filled only when there are probes; the volume cache in the loop is used under the same
    // condition.
    if (sceneHasProbes)
        volumes.Init(GetProxyVolumeManager());
    DrawBatchKey lastKey{nullptr, nullptr, nullptr, ~0u, 0};
    for (uint32_t index : state.drawOrder)
    {
        const RenderObjectRecord& record = (*state.opaque)[index];
        LegacyRecord legacy;
        if (!GetLegacyRecord(context, record, legacy))
            continue;
        const RenderNode& node = *legacy.node;
        const bool lightmapped = node.rendererData.lightmapIndex < 0xFFFE;
        const bool probeLit = !lightmapped && GetNodeLightProbeUsage(node) != 0 && sceneHasProbes;
        // Set for every record, not just for a new batch: the key holds the lightmap indices and
        // the sign of the fade, but not the lightmap scale, the exact fade or the probe values.
        lightmapCache.Set(node);
        lodCache.Set(node.lodFade);
        SetPerObjectLightProbeSH(shCache, batcher, state.probes, node, probeLit);
        if (sceneHasProbes)
            volumeCache.Set(batcher, volumes, node.lightProbeProxyVolumeIndex);
        const uint32_t flags = LegacyKeyFlags(legacy.subShaderIndex, node);
        uint32_t batching = node.batchingFlags;
        // Only probe lighting clears the bit here, whereas the normals pass also clears it for
        // lightmapped nodes.
        if (probeLit)
            batching &= ~kRenderNodeInstancingBit;
        for (int p = 0; p < legacy.subShader->GetPassCount(); ++p)
        {
            Tintwork::Pass& pass = *legacy.subShader->GetPass(p);
            if (pass.m_LightMode != kPassPrepassFinal || PassDisabled(*legacy.material, kPassPrepassFinal))
                continue;
            const DrawBatchKey key{legacy.material, record.shader, &pass, flags, GetNodeLightmapIndicesWord(node)};
            // The plain key comparison is enough in this stage, as the loop sets no stencil
            // reference per object.
            if (GetBatchBreakCause(lastKey, key) != kBatchBreakNone ||
                batcher.NeedsNewBatch(node, batching) != kBatchBreakNone)
            {
                batcher.Flush();
                lastKey = key;
                SetLegacyNodeState(batcher, passContext, node, flags);
                // Setting lightmaps per batch is enough, since the key includes the node's
                // lightmap indices. It must come before ApplyShaderPass, because it works on the
                // keywords too.
                SetupRendererLightmaps(device, lightmapSet, node.rendererData.lightmapIndex,
                                       node.rendererData.lightmapIndexDynamic, passContext.keywords);
                batcher.ApplyShaderPass(passContext, *legacy.material, record.shader, pass, batching, false, nullptr);
            }
            batcher.Add(DrawBatchItem{record.nodeIndex, record.subMeshIndex});
        }
    }
    batcher.Flush();
    passContext.keywords.Set(ldkw::kInstancingOn, false);
    // Safe only after the flush above, when no waiting draw needs the lightmaps any more.
    if (lightmapData != nullptr)
        lightmapData->Release();
    ExecuteCameraEvent(camera, 9, passContext, context.commandBufferData);
}

// The output is reset first, so a caller sees empty results when a missing camera, queue, cull
// data or device ends the call early; the forward list is untouched in that case.
void RenderLegacyDeferredLighting(CameraLoopContext& context, RenderObjectRecordList& opaque,
                                  RenderObjectRecordList& forward, DeferredPassOutput& output)
{
    output = DeferredPassOutput();
    if (context.camera == nullptr || context.nodeQueue == nullptr || context.cullRenderData == nullptr ||
        GetGfxDevice() == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    LegacyDeferredState state(context, opaque);
    LightProbeContext::Init(state.probes, GetLightProbes(), GetRenderSettings());

    // Sorted in place on this thread.
    if (opaque.size() >= 2)
    {
        // Near to far helps where the GPU rejects hidden pixels by depth; the camera's sort mode
        // and the GPU's hidden-surface removal decide.
        LegacyDeferredRecordLess less{
            {ForwardOpaqueFrontToBack(camera.GetOpaqueSortMode(), caps.hasHiddenSurfaceRemovalGPU),
             context.nodeQueue->GetNodes()}};
        sortrecords::Sort(opaque.data(), opaque.data() + opaque.size(), ptrdiff_t(opaque.size()), less);
    }
    const Vector4f shadowData = SetDeferredFrameBuiltins(context);
    if (GetLegacyBuiltins().lightmapFade >= 0)
    {
        device.SetBuiltinVector(GetLegacyBuiltins().lightmapFade, shadowData);
        device.SetBuiltinParamsChanged();
    }
    // The target must exist before its depth surface is taken for the passes below.
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget != nullptr && !cameraTarget->IsCreated())
        cameraTarget->Create();
    // Must come before the normals pass, which writes these bits into the stencil.
    AssignLayerStencilBits(state.layers, ComputeDeferredExcludedLayers(context.activeLights));
    // Stays 0 while the normals and light passes run with stencil states of their own, and goes
    // back to 1 before the final pass.
    passContext.setStencilState = 0;
    const bool hdr = camera.IsUsingHDR();

    RenderTexture* normals = RenderNormalsSpecPass(state, cameraTarget, forward);
    // A first value only: the depth drawn or resolved below replaces it when there is one.
    output.depthTexture = normals;
    // Still infinite when no receiver was merged, and then left alone. Otherwise each side grows
    // by 0.01, so a flat floor at height 0 gets a box from -0.01 to 0.01 instead of one without
    // thickness.
    if (state.receiverBoundsMin.x != kLegacyInfinity || state.receiverBoundsMax.x != -kLegacyInfinity)
    {
        const Vector3f grow(0.01f, 0.01f, 0.01f);
        state.receiverBoundsMin -= grow;
        state.receiverBoundsMax += grow;
    }
    // Built only now because it needs the receiver bounds, which are complete once the normals
    // pass has gone through all records.
    DeferredLightList lights;
    if (context.activeLights != nullptr)
        BuildDeferredLightList(lights, *context.activeLights, context, state.receiverBoundsMin,
                               state.receiverBoundsMax);

    RenderSurface* depth =
        camera.HasExplicitTargetBuffers() ? camera.GetTargetDepthBuffer() : GetDeferredCameraDepthSurface(cameraTarget);
    // Used for the lights unless a depth texture made below takes its place.
    TextureID depthID = cameraTarget != nullptr ? cameraTarget->GetSecondTextureID() : TextureID();
    RenderSurface* depthColor = normals != nullptr ? normals->GetColorSurface() : nullptr;
    RenderSurface* depthSurface = depth;
    // Everything that follows, including the depth of the forward objects, then goes to the new
    // target instead of the camera's depth.
    if (device.GetRenderer() == kLegacyRendererGLES2)
        if (RenderTexture* basePassDepth = RenderBasePassDepth(state))
        {
            depthID = basePassDepth->GetTextureID();
            depthColor = basePassDepth->GetColorSurface();
            depthSurface = basePassDepth->GetDepthSurface();
            output.depthTexture = basePassDepth;
            output.madeDepth = true;
        }
    const uint32_t depthModes = camera.GetDepthTextureMode();
    const ActiveLights* active = context.activeLights;
    // The order of the tests matters: the list must exist and hold an entry before its first
    // element is read, and its light data must exist before the shadow type is.
    const bool shadowedDirectionalMain = active != nullptr && active->hasMainLight != 0 && !active->empty() &&
                                         (*active)[0].lightData != nullptr && (*active)[0].type == kLightDirectional &&
                                         (*active)[0].lightData->shadows.type != kShadowNone;
    // Forward objects were not in the normals pass, so their depth is added when a shadowed
    // directional main light needs it or the camera asked for a depth texture (bit 0).
    if (caps.hasRenderToDepthTexture && depthColor != nullptr && (shadowedDirectionalMain || (depthModes & 1u) != 0))
        RenderForwardObjectsDepth(context, forward, depthColor, depthSurface, (depthModes & 1u) != 0);
    // Comes after the forward objects are drawn, so the resolved copy contains them. If it fails,
    // depthID stays the camera target's own texture.
    if (device.GetRenderer() != kLegacyRendererGLES2)
    {
        int width = 0, height = 0;
        GetDeferredCameraTargetSize(context, cameraTarget, width, height);
        const int depthFormat = cameraTarget != nullptr ? cameraTarget->GetDesc().depthFormat : 2;
        if (RenderTexture* resolved = ResolveDeferredDepthTexture(device, depthFormat, width, height))
        {
            depthID = resolved->GetTextureID();
            output.depthTexture = resolved;
            output.madeDepth = true;
        }
    }

    RenderTexture* lightBuffer = RenderLegacyLighting(state, lights, cameraTarget, depthID, normals, shadowData, hdr);
    passContext.setStencilState = 1;
    // Waits until the lights are done, since they use the stencil marks of the normals pass.
    if (camera.GetClearStencilAfterLightingPass())
    {
        // On the camera's depth: the fake light buffer bound last has none.
        BindDeferredCameraTarget(camera, cameraTarget, depth);
        device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    }
    RenderLegacyFinalPass(state, cameraTarget, lightBuffer, hdr);
    // Bit 1 asks for a depth-normals texture. Making it draws to another target, so the camera's
    // is bound again for whatever comes next.
    if ((depthModes & 2u) != 0)
    {
        int width = 0, height = 0;
        GetDeferredCameraTargetSize(context, cameraTarget, width, height);
        output.depthNormalsTexture = RenderDepthNormalsFromGBuffer(width, height);
        BindDeferredCameraTarget(camera, cameraTarget, depth);
    }
    // Leaves the camera's view matrix and normal winding set for the draws that follow this path.
    device.SetViewMatrix(context.sort.worldToCamera);
    device.SetInvertWinding(false);
    // The list is created after the early return, so this one release covers every way through the
    // function.
    ReleaseDeferredLightList(lights);
}

// Reads the current hooks, changes one entry and writes them back, so hooks installed by others
// stay in place.
void InstallLegacyDeferredLighting()
{
    RenderLoopHooks hooks = GetRenderLoopHooks();
    hooks.legacyDeferred = &RenderLegacyDeferredLighting;
    SetRenderLoopHooks(hooks);
}
