/*
 * Turns the engine's touches and mouse input into presses, releases and hovers on PixUIItem
 * objects. Each PixUICamera enters a shared static list when enabled; the manager's Update
 * advances the clock and the frame number, sorts the live cameras by depth and polls the input. A
 * poll raycasts each touch it follows through the sorted cameras, then calls the item that was hit
 * and the item already pressed, and raises the manager's events. Multi-touch and single-touch
 * polling keep separate press state, so a change of mode first has to release what the old mode
 * holds. Raycasts rely on SortCameras having run, because it leaves out cameras without a live
 * host. A separate singleton plays the UI's sound clips.
 */
#include "Game/SpriteToolkit/UI/PixUIManager.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/UI/PixUITime.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Physics.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>
#include <string>

namespace PixToolkit
{
// constinit makes the compiler build these class records as constants, so they are complete before
// any run-time initializer could ask for them.
constinit Nakri::ClassInfo PixUICamera::s_Class{Nakri::DescribeClass<PixUICamera>("", "PixUICamera")};
constinit Nakri::ClassInfo PixUIManager::s_Class{Nakri::DescribeClass<PixUIManager>("", "PixUIManager")};
constinit Nakri::ClassInfo PixUIAudioManager::s_Class{Nakri::DescribeClass<PixUIAudioManager>("", "PixUIAudioManager")};

// May still point to a manager that the engine has destroyed, so a plain null test is not enough:
// readers check it with IsAlive.
PixUIManager* PixUIManager::instance = nullptr;
// Null until first use. Go through RegisteredCameras(), which creates it; ResetStatics does its
// own null test.
PixUIManager::CameraList* PixUIManager::registeredCameras = nullptr;
// Stamp by which each PixUICamera knows whether its cached host camera was looked up in this
// frame. Update advances it.
uint32_t PixUIManager::frameNumber = 1;
PixUIAudioManager* PixUIAudioManager::instance = nullptr;

using CorvaEngine::Object;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

namespace
{
void LogText(const std::string& text)
{
    CorvaEngine::Debug::Log(System::String::New(text.c_str()));
}

// Allocation and construction are two steps here: New gives the raw managed object and Construct
// then names it and finishes it. A failed allocation is raised before Construct could touch a null
// pointer.
CorvaEngine::GameObject* NewGameObject(const char* name)
{
    auto* gameObject = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
    if (gameObject == nullptr)
        Nakri::Raise(nullptr);
    gameObject->Construct(System::String::New(name));
    return gameObject;
}

// The stored instance, else one found in the loaded scenes, else a new one on
// an object of its own (its Awake stores it).
template <class T> T* FoundOrMade(T*& instance)
{
    if (!Object::IsAlive(instance))
    {
        instance = Object::FindObjectOfType<T>();
        if (!Object::IsAlive(instance))
        {
            T* added = NewGameObject(T::kGameObjectName)->template AddComponent<T>();
            // If Awake has already stored the component, that choice stands. If it has not run by
            // now, the new component is stored here, so that the next call does not create another
            // object.
            if (!Object::IsAlive(instance))
                instance = added;
        }
    }
    return instance;
}

// Creates the list on first use, so a camera can register before any manager exists.
PixUIManager::CameraList* RegisteredCameras()
{
    if (PixUIManager::registeredCameras == nullptr)
        PixUIManager::registeredCameras = PixUIManager::CameraList::New();
    return PixUIManager::registeredCameras;
}
} // namespace

// ---- PixUICamera

CorvaEngine::Camera* PixUICamera::get_HostCamera()
{
    // A frame's raycasts and controls ask for it many times. Within a frame
    // the first camera of the object stays the first while it exists; one
    // destroyed since is looked up again, and so is a missing one.
    if (hostCameraFrame != PixUIManager::frameNumber || !Object::IsAlive(hostCamera))
    {
        hostCamera = GetComponent<CorvaEngine::Camera>();
        hostCameraFrame = PixUIManager::frameNumber;
    }
    // Null when the object has no camera. OnEnable and SortCameras test for that; code that
    // dereferences the result directly depends on one of those tests.
    return hostCamera;
}

// A layer counts only if the camera both accepts raycasts on it and draws it. With a raycast mask
// of binary 0110 and a culling mask of 0011 the result is 0010, so just layer 1 can be hit. The
// host camera must be alive, since it is dereferenced unchecked.
int32_t PixUICamera::get_EffectiveMask()
{
    return raycastMask & get_HostCamera()->get_cullingMask();
}

// A mask of 0 matches no layer, so the camera stays registered but hits nothing and is passed over
// by GetUICameraForObject. Call it once per suspension: a second call in a row would save the 0 in
// place of the real mask.
void PixUICamera::SuspendRaycasts()
{
    savedRaycastMask = raycastMask;
    raycastMask = 0;
}

// All floats, no padding.
static_assert(sizeof(PixUICamera::MappedPoint) == sizeof(float) * (3 + 3 + 4 + 16 + 4));

// Remembers recent conversions. The key holds everything the result depends on: the screen point,
// the camera's pose, its projection and its pixel rectangle. Any change to one of them misses the
// cache, so no explicit invalidation is needed. A new input to the conversion must also go into
// MappedPoint and into the size check above, as the comparison is byte by byte.
CorvaEngine::Vector3 PixUICamera::ScreenToWorldPoint(Vector3 screen)
{
    CorvaEngine::Camera* host = get_HostCamera();
    CorvaEngine::Transform* transform = host->get_transform();
    MappedPoint key{};
    key.screen = screen;
    key.cameraPosition = transform->get_position();
    key.cameraRotation = transform->get_rotation();
    key.projection = host->get_projectionMatrix();
    key.pixelRect = host->get_pixelRect();
    // Bitwise, so that a signed zero or a NaN never passes for its neighbour.
    for (int32_t i = 0; i < mappedCount; ++i)
        if (std::memcmp(&key, &mappedKeys[i], sizeof key) == 0)
        {
            // A hit also makes its slot the newest, so the next miss overwrites the other one:
            // after a hit in slot 0, 1 - 0 selects slot 1. This arithmetic works for exactly two
            // slots.
            mappedNewest = i;
            return mappedWorlds[i];
        }
    // The older slot goes.
    const int32_t slot = mappedCount < kMappedSlots ? mappedCount++ : 1 - mappedNewest;
    mappedKeys[slot] = key;
    mappedWorlds[slot] = host->ScreenToWorldPoint(screen);
    mappedNewest = slot;
    return mappedWorlds[slot];
}

// Registers the camera only after both checks have passed. Each failing check switches the
// component off and returns, so an unsuitable camera never reaches the shared list from here.
void PixUICamera::OnEnable()
{
    CorvaEngine::Camera* host = get_HostCamera();
    if (!Object::IsAlive(host))
    {
        PixUtil::LogError("PixUICamera needs a camera on its game object; switched off");
        set_enabled(false);
        return;
    }
    // The 2D path in RaycastForItem converts a screen point with z = 0 and uses just the x and y
    // of the result. At zero distance a perspective camera sees a single point, so every pixel
    // would give the same world position.
    if (raycastMode == Physics2D && !host->get_orthographic())
    {
        PixUtil::LogError("PixUICamera in 2D mode needs an orthographic camera; switched off");
        set_enabled(false);
        return;
    }
    PixUIManager::RegisterCamera(this);
}

void PixUICamera::OnDisable()
{
    PixUIManager::UnregisterCamera(this);
}

// ---- PixUIManager

PixUIManager* PixUIManager::get_Instance()
{
    return FoundOrMade(instance);
}

// Neither searches nor creates, unlike get_Instance. Use it where a new manager object would be
// unwanted, for example during teardown.
PixUIManager* PixUIManager::get_InstanceIfExists()
{
    return Object::IsAlive(instance) ? instance : nullptr;
}

void PixUIManager::RegisterCamera(PixUICamera* camera)
{
    RegisteredCameras()->Add(camera);
}

// Leaves sortedCameras alone: a camera disabled in the middle of a frame stays there until the
// next SortCameras. In return, registering and unregistering cannot disturb a raycast that is
// walking the sorted list. Removing a camera that was never added changes nothing.
void PixUIManager::UnregisterCamera(PixUICamera* camera)
{
    RegisteredCameras()->Remove(camera);
}

// Forgets the manager without destroying it. The camera list is emptied but the list object itself
// is kept for reuse.
void PixUIManager::ResetStatics()
{
    instance = nullptr;
    if (registeredCameras != nullptr)
        registeredCameras->Clear();
}

// An engine object can be destroyed while references to it remain non-null. This turns such a
// reference into a real null, so callers need only compare with nullptr afterwards.
PixUIItem* PixUIManager::Live(PixUIItem* item)
{
    return Object::IsAlive(item) ? item : nullptr;
}

void PixUIManager::SortCameras()
{
    sortedCameras->Clear();
    CameraList* cameras = RegisteredCameras();
    // The list outlives scenes: a camera destroyed without its disable
    // (a scene torn down at once) is dropped here.
    for (int32_t i = 0; i < cameras->Count();)
    {
        // The index moves on only when the camera is kept, because RemoveAt shifts the next camera
        // into the current position.
        PixUICamera* camera = (*cameras)[i];
        if (!Object::IsAlive(camera))
        {
            cameras->RemoveAt(i);
            continue;
        }
        // A camera whose host is missing stays registered but is left out of this frame's order,
        // so it comes back by itself once a host is found. The sort below and RaycastForItem
        // dereference the host on the strength of this test.
        if (Object::IsAlive(camera->get_HostCamera()))
            sortedCameras->Add(camera);
        ++i;
    }
    // Highest depth first; an insertion sort keeps equal depths in their
    // registration order and allocates nothing.
    PixUICamera** data = sortedCameras->GetItems() != nullptr ? sortedCameras->GetItems()->GetData() : nullptr;
    // The backing array is fetched after the last Add, since a growing list replaces it. Only
    // strictly lower depths move back: registered depths 0, 5, 5, 2 become 5, 5, 2, 0, with the
    // two fives in their old order.
    for (int32_t i = 1; i < sortedCameras->Count(); ++i)
    {
        PixUICamera* moving = data[i];
        const float depth = moving->get_HostCamera()->get_depth();
        int32_t j = i;
        for (; j > 0 && data[j - 1]->get_HostCamera()->get_depth() < depth; --j)
            data[j] = data[j - 1];
        data[j] = moving;
    }
}

// Uses the order left by the last SortCameras and returns null when nothing is hit. A camera with
// neither physics mode is skipped. Only the 3D path updates lastRay and lastHit.
PixUIItem* PixUIManager::RaycastForItem(Vector2 screenPoint)
{
    const Vector3 point(screenPoint.x, screenPoint.y, 0.0f);
    for (int32_t i = 0; i < sortedCameras->Count(); ++i)
    {
        PixUICamera* camera = (*sortedCameras)[i];
        CorvaEngine::Camera* host = camera->get_HostCamera();
        CorvaEngine::Component* collider = nullptr;
        if (camera->raycastMode == PixUICamera::Physics3D)
        {
            lastRay = host->ScreenPointToRay(point);
            // The length of the visible range, measured from the near plane: near 0.5 and far 100
            // give 99.5.
            const float distance = host->get_farClipPlane() - host->get_nearClipPlane();
            if (CorvaEngine::Physics::Raycast(lastRay, &lastHit, distance, camera->get_EffectiveMask()))
                collider = lastHit.get_collider();
        }
        else if (camera->raycastMode == PixUICamera::Physics2D)
        {
            const Vector3 world = camera->ScreenToWorldPoint(point);
            collider = CorvaEngine::Physics2D::OverlapPoint(Vector2(world.x, world.y), camera->get_EffectiveMask());
        }
        else
            continue;
        // The first collider found ends the search, even if it carries no PixUIItem. A plain
        // collider seen by a camera of depth 10 therefore blocks a button seen by a camera of
        // depth 0, and the result is null.
        if (Object::IsAlive(collider))
            return Live(collider->GetComponent<PixUIItem>());
    }
    return nullptr;
}

CorvaEngine::Camera* PixUIManager::GetCameraForObject(CorvaEngine::GameObject* gameObject)
{
    PixUICamera* camera = GetUICameraForObject(gameObject);
    return camera != nullptr ? camera->get_HostCamera() : nullptr;
}

// Searches in registration order, not by depth, so among several matching cameras the earliest
// registered wins. Layer 5 gives the bit 1 << 5 = 32, which has to be set in the effective mask.
// It logs an error and returns null when no camera matches, and GetCameraForObject passes that
// null on.
PixUICamera* PixUIManager::GetUICameraForObject(CorvaEngine::GameObject* gameObject)
{
    const int32_t bit = 1 << gameObject->get_layer();
    CameraList* cameras = RegisteredCameras();
    for (int32_t i = 0; i < cameras->Count(); ++i)
    {
        PixUICamera* camera = (*cameras)[i];
        if (Object::IsAlive(camera) && Object::IsAlive(camera->get_HostCamera()) &&
            (camera->get_EffectiveMask() & bit) != 0)
            return camera;
    }
    PixUtil::LogError("PixUIManager: no UI camera covers the layer of " +
                      System::String::ToUtf8(gameObject->get_name()));
    return nullptr;
}

// Appends to the frame's touches, so PollMultiTouch must reset the count first. Touches beyond
// kMaximumTouches are dropped. The mouse is read only when there are no touches at all, and then
// stands in as a single touch with the reserved MouseFingerId.
void PixUIManager::CollectMultiTouches()
{
    const int32_t count = CorvaEngine::Input::get_touchCount();
    if (count > 0)
    {
        for (int32_t i = 0; i < count && frameTouchCount < kMaximumTouches; ++i)
            FrameTouch(frameTouchCount++) = PixUITouch(CorvaEngine::Input::GetTouch(i));
        return;
    }
    const Vector3 mouse3 = CorvaEngine::Input::get_mousePosition();
    const Vector2 mouse(mouse3.x, mouse3.y);
    if (CorvaEngine::Input::GetMouseButtonDown(0))
    {
        FrameTouch(frameTouchCount++) = PixUITouch(PixUITouch::kBegan, PixUITouch::MouseFingerId, mouse, Vector2(), 0);
        mouseDownPosition = mouse;
    }
    else if (CorvaEngine::Input::GetMouseButton(0) || CorvaEngine::Input::GetMouseButtonUp(0))
    {
        // Measured against the position of the button press, not against the previous frame. The
        // phase is therefore stationary only while the pointer is exactly where it was pressed.
        const Vector2 delta = mouseDownPosition - mouse;
        const int32_t phase = CorvaEngine::Input::GetMouseButtonUp(0) ? PixUITouch::kEnded
                              : delta == Vector2()                    ? PixUITouch::kStationary
                                                                      : PixUITouch::kMoved;
        FrameTouch(frameTouchCount++) =
            PixUITouch(phase, PixUITouch::MouseFingerId, mouse, delta, PixUITime::get_DeltaTime());
    }
}

// Reports touches whether or not they hit an item, before any raycast is made. Each touch's
// position is stored at the end of its turn, so the next frame has something to compare with.
void PixUIManager::RaiseRawTouchEvents()
{
    for (int32_t j = 0; j < frameTouchCount; ++j)
    {
        const PixUITouch touch = FrameTouch(j);
        switch (touch.phase)
        {
        case PixUITouch::kEnded:
            if (OnTouchEnded != nullptr)
                OnTouchEnded->Invoke(touch);
            break;
        case PixUITouch::kMoved:
        {
            // The delta is worked out again from the last stored position, so listeners get the
            // step since the previous poll for touches and mouse alike. A mouse pressed at x = 100
            // and then seen at 110 and 115 reports 10 and then 5. A finger with no stored position
            // raises nothing this time; its position is stored for the next.
            Vector2 last;
            if (lastTouchPositions->TryGetValue(touch.fingerId, &last))
            {
                const Vector2 d = touch.position - last;
                if (!(d == Vector2()) && OnTouchMoved != nullptr)
                    OnTouchMoved->Invoke(
                        PixUITouch(PixUITouch::kMoved, touch.fingerId, touch.position, d, touch.deltaTime));
            }
            break;
        }
        case PixUITouch::kBegan:
            lastTouchPositions->Set(touch.fingerId, touch.position);
            if (OnTouchBegan != nullptr)
                OnTouchBegan->Invoke(touch);
            break;
        default:
            break;
        }
        lastTouchPositions->Set(touch.fingerId, touch.position);
    }
}

// Matches each pressed item to this frame's touch with the same finger id, then updates or
// releases it. The index advances only past items that stay, as RemoveAt moves the next one into
// place.
void PixUIManager::UpdateTrackedPresses()
{
    for (int32_t i = 0; i < pressedItems->Count();)
    {
        PixUIItem* item = (*pressedItems)[i];
        // A destroyed item can never be released: it leaves the list.
        if (!Object::IsAlive(item))
        {
            pressedItems->RemoveAt(i);
            continue;
        }
        const int32_t finger = item->touch.fingerId;
        int32_t j = 0;
        while (j < frameTouchCount && FrameTouch(j).fingerId != finger)
            ++j;
        currentPressedItem = item;
        // The finger is gone without an ended phase, or input was switched off and no touches were
        // gathered. The item first learns that nothing is over it, then is released.
        if (j == frameTouchCount)
        {
            item->SetCurrentOverItem(nullptr);
            item->Release();
            pressedItems->RemoveAt(i);
            continue;
        }
        currentTouch = FrameTouch(j);
        // Checked again here because an item handled earlier in this loop may have run code that
        // destroyed this one.
        PixUIItem* hit = Live(HitSlot(j));
        currentHitItem = hit;
        switch (currentTouch.phase)
        {
        // A new press with the id of a finger still tracked here. The old press survives only if
        // the new one lands on the same item; otherwise it is released before PollMultiTouch
        // presses the new target.
        case PixUITouch::kBegan:
            item->SetCurrentOverItem(hit);
            if (hit != item)
            {
                item->Release();
                pressedItems->RemoveAt(i);
                continue;
            }
            break;
        case PixUITouch::kEnded:
            item->SetCurrentOverItem(hit);
            item->UpdateTouch(currentTouch);
            item->Release();
            pressedItems->RemoveAt(i);
            continue;
        default:
            item->SetCurrentOverItem(hit);
            item->UpdateTouch(currentTouch);
            break;
        }
        ++i;
    }
}

// The order matters: touches are gathered, raw events raised, hits found, old presses updated and
// only then new ones started. Releases thus come before the presses of the same frame. With input
// disabled the touch count stays 0, which makes UpdateTrackedPresses release everything.
void PixUIManager::PollMultiTouch()
{
    frameTouchCount = 0;
    if (inputEnabled)
    {
        CollectMultiTouches();
        if (frameTouchCount >= 1)
        {
            RaiseRawTouchEvents();
            for (int32_t j = 0; j < frameTouchCount; ++j)
                HitSlot(j) = RaycastForItem(FrameTouch(j).position);
        }
    }
    UpdateTrackedPresses();
    bool anyBegan = false;
    for (int32_t j = 0; j < frameTouchCount; ++j)
    {
        if (FrameTouch(j).phase != PixUITouch::kBegan)
            continue;
        anyBegan = true;
        PixUIItem* hit = Live(HitSlot(j));
        // Stored even when null, so a press on empty space replaces the former item.
        newestPressHit = hit;
        // Only an item whose Press returns true is followed until its release. OnAnyItemPressed is
        // raised for the item either way.
        if (hit != nullptr && hit->Press(FrameTouch(j)))
            pressedItems->Add(hit);
        if (hit != nullptr && OnAnyItemPressed != nullptr)
            OnAnyItemPressed->Invoke(hit);
    }
    // Raised once per poll, however many touches began, and also when none of them hit an item.
    if (anyBegan && OnAnyPress != nullptr)
        OnAnyPress->Invoke();
}

// Follows one press at a time. Touches or mouse are reduced to one active touch, which drives
// pressedItem; hovering is handled afterwards from the same hit.
void PixUIManager::PollSingleTouch()
{
    beganTouch = heldTouch = activeTouch = PixUITouch();
    activeHitItem = nullptr;
    bool began = false;
    bool held = false;
    if (inputEnabled)
    {
        PixUIItem* pressed = Live(pressedItem.Get());
        const int32_t count = CorvaEngine::Input::get_touchCount();
        if (count > 0)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                // If several touches begin together, the last in the list wins. Of the others only
                // the finger that started the current press is followed.
                const PixUITouch touch(CorvaEngine::Input::GetTouch(i));
                if (touch.phase == PixUITouch::kBegan)
                {
                    beganTouch = touch;
                    began = true;
                }
                else if (pressed != nullptr && touch.fingerId == pressStartTouch.fingerId)
                {
                    heldTouch = touch;
                    held = true;
                }
            }
        }
        else
        {
            const Vector3 mouse3 = CorvaEngine::Input::get_mousePosition();
            const Vector2 mouse(mouse3.x, mouse3.y);
            if (CorvaEngine::Input::GetMouseButtonDown(0))
            {
                beganTouch = PixUITouch(PixUITouch::kBegan, PixUITouch::MouseFingerId, mouse, Vector2(), 0);
                began = true;
            }
            else if (CorvaEngine::Input::GetMouseButton(0) || CorvaEngine::Input::GetMouseButtonUp(0))
            {
                // With nothing pressed there is no start position to measure from, so the delta is
                // zero.
                const Vector2 delta = pressed != nullptr ? pressStartTouch.position - mouse : Vector2();
                const int32_t phase = CorvaEngine::Input::GetMouseButtonUp(0) ? PixUITouch::kEnded
                                      : delta == Vector2()                    ? PixUITouch::kStationary
                                                                              : PixUITouch::kMoved;
                heldTouch = PixUITouch(phase, PixUITouch::MouseFingerId, mouse, delta, PixUITime::get_DeltaTime());
                held = true;
            }
        }
    }
    const bool hasTouch = began || held;
    if (hasTouch)
    {
        // A new touch takes precedence over the held one. If finger 1 holds item A and finger 2
        // lands on item B, A is released, B is pressed and pressStartTouch becomes finger 2's;
        // from then on finger 1 is ignored because its id no longer matches.
        activeTouch = began ? beganTouch : heldTouch;
        activeHitItem = RaycastForItem(activeTouch.position);
        PixUIItem* hit = Live(activeHitItem.Get());
        PixUIItem* pressed = Live(pressedItem.Get());
        switch (activeTouch.phase)
        {
        case PixUITouch::kBegan:
            if (pressed != nullptr)
            {
                pressed->SetCurrentOverItem(hit);
                if (pressed != hit)
                {
                    pressed->Release();
                    pressedItem = nullptr;
                }
                else
                    pressStartTouch = activeTouch;
            }
            if (hit != nullptr)
            {
                hit->Press(activeTouch);
                if (OnAnyItemPressed != nullptr)
                    OnAnyItemPressed->Invoke(hit);
            }
            // Set only after Press and the event have run, so code called from them does not yet
            // see the new item through pressedItem. It becomes null when the touch hit nothing.
            pressedItem = hit;
            pressStartTouch = activeTouch;
            break;
        case PixUITouch::kEnded:
            if (pressed != nullptr)
            {
                pressed->SetCurrentOverItem(hit);
                pressed->UpdateTouch(activeTouch);
                pressed->Release();
                pressedItem = nullptr;
            }
            break;
        default:
            if (pressed != nullptr)
            {
                pressed->SetCurrentOverItem(hit);
                pressed->UpdateTouch(activeTouch);
            }
            break;
        }
    }
    else if (PixUIItem* pressed = Live(pressedItem.Get()))
    {
        // An item is pressed but no touch belongs to it any more: the finger vanished without an
        // ended phase, or input has just been disabled. Without this release the item would stay
        // pressed.
        pressed->SetCurrentOverItem(nullptr);
        pressed->Release();
        pressedItem = nullptr;
    }

    if (hoverTracking)
    {
        if (inputEnabled)
        {
            // The mouse gets a raycast of its own only when idle; on other frames the hit of the
            // active touch serves. While the button is held there is no hover target, so an item
            // hovered before is told that the pointer left.
            const bool buttonHeld = CorvaEngine::Input::GetMouseButton(0);
            if (!hasTouch && !activeHitItem && !buttonHeld)
            {
                const Vector3 mouse = CorvaEngine::Input::get_mousePosition();
                activeHitItem = RaycastForItem(Vector2(mouse.x, mouse.y));
            }
            else if (buttonHeld)
                activeHitItem = nullptr;
        }
        PixUIItem* hit = Live(activeHitItem.Get());
        PixUIItem* hovered = Live(hoverItem.Get());
        if (hit != nullptr && hit->hoverEnabled)
        {
            // The new item is told first and receives the former one. Only when HoverOver returns
            // false does the former item get its HoverOut from here.
            const bool found = hit->HoverOver(hovered);
            if (!found && hovered != nullptr)
                hovered->HoverOut(hit);
            hoverItem = hit;
        }
        else if (hovered != nullptr)
            hovered->HoverOut(nullptr);
    }
    if (began && OnAnyPress != nullptr)
        OnAnyPress->Invoke();
}

