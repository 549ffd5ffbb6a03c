#pragma once

// The graphics device on Metal (the Metal layer of Platform/Metal). It runs
// on whichever thread owns the real device: the main thread, or the render
// thread behind the threaded client, where every command runs in its own
// autorelease pool (RunInAutoreleasePoolMetal). It takes no lock: only the
// completion handlers of its command buffers run elsewhere, and they only
// publish the completed frame and return the frame permit. One Metal device
// exists at a time: the back-buffer records, the active render targets,
// the frame numbers and the frame semaphore are the process's.

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLComputePipelineState.h"
#include "Platform/Metal/MTLDepthStencilState.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/MetalBuiltinShaders.h"
#include "Runtime/GfxDevice/metal/MetalCaches.h"
#include "Runtime/GfxDevice/metal/MetalCommandState.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationCacheMetal.h"

#include <memory>
#include <utility>

class BufferMetal;
class CappedSemaphore;
class MetalConstantStream;
class MetalScratchBuffer;
struct RenderSurfaceMetal;

// Frames the device lets the GPU have at once.
constexpr int kMetalMaxFramesInFlight = 4;
// Render-pass format indices the pipeline key can carry.
constexpr int kMetalMaxRenderPassFormats = 1 << kMetalPipelineFormatIndexBits;
// The default depth format (24-bit depth with stencil).
constexpr int kMetalDefaultDepthFormat = 2;

// The per-draw matrices the device writes into the programs' constant
// buffers itself, in the order of the parameters' per-draw slots: world,
// inverse world, view, inverse view, projection, view-projection.
constexpr int kMetalBuiltinMatrixCount = 6;
// A compute program: its pipeline and the threadgroup size it runs with.
struct ComputeProgramMetal
{
    metal::StrongRef<metal::MTLComputePipelineState> pipeline;
    metal::MTLSize threads;
};

struct MetalBuiltinMatrixBinding
{
    // Bit stage - 1 for each stage whose program reads the matrix.
    uint32_t stageMask = 0;
    // Per stage: the matrix's byte offset in its constant buffer, and that
    // buffer's index and size (index -1: the program's buffers hold none).
    int32_t offset[kShaderStageCount] = {};
    int32_t bufferIndex[kShaderStageCount] = {-1, -1, -1, -1, -1, -1};
    int32_t bufferSize[kShaderStageCount] = {};
};

class GfxDeviceMetal : public GfxThreadableDevice, public MetalPluginDevice
{
public:
    explicit GfxDeviceMetal(metal::MTLDevice* device);
    ~GfxDeviceMetal() override;

