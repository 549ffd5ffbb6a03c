#include "Runtime/Network/Linkra/LinkraManager.h"

#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Network/Linkra/Linkra.h"

#include <cstring>

namespace
{
constinit LinkraTeardownObserver s_TeardownObserver = nullptr;

void Observe(LinkraTeardownStep step, const LinkraManager& manager)
{
    if (s_TeardownObserver != nullptr)
        s_TeardownObserver(step, manager);
}

constexpr int32_t kChannelsPerConnection = 2;
constexpr int32_t kSharedBlockSize = 256;
} // namespace

void SetLinkraTeardownObserver(LinkraTeardownObserver observer)
{
    s_TeardownObserver = observer;
}

LinkraPacketPool::LinkraPacketPool(int32_t total)
    : m_Packets(kMemLinkra, sizeof(LinkraPacket), sizeof(LinkraPacket) * 16, 16, "Linkra packets"), m_Total(total),
      m_Free(total)
{
}

LinkraPacket* LinkraPacketPool::Take()
{
    if (m_Free.load(std::memory_order_acquire) <= 0)
        return nullptr;
    void* block = m_Packets.Allocate();
    if (block == nullptr)
        return nullptr;
    m_Free.fetch_sub(1, std::memory_order_acq_rel);
    LinkraPacket* packet = new (block) LinkraPacket;
    packet->references.store(1, std::memory_order_relaxed);
    packet->pool = this;
    packet->size = 0;
    return packet;
}

void LinkraPacketPool::Return(LinkraPacket* packet)
{
    packet->~LinkraPacket();
    m_Packets.Deallocate(packet);
    m_Free.fetch_add(1, std::memory_order_acq_rel);
}

