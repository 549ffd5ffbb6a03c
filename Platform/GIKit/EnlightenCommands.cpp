#include "Platform/GIKit/EnlightenCommands.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__)
#include <cpuid.h>
#endif
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Enlighten
{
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

// Whether the processor can write a line back and drop it from every cache
// without ordering the writes around it (CLFLUSHOPT), asked once.
static bool GICanEvictLines()
{
#if defined(__x86_64__)
    static const bool supported = []
    {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & (1u << 23)) != 0;
    }();
    return supported;
#else
    return false;
#endif
}

static inline void GIEvictLine(uint8_t* line)
{
#if defined(__x86_64__)
    asm volatile("clflushopt %0" : "+m"(*reinterpret_cast<volatile char*>(line)));
#else
    (void)line;
#endif
}

static size_t RoundCommandSize(size_t size)
{
    return (size + 15) & ~size_t(15);
}

CommandRing::CommandRing(size_t capacity)
{
    const size_t rounded = RoundCommandSize(std::max<size_t>(capacity, 64));
    // On cache-line bounds, so that the lines the worker evicts hold only
    // records it has run.
    m_Buffer = static_cast<uint8_t*>(Geo::GeoAlloc(rounded, 64, "CommandRing"));
    // Without memory the ring has no room: every reservation is refused.
    m_Capacity = m_Buffer != nullptr ? rounded : 0;
    m_EvictConsumedLines = GICanEvictLines();
}

CommandRing::~CommandRing()
{
    Geo::GeoFree(m_Buffer);
}

bool CommandRing::IsEmpty() const
{
    return m_Committed.load(std::memory_order_acquire) == m_Consumed.load(std::memory_order_acquire);
}

void* CommandRing::ReserveSlow(size_t size, size_t alignment)
{
    const size_t record = kRecordHeaderSize + RoundCommandSize(size);
    if (m_Buffer == nullptr || alignment > 16 || record > m_Capacity)
        return nullptr;
    ProducerState& producer = m_Producer;
    // Waits until the bytes after the committed count, up to needed, hold
    // nothing the consumer has still to read.
    auto waitForRoom = [this, &producer](size_t needed)
    {
        if (m_Capacity - size_t(producer.committed - producer.consumedSeen) >= needed)
            return;
        m_ProducerWaiting.store(true, std::memory_order_release);
        if (m_FullCallback != nullptr)
            m_FullCallback(m_FullContext);
        for (;;)
        {
            producer.consumedSeen = m_Consumed.load(std::memory_order_acquire);
            if (m_Capacity - size_t(producer.committed - producer.consumedSeen) >= needed)
                break;
            std::this_thread::yield();
        }
        m_ProducerWaiting.store(false, std::memory_order_release);
    };
    const size_t offset = producer.committedAt;
    const size_t tail = m_Capacity - offset;
    // A record never wraps: the rest of the ring becomes padding first.
    const size_t padding = tail < record ? tail : 0;
    if (padding == 0)
    {
        waitForRoom(record);
        return PlaceRecord(offset, record, producer.committed + record);
    }
    waitForRoom(padding);
    const RecordHeader skip{uint32_t(padding), 1, 0};
    std::memcpy(m_Buffer + offset, &skip, sizeof(skip));
    if (padding + record > m_Capacity)
    {
        // The padding and the record overlap at the ring's start (a record
        // over half the ring): the padding goes to the consumer alone, and
        // the record waits until the consumer has passed it.
        producer.committed += padding;
        producer.committedAt = 0;
        m_Committed.store(producer.committed, std::memory_order_release);
        waitForRoom(record);
        return PlaceRecord(0, record, producer.committed + record);
    }
    waitForRoom(padding + record);
    // After padding the record starts the ring again.
    return PlaceRecord(0, record, producer.committed + padding + record);
}

void CommandRing::ExecuteCommitted(UpdateManagerWorker* worker)
{
    uint64_t at = m_Consumed.load(std::memory_order_relaxed);
    const uint64_t end = m_Committed.load(std::memory_order_acquire);
    size_t offset = m_ConsumedAt;
    while (at < end)
    {
        uint8_t* record = m_Buffer + offset;
        RecordHeader header;
        std::memcpy(&header, record, sizeof(header));
        if (header.padding == 0)
        {
            Command* command = reinterpret_cast<Command*>(record + kRecordHeaderSize);
            command->Execute(worker);
            command->~Command();
        }
        at += header.size;
        const size_t lineStart = offset & ~size_t(63);
        offset += header.size;
        if (m_EvictConsumedLines)
            for (size_t line = lineStart; line + 64 <= offset; line += 64)
                GIEvictLine(m_Buffer + line);
        if (offset == m_Capacity)
            offset = 0;
        m_ConsumedAt = offset;
        m_Consumed.store(at, std::memory_order_release);
    }
}

UpdateManagerWorker::UpdateManagerWorker(bool threaded, size_t ringCapacity)
    : m_Ring(ringCapacity), m_WorkerFencesBoth(GICanFenceOtherThreads())
{
    m_Ring.SetFullCallback(&UpdateManagerWorker::WakeForRoom, this);
    if (threaded && m_Ring.IsValid())
        m_Thread = std::thread(&UpdateManagerWorker::Run, this);
}

UpdateManagerWorker::UpdateManagerWorker(Host* host, size_t ringCapacity)
    : m_Ring(ringCapacity), m_Host(host), m_WorkerFencesBoth(GICanFenceOtherThreads())
{
    m_Ring.SetFullCallback(&UpdateManagerWorker::WakeForRoom, this);
}

