#pragma once

#include "Runtime/Graphics/Image/Image.h"

// Filters of the high-quality resize, chosen per axis.
enum ImageResizeFilter
{
    // Mitchell-Netravali (B = C = 1/3): 8-bit images made smaller.
    kResizeFilterMitchell = 0,
    // The Mitchell kernel raised by 2/27 and scaled by 27/35 (ResizeKernelK):
    // float images made smaller.
    kResizeFilterKernelK = 1,
    // Cubic B-spline: enlarging, or an axis that keeps its size.
    kResizeFilterCubicBSpline = 2,
};

// How a mode-3 blit resizes: the format the resampler works in (0 when the
// pair has none) and where pixels pass through an image in that format.
struct ImageResizePlan
{
    TextureFormat workingFormat;
    // The source is converted into a temporary of its size first.
    bool convertsSource;
    // The resampler writes a temporary of the destination's size, which is
    // then converted into the destination.
    bool convertsDestination;
};

ImageResizePlan PlanImageResize(TextureFormat source, TextureFormat destination);

// The filter of one axis going from sourceSize to destinationSize pixels in
// the working format.
ImageResizeFilter ChooseResizeFilter(int32_t sourceSize, int32_t destinationSize, TextureFormat workingFormat);

// The float downscaling kernel: (m(x) + 2/27) x 27/35 inside |x| < 2, m the
// Mitchell kernel, computed in double and rounded to float; 0 outside.
float ResizeKernelK(float x);

// The resampler of float images (1 to 4 float channels, both images in one
// format) for filters the library lacks; it follows the library's
// conventions (pixel centres at +0.5, clamped edges, the support widened by
// the ratio when making smaller, weights summing to one). Both images' pixels
// lie on float boundaries (ResizeImage sees to it).
void ResampleFloatImage(const ImageReference& src, const ImageReference& dst, int channels, ImageResizeFilter filterX,
                        ImageResizeFilter filterY);

// Resamples the source into the destination; both must be in the same
// working format (see PlanImageResize). Edges clamp, alpha is taken as
// already premultiplied.
void ResizeImage(const ImageReference& src, const ImageReference& dst);

// The mode-3 blit: converts into the working format where needed, resizes
// (or converts alone at equal sizes), then flips the destination with flipY.
// A pair without a working format is refused with an error and the
// destination is left unchanged.
void BlitImageHighQuality(const ImageReference& src, const ImageReference& dst, bool flipY);
