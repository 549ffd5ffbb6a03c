/*
 * Resizes images with smooth filters, converting formats on the way where needed.
 * BlitImageHighQuality is the outer step: it asks PlanImageResize for a format the resize can work
 * in, converts into and out of temporaries as the plan says, and flips last. ResizeImage needs
 * both images in that one format; it picks a filter for each axis and hands the work to
 * stb_image_resize, or to ResampleFloatImage when a float image shrinks along an axis. Images may
 * be stored bottom-up, with a negative row step, which the library cannot take and
 * LayoutForLibrary translates.
 */
#include "Runtime/Graphics/Image/ImageResize.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// stb_image_resize, private to this unit (the benchmarks compile their own
// copy), allocating from the engine's temporary allocator.
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
// These macros have to stand before the library's include, which falls back on its own allocator
// otherwise. The comma expression evaluates the context and throws it away, which is why
// stbir_resize can be given a null one.
#define STBIR_MALLOC(size, context) ((void)(context), CORVA_MALLOC(kMemTempAlloc, size))
#define STBIR_FREE(pointer, context) ((void)(context), CORVA_FREE(kMemTempAlloc, pointer))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace
{
// The working formats in order of preference.
constexpr TextureFormat kWorkingFormats[] = {
    kTexFormatAlpha8, kTexFormatRGB24,    kTexFormatBGR24,     kTexFormatRGBA32,    kTexFormatBGRA32,
    kTexFormatARGB32, kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat,
};

// What the resampler must know about a pixel. The order of the colour channels does not matter,
// since each is filtered alike, so RGB24 and BGR24 share one description.
struct WorkingFormatDescription
{
    int channels;
    bool isFloat;
    // Index of the alpha channel, or STBIR_ALPHA_CHANNEL_NONE.
    int alphaChannel;
};

bool DescribeWorkingFormat(TextureFormat format, WorkingFormatDescription& out)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        out = {1, false, 0};
        return true;
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        out = {3, false, STBIR_ALPHA_CHANNEL_NONE};
        return true;
    case kTexFormatRGBA32:
    case kTexFormatBGRA32:
        out = {4, false, 3};
        return true;
    case kTexFormatARGB32:
        out = {4, false, 0};
        return true;
    case kTexFormatRGBFloat:
        out = {3, true, STBIR_ALPHA_CHANNEL_NONE};
        return true;
    case kTexFormatARGBFloat:
        out = {4, true, 0};
        return true;
    case kTexFormatRGBAFloat:
        out = {4, true, 3};
        return true;
    default:
        return false;
    }
}

// The Mitchell-Netravali cubic with B = C = 1/3. It is 16/18 at 0, both pieces meet at 1/18 for x
// = 1, and it dips slightly below zero between 1 and 2, which keeps edges crisp.
double Mitchell(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return (21.0 * x * x * x - 36.0 * x * x + 16.0) / 18.0;
    if (x < 2.0)
        return (-7.0 * x * x * x + 36.0 * x * x - 60.0 * x + 32.0) / 18.0;
    return 0.0;
}

// Is 4/6 at 0, 1/6 at 1 and 0 at 2, and never negative, so enlarging cannot overshoot the source's
// range. It smooths instead: even a pixel hit exactly takes a third of its value from neighbours.
float CubicBSpline(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (4.0f + x * x * (3.0f * x - 6.0f)) / 6.0f;
    if (x < 2.0f)
        return (8.0f + x * (-12.0f + x * (6.0f - x))) / 6.0f;
    return 0.0f;
}

float EvaluateFilter(ImageResizeFilter filter, float x)
{
    switch (filter)
    {
    case kResizeFilterMitchell:
        return float(Mitchell(x));
    case kResizeFilterKernelK:
        return ResizeKernelK(x);
    default:
        return CubicBSpline(x);
    }
}

// Kernel K would come out as the B-spline here, so ResizeImage has to branch off to
// ResampleFloatImage before it asks.
stbir_filter LibraryFilter(ImageResizeFilter filter)
{
    return filter == kResizeFilterMitchell ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
}

