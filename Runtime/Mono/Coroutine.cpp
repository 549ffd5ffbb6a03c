/*
 * Runs managed iterators as coroutines that belong to a behaviour. CreateCoroutine makes a record
 * and takes the first step at once; Run advances the iterator, and HandleYieldValue turns the
 * yielded value into a wait: a delayed call, a link to another record or a hook on an asynchronous
 * operation. Each wait holds a reference, so a record that waits for nothing ends when the last
 * one is dropped. Stopping clears m_Behaviour, which the callbacks check. Stepping and stopping
 * belong to the main thread; s_ReleaseLock covers the managed handle's release from the finalizer.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMethodByName.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// Shared by Release and the managed handle's release, so that a record is
// freed exactly once whichever thread gets there last.
std::mutex s_ReleaseLock;
// Records the finalizer found still in a list: only the main thread may
// unlink them.
std::vector<Coroutine*> s_ReleasedOffThread;
std::atomic<int32_t> s_LiveCount{0};

// The first field of CorvaEngine.Coroutine, CorvaEngine.AsyncOperation and
// CorvaEngine.WaitForSeconds.
template <class T> T FirstField(System::Object* object)
{
    // The bytes are copied unchecked from just past the object header, so the caller must have
    // tested the class first. WaitForSeconds gives a float this way, a Coroutine handle the
    // pointer that WrapCoroutine stored.
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + System::Object::kHeaderSize, sizeof(T));
    return value;
}

// A class missing from the core record is null and matches nothing, so the value falls through to
// the later tests.
bool IsOfClass(const System::Object* value, const Nakri::ClassInfo* klass)
{
    return klass != nullptr && value->GetClass()->IsSubclassOf(klass);
}

const Nakri::ClassInfo* EnumeratorClass()
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    return common != nullptr && common->iEnumerator != nullptr ? common->iEnumerator
                                                               : System::Collections::IEnumerator::StaticClass();
}

// Finds the interface's method first and then the object's own implementation of it, so the record
// needs no lookup later. An object that is no enumerator gives null, which makes CreateCoroutine
// refuse it.
const Nakri::MethodInfo* EnumeratorMethod(System::Object* iterator, bool moveNext)
{
    const Nakri::ClassInfo* enumerator = EnumeratorClass();
    if (!iterator->GetClass()->IsSubclassOf(enumerator, true))
        return nullptr;
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    const Nakri::MethodInfo* declared = common != nullptr
                                            ? (moveNext ? common->iEnumeratorMoveNext : common->iEnumeratorGetCurrent)
                                            : FindScriptingMethod(enumerator, moveNext ? "MoveNext" : "get_Current", 0);
    return Nakri::GetVirtualMethod(iterator, declared);
}

// Matches of the continuations a stop cancels.
bool StartedByName(void* callUserData, void* name)
{
    const Coroutine* record = static_cast<const Coroutine*>(callUserData);
    // Coroutines started from an iterator object have no method and so match no name.
    return record->GetStartedBy() != nullptr &&
           std::strcmp(record->GetStartedBy()->GetName(), static_cast<const char*>(name)) == 0;
}
} // namespace

struct CoroutineAccess
{
    static bool Chained(const Coroutine* record) { return record->m_Chained; }
    static void MarkManaged(Coroutine* record) { record->m_HasManagedHandle.store(1, std::memory_order_relaxed); }
};

namespace
{
// Matches the record that runs the iterator, and also a nested one whose waiter runs it. If A
// yields iterator B and B waits two seconds, the pending call belongs to B; stopping A has to
// cancel that call, or B would go on alone.
bool RunsIterator(void* callUserData, void* iterator)
{
    const Coroutine* record = static_cast<const Coroutine*>(callUserData);
    if (record->GetIterator() == iterator)
        return true;
    const Coroutine* waiter = record->GetWaiter();
    return CoroutineAccess::Chained(record) && waiter != nullptr && waiter->GetIterator() == iterator;
}

// Follows the same one-level rule as RunsIterator, with the record as the key instead of its
// iterator.
bool IsRecordOrItsNested(void* callUserData, void* handle)
{
    const Coroutine* record = static_cast<const Coroutine*>(callUserData);
    return record == handle || (CoroutineAccess::Chained(record) && record->GetWaiter() == handle);
}
} // namespace

// ---------------------------------------------------------------------------
// The record

Coroutine::Coroutine(MonoBehaviour* behaviour, System::Object* iterator, const Nakri::MethodInfo* startedBy,
                     const Nakri::MethodInfo* moveNext, const Nakri::MethodInfo* current)
    : m_ListNode(this), m_StartedBy(startedBy), m_MoveNext(moveNext), m_Current(current), m_Behaviour(behaviour),
      m_RefCount(1), m_HasManagedHandle(0), m_Done(false), m_Chained(false), m_Waiter(nullptr), m_WaitingFor(nullptr),
      m_AsyncOperation(nullptr)
{
    // The strong reference keeps the garbage collector from taking the iterator while only this
    // record points to it.
    m_Iterator.AcquireStrong(ToScriptingObjectPtr(iterator));
    s_LiveCount.fetch_add(1, std::memory_order_relaxed);
}

Coroutine::~Coroutine()
{
    s_LiveCount.fetch_sub(1, std::memory_order_relaxed);
}

int32_t Coroutine::GetLiveCount()
{
    return s_LiveCount.load(std::memory_order_relaxed);
}

System::Object* Coroutine::GetIterator() const
{
    return ToManagedObject(m_Iterator.GetKeptObject());
}

// Drops one reference and returns false only if the record was deleted. At zero the record is
// marked done and unhooked from everything, but while a managed handle exists its memory stays, so
// that m_Done can still be read through the handle.
bool Coroutine::Release(Coroutine* coroutine)
{
    Coroutine* waiter = nullptr;
    AsyncOperation* operation = nullptr;
    bool free = false;
    // Only the main thread changes the count, and the finalizer acts on a
    // record only at 0: the lock is needed for the last reference alone.
    if (coroutine->m_RefCount.load(std::memory_order_relaxed) > 1)
    {
        coroutine->m_RefCount.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(s_ReleaseLock);
        if (coroutine->m_RefCount.fetch_sub(1, std::memory_order_relaxed) > 1)
            return true;
        coroutine->m_Done = true;
        waiter = coroutine->m_Waiter;
        coroutine->m_Waiter = nullptr;
        if (Coroutine* awaited = coroutine->m_WaitingFor)
        {
            awaited->m_Waiter = nullptr;
            coroutine->m_WaitingFor = nullptr;
        }
        coroutine->m_ListNode.RemoveFromList();
        operation = coroutine->m_AsyncOperation;
        coroutine->m_AsyncOperation = nullptr;
        // Our hook, if it is still set: nobody else can set one on an
        // operation we wait for.
        if (operation != nullptr && operation->HasCoroutineCallback())
            operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        coroutine->m_Iterator.Release();
        free = coroutine->m_HasManagedHandle.load(std::memory_order_relaxed) == 0;
        // With a managed handle the finalizer may free the record from here on.
    }
    // Both releases wait until the lock is dropped: Release(waiter) may take s_ReleaseLock itself,
    // and a std::mutex must not be locked twice by one thread.
    if (operation != nullptr)
        operation->Release();
    if (waiter != nullptr)
        Release(waiter);
    if (!free)
        return true;
    delete coroutine;
    return false;
}

void Coroutine::ReleaseCleanup(void* userData)
{
    Release(static_cast<Coroutine*>(userData));
}

// Goes by the state of the record. With references left it only clears the flag, and the last
// Release deletes the record. At zero it deletes the record here, unless a list still holds it;
// then the record is queued for the main thread.
void Coroutine::ReleaseFromManagedHandle(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_ReleaseLock);
    if (coroutine->m_HasManagedHandle.load(std::memory_order_relaxed) == 0)
        return;
    if (coroutine->m_RefCount.load(std::memory_order_relaxed) != 0)
    {
        coroutine->m_HasManagedHandle.store(0, std::memory_order_relaxed);
        return;
    }
    if (coroutine->m_ListNode.IsInList())
    {
        LogReport(kLogModeError, "coroutine->IsInList()");
        coroutine->m_HasManagedHandle.store(0, std::memory_order_relaxed);
        s_ReleasedOffThread.push_back(coroutine);
        return;
    }
    delete coroutine;
}

// For the main thread only, because it unlinks list nodes. The queue is swapped into a local
// vector, so the lock is held just for the swap.
void Coroutine::FreeRecordsReleasedOffThread()
{
    std::vector<Coroutine*> records;
    {
        std::lock_guard<std::mutex> lock(s_ReleaseLock);
        if (s_ReleasedOffThread.empty())
            return;
        records.swap(s_ReleasedOffThread);
    }
    for (Coroutine* record : records)
    {
        record->m_ListNode.RemoveFromList();
        delete record;
    }
}

// ---------------------------------------------------------------------------
// Stepping

void Coroutine::ScheduleContinuation(int32_t mode, float delay)
{
    // This reference belongs to the queued call, and ReleaseCleanup is passed along to drop it.
    // m_Behaviour must be set, as its instance ID is the key by which the stop methods cancel the
    // call.
    Retain();
    CallDelayed(&ContinueCallback, m_Behaviour->GetInstanceID(), this, &ReleaseCleanup, mode, delay, 0.0f);
}

// Takes one step. False means the record ended during it and must not be touched again. True also
// covers a failed step, which raisedOut tells apart; such a step schedules nothing, so the record
// ends once its remaining references are dropped.
bool Coroutine::Run(Coroutine* coroutine, bool* raisedOut)
{
    // Holds the record through managed code, which may stop this coroutine or destroy its
    // behaviour.
    coroutine->Retain();
    const int32_t context = coroutine->m_Behaviour != nullptr ? coroutine->m_Behaviour->GetInstanceID() : 0;
    System::Exception* raised = nullptr;
    uint8_t proceed = 0;
    const Nakri::MethodInfo* invokeMoveNext = GetCoreScriptingClasses().Method(kCoreSetupCoroutineInvokeMoveNext);
    if (invokeMoveNext == nullptr)
        LogReport(kLogModeError, "Coroutine couldn't be continued: SetupCoroutine.InvokeMoveNext is missing.", context);
    else
    {
        // Straight to the runtime: every waiting coroutine steps each frame.
        void* address = &proceed;
        // The managed side gets the address of proceed and reports through it whether another
        // value follows. It stays 0, meaning finished, if nothing is written.
        void* arguments[] = {coroutine->GetIterator(), &address};
        Nakri::Invoke(invokeMoveNext, nullptr, arguments, &raised);
        if (raised != nullptr)
            ReportScriptingInvocationException(raised, context);
    }
    const bool failed = raised != nullptr || invokeMoveNext == nullptr;
    const bool continues = !failed && proceed != 0;

    // Read before Release, since the record may be gone afterwards. A count of 1 is just the
    // reference taken above.
    const int32_t count = coroutine->GetReferenceCount();
    Release(coroutine);
    if (count == 1)
        return false;
    if (raisedOut != nullptr)
        *raisedOut = failed;
    if (failed)
        return true;
    if (continues)
    {
        // A stop during the step clears m_Behaviour; the yielded value is then ignored and no new
        // wait begins.
        if (coroutine->m_Behaviour != nullptr)
            coroutine->ProcessCurrentValue();
        return true;
    }
    // The iterator is finished, so the record waiting for it takes its next step now. Both links
    // are cleared first, because the waiter may begin a new wait during that step.
    if (Coroutine* waiter = coroutine->m_Waiter)
    {
        waiter->m_WaitingFor = nullptr;
        coroutine->m_Waiter = nullptr;
        if (waiter->m_Behaviour != nullptr)
        {
            // Set before the waiter runs, so that if it yields this coroutine's handle again,
            // HandleYieldValue sees a finished one.
            coroutine->m_Done = true;
            Run(waiter);
        }
        Release(waiter);
    }
    return true;
}

void Coroutine::ProcessCurrentValue()
{
    System::Object* iterator = GetIterator();
    const int32_t context = m_Behaviour->GetInstanceID();
    System::Exception* raised = nullptr;
    System::Object* value = nullptr;
    // Methods of a boxed struct work on the data inside the box, so the getter is given the
    // unboxed pointer.
    if (iterator->GetClass()->IsValueType())
    {
        ScriptingInvocation call(UnboxScriptingObject(iterator), m_Current);
        call.SetLogContext(context);
        value = call.Invoke(&raised);
    }
    else
    {
        value = Nakri::Invoke(m_Current, iterator, nullptr, &raised);
        if (raised != nullptr)
            ReportScriptingInvocationException(raised, context);
    }
    // The getter may have stopped this coroutine or destroyed its behaviour.
    if (raised != nullptr || m_Behaviour == nullptr)
        return;
    if (value == nullptr)
        ScheduleContinuation(kModeNextFrame, 0.0f);
    else
        HandleYieldValue(value);
}

// Picks the wait by the class of the value; the first match wins. A value of no known class, such
// as a boxed number, waits for the next frame like null. WaitForSeconds with 0 ends in the same
// call as null, ScheduleContinuation(kModeNextFrame, 0.0f).
void Coroutine::HandleYieldValue(System::Object* value)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (IsOfClass(value, core.Class(kCoreWaitForSeconds)))
    {
        float seconds = FirstField<float>(value);
        if (std::isnan(seconds))
        {
            LogReport(kLogModeError,
                      "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.");
            // The manager would turn NaN into 0; the largest finite delay is
            // never due yet is still cancelled with the behaviour.
            seconds = FLT_MAX;
        }
        ScheduleContinuation(kModeNextFrame, seconds);
        return;
    }
    if (IsOfClass(value, core.Class(kCoreWaitForFixedUpdate)))
    {
        ScheduleContinuation(kModeFixedStep, 0.0f);
        return;
    }
    if (IsOfClass(value, core.Class(kCoreWaitForEndOfFrame)))
    {
        ScheduleContinuation(kModeEndOfFrame, -1.0f);
        return;
    }
    if (value->GetClass()->IsSubclassOf(EnumeratorClass(), true))
    {
        // The yielded iterator becomes a coroutine of the same behaviour and has already taken its
        // first step when CreateCoroutine returns. If it threw or couldn't start, this coroutine
        // gets no continuation.
        Coroutine* nested = nullptr;
        // The nested first step may have stopped this one: then it waits
        // for nothing.
        if (!m_Behaviour->CreateCoroutine(value, nullptr, &nested) || m_Behaviour == nullptr)
            return;
        // Success without a record means the nested iterator ended in its first step, so there is
        // nothing to link to.
        if (nested == nullptr)
        {
            ScheduleContinuation(kModeNextFrame, 0.0f);
            return;
        }
        // This reference stands for the wait; Run, Release or Stop drops it when the link is cut.
        Retain();
        m_Chained = true;
        nested->m_Chained = true;
        nested->m_Waiter = this;
        m_WaitingFor = nested;
        return;
    }
    if (IsOfClass(value, core.Class(kCoreCoroutine)))
    {
        // A record isn't deleted while its handle is alive, even after the coroutine ended, so
        // m_Done can be read here.
        Coroutine* awaited = FirstField<Coroutine*>(value);
        if (awaited == nullptr || awaited->m_Done)
        {
            ContinueCallback(m_Behaviour, this);
            return;
        }
        if (awaited->m_Waiter != nullptr)
        {
            LogReport(kLogModeLog,
                      "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can "
                      "wait for another coroutine!",
                      m_Behaviour->GetInstanceID());
            return;
        }
        Retain();
        awaited->m_Waiter = this;
        m_WaitingFor = awaited;
        return;
    }
    if (IsOfClass(value, core.Class(kCoreAsyncOperation)))
        if (AsyncOperation* operation = FirstField<AsyncOperation*>(value))
        {
            WaitForOperation(operation);
            return;
        }
    ScheduleContinuation(kModeNextFrame, 0.0f);
}

void Coroutine::WaitForOperation(AsyncOperation* operation)
{
    if (operation->IsDone())
    {
        ScheduleContinuation(kModeNextFrame, 0.0f);
        return;
    }
    if (operation->HasCoroutineCallback())
    {
        LogReport(kLogModeError, "This asynchronous operation is already being yielded from another coroutine. An "
                                 "asynchronous operation can only be yielded once.");
        ScheduleContinuation(kModeNextFrame, 0.0f);
        return;
    }
    Retain();
    operation->SetCoroutineCallback(&ContinueFromOperation, m_Behaviour, this, &ReleaseCleanup);
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
    // A count on the operation, besides the one on this record: it keeps the pointer valid, so
    // Stop and Release can ask about the hook even after the operation has completed.
    operation->Retain();
    m_AsyncOperation = operation;
}

bool Coroutine::ContinueCallback(Object* behaviour, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // Null is tested separately because a stopped record has a null m_Behaviour too, and the
    // comparison alone would let it continue.
    if (behaviour == nullptr || coroutine->m_Behaviour != behaviour)
    {
        LogReport(kLogModeError, "Coroutine continue failure");
        return true;
    }
    return Run(coroutine);
}

void Coroutine::ContinueFromOperation(Object* behaviour, void* userData)
{
    ContinueCallback(behaviour, userData);
}

// ---------------------------------------------------------------------------
// Stopping

void Coroutine::Stop()
{
    m_ListNode.RemoveFromList();
    m_Behaviour = nullptr;
    if (Coroutine* awaited = m_WaitingFor)
    {
        // Cuts the link on both sides but doesn't stop the awaited coroutine. The return follows
        // Release directly, as that may delete this record.
        awaited->m_Waiter = nullptr;
        m_WaitingFor = nullptr;
        Release(this);
        return;
    }
    // Only while the operation still holds our hook does its wait hold a
    // reference; after it completed the record may be waiting on a delayed
    // call whose reference is not ours to drop.
    if (m_AsyncOperation != nullptr && m_AsyncOperation->HasCoroutineCallback())
        m_AsyncOperation->CancelCoroutineCallback();
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    if (name == nullptr)
        return;
    // The cancel reaches only records with a pending delayed call. The loop after it finds one
    // that waits on another coroutine or an operation, or is in the middle of its step.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCallback, &StartedByName,
                                 const_cast<char*>(name));
    for (ListNode<Coroutine>* node = m_ActiveCoroutines.begin(); node != m_ActiveCoroutines.end();
         node = node->GetNext())
    {
        Coroutine* record = node->GetOwner();
        if (record->m_StartedBy != nullptr && std::strcmp(record->m_StartedBy->GetName(), name) == 0)
        {
            // Stop has unlinked the node, so the walk can't go on from it.
            record->Stop();
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineByIterator(System::Object* iterator)
{
    if (iterator == nullptr)
        return;
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCallback, &RunsIterator, iterator);
    for (ListNode<Coroutine>* node = m_ActiveCoroutines.begin(); node != m_ActiveCoroutines.end();
         node = node->GetNext())
        if (node->GetOwner()->GetIterator() == iterator)
        {
            node->GetOwner()->Stop();
            return;
        }
}

void MonoBehaviour::StopCoroutineByHandle(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // Cancelling may drop the last reference. A record with a managed handle stays allocated even
    // so, and Stop can still be called on it.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCallback, &IsRecordOrItsNested, coroutine);
    coroutine->Stop();
}

void MonoBehaviour::StopAllCoroutines()
{
    Coroutine::FreeRecordsReleasedOffThread();
    if (m_ActiveCoroutines.empty())
        return;
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCallback, nullptr, nullptr);
    // A stop may release others (a nested coroutine's waiter), so the list
    // is read afresh each time.
    while (!m_ActiveCoroutines.empty())
        m_ActiveCoroutines.back()->GetOwner()->Stop();
}

void StopAllCoroutinesOf(MonoBehaviour& behaviour)
{
    behaviour.StopAllCoroutines();
}

// ---------------------------------------------------------------------------
// Starting

bool MonoBehaviour::CreateCoroutine(System::Object* iterator, const Nakri::MethodInfo* startedBy, Coroutine** created)
{
    *created = nullptr;
    Coroutine::FreeRecordsReleasedOffThread();
    const Nakri::MethodInfo* moveNext = iterator != nullptr ? EnumeratorMethod(iterator, true) : nullptr;
    const Nakri::MethodInfo* current = iterator != nullptr ? EnumeratorMethod(iterator, false) : nullptr;
    if (moveNext == nullptr || current == nullptr)
    {
        if (startedBy != nullptr)
            LogReportFormat(kLogModeLog, GetInstanceID(), "Coroutine '%s' couldn't be started!", startedBy->GetName());
        else
            LogReport(kLogModeLog, "Coroutine couldn't be started!", GetInstanceID());
        return false;
    }
    Coroutine* coroutine = new Coroutine(this, iterator, startedBy, moveNext, current);
    // Listed before the first step, so that code running in the step can already stop it.
    m_ActiveCoroutines.push_back(coroutine->m_ListNode);
    bool raised = false;
    Coroutine::Run(coroutine, &raised);
    // A count above the creation reference means a wait. An iterator that yields null at once has
    // a delayed call: the count is 2, drops to 1, and the record is handed out. One that ends in
    // its first step has count 1 and is released for good; the result is then true with a null
    // *created, or false if it threw.
    const int32_t count = coroutine->GetReferenceCount();
    Coroutine::Release(coroutine);
    if (count > 1)
    {
        *created = coroutine;
        return true;
    }
    return !raised;
}

namespace
{
System::Object* WrapCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    System::Object* handle = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreCoroutine));
    if (handle == nullptr)
        return nullptr;
    // Marked only once the handle exists, since without one the last Release must delete the
    // record. The flag is set before the pointer is stored, so no handle points to an unmarked
    // record.
    CoroutineAccess::MarkManaged(coroutine);
    std::memcpy(reinterpret_cast<char*>(handle) + System::Object::kHeaderSize, &coroutine, sizeof(coroutine));
    return handle;
}
} // namespace

// The result is also null when the coroutine ran to its end in the first step.
System::Object* MonoBehaviour::StartCoroutineChecked(System::Object* iterator)
{
    if (!IsActiveInHierarchy())
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        return nullptr;
    }
    Coroutine* created = nullptr;
    CreateCoroutine(iterator, nullptr, &created);
    return WrapCoroutine(created);
}

// The return type is compared exactly, so a method declared to return a class that implements
// IEnumerator isn't started.
Coroutine* StartCoroutineFromResult(MonoBehaviour& behaviour, System::Object* result, const Nakri::MethodInfo* method)
{
    if (result == nullptr || method == nullptr || method->GetReturnType() != EnumeratorClass())
        return nullptr;
    Coroutine* created = nullptr;
    behaviour.CreateCoroutine(result, method, &created);
    return created;
}

System::Object* MonoBehaviour::StartCoroutineByName(const char* name, System::Object* argument)
{
    if (!IsActiveInHierarchy())
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name,
                        GetName());
        return nullptr;
    }
    const Nakri::MethodInfo* method = FindScriptMethodByName(*this, name);
    if (method == nullptr)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "Coroutine '%s' couldn't be started!", name);
        return nullptr;
    }
    return WrapCoroutine(CallMethodOrStartCoroutine(method, argument));
}
