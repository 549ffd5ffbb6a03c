#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <map>

class ShaderPropertySheet;
class ThreadedDisplayList;
class ThreadedStreamBuffer;
class ThreadedVertexDeclarationCache;

// The state objects the client hands out: the description first, so that
// the object is also a valid description for the real device's create
// operation, then the real device's object, which the render thread fills
// in (null until then, and null when the device could not make it).
struct ClientBlendState : DeviceBlendState
{
    DeviceBlendState* real = nullptr;
};
struct ClientDepthState : DeviceDepthState
{
    DeviceDepthState* real = nullptr;
};
struct ClientStencilState : DeviceStencilState
{
    DeviceStencilState* real = nullptr;
};
struct ClientRasterState : DeviceRasterState
{
    DeviceRasterState* real = nullptr;
};

// The client's record of a render surface: the public part laid out as the
// base record, so that it can be copied over the real record's first bytes,
// then the real record (null until the render thread has made it), a spare
// word and the usage state (0 none, 1 cleared, 2 drawn into, 3 unbound after use).
struct alignas(16) ClientRenderSurface : RenderSurface
{
    ClientRenderSurface() : RenderSurface() {}

    // The render thread stores it; the main thread may look at it.
    RenderSurface* GetRealSurface() const
    {
        return std::atomic_ref<RenderSurface*>(const_cast<RenderSurface*&>(realSurface))
            .load(std::memory_order_acquire);
    }
    void SetRealSurface(RenderSurface* surface)
    {
        std::atomic_ref<RenderSurface*>(realSurface).store(surface, std::memory_order_release);
    }
    // The public part, the spare word and the usage state; not the real record.
    void CopyDescriptionFrom(const ClientRenderSurface& other)
    {
        static_cast<RenderSurface&>(*this) = other;
        spare = other.spare;
        usageState = other.usageState;
    }

    RenderSurface* realSurface = nullptr;
    uint32_t spare = 0;
    uint32_t usageState = 0;
};
static_assert(sizeof(ClientRenderSurface) == 48);

// The real record behind a client record; null stays null.
inline RenderSurface* RealSurfaceOf(RenderSurface* surface)
{
    return surface != nullptr ? static_cast<const ClientRenderSurface*>(surface)->GetRealSurface() : nullptr;
}
// A setup of client records as the real device binds it: each colour and the
// depth surface by its real record, the real back buffer for a null one.
GfxRenderTargetSetup TranslateRenderTargets(const GfxRenderTargetSetup& setup, GfxDevice& real);

// What the client hands out for a compute constant buffer: the real handle,
// filled by the render thread, and the size asked for.
struct ComputeConstantBufferBox
{
    ComputeConstantBufferHandle real;
    uint32_t size = 0;
    uint32_t unused = 0;
};
static_assert(sizeof(ComputeConstantBufferBox) == 16);

// The real program in the box that a client's compute-program handle names.
inline ComputeProgramHandle RealComputeProgramOf(const ComputeProgramHandle& program)
{
    return program.object != nullptr ? *static_cast<const ComputeProgramHandle*>(program.object)
                                     : ComputeProgramHandle();
}

// Whether a set may go to the real device: false, reported once, for a
// client object whose real object the device could not create.
bool ResolveClientState(const ClientBlendState* state);
bool ResolveClientState(const ClientDepthState* state);
bool ResolveClientState(const ClientStencilState* state);
bool ResolveClientState(const ClientRasterState* state);

// The device the engine sees when the device runs behind a client: every
// operation runs on the calling thread and either calls the real device at
// once (the serialize flag clear) or becomes a command in the stream that
// the worker executes on the render thread. A client without a render thread
// calls the real device all the time; while a display list is recorded the
// commands go to the recording's own growable stream.
class GfxDeviceClient : public GfxDevice
{
public:
    // ringSize is rounded up to a multiple of 8, where 8-byte values start.
    GfxDeviceClient(MemLabel label, bool threaded, uint32_t creationFlags, uint32_t ringSize);
    // With a render thread: quits it and waits for the answer, then destroys
    // the worker with the real device.
    ~GfxDeviceClient() override;

    // Sets the real device and copies what the client answers without asking
    // the render thread: renderer, buffered frames, the device's own value,
    // the cache key, and the back-buffer records' real surfaces.
    void LinkToRealDevice(GfxDevice* real);
    // After the render thread failed to start: the client calls the real
    // device directly from now on and its ring is freed.
    void DropRenderThread();

