/*
 * Draws a camera's deferred lights into the lighting target, one light after another.
 * BuildDeferredLightList gives each light an entry with a cached shadow map or a shadow job where
 * it has one, RenderDeferredLights walks the entries, and ReleaseDeferredLightList drops the jobs'
 * references. For an entry, RenderDeferredLight sets the light's properties, prepares its shadows,
 * binds the target and draws a volume mesh or a screen quad under a stencil test. The volume
 * meshes, the spot cookie and the builtin indices are shared by all lights. Device state carries
 * over between steps, so their order matters.
 */
#include "Runtime/Camera/RenderLoops/DeferredLights.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardLoopShadows.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/CameraShadowCache.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/ScreenSpaceShadows.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

namespace
{
// Builtin parameter indices used for every light. They start at -1, and the two setters below skip
// a negative index.
struct DeferredLightBuiltins
{
    int worldToLight = -1, worldToShadow = -1, lightShadowData = -1, lightmapFade = -1, lightPositionRange = -1;
    int offsets[4] = {-1, -1, -1, -1};
    DeferredLightBuiltins()
    {
        FindMatrixParam("corva_WorldToLight", worldToLight);
        FindMatrixParam("corva_WorldToShadow0", worldToShadow);
        FindVectorParam("_LightShadowData", lightShadowData);
        FindVectorParam("corva_LightmapFade", lightmapFade);
        FindVectorParam("_LightPositionRange", lightPositionRange);
        const char* names[4] = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
        for (int i = 0; i < 4; ++i)
            FindVectorParam(names[i], offsets[i]);
    }
};

const DeferredLightBuiltins& GetDeferredLightBuiltins()
{
    // Built on the first call and not looked up again, so the builtin names have to be findable by
    // then.
    static const DeferredLightBuiltins s_Builtins;
    return s_Builtins;
}

// The value is stored first and then the device is told that its builtin parameters changed; a
// negative index does neither.
void SetDeferredBuiltinVector(GfxDevice& device, int index, const Vector4f& value)
{
    if (index < 0)
        return;
    device.SetBuiltinVector(index, value);
    device.SetBuiltinParamsChanged();
}

void SetDeferredBuiltinMatrix(GfxDevice& device, int index, const Matrix4x4f& value)
{
    if (index < 0)
        return;
    device.SetBuiltinMatrix(index, value);
    device.SetBuiltinParamsChanged();
}

// Both arrays are indexed by DeferredLightVolume, so the names have to stay in the order of that
// enum, or a light would be drawn with another type's mesh.
const char* const s_LightVolumeNames[3] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
PPtr<Mesh> s_LightVolumes[3];

// The render settings' spot cookie stands in for lights without one; looked
// up once and kept while it lives.
PPtr<Texture> s_SpotCookie;

Vector3f DeferredLightPosition(const SharedLightData& light)
{
    return light.localToWorld.GetPosition();
}

Vector3f DeferredLightDirection(const SharedLightData& light)
{
    return light.localToWorld.GetAxisZ();
}

bool IsVolumeLight(const SharedLightData& light)
{
    return light.type == kLightPoint || light.type == kLightSpot;
}

// The volume mesh of a point or spot light; null for other lights and for a
// mesh that did not load.
Mesh* FindLightVolumeMesh(const ActiveLight& light)
{
    // The rectangle is in viewport units, where 1 is the full height: a light 0.3 high gets the
    // fine sphere, one of 0.25 or less the coarse one.
    if (light.lightData->type == kLightPoint)
        return GetLightVolumeMesh(light.screenRects[0].height > 0.25f ? kDeferredVolumeFineSphere
                                                                      : kDeferredVolumeCoarseSphere);
    if (light.lightData->type == kLightSpot)
        return GetLightVolumeMesh(kDeferredVolumePyramid);
    return nullptr;
}

// Drawn as a screen quad: directional lights, volumes that cross both
// planes, and volumes whose mesh is missing (the resource lookup reported
// it; the quad lights the same pixels, only unbounded by the volume).
bool DrawsAsQuad(const ActiveLight& light)
{
    return light.lightData->type == kLightDirectional || (light.touchesNearPlane != 0 && light.crossesFarPlane != 0) ||
           FindLightVolumeMesh(light) == nullptr;
}

// A quad has a single face, so culling it would leave the light undrawn. The forced mode takes the
// place of the kCullBack that RenderDeferredLight sets, and that method lifts it after its last
// pass.
void SetCullOffForUserFlip(GfxDevice& device, bool asQuad)
{
    if (asQuad && device.GetCachedState().userBackfaceMode != 0)
        device.SetForceCullMode(kCullOff);
}

// The light's properties every pass of it reads (steps 1-4 of a light).
void SetDeferredLightProperties(const ActiveLight& visible, Material& material, ShaderPassContext& passContext,
                                GfxDevice& device)
{
    const SharedLightData& light = *visible.lightData;
    const QualitySetting& quality = GetCurrentQualitySetting();
    SetLightKeywords(light, passContext.keywords);
    SetupShadowMaskSelector(device, quality.shadowmaskMode == 0,
                            LightShadowMaskInfo{visible.occlusionMaskChannel, (visible.bakeOutput & (1u << 3)) != 0,
                                                visible.lightmappingMode},
                            passContext.keywords);
    Matrix4x4f worldToLight;
    if (ComputeDeferredWorldToLight(light, worldToLight))
        SetDeferredBuiltinMatrix(device, GetDeferredLightBuiltins().worldToLight, worldToLight);
    SetLightCookieTexture(light, material);

    ShaderPropertySheet* globals = GetGlobalShaderProperties();
    if (globals != nullptr)
    {
        const float range = light.GetEffectiveRange();
        const Vector3f position = DeferredLightPosition(light);
        const Vector3f direction = DeferredLightDirection(light);
        // Has to agree with the geometry RenderDeferredLight draws, which is why both ask
        // DrawsAsQuad.
        globals->SetFloat(renderloopnames::kLightAsQuad, DrawsAsQuad(visible) ? 1.0f : 0.0f);
        // w is the inverse squared range, so squared distance times w is the squared fraction of
        // the range: range 10 gives 0.01, and a point 5 away gives 25 * 0.01 = 0.25.
        globals->SetVector(renderloopnames::kLightPos,
                           Vector4f(position.x, position.y, position.z, 1.0f / (range * range)));
        globals->SetVector(renderloopnames::kLightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
        const ColorRGBAf& color = light.finalColor;
        globals->SetVector(renderloopnames::kLightColor, Vector4f(color.r, color.g, color.b, color.a));
    }
    // Looked up on every light: the name may be registered after start-up.
    // Before the built-in textures exist the material keeps its own.
    if (Texture2D* texture = builtintex::GetAttenuationTexture())
    {
        FastPropertyName attenuation;
        attenuation.Init("_LightTextureB0");
        material.SetTexture(attenuation, texture);
    }
}

// What a light's shadows left for its passes.
struct DeferredLightShadows
{
    // The texture the passes sample, and the ones to return after the light.
    RenderTexture* texture = nullptr;
    // Two slots, because a directional light can own both the raw map and the screen-space texture
    // collected from it.
    RenderTexture* release[2] = {nullptr, nullptr};
};

// Runs after the light's last draw, since the passes sample these textures. The slots are cleared
// as they are returned, so a second call returns nothing twice.
void ReleaseDeferredShadowTextures(DeferredLightShadows& shadows)
{
    ForwardShadowService* service = GetForwardShadowService();
    for (RenderTexture*& texture : shadows.release)
    {
        if (texture != nullptr && service != nullptr)
            service->ReleaseTemporaryTexture(texture);
        texture = nullptr;
    }
}

// Takes the map from the cache record or renders it with the entry's job, writes the shadow
// constants, and settles who returns each texture: the cache, or this light through out.release.
// The early return leaves out empty and the device untouched.
void SetupDeferredLightShadows(DeferredLightPass& pass, const DeferredLightEntry& entry, Material& material,
                               ShaderPassContext& passContext, GfxDevice& device, const DeviceStencilState* stencilOff,
                               DeferredLightShadows& out)
{
    const QualitySetting& quality = GetCurrentQualitySetting();
    ForwardShadowService* service = GetForwardShadowService();
    if (quality.shadows == 0 || service == nullptr || (entry.shadowJob == nullptr && entry.cachedShadow == nullptr))
        return;
    CameraLoopContext& context = *pass.context;
    const SharedLightData& light = *entry.light->lightData;
    const bool stereo = context.camera->IsStereoEnabled();
    // Quality level 1 brings every shadowed light down to mode 1, other levels keep the light's
    // own type: a type 2 light gets mode 1 at level 1 and mode 2 at level 2.
    const int32_t mode = light.shadows.type == kShadowNone ? 0 : (quality.shadows == 1 ? 1 : light.shadows.type);
    SelectShadowKeywords(passContext.keywords, light.type, mode, quality.shadowProjection, false, true);
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    device.SetViewMatrix(context.sort.worldToCamera);
    device.SetStencilState(stencilOff, 0);

    const DeferredLightBuiltins& b = GetDeferredLightBuiltins();
    CachedShadowRecord map{};
    const bool cached = entry.cachedShadow != nullptr;
    bool haveMap = false;
    if (cached)
    {
        map = *entry.cachedShadow;
        haveMap = map.shadowMap != nullptr;
        if (haveMap && light.type == kLightPoint)
        {
            // RenderShadowMap does not run for a cached map, so the point light's position and
            // inverse range are written here. A range of 8 puts 0.125 in w.
            const Vector3f position = DeferredLightPosition(light);
            SetDeferredBuiltinVector(device, b.lightPositionRange,
                                     Vector4f(position.x, position.y, position.z, 1.0f / light.range));
        }
    }
    else
        haveMap = service->RenderShadowMap(*entry.shadowJob, light, map) && map.shadowMap != nullptr;

    if (haveMap)
    {
        // A strength of 0.8 gives 0.2 in x. RenderDeferredLight writes this vector again for each
        // pass, with the fade values in the other components.
        SetDeferredBuiltinVector(device, b.lightShadowData, Vector4f(1.0f - light.shadows.strength, 0, 0, 0));
        out.texture = map.shadowMap;
        if (light.type == kLightSpot)
            SetDeferredBuiltinMatrix(device, b.worldToShadow, map.worldToShadow[0]);
        else if (light.type == kLightDirectional)
        {
            SetDeferredBuiltinMatrix(device, b.worldToShadow, map.worldToShadow[0]);
            WriteCascadeConstants(device, map.worldToShadow, map.cascadeCount, map.splitDistances, map.splitSpheres,
                                  passContext.keywords);
            // Without stereo, a cached directional record already holds the collected texture,
            // because map.shadowMap is replaced by it before the Insert below; collecting again
            // would read that texture as a cascade map.
            if (!cached || stereo)
            {
                RenderTexture* collected = service->CollectScreenSpaceShadows(light, map, passContext);
                out.texture = collected;
                // In stereo the cache keeps the map itself, the collected
                // texture is this light's alone.
                if (stereo)
                    out.release[1] = collected;
                else
                {
                    if (!cached)
                        out.release[1] = map.shadowMap;
                    map.shadowMap = collected;
                }
            }
        }
        if (!cached)
        {
            const GraphicsSettings* settings = GetGraphicsSettingsPtr();
            const bool cascades = settings != nullptr && settings->GetTierSettings().useCascadedShadowMaps;
            // A stored map is what PrepareDeferredLightEntry finds later under the same owner ID.
            // Without stereo it is stored only when there are forward receivers and, for a
            // directional light, only when the tier uses cascades. A map that is not stored goes
            // to release[0] and is returned after the light.
            const bool skipStore =
                ((light.type == kLightDirectional && !cascades) || !pass.forwardReceivers) && !stereo;
            if (!skipStore && context.shadowMapCache != nullptr && map.shadowMap != nullptr)
            {
                context.shadowMapCache->Insert(light.ownerInstanceID, map);
                // The cache returns what it holds; only the raw map of a
                // collected directional light is this light's to return.
                if (light.type != kLightDirectional || stereo)
                    out.release[1] = nullptr;
            }
            else if (map.shadowMap != nullptr)
                out.release[0] = map.shadowMap;
        }
    }
    // The texture is also null when the render or the collecting gave none. The shadow keywords
    // chosen above are then taken back, so that the passes do not expect a map.
    if (out.texture != nullptr)
    {
        // Half a texel of the texture the passes sample, which may be the collected one: a width
        // of 1024 gives u = 0.5 / 1024, about 0.00049. The four offsets are the corners of a
        // one-texel square around the sample point. A size of 0 gives offset 0 instead of a
        // division by zero.
        const float w = float(out.texture->GetDataWidth()), h = float(out.texture->GetDataHeight());
        const float u = w > 0.0f ? 0.5f / w : 0.0f, v = h > 0.0f ? 0.5f / h : 0.0f;
        SetDeferredBuiltinVector(device, b.offsets[0], Vector4f(-u, -v, 0, 0));
        SetDeferredBuiltinVector(device, b.offsets[1], Vector4f(u, -v, 0, 0));
        SetDeferredBuiltinVector(device, b.offsets[2], Vector4f(-u, v, 0, 0));
        SetDeferredBuiltinVector(device, b.offsets[3], Vector4f(u, v, 0, 0));
        material.SetTexture(renderloopnames::kShadowMapTexture, out.texture);
    }
    else
        ResetShadowKeywords(passContext.keywords);
    // Projection before view, as in the other restores here, because setting the view rebuilds the
    // view-projection from the current projection.
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    // The shadow map's render left its own camera values on the device.
    CameraMatrices matrices = context.camera->GetCameraMatrices();
    matrices.worldToCamera = savedView;
    matrices.projection = savedProjection;
    context.camera->SetCameraShaderProps(passContext, matrices);
    device.SetInvertWinding(false);
}

// Has to follow the shadow step, which may leave other surfaces bound. The call is saved only when
// rendering is not jobified and both surfaces already match.
void BindDeferredLightTarget(GfxDevice& device, RenderSurface* color, RenderSurface* depth,
                             const ShaderPassContext& passContext)
{
    if (passContext.jobifiedRendering == 0 && device.GetActiveRenderColorSurface(0) == color &&
        device.GetActiveRenderDepthSurface() == depth)
        return;
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    device.SetRenderTargets(setup);
}

void DrawStencilVolumeMark(GfxDevice& device, const Camera& camera, ShaderPassContext& passContext,
                           const DeferredLightEntry& entry, uint32_t layerBits, int32_t reference)
{
    // A negative result means the pass could not be set, so no volume is drawn. The end call is
    // still needed, because the begin call has switched colour writes off either way.
    const int32_t channels = BeginStencilVolumeMark(device, passContext, layerBits, reference);
    if (channels >= 0)
        DrawLightVolume(device, camera, entry, false, uint32_t(channels));
    EndStencilVolumeMark(device);
}
} // namespace

DeferredLayerStencil::DeferredLayerStencil()
{
    // -1 stands for a layer without a stencil bit; a 0 would claim bit 0 for every layer.
    for (int8_t& b : bit)
        b = -1;
}

bool IsDeferredLight(const ActiveLight& light)
{
    return light.lightData != nullptr && light.onScreen != 0;
}

namespace
{
// Gives the entry a cached map or a shadow job but not both, trying the cache first so that
// casters are not culled for a map that exists.
void PrepareDeferredLightEntry(DeferredLightEntry& entry, const ActiveLight& light, const CameraLoopContext& context,
                               const Vector3f& receiverMin, const Vector3f& receiverMax, int32_t qualityShadows)
{
    // The entry points into the caller's ActiveLights, which therefore has to outlive the list.
    entry.light = &light;
    const SharedLightData& data = *light.lightData;
    entry.cachedShadow =
        context.shadowMapCache != nullptr ? context.shadowMapCache->Find(data.ownerInstanceID) : nullptr;
    ForwardShadowService* service = GetForwardShadowService();
    if (entry.cachedShadow != nullptr || service == nullptr || qualityShadows == 0 || light.castsVisibleShadows == 0 ||
        data.shadows.type == kShadowNone)
        return;
    entry.shadowJob = service->CullShadowCasters(data, receiverMin, receiverMax, context);
}
} // namespace

// Clearing the list does not release its shadow jobs, so a list that was filled before has to go
// through ReleaseDeferredLightList first.
void BuildDeferredLightList(DeferredLightList& list, const ActiveLights& lights, const CameraLoopContext& context,
                            const Vector3f& receiverMin, const Vector3f& receiverMax)
{
    list.entries.clear();
    list.mainLight = DeferredLightEntry();
    const int32_t shadows = GetCurrentQualitySetting().shadows;
    // size_t(-1) matches no index. The main light sits at index 0 and is kept apart so that it is
    // drawn last; it also passes by the IsDeferredLight test, so it is listed even when onScreen
    // is 0.
    const size_t main = lights.hasMainLight != 0 && !lights.empty() ? 0 : size_t(-1);
    for (size_t i = 0; i < lights.size(); ++i)
    {
        const ActiveLight& light = lights[i];
        if (i == main)
        {
            if (light.lightData != nullptr)
                PrepareDeferredLightEntry(list.mainLight, light, context, receiverMin, receiverMax, shadows);
            continue;
        }
        if (!IsDeferredLight(light))
            continue;
        PrepareDeferredLightEntry(list.entries.emplace_back(), light, context, receiverMin, receiverMax, shadows);
    }
}

// Drops the list's reference on each job. The entries and the main light are reset too, so a
// second call finds nothing to release.
void ReleaseDeferredLightList(DeferredLightList& list)
{
    for (DeferredLightEntry& entry : list.entries)
        if (entry.shadowJob != nullptr)
            entry.shadowJob->Release();
    if (list.mainLight.shadowJob != nullptr)
        list.mainLight.shadowJob->Release();
    list.entries.clear();
    list.mainLight = DeferredLightEntry();
}

// Collects the stencil bits of the layers the light must not reach. If only layer 8 is missing
// from the mask and its bit is 2, the result is 1 << 2 = 4. A missing layer without a bit from 0
// to 3 adds nothing, so the stencil test cannot exclude it.
uint32_t GetDeferredLightLayerBits(uint32_t cullingMask, const DeferredLayerStencil& layers)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && layers.bit[layer] >= 0 && layers.bit[layer] < 4)
            bits |= 1u << layers.bit[layer];
    return bits;
}