// Enabling, or disabling twice, just stores the flag. Switching input off polls once more with the
// flag already false: the poller sees no touches and releases whatever is pressed. It must happen
// here because Update stops polling while input is off.
void PixUIManager::set_InputEnabled(bool value)
{
    if (!inputEnabled || value)
    {
        inputEnabled = value;
        return;
    }
    SortCameras();
    inputEnabled = false;
    Poll();
}

// Input is switched off while the old mode is still set, so the poller that owns the current
// presses is the one that releases them. Changing the flag first would leave those presses with a
// poller that no longer runs. When input is already off, the flag is simply stored.
void PixUIManager::set_MultiTouch(bool value)
{
    if (value != multiTouch && inputEnabled)
    {
        set_InputEnabled(false);
        multiTouch = value;
        inputEnabled = true;
        return;
    }
    multiTouch = value;
}

PixUIItem* PixUIManager::get_PressedItem()
{
    // Multi-touch: the item of the newest press, as single-touch mode gives.
    return Live(multiTouch ? newestPressHit.Get() : pressedItem.Get());
}

bool PixUIManager::IsTouchActive(int32_t fingerId)
{
    for (int32_t j = 0; j < frameTouchCount; ++j)
        if (FrameTouch(j).fingerId == fingerId)
            return true;
    return false;
}

