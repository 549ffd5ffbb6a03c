/*
 * Implements controls that react to the events of a PixUIItem: dragging an object, switching hover
 * visuals and playing sounds. Each control subscribes in OnEnable and unsubscribes in OnDisable,
 * keeping its handler objects in fields so that the handler removed is the one that was added. A
 * drag also subscribes to the manager's input update between press and release. The shared base
 * holds the item reference and sends named messages to the item's target. Sounds pass through one
 * replaceable output shared by all sound items.
 */
#include "Game/SpriteToolkit/UI/PixUIControls.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/SpriteToolkit/UI/PixUIEvents.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixUIBaseItemControl::s_Class{
    Nakri::DescribeClass<PixUIBaseItemControl>("", "PixUIBaseItemControl")};
constinit Nakri::ClassInfo PixUIDragItem::s_Class{Nakri::DescribeClass<PixUIDragItem>("", "PixUIDragItem")};
constinit Nakri::ClassInfo PixUIHoverItemEventHandler::s_Class{
    Nakri::DescribeClass<PixUIHoverItemEventHandler>("", "PixUIHoverItemEventHandler")};
constinit Nakri::ClassInfo PixUIHoverItem::s_Class{Nakri::DescribeClass<PixUIHoverItem>("", "PixUIHoverItem")};
constinit Nakri::ClassInfo PixUISoundItem::s_Class{Nakri::DescribeClass<PixUISoundItem>("", "PixUISoundItem")};

using CorvaEngine::Object;
using CorvaEngine::Vector3;

namespace
{
// The output used unless SetSoundOutput installs another. It ignores the volume argument and plays
// through the static PlayDetached; the instance returned by get_Instance is not used.
class GameAudioOutput final : public PixUISoundOutput
{
public:
    void PlayClip(CorvaEngine::AudioClip* clip, float) override
    {
        Game::GameAudio::get_Instance();
        Game::GameAudio::PlayDetached(clip);
    }
};

GameAudioOutput s_GameAudioOutput;
// Never null, since SetSoundOutput swaps null for the default, so PlayNow can call it unchecked.
// The pointer does not own its target: an installed output has to outlive its use here.
PixUISoundOutput* s_SoundOutput = &s_GameAudioOutput;
} // namespace

// ---- PixUIBaseItemControl

CorvaEngine::GameObject* PixUIBaseItemControl::get_MessageTarget()
{
    // Gives plain nullptr both without an item and when the item's target reference tests false,
    // so callers need only one null check.
    if (!uiItem)
        return nullptr;
    return uiItem->messageTarget ? uiItem->messageTarget.Get() : nullptr;
}

// The target is stored on the item, so controls that share an item share it too. Without an item
// the value is dropped.
void PixUIBaseItemControl::set_MessageTarget(CorvaEngine::GameObject* value)
{
    if (uiItem)
        uiItem->messageTarget = value;
}

// Makes no presence check of its own; SetObjectActiveIfPresent is the variant for objects that may
// be unset or destroyed.
void PixUIBaseItemControl::SetObjectActive(CorvaEngine::GameObject* gameObject, bool state)
{
    CorvaEngine::Ref<CorvaEngine::GameObject>(gameObject)->SetActive(state);
}

void PixUIBaseItemControl::SetObjectActiveIfPresent(CorvaEngine::GameObject* gameObject, bool state)
{
    if (Object::IsAlive(gameObject))
        gameObject->SetActive(state);
}

void PixUIBaseItemControl::SendNamedMessage(System::String* name, System::Object* argument)
{
    // An empty name or a missing target means no message, so leaving the name unset turns this
    // notification off.
    CorvaEngine::GameObject* target = get_MessageTarget();
    if (target != nullptr && System::String::LengthOf(name) > 0)
        target->SendMessage(name, argument, CorvaEngine::SendMessageOptions::RequireReceiver);
}

// ---- PixUIDragItem

PixUIEventHandler* PixUIDragItem::DownHandler()
{
    // Created on first use and then reused, so OnDisable hands remove_OnDown the same object that
    // OnEnable gave add_OnDown.
    if (downHandler == nullptr)
        downHandler = PixUIMemberHandler<PixUIDragItem, &PixUIDragItem::ItemDown>(this);
    return downHandler;
}

PixUIEventHandler* PixUIDragItem::ReleaseHandler()
{
    if (releaseHandler == nullptr)
        releaseHandler = PixUIMemberHandler<PixUIDragItem, &PixUIDragItem::ItemRelease>(this);
    return releaseHandler;
}

