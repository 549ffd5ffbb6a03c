#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// What a coroutine yields to say when it resumes; the scheduler knows each
// kind by its class.
class YieldInstruction : public System::Object
{
    NAKRI_CLASS(YieldInstruction, System::Object)

public:
    void Construct() {}

    static void Register(Nakri::ImageBuilder& image);
};

// After the frame has been rendered.
class WaitForEndOfFrame : public YieldInstruction
{
    NAKRI_CLASS(WaitForEndOfFrame, YieldInstruction)

public:
    static WaitForEndOfFrame* New();
};

// In the next fixed step, after its physics.
class WaitForFixedUpdate : public YieldInstruction
{
    NAKRI_CLASS(WaitForFixedUpdate, YieldInstruction)

public:
    static WaitForFixedUpdate* New();
};

// Once the seconds of scaled time have passed; the scheduler reads the
// field directly.
class WaitForSeconds : public YieldInstruction
{
    NAKRI_CLASS(WaitForSeconds, YieldInstruction)

public:
    static WaitForSeconds* New(float seconds);
    void Construct(float seconds) { m_Seconds = seconds; }

    float m_Seconds = 0.0f;
};

// The base of wait objects that decide themselves how long they wait: the
// scheduler advances the object each frame and keeps the coroutine waiting
// while isStillWaiting is true.
class CustomWaitObject : public System::Collections::IEnumerator
{
    NAKRI_CLASS(CustomWaitObject, System::Collections::IEnumerator)

public:
    void Construct() {}

    virtual bool get_isStillWaiting() = 0;

    bool MoveNext() override { return get_isStillWaiting(); }
    System::Object* get_Current() override { return nullptr; }
    void Reset() {}
};

// Waits for seconds of real time, which the time scale neither slows nor
// stops: the clock is asked on every poll.
class WaitForSecondsRealtime : public CustomWaitObject
{
    NAKRI_CLASS(WaitForSecondsRealtime, CustomWaitObject)

public:
    static WaitForSecondsRealtime* New(float seconds);
    void Construct(float seconds);

    bool get_isStillWaiting() override;

    // Real time since start-up at which the wait ends.
    float waitTime = 0.0f;
};
} // namespace CorvaEngine