    // Life and state.
    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    DeviceBlendState* CreateBlendState(const GfxBlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override;
    void SetInvertWinding(bool invert) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // Viewport and scissor: the engine's rectangles (bottom-left origin on
    // the back buffer) in, and back from the getters.
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectInt GetScissorRect() const override;

    // Textures, shader properties and programs.
    void SetTextures(int stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShaders(const GpuProgram* const programs[kShaderStageCount],
                    const GpuProgramParameters* const parameters[kShaderStageCount],
                    const uint8_t* const values[kShaderStageCount]) override;
    bool IsShaderActive(int stage) const override;
    VertexDeclaration* GetVertexDeclaration(const ChannelInfoArray& channels) override;
    void DestroySubProgram(Tintwork::SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;

    // Buffers (BufferMetal.cpp).
    GfxBuffer* CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    // The buffer's MTLBuffer, stamped with the frame: the caller may hand
    // it to the GPU.
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeBufferPointerSecondary(GfxBuffer* buffer) override;
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    // Compute buffers by id; an id that names none does nothing.
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                uint32_t destinationOffset) override;

    // Render surfaces and targets (RenderPassMetal.cpp).
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth) override;
    void DiscardContents(RenderSurface*& surface) override;
    RenderSurface* GetActiveRenderColorSurface(int index) const override;
    RenderSurface* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    void SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth) override;
    int GetRenderSurfaceSize(bool color) const override;
    void DeallocRenderSurface(RenderSurface* surface) override;
    bool CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat) override;
    bool CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat) override;
    void DestroyRenderSurfaceImpl(RenderSurface* surface) override;
    void CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source) override;
    void SetRenderSurfaceUserFlags(RenderSurface* surface, int value) override;
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;

    // Textures (MetalTextures.cpp).
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    bool UnregisterNativeTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, int format, int mipCount, uint32_t uploadFlags, int extraValue) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void GenerateMips(RenderSurface* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int fourthValue, TextureID destination,
                            int destinationElement, int destinationMip, int eighthValue) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int fourthValue, int sourceX,
                           int sourceY, int width, int height, TextureID destination, int destinationElement,
                           int destinationMip, int destinationX, int destinationY, int fourteenthValue) override;

    // Frames.
    bool IsThreadable() const override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    void FinishRendering() override;

    // Readback and draws.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    // Draws (MetalPipelines.cpp), each through PrepareDrawMetal.
    void DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // The vertex count, instance count and first vertex from the compute
    // buffer's data at the offset: on the GPU, or read on the CPU where the
    // GPU has no indirect draws. Arguments outside the data are refused.
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    // Metal's indirect argument records in the compute buffer's data: on the
    // GPU, or read on the CPU and drawn as DrawBuffers draws one range
    // (indexed: index count, instance count, first index, base vertex;
    // else vertex count, instance count, first vertex).
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                             VertexDeclaration* declaration, GfxPrimitiveType topology, ComputeBufferID argumentsBuffer,
                             uint32_t argumentsOffset, uint32_t channelMask) override;
    // 16-bit indices: the index count, instance count and first index from
    // the compute buffer's data, as DrawNullGeometryIndirect takes them; by
    // the CPU, a range outside the index buffer is refused.
    void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                       uint32_t offset) override;
    // 16-bit indices from index firstIndex; a range outside the buffer is
    // refused with an error.
    void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, uint32_t indexCount,
                               uint32_t instanceCount, uint32_t firstIndex) override;

    // Labels, queries, compute constant buffers and the dynamic VBO.
    void SetRenderSurfaceName(RenderSurface* surface, const char* name) override;
    void ReloadResources() override;
    void* GetNativeGfxDevice() override;
    bool SetCurrentDisplay(int displayIndex) override;
    // Random-write targets (MetalCompute.cpp): eight, each a texture or a
    // compute buffer; an index outside 0 to 7 is warned about and ignored.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                      ComputeConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles) override;
    // Compute programs (MetalCompute.cpp): the blob is the kernel's text in
    // the layer's dialect, entry "computeMain", followed by its threadgroup
    // size as three 32-bit counts. Null, with a message, when it cannot run.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferHandle* constantBuffers,
                                      uint32_t dirtyMask, size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindIndices) override;
    // A compute buffer is bound from its counter word, so a kernel's storage
    // block starts with it; textures by their packed texture and sampler
    // indices.
    void UpdateComputeResources(const ComputeTextureBindings& textures, const ComputeSamplerBindings& samplers,
                                const ComputeConstantBufferBindings& constantBuffers,
                                const ComputeBufferBindings& buffers) override;
    void SetComputeProgram(ComputeProgramHandle& program) override;
    void DispatchComputeProgram(ComputeProgramHandle& program, int x, int y, int z) override;
    // Group counts read on the CPU where the GPU has no indirect dispatch.
    void DispatchComputeProgramIndirect(ComputeProgramHandle& program, ComputeBufferID arguments,
                                        uint32_t offset) override;
    DynamicVBO* CreateDynamicVBO() override;

    // The native plug-ins' side.
    metal::MTLDevice* GetPluginMTLDevice() override;
    metal::MTLCommandBuffer* GetPluginCommandBuffer() override;
    metal::NSObject* GetPluginRenderEncoder() override;
    void EndPluginRenderPass() override;
    metal::NSObject* GetPluginSurfaceTexture(RenderSurface* surface) override;
    metal::NSObject* GetPluginSurfaceResolveTexture(RenderSurface* surface) override;
    metal::NSObject* GetPluginSurfaceStencilTexture(RenderSurface* surface) override;

    // The Metal device's own.
    metal::MTLDevice* GetMTLDevice() const { return m_Device; }
    MetalCommandState& GetCommandState() { return m_Commands; }
    MetalScratchBuffer& GetScratchBuffer() { return *m_ScratchBuffer; }
    MetalConstantStream& GetConstantStream() { return *m_ConstantStream; }
    // Shader constants (MetalConstantStream.cpp). The bindings of the
    // built-in matrices, rebuilt by every SetShaders.
    const MetalBuiltinMatrixBinding& GetBuiltinMatrixBindingMetal(int matrix) const
    {
        return m_BuiltinMatrices[matrix];
    }
    MetalTextureManager& GetTextureManager() { return m_TextureManager; }
    // Compute buffers by id: each enters itself when made, leaves when it
    // goes.
    MetalIdMap<BufferMetal*>& GetComputeBuffers() { return m_ComputeBuffers; }
    BufferMetal* FindComputeBufferMetal(ComputeBufferID id) const;
    metal::MTLBuffer* GetDefaultVertexAttributes() const { return m_DefaultVertexAttributes; }
    // A command buffer of the shell's queue exists (made when there is none).
    bool EnsureCommandBufferMetal();
    // The frame end: the frame permit (waited for while four frames are on
    // the GPU), the completion handler, the commit. False, with nothing
    // committed, when the device is being destroyed meanwhile.
    bool SubmitFrameMetal();
    // The next frame: its number, its command buffer and the back buffer
    // bound with clear hints.
    void StartNextFrameMetal(RenderSurface* color, RenderSurface* depth);
    // Passes (RenderPassMetal.cpp).
    void EnsureRenderPassMetal();
    void BeginRenderPassMetal(uint32_t clearFlags, const ColorRGBAf& color, int stencil, float depth);
    void EndRenderPassMetal();
    void ApplyRenderTargetsMetal(const GfxRenderTargetSetup& setup);
    // The clear inside an open pass, a quad of the built-in clear shader
    // (MetalBuiltinShaders.cpp): far depth and stencil 0 whatever the values
    // asked, every state, program and matrix restored after.
    void ClearWithQuadMetal(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil);
    const MetalClearShader& GetClearShaderMetal() const { return m_ClearShader; }
    MetalBlitShader& GetCopyBlitShaderMetal();
    void ApplyViewportMetal();
    void ApplyScissorMetal();

    // The cached or new compute pipeline of the function (nil cached too,
    // printed once), until its compute program is destroyed.
    metal::MTLComputePipelineState* GetComputePipelineMetal(metal::MTLFunction* function);
    size_t GetComputePipelineCountMetal() const { return m_ComputePipelines.size(); }
    const ComputeProgramMetal* GetComputeProgramMetal() const { return m_ComputeProgram; }

    // Pipelines and states (MetalPipelines.cpp). The cached or new state of
    // the key, kept for the device's life (labels number them from 0).
    metal::MTLDepthStencilState* GetDepthStencilStateMetal(const DepthStencilKey& key);
    size_t GetDepthStencilStateCountMetal() const { return m_DepthStencilStates.size(); }
    // A draw's depth-stencil and raster state on the render encoder, each
    // only when dirty: the depth-stencil state set only for a target with a
    // depth format, the stencil reference always; culling, winding, the
    // negated depth bias and the fill mode.
    void ApplyDepthStencilAndRasterMetal();
    // The index of the active targets' render-pass format: the current one,
    // or when that is -1 (the targets changed, a pass ended) the format
    // built, looked up and added with the next index, and kept as current.
    // -1, reported once, past kMetalMaxRenderPassFormats signatures.
    int GetRenderPassFormatIndexForDrawMetal();
    // The cached or new pipeline state of the key: null, without caching,
    // when a program is missing; a failed creation is printed once and
    // cached as null.
    metal::MTLRenderPipelineState* CreateRenderPipelineMetal(const MetalPipelineKey& key);
    // A draw's pipeline key from the bound programs, blend state, targets
    // and the draw's streams; the pipeline state set on the encoder with the
    // draw's constants, depth-stencil and raster state. False, and nothing
    // to draw, without a pipeline. packed receives the key's word.
    bool PrepareDrawMetal(const VertexDeclaration* declaration, const GfxVertexStream* streams, int streamCount,
                          uint32_t channelMask, uint32_t& packed);
    size_t GetRenderPipelineCountMetal() const { return m_RenderPipelines.Size(); }
    // The signature of an index; null for one never given out.
    const RenderPassFormat* GetRenderPassFormatMetal(int index) const;
    size_t GetRenderPassFormatCountMetal() const { return m_RenderPassFormats.size(); }

    // What the draws read (the pipelines' part) and the tests see.
    const DeviceBlendState* GetCurrentBlendState() const { return m_BlendState; }
    const DeviceRasterState* GetCurrentRasterState() const { return m_RasterState; }
    const DeviceDepthState* GetCurrentDepthState() const { return m_DepthState; }
    const DeviceStencilState* GetCurrentStencilState() const { return m_StencilState; }
    bool IsRasterStateDirty() const { return m_RasterDirty; }
    bool IsDepthStencilDirty() const { return m_DepthStencilDirty; }
    // What a draw applies: whether the state is dirty, which it no longer
    // is afterwards.
    bool ConsumeRasterStateDirty() { return std::exchange(m_RasterDirty, false); }
    bool ConsumeDepthStencilDirty() { return std::exchange(m_DepthStencilDirty, false); }
    int GetStencilReference() const { return m_StencilReference; }
    bool GetInvertWinding() const { return m_InvertWinding; }
    // -1 when the render-pass format has to be looked up again.
    int GetRenderPassFormatIndex() const { return m_RenderPassFormatIndex; }
    void SetRenderPassFormatIndex(int index) { m_RenderPassFormatIndex = index; }
    const GpuProgram* GetBoundProgram(int stage) const { return m_Programs[stage]; }
    const GpuProgramParameters* GetBoundParameters(int stage) const { return m_Parameters[stage]; }
    // Frame numbers of the last frame whose back buffer was fetched.
    int GetLastFetchedFrame() const { return m_LastFetchedFrame; }
    // The pipelines that the encoder was last given; forgotten at every
    // pass and invalidation.
    const void* GetCurrentRenderPipeline() const { return m_CurrentRenderPipeline; }
    const void* GetCurrentComputePipeline() const { return m_CurrentComputePipeline; }
    TextureID GetRandomWriteTextureMetal(int index) const { return m_RandomWriteTextures[index]; }
    ComputeBufferID GetRandomWriteBufferMetal(int index) const { return m_RandomWriteBuffers[index]; }
    int GetHighestRandomWriteTargetMetal() const { return m_HighestRandomWriteTarget; }
    void SetCurrentRenderPipeline(const void* pipeline) { m_CurrentRenderPipeline = pipeline; }
    void SetCurrentComputePipeline(const void* pipeline) { m_CurrentComputePipeline = pipeline; }

