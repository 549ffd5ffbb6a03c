/*
 * Keeps the pixels of a 2D texture in a reference-counted record and turns that record into one or
 * two device textures. InitTexture or loading sets the sizes and the record; UploadTexture then
 * asks PrepareUploadData for the records to send and passes them to UploadTextureData, which drops
 * top levels for the master limit and the device's maximum size. When the stored size can't be
 * used as it is, the main ID gets a rescaled copy and the second ID a padded one. Streamed
 * textures go through FillUploadRequest instead, which must reach the same decisions as the direct
 * path. Pixel writers call UnshareTextureData first and change only the CPU record, so an upload
 * has to follow before the device sees the change.
 */
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DTransfer.h"

#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/EnlargedImage.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/Image/ImagePixelBlocks.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

CORVA_IMPLEMENT_OBJECT_CLASS(Texture2D);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Texture2D);

namespace
{
constexpr int32_t kMaxTextureSide = 16384;
// Image sizes are kept in 32-bit signed fields.
constexpr uint64_t kMaxTextureBytes = uint64_t(INT32_MAX);
// Both the direct upload and the streamed one use this floor, so they drop the same levels for a
// given master limit. A 64 x 16 texture can lose one level (32 x 8) but not two (16 x 4).
constexpr int32_t kSkipFloor = 8;
// Usage value of textures uploaded only as their padded copy.
constexpr int32_t kPaddedOnlyUsage = 6;
// Stand-in for a texture too large for the device: one mid-grey-blue
// pixel in format 5 (A, R, G, B).
constexpr uint8_t kTooLargePixel[4] = {0xFF, 0x80, 0x80, 0xFF};
// The Mode flag of AfterLoad that leaves the upload to the caller.
constexpr int32_t kAfterLoadNoUpload = 0x20;

// Clearing the lowest set bit leaves zero for a power of two: 64 & 63 is 0, while 48 & 47 is 32.
// Zero and negative sides are rejected first, since 0 would pass the bit test.
bool IsPowerOfTwoSide(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The side of a mip level, never below 1: 100 at level 3 gives 12, and at level 9 gives 1. The
// shift is capped at 31 because shifting a 32-bit value by 32 or more is undefined.
int32_t MipSide(int32_t side, int32_t level)
{
    return std::max(1, side >> std::min(level, 31));
}

// Formats whose device textures need sides that are multiples of 4.
bool NeedsBlockAlignedSides(TextureFormat f)
{
    return (f >= 10 && f <= 12) || (f >= 24 && f <= 29) || (f >= 34 && f <= 36) || (f >= 41 && f <= 47);
}

// The desktop core renderer counts here too, so the mip count rule in UploadTexture covers it as
// well.
bool IsOpenGLESRenderer(int renderer)
{
    return renderer == kRendererOpenGLES20 || renderer == kRendererOpenGLES3x || renderer == kRendererOpenGLCore;
}

// The bytes a row-by-row block copy of a compressed level reads or writes;
// 0 for the formats whose data are not rows of blocks (PVRTC, crunched).
uint64_t BlockCopyBytes(int32_t width, int32_t height, TextureFormat f)
{
    // PrepareUploadData takes the 0 as a sign not to copy the level.
    if ((f >= 30 && f <= 33) || f == 28 || f == 29 || f == 60 || f == 61)
        return 0;
    // A non-zero ASTC side is the block side; the other formats reaching this point use blocks of
    // 4. A width of 10 is rounded up to 12 with either 4 or 6 as the side.
    const int32_t astc = ASTCBlockSide(f);
    const int32_t side = astc != 0 ? astc : 4;
    // Some formats' image sizes do not round partial blocks up.
    return CalculateImageSize((width + side - 1) / side * side, (height + side - 1) / side * side, f);
}

// The number of whole levels that fit in an image of imageSize bytes.
int32_t LevelsThatFit(int32_t width, int32_t height, TextureFormat format, int64_t imageSize, int32_t maxLevels)
{
    // Counts up until the next level would no longer fit. With levels of 64, 16 and 4 bytes the
    // running sums are 64, 80 and 84, so an image of 80 bytes gives 2. The result is 0 when even
    // the first level is too big, which is why the caller raises it to 1.
    int32_t levels = 0;
    while (levels < maxLevels && CalculateMipMapsSize(width, height, format, levels + 1) <= uint64_t(imageSize))
        ++levels;
    return levels;
}

// The reference of one level of one image; empty for compressed records.
ImageReference RecordLevel(const SharedTextureData& record, int32_t image, int32_t level)
{
    ImageReference out;
    record.GetImageReference(image, level, out);
    return out;
}

// Finds a level by offset: images lie one after another, GetImageSize bytes each, with the levels
// in order inside. With levels of 64, 16 and 4 bytes in images of 84, image 1 level 1 starts at 84
// + 64 = 148. The available count runs to the end of the whole record and not of the level, so
// callers must compare it with the size they need. Null means the level starts outside the data.
const uint8_t* RecordLevelBytes(const SharedTextureData& record, int32_t image, int32_t level, size_t& available)
{
    available = 0;
    const uint64_t offset = uint64_t(image) * uint64_t(record.GetImageSize()) +
                            CalculateMipMapsSize(record.GetWidth(), record.GetHeight(), record.GetFormat(), level);
    const size_t size = record.GetData().size();
    if (image < 0 || level < 0 || offset >= size)
        return nullptr;
    available = size - size_t(offset);
    return record.GetData().data() + offset;
}
} // namespace

// Draws one image of a record into the destination, at the destination's size and format.
// Uncompressed levels are blitted directly, and compressed ones are decoded into a scratch image
// first. Returns false, leaving the destination as it was, when the level is absent or can't be
// decoded.
bool ExtractTextureDataImage(const SharedTextureData& record, ImageReference& destination, int32_t blitMode,
                             bool chooseLevel, int32_t image)
{
    const TextureFormat format = record.GetFormat();
    int32_t level = 0;
    if (chooseLevel)
    {
        level = ChooseSourceMipLevel(record.GetWidth(), record.GetHeight(), destination.GetWidth(),
                                     destination.GetHeight());
        // The extra property holds the record's mip count, so a small destination can't select a
        // level beyond the last one stored.
        level = std::min(level, std::max(0, record.GetExtraProperty() - 1));
    }
    const int32_t levelWidth = MipSide(record.GetWidth(), level);
    const int32_t levelHeight = MipSide(record.GetHeight(), level);

    if (!IsCompressedTextureFormat(format))
    {
        ImageReference source;
        if (!record.GetImageReference(image, level, source))
            return false;
        BlitImage(destination, source, blitMode);
    }
    else
    {
        size_t available = 0;
        const uint8_t* bytes = RecordLevelBytes(record, image, level, available);
        if (bytes == nullptr)
            return false;
        // Half floats keep the range of BC6H data that 8-bit channels would cut off, so RGBA32 is
        // the fallback where the device lacks the half format.
        const TextureFormat decoded =
            format == kTexFormatBC6H && GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf] ? kTexFormatRGBAHalf
                                                                                                    : kTexFormatRGBA32;
        // Sides are rounded up to a multiple of 4 so that partial edge blocks have room: (10 + 3)
        // & ~3 is 12.
        Image scratch((levelWidth + 3) & ~3, (levelHeight + 3) & ~3, decoded);
        if (DecompressTextureImage(format, decoded, levelWidth, levelHeight, bytes, available, scratch.GetWidth(),
                                   scratch.GetHeight(), scratch.GetImageData()) == 0)
            return false;
        // The reference has the true level size but the scratch image's row stride, which keeps
        // the padding columns and rows out of the blit.
        BlitImage(destination,
                  ImageReference(levelWidth, levelHeight, scratch.GetRowBytes(), decoded, scratch.GetImageData()),
                  blitMode);
    }
    // A plain copy doesn't stretch, so a level smaller than the destination covers just part of
    // it. Repeating the edges from the copied area fills the rest, so that filtering at the border
    // doesn't pick up unrelated pixels.
    if (blitMode == kImageBlitCopy)
        RepeatImageEdges(destination, std::min(levelWidth, destination.GetWidth()),
                         std::min(levelHeight, destination.GetHeight()));
    return true;
}

