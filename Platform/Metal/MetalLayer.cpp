/*
 * Hands out a layer's drawables from a small pool of reusable textures and shows a finished one
 * through the thread's GL context. nextDrawable reserves one of three places in the pool, waiting
 * if all are taken, then reuses a free texture or makes a new one. The drawable's destructor gives
 * the place back, keeps the texture if it still fits, and wakes waiting threads. The pool's mutex
 * guards its count, its free list and the size and format that list has; layer and drawables share
 * ownership of the pool.
 */
#include "Platform/Metal/MetalLayer.h"

#include "Platform/Metal/MTLDevice.h"
#include "Platform/UIKit/GLContext.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <chrono>
#include <utility>

namespace metal
{
// The textures a layer hands out, shared with its drawables, which may
// outlive it (a command buffer holds them until it completes).
struct MetalDrawable::Pool
{
    std::mutex mutex;
    std::condition_variable returned;
    // Places taken: it rises in nextDrawable before a texture exists and falls in the drawable's
    // destructor, or at once if creating the texture fails.
    int inUse = 0;
    // The size and format that free textures have.
    int width = 0;
    int height = 0;
    MTLPixelFormat format = MTLPixelFormatInvalid;
    // Each pointer here carries one owned reference, released by whoever takes it off the list or
    // by the destructor.
    dynamic_array<MTLTexture*> free = dynamic_array<MTLTexture*>(kMemGfxDevice);

    ~Pool()
    {
        for (MTLTexture* texture : free)
            texture->release();
    }
};

namespace
{
std::atomic<bool> s_FormatReported{false};
} // namespace

METAL_DEFINE_CLASS(MetalDrawable, NSObject, false, nullptr)

MetalDrawable::MetalDrawable(std::shared_ptr<Pool> pool, std::weak_ptr<MetalLayer> layer, StrongRef<MTLTexture> texture)
    : m_Pool(std::move(pool)), m_Layer(std::move(layer)), m_Texture(std::move(texture))
{
}

MetalDrawable::~MetalDrawable()
{
    // Takes over the drawable's reference, which then either moves to the free list or is released
    // below, after the lock is dropped.
    MTLTexture* texture = m_Texture.Detach();
    {
        std::lock_guard<std::mutex> lock(m_Pool->mutex);
        --m_Pool->inUse;
        // A texture from before a resize or format change no longer matches and is not kept. If
        // the pool moved from 100x100 to 200x200 while this one was out, it is released rather
        // than reused.
        if (texture != nullptr && int(texture->width()) == m_Pool->width && int(texture->height()) == m_Pool->height &&
            texture->pixelFormat() == m_Pool->format && m_Pool->free.size() < size_t(MetalLayer::kMaximumDrawableCount))
        {
            m_Pool->free.push_back(texture);
            texture = nullptr;
        }
    }
    m_Pool->returned.notify_all();
    if (texture != nullptr)
        texture->release();
}

void MetalDrawable::Present()
{
    // The local shared pointer keeps the layer alive until the copy has been handed over.
    const std::shared_ptr<MetalLayer> owner = m_Layer.lock();
    if (m_Presented || !owner)
        return;
    m_Presented = true;
    uikit::GLContext* context = m_Texture->device()->ThreadContext();
    if (context != nullptr)
        context->PresentTexture(m_Texture->GLName(), int(m_Texture->width()), int(m_Texture->height()), owner);
}

MetalLayer::MetalLayer() : m_Pool(std::make_shared<MetalDrawable::Pool>()) {}

MetalLayer::~MetalLayer() = default;

void MetalLayer::setDevice(MTLDevice* device)
{
    if (device == m_Device.get())
        return;
    m_Device.reset(device);
    DropTextures();
}

void MetalLayer::setPixelFormat(MTLPixelFormat format)
{
    if (format != MTLPixelFormatBGRA8Unorm && format != MTLPixelFormatRGBA8Unorm)
    {
        if (!s_FormatReported.exchange(true))
            LogReportFormat(kLogModeError, 0, "Metal layer: drawables of pixel format %u cannot be presented here",
                            unsigned(format));
        return;
    }
    m_PixelFormat = format;
}

int MetalLayer::DrawableSizeWidth() const
{
    // Width and height fall back separately: a size of 0 or less in one leaves the other as set.
    return m_DrawableWidth > 0 ? m_DrawableWidth : DrawableWidth();
}

int MetalLayer::DrawableSizeHeight() const
{
    return m_DrawableHeight > 0 ? m_DrawableHeight : DrawableHeight();
}

void MetalLayer::setDrawableSize(int width, int height)
{
    m_DrawableWidth = width;
    m_DrawableHeight = height;
}

void MetalLayer::DropTextures()
{
    // The list is swapped out under the lock and released after it, so no texture is destroyed
    // while the mutex is held.
    dynamic_array<MTLTexture*> dropped(kMemGfxDevice);
    {
        std::lock_guard<std::mutex> lock(m_Pool->mutex);
        std::swap(dropped, m_Pool->free);
        m_Pool->format = MTLPixelFormatInvalid;
    }
    for (MTLTexture* texture : dropped)
        texture->release();
}

int MetalLayer::DrawablesInUse() const
{
    std::lock_guard<std::mutex> lock(m_Pool->mutex);
    return m_Pool->inUse;
}

MetalDrawable* MetalLayer::nextDrawable()
{
    const int width = DrawableSizeWidth();
    const int height = DrawableSizeHeight();
    if (!m_Device || width <= 0 || height <= 0)
        return nullptr;
    MetalDrawable::Pool& pool = *m_Pool;
    StrongRef<MTLTexture> texture;
    dynamic_array<MTLTexture*> stale(kMemGfxDevice);
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        // The predicate is checked again after each wake-up, so a spurious one hands out nothing;
        // the result is false only if all three places are still taken after 1000 ms.
        if (!pool.returned.wait_for(lock, std::chrono::milliseconds(kDrawableTimeoutMilliseconds),
                                    [&] { return pool.inUse < kMaximumDrawableCount; }))
            return nullptr;
        ++pool.inUse;
        // Changes of size or format take effect here, not in the setters: the free textures go
        // stale together and the pool takes on the new values.
        if (pool.width != width || pool.height != height || pool.format != m_PixelFormat)
        {
            std::swap(stale, pool.free);
            pool.width = width;
            pool.height = height;
            pool.format = m_PixelFormat;
        }
        if (!pool.free.empty())
        {
            // Adopt takes over the list's reference without adding one, so the entry must leave
            // the list as well.
            texture = StrongRef<MTLTexture>::Adopt(pool.free.back());
            pool.free.pop_back();
        }
    }
    for (MTLTexture* old : stale)
        old->release();
    if (!texture)
    {
        StrongRef<MTLTextureDescriptor> descriptor = New<MTLTextureDescriptor>(MTLTextureDescriptor::StaticClass());
        descriptor->setPixelFormat(m_PixelFormat);
        descriptor->setWidth(NSUInteger(width));
        descriptor->setHeight(NSUInteger(height));
        descriptor->setUsage(MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead);
        texture = m_Device->newTextureWithDescriptor(descriptor);
        if (!texture)
        {
            {
                // No drawable exists yet whose destructor would give the place back, so it is done
                // by hand; otherwise three failures would leave each later call to time out.
                std::lock_guard<std::mutex> lock(pool.mutex);
                --pool.inUse;
            }
            pool.returned.notify_all();
            return nullptr;
        }
    }
    return Autorelease(detail::NewObject<MetalDrawable>(m_Pool, weak_from_this(), std::move(texture)));
}
} // namespace metal