// The light test compares stencil and reference under this mask. The references 0x80 and 0xC0 have
// bits 0 to 3 clear, so a pixel that carries one of the layer bits fails and stays unlit.
uint32_t GetDeferredLightReadMask(int32_t lightmapMode, uint32_t layerBits)
{
    return kDeferredStencilObject | (lightmapMode == 1 ? kDeferredStencilNoBakedLighting : 0u) | layerBits;
}

namespace
{
// Both faces get the same function and operations. The masks are cut to the 8 bits of the stencil
// buffer.
GfxStencilStateDesc DeferredStencilDesc(uint8_t enable, uint32_t readMask, uint32_t writeMask, uint8_t func,
                                        uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    GfxStencilStateDesc desc;
    desc.stencilEnable = enable;
    desc.readMask = uint8_t(readMask);
    desc.writeMask = uint8_t(writeMask);
    desc.stencilFuncFront = desc.stencilFuncBack = func;
    desc.stencilPassOpFront = desc.stencilPassOpBack = pass;
    desc.stencilFailOpFront = desc.stencilFailOpBack = fail;
    desc.stencilZFailOpFront = desc.stencilZFailOpBack = depthFail;
    return desc;
}
} // namespace

GfxStencilStateDesc MakeDeferredStencilOff()
{
    return DeferredStencilDesc(0, 0xFF, 0xFF, kFuncAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep);
}

