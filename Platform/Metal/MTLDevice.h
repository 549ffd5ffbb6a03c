#pragma once

// The GPU as the Metal device sees it, over OpenGL ES 3.1 through Mesa. The
// device owns a GL share group from uikit::GLContext: every thread that
// calls into the layer gets its own context in the group, made current by
// the layer on that thread's first call that needs GL and left current (a
// thread that talks to the layer leaves GL to it). One device lives at a
// time: MTLCreateSystemDefaultDevice hands out the living one.

#include "Platform/Metal/GLFacts.h"
#include "Platform/Metal/NSString.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <memory>

namespace uikit
{
class GLContext;
}

namespace metal
{
class MTLBuffer;
class MTLCommandQueue;
class MTLCompileOptions;
class MTLComputePipelineDescriptor;
class MTLComputePipelineState;
class MTLLibrary;
class MTLRenderPipelineDescriptor;
class MTLRenderPipelineState;
class MTLDepthStencilDescriptor;
class MTLDepthStencilState;
class MTLSamplerDescriptor;
class MTLSamplerState;
class MTLTexture;
class MTLTextureDescriptor;
class NSError;

enum MTLFeatureSet : NSUInteger
{
    MTLFeatureSet_iOS_GPUFamily2_v1 = 1,
    MTLFeatureSet_iOS_GPUFamily3_v1 = 2,
    MTLFeatureSet_iOS_GPUFamily3_v2 = 3,
};

// Every buffer of the layer is shared storage with the default CPU cache
// mode, whatever is asked: the CPU writes where GL reads.
typedef NSUInteger MTLResourceOptions;
constexpr MTLResourceOptions MTLResourceStorageModeShared = 0;
constexpr MTLResourceOptions MTLResourceCPUCacheModeDefaultCache = 0;

class MTLDevice final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    // GL_RENDERER of the context.
    NSString* name() const { return m_Name; }
    bool supportsFeatureSet(MTLFeatureSet featureSet) const;
    bool supportsTextureSampleCount(NSUInteger sampleCount) const;
    // Buffers above it are not made.
    NSUInteger maxBufferLength() const { return kMaxBufferLength; }

