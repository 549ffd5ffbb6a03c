/*
 * Moves load operations through two queues. AddOperation fills the pending queue; the loading
 * thread takes the entry of highest priority, moves it to the integration queue and performs it;
 * the main thread integrates and completes the head of that queue, so operations complete in the
 * order they were taken. m_QueueMutex guards both queues but is not held while an operation works.
 * Setting kPerformed hands the operation over, and the loading thread does not touch it
 * afterwards.
 */
#include "Runtime/SceneManager/PreloadManager.h"

#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <climits>

namespace
{
constexpr int32_t kBudgetByPriority[] = {2, 4, 10, 4, 50};
constexpr int32_t kDefaultBudget = 4;
// A budget that does not run out in practice, for stopping and for loading that takes no time.
constexpr int32_t kStopBudget = INT_MAX;
bool s_LoadingTakesNoTime = false;

PreloadManager* s_PreloadManager = nullptr;

// The clock's fraction, numerator high and denominator low, once read.
std::atomic<uint64_t> s_Timebase{0};
// Stored with release after the fraction and read with acquire, so a thread that sees true also
// sees the fraction.
std::atomic<bool> s_TimebaseCached{false};

// Rounds down: 1,999,999 nanoseconds give 1. The start must not lie in the future, as the unsigned
// difference would wrap.
int64_t ElapsedMilliseconds(uint64_t startTicks)
{
    return static_cast<int64_t>(TicksToNanoseconds(GetTicks() - startTicks) / 1000000ull);
}

float TicksToMilliseconds(uint64_t ticks)
{
    return static_cast<float>(static_cast<double>(TicksToNanoseconds(ticks)) * 1e-9 * 1000.0);
}
} // namespace

uint64_t GetTicks()
{
    return systeminfo::GetAbsoluteTime();
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    if (!s_TimebaseCached.load(std::memory_order_acquire))
    {
        const systeminfo::TimebaseInfo info = systeminfo::GetTimebaseInfo();
        // Both halves share one atomic value, so a reader cannot mix two fractions. 125/3 is
        // stored with 125 in the high and 3 in the low 32 bits.
        s_Timebase.store((static_cast<uint64_t>(info.numer) << 32) | info.denom, std::memory_order_relaxed);
        s_TimebaseCached.store(true, std::memory_order_release);
    }
    const uint64_t packed = s_Timebase.load(std::memory_order_relaxed);
    const uint32_t numer = static_cast<uint32_t>(packed >> 32);
    const uint32_t denom = static_cast<uint32_t>(packed);
    // Avoids a division by zero; times then read as 0.
    if (denom == 0)
        return 0;
    // The product can need 96 bits, hence the wide type. With 125/3, 24 ticks give 24 * 125 / 3 =
    // 1000 nanoseconds.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * numer / denom);
}

void ForgetCachedTimebase()
{
    s_TimebaseCached.store(false, std::memory_order_release);
}

// Main-thread milliseconds for one update: priority 2 gives 10, while -1 or 5 lies outside the
// table and gives 4.
int32_t PreloadManager::GetBudgetForPriority(int32_t priority)
{
    if (priority < 0 || priority >= static_cast<int32_t>(sizeof(kBudgetByPriority) / sizeof(kBudgetByPriority[0])))
        return kDefaultBudget;
    return kBudgetByPriority[priority];
}

