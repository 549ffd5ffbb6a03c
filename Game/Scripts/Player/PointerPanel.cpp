/*
 * Plays a demonstration clip and shows its gestures as a pointing hand, as on-screen touch
 * controls or as gamepad buttons, and can act them out on the player. Show sets the mode, takes
 * control if asked and starts the clip after a delay. From then on Update copies the panel's
 * fields to the sprites and hint widgets, while ApplyInput turns the same fields into presses,
 * sneaking and throws. A demonstration ends through Finish when the clip runs out, or through
 * EndWithFade when input may skip it; both give control back and raise Finished. After a normal
 * end Update stays on watch, repeating the clip after a wait or hiding the panel at the first
 * input.
 */
#include "Game/Scripts/Player/PointerPanel.h"

#include "Game/GamepadKit/GamepadDevice.h"
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/PlayerInputControls.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Mathf;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using PixToolkit::PixBaseSprite;

// These descriptions are constinit, so they exist before any dynamic initialisation and do not
// depend on the order in which files are initialised. Register adds the fields and methods.
constinit Nakri::ClassInfo HintButton::s_Class{Nakri::DescribeClass<HintButton>("", "HintButton")};
constinit Nakri::ClassInfo HintStick::s_Class{Nakri::DescribeClass<HintStick>("", "HintStick")};
constinit Nakri::ClassInfo HintPadButton::s_Class{Nakri::DescribeClass<HintPadButton>("", "HintPadButton")};
constinit Nakri::ClassInfo PointerPanelFinished::s_Class{
    Nakri::DescribeClass<PointerPanelFinished>("", "PointerPanelFinished")};
constinit Nakri::ClassInfo PointerPanel::s_Class{Nakri::DescribeClass<PointerPanel>("", "PointerPanel")};

namespace
{
constexpr TweenEngine::EaseType kFadeEase = TweenEngine::EaseType::ExpoOut;
constexpr float kLitAlpha = 1.0f;
constexpr float kDimAlpha = 0.5f;
constexpr float kGlowFadeTime = 0.5f;
// Deflection runs from 0 to 1, so at 3 per second the knob needs a third of a second for its full
// travel.
constexpr float kKnobSpeed = 3.0f;
constexpr float kRingScale = 0.15f;
// In degrees either side of a direction. Being more than 45, it lets a diagonal light two buttons.
constexpr float kPadHintReach = 75.0f;
constexpr float kHudFadeTime = 4.0f;
constexpr float kEndFadeTime = 0.5f;
constexpr float kArrowLengthScale = 10.0f;
constexpr const char* kNoDemonstrationError =
    "The pointer panel was asked to show a lesson without its demonstration clip";
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kDegreesToRadians = 0.017453292f;

System::String* Text(const char* utf8)
{
    return System::String::New(utf8);
}

// Changes only the alpha and keeps the sprite's tint. Lit and dim states go through the colour,
// while panel fades go through the alpha multiplier, so neither overwrites the other.
void SetColourAlpha(PixBaseSprite* sprite, float alpha)
{
    Color colour = sprite->get_Color();
    colour.a = alpha;
    sprite->set_Color(colour);
}

void SetActive(CorvaEngine::Component* component, bool active)
{
    component->get_gameObject()->SetActive(active);
}

// DeltaAngle wraps round the circle, so -170 is 10 degrees from 180 and counts as left. An angle
// of 45 is within reach of both 0 and 90, while 10 is within reach of 0 only.
bool WithinReach(float angle, float direction)
{
    return std::fabs(Mathf::DeltaAngle(angle, direction)) < kPadHintReach;
}
} // namespace

// Reading the base sprite is enough, since set_alpha gives both sprites the same value.
float HintButton::get_alpha()
{
    return baseSprite->get_AlphaMultiplier();
}

void HintButton::set_alpha(float value)
{
    baseSprite->set_AlphaMultiplier(value);
    glowSprite->set_AlphaMultiplier(value);
}

void HintButton::set_lit(bool value)
{
    lit = value;
    SetColourAlpha(baseSprite.operator->(), value ? kLitAlpha : kDimAlpha);
}

