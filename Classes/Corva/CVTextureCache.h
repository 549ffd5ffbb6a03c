#pragma once

// Video texture caches: textures that share their pixels with a pixel
// buffer. The host has no such caches: creation fails with a fixed status,
// and every caller falls back to ordinary textures. Main thread only.

#include <cstdint>

struct CorvaDisplaySurfaceBase;

// The status creation reports here: the video toolkit's "unsupported".
constexpr int32_t kCVTextureCacheUnsupportedStatus = -6680;

// Null after printing "Error at CVOpenGLESTextureCacheCreate: %d".
void* CreateCVTextureCache();
void FlushCVTextureCache(void* cache);
// Null after printing "Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d".
void* CreateTextureFromCVTextureCache(void* cache, void* imageBuffer, int32_t width, int32_t height);
// The GL name; with Metal selected a programming error.
uint32_t GetGLTextureFromCVTextureCache(void* cacheTexture);
// Without Metal a programming error.
void* GetMetalTextureFromCVTextureCache(void* cacheTexture);
// The Metal texture or the GL name, by the selected API.
uintptr_t GetTextureFromCVTextureCache(void* cacheTexture);
// Null: the host has no pixel buffers of this kind.
void* CreatePixelBufferForCVTextureCache(int32_t width, int32_t height);
void* CreateReadableRTFromCVTextureCache(void* cache, int32_t width, int32_t height, void** pixelBuffer);
// Releases the surface's cache texture, pixel buffer and cache and clears them.
void ReleaseCVTextureCacheObjects(CorvaDisplaySurfaceBase* surface);
