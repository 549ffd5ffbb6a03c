/*
 * Decodes PVRTC, ETC and ASTC images into four-byte pixels, and converts slices between graphics
 * formats, using that decoder when the source is block compressed. DecompressTextureImage checks
 * pointers and sizes first, then picks a decoder by format: ASTC runs through astcenc, the other
 * families through their own decoders. DecompressionSourceSize decides which formats get past the
 * checks, so it and the switch in DecompressTextureImage must change together. The ASTC contexts
 * are the state kept between calls, with one mutex for their setup and one per footprint for
 * decoding.
 */
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Image/DecompressETC.h"
#include "Runtime/Graphics/Image/DecompressPVRTC.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <astcenc.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
// v & (v - 1) clears the lowest set bit, which leaves 0 for a power of two: 8 & 7 is 0, while 12 &
// 11 is 8. The v > 0 test is needed because 0 would pass the bit test too.
bool IsPowerOfTwo(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// The order must follow the ASTC formats in TextureFormat, because ASTCBlockSide indexes this
// table by a format's distance from the first of its run. The position also selects the slot in
// g_ASTCFootprints.
constexpr int kASTCSides[6] = {4, 5, 6, 8, 10, 12};

// Answers true on an error, so that setup steps can be chained with || and stop at the first
// failure. The line is passed in because __LINE__ in here would always name this function.
bool ReportASTCError(astcenc_error status, int line)
{
    if (status == ASTCENC_SUCCESS)
        return false;
    PrintfConsole("ASTCenc: Internal error: File=%s Line=%d\n", __FILE__, line);
    return true;
}

// One decode-only context per footprint, made on first use and kept for the
// process. A context serves one decode at a time: its lock is held across
// the decode.
struct ASTCFootprint
{
    std::mutex lock;
    astcenc_context* context = nullptr;
    // Set when setup fails and not cleared again, so later calls get null at once instead of
    // repeating the setup and its console line.
    bool failed = false;
};

// Guards the context and failed members of all footprints while they are looked up or made. It is
// not held during a decode, so images of different footprints can decode at the same time.
std::mutex g_ASTCSetupMutex;
ASTCFootprint g_ASTCFootprints[6];

// The side must be one of kASTCSides; for any other value std::find returns the end and the slot
// would be 6, past the array. On success hold owns the footprint's lock and must live as long as
// the context is in use. On null it is left as it was.
ASTCFootprint* AcquireASTCFootprint(int side, std::unique_lock<std::mutex>& hold)
{
    const int slot = int(std::find(kASTCSides, kASTCSides + 6, side) - kASTCSides);
    ASTCFootprint& footprint = g_ASTCFootprints[slot];
    {
        std::lock_guard<std::mutex> setup(g_ASTCSetupMutex);
        if (footprint.context == nullptr && !footprint.failed)
        {
            astcenc_config config;
            // The order matters: the context is allocated from the config, so a failed init must
            // skip the allocation.
            if (ReportASTCError(astcenc_config_init(ASTCENC_PRF_LDR, unsigned(side), unsigned(side), 1,
                                                    ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config),
                                __LINE__) ||
                ReportASTCError(astcenc_context_alloc(&config, 1, &footprint.context), __LINE__))
            {
                footprint.context = nullptr;
                footprint.failed = true;
            }
        }
        if (footprint.context == nullptr)
            return nullptr;
    }
    // Locked only after the setup mutex is released. Otherwise a thread waiting for a long decode
    // of one footprint would keep every other footprint from being looked up.
    hold = std::unique_lock<std::mutex>(footprint.lock);
    return &footprint;
}

int DecompressASTCImage(int side, int32_t width, int32_t height, const uint8_t* source, size_t sourceSize,
                        int32_t destinationRowLength, int32_t rowCount, uint8_t* destination)
{
    std::unique_lock<std::mutex> hold;
    ASTCFootprint* footprint = AcquireASTCFootprint(side, hold);
    if (footprint == nullptr)
        return 0;

    // The decode fills a tightly packed image of the full size, while the destination may have
    // longer or shorter rows and fewer of them. Going through this copy also leaves the
    // destination untouched when the decode fails.
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    pixels.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
        pixels[i + 3] = 255;
    }
    void* slices[1] = {pixels.data()};
    astcenc_image image;
    image.dim_x = unsigned(width);
    image.dim_y = unsigned(height);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // The context was allocated for one thread, so the thread index is 0.
    const astcenc_error status = astcenc_decompress_image(footprint->context, source, sourceSize, &image, &identity, 0);
    // Runs before the status is checked, so the shared context is ready for the next image after a
    // failed decode too.
    astcenc_decompress_reset(footprint->context);
    if (ReportASTCError(status, __LINE__))
        return 0;

    // Clips to the smaller of image and destination: a 100 x 60 image with a row length of 64 and
    // a rowCount of 32 copies 32 rows of 64 pixels, 256 bytes each. A negative rowCount copies
    // nothing.
    const int32_t rows = std::min(rowCount, height);
    const size_t columns = size_t(std::min(width, destinationRowLength));
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(destination + size_t(y) * destinationRowLength * 4, pixels.data() + size_t(y) * width * 4,
                    columns * 4);
    return 1;
}
} // namespace

