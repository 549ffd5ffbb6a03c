/*
 * Runs one card of the level select: its lock and mark icons for normal and hard play, the
 * connector stretched to the next card, and its response to touch. The Set methods give the card
 * its level and state, and Awake wires the button's events. OnPress records the touch, FixedUpdate
 * pulls the body towards the finger while it is held, OnUp ends the pull, and OnClick decides
 * whether the press opens the level. The brightness tween is shared by OnPress and OnUp, each of
 * which stops the one before.
 */
#include "Game/Scripts/Menus/LevelCard.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/LevelSelectScreen.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Joint2D.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cmath>
#include <numbers>

namespace Game
{
constinit Nakri::ClassInfo LevelCard::s_Class{Nakri::DescribeClass<LevelCard>("", "LevelCard")};

namespace
{
namespace L = GameLiterals;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using TweenEngine::EaseType;

constexpr float kDimmedAlpha = 0.5f;
constexpr float kMarkFadeTime = 1.0f;
constexpr float kRevealScale = 3.0f;

// A null part is skipped, so a card may lack some icons or titles. The whole game object is
// switched, not just its drawing.
void Show(CorvaEngine::Component* part, bool on)
{
    if (part != nullptr)
        part->get_gameObject()->SetActive(on);
}

void SetAlpha(PixToolkit::PixBaseSprite* sprite, float alpha)
{
    if (sprite != nullptr)
        sprite->set_Alpha(alpha);
}

void Kill(TweenEngine::Tween* tween)
{
    if (tween != nullptr)
        tween->Destroy();
}

// The method is a template argument, so the lambda captures nothing and gets its card back through
// self.
template <void (LevelCard::*Handler)()> PixToolkit::PixUIEventHandler* HandlerOf(LevelCard* card)
{
    return PixToolkit::PixUIEventHandler::New(card, [](System::Object* self)
                                              { (static_cast<LevelCard*>(self)->*Handler)(); });
}
} // namespace

void LevelCard::Awake()
{
    // Icons start hidden, so the lock and mark setters must run after this; icons they had shown
    // earlier would be hidden again here.
    body = GetComponent<CorvaEngine::Rigidbody2D>();
    Show(longConnector.Get(), false);
    if (specialIcon)
        specialIcon->SetActive(false);
    Show(lockedIcon.Get(), false);
    Show(markIcon.Get(), false);
    Show(hardLockedIcon.Get(), false);
    Show(hardMarkIcon.Get(), false);
    if (button)
    {
        button->add_OnDown(HandlerOf<&LevelCard::OnPress>(this));
        button->add_OnUp(HandlerOf<&LevelCard::OnUp>(this));
        button->add_OnClick(HandlerOf<&LevelCard::OnClick>(this));
    }
}

void LevelCard::Start()
{
    // The red channel stands for the whole colour, since set_Brightness writes one value to every
    // channel. The config is built once with this starting value as its goal, and each OnUp reuses
    // it.
    brightness = baseBrightness = cardSprite->get_Color().r;
    restoreConfig =
        TweenEngine::TweenConfig::New()->FloatMember(System::String::New(L::CardBrightnessProperty), baseBrightness);
    // Update replaces only the x scale, so the original y and z are kept here.
    connectorScale = connector->get_Scale();
}

void LevelCard::SetLevel(System::String* text, int32_t cardIndex, int32_t number)
{
    index = cardIndex;
    levelNumber = number;
    if (title)
        title->set_text(text);
    if (hardTitle)
        hardTitle->set_text(text);
    // The last card has nothing to connect to. The next reference must be assigned before this
    // call, or the connector is hidden and Update goes on stretching it unseen.
    if (!next)
        Show(connector.Get(), false);
}

// The mark icon and title show only while the lock does not. SetMarkA switches the same mark icon,
// so whichever of the two is called last decides whether it is seen.
void LevelCard::SetLockedNormal(bool on)
{
    lockedNormal = on;
    Show(lockedIcon.Get(), on);
    Show(markIcon.Get(), !on);
    Show(title.Get(), !on);
    // A locked card takes no hover highlight.
    if (on && button)
        button->hoverEnabled = false;
}

// This flag stops a tap only in hard mode, whereas lockedNormal stops it in every mode; see
// OnClick.
void LevelCard::SetLockedHard(bool on)
{
    lockedHard = on;
    Show(hardLockedIcon.Get(), on);
    Show(hardMarkIcon.Get(), !on);
    Show(hardTitle.Get(), !on);
}

void LevelCard::SetMarkA(bool on)
{
    markA = on;
    Show(markIcon.Get(), on);
    // The alpha is set even while the icon is hidden, so a later SetLockedNormal(false) brings up
    // a dimmed mark when markA is off.
    SetAlpha(markIcon.Get(), on ? 1.0f : kDimmedAlpha);
}

void LevelCard::SetMarkB(bool on)
{
    markB = on;
    Show(hardMarkIcon.Get(), on);
}

// Shows both locks at half alpha on a half-transparent card, with no marks or titles. Only the
// look changes: lockedNormal and lockedHard keep their values, and they still decide whether a tap
// opens the level.
void LevelCard::ShowAsNext()
{
    for (PixToolkit::PixBaseSprite* icon : {lockedIcon.Get(), markIcon.Get(), hardLockedIcon.Get(), hardMarkIcon.Get()})
        Show(icon, false);
    Show(title.Get(), false);
    Show(hardTitle.Get(), false);
    Show(lockedIcon.Get(), true);
    Show(hardLockedIcon.Get(), true);
    SetAlpha(lockedIcon.Get(), kDimmedAlpha);
    SetAlpha(hardLockedIcon.Get(), kDimmedAlpha);
    SetAlpha(cardSprite.Get(), kDimmedAlpha);
}

void LevelCard::UseLongConnector()
{
    // The old connector is hidden before its reference is replaced. Scale and unit must change
    // along with it, because Update divides by the unit and reuses the y and z scale of whichever
    // connector is current.
    Show(connector.Get(), false);
    connector = longConnector;
    Show(connector.Get(), true);
    connectorScale = connector->get_Scale();
    connectorUnit = longConnectorUnit;
}

void LevelCard::Update()
{
    if (!next)
        return;
    // Local positions are compared, so the two cards need the same parent for the connector to
    // fit. Depth is ignored.
    const Vector3 from = get_transform()->get_localPosition();
    const Vector3 to = next->get_localPosition();
    const Vector2 d(to.x - from.x, to.y - from.y);
    // The unit is the connector's length at an x scale of 1, and it must not be zero. From (0, 0)
    // to (3, 4) the distance is 5, so a unit of 2 gives an x scale of 2.5 and the angle comes to
    // about 53 degrees.
    connector->set_Scale(Vector3(std::sqrt(d.x * d.x + d.y * d.y) / connectorUnit, connectorScale.y, connectorScale.z));
    connector->get_transform()->set_localRotation(
        CorvaEngine::Quaternion::Euler(0.0f, 0.0f, std::atan2(d.y, d.x) * 180.0f / std::numbers::pi_v<float>));
}

void LevelCard::FixedUpdate()
{
    if (!pressed)
        return;
    PixToolkit::PixUIManager* manager = PixToolkit::PixUIManager::get_InstanceIfExists();
    // The touch can be gone while pressed is still set, and then there is no position to read.
    if (manager == nullptr || !manager->IsTouchActive(touchId))
        return;
    const Vector2 at = manager->GetTouchByFinger(touchId).get_position();
    const Vector3 world = CorvaEngine::Camera::get_main()->ScreenToWorldPoint(Vector3(at.x, at.y, 0.0f));
    const Vector3 own = get_transform()->get_position();
    const Vector2 pull(world.x - own.x, world.y - own.y);
    // Squares are compared to avoid a square root. With a dead zone of 0.5, a pull of (0.3, 0.3)
    // gives 0.18 against 0.25 and does nothing, while (0.6, 0) gives 0.36 and pushes. The impulse
    // is repeated each physics step and grows with the distance to the finger.
    if (pull.x * pull.x + pull.y * pull.y > dragDeadZone * dragDeadZone)
        body->AddForce(Vector2(pull.x * pullFactor, pull.y * pullFactor), CorvaEngine::ForceMode2D::Impulse);
}

void LevelCard::OnPress()
{
    pressed = true;
    const PixToolkit::PixUITouch touch = button->get_Touch();
    touchId = touch.get_fingerId();
    pressPosition = touch.get_position();
    pressTime = CorvaEngine::Time::get_time();
    // A restore still running from the last release would brighten the card under the finger. The
    // pressed shade is worked out from the base, not the current value, so quick repeated presses
    // do not darken it further: a base of 0.8 and a factor of 0.5 always give 0.4.
    Kill(highlightTween);
    highlightTween = nullptr;
    set_Brightness(baseBrightness * pressFactor);
}

void LevelCard::OnClick()
{
    // A press no longer than kTapTime counts as a tap however far the finger moved. A longer one
    // must end near where it began, with the screen scrolling slowly or not at all, so that
    // dragging the list opens nothing.
    if (CorvaEngine::Time::get_time() - pressTime > kTapTime)
    {
        const Vector2 at = button->get_Touch().get_position();
        const float dx = at.x - pressPosition.x, dy = at.y - pressPosition.y;
        if (dx * dx + dy * dy > kTapDistance * kTapDistance)
            return;
        if (std::fabs(screen->get_ScrollVelocity()) > kTapScrollSpeed)
            return;
    }
    if (lockedNormal || (lockedHard && GameData::get_Instance()->get_Mode() == kHardMode))
        return;
    screen->SelectLevel(index);
}

void LevelCard::OnUp()
{
    pressed = false;
    Kill(highlightTween);
    // The tween starts from whatever brightness the card has now, and it is kept so that the next
    // press can stop it.
    highlightTween = TweenEngine::TweenManager::To(this, restoreTime, restoreConfig);
}

void LevelCard::OnFocused()
{
    LevelSelectFocus* focus = screen->focus.Get();
    // The number is stored before the focus moves, so whatever runs on the focus change can
    // already find this card. The screen has one focus element for its cards, and the number tells
    // them apart.
    focus->index = levelNumber;
    FocusManager::SetFocus(focus->element.Get());
}

void LevelCard::OnUnfocused()
{
    // Existing is used so that clearing the focus never creates a manager. The focus is dropped
    // only if this screen's element still holds it, which leaves alone a control that has taken it
    // since; the null test keeps a missing element from matching an empty focus.
    FocusManager* manager = FocusManager::Existing();
    FocusElement* element = screen->focus->element.Get();
    if (manager != nullptr && manager->get_Current() == element && element != nullptr)
        FocusManager::SetFocus(nullptr);
}

void LevelCard::set_Brightness(float value)
{
    brightness = value;
    // Alpha takes the value as well, so a pressed card also turns more transparent.
    cardSprite->set_Color(CorvaEngine::Color(value, value, value, value));
}

// A coroutine in two stages: the lock grows and fades out while the card fades to full alpha, then
// the mark fades in. Both icons of the chosen mode must exist, as they are used here without a
// null check.
Nakri::ScriptCoroutine LevelCard::Reveal(bool hard, float duration)
{
    PixToolkit::PixBaseSprite* locked = hard ? hardLockedIcon.Get() : lockedIcon.Get();
    PixToolkit::PixBaseSprite* mark = hard ? hardMarkIcon.Get() : markIcon.Get();
    GameUtil::TweenAlpha(locked, EaseType::ExpoOut, 0.0f, duration);
    GameUtil::TweenScaleUniform(locked->get_transform(), EaseType::ExpoOut, kRevealScale, duration);
    GameUtil::TweenAlpha(cardSprite.Get(), EaseType::ExpoOut, 1.0f, duration);
    // The wait matches the tweens' length, so the lock is switched off only after its fade has had
    // time to finish.
    co_yield CorvaEngine::WaitForSeconds::New(duration);
    Show(locked, false);
    Show(mark, true);
    // Set in the same step that shows the mark, so no frame draws it at its old alpha before the
    // fade.
    mark->set_Alpha(0.0f);
    GameUtil::TweenAlpha(mark, EaseType::ExpoOut, markB ? 1.0f : kDimmedAlpha, kMarkFadeTime);
    co_yield CorvaEngine::WaitForSeconds::New(kMarkFadeTime);
}

void LevelCard::Register(Nakri::ImageBuilder& image)
{
    using C = LevelCard;
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    // Fields flagged kFieldNotSerialized hold state set while the game runs, so no saved value is
    // loaded into them. The body field lacks the flag, but Awake overwrites it anyway.
    image.Class<C>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("screen", &C::screen)
        .Field("body", &C::body)
        .Field("button", &C::button)
        .Field("leftJoint", &C::leftJoint)
        .Field("rightJoint", &C::rightJoint)
        .Field("connector", &C::connector)
        .Field("longConnector", &C::longConnector)
        .Field("cardSprite", &C::cardSprite)
        .Field("next", &C::next)
        .Field("connectorUnit", &C::connectorUnit)
        .Field("longConnectorUnit", &C::longConnectorUnit)
        .Field("connectorScale", &C::connectorScale, kFieldPrivate | kFieldNotSerialized)
        .Field("lockedIcon", &C::lockedIcon)
        .Field("markIcon", &C::markIcon)
        .Field("hardLockedIcon", &C::hardLockedIcon)
        .Field("hardMarkIcon", &C::hardMarkIcon)
        .Field("title", &C::title)
        .Field("hardTitle", &C::hardTitle)
        .Field("specialIcon", &C::specialIcon)
        .Field("lockedNormal", &C::lockedNormal, kFieldPrivate | kFieldNotSerialized)
        .Field("markA", &C::markA, kFieldPrivate | kFieldNotSerialized)
        .Field("lockedHard", &C::lockedHard, kFieldPrivate | kFieldNotSerialized)
        .Field("markB", &C::markB, kFieldPrivate | kFieldNotSerialized)
        .Field("index", &C::index, kFieldPrivate | kFieldNotSerialized)
        .Field("levelNumber", &C::levelNumber, kFieldPrivate | kFieldNotSerialized)
        .Field("pressed", &C::pressed, kFieldPrivate | kFieldNotSerialized)
        .Field("touchId", &C::touchId, kFieldPrivate | kFieldNotSerialized)
        .Field("dragDeadZone", &C::dragDeadZone)
        .Field("pullFactor", &C::pullFactor)
        .Field("pressTime", &C::pressTime, kFieldPrivate | kFieldNotSerialized)
        .Field("pressPosition", &C::pressPosition, kFieldPrivate | kFieldNotSerialized)
        .Field("highlightTween", &C::highlightTween, kFieldPrivate | kFieldNotSerialized)
        .Field("restoreConfig", &C::restoreConfig, kFieldPrivate | kFieldNotSerialized)
        .Field("pressFactor", &C::pressFactor)
        .Field("restoreTime", &C::restoreTime)
        .Field("brightness", &C::brightness, kFieldPrivate | kFieldNotSerialized)
        .Field("baseBrightness", &C::baseBrightness, kFieldPrivate | kFieldNotSerialized)
        .Field("zoomValue", &C::zoomValue, kFieldPrivate | kFieldNotSerialized)
        .Method<&C::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&C::Start>("Start", Nakri::kMethodPrivate)
        .Method<&C::Update>("Update", Nakri::kMethodPrivate)
        .Method<&C::FixedUpdate>("FixedUpdate", Nakri::kMethodPrivate)
        .Method<&C::OnPress>("OnPress")
        .Method<&C::OnUp>("OnUp")
        .Method<&C::OnClick>("OnClick")
        .Method<&C::OnFocused>("OnFocused")
        .Method<&C::OnUnfocused>("OnUnfocused")
        .Method<&C::SetLevel>("SetLevel")
        .Method<&C::SetLockedNormal>("SetLockedNormal")
        .Method<&C::SetLockedHard>("SetLockedHard")
        .Method<&C::SetMarkA>("SetMarkA")
        .Method<&C::SetMarkB>("SetMarkB")
        .Method<&C::ShowAsNext>("ShowAsNext")
        .Method<&C::UseLongConnector>("UseLongConnector")
        .Method<&C::get_Brightness>("get_Brightness")
        .Method<&C::set_Brightness>("set_Brightness")
        .Method<&C::get_ZoomValue>("get_ZoomValue")
        .Method<&C::set_ZoomValue>("set_ZoomValue");
}
} // namespace Game
