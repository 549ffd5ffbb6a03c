/*
 * Sets up a clip instance and controls its position and weight. The unwrapped time is kept in
 * double, and WrapTime derives from it the position inside the clip's range. A fade goes from
 * FadeTo to UpdateFade, which calls Stop if the fade was asked to end the state. Setting the time
 * raises kTimeWasSet, which tells event sending to search for its cursor again. Clip changes leave
 * a rebind mark in pendingDirty.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace
{
constexpr float kFadeLengthEpsilon = 0.001f;
constexpr float kFadeSpeedEpsilon = 0.0001f;
constexpr float kInstantFadeSpeed = 100000.0f;

double CurrentTime()
{
    const TimeManager* timeManager = GetTimeManager();
    return timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
}
} // namespace

float WrapTime(float start, float end, int32_t mode, float t)
{
    if ((start <= t && t < end) || mode == 0 || mode > 8)
        return t;
    const float length = end - start;
    switch (mode)
    {
    case AnimationClip::kWrapOnce:
    case AnimationClip::kWrapClampForever:
        return t >= end ? end : start;
    case AnimationClip::kWrapLoop:
        // A range without length (one key) has nowhere to wrap to.
        if (!(length > 0.0f))
            return start;
        // floor also rounds down for times before start, so they wrap in from the end: with range
        // 1 to 3, both 6.5 and 0.5 give 2.5.
        return start + ((t - start) - length * std::floor((t - start) / length));
    case AnimationClip::kWrapPingPong:
    {
        if (!(length > 0.0f))
            return start;
        const float doubled = 2.0f * length;
        // f is the signed distance from the turning point, and folding it gives the way back: with
        // range 0 to 2, time 3 gives f = 1 and position 1.
        const float f = (t - start) - doubled * std::floor((t - start) / doubled) - length;
        return start + (length - std::fabs(f));
    }
    default:
        return t;
    }
}

AnimationState::AnimationState() : lastUpdateTime(CurrentTime()), clipNode(this) {}

AnimationState::~AnimationState()
{
    ReleaseCurveTable();
    clipNode.RemoveFromList();
    // A script still holding the wrapper must find no state behind it.
    // (a pointer-holding object: its first field holds this state's address).
    if (ScriptingObjectPtr wrapper = managedWrapper.Resolve())
        *reinterpret_cast<void**>(reinterpret_cast<std::byte*>(ToManagedObject(wrapper)) +
                                  System::Object::kHeaderSize) = nullptr;
    managedWrapper.Release();
}

void AnimationState::ReleaseCurveTable()
{
    // A table taken by ShareCurveTable belongs to its source, so it is only forgotten here, not
    // freed.
    if (flags & kOwnsCurveTable)
        FreeWithLabel(curveTable, kMemAnimation);
    curveTable = nullptr;
    flags &= ~kOwnsCurveTable;
}

void AnimationState::ResetCurveTable(size_t count)
{
    ReleaseCurveTable();
    if (count == 0)
        return;
    curveTable = static_cast<void**>(CORVA_MALLOC(kMemAnimation, sizeof(void*) * count));
    std::fill(curveTable, curveTable + count, nullptr);
    flags |= kOwnsCurveTable;
}

void AnimationState::ShareCurveTable(const AnimationState& source)
{
    ReleaseCurveTable();
    curveTable = source.curveTable;
}

void AnimationState::Init(const core::string& stateName, AnimationClip* playing, int32_t mode, double now)
{
    clip = playing;
    if (playing != nullptr)
    {
        const std::pair<float, float> range = playing->GetRange();
        rangeStart = range.first;
        rangeEnd = range.second;
        playing->GetAnimationStates().push_back(clipNode);
        name = stateName;
    }
    else
        clipNode.RemoveFromList();
    SetFlag(kClipHasEvents, playing != nullptr && !playing->m_Events.empty());

    blendMode = 0;
    weight = 0.0f;
    wrappedTime = 0.0f;
    time = 0.0;
    fadeLength = 0.0f;
    eventCursor = -1;
    lastUpdateTime = now;
    layer = 0;
    speed = 1.0f;

    flags &= ~(kFading | kEnabled | kStopWhenFaded | kQueuedClone | kAutoFadeStarted | kDestroyPending |
               kNoEventInDirection);
    flags |= kTimeWasSet;
    // Range and speed must be in place by now, because SetWrapMode derives the wrapped time and
    // stopTime from them.
    SetWrapMode(mode);
    SetTime(0.0);
    pendingDirty = kDirtyRebind | kDirtyResort;
}

// The unsigned compare sends negative modes to the infinite case. With range 0 to 2 and speed -1,
// once stops at 0 and loop at minus infinity.
void AnimationState::UpdateStopTime()
{
    const bool forward = speed >= 0.0f;
    if (static_cast<uint32_t>(wrapMode) <= AnimationClip::kWrapOnce)
        stopTime = forward ? rangeEnd : rangeStart;
    else
        stopTime = forward ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void AnimationState::SetWrapMode(int32_t mode)
{
    wrapMode = mode;
    wrappedTime = WrapTime(rangeStart, rangeEnd, wrapMode, static_cast<float>(time));
    UpdateStopTime();
}

void AnimationState::SetTime(double t)
{
    time = t;
    wrappedTime = WrapTime(rangeStart, rangeEnd, wrapMode, static_cast<float>(t));
    // SendEvents makes no new search while kNoEventInDirection is set, so it must go when
    // kTimeWasSet is raised.
    flags &= ~kNoEventInDirection;
    flags |= kTimeWasSet;
}

float AnimationState::GetNormalizedTime() const
{
    if (rangeEnd == 0.0f)
        return 0.0f;
    return static_cast<float>(time / rangeEnd);
}

void AnimationState::SetNormalizedTime(float value)
{
    SetTime(static_cast<double>(value * rangeEnd));
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarting the clock keeps the disabled span out of the next step. A state already enabled
    // keeps its clock, or the time since its last advance would be lost.
    if (enabled && !IsEnabled())
        lastUpdateTime = CurrentTime();
    SetFlag(kEnabled, enabled);
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared below; Animation::Update deletes a state marked here.
    if (IsEnabled() && IsQueuedClone())
        flags |= kDestroyPending;
    flags &= ~(kFading | kEnabled | kStopWhenFaded);
    SetTime(0.0);
}

void AnimationState::FadeTo(float target, float length, bool stopWhenDone)
{
    const float rate = length > kFadeLengthEpsilon ? (target - weight) / length : (target - weight) * kInstantFadeSpeed;
    // A second fade toward the same target never slows the one in progress.
    const bool keep =
        IsFading() && std::fabs(fadeTarget - target) <= kFadeSpeedEpsilon && std::fabs(fadeSpeed) > std::fabs(rate);
    if (!keep)
        fadeSpeed = rate;
    // A weight already at its target gives speed 0, but UpdateFade ends a fade only once the
    // target is passed. The large speed carries the weight past it on the next positive step, so
    // stopWhenDone still takes effect.
    if (std::fabs(fadeSpeed) <= kFadeSpeedEpsilon)
        fadeSpeed = kInstantFadeSpeed;
    fadeTarget = target;
    flags &= ~(kFading | kStopWhenFaded | kAutoFadeStarted);
    flags |= kFading;
    if (stopWhenDone)
        flags |= kStopWhenFaded;
}

bool AnimationState::UpdateFade(bool snap, float deltaTime)
{
    weight += fadeSpeed * deltaTime;
    const bool ended = snap || (fadeSpeed > 0.0f && weight > fadeTarget) || (fadeSpeed <= 0.0f && weight < fadeTarget);
    if (!ended)
        return false;
    weight = fadeTarget;
    flags &= ~(kFading | kAutoFadeStarted);
    if (flags & kStopWhenFaded)
    {
        // Stop puts the position back to time 0, so the last one is saved first for one more
        // sample.
        finalWrappedTime = wrappedTime;
        Stop();
        return true;
    }
    return false;
}

bool AnimationState::UpdateAutoFade(float deltaTime)
{
    if (!(flags & kAutoFadeStarted) && static_cast<uint32_t>(wrapMode) <= AnimationClip::kWrapOnce)
    {
        // How far time has gone beyond the point fadeLength before stopTime: forward, with
        // stopTime 1, fadeLength 0.3 and time 0.8, this gives 0.1.
        const double overshootTime = speed >= 0.0f ? time - (static_cast<double>(stopTime) - fadeLength)
                                                   : (static_cast<double>(stopTime) + fadeLength) - time;
        const float overshoot = static_cast<float>(overshootTime);
        if (overshoot > 0.0f)
        {
            FadeTo(0.0f, fadeLength, true);
            // Set after FadeTo, which clears it. While it stands, later updates do not start the
            // fade again.
            flags |= kAutoFadeStarted;
            const bool stopped = UpdateFade(fadeLength == 0.0f, overshoot);
            if (IsFading())
                return UpdateFade(false, deltaTime);
            return stopped;
        }
    }
    if (IsFading())
        return UpdateFade(false, deltaTime);
    return false;
}

void AnimationState::OnClipChanged(AnimationClip* changed)
{
    // The argument only tells whether a clip still exists; the range is read from the state's own
    // clip. On null the clip is forgotten and the old range stays.
    if (changed != nullptr && clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        rangeStart = range.first;
        rangeEnd = range.second;
        SetFlag(kClipHasEvents, !clip->m_Events.empty());
    }
    else
    {
        clip = nullptr;
        SetFlag(kClipHasEvents, false);
    }
    pendingDirty |= kDirtyRebind;
}

void AnimationStatesClipChanged(AnimationClip* clip, List<AnimationState>& states)
{
    // OnClipChanged does not unlink the node, so the walk can go on from it; the list is cleared
    // only afterwards.
    for (ListNode<AnimationState>* node = states.begin(); node != states.end(); node = node->GetNext())
        node->GetOwner()->OnClipChanged(clip);
    if (clip == nullptr)
        states.clear();
}