// Both runs of formats must be contiguous and in table order: the format three places after the
// first of its run gets index 3, side 8.
int32_t ASTCBlockSide(TextureFormat format)
{
    // RGB and RGBA share the block layout.
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGB_12x12)
        return kASTCSides[format - kTexFormatASTC_RGB_4x4];
    if (format >= kTexFormatASTC_RGBA_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        return kASTCSides[format - kTexFormatASTC_RGBA_4x4];
    return 0;
}

uint64_t DecompressionSourceSize(TextureFormat sourceFormat, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widened before multiplying, so that large sizes do not overflow 32 bits.
    const uint64_t w = uint64_t(width), h = uint64_t(height);
    switch (sourceFormat)
    {
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        return uint64_t(PVRTCBlocksAcross(width, true)) * uint64_t(PVRTCBlocksDown(height)) * 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return uint64_t(PVRTCBlocksAcross(width, false)) * uint64_t(PVRTCBlocksDown(height)) * 8;
    case kTexFormatETC_RGB4:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        // Partial blocks count as whole ones: 10 x 5 pixels take 3 x 2 blocks, so 48 bytes here
        // and 96 for the 16-byte blocks of ETC2_RGBA8.
        return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case kTexFormatETC2_RGBA8:
        return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    default:
        break;
    }
    const uint64_t side = uint64_t(ASTCBlockSide(sourceFormat));
    if (side == 0)
        return 0;
    // The same rounding with the footprint's side: 10 x 5 pixels at side 6 take 2 x 1 blocks, 32
    // bytes.
    return ((w + side - 1) / side) * ((h + side - 1) / side) * 16;
}

int DecompressTextureImage(TextureFormat sourceFormat, TextureFormat destinationFormat, int32_t width, int32_t height,
                           const void* source, size_t sourceSize, int32_t destinationRowLength, int32_t rowCount,
                           void* destination)
{
    (void)destinationFormat;
    // A need of 0 also stands for a format without a decoder, so the switch below sees decodable
    // formats only.
    const uint64_t need = DecompressionSourceSize(sourceFormat, width, height);
    if (need == 0 || source == nullptr || destination == nullptr || destinationRowLength <= 0)
        return 0;
    // Both sizes must fit: the format's nominal one and what the decoder reads.
    if (uint64_t(sourceSize) < std::max(need, CalculateImageSize(width, height, sourceFormat)))
        return 0;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    switch (sourceFormat)
    {
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
            return 0;
        // The first argument selects the 2-bit layout and relies on the enum order: both 2-bit
        // formats must stay at or below RGBA2, both 4-bit ones above it.
        DecompressPVRTCImage(sourceFormat <= kTexFormatPVRTC_RGBA2, width, height, src, destinationRowLength, rowCount,
                             dst);
        return 1;
    case kTexFormatETC_RGB4:
    case kTexFormatETC2_RGB:
        // A rowCount of zero or less is not a failure: nothing is written and the answer is still
        // 1.
        if (rowCount > 0)
            DecompressETCImage(ETCVariant::kRGB, width, height, src, destinationRowLength, rowCount, dst);
        return 1;
    case kTexFormatETC2_RGBA1:
        if (rowCount > 0)
            DecompressETCImage(ETCVariant::kRGBA1, width, height, src, destinationRowLength, rowCount, dst);
        return 1;
    case kTexFormatETC2_RGBA8:
        if (rowCount > 0)
            DecompressETCImage(ETCVariant::kRGBA8, width, height, src, destinationRowLength, rowCount, dst);
        return 1;
    default:
        // ASTC formats alone may arrive here, since a side of 0 has no footprint slot. The decoder
        // is given the exact size of the blocks, not sourceSize, which may be larger.
        return DecompressASTCImage(ASTCBlockSide(sourceFormat), width, height, src, size_t(need), destinationRowLength,
                                   rowCount, dst);
    }
}

