#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The stored field that gives a sprite its nine-slice border, in pixels.
struct StoredSpriteBorder
{
    static const char* GetTypeString() { return "Sprite"; }
    Vector4f m_Border;
    template <class T> void Transfer(T& transfer) { TRANSFER(m_Border); }
};

// Sprites made in code have no border: it comes from a file, as here.
inline void SetSpriteBorder(Sprite& sprite, const Vector4f& border)
{
    StoredSpriteBorder stored{border};
    ReadObjectConverted(sprite, stored);
}

// Sprites and textures that a test makes, by instance ID, so that the ones it destroyed
// itself are passed over when the rest go.
class TestSprites
{
public:
    Sprite& Make(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
    {
        Sprite* sprite =
            static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
        sprite->Initialize(rect, pivot, pixelsToUnits);
        m_IDs.push_back(sprite->GetInstanceID());
        return *sprite;
    }

    // A readable RGBA32 texture holding the pixels (rows from the bottom).
    Texture2D& MakeTexture(const ColorRGBA32* pixels, int32_t width, int32_t height)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0);
        texture->SetPixels32(0, pixels, width * height);
        m_IDs.push_back(texture->GetInstanceID());
        return *texture;
    }

    // A texture of that size without CPU pixels, as after an upload that
    // dropped them.
    Texture2D& MakeUnreadableTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DExternalNative, 1, -1, 0);
        m_IDs.push_back(texture->GetInstanceID());
        return *texture;
    }

    // The sprite samples a readable texture of these pixels.
    void SetTexturePixels(Sprite& sprite, const ColorRGBA32* pixels, int32_t width, int32_t height)
    {
        sprite.GetRenderData().texture = PPtr<Texture2D>(&MakeTexture(pixels, width, height));
    }

    // A sprite that makes render nodes: a readable texture of the
    // rectangle's size and a quad over the rectangle around the pivot.
    Sprite& MakeDrawable(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
    {
        Sprite& sprite = Make(rect, pivot, pixelsToUnits);
        const int32_t width = int32_t(rect.x + rect.width), height = int32_t(rect.y + rect.height);
        std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height), ColorRGBA32(255, 255, 255, 255));
        SetTexturePixels(sprite, pixels.data(), width, height);
        SharedMeshData* data = sprite.GetRenderData().AcquireWritableMeshData();
        ResizeSpriteVertexData(*data, 4);
        ResizeSpriteIndexBuffer(*data, 6);
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(data->m_IndexBuffer.data(), indices, sizeof(indices));
        const float x0 = -pivot.x * rect.width / pixelsToUnits, y0 = -pivot.y * rect.height / pixelsToUnits;
        const float x1 = x0 + rect.width / pixelsToUnits, y1 = y0 + rect.height / pixelsToUnits;
        const Vector3f corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
        uint8_t* p = data->m_VertexData.GetChannelDataPtr(kShaderChannelVertex);
        for (int i = 0; i < 4; ++i)
            std::memcpy(p + i * data->m_VertexData.GetChannelStride(kShaderChannelVertex), &corners[i], 12);
        SubMesh subMesh;
        subMesh.indexCount = 6;
        subMesh.vertexCount = 4;
        data->m_SubMeshes.clear();
        data->m_SubMeshes.push_back(subMesh);
        data->Release();
        sprite.MarkRenderDataDirty();
        return sprite;
    }

    void DestroyAll()
    {
        for (int32_t id : m_IDs)
            if (Object* sprite = GetObjectTable()->Find(id))
                DestroySingleObject(sprite);
        m_IDs.clear();
    }

private:
    std::vector<int32_t> m_IDs;
};
