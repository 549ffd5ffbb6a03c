#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Shaders/PassPropertyLookup.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr int kPlaybackLevels = 4;
// The stage field of a program that serves both the vertex and the fragment stage.
constexpr int32_t kStageVertexAndFragment = 6;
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
      m_ThreadOwnershipCount(0), m_DeviceCacheKey(0), m_Declarations(ThreadedVertexDeclarationCache::AddReference()),
      m_ValueScratch(kMemGfxThread)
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
    m_Declarations->Merge();
    DeleteDefaultVertexStreams();
    ReleaseDynamicVBO();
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
    // Only now: until the render thread has quit, its draws still name the
    // shared cache's declarations, which the last reference destroys.
    ThreadedVertexDeclarationCache::RemoveReference();
    m_Declarations = nullptr;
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

void GfxDeviceClient::WriteInline(const void* data, uint32_t size)
{
    if (size == 0)
        return;
    const uint32_t padded = (size + 3u) & ~3u;
    if (uint8_t* destination = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(padded)))
    {
        memcpy(destination, data, size);
        memset(destination + size, 0, padded - size);
    }
}

bool GfxDeviceClient::FitsInlinePayload(GfxCommand command, int64_t count, size_t elementSize)
{
    const uint64_t limit = m_CurrentStream->GetMode() == ThreadedStreamBuffer::kModeThreaded
                               ? m_CurrentStream->GetWriterSize() / 2
                               : UINT32_MAX - 3;
    if (count >= 0 && uint64_t(count) <= limit / std::max<size_t>(elementSize, 1))
        return true;
    LogReportFormat(kLogModeError, 0,
                    "GfxDeviceClient: %s with %lld elements of %zu bytes cannot go into the command stream; it is "
                    "dropped",
                    GetGfxCommandName(command), static_cast<long long>(count), elementSize);
    return false;
}

void GfxDeviceClient::WriteDataBlock(const void* data, uint32_t size, uint32_t flags)
{
    if ((flags & 1) != 0)
        WriteDataPointer(data);
    else
        WriteDataCopy(data, size);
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
    GfxDevice::InvalidateState();
    GfxCachedRenderState& state = CachedState();
    state.worldViewMatrix.SetIdentity();
    state.worldMatrix.SetIdentity();
    state.builtinMatrices[kBuiltinMatrixView].SetIdentity();
    state.builtinMatrices[kBuiltinMatrixDeviceProjection].SetIdentity();
    state.builtinMatrices[kBuiltinMatrixViewProjection].SetIdentity();
    state.projectionMatrix.SetIdentity();
    state.builtinParamsChanged = 1;
    state.worldViewDirty = 0;
    if (!m_Serialize)
        return m_RealDevice->InvalidateState();
    WriteCommand(kGfxCommandInvalidateState);
}

// The plug-in hooks concern the real device, which the render thread drives.
void GfxDeviceClient::BeforePluginRender() {}

void GfxDeviceClient::AfterPluginRender() {}

void GfxDeviceClient::SetActiveTier(int tier)
{
    // The tier lives in the capabilities, which both threads share.
    GfxDevice::SetActiveTier(tier);
}

void GfxDeviceClient::SetMaxBufferedFrames(int count)
{
    GfxDevice::SetMaxBufferedFrames(count);
    if (!m_Serialize)
        return m_RealDevice->SetMaxBufferedFrames(count);
    WriteCommand(kGfxCommandSetMaxBufferedFrames, int32_t(count));
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    // The resolve decisions look at the usage only while the frame is timed.
    if (GetFrameStats().IsCaptureActive())
    {
        if ((clearFlags & kGfxClearColor) != 0)
            for (RenderSurface* surface : m_BoundColor)
                if (ClientRenderSurface* record = OwnRecord(surface))
                    record->usageState = 1;
        if ((clearFlags & (kGfxClearDepth | kGfxClearStencil)) != 0)
            if (ClientRenderSurface* record = OwnRecord(m_BoundDepth))
                record->usageState = 1;
    }
    if (!m_Serialize)
        return m_RealDevice->Clear(clearFlags, color, depth, stencil);
    WriteCommand(kGfxCommandClear, clearFlags, color.r, color.g, color.b, color.a, depth, int32_t(stencil));
    SubmitCommands();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    if ((GetCachedState().invertProjectionMatrix != 0) == enable)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!m_Serialize)
        return m_RealDevice->SetInvertProjectionMatrix(enable);
    WriteCommand(kGfxCommandSetInvertProjectionMatrix, uint32_t(enable ? 1 : 0));
}