// Counts volume faces hidden behind the scene by flipping the mark bit on each depth failure, with
// both faces drawn. A surface inside the volume hides only the back face, so one flip sets the
// mark; a surface in front hides both, so two flips clear it; a surface behind hides neither. The
// mark has to be clear beforehand.
GfxStencilStateDesc MakeDeferredStencilMark(uint32_t layerBits)
{
    return DeferredStencilDesc(1, 0xFF, kDeferredStencilVolumeMark, layerBits != 0 ? kFuncNotEqual : kFuncAlways,
                               kStencilOpKeep, kStencilOpKeep, kStencilOpInvert);
}

GfxStencilStateDesc MakeDeferredStencilLight(uint32_t readMask)
{
    return DeferredStencilDesc(1, readMask, 0xFF, kFuncEqual, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep);
}

// Lights only marked pixels and zeroes the mark on every outcome of the test, so the next light
// starts with it clear. The write mask keeps the other stencil bits as they are.
GfxStencilStateDesc MakeDeferredStencilLightAfterMark(uint32_t readMask)
{
    return DeferredStencilDesc(1, readMask | kDeferredStencilVolumeMark, kDeferredStencilVolumeMark, kFuncEqual,
                               kStencilOpZero, kStencilOpZero, kStencilOpZero);
}

