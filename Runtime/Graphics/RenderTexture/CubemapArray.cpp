/*
 * Creates, loads, mips and uploads a row of cube maps held in one pixel buffer. m_SliceSize, the
 * bytes of one face with its mips, ties the steps together: InitTexture computes it from the
 * format, loading derives it from the stored byte count, and mip rebuild and upload step through
 * the buffer by it. m_Depth counts cube maps, not faces, so face counts are m_Depth times six.
 * Initialisation and upload both ask first whether the device supports cube arrays.
 */
#include "Runtime/Graphics/RenderTexture/CubemapArray.h"

#include "Runtime/Core/Utilities/File.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
// Totals must stay below this limit, so the largest accepted byte count still fits a signed 32-bit
// integer.
constexpr uint64_t kMaxBufferBytes = uint64_t(1) << 31;

bool HasCubemapArrays()
{
    return (GetGraphicsCaps().shaderCaps & kShaderCapsCubeArray) != 0;
}
} // namespace

template <class TransferFunction> void CubemapArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // The fields below hold no object references, so a pass that remaps references is finished
    // after the base class.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else
    {
        // A local carries the size so that reading does not overwrite m_DataSize here; what was
        // read is used below to find the face size.
        uint32_t dataSize = uint32_t(TransferFunction::IsReading() ? 0 : m_DataSize);
        int32_t format = int32_t(m_Format);
        transfer.Transfer(m_Width, "m_Width", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_Depth, "m_CubemapCount", kTextureSizeFieldMetaFlag);
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(m_MipCount, "m_MipCount", kTextureSizeFieldMetaFlag);
        transfer.Transfer(dataSize, "m_DataSize", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        // The enum travels as a plain 32-bit integer and must be back in the member before the
        // pixels are transferred.
        m_Format = TextureFormat(format);
        TransferPixels(transfer, 0);
        if constexpr (TransferFunction::IsReading())
        {
            // The height is not stored, because faces are square.
            m_Height = m_Width;
            const uint64_t faces = m_Depth > 0 ? uint64_t(m_Depth) * 6 : 0;
            // Two cube maps with 12000 stored bytes give 12 faces of 1000 bytes. No cube maps or
            // no bytes give 0, which avoids a division by zero and makes UploadTexture return
            // early.
            m_SliceSize = faces != 0 && dataSize != 0 ? dataSize / faces : 0;
            // The faces must lie inside the bytes read.
            if (m_Pixels != nullptr && m_SliceSize * faces > m_DataSize)
            {
                LogReportFormat(kLogModeError, GetInstanceID(),
                                "CubemapArray '%s' holds %llu bytes, fewer than %llu faces of %llu bytes; its pixels "
                                "are dropped",
                                GetName(), (unsigned long long)m_DataSize, (unsigned long long)faces,
                                (unsigned long long)m_SliceSize);
                FreeBuffer();
                m_DataSize = 0;
            }
        }
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(CubemapArray);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(CubemapArray);

CubemapArray::CubemapArray(MemLabel label, ObjectCreationMode mode) : BufferedTexture(label, mode) {}

CubemapArray::~CubemapArray() = default;

CubemapArray* CubemapArray::Create(MemLabel label)
{
    Object* object = ProduceObject<CubemapArray>(label, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    // The ID is assigned here so that reports from a later InitTexture can name the object.
    Object::AllocateInstanceID(object);
    return static_cast<CubemapArray*>(object);
}

bool CubemapArray::InitTexture(int32_t width, int32_t height, int32_t cubemapCount, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t id = GetInstanceID();
    if (!HasCubemapArrays())
    {
        LogReport(kLogModeError, "TextureCubeArray is not supported on this platform/GPU", id);
        return false;
    }
    if (!CheckArrayShape("TextureCubeArray", width, height, format))
        return false;
    // The product is taken in 64 bits so that a huge count cannot wrap past the check. With a
    // limit of 2048 slices, 341 cube maps (2046 faces) pass and 342 (2052) are refused, which
    // matches the maximum in the message.
    if (cubemapCount < 1 || int64_t(cubemapCount) * 6 > caps.maxTextureArraySlices)
    {
        LogReportFormat(kLogModeError, id, "TextureCubeArray has out of range cubemap count (got %i max supported %i)",
                        cubemapCount, caps.maxTextureArraySlices / 6);
        return false;
    }
    // For a 4 x 4 face at four bytes a pixel, the chain has 3 levels and takes 64 + 16 + 4 = 84
    // bytes; two cube maps then need 12 x 84 = 1008.
    const int32_t mipCount = mipChain ? MipLevelCount(width, width, 1) : 1;
    const uint64_t faceSize = CalculateMipMapsSize(width, width, format, mipCount);
    const uint64_t total = uint64_t(cubemapCount) * 6 * faceSize;
    if (total >= kMaxBufferBytes)
    {
        LogReport(kLogModeError, "TextureCubeArray is too large; only support up to 2GB sizes", id);
        return false;
    }
    // Held in a local until it is known to exist: the members change only after this, so a failed
    // allocation leaves the old shape in place.
    uint8_t* pixels = AllocateBuffer(total, 0xFF);
    if (pixels == nullptr)
        return false;
    m_Width = width;
    m_Height = width;
    m_Depth = cubemapCount;
    m_Format = format;
    SetMipCount(mipCount);
    AdoptBuffer(pixels, total);
    m_SliceSize = faceSize;
    return true;
}

void CubemapArray::RebuildMipMaps()
{
    if (m_MipCount == 1 || m_Pixels == nullptr)
        return;
    if (IsCubemapCompressedFormat(m_Format))
    {
        LogReport(kLogModeError, "Rebuilding mipmaps of compressed CubemapArray textures is not supported",
                  GetInstanceID());
        return;
    }
    // CreateMipMap is given no level count, so room is needed for the chain down to 1 x 1. A 4 x 4
    // face stored with two levels has 80 of the 84 bytes, and writing its last level would run
    // into the next face; such arrays are left as they are.
    const uint64_t chain = CalculateMipMapsSize(m_Width, m_Width, m_Format, MipLevelCount(m_Width, m_Width, 1));
    if (m_SliceSize < chain)
        return;
    for (int32_t face = 0; face < m_Depth * 6; ++face)
        if (uint64_t(face + 1) * m_SliceSize <= m_DataSize)
            CreateMipMap(m_Pixels + uint64_t(face) * m_SliceSize, m_Width, m_Width, 1, m_Format);
}

void CubemapArray::UploadTexture()
{
    if (!HasCubemapArrays() || m_Pixels == nullptr || m_SliceSize == 0)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    device->UploadTextureCubeArray(m_TexID, m_Pixels, size_t(m_SliceSize), m_Width, m_Depth,
                                   int(GraphicsFormatForTexture(m_Format, UploadColorSpace())), m_MipCount, 0);
    FinishUpload();
}

void CubemapArray::FillUploadRequest(AsyncUploadRequest& command, int32_t /*argument*/)
{
    // The caller must have set dataWidth, dataHeight and the description before this call, as they
    // are read here.
    command.sliceSize = m_SliceSize;
    command.width = command.dataWidth;
    command.height = command.dataHeight;
    command.depth = m_Depth;
    // The face size passed on is worked out from the request's own dimensions and mip count, so it
    // can differ from m_SliceSize, which the request carries separately as sliceSize.
    FillStreamedFields(
        command, GetImageCount(),
        CalculateMipMapsSize(command.width, command.height, m_Format, UploadDescriptionMipCount(command.description)));
}
