/*
 * Accumulates reflection probes over the G-buffer in a temporary colour target, then blends that
 * target into the lighting buffer in a second full-screen step. RenderDeferredReflections takes
 * the list built by GetDeferredReflectionProbes, orders it with SortReflectionProbes, and lets
 * ClassifyReflectionProbe choose between a quad, an unmarked box and a stencil-marked box per
 * probe. Probe values reach the shader through built-in parameter slots and blend factors through
 * the shared material, so both are written before the SetPass that uses them.
 * CompositeDeferredReflections has to come afterwards, since it reads the finished target and
 * gives the same material other blend factors.
 */
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Built-in parameter indices, resolved by name once. An index starts at -1 before its lookup, and
// the setters skip negative indices, so a parameter that stays unresolved just loses its upload.
struct ReflectionBuiltins
{
    int cube0 = -1, hdr0 = -1, boxMin0 = -1, boxMax0 = -1, position0 = -1, position1 = -1;
    int sh[SphericalHarmonicsL2::kShaderVectorCount];
    ReflectionBuiltins()
    {
        FindTextureParam("corva_SpecCube0", cube0);
        FindVectorParam("corva_SpecCube0_HDR", hdr0);
        FindVectorParam("corva_SpecCube0_BoxMin", boxMin0);
        FindVectorParam("corva_SpecCube0_BoxMax", boxMax0);
        FindVectorParam("corva_SpecCube0_ProbePosition", position0);
        FindVectorParam("corva_SpecCube1_ProbePosition", position1);
        // Entry i receives element i of ToShaderVectors in SetAmbientSHConstants, so the order of
        // these names must follow the order of that output.
        const char* names[SphericalHarmonicsL2::kShaderVectorCount] = {
            "corva_SHAr", "corva_SHAg", "corva_SHAb", "corva_SHBr", "corva_SHBg", "corva_SHBb", "corva_SHC"};
        for (int i = 0; i < SphericalHarmonicsL2::kShaderVectorCount; ++i)
        {
            // The array has no member initialiser, unlike the scalar indices, so the -1 has to be
            // written before the lookup.
            sh[i] = -1;
            FindVectorParam(names[i], sh[i]);
        }
    }
};

const ReflectionBuiltins& GetReflectionBuiltins()
{
    // A function-local static is built on the first call and once only, even if two threads arrive
    // together, so the names are resolved at first use and not at program start.
    static const ReflectionBuiltins s_Builtins;
    return s_Builtins;
}

void SetReflectionVector(GfxDevice& device, int index, const Vector4f& value)
{
    if (index < 0)
        return;
    device.SetBuiltinVector(index, value);
    device.SetBuiltinParamsChanged();
}

void SetReflectionCube(GfxDevice& device, int index, TextureID texture)
{
    if (index < 0)
        return;
    // The slot is changed in place through the reference as a pair of integers, texture id and
    // dimension, so the device has to be told about the change separately.
    BuiltinTextureSlot& slot = device.GetBuiltinTextureSlot(index);
    slot.fields[0] = int32_t(texture.m_ID);
    slot.fields[1] = kTexDimCUBE;
    device.SetBuiltinParamsChanged();
}

// Two w components carry more than geometry: position.w is 1 for box projection and 0 without it,
// and blend.w is the blend distance. The blend vector travels in the second probe's position slot,
// since one probe is drawn at a time.
void SetReflectionProbeValues(GfxDevice& device, TextureID cube, const Vector4f& decode, const Vector4f& boxMin,
                              const Vector4f& boxMax, const Vector4f& position, const Vector4f& blend)
{
    const ReflectionBuiltins& b = GetReflectionBuiltins();
    SetReflectionCube(device, b.cube0, cube);
    SetReflectionVector(device, b.hdr0, decode);
    SetReflectionVector(device, b.boxMin0, boxMin);
    SetReflectionVector(device, b.boxMax0, boxMax);
    SetReflectionVector(device, b.position0, position);
    SetReflectionVector(device, b.position1, blend);
}

// Held by reference: engine clean-up may destroy the material.
PPtr<Material> s_DeferredReflectionsMaterial;

