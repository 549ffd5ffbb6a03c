#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Graphics/Sprite.h"

// A sprite's placement inside an atlas, copied into its render data when it
// binds.
struct SpriteAtlasData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset;
    Vector4f uvTransform;
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;
};

// An atlas of packed sprites under one tag: what the atlas manager and the
// sprites bound to it read. Its entries are set by whoever builds it.
class SpriteAtlas : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(SpriteAtlas, NamedObject)

public:
    SpriteAtlas(MemLabel label, ObjectCreationMode mode);
    ~SpriteAtlas() override;

    const core::string& GetTag() const { return m_Tag; }
    void SetTag(const core::string& tag) { m_Tag = tag; }
    // Replaces an entry with the same key.
    void SetSpriteData(const SpriteRenderDataKey& key, const SpriteAtlasData& data);
    const SpriteAtlasData* FindSpriteData(const SpriteRenderDataKey& key) const;

private:
    core::string m_Tag;
    dynamic_array<std::pair<SpriteRenderDataKey, SpriteAtlasData>> m_Entries;
};
