/*
 * Defines the touch record, the callback types and the touchable element that a pointer-driven
 * interface is built from. Touches travel by value as PixUITouch, and an item holds one beside its
 * pressed and hovered flags. Listeners hook onto an item through its delegate fields, which the
 * add and remove pairs edit by way of PixUISubscribe, while the message names and messageTarget
 * serve listeners reached by name. Items link upwards through parentItem, and a press can carry
 * the child it came from.
 */
#pragma once

#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
// Declared early because PixUIItemEventHandler names the class in its function signature before
// the class is defined.
class PixUIItem;

// A touch as the UI sees it: the engine's, or one emulated from the mouse.
struct PixUITouch
{
    // Phases are plain integers rather than an enum, so the constructor from an engine touch can
    // copy its phase unchanged. These numbers therefore have to agree with the engine's own.
    static constexpr int32_t kBegan = 0;
    static constexpr int32_t kMoved = 1;
    static constexpr int32_t kStationary = 2;
    static constexpr int32_t kEnded = 3;
    static constexpr int32_t kCancelled = 4;
    static constexpr int32_t MouseFingerId = 9999;

    // A default touch has phase 0, which equals kBegan, and finger 0. It reads as a touch that has
    // just begun, so the phase alone can't tell whether a touch was ever stored.
    int32_t phase = 0;
    int32_t fingerId = 0;
    CorvaEngine::Vector2 position;
    CorvaEngine::Vector2 deltaPosition;
    float deltaTime = 0.0f;

    PixUITouch() = default;
    PixUITouch(int32_t phase_, int32_t fingerId_, CorvaEngine::Vector2 position_, CorvaEngine::Vector2 deltaPosition_,
               float deltaTime_)
        : phase(phase_), fingerId(fingerId_), position(position_), deltaPosition(deltaPosition_), deltaTime(deltaTime_)
    {
    }
    // The engine's phase, finger and position; no delta.
    explicit PixUITouch(const CorvaEngine::Touch& touch)
        : phase(touch.phase), fingerId(touch.fingerId), position(touch.position)
    {
    }

    // Positions and deltas are returned by value; changing the result leaves the touch as it was,
    // so edits have to go through the setters.
    int32_t get_phase() const { return phase; }
    void set_phase(int32_t value) { phase = value; }
    int32_t get_fingerId() const { return fingerId; }
    void set_fingerId(int32_t value) { fingerId = value; }
    CorvaEngine::Vector2 get_position() const { return position; }
    void set_position(CorvaEngine::Vector2 value) { position = value; }
    CorvaEngine::Vector2 get_deltaPosition() const { return deltaPosition; }
    void set_deltaPosition(CorvaEngine::Vector2 value) { deltaPosition = value; }
    float get_deltaTime() const { return deltaTime; }
    void set_deltaTime(float value) { deltaTime = value; }

    static void Register(Nakri::ImageBuilder& image);
};

// The UI's callbacks: none, an item, a touch or a number passed.
class PixUIEventHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixUIEventHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target);
    // The function is a plain pointer that receives the target as its first argument. A capturing
    // lambda won't convert to it, so any state the callback needs has to be reached through the
    // target.
    static PixUIEventHandler* New(System::Object* target, Function function);
    void Invoke() const;
};

class PixUIItemEventHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixUIItemEventHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PixUIItem* item);
    // The item arrives as an argument, so one function can serve many items and still tell which
    // one raised the event.
    static PixUIItemEventHandler* New(System::Object* target, Function function);
    void Invoke(PixUIItem* item) const;
};

class PixUITouchEventHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixUITouchEventHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PixUITouch touch);
    // The touch is passed by value, so a handler that alters its parameter doesn't change the
    // caller's touch.
    static PixUITouchEventHandler* New(System::Object* target, Function function);
    void Invoke(PixUITouch touch) const;
};

class PixUIFloatEventHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixUIFloatEventHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, float value);
    static PixUIFloatEventHandler* New(System::Object* target, Function function);
    void Invoke(float value) const;
};

// Adds to or removes from a multicast field; invoking the field then calls
// the list as it was, whatever the handlers change meanwhile.
template <class Handler> void PixUISubscribe(Handler*& field, Handler* handler, bool add)
{
    // Combine and Remove return a list instead of editing the one given, so the result has to be
    // stored back in the field. From an empty field, adding A and then B gives A, B; removing A
    // leaves B, and removing B leaves null. A null field thus means no subscribers and must be
    // tested before Invoke. A handler added twice needs two removals.
    field = static_cast<Handler*>(add ? System::MulticastDelegate::Combine(field, handler)
                                      : System::MulticastDelegate::Remove(field, handler));
}

// The touchable element of the UI: turns the manager's press, touch,
// release, exit and hover calls into callbacks and named messages, and
// forwards its touches to the item above it.
class PixUIItem : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIItem, CorvaEngine::MonoBehaviour)

