#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr int kPlaybackLevels = 4;
} // namespace

// Which operations write their own commands comes with the command groups of
// the protocol. Until an operation has its command it reaches the real
// device while the client does not serialize, and otherwise says once that
// it is not there yet and gives its neutral answer.
#define GFX_CLIENT_FORWARD(operation, arguments, ...)                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!m_Serialize)                                                                                              \
            return m_RealDevice->operation arguments;                                                                  \
        static std::atomic<bool> s_Reported{false};                                                                    \
        if (!s_Reported.exchange(true, std::memory_order_relaxed))                                                     \
            LogReportFormat(kLogModeWarning, 0, "GfxDeviceClient: %s is not available on the render thread yet",       \
                            #operation);                                                                               \
        return __VA_ARGS__;                                                                                            \
    } while (0)

// --- Construction, linking and destruction ---------------------------------------------------------------------------

GfxDeviceClient::GfxDeviceClient(MemLabel label, bool threaded, uint32_t creationFlags, uint32_t ringSize)
    : m_CreationFlags(creationFlags), m_Worker(nullptr), m_RealDevice(nullptr), m_Threaded(threaded),
      m_Serialize(threaded), m_RecordingDepth(0), m_CurrentStream(nullptr), m_CurrentContext(nullptr),
      m_ThreadOwnershipCount(0), m_DeviceCacheKey(0)
{
    // Without a render thread nothing writes into the live stream: the client
    // serializes only while it records, and then into the recording's stream.
    m_Contexts[0].stream = CORVA_NEW(ThreadedStreamBuffer, kMemGfxThread)();
    if (threaded)
        m_Contexts[0].stream->Create(ThreadedStreamBuffer::kModeThreaded, (ringSize + 7) & ~7u, label);
    m_Contexts[1].stream = CORVA_NEW(ThreadedStreamBuffer, kMemGfxThread)();
    m_Contexts[1].stream->Create(ThreadedStreamBuffer::kModeGrowable, 0, label);
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;

    GfxCachedRenderState& state = CachedState();
    state.worldViewMatrix.SetIdentity();
    state.worldMatrix.SetIdentity();
    state.builtinMatrices[kBuiltinMatrixView].SetIdentity();
    state.builtinMatrices[kBuiltinMatrixDeviceProjection].SetIdentity();
    state.builtinMatrices[kBuiltinMatrixViewProjection].SetIdentity();
    state.projectionMatrix.SetIdentity();
    state.worldViewDirty = 0;
    SetRasterStateDirty();

    m_Worker = CORVA_NEW(GfxDeviceWorker, kMemGfxDevice)(kPlaybackLevels, m_Contexts[0].stream);

    for (ClientRenderSurface* record : {&m_BackBufferColorRecord, &m_BackBufferDepthRecord})
    {
        record->samples = 1;
        record->dim = 2;
        record->backBuffer = 1;
    }
    m_BackBufferColorRecord.colorSurface = 1;
    SetBackBufferSurfaces(&m_BackBufferColorRecord, &m_BackBufferDepthRecord);
}

GfxDeviceClient::~GfxDeviceClient()
{
    DeleteDefaultVertexStreams();
    // A render thread that has already ended would never answer.
    if (m_Threaded && m_RealDevice != nullptr && m_Worker->IsRenderThreadRunning())
    {
        WriteRingCommand(kGfxCommandQuit);
        m_Worker->WaitForReply();
    }
    for (RecordingContext& context : m_Contexts)
        context.stream->Destroy();
    m_CurrentStream = nullptr;
    m_CurrentContext = nullptr;
    CORVA_DELETE(m_Worker, kMemGfxDevice);
    m_Worker = nullptr;
    for (RecordingContext& context : m_Contexts)
    {
        CORVA_DELETE(context.stream, kMemGfxThread);
        context.stream = nullptr;
    }
}

void GfxDeviceClient::LinkToRealDevice(GfxDevice* real)
{
    m_RealDevice = real;
    SetRenderer(real->GetRenderer());
    GfxDevice::SetMaxBufferedFrames(real->GetMaxBufferedFrames());
    SetDeviceValue(real->GetDeviceValue());
    m_DeviceCacheKey = real->GetDeviceCacheKey();
    m_BackBufferColorRecord.realSurface = real->GetBackBufferColorSurface();
    m_BackBufferDepthRecord.realSurface = real->GetBackBufferDepthSurface();
}

void GfxDeviceClient::DropRenderThread()
{
    m_Threaded = false;
    m_Serialize = m_RecordingDepth > 0;
    m_Contexts[0].stream->Destroy();
}

// --- Writing commands ------------------------------------------------------------------------------------------------

void GfxDeviceClient::WriteDataCopy(const void* data, uint32_t size)
{
    if (size == 0)
        return;
    if (m_RecordingDepth > 0)
    {
        const uint32_t padded = (size + 3) & ~3u;
        if (uint8_t* destination = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(padded)))
        {
            memcpy(destination, data, size);
            memset(destination + size, 0, padded - size);
        }
        return;
    }
    m_CurrentStream->EndWrite();
    m_CurrentStream->WriteStreamingData(data, size, gfxstream::kDataAlignment, gfxstream::kDataChunkSize);
}

void GfxDeviceClient::SubmitCommands()
{
    m_CurrentStream->EndWrite();
}

void GfxDeviceClient::WriteRingCommand(GfxCommand command)
{
    assert(GfxDeviceWorker::HasCommandHandler(command) && "a command the worker cannot read");
    ThreadedStreamBuffer& ring = *m_Contexts[0].stream;
    gfxstream::WriteValue<uint32_t>(ring, command);
    ring.EndWrite();
}

// --- Recording -------------------------------------------------------------------------------------------------------

bool GfxDeviceClient::BeginRecording()
{
    // The client has one recording context besides the live one.
    if (m_RecordingDepth != 0)
        CORVA_REPORT_RETURN(false, kLogModeError, "GfxDeviceClient: a display list is already being recorded");
    const RecordingContext& previous = *m_CurrentContext;
    ++m_RecordingDepth;
    SetClientRecording(true);
    RecordingContext& context = m_Contexts[m_RecordingDepth];
    memcpy(context.activeShaderStages, previous.activeShaderStages, sizeof(context.activeShaderStages));
    context.shaderStagesSet = false;
    context.recordedStateValue = 0;
    m_CurrentContext = &context;
    m_CurrentStream = context.stream;
    m_Serialize = true;
    return true;
}

