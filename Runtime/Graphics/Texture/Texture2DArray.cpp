/*
 * Holds a stack of equally sized 2D images in one CPU buffer, slice after slice with each slice's
 * mip chain inside it, and hands that buffer to the device as an array texture. InitTexture builds
 * an empty stack after its checks, while Transfer restores a stored one and works out the slice
 * size again. Mip rebuilding and uploading both step through the buffer by that slice size, so it
 * has to agree with the depth and the byte count.
 */
#include "Runtime/Graphics/Texture/Texture2DArray.h"

#include "Runtime/Core/Utilities/File.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
// Exclusive limit: 2147483647 bytes pass and 2147483648 do not, so an accepted total fits the
// 32-bit size that Transfer writes.
constexpr uint64_t kMaxBufferBytes = uint64_t(1) << 31;

bool HasArraySupport()
{
    return (GetGraphicsCaps().shaderCaps & kShaderCaps2DArray) != 0;
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(Texture2DArray);

template <class TransferFunction> void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else
    {
        uint32_t dataSize = uint32_t(TransferFunction::IsReading() ? 0 : m_DataSize);
        int32_t format = int32_t(m_Format);
        transfer.Transfer(m_Width, "m_Width", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_Height, "m_Height", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_Depth, "m_Depth", kTextureSizeFieldMetaFlag);
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(m_MipCount, "m_MipCount", kTextureSizeFieldMetaFlag);
        transfer.Transfer(dataSize, "m_DataSize", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        m_Format = TextureFormat(format);
        // The slice size is not stored but divided out: 1000 bytes in 4 slices give 250. A
        // remainder is dropped, and no data or a depth below 1 gives 0, which UploadTexture treats
        // as nothing to send.
        if constexpr (TransferFunction::IsReading())
            m_SliceSize = m_Depth > 0 && dataSize != 0 ? dataSize / uint32_t(m_Depth) : 0;
        TransferPixels(transfer, 0);
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Texture2DArray);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray);

Texture2DArray::Texture2DArray(MemLabel label, ObjectCreationMode mode) : BufferedTexture(label, mode) {}

Texture2DArray::~Texture2DArray() = default;

bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipMaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t id = GetInstanceID();
    if (!HasArraySupport())
    {
        LogReport(kLogModeError, "Texture2DArray is not supported on this platform/GPU", id);
        return false;
    }
    if (!CheckArrayShape("Texture2DArray", width, height, format))
        return false;
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        LogReportFormat(kLogModeError, id, "Texture2DArray has out of range depth (got %i max supported %i)", depth,
                        caps.maxTextureArraySlices);
        return false;
    }
    const int32_t mipCount = mipMaps ? MipLevelCount(width, height, 1) : 1;
    // A 4x4 RGBA32 image with 3 levels takes 64 + 16 + 4 = 84 bytes, so 10 slices take 840. The
    // product is formed in 64 bits so that the limit is tested against the real total.
    const uint64_t sliceSize = CalculateMipMapsSize(width, height, format, mipCount);
    const uint64_t total = sliceSize * uint64_t(depth);
    if (total >= kMaxBufferBytes)
    {
        LogReport(kLogModeError, "Texture2DArray is too large; only support up to 2GB sizes", id);
        return false;
    }
    uint8_t* pixels = AllocateBuffer(total, 0xFF);
    if (pixels == nullptr)
        return false;
    // The shape members change only after every check and the allocation have passed, so a refused
    // call keeps the old size, depth and format.
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetMipCount(mipCount);
    AdoptBuffer(pixels, total);
    m_SliceSize = sliceSize;
    return true;
}

void Texture2DArray::RebuildMipMaps()
{
    if (m_MipCount == 1 || m_Pixels == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        LogReport(kLogModeError, "Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
        return;
    }
    // Each slice's chain, where the buffer holds it.
    const uint64_t chain = CalculateMipMapsSize(m_Width, m_Height, m_Format, MipLevelCount(m_Width, m_Height, 1));
    // CreateMipMap is given no level count, so the slice must have room for the full chain down to
    // 1x1, whatever m_MipCount says. A 4x4 RGBA32 slice with 2 levels has 80 of the 84 bytes and
    // is left alone, as writing on would spill into the next slice.
    if (m_SliceSize < chain)
        return;
    // Slices that end beyond the buffer are skipped: with 84-byte slices in 200 bytes, the first
    // two are rebuilt and the third, ending at 252, is not.
    for (int32_t i = 0; i < m_Depth; ++i)
        if (uint64_t(i + 1) * m_SliceSize <= m_DataSize)
            CreateMipMap(m_Pixels + uint64_t(i) * m_SliceSize, m_Width, m_Height, 1, m_Format);
}

// A negative depth is clamped to 0 before it is widened, since -1 would otherwise become a huge
// unsigned factor; the separate depth test then refuses it.
void Texture2DArray::UploadTexture()
{
    if (!HasArraySupport() || m_Pixels == nullptr || m_SliceSize == 0)
        return;
    // The device reads slice size x depth bytes.
    if (m_DataSize < m_SliceSize * uint64_t(std::max(m_Depth, 0)) || m_Depth < 1)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Texture2DArray '%s' holds %llu bytes, fewer than its %d slices of %llu bytes; not uploaded",
                        GetName(), (unsigned long long)m_DataSize, m_Depth, (unsigned long long)m_SliceSize);
        return;
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    device->UploadTexture2DArray(m_TexID, m_Pixels, size_t(m_SliceSize), m_Width, m_Height, m_Depth,
                                 int(GraphicsFormatForTexture(m_Format, UploadColorSpace())), m_MipCount, 0);
    FinishUpload();
}

void Texture2DArray::FillUploadRequest(AsyncUploadRequest& command, int32_t /*argument*/)
{
    // The byte size follows the dimensions and level count carried by the request, not the
    // texture's own members; only the format comes from the texture.
    FillStreamedFields(
        command, GetImageCount(),
        CalculateMipMapsSize(command.width, command.height, m_Format, UploadDescriptionMipCount(command.description)));
    command.sliceSize = m_SliceSize;
}
