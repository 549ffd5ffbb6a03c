#pragma once

#include "Game/Scripts/Levels/CameraEffects.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"

namespace Game
{
// The game scene's controller, as far as the level machinery reaches it: the
// player and the camera rig that the level objects use. Pause, completion,
// deaths and the level flow come with the game's level flow.
class GameController : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(GameController, CorvaEngine::MonoBehaviour)

public:
    static void Register(Nakri::ImageBuilder& image);

    // The player's component; its transform is the mover sounds' listener.
    CorvaEngine::Ref<CorvaEngine::Component> player;
    CorvaEngine::Ref<CorvaEngine::Transform> cameraRig;
    CorvaEngine::Ref<CameraShake> cameraShake;
};
} // namespace Game
