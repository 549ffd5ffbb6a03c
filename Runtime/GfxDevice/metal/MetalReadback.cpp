/*
 * Brings surface pixels back to the CPU and copies the active colour target into a render texture.
 * PrepareReadbackMetal settles the texture, format, region and cube face and waits for the GPU;
 * ReadPixelsMetal then copies the bytes out. Rows come in Metal's order, top first, so
 * ReadbackIntoImageMetal flips them for the engine, while ReadbackSurfaceMetal hands them over as
 * they are. The wait commits the command buffer, so the device methods call
 * EnsureCommandBufferMetal after a readback.
 */
#include "Runtime/GfxDevice/metal/MetalReadback.h"

#include "Platform/Metal/MTLBlitCommandEncoder.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantStream.h"
#include "Runtime/GfxDevice/metal/RenderPassMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <memory>

namespace
{
// On a depth surface resolveOrStencilTexture holds the stencil texture, so it is taken only from a
// colour surface. There it goes before the main texture, because it holds the resolved pixels.
metal::MTLTexture* ReadSourceMetal(RenderSurface* surface)
{
    if (surface == nullptr)
        return nullptr;
    RenderSurfaceMetal* record = AsMetal(surface);
    if (surface->colorSurface != 0 && record->resolveOrStencilTexture != nullptr)
        return record->resolveOrStencilTexture;
    return record->texture;
}

// The GPU done with everything so far; the pass counts as closed.
void WaitForGPUMetal(GfxDeviceMetal& device)
{
    // The pass is closed first because Metal does not let a command buffer be committed while an
    // encoder is still open. Passing true makes the commit wait, so that getBytes later finds
    // finished pixels.
    CloseRenderPassForBlitMetal(device);
    device.GetConstantStream().EndFrame();
    device.GetCommandState().Commit(true);
}

// Image blits only copy some formats (R8, RG8) into their own kind.
bool CanConvertReadbackMetal(TextureFormat source, TextureFormat destination)
{
    // Equal formats need no conversion, so R8 into R8 passes; R8 into RGBA32 is refused, since one
    // side can only be copied.
    if (source == destination || (!IsCopyOnlyPixelFormat(source) && !IsCopyOnlyPixelFormat(destination)))
        return true;
    LogReportFormat(kLogModeError, 0, "Metal: pixels of engine format %d cannot be converted into format %d; nothing "
                                      "was read",
                    int(source), int(destination));
    return false;
}

RenderSurface* RealSurfaceMetal(RenderSurface* handle)
{
    // A null handle, or no global device to ask, gives the handle back unchanged.
    GfxDevice* global = GetUncheckedGfxDevice();
    return handle != nullptr && global != nullptr ? global->GetRealRenderSurface(handle) : handle;
}
} // namespace

namespace
{
// Where a readback reads: the texture, its engine format, the region in
// Metal's rows and the slice. False (reported) when it cannot be read.
struct ReadbackSourceMetal
{
    metal::MTLTexture* texture = nullptr;
    TextureFormat format = kTexFormatNone;
    metal::MTLRegion region;
    metal::NSUInteger slice = 0;
    bool sliced = false;
};

// The GPU has been waited for and the command buffer committed even when this returns false, so
// the caller needs a new command buffer either way.
bool PrepareReadbackMetal(GfxDeviceMetal& device, RenderSurface* surface, int x, int y, int width, int height,
                          ReadbackSourceMetal& source)
{
    ResetLoadActionsForReadbackMetal();
    source.texture = ReadSourceMetal(surface);
    WaitForGPUMetal(device);
    metal::MTLTexture* texture = source.texture;
    // A null surface gives a null texture, so this test also guards the read of surface->dim
    // further down.
    if (texture == nullptr || width <= 0 || height <= 0)
        return false;
    source.format = ReadbackFormatForMetal(texture->pixelFormat());
    if (source.format == kTexFormatNone)
    {
        LogReportFormat(kLogModeError, 0, "Metal: pixels of format %u cannot be read back; nothing was read",
                        unsigned(texture->pixelFormat()));
        return false;
    }
    const int surfaceHeight = int(texture->height());
    // Turns a distance from the bottom into Metal's distance from the top: on a surface 100 high,
    // y 10 with height 20 becomes 100 - 10 - 20 = 70, so rows 70 to 89 are read.
    if (device.GetCachedState().invertProjectionMatrix == 0)
        y = surfaceHeight - y - height;
    // The sums are made in 64 bits, because x + width can exceed an int and a negative result
    // would pass the test.
    if (x < 0 || y < 0 || int64_t(x) + width > int64_t(texture->width()) || int64_t(y) + height > surfaceHeight)
    {
        LogReportFormat(kLogModeError, 0,
                        "Metal: the readback rectangle (%d, %d, %d x %d) lies outside the %u x %u surface; nothing "
                        "was read",
                        x, y, width, height, unsigned(texture->width()), unsigned(texture->height()));
        return false;
    }
    source.region = metal::MTLRegionMake2D(metal::NSUInteger(x), metal::NSUInteger(y), metal::NSUInteger(width),
                                           metal::NSUInteger(height));
    const int face = GetActiveRenderTargetsMetal().cubemapFace;
    // The slice counts only for a cube surface with a face chosen. A face of -1 is clamped to 0 so
    // that the unsigned conversion stays in range, and the value then goes unused.
    source.sliced = surface->dim == kMetalSurfaceCube && face != -1;
    source.slice = metal::NSUInteger(std::clamp(face, 0, 5));
    return true;
}

void ReadPixelsMetal(const ReadbackSourceMetal& source, uint8_t* bytes, int rowBytes)
{
    const metal::NSUInteger height = source.region.size.height;
    // Naming a slice takes the longer getBytes, which also wants the size of a whole image, row
    // bytes times rows. Both calls read mip level 0.
    if (source.sliced)
        source.texture->getBytes(bytes, metal::NSUInteger(rowBytes), metal::NSUInteger(rowBytes) * height,
                                 source.region, 0, source.slice);
    else
        source.texture->getBytes(bytes, metal::NSUInteger(rowBytes), source.region, 0);
}
} // namespace

