#include "Platform/GIKit/EnlightenCommands.h"

#include <algorithm>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Enlighten
{
struct CommandRing::RecordHeader
{
    uint32_t size;    // the whole record, header included
    uint32_t padding; // 1: the rest of the ring is skipped
    uint64_t unused;
};

static constexpr size_t kCommandRecordHeaderSize = 16;

// Whether one thread can make every other thread of the process pass a full
// memory barrier (Linux membarrier), asked once.
static bool GICanFenceOtherThreads()
{
    static const bool registered = []
    {
        const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
            return false;
        return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return registered;
}

static size_t RoundCommandSize(size_t size)
{
    return (size + 15) & ~size_t(15);
}

CommandRing::CommandRing(size_t capacity)
{
    m_Capacity = RoundCommandSize(std::max<size_t>(capacity, 64));
    m_Buffer = static_cast<uint8_t*>(Geo::GeoAlloc(m_Capacity, 16, "CommandRing"));
}

CommandRing::~CommandRing()
{
    Geo::GeoFree(m_Buffer);
}

bool CommandRing::IsEmpty() const
{
    return m_Committed.load(std::memory_order_acquire) == m_Consumed.load(std::memory_order_acquire);
}

void* CommandRing::Reserve(size_t size, size_t alignment)
{
    const size_t record = kCommandRecordHeaderSize + RoundCommandSize(size);
    if (m_Buffer == nullptr || alignment > 16 || record > m_Capacity)
        return nullptr;
    const uint64_t start = m_Committed.load(std::memory_order_relaxed);
    const size_t offset = size_t(start % m_Capacity);
    const size_t tail = m_Capacity - offset;
    // A record never wraps: the rest of the ring becomes padding first.
    const size_t padding = tail < record ? tail : 0;
    // The consumer's count is read again only when the room seen is short.
    while (m_Capacity - size_t(start - m_ConsumedSeen) < padding + record)
    {
        const uint64_t consumed = m_Consumed.load(std::memory_order_acquire);
        if (consumed == m_ConsumedSeen)
            std::this_thread::yield();
        m_ConsumedSeen = consumed;
    }
    if (padding != 0)
    {
        RecordHeader skip{uint32_t(padding), 1, 0};
        std::memcpy(m_Buffer + offset, &skip, sizeof(skip));
    }
    // After padding the record starts the ring again.
    const size_t recordOffset = padding != 0 ? 0 : offset;
    // The lines a few records on were last read by the worker: ask for them
    // now so that taking them back does not stall the writes there.
    const size_t ahead = recordOffset + 512;
    if (ahead + 64 < m_Capacity)
    {
        __builtin_prefetch(m_Buffer + ahead, 1);
        __builtin_prefetch(m_Buffer + ahead + 64, 1);
    }
    RecordHeader header{uint32_t(record), 0, 0};
    std::memcpy(m_Buffer + recordOffset, &header, sizeof(header));
    m_Reserved = start + padding + record;
    return m_Buffer + recordOffset + kCommandRecordHeaderSize;
}

void CommandRing::Commit()
{
    if (m_Reserved > m_Committed.load(std::memory_order_relaxed))
        m_Committed.store(m_Reserved, std::memory_order_release);
}

size_t CommandRing::ExecuteCommitted(UpdateManagerWorker* worker)
{
    size_t executed = 0;
    uint64_t at = m_Consumed.load(std::memory_order_relaxed);
    const uint64_t end = m_Committed.load(std::memory_order_acquire);
    while (at < end)
    {
        uint8_t* record = m_Buffer + size_t(at % m_Capacity);
        RecordHeader header;
        std::memcpy(&header, record, sizeof(header));
        if (header.padding == 0)
        {
            Command* command = reinterpret_cast<Command*>(record + kCommandRecordHeaderSize);
            command->Execute(worker);
            command->~Command();
            ++executed;
        }
        at += header.size;
        m_Consumed.store(at, std::memory_order_release);
    }
    return executed;
}

UpdateManagerWorker::UpdateManagerWorker(bool threaded, size_t ringCapacity)
    : m_Ring(ringCapacity), m_WorkerFencesBoth(GICanFenceOtherThreads())
{
    if (threaded && m_Ring.IsValid())
        m_Thread = std::thread(&UpdateManagerWorker::Run, this);
}

UpdateManagerWorker::UpdateManagerWorker(Host* host, size_t ringCapacity)
    : m_Ring(ringCapacity), m_Host(host), m_WorkerFencesBoth(GICanFenceOtherThreads())
{
}

bool UpdateManagerWorker::StartThread()
{
    if (m_Thread.joinable() || !m_Ring.IsValid())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = false;
        m_Started = false;
    }
    m_Thread = std::thread(&UpdateManagerWorker::Run, this);
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_Started; });
    return true;
}

