/*
 * Adapts the 2D texture code to a texture of six square faces, kept as six images in one block of
 * pixels. Initialisation checks the shape and hands six to the base as the image count; a later
 * upload checks squareness and count again, passes the faces to the device in one call and then
 * gives up the pixels unless the texture is readable. Streamed textures take another path and only
 * fill in a request that says where their bytes lie. Both paths force the wrap modes to clamp.
 */
#include "Runtime/Graphics/RenderTexture/Cubemap.h"

#include "Runtime/Core/Utilities/File.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/Texture/Texture2DTransfer.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
bool IsPowerOfTwoSide(int32_t side)
{
    // A power of two has a single bit set, which subtracting one clears: 64 & 63 is 0, while 96 &
    // 95 leaves 64. Zero would pass the bit test too, hence the separate check.
    return side > 0 && (side & (side - 1)) == 0;
}
} // namespace

bool IsCubemapCompressedFormat(TextureFormat f)
{
    return (f >= 10 && f <= 12) || (f >= 24 && f <= 36) || (f >= 41 && f <= 59);
}

CORVA_IMPLEMENT_OBJECT_CLASS(Cubemap);

template <class TransferFunction> void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Cubemap);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Cubemap);

Cubemap::Cubemap(MemLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kMemTexture)
{
    m_SourceTextures.resize(kFaceCount);
}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount,
                          int32_t mipCount, intptr_t nativeTexture)
{
    (void)imageCount;
    // A count of -1 leaves the choice to the mip flag, and a count above 1 means mips whatever the
    // flags say. The result only feeds the size check; the base gets mipCount unchanged.
    const bool mips = mipCount > 1 || (mipCount == -1 && (flags & kTexture2DMipMaps) != 0);
    if ((!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height)) && !IsNPOTTextureAllowed(mips))
    {
        LogReport(kLogModeError, "NPOT Cubemaps are not supported", GetInstanceID());
        return false;
    }
    // Needed apart from the check above: 128 x 64 has two power-of-two sides and is refused only
    // here.
    if (width != height)
    {
        LogReport(kLogModeError, "Cubemap faces must be square", GetInstanceID());
        return false;
    }
    // Six replaces the caller's image count, so the record can later pass the face check in
    // UploadTexture.
    return Texture2D::InitTexture(width, width, format, flags, kFaceCount, mipCount, nativeTexture);
}

void Cubemap::UploadTexture(bool /*flag*/)
{
    SharedTextureData* record = m_TextureData;
    // The count comes from the record, because the texture's own GetImageCount answers six even
    // when there is no data.
    const bool hasFaces = record != nullptr && !record->GetData().empty() && record->GetImageCount() == kFaceCount;
    if (GetGPUWidth() != GetGPUHeight() || !hasFaces)
    {
        LogReport(kLogModeError, "GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", 0);
        // A failed check never reads faces that are not there.
        return;
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    UnshareTextureData();
    // Read again because unsharing may point the member at another record.
    record = m_TextureData;
    // The device may read the faces after the texture drops them.
    record->AddRef();
    const int64_t faceSize = record->GetImageSize();
    device->UploadTextureCube(
        m_TexID, record->GetData().data(), int(faceSize * kFaceCount), int(faceSize), GetGPUWidth(),
        int(GraphicsFormatForTexture(GetTextureFormat(), GetActiveTextureColorSpace())), m_MipCount, 1);
    // Hands the device the reference taken above, so the record can outlive the texture's own
    // Release further down.
    device->ReleaseSharedTextureData(record);
    RegisterTextureID(m_TexID, this);
    // Must come before ApplySettings, which would otherwise apply the old wrap modes.
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    ApplySettings();
    m_TextureUploaded = true;
    device->SetTextureName(m_TexID, GetName());
    // Without a record, a further upload or mip rebuild ends in its error report until new data
    // arrives.
    if (!m_IsReadable && m_TextureData != nullptr)
    {
        m_TextureData->Release();
        m_TextureData = nullptr;
    }
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (IsCubemapCompressedFormat(GetTextureFormat()))
    {
        LogReport(kLogModeError, "Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TextureData == nullptr || m_TextureData->GetImageCount() != kFaceCount)
    {
        LogReport(kLogModeError, "Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // Each face's chain from its top level.
    Texture2D::RebuildMipMap();
}

void Cubemap::FillUploadRequest(AsyncUploadRequest& command, int32_t /*argument*/)
{
    command.format = int32_t(GetTextureFormat());
    command.filePath = GetAbsolutePath(m_StreamData.path.c_str());
    command.fileOffset = m_StreamData.offset;
    // Negative values are raised to zero before the cast, since -1 would become a huge unsigned
    // size. With images of 1000 bytes and a count of 6, dataSize is 6000 and imageSize 1000.
    command.dataSize = uint64_t(std::max(m_CompleteImageSize, 0)) * uint64_t(std::max(m_ImageCount, 0));
    command.imageSize = uint64_t(std::max(m_CompleteImageSize, 0));
    command.imageCount = 1;
    command.width = m_Width;
    command.height = m_Height;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    // The caller must have filled in the description already; here it is only altered to match the
    // clamp modes just set.
    command.description = UploadDescriptionWithClampWraps(command.description);
    if (HasMipMap())
        command.flags |= kAsyncUploadHasMipMaps;
    m_TextureUploaded = true;
}
