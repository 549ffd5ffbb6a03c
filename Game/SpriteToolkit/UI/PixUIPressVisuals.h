#pragma once

#include "Game/SpriteToolkit/UI/PixUIControls.h"
#include "Game/SpriteToolkit/UI/PixUIEvents.h"

namespace PixToolkit
{
class PixUIUpDownHoverButton;

PIX_UI_SENDER_EVENT(PixUIUpDownHoverButtonEventHandler, PixUIUpDownHoverButton);

// Shrinks its object while the item is pressed and grows it back on release,
// timed by the UI clock so that it runs while the game is paused.
class PixUITweenItem : public PixUIBaseItemControl
{
    NAKRI_CLASS(PixUITweenItem, PixUIBaseItemControl)

public:
    bool get_UseOnReleaseInsteadOfOnUp() const { return useOnReleaseInsteadOfOnUp; }
    void set_UseOnReleaseInsteadOfOnUp(bool value) { useOnReleaseInsteadOfOnUp = value; }

    void ButtonDown();
    void ButtonUp();

    // Before the first OnEnable, which applies the scale taken here.
    void Awake();
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector3 upScale{1.0f, 1.0f, 1.0f};
    CorvaEngine::Vector3 onDownScale{0.9f, 0.9f, 0.9f};
    float tweenDuration = 0.1f;
    bool canButtonBeHeldDown = true;
    bool useOnReleaseInsteadOfOnUp = false;
    bool tweenInProgress = false;
    CorvaEngine::Vector3 tweenTargetScale{1.0f, 1.0f, 1.0f};
    CorvaEngine::Vector3 tweenStartScale{1.0f, 1.0f, 1.0f};
    float tweenTimeElapsed = 0.0f;

private:
    void TweenTo(CorvaEngine::Vector3 target);
    Nakri::ScriptCoroutine ScaleTween();
    void Subscribe(bool add);
};

// Shows one object while its item is up and another while it is pressed.
class PixUIUpDownButton : public PixUIBaseItemControl
{
    NAKRI_CLASS(PixUIUpDownButton, PixUIBaseItemControl)

public:
    bool get_UseOnReleaseInsteadOfOnUp() const { return useOnReleaseInsteadOfOnUp; }
    void set_UseOnReleaseInsteadOfOnUp(bool value) { useOnReleaseInsteadOfOnUp = value; }

    void ButtonDown();
    void ButtonUp();
    void SetState();

    void Start() { SetState(); }
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::GameObject> upStateObject;
    CorvaEngine::Ref<CorvaEngine::GameObject> downStateObject;
    bool useOnReleaseInsteadOfOnUp = false;
    bool isDown = false;

private:
    void Subscribe(bool add);
};

// The up/down button with a hover object; reports changes of its combined
// over state (pressed or hovered), which can also be set from outside.
class PixUIUpDownHoverButton : public PixUIBaseItemControl
{
    NAKRI_CLASS(PixUIUpDownHoverButton, PixUIBaseItemControl)

public:
    bool get_UseOnReleaseInsteadOfOnUp() const { return useOnReleaseInsteadOfOnUp; }
    void set_UseOnReleaseInsteadOfOnUp(bool value) { useOnReleaseInsteadOfOnUp = value; }
    bool get_IsOver() const { return isDown || isHover; }
    void set_IsOver(bool value);
    void add_OnToggleOver(PixUIUpDownHoverButtonEventHandler* h) { PixUISubscribe(OnToggleOver, h, true); }
    void remove_OnToggleOver(PixUIUpDownHoverButtonEventHandler* h) { PixUISubscribe(OnToggleOver, h, false); }

    void ButtonDown();
    void ButtonUp();
    void ButtonHoverOver();
    void ButtonHoverOut();
    void SetState();

    void Start() { SetState(); }
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::GameObject> upStateObject;
    CorvaEngine::Ref<CorvaEngine::GameObject> downStateObject;
    CorvaEngine::Ref<CorvaEngine::GameObject> hoverOverStateObject;
    bool useOnReleaseInsteadOfOnUp = false;
    bool isDown = false;
    bool isHover = false;
    System::String* toggleOverMessageName = nullptr;
    PixUIUpDownHoverButtonEventHandler* OnToggleOver = nullptr;

private:
    void RaiseToggleOver();
    void Subscribe(bool add);
};
} // namespace PixToolkit