void SetGlobalFloat(FastPropertyName name, float value)
{
    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
        globals->SetFloat(name, value);
}

// A null shader, a shader without a runtime part and a subshader index outside the list all give
// 0, so the caller's test for fewer than two passes covers these cases as well.
int PassCountOf(const Material& material)
{
    const Shader* shader = material.GetShader();
    const Tintwork::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int active = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    if (runtime == nullptr || active < 0 || size_t(active) >= runtime->GetSubShaderCount())
        return 0;
    return runtime->GetSubShader(size_t(active))->GetPassCount();
}

// Passes where the stored value and the reference agree in the readMask bits, on both faces. The
// same op serves pass, fail and depth fail, so kStencilOpZero clears the writeMask bits of each
// covered pixel whatever the test results, while kStencilOpKeep makes writeMask irrelevant.
GfxStencilStateDesc ReflectionStencil(uint32_t readMask, uint32_t writeMask, uint8_t op)
{
    GfxStencilStateDesc desc;
    desc.stencilEnable = 1;
    desc.readMask = uint8_t(readMask);
    desc.writeMask = uint8_t(writeMask);
    desc.stencilFuncFront = desc.stencilFuncBack = kFuncEqual;
    desc.stencilPassOpFront = desc.stencilPassOpBack = op;
    desc.stencilFailOpFront = desc.stencilFailOpBack = op;
    desc.stencilZFailOpFront = desc.stencilZFailOpBack = op;
    return desc;
}

// May return null; RenderDeferredReflections then draws the probes as full-screen quads instead of
// boxes.
Mesh* FindProbeCube()
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    return builtins != nullptr ? static_cast<Mesh*>(builtins->GetResource(&TypeRecords::Mesh, "Cube.fbx")) : nullptr;
}

// Without HDR the 10-bit colour format is preferred where the device supports it, with 8 bits per
// channel as the fallback.
int ReflectionsColorFormat(bool hdr)
{
    if (hdr)
        return GetGfxDevice()->GetDefaultHDRRenderTextureFormat();
    return GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB2101010] ? kRTFormatARGB2101010 : kRTFormatARGB32;
}
} // namespace

// Size is the squared length of the half extents, which orders boxes by their diagonal and not by
// volume: (5, 0, 0) gives 25 and (2, 2, 2) gives 12, so the first counts as larger. Probes equal
// in both respects compare false either way, as a sort needs.
bool DeferredReflectionProbeLess(const DeferredReflectionProbe& a, const DeferredReflectionProbe& b)
{
    if (a.importance != b.importance)
        return a.importance < b.importance;
    return SqrMagnitude(a.halfExtents) > SqrMagnitude(b.halfExtents);
}

// Lists of zero or one probe return at once, so the null array of an empty result can be passed in
// without a test.
void SortReflectionProbes(DeferredReflectionProbe* probes, size_t count)
{
    if (count < 2)
        return;
    auto less = &DeferredReflectionProbeLess;
    sortrecords::Sort(probes, probes + count, ptrdiff_t(count), less);
}

