/*
 * Hands out short-lived memory from chunks, each a shared Metal buffer that the CPU writes
 * directly. AcquireChunk moves the current chunk to the back of m_Retired and takes the oldest one
 * again once its frame is complete. NewFrame turns recent use into a target count that steers both
 * reuse and trimming. When a pool is destroyed before its current chunk's frame is complete, that
 * chunk goes to a shared queue, which ReleaseRetiredChunks works through.
 */
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdio>

// Chunks are stamped with the first number and compared strictly with the second: a chunk of frame
// 7 can be reused once the completed value reads 8.
std::atomic<int32_t> gMetalFrameNumber{0};
std::atomic<int32_t> gMetalCompletedFrame{0};

namespace
{

// The time of a frame's first working NewFrame: every pool of the device
// (one a buffer) reads the clock once a frame between them.
double FrameStartTime(int32_t frame)
{
    // Differs from the initial frame number 0, so the first call on a thread reads the clock.
    thread_local int32_t t_Frame = -1;
    thread_local double t_Time = 0.0;
    if (t_Frame != frame)
    {
        t_Time = GetTimeSinceStartup();
        t_Frame = frame;
    }
    return t_Time;
}
typedef std::deque<MetalScratchChunk*, stl_allocator<MetalScratchChunk*, kMemGfxDevice>> ChunkQueue;

// Used only by the thread that drives the device. Never destroyed, so that
// chunks still in it at exit stay reachable.
ChunkQueue& DeferredChunks()
{
    static ChunkQueue* const s_Queue = CORVA_NEW(ChunkQueue, kMemGfxDevice)();
    return *s_Queue;
}

void DeleteChunk(MetalScratchChunk* chunk)
{
    CORVA_DELETE(chunk, kMemGfxDevice);
}

uint64_t NextPowerOfTwo(uint64_t size)
{
    // Gives 8192 for 5000, and 1 for 0 or 1. In 32 bits, a size above 2^31 would make the power
    // wrap to 0 and the loop would not end.
    uint64_t power = 1;
    while (power < size)
        power *= 2;
    return power;
}

std::atomic<bool> s_RefusedReported{false};

constexpr double kStatisticsWindowSeconds = 10.0;
constexpr int32_t kTrimInterval = 60;
constexpr int32_t kDeferredReleaseInterval = 10;
} // namespace

MetalScratchBuffer::MetalScratchBuffer(metal::MTLDevice* device, uint32_t id, uint32_t chunkSize, uint32_t maxChunks,
                                       uint32_t chunksKept)
    : m_Device(metal::StrongRef<metal::MTLDevice>::Retain(device)), m_Id(id), m_ChunkSize(chunkSize),
      m_MaxChunks(maxChunks), m_ChunksKept(chunksKept), m_WindowStart(GetTimeSinceStartup())
{
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    for (MetalScratchChunk* chunk : m_Retired)
        DeleteChunk(chunk);
    m_Retired.clear();
    if (m_Current != nullptr)
    {
        if (m_Current->frame < gMetalCompletedFrame.load(std::memory_order_relaxed))
            DeleteChunk(m_Current);
        else
            DeferredChunks().push_back(m_Current);
        m_Current = nullptr;
    }
}

void* MetalScratchBuffer::AllocateFromNewChunk(uint32_t size, MetalBufferSlice* slice, uint32_t alignment)
{
    if (!AcquireChunk(size))
        return nullptr;
    MetalScratchChunk* chunk = m_Current;
    const uint64_t offset = AlignedOffset(chunk->used, alignment);
    // The offset is 64-bit, so a large size cannot wrap past this test. It also catches a buffer
    // that came out shorter than asked.
    if (offset + size > chunk->capacity)
        return nullptr;
    if (slice != nullptr)
    {
        slice->buffer = chunk->buffer;
        slice->contents = chunk->contents;
        slice->offset = uint32_t(offset);
        slice->size = size;
        slice->frame = chunk->frame;
    }
    chunk->used = uint32_t(offset + size);
    return chunk->contents + offset;
}

bool MetalScratchBuffer::AcquireChunk(uint32_t size)
{
    // Its chunk would not fit in 32 bits.
    if (size > kMaxRequest && size > m_ChunkSize)
    {
        if (!s_RefusedReported.exchange(true))
            LogReportFormat(kLogModeError, 0, "Metal: a scratch request of %u bytes is above the largest chunk", size);
        return false;
    }
    if (m_Current != nullptr)
        m_Retired.push_back(m_Current);
    m_Current = nullptr;
    const size_t retired = m_Retired.size();
    const int32_t completed = gMetalCompletedFrame.load(std::memory_order_relaxed);

    MetalScratchChunk* chunk = nullptr;
    // Reuse waits until m_Target chunks are retired, unless there is no target yet: with a target
    // of 6 and 4 retired, a new chunk is made even if the oldest is free, as long as m_MaxChunks
    // allows. Testing the front is enough, because chunks are retired at the back.
    if ((m_Target == 0 || retired >= size_t(m_Target)) && retired > 0 && m_Retired.front()->frame < completed)
    {
        chunk = m_Retired.front();
        m_Retired.pop_front();
        chunk->used = 0;
        if (chunk->capacity < size)
            GiveNewBuffer(*chunk, size);
    }
    else if (retired < m_MaxChunks || retired == 0)
    {
        // An empty queue leads here whatever m_MaxChunks says, so the last branch can rely on a
        // front chunk.
        chunk = CORVA_NEW(MetalScratchChunk, kMemGfxDevice)();
        chunk->scratchId = m_Id;
        GiveNewBuffer(*chunk, size);
    }
    else
    {
        // Command buffers that still read the old buffer hold it themselves.
        chunk = m_Retired.front();
        m_Retired.pop_front();
        GiveNewBuffer(*chunk, size);
    }
    chunk->used = 0;
    chunk->frame = gMetalFrameNumber.load(std::memory_order_relaxed);
    m_Current = chunk;
    ++m_AcquisitionsThisFrame;
    return true;
}