// The taps of one axis: output pixel o reads `taps` consecutive input pixels
// from first[o] with the weights at o x taps. Centres lie at +0.5; making
// smaller, the kernel is measured in output pixels (its support widened by
// the ratio), otherwise in input pixels; taps past an edge fold onto the
// edge pixel; each output's weights sum to one.
struct AxisTaps
{
    explicit AxisTaps(MemLabel label) : first(label), weights(label) {}
    dynamic_array<int32_t> first;
    dynamic_array<float> weights;
    int32_t taps = 0;
};

// Needs both sizes to be at least 1, which ResampleFloatImage checks.
void ComputeAxisTaps(int32_t sourceSize, int32_t destinationSize, ImageResizeFilter filter, AxisTaps& out)
{
    const float scale = float(destinationSize) / float(sourceSize);
    const bool smaller = scale < 1.0f;
    // Going from 8 to 4 pixels, scale is 0.5 and radius is 4 input pixels, so taps is min(8 + 2,
    // 8) = 8. From 4 to 8, radius stays 2 and taps is min(4 + 2, 4) = 4.
    const float radius = smaller ? 2.0f / scale : 2.0f;
    out.taps = std::min(int32_t(std::ceil(2.0f * radius)) + 2, sourceSize);
    out.first.resize_uninitialized(size_t(destinationSize));
    out.weights.resize(size_t(destinationSize) * size_t(out.taps), 0.0f);
    for (int32_t o = 0; o < destinationSize; ++o)
    {
        // For 8 to 4 and o = 0, the centre is 0.5 / 0.5 = 1, lowest is ceil(-3.5) = -3 and highest
        // is floor(4.5) = 4. Inputs -3 to -1 do not exist, and their weights are added to pixel 0.
        const float center = (float(o) + 0.5f) / scale;
        const int32_t lowest = int32_t(std::ceil(center - radius - 0.5f));
        const int32_t highest = int32_t(std::floor(center + radius - 0.5f));
        // Keeps first + taps within the source, so readers of the taps need no bounds test. The
        // upper limit cannot be negative because taps is at most sourceSize.
        const int32_t first = std::clamp(lowest, 0, sourceSize - out.taps);
        float* weights = out.weights.data() + size_t(o) * size_t(out.taps);
        float total = 0.0f;
        for (int32_t n = lowest; n <= highest; ++n)
        {
            const float x = smaller ? (float(o) + 0.5f) - (float(n) + 0.5f) * scale : (float(n) + 0.5f) - center;
            const float weight = EvaluateFilter(filter, x);
            const int32_t tap = std::clamp(n, 0, sourceSize - 1) - first;
            if (tap < 0 || tap >= out.taps)
                continue;
            weights[tap] += weight;
            total += weight;
        }
        // Dividing by the sum keeps flat areas at their value, whatever the kernel adds up to at
        // this position.
        if (total != 0.0f)
            for (int32_t t = 0; t < out.taps; ++t)
                weights[t] /= total;
        out.first[o] = first;
    }
}

