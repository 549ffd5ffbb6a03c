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
    // Side by side: the manager's walk tests them as one.
    UpdateType updateType = UpdateType::Update;
    TweenState state = TweenState::Running;
    // The clock's fields, in the order its repeat test reads them: first
    // those a step reads, then the flags it writes and those that tell what
    // is due before it, then the values it writes.
    float duration = 0.0f;
    float totalDuration = 0.0f;
    LoopType loopType = LoopType::Restart;
    int32_t iterations = 0;
    float totalElapsed = 0.0f;
    int32_t completedIterations = 0;
    bool isReversed = false;
    bool boundaryLastFrame = false;
    bool restartFrame = false;
    bool isLoopingBackOnPingPong = false;
    bool fireIterationStart = true;
    bool fireIterationEnd = false;
    bool didInit = false;
    bool didBegin = false;
    float elapsedInIteration = 0.0f;
    int32_t iterationDelta = 0;
    float timeScale = 1.0f;
    int32_t id = 0;
    bool autoRemoveOnComplete = false;
    bool allowEvents = true;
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
        const ClockStep& last = s_LastStep;
        if (!last.Matches(*this, deltaTime))
            return StepAndRemember(deltaTime);
        last.Repeat(*this);
        if (last.completes)
            state = TweenState::Complete;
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
            TweenBase::OnUpdate();
        else
            OnUpdate();
        if (fireIterationEnd)
        {
            if constexpr (kOwnEvents)
                TweenBase::OnIterationEnd();
            else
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
    // Update's clock move for a tween that has nothing due before it (no
    // init, begin or iteration start) when the last remembered step
    // applies: repeats it and gives the time inside the iteration after it.
    // False, and nothing changed, otherwise.
    bool RepeatQuietStep(float deltaTime, float& iterationTime)
    {
        const ClockStep& last = s_LastStep;
        if (!last.Matches(*this, deltaTime, true))
            return false;
        last.Repeat(*this);
        if (last.completes)
            state = TweenState::Complete;
        iterationTime = last.iterationTime;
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

private:
    // The last clock step, as the bytes of the fields it read and wrote.
    // Tweens of one duration started together take the same step every
    // frame: the same bytes in give the same bytes out, without the division
    // and remainder each time. The key holds every field the step reads (and
    // a few it does not, which only makes a match rarer). Tweens run on the
    // main thread only.
    struct ClockStep
    {
        // duration up to elapsedInIteration: the fields a step reads, with
        // flags it does not (they only make a match rarer).
        static constexpr std::size_t kKeyBytes = 32;
        // totalElapsed to iterationDelta: every field a step writes.
        static constexpr std::size_t kStateBytes = 24;

        // The bytes from one field to another, padding included (members of
        // one access level lie in declaration order).
        template <class First, class Last> static std::size_t SizeFromTo(const First& first, const Last& last)
        {
            return std::size_t(reinterpret_cast<const std::byte*>(&last) - reinterpret_cast<const std::byte*>(&first)) +
                   sizeof(Last);
        }
        template <class F> static std::byte* Bytes(F& field) { return reinterpret_cast<std::byte*>(&field); }
        template <class F> static const std::byte* Bytes(const F& field)
        {
            return reinterpret_cast<const std::byte*>(&field);
        }

        // The layout gives the sizes: the compiler folds the test away.
        static bool Fits(const TweenBase& tween)
        {
            return SizeFromTo(tween.duration, tween.elapsedInIteration) == kKeyBytes + sizeof(float) &&
                   SizeFromTo(tween.totalElapsed, tween.iterationDelta) == kStateBytes;
        }
        // quietOnly: only a step that had nothing due before it matches.
        bool Matches(const TweenBase& tween, float delta, bool quietOnly = false) const
        {
            const std::uint64_t bits = std::bit_cast<std::uint32_t>(delta);
            return Fits(tween) && (quietOnly ? step == (bits | kQuiet) : (step & ~kQuiet) == bits) &&
                   SameKey(Bytes(tween.duration));
        }
        bool SameKey(const std::byte* key) const
        {
#if defined(__SSE2__)
            static_assert(kKeyBytes == 32);
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 16));
            const __m128i same =
                _mm_and_si128(_mm_cmpeq_epi8(low, _mm_load_si128(reinterpret_cast<const __m128i*>(before))),
                              _mm_cmpeq_epi8(high, _mm_load_si128(reinterpret_cast<const __m128i*>(before + 16))));
            return _mm_movemask_epi8(same) == 0xffff;
#else
            return std::memcmp(before, key, kKeyBytes) == 0;
#endif
        }
        void Repeat(TweenBase& tween) const { std::memcpy(Bytes(tween.totalElapsed), after, kStateBytes); }
        void Read(const TweenBase& tween, float delta)
        {
            const bool quiet = tween.didInit && tween.didBegin && !tween.fireIterationStart;
            step = std::uint64_t{std::bit_cast<std::uint32_t>(delta)} | (quiet ? kQuiet : 0);
            std::memcpy(before, Bytes(tween.duration), kKeyBytes);
        }
        void Wrote(const TweenBase& tween, bool completed)
        {
            std::memcpy(after, Bytes(tween.totalElapsed), kStateBytes);
            completes = completed;
            iterationTime = tween.IterationTime();
        }

        // Set in step, above the delta's bits, when the key's flags had
        // nothing due before the step (no init, begin or iteration start).
        // Never at first: a quiet match is of a remembered step, so of a
        // positive duration.
        static constexpr std::uint64_t kQuiet = std::uint64_t{1} << 32;

        // Read (all zero at first, which no positive duration matches).
        std::uint64_t step = 0;
        alignas(16) std::byte before[kKeyBytes]{};
        // Written.
        std::byte after[kStateBytes]{};
        bool completes = false;
        float iterationTime = 0.0f;
    };
    static ClockStep s_LastStep;

    // A duration of 0 or less: the clock's end at once.
    bool CompleteWithoutDuration();
    // The clock's move for a positive duration, remembered for the next
    // tween taking the same step.
    bool StepAndRemember(float deltaTime);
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
