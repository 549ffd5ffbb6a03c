#pragma once

#include "Platform/GIKit/GeoCore.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// The kit's update manager as far as the main thread talks to it: objects
// (systems, probe sets, lights) live on the kit's worker, and every change
// after creation is a command record that the worker executes in order.
namespace Enlighten
{
class UpdateManagerWorker;

// A plain record copied by value; owns nothing.
class Command
{
public:
    virtual ~Command() = default;
    virtual void Execute(UpdateManagerWorker* worker) const = 0;
};

// Albedo and emission of a system, as the meta pass produced them. The
// buffers belong to the system and outlive every command that names them.
struct SystemAlbedoData
{
    const void* reserved0 = nullptr;
    const void* reserved1 = nullptr;
    const uint32_t* albedo = nullptr;
    const uint32_t* emissive = nullptr;
    const void* reserved2 = nullptr;
    int32_t version = 1;
};

class BaseSystem
{
public:
    explicit BaseSystem(const Geo::GeoGuid& id) : m_Id(id) {}
    const Geo::GeoGuid& GetId() const { return m_Id; }
    // Stores the identifier when it differs from the stored one.
    void SetEnvironmentId(Geo::GeoGuid environment)
    {
        if (environment != m_Environment)
            m_Environment = environment;
    }
    const Geo::GeoGuid& GetEnvironmentId() const { return m_Environment; }
    // Hands the buffers to the albedo handler and marks the albedo changed.
    void SetAlbedoData(SystemAlbedoData data)
    {
        m_Albedo = data;
        m_AlbedoChanged = true;
    }
    const SystemAlbedoData& GetAlbedoData() const { return m_Albedo; }
    bool IsAlbedoChanged() const { return m_AlbedoChanged; }
    void ClearAlbedoChanged() { m_AlbedoChanged = false; }

private:
    Geo::GeoGuid m_Id;
    Geo::GeoGuid m_Environment;
    SystemAlbedoData m_Albedo;
    bool m_AlbedoChanged = false;
};

class BaseProbeSet
{
public:
    explicit BaseProbeSet(const Geo::GeoGuid& id) : m_Id(id) {}
    const Geo::GeoGuid& GetId() const { return m_Id; }
    void SetEnvironmentId(Geo::GeoGuid environment)
    {
        if (environment != m_Environment)
            m_Environment = environment;
    }
    const Geo::GeoGuid& GetEnvironmentId() const { return m_Environment; }

private:
    Geo::GeoGuid m_Id;
    Geo::GeoGuid m_Environment;
};

// The kit's light records. The falloff table is the light owner's and
// outlives the commands.
enum LightType : int32_t
{
    kLightTypeDirectional = 0,
    kLightTypePoint = 1,
    kLightTypeSpot = 2,
};
struct DirectionalLight
{
    float colour[4];
    float direction[4];
};
struct PointLight
{
    float colour[4];
    float position[4];
    float radius;
    const float* falloffTable;
};
struct Spotlight
{
    float colour[4];
    float position[4];
    float direction[4];
    float radius;
    float cosOuterAngle;
    float cosInnerAngle;
    const float* falloffTable;
};
template <class Light> struct LightTypeOf;
template <> struct LightTypeOf<DirectionalLight>
{
    static constexpr LightType kType = kLightTypeDirectional;
};
template <> struct LightTypeOf<PointLight>
{
    static constexpr LightType kType = kLightTypePoint;
};
template <> struct LightTypeOf<Spotlight>
{
    static constexpr LightType kType = kLightTypeSpot;
};

// What the worker's update-light operation receives; the record is copied
// before the call returns.
struct UpdateLightInfo
{
    Geo::GeoGuid id;
    const void* light;
    LightType type;
    uint32_t fields[3];
};

// A light as the worker keeps it.
struct StoredLight
{
    Geo::GeoGuid id;
    LightType type;
    uint32_t fields[3];
    union
    {
        DirectionalLight directional;
        PointLight point;
        Spotlight spot;
    };
};

struct CopyInputLightingBufferInfo
{
    Geo::GeoGuid system;
    void* output;
};

// One producer (the main thread), one consumer (the worker): a fixed ring of
// records, each a 16-byte header and the command, 16-byte aligned. Reserve
// waits while the ring is full.
class CommandRing
{
public:
    // capacity rounded up to 16; the memory comes from the kit's allocator.
    explicit CommandRing(size_t capacity);
    ~CommandRing();
    CommandRing(const CommandRing&) = delete;
    CommandRing& operator=(const CommandRing&) = delete;