void LinkraReleasePacket(LinkraPacket* packet)
{
    if (packet != nullptr && packet->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        packet->pool->Return(packet);
}

void LinkraResetConnection(LinkraConnection& connection)
{
    std::memset(&connection.statistics, 0, sizeof(connection.statistics));
    std::memset(&connection.ackWindow, 0, sizeof(connection.ackWindow));
    std::memset(&connection.sendWindow, 0, sizeof(connection.sendWindow));
    const uint32_t now = LinkraMilliseconds();
    connection.lastSendTime = now - 1500u;
    connection.lastReceiveTime = now - 1500u;
    connection.token = LinkraRandom();
    for (uint64_t& word : connection.bits)
        word = ~0ull;
}

LinkraTimer::LinkraTimer() : m_Buffer(CORVA_MALLOC_ALIGNED(kMemLinkra, 256, 16)) {}

LinkraTimer::~LinkraTimer()
{
    FreeWithLabel(m_Buffer, kMemLinkra);
}

LinkraManager::LinkraManager(const LinkraManagerDescription& description)
    : m_Running(1), m_WorkerMode(description.workerMode), m_Worker(nullptr), m_Hosts(kMemLinkra),
      m_MessagePools(kMemLinkra), m_SendQueue(kMemLinkra), m_ReceiveQueue(kMemLinkra), m_Timer(nullptr)
{
    for (LinkraMessageStore*& store : m_Stores)
    {
        store = CORVA_NEW(LinkraMessageStore, kMemLinkra)(sizeof(LinkraMessage), 4096);
        for (int32_t i = 0; i < description.nodesInFlight; ++i)
            store->Push(store->GetMessagePool().Allocate());
    }
    for (ThreadsafeLinearAllocator*& allocator : m_Allocators)
        allocator = CORVA_NEW(ThreadsafeLinearAllocator, kMemLinkra)(64 * 1024, 16, "Linkra messages");
    m_SendQueue.reserve(64);
    m_ReceiveQueue.reserve(64);
    m_Timer = CORVA_NEW(LinkraTimer, kMemLinkra)();

    for (int32_t h = 0; h < description.hostCount; ++h)
    {
        const LinkraHostDescription& wanted = description.hosts[h];
        LinkraMessagePools* pools = CORVA_NEW(LinkraMessagePools, kMemLinkra)();
        m_MessagePools.push_back(pools);
        LinkraHost* host = CORVA_NEW(LinkraHost, kMemLinkra)(wanted.packetCount);
        host->state = wanted.state;
        m_Hosts.push_back(host);
        for (int32_t c = 0; c < wanted.connectionCount; ++c)
        {
            LinkraConnection* connection = CORVA_NEW(LinkraConnection, kMemLinkra)();
            connection->channels.resize(kChannelsPerConnection);
            for (LinkraChannel& channel : connection->channels)
                for (int32_t p = 0; p < wanted.pendingPerChannel; ++p)
                    if (LinkraPacket* packet = host->packets.Take())
                        channel.pending.push_back(packet);
            LinkraResetConnection(*connection);
            host->connections.push_back(connection);
        }
        for (int32_t m = 0; m < wanted.queuedMessages; ++m)
        {
            LinkraMessage* message = static_cast<LinkraMessage*>(pools->records.Allocate());
            message->packet = nullptr;
            message->sharedBlock = nullptr;
            if (m < wanted.sharedMessages)
                message->sharedBlock = m_Allocators[0]->Allocate(kSharedBlockSize, 16);
            else
                message->packet = host->packets.Take();
            host->incoming.push_back(message);
        }
    }

    if (m_WorkerMode != kLinkraWorkerNone)
    {
        m_Worker = CORVA_NEW(LinkraWorker, kMemLinkra)();
        m_Worker->startTime.store(LinkraMilliseconds(), std::memory_order_relaxed);
        m_Worker->thread.SetName("Linkra Worker");
        m_Worker->thread.Run(&WorkerMain, m_Worker);
    }
}

void* LinkraManager::WorkerMain(void* argument)
{
    LinkraWorker& worker = *static_cast<LinkraWorker*>(argument);
    for (;;)
    {
        worker.wake.Wait();
        if (worker.quit.load(std::memory_order_acquire))
            break;
        worker.counters[0].fetch_add(1, std::memory_order_relaxed);
    }
    worker.finished.store(true, std::memory_order_release);
    return nullptr;
}

void LinkraManager::Update()
{
    if (m_Worker != nullptr)
        m_Worker->wake.Signal();
}

void LinkraManager::StopWorker()
{
    LinkraWorker& worker = *m_Worker;
    worker.startTime.store(LinkraMilliseconds(), std::memory_order_relaxed);
    for (std::atomic<uint32_t>& counter : worker.counters)
        counter.store(0, std::memory_order_relaxed);
    // The flag is seen by the woken thread: the release pairs with its acquire.
    worker.quit.store(true, std::memory_order_release);
    worker.wake.Signal();
    worker.thread.WaitForExit(false);
}

void LinkraManager::DrainHost(int32_t hostIndex)
{
    LinkraHost& host = *m_Hosts[hostIndex];
    FixedBlockPool& records = m_MessagePools[hostIndex]->records;
    for (LinkraMessage* message : host.incoming)
    {
        if (message->packet != nullptr)
            LinkraReleasePacket(message->packet);
        else if (message->sharedBlock != nullptr)
            m_Allocators[0]->Deallocate(message->sharedBlock);
        records.Deallocate(message);
    }
    host.incoming.clear();
}

void LinkraManager::DestroyHost(LinkraHost* host)
{
    for (LinkraConnection* connection : host->connections)
    {
        LinkraResetConnection(*connection);
        for (LinkraChannel& channel : connection->channels)
        {
            for (LinkraPacket* packet : channel.pending)
                LinkraReleasePacket(packet);
            channel.pending.clear();
        }
        CORVA_DELETE(connection, kMemLinkra);
    }
    host->connections.clear();
    // A closed host's queued records went with the message-pool table, and
    // their packets go with the host's pool.
    host->incoming.clear();
    CORVA_DELETE(host, kMemLinkra);
}

LinkraManager::~LinkraManager()
{
    if (m_Worker != nullptr)
        StopWorker();
    Observe(kLinkraWorkerStopped, *this);

    for (int32_t h = 0; h < static_cast<int32_t>(m_Hosts.size()); ++h)
        if (m_Hosts[h]->state == kLinkraHostOpen)
            DrainHost(h);
    Observe(kLinkraHostsDrained, *this);

    m_SendQueue.clear_dealloc();
    m_ReceiveQueue.clear_dealloc();
    Observe(kLinkraArraysFreed, *this);
    CORVA_DELETE(m_Worker, kMemLinkra);
    m_Worker = nullptr;
    Observe(kLinkraWorkerFreed, *this);
    for (LinkraMessagePools* pools : m_MessagePools)
        CORVA_DELETE(pools, kMemLinkra);
    m_MessagePools.clear_dealloc();
    Observe(kLinkraMessagePoolsDestroyed, *this);
    for (LinkraHost* host : m_Hosts)
        DestroyHost(host);
    m_Hosts.clear_dealloc();
    Observe(kLinkraHostsDestroyed, *this);
    CORVA_DELETE(m_Timer, kMemLinkra);
    m_Timer = nullptr;
    Observe(kLinkraTimerDestroyed, *this);

    m_Running.store(0, std::memory_order_release);
    Observe(kLinkraRunningCleared, *this);
    for (ThreadsafeLinearAllocator*& allocator : m_Allocators)
    {
        CORVA_DELETE(allocator, kMemLinkra);
        allocator = nullptr;
    }
    Observe(kLinkraAllocatorsDestroyed, *this);
    for (LinkraMessageStore*& store : m_Stores)
    {
        CORVA_DELETE(store, kMemLinkra);
        store = nullptr;
    }
    Observe(kLinkraStoresDestroyed, *this);
}
