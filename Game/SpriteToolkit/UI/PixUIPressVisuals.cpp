/*
 * Gives UI items their pressed and hovered look, in three components that listen to the item's
 * events between OnEnable and OnDisable. One animates the object's scale with a coroutine, one
 * swaps an up object for a down object, and one adds a hover object and reports when the button
 * starts or stops being pressed or hovered. In each, a Subscribe method both adds and removes the
 * handlers, so the two sides stay matched. The handlers change a small state and then apply it to
 * the scene.
 */
#include "Game/SpriteToolkit/UI/PixUIPressVisuals.h"

#include "Game/SpriteToolkit/UI/PixUITime.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace PixToolkit
{
// constinit makes the compiler reject these records if they would need run-time initialization, so
// they are ready before any dynamic initializer runs.
constinit Nakri::ClassInfo PixUIUpDownHoverButtonEventHandler::s_Class{
    Nakri::DescribeClass<PixUIUpDownHoverButtonEventHandler>("", "PixUIUpDownHoverButtonEventHandler")};
constinit Nakri::ClassInfo PixUITweenItem::s_Class{Nakri::DescribeClass<PixUITweenItem>("", "PixUITweenItem")};
constinit Nakri::ClassInfo PixUIUpDownButton::s_Class{Nakri::DescribeClass<PixUIUpDownButton>("", "PixUIUpDownButton")};
constinit Nakri::ClassInfo PixUIUpDownHoverButton::s_Class{
    Nakri::DescribeClass<PixUIUpDownHoverButton>("", "PixUIUpDownHoverButton")};

using CorvaEngine::Vector3;

namespace
{
// The item event that ends a press: OnRelease or OnUp.
void SubscribeUp(PixUIItem* item, bool onRelease, PixUIEventHandler* handler, bool add)
{
    // The flag is read again on removal, so it must still have the value it had when the handler
    // was added; otherwise the removal goes to the other event.
    if (onRelease)
        add ? item->add_OnRelease(handler) : item->remove_OnRelease(handler);
    else
        add ? item->add_OnUp(handler) : item->remove_OnUp(handler);
}
} // namespace

// ---- PixUITweenItem

void PixUITweenItem::Awake()
{
    // Takes the resting scale from the transform. This has to happen before OnEnable, which writes
    // upScale back to the transform.
    upScale = get_transform()->get_localScale();
}

void PixUITweenItem::TweenTo(Vector3 target)
{
    tweenTargetScale = target;
    // Starting from the current scale lets a release during a shrink grow back from the size
    // reached so far.
    tweenStartScale = get_transform()->get_localScale();
    // A running animation is retargeted and keeps its elapsed time.
    if (!tweenInProgress)
    {
        // Both callers have already dealt with durations of zero or less, so the coroutine yields
        // at least once before it ends. Without that, it could clear tweenInProgress before the
        // next line sets it, and later calls would only retarget a tween that no longer runs.
        StartCoroutine(ScaleTween());
        tweenInProgress = true;
    }
}

void PixUITweenItem::ButtonDown()
{
    // Without a positive duration the scale is set at once, and no coroutine is started.
    if (tweenDuration <= 0.0f)
    {
        get_transform()->set_localScale(onDownScale);
        return;
    }
    // Each press shrinks from the full resting scale, even if an earlier growth was cut short. It
    // must precede TweenTo, which samples the current scale as its start.
    get_transform()->set_localScale(upScale);
    TweenTo(onDownScale);
}

void PixUITweenItem::ButtonUp()
{
    if (tweenDuration <= 0.0f)
    {
        get_transform()->set_localScale(upScale);
        return;
    }
    TweenTo(upScale);
}

Nakri::ScriptCoroutine PixUITweenItem::ScaleTween()
{
    tweenTimeElapsed = 0.0f;
    // Start, target and duration are read afresh on each pass, which is how TweenTo redirects a
    // running tween. With a duration of 0.1 and frames of 0.04, the passes use the fractions 0,
    // 0.4 and 0.8; then 0.12 ends the loop.
    while (tweenTimeElapsed < tweenDuration)
    {
        get_transform()->set_localScale(
            Vector3::Lerp(tweenStartScale, tweenTargetScale, tweenTimeElapsed / tweenDuration));
        co_yield nullptr;
        tweenTimeElapsed += PixUITime::get_DeltaTime();
    }
    // The last interpolated step falls short of the end, so the exact target is set here.
    get_transform()->set_localScale(tweenTargetScale);
    // Must be cleared before the ButtonUp call below. With the flag still set, TweenTo would only
    // retarget this coroutine, which is about to end, and the item would stay small.
    tweenInProgress = false;
    // Only a finished shrink grows back: a finished growth starting another
    // would animate for ever.
    if (!canButtonBeHeldDown && tweenTargetScale != upScale)
        ButtonUp();
}

// Callers must test uiItem first, as it is used here without a check.
void PixUITweenItem::Subscribe(bool add)
{
    PixUIItem* item = uiItem.Get();
    PixUIEventHandler* down = PixUIMemberHandler<PixUITweenItem, &PixUITweenItem::ButtonDown>(this);
    add ? item->add_OnDown(down) : item->remove_OnDown(down);
    // An item that can't be held down ignores the end of the press: ScaleTween grows it back by
    // itself once the shrink is done.
    if (canButtonBeHeldDown)
        SubscribeUp(item, useOnReleaseInsteadOfOnUp,
                    PixUIMemberHandler<PixUITweenItem, &PixUITweenItem::ButtonUp>(this), add);
}

void PixUITweenItem::OnEnable()
{
    if (uiItem)
        Subscribe(true);
    // If a tween was cut off while the component was disabled, a flag left set would keep the next
    // press from starting a coroutine. The scale also returns to rest, since the shrink may have
    // been left half done.
    tweenInProgress = false;
    tweenTimeElapsed = 0.0f;
    get_transform()->set_localScale(upScale);
}

void PixUITweenItem::OnDisable()
{
    if (uiItem)
        Subscribe(false);
}

// ---- PixUIUpDownButton

void PixUIUpDownButton::ButtonDown()
{
    isDown = true;
    SetState();
}

void PixUIUpDownButton::ButtonUp()
{
    isDown = false;
    SetState();
}

void PixUIUpDownButton::SetState()
{
    // The two objects get opposite states from the one flag, so with two different objects just
    // one is shown.
    SetObjectActiveIfPresent(upStateObject.Get(), !isDown);
    SetObjectActiveIfPresent(downStateObject.Get(), isDown);
}

void PixUIUpDownButton::Subscribe(bool add)
{
    PixUIItem* item = uiItem.Get();
    PixUIEventHandler* down = PixUIMemberHandler<PixUIUpDownButton, &PixUIUpDownButton::ButtonDown>(this);
    add ? item->add_OnDown(down) : item->remove_OnDown(down);
    SubscribeUp(item, useOnReleaseInsteadOfOnUp,
                PixUIMemberHandler<PixUIUpDownButton, &PixUIUpDownButton::ButtonUp>(this), add);
}

void PixUIUpDownButton::OnEnable()
{
    if (uiItem)
        Subscribe(true);
}

void PixUIUpDownButton::OnDisable()
{
    if (uiItem)
        Subscribe(false);
}

// ---- PixUIUpDownHoverButton

void PixUIUpDownHoverButton::RaiseToggleOver()
{
    if (OnToggleOver != nullptr)
        OnToggleOver->Invoke(this);
}

// The four handlers below treat pressed or hovered as one combined state and raise the event only
// when that changes. Hovering in raises it, pressing then does not, sliding off while pressed does
// not, and releasing outside raises it again. Repeated calls return early, and SetState runs first
// so that listeners find the objects already switched.
void PixUIUpDownHoverButton::ButtonDown()
{
    if (isDown)
        return;
    isDown = true;
    SetState();
    if (!isHover)
        RaiseToggleOver();
}

void PixUIUpDownHoverButton::ButtonUp()
{
    if (!isDown)
        return;
    isDown = false;
    SetState();
    if (!isHover)
        RaiseToggleOver();
}

void PixUIUpDownHoverButton::ButtonHoverOver()
{
    if (isHover)
        return;
    isHover = true;
    SetState();
    if (!isDown)
        RaiseToggleOver();
}

void PixUIUpDownHoverButton::ButtonHoverOut()
{
    if (!isHover)
        return;
    isHover = false;
    SetState();
    if (!isDown)
        RaiseToggleOver();
}

void PixUIUpDownHoverButton::SetState()
{
    SetObjectActiveIfPresent(upStateObject.Get(), !isDown && !isHover);
    // One object may serve for both states. Two separate calls would then let the hover value
    // overwrite the pressed one, hiding the object when pressed but not hovered, so the flags are
    // combined.
    if (downStateObject.Get() == hoverOverStateObject.Get())
    {
        SetObjectActiveIfPresent(downStateObject.Get(), isDown || isHover);
        return;
    }
    SetObjectActiveIfPresent(downStateObject.Get(), isDown);
    SetObjectActiveIfPresent(hoverOverStateObject.Get(), isHover);
}

void PixUIUpDownHoverButton::set_IsOver(bool value)
{
    // Leaves early for false when neither flag is set, and for true when the button is pressed but
    // not hovered.
    if (value == isDown && !isHover)
        return;
    // True is recorded as a hover, never as a press. False clears both flags, so a ButtonUp that
    // arrives later finds isDown already false and does not raise the event a second time.
    if (value)
        isHover = true;
    else
    {
        isDown = false;
        isHover = false;
    }
    SetState();
    RaiseToggleOver();
    // The named message goes out only for changes made through this setter; the press and hover
    // handlers raise just the event.
    SendNamedMessage(toggleOverMessageName, this);
}

void PixUIUpDownHoverButton::Subscribe(bool add)
{
    PixUIItem* item = uiItem.Get();
    PixUIEventHandler* down = PixUIMemberHandler<PixUIUpDownHoverButton, &PixUIUpDownHoverButton::ButtonDown>(this);
    PixUIEventHandler* over =
        PixUIMemberHandler<PixUIUpDownHoverButton, &PixUIUpDownHoverButton::ButtonHoverOver>(this);
    PixUIEventHandler* out = PixUIMemberHandler<PixUIUpDownHoverButton, &PixUIUpDownHoverButton::ButtonHoverOut>(this);
    add ? item->add_OnDown(down) : item->remove_OnDown(down);
    SubscribeUp(item, useOnReleaseInsteadOfOnUp,
                PixUIMemberHandler<PixUIUpDownHoverButton, &PixUIUpDownHoverButton::ButtonUp>(this), add);
    // The hover events are subscribed whatever the release option says, since that option only
    // picks the event that ends a press.
    add ? item->add_OnHoverOver(over) : item->remove_OnHoverOver(over);
    add ? item->add_OnHoverOut(out) : item->remove_OnHoverOut(out);
}

void PixUIUpDownHoverButton::OnEnable()
{
    if (uiItem)
        Subscribe(true);
}

void PixUIUpDownHoverButton::OnDisable()
{
    if (uiItem)
        Subscribe(false);
}

// ---- registration

void PixUITweenItem::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUITweenItem>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("upScale", &PixUITweenItem::upScale)
        .Field("onDownScale", &PixUITweenItem::onDownScale)
        .Field("tweenDuration", &PixUITweenItem::tweenDuration)
        .Field("canButtonBeHeldDown", &PixUITweenItem::canButtonBeHeldDown)
        .Field("useOnReleaseInsteadOfOnUp", &PixUITweenItem::useOnReleaseInsteadOfOnUp)
        .Field("tweenInProgress", &PixUITweenItem::tweenInProgress, Nakri::kFieldPrivate)
        .Field("tweenTargetScale", &PixUITweenItem::tweenTargetScale, Nakri::kFieldPrivate)
        .Field("tweenStartScale", &PixUITweenItem::tweenStartScale, Nakri::kFieldPrivate)
        .Field("tweenTimeElapsed", &PixUITweenItem::tweenTimeElapsed, Nakri::kFieldPrivate)
        .Method<&PixUITweenItem::get_UseOnReleaseInsteadOfOnUp>("get_UseOnReleaseInsteadOfOnUp")
        .Method<&PixUITweenItem::set_UseOnReleaseInsteadOfOnUp>("set_UseOnReleaseInsteadOfOnUp")
        .Method<&PixUITweenItem::ButtonDown>("ButtonDown")
        .Method<&PixUITweenItem::ButtonUp>("ButtonUp")
        .Method<&PixUITweenItem::Awake>("Awake")
        .Method<&PixUITweenItem::OnEnable>("OnEnable")
        .Method<&PixUITweenItem::OnDisable>("OnDisable");
    // Registering the tween item also registers the other two components, so one call covers all
    // of them.
    PixUIUpDownButton::Register(image);
    PixUIUpDownHoverButton::Register(image);
}

