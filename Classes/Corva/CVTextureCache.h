#pragma once

// Video texture caches: GL textures that show a pixel buffer's pixels. On
// the host a cache texture is a texture of the current OpenGL ES context
// into which the buffer's 32-bit BGRA pixels are uploaded when it is made.
// The cache keeps the textures of released cache textures until it is
// flushed (or released) and deletes them then, in the context that is
// current, all but the last released, which the next texture of its size
// takes over (a video's frames reuse one texture). With Metal selected no cache can be made. Main thread only.

#include <cstdint>

struct CorvaDisplaySurfaceBase;

// The status creation reports with Metal selected: the video toolkit's
// "unsupported".
constexpr int32_t kCVTextureCacheUnsupportedStatus = -6680;
// The status of a cache texture refused for its image (none, or too large).
constexpr int32_t kCVTextureCacheInvalidImageStatus = -6661;

// Null after printing "Error at CVOpenGLESTextureCacheCreate: %d".
void* CreateCVTextureCache();
// Deletes the textures of the cache textures released since the last flush
// but the last one released, which is kept for reuse.
void FlushCVTextureCache(void* cache);
// The image buffer is a media::PixelBuffer (BGRA), kept by the cache texture.
// Null after printing "Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d".
void* CreateTextureFromCVTextureCache(void* cache, void* imageBuffer, int32_t width, int32_t height);
// The GL name; with Metal selected a programming error.
uint32_t GetGLTextureFromCVTextureCache(void* cacheTexture);
// Without Metal a programming error.
void* GetMetalTextureFromCVTextureCache(void* cacheTexture);
// The Metal texture or the GL name, by the selected API.
uintptr_t GetTextureFromCVTextureCache(void* cacheTexture);
// A new BGRA pixel buffer (a media::PixelBuffer), or null for an empty or
// oversized one.
void* CreatePixelBufferForCVTextureCache(int32_t width, int32_t height);
void* CreateReadableRTFromCVTextureCache(void* cache, int32_t width, int32_t height, void** pixelBuffer);
// Each takes null; a released cache deletes every texture it still has.
void ReleaseCVTextureCacheTexture(void* cacheTexture);
void ReleaseCVTextureCache(void* cache);
void ReleasePixelBufferForCVTextureCache(void* pixelBuffer);
// Releases the surface's cache texture, pixel buffer and cache and clears them.
void ReleaseCVTextureCacheObjects(CorvaDisplaySurfaceBase* surface);
