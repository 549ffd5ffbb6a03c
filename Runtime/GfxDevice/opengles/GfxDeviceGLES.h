#pragma once

// The graphics device on OpenGL ES 2.0, 3.0 and 3.1 (and desktop GL core
// through the same code). Driven from the main thread only, with the app
// shell's context current there. Every GL call goes through the API layer
// and its state cache; state objects are interned and compared by pointer;
// render-target changes are bound lazily before the next GL work.

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationCacheGLES.h"

#include <map>
#include <memory>

class GlslGpuProgramGLES;
class DataBufferGLES;
struct ComputeBufferGLES;
struct ComputeProgramGLES;
struct TextureRecordGLES;

// The counter staging buffer: 1,024 bytes, one 4-byte counter a slot.
constexpr int kCounterStagingBytesGLES = 1024;
constexpr int kCounterStagingSlotsGLES = kCounterStagingBytesGLES / 4;

// The six built-in matrices the device writes into the active program.
enum BuiltinMatrixGLES : int
{
    kBuiltinObjectToWorld = 0,
    kBuiltinWorldToObject = 1,
    kBuiltinMatrixViewGLES = 2,
    kBuiltinMatrixInvViewGLES = 3,
    kBuiltinMatrixProjectionGLES = 4,
    kBuiltinMatrixViewProjGLES = 5,
    kBuiltinMatrixCountGLES = 6,
};

constexpr int kRandomWriteTargetCountGLES = 8;

// Per slot a texture or a compute buffer (at most one set); highest -1: none.
struct RandomWriteTargetsGLES
{
    int highest = -1;
    TextureID textures[kRandomWriteTargetCountGLES];
    ComputeBufferID buffers[kRandomWriteTargetCountGLES];
};

struct BuiltinMatrixBindingGLES
{
    bool present = false;
    const GpuProgramParameters::PerDrawMatrixSlot* parameter = nullptr;
    // -1: a plain uniform.
    int constantBuffer = -1;
};

