#pragma once

// A tween's frame, inline: the manager's walk runs it for every tween on
// every frame.

#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenProperty.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

namespace TweenEngine
{
[[gnu::always_inline]] inline void Tween::TickProperties(float t)
{
    int32_t next = 0;
    System::Collections::Generic::List<TweenProperty*>* list = properties;
    // The change test of the list's enumerator: other changes than an add
    // count in the version, and an add in the count.
    if (list == seenProperties && list->Count() == 1 && list->_version == seenVersion) [[likely]]
    {
        soleProperty->Tick(t);
        next = 1;
    }
    else
        SeeProperties(list);
    // Read again after each tick: a tick may change the list.
    for (int32_t i = next; i < properties->Count(); ++i)
        (*properties)[i]->Tick(t);
}

[[gnu::always_inline]] inline bool Tween::Frame(float deltaTime)
{
    // Checked before anything reads or writes the target, whatever
    // validateTargetsEachTick says: a vanished target is never touched.
    if (TargetVanished())
    {
        autoRemoveOnComplete = true;
        return true;
    }
    if (!didInit)
        OnInit();
    if (!didBegin)
        OnBegin();
    if (delayElapsed < delay && !delayComplete)
        return CountDelay(deltaTime);

    if (fireIterationStart)
        OnIterationStart();
    // Moved by a jump while complete: it completes again only at its end.
    const bool wasComplete = state == TweenState::Complete;
    TweenBase::Update(deltaTime);

    TickProperties(isLoopingBackOnPingPong ? duration - elapsedInIteration : elapsedInIteration);

    if (wasComplete && !ClockAtEnd()) [[unlikely]]
    {
        OnUpdate();
        if (fireIterationEnd)
            OnIterationEnd();
        return false;
    }
    return FinishFrame();
}
} // namespace TweenEngine
