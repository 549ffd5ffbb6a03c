#pragma once

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Texture.h"

#include <cstdint>

namespace PixToolkit
{
// Shows a plain texture as a sprite: a one-sprite collection around the
// whole texture, built at run time on a hidden object this component owns,
// drawn by the sprite on its own object.
class PixSpriteFromTexture : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixSpriteFromTexture, CorvaEngine::MonoBehaviour)

public:
    // Generated materials are neither saved nor shown.
    static constexpr CorvaEngine::HideFlags kGeneratedMaterialFlags = CorvaEngine::HideFlags(54);

    // The object's sprite; a simple sprite is added (and a message logged)
    // when the object has none.
    PixBaseSprite* get_Sprite();
    bool get_HasGeneratedCollection() { return static_cast<bool>(generatedCollection); }
    // Rebuilds for these settings; a null texture leaves no collection.
    void Create(PixSpriteSizing* newSizing, CorvaEngine::Texture* newTexture, int32_t newAnchor);
    void ForceBuild();
    // Destroys the collection, its material and its object.
    void Clear();

    void Awake();
    void OnDestroy();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Texture> texture;
    PixSpriteSizing* sizing = PixSpriteSizing::ForPixelsPerMeter(100.0f);
    int32_t anchor = 4;
    // Runtime.
    CorvaEngine::Ref<PixSpriteCollectionData> generatedCollection;
    CorvaEngine::Ref<PixBaseSprite> sprite;
};
} // namespace PixToolkit
