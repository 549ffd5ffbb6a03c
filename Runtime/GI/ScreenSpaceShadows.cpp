/*
 * Prepares realtime shadows for the lighting shaders: chooses the shadow keywords, uploads cascade
 * matrices and split data, derives the fade values and decides whether shadows can be used at all.
 * ResolveShadowMask draws a full-screen quad that turns a cascaded shadow map into a screen-space
 * mask, and leaves the keywords set for the passes that read it. The collector material and the
 * flag for its one-time warning are shared between calls until ReleaseScreenSpaceShadowMaterial
 * resets them. Built-in parameter indices are looked up once, on first use.
 */
#include "Runtime/GI/ScreenSpaceShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <cmath>
#include <limits>

namespace
{
namespace sskw = renderloopkeywords;

PPtr<Material> s_CollectorMaterial;
bool s_CollectorDisabledReported = false;

// Device indices of the cascade constants. They start at -1, and the writers below skip negative
// indices.
struct CascadeBuiltins
{
    int worldToShadow[4] = {-1, -1, -1, -1};
    int splitsNear = -1, splitsFar = -1, sqRadii = -1, scales = -1;
    int spheres[4] = {-1, -1, -1, -1};
    CascadeBuiltins()
    {
        const char* matrices[4] = {"corva_WorldToShadow0", "corva_WorldToShadow1", "corva_WorldToShadow2",
                                   "corva_WorldToShadow3"};
        const char* sphereNames[4] = {"corva_ShadowSplitSpheres0", "corva_ShadowSplitSpheres1",
                                      "corva_ShadowSplitSpheres2", "corva_ShadowSplitSpheres3"};
        for (int i = 0; i < 4; ++i)
        {
            FindMatrixParam(matrices[i], worldToShadow[i]);
            FindVectorParam(sphereNames[i], spheres[i]);
        }
        FindVectorParam("_LightSplitsNear", splitsNear);
        FindVectorParam("_LightSplitsFar", splitsFar);
        FindVectorParam("corva_ShadowSplitSqRadii", sqRadii);
        FindVectorParam("corva_ShadowCascadeScales", scales);
    }
};
const CascadeBuiltins& GetCascadeBuiltins()
{
    static const CascadeBuiltins s_Builtins;
    return s_Builtins;
}

void SetCascadeVector(GfxDevice& device, int index, const Vector4f& value)
{
    if (index >= 0)
        device.SetBuiltinVector(index, value);
}

float CascadeScaleLength(const Matrix4x4f& m)
{
    return std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0)) + 1e-6f;
}
} // namespace

// Relies on the enum order: each keyword value from kShadowsDepth to kShadowsSingleCascade is
// cleared, so a shadow keyword placed outside that range would stay set.
void ResetShadowKeywords(ShaderKeywordSet& keywords)
{
    for (int keyword = sskw::kShadowsDepth; keyword <= sskw::kShadowsSingleCascade; ++keyword)
        keywords.Set(keyword, false);
}

// After the reset exactly one of the screen, cube and depth keywords is enabled, and screen space
// wins over the light type.
void SelectShadowKeywords(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, int32_t projectionMode,
                          bool screenSpace, bool softAllowed)
{
    ResetShadowKeywords(keywords);
    keywords.Set(sskw::kShadowsSoft, shadowType == kShadowSoft && softAllowed);
    keywords.Set(sskw::kShadowsSplitSpheres,
                 projectionMode == 1 && shadowType != kShadowNone && lightType == kLightDirectional);
    if (screenSpace)
        keywords.Enable(sskw::kShadowsScreen);
    else if (lightType == kLightPoint)
        keywords.Enable(sskw::kShadowsCube);
    else
        keywords.Enable(sskw::kShadowsDepth);
}