void GfxDeviceClient::BlendBarrier()
{
    if (!m_Serialize)
        return m_RealDevice->BlendBarrier();
    WriteCommand(kGfxCommandBlendBarrier);
}

int GfxDeviceClient::GetRenderJobCount(int itemCount) const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetRenderJobCount(itemCount) : 1;
}

int GfxDeviceClient::GetMinItemsPerRenderJob() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetMinItemsPerRenderJob() : GfxDevice::GetMinItemsPerRenderJob();
}

// A description makes its object once; serializing, the creation is
// published at once so that the render thread makes the real object before
// any later set names it.
template <class Desc, class State, class Real>
State* GfxDeviceClient::CreateState(StateMap<Desc, State>& map, const Desc& desc, GfxCommand command,
                                    Real* (GfxDevice::*create)(const Desc&))
{
    std::array<uint8_t, sizeof(Desc)> key;
    memcpy(key.data(), &desc, sizeof(Desc));
    auto found = map.lower_bound(key);
    if (found != map.end() && !(key < found->first))
        return &found->second;
    found = map.emplace_hint(found, key, State());
    State* state = &found->second;
    state->sourceState = desc;
    if (!m_Serialize)
    {
        state->real = (m_RealDevice->*create)(desc);
        return state;
    }
    WriteCommand(command);
    WriteValue(state);
    SubmitCommands();
    return state;
}

template <class State, class Real>
void GfxDeviceClient::SetState(const State* state, GfxCommand command, void (GfxDevice::*set)(const Real*))
{
    if (!m_Serialize)
    {
        if (ResolveClientState(state))
            (m_RealDevice->*set)(state != nullptr ? state->real : nullptr);
        return;
    }
    WriteCommand(command);
    WriteValue(state);
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendStateDesc& desc)
{
    return CreateState(m_BlendStates, desc, kGfxCommandCreateBlendState, &GfxDevice::CreateBlendState);
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthStateDesc& desc)
{
    return CreateState(m_DepthStates, desc, kGfxCommandCreateDepthState, &GfxDevice::CreateDepthState);
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilStateDesc& desc)
{
    return CreateState(m_StencilStates, desc, kGfxCommandCreateStencilState, &GfxDevice::CreateStencilState);
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterStateDesc& desc)
{
    return CreateState(m_RasterStates, desc, kGfxCommandCreateRasterState, &GfxDevice::CreateRasterState);
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    SetState(static_cast<const ClientBlendState*>(state), kGfxCommandSetBlendState, &GfxDevice::SetBlendState);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    SetState(static_cast<const ClientRasterState*>(state), kGfxCommandSetRasterState, &GfxDevice::SetRasterState);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    SetState(static_cast<const ClientDepthState*>(state), kGfxCommandSetDepthState, &GfxDevice::SetDepthState);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const ClientStencilState* own = static_cast<const ClientStencilState*>(state);
    if (!m_Serialize)
    {
        if (ResolveClientState(own))
            m_RealDevice->SetStencilState(own != nullptr ? own->real : nullptr, stencilRef);
        return;
    }
    WriteCommand(kGfxCommandSetStencilState);
    WriteValue(own);
    WriteValue(int32_t(stencilRef));
}

void GfxDeviceClient::SetRecordedStateValue(int value)
{
    GfxDevice::SetRecordedStateValue(value);
    m_CurrentContext->recordedStateValue = value;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_Serialize)
        return m_RealDevice->SetSRGBWrite(enable);
    WriteCommand(kGfxCommandSetSRGBWrite, uint32_t(enable ? 1 : 0));
}

