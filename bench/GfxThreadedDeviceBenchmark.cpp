// The threaded device's two hot roads beside hand-written equivalents, with
// the ratios printed after the run:
// - the command ring: the client writes 1,000,000 small commands (an id and
//   three 32-bit values) that the render thread executes on a device that
//   does nothing, against a single-producer single-consumer ring of the same
//   size carrying the same bytes between two threads;
// - texture-ID lookups: 4,096 IDs found in the map as the device finds them
//   (no lock), against std::unordered_map; and what the map's read lock
//   alone would add per lookup.
// Run it on two processors (taskset -c 2,3): the ring needs both sides awake.
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "bench/BenchmarkSupport.h"
#include "bench/NullGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kCommands = 1000000;
constexpr uint32_t kRingSize = kGfxClientRingSize;
constexpr int kTextures = 4096;

GfxDevice* MakeNullDevice(int /*renderer*/)
{
    return CORVA_NEW(NullGfxDevice, kMemGfxDevice)();
}

void BM_ClientRing(benchmark::State& state)
{
    RegisterGfxDeviceFactory(kRendererMetal, &MakeNullDevice);
    GfxDevice* device = CreateGfxDeviceWithClient(kRendererMetal, kGfxCreateThreaded);
    if (device == nullptr)
    {
        state.SkipWithError("no threaded client");
        return;
    }
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; ++i)
            device->DrawNullGeometry(kPrimitiveTriangles, i, 1);
        // Returns once the render thread has executed everything before it.
        client.AcquireThreadOwnership();
        client.ReleaseThreadOwnership();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
    CORVA_DELETE(device, kMemGfxDevice);
    RegisterGfxDeviceFactory(kRendererMetal, nullptr);
    SetGfxThreadingMode(0);
}
BENCHMARK(BM_ClientRing)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain single-producer single-consumer ring: absolute byte positions,
// published in batches with release stores, both sides spinning with a
// yield when they must wait.
class HandRing
{
public:
    struct Record
    {
        uint32_t id;
        uint32_t values[3];
    };
    static constexpr uint32_t kBatch = 128;
    static constexpr uint32_t kStop = 1;

    HandRing() : m_Storage(static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemDefault, kRingSize, 64)))
    {
        m_Consumer = std::thread([this] { Consume(); });
    }
    ~HandRing()
    {
        Write(Record{kStop, {0, 0, 0}});
        Publish();
        m_Consumer.join();
        CORVA_FREE(kMemDefault, m_Storage);
    }

    void Write(const Record& record)
    {
        if (m_WritePosition + sizeof(Record) > m_WriteLimit)
        {
            Publish();
            while (m_WritePosition + sizeof(Record) > m_Released.load(std::memory_order_acquire) + kRingSize)
                std::this_thread::yield();
            m_WriteLimit = m_Released.load(std::memory_order_acquire) + kRingSize;
        }
        memcpy(m_Storage + (m_WritePosition & (kRingSize - 1)), &record, sizeof(Record));
        m_WritePosition += sizeof(Record);
    }
    void Publish() { m_Published.store(m_WritePosition, std::memory_order_release); }
    // Returns once the consumer has taken everything written.
    void Drain()
    {
        Publish();
        while (m_Consumed.load(std::memory_order_acquire) != m_WritePosition)
            std::this_thread::yield();
    }
    uint64_t Sum() const { return m_Sum.load(std::memory_order_relaxed); }

