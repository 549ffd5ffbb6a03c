#include "Game/Scripts/Levels/GameController.h"

#include "Game/Scripts/Levels/LevelManager.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo GameController::s_Class{Nakri::DescribeClass<GameController>("", "GameController")};

void GameController::Register(Nakri::ImageBuilder& image)
{
    image.Class<GameController>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("cameraRig", &GameController::cameraRig)
        .Field("uiCamera", &GameController::uiCamera)
        .Field("levelManager", &GameController::levelManager)
        .Field("player", &GameController::player)
        .Field("echoSettings", &GameController::echoSettings)
        .Field("cameraShake", &GameController::cameraShake)
        .Field("replay", &GameController::replay)
        .Field("hud", &GameController::hud)
        .Field("paused", &GameController::paused);
}
} // namespace Game
