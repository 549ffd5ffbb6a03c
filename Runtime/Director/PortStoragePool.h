#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Services/Threads/LockFreeStack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class Playable;

// One input or output port. On an input port playable is the source that
// feeds it, or null; on an output port the destination it feeds, null, or
// the graph-output marker.
struct PlayablePort
{
    float weight;
    Playable* playable;
};

// Stands in an output port that feeds a graph output instead of a playable;
// never dereferenced.
inline Playable* GraphOutputMarker()
{
    return reinterpret_cast<Playable*>(uintptr_t(2));
}
// A port that names a real playable: neither empty nor the marker.
inline bool IsPlayableDestination(const Playable* playable)
{
    return playable != nullptr && playable != GraphOutputMarker();
}

// The ports of one playable. Like handle nodes, a record may still be read
// by a racing pop after it left its stack: records are freed only by the
// pool's shutdown (or when released with no pool set up).
struct alignas(16) PortStorage
{
    explicit PortStorage(int32_t sizeClass_);

    LockFreeNode link;
    dynamic_array<PlayablePort> inputs;
    dynamic_array<PlayablePort> outputs;
    // 0 to 4: both arrays start with capacity 4 << sizeClass.
    int32_t sizeClass;
};

// The process-wide pool of port records, one free stack per size class, so
// that no record or array is freed while the game plays. Acquire and Release
// may run on any thread; Refill, Reset and Shutdown on the main thread.
class PortStoragePool
{
public:
    static constexpr int32_t kSizeClassCount = 5;
    static constexpr int32_t kLargestSizeClass = kSizeClassCount - 1;
    static constexpr size_t CapacityOfClass(int32_t sizeClass) { return size_t(4) << sizeClass; }

    constexpr PortStoragePool() = default;
    // The last shutdown, at process exit, finds nothing left once the
    // director runtime went away.
    ~PortStoragePool() { Shutdown(); }
    PortStoragePool(const PortStoragePool&) = delete;
    PortStoragePool& operator=(const PortStoragePool&) = delete;

    // A record of the class with both arrays empty; a new one, with a refill
    // requested, when the class has none free.
    PortStorage* Acquire(int32_t sizeClass);
    void Release(PortStorage* record);
    // Room for one more input: the contents moved into a record of the next
    // class, or, at the largest class, both arrays doubled in place. The
    // caller keeps the record returned.
    PortStorage* Grow(PortStorage* record);
    // Once a frame: tops up each exhausted class that a frame asked for.
    void Refill();
    void Reset();
    void Shutdown();

    float GetGrowthFactor() const { return m_GrowthFactor; }
    bool IsRefillRequested() const { return m_RefillRequested.load(std::memory_order_acquire) != 0; }
    int32_t GetAllocatedCount(int32_t sizeClass) const
    {
        return m_AllocatedCount[sizeClass].load(std::memory_order_acquire);
    }
    int32_t GetInUseCount(int32_t sizeClass) const { return m_InUseCount[sizeClass].load(std::memory_order_acquire); }
    bool HasFreeStacks() const { return m_FreeStacks[0] != nullptr; }

private:
    PortStorage* CreateRecord(int32_t sizeClass);
    void FreeRecord(PortStorage* record);

    float m_GrowthFactor = 1.0f;
    std::atomic<int32_t> m_RefillRequested{0};
    std::atomic<int32_t> m_AllocatedCount[kSizeClassCount] = {};
    std::atomic<int32_t> m_InUseCount[kSizeClassCount] = {};
    LockFreeStack* m_FreeStacks[kSizeClassCount] = {};
};

PortStoragePool& GetPortStoragePool();