Texture2D::Texture2D(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The second ID is created up front, although it is used only once a separate unscaled texture
    // is needed. Without a device it stays invalid, which CleanupBeforeDestroy checks for.
    if (GfxDevice* device = GetUncheckedGfxDevice())
        m_UnscaledTexID = device->CreateTextureID();
}

Texture2D::~Texture2D()
{
    // This may run after CleanupBeforeDestroy: the pointer and the uploaded flags are cleared as
    // things are freed, so nothing is released twice.
    ReleaseTextureData();
    DeleteGfxTexture();
}

void Texture2D::CleanupBeforeDestroy()
{
    CancelPendingUpload();
    // The device textures go before the ID is freed, because DeleteGfxTexture still passes
    // m_UnscaledTexID to the device. Resetting the ID at the end keeps a second call from freeing
    // it again.
    DeleteGfxTexture();
    UnregisterTextureID(m_UnscaledTexID);
    if (m_UnscaledTexID.IsValid())
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    Super::CleanupBeforeDestroy();
}

// Chooses between the two upload paths. For a streamed texture BeginAsyncUpload releases the
// record, so the direct upload below serves textures whose pixels are in the object itself.
void Texture2D::AfterLoad(int32_t mode)
{
    if ((mode & kAfterLoadNoUpload) != 0)
        return;
    if (!BeginAsyncUpload() && m_TextureData != nullptr)
        UploadTexture(false);
}

void Texture2D::PrepareAfterLoad()
{
    CreateAsyncUploadRequest(1, 0);
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings = GLTextureSettings();
}

// Checks the size fields that were read before anything is allocated or copied by them. Two shapes
// pass: a fully empty texture with no bytes, or a valid size whose images can hold their levels. A
// byteCount of 0 is accepted for a non-empty texture too, since its pixels may lie in a resource
// file.
bool Texture2D::StoredSizesAgree(uint32_t byteCount)
{
    const TextureFormat f = m_TextureFormat;
    const bool empty = m_Width == 0 && m_Height == 0 && m_CompleteImageSize == 0 && m_ImageCount == 0;
    bool agree = empty && m_MipCount >= 1 && byteCount == 0;
    // The order of the conditions matters: the sides, counts and format are proved valid before
    // they are passed to the size and level functions.
    if (!empty && m_Width > 0 && m_Height > 0 && m_ImageCount >= 0 && m_CompleteImageSize >= 0 && m_MipCount >= 1 &&
        IsValidTextureFormat(f) &&
        m_MipCount <= MipLevelCount(GetGPUTextureSize(m_Width, true, f), GetGPUTextureSize(m_Height, true, f), 1))
    {
        const uint64_t levels = m_MipCount > 1 ? CalculateMipMapsSize(m_Width, m_Height, f, m_MipCount)
                                               : CalculateImageSize(m_Width, m_Height, f);
        // Both factors are non-negative 32-bit values by now, so the 64-bit product can't
        // overflow.
        const uint64_t total = uint64_t(m_CompleteImageSize) * uint64_t(m_ImageCount);
        // Three images of 100 bytes need 300: a byteCount of 300 or more passes, as does 0, but
        // 299 fails. The padding is part of the limit because it is allocated along with the
        // pixels.
        agree = uint64_t(m_CompleteImageSize) >= levels &&
                total + uint64_t(GetTextureFormatPadding(f)) <= kMaxTextureBytes &&
                (byteCount == 0 || byteCount >= total);
    }
    if (agree)
        return true;
    LogReportFormat(
        kLogModeError, GetInstanceID(),
        "Texture '%s' has stored sizes that do not match its pixels (%d x %d, format %d, %d mips, %d images "
        "of %d bytes, %u stored bytes); its pixels are not loaded",
        GetName(), m_Width, m_Height, int(f), m_MipCount, m_ImageCount, m_CompleteImageSize, byteCount);
    // Clearing the fields turns the texture into the empty shape accepted above, so later code
    // sees consistent sizes instead of a partly valid mix.
    m_Width = m_Height = m_CompleteImageSize = m_ImageCount = 0;
    m_GPUWidth = m_GPUHeight = 0;
    SetMipCount(1);
    return false;
}

// Tells whether the resource file is long enough for all images; a texture without pixels passes
// at once. Failure is logged here, so callers need no message of their own.
bool Texture2D::StreamedBytesAvailable() const
{
    const uint64_t total = uint64_t(m_CompleteImageSize) * uint64_t(m_ImageCount);
    if (total == 0)
        return true;
    if (!m_StreamData.path.empty())
    {
        const uint64_t length = GetFileLength(GetAbsolutePath(m_StreamData.path.c_str()).c_str());
        // The offset is checked first so that the subtraction can't wrap, and the total is
        // compared with the remainder so that no sum can overflow. With a length of 1000 and an
        // offset of 900, a total of 200 fails against the 100 bytes left.
        if (m_StreamData.offset <= length && total <= length - m_StreamData.offset)
            return true;
    }
    LogReportFormat(kLogModeError, GetInstanceID(),
                    "Texture '%s' is readable but its %llu bytes of pixels are neither stored nor in its resource "
                    "file '%s'",
                    GetName(), (unsigned long long)total, m_StreamData.path.c_str());
    return false;
}

