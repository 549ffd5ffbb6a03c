#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <cstdint>
#include <cstdlib>

// Outside bytes as the stored form of a render texture, read in both byte
// orders, loaded and created on the current device with small limits, made
// the active target and released. Whatever the bytes, a created texture fits
// the limits and its formats index the tables inside their bounds.
namespace rendertexturefuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

inline void SetSmallCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 64;
    caps.npotRT = 1;
    caps.has3DTextures = true;
    caps.hasRenderTo3D = true;
    caps.hasRenderTo2DArray = true;
    caps.hasMultiSampleRT = true;
    caps.hasSampleableRenderTextureDepth = true;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        caps.supportsRenderTextureFormat[i] = i % 5 != 4;
}

template <class Reader> void ReadAndCreate(const dynamic_array<uint8_t>& bytes)
{
    auto* rt = static_cast<RenderTexture*>(
        CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    rt->Reset();
    {
        MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
        Reader reader(kNoTransferOptions, rt->GetInstanceID());
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        rt->VirtualTransfer(reader);
        reader.GetCacheReader().End();
    }
    rt->AfterLoad(0);
    const RenderTextureDesc& d = rt->GetDesc();
    Check(d.colorFormat >= 0 && d.colorFormat < kRenderTextureFormatCount);
    Check(d.depthFormat >= 0 && d.depthFormat <= 2);
    Check(d.dimension >= kTexDim2D && d.dimension <= kTexDimCubeArray);
    Check(rt->GetGpuMemorySize() >= 0);
    if (rt->Create())
    {
        const int32_t limit = GetGraphicsCaps().maxRenderTextureSize;
        Check(rt->GetColorSurface() != nullptr && rt->GetDepthSurface() != nullptr);
        Check(d.width <= limit && d.height <= limit);
    }
    RenderTexture::SetActive(rt);
    RenderTexture::SetActive(nullptr);
    rt->Release();
    Check(!rt->IsCreated());
    DestroySingleObject(rt);
}

inline void ExerciseRenderTexture(const uint8_t* input, size_t size)
{
    SetSmallCaps();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    ReadAndCreate<BinaryStreamReader>(bytes);
    ReadAndCreate<BinaryStreamReaderSwapped>(bytes);
}
} // namespace rendertexturefuzz
