/*
 * Hands out short-lived vertex and index memory for geometry written anew each frame, and draws
 * it. A caller gets a chunk, writes through the handle's pointers, releases it with the counts it
 * really used and then draws it by handle within the same frame. The handle's index finds the
 * chunk's record, and its frame tag tells whether that record is still its own; the main and
 * render thread sides number their chunks separately. GenericDynamicVBO places chunks in device
 * buffers that it keeps and reuses from frame to frame. Quads that the device cannot draw become
 * triangles on release.
 */
#include "Runtime/Graphics/DynamicVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceGlobals.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Services/Threads/Thread.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <new>

namespace
{
constexpr uint32_t kNoChunk = 0xFFFFFFFFu;
// Both the frame stored in a tag and the frame it is compared with are cut to these 31 bits, so
// the comparison still works once the counter has passed 0x7FFFFFFF.
constexpr uint32_t kFrameBits = 0x7FFFFFFFu;
// Ranges converted without a heap allocation.
constexpr int kStackRanges = 62;
constexpr int kNoBuffer = -1;

// Atomic: geometry jobs on worker threads test handles while the owning
// thread hands them out.
constinit std::atomic<uint32_t> s_MainThreadChunkCounter{0};
constinit std::atomic<uint32_t> s_MainThreadFrame{0};
// This pair is reset and set by DynamicVBO::NewFrame, the main thread's pair by
// AdvanceDynamicVBOMainThreadFrame.
constinit std::atomic<uint32_t> s_RenderThreadChunkCounter{0};
constinit std::atomic<uint32_t> s_RenderThreadFrame{0};

// Relaxed order is enough for the number itself, but it does not make chunk records written by one
// thread visible to another.
uint32_t CurrentFrame(bool renderThread)
{
    return (renderThread ? s_RenderThreadFrame : s_MainThreadFrame).load(std::memory_order_relaxed);
}

// Runs before a chunk is handed out or drawn, and does nothing while there is no real device.
void FinishPendingDeviceWork()
{
    // Twice a chunk: the real device read inline, not through a call.
    if (GfxDevice* device = gfxdeviceglobals::RealDevice())
        device->FinishPendingDynamicGeometry();
}

// GetChunk and ReleaseChunk both ask this and must get the same answer for a chunk: the first
// decides where the caller's indices go, the second whether they are converted from there.
bool EmulatesQuads(int32_t topology)
{
    return topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads;
}

inline DynamicVBOChunkHandle MakeChunkHandle(bool renderThreadSide)
{
    std::atomic<uint32_t>& counter = renderThreadSide ? s_RenderThreadChunkCounter : s_MainThreadChunkCounter;
    DynamicVBOChunkHandle handle;
    // fetch_add returns the value before the addition, so the first chunk of a frame is number 0
    // and threads asking at the same time get different numbers.
    handle.chunkIndex = counter.fetch_add(1, std::memory_order_relaxed);
    handle.frameTag =
        (CurrentFrame(renderThreadSide) & kFrameBits) | (renderThreadSide ? kDynamicVBORenderThreadTag : 0u);
    return handle;
}

// A handle tagged in frame 7 stops being current as soon as its side's frame becomes 8. The side
// is compared as well, because both sides count from 0 and can reach the same frame and chunk
// numbers.
inline bool HandleIsCurrent(const DynamicVBOChunkHandle& handle, bool renderThreadSide)
{
    if (handle.chunkIndex == kNoChunk)
        return false;
    const bool renderThread = (handle.frameTag & kDynamicVBORenderThreadTag) != 0;
    return renderThread == renderThreadSide &&
           (handle.frameTag & kFrameBits) == (CurrentFrame(renderThread) & kFrameBits);
}
} // namespace

// Returns the frame that has just ended: with the counter at 7 it returns 7 and leaves 8. NewFrame
// called with that 7 brings the render thread side to 8 too. The reset and the increment are two
// separate atomic steps, so main-thread-side chunks must not be requested while this runs.
uint32_t AdvanceDynamicVBOMainThreadFrame()
{
    s_MainThreadChunkCounter.store(0, std::memory_order_relaxed);
    return s_MainThreadFrame.fetch_add(1, std::memory_order_relaxed);
}