// Reads all four matrices, five distances and four spheres whatever cascadeCount is, so the caller
// must fill the unused entries too. The count only decides the single-cascade keyword.
void WriteCascadeConstants(GfxDevice& device, const Matrix4x4f worldToShadow[4], int32_t cascadeCount,
                           const float splitDistances[5], const Vector4f splitSpheres[4], ShaderKeywordSet& keywords)
{
    const CascadeBuiltins& b = GetCascadeBuiltins();
    for (int i = 1; i < 4; ++i)
        if (b.worldToShadow[i] >= 0)
            device.SetBuiltinMatrix(b.worldToShadow[i], worldToShadow[i]);
    // Cascade i runs from splitDistances[i] to splitDistances[i + 1]. Distances 0, 10, 25, 50, 100
    // give near values 0, 10, 25, 50 and far values 10, 25, 50, 100.
    SetCascadeVector(device, b.splitsNear,
                     Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    SetCascadeVector(device, b.splitsFar,
                     Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    for (int i = 0; i < 4; ++i)
        SetCascadeVector(device, b.spheres[i], splitSpheres[i]);
    SetCascadeVector(device, b.sqRadii,
                     Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    // Scales are relative to cascade 0: lengths of 0.1 and 0.05 give cascade 1 a scale of 2. The
    // small term added to each length keeps the divisors above zero.
    const float s0 = CascadeScaleLength(worldToShadow[0]);
    SetCascadeVector(device, b.scales,
                     Vector4f(1.0f, s0 / CascadeScaleLength(worldToShadow[1]), s0 / CascadeScaleLength(worldToShadow[2]),
                              s0 / CascadeScaleLength(worldToShadow[3])));
    device.SetBuiltinParamsChanged();
    keywords.Set(sskw::kShadowsSingleCascade, cascadeCount <= 1);
}

// z and w are the scale and offset of a ramp d * z + w that rises from 0 to 1 and reaches 1 at
// fadeRange, over a fifth of shadowDistance. With both at 100, z is 0.05 and w is -4, so the ramp
// runs from 80 to 100; with fadeRange 60 it runs from 40 to 60. The negated comparisons send NaN,
// as well as zero and negative input, to the early return, where the ramp is 1 at any distance.
Vector4f ComputeShadowFadeData(float cameraFar, float strength, float shadowDistance, float fadeRange)
{
    // No distance to fade over: shadows stay at full strength everywhere.
    if (!(fadeRange > 0.0f) || !(shadowDistance > 0.0f))
        return Vector4f(1.0f - strength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
    const float z = 1.0f / (0.2f * shadowDistance);
    return Vector4f(1.0f - strength, cameraFar / shadowDistance, z, -(fadeRange - 0.2f * shadowDistance) * z);
}

// The w of centreAndType tells the two cases apart. Without a sphere the range equals the shadow
// distance, so ComputeShadowFadeData gives a w of -4 for any positive distance.
void ReadShadowFadeValues(const ShadowCullingContext& cull, Vector4f& centreAndType, float& shadowDistance,
                          float& fadeRange)
{
    shadowDistance = cull.shadowDistance;
    if (cull.useSphereCulling)
    {
        centreAndType = Vector4f(cull.sphereCenter.x, cull.sphereCenter.y, cull.sphereCenter.z, 1.0f);
        fadeRange = cull.sphereRadius;
    }
    else
    {
        centreAndType = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        fadeRange = cull.shadowDistance;
    }
}

bool DeviceCanShadow()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasNativeShadowMap && caps.hasRenderToCubemap && caps.npotRT != 0;
}

// Passing false for distanceMatters lets a shadow distance of 0 through; the other tests still
// hold. Missing build settings count as no shadows.
bool ShadowsAvailable(bool distanceMatters)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || !build->hasShadows || !DeviceCanShadow() || GetCurrentQualitySetting().shadows == 0)
        return false;
    return GetCurrentQualitySetting().shadowDistance > 0.0f || !distanceMatters;
}

bool SoftShadowsAvailable(bool buildSoftShadows, uint32_t lightFlags, int32_t qualityShadows, float shadowDistance)
{
    // Quality level 1 can pass ShadowsAvailable but not this test, so it gives hard shadows only.
    return buildSoftShadows && (lightFlags & 1u) != 0 && !GetGraphicsCaps().isOpenGLES2 && qualityShadows > 1 &&
           shadowDistance > 0.0f;
}

// Soft filtering with forced inverse projection tries its own tag, then the plain soft one. Plain
// hard filtering looks up nothing, and whatever is not found ends at sub-shader 0.
int32_t ChooseShadowCollectorSubShader(const Shader& shader, bool softFiltering, bool forceInverseProjection)
{
    const ShaderTagID tag = RegisterShaderTag("ShadowmapFilter");
    int32_t index = -1;
    if (softFiltering && forceInverseProjection)
    {
        index = shader.FindSubShaderWithTag(tag, RegisterShaderTag("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS"));
        if (index < 0)
            index = shader.FindSubShaderWithTag(tag, RegisterShaderTag("PCF_SOFT"));
    }
    else if (softFiltering)
        index = shader.FindSubShaderWithTag(tag, RegisterShaderTag("PCF_SOFT"));
    else if (forceInverseProjection)
        index = shader.FindSubShaderWithTag(tag, RegisterShaderTag("HardShadow_FORCE_INV_PROJECTION_IN_PS"));
    return index < 0 ? 0 : index;
}

void ReleaseScreenSpaceShadowMaterial()
{
    s_CollectorMaterial = PPtr<Material>();
    s_CollectorDisabledReported = false;
}

// Returns null when the collector material or the mask cannot be had. The mask is a temporary pool
// buffer that is not released here, so the caller has to give it back. View and projection are
// restored at the end, but no earlier render target is set back.
RenderTexture* ResolveShadowMask(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                 int32_t shadowType, int32_t projectionMode, ShaderPassContext& passContext,
                                 uint32_t activationFlags)
{
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    const bool stereo = camera.IsStereoEnabled();
    // Each exit calls this. With stereo enabled the map is left alone, and its release is up to
    // the caller.
    auto releaseMap = [&]()
    {
        if (!stereo && shadowMap != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(shadowMap);
    };
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Material* material = nullptr;
    if (settings != nullptr && settings->m_ScreenSpaceShadows.m_Mode != 0)
        material = LoadBuiltinShaderMaterial(settings->m_ScreenSpaceShadows, s_CollectorMaterial);
    if (material == nullptr || material->GetShader() == nullptr || pool == nullptr)
    {
        if (!s_CollectorDisabledReported)
        {
            s_CollectorDisabledReported = true;
            LogReport(kLogModeWarning, "Screenspace cascaded shadow map support is disabled in graphics settings");
        }
        releaseMap();
        return nullptr;
    }
    GfxDevice& device = *GetGfxDevice();

    // The collector samples the cascades by depth.
    ResetShadowKeywords(passContext.keywords);
    passContext.keywords.Enable(sskw::kShadowsDepth);
    const bool splitSpheres = projectionMode == 1 && shadowType != kShadowNone;
    passContext.keywords.Set(sskw::kShadowsSplitSpheres, splitSpheres);

    RenderTexture* mask = pool->GetTempBuffer(-1, -1, kDepthFormatNone, 0, 0, 1, 1);
    // By now the shadow keywords have been changed, which is not so at the null return above.
    if (mask == nullptr)
    {
        releaseMap();
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(mask, 0, -1, 0, activationFlags);
    ClearRenderTarget(kClearColor, ColorRGBAf(1, 0, 1, 0), 1.0f, 0, passContext);
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);

    FastPropertyName mapName;
    mapName.Init("_ShadowMapTexture");
    material->SetTexture(mapName, shadowMap);
    RenderNodeQueue empty(kMemTempJobAlloc);
    // The light's buffers run once the mask is the active target and before the quad is drawn. The
    // flag is set only around the call.
    passContext.insideCommandBuffer = 1;
    light.commandBuffers.ExecuteCommandBuffers(2, ~0u, passContext, empty);
    passContext.insideCommandBuffer = 0;

    const GraphicsCaps& caps = GetGraphicsCaps();
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySetting& quality = GetCurrentQualitySetting();
    // Decides only the collector's sub-shader; the soft keyword set at the end follows shadowType
    // alone.
    const bool soft = build != nullptr && build->hasShadows && build->hasSoftShadows && shadowType == kShadowSoft &&
                      quality.shadowDistance > 0.0f && quality.shadows > 1 && !caps.isOpenGLES2 &&
                      (caps.shaderCaps & (1u << 7)) != 0;
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    // An orthographic matrix has the last row 0, 0, 0, 1. A usual perspective one has 0, 0, -1, 0
    // and so differs in the third and fourth values.
    const bool perspective = projection.Get(3, 0) != 0.0f || projection.Get(3, 1) != 0.0f ||
                             projection.Get(3, 2) != 0.0f || projection.Get(3, 3) != 1.0f;
    const bool forceInverse = !camera.IsImplicitProjectionMatrix() && perspective;
    const int32_t subShader = ChooseShadowCollectorSubShader(*material->GetShader(), soft, forceInverse);
    const int32_t applied = material->SetPass(0, passContext, subShader);

    // The far-plane corners in view space, z forward.
    const float far = camera.GetProjectionFar();
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    Vector3f corners[4];
    // The corners go round the quad in order, as a quad primitive needs. Texture coordinate 1
    // carries the far-plane points, so interpolation gives each pixel its own point on that plane.
    const float points[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(points[i][0], points[i][1], far));
        Vector3f view = worldToCamera.MultiplyPoint3(world);
        view.z = -view.z;
        corners[i] = view;
    }
    if (applied != -1)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(applied));
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateTexCoord(0, points[i][0], points[i][1], 0.0f);
            device.ImmediateTexCoord(1, corners[i].x, corners[i].y, corners[i].z);
            device.ImmediateVertex(points[i][0], points[i][1], 0.1f);
        }
        device.ImmediateEnd();
    }
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    // The material is cached across calls, so it must not keep pointing to a map that goes back to
    // the pool.
    material->SetTexture(mapName, nullptr);
    releaseMap();

    // The lighting passes read the mask.
    passContext.keywords.Set(sskw::kShadowsSoft, shadowType == kShadowSoft);
    passContext.keywords.Set(sskw::kShadowsSplitSpheres, splitSpheres);
    // The collector's depth keyword gives way to the screen one, which must wait until the quad
    // has been drawn.
    passContext.keywords.Set(sskw::kShadowsDepth, false);
    passContext.keywords.Set(sskw::kShadowsCube, false);
    passContext.keywords.Enable(sskw::kShadowsScreen);
    passContext.insideCommandBuffer = 1;
    light.commandBuffers.ExecuteCommandBuffers(3, ~0u, passContext, empty);
    passContext.insideCommandBuffer = 0;
    return mask;
}
