/*
 * Runs one camera's deferred frame: opaque records are sorted and classified by jobs, drawn into a
 * G-buffer in slices, lit, and brought into the camera target. RenderDeferredShading drives it and
 * InstallDeferredShading registers it as a render loop hook. DeferredRenderLoop holds the state
 * the jobs share, and a DeferredRenderLoopScratch describes one slice for GBufferJob.
 * ClassifyDeferredObjects fills the object flags, the forward list and the receiver bounds, so the
 * G-buffer commands depend on its fence and the driving thread waits for it before reading them.
 * Once the loop exists, both ways out go through FinishDeferredLoop, which releases it and
 * restores keywords and view state.
 */
#include "Runtime/Camera/RenderLoops/DeferredShading.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/DeferredProbeValues.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ForwardLoopShadows.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/Light.h"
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
#include "Runtime/Graphics/Texture/TextureDecodeValues.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
namespace dskw = renderloopkeywords;

// Stored in a record whose subshader has not been chosen; GetDeferredSubShader then asks the
// shader.
constexpr uint32_t kDeferredNoSubShader = 0xFFFF;
// Start value of the receiver bounds, positive for the minimum and negative for the maximum. The
// first receiver replaces both, and bounds that are still infinite afterwards mean there was no
// receiver.
constexpr float kDeferredInfinity = std::numeric_limits<float>::infinity();
// Just one of the two values that name no lightmap: IsDeferredLightmapped also rejects 0xFFFE,
// which differs from this constant. Comparing with it is therefore not the same test.
constexpr uint16_t kDeferredNotLightmapped = 0xFFFF;
// Renderer codes whose depth the loop resolves into a texture of its own.
constexpr int kDeferredRendererGLES3 = 11;
constexpr int kDeferredRendererDesktopGL = 17;

// Indices and names resolved once for the process. An index starts at -1, which
// SetDeferredShadingVector takes as nothing to write.
struct DeferredShadingBuiltins
{
    int lightmapST = -1, dynamicLightmapST = -1, lodFade = -1, worldTransformParams = -1, probesOcclusion = -1;
    int shadowFadeCenterAndType = -1, lightmapFade = -1, ambient = -1;
    FastPropertyName depthNormals, lastDepthNormals;
    DeferredShadingBuiltins()
    {
        FindVectorParam("corva_LightmapST", lightmapST);
        FindVectorParam("corva_DynamicLightmapST", dynamicLightmapST);
        FindVectorParam("corva_LODFade", lodFade);
        FindVectorParam("corva_WorldTransformParams", worldTransformParams);
        FindVectorParam("corva_ProbesOcclusion", probesOcclusion);
        FindVectorParam("corva_ShadowFadeCenterAndType", shadowFadeCenterAndType);
        FindVectorParam("corva_LightmapFade", lightmapFade);
        FindVectorParam("corva_Ambient", ambient);
        depthNormals.Init("_CameraDepthNormalsTexture");
        lastDepthNormals.Init("_LastCameraDepthNormalsTexture");
    }
};

const DeferredShadingBuiltins& GetDeferredShadingBuiltins()
{
    static const DeferredShadingBuiltins s_Builtins;
    return s_Builtins;
}

void SetDeferredShadingVector(GfxDevice& device, int index, const Vector4f& value)
{
    if (index < 0)
        return;
    device.SetBuiltinVector(index, value);
    device.SetBuiltinParamsChanged();
}

// Held by reference: engine clean-up may destroy the materials.
PPtr<Material> s_DeferredShadingMaterial;
PPtr<Material> s_CombineDepthNormalsMaterial;

// Gives null without a node queue or for an index past its end. The pointer leads into the queue's
// own array, so it is good only while that array stays in place.
const RenderNode* DeferredNodeOf(const CameraLoopContext& context, const RenderObjectRecord& record)
{
    if (context.nodeQueue == nullptr || int32_t(record.nodeIndex) >= context.nodeQueue->GetCount())
        return nullptr;
    return &context.nodeQueue->GetNodes()[record.nodeIndex];
}

bool DeferredSceneHasProbes()
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbeCount() != 0;
}

// 0xFFFD is the last index that can name a lightmap; 0xFFFE and 0xFFFF both mean none.
bool IsDeferredLightmapped(const RenderNode& node)
{
    return node.rendererData.lightmapIndex < 0xFFFE;
}

// True when either index names a lightmap the set does not hold. With three baked lightmaps, index
// 3 is missing, index 2 is present and 0xFFFF asks for nothing. One missing index is enough for
// GBufferJob to drop both lightmaps of the node.
bool SelectsMissingLightmap(const RenderNode& node, const LightmapSet& set)
{
    const uint16_t baked = node.rendererData.lightmapIndex;
    const uint16_t realtime = node.rendererData.lightmapIndexDynamic;
    return (baked < 0xFFFE && baked >= set.lightmapCount) ||
           (realtime < 0xFFFE && realtime >= set.realtimeLightmapCount);
}

// A lightmap takes precedence over probes, and a node that asks for probes in a scene without any
// counts as not probe lit.
bool IsDeferredProbeLit(const RenderNode& node, bool sceneHasProbes)
{
    return !IsDeferredLightmapped(node) && GetNodeLightProbeUsage(node) != 0 && sceneHasProbes;
}

// A null texture changes nothing, so the name keeps its earlier value; callers that need a defined
// result for null must set one themselves.
void SetGlobalTexture(FastPropertyName name, const RenderTexture* texture)
{
    ShaderPropertySheet* globals = GetGlobalShaderProperties();
    if (globals == nullptr || texture == nullptr)
        return;
    globals->SetTextureWithId(TexturePropertyNames(name), texture->GetTextureID(), texture->GetDimension(), 0);
}

ColorRGBAf DeferredAmbient()
{
    const RenderSettings* settings = GetRenderSettings();
    // Without render settings the ambient colour is black with zero alpha. Colour space 1 converts
    // the three colour channels to linear and leaves alpha as it is.
    ColorRGBAf ambient = settings != nullptr ? settings->GetAmbientSkyColor() : ColorRGBAf(0, 0, 0, 0);
    if (GetActiveColorSpace() == 1)
        ambient = ColorRGBAf(GammaToLinearSpace(ambient.r), GammaToLinearSpace(ambient.g),
                             GammaToLinearSpace(ambient.b), ambient.a);
    return ambient;
}
} // namespace

// --- Camera targets and temporaries ------------------------------------------------------------------------------

// The camera target's surfaces: its explicit buffers, its texture's, or the
// back buffer's.
RenderSurface* GetDeferredCameraColorSurface(const Camera& camera, RenderTexture* target)
{
    // Explicit target buffers win even when a target texture is given, and just the first of them
    // is used.
    if (camera.HasExplicitTargetBuffers())
        return camera.GetTargetColorBuffer(0);
    return target != nullptr ? target->GetColorSurface() : GetGfxDevice()->GetBackBufferColorSurface();
}

// Takes no account of explicit target buffers, unlike the colour version; RenderGBuffer gets their
// depth through depthOverride.
RenderSurface* GetDeferredCameraDepthSurface(RenderTexture* target)
{
    return target != nullptr ? target->GetDepthSurface() : GetGfxDevice()->GetBackBufferDepthSurface();
}