// The caller owns the returned array and frees it with kMemTempAlloc. A null pointer means no
// allocation was made; count can be 0 with a non-null pointer when no probe is valid, so the
// pointer decides whether to free.
void GetDeferredReflectionProbes(DeferredReflectionProbe*& probes, size_t& count)
{
    probes = nullptr;
    count = 0;
    const ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr)
        return;
    const dynamic_array<ReflectionProbeData>& data = manager->GetProbeData();
    const dynamic_array<AABB>& bounds = manager->GetProbeBounds();
    // Data and bounds are matched by index, so the loop stops at the shorter array.
    const size_t n = std::min(data.size(), bounds.size());
    if (n == 0)
        return;
    // Sized for all n entries although invalid ones are skipped, which spares a counting pass.
    probes = static_cast<DeferredReflectionProbe*>(
        AllocateWithLabel(sizeof(DeferredReflectionProbe) * n, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    for (size_t i = 0; i < n; ++i)
    {
        const ReflectionProbeData& d = data[i];
        if (d.valid == 0)
            continue;
        // Built in raw memory at the next free place, which keeps the valid probes contiguous. The
        // array is later freed without destructor calls, so this type must not come to own a
        // resource.
        DeferredReflectionProbe& probe = *new (&probes[count++]) DeferredReflectionProbe();
        probe.importance = d.importance;
        probe.centre = bounds[i].GetCenter();
        probe.halfExtents = bounds[i].GetExtent();
        probe.blendDistance = d.blendDistance;
        probe.boxProjection = d.boxProjection;
        probe.position = d.localToWorld.GetPosition();
        probe.cubemap = TextureID(uint32_t(d.textureID));
        probe.decode = d.hdrDecode;
    }
}

// Tests the sphere around the grown box, so the answer can say crossed when the box itself just
// misses a plane. Half extents (1, 2, 2) without blending give radius 3: at depth 10 with planes
// 0.3 and 1000 the span 7 to 13 crosses neither, at depth 3 the span 0 to 6 crosses the near one.
// A probe wholly behind the camera also reports crossesNear. viewDirection must have unit length
// for depth to be a distance.
DeferredProbePlanes ClassifyReflectionProbe(const DeferredReflectionProbe& probe, const Vector3f& cameraPosition,
                                            const Vector3f& viewDirection, float nearPlane, float farPlane)
{
    const Vector3f grown =
        Abs(probe.halfExtents) + Vector3f(probe.blendDistance, probe.blendDistance, probe.blendDistance);
    const float radius = Magnitude(grown);
    const float depth = Dot(probe.centre - cameraPosition, viewDirection);
    DeferredProbePlanes planes;
    planes.crossesNear = depth - radius <= nearPlane;
    planes.crossesFar = depth + radius >= farPlane;
    return planes;
}

// The scale is the full size, as the cube's edge is 1 long. With e.x = 3 and a blend distance of 1
// it is 8, so the box reaches 4 to either side of the centre.
Matrix4x4f GetReflectionProbeBoxMatrix(const DeferredReflectionProbe& probe)
{
    const Vector3f e = Abs(probe.halfExtents);
    const float b = probe.blendDistance;
    Matrix4x4f box, scale;
    box.SetTranslate(probe.centre);
    scale.SetScale(Vector3f(2.0f * (b + e.x), 2.0f * (b + e.y), 2.0f * (b + e.z)));
    box.Multiply(scale);
    return box;
}

void SetAmbientSHConstants(GfxDevice& device, const SphericalHarmonicsL2& ambient)
{
    Vector4f vectors[SphericalHarmonicsL2::kShaderVectorCount];
    ambient.ToShaderVectors(vectors);
    const ReflectionBuiltins& b = GetReflectionBuiltins();
    for (int i = 0; i < SphericalHarmonicsL2::kShaderVectorCount; ++i)
        if (b.sh[i] >= 0)
            device.SetBuiltinVector(b.sh[i], vectors[i]);
    device.SetBuiltinParamsChanged();
}

// Mode 0 or absent settings give null, and RenderDeferredShading then leaves out both reflection
// steps. The material is stored back after the load call, so the next frame starts from whatever
// that call left in the pointer.
Material* GetDeferredReflectionsMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || settings->m_DeferredReflections.m_Mode == 0)
        return nullptr;
    Shader* shader = PPtr<Shader>(settings->m_DeferredReflections.m_Shader.instanceID).Resolve();
    Material* material = s_DeferredReflectionsMaterial.Resolve();
    LoadCustomRenderPathMaterial(PPtr<Shader>(shader), material, 1);
    s_DeferredReflectionsMaterial = PPtr<Material>(material);
    if (shader == nullptr || material == nullptr || material->GetShader() != shader)
        return nullptr;
    return material;
}