void UpdateManagerWorker::StopThread()
{
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Wake.notify_one();
    m_Thread.join();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_UpdateRequested = false;
    m_Idle.notify_all();
}

void UpdateManagerWorker::RequestUpdate()
{
    if (!m_Thread.joinable())
    {
        if (m_Host != nullptr)
            m_Host->OnWorkerUpdate();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_UpdateRequested = true;
    }
    m_Wake.notify_one();
}

bool UpdateManagerWorker::IsUpdatePending() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_Mutex));
    return m_UpdateRequested || m_Updating;
}

UpdateManagerWorker::~UpdateManagerWorker()
{
    StopThread();
}

void UpdateManagerWorker::Run()
{
    if (m_Host != nullptr)
        m_Host->OnWorkerThreadStart();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Started = true;
        m_Idle.notify_all();
    }
    for (;;)
    {
        if (m_Ring.HasCommitted())
        {
            m_Ring.ExecuteCommitted(this);
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Idle.notify_all();
            }
            // Commands come in bursts: looking again at once would pull the
            // committed count over after every command the producer writes.
            std::this_thread::yield();
            continue;
        }
        bool update = false;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_UpdateRequested && !m_Stop)
            {
                m_UpdateRequested = false;
                m_Updating = true;
                update = true;
            }
        }
        if (update)
        {
            if (m_Host != nullptr)
                m_Host->OnWorkerUpdate();
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Updating = false;
            m_Idle.notify_all();
            continue;
        }
        // Commands come in bursts: a short wait awake saves the wake-up.
        bool arrived = false;
        for (int spin = 0; spin < 64 && !arrived; ++spin)
        {
            std::this_thread::yield();
            arrived = m_Ring.HasCommitted();
        }
        if (arrived)
            continue;
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Sleeping.store(true, std::memory_order_seq_cst);
        // Either the producer's last commit is visible to the wait's test
        // below, or its read of the flag after that commit sees the worker
        // asleep and wakes it. The barrier passed on the producer's thread
        // spares it a fence per command.
        if (!m_WorkerFencesBoth)
            std::atomic_thread_fence(std::memory_order_seq_cst);
        else if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
            __builtin_trap(); // registered at construction: it cannot fail
        m_Wake.wait(lock, [this] { return m_Ring.HasCommitted() || m_Stop || m_UpdateRequested; });
        m_Sleeping.store(false, std::memory_order_relaxed);
        if (m_Stop && !m_Ring.HasCommitted())
            break;
    }
    if (m_Host != nullptr)
        m_Host->OnWorkerThreadStop();
}

void UpdateManagerWorker::SignalCommandEvent()
{
    m_Signals.store(m_Signals.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (m_WorkerFencesBoth)
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
    // One wake a sleep: until the woken worker runs again, the commands
    // after the first find the flag cleared and pass on.
    if (m_Sleeping.load(std::memory_order_relaxed) && m_Sleeping.exchange(false, std::memory_order_relaxed))
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Wake.notify_one();
    }
}

