#pragma once

// A tween's frame, inline: the manager's walk runs it for every tween on
// every frame.

#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenProperty.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

namespace TweenEngine
{
[[gnu::always_inline]] inline void Tween::TickProperties(const float& t)
{
    System::Collections::Generic::List<TweenProperty*>* list = properties.Get();
    // The change test of the list's enumerator: other changes than an add
    // count in the version, and an add in the count.
    if (list == seenProperties && list->_size == 1 && list->_version == seenVersion) [[likely]]
    {
        soleProperty->Tick(t);
        // Read again after each tick: a tick may change the list.
        if (properties->Count() > 1) [[unlikely]]
            TickPropertiesFrom(1, t);
        return;
    }
    SeeProperties();
    TickPropertiesFrom(0, t);
}

template <bool kWalk> [[gnu::always_inline]] inline bool Tween::FinishTicking(const float& t, bool wasComplete)
{
    TickProperties(t);
    if (wasComplete && !ClockAtEnd()) [[unlikely]]
    {
        if constexpr (kWalk)
            TweenBase::OnUpdate();
        else
            OnUpdate();
        if (fireIterationEnd)
        {
            if constexpr (kWalk)
                TweenBase::OnIterationEnd();
            else
                OnIterationEnd();
        }
        return false;
    }
    return FinishFrame<kWalk>();
}

template <bool kWalk> [[gnu::always_inline]] inline bool Tween::Frame(float deltaTime, ClockStep* walk)
{
    // Moved by a jump while complete: it completes again only at its end.
    // The walk steps running tweens only; the target check changes no
    // state.
    const bool wasComplete = !kWalk && state == TweenState::Complete;
    // Checked before anything reads or writes the target, whatever
    // validateTargetsEachTick says: a vanished target is never touched.
    if (TargetVanished())
    {
        autoRemoveOnComplete = true;
        return true;
    }
    // Mostly nothing is due before the clock moves, and it moves as the
    // tween before it did. The walk looked its own last step up already.
    if constexpr (!kWalk)
    {
        if (float t; !DelayPending() && RepeatQuietStep(deltaTime, t)) [[likely]]
            return FinishTicking<false>(t, wasComplete);
    }
    // With nothing due before the clock, the walk's tween still runs, of the
    // walk's kind and time scale, when its clock moves: the walk remembers
    // that step.
    const bool quiet = kWalk && ClockStep::Quiet(*this);

    if (!didInit)
    {
        if constexpr (kWalk)
            Tween::OnInit();
        else
            OnInit();
    }
    if (!didBegin)
    {
        if constexpr (kWalk)
            TweenBase::OnBegin();
        else
            OnBegin();
    }
    if (DelayPending())
        return CountDelay(deltaTime);
    if (fireIterationStart)
    {
        if constexpr (kWalk)
            TweenBase::OnIterationStart();
        else
            OnIterationStart();
    }
    const bool wasCompleteAfterEvents = state == TweenState::Complete;
    if (kWalk && quiet)
        StepInto(deltaTime, *walk);
    else
        TweenBase::Update(deltaTime);
    return FinishTicking<kWalk>(IterationTime(), wasCompleteAfterEvents);
}

[[gnu::always_inline]] inline bool Tween::RepeatFrame(ClockStep& walk, float deltaTime)
{
    // What the key does not tell: whether the target is still there and the
    // delay over.
    if (TargetVanished() || DelayPending()) [[unlikely]]
        return WalkFrame(deltaTime * timeScale, walk);
    return FinishTicking<true>(walk.Repeat(*this), false);
}
} // namespace TweenEngine
