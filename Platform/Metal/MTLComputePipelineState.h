#pragma once

// Compute pipelines over GL compute programs. GL fixes a kernel's
// threadgroup size when it compiles it, so a state links one program per
// size it is dispatched with, made at the first such dispatch. Each
// program's uniform blocks and storage blocks go to the binding of their
// header index, its samplers to the compute stage's units
// (MetalStageBindings.h); images (textures the kernel writes) are bound to
// the image unit of their texture index, which the text gives as their
// binding.

#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLTexture.h"

#include <cstdint>

namespace metal
{
class MTLDevice;

class MTLComputePipelineDescriptor final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLFunction* computeFunction() const { return m_Function; }
    void setComputeFunction(MTLFunction* function) { m_Function = StrongRef<MTLFunction>::Retain(function); }
    NSString* label() const { return m_Label; }
    void setLabel(NSString* label) { m_Label = StrongRef<NSString>::Retain(label); }

    MTLComputePipelineDescriptor() = default;

protected:
    ~MTLComputePipelineDescriptor() override = default;

private:
    StrongRef<MTLFunction> m_Function;
    StrongRef<NSString> m_Label;
};

class MTLComputePipelineState final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    // GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS.
    NSUInteger maxTotalThreadsPerThreadgroup() const { return m_MaxThreads; }
    NSString* label() const { return m_Label; }

    // The layer's own: the linked program for that threadgroup size (0,
    // reported once, when a size is above GL's limits or does not link).
    // Needs the device's context current.
    uint32_t ProgramFor(const MTLSize& threads);
    MTLFunction* Function() const { return m_Function; }
    // Whether the kernel writes the texture as an image (which GL binds to
    // an image unit, the texture index, rather than a texture unit).
    bool IsImage(const MetalShaderTexture& texture) const;

    MTLComputePipelineState(MTLDevice* device, StrongRef<MTLFunction> function, NSUInteger maxThreads,
                            NSString* label);

protected:
    ~MTLComputePipelineState() override;

private:
    struct SizedProgram
    {
        MTLSize threads;
        uint32_t program;
    };
    StrongRef<MTLDevice> m_Device;
    StrongRef<MTLFunction> m_Function;
    NSUInteger m_MaxThreads;
    StrongRef<NSString> m_Label;
    dynamic_array<SizedProgram> m_Programs{kMemGfxDevice};

    friend StrongRef<MTLComputePipelineState> NewMetalComputePipelineState(
        MTLDevice* device, const MTLComputePipelineDescriptor* descriptor, StrongRef<NSError>* error);
};

// MTLDevice::newComputePipelineStateWithDescriptor: nil, with the reason in
// error (may be null), without a kernel function or when the kernel does
// not link at one thread a group.
StrongRef<MTLComputePipelineState> NewMetalComputePipelineState(MTLDevice* device,
                                                                const MTLComputePipelineDescriptor* descriptor,
                                                                StrongRef<NSError>* error);
} // namespace metal
