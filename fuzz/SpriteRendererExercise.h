#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "fuzz/VertexDataExercise.h"

#include <cstdint>

// Outside bytes as a stored sprite renderer, read in both byte orders, loaded
// and given a sprite, so that its draw mode, size, tile mode and threshold
// come from the bytes: whatever they hold, the mesh it draws stays within
// the 16-bit limits, its submesh counts only what is there and every index
// names a vertex.
namespace spriterendererfuzz
{
using vertexdatafuzz::Check;

inline void CheckDrawable(SpriteRenderer& renderer)
{
    SpriteRenderData* data = renderer.GetRenderData();
    if (data == nullptr || data->GetMeshData() == nullptr)
        return;
    const SharedMeshData& mesh = *data->GetMeshData();
    const uint32_t vertices = mesh.m_VertexData.GetVertexCount();
    Check(vertices <= kMaxSpriteTilingVertices);
    Check(mesh.GetIndexCount() <= kMaxSpriteTilingIndices);
    if (mesh.m_SubMeshes.size() != 1)
        return;
    Check(mesh.m_SubMeshes[0].indexCount <= mesh.GetIndexCount());
    Check(mesh.m_SubMeshes[0].vertexCount <= vertices);
    if (renderer.GetEffectiveDrawMode() != kSpriteDrawModeSimple)
        for (uint32_t i = 0; i < mesh.m_SubMeshes[0].indexCount; ++i)
            Check(mesh.GetIndices()[i] < vertices);
}

template <class Reader> void ReadAndUse(const dynamic_array<uint8_t>& bytes)
{
    Texture2D* texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0);
    Sprite* sprite =
        static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Initialize(Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 8.0f);
    sprite->GetRenderData().texture = PPtr<Texture2D>(texture);

    SpriteRenderer* renderer = static_cast<SpriteRenderer*>(
        CreateObjectFromType(&TypeRecords::SpriteRenderer, 0, kMemBaseObject, kCreateObjectDefault));
    renderer->Reset();
    {
        MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
        Reader reader(kTransferFileData, renderer->GetInstanceID());
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        renderer->VirtualTransfer(reader);
        reader.GetCacheReader().End();
    }
    renderer->AfterLoad(0);
    CheckDrawable(*renderer);
    const Vector2f size = renderer->GetSize();
    renderer->SetSprite(sprite);
    // The first sprite sets the size; the stored one is what the bytes say.
    renderer->SetSize(size);
    CheckDrawable(*renderer);
    renderer->PrepareRenderData();
    CheckDrawable(*renderer);
    DestroySingleObject(renderer);
    DestroySingleObject(sprite);
    DestroySingleObject(texture);
}

inline void ExerciseSpriteRenderer(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    ReadAndUse<BinaryStreamReader>(bytes);
    ReadAndUse<BinaryStreamReaderSwapped>(bytes);
}
} // namespace spriterendererfuzz