MemLabel Texture2D::GetDataLabel() const
{
    // Pixel data of a texture created under the cache label stays under that label; every other
    // texture uses the general texture label.
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// Gives up this texture's reference only. The record lives on while an upload or another holder
// still has one, and the cleared pointer makes repeated calls harmless.
void Texture2D::ReleaseTextureData()
{
    if (m_TextureData != nullptr)
        m_TextureData->Release();
    m_TextureData = nullptr;
}

// Creates a filled record whose first reference belongs to the caller, who must release it or pass
// it on.
SharedTextureData* Texture2D::NewRecord(int32_t width, int32_t height, TextureFormat format, int32_t mipCount,
                                        int32_t imageCount) const
{
    const int64_t imageSize = int64_t(CalculateMipMapsSize(width, height, format, mipCount));
    const MemLabel label = GetDataLabel();
    return CORVA_NEW(SharedTextureData, label)(label, width, height, format, imageSize, imageCount, mipCount,
                                               SharedTextureData::kAllocate | SharedTextureData::kFill);
}

// Validates the request and works out the mip count and image size before touching the texture, so
// each false return leaves the current contents in place. The count and size check fails without a
// log entry, unlike the others.
bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount,
                            int32_t mipCount, intptr_t nativeTexture)
{
    // The unsigned conversion rejects negative sides with the same comparison: -1 becomes
    // 4294967295. Zero is allowed, and UploadTexture later skips such a texture.
    if (uint32_t(width) > uint32_t(kMaxTextureSide) || uint32_t(height) > uint32_t(kMaxTextureSide))
    {
        LogReport(kLogModeError, "Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogReport(kLogModeError, "TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    if (format >= kTexFormatRHalf && format <= kTexFormatRGB9e5Float &&
        !GetGraphicsCaps().supportsTextureFormat[format])
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "TextureFormat %d is not supported on this platform",
                        int(format));
        return false;
    }

    const bool mips = (flags & kTexture2DMipMaps) != 0;
    // A count of -1 asks for the full chain of the device size when the mip flag is set, and for a
    // single level otherwise.
    if (mipCount == -1)
        mipCount =
            mips ? MipLevelCount(GetGPUTextureSize(width, true, format), GetGPUTextureSize(height, true, format), 1)
                 : 1;
    uint64_t imageSize =
        mips ? CalculateMipMapsSize(width, height, format, mipCount) : CalculateImageSize(width, height, format);
    // The record must hold every level the texture will hand out.
    const int32_t fullChain =
        MipLevelCount(GetGPUTextureSize(width, mips, format), GetGPUTextureSize(height, mips, format), 1);
    // Without the mip flag the size above covers only level 0, yet InitTextureInternal still
    // accepts an explicit count that fits the full chain. Growing the size here keeps those levels
    // inside the record.
    if (mipCount > 1 && fullChain >= mipCount)
        imageSize = std::max(imageSize, CalculateMipMapsSize(width, height, format, mipCount));

    // Checked in 64 bits before the size is narrowed to int32_t below; a larger value would be cut
    // off and give a record too small for its pixels.
    if (imageCount < 1 || imageSize * uint64_t(imageCount) > kMaxTextureBytes ||
        imageSize * uint64_t(imageCount) + uint64_t(GetTextureFormatPadding(format)) > kMaxTextureBytes)
        return false;

    // The main ID now stands for a texture made elsewhere. The flag tells InitTextureInternal to
    // create no CPU record and DeleteGfxTexture to unregister the native texture later.
    if (nativeTexture != 0)
    {
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        flags |= kTexture2DExternalNative;
    }
    InitTextureInternal(width, height, format, int32_t(imageSize), flags, imageCount, mipCount);
    return true;
}

// Replaces the whole state of the texture without validating it; InitTexture has checked the
// arguments by then. An external native texture ends up with no record, so code reading
// m_TextureData must allow for null.
void Texture2D::InitTextureInternal(int32_t width, int32_t height, TextureFormat format, int32_t imageSize,
                                    uint32_t flags, int32_t imageCount, int32_t mipCount)
{
    ReleaseTextureData();
    if ((flags & kTexture2DKeepDeviceTexture) == 0)
        DeleteGfxTexture();

    // Assigned only after DeleteGfxTexture, which reads the previous flags to tell whether a
    // native texture was registered.
    m_InitFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = imageSize;
    m_ImageCount = imageCount;
    const bool mips = (flags & kTexture2DMipMaps) != 0;
    // The device size can differ from the stored size, and comparing the two later decides whether
    // a second texture is needed.
    m_GPUWidth = GetGPUTextureSize(width, mips, format);
    m_GPUHeight = GetGPUTextureSize(height, mips, format);

    const int32_t fullChain = MipLevelCount(m_GPUWidth, m_GPUHeight, 1);
    // A count outside the chain falls back to 1 and isn't clamped to the longest chain: for 8 x 8,
    // with 4 levels at most, asking for 5 gives 1.
    SetMipCount(mipCount > 0 && fullChain >= mipCount ? mipCount : 1);

    if ((flags & kTexture2DExternalNative) == 0)
    {
        const MemLabel label = GetDataLabel();
        const uint32_t options =
            SharedTextureData::kAllocate | ((flags & kTexture2DDontFill) != 0 ? 0u : SharedTextureData::kFill);
        m_TextureData = CORVA_NEW(SharedTextureData, label)(label, width, height, format, imageSize, imageCount,
                                                            m_MipCount, options);
    }

    // A zero side gets a texel size of 1 to avoid dividing by zero.
    SetTexelSize(m_GPUWidth > 0 ? 1.0f / float(m_GPUWidth) : 1.0f, m_GPUHeight > 0 ? 1.0f / float(m_GPUHeight) : 1.0f);
    m_PowerOfTwo = IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height);
}

// Copy on write: a record that others still reference, such as one being uploaded, is replaced by
// a private copy before pixels change. Pointers and image references taken before this call may
// belong to the old record, so callers fetch them afterwards.
void Texture2D::UnshareTextureData()
{
    if (m_TextureData == nullptr || m_TextureData->IsUniquelyOwned())
        return;
    const SharedTextureData& shared = *m_TextureData;
    const MemLabel label = shared.GetMemoryLabel();
    const uint32_t options = shared.GetData().empty() ? 0u : SharedTextureData::kAllocate;
    SharedTextureData* copy = CORVA_NEW(SharedTextureData, label)(
        label, shared.GetWidth(), shared.GetHeight(), shared.GetFormat(), shared.GetImageSize(), shared.GetImageCount(),
        shared.GetExtraProperty(), options);
    // The smaller of the two sizes bounds the copy, whatever padding either buffer has.
    if (!shared.GetData().empty())
        std::memcpy(copy->GetDataPtr(), shared.GetData().data(),
                    std::min(copy->GetData().size(), shared.GetData().size()));
    // The old record is released last because the copy above reads from it, and this may be its
    // final reference.
    m_TextureData->Release();
    m_TextureData = copy;
}

