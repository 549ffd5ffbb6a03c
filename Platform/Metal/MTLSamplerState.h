/*
 * Pairs a mutable sampler descriptor with the state made from it. A caller fills in the descriptor
 * and hands it to the device; the state's constructor copies the filters, anisotropy, address
 * modes and label, so a later setter call on the descriptor does not reach it. The LOD clamps go
 * to the GL object alone. Values are kept as Metal's enums and translated to GL's only while the
 * sampler is made.
 */
#pragma once

// Sampler states over GL sampler objects, shared by the device's share
// group. An encoder binds one to a stage's sampler index; it reaches GL's
// texture units at the draw, where the program says which texture index
// each sampler index serves (MetalStageBindings.h).

#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/NSString.h"

#include <cfloat>

namespace metal
{
// Serves both directions, but only magnification maps straight to GL_NEAREST or GL_LINEAR;
// minification is first joined with a MTLSamplerMipFilter.
enum MTLSamplerMinMagFilter : NSUInteger
{
    MTLSamplerMinMagFilterNearest = 0,
    MTLSamplerMinMagFilterLinear = 1,
};

enum MTLSamplerMipFilter : NSUInteger
{
    MTLSamplerMipFilterNotMipmapped = 0,
    MTLSamplerMipFilterNearest = 1,
    MTLSamplerMipFilterLinear = 2,
};

// ClampToEdge, Repeat and MirrorRepeat have GL counterparts in SamplerWrapGL. MirrorClampToEdge
// and ClampToZero reach its default case, which reports the mode and clamps to the edge.
enum MTLSamplerAddressMode : NSUInteger
{
    MTLSamplerAddressModeClampToEdge = 0,
    MTLSamplerAddressModeMirrorClampToEdge = 1,
    MTLSamplerAddressModeRepeat = 2,
    MTLSamplerAddressModeMirrorRepeat = 3,
    MTLSamplerAddressModeClampToZero = 4,
};

// Defaults as Metal's: nearest filters without mipmaps, clamp to edge, no
// anisotropy, every level.
class MTLSamplerDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLSamplerMinMagFilter minFilter() const { return m_MinFilter; }
    void setMinFilter(MTLSamplerMinMagFilter filter) { m_MinFilter = filter; }
    MTLSamplerMinMagFilter magFilter() const { return m_MagFilter; }
    void setMagFilter(MTLSamplerMinMagFilter filter) { m_MagFilter = filter; }
    MTLSamplerMipFilter mipFilter() const { return m_MipFilter; }
    void setMipFilter(MTLSamplerMipFilter filter) { m_MipFilter = filter; }
    NSUInteger maxAnisotropy() const { return m_MaxAnisotropy; }
    // Takes the number unchecked: 0 and 1 both leave GL's own setting alone, because only values
    // above 1 are sent.
    void setMaxAnisotropy(NSUInteger anisotropy) { m_MaxAnisotropy = anisotropy; }
    MTLSamplerAddressMode sAddressMode() const { return m_SAddressMode; }
    void setSAddressMode(MTLSamplerAddressMode mode) { m_SAddressMode = mode; }
    MTLSamplerAddressMode tAddressMode() const { return m_TAddressMode; }
    void setTAddressMode(MTLSamplerAddressMode mode) { m_TAddressMode = mode; }
    MTLSamplerAddressMode rAddressMode() const { return m_RAddressMode; }
    void setRAddressMode(MTLSamplerAddressMode mode) { m_RAddressMode = mode; }
    float lodMinClamp() const { return m_LodMinClamp; }
    void setLodMinClamp(float lod) { m_LodMinClamp = lod; }
    float lodMaxClamp() const { return m_LodMaxClamp; }
    void setLodMaxClamp(float lod) { m_LodMaxClamp = lod; }
    NSString* label() const { return m_Label; }
    void setLabel(NSString* label) { m_Label.reset(label); }

    MTLSamplerDescriptor() = default;

protected:
    ~MTLSamplerDescriptor() override = default;

private:
    friend class MTLSamplerState;
    MTLSamplerMinMagFilter m_MinFilter = MTLSamplerMinMagFilterNearest;
    MTLSamplerMinMagFilter m_MagFilter = MTLSamplerMinMagFilterNearest;
    MTLSamplerMipFilter m_MipFilter = MTLSamplerMipFilterNotMipmapped;
    NSUInteger m_MaxAnisotropy = 1;
    MTLSamplerAddressMode m_SAddressMode = MTLSamplerAddressModeClampToEdge;
    MTLSamplerAddressMode m_TAddressMode = MTLSamplerAddressModeClampToEdge;
    MTLSamplerAddressMode m_RAddressMode = MTLSamplerAddressModeClampToEdge;
    float m_LodMinClamp = 0.0f;
    // Large enough to limit nothing: a texture of 9 levels can still be sampled at its level 8.
    float m_LodMaxClamp = FLT_MAX;
    StrongRef<NSString> m_Label;
};

// Immutable: what the descriptor said when the state was made.
class MTLSamplerState final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    NSString* label() const { return m_Label; }
    MTLDevice* device() const { return m_Device; }

    // The layer's own: the GL sampler object, and the descriptor's values
    // (tests read them).
    uint32_t GLName() const { return m_Name; }
    MTLSamplerMinMagFilter MinFilter() const { return m_MinFilter; }
    MTLSamplerMinMagFilter MagFilter() const { return m_MagFilter; }
    MTLSamplerMipFilter MipFilter() const { return m_MipFilter; }
    // Gives the descriptor's number, not GL's: 16 stays 16 here even where the device's limit cut
    // the sampler object to 8.
    NSUInteger MaxAnisotropy() const { return m_MaxAnisotropy; }
    // The three address modes are also as requested, so a state made with ClampToZero answers
    // ClampToZero while its GL object clamps to the edge.
    MTLSamplerAddressMode SAddressMode() const { return m_SAddressMode; }
    MTLSamplerAddressMode TAddressMode() const { return m_TAddressMode; }
    MTLSamplerAddressMode RAddressMode() const { return m_RAddressMode; }

    MTLSamplerState(MTLDevice* device, const MTLSamplerDescriptor& descriptor, uint32_t name);

protected:
    ~MTLSamplerState() override;

private:
    // Retained because the destructor needs the device to delete m_Name, so the device must
    // outlive the state.
    StrongRef<MTLDevice> m_Device;
    StrongRef<NSString> m_Label;
    uint32_t m_Name;
    MTLSamplerMinMagFilter m_MinFilter;
    MTLSamplerMinMagFilter m_MagFilter;
    MTLSamplerMipFilter m_MipFilter;
    NSUInteger m_MaxAnisotropy;
    MTLSamplerAddressMode m_SAddressMode;
    MTLSamplerAddressMode m_TAddressMode;
    MTLSamplerAddressMode m_RAddressMode;
};
} // namespace metal
