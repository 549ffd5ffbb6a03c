/*
 * Carries presses, releases and hovers from an item up through its parent items, telling each
 * level's listeners by callbacks and, for presses, a named message. A press enters at Press,
 * UpdateTouch keeps the stored touch current, and it ends in Release or, when the finger leaves,
 * in Exit by way of SetCurrentOverItem. isPressed and isHovered record what a level has been told,
 * so that these walks do not repeat a down or an over before its end. The walks end at an item
 * with no parent, so the chain must not form a loop.
 */
#include "Game/SpriteToolkit/UI/PixUIItem.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/UI/PixUIControls.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

// Flagged as free of references, so PixUITouch must not gain a field that holds a managed object
// while the flag stands. It sits ahead of the namespace below because a Nakri template cannot be
// specialized from inside PixToolkit.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixUITouch>::s_Class{
    Nakri::DescribeValueType<PixToolkit::PixUITouch>("", "PixUITouch", Nakri::kClassReferenceFree)};

namespace PixToolkit
{
constinit Nakri::ClassInfo PixUIEventHandler::s_Class{Nakri::DescribeClass<PixUIEventHandler>("", "PixUIEventHandler")};
constinit Nakri::ClassInfo PixUIItemEventHandler::s_Class{
    Nakri::DescribeClass<PixUIItemEventHandler>("", "PixUIItemEventHandler")};
constinit Nakri::ClassInfo PixUITouchEventHandler::s_Class{
    Nakri::DescribeClass<PixUITouchEventHandler>("", "PixUITouchEventHandler")};
constinit Nakri::ClassInfo PixUIFloatEventHandler::s_Class{
    Nakri::DescribeClass<PixUIFloatEventHandler>("", "PixUIFloatEventHandler")};
constinit Nakri::ClassInfo PixUIItem::s_Class{Nakri::DescribeClass<PixUIItem>("", "PixUIItem")};

using CorvaEngine::Object;

PixUIEventHandler* PixUIEventHandler::New(System::Object* target, Function function)
{
    // The function pointer loses its type here and Invoke casts it back to Function, so both must
    // use this class's own signature.
    return static_cast<PixUIEventHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixUIEventHandler::Invoke() const
{
    CorvaEngine::InvokeEachCall(
        *this, nullptr, [](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

PixUIItemEventHandler* PixUIItemEventHandler::New(System::Object* target, Function function)
{
    return static_cast<PixUIItemEventHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixUIItemEventHandler::Invoke(PixUIItem* item) const
{
    void* arguments[] = {&item};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, item); });
}

PixUITouchEventHandler* PixUITouchEventHandler::New(System::Object* target, Function function)
{
    return static_cast<PixUITouchEventHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixUITouchEventHandler::Invoke(PixUITouch touch) const
{
    void* arguments[] = {&touch};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, touch); });
}

PixUIFloatEventHandler* PixUIFloatEventHandler::New(System::Object* target, Function function)
{
    return static_cast<PixUIFloatEventHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixUIFloatEventHandler::Invoke(float value) const
{
    void* arguments[] = {&value};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, value); });
}

PixUIItem* PixUIItem::get_ParentItem() const
{
    return parentItem ? parentItem.Get() : nullptr;
}

void PixUIItem::SendItemMessage(System::String* name)
{
    if (messageTarget && System::String::LengthOf(name) > 0)
        messageTarget->SendMessage(name, this, CorvaEngine::SendMessageOptions::ReceiverOptional);
}

// Tells the plain callback first, then the one that passes the item, then the message target. It
// does not look at isPressed; Press, Release and Exit change that before they call, so a handler
// reads the new state.
void PixUIItem::Fire(Kind kind)
{
    // Each callback is read when it fires: a handler that subscribes another
    // one to the next kind is heard at once, as scripts expect.
    switch (kind)
    {
    case kDown:
        if (OnDown != nullptr)
            OnDown->Invoke();
        if (OnDownUIItem != nullptr)
            OnDownUIItem->Invoke(this);
        SendItemMessage(downMessageName);
        break;
    case kUp:
        if (OnUp != nullptr)
            OnUp->Invoke();
        if (OnUpUIItem != nullptr)
            OnUpUIItem->Invoke(this);
        SendItemMessage(upMessageName);
        break;
    case kClick:
        if (OnClick != nullptr)
            OnClick->Invoke();
        if (OnClickUIItem != nullptr)
            OnClickUIItem->Invoke(this);
        SendItemMessage(clickMessageName);
        break;
    case kRelease:
        if (OnRelease != nullptr)
            OnRelease->Invoke();
        if (OnReleaseUIItem != nullptr)
            OnReleaseUIItem->Invoke(this);
        SendItemMessage(releaseMessageName);
        break;
    }
}