const DeviceStencilState* CreateDeferredBaseStencilState(GfxDevice& device)
{
    GfxStencilStateDesc stencilDesc;
    stencilDesc.stencilEnable = 1;
    stencilDesc.readMask = 0xFF;
    // 0xEF leaves bit 0x10 out, so the G-buffer draws never alter that bit. The rest is replaced
    // by the reference GBufferJob sets per batch, and only where the depth test passes, so hidden
    // fragments leave the visible object's value alone.
    stencilDesc.writeMask = 0xEF;
    stencilDesc.stencilFuncFront = stencilDesc.stencilFuncBack = kFuncAlways;
    stencilDesc.stencilPassOpFront = stencilDesc.stencilPassOpBack = kStencilOpReplace;
    stencilDesc.stencilFailOpFront = stencilDesc.stencilFailOpBack = kStencilOpKeep;
    stencilDesc.stencilZFailOpFront = stencilDesc.stencilZFailOpBack = kStencilOpKeep;
    return device.CreateStencilState(stencilDesc);
}

// Tries the target texture, then the surface the camera draws to, and takes the viewport's size as
// the last resort when that surface is absent or has no area.
void GetDeferredCameraTargetSize(const CameraLoopContext& context, RenderTexture* target, int& width, int& height)
{
    if (target != nullptr)
    {
        width = target->GetDataWidth();
        height = target->GetDataHeight();
        return;
    }
    const RenderSurface* color = GetDeferredCameraColorSurface(*context.camera, nullptr);
    if (color != nullptr && color->width > 0 && color->height > 0)
    {
        width = color->width;
        height = color->height;
        return;
    }
    width = int(context.renderViewport[2]);
    height = int(context.renderViewport[3]);
}

// A null target stands for the back buffer or the explicit buffers, whose colour surface is looked
// up here. Depth is the caller's choice, so that the G-buffer's depth can stay bound.
void BindDeferredCameraTarget(const Camera& camera, RenderTexture* target, RenderSurface* depth)
{
    RenderSurface* color = GetDeferredCameraColorSurface(camera, target);
    RenderTexture* textures[1] = {target};
    RenderTexture::SetActiveTargets(1, &color, depth, textures, 0, -1, 0, 0);
}

// Returns null without a camera stack or when the stack has no texture to give, so callers must
// test the result. The texture is the stack's and is not released here. Nearest filtering keeps
// neighbouring values, such as normals, from being averaged when read.
RenderTexture* GetDeferredTemporary(int type, int width, int height, int depthFormat, int colorFormat, uint32_t flags,
                                    int readWrite, const char* name)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    if (stack == nullptr)
        return nullptr;
    RenderTexture* texture =
        stack->GetBuiltinTemporaryRT(type, width, height, depthFormat, colorFormat, flags, readWrite, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kTexFilterNearest);
    if (!texture->IsCreated())
        texture->Create();
    return texture;
}

// Returns the full shadow vector because the frame needs it twice: here in part for the G-buffer,
// and again in RenderDeferredShading, which writes it whole before the lights. Without a shadow
// service it is zero.
Vector4f SetDeferredFrameBuiltins(CameraLoopContext& context)
{
    GfxDevice& device = *GetGfxDevice();
    Vector4f shadowData(0.0f, 0.0f, 0.0f, 0.0f);
    const DeferredShadingBuiltins& builtins = GetDeferredShadingBuiltins();
    if (ForwardShadowService* shadows = GetForwardShadowService())
    {
        float fade[3] = {0.0f, 0.0f, 0.0f};
        Vector4f centre(0.0f, 0.0f, 0.0f, 0.0f);
        shadows->ComputeShadowFade(context, fade, centre);
        SetDeferredShadingVector(device, builtins.shadowFadeCenterAndType, centre);
        shadowData = shadows->GetShadowDataVector(1.0f, fade);
    }
    // The G-buffer pass gets x and y of the shadow data with z and w fixed at 1, so the result is
    // (0, 0, 1, 1) when there are no shadows.
    SetDeferredShadingVector(device, builtins.lightmapFade, Vector4f(shadowData.x, shadowData.y, 1.0f, 1.0f));
    const ColorRGBAf ambient = DeferredAmbient();
    SetDeferredShadingVector(device, builtins.ambient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    return shadowData;
}

// --- Loop objects ----------------------------------------------------------------------------------------------------

DeferredRenderLoop::DeferredRenderLoop(CameraLoopContext& loopContext, const RenderObjectRecordList& opaque,
                                       RenderObjectRecordList& forward)
    : Arg(kMemTempJobAlloc), context(&loopContext), records(kMemTempJobAlloc), objectFlags(kMemTempJobAlloc),
      receiverBoundsMin(Vector3f(kDeferredInfinity, kDeferredInfinity, kDeferredInfinity)),
      receiverBoundsMax(Vector3f(-kDeferredInfinity, -kDeferredInfinity, -kDeferredInfinity)), forwardList(&forward),
      drawOrder(kMemTempJobAlloc)
{
    // The loop works on its own copy, so sorting leaves the caller's list alone;
    // RenderDeferredShading relies on that when it has to send the whole list forward. The forward
    // list is held by pointer and must outlive the jobs.
    records.assign(opaque.begin(), opaque.end());
    drawOrder.resize_uninitialized(records.size());
    // The order starts as the identity. Records and object flags share one index, and this level
    // of indirection lets the drawing order change without disturbing that pairing.
    for (size_t i = 0; i < drawOrder.size(); ++i)
        drawOrder[i] = uint32_t(i);
    // Dynamic batching is left off when rendering is jobified. RenderGBuffer decides this flag
    // afresh before drawing.
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && build->enableDynamicBatching && GetGlobalShaderPassContext().jobifiedRendering == 0)
        flags |= kDeferredLoopDynamicBatching;
}

// Gives back the lightmap data RenderGBuffer acquired; it is null when the frame ended before that
// or there were no lightmap settings.
DeferredRenderLoop::~DeferredRenderLoop()
{
    if (lightmaps != nullptr)
        lightmaps->Release();
}

DeferredRenderLoopScratch::DeferredRenderLoopScratch(CameraLoopContext& loopContext, const ShaderPassContext& pass)
    : ArgScratch(kMemTempJobAlloc), passContext(pass), context(&loopContext)
{
    // Each scratch holds its own reference, so the context stays alive while a slice is waiting to
    // run.
    context->AddRef();
}

DeferredRenderLoopScratch::~DeferredRenderLoopScratch()
{
    // A scratch that never ran still gives its reference back.
    CameraLoopContext::Release(context);
}

void DeferredRenderLoopScratch::ReleaseAfterExecute()
{
    // The member is cleared before the release, so the destructor finds null and not a reference
    // that has already been given back.
    CameraLoopContext* held = context;
    context = nullptr;
    CameraLoopContext::Release(held);
}

// --- Small rules -----------------------------------------------------------------------------------------------------

int AssignLayerStencilBits(DeferredLayerStencil& table, uint32_t excludedLayers)
{
    // The first four excluded layers, in rising order, get bits 3, 2, 1 and 0. Excluding layers 2,
    // 5 and 7 gives them 3, 2 and 1 and returns 3. Further layers keep -1 but are still counted,
    // so a result above 4 means some layers have no bit.
    int count = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        table.bit[layer] = -1;
        if ((excludedLayers & (1u << layer)) == 0)
            continue;
        if (count < 4)
            table.bit[layer] = int8_t(3 - count);
        ++count;
    }
    return count;
}

// A layer is excluded when at least one light leaves it out. Masks 0xFFFFFFFF and 0xFFFFFFFB share
// 0xFFFFFFFB, so the result is 0x4, layer 2 alone. Lights with an empty mask are skipped, since
// one of them would otherwise exclude all 32 layers; without lights nothing is excluded.
uint32_t ComputeDeferredExcludedLayers(const ActiveLights* lights)
{
    if (lights == nullptr || lights->empty())
        return 0;
    uint32_t common = 0xFFFFFFFFu;
    for (size_t i = 0; i < lights->size(); ++i)
        if ((*lights)[i].cullingMask != 0)
            common &= (*lights)[i].cullingMask;
    return ~common;
}

