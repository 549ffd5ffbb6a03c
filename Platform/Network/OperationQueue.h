#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

typedef void CURL;
typedef void CURLM;

namespace network
{
// What an operation gets from the thread that runs it: the thread's libcurl
// handles, kept between operations so that connections stay alive.
class OperationWorker
{
public:
    OperationWorker() = default;
    ~OperationWorker();
    OperationWorker(const OperationWorker&) = delete;
    OperationWorker& operator=(const OperationWorker&) = delete;

    // Null when libcurl cannot make one.
    CURL* GetEasyHandle();
    CURLM* GetMultiHandle();

private:
    CURL* m_Easy = nullptr;
    CURLM* m_Multi = nullptr;
};

// Runs operations on threads of its own, at most processorFactor times the
// processor count at once (asked at each start, so the processor-count seam
// of the tests holds). Threads are made on demand, named threadName; the
// thread that became idle last is taken first.
class OperationQueue
{
public:
    typedef std::function<void(OperationWorker&)> Operation;

    OperationQueue(const char* name, const char* threadName, int processorFactor);
    // Ends idle threads; a queue is destroyed only when none is busy.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const char* GetName() const { return m_Name; }
    int GetMaxConcurrentOperationCount() const;

    void AddOperation(Operation operation);

    // Ends and joins the threads that are idle now (test runs end clean).
    void JoinIdleThreads();

    // Threads that run operations or wait for one, and those that wait.
    int GetThreadCount();
    int GetIdleThreadCount();

private:
    struct Worker;
    static void* WorkerEntry(void* worker);
    void RunWorker(Worker& worker);

    const char* m_Name;
    const char* m_ThreadName;
    int m_ProcessorFactor;

    std::mutex m_Mutex;
    std::vector<Worker*> m_Workers;
    std::vector<Worker*> m_Idle; // the last idle at the back
    std::deque<Operation> m_Pending;
};
} // namespace network