    bool IsValid() const { return m_Buffer != nullptr; }
    // Room for size bytes at the alignment (at most 16); null when a record
    // of that size can never fit.
    void* Reserve(size_t size, size_t alignment)
    {
        // The common case inline: room seen, no padding before the record.
        const size_t record = kRecordHeaderSize + ((size + 15) & ~size_t(15));
        ProducerState& producer = m_Producer;
        const size_t offset = producer.committedAt;
        if (alignment > 16 || offset + record > m_Capacity ||
            m_Capacity - size_t(producer.committed - producer.consumedSeen) < record)
            return ReserveSlow(size, alignment);
        return PlaceRecord(offset, record, producer.committed + record);
    }
    void Commit()
    {
        ProducerState& producer = m_Producer;
        if (producer.reserved > producer.committed)
        {
            producer.committed = producer.reserved;
            producer.committedAt = producer.reservedAt;
            m_Committed.store(producer.committed, std::memory_order_release);
        }
    }
    // Runs (and destroys) every committed command in commit order; the
    // consumer's side.
    void ExecuteCommitted(UpdateManagerWorker* worker);
    bool IsEmpty() const;
    // Whether commands are waiting (the consumer's side, or with it idle).
    bool HasCommitted() const
    {
        return m_Committed.load(std::memory_order_acquire) != m_Consumed.load(std::memory_order_relaxed);
    }
    // Whether the producer waits in Reserve for the consumer to free room.
    bool IsProducerWaiting() const { return m_ProducerWaiting.load(std::memory_order_acquire); }
    // Called on the producer's thread when Reserve begins to wait, after
    // the waiting flag is set: the consumer may be waiting for more.
    void SetFullCallback(void (*callback)(void* context), void* context)
    {
        m_FullCallback = callback;
        m_FullContext = context;
    }

private:
    static constexpr size_t kRecordHeaderSize = 16;
    struct RecordHeader
    {
        uint32_t size;    // the whole record, header included
        uint32_t padding; // 1: the rest of the ring is skipped
        uint64_t unused;
    };
    // How far ahead of its writes the producer asks for the ring's lines:
    // the worker read them on the last lap, and a write to a line another
    // core holds waits for that core to drop it.
    static constexpr size_t kPrefetchAhead = 2048;

    void* ReserveSlow(size_t size, size_t alignment);
    // Writes the header of a record of recordSize bytes at offset and opens
    // the reservation up to end (the free-running count).
    void* PlaceRecord(size_t offset, size_t recordSize, uint64_t end)
    {
        const size_t ahead = offset + kPrefetchAhead;
        if (ahead + 64 < m_Capacity)
        {
            PrefetchForWrite(m_Buffer + ahead);
            PrefetchForWrite(m_Buffer + ahead + 64);
        }
        const RecordHeader header{uint32_t(recordSize), 0, 0};
        std::memcpy(m_Buffer + offset, &header, sizeof(header));
        ProducerState& producer = m_Producer;
        producer.reserved = end;
        const size_t endOffset = offset + recordSize;
        producer.reservedAt = endOffset == m_Capacity ? 0 : endOffset;
        return m_Buffer + offset + kRecordHeaderSize;
    }
    // Asks for a line in the state a write needs (owned, other copies
    // dropped). Compilers turn __builtin_prefetch(p, 1) into a read prefetch
    // unless told the target has the instruction; x86-64 processors without
    // it decode it as a no-op.
    static void PrefetchForWrite(const void* line)
    {
#if defined(__x86_64__)
        asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(line)));
#else
        __builtin_prefetch(line, 1);
#endif
    }

    // Read by both sides, written only at construction.
    uint8_t* m_Buffer = nullptr;
    size_t m_Capacity = 0;
    void (*m_FullCallback)(void* context) = nullptr;
    void* m_FullContext = nullptr;
    // Each side's counts sit on lines of their own: the producer's private
    // state, the committed count (the consumer reads it once a batch), the
    // consumer's count (the producer reads it only when the ring looks full)
    // and the waiting flag (written only when the ring is full).
    struct alignas(64) ProducerState
    {
        uint64_t committed = 0;    // the last count published
        size_t committedAt = 0;    // its offset in the ring
        uint64_t reserved = 0;     // end of the open reservation
        size_t reservedAt = 0;     // its offset in the ring
        uint64_t consumedSeen = 0; // the consumer's count last read
    };
    ProducerState m_Producer;
    alignas(64) std::atomic<uint64_t> m_Committed{0};
    alignas(64) std::atomic<uint64_t> m_Consumed{0};
    size_t m_ConsumedAt = 0; // consumer only: m_Consumed's offset in the ring
    // The worker drops each line it has run from the caches: the producer's
    // next write there then fetches it from memory (asked for ahead)
    // instead of waiting for the worker's core to give it up.
    bool m_EvictConsumedLines = false;
    alignas(64) std::atomic<bool> m_ProducerWaiting{false};
};

