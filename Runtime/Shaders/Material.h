#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SavedProperties.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <cstdint>

class GenerateIDFunctor;
class Shader;
class SharedMaterialData;
class Texture;
struct ShaderKeywordSet;
struct ShaderPassContext;
namespace Tintwork
{
class Pass;
}

// A shader with property values and render options. The saved form (the
// shader reference, saved properties, keyword string, queue and flags) is
// what files hold and scripts change; the runtime form is a counted
// SharedMaterialData record, built lazily from the shader's defaults and the
// saved values, shared between copies and copied before it changes.
class Material : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Material, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kClassVersion = 6;
    // Hide flags of the engine's own materials.
    static constexpr uint32_t kEngineMaterialHideFlags = 61;

    Material(MemLabel label, ObjectCreationMode mode);
    ~Material() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void Reset() override;
    size_t GetReportedMemorySize() const override;

    // Creation and copies. The shader of CreateMaterial must exist.
    static Material* CreateMaterial(Shader& shader, uint32_t hideFlags);
    static Material* CreateMaterialCopy(Material& source, uint32_t hideFlags);
    // The renderer's own copy of the source (null: the default material):
    // the source itself when it was made for that renderer.
    static Material* GetInstantiatedMaterial(Material* source, const Object& renderer, bool suppressEditModeError);
    static Material* AllocateMaterialObject(int32_t mode, MemLabel label);

    // The engine's global materials; null when no shader can be found for them.
    static Material* GetDefaultMaterial();
    static Material* GetStencilWriteMaterial();
    static Material* GetMissingMaterial();
    // The class's start-up (the missing material once graphics start, the
    // shader-change listener) and cleanup (the three globals forgotten).
    static void InitializeClass();
    static void CleanupClass();

    void ResetWithShader(Shader* shader);
    void SetShader(Shader* shader);
    // The resolved shader, else the error shader; null when neither exists.
    Shader* GetShader() const;
    int32_t GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    int32_t GetRenderQueue() const;
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    int GetPassCount() const;
    int32_t SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex);
    int32_t SetPassWithShader(Tintwork::Pass& pass, ShaderPassContext& context, Shader* shader, int passIndex);

    // Properties by property id; getters of absent properties answer zeros or null.
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    void SetColorComponent(FastPropertyName name, int component, float value);
    ColorRGBAf GetColor(FastPropertyName name);
    void SetFloat(FastPropertyName name, float value);
    float GetFloat(FastPropertyName name);
    void SetVector(FastPropertyName name, const Vector4f& value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetFloatArray(FastPropertyName name, const float* values, int count);
    void SetVectorArray(FastPropertyName name, const Vector4f* values, int count);
    void SetTexture(FastPropertyName name, Texture* texture);
    Texture* GetTexture(FastPropertyName name);
    void SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    bool HasProperty(FastPropertyName name);

    // Runtime data.
    void BuildProperties();
    void UpdateStateHashes();
    void OnPropertyChanged(FastPropertyName name);
    void InvalidateProperties();
    void UnshareMaterialData();
    // One more reference, built and rehashed first when needed; the caller releases it.
    SharedMaterialData* AcquireSharedMaterialData();
    // One more reference only when valid and current, else null.
    SharedMaterialData* AcquireSharedMaterialDataIfValid();
    // Null until the first reset or load.
    const SharedMaterialData* GetSharedMaterialData() const { return m_SharedMaterialData; }
    void SetTagOverride(ShaderTagID tag, ShaderTagID value);
    uint32_t ComputeCRC() const;
    // The shader and every saved texture, in id order.
    void MarkDependencies(GenerateIDFunctor& collector) const;

    const core::string& GetShaderKeywords() const { return m_ShaderKeywords; }
    void SetShaderKeywords(const char* keywords);
    const CorvaPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    // The caller may change the maps: the setters' remembered entries go.
    CorvaPropertySheet& GetSavedProperties()
    {
        ForgetSavedEntries();
        return m_SavedProperties;
    }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    // Also on the shared data the render nodes draw with.
    void SetEnableInstancingVariants(bool enable);
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }
    void SetDoubleSidedGI(bool on) { m_DoubleSidedGI = on; }
    int32_t GetInstantiatedForRenderer() const { return m_InstantiatedForRenderer; }
    // A record that names the dropped shader gets the replacement.
    void RetargetDroppedShader(const Shader* dropped, Shader* replacement);

private:
    template <class TransferFunction> void TransferTagsAndPasses(TransferFunction& transfer);
    // Before writing: the shader's missing defaults go into the saved maps
    // when the runtime data was never built.
    void CompleteSavedFormForWriting();
    void CreateSharedDataIfNone();
    void ApplyShaderChange();
    // Builds when the record is not ready (a setter's or getter's first step).
    void EnsurePropertiesValid();
    bool BuildWouldMissAgain() const;
    void CopySettingsFrom(Material& source);
    // The resolved m_Shader without the error-shader fallback.
    Shader* ResolveOwnShader() const;
    // The same for the setters (main thread), kept from the last call while
    // m_Shader names the same shader and no shader has been destroyed since.
    Shader* ResolveOwnShaderForChange();
    ShaderPropertySheet& WritableSheet();
    // OnPropertyChanged's work, inline for the setters.
    void NotePropertyChange(FastPropertyName name);
    // The unshare's copy: the material's record is held elsewhere too.
    void CopySharedDataForWriting();
    // The saved float or colour of the name, null when not saved. The entry
    // found last is remembered: map entries stay where they are until
    // erased, and every path that may erase forgets it first.
    float* FindSavedFloat(FastPropertyName name);
    ColorRGBAf* FindSavedColor(FastPropertyName name);
    void ForgetSavedEntries()
    {
        m_SavedFloatEntry = nullptr;
        m_SavedColorEntry = nullptr;
    }

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_InstantiatedForRenderer = 0;
    CorvaPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;
    SharedMaterialData* m_SharedMaterialData = nullptr;
    // The missing-shader error is logged once per material.
    bool m_ReportedNoShader = false;
    // A build that found no usable shader: not tried again until the shader
    // reference changes or a shader arrives.
    bool m_BuildMissed = false;
    int32_t m_BuildMissShaderID = 0;
    uint64_t m_BuildMissArrivals = 0;
    // FindSavedFloat's and FindSavedColor's last entries (null: none).
    float* m_SavedFloatEntry = nullptr;
    int32_t m_SavedFloatName = 0;
    ColorRGBAf* m_SavedColorEntry = nullptr;
    int32_t m_SavedColorName = 0;
    // ResolveOwnShaderForChange's last answer (null: none kept).
    Shader* m_ChangeShader = nullptr;
    int32_t m_ChangeShaderID = 0;
    uint64_t m_ChangeShaderDestroyCount = 0;
};

// Fills the set from a keyword string: pieces between single spaces, empty
// pieces skipped, each registered in the keyword registry.
void ParseShaderKeywordString(const core::string& keywords, ShaderKeywordSet& set);

// The material side of shader changes: every material unshares its data, and
// those whose data names the shader given get the error shader.
void OnShaderChangedForMaterials(Shader* shader);
