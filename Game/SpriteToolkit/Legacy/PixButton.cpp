/*
 * Turns a mouse click or a touch on the object's collider into sounds, sprite changes, a scale
 * animation and events. Start finds a camera and fills in the missing parts, Update watches for a
 * new press, and the ButtonPress coroutine then follows that one pointer until it is released. The
 * buttonDown flag links the last two: it stays set for the whole coroutine, and Update ignores
 * input meanwhile. Start has to run before Update, since the ray tests use the camera it picks
 * without checking it.
 */
#include "Game/SpriteToolkit/Legacy/PixButton.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Physics.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <string>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixButtonHandler::s_Class{Nakri::DescribeClass<PixButtonHandler>("", "PixButtonHandler")};
constinit Nakri::ClassInfo PixButton::s_Class{Nakri::DescribeClass<PixButton>("", "PixButton")};

using CorvaEngine::Object;
using CorvaEngine::Vector3;

namespace
{
constexpr float kButtonPressRayLength = 1.0e8f;
// Hits this close in front of the button's own still count as the button.
constexpr float kButtonFrontMargin = 0.01f;
// Depth of the box that Start adds when the object has no collider of its own.
constexpr float kButtonColliderDepth = 0.2f;
// Only the phases that begin or finish a touch are named. In ButtonPress any phase other than
// ended or cancelled counts as still down.
constexpr int32_t kButtonTouchBegan = 0;
constexpr int32_t kButtonTouchEnded = 3;
constexpr int32_t kButtonTouchCancelled = 4;
} // namespace

PixButtonHandler* PixButtonHandler::New(System::Object* target, Function function)
{
    return static_cast<PixButtonHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixButtonHandler::Invoke(PixButton* button) const
{
    // The button's address is passed here and its value in the lambda; both forms must match
    // Function after its target.
    void* arguments[] = {&button};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, button); });
}

System::String* PixButton::DefaultDownSprite()
{
    return System::String::New(GameLiterals::ButtonDownSpriteName);
}

System::String* PixButton::DefaultUpSprite()
{
    return System::String::New(GameLiterals::ButtonUpSpriteName);
}

// Takes the field by reference because Combine and Remove return the list to keep and leave the
// old one as it was. One routine can thus serve each event field.
void PixButton::Subscribe(PixButtonHandler*& field, PixButtonHandler* handler, bool add)
{
    field = static_cast<PixButtonHandler*>(add ? System::MulticastDelegate::Combine(field, handler)
                                               : System::MulticastDelegate::Remove(field, handler));
}

void PixButton::Raise(PixButtonHandler* handlers)
{
    // The list as it is now, whatever its handlers change.
    if (handlers != nullptr)
        handlers->Invoke(this);
}

// Needs sprite to be set, which Start checks before calling. The ids are a snapshot, so this must
// be called again after a sprite name changes. An empty name gives -1, which ShowSprite skips,
// leaving the current picture in place.
void PixButton::UpdateSpriteIds()
{
    auto idOf = [&](System::String* name)
    { return System::String::LengthOf(name) > 0 ? sprite->GetSpriteIdByName(name) : -1; };
    buttonDownSpriteId = idOf(buttonDownSprite);
    buttonUpSpriteId = idOf(buttonUpSprite);
    buttonPressedSpriteId = idOf(buttonPressedSprite);
}

void PixButton::PlaySound(CorvaEngine::AudioClip* clip)
{
    // The source is looked up on each call, so one added later is found. With no source or no clip
    // the call does nothing.
    CorvaEngine::AudioSource* source = GetComponent<CorvaEngine::AudioSource>();
    if (Object::IsAlive(source) && Object::IsAlive(clip))
        source->PlayOneShot(clip);
}

void PixButton::ShowSprite(int32_t id)
{
    if (id != -1 && sprite)
        sprite->set_SpriteId(id);
}

