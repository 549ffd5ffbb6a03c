#pragma once

// The player's input components: touch steering toward the held point with
// the sneak-then-walk rule, gamepad steering with the shout, sneak and
// throw buttons, and swipe throws. The player ticks the touch and gamepad
// controls from its own update; the swipe controls follow the toolkit UI
// manager's touch notifications.

#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace CorvaEngine
{
class Camera;
}

namespace Game
{
class PlayerController;

class PlayerTouchControls : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PlayerTouchControls, CorvaEngine::MonoBehaviour)

public:
    void Tick();
    void Press();
    void SteerTowards(CorvaEngine::Vector3 worldPoint);
    void Release();
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PlayerController> player;
    CorvaEngine::Ref<CorvaEngine::Component> cameraRig;
    CorvaEngine::Ref<PixToolkit::PixUIItem> uiItem;
    float sneakPressTime = 0.5f;
    bool pressed = false;
    float pressTime = 0.0f;

private:
    void Subscribe(bool add);
};

class PlayerGamepadControls : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PlayerGamepadControls, CorvaEngine::MonoBehaviour)

public:
    void Tick();
    void SetSneak(bool sneak);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PlayerController> player;
    CorvaEngine::Ref<CorvaEngine::Component> cameraRig;
    float throwCooldown = 0.5f;
    float cooldown = 0.0f;
    bool aimFlicked = false;
    float gamepadSneakSpeed = 0.4f;
};

// One finger the swipe controls have seen.
class TrackedTouch : public System::Object
{
    NAKRI_CLASS(TrackedTouch, System::Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    int32_t fingerId = 0;
    float startTime = 0.0f;
    CorvaEngine::Vector2 startPosition;
    CorvaEngine::Vector2 position;
    CorvaEngine::Vector2 delta;
    bool active = false;
};

class SwipeThrowControls : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SwipeThrowControls, CorvaEngine::MonoBehaviour)

public:
    using TouchList = System::Collections::Generic::List<TrackedTouch*>;

    void OnEnable();
    void OnDisable();
    void Update();
    void OnTouchBegan(PixToolkit::PixUITouch touch);
    void OnTouchMoved(PixToolkit::PixUITouch touch);
    void OnTouchEnded(PixToolkit::PixUITouch touch);
    void OnPlayerStepped(bool sneaking);
    void ResetHeat() { heat = 0.0f; }
    void CancelTouch() { touching = false; }

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Component> cameraRig;
    TouchList* touches = TouchList::New();
    CorvaEngine::Ref<PlayerController> player;
    float minSwipe = 50.0f;
    float maxSwipeTime = 1.0f;
    float heatPerThrow = 1.0f;
    float maxHeat = 2.5f;
    float heat = 0.0f;
    bool walkedDuringTouch = false;
    bool touching = false;

private:
    TrackedTouch* Find(int32_t fingerId) const;
    void TryThrow(CorvaEngine::Vector2 direction);
    void Subscribe(bool add);
};

// The camera of a camera rig: the first on the rig's object or below it.
CorvaEngine::Camera* RigCamera(CorvaEngine::Component* rig);
} // namespace Game