// The result comes from the camera stack's built-in temporaries and is not released here. On
// return the target and the G-buffer depth are still bound, the stencil is off and the material
// keeps the blend factors of the probe loop.
RenderTexture* RenderDeferredReflections(CameraLoopContext& context, Material& material,
                                         const SphericalHarmonicsL2& ambient, RenderSurface* depth, bool hdr)
{
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    int width = 0, height = 0;
    if (cameraTarget != nullptr)
    {
        width = cameraTarget->GetDataWidth();
        height = cameraTarget->GetDataHeight();
    }
    else if (const RenderSurface* screen = device.GetBackBufferColorSurface())
    {
        width = screen->width;
        height = screen->height;
    }
    RenderTexture* target = stack != nullptr ? stack->GetBuiltinTemporaryRT(kBuiltinTemporaryReflections, width, height,
                                                                            0, ReflectionsColorFormat(hdr), 0, 0, 1)
                                             : nullptr;
    if (target == nullptr)
        return nullptr;
    target->SetName("Deferred Reflections");
    target->SetFilterMode(kTexFilterNearest);
    if (!target->IsCreated())
        target->Create();
    RenderSurface* color = target->GetColorSurface();
    RenderTexture* textures[1] = {target};
    // The target is requested without depth of its own; the G-buffer's depth surface is bound
    // beside it so that the box depth tests and stencil marks work against the scene.
    RenderTexture::SetActiveTargets(1, &color, depth, textures, 0, -1, 0, 0);
    // Colour only: clearing more would wipe the scene depth and the object bits in the stencil
    // that the draws below test.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetInvertWinding(false);
    ExecuteCameraEvent(camera, kCameraEventBeforeReflections, passContext, context.commandBufferData);

    // Both planes move inwards by a thousandth, 0.3 to 0.3003 and 1000 to 999, so a volume that
    // almost touches a plane already counts as crossing it. The near value also places the quads
    // just inside the clip range.
    const float nearPlane = camera.GetNear() * 1.001f;
    const float farPlane = camera.GetFar() * 0.999f;
    Vector3f view = camera.GetCameraToWorldMatrix().GetAxisZ();
    const float length = Magnitude(view);
    // A degenerate matrix yields a zero vector instead of a division by zero. The negation after
    // it is needed because the camera looks along its negative Z axis.
    view = length > 1e-5f ? view / length : Vector3f(0, 0, 0);
    view = -view;
    const Vector3f cameraPosition = context.sort.position;

    GfxRasterStateDesc frontCull;
    frontCull.cullMode = kCullFront;
    const DeviceRasterState* frontRaster = device.CreateRasterState(frontCull);
    const DeviceRasterState* backRaster = device.CreateRasterState(GfxRasterStateDesc());
    GfxDepthStateDesc greaterDesc;
    greaterDesc.depthWrite = 0;
    greaterDesc.depthFunc = kFuncGreater;
    const DeviceDepthState* greater = device.CreateDepthState(greaterDesc);
    GfxDepthStateDesc alwaysDesc;
    alwaysDesc.depthWrite = 0;
    alwaysDesc.depthFunc = kFuncAlways;
    const DeviceDepthState* always = device.CreateDepthState(alwaysDesc);
    GfxDepthStateDesc lequalDesc;
    lequalDesc.depthWrite = 0;
    lequalDesc.depthFunc = kFuncLEqual;
    const DeviceDepthState* lequal = device.CreateDepthState(lequalDesc);
    const DeviceStencilState* stencilOff = device.CreateStencilState(MakeDeferredStencilOff());
    const DeviceStencilState* objects =
        device.CreateStencilState(ReflectionStencil(kDeferredStencilObject, 0xFF, kStencilOpKeep));
    // Demands both the object bit and the volume mark, and clears just the mark. Drawing a probe
    // therefore removes its own marks and leaves the stencil ready for the next one.
    const DeviceStencilState* marked = device.CreateStencilState(ReflectionStencil(
        kDeferredStencilObject | kDeferredStencilVolumeMark, kDeferredStencilVolumeMark, kStencilOpZero));
    device.SetStencilState(stencilOff, 0);

    // The default reflection over every G-buffer pixel, unless the scene has
    // none of its own.
    const ReflectionProbes* manager = GetReflectionProbes();
    const TextureID fallback = builtintex::GetBlackCubeTextureID();
    TextureID defaultCube = fallback;
    Vector4f defaultDecode(1.0f, 1.0f, 0.0f, 0.0f);
    if (manager != nullptr)
    {
        const ReflectionProbeBlendEntry& entry = manager->GetDefaultBlendData().entries[0];
        // The entry holds the texture id as a float, so it is tested against zero and converted;
        // otherwise the black cube and neutral decode values stay.
        if (entry.textureID > 0.0f)
        {
            defaultCube = TextureID(uint32_t(entry.textureID));
            defaultDecode = entry.hdrDecode;
        }
    }
    const float inf = std::numeric_limits<float>::infinity();
    // Infinite bounds put every position inside the box, and position.w = 0 turns box projection
    // off, so the default reflection has no edge.
    SetReflectionProbeValues(device, defaultCube, defaultDecode, Vector4f(-inf, -inf, -inf, 1.0f),
                             Vector4f(inf, inf, inf, 1.0f), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 1));
    SetGlobalFloat(renderloopnames::kLightAsQuad, 1.0f);
    // One and zero overwrite the target, so the default reflection becomes the base that the
    // probes blend over.
    material.SetFloat(renderloopnames::kSrcBlend, float(kBlendOne));
    material.SetFloat(renderloopnames::kDstBlend, float(kBlendZero));
    SetAmbientSHConstants(device, ambient);
    // A black default would leave the cleared target as it is, so the full-screen draw is skipped.
    if (defaultCube.m_ID != fallback.m_ID && defaultCube.m_ID != 0)
    {
        DeviceMVPMatricesState saved;
        LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
        const int32_t channels = material.SetPass(0, passContext, 0);
        device.SetDepthState(always);
        device.SetStencilState(objects, int(kDeferredStencilObject));
        if (channels >= 0)
            DrawViewportQuad(device, camera, uint32_t(channels), Rectf(0, 0, 1, 1), nearPlane);
    }

    DeferredReflectionProbe* probes = nullptr;
    size_t count = 0;
    GetDeferredReflectionProbes(probes, count);
    SortReflectionProbes(probes, count);
    // From here a probe covers earlier results by its alpha, which makes the sort order visible:
    // 0.4 with alpha 0.25 over 0.8 gives 0.1 + 0.6 = 0.7.
    material.SetFloat(renderloopnames::kSrcBlend, float(kBlendSrcAlpha));
    material.SetFloat(renderloopnames::kDstBlend, float(kBlendOneMinusSrcAlpha));
    Mesh* cube = FindProbeCube();
    for (size_t i = 0; i < count; ++i)
    {
        const DeferredReflectionProbe& probe = probes[i];
        const Vector3f e = Abs(probe.halfExtents);
        const Matrix4x4f box = GetReflectionProbeBoxMatrix(probe);
        // The shader gets the ungrown box while the mesh covers the grown one: centre 10, half
        // extent 3 and blend distance 1 give bounds 7 to 13 and a mesh from 6 to 14. The floor of
        // 0.001 keeps the blend distance from reaching zero.
        SetReflectionProbeValues(
            device, probe.cubemap, probe.decode,
            Vector4f(probe.centre.x - e.x, probe.centre.y - e.y, probe.centre.z - e.z, 1.0f),
            Vector4f(probe.centre.x + e.x, probe.centre.y + e.y, probe.centre.z + e.z, 1.0f),
            Vector4f(probe.position.x, probe.position.y, probe.position.z, probe.boxProjection ? 1.0f : 0.0f),
            Vector4f(0, 0, 0, std::max(probe.blendDistance, 0.001f)));
        DeviceMVPMatricesState saved;
        const DeferredProbePlanes planes = ClassifyReflectionProbe(probe, cameraPosition, view, nearPlane, farPlane);
        // Without the cube mesh the quad covers the same pixels, unbounded.
        const bool asQuad = (planes.crossesNear && planes.crossesFar) || cube == nullptr;
        SetGlobalFloat(renderloopnames::kLightAsQuad, asQuad ? 1.0f : 0.0f);
        if (asQuad)
            LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
        const bool mark = !asQuad && !planes.crossesNear && !planes.crossesFar;
        if (mark)
        {
            // The mark is drawn with channels of its own, so it has to be finished before the
            // material's SetPass below prepares the visible draw.
            const int32_t markChannels =
                BeginStencilVolumeMark(device, passContext, 0, int32_t(kDeferredStencilObject));
            if (markChannels >= 0)
                DrawMeshNow(uint32_t(markChannels), *cube, -1, box);
            EndStencilVolumeMark(device);
        }
        const int32_t channels = material.SetPass(0, passContext, 0);
        if (asQuad)
        {
            // The forced mode is reset to -1 after each quad, so culling switched off here does
            // not carry over to a box drawn for a later probe.
            if (device.GetCachedState().userBackfaceMode != 0)
                device.SetForceCullMode(kCullOff);
            device.SetDepthState(always);
            device.SetStencilState(objects, int(kDeferredStencilObject));
            if (channels >= 0)
                DrawViewportQuad(device, camera, uint32_t(channels), Rectf(0, 0, 1, 1), nearPlane);
            device.SetForceCullMode(-1);
            continue;
        }
        // A box that crosses the near plane may have its front faces clipped away, so its back
        // faces are drawn where they lie behind the scene surface. Otherwise the front faces are
        // drawn where they lie at or before it.
        device.SetRasterState(planes.crossesNear ? frontRaster : backRaster);
        device.SetDepthState(planes.crossesNear ? greater : lequal);
        if (mark)
            device.SetStencilState(marked, int(kDeferredStencilObject | kDeferredStencilVolumeMark));
        else
            device.SetStencilState(objects, int(kDeferredStencilObject));
        if (channels >= 0)
            DrawMeshNow(uint32_t(channels), *cube, -1, box);
    }
    // Tests the pointer and not the count, because an array without valid probes still has to be
    // freed.
    if (probes != nullptr)
        FreeWithLabel(probes, kMemTempAlloc);
    device.SetStencilState(stencilOff, 0);
    ExecuteCameraEvent(camera, kCameraEventAfterReflections, passContext, context.commandBufferData);
    return target;
}

