#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace System::Collections
{
class IEnumerator;
}

namespace System::Collections::Generic
{
template <class T> class List;
}

namespace TweenEngine
{
enum class TweenState : int32_t
{
    Running = 0,
    Paused = 1,
    Complete = 2,
    Destroyed = 3,
};

enum class LoopType : int32_t
{
    Restart = 0,
    PingPong = 1,
};

// Which of the manager's updates advances a tween.
enum class UpdateType : int32_t
{
    Update = 0,
    LateUpdate = 1,
    FixedUpdate = 2,
    // Real elapsed time: the engine's time scale does not slow it.
    RealtimeUpdate = 3,
};

// What adding a tween does when a running tween of the same target already
// animates one of its properties.
enum class DuplicatePropertyRule : int32_t
{
    Allow = 0,
    RemoveRunningProperty = 1,
    KeepRunningProperty = 2,
};

enum class TweenLogLevel : int32_t
{
    None = 0,
    Information = 1,
    Warnings = 2,
    Errors = 3,
};

class TweenBase;
class TweenProperty;

// A tween's event: called with the tween.
class TweenCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(TweenCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, TweenBase* tween);
    static TweenCallback* New(System::Object* target, Function function);
    void Invoke(TweenBase* tween) const;
};

// The clock every tween and collection shares: iterations, ping-pong,
// direction, completion and the six events.
class TweenBase : public System::Object
{
    NAKRI_CLASS(TweenBase, System::Object)

public:
    int32_t id = 0;
    TweenState state = TweenState::Running;
    float duration = 0.0f;
    float totalDuration = 0.0f;
    float timeScale = 1.0f;
    UpdateType updateType = UpdateType::Update;
    LoopType loopType = LoopType::Restart;
    int32_t iterations = 0;
    bool autoRemoveOnComplete = false;
    bool isReversed = false;
    bool allowEvents = true;
    bool didInit = false;
    bool didBegin = false;
    bool fireIterationStart = true;
    bool fireIterationEnd = false;
    float elapsedInIteration = 0.0f;
    float totalElapsed = 0.0f;
    bool isLoopingBackOnPingPong = false;
    bool restartFrame = false;
    bool boundaryLastFrame = false;
    int32_t iterationDelta = 0;
    int32_t completedIterations = 0;
    TweenCallback* onInit = nullptr;
    TweenCallback* onBegin = nullptr;
    TweenCallback* onIterationStart = nullptr;
    TweenCallback* onUpdate = nullptr;
    TweenCallback* onIterationEnd = nullptr;
    TweenCallback* onComplete = nullptr;

    virtual void OnInit();
    virtual void OnBegin();
    // Inline: called for every tween on every frame.
    virtual void OnIterationStart() { Fire(onIterationStart); }
    virtual void OnUpdate() { Fire(onUpdate); }
    virtual void OnIterationEnd() { Fire(onIterationEnd); }
    virtual void OnComplete() { Fire(onComplete); }
    // Moves the clock by deltaTime (backwards when reversed); true once
    // complete. Inline: run for every tween on every frame.
    virtual bool Update(float deltaTime)
    {
        if (!(duration > 0.0f)) [[unlikely]]
            return CompleteWithoutDuration();
        ClockStep& last = s_LastStep;
        if (!last.Matches(*this, deltaTime))
            return StepAndRemember(deltaTime, last);
        last.Repeat(*this);
        return state == TweenState::Complete;
    }
    virtual bool IsValid() = 0;
    virtual bool RemoveTweenProperty(TweenProperty* property) = 0;
    virtual bool ContainsTweenProperty(TweenProperty* property) = 0;
    virtual System::Collections::Generic::List<TweenProperty*>* AllTweenProperties() = 0;
    virtual void Destroy();
    virtual void Pause();
    virtual void Play();
    virtual void GoToStart();
    virtual void Rewind();
    virtual void Reverse();
    virtual void Complete();
    virtual void GoTo(float time) = 0;