private:
    void Consume()
    {
        const uint8_t* const storage = m_Storage;
        uint64_t position = 0;
        uint64_t available = 0;
        uint64_t sum = 0;
        uint32_t count = 0;
        for (;;)
        {
            while (position + sizeof(Record) > available)
            {
                m_Released.store(position, std::memory_order_release);
                m_Consumed.store(position, std::memory_order_release);
                available = m_Published.load(std::memory_order_acquire);
                if (position + sizeof(Record) > available)
                    std::this_thread::yield();
            }
            Record record;
            memcpy(&record, storage + (position & (kRingSize - 1)), sizeof(Record));
            position += sizeof(Record);
            switch (record.id)
            {
            case kGfxCommandDrawNullGeometry:
                sum += record.values[0] + record.values[1] + record.values[2];
                break;
            case kStop:
                m_Sum.store(sum, std::memory_order_relaxed);
                return;
            }
            if (++count == kBatch)
            {
                m_Released.store(position, std::memory_order_release);
                count = 0;
            }
        }
    }

    uint8_t* const m_Storage;
    // The producer's own line.
    alignas(64) uint64_t m_WritePosition = 0;
    uint64_t m_WriteLimit = kRingSize;
    alignas(64) std::atomic<uint64_t> m_Published{0};
    alignas(64) std::atomic<uint64_t> m_Released{0};
    alignas(64) std::atomic<uint64_t> m_Consumed{0};
    std::atomic<uint64_t> m_Sum{0};
    std::thread m_Consumer;
};

void BM_HandWrittenRing(benchmark::State& state)
{
    HandRing ring;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; ++i)
        {
            ring.Write(HandRing::Record{kGfxCommandDrawNullGeometry, {uint32_t(kPrimitiveTriangles), uint32_t(i), 1}});
            if ((i & (HandRing::kBatch - 1)) == 0)
                ring.Publish();
        }
        ring.Drain();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
}
BENCHMARK(BM_HandWrittenRing)->Unit(benchmark::kMillisecond)->UseRealTime();

// The IDs in a fixed shuffled order, as draws bind them.
const std::vector<uint32_t>& LookupOrder()
{
    static const std::vector<uint32_t> order = []
    {
        std::vector<uint32_t> ids(kTextures);
        std::iota(ids.begin(), ids.end(), 1u);
        std::shuffle(ids.begin(), ids.end(), std::mt19937(1234));
        return ids;
    }();
    return order;
}

void* ObjectFor(uint32_t id)
{
    return reinterpret_cast<void*>(uintptr_t(0x100000) + uintptr_t(id) * 64);
}

void BM_TextureIdMapFind(benchmark::State& state)
{
    TextureIdMap::Initialize();
    for (uint32_t id = 1; id <= kTextures; ++id)
        TextureIdMap::Set(TextureID(id), ObjectFor(id));
    const std::vector<uint32_t>& order = LookupOrder();
    for (auto _ : state)
    {
        for (uint32_t id : order)
        {
            void* object = TextureIdMap::Find(TextureID(id));
            benchmark::DoNotOptimize(object);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTextures);
    TextureIdMap::Uninitialize();
}
BENCHMARK(BM_TextureIdMapFind);

// What the lock alone costs of a lookup.
void BM_TextureIdMapReadLockOnly(benchmark::State& state)
{
    const std::vector<uint32_t>& order = LookupOrder();
    for (auto _ : state)
    {
        for (uint32_t id : order)
        {
            TextureIdMap::ReadScope lock;
            benchmark::DoNotOptimize(id);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTextures);
}
BENCHMARK(BM_TextureIdMapReadLockOnly);

void BM_UnorderedMapFind(benchmark::State& state)
{
    std::unordered_map<uint32_t, void*> map;
    for (uint32_t id = 1; id <= kTextures; ++id)
        map.emplace(id, ObjectFor(id));
    const std::vector<uint32_t>& order = LookupOrder();
    for (auto _ : state)
    {
        for (uint32_t id : order)
        {
            auto found = map.find(id);
            void* object = found != map.end() ? found->second : nullptr;
            benchmark::DoNotOptimize(object);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTextures);
}
BENCHMARK(BM_UnorderedMapFind);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "ring: client / hand-written", "BM_ClientRing/real_time", "BM_HandWrittenRing/real_time");
    bench::PrintRatio(times, "texture IDs: map / unordered_map", "BM_TextureIdMapFind", "BM_UnorderedMapFind");
    bench::PrintRatio(times, "texture IDs: the lock alone / unordered_map", "BM_TextureIdMapReadLockOnly",
                      "BM_UnorderedMapFind");
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