bool SameSize(const ImageReference& a, const ImageReference& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// An image as the library walks it: from its first row in memory, rows a
// positive step apart (it takes a step of 0 for packed rows and any other
// step as unsigned). An image stored bottom-up is handed over from its last
// row, upside down.
struct LibraryLayout
{
    uint8_t* first = nullptr;
    int32_t step = 0;
    bool upsideDown = false;
};

// False for rows that overlap, which no resize can write or read as rows.
bool LayoutForLibrary(const ImageReference& image, int32_t pixelBytes, LibraryLayout& out)
{
    // Widened first, so that negating even the lowest int32_t is defined.
    const int64_t step = image.GetRowBytes();
    const int64_t magnitude = step < 0 ? -step : step;
    // A single row has no next row to overlap, so its step does not matter.
    if (image.GetHeight() > 1 && magnitude < int64_t(image.GetWidth()) * pixelBytes)
        return false;
    out.upsideDown = step < 0 && image.GetHeight() > 1;
    // With three rows and a step of -16, the last row lies 32 bytes below the first; the library
    // starts there and walks upwards in steps of 16.
    out.first = out.upsideDown ? image.GetRowPtr(image.GetHeight() - 1) : image.GetImageData();
    out.step = int32_t(magnitude);
    return true;
}

// Start and step both have to be multiples of the float alignment; then every row begins on one.
bool FloatAligned(const ImageReference& image)
{
    return reinterpret_cast<uintptr_t>(image.GetImageData()) % alignof(float) == 0 &&
           image.GetRowBytes() % int32_t(alignof(float)) == 0;
}

// Two images of one size and format.
void ResizeCopyRows(const ImageReference& from, const ImageReference& to)
{
    // Only pixel bytes are copied, so the two row steps may differ in size or sign and padding
    // stays untouched.
    const size_t row = size_t(from.GetWidth()) * size_t(GetBytesFromTextureFormat(from.GetFormat()));
    for (int32_t y = 0; y < from.GetHeight(); ++y)
        std::memcpy(to.GetRowPtr(y), from.GetRowPtr(y), row);
}
} // namespace

// Separable: rows across into a temporary, then down.
void ResampleFloatImage(const ImageReference& src, const ImageReference& dst, int channels, ImageResizeFilter filterX,
                        ImageResizeFilter filterY)
{
    if (src.GetImageData() == nullptr || dst.GetImageData() == nullptr)
        return;
    const int32_t sw = src.GetWidth(), sh = src.GetHeight(), dw = dst.GetWidth(), dh = dst.GetHeight();
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1)
        return;
    // The taps depend only on the sizes and filters, so they are worked out once per axis and
    // shared by all rows and columns.
    AxisTaps across(kMemTempAlloc), down(kMemTempAlloc);
    ComputeAxisTaps(sw, dw, filterX, across);
    ComputeAxisTaps(sh, dh, filterY, down);

    const size_t rowFloats = size_t(dw) * size_t(channels);
    dynamic_array<float> rows(kMemTempAlloc);
    // Holds the new width at the old height. Going from 8 x 6 to 4 x 3 with 4 channels takes 4 x 4
    // x 6 = 96 floats.
    rows.resize_uninitialized(rowFloats * size_t(sh));
    for (int32_t y = 0; y < sh; ++y)
    {
        // Rows are read as floats directly, so the caller must pass aligned float images;
        // ResizeImage sees to that. GetRowPtr also makes bottom-up images work here without a
        // LibraryLayout.
        const float* in = reinterpret_cast<const float*>(src.GetRowPtr(y));
        float* out = rows.data() + rowFloats * size_t(y);
        for (int32_t o = 0; o < dw; ++o)
        {
            const float* weights = across.weights.data() + size_t(o) * size_t(across.taps);
            const float* pixel = in + size_t(across.first[o]) * size_t(channels);
            for (int c = 0; c < channels; ++c)
            {
                float sum = 0.0f;
                for (int32_t t = 0; t < across.taps; ++t)
                    sum += weights[t] * pixel[size_t(t) * size_t(channels) + size_t(c)];
                out[size_t(o) * size_t(channels) + size_t(c)] = sum;
            }
        }
    }
    for (int32_t o = 0; o < dh; ++o)
    {
        const float* weights = down.weights.data() + size_t(o) * size_t(down.taps);
        float* out = reinterpret_cast<float*>(dst.GetRowPtr(o));
        // Cleared because the taps below are added up in the destination row itself.
        std::fill(out, out + rowFloats, 0.0f);
        for (int32_t t = 0; t < down.taps; ++t)
        {
            const float weight = weights[t];
            const float* in = rows.data() + rowFloats * size_t(down.first[o] + t);
            for (size_t i = 0; i < rowFloats; ++i)
                out[i] += weight * in[i];
        }
    }
}

