#pragma once

// The layer a view shows Metal's frames in, and its drawables. A drawable
// is a texture of the layer's pixel format and drawable size; presenting it
// (MTLCommandBuffer::presentDrawable, at commit) copies it through
// uikit::GLContext onto the layer's GL drawable: in a window the window's
// surface, headless a pbuffer, read by the layer's present observer. The
// rows are flipped once there: the texture's first row is the image's top.
// The layer keeps up to three drawables' textures and hands each out again
// once its drawable has gone (after the GPU is done with it).

#include "Platform/Metal/MTLPixelFormat.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/UIKit/GLLayer.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace metal
{
class MTLDevice;
class MetalLayer;

class MetalDrawable final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLTexture* texture() const { return m_Texture; }
    // The layer, or null once it has gone.
    std::shared_ptr<MetalLayer> layer() const { return m_Layer.lock(); }

    // The layer's own: the copy onto the layer's drawable, on the calling
    // thread, whose context of the device is current. Once; nothing when
    // the layer has gone.
    void Present();
    bool IsPresented() const { return m_Presented; }

    struct Pool;
    MetalDrawable(std::shared_ptr<Pool> pool, std::weak_ptr<MetalLayer> layer, StrongRef<MTLTexture> texture);

protected:
    ~MetalDrawable() override;

private:
    std::shared_ptr<Pool> m_Pool;
    std::weak_ptr<MetalLayer> m_Layer;
    StrongRef<MTLTexture> m_Texture;
    bool m_Presented = false;
};

class MetalLayer : public uikit::GLLayer, public std::enable_shared_from_this<MetalLayer>
{
public:
    static constexpr int kMaximumDrawableCount = 3;
    // How long nextDrawable waits for a drawable to come back.
    static constexpr int kDrawableTimeoutMilliseconds = 1000;

    MetalLayer();
    ~MetalLayer() override;

    MTLDevice* device() const { return m_Device; }
    void setDevice(MTLDevice* device);
    // BGRA8Unorm until set; only the formats the layer can present as they
    // are (BGRA8Unorm and RGBA8Unorm) are taken, another is reported once.
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    void setPixelFormat(MTLPixelFormat format);
    // The bounds times the contents scale until a size is set.
    int DrawableSizeWidth() const;
    int DrawableSizeHeight() const;
    void setDrawableSize(int width, int height);

    // A drawable, autoreleased; nil without a device or pixels, or when all
    // three are still out after waiting kDrawableTimeoutMilliseconds.
    MetalDrawable* nextDrawable();

    // The layer's own: drawables handed out and not yet gone (tests).
    int DrawablesInUse() const;

private:
    void DropTextures();

    StrongRef<MTLDevice> m_Device;
    MTLPixelFormat m_PixelFormat = MTLPixelFormatBGRA8Unorm;
    int m_DrawableWidth = 0;
    int m_DrawableHeight = 0;
    std::shared_ptr<MetalDrawable::Pool> m_Pool;
};
} // namespace metal
