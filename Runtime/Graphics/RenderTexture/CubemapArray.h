#pragma once

#include "Runtime/Graphics/Texture/BufferedTexture.h"

// Any number of cube maps in one buffer: face k of cube map c starts at
// (6c + k) x face size. Created directly, without a class factory of its own.
class CubemapArray : public BufferedTexture
{
    CORVA_DECLARE_OBJECT_CLASS(Texture, BufferedTexture)

public:
    CubemapArray(MemLabel label, ObjectCreationMode mode);
    ~CubemapArray() override;

    // A new cube-map array with an instance ID.
    static CubemapArray* Create(MemLabel label);

    int32_t GetImageCount() const override { return m_Depth * 6; }
    int32_t GetDimension() const override { return kTexDimCubeArray; }
    void FillUploadRequest(AsyncUploadRequest& command, int32_t argument) override;
    void UploadTexture() override;
    void RebuildMipMaps() override;
    virtual int32_t GetCubemapCount() const { return m_Depth; }

    // Refusals are logged with the instance ID and keep the previous shape.
    bool InitTexture(int32_t width, int32_t height, int32_t cubemapCount, TextureFormat format, bool mipChain);
    uint64_t GetFaceSize() const { return m_SliceSize; }

    CORVA_DECLARE_OBJECT_SERIALIZE()
};
