#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>
#include <set>

// Returns whether the cleanup should run after a one-shot call.
typedef bool (*DelayedCallback)(Object* object, void* userData);
typedef void (*DelayedCallCleanup)(void* userData);
// Given the call's user data and the canceller's, whether to cancel the call.
typedef bool (*DelayedCallMatch)(void* callUserData, void* userData);

// Mode bits of a delayed call: the passes it runs in and how it is timed.
enum DelayedCallMode : int32_t
{
    // Base time from the fixed clock; runs in fixed-step passes.
    kRunFixedFrameRate = 1,
    // Base time from the frame clock; runs in update passes.
    kRunDynamicFrameRate = 2,
    kRunStartupFrame = 4,
    // Not before the next frame (re-armed after every repeat).
    kWaitForNextFrame = 8,
    kAfterLoadingCompleted = 16,
    kEndOfFrame = 32,
    // Executed instead of dropped when the manager is cleared.
    kRunOnClearAll = 64,
};

struct DelayedCall
{
    // Earliest time of the active clock at which the call may run.
    double time;
    // Earliest frame count at which it may run; -1 for any.
    int32_t frame;
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallback callback;
    DelayedCallCleanup cleanup;
    int32_t objectID;
    int32_t mode;
    // The pass count when the call was added.
    int32_t timeStamp;

    bool operator<(const DelayedCall& other) const { return time < other.time; }
};

// Runs native callbacks later, on behalf of an object and only while it lives.
class DelayedCallManager : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)

public:
    DelayedCallManager(MemLabel label, ObjectCreationMode mode);
    // Frees the pending calls without running callbacks or cleanups.
    ~DelayedCallManager() override;

    void CleanupBeforeDestroy() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // Runs the due calls of the passes named by mask.
    virtual void Update(int32_t mask);

    void CallDelayed(DelayedCallback callback, int32_t objectID, void* userData, DelayedCallCleanup cleanup,
                     int32_t mode, float delay, float repeatRate);
    // Removes the object's calls of that callback (that match, when given a
    // match function) and runs their cleanups.
    void CancelCallDelayed(int32_t objectID, DelayedCallback callback, DelayedCallMatch match, void* userData);
    void CancelCallDelayedPair(int32_t objectID, DelayedCallback first, DelayedCallback second);
    bool HasDelayedCall(int32_t objectID, DelayedCallback callback, DelayedCallMatch match, void* userData) const;
    // Runs the calls of mode bit 64 and every cleanup, then drops all calls.
    void ClearAll();

    size_t GetPendingCallCount() const { return m_Calls.size(); }
    int32_t GetPassCount() const { return m_PassCount; }

private:
    typedef std::multiset<DelayedCall, std::less<DelayedCall>, stl_allocator<DelayedCall, kMemManager>> Container;

    // Erases one call, first moving the pass's next position past it.
    Container::iterator EraseCall(Container::iterator call);
    template <class Predicate> void CancelMatching(Predicate predicate);

    // Equal times keep their adding order: a multiset inserts after its equals.
    Container m_Calls;
    // The call the running pass visits next; end() outside a pass.
    Container::iterator m_NextCall;
    int32_t m_PassCount;
};

template <class TransferFunction> void DelayedCallManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// The manager in slot 8; null when none is loaded.
DelayedCallManager* GetDelayedCallManager();

// Through the manager of slot 8. Without one the call cannot be kept: it is
// reported and its cleanup runs at once.
void CallDelayed(DelayedCallback callback, int32_t objectID, void* userData, DelayedCallCleanup cleanup, int32_t mode,
                 float delay, float repeatRate = 0.0f);

// Destroys the object after the delay (at once when the manager is cleared).
void DestroyObjectDelayed(Object* object, float delay);