uint32_t GetDynamicVBOMainThreadFrame()
{
    return s_MainThreadFrame.load(std::memory_order_relaxed);
}

uint32_t GetDynamicVBORenderThreadFrame()
{
    return s_RenderThreadFrame.load(std::memory_order_relaxed);
}

// --- DynamicVBO ----------------------------------------------------------------------------

DynamicVBO::DynamicVBO() : DynamicVBO(!CurrentThreadIsMainThread()) {}

// The side given here decides which counter and frame this object's handles use. The default
// constructor derives it from the creating thread, and every thread other than the main one counts
// as the render thread side.
DynamicVBO::DynamicVBO(bool renderThreadSide)
    : m_QuadIndices(kMemTempAlloc), m_ChunkActive(false), m_IsRenderThread(renderThreadSide)
{
}

DynamicVBO::~DynamicVBO() {}

bool DynamicVBO::IsHandleValid(const DynamicVBOChunkHandle& handle) const
{
    return HandleIsCurrent(handle, m_IsRenderThread);
}

// Takes a number without adding a record; the record comes when GetChunk is called with the
// handle.
DynamicVBOChunkHandle DynamicVBO::NewChunkHandle() const
{
    return MakeChunkHandle(m_IsRenderThread);
}

// The chunk operations are written once over the implementation's type: the
// base's virtual ones pass themselves, a final implementation passes its own
// type, so that its record lookups and memory calls are direct and inline.
template <class Impl>
inline bool DynamicVBO::GetChunkWith(Impl& impl, uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                     GfxPrimitiveType topology, DynamicVBOChunkHandle& handle)
{
    FinishPendingDeviceWork();
    // A handle that is still current keeps its number, so one from NewChunkHandle is used as it
    // is. A stale or empty one is given a new number.
    if (!HandleIsCurrent(handle, m_IsRenderThread))
        handle = MakeChunkHandle(m_IsRenderThread);
    // Cleared first, so that a refused request cannot leave pointers into an earlier chunk's
    // memory.
    handle.vertexPtr = nullptr;
    handle.indexPtr = nullptr;
    ReleaseQuadIndices();
    DynamicVBOChunk* chunk = impl.GetChunkRecord(handle, true);
    // The flag has to be cleared on this path as well, or the following ReleaseChunk would act on
    // the state left by the previous chunk.
    if (chunk == nullptr)
    {
        m_ChunkActive = false;
        return false;
    }
    chunk->hasIndices = indexCount != 0;
    chunk->stride = stride;
    chunk->vertexCount = vertexCount;
    chunk->indexCount = indexCount;
    chunk->topology = topology;
    chunk->firstVertex = 0;
    // A record is reused by chunk index: it must not keep another chunk's buffers.
    chunk->vertexBuffer = nullptr;
    chunk->indexBuffer = nullptr;

    // The products are taken in 64 bits so that a huge request is refused below instead of
    // wrapping: 200,000,000 vertices of 36 bytes are 7,200,000,000 bytes, more than 32 bits hold.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    uint64_t indexBytes = 0;
    // Quads the device cannot draw keep the caller's indices here until the
    // release turns them into triangles.
    if (EmulatesQuads(topology))
    {
        m_QuadIndices.resize(indexCount, true);
        // Quads without indices get a null pointer here, and ConvertQuads numbers their vertices
        // itself.
        handle.indexPtr = indexCount != 0 ? m_QuadIndices.data() : nullptr;
    }
    else
        indexBytes = uint64_t(indexCount) * 2;

    // A request for no vertices or no indices succeeds and leaves that pointer null, so callers
    // must go by the return value and not by the pointers.
    bool ok = vertexBytes <= UINT32_MAX && indexBytes <= UINT32_MAX;
    if (ok && vertexBytes != 0)
    {
        handle.vertexPtr = impl.VertexMemoryOf(static_cast<uint32_t>(vertexBytes), handle, *chunk);
        ok = handle.vertexPtr != nullptr;
    }
    if (ok && indexBytes != 0)
    {
        handle.indexPtr = impl.IndexMemoryOf(static_cast<uint32_t>(indexBytes), handle, *chunk);
        ok = handle.indexPtr != nullptr;
    }
    // The vertex write may already have begun when the index request fails. Committing zero counts
    // ends that write without using up any bytes, and the zero vertex count makes DrawChunk skip
    // the record.
    if (!ok)
    {
        chunk->vertexCount = 0;
        chunk->indexCount = 0;
        impl.CommitChunkOf(handle, *chunk, 0, 0);
        handle.vertexPtr = nullptr;
        handle.indexPtr = nullptr;
        ReleaseQuadIndices();
    }
    // One flag covers the whole object, so a chunk has to be released before the next one is asked
    // for.
    m_ChunkActive = ok;
    return ok;
}

