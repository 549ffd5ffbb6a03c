#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// The buffers that clips inside data files are served in to the media
// layer: 128 KiB each, reused last in, first out, and freed after a few idle
// seconds by a sweep that runs while the pool holds any.
class MediaLoaderBufferPool
{
public:
    static constexpr size_t kBufferSize = 131072;
    // Page-aligned (so 16-byte aligned as well): the kernel fills a file
    // read into a buffer that starts 16 bytes past a page boundary, where a
    // plain allocation of this size lands, at about a quarter of the speed.
    static constexpr size_t kBufferAlignment = 4096;

    // Starts the repeating sweep (first tick at once) and answers the way to
    // stop it; stopping from inside a tick stops the later ones.
    typedef std::function<std::function<void()>(std::function<void()> tick)> StartTimerFunction;

    // The process-wide pool sweeps on the media layer's low-priority queue
    // once a second.
    MediaLoaderBufferPool();
    explicit MediaLoaderBufferPool(StartTimerFunction startTimer);
    // Frees what the pool holds; lent buffers come back to no pool, so the
    // pool outlives every data object of its buffers.
    ~MediaLoaderBufferPool();
    MediaLoaderBufferPool(const MediaLoaderBufferPool&) = delete;
    MediaLoaderBufferPool& operator=(const MediaLoaderBufferPool&) = delete;

    // Null only when memory runs out.
    void* Acquire();
    void Release(void* buffer);
    // One timer tick.
    void Sweep();

    size_t GetCount();
    bool IsTimerRunning();
    // The idle ticks of the entry at index (front first), or -1.
    int32_t GetIdleCount(size_t index);

    // The pool of the running engine, from runtime initialisation to cleanup;
    // null outside.
    static MediaLoaderBufferPool* GetShared();

private:
    struct Entry
    {
        void* buffer;
        uint32_t idleCount;
    };

    std::mutex m_Mutex;
    std::deque<Entry> m_Entries;
    StartTimerFunction m_StartTimer;
    std::function<void()> m_StopTimer;
};