    // Opens the recording of a display list: commands go to the recording
    // context's growable stream until the recording ends. One at a time: a
    // second is refused with an error.
    virtual bool BeginRecording();
    // Closes it into a list, which runs once at once with the sheet's values.
    // A recording of data that dies with its call (uploads, labels, compute
    // code, object creations and releases) is not kept: false, and null in
    // listOut. Otherwise listOut takes the caller's reference.
    virtual bool EndRecording(ThreadedDisplayList** listOut, const ShaderPropertySheet* properties);
    // Replays a list: its command and the patch values of the moment into
    // the stream, or, while the client does not serialize, on this thread.
    void CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* properties);

    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    int GetRecordingDepth() const { return m_RecordingDepth; }
    int GetThreadOwnershipCount() const { return m_ThreadOwnershipCount; }
    uint32_t GetPresentCounter() const { return m_PresentCounter; }
    bool IsPresentOutstanding() const { return m_PresentOutstanding; }
    uint32_t GetLastCPUFence() const { return m_CPUFence; }
    // Where commands are written now, and the render-thread ring.
    ThreadedStreamBuffer& GetCommandStream() const { return *m_CurrentStream; }
    ThreadedStreamBuffer& GetRingStream() const { return *m_Contexts[0].stream; }

    // Writing commands: the id, then each payload value in order (see
    // gfxstream for the layout). Only ids the worker handles are written.
    // The id and any 4-byte-aligned payload values may go in one call.
    template <class... T> void WriteCommand(GfxCommand command, const T&... payload)
    {
        assert(GfxDeviceWorker::HasCommandHandler(command) && "a command the worker cannot read");
        gfxstream::WriteValues(*m_CurrentStream, static_cast<uint32_t>(command), payload...);
    }
    template <class T> void WriteValue(const T& value) { gfxstream::WriteValue(*m_CurrentStream, value); }
    // Bytes used in place by the render thread, in one reservation padded to
    // a multiple of 4; nothing for 0 bytes.
    void WriteInline(const void* data, uint32_t size);
    // Whether count elements of the size may go inline into the current
    // stream: a ring takes at most half of itself, so that the render thread
    // can always free the room the bytes need. Refused with an error naming
    // the command, as is a negative count.
    bool FitsInlinePayload(GfxCommand command, int64_t count, size_t elementSize = 1);
    // A buffer's data block in one of the three forms: by reference when bit
    // 0 of the flags is set, else a copy (streamed, or inline while recording).
    void WriteDataBlock(const void* data, uint32_t size, uint32_t flags);
    // A data block by reference: the caller's memory stays valid until the
    // render thread has used it.
    void WriteDataPointer(const void* data) { gfxstream::WriteValue(*m_CurrentStream, data); }
    // A data block by copy: streamed in chunks through the ring, after what
    // is pending is published, so that it may be larger than the ring; while
    // recording, inline. An empty block writes nothing.
    void WriteDataCopy(const void* data, uint32_t size);
    // Publishes what was written and wakes the render thread if it waits.
    void SubmitCommands();
    // Waits for the worker's answer to a synchronous command.
    void WaitForReply() { m_Worker->WaitForReply(); }

    // The device's operations. Each one either writes its command or, while
    // the client does not serialize (the draws, geometry jobs, batches and
    // skinning: while it has no render thread), calls the real device on the
    // calling thread. The client answers its own queries: render state,
    // matrices, viewport and scissor, active stages, GetContextLevel,
    // IsThreadable and GetDeviceCacheKey; ReloadResources does nothing, the
    // ownership pair hands the real device over. The back-buffer records
    // are the client's own (base).
    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetContextLevel() const override;
    void SetActiveTier(int tier) override;
    void SetMaxBufferedFrames(int count) override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;
    int GetRenderJobCount(int itemCount) const override;
    int GetMinItemsPerRenderJob() const override;
    DeviceBlendState* CreateBlendState(const GfxBlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetRecordedStateValue(int value) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override;
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    const Matrix4x4f& GetWorldViewMatrix() override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions, bool invertY) const override;
    void SetInvertWinding(bool invert) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectInt GetScissorRect() const override;
    void SetTextures(int stage, int count, const GfxTextureBinding* bindings) override;
    void SetStagePointerTable(int stage, int count, void* const* pointers) override;
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                 GpuProgramCreationRecord& output) override;
    void SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                              const GpuProgramParameters* const parameters[kShaderStageCount],
                              const ShaderPropertySheet* properties, const ShaderPassContext* context) override;
    bool IsShaderActive(int stage) const override;
    void DestroySubProgram(Tintwork::SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetConstantBufferData(int id, size_t size, const void* data) override;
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
    void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* items, int count) override;
    void ScheduleDynamicGeometryJobs(JobForEachFunc fillFunction, JobFunc combineFunction,
                                     void (*endFunction)(const JobWaitHandle& fence), DynamicGeometryJobItem* items,
                                     int count, GfxPrimitiveType topology, DynamicVBOChunkHandle* chunkOut) override;
    void EndGeometryJob(GeometryJobHandle handle) override;
    void EndAllGeometryJobs() override;
    void WaitForPendingJobFences() override;
    bool BeginDynamicBatch(uint32_t drawChannels, uint32_t transformChannels, uint32_t stride,
                           VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                           GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t valueA,
                          uint32_t valueB) override;
    void EndDynamicBatch(int transformType) override;
    void AddBatchingStats() override;
    void ReleaseSharedMeshData(SharedMeshData* block) override;
    void ReleaseSharedBlock(SharedDataBlock* block) override;
    void ReleaseSharedObject(SharedGfxObject* object) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer) override;
    void UpdateGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, const GPUSkinBoneMatrices& bones) override;
    void SkinOnGPU(const GfxVertexStream& sourceStream, GfxBuffer* sourceBuffer, GPUSkinPoseBuffer* poseBuffer,
                   GfxBuffer* destinationBuffer, uint32_t valueA, uint32_t valueB, uint32_t valueC, bool flag) override;
    RenderSurface* CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
                                            int dimension, int colorFormat, uint32_t createFlags) override;
    RenderSurface* CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                            int dimension, int depthFormat, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurface*& surface) override;
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth) override;
    void DiscardContents(RenderSurface*& surface) override;
    void IgnoreNextUnresolveOnCurrentRenderTarget() override;
    void IgnoreNextUnresolveOnRS(RenderSurface* surface) override;
    RenderSurface* GetActiveRenderColorSurface(int index) const override;
    RenderSurface* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    int GetActiveRenderSurfaces(RenderSurface** colors, RenderSurface** depth) const override;
    int GetActiveRenderTargetWidth() const override;
    int GetActiveRenderTargetHeight() const override;
    bool IsActiveRenderTargetBackBuffer() const override;
    void SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth) override;
    int GetRenderSurfaceSize(bool color) const override;
    RenderSurface* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurface* surface) override;
    bool CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat) override;
    bool CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat) override;
    void MarkColorSurfaceReleased(RenderSurface* surface, int value) override;
    void MarkDepthSurfaceReleased(RenderSurface* surface, int value) override;
    void ConfigureRenderSurfaceA(RenderSurface* surface, int a, int b, int c, float x) override;
    void ConfigureRenderSurfaceB(RenderSurface* surface, int a, int b, int c, int d, float x) override;
    void DestroyRenderSurfaceImpl(RenderSurface* surface) override;
    void CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source) override;
    void AliasRenderSurface(RenderSurface* surface, TextureID sourceTextureID) override;
    bool IsRenderTargetSizeSupported(int width, int height, int colorFormat, int depthFormat) const override;
    void SetRenderSurfaceUserFlags(RenderSurface* surface, int value) override;
    TextureID CreateTextureID() override;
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
    void DeleteTexture(TextureID texture) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags) override;
    void GenerateMips(RenderSurface* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int fourthValue, TextureID destination,
                            int destinationElement, int destinationMip, int eighthValue) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int fourthValue, int sourceX,
                           int sourceY, int width, int height, TextureID destination, int destinationElement,
                           int destinationMip, int destinationX, int destinationY, int fourteenthValue) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mipLevel, const uint8_t* data,
                                 int dataSize, int rowPitch) override;
    bool IsThreadable() const override;
    void ClearVertexDeclarationCache() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void PresentFrameWithTarget(int target) override;
    void EndDynamicVBOFrame(uint32_t frameNumber) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void Flush() override;
    void FinishRendering() override;
    int InsertCPUFence() override;
    int GetNextCPUFence() override;
    void WaitOnCPUFence(int fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType topology, uint32_t channelMask) override;
    void ImmediateEnd() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void AfterDrawCall() override;
    void SetActiveContext(void* context) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void GetGlobalDepthBias(float* bias, float* slopeBias) const override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurface* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override;
    void SetMultiDrawScope(int kind) override;
    void NotifyComputeDispatch(int computeShaderInstanceID, int kernelIndex, int x, int y, int z) override;
    void ReloadResources() override;
    void KickRenderThread() override;
    int GetDefaultRenderTextureFormat() const override;
    int GetDefaultHDRRenderTextureFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeBufferPointerSecondary(GfxBuffer* buffer) override;
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    RenderSurface* GetRealRenderSurface(RenderSurface* surface) override;
    void InsertCustomMarkerCallbackAndData(RenderEventAndDataFunc callback, int eventID, void* data,
                                           size_t size) override;
    void InsertCustomMarkerCallback(RenderEventAndDataFunc callback, void* data) override;
    void InsertCustomMarker(int eventID) override;
    void InsertCustomBlitCallback(CustomBlitFunc callback, void* userData) override;
    ComputeBufferID CreateComputeBufferID() override;
    void FreeComputeBufferID(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle& program, void* first, void* second, void* third,
                                        bool flag) override;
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
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, uint32_t indexCount,
                               uint32_t instanceCount, uint32_t baseVertex) override;
    void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                       uint32_t offset) override;
    void SetStereoTarget(int eye) override;
    void ReservedHookB(int value) override;
    void IssueVRDeviceEvent(uint32_t first, uint32_t second) override;
    bool ReservedQueryA() const override;
    int GetDeviceCacheKey() const override;
    int ReservedQueryB() const override;
    bool SetCurrentDisplay(int displayIndex) override;
    void AsyncUploadTimeSlice(int timeSliceMs, int bufferSize, uint32_t value) override;
    void SyncAsyncUpload(uint32_t first, AsyncUploadRequest* request, uint64_t requestValue, uint32_t fourth) override;
    bool UsesJobsForDynamicGeometry() const override;
    bool DynamicVBOFrameEndsAtRender() const override;
    void SaveRenderState(GfxCachedRenderState& block) const override;
    void RestoreRenderState(const GfxCachedRenderState& block) override;
    void CopyRenderStateFrom(const GfxDevice& other) override;
    void ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Func function,
                              GfxDeviceAsyncCommand::ArgScratch** scratches, void* userData,
                              const JobWaitHandle& fence) override;
    RenderSurface* AllocRenderSurfaceWrapper() override;
    void InitRenderSurfaceWrapper(RenderSurface*& wrapper, RenderSurface* realSurface, int value) override;
    void FreeRenderSurfaceWrapper(RenderSurface*& wrapper) override;
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;

    // The shared declaration cache this client looks layouts up in.
    ThreadedVertexDeclarationCache& GetThreadedDeclarations() const { return *m_Declarations; }
    // What display-list recording collects in the current recording context.
    const GfxPatchInfo& GetRecordingPatches() const { return m_CurrentContext->patches; }
    bool IsRecordingUnreplayable() const { return m_CurrentContext->cannotReplay; }
    bool GetRandomWriteFlag() const { return m_RandomWriteActive; }
    int GetScissorState() const { return m_ScissorState; }
    size_t GetBlendStateCount() const { return m_BlendStates.size(); }
    size_t GetDepthStateCount() const { return m_DepthStates.size(); }
    size_t GetStencilStateCount() const { return m_StencilStates.size(); }
    size_t GetRasterStateCount() const { return m_RasterStates.size(); }

    // The render targets bound last, as the client keeps them for itself.
    RenderSurface* GetBoundColorSurface(int index) const { return m_BoundColor[index]; }
    RenderSurface* GetBoundDepthSurface() const { return m_BoundDepth; }
    int GetBoundColorCount() const { return m_BoundColorCount; }