ImageReference ReadbackSurfaceMetal(GfxDeviceMetal& device, RenderSurface* surface, int x, int y, int width,
                                    int height)
{
    ReadbackSourceMetal source;
    if (!PrepareReadbackMetal(device, surface, x, y, width, height, source))
        return ImageReference();
    // Rows are packed without padding: an RGBA32 readback 100 pixels wide has 400 bytes a row.
    const int rowBytes = GetBytesFromTextureFormat(source.format) * width;
    uint8_t* buffer = new uint8_t[size_t(rowBytes) * size_t(height)];
    ReadPixelsMetal(source, buffer, rowBytes);
    return ImageReference(width, height, rowBytes, source.format, buffer);
}

bool ReadbackIntoImageMetal(GfxDeviceMetal& device, const ImageReference& destination, RenderSurface* surface, int x,
                            int y, int width, int height)
{
    ReadbackSourceMetal source;
    if (!PrepareReadbackMetal(device, surface, x, y, width, height, source))
        return false;
    // An image of the pixels' own format and the rectangle's size takes
    // them as they are, flipped in place.
    const int rowBytes = GetBytesFromTextureFormat(source.format) * width;
    // A destination with longer rows is accepted, because getBytes steps by the stride it is given
    // and leaves the rest of each row alone.
    if (destination.GetFormat() == source.format && destination.GetWidth() == width &&
        destination.GetHeight() == height && destination.GetRowBytes() >= rowBytes &&
        destination.GetImageData() != nullptr)
    {
        ReadPixelsMetal(source, destination.GetImageData(), destination.GetRowBytes());
        // The argument is const, so a copy is flipped; it refers to the same pixels, and the
        // destination itself is turned over.
        ImageReference flipped = destination;
        flipped.FlipImageY();
        return true;
    }
    if (!CanConvertReadbackMetal(source.format, destination.GetFormat()))
        return false;
    // Conversion goes through a temporary in the pixels' own format, freed on return. It is
    // flipped before the blit, so the destination receives the engine's row order.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(rowBytes) * size_t(height)]);
    ReadPixelsMetal(source, buffer.get(), rowBytes);
    ImageReference pixels(width, height, rowBytes, source.format, buffer.get());
    pixels.FlipImageY();
    BlitImage(destination, pixels);
    return true;
}

// --- The device's interface -------------------------------------------------------------------