bool DynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                          DynamicVBOChunkHandle& handle)
{
    return GetChunkWith(*this, stride, vertexCount, indexCount, topology, handle);
}

template <class Impl>
inline void DynamicVBO::ReleaseChunkWith(Impl& impl, DynamicVBOChunkHandle& handle, uint32_t vertexCount,
                                         uint32_t indexCount)
{
    // A refused chunk was committed empty when it was refused.
    if (!m_ChunkActive)
        return;
    // A release does not add records; an unknown handle is ignored.
    DynamicVBOChunk* chunk = impl.GetChunkRecord(handle, false);
    if (chunk == nullptr)
        return;
    // More than was reserved would run past the chunk's memory.
    chunk->vertexCount = std::min(vertexCount, chunk->vertexCount);
    chunk->indexCount = std::min(indexCount, chunk->indexCount);
    // Must come before the commit: the conversion takes index memory and sets the index count, and
    // the commit needs both to end the write and move the offset. The caller's indices are read
    // during the conversion, so they are let go only after it.
    if (EmulatesQuads(chunk->topology))
        ConvertQuads(handle, *chunk);
    ReleaseQuadIndices();
    impl.CommitChunkOf(handle, *chunk, chunk->vertexCount, chunk->indexCount);
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    ReleaseChunkWith(*this, handle, vertexCount, indexCount);
}

// Rewrites each quad a, b, c, d as the triangles a, b, c and a, c, d, so four indices or vertices
// become six indices. Afterwards the chunk is an indexed triangle chunk, whether or not it had
// indices before.
void DynamicVBO::ConvertQuads(const DynamicVBOChunkHandle& handle, DynamicVBOChunk& chunk)
{
    const uint32_t n = chunk.hasIndices ? chunk.indexCount : chunk.vertexCount;
    // The chunk keeps its quad topology here, which does no harm: DrawChunk skips it because the
    // count it checks is zero.
    if (n == 0)
        return;
    // A trailing group of fewer than four is dropped; fewer than four in all
    // leave no indices, and the chunk draws nothing.
    uint64_t quads = n / 4;
    uint16_t* out = nullptr;
    if (quads != 0)
    {
        // Six indices of two bytes are 12 bytes a quad: 10 vertices give 2 quads and 24 bytes, and
        // the last two vertices are left out. If the memory is refused, the chunk ends with an
        // index count of zero and is not drawn.
        out = quads * 12 <= UINT32_MAX ? static_cast<uint16_t*>(GetIndexMemory(uint32_t(quads * 12), handle)) : nullptr;
        if (out == nullptr)
            quads = 0;
    }
    for (uint64_t q = 0; q < quads; ++q)
    {
        uint16_t a, b, c, d;
        if (chunk.hasIndices)
        {
            a = m_QuadIndices[4 * q];
            b = m_QuadIndices[4 * q + 1];
            c = m_QuadIndices[4 * q + 2];
            d = m_QuadIndices[4 * q + 3];
        }
        else
        {
            // Indices are 16 bits wide, so vertex numbers reach up to 65535, the last vertex of
            // quad 16383.
            a = static_cast<uint16_t>(4 * q);
            b = static_cast<uint16_t>(4 * q + 1);
            c = static_cast<uint16_t>(4 * q + 2);
            d = static_cast<uint16_t>(4 * q + 3);
        }
        uint16_t* triangles = out + 6 * q;
        // The two triangles share the edge from a to c and keep the quad's winding: 8, 9, 10, 11
        // becomes 8, 9, 10 and 8, 10, 11.
        triangles[0] = a;
        triangles[1] = b;
        triangles[2] = c;
        triangles[3] = a;
        triangles[4] = c;
        triangles[5] = d;
    }
    chunk.indexCount = static_cast<uint32_t>(quads * 6);
    chunk.topology = kPrimitiveTriangles;
    // Set even for quads that came without indices, since the draw picks the index buffer by this
    // flag.
    chunk.hasIndices = true;
}

