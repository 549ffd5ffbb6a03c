#include "Game/Scripts/Menus/LevelSelectScreen.h"

#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo LevelSelectScreen::s_Class{Nakri::DescribeClass<LevelSelectScreen>("", "LevelSelectScreen")};

void LevelSelectScreen::SetLocked(bool on)
{
    // The input sources keep one saved mask: switching them off twice would
    // save the cleared mask, and on while they are on would restore a stale
    // one, so only a change of state touches them.
    const bool changed = locked != on;
    locked = on;
    if (!changed)
        return;
    FocusManager* focusManager = FocusManager::Existing();
    if (on)
    {
        if (focusManager != nullptr)
            focusManager->set_enabled(false);
        if (uiInputA)
            uiInputA->SuspendRaycasts();
        if (uiInputB)
            uiInputB->SuspendRaycasts();
    }
    else
    {
        if (uiInputA)
            uiInputA->ResumeRaycasts();
        if (uiInputB)
            uiInputB->ResumeRaycasts();
        if (focusManager != nullptr)
            focusManager->Enable();
    }
}

void LevelSelectScreen::Register(Nakri::ImageBuilder& image)
{
    image.Class<LevelSelectScreen>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelList", &LevelSelectScreen::levelList)
        .Field("title", &LevelSelectScreen::title)
        .Field("uiInputA", &LevelSelectScreen::uiInputA)
        .Field("uiInputB", &LevelSelectScreen::uiInputB)
        .Field("locked", &LevelSelectScreen::locked, Nakri::kFieldPrivate)
        .Method<&LevelSelectScreen::SetLocked>("SetLocked");
}
} // namespace Game