PixUIEventHandler* PixUIDragItem::UpdateHandler()
{
    // Shared by three places: ItemDown adds it to the manager, and ItemRelease or OnDisable
    // removes it.
    if (updateHandler == nullptr)
        updateHandler = PixUIMemberHandler<PixUIDragItem, &PixUIDragItem::UpdatePosition>(this);
    return updateHandler;
}

void PixUIDragItem::OnEnable()
{
    if (!uiItem)
        return;
    uiItem->add_OnDown(DownHandler());
    uiItem->add_OnRelease(ReleaseHandler());
}

void PixUIDragItem::OnDisable()
{
    if (uiItem)
    {
        uiItem->remove_OnDown(DownHandler());
        uiItem->remove_OnRelease(ReleaseHandler());
    }
    // Disabling can cut a drag short before any release arrives. Without this the manager would go
    // on calling UpdatePosition and moving a disabled item. The manager may already be gone, hence
    // the lookup that can return null.
    if (isDragging)
    {
        if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
            manager->remove_OnInputUpdate(UpdateHandler());
        isDragging = false;
    }
}

bool PixUIDragItem::TargetPosition(Vector3* target)
{
    // Finds where the object should be for the current touch and returns false, leaving target
    // untouched, when no camera is found. It reads uiItem unchecked, so it relies on being reached
    // through that item's events or the updates they start.
    const PixUITouch touch = uiItem->get_Touch();
    CorvaEngine::Camera* camera = PixUIManager::get_Instance()->GetCameraForObject(get_gameObject());
    // The manager has logged the missing camera.
    if (camera == nullptr)
        return false;
    const Vector3 position = get_transform()->get_position();
    // ScreenToWorldPoint takes z as the depth in front of the camera, so the object's own depth is
    // passed: an object at z 5 seen from a camera at z -10 gives 15. The object's z then replaces
    // the one computed, which keeps the drag in its plane.
    const Vector3 screen(touch.position.x, touch.position.y, position.z - camera->get_transform()->get_position().z);
    const Vector3 world = camera->ScreenToWorldPoint(screen);
    *target = Vector3(world.x, world.y, position.z) + dragOffset;
    return true;
}

void PixUIDragItem::ItemDown()
{
    // A second press during a drag must not add the update handler again, or one removal would
    // leave a subscription behind.
    if (!isDragging)
        PixUIManager::get_Instance()->add_OnInputUpdate(UpdateHandler());
    isDragging = true;
    // TargetPosition adds dragOffset, so it is cleared before measuring. With the object at x 10
    // and the touch at world x 8, the offset becomes 2; a later touch at 11 puts the object at 13.
    // The object therefore keeps its distance from the finger instead of jumping to it. If no
    // camera is found the offset stays zero.
    dragOffset = Vector3();
    Vector3 target;
    if (TargetPosition(&target))
        dragOffset = get_transform()->get_position() - target;
}

void PixUIDragItem::UpdatePosition()
{
    // Runs on each input update while dragging; without a camera the object stays where it is.
    Vector3 target;
    if (TargetPosition(&target))
        get_transform()->set_position(target);
}

void PixUIDragItem::ItemRelease()
{
    // A release can arrive with no drag under way, for instance after OnDisable has ended it.
    if (!isDragging)
        return;
    if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
        manager->remove_OnInputUpdate(UpdateHandler());
    isDragging = false;
}

// ---- PixUIHoverItem

PixUIHoverItemEventHandler* PixUIHoverItemEventHandler::New(System::Object* target, Function function)
{
    // The function pointer is stored untyped and Invoke casts it back to Function, so whatever is
    // passed in must have exactly that signature.
    return static_cast<PixUIHoverItemEventHandler*>(
        NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixUIHoverItemEventHandler::Invoke(PixUIHoverItem* item) const
{
    void* arguments[] = {&item};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, item); });
}

void PixUIHoverItem::ApplyState()
{
    // Exactly one of the two objects is meant to be active at a time; either may be absent, in
    // which case it is skipped.
    SetObjectActiveIfPresent(overStateObject.Get(), isOver);
    SetObjectActiveIfPresent(outStateObject.Get(), !isOver);
}

void PixUIHoverItem::set_IsOver(bool value)
{
    // Listeners hear only of real changes; repeated hover events with the same state stop here.
    if (value == isOver)
        return;
    // The state and the visuals change before anyone is told, so a listener that looks at the item
    // it receives finds the new state. The delegate runs first, then the named message.
    isOver = value;
    ApplyState();
    if (OnToggleHover != nullptr)
        OnToggleHover->Invoke(this);
    SendNamedMessage(hoverMessageName, this);
}

