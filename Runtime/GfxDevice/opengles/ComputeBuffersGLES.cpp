// Compute buffers on the OpenGL ES device: uploads, reads through a
// mapping, the GL name, bindings as storage or buffer textures, and the
// counters of append and counter buffers, which live in one small staging
// buffer while bound and move with 4-byte GPU copies (never read back).

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace
{
// A non-null data implies a valid record and buffer, so callers test data alone before using the
// other two.
struct ComputeDataGLES
{
    ComputeBufferGLES* record = nullptr;
    DataBufferGLES* data = nullptr;
};

ComputeDataGLES FindComputeData(ComputeBufferID id)
{
    ComputeDataGLES found;
    if (!id.IsValid())
        return found;
    found.record = GetBufferRegistryGLES().Find(id);
    if (found.record != nullptr && found.record->buffer != nullptr)
        found.data = found.record->buffer->GetDataBuffer();
    return found;
}

// Size 0 is the whole buffer from the offset. Ranges come from scripts: one
// past the buffer's end is refused.
bool ResolveRange(const ComputeDataGLES& found, size_t& size, size_t offset, const char* operation)
{
    // Dereferences the record, so callers check found.data first in the same condition.
    const size_t total = size_t(found.record->buffer->GetDesc().size);
    // The size is a reference, so the caller goes on with the resolved value: 0 at offset 16 of 64
    // bytes becomes 48.
    if (size == 0 && offset <= total)
        size = total - offset;
    // Testing the offset first keeps total - offset from wrapping below zero. An offset equal to
    // the total leaves size 0 and is refused too.
    if (offset > total || size > total - offset || size == 0)
    {
        LogReportFormat(kLogModeError, 0,
                        "ComputeBuffer.%s: the range of %zu bytes at offset %zu lies outside the buffer of %zu bytes",
                        operation, size, offset, total);
        return false;
    }
    return true;
}
} // namespace

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset)
{
    const ComputeDataGLES found = FindComputeData(buffer);
    if (found.data == nullptr || data == nullptr || !ResolveRange(found, size, offset, "SetData"))
        return;
    // Shader writes are not ordered with a later buffer update by themselves, so an earlier GPU
    // write needs this barrier before the upload.
    m_State.barriers.IssueIfWritten(m_Api.GL(), found.record->lastWritten, GL_BUFFER_UPDATE_BARRIER_BIT);
    found.data->Upload(offset, size, data);
    // Read after the barrier, which may have advanced the counter. The stamp exceeds every issued
    // value, so a later bind marks its own barrier.
    found.record->lastWritten = m_State.barriers.GetCounter();
}

// On a refused range or a failed mapping the destination is left untouched. The barrier has to
// come before the mapping, or the copy could miss what shaders wrote.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset)
{
    const ComputeDataGLES found = FindComputeData(buffer);
    if (found.data == nullptr || destination == nullptr || !ResolveRange(found, size, offset, "GetData"))
        return;
    m_State.barriers.IssueIfWritten(m_Api.GL(), found.record->lastWritten, GL_BUFFER_UPDATE_BARRIER_BIT);
    const void* mapped = found.data->Map(offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
    {
        LogReport(kLogModeError, "ComputeBuffer.GetData: the buffer could not be mapped for reading");
        return;
    }
    std::memcpy(destination, mapped, size);
    found.data->Unmap();
}

// The result is the GL buffer name stored as a pointer value, not an address to dereference. It
// goes stale when EnsureDataBuffer swaps the storage.
void* GfxDeviceGLES::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    const ComputeDataGLES found = FindComputeData(buffer);
    return found.data != nullptr ? reinterpret_cast<void*>(uintptr_t(found.data->GetName())) : nullptr;
}

// Writes the count to the buffer's own counter storage and, while the buffer occupies a staging
// slot, to that slot as well. Binding again to the same slot copies nothing, so without the second
// upload shaders would keep counting from the old value.
void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value)
{
    const ComputeDataGLES found = FindComputeData(buffer);
    if (found.data == nullptr || found.record->buffer->GetCounterBuffer() == nullptr)
        return;
    found.record->buffer->GetCounterBuffer()->Upload(0, 4, &value);
    const int slot = found.record->bindingSlot;
    if (slot >= 0 && m_CounterStaging != nullptr && m_CounterSlots[slot] == found.record)
        m_CounterStaging->Upload(size_t(slot) * 4, 4, &value);
}

