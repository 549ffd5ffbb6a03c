#pragma once

#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

namespace PixToolkit
{
// Makes a sprite collection at run time from one texture: one quad per named
// region, at the sizing's scale, anchored at a pixel, with one material of
// the built-in sprite shader over the texture. Regions, trims and anchors
// are in texture pixels from the top-left corner, y downwards. Inputs that
// cannot make a collection (no sizing, no texture size, lists of different
// lengths, a malformed packer text) are logged and give null with nothing
// left behind.
class PixRuntimeCollectionBuilder : public System::Object
{
    NAKRI_CLASS(PixRuntimeCollectionBuilder, System::Object)

public:
    using Rect = CorvaEngine::Rect;
    using Vector2 = CorvaEngine::Vector2;

    // The margin in pixels that keeps UVs off the neighbouring texels.
    static constexpr float kUvMargin = 0.001f;

    // One sprite with the default name.
    static PixSpriteCollectionData* CreateFromTexture(CorvaEngine::Texture* texture, PixSpriteSizing* sizing,
                                                      Rect region, Vector2 anchor);
    // The texture's own size, no trims, nothing rotated.
    static PixSpriteCollectionData* CreateFromTexture(CorvaEngine::Texture* texture, PixSpriteSizing* sizing,
                                                      Nakri::Array<System::String*>* names,
                                                      Nakri::Array<Rect>* regions, Nakri::Array<Vector2>* anchors);
    static PixSpriteCollectionData* CreateFromTexture(CorvaEngine::Texture* texture, PixSpriteSizing* sizing,
                                                      Nakri::Array<System::String*>* names,
                                                      Nakri::Array<Rect>* regions, Nakri::Array<Rect>* trims,
                                                      Nakri::Array<Vector2>* anchors, Nakri::Array<bool>* rotated,
                                                      int32_t width, int32_t height);
    // The full form: the collection goes on parent, or on a new object when
    // there is none; trims and rotated may be null.
    static PixSpriteCollectionData* CreateFromTexture(CorvaEngine::GameObject* parent, CorvaEngine::Texture* texture,
                                                      PixSpriteSizing* sizing, Nakri::Array<System::String*>* names,
                                                      Nakri::Array<Rect>* regions, Nakri::Array<Rect>* trims,
                                                      Nakri::Array<Vector2>* anchors, int32_t width, int32_t height,
                                                      Nakri::Array<bool>* rotated);
    // A texture-packer description: a header of "w" and "h" lines up to the
    // first "~", then entries of "n", "s", "o" and "r" lines, each ended by
    // a "~" line.
    static PixSpriteCollectionData* CreateFromPackerText(PixSpriteSizing* sizing, System::String* text,
                                                         CorvaEngine::Texture* texture);

    static PixSpriteDefinition* CreateDefinition(System::String* name, bool rotated, int32_t textureWidth,
                                                 int32_t textureHeight, float scale, Rect region, Rect trim,
                                                 Vector2 anchor);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace PixToolkit
