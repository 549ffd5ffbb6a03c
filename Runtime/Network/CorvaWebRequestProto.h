#pragma once

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Network/WebRequestMethod.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Services/Threads/Mutex.h"

#include "Platform/Network/Condition.h"

#include <atomic>
#include <cstdint>

struct ResponseRecord;

// The engine's HTTP request. Begin runs it on the background job queue as a
// stack of steps (Prepare, one transport hop per redirect, Finish); the
// resolution of a redirect, a deferred completion and the completion notice
// run on the main thread, from the callbacks the player loop drains once a
// frame. Steps never run at the same time: every runner job holds the
// request's mutex while it pops and calls them.
//
// References: the creator's, the run's (from Begin to the end of its last
// runner job), an asynchronous operation's and a REST client's. The last
// Release aborts and frees the request; so does dropping the last
// reference but the run's, which aborts the run and lets it end.
template <class Transport, class RefCounter, class Redirect, class Response, class Download, class Upload, class Header,
          class AsyncOp>
class CorvaWebRequestProto : public NonCopyable
{
public:
    enum State : uint32_t
    {
        kStateCreated = 1,
        kStateRunning = 2,
        kStateDone = 3,
        kStateNetworkError = 4,
        kStateHTTPError = 5,
    };

    typedef void (*Step)(CorvaWebRequestProto& request);

    CorvaWebRequestProto();
    virtual ~CorvaWebRequestProto();

    // 35 once begun; otherwise 0 and the request runs.
    virtual uint32_t Begin();
    virtual void Abort();
    virtual float GetDownloadProgress();
    virtual uint64_t GetDownloadedBytes();
    virtual float GetUploadProgress();
    virtual uint64_t GetUploadedBytes();

    void AddRef() { m_RefCount.AddRef(); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.GetCount(); }

    // 31 once begun; each attached handler holds one reference.
    uint32_t SetUploadHandler(Upload* handler);
    uint32_t SetDownloadHandler(Download* handler);
    Upload* GetUploadHandler() const { return m_UploadHandler; }
    Download* GetDownloadHandler() const { return m_DownloadHandler; }
    // Takes a reference of the operation, dropped once its completion
    // notice has run. Before Begin only.
    void SetAsyncOperation(AsyncOp* operation);

    // URL, method and headers may change only while this is true: in state
    // 1 before Begin.
    bool IsModifiable() const;
    const core::string& GetURL() const { return m_URL; }
    void SetURL(const core::string& url) { m_URL = url; }
    uint32_t GetMethod() const { return m_Method; }
    void SetMethod(uint32_t method) { m_Method = method; }
    const core::string& GetCustomMethod() const { return m_CustomMethod; }
    void SetCustomMethod(const core::string& method) { m_CustomMethod = method; }
    Header& GetRequestHeaders() { return m_Headers; }
    const Response& GetResponses() const { return m_Responses; }
    Redirect& GetRedirectHelper() { return m_Redirect; }
    Transport& GetTransport() { return m_Transport; }

    uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsDone() const { return GetState() >= kStateDone; }
    // Blocks until the request is done; false when the time ran out first.
    bool WaitUntilDone(double seconds) { return IsDone() || m_DoneSignal.WaitFor(seconds); }
    uint32_t GetError() const { return m_ErrorCode.load(std::memory_order_acquire); }
    // The last response's status, 0 without one.
    int64_t GetResponseCode() const;
    uint64_t GetTimeout() const { return m_Timeout; }
    // From Begin to the end of the run's last runner job.
    bool HasActiveRun() const { return m_RunActive.load(); }

private:
    friend struct WebRequestTestPeer;

    static void RunSteps(void* request);
    void EndRun();
    void SetError(uint32_t code) { m_ErrorCode.store(code, std::memory_order_release); }
    void SetState(uint32_t state) { m_State.store(state, std::memory_order_release); }
    void PushStep(Step step) { m_Steps.push_back(step); }
    void ScheduleRunner();

    static void Prepare(CorvaWebRequestProto& request);
    static void TransportHop(CorvaWebRequestProto& request);
    static void RedirectMethod(CorvaWebRequestProto& request);
    static void Finish(CorvaWebRequestProto& request);
    static void Complete(CorvaWebRequestProto& request);
    uint32_t HandleResponse(ResponseRecord& record);

    static void RedirectJob(void* request);
    static void DeferredCompletionJob(void* request);
    static void CompletionNoticeJob(void* operation);

    RefCounter m_RefCount;
    Transport m_Transport;
    Redirect m_Redirect;
    Header m_Headers;
    Response m_Responses;
    Download* m_DownloadHandler = nullptr;
    Upload* m_UploadHandler = nullptr;
    core::string m_URL;
    uint32_t m_Method = kWebRequestMethodGet;
    core::string m_CustomMethod;
    // The job thread writes both while other threads poll them.
    std::atomic<uint32_t> m_ErrorCode{0};
    std::atomic<uint32_t> m_State{kStateCreated};
    network::Condition m_DoneSignal;
    dynamic_array<Step> m_Steps;
    Mutex m_Mutex;
    AsyncOp* m_AsyncOperation = nullptr;
    JobWaitHandle m_RunnerFence;
    // Milliseconds; 0 for none. Nothing in the engine changes it.
    uint64_t m_Timeout = 0;
    // Set by the first Begin, so that a second one and late changes are
    // refused before the first hop has moved the state on.
    std::atomic<bool> m_Begun{false};
    std::atomic<bool> m_RunActive{false};
};