bool GfxDeviceClient::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    StoreUserBackfaceMode(enable);
    if (!m_Serialize)
        return m_RealDevice->SetUserBackfaceMode(enable);
    WriteCommand(kGfxCommandSetUserBackfaceMode, uint32_t(enable ? 1 : 0));
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    StoreForceCullMode(cullMode);
    if (!m_Serialize)
        return m_RealDevice->SetForceCullMode(cullMode);
    WriteCommand(kGfxCommandSetForceCullMode, int32_t(cullMode));
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    if (!m_Serialize)
        return m_RealDevice->SetWireframe(wire);
    WriteCommand(kGfxCommandSetWireframe, uint32_t(wire ? 1 : 0));
}

bool GfxDeviceClient::GetWireframe() const
{
    return m_Wireframe;
}

// --- Matrices, viewport and scissor: the client answers every query itself
// --------------------------------------------

void GfxDeviceClient::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    // The client's own SetWorldMatrix and SetInvertWinding: two commands.
    GfxDevice::SetWorldMatrixAndType(matrix, transformType);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    if (!m_Serialize)
        return m_RealDevice->SetWorldMatrix(matrix);
    WriteCommand(kGfxCommandSetWorldMatrix, matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    if (!m_Serialize)
        return m_RealDevice->SetViewMatrix(matrix);
    WriteCommand(kGfxCommandSetViewMatrix, matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    if (!m_Serialize)
        return m_RealDevice->SetProjectionMatrix(matrix);
    WriteCommand(kGfxCommandSetProjectionMatrix, matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    if (!m_Serialize)
        return m_RealDevice->UpdateViewProjectionMatrix();
    WriteCommand(kGfxCommandUpdateViewProjectionMatrix);
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix()
{
    return GfxDevice::GetWorldViewMatrix();
}

const Matrix4x4f& GfxDeviceClient::GetWorldMatrix() const
{
    return GfxDevice::GetWorldMatrix();
}

const Matrix4x4f& GfxDeviceClient::GetViewMatrix() const
{
    return GfxDevice::GetViewMatrix();
}

const Matrix4x4f& GfxDeviceClient::GetProjectionMatrix() const
{
    return GfxDevice::GetProjectionMatrix();
}

const Matrix4x4f& GfxDeviceClient::GetDeviceProjectionMatrix() const
{
    return GfxDevice::GetDeviceProjectionMatrix();
}

void GfxDeviceClient::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions, bool invertY) const
{
    GfxDevice::CalculateDeviceProjectionMatrix(matrix, openGLConventions, invertY);
}

void GfxDeviceClient::SetInvertWinding(bool invert)
{
    if (!m_Serialize)
        return m_RealDevice->SetInvertWinding(invert);
    WriteCommand(kGfxCommandSetInvertWinding, uint8_t(invert ? 1 : 0));
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (!m_Serialize)
        return m_RealDevice->SetViewport(rect);
    WriteCommand(kGfxCommandSetViewport, rect);
}

RectInt GfxDeviceClient::GetViewport() const
{
    return m_Viewport;
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorState = 1;
    if (!m_Serialize)
        return m_RealDevice->SetScissorRect(rect);
    WriteCommand(kGfxCommandSetScissorRect, m_Scissor);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    if (!m_Serialize)
        return m_RealDevice->DisableScissor();
    WriteCommand(kGfxCommandDisableScissor);
}

bool GfxDeviceClient::IsScissorEnabled() const
{
    return m_ScissorState == 1;
}

RectInt GfxDeviceClient::GetScissorRect() const
{
    return m_Scissor;
}

void GfxDeviceClient::SetTextures(int stage, int count, const GfxTextureBinding* bindings)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextures(stage, count, bindings);
    if (!FitsInlinePayload(kGfxCommandSetTextures, count, sizeof(GfxTextureBinding)))
        return;
    WriteCommand(kGfxCommandSetTextures, uint32_t(stage), uint32_t(count));
    WriteInline(bindings, uint32_t(count) * uint32_t(sizeof(GfxTextureBinding)));
}

void GfxDeviceClient::SetStagePointerTable(int stage, int count, void* const* pointers)
{
    if (!m_Serialize)
        return m_RealDevice->SetStagePointerTable(stage, count, pointers);
    if (!FitsInlinePayload(kGfxCommandSetStagePointerTable, count, sizeof(void*)))
        return;
    // At the next 4-byte position: the render thread copies them out.
    WriteCommand(kGfxCommandSetStagePointerTable, uint32_t(stage), uint32_t(count));
    WriteInline(pointers, uint32_t(count) * uint32_t(sizeof(void*)));
}

void GfxDeviceClient::SetTextureParams(TextureID texture, const GfxSamplerSettings& settings)
{
    // Also while this thread holds the device: textures belong to the render thread.
    if (!m_Threaded && !m_Serialize)
        return m_RealDevice->SetTextureParams(texture, settings);
    WriteCommand(kGfxCommandSetTextureParams, int32_t(texture.m_ID), settings);
    SubmitCommands();
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetShaderPropertiesCopied(properties);
    const uint64_t size = properties.GetStreamSize();
    if (!FitsInlinePayload(kGfxCommandSetShaderPropertiesCopied, int64_t(size)))
        return;
    WriteCommand(kGfxCommandSetShaderPropertiesCopied);
    WriteValue(size);
    const uint32_t padded = (uint32_t(size) + 3u) & ~3u;
    if (uint8_t* block = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(padded)))
    {
        properties.WriteToStream(block);
        memset(block + size, 0, padded - size);
    }
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetShaderPropertiesShared(properties);
    // The render thread drops this reference once it has used the sheet.
    const_cast<ShaderPropertySheet&>(properties).AddRef();
    WriteCommand(kGfxCommandSetShaderPropertiesShared);
    WriteValue(&properties);
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                              GpuProgramCreationRecord& output)
{
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice->CreateGpuProgram(programType, source, output);
    GpuProgram* result = nullptr;
    GpuProgramCreationRequest* request = CORVA_NEW(GpuProgramCreationRequest, kMemTempJobAlloc)();
    request->programType = programType;
    request->source.set_memory_label(kMemTempJobAlloc);
    request->source.assign(source.begin(), source.end());
    request->output = &output;
    request->result = &result;
    m_Worker->QueueGpuProgramRequest(request);
    // The ring has one writer, the thread that uses the client: another
    // thread only wakes the render thread, which serves the queue before it
    // waits for commands.
    if (CurrentThreadIsMainThread())
        WriteRingCommand(kGfxCommandCreateGpuProgram);
    else
        m_Worker->KickForGpuProgramRequests();
    request->done.Wait();
    CORVA_DELETE(request, kMemTempJobAlloc);
    return result;
}