// Normals (2) and LDR lighting (3) get 10 bits per colour channel where supported. In HDR target 3
// is the camera's own, and RenderGBuffer does not ask for its format.
int GetDeferredGBufferFormat(int target)
{
    if (target != 2 && target != 3)
        return kDeferredFormatARGB32;
    return GetGraphicsCaps().supportsRenderTextureFormat[kDeferredFormatARGB2101010] ? kDeferredFormatARGB2101010
                                                                                     : kDeferredFormatARGB32;
}

// Targets from 2 up are linear, so normals and the shadow mask are not put through a colour
// conversion.
int GetDeferredGBufferReadWrite(int target)
{
    return target >= 2 ? kDeferredReadWriteLinear : kDeferredReadWriteDefault;
}

// The added 1 makes the slices cover all records and keeps the result above zero, so it can be
// used as a divisor. 1000 records, 4 jobs and a minimum of 100 give 251, and 4 times 251 is 1004;
// 10 records give 3, which the minimum raises to 100.
uint32_t GetDeferredSliceSize(uint32_t records, int jobs, int minimumPerJob)
{
    return std::max(uint32_t(std::max(minimumPerJob, 0)), records / uint32_t(std::max(jobs, 1)) + 1);
}

// The mask needs a fifth render target. With four or fewer, the objects that depend on it are sent
// to the forward pass by ClassifyDeferredObjects.
int32_t ChooseDeferredShadowMaskMode(bool usesShadowMask, int maxRenderTargets)
{
    if (!usesShadowMask)
        return kDeferredShadowMaskNone;
    return maxRenderTargets <= 4 ? kDeferredShadowMaskForward : kDeferredShadowMaskTarget;
}

// The stencil reference is set once per batch, so two objects with different references cannot
// share one even when their keys match. The key's own cause is reported first. References ending
// in 0x8 and 0x4 differ by 0xC within the low four bits, which makes the layer the cause, provided
// the shadow range bit is equal.
int GetStencilAwareBatchBreakCause(const DrawBatchKey& a, int32_t stencilA, const DrawBatchKey& b, int32_t stencilB)
{
    const int cause = GetBatchBreakCause(a, b);
    if (cause != kBatchBreakNone || stencilA == stencilB)
        return cause;
    const int32_t changed = stencilA ^ stencilB;
    if ((changed & int32_t(kDeferredStencilBeyondShadowDistance)) != 0)
        return kBatchBreakStencilRange;
    if ((changed & 0x0F) != 0)
        return kBatchBreakStencilLayer;
    return kBatchBreakKeyFlags;
}

// Builds the value later passes test per pixel. The low four bits hold the excluded layer, so
// layerBit 3 adds 8 and -1 adds nothing; the bit for no baked lighting needs both lightmap and
// probes to be absent.
int32_t GetDeferredStencilReference(bool lightmapped, bool probeLit, bool inShadowRange, int8_t layerBit)
{
    int32_t reference = int32_t(kDeferredStencilObject);
    if (!lightmapped && !probeLit)
        reference |= int32_t(kDeferredStencilNoBakedLighting);
    if (!inShadowRange)
        reference |= int32_t(kDeferredStencilBeyondShadowDistance);
    if (layerBit >= 0 && layerBit < 4)
        reference |= 1 << layerBit;
    return reference;
}

// ClassifyDeferredObjects and GBufferJob both use this result. A negative value sends the record
// forward in the first and skips it in the second, so the two must keep agreeing.
int32_t GetDeferredSubShader(const RenderObjectRecord& record)
{
    if (record.subShaderIndex != kDeferredNoSubShader)
        return int32_t(record.subShaderIndex);
    const Tintwork::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
    // The deferred path's subshader: a shader without a deferred pass has none
    // and is drawn forward rather than dropped.
    return runtime != nullptr ? runtime->m_BestSubShader[kDeferredSubShaderSlot] : -1;
}

// --- Classification --------------------------------------------------------------------------------------------------

void ClassifyDeferredObjects(void* userData)
{
    // The job owns its data block and frees it at the end, while loop and settings belong to the
    // caller and must outlive it. It must follow the sort, because flags[i] describes the record
    // then at position i and GBufferJob reads both by the same index.
    ClassifyDeferredObjectsData* job = static_cast<ClassifyDeferredObjectsData*>(userData);
    DeferredRenderLoop& loop = *job->loop;
    const DeferredRenderLoopScratch& settings = *job->settings;
    const CameraLoopContext& context = *loop.context;
    const uint32_t n = uint32_t(loop.records.size());
    RenderObjectRecordList& forward = *loop.forwardList;
    // Reserves for the case where all records go forward, so appending does not reallocate.
    forward.reserve(forward.size() + n);
    // Cleared in one go: filled through the array, each byte stored would
    // make its data pointer be read again.
    loop.objectFlags.clear();
    loop.objectFlags.resize_uninitialized(n);
    // Locals, not the loop's fields: the list's appends would make every
    // field be read again.
    uint8_t* flags = loop.objectFlags.data();
    if (n != 0)
        std::memset(flags, 0, n);
    const RenderObjectRecord* records = loop.records.data();
    const RenderNode* nodes = context.nodeQueue != nullptr ? context.nodeQueue->GetNodes() : nullptr;
    const uint32_t nodeCount = context.nodeQueue != nullptr ? uint32_t(context.nodeQueue->GetCount()) : 0;
    Vector3f boundsMin = loop.receiverBoundsMin;
    Vector3f boundsMax = loop.receiverBoundsMax;
    uint8_t forwardReceivers = 0;
    const bool sceneHasProbes = DeferredSceneHasProbes();
    const bool mainLightMode1 = settings.mainLightMode1 != 0;
    const bool maskForward = settings.shadowMaskMode == kDeferredShadowMaskForward;
    const float shadowDistance = context.shadowCullData.shadowDistance;
    const Matrix4x4f& view = context.sort.worldToCamera;
    // The absolute third row of the view matrix. Its dot product with a box's half extents is the
    // box's half depth along the view axis.
    const Vector3f viewAxis(std::fabs(view.Get(2, 0)), std::fabs(view.Get(2, 1)), std::fabs(view.Get(2, 2)));
    for (uint32_t i = 0; i < n; ++i)
    {
        const RenderObjectRecord& record = records[i];
        // Such a record gets no flag and does not go forward either; GBufferJob leaves it out by
        // the same range check.
        if (record.nodeIndex >= nodeCount)
            continue;
        const RenderNode& node = nodes[record.nodeIndex];
        const float viewDistance = record.viewDepth;
        // An object beyond the shadow distance still counts while its box reaches back into range.
        // At distance 105 with a limit of 100 it is 5 over, so a half depth of 6 keeps it in. The
        // cheap comparison comes first to spare most near objects the dot product.
        const bool inRange = viewDistance <= shadowDistance ||
                             viewDistance - shadowDistance <= Dot(node.worldAABB.GetExtent(), viewAxis);
        const bool receiver = inRange && GetNodeReceivesShadows(node);
        if (inRange)
            flags[i] = kDeferredObjectInShadowRange;
        // Receivers count towards the bounds whether they end up deferred or forward, since the
        // light list is built for both.
        if (receiver)
        {
            boundsMin = Min(boundsMin, node.worldAABB.GetMin());
            boundsMax = Max(boundsMax, node.worldAABB.GetMax());
        }
        // Most records carry their subshader: the lookup only for the others.
        if (record.subShaderIndex == kDeferredNoSubShader && GetDeferredSubShader(record) < 0)
        {
            forward.push_back(record);
            forwardReceivers |= receiver ? 1 : 0;
            continue;
        }
        const uint16_t lightmapIndex = node.rendererData.lightmapIndex;
        // When the main light has lightmapping mode 1, lightmapped and probe-lit objects are drawn
        // forward.
        const bool baked = mainLightMode1 && (IsDeferredLightmapped(node) || IsDeferredProbeLit(node, sceneHasProbes));
        // The mask test compares with 0xFFFF alone, so a node with index 0xFFFE goes forward too
        // when the mask has no target.
        if (!baked && !(maskForward && lightmapIndex != kDeferredNotLightmapped))
            continue;
        forward.push_back(record);
        // The bit is added to the shadow range bit, not stored over it. It keeps GBufferJob from
        // drawing the record a second time.
        flags[i] |= kDeferredObjectForward;
        forwardReceivers |= receiver ? 1 : 0;
    }
    // Bounds and receiver flag are published once at the end, so they mean nothing until the job's
    // fence has been waited for.
    loop.receiverBoundsMin = boundsMin;
    loop.receiverBoundsMax = boundsMax;
    loop.forwardReceivers = forwardReceivers;
    FreeWithLabel(job, kMemTempJobAlloc);
}