// --- Operations with answers of the client's own
// ----------------------------------------------------------------------

int GfxDeviceClient::GetContextLevel() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetContextLevel() : 0;
}

void GfxDeviceClient::ReloadResources()
{
    // The real device reloads its own resources; the client holds none.
}

bool GfxDeviceClient::IsThreadable() const
{
    return m_Threaded || (m_RealDevice != nullptr && m_RealDevice->IsThreadable());
}

int GfxDeviceClient::GetDeviceCacheKey() const
{
    return m_DeviceCacheKey;
}

// Only the outermost acquire and release hand the API context over; without
// a render thread both do nothing.
void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_ThreadOwnershipCount++ > 0)
        return;
    WriteRingCommand(kGfxCommandAcquireThreadOwnership);
    m_Worker->WaitForReply();
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    m_Serialize = m_RecordingDepth > 0;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_ThreadOwnershipCount <= 0)
        CORVA_REPORT_RETURN(, kLogModeError, "GfxDeviceClient: ReleaseThreadOwnership without AcquireThreadOwnership");
    if (m_ThreadOwnershipCount-- > 1)
        return;
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    WriteRingCommand(kGfxCommandReleaseThreadOwnership);
    m_Worker->WaitForReply();
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
    WriteCommand(kGfxCommandDrawNullGeometry, static_cast<uint32_t>(topology), static_cast<uint32_t>(vertexCount),
                 static_cast<uint32_t>(instanceCount));
}

// --- Every other operation
// --------------------------------------------------------------------------------------------

void GfxDeviceClient::InvalidateState()
{
    GFX_CLIENT_FORWARD(InvalidateState, ());
}

void GfxDeviceClient::BeforePluginRender()
{
    GFX_CLIENT_FORWARD(BeforePluginRender, ());
}

void GfxDeviceClient::AfterPluginRender()
{
    GFX_CLIENT_FORWARD(AfterPluginRender, ());
}

void GfxDeviceClient::SetActiveTier(int tier)
{
    GFX_CLIENT_FORWARD(SetActiveTier, (tier));
}

void GfxDeviceClient::SetMaxBufferedFrames(int count)
{
    GFX_CLIENT_FORWARD(SetMaxBufferedFrames, (count));
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GFX_CLIENT_FORWARD(Clear, (clearFlags, color, depth, stencil));
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    GFX_CLIENT_FORWARD(SetInvertProjectionMatrix, (enable));
}

void GfxDeviceClient::BlendBarrier()
{
    GFX_CLIENT_FORWARD(BlendBarrier, ());
}

int GfxDeviceClient::GetRenderJobCount(int itemCount) const
{
    GFX_CLIENT_FORWARD(GetRenderJobCount, (itemCount), {});
}

int GfxDeviceClient::GetMinItemsPerRenderJob() const
{
    GFX_CLIENT_FORWARD(GetMinItemsPerRenderJob, (), {});
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendStateDesc& desc)
{
    GFX_CLIENT_FORWARD(CreateBlendState, (desc), {});
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthStateDesc& desc)
{
    GFX_CLIENT_FORWARD(CreateDepthState, (desc), {});
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilStateDesc& desc)
{
    GFX_CLIENT_FORWARD(CreateStencilState, (desc), {});
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterStateDesc& desc)
{
    GFX_CLIENT_FORWARD(CreateRasterState, (desc), {});
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    GFX_CLIENT_FORWARD(SetBlendState, (state));
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    GFX_CLIENT_FORWARD(SetRasterState, (state));
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    GFX_CLIENT_FORWARD(SetDepthState, (state));
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    GFX_CLIENT_FORWARD(SetStencilState, (state, stencilRef));
}

void GfxDeviceClient::SetRecordedStateValue(int value)
{
    GFX_CLIENT_FORWARD(SetRecordedStateValue, (value));
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    GFX_CLIENT_FORWARD(SetSRGBWrite, (enable));
}

bool GfxDeviceClient::GetSRGBWrite()
{
    GFX_CLIENT_FORWARD(GetSRGBWrite, (), {});
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    GFX_CLIENT_FORWARD(SetUserBackfaceMode, (enable));
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    GFX_CLIENT_FORWARD(SetForceCullMode, (cullMode));
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    GFX_CLIENT_FORWARD(SetWireframe, (wire));
}

bool GfxDeviceClient::GetWireframe() const
{
    GFX_CLIENT_FORWARD(GetWireframe, (), {});
}

void GfxDeviceClient::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    GFX_CLIENT_FORWARD(SetWorldMatrixAndType, (matrix, transformType));
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GFX_CLIENT_FORWARD(SetWorldMatrix, (matrix));
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GFX_CLIENT_FORWARD(SetViewMatrix, (matrix));
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GFX_CLIENT_FORWARD(SetProjectionMatrix, (matrix));
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GFX_CLIENT_FORWARD(UpdateViewProjectionMatrix, ());
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix()
{
    GFX_CLIENT_FORWARD(GetWorldViewMatrix, (), GfxDevice::GetWorldViewMatrix());
}

const Matrix4x4f& GfxDeviceClient::GetWorldMatrix() const
{
    GFX_CLIENT_FORWARD(GetWorldMatrix, (), GfxDevice::GetWorldMatrix());
}

const Matrix4x4f& GfxDeviceClient::GetViewMatrix() const
{
    GFX_CLIENT_FORWARD(GetViewMatrix, (), GfxDevice::GetViewMatrix());
}

const Matrix4x4f& GfxDeviceClient::GetProjectionMatrix() const
{
    GFX_CLIENT_FORWARD(GetProjectionMatrix, (), GfxDevice::GetProjectionMatrix());
}

const Matrix4x4f& GfxDeviceClient::GetDeviceProjectionMatrix() const
{
    GFX_CLIENT_FORWARD(GetDeviceProjectionMatrix, (), GfxDevice::GetDeviceProjectionMatrix());
}

void GfxDeviceClient::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions, bool invertY) const
{
    GFX_CLIENT_FORWARD(CalculateDeviceProjectionMatrix, (matrix, openGLConventions, invertY));
}

