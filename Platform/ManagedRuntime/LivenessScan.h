#pragma once

#include <cstdint>
#include <memory>

namespace System
{
class Object;
}

namespace Nakri
{
class ClassInfo;

// Receives a batch of reachable objects of the filter class.
using LivenessCallback = void (*)(System::Object** objects, int32_t count, void* userData);
using WorldStopHook = void (*)();

// The heap scan of the unused-asset collection: which objects of a class
// the scanned roots reach. Between Begin and End the other attached threads
// are stopped: the scanning thread, the callback included, must not allocate
// managed memory nor take a lock a stopped thread may hold (malloc's
// included; the scan's own bookkeeping maps its memory itself). Registered fields are followed by their types;
// whatever a class's records do not cover (unregistered members, helper
// containers) is read conservatively, word by word, so that no reference is
// missed. Each reachable object of the filter class is reported once per
// scan, in batches of at most the maximum count.
class LivenessScan
{
public:
    // Null, reported, for a count below 1 or a null callback. A null filter
    // reports every object. beforeStop runs before the world stops,
    // afterStart after it starts again (either may be null).
    static std::unique_ptr<LivenessScan> Begin(const ClassInfo* filter, int32_t maxCount, LivenessCallback callback,
                                               void* userData, WorldStopHook beforeStop, WorldStopHook afterStart);
    ~LivenessScan();
    LivenessScan(const LivenessScan&) = delete;
    LivenessScan& operator=(const LivenessScan&) = delete;

    void ScanFromObject(System::Object* root);
    // The static fields of every class of every loaded image.
    void ScanFromStatics();
    // Delivers the last batch and lets the world run again; the destructor
    // ends a scan that was not ended.
    void End();

private:
    struct State;
    explicit LivenessScan(std::unique_ptr<State> state);

    std::unique_ptr<State> m_State;
};
} // namespace Nakri
