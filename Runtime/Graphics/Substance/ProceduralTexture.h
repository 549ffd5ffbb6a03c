#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Substance/SubstanceOutputInfo.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

class ProceduralMaterial;

// One output of a procedural material: a 2D texture whose pixels come from
// the kit, from baked data stored with the asset or, until either exists,
// from a one-pixel placeholder.
class ProceduralTexture : public Texture
{
    CORVA_DECLARE_OBJECT_CLASS(ProceduralTexture, Texture)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    ProceduralTexture(MemLabel label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void PrepareAfterLoad() override;
    bool GetConstantClassFlag() const override { return false; }

    bool HasMipMap() const override { return m_TextureParameters.mipLevels != 1; }
    int32_t GetMipmapCount() const override { return m_TextureParameters.mipLevels; }
    int32_t GetDataWidth() const override { return m_TextureParameters.width; }
    int32_t GetDataHeight() const override { return m_TextureParameters.height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    void UnloadFromGPU(bool forceUnloadAll) override;
    void ReloadToGPU() override;
    bool ExtractImage(ImageReference& destination, int32_t blitMode, int32_t chooseLevel, int32_t image) override;

    // Uploads a finished output (main thread); the caller frees its pixels.
    void ApplyOutput(SubstanceOutput& output);
    // A new texture of the source's output for the material (null: none).
    static ProceduralTexture* CreateClone(const ProceduralTexture& source, ProceduralMaterial* material);
    // Level 0 of the baked pixels as RGBA32 into a buffer of the baked
    // size, rows packed; false, with a warning where the settings forbid it.
    bool CopyBakedPixels(uint8_t* destination) const;

    void UploadPlaceholder();
    void UploadBakedData();
    void UnloadFromGfxDevice();

    const SubstanceOutputInfo& GetOutputInfo() const { return m_OutputInfo; }
    SubstanceOutputInfo& GetOutputInfo() { return m_OutputInfo; }
    const TextureParameters& GetTextureParameters() const { return m_TextureParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    void SetBakedData(const uint8_t* data, size_t size, const TextureParameters& parameters);
    const dynamic_array<uint8_t>& GetBakedData() const { return m_BakedData; }
    bool HasGeneratedData() const { return m_HasGeneratedData; }
    void SetHasGeneratedData(bool has) { m_HasGeneratedData = has; }
    int32_t GetMaterialInstanceID() const { return m_MaterialInstanceID; }
    void SetOwner(int32_t materialInstanceID);
    // The stored owner and the run-time one.
    void SetSubstanceMaterial(ProceduralMaterial* material);
    const PPtr<ProceduralMaterial>& GetSubstanceMaterial() const { return m_SubstanceMaterial; }
    TextureID GetSourceTextureID() const { return m_SourceTextureID; }

private:
    // Whether the baked bytes hold what the baked parameters describe; logs otherwise.
    bool BakedDataAgrees() const;
    void RebindToMaterial();

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    int32_t m_MaterialInstanceID = 0;
    TextureParameters m_TextureParameters;
    dynamic_array<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    // What the owner material's texture properties refer to: this texture's
    // own ID, or for a clone the ID of the texture it was cloned from.
    TextureID m_SourceTextureID;
    SubstanceOutputInfo m_OutputInfo;
    bool m_HasGeneratedData = false;
};
