#pragma once

// Hands out the command buffers of a device.

#include "Platform/Metal/MTLDevice.h"

namespace metal
{
class MTLCommandBuffer;

class MTLCommandQueue final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    // A new buffer, not enqueued, autoreleased.
    MTLCommandBuffer* commandBuffer();
    MTLDevice* device() const { return m_Device; }
    NSString* label() const { return m_Label; }
    void setLabel(NSString* label) { m_Label.reset(label); }

    explicit MTLCommandQueue(MTLDevice* device) : m_Device(StrongRef<MTLDevice>::Retain(device)) {}

protected:
    ~MTLCommandQueue() override = default;

private:
    StrongRef<MTLDevice> m_Device;
    StrongRef<NSString> m_Label;
};
} // namespace metal
