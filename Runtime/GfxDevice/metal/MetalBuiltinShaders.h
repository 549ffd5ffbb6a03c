#pragma once

// The Metal device's own two shaders, compiled from source at run time:
// the clear shader, which clears the attachments of a pass already open by
// drawing a quad, and the blit shader, which draws one texture slice and
// level into another texture through a render pass, converting the pixel
// format (texture copies a blit encoder cannot do, and the shell's final
// copy into the drawable). Used on the thread that drives the device.

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/Metal/MTLVertexDescriptor.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <cstddef>
#include <cstdint>

class GfxDeviceMetal;
class GpuProgramMetal;

// The shader's name, both programs'.
extern const char* const kMetalClearShaderName;

// One per device, made at the first clear inside an open pass.
class MetalClearShader
{
public:
    // The channels of its quad: position and colour.
    static constexpr uint32_t kChannelMask = 5;

    MetalClearShader() = default;
    MetalClearShader(const MetalClearShader&) = delete;
    MetalClearShader& operator=(const MetalClearShader&) = delete;

    // Both programs from the source, unless made already; a program that
    // does not compile is not kept (the clear then draws nothing).
    void Create();
    // The programs through the device, and the parameter records, gone.
    void Release(GfxDeviceMetal& device);

    const GpuProgramMetal* GetVertexProgram() const { return m_Vertex; }
    const GpuProgramMetal* GetFragmentProgram() const { return m_Fragment; }
    const GpuProgramParameters& GetVertexParameters() const { return m_VertexParameters; }
    const GpuProgramParameters& GetFragmentParameters() const { return m_FragmentParameters; }
    // How many times the source was compiled (tests).
    int GetCompileCount() const { return m_CompileCount; }

private:
    GpuProgramMetal* m_Vertex = nullptr;
    GpuProgramMetal* m_Fragment = nullptr;
    GpuProgramParameters m_VertexParameters;
    GpuProgramParameters m_FragmentParameters;
    int m_CompileCount = 0;
};

// Each user keeps its own: the library, functions and buffers made at the
// first blit; the pipeline, labelled "Final Blit", for the last target's
// pixel format only.
class MetalBlitShader
{
public:
    MetalBlitShader() = default;
    MetalBlitShader(const MetalBlitShader&) = delete;
    MetalBlitShader& operator=(const MetalBlitShader&) = delete;

    // The target of the next blits; false when the blit functions do not
    // exist. A pipeline creation error is printed and leaves none.
    bool Prepare(metal::MTLTexture* target);
    // The source's slice and level drawn into the target's slice and level:
    // a one-level 2D view of the source for any slice or level but 0 or a
    // source that is not plain 2D (skipped with a message where the device
    // has no such views, or makes none). The device's open pass ends first.
    void Blit(GfxDeviceMetal& device, metal::MTLTexture* source, metal::NSUInteger sourceSlice,
              metal::NSUInteger sourceLevel, metal::NSUInteger destinationSlice, metal::NSUInteger destinationLevel);
    // The id's texture, slice 0 and level 0, into slice 0 and level 0.
    void BlitTextureId(GfxDeviceMetal& device, TextureID id);

    metal::MTLRenderPipelineState* GetPipeline() const { return m_Pipeline; }
    // Pipelines made so far (tests).
    int GetPipelineBuildCount() const { return m_PipelineBuilds; }

private:
    bool CreateFunctions();

    metal::StrongRef<metal::MTLFunction> m_VertexFunction;
    metal::StrongRef<metal::MTLFunction> m_FragmentFunction;
    metal::StrongRef<metal::MTLBuffer> m_Vertices;
    metal::StrongRef<metal::MTLBuffer> m_Indices;
    metal::StrongRef<metal::MTLVertexDescriptor> m_VertexDescriptor;
    metal::StrongRef<metal::MTLSamplerState> m_Sampler;
    metal::StrongRef<metal::MTLRenderPipelineState> m_Pipeline;
    metal::StrongRef<metal::MTLTexture> m_Target;
    metal::MTLPixelFormat m_PipelineFormat = metal::MTLPixelFormatInvalid;
    int m_PipelineBuilds = 0;
    bool m_Tried = false;
};
