/*
 * Turns presses, wheel movement, scrollbar moves and length changes into one scroll fraction,
 * percent, and a local position for the content object. set_Value clamps the fraction, notifies
 * listeners and places the content from the two lengths. A swipe works the other way round:
 * SwipeUpdate moves contentDestOffset, places the content there and derives the fraction from it,
 * which lets the content pass its ends for a while. BackgroundDown hooks SwipeUpdate to the
 * manager's input update, and after a drag the hook outlives the release until inertia and spring
 * back have run out. OnEnable and OnDisable wire and unwire the linked objects.
 */
#include "Game/SpriteToolkit/UI/PixUIScrollableArea.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Game/SpriteToolkit/UI/PixUITime.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <limits>

namespace PixToolkit
{
// constinit makes the compiler reject an initializer that would have to run at startup, so both
// descriptors are ready before any dynamic initialization.
constinit Nakri::ClassInfo PixUIScrollableAreaEventHandler::s_Class{
    Nakri::DescribeClass<PixUIScrollableAreaEventHandler>("", "PixUIScrollableAreaEventHandler")};
constinit Nakri::ClassInfo PixUIScrollableArea::s_Class{
    Nakri::DescribeClass<PixUIScrollableArea>("", "PixUIScrollableArea")};

using CorvaEngine::Mathf;
using CorvaEngine::Matrix4x4;
using CorvaEngine::Object;
using CorvaEngine::Transform;
using CorvaEngine::Vector3;

// Signs of the eight corners of a box. Scaled by a mesh's extents and added to its center, they
// give the real corners.
const Vector3 PixUIScrollableArea::boxCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                                    {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};

namespace
{
// Treats a reference to a destroyed object like an empty one, so callers need one null test before
// they touch a linked object.
template <class T> T* Live(const CorvaEngine::Ref<T>& reference)
{
    return Object::IsAlive(reference.Get()) ? reference.Get() : nullptr;
}

// The axis value as a fraction of the scrollable distance.
float Fraction(float along, float distance)
{
    // Content that fits its window has no distance to scroll, so it yields 0 instead of a division
    // by zero. The result is not clamped: 7 along a distance of 6 gives about 1.17.
    return distance > Mathf::Epsilon ? along / distance : 0.0f;
}
} // namespace

// ---- lengths and value

void PixUIScrollableArea::set_ContentLength(float value)
{
    // The old and new lengths go in as pairs because the scrolled distance must be worked out from
    // the old ones before the fields are overwritten.
    if (PixUIAcceptFinite("PixUIScrollableArea.ContentLength", value))
        ChangeContentAndVisibleLength(contentLength, value, visibleAreaLength, visibleAreaLength);
}

void PixUIScrollableArea::set_VisibleAreaLength(float value)
{
    if (PixUIAcceptFinite("PixUIScrollableArea.VisibleAreaLength", value))
        ChangeContentAndVisibleLength(contentLength, contentLength, visibleAreaLength, value);
}

PixUILayout* PixUIScrollableArea::get_BackgroundLayoutItem() const
{
    return backgroundLayoutItem ? backgroundLayoutItem.Get() : nullptr;
}

PixUILayoutContainer* PixUIScrollableArea::get_ContentLayoutContainer() const
{
    return contentLayoutContainer ? contentLayoutContainer.Get() : nullptr;
}

namespace
{
PixUILayoutReshapeHandler* ReshapeHandler(PixUIScrollableArea* area)
{
    // Adding and removing both ask for a handler here, so removal depends on handlers matching by
    // target and function. Keep the lambda in this one place: a second one, even with the same
    // body, would be a different function.
    return PixUILayoutReshapeHandler::New(
        area, [](System::Object* self, Vector3 minDelta, Vector3 maxDelta)
        { static_cast<PixUIScrollableArea*>(self)->LayoutReshaped(minDelta, maxDelta); });
}

PixUIScrollbarEventHandler* ScrollbarHandler(PixUIScrollableArea* area)
{
    return PixUIScrollbarEventHandler::New(area, [](System::Object* self, PixUIScrollbar* scrollbar)
                                           { static_cast<PixUIScrollableArea*>(self)->ScrollbarMoved(scrollbar); });
}
} // namespace

void PixUIScrollableArea::set_BackgroundLayoutItem(PixUILayout* value)
{
    // Setting the same layout again must not add the handler a second time.
    if (get_BackgroundLayoutItem() == value)
        return;
    // The old layout has to be unhooked before the field is overwritten, or it would go on
    // resizing this area.
    if (PixUILayout* old = Live(backgroundLayoutItem))
        old->remove_OnReshape(ReshapeHandler(this));
    backgroundLayoutItem = value;
    if (value != nullptr)
        value->add_OnReshape(ReshapeHandler(this));
}

void PixUIScrollableArea::set_ContentLayoutContainer(PixUILayoutContainer* value)
{
    if (get_ContentLayoutContainer() == value)
        return;
    // One handler serves for both the removal from the old container and the addition to the new
    // one. Assigning a container does not measure it; contentLength follows when
    // ContentLayoutChanged runs.
    PixUIEventHandler* handler =
        PixUIMemberHandler<PixUIScrollableArea, &PixUIScrollableArea::ContentLayoutChanged>(this);
    if (PixUILayoutContainer* old = Live(contentLayoutContainer))
        old->remove_OnContentChanged(handler);
    contentLayoutContainer = value;
    if (value != nullptr)
        value->add_OnContentChanged(handler);
}

CorvaEngine::GameObject* PixUIScrollableArea::get_MessageTarget()
{
    // The target is stored on the background item, not on the area. Without a live item the getter
    // returns null and the setter does nothing.
    PixUIItem* item = Live(backgroundItem);
    return item != nullptr && item->messageTarget ? item->messageTarget.Get() : nullptr;
}

void PixUIScrollableArea::set_MessageTarget(CorvaEngine::GameObject* value)
{
    if (PixUIItem* item = Live(backgroundItem); item != nullptr && item->messageTarget.Get() != value)
        item->messageTarget = value;
}

float PixUIScrollableArea::get_Value() const
{
    // percent can lie outside 0 to 1 while a swipe pulls past an end, so outside readers get the
    // clamped value.
    return Mathf::Clamp01(percent);
}

PixUIEventHandler* PixUIScrollableArea::SwipeHandler()
{
    return PixUIMemberHandler<PixUIScrollableArea, &PixUIScrollableArea::SwipeUpdate>(this);
}

void PixUIScrollableArea::StopSwipe()
{
    // Does not create a manager just to unhook from it, which matters when OnDisable calls this
    // during teardown.
    if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
        manager->remove_OnInputUpdate(SwipeHandler());
    isBackgroundDown = false;
    isSwipeScrolling = false;
}

void PixUIScrollableArea::SendScrollMessage()
{
    PixUISendOptionalMessage(get_MessageTarget(), scrollMessageName, this);
}

void PixUIScrollableArea::set_Value(float value)
{
    if (!PixUIAcceptFinite("PixUIScrollableArea.Value", value))
        return;
    // The clamped value is compared with the raw percent, so setting 0 while the content is pulled
    // to -0.1 counts as a change and ends the pull.
    const float clamped = Mathf::Clamp01(value);
    if (clamped != percent)
    {
        percent = clamped;
        // Listeners run before the content is placed: they read the new value here, but
        // get_ContentOffset still gives the old position.
        if (OnScroll != nullptr)
            OnScroll->Invoke(this);
        // A value set from outside ends a drag.
        if (isBackgroundDown || isSwipeScrolling)
            StopSwipe();
        SendScrollMessage();
    }
    // This and the placing below run even when the value is unchanged, because the lengths may
    // have changed. The scrollbar is set without an event, since an event would come back through
    // ScrollbarMoved.
    if (PixUIScrollbar* scrollbar = Live(scrollBar))
        scrollbar->SetScrollPercentWithoutEvent(percent);
    UpdateContentPosition();
}

void PixUIScrollableArea::SetScrollPercentWithoutEvent(float value)
{
    if (!PixUIAcceptFinite("PixUIScrollableArea.SetScrollPercentWithoutEvent", value))
        return;
    // Unlike set_Value, this raises no OnScroll, sends no message and leaves a running swipe
    // alone, so the next SwipeUpdate can replace the value with its own.
    percent = Mathf::Clamp01(value);
    if (PixUIScrollbar* scrollbar = Live(scrollBar))
        scrollbar->SetScrollPercentWithoutEvent(percent);
    UpdateContentPosition();
}

Vector3 PixUIScrollableArea::get_ContentOffset()
{
    CorvaEngine::GameObject* content = Live(contentContainer);
    if (content == nullptr)
        return Vector3();
    const Vector3 local = content->get_transform()->get_localPosition();
    // Scrolling on moves the content left or up, so x changes sign and y does not. An offset of 3
    // is a local x of -3 on the horizontal axis and a local y of 3 on the vertical one.
    // set_ContentOffset applies the same flip and must stay its exact inverse.
    return Vector3(-local.x, local.y, local.z);
}

void PixUIScrollableArea::set_ContentOffset(Vector3 value)
{
    if (CorvaEngine::GameObject* content = Live(contentContainer))
        content->get_transform()->set_localPosition(Vector3(-value.x, value.y, value.z));
}

void PixUIScrollableArea::UpdateContentPosition()
{
    // With content 10, window 4 and value 0.5 the offset is 3. Content shorter than its window
    // would give a negative distance, so it is held at 0. The other two axes keep their current
    // offset.
    const float distance = std::max((contentLength - visibleAreaLength) * get_Value(), 0.0f);
    Vector3 offset = get_ContentOffset();
    AlongAxis(offset) = distance;
    set_ContentOffset(offset);
}

void PixUIScrollableArea::ChangeContentAndVisibleLength(float oldContent, float newContent, float oldWindow,
                                                        float newWindow)
{
    // The scrolled distance stays.
    float value = 0.0f;
    // Content 10 in a window of 4 at value 0.5 is scrolled by 3. If the content grows to 16, the
    // value becomes 3 / 12 = 0.25 and the offset is still 3. Equal new lengths leave nothing to
    // scroll and give 0; a result beyond 0 to 1 is clamped by set_Value.
    if (newContent - newWindow != 0.0f)
        value = (oldContent - oldWindow) * get_Value() / (newContent - newWindow);
    // Both lengths must be stored before set_Value, which places the content from them. If the
    // fraction changes, set_Value also notifies listeners and ends a drag.
    contentLength = newContent;
    visibleAreaLength = newWindow;
    UpdateScrollbarActiveState();
    set_Value(value);
}

void PixUIScrollableArea::UpdateScrollbarActiveState()
{
    PixUIScrollbar* scrollbar = Live(scrollBar);
    if (scrollbar == nullptr)
        return;
    CorvaEngine::GameObject* holder = scrollbar->get_gameObject();
    // Content that just fits needs no scrollbar, so equal lengths hide it. The whole game object
    // is switched, and only when its state differs.
    const bool wanted = contentLength > visibleAreaLength;
    if (holder->get_activeSelf() != wanted)
        holder->SetActive(wanted);
}

void PixUIScrollableArea::LayoutReshaped(Vector3 minDelta, Vector3 maxDelta)
{
    // The window grows by what its far edge gains over its near one. Deltas of -0.5 and 1 add 1.5,
    // while a plain move, with both deltas equal, adds 0.
    const float growth = Vertical() ? maxDelta.y - minDelta.y : maxDelta.x - minDelta.x;
    ChangeContentAndVisibleLength(contentLength, contentLength, visibleAreaLength, visibleAreaLength + growth);
}

void PixUIScrollableArea::ContentLayoutChanged()
{
    PixUILayoutContainer* container = Live(contentLayoutContainer);
    if (container == nullptr)
        return;
    const float length = Vertical() ? container->get_InnerSize().y : container->get_InnerSize().x;
    ChangeContentAndVisibleLength(contentLength, length, visibleAreaLength, visibleAreaLength);
}

// ---- measuring

float PixUIScrollableArea::MeasureContentLength()
{
    // Inverted limits mark an empty box: the first corner found replaces them, and if they are
    // still there after the walk, no mesh was found. The result is returned and not stored, so a
    // caller has to pass it to set_ContentLength itself.
    constexpr float F = std::numeric_limits<float>::max();
    const Vector3 startMin(F, F, F), startMax(-F, -F, -F);
    Vector3 min = startMin, max = startMax;
    if (CorvaEngine::GameObject* content = Live(contentContainer))
    {
        // Measuring in the container's local space keeps the current scroll position and the
        // parents' scale out of the result.
        Transform* transform = content->get_transform();
        GetRendererBoundsInChildren(transform->get_worldToLocalMatrix(), &min, &max, transform);
    }
    if (min != startMin && max != startMax)
    {
        // The container's origin always counts.
        min = Vector3::Min(min, Vector3());
        // Content reaching from y -5 to -1 therefore measures 5, not 4, since the gap up to the
        // origin is part of it.
        max = Vector3::Max(max, Vector3());
        return Vertical() ? max.y - min.y : max.x - min.x;
    }
    PixUtil::LogError(kNothingToMeasureError);
    return visibleAreaLength * 0.9f;
}

void PixUIScrollableArea::GetRendererBoundsInChildren(Matrix4x4 root, Vector3* min, Vector3* max, Transform* transform)
{
    // Widens the box that the caller has seeded and never resets it, so one box can gather a whole
    // tree.
    if (CorvaEngine::MeshFilter* filter = transform->GetComponent<CorvaEngine::MeshFilter>())
        if (CorvaEngine::Mesh* mesh = filter->get_sharedMesh(); Object::IsAlive(mesh))
        {
            const CorvaEngine::Bounds bounds = mesh->get_bounds();
            // Goes from the mesh's own space to world space and on into the space of the root
            // matrix.
            const Matrix4x4 matrix = root * transform->get_localToWorldMatrix();
            // All eight corners are needed because a rotated child can have its extreme point at
            // any of them.
            for (const Vector3& corner : boxCorners)
            {
                const Vector3 p =
                    matrix.MultiplyPoint(bounds.get_center() + Vector3::Scale(bounds.get_extents(), corner));
                *min = Vector3::Min(*min, p);
                *max = Vector3::Max(*max, p);
            }
        }
    const int32_t children = transform->get_childCount();
    for (int32_t i = 0; i < children; ++i)
    {
        Transform* child = transform->GetChild(i);
        // An inactive child is skipped with everything below it. The object the walk starts from
        // is not tested.
        if (child->get_gameObject()->get_activeSelf())
            GetRendererBoundsInChildren(root, min, max, child);
    }
}

// ---- swiping

bool PixUIScrollableArea::PressLocalPosition(Vector3* local)
{
    Vector3 world;
    // The press is taken in the space of this area, not of the content, so moving the content does
    // not shift the point it is measured by.
    if (!PixUIClickWorldPosition(backgroundItem.Get(), get_gameObject(), &world))
        return false;
    *local = get_transform()->InverseTransformPoint(world);
    return true;
}

void PixUIScrollableArea::BackgroundDown()
{
    // Content that fits its window cannot be swiped, not even as a rubber band.
    if (!allowSwipeScrolling || contentLength <= visibleAreaLength)
        return;
    // A press that catches the content during inertia finds the handler already hooked; adding it
    // again could run SwipeUpdate twice per update.
    if (!isBackgroundDown && !isSwipeScrolling)
        PixUIManager::get_Instance()->add_OnInputUpdate(SwipeHandler());
    Vector3 press;
    if (!PressLocalPosition(&press))
        press = Vector3();
    // The drag is measured from this point and this offset. Starting from the content's current
    // offset lets a press take over a moving list without a jump.
    pressStartLocalPos = prevPressLocalPos = press;
    contentStartOffset = contentDestOffset = get_ContentOffset();
    isBackgroundDown = true;
    // Stops leftover inertia, so holding the list still and letting go leaves it at rest.
    swipeVelocity = 0.0f;
}

void PixUIScrollableArea::BackgroundRelease()
{
    if (!allowSwipeScrolling)
        return;
    // A tap: nothing to carry on; a drag keeps running for its inertia.
    if (isBackgroundDown && !isSwipeScrolling)
        PixUIManager::get_Instance()->remove_OnInputUpdate(SwipeHandler());
    isBackgroundDown = false;
}

void PixUIScrollableArea::UpdateSwipeDestination()
{
    Vector3 press;
    // Without a press point the destination of the last update stays in force.
    if (!PressLocalPosition(&press))
        return;
    const Vector3 moved = press - pressStartLocalPos;
    float along;
    if (Vertical())
    {
        // The step since the last stored press point, not a speed per second. A finger that rests
        // before it lifts leaves 0 here and so no inertia.
        swipeVelocity = press.y - prevPressLocalPos.y;
        along = moved.y;
    }
    else
    {
        // The offset grows as the content moves left, so a press moving from 0 to -0.3 counts as
        // 0.3 forward.
        swipeVelocity = -(press.x - prevPressLocalPos.x);
        along = -moved.x;
    }
    if (!isSwipeScrolling && std::fabs(along) > kSwipeThreshold)
    {
        // The flag stays set until the swipe ends, so the threshold is tested and child presses
        // are cancelled once per swipe.
        isSwipeScrolling = true;
        // Buttons inside the content do not click once the list moves.
        PixUIManager::get_Instance()->CancelChildPresses(backgroundItem.Get());
    }
    if (!isSwipeScrolling)
        return;
    const Vector3 current = get_ContentOffset();
    // Built from the offset at the press plus the whole move, not step by step, so rounding errors
    // do not pile up and the content stays under the finger.
    Vector3 destination = contentStartOffset + Vector3(-moved.x, moved.y, moved.z);
    // The cross axis and depth keep their current values, so a slanted swipe does not push the
    // content sideways.
    if (Vertical())
        destination.x = current.x;
    else
        destination.y = current.y;
    destination.z = current.z;
    contentDestOffset = destination;
    prevPressLocalPos = press;
}

void PixUIScrollableArea::SwipeUpdate()
{
    // The destination must be fresh before the flag is tested, since this call is what turns a
    // press into a swipe.
    if (isBackgroundDown)
        UpdateSwipeDestination();
    if (!isSwipeScrolling)
        return;
    float b = AlongAxis(contentDestOffset);
    const float window = visibleAreaLength;
    const float distance = contentLength - visibleAreaLength;
    if (isBackgroundDown)
    {
        // Rubber band: the pull past an end shrinks with its ratio to the window.
        if (b < 0.0f)
            b = std::min(b + (b / window) * kRubberBand, 0.0f);
        else if (b > distance)
            b = std::max(b + ((b - distance) / window) * kRubberBand, distance);
    }
    else
    {
        // Speeds below a thousandth of the window count as standing still, 0.004 for a window of
        // 4.
        const float rest = window * 0.001f;
        const float dt = PixUITime::get_DeltaTime();
        if (b < 0.0f || b > distance)
        {
            const float target = b < 0.0f ? 0.0f : distance;
            // snapBackVelocity is both read and updated by SmoothDamp, so it has to survive from
            // one update to the next.
            b = Mathf::SmoothDamp(b, target, snapBackVelocity, kSpringTime, Mathf::Infinity, dt);
            if (std::fabs(snapBackVelocity) < rest)
            {
                snapBackVelocity = 0.0f;
                // Landing exactly on the end makes the next update miss this branch and, with
                // swipeVelocity cleared below, finish the swipe.
                b = target;
            }
            swipeVelocity = 0.0f;
        }
        else if (swipeVelocity != 0.0f)
        {
            // A last step of 0.06 at a dt of 0.02 moves the content by 0.024, and the step then
            // decays by 5% to 0.057.
            b += swipeVelocity * dt * kInertiaScale;
            swipeVelocity =
                std::fabs(swipeVelocity) > rest ? Mathf::Lerp(swipeVelocity, 0.0f, dt * kInertiaDecay) : 0.0f;
        }
        else
        {
            // Inside the ends and without speed the swipe is over; unhooking here ends the
            // per-update work that BackgroundDown started.
            isSwipeScrolling = false;
            PixUIManager::get_Instance()->remove_OnInputUpdate(SwipeHandler());
        }
    }
    AlongAxis(contentDestOffset) = b;
    // Past the ends while pulled or springing back: the content follows
    // the offset, not the clamped value.
    const float value = Fraction(b, distance);
    if (value != percent)
    {
        // Stored unclamped: an offset of -0.875 over a distance of 6 gives about -0.146, which
        // listeners see as 0 through get_Value. Here the content is moved before they run, unlike
        // in set_Value.
        percent = value;
        set_ContentOffset(contentDestOffset);
        if (OnScroll != nullptr)
            OnScroll->Invoke(this);
        SendScrollMessage();
    }
    if (PixUIScrollbar* scrollbar = Live(scrollBar))
    {
        // Reads the offset back from the content, because a listener may have called set_Value and
        // moved it since.
        Vector3 offset = get_ContentOffset();
        scrollbar->SetScrollPercentWithoutEvent(Fraction(AlongAxis(offset), distance));
    }
}

void PixUIScrollableArea::ScrollbarMoved(PixUIScrollbar* scrollbar)
{
    // set_Value ends a drag only when the value changes, so the lines below cover a scrollbar that
    // reports the value already held.
    set_Value(scrollbar->get_Value());
    // Must be cleared before BackgroundRelease, which then takes the press for a tap and unhooks
    // the input handler.
    isSwipeScrolling = false;
    if (isBackgroundDown)
        BackgroundRelease();
}

// ---- wheel

void PixUIScrollableArea::BackgroundHoverOver()
{
    if (!allowScrollWheel)
        return;
    // Repeated hover events must not hook the wheel twice, or one notch would scroll two steps.
    if (!isWheelListening)
        PixUIManager::get_Instance()->add_OnScrollWheel(
            PixUIMemberFloatHandler<PixUIScrollableArea, &PixUIScrollableArea::ScrollWheelChanged>(this));
    isWheelListening = true;
}

void PixUIScrollableArea::BackgroundHoverOut()
{
    // Tests the hook and not allowScrollWheel, so switching the option off during a hover still
    // lets the handler go.
    if (isWheelListening)
        PixUIManager::get_Instance()->remove_OnScrollWheel(
            PixUIMemberFloatHandler<PixUIScrollableArea, &PixUIScrollableArea::ScrollWheelChanged>(this));
    isWheelListening = false;
}

void PixUIScrollableArea::ScrollWheelChanged(float delta)
{
    if (delta == 0.0f)
        return;
    // A positive delta scrolls toward the start. A linked scrollbar takes a step of its own and
    // reports back through ScrollbarMoved; without one the value moves by a tenth, and 0.95 ends
    // at 1 because set_Value clamps.
    if (PixUIScrollbar* scrollbar = Live(scrollBar))
        scrollbar->ScrollStep(delta > 0.0f ? -1 : 1);
    else
        set_Value(get_Value() + (delta > 0.0f ? -kWheelStep : kWheelStep));
}

// ---- lifecycle

void PixUIScrollableArea::Subscribe(bool add)
{
    // Adding and removing share one body so the two lists cannot drift apart. A link that is empty
    // or destroyed is passed over.
    if (PixUIScrollbar* scrollbar = Live(scrollBar))
        add ? scrollbar->add_OnScroll(ScrollbarHandler(this)) : scrollbar->remove_OnScroll(ScrollbarHandler(this));
    if (PixUIItem* item = Live(backgroundItem))
    {
        using Area = PixUIScrollableArea;
        PixUIEventHandler* down = PixUIMemberHandler<Area, &Area::BackgroundDown>(this);
        PixUIEventHandler* release = PixUIMemberHandler<Area, &Area::BackgroundRelease>(this);
        PixUIEventHandler* over = PixUIMemberHandler<Area, &Area::BackgroundHoverOver>(this);
        PixUIEventHandler* out = PixUIMemberHandler<Area, &Area::BackgroundHoverOut>(this);
        add ? item->add_OnDown(down) : item->remove_OnDown(down);
        add ? item->add_OnRelease(release) : item->remove_OnRelease(release);
        add ? item->add_OnHoverOver(over) : item->remove_OnHoverOver(over);
        add ? item->add_OnHoverOut(out) : item->remove_OnHoverOut(out);
    }
    if (PixUILayout* layout = Live(backgroundLayoutItem))
        add ? layout->add_OnReshape(ReshapeHandler(this)) : layout->remove_OnReshape(ReshapeHandler(this));
    if (PixUILayoutContainer* container = Live(contentLayoutContainer))
    {
        PixUIEventHandler* changed =
            PixUIMemberHandler<PixUIScrollableArea, &PixUIScrollableArea::ContentLayoutChanged>(this);
        add ? container->add_OnContentChanged(changed) : container->remove_OnContentChanged(changed);
    }
}

void PixUIScrollableArea::OnEnable()
{
    Subscribe(true);
}

void PixUIScrollableArea::OnDisable()
{
    Subscribe(false);
    if (isWheelListening)
    {
        // BackgroundHoverOut is not reused here because it asks for the manager through
        // get_Instance, while on disable a missing manager has to be accepted.
        if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
            manager->remove_OnScrollWheel(
                PixUIMemberFloatHandler<PixUIScrollableArea, &PixUIScrollableArea::ScrollWheelChanged>(this));
        isWheelListening = false;
    }
    // A disabled area must not stay hooked to the input update, whether the press is still held or
    // the content is coasting.
    if (isBackgroundDown || isSwipeScrolling)
        StopSwipe();
    swipeVelocity = 0.0f;
}

// ---- registration

void PixUIScrollableArea::Register(Nakri::ImageBuilder& image)
{
    using Area = PixUIScrollableArea;
    // ECMA-335's assembly access: the offset is internal.
    constexpr uint32_t kMethodAssembly = 0x3;
    image.Class<PixUIScrollableAreaEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIScrollableAreaEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    // The press and swipe state is public in the C++ class but registered as private. Helpers such
    // as ChangeContentAndVisibleLength and UpdateContentPosition are not registered at all.
    image.Class<PixUIScrollableArea>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("contentLength", &Area::contentLength)
        .Field("visibleAreaLength", &Area::visibleAreaLength)
        .Field("contentContainer", &Area::contentContainer)
        .Field("scrollBar", &Area::scrollBar)
        .Field("backgroundItem", &Area::backgroundItem)
        .Field("scrollAxis", &Area::scrollAxis)
        .Field("allowSwipeScrolling", &Area::allowSwipeScrolling)
        .Field("allowScrollWheel", &Area::allowScrollWheel)
        .Field("backgroundLayoutItem", &Area::backgroundLayoutItem)
        .Field("contentLayoutContainer", &Area::contentLayoutContainer)
        .Field("isBackgroundDown", &Area::isBackgroundDown, Nakri::kFieldPrivate)
        .Field("isWheelListening", &Area::isWheelListening, Nakri::kFieldPrivate)
        .Field("pressStartLocalPos", &Area::pressStartLocalPos, Nakri::kFieldPrivate)
        .Field("contentStartOffset", &Area::contentStartOffset, Nakri::kFieldPrivate)
        .Field("contentDestOffset", &Area::contentDestOffset, Nakri::kFieldPrivate)
        .Field("isSwipeScrolling", &Area::isSwipeScrolling, Nakri::kFieldPrivate)
        .Field("prevPressLocalPos", &Area::prevPressLocalPos, Nakri::kFieldPrivate)
        .Field("swipeVelocity", &Area::swipeVelocity, Nakri::kFieldPrivate)
        .Field("snapBackVelocity", &Area::snapBackVelocity, Nakri::kFieldPrivate)
        .Field("OnScroll", &Area::OnScroll)
        .Field("scrollMessageName", &Area::scrollMessageName)
        .Field("percent", &Area::percent)
        .Method<&Area::get_ContentLength>("get_ContentLength")
        .Method<&Area::set_ContentLength>("set_ContentLength")
        .Method<&Area::get_VisibleAreaLength>("get_VisibleAreaLength")
        .Method<&Area::set_VisibleAreaLength>("set_VisibleAreaLength")
        .Method<&Area::get_BackgroundLayoutItem>("get_BackgroundLayoutItem")
        .Method<&Area::set_BackgroundLayoutItem>("set_BackgroundLayoutItem")
        .Method<&Area::get_ContentLayoutContainer>("get_ContentLayoutContainer")
        .Method<&Area::set_ContentLayoutContainer>("set_ContentLayoutContainer")
        .Method<&Area::get_MessageTarget>("get_MessageTarget")
        .Method<&Area::set_MessageTarget>("set_MessageTarget")
        .Method<&Area::get_Value>("get_Value")
        .Method<&Area::set_Value>("set_Value")
        .Method<&Area::SetScrollPercentWithoutEvent>("SetScrollPercentWithoutEvent")
        .Method<&Area::get_ContentOffset>("get_ContentOffset", kMethodAssembly)
        .Method<&Area::set_ContentOffset>("set_ContentOffset", kMethodAssembly)
        .Method<&Area::add_OnScroll>("add_OnScroll")
        .Method<&Area::remove_OnScroll>("remove_OnScroll")
        .Method<&Area::MeasureContentLength>("MeasureContentLength")
        .Method<&Area::GetRendererBoundsInChildren>("GetRendererBoundsInChildren")
        .Method<&Area::LayoutReshaped>("LayoutReshaped")
        .Method<&Area::ContentLayoutChanged>("ContentLayoutChanged")
        .Method<&Area::BackgroundDown>("BackgroundDown")
        .Method<&Area::BackgroundRelease>("BackgroundRelease")
        .Method<&Area::BackgroundHoverOver>("BackgroundHoverOver")
        .Method<&Area::BackgroundHoverOut>("BackgroundHoverOut")
        .Method<&Area::ScrollWheelChanged>("ScrollWheelChanged")
        .Method<&Area::ScrollbarMoved>("ScrollbarMoved")
        .Method<&Area::SwipeUpdate>("SwipeUpdate")
        .Method<&Area::Start>("Start")
        .Method<&Area::OnEnable>("OnEnable")
        .Method<&Area::OnDisable>("OnDisable");
}
} // namespace PixToolkit