void GfxDeviceClient::SetInvertWinding(bool invert)
{
    GFX_CLIENT_FORWARD(SetInvertWinding, (invert));
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    GFX_CLIENT_FORWARD(SetViewport, (rect));
}

RectInt GfxDeviceClient::GetViewport() const
{
    GFX_CLIENT_FORWARD(GetViewport, (), {});
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    GFX_CLIENT_FORWARD(SetScissorRect, (rect));
}

void GfxDeviceClient::DisableScissor()
{
    GFX_CLIENT_FORWARD(DisableScissor, ());
}

bool GfxDeviceClient::IsScissorEnabled() const
{
    GFX_CLIENT_FORWARD(IsScissorEnabled, (), {});
}

RectInt GfxDeviceClient::GetScissorRect() const
{
    GFX_CLIENT_FORWARD(GetScissorRect, (), {});
}

void GfxDeviceClient::SetTextures(int stage, int count, const GfxTextureBinding* bindings)
{
    GFX_CLIENT_FORWARD(SetTextures, (stage, count, bindings));
}

void GfxDeviceClient::SetStagePointerTable(int stage, int count, void* const* pointers)
{
    GFX_CLIENT_FORWARD(SetStagePointerTable, (stage, count, pointers));
}

void GfxDeviceClient::SetTextureParams(TextureID texture, const GfxSamplerSettings& settings)
{
    GFX_CLIENT_FORWARD(SetTextureParams, (texture, settings));
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    GFX_CLIENT_FORWARD(SetShaderPropertiesCopied, (properties));
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    GFX_CLIENT_FORWARD(SetShaderPropertiesShared, (properties));
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                              GpuProgramCreationRecord& output)
{
    GFX_CLIENT_FORWARD(CreateGpuProgram, (programType, source, output), {});
}

void GfxDeviceClient::SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                                           const GpuProgramParameters* const parameters[kShaderStageCount],
                                           const ShaderPropertySheet* properties, const ShaderPassContext* context)
{
    GFX_CLIENT_FORWARD(SetShadersMainThread, (programs, parameters, properties, context));
}

bool GfxDeviceClient::IsShaderActive(int stage) const
{
    GFX_CLIENT_FORWARD(IsShaderActive, (stage), {});
}

void GfxDeviceClient::DestroySubProgram(Tintwork::SubProgram* subProgram)
{
    GFX_CLIENT_FORWARD(DestroySubProgram, (subProgram));
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    GFX_CLIENT_FORWARD(DestroyGpuProgram, (program));
}

void GfxDeviceClient::SetConstantBufferData(int id, size_t size, const void* data)
{
    GFX_CLIENT_FORWARD(SetConstantBufferData, (id, size, data));
}

GfxBuffer* GfxDeviceClient::CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData,
                                               uint32_t flags)
{
    GFX_CLIENT_FORWARD(CreateVertexBuffer, (desc, initialData, flags), {});
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    GFX_CLIENT_FORWARD(UpdateBuffer, (buffer, data, flags));
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    GFX_CLIENT_FORWARD(BeginBufferWrite, (buffer, offset, size), {});
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    GFX_CLIENT_FORWARD(EndBufferWrite, (buffer, bytesWritten));
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    GFX_CLIENT_FORWARD(DeleteBuffer, (buffer));
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const ChannelInfoArray& channels)
{
    GFX_CLIENT_FORWARD(GetVertexDeclaration, (channels), {});
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  uint32_t channelMask)
{
    GFX_CLIENT_FORWARD(DrawBuffers, (indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask));
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                          VertexDeclaration* declaration, GfxPrimitiveType topology,
                                          ComputeBufferID argumentsBuffer, uint32_t argumentsOffset,
                                          uint32_t channelMask)
{
    GFX_CLIENT_FORWARD(DrawBuffersIndirect, (indexBuffer, streams, streamCount, declaration, topology, argumentsBuffer,
                                             argumentsOffset, channelMask));
}

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* items, int count)
{
    GFX_CLIENT_FORWARD(ScheduleGeometryJobs, (function, items, count));
}

void GfxDeviceClient::ScheduleDynamicGeometryJobs(JobForEachFunc fillFunction, JobFunc combineFunction,
                                                  void (*endFunction)(const JobWaitHandle& fence),
                                                  DynamicGeometryJobItem* items, int count, GfxPrimitiveType topology,
                                                  DynamicVBOChunkHandle* chunkOut)
{
    GFX_CLIENT_FORWARD(ScheduleDynamicGeometryJobs,
                       (fillFunction, combineFunction, endFunction, items, count, topology, chunkOut));
}

void GfxDeviceClient::EndGeometryJob(GeometryJobHandle handle)
{
    HandleAllocator& handles = GetGeometryJobHandles();
    if (!handles.IsValid(handle))
        return;
    handles.Free(handle);
    if (!m_Serialize)
        return m_RealDevice->EndGeometryJobSlot(handle & HandleAllocator::kIndexMask);
    WriteCommand(kGfxCommandEndGeometryJob, handle & HandleAllocator::kIndexMask);
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    GetGeometryJobHandles().FreeAll();
    if (!m_Serialize)
        return m_RealDevice->EndAllGeometryJobSlots();
    WriteCommand(kGfxCommandEndAllGeometryJobs);
    SubmitCommands();
}

void GfxDeviceClient::WaitForPendingJobFences()
{
    // The fences are the client's own.
    GfxDevice::WaitForPendingJobFences();
}

bool GfxDeviceClient::BeginDynamicBatch(uint32_t drawChannels, uint32_t transformChannels, uint32_t stride,
                                        VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                        GfxPrimitiveType topology)
{
    GFX_CLIENT_FORWARD(BeginDynamicBatch,
                       (drawChannels, transformChannels, stride, declaration, maxVertices, maxIndices, topology), {});
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                                       uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                       uint32_t valueA, uint32_t valueB)
{
    if (!m_Serialize)
        return m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount, valueA,
                                              valueB);
    DynamicBatchMeshCommand payload{matrix, vertices, firstVertex, vertexCount, indices, indexCount, valueA, valueB, 0};
    WriteCommand(kGfxCommandDynamicBatchMesh);
    WriteValue(payload);
    SubmitCommands();
}