void PixButton::Start()
{
    if (!viewCamera)
    {
        // The search begins at the button itself and climbs, so the nearest camera among its
        // parents wins. The toolkit camera and then the main camera are tried only when that finds
        // nothing, and a camera that was already assigned skips all of it.
        for (CorvaEngine::Transform* at = get_transform(); at != nullptr && !viewCamera; at = at->get_parent())
            viewCamera = at->GetComponent<CorvaEngine::Camera>();
        if (!viewCamera)
            if (PixCamera* toolkit = PixCamera::get_Instance(); Object::IsAlive(toolkit))
                viewCamera = toolkit->GetComponent<CorvaEngine::Camera>();
        if (!viewCamera)
            viewCamera = CorvaEngine::Camera::get_main();
        if (!viewCamera)
        {
            // Update tests this flag first, which keeps PressedAt from using the null camera.
            inert = true;
            PixUtil::LogError("PixButton on '" + System::String::ToUtf8(get_name()) +
                              "': no camera to cast presses from; the button does nothing");
        }
    }
    sprite = GetComponent<PixBaseSprite>();
    if (sprite)
        UpdateSpriteIds();
    if (!Object::IsAlive(GetComponent<CorvaEngine::Collider>()))
    {
        // PressedAt rejects an object without a collider, so one is added here. Its x and y sizes
        // are kept and only the depth is set.
        CorvaEngine::BoxCollider* box = get_gameObject()->AddComponent<CorvaEngine::BoxCollider>();
        const Vector3 size = box->get_size();
        box->set_size(Vector3(size.x, size.y, kButtonColliderDepth));
    }
    // A source is added only if some sound is assigned by now. If the first sound is assigned
    // after Start to an object without a source, PlaySound stays silent. Play on awake is turned
    // off so that the source waits for PlaySound.
    if ((buttonDownSound || buttonUpSound || buttonPressedSound) &&
        !Object::IsAlive(GetComponent<CorvaEngine::AudioSource>()))
        get_gameObject()->AddComponent<CorvaEngine::AudioSource>()->set_playOnAwake(false);
}

bool PixButton::PressedAt(Vector3 screen)
{
    CorvaEngine::Collider* collider = GetComponent<CorvaEngine::Collider>();
    if (!Object::IsAlive(collider))
        return false;
    const CorvaEngine::Ray ray = viewCamera->ScreenPointToRay(screen);
    CorvaEngine::RaycastHit hit;
    if (!collider->Raycast(ray, &hit, kButtonPressRayLength))
        return false;
    // The button's own hit sets how far to look for something in front. With a hit at 5.0 the
    // second ray is 4.99 long: a collider at 4.5 blocks the press, while one at 4.995 does not,
    // and the button's own surface is out of reach.
    return !CorvaEngine::Physics::Raycast(ray, hit.get_distance() - kButtonFrontMargin);
}

void PixButton::Update()
{
    // Covers both a press in progress and the short wait after it, so presses never overlap.
    if (buttonDown || inert)
        return;
    if (CorvaEngine::Input::get_multiTouchEnabled())
    {
        const int32_t count = CorvaEngine::Input::get_touchCount();
        for (int32_t i = 0; i < count; ++i)
        {
            const CorvaEngine::Touch touch = CorvaEngine::Input::GetTouch(i);
            if (touch.phase == kButtonTouchBegan && PressedAt(Vector3(touch.position.x, touch.position.y, 0.0f)))
            {
                StartCoroutine(ButtonPress(touch.fingerId));
                // One press is enough. Returning also keeps the mouse test below from starting a
                // second one in the same frame.
                return;
            }
        }
    }
    // The mouse is tested even with multi-touch enabled. The kMouseFinger value tells ButtonPress
    // to follow the mouse instead of searching the touch list.
    if (CorvaEngine::Input::GetMouseButtonDown(0) && PressedAt(CorvaEngine::Input::get_mousePosition()))
        StartCoroutine(ButtonPress(kMouseFinger));
}

