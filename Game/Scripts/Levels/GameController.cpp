#include "Game/Scripts/Levels/GameController.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo GameController::s_Class{Nakri::DescribeClass<GameController>("", "GameController")};

void GameController::Register(Nakri::ImageBuilder& image)
{
    image.Class<GameController>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("player", &GameController::player)
        .Field("cameraRig", &GameController::cameraRig)
        .Field("cameraShake", &GameController::cameraShake);
}
} // namespace Game