bool GfxDeviceMetal::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba)
{
    if (RenderSurface* color = RealSurfaceMetal(GetMainDisplayColorSurface()))
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = RealSurfaceMetal(GetMainDisplayDepthSurface());
        SetRenderTargetsImpl(setup);
    }
    // The caller's buffer must hold width * height * 4 bytes. A back buffer in another format is
    // converted to RGBA32 by the readback.
    const ImageReference image(width, height, width * 4, kTexFormatRGBA32, rgba);
    ReadbackIntoImageMetal(*this, image, &GetBackBufferColorMetal(), left, bottom, width, height);
    EnsureCommandBufferMetal();
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                   int destY)
{
    RenderSurface* source = GetActiveRenderTargetsMetal().color[0];
    // A memoryless surface has its pixels only in tile memory during a pass, so nothing is left to
    // read once the pass has ended.
    if (source == nullptr || (source->flags & kMetalSurfaceMemoryless) != 0)
        return false;
    ResetLoadActionsForReadbackMetal();
    // Clipped to the image and the source, so nothing is written past the
    // image whatever the rectangle says.
    int x0 = left, y0 = bottom, dx = destX, dy = destY;
    int x1 = left + width, y1 = bottom + height;
    // Cutting the low edge of one side moves the start of the other by the same amount, so the
    // remaining pixels keep their places. With left -5, width 20, destX 0, an image 100 wide and a
    // source 50 wide, x0 becomes 0, dx becomes 5 and x1 is min(15, 50, 95) = 15: 15 columns land
    // from column 5 on.
    if (dx < 0)
        x0 -= dx, dx = 0;
    if (dy < 0)
        y0 -= dy, dy = 0;
    if (x0 < 0)
        dx -= x0, x0 = 0;
    if (y0 < 0)
        dy -= y0, y0 = 0;
    x1 = std::min({x1, source->width, x0 + image.GetWidth() - dx});
    y1 = std::min({y1, source->height, y0 + image.GetHeight() - dy});
    if (image.GetImageData() == nullptr || x1 <= x0 || y1 <= y0)
    {
        LogReport(kLogModeError,
                  "ReadPixels: the rectangle lies outside the image or the render target; nothing was read");
        return false;
    }
    const ImageReference destination = image.ClipImage(dx, dy, x1 - x0, y1 - y0);
    const bool read = ReadbackIntoImageMetal(*this, destination, source, x0, y0, x1 - x0, y1 - y0);
    EnsureCommandBufferMetal();
    return read;
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurface* color, RenderSurface*, int x, int y, int width, int height)
{
    RenderSurfaceMetal* destination = color != nullptr ? AsMetal(color) : nullptr;
    EnsureRenderPassMetal();
    if (m_Commands.RenderEncoder() == nullptr || destination == nullptr || destination->texture == nullptr)
        return;
    RenderSurface* active = GetActiveRenderTargetsMetal().color[0];
    metal::MTLTexture* source = ReadSourceMetal(active);
    if (source == nullptr || width <= 0 || height <= 0)
        return;
    ResetLoadActionsForReadbackMetal();
    metal::MTLTexture* target = destination->texture;
    // Equal formats need no conversion, so the copy is only recorded in the command buffer and the
    // CPU does not wait.
    if (source->pixelFormat() == target->pixelFormat())
    {
        // On the GPU; Metal's rows run from the top.
        CloseRenderPassForBlitMetal(*this);
        if (metal::MTLBlitCommandEncoder* blit = m_Commands.CommandBuffer()->blitCommandEncoder())
        {
            // With a source 1080 high, y 0 and height 256, the copy starts at row 824. The clamps
            // below keep a negative start from becoming a huge unsigned number.
            const int sourceY = int(source->height()) - y - height;
            blit->copyFromTexture(source, 0, 0,
                                  metal::MTLOrigin{metal::NSUInteger(std::max(x, 0)),
                                                   metal::NSUInteger(std::max(sourceY, 0)), 0},
                                  metal::MTLSize{metal::NSUInteger(width), metal::NSUInteger(height), 1}, target, 0, 0,
                                  metal::MTLOrigin{});
            blit->endEncoding();
        }
        return;
    }
    // Through the CPU, converted into the destination's own format.
    const TextureFormat format = ReadbackFormatForMetal(target->pixelFormat());
    // Tested before the readback, so that an impossible conversion does not cost a wait for the
    // GPU.
    if (format == kTexFormatNone || !CanConvertReadbackMetal(ReadbackFormatForMetal(source->pixelFormat()), format))
    {
        LogReportFormat(kLogModeError, 0, "Metal: a grab into format %u cannot be converted; nothing was copied",
                          unsigned(target->pixelFormat()));
        CloseRenderPassForBlitMetal(*this);
        return;
    }
    ImageReference pixels = ReadbackSurfaceMetal(*this, active, x, y, width, height);
    // The readback's buffer comes from new[] and is this method's to free; null means that nothing
    // was read.
    std::unique_ptr<uint8_t[]> owned(pixels.GetImageData());
    if (owned != nullptr)
    {
        Image converted(width, height, format);
        BlitImage(converted, pixels);
        // No flip is needed, as the readback and replaceRegion both run from the top row. The CPU
        // writes the texture at once, which relies on ReadbackSurfaceMetal having waited for the
        // GPU.
        target->replaceRegion(metal::MTLRegionMake2D(0, 0, metal::NSUInteger(width), metal::NSUInteger(height)), 0, 0,
                              converted.GetImageData(), metal::NSUInteger(converted.GetRowBytes()),
                              metal::NSUInteger(converted.GetRowBytes()) * metal::NSUInteger(height));
    }
    EnsureCommandBufferMetal();
}
