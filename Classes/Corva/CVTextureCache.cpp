/*
 * Uploads pixel buffers into GL textures and recycles those textures through a cache that callers
 * hold as an opaque pointer. Making a texture checks the image, takes the spare or generates a new
 * name, uploads the pixels and raises the cache's count of live textures. Releasing one queues its
 * GL name, and a flush turns the newest queued name into the spare and deletes the others. The
 * count lets a released cache stay until its last texture comes back. Uploads and deletions act on
 * the current context, so the one that owns the textures must be current.
 */
#include "Classes/Corva/CVTextureCache.h"

#include "Classes/Corva/DisplaySurface.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/UIKit/AssertionHandler.h"

#include <GLES3/gl3.h>
// After the core header, whose types it uses.
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr const char* kSourceFile = "Classes/Corva/CVTextureCache.cpp";

struct CVTextureCacheGLES
{
    // Textures of released cache textures, deleted at the next flush; the
    // last one released is kept as the spare, which a frame of its size and
    // form takes over without a new allocation.
    struct Released
    {
        GLuint name;
        int32_t width;
        int32_t height;
        bool renderTarget;
    };
    std::vector<Released> released;
    Released spare{0, 0, 0, false};
    // What the context answers once, at the cache's first texture.
    bool queried = false;
    bool bgraUpload = false;
    GLint maxSize = 0;
    // Cache textures still alive, so that a released cache can orphan them.
    int liveTextures = 0;
    bool cacheReleased = false;
};

struct CVCacheTextureGLES
{
    // Not an owning pointer; it stays valid because the cache is deleted only once liveTextures is
    // zero.
    CVTextureCacheGLES* cache;
    GLuint name;
    std::shared_ptr<media::PixelBuffer> image;
    bool renderTarget;
};

// A pixel buffer handle is a heap-held share of the buffer.
typedef std::shared_ptr<media::PixelBuffer> CVPixelBufferHandle;

bool CVTextureCacheHasBGRAUpload()
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions != nullptr && (std::strstr(extensions, "GL_EXT_texture_format_BGRA8888") != nullptr ||
                                     std::strstr(extensions, "GL_APPLE_texture_format_BGRA8888") != nullptr);
}

void CVTextureCacheDeleteName(GLuint name)
{
    if (name != 0)
        glDeleteTextures(1, &name);
}

// The flush: the last released texture becomes the spare, the rest go.
void CVTextureCacheDeleteReleased(CVTextureCacheGLES* cache, bool keepSpare)
{
    // With A, B and C released and S as the spare, S is deleted, C becomes the spare, and A and B
    // are deleted. A flush with nothing released skips this step, so the spare survives it.
    if (keepSpare && !cache->released.empty())
    {
        CVTextureCacheDeleteName(cache->spare.name);
        cache->spare = cache->released.back();
        cache->released.pop_back();
    }
    for (const CVTextureCacheGLES::Released& entry : cache->released)
        CVTextureCacheDeleteName(entry.name);
    cache->released.clear();
    if (!keepSpare)
    {
        // Full teardown takes the spare too; resetting its name to 0 keeps it from being reused or
        // deleted twice.
        CVTextureCacheDeleteName(cache->spare.name);
        cache->spare = CVTextureCacheGLES::Released{0, 0, 0, false};
    }
}

void CVTextureCacheReportCreateFailure(int32_t status)
{
    std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", int(status));
}
} // namespace

void* CreateCVTextureCache()
{
    if (CorvaSelectedRenderingAPI() == apiMetal)
    {
        // The same text on either back end.
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", int(kCVTextureCacheUnsupportedStatus));
        return nullptr;
    }
    return new CVTextureCacheGLES();
}

void FlushCVTextureCache(void* cache)
{
    if (cache != nullptr)
        CVTextureCacheDeleteReleased(static_cast<CVTextureCacheGLES*>(cache), true);
}

