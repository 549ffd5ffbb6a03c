/*
 * Copies pixels between textures, from the render target to CPU images, and from the render target
 * into textures. Texture copies look up both records, check them and hand the work to the API
 * layer. Readbacks and grabs first apply the pending framebuffer, then point the read binding at
 * the framebuffer being drawn to, resolve a multisampled source if needed, and restore the held
 * bindings. For grabs, ChooseGrabPathGLES picks one of four ways to move the pixels from the two
 * formats and the device's abilities.
 */
#include "Runtime/GfxDevice/opengles/CopyReadbackGLES.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
constexpr int kRGBA8GLES = kFormatR8G8B8A8_UNorm;
constexpr int kRGBAFloatGLES = kFormatR32G32B32A32_SFloat;

const FormatDescription& Describe(int format)
{
    return FormatDescriptionOf(GraphicsFormat(format));
}

// The pair of both texture records, looked up together under the read lock.
struct CopyRecordsGLES
{
    TextureRecordGLES* source;
    TextureRecordGLES* destination;
};

CopyRecordsGLES FindCopyRecords(TextureID source, TextureID destination)
{
    // One read scope covers both lookups. The lock ends on return, so the callers use the record
    // pointers without it.
    TextureIdMap::ReadScope lock;
    return {static_cast<TextureRecordGLES*>(TextureIdMap::Find(source)),
            static_cast<TextureRecordGLES*>(TextureIdMap::Find(destination))};
}

int LevelSize(int size, int mip)
{
    // The range test keeps the shift defined for a 32-bit int. A size of 256 at mip 3 gives 32,
    // while 5 at mip 3 shifts to 0 and is raised to 1.
    return mip >= 0 && mip < 31 ? std::max(size >> mip, 1) : 1;
}

bool ElementAndMipFit(const TextureRecordGLES& record, int element, int mip)
{
    // A depth or mip count of 0 counts as 1, so element 0 at mip 0 is accepted even for a record
    // that leaves them unset.
    return element >= 0 && element < std::max(record.depth, 1) && mip >= 0 && mip < std::max(record.mipCount, 1);
}

void ReportBadCopyRegion()
{
    LogReport(kLogModeError, "Graphics.CopyTexture called with an element, mip level or region outside the source or "
                             "destination texture; nothing was copied");
}

int ComponentCount(int format)
{
    const FormatDescription& desc = Describe(format);
    return int(desc.colorComponents) + int(desc.alphaComponents);
}

// glReadPixels of a rectangle into rows of the given pitch (bytes); the
// pack row length is left at 0 afterwards.
void ReadRows(const EntryPointsGLES& gl, int x, int y, int width, int height, GLenum format, GLenum type,
              int bytesPerPixel, int rowBytes, uint8_t* data)
{
    // Tightly packed rows need no pack state and go out in one call. For example, 100 pixels of 4
    // bytes match a pitch of 400.
    if (rowBytes == width * bytesPerPixel)
    {
        gl.ReadPixels(x, y, width, height, format, type, data);
        return;
    }
    // GL counts the pack row length in pixels, so the pitch must be a whole number of them: 416
    // bytes at 4 bytes each gives 104. ES 2 has no such setting in its core, hence the level test.
    if (GetGraphicsCaps().gles.level >= 2 && bytesPerPixel > 0 && rowBytes % bytesPerPixel == 0)
    {
        gl.PixelStorei(GL_PACK_ROW_LENGTH, rowBytes / bytesPerPixel);
        gl.ReadPixels(x, y, width, height, format, type, data);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        return;
    }
    // Any other pitch is read one row at a time, which costs a GL call per row but leaves the
    // bytes between rows untouched.
    for (int row = 0; row < height; ++row)
        gl.ReadPixels(x, y + row, width, 1, format, type, data + ptrdiff_t(row) * rowBytes);
}
} // namespace

// --- Checks and format properties ---------------------------------------------------------------