// Returns a default PixUITouch for an unknown finger, so ask IsTouchActive first where the
// difference matters. Both search the touches gathered by multi-touch polling.
PixUITouch PixUIManager::GetTouchByFinger(int32_t fingerId)
{
    for (int32_t j = 0; j < frameTouchCount; ++j)
        if (FrameTouch(j).fingerId == fingerId)
            return FrameTouch(j);
    return PixUITouch();
}

// Tells pressed or touched descendants of the item that the pointer is now over the item itself.
// It does not release them or change the tracking lists.
void PixUIManager::CancelChildPresses(PixUIItem* item)
{
    if (multiTouch)
    {
        for (int32_t j = 0; j < kMaximumTouches; ++j)
            if (PixUIItem* hit = Live(HitSlot(j)); hit != nullptr && item->IsAncestorOf(hit))
                hit->SetCurrentOverItem(item);
        return;
    }
    if (PixUIItem* pressed = Live(pressedItem.Get()); pressed != nullptr && item->IsAncestorOf(pressed))
        pressed->SetCurrentOverItem(item);
}

// A PixUICamera already on the object wins and keeps its own mask. Setting the mask after
// AddComponent is early enough, since masks are read at each raycast and not at registration.
void PixUIManager::AdoptLegacyCamera(CorvaEngine::Camera* camera, int32_t mask)
{
    CorvaEngine::GameObject* gameObject = camera->get_gameObject();
    if (Object::IsAlive(gameObject->GetComponent<PixUICamera>()))
        return;
    gameObject->AddComponent<PixUICamera>()->SetRaycastMask(mask);
}

