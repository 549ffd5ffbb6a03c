#include "Classes/Corva/CVTextureCache.h"

#include "Classes/Corva/DisplaySurface.h"
#include "Platform/UIKit/AssertionHandler.h"

#include <cstdio>

namespace
{
constexpr const char* kSourceFile = "Classes/Corva/CVTextureCache.cpp";
} // namespace

void* CreateCVTextureCache()
{
    // The same text on either back end.
    std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", int(kCVTextureCacheUnsupportedStatus));
    return nullptr;
}

void FlushCVTextureCache(void*) {}

void* CreateTextureFromCVTextureCache(void* cache, void*, int32_t, int32_t)
{
    if (cache == nullptr)
        return nullptr;
    std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", int(kCVTextureCacheUnsupportedStatus));
    return nullptr;
}

uint32_t GetGLTextureFromCVTextureCache(void*)
{
    if (CorvaSelectedRenderingAPI() == apiMetal)
        uikit::HandleAssertionFailure("GetGLTextureFromCVTextureCache", "", kSourceFile, __LINE__,
                                      "CorvaSelectedRenderingAPI() != apiMetal");
    // No cache texture exists here.
    return 0;
}

void* GetMetalTextureFromCVTextureCache(void*)
{
    if (CorvaSelectedRenderingAPI() != apiMetal)
        uikit::HandleAssertionFailure("GetMetalTextureFromCVTextureCache", "", kSourceFile, __LINE__,
                                      "CorvaSelectedRenderingAPI() == apiMetal");
    return nullptr;
}

uintptr_t GetTextureFromCVTextureCache(void* cacheTexture)
{
    if (CorvaSelectedRenderingAPI() == apiMetal)
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(cacheTexture));
    return GetGLTextureFromCVTextureCache(cacheTexture);
}

void* CreatePixelBufferForCVTextureCache(int32_t, int32_t)
{
    return nullptr;
}

void* CreateReadableRTFromCVTextureCache(void* cache, int32_t width, int32_t height, void** pixelBuffer)
{
    void* buffer = CreatePixelBufferForCVTextureCache(width, height);
    if (pixelBuffer != nullptr)
        *pixelBuffer = buffer;
    return CreateTextureFromCVTextureCache(cache, buffer, width, height);
}

void ReleaseCVTextureCacheObjects(CorvaDisplaySurfaceBase* surface)
{
    // Nothing of the kind is ever made here; the handles are only cleared.
    surface->cvTextureCacheTexture = nullptr;
    surface->cvPixelBuffer = nullptr;
    surface->cvTextureCache = nullptr;
}
