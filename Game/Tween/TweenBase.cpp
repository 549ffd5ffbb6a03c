#include "Game/Tween/TweenBase.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <algorithm>
#include <bit>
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

namespace
{
void Fire(const TweenBase& tween, const TweenCallback* callback)
{
    if (tween.allowEvents && callback != nullptr)
        callback->Invoke(const_cast<TweenBase*>(&tween));
}
} // namespace

void TweenBase::OnInit()
{
    if (!allowEvents)
        return;
    Fire(*this, onInit);
    didInit = true;
}

void TweenBase::OnBegin()
{
    if (!allowEvents || !StandsAtStart())
        return;
    Fire(*this, onBegin);
    didBegin = true;
}

void TweenBase::OnIterationStart()
{
    Fire(*this, onIterationStart);
}

void TweenBase::OnUpdate()
{
    Fire(*this, onUpdate);
}

void TweenBase::OnIterationEnd()
{
    Fire(*this, onIterationEnd);
}

void TweenBase::OnComplete()
{
    Fire(*this, onComplete);
}

int32_t TweenBase::IterationAt(float time, bool roundUp) const
{
    if (!(duration > 0.0f))
        return 0;
    const float quotient = time / duration;
    const float rounded = roundUp ? std::ceil(quotient) : std::floor(quotient);
    // NaN and values past the int range would make the conversion undefined.
    if (!(rounded > float(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (!(rounded < float(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

namespace
{
// Everything a clock step reads, floats by their bits.
struct ClockInput
{
    std::uint32_t deltaTime;
    std::uint32_t totalElapsed;
    std::uint32_t totalDuration;
    std::uint32_t duration;
    int32_t completedIterations;
    int32_t iterations;
    std::uint32_t loopType;
    std::uint32_t isReversed;
    std::uint32_t boundaryLastFrame;
    bool operator==(const ClockInput&) const = default;
};

// The last clock step and what it wrote. Tweens of one duration started
// together take the same step every frame: the same bits in give the same
// bits out, without the division and remainder each time. Tweens run on the
// main thread only.
struct ClockStep
{
    bool known = false;
    ClockInput input{};
    float totalElapsed = 0.0f;
    float elapsedInIteration = 0.0f;
    int32_t iterationDelta = 0;
    int32_t completedIterations = 0;
    bool restartFrame = false;
    bool boundaryLastFrame = false;
    bool isLoopingBackOnPingPong = false;
    bool fireIterationStart = false;
    bool fireIterationEnd = false;
    bool completes = false;
};
constinit ClockStep s_LastStep;
} // namespace

bool TweenBase::Update(float deltaTime)
{
    if (!(duration > 0.0f))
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

    const ClockInput input{std::bit_cast<std::uint32_t>(deltaTime),
                           std::bit_cast<std::uint32_t>(totalElapsed),
                           std::bit_cast<std::uint32_t>(totalDuration),
                           std::bit_cast<std::uint32_t>(duration),
                           completedIterations,
                           iterations,
                           std::uint32_t(loopType),
                           std::uint32_t(isReversed),
                           std::uint32_t(boundaryLastFrame)};
    ClockStep& last = s_LastStep;
    bool completes;
    if (last.known && last.input == input)
    {
        totalElapsed = last.totalElapsed;
        elapsedInIteration = last.elapsedInIteration;
        iterationDelta = last.iterationDelta;
        completedIterations = last.completedIterations;
        restartFrame = last.restartFrame;
        boundaryLastFrame = last.boundaryLastFrame;
        isLoopingBackOnPingPong = last.isLoopingBackOnPingPong;
        fireIterationStart = last.fireIterationStart;
        fireIterationEnd = last.fireIterationEnd;
        completes = last.completes;
    }
    else
    {
        last.input = input;
        completes = StepClock(deltaTime);
    }
    if (completes)
        state = TweenState::Complete;
    return state == TweenState::Complete;
}

bool TweenBase::StepClock(float deltaTime)
{
    totalElapsed += isReversed ? -deltaTime : deltaTime;
    totalElapsed = std::max(0.0f, std::min(totalElapsed, totalDuration));
    restartFrame = boundaryLastFrame || StandsAtStart();
    const int32_t iteration = IterationAt(totalElapsed, isReversed);
    iterationDelta = iteration - completedIterations;

    bool crossed = false;
    if (restartFrame)
    {
        // The exact start of an iteration, not the wrapped remainder.
        boundaryLastFrame = false;
        completedIterations = iteration;
        elapsedInIteration = isReversed ? duration : 0.0f;
    }
    else
    {
        const float remainder = std::fmod(totalElapsed, duration);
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
        const bool odd = iteration % 2 != 0;
        if (!isReversed)
            isLoopingBackOnPingPong = elapsedInIteration == duration ? !odd : odd;
        else
            isLoopingBackOnPingPong = elapsedInIteration == 0.0f ? odd : !odd;
    }

    fireIterationStart = crossed || (isReversed ? elapsedInIteration == 0.0f : elapsedInIteration == duration);
    fireIterationEnd = crossed;

    const bool completes = isReversed ? totalElapsed <= 0.0f : iterations >= 0 && iteration >= iterations;

    // Remembered for the next tween stepping from the same state.
    ClockStep& last = s_LastStep;
    last.known = true;
    last.totalElapsed = totalElapsed;
    last.elapsedInIteration = elapsedInIteration;
    last.iterationDelta = iterationDelta;
    last.completedIterations = completedIterations;
    last.restartFrame = restartFrame;
    last.boundaryLastFrame = boundaryLastFrame;
    last.isLoopingBackOnPingPong = isLoopingBackOnPingPong;
    last.fireIterationStart = fireIterationStart;
    last.fireIterationEnd = fireIterationEnd;
    last.completes = completes;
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
    while (tween->state == TweenState::Running || tween->state == TweenState::Paused)
        co_yield nullptr;
}
} // namespace

System::Collections::IEnumerator* TweenBase::WaitForCompletion()
{
    return WaitWhileRunningOrPaused(this);
}
} // namespace TweenEngine