namespace
{
// The caller's ranges as device ranges of a chunk (not yet moved to where the
// chunk lies in its buffers).
void ConvertRanges(const DynamicVBOChunk& chunk, const DynamicVBORange* ranges, int rangeCount,
                   DrawBuffersRange* converted)
{
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange range;
        range.topology = chunk.topology;
        range.vertexCount = ranges[i].vertexCount;
        // With indices, the range's first vertex is a base added to each index; without them it is
        // where reading starts. Only one of the two fields is set per range, and
        // DrawChunkBuffersOf relies on that when it adds them up.
        if (chunk.hasIndices)
        {
            range.firstIndexByte = ranges[i].firstIndexByte;
            range.indexCount = ranges[i].indexCount;
            range.baseVertex = ranges[i].firstVertex;
        }
        else
            range.firstVertex = ranges[i].firstVertex;
        // The target may be raw stack storage with no object in it yet, so the range is
        // constructed in place instead of assigned.
        new (&converted[i]) DrawBuffersRange(range);
    }
}
} // namespace

template <class Impl>
inline void DynamicVBO::DrawChunkWith(Impl& impl, const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                      uint32_t availableChannels, VertexDeclaration* declaration,
                                      const DynamicVBORange* ranges, int rangeCount)
{
    FinishPendingDeviceWork();
    // A handle of another frame names a record that another chunk may hold now.
    if (!HandleIsCurrent(handle, m_IsRenderThread))
        return;
    const DynamicVBOChunk* chunk = impl.GetChunkRecord(handle, false);
    // This also catches refused chunks, which were committed with zero vertices, and quads whose
    // conversion gave no indices.
    if (chunk == nullptr || chunk->vertexCount == 0 || (chunk->hasIndices && chunk->indexCount == 0))
        return;

    // A missing or empty range list means the whole chunk, not that nothing is drawn.
    if (ranges == nullptr || rangeCount <= 0)
    {
        // One range over the whole chunk.
        DrawBuffersRange whole;
        whole.topology = chunk->topology;
        // Starts are left unset because they count from the chunk's own beginning;
        // DrawChunkBuffersOf adds the chunk's place in its buffers.
        whole.vertexCount = chunk->vertexCount;
        if (chunk->hasIndices)
            whole.indexCount = chunk->indexCount;
        impl.DrawChunkBuffersOf(handle, *chunk, requestedChannels, availableChannels, declaration, &whole, 1,
                                chunk->stride);
        return;
    }
    DrawRanges(handle, *chunk, requestedChannels, availableChannels, declaration, ranges, rangeCount);
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                           VertexDeclaration* declaration, const DynamicVBORange* ranges, int rangeCount)
{
    DrawChunkWith(*this, handle, requestedChannels, availableChannels, declaration, ranges, rangeCount);
}

void DynamicVBO::DrawRanges(const DynamicVBOChunkHandle& handle, const DynamicVBOChunk& chunk,
                            uint32_t requestedChannels, uint32_t availableChannels, VertexDeclaration* declaration,
                            const DynamicVBORange* ranges, int rangeCount)
{
    // Up to 62 ranges are converted on the stack; the 63rd sends the draw through a temporary
    // array.
    if (rangeCount > kStackRanges)
    {
        DrawManyRanges(handle, chunk, requestedChannels, availableChannels, declaration, ranges, rangeCount);
        return;
    }
    // Left unconstructed: each draw fills only the ranges it has.
    alignas(DrawBuffersRange) unsigned char onStack[kStackRanges * sizeof(DrawBuffersRange)];
    DrawBuffersRange* converted = reinterpret_cast<DrawBuffersRange*>(onStack);
    ConvertRanges(chunk, ranges, rangeCount, converted);
    // One vertex stream serves the whole call, so the first range's stride applies to all of them.
    // DrawChunkWith has made sure that there is a first range.
    DrawChunkBuffers(handle, requestedChannels, availableChannels, declaration, converted, rangeCount,
                     ranges[0].stride);
}