void GfxDeviceClient::EndDynamicBatch(int transformType)
{
    if (!m_Serialize)
        return m_RealDevice->EndDynamicBatch(transformType);
    WriteCommand(kGfxCommandEndDynamicBatch, static_cast<uint32_t>(transformType));
    SubmitCommands();
}

void GfxDeviceClient::AddBatchingStats()
{
    if (!m_Serialize)
        return m_RealDevice->AddBatchingStats();
    WriteCommand(kGfxCommandAddBatchingStats);
}

// The render thread drops the reference once it is done with what came before.
void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* block)
{
    if (!m_Serialize)
        return m_RealDevice->ReleaseSharedMeshData(block);
    WriteCommand(kGfxCommandReleaseSharedMeshData);
    WriteValue(block);
}

void GfxDeviceClient::ReleaseSharedBlock(SharedDataBlock* block)
{
    if (!m_Serialize)
        return m_RealDevice->ReleaseSharedBlock(block);
    WriteCommand(kGfxCommandReleaseSharedBlock);
    WriteValue(block);
}

void GfxDeviceClient::ReleaseSharedObject(SharedGfxObject* object)
{
    if (!m_Serialize)
        return m_RealDevice->ReleaseSharedObject(object);
    WriteCommand(kGfxCommandReleaseSharedObject);
    WriteValue(object);
}

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    GFX_CLIENT_FORWARD(CreateGPUSkinPoseBuffer, (), {});
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer)
{
    GFX_CLIENT_FORWARD(DeleteGPUSkinPoseBuffer, (poseBuffer));
}

void GfxDeviceClient::UpdateGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, const GPUSkinBoneMatrices& bones)
{
    GFX_CLIENT_FORWARD(UpdateGPUSkinPoseBuffer, (poseBuffer, bones));
}

void GfxDeviceClient::SkinOnGPU(const GfxVertexStream& sourceStream, GfxBuffer* sourceBuffer,
                                GPUSkinPoseBuffer* poseBuffer, GfxBuffer* destinationBuffer, uint32_t valueA,
                                uint32_t valueB, uint32_t valueC, bool flag)
{
    GFX_CLIENT_FORWARD(SkinOnGPU,
                       (sourceStream, sourceBuffer, poseBuffer, destinationBuffer, valueA, valueB, valueC, flag));
}

RenderSurface* GfxDeviceClient::CreateRenderColorSurface(TextureID textureID, int width, int height, int samples,
                                                         int depth, int dimension, int colorFormat,
                                                         uint32_t createFlags)
{
    GFX_CLIENT_FORWARD(CreateRenderColorSurface,
                       (textureID, width, height, samples, depth, dimension, colorFormat, createFlags), {});
}

RenderSurface* GfxDeviceClient::CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples,
                                                         int depth, int dimension, int depthFormat,
                                                         uint32_t createFlags)
{
    GFX_CLIENT_FORWARD(CreateRenderDepthSurface,
                       (textureID, width, height, samples, depth, dimension, depthFormat, createFlags), {});
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurface*& surface)
{
    GFX_CLIENT_FORWARD(DestroyRenderSurface, (surface));
}

void GfxDeviceClient::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    GFX_CLIENT_FORWARD(ResolveColorSurface, (source, destination));
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth)
{
    GFX_CLIENT_FORWARD(ResolveDepthIntoTexture, (color, depth));
}

void GfxDeviceClient::DiscardContents(RenderSurface*& surface)
{
    GFX_CLIENT_FORWARD(DiscardContents, (surface));
}

void GfxDeviceClient::IgnoreNextUnresolveOnCurrentRenderTarget()
{
    GFX_CLIENT_FORWARD(IgnoreNextUnresolveOnCurrentRenderTarget, ());
}

void GfxDeviceClient::IgnoreNextUnresolveOnRS(RenderSurface* surface)
{
    GFX_CLIENT_FORWARD(IgnoreNextUnresolveOnRS, (surface));
}

RenderSurface* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    GFX_CLIENT_FORWARD(GetActiveRenderColorSurface, (index), {});
}

RenderSurface* GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    GFX_CLIENT_FORWARD(GetActiveRenderDepthSurface, (), {});
}

int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    GFX_CLIENT_FORWARD(GetActiveRenderTargetCount, (), {});
}

int GfxDeviceClient::GetActiveRenderSurfaces(RenderSurface** colors, RenderSurface** depth) const
{
    GFX_CLIENT_FORWARD(GetActiveRenderSurfaces, (colors, depth), {});
}

int GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    GFX_CLIENT_FORWARD(GetActiveRenderTargetWidth, (), {});
}

int GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    GFX_CLIENT_FORWARD(GetActiveRenderTargetHeight, (), {});
}

bool GfxDeviceClient::IsActiveRenderTargetBackBuffer() const
{
    GFX_CLIENT_FORWARD(IsActiveRenderTargetBackBuffer, (), {});
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth)
{
    GFX_CLIENT_FORWARD(SetBackBufferColorDepthSurface, (color, depth));
}

int GfxDeviceClient::GetRenderSurfaceSize(bool color) const
{
    GFX_CLIENT_FORWARD(GetRenderSurfaceSize, (color), {});
}

RenderSurface* GfxDeviceClient::AllocRenderSurface(bool color)
{
    GFX_CLIENT_FORWARD(AllocRenderSurface, (color), {});
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurface* surface)
{
    GFX_CLIENT_FORWARD(DeallocRenderSurface, (surface));
}

bool GfxDeviceClient::CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat)
{
    GFX_CLIENT_FORWARD(CreateColorSurfaceImpl, (surface, colorFormat), {});
}

bool GfxDeviceClient::CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat)
{
    GFX_CLIENT_FORWARD(CreateDepthSurfaceImpl, (surface, depthFormat), {});
}

void GfxDeviceClient::MarkColorSurfaceReleased(RenderSurface* surface, int value)
{
    GFX_CLIENT_FORWARD(MarkColorSurfaceReleased, (surface, value));
}

void GfxDeviceClient::MarkDepthSurfaceReleased(RenderSurface* surface, int value)
{
    GFX_CLIENT_FORWARD(MarkDepthSurfaceReleased, (surface, value));
}

