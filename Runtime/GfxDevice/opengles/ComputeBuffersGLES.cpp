// The CPU side of compute buffers on the OpenGL ES device: uploads, reads
// through a mapping and the GL name.

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace
{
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
    const size_t total = size_t(found.record->buffer->GetDesc().size);
    if (size == 0 && offset <= total)
        size = total - offset;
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
    m_State.barriers.IssueIfWritten(m_Api.GL(), found.record->lastWritten, GL_BUFFER_UPDATE_BARRIER_BIT);
    found.data->Upload(offset, size, data);
    found.record->lastWritten = m_State.barriers.GetCounter();
}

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

void* GfxDeviceGLES::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    const ComputeDataGLES found = FindComputeData(buffer);
    return found.data != nullptr ? reinterpret_cast<void*>(uintptr_t(found.data->GetName())) : nullptr;
}