void GfxDeviceClient::SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                                           const GpuProgramParameters* const parameters[kShaderStageCount],
                                           const ShaderPropertySheet* properties, const ShaderPassContext* context)
{
    RecordingContext& recording = *m_CurrentContext;
    gfxcmd::ShaderStages stages = {};
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        recording.activeShaderStages[stage] = 0;
        stages.programs[stage] = programs[stage];
        stages.parameters[stage] = programs[stage] != nullptr ? parameters[stage] : nullptr;
    }
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        const GpuProgram* program = programs[stage];
        if (program == nullptr)
            continue;
        // One program may serve the vertex and the fragment stage.
        if (program->m_Stage == stage)
            recording.activeShaderStages[stage] = 1;
        else if (program->m_Stage == kStageVertexAndFragment)
            recording.activeShaderStages[kShaderStageVertex] = recording.activeShaderStages[kShaderStageFragment] = 1;
    }
    recording.shaderStagesSet = true;
    const PassPropertyLookup lookup(properties, context != nullptr ? context->properties : nullptr);

    if (!m_Serialize)
    {
        if (GfxThreadableDevice* threadable = AsThreadableDevice(m_RealDevice))
        {
            // A threadable device binds values prepared for it, as on the render thread.
            dynamic_array<uint8_t> buffer(kMemTempAlloc);
            size_t offsets[kShaderStageCount] = {};
            for (int stage = 0; stage < kShaderStageCount; ++stage)
                if (stages.parameters[stage] != nullptr)
                {
                    offsets[stage] = buffer.size();
                    stages.parameters[stage]->PrepareValues(lookup, buffer, 0, nullptr);
                }
            const uint8_t* values[kShaderStageCount] = {};
            for (int stage = 0; stage < kShaderStageCount; ++stage)
                if (stages.parameters[stage] != nullptr)
                    values[stage] = buffer.data() + offsets[stage];
            threadable->SetShaders(stages.programs, stages.parameters, values);
        }
        else
            m_RealDevice->SetShadersMainThread(programs, parameters, properties, context);
        m_RealDevice->ClearMatrixChangeFlags();
        return;
    }

    // The values go through the stream: prepared first, so that the whole
    // command is known to fit before any of it is written. Where they will lie
    // in a recording is known too (a recording does not wrap), which is what
    // the patches of a display list name.
    GfxPatchInfo* patches = IsClientRecording() ? &recording.patches : nullptr;
    size_t starts[kShaderStageCount] = {};
    uint32_t sizes[kShaderStageCount] = {};
    m_ValueScratch.clear();
    uint64_t position = ((uint64_t(m_CurrentStream->GetWritePosition()) + 4 + 7) & ~uint64_t(7)) + sizeof(stages);
    const uint64_t valuesStart = position;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages.programs[stage] == nullptr)
            continue;
        position += 4;
        starts[stage] = m_ValueScratch.size();
        if (const GpuProgramParameters* stageParameters = stages.parameters[stage])
            recording.cannotReplay |=
                stageParameters->PrepareValues(lookup, m_ValueScratch, size_t(position) - starts[stage], patches);
        sizes[stage] = uint32_t(m_ValueScratch.size() - starts[stage]);
        const uint32_t padded = (sizes[stage] + 3u) & ~3u;
        m_ValueScratch.resize(starts[stage] + padded, uint8_t(0));
        position += padded;
    }
    if (!FitsInlinePayload(kGfxCommandSetShaders, int64_t(position - valuesStart)))
        return;
    WriteCommand(kGfxCommandSetShaders);
    WriteValue(stages);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages.programs[stage] == nullptr)
            continue;
        WriteValue(sizes[stage]);
        WriteInline(m_ValueScratch.data() + starts[stage], sizes[stage]);
    }
    SubmitCommands();
}

