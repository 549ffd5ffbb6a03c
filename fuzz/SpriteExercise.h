#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteDrawing.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "fuzz/VertexDataExercise.h"

#include <cmath>
#include <cstdint>

// Outside bytes as a stored sprite with its render data, read in both byte
// orders, then prepared for drawing and traced against a small readable
// texture, as a polygon sprite and as a texture one: whatever the bytes, the
// sprite keeps a usable pixels-per-unit and drawable geometry never points
// past its vertices.
namespace spritefuzz
{
using vertexdatafuzz::Check;

// Made and destroyed with each input: nothing outlives one run.
inline Texture2D* MakeSmallTexture()
{
    Texture2D* t =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    t->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0);
    ColorRGBA32 pixels[64];
    for (int i = 0; i < 64; ++i)
        pixels[i] = ColorRGBA32(255, 255, 255, (i % 8 > 1 && i / 8 > 1 && i % 8 < 6) ? 255 : 0);
    t->SetPixels32(0, pixels, 64);
    return t;
}

template <class Reader> void ReadAndUse(const dynamic_array<uint8_t>& bytes)
{
    Sprite* sprite =
        static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    {
        MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
        Reader reader(kTransferFileData, sprite->GetInstanceID());
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        sprite->VirtualTransfer(reader);
        reader.GetCacheReader().End();
    }
    Check(std::isfinite(sprite->GetPixelsToUnits()) && sprite->GetPixelsToUnits() != 0.0f);
    const SharedMeshData* mesh = sprite->GetRenderData().GetMeshData();
    Check(mesh != nullptr && mesh->m_IndexBuffer.size() <= bytes.size());
    vertexdatafuzz::CheckLayout(mesh->m_VertexData, bytes.size());

    Texture2D* texture = MakeSmallTexture();
    sprite->GetRenderData().texture = PPtr<Texture2D>(texture);
    sprite->PrepareRenderData();
    if (CheckSpriteMeshData(*sprite->GetRenderData().GetMeshData()))
    {
        const SharedMeshData& data = *sprite->GetRenderData().GetMeshData();
        for (uint32_t i = 0; i < data.GetIndexCount(); ++i)
            Check(data.GetIndices()[i] < data.m_VertexData.GetVertexCount());
    }
    for (bool polygon : {false, true})
    {
        sprite->SetIsPolygon(polygon);
        Sprite::PhysicsShape outline(kMemTempAlloc);
        sprite->GenerateOutline(200, true, outline, -1, 0.25f);
        Check(outline.size() <= 64);
    }
    DestroySingleObject(sprite);
    DestroySingleObject(texture);
}

inline void ExerciseSprite(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    ReadAndUse<BinaryStreamReader>(bytes);
    ReadAndUse<BinaryStreamReaderSwapped>(bytes);
}
} // namespace spritefuzz
