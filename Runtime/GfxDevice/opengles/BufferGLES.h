#pragma once

// The OpenGL ES device's buffers (vertex, index and compute) over pooled GL
// buffers, and the device's registry of compute buffers by id.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstddef>
#include <cstdint>
#include <map>

class BufferGLES;
class DataBufferGLES;

// What the device's compute code keeps of a compute buffer.
struct ComputeBufferGLES
{
    BufferGLES* buffer = nullptr;
    // The counter staging slot that holds this buffer's counter; -1 none.
    int bindingSlot = -1;
    // The buffer-view texture; 0 none. Its storage is the GL buffer named
    // here: a buffer swapped in by a later write is attached again.
    TextureID bufferViewTexture;
    GLuint bufferViewSource = 0;
    // When the GPU (counter + 1 when bound for writing) or the CPU (the
    // counter) last wrote the buffer.
    uint64_t lastWritten = 0;
    // The atomic-counter binding and byte offset it was last bound with; -1 none.
    int counterBinding = -1;
    int counterOffset = -1;
    // The barrier counter when its counter was last copied.
    uint64_t lastCounterCopy = 0;
};

// The compute records by buffer id; the device keeps one.
class BufferRegistryGLES
{
public:
    void Insert(ComputeBufferID id, ComputeBufferGLES* record);
    void Erase(ComputeBufferID id);
    ComputeBufferGLES* Find(ComputeBufferID id) const;
    size_t GetCount() const { return m_Records.size(); }

private:
    struct Less
    {
        bool operator()(ComputeBufferID a, ComputeBufferID b) const { return a.m_ID < b.m_ID; }
    };
    std::map<ComputeBufferID, ComputeBufferGLES*, Less> m_Records;
};

// The running device's registry.
BufferRegistryGLES& GetBufferRegistryGLES();

// Target bits of the compute kinds, and of those with a hidden counter.
constexpr uint32_t kGfxBufferTargetComputeMask = 0x7Cu;
constexpr uint32_t kGfxBufferTargetCounterMask = 0x30u;

class BufferGLES : public GfxBuffer
{
public:
    // A compute buffer without the capabilities' compute support has no
    // storage; writes to it are the caller's error.
    BufferGLES(const GfxBufferDescription& desc, const void* initialData);
    ~BufferGLES() override;

    enum Slot
    {
        kSlotData = 0,
        kSlotCounter = 1,
    };
    // Before a write: a slot whose buffer is too small or in use gets another
    // pooled buffer, so the GPU keeps reading the old storage.
    void EnsureDataBuffer(Slot slot, size_t size, int usage);

    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    // The bytes the data storage was last made to hold, never fewer than the
    // description's size: a write past the end grows the buffer, and draws
    // may read all it wrote (the pooled GL buffer itself may be larger).
    uint64_t GetHeldSize() const { return m_HeldSize; }
    DataBufferGLES* GetCounterBuffer() const { return m_Counter; }
    int GetUsage() const { return m_Usage; }
    ComputeBufferGLES* GetComputeRecord() const { return m_Compute; }

    // The pooled usage of a description.
    static int UsageForDescription(const GfxBufferDescription& desc);

private:
    DataBufferGLES*& SlotBuffer(Slot slot) { return slot == kSlotData ? m_Data : m_Counter; }

    DataBufferGLES* m_Data = nullptr;
    DataBufferGLES* m_Counter = nullptr;
    uint64_t m_HeldSize = 0;
    int m_Usage = 0;
    ComputeBufferGLES* m_Compute = nullptr;
};