void UpdateManagerWorker::Flush()
{
    // Without a thread every command ran when it was queued.
    if (!m_Thread.joinable())
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return (m_Ring.IsEmpty() && !m_UpdateRequested && !m_Updating) || m_Stop; });
}

template <class Object>
static void InsertSortedGI(std::vector<Geo::GeoGuid>& ids, std::vector<Object*>& objects, Object* object)
{
    const Geo::GeoGuid& id = object->GetId();
    const size_t at = size_t(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    if (at < ids.size() && ids[at] == id)
    {
        objects[at] = object;
        return;
    }
    ids.insert(ids.begin() + long(at), id);
    objects.insert(objects.begin() + long(at), object);
}

template <class Object>
static void RemoveSortedGI(std::vector<Geo::GeoGuid>& ids, std::vector<Object*>& objects, const Geo::GeoGuid& id)
{
    const size_t at = size_t(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    if (at < ids.size() && ids[at] == id)
    {
        ids.erase(ids.begin() + long(at));
        objects.erase(objects.begin() + long(at));
    }
}

template <class Object>
static Object* FindSortedGI(const std::vector<Geo::GeoGuid>& ids, const std::vector<Object*>& objects,
                            const Geo::GeoGuid& id)
{
    const size_t at = size_t(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    return at < ids.size() && ids[at].A == id.A && ids[at].B == id.B ? objects[at] : nullptr;
}

void UpdateManagerWorker::AddSystem(BaseSystem* system)
{
    InsertSortedGI(m_SystemIds, m_Systems, system);
}

void UpdateManagerWorker::RemoveSystem(const Geo::GeoGuid& id)
{
    RemoveSortedGI(m_SystemIds, m_Systems, id);
}

void UpdateManagerWorker::AddProbeSet(BaseProbeSet* probeSet)
{
    InsertSortedGI(m_ProbeSetIds, m_ProbeSets, probeSet);
}

void UpdateManagerWorker::RemoveProbeSet(const Geo::GeoGuid& id)
{
    RemoveSortedGI(m_ProbeSetIds, m_ProbeSets, id);
}

BaseSystem* UpdateManagerWorker::FindSystem(const Geo::GeoGuid& id) const
{
    return FindSortedGI(m_SystemIds, m_Systems, id);
}

BaseProbeSet* UpdateManagerWorker::FindProbeSet(const Geo::GeoGuid& id) const
{
    return FindSortedGI(m_ProbeSetIds, m_ProbeSets, id);
}

void UpdateManagerWorker::UpdateLight(const UpdateLightInfo& info)
{
    StoredLight stored{};
    stored.id = info.id;
    stored.type = info.type;
    std::memcpy(stored.fields, info.fields, sizeof(stored.fields));
    switch (info.type)
    {
    case kLightTypeDirectional:
        stored.directional = *static_cast<const DirectionalLight*>(info.light);
        break;
    case kLightTypePoint:
        stored.point = *static_cast<const PointLight*>(info.light);
        break;
    case kLightTypeSpot:
        stored.spot = *static_cast<const Spotlight*>(info.light);
        break;
    }
    for (StoredLight& light : m_Lights)
    {
        if (light.id == info.id)
        {
            light = stored;
            return;
        }
    }
    m_Lights.push_back(stored);
}

void UpdateManagerWorker::RemoveLight(const Geo::GeoGuid& id)
{
    for (size_t i = 0; i < m_Lights.size(); ++i)
    {
        if (m_Lights[i].id == id)
        {
            m_Lights.erase(m_Lights.begin() + long(i));
            return;
        }
    }
}

const StoredLight* UpdateManagerWorker::FindLight(const Geo::GeoGuid& id) const
{
    for (const StoredLight& light : m_Lights)
        if (light.id == id)
            return &light;
    return nullptr;
}

void UpdateManagerWorker::CopyInputLightingBuffer(const CopyInputLightingBufferInfo* info)
{
    m_LastCopy = *info;
}
} // namespace Enlighten