// The first live manager becomes the instance and, in play mode, survives scene loads. A later one
// removes only its own component, not its game object, and returns before the clock is initialized
// again.
void PixUIManager::Awake()
{
    if (!Object::IsAlive(instance))
    {
        instance = this;
        if (get_transform()->get_childCount() > 0)
            PixUtil::LogError(
                "PixUIManager should sit on a game object without children: they survive scene loads with it");
        if (CorvaEngine::Application::get_isPlaying())
            Object::DontDestroyOnLoad(get_gameObject());
    }
    else if (instance != this)
    {
        LogText("PixUIManager: a second manager in the scene removes itself");
        // The duplicate's camera setting would disappear with it, so it is turned into a
        // PixUICamera first and still receives input through the surviving manager.
        if (legacyCamera)
        {
            AdoptLegacyCamera(legacyCamera.Get(), legacyRaycastMask);
            legacyCamera = nullptr;
        }
        Object::Destroy(this);
        return;
    }
    PixUITime::Init();
    if (!hoverAllowed)
        hoverTracking = false;
}

void PixUIManager::Start()
{
    if (legacyCamera)
    {
        LogText("PixUIManager: the legacy UI camera setting becomes a PixUICamera");
        AdoptLegacyCamera(legacyCamera.Get(), legacyRaycastMask);
        // Cleared so that the conversion happens once.
        legacyCamera = nullptr;
    }
}

