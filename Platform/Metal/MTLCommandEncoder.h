#pragma once

// What every encoder of a command buffer shares: its command buffer, its
// label and endEncoding. An encoder issues its GL work as it is called, on
// the thread that made it, whose context of the device is current (the
// command buffer made it so). One encoder of a command buffer encodes at a
// time.

#include "Platform/Metal/NSObject.h"
#include "Platform/Metal/NSString.h"

#include <atomic>

namespace metal
{
class MTLCommandBuffer;
class MTLDevice;

class MTLCommandEncoder : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLDevice* device() const;
    NSString* label() const { return m_Label; }
    void setLabel(NSString* label) { m_Label.reset(label); }
    // Ends the encoder: what remains of its work is issued. Once; later
    // calls, and calls of an encoder that has ended, are reported once and
    // ignored.
    void endEncoding();

    // The layer's own.
    bool IsEncoding() const { return m_Encoding; }
    MTLCommandBuffer* CommandBuffer() const { return m_CommandBuffer; }

protected:
    explicit MTLCommandEncoder(MTLCommandBuffer* commandBuffer);
    ~MTLCommandEncoder() override;
    // The work of endEncoding.
    virtual void FinishEncoding() {}
    // False, reported once, when the encoder has ended.
    bool CheckEncoding() const;
    // From the destructors of the encoders: one released while it encodes
    // is ended (reported once).
    void EndAbandoned();

private:
    StrongRef<MTLCommandBuffer> m_CommandBuffer;
    StrongRef<NSString> m_Label;
    bool m_Encoding = true;
};
} // namespace metal