bool GfxDeviceClient::IsShaderActive(int stage) const
{
    return stage >= 0 && stage < kShaderStageCount && m_CurrentContext->activeShaderStages[stage] != 0;
}

void GfxDeviceClient::DestroySubProgram(Tintwork::SubProgram* subProgram)
{
    if (!m_Serialize)
        return m_RealDevice->DestroySubProgram(subProgram);
    // A recording that names the program cannot outlive it.
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandDestroySubProgram);
    WriteValue(subProgram);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice->DestroyGpuProgram(program);
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandDestroyGpuProgram);
    WriteValue(program);
}

void GfxDeviceClient::SetConstantBufferData(int id, size_t size, const void* data)
{
    if (!m_Serialize)
        return m_RealDevice->SetConstantBufferData(id, size, data);
    if (data != nullptr &&
        !FitsInlinePayload(kGfxCommandSetConstantBufferData, int64_t(std::min<size_t>(size, INT64_MAX))))
        return;
    const gfxcmd::ConstantBufferData header{int32_t(id), 0, uint64_t(size), uint8_t(data != nullptr ? 1 : 0), {}};
    WriteCommand(kGfxCommandSetConstantBufferData);
    WriteValue(header);
    if (data != nullptr)
        WriteInline(data, uint32_t(size));
}

