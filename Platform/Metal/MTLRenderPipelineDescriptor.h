#pragma once

// What a render pipeline fixes: per colour attachment the pixel format,
// blending and the write mask (defaults as Metal's: no blending, factors
// one and zero, add, every channel written); the depth and stencil formats,
// the sample count, alpha to coverage, the vertex layout and the two
// functions.

#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLPixelFormat.h"
#include "Platform/Metal/MTLVertexDescriptor.h"
#include "Platform/Metal/NSObject.h"
#include "Platform/Metal/NSString.h"

namespace metal
{
enum MTLBlendFactor : NSUInteger
{
    MTLBlendFactorZero = 0,
    MTLBlendFactorOne = 1,
    MTLBlendFactorSourceColor = 2,
    MTLBlendFactorOneMinusSourceColor = 3,
    MTLBlendFactorSourceAlpha = 4,
    MTLBlendFactorOneMinusSourceAlpha = 5,
    MTLBlendFactorDestinationColor = 6,
    MTLBlendFactorOneMinusDestinationColor = 7,
    MTLBlendFactorDestinationAlpha = 8,
    MTLBlendFactorOneMinusDestinationAlpha = 9,
    MTLBlendFactorSourceAlphaSaturated = 10,
};

enum MTLBlendOperation : NSUInteger
{
    MTLBlendOperationAdd = 0,
    MTLBlendOperationSubtract = 1,
    MTLBlendOperationReverseSubtract = 2,
    MTLBlendOperationMin = 3,
    MTLBlendOperationMax = 4,
};

// Red 8, green 4, blue 2, alpha 1.
typedef NSUInteger MTLColorWriteMask;
constexpr MTLColorWriteMask MTLColorWriteMaskNone = 0;
constexpr MTLColorWriteMask MTLColorWriteMaskAll = 15;

class MTLRenderPipelineColorAttachmentDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    void setPixelFormat(MTLPixelFormat format) { m_PixelFormat = format; }
    bool isBlendingEnabled() const { return m_Blending; }
    void setBlendingEnabled(bool enabled) { m_Blending = enabled; }
    MTLBlendFactor sourceRGBBlendFactor() const { return m_SourceRGB; }
    void setSourceRGBBlendFactor(MTLBlendFactor factor) { m_SourceRGB = factor; }
    MTLBlendFactor destinationRGBBlendFactor() const { return m_DestinationRGB; }
    void setDestinationRGBBlendFactor(MTLBlendFactor factor) { m_DestinationRGB = factor; }
    MTLBlendOperation rgbBlendOperation() const { return m_RGBOperation; }
    void setRgbBlendOperation(MTLBlendOperation operation) { m_RGBOperation = operation; }
    MTLBlendFactor sourceAlphaBlendFactor() const { return m_SourceAlpha; }
    void setSourceAlphaBlendFactor(MTLBlendFactor factor) { m_SourceAlpha = factor; }
    MTLBlendFactor destinationAlphaBlendFactor() const { return m_DestinationAlpha; }
    void setDestinationAlphaBlendFactor(MTLBlendFactor factor) { m_DestinationAlpha = factor; }
    MTLBlendOperation alphaBlendOperation() const { return m_AlphaOperation; }
    void setAlphaBlendOperation(MTLBlendOperation operation) { m_AlphaOperation = operation; }
    MTLColorWriteMask writeMask() const { return m_WriteMask; }
    void setWriteMask(MTLColorWriteMask mask) { m_WriteMask = mask; }

    MTLRenderPipelineColorAttachmentDescriptor() = default;

protected:
    ~MTLRenderPipelineColorAttachmentDescriptor() override = default;

private:
    MTLPixelFormat m_PixelFormat = MTLPixelFormatInvalid;
    bool m_Blending = false;
    MTLBlendFactor m_SourceRGB = MTLBlendFactorOne;
    MTLBlendFactor m_DestinationRGB = MTLBlendFactorZero;
    MTLBlendOperation m_RGBOperation = MTLBlendOperationAdd;
    MTLBlendFactor m_SourceAlpha = MTLBlendFactorOne;
    MTLBlendFactor m_DestinationAlpha = MTLBlendFactorZero;
    MTLBlendOperation m_AlphaOperation = MTLBlendOperationAdd;
    MTLColorWriteMask m_WriteMask = MTLColorWriteMaskAll;
};

// Colour attachments by index: 8.
class MTLRenderPipelineColorAttachmentDescriptorArray
{
public:
    static constexpr NSUInteger kCount = 8;