// The kit's worker: its objects, its lights and its commands. With a thread
// it executes commands as they are signalled; without one the caller
// executes them at once.
class UpdateManagerWorker
{
public:
    // The owner of a hosted worker: called on the worker's thread when it
    // begins, for each update asked for (after the commands committed
    // before the request), and when it ends.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual void OnWorkerThreadStart() = 0;
        virtual void OnWorkerUpdate() = 0;
        virtual void OnWorkerThreadStop() = 0;
    };

    UpdateManagerWorker(bool threaded, size_t ringCapacity = 64 * 1024);
    // A hosted worker; its thread starts with StartThread.
    UpdateManagerWorker(Host* host, size_t ringCapacity);
    ~UpdateManagerWorker();
    UpdateManagerWorker(const UpdateManagerWorker&) = delete;
    UpdateManagerWorker& operator=(const UpdateManagerWorker&) = delete;

    bool IsThreaded() const { return m_Thread.joinable(); }
    CommandRing& GetRing() { return m_Ring; }
    // One signal per committed command.
    void SignalCommandEvent()
    {
        m_Signals.store(m_Signals.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (m_WorkerFencesBoth)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_Sleeping.load(std::memory_order_relaxed))
            WakeSleepingWorker();
    }
    // Waits until every committed command ran and no update is asked for
    // or running (the main thread's flush).
    void Flush();
    // Hosted workers: starts the thread and returns once the host's start
    // ran on it (false without command memory or when it runs already);
    // stops and joins it after the committed
    // commands (an update asked for and not begun is dropped).
    bool StartThread();
    void StopThread();
    // Asks the host for one update (at once, on this thread, without a
    // thread).
    void RequestUpdate();
    // Whether an update is asked for or running.
    bool IsUpdatePending() const;
    uint64_t GetSignalCount() const { return m_Signals.load(); }

    // Objects are added and removed with the worker idle (after a flush).
    void AddSystem(BaseSystem* system);
    void RemoveSystem(const Geo::GeoGuid& id);
    void AddProbeSet(BaseProbeSet* probeSet);
    void RemoveProbeSet(const Geo::GeoGuid& id);
    // The kit's search: binary search over the sorted identifiers, then an
    // equality test of both words.
    BaseSystem* FindSystem(const Geo::GeoGuid& id) const;
    BaseProbeSet* FindProbeSet(const Geo::GeoGuid& id) const;

    void UpdateLight(const UpdateLightInfo& info);
    void RemoveLight(const Geo::GeoGuid& id);
    // The worker's lights (read on the worker, or with it idle).
    const std::vector<StoredLight>& GetLights() const { return m_Lights; }
    // Null when the light is not known; read with the worker idle.
    const StoredLight* FindLight(const Geo::GeoGuid& id) const;
    void CopyInputLightingBuffer(const CopyInputLightingBufferInfo* info);
    // The last copy request (for the debug views that ask for one).
    const CopyInputLightingBufferInfo& GetLastCopyRequest() const { return m_LastCopy; }

