#include "Runtime/GI/Enlighten/GIKitCommands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Appends its number to the list the worker keeps for the test (the list is
// read after a flush); used to see the order in which the worker runs.
struct GIOrderLog
{
    std::vector<int> seen;
};
class RecordOrderCommand : public Enlighten::Command
{
public:
    RecordOrderCommand(GIOrderLog* log, int number) : m_Log(log), m_Number(number) {}
    void Execute(Enlighten::UpdateManagerWorker*) const override { m_Log->seen.push_back(m_Number); }

private:
    GIOrderLog* m_Log;
    int m_Number;
};

// Holds the worker inside a command until released.
class HoldWorkerCommand : public Enlighten::Command
{
public:
    HoldWorkerCommand(std::atomic<int>* gate) : m_Gate(gate) {}
    void Execute(Enlighten::UpdateManagerWorker*) const override
    {
        m_Gate->store(1, std::memory_order_release);
        while (m_Gate->load(std::memory_order_acquire) != 2)
            std::this_thread::yield();
    }

private:
    std::atomic<int>* m_Gate;
};

class CountingKitMemory : public Geo::IGeoMemory
{
public:
    void* Allocate(size_t size, size_t alignment, const char* name) override
    {
        allocations.fetch_add(1);
        return m_Inner.Allocate(size, alignment, name);
    }
    void Free(void* p) override { m_Inner.Free(p); }
    std::atomic<int> allocations{0};

private:
    Geo::AnsiAllocator m_Inner;
};

const Geo::GeoGuid kSystemA{1, 10};
const Geo::GeoGuid kSystemB{2, 20};
const Geo::GeoGuid kProbeSet{3, 30};

TEST(GIKitCommands, SetParametersTakeEffectThroughEitherPath)
{
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "worker thread" : "inline");
        Enlighten::UpdateManagerWorker worker(threaded);
        EXPECT_EQ(worker.IsThreaded(), threaded);
        Enlighten::BaseSystem a(kSystemA), b(kSystemB);
        Enlighten::BaseProbeSet probes(kProbeSet);
        worker.AddSystem(&b);
        worker.AddSystem(&a);
        worker.AddProbeSet(&probes);

        const uint32_t albedo[4] = {1, 2, 3, 4};
        Enlighten::SystemAlbedoData data;
        data.albedo = albedo;
        EXPECT_TRUE(EnqueueSetSystemParameter(worker, kSystemA, &Enlighten::BaseSystem::SetEnvironmentId, {7, 7}));
        EXPECT_TRUE(EnqueueSetSystemAlbedoData(worker, kSystemB, &Enlighten::BaseSystem::SetAlbedoData, data));
        EXPECT_TRUE(EnqueueSetProbeSetParameter(worker, kProbeSet, &Enlighten::BaseProbeSet::SetEnvironmentId, {8, 8}));
        // An identifier the worker does not know (one word matching) changes nothing.
        EXPECT_TRUE(EnqueueSetSystemParameter(worker, {1, 11}, &Enlighten::BaseSystem::SetEnvironmentId, {9, 9}));
        if (!threaded)
        {
            // Inline: done before the call returned.
            EXPECT_EQ(a.GetEnvironmentId(), (Geo::GeoGuid{7, 7}));
        }
        worker.Flush();
        EXPECT_EQ(a.GetEnvironmentId(), (Geo::GeoGuid{7, 7}));
        EXPECT_EQ(b.GetEnvironmentId(), (Geo::GeoGuid{}));
        EXPECT_TRUE(b.IsAlbedoChanged());
        EXPECT_EQ(b.GetAlbedoData().albedo, albedo);
        EXPECT_EQ(b.GetAlbedoData().version, 1);
        EXPECT_FALSE(a.IsAlbedoChanged());
        EXPECT_EQ(probes.GetEnvironmentId(), (Geo::GeoGuid{8, 8}));
        EXPECT_EQ(worker.GetSignalCount(), threaded ? 4u : 0u);
    }
}