// Chooses the records for the main and the second device texture. The caller receives one
// reference in each output and must give up both, even when they are the same record. Stored
// pixels are used directly if the device takes their size; otherwise a stretched copy becomes the
// main record and a padded copy the second. With the padded-only usage the padded copy is the main
// record and the stored data the second.
void Texture2D::PrepareUploadData(SharedTextureData*& main, SharedTextureData*& second)
{
    SharedTextureData& data = *m_TextureData;
    const TextureFormat f = data.GetFormat();
    // For a format that needs whole blocks, 64 x 32 is aligned and 66 x 32 is not, because 66 & 3
    // is 2.
    const bool aligned = !NeedsBlockAlignedSides(f) || ((data.GetWidth() & 3) == 0 && (data.GetHeight() & 3) == 0);
    if (aligned && (m_PowerOfTwo || IsNPOTSupported()))
    {
        // Two references, one for each output, since UploadTexture releases main and second
        // separately.
        data.AddRef();
        data.AddRef();
        main = second = &data;
        SetTexelSize(1.0f / float(data.GetWidth()), 1.0f / float(data.GetHeight()));
        return;
    }

    const bool paddedOnly = m_LightmapFormat == kPaddedOnlyUsage;
    // The new records have room for the full chain of the device size, but only the levels the
    // texture claims are filled. Any levels beyond those keep the initial fill.
    const int32_t recordMips = HasMipMap() ? MipLevelCount(m_GPUWidth, m_GPUHeight, 1) : 1;
    const int32_t filledMips = std::min(m_MipCount, recordMips);
    SharedTextureData* scaled = nullptr;
    // Rescaling works on decoded pixels, so the stretched copy of a compressed texture is stored
    // as RGBA32. The padded copy keeps the original format because its blocks are moved unchanged.
    if (!paddedOnly)
        scaled = NewRecord(m_GPUWidth, m_GPUHeight, IsCompressedTextureFormat(f) ? kTexFormatRGBA32 : f, recordMips,
                           data.GetImageCount());
    SharedTextureData* padded = NewRecord(m_GPUWidth, m_GPUHeight, f, recordMips, data.GetImageCount());

    for (int32_t image = 0; image < data.GetImageCount(); ++image)
    {
        for (int32_t level = 0; level < filledMips; ++level)
        {
            if (scaled != nullptr)
            {
                ImageReference target = RecordLevel(*scaled, image, level);
                ExtractTextureDataImage(data, target, kImageBlitBilinear, true, image);
            }
            if (!IsCompressedTextureFormat(f))
            {
                ImageReference target = RecordLevel(*padded, image, level);
                ExtractTextureDataImage(data, target, kImageBlitCopy, true, image);
                continue;
            }
            // Compressed: whole blocks of the best-fitting source level.
            const int32_t width = MipSide(m_GPUWidth, level);
            const int32_t height = MipSide(m_GPUHeight, level);
            int32_t source = ChooseSourceMipLevel(data.GetWidth(), data.GetHeight(), width, height);
            source = std::min(source, std::max(0, data.GetExtraProperty() - 1));
            size_t available = 0;
            const uint8_t* from = RecordLevelBytes(data, image, source, available);
            size_t room = 0;
            uint8_t* to = const_cast<uint8_t*>(RecordLevelBytes(*padded, image, level, room));
            const int32_t sourceWidth = MipSide(data.GetWidth(), source);
            const int32_t sourceHeight = MipSide(data.GetHeight(), source);
            const uint64_t sourceBlocks = BlockCopyBytes(sourceWidth, sourceHeight, f);
            // The source and target are both measured before the raw copy. If a check fails, or
            // the format isn't laid out in rows of blocks, the level keeps the fill NewRecord gave
            // it.
            if (from != nullptr && to != nullptr && sourceBlocks != 0 && available >= sourceBlocks &&
                room >= BlockCopyBytes(width, height, f))
                CopyCompressedImagePadded(f, from, sourceWidth, sourceHeight, to, width, height, false);
        }
    }

    if (paddedOnly)
    {
        // The extra reference lets the caller release second in the same way as in the other
        // cases.
        data.AddRef();
        main = padded;
        second = &data;
        return;
    }
    main = scaled;
    second = padded;
}