bool ComputeDeferredWorldToLight(const SharedLightData& light, Matrix4x4f& out)
{
    Matrix4x4f scale;
    switch (light.type)
    {
    case kLightPoint:
        out = light.worldToLocal;
        return true;
    case kLightDirectional:
        // Maps light space to cookie coordinates: with a cookieSize of 10, x = -5 becomes -0.5 +
        // 0.5 = 0 and x = 5 becomes 1. The zero scale flattens z.
        out.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        scale.SetScale(Vector3f(1.0f / light.cookieSize, 1.0f / light.cookieSize, 0.0f));
        out.Multiply(scale).Multiply(light.worldToLocal);
        return true;
    case kLightSpot:
    {
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.spotCotangent, 0.0f, light.range);
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        // The translation applies after the projection, so its 0.5 is multiplied by w and survives
        // the divide: a point on the spot's axis lands at (0.5, 0.5), the middle of the cookie.
        out.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        out.Multiply(projection).Multiply(scale).Multiply(light.worldToLocal);
        return true;
    }
    default:
        return false;
    }
}

// Keeps out values that DrawLightVolume would divide by or scale to nothing. The negated
// comparison also rejects a range that is not a number. Directional lights have no volume and
// always pass.
bool IsDeferredLightDrawable(const SharedLightData& light)
{
    if (light.type == kLightDirectional)
        return true;
    if (!(light.GetEffectiveRange() > 0.0f))
        return false;
    return light.type != kLightSpot || light.spotCotangent != 0.0f;
}

