/*
 * Creates the objects a coroutine yields and describes their classes to the runtime. The factories
 * share one allocation helper, then run Construct where there is a duration to store. Waits on
 * scaled time only carry their seconds, whereas the real-time wait works out an end time when
 * constructed and compares the clock with it on each poll. A single Register covers the whole
 * family.
 */
#include "Managed/CorvaEngine/YieldInstructions.h"

#include "Managed/CorvaEngine/Time.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace CorvaEngine
{
// These descriptions are constant-initialised, so their order here has no effect at run time.
constinit Nakri::ClassInfo YieldInstruction::s_Class{
    Nakri::DescribeClass<YieldInstruction>("CorvaEngine", "YieldInstruction")};
constinit Nakri::ClassInfo WaitForEndOfFrame::s_Class{
    Nakri::DescribeClass<WaitForEndOfFrame>("CorvaEngine", "WaitForEndOfFrame")};
constinit Nakri::ClassInfo WaitForFixedUpdate::s_Class{
    Nakri::DescribeClass<WaitForFixedUpdate>("CorvaEngine", "WaitForFixedUpdate")};
constinit Nakri::ClassInfo WaitForSeconds::s_Class{
    Nakri::DescribeClass<WaitForSeconds>("CorvaEngine", "WaitForSeconds")};
constinit Nakri::ClassInfo CustomWaitObject::s_Class{
    Nakri::DescribeClass<CustomWaitObject>("CorvaEngine", "CustomWaitObject")};
constinit Nakri::ClassInfo WaitForSecondsRealtime::s_Class{
    Nakri::DescribeClass<WaitForSecondsRealtime>("CorvaEngine", "WaitForSecondsRealtime")};

namespace
{
// Allocates through the class description of T, so the object carries the class by which the
// scheduler recognises it.
template <class T> T* NewOrRaise()
{
    T* instance = static_cast<T*>(T::StaticClass()->New());
    // A failed allocation is handled in this one place, which is why the factories below use the
    // pointer without a test of their own.
    if (instance == nullptr)
        Nakri::Raise(nullptr);
    return instance;
}
} // namespace

WaitForEndOfFrame* WaitForEndOfFrame::New()
{
    return NewOrRaise<WaitForEndOfFrame>();
}

WaitForFixedUpdate* WaitForFixedUpdate::New()
{
    return NewOrRaise<WaitForFixedUpdate>();
}

WaitForSeconds* WaitForSeconds::New(float seconds)
{
    WaitForSeconds* wait = NewOrRaise<WaitForSeconds>();
    // Allocation does not take the duration, so Construct has to run before the object is handed
    // out.
    wait->Construct(seconds);
    return wait;
}

WaitForSecondsRealtime* WaitForSecondsRealtime::New(float seconds)
{
    WaitForSecondsRealtime* wait = NewOrRaise<WaitForSecondsRealtime>();
    wait->Construct(seconds);
    return wait;
}

void WaitForSecondsRealtime::Construct(float seconds)
{
    CustomWaitObject::Construct();
    // Stores an end time rather than a duration: 2.5 seconds asked for at 12.0 gives 14.5. The
    // wait thus counts from construction, not from the first poll.
    waitTime = Time::get_realtimeSinceStartup() + seconds;
}

bool WaitForSecondsRealtime::get_isStillWaiting()
{
    // The comparison is strict, so a wait until 14.5 is over when the clock reads exactly 14.5.
    // MoveNext returns this value, and false lets the coroutine go on.
    return Time::get_realtimeSinceStartup() < waitTime;
}

// Registers the derived and custom wait classes as well, so the other classes have no Register of
// their own.
void YieldInstruction::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    using Nakri::kTypePublic;
    image.Class<YieldInstruction>().TypeAttributes(kTypePublic).Constructor<&YieldInstruction::Construct>();
    image.Class<WaitForEndOfFrame>().TypeAttributes(kTypePublic | Nakri::kTypeSealed);
    image.Class<WaitForFixedUpdate>().TypeAttributes(kTypePublic | Nakri::kTypeSealed);
    using SecondsConstructor = void (WaitForSeconds::*)(float);
    // The cast pins the constructor to the signature that takes a float.
    image.Class<WaitForSeconds>()
        .TypeAttributes(kTypePublic | Nakri::kTypeSealed)
        .Field("m_Seconds", &WaitForSeconds::m_Seconds, Nakri::kFieldFamily)
        .Constructor<static_cast<SecondsConstructor>(&WaitForSeconds::Construct)>();
    // Registered as abstract with get_isStillWaiting left open; a derived class supplies it, and
    // the inherited MoveNext calls it.
    image.Class<CustomWaitObject>()
        .TypeAttributes(kTypePublic | Nakri::kTypeAbstract)
        .Constructor<&CustomWaitObject::Construct>()
        .AbstractMethod<bool()>("get_isStillWaiting")
        .Method<&CustomWaitObject::get_Current>("get_Current", kMethodPublic | kMethodVirtual)
        .Method<&CustomWaitObject::MoveNext>("MoveNext", kMethodPublic | kMethodVirtual)
        .Method<&CustomWaitObject::Reset>("Reset", kMethodPublic | kMethodVirtual);
    using RealtimeConstructor = void (WaitForSecondsRealtime::*)(float);
    image.Class<WaitForSecondsRealtime>()
        .TypeAttributes(kTypePublic)
        .Field("waitTime", &WaitForSecondsRealtime::waitTime, Nakri::kFieldPrivate)
        .Constructor<static_cast<RealtimeConstructor>(&WaitForSecondsRealtime::Construct)>()
        .Method<&WaitForSecondsRealtime::get_isStillWaiting>("get_isStillWaiting", kMethodPublic | kMethodVirtual);
}
} // namespace CorvaEngine