bool ValidateCopyTextureGLES(const ApiLayerGLES& api, const TextureRecordGLES* source,
                             const TextureRecordGLES* destination)
{
    // A name of 0 means that no GL object exists yet, so it is refused like a missing record.
    // Callers dereference both records after a true result, which makes this check a precondition
    // for them.
    if (source == nullptr || source->name == 0)
    {
        LogReport(kLogModeError, "Graphics.CopyTexture could not find source GL texture object. Maybe it is a "
                                 "RenderTexture that is not created yet?");
        return false;
    }
    if (destination == nullptr || destination->name == 0)
    {
        LogReport(kLogModeError, "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a "
                                 "RenderTexture that is not created yet?");
        return false;
    }
    const int sourceBlock = Describe(source->format).blockSize;
    const int destinationBlock = Describe(destination->format).blockSize;
    // Only the block sizes must agree, not the formats themselves: two different formats with
    // 4-byte blocks pass, while a 4-byte and an 8-byte one are refused.
    if (sourceBlock != destinationBlock)
    {
        LogReport(kLogModeError,
                  FormatString("Graphics.CopyTexture can only copy between same texture format groups (OpenGL "
                               "internal formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                               int(api.Tables().GetFormatDesc(source->format).internalFormat), sourceBlock,
                               int(api.Tables().GetFormatDesc(destination->format).internalFormat), destinationBlock)
                      .c_str());
        return false;
    }
    return true;
}

ColorBlockExtentGLES ColorBlockExtent(int format)
{
    const FormatDescription& desc = Describe(format);
    // Depth and stencil formats report no colour at all, so the coverage test in
    // ChooseGrabPathGLES can't succeed for them.
    if ((desc.flags & (kFormatPropertyDepth | kFormatPropertyStencil)) != 0)
        return {0, 0};
    return {int(desc.colorComponents), int(desc.alphaComponents)};
}

bool HasCopyPropertyGLES(int format)
{
    const uint32_t flags = Describe(format).flags;
    // False only for a format that is flagged normalized and not integer; one with neither flag,
    // or with both, gives true.
    return (flags & kFormatPropertyNormalized) == 0 || (flags & kFormatPropertyInteger) != 0;
}

GrabPathGLES ChooseGrabPathGLES(int sourceFormat, int destinationFormat, bool sourceHasTexture, bool desktop,
                                bool framebufferBlit)
{
    const bool sourceCopies = HasCopyPropertyGLES(sourceFormat);
    // This test comes first, so a texture source without the copy property is drawn with the
    // blitter even when both formats are equal.
    if (sourceHasTexture && !sourceCopies)
        return kGrabBlitterDraw;
    const bool sameCopyProperty = sourceCopies == HasCopyPropertyGLES(destinationFormat);
    const ColorBlockExtentGLES from = ColorBlockExtent(sourceFormat);
    const ColorBlockExtentGLES to = ColorBlockExtent(destinationFormat);
    const bool fromNonZero = from.color != 0 || from.alpha != 0;
    const bool toNonZero = to.color != 0 || to.alpha != 0;
    // The source must supply at least every channel group of the destination. A source of 3 colour
    // and 1 alpha components covers a destination of 3 and 0, but not the other way round, since 0
    // alpha is less than 1.
    const bool covers = fromNonZero && toNonZero && from.color >= to.color && from.alpha >= to.alpha;
    // A direct copy needs one of three things: equal formats, the same copy property on desktop
    // GL, or a source that is not floating point and covers the destination.
    if (sourceFormat == destinationFormat || (sameCopyProperty && desktop) ||
        (!IsFloatingPoint(GraphicsFormat(sourceFormat)) && covers))
        return kGrabCopyTexSubImage;
    // A blit between formats that differ in the copy property is not tried; those pairs fall
    // through to the CPU path, which depends on no caps.
    if (framebufferBlit && sameCopyProperty)
        return kGrabBlitFramebuffer;
    return kGrabReadAndUpload;
}