// --- G-buffer --------------------------------------------------------------------------------------------------------

void GBufferJob(GfxDeviceAsyncCommand::ArgScratch* scratchBase, void* loopPointer)
{
    // Draws the records from first up to, but not including, end. Slices may run side by side, so
    // the loop is read through a const reference and what changes lives in the scratch, including
    // its own copy of the pass context.
    DeferredRenderLoopScratch& scratch = *static_cast<DeferredRenderLoopScratch*>(scratchBase);
    const DeferredRenderLoop& loop = *static_cast<const DeferredRenderLoop*>(loopPointer);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : *GetGfxDevice();
    const CameraLoopContext& context = *loop.context;
    CullRenderData& data = *context.cullRenderData;
    ShaderPassContext& passContext = scratch.passContext;
    const DeferredShadingBuiltins& builtins = GetDeferredShadingBuiltins();

    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
        SetLightmapDecodeValues(*globals, loop.lightmapDecode, loop.dynamicLightmapDecode);
    DrawBatcher batcher(device, &scratch, data, (loop.flags & kDeferredLoopDynamicBatching) != 0, true,
                        passContext.jobifiedRendering != 0);
    // Scale 1 with offset 0, and zero for fade and occlusion, give the slice a known start, as it
    // cannot count on what an earlier slice left behind.
    const Vector4f identityST(1.0f, 1.0f, 0.0f, 0.0f);
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    batcher.SetBuiltinVector(builtins.lightmapST, identityST, false);
    batcher.SetBuiltinVector(builtins.dynamicLightmapST, identityST, false);
    batcher.SetBuiltinVector(builtins.lodFade, zero, false);
    batcher.SetBuiltinVector(builtins.probesOcclusion, zero, false);
    LightmapSTCache lightmapCache(batcher);
    LODFadeCache lodCache(batcher);
    SHCache shCache(batcher);
    ProbeOcclusionCache occlusionCache;
    const bool sceneHasProbes = (loop.probes.flags & LightProbeContext::kHasProbes) != 0;
    ProbeVolumeArray volumes;
    if (sceneHasProbes)
        volumes.Init(GetProxyVolumeManager());
    ProbeVolumeCache volumeCache(batcher);
    // With the reflections pass the G-buffer carries no reflections: both
    // slots hold the black cube.
    if ((loop.flags & kDeferredLoopReflections) != 0)
    {
        ReflectionProbeBlend black;
        for (ReflectionProbeBlend::Probe& probe : black.probes)
        {
            probe.cubeTexture = builtintex::GetBlackCubeTextureID();
            probe.hdr = GetTextureDecodeValues(0, 0);
        }
        SetReflectionProbes(batcher, black);
    }
    ReflectionProbeCache reflectionCache(batcher, ReflectionProbeBlend());

    // Without lightmap data the set has zero counts, so any lightmap index a node carries counts
    // as missing.
    const LightmapSet lightmapSet =
        loop.lightmaps != nullptr ? loop.lightmaps->GetLightmapSet() : LightmapSet{nullptr, 0, nullptr, 0, {}, false};
    const RenderNode* nodes = data.nodeQueue.GetNodes();
    const int32_t nodeCount = data.nodeQueue.GetCount();
    const uint32_t end = std::min<uint32_t>(scratch.end, uint32_t(loop.drawOrder.size()));
    RenderNode noLightmap;
    std::memset(static_cast<void*>(&noLightmap), 0, sizeof(noLightmap));
    noLightmap.rendererData.lightmapIndex = kDeferredNotLightmapped;
    noLightmap.rendererData.lightmapIndexDynamic = kDeferredNotLightmapped;
    // This key matches no real object: the pointers are null and flags of ~0u cannot arise, as
    // real ones stop at bit 17. The first object therefore always opens a batch and sets its
    // state.
    DrawBatchKey lastKey{nullptr, nullptr, nullptr, ~0u, 0};
    int32_t lastStencil = -1;
    const ShaderTagID deferredTag = shadertag::kPassTypes[kPassDeferred];
    for (uint32_t i = scratch.first; i < end; ++i)
    {
        const uint32_t index = loop.drawOrder[i];
        if (index >= loop.records.size())
            continue;
        const RenderObjectRecord& record = loop.records[index];
        const int32_t subShaderIndex = GetDeferredSubShader(record);
        // Records marked for forward drawing stay in the sorted list, so they have to be passed
        // over here or they would be drawn twice.
        if (subShaderIndex < 0 || (loop.objectFlags[index] & kDeferredObjectForward) != 0)
            continue;
        if (int32_t(record.nodeIndex) >= nodeCount)
            continue;
        const RenderNode& node = nodes[record.nodeIndex];
        if (node.materials == nullptr || record.materialIndex >= node.materialCount ||
            node.materials[record.materialIndex].data == nullptr)
            continue;
        const SharedMaterialData& material = *node.materials[record.materialIndex].data;
        const Tintwork::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || size_t(subShaderIndex) >= runtime->GetSubShaderCount())
            continue;
        const Tintwork::SubShader& subShader = *runtime->GetSubShader(size_t(subShaderIndex));

        // An index past the scene's lightmaps selects none: the default
        // scale-offset and no lightmap.
        const RenderNode& lightmapNode = SelectsMissingLightmap(node, lightmapSet) ? noLightmap : node;
        const bool lightmapped = IsDeferredLightmapped(lightmapNode);
        // Judged by the substituted node, so an object whose lightmap is missing can still be lit
        // by probes.
        const bool probeLit = !lightmapped && GetNodeLightProbeUsage(node) != 0 && sceneHasProbes;
        lightmapCache.Set(lightmapNode);
        lodCache.Set(node.lodFade);
        SetPerObjectLightProbeSH(shCache, batcher, loop.probes, node, probeLit);
        if (sceneHasProbes)
            volumeCache.Set(batcher, volumes, node.lightProbeProxyVolumeIndex);
        // Probe occlusion is fed only where the shadow mask has its own target and the object has
        // no lightmap to supply the mask.
        SetPerObjectProbeOcclusion(occlusionCache, batcher, loop.probes, node,
                                   lightmapNode.rendererData.lightmapIndex == kDeferredNotLightmapped && probeLit &&
                                       scratch.shadowMaskMode == kDeferredShadowMaskTarget);

        // The range test guards the table of 32 entries; a layer outside it has no bit.
        const int8_t layerBit = node.layer < 32 ? loop.layerStencil.bit[node.layer] : int8_t(-1);
        const int32_t stencil =
            GetDeferredStencilReference(lightmapped, probeLit,
                                        (loop.objectFlags[index] & kDeferredObjectInShadowRange) != 0, layerBit) |
            loop.stencilRefBits;
        // Packs what must be equal within a batch: bits 0 to 14 the subshader, 15 mirrored scale,
        // 16 any LOD fade and 17 a negative fade. Subshader 1, mirrored, with fade -0.5 gives
        // 0x38001.
        uint32_t keyFlags = uint32_t(subShaderIndex) & 0x7FFFu;
        if ((node.transformType & kTransformOddNegativeScale) != 0)
            keyFlags |= 1u << 15;
        if (node.lodFade != 0.0f)
            keyFlags |= 1u << 16;
        if (node.lodFade < 0.0f)
            keyFlags |= 1u << 17;

        const DrawBatchItem item{record.nodeIndex, record.subMeshIndex};
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            Tintwork::Pass& pass = *subShader.GetPass(p);
            // One subshader can hold several deferred passes, and each is drawn; passes with
            // another light mode are not for this stage.
            if (pass.m_LightMode != kPassDeferred)
                continue;
            bool disabled = false;
            // A material can switch the deferred pass off by its tag, in which case the object
            // leaves nothing in the G-buffer.
            for (ShaderTagID tag : material.disabledPasses)
                disabled = disabled || tag == deferredTag;
            if (disabled)
                continue;
            const DrawBatchKey key{&material, record.shader, &pass, keyFlags, GetNodeLightmapIndicesWord(lightmapNode)};
            // Two questions decide on a new batch: whether the shared state changes, including the
            // stencil reference, and whether the batcher can take this node at all.
            if (GetStencilAwareBatchBreakCause(lastKey, lastStencil, key, stencil) != kBatchBreakNone ||
                batcher.NeedsNewBatch(node, node.batchingFlags) != kBatchBreakNone)
            {
                // Pending items belong to the old state, so they must be drawn before keywords,
                // lightmaps or stencil change.
                batcher.Flush();
                lastKey = key;
                lastStencil = stencil;
                // The sign of the fade picks the keyword: negative for percentage, positive for
                // crossfade, and zero turns both off. Keywords come before ApplyShaderPass, which
                // receives them with the pass context.
                passContext.keywords.Set(dskw::kLODFadePercentage, node.lodFade < 0.0f);
                passContext.keywords.Set(dskw::kLODFadeCrossfade, node.lodFade > 0.0f);
                // w is -1 for mirrored objects. FinishDeferredLoop puts it back to 1 on the
                // device.
                batcher.SetBuiltinVector(builtins.worldTransformParams,
                                         Vector4f(0.0f, 0.0f, 0.0f, (keyFlags & 1u << 15) != 0 ? -1.0f : 1.0f), false);
                SetupRendererLightmaps(device, lightmapSet, lightmapNode.rendererData.lightmapIndex,
                                       lightmapNode.rendererData.lightmapIndexDynamic, passContext.keywords);
                if (scratch.shadowMaskMode == kDeferredShadowMaskTarget)
                    SetupShadowMaskTexture(device, true, lightmapSet, lightmapNode.rendererData.lightmapIndex,
                                           passContext.keywords);
                batcher.ApplyShaderPass(passContext, material, record.shader, pass, node.batchingFlags, false, nullptr);
                // Comes after the shader pass so that the loop's stencil state and this batch's
                // reference are the last set before the draw.
                if (scratch.stencil != nullptr)
                    device.SetStencilState(scratch.stencil, stencil);
            }
            batcher.Add(item);
        }
    }
    // The last batch has no following object to trigger its flush.
    batcher.Flush();
    passContext.keywords.Set(dskw::kInstancingOn, false);
}

