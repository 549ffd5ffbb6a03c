#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Network/CloudWebService/DataBlock.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
class EventRecord;
class ICloudJobScheduler;

// Told of blocks the archive writer opens and closes, on the scheduler
// thread.
class IDataProducerListener
{
public:
    virtual void OnBlockOpened(DataBlock* block) = 0;
    virtual void OnBlockClosed(DataBlock* block) = 0;
    virtual ~IDataProducerListener() = default;
};

// The archive writer: gathers queued events into at most four blocks and
// saves each into its own folder. QueueEvent may come from any thread;
// Start, Pause and Stop come from the main thread; the blocks are handled
// on the scheduler thread only.
class DataProducer
{
public:
    enum State : uint32_t
    {
        kStateUninitialized = 0,
        kStateRunning = 1,
        kStatePaused = 2,
        kStateStopped = 3,
    };
    static constexpr uint32_t kBlockCount = 4;
    static constexpr uint32_t kNoOpenBlock = kBlockCount;

    DataProducer();
    ~DataProducer();
    DataProducer(const DataProducer&) = delete;
    DataProducer& operator=(const DataProducer&) = delete;

    bool Initialize(const core::string& archiveFolder, ICloudJobScheduler* scheduler);
    bool Shutdown();
    bool Start(const core::string& header, int32_t maximumEventsPerBlock, int32_t maximumSeconds);
    bool Pause(bool flushNow);
    bool Stop();
    // Takes a reference of the record until its add job has run.
    bool QueueEvent(EventRecord* record);
    void Flush();

    void SetListener(IDataProducerListener* listener) { m_Listener = listener; }
    uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    int32_t GetPendingCount() const { return m_Pending.load(std::memory_order_acquire); }
    uint32_t GetOpenBlockIndex() const { return m_OpenIndex.load(std::memory_order_acquire); }
    int32_t GetMaximumSeconds() const { return m_MaximumSeconds.load(std::memory_order_relaxed); }
    // For the scheduler thread.
    DataBlock& GetBlock(uint32_t index) { return m_Blocks[index]; }

private:
    struct AddJob;
    static void RunAddJob(void* data);
    static void RunFlushJob(void* data);
    bool IsAccepting() const;
    void Add(EventRecord* record);
    DataBlock* OpenBlock();
    void CloseBlock(DataBlock& block);

    std::atomic<uint32_t> m_State{kStateUninitialized};
    std::atomic<int32_t> m_MaximumEventsPerBlock{0};
    std::atomic<int32_t> m_MaximumSeconds{0};
    // Guards the header and taking a free block.
    Mutex m_Mutex;
    core::string m_Header;
    ICloudJobScheduler* m_Scheduler = nullptr;
    IDataProducerListener* m_Listener = nullptr;
    DataBlock m_Blocks[kBlockCount];
    std::atomic<uint32_t> m_OpenIndex{kNoOpenBlock};
    std::atomic<int32_t> m_Pending{0};
};
} // namespace CloudWebService
} // namespace CorvaEngine
