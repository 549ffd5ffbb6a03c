/*
 * Drives two linked controls: a bar that displays a value from 0 to 1, and a scrollbar whose
 * track, thumb, arrows and wheel change such a value. Pointer positions become world points, then
 * distances along the track, and end in set_Value, as do steps; it stores the clamped value,
 * raises the event, moves the thumb and feeds an optional highlight bar. Enabling subscribes to
 * the parts' events, and those handlers subscribe to the shared manager while a drag, hover or
 * hold lasts. The flags that record this must change together with the subscriptions.
 */
#include "Game/SpriteToolkit/UI/PixUIScrollbar.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixClippedSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSlicedSprite.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

// An enum can't hold a static s_Class member as the classes below do, so its class info is a
// specialization of ValueTypeClass. It has to stand outside PixToolkit, because a specialization
// must be defined in a namespace that encloses its template.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixUIScrollAxis>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixUIScrollAxis>("", "PixUIScrollAxis")};

namespace PixToolkit
{
// constinit makes the compiler reject these unless they are constant-initialized, so they are
// complete before any dynamic initializer runs and don't depend on the order in which source files
// are initialized.
constinit Nakri::ClassInfo PixUIScrollbarEventHandler::s_Class{
    Nakri::DescribeClass<PixUIScrollbarEventHandler>("", "PixUIScrollbarEventHandler")};
constinit Nakri::ClassInfo PixUIProgressBar::s_Class{Nakri::DescribeClass<PixUIProgressBar>("", "PixUIProgressBar")};
constinit Nakri::ClassInfo PixUIScrollbar::s_Class{Nakri::DescribeClass<PixUIScrollbar>("", "PixUIScrollbar")};

using CorvaEngine::Mathf;
using CorvaEngine::Object;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

// Writes *world only on success, so callers must test the result before they read it. The item is
// dereferenced as soon as a camera is found; callers pass the item whose event they are handling.
bool PixUIClickWorldPosition(PixUIItem* item, CorvaEngine::GameObject* owner, Vector3* world)
{
    PixUICamera* camera = PixUIManager::get_Instance()->GetUICameraForObject(owner);
    if (camera == nullptr)
        return false;
    const Vector2 p = item->get_Touch().position;
    const float z = item->get_transform()->get_position().z;
    const float cameraZ = camera->get_HostCamera()->get_transform()->get_position().z;
    // ScreenToWorldPoint takes the distance from the camera as z, not a world depth: an item at z
    // 5 seen by a camera at z -10 gives 15. The result then takes the item's own z, so that the
    // point lies exactly in the item's plane.
    const Vector3 point = camera->ScreenToWorldPoint(Vector3(p.x, p.y, z - cameraZ));
    *world = Vector3(point.x, point.y, z);
    return true;
}

// ---- PixUIProgressBar

void PixUIProgressBar::Start()
{
    // Measuring comes first because set_Value needs the sizes for a sliced bar. Setting the stored
    // percent again then draws it, since a value set while the application wasn't playing was kept
    // but not shown.
    InitSlicedSizes();
    set_Value(percent);
}

// Stores the clamped value, draws it on one bar, then decides whether completion must be reported.
// A refused value returns before anything changes, so the bar keeps its last good state.
void PixUIProgressBar::set_Value(float value)
{
    if (!PixUIAcceptFinite("PixUIProgressBar.Value", value))
        return;
    percent = Mathf::Clamp01(value);
    // Outside play mode the value is only stored: no scene object is resized and no completion is
    // reported. Start applies it later.
    if (!CorvaEngine::Application::get_isPlaying())
        return;
    // The order of these tests is the priority when several bars are set: clipped, then scaled,
    // then sliced. A destroyed bar fails IsAlive and lets the next one take over.
    if (Object::IsAlive(clippedSpriteBar.Get()))
        clippedSpriteBar->set_ClipTopRight(Vector2(percent, 1.0f));
    else if (Object::IsAlive(scalableBar.Get()))
    {
        // Only x follows the value; y and z are read back so that the bar keeps its thickness and
        // depth.
        const Vector3 scale = scalableBar->get_localScale();
        scalableBar->set_localScale(Vector3(percent, scale.y, scale.z));
    }
    else if (Object::IsAlive(slicedSpriteBar.Get()))
    {
        // Does nothing once the sizes are known. After a failed measurement it tries again here,
        // so a sprite that gets its size later is picked up by the next set_Value.
        InitSlicedSizes();
        // An unmeasured bar is shown as it is.
        if (slicedSizesReady)
        {
            // The width runs from the empty size, not from 0, so the two end borders still fit at
            // 0. With an empty width of 20 and a full width of 100, percent 0.25 gives 20 + 0.25 *
            // 80 = 40.
            currentSlicedSize = Vector2(Mathf::Lerp(emptySlicedSize.x, fullSlicedSize.x, percent), fullSlicedSize.y);
            slicedSpriteBar->set_Dimensions(currentSlicedSize);
        }
    }

    // A latch that gives one report for each rise to 1. For the values 0.4, 1, 1, 0.9, 1 it
    // reports at the first 1, stays silent at the second, is released by 0.9 and reports again at
    // the last.
    if (isProgressComplete)
    {
        if (percent < 1.0f)
            isProgressComplete = false;
        return;
    }
    // The exact comparison works because the clamp returns exactly 1 for any input of 1 or more.
    if (percent == 1.0f)
    {
        // The latch is set before the handlers run, so a handler that sets this bar to 1 again
        // returns at the test above instead of reporting a second time.
        isProgressComplete = true;
        if (OnProgressComplete != nullptr)
            OnProgressComplete->Invoke();
        PixUISendOptionalMessage(messageTarget ? messageTarget.Get() : nullptr, completeMessageName, this);
    }
}

// Leaves slicedSizesReady false only when the sprite can't be measured, which is what makes a
// later call try again. The full size is whatever dimensions the bar has at the moment of success,
// so this must run before set_Value first resizes it.
void PixUIProgressBar::InitSlicedSizes()
{
    if (slicedSizesReady)
        return;
    PixSlicedSprite* sliced = Object::IsAlive(slicedSpriteBar.Get()) ? slicedSpriteBar.Get() : nullptr;
    // With no sliced bar there is nothing to measure, and setting the flag ends the matter: later
    // calls return at once.
    if (sliced == nullptr)
    {
        slicedSizesReady = true;
        return;
    }
    // Three things are needed below: a definition, a second entry in meshBounds to read the width
    // from, and a non-zero texel size to divide by. The flag stays false on failure, so the error
    // is logged again at each further attempt.
    PixSpriteDefinition* definition = sliced->get_CurrentSprite();
    if (definition == nullptr || Nakri::Array<Vector3>::LengthOf(definition->meshBounds) < 2 ||
        definition->unitsPerTexel.x == 0.0f)
    {
        PixUtil::LogError("PixUIProgressBar on " + System::String::ToUtf8(get_gameObject()->get_name()) +
                          ": the sliced bar's sprite has no size to measure; shown as it is");
        return;
    }
    fullSlicedSize = sliced->get_Dimensions();
    const float width = definition->meshBounds->GetData()[1].x;
    // The smallest width is the two borders together, converted to the units of get_Dimensions.
    // With a sprite width of 2, borders of 0.25 each and 0.05 units per texel, it is 2 * 0.5 /
    // 0.05 = 20. The height is the full one, so only the width changes with the value.
    emptySlicedSize =
        Vector2(width * (sliced->borderLeft + sliced->borderRight) / definition->unitsPerTexel.x, fullSlicedSize.y);
    slicedSizesReady = true;
}

// ---- PixUIScrollbar

void PixUIScrollbar::set_Value(float value)
{
    // The common end of clicks, drags, arrow steps and wheel steps. Since an unchanged value is
    // reported too, an OnScroll handler that calls set_Value without a condition would recurse
    // forever; SetScrollPercentWithoutEvent is the way to write the value back from a handler.
    if (!PixUIAcceptFinite("PixUIScrollbar.Value", value))
        return;
    percent = Mathf::Clamp01(value);
    // Handlers run after percent is stored but before the thumb moves: they read the new value,
    // while the thumb is still at its old place. The thumb update afterwards uses percent as the
    // handlers left it.
    if (OnScroll != nullptr)
        OnScroll->Invoke(this);
    // The optional message goes out last, so its receiver finds the thumb and the highlight bar
    // already moved.
    UpdateThumbPosition();
    PixUISendOptionalMessage(get_MessageTarget(), scrollMessageName, this);
}

void PixUIScrollbar::SetScrollPercentWithoutEvent(float value)
{
    // Skips OnScroll and the scroll message, but the highlight bar is still updated through its
    // own set_Value, which can report completion when the value reaches 1.
    if (!PixUIAcceptFinite("PixUIScrollbar.SetScrollPercentWithoutEvent", value))
        return;
    percent = Mathf::Clamp01(value);
    UpdateThumbPosition();
}

CorvaEngine::GameObject* PixUIScrollbar::get_MessageTarget()
{
    // The scrollbar keeps no target of its own; it borrows the one on barItem. Without a barItem
    // the getter gives null and the setter has no effect.
    if (!barItem || !barItem->messageTarget)
        return nullptr;
    return barItem->messageTarget.Get();
}

void PixUIScrollbar::set_MessageTarget(CorvaEngine::GameObject* value)
{
    if (barItem && barItem->messageTarget.Get() != value)
        barItem->messageTarget = value;
}

// Makes a new handler object at each call, so a removal can match an earlier addition only by
// target and function, not by address. The lambda captures nothing, which keeps that function the
// same at every call.
PixUILayoutReshapeHandler* PixUIScrollbar::ReshapeHandler()
{
    return PixUILayoutReshapeHandler::New(this, [](System::Object* self, Vector3 minDelta, Vector3 maxDelta)
                                          { static_cast<PixUIScrollbar*>(self)->LayoutReshaped(minDelta, maxDelta); });
}

void PixUIScrollbar::set_BarLayoutItem(PixUILayout* value)
{
    // Setting the same layout again must not add a second handler, as each reshape would then
    // change barLength twice.
    if (get_BarLayoutItem() == value)
        return;
    // The old layout is released before the field is overwritten, because get_BarLayoutItem is the
    // only way to reach it.
    if (PixUILayout* old = get_BarLayoutItem())
        old->remove_OnReshape(ReshapeHandler());
    barLayoutItem = value;
    if (value != nullptr)
        value->add_OnReshape(ReshapeHandler());
}

// Direction 1 raises a vertical scrollbar's value and lowers a horizontal one's; -1 does the
// reverse. From 0.5 with a scale of 1, direction 1 gives 0.6 vertically and 0.4 horizontally.
// Steps past either end are clamped by set_Value, so 0.95 stops at 1.
void PixUIScrollbar::ScrollStep(int32_t direction)
{
    const float step = float(direction) * kStepFraction * buttonStepScale;
    set_Value(scrollAxis == PixUIScrollAxis::Vertical ? percent + step : percent - step);
}

void PixUIScrollbar::UpdateThumbPosition()
{
    if (Object::IsAlive(thumbTransform.Get()))
    {
        // The thumb can travel the track's length less its own. With a bar of 10, a thumb of 2 and
        // percent 0.25, d is 2: local x becomes 2, or local y becomes -2, as a vertical track runs
        // downward from 0.
        const float d = (barLength - thumbLength) * percent;
        const Vector3 at = thumbTransform->get_localPosition();
        thumbTransform->set_localPosition(scrollAxis == PixUIScrollAxis::Horizontal ? Vector3(d, at.y, at.z)
                                                                                    : Vector3(at.x, -d, at.z));
    }
    if (Object::IsAlive(highlightProgressBar.Get()))
        highlightProgressBar->set_Value(percent);
}

// The inverse of UpdateThumbPosition. The point is converted to the space of the thumb's parent,
// since the thumb's local position is measured there; without a parent, world and local space are
// the same. On a vertical bar of 10 with a thumb of 2, local y -6 gives 6 / 8 = 0.75.
void PixUIScrollbar::SetValueFromWorldPos(Vector3 world)
{
    CorvaEngine::Transform* parent = Object::IsAlive(thumbTransform.Get()) ? thumbTransform->get_parent() : nullptr;
    const Vector3 local = parent != nullptr ? parent->InverseTransformPoint(world) : world;
    const float along = scrollAxis == PixUIScrollAxis::Horizontal ? local.x : -local.y;
    // A track no longer than its thumb has nowhere to move it.
    const float track = barLength - thumbLength;
    set_Value(track > 0.0f ? along / track : 0.0f);
}

// Adds the growth of the layout along the scroll axis: a bar of 10 with minDelta.x -1 and
// maxDelta.x 2 becomes 13. The thumb isn't moved here; the new length takes effect at the next
// thumb update or pointer conversion.
void PixUIScrollbar::LayoutReshaped(Vector3 minDelta, Vector3 maxDelta)
{
    barLength += scrollAxis == PixUIScrollAxis::Horizontal ? maxDelta.x - minDelta.x : maxDelta.y - minDelta.y;
}

void PixUIScrollbar::TrackDown()
{
    Vector3 world;
    // A press on the track makes the value jump to that point at once, with no grab offset, unlike
    // a drag of the thumb.
    if (PixUIClickWorldPosition(barItem.Get(), get_gameObject(), &world))
        SetValueFromWorldPos(world);
}

void PixUIScrollbar::SetArrowsOver(bool over)
{
    if (Object::IsAlive(upButtonHover.Get()))
        upButtonHover->set_IsOver(over);
    if (Object::IsAlive(downButtonHover.Get()))
        downButtonHover->set_IsOver(over);
}

void PixUIScrollbar::ThumbDown()
{
    // The flag is tested before it is set, so a second press without a release doesn't subscribe
    // MoveThumb twice.
    if (!isThumbDown)
        PixUIManager::get_Instance()->add_OnInputUpdate(
            PixUIMemberHandler<PixUIScrollbar, &PixUIScrollbar::MoveThumb>(this));
    isThumbDown = true;
    // Cleared first, so that a failed conversion leaves no offset from an earlier drag.
    thumbGrabOffset = Vector3();
    Vector3 world;
    if (PixUIClickWorldPosition(thumbItem.Get(), get_gameObject(), &world))
    {
        // Remembers where on the thumb the pointer took hold, so the thumb doesn't jump to the
        // pointer. With the thumb at y 3 and the touch at 2.5 the offset is 0.5; dragging to 1.5
        // then aims at 2. Depth is dropped because only movement in the plane counts.
        thumbGrabOffset = thumbItem->get_transform()->get_position() - world;
        thumbGrabOffset.z = 0.0f;
    }
    SetArrowsOver(true);
}

// Runs on each input update between ThumbDown and ThumbRelease. If the point can't be found, the
// value simply stays as it was for that update.
void PixUIScrollbar::MoveThumb()
{
    Vector3 world;
    if (PixUIClickWorldPosition(thumbItem.Get(), get_gameObject(), &world))
        SetValueFromWorldPos(world + thumbGrabOffset);
}

void PixUIScrollbar::ThumbRelease()
{
    if (isThumbDown)
        PixUIManager::get_Instance()->remove_OnInputUpdate(
            PixUIMemberHandler<PixUIScrollbar, &PixUIScrollbar::MoveThumb>(this));
    isThumbDown = false;
    SetArrowsOver(false);
}

void PixUIScrollbar::TrackHoverOver()
{
    // The setting is read when the pointer enters. TrackHoverOut doesn't test it, so switching the
    // wheel off during a hover still lets the subscription be removed.
    if (!allowScrollWheel)
        return;
    if (!isTrackHovered)
        PixUIManager::get_Instance()->add_OnScrollWheel(
            PixUIMemberFloatHandler<PixUIScrollbar, &PixUIScrollbar::TrackScrollWheel>(this));
    isTrackHovered = true;
}

void PixUIScrollbar::TrackHoverOut()
{
    if (isTrackHovered)
        PixUIManager::get_Instance()->remove_OnScrollWheel(
            PixUIMemberFloatHandler<PixUIScrollbar, &PixUIScrollbar::TrackScrollWheel>(this));
    isTrackHovered = false;
}

void PixUIScrollbar::TrackScrollWheel(float delta)
{
    // Only the sign of delta matters: a fast turn moves one step per event like a slow one, and 0
    // moves nothing.
    if (delta > 0.0f)
        ScrollStep(-1);
    else if (delta < 0.0f)
        ScrollStep(1);
}

void PixUIScrollbar::ArrowDown(int32_t direction)
{
    // Starts the wait for the first repeat, and a count of 0 selects the longer delay in
    // RepeatUpdate.
    repeatStartTime = CorvaEngine::Time::get_realtimeSinceStartup();
    repeatCount = 0.0f;
    // A direction of 0 means no arrow is held. Pressing the second arrow while the first is down
    // therefore changes the direction without subscribing again.
    if (repeatDirection == 0)
        PixUIManager::get_Instance()->add_OnInputUpdate(
            PixUIMemberHandler<PixUIScrollbar, &PixUIScrollbar::RepeatUpdate>(this));
    repeatDirection = direction;
    ScrollStep(direction);
}

// Serves both arrows, so releasing either one ends the repeat, whichever direction is active.
void PixUIScrollbar::ArrowUp()
{
    if (repeatDirection != 0)
        PixUIManager::get_Instance()->remove_OnInputUpdate(
            PixUIMemberHandler<PixUIScrollbar, &PixUIScrollbar::RepeatUpdate>(this));
    repeatDirection = 0;
}

void PixUIScrollbar::RepeatUpdate()
{
    if (repeatDirection == 0)
        return;
    // The first repeat waits longer; each repeat restarts the timer.
    const float now = CorvaEngine::Time::get_realtimeSinceStartup();
    // A press at time 10 steps at once, repeats at the first update after 10.55, and then at the
    // first update more than 0.45 after that one. Restarting from now means a long frame causes
    // one step, not several to catch up.
    if (now - repeatStartTime <= (repeatCount == 0.0f ? kFirstRepeatDelay : kRepeatInterval))
        return;
    repeatCount += 1.0f;
    repeatStartTime = now;
    ScrollStep(repeatDirection);
}

void PixUIScrollbar::Start()
{
    // The hover parts are looked up on the buttons themselves. A button without one is allowed,
    // since SetArrowsOver checks each before use.
    if (upButton)
        upButtonHover = upButton->GetComponent<PixUIHoverItem>();
    if (downButton)
        downButtonHover = downButton->GetComponent<PixUIHoverItem>();
    UpdateThumbPosition();
}

// One list serves both adding and removing, so the two can't drift apart; a new subscription
// belongs here. Parts that are unset or destroyed are skipped, which lets a scrollbar work without
// arrows, thumb or layout.
void PixUIScrollbar::SubscribeItems(bool add)
{
    auto handler = [this]<void (PixUIScrollbar::*Member)()>()
    { return PixUIMemberHandler<PixUIScrollbar, Member>(this); };
    if (PixUIItem* item = barItem.Get(); Object::IsAlive(item))
    {
        PixUIEventHandler* down = handler.template operator()<&PixUIScrollbar::TrackDown>();
        PixUIEventHandler* over = handler.template operator()<&PixUIScrollbar::TrackHoverOver>();
        PixUIEventHandler* out = handler.template operator()<&PixUIScrollbar::TrackHoverOut>();
        add ? item->add_OnDown(down) : item->remove_OnDown(down);
        add ? item->add_OnHoverOver(over) : item->remove_OnHoverOver(over);
        add ? item->add_OnHoverOut(out) : item->remove_OnHoverOut(out);
    }
    if (PixUIItem* item = thumbItem.Get(); Object::IsAlive(item))
    {
        PixUIEventHandler* down = handler.template operator()<&PixUIScrollbar::ThumbDown>();
        PixUIEventHandler* release = handler.template operator()<&PixUIScrollbar::ThumbRelease>();
        add ? item->add_OnDown(down) : item->remove_OnDown(down);
        add ? item->add_OnRelease(release) : item->remove_OnRelease(release);
    }
    if (PixUIItem* item = upButton.Get(); Object::IsAlive(item))
    {
        PixUIEventHandler* down = handler.template operator()<&PixUIScrollbar::UpButtonDown>();
        PixUIEventHandler* up = handler.template operator()<&PixUIScrollbar::UpButtonUp>();
        add ? item->add_OnDown(down) : item->remove_OnDown(down);
        add ? item->add_OnUp(up) : item->remove_OnUp(up);
    }
    if (PixUIItem* item = downButton.Get(); Object::IsAlive(item))
    {
        PixUIEventHandler* down = handler.template operator()<&PixUIScrollbar::DownButtonDown>();
        PixUIEventHandler* up = handler.template operator()<&PixUIScrollbar::DownButtonUp>();
        add ? item->add_OnDown(down) : item->remove_OnDown(down);
        add ? item->add_OnUp(up) : item->remove_OnUp(up);
    }
    if (PixUILayout* layout = get_BarLayoutItem(); Object::IsAlive(layout))
        add ? layout->add_OnReshape(ReshapeHandler()) : layout->remove_OnReshape(ReshapeHandler());
}

void PixUIScrollbar::OnEnable()
{
    SubscribeItems(true);
}

void PixUIScrollbar::OnDisable()
{
    SubscribeItems(false);
    // The parts' release, hover-out and up events no longer reach this object after
    // SubscribeItems(false), so a drag, hover or hold in progress must be ended here. Otherwise
    // the manager would keep calling a disabled scrollbar, and a stale flag would block the next
    // subscription.
    if (isThumbDown)
    {
        if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
            manager->remove_OnInputUpdate(PixUIMemberHandler<PixUIScrollbar, &PixUIScrollbar::MoveThumb>(this));
        isThumbDown = false;
    }
    if (isTrackHovered)
    {
        if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
            manager->remove_OnScrollWheel(
                PixUIMemberFloatHandler<PixUIScrollbar, &PixUIScrollbar::TrackScrollWheel>(this));
        isTrackHovered = false;
    }
    if (repeatDirection != 0)
    {
        PixUIManager::get_Instance()->remove_OnInputUpdate(
            PixUIMemberHandler<PixUIScrollbar, &PixUIScrollbar::RepeatUpdate>(this));
        repeatDirection = 0;
    }
}

// ---- registration

void PixUIProgressBar::Register(Nakri::ImageBuilder& image)
{
    // Registers the axis enum and, at the end, the scrollbar classes as well, so a caller needs
    // this one call for all of them. The strings are the names under which members are known to
    // the runtime, so renaming a C++ member doesn't by itself rename the registered one.
    image.Class<PixUIScrollAxis>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Horizontal", &CorvaEngine::ValueRules::kEnumConstant<PixUIScrollAxis::Horizontal>)
        .StaticField("Vertical", &CorvaEngine::ValueRules::kEnumConstant<PixUIScrollAxis::Vertical>);
    image.Class<PixUIProgressBar>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("OnProgressComplete", &PixUIProgressBar::OnProgressComplete)
        .Field("scalableBar", &PixUIProgressBar::scalableBar)
        .Field("clippedSpriteBar", &PixUIProgressBar::clippedSpriteBar)
        .Field("slicedSpriteBar", &PixUIProgressBar::slicedSpriteBar)
        .Field("slicedSizesReady", &PixUIProgressBar::slicedSizesReady, Nakri::kFieldPrivate)
        .Field("emptySlicedSize", &PixUIProgressBar::emptySlicedSize, Nakri::kFieldPrivate)
        .Field("fullSlicedSize", &PixUIProgressBar::fullSlicedSize, Nakri::kFieldPrivate)
        .Field("currentSlicedSize", &PixUIProgressBar::currentSlicedSize, Nakri::kFieldPrivate)
        .Field("percent", &PixUIProgressBar::percent)
        .Field("isProgressComplete", &PixUIProgressBar::isProgressComplete, Nakri::kFieldPrivate)
        .Field("messageTarget", &PixUIProgressBar::messageTarget)
        .Field("completeMessageName", &PixUIProgressBar::completeMessageName)
        .Method<&PixUIProgressBar::get_Value>("get_Value")
        .Method<&PixUIProgressBar::set_Value>("set_Value")
        .Method<&PixUIProgressBar::add_OnProgressComplete>("add_OnProgressComplete")
        .Method<&PixUIProgressBar::remove_OnProgressComplete>("remove_OnProgressComplete")
        .Method<&PixUIProgressBar::Start>("Start");
    PixUIScrollbar::Register(image);
}

void PixUIScrollbar::Register(Nakri::ImageBuilder& image)
{
    // kFieldPrivate below marks state the scrollbar manages itself, such as the drag and repeat
    // fields, although those fields are public in C++.
    image.Class<PixUIScrollbarEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIScrollbarEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUIScrollbar>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("barItem", &PixUIScrollbar::barItem)
        .Field("barLength", &PixUIScrollbar::barLength)
        .Field("thumbItem", &PixUIScrollbar::thumbItem)
        .Field("thumbTransform", &PixUIScrollbar::thumbTransform)
        .Field("thumbLength", &PixUIScrollbar::thumbLength)
        .Field("upButton", &PixUIScrollbar::upButton)
        .Field("upButtonHover", &PixUIScrollbar::upButtonHover, Nakri::kFieldPrivate)
        .Field("downButton", &PixUIScrollbar::downButton)
        .Field("downButtonHover", &PixUIScrollbar::downButtonHover, Nakri::kFieldPrivate)
        .Field("buttonStepScale", &PixUIScrollbar::buttonStepScale)
        .Field("allowScrollWheel", &PixUIScrollbar::allowScrollWheel)
        .Field("scrollAxis", &PixUIScrollbar::scrollAxis)
        .Field("highlightProgressBar", &PixUIScrollbar::highlightProgressBar)
        .Field("barLayoutItem", &PixUIScrollbar::barLayoutItem)
        .Field("isThumbDown", &PixUIScrollbar::isThumbDown, Nakri::kFieldPrivate)
        .Field("isTrackHovered", &PixUIScrollbar::isTrackHovered, Nakri::kFieldPrivate)
        .Field("percent", &PixUIScrollbar::percent)
        .Field("thumbGrabOffset", &PixUIScrollbar::thumbGrabOffset, Nakri::kFieldPrivate)
        .Field("repeatDirection", &PixUIScrollbar::repeatDirection, Nakri::kFieldPrivate)
        .Field("repeatStartTime", &PixUIScrollbar::repeatStartTime, Nakri::kFieldPrivate)
        .Field("repeatCount", &PixUIScrollbar::repeatCount, Nakri::kFieldPrivate)
        .Field("OnScroll", &PixUIScrollbar::OnScroll)
        .Field("scrollMessageName", &PixUIScrollbar::scrollMessageName)
        .Method<&PixUIScrollbar::get_Value>("get_Value")
        .Method<&PixUIScrollbar::set_Value>("set_Value")
        .Method<&PixUIScrollbar::SetScrollPercentWithoutEvent>("SetScrollPercentWithoutEvent")
        .Method<&PixUIScrollbar::get_MessageTarget>("get_MessageTarget")
        .Method<&PixUIScrollbar::set_MessageTarget>("set_MessageTarget")
        .Method<&PixUIScrollbar::get_BarLayoutItem>("get_BarLayoutItem")
        .Method<&PixUIScrollbar::set_BarLayoutItem>("set_BarLayoutItem")
        .Method<&PixUIScrollbar::get_StepFraction>("get_StepFraction")
        .Method<&PixUIScrollbar::add_OnScroll>("add_OnScroll")
        .Method<&PixUIScrollbar::remove_OnScroll>("remove_OnScroll")
        .Method<&PixUIScrollbar::ScrollUpFixed>("ScrollUpFixed")
        .Method<&PixUIScrollbar::ScrollDownFixed>("ScrollDownFixed")
        .Method<&PixUIScrollbar::ScrollStep>("ScrollStep")
        .Method<&PixUIScrollbar::UpdateThumbPosition>("UpdateThumbPosition")
        .Method<&PixUIScrollbar::SetValueFromWorldPos>("SetValueFromWorldPos")
        .Method<&PixUIScrollbar::LayoutReshaped>("LayoutReshaped")
        .Method<&PixUIScrollbar::TrackDown>("TrackDown")
        .Method<&PixUIScrollbar::ThumbDown>("ThumbDown")
        .Method<&PixUIScrollbar::MoveThumb>("MoveThumb")
        .Method<&PixUIScrollbar::ThumbRelease>("ThumbRelease")
        .Method<&PixUIScrollbar::TrackHoverOver>("TrackHoverOver")
        .Method<&PixUIScrollbar::TrackHoverOut>("TrackHoverOut")
        .Method<&PixUIScrollbar::TrackScrollWheel>("TrackScrollWheel")
        .Method<&PixUIScrollbar::UpButtonDown>("UpButtonDown")
        .Method<&PixUIScrollbar::DownButtonDown>("DownButtonDown")
        .Method<&PixUIScrollbar::UpButtonUp>("UpButtonUp")
        .Method<&PixUIScrollbar::DownButtonUp>("DownButtonUp")
        .Method<&PixUIScrollbar::RepeatUpdate>("RepeatUpdate")
        .Method<&PixUIScrollbar::Start>("Start")
        .Method<&PixUIScrollbar::OnEnable>("OnEnable")
        .Method<&PixUIScrollbar::OnDisable>("OnDisable");
}
} // namespace PixToolkit
