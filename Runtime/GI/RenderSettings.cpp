#include "Runtime/GI/RenderSettings.h"

#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightProbeProxyVolume.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAwakeModeDefault = 0;

int VectorSlot(const char* name)
{
    int index = -1;
    FindVectorParam(name, index);
    return index;
}

void SetBuiltin(GfxDevice& device, const char* name, const Vector4f& value)
{
    const int slot = VectorSlot(name);
    if (slot >= 0)
        device.SetBuiltinVector(slot, value);
}

Vector4f Splat(float value)
{
    return Vector4f(value, value, value, value);
}

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

ColorRGBAf GammaToLinearRGB(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

// Colour components to linear when rendering in linear space; alpha as stored.
ColorRGBAf ForActiveColorSpace(const ColorRGBAf& c)
{
    return GetActiveColorSpace() == 1 ? GammaToLinearRGB(c) : c;
}

template <class Names> Texture* ResolveTexture(const GraphicsSettingsReference<Names>& reference)
{
    return PPtr<Texture>(reference.instanceID).Resolve();
}

int32_t BuiltinSoftCookie()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (resources == nullptr)
        return 0;
    // A missing resource is reported by the manager itself.
    Object* cookie = resources->GetResource(&TypeRecords::Texture2D, "Soft.psd");
    return cookie != nullptr ? cookie->GetInstanceID() : 0;
}

void SetGlobalTexture(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture)
{
    sheet.SetTexture(TexturePropertyNames(name), texture);
}

void ApplyOnActiveSceneChange(int, int)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->Apply();
}

// The render nodes' copy of the frame's lighting: the rendering ambient
// probe and the scene's probe data.
void SetupRenderNodeLighting(RenderNodeLightingContext& context)
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings != nullptr)
        context.ambientProbe = settings->GetAmbientProbeForRendering();
    else
        context.ambientProbe.SetZero();
    const LightProbes* probes = GetLightProbes();
    context.lightProbeData = probes != nullptr ? &probes->GetData() : nullptr;
}

