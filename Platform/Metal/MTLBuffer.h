#pragma once

// GPU memory that the CPU reads and writes in place: a GL buffer with
// immutable storage mapped persistently and coherently for its whole life.
// What the CPU writes into contents is what GL reads, with no upload call;
// what the GPU writes is in contents once a command buffer committed after
// the writing commands has completed.

#include "Platform/Metal/MTLDevice.h"

namespace metal
{
class MTLBuffer final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    void* contents() const { return m_Contents; }
    NSUInteger length() const { return m_Length; }
    MTLResourceOptions resourceOptions() const { return m_Options; }
    NSString* label() const { return m_Label; }
    void setLabel(NSString* label) { m_Label.reset(label); }
    MTLDevice* device() const { return m_Device; }

    // The layer's own: the GL buffer under it, in the device's share group.
    uint32_t GLName() const { return m_Name; }

    MTLBuffer(MTLDevice* device, uint32_t name, void* contents, NSUInteger length, MTLResourceOptions options);

protected:
    ~MTLBuffer() override;

private:
    StrongRef<MTLDevice> m_Device;
    uint32_t m_Name;
    void* m_Contents;
    NSUInteger m_Length;
    MTLResourceOptions m_Options;
    StrongRef<NSString> m_Label;
};
} // namespace metal
