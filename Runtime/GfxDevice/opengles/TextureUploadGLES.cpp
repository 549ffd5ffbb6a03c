/*
 * Checks, converts and uploads texture data, either a whole texture with its faces and levels or a
 * rectangle of one level. Sizes, formats and byte counts are tested first, so a refused request
 * returns false without touching GL or the texture's record. Formats that cannot be sampled are
 * converted on the CPU into a compatible one, through a temporary buffer. Whole uploads also fill
 * in the record and then hand the loop over images and levels to UploadTextureLevelsGLES.
 */
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
uint64_t LevelByteSize(int width, int height, int depth, int format)
{
    return depth > 1 ? VolumeByteSize(width, height, depth, GraphicsFormat(format))
                     : ImageByteSize(width, height, GraphicsFormat(format));
}

// A block-compressed source decodes into four bytes a pixel whatever the
// upload format is, so the scratch buffer holds at least that.
uint64_t ConversionBytes(int width, int height, int depth, int sourceFormat, int uploadFormat)
{
    // An 8x8 block-compressed level needs 256 bytes here, even if the upload format has two bytes
    // a pixel and takes only 128.
    uint64_t bytes = LevelByteSize(width, height, depth, uploadFormat);
    if (IsBlockCompressed(GraphicsFormat(sourceFormat)))
        bytes = std::max<uint64_t>(bytes, uint64_t(width) * uint64_t(height) * 4u);
    return bytes;
}
} // namespace

// Expects each image's levels packed without gaps, largest first, with the images stride bytes
// apart. Null data still goes through every level and passes null pixels. If the formats differ
// and there is data, conversionBuffer must hold the largest level as sized by ConversionBytes.
// Returns the byte count in the upload format, also for null data.
uint64_t UploadTextureLevelsGLES(ApiLayerGLES& api, GLuint name, GLenum target, int faceCount, int sourceFormat,
                                 const uint8_t* data, size_t stride, int uploadFormat, int width, int height,
                                 int mipCount, int depth, uint8_t* conversionBuffer)
{
    uint64_t uploaded = 0;
    for (int face = 0; face < faceCount; ++face)
    {
        // Each image starts from its own offset, not where the last one ended, so padding between
        // images is skipped.
        const uint8_t* source = data != nullptr ? data + size_t(face) * stride : nullptr;
        for (int level = 0; level < mipCount; ++level)
        {
            // Each side stops at 1 on its own: 8x2 goes to 4x1, 2x1 and 1x1.
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            const int d = std::max(1, depth >> level);
            const uint64_t sourceSize = LevelByteSize(w, h, d, sourceFormat);
            const uint64_t uploadSize = LevelByteSize(w, h, d, uploadFormat);
            const uint8_t* pixels = source;
            if (source != nullptr && sourceFormat != uploadFormat)
            {
                // Every level overwrites the same buffer. That works because GL has read client
                // memory by the time an upload call returns.
                ConvertFormatSlicesTight(GraphicsFormat(sourceFormat), source, GraphicsFormat(uploadFormat),
                                         conversionBuffer, w, h, d);
                pixels = conversionBuffer;
            }
            api.UploadTextureLevel(name, target, face, uploadFormat, level, w, h, d, int(uploadSize), pixels);
            uploaded += uploadSize;
            // Advances by the size in the source format, which may differ from the size uploaded.
            if (source != nullptr)
                source += sourceSize;
        }
    }
    return uploaded;
}