class GfxDeviceGLES : public GfxThreadableDevice, private DeviceDefaultsGLES
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // False when no context is current after the master-context call.
    virtual bool Init(int level);

    // Lifetime and state.
    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetContextLevel() const override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;

    // State objects.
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

    // Matrices.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetInvertWinding(bool invert) override;

    // Viewport and scissor.
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectInt GetScissorRect() const override;

    // Textures and programs.
    void SetTextures(int stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                              const GpuProgramParameters* const parameters[kShaderStageCount],
                              const ShaderPropertySheet* properties, const ShaderPassContext* context) override;
    void SetShaders(const GpuProgram* const programs[kShaderStageCount],
                    const GpuProgramParameters* const parameters[kShaderStageCount],
                    const uint8_t* const values[kShaderStageCount]) override;
    // New values for the active program, prepared from its parameters.
    void SetGpuProgramParameters(const uint8_t* values);
    bool IsShaderActive(int stage) const override;
    void DestroySubProgram(Tintwork::SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetConstantBufferData(int id, size_t size, const void* data) override;

    // Buffers and draws.
    GfxBuffer* CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const ChannelInfoArray& channels) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                             VertexDeclaration* declaration, GfxPrimitiveType topology, ComputeBufferID argumentsBuffer,
                             uint32_t argumentsOffset, uint32_t channelMask) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;

    // Render surfaces: the default framebuffer's; render textures come with surface storage.
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    // The depth of the bound target into the depth surface's texture.
    void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth) override;
    void DiscardContents(RenderSurface*& surface) override;
    RenderSurface* GetActiveRenderColorSurface(int index) const override;
    RenderSurface* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    int GetRenderSurfaceSize(bool color) const override;
    bool CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat) override;
    bool CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat) override;
    void DestroyRenderSurfaceImpl(RenderSurface* surface) override;
    void AliasRenderSurface(RenderSurface* surface, TextureID sourceTextureID) override;
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;
    // The shell's surfaces become the default framebuffer's, over a framebuffer made for them.
    void SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth) override;

    // Textures. A released identifier takes what the device still holds for
    // it: sampler settings made before a texture's first upload made its GL
    // record and name, and the texture only deletes what it uploaded.
    void FreeTextureID(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    bool UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, int format, int mipCount, uint32_t uploadFlags, int extraValue) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mipLevel, const uint8_t* data,
                                 int dataSize, int rowPitch) override;
    void GenerateMips(RenderSurface* surface) override;
    // Copies, readback and grabs: CopyReadbackGLES.cpp.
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
    bool HandleInvalidState() override;
    void Flush() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    // Readback and draw bracketing.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void SetActiveContext(void* context) override;

    // Labels, reload, native pointers.
    void SetTextureName(TextureID texture, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void ReloadResources() override;
    int GetDefaultRenderTextureFormat() const override;
    int GetDefaultHDRRenderTextureFormat() const override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeBufferPointerSecondary(GfxBuffer* buffer) override;

    // Compute-buffer contents, bindings and counters: ComputeBuffersGLES.cpp.
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset) override;
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                uint32_t destinationOffset) override;
    // Binds a compute buffer by its binding code (see ComputeGLES.h), with
    // its counter at a staging slot when the counter binding is given.
    void BindComputeBuffer(ComputeBufferID buffer, int32_t code, int counterBinding, int counterOffset, bool read,
                           bool write);
    // A compute record about to be freed leaves its staging slot.
    void ForgetComputeBuffer(const ComputeBufferGLES* record);
    DataBufferGLES* GetCounterStagingBuffer() const { return m_CounterStaging; }
    // Compute programs, constant buffers, dispatch and procedural draws: ComputeGLES.cpp.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    // kernel: a ComputeShaderKernel (its tables), constantBuffers: a
    // dynamic_array<ComputeShaderConstantBuffer>, uniforms: a
    // dynamic_array<ComputeUniformParam>.
    void ResolveComputeProgramResources(ComputeProgramHandle& program, void* kernel, void* constantBuffers,
                                        void* uniforms, bool update) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                      ComputeConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles) override;
    void SetComputeUniform(const ComputeProgramHandle& program, const ComputeUniformParam& uniform, size_t byteCount,
                           const void* data) override;
    void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferHandle* constantBuffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindIndices) override;
    void UpdateComputeResources(const ComputeTextureBindings& textures, const ComputeSamplerBindings& samplers,
                                const ComputeConstantBufferBindings& constantBuffers,
                                const ComputeBufferBindings& buffers) override;
    void SetComputeProgram(ComputeProgramHandle& program) override;
    void DispatchComputeProgram(ComputeProgramHandle& program, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle& program, ComputeBufferID arguments,
                                        uint32_t offset) override;
    // Draws without vertex buffers: the shader makes its vertices from gl_VertexID.
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, uint32_t indexCount,
                               uint32_t instanceCount, uint32_t firstIndex) override;
    void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                       uint32_t offset) override;
    // The GL buffer of a registered constant buffer; null otherwise.
    DataBufferGLES* FindComputeConstantBuffer(ComputeConstantBufferHandle handle) const;
    // Random-write targets: RandomWriteTargetsGLES.cpp.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;

    DynamicVBO* CreateDynamicVBO() override;

    // Internal operations the framebuffer state and the tests use.
    // Clears the attachments of the flags (GL bits chosen here) with the
    // current states made writing; the derived states stay current.
    void ClearBuffers(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil);
    void QueuePendingMipmap(RenderSurface* surface);
    void FlushPendingMipmaps();
    // Compute writes stamp what they write with the barrier counter plus
    // one: a single barrier goes out before a use only when the resource was
    // written after that barrier was last issued.
    void IssueBarrierIfWritten(uint64_t stamp, GLbitfield barrier);
    uint64_t GetBarrierCounter() const { return m_State.barriers.GetCounter(); }
    // The counter when the barrier bit was last issued; 0 before the first.
    uint64_t GetBarrierIssued(GLbitfield barrier) const;

    ApiLayerGLES& GetApi() { return m_Api; }
    DeviceStateGLES& GetDeviceState() { return m_State; }
    ContextManagerGLES& GetContextManager() { return *m_ContextManager; }
    const BuiltinMatrixBindingGLES& GetBuiltinMatrixBinding(int index) const { return m_BuiltinMatrices[index]; }
    const GlslGpuProgramGLES* GetActiveProgram() const { return m_ActiveProgram; }
    FramebufferStateGLES& CurrentFramebuffer() { return m_ContextManager->GetCurrent()->framebuffer; }
    const FramebufferStateGLES& CurrentFramebuffer() const { return m_ContextManager->GetCurrent()->framebuffer; }

