#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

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
    virtual void OnIterationStart();
    virtual void OnUpdate();
    virtual void OnIterationEnd();
    virtual void OnComplete();
    // Moves the clock by deltaTime (backwards when reversed); true once
    // complete.
    virtual bool Update(float deltaTime);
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
    // Forwards at 0, backwards at the whole duration.
    bool StandsAtStart() const { return isReversed ? totalElapsed == totalDuration : totalElapsed == 0.0f; }
    // time / duration rounded down, or up; 0 without a positive duration,
    // saturated at the int range.
    int32_t IterationAt(float time, bool roundUp) const;

private:
    // The clock's move for a positive duration, remembered with the input
    // Update has stored; true when it reaches its end.
    bool StepClock(float deltaTime);
};
} // namespace TweenEngine

NAKRI_DECLARE_VALUE_TYPE(TweenEngine::TweenState);
NAKRI_DECLARE_VALUE_TYPE(TweenEngine::LoopType);
NAKRI_DECLARE_VALUE_TYPE(TweenEngine::UpdateType);
NAKRI_DECLARE_VALUE_TYPE(TweenEngine::DuplicatePropertyRule);
NAKRI_DECLARE_VALUE_TYPE(TweenEngine::TweenLogLevel);
