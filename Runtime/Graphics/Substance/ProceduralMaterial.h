#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

class ProceduralTexture;
class SubstanceArchive;

// A material whose textures the Substance kit computes from a package and
// a set of input values. It keeps the state, decides when to ask the
// system for work, takes the results back and guards input changes; the
// generation itself happens on copies of its data (ProceduralMaterialData).
class ProceduralMaterial : public Material
{
    CORVA_DECLARE_OBJECT_CLASS(ProceduralMaterial, Material)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // How often "$time" advances by default, in milliseconds.
    static constexpr int32_t kDefaultAnimationUpdateRate = 42;

    ProceduralMaterial(MemLabel label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void PrepareAfterLoad() override {}

    // A new generation; a copy not set up yet clones its textures instead.
    void RebuildTextures();
    // Sets the input named (or labelled) so; the texture is used by texture inputs.
    void SetInputValue(const char* name, const SubstanceValue& value);
    void UpdateAnimation(float time);
    // A copy that shares the source's textures until its first rebuild;
    // the caller names it and copies the material state.
    static ProceduralMaterial* Clone(ProceduralMaterial& source);
    void SetupClone(bool rename);
    // After the master texture limit changes (both true) or every texture reloads.
    static void ReloadAll(bool unloadTextures, bool regenerate);

    // The package, the input images and the output infos from the assets.
    void RefreshData();
    // The results of a generation; the inputs keep the values set meanwhile.
    void ApplyData(const ProceduralMaterialData& data);
    void ReleaseHandle();
    void FixAlphaSourceUIDs();
    // Raises InvalidOperationException when the material was frozen.
    void CheckFrozen(const char* operation) const;
    bool CanSetInputs() const;
    SubstanceInput* FindInput(const char* name);

    const ProceduralMaterialData& GetData() const { return m_Data; }
    ProceduralMaterialData& GetData() { return m_Data; }
    const dynamic_array<PPtr<ProceduralTexture>>& GetTextures() const { return m_Textures; }
    dynamic_array<PPtr<ProceduralTexture>>& GetTextures() { return m_Textures; }
    uint32_t GetFlags() const { return m_Data.m_Flags; }
    void SetFlags(uint32_t flags) { m_Data.m_Flags = flags; }
    bool HasFlag(uint32_t flag) const { return (m_Data.m_Flags & flag) != 0; }
    int32_t GetLoadingBehavior() const { return m_Data.m_LoadingBehavior; }
    void SetLoadingBehavior(int32_t behavior) { m_Data.m_LoadingBehavior = behavior; }
    bool IsReadable() const { return HasFlag(kProceduralReadable); }
    int32_t GetPendingGenerations() const { return m_PendingGenerations; }
    void SetPendingGenerations(int32_t count) { m_PendingGenerations = count; }
    const PPtr<SubstanceArchive>& GetSubstancePackage() const { return m_SubstancePackage; }
    void SetSubstancePackage(SubstanceArchive* archive);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    void SetSize(int32_t width, int32_t height)
    {
        m_Width = width;
        m_Height = height;
    }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    void SetGenerateMipmaps(bool generate) { m_GenerateMipmaps = generate; }
    int32_t GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int32_t rate) { m_AnimationUpdateRate = rate; }
    float GetLastAnimationTime() const { return m_LastAnimationTime; }
    void SetLastAnimationTime(float time) { m_LastAnimationTime = time; }

private:
    void ApplyInputValue(SubstanceInput& input, SubstanceValue value);
    void ApplyOutputInfos();
    void MarkEveryInputDirty();

    int32_t m_PendingGenerations = 0;
    PPtr<SubstanceArchive> m_SubstancePackage;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    dynamic_array<PPtr<ProceduralTexture>> m_Textures;
    ProceduralMaterialData m_Data;
    int32_t m_AnimationUpdateRate = kDefaultAnimationUpdateRate;
    float m_LastAnimationTime = 0.0f;
};
