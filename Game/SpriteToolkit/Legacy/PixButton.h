#pragma once

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
class PixButton;

class PixButtonHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixButtonHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PixButton* button);
    static PixButtonHandler* New(System::Object* target, Function function);
    void Invoke(PixButton* button) const;
};

// The toolkit's older button: a press on its own collider through a camera
// ray starts a coroutine that follows that finger or the mouse, swapping
// sprites, playing sounds and scaling the button while it is held. Its
// tween and its pressed wait run on real time.
class PixButton : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixButton, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t kMouseFinger = -1;

    void add_ButtonPressedEvent(PixButtonHandler* h) { Subscribe(ButtonPressedEvent, h, true); }
    void remove_ButtonPressedEvent(PixButtonHandler* h) { Subscribe(ButtonPressedEvent, h, false); }
    void add_ButtonAutoFireEvent(PixButtonHandler* h) { Subscribe(ButtonAutoFireEvent, h, true); }
    void remove_ButtonAutoFireEvent(PixButtonHandler* h) { Subscribe(ButtonAutoFireEvent, h, false); }
    void add_ButtonDownEvent(PixButtonHandler* h) { Subscribe(ButtonDownEvent, h, true); }
    void remove_ButtonDownEvent(PixButtonHandler* h) { Subscribe(ButtonDownEvent, h, false); }
    void add_ButtonUpEvent(PixButtonHandler* h) { Subscribe(ButtonUpEvent, h, true); }
    void remove_ButtonUpEvent(PixButtonHandler* h) { Subscribe(ButtonUpEvent, h, false); }

    void UpdateSpriteIds();
    void PlaySound(CorvaEngine::AudioClip* clip);

    // Messages: start-up, press detection, and the enable that resets the
    // press state.
    void Start();
    void Update();
    void OnEnable() { buttonDown = false; }

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Camera> viewCamera;
    System::String* buttonDownSprite = DefaultDownSprite();
    System::String* buttonUpSprite = DefaultUpSprite();
    System::String* buttonPressedSprite = DefaultUpSprite();
    int32_t buttonDownSpriteId = -1;
    int32_t buttonUpSpriteId = -1;
    int32_t buttonPressedSpriteId = -1;
    CorvaEngine::Ref<CorvaEngine::AudioClip> buttonDownSound;
    CorvaEngine::Ref<CorvaEngine::AudioClip> buttonUpSound;
    CorvaEngine::Ref<CorvaEngine::AudioClip> buttonPressedSound;
    CorvaEngine::Ref<CorvaEngine::GameObject> targetObject;
    System::String* messageName = System::String::New("");
    PixButtonHandler* ButtonPressedEvent = nullptr;
    PixButtonHandler* ButtonAutoFireEvent = nullptr;
    PixButtonHandler* ButtonDownEvent = nullptr;
    PixButtonHandler* ButtonUpEvent = nullptr;
    CorvaEngine::Ref<PixBaseSprite> sprite;
    bool buttonDown = false;
    float targetScale = 1.1f;
    float scaleTime = 0.05f;
    float pressedWaitTime = 0.3f;

private:
    static System::String* DefaultDownSprite();
    static System::String* DefaultUpSprite();
    static void Subscribe(PixButtonHandler*& field, PixButtonHandler* handler, bool add);
    void Raise(PixButtonHandler* handlers);
    void ShowSprite(int32_t id);
    // The press test: this collider hit at h along the ray and nothing in
    // front of it.
    bool PressedAt(CorvaEngine::Vector3 screen);
    void DownEffects();
    Nakri::ScriptCoroutine ButtonPress(int32_t finger);
    Nakri::ScriptCoroutine ScaleTween(float from, float to);

    CorvaEngine::Vector3 defaultScale;
    // No camera was found at start-up: logged once, the button does nothing.
    bool inert = false;
};
} // namespace PixToolkit
