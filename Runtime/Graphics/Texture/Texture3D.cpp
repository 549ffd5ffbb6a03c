/*
 * Implements a volume texture whose levels lie one after another in a single buffer. GetVolumeSize
 * is the shared measure: InitTexture allocates by it, RebuildMipMaps and UploadTexture compare the
 * held bytes with it before touching pixels, and FillUploadRequest reports it for streamed
 * uploads. Pixels arrive through InitTexture or through Transfer, and until then rebuild and
 * upload return without doing anything.
 */
#include "Runtime/Graphics/Texture/Texture3D.h"

#include "Runtime/Core/Utilities/File.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// An exclusive limit: the largest size InitTexture accepts is 2147483647 bytes, which still fits a
// signed 32-bit int.
constexpr uint64_t kMaxBufferBytes = uint64_t(1) << 31;

bool IsPowerOfTwoSide(int32_t side)
{
    // The sign test comes first because 0 would pass the mask, and the lowest int would overflow
    // in the subtraction.
    return side > 0 && (side & (side - 1)) == 0;
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(Texture3D);

template <class TransferFunction> void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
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
        bool mipMapOnly = false;
        if constexpr (TransferFunction::IsConvertingReader())
        {
            // Version 1 stored a flag in place of the level count. The full chain is worked out
            // from the three sides, which must already have been read.
            if (transfer.IsVersionAtMost(1))
            {
                bool mipMap = false;
                transfer.Transfer(mipMap, "m_MipMap");
                SetMipCount(mipMap ? MipLevelCount(m_Width, m_Height, m_Depth) : 1);
                mipMapOnly = true;
            }
        }
        if (!mipMapOnly)
            transfer.Transfer(m_MipCount, "m_MipCount", kTextureSizeFieldMetaFlag);
        // Needed after the one-byte flag of version 1, so that the next field starts on a
        // four-byte boundary.
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        // Must be set before the pixels are transferred, because the padding below is one pixel of
        // this format.
        m_Format = TextureFormat(format);
        // One pixel more than the stored bytes, as a made volume has.
        TransferPixels(transfer, uint64_t(std::max(0, GetBytesFromTextureFormat(m_Format))));
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Texture3D);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Texture3D);

Texture3D::Texture3D(MemLabel label, ObjectCreationMode mode) : BufferedTexture(label, mode) {}

Texture3D::~Texture3D() = default;

// Adds up the levels, halving depth along with width and height. A 4x4x4 RGBA32 volume with 3
// levels takes 256 + 32 + 4 = 292 bytes. Formats without a per-pixel size give 0.
uint64_t Texture3D::GetVolumeSize(int32_t mipCount, int32_t width, int32_t height, int32_t depth, TextureFormat format)
{
    const uint64_t pixel = uint64_t(std::max(0, GetBytesFromTextureFormat(format)));
    uint64_t total = 0;
    // The bound of 32 keeps the shifts defined for 32-bit sides, whatever level count is passed. A
    // side that reaches 0 counts as 1, so level 2 of 8x2x1 is 2x1x1.
    for (int32_t i = 0; i < mipCount && i < 32; ++i)
        total += pixel * uint64_t(std::max(1, width >> i)) * uint64_t(std::max(1, height >> i)) *
                 uint64_t(std::max(1, depth >> i));
    return total;
}

// All checks and the allocation come before the first member is changed, so a false return leaves
// the texture as it was.
bool Texture3D::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipMaps)
{
    const int32_t id = GetInstanceID();
    // A side below 1 is out of range, not a size of another kind.
    const bool positive = width >= 1 && height >= 1 && depth >= 1;
    // Sizes below 1 pass over this test and are reported by the range check further down. With mip
    // maps, the device must have full support for sizes that are not powers of two.
    if (positive && (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height) || !IsPowerOfTwoSide(depth)) &&
        !IsNPOTTextureAllowed(mipMaps))
    {
        LogReportFormat(kLogModeError, id, "NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogReportFormat(kLogModeError, id, "Invalid texture format (%d) for Texture3D", int(format));
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        LogReportFormat(kLogModeError, id, "Texture3D does not support compressed formats (format %d)", int(format));
        return false;
    }
    // A side of exactly 2048 is accepted. This has to precede the size calculation, which then
    // stays far below the 64-bit limit.
    if (!positive || uint32_t(width) > uint32_t(kMaxSide) || uint32_t(height) > uint32_t(kMaxSide) ||
        uint32_t(depth) > uint32_t(kMaxSide))
    {
        LogReportFormat(kLogModeError, id,
                        "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height,
                        depth, kMaxSide);
        return false;
    }
    const int32_t mipCount = mipMaps ? MipLevelCount(width, height, depth) : 1;
    const uint64_t dataSize = GetVolumeSize(mipCount, width, height, depth, format);
    // 1024x1024x512 in RGBA32 without mip maps is exactly 2^31 bytes and is refused; 512x512x512
    // takes 2^29 and passes.
    if (dataSize >= kMaxBufferBytes)
    {
        LogReportFormat(kLogModeError, id, "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width,
                        height, depth);
        return false;
    }
    // One pixel is allocated beyond the volume, but AdoptBuffer is told the size without it.
    uint8_t* pixels = AllocateBuffer(dataSize + uint64_t(GetBytesFromTextureFormat(format)), 0xCD);
    if (pixels == nullptr)
        return false;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetMipCount(mipCount);
    AdoptBuffer(pixels, dataSize);
    return true;
}

void Texture3D::RebuildMipMaps()
{
    if (m_MipCount == 1 || m_Pixels == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        LogReport(kLogModeError, "Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // The rebuild writes the whole chain.
    if (m_DataSize < GetVolumeSize(MipLevelCount(m_Width, m_Height, m_Depth), m_Width, m_Height, m_Depth, m_Format))
        return;
    // The call receives neither a buffer size nor a level count, so the size check above is what
    // keeps its writes inside the buffer.
    CreateMipMap(m_Pixels, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::UploadTexture()
{
    if (!GetGraphicsCaps().has3DTextures || m_Pixels == nullptr)
        return;
    const uint64_t needed = GetVolumeSize(GetMipmapCount(), m_Width, m_Height, m_Depth, m_Format);
    // The test for 0 catches a format without a per-pixel size or a level count below 1, where any
    // buffer would seem large enough.
    if (m_DataSize < needed || needed == 0)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Texture3D '%s' holds %llu bytes, fewer than its %dx%dx%d volume of %d mips needs; not "
                        "uploaded",
                        GetName(), (unsigned long long)m_DataSize, m_Width, m_Height, m_Depth, GetMipmapCount());
        return;
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // A volume has no stored colour space.
    device->UploadTexture3D(m_TexID, m_Pixels, int(m_DataSize), m_Width, m_Height, m_Depth,
                            int(GraphicsFormatForTexture(m_Format, 0)), GetMipmapCount(), 0);
    // Reached only after the pixels went to the device; the early returns above leave this step
    // out.
    FinishUpload();
}

void Texture3D::FillUploadRequest(AsyncUploadRequest& command, int32_t /*argument*/)
{
    // The volume's size stands for all its slices at once.
    FillStreamedFields(command, GetImageCount(), 0);
    // Crunched data has no per-pixel size and GetVolumeSize would return 0, so these formats keep
    // the size already in the request. The calculation reads the request's own fields, so they
    // must be filled first.
    if (m_Format != kTexFormatDXT1Crunched && m_Format != kTexFormatDXT5Crunched)
        command.dataSize = GetVolumeSize(UploadDescriptionMipCount(command.description), command.width, command.height,
                                         command.slices, m_Format);
}