// A larger record (176 bytes in the ring, against 48) for rings whose
// padding falls at changing offsets; in a ring of 256 it is over half the
// ring, so that its padding and itself can overlap at the ring's start.
class RecordOrderWideCommand : public RecordOrderCommand
{
public:
    RecordOrderWideCommand(GIOrderLog* log, int number) : RecordOrderCommand(log, number) {}

private:
    uint64_t m_Payload[16] = {};
};

// Through the ring: commit order, one signal per command, the ring wrapping
// many times over: with padding before the end (64, 256, 4096), records
// ending exactly at the end (96) and records of two sizes.
TEST(GIKitCommands, RingRunsCommandsInCommitOrder)
{
    const struct
    {
        size_t capacity;
        bool mixed;
    } cases[] = {{64, false}, {96, false}, {256, false}, {4096, false}, {256, true}, {1000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.capacity << (c.mixed ? " mixed" : ""));
        Enlighten::UpdateManagerWorker worker(true, c.capacity);
        GIOrderLog log;
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(c.mixed && i % 3 == 1 ? Enlighten::EnqueueCommand(worker, RecordOrderWideCommand(&log, i))
                                              : Enlighten::EnqueueCommand(worker, RecordOrderCommand(&log, i)));
        worker.Flush();
        ASSERT_EQ(log.seen.size(), 2000u);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(log.seen[size_t(i)], i);
        EXPECT_EQ(worker.GetSignalCount(), 2000u);
        EXPECT_TRUE(worker.GetRing().IsEmpty());
    }
    // A record larger than the ring is refused, not written past it.
    Enlighten::UpdateManagerWorker small(true, 64);
    const float falloff[1] = {1};
    Enlighten::Spotlight spot{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, 1, 0.5f, 0.9f, falloff};
    EXPECT_FALSE(
        EnqueueCommand(small, Enlighten::UpdateLightCommandGeneric<Enlighten::Spotlight>(spot, {1, 1}, 0, 0, 0)));
    EXPECT_EQ(small.GetSignalCount(), 0u);
}

// Counts the commands the worker ran.
class CountRunCommand : public Enlighten::Command
{
public:
    explicit CountRunCommand(std::atomic<int>* ran) : m_Ran(ran) {}
    void Execute(Enlighten::UpdateManagerWorker*) const override { m_Ran->fetch_add(1, std::memory_order_release); }

private:
    std::atomic<int>* m_Ran;
};

// Each command alone, with the worker given time to go to sleep between
// them: every one must wake it without a flush (a lost wake-up hangs here).
TEST(GIKitCommands, EachCommandWakesASleepingWorker)
{
    std::atomic<int> ran{0};
    Enlighten::UpdateManagerWorker worker(true, 256);
    for (int round = 1; round <= 100; ++round)
    {
        ASSERT_TRUE(Enlighten::EnqueueCommand(worker, CountRunCommand(&ran)));
        while (ran.load(std::memory_order_acquire) != round)
            std::this_thread::yield();
        // Long enough for the worker's short wait awake to end.
        std::this_thread::sleep_for(std::chrono::microseconds(round % 4 == 0 ? 2000 : 200));
    }
    EXPECT_EQ(worker.GetSignalCount(), 100u);
}

TEST(GIKitCommands, RemovedTargetIsLeftAlone)
{
    Enlighten::UpdateManagerWorker worker(true);
    Enlighten::BaseSystem a(kSystemA);
    worker.AddSystem(&a);
    std::atomic<int> gate{0};
    ASSERT_TRUE(Enlighten::EnqueueCommand(worker, HoldWorkerCommand(&gate)));
    ASSERT_TRUE(EnqueueSetSystemParameter(worker, kSystemA, &Enlighten::BaseSystem::SetEnvironmentId, {5, 5}));
    while (gate.load(std::memory_order_acquire) != 1)
        std::this_thread::yield();
    // The worker is inside the first command; the system goes before it
    // reaches the second.
    worker.RemoveSystem(kSystemA);
    gate.store(2, std::memory_order_release);
    worker.Flush();
    EXPECT_EQ(a.GetEnvironmentId(), (Geo::GeoGuid{}));
}