void DynamicVBO::DrawManyRanges(const DynamicVBOChunkHandle& handle, const DynamicVBOChunk& chunk,
                                uint32_t requestedChannels, uint32_t availableChannels, VertexDeclaration* declaration,
                                const DynamicVBORange* ranges, int rangeCount)
{
    dynamic_array<DrawBuffersRange> converted(kMemTempAlloc);
    converted.resize(static_cast<size_t>(rangeCount));
    ConvertRanges(chunk, ranges, rangeCount, converted.data());
    DrawChunkBuffers(handle, requestedChannels, availableChannels, declaration, converted.data(), rangeCount,
                     ranges[0].stride);
}

// Takes the number of the frame that has ended and moves the render thread side to the next: 7
// stores 8, which makes handles tagged 7 stale. The main thread's counters are not touched.
void DynamicVBO::NewFrame(uint32_t frameNumber)
{
    s_RenderThreadChunkCounter.store(0, std::memory_order_relaxed);
    s_RenderThreadFrame.store(frameNumber + 1, std::memory_order_relaxed);
}

// --- GenericDynamicVBO ---------------------------------------------------------------------

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int mode, uint32_t minVertexBufferSize,
                                     uint32_t minIndexBufferSize)
    : m_Device(device), m_Mode(mode), m_VertexBuffers(kMemDefault), m_IndexBuffers(kMemDefault), m_VertexWriteOffset(0),
      m_IndexWriteOffset(0), m_CurrentVertexBuffer(kNoBuffer), m_CurrentIndexBuffer(kNoBuffer),
      m_MinVertexBufferSize(minVertexBufferSize), m_MinIndexBufferSize(minIndexBufferSize)
{
    // Only list space is set aside here; the first device buffer is created when a chunk first
    // asks for memory.
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
    for (dynamic_array<DynamicVBOChunk>& records : m_Records)
    {
        records.set_memory_label(kMemRenderer);
        // This room lets GetChunkRecord append the first 64 records of a list without growing it.
        records.reserve(64);
    }
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    // The device must outlive this object. Slots can be null, because ReplaceBuffer pads the lists
    // and stores the result of a failed creation.
    for (dynamic_array<GfxBuffer*>* list : {&m_VertexBuffers, &m_IndexBuffers})
        for (GfxBuffer* buffer : *list)
            if (buffer != nullptr)
                m_Device.DeleteBuffer(buffer);
}

// Inline into the chunk operations of this type; the vtable keeps a copy.
[[gnu::always_inline]] inline DynamicVBOChunk* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle,
                                                                                 bool grow)
{
    // The returned pointer holds only until the list grows, since growing can move the records.
    dynamic_array<DynamicVBOChunk>& records = RecordsOf(handle);
    if (handle.chunkIndex < records.size())
        return &records[handle.chunkIndex];
    if (!grow || handle.chunkIndex == kNoChunk)
        return nullptr;
    // Chunks are numbered in order: the next record, with room, is the usual case.
    if (handle.chunkIndex == records.size() && records.size() < records.capacity())
        return &records.push_back();
    return AddRecord(records, handle.chunkIndex);
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                                 DynamicVBOChunkHandle& handle)
{
    return GetChunkWith(*this, stride, vertexCount, indexCount, topology, handle);
}

void GenericDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    ReleaseChunkWith(*this, handle, vertexCount, indexCount);
}

void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                  uint32_t availableChannels, VertexDeclaration* declaration,
                                  const DynamicVBORange* ranges, int rangeCount)
{
    DrawChunkWith(*this, handle, requestedChannels, availableChannels, declaration, ranges, rangeCount);
}