void PixUIUpDownButton::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUIUpDownButton>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("upStateObject", &PixUIUpDownButton::upStateObject)
        .Field("downStateObject", &PixUIUpDownButton::downStateObject)
        .Field("useOnReleaseInsteadOfOnUp", &PixUIUpDownButton::useOnReleaseInsteadOfOnUp)
        .Field("isDown", &PixUIUpDownButton::isDown, Nakri::kFieldPrivate)
        .Method<&PixUIUpDownButton::get_UseOnReleaseInsteadOfOnUp>("get_UseOnReleaseInsteadOfOnUp")
        .Method<&PixUIUpDownButton::set_UseOnReleaseInsteadOfOnUp>("set_UseOnReleaseInsteadOfOnUp")
        .Method<&PixUIUpDownButton::ButtonDown>("ButtonDown")
        .Method<&PixUIUpDownButton::ButtonUp>("ButtonUp")
        .Method<&PixUIUpDownButton::SetState>("SetState")
        .Method<&PixUIUpDownButton::Start>("Start")
        .Method<&PixUIUpDownButton::OnEnable>("OnEnable")
        .Method<&PixUIUpDownButton::OnDisable>("OnDisable");
}

void PixUIUpDownHoverButton::Register(Nakri::ImageBuilder& image)
{
    // The handler type goes in together with the button, whose OnToggleOver field holds it and
    // whose RaiseToggleOver calls its Invoke.
    image.Class<PixUIUpDownHoverButtonEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIUpDownHoverButtonEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUIUpDownHoverButton>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("upStateObject", &PixUIUpDownHoverButton::upStateObject)
        .Field("downStateObject", &PixUIUpDownHoverButton::downStateObject)
        .Field("hoverOverStateObject", &PixUIUpDownHoverButton::hoverOverStateObject)
        .Field("useOnReleaseInsteadOfOnUp", &PixUIUpDownHoverButton::useOnReleaseInsteadOfOnUp)
        .Field("isDown", &PixUIUpDownHoverButton::isDown, Nakri::kFieldPrivate)
        .Field("isHover", &PixUIUpDownHoverButton::isHover, Nakri::kFieldPrivate)
        .Field("toggleOverMessageName", &PixUIUpDownHoverButton::toggleOverMessageName)
        .Field("OnToggleOver", &PixUIUpDownHoverButton::OnToggleOver)
        .Method<&PixUIUpDownHoverButton::get_UseOnReleaseInsteadOfOnUp>("get_UseOnReleaseInsteadOfOnUp")
        .Method<&PixUIUpDownHoverButton::set_UseOnReleaseInsteadOfOnUp>("set_UseOnReleaseInsteadOfOnUp")
        .Method<&PixUIUpDownHoverButton::get_IsOver>("get_IsOver")
        .Method<&PixUIUpDownHoverButton::set_IsOver>("set_IsOver")
        .Method<&PixUIUpDownHoverButton::add_OnToggleOver>("add_OnToggleOver")
        .Method<&PixUIUpDownHoverButton::remove_OnToggleOver>("remove_OnToggleOver")
        .Method<&PixUIUpDownHoverButton::ButtonDown>("ButtonDown")
        .Method<&PixUIUpDownHoverButton::ButtonUp>("ButtonUp")
        .Method<&PixUIUpDownHoverButton::ButtonHoverOver>("ButtonHoverOver")
        .Method<&PixUIUpDownHoverButton::ButtonHoverOut>("ButtonHoverOut")
        .Method<&PixUIUpDownHoverButton::SetState>("SetState")
        .Method<&PixUIUpDownHoverButton::Start>("Start")
        .Method<&PixUIUpDownHoverButton::OnEnable>("OnEnable")
        .Method<&PixUIUpDownHoverButton::OnDisable>("OnDisable");
}
} // namespace PixToolkit