// Reads the target filled by RenderDeferredReflections and leaves the lighting surface bound with
// the G-buffer depth.
void CompositeDeferredReflections(CameraLoopContext& context, Material& material, RenderTexture* reflections,
                                  RenderSurface* lightingColor, RenderSurface* depth, bool hdr)
{
    // Nothing to add without the accumulated target or the composite pass.
    if (reflections == nullptr || lightingColor == nullptr || PassCountOf(material) < 2)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    // With lighting 0.5 and reflection 0.25, the HDR factors add to 0.75 and the LDR factors
    // multiply to 0.125.
    material.SetFloat(renderloopnames::kSrcBlend, hdr ? float(kBlendOne) : float(kBlendDstColor));
    material.SetFloat(renderloopnames::kDstBlend, hdr ? float(kBlendOne) : float(kBlendZero));
    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
        globals->SetTextureWithId(TexturePropertyNames(renderloopnames::kCameraReflectionsTexture),
                                  reflections->GetTextureID(), reflections->GetDimension(), 0);
    SetGlobalFloat(renderloopnames::kLightAsQuad, 1.0f);
    // The G-buffer's depth keeps the binding valid; the pass neither tests nor writes it.
    // The target's texture is named so that the projection flips as for any
    // render texture: the lights drawn next keep this binding.
    RenderTexture* owner[1] = {RenderTexture::FindBySurface(lightingColor)};
    RenderTexture::SetActiveTargets(1, &lightingColor, depth, owner, 0, -1, 0, 0);
    DeviceMVPMatricesState saved;
    LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
    // Pass 1 is the composite, which is why fewer than two passes end the function early. The
    // depth state follows SetPass so that it is the last one set before the draw.
    const int32_t channels = material.SetPass(1, GetGlobalShaderPassContext(), 0);
    GfxDepthStateDesc always;
    always.depthWrite = 0;
    always.depthFunc = kFuncAlways;
    device.SetDepthState(device.CreateDepthState(always));
    if (channels >= 0)
        DrawViewportQuad(device, camera, uint32_t(channels), Rectf(0, 0, 1, 1), camera.GetNear() * 1.001f);
}