    // Made on first use; nil for an index of 8 or more.
    MTLRenderPipelineColorAttachmentDescriptor* objectAtIndexedSubscript(NSUInteger index);
    MTLRenderPipelineColorAttachmentDescriptor* Existing(NSUInteger index) const
    {
        return index < kCount ? m_Entries[index].get() : nullptr;
    }

private:
    StrongRef<MTLRenderPipelineColorAttachmentDescriptor> m_Entries[kCount];
};

class MTLRenderPipelineDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLFunction* vertexFunction() const { return m_VertexFunction; }
    void setVertexFunction(MTLFunction* function) { m_VertexFunction = StrongRef<MTLFunction>::Retain(function); }
    MTLFunction* fragmentFunction() const { return m_FragmentFunction; }
    void setFragmentFunction(MTLFunction* function)
    {
        m_FragmentFunction = StrongRef<MTLFunction>::Retain(function);
    }
    MTLVertexDescriptor* vertexDescriptor() const { return m_VertexDescriptor; }
    void setVertexDescriptor(MTLVertexDescriptor* descriptor)
    {
        m_VertexDescriptor = StrongRef<MTLVertexDescriptor>::Retain(descriptor);
    }
    MTLRenderPipelineColorAttachmentDescriptorArray* colorAttachments() { return &m_ColorAttachments; }
    const MTLRenderPipelineColorAttachmentDescriptorArray* colorAttachments() const { return &m_ColorAttachments; }
    MTLPixelFormat depthAttachmentPixelFormat() const { return m_DepthFormat; }
    void setDepthAttachmentPixelFormat(MTLPixelFormat format) { m_DepthFormat = format; }
    MTLPixelFormat stencilAttachmentPixelFormat() const { return m_StencilFormat; }
    void setStencilAttachmentPixelFormat(MTLPixelFormat format) { m_StencilFormat = format; }
    NSUInteger sampleCount() const { return m_SampleCount; }
    void setSampleCount(NSUInteger count) { m_SampleCount = count; }
    bool isAlphaToCoverageEnabled() const { return m_AlphaToCoverage; }
    void setAlphaToCoverageEnabled(bool enabled) { m_AlphaToCoverage = enabled; }
    NSString* label() const { return m_Label; }
    void setLabel(NSString* label) { m_Label = StrongRef<NSString>::Retain(label); }

    MTLRenderPipelineDescriptor() = default;

protected:
    ~MTLRenderPipelineDescriptor() override = default;

private:
    StrongRef<MTLFunction> m_VertexFunction;
    StrongRef<MTLFunction> m_FragmentFunction;
    StrongRef<MTLVertexDescriptor> m_VertexDescriptor;
    MTLRenderPipelineColorAttachmentDescriptorArray m_ColorAttachments;
    MTLPixelFormat m_DepthFormat = MTLPixelFormatInvalid;
    MTLPixelFormat m_StencilFormat = MTLPixelFormatInvalid;
    NSUInteger m_SampleCount = 1;
    bool m_AlphaToCoverage = false;
    StrongRef<NSString> m_Label;
};

class MTLDevice;

// A linked GL program of the two functions: the vertex inputs at the
// header's locations, each stage's uniform blocks and samplers at their
// binding and unit by the layer's fixed rule (MetalStageBindings.h), and
// copies of what the descriptor fixes.
class MTLRenderPipelineState final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    NSString* label() const { return m_Label; }

    // The layer's own: for the draws.
    uint32_t Program() const { return m_Program; }
    const MTLRenderPipelineDescriptor& Descriptor() const { return *m_Descriptor; }

    MTLRenderPipelineState(MTLDevice* device, uint32_t program, StrongRef<MTLRenderPipelineDescriptor> descriptor);

protected:
    ~MTLRenderPipelineState() override;

private:
    StrongRef<MTLDevice> m_Device;
    uint32_t m_Program;
    // A copy, so that later changes to the caller's do not reach the state.
    StrongRef<MTLRenderPipelineDescriptor> m_Descriptor;
    StrongRef<NSString> m_Label;
};

// MTLDevice::newRenderPipelineStateWithDescriptor: nil, with an error, for a
// descriptor without both functions or whose program does not link.
StrongRef<MTLRenderPipelineState> NewMetalRenderPipelineState(MTLDevice* device,
                                                              const MTLRenderPipelineDescriptor* descriptor,
                                                              StrongRef<NSError>* error);
} // namespace metal
