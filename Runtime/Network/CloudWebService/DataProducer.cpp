#include "Runtime/Network/CloudWebService/DataProducer.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/CloudWebService/CloudJobScheduler.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace CorvaEngine
{
namespace CloudWebService
{
namespace
{
// The tag an event gives its block: "2", "3|endpoint" or none.
core::string ProducerTagFor(const EventRecord& record)
{
    if (record.GetKind() == kEventKindRaw)
        return Format("%u|%s", 3u, record.GetEndpoint().c_str());
    if (record.GetKind() == kEventKindLines)
        return core::string("2");
    return core::string();
}
} // namespace

DataProducer::DataProducer() : m_Header(kMemCloudService) {}

DataProducer::~DataProducer() = default;

bool DataProducer::Initialize(const core::string& archiveFolder, ICloudJobScheduler* scheduler)
{
    if (GetState() != kStateUninitialized)
        return false;
    m_Scheduler = scheduler;
    m_OpenIndex.store(kNoOpenBlock, std::memory_order_release);
    for (uint32_t i = 0; i < kBlockCount; ++i)
    {
        m_Blocks[i].Reset();
        m_Blocks[i].SetIndex(static_cast<uint16_t>(i));
        m_Blocks[i].SetWriter(this);
        m_Blocks[i].SetFolder(archiveFolder);
    }
    m_State.store(kStateStopped, std::memory_order_release);
    return true;
}

bool DataProducer::Shutdown()
{
    if (GetState() == kStateUninitialized)
        return false;
    m_State.store(kStateUninitialized, std::memory_order_release);
    return true;
}

bool DataProducer::Start(const core::string& header, int32_t maximumEventsPerBlock, int32_t maximumSeconds)
{
    const uint32_t state = GetState();
    if (state == kStateUninitialized)
        return false;
    if (state == kStateRunning)
        return true;
    {
        ScopedLock lock(m_Mutex);
        m_Header.assign(header.data(), header.size());
    }
    m_MaximumEventsPerBlock.store(maximumEventsPerBlock, std::memory_order_relaxed);
    m_MaximumSeconds.store(maximumSeconds, std::memory_order_relaxed);
    m_State.store(kStateRunning, std::memory_order_release);
    return true;
}

bool DataProducer::Pause(bool flushNow)
{
    if (GetState() != kStateRunning)
        return false;
    m_State.store(kStatePaused, std::memory_order_release);
    if (flushNow)
        Flush();
    return true;
}

bool DataProducer::Stop()
{
    if (!IsAccepting())
        return false;
    m_State.store(kStateStopped, std::memory_order_release);
    // The blocks belong to the scheduler thread: the close runs there.
    if (m_Pending.load(std::memory_order_acquire) == 0 && GetOpenBlockIndex() != kNoOpenBlock)
        Flush();
    return true;
}

bool DataProducer::IsAccepting() const
{
    const uint32_t state = GetState();
    return state == kStateRunning || state == kStatePaused;
}

bool DataProducer::QueueEvent(EventRecord* record)
{
    if (record == nullptr || !IsAccepting())
        return false;
    m_Pending.fetch_add(1, std::memory_order_acq_rel);
    record->SetWriter(this);
    record->AddRef();
    if (m_Scheduler == nullptr || !m_Scheduler->ScheduleJob(&DataProducer::RunAddJob, record))
    {
        record->Release();
        m_Pending.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    return true;
}

void DataProducer::Flush()
{
    if (GetState() != kStateUninitialized && m_Scheduler != nullptr)
        m_Scheduler->ScheduleJob(&DataProducer::RunFlushJob, this);
}

void DataProducer::RunAddJob(void* data)
{
    EventRecord* record = static_cast<EventRecord*>(data);
    DataProducer* writer = record->GetWriter();
    writer->Add(record);
    record->Release();
    writer->m_Pending.fetch_sub(1, std::memory_order_acq_rel);
}

void DataProducer::RunFlushJob(void* data)
{
    DataProducer* writer = static_cast<DataProducer*>(data);
    const uint32_t open = writer->GetOpenBlockIndex();
    if (open != kNoOpenBlock)
        writer->CloseBlock(writer->m_Blocks[open]);
}

DataBlock* DataProducer::OpenBlock()
{
    const uint32_t open = GetOpenBlockIndex();
    if (open != kNoOpenBlock)
        return &m_Blocks[open];
    ScopedLock lock(m_Mutex);
    for (uint32_t i = 0; i < kBlockCount; ++i)
    {
        DataBlock& block = m_Blocks[i];
        if (block.IsInUse())
            continue;
        block.SetInUse(true);
        block.SetHeader(m_Header);
        m_OpenIndex.store(i, std::memory_order_release);
        return &block;
    }
    return nullptr;
}

void DataProducer::Add(EventRecord* record)
{
    const core::string tag = ProducerTagFor(*record);
    DataBlock* block = nullptr;
    for (;;)
    {
        block = OpenBlock();
        if (block == nullptr)
        {
            LogReportFormat(kLogModeWarning, 0, "Every event block is in use; an analytics event was dropped.");
            return;
        }
        if (tag.empty() && block->GetTag().empty())
            break;
        if (block->GetEventCount() == 0)
        {
            block->SetTag(tag);
            break;
        }
        if (record->GetKind() != kEventKindRaw && tag == block->GetTag())
            break;
        CloseBlock(*block);
    }

    block->AddEvent(record);
    bool full = static_cast<int64_t>(block->GetEventCount()) >= m_MaximumEventsPerBlock.load(std::memory_order_relaxed);
    if (IsAccepting())
    {
        if ((record->GetFlags() & kEventCloseBlock) != 0)
            full = true;
        else if ((record->GetFlags() & kEventSaveNow) != 0)
        {
            block->Save();
            if (m_Listener != nullptr && block->GetEventCount() == 1)
                m_Listener->OnBlockOpened(block);
        }
        if (full)
            CloseBlock(*block);
    }
    else if (full || m_Pending.load(std::memory_order_acquire) == 1)
        CloseBlock(*block);
}

void DataProducer::CloseBlock(DataBlock& block)
{
    if (GetOpenBlockIndex() == block.GetIndex())
        m_OpenIndex.store(kNoOpenBlock, std::memory_order_release);
    if (block.IsDirty())
        block.Save();
    if (m_Listener != nullptr && IsAccepting())
        m_Listener->OnBlockClosed(&block);
    if (!block.IsDispatcherOwned())
        block.Reset();
}
} // namespace CloudWebService
} // namespace CorvaEngine
