/*
 * Builds three small sprites in memory and returns their serialized bytes, each paired with a
 * name. For each kind, BuildSpriteSeeds creates a sprite, gives it a centred quad through
 * SetGeometry, changes what that kind needs, and then hands it to Write. The sprite is destroyed
 * at the end of its pass, so the returned bytes are all that outlives it.
 */
#include "tools/DataBuilder/SpriteWriter.h"

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <cstring>

namespace
{
void SetGeometry(Sprite& sprite, const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices)
{
    SharedMeshData* data = sprite.GetRenderData().AcquireWritableMeshData();
    ResizeSpriteVertexData(*data, uint32_t(positions.size()));
    ResizeSpriteIndexBuffer(*data, uint32_t(indices.size()));
    // Indices are 16-bit, hence two bytes each; the buffer was resized above to hold them.
    std::memcpy(data->m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    uint8_t* p = data->m_VertexData.GetChannelDataPtr(kShaderChannelVertex);
    const uint32_t stride = data->m_VertexData.GetChannelStride(kShaderChannelVertex);
    // Copied one by one because the channel's stride may be wider than a Vector3f.
    for (size_t i = 0; i < positions.size(); ++i)
        std::memcpy(p + i * stride, &positions[i], sizeof(Vector3f));
    SubMesh sub;
    sub.indexCount = uint32_t(indices.size());
    sub.vertexCount = uint32_t(positions.size());
    // Clearing first leaves a single submesh over the whole buffers even when a sprite gets its
    // geometry twice, as the polygon kind does.
    data->m_SubMeshes.clear();
    data->m_SubMeshes.push_back(sub);
    data->Release();
}

std::vector<uint8_t> Write(Sprite& sprite)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kTransferFileData);
    writer.GetCacheWriter().Begin(cacher);
    sprite.VirtualTransfer(writer);
    // Must come before bytes is read, since output may still sit in the writer's cache.
    writer.GetCacheWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildSpriteSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (int kind = 0; kind < 3; ++kind)
    {
        Sprite* sprite =
            static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
        sprite->SetName("seed");
        sprite->Initialize(Rectf(1, 1, 6, 6), Vector2f(0.5f, 0.5f), 2.0f);
        // Six pixels at 2 pixels per unit make 3 units, so around a middle pivot the corners lie
        // at -1.5 and 1.5.
        SetGeometry(*sprite, {{-1.5f, -1.5f, 0}, {1.5f, -1.5f, 0}, {-1.5f, 1.5f, 0}, {1.5f, 1.5f, 0}},
                    {0, 1, 2, 2, 1, 3});
        const char* name = "quad";
        if (kind == 0)
        {
            dynamic_array<core::string> tags(kMemTempAlloc);
            tags.push_back(core::string("characters"));
            tags.push_back(core::string("ui"));
            sprite->SetAtlasTags(tags);
            Sprite::PhysicsShape shape(kMemTempAlloc);
            shape.resize(1, dynamic_array<Vector2f>(kMemTempAlloc), true);
            for (const Vector2f& p : {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(0, 1)})
                shape[0].push_back(p);
            sprite->SetPhysicsShape(shape);
            sprite->SetExtrude(2);
        }
        else if (kind == 1)
        {
            name = "polygon";
            sprite->SetIsPolygon(true);
            // Replaces the quad with three triangles: a 2 by 2 square and a roof with its tip at
            // (1, 3).
            SetGeometry(*sprite, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 3, 0}}, {0, 1, 2, 0, 2, 3, 3, 2, 4});
        }
        else
        {
            name = "rotated";
            sprite->GetRenderData().settingsRaw = 3u << 2;
            sprite->GetRenderData().textureRect = Rectf(1, 1, 6, 6);
            // Fits the quad to textureRect: -1.5 * 2 + 4 = 1 and 1.5 * 2 + 4 = 7.
            sprite->GetRenderData().uvTransform = Vector4f(2, 4, 2, 4);
        }
        out.emplace_back(name, Write(*sprite));
        DestroySingleObject(sprite);
    }
    return out;
}