GfxBuffer* GfxDeviceClient::CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData,
                                               uint32_t flags)
{
    ThreadedBuffer* buffer = CORVA_NEW(ThreadedBuffer, kMemGfxThread)(desc);
    LinkBuffer(buffer);
    if (!m_Serialize)
    {
        buffer->realBuffer = m_RealDevice->CreateVertexBuffer(desc, initialData, flags);
        return buffer;
    }
    bool hasData = initialData != nullptr;
    if (hasData && desc.size > UINT32_MAX)
    {
        LogReportFormat(kLogModeError, 0, "CreateVertexBuffer: %llu bytes of data cannot pass the command stream",
                        static_cast<unsigned long long>(desc.size));
        hasData = false;
    }
    WriteCommand(kGfxCommandCreateVertexBuffer);
    WriteValue(buffer);
    WriteValue(uint8_t(hasData ? 1 : 0));
    WriteValue(flags);
    if (hasData)
        WriteDataBlock(initialData, uint32_t(desc.size), flags);
    SubmitCommands();
    return buffer;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!m_Serialize)
        return m_RealDevice->UpdateBuffer(RealBufferOf(buffer), data, flags);
    if (buffer == nullptr)
        return;
    const uint64_t size = buffer->GetDesc().size;
    if (data != nullptr && size > UINT32_MAX)
        CORVA_REPORT_RETURN(, kLogModeError, "UpdateBuffer: %llu bytes of data cannot pass the command stream",
                            static_cast<unsigned long long>(size));
    WriteCommand(kGfxCommandUpdateBuffer);
    WriteValue(gfxcmd::UpdateBuffer{buffer, flags, data != nullptr ? 1u : 0u});
    if (data == nullptr)
        return;
    WriteDataBlock(data, uint32_t(size), flags);
    SubmitCommands();
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (!m_Serialize)
        return m_RealDevice->BeginBufferWrite(RealBufferOf(buffer), offset, size);
    if (buffer == nullptr)
        return nullptr;
    ThreadedBuffer* own = static_cast<ThreadedBuffer*>(buffer);
    if (offset == 0 && size == 0)
        size = size_t(own->GetDesc().size);
    // A second begin without its end replaces the first staging.
    own->ReleaseStaging();
    if (size == 0)
        return nullptr;
    // The bytes go to the render thread with a 32-bit size.
    if (size > UINT32_MAX)
        CORVA_REPORT_RETURN(nullptr, kLogModeError, "BeginBufferWrite: %zu bytes cannot pass the command stream", size);
    own->staging = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemGfxThread, size, 32));
    own->stagingOffset = offset;
    own->stagingSize = own->staging != nullptr ? size : 0;
    return own->staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (!m_Serialize)
        return m_RealDevice->EndBufferWrite(RealBufferOf(buffer), bytesWritten);
    if (buffer == nullptr)
        return;
    ThreadedBuffer* own = static_cast<ThreadedBuffer*>(buffer);
    // More than was staged would be read past the staging block.
    if (bytesWritten > own->stagingSize)
    {
        ReportLogEntryOnce("EndBufferWrite: more bytes written than BeginBufferWrite staged; only the staged bytes "
                           "are sent",
                           kLogModeError, 0);
        bytesWritten = size_t(own->stagingSize);
    }
    if (bytesWritten != 0)
    {
        WriteCommand(kGfxCommandEndBufferWrite);
        WriteValue(gfxcmd::EndBufferWrite{buffer, own->stagingOffset, uint64_t(bytesWritten)});
        // Always a copy: the staging block is freed below.
        WriteDataCopy(own->staging, uint32_t(bytesWritten));
        SubmitCommands();
    }
    own->ReleaseStaging();
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedBuffer* own = static_cast<ThreadedBuffer*>(buffer);
    UnlinkBuffer(own);
    if (!m_Serialize)
    {
        m_RealDevice->DeleteBuffer(own->realBuffer);
        CORVA_DELETE(own, kMemGfxThread);
        return;
    }
    // The render thread destroys the object after the real buffer.
    WriteCommand(kGfxCommandDeleteBuffer);
    WriteValue(own);
    SubmitCommands();
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const ChannelInfoArray& channels)
{
    return m_Declarations->GetVertexDeclaration(channels);
}

