/*
 * Keeps callbacks bound to object IDs in a container ordered by due time and runs those that are
 * due on each Update. A call is taken out of the container before its callback or cleanup runs, so
 * both may add or cancel calls freely. m_NextCall carries the position of a running Update across
 * such changes, and the pass count keeps calls added during a pass out of that same pass. Objects
 * are looked up by ID at run time, so a call whose object is gone is dropped and only its cleanup
 * runs.
 */
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

CORVA_IMPLEMENT_OBJECT_CLASS(DelayedCallManager);

namespace
{
// The instance-ID map only: a call never loads its object.
Object* FindLiveObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    ObjectTable* table = GetObjectTable();
    return table != nullptr ? table->Find(instanceID) : nullptr;
}

// With both frame-rate flags the earlier clock counts: fixed time 10.00, frame time 10.02 and a
// delay of 0.5 make a call due at 10.50. Without a time manager the base is 0, the same value
// Update then uses as now.
double BaseTime(const TimeManager* time, int32_t mode)
{
    if (time == nullptr)
        return 0.0;
    const bool fixed = (mode & kRunFixedFrameRate) != 0;
    const bool dynamic = (mode & kRunDynamicFrameRate) != 0;
    if (fixed && dynamic)
        return std::min(time->GetFixedTime(), time->GetFrameTime());
    if (fixed)
        return time->GetFixedTime();
    if (dynamic)
        return time->GetFrameTime();
    return time->GetCurTime();
}

struct PendingCleanup
{
    DelayedCallCleanup cleanup;
    void* userData;
};

// The engine's immediate destruction, so that a game object takes its
// components and children with it.
bool DestroyDelayedObject(Object* object, void*)
{
    DestroyObjectChecked(object);
    // False tells Update to skip the cleanup.
    return false;
}
} // namespace

// m_NextCall is initialised from m_Calls, so m_Calls has to be constructed first. The end iterator
// means that no pass is waiting on a call.
DelayedCallManager::DelayedCallManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Calls(), m_NextCall(m_Calls.end()), m_PassCount(0)
{
}

DelayedCallManager::~DelayedCallManager() {}

void DelayedCallManager::CleanupBeforeDestroy()
{
    ClearAll();
    Super::CleanupBeforeDestroy();
}

void DelayedCallManager::CallDelayed(DelayedCallback callback, int32_t objectID, void* userData,
                                     DelayedCallCleanup cleanup, int32_t mode, float delay, float repeatRate)
{
    // A time of NaN would break the ordering of the whole set; infinities are
    // treated the same way so that no call can be parked out of reach.
    if (!std::isfinite(delay))
        delay = 0.0f;
    if (!std::isfinite(repeatRate))
        repeatRate = 0.0f;

    const TimeManager* time = GetTimeManager();
    DelayedCall call;
    call.time = BaseTime(time, mode) + delay;
    // A call made in frame 120 with this flag waits for frame 121; -1 never holds a call back.
    call.frame = (mode & kWaitForNextFrame) != 0 ? (time != nullptr ? time->GetFrameCount() : 0) + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.objectID = objectID;
    call.mode = mode;
    // A call added by a callback in pass 7 is stamped 7 and skipped there; it can run from pass 8
    // on.
    call.timeStamp = m_PassCount;
    m_Calls.insert(call);
}

// Erasing the call that a running Update would visit next would leave it a dangling iterator, so
// m_NextCall steps on first.
DelayedCallManager::Container::iterator DelayedCallManager::EraseCall(Container::iterator call)
{
    if (call == m_NextCall)
        ++m_NextCall;
    return m_Calls.erase(call);
}

void DelayedCallManager::Update(int32_t mask)
{
    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    const int32_t frameNow = time != nullptr ? time->GetFrameCount() : 0;
    ++m_PassCount;

    Container::iterator call = m_Calls.begin();
    // The order by time lets the loop stop at the first call that is not yet due.
    while (call != m_Calls.end() && call->time <= now)
    {
        m_NextCall = std::next(call);
        if ((call->mode & mask) == 0 || call->timeStamp == m_PassCount || call->frame > frameNow)
        {
            call = m_NextCall;
            continue;
        }

        Object* object = FindLiveObject(call->objectID);
        // Copied out because the entry is erased before these are used.
        const DelayedCallback callback = call->callback;
        const DelayedCallCleanup cleanup = call->cleanup;
        void* const userData = call->userData;
        if (object == nullptr)
        {
            m_Calls.erase(call);
            if (cleanup != nullptr)
                cleanup(userData);
        }
        else if (call->repeat)
        {
            DelayedCall copy = *call;
            // Counts from the due time, not from now, so lateness does not add up: due at 2.0 with
            // a rate of 0.5 and run at 2.1, it is next due at 2.5.
            copy.time += copy.repeatRate;
            if ((copy.mode & kWaitForNextFrame) != 0)
                copy.frame = frameNow + 1;
            // The next repeat is in place before the callback runs, so a callback that cancels
            // itself finds and removes it. The callback's result is ignored here, as the user data
            // is still needed by the repeat.
            m_Calls.insert(copy);
            m_Calls.erase(call);
            callback(object, userData);
        }
        else
        {
            m_Calls.erase(call);
            // The callback returns true to have its user data cleaned up.
            if (callback(object, userData) && cleanup != nullptr)
                cleanup(userData);
        }
        // Cancellations made by the callback have moved it past erased calls.
        call = m_NextCall;
    }
    // The loop can stop at a call that is not due; leaving m_NextCall there would let it dangle
    // later.
    m_NextCall = m_Calls.end();
}