void PixUIHoverItem::OnEnable()
{
    if (!uiItem)
        return;
    // Both handlers are created together, so testing one covers the pair. They are kept across
    // enable cycles.
    if (overHandler == nullptr)
    {
        // The lambda captures nothing, which lets it act as a plain function; the control comes
        // back to it as the self argument.
        overHandler = PixUIEventHandler::New(this, [](System::Object* self)
                                             { static_cast<PixUIHoverItem*>(self)->set_IsOver(true); });
        outHandler = PixUIEventHandler::New(this, [](System::Object* self)
                                            { static_cast<PixUIHoverItem*>(self)->set_IsOver(false); });
    }
    uiItem->add_OnHoverOver(overHandler);
    uiItem->add_OnHoverOut(outHandler);
}

void PixUIHoverItem::OnDisable()
{
    // A null overHandler means OnEnable never subscribed, so there is nothing to remove.
    if (!uiItem || overHandler == nullptr)
        return;
    uiItem->remove_OnHoverOver(overHandler);
    uiItem->remove_OnHoverOut(outHandler);
}

// ---- PixUISoundItem

void PixUISoundItem::SetSoundOutput(PixUISoundOutput* output)
{
    // Passing null restores the game's own audio. The change applies to every sound item at once.
    s_SoundOutput = output != nullptr ? output : &s_GameAudioOutput;
}

void PixUISoundItem::PlayNow(CorvaEngine::AudioClip* clip)
{
    s_SoundOutput->PlayClip(clip, 1.0f);
}

void PixUISoundItem::PlaySound(CorvaEngine::AudioClip* clip)
{
    // A disabled control stays silent even when called directly. A playDelay of zero or less plays
    // at once without starting a coroutine.
    if (!get_enabled())
        return;
    if (playDelay > 0.0f)
        StartCoroutine(DelayedPlay(clip));
    else
        PlayNow(clip);
}

Nakri::ScriptCoroutine PixUISoundItem::DelayedPlay(CorvaEngine::AudioClip* clip)
{
    // The wait runs on real time, so a paused or slowed game clock does not stretch it. The clip
    // pointer is kept in the coroutine's frame until then.
    co_yield CorvaEngine::WaitForSecondsRealtime::New(playDelay);
    PlayNow(clip);
}

void PixUISoundItem::OnEnable()
{
    if (!uiItem)
        return;
    // Remembered separately because uiItem can be reassigned while the control is enabled;
    // OnDisable must unsubscribe from the item that was actually subscribed to.
    subscribedItem = uiItem;
    PixUIItem* item = uiItem.Get();
    // An event is subscribed only if its clip is set at this moment. With only a click sound,
    // clickSubscription is filled and the other three stay null.
    if (downButtonSound)
        item->add_OnDown(downSubscription = PixUIMemberHandler<PixUISoundItem, &PixUISoundItem::ButtonDown>(this));
    if (upButtonSound)
        item->add_OnUp(upSubscription = PixUIMemberHandler<PixUISoundItem, &PixUISoundItem::ButtonUp>(this));
    if (clickButtonSound)
        item->add_OnClick(clickSubscription = PixUIMemberHandler<PixUISoundItem, &PixUISoundItem::ButtonClick>(this));
    if (releaseButtonSound)
        item->add_OnRelease(releaseSubscription =
                                PixUIMemberHandler<PixUISoundItem, &PixUISoundItem::ButtonRelease>(this));
}

void PixUISoundItem::OnDisable()
{
    // If the remembered item is gone there is nothing to unsubscribe from, but the fields below
    // are still reset.
    if (PixUIItem* item = subscribedItem ? subscribedItem.Get() : nullptr)
    {
        if (downSubscription != nullptr)
            item->remove_OnDown(downSubscription);
        if (upSubscription != nullptr)
            item->remove_OnUp(upSubscription);
        if (clickSubscription != nullptr)
            item->remove_OnClick(clickSubscription);
        if (releaseSubscription != nullptr)
            item->remove_OnRelease(releaseSubscription);
    }
    subscribedItem = nullptr;
    // Cleared so the next OnEnable starts afresh. Otherwise a clip removed in between would leave
    // an old handler here, and the following OnDisable would try to remove it from an item it was
    // not added to.
    downSubscription = upSubscription = clickSubscription = releaseSubscription = nullptr;
}

// ---- registration