namespace
{
// A render target takes the colour-renderable RGBA form; a video frame the
// buffer's own BGRA where the context uploads it.
void* CVTextureCacheMakeTexture(void* cache, void* imageBuffer, int32_t width, int32_t height, bool renderTarget)
{
    if (cache == nullptr)
        return nullptr;
    media::PixelBuffer* image = static_cast<media::PixelBuffer*>(imageBuffer);
    // The size asked for must be the image's: a larger one would read past
    // its pixels.
    if (image == nullptr || width <= 0 || height <= 0 || image->GetWidth() != width || image->GetHeight() != height)
    {
        CVTextureCacheReportCreateFailure(kCVTextureCacheInvalidImageStatus);
        return nullptr;
    }
    CVTextureCacheGLES* owner = static_cast<CVTextureCacheGLES*>(cache);
    // Must run before the size check below: maxSize is 0 until then and would refuse every image.
    if (!owner->queried)
    {
        owner->queried = true;
        owner->bgraUpload = CVTextureCacheHasBGRAUpload();
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &owner->maxSize);
    }
    if (width > owner->maxSize || height > owner->maxSize)
    {
        CVTextureCacheReportCreateFailure(kCVTextureCacheInvalidImageStatus);
        return nullptr;
    }
    // The binding and the unpack alignment belong to the caller; both are put back after the
    // upload, whether or not it worked.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    GLuint name = 0;
    // glTexSubImage2D only refills existing storage, so a 1280x720 spare can't take a 640x360
    // frame. The renderTarget flag stands for the pixel format, as bgraUpload no longer changes
    // after the first query.
    const bool reuse = owner->spare.name != 0 && owner->spare.width == width && owner->spare.height == height &&
                       owner->spare.renderTarget == renderTarget;
    if (reuse)
    {
        name = owner->spare.name;
        // Emptied on taking, so that the name has one owner; otherwise a later flush could delete
        // a texture in use.
        owner->spare = CVTextureCacheGLES::Released{0, 0, 0, false};
    }
    else
        glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are width * 4 bytes without padding, which an alignment of 4 fits at any width. At 8, a
    // row of 3 pixels (12 bytes) would be read as 16 and the image would skew.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!renderTarget && owner->bgraUpload)
    {
        if (reuse)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                            image->GetBaseAddress());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                         image->GetBaseAddress());
    }
    else
    {
        // Without BGRA uploads the channels are swapped on the way.
        const size_t count = size_t(width) * size_t(height);
        std::unique_ptr<uint8_t[]> rgba(new uint8_t[count * 4]);
        const uint8_t* bgra = image->GetBaseAddress();
        for (size_t i = 0; i < count; ++i)
        {
            // Bytes 10 20 30 255 in the buffer become 30 20 10 255; green and alpha keep their
            // places.
            rgba[i * 4 + 0] = bgra[i * 4 + 2];
            rgba[i * 4 + 1] = bgra[i * 4 + 1];
            rgba[i * 4 + 2] = bgra[i * 4 + 0];
            rgba[i * 4 + 3] = bgra[i * 4 + 3];
        }
        if (reuse)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &name);
        CVTextureCacheReportCreateFailure(kCVTextureCacheInvalidImageStatus);
        return nullptr;
    }
    // Counted only on success, and matched by one ReleaseCVTextureCacheTexture. The share taken
    // below needs a buffer that a shared_ptr already holds.
    ++owner->liveTextures;
    return new CVCacheTextureGLES{owner, name, image->shared_from_this(), renderTarget};
}
} // namespace

void* CreateTextureFromCVTextureCache(void* cache, void* imageBuffer, int32_t width, int32_t height)
{
    return CVTextureCacheMakeTexture(cache, imageBuffer, width, height, false);
}

uint32_t GetGLTextureFromCVTextureCache(void* cacheTexture)
{
    if (CorvaSelectedRenderingAPI() == apiMetal)
        uikit::HandleAssertionFailure("GetGLTextureFromCVTextureCache", "", kSourceFile, __LINE__,
                                      "CorvaSelectedRenderingAPI() != apiMetal");
    return cacheTexture != nullptr ? static_cast<CVCacheTextureGLES*>(cacheTexture)->name : 0;
}

void* GetMetalTextureFromCVTextureCache(void*)
{
    if (CorvaSelectedRenderingAPI() != apiMetal)
        uikit::HandleAssertionFailure("GetMetalTextureFromCVTextureCache", "", kSourceFile, __LINE__,
                                      "CorvaSelectedRenderingAPI() == apiMetal");
    // No cache exists with Metal selected, so neither does a cache texture.
    return nullptr;
}