// Null data is allowed and sets the texture up without contents. The record must already have its
// name and target, as the target decides how depth is read: layers, volume depth, or ignored.
bool UploadTextureGLES(DeviceStateGLES& state, TextureRecordGLES& record, int format, const uint8_t* data,
                       size_t dataSize, size_t stride, int width, int height, int depth, int mipCount)
{
    ApiLayerGLES& api = *state.api;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int dimension = TranslationTablesGLES::GetTextureDimension(record.target);
    const bool cube = dimension == kTexDimCUBE;
    const bool layered = dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    const bool volume = dimension == kTexDim3D;

    // Everything below comes from texture files and scripts: refused before any GL call.
    const int uploadFormat = caps.GetCompatibleSampleFormat(format);
    if (!HasGLFormGLES(api, format) || !HasGLFormGLES(api, uploadFormat))
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "OpenGL ES: graphics format %d has no OpenGL ES form that can be sampled; texture %u "
                            "not uploaded",
                            format, record.name);
    const int maxSize = cube || dimension == kTexDimCubeArray ? caps.maxCubeMapSize : caps.maxTextureSize;
    // For a cube array, depth counts faces and not cubes, so a limit of 256 slices allows a depth
    // of 1536.
    const int maxDepth = volume    ? caps.maxTextureSize
                         : layered ? caps.maxTextureArraySlices * (dimension == kTexDimCubeArray ? 6 : 1)
                                   : 1;
    // Plain 2D and cube textures ignore the caller's depth.
    if (!volume && !layered)
        depth = 1;
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize || depth <= 0 || depth > maxDepth)
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "OpenGL ES: texture %u size %dx%dx%d is outside 1 to %d; not uploaded", record.name, width,
                            height, depth, maxSize);
    // Only a volume gets shallower down the chain. Array slices count as images instead: an array
    // of 4 has faceCount 4 and levelDepth 1, a volume 16 deep has faceCount 1 and levels 16, 8, 4
    // and so on deep.
    const int levelDepth = volume ? depth : 1;
    // Too many levels are cut down, not refused: 16x16 with 10 requested gets 5.
    mipCount = std::clamp(mipCount, 1, MipLevelCount(width, height, levelDepth));
    const int faceCount = cube ? 6 : layered ? depth : 1;

    if (data != nullptr)
    {
        // Bytes of one image with all its levels, in the caller's format since that is what the
        // data holds.
        uint64_t chain = 0;
        for (int level = 0; level < mipCount; ++level)
            chain += LevelByteSize(std::max(1, width >> level), std::max(1, height >> level),
                                   std::max(1, levelDepth >> level), format);
        // The last image needs no padding after it: a cube with a chain of 340 bytes and a stride
        // of 352 needs 5 * 352 + 340 = 2100. A stride below the chain would make images overlap
        // and is refused; with a single image the stride is not used.
        const uint64_t needed = faceCount > 1 ? uint64_t(faceCount - 1) * stride + chain : chain;
        if ((faceCount > 1 && stride < chain) || needed > dataSize)
            CORVA_REPORT_RETURN(false, kLogModeError,
                                "OpenGL ES: texture %u needs %llu bytes for %d images of %d levels (%llu apart), "
                                "%llu given; not uploaded",
                                record.name, (unsigned long long)needed, faceCount, mipCount,
                                (unsigned long long)stride, (unsigned long long)dataSize);
    }

    SetTextureAndSamplerGLES(state, record.name, record.target, 0, -1);
    if (uploadFormat == format && caps.gles.hasTextureSwizzle)
    {
        // The swizzle belongs to the format as uploaded, so it is set only when the texels go up
        // unconverted. It applies to the texture bound just above.
        const FormatDescription& description = FormatDescriptionOf(GraphicsFormat(format));
        api.SetTextureSwizzle(record.target, int(description.swizzleR), int(description.swizzleG),
                              int(description.swizzleB), int(description.swizzleA));
    }
    // Holds the format GL has, which after a conversion is not the one the caller passed.
    record.format = uploadFormat;
    record.width = width;
    record.height = height;
    record.depth = cube ? 6 : depth;
    if (uploadFormat != format && IsBlockCompressed(GraphicsFormat(format)))
        WarnDecompressingTextureFormat(TextureFormatOf(GraphicsFormat(format)));

    // Layered textures always get their storage in one allocation; the others only if the upload
    // format's flags ask for it.
    const bool storage = layered || (api.Tables().GetFormatDesc(uploadFormat).flags & kFormatFlagTextureStorageGLES);
    if (storage)
        mipCount = api.AllocateTextureStorage(record.name, record.target, uploadFormat, mipCount, width, height,
                                              volume || layered ? depth : 1);
    // Stored after the allocation because that returns the level count to use; the uploads below
    // loop over the same number.
    record.mipCount = mipCount;

    // With equal formats the upload loop never converts, so it can do without a buffer.
    if (uploadFormat == format)
    {
        UploadTextureLevelsGLES(api, record.name, record.target, faceCount, format, data, stride, uploadFormat, width,
                                height, mipCount, levelDepth, nullptr);
        return true;
    }
    // One scratch level, reused down the chain.
    dynamic_array<uint8_t> conversion(kMemTempAlloc);
    // Sized for level 0, the largest. Without data the buffer stays empty, which is fine because
    // null pixels are not converted.
    if (data != nullptr)
        conversion.resize_uninitialized(size_t(ConversionBytes(width, height, levelDepth, format, uploadFormat)));
    UploadTextureLevelsGLES(api, record.name, record.target, faceCount, format, data, stride, uploadFormat, width,
                            height, mipCount, levelDepth, conversion.data());
    return true;
}

// Serves GL_TEXTURE_2D only, and expects the rectangle's texels tightly packed from the start of
// data. The texture's storage must already be in the format chosen here.
bool UploadTextureSubRectGLES(DeviceStateGLES& state, GLuint name, int format, const uint8_t* data, size_t dataSize,
                              int mipLevel, int x, int y, int width, int height)
{
    ApiLayerGLES& api = *state.api;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = caps.IsFormatSampleable(format, 0);
    const int uploadFormat = supported ? format : caps.GetCompatibleSampleFormat(format);
    if (!HasGLFormGLES(api, format) || !HasGLFormGLES(api, uploadFormat))
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "OpenGL ES: graphics format %d has no OpenGL ES form that can be sampled; texture %u "
                            "not uploaded",
                            format, name);
    const uint64_t needed = ImageByteSize(width, height, GraphicsFormat(format));
    // Null data is an error here, unlike in the whole-texture upload: there is nothing to define,
    // only texels to replace.
    if (data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0 || needed > dataSize)
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "OpenGL ES: texture %u region %dx%d at (%d, %d) of level %d needs %llu bytes, %llu "
                            "given; not uploaded",
                            name, width, height, x, y, mipLevel, (unsigned long long)needed,
                            (unsigned long long)dataSize);

    SetTextureAndSamplerGLES(state, name, GL_TEXTURE_2D, 0, -1);
    if (supported)
    {
        api.UploadTextureSubImage(name, GL_TEXTURE_2D, format, mipLevel, x, y, 0, width, height, 1, int(needed), data);
        return true;
    }
    dynamic_array<uint8_t> conversion(kMemTempAlloc);
    // May be larger than the upload, as decoding block-compressed data needs four bytes a pixel.
    // The upload below therefore passes the size in the upload format, not that of the buffer.
    conversion.resize_uninitialized(size_t(ConversionBytes(width, height, 1, format, uploadFormat)));
    ConvertFormatSlicesTight(GraphicsFormat(format), data, GraphicsFormat(uploadFormat), conversion.data(), width,
                             height, 1);
    api.UploadTextureSubImage(name, GL_TEXTURE_2D, uploadFormat, mipLevel, x, y, 0, width, height, 1,
                              int(ImageByteSize(width, height, GraphicsFormat(uploadFormat))), conversion.data());
    return true;
}
