#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture/AsyncUploadManager.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/RenderTexture/CubemapArray.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Outside bytes as the stored object of every texture class, read in both
// byte orders and then loaded (AfterLoad on the current device); and the
// same bytes as the resource file of a streamed texture of each kind whose
// sizes and offset come from the first bytes. Whatever the bytes, what a
// texture keeps lies inside its buffers and every upload completes.
namespace texturefuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

inline void CheckInside(Object& object)
{
    if (auto* texture = dynamic_cast<Texture2D*>(&object))
    {
        const SharedTextureData* record = texture->GetTextureData();
        if (record != nullptr && !record->GetData().empty())
            Check(uint64_t(record->GetImageSize()) * uint64_t(record->GetImageCount()) <= record->GetData().size());
    }
    else if (auto* buffered = dynamic_cast<BufferedTexture*>(&object))
        Check(buffered->GetPixelData() != nullptr || buffered->GetDataSize() == 0 || !buffered->GetIsReadable() ||
              buffered->IsUploaded());
}

inline Object* MakeTexture(int kind)
{
    switch (kind)
    {
    case 0:
        return CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault);
    case 1:
        return CreateObjectFromType(&TypeRecords::Cubemap, 0, kMemBaseObject, kCreateObjectDefault);
    case 2:
        return CreateObjectFromType(&TypeRecords::Texture2DArray, 0, kMemBaseObject, kCreateObjectDefault);
    case 3:
        return CreateObjectFromType(&TypeRecords::Texture3D, 0, kMemBaseObject, kCreateObjectDefault);
    default:
        return CubemapArray::Create(kMemBaseObject);
    }
}

// Works the upload queue until the texture's command is done.
inline void FinishUpload(Texture& texture)
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    GfxDevice* device = GetGfxDevice();
    if (manager == nullptr || device == nullptr)
        return;
    for (int pass = 0; pass < 100000; ++pass)
    {
        if (AsyncUploadManager::IsCommandDone(texture.GetPendingUpload(), uint32_t(texture.GetPendingUploadFence())))
            break;
        manager->Update(*device, 1000, 4, 0);
        manager->WaitForPendingRead();
    }
    Check(AsyncUploadManager::IsCommandDone(texture.GetPendingUpload(), uint32_t(texture.GetPendingUploadFence())));
}

template <class Reader> void ReadAndLoad(const dynamic_array<uint8_t>& bytes, int kind)
{
    Object* object = MakeTexture(kind);
    object->Reset();
    {
        MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
        Reader reader(kNoTransferOptions, object->GetInstanceID());
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        object->VirtualTransfer(reader);
        reader.GetCacheReader().End();
    }
    CheckInside(*object);
    // A stream record from outside input points anywhere: drop it here; the
    // streamed path has its own entry.
    Texture& texture = *static_cast<Texture*>(object);
    texture.GetStreamData().path.clear();
    object->AfterLoad(0);
    CheckInside(*object);
    DestroySingleObject(object);
}

inline uint32_t Word(const uint8_t* input, size_t size, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < size; ++i)
        v |= uint32_t(input[at + i]) << (8 * i);
    return v;
}

// The input as a resource file: a streamed texture of each kind, its
// sizes, format and offset taken from the first 16 bytes, read and uploaded.
inline void StreamFromFile(const uint8_t* input, size_t size)
{
    char path[] = "/tmp/corva-texture-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return;
    size_t written = 0;
    while (written < size)
    {
        const ssize_t n = write(fd, input + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    close(fd);
    const uint32_t shape = Word(input, size, 0);
    const int32_t width = int32_t(1 + (shape & 63));
    const int32_t height = int32_t(1 + ((shape >> 6) & 63));
    const int32_t depth = int32_t(1 + ((shape >> 12) & 7));
    const bool mips = (shape >> 15) & 1;
    const TextureFormat format = TextureFormat(1 + ((shape >> 16) % 62));
    const uint32_t offset = Word(input, size, 4) % uint32_t(size + 8);
    for (int kind = 0; kind < 5; ++kind)
    {
        Object* object = MakeTexture(kind);
        object->Reset();
        bool made = false;
        switch (kind)
        {
        case 0:
            made = static_cast<Texture2D*>(object)->InitTexture(width, height, format, mips ? 1u : 0u, 1, -1, 0);
            break;
        case 1:
            made = static_cast<Cubemap*>(object)->InitTexture(width, width, format, mips ? 1u : 0u, 6, -1, 0);
            break;
        case 2:
            made = static_cast<Texture2DArray*>(object)->InitTexture(width, height, depth, format, mips);
            break;
        case 3:
            made = static_cast<Texture3D*>(object)->InitTexture(width, height, depth, format, mips);
            break;
        default:
            made = static_cast<CubemapArray*>(object)->InitTexture(width, width, depth, format, mips);
            break;
        }
        Texture& texture = *static_cast<Texture*>(object);
        if (made)
        {
            texture.GetStreamData() = StreamingInfo{offset, Word(input, size, 8), core::string(path)};
            texture.PrepareAfterLoad();
            FinishUpload(texture);
        }
        DestroySingleObject(object);
    }
    std::remove(path);
}

inline void ExerciseTextureAsset(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    for (int kind = 0; kind < 5; ++kind)
    {
        ReadAndLoad<BinaryStreamReader>(bytes, kind);
        ReadAndLoad<BinaryStreamReaderSwapped>(bytes, kind);
    }
    StreamFromFile(input, size);
}
} // namespace texturefuzz