    // Zero-filled contents, mapped for the buffer's life; nil for length 0,
    // above maxBufferLength, or when GL cannot make it.
    StrongRef<MTLBuffer> newBufferWithLength(NSUInteger length, MTLResourceOptions options);
    // Nil for a nil descriptor, a size of 0 or above kMaxTextureSize, more
    // levels than the size has, a kind the layer does not make (1D, cube
    // arrays), samples other than one outside 2D multisample, or 2D
    // multisample with other than a power of two from 2 to GL_MAX_SAMPLES
    // samples and one level, or a format without storage here (reported
    // once). Memoryless and private textures are plain GL storage.
    StrongRef<MTLTexture> newTextureWithDescriptor(const MTLTextureDescriptor* descriptor);
    // A Depth32Float texture of the descriptor's kind and size and, into
    // stencil, a Stencil8 texture over the same GL storage: OpenGL ES here
    // takes a depth and a stencil texture in one framebuffer only as one
    // GL_DEPTH32F_STENCIL8 texture. Each answers its own pixel format and
    // label; the stencil texture keeps the storage alive. Nil (both) where
    // the storage cannot be made.
    StrongRef<MTLTexture> newDepthTextureWithStencil(const MTLTextureDescriptor* descriptor,
                                                     StrongRef<MTLTexture>& stencil);
    // A GL sampler object of the descriptor's filters, address modes,
    // anisotropy (at most GL's maximum) and level range; nil for a nil
    // descriptor or when GL cannot make it. Address modes GL ES lacks
    // (mirror clamp, clamp to zero) clamp to the edge, reported once.
    StrongRef<MTLSamplerState> newSamplerStateWithDescriptor(const MTLSamplerDescriptor* descriptor);
    StrongRef<MTLCommandQueue> newCommandQueue();
    // A library of the text in the layer's dialect (MTLLibrary.h); nil on
    // failure. error (may be null) receives what the compile reported,
    // warnings included.
    StrongRef<MTLLibrary> newLibraryWithSource(NSString* source, const MTLCompileOptions* options,
                                               StrongRef<NSError>* error);
    // The linked program of the descriptor's functions (MTLRenderPipelineDescriptor.h);
    // nil, with the reason in error (may be null), when it cannot be made.
    StrongRef<MTLRenderPipelineState> newRenderPipelineStateWithDescriptor(const MTLRenderPipelineDescriptor* descriptor,
                                                                          StrongRef<NSError>* error);
    // The kernel's compute programs (MTLComputePipelineState.h); nil, with
    // the reason in error (may be null), when it cannot be made.
    StrongRef<MTLComputePipelineState> newComputePipelineStateWithDescriptor(
        const MTLComputePipelineDescriptor* descriptor, StrongRef<NSError>* error);
    // Nil for a nil descriptor; the state holds values only (no GL object).
    StrongRef<MTLDepthStencilState> newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor* descriptor);

    // The layer's own. Makes the calling thread's context of the device's
    // share group current, making the context on the thread's first call
    // (with Metal's clip space: upper-left origin, depth 0 to 1); false,
    // reported, when it cannot be made or made current.
    bool MakeContextCurrent();
    // Whether the calling thread's context of the group is current.
    bool IsContextCurrent() const;
    // Deletes a GL buffer, texture or sampler now when the calling thread's
    // context of the group is current, else at the next MakeContextCurrent
    // of any thread.
    void DeleteBufferName(uint32_t name);
    void DeleteTextureName(uint32_t name);
    void DeleteSamplerName(uint32_t name);
    void DeleteShaderName(uint32_t name);
    void DeleteProgramName(uint32_t name);
    const GLFacts& Facts() const { return m_Facts; }
    // Never the same for two devices of the process.
    uint64_t Serial() const { return m_Serial; }
    // The calling thread's context of the group; null before the thread's
    // first MakeContextCurrent.
    uikit::GLContext* ThreadContext() const;

    static constexpr NSUInteger kMaxBufferLength = 256ull * 1024 * 1024;
    static constexpr NSUInteger kMaxTextureSize = 16384;

    MTLDevice() = default;

protected:
    ~MTLDevice() override;

private:
    friend StrongRef<MTLDevice> MTLCreateSystemDefaultDevice();
    bool MakeContextCurrentSlow();
    enum NameKind
    {
        kNameBuffer,
        kNameTexture,
        kNameSampler,
        kNameShader,
        kNameProgram,
        kNameKindCount,
    };
    void DeletePendingNames();
    void DeleteName(NameKind kind, uint32_t name);
    static void DeleteGLNames(NameKind kind, size_t count, const uint32_t* names);

    uint64_t m_Serial = 0;
    GLFacts m_Facts;
    StrongRef<NSString> m_Name;
    std::shared_ptr<uikit::GLContext> m_RootContext;
    Mutex m_PendingMutex;
    dynamic_array<uint32_t> m_PendingNames[kNameKindCount] = {
        dynamic_array<uint32_t>(kMemGfxDevice), dynamic_array<uint32_t>(kMemGfxDevice),
        dynamic_array<uint32_t>(kMemGfxDevice), dynamic_array<uint32_t>(kMemGfxDevice),
        dynamic_array<uint32_t>(kMemGfxDevice)};
    std::atomic<bool> m_HasPendingNames{false};
};

// The living device, or a new one on an OpenGL ES context from
// uikit::GLContext; nil (printed once) when the context lacks what the layer
// needs (MissingRequirement). The calling thread keeps the device's context
// current.
StrongRef<MTLDevice> MTLCreateSystemDefaultDevice();
} // namespace metal