// False means only that this item was already pressed. A disabled item, or one that refuses
// presses from children, still stores the touch, passes the press on and returns true without a
// down.
bool PixUIItem::Press(PixUITouch pressed, PixUIItem* fromChild)
{
    // A second finger stops here and leaves the first one's touch in place; the same test ends the
    // climb at a parent that is already pressed.
    if (isPressed)
        return false;
    touch = pressed;
    if ((fromChild == nullptr || acceptChildPresses) && get_enabled())
    {
        isPressed = true;
        Fire(kDown);
    }
    // Parents come after the item's own down, each with the level below as fromChild. If a panel
    // refuses child presses, its own parent is still asked and may fire.
    if (PixUIItem* parent = get_ParentItem())
        parent->Press(pressed, this);
    return true;
}

void PixUIItem::UpdateTouch(PixUITouch latest)
{
    for (PixUIItem* item = this; item != nullptr; item = item->get_ParentItem())
        item->touch = latest;
}

void PixUIItem::Release()
{
    for (PixUIItem* item = this; item != nullptr; item = item->get_ParentItem())
    {
        // A pressed level hears click, up, release in that order. One that Exit has already let
        // go, or that refused the press, hears only release.
        if (item->isPressed)
        {
            item->isPressed = false;
            item->Fire(kClick);
            item->Fire(kUp);
        }
        item->Fire(kRelease);
    }
}

// Ends a press without a click, for this item alone; climbing to the parents is left to
// SetCurrentOverItem. Once it has run, a further call does nothing until the next press.
void PixUIItem::Exit()
{
    if (!isPressed)
        return;
    isPressed = false;
    Fire(kUp);
}

// Lets go of the pressed levels the finger has left. Say two buttons share a pressed panel:
// sliding from one to the other exits the first button, then finds the panel above the second and
// stops, so the panel stays pressed. With a null overItem no level counts as an ancestor and all
// pressed ones exit.
void PixUIItem::SetCurrentOverItem(PixUIItem* overItem)
{
    for (PixUIItem* level = this; level != nullptr; level = level->get_ParentItem())
    {
        if (level == overItem)
            return;
        if (level->isPressed)
        {
            if (level->IsAncestorOf(overItem))
                return;
            level->Exit();
        }
    }
}

// Strict: an item is not its own ancestor, which is why SetCurrentOverItem and HoverOut compare
// for equality separately. Null or destroyed gives false.
bool PixUIItem::IsAncestorOf(PixUIItem* item)
{
    if (!Object::IsAlive(item))
        return false;
    for (PixUIItem* level = item->get_ParentItem(); level != nullptr; level = level->get_ParentItem())
        if (level == this)
            return true;
    return false;
}

// Turns on the levels that are not hovered yet, from this item up to the first parent with
// hoverEnabled off. The result says whether previousHoverItem was met on the way, that is, whether
// it is this item or one of the parents reached.
bool PixUIItem::HoverOver(PixUIItem* previousHoverItem)
{
    if (!isHovered)
    {
        if (OnHoverOver != nullptr)
            OnHoverOver->Invoke();
        if (OnHoverOverUIItem != nullptr)
            OnHoverOverUIItem->Invoke(this);
        isHovered = true;
    }
    bool found = previousHoverItem == this;
    PixUIItem* parent = get_ParentItem();
    // The call stands before the || because the other order would skip the parents once this item
    // matched.
    if (parent != nullptr && parent->hoverEnabled)
        found = parent->HoverOver(previousHoverItem) || found;
    return found;
}

