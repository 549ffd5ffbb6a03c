#include "Game/Scripts/GameScriptsImage.h"

#include "Game/Scripts/Audio/PlayClipOnce.h"
#include "Game/Scripts/Data/iCloudUtility.h"
#include "Game/Scripts/Levels/SlideOnStart.h"
#include "Game/Tween/TweenEngineClasses.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"

bool AddGameScriptsImage()
{
    return Nakri::AddImage(kGameScriptsImageName, &RegisterGameScriptsImage);
}

void RegisterGameScriptsImage(Nakri::ImageBuilder& image)
{
    TweenEngine::RegisterTweenEngineClasses(image);
    Game::PlayClipOnce::Register(image);
    Game::iCloudUtility::Register(image);
    Game::SlideOnStart::Register(image);
}