DynamicVBOChunk* GenericDynamicVBO::AddRecord(dynamic_array<DynamicVBOChunk>& records, uint32_t chunkIndex)
{
    // Chunks are numbered in order: the next record is the usual case.
    if (chunkIndex == records.size())
        return &records.push_back();
    // The counters are shared by all objects of a side, so the numbers seen by this one can have
    // gaps. Number 5 with two records in the list makes six, and the skipped ones hold default
    // records.
    records.resize(size_t(chunkIndex) + 1, DynamicVBOChunk());
    return &records[chunkIndex];
}

void GenericDynamicVBO::NewFrame(uint32_t frameNumber)
{
    DynamicVBO::NewFrame(frameNumber);
    // Clears the list with the parity of the ended frame, so 7 clears list 1 and leaves list 0 as
    // it is.
    m_Records[frameNumber & 1].clear();
    m_Records[2].clear();
    // Mode 2 starts again at the first buffer's start; mode 1 moves on before
    // each chunk, so it starts one before the first buffer to use it again.
    const int restart = m_Mode == 2 ? 0 : kNoBuffer;
    // A list that has had no buffer yet must stay at kNoBuffer. Index 0 would make mode 2 look at
    // a missing buffer, find no capacity and move on to slot 1, leaving slot 0 empty. The buffers
    // themselves are kept for the new frame.
    if (m_CurrentVertexBuffer != kNoBuffer)
        m_CurrentVertexBuffer = restart;
    if (m_CurrentIndexBuffer != kNoBuffer)
        m_CurrentIndexBuffer = restart;
    m_VertexWriteOffset = 0;
    m_IndexWriteOffset = 0;
}

// Finds room for one chunk and begins the device write. Mode 2 packs chunks one after another into
// the current buffer while they fit; the other modes take the next buffer for each chunk. On
// return the write offset is the chunk's start, which CommitChunkOf reads.
template <bool kVertices>
[[gnu::always_inline]] inline void* GenericDynamicVBO::TakeMemory(uint32_t bytes, DynamicVBOChunk& chunk)
{
    const dynamic_array<GfxBuffer*>& buffers = kVertices ? m_VertexBuffers : m_IndexBuffers;
    int& current = kVertices ? m_CurrentVertexBuffer : m_CurrentIndexBuffer;
    uint32_t& offset = kVertices ? m_VertexWriteOffset : m_IndexWriteOffset;
    const uint32_t minimum = kVertices ? m_MinVertexBufferSize : m_MinIndexBufferSize;
    // Set when the current buffer already passes the size check below.
    GfxBuffer* buffer = nullptr;
    // The chunk's first vertex in its buffer: the quotient of the rounding.
    uint32_t firstVertex = 0;
    if (m_Mode != 2 || current == kNoBuffer)
    {
        ++current;
        offset = 0;
    }
    else
    {
        // Index memory too starts on a multiple of the vertex stride.
        uint64_t start = offset;
        if (chunk.stride != 0)
        {
            // Rounds the start up to a whole vertex: offset 100 with stride 36 is 28 past vertex
            // 2, so the chunk starts at byte 108 as vertex 3.
            firstVertex = offset / chunk.stride;
            const uint32_t past = offset % chunk.stride;
            if (past != 0)
            {
                start += chunk.stride - past;
                ++firstVertex;
            }
        }
        GfxBuffer* held = size_t(current) < buffers.size() ? buffers[current] : nullptr;
        // An empty slot counts as capacity 0, so the check below moves past it.
        const uint64_t capacity = held != nullptr ? held->GetDesc().size : 0;
        // A chunk that would end exactly at the buffer's end also moves on: 1000 + 24 in a buffer
        // of 1024 goes to the next one. The sum is 64 bits wide and cannot wrap.
        if (start + bytes >= capacity)
        {
            ++current;
            start = 0;
            firstVertex = 0;
        }
        // A power-of-two buffer holds the request's power-of-two size when it
        // holds the request and the minimum; it does hold the request here
        // (so it is not empty, and the bit test below is a power-of-two test).
        else if ((capacity & (capacity - 1)) == 0 && capacity >= minimum)
            buffer = held;
        offset = static_cast<uint32_t>(start);
    }

    if (buffer == nullptr)
    {
        uint64_t size = std::max(bytes, minimum);
        // Mode 1 asks for the exact size, the others for a power of two: 5000 bytes become 8192
        // when the minimum is no larger. The rounding is done in 64 bits because the next power of
        // two may not fit in 32.
        if (m_Mode != 1)
            size = std::bit_ceil(size);
        buffer = size_t(current) < buffers.size() ? buffers[current] : nullptr;
        // Mode 1 replaces a buffer of any other size, even a larger one; the other modes keep one
        // that is large enough.
        if (buffer == nullptr || (m_Mode == 1 ? buffer->GetDesc().size != size : buffer->GetDesc().size < size))
        {
            buffer = ReplaceBuffer(kVertices, size);
            // The size is checked again on the buffer that was really made, and a smaller one
            // refuses the chunk.
            if (buffer == nullptr || buffer->GetDesc().size < bytes)
                return nullptr;
        }
    }
    void* memory = m_Device.BeginBufferWrite(buffer, offset, bytes);
    // The record gets its buffer only once the write has begun, so the commit ends just those
    // writes that were started.
    if (memory != nullptr)
    {
        if constexpr (kVertices)
        {
            chunk.vertexBuffer = buffer;
            chunk.firstVertex = firstVertex;
        }
        else
            chunk.indexBuffer = buffer;
    }
    return memory;
}