// Takes the first format in kWorkingFormats that matches either side. RGBAFloat into RGBA32
// therefore works in RGBA32, which stands earlier, and converts the source first.
ImageResizePlan PlanImageResize(TextureFormat source, TextureFormat destination)
{
    // Keeps a source's alpha until after the resize: for RGBA32 into RGB24 the destination is
    // ruled out, the work is done in RGBA32 and only the result is converted.
    const bool alphaOk = !TextureFormatHasAlpha(source) || TextureFormatHasAlpha(destination);
    TextureFormat working = kTexFormatNone;
    for (TextureFormat candidate : kWorkingFormats)
        if (candidate == source || (alphaOk && candidate == destination))
        {
            working = candidate;
            break;
        }
    if (working == kTexFormatNone)
    {
        // The packed 16-bit formats are not resized directly; they are widened to 8 bits per
        // channel. RGB565 into RGB565 works in RGB24 and converts on both sides.
        if (source == kTexFormatARGB4444 || destination == kTexFormatARGB4444)
            working = kTexFormatARGB32;
        else if (source == kTexFormatRGBA4444 || destination == kTexFormatRGBA4444)
            working = kTexFormatRGBA32;
        else if (source == kTexFormatRGB565 || destination == kTexFormatRGB565)
            working = kTexFormatRGB24;
    }
    return {working, working != kTexFormatNone && working != source,
            working != kTexFormatNone && working != destination};
}

// Decided per axis, so one image can use two filters. An axis that keeps its size counts as not
// shrinking and gets the B-spline.
ImageResizeFilter ChooseResizeFilter(int32_t sourceSize, int32_t destinationSize, TextureFormat workingFormat)
{
    if (destinationSize < sourceSize)
        return IsFloatTextureFormat(workingFormat) ? kResizeFilterKernelK : kResizeFilterMitchell;
    return kResizeFilterCubicBSpline;
}

float ResizeKernelK(float x)
{
    const double magnitude = std::fabs(double(x));
    if (magnitude >= 2.0)
        return 0.0f;
    // Lifts the Mitchell curve by 2/27, which clears its negative dip, so shrinking float images
    // cannot produce values below their source range. Over the support of width 4 that raises the
    // area from 1 to 35/27, and the factor 27/35 brings it back to 1.
    return float((Mitchell(magnitude) + 2.0 / 27.0) * 27.0 / 35.0);
}

