/*
 * Keeps one card of the level-select chain selected for gamepad play. Update turns index into a
 * card, hands over the focus through Select and slides the camera rig to that card, while
 * FixedUpdate pushes the selected card's body with the stick. SelectMenuIndex takes the index from
 * the screen's parameter and Open passes it back to the screen. The menu reference has to be set
 * before Update runs.
 */
#include "Game/Scripts/Menus/LevelSelectCursor.h"

#include "Game/GamepadKit/GamepadDevice.h"
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/LevelCard.h"
#include "Game/Scripts/Menus/LevelSelectScreen.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>

namespace Game
{
constinit Nakri::ClassInfo CursorMoveSettings::s_Class{
    Nakri::DescribeClass<CursorMoveSettings>("", "CursorMoveSettings")};
constinit Nakri::ClassInfo LevelSelectCursor::s_Class{Nakri::DescribeClass<LevelSelectCursor>("", "LevelSelectCursor")};

CursorMoveSettings* CursorMoveSettings::New()
{
    auto* settings = static_cast<CursorMoveSettings*>(s_Class.New());
    if (settings == nullptr)
        Nakri::Raise(nullptr);
    return settings;
}

void LevelSelectCursor::Construct()
{
    cameraMove = CursorMoveSettings::New();
}

void LevelSelectCursor::SelectMenuIndex()
{
    // Falls back to the first card while the screen has no parameter; the screen sets it in its
    // Awake. Update clamps the index later, so the range is not checked here.
    index = menu->parameter != nullptr ? menu->parameter->next : 0;
}

void LevelSelectCursor::Select(LevelCard* card)
{
    if (card == selected.Get())
        return;
    // The old card loses the focus before the new one gains it, and selected already names the new
    // card when OnFocused runs. A null card just clears the selection.
    if (selected)
        selected->OnUnfocused();
    selected = card;
    if (card != nullptr)
        card->OnFocused();
}

void LevelSelectCursor::Update()
{
    // Only the shown cards: the one after the new-level card is hidden.
    const int32_t count = std::min(menu->cardCount, menu->cards->Count());
    if (count <= 0)
        return;
    // index is public and may hold any number: with 6 cards shown, 9 becomes 5 and -1 becomes 0.
    index = std::clamp(index, 0, count - 1);
    LevelCard* card = (*menu->cards)[index];
    if (card == selected.Get())
        return;
    Select(card);
    FocusManager* manager = FocusManager::Existing();
    // The card is selected by now, so a camera move skipped here is not tried again on the next
    // Update.
    if (manager != nullptr && manager->restoreAllowed)
        return;
    CorvaEngine::Transform* rig = menu->cameraRig->get_transform();
    // An earlier move may still be running, and two tweens on the rig would pull it towards
    // different cards.
    TweenEngine::TweenManager::KillAllTweensWithTarget(rig);
    GameUtil::TweenX(rig, TweenEngine::EaseType(cameraMove->ease), nullptr, card->get_transform()->get_position().x,
                     cameraMove->duration);
}

void LevelSelectCursor::FixedUpdate()
{
    if (!selected)
        return;
    GamepadKit::TwoAxisControl* direction = GamepadKit::GamepadManager::get_ActiveDevice()->get_Direction();
    selected->body->AddForce(CorvaEngine::Vector2(direction->get_X() * pushForce, direction->get_Y() * pushForce));
}

void LevelSelectCursor::Open()
{
    menu->SelectLevel(index);
}

void CursorMoveSettings::Register(Nakri::ImageBuilder& image)
{
    image.Class<CursorMoveSettings>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("duration", &CursorMoveSettings::duration)
        .Field("ease", &CursorMoveSettings::ease);
}

void LevelSelectCursor::Register(Nakri::ImageBuilder& image)
{
    using C = LevelSelectCursor;
    image.Class<C>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("index", &C::index)
        .Field("menu", &C::menu)
        .Field("cameraMove", &C::cameraMove)
        .Field("selected", &C::selected, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("pushForce", &C::pushForce)
        .Constructor<&C::Construct>()
        .Method<&C::Update>("Update", Nakri::kMethodPrivate)
        .Method<&C::FixedUpdate>("FixedUpdate", Nakri::kMethodPrivate)
        .Method<&C::SelectMenuIndex>("SelectMenuIndex")
        .Method<&C::Select>("Select")
        .Method<&C::ClearSelection>("ClearSelection")
        .Method<&C::Open>("Open");
}
} // namespace Game
