/*
 * Runs the settings' behaviour at run time: putting them back to defaults, picking the active
 * tier, warming up preloaded shader variants, choosing the compile defines of the running platform
 * and turning a built-in feature's setting into a shader or material. Registering the class also
 * ties the render manager and the halo manager to it. Shaders, materials and collections are held
 * as instance IDs and resolved at the moment of use, so each lookup has to cope with null. The
 * free functions at the end are the way render code reaches these settings without owning them.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
// The render manager and the halo list live as long as the graphics settings class.
void CreateRenderManager()
{
    RenderManager::Create();
    HaloManager::Create();
}

void DestroyRenderManager()
{
    // Reverse order of CreateRenderManager, so the halo manager is gone before the render manager
    // it was created after.
    HaloManager::Destroy();
    RenderManager::Destroy();
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(GraphicsSettings, &CreateRenderManager, nullptr, &DestroyRenderManager);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

namespace
{
RecomputeAllLightsHook s_RecomputeAllLights = nullptr;
}

void SetRecomputeAllLightsHook(RecomputeAllLightsHook hook)
{
    s_RecomputeAllLights = hook;
}

// TransferLightingFlag calls this after storing a flag that a read has changed. If one read
// changes both lighting flags the hook runs twice, and the first run still sees the old colour
// temperature flag.
void RecomputeAllLightsForSettingsChange()
{
    if (s_RecomputeAllLights != nullptr)
        s_RecomputeAllLights();
}

GraphicsSettings::GraphicsSettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

GraphicsSettings::~GraphicsSettings() {}

void GraphicsSettings::Reset()
{
    Super::Reset();
    // Puts back only the mode; the shader reference of each setting is kept. Mode 1 is also the
    // member default, and GetEnabledBuiltinShader takes any mode but 0 as on.
    for (BuiltinShaderSettings* settings :
         {&m_Deferred, &m_DeferredReflections, &m_ScreenSpaceShadows, &m_LegacyDeferred, &m_MotionVectors,
          &m_DepthNormals, &m_LightHalo, &m_LensFlare})
        settings->m_Mode = 1;
    m_PreloadedShaderReferences.clear();
    m_TierSettings_Tier1 = m_TierSettings_Tier2 = m_TierSettings_Tier3 = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    // Set directly, not through TransferLightingFlag, so a reset does not run the recompute hook.
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings() const
{
    // The cast only lets the const form share the tier choice below; the result goes out as const
    // again.
    return const_cast<GraphicsSettings*>(this)->GetTierSettings(GetGraphicsCaps().activeTier);
}

TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier)
{
    switch (tier)
    {
    case 0:
        return m_TierSettings_Tier1;
    case 1:
        return m_TierSettings_Tier2;
    // Tier 2 and any number outside 0 to 2 land here, so -1 or 7 also gives the third tier's
    // settings and the returned reference is valid for every input.
    default:
        return m_TierSettings_Tier3;
    }
}

void GraphicsSettings::PreloadShaders()
{
    for (const auto& reference : m_PreloadedShaderReferences)
    {
        // ID 0 is an empty entry and is passed over silently; only a nonzero ID that does not
        // resolve is reported.
        if (reference.instanceID == 0)
            continue;
        if (ShaderVariantCollection* collection = PPtr<ShaderVariantCollection>(reference.instanceID).Resolve())
            collection->WarmUp();
        else
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "Graphics settings: the preloaded shader variant collection %d is missing",
                            reference.instanceID);
    }
}

void GraphicsSettings::ApplyShaderDefines()
{
    // Without a device, -1 stands in for the renderer, so the lookup still gets a platform to
    // compare with.
    const uint32_t platform = GetShaderCompilerPlatform(IsGfxDevice() ? GetGfxDevice()->GetRenderer() : -1);
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
        if (uint32_t(defines.shaderPlatform) == platform)
        {
            // A copy, so later edits to the list do not show in the current defines until this
            // runs again. Returning here makes the first of several entries for one platform win.
            currentPlatformDefines = defines;
            return;
        }
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return GetGameManagerOfType<GraphicsSettings>(kManagerGraphicsSettings);
}

Shader* GetEnabledBuiltinShader(BuiltinShaderSettings GraphicsSettings::*setting)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // The null test has to come first, because the member pointer is applied to the settings
    // object.
    if (settings == nullptr || (settings->*setting).m_Mode == 0)
        return nullptr;
    return PPtr<Shader>((settings->*setting).m_Shader.instanceID).Resolve();
}

void LoadCustomRenderPathMaterial(PPtr<Shader> shaderReference, Material*& material, int requiredPasses)
{
    Shader* shader = shaderReference.Resolve();
    if (shader == nullptr)
        return;
    const Tintwork::RuntimeShader* runtime = shader->GetRuntimeShader();
    const int active = shader->GetActiveSubShaderIndex();
    // The order of the tests matters: the subshader is fetched only once the runtime shader exists
    // and the active index lies within its count. An index of -1 is reported the same way as a
    // subshader with too few passes.
    if (runtime == nullptr || active < 0 || size_t(active) >= runtime->GetSubShaderCount() ||
        runtime->GetSubShader(size_t(active))->GetPassCount() < requiredPasses)
    {
        LogReportFormat(kLogModeError, shader->GetInstanceID(),
                        "This custom render path shader needs to have at least %i passes.", requiredPasses);
        return;
    }
    // The caller's pointer is passed by reference, so a new material lands in the caller's
    // variable. An existing one keeps its identity and has its shader set only when that differs,
    // which spares the work on repeated calls.
    if (material == nullptr)
        material = Material::CreateMaterial(*shader, Material::kEngineMaterialHideFlags);
    else if (material->GetShader() != shader)
        material->SetShader(shader);
}