// Sends the CPU record to the device under one or two IDs and applies the sampler settings to
// each. A zero-sized texture or an absent device ends the call quietly, with the record kept.
// After a completed upload a texture that isn't readable loses its record, so later pixel access
// fails.
void Texture2D::UploadTexture(bool /*flag*/)
{
    if (m_TextureData == nullptr)
    {
        LogReport(kLogModeError, "No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_TextureData->GetWidth() == 0 || m_TextureData->GetHeight() == 0)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;

    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    SharedTextureData* main = nullptr;
    SharedTextureData* second = nullptr;
    PrepareUploadData(main, second);

    if (m_LightmapFormat == kPaddedOnlyUsage)
    {
        // For this usage the padded record is what the device gets, so its size becomes the device
        // size and the texel size follows.
        m_GPUWidth = main->GetWidth();
        m_GPUHeight = main->GetHeight();
        SetTexelSize(1.0f / float(m_GPUWidth), 1.0f / float(m_GPUHeight));
    }

    int32_t mipCount = m_MipCount;
    // On these renderers, without texture storage, the count is taken from the full chain of the
    // device size and not from the stored count, then limited to the levels the record really has.
    if (IsOpenGLESRenderer(device->GetRenderer()) && !GetGraphicsCaps().gles.hasTextureStorage)
    {
        mipCount = HasMipMap() ? MipLevelCount(m_GPUWidth, m_GPUHeight, 1) : 1;
        // Never more levels than the record holds.
        mipCount = std::max(1, std::min(mipCount, LevelsThatFit(main->GetWidth(), main->GetHeight(), main->GetFormat(),
                                                                main->GetImageSize(), 32)));
    }

    const int32_t colorSpace = GetActiveTextureColorSpace();
    const int32_t masterLimit = GetMasterTextureLimit();
    // Upload, registration and sampler settings belong together for each ID. The mip flag and the
    // power-of-two test come from the record being sent, because the two records can differ in
    // size and level count.
    auto uploadRecord = [&](TextureID id, SharedTextureData& record, uint32_t uploadFlags)
    {
        UploadTextureData(id, record, mipCount, uploadFlags, m_LightmapFormat, colorSpace, masterLimit);
        RegisterTextureID(id, this);
        const bool npot = !IsPowerOfTwoSide(record.GetWidth()) || !IsPowerOfTwoSide(record.GetHeight());
        ApplyTextureSettings(m_TextureSettings, *device, id, GetDimension(), record.GetExtraProperty() > 1, colorSpace,
                             GetShadowSamplingMode(), npot);
    };

    uploadRecord(m_TexID, *main, m_IsReadable ? 3u : 1u);
    m_TextureUploaded = true;
    // The reference from PrepareUploadData is given up through the device here, while a second
    // record that isn't uploaded is released directly below.
    device->ReleaseSharedTextureData(main);

    // Equal stored and device sizes mean the main texture already shows the pixels unscaled, so a
    // second one would add nothing.
    if ((m_TextureData->GetWidth() == m_GPUWidth && m_TextureData->GetHeight() == m_GPUHeight) ||
        m_LightmapFormat == kPaddedOnlyUsage)
    {
        second->Release();
    }
    else
    {
        // Set before the next line on purpose: GetUnscaledTextureID returns the main ID while this
        // is false, and the second upload would then replace the main texture.
        m_UnscaledTextureUploaded = true;
        uploadRecord(GetUnscaledTextureID(), *second, 1u);
        device->ReleaseSharedTextureData(second);
    }

    device->SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseTextureData();
}

// Passes a record without data on as a null pixel pointer.
void Texture2D::UploadTextureData(TextureID texture, SharedTextureData& record, int32_t mipCount, uint32_t uploadFlags,
                                  int32_t usage, int32_t colorSpace, int32_t masterLimit)
{
    UploadTextureData(texture, record.GetData().empty() ? nullptr : record.GetData().data(),
                      uint64_t(record.GetImageSize()), record.GetWidth(), record.GetHeight(), record.GetFormat(),
                      mipCount, uploadFlags, usage, colorSpace, masterLimit);
}

// Uploads a chain after leaving out its top levels. First the master limit is applied, with its
// floor of 8 pixels a side, then the device's maximum size without that floor. At least one level
// always stays.
void Texture2D::UploadTextureData(TextureID texture, const uint8_t* pixels, uint64_t imageSize, int32_t width,
                                  int32_t height, TextureFormat format, int32_t mipCount, uint32_t uploadFlags,
                                  int32_t usage, int32_t colorSpace, int32_t masterLimit)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    uint64_t skippedBytes = 0;
    int32_t skipped = 0;

    // The levels dropped for the master limit leave at least 8 pixels a side.
    const int32_t limit = std::min(masterLimit, mipCount - 1);
    // Takes the largest drop allowed. For 64 x 16 with a limit of 3, dropping three levels gives 8
    // x 2 and dropping two gives 16 x 4, both too small; one gives 32 x 8, so one is dropped.
    int32_t drop = 0;
    for (int32_t n = limit; n > 0; --n)
        if ((width >> n) >= kSkipFloor && (height >> n) >= kSkipFloor)
        {
            drop = n;
            break;
        }
    auto skipLevel = [&]
    {
        // The size is added before the sides are halved, so it is that of the level being left
        // out.
        skippedBytes += CalculateImageSize(width, height, format);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++skipped;
    };
    for (int32_t i = 0; i < drop; ++i)
        skipLevel();
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
        skipLevel();

    if (width > maxSize || height > maxSize)
    {
        device->UploadTexture2D(texture, kTexDim2D, kTooLargePixel, int(sizeof(kTooLargePixel)), 1, 1,
                                int(GraphicsFormatForTexture(kTexFormatARGB32, colorSpace)), 1, uploadFlags, usage);
        return;
    }
    // The guard keeps the unsigned subtraction from wrapping when the levels left out are larger
    // than the image. A null pixel pointer is passed on without adding the offset.
    const uint64_t remaining = imageSize > skippedBytes ? imageSize - skippedBytes : 0;
    const uint8_t* data = pixels == nullptr ? nullptr : pixels + skippedBytes;
    device->UploadTexture2D(texture, kTexDim2D, data, int(remaining), width, height,
                            int(GraphicsFormatForTexture(format, colorSpace)), mipCount - skipped, uploadFlags, usage);
}

void Texture2D::ApplySettings()
{
    // The filter is limited to what the format supports before the base class sends the settings,
    // and the second texture below then gets the same limited value.
    ClampFilteringToCaps(m_TextureSettings.m_FilterMode, GetTextureFormat());
    Super::ApplySettings();
    if (!m_UnscaledTextureUploaded)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    const bool npot = !IsPowerOfTwoSide(GetGPUWidth()) || !IsPowerOfTwoSide(GetGPUHeight());
    ApplyTextureSettings(m_TextureSettings, *device, GetUnscaledTextureID(), GetDimension(), HasMipMap(),
                         GetActiveTextureColorSpace(), GetShadowSamplingMode(), npot);
}

// Falls back to the main ID until a separate unscaled texture has been uploaded or requested.
TextureID Texture2D::GetUnscaledTextureID() const
{
    return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID;
}

// When a second texture exists the texel size follows the stored size and not the rescaled one:
// 100 x 50 gives 0.01 and 0.02.
Vector2f Texture2D::GetTexelSize() const
{
    if (m_UnscaledTextureUploaded && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    return Vector2f(m_TexelSizeX, m_TexelSizeY);
}

// Support has three levels: 0 means none, 1 means textures without mips, and 2 includes mip
// chains. At level 1 compressed formats are refused as well when the device rounds sizes to powers
// of two.
bool Texture2D::IsNPOTSupported() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npot == 0)
        return false;
    if (caps.npot == 1 && caps.roundTextureSizesToPowerOfTwo && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasMipMap() ? caps.npot == 2 : caps.npot >= 1;
}

bool Texture2D::CanRestoreData() const
{
    // Apply sets this flag when it gives up the CPU pixels; the device then holds the only copy.
    if (m_KeepOnDevice)
        return false;
    if (m_TextureData != nullptr || m_IsReadable)
        return true;
    return CanReloadFromFile();
}

// Describes the streamed pixels for the upload manager and, if they need converting, the copies to
// make. It mirrors PrepareUploadData and UploadTexture without having the pixels at hand. The
// texture's own state is updated here too, before the upload has taken place.
void Texture2D::FillUploadRequest(AsyncUploadRequest& command, int32_t skip)
{
    const TextureFormat format = m_TextureFormat;
    int32_t width = m_Width;
    int32_t height = m_Height;
    int32_t mipCount = m_MipCount;
    uint64_t offset = m_StreamData.offset;
    // Skipped levels are not read at all; only a single image is contiguous
    // past them.
    if (skip != 0 && GetDimension() != kTexDimCUBE && m_ImageCount == 1)
    {
        // The same choice as in UploadTextureData, but made before reading. At 4 bytes a pixel,
        // dropping one level of 256 x 256 moves the offset on by 262144 bytes and leaves 128 x 128
        // to read.
        const int32_t limit = std::min(GetMasterTextureLimit(), mipCount - 1);
        for (int32_t n = limit; n > 0; --n)
            if ((width >> n) >= kSkipFloor && (height >> n) >= kSkipFloor)
            {
                for (int32_t i = 0; i < n; ++i)
                {
                    offset += CalculateImageSize(width, height, format);
                    width = std::max(1, width / 2);
                    height = std::max(1, height / 2);
                }
                mipCount -= n;
                break;
            }
    }
    command.width = width;
    command.height = height;
    // Replaces just the low 8 bits, which hold the mip count, and keeps the fields packed above
    // them. The clamp stops a large count from spilling into the anisotropy bits.
    command.description = (command.description & ~0xFFu) | uint32_t(std::clamp(mipCount, 0, 255));
    command.format = int32_t(format);
    command.filePath = GetAbsolutePath(m_StreamData.path.c_str());
    command.fileOffset = offset;
    // Computed from the reduced sides and count, so the read starts at the moved offset and covers
    // exactly the remaining levels.
    command.imageSize =
        HasMipMap() ? CalculateMipMapsSize(width, height, format, mipCount) : CalculateImageSize(width, height, format);
    command.dataSize = command.imageSize;
    command.imageCount = std::max(m_ImageCount, 0);
    command.uploadOptions = 1;
    if (HasMipMap())
        command.flags |= kAsyncUploadHasMipMaps;

    // Tested on the sides left after skipping: a 20 x 20 block format is aligned, but after one
    // dropped level it is 10 x 10 and needs conversion.
    const bool aligned = !NeedsBlockAlignedSides(format) || ((width & 3) == 0 && (height & 3) == 0);
    if (aligned && (m_PowerOfTwo || IsNPOTSupported()))
    {
        SetTexelSize(1.0f / float(std::max(width, 1)), 1.0f / float(std::max(height, 1)));
        // Marked as uploaded when the request is filled, so that DeleteGfxTexture also cleans up
        // the ID of an upload still on its way.
        m_TextureUploaded = true;
        return;
    }
    command.flags |= kAsyncUploadNeedsConversion;
    const bool mips = HasMipMap();
    // The sides come from the stored format even when the copy is in RGBA32, so both targets have
    // the same dimensions and level count and differ only in format and byte size.
    auto target = [&](TextureFormat f)
    {
        AsyncUploadTarget t;
        t.format = int32_t(f);
        t.width = GetGPUTextureSize(width, mips, format);
        t.height = GetGPUTextureSize(height, mips, format);
        t.mipCount = mips ? MipLevelCount(t.width, t.height, 1) : 1;
        t.imageSize = CalculateMipMapsSize(t.width, t.height, f, t.mipCount);
        t.imageCount = command.imageCount;
        return t;
    };
    command.mainTarget = target(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    command.secondTarget = target(format);
    if (m_LightmapFormat == kPaddedOnlyUsage)
    {
        m_GPUWidth = command.mainTarget.width;
        m_GPUHeight = command.mainTarget.height;
        SetTexelSize(1.0f / float(m_GPUWidth), 1.0f / float(m_GPUHeight));
    }
    else if (width != command.secondTarget.width || height != command.secondTarget.height)
    {
        // The padded copy is requested only if its size differs from the stored one. Setting the
        // member flag makes GetUnscaledTextureID and GetTexelSize switch to the second texture at
        // once.
        command.flags |= kAsyncUploadPaddedCopy;
        m_UnscaledTextureUploaded = true;
        command.secondTextureID = m_UnscaledTexID;
    }
    m_TextureUploaded = true;
}

// Returns false for pixels stored in the object, which sends AfterLoad to the direct upload. The
// second ID is registered when the sizes differ, because the request may fill that texture too.
// The record of a streamed texture is released whichever result the base class gives.
bool Texture2D::BeginAsyncUpload()
{
    if (m_StreamData.path.empty())
        return false;
    if ((m_Width != m_GPUWidth || m_Height != m_GPUHeight) && m_LightmapFormat != kPaddedOnlyUsage)
        RegisterTextureID(m_UnscaledTexID, this);
    const bool result = Super::BeginAsyncUpload();
    ReleaseTextureData();
    return result;
}

// Each uploaded flag is cleared with its deletion, so repeated calls delete nothing twice. The IDs
// themselves stay allocated and can be uploaded to again.
void Texture2D::DeleteGfxTexture()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    if ((m_InitFlags & kTexture2DExternalNative) != 0 && m_TexID.IsValid())
        device->UnregisterNativeTexture(m_TexID);
    if (m_TextureUploaded)
    {
        device->DeleteTexture(m_TexID);
        m_TextureUploaded = false;
    }
    if (m_UnscaledTextureUploaded)
    {
        device->DeleteTexture(m_UnscaledTexID);
        m_UnscaledTextureUploaded = false;
    }
}

void Texture2D::UnloadFromGPU(bool forceUnloadAll)
{
    if (m_KeepOnDevice && !forceUnloadAll)
        return;
    DeleteGfxTexture();
}

void Texture2D::ReloadToGPU()
{
    if (m_KeepOnDevice)
        return;
    // ReloadFromDisk declines a texture that is readable or still has its record; such a texture
    // is uploaded again from memory.
    if (!ReloadFromDisk(m_TextureData, m_IsReadable))
        UploadTexture(false);
}

bool Texture2D::ExtractImage(ImageReference& destination, int32_t blitMode, int32_t chooseLevel, int32_t image)
{
    if (m_TextureData == nullptr)
    {
        LogReport(kLogModeError, "Texture is not accessible.", GetInstanceID());
        return false;
    }
    return ExtractTextureDataImage(*m_TextureData, destination, blitMode, chooseLevel != 0, image);
}

void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

// Recomputes the lower levels of every image from its level 0, in the CPU record only. Nothing
// happens for a texture without mips or without a record, and compressed formats are refused with
// an error.
void Texture2D::RebuildMipMap()
{
    if ((m_InitFlags & kTexture2DMipMaps) == 0 && !HasMipMap())
        return;
    if (m_TextureData == nullptr)
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        LogReport(kLogModeError, "Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Must come before the references below are taken, because the levels are written in place and
    // the record may be replaced here.
    UnshareTextureData();
    SharedTextureData& data = *m_TextureData;
    const TextureFormat format = data.GetFormat();
    const int32_t width = data.GetWidth();
    const int32_t height = data.GetHeight();
    const uint64_t imageSize = uint64_t(data.GetImageSize());
    const uint64_t fullChain = CalculateMipMapsSize(width, height, format);
    for (int32_t image = 0; image < data.GetImageCount(); ++image)
    {
        const uint64_t offset = uint64_t(image) * imageSize;
        // An image that isn't stored in full ends the loop, since the ones after it start even
        // further on.
        if (offset + imageSize > data.GetData().size())
            break;
        uint8_t* bytes = data.GetDataPtr() + offset;
        if (imageSize >= fullChain)
        {
            CreateMipMap(bytes, width, height, 1, format);
            continue;
        }
        // A record with fewer levels than the full chain: build the chain
        // aside and keep the levels the record holds.
        dynamic_array<uint8_t> scratch(kMemTempAlloc);
        // CreateMipMap writes the whole chain, which in place would run into the next image. For 4
        // x 4 at 4 bytes a pixel, a record of two levels has 80 bytes while the chain takes 84, so
        // the last 4 are left behind in the scratch buffer.
        scratch.resize(size_t(fullChain) + size_t(GetTextureFormatPadding(format)));
        std::memcpy(scratch.data(), bytes, size_t(imageSize));
        CreateMipMap(scratch.data(), width, height, 1, format);
        std::memcpy(bytes, scratch.data(), size_t(imageSize));
    }
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        // Cleared before the upload, so UploadTexture drops the record in this same call. The mip
        // rebuild still has its pixels because it runs ahead of the upload. From then on the
        // texture is kept on the device, as no CPU copy remains.
        m_IsReadable = false;
        m_KeepOnDevice = true;
    }
    // Compressed textures bypass the rebuild, which would only log an error for them.
    if (IsCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

bool Texture2D::GetImageReference(ImageReference& out, int32_t image, int32_t mip)
{
    if (m_TextureData == nullptr)
        return false;
    // The reference allows writing, so the record must be private first. It points into the
    // record's memory and goes stale once the record is replaced or released, for instance by
    // uploading a texture that isn't readable.
    UnshareTextureData();
    return m_TextureData->GetImageReference(image, mip, out);
}

// Accepts a record with non-zero sides; otherwise it reports which of three causes applies: zero
// sides, missing data, or a texture that isn't readable. The message is logged once, so a script
// polling each frame doesn't flood the console.
bool Texture2D::CheckPixelAccess() const
{
    if (m_TextureData != nullptr && m_TextureData->GetWidth() != 0 && m_TextureData->GetHeight() != 0)
        return true;
    char message[512];
    if (m_TextureData != nullptr)
        std::snprintf(message, sizeof(message), "Texture '%s' is degenerate (dimensions %dx%d)", GetName(),
                      m_TextureData->GetWidth(), m_TextureData->GetHeight());
    else if (m_IsReadable)
        std::snprintf(message, sizeof(message), "Texture '%s' has no data", GetName());
    else
        std::snprintf(message, sizeof(message),
                      "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can "
                      "make the texture readable in the Texture Import Settings.",
                      GetName());
    ReportLogEntryOnce(message, kLogModeError, GetInstanceID());
    return false;
}

// The common gate of the block-wise pixel functions: checks access, mip and image, and returns the
// start of the level or null after logging. With write set the record is made private first, so
// the pointer belongs to the record that will be uploaded.
uint8_t* Texture2D::PixelLevel(int32_t mip, int32_t image, const char* caller, bool write)
{
    if (!CheckPixelAccess())
        return nullptr;
    if (mip < 0 || mip >= m_MipCount)
    {
        LogReport(kLogModeError, "Invalid mip level", GetInstanceID());
        return nullptr;
    }
    const int32_t count = m_TextureData->GetImageCount();
    if (image < 0 || image >= count)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "%s called on an undefined image (valid values are 0 - %d",
                        caller, count - 1);
        return nullptr;
    }
    if (write)
        UnshareTextureData();
    size_t available = 0;
    const uint8_t* bytes = RecordLevelBytes(*m_TextureData, image, mip, available);
    const uint64_t need = CalculateImageSize(MipSide(m_TextureData->GetWidth(), mip),
                                             MipSide(m_TextureData->GetHeight(), mip), m_TextureData->GetFormat());
    // A level can be within the mip count and still be missing or cut short in the data, so its
    // full size is compared with the bytes that are left.
    if (bytes == nullptr || available < need)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "Texture '%s' holds no pixel data for mip level %d", GetName(),
                        mip);
        return nullptr;
    }
    return const_cast<uint8_t*>(bytes);
}

