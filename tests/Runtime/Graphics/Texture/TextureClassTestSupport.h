/*
 * Prepares the device caps and file system that texture class tests need, and makes, fills and
 * destroys the textures under test. SetUp raises the limits after the base fixture has run, so a
 * test can lower one again for its own case. Make records each object in a list that TearDown
 * empties, and the two read helpers push stored bytes through a texture's VirtualTransfer. Pattern
 * supplies predictable bytes for such data.
 */
#pragma once

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/RenderTexture/CubemapArray.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tools/DataBuilder/TextureWriter.h"

#include <algorithm>
#include <string>
#include <vector>

// Texture classes on the recording device with every kind of texture the
// device may support; objects made here are destroyed after each test.
class TextureClassTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        EnsureConvertingReaderReady();
        // Resource files are found through the file system.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_OwnFileSystem = true;
        }
        // These limits show up in expected results: 2048 slices at six faces per cube allow 2048 /
        // 6 = 341 cubemaps.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxTextureSize = 16384;
        caps.maxTextureArraySlices = 2048;
        caps.has3DTextures = true;
        caps.shaderCaps |= kShaderCaps2DArray | kShaderCapsCubeArray;
        caps.npot = 2;
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;
    }

    // Objects go first, while the file system and the base fixture's state still exist. The file
    // system is destroyed only if SetUp created it, so one that was already there survives the
    // test.
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
        m_Made.clear();
        if (m_OwnFileSystem)
            DestroyFileSystem();
        m_OwnFileSystem = false;
        TextureTest::TearDown();
    }

    // CubemapArray has its own Create function; other classes are created through their type. The
    // cast is unchecked, so T has to be the class that was really created. The object belongs to
    // the fixture afterwards.
    template <class T> T* Make(const char* name = "tex")
    {
        Object* object = nullptr;
        if constexpr (std::is_same_v<T, CubemapArray>)
            object = CubemapArray::Create(kMemBaseObject);
        else
            object = CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        T* texture = static_cast<T*>(object);
        texture->Reset();
        texture->SetName(name);
        m_Made.push_back(texture);
        return texture;
    }

    // For a test that destroys an object itself: without this, TearDown would destroy it a second
    // time. An object not in the list is ignored.
    void Forget(Object* object) { std::erase(m_Made, object); }

    // Reads stored bytes into a texture with a stream reader.
    template <class Reader, class T>
    uint64_t ReadStream(T& texture, const std::vector<uint8_t>& bytes, TransferOptionFlags flags = kNoTransferOptions)
    {
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        MemoryCacheReader cacher(array);
        Reader reader(flags);
        // Begin has to precede the transfer and covers the whole array from offset 0; End closes
        // the read and supplies the return value.
        reader.GetCacheReader().Begin(cacher, 0, array.size());
        texture.VirtualTransfer(reader);
        return reader.GetCacheReader().End();
    }

    // Reads stored bytes with the converting reader under the stored tree.
    template <class T>
    uint64_t ReadConverting(T& texture, const TypeTree& tree, const std::vector<uint8_t>& bytes,
                            TransferOptionFlags flags = kNoTransferOptions)
    {
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        ConvertingRead read(tree, std::move(array), flags);
        texture.VirtualTransfer(read.reader);
        return read.End();
    }

    static std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 1)
    {
        std::vector<uint8_t> bytes(size);
        // Values wrap at 256: with seed 1 they run 1, 8, 15, and index 37 gives 260, stored as 4.
        // As 7 is odd, the sequence repeats only after 256 bytes.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(seed + i * 7);
        return bytes;
    }

    std::vector<Object*> m_Made;
    bool m_OwnFileSystem = false;
};