// The clock ticks even while input is off. It ticks before polling because mouse touches take
// their delta time from it.
void PixUIManager::Update()
{
    PixUITime::Tick();
    ++frameNumber;
    // After 4294967295 the counter wraps; 0 is skipped, so no frame carries that number.
    if (frameNumber == 0)
        frameNumber = 1;
    if (!inputEnabled)
        return;
    // Sorted anew each frame, since depths, hosts and registrations may have changed since the
    // last one.
    SortCameras();
    Poll();
    // Raised after the poll, so listeners see this frame's presses and releases.
    if (OnInputUpdate != nullptr)
        OnInputUpdate->Invoke();
    // The axis is read only while someone listens. Its managed name string is created on the first
    // such frame and reused after that.
    if (OnScrollWheel != nullptr)
    {
        static System::String* const axis = System::String::New(kScrollWheelAxis);
        const float value = CorvaEngine::Input::GetAxis(axis);
        if (value != 0.0f && OnScrollWheel != nullptr)
            OnScrollWheel->Invoke(value);
    }
}

// ---- PixUIAudioManager

PixUIAudioManager* PixUIAudioManager::get_Instance()
{
    return FoundOrMade(instance);
}

// Keeps the first live instance, as the UI manager does. A source set beforehand is preferred,
// then one on the same object; failing both, one is added with play-on-awake turned off.
void PixUIAudioManager::Awake()
{
    if (!Object::IsAlive(instance))
        instance = this;
    else if (instance != this)
    {
        Object::Destroy(this);
        return;
    }
    if (!audioSource)
    {
        audioSource = GetComponent<CorvaEngine::AudioSource>();
        if (!audioSource)
        {
            audioSource = get_gameObject()->AddComponent<CorvaEngine::AudioSource>();
            audioSource->set_playOnAwake(false);
        }
    }
}