void PixUIBaseItemControl::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUIBaseItemControl>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("uiItem", &PixUIBaseItemControl::uiItem)
        .Method<&PixUIBaseItemControl::get_MessageTarget>("get_MessageTarget")
        .Method<&PixUIBaseItemControl::set_MessageTarget>("set_MessageTarget")
        .Method<&PixUIBaseItemControl::SetObjectActive>("SetObjectActive")
        .Method<&PixUIBaseItemControl::SetObjectActiveIfPresent>("SetObjectActiveIfPresent")
        .Method<&PixUIBaseItemControl::SendNamedMessage>("SendNamedMessage");
    // The base also registers the controls derived from it, after itself, so one call covers this
    // family of classes.
    PixUIDragItem::Register(image);
    PixUIHoverItem::Register(image);
    PixUISoundItem::Register(image);
}

void PixUIDragItem::Register(Nakri::ImageBuilder& image)
{
    // The drag state and cached handlers are registered as private, unlike the base's uiItem. The
    // names are the strings the runtime knows these members by, so renaming a C++ member does not
    // change them.
    image.Class<PixUIDragItem>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("dragOffset", &PixUIDragItem::dragOffset, Nakri::kFieldPrivate)
        .Field("isDragging", &PixUIDragItem::isDragging, Nakri::kFieldPrivate)
        .Field("downHandler", &PixUIDragItem::downHandler, Nakri::kFieldPrivate)
        .Field("releaseHandler", &PixUIDragItem::releaseHandler, Nakri::kFieldPrivate)
        .Field("updateHandler", &PixUIDragItem::updateHandler, Nakri::kFieldPrivate)
        .Method<&PixUIDragItem::OnEnable>("OnEnable")
        .Method<&PixUIDragItem::OnDisable>("OnDisable")
        .Method<&PixUIDragItem::ItemDown>("ItemDown")
        .Method<&PixUIDragItem::ItemRelease>("ItemRelease")
        .Method<&PixUIDragItem::UpdatePosition>("UpdatePosition");
}

void PixUIHoverItem::Register(Nakri::ImageBuilder& image)
{
    // The delegate class is registered ahead of the control whose OnToggleHover field uses it.
    image.Class<PixUIHoverItemEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIHoverItemEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUIHoverItem>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("outStateObject", &PixUIHoverItem::outStateObject)
        .Field("overStateObject", &PixUIHoverItem::overStateObject)
        .Field("isOver", &PixUIHoverItem::isOver, Nakri::kFieldPrivate)
        .Field("OnToggleHover", &PixUIHoverItem::OnToggleHover)
        .Field("hoverMessageName", &PixUIHoverItem::hoverMessageName)
        .Field("overHandler", &PixUIHoverItem::overHandler, Nakri::kFieldPrivate)
        .Field("outHandler", &PixUIHoverItem::outHandler, Nakri::kFieldPrivate)
        .Method<&PixUIHoverItem::get_IsOver>("get_IsOver")
        .Method<&PixUIHoverItem::set_IsOver>("set_IsOver")
        .Method<&PixUIHoverItem::Start>("Start")
        .Method<&PixUIHoverItem::OnEnable>("OnEnable")
        .Method<&PixUIHoverItem::OnDisable>("OnDisable");
}

void PixUISoundItem::Register(Nakri::ImageBuilder& image)
{
    // The clips and playDelay keep the default field flags, while the remembered item and its four
    // subscriptions are marked private as run-time state.
    image.Class<PixUISoundItem>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("downButtonSound", &PixUISoundItem::downButtonSound)
        .Field("upButtonSound", &PixUISoundItem::upButtonSound)
        .Field("clickButtonSound", &PixUISoundItem::clickButtonSound)
        .Field("releaseButtonSound", &PixUISoundItem::releaseButtonSound)
        .Field("playDelay", &PixUISoundItem::playDelay)
        .Field("subscribedItem", &PixUISoundItem::subscribedItem, Nakri::kFieldPrivate)
        .Field("downSubscription", &PixUISoundItem::downSubscription, Nakri::kFieldPrivate)
        .Field("upSubscription", &PixUISoundItem::upSubscription, Nakri::kFieldPrivate)
        .Field("clickSubscription", &PixUISoundItem::clickSubscription, Nakri::kFieldPrivate)
        .Field("releaseSubscription", &PixUISoundItem::releaseSubscription, Nakri::kFieldPrivate)
        .Method<&PixUISoundItem::ButtonDown>("ButtonDown")
        .Method<&PixUISoundItem::ButtonUp>("ButtonUp")
        .Method<&PixUISoundItem::ButtonClick>("ButtonClick")
        .Method<&PixUISoundItem::ButtonRelease>("ButtonRelease")
        .Method<&PixUISoundItem::PlaySound>("PlaySound")
        .Method<&PixUISoundItem::PlayNow>("PlayNow")
        .Method<&PixUISoundItem::OnEnable>("OnEnable")
        .Method<&PixUISoundItem::OnDisable>("OnDisable");
}
} // namespace PixToolkit