// Shared by the first press and by a pointer that slides back on. The event comes last, so
// handlers find the down sprite already shown.
void PixButton::DownEffects()
{
    PlaySound(buttonDownSound.Get());
    ShowSprite(buttonDownSpriteId);
    Raise(ButtonDownEvent);
}

// Both arguments are multiples of defaultScale, not absolute scales. Time is measured on the real
// clock, so the tween also runs while game time is stopped.
Nakri::ScriptCoroutine PixButton::ScaleTween(float from, float to)
{
    CorvaEngine::Transform* transform = get_transform();
    const float start = CorvaEngine::Time::get_realtimeSinceStartup();
    for (float t = 0.0f; t < scaleTime; t = CorvaEngine::Time::get_realtimeSinceStartup() - start)
    {
        // Halfway through, k is 0.5: from 1.0 to 1.2 that gives 1.1 times the default scale. A
        // scaleTime of 0 never enters the loop, so there is no division by zero.
        float k = t / scaleTime;
        k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
        transform->set_localScale(defaultScale * (from + (to - from) * k));
        co_yield nullptr;
    }
    // The loop ends without a step at exactly k = 1, so the final scale is set here.
    transform->set_localScale(defaultScale * to);
}

Nakri::ScriptCoroutine PixButton::ButtonPress(int32_t finger)
{
    // Set before the first yield, so Update sees the press as running from then on.
    buttonDown = true;
    // Tracks whether the button currently shows as pressed; it turns false while the pointer is
    // dragged off and decides what a release means.
    bool held = true;
    // Read again for each press, while the button is at rest. Taken after the first tween, it
    // would hold the enlarged or shrunk size, and the scale would drift from press to press.
    defaultScale = get_transform()->get_localScale();
    if (targetScale != 1.0f)
        co_yield static_cast<System::Collections::IEnumerator*>(ScaleTween(1.0f, targetScale));
    DownEffects();
    for (;;)
    {
        Vector3 position;
        // Stays false when the finger is no longer in the touch list, so a touch that vanished
        // counts as released.
        bool down = false;
        if (finger == kMouseFinger)
        {
            position = CorvaEngine::Input::get_mousePosition();
            down = CorvaEngine::Input::GetMouseButton(0);
        }
        else
        {
            const int32_t count = CorvaEngine::Input::get_touchCount();
            for (int32_t i = 0; i < count; ++i)
            {
                const CorvaEngine::Touch touch = CorvaEngine::Input::GetTouch(i);
                if (touch.fingerId != finger)
                    continue;
                if (touch.phase != kButtonTouchEnded && touch.phase != kButtonTouchCancelled)
                {
                    position = Vector3(touch.position.x, touch.position.y, 0.0f);
                    down = true;
                }
                break;
            }
        }
        // Leaves before the ray test, so the release is judged by the held value of the previous
        // pass, not by where the pointer was let go.
        if (!down)
            break;
        CorvaEngine::Collider* collider = GetComponent<CorvaEngine::Collider>();
        CorvaEngine::RaycastHit hit;
        // Unlike PressedAt, this asks only the button's own collider, so something that moves in
        // front during the press does not interrupt it.
        const bool over = Object::IsAlive(collider) &&
                          collider->Raycast(viewCamera->ScreenPointToRay(position), &hit, kButtonPressRayLength);
        if (held && over)
            Raise(ButtonAutoFireEvent);
        else if (held)
        {
            // The pointer slid off: the button returns to its up look and raises the up event, but
            // not the pressed event. The loop goes on, because the pointer may come back.
            if (targetScale != 1.0f)
                co_yield static_cast<System::Collections::IEnumerator*>(ScaleTween(targetScale, 1.0f));
            PlaySound(buttonUpSound.Get());
            ShowSprite(buttonUpSpriteId);
            Raise(ButtonUpEvent);
            held = false;
        }
        else if (over)
        {
            // The pointer came back while still down, so the down steps are repeated and auto-fire
            // resumes in the same pass.
            if (targetScale != 1.0f)
                co_yield static_cast<System::Collections::IEnumerator*>(ScaleTween(1.0f, targetScale));
            DownEffects();
            held = true;
            Raise(ButtonAutoFireEvent);
        }
        co_yield nullptr;
    }
    // Only a release on the button counts as a click. After a drag off, the up steps have already
    // run and this block is skipped.
    if (held)
    {
        if (targetScale != 1.0f)
            co_yield static_cast<System::Collections::IEnumerator*>(ScaleTween(targetScale, 1.0f));
        PlaySound(buttonPressedSound.Get());
        ShowSprite(buttonPressedSpriteId);
        if (targetObject)
            targetObject->SendMessage(messageName);
        // The order is fixed: the message to the target object, then the up event, then the
        // pressed event.
        Raise(ButtonUpEvent);
        Raise(ButtonPressedEvent);
        // The message or a handler may have deactivated the object. In that case the wait is
        // skipped, and the lines below run at once instead of depending on a later resume.
        if (get_gameObject()->get_activeInHierarchy())
            co_yield CorvaEngine::WaitForSecondsRealtime::New(pressedWaitTime);
        // The pressed sprite is visible for pressedWaitTime, then gives way to the up sprite.
        ShowSprite(buttonUpSpriteId);
    }
    // Must be the last step on each path out of the loop; until it runs, Update accepts no new
    // press.
    buttonDown = false;
}