void ResizeImage(const ImageReference& src, const ImageReference& dst)
{
    if (src.GetImageData() == nullptr || dst.GetImageData() == nullptr)
        return;
    // An image without pixels gives nothing to resample and takes nothing.
    if (src.GetWidth() < 1 || src.GetHeight() < 1 || dst.GetWidth() < 1 || dst.GetHeight() < 1)
        return;
    WorkingFormatDescription description;
    if (src.GetFormat() != dst.GetFormat() || !DescribeWorkingFormat(src.GetFormat(), description))
    {
        LogReportFormat(kLogModeError, 0, "ResizeImage: formats %d and %d are not one working format",
                        int(src.GetFormat()), int(dst.GetFormat()));
        return;
    }
    const int32_t pixelBytes = GetBytesFromTextureFormat(src.GetFormat());
    LibraryLayout from, to;
    if (!LayoutForLibrary(src, pixelBytes, from) || !LayoutForLibrary(dst, pixelBytes, to))
    {
        LogReportFormat(kLogModeError, 0,
                        "ResizeImage: rows %d and %d bytes apart overlap rows of %d and %d pixels; the destination is "
                        "unchanged",
                        src.GetRowBytes(), dst.GetRowBytes(), src.GetWidth(), dst.GetWidth());
        return;
    }
    // Float pixels are read and written as floats: images whose pixels do
    // not lie on float boundaries are resized through aligned copies.
    if (description.isFloat && (!FloatAligned(src) || !FloatAligned(dst)))
    {
        Image source(src.GetWidth(), src.GetHeight(), src.GetFormat());
        ResizeCopyRows(src, source);
        Image resized(dst.GetWidth(), dst.GetHeight(), dst.GetFormat());
        // Calls itself once on the copies. That ends only if the storage of an Image is aligned
        // for floats, since the same test is applied again.
        ResizeImage(source, resized);
        ResizeCopyRows(resized, dst);
        return;
    }
    const ImageResizeFilter filterX = ChooseResizeFilter(src.GetWidth(), dst.GetWidth(), src.GetFormat());
    const ImageResizeFilter filterY = ChooseResizeFilter(src.GetHeight(), dst.GetHeight(), src.GetFormat());
    // One axis with this kernel sends the whole image this way, and the other keeps its own
    // filter: a float image going from 8 x 8 to 4 x 16 uses kernel K across and the B-spline down.
    if (filterX == kResizeFilterKernelK || filterY == kResizeFilterKernelK)
    {
        // The library has no slot for this kernel.
        ResampleFloatImage(src, dst, description.channels, filterX, filterY);
        return;
    }
    // The premultiplied flag makes the library filter colours as stored, without weighting them by
    // alpha, and the linear colour space keeps it from applying an sRGB curve.
    stbir_resize(from.first, src.GetWidth(), src.GetHeight(), from.step, to.first, dst.GetWidth(), dst.GetHeight(),
                 to.step, description.isFloat ? STBIR_TYPE_FLOAT : STBIR_TYPE_UINT8, description.channels,
                 description.alphaChannel, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                 LibraryFilter(filterX), LibraryFilter(filterY), STBIR_COLORSPACE_LINEAR, nullptr);
    // One side upside down leaves the result upside down.
    if (from.upsideDown != to.upsideDown)
    {
        // A copy of the reference, because dst is const; it points at the same pixels. Two
        // upside-down sides cancel out and need no flip.
        ImageReference flipped = dst;
        flipped.FlipImageY();
    }
}

void BlitImageHighQuality(const ImageReference& src, const ImageReference& dst, bool flipY)
{
    if (src.GetImageData() == nullptr || dst.GetImageData() == nullptr)
        return;
    const ImageResizePlan plan = PlanImageResize(src.GetFormat(), dst.GetFormat());
    // Tested before the plan's outcome, so images of equal size are just converted, without
    // filtering, even for formats that have no working format.
    if (SameSize(src, dst))
        BlitImageConvert(src, dst, kImageBlitCopy);
    else if (plan.workingFormat == kTexFormatNone)
    {
        LogReportFormat(kLogModeError, 0,
                        "BlitImage: no working format to resize format %d into format %d; the destination is unchanged",
                        int(src.GetFormat()), int(dst.GetFormat()));
        // Leaves before the flip below, which would otherwise change the destination.
        return;
    }
    else if (plan.convertsSource && plan.convertsDestination)
    {
        Image source(src.GetWidth(), src.GetHeight(), plan.workingFormat);
        BlitImageConvert(src, source, kImageBlitCopy);
        Image resized(dst.GetWidth(), dst.GetHeight(), plan.workingFormat);
        ResizeImage(source, resized);
        BlitImageConvert(resized, dst, kImageBlitCopy);
    }
    else if (plan.convertsDestination)
    {
        Image resized(dst.GetWidth(), dst.GetHeight(), plan.workingFormat);
        ResizeImage(src, resized);
        BlitImageConvert(resized, dst, kImageBlitCopy);
    }
    else if (plan.convertsSource)
    {
        Image source(src.GetWidth(), src.GetHeight(), plan.workingFormat);
        BlitImageConvert(src, source, kImageBlitCopy);
        ResizeImage(source, dst);
    }
    else
        ResizeImage(src, dst);
    // Done last and on the destination, so every path above shares it and none has to know about
    // the orientation.
    if (flipY)
    {
        ImageReference flipped = dst;
        flipped.FlipImageY();
    }
}