// Runs at the start of each RenderDeferredLights. Only slots that do not resolve are looked up, so
// a mesh that was missing or has gone gets another try.
void LoadLightVolumeMeshes()
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    for (int i = 0; i < 3; ++i)
    {
        if (s_LightVolumes[i].Resolve() != nullptr || builtins == nullptr)
            continue;
        Object* mesh = builtins->GetResource(&TypeRecords::Mesh, s_LightVolumeNames[i]);
        s_LightVolumes[i] = PPtr<Mesh>(static_cast<Mesh*>(mesh));
    }
}

Mesh* GetLightVolumeMesh(DeferredLightVolume volume)
{
    return s_LightVolumes[volume].Resolve();
}

void DrawViewportQuad(GfxDevice& device, const Camera& camera, uint32_t channels, const Rectf& rect, float distance)
{
    const float corners[4][2] = {{rect.x, rect.y},
                                 {rect.x, rect.y + rect.height},
                                 {rect.x + rect.width, rect.y + rect.height},
                                 {rect.x + rect.width, rect.y}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& corner : corners)
    {
        // The normal carries the corner's camera-space point at the given distance, so its
        // interpolated value lies on the view ray of the pixel. The vertex itself stays in
        // viewport units.
        const Vector3f normal = camera.ViewportToCameraPoint(Vector3f(corner[0], corner[1], distance));
        device.ImmediateNormal(normal.x, normal.y, normal.z);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

void DrawLightVolume(GfxDevice& device, const Camera& camera, const DeferredLightEntry& entry, bool asQuad,
                     uint32_t channels)
{
    const ActiveLight& visible = *entry.light;
    const SharedLightData& light = *visible.lightData;
    Mesh* mesh = asQuad ? nullptr : FindLightVolumeMesh(visible);
    if (mesh == nullptr)
    {
        // The factor puts the corner points slightly beyond the near plane instead of exactly on
        // it.
        DrawViewportQuad(device, camera, channels, visible.screenRects[0], camera.GetNear() * 1.001f);
        return;
    }
    Matrix4x4f world, scale;
    if (light.type == kLightPoint)
    {
        world.SetTranslate(DeferredLightPosition(light));
        scale.SetScale(Vector3f(light.range, light.range, light.range));
    }
    else
    {
        // The pyramid's half-width at its far end: range 10 with a cotangent of 2 gives 5.
        // IsDeferredLightDrawable has ruled out a cotangent of 0.
        const float side = light.range / light.spotCotangent;
        world = light.localToWorld;
        scale.SetScale(Vector3f(side, side, light.range));
    }
    world.Multiply(scale);
    DrawMeshNow(channels, *mesh, -1, world);
}

// Sets up the marking draw and returns its vertex channels, or -1 when there is no material or its
// pass fails. The states come after SetPass so that nothing the pass sets can replace them. Colour
// and depth writes are off, and culling is off because the mark needs both faces.
int32_t BeginStencilVolumeMark(GfxDevice& device, ShaderPassContext& passContext, uint32_t layerBits, int32_t reference)
{
    Material* material = Material::GetStencilWriteMaterial();
    const int32_t channels = material != nullptr ? material->SetPass(0, passContext, 0) : -1;
    GfxBlendStateDesc blend;
    blend.renderTargets[0].renderTargetWriteMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterStateDesc raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncLEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetStencilState(device.CreateStencilState(MakeDeferredStencilMark(layerBits)), reference);
    return channels;
}

// Only the blend state is put back, since the light's own pass sets raster, depth and stencil
// itself. A write mask left at 0 could hide whatever is drawn next.
void EndStencilVolumeMark(GfxDevice& device)
{
    device.SetBlendState(device.CreateBlendState(GfxBlendStateDesc()));
}

void SetLightCookieTexture(const SharedLightData& light, Material& material)
{
    Texture* cookie = PPtr<Texture>(light.cookie).Resolve();
    if (cookie == nullptr)
    {
        cookie = s_SpotCookie.Resolve();
        if (cookie == nullptr)
        {
            const RenderSettings* settings = GetRenderSettings();
            cookie = settings != nullptr ? settings->GetSpotCookie() : nullptr;
            // When no cookie is found this stores null, so the next light without a cookie asks
            // the render settings again.
            s_SpotCookie = PPtr<Texture>(cookie);
        }
    }
    material.SetTexture(renderloopnames::kLightTexture0, cookie);
}

// Needs a context and a material; without them it returns before any camera event is raised.
// Otherwise wireframe and the three matrices are saved, the lights drawn between the two lighting
// events, and the saved values put back.
void RenderDeferredLights(DeferredLightPass& pass, const DeferredLightList& list, ShaderPassContext& passContext)
{
    if (pass.context == nullptr || pass.material == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = *pass.context->camera;
    LoadLightVolumeMeshes();
    if (pass.normals != nullptr)
        if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
        {
            // Both names get the same texture, so a shader reading either one sees this pass's
            // normals.
            const TextureID id = pass.normals->GetTextureID();
            const int32_t dimension = pass.normals->GetDimension();
            globals->SetTextureWithId(TexturePropertyNames(renderloopnames::kCameraNormalsTexture), id, dimension, 0);
            globals->SetTextureWithId(TexturePropertyNames(renderloopnames::kLastCameraNormalsTexture), id, dimension,
                                      0);
        }
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetInvertWinding(false);
    const DeviceStencilState* stencilOff = device.CreateStencilState(MakeDeferredStencilOff());
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // The screen quads give their vertices directly, without a world matrix of their own, so the
    // world has to be identity for them.
    device.SetWorldMatrix(identity);
    ExecuteCameraEvent(camera, kCameraEventBeforeLighting, passContext, pass.context->commandBufferData);

    for (const DeferredLightEntry& entry : list.entries)
        RenderDeferredLight(pass, entry, passContext, stencilOff);
    if (list.mainLight.light != nullptr)
        RenderDeferredLight(pass, list.mainLight, passContext, stencilOff);

    // The last light's shadow keywords and stencil state would otherwise reach the command buffers
    // of the event that follows.
    ResetShadowKeywords(passContext.keywords);
    device.SetStencilState(stencilOff, 0);
    ExecuteCameraEvent(camera, kCameraEventAfterLighting, passContext, pass.context->commandBufferData);
    // Projection, view, world: the view derives the view-projection from the
    // projection in place and resets the world.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetWireframe(wireframe);
}

// Draws one light completely and restores view and projection, so the entries do not depend on
// each other's matrices. The shadow textures are held until the last pass is drawn.
void RenderDeferredLight(DeferredLightPass& pass, const DeferredLightEntry& entry, ShaderPassContext& passContext,
                         const DeviceStencilState* stencilOff)
{
    if (entry.light == nullptr || entry.light->lightData == nullptr || pass.material == nullptr)
        return;
    const ActiveLight& visible = *entry.light;
    const SharedLightData& light = *visible.lightData;
    // A range of 0 or a closed spot would scale the volume by infinity.
    if (!IsDeferredLightDrawable(light))
        return;
    GfxDevice& device = *GetGfxDevice();
    Material& material = *pass.material;
    const Camera& camera = *pass.context->camera;
    SetDeferredLightProperties(visible, material, passContext, device);

    DeferredLightShadows shadows;
    SetupDeferredLightShadows(pass, entry, material, passContext, device, stencilOff, shadows);
    BindDeferredLightTarget(device, pass.lightingColor, pass.depth, passContext);

    const int32_t mode = visible.lightmappingMode;
    const int passCount = mode == 2 ? 2 : 1;
    // The second reference is used only in mode 2, the one mode with two passes.
    const int32_t references[2] = {mode == 0 ? 0x80 : 0xC0, 0x80};
    const bool asQuad = DrawsAsQuad(visible);
    SetCullOffForUserFlip(device, asQuad);
    // Saved before the quad's orthographic matrices replace them; the volume path leaves them
    // unchanged.
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    if (asQuad)
        LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());

    const uint32_t layerBits =
        pass.layers != nullptr ? GetDeferredLightLayerBits(visible.cullingMask, *pass.layers) : 0;
    const uint32_t readMask = GetDeferredLightReadMask(mode, layerBits);
    // Marking needs a volume that is closed on screen: with a face cut off by the near or far
    // plane the flips would no longer pair up. The lit draw also erases the mark, so it serves a
    // single pass, as in mode 0.
    const bool marked =
        !asQuad && visible.touchesNearPlane == 0 && visible.crossesFarPlane == 0 && mode == 0 && IsVolumeLight(light);
    if (marked)
        DrawStencilVolumeMark(device, camera, passContext, entry, layerBits, int32_t(0xC0 | layerBits));

    const DeferredLightBuiltins& b = GetDeferredLightBuiltins();
    const Vector4f& sd = pass.shadowData;
    // With the near plane inside the volume its front faces may be clipped away, so the back faces
    // are drawn instead, with kFuncGreater picking surfaces that lie in front of them. Otherwise
    // front faces are drawn and pick surfaces at or behind them.
    const bool insideOut = !asQuad && visible.touchesNearPlane != 0 && visible.crossesFarPlane == 0;
    GfxRasterStateDesc raster;
    raster.cullMode = insideOut ? kCullFront : kCullBack;
    GfxDepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = insideOut ? kFuncGreater : kFuncLEqual;
    const DeviceStencilState* stencil = device.CreateStencilState(marked ? MakeDeferredStencilLightAfterMark(readMask)
                                                                         : MakeDeferredStencilLight(readMask));
    for (int i = 0; i < passCount; ++i)
    {
        // The fade of mode 2's second pass goes to the lightmap fade.
        const bool split = mode != 0 && i != 0;
        // z and w of the shadow data go to one of two places. The first pass has them in the light
        // shadow data and zeros in the lightmap fade; mode 2's second pass has it the other way
        // round.
        SetDeferredBuiltinVector(device, b.lightmapFade,
                                 Vector4f(sd.x, sd.y, split ? sd.z : 0.0f, split ? sd.w : 0.0f));
        SetDeferredBuiltinVector(
            device, b.lightShadowData,
            Vector4f(1.0f - light.shadows.strength, sd.y, split ? 0.0f : sd.z, split ? 0.0f : sd.w));
        // A negative lightPass means pass 0 with blending set through the material, which has to
        // happen before SetPass. HDR adds the light to the target (One, One); otherwise the target
        // is multiplied by it (DstColor, Zero).
        if (pass.lightPass < 0)
        {
            material.SetFloat(renderloopnames::kSrcBlend, pass.hdr ? float(kBlendOne) : float(kBlendDstColor));
            material.SetFloat(renderloopnames::kDstBlend, pass.hdr ? float(kBlendOne) : float(kBlendZero));
        }
        const int32_t channels = material.SetPass(std::max(pass.lightPass, 0), passContext, 0);
        // The mark joins the reference only if the volume was marked, matching the read mask of
        // the stencil state chosen above.
        const int32_t reference = references[i] | (marked ? int32_t(kDeferredStencilVolumeMark) : 0);
        // These three states follow SetPass, so the light's stencil, culling and depth test hold
        // whatever the pass itself sets.
        device.SetStencilState(stencil, reference);
        device.SetRasterState(device.CreateRasterState(raster));
        device.SetDepthState(device.CreateDepthState(depth));
        if (channels >= 0)
            DrawLightVolume(device, camera, entry, asQuad, uint32_t(channels));
    }
    // Lifts the culling forced for a quad; otherwise it would stay in force for the next light's
    // volume.
    device.SetForceCullMode(-1);
    ReleaseDeferredShadowTextures(shadows);
    // The projection first: the view derives the view-projection from it.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
}