private:
    void FetchBackBufferMetal();
    // The stages' constant buffers laid out as the draw's block.
    void LayOutConstantBuffersMetal();
    void BindBuiltinMatricesMetal();
    void WriteBuiltinMatrixMetal(int matrix, const Matrix4x4f& value);
    // Before a draw: each random-write target bound for the fragment stage.
    void BindRandomWriteTargetsMetal();

    metal::StrongRef<metal::MTLDevice> m_Device;
    MetalCommandState m_Commands;
    const GpuProgram* m_Programs[kShaderStageCount] = {};
    const GpuProgramParameters* m_Parameters[kShaderStageCount] = {};
    int m_RenderPassFormatIndex = -1;

    VertexDeclarationCacheMetal m_VertexDeclarations;
    MetalKeySet<DeviceBlendState> m_BlendStates;
    MetalKeySet<DeviceDepthState> m_DepthStates;
    MetalKeySet<DeviceStencilState> m_StencilStates;
    MetalKeySet<DeviceRasterState> m_RasterStates;
    MetalKeyMap<DepthStencilKey, metal::StrongRef<metal::MTLDepthStencilState>> m_DepthStencilStates;
    MetalKeyMap<RenderPassFormat, int> m_RenderPassFormatIndices;
    MetalHashMap<MetalPipelineKey, metal::StrongRef<metal::MTLRenderPipelineState>> m_RenderPipelines;
    dynamic_array<RenderPassFormat> m_RenderPassFormats{kMemGfxDevice};
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    bool m_RasterDirty = true;
    bool m_DepthStencilDirty = true;
    int m_StencilReference = -1;
    const void* m_CurrentRenderPipeline = nullptr;
    const void* m_CurrentComputePipeline = nullptr;

    RectInt m_Viewport;
    RectInt m_Scissor;
    int m_LastFetchedFrame = -1;
    bool m_InvertWinding = false;
    bool m_Wireframe = false;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;

    metal::StrongRef<metal::MTLBuffer> m_DefaultVertexAttributes;
    std::unique_ptr<MetalScratchBuffer> m_ScratchBuffer;
    std::unique_ptr<MetalConstantStream> m_ConstantStream;
    MetalBuiltinMatrixBinding m_BuiltinMatrices[kMetalBuiltinMatrixCount];
    static constexpr int kRandomWriteTargetCount = 8;
    TextureID m_RandomWriteTextures[kRandomWriteTargetCount];
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteTargetCount];
    int m_HighestRandomWriteTarget = -1;
    // The values a property sheet gives the bound programs.
    dynamic_array<uint8_t> m_ParameterValues = dynamic_array<uint8_t>(kMemGfxDevice);
    MetalTextureManager m_TextureManager;
    MetalIdMap<BufferMetal*> m_ComputeBuffers;
    struct ComputePipelineEntryMetal
    {
        metal::StrongRef<metal::MTLFunction> function;
        metal::StrongRef<metal::MTLComputePipelineState> state;
    };
    dynamic_array<ComputePipelineEntryMetal> m_ComputePipelines{kMemGfxDevice};
    ComputeProgramMetal* m_ComputeProgram = nullptr;
    MetalClearShader m_ClearShader;
    // The texture copies' blit shader, made at the first copy that needs it.
    std::unique_ptr<MetalBlitShader> m_CopyBlitShader;
};

// The live Metal device, or null.
GfxDeviceMetal* GetMetalDevice();
// The device's current command buffer, on which the shell presents the
// frame's drawable at endFrameRendering; null without one.
metal::MTLCommandBuffer* GetCurrentCommandBufferMetal();
// The render thread's wrapper around each command: one autorelease pool
// pushed before the call and popped after it.
void RunInAutoreleasePoolMetal(void (*function)(void* data), void* data);

// The frame semaphore (tests watch its count).
CappedSemaphore& GetMetalFrameSemaphore();

// Renderer 16: the descriptor classes from the shell's Metal bundle, the
// shell's rendering started, the device made on the shell's MTLDevice; null
// when the shell has none, or no command queue.
GfxDevice* CreateMetalGfxDevice(int renderer);
// Registers the factory for renderer 16.
void RegisterGfxDeviceMetal();