// Does nothing until the source has been bound with a counter at least once, because
// counterBinding stays -1 until then.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                           uint32_t destinationOffset)
{
    const ComputeDataGLES from = FindComputeData(source);
    const ComputeDataGLES to = FindComputeData(destination);
    if (from.data == nullptr || to.data == nullptr || from.record->counterBinding < 0 || m_CounterStaging == nullptr)
        return;
    DataBufferGLES* counter = from.record->buffer->GetCounterBuffer();
    if (counter == nullptr)
        return;
    // The destination offset comes from a script.
    const uint64_t size = to.record->buffer->GetDesc().size;
    // The sum is made in 64 bits so that an offset near the 32-bit limit cannot wrap. For a
    // 16-byte buffer, offset 12 passes and 13 is refused.
    if (uint64_t(destinationOffset) + 4 > size)
    {
        LogReportFormat(kLogModeError, 0,
                        "ComputeBuffer.CopyCount: destination offset %u lies outside the buffer of %llu bytes",
                        destinationOffset, static_cast<unsigned long long>(size));
        return;
    }
    const EntryPointsGLES& gl = m_Api.GL();
    m_State.barriers.IssueIfWritten(gl, from.record->lastWritten, GL_BUFFER_UPDATE_BARRIER_BIT);
    m_State.barriers.IssueIfWritten(gl, from.record->lastWritten, GL_ATOMIC_COUNTER_BARRIER_BIT);
    m_State.barriers.IssueIfWritten(gl, to.record->lastWritten, GL_BUFFER_UPDATE_BARRIER_BIT);
    const int slot = from.record->counterOffset / 4;
    // While the source occupies its slot the staging copy is the current count. After an eviction
    // the count is back in the buffer's own counter storage, so that is the one to read.
    if (from.record->bindingSlot == slot && m_CounterSlots[slot] == from.record)
        to.data->CopySubData(*m_CounterStaging, size_t(slot) * 4, destinationOffset, 4);
    else
        to.data->CopySubData(*counter, 0, destinationOffset, 4);
}

// Empties the slots that point to the record without copying the count home, since the owner calls
// this while being destroyed.
void GfxDeviceGLES::ForgetComputeBuffer(const ComputeBufferGLES* record)
{
    for (ComputeBufferGLES*& slot : m_CounterSlots)
        if (slot == record)
            slot = nullptr;
}