template <class Predicate> void DelayedCallManager::CancelMatching(Predicate predicate)
{
    // Cleanups run once the calls have left the set; one may cancel more calls.
    dynamic_array<PendingCleanup> cleanups(kMemTempAlloc);
    for (Container::iterator call = m_Calls.begin(); call != m_Calls.end();)
    {
        if (!predicate(*call))
        {
            ++call;
            continue;
        }
        if (call->cleanup != nullptr)
            cleanups.push_back(PendingCleanup{call->cleanup, call->userData});
        // Goes through EraseCall because a cancel may come from a callback inside Update.
        call = EraseCall(call);
    }
    for (const PendingCleanup& pending : cleanups)
        pending.cleanup(pending.userData);
}

// Without a match function the user data is ignored and all calls with this object and callback
// go.
void DelayedCallManager::CancelCallDelayed(int32_t objectID, DelayedCallback callback, DelayedCallMatch match,
                                           void* userData)
{
    CancelMatching(
        [&](const DelayedCall& call)
        {
            return call.objectID == objectID && call.callback == callback &&
                   (match == nullptr || match(call.userData, userData));
        });
}

void DelayedCallManager::CancelCallDelayedPair(int32_t objectID, DelayedCallback first, DelayedCallback second)
{
    CancelMatching([&](const DelayedCall& call)
                   { return call.objectID == objectID && (call.callback == first || call.callback == second); });
}

// Asked from inside its own callback, a one-shot call is no longer found, while a repeating one
// is, through its next repeat.
bool DelayedCallManager::HasDelayedCall(int32_t objectID, DelayedCallback callback, DelayedCallMatch match,
                                        void* userData) const
{
    for (const DelayedCall& call : m_Calls)
        if (call.objectID == objectID && call.callback == callback &&
            (match == nullptr || match(call.userData, userData)))
            return true;
    return false;
}

void DelayedCallManager::ClearAll()
{
    // The calls leave the set before any of them runs: a callback that
    // destroys an object may cancel other calls, which then find nothing.
    Container calls;
    calls.swap(m_Calls);
    // When a callback in Update gets here, this also ends that pass, since the old iterator now
    // belongs to the local container.
    m_NextCall = m_Calls.end();
    for (const DelayedCall& call : calls)
    {
        // Other calls are dropped without running. The cleanup below follows in either case,
        // whatever the callback returned.
        if ((call.mode & kRunOnClearAll) != 0)
            if (Object* object = FindLiveObject(call.objectID))
                call.callback(object, call.userData);
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(DelayedCallManager)

DelayedCallManager* GetDelayedCallManager()
{
    return GetGameManagerOfType<DelayedCallManager>(kManagerDelayedCallManager);
}

// Without a manager the callback never runs, but the user data is still cleaned up, so callers
// need not release it themselves.
void CallDelayed(DelayedCallback callback, int32_t objectID, void* userData, DelayedCallCleanup cleanup, int32_t mode,
                 float delay, float repeatRate)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        LogReport(kLogModeError, "A delayed call was made while no delayed call manager is loaded.");
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    manager->CallDelayed(callback, objectID, userData, cleanup, mode, delay, repeatRate);
}

// Holds only the ID, so an object destroyed earlier by other means is simply skipped. Null becomes
// ID 0, which finds no object when the call is due. Either frame-rate mask can trigger the call,
// and ClearAll destroys the object at once instead of forgetting it.
void DestroyObjectDelayed(Object* object, float delay)
{
    CallDelayed(&DestroyDelayedObject, object != nullptr ? object->GetInstanceID() : 0, nullptr, nullptr,
                kRunFixedFrameRate | kRunDynamicFrameRate | kRunOnClearAll, delay, 0.0f);
}
