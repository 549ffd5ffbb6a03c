#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

// A 2D texture whose image data carries six square faces, one image each,
// in the face order of the device's cube upload.
class alignas(16) Cubemap : public Texture2D
{
    CORVA_DECLARE_OBJECT_CLASS(Cubemap, Texture2D)

public:
    static constexpr int32_t kFaceCount = 6;

    Cubemap(MemLabel label, ObjectCreationMode mode);
    ~Cubemap() override;

    int32_t GetImageCount() const override { return kFaceCount; }
    int32_t GetDimension() const override { return kTexDimCUBE; }
    void FillUploadRequest(AsyncUploadRequest& command, int32_t argument) override;
    // Non-power-of-two sides need the device's support; faces are square.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount,
                     int32_t mipCount, intptr_t nativeTexture) override;
    // Uploads nothing unless the GPU size is square and six faces exist.
    void UploadTexture(bool flag) override;
    void RebuildMipMap() override;

    dynamic_array<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

    CORVA_DECLARE_OBJECT_SERIALIZE()

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

// The formats whose mips a cube map or cube-map array cannot rebuild.
bool IsCubemapCompressedFormat(TextureFormat format);