// Works in three steps: bind the data as a buffer texture, image or storage buffer, stamp the use,
// then bring the counter into its staging slot and bind that buffer. Barriers for the data are
// only marked here and wait for IssuePending, while counter copies may issue theirs at once,
// because the copy runs immediately.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID buffer, int32_t code, int counterBinding, int counterOffset,
                                      bool read, bool write)
{
    const ComputeDataGLES found = FindComputeData(buffer);
    if (found.data == nullptr)
        return;
    ComputeBufferGLES& record = *found.record;
    BarrierStateGLES& barriers = m_State.barriers;
    if (code != kComputeBindNothingGLES)
    {
        const uint32_t bits = uint32_t(code);
        if ((bits & (kComputeBindSamplerGLES | kComputeBindImageGLES)) != 0)
        {
            if (!GetGraphicsCaps().gles.hasTextureBuffer)
                return;
            // The view texture is made on the first sampler or image bind and kept in the record
            // until the buffer is destroyed.
            if (!record.bufferViewTexture.IsValid())
            {
                const TextureID view = CreateTextureID();
                TextureRecordGLES* texture = GetTextureRecord(view);
                texture->target = GL_TEXTURE_BUFFER;
                texture->format = kBufferViewFormatGLES;
                texture->name = m_Api.CreateTextureName();
                record.bufferViewTexture = view;
            }
            const TextureRecordGLES* texture = FindTextureRecordGLES(record.bufferViewTexture);
            if (texture == nullptr)
                return;
            // A storage swap changes the GL name, and the texture would go on showing the old
            // buffer if it were not attached again.
            if (record.bufferViewSource != found.data->GetName())
            {
                m_Api.AttachTextureBuffer(texture->name, kBufferViewFormatGLES, found.data->GetName());
                record.bufferViewSource = found.data->GetName();
            }
            if ((bits & kComputeBindSamplerGLES) != 0)
            {
                barriers.MarkIfWritten(record.lastWritten, GL_TEXTURE_FETCH_BARRIER_BIT);
                SetTextureAndSamplerGLES(m_State, texture->name, GL_TEXTURE_BUFFER, int(bits & 0xFFFFu), -1);
            }
            else
            {
                barriers.MarkIfWritten(record.lastWritten, GL_SHADER_STORAGE_BARRIER_BIT);
                m_Api.GL().BindImageTexture(GLuint(bits & 0x3FFFFFFFu), texture->name, 0, GL_FALSE, 0,
                                            write ? GL_READ_WRITE : GL_READ_ONLY,
                                            m_Api.Tables().GetFormatDesc(kBufferViewFormatGLES).internalFormat);
            }
        }
        else
        {
            barriers.MarkIfWritten(record.lastWritten, GL_SHADER_STORAGE_BARRIER_BIT);
            m_Api.BindShaderStorageBuffer(code, found.data->GetName());
        }
    }
    if (read)
        found.data->RecordRender();
    if (write)
    {
        // Must follow the MarkIfWritten calls above, which need the stamp of the previous write.
        // Stamped earlier, this bind would demand a barrier against its own write that has not run
        // yet.
        record.lastWritten = barriers.WriteStamp();
        found.data->RecordUpdate();
    }

    DataBufferGLES* counter = record.buffer->GetCounterBuffer();
    if (counterBinding < 0 || counterOffset < 0 || counter == nullptr)
        return;
    if (counterOffset >= kCounterStagingBytesGLES)
    {
        // Asset data: the staging buffer holds 256 counters; the buffer stays bound without its counter.
        if (!m_ReportedCounterOffset)
            LogReportFormat(kLogModeError, 0,
                            "OpenGL ES: counter offset %d lies outside the %d-byte counter staging buffer; the "
                            "counter is not bound",
                            counterOffset, kCounterStagingBytesGLES);
        m_ReportedCounterOffset = true;
        return;
    }
    // Stored only after the range check, so CopyComputeBufferCount can derive a slot from the
    // offset without checking it again.
    record.counterBinding = counterBinding;
    record.counterOffset = counterOffset;
    if (m_CounterStaging == nullptr)
        m_CounterStaging = GetBufferManagerGLES().AcquireBuffer(kCounterStagingBytesGLES, kDataBufferCompute, true);
    // Counters are 4 bytes each, so offset 12 is slot 3 and offset 1020 is the last one, slot 255.
    const int slot = counterOffset / 4;
    const EntryPointsGLES& gl = m_Api.GL();
    ComputeBufferGLES* occupant = m_CounterSlots[slot];
    if (occupant != nullptr && occupant != &record)
    {
        // Another buffer's count lives there: it goes home first.
        barriers.IssueIfWritten(gl, occupant->lastCounterCopy, GL_ATOMIC_COUNTER_BARRIER_BIT);
        if (DataBufferGLES* home = occupant->buffer != nullptr ? occupant->buffer->GetCounterBuffer() : nullptr)
            home->CopySubData(*m_CounterStaging, size_t(slot) * 4, 0, 4);
        // With no slot recorded, the evicted buffer's next bind reloads its count from its own
        // counter storage.
        occupant->bindingSlot = -1;
        m_CounterSlots[slot] = nullptr;
    }
    // A buffer already in this slot needs no copy, only a pending barrier. One that sits in
    // another slot is copied within the staging buffer, as its own counter storage may be out of
    // date; otherwise the count comes from that storage. The two slots differ here, so the copied
    // ranges do not overlap.
    if (m_CounterSlots[slot] != &record)
    {
        barriers.IssueIfWritten(gl, record.lastCounterCopy, GL_ATOMIC_COUNTER_BARRIER_BIT);
        const int previous = record.bindingSlot;
        if (previous >= 0 && m_CounterSlots[previous] == &record)
            m_CounterStaging->CopySubData(*m_CounterStaging, size_t(previous) * 4, size_t(slot) * 4, 4);
        else
            m_CounterStaging->CopySubData(*counter, 0, size_t(slot) * 4, 4);
    }
    else
        barriers.MarkIfWritten(record.lastCounterCopy, GL_ATOMIC_COUNTER_BARRIER_BIT);
    // Taken after any barrier above: one issued at counter 7 moves it to 8, and stamp 8 then calls
    // for a new barrier at the next use.
    record.lastCounterCopy = barriers.GetCounter();
    // The old slot is released only now, because the copy above had to find the record still
    // there.
    if (record.bindingSlot >= 0 && record.bindingSlot != slot && m_CounterSlots[record.bindingSlot] == &record)
        m_CounterSlots[record.bindingSlot] = nullptr;
    // The slot table and the record's bindingSlot change together; other methods trust a slot only
    // when its entry points back to the record.
    m_CounterSlots[slot] = &record;
    record.bindingSlot = slot;
    // Binds the staging buffer by name without passing the counter's offset, so one binding serves
    // all counters held in it.
    m_Api.BindAtomicCounterBuffer(counterBinding, m_CounterStaging->GetName());
}
