/*
 * Runs one task per worker thread and blocks the caller until all are finished. Start builds the
 * threads and their records, Execute puts a task in each record and trades semaphores with
 * ThreadBody, and Stop wakes, joins and frees the threads. The semaphores pass the task pointer
 * back and forth, so the order of store, reset and signal matters on both sides.
 */
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Semaphore.h"
#include "Runtime/Services/Threads/Thread.h"

HLRTThreadGroup::HLRTThreadGroup(int32_t threadCount) : m_ThreadCount(threadCount > 0 ? threadCount : 0)
{
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    Stop();
}

void HLRTThreadGroup::Release()
{
    CORVA_DELETE(this, kMemGI);
}

void HLRTThreadGroup::ResetSemaphore(Semaphore*& semaphore)
{
    CORVA_DELETE(semaphore, kMemGI);
    semaphore = CORVA_NEW(Semaphore, kMemGI)();
}

void HLRTThreadGroup::Start()
{
    // Old threads are joined and freed before the arrays are filled with new pointers.
    Stop();
    const size_t count = size_t(m_ThreadCount);
    m_Threads.resize(count, nullptr);
    m_Records.resize(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        m_Threads[i] = CORVA_NEW(Thread, kMemGI)();
        m_Threads[i]->SetTemporaryAllocatorSize(64 * 1024);
        ThreadRecord* record = CORVA_NEW(ThreadRecord, kMemGI)();
        record->start = CORVA_NEW(Semaphore, kMemGI)();
        record->done = CORVA_NEW(Semaphore, kMemGI)();
        m_Records[i] = record;
    }
    PrintfConsole("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (size_t i = 0; i < count; ++i)
    {
        ThreadRecord* record = m_Records[i];
        record->task = nullptr;
        record->thread = m_Threads[i];
        ResetSemaphore(record->start);
        record->thread->SetName("EnlightenWorker");
        // Set before the thread runs: Run applies it once the thread exists,
        // so the body never races its creator on the priority.
        record->thread->SetPriority(kBelowNormalPriority);
        record->thread->Run(&HLRTThreadGroup::ThreadBody, record, 0, -1);
    }
}

void* HLRTThreadGroup::ThreadBody(void* argument)
{
    ThreadRecord* record = static_cast<ThreadRecord*>(argument);
    Thread* thread = record->thread;
    PrintfConsole("  Thread -> id: %llx -> priority: %d \n", (unsigned long long)pthread_self(),
                  int(thread->GetPriority()));
    while (!thread->IsQuitSignaled())
    {
        record->start->Wait();
        // Stop also signals start, so a wake-up may carry a quit request and no task.
        if (thread->IsQuitSignaled())
            break;
        if (record->task != nullptr)
            Enlighten::RunThreadGroupTask(*record->task);
        // Cleared before done is signalled: after that signal the owner may store the next task
        // here.
        record->task = nullptr;
        // Surplus signals are dropped; the owner waits on done before it
        // signals start again, so none is pending here.
        ResetSemaphore(record->start);
        record->done->Signal();
    }
    return nullptr;
}

void HLRTThreadGroup::Stop()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        // The flag goes up before the wake-up. A thread woken first could see neither quit nor
        // task and sleep again, and the join would hang.
        m_Threads[i]->SignalQuit();
        m_Records[i]->start->Signal();
        m_Threads[i]->WaitForExit(true);
    }
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        CORVA_DELETE(m_Threads[i], kMemGI);
        CORVA_DELETE(m_Records[i]->start, kMemGI);
        CORVA_DELETE(m_Records[i]->done, kMemGI);
        CORVA_DELETE(m_Records[i], kMemGI);
    }
    m_Threads.clear();
    m_Records.clear();
}

void HLRTThreadGroup::Execute(const Enlighten::ThreadGroupTask* tasks, const char*)
{
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        m_Records[i]->task = &tasks[i];
        // Replaced before start is signalled, or a quick worker's done signal could be lost with
        // the old semaphore.
        ResetSemaphore(m_Records[i]->done);
        m_Records[i]->start->Signal();
    }
    // Waiting in a second loop lets the threads run side by side.
    for (size_t i = 0; i < m_Records.size(); ++i)
        m_Records[i]->done->Wait();
}