// --- Texture copies -----------------------------------------------------------------------------

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    const CopyRecordsGLES records = FindCopyRecords(source, destination);
    if (!ValidateCopyTextureGLES(m_Api, records.source, records.destination))
        return;
    const TextureRecordGLES& from = *records.source;
    const TextureRecordGLES& to = *records.destination;
    // Every face or layer at every level; into a volume one copy per level
    // whose depth shrinks with the level.
    const bool volume = to.target == GL_TEXTURE_3D;
    // For a layered destination the element count carries the faces or layers and the depth stays
    // 1; for a volume it is the reverse. A source with depth 6 and 9 levels is passed as 6
    // elements, 9 levels and depth 1.
    m_Api.CopyTextureImage(from.name, from.target, 0, 0, 0, 0, 0, to.name, to.target, 0, 0, 0, 0, 0,
                           volume ? 1 : std::max(from.depth, 1), std::max(from.mipCount, 1), from.width, from.height,
                           volume ? std::max(from.depth, 1) : 1);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int /*fourthValue*/,
                                       TextureID destination, int destinationElement, int destinationMip,
                                       int /*eighthValue*/)
{
    const CopyRecordsGLES records = FindCopyRecords(source, destination);
    // CopyTextureRegion validates again, but the records are dereferenced below for the level
    // size, so nulls must be caught here first.
    if (!ValidateCopyTextureGLES(m_Api, records.source, records.destination))
        return;
    // The whole source level as a region: one that does not fit the
    // destination level is refused like any other region.
    CopyTextureRegion(source, sourceElement, sourceMip, 0, 0, 0, LevelSize(records.source->width, sourceMip),
                      LevelSize(records.source->height, sourceMip), destination, destinationElement, destinationMip, 0,
                      0, 0);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int /*fourthValue*/,
                                      int sourceX, int sourceY, int width, int height, TextureID destination,
                                      int destinationElement, int destinationMip, int destinationX, int destinationY,
                                      int /*fourteenthValue*/)
{
    const CopyRecordsGLES records = FindCopyRecords(source, destination);
    if (!ValidateCopyTextureGLES(m_Api, records.source, records.destination))
        return;
    const TextureRecordGLES& from = *records.source;
    const TextureRecordGLES& to = *records.destination;
    // Regions come from scripts: one outside either level is refused before GL sees it.
    const auto inside = [](int at, int size, int limit) { return at >= 0 && size > 0 && size <= limit - at; };
    // Element and mip are tested before the rectangles, because LevelSize answers 1 for a negative
    // mip instead of failing.
    if (!ElementAndMipFit(from, sourceElement, sourceMip) ||
        !ElementAndMipFit(to, destinationElement, destinationMip) ||
        !inside(sourceX, width, LevelSize(from.width, sourceMip)) ||
        !inside(sourceY, height, LevelSize(from.height, sourceMip)) ||
        !inside(destinationX, width, LevelSize(to.width, destinationMip)) ||
        !inside(destinationY, height, LevelSize(to.height, destinationMip)))
    {
        ReportBadCopyRegion();
        return;
    }
    // The element is passed a second time in the z position, and the counts of 1 limit the copy to
    // a single element, level and slice.
    m_Api.CopyTextureImage(from.name, from.target, sourceElement, sourceMip, sourceX, sourceY, sourceElement, to.name,
                           to.target, destinationElement, destinationMip, destinationX, destinationY,
                           destinationElement, 1, 1, width, height, 1);
}