// Needs the source that Awake finds or adds, as it is used here without a test.
void PixUIAudioManager::Play(CorvaEngine::AudioClip* clip)
{
    audioSource->PlayOneShot(clip, CorvaEngine::AudioListener::get_volume());
}

// ---- registration

void PixUICamera::Register(Nakri::ImageBuilder& image)
{
    // Registered names are plain strings, separate from the C++ identifiers: renaming a member
    // leaves its registered name unchanged until the string is edited too.
    image.Class<PixUICamera>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("raycastMask", &PixUICamera::raycastMask)
        .Field("raycastMode", &PixUICamera::raycastMode)
        .Field("savedRaycastMask", &PixUICamera::savedRaycastMask, Nakri::kFieldPrivate)
        .Method<&PixUICamera::get_RaycastMode>("get_RaycastMode")
        .Method<&PixUICamera::SetRaycastMask>("SetRaycastMask")
        .Method<&PixUICamera::get_EffectiveMask>("get_EffectiveMask")
        .Method<&PixUICamera::get_HostCamera>("get_HostCamera")
        .Method<&PixUICamera::SuspendRaycasts>("SuspendRaycasts")
        .Method<&PixUICamera::ResumeRaycasts>("ResumeRaycasts")
        .Method<&PixUICamera::OnEnable>("OnEnable")
        .Method<&PixUICamera::OnDisable>("OnDisable");
}