void GfxDeviceClient::ConfigureRenderSurfaceA(RenderSurface* surface, int a, int b, int c, float x)
{
    GFX_CLIENT_FORWARD(ConfigureRenderSurfaceA, (surface, a, b, c, x));
}

void GfxDeviceClient::ConfigureRenderSurfaceB(RenderSurface* surface, int a, int b, int c, int d, float x)
{
    GFX_CLIENT_FORWARD(ConfigureRenderSurfaceB, (surface, a, b, c, d, x));
}

void GfxDeviceClient::DestroyRenderSurfaceImpl(RenderSurface* surface)
{
    GFX_CLIENT_FORWARD(DestroyRenderSurfaceImpl, (surface));
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source)
{
    GFX_CLIENT_FORWARD(CopyRenderSurfaceDesc, (destination, source));
}

void GfxDeviceClient::AliasRenderSurface(RenderSurface* surface, TextureID sourceTextureID)
{
    GFX_CLIENT_FORWARD(AliasRenderSurface, (surface, sourceTextureID));
}

bool GfxDeviceClient::IsRenderTargetSizeSupported(int width, int height, int colorFormat, int depthFormat) const
{
    GFX_CLIENT_FORWARD(IsRenderTargetSizeSupported, (width, height, colorFormat, depthFormat), {});
}

void GfxDeviceClient::SetRenderSurfaceUserFlags(RenderSurface* surface, int value)
{
    GFX_CLIENT_FORWARD(SetRenderSurfaceUserFlags, (surface, value));
}

TextureID GfxDeviceClient::CreateTextureID()
{
    GFX_CLIENT_FORWARD(CreateTextureID, (), {});
}

void GfxDeviceClient::FreeTextureID(TextureID texture)
{
    GFX_CLIENT_FORWARD(FreeTextureID, (texture));
}

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    GFX_CLIENT_FORWARD(RegisterNativeTexture, (texture, nativeTexture, dimension));
}

bool GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    GFX_CLIENT_FORWARD(UnregisterNativeTexture, (texture), {});
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                      int width, int height, int format, int mipCount, uint32_t uploadFlags,
                                      int extraValue)
{
    GFX_CLIENT_FORWARD(UploadTexture2D,
                       (texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, extraValue));
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, int format)
{
    GFX_CLIENT_FORWARD(UploadTextureSubData2D, (texture, data, dataSize, mipLevel, x, y, width, height, format));
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                        int size, int format, int mipCount, uint32_t uploadFlags)
{
    GFX_CLIENT_FORWARD(UploadTextureCube, (texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags));
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                      int depth, int format, int mipCount, uint32_t uploadFlags)
{
    GFX_CLIENT_FORWARD(UploadTexture3D, (texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags));
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    GFX_CLIENT_FORWARD(DeleteTexture, (texture));
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                           int height, int elementCount, int format, int mipCount, uint32_t uploadFlags)
{
    GFX_CLIENT_FORWARD(UploadTexture2DArray,
                       (texture, data, elementSize, width, height, elementCount, format, mipCount, uploadFlags));
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width,
                                             int cubeCount, int format, int mipCount, uint32_t uploadFlags)
{
    GFX_CLIENT_FORWARD(UploadTextureCubeArray,
                       (texture, data, faceDataSize, width, cubeCount, format, mipCount, uploadFlags));
}

void GfxDeviceClient::GenerateMips(RenderSurface* surface)
{
    GFX_CLIENT_FORWARD(GenerateMips, (surface));
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    GFX_CLIENT_FORWARD(CopyTexture, (source, destination));
}

void GfxDeviceClient::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int fourthValue,
                                         TextureID destination, int destinationElement, int destinationMip,
                                         int eighthValue)
{
    GFX_CLIENT_FORWARD(CopyTextureElement, (source, sourceElement, sourceMip, fourthValue, destination,
                                            destinationElement, destinationMip, eighthValue));
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int fourthValue,
                                        int sourceX, int sourceY, int width, int height, TextureID destination,
                                        int destinationElement, int destinationMip, int destinationX, int destinationY,
                                        int fourteenthValue)
{
    GFX_CLIENT_FORWARD(CopyTextureRegion,
                       (source, sourceElement, sourceMip, fourthValue, sourceX, sourceY, width, height, destination,
                        destinationElement, destinationMip, destinationX, destinationY, fourteenthValue));
}

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format,
                                                       int mipCount)
{
    GFX_CLIENT_FORWARD(CreateSparseTexture, (texture, width, height, format, mipCount), {});
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mipLevel,
                                              const uint8_t* data, int dataSize, int rowPitch)
{
    GFX_CLIENT_FORWARD(UploadSparseTextureTile, (texture, tileX, tileY, mipLevel, data, dataSize, rowPitch));
}

void GfxDeviceClient::ClearVertexDeclarationCache()
{
    GFX_CLIENT_FORWARD(ClearVertexDeclarationCache, ());
}

void GfxDeviceClient::BeginFrame()
{
    GFX_CLIENT_FORWARD(BeginFrame, ());
}

void GfxDeviceClient::EndFrame()
{
    GFX_CLIENT_FORWARD(EndFrame, ());
}

void GfxDeviceClient::PresentFrame()
{
    GFX_CLIENT_FORWARD(PresentFrame, ());
}

void GfxDeviceClient::PresentFrameWithTarget(int target)
{
    GFX_CLIENT_FORWARD(PresentFrameWithTarget, (target));
}

void GfxDeviceClient::EndDynamicVBOFrame(uint32_t frameNumber)
{
    if (!m_Serialize)
        return m_RealDevice->EndDynamicVBOFrame(frameNumber);
    WriteCommand(kGfxCommandEndDynamicVBOFrame, frameNumber);
    SubmitCommands();
}

bool GfxDeviceClient::IsValidState()
{
    GFX_CLIENT_FORWARD(IsValidState, (), {});
}

bool GfxDeviceClient::HandleInvalidState()
{
    GFX_CLIENT_FORWARD(HandleInvalidState, (), {});
}

void GfxDeviceClient::ResetDynamicResources()
{
    GFX_CLIENT_FORWARD(ResetDynamicResources, ());
}

void GfxDeviceClient::Flush()
{
    GFX_CLIENT_FORWARD(Flush, ());
}