public:
    // Selects the event for Fire and Simulate. Each kind has a plain delegate, a delegate that
    // passes the item, and a message name below. Hovering has the two delegates but no kind and no
    // message name.
    enum Kind
    {
        kDown,
        kUp,
        kClick,
        kRelease,
    };

    bool get_IsPressed() const { return isPressed; }
    // Hands out a copy, so callers can't change the item's stored touch through it.
    PixUITouch get_Touch() const { return touch; }
    PixUIItem* get_ParentItem() const;
    bool get_HasParentItem() const { return hasParentItem; }
    // This flag is independent of parentItem: setting it doesn't look for a parent, and setting or
    // clearing the parent link below doesn't update it.
    void set_HasParentItem(bool value) { hasParentItem = value; }

    // A null fromChild marks a press that starts at this item instead of coming up from an item
    // below it.
    bool Press(PixUITouch pressed) { return Press(pressed, nullptr); }
    bool Press(PixUITouch pressed, PixUIItem* fromChild);
    void UpdateTouch(PixUITouch latest);
    void Release();
    void Exit();
    void SetCurrentOverItem(PixUIItem* overItem);
    bool IsAncestorOf(PixUIItem* item);
    bool HoverOver(PixUIItem* previousHoverItem);
    void HoverOut(PixUIItem* newHoverItem);
    void SimulateClick();
    void SimulateDown(bool playSound);
    void SimulateUp(bool playSound);
    PixUIItem* FindParentItem();
    // Replaces the link with the result of a new search, including a link that SetParentItem put
    // there by hand.
    void RefreshParentItem() { parentItem = FindParentItem(); }
    void SetParentItem(PixUIItem* item) { parentItem = item; }
    void ClearParentItem() { parentItem = nullptr; }

    // Each add and remove pair passes its own field by reference, and the flag alone decides the
    // direction. Passing a null handler leaves the list unchanged.
    void add_OnDown(PixUIEventHandler* h) { PixUISubscribe(OnDown, h, true); }
    void remove_OnDown(PixUIEventHandler* h) { PixUISubscribe(OnDown, h, false); }
    void add_OnUp(PixUIEventHandler* h) { PixUISubscribe(OnUp, h, true); }
    void remove_OnUp(PixUIEventHandler* h) { PixUISubscribe(OnUp, h, false); }
    void add_OnClick(PixUIEventHandler* h) { PixUISubscribe(OnClick, h, true); }
    void remove_OnClick(PixUIEventHandler* h) { PixUISubscribe(OnClick, h, false); }
    void add_OnRelease(PixUIEventHandler* h) { PixUISubscribe(OnRelease, h, true); }
    void remove_OnRelease(PixUIEventHandler* h) { PixUISubscribe(OnRelease, h, false); }
    void add_OnHoverOver(PixUIEventHandler* h) { PixUISubscribe(OnHoverOver, h, true); }
    void remove_OnHoverOver(PixUIEventHandler* h) { PixUISubscribe(OnHoverOver, h, false); }
    void add_OnHoverOut(PixUIEventHandler* h) { PixUISubscribe(OnHoverOut, h, true); }
    void remove_OnHoverOut(PixUIEventHandler* h) { PixUISubscribe(OnHoverOut, h, false); }
    void add_OnDownUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnDownUIItem, h, true); }
    void remove_OnDownUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnDownUIItem, h, false); }
    void add_OnUpUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnUpUIItem, h, true); }
    void remove_OnUpUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnUpUIItem, h, false); }
    void add_OnClickUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnClickUIItem, h, true); }
    void remove_OnClickUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnClickUIItem, h, false); }
    void add_OnReleaseUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnReleaseUIItem, h, true); }
    void remove_OnReleaseUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnReleaseUIItem, h, false); }
    void add_OnHoverOverUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnHoverOverUIItem, h, true); }
    void remove_OnHoverOverUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnHoverOverUIItem, h, false); }
    void add_OnHoverOutUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnHoverOutUIItem, h, true); }
    void remove_OnHoverOutUIItem(PixUIItemEventHandler* h) { PixUISubscribe(OnHoverOutUIItem, h, false); }

    void Awake();
    void Start();

    static void Register(Nakri::ImageBuilder& image);

    // Null until the first subscriber arrives, and null again after the last one is removed.
    PixUIEventHandler* OnDown = nullptr;
    PixUIEventHandler* OnUp = nullptr;
    PixUIEventHandler* OnClick = nullptr;
    PixUIEventHandler* OnRelease = nullptr;
    PixUIEventHandler* OnHoverOver = nullptr;
    PixUIEventHandler* OnHoverOut = nullptr;
    PixUIItemEventHandler* OnDownUIItem = nullptr;
    PixUIItemEventHandler* OnUpUIItem = nullptr;
    PixUIItemEventHandler* OnClickUIItem = nullptr;
    PixUIItemEventHandler* OnReleaseUIItem = nullptr;
    PixUIItemEventHandler* OnHoverOverUIItem = nullptr;
    PixUIItemEventHandler* OnHoverOutUIItem = nullptr;
    CorvaEngine::Ref<CorvaEngine::GameObject> messageTarget;
    System::String* downMessageName = nullptr;
    System::String* upMessageName = nullptr;
    System::String* clickMessageName = nullptr;
    System::String* releaseMessageName = nullptr;
    bool hasParentItem = false;
    bool acceptChildPresses = false;
    bool hoverEnabled = false;
    Nakri::Array<CorvaEngine::Object*>* editorData = nullptr;
    Nakri::Array<CorvaEngine::Object*>* editorTargets = nullptr;
    // Run-time state, starting as neither pressed nor hovered. Use isPressed to tell whether a
    // press is active, since the touch below has a valid-looking phase even before the first
    // press.
    bool isPressed = false;
    bool isHovered = false;
    PixUITouch touch;
    CorvaEngine::Ref<PixUIItem> parentItem;

private:
    void Fire(Kind kind);
    void SendItemMessage(System::String* name);
    void Simulate(Kind kind, bool playSound);
};
} // namespace PixToolkit

NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixUITouch);
