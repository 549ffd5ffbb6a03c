#pragma once

#include "Runtime/Graphics/Texture/BufferedTexture.h"

// A stack of same-sized 2D slices sampled as one array texture; slice i
// with its mip chain starts at i x slice size.
class alignas(16) Texture2DArray : public BufferedTexture
{
    CORVA_DECLARE_OBJECT_CLASS(Texture2DArray, BufferedTexture)

public:
    Texture2DArray(MemLabel label, ObjectCreationMode mode);
    ~Texture2DArray() override;

    int32_t GetImageCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return kTexDim2DArray; }
    void FillUploadRequest(AsyncUploadRequest& command, int32_t argument) override;
    void UploadTexture() override;
    void RebuildMipMaps() override;

    // Refusals are logged with the instance ID; a failed allocation is silent.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipMaps);
    int32_t GetDepth() const { return m_Depth; }
    uint64_t GetSliceSize() const { return m_SliceSize; }

    CORVA_DECLARE_OBJECT_SERIALIZE()
};