void GfxDeviceClient::FinishRendering()
{
    GFX_CLIENT_FORWARD(FinishRendering, ());
}

int GfxDeviceClient::InsertCPUFence()
{
    GFX_CLIENT_FORWARD(InsertCPUFence, (), {});
}

int GfxDeviceClient::GetNextCPUFence()
{
    GFX_CLIENT_FORWARD(GetNextCPUFence, (), {});
}

void GfxDeviceClient::WaitOnCPUFence(int fence)
{
    GFX_CLIENT_FORWARD(WaitOnCPUFence, (fence));
}

// Vertices, begin and end are published at once; attributes go with the next
// published command.
void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateVertex(x, y, z);
    WriteCommand(kGfxCommandImmediateVertex, x, y, z);
    SubmitCommands();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateNormal(x, y, z);
    WriteCommand(kGfxCommandImmediateNormal, x, y, z);
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateColor(r, g, b, a);
    WriteCommand(kGfxCommandImmediateColor, r, g, b, a);
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoordAll(x, y, z);
    WriteCommand(kGfxCommandImmediateTexCoordAll, x, y, z);
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoord(unit, x, y, z);
    WriteCommand(kGfxCommandImmediateTexCoord, static_cast<uint32_t>(unit), x, y, z);
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType topology, uint32_t channelMask)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateBegin(topology, channelMask);
    WriteCommand(kGfxCommandImmediateBegin, static_cast<uint32_t>(topology), channelMask);
    SubmitCommands();
}

void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    if (!m_Serialize)
        return m_RealDevice->ImmediateEnd();
    WriteCommand(kGfxCommandImmediateEnd);
    SubmitCommands();
}

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba)
{
    GFX_CLIENT_FORWARD(CaptureScreenshot, (left, bottom, width, height, rgba), {});
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    GFX_CLIENT_FORWARD(ReadbackImage, (image, left, bottom, width, height, destX, destY), {});
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                                            int height)
{
    GFX_CLIENT_FORWARD(GrabIntoRenderTexture, (color, depth, x, y, width, height));
}

// The real devices prepare their own draws; the client only notes, while the
// frame is timed, that the bound targets were drawn into.
void GfxDeviceClient::BeforeDrawCall()
{
    if (!GetFrameStats().IsCaptureActive())
        return;
    for (RenderSurface* surface : m_BoundColor)
        if (ClientRenderSurface* record = OwnRecord(surface))
            record->usageState = 2;
    if (ClientRenderSurface* record = OwnRecord(m_BoundDepth))
        record->usageState = 2;
}

void GfxDeviceClient::AfterDrawCall()
{
    GFX_CLIENT_FORWARD(AfterDrawCall, ());
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    GFX_CLIENT_FORWARD(SetActiveContext, (context));
}

void GfxDeviceClient::ResetFrameStats()
{
    GetFrameStats().ClearOwnFields();
    if (!m_Serialize)
        return m_RealDevice->ResetFrameStats();
    WriteCommand(kGfxCommandResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    m_BackBufferColorRecord.usageState = 0;
    m_BackBufferDepthRecord.usageState = 0;
    GetFrameStats().BeginTiming();
    if (!m_Serialize)
        return m_RealDevice->BeginFrameStats();
    m_CurrentStream->ResetWriterBlockedTime();
    WriteCommand(kGfxCommandBeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GetFrameStats().EndTiming();
    if (!m_Serialize)
        return m_RealDevice->EndFrameStats();
    // The time the main thread waited for room in the ring is not frame time.
    GetFrameStats().ExcludeFromAccumulatedTime(m_CurrentStream->GetWriterBlockedTime());
    WriteCommand(kGfxCommandEndFrameStats);
}

void GfxDeviceClient::SaveStats()
{
    SavedStats().CopyOwnFieldsFrom(GetFrameStats());
    if (!m_Serialize)
        return m_RealDevice->SaveStats();
    WriteCommand(kGfxCommandSaveStats);
}

void GfxDeviceClient::RestoreStats()
{
    GetFrameStats().CopyOwnFieldsFrom(GetSavedStats());
    if (!m_Serialize)
        return m_RealDevice->RestoreStats();
    WriteCommand(kGfxCommandRestoreStats);
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            GetFrameStats().CopySynchronizedFieldsFrom(m_RealDevice->GetFrameStats());
        return;
    }
    // What the render thread stored at the previous synchronisation.
    {
        ScopedLock lock(m_Worker->GetStatsMutex());
        GetFrameStats().CopySynchronizedFieldsFrom(m_Worker->GetStatsCopy());
    }
    WriteCommand(kGfxCommandSynchronizeStats);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_Serialize)
        return m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
    WriteCommand(kGfxCommandSetGlobalDepthBias, bias, slopeBias);
}

void GfxDeviceClient::GetGlobalDepthBias(float* bias, float* slopeBias) const
{
    GFX_CLIENT_FORWARD(GetGlobalDepthBias, (bias, slopeBias));
}

void GfxDeviceClient::WriteLabel(const char* name)
{
    if (name == nullptr)
        name = "";
    const uint32_t length = uint32_t(std::strlen(name)) + 1;
    const uint32_t padded = (length + 3u) & ~3u;
    if (char* destination = static_cast<char*>(m_CurrentStream->GetWriteDataPointer(padded)))
    {
        std::memcpy(destination, name, length);
        std::memset(destination + length, 0, padded - length);
    }
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextureName(texture, name);
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandSetTextureName, texture.m_ID, uint32_t(std::strlen(name != nullptr ? name : "") + 1));
    WriteLabel(name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    GFX_CLIENT_FORWARD(SetRenderSurfaceName, (surface, name));
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    GFX_CLIENT_FORWARD(SetBufferName, (buffer, name));
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetGpuProgramName(program, name);
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandSetGpuProgramName);
    WriteValue(program);
    WriteValue(uint32_t(std::strlen(name != nullptr ? name : "") + 1));
    WriteValue(uint32_t(0));
    WriteLabel(name);
}

void GfxDeviceClient::SetComputeProgramName(ComputeProgramHandle program, const char* name)
{
    GFX_CLIENT_FORWARD(SetComputeProgramName, (program, name));
}

void GfxDeviceClient::SetMultiDrawScope(int kind)
{
    GFX_CLIENT_FORWARD(SetMultiDrawScope, (kind));
}