// An empty block succeeds before any access check, even on a texture that isn't readable. The new
// colours stay in the CPU record until Apply or another upload sends them.
bool Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t colorCount,
                          const ColorRGBAf* colors, int32_t mip, int32_t image)
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    uint8_t* level = PixelLevel(mip, image, "SetPixels", true);
    // The order of the operands matters: m_TextureData is known to be non-null only after
    // PixelLevel has returned a level.
    return level != nullptr &&
           SetPixelsToImage(level, MipSide(m_TextureData->GetWidth(), mip), MipSide(m_TextureData->GetHeight(), mip),
                            m_TextureData->GetFormat(), x, y, blockWidth, blockHeight, colorCount, colors);
}

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, int32_t image,
                          ColorRGBAf* colors)
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    const uint8_t* level = PixelLevel(mip, image, "GetPixels", false);
    return level != nullptr &&
           GetPixelsFromImage(level, MipSide(m_TextureData->GetWidth(), mip), MipSide(m_TextureData->GetHeight(), mip),
                              m_TextureData->GetFormat(), x, y, blockWidth, blockHeight, colors);
}

bool Texture2D::GetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, int32_t image,
                            ColorRGBA32* colors)
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    const uint8_t* level = PixelLevel(mip, image, "GetPixels", false);
    return level != nullptr && GetPixels32FromImage(level, MipSide(m_TextureData->GetWidth(), mip),
                                                    MipSide(m_TextureData->GetHeight(), mip),
                                                    m_TextureData->GetFormat(), x, y, blockWidth, blockHeight, colors);
}