    void PlayForward();
    void PlayBackwards();
    void Restart();
    void GoToAndPlay(float time);
    // Steps (resuming next frame) while the tween runs or is paused; ends
    // once it is complete or destroyed.
    System::Collections::IEnumerator* WaitForCompletion();

protected:
    // The callback, unless none is set or events are off.
    void Fire(const TweenCallback* callback)
    {
        if (callback != nullptr && allowEvents)
            callback->Invoke(this);
    }
    // A frame's last events: update, the iteration's end when one ended, and
    // completion; true once complete. kOwnEvents: the caller knows that the
    // class keeps this class's event methods, called without the table.
    template <bool kOwnEvents = false> bool FinishFrame()
    {
        if constexpr (kOwnEvents)
        {
            // This class's two events fire nothing without their callbacks:
            // mostly neither is set, told by one test.
            if ((reinterpret_cast<std::uintptr_t>(onUpdate) | reinterpret_cast<std::uintptr_t>(onIterationEnd)) != 0)
                [[unlikely]]
                FireUpdateAndIterationEnd();
        }
        else
        {
            OnUpdate();
            if (fireIterationEnd)
                OnIterationEnd();
        }
        if (state != TweenState::Complete)
            return false;
        if constexpr (kOwnEvents)
            TweenBase::OnComplete();
        else
            OnComplete();
        return true;
    }
    // The time inside the iteration: a ping-pong iteration on its way back
    // runs from the end.
    float IterationTime() const { return isLoopingBackOnPingPong ? duration - elapsedInIteration : elapsedInIteration; }
    // Update's clock move when the last remembered step applies, which
    // means that nothing is due before it (no init, begin or iteration
    // start) and that it does not complete the tween: repeats it and gives
    // the time inside the iteration after it. False, and nothing changed,
    // otherwise.
    bool RepeatQuietStep(float deltaTime, float& iterationTime)
    {
        const ClockStep& last = s_LastStep;
        if (!last.Matches(*this, deltaTime))
            return false;
        iterationTime = last.Repeat(*this);
        return true;
    }
    // Forwards at 0, backwards at the whole duration.
    bool StandsAtStart() const { return isReversed ? totalElapsed == totalDuration : totalElapsed == 0.0f; }
    // Where a clock step completes the tween: forwards past the last
    // iteration, backwards at 0.
    bool ClockAtEnd() const
    {
        return isReversed ? totalElapsed <= 0.0f : iterations >= 0 && completedIterations >= iterations;
    }
    // time / duration rounded down, or up; 0 without a positive duration,
    // saturated at the int range.
    int32_t IterationAt(float time, bool roundUp) const;

public:
    // A clock step that had nothing due before it and did not complete the
    // tween, as the bytes of the fields it read and wrote. Tweens of one
    // duration started together take the same step every frame: the same
    // bytes in give the same bytes out, without the division and remainder
    // each time. A completing step comes once in a tween's life and is not
    // remembered. Update remembers the last such step of any tween
    // (s_LastStep), the manager's walk its own. Tweens run on the main
    // thread only.
    struct ClockStep
    {
        // Offsets from state: the fields up to the end of
        // completedIterations hold what a step reads and writes. The key is
        // all of them, as the four lanes at kLanes (the last two overlap),
        // with the step's delta beside it: every field a step reads, and
        // others that only make a match rarer. Among those, the state, the
        // update type and the time scale: a step that the walk remembers is
        // of a running tween of its kind, and its delta is the walk's times
        // that time scale, so that a tween matching the key alone runs, is
        // of that kind and takes the same delta.
        static constexpr std::size_t kLane = 16;
        static constexpr std::size_t kLanes[] = {0, 16, 32, 40};
        static constexpr std::size_t kEnd = 56;
        // [24, 56) is written back: every field a step writes, and bytes of
        // the key that it leaves as they were.
        static constexpr std::size_t kStateFrom = 24;
        static constexpr std::size_t kStateBytes = kEnd - kStateFrom;
        static_assert(kLanes[3] + kLane == kEnd && kStateBytes == 2 * kLane);

        template <class F> static std::byte* Bytes(F& field) { return reinterpret_cast<std::byte*>(&field); }
        template <class F> static const std::byte* Bytes(const F& field)
        {
            return reinterpret_cast<const std::byte*>(&field);
        }
        // Whether a field at the offset from state lies in the bytes written
        // back.
        static constexpr bool InState(std::size_t at, std::size_t size)
        {
            return at >= kStateFrom && at < kEnd && size <= kEnd - at;
        }