void GfxDeviceClient::NotifyComputeDispatch(int computeShaderInstanceID, int kernelIndex, int x, int y, int z)
{
    GFX_CLIENT_FORWARD(NotifyComputeDispatch, (computeShaderInstanceID, kernelIndex, x, y, z));
}

void GfxDeviceClient::KickRenderThread()
{
    GFX_CLIENT_FORWARD(KickRenderThread, ());
}

int GfxDeviceClient::GetDefaultRenderTextureFormat() const
{
    GFX_CLIENT_FORWARD(GetDefaultRenderTextureFormat, (), {});
}

int GfxDeviceClient::GetDefaultHDRRenderTextureFormat() const
{
    GFX_CLIENT_FORWARD(GetDefaultHDRRenderTextureFormat, (), {});
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    GFX_CLIENT_FORWARD(GetNativeGfxDevice, (), {});
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    GFX_CLIENT_FORWARD(GetNativeTexturePointer, (texture), {});
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    GFX_CLIENT_FORWARD(GetNativeBufferPointer, (buffer), {});
}

void* GfxDeviceClient::GetNativeBufferPointerSecondary(GfxBuffer* buffer)
{
    GFX_CLIENT_FORWARD(GetNativeBufferPointerSecondary, (buffer), {});
}

void* GfxDeviceClient::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    GFX_CLIENT_FORWARD(GetNativeComputeBufferPointer, (buffer), {});
}

RenderSurface* GfxDeviceClient::GetRealRenderSurface(RenderSurface* surface)
{
    GFX_CLIENT_FORWARD(GetRealRenderSurface, (surface), {});
}

void GfxDeviceClient::InsertCustomMarkerCallbackAndData(RenderEventAndDataFunc callback, int eventID, void* data,
                                                        size_t size)
{
    GFX_CLIENT_FORWARD(InsertCustomMarkerCallbackAndData, (callback, eventID, data, size));
}

void GfxDeviceClient::InsertCustomMarkerCallback(RenderEventAndDataFunc callback, void* data)
{
    GFX_CLIENT_FORWARD(InsertCustomMarkerCallback, (callback, data));
}

void GfxDeviceClient::InsertCustomMarker(int eventID)
{
    GFX_CLIENT_FORWARD(InsertCustomMarker, (eventID));
}

void GfxDeviceClient::InsertCustomBlitCallback(CustomBlitFunc callback, void* userData)
{
    GFX_CLIENT_FORWARD(InsertCustomBlitCallback, (callback, userData));
}

ComputeBufferID GfxDeviceClient::CreateComputeBufferID()
{
    GFX_CLIENT_FORWARD(CreateComputeBufferID, (), {});
}

void GfxDeviceClient::FreeComputeBufferID(ComputeBufferID buffer)
{
    GFX_CLIENT_FORWARD(FreeComputeBufferID, (buffer));
}

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset)
{
    GFX_CLIENT_FORWARD(SetComputeBufferData, (buffer, data, size, offset));
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset)
{
    GFX_CLIENT_FORWARD(GetComputeBufferData, (buffer, destination, size, offset));
}

void GfxDeviceClient::SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value)
{
    GFX_CLIENT_FORWARD(SetComputeBufferCounterValue, (buffer, value));
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                             uint32_t destinationOffset)
{
    GFX_CLIENT_FORWARD(CopyComputeBufferCount, (source, destination, destinationOffset));
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    GFX_CLIENT_FORWARD(SetRandomWriteTargetTexture, (index, texture));
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    GFX_CLIENT_FORWARD(SetRandomWriteTargetBuffer, (index, buffer));
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    GFX_CLIENT_FORWARD(ClearRandomWriteTargets, ());
}

bool GfxDeviceClient::HasActiveRandomWriteTarget() const
{
    GFX_CLIENT_FORWARD(HasActiveRandomWriteTarget, (), {});
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    GFX_CLIENT_FORWARD(CreateComputeProgram, (code, size), {});
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    GFX_CLIENT_FORWARD(DestroyComputeProgram, (program));
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle& program, void* first, void* second,
                                                     void* third, bool flag)
{
    GFX_CLIENT_FORWARD(ResolveComputeProgramResources, (program, first, second, third, flag));
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                   ComputeConstantBufferHandle* outHandles)
{
    GFX_CLIENT_FORWARD(CreateComputeConstantBuffers, (count, sizes, outHandles));
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles)
{
    GFX_CLIENT_FORWARD(DestroyComputeConstantBuffers, (count, handles));
}

void GfxDeviceClient::SetComputeUniform(const ComputeProgramHandle& program, const ComputeUniformParam& uniform,
                                        size_t byteCount, const void* data)
{
    GFX_CLIENT_FORWARD(SetComputeUniform, (program, uniform, byteCount, data));
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferHandle* constantBuffers,
                                                   uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                   const uint32_t* sizes, const uint32_t* offsets,
                                                   const int32_t* bindIndices)
{
    GFX_CLIENT_FORWARD(UpdateComputeConstantBuffers,
                       (count, constantBuffers, dirtyMask, dataSize, data, sizes, offsets, bindIndices));
}

void GfxDeviceClient::UpdateComputeResources(const ComputeTextureBindings& textures,
                                             const ComputeSamplerBindings& samplers,
                                             const ComputeConstantBufferBindings& constantBuffers,
                                             const ComputeBufferBindings& buffers)
{
    GFX_CLIENT_FORWARD(UpdateComputeResources, (textures, samplers, constantBuffers, buffers));
}

void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle& program)
{
    GFX_CLIENT_FORWARD(SetComputeProgram, (program));
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle& program, int x, int y, int z)
{
    GFX_CLIENT_FORWARD(DispatchComputeProgram, (program, x, y, z));
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle& program, ComputeBufferID arguments,
                                                     uint32_t offset)
{
    GFX_CLIENT_FORWARD(DispatchComputeProgramIndirect, (program, arguments, offset));
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    GFX_CLIENT_FORWARD(DrawNullGeometryIndirect, (topology, arguments, offset));
}

void GfxDeviceClient::DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, uint32_t indexCount,
                                            uint32_t instanceCount, uint32_t baseVertex)
{
    GFX_CLIENT_FORWARD(DrawProceduralIndexed, (topology, indexBuffer, indexCount, instanceCount, baseVertex));
}

