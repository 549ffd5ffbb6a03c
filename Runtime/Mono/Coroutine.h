#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

#include <atomic>
#include <cstdint>

namespace Nakri
{
class MethodInfo;
}

namespace System
{
class Object;
}

class AsyncOperation;
class MonoBehaviour;
class Object;

// The native record of a running script coroutine. References: the
// creator's, each running step's and each pending wait's (a delayed call, a
// coroutine it waits for, an asynchronous operation). At count 0 the record
// is finished; its memory goes then, or, while a managed CorvaEngine.Coroutine
// refers to it, when that handle's finalizer releases it.
class Coroutine
{
public:
    // Delayed-call modes: update passes not before the next frame, the pass
    // after each fixed step, the end-of-frame pass.
    static constexpr int32_t kModeNextFrame = 10;
    static constexpr int32_t kModeFixedStep = 1;
    static constexpr int32_t kModeEndOfFrame = 32;

    // One step. False when the step released the record: do not touch it again.
    static bool Run(Coroutine* coroutine, bool* raised = nullptr);
    // The delayed-call and asynchronous-operation target.
    static bool ContinueCallback(Object* behaviour, void* userData);
    // Drops one reference; false when the record was freed.
    static bool Release(Coroutine* coroutine);
    // The CorvaEngine.Coroutine finalizer's release (finalizer thread).
    static void ReleaseFromManagedHandle(Coroutine* coroutine);
    // Frees the records that the finalizer found still in a behaviour's
    // list; main thread.
    static void FreeRecordsReleasedOffThread();
    // Records allocated and not yet freed.
    static int32_t GetLiveCount();

    bool IsDone() const { return m_Done; }
    bool IsInList() const { return m_ListNode.IsInList(); }
    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    System::Object* GetIterator() const;
    const Nakri::MethodInfo* GetStartedBy() const { return m_StartedBy; }
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    bool HasManagedHandle() const { return m_HasManagedHandle.load(std::memory_order_relaxed) != 0; }
    Coroutine* GetWaiter() const { return m_Waiter; }
    Coroutine* GetWaitingFor() const { return m_WaitingFor; }

private:
    friend class MonoBehaviour;
    friend struct CoroutineAccess;

    Coroutine(MonoBehaviour* behaviour, System::Object* iterator, const Nakri::MethodInfo* startedBy,
              const Nakri::MethodInfo* moveNext, const Nakri::MethodInfo* current);
    ~Coroutine();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Takes a reference for the wait and schedules the continuation.
    void ScheduleContinuation(int32_t mode, float delay);
    void ProcessCurrentValue();
    void HandleYieldValue(System::Object* value);
    void WaitForOperation(AsyncOperation* operation);
    // Out of the list and off its behaviour, its wait dropped.
    void Stop();
    static void ReleaseCleanup(void* userData);
    static void ContinueFromOperation(Object* behaviour, void* userData);

    ListNode<Coroutine> m_ListNode;
    ScriptingGCHandle m_Iterator;
    const Nakri::MethodInfo* m_StartedBy;
    const Nakri::MethodInfo* m_MoveNext;
    const Nakri::MethodInfo* m_Current;
    MonoBehaviour* m_Behaviour;
    // Atomic because the finalizer thread reads it under the release lock
    // while the main thread takes references without it.
    std::atomic<int32_t> m_RefCount;
    std::atomic<int32_t> m_HasManagedHandle;
    bool m_Done;
    bool m_Chained;
    Coroutine* m_Waiter;
    Coroutine* m_WaitingFor;
    AsyncOperation* m_AsyncOperation;
};

// The coroutine started from what a script method returned, when the
// method's return type is System.Collections.IEnumerator; null otherwise and
// when the coroutine finished in its first step.
Coroutine* StartCoroutineFromResult(MonoBehaviour& behaviour, System::Object* result, const Nakri::MethodInfo* method);
// Stops every coroutine of the behaviour (its deactivation does this).
void StopAllCoroutinesOf(MonoBehaviour& behaviour);