void* GenericDynamicVBO::GetVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* chunk = FindRecord(handle);
    return chunk != nullptr ? TakeMemory<true>(bytes, *chunk) : nullptr;
}

// ConvertQuads comes here during the release, while the chunk's vertex write is still open. Taking
// index memory changes only the index buffer and offset.
void* GenericDynamicVBO::GetIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* chunk = FindRecord(handle);
    return chunk != nullptr ? TakeMemory<false>(bytes, *chunk) : nullptr;
}

GfxBuffer* GenericDynamicVBO::ReplaceBuffer(bool vertices, uint64_t size)
{
    dynamic_array<GfxBuffer*>& buffers = vertices ? m_VertexBuffers : m_IndexBuffers;
    const size_t index = static_cast<size_t>(vertices ? m_CurrentVertexBuffer : m_CurrentIndexBuffer);
    // Pads with null so that the current index exists as a slot: with one buffer and index 3,
    // slots 1 and 2 become null and the new buffer is appended as slot 3.
    while (buffers.size() < index)
        buffers.push_back(nullptr);
    if (index < buffers.size() && buffers[index] != nullptr)
    {
        m_Device.DeleteBuffer(buffers[index]);
        buffers[index] = nullptr;
    }
    GfxBufferDescription desc;
    desc.size = size;
    desc.target = vertices ? kGfxBufferTargetVertex : kGfxBufferTargetIndex;
    // The mode is also passed to the device as the buffer's usage.
    desc.usage = static_cast<uint32_t>(m_Mode);
    desc.extraA = 1;
    desc.extraB = 0;
    // Index buffers are made by this call too; the target in the description tells them apart.
    GfxBuffer* buffer = m_Device.CreateVertexBuffer(desc, nullptr, 0);
    // A failed creation stores null, which TakeMemory sees as an empty slot and tries to fill when
    // it next comes to it.
    if (index < buffers.size())
        buffers[index] = buffer;
    else
        buffers.push_back(buffer);
    return buffer;
}