private:
    ContextNameGLES DefaultFramebuffer(GLContextHandle context) override;
    ContextNameGLES DefaultVertexArray(GLContextHandle context) override;

    void ApplyFrontFace();
    // A setup other than the current one's bytes: its key decides.
    [[gnu::noinline]] void ChangeRenderTargets(FramebufferStateGLES& state, const GfxRenderTargetSetup& setup);
    void ApplyBlendState(const DeviceBlendStateGLES* state, int targetCount);
    void ChangeBlendState(const DeviceBlendStateGLES* used);
    [[gnu::noinline]] void SetBlendStateWithoutColorWrites(const DeviceBlendStateGLES* state);
    void ApplyDepthState(const DeviceDepthStateGLES* state);
    void BindBuiltinMatrices();
    void UploadBuiltinMatrix(int index, const Matrix4x4f& matrix);
    void SetupVertexAttributes(uint32_t channelMask, const VertexDeclarationGLES& declaration,
                               const GfxVertexStream* streams, uint32_t baseVertex, int streamCount,
                               uint32_t vertexCount);
    bool SubDrawFits(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                     const DrawBuffersRange& range) const;
    void DrawSubMeshes(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                       const DrawBuffersRange* ranges, int rangeCount, const VertexDeclarationGLES& declaration,
                       uint32_t channelMask);
    TextureRecordGLES* GetTextureRecord(TextureID texture);
    // The record with a GL name, made with the dimension's target when it has none; null for id 0.
    TextureRecordGLES* GetNamedTextureRecord(TextureID texture, int dimension);
    // The compute program made current; false without one or without compute.
    bool PrepareDispatch(ComputeProgramHandle& program);
    // Arguments of the bytes at the offset lie in the buffer (reported when not).
    bool ArgumentsFit(const ComputeBufferGLES& record, uint32_t offset, uint32_t bytes) const;
    // The argument buffer's GL buffer with the command barrier marked and the
    // indirect-draw mask set; null for an unknown id or arguments past its end.
    DataBufferGLES* PrepareIndirectDraw(ComputeBufferID arguments, uint32_t offset, uint32_t bytes);
    void CountProceduralDraw(int count, int instances);
    // The counter staging buffer and the compute constant buffers back to the pool.
    void ReleaseComputeResources();
    // The texture-update barrier when compute wrote the texture since it was last issued.
    void BeforeTextureUpload(const TextureRecordGLES& record);
    // The slot holds one of the two kinds; the other is cleared.
    void SetRandomWriteTarget(int index, TextureID texture, ComputeBufferID buffer);
    // Before a draw: each random-write slot's texture as a write-only image.
    void BindRandomWriteTargets();

    std::unique_ptr<ContextManagerGLES> m_ContextManager;
    ApiLayerGLES m_Api;
    DeviceStateGLES m_State;
    RectInt m_Viewport;
    RectInt m_Scissor;
    VertexDeclarationCacheGLES m_VertexDeclarations;
    const DeviceRasterStateGLES* m_RequestedRaster = nullptr;
    GlslGpuProgramGLES* m_ActiveProgram = nullptr;
    const GpuProgramParameters* m_ActiveProgramParams = nullptr;
    BuiltinMatrixBindingGLES m_BuiltinMatrices[kBuiltinMatrixCountGLES];
    dynamic_array<RenderSurface*> m_PendingMipmaps{kMemGfxDevice};
    dynamic_array<uint8_t> m_ParameterBuffer = dynamic_array<uint8_t>(kMemGfxDevice);
    int m_Level = 0;
    bool m_Initialized = false;
    // Set while the shell could not recover a lost context.
    bool m_ContextLost = false;
    bool m_ReportedTextureUnit = false;
    bool m_ReportedBadSubDraw = false;
    RandomWriteTargetsGLES m_RandomWrites;
    // Counters of append and counter buffers while bound: one 4-byte slot each.
    DataBufferGLES* m_CounterStaging = nullptr;
    ComputeBufferGLES* m_CounterSlots[kCounterStagingSlotsGLES] = {};
    bool m_ReportedCounterOffset = false;
    // Constant buffers of compute shaders by the id in their handle.
    std::map<uintptr_t, DataBufferGLES*> m_ComputeConstantBuffers;
    uintptr_t m_NextComputeConstantBuffer = 0;
    // The program the next dispatch runs (SetComputeProgram).
    ComputeProgramGLES* m_ComputeProgram = nullptr;
    // GL_MAX_COMPUTE_WORK_GROUP_COUNT, read on the first dispatch.
    GLint m_MaxWorkGroupCount[3] = {};
};

// Marks the image-access barrier when the texture was written after it,
// stamps it as written and binds the level write-only at the image unit.
void BindRandomWriteImageGLES(DeviceStateGLES& state, TextureID texture, int unit, int level = 0);

// Renderers 8, 11 and 17; null when the device cannot start.
GfxDevice* CreateGfxDeviceGLES(int renderer);
// The level a renderer asks for: 1 for 8, 12 for 17, for 11 the shell's
// API minus one within 2 to 5 (else 4); 0 for any other renderer.
int ContextLevelForRendererGLES(int renderer, int shellAPI);
// The running device, published by Init; null before and after.
GfxDeviceGLES* GetRealGfxDeviceGLES();
// Registers the factory for renderers 8, 11 and 17.
void RegisterGfxDeviceGLES();
