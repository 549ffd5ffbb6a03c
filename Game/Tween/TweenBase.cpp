/*
 * Keeps a tween's clock and works out from it which iteration is showing, in which direction, and
 * which events are due. StepClock moves the clock and leaves its findings in fields that the event
 * code and the next step read, so each step depends on the one before. Jumps go through the
 * virtual GoTo, while Play and Pause only change the state.
 */
#include "Game/Tween/TweenBase.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<TweenEngine::TweenState>::s_Class{
    Nakri::DescribeEnum<TweenEngine::TweenState>("", "TweenState")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<TweenEngine::LoopType>::s_Class{
    Nakri::DescribeEnum<TweenEngine::LoopType>("", "LoopType")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<TweenEngine::UpdateType>::s_Class{
    Nakri::DescribeEnum<TweenEngine::UpdateType>("", "UpdateType")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<TweenEngine::DuplicatePropertyRule>::s_Class{
    Nakri::DescribeEnum<TweenEngine::DuplicatePropertyRule>("", "DuplicatePropertyRule")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<TweenEngine::TweenLogLevel>::s_Class{
    Nakri::DescribeEnum<TweenEngine::TweenLogLevel>("", "TweenLogLevel")};

namespace TweenEngine
{
constinit Nakri::ClassInfo TweenCallback::s_Class{Nakri::DescribeClass<TweenCallback>("", "TweenCallback")};
constinit Nakri::ClassInfo TweenBase::s_Class{Nakri::DescribeClass<TweenBase>("", "TweenBase")};

TweenCallback* TweenCallback::New(System::Object* target, Function function)
{
    return static_cast<TweenCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void TweenCallback::Invoke(TweenBase* tween) const
{
    void* arguments[] = {&tween};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [tween](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, tween); });
}

void TweenBase::OnInit()
{
    // With events off didInit stays false here, so an override that prepares only once has to set
    // it itself, as Tween does.
    if (!allowEvents)
        return;
    Fire(onInit);
    didInit = true;
}

void TweenBase::OnBegin()
{
    if (!allowEvents || !StandsAtStart())
        return;
    Fire(onBegin);
    didBegin = true;
}

int32_t TweenBase::IterationAt(float time, bool roundUp) const
{
    if (!(duration > 0.0f))
        return 0;
    // With duration 2, time 5 gives 2.5: rounded down, two iterations lie behind a forward clock;
    // rounded up, a reversed one counts 3 until it reaches 4.
    const float quotient = time / duration;
    const float rounded = roundUp ? std::ceil(quotient) : std::floor(quotient);
    // NaN and values past the int range would make the conversion undefined.
    if (!(rounded > float(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    // The int32_t maximum becomes 2147483648 as a float, one more than the type holds, hence the
    // strict comparison.
    if (!(rounded < float(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

void TweenBase::FireUpdateAndIterationEnd()
{
    // The qualified calls skip overrides, so this suits only tweens whose class keeps the base
    // versions.
    TweenBase::OnUpdate();
    if (fireIterationEnd)
        TweenBase::OnIterationEnd();
}

constinit TweenBase::ClockStep TweenBase::s_LastStep;

bool TweenBase::CompleteWithoutDuration()
{
    // Nothing to divide by: the clock jumps to its end (its start when
    // reversed) and the tween completes.
    totalElapsed = isReversed || !std::isfinite(totalDuration) ? 0.0f : totalDuration;
    restartFrame = false;
    boundaryLastFrame = false;
    iterationDelta = 0;
    completedIterations = isReversed ? 0 : std::max(iterations, 0);
    elapsedInIteration = isReversed ? 0.0f : duration;
    isLoopingBackOnPingPong = false;
    fireIterationStart = false;
    fireIterationEnd = true;
    state = TweenState::Complete;
    return true;
}

bool TweenBase::StepAndRemember(float deltaTime, ClockStep& memo)
{
    const bool quiet = ClockStep::Fits() && ClockStep::Quiet(*this);
    alignas(16) std::byte key[sizeof(ClockStep::key)];
    // The key has to describe the tween as it was before the step, so it is read before StepClock
    // changes the fields.
    if (quiet)
        ClockStep::Read(*this, key);
    const bool completes = StepClock(deltaTime);
    if (completes)
        state = TweenState::Complete;
    else if (quiet)
        memo.Remember(key, deltaTime, *this);
    return state == TweenState::Complete;
}

// Needs a duration above 0, since fmod by 0 gives NaN; CompleteWithoutDuration covers the other
// case. A boundary is spread over two steps: with duration 1, 3 iterations and steps of 0.4, time
// 1.2 shows the end of the first iteration (1.0) and time 1.6 the start of the second (0), not
// 0.6.
bool TweenBase::StepClock(float deltaTime)
{
    totalElapsed += isReversed ? -deltaTime : deltaTime;
    totalElapsed = std::max(0.0f, std::min(totalElapsed, totalDuration));
    const bool atStart = StandsAtStart();
    restartFrame = boundaryLastFrame || atStart;
    const int32_t iteration = IterationAt(totalElapsed, isReversed);
    iterationDelta = iteration - completedIterations;
    const bool completes = isReversed ? totalElapsed <= 0.0f : iterations >= 0 && iteration >= iterations;

    bool crossed = false;
    // With duration 1, 2 iterations and steps of 0.9, time 1.8 is a boundary step and the next is
    // cut to 2.0. That one shows 1.0 and counts the second iteration as ended.
    if (restartFrame && completes && !atStart)
    {
        // The step after a boundary that ends the clock: no iteration
        // follows whose start to show, so it shows the end, and the last
        // iteration ends unless the clock stood there already.
        restartFrame = false;
        crossed = iteration != completedIterations;
        boundaryLastFrame = true;
        completedIterations = iteration;
        elapsedInIteration = isReversed ? 0.0f : duration;
    }
    else if (restartFrame)
    {
        // The exact start of an iteration, not the wrapped remainder.
        boundaryLastFrame = false;
        completedIterations = iteration;
        elapsedInIteration = isReversed ? duration : 0.0f;
    }
    else
    {
        const float remainder = std::fmod(totalElapsed, duration);
        // The remainder test catches a jump: GoTo(2) with duration 1 has already set
        // completedIterations to 2, yet the step must show the end of an iteration.
        crossed = iteration != completedIterations || remainder == 0.0f;
        boundaryLastFrame = crossed;
        completedIterations = iteration;
        if (crossed)
            elapsedInIteration = isReversed ? 0.0f : duration;
        else
            elapsedInIteration = remainder;
    }

    isLoopingBackOnPingPong = false;
    if (loopType == LoopType::PingPong)
    {
        // At a forward boundary the number has already moved on while the finished pass is still
        // shown, so the test flips: time 1.2 with duration 1 is iteration 1 but shows the end of
        // pass 0, which runs forwards. Reversed counts are rounded up, one higher within a pass,
        // so there the choice is the other way round.
        const bool odd = iteration % 2 != 0;
        if (!isReversed)
            isLoopingBackOnPingPong = elapsedInIteration == duration ? !odd : odd;
        else
            isLoopingBackOnPingPong = elapsedInIteration == 0.0f ? odd : !odd;
    }

    fireIterationStart = crossed || (isReversed ? elapsedInIteration == 0.0f : elapsedInIteration == duration);
    fireIterationEnd = crossed;

    return completes;
}

void TweenBase::Destroy()
{
    state = TweenState::Destroyed;
}

void TweenBase::Pause()
{
    state = TweenState::Paused;
}

void TweenBase::Play()
{
    state = TweenState::Running;
}

void TweenBase::PlayForward()
{
    if (isReversed)
        Reverse();
    Play();
}

void TweenBase::PlayBackwards()
{
    if (!isReversed)
        Reverse();
    Play();
}

void TweenBase::GoToStart()
{
    GoTo(isReversed ? totalDuration : 0.0f);
    // Needed after GoTo, which returns early when the clock already stands there and whose zero
    // step can clear the flag.
    fireIterationStart = true;
}

void TweenBase::Rewind()
{
    GoToStart();
    Pause();
}

void TweenBase::Restart()
{
    GoToStart();
    Play();
}

void TweenBase::Reverse()
{
    isReversed = !isReversed;
    // Counts again with the other rounding: at time 5 with duration 2 a turn to reverse takes the
    // count from 2 to 3, so the next step does not mistake the turn for a crossed boundary.
    completedIterations = IterationAt(totalElapsed, isReversed);
    if (StandsAtStart())
        didBegin = false;
}

void TweenBase::Complete()
{
    if (iterations < 0)
        return;
    GoTo(isReversed ? 0.0f : totalDuration);
}

void TweenBase::GoToAndPlay(float time)
{
    GoTo(time);
    Play();
}

namespace
{
Nakri::ScriptCoroutine WaitWhileRunningOrPaused(TweenBase* tween)
{
    // A paused tween is still waited for; completion and destruction both end the loop.
    while (tween->state == TweenState::Running || tween->state == TweenState::Paused)
        co_yield nullptr;
}
} // namespace

System::Collections::IEnumerator* TweenBase::WaitForCompletion()
{
    return WaitWhileRunningOrPaused(this);
}
} // namespace TweenEngine