namespace
{
// The streams with their real buffers, in the draw's array of four.
void TranslateStreams(const GfxVertexStream* streams, int count, GfxVertexStream (&out)[kMaxVertexStreams])
{
    for (int i = 0; i < count; ++i)
        out[i] = GfxVertexStream{RealBufferOf(streams[i].buffer), streams[i].stride, 0};
}

bool StreamCountAccepted(const char* operation, int streamCount)
{
    if (streamCount >= 0 && streamCount <= kMaxVertexStreams)
        return true;
    CORVA_REPORT_RETURN(false, kLogModeError, "%s: %d vertex streams; a draw takes at most %d", operation, streamCount,
                        kMaxVertexStreams);
}
} // namespace

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  uint32_t channelMask)
{
    if (!StreamCountAccepted("DrawBuffers", streamCount))
        return;
    if (rangeCount < 0)
        CORVA_REPORT_RETURN(, kLogModeError, "DrawBuffers: %d draw ranges", rangeCount);
    if (!m_Threaded)
    {
        GfxVertexStream real[kMaxVertexStreams];
        TranslateStreams(streams, streamCount, real);
        return m_RealDevice->DrawBuffers(RealBufferOf(indexBuffer), real, streamCount, ranges, rangeCount,
                                         ResolveRealDeclaration(declaration, *m_RealDevice), channelMask);
    }
    if (!FitsInlinePayload(kGfxCommandDrawBuffers, rangeCount, sizeof(DrawBuffersRange)))
        return;
    WriteCommand(kGfxCommandDrawBuffers);
    WriteValue(
        gfxcmd::DrawBuffers{indexBuffer, int32_t(streamCount), int32_t(rangeCount), declaration, channelMask, 0});
    for (int i = 0; i < streamCount; ++i)
        WriteValue(streams[i]);
    WriteInline(ranges, uint32_t(rangeCount) * uint32_t(sizeof(DrawBuffersRange)));
    SubmitCommands();
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                          VertexDeclaration* declaration, GfxPrimitiveType topology,
                                          ComputeBufferID argumentsBuffer, uint32_t argumentsOffset,
                                          uint32_t channelMask)
{
    if (!StreamCountAccepted("DrawBuffersIndirect", streamCount))
        return;
    if (!m_Threaded)
    {
        GfxVertexStream real[kMaxVertexStreams];
        TranslateStreams(streams, streamCount, real);
        return m_RealDevice->DrawBuffersIndirect(RealBufferOf(indexBuffer), real, streamCount,
                                                 ResolveRealDeclaration(declaration, *m_RealDevice), topology,
                                                 argumentsBuffer, argumentsOffset, channelMask);
    }
    WriteCommand(kGfxCommandDrawBuffersIndirect);
    WriteValue(gfxcmd::DrawBuffersIndirect{indexBuffer, int32_t(streamCount), 0, declaration, uint32_t(topology),
                                           argumentsBuffer.m_ID, argumentsOffset, channelMask});
    for (int i = 0; i < streamCount; ++i)
        WriteValue(streams[i]);
    SubmitCommands();
}

// --- Geometry jobs, dynamic batching and GPU skinning ----------------------------------------------------------------

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* items, int count)
{
    if (!m_Threaded)
        return m_RealDevice->ScheduleGeometryJobsOfBuffers(function, items, count, &RealBufferOf);
    if (items == nullptr || count <= 0)
        return;
    if (!FitsInlinePayload(kGfxCommandScheduleGeometryJobs, count, sizeof(GeometryJobInstruction)))
        return;
    WriteCommand(kGfxCommandScheduleGeometryJobs);
    WriteValue(function);
    WriteValue(int32_t(count));
    gfxstream::AlignWrite(*m_CurrentStream);
    WriteInline(items, uint32_t(count) * uint32_t(sizeof(GeometryJobInstruction)));
    SubmitCommands();
}

