#pragma once

#include "Runtime/Graphics/Texture/BufferedTexture.h"

// A volume texture: level 0 of the whole volume, then level 1, and so on.
// Compressed formats are refused.
class alignas(16) Texture3D : public BufferedTexture
{
    CORVA_DECLARE_OBJECT_CLASS(Texture3D, BufferedTexture)

public:
    static constexpr int32_t kMaxSide = 2048;

    Texture3D(MemLabel label, ObjectCreationMode mode);
    ~Texture3D() override;

    int32_t GetImageCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return kTexDim3D; }
    void FillUploadRequest(AsyncUploadRequest& command, int32_t argument) override;
    void UploadTexture() override;
    void RebuildMipMaps() override;

    // Refusals are logged with the instance ID; a failed allocation is silent.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipMaps);
    int32_t GetDepth() const { return m_Depth; }

    // The bytes of the volume with mipCount levels; 0 below one level.
    static uint64_t GetVolumeSize(int32_t mipCount, int32_t width, int32_t height, int32_t depth, TextureFormat format);

    CORVA_DECLARE_OBJECT_SERIALIZE()
};
