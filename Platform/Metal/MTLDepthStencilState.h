#pragma once

// Depth and stencil states. A state is plain values: the render encoder
// turns it into GL's depth and stencil tests when it is set, and again for
// a new stencil reference. A face without a stencil descriptor has no
// stencil test (it always passes and writes nothing).

#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/NSString.h"

#include <cstdint>

namespace metal
{
enum MTLCompareFunction : NSUInteger
{
    MTLCompareFunctionNever = 0,
    MTLCompareFunctionLess = 1,
    MTLCompareFunctionEqual = 2,
    MTLCompareFunctionLessEqual = 3,
    MTLCompareFunctionGreater = 4,
    MTLCompareFunctionNotEqual = 5,
    MTLCompareFunctionGreaterEqual = 6,
    MTLCompareFunctionAlways = 7,
};

enum MTLStencilOperation : NSUInteger
{
    MTLStencilOperationKeep = 0,
    MTLStencilOperationZero = 1,
    MTLStencilOperationReplace = 2,
    MTLStencilOperationIncrementClamp = 3,
    MTLStencilOperationDecrementClamp = 4,
    MTLStencilOperationInvert = 5,
    MTLStencilOperationIncrementWrap = 6,
    MTLStencilOperationDecrementWrap = 7,
};

// GL's compare function and stencil operation for Metal's.
uint32_t GLCompareFunction(MTLCompareFunction function);
uint32_t GLStencilOperation(MTLStencilOperation operation);

// Defaults as Metal's: always passes, keeps, all mask bits.
class MTLStencilDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLCompareFunction stencilCompareFunction() const { return m_Compare; }
    void setStencilCompareFunction(MTLCompareFunction function) { m_Compare = function; }
    MTLStencilOperation stencilFailureOperation() const { return m_StencilFail; }
    void setStencilFailureOperation(MTLStencilOperation operation) { m_StencilFail = operation; }
    MTLStencilOperation depthFailureOperation() const { return m_DepthFail; }
    void setDepthFailureOperation(MTLStencilOperation operation) { m_DepthFail = operation; }
    MTLStencilOperation depthStencilPassOperation() const { return m_Pass; }
    void setDepthStencilPassOperation(MTLStencilOperation operation) { m_Pass = operation; }
    uint32_t readMask() const { return m_ReadMask; }
    void setReadMask(uint32_t mask) { m_ReadMask = mask; }
    uint32_t writeMask() const { return m_WriteMask; }
    void setWriteMask(uint32_t mask) { m_WriteMask = mask; }

    MTLStencilDescriptor() = default;

protected:
    ~MTLStencilDescriptor() override = default;

private:
    MTLCompareFunction m_Compare = MTLCompareFunctionAlways;
    MTLStencilOperation m_StencilFail = MTLStencilOperationKeep;
    MTLStencilOperation m_DepthFail = MTLStencilOperationKeep;
    MTLStencilOperation m_Pass = MTLStencilOperationKeep;
    uint32_t m_ReadMask = 0xFFFFFFFFu;
    uint32_t m_WriteMask = 0xFFFFFFFFu;
};

// Defaults as Metal's: depth always passes and is not written, no stencil
// descriptors. The face descriptors are copied when set.
class MTLDepthStencilDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLCompareFunction depthCompareFunction() const { return m_DepthCompare; }
    void setDepthCompareFunction(MTLCompareFunction function) { m_DepthCompare = function; }
    bool isDepthWriteEnabled() const { return m_DepthWrite; }
    void setDepthWriteEnabled(bool enabled) { m_DepthWrite = enabled; }
    MTLStencilDescriptor* frontFaceStencil() const { return m_Front; }
    void setFrontFaceStencil(MTLStencilDescriptor* descriptor) { m_Front = CopyOf(descriptor); }
    MTLStencilDescriptor* backFaceStencil() const { return m_Back; }
    void setBackFaceStencil(MTLStencilDescriptor* descriptor) { m_Back = CopyOf(descriptor); }
    NSString* label() const { return m_Label; }
    void setLabel(NSString* label) { m_Label.reset(label); }

    MTLDepthStencilDescriptor() = default;

protected:
    ~MTLDepthStencilDescriptor() override = default;

private:
    static StrongRef<MTLStencilDescriptor> CopyOf(const MTLStencilDescriptor* descriptor);

    MTLCompareFunction m_DepthCompare = MTLCompareFunctionAlways;
    bool m_DepthWrite = false;
    StrongRef<MTLStencilDescriptor> m_Front;
    StrongRef<MTLStencilDescriptor> m_Back;
    StrongRef<NSString> m_Label;
};

// Immutable: what the descriptor said when the state was made.
class MTLDepthStencilState final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    NSString* label() const { return m_Label; }
    MTLDevice* device() const { return m_Device; }

    // The layer's own: one face's stencil test as the encoder issues it.
    struct Face
    {
        bool enabled = false;
        MTLCompareFunction compare = MTLCompareFunctionAlways;
        MTLStencilOperation stencilFail = MTLStencilOperationKeep;
        MTLStencilOperation depthFail = MTLStencilOperationKeep;
        MTLStencilOperation pass = MTLStencilOperationKeep;
        uint32_t readMask = 0xFFFFFFFFu;
        uint32_t writeMask = 0xFFFFFFFFu;
    };
    MTLCompareFunction DepthCompare() const { return m_DepthCompare; }
    bool DepthWrite() const { return m_DepthWrite; }
    const Face& FrontFace() const { return m_Front; }
    const Face& BackFace() const { return m_Back; }
    // GL's depth test, depth mask and stencil tests on the current context,
    // with the stencil reference.
    void Apply(uint32_t stencilReference) const;

    MTLDepthStencilState(MTLDevice* device, const MTLDepthStencilDescriptor& descriptor);

protected:
    ~MTLDepthStencilState() override = default;

private:
    StrongRef<MTLDevice> m_Device;
    StrongRef<NSString> m_Label;
    MTLCompareFunction m_DepthCompare;
    bool m_DepthWrite;
    Face m_Front;
    Face m_Back;
};
} // namespace metal