void GfxDeviceClient::ScheduleDynamicGeometryJobs(JobForEachFunc fillFunction, JobFunc combineFunction,
                                                  void (*endFunction)(const JobWaitHandle& fence),
                                                  DynamicGeometryJobItem* items, int count, GfxPrimitiveType topology,
                                                  DynamicVBOChunkHandle* chunkOut)
{
    if (!m_Threaded)
        return m_RealDevice->ScheduleDynamicGeometryJobs(fillFunction, combineFunction, endFunction, items, count,
                                                         topology, chunkOut);
    // The caller keeps the handle at once; the render thread fills the chunk.
    DynamicVBOChunkHandle chunk;
    if (DynamicVBO* vbo = GetDynamicVBO())
        chunk = vbo->NewChunkHandle();
    if (chunkOut != nullptr)
        *chunkOut = chunk;
    WriteCommand(kGfxCommandScheduleDynamicGeometryJobs);
    WriteValue(fillFunction);
    WriteValue(combineFunction);
    WriteValue(endFunction);
    WriteValue(int32_t(count));
    WriteValue(items);
    WriteValue(uint32_t(topology));
    WriteValue(chunk);
    SubmitCommands();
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
    if (!m_Threaded)
        return m_RealDevice->BeginDynamicBatch(drawChannels, transformChannels, stride,
                                               ResolveRealDeclaration(declaration, *m_RealDevice), maxVertices,
                                               maxIndices, topology);
    WriteCommand(kGfxCommandBeginDynamicBatch);
    WriteValue(gfxcmd::BeginDynamicBatch{drawChannels, transformChannels, stride, 0, declaration, uint64_t(maxVertices),
                                         uint64_t(maxIndices), uint32_t(topology), 0});
    // The render thread's chunk decides; until its end the meshes go along.
    return true;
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
    ThreadedGPUSkinPoseBuffer* pose = CORVA_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread)();
    if (!m_Threaded)
    {
        pose->realPoseBuffer = m_RealDevice->CreateGPUSkinPoseBuffer();
        return pose;
    }
    WriteCommand(kGfxCommandCreateGPUSkinPoseBuffer);
    WriteValue(pose);
    SubmitCommands();
    return pose;
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer)
{
    if (poseBuffer == nullptr)
        return;
    ThreadedGPUSkinPoseBuffer* pose = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    if (!m_Threaded)
    {
        if (pose->realPoseBuffer != nullptr)
            m_RealDevice->DeleteGPUSkinPoseBuffer(pose->realPoseBuffer);
        CORVA_DELETE(pose, kMemGfxThread);
        return;
    }
    WriteCommand(kGfxCommandDeleteGPUSkinPoseBuffer);
    WriteValue(pose);
    SubmitCommands();
}

void GfxDeviceClient::UpdateGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, const GPUSkinBoneMatrices& bones)
{
    if (poseBuffer == nullptr)
        return;
    static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer)->size = bones.boneCount;
    if (!m_Threaded)
        return m_RealDevice->UpdateGPUSkinPoseBuffer(RealPoseBufferOf(poseBuffer), bones);
    // By reference: the caller keeps the matrices until the render thread has run the update.
    WriteCommand(kGfxCommandUpdateGPUSkinPoseBuffer);
    WriteValue(poseBuffer);
    WriteValue(&bones);
    SubmitCommands();
}

void GfxDeviceClient::SkinOnGPU(const GfxVertexStream& sourceStream, GfxBuffer* sourceBuffer,
                                GPUSkinPoseBuffer* poseBuffer, GfxBuffer* destinationBuffer, uint32_t valueA,
                                uint32_t valueB, uint32_t valueC, bool flag)
{
    if (!m_Threaded)
    {
        const GfxVertexStream source{RealBufferOf(sourceStream.buffer), sourceStream.stride, 0};
        return m_RealDevice->SkinOnGPU(source, RealBufferOf(sourceBuffer), RealPoseBufferOf(poseBuffer),
                                       RealBufferOf(destinationBuffer), valueA, valueB, valueC, flag);
    }
    WriteCommand(kGfxCommandSkinOnGPU);
    WriteValue(gfxcmd::SkinOnGPU{
        sourceStream, sourceBuffer, poseBuffer, destinationBuffer, valueA, valueB, valueC, uint8_t(flag ? 1 : 0), {}});
    SubmitCommands();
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

// The client's frame end: lookups of the layouts new in this frame took the
// lock, from now on they are found without it.
void GfxDeviceClient::ClearVertexDeclarationCache()
{
    m_Declarations->Merge();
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
    m_RandomWriteActive = true;
    GFX_CLIENT_FORWARD(SetRandomWriteTargetTexture, (index, texture));
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteActive = true;
    GFX_CLIENT_FORWARD(SetRandomWriteTargetBuffer, (index, buffer));
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteActive = false;
    GFX_CLIENT_FORWARD(ClearRandomWriteTargets, ());
}

bool GfxDeviceClient::HasActiveRandomWriteTarget() const
{
    return (GetGraphicsCaps().shaderCaps & kShaderCapsRandomWrite) != 0 && m_RandomWriteActive;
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
    return CORVA_NEW(ThreadedDynamicVBO, kMemGfxDevice)(*this);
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
