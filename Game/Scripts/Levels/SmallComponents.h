#pragma once

// The game's small motion components and the debug box drawing.

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector3.h"

namespace Game
{
// Moves its object at a constant velocity in game time.
class Mover : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Mover, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void Update();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector3 velocity;
    CorvaEngine::Ref<CorvaEngine::Transform> cachedTransform;
};

// Keeps its object at the target's position, after every update.
class FollowPosition : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(FollowPosition, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void LateUpdate();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Transform> cachedTransform;
    CorvaEngine::Ref<CorvaEngine::Transform> targetTransform;
    CorvaEngine::Ref<CorvaEngine::Component> target;
};

// Follows the target in x and y with a critically damped lag; z stays.
class SmoothFollow : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SmoothFollow, CorvaEngine::MonoBehaviour)

public:
    void LateUpdate();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Transform> target;
    float smoothTime = 0.1f;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
};

// Editor-view lines for debugging the echoes.
class DebugDraw : public System::Object
{
    NAKRI_CLASS(DebugDraw, System::Object)

public:
    // The square from (x - d, y - d) to (x + d, y + d) and its diagonals.
    static void DrawBox(float x, float y, float d, CorvaEngine::Color colour, float duration);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
