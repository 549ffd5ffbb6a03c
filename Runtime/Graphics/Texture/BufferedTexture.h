#pragma once

#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstdint>

// What the texture kinds that keep all their pixels in one plain buffer
// share (arrays, volumes, cube-map arrays): the buffer itself, its upload as
// a whole and its release after the upload unless the texture is readable.
// Buffers are 32-byte aligned under the Texture label.
class BufferedTexture : public Texture
{
public:
    static constexpr size_t kBufferAlignment = 32;

    BufferedTexture(MemLabel label, ObjectCreationMode mode);
    ~BufferedTexture() override;

    void CleanupBeforeDestroy() override;
    // Modes 0 and 4 without a buffer upload nothing.
    void AfterLoad(int32_t mode) override;
    void PrepareAfterLoad() override;
    void Reset() override;
    bool CanRestoreData() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    bool GetIsReadable() const override { return m_IsReadable; }
    void UnloadFromGPU(bool forceUnloadAll) override;
    void ReloadToGPU() override;
    // Slice 0, level 0, when there is a buffer.
    bool ExtractImage(ImageReference& destination, int32_t blitMode, int32_t chooseLevel, int32_t image) override;

    virtual void UploadTexture() = 0;
    virtual void RebuildMipMaps() = 0;
    void Apply(bool updateMipmaps);
    void DeleteGfxTexture();

    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetPixelData() const { return m_Pixels; }
    uint8_t* GetPixelData() { return m_Pixels; }
    uint64_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    size_t GetGpuMemorySize() const { return size_t(m_DataSize); }

protected:
    // A new buffer of size bytes filled with the byte, or null.
    static uint8_t* AllocateBuffer(uint64_t size, int fill);
    void FreeBuffer();
    // Replaces the buffer and deletes the device texture.
    void AdoptBuffer(uint8_t* pixels, uint64_t dataSize);
    // The device upload is done: registered, settings, name, flag, and the
    // buffer dropped unless readable.
    void FinishUpload();
    // The fields every class gives an upload command: format, resource
    // file and offset, slices, the byte size (the stream's own for crunched
    // formats, else levelsBytes x slices), the mip bit; the texture counts
    // as uploaded from now on.
    void FillStreamedFields(AsyncUploadRequest& command, int32_t slices, uint64_t levelsBytes);
    // Width, height and format of an array kind against the device, each
    // refusal logged with the class's name.
    bool CheckArrayShape(const char* className, int32_t width, int32_t height, TextureFormat format);
    // The colour space an upload uses.
    int32_t UploadColorSpace() const { return GetActiveTextureColorSpace(); }
    // After a reader replaced the fields: frees the buffer, deletes the
    // device texture and allocates byteCount + extra bytes unless the rule
    // skips the allocation for a blob that is not stored.
    template <class TransferFunction> void ReadBuffer(TransferFunction& transfer, uint32_t byteCount, uint64_t extra);
    // The image data blob and the stream record after the class's fields;
    // a read buffer gets extra bytes behind the stored ones.
    template <class TransferFunction> void TransferPixels(TransferFunction& transfer, uint64_t extra);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Pixels = nullptr;
    uint64_t m_DataSize = 0;
    // Bytes of one slice (or face) with its mip chain.
    uint64_t m_SliceSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_KeepOnDevice = false;
};

template <class TransferFunction>
void BufferedTexture::ReadBuffer(TransferFunction& transfer, uint32_t byteCount, uint64_t extra)
{
    FreeBuffer();
    DeleteGfxTexture();
    m_DataSize = byteCount;
    if (byteCount != 0 || !ShouldSkipImageDataAllocation(m_IsReadable, transfer))
        m_Pixels = AllocateBuffer(uint64_t(byteCount) + extra, -1);
    SetTexelSize(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
    TransferImageBytes(transfer, byteCount, m_Pixels, m_Pixels != nullptr ? uint64_t(byteCount) + extra : 0);
    transfer.Transfer(m_StreamData, "m_StreamData");
}

template <class TransferFunction> void BufferedTexture::TransferPixels(TransferFunction& transfer, uint64_t extra)
{
    uint32_t byteCount = m_Pixels != nullptr ? uint32_t(m_DataSize) : 0;
    transfer.TransferTypeless(&byteCount, "image data");
    if constexpr (TransferFunction::IsReading())
        ReadBuffer(transfer, byteCount, extra);
    else
    {
        transfer.TransferTypelessData(byteCount, m_Pixels);
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
}