TEST(GIKitCommands, LaterLightCommandWins)
{
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "worker thread" : "inline");
        Enlighten::UpdateManagerWorker worker(threaded);
        const float falloff[4] = {1, 0.5f, 0.25f, 0};
        Enlighten::PointLight first{{1, 0, 0, 1}, {0, 0, 0, 1}, 5, falloff};
        Enlighten::PointLight second{{0, 1, 0, 1}, {1, 2, 3, 1}, 7, falloff};
        Enlighten::Spotlight spot{{0, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, 3, 0.5f, 0.9f, falloff};
        Enlighten::DirectionalLight sun{{1, 1, 1, 1}, {0, -1, 0, 0}};
        const Geo::GeoGuid lamp{40, 1}, cone{41, 1}, sky{42, 1};
        EnqueueCommand(worker, Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(first, lamp, 1, 2, 3));
        EnqueueCommand(worker, Enlighten::UpdateLightCommandGeneric<Enlighten::Spotlight>(spot, cone, 0, 0, 0));
        EnqueueCommand(worker, Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(second, lamp, 4, 5, 6));
        EnqueueCommand(worker, Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>(sun, sky, 0, 0, 9));
        // The records on the caller's stack may change once queued.
        first.radius = -1;
        second.radius = -1;
        worker.Flush();
        const Enlighten::StoredLight* point = worker.FindLight(lamp);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->type, Enlighten::kLightTypePoint);
        EXPECT_EQ(point->point.radius, 7.0f);
        EXPECT_EQ(point->point.position[2], 3.0f);
        EXPECT_EQ(point->point.falloffTable, falloff);
        EXPECT_EQ(point->fields[0], 4u);
        ASSERT_NE(worker.FindLight(cone), nullptr);
        EXPECT_EQ(worker.FindLight(cone)->spot.cosInnerAngle, 0.9f);
        ASSERT_NE(worker.FindLight(sky), nullptr);
        EXPECT_EQ(worker.FindLight(sky)->type, Enlighten::kLightTypeDirectional);
        EXPECT_EQ(worker.FindLight(sky)->fields[2], 9u);

        int buffer = 0;
        EnqueueCommand(worker, Enlighten::WorkerFunctionParameterCommand<Enlighten::CopyInputLightingBufferInfo>(
                                   &Enlighten::UpdateManagerWorker::CopyInputLightingBuffer, {kSystemA, &buffer}));
        worker.Flush();
        EXPECT_EQ(worker.GetLastCopyRequest().system, kSystemA);
        EXPECT_EQ(worker.GetLastCopyRequest().output, &buffer);
    }
}

// The ring is the only memory: queuing takes none.
TEST(GIKitCommands, QueuingAllocatesNothing)
{
    CountingKitMemory memory;
    Geo::SetMemoryAllocator(&memory);
    {
        Enlighten::UpdateManagerWorker worker(true, 1024);
        Enlighten::BaseSystem a(kSystemA);
        worker.AddSystem(&a);
        const int before = memory.allocations.load();
        const float falloff[1] = {1};
        for (int i = 0; i < 500; ++i)
        {
            EnqueueSetSystemParameter(worker, kSystemA, &Enlighten::BaseSystem::SetEnvironmentId,
                                      {uint64_t(i), uint64_t(i)});
            EnqueueCommand(worker, Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(
                                       {{1, 1, 1, 1}, {0, 0, 0, 1}, float(i), falloff}, {50, 1}, 0, 0, 0));
        }
        worker.Flush();
        EXPECT_EQ(memory.allocations.load(), before);
        EXPECT_EQ(a.GetEnvironmentId(), (Geo::GeoGuid{499, 499}));
    }
    Geo::SetMemoryAllocator(nullptr);
}
} // namespace
