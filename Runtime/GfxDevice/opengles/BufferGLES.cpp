/*
 * Backs each buffer with pooled GL storage and publishes compute buffers in a registry that the
 * device's compute code searches by id. The constructor picks a pool usage, acquires storage,
 * uploads any initial data and registers the compute record last. EnsureDataBuffer may swap the
 * storage later, so GL names must not be cached without a check. The destructor withdraws the
 * record everywhere before freeing it.
 */
#include "Runtime/GfxDevice/opengles/BufferGLES.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>

void BufferRegistryGLES::Insert(ComputeBufferID id, ComputeBufferGLES* record)
{
    // A repeated id replaces the earlier record, which can then no longer be found by id.
    m_Records[id] = record;
}

void BufferRegistryGLES::Erase(ComputeBufferID id)
{
    m_Records.erase(id);
}

ComputeBufferGLES* BufferRegistryGLES::Find(ComputeBufferID id) const
{
    const auto found = m_Records.find(id);
    return found != m_Records.end() ? found->second : nullptr;
}

BufferRegistryGLES& GetBufferRegistryGLES()
{
    static BufferRegistryGLES s_Registry;
    return s_Registry;
}

namespace
{
bool IsComputeKind(const GfxBufferDescription& desc)
{
    return (desc.target & kGfxBufferTargetComputeMask) != 0;
}
} // namespace

int BufferGLES::UsageForDescription(const GfxBufferDescription& desc)
{
    // The compute test comes first, so a buffer that is both compute and vertex or index gets the
    // compute usage.
    if (IsComputeKind(desc))
        return kDataBufferCompute;
    if ((desc.target & kGfxBufferTargetIndex) != 0)
        return desc.usage < 3 ? kDataBufferStaticIndex + int(desc.usage) : kDataBufferDynamicIndex;
    if ((desc.target & kGfxBufferTargetVertex) != 0)
        return desc.usage < 4 ? int(desc.usage) : kDataBufferDynamicVertex;
    return kDataBufferStaticVertex;
}

BufferGLES::BufferGLES(const GfxBufferDescription& desc, const void* initialData) : GfxBuffer(desc)
{
    const bool compute = IsComputeKind(desc);
    // Leaves data, counter and record null; with nothing registered, lookups by id do not find
    // this buffer.
    if (compute && (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0)
        return;
    m_Usage = UsageForDescription(desc);
    const size_t size = size_t(desc.size);
    EnsureDataBuffer(kSlotData, size, m_Usage);
    if ((desc.target & kGfxBufferTargetCounterMask) != 0)
        EnsureDataBuffer(kSlotCounter, 4, kDataBufferCompute);
    if (initialData != nullptr)
    {
        EnsureDataBuffer(kSlotData, size, m_Usage);
        m_Data->Upload(0, size, initialData);
    }
    if (compute)
    {
        m_Compute = CORVA_NEW(ComputeBufferGLES, kMemGfxDevice)();
        m_Compute->buffer = this;
        GetBufferRegistryGLES().Insert(desc.computeBufferID, m_Compute);
    }
}

BufferGLES::~BufferGLES()
{
    if (m_Data != nullptr)
        m_Data->Release();
    if (m_Counter != nullptr)
        m_Counter->Release();
    if (m_Compute != nullptr)
    {
        // Only this buffer's own record leaves: ids of other buffers may repeat.
        BufferRegistryGLES& registry = GetBufferRegistryGLES();
        if (registry.Find(GetDesc().computeBufferID) == m_Compute)
            registry.Erase(GetDesc().computeBufferID);
        // The device's counter slots hold raw record pointers, so they must be cleared before the
        // record is deleted below.
        if (GfxDeviceGLES* gles = GetRealGfxDeviceGLES())
            gles->ForgetComputeBuffer(m_Compute);
        GfxDevice* device = GetGfxDevice();
        if (m_Compute->bufferViewTexture.IsValid() && device != nullptr)
            device->DeleteTexture(m_Compute->bufferViewTexture);
        CORVA_DELETE(m_Compute, kMemGfxDevice);
    }
}

void BufferGLES::EnsureDataBuffer(Slot slot, size_t size, int usage)
{
    DataBufferGLES*& buffer = SlotBuffer(slot);
    // A swap does not copy the old contents, so the caller must rewrite whatever it still needs.
    if (buffer != nullptr && (buffer->GetSize() < size || buffer->IsInUse()))
    {
        buffer->Release();
        buffer = nullptr;
    }
    if (buffer == nullptr)
    {
        const bool clear = IsComputeKind(GetDesc());
        buffer = GetBufferManagerGLES().AcquireBuffer(size, usage, clear);
    }
    if (usage == kDataBufferCopyVertex)
        buffer->EnsureSize(size);
    // With a 64-byte description, a size of 100 makes this 100, and a following size of 16 brings
    // it back to 64.
    if (slot == kSlotData)
        m_HeldSize = std::max<uint64_t>(GetDesc().size, size);
}