void MetalScratchBuffer::GiveNewBuffer(MetalScratchChunk& chunk, uint32_t size)
{
    // With a chunk size of 65536, a request for 1000 bytes gets 65536 and one for 100000 gets
    // 131072.
    const uint64_t capacity = m_ChunkSize >= size ? m_ChunkSize : NextPowerOfTwo(size);
    chunk.buffer = metal::Send(m_Device.get(), &metal::MTLDevice::newBufferWithLength, capacity,
                               metal::MTLResourceStorageModeShared | metal::MTLResourceCPUCacheModeDefaultCache);
    ++m_LabelCounter;
    char label[48];
    std::snprintf(label, sizeof(label), "ScratchBuffer%d_%i", int(m_Id), int(m_LabelCounter));
    metal::Send(chunk.buffer, &metal::MTLBuffer::setLabel, metal::NSString::allocInitWithUTF8String(label).get());
    // Capacity and contents describe the previous buffer until they are read again, so they must
    // change together with it.
    chunk.capacity = uint32_t(metal::Send(chunk.buffer, &metal::MTLBuffer::length));
    chunk.contents = static_cast<uint8_t*>(metal::Send(chunk.buffer, &metal::MTLBuffer::contents));
}

void MetalScratchBuffer::NewFrame()
{
    const int32_t frame = gMetalFrameNumber.load(std::memory_order_relaxed);
    // Further calls in the same frame do nothing, so the trim counter counts frames and not calls.
    if (m_LastNewFrame == frame)
        return;
    m_LastNewFrame = frame;
    const double now = FrameStartTime(frame);
    // Only the counts restart; the average and the target hold until the next frame that acquired
    // a chunk.
    if (now - m_WindowStart >= kStatisticsWindowSeconds)
    {
        m_WindowStart = now;
        m_CountedFrames = 0;
        m_TotalAcquisitions = 0;
    }
    // Frames without acquisitions are left out, so idle time does not lower the average. Frames
    // with 2, 4 and 3 acquisitions give 9 / 3 = 3 and a target of 9.
    if (m_AcquisitionsThisFrame != 0)
    {
        ++m_CountedFrames;
        m_TotalAcquisitions += m_AcquisitionsThisFrame;
        m_AcquisitionsThisFrame = 0;
        m_AverageAcquisitions = m_TotalAcquisitions / m_CountedFrames;
        m_Target = int32_t(3 * m_AverageAcquisitions);
    }
    Trim();
}

void MetalScratchBuffer::Trim()
{
    if (++m_TrimFrameCounter < kTrimInterval)
        return;
    m_TrimFrameCounter = 0;
    AdaptiveMutexScope lock(m_Mutex);
    const int32_t completed = gMetalCompletedFrame.load(std::memory_order_relaxed);
    size_t reusable = 0;
    for (const MetalScratchChunk* chunk : m_Retired)
        reusable += chunk->frame < completed ? 1 : 0;
    if (reusable < 2)
        return;
    // About a third goes at a time, so the pool shrinks in steps: 10 reusable chunks release 3,
    // and 2 release 1. At least one reusable chunk is left.
    size_t release = (reusable - 1) / 3 > 1 ? (reusable - 1) / 3 : 1;
    for (auto it = m_Retired.begin(); it != m_Retired.end() && release > 0;)
    {
        const size_t count = m_Retired.size();
        // Read again on each turn because erasing shortens the queue. Trimming stops at
        // m_ChunksKept or the target, whichever is higher.
        if (count <= m_ChunksKept || (m_Target != 0 && count <= size_t(m_Target)))
            break;
        if ((*it)->frame < completed)
        {
            DeleteChunk(*it);
            it = m_Retired.erase(it);
            --release;
        }
        else
            ++it;
    }
}

void ReleaseRetiredChunks(bool force)
{
    ChunkQueue& queue = DeferredChunks();
    // Without force, work is done only on frame numbers divisible by 10. A forced call runs at
    // once and deletes every queued chunk, whatever its frame.
    if (!force && gMetalFrameNumber.load(std::memory_order_relaxed) % kDeferredReleaseInterval != 0)
        return;
    const int32_t completed = gMetalCompletedFrame.load(std::memory_order_relaxed);
    for (auto it = queue.begin(); it != queue.end();)
    {
        if (force || (*it)->frame < completed)
        {
            DeleteChunk(*it);
            it = queue.erase(it);
        }
        else
            ++it;
    }
}

size_t GetDeferredChunkCount()
{
    return DeferredChunks().size();
}
