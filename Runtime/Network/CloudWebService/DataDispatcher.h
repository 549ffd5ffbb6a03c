#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Network/CloudWebService/DataBlock.h"
#include "Runtime/Network/CloudWebService/DataProducer.h"
#include "Runtime/Network/CloudWebService/DispatchConfig.h"
#include "Runtime/Network/RestDownloader.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <map>

namespace CorvaEngine
{
namespace CloudWebService
{
class ICloudJobScheduler;
class IRestClient;

// Uploads the archived blocks of a handler in batches. Its work runs on the
// handler's scheduler thread, except OnRequestDone (the upload's step
// thread); Start, Stop, Kick and ResetRetry come from the main thread.
class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener
{
public:
    enum State : uint32_t
    {
        kStateUninitialized = 0,
        kStateRunning = 1,
        kStateStopped = 3,
    };
    // Batch forms.
    enum BatchFormat : uint32_t
    {
        kFormatJsonObject = 1,
        kFormatLines = 2,
        kFormatRaw = 3,
    };
    static constexpr uint32_t kDefaultWaitSeconds = 60;

    // The client's uploads go through; it lives as long as the dispatcher.
    explicit DataDispatcher(IRestClient& client);
    ~DataDispatcher() override;
    DataDispatcher(const DataDispatcher&) = delete;
    DataDispatcher& operator=(const DataDispatcher&) = delete;

    bool Initialize(const core::string& archiveFolder, char* buffer, size_t bufferSize, ICloudJobScheduler* scheduler);
    bool Shutdown();
    // The configuration is read on the scheduler thread only.
    bool Start(const DispatchConfig* configuration);
    void Kick();
    bool Stop();
    void ResetRetry();

    void OnBlockOpened(DataBlock* block) override;
    void OnBlockClosed(DataBlock* block) override;
    void OnRequestDone(RestDownloader* sink) override;

    // The batch body over the block's first count events (0: all); the events
    // that are not JSON objects are left out. Returns how many went in.
    static size_t BuildBatchBody(const DataBlock& block, uint32_t format, size_t count,
                                 const DispatchConfig& configuration, core::string& body);
    // The leading number of a non-empty tag, else the protocol.
    static uint32_t FormatOf(const DataBlock& block, const DispatchConfig& configuration);

    uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }

    // What the retry bookkeeping holds now.
    struct RetryState
    {
        uint64_t retryIndex;
        uint32_t failureTime;
        uint32_t wait;
        bool waiting;
    };
    RetryState GetRetryState();

    // For the scheduler thread (and tests that wait for it to be idle).
    bool IsIdle() const { return m_Idle.load(std::memory_order_acquire); }
    uint32_t GetContinuousCount() const { return m_ContinuousCount; }
    uint32_t GetExpiredCount() const { return m_ExpiredCount; }
    const DataBlock* GetCurrentBlock() const { return m_Current; }
    // 0 when the name is not listed.
    int32_t GetFailedDeletionCount(const core::string& name) const;

private:
    static void RunDispatchPassJob(void* data);
    static void RunContinueJob(void* data);
    void TakeConfiguration();
    void DispatchPass();
    DataBlock* FindNextBlock();
    bool DeleteBlockFolder(DataBlock& block, const core::string& name);
    // False when the pass should end (the block's endpoint is not set).
    bool Dispatch(DataBlock* block);
    // Events in flight (or held by a pause), 0 when the block had none to
    // send, -1 when its endpoint is not set.
    int64_t SendBatch(DataBlock& block);
    void SetRequestHeaders();
    void Send();
    void Continue();
    bool Finish(DataBlock& block, bool markerAllowed);
    void StopOn(DataBlock& block);
    // False when there is nothing to report with (a raw-form block).
    bool SendDeleteReport(DataBlock& block);
    void ReleaseCurrent(DataBlock& block);
    void ResendWhenDue();
    void RecordFailureLocked();
    void SetHeader(const char* name, const core::string& value);

    std::atomic<uint32_t> m_State{kStateUninitialized};
    std::atomic<const DispatchConfig*> m_Configuration{nullptr};
    core::string m_ArchiveFolder;
    ICloudJobScheduler* m_Scheduler = nullptr;
    core::string m_WritingBlock;
    std::atomic<bool> m_Idle{true};
    char* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    uint64_t m_RequestEventCount = 0;
    uint64_t m_RequestSkippedCount = 0;
    uint64_t m_AttemptCount = 0;

    // Guards the retry fields: OnRequestDone writes them on the web thread,
    // ResetRetry on the main thread.
    Mutex m_RetryMutex;
    uint64_t m_RetryIndex = 0;
    uint32_t m_FailureTime = 0;
    uint32_t m_Wait = 0;
    bool m_Waiting = false;
    dynamic_array<uint32_t> m_RetryDelays;

    uint32_t m_ContinuousCount = 0;
    uint32_t m_ExpiredCount = 0;
    IRestClient* m_Client;
    RestDownloader m_ResponseSink;
    core::string m_Body;
    core::string m_Endpoint;
    DataBlock* m_Current = nullptr;
    DataBlock m_OwnBlock;
    std::map<core::string, int32_t, std::less<core::string>,
             stl_allocator<std::pair<const core::string, int32_t>, kMemCloudService>>
        m_FailedDeletions;
};
} // namespace CloudWebService
} // namespace CorvaEngine
