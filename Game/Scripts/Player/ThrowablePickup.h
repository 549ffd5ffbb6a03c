#pragma once

// A stone pickup: the player standing in its area collects it once.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Ref.h"

#include <cstdint>

namespace Game
{
class GameController;
class PlayerController;

class ThrowablePickup : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ThrowablePickup, CorvaEngine::MonoBehaviour)

public:
    // Stones without practical limit (count is not consulted); the pickup
    // leaves the level manager's list and is destroyed.
    void Collect(PlayerController* player);
    void OnDrawGizmos();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<GameController> game;
    CorvaEngine::Rect area;
    int32_t count = 1;
};
} // namespace Game
