#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Network/Linkra/LinkraMessageStore.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Threads/Semaphore.h"
#include "Runtime/Services/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class ThreadsafeLinearAllocator;
class LinkraPacketPool;

// A packet; back in its pool when the last reference goes.
struct LinkraPacket
{
    std::atomic<int32_t> references;
    LinkraPacketPool* pool;
    uint32_t size;
    uint8_t bytes[1024];
};

void LinkraReleasePacket(LinkraPacket* packet);

// A host's packets, counted so that a drained host shows all of them back.
class LinkraPacketPool
{
public:
    explicit LinkraPacketPool(int32_t total);
    LinkraPacketPool(const LinkraPacketPool&) = delete;
    LinkraPacketPool& operator=(const LinkraPacketPool&) = delete;

    // One reference; null when every packet is out.
    LinkraPacket* Take();
    void Return(LinkraPacket* packet);
    int32_t GetTotal() const { return m_Total; }
    int32_t GetFreeCount() const { return m_Free.load(std::memory_order_acquire); }

private:
    FixedBlockPool m_Packets;
    int32_t m_Total;
    std::atomic<int32_t> m_Free;
};

// A received message: its packet from the host's pool, or a block of the
// shared allocator.
struct LinkraMessage
{
    LinkraPacket* packet;
    void* sharedBlock;
};

// Up to 256 packets in flight, with a bit per received slot.
struct LinkraAckWindow
{
    uint32_t slots[256];
    uint64_t received[4];
    uint32_t first;
    uint32_t count;
};

struct LinkraSendWindow
{
    uint32_t nextSequence;
    uint32_t inFlight;
};

struct LinkraConnectionStatistics
{
    uint64_t packetsSent;
    uint64_t packetsReceived;
    uint64_t bytesSent;
    uint64_t bytesReceived;
};

struct LinkraChannel
{
    dynamic_array<LinkraPacket*> pending{kMemLinkra};
};

struct LinkraConnection
{
    // The host's lists this connection is in.
    LinkraConnection* links[3][2];
    dynamic_array<LinkraChannel> channels{kMemLinkra};
    LinkraAckWindow ackWindow;
    LinkraSendWindow sendWindow;
    uint64_t bits[8];
    LinkraConnectionStatistics statistics;
    uint32_t lastSendTime;
    uint32_t lastReceiveTime;
    uint32_t token;
};

// Clears the statistics and windows, dates both time stamps 1.5 s back, takes
// a fresh token and sets all 512 bits.
void LinkraResetConnection(LinkraConnection& connection);

enum LinkraHostState : int32_t
{
    kLinkraHostClosed = 0,
    kLinkraHostOpen = 1,
};

struct LinkraHost
{
    explicit LinkraHost(int32_t packetCount) : packets(packetCount) {}

    int32_t state = kLinkraHostClosed;
    dynamic_array<LinkraConnection*> connections{kMemLinkra};
    // Records from this host's entry of the message-pool table.
    dynamic_array<LinkraMessage*> incoming{kMemLinkra};
    LinkraPacketPool packets;
};

// Per host: its message records.
struct LinkraMessagePools
{
    LinkraMessagePools() : records(kMemLinkra, sizeof(LinkraMessage), 4096, 16, "Linkra message records") {}
    FixedBlockPool records;
};

// The transport's timer, owned by the manager.
class LinkraTimer
{
public:
    LinkraTimer();
    virtual ~LinkraTimer();
    LinkraTimer(const LinkraTimer&) = delete;
    LinkraTimer& operator=(const LinkraTimer&) = delete;

private:
    void* m_Buffer;
};

// The worker thread: woken through its semaphore, it runs until its quit
// flag is set.
struct LinkraWorker
{
    Thread thread;
    Semaphore wake;
    std::atomic<bool> quit{false};
    // Set by the thread itself as it ends.
    std::atomic<bool> finished{false};
    // Start time in milliseconds since start-up and five counters (the
    // first counts wake-ups).
    std::atomic<uint32_t> startTime{0};
    std::atomic<uint32_t> counters[5] = {};
};

// With this worker mode no worker thread runs.
constexpr int32_t kLinkraWorkerNone = 2;

// What a manager starts with: the worker mode, the hosts (state, packets,
// messages queued on them of which how many from the shared allocator,
// connections, pending packets per channel) and nodes already in flight in
// each message store.
struct LinkraHostDescription
{
    int32_t state;
    int32_t packetCount;
    int32_t queuedMessages;
    int32_t sharedMessages;
    int32_t connectionCount;
    int32_t pendingPerChannel;
};
struct LinkraManagerDescription
{
    int32_t workerMode;
    const LinkraHostDescription* hosts;
    int32_t hostCount;
    int32_t nodesInFlight;
};

class LinkraManager : public ILinkraTransport
{
public:
    static constexpr int32_t kStoreCount = 3;

    explicit LinkraManager(const LinkraManagerDescription& description);
    // The teardown: see Teardown.
    ~LinkraManager() override;

    bool IsRunning() const override { return m_Running.load(std::memory_order_acquire) != 0; }
    int32_t GetWorkerMode() const { return m_WorkerMode; }
    // Null with worker mode 2, and once the teardown has freed it.
    const LinkraWorker* GetWorker() const { return m_Worker; }
    const dynamic_array<LinkraHost*>& GetHosts() const { return m_Hosts; }
    LinkraMessageStore& GetStore(int32_t index) { return *m_Stores[index]; }
    // Wakes the worker (once per frame).
    void Update();

private:
    static void* WorkerMain(void* self);
    void StopWorker();
    void DrainHost(int32_t hostIndex);
    void DestroyHost(LinkraHost* host);

    std::atomic<int32_t> m_Running;
    int32_t m_WorkerMode;
    LinkraWorker* m_Worker;
    dynamic_array<LinkraHost*> m_Hosts;
    dynamic_array<LinkraMessagePools*> m_MessagePools;
    dynamic_array<uint32_t> m_SendQueue;
    dynamic_array<uint32_t> m_ReceiveQueue;
    LinkraTimer* m_Timer;
    ThreadsafeLinearAllocator* m_Allocators[2];
    LinkraMessageStore* m_Stores[kStoreCount];
};

// The steps of a manager's teardown, in their order, for observers.
enum LinkraTeardownStep : int32_t
{
    kLinkraWorkerStopped,
    kLinkraHostsDrained,
    kLinkraArraysFreed,
    kLinkraWorkerFreed,
    kLinkraMessagePoolsDestroyed,
    kLinkraHostsDestroyed,
    kLinkraTimerDestroyed,
    kLinkraRunningCleared,
    kLinkraAllocatorsDestroyed,
    kLinkraStoresDestroyed,
};
// Told of each step as it ends; null for none.
typedef void (*LinkraTeardownObserver)(LinkraTeardownStep step, const LinkraManager& manager);
void SetLinkraTeardownObserver(LinkraTeardownObserver observer);