void PixButton::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixButtonHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixButtonHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    // The coroutines are not registered, as Update and ButtonPress start them directly. The cached
    // ids and the running state are registered as private, apart from the public settings and
    // events.
    image.Class<PixButton>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("viewCamera", &PixButton::viewCamera)
        .Field("buttonDownSprite", &PixButton::buttonDownSprite)
        .Field("buttonUpSprite", &PixButton::buttonUpSprite)
        .Field("buttonPressedSprite", &PixButton::buttonPressedSprite)
        .Field("buttonDownSpriteId", &PixButton::buttonDownSpriteId, Nakri::kFieldPrivate)
        .Field("buttonUpSpriteId", &PixButton::buttonUpSpriteId, Nakri::kFieldPrivate)
        .Field("buttonPressedSpriteId", &PixButton::buttonPressedSpriteId, Nakri::kFieldPrivate)
        .Field("buttonDownSound", &PixButton::buttonDownSound)
        .Field("buttonUpSound", &PixButton::buttonUpSound)
        .Field("buttonPressedSound", &PixButton::buttonPressedSound)
        .Field("targetObject", &PixButton::targetObject)
        .Field("messageName", &PixButton::messageName)
        .Field("ButtonPressedEvent", &PixButton::ButtonPressedEvent)
        .Field("ButtonAutoFireEvent", &PixButton::ButtonAutoFireEvent)
        .Field("ButtonDownEvent", &PixButton::ButtonDownEvent)
        .Field("ButtonUpEvent", &PixButton::ButtonUpEvent)
        .Field("sprite", &PixButton::sprite, Nakri::kFieldPrivate)
        .Field("buttonDown", &PixButton::buttonDown, Nakri::kFieldPrivate)
        .Field("targetScale", &PixButton::targetScale)
        .Field("scaleTime", &PixButton::scaleTime)
        .Field("pressedWaitTime", &PixButton::pressedWaitTime)
        .Field("defaultScale", &PixButton::defaultScale, Nakri::kFieldPrivate)
        .Field("inert", &PixButton::inert, Nakri::kFieldPrivate)
        .Method<&PixButton::UpdateSpriteIds>("UpdateSpriteIds")
        .Method<&PixButton::PlaySound>("PlaySound")
        .Method<&PixButton::Start>("Start")
        .Method<&PixButton::Update>("Update")
        .Method<&PixButton::OnEnable>("OnEnable");
}
} // namespace PixToolkit