void GfxDeviceClient::DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                    ComputeBufferID arguments, uint32_t offset)
{
    GFX_CLIENT_FORWARD(DrawProceduralIndexedIndirect, (topology, indexBuffer, arguments, offset));
}

void GfxDeviceClient::SetStereoTarget(int eye)
{
    GFX_CLIENT_FORWARD(SetStereoTarget, (eye));
}

void GfxDeviceClient::ReservedHookB(int value)
{
    GFX_CLIENT_FORWARD(ReservedHookB, (value));
}

void GfxDeviceClient::IssueVRDeviceEvent(uint32_t first, uint32_t second)
{
    GFX_CLIENT_FORWARD(IssueVRDeviceEvent, (first, second));
}

bool GfxDeviceClient::ReservedQueryA() const
{
    GFX_CLIENT_FORWARD(ReservedQueryA, (), {});
}

int GfxDeviceClient::ReservedQueryB() const
{
    GFX_CLIENT_FORWARD(ReservedQueryB, (), {});
}

bool GfxDeviceClient::SetCurrentDisplay(int displayIndex)
{
    GFX_CLIENT_FORWARD(SetCurrentDisplay, (displayIndex), {});
}

void GfxDeviceClient::AsyncUploadTimeSlice(int timeSliceMs, int bufferSize, uint32_t value)
{
    GFX_CLIENT_FORWARD(AsyncUploadTimeSlice, (timeSliceMs, bufferSize, value));
}

void GfxDeviceClient::SyncAsyncUpload(uint32_t first, AsyncUploadRequest* request, uint64_t requestValue,
                                      uint32_t fourth)
{
    GFX_CLIENT_FORWARD(SyncAsyncUpload, (first, request, requestValue, fourth));
}

bool GfxDeviceClient::UsesJobsForDynamicGeometry() const
{
    GFX_CLIENT_FORWARD(UsesJobsForDynamicGeometry, (), {});
}

bool GfxDeviceClient::DynamicVBOFrameEndsAtRender() const
{
    GFX_CLIENT_FORWARD(DynamicVBOFrameEndsAtRender, (), {});
}

void GfxDeviceClient::SaveRenderState(GfxCachedRenderState& block) const
{
    GFX_CLIENT_FORWARD(SaveRenderState, (block));
}

void GfxDeviceClient::RestoreRenderState(const GfxCachedRenderState& block)
{
    GFX_CLIENT_FORWARD(RestoreRenderState, (block));
}

void GfxDeviceClient::CopyRenderStateFrom(const GfxDevice& other)
{
    GFX_CLIENT_FORWARD(CopyRenderStateFrom, (other));
}

void GfxDeviceClient::ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Func function,
                                           GfxDeviceAsyncCommand::ArgScratch** scratches, void* userData,
                                           const JobWaitHandle& fence)
{
    // The jobs run here and draw through the client, which records their
    // draws for the render thread.
    GfxDevice::ExecuteAsyncCommands(count, function, scratches, userData, fence);
}

RenderSurface* GfxDeviceClient::AllocRenderSurfaceWrapper()
{
    GFX_CLIENT_FORWARD(AllocRenderSurfaceWrapper, (), {});
}

void GfxDeviceClient::InitRenderSurfaceWrapper(RenderSurface*& wrapper, RenderSurface* realSurface, int value)
{
    GFX_CLIENT_FORWARD(InitRenderSurfaceWrapper, (wrapper, realSurface, value));
}

void GfxDeviceClient::FreeRenderSurfaceWrapper(RenderSurface*& wrapper)
{
    GFX_CLIENT_FORWARD(FreeRenderSurfaceWrapper, (wrapper));
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    GFX_CLIENT_FORWARD(CreateDynamicVBO, (), {});
}

// Render-texture surfaces are still the real device's records, which have no
// usage state: only the client's back-buffer pair is its own.
ClientRenderSurface* GfxDeviceClient::OwnRecord(RenderSurface* surface)
{
    if (surface == &m_BackBufferColorRecord)
        return &m_BackBufferColorRecord;
    if (surface == &m_BackBufferDepthRecord)
        return &m_BackBufferDepthRecord;
    return nullptr;
}

void GfxDeviceClient::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    // A target that produced contents and is now unbound is marked for the
    // resolve decisions; every slot at or above the new count is replaced.
    if (GetFrameStats().IsCaptureActive())
    {
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        {
            ClientRenderSurface* record = OwnRecord(m_BoundColor[i]);
            if (record != nullptr && (i >= count || m_BoundColor[i] != setup.color[i]) && record->usageState != 0)
                record->usageState = 3;
        }
        ClientRenderSurface* depth = OwnRecord(m_BoundDepth);
        if (depth != nullptr && m_BoundDepth != setup.depth && depth->usageState != 0)
            depth->usageState = 3;
    }
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_BoundColor[i] = i < count ? setup.color[i] : nullptr;
    m_BoundDepth = setup.depth;
    m_BoundColorCount = count;

    const RenderSurface* color = m_BoundColor[0];
    if (color != nullptr && color->backBuffer == 0 && m_BoundDepth != nullptr &&
        (color->width != m_BoundDepth->width || color->height != m_BoundDepth->height))
        LogReportFormat(kLogModeError, 0, "Dimensions of color surface does not match dimensions of depth surface");
    GFX_CLIENT_FORWARD(SetRenderTargetsImpl, (setup));
}

namespace
{
// The pixel record rides on the shared-object release: the render thread
// destroys this holder, which hands the record to the real device there, in
// command order.
struct SharedTextureDataRelease final : SharedGfxObject
{
    SharedTextureDataRelease(GfxDevice* real, SharedTextureData* released)
        : SharedGfxObject(kMemGfxThread), device(real), data(released)
    {
    }
    ~SharedTextureDataRelease() override { device->ReleaseSharedTextureData(data); }
    GfxDevice* device;
    SharedTextureData* data;
};
} // namespace

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (!m_Serialize)
        return m_RealDevice->ReleaseSharedTextureData(data);
    if (data != nullptr)
        ReleaseSharedObject(CORVA_NEW(SharedTextureDataRelease, kMemGfxThread)(m_RealDevice, data));
}