void PixUIManager::Register(Nakri::ImageBuilder& image)
{
    // The manager's Update comes before every default-order script's: the
    // UI clock and the frame's touches are ready when they run.
    image.Class<PixUIManager>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::DefaultExecutionOrder>(+[](CorvaEngine::DefaultExecutionOrder* attribute)
                                                            { attribute->order = PixUIManager::kExecutionOrder; })
        .Field("legacyCamera", &PixUIManager::legacyCamera)
        .Field("sortedCameras", &PixUIManager::sortedCameras, Nakri::kFieldPrivate)
        .Field("legacyRaycastMask", &PixUIManager::legacyRaycastMask)
        .Field("inputEnabled", &PixUIManager::inputEnabled, Nakri::kFieldPrivate)
        .Field("hoverAllowed", &PixUIManager::hoverAllowed)
        .Field("pressedItem", &PixUIManager::pressedItem, Nakri::kFieldPrivate)
        .Field("hoverItem", &PixUIManager::hoverItem, Nakri::kFieldPrivate)
        .Field("pressStartTouch", &PixUIManager::pressStartTouch, Nakri::kFieldPrivate)
        .Field("hoverTracking", &PixUIManager::hoverTracking)
        .Field("multiTouch", &PixUIManager::multiTouch, Nakri::kFieldPrivate)
        .Field("frameTouches", &PixUIManager::frameTouches, Nakri::kFieldPrivate)
        .Field("pressedItems", &PixUIManager::pressedItems, Nakri::kFieldPrivate)
        .Field("touchHitItems", &PixUIManager::touchHitItems, Nakri::kFieldPrivate)
        .Field("frameTouchCount", &PixUIManager::frameTouchCount, Nakri::kFieldPrivate)
        .Field("mouseDownPosition", &PixUIManager::mouseDownPosition, Nakri::kFieldPrivate)
        .Field("beganTouch", &PixUIManager::beganTouch, Nakri::kFieldPrivate)
        .Field("heldTouch", &PixUIManager::heldTouch, Nakri::kFieldPrivate)
        .Field("activeTouch", &PixUIManager::activeTouch, Nakri::kFieldPrivate)
        .Field("activeHitItem", &PixUIManager::activeHitItem, Nakri::kFieldPrivate)
        .Field("lastHit", &PixUIManager::lastHit, Nakri::kFieldPrivate)
        .Field("lastRay", &PixUIManager::lastRay, Nakri::kFieldPrivate)
        .Field("lastTouchPositions", &PixUIManager::lastTouchPositions, Nakri::kFieldPrivate)
        .Field("currentTouch", &PixUIManager::currentTouch, Nakri::kFieldPrivate)
        .Field("currentHitItem", &PixUIManager::currentHitItem, Nakri::kFieldPrivate)
        .Field("currentPressedItem", &PixUIManager::currentPressedItem, Nakri::kFieldPrivate)
        .Field("newestPressHit", &PixUIManager::newestPressHit, Nakri::kFieldPrivate)
        .Field("OnAnyPress", &PixUIManager::OnAnyPress, Nakri::kFieldPrivate)
        .Field("OnInputUpdate", &PixUIManager::OnInputUpdate, Nakri::kFieldPrivate)
        .Field("OnAnyItemPressed", &PixUIManager::OnAnyItemPressed, Nakri::kFieldPrivate)
        .Field("OnScrollWheel", &PixUIManager::OnScrollWheel, Nakri::kFieldPrivate)
        .Field("OnTouchBegan", &PixUIManager::OnTouchBegan, Nakri::kFieldPrivate)
        .Field("OnTouchMoved", &PixUIManager::OnTouchMoved, Nakri::kFieldPrivate)
        .Field("OnTouchEnded", &PixUIManager::OnTouchEnded, Nakri::kFieldPrivate)
        .StaticField("instance", &PixUIManager::instance, Nakri::kFieldPrivate)
        .StaticField("registeredCameras", &PixUIManager::registeredCameras, Nakri::kFieldPrivate)
        .Method<&PixUIManager::get_Instance>("get_Instance")
        .Method<&PixUIManager::get_InstanceIfExists>("get_InstanceIfExists")
        .Method<&PixUIManager::RegisterCamera>("RegisterCamera")
        .Method<&PixUIManager::UnregisterCamera>("UnregisterCamera")
        .Method<&PixUIManager::GetCameraForObject>("GetCameraForObject")
        .Method<&PixUIManager::RaycastForItem>("RaycastForItem")
        .Method<&PixUIManager::get_InputEnabled>("get_InputEnabled")
        .Method<&PixUIManager::set_InputEnabled>("set_InputEnabled")
        .Method<&PixUIManager::get_MultiTouch>("get_MultiTouch")
        .Method<&PixUIManager::set_MultiTouch>("set_MultiTouch")
        .Method<&PixUIManager::get_PressedItem>("get_PressedItem")
        .Method<&PixUIManager::get_TouchHitItems>("get_TouchHitItems")
        .Method<&PixUIManager::IsTouchActive>("IsTouchActive")
        .Method<&PixUIManager::GetTouchByFinger>("GetTouchByFinger")
        .Method<&PixUIManager::CancelChildPresses>("CancelChildPresses")
        .Method<&PixUIManager::add_OnAnyPress>("add_OnAnyPress")
        .Method<&PixUIManager::remove_OnAnyPress>("remove_OnAnyPress")
        .Method<&PixUIManager::add_OnInputUpdate>("add_OnInputUpdate")
        .Method<&PixUIManager::remove_OnInputUpdate>("remove_OnInputUpdate")
        .Method<&PixUIManager::add_OnAnyItemPressed>("add_OnAnyItemPressed")
        .Method<&PixUIManager::remove_OnAnyItemPressed>("remove_OnAnyItemPressed")
        .Method<&PixUIManager::add_OnScrollWheel>("add_OnScrollWheel")
        .Method<&PixUIManager::remove_OnScrollWheel>("remove_OnScrollWheel")
        .Method<&PixUIManager::add_OnTouchBegan>("add_OnTouchBegan")
        .Method<&PixUIManager::remove_OnTouchBegan>("remove_OnTouchBegan")
        .Method<&PixUIManager::add_OnTouchMoved>("add_OnTouchMoved")
        .Method<&PixUIManager::remove_OnTouchMoved>("remove_OnTouchMoved")
        .Method<&PixUIManager::add_OnTouchEnded>("add_OnTouchEnded")
        .Method<&PixUIManager::remove_OnTouchEnded>("remove_OnTouchEnded")
        .Method<&PixUIManager::Awake>("Awake")
        .Method<&PixUIManager::Start>("Start")
        .Method<&PixUIManager::Update>("Update");
    // Registered along with the manager, so this one call brings both classes into the image.
    image.Class<PixUIAudioManager>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("audioSource", &PixUIAudioManager::audioSource)
        .StaticField("instance", &PixUIAudioManager::instance, Nakri::kFieldPrivate)
        .Method<&PixUIAudioManager::get_Instance>("get_Instance")
        .Method<&PixUIAudioManager::Play>("Play")
        .Method<&PixUIAudioManager::Awake>("Awake");
}
} // namespace PixToolkit
