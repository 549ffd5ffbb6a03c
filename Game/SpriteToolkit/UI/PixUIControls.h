#pragma once

#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

namespace PixToolkit
{
class PixUIHoverItem;

// The common base of the controls that react to one UI item.
class PixUIBaseItemControl : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIBaseItemControl, CorvaEngine::MonoBehaviour)

public:
    CorvaEngine::GameObject* get_MessageTarget();
    void set_MessageTarget(CorvaEngine::GameObject* value);
    // The object must exist.
    static void SetObjectActive(CorvaEngine::GameObject* gameObject, bool state);
    static void SetObjectActiveIfPresent(CorvaEngine::GameObject* gameObject, bool state);
    // Unlike the item's own messages, this one wants a receiver.
    void SendNamedMessage(System::String* name, System::Object* argument);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixUIItem> uiItem;
};

// Moves its object with the touch that presses its item, keeping the grab
// point, until that touch ends.
class PixUIDragItem : public PixUIBaseItemControl
{
    NAKRI_CLASS(PixUIDragItem, PixUIBaseItemControl)

public:
    void OnEnable();
    void OnDisable();
    void ItemDown();
    void ItemRelease();
    void UpdatePosition();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector3 dragOffset;
    bool isDragging = false;

private:
    // False when no UI camera shows the object: the move is skipped.
    bool TargetPosition(CorvaEngine::Vector3* target);
    PixUIEventHandler* DownHandler();
    PixUIEventHandler* ReleaseHandler();
    PixUIEventHandler* UpdateHandler();

    PixUIEventHandler* downHandler = nullptr;
    PixUIEventHandler* releaseHandler = nullptr;
    PixUIEventHandler* updateHandler = nullptr;
};

class PixUIHoverItemEventHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixUIHoverItemEventHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PixUIHoverItem* item);
    static PixUIHoverItemEventHandler* New(System::Object* target, Function function);
    void Invoke(PixUIHoverItem* item) const;
};

// Shows one of two objects as the mouse hovers over its item or not.
class PixUIHoverItem : public PixUIBaseItemControl
{
    NAKRI_CLASS(PixUIHoverItem, PixUIBaseItemControl)

public:
    bool get_IsOver() const { return isOver; }
    void set_IsOver(bool value);
    void add_OnToggleHover(PixUIHoverItemEventHandler* h) { PixUISubscribe(OnToggleHover, h, true); }
    void remove_OnToggleHover(PixUIHoverItemEventHandler* h) { PixUISubscribe(OnToggleHover, h, false); }

    void Start() { ApplyState(); }
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::GameObject> outStateObject;
    CorvaEngine::Ref<CorvaEngine::GameObject> overStateObject;
    bool isOver = false;
    PixUIHoverItemEventHandler* OnToggleHover = nullptr;
    System::String* hoverMessageName = nullptr;

private:
    void ApplyState();
    PixUIEventHandler* overHandler = nullptr;
    PixUIEventHandler* outHandler = nullptr;
};

// Where the sound item's clips go; the game's audio manager unless another
// one is installed.
class PixUISoundOutput
{
public:
    virtual ~PixUISoundOutput() = default;
    virtual void PlayClip(CorvaEngine::AudioClip* clip, float volume) = 0;
};

// Plays a sound for each of its item's four press events.
class PixUISoundItem : public PixUIBaseItemControl
{
    NAKRI_CLASS(PixUISoundItem, PixUIBaseItemControl)

public:
    // Null goes back to the game's audio manager.
    static void SetSoundOutput(PixUISoundOutput* output);
    static void PlayNow(CorvaEngine::AudioClip* clip);

    void ButtonDown() { PlaySound(downButtonSound.Get()); }
    void ButtonUp() { PlaySound(upButtonSound.Get()); }
    void ButtonClick() { PlaySound(clickButtonSound.Get()); }
    void ButtonRelease() { PlaySound(releaseButtonSound.Get()); }
    void PlaySound(CorvaEngine::AudioClip* clip);

    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::AudioClip> downButtonSound;
    CorvaEngine::Ref<CorvaEngine::AudioClip> upButtonSound;
    CorvaEngine::Ref<CorvaEngine::AudioClip> clickButtonSound;
    CorvaEngine::Ref<CorvaEngine::AudioClip> releaseButtonSound;
    float playDelay = 0.0f;

private:
    Nakri::ScriptCoroutine DelayedPlay(CorvaEngine::AudioClip* clip);

    // What the last enable subscribed, and on which item: the disable
    // removes exactly that, whatever the clips are by then.
    CorvaEngine::Ref<PixUIItem> subscribedItem;
    PixUIEventHandler* downSubscription = nullptr;
    PixUIEventHandler* upSubscription = nullptr;
    PixUIEventHandler* clickSubscription = nullptr;
    PixUIEventHandler* releaseSubscription = nullptr;
};
} // namespace PixToolkit