// Sets up the targets and issues the slices. The classification fence is handed to the commands
// and not waited for, so this function must not read the flags, the forward list or the bounds. A
// count of 0 on return means the targets could not be had.
void RenderGBuffer(DeferredRenderLoop& loop, RenderTexture* cameraTarget, DeferredGBuffer& gbuffer, bool hdr,
                   const JobWaitHandle& classifyFence, const DeferredRenderLoopScratch& settings,
                   RenderSurface* depthOverride)
{
    CameraLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    device.SetInvertWinding(false);
    const DeviceStencilState* stencil = CreateDeferredBaseStencilState(device);

    int width = 0, height = 0;
    GetDeferredCameraTargetSize(context, cameraTarget, width, height);
    gbuffer.count = settings.shadowMaskMode == kDeferredShadowMaskTarget ? 5 : 4;
    for (int t = 0; t < gbuffer.count; ++t)
    {
        // In HDR the fourth target is the camera's own, so light accumulates there directly and no
        // merge is needed. The entry is null when the camera has no target texture, which is why
        // the surface is looked up separately below.
        if (t == 3 && hdr)
        {
            gbuffer.targets[3] = cameraTarget;
            continue;
        }
        gbuffer.targets[t] =
            GetDeferredTemporary(kBuiltinTemporaryGBuffer[t], width, height, 0, GetDeferredGBufferFormat(t), 0,
                                 GetDeferredGBufferReadWrite(t), "Deferred GBuffer");
    }
    gbuffer.depth = depthOverride != nullptr ? depthOverride : GetDeferredCameraDepthSurface(cameraTarget);
    // Without albedo, specular or normals there is nothing to light: the
    // caller draws the frame forward (the lookup reported the failure).
    if (gbuffer.targets[0] == nullptr || gbuffer.targets[1] == nullptr || gbuffer.targets[2] == nullptr)
    {
        // The depth surface stays filled in even now, because the caller still binds it for the
        // forward frame.
        gbuffer.count = 0;
        return;
    }

    // A camera that clears nothing keeps its existing depth, so the clears and load flags below
    // leave depth out in that case.
    const bool clearsNothing = camera.GetClearFlags() == Camera::kClearNothing;
    if (hdr)
    {
        BindDeferredCameraTarget(camera, cameraTarget, gbuffer.depth);
        camera.Clear();
    }
    // One clear applies one colour to all bound targets, and the mask starts white while the
    // others start at zero. It is therefore cleared alone, before the rest are bound.
    if (gbuffer.count == 5 && gbuffer.targets[4] != nullptr)
    {
        RenderSurface* mask = gbuffer.targets[4]->GetColorSurface();
        RenderTexture::SetActiveTargets(1, &mask, gbuffer.depth, &gbuffer.targets[4], 0, -1, 0, 0);
        device.Clear(clearsNothing ? kGfxClearColor : kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    }
    RenderSurface* colors[kDeferredGBufferMaxTargets] = {};
    for (int t = 0; t < gbuffer.count; ++t)
        colors[t] = t == 3 && hdr                   ? GetDeferredCameraColorSurface(camera, cameraTarget)
                    : gbuffer.targets[t] != nullptr ? gbuffer.targets[t]->GetColorSurface()
                                                    : nullptr;
    // Colour contents need not be loaded, as the clear right after replaces them; depth is loaded
    // only when it has to survive.
    const uint32_t loadFlags = clearsNothing ? kRTSetNoViewport | kRTSetDontLoadColor
                                             : kRTSetNoViewport | kRTSetDontLoadColor | kRTSetDontLoadDepth;
    RenderTexture::SetActiveTargets(4, colors, gbuffer.depth, gbuffer.targets, 0, -1, 0, loadFlags);
    device.Clear(clearsNothing ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // The fifth target joins after the clear so that its white is kept. Load flags of 0 are needed
    // here because the contents now matter.
    if (gbuffer.count == 5)
        RenderTexture::SetActiveTargets(5, colors, gbuffer.depth, gbuffer.targets, 0, -1, 0, 0);

    device.SetViewMatrix(context.sort.worldToCamera);
    ExecuteCameraEvent(camera, 4, passContext, context.commandBufferData);

    if (LightmapSettings* lightmaps = GetLightmapSettings())
    {
        // The test keeps a second reference from being taken, as the loop's destructor releases
        // just one.
        if (loop.lightmaps == nullptr)
            loop.lightmaps = lightmaps->AcquireSharedData();
        loop.lightmapDecode = lightmaps->GetLightmapDecodeValues();
        loop.dynamicLightmapDecode = lightmaps->GetRealtimeLightmapDecodeValues();
    }
    // Read here, on the thread that set it: a render thread's device has its own.
    loop.stencilRefBits = device.GetStencilRefBits();
    const BuildSettings* build = GetBuildSettingsPtr();
    // Cleared first because the constructor may have set it; the pass context as it is now has the
    // final say.
    loop.flags &= uint8_t(~kDeferredLoopDynamicBatching);
    if (build != nullptr && build->enableDynamicBatching && passContext.jobifiedRendering == 0)
        loop.flags |= kDeferredLoopDynamicBatching;

    const uint32_t n = uint32_t(loop.records.size());
    const uint32_t perSlice =
        GetDeferredSliceSize(n, device.GetRenderJobCount(int(n)), device.GetMinItemsPerRenderJob());
    // The last slice may be short. 1000 records at 251 per slice give capacity 4, with slices
    // starting at 0, 251, 502 and 753. When the division is exact, one place stays unused.
    const uint32_t capacity = n / perSlice + 1;
    DeferredRenderLoopScratch** scratches = static_cast<DeferredRenderLoopScratch**>(
        AllocateWithLabel(sizeof(DeferredRenderLoopScratch*) * capacity, 16, kMemTempJobAlloc, 0, __FILE__, __LINE__));
    uint32_t count = 0;
    uint32_t first = 0;
    // Runs once even for zero records, so at least one command is issued and it covers an empty
    // range.
    do
    {
        // The scratch copies the pass context as it stands, so anything the slices should see must
        // be set before this point.
        DeferredRenderLoopScratch* scratch =
            CORVA_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc)(context, passContext);
        scratch->stencil = stencil;
        scratch->shadowMaskMode = settings.shadowMaskMode;
        scratch->mainLightMode1 = settings.mainLightMode1;
        scratch->first = first;
        scratch->end = std::min(first + perSlice, n);
        first = scratch->end;
        scratches[count++] = scratch;
    } while (first < n && count < capacity);

    // The cast of the pointer array holds only while ArgScratch sits at the start of
    // DeferredRenderLoopScratch, since it adjusts no individual pointer.
    device.ExecuteAsyncCommands(int(count), &GBufferJob,
                                reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches), &loop, classifyFence);
    ExecuteCameraEvent(camera, 5, passContext, context.commandBufferData);
    // The scratches are disposed of through the device and not deleted; only the array of pointers
    // is freed directly.
    for (uint32_t i = 0; i < count; ++i)
        device.ReleaseAsyncCommandObject(scratches[i]);
    FreeWithLabel(scratches, kMemTempJobAlloc);
}

