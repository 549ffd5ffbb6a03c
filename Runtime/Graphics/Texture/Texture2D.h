#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstdint>

// Bits of a 2D texture's creation flags.
enum Texture2DCreationFlags : uint32_t
{
    kTexture2DMipMaps = 1u << 0,
    // New pixel bytes are left as the allocator gives them.
    kTexture2DDontFill = 1u << 2,
    // Re-initialising keeps the device texture.
    kTexture2DKeepDeviceTexture = 1u << 3,
    // The pixels live in a native texture made elsewhere; no CPU data.
    kTexture2DExternalNative = 1u << 4,
};

// A two-dimensional texture: one or more images of one size, each with its
// mip chain, in one format. The pixels are kept in a shared record that its
// uploads hold references to; after an upload a texture that is not
// readable drops its CPU copy. Devices that cannot take the size get a
// scaled copy under the texture's ID and a padded one under a second ID.
class alignas(16) Texture2D : public Texture
{
    CORVA_DECLARE_OBJECT_CLASS(Texture2D, Texture)

public:
    Texture2D(MemLabel label, ObjectCreationMode mode);
    ~Texture2D() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void PrepareAfterLoad() override;
    void Reset() override;

    void ApplySettings() override;
    TextureID GetUnscaledTextureID() const override;
    int32_t GetGPUWidth() const override { return m_GPUWidth; }
    int32_t GetGPUHeight() const override { return m_GPUHeight; }
    Vector2f GetTexelSize() const override;
    bool IsNPOTSupported() const override;
    bool CanRestoreData() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return m_TextureDimension; }
    bool GetIsReadable() const override { return m_IsReadable; }
    bool BeginAsyncUpload() override;
    // A non-zero skip drops the levels the master texture limit drops.
    void FillUploadRequest(AsyncUploadRequest& command, int32_t skip) override;
    void UnloadFromGPU(bool forceUnloadAll) override;
    void ReloadToGPU() override;
    bool ExtractImage(ImageReference& destination, int32_t blitMode, int32_t chooseLevel, int32_t image) override;

    // The flag has no effect.
    virtual void UploadTexture(bool flag);
    virtual TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    // Sizes above 16384 (negative ones too), invalid formats and float
    // formats the device lacks are refused with a logged error. mipCount -1
    // takes the full chain when kTexture2DMipMaps is set.
    virtual bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount,
                             int32_t mipCount, intptr_t nativeTexture);
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    // Gives the texture its own copy of the pixel record when others hold it.
    void UnshareTextureData();
    void DeleteGfxTexture();
    // False without CPU pixels or for a compressed format; unshares first,
    // since the caller may write through the reference.
    bool GetImageReference(ImageReference& out, int32_t image, int32_t mip);

    // The script API's pixel access; every refusal is logged and changes nothing.
    bool SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t colorCount,
                   const ColorRGBAf* colors, int32_t mip, int32_t image);
    bool GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, int32_t image,
                   ColorRGBAf* colors);
    bool GetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, int32_t image,
                     ColorRGBA32* colors);
    // One whole mip level as RGBA32 into capacity pixels; compressed formats
    // are decompressed. False without CPU pixels; a degenerate image and a
    // short destination are logged.
    bool GetPixels32(int32_t mip, ColorRGBA32* destination, int32_t capacity) const;
    void SetPixels32(int32_t mip, const ColorRGBA32* colors, int32_t colorCount);
    // Reads a rectangle of the current render target into image `image` at
    // (destX, destY).
    void ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY,
                    bool flipped, bool recalculateMipMaps);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);

    const SharedTextureData* GetTextureData() const { return m_TextureData; }
    SharedTextureData* GetTextureData() { return m_TextureData; }
    uint32_t GetCreationFlags() const { return m_InitFlags; }
    bool IsUploaded() const { return m_TextureUploaded; }
    bool IsPaddedCopyUploaded() const { return m_UnscaledTextureUploaded; }
    bool GetKeepOnDevice() const { return m_KeepOnDevice; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    int32_t GetCompleteImageSize() const { return m_CompleteImageSize; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepOnDevice(bool keep) { m_KeepOnDevice = keep; }

    // Uploads level 0 on of one image of imageSize bytes, skipping levels
    // for the master limit and the device's maximum size.
    static void UploadTextureData(TextureID texture, const uint8_t* pixels, uint64_t imageSize, int32_t width,
                                  int32_t height, TextureFormat format, int32_t mipCount, uint32_t uploadFlags,
                                  int32_t usage, int32_t colorSpace, int32_t masterLimit);

    CORVA_DECLARE_OBJECT_SERIALIZE()

protected:
    void InitTextureInternal(int32_t width, int32_t height, TextureFormat format, int32_t imageSize, uint32_t flags,
                             int32_t imageCount, int32_t mipCount);
    // Uploads image 0 of the record, skipping levels for the master limit and
    // the device's maximum size.
    void UploadTextureData(TextureID texture, SharedTextureData& record, int32_t mipCount, uint32_t uploadFlags,
                           int32_t usage, int32_t colorSpace, int32_t masterLimit);
    // False, with the reports, when scripts may not touch the pixels.
    bool CheckPixelAccess() const;

protected:
    void ReleaseTextureData();
    // The records the upload sends: the main one under the texture's ID and
    // the padded one under the second ID; each holds a reference.
    void PrepareUploadData(SharedTextureData*& main, SharedTextureData*& second);
    SharedTextureData* NewRecord(int32_t width, int32_t height, TextureFormat format, int32_t mipCount,
                                 int32_t imageCount) const;
    // The checks of the pixel calls, then where level `mip` of image `image`
    // starts in the record (the texture's own copy for a write); null,
    // reported, when refused or when the level does not lie inside the bytes.
    uint8_t* PixelLevel(int32_t mip, int32_t image, const char* caller, bool write);
    MemLabel GetDataLabel() const;
    // Whether the stored sizes describe the pixels they claim: the image
    // size holds the mip chain, the images fit in 32 bits and a stored blob
    // holds them all. Logs and empties the stored sizes otherwise.
    bool StoredSizesAgree(uint32_t byteCount);
    // Whether the resource file holds the images the stored sizes claim (an
    // empty path: whether they claim none); logs otherwise.
    bool StreamedBytesAvailable() const;

    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_TextureFormat = TextureFormat(-1);
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_GPUWidth = 0;
    int32_t m_GPUHeight = 0;
    uint32_t m_InitFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_TextureUploaded = false;
    bool m_UnscaledTextureUploaded = false;
    bool m_IsReadable = true;
    bool m_KeepOnDevice = false;
    TextureID m_UnscaledTexID;
};

// Extracts image `image` of a pixel record into the destination with the
// blit mode; chooseLevel picks the source level that fits the destination
// best. Compressed records are decoded first. False when the record cannot
// be decoded.
bool ExtractTextureDataImage(const SharedTextureData& record, ImageReference& destination, int32_t blitMode,
                             bool chooseLevel, int32_t image);