// Inline into the chunk operations of this type.
[[gnu::always_inline]] inline void GenericDynamicVBO::CommitChunkOf(const DynamicVBOChunkHandle&,
                                                                    DynamicVBOChunk& chunk, uint32_t vertexCount,
                                                                    uint32_t indexCount)
{
    // The offsets still hold the chunk's start, so they are recorded before they move on. They
    // advance by the bytes really used, which gives the unused part of the reservation to the next
    // chunk: a start of 108 with 4 vertices of 36 bytes leaves 252. For the same reason, a second
    // chunk taken before this commit would be given the same place in mode 2.
    chunk.vertexByteOffset = m_VertexWriteOffset;
    chunk.indexByteOffset = m_IndexWriteOffset;
    // On the release path this fits in 32 bits, because the count is no larger than the reserved
    // one, whose byte size GetChunk checked.
    const uint32_t vertexBytes = chunk.stride * vertexCount;
    const uint32_t indexBytes = 2 * indexCount;
    m_VertexWriteOffset += vertexBytes;
    m_IndexWriteOffset += indexBytes;
    // A chunk that took no vertex or no index memory has a null buffer here and no write to end.
    if (chunk.vertexBuffer != nullptr)
        m_Device.EndBufferWrite(chunk.vertexBuffer, vertexBytes);
    if (chunk.indexBuffer != nullptr)
        m_Device.EndBufferWrite(chunk.indexBuffer, indexBytes);
}

void GenericDynamicVBO::CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    if (DynamicVBOChunk* chunk = FindRecord(handle))
        CommitChunkOf(handle, *chunk, vertexCount, indexCount);
}

void GenericDynamicVBO::DrawChunkBuffers(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                         uint32_t availableChannels, VertexDeclaration* declaration,
                                         DrawBuffersRange* ranges, int rangeCount, uint32_t stride)
{
    if (const DynamicVBOChunk* chunk = FindRecord(handle))
        DrawChunkBuffersOf(handle, *chunk, requestedChannels, availableChannels, declaration, ranges, rangeCount,
                           stride);
}

// Inline into the chunk operations of this type.
[[gnu::always_inline]] inline void
GenericDynamicVBO::DrawChunkBuffersOf(const DynamicVBOChunkHandle&, const DynamicVBOChunk& chunk,
                                      uint32_t requestedChannels, uint32_t availableChannels,
                                      VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount,
                                      uint32_t stride)
{
    // A zero stride is turned away before the division below.
    if (chunk.vertexBuffer == nullptr || stride == 0)
        return;
    GfxBuffer* indexBuffer = chunk.hasIndices ? chunk.indexBuffer : nullptr;
    // An indexed chunk without its index buffer is skipped, since drawing its vertices in plain
    // order would give other shapes.
    if (chunk.hasIndices && indexBuffer == nullptr)
        return;
    DrawVertexStreams streams;
    streams.Append(chunk.vertexBuffer, stride);
    // The chunk's first vertex in its buffer, as a vertex number; the ranges' own
    // vertex numbers come on top of it. With the chunk's own stride it was found
    // when the memory was taken; a chunk at the start of its buffer (every chunk
    // in mode 1) needs no division either.
    const uint32_t chunkStart = stride == chunk.stride ? chunk.firstVertex
                                : chunk.vertexByteOffset != 0 ? (chunk.vertexByteOffset + stride - 1) / stride
                                                              : 0;
    uint64_t vertexEnd = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        // The ranges are changed in place, so they must be the converted copies, and each array
        // can be passed only once.
        DrawBuffersRange& range = ranges[i];
        if (indexBuffer != nullptr)
        {
            // The caller's index offset counts from the chunk's first index: byte 12 in a chunk at
            // 216 becomes byte 228. Index values count from the chunk's first vertex, which the
            // base vertex makes up for.
            range.firstIndexByte += chunk.indexByteOffset;
            range.baseVertex += chunkStart;
        }
        else
            range.firstVertex += chunkStart;
        // One past the highest vertex of any range, from which the default streams are sized. The
        // start that a range does not use adds nothing to the sum.
        vertexEnd = std::max(vertexEnd, uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount);
    }
    // Defaults stand in only for channels requested and not available.
    if ((requestedChannels & ~availableChannels) != 0)
        AddDefaultStreams(m_Device, streams, static_cast<uint32_t>(std::min<uint64_t>(vertexEnd, UINT32_MAX)),
                          requestedChannels, availableChannels);
    // The chunk's own stream was appended first, so any default streams come after it.
    m_Device.DrawBuffers(indexBuffer, streams.GetStreams(), streams.GetCount(), ranges, rangeCount, declaration,
                         requestedChannels);
}