// --- Readback -----------------------------------------------------------------------------------

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba)
{
    // An empty request reports success and makes no GL call.
    if (rgba == nullptr || width <= 0 || height <= 0)
        return true;
    FramebufferStateGLES& state = CurrentFramebuffer();
    ApplyPendingFramebufferGLES(state);
    // Reads come from the read binding, so it is pointed at the framebuffer that drawing currently
    // goes to.
    m_Api.BindFramebuffer(kFramebufferRead, m_Api.GetFramebufferBinding(kFramebufferDraw));
    m_Api.GL().ReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                  int destY)
{
    FramebufferStateGLES& state = CurrentFramebuffer();
    // Must run before boundSetup and the framebuffer bindings are looked at, so that they describe
    // the target the caller last set.
    ApplyPendingFramebufferGLES(state);
    RenderSurfaceGLES* source = static_cast<RenderSurfaceGLES*>(state.boundSetup.color[0]);
    if (source == nullptr)
        source = &state.defaultColor;
    // The default is stored on the surface itself, so the format comparisons further down and
    // later reads see it too.
    if (source->format == 0)
        source->format = kRGBA8GLES;

    // The rectangle is clipped to the image and the source, so that nothing
    // is written past the image whatever the caller asked for.
    int x0 = left, y0 = bottom, dx = destX, dy = destY;
    int x1 = left + width, y1 = bottom + height;
    // A negative destination moves the source start forward by the same amount. With left 10,
    // width 20 and destX -3, x0 becomes 13 and dx 0, while x1 stays 30, leaving 17 columns.
    if (dx < 0)
        x0 -= dx, dx = 0;
    if (dy < 0)
        y0 -= dy, dy = 0;
    // A source start below 0 moves the destination instead: left -5 with destX 2 gives x0 0 and dx
    // 7. This follows the step above because that step can raise x0.
    if (x0 < 0)
        dx -= x0, x0 = 0;
    if (y0 < 0)
        dy -= y0, y0 = 0;
    // The end is cut by the source width and by the room left in the image. With x0 0, dx 7 and an
    // image 32 wide, x1 is at most 25.
    x1 = std::min({x1, source->width, x0 + image.GetWidth() - dx});
    y1 = std::min({y1, source->height, y0 + image.GetHeight() - dy});
    // Clipping can leave the end at or before the start, which is how a rectangle wholly outside
    // either side shows up.
    if (image.GetImageData() == nullptr || x1 <= x0 || y1 <= y0)
    {
        LogReport(kLogModeError, "ReadPixels: the rectangle lies outside the image or the render target; nothing "
                                 "was read");
        return false;
    }
    const int readWidth = x1 - x0, readHeight = y1 - y0;
    const TextureFormat imageFormat = image.GetFormat();
    const int imageGraphicsFormat = GraphicsFormatForTexture(imageFormat, 0);

    // Both bindings are saved before anything is rebound; the draw one is also needed when the
    // resolve surface is released.
    const ContextNameGLES heldDraw = m_Api.GetFramebufferBinding(kFramebufferDraw);
    const ContextNameGLES heldRead = m_Api.GetFramebufferBinding(kFramebufferRead);
    m_Api.BindFramebuffer(kFramebufferRead, heldDraw);
    // A multisampled source is read from a resolved temporary.
    RenderSurfaceGLES* resolve = CreateResolveSurfaceGLES(state, *source, imageGraphicsFormat);
    // A null result alone is not a failure, since a source that needs no resolve gives one too;
    // only together with NeedsResolveCopyGLES does it mean that the resolve went wrong.
    if (resolve == nullptr && NeedsResolveCopyGLES(m_Api, *source, imageGraphicsFormat))
    {
        LogReport(kLogModeError, "ReadPixels: the render target could not be resolved for reading");
        m_Api.BindFramebuffer(kFramebufferRead, heldRead);
        return false;
    }
    const int bpp = GetBytesFromTextureFormat(imageFormat);
    // Points at the first pixel to write, row dy and column dx, so both paths below can work with
    // coordinates relative to the clipped rectangle.
    uint8_t* destination = image.GetImageData() + ptrdiff_t(image.GetRowBytes()) * dy + ptrdiff_t(dx) * bpp;
    // Only an image in the target's own channel order takes the rows as
    // they are read (an ARGB float image needs the swizzle below).
    const bool floatFromHalf =
        imageGraphicsFormat == kFormatR32G32B32A32_SFloat && IsHalfFloat(GraphicsFormat(source->format));
    const EntryPointsGLES& gl = m_Api.GL();
    // Rows go straight into the image when the formats match and have four components. A
    // half-float source for a 32-bit float image also qualifies, because GL widens the values when
    // asked for GL_FLOAT.
    if (ComponentCount(imageGraphicsFormat) == 4 && (imageGraphicsFormat == source->format || floatFromHalf))
    {
        const FormatDescGLES& row = m_Api.Tables().GetFormatDesc(source->format);
        ReadRows(gl, x0, y0, readWidth, readHeight, row.format, floatFromHalf ? GLenum(GL_FLOAT) : row.type, bpp,
                 image.GetRowBytes(), destination);
    }
    else
    {
        const bool floating = IsFloatingPoint(GraphicsFormat(source->format));
        // The scratch holds four components per pixel, 16 bytes as floats or 4 as unsigned bytes:
        // a 10 by 10 float read takes 1600 bytes.
        const int pixelBytes = floating ? 16 : 4;
        dynamic_array<uint8_t> scratch(kMemTempAlloc);
        scratch.resize_uninitialized(size_t(readWidth) * size_t(readHeight) * size_t(pixelBytes));
        gl.ReadPixels(x0, y0, readWidth, readHeight, GL_RGBA, floating ? GL_FLOAT : GL_UNSIGNED_BYTE, scratch.data());
        const ImageReference read(readWidth, readHeight, readWidth * pixelBytes,
                                  floating ? kTexFormatRGBAFloat : kTexFormatRGBA32, scratch.data());
        // The view is as small as the rectangle but keeps the full image's pitch, so each
        // converted row lands under the previous one.
        const ImageReference target(readWidth, readHeight, image.GetRowBytes(), imageFormat, destination);
        BlitImage(target, read);
    }
    ReleaseResolveSurfaceGLES(state, resolve, heldDraw);
    m_Api.BindFramebuffer(kFramebufferRead, heldRead);
    return true;
}

