#include "Game/Scripts/GameScriptsImage.h"

#include "Game/Scripts/Audio/PlayClipOnce.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"

bool AddGameScriptsImage()
{
    return Nakri::AddImage(kGameScriptsImageName, &RegisterGameScriptsImage);
}

void RegisterGameScriptsImage(Nakri::ImageBuilder& image)
{
    Game::PlayClipOnce::Register(image);
}