// --- Passes after the G-buffer ---------------------------------------------------------------------------------------

void RenderForwardObjectsDepth(CameraLoopContext& context, const RenderObjectRecordList& forward, RenderSurface* color,
                               RenderSurface* depth, bool allObjects)
{
    // Adds the depth of forward objects to the G-buffer's depth. With allObjects the whole list is
    // drawn, otherwise just shadow receivers whose shader has a shadow caster pass.
    if (context.cullRenderData == nullptr)
        return;
    RenderObjectRecordList kept(kMemTempAlloc);
    if (allObjects)
        kept.assign(forward.begin(), forward.end());
    else
        for (const RenderObjectRecord& record : forward)
        {
            const RenderNode* node = DeferredNodeOf(context, record);
            int passIndex = -1;
            if (node != nullptr && GetNodeReceivesShadows(*node) && record.shader != nullptr &&
                record.shader->GetShadowCasterPass(record.shader->GetActiveSubShaderIndex(), passIndex) != nullptr)
                kept.push_back(record);
        }
    // Returns before binding anything, so an empty list leaves the current targets alone.
    if (kept.empty())
        return;
    // Named by its texture: the projection flips as for any render texture,
    // and the lights drawn later keep this state.
    RenderTexture* owner[1] = {RenderTexture::FindBySurface(color)};
    RenderTexture::SetActiveTargets(1, &color, depth, owner, 0, -1, 0, 0);
    RenderDepthPassForObjects(kept, *context.cullRenderData, ReplacementShader(), GetGlobalShaderPassContext());
}

RenderTexture* ResolveDeferredDepthTexture(GfxDevice& device, int depthFormat, int width, int height)
{
    // On other renderers null means no copy is needed and the original depth is used. Null also
    // comes back when the temporary cannot be had, and the caller treats both alike.
    const int renderer = device.GetRenderer();
    if (renderer != kDeferredRendererGLES3 && renderer != kDeferredRendererDesktopGL)
        return nullptr;
    RenderTexture* texture = GetDeferredTemporary(kBuiltinTemporaryResolvedDepth, width, height, depthFormat,
                                                  kDeferredFormatDepth, 4, kDeferredReadWriteLinear, "Deferred Depth");
    if (texture == nullptr)
        return nullptr;
    device.ResolveDepthIntoTexture(texture->GetColorSurface(), texture->GetDepthSurface());
    return texture;
}

RenderTexture* RenderDepthNormalsFromGBuffer(int width, int height)
{
    // The material is made on first use and again if it has been destroyed since. A shader that
    // cannot be found gives null and is looked up again on the next call.
    Material* combine = s_CombineDepthNormalsMaterial.Resolve();
    if (combine == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr
                             ? mapper->FindShader(core::string("Hidden/Internal-CombineDepthNormals", kMemString))
                             : nullptr;
        if (shader == nullptr)
            return nullptr;
        combine = Material::CreateMaterial(*shader, Material::kEngineMaterialHideFlags);
        s_CombineDepthNormalsMaterial = PPtr<Material>(combine);
    }
    RenderTexture* texture =
        GetDeferredTemporary(kBuiltinTemporaryDepthNormals, width, height, 0, kDeferredFormatARGB32, 0,
                             kDeferredReadWriteLinear, "Camera DepthNormals");
    if (texture == nullptr)
        return nullptr;
    // Changes the active target, so the caller has to bind the camera target again afterwards.
    RenderTexture::SetActive(texture);
    GetGfxDevice()->Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    ImageFilters::BlitMaterial(GetGlobalShaderPassContext(), nullptr, texture, 0, combine, 0, 0, -1);
    const DeferredShadingBuiltins& names = GetDeferredShadingBuiltins();
    SetGlobalTexture(names.depthNormals, texture);
    SetGlobalTexture(names.lastDepthNormals, texture);
    return texture;
}

