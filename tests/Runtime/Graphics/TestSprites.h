#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <cstdint>
#include <vector>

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