// The panel calls this every frame during a demonstration, so an unchanged value must return early
// or the glow's fade would restart each time. A press lights the glow at once; a release fades it
// over half a second.
void HintButton::set_pressed(bool value)
{
    if (value == pressed)
        return;
    pressed = value;
    PixBaseSprite* glow = glowSprite.operator->();
    // A fade left from the last release would otherwise go on pulling the alpha down during the
    // new press.
    TweenEngine::TweenManager::KillAllTweensWithTarget(glow);
    if (value)
        SetColourAlpha(glow, 1.0f);
    else
        TweenEngine::TweenManager::To(glow, kGlowFadeTime,
                                      TweenEngine::TweenConfig::New()->SetEaseType(kFadeEase)->FloatMember(
                                          Text(GameLiterals::AlphaProperty), 0.0f));
}

// The glow is made transparent but its object is switched on, because set_pressed changes only its
// alpha and could not make an inactive object appear.
void HintButton::Reset()
{
    SetColourAlpha(glowSprite.operator->(), 0.0f);
    SetActive(glowSprite.operator->(), true);
    lit = false;
}

// Takes the knob's placed position as its centre and the distance to the limit marker as its full
// travel. Both are local positions, so they compare properly only under the same parent. It must
// run before Update moves the knob.
void HintStick::Start()
{
    knob = knobSprite->get_transform();
    restPosition = knob->get_localPosition();
    radius = Vector3::Distance(limit->get_localPosition(), restPosition);
    set_lit(false);
}

// Eases only the deflection; a new angle takes effect at once. With deflection 0.5, radius 40 and
// angle 90, the knob sits 20 units above its rest position. MoveTowards stops at the target, so
// the knob never overshoots.
void HintStick::Update()
{
    deflection = Mathf::MoveTowards(deflection, targetDeflection, kKnobSpeed * CorvaEngine::Time::get_deltaTime());
    const float a = angle * kDegreesToRadians;
    const float reach = deflection * radius;
    knob->set_localPosition(restPosition + Vector3(std::cos(a) * reach, std::sin(a) * reach, 0.0f));
}

void HintStick::set_lit(bool value)
{
    lit = value;
    SetColourAlpha(baseSprite.operator->(), value ? kLitAlpha : kDimAlpha);
    SetColourAlpha(knobSprite.operator->(), value ? kLitAlpha : kDimAlpha);
}

// Sets only the target; Update carries the knob there and back over the following frames.
void HintStick::set_active(bool value)
{
    if (value == active)
        return;
    active = value;
    targetDeflection = value ? 1.0f : 0.0f;
}

float HintStick::get_alpha()
{
    return baseSprite->get_AlphaMultiplier();
}

void HintStick::set_alpha(float value)
{
    baseSprite->set_AlphaMultiplier(value);
    knobSprite->set_AlphaMultiplier(value);
}

// Swaps between two objects, one for each state, and does so only when the state changes.
void HintPadButton::set_pressed(bool value)
{
    if (value == pressed)
        return;
    pressed = value;
    SetActive(pressedSprite.operator->(), value);
    SetActive(normalSprite.operator->(), !value);
}

// Any of the sprites and labels may be unassigned, so each is tested before use. The value is also
// stored, so it can be read back when there is no sprite to ask.
void HintPadButton::set_alpha(float value)
{
    alpha = value;
    for (PixBaseSprite* sprite : {normalSprite.Get(), pressedSprite.Get()})
        if (CorvaEngine::Ref<PixBaseSprite>(sprite))
            sprite->set_AlphaMultiplier(value);
    for (PixToolkit::PixTextMesh* label : {firstLabel.Get(), secondLabel.Get()})
        if (CorvaEngine::Ref<PixToolkit::PixTextMesh>(label))
            IAlphaTarget::SetAlphaOf(label, value);
}

// While pressed is already false, set_pressed(false) returns early and would leave this sprite
// showing; here it is switched off directly.
void HintPadButton::Hide()
{
    SetActive(pressedSprite.operator->(), false);
}

