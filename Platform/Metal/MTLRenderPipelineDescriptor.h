#pragma once

// What a render pipeline fixes per colour attachment: the pixel format,
// blending and the write mask. Defaults as Metal's: no blending, factors
// one and zero, add, every channel written.

#include "Platform/Metal/MTLPixelFormat.h"
#include "Platform/Metal/NSObject.h"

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
} // namespace metal