// Used for LDR frames, where lighting sits in a temporary and has to be copied into the camera
// target through pass 1 of the material.
void RenderDeferredFinalPass(CameraLoopContext& context, Material& material, RenderTexture* cameraTarget,
                             RenderTexture* lightingTarget, RenderSurface* depth)
{
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    device.SetInvertWinding(false);
    BindDeferredCameraTarget(camera, cameraTarget, depth);
    // In wireframe mode the full-screen copy would show just its edges, so the mode is switched
    // off and restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    ShaderPropertySheet* globals = GetGlobalShaderProperties();
    if (globals != nullptr)
        globals->SetFloat(renderloopnames::kStencilNonBackground, 128.0f);
    // Colour only: the depth and stencil of the G-buffer pass stay for the
    // objects, the skybox and the forward leftovers drawn after.
    camera.Clear(true);
    if (globals != nullptr)
    {
        // SetGlobalTexture ignores null, which would leave an earlier light buffer under this
        // name; white is bound explicitly for that case.
        if (lightingTarget != nullptr)
            SetGlobalTexture(renderloopnames::kLightBuffer, lightingTarget);
        else
            globals->SetTextureWithScaleOffset(TexturePropertyNames(renderloopnames::kLightBuffer),
                                               builtintex::GetWhiteTexture(), Vector2f(1, 1), Vector2f(0, 0));
    }
    ExecuteCameraEvent(camera, 8, passContext, context.commandBufferData);
    ImageFilters::BlitMaterial(passContext, lightingTarget, cameraTarget, 0, &material, 1, 0, -1);
    ExecuteCameraEvent(camera, 9, passContext, context.commandBufferData);
    device.SetWireframe(wireframe);
}

// Asks for two passes because RenderDeferredFinalPass draws with pass 1. A null result ends the
// deferred frame before anything is allocated.
Material* GetDeferredShadingMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    Shader* shader = PPtr<Shader>(settings->m_Deferred.m_Shader.instanceID).Resolve();
    Material* material = s_DeferredShadingMaterial.Resolve();
    LoadCustomRenderPathMaterial(PPtr<Shader>(shader), material, 2);
    s_DeferredShadingMaterial = PPtr<Material>(material);
    // A shader that went missing or lost passes leaves the old material behind.
    if (shader == nullptr || material == nullptr || material->GetShader() != shader)
        return nullptr;
    return material;
}

// --- The loop --------------------------------------------------------------------------------------------------------