        // Known when the program is built: a layout other than the one above
        // turns the memo off.
        static constexpr bool Fits()
        {
            // Offsets in a class with a virtual table but no virtual base:
            // conditionally supported, and supported by the compilers used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
            using T = TweenBase;
            constexpr std::size_t from = offsetof(T, state);
            const auto at = [](std::size_t offset) { return offset - from; };
            // The block, declared from state to completedIterations, holds
            // what a step reads; what it writes lies in the part written
            // back.
            return at(offsetof(T, completedIterations)) + sizeof(T::completedIterations) == kEnd &&
                   InState(at(offsetof(T, fireIterationStart)), sizeof(T::fireIterationStart)) &&
                   InState(at(offsetof(T, fireIterationEnd)), sizeof(T::fireIterationEnd)) &&
                   InState(at(offsetof(T, elapsedInIteration)), sizeof(T::elapsedInIteration)) &&
                   InState(at(offsetof(T, totalElapsed)), sizeof(T::totalElapsed)) &&
                   InState(at(offsetof(T, isLoopingBackOnPingPong)), sizeof(T::isLoopingBackOnPingPong)) &&
                   InState(at(offsetof(T, restartFrame)), sizeof(T::restartFrame)) &&
                   InState(at(offsetof(T, boundaryLastFrame)), sizeof(T::boundaryLastFrame)) &&
                   InState(at(offsetof(T, iterationDelta)), sizeof(T::iterationDelta)) &&
                   InState(at(offsetof(T, completedIterations)), sizeof(T::completedIterations));
#pragma GCC diagnostic pop
        }
        bool Matches(const TweenBase& tween, float delta) const
        {
            return std::bit_cast<std::uint32_t>(delta) == deltaBits && SameKey(tween);
        }
        // Only a step that has nothing due before it (no init, begin or
        // iteration start) is remembered: the key holds those flags, so a
        // tween that matches has nothing due either.
        static bool Quiet(const TweenBase& tween)
        {
            return tween.didInit && tween.didBegin && !tween.fireIterationStart;
        }
        // The tween's fields are the key (its delta aside).
        bool SameKey(const TweenBase& tween) const
        {
            if (!Fits())
                return false;
            const std::byte* fields = Bytes(tween.state);
#if defined(__SSE2__)
            const auto lane = [&](int i)
            {
                return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fields + kLanes[i])),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(key + i * kLane)));
            };
            return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(lane(0), lane(1)), _mm_and_si128(lane(2), lane(3)))) ==
                   0xffff;
#else
            for (int i = 0; i < 4; ++i)
                if (std::memcmp(key + i * kLane, fields + kLanes[i], kLane) != 0)
                    return false;
            return true;
#endif
        }
        // The first word of a tween: with the ABI the engine is built for,
        // its virtual table, which tells its class.
        static std::uintptr_t ClassWord(const TweenBase& tween)
        {
            std::uintptr_t word;
            std::memcpy(&word, reinterpret_cast<const std::byte*>(&tween), sizeof(word));
            return word;
        }
        // The tween is of the class of the tween that took the step, and its
        // fields are the key (its delta aside).
        bool SameClassAndKey(const TweenBase& tween) const
        {
            return ClassWord(tween) == classWord && SameKey(tween);
        }
        // Gives the time inside the iteration after the step.
        const float& Repeat(TweenBase& tween) const
        {
            std::memcpy(Bytes(tween.state) + kStateFrom, after, kStateBytes);
            return iterationTime;
        }
        // The key of a step about to be taken.
        static void Read(const TweenBase& tween, std::byte (&into)[4 * kLane])
        {
            for (int i = 0; i < 4; ++i)
                std::memcpy(into + i * kLane, Bytes(tween.state) + kLanes[i], kLane);
        }
        // Remembers a step by delta taken from the key read before it.
        void Remember(const std::byte (&read)[4 * kLane], float delta, const TweenBase& tween)
        {
            std::memcpy(key, read, sizeof(key));
            deltaBits = std::bit_cast<std::uint32_t>(delta);
            classWord = ClassWord(tween);
            std::memcpy(after, Bytes(tween.state) + kStateFrom, kStateBytes);
            iterationTime = tween.IterationTime();
        }

        // At first every byte of the key is 0xff, which no bool of a tween
        // holds: nothing matches.
        constexpr ClockStep()
        {
            for (std::byte& b : key)
                b = std::byte{0xff};
        }

        alignas(16) std::byte key[4 * kLane];
        std::uint32_t deltaBits = 0;
        // No tween's: its first word is a table's address.
        std::uintptr_t classWord = 0;
        // Written.
        std::byte after[kStateBytes]{};
        float iterationTime = 0.0f;
    };

protected:
    // The clock's move, remembered in memo for the tweens after it, for a
    // step that is not looked up there first.
    bool StepInto(float deltaTime, ClockStep& memo)
    {
        if (!(duration > 0.0f)) [[unlikely]]
            return CompleteWithoutDuration();
        return StepAndRemember(deltaTime, memo);
    }

private:
    static ClockStep s_LastStep;

    // This class's update event, and its iteration-end event when an
    // iteration ended.
    void FireUpdateAndIterationEnd();
    // A duration of 0 or less: the clock's end at once.
    bool CompleteWithoutDuration();
    // The clock's move for a positive duration, remembered in memo for the
    // next tween taking the same step.
    bool StepAndRemember(float deltaTime, ClockStep& memo);
    // The clock's move for a positive duration; true when it reaches its
    // end.
    bool StepClock(float deltaTime);
};
} // namespace TweenEngine

NAKRI_DECLARE_VALUE_TYPE(TweenEngine::TweenState);
NAKRI_DECLARE_VALUE_TYPE(TweenEngine::LoopType);
NAKRI_DECLARE_VALUE_TYPE(TweenEngine::UpdateType);
NAKRI_DECLARE_VALUE_TYPE(TweenEngine::DuplicatePropertyRule);
NAKRI_DECLARE_VALUE_TYPE(TweenEngine::TweenLogLevel);
