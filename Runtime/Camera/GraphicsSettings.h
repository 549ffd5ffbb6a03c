#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

class Material;
class Shader;
class ShaderVariantCollection;

// An object reference of the graphics settings, stored as an instance ID
// and named after the class it refers to.
template <class Names> struct GraphicsSettingsReference
{
    int32_t instanceID = 0;

    bool operator==(const GraphicsSettingsReference& o) const { return instanceID == o.instanceID; }
    static const char* GetTypeString() { return Names::kTypeString; }
    static constexpr bool kMightContainPPtr = true;
    static constexpr size_t kMinimumStreamSize = 12;
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TransferPPtr(instanceID, transfer); }
};
struct ShaderReferenceName
{
    static constexpr const char* kTypeString = "PPtr<Shader>";
};
struct ShaderVariantCollectionReferenceName
{
    static constexpr const char* kTypeString = "PPtr<ShaderVariantCollection>";
};
struct MaterialReferenceName
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};
struct MonoBehaviourReferenceName
{
    static constexpr const char* kTypeString = "PPtr<MonoBehaviour>";
};
typedef GraphicsSettingsReference<ShaderReferenceName> GraphicsShaderReference;

// Which shader implements one built-in rendering feature.
struct BuiltinShaderSettings
{
    GraphicsShaderReference m_Shader;
    int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Mode);
        TRANSFER(m_Shader);
    }
};

// The rendering settings of one graphics tier.
struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(renderingPath);
        TRANSFER(hdrMode);
        TRANSFER(realtimeGICPUUsage);
        TRANSFER(useCascadedShadowMaps);
        TRANSFER(prefer32BitShadowMaps);
        TRANSFER(enableLPPV);
        TRANSFER(useHDR);
        transfer.Align();
    }
};
static_assert(sizeof(TierGraphicsSettings) == 16);

// 32 define bits, stored as an array of one unsigned int.
struct ShaderDefineBits
{
    uint32_t bits = 0;

    template <class TransferFunction> void TransferAs(TransferFunction& transfer, const char* name)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        words.push_back(bits);
        transfer.Transfer(words, name);
        if constexpr (TransferFunction::IsReading())
            bits = words.empty() ? 0u : words[0];
    }
};

// The compile defines of the three tiers for one shader platform.
struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0;
    ShaderDefineBits defines_Tier1;
    ShaderDefineBits defines_Tier2;
    ShaderDefineBits defines_Tier3;

    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    static constexpr bool kMightContainPPtr = false;
    // The platform and three counts: what a stored count is checked against.
    static constexpr size_t kMinimumStreamSize = 16;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(shaderPlatform);
        defines_Tier1.TransferAs(transfer, "defines_Tier1");
        defines_Tier2.TransferAs(transfer, "defines_Tier2");
        defines_Tier3.TransferAs(transfer, "defines_Tier3");
    }
};
static_assert(sizeof(PlatformShaderDefines) == 16);

// What lights do when a lighting flag of the settings changes: every light
// recomputes its shared data. Installed by the lighting code; without it
// nothing is recomputed.
typedef void (*RecomputeAllLightsHook)();
void SetRecomputeAllLightsHook(RecomputeAllLightsHook hook);

// The project-wide rendering choices: the shaders of the built-in
// features, shaders always included or preloaded, the default sprite
// material, the transparency sort, per-tier settings, per-platform defines
// and the lighting flags. Its class owns the life of the render manager.
class GraphicsSettings : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)

public:
    GraphicsSettings(MemLabel label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // The tier settings of the graphics caps' active tier.
    const TierGraphicsSettings& GetTierSettings() const;
    TierGraphicsSettings& GetTierSettings(int32_t tier);
    // 0 when none is set.
    int32_t GetSpritesDefaultMaterial() const { return m_SpritesDefaultMaterial.instanceID; }
    int32_t GetCustomRenderPipeline() const { return m_CustomRenderPipeline.instanceID; }
    // Warms up the preloaded collections in order; a missing one is
    // reported and skipped.
    void PreloadShaders();
    // Chooses the first defines entry of the running shader platform; with
    // none the current defines stay.
    void ApplyShaderDefines();
    const PlatformShaderDefines& GetCurrentPlatformDefines() const { return currentPlatformDefines; }
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    void SetLightsUseLinearIntensity(bool on) { m_LightsUseLinearIntensity = on; }

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    dynamic_array<GraphicsShaderReference> m_AlwaysIncludedShaders{kMemRenderer};
    // The serialized references of the preloaded collections.
    dynamic_array<GraphicsSettingsReference<ShaderVariantCollectionReferenceName>> m_PreloadedShaderReferences{
        kMemRenderer};
    GraphicsSettingsReference<MaterialReferenceName> m_SpritesDefaultMaterial;
    GraphicsSettingsReference<MonoBehaviourReferenceName> m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings_Tier1;
    TierGraphicsSettings m_TierSettings_Tier2;
    TierGraphicsSettings m_TierSettings_Tier3;
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler{kMemDynamicArray};
    PlatformShaderDefines currentPlatformDefines;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis{0.0f, 0.0f, 1.0f};
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;

private:
    template <class TransferFunction>
    void TransferLightingFlag(TransferFunction& transfer, bool& flag, const char* name);
};

void RecomputeAllLightsForSettingsChange();

template <class TransferFunction>
void GraphicsSettings::TransferLightingFlag(TransferFunction& transfer, bool& flag, const char* name)
{
    bool value = flag;
    transfer.Transfer(value, name);
    if constexpr (TransferFunction::IsReading())
        if (value != flag)
        {
            flag = value;
            RecomputeAllLightsForSettingsChange();
        }
}

template <class TransferFunction> void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    TRANSFER(m_Deferred);
    TRANSFER(m_DeferredReflections);
    TRANSFER(m_ScreenSpaceShadows);
    TRANSFER(m_LegacyDeferred);
    // On disk depth-normals come before motion vectors.
    TRANSFER(m_DepthNormals);
    TRANSFER(m_MotionVectors);
    TRANSFER(m_LightHalo);
    TRANSFER(m_LensFlare);
    TRANSFER(m_AlwaysIncludedShaders);
    transfer.Transfer(m_PreloadedShaderReferences, "m_PreloadedShaders");
    TRANSFER(m_SpritesDefaultMaterial);
    TRANSFER(m_CustomRenderPipeline);
    TRANSFER(m_TransparencySortMode);
    TRANSFER(m_TransparencySortAxis);
    TRANSFER(m_TierSettings_Tier1);
    TRANSFER(m_TierSettings_Tier2);
    TRANSFER(m_TierSettings_Tier3);
    TRANSFER(m_ShaderDefinesPerShaderCompiler);
    TransferLightingFlag(transfer, m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
    TransferLightingFlag(transfer, m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
}

// The manager in its slot; null before the managers are loaded.
GraphicsSettings* GetGraphicsSettingsPtr();

// The shader of a built-in feature's setting of the graphics settings; null
// without the settings, when the feature is off (mode 0) or its shader does
// not load.
Shader* GetEnabledBuiltinShader(BuiltinShaderSettings GraphicsSettings::*setting);

// The material a render loop keeps for a built-in feature's shader: made
// for the shader (hide flags 61) when there is none, given the shader when
// it has another. A shader whose active subshader has fewer passes than
// required is reported and the material left alone; no shader, nothing.
void LoadCustomRenderPathMaterial(PPtr<Shader> shader, Material*& material, int requiredPasses);