void PostInitializeRenderSettingsClass()
{
    builtintex::InitializeBuiltinTextures();
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(RenderSettings, &InitializeRenderSettingsClass, &PostInitializeRenderSettingsClass,
                             &CleanupRenderSettingsClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

void InitializeRenderSettingsClass()
{
    RegisterRenamedField("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterRenamedField("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    CreateLightManager();
    ReflectionProbes::Create();
    CreateProxyVolumeManager();
    // No custom render textures in this build: no manager of theirs to make.
    EngineCallbacks::Get().activeSceneChanged.Register(&ApplyOnActiveSceneChange);
    SetRenderNodeLightingContextSetup(&SetupRenderNodeLighting);
}

void CleanupRenderSettingsClass()
{
    EngineCallbacks::Get().activeSceneChanged.Unregister(&ApplyOnActiveSceneChange);
    SetRenderNodeLightingContextSetup(nullptr);
    DestroyLightManager();
    ReflectionProbes::Destroy();
    DestroyProxyVolumeManager();
}

RenderSettings::RenderSettings(MemLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_Fog(false), m_FogMode(kFogExp2), m_FogDensity(0.01f), m_LinearFogStart(0.0f),
      m_LinearFogEnd(300.0f), m_AmbientIntensity(1.0f), m_AmbientMode(kAmbientSkybox), m_HaloStrength(0.5f),
      m_FlareStrength(1.0f), m_FlareFadeSpeed(3.0f), m_DefaultReflectionMode(0), m_DefaultReflectionResolution(128),
      m_ReflectionBounces(1), m_ReflectionIntensity(1.0f)
{
    m_AmbientProbe.SetZero();
}

RenderSettings::~RenderSettings() = default;

void RenderSettings::Reset()
{
    Super::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture.instanceID = 0;
    m_SpotCookie.instanceID = BuiltinSoftCookie();
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection.instanceID = 0;
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // A NaN from a damaged file takes the default instead of poisoning the clamp.
    m_FogDensity = std::isnan(m_FogDensity) ? 0.01f : std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::isnan(m_HaloStrength) ? 0.5f : std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    if (!(m_LinearFogEnd >= m_LinearFogStart + 0.01f))
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::ConvertOlderIntensities()
{
    if (m_AmbientMode != kAmbientTrilight && GetActiveColorSpace() == 1)
        m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
    m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
}

void RenderSettings::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    if (mode == kAwakeModeDefault && GetGameManager(kManagerRenderSettings) == this)
        Apply();
}

bool RenderSettings::HasSkyboxMaterial() const
{
    return PPtr<Material>(m_SkyboxMaterial.instanceID).Resolve() != nullptr;
}

void RenderSettings::Apply()
{
    if (ShaderPropertySheet* sheet = GetGlobalShaderProperties())
    {
        using namespace LightingPropertyNames;
        SetGlobalTexture(*sheet, lightTextureB0, builtintex::GetAttenuationTexture());
        SetGlobalTexture(*sheet, lightTexture0, builtintex::GetWhiteTexture());
        SetGlobalTexture(*sheet, shadowMapTexture, builtintex::GetWhiteTexture());
        sheet->SetFloat(lightAsQuad, 0.0f);
        sheet->SetVector(lightPos, Vector4f(0, 0, 0, 1));
        sheet->SetVector(lightDir, Vector4f(0, 0, 1, 0));
        sheet->SetVector(lightColor, Vector4f(0, 0, 0, 0));
        sheet->SetVector(lightmapHDR, Vector4f(0, 0, 0, 0));
        sheet->SetVector(dynamicLightmapHDR, Vector4f(0, 0, 0, 0));
    }
    if (ResolveTexture(m_SpotCookie) == nullptr)
        m_SpotCookie.instanceID = BuiltinSoftCookie();
    UpdateAmbientProbe();
    ApplyFog();
    ApplyHaloTexture();
    UpdateLightHalosAndFlares(0);
    if (ReflectionProbes* probes = GetReflectionProbes())
    {
        probes->SetDefaultTexture(m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection.instanceID
                                                               : m_CustomReflection.instanceID);
        probes->SetDefaultIntensity(m_ReflectionIntensity);
        probes->UpdateSceneData();
    }
    UpdateIndirectSpecularColor();
}

void RenderSettings::UpdateAmbientProbe()
{
    SphericalHarmonicsL2& probe = m_AmbientProbeForRendering;
    if (m_AmbientMode == kAmbientSkybox && HasSkyboxMaterial())
    {
        probe.SetZero();
        probe.AddScaled(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientCustom)
    {
        probe = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = GammaToLinearRGB(m_AmbientSkyColor);
    ColorRGBAf equator = GammaToLinearRGB(m_AmbientEquatorColor);
    ColorRGBAf ground = GammaToLinearRGB(m_AmbientGroundColor);
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
        equator = ground = sky;
    probe.SetZero();
    probe.AddConstant(equator);
    probe.AddDirectional(Vector3f(0, 1, 0), sky - equator);
    probe.AddDirectional(Vector3f(0, -1, 0), ground - equator);
}

void RenderSettings::ApplyFog()
{
    const bool fogOn = m_Fog && m_FogMode != kFogNone;
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    Vector4f params(0, 0, 0, 0);
    if (fogOn)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        float invRange = 0.0f;
        if (m_FogMode == kFogLinear)
        {
            const float range = end - start;
            invRange = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
        }
        params = Vector4f(density * 1.2011224f, density * 1.442695f, m_FogMode == kFogLinear ? -invRange : 0.0f,
                          m_FogMode == kFogLinear ? end * invRange : 0.0f);
    }
    if (GfxDevice* device = GetGfxDevice())
    {
        SetBuiltin(*device, "corva_FogStart", Splat(start));
        SetBuiltin(*device, "corva_FogEnd", Splat(end));
        SetBuiltin(*device, "corva_FogDensity", Splat(density));
        SetBuiltin(*device, "corva_FogParams", params);
        SetBuiltin(*device, "corva_FogColor", ToVector(ForActiveColorSpace(m_FogColor)));
        device->SetBuiltinParamsChanged();
    }
    ShaderKeywordSet& keywords = GetGlobalShaderPassContext().keywords;
    for (int keyword : {kKeywordFogLinear, kKeywordFogExp, kKeywordFogExp2})
        keywords.words[keyword / 64] &= ~(uint64_t(1) << (keyword % 64));
    if (fogOn && m_FogMode >= kFogLinear && m_FogMode <= kFogExp2)
        keywords.Enable(kKeywordFogLinear + m_FogMode - kFogLinear);
}

void RenderSettings::ApplyHaloTexture()
{
    ShaderPropertySheet* sheet = GetGlobalShaderProperties();
    if (sheet == nullptr)
        return;
    const Texture* halo = ResolveTexture(m_HaloTexture);
    if (halo == nullptr)
        halo = builtintex::GetHaloTexture();
    SetGlobalTexture(*sheet, LightingPropertyNames::haloFalloff, halo);
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (!HasSkyboxMaterial())
    {
        m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
        return;
    }
    ColorRGBAf color(m_AmbientProbe.Get(0, 0) * m_ReflectionIntensity, m_AmbientProbe.Get(1, 0) * m_ReflectionIntensity,
                     m_AmbientProbe.Get(2, 0) * m_ReflectionIntensity, m_ReflectionIntensity);
    if (GetActiveColorSpace() == 0)
        color =
            ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b), color.a);
    m_IndirectSpecularColor = color;
}

void RenderSettings::SetupAmbient()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    SetBuiltin(*device, "glstate_lightmodel_ambient", ToVector(GetLegacyAmbientColor()));
    SetBuiltin(*device, "corva_AmbientSky", ToVector(ForActiveColorSpace(m_AmbientSkyColor)));
    SetBuiltin(*device, "corva_AmbientEquator", ToVector(ForActiveColorSpace(m_AmbientEquatorColor)));
    SetBuiltin(*device, "corva_AmbientGround", ToVector(ForActiveColorSpace(m_AmbientGroundColor)));
    SetBuiltin(*device, "corva_IndirectSpecColor", ToVector(m_IndirectSpecularColor));
    SetBuiltin(*device, "corva_ShadowColor", ToVector(ForActiveColorSpace(m_SubtractiveShadowColor)));
    device->SetBuiltinParamsChanged();
}

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

ColorRGBAf RenderSettings::GetLegacyAmbientColor() const
{
    return ForActiveColorSpace(m_AmbientSkyColor) * 0.5f;
}

Texture* RenderSettings::GetSpotCookie() const
{
    return ResolveTexture(m_SpotCookie);
}

Light* RenderSettings::GetSun() const
{
    // No light class is registered for files, so the reference never
    // resolves here: the main light stands in.
    return FindMainLight(false);
}

RenderSettings* GetRenderSettings()
{
    return GetGameManagerOfType<RenderSettings>(kManagerRenderSettings);
}

float ComputeExpSquaredFogAmount(float distance, float density)
{
    const float x = distance * density;
    return 1.0f - std::exp(-(x * x));
}

void UpdateLightHalosAndFlares(int32_t mode)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr || mode < 0 || mode > 2)
        return;
    for (Light* light = manager->First(); light != manager->End(); light = LightManager::Next(*light))
    {
        if (mode != 2)
            light->RefreshHalo();
        if (mode != 1)
            light->RefreshFlare();
    }
}