bool UpdateManagerWorker::StartThread()
{
    if (m_Thread.joinable() || !m_Ring.IsValid())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_Sync.mutex);
        m_Sync.stop = false;
        m_Sync.started = false;
    }
    m_Thread = std::thread(&UpdateManagerWorker::Run, this);
    std::unique_lock<std::mutex> lock(m_Sync.mutex);
    m_Sync.idle.wait(lock, [this] { return m_Sync.started; });
    return true;
}

void UpdateManagerWorker::StopThread()
{
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Sync.mutex);
        m_Sync.stop = true;
    }
    m_Sync.wake.notify_one();
    m_Thread.join();
    std::lock_guard<std::mutex> lock(m_Sync.mutex);
    m_Sync.updateRequested = false;
    m_Sync.idle.notify_all();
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
        std::lock_guard<std::mutex> lock(m_Sync.mutex);
        m_Sync.updateRequested = true;
    }
    m_Sync.wake.notify_one();
}

bool UpdateManagerWorker::IsUpdatePending() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_Sync.mutex));
    return m_Sync.updateRequested || m_Sync.updating;
}

UpdateManagerWorker::~UpdateManagerWorker()
{
    StopThread();
}

// How long the worker lets commands gather after a batch, asleep. A worker
// that looks at the ring while the producer writes it, or spins beside it,
// slows the producer down several times over (the lines move between the
// cores; a spinning thread shares the core's resources where the cores are
// hardware threads of one): it looks once a gathering time instead. A
// command that comes while the worker gathers waits this long at most,
// less when a flush, an update or the producer waits for it.
static constexpr std::chrono::microseconds kGICommandGatherTime{50};

void UpdateManagerWorker::WakeForRoom(void* worker)
{
    UpdateManagerWorker* self = static_cast<UpdateManagerWorker*>(worker);
    std::lock_guard<std::mutex> lock(self->m_Sync.mutex);
    self->m_Sync.wake.notify_one();
}

void UpdateManagerWorker::Run()
{
    if (m_Host != nullptr)
        m_Host->OnWorkerThreadStart();
    {
        std::lock_guard<std::mutex> lock(m_Sync.mutex);
        m_Sync.started = true;
        m_Sync.idle.notify_all();
    }
    for (;;)
    {
        if (m_Ring.HasCommitted())
        {
            m_Ring.ExecuteCommitted(this);
            std::unique_lock<std::mutex> lock(m_Sync.mutex);
            m_Sync.idle.notify_all();
            // Commands come in bursts: let the rest of one gather. A flush
            // that finds the ring empty is already answered; waiting on
            // keeps the next burst from paying a wake-up.
            m_Sync.wake.wait_for(lock, kGICommandGatherTime,
                                 [this]
                                 {
                                     return m_Sync.stop || m_Sync.updateRequested || m_Ring.IsProducerWaiting() ||
                                            (m_Sync.flushesWaiting != 0 && m_Ring.HasCommitted());
                                 });
            continue;
        }
        bool update = false;
        {
            std::lock_guard<std::mutex> lock(m_Sync.mutex);
            if (m_Sync.updateRequested && !m_Sync.stop)
            {
                m_Sync.updateRequested = false;
                m_Sync.updating = true;
                update = true;
            }
        }
        if (update)
        {
            if (m_Host != nullptr)
                m_Host->OnWorkerUpdate();
            std::lock_guard<std::mutex> lock(m_Sync.mutex);
            m_Sync.updating = false;
            m_Sync.idle.notify_all();
            continue;
        }
        std::unique_lock<std::mutex> lock(m_Sync.mutex);
        m_Sleeping.store(true, std::memory_order_seq_cst);
        // Either the producer's last commit is visible to the wait's test
        // below, or its read of the flag after that commit sees the worker
        // asleep and wakes it. The barrier passed on the producer's thread
        // spares it a fence per command.
        if (!m_WorkerFencesBoth)
            std::atomic_thread_fence(std::memory_order_seq_cst);
        else if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
            __builtin_trap(); // registered at construction: it cannot fail
        m_Sync.wake.wait(lock,
                         [this] { return m_Ring.HasCommitted() || m_Sync.stop || m_Sync.updateRequested; });
        m_Sleeping.store(false, std::memory_order_relaxed);
        if (m_Sync.stop && !m_Ring.HasCommitted())
            break;
    }
    if (m_Host != nullptr)
        m_Host->OnWorkerThreadStop();
}

void UpdateManagerWorker::WakeSleepingWorker()
{
    // One wake a sleep: until the woken worker runs again, the commands
    // after the first find the flag cleared and pass on.
    if (m_Sleeping.exchange(false, std::memory_order_relaxed))
    {
        std::lock_guard<std::mutex> lock(m_Sync.mutex);
        m_Sync.wake.notify_one();
    }
}

void UpdateManagerWorker::Flush()
{
    // Without a thread every command ran when it was queued.
    if (!m_Thread.joinable())
        return;
    std::unique_lock<std::mutex> lock(m_Sync.mutex);
    ++m_Sync.flushesWaiting;
    // A worker gathering commands runs them now.
    m_Sync.wake.notify_one();
    m_Sync.idle.wait(lock, [this]
                     { return (m_Ring.IsEmpty() && !m_Sync.updateRequested && !m_Sync.updating) || m_Sync.stop; });
    --m_Sync.flushesWaiting;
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
