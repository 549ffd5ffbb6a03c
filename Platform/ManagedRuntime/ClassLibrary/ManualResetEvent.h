#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System::Threading
{
// An event that stays signalled once set, releasing every waiter, until it
// is reset.
class ManualResetEvent : public Object
{
    NAKRI_CLASS(ManualResetEvent, Object)

public:
    static ManualResetEvent* New(bool initialState);
    // The managed constructor (bool initialState).
    void Construct(bool initialState);

    bool Set();
    bool Reset();
    bool IsSet() const;
    // Waits until the event is set. Attached threads may wait: the
    // collector's stop signals only wake the wait, which goes on.
    bool WaitOne();
    // False when the time ran out first; -1 waits forever, a timeout below
    // -1 raises ArgumentOutOfRangeException.
    bool WaitOne(int32_t millisecondsTimeout);

    static void Register(Nakri::ImageBuilder& image);

private:
    // Guarded by the events' shared lock: no lock lives in collected memory,
    // where nothing would ever destroy it.
    bool m_State = false;
};
} // namespace System::Threading
