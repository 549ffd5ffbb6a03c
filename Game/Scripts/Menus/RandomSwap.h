#pragma once

#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

namespace CorvaEngine
{
class Transform;
}

namespace Game
{
// At start, by chance, this object and the other exchange their world
// positions.
class RandomSwap : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(RandomSwap, CorvaEngine::MonoBehaviour)

public:
    void Start();

    static void Register(Nakri::ImageBuilder& image);

    float chance = 0.5f;
    CorvaEngine::Ref<CorvaEngine::Transform> other;
};

// The game's sprite: the toolkit's sprite under the game's own class name.
class GameSprite : public PixToolkit::PixSprite
{
    NAKRI_CLASS(GameSprite, PixToolkit::PixSprite)

public:
    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
