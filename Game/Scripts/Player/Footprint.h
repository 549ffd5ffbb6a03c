#pragma once

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Game
{
class LevelManager;

// One footprint left by a walking figure: shown from the level manager's
// footprint pool, it glows in its colour under an overlay that fades first,
// dims over its life and goes back to the pool when its life is over.
class Footprint : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Footprint, CorvaEngine::MonoBehaviour)

public:
    using FootprintList = System::Collections::Generic::List<Footprint*>;

    void Awake();
    // foot 0 is the left foot, 1 the right; any other value keeps the
    // images of the footprint's previous use.
    void Show(LevelManager* levelManager, FootprintList* footprints, int32_t foot, CorvaEngine::Vector3 position,
              float angle, CorvaEngine::Color c);
    // Both fades start again: the footprint stays at full strength.
    void Reset();
    void Update();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> owner;
    float lifeLeft = 0.0f;
    float lifetime = 3.0f;
    float fadeLeft = 0.0f;
    float fadeTime = 3.0f;
    CorvaEngine::AnimationCurve* brightnessCurve = nullptr;
    CorvaEngine::Ref<CorvaEngine::Transform> cachedTransform;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> printSprite;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> overlaySprite;
    System::String* leftPrint = nullptr;
    System::String* leftOverlay = nullptr;
    System::String* rightPrint = nullptr;
    System::String* rightOverlay = nullptr;
    CorvaEngine::Color colour;
    CorvaEngine::Color baseColour;
    CorvaEngine::Ref<CorvaEngine::Renderer> overlayRenderer;
    bool fadingOverlay = false;
    float brightness = 1.0f;
    FootprintList* list = nullptr;
};
} // namespace Game