// Turns off this item and then its parents, stopping below the first that is newHoverItem or
// contains it. Moving between two buttons of one panel turns off the first button and leaves the
// panel hovered, so the panel gets no out and over in between. With null the whole hover-enabled
// chain goes.
void PixUIItem::HoverOut(PixUIItem* newHoverItem)
{
    for (PixUIItem* item = this; item != nullptr;)
    {
        if (item->isHovered)
        {
            if (item->OnHoverOut != nullptr)
                item->OnHoverOut->Invoke();
            if (item->OnHoverOutUIItem != nullptr)
                item->OnHoverOutUIItem->Invoke(item);
            item->isHovered = false;
        }
        PixUIItem* parent = item->get_ParentItem();
        if (parent == nullptr || !parent->hoverEnabled)
            return;
        if (newHoverItem != nullptr && (parent == newHoverItem || parent->IsAncestorOf(newHoverItem)))
            return;
        item = parent;
    }
}

// Fires all four kinds on this item alone, without touching isPressed, the stored touch or the
// parents. Up comes before click here, the reverse of Release, so handlers must not count on their
// order.
void PixUIItem::SimulateClick()
{
    Fire(kDown);
    Fire(kUp);
    Fire(kClick);
    Fire(kRelease);
}

void PixUIItem::Simulate(Kind kind, bool playSound)
{
    // Silence is reached by disabling the item's sound component while the event fires. With
    // playSound true the pointer stays null and every step about sound is skipped.
    PixUISoundItem* sound = playSound ? nullptr : GetComponent<PixUISoundItem>();
    const bool soundLive = Object::IsAlive(sound);
    const bool wasEnabled = soundLive && sound->get_enabled();
    if (soundLive)
        sound->set_enabled(false);
    Fire(kind);
    // Asked again because a handler may have destroyed the component during Fire.
    if (soundLive && Object::IsAlive(sound))
        sound->set_enabled(wasEnabled);
}

void PixUIItem::SimulateDown(bool playSound)
{
    Simulate(kDown, playSound);
}

void PixUIItem::SimulateUp(bool playSound)
{
    Simulate(kUp, playSound);
}

PixUIItem* PixUIItem::FindParentItem()
{
    // Starts at the parent, so the item never finds itself, and passes over levels without an
    // item: for a button in a plain frame in a panel with an item, the panel is returned.
    for (CorvaEngine::Transform* level = get_transform()->get_parent(); Object::IsAlive(level);
         level = level->get_parent())
        if (PixUIItem* item = level->GetComponent<PixUIItem>(); Object::IsAlive(item))
            return item;
    return nullptr;
}

void PixUIItem::Awake()
{
    if (hasParentItem)
        parentItem = FindParentItem();
}

void PixUIItem::Start()
{
    if (PixUIManager::get_Instance() == nullptr)
        PixUtil::LogError("PixUIItem: there is no UI manager to drive this item");
    // A second try for an item that found none in Awake, such as one moved under its parent since;
    // a parent already found is kept.
    if (hasParentItem && !parentItem)
        parentItem = FindParentItem();
}

void PixUITouch::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUITouch>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("phase", &PixUITouch::phase, Nakri::kFieldPrivate)
        .Field("fingerId", &PixUITouch::fingerId, Nakri::kFieldPrivate)
        .Field("position", &PixUITouch::position, Nakri::kFieldPrivate)
        .Field("deltaPosition", &PixUITouch::deltaPosition, Nakri::kFieldPrivate)
        .Field("deltaTime", &PixUITouch::deltaTime, Nakri::kFieldPrivate)
        .Method<&PixUITouch::get_phase>("get_phase")
        .Method<&PixUITouch::set_phase>("set_phase")
        .Method<&PixUITouch::get_fingerId>("get_fingerId")
        .Method<&PixUITouch::set_fingerId>("set_fingerId")
        .Method<&PixUITouch::get_position>("get_position")
        .Method<&PixUITouch::set_position>("set_position")
        .Method<&PixUITouch::get_deltaPosition>("get_deltaPosition")
        .Method<&PixUITouch::set_deltaPosition>("set_deltaPosition")
        .Method<&PixUITouch::get_deltaTime>("get_deltaTime")
        .Method<&PixUITouch::set_deltaTime>("set_deltaTime");
}