namespace
{
bool IsDecompressibleFormat(TextureFormat f)
{
    return (f >= 10 && f <= 12) || (f >= 24 && f <= 36) || (f >= 41 && f <= 59);
}

void ReportShortPixelBuffer(int32_t capacity, int32_t width, int32_t height, int32_t instanceID)
{
    LogReportFormat(kLogModeError, instanceID,
                    "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", capacity, width,
                    height);
}
} // namespace

// Copies a whole level of image 0 into the caller's buffer as RGBA32, without making the record
// private since it only reads. The capacity is counted in pixels, not bytes. Missing data, a null
// buffer and formats that can't be decoded return false without a message.
bool Texture2D::GetPixels32(int32_t mip, ColorRGBA32* destination, int32_t capacity) const
{
    const SharedTextureData* record = m_TextureData;
    if (record == nullptr || record->GetData().empty() || destination == nullptr || mip < 0)
        return false;
    const int32_t width = record->GetWidth();
    const int32_t height = record->GetHeight();
    if (width <= 0 || height <= 0)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "GetPixels32 called on a degenerate image (dimensions %dx%d)",
                        width, height);
        return false;
    }
    const TextureFormat format = record->GetFormat();
    if (!IsCompressedTextureFormat(format))
    {
        ImageReference level;
        if (!record->GetImageReference(0, mip, level))
            return false;
        const int32_t w = level.GetWidth();
        const int32_t h = level.GetHeight();
        // Multiplied in 64 bits so that large sides can't overflow and slip under the capacity.
        if (int64_t(capacity) < int64_t(w) * h)
        {
            ReportShortPixelBuffer(capacity, w, h, GetInstanceID());
            return false;
        }
        ImageReference target(w, h, w * 4, kTexFormatRGBA32, destination);
        BlitImage(target, level, kImageBlitCopy);
        return true;
    }
    if (!IsDecompressibleFormat(format))
        return false;
    const int32_t block = std::max(1, GetTextureFormatBlockSize(format));
    // A compressed level takes up at least one block: 16 wide at mip 3 would be 2, but with blocks
    // of 4 it counts as 4. The caller's buffer must have room for that larger size.
    const int32_t w = std::max(width >> std::min(mip, 31), block);
    const int32_t h = std::max(height >> std::min(mip, 31), block);
    if (int64_t(capacity) < int64_t(w) * h)
    {
        ReportShortPixelBuffer(capacity, w, h, GetInstanceID());
        return false;
    }
    size_t available = 0;
    const uint8_t* bytes = RecordLevelBytes(*record, 0, mip, available);
    if (bytes == nullptr)
        return false;
    if (w % block == 0 && h % block == 0)
        return DecompressTextureImage(format, kTexFormatRGBA32, w, h, bytes, available, w, h, destination) != 0;
    // Decoding needs room for whole blocks: a width of 10 with blocks of 4 becomes 12. The scratch
    // image takes the extra columns, and the blit below copies just the 10 that fit the caller's
    // rows.
    const int32_t paddedW = (w + block - 1) / block * block;
    const int32_t paddedH = (h + block - 1) / block * block;
    Image scratch(paddedW, paddedH, kTexFormatRGBA32);
    if (DecompressTextureImage(format, kTexFormatRGBA32, w, h, bytes, available, paddedW, paddedH,
                               scratch.GetImageData()) == 0)
        return false;
    ImageReference target(w, h, w * 4, kTexFormatRGBA32, destination);
    BlitImage(target, ImageReference(w, h, scratch.GetRowBytes(), kTexFormatRGBA32, scratch.GetImageData()),
              kImageBlitCopy);
    return true;
}

