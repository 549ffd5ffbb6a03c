/*
 * Runs queued operations on a growing set of threads, each with its own libcurl handles.
 * AddOperation gives work to an idle thread, else starts one, else leaves it in m_Pending for the
 * next thread that finishes. The mutex guards the lists and each worker's operation and quit; the
 * woken flag only lets a worker spin briefly without the lock. Idle threads live until
 * JoinIdleThreads takes them.
 */
#include "Platform/Network/OperationQueue.h"

#include "Platform/Network/BriefSpin.h"
#include "Platform/Network/CurlGlobal.h"
#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/Services/Threads/Thread.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>

namespace network
{
OperationWorker::~OperationWorker()
{
    if (m_Multi != nullptr)
        curl_multi_cleanup(m_Multi);
    if (m_Easy != nullptr)
        curl_easy_cleanup(m_Easy);
}

CURL* OperationWorker::GetEasyHandle()
{
    if (m_Easy == nullptr)
    {
        EnsureCurlGlobal();
        m_Easy = curl_easy_init();
    }
    return m_Easy;
}

CURLM* OperationWorker::GetMultiHandle()
{
    if (m_Multi == nullptr)
    {
        EnsureCurlGlobal();
        m_Multi = curl_multi_init();
    }
    return m_Multi;
}

struct OperationQueue::Worker
{
    OperationQueue* queue = nullptr;
    Thread thread;
    std::condition_variable wake;
    Operation operation;
    bool quit = false;
    // Set with operation or quit, for the spin before the wait.
    std::atomic<bool> woken{false};
};

OperationQueue::OperationQueue(const char* name, const char* threadName, int processorFactor)
    : m_Name(name), m_ThreadName(threadName), m_ProcessorFactor(processorFactor < 1 ? 1 : processorFactor)
{
}

OperationQueue::~OperationQueue()
{
    JoinIdleThreads();
}

int OperationQueue::GetMaxConcurrentOperationCount() const
{
    return m_ProcessorFactor * systeminfo::GetProcessorCount();
}

int OperationQueue::GetThreadCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<int>(m_Workers.size());
}

int OperationQueue::GetIdleThreadCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<int>(m_Idle.size());
}

void OperationQueue::AddOperation(Operation operation)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_Idle.empty())
    {
        // The worker leaves m_Idle under the lock, so no second caller can overwrite the operation
        // it is given here.
        Worker* worker = m_Idle.back();
        m_Idle.pop_back();
        worker->operation = std::move(operation);
        worker->woken.store(true, std::memory_order_release);
        worker->wake.notify_one();
        return;
    }
    // No thread is idle at this point, so every worker counts as busy.
    const int busy = static_cast<int>(m_Workers.size());
    if (busy >= GetMaxConcurrentOperationCount())
    {
        m_Pending.push_back(std::move(operation));
        return;
    }
    Worker* worker = new Worker();
    worker->queue = this;
    // Set before the thread runs, so the new worker's first wait finds its operation and returns
    // at once.
    worker->operation = std::move(operation);
    worker->thread.SetName(m_ThreadName);
    m_Workers.push_back(worker);
    worker->thread.Run(&WorkerEntry, worker);
}

void* OperationQueue::WorkerEntry(void* worker)
{
    Worker* self = static_cast<Worker*>(worker);
    self->queue->RunWorker(*self);
    return nullptr;
}

void OperationQueue::RunWorker(Worker& worker)
{
    // Declared before the lock and so destroyed after it is released: closing connections at the
    // thread's end does not hold up the queue.
    OperationWorker handles;
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        worker.wake.wait(lock, [&] { return worker.operation || worker.quit; });
        // An operation goes before quit; the thread ends only when it has nothing to run.
        if (!worker.operation)
            break;
        Operation operation = std::move(worker.operation);
        // A moved-from std::function may still hold something, and the wait above tests it, so it
        // is emptied explicitly.
        worker.operation = nullptr;
        worker.woken.store(false, std::memory_order_relaxed);
        lock.unlock();
        operation(handles);
        // Frees what the operation captured while the lock is open, as a destructor there might
        // call back into the queue.
        operation = nullptr;
        lock.lock();
        if (!m_Pending.empty())
        {
            // Goes round with the lock held; the wait sees the operation and does not sleep.
            worker.operation = std::move(m_Pending.front());
            m_Pending.pop_front();
            continue;
        }
        // Listed before the spin, so that AddOperation can already hand over work while this
        // thread spins.
        m_Idle.push_back(&worker);
        // Sequential requests usually come back at once.
        lock.unlock();
        SpinBriefly([&] { return worker.woken.load(std::memory_order_acquire); });
        lock.lock();
    }
}

void OperationQueue::JoinIdleThreads()
{
    std::vector<Worker*> ending;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Once out of m_Idle under the lock, these workers can get no new operation.
        ending.swap(m_Idle);
        for (Worker* worker : ending)
        {
            worker->quit = true;
            worker->woken.store(true, std::memory_order_release);
            worker->wake.notify_one();
            m_Workers.erase(std::find(m_Workers.begin(), m_Workers.end(), worker));
        }
    }
    for (Worker* worker : ending)
    {
        // Joined without the lock, since the worker must take it again to see quit and leave its
        // loop.
        worker->thread.WaitForExit(false);
        delete worker;
    }
}
} // namespace network
