#pragma once

// The Metal device's buffers: vertex, index and compute. Storage is shared:
// the CPU writes straight into what the GPU reads, so a write into storage
// the GPU may still read moves the buffer into a fresh chunk of its own
// pool first (carrying the old bytes over). Static buffers are written in
// place. A compute buffer's storage begins with its 32-bit counter; its data
// follows. Used by the thread that drives the device.

#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/NSString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <cstdint>

class GfxDeviceMetal;

// Target flags: the compute kinds, and those of them with a counter.
constexpr uint32_t kGfxBufferTargetComputeKinds = 0x7Cu;
constexpr uint32_t kGfxBufferTargetCounterKinds = 0x30u;

class BufferMetal : public GfxBuffer
{
public:
    // An owning buffer makes its pool and, unless renamable with data to
    // come, its first storage; a compute buffer is zero-filled, named
    // "Compute_%d" and enters the device's compute map. A wrapper (the
    // dynamic VBO's draws) owns nothing: it is given a slice to stand for.
    BufferMetal(GfxDeviceMetal& device, const GfxBufferDescription& desc, const void* data, bool wrapper);
    ~BufferMetal() override;

    // The CPU address of the byte at the offset of the storage, after moving
    // a renamable buffer that the GPU may still read; size 0 means up to the
    // end of the storage. Null when there is no storage or the range does
    // not lie inside it.
    void* BeginWrite(uint64_t offset, uint64_t size);
    // size bytes (0: the buffer's size) to the start of the storage; the
    // slice is stamped with the frame. Nothing without data or a pool.
    void Update(const void* data, uint64_t size);
    // The frame in which the GPU may last read the storage: now.
    void Stamp();
    // The name is kept and given to every MTLBuffer the slice moves to.
    void SetName(const char* name);
    void ApplyLabel();

    // The compute side records the command buffers that write the data or
    // use the counter on the GPU (both set GPU write pending); the CPU's
    // reads and writes wait for them.
    void SetWriteCommandBuffer(metal::MTLCommandBuffer* commands);
    void SetCounterCommandBuffer(metal::MTLCommandBuffer* commands);
    void WaitForWriteCommandBuffer();
    void WaitForCounterCommandBuffer();

    const MetalBufferSlice& GetSlice() const { return m_Slice; }
    // A wrapper's storage.
    void SetSlice(const MetalBufferSlice& slice) { m_Slice = slice; }
    MetalScratchBuffer* GetPool() const { return m_Pool; }
    metal::NSString* GetName() const { return m_Name; }
    bool IsRenamable() const { return m_Renamable; }
    bool IsOwning() const { return m_Owning; }
    bool HasCounter() const { return m_HasCounter; }
    bool IsGPUWritePending() const { return m_GPUWritePending; }
    // 4 for compute kinds, else 0.
    uint32_t GetCounterHeader() const { return m_CounterHeader; }
    // Bytes of data the buffer holds: the description's size (1 for 0).
    uint64_t GetDataSize() const { return m_DataSize; }
    metal::MTLCommandBuffer* GetWriteCommandBuffer() const { return m_WriteCommandBuffer; }
    metal::MTLCommandBuffer* GetCounterCommandBuffer() const { return m_CounterCommandBuffer; }

private:
    void WaitFor(metal::StrongRef<metal::MTLCommandBuffer>& commands);

    GfxDeviceMetal& m_Device;
    MetalBufferSlice m_Slice;
    MetalScratchBuffer* m_Pool = nullptr;
    metal::StrongRef<metal::NSString> m_Name;
    bool m_Renamable = false;
    bool m_Owning = false;
    uint32_t m_CounterHeader = 0;
    uint64_t m_DataSize = 0;
    metal::StrongRef<metal::MTLCommandBuffer> m_WriteCommandBuffer;
    metal::StrongRef<metal::MTLCommandBuffer> m_CounterCommandBuffer;
    bool m_GPUWritePending = false;
    bool m_HasCounter = false;
};