namespace
{
// The job gets a raw pointer into loop.records, so the array must not be resized until it has run.
// Without a job queue the sort runs here at once and the fence stays empty.
void ScheduleDeferredSort(DeferredRenderLoop& loop, JobWaitHandle& fence, bool frontToBack)
{
    SortDeferredRecordsJobData* data = CreateSortDeferredRecordsJobData(
        loop.records.data(), loop.records.size(), frontToBack, loop.context->nodeQueue->GetNodes());
    if (GetJobQueue() == nullptr)
    {
        SortDeferredRecordsJob(data);
        return;
    }
    ScheduleJob(fence, &SortDeferredRecordsJob, data, kJobScheduleNoDependency);
}

// Placed behind the sort by its fence, or run directly when there is no queue, in which case the
// sort has already run. Ownership of the data block passes to the job.
void ScheduleClassification(DeferredRenderLoop& loop, const DeferredRenderLoopScratch& settings,
                            JobWaitHandle& sortFence, JobWaitHandle& fence)
{
    void* memory = AllocateWithLabel(sizeof(ClassifyDeferredObjectsData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    ClassifyDeferredObjectsData* data = new (memory) ClassifyDeferredObjectsData{&loop, &settings};
    if (GetJobQueue() == nullptr)
    {
        ClassifyDeferredObjects(data);
        return;
    }
    ScheduleJobDepends(fence, &ClassifyDeferredObjects, data, sortFence);
}

// When hasMainLight is set, the main light is entry 0 of the list.
bool MainLightMode1(const ActiveLights* lights)
{
    if (lights == nullptr || lights->hasMainLight == 0 || lights->empty())
        return false;
    const ActiveLight& main = (*lights)[0];
    return main.lightData != nullptr && main.lightmappingMode == 1;
}

// Tells RenderDeferredShading that forward shadow receivers must be in the depth buffer even if
// the camera asks for no depth texture.
bool MainLightIsShadowedDirectional(const ActiveLights* lights)
{
    if (lights == nullptr || lights->hasMainLight == 0 || lights->empty())
        return false;
    const ActiveLight& main = (*lights)[0];
    return main.lightData != nullptr && main.type == kLightDirectional && main.lightData->shadows.type != kShadowNone;
}

// Loop and settings are released here, so neither pointer may be used afterwards and the
// classification job must have ended.
void FinishDeferredLoop(CameraLoopContext& context, DeferredRenderLoop* loop, DeferredRenderLoopScratch* settings,
                        const ShaderKeywordSet& savedKeywords)
{
    GfxDevice& device = *GetGfxDevice();
    device.SetViewMatrix(context.sort.worldToCamera);
    device.SetInvertWinding(false);
    const DeferredShadingBuiltins& builtins = GetDeferredShadingBuiltins();
    if (builtins.worldTransformParams >= 0)
    {
        // Resets w alone, as GBufferJob leaves -1 there after a mirrored object; the other
        // components are kept.
        Vector4f params = device.GetBuiltinVector(builtins.worldTransformParams);
        params.w = 1.0f;
        SetDeferredShadingVector(device, builtins.worldTransformParams, params);
    }
    device.ReleaseAsyncCommandObject(settings);
    device.ReleaseAsyncCommandObject(loop);
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    passContext.setStencilState = 1;
    passContext.keywords = savedKeywords;
}
} // namespace

void RenderDeferredShading(CameraLoopContext& context, RenderObjectRecordList& opaque, RenderObjectRecordList& forward,
                           DeferredPassOutput& output)
{
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    // Saved ahead of all work, since the stages below switch keywords in the global context. The
    // early returns come before any such change and need no restoring.
    const ShaderKeywordSet savedKeywords = passContext.keywords;
    output = DeferredPassOutput();
    if (context.camera == nullptr || context.nodeQueue == nullptr || GetGfxDevice() == nullptr)
        return;
    Material* material = GetDeferredShadingMaterial();
    if (material == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();

    // Copies the opaque list, so the sort scheduled next runs on memory that belongs to the loop.
    DeferredRenderLoop* loop = CORVA_NEW(DeferredRenderLoop, kMemTempJobAlloc)(context, opaque, forward);
    JobWaitHandle sortFence;
    ScheduleDeferredSort(*loop, sortFence,
                         ForwardOpaqueFrontToBack(camera.GetOpaqueSortMode(), caps.hasHiddenSurfaceRemovalGPU));
    // The sort may already be running; this touches loop->probes alone, which the G-buffer slices
    // read later.
    LightProbeContext::Init(loop->probes, GetLightProbes(), GetRenderSettings());

    // Not a slice itself: it carries the modes that classification reads and RenderGBuffer copies
    // into the real slices. Both modes must be set before classification is scheduled.
    DeferredRenderLoopScratch* settings = CORVA_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc)(context, passContext);
    settings->first = 0;
    settings->end = uint32_t(loop->records.size());
    settings->mainLightMode1 = MainLightMode1(context.activeLights) ? 1 : 0;
    settings->shadowMaskMode = ChooseDeferredShadowMaskMode(
        context.activeLights != nullptr && context.activeLights->usesShadowMask != 0, caps.maxMRTs);
    JobWaitHandle classifyFence;
    ScheduleClassification(*loop, *settings, sortFence, classifyFence);

    const DeferredShadingBuiltins& builtins = GetDeferredShadingBuiltins();
    const Vector4f shadowData = SetDeferredFrameBuiltins(context);

    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget != nullptr && !cameraTarget->IsCreated())
        cameraTarget->Create();
    // Classification may be running but does not read this table; GBufferJob does, so it has to be
    // filled before the slices are issued.
    AssignLayerStencilBits(loop->layerStencil, ComputeDeferredExcludedLayers(context.activeLights));
    Material* reflections = GetDeferredReflectionsMaterial();
    // Decided before the G-buffer, because the flag makes GBufferJob bind black cubes. Without it,
    // reflections would enter the G-buffer pass and then be added again.
    if (reflections != nullptr)
        loop->flags |= kDeferredLoopReflections;

    // Must be set before RenderGBuffer, whose slices copy the context. It goes back to 1 after the
    // lights, or in FinishDeferredLoop if the frame is given up.
    passContext.setStencilState = 0;
    const bool hdr = camera.IsUsingHDR();
    RenderSurface* depthOverride = camera.HasExplicitTargetBuffers() ? camera.GetTargetDepthBuffer() : nullptr;
    DeferredGBuffer gbuffer;
    RenderGBuffer(*loop, cameraTarget, gbuffer, hdr, classifyFence, *settings, depthOverride);
    output.depthTexture = gbuffer.targets[0];
    // The forward list, receiver bounds and receiver flag may be read only after this. The fence
    // is empty when classification ran without a job queue.
    if (!classifyFence.IsEmpty())
        WaitForJobs(classifyFence);

    // The assignment replaces what classification had appended, so no record is listed twice. The
    // opaque list is still complete, as the loop sorted a copy.
    if (gbuffer.count == 0)
    {
        // A frame lit from a partial G-buffer would be undefined: every
        // opaque record goes forward instead.
        forward.assign(opaque.begin(), opaque.end());
        output = DeferredPassOutput();
        BindDeferredCameraTarget(camera, cameraTarget, gbuffer.depth);
        FinishDeferredLoop(context, loop, settings, savedKeywords);
        return;
    }

    if (loop->receiverBoundsMin.x != std::numeric_limits<float>::infinity() ||
        loop->receiverBoundsMin.y != std::numeric_limits<float>::infinity() ||
        loop->receiverBoundsMin.z != std::numeric_limits<float>::infinity() ||
        loop->receiverBoundsMax.x != -std::numeric_limits<float>::infinity() ||
        loop->receiverBoundsMax.y != -std::numeric_limits<float>::infinity() ||
        loop->receiverBoundsMax.z != -std::numeric_limits<float>::infinity())
    {
        // The margin gives flat receivers some thickness: a ground plane from y = 0 to 0 becomes
        // -0.01 to 0.01. Bounds that no receiver has touched are left infinite.
        const Vector3f grow(0.01f, 0.01f, 0.01f);
        loop->receiverBoundsMin -= grow;
        loop->receiverBoundsMax += grow;
    }
    DeferredLightList lights;
    if (context.activeLights != nullptr)
        BuildDeferredLightList(lights, *context.activeLights, context, loop->receiverBoundsMin,
                               loop->receiverBoundsMax);

    const uint32_t depthModes = camera.GetDepthTextureMode();
    // Bit 0 of the depth modes asks for a depth texture and so for all forward objects. Without
    // it, a shadowed directional main light still needs the forward receivers.
    if (caps.hasRenderToDepthTexture &&
        (MainLightIsShadowedDirectional(context.activeLights) || (depthModes & 1u) != 0))
    {
        RenderForwardObjectsDepth(context, forward, gbuffer.targets[0]->GetColorSurface(), gbuffer.depth,
                                  (depthModes & 1u) != 0);
        // The depth pass left the first G-buffer target bound; HDR frames return to the camera
        // target here.
        if (hdr)
            BindDeferredCameraTarget(camera, cameraTarget, gbuffer.depth);
    }

    int width = 0, height = 0;
    GetDeferredCameraTargetSize(context, cameraTarget, width, height);
    const int depthFormat = cameraTarget != nullptr ? cameraTarget->GetDesc().depthFormat : 2;
    // Resolved after the forward depth has been drawn, so that the copy contains those objects as
    // well.
    RenderTexture* resolved = ResolveDeferredDepthTexture(device, depthFormat, width, height);
    if (resolved != nullptr)
    {
        output.depthTexture = resolved;
        output.madeDepth = true;
    }
    if (caps.hasRenderToDepthTexture)
        if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
        {
            TextureID depthID;
            // The resolved copy comes first, then the explicit depth buffer, then the target's own
            // depth. With none of them the id stays at its default value.
            if (resolved != nullptr)
                depthID = resolved->GetTextureID();
            else if (depthOverride != nullptr)
                depthID = depthOverride->textureID;
            else if (cameraTarget != nullptr)
                depthID = cameraTarget->GetSecondTextureID();
            // Texel size is the reciprocal of the size, 0.01 for a width of 100, and a size of
            // zero gives zero instead of a division by zero.
            const float texelW = width > 0 ? 1.0f / float(width) : 0.0f;
            const float texelH = height > 0 ? 1.0f / float(height) : 0.0f;
            globals->SetTextureFromId(TexturePropertyNames(renderloopnames::kCameraDepthTexture), depthID, width,
                                      height, texelW, texelH);
            globals->SetTextureFromId(TexturePropertyNames(renderloopnames::kLastCameraDepthTexture), depthID, width,
                                      height, texelW, texelH);
        }
    for (int t = 0; t < gbuffer.count; ++t)
        SetGlobalTexture(renderloopnames::kCameraGBufferTexture[t], gbuffer.targets[t]);

    // HDR lights the camera's surface and LDR the fourth temporary. A null here is passed on: the
    // composite returns early and the light pass is skipped.
    RenderSurface* lightingColor =
        gbuffer.targets[3] != nullptr
            ? (hdr ? GetDeferredCameraColorSurface(camera, cameraTarget) : gbuffer.targets[3]->GetColorSurface())
            : nullptr;
    // Runs before the lights because the LDR composite multiplies what is in the target, which
    // would scale their contribution too.
    if (reflections != nullptr)
    {
        RenderTexture* accumulated =
            RenderDeferredReflections(context, *reflections, loop->probes.ambientProbe, gbuffer.depth, hdr);
        CompositeDeferredReflections(context, *reflections, accumulated, lightingColor, gbuffer.depth, hdr);
    }

    // Replaces the G-buffer version, whose z and w were fixed at 1, with the full shadow values
    // for the lights.
    SetDeferredShadingVector(device, builtins.lightmapFade, shadowData);
    DeferredLightPass pass;
    pass.context = &context;
    pass.material = material;
    pass.lightingColor = lightingColor;
    pass.depth = gbuffer.depth;
    pass.normals = gbuffer.targets[2];
    pass.shadowData = shadowData;
    pass.layers = &loop->layerStencil;
    pass.forwardReceivers = loop->forwardReceivers != 0;
    pass.hdr = hdr;
    if (pass.lightingColor != nullptr)
        RenderDeferredLights(pass, lights, passContext);
    passContext.setStencilState = 1;

    if (hdr)
    {
        // HDR needs no final copy, but command buffers attached to these two events still have to
        // run as they do in the LDR path.
        ExecuteCameraEvent(camera, 8, passContext, context.commandBufferData);
        ExecuteCameraEvent(camera, 9, passContext, context.commandBufferData);
    }
    else
        RenderDeferredFinalPass(context, *material, cameraTarget, gbuffer.targets[3], gbuffer.depth);

    // Bit 1 of the depth modes asks for depth and normals in one texture. It is built before the
    // binding below, because it changes the active target.
    if ((depthModes & 2u) != 0)
        output.depthNormalsTexture = RenderDepthNormalsFromGBuffer(width, height);
    BindDeferredCameraTarget(camera, cameraTarget, gbuffer.depth);
    // Stencil alone is cleared, and only when the camera asks for it; colour and depth are needed
    // by what is drawn next.
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    ReleaseDeferredLightList(lights);
    FinishDeferredLoop(context, loop, settings, savedKeywords);
}

// Reads the current hooks and changes one entry, so hooks installed by others stay in place.
void InstallDeferredShading()
{
    RenderLoopHooks hooks = GetRenderLoopHooks();
    hooks.deferredShading = &RenderDeferredShading;
    SetRenderLoopHooks(hooks);
}