void PixUIItem::Register(Nakri::ImageBuilder& image)
{
    PixUITouch::Register(image);
    image.Class<PixUIEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUIItemEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIItemEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUITouchEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUITouchEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUIFloatEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIFloatEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    using PressOne = bool (PixUIItem::*)(PixUITouch);
    using PressTwo = bool (PixUIItem::*)(PixUITouch, PixUIItem*);
    // Press has two overloads under one registered name, and the casts to PressOne and PressTwo
    // pick each, as its bare address would be ambiguous.
    image.Class<PixUIItem>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("OnDown", &PixUIItem::OnDown)
        .Field("OnUp", &PixUIItem::OnUp)
        .Field("OnClick", &PixUIItem::OnClick)
        .Field("OnRelease", &PixUIItem::OnRelease)
        .Field("OnHoverOver", &PixUIItem::OnHoverOver)
        .Field("OnHoverOut", &PixUIItem::OnHoverOut)
        .Field("OnDownUIItem", &PixUIItem::OnDownUIItem)
        .Field("OnUpUIItem", &PixUIItem::OnUpUIItem)
        .Field("OnClickUIItem", &PixUIItem::OnClickUIItem)
        .Field("OnReleaseUIItem", &PixUIItem::OnReleaseUIItem)
        .Field("OnHoverOverUIItem", &PixUIItem::OnHoverOverUIItem)
        .Field("OnHoverOutUIItem", &PixUIItem::OnHoverOutUIItem)
        .Field("messageTarget", &PixUIItem::messageTarget)
        .Field("downMessageName", &PixUIItem::downMessageName)
        .Field("upMessageName", &PixUIItem::upMessageName)
        .Field("clickMessageName", &PixUIItem::clickMessageName)
        .Field("releaseMessageName", &PixUIItem::releaseMessageName)
        .Field("hasParentItem", &PixUIItem::hasParentItem)
        .Field("acceptChildPresses", &PixUIItem::acceptChildPresses)
        .Field("hoverEnabled", &PixUIItem::hoverEnabled)
        .Field("editorData", &PixUIItem::editorData)
        .Field("editorTargets", &PixUIItem::editorTargets)
        .Field("isPressed", &PixUIItem::isPressed, Nakri::kFieldPrivate)
        .Field("isHovered", &PixUIItem::isHovered, Nakri::kFieldPrivate)
        .Field("touch", &PixUIItem::touch, Nakri::kFieldPrivate)
        .Field("parentItem", &PixUIItem::parentItem, Nakri::kFieldPrivate)
        .Method<&PixUIItem::get_IsPressed>("get_IsPressed")
        .Method<&PixUIItem::get_Touch>("get_Touch")
        .Method<&PixUIItem::get_ParentItem>("get_ParentItem")
        .Method<&PixUIItem::get_HasParentItem>("get_HasParentItem")
        .Method<&PixUIItem::set_HasParentItem>("set_HasParentItem")
        .Method<static_cast<PressOne>(&PixUIItem::Press)>("Press")
        .Method<static_cast<PressTwo>(&PixUIItem::Press)>("Press")
        .Method<&PixUIItem::UpdateTouch>("UpdateTouch")
        .Method<&PixUIItem::Release>("Release")
        .Method<&PixUIItem::Exit>("Exit")
        .Method<&PixUIItem::SetCurrentOverItem>("SetCurrentOverItem")
        .Method<&PixUIItem::IsAncestorOf>("IsAncestorOf")
        .Method<&PixUIItem::HoverOver>("HoverOver")
        .Method<&PixUIItem::HoverOut>("HoverOut")
        .Method<&PixUIItem::SimulateClick>("SimulateClick")
        .Method<&PixUIItem::SimulateDown>("SimulateDown")
        .Method<&PixUIItem::SimulateUp>("SimulateUp")
        .Method<&PixUIItem::FindParentItem>("FindParentItem")
        .Method<&PixUIItem::RefreshParentItem>("RefreshParentItem")
        .Method<&PixUIItem::SetParentItem>("SetParentItem")
        .Method<&PixUIItem::ClearParentItem>("ClearParentItem")
        .Method<&PixUIItem::Awake>("Awake")
        .Method<&PixUIItem::Start>("Start");
}
} // namespace PixToolkit