private:
    void Run();
    static void WakeForRoom(void* worker);
    void WakeSleepingWorker();

    CommandRing m_Ring;
    std::vector<Geo::GeoGuid> m_SystemIds;
    std::vector<BaseSystem*> m_Systems;
    std::vector<Geo::GeoGuid> m_ProbeSetIds;
    std::vector<BaseProbeSet*> m_ProbeSets;
    std::vector<StoredLight> m_Lights;
    CopyInputLightingBufferInfo m_LastCopy{};

    // The signal is cheap unless the worker sleeps: the worker sees new
    // commands in the ring itself, and the lock and wake happen only when it
    // waits for them. The producer orders its commit before its read of the
    // sleeping flag without a fence of its own where the worker can fence
    // both threads itself before it sleeps (see Run). The groups below sit
    // on lines of their own so that the worker's locking and batches never
    // take away a line the producer reads for every command.
    struct alignas(64) WorkerSync
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        bool stop = false;            // under the mutex
        bool updateRequested = false; // under the mutex
        bool updating = false;        // under the mutex
        bool started = false;         // under the mutex: the host's start ran
        int flushesWaiting = 0;       // under the mutex
    };
    WorkerSync m_Sync;
    // Read by the producer for every command; written only when the thread
    // starts and stops.
    alignas(64) std::thread m_Thread;
    Host* m_Host = nullptr;
    const bool m_WorkerFencesBoth;
    // Written by the worker only when it goes to sleep or wakes; read by the
    // producer once per command.
    alignas(64) std::atomic<bool> m_Sleeping{false};
    // Written by the producer only, on a line the worker never reads.
    alignas(64) std::atomic<uint64_t> m_Signals{0};
};

template <class Object, class Value> class SetParameterCommand : public Command
{
public:
    typedef void (Object::*Setter)(Value);
    SetParameterCommand(const Geo::GeoGuid& id, Setter setter, const Value& value)
        : m_Id(id), m_Setter(setter), m_Value(value)
    {
    }
    void Execute(UpdateManagerWorker* worker) const override;

private:
    Geo::GeoGuid m_Id;
    Setter m_Setter;
    Value m_Value;
};

inline BaseSystem* FindCommandTarget(UpdateManagerWorker* worker, const Geo::GeoGuid& id, BaseSystem*)
{
    return worker->FindSystem(id);
}
inline BaseProbeSet* FindCommandTarget(UpdateManagerWorker* worker, const Geo::GeoGuid& id, BaseProbeSet*)
{
    return worker->FindProbeSet(id);
}

template <class Object, class Value> void SetParameterCommand<Object, Value>::Execute(UpdateManagerWorker* worker) const
{
    Object* target = FindCommandTarget(worker, m_Id, static_cast<Object*>(nullptr));
    if (target != nullptr)
        (target->*m_Setter)(m_Value);
}

template <class Light> class UpdateLightCommandGeneric : public Command
{
public:
    UpdateLightCommandGeneric(const Light& light, const Geo::GeoGuid& id, uint32_t field0, uint32_t field1,
                              uint32_t field2)
        : m_Light(light), m_Id(id), m_Fields{field0, field1, field2}
    {
    }
    void Execute(UpdateManagerWorker* worker) const override
    {
        UpdateLightInfo info{m_Id, &m_Light, LightTypeOf<Light>::kType, {m_Fields[0], m_Fields[1], m_Fields[2]}};
        worker->UpdateLight(info);
    }

private:
    Light m_Light;
    Geo::GeoGuid m_Id;
    uint32_t m_Fields[3];
};

template <class Parameter> class WorkerFunctionParameterCommand : public Command
{
public:
    typedef void (UpdateManagerWorker::*Function)(const Parameter*);
    WorkerFunctionParameterCommand(Function function, const Parameter& parameter)
        : m_Function(function), m_Parameter(parameter)
    {
    }
    void Execute(UpdateManagerWorker* worker) const override { (worker->*m_Function)(&m_Parameter); }

private:
    Function m_Function;
    Parameter m_Parameter;
};

// The hand-over of every command: copied into the ring, committed and
// signalled once when the worker has a thread; executed at once otherwise.
template <class CommandType> bool EnqueueCommand(UpdateManagerWorker& worker, const CommandType& command)
{
    static_assert(alignof(CommandType) <= 16, "commands are 16-byte aligned in the ring");
    if (!worker.IsThreaded())
    {
        command.Execute(&worker);
        return true;
    }
    void* slot = worker.GetRing().Reserve(sizeof(CommandType), alignof(CommandType));
    if (slot == nullptr)
        return false;
    new (slot) CommandType(command);
    worker.GetRing().Commit();
    worker.SignalCommandEvent();
    return true;
}
} // namespace Enlighten
