#pragma once

#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"

namespace Game
{
class LevelManager;

// The game scene's controller, as far as the level machinery and the player
// reach it: the cameras, the level manager, the player, the echo settings,
// the camera shake, the replay flag, the HUD and the pause flag. Pause,
// completion, deaths and the level flow come with the game's level flow.
class GameController : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(GameController, CorvaEngine::MonoBehaviour)

public:
    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Transform> cameraRig;
    // Its UI camera turns world points of the UI into screen points.
    CorvaEngine::Ref<CorvaEngine::Component> uiCamera;
    CorvaEngine::Ref<LevelManager> levelManager;
    // The player's component; its transform is the mover sounds' listener.
    CorvaEngine::Ref<CorvaEngine::Component> player;
    CorvaEngine::Ref<EchoSettings> echoSettings;
    CorvaEngine::Ref<CameraShake> cameraShake;
    // The level had been completed before in this mode.
    bool replay = false;
    CorvaEngine::Ref<CorvaEngine::GameObject> hud;
    bool paused = false;
};
} // namespace Game