uintptr_t GetTextureFromCVTextureCache(void* cacheTexture)
{
    if (CorvaSelectedRenderingAPI() == apiMetal)
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(cacheTexture));
    return GetGLTextureFromCVTextureCache(cacheTexture);
}

// The result points to a heap-held shared_ptr, not to the buffer. It goes back through
// ReleasePixelBufferForCVTextureCache and can't serve as the imageBuffer of
// CreateTextureFromCVTextureCache, which takes the buffer's own address.
void* CreatePixelBufferForCVTextureCache(int32_t width, int32_t height)
{
    std::shared_ptr<media::PixelBuffer> buffer = media::PixelBuffer::Create(width, height);
    if (!buffer)
        return nullptr;
    std::memset(buffer->GetBaseAddress(), 0, media::PixelBuffer::ByteCountFor(width, height));
    return new CVPixelBufferHandle(std::move(buffer));
}

// On success the caller gets the texture and, through pixelBuffer, a separate share of the buffer,
// each to be released on its own. With a null cache no buffer is allocated and the result is null.
void* CreateReadableRTFromCVTextureCache(void* cache, int32_t width, int32_t height, void** pixelBuffer)
{
    void* handle = cache != nullptr ? CreatePixelBufferForCVTextureCache(width, height) : nullptr;
    media::PixelBuffer* buffer = handle != nullptr ? static_cast<CVPixelBufferHandle*>(handle)->get() : nullptr;
    void* texture = CVTextureCacheMakeTexture(cache, buffer, width, height, true);
    // The cache texture keeps its own share of the buffer.
    if (texture == nullptr || pixelBuffer == nullptr)
    {
        // Also reached when the caller gave no place for the handle: this share would leak, while
        // the texture lives on with its own.
        ReleasePixelBufferForCVTextureCache(handle);
        handle = nullptr;
    }
    if (pixelBuffer != nullptr)
        *pixelBuffer = handle;
    return texture;
}

void ReleaseCVTextureCacheTexture(void* cacheTexture)
{
    CVCacheTextureGLES* texture = static_cast<CVCacheTextureGLES*>(cacheTexture);
    if (texture == nullptr)
        return;
    CVTextureCacheGLES* cache = texture->cache;
    // Refers into the buffer that the texture holds, so the size is copied out before the delete,
    // which may destroy that buffer.
    const media::PixelBuffer& image = *texture->image;
    cache->released.push_back(
        CVTextureCacheGLES::Released{texture->name, image.GetWidth(), image.GetHeight(), texture->renderTarget});
    delete texture;
    // The last texture of a released cache tears it down. With two alive at the cache's release,
    // the first one back queues its name and leaves a count of 1; the second makes it 0, and both
    // names and the cache are deleted.
    if (--cache->liveTextures == 0 && cache->cacheReleased)
    {
        CVTextureCacheDeleteReleased(cache, false);
        delete cache;
    }
}

void ReleaseCVTextureCache(void* cache)
{
    CVTextureCacheGLES* owner = static_cast<CVTextureCacheGLES*>(cache);
    if (owner == nullptr)
        return;
    CVTextureCacheDeleteReleased(owner, false);
    // Cache textures still held keep it until the last goes.
    if (owner->liveTextures > 0)
        owner->cacheReleased = true;
    else
        delete owner;
}

void ReleasePixelBufferForCVTextureCache(void* pixelBuffer)
{
    delete static_cast<CVPixelBufferHandle*>(pixelBuffer);
}

// Releasing the texture before the cache lets the cache go at once if that was its last one.
// Clearing the fields makes a second call harmless; the surface itself must not be null.
void ReleaseCVTextureCacheObjects(CorvaDisplaySurfaceBase* surface)
{
    ReleaseCVTextureCacheTexture(surface->cvTextureCacheTexture);
    ReleasePixelBufferForCVTextureCache(surface->cvPixelBuffer);
    ReleaseCVTextureCache(surface->cvTextureCache);
    surface->cvTextureCacheTexture = nullptr;
    surface->cvPixelBuffer = nullptr;
    surface->cvTextureCache = nullptr;
}
