/*
 * Keeps the bytes of Metal vertex, index and compute buffers in storage shared by CPU and GPU, and
 * carries out the device's create, write, read and delete calls on them. A write gets its address
 * from BeginWrite, which may first move a renamable buffer to a fresh chunk of its pool, and ends
 * with Stamp, whose frame number the next BeginWrite compares with the last completed frame.
 * Compute buffers are found by id through a map on the device, and CPU access to them first waits
 * for a command buffer recorded as using them. Such a wait can commit the device's current command
 * buffer and begin another, so no encoder may be assumed open across it.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include "Platform/Metal/MTLBlitCommandEncoder.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
constexpr uint32_t kComputeScratchId = 4;
constexpr uint32_t kBufferScratchId = 1;
// The two limits given to the pool of a renamable buffer. A buffer written in place never changes
// its chunk, so its pool gets 1 for both.
constexpr uint32_t kRenamableMaxChunks = 16;
constexpr uint32_t kRenamableChunksKept = 4;

// One message for the whole process, whichever compute buffer was meant: a caller that repeats the
// mistake each frame would flood the log.
std::atomic<bool> s_ComputeRangeReported{false};
} // namespace

// --- BufferMetal ------------------------------------------------------------------------------

BufferMetal::BufferMetal(GfxDeviceMetal& device, const GfxBufferDescription& desc, const void* data, bool wrapper)
    : GfxBuffer(desc), m_Device(device), m_Owning(!wrapper)
{
    // Kept in 64 bits so that adding the counter's 4 bytes cannot wrap a 32-bit size.
    uint64_t size = desc.size;
    if (size == 0)
    {
        PrintfConsole("Metal: buffer with 0 size was requested\n");
        size = 1;
    }
    // Taken before the counter is added: a compute buffer described with 256 bytes has a data size
    // of 256 and storage of 260.
    m_DataSize = size;
    m_HasCounter = (desc.target & kGfxBufferTargetCounterKinds) != 0;
    const bool compute = (desc.target & kGfxBufferTargetComputeKinds) != 0;
    // A wrapper is never renamable, as it has no pool to take another chunk from.
    m_Renamable = m_Owning && (desc.usage != 0 || compute);
    if (compute)
    {
        m_CounterHeader = 4;
        size += 4;
    }
    if (!m_Owning)
        return;

    // Past 32 bits no chunk is made: the pool refuses the request.
    const uint32_t chunkSize = uint32_t(std::min<uint64_t>(size, UINT32_MAX));
    m_Pool = CORVA_NEW(MetalScratchBuffer,
                       kMemGfxDevice)(device.GetMTLDevice(), compute ? kComputeScratchId : kBufferScratchId, chunkSize,
                                      m_Renamable ? kRenamableMaxChunks : 1, m_Renamable ? kRenamableChunksKept : 1);
    // A renamable buffer with initial data gets no storage here: BeginWrite, called by Update,
    // finds the slice empty and allocates it. A static buffer is never moved there, so it needs
    // its chunk now.
    if (data == nullptr || !m_Renamable)
        m_Pool->Allocate(chunkSize, &m_Slice, 1);
    if (data != nullptr)
        Update(data, desc.size);
    if (compute)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Compute_%d", int(desc.computeBufferID.m_ID));
        SetName(name);
        ApplyLabel();
        // The counter too: initial data of a compute buffer is not kept.
        if (m_Slice.contents != nullptr)
            std::memset(m_Slice.contents + m_Slice.offset, 0, m_Slice.size);
        // Replaces an entry that another buffer left under the same id, which is why the
        // destructor looks at whose entry it is before erasing.
        device.GetComputeBuffers()[desc.computeBufferID.m_ID] = this;
    }
}

BufferMetal::~BufferMetal()
{
    // The slice refers to a buffer of the pool, so it is let go before the pool is deleted.
    m_Slice = MetalBufferSlice();
    m_WriteCommandBuffer = nullptr;
    m_CounterCommandBuffer = nullptr;
    if (m_Pool != nullptr)
        CORVA_DELETE(m_Pool, kMemGfxDevice);
    // Wrappers never entered the map, even when their target flags give them a counter header.
    if (m_Owning && m_CounterHeader != 0)
    {
        MetalIdMap<BufferMetal*>& map = m_Device.GetComputeBuffers();
        const auto found = map.find(GetDesc().computeBufferID.m_ID);
        // A newer buffer may have taken over the id; its entry has to survive the end of the older
        // one.
        if (found != map.end() && found->second == this)
            map.erase(found);
    }
}

// The caller must fill the whole range it asked for: after a move those bytes are not carried over
// and hold whatever the new chunk had. The address is good until the next BeginWrite, which may
// move the buffer again, and a Stamp has to follow the write.
void* BufferMetal::BeginWrite(uint64_t offset, uint64_t size)
{
    // A wrapper has no pool, so its range is measured against the slice it was given.
    const uint64_t chunkSize = m_Pool != nullptr ? m_Pool->GetChunkSize() : m_Slice.size;
    if (size == 0)
        size = offset < chunkSize ? chunkSize - offset : 0;
    // Refused before a move: the move leaves the range to the caller.
    if (offset > chunkSize || size > chunkSize - offset)
        return nullptr;
    // Published by the completion handler of a submitted frame before it returns the frame's
    // permit.
    const int32_t completed = gMetalCompletedFrame.load(std::memory_order_acquire);
    // With frame 7 completed, a slice stamped 8 or 7 is moved, and one stamped 6 is written in
    // place. A slice without a buffer also comes here, which is how a renamable buffer gets its
    // first storage.
    if (m_Renamable && (!m_Slice.buffer || m_Slice.frame >= completed))
    {
        // The old range stays referenced while its bytes are carried over:
        // those outside the range the caller is about to write.
        MetalBufferSlice old = std::move(m_Slice);
        m_Pool->NewFrame();
        // When the pool has no chunk to give, the buffer goes back to the range it had; if it had
        // none, the check after this block answers null.
        if (m_Pool->Allocate(uint32_t(chunkSize), &m_Slice, 1) == nullptr)
            m_Slice = std::move(old);
        else if (old.buffer)
        {
            // For 260 bytes kept and a write of 100 at offset 64, writeStart is 64 and writeEnd is
            // 164, so bytes 0 to 63 and 164 to 259 are copied. The minimums keep both copies
            // inside the shorter of the two slices.
            const uint64_t kept = std::min(old.size, m_Slice.size);
            const uint64_t writeStart = std::min(offset, kept);
            const uint64_t writeEnd = writeStart + std::min(size, kept - writeStart);
            uint8_t* const to = m_Slice.contents + m_Slice.offset;
            const uint8_t* const from = old.contents + old.offset;
            std::memcpy(to, from, size_t(writeStart));
            std::memcpy(to + writeEnd, from + writeEnd, size_t(kept - writeEnd));
        }
        // The new range may lie in another MTLBuffer, which does not have the name yet.
        ApplyLabel();
    }
    // Checked again against the slice itself, since the first check used the pool's chunk size and
    // the buffer may still be without storage.
    if (!m_Slice.buffer || offset > m_Slice.size || size > m_Slice.size - offset)
        return nullptr;
    return m_Slice.contents + m_Slice.offset + offset;
}

void BufferMetal::Update(const void* data, uint64_t size)
{
    if (data == nullptr || m_Pool == nullptr)
        return;
    if (size == 0)
        size = m_DataSize;
    if (void* destination = BeginWrite(0, size))
        std::memcpy(destination, data, size_t(size));
    Stamp();
}

void BufferMetal::Stamp()
{
    // BeginWrite decides by this number whether the GPU may still be reading. Without a stamp
    // after a write, the next one could overwrite bytes that the frame in flight uses.
    m_Slice.frame = gMetalFrameNumber.load(std::memory_order_acquire);
}

void BufferMetal::SetName(const char* name)
{
    // Only stores the string; ApplyLabel passes it to the MTLBuffer, now and again after each
    // move.
    m_Name.reset(name != nullptr ? metal::NSString::stringWithUTF8String(name) : nullptr);
}

void BufferMetal::ApplyLabel()
{
    metal::Send(m_Slice.buffer, &metal::MTLBuffer::setLabel, m_Name.get());
}

void BufferMetal::SetWriteCommandBuffer(metal::MTLCommandBuffer* commands)
{
    m_WriteCommandBuffer.reset(commands);
    // The flag is shared by the data and the counter, so a wait for either one clears it for both.
    m_GPUWritePending = true;
}

void BufferMetal::SetCounterCommandBuffer(metal::MTLCommandBuffer* commands)
{
    m_CounterCommandBuffer.reset(commands);
    m_GPUWritePending = true;
}

void BufferMetal::WaitForWriteCommandBuffer()
{
    WaitFor(m_WriteCommandBuffer);
}

void BufferMetal::WaitForCounterCommandBuffer()
{
    WaitFor(m_CounterCommandBuffer);
}

// Returns once the recorded command buffer is no longer in work, committing it first if needed,
// and forgets it. The encoders and the command buffer that the caller knew before may be gone
// afterwards.
void BufferMetal::WaitFor(metal::StrongRef<metal::MTLCommandBuffer>& commands)
{
    if (!commands)
        return;
    MetalCommandState& state = m_Device.GetCommandState();
    const metal::MTLCommandBufferStatus status = commands->status();
    // Still the device's current command buffer: it goes to the GPU now.
    if (status == metal::MTLCommandBufferStatusNotEnqueued || status == metal::MTLCommandBufferStatusEnqueued)
    {
        // The open render pass is encoded into the buffer about to be committed, and Metal
        // requires its encoder to be ended first.
        m_Device.EndRenderPassMetal();
        // Cleared before the commit, so the last step of this function does not commit a second
        // time.
        m_GPUWritePending = false;
        state.Commit(false);
        // The committed buffer takes no more commands, so the device gets a new one for what
        // follows.
        m_Device.EnsureCommandBufferMetal();
    }
    // Read again because the commit above changes the status. Waiting on a buffer that was never
    // committed would not end, so only the two states between commit and completion wait.
    const metal::MTLCommandBufferStatus now = commands->status();
    if (now == metal::MTLCommandBufferStatusCommitted || now == metal::MTLCommandBufferStatusScheduled)
        commands->waitUntilCompleted();
    // Still set when the recorded buffer had already been committed before this call, as the first
    // branch did not run.
    if (m_GPUWritePending)
    {
        m_Device.EndRenderPassMetal();
        state.Commit(true);
        m_Device.EnsureCommandBufferMetal();
        m_GPUWritePending = false;
    }
    // Later waits return at the first check until a new command buffer is recorded.
    commands = nullptr;
}

// --- The device's buffer operations -----------------------------------------------------------

GfxBuffer* GfxDeviceMetal::CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData, uint32_t)
{
    // The constructor has copied the initial data by the time it returns; only the upload's
    // statistics and the device's list of buffers are left to do.
    BufferMetal* buffer = CORVA_NEW(BufferMetal, kMemGfxDevice)(*this, desc, initialData, false);
    if (initialData != nullptr)
        GetFrameStats().CountBufferUpload(desc.target, desc.size);
    LinkBuffer(buffer);
    return buffer;
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr || data == nullptr)
        return;
    BufferMetal* metalBuffer = static_cast<BufferMetal*>(buffer);
    // The whole buffer is replaced, so data must point to at least GetDataSize() bytes.
    metalBuffer->Update(data, metalBuffer->GetDataSize());
    GetFrameStats().CountBufferUpload(buffer->GetDesc().target, buffer->GetDesc().size);
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? static_cast<BufferMetal*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    // Closes what BeginBufferWrite opened. The storage is shared, so no bytes have to be sent;
    // bytesWritten goes into the statistics only.
    static_cast<BufferMetal*>(buffer)->Stamp();
    GetFrameStats().CountBufferUpload(buffer->GetDesc().target, bytesWritten);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Taken off the device's list while the object is still whole.
    UnlinkBuffer(buffer);
    CORVA_DELETE(static_cast<BufferMetal*>(buffer), kMemGfxDevice);
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer == nullptr)
        return;
    BufferMetal* metalBuffer = static_cast<BufferMetal*>(buffer);
    metalBuffer->SetName(name);
    metalBuffer->ApplyLabel();
}

void* GfxDeviceMetal::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    BufferMetal* metalBuffer = static_cast<BufferMetal*>(buffer);
    // The caller may hand it to the GPU in this frame.
    metalBuffer->Stamp();
    // Names the storage of this moment: a later write may move a renamable buffer, so the pointer
    // should be fetched again after each one.
    return metalBuffer->GetSlice().buffer.get();
}

void* GfxDeviceMetal::GetNativeBufferPointerSecondary(GfxBuffer* buffer)
{
    return GetNativeBufferPointer(buffer);
}

void* GfxDeviceMetal::GetNativeComputeBufferPointer(ComputeBufferID id)
{
    BufferMetal* buffer = FindComputeBufferMetal(id);
    return buffer != nullptr ? GetNativeBufferPointer(buffer) : nullptr;
}

void GfxDeviceMetal::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    BufferMetal* buffer = FindComputeBufferMetal(id);
    if (buffer == nullptr)
        return;
    // A range outside the data would be written past the storage.
    const uint64_t dataSize = buffer->GetDataSize();
    // Written as a subtraction so that offset plus size cannot overflow: with 256 bytes of data
    // and offset 200, at most 56 bytes fit, and 100 are refused whole.
    if (data == nullptr || offset > dataSize || size > dataSize - offset)
    {
        if (!s_ComputeRangeReported.exchange(true, std::memory_order_relaxed))
            PrintfConsole("Metal: compute buffer data of %" PRIu64 " bytes at offset %" PRIu64
                          " does not fit the buffer's %" PRIu64 " bytes; nothing is written\n",
                          uint64_t(size), uint64_t(offset), dataSize);
        return;
    }
    // Both are waited for, as the data and the counter share one storage and a move would copy the
    // counter along. If one command buffer was recorded for both, the second wait finds it
    // completed.
    buffer->WaitForWriteCommandBuffer();
    buffer->WaitForCounterCommandBuffer();
    // The caller's offset counts from the data: offset 16 is byte 20 of the storage, behind the
    // counter.
    if (void* destination = buffer->BeginWrite(buffer->GetCounterHeader() + offset, size))
        std::memcpy(destination, data, size);
    buffer->Stamp();
}

void GfxDeviceMetal::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset)
{
    BufferMetal* buffer = FindComputeBufferMetal(id);
    if (buffer == nullptr || destination == nullptr)
        return;
    buffer->WaitForWriteCommandBuffer();
    const MetalBufferSlice& slice = buffer->GetSlice();
    // Zero rather than a wrapped subtraction when the buffer has no storage.
    const uint64_t available = slice.size > buffer->GetCounterHeader() ? slice.size - buffer->GetCounterHeader() : 0;
    // Only what lies before the end of the data; nothing past it.
    if (slice.contents == nullptr || offset >= available)
        return;
    // With 256 bytes available, a request for 100 at offset 200 copies 56; the rest of the
    // destination stays untouched.
    const uint64_t count = std::min<uint64_t>(size, available - offset);
    std::memcpy(destination, slice.contents + slice.offset + buffer->GetCounterHeader() + offset, size_t(count));
}

void GfxDeviceMetal::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    BufferMetal* buffer = FindComputeBufferMetal(id);
    // Compute kinds without a counter have the 4-byte header too, but a value set for them is
    // ignored.
    if (buffer == nullptr || !buffer->HasCounter())
        return;
    buffer->WaitForCounterCommandBuffer();
    // If this moves the buffer, BeginWrite carries over all the data behind the counter.
    if (void* counter = buffer->BeginWrite(0, 4))
        std::memcpy(counter, &value, 4);
    buffer->Stamp();
}

void GfxDeviceMetal::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                            uint32_t destinationOffset)
{
    BufferMetal* from = FindComputeBufferMetal(source);
    BufferMetal* to = FindComputeBufferMetal(destination);
    if (from == nullptr || to == nullptr)
        return;
    // A command buffer can have one open encoder at a time, so render and compute encoding end
    // before the blit encoder is made.
    EndRenderPassMetal();
    m_Commands.EndComputeEncoder();
    if (!EnsureCommandBufferMetal())
        return;
    if (metal::MTLBlitCommandEncoder* blit =
            metal::Send(m_Commands.CommandBuffer(), &metal::MTLCommandBuffer::blitCommandEncoder))
    {
        // The counter is at the very start of the source's slice. In the destination, an offset of
        // 8 means 12 bytes into the slice when it has a counter header, and 8 when it has none.
        blit->copyFromBuffer(from->GetSlice().buffer, from->GetSlice().offset, to->GetSlice().buffer,
                             uint64_t(to->GetSlice().offset) + to->GetCounterHeader() + destinationOffset, 4);
        blit->endEncoding();
    }
    // The copy happens on the GPU later; recording the command buffer makes a CPU read of the
    // destination wait for it.
    to->SetWriteCommandBuffer(m_Commands.CommandBuffer());
}