// Only prepares the thread; it starts with the first step that finds a pending operation.
PreloadManager::PreloadManager()
    : m_PendingQueue(kMemDynamicArray), m_IntegrationQueue(kMemDynamicArray), m_ScriptingDomain(nullptr)
{
    m_Thread.SetName("CorvaPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddOperation(PreloadManagerOperation* operation)
{
    if (operation == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "PreloadManager::AddOperation: the operation is null");
    ScopedLock lock(m_QueueMutex);
    // The queue's own reference. IntegrateStep gives it back after completion, Stop for operations
    // that were never taken.
    operation->Retain();
    m_PendingQueue.push_back(operation);
    // One signal per operation, matching the one PerformNext call per wake. Signals sent before
    // the thread runs are kept by the semaphore.
    m_WorkSemaphore.Signal();
}

bool PreloadManager::HasWork()
{
    ScopedLock lock(m_QueueMutex);
    return !m_PendingQueue.empty() || !m_IntegrationQueue.empty();
}

void PreloadManager::StartThreadIfNeeded(bool stopping)
{
    if (stopping || m_Thread.IsRunning())
        return;
    {
        ScopedLock lock(m_QueueMutex);
        if (m_PendingQueue.empty())
            return;
    }
    const LoadingScriptingServices& scripting = GetLoadingScriptingServices();
    // Has to be set before Run, because the new thread reads it to attach itself.
    m_ScriptingDomain = scripting.getRootDomain != nullptr ? scripting.getRootDomain() : nullptr;
    m_Thread.SetTemporaryAllocatorSize(kTemporaryAllocatorSize);
    // Affinity has no effect here; the mask is kept for what it says.
    m_Thread.Run(LoadingThreadMain, this, kStackSize, 1);
}

void* PreloadManager::LoadingThreadMain(void* self)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(self);
    const LoadingScriptingServices& scripting = GetLoadingScriptingServices();
    if (scripting.attachThread != nullptr)
        scripting.attachThread(manager.m_ScriptingDomain);
    manager.m_ScriptingDomain = nullptr;
    for (;;)
    {
        manager.m_WorkSemaphore.Wait();
        manager.m_GateMutex.BlockUntilUnlocked();
        EngineCallbacks::Get().loadingThreadWake.Invoke();
        // Checked before any work is taken, so operations still pending at a quit stay in the
        // queue for Stop to release. A Perform already running is not interrupted.
        if (manager.m_Thread.IsQuitSignaled())
        {
            if (scripting.detachThread != nullptr)
                scripting.detachThread();
            return nullptr;
        }
        manager.PerformNext();
        GetMemoryManager().ThreadTempAllocFrameMaintenance();
    }
}

void PreloadManager::PerformNext()
{
    PreloadManagerOperation* operation = nullptr;
    {
        ScopedLock lock(m_QueueMutex);
        if (m_PendingQueue.empty())
            return;
        size_t best = 0;
        int32_t bestPriority = m_PendingQueue[0]->GetPriority();
        for (size_t i = 1; i < m_PendingQueue.size(); ++i)
        {
            const int32_t priority = m_PendingQueue[i]->GetPriority();
            // Strictly greater, so the earliest of equals wins: priorities 0, 2, 2 pick index 1.
            if (priority > bestPriority)
            {
                best = i;
                bestPriority = priority;
            }
        }
        operation = m_PendingQueue[best];
        m_PendingQueue.erase(m_PendingQueue.begin() + best);
        // Joins the integration queue before Perform starts, so the main thread can integrate
        // objects while others are still being loaded. Both changes happen under one lock, so
        // HasWork cannot miss the operation in between.
        m_IntegrationQueue.push_back(operation);
    }

    operation->m_PerformStart = GetTicks();
    operation->Perform();
    operation->m_PerformDuration = GetTicks() - operation->m_PerformStart;
    // Asked while the operation is sure to exist; the wait below uses the copy.
    const bool parallel = operation->AllowParallelLoading();
    // From here on the main thread may complete and free the operation.
    operation->SetState(PreloadManagerOperation::kPerformed);
    // Waits for the signal IntegrateStep gives after IntegrateMainThread, so nothing else is
    // performed until then.
    if (!parallel)
        m_IntegratedSemaphore.Wait();
}

// Returns true only when it has completed an operation. False covers an empty queue, a head still
// loading, unfinished integration and an activation held back.
bool PreloadManager::IntegrateStep(int32_t flags, int32_t budgetMilliseconds)
{
    const bool stopping = (flags & kIntegrateStopping) != 0;
    const bool waitingForAll = (flags & kIntegrateWaitingForAll) != 0;
    StartThreadIfNeeded(stopping);

    const LoadingGraphicsServices& graphics = GetLoadingGraphicsServices();
    if (graphics.applyAsyncUploadSettings != nullptr)
        graphics.applyAsyncUploadSettings();
    if (graphics.proceduralSystemExists != nullptr && graphics.proceduralSystemExists() &&
        graphics.proceduralHasWorkQueued != nullptr && graphics.proceduralHasWorkQueued() &&
        graphics.proceduralUpdateQueue != nullptr)
        graphics.proceduralUpdateQueue(stopping);

    PreloadManagerOperation* head = nullptr;
    {
        ScopedLock lock(m_QueueMutex);
        if (m_IntegrationQueue.empty())
            return false;
        head = m_IntegrationQueue[0];
    }

    // Read before the slice on purpose. If Perform ends during the slice, its last objects may
    // arrive after the queues were looked at; the older state leaves completion to a later step.
    const int32_t state = head->GetState();
    const uint64_t integrateStart = GetTicks();
    const bool integrated = head->IntegrateTimeSliced(budgetMilliseconds);
    head->m_IntegrationTime += GetTicks() - integrateStart;
    if (!integrated)
        return false;

    // Stopping and waiting for all override an activation that is not allowed; otherwise such a
    // head would keep those loops from ending.
    const bool activationAllowed = head->GetAllowSceneActivation();
    if (state != PreloadManagerOperation::kPerformed || !(stopping || waitingForAll || activationAllowed))
        return false;

    const uint64_t completionStart = GetTicks();
    {
        ScopedLock lock(m_QueueMutex);
        // The loading thread only appends, so index 0 is still this head. It leaves the queue
        // before IntegrateMainThread, so code run from there no longer finds it queued.
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
    }
    head->IntegrateMainThread();
    if (!head->AllowParallelLoading())
        m_IntegratedSemaphore.Signal();
    const uint64_t now = GetTicks();
    // The total runs from the start of Perform and leaves out the time spent pending.
    head->ReportTimings(TicksToMilliseconds(head->m_PerformDuration), TicksToMilliseconds(now - completionStart),
                        TicksToMilliseconds(head->m_IntegrationTime), TicksToMilliseconds(now - head->m_PerformStart));
    head->SetState(PreloadManagerOperation::kDone);
    head->InvokeCoroutineCallback();
    // Comes last, since it may free the operation.
    head->Release();
    return true;
}

void PreloadManager::SetLoadingTakesNoTime(bool noTime)
{
    s_LoadingTakesNoTime = noTime;
}

void PreloadManager::IntegrateWithoutTime()
{
    for (;;)
    {
        PreloadManagerOperation* head = nullptr;
        {
            ScopedLock lock(m_QueueMutex);
            if (m_IntegrationQueue.empty() && m_PendingQueue.empty())
                return;
            if (!m_IntegrationQueue.empty())
                head = m_IntegrationQueue[0];
        }
        // Nothing taken yet, or the head's Perform still running.
        if (head == nullptr || head->GetState() == PreloadManagerOperation::kQueued)
        {
            // This branch does not reach IntegrateStep, so the thread has to be started here or
            // the loop would wait for ever.
            StartThreadIfNeeded(false);
            ThreadSleep(0.001);
            continue;
        }
        // Held back (its activation not allowed), or done: the next head.
        if (!IntegrateStep(0, kStopBudget))
            return;
    }
}

void PreloadManager::UpdateMainThread()
{
    bool mustComplete = false;
    {
        ScopedLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_PendingQueue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
    }
    // A single operation that must complete makes this call finish all of them, whichever queue it
    // is in.
    if (mustComplete)
    {
        WaitForAllAndIntegrate();
        return;
    }
    if (s_LoadingTakesNoTime)
    {
        IntegrateWithoutTime();
        EngineCallbacks::Get().loadingIntegration.Invoke(false);
        return;
    }

    const int32_t budget = GetBudgetForPriority(m_Thread.GetPriority());
    const uint64_t start = GetTicks();
    int32_t remaining = budget;
    // At least one step runs. With a budget of 10, a completion after 4 milliseconds leaves 6 for
    // the next step, and one after 12 leaves -2 and ends the loop. A step that completes nothing
    // ends it at once.
    while (IntegrateStep(0, remaining))
    {
        remaining = budget - static_cast<int32_t>(ElapsedMilliseconds(start));
        if (remaining <= 0)
            break;
    }
    EngineCallbacks::Get().loadingIntegration.Invoke(false);
}

void PreloadManager::WaitForAllAndIntegrate()
{
    const int32_t priority = m_Thread.GetPriority();
    // Raised while the main thread waits, and put back at the end because the update budget is
    // derived from it.
    m_Thread.SetPriority(kHighPriority);
    while (HasWork())
    {
        IntegrateStep(kIntegrateWaitingForAll, kWaitStepBudget);
        ThreadSleep(0.01);
        ThreadSleep(0.001);
        EngineCallbacks::Get().loadingIntegration.Invoke(HasWork());
    }
    m_Thread.SetPriority(priority);
}

// Finishes the operations already taken and drops those still pending.
void PreloadManager::Stop()
{
    // The quit flag goes first, so the thread woken by the signal finds it set.
    m_Thread.SignalQuit();
    m_WorkSemaphore.Signal();
    for (;;)
    {
        bool hasHead;
        {
            ScopedLock lock(m_QueueMutex);
            hasHead = !m_IntegrationQueue.empty();
        }
        if (!m_Thread.IsRunning() && !hasHead)
            break;
        // Integration must go on while the thread runs: it may be waiting for a non-parallel
        // operation to be integrated and could not exit otherwise. The stopping flag keeps this
        // step from starting the thread anew.
        IntegrateStep(kIntegrateStopping, kStopBudget);
        ThreadSleep(0.01);
    }
    m_Thread.WaitForExit(false);
    // Discards signals left over from operations that were never taken.
    m_WorkSemaphore.Reset();

    ScopedLock lock(m_QueueMutex);
    // These were never performed, so their callbacks are cancelled, not invoked.
    for (PreloadManagerOperation* operation : m_PendingQueue)
    {
        operation->CancelCoroutineCallback();
        operation->Release();
    }
    m_PendingQueue.clear_dealloc();
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = CORVA_NEW(PreloadManager, kMemManager)();
    return *s_PreloadManager;
}

// For callers that must not create the manager; null before the first GetPreloadManager and after
// destruction.
PreloadManager* GetPreloadManagerIfExists()
{
    return s_PreloadManager;
}

void DestroyPreloadManager()
{
    if (s_PreloadManager == nullptr)
        return;
    // The destructor runs Stop, which still integrates operations; the pointer is cleared only
    // afterwards, so they can reach the manager until then.
    CORVA_DELETE(s_PreloadManager, kMemManager);
    s_PreloadManager = nullptr;
}