// Replaces a whole level of image 0, converting from RGBA32 to the texture's format. The colour
// count must match the level exactly, so a larger array is refused too. Only the CPU record
// changes.
void Texture2D::SetPixels32(int32_t mip, const ColorRGBA32* colors, int32_t colorCount)
{
    ImageReference level;
    if (!GetImageReference(level, 0, mip))
        return;
    if (colors == nullptr || int64_t(colorCount) != int64_t(level.GetWidth()) * level.GetHeight())
    {
        LogReport(kLogModeError, "SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    BlitImage(level,
              ImageReference(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                             const_cast<ColorRGBA32*>(colors)),
              kImageBlitCopy);
}

// Reads a rectangle of the active render target into level 0 of one image. The pixels land in the
// CPU record, so an upload is still needed for the device texture to show them.
void Texture2D::ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX,
                           int32_t destY, bool flipped, bool recalculateMipMaps)
{
    const int32_t id = GetInstanceID();
    if (destX < 0 || destY < 0 || destX >= GetDataWidth() || destY >= GetDataHeight())
    {
        LogReport(kLogModeError, "Trying to read pixels out of bounds", id);
        return;
    }
    if (width < 0 || height < 0)
    {
        LogReport(kLogModeError, "Negative read pixels rectangle width|height", id);
        return;
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // This only warns; the read still goes on.
    if (!device->IsInsideFrame() && device->IsActiveRenderTargetBackBuffer())
        LogReport(kLogModeError,
                  "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", id);
    const int32_t imageCount = m_TextureData != nullptr ? m_TextureData->GetImageCount() : 0;
    if (image < 0 || image >= imageCount)
    {
        LogReportFormat(kLogModeError, id, "ReadPixels called on undefined image %d (valid values are 0 - %d", image,
                        imageCount - 1);
        return;
    }
    if (!::IsValidReadPixelsFormat(GetTextureFormat(), device->GetRenderer()))
    {
        LogReport(kLogModeError,
                  "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or "
                  "RGBAHalf",
                  id);
        return;
    }
    ImageReference target;
    if (!GetImageReference(target, image, 0))
    {
        LogReport(kLogModeError, "Unable to retrieve image reference", id);
        return;
    }
    // A rectangle starting left of or below the target loses that part; one
    // lying wholly outside reads nothing.
    if (x < 0)
        width += x;
    // Starting at -5 with a height of 20 leaves 15 rows, read from 0 because of the max in the
    // readback call. The destination corner doesn't move, so the remaining pixels still begin at
    // destX, destY.
    if (y < 0)
        height += y;
    // Also cut to the space right of and above the destination corner: in a texture 64 wide, destX
    // 60 leaves at most 4 columns. The outer max turns a rectangle that became negative into an
    // empty one.
    width = std::max(0, std::min(width, GetDataWidth() - destX));
    height = std::max(0, std::min(height, GetDataHeight() - destY));
    if (width == 0 || height == 0)
        return;
    device->ReadbackImage(target, std::max(x, 0), std::max(y, 0), width, height, destX, destY);
    // Flips just the rectangle that was read; the rest of the image keeps its orientation.
    if (flipped)
        target.ClipImage(destX, destY, width, height).FlipImageY();
    if (recalculateMipMaps && ((m_InitFlags & kTexture2DMipMaps) != 0 || HasMipMap()))
        RebuildMipMap();
}
