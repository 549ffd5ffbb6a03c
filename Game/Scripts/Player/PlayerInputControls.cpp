/*
 * Turns mouse, gamepad and touch input into fields and calls on one shared PlayerController. Two
 * of the components are polled through Tick: they write moveDirection, moving and sneaking, and
 * the pad also drives the shout hold and throws. The swipe component is event driven instead: a
 * touch is recorded when it begins, measured in world space when it ends, and becomes a throw if
 * it passes the length, time and heat limits. Subscriptions are made in OnEnable and undone in
 * OnDisable, so the two must stay paired. The Register functions at the end describe the classes
 * to the managed runtime.
 */
#include "Game/Scripts/Player/PlayerInputControls.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>

namespace Game
{
// constinit forces these descriptions to be constant-initialised, so they are ready before any
// dynamic initialiser in the program runs.
constinit Nakri::ClassInfo PlayerTouchControls::s_Class{
    Nakri::DescribeClass<PlayerTouchControls>("", "PlayerTouchControls")};
constinit Nakri::ClassInfo PlayerGamepadControls::s_Class{
    Nakri::DescribeClass<PlayerGamepadControls>("", "PlayerGamepadControls")};
constinit Nakri::ClassInfo TrackedTouch::s_Class{Nakri::DescribeClass<TrackedTouch>("", "TrackedTouch")};
constinit Nakri::ClassInfo SwipeThrowControls::s_Class{
    Nakri::DescribeClass<SwipeThrowControls>("", "SwipeThrowControls")};

using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using GamepadKit::ControlType;

// A release quicker than this brings the next sneaking step closer.
constexpr float kTapTime = 0.3f;
// The largest amount a tap can add to stepTimer, reached when the release comes at the same
// instant as the press.
constexpr float kTapStepAdvance = 0.1f;
// The aim stick fires past this squared length and re-arms inside the other.
constexpr float kAimFireSquared = 0.8f;
// The gap between the two limits stops a stick wavering near one of them from firing repeatedly.
// As lengths they are about 0.89 to fire and 0.55 to re-arm; in between, aimFlicked keeps its
// value.
constexpr float kAimRearmSquared = 0.3f;

CorvaEngine::Camera* RigCamera(CorvaEngine::Component* rig)
{
    // The search runs anew on each call and nothing is cached, so a camera swapped under the rig
    // is picked up at once.
    CorvaEngine::Ref<CorvaEngine::Camera> camera = rig->GetComponentInChildren<CorvaEngine::Camera>(false);
    // A rig without a camera fails as a missing reference does.
    return camera.operator->();
}

namespace
{
// The touch area is on the figure: a press there holds a shout (touch
// steering then only sets the gait), and letting go shouts, as the pad's
// first action button does.
void PressThunk(System::Object* target)
{
    auto* controls = static_cast<PlayerTouchControls*>(target);
    controls->Press();
    controls->player->BeginHold();
}

// The item's up and click both end a press still in progress; the second
// finds no hold left to let go.
void ReleaseThunk(System::Object* target)
{
    auto* controls = static_cast<PlayerTouchControls*>(target);
    // Tick may already have ended this press on the mouse-up, or the other event may have. Running
    // Release a second time would advance stepTimer twice for one tap.
    if (controls->pressed)
        controls->Release();
    controls->player->ReleaseHold();
}

// The handlers hold a plain function pointer and a target, so each event needs a free function
// that casts the target back. The cast is unchecked: these four may be subscribed only with a
// SwipeThrowControls as target.
void TouchBeganThunk(System::Object* target, PixToolkit::PixUITouch touch)
{
    static_cast<SwipeThrowControls*>(target)->OnTouchBegan(touch);
}
void TouchMovedThunk(System::Object* target, PixToolkit::PixUITouch touch)
{
    static_cast<SwipeThrowControls*>(target)->OnTouchMoved(touch);
}
void TouchEndedThunk(System::Object* target, PixToolkit::PixUITouch touch)
{
    static_cast<SwipeThrowControls*>(target)->OnTouchEnded(touch);
}
void SteppedThunk(System::Object* target, bool sneaking)
{
    static_cast<SwipeThrowControls*>(target)->OnPlayerStepped(sneaking);
}

// Maps a screen point through the rig's camera as it stands now and drops the depth, leaving a
// point on the 2D plane.
Vector2 WorldPoint(CorvaEngine::Component* rig, Vector2 screen)
{
    return Vector2(RigCamera(rig)->ScreenToWorldPoint(Vector3(screen.x, screen.y, 0.0f)));
}
} // namespace

void PlayerTouchControls::Tick()
{
    // Tick is called by the player and not by the engine, so a disabled component has to be turned
    // away here.
    if (!get_enabled())
        return;
    if (CorvaEngine::Input::GetMouseButtonDown(0))
    {
        pressed = true;
        pressTime = CorvaEngine::Time::get_time();
    }
    // Down is handled before this test, so a new press steers in the same frame. Testing pressed
    // as well ignores a button that is still down after a UI event has ended the press.
    if (CorvaEngine::Input::GetMouseButton(0) && pressed)
        SteerTowards(RigCamera(cameraRig.operator->())->ScreenToWorldPoint(CorvaEngine::Input::get_mousePosition()));
    if (CorvaEngine::Input::GetMouseButtonUp(0) && pressed)
        Release();
}

void PlayerTouchControls::Press()
{
    pressed = true;
    pressTime = CorvaEngine::Time::get_time();
}

void PlayerTouchControls::SteerTowards(Vector3 worldPoint)
{
    PlayerController* controlled = player.operator->();
    // A fresh press sneaks, a held one walks.
    controlled->sneaking = CorvaEngine::Time::get_time() - pressTime < sneakPressTime;
    // The gait above is set before this return on purpose: a press that holds a shout, or one with
    // steering blocked, still switches from sneaking to walking once sneakPressTime has passed.
    if (controlled->holding || controlled->blockTouchSteering)
        return;
    // The direction runs from this component's own transform to the held point and is normalised,
    // so the distance of the pointer does not affect it.
    const Vector2 from = Vector2(get_transform()->get_position());
    controlled->moveDirection = (Vector2(worldPoint) - from).get_normalized();
    controlled->moving = true;
}

void PlayerTouchControls::Release()
{
    pressed = false;
    PlayerController* controlled = player.operator->();
    // The bonus shrinks linearly with the length of the press: released after 0.1 s it is (1 - 0.1
    // / 0.3) * 0.1, about 0.067, and from 0.3 s on it is zero. The sneaking flag tested is the one
    // left by the last steering frame.
    if (controlled->sneaking)
        controlled->stepTimer +=
            (1.0f - CorvaEngine::Mathf::Clamp01((CorvaEngine::Time::get_time() - pressTime) / kTapTime)) *
            kTapStepAdvance;
}

void PlayerTouchControls::Subscribe(bool add)
{
    PixToolkit::PixUIItem* item = uiItem.operator->();
    // Both the add and the remove call build new delegates, so removal depends on handlers
    // matching by target and function, not by identity. Use the same thunks on both paths.
    PixToolkit::PixUIEventHandler* press = PixToolkit::PixUIEventHandler::New(this, &PressThunk);
    PixToolkit::PixUIEventHandler* release = PixToolkit::PixUIEventHandler::New(this, &ReleaseThunk);
    if (add)
    {
        item->add_OnDown(press);
        item->add_OnUp(release);
        item->add_OnClick(release);
    }
    else
    {
        item->remove_OnDown(press);
        item->remove_OnUp(release);
        item->remove_OnClick(release);
    }
}

void PlayerTouchControls::OnEnable()
{
    Subscribe(true);
}

void PlayerTouchControls::OnDisable()
{
    Subscribe(false);
}

void PlayerGamepadControls::Tick()
{
    if (!get_enabled())
        return;
    GamepadKit::GamepadDevice* device = GamepadKit::GamepadManager::get_ActiveDevice();
    PlayerController* controlled = player.operator->();
    const float now = CorvaEngine::Time::get_time();
    // This may end slightly below zero. A throw adds to the remainder, so -0.006 becomes 0.494
    // with the default throwCooldown.
    if (cooldown > 0.0f)
        cooldown -= CorvaEngine::Time::get_deltaTime();

    const Vector2 stick = device->get_Direction()->get_Vector();
    // Steering pauses during a shout hold and while a throw cools down. In those frames the
    // movement fields keep their last values.
    if ((stick.x != 0.0f || stick.y != 0.0f) && !controlled->holding && cooldown <= 0.0f)
    {
        // The stick is read in the camera's axes and turned into world axes, so up on the stick
        // stays up on screen if the camera is rotated. Normalising after the depth is dropped
        // makes a slight tilt steer like a full one.
        CorvaEngine::Transform* view = RigCamera(cameraRig.operator->())->get_transform();
        controlled->moveDirection = Vector2(view->TransformDirection(Vector3(stick.x, stick.y, 0.0f))).get_normalized();
        controlled->moving = true;
        controlled->sneaking = device->GetControl(ControlType::Action3)->get_IsPressed();
        controlled->speedFactor = controlled->sneaking ? gamepadSneakSpeed : 1.0f;
    }

    // The shout is handled above the cooldown return, so a press or release just after a throw is
    // not lost. Press comes before release, so if one tick reports both, the hold starts before it
    // is let go.
    GamepadKit::GamepadControl* shout = device->GetControl(ControlType::Action1);
    if (shout->get_WasPressed() && !controlled->shoutLocked)
    {
        controlled->holding = true;
        controlled->holdStartTime = now;
    }
    if (shout->get_WasReleased())
        controlled->ReleaseHold();
    // Below this point is throwing only. The aim stick is not looked at during the cooldown, so
    // its return to the centre re-arms it only if seen in a later tick.
    if (cooldown > 0.0f)
        return;

    Vector2 aim(0.0f, 0.0f);
    bool fire = false;
    if (device->GetControl(ControlType::Action4)->get_WasPressed())
    {
        // The button throws along the player's current angle, taken in radians, as a unit vector.
        aim = Vector2(CorvaEngine::Mathf::Cos(controlled->angle), CorvaEngine::Mathf::Sin(controlled->angle));
        fire = true;
    }
    const Vector2 flick = device->get_RightStick()->get_Vector();
    if (flick.get_sqrMagnitude() >= kAimFireSquared && !aimFlicked)
    {
        // A flick in the same tick as the button replaces the button's aim, and the two together
        // still make one throw.
        aim = flick;
        aimFlicked = true;
        fire = true;
    }
    else if (flick.get_sqrMagnitude() < kAimRearmSquared)
        aimFlicked = false;
    // Only a throw that succeeds starts the cooldown; with no stones left, steering goes on
    // without a pause.
    if (fire && controlled->Throw(aim))
        cooldown += throwCooldown;
}

// Sets the gait and its speed factor together, as Tick does. The next tick that steers overwrites
// both from Action3.
void PlayerGamepadControls::SetSneak(bool sneak)
{
    PlayerController* controlled = player.operator->();
    controlled->sneaking = sneak;
    controlled->speedFactor = sneak ? gamepadSneakSpeed : 1.0f;
}

void SwipeThrowControls::Subscribe(bool add)
{
    // Unhooking asks only for a manager that already exists. If there is none the touch events are
    // skipped, but the Stepped handler below is still removed from the player.
    PixToolkit::PixUIManager* manager =
        add ? PixToolkit::PixUIManager::get_Instance() : PixToolkit::PixUIManager::get_InstanceIfExists();
    if (manager != nullptr)
    {
        auto* began = PixToolkit::PixUITouchEventHandler::New(this, &TouchBeganThunk);
        auto* moved = PixToolkit::PixUITouchEventHandler::New(this, &TouchMovedThunk);
        auto* ended = PixToolkit::PixUITouchEventHandler::New(this, &TouchEndedThunk);
        if (add)
        {
            manager->add_OnTouchBegan(began);
            manager->add_OnTouchMoved(moved);
            manager->add_OnTouchEnded(ended);
        }
        else
        {
            manager->remove_OnTouchBegan(began);
            manager->remove_OnTouchMoved(moved);
            manager->remove_OnTouchEnded(ended);
        }
    }
    PlayerSteppedHandler* stepped = PlayerSteppedHandler::New(this, &SteppedThunk);
    if (add)
        player->add_Stepped(stepped);
    else
        player->remove_Stepped(stepped);
}

void SwipeThrowControls::OnEnable()
{
    Subscribe(true);
}

void SwipeThrowControls::OnDisable()
{
    Subscribe(false);
    // Once unhooked, the end of a running touch never arrives. Left set, touching would make
    // OnTouchBegan refuse new touches after the component is enabled again.
    touching = false;
}

void SwipeThrowControls::Update()
{
    // Heat drains by one unit per second and stops at zero.
    heat = std::max(0.0f, heat - CorvaEngine::Time::get_deltaTime());
}

// Remembers that a walking step fell within the touch, which OnTouchEnded uses to tell a long
// steering press from a slow swipe. Sneaking steps do not count.
void SwipeThrowControls::OnPlayerStepped(bool sneaking)
{
    if (!sneaking)
        walkedDuringTouch = true;
}

// Entries stay in the list after their touch ends and are reused by finger id, so a result may be
// inactive; callers check active or reset the entry.
TrackedTouch* SwipeThrowControls::Find(int32_t fingerId) const
{
    for (int32_t i = 0; i < touches->Count(); ++i)
        if ((*touches)[i]->fingerId == fingerId)
            return (*touches)[i];
    return nullptr;
}

void SwipeThrowControls::OnTouchBegan(PixToolkit::PixUITouch touch)
{
    PlayerController* controlled = player.operator->();
    // While touching is set, a further finger is ignored, so it gets no active entry and its own
    // move and end cannot throw.
    if (!controlled->get_enabled() || !controlled->inputEnabled || touching)
        return;
    TrackedTouch* entry = Find(touch.fingerId);
    if (entry == nullptr)
    {
        entry = static_cast<TrackedTouch*>(TrackedTouch::StaticClass()->New());
        entry->fingerId = touch.fingerId;
        touches->Add(entry);
    }
    // A reused entry still holds its previous touch, so each field is reset here.
    entry->startPosition = touch.position;
    entry->position = touch.position;
    entry->delta = Vector2(0.0f, 0.0f);
    entry->startTime = CorvaEngine::Time::get_time();
    entry->active = true;
    walkedDuringTouch = false;
    touching = true;
}

void SwipeThrowControls::OnTouchMoved(PixToolkit::PixUITouch touch)
{
    PlayerController* controlled = player.operator->();
    if (!controlled->get_enabled() || !controlled->inputEnabled)
        return;
    TrackedTouch* entry = Find(touch.fingerId);
    if (entry == nullptr || !entry->active)
        return;
    entry->position = touch.position;
    entry->delta = touch.deltaPosition;
}

void SwipeThrowControls::OnTouchEnded(PixToolkit::PixUITouch touch)
{
    // inputEnabled is not asked here, unlike in the other two touch handlers, so touching is
    // cleared even if input was switched off during the swipe.
    if (!player->get_enabled())
        return;
    touching = false;
    TrackedTouch* entry = Find(touch.fingerId);
    if (entry == nullptr || !entry->active)
        return;
    // Both ends are converted at release with the same camera state, so a camera that moved during
    // the touch does not add to the swipe's length.
    const Vector2 start = WorldPoint(cameraRig.operator->(), entry->startPosition);
    const Vector2 end = WorldPoint(cameraRig.operator->(), touch.position);
    const Vector2 swipe = end - start;
    // Compares squares to avoid a root. A swipe of exactly minSwipe world units is still too
    // short.
    const bool tooShort = swipe.get_sqrMagnitude() <= minSwipe * minSwipe;
    // Time counts only if the player walked: with the defaults, a 1.2 s swipe made while standing
    // or sneaking throws, but one with a walking step in it does not.
    const bool tooSlow = walkedDuringTouch && CorvaEngine::Time::get_time() - entry->startTime >= maxSwipeTime;
    if (!tooShort && !tooSlow)
        TryThrow(swipe.get_normalized());
    entry->active = false;
}

void SwipeThrowControls::TryThrow(Vector2 direction)
{
    // With the defaults, three quick throws pass at heat 0, 1 and 2 and leave it at 3. The fourth
    // must wait a little over half a second, until heat is below 2.5.
    if (heat >= maxHeat)
        return;
    player->Throw(direction);
    heat += heatPerThrow;
}

void PlayerTouchControls::Register(Nakri::ImageBuilder& image)
{
    // Marks run-time state as private and not serialized, which sets it apart from the references
    // and tuning values registered without it.
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<PlayerTouchControls>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("player", &PlayerTouchControls::player)
        .Field("cameraRig", &PlayerTouchControls::cameraRig)
        .Field("uiItem", &PlayerTouchControls::uiItem)
        .Field("sneakPressTime", &PlayerTouchControls::sneakPressTime)
        .Field("pressed", &PlayerTouchControls::pressed, kHidden)
        .Field("pressTime", &PlayerTouchControls::pressTime, kHidden)
        .Method<&PlayerTouchControls::Tick>("Tick")
        .Method<&PlayerTouchControls::Press>("Press")
        .Method<&PlayerTouchControls::SteerTowards>("SteerTowards")
        .Method<&PlayerTouchControls::Release>("Release")
        .Method<&PlayerTouchControls::OnEnable>("OnEnable", Nakri::kMethodPrivate)
        .Method<&PlayerTouchControls::OnDisable>("OnDisable", Nakri::kMethodPrivate);
}

void PlayerGamepadControls::Register(Nakri::ImageBuilder& image)
{
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<PlayerGamepadControls>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("player", &PlayerGamepadControls::player)
        .Field("cameraRig", &PlayerGamepadControls::cameraRig)
        .Field("throwCooldown", &PlayerGamepadControls::throwCooldown)
        .Field("cooldown", &PlayerGamepadControls::cooldown, kHidden)
        .Field("aimFlicked", &PlayerGamepadControls::aimFlicked, kHidden)
        .Field("gamepadSneakSpeed", &PlayerGamepadControls::gamepadSneakSpeed)
        .Method<&PlayerGamepadControls::Tick>("Tick")
        .Method<&PlayerGamepadControls::SetSneak>("SetSneak");
}

void TrackedTouch::Register(Nakri::ImageBuilder& image)
{
    image.Class<TrackedTouch>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("fingerId", &TrackedTouch::fingerId)
        .Field("startTime", &TrackedTouch::startTime)
        .Field("startPosition", &TrackedTouch::startPosition)
        .Field("position", &TrackedTouch::position)
        .Field("delta", &TrackedTouch::delta)
        .Field("active", &TrackedTouch::active);
}

void SwipeThrowControls::Register(Nakri::ImageBuilder& image)
{
    // The touch list, heat and touch flags are state of the running game, so they get the hidden
    // flags too.
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<SwipeThrowControls>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("cameraRig", &SwipeThrowControls::cameraRig)
        .Field("touches", &SwipeThrowControls::touches, kHidden)
        .Field("player", &SwipeThrowControls::player)
        .Field("minSwipe", &SwipeThrowControls::minSwipe)
        .Field("maxSwipeTime", &SwipeThrowControls::maxSwipeTime)
        .Field("heatPerThrow", &SwipeThrowControls::heatPerThrow)
        .Field("maxHeat", &SwipeThrowControls::maxHeat)
        .Field("heat", &SwipeThrowControls::heat, kHidden)
        .Field("walkedDuringTouch", &SwipeThrowControls::walkedDuringTouch, kHidden)
        .Field("touching", &SwipeThrowControls::touching, kHidden)
        .Method<&SwipeThrowControls::OnEnable>("OnEnable", Nakri::kMethodPrivate)
        .Method<&SwipeThrowControls::OnDisable>("OnDisable", Nakri::kMethodPrivate)
        .Method<&SwipeThrowControls::Update>("Update", Nakri::kMethodPrivate)
        .Method<&SwipeThrowControls::OnTouchBegan>("OnTouchBegan")
        .Method<&SwipeThrowControls::OnTouchMoved>("OnTouchMoved")
        .Method<&SwipeThrowControls::OnTouchEnded>("OnTouchEnded")
        .Method<&SwipeThrowControls::OnPlayerStepped>("OnPlayerStepped")
        .Method<&SwipeThrowControls::ResetHeat>("ResetHeat")
        .Method<&SwipeThrowControls::CancelTouch>("CancelTouch");
}
} // namespace Game