// --- Grabs --------------------------------------------------------------------------------------

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurface* color, RenderSurface* /*depth*/, int x, int y, int width,
                                          int height)
{
    // The destination must have a texture to copy into, so a back buffer is turned away.
    if (color == nullptr || color->backBuffer != 0)
        return;
    FramebufferStateGLES& state = CurrentFramebuffer();
    ApplyPendingFramebufferGLES(state);
    CopyTargetIntoSurfaceGLES(*this, state, *static_cast<RenderSurfaceGLES*>(color), x, y, width, height);
}

void CopyTargetIntoSurfaceGLES(GfxDevice& device, FramebufferStateGLES& state, RenderSurfaceGLES& destination, int x,
                               int y, int width, int height)
{
    ApiLayerGLES& api = *state.api;
    const TextureRecordGLES* record = FindTextureRecordGLES(destination.textureID);
    RenderSurfaceGLES* source = static_cast<RenderSurfaceGLES*>(state.boundSetup.color[0]);
    if (source == nullptr)
        source = &state.defaultColor;
    // Tested before any binding changes, so this return has nothing to restore.
    if (record == nullptr || record->name == 0 || width <= 0 || height <= 0)
        return;
    const ContextNameGLES heldDraw = api.GetFramebufferBinding(kFramebufferDraw);
    const ContextNameGLES heldRead = api.GetFramebufferBinding(kFramebufferRead);
    api.BindFramebuffer(kFramebufferRead, heldDraw);

    // Unlike in ReadbackImage, the fallback for a format of 0 stays local and the surface keeps
    // its value.
    const int sourceFormat = source->format != 0 ? source->format : kRGBA8GLES;
    const int destinationFormat = record->format;
    BarrierStateGLES& barriers = GetDeviceStateGLES()->barriers;
    const EntryPointsGLES& gl = api.GL();
    RenderSurfaceGLES* resolve = nullptr;
    ContextNameGLES sourceFramebuffer = heldDraw;
    if (NeedsResolveCopyGLES(api, *source, destinationFormat))
    {
        // The barrier has to precede the resolve, which goes through framebuffers; it concerns
        // earlier shader writes to the destination.
        barriers.IssueIfWritten(gl, record->lastWritten, GL_FRAMEBUFFER_BARRIER_BIT);
        const ColorBlockExtentGLES from = ColorBlockExtent(sourceFormat);
        const ColorBlockExtentGLES to = ColorBlockExtent(destinationFormat);
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        // When the rectangle is the entire source and the formats are equal or the source has
        // enough channels, the resolve can write straight into the destination. This saves the
        // temporary and the second copy.
        if (whole && (sourceFormat == destinationFormat || (from.color >= to.color && from.alpha >= to.alpha)))
        {
            ResolveColorSurfaceGLES(state, destination, *source);
            api.BindFramebuffer(kFramebufferDraw, heldDraw);
            api.BindFramebuffer(kFramebufferRead, heldRead);
            return;
        }
        resolve = CreateResolveSurfaceGLES(state, *source, destinationFormat);
        if (resolve == nullptr)
        {
            LogReport(kLogModeError, "OpenGL ES: the grabbed target could not be resolved; nothing was grabbed");
            api.BindFramebuffer(kFramebufferRead, heldRead);
            return;
        }
        // From here on the temporary stands in for the source: its size, texture and framebuffer
        // feed the paths below, while sourceFormat keeps the original value.
        source = resolve;
        sourceFramebuffer = api.GetFramebufferBinding(kFramebufferRead);
    }

    // CopyTexSubImage2D writes to whatever texture is bound, so the destination has to be bound
    // before the path is chosen.
    api.BindTexture(0, record->name, record->target);
    barriers.IssueIfWritten(gl, record->lastWritten, GL_TEXTURE_UPDATE_BARRIER_BIT);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Taken after the possible swap to the temporary. A renderbuffer or back buffer can't be
    // sampled, so such a source never leads to the blitter path.
    const bool sourceHasTexture = source->textureID.IsValid() && source->renderbuffer == 0 && source->backBuffer == 0;
    const GrabPathGLES path = ChooseGrabPathGLES(sourceFormat, destinationFormat, sourceHasTexture, caps.gles.isDesktop,
                                                 caps.gles.hasFramebufferBlit);
    switch (path)
    {
    case kGrabCopyTexSubImage:
        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        break;
    case kGrabBlitFramebuffer:
        // The source is named by its framebuffer, either the held draw framebuffer or the
        // temporary's. The grabbed rectangle keeps its size and lands at the destination's origin.
        api.BlitFramebuffer(sourceFramebuffer, kReadBufferColor0, GetColorOnlyFramebufferGLES(state, &destination),
                            ContextNameGLES(), RectInt(x, y, width, height), RectInt(0, 0, width, height), kBlitColor);
        break;
    case kGrabReadAndUpload:
    {
        // ES refuses unsigned bytes from float colour buffers: those are read
        // as floats and converted, so that no unread scratch is uploaded.
        barriers.IssueIfWritten(gl, record->lastWritten, GL_PIXEL_BUFFER_BARRIER_BIT);
        const bool floating = IsFloatingPoint(GraphicsFormat(sourceFormat));
        const size_t pixels = size_t(width) * size_t(height);
        dynamic_array<uint8_t> scratch(kMemTempAlloc);
        // Upload data is always 4 bytes per pixel, while the float read takes 16. A 64 by 64 grab
        // has 4096 pixels, so 16384 bytes go up after 65536 were read.
        scratch.resize_uninitialized(pixels * 4);
        if (floating)
        {
            dynamic_array<uint8_t> read(kMemTempAlloc);
            read.resize_uninitialized(pixels * 16);
            gl.ReadPixels(x, y, width, height, GL_RGBA, GL_FLOAT, read.data());
            BlitImage(ImageReference(width, height, width * 4, kTexFormatRGBA32, scratch.data()),
                      ImageReference(width, height, width * 16, kTexFormatRGBAFloat, read.data()));
        }
        else
            gl.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
        api.UploadTextureSubImage(record->name, record->target, kRGBA8GLES, 0, 0, 0, 0, width, height, 1,
                                  int(pixels * 4), scratch.data());
        break;
    }
    case kGrabBlitterDraw:
    {
        // The blitter samples the source texture and draws into the destination, so the
        // destination becomes the draw target for the length of the draw.
        const ContextNameGLES target = GetColorOnlyFramebufferGLES(state, &destination);
        api.BindFramebuffer(kFramebufferDraw, target);
        api.BindFramebuffer(kFramebufferRead, target);
        if (!state.blitter.Prepare(device, 0, false))
            LogReport(kLogModeError, "OpenGL ES: the texture blitter could not be built; the grab is skipped");
        else
            state.blitter.BlitToRect(device, source->width, source->height, source->textureID, x, y, width, height,
                                     RectInt(0, 0, width, height));
        // Reached whether or not the blitter could be prepared, so later draws go to the caller's
        // target again; the read binding is restored after the switch.
        api.BindFramebuffer(kFramebufferDraw, heldDraw);
        break;
    }
    }
    api.BindFramebuffer(kFramebufferRead, heldRead);
    // Runs for every path; resolve is still null when no temporary was made.
    ReleaseResolveSurfaceGLES(state, resolve, heldDraw);
}
