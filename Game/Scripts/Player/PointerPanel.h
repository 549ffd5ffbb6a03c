#pragma once

// The on-screen demonstration of the controls: a hand, or the touch or
// gamepad hints of the current input mode, acted out by an animation clip
// over the panel's own fields, while the player's figure really does what
// is shown.

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace TweenEngine
{
class TweenBase;
}

namespace Game
{
class GameController;
class PlayerController;

// A touch-mode button hint: a base sprite that is lit or dimmed and a glow
// that shows the press.
class HintButton : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(HintButton, CorvaEngine::MonoBehaviour)

public:
    float get_alpha();
    void set_alpha(float value);
    bool get_lit() const { return lit; }
    void set_lit(bool value);
    bool get_pressed() const { return pressed; }
    void set_pressed(bool value);
    void Reset();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixBaseSprite> baseSprite;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> glowSprite;
    bool lit = false;
    bool pressed = false;
};

// The touch-mode stick hint: a knob deflected from its rest position
// toward the angle, easing in and out.
class HintStick : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(HintStick, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void Update();
    float get_angle() const { return angle; }
    void set_angle(float value) { angle = value; }
    bool get_lit() const { return lit; }
    void set_lit(bool value);
    bool get_active() const { return active; }
    void set_active(bool value);
    float get_alpha();
    void set_alpha(float value);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixBaseSprite> baseSprite;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> knobSprite;
    CorvaEngine::Ref<CorvaEngine::Transform> limit;
    float radius = 0.0f;
    CorvaEngine::Vector3 restPosition;
    CorvaEngine::Ref<CorvaEngine::Transform> knob;
    float deflection = 0.0f;
    float targetDeflection = 0.0f;
    // Degrees.
    float angle = 0.0f;
    bool lit = false;
    bool active = false;
};

// A gamepad-mode button hint: a normal and a pressed sprite and two labels.
class HintPadButton : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(HintPadButton, CorvaEngine::MonoBehaviour)

public:
    bool get_pressed() const { return pressed; }
    void set_pressed(bool value);
    float get_alpha() const { return alpha; }
    void set_alpha(float value);
    void Hide();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixBaseSprite> normalSprite;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> pressedSprite;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> firstLabel;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> secondLabel;
    bool pressed = false;
    float alpha = 1.0f;
};

// Raised when a showing ends.
class PointerPanelFinished : public System::MulticastDelegate
{
    NAKRI_CLASS(PointerPanelFinished, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target);
    static PointerPanelFinished* New(System::Object* target, Function function);
    void Invoke() const;
};

class PointerPanel : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PointerPanel, CorvaEngine::MonoBehaviour)

public:
    // Modes.
    static constexpr int32_t kHandMode = 0;
    static constexpr int32_t kTouchMode = 1;
    static constexpr int32_t kPadMode = 2;

    void Start();
    void Update();
    // Starts a showing of the clip in the mode after delay seconds.
    void Show(CorvaEngine::AnimationClip* clip, int32_t showMode, float delay);
    void SetPrompts(bool a, bool b, bool c, bool d);
    // Turns the demonstrated presses into the player's input; the player
    // calls it every frame before its own input.
    void ApplyInput(CorvaEngine::Vector2 playerPosition);
    // A press, a held gamepad control or a deflected stick this frame.
    static bool AnyInput();
    void Finish();
    void FinishAndHide();
    void EndWithFade();

    float get_HandAlpha() const { return handAlpha; }
    void set_HandAlpha(float value) { handAlpha = value; }
    bool get_DemoRunning() const { return demoRunning; }
    bool get_InputSeen() const { return inputSeen; }
    HintButton* get_PressButton() { return pressButton.Get(); }
    HintButton* get_SneakButton() { return sneakButton.Get(); }
    HintButton* get_ThrowButton() { return throwButton.Get(); }

    void add_Finished(PointerPanelFinished* handler);
    void remove_Finished(PointerPanelFinished* handler);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<GameController> game;
    CorvaEngine::Ref<PlayerController> player;
    bool pressed = false;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> hand;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> ring;
    int32_t mode = 0;
    bool wasPressed = false;
    System::String* handUpSprite = nullptr;
    System::String* handDownSprite = nullptr;
    bool holdPresses = false;
    bool aimThrow = false;
    float handAlpha = 1.0f;
    float ringAlpha = 1.0f;
    float ringSize = 0.0f;
    float arrowAlpha = 1.0f;
    bool stickActive = false;
    float stickAngle = 0.0f;
    bool sneakHeld = false;
    bool throwPressed = false;
    CorvaEngine::Ref<CorvaEngine::GameObject> touchHints;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> touchHintSpriteA;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> touchHintSpriteB;
    CorvaEngine::Ref<HintStick> stick;
    CorvaEngine::Ref<HintButton> pressButton;
    CorvaEngine::Ref<HintButton> fourthButton;
    CorvaEngine::Ref<HintButton> sneakButton;
    CorvaEngine::Ref<HintButton> throwButton;
    CorvaEngine::Ref<CorvaEngine::GameObject> padHints;
    CorvaEngine::Ref<CorvaEngine::GameObject> promptA;
    CorvaEngine::Ref<CorvaEngine::Component> padAnchor;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> padHintSpriteA;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> padHintSpriteB;
    CorvaEngine::Ref<HintPadButton> padLeft;
    CorvaEngine::Ref<HintPadButton> padRight;
    CorvaEngine::Ref<HintPadButton> padUp;
    CorvaEngine::Ref<HintPadButton> padDown;
    CorvaEngine::Ref<HintPadButton> padSneak;
    CorvaEngine::Ref<HintPadButton> padPress;
    CorvaEngine::Ref<HintPadButton> padThrow;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> arrow;
    bool aiming = false;
    bool controlPlayer = true;
    bool skippable = false;
    bool demoRunning = false;
    bool ending = false;
    CorvaEngine::Ref<CorvaEngine::Animation> animation;
    PointerPanelFinished* Finished = nullptr;
    float endTime = 0.0f;
    float padRepeatWait = 5.0f;
    float touchRepeatWait = 5.0f;
    int32_t maxRepeats = 4;
    int32_t repeats = 0;
    bool inputSeen = false;
    bool thrown = false;

    void Construct();

private:
    void ShowHints();
    void StartAiming();
    void UpdateArrow();
    void StopAiming();
    CorvaEngine::AnimationState* ClipState();
    CorvaEngine::Vector2 HandToArrow();
    Nakri::ScriptCoroutine PlayAfterRoutine(float delay);
    static void FadedOut(System::Object* target, TweenEngine::TweenBase* tween);
};
} // namespace Game
