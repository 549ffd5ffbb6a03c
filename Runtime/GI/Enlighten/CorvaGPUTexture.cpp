/*
 * Builds the pair of objects through which the GI kit reaches an output's texels, both in memory
 * from the kit's allocator. A CorvaGPUTexture owns its updater from Create on and frees it in
 * Release, so a caller lets go of the texture alone.
 */
#include "Runtime/GI/Enlighten/CorvaGPUTexture.h"

#include "Platform/GIKit/GeoCore.h"

#include <new>

CorvaGPUTextureUpdater::CorvaGPUTextureUpdater(int32_t kitFormat, int32_t rowBytes, int32_t width, int32_t height,
                                               uint8_t* texels, int32_t colorSpace, int32_t outputIndex)
    : m_KitFormat(kitFormat), m_RowBytes(rowBytes), m_Width(width), m_Height(height), m_Texels(texels),
      m_ColorSpace(colorSpace), m_OutputIndex(outputIndex)
{
}

CorvaGPUTextureUpdater* CorvaGPUTextureUpdater::Create(int32_t kitFormat, int32_t rowBytes, int32_t width,
                                                       int32_t height, uint8_t* texels, int32_t colorSpace,
                                                       int32_t outputIndex)
{
    void* p = Geo::GeoAlloc(sizeof(CorvaGPUTextureUpdater), 8, "CorvaGPUTextureUpdater");
    if (p == nullptr)
        return nullptr;
    return new (p) CorvaGPUTextureUpdater(kitFormat, rowBytes, width, height, texels, colorSpace, outputIndex);
}

void CorvaGPUTextureUpdater::Release()
{
    // Counterpart of the placement new in Create: the destructor runs by hand, then the memory
    // goes back to the allocator it came from.
    this->~CorvaGPUTextureUpdater();
    Geo::GeoFree(this);
}

CorvaGPUTexture* CorvaGPUTexture::Create(CorvaGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    void* p = Geo::GeoAlloc(sizeof(CorvaGPUTexture), 8, "CorvaGPUTexture");
    if (p == nullptr)
    {
        // The updater was handed over with the call, so it is released here when no texture can be
        // made to own it.
        updater->Release();
        return nullptr;
    }
    return new (p) CorvaGPUTexture(updater);
}

void CorvaGPUTexture::Release()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    this->~CorvaGPUTexture();
    Geo::GeoFree(this);
}