void WarnDecompressingTextureFormat(TextureFormat textureFormat)
{
    const char* family = nullptr;
    const int f = textureFormat;
    // The numbers are raw TextureFormat values, so these ranges must follow the enum. A value
    // outside them is printed as a number.
    if (f >= 10 && f <= 12)
        family = "DXT";
    else if (f >= 30 && f <= 33)
        family = "PVRTC";
    else if (f == 34)
        family = "ETC";
    else if (f == 35 || f == 36)
        family = "ATC";
    else if (f >= 41 && f <= 44)
        family = "EAC";
    else if (f >= 45 && f <= 47)
        family = "ETC2";
    else if (f >= 48 && f <= 59)
        family = "ASTC";
    else if (f == 24 || f == 25)
        family = "BC6H/BC7";
    else if (f == 26 || f == 27)
        family = "BC4/BC5";
    else if (f == 28 || f == 29)
        family = "Crunch";
    if (family != nullptr)
        PrintfConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintfConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", f);
}

void WarnDecompressingGraphicsFormat(GraphicsFormat graphicsFormat)
{
    PrintfConsole("WARNING: %s texture format is not supported, decompressing texture\n",
                  FormatDisplayName(graphicsFormat).c_str());
}

void ConvertFormatSlices(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
                         void* destination, int32_t destinationRowBytes, int32_t width, int32_t height,
                         int32_t sliceCount)
{
    const TextureFormat sourceTextureFormat = TextureFormatOf(sourceFormat);
    const TextureFormat destinationTextureFormat = TextureFormatOf(destinationFormat);
    if (IsBlockCompressed(sourceFormat))
    {
        // No source length comes in, so the size is worked out from the format and the dimensions.
        DecompressTextureImage(sourceTextureFormat, destinationTextureFormat, width, height, source,
                               size_t(DecompressionSourceSize(sourceTextureFormat, width, height)), width, height,
                               destination);
        return;
    }
    const FormatDescription& sourceDescription = FormatDescriptionOf(sourceFormat);
    // A blockX of 0 gives a row size of 0 instead of a division by zero.
    const int32_t sourceRowBytes =
        sourceDescription.blockX == 0 ? 0 : width * int32_t(sourceDescription.blockSize) / sourceDescription.blockX;
    // A side that cannot be blitted (null data, a format that is not plain, an empty size) becomes
    // a reference with a null pointer, which the loop tests before each blit.
    auto side = [&](TextureFormat format, int32_t rowBytes, const void* data)
    {
        const bool usable = data != nullptr && IsPlainTextureFormat(format) && width > 0 && height > 0;
        return ImageReference(width, height, rowBytes, format, usable ? const_cast<void*>(data) : nullptr);
    };
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    for (int32_t slice = 0; slice < sliceCount; ++slice)
    {
        const ImageReference from = side(sourceTextureFormat, sourceRowBytes, src);
        const ImageReference to = side(destinationTextureFormat, destinationRowBytes, dst);
        if (from.GetImageData() != nullptr && to.GetImageData() != nullptr)
            BlitImage(to, from, kImageBlitCopy);
        // Null is not advanced, or it would look like a usable pointer from the second slice on.
        if (src != nullptr)
            src += ImageByteSize(width, height, sourceFormat);
        if (dst != nullptr)
            dst += ImageByteSize(width, height, destinationFormat);
    }
}

void ConvertFormatSlicesTight(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
                              void* destination, int32_t width, int32_t height, int32_t sliceCount)
{
    const FormatDescription& description = FormatDescriptionOf(destinationFormat);
    // With a blockSize of 4 and a blockX of 1, a width of 100 gives rows of 400 bytes.
    const int32_t rowBytes = description.blockX == 0 ? 0 : width * int32_t(description.blockSize) / description.blockX;
    ConvertFormatSlices(sourceFormat, source, destinationFormat, destination, rowBytes, width, height, sliceCount);
}