// The function is stored as an untyped pointer and cast back to Function in Invoke, so the two
// casts must agree on the signature.
PointerPanelFinished* PointerPanelFinished::New(System::Object* target, Function function)
{
    return static_cast<PointerPanelFinished*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

// Calls each handler in the delegate with its own target as the only argument.
void PointerPanelFinished::Invoke() const
{
    CorvaEngine::InvokeEachCall(
        *this, nullptr, [&](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

// Update hands one of these names to the hand sprite every frame, so both must be set before the
// first Update.
void PointerPanel::Construct()
{
    handUpSprite = Text(GameLiterals::HandUpSprite);
    handDownSprite = Text(GameLiterals::HandDownSprite);
}

// Leaves the panel hidden and without a clip, ready for Show to add one under its own name.
void PointerPanel::Start()
{
    handAlpha = 0.0f;
    ringAlpha = 0.0f;
    ringSize = 0.0f;
    arrowAlpha = 0.0f;
    get_gameObject()->SetActive(false);
    SetActive(ring.operator->(), false);
    SetActive(arrow.operator->(), false);
    touchHints->SetActive(false);
    padHints->SetActive(false);
    if (CorvaEngine::AnimationClip* held = animation->get_clip())
    {
        animation->RemoveClip(held);
        animation->set_clip(nullptr);
    }
    // Called by hand to push the zeroed alphas to the sprites, as the object has just been made
    // inactive.
    Update();
}

// Takes over the panel for one lesson. The mode is set first, because Update and ShowHints both
// choose the hints by it.
void PointerPanel::Show(CorvaEngine::AnimationClip* clip, int32_t showMode, float delay)
{
    // Without its demonstration there is nothing to show: the lesson goes on
    // with the player in control rather than ending in a null reference.
    if (clip == nullptr)
    {
        CorvaEngine::Debug::LogError(System::String::New(kNoDemonstrationError), this);
        return;
    }
    mode = showMode;
    Update();
    // On a first showing input cannot cut the lesson short; on a replay it can.
    skippable = game->replay;
    ending = false;
    handAlpha = 0.0f;
    pressed = false;
    // Start left the object inactive, and it has to be active before the coroutine below is
    // started on it.
    get_gameObject()->SetActive(true);
    animation->AddClip(clip, Text(GameLiterals::PointerClipName));
    // Runs before the delay, so the hints are up and the player's controls are already taken while
    // the clip waits to start.
    ShowHints();
    StartCoroutine(PlayAfterRoutine(delay));
}

// ClampForever holds the clip's state at its end instead of letting it stop. Update relies on that
// to see a normalised time of 1 or more, and later to rewind the same state for a repeat.
Nakri::ScriptCoroutine PointerPanel::PlayAfterRoutine(float delay)
{
    co_yield CorvaEngine::WaitForSeconds::New(delay);
    System::String* name = Text(GameLiterals::PointerClipName);
    animation->Play(name);
    if (CorvaEngine::AnimationState* state = animation->get_Item(name))
        state->set_wrapMode(CorvaEngine::WrapMode::ClampForever);
}

// Looks the state up by the fixed name, so it works for whichever clip Show was given. The result
// can be null, and callers test for it.
CorvaEngine::AnimationState* PointerPanel::ClipState()
{
    return animation->get_Item(Text(GameLiterals::PointerClipName));
}

// Begins one showing, whether the first from Show or a repeat from Update. It counts the showing
// and clears inputSeen, so input from before it does not hide the panel afterwards.
void PointerPanel::ShowHints()
{
    touchHints->SetActive(mode == kTouchMode);
    padHints->SetActive(mode == kPadMode);
    SetActive(hand.operator->(), mode == kHandMode);
    SetActive(arrow.operator->(), mode == kHandMode);
    SetActive(ring.operator->(), true);
    repeats += 1;
    inputSeen = false;
    demoRunning = true;
    // Finish undoes these three steps under the same flag, so controlPlayer must not change
    // between here and there.
    if (controlPlayer)
    {
        game->hud->SetActive(false);
        player->inputEnabled = false;
        player->touchControls->uiItem->set_enabled(false);
    }
    aiming = false;
}

// First copies the animated values to the sprites, whatever the state. Then it either runs the
// demonstration and returns, or, once that is over, waits for input or for the next repeat.
void PointerPanel::Update()
{
    hand->SetSprite(pressed ? handDownSprite : handUpSprite);
    hand->set_AlphaMultiplier(handAlpha);
    ring->set_AlphaMultiplier(ringAlpha);
    ring->get_transform()->set_localScale(Vector3(kRingScale * ringSize, kRingScale * ringSize, 1.0f));
    arrow->set_AlphaMultiplier(arrowAlpha);
    if (mode == kTouchMode)
    {
        // One value, handAlpha, fades the hand and all hints of the current mode together. The
        // other mode's hints are left alone, as their parent object is switched off.
        stick->set_alpha(handAlpha);
        for (HintButton* button : {pressButton.Get(), fourthButton.Get(), sneakButton.Get(), throwButton.Get()})
            CorvaEngine::Ref<HintButton>(button)->set_alpha(handAlpha);
        touchHintSpriteA->set_AlphaMultiplier(handAlpha);
        touchHintSpriteB->set_AlphaMultiplier(handAlpha);
    }
    else if (mode == kPadMode)
    {
        for (HintPadButton* button : {padLeft.Get(), padRight.Get(), padUp.Get(), padDown.Get(), padSneak.Get(),
                                      padPress.Get(), padThrow.Get()})
            CorvaEngine::Ref<HintPadButton>(button)->set_alpha(handAlpha);
        padHintSpriteA->set_AlphaMultiplier(handAlpha);
        padHintSpriteB->set_AlphaMultiplier(handAlpha);
    }
    if (demoRunning)
    {
        if (mode == kPadMode)
        {
            // The four buttons stand for one stick angle in degrees, with 0 to the right and 90
            // up. At 45 both right and up are pressed; without stickActive none is.
            padRight->set_pressed(stickActive && WithinReach(stickAngle, 0.0f));
            padDown->set_pressed(stickActive && WithinReach(stickAngle, -90.0f));
            padLeft->set_pressed(stickActive && WithinReach(stickAngle, 180.0f));
            padUp->set_pressed(stickActive && WithinReach(stickAngle, 90.0f));
            // The press button follows pressed only when presses are holds. Otherwise pressed
            // stands for a touch at the hand, which ApplyInput steers by.
            if (holdPresses)
                padPress->set_pressed(pressed);
            padSneak->set_pressed(sneakHeld);
            padThrow->set_pressed(throwPressed);
        }
        else if (mode == kTouchMode)
        {
            stick->set_active(stickActive);
            stick->set_angle(stickAngle);
            if (holdPresses)
                pressButton->set_pressed(pressed);
            sneakButton->set_pressed(sneakHeld);
            throwButton->set_pressed(throwPressed);
        }
        // The state may be null or still at time 0 during the delay before the clip plays, and
        // neither ends the lesson. Once a fade has begun, its callback calls Finish instead.
        CorvaEngine::AnimationState* state = ClipState();
        if (state != nullptr && state->get_normalizedTime() >= 1.0f && !ending)
            Finish();
        if (AnyInput() && skippable)
        {
            inputSeen = true;
            EndWithFade();
        }
        // Acts on changes of aimThrow: when it turns on the arrow is planted, and when it turns
        // off the stone is thrown. In between the arrow follows the hand.
        if (aimThrow && !aiming)
            StartAiming();
        else if (!aimThrow && aiming)
            StopAiming();
        if (aiming)
            UpdateArrow();
        return;
    }
    // Input seen at any time since the showing began hides the panel, including the input that
    // skipped it.
    if (AnyInput())
        inputSeen = true;
    if (inputSeen)
    {
        get_gameObject()->SetActive(false);
        return;
    }
    // Hand mode shares the gamepad's wait; only touch mode has its own.
    const float wait = mode == kTouchMode ? touchRepeatWait : padRepeatWait;
    // A zero endTime means no showing has finished yet, so nothing repeats before the first.
    // Counting from 0 with maxRepeats 2, the first showing makes repeats 1, two more follow at 1
    // and 2, and at 3 it stops.
    if (endTime != 0.0f && CorvaEngine::Time::get_time() - endTime >= wait && repeats <= maxRepeats)
    {
        // The state is still held at its end, so rewinding it is enough to play the clip again.
        if (CorvaEngine::AnimationState* state = ClipState())
            state->set_normalizedTime(0.0f);
        // Repeats do not take the player over, and input may end them.
        controlPlayer = false;
        skippable = true;
        ShowHints();
    }
}

// Turns the demonstrated gestures into player actions; its argument is not used. wasPressed makes
// each press begin and end once however often this runs. While an aimed throw is under way nothing
// is passed on, so a release that falls in that time is delivered afterwards.
void PointerPanel::ApplyInput(Vector2)
{
    if (aimThrow || aiming)
        return;
    PlayerTouchControls* touch = player->touchControls.operator->();
    if (pressed)
    {
        if (!wasPressed)
        {
            wasPressed = true;
            if (holdPresses)
                player->BeginHold();
            else
                touch->Press();
        }
        if (!holdPresses)
        {
            // The hand is placed in the interface camera's space. Going to screen coordinates and
            // back through the game camera gives the world point that the hand appears to cover.
            // This is repeated on each call because the hand moves during a press.
            const Vector3 screen =
                RigCamera(game->uiCamera.operator->())->WorldToScreenPoint(hand->get_transform()->get_position());
            touch->SteerTowards(RigCamera(game->cameraRig.operator->())->ScreenToWorldPoint(screen));
        }
    }
    else if (wasPressed)
    {
        // Ends the press by the same route that began it, which holds only if holdPresses keeps
        // its value for the whole press.
        wasPressed = false;
        if (holdPresses)
            player->ReleaseHold();
        else
            touch->Release();
    }
    if (mode == kTouchMode || mode == kPadMode)
    {
        // Sneaking is passed on at every call, not only when it changes.
        player->gamepadControls->SetSneak(sneakHeld);
        // The thrown flag allows one throw for each time throwPressed turns on; it must turn off
        // before the next. The player's angle is in radians here, unlike stickAngle. Hand mode
        // throws through StopAiming instead.
        if (throwPressed && !thrown)
        {
            player->Throw(Vector2(std::cos(player->angle), std::sin(player->angle)));
            thrown = true;
        }
        else if (!throwPressed)
            thrown = false;
    }
}

// The mouse button counts only in the frame it goes down, whereas gamepad buttons and sticks count
// for as long as they are held.
bool PointerPanel::AnyInput()
{
    if (CorvaEngine::Input::GetMouseButtonDown(0))
        return true;
    GamepadKit::GamepadDevice* device = GamepadKit::GamepadManager::get_ActiveDevice();
    if (device->get_AnyButton()->get_IsPressed())
        return true;
    return device->get_LeftStick()->get_IsPressed() || device->get_RightStick()->get_IsPressed();
}

// The vector runs from the arrow's base to the hand, with depth dropped: arrow at (1,1) and hand
// at (4,5) give (3,4).
Vector2 PointerPanel::HandToArrow()
{
    const Vector3 d = hand->get_transform()->get_position() - arrow->get_transform()->get_position();
    return Vector2(d.x, d.y);
}

// Plants the arrow where the hand is now and leaves it there, so the hand's later movement gives
// the direction. The arrow is updated at once so that it does not show the length and angle of an
// earlier aim.
void PointerPanel::StartAiming()
{
    arrow->get_transform()->set_position(hand->get_transform()->get_position());
    SetActive(arrow.operator->(), true);
    aiming = true;
    UpdateArrow();
}

// Stretches and turns the arrow from its base to the hand. For (3,4) the length is 5, so the y
// scale is -0.5, and the angle is about 53.1 - 90 = -36.9 degrees. Taking off 90 turns the local y
// axis along the vector, and the negative scale makes the sprite's lower side face the hand.
void PointerPanel::UpdateArrow()
{
    const Vector2 d = HandToArrow();
    CorvaEngine::Transform* at = arrow->get_transform();
    at->set_localScale(Vector3(at->get_localScale().x, -d.get_magnitude() / kArrowLengthScale, 0.0f));
    at->set_localRotation(CorvaEngine::Quaternion::Euler(0.0f, 0.0f, std::atan2(d.y, d.x) * kRadiansToDegrees - 90.0f));
}

// Throws from the arrow's base towards the hand. Throw normalises the direction, so a longer arrow
// does not mean a faster stone.
void PointerPanel::StopAiming()
{
    aiming = false;
    player->Throw(HandToArrow());
}

// Ends the showing but leaves the panel active, so that Update can still time a repeat.
void PointerPanel::Finish()
{
    demoRunning = false;
    touchHints->SetActive(false);
    padHints->SetActive(false);
    SetActive(ring.operator->(), false);
    SetActive(arrow.operator->(), false);
    if (controlPlayer)
    {
        CorvaEngine::GameObject* hud = game->hud.operator->();
        hud->SetActive(true);
        // The first call takes the display to transparent with no fade time, so that the second
        // can bring it in over four seconds.
        GameUtil::FadeOut(hud, kFadeEase, false, true, 0.0f);
        GameUtil::FadeIn(hud, kFadeEase, false, true, kHudFadeTime);
        player->inputEnabled = true;
        player->touchControls->uiItem->set_enabled(true);
    }
    // Raised after the controls are given back, so a handler that takes them again is not undone
    // here.
    if (PointerPanelFinished* handlers = Finished)
        handlers->Invoke();
    // Starts the wait before a repeat, and by being non-zero marks that a showing has finished.
    endTime = CorvaEngine::Time::get_time();
}

// An inactive panel gets no more updates, so after this no repeat follows until Show is called
// again.
void PointerPanel::FinishAndHide()
{
    Finish();
    get_gameObject()->SetActive(false);
}

// The cast holds because EndWithFade creates the callback with the panel itself as target.
void PointerPanel::FadedOut(System::Object* target, TweenEngine::TweenBase*)
{
    static_cast<PointerPanel*>(target)->FinishAndHide();
}

// The ending flag lets input on later frames pass without starting a second fade. The player can
// move again at once, while the display and the touch controls come back only when the fade ends
// in Finish.
void PointerPanel::EndWithFade()
{
    if (ending)
        return;
    if (controlPlayer)
        player->inputEnabled = true;
    ending = true;
    // The clip must stop, or it would play on under the fade. Clearing pressed lets the next
    // ApplyInput release a press that is still held.
    animation->Stop();
    pressed = false;
    TweenEngine::TweenManager::To(this, kEndFadeTime,
                                  TweenEngine::TweenConfig::New()
                                      ->SetEaseType(kFadeEase)
                                      ->FloatMember(Text(GameLiterals::PointerFadeProperty), 0.0f)
                                      ->OnComplete(TweenEngine::TweenCallback::New(this, &PointerPanel::FadedOut)));
}

// Each flag switches one prompt. The pad hints move to the anchor only when the sneak or throw
// prompt is shown, and turning both off does not move them back.
void PointerPanel::SetPrompts(bool a, bool b, bool c, bool d)
{
    promptA->SetActive(a);
    SetActive(padPress.operator->(), b);
    SetActive(padSneak.operator->(), c);
    SetActive(padThrow.operator->(), d);
    if (c || d)
        padHints->get_transform()->set_position(padAnchor->get_transform()->get_position());
}

// The last argument selects adding here and removing in remove_Finished. Finished is null while
// nobody listens, which Finish checks for.
void PointerPanel::add_Finished(PointerPanelFinished* handler)
{
    CorvaEngine::SwapDelegate(Finished, handler, true);
}

void PointerPanel::remove_Finished(PointerPanelFinished* handler)
{
    CorvaEngine::SwapDelegate(Finished, handler, false);
}

// Gives the runtime the names of the fields and methods. Tweens and animation find members by such
// names, so a rename here has to be matched wherever the text is used.
void PointerPanel::Register(Nakri::ImageBuilder& image)
{
    // Marks running state that is private and must not be saved with the scene; fields registered
    // without it can be.
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<PointerPanelFinished>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PointerPanelFinished::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<HintButton>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("baseSprite", &HintButton::baseSprite)
        .Field("glowSprite", &HintButton::glowSprite)
        .Field("lit", &HintButton::lit, kHidden)
        .Field("pressed", &HintButton::pressed, kHidden)
        .Method<&HintButton::get_alpha>("get_alpha")
        .Method<&HintButton::set_alpha>("set_alpha")
        .Method<&HintButton::get_lit>("get_lit")
        .Method<&HintButton::set_lit>("set_lit")
        .Method<&HintButton::get_pressed>("get_pressed")
        .Method<&HintButton::set_pressed>("set_pressed")
        .Method<&HintButton::Reset>("Reset");
    // Start and Update are registered by name here, and the knob does not move unless Update runs.
    image.Class<HintStick>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("baseSprite", &HintStick::baseSprite)
        .Field("knobSprite", &HintStick::knobSprite)
        .Field("limit", &HintStick::limit)
        .Field("radius", &HintStick::radius, kHidden)
        .Field("restPosition", &HintStick::restPosition, kHidden)
        .Field("knob", &HintStick::knob, kHidden)
        .Field("deflection", &HintStick::deflection, kHidden)
        .Field("targetDeflection", &HintStick::targetDeflection, kHidden)
        .Field("angle", &HintStick::angle, kHidden)
        .Field("lit", &HintStick::lit, kHidden)
        .Field("active", &HintStick::active, kHidden)
        .Method<&HintStick::Start>("Start")
        .Method<&HintStick::Update>("Update")
        .Method<&HintStick::get_angle>("get_angle")
        .Method<&HintStick::set_angle>("set_angle")
        .Method<&HintStick::get_lit>("get_lit")
        .Method<&HintStick::set_lit>("set_lit")
        .Method<&HintStick::get_active>("get_active")
        .Method<&HintStick::set_active>("set_active")
        .Method<&HintStick::get_alpha>("get_alpha")
        .Method<&HintStick::set_alpha>("set_alpha");
    image.Class<HintPadButton>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("normalSprite", &HintPadButton::normalSprite)
        .Field("pressedSprite", &HintPadButton::pressedSprite)
        .Field("firstLabel", &HintPadButton::firstLabel)
        .Field("secondLabel", &HintPadButton::secondLabel)
        .Field("pressed", &HintPadButton::pressed, kHidden)
        .Field("alpha", &HintPadButton::alpha)
        .Method<&HintPadButton::get_pressed>("get_pressed")
        .Method<&HintPadButton::set_pressed>("set_pressed")
        .Method<&HintPadButton::get_alpha>("get_alpha")
        .Method<&HintPadButton::set_alpha>("set_alpha")
        .Method<&HintPadButton::Hide>("Hide");
    // Construct is registered as the constructor, so the default sprite names are in place before
    // Start makes its first call to Update.
    image.Class<PointerPanel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Constructor<&PointerPanel::Construct>()
        .Field("game", &PointerPanel::game)
        .Field("player", &PointerPanel::player)
        .Field("pressed", &PointerPanel::pressed)
        .Field("hand", &PointerPanel::hand)
        .Field("ring", &PointerPanel::ring)
        .Field("mode", &PointerPanel::mode, kHidden)
        .Field("wasPressed", &PointerPanel::wasPressed, kHidden)
        .Field("handUpSprite", &PointerPanel::handUpSprite)
        .Field("handDownSprite", &PointerPanel::handDownSprite)
        .Field("holdPresses", &PointerPanel::holdPresses)
        .Field("aimThrow", &PointerPanel::aimThrow)
        .Field("handAlpha", &PointerPanel::handAlpha)
        .Field("ringAlpha", &PointerPanel::ringAlpha)
        .Field("ringSize", &PointerPanel::ringSize)
        .Field("arrowAlpha", &PointerPanel::arrowAlpha)
        .Field("stickActive", &PointerPanel::stickActive)
        .Field("stickAngle", &PointerPanel::stickAngle)
        .Field("sneakHeld", &PointerPanel::sneakHeld)
        .Field("throwPressed", &PointerPanel::throwPressed)
        .Field("touchHints", &PointerPanel::touchHints)
        .Field("touchHintSpriteA", &PointerPanel::touchHintSpriteA)
        .Field("touchHintSpriteB", &PointerPanel::touchHintSpriteB)
        .Field("stick", &PointerPanel::stick)
        .Field("pressButton", &PointerPanel::pressButton)
        .Field("fourthButton", &PointerPanel::fourthButton)
        .Field("sneakButton", &PointerPanel::sneakButton)
        .Field("throwButton", &PointerPanel::throwButton)
        .Field("padHints", &PointerPanel::padHints)
        .Field("promptA", &PointerPanel::promptA)
        .Field("padAnchor", &PointerPanel::padAnchor)
        .Field("padHintSpriteA", &PointerPanel::padHintSpriteA)
        .Field("padHintSpriteB", &PointerPanel::padHintSpriteB)
        .Field("padLeft", &PointerPanel::padLeft)
        .Field("padRight", &PointerPanel::padRight)
        .Field("padUp", &PointerPanel::padUp)
        .Field("padDown", &PointerPanel::padDown)
        .Field("padSneak", &PointerPanel::padSneak)
        .Field("padPress", &PointerPanel::padPress)
        .Field("padThrow", &PointerPanel::padThrow)
        .Field("arrow", &PointerPanel::arrow)
        .Field("aiming", &PointerPanel::aiming, kHidden)
        .Field("controlPlayer", &PointerPanel::controlPlayer)
        .Field("skippable", &PointerPanel::skippable, kHidden)
        .Field("demoRunning", &PointerPanel::demoRunning, kHidden)
        .Field("ending", &PointerPanel::ending, kHidden)
        .Field("animation", &PointerPanel::animation)
        .Field("Finished", &PointerPanel::Finished, kHidden)
        .Field("endTime", &PointerPanel::endTime, kHidden)
        .Field("padRepeatWait", &PointerPanel::padRepeatWait)
        .Field("touchRepeatWait", &PointerPanel::touchRepeatWait)
        .Field("maxRepeats", &PointerPanel::maxRepeats)
        .Field("repeats", &PointerPanel::repeats, kHidden)
        .Field("inputSeen", &PointerPanel::inputSeen, kHidden)
        .Field("thrown", &PointerPanel::thrown, kHidden)
        .Method<&PointerPanel::Start>("Start")
        .Method<&PointerPanel::Update>("Update")
        .Method<&PointerPanel::Show>("Show")
        .Method<&PointerPanel::SetPrompts>("SetPrompts")
        .Method<&PointerPanel::ApplyInput>("ApplyInput")
        .Method<&PointerPanel::AnyInput>("AnyInput")
        .Method<&PointerPanel::Finish>("Finish")
        .Method<&PointerPanel::FinishAndHide>("FinishAndHide")
        .Method<&PointerPanel::EndWithFade>("EndWithFade")
        .Method<&PointerPanel::get_HandAlpha>("get_HandAlpha")
        .Method<&PointerPanel::set_HandAlpha>("set_HandAlpha")
        .Method<&PointerPanel::get_DemoRunning>("get_DemoRunning")
        .Method<&PointerPanel::get_InputSeen>("get_InputSeen")
        .Method<&PointerPanel::get_PressButton>("get_PressButton")
        .Method<&PointerPanel::get_SneakButton>("get_SneakButton")
        .Method<&PointerPanel::get_ThrowButton>("get_ThrowButton")
        .Method<&PointerPanel::add_Finished>("add_Finished")
        .Method<&PointerPanel::remove_Finished>("remove_Finished");
}
} // namespace Game
