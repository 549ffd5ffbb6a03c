/*
 * Each frame one input test is made on the active gamepad device, and a hit becomes a simulated
 * click on a toolkit button. Start fills in references that were left unset, Update chooses which
 * input counts, and Press asks CanSimulateClick before clicking, so a direct call to Press goes
 * through the same check.
 */
#include "Game/Scripts/Menus/GamepadButtonPress.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Menus/NavElement.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo GamepadButtonPress::s_Class{
    Nakri::DescribeClass<GamepadButtonPress>("", "GamepadButtonPress")};

void GamepadButtonPress::Start()
{
    // References assigned beforehand are kept. The item comes first because the collider is looked
    // up on the item, whose object need not be this one.
    if (!uiItem)
        uiItem = GetComponent<PixToolkit::PixUIItem>();
    if (!collider && uiItem)
        collider = uiItem->GetComponent<CorvaEngine::Collider>();
}

void GamepadButtonPress::Update()
{
    GamepadKit::GamepadDevice* device = GamepadKit::GamepadManager::get_ActiveDevice();
    bool pressed = false;
    // The flags outrank controlType: with anyButton set the other two settings are ignored, and
    // controlType is read only when both flags are off.
    if (anyButton)
        pressed = device->get_AnyButton()->get_WasPressed();
    else if (menuButtons)
        pressed = device->get_CommandWasPressed();
    else
        pressed = device->GetControl(controlType)->get_WasPressed();
    if (pressed)
        Press();
}

void GamepadButtonPress::Press()
{
    if (CanSimulateClick(uiItem.Get(), collider.Get()))
        uiItem->SimulateClick();
}

void GamepadButtonPress::Register(Nakri::ImageBuilder& image)
{
    image.Class<GamepadButtonPress>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("uiItem", &GamepadButtonPress::uiItem)
        .Field("collider", &GamepadButtonPress::collider)
        .Field("controlType", &GamepadButtonPress::controlType)
        .Field("anyButton", &GamepadButtonPress::anyButton)
        .Field("menuButtons", &GamepadButtonPress::menuButtons)
        .Method<&GamepadButtonPress::Start>("Start", Nakri::kMethodPrivate)
        .Method<&GamepadButtonPress::Update>("Update", Nakri::kMethodPrivate)
        .Method<&GamepadButtonPress::Press>("Press");
}
} // namespace Game