private:
    // The client's own record behind a surface (every record it hands out).
    static ClientRenderSurface* OwnRecord(RenderSurface* surface);
    // False, reported, while a display list is recorded: nothing would answer.
    bool CanWaitForRenderThread(const char* operation);
    bool CreateSurfaceImpl(RenderSurface* surface, int format, GfxCommand command,
                           bool (GfxDevice::*create)(RenderSurface*, int));
    // Texture uploads and copies go through the stream whenever the client
    // is threaded, also while this thread holds the device.
    bool UploadsGoToStream() const;
    // An upload's data block: by reference with bit 0 of the flags, else a
    // copy; null data is an empty copy.
    uint32_t WriteUploadBlock(GfxCommand command, const uint8_t* data, uint64_t size, uint32_t flags);
    // Data in the chunked form whatever its size, also while recording.
    void WriteStreamed(const void* data, uint32_t size);
    // The real device's call with the device taken from the render thread.
    template <class Call> void* OwnedCall(Call call);

    // Writes the command into the render-thread ring and publishes it.
    void WriteRingCommand(GfxCommand command);
    // A debug label's bytes with the NUL, padded to a multiple of 4.
    void WriteLabel(const char* name, uint32_t length);
    // The command of a label of an object: the object, the length with the
    // NUL, 4 unused bytes, the name. False when the name cannot pass.
    bool WriteNamedCommand(GfxCommand command, const void* object, const char* name);

    // A recording context: index 0 is live (its stream is the render-thread
    // ring), index 1 belongs to the display list being recorded.
    struct RecordingContext
    {
        ThreadedStreamBuffer* stream = nullptr;
        // Set by operations whose data dies with the call: such a list is
        // executed once and discarded.
        bool cannotReplay = false;
        bool shaderStagesSet = false;
        uint8_t activeShaderStages[kShaderStageCount] = {};
        int32_t recordedStateValue = 0;
        // Where SetShadersMainThread's values depend on per-draw state.
        GfxPatchInfo patches;
        // Lists replayed into the recording, each with a reference of its own.
        dynamic_array<ThreadedDisplayList*> calledLists;
    };

    // The state maps, keyed by the whole description's bytes; node-based, so
    // that the objects keep their addresses.
    template <class Desc, class State>
    using StateMap = std::map<std::array<uint8_t, sizeof(Desc)>, State, std::less<std::array<uint8_t, sizeof(Desc)>>,
                              stl_allocator<std::pair<const std::array<uint8_t, sizeof(Desc)>, State>, kMemGfxDevice>>;
    // The object of the description, made when missing with its creation.
    template <class Desc, class State, class Real>
    State* CreateState(StateMap<Desc, State>& map, const Desc& desc, GfxCommand command,
                       Real* (GfxDevice::*create)(const Desc&));
    template <class State, class Real>
    void SetState(const State* state, GfxCommand command, void (GfxDevice::*set)(const Real*));

    uint32_t m_CreationFlags;
    GfxDeviceWorker* m_Worker;
    GfxDevice* m_RealDevice;
    bool m_Threaded;
    bool m_Serialize;
    int32_t m_RecordingDepth;
    ThreadedStreamBuffer* m_CurrentStream;
    RecordingContext m_Contexts[2];
    RecordingContext* m_CurrentContext;
    int32_t m_ThreadOwnershipCount;
    int32_t m_DeviceCacheKey;
    bool m_PresentOutstanding = false;
    uint32_t m_PresentCounter = 0;
    uint32_t m_CPUFence = 0;
    int32_t m_ReservedHookValue = 0;
    // Value-initialised: the base record's fields start at zero, not as left in memory.
    ClientRenderSurface m_BackBufferColorRecord{};
    ClientRenderSurface m_BackBufferDepthRecord{};
    RenderSurface* m_BoundColor[kMaxSupportedRenderTargets] = {};
    RenderSurface* m_BoundDepth = nullptr;
    int32_t m_BoundColorCount = 1;
    StateMap<GfxBlendStateDesc, ClientBlendState> m_BlendStates;
    StateMap<GfxDepthStateDesc, ClientDepthState> m_DepthStates;
    StateMap<GfxStencilStateDesc, ClientStencilState> m_StencilStates;
    StateMap<GfxRasterStateDesc, ClientRasterState> m_RasterStates;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_RandomWriteActive = false;
    RectInt m_Viewport;
    RectInt m_Scissor;
    // 1 enabled, 0 disabled, -1 never set.
    int32_t m_ScissorState = -1;
    ThreadedVertexDeclarationCache* m_Declarations;
    // Where parameter values are prepared before they go into the stream.
    dynamic_array<uint8_t> m_ValueScratch;
};
