/*
 * Implements an event as a flag that is read and written under one lock shared by all events. Set
 * raises the flag and then wakes the waiting threads; WaitOne sleeps until its own flag is up or
 * its time runs out. A wait leaves the flag up, so later waits pass at once until Reset lowers it.
 */
#include "Platform/ManagedRuntime/ClassLibrary/ManualResetEvent.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace System::Threading
{
constinit Nakri::ClassInfo ManualResetEvent::s_Class{
    Nakri::DescribeClass<ManualResetEvent>("System.Threading", "ManualResetEvent", Nakri::kClassReferenceFree)};

namespace
{
// One lock and one wake-up signal for every event: sets are rare, and each
// waiter checks its own event's state when woken.
std::mutex s_EventMutex;
std::condition_variable s_EventSignal;
} // namespace

ManualResetEvent* ManualResetEvent::New(bool initialState)
{
    auto* event = static_cast<ManualResetEvent*>(s_Class.New());
    if (event == nullptr)
        Nakri::Raise(nullptr);
    event->Construct(initialState);
    return event;
}

void ManualResetEvent::Construct(bool initialState)
{
    std::lock_guard<std::mutex> lock(s_EventMutex);
    m_State = initialState;
}

bool ManualResetEvent::Set()
{
    {
        // The flag changes under the lock, so a waiter cannot test it, miss the change and then
        // sleep through the notify.
        std::lock_guard<std::mutex> lock(s_EventMutex);
        m_State = true;
    }
    // Threads waiting on different events share this signal, so notify_one could wake only a
    // waiter whose own flag is still down.
    s_EventSignal.notify_all();
    return true;
}

bool ManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(s_EventMutex);
    m_State = false;
    return true;
}

bool ManualResetEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(s_EventMutex);
    return m_State;
}

bool ManualResetEvent::WaitOne()
{
    return WaitOne(-1);
}

bool ManualResetEvent::WaitOne(int32_t millisecondsTimeout)
{
    if (millisecondsTimeout < -1)
        Nakri::RaiseArgumentOutOfRangeException("millisecondsTimeout", "Number must be either non-negative or -1.");
    std::unique_lock<std::mutex> lock(s_EventMutex);
    // wait_for would treat -1 as a time already past, so the endless wait needs its own call.
    if (millisecondsTimeout == -1)
    {
        s_EventSignal.wait(lock, [this] { return m_State; });
        return true;
    }
    // Gives the flag as it stands at the end: a timeout of 0 reports the present state without
    // sleeping, and a Set that lands by the deadline still counts.
    return s_EventSignal.wait_for(lock, std::chrono::milliseconds(millisecondsTimeout), [this] { return m_State; });
}

void ManualResetEvent::Register(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    // WaitOne is overloaded, so the casts pick the signature each entry registers.
    image.Class<ManualResetEvent>()
        .TypeAttributes(kTypePublic | kTypeSealed)
        .Method<&ManualResetEvent::Construct>(".ctor")
        .Method<&ManualResetEvent::Set>("Set")
        .Method<&ManualResetEvent::Reset>("Reset")
        .Method<static_cast<bool (ManualResetEvent::*)()>(&ManualResetEvent::WaitOne)>("WaitOne",
                                                                                       kMethodPublic | kMethodVirtual)
        .Method<static_cast<bool (ManualResetEvent::*)(int32_t)>(&ManualResetEvent::WaitOne)>(
            "WaitOne", kMethodPublic | kMethodVirtual);
}
} // namespace System::Threading
