/*
 * Turns graphics calls into commands for a render thread, or passes them straight to a real
 * device. A call first updates the copy of the state that the client answers queries from, then
 * either calls m_RealDevice or, while m_Serialize (in some methods m_Threaded) is set, writes a
 * command word and payload into the current stream. Context 0 holds the live stream; context 1
 * holds a growable one that BeginRecording switches to and EndRecording turns into a display list.
 * Callers get client-side wrappers whose real counterparts are resolved when a command runs.
 * Payloads must keep the order and sizes the worker reads, and LinkToRealDevice must come before
 * forwarded calls.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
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
    // The ring size is rounded up to a multiple of 8: a request for 1001 bytes gives 1008, while
    // 1000 stays as it is. Without a render thread the stream object still exists, so
    // m_CurrentStream has something to point at, but it is given no buffer.
    if (threaded)
        m_Contexts[0].stream->Create(ThreadedStreamBuffer::kModeThreaded, (ringSize + 7) & ~7u, label);
    // Context 1 serves display lists. Its stream grows instead of wrapping, so a recording lies in
    // memory as one block that EndRecording can hand over with a pointer and a size.
    m_Contexts[1].stream = CORVA_NEW(ThreadedStreamBuffer, kMemGfxThread)();
    m_Contexts[1].stream->Create(ThreadedStreamBuffer::kModeGrowable, 0, label);
    // The current context and the current stream are a pair and must change together: the writers
    // use m_CurrentStream, while the cannotReplay mark, the stage flags and the patches go to
    // m_CurrentContext. BeginRecording and EndRecording are the two places that switch them.
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;

    // The matrices are written into the cached state directly. The client's own setters would also
    // forward or serialize, and at this point there is neither a real device nor a worker to
    // receive anything.
    GfxCachedRenderState& state = CachedState();
    state.worldViewMatrix.SetIdentity();
    state.worldMatrix.SetIdentity();
    state.builtinMatrices[kBuiltinMatrixView].SetIdentity();
    state.builtinMatrices[kBuiltinMatrixDeviceProjection].SetIdentity();
    state.builtinMatrices[kBuiltinMatrixViewProjection].SetIdentity();
    state.projectionMatrix.SetIdentity();
    // Nothing is left to recompute: the product of an identity view and an identity world matrix
    // is the identity already stored in worldViewMatrix.
    state.worldViewDirty = 0;
    SetRasterStateDirty();

    // The worker is handed the live stream, so the stream has to exist and be set up first. The
    // destructor keeps the matching order and deletes the worker before the stream object.
    m_Worker = CORVA_NEW(GfxDeviceWorker, kMemGfxDevice)(kPlaybackLevels, m_Contexts[0].stream);

    // The two back-buffer records are members of the client, not allocations, and so must not
    // reach DeallocRenderSurface. They get no width or height here; the size queries fall back to
    // the real surface when they find 0.
    for (ClientRenderSurface* record : {&m_BackBufferColorRecord, &m_BackBufferDepthRecord})
    {
        record->samples = 1;
        record->dim = 2;
        record->backBuffer = 1;
    }
    m_BackBufferColorRecord.colorSurface = 1;
    // From here on the base class names these records as the back buffer, so callers receive
    // client records that OwnRecord may cast, not surfaces of the real device.
    SetBackBufferSurfaces(&m_BackBufferColorRecord, &m_BackBufferDepthRecord);
}

GfxDeviceClient::~GfxDeviceClient()
{
    // The cleanup runs while the streams and the worker still exist, so that a command written on
    // the way still has a place to go. It must stay ahead of the quit command, after which nobody
    // reads the ring.
    m_Declarations->Merge();
    DeleteDefaultVertexStreams();
    ReleaseDynamicVBO();
    // A render thread that has already ended would never answer.
    if (m_Threaded && m_RealDevice != nullptr && m_Worker->IsRenderThreadRunning())
    {
        // Quit goes to the live ring even if a recording were open, because WriteRingCommand does
        // not look at the current context. The wait that follows is what allows the ring's memory
        // to be released below.
        WriteRingCommand(kGfxCommandQuit);
        m_Worker->WaitForReply();
    }
    // The buffers go first, the worker next, and the stream objects last: the worker was built
    // with a pointer to context 0's stream, so that object has to outlive it.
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

// Copies from the real device the values that the client later reports itself, and keeps the
// pointer. The client does not delete the device in its destructor, so the device must outlive it.
// `real` must not be null, as it is used without a check.
void GfxDeviceClient::LinkToRealDevice(GfxDevice* real)
{
    m_RealDevice = real;
    SetRenderer(real->GetRenderer());
    // The qualified call reaches the base class version and only stores the number. The client's
    // override would also send the value back to the device it was just read from.
    GfxDevice::SetMaxBufferedFrames(real->GetMaxBufferedFrames());
    SetDeviceValue(real->GetDeviceValue());
    // GetDeviceCacheKey answers from this copy, so it never has to reach the real device;
    // BeginFrame refreshes it.
    m_DeviceCacheKey = real->GetDeviceCacheKey();
    // The client's back-buffer records now lead to the real surfaces. SetActiveContext repeats
    // this step, since another context can come with other surfaces.
    m_BackBufferColorRecord.realSurface = real->GetBackBufferColorSurface();
    m_BackBufferDepthRecord.realSurface = real->GetBackBufferDepthSurface();
}

// Switches a threaded client over to direct calls. Anything still unread in the ring is lost with
// its buffer, so the render thread must be done with it beforehand. An open recording goes on,
// because m_Serialize stays set for as long as the depth is above 0.
void GfxDeviceClient::DropRenderThread()
{
    m_Threaded = false;
    m_Serialize = m_RecordingDepth > 0;
    m_Contexts[0].stream->Destroy();
}

// --- Writing commands ------------------------------------------------------------------------------------------------

void GfxDeviceClient::WriteDataCopy(const void* data, uint32_t size)
{
    // An empty block leaves no trace in the stream. The reader has to take the size from the
    // command's own payload and skip the block when that size is 0.
    if (size == 0)
        return;
    // A recording is one continuous block of memory, so the data is placed inline right behind its
    // command. The size is rounded up to 4 bytes and the gap is zeroed: 5 bytes occupy 8, with
    // three zero bytes at the end.
    if (m_RecordingDepth > 0)
    {
        const uint32_t padded = (size + 3) & ~3u;
        // A null pointer means that the stream refused the space, and the block is then left out.
        // EndRecording finds such a recording because the closing command is missing from its end.
        if (uint8_t* destination = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(padded)))
        {
            memcpy(destination, data, size);
            memset(destination + size, 0, padded - size);
        }
        return;
    }
    // In the live ring the command is published before its data. The data then follows in chunks,
    // so a block may be larger than the room that is free at the moment, provided the render
    // thread can already see the command and take the chunks out.
    m_CurrentStream->EndWrite();
    m_CurrentStream->WriteStreamingData(data, size, gfxstream::kDataAlignment, gfxstream::kDataChunkSize);
}

// Places a block in one piece behind its command, in a recording as well as in the live ring. As
// it is not split, it has to fit: the callers here check with FitsInlinePayload before they write
// the command word. Padding works as in WriteDataCopy, so 6 bytes take 8.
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

// Tells whether `count` elements may be written inline, and reports a refusal. It has to be asked
// before the command word is written, because a command whose payload is missing would leave the
// reader out of step with the stream. Negative counts are refused, a count of 0 is accepted.
bool GfxDeviceClient::FitsInlinePayload(GfxCommand command, int64_t count, size_t elementSize)
{
    // A ring accepts at most half of its writer size, so a payload does not have to wait for the
    // whole ring to drain. A growable stream is bounded by 32-bit sizes instead; the 3 leaves room
    // for rounding up to 4 bytes without overflow.
    const uint64_t limit = m_CurrentStream->GetMode() == ThreadedStreamBuffer::kModeThreaded
                               ? m_CurrentStream->GetWriterSize() / 2
                               : UINT32_MAX - 3;
    // Dividing the limit avoids a product that could overflow. With a writer size of 65536 the
    // limit is 32768, so 16-byte elements pass up to a count of 2048 and 2049 is refused. The max
    // keeps an element size of 0 from dividing by zero.
    if (count >= 0 && uint64_t(count) <= limit / std::max<size_t>(elementSize, 1))
        return true;
    LogReportFormat(kLogModeError, 0,
                    "GfxDeviceClient: %s with %lld elements of %zu bytes cannot go into the command stream; it is "
                    "dropped",
                    GetGfxCommandName(command), static_cast<long long>(count), elementSize);
    return false;
}

// Bit 0 of the flags selects passing by reference: only the pointer is written, and the caller's
// memory must stay unchanged until the render thread has read it. Otherwise the bytes are copied.
// The reader needs the same bit to know which form follows, so the flags travel in the command
// ahead of the block.
void GfxDeviceClient::WriteDataBlock(const void* data, uint32_t size, uint32_t flags)
{
    if ((flags & 1) != 0)
        WriteDataPointer(data);
    else
        WriteDataCopy(data, size);
}

// Publishes what has been written so far. A command written without this call stays with the
// writer until a later publish takes it along, so each command that somebody waits for needs it
// first.
void GfxDeviceClient::SubmitCommands()
{
    m_CurrentStream->EndWrite();
}

// Sends a bare command word to the live ring and publishes it, whatever stream is current. The
// handshakes need this: inside a recording, WriteCommand would put them into the display list,
// where nobody would answer.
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
    // Taken before m_CurrentContext changes, as the stage flags below are copied from the context
    // that was current until now.
    const RecordingContext& previous = *m_CurrentContext;
    ++m_RecordingDepth;
    SetClientRecording(true);
    // The depth was raised just above, so this is m_Contexts[1]. Its patches, called lists and
    // cannotReplay mark are not reset here; EndRecording leaves them empty for the next recording.
    RecordingContext& context = m_Contexts[m_RecordingDepth];
    // The recording starts with the stages that are active outside it, so IsShaderActive keeps
    // answering correctly before the first shader is set. shaderStagesSet stays false until then,
    // which tells the finished list that it changed no stages of its own.
    memcpy(context.activeShaderStages, previous.activeShaderStages, sizeof(context.activeShaderStages));
    context.shaderStagesSet = false;
    context.recordedStateValue = 0;
    m_CurrentContext = &context;
    m_CurrentStream = context.stream;
    // Needed on a client without a render thread as well: calls that would go straight to the real
    // device are now written into the recording.
    m_Serialize = true;
    return true;
}

// --- Operations with answers of the client's own
// ----------------------------------------------------------------------

int GfxDeviceClient::GetContextLevel() const
{
    // Before LinkToRealDevice there is no device to ask, and the level reads 0.
    return m_RealDevice != nullptr ? m_RealDevice->GetContextLevel() : 0;
}

void GfxDeviceClient::ReloadResources()
{
    // The real device reloads its own resources; the client holds none.
}

// A client with a render thread answers true without asking. One without asks the real device, and
// says no as long as none is linked.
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
    // Nested pairs are counted: acquire, acquire, release, release takes the count through 1, 2,
    // 1, 0, and only the first and the last of the four calls do the exchange.
    if (m_ThreadOwnershipCount++ > 0)
        return;
    // The order matters. The command makes the render thread let go, its reply shows that this has
    // happened and that the commands ahead of it in the ring have run, and only then does this
    // thread take the device. Taking it earlier would leave two threads on one API context.
    WriteRingCommand(kGfxCommandAcquireThreadOwnership);
    m_Worker->WaitForReply();
    m_RealDevice->AcquireThreadOwnership();
    // Makes this thread the one that IsRealGfxDeviceThread recognises. CreateGpuProgram and
    // DestroyGpuProgram then call the device directly, where waiting for the render thread would
    // have no one to serve them.
    SetRealGfxDeviceThreadOwner();
    // Calls that test m_Serialize now go straight to the real device, unless a recording is open,
    // which still has to receive them.
    m_Serialize = m_RecordingDepth > 0;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_ThreadOwnershipCount <= 0)
        CORVA_REPORT_RETURN(, kLogModeError, "GfxDeviceClient: ReleaseThreadOwnership without AcquireThreadOwnership");
    // The old count is compared: going from 2 to 1 an outer acquire is still open and the device
    // stays here, going from 1 to 0 it is handed back.
    if (m_ThreadOwnershipCount-- > 1)
        return;
    // The acquire runs backwards: this thread gives up the API context before the render thread is
    // told to take it, and the reply is awaited so that commands written afterwards meet a thread
    // that owns the device again.
    m_RealDevice->ReleaseThreadOwnership();
    // No look at the recording depth is needed here: this point is reached only with a render
    // thread, and then calls are serialized with or without a recording.
    m_Serialize = true;
    m_Worker->ReturnOwnership();
    WriteRingCommand(kGfxCommandReleaseThreadOwnership);
    m_Worker->WaitForReply();
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
    // Written without a submit, so the draw reaches the render thread together with the next
    // command that is published.
    WriteCommand(kGfxCommandDrawNullGeometry, static_cast<uint32_t>(topology), static_cast<uint32_t>(vertexCount),
                 static_cast<uint32_t>(instanceCount));
}

// --- Every other operation
// --------------------------------------------------------------------------------------------

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    // The base class has reset its state; the matrices are set to identity on top of that.
    // worldViewDirty can be 0 because identity times identity is what worldViewMatrix already
    // holds, while builtinParamsChanged marks the values as changed.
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
    // The client keeps the count itself, so a later query needs no answer from the render thread.
    // This holds for the other setters that call their base class version first.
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
        // usageState follows what happened to a target: 0 for nothing to keep, 1 once it was
        // cleared, 2 once it was drawn into (BeforeDrawCall), 3 when it was unbound after either
        // (SetRenderTargetsImpl). The loop covers all slots, and empty ones are skipped by the
        // null test.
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
    // The colour goes as four separate floats behind the flags, followed by depth and stencil. The
    // worker has to read them in this order.
    WriteCommand(kGfxCommandClear, clearFlags, color.r, color.g, color.b, color.a, depth, int32_t(stencil));
    SubmitCommands();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // A repeated value sends nothing. This relies on the cached flag and the real device agreeing,
    // so the cached flag must not be changed without the call that forwards it.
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
    // Without a linked device the work is treated as a single job.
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
    // The raw bytes of the description form the key, compared byte by byte. Two descriptions
    // therefore share one object when their whole memory is equal, padding included.
    std::array<uint8_t, sizeof(Desc)> key;
    memcpy(key.data(), &desc, sizeof(Desc));
    // lower_bound finds the first key that is not smaller, so the test below needs only one more
    // comparison to see whether it is equal. When it is not, the same position serves as the hint
    // for the insertion and saves a second search.
    auto found = map.lower_bound(key);
    if (found != map.end() && !(key < found->first))
        return &found->second;
    found = map.emplace_hint(found, key, State());
    // This address is both the caller's handle and what the commands carry. The entry must
    // therefore stay in place in the map for as long as a caller or a command in the stream can
    // name it.
    State* state = &found->second;
    state->sourceState = desc;
    if (!m_Serialize)
    {
        state->real = (m_RealDevice->*create)(desc);
        return state;
    }
    // The command carries the address of the client's state, which already holds its description
    // in sourceState. The object made from it is kept in the same state, so nothing has to be sent
    // back to this thread.
    WriteCommand(command);
    WriteValue(state);
    SubmitCommands();
    return state;
}

template <class State, class Real>
void GfxDeviceClient::SetState(const State* state, GfxCommand command, void (GfxDevice::*set)(const Real*))
{
    // In a direct call the real object is looked up now; a state that cannot be resolved is left
    // unset, and null is passed on as null. In a serialized call the client's pointer is written
    // instead, because on this thread the real object may not exist yet.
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
    // The cast is unchecked, so the state has to come from CreateBlendState of a client. A state
    // made by a real device would be read as the wrong type. The raster, depth and stencil setters
    // have the same requirement.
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
    // Does by hand what SetState does, because the stencil reference is a second argument that
    // SetState's member pointer has no place for.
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
    // No command is written: the value belongs to the context. EndRecording stores it in the
    // finished list, and CallDisplayList sets it again after each call of that list, so the caller
    // sees the value that the recorded commands left behind.
    m_CurrentContext->recordedStateValue = value;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    // GetSRGBWrite returns this copy. Asking the real device could give an older value, as the
    // command may still be waiting in the ring.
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
    // Two copies are kept, one in the base class for the client's own queries and one on the real
    // device. The command holds the 16 values themselves, so the caller's matrix may change as
    // soon as this returns.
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
    // Both sides compute the product from their own matrices, so the command needs no payload. It
    // has to stay behind the view and projection commands that it depends on, which the order of
    // the stream ensures.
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
    // This flag is one byte wide, while SetSRGBWrite, SetWireframe and others send theirs as 32
    // bits. The width has to match what the worker reads for this command.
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
    // The rectangle and the on/off state are separate: DisableScissor clears the state alone, so
    // GetScissorRect goes on returning the last rectangle that was set.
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
    // Checked ahead of the command word, so a negative or too large count drops the call as a
    // whole. With a count of 0 the command still goes out, with no bindings behind it.
    if (!FitsInlinePayload(kGfxCommandSetTextures, count, sizeof(GfxTextureBinding)))
        return;
    WriteCommand(kGfxCommandSetTextures, uint32_t(stage), uint32_t(count));
    // The bindings are copied into the stream, which lets the caller reuse its array at once.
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
    // An empty sheet changes nothing, so neither a command nor a direct call is made for it.
    if (properties.GetPropertyCount() == 0)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetShaderPropertiesCopied(properties);
    const uint64_t size = properties.GetStreamSize();
    // The size counts as a number of one-byte elements here. Passing this check also makes the
    // 32-bit casts below harmless to the value.
    if (!FitsInlinePayload(kGfxCommandSetShaderPropertiesCopied, int64_t(size)))
        return;
    WriteCommand(kGfxCommandSetShaderPropertiesCopied);
    WriteValue(size);
    // The sheet writes itself straight into the stream's memory, with no buffer in between. A
    // sheet of 10 bytes reserves 12, and the last two are zeroed so that the next command starts
    // at a 4-byte position.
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
    // A direct call has finished with the sheet when it returns and takes no reference. The
    // serialized one takes it before its command is written; otherwise the caller could drop the
    // last reference while the command is still waiting.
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
    // A direct call is made when this thread already drives the real device. Waiting below for a
    // request that this very thread would have to serve could not end.
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice->CreateGpuProgram(programType, source, output);
    GpuProgram* result = nullptr;
    // The request points at `result` on this stack and at the caller's `output`. Both stay valid
    // because the method does not return before the render thread has reported the request as
    // done. The source is copied into memory that belongs to the request.
    GpuProgramCreationRequest* request = CORVA_NEW(GpuProgramCreationRequest, kMemTempJobAlloc)();
    request->programType = programType;
    request->source.set_memory_label(kMemTempJobAlloc);
    request->source.assign(source.begin(), source.end());
    request->output = &output;
    request->result = &result;
    // Queued before the render thread is woken by either way below, so that it finds the request
    // when it looks.
    m_Worker->QueueGpuProgramRequest(request);
    // The ring has one writer, the thread that uses the client: another
    // thread only wakes the render thread, which serves the queue before it
    // waits for commands.
    if (CurrentThreadIsMainThread())
        WriteRingCommand(kGfxCommandCreateGpuProgram);
    else
        m_Worker->KickForGpuProgramRequests();
    // Blocks until the program exists or its creation has failed; the request is deleted
    // afterwards, when the render thread has no more use for it. Without a result the caller
    // receives null.
    request->done.Wait();
    CORVA_DELETE(request, kMemTempJobAlloc);
    return result;
}

void GfxDeviceClient::SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                                           const GpuProgramParameters* const parameters[kShaderStageCount],
                                           const ShaderPropertySheet* properties, const ShaderPassContext* context)
{
    // The stage flags go to the current context, so a recording keeps its own and the live ones
    // stay as they were until the list is called.
    RecordingContext& recording = *m_CurrentContext;
    gfxcmd::ShaderStages stages = {};
    // The flags are cleared for all stages before any is set. A program for both vertex and
    // fragment sets two flags from a single slot; in one combined loop, the pass for the fragment
    // stage would clear the flag that the vertex slot had just set.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        recording.activeShaderStages[stage] = 0;
        stages.programs[stage] = programs[stage];
        // A stage without a program takes no parameters either, so the code below can rely on
        // parameters belonging to a program.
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
    // Marks that this recording set shaders itself. CallDisplayList takes over the stage flags of
    // a list only when this was true as it was recorded.
    recording.shaderStagesSet = true;
    // Built once and used for each stage, so all of them find their values in the same two places:
    // the given sheet and, when there is a context, that context's properties.
    const PassPropertyLookup lookup(properties, context != nullptr ? context->properties : nullptr);

    if (!m_Serialize)
    {
        if (GfxThreadableDevice* threadable = AsThreadableDevice(m_RealDevice))
        {
            // A threadable device binds values prepared for it, as on the render thread.
            dynamic_array<uint8_t> buffer(kMemTempAlloc);
            // Offsets are noted instead of pointers, because the buffer can move while later
            // stages append to it. They are turned into pointers once the last stage has been
            // prepared.
            size_t offsets[kShaderStageCount] = {};
            for (int stage = 0; stage < kShaderStageCount; ++stage)
                if (stages.parameters[stage] != nullptr)
                {
                    offsets[stage] = buffer.size();
                    // Base position 0 and no patch list: the values are used at once, and there is
                    // no later replay that would have to find them.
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
    // For each stage with a program, starts holds where its values begin in m_ValueScratch and
    // sizes holds their length without padding. The writing loop at the end uses both.
    size_t starts[kShaderStageCount] = {};
    uint32_t sizes[kShaderStageCount] = {};
    m_ValueScratch.clear();
    // Predicts where the values will lie: behind the 4-byte command word, rounded up to 8 for the
    // struct of pointers, behind that struct. From write position 20 the struct starts at (20 + 4
    // + 7) & ~7 = 24. The sum has to match the writes at the end, or a patch would name the wrong
    // bytes.
    uint64_t position = ((uint64_t(m_CurrentStream->GetWritePosition()) + 4 + 7) & ~uint64_t(7)) + sizeof(stages);
    const uint64_t valuesStart = position;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages.programs[stage] == nullptr)
            continue;
        // Each stage's values are preceded by a 32-bit size, which the predicted position has to
        // step over.
        position += 4;
        starts[stage] = m_ValueScratch.size();
        // The difference is what turns an offset in the scratch buffer into a position in the
        // stream. With values starting at 96 and a first stage of 10 bytes (12 padded), the second
        // stage has position 116 and start 12: base 104, and 104 + 12 is 116 again. A true result
        // marks the recording as one that runs once.
        if (const GpuProgramParameters* stageParameters = stages.parameters[stage])
            recording.cannotReplay |=
                stageParameters->PrepareValues(lookup, m_ValueScratch, size_t(position) - starts[stage], patches);
        sizes[stage] = uint32_t(m_ValueScratch.size() - starts[stage]);
        // The scratch buffer is padded just as WriteInline pads the stream, which keeps the two in
        // step from one stage to the next.
        const uint32_t padded = (sizes[stage] + 3u) & ~3u;
        m_ValueScratch.resize(starts[stage] + padded, uint8_t(0));
        position += padded;
    }
    // The total includes the size words and the padding. Nothing has been written yet, so a
    // refusal leaves the stream as it was.
    if (!FitsInlinePayload(kGfxCommandSetShaders, int64_t(position - valuesStart)))
        return;
    WriteCommand(kGfxCommandSetShaders);
    // The programs and parameters come first: the reader sees from the null entries which stages
    // have no block behind them, just as the loop below skips them. A program without parameters
    // still gets its size word, with a size of 0.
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
    // Any stage number may be asked; one outside the range counts as inactive. While recording,
    // the answer describes the recorded state and not what is live.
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
    // The same rule as in CreateGpuProgram: the thread that drives the device destroys directly,
    // as it cannot wait for itself.
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice->DestroyGpuProgram(program);
    if (!CurrentThreadIsMainThread())
    {
        // The ring has one writer: another thread asks through the request
        // queue, which the render thread serves before it waits for commands.
        GpuProgramCreationRequest request;
        // The request can live on this stack, because the wait below keeps it alive until the
        // render thread is done with it. It has to be queued before the wake-up.
        request.destroy = program;
        m_Worker->QueueGpuProgramRequest(&request);
        m_Worker->KickForGpuProgramRequests();
        request.done.Wait();
        return;
    }
    // The program is gone once the command has run, so a recording that contains it must not run a
    // second time.
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandDestroyGpuProgram);
    WriteValue(program);
}

void GfxDeviceClient::SetConstantBufferData(int id, size_t size, const void* data)
{
    if (!m_Serialize)
        return m_RealDevice->SetConstantBufferData(id, size, data);
    // Without data there is no payload to check. The size is capped before the cast because a
    // value above INT64_MAX would turn negative; either way such a size is refused.
    if (data != nullptr &&
        !FitsInlinePayload(kGfxCommandSetConstantBufferData, int64_t(std::min<size_t>(size, INT64_MAX))))
        return;
    // Says whether bytes follow, so that null data can be told apart from a block. The size is
    // sent in both cases.
    const gfxcmd::ConstantBufferData header{int32_t(id), 0, uint64_t(size), uint8_t(data != nullptr ? 1 : 0), {}};
    WriteCommand(kGfxCommandSetConstantBufferData);
    WriteValue(header);
    if (data != nullptr)
        WriteInline(data, uint32_t(size));
}

GfxBuffer* GfxDeviceClient::CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData,
                                               uint32_t flags)
{
    // The caller gets its buffer at once. realBuffer is filled directly on a direct call;
    // otherwise the creation command names this wrapper and the real buffer comes to exist later.
    // Code on this thread must not expect a real buffer behind it right away.
    ThreadedBuffer* buffer = CORVA_NEW(ThreadedBuffer, kMemGfxThread)(desc);
    LinkBuffer(buffer);
    if (!m_Serialize)
    {
        buffer->realBuffer = m_RealDevice->CreateVertexBuffer(desc, initialData, flags);
        return buffer;
    }
    bool hasData = initialData != nullptr;
    // Data too large for a 32-bit size is left out, but the buffer itself is still created, so the
    // caller receives a usable object with no contents instead of null.
    if (hasData && desc.size > UINT32_MAX)
    {
        LogReportFormat(kLogModeError, 0, "CreateVertexBuffer: %llu bytes of data cannot pass the command stream",
                        static_cast<unsigned long long>(desc.size));
        hasData = false;
    }
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandCreateVertexBuffer);
    WriteValue(buffer);
    // The reader learns from this byte whether a block follows, and from the flags behind it
    // whether that block is a pointer or a copy. Both therefore precede the data.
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
    // The length is the size in the buffer's description, so the data must hold that many bytes.
    // There is no partial update here; BeginBufferWrite and EndBufferWrite serve that purpose.
    const uint64_t size = buffer->GetDesc().size;
    if (data != nullptr && size > UINT32_MAX)
        CORVA_REPORT_RETURN(, kLogModeError, "UpdateBuffer: %llu bytes of data cannot pass the command stream",
                            static_cast<unsigned long long>(size));
    WriteCommand(kGfxCommandUpdateBuffer);
    // The third field announces the block. With null data the command ends here and goes out with
    // the next one that is published.
    WriteValue(gfxcmd::UpdateBuffer{buffer, flags, data != nullptr ? 1u : 0u});
    if (data == nullptr)
        return;
    WriteDataBlock(data, uint32_t(size), flags);
    SubmitCommands();
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    // A direct call returns the real device's memory and makes no staging block. The matching
    // EndBufferWrite must therefore run in the same mode: a direct end would not send what a
    // serialized begin had staged.
    if (!m_Serialize)
        return m_RealDevice->BeginBufferWrite(RealBufferOf(buffer), offset, size);
    if (buffer == nullptr)
        return nullptr;
    ThreadedBuffer* own = static_cast<ThreadedBuffer*>(buffer);
    // Offset 0 with size 0 stands for the whole buffer. A size of 0 at another offset, or a buffer
    // of size 0, gives null below.
    if (offset == 0 && size == 0)
        size = size_t(own->GetDesc().size);
    // A second begin without its end replaces the first staging.
    own->ReleaseStaging();
    if (size == 0)
        return nullptr;
    // The bytes go to the render thread with a 32-bit size.
    if (size > UINT32_MAX)
        CORVA_REPORT_RETURN(nullptr, kLogModeError, "BeginBufferWrite: %zu bytes cannot pass the command stream", size);
    // The caller writes into this block instead of into the buffer. It belongs to the wrapper, and
    // EndBufferWrite releases it.
    own->staging = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemGfxThread, size, 32));
    own->stagingOffset = offset;
    // When the allocation fails the recorded size is 0, so a following EndBufferWrite cuts its
    // byte count down to 0 and sends nothing.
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
    // Nothing written means no command, only the release of the staging block. For a begin at
    // offset 256 with 1024 bytes and an end with 100, the command carries offset 256 and 100
    // bytes.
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
    // Unlinked on this thread before anything else, because after the command is published the
    // render thread may free the wrapper at any moment. The pointer must not be used below the
    // submit.
    UnlinkBuffer(own);
    if (!m_Serialize)
    {
        m_RealDevice->DeleteBuffer(own->realBuffer);
        CORVA_DELETE(own, kMemGfxThread);
        return;
    }
    // The render thread destroys the object after the real buffer.
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandDeleteBuffer);
    WriteValue(own);
    SubmitCommands();
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const ChannelInfoArray& channels)
{
    // The declaration comes from the shared cache and is not the real device's own. Direct draws
    // translate it with ResolveRealDeclaration; serialized ones send it as it is.
    return m_Declarations->GetVertexDeclaration(channels);
}

namespace
{
// The streams with their real buffers, in the draw's array of four.
void TranslateStreams(const GfxVertexStream* streams, int count, GfxVertexStream (&out)[kMaxVertexStreams])
{
    // Fills the first `count` entries and leaves the others untouched. The output has room for
    // kMaxVertexStreams, so the count has to pass StreamCountAccepted first.
    for (int i = 0; i < count; ++i)
        out[i] = GfxVertexStream{RealBufferOf(streams[i].buffer), streams[i].stride, 0};
}

bool StreamCountAccepted(const char* operation, int streamCount)
{
    // Zero streams are accepted. The range is checked for direct and serialized draws alike, since
    // both the fixed array and the reader depend on it.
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
        // The real device knows nothing of the client's wrappers, so the index buffer, the streams
        // and the declaration are all replaced for the call. The array lives on the stack, which
        // is enough for a call that has finished with it on return.
        GfxVertexStream real[kMaxVertexStreams];
        TranslateStreams(streams, streamCount, real);
        return m_RealDevice->DrawBuffers(RealBufferOf(indexBuffer), real, streamCount, ranges, rangeCount,
                                         ResolveRealDeclaration(declaration, *m_RealDevice), channelMask);
    }
    if (!FitsInlinePayload(kGfxCommandDrawBuffers, rangeCount, sizeof(DrawBuffersRange)))
        return;
    // The command consists of a header with both counts, the streams, then the ranges. The reader
    // finds the ranges by stepping over as many streams as the header says, so the order is fixed.
    // Streams and index buffer are sent as client wrappers.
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
    // The counts of the draw stay in the arguments buffer, so only its ID and an offset travel. A
    // fixed number of small values needs no check against the size of the ring.
    WriteValue(gfxcmd::DrawBuffersIndirect{indexBuffer, int32_t(streamCount), 0, declaration, uint32_t(topology),
                                           argumentsBuffer.m_ID, argumentsOffset, channelMask});
    for (int i = 0; i < streamCount; ++i)
        WriteValue(streams[i]);
    SubmitCommands();
}

// --- Geometry jobs, dynamic batching and GPU skinning ----------------------------------------------------------------

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* items, int count)
{
    // The instructions name client buffers. Instead of translating the list here, the real device
    // is given RealBufferOf as the function to translate with.
    if (!m_Threaded)
        return m_RealDevice->ScheduleGeometryJobsOfBuffers(function, items, count, &RealBufferOf);
    if (items == nullptr || count <= 0)
        return;
    if (!FitsInlinePayload(kGfxCommandScheduleGeometryJobs, count, sizeof(GeometryJobInstruction)))
        return;
    WriteCommand(kGfxCommandScheduleGeometryJobs);
    WriteValue(function);
    WriteValue(int32_t(count));
    // The 4-byte count can leave the stream at a position that is too odd for the instructions, so
    // it is aligned before the array. The reader has to make the same step before it reads them.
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
    // The handle is made on this thread so that the caller can draw with the chunk in later
    // commands. Without a dynamic VBO it stays as it was constructed, and is still sent.
    if (DynamicVBO* vbo = GetDynamicVBO())
        chunk = vbo->NewChunkHandle();
    if (chunkOut != nullptr)
        *chunkOut = chunk;
    WriteCommand(kGfxCommandScheduleDynamicGeometryJobs);
    WriteValue(fillFunction);
    WriteValue(combineFunction);
    WriteValue(endFunction);
    WriteValue(int32_t(count));
    // Only the pointer is written. The items must stay valid until the render thread has run the
    // command, unlike the instructions of ScheduleGeometryJobs, which are copied.
    WriteValue(items);
    WriteValue(uint32_t(topology));
    WriteValue(chunk);
    SubmitCommands();
}

void GfxDeviceClient::EndGeometryJob(GeometryJobHandle handle)
{
    HandleAllocator& handles = GetGeometryJobHandles();
    // A handle that was already ended, or never given out, is ignored here, so ending a job twice
    // sends one command.
    if (!handles.IsValid(handle))
        return;
    // The handle is free for reuse before the render thread has ended the job. That works because
    // a command that reuses the slot comes later in the same stream.
    handles.Free(handle);
    if (!m_Threaded)
        return m_RealDevice->EndGeometryJobSlot(handle & HandleAllocator::kIndexMask);
    // Only the index part is sent: the slots are addressed by index, and the rest of the handle
    // has done its work in the validity test above.
    WriteCommand(kGfxCommandEndGeometryJob, handle & HandleAllocator::kIndexMask);
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    GetGeometryJobHandles().FreeAll();
    if (!m_Threaded)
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
    // Begin, meshes and end reach the render thread as separate commands in this order. Begin is
    // not submitted on its own; the first mesh publishes it.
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
    if (!m_Threaded)
        return m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount, valueA,
                                              valueB);
    // The index pointer goes into the payload as a pointer. The indices must therefore stay in
    // place until the render thread has taken the mesh into its batch.
    DynamicBatchMeshCommand payload{matrix, vertices, firstVertex, vertexCount, indices, indexCount, valueA, valueB, 0};
    WriteCommand(kGfxCommandDynamicBatchMesh);
    WriteValue(payload);
    SubmitCommands();
}

void GfxDeviceClient::EndDynamicBatch(int transformType)
{
    if (!m_Threaded)
        return m_RealDevice->EndDynamicBatch(transformType);
    WriteCommand(kGfxCommandEndDynamicBatch, static_cast<uint32_t>(transformType));
    SubmitCommands();
}

void GfxDeviceClient::AddBatchingStats()
{
    if (!m_Threaded)
        return m_RealDevice->AddBatchingStats();
    WriteCommand(kGfxCommandAddBatchingStats);
}

// The render thread drops the reference once it is done with what came
// before. A replay would drop it again: a recording of a release runs once.
void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* block)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedMeshData(block);
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandReleaseSharedMeshData);
    WriteValue(block);
}

void GfxDeviceClient::ReleaseSharedBlock(SharedDataBlock* block)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedBlock(block);
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandReleaseSharedBlock);
    WriteValue(block);
}

void GfxDeviceClient::ReleaseSharedObject(SharedGfxObject* object)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedObject(object);
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandReleaseSharedObject);
    WriteValue(object);
}

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    // The caller receives the wrapper before the real pose buffer exists. A recording may not
    // repeat the creation, since it would make a second real buffer for the same wrapper.
    ThreadedGPUSkinPoseBuffer* pose = CORVA_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread)();
    if (!m_Threaded)
    {
        pose->realPoseBuffer = m_RealDevice->CreateGPUSkinPoseBuffer();
        return pose;
    }
    m_CurrentContext->cannotReplay = true;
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
        // The real pose buffer can be null, when the real device returned none; the wrapper is
        // deleted all the same.
        if (pose->realPoseBuffer != nullptr)
            m_RealDevice->DeleteGPUSkinPoseBuffer(pose->realPoseBuffer);
        CORVA_DELETE(pose, kMemGfxThread);
        return;
    }
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandDeleteGPUSkinPoseBuffer);
    WriteValue(pose);
    SubmitCommands();
}

void GfxDeviceClient::UpdateGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, const GPUSkinBoneMatrices& bones)
{
    if (poseBuffer == nullptr)
        return;
    // The bone count is kept on this thread at once, while the matrices follow when the command
    // runs.
    static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer)->size = bones.boneCount;
    if (!m_Threaded)
        return m_RealDevice->UpdateGPUSkinPoseBuffer(RealPoseBufferOf(poseBuffer), bones);
    // By reference: the caller keeps the matrices until the render thread has run the update.
    WriteCommand(kGfxCommandUpdateGPUSkinPoseBuffer);
    WriteValue(poseBuffer);
    // The address of the caller's object is written, not its contents, which saves copying the
    // matrices into the ring.
    WriteValue(&bones);
    SubmitCommands();
}

void GfxDeviceClient::SkinOnGPU(const GfxVertexStream& sourceStream, GfxBuffer* sourceBuffer,
                                GPUSkinPoseBuffer* poseBuffer, GfxBuffer* destinationBuffer, uint32_t valueA,
                                uint32_t valueB, uint32_t valueC, bool flag)
{
    if (!m_Threaded)
    {
        // The source stream is rebuilt with the real buffer, as the real device cannot read the
        // client's wrapper. In the serialized form the wrappers are sent unchanged.
        const GfxVertexStream source{RealBufferOf(sourceStream.buffer), sourceStream.stride, 0};
        return m_RealDevice->SkinOnGPU(source, RealBufferOf(sourceBuffer), RealPoseBufferOf(poseBuffer),
                                       RealBufferOf(destinationBuffer), valueA, valueB, valueC, flag);
    }
    WriteCommand(kGfxCommandSkinOnGPU);
    WriteValue(gfxcmd::SkinOnGPU{
        sourceStream, sourceBuffer, poseBuffer, destinationBuffer, valueA, valueB, valueC, uint8_t(flag ? 1 : 0), {}});
    SubmitCommands();
}

// --- Render surfaces and render targets
// -------------------------------------------------------------------------------

ClientRenderSurface* GfxDeviceClient::OwnRecord(RenderSurface* surface)
{
    // Every record the client hands out is its own.
    return static_cast<ClientRenderSurface*>(surface);
}

bool GfxDeviceClient::CanWaitForRenderThread(const char* operation)
{
    // A recording is read only after it ends: a command in it that waits
    // would never be answered, and its answer's address would be long gone.
    if (m_RecordingDepth == 0)
        return true;
    LogReportFormat(kLogModeError, 0,
                    "GfxDeviceClient: %s waits for the render thread and cannot be recorded into a display list; it "
                    "is not done",
                    operation);
    return false;
}

RenderSurface* GfxDeviceClient::AllocRenderSurface(bool color)
{
    // The description lives in this record on the client's side, where the size queries and the
    // usage marks work without the render thread. The real surface is attached to it directly, or
    // when the command runs.
    ClientRenderSurface* record = CORVA_NEW(ClientRenderSurface, kMemGfxThread)();
    record->samples = 1;
    record->dim = kTexDim2D;
    record->colorSurface = color ? 1 : 0;
    if (!m_Serialize)
    {
        record->SetRealSurface(m_RealDevice->AllocRenderSurface(color));
        return record;
    }
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandAllocRenderSurface);
    WriteValue(record);
    WriteValue(uint8_t(color ? 1 : 0));
    return record;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurface* surface)
{
    ClientRenderSurface* record = OwnRecord(surface);
    if (record == nullptr)
        return;
    if (!m_Serialize)
    {
        // The record is deleted after its real surface has been given back, since it is the only
        // place here that knows which one that is.
        m_RealDevice->DeallocRenderSurface(record->GetRealSurface());
        CORVA_DELETE(record, kMemGfxThread);
        return;
    }
    // The render thread frees the record after the real one.
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandDeallocRenderSurface);
    WriteValue(record);
}

bool GfxDeviceClient::CreateSurfaceImpl(RenderSurface* surface, int format, GfxCommand command,
                                        bool (GfxDevice::*create)(RenderSurface*, int))
{
    ClientRenderSurface* record = OwnRecord(surface);
    if (record == nullptr)
        return false;
    if (!m_Serialize)
    {
        // Without a real surface there is nothing to create into, and the direct call reports that
        // immediately.
        RenderSurface* real = record->GetRealSurface();
        if (real == nullptr)
            return false;
        // The real surface takes over the description that was filled in on the client's record.
        // Only the RenderSurface part is copied; the fields that the client adds stay out of an
        // object that has no room for them.
        std::memcpy(static_cast<void*>(real), static_cast<const RenderSurface*>(record), sizeof(RenderSurface));
        return (m_RealDevice->*create)(real, format);
    }
    // A failure shows later, as the failed flag the render thread sets.
    WriteCommand(command);
    // true means here that the request was written, not that the surface exists. Callers that need
    // the outcome cannot get it from this return value.
    WriteValue(record);
    WriteValue(int32_t(format));
    return true;
}

bool GfxDeviceClient::CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat)
{
    return CreateSurfaceImpl(surface, colorFormat, kGfxCommandCreateColorSurfaceImpl,
                             &GfxDevice::CreateColorSurfaceImpl);
}

bool GfxDeviceClient::CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat)
{
    return CreateSurfaceImpl(surface, depthFormat, kGfxCommandCreateDepthSurfaceImpl,
                             &GfxDevice::CreateDepthSurfaceImpl);
}

void GfxDeviceClient::MarkColorSurfaceReleased(RenderSurface* surface, int value)
{
    if (!m_Serialize)
        return m_RealDevice->MarkColorSurfaceReleased(RealSurfaceOf(surface), value);
    WriteCommand(kGfxCommandMarkColorSurfaceReleased);
    WriteValue(surface);
    // The value is sent as a single byte, as in the depth version below, and the worker has to
    // read it with that width.
    WriteValue(uint8_t(value));
}

void GfxDeviceClient::MarkDepthSurfaceReleased(RenderSurface* surface, int value)
{
    if (!m_Serialize)
        return m_RealDevice->MarkDepthSurfaceReleased(RealSurfaceOf(surface), value);
    WriteCommand(kGfxCommandMarkDepthSurfaceReleased);
    WriteValue(surface);
    WriteValue(uint8_t(value));
}

void GfxDeviceClient::ConfigureRenderSurfaceA(RenderSurface* surface, int a, int b, int c, float x)
{
    if (!m_Serialize)
        return m_RealDevice->ConfigureRenderSurfaceA(RealSurfaceOf(surface), a, b, c, x);
    // The flag is reduced to 0 or 1 in one byte, while a and b keep 32 bits. The order and widths
    // of the fields are the contract with the reader.
    WriteCommand(kGfxCommandConfigureRenderSurfaceA);
    WriteValue(surface);
    WriteValue(uint32_t(a));
    WriteValue(uint32_t(b));
    WriteValue(uint8_t(c != 0 ? 1 : 0));
    WriteValue(x);
}

void GfxDeviceClient::ConfigureRenderSurfaceB(RenderSurface* surface, int a, int b, int c, int d, float x)
{
    if (!m_Serialize)
        return m_RealDevice->ConfigureRenderSurfaceB(RealSurfaceOf(surface), a, b, c, d, x);
    WriteCommand(kGfxCommandConfigureRenderSurfaceB);
    WriteValue(surface);
    WriteValue(uint8_t(a != 0 ? 1 : 0));
    WriteValue(uint32_t(b));
    WriteValue(uint32_t(c));
    WriteValue(uint8_t(d != 0 ? 1 : 0));
    WriteValue(x);
}

void GfxDeviceClient::DestroyRenderSurfaceImpl(RenderSurface* surface)
{
    if (!m_Serialize)
        return m_RealDevice->DestroyRenderSurfaceImpl(RealSurfaceOf(surface));
    WriteCommand(kGfxCommandDestroyRenderSurfaceImpl);
    WriteValue(surface);
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source)
{
    ClientRenderSurface* to = OwnRecord(destination);
    const ClientRenderSurface* from = static_cast<const ClientRenderSurface*>(source);
    if (to == nullptr || from == nullptr || to == from)
        return;
    // The client's description is copied now, so queries on the destination are right from here
    // on; the real surfaces follow when the command runs. Copying a surface onto itself is
    // skipped.
    to->CopyDescriptionFrom(*from);
    if (!m_Serialize)
        return m_RealDevice->CopyRenderSurfaceDesc(to->GetRealSurface(), from->GetRealSurface());
    WriteCommand(kGfxCommandCopyRenderSurfaceDesc);
    WriteValue(to);
    WriteValue(from);
}

void GfxDeviceClient::AliasRenderSurface(RenderSurface* surface, TextureID sourceTextureID)
{
    ClientRenderSurface* record = OwnRecord(surface);
    if (record == nullptr)
        return;
    if (!m_Serialize)
    {
        RenderSurface* real = record->GetRealSurface();
        // As in CreateSurfaceImpl, the real surface first takes the client's description. Here a
        // missing real surface is passed on as null and does not end the call.
        if (real != nullptr)
            std::memcpy(static_cast<void*>(real), static_cast<const RenderSurface*>(record), sizeof(RenderSurface));
        return m_RealDevice->AliasRenderSurface(real, sourceTextureID);
    }
    WriteCommand(kGfxCommandAliasRenderSurface);
    WriteValue(record);
    WriteValue(int32_t(sourceTextureID.m_ID));
}

void GfxDeviceClient::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveColorSurface(RealSurfaceOf(source), RealSurfaceOf(destination));
    WriteCommand(kGfxCommandResolveColorSurface);
    WriteValue(source);
    WriteValue(destination);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveDepthIntoTexture(RealSurfaceOf(color), RealSurfaceOf(depth));
    WriteCommand(kGfxCommandResolveDepthIntoTexture);
    WriteValue(gfxcmd::SurfacePair{color, depth});
}

void GfxDeviceClient::DiscardContents(RenderSurface*& surface)
{
    ClientRenderSurface* record = OwnRecord(surface);
    if (record == nullptr)
        return;
    // With the usage back at 0, a later unbind finds nothing to keep and does not mark the surface
    // for the resolve decisions.
    record->usageState = 0;
    record->loadAction = 2;
    if (!m_Serialize)
    {
        // The real device takes the pointer by reference. It is given a local one, so the caller's
        // pointer goes on naming the client's record whatever the device does with it.
        RenderSurface* real = record->GetRealSurface();
        m_RealDevice->DiscardContents(real);
        return;
    }
    WriteCommand(kGfxCommandDiscardContents);
    WriteValue(record);
}

RenderSurface* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    // An index outside the array gives null, as does a slot that is inside it but not bound.
    return index >= 0 && index < kMaxSupportedRenderTargets ? m_BoundColor[index] : nullptr;
}

RenderSurface* GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    return m_BoundDepth;
}

int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    return m_BoundColorCount;
}

int GfxDeviceClient::GetActiveRenderSurfaces(RenderSurface** colors, RenderSurface** depth) const
{
    return GfxDevice::GetActiveRenderSurfaces(colors, depth);
}

int GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    const ClientRenderSurface* color = static_cast<const ClientRenderSurface*>(m_BoundColor[0]);
    if (color == nullptr)
        return 0;
    // The record answers when it knows its width, else the real surface is asked. Slot 0 stands
    // for the whole setup, so with depth bound alone the width is 0.
    if (color->width != 0)
        return color->width;
    // The back-buffer records keep no size of their own.
    const RenderSurface* real = color->GetRealSurface();
    return real != nullptr ? real->width : 0;
}

int GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    const ClientRenderSurface* color = static_cast<const ClientRenderSurface*>(m_BoundColor[0]);
    if (color == nullptr)
        return 0;
    if (color->height != 0)
        return color->height;
    const RenderSurface* real = color->GetRealSurface();
    return real != nullptr ? real->height : 0;
}

bool GfxDeviceClient::IsActiveRenderTargetBackBuffer() const
{
    return m_BoundColor[0] != nullptr && m_BoundColor[0]->backBuffer != 0;
}

int GfxDeviceClient::GetRenderSurfaceSize(bool /*color*/) const
{
    // The size of the client's own record, which is what AllocRenderSurface creates, and not that
    // of the surface behind it.
    return int(sizeof(ClientRenderSurface));
}

RenderSurface* GfxDeviceClient::CreateRenderColorSurface(TextureID textureID, int width, int height, int samples,
                                                         int depth, int dimension, int colorFormat,
                                                         uint32_t createFlags)
{
    return GfxDevice::CreateRenderColorSurface(textureID, width, height, samples, depth, dimension, colorFormat,
                                               createFlags);
}

RenderSurface* GfxDeviceClient::CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples,
                                                         int depth, int dimension, int depthFormat,
                                                         uint32_t createFlags)
{
    return GfxDevice::CreateRenderDepthSurface(textureID, width, height, samples, depth, dimension, depthFormat,
                                               createFlags);
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurface*& surface)
{
    GfxDevice::DestroyRenderSurface(surface);
}

void GfxDeviceClient::CopyRenderStateFrom(const GfxDevice& other)
{
    // Copying from itself has to stop here: the lines below would otherwise drop the client's own
    // bound targets.
    if (&other == this)
        return;
    GfxDevice::CopyRenderStateFrom(other);
    // The other device's surfaces need not be records of this client, and OwnRecord would cast
    // them without a check. The client therefore starts with no targets until SetRenderTargets is
    // called.
    std::fill(std::begin(m_BoundColor), std::end(m_BoundColor), nullptr);
    m_BoundDepth = nullptr;
    m_BoundColorCount = 0;
    // GetSRGBWrite is not const, hence the cast. The value is fetched separately because the
    // client keeps it outside the cached state.
    m_SRGBWrite = const_cast<GfxDevice&>(other).GetSRGBWrite();
}

void GfxDeviceClient::SaveRenderState(GfxCachedRenderState& block) const
{
    GfxDevice::SaveRenderState(block);
}

void GfxDeviceClient::RestoreRenderState(const GfxCachedRenderState& block)
{
    GfxDevice::RestoreRenderState(block);
}

GfxRenderTargetSetup TranslateRenderTargets(const GfxRenderTargetSetup& setup, GfxDevice& real)
{
    // Starts from a copy, so the fields other than the surfaces reach the real device unchanged,
    // as do the colour slots at or above the count.
    GfxRenderTargetSetup translated = setup;
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
    {
        RenderSurface* surface = RealSurfaceOf(setup.color[i]);
        // A slot whose surface is null, or has no real surface, is given the real device's back
        // buffer. The same holds for depth below, so the translated setup is complete up to its
        // count.
        translated.color[i] = surface != nullptr ? surface : real.GetBackBufferColorSurface();
    }
    RenderSurface* depth = RealSurfaceOf(setup.depth);
    translated.depth = depth != nullptr ? depth : real.GetBackBufferDepthSurface();
    return translated;
}

void GfxDeviceClient::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    // A target that produced contents and is now unbound is marked for the
    // resolve decisions; every slot at or above the new count is replaced.
    if (GetFrameStats().IsCaptureActive())
    {
        // Has to run while m_BoundColor still holds the old targets. The test for i >= count comes
        // first, so setup.color is read only for slots in use. A target that stays in its slot
        // keeps its mark, and one with usage 0 has nothing to keep.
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
    // Slots above the new count become null. Going from four targets to one empties slots 1 to 3,
    // so neither Clear nor BeforeDrawCall marks surfaces that are no longer bound.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_BoundColor[i] = i < count ? setup.color[i] : nullptr;
    m_BoundDepth = setup.depth;
    m_BoundColorCount = count;

    const RenderSurface* color = m_BoundColor[0];
    // Reports a mismatch and carries on. The back buffer is left out of the comparison, because
    // its record may have no size of its own: 0 by 0 would never match the depth surface.
    if (color != nullptr && color->backBuffer == 0 && m_BoundDepth != nullptr &&
        (color->width != m_BoundDepth->width || color->height != m_BoundDepth->height))
        LogReportFormat(kLogModeError, 0, "Dimensions of color surface does not match dimensions of depth surface");
    if (!m_Serialize)
        return m_RealDevice->SetRenderTargets(TranslateRenderTargets(setup, *m_RealDevice));
    WriteCommand(kGfxCommandSetRenderTargets);
    // The setup is copied with its client records. They are not translated here, since the real
    // surfaces may still be waiting for a creation command further ahead in the stream.
    WriteValue(setup);
    SubmitCommands();
}

// --- Textures, uploads and surface records ------------------------------------------------------------------------

void GfxDeviceClient::IgnoreNextUnresolveOnCurrentRenderTarget()
{
    // Setting the usage to 0 is enough: SetRenderTargetsImpl marks a surface as unbound with
    // contents only if it finds another value. No command is written, because the marks live in
    // the client's records.
    for (RenderSurface* surface : m_BoundColor)
        if (ClientRenderSurface* record = OwnRecord(surface))
            record->usageState = 0;
    if (ClientRenderSurface* record = OwnRecord(m_BoundDepth))
        record->usageState = 0;
}

void GfxDeviceClient::IgnoreNextUnresolveOnRS(RenderSurface* surface)
{
    if (ClientRenderSurface* record = OwnRecord(surface))
        record->usageState = 0;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth)
{
    // The calls or commands use the surfaces as given, and the client's own records are brought
    // into line afterwards. A null surface leaves its record as it was.
    if (!m_Serialize)
        m_RealDevice->SetBackBufferColorDepthSurface(RealSurfaceOf(color), RealSurfaceOf(depth));
    else
    {
        WriteCommand(kGfxCommandSetBackBufferColorDepthSurface);
        WriteValue(color);
        WriteValue(depth);
        SubmitCommands();
    }
    // The client's own back-buffer records keep their real surfaces.
    if (color != nullptr)
    {
        m_BackBufferColorRecord.CopyDescriptionFrom(*OwnRecord(color));
        // Set after the copy, as the copied description may come from a surface that is not marked
        // as a back buffer.
        m_BackBufferColorRecord.backBuffer = 1;
    }
    if (depth != nullptr)
    {
        m_BackBufferDepthRecord.CopyDescriptionFrom(*OwnRecord(depth));
        m_BackBufferDepthRecord.backBuffer = 1;
    }
}

bool GfxDeviceClient::IsRenderTargetSizeSupported(int width, int height, int colorFormat, int depthFormat) const
{
    return m_RealDevice->IsRenderTargetSizeSupported(width, height, colorFormat, depthFormat);
}

void GfxDeviceClient::SetRenderSurfaceUserFlags(RenderSurface* surface, int value)
{
    if (!m_Serialize)
        return m_RealDevice->SetRenderSurfaceUserFlags(RealSurfaceOf(surface), value);
    WriteCommand(kGfxCommandSetRenderSurfaceUserFlags);
    WriteValue(gfxcmd::SurfaceUserFlags{surface, uint32_t(value), 0});
}

TextureID GfxDeviceClient::CreateTextureID()
{
    return GfxDevice::CreateTextureID();
}

void GfxDeviceClient::FreeTextureID(TextureID texture)
{
    GfxDevice::FreeTextureID(texture);
}

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    if (!m_Serialize)
        return m_RealDevice->RegisterNativeTexture(texture, nativeTexture, dimension);
    WriteCommand(kGfxCommandRegisterNativeTexture);
    WriteValue(gfxcmd::RegisterNativeTexture{texture.m_ID, 0, uint64_t(nativeTexture), uint32_t(dimension), 0});
    SubmitCommands();
}

bool GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    // A direct call returns the device's real answer. The serialized one returns true without
    // knowing it, so true is no proof that the texture had been registered.
    if (!m_Serialize)
        return m_RealDevice->UnregisterNativeTexture(texture);
    // The render thread removes it; the answer is not waited for.
    WriteCommand(kGfxCommandUnregisterNativeTexture, texture.m_ID);
    SubmitCommands();
    return true;
}

bool GfxDeviceClient::UploadsGoToStream() const
{
    // Differs from m_Serialize in one case: a client with a render thread whose calling thread
    // holds the device. Then m_Serialize is false, but uploads, texture copies and the release of
    // pixel data still go through the stream and keep their order among each other.
    return m_Threaded || m_Serialize;
}

uint32_t GfxDeviceClient::WriteUploadBlock(GfxCommand command, const uint8_t* data, uint64_t size, uint32_t flags)
{
    // By reference the pointer goes as it is; a copy of nothing (null data)
    // is written as an empty block, which the render thread passes as null.
    if ((flags & 1) != 0)
    {
        // The pointer is written even when it is null, because the reader expects one whenever bit
        // 0 is set. The pixels must stay valid until the upload has run.
        WriteDataPointer(data);
        return uint32_t(size);
    }
    if (data == nullptr)
        return 0;
    // The command word is already written at this point. Callers whose size can exceed 32 bits
    // therefore check it themselves before they begin their command, as the two array uploads do.
    if (size > UINT32_MAX)
    {
        LogReportFormat(kLogModeError, 0, "GfxDeviceClient: %s of %llu bytes cannot pass the command stream",
                        GetGfxCommandName(command), static_cast<unsigned long long>(size));
        return 0;
    }
    WriteDataCopy(data, uint32_t(size));
    return uint32_t(size);
}

namespace
{
uint64_t SizeOf(int size)
{
    // Turns a negative size into 0, so that the conversion to an unsigned type does not make a
    // huge number of it.
    return uint64_t(std::max(size, 0));
}
} // namespace

void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                      int width, int height, int format, int mipCount, uint32_t uploadFlags,
                                      int extraValue)
{
    if (!UploadsGoToStream())
        return m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                             uploadFlags, extraValue);
    // Upload commands run once: a replay would send the same pixels again, and those passed by
    // reference may be gone by then.
    m_CurrentContext->cannotReplay = true;
    // The size in the command has to agree with the block behind it. A copy of null data is sent
    // as 0 bytes; an upload by reference keeps its size even then, because the pointer follows in
    // either case.
    const uint32_t size = (uploadFlags & 1) != 0 || data != nullptr ? uint32_t(SizeOf(dataSize)) : 0u;
    WriteCommand(kGfxCommandUploadTexture2D, texture.m_ID, uint32_t(dimension), size, uint32_t(width), uint32_t(height),
                 uint32_t(format), uint32_t(mipCount), uploadFlags, uint32_t(extraValue));
    WriteUploadBlock(kGfxCommandUploadTexture2D, data, size, uploadFlags);
    SubmitCommands();
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, int format)
{
    if (!UploadsGoToStream())
        return m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format);
    m_CurrentContext->cannotReplay = true;
    const uint32_t size = data != nullptr ? uint32_t(SizeOf(dataSize)) : 0u;
    WriteCommand(kGfxCommandUploadTextureSubData2D, texture.m_ID, size, uint32_t(mipLevel), uint32_t(x), uint32_t(y),
                 uint32_t(width), uint32_t(height), uint32_t(format));
    // Flags of 0 mean that the pixels are copied in any case, so the caller may free them on
    // return.
    WriteUploadBlock(kGfxCommandUploadTextureSubData2D, data, size, 0);
    SubmitCommands();
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                        int size, int format, int mipCount, uint32_t uploadFlags)
{
    if (!UploadsGoToStream())
        return m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
                                               uploadFlags);
    // Both byte counts are sent: the total, which is also the length of the block, and the size of
    // one face, which the reader could not derive from the total with certainty.
    m_CurrentContext->cannotReplay = true;
    const uint32_t bytes = (uploadFlags & 1) != 0 || data != nullptr ? uint32_t(SizeOf(dataSize)) : 0u;
    WriteCommand(kGfxCommandUploadTextureCube, texture.m_ID, bytes, uint32_t(faceDataSize), uint32_t(size),
                 uint32_t(format), uint32_t(mipCount), uploadFlags);
    WriteUploadBlock(kGfxCommandUploadTextureCube, data, bytes, uploadFlags);
    SubmitCommands();
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                      int depth, int format, int mipCount, uint32_t uploadFlags)
{
    if (!UploadsGoToStream())
        return m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount,
                                             uploadFlags);
    m_CurrentContext->cannotReplay = true;
    const uint32_t size = (uploadFlags & 1) != 0 || data != nullptr ? uint32_t(SizeOf(dataSize)) : 0u;
    WriteCommand(kGfxCommandUploadTexture3D, texture.m_ID, size, uint32_t(width), uint32_t(height), uint32_t(depth),
                 uint32_t(format), uint32_t(mipCount), uploadFlags);
    WriteUploadBlock(kGfxCommandUploadTexture3D, data, size, uploadFlags);
    SubmitCommands();
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                           int height, int elementCount, int format, int mipCount, uint32_t uploadFlags)
{
    if (!UploadsGoToStream())
        return m_RealDevice->UploadTexture2DArray(texture, data, elementSize, width, height, elementCount, format,
                                                  mipCount, uploadFlags);
    m_CurrentContext->cannotReplay = true;
    // Multiplied in 64 bits, as large arrays pass the 32-bit range: 4096 elements of 1 MiB are
    // 4294967296 bytes, one more than the largest size a copied block may have. A negative element
    // count gives 0.
    const uint64_t bytes = uint64_t(elementSize) * SizeOf(elementCount);
    const bool copied = (uploadFlags & 1) == 0;
    // Refused before the command word goes out, since afterwards the reader would expect a block
    // that does not come. Passing by reference has no such limit, as only a pointer is written.
    if (copied && data != nullptr && bytes > UINT32_MAX)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "GfxDeviceClient: UploadTexture2DArray of %llu bytes cannot pass the "
                            "command stream",
                            static_cast<unsigned long long>(bytes));
    // Null pixels travel as an empty copy: elements of size 0.
    const uint64_t sentElementSize = copied && data == nullptr ? 0 : uint64_t(elementSize);
    WriteCommand(kGfxCommandUploadTexture2DArray);
    WriteValue(gfxcmd::UploadTexture2DArray{texture.m_ID, 0, sentElementSize, uint32_t(width), uint32_t(height),
                                            uint32_t(elementCount), uint32_t(format), uint32_t(mipCount), uploadFlags});
    WriteUploadBlock(kGfxCommandUploadTexture2DArray, data, bytes, uploadFlags);
    SubmitCommands();
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width,
                                             int cubeCount, int format, int mipCount, uint32_t uploadFlags)
{
    if (!UploadsGoToStream())
        return m_RealDevice->UploadTextureCubeArray(texture, data, faceDataSize, width, cubeCount, format, mipCount,
                                                    uploadFlags);
    m_CurrentContext->cannotReplay = true;
    // Each cube has six faces: 2 cubes with faces of 65536 bytes make 786432 bytes. The limits and
    // the handling of null pixels are those of UploadTexture2DArray.
    const uint64_t bytes = uint64_t(faceDataSize) * SizeOf(cubeCount) * 6u;
    const bool copied = (uploadFlags & 1) == 0;
    if (copied && data != nullptr && bytes > UINT32_MAX)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "GfxDeviceClient: UploadTextureCubeArray of %llu bytes cannot pass the "
                            "command stream",
                            static_cast<unsigned long long>(bytes));
    const uint64_t sentFaceSize = copied && data == nullptr ? 0 : uint64_t(faceDataSize);
    WriteCommand(kGfxCommandUploadTextureCubeArray);
    WriteValue(gfxcmd::UploadTextureCubeArray{texture.m_ID, 0, sentFaceSize, uint32_t(width), uint32_t(cubeCount),
                                              uint32_t(format), uint32_t(mipCount), uploadFlags, 0});
    WriteUploadBlock(kGfxCommandUploadTextureCubeArray, data, bytes, uploadFlags);
    SubmitCommands();
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    // No job may still read the texture.
    if (GfxDevice* device = GetGfxDevice())
        device->WaitForPendingJobFences();
    if (!m_Serialize)
        return m_RealDevice->DeleteTexture(texture);
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandDeleteTexture, texture.m_ID);
}

void GfxDeviceClient::GenerateMips(RenderSurface* surface)
{
    if (!m_Serialize)
        return m_RealDevice->GenerateMips(RealSurfaceOf(surface));
    WriteCommand(kGfxCommandGenerateMips);
    WriteValue(surface);
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    if (!UploadsGoToStream())
        return m_RealDevice->CopyTexture(source, destination);
    // A replay would copy again, at a time when the textures may have other contents or be
    // deleted, so the recording is limited to one run.
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandCopyTexture, source.m_ID, destination.m_ID);
}

void GfxDeviceClient::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int fourthValue,
                                         TextureID destination, int destinationElement, int destinationMip,
                                         int eighthValue)
{
    if (!UploadsGoToStream())
        return m_RealDevice->CopyTextureElement(source, sourceElement, sourceMip, fourthValue, destination,
                                                destinationElement, destinationMip, eighthValue);
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandCopyTextureElement, source.m_ID, uint32_t(sourceElement), uint32_t(sourceMip),
                 uint32_t(fourthValue), destination.m_ID, uint32_t(destinationElement), uint32_t(destinationMip),
                 uint32_t(eighthValue));
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int fourthValue,
                                        int sourceX, int sourceY, int width, int height, TextureID destination,
                                        int destinationElement, int destinationMip, int destinationX, int destinationY,
                                        int fourteenthValue)
{
    if (!UploadsGoToStream())
        return m_RealDevice->CopyTextureRegion(source, sourceElement, sourceMip, fourthValue, sourceX, sourceY, width,
                                               height, destination, destinationElement, destinationMip, destinationX,
                                               destinationY, fourteenthValue);
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandCopyTextureRegion, source.m_ID, uint32_t(sourceElement), uint32_t(sourceMip),
                 uint32_t(fourthValue), uint32_t(sourceX), uint32_t(sourceY), uint32_t(width), uint32_t(height),
                 destination.m_ID, uint32_t(destinationElement), uint32_t(destinationMip), uint32_t(destinationX),
                 uint32_t(destinationY), uint32_t(fourteenthValue));
}

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format,
                                                       int mipCount)
{
    if (!m_Serialize)
        return m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount);
    SparseTextureInfo result;
    // Asked before anything is written. Inside a recording the caller gets the default result, and
    // the recording stays as it was.
    if (!CanWaitForRenderThread("CreateSparseTexture"))
        return result;
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandCreateSparseTexture);
    // The address of `result` goes into the command and the render thread writes the answer there.
    // This thread must not leave the method before the reply, or that address would point into a
    // dead stack frame.
    WriteValue(gfxcmd::CreateSparseTexture{texture.m_ID, uint32_t(width), uint32_t(height), uint32_t(format),
                                           uint32_t(mipCount), 0, &result});
    // Publishing comes before waiting: a command that is still with the writer cannot be read, and
    // the reply would not come.
    SubmitCommands();
    WaitForReply();
    return result;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mipLevel,
                                              const uint8_t* data, int dataSize, int rowPitch)
{
    if (!m_Serialize)
        return m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mipLevel, data, dataSize, rowPitch);
    m_CurrentContext->cannotReplay = true;
    const uint32_t size = data != nullptr ? uint32_t(SizeOf(dataSize)) : 0u;
    WriteCommand(kGfxCommandUploadSparseTextureTile, texture.m_ID, uint32_t(tileX), uint32_t(tileY), uint32_t(mipLevel),
                 size, uint32_t(rowPitch));
    // Without pixels the command carries size 0 and nothing behind it, and goes out with the next
    // one that is published.
    if (size != 0)
    {
        WriteDataCopy(data, size);
        SubmitCommands();
    }
}

RenderSurface* GfxDeviceClient::GetRealRenderSurface(RenderSurface* surface)
{
    return RealSurfaceOf(surface);
}

RenderSurface* GfxDeviceClient::AllocRenderSurfaceWrapper()
{
    // Wrappers use another memory label than the records of AllocRenderSurface. They have to be
    // given back through FreeRenderSurfaceWrapper, which deletes with the same label.
    ClientRenderSurface* record = CORVA_NEW(ClientRenderSurface, kMemGfxDevice)();
    record->samples = 1;
    record->dim = kTexDim2D;
    return record;
}

void GfxDeviceClient::InitRenderSurfaceWrapper(RenderSurface*& wrapper, RenderSurface* realSurface, int value)
{
    ClientRenderSurface* record = OwnRecord(wrapper);
    if (record == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "InitRenderSurfaceWrapper: no wrapper to fill");
    // The wrapper takes over the real surface's description, so size and format queries on it
    // work. The client's own fields are set after the copy, which could otherwise overwrite them.
    // A null surface leaves the description as it was.
    if (realSurface != nullptr)
        std::memcpy(static_cast<void*>(static_cast<RenderSurface*>(record)), realSurface, sizeof(RenderSurface));
    record->SetRealSurface(realSurface);
    record->spare = uint32_t(value);
    record->usageState = 0;
}

void GfxDeviceClient::FreeRenderSurfaceWrapper(RenderSurface*& wrapper)
{
    // Frees the wrapper and not the real surface behind it, which still belongs to whoever made
    // it. The caller's pointer is cleared so that it cannot be freed twice through it.
    if (ClientRenderSurface* record = OwnRecord(wrapper))
        CORVA_DELETE(record, kMemGfxDevice);
    wrapper = nullptr;
}

// The client's frame end: lookups of the layouts new in this frame took the
// lock, from now on they are found without it.
void GfxDeviceClient::ClearVertexDeclarationCache()
{
    m_Declarations->Merge();
}

void GfxDeviceClient::EndDynamicVBOFrame(uint32_t frameNumber)
{
    if (!m_Threaded)
        return m_RealDevice->EndDynamicVBOFrame(frameNumber);
    WriteCommand(kGfxCommandEndDynamicVBOFrame, frameNumber);
    SubmitCommands();
}

// --- Frames, present, validity, fences and recording ----------------------------------------------------------------

void GfxDeviceClient::BeginFrame()
{
    SetInsideFrame(true);
    SetRasterStateDirty();
    if (m_Serialize)
    {
        // At most one frame ahead: the previous present must have run. No VR
        // module exists to let a frame start earlier.
        if (m_PresentOutstanding)
        {
            // Matches the signal that the previous present was asked to give. The flag is cleared
            // after the wait, so the next present asks for a new signal, and a frame that follows
            // no present does not wait at all.
            m_Worker->WaitForPresent();
            m_PresentOutstanding = false;
        }
        WriteCommand(kGfxCommandBeginFrame);
    }
    else
        m_RealDevice->BeginFrame();
    // Read after the wait above, so a change made by the last presented frame is seen here at the
    // latest.
    m_DeviceCacheKey = m_RealDevice->GetDeviceCacheKey();
}

void GfxDeviceClient::EndFrame()
{
    // A second EndFrame, or one without BeginFrame, does nothing. HandleInvalidState relies on the
    // same flag to know whether it has to close a frame.
    if (!IsInsideFrame())
        return;
    SetInsideFrame(false);
    SetRasterStateDirty();
    if (m_Serialize)
        WriteCommand(kGfxCommandEndFrame);
    else
        m_RealDevice->EndFrame();
    // Merging is left out while graphics jobs are enabled, as jobs may then still be looking up
    // declarations when the frame ends.
    if (!GetGraphicsJobsSetting())
        ClearVertexDeclarationCache();
}

void GfxDeviceClient::PresentFrame()
{
    PresentFrameWithTarget(-1);
}

void GfxDeviceClient::PresentFrameWithTarget(int target)
{
    // A presented back buffer has no contents that the next frame needs, so it is not marked for
    // the resolve decisions.
    m_BackBufferColorRecord.usageState = 0;
    m_BackBufferDepthRecord.usageState = 0;
    if (!m_Serialize)
        return m_RealDevice->PresentFrameWithTarget(target);
    // Each replay would signal a present that no frame waits for.
    m_CurrentContext->cannotReplay = true;
    // At most one signal is outstanding. If two presents follow each other without a BeginFrame
    // between them, the first asks for the signal and the second does not, as BeginFrame will wait
    // once for the pair.
    const bool signal = !m_PresentOutstanding;
    m_PresentOutstanding = true;
    ++m_PresentCounter;
    WriteCommand(kGfxCommandPresentFrame, uint8_t(signal ? 1 : 0), int32_t(target), m_PresentCounter);
    SubmitCommands();
}

bool GfxDeviceClient::IsValidState()
{
    // Without a linked device nothing can be invalid.
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // Recovery needs a quiet device: the jobs are ended and an open frame is closed first, while
    // commands still flow normally.
    EndAllGeometryJobs();
    const bool frameOpen = IsInsideFrame();
    if (frameOpen)
        EndFrame();
    // The acquire waits for the render thread, so the commands written above have run before the
    // real device is repaired on this thread. Without a render thread both calls do nothing, and
    // the repair is simply a direct call.
    AcquireThreadOwnership();
    const bool recovered = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    // A frame that was open is opened again only after a successful recovery. On failure the
    // client stays outside a frame, and the caller sees false.
    if (frameOpen && recovered)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::ResetDynamicResources()
{
    GetRealGfxDevice()->ResetDynamicResources();
}

void GfxDeviceClient::Flush()
{
    if (!m_Serialize)
        return m_RealDevice->Flush();
    WriteCommand(kGfxCommandFlush);
    SubmitCommands();
}

void GfxDeviceClient::FinishRendering()
{
    if (!m_Serialize)
        return m_RealDevice->FinishRendering();
    if (!CanWaitForRenderThread("FinishRendering"))
        return;
    WriteCommand(kGfxCommandFinishRendering);
    // Returns once the render thread has answered, so the work written before it has been passed
    // on by then. Inside a recording the method reports an error and does nothing.
    SubmitCommands();
    WaitForReply();
}

int GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    // A replay would pass the fence again, ahead of the numbers handed out.
    m_CurrentContext->cannotReplay = true;
    // The command carries no number. The fence's value comes from counting, so one command has to
    // be written for each number that is handed out, and in the same order.
    WriteCommand(kGfxCommandInsertCPUFence);
    SubmitCommands();
    m_CPUFence = NextCPUFence(m_CPUFence);
    return int(m_CPUFence);
}

int GfxDeviceClient::GetNextCPUFence()
{
    // The number that the next InsertCPUFence will return, without inserting it. Without a render
    // thread both give 0, and WaitOnCPUFence returns at once.
    return m_Threaded ? int(NextCPUFence(m_CPUFence)) : 0;
}

void GfxDeviceClient::WaitOnCPUFence(int fence)
{
    if (!m_Threaded)
        return;
    // The signed difference keeps the comparison right when the counter wraps. With m_CPUFence at
    // 5, fence 7 gives 2 and is refused, as waiting for a fence that was not inserted could last
    // forever. With m_CPUFence at 2, fence 0xFFFFFFFF gives -3 and counts as an older one.
    if (int32_t(uint32_t(fence) - m_CPUFence) > 0)
        CORVA_REPORT_RETURN(, kLogModeError, "CPU fence is invalid or very old!");
    m_Worker->WaitForFence(uint32_t(fence));
}

bool GfxDeviceClient::EndRecording(ThreadedDisplayList** listOut, const ShaderPropertySheet* properties)
{
    // Cleared first, so the caller finds null on each path that returns false.
    if (listOut != nullptr)
        *listOut = nullptr;
    if (m_RecordingDepth == 0)
        CORVA_REPORT_RETURN(false, kLogModeError, "GfxDeviceClient: EndRecording without BeginRecording");
    RecordingContext& context = *m_CurrentContext;
    ThreadedStreamBuffer& stream = *context.stream;
    // Written like an ordinary command into the recording's stream. It ends the playback and at
    // the same time serves as the proof that the recording is complete.
    WriteCommand(kGfxCommandEndDisplayList);
    const uint32_t size = stream.GetCurrentSize();
    const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetReadBuffer());
    uint32_t last = 0;
    // Read with memcpy, which places no demand on the alignment of the last four bytes.
    if (size >= 4)
        std::memcpy(&last, bytes + size - 4, 4);
    // A recording whose stream refused a write holds no whole list.
    const bool whole = size >= 4 && last == kGfxCommandEndDisplayList;
    // Built before the context is cleaned up below, because it takes the bytes, patches and stage
    // flags from there.
    ThreadedDisplayList* list = whole ? CORVA_NEW(ThreadedDisplayList, kMemGfxDevice)(
                                            kMemGfxDevice, bytes, size, context.patches, context.shaderStagesSet,
                                            context.activeShaderStages, context.recordedStateValue)
                                      : nullptr;
    // The list takes hold of the lists it calls before the context releases its own references
    // further down. In the other order a called list could lose its last reference in between.
    if (list != nullptr)
        list->KeepCalledLists(context.calledLists);
    // Saved now, as the mark is reset for the next recording before the decision about this one is
    // made.
    const bool replayable = !context.cannotReplay;

    // From here to the end of the block the context is returned to the state that BeginRecording
    // expects. This also happens for a recording that failed, so one bad list does not spoil the
    // next.
    stream.ResetGrowable();
    context.cannotReplay = false;
    context.shaderStagesSet = false;
    context.recordedStateValue = 0;
    for (dynamic_array<GfxPatch>& patches : context.patches.patches)
        patches.clear();
    std::fill(std::begin(context.patches.valueTotals), std::end(context.patches.valueTotals), 0u);
    for (ThreadedDisplayList* called : context.calledLists)
        called->Release();
    context.calledLists.clear();

    // The client leaves the recording before the list is called, so that the call below goes to
    // the live stream or the real device and not into the recording it came from.
    --m_RecordingDepth;
    SetClientRecording(m_RecordingDepth != 0);
    // While this thread holds the device the calls stay direct.
    m_Serialize = (m_Threaded && m_ThreadOwnershipCount == 0) || m_RecordingDepth != 0;
    m_CurrentContext = &m_Contexts[m_RecordingDepth];
    m_CurrentStream = m_CurrentContext->stream;

    if (list == nullptr)
        CORVA_REPORT_RETURN(false, kLogModeError, "GfxDeviceClient: the display list could not be recorded whole");
    // The recorded commands run once, here, in either case.
    CallDisplayList(*list, properties);
    // A recording that may run once has had its run, and its list is given up here. false then
    // means that there is no list to keep, not that the commands were lost. A serialized call
    // holds its own reference until it has been played.
    if (!replayable)
    {
        list->Release();
        return false;
    }
    // The reference from the construction passes to the caller, who has to release it. Without
    // somebody to take the list it is released at once.
    if (listOut != nullptr)
        *listOut = list;
    else
        list->Release();
    return true;
}

void GfxDeviceClient::CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* properties)
{
    // Taken first: once its command is out the render thread may drop the
    // last reference to the list.
    const bool stagesValid = list.HasStageFlags();
    uint8_t stages[kShaderStageCount];
    std::memcpy(stages, list.GetStageFlags(), sizeof(stages));
    const int32_t recordedStateValue = list.GetRecordedStateValue();
    if (m_Serialize)
    {
        // The patches are the values of the list that depend on the moment of the call. They are
        // evaluated here, from the client's present state and the given properties, and sent
        // behind the command, because by the time of playback the client has moved on.
        const uint32_t blocks = list.GetPatchBlocksSize();
        // Checked before the reference is added, so a refused call leaves the reference count as
        // it was.
        if (!FitsInlinePayload(kGfxCommandCallDisplayList, blocks))
            return;
        // The replay's reference; in a recording the recording keeps it for
        // as long as it exists, and each of its replays adds its own on the
        // render thread.
        list.AddReference();
        // In a recording the called list is also noted, so that EndRecording can hand it to the
        // new list and then drop the reference taken above.
        if (IsClientRecording())
            m_CurrentContext->calledLists.push_back(&list);
        // The command holds the list's address and behind it the patch values, when there are any.
        // The values are computed straight into the stream's memory.
        WriteCommand(kGfxCommandCallDisplayList);
        WriteValue(&list);
        if (blocks != 0)
            if (uint8_t* out = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(blocks)))
                list.EvaluatePatches(properties, *this, out);
        SubmitCommands();
    }
    else
    {
        // The direct way does both halves here: evaluate the patches, write them into the list,
        // then let the worker play it on this thread. No reference is added, as the caller's own
        // lasts until the call returns.
        dynamic_array<uint8_t> blocks(kMemTempAlloc);
        blocks.resize(list.GetPatchBlocksSize());
        list.EvaluatePatches(properties, *this, blocks.data());
        list.ApplyPatches(blocks.data());
        m_Worker->RunDisplayList(list);
    }
    if (stagesValid)
    {
        // After the call the client reports the stages that the list left active. While recording
        // this also marks the outer recording as having set stages, so that the knowledge passes
        // on when lists are nested.
        m_CurrentContext->shaderStagesSet = true;
        std::memcpy(m_CurrentContext->activeShaderStages, stages, sizeof(m_CurrentContext->activeShaderStages));
    }
    SetRecordedStateValue(recordedStateValue);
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
    // Notes the bound targets as drawn into, before the draw is issued either way. Immediate
    // drawing is finished here, so the vertices themselves do not need to do it.
    BeforeDrawCall();
    if (!m_Serialize)
        return m_RealDevice->ImmediateEnd();
    WriteCommand(kGfxCommandImmediateEnd);
    SubmitCommands();
}

// The real devices prepare their own draws; the client only notes, while the
// frame is timed, that the bound targets were drawn into.
void GfxDeviceClient::BeforeDrawCall()
{
    if (!GetFrameStats().IsCaptureActive())
        return;
    // Drawing replaces the mark of a clear, 1 by 2. A target therefore shows the last kind of work
    // that was done on it.
    for (RenderSurface* surface : m_BoundColor)
        if (ClientRenderSurface* record = OwnRecord(surface))
            record->usageState = 2;
    if (ClientRenderSurface* record = OwnRecord(m_BoundDepth))
        record->usageState = 2;
}

void GfxDeviceClient::ResetFrameStats()
{
    // Each side clears its own counters: the client the fields it counts itself, the real device
    // its own when the call or command reaches it.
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
    // The waiting time is counted from here, so that EndFrameStats subtracts only what was spent
    // waiting within this frame.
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
    // Client and real device both save and restore, each with its own numbers, so the two stay
    // paired as long as SaveStats and RestoreStats reach both.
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
        // A client without a render thread can read the real device's numbers on the spot,
        // provided that one is linked.
        if (m_RealDevice != nullptr)
            GetFrameStats().CopySynchronizedFieldsFrom(m_RealDevice->GetFrameStats());
        return;
    }
    // What the render thread stored at the previous synchronisation.
    {
        // The lock covers just the copying and is released before the command below is written.
        // Writing may have to wait for room in the ring, and a render thread that needed this
        // mutex could then not make that room.
        ScopedLock lock(m_Worker->GetStatsMutex());
        GetFrameStats().CopySynchronizedFieldsFrom(m_Worker->GetStatsCopy());
    }
    // Asks for the next set of numbers. The ones copied above are therefore those of the previous
    // request, one synchronisation behind.
    WriteCommand(kGfxCommandSynchronizeStats);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_Serialize)
        return m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
    WriteCommand(kGfxCommandSetGlobalDepthBias, bias, slopeBias);
}

// --- Readback, grab and the native context
// ----------------------------------------------------------------------------

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba)
{
    if (!m_Serialize)
        return m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba);
    uint8_t result = 0;
    if (!CanWaitForRenderThread("CaptureScreenshot"))
        return false;
    WriteCommand(kGfxCommandCaptureScreenshot);
    // The pixel destination and the address of the local result are both written to by the render
    // thread. They stay valid because the method waits; a byte other than 0 means success.
    WriteValue(
        gfxcmd::CaptureScreenshot{uint32_t(left), uint32_t(bottom), uint32_t(width), uint32_t(height), rgba, &result});
    SubmitCommands();
    WaitForReply();
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    if (!m_Serialize)
        return m_RealDevice->ReadbackImage(image, left, bottom, width, height, destX, destY);
    uint8_t result = 0;
    if (!CanWaitForRenderThread("ReadbackImage"))
        return false;
    WriteCommand(kGfxCommandReadbackImage);
    // Sends the address of the caller's image, so the pixels land in it without a second copy. As
    // in CaptureScreenshot, the wait is what keeps that address and `result` valid.
    WriteValue(gfxcmd::ReadbackImage{&image, uint32_t(left), uint32_t(bottom), uint32_t(width), uint32_t(height),
                                     uint32_t(destX), uint32_t(destY), &result});
    SubmitCommands();
    WaitForReply();
    return result != 0;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                                            int height)
{
    if (!m_Serialize)
        return m_RealDevice->GrabIntoRenderTexture(RealSurfaceOf(color), RealSurfaceOf(depth), x, y, width, height);
    // Unlike the two readbacks above, this gives nothing back to the caller, so it does not wait
    // and may be recorded.
    WriteCommand(kGfxCommandGrabIntoRenderTexture);
    WriteValue(
        gfxcmd::GrabIntoRenderTexture{color, depth, uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)});
    SubmitCommands();
}

void GfxDeviceClient::AfterDrawCall()
{
    GfxDevice::AfterDrawCall();
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    ClientRenderSurface* color = &m_BackBufferColorRecord;
    ClientRenderSurface* depth = &m_BackBufferDepthRecord;
    if (m_Serialize)
    {
        // Changing the context changes the back-buffer records on this thread too, so the caller
        // has to wait, which a recording cannot do.
        if (!CanWaitForRenderThread("SetActiveContext"))
            return;
        WriteCommand(kGfxCommandSetActiveContext);
        WriteValue(context);
        // The records go along so that their real surfaces can be replaced before the reply. The
        // client's back-buffer pointers stay the same for callers, whichever context is active.
        WriteValue(color);
        WriteValue(depth);
        SubmitCommands();
        WaitForReply();
        return;
    }
    // The real surfaces are fetched after the change, as the ones known so far belong to the
    // previous context.
    m_RealDevice->SetActiveContext(context);
    color->SetRealSurface(m_RealDevice->GetBackBufferColorSurface());
    depth->SetRealSurface(m_RealDevice->GetBackBufferDepthSurface());
}

void GfxDeviceClient::GetGlobalDepthBias(float* bias, float* slopeBias) const
{
    GfxDevice::GetGlobalDepthBias(bias, slopeBias);
}

// --- Debug labels ---------------------------------------------------------------------------------------------------

bool GfxDeviceClient::WriteNamedCommand(GfxCommand command, const void* object, const char* name)
{
    if (name == nullptr)
        name = "";
    // The terminating zero is counted and sent, so the reader can use the bytes as a C string in
    // place. "Water" has length 6 and occupies 8 bytes in the stream.
    const size_t length = std::strlen(name) + 1;
    // The fixed header is added to the length, so that header and text together stay within what
    // the stream accepts. For a name that is too long nothing is written, and the object keeps the
    // name it had.
    if (!FitsInlinePayload(command, int64_t(length) + int64_t(sizeof(gfxcmd::NamedObject))))
        return false;
    // The name dies with the call: such a recording runs once.
    m_CurrentContext->cannotReplay = true;
    WriteCommand(command);
    // The object is sent as an untyped pointer to the client's own object. The command word alone
    // tells the reader which type it is.
    WriteValue(gfxcmd::NamedObject{object, uint32_t(length), 0});
    WriteLabel(name, uint32_t(length));
    return true;
}

void GfxDeviceClient::WriteLabel(const char* name, uint32_t length)
{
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
    if (name == nullptr)
        name = "";
    const size_t length = std::strlen(name) + 1;
    // The 8 bytes stand for the texture ID and the length that precede the text. A texture is
    // named by an ID and not by a pointer, which is why WriteNamedCommand does not fit here.
    if (!FitsInlinePayload(kGfxCommandSetTextureName, int64_t(length) + 8))
        return;
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandSetTextureName, texture.m_ID, uint32_t(length));
    WriteLabel(name, uint32_t(length));
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetRenderSurfaceName(RealSurfaceOf(surface), name);
    WriteNamedCommand(kGfxCommandSetRenderSurfaceName, surface, name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetBufferName(RealBufferOf(buffer), name);
    WriteNamedCommand(kGfxCommandSetBufferName, buffer, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetGpuProgramName(program, name);
    WriteNamedCommand(kGfxCommandSetGpuProgramName, program, name);
}

void GfxDeviceClient::SetComputeProgramName(ComputeProgramHandle program, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeProgramName(RealComputeProgramOf(program), name);
    // `object` is the client's box for the program. The real handle inside it may not be filled
    // yet, so it is the box that is sent.
    WriteNamedCommand(kGfxCommandSetComputeProgramName, program.object, name);
}

// --- Hooks, native access and small queries -------------------------------------------------------------------------

void GfxDeviceClient::SetMultiDrawScope(int kind)
{
    GfxDevice::SetMultiDrawScope(kind);
}

void GfxDeviceClient::NotifyComputeDispatch(int computeShaderInstanceID, int kernelIndex, int x, int y, int z)
{
    GfxDevice::NotifyComputeDispatch(computeShaderInstanceID, kernelIndex, x, y, z);
}

void GfxDeviceClient::KickRenderThread()
{
    // Wakes the render thread without publishing anything, so commands that have not been
    // submitted stay unseen.
    m_CurrentStream->WakeReader();
}

int GfxDeviceClient::GetDefaultRenderTextureFormat() const
{
    return m_RealDevice->GetDefaultRenderTextureFormat();
}

int GfxDeviceClient::GetDefaultHDRRenderTextureFormat() const
{
    return m_RealDevice->GetDefaultHDRRenderTextureFormat();
}

// The native objects belong to the real device: taken from the render thread
// for the call (on a client without one the exchange does nothing).
template <class Call> void* GfxDeviceClient::OwnedCall(Call call)
{
    // Besides handing over the device, the acquire waits until earlier commands in the live ring
    // have run. The call then sees objects whose creation was still waiting there a moment ago.
    AcquireThreadOwnership();
    void* result = call(*m_RealDevice);
    ReleaseThreadOwnership();
    return result;
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    return OwnedCall([](GfxDevice& real) { return real.GetNativeGfxDevice(); });
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    return OwnedCall([texture](GfxDevice& real) { return real.GetNativeTexturePointer(texture); });
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    // RealBufferOf is called inside the lambda on purpose: after the acquire the creation command
    // has run and the real buffer is known, whereas before it the wrapper might still be empty.
    return OwnedCall([buffer](GfxDevice& real) { return real.GetNativeBufferPointer(RealBufferOf(buffer)); });
}

void* GfxDeviceClient::GetNativeBufferPointerSecondary(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    return OwnedCall([buffer](GfxDevice& real) { return real.GetNativeBufferPointerSecondary(RealBufferOf(buffer)); });
}

void* GfxDeviceClient::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    // An ID of 0 names no buffer, and the costly exchange of the device is avoided for it.
    if (buffer.m_ID == 0)
        return nullptr;
    return OwnedCall([buffer](GfxDevice& real) { return real.GetNativeComputeBufferPointer(buffer); });
}

bool GfxDeviceClient::ReservedQueryA() const
{
    return m_RealDevice->ReservedQueryA();
}

int GfxDeviceClient::ReservedQueryB() const
{
    return GfxDevice::ReservedQueryB();
}

bool GfxDeviceClient::SetCurrentDisplay(int displayIndex)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetCurrentDisplay(displayIndex);
        return true;
    }
    WriteCommand(kGfxCommandSetCurrentDisplay, uint32_t(displayIndex));
    SubmitCommands();
    return true;
}

bool GfxDeviceClient::UsesJobsForDynamicGeometry() const
{
    return GfxDevice::UsesJobsForDynamicGeometry();
}

bool GfxDeviceClient::DynamicVBOFrameEndsAtRender() const
{
    return !GetGraphicsJobsSetting();
}

// --- Native plug-in events ------------------------------------------------------------------------------------------

void GfxDeviceClient::InsertCustomMarkerCallbackAndData(RenderEventAndDataFunc callback, int eventID, void* data,
                                                        size_t size)
{
    // The direct call hands over the caller's pointer with a size of 0, since nothing has to be
    // copied for a callback that runs before this returns.
    if (!m_Serialize)
        return m_RealDevice->InsertCustomMarkerCallbackAndData(callback, eventID, data, 0);
    // Copied bytes go in one piece: more than the ring can hold would wait
    // for room forever.
    if (size != 0 && (data == nullptr || !FitsInlinePayload(kGfxCommandInsertCustomMarkerCallbackAndData,
                                                            int64_t(std::min<size_t>(size, INT64_MAX)))))
    {
        // Null data with a size is reported here. In the other case FitsInlinePayload has already
        // written its own report.
        if (data == nullptr)
            LogReport(kLogModeError,
                      "GfxDeviceClient: InsertCustomMarkerCallbackAndData with a size but no data; not issued");
        return;
    }
    WriteCommand(kGfxCommandInsertCustomMarkerCallbackAndData);
    WriteValue(callback);
    WriteValue(uint32_t(eventID));
    // The size also selects the form of the block: above 0 that many bytes follow, and the caller
    // may free its data; with 0 a pointer follows, and what it points to must last until the
    // callback has run.
    WriteValue(uint64_t(size));
    if (size != 0)
        WriteInline(data, uint32_t(size));
    else
        WriteDataPointer(data);
    SubmitCommands();
}

void GfxDeviceClient::InsertCustomMarkerCallback(RenderEventAndDataFunc callback, void* data)
{
    const CustomBlitBlock* block = static_cast<const CustomBlitBlock*>(data);
    if (block == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "GfxDeviceClient: InsertCustomMarkerCallback without its blit block");
    if (!m_Serialize)
    {
        // The caller's block is left as it is: the device sees the real surface.
        CustomBlitBlock copy = *block;
        copy.destination = RealSurfaceOf(copy.destination);
        return m_RealDevice->InsertCustomMarkerCallback(callback, &copy);
    }
    WriteCommand(kGfxCommandInsertCustomMarkerCallback);
    WriteValue(callback);
    // The block is copied into the stream with the client's surface in it. Its translation to the
    // real surface is left to the moment the command runs, as the surface may not exist earlier.
    WriteValue(*block);
    SubmitCommands();
}

void GfxDeviceClient::InsertCustomMarker(int eventID)
{
    if (!m_Serialize)
        return m_RealDevice->InsertCustomMarker(eventID);
    WriteCommand(kGfxCommandInsertCustomMarker, uint32_t(eventID));
}

void GfxDeviceClient::InsertCustomBlitCallback(CustomBlitFunc callback, void* userData)
{
    if (!m_Serialize)
        return m_RealDevice->InsertCustomBlitCallback(callback, userData);
    WriteCommand(kGfxCommandInsertCustomBlitCallback);
    WriteValue(callback);
    WriteValue(userData);
}

// --- Compute, random-write targets and procedural draws ----------------------------------------------------------

namespace
{
// Lists of a dispatch hold at most this many entries on both sides.
constexpr int kMaxComputeListEntries = 16;

bool ComputeListAccepted(const char* operation, int count)
{
    // Only the upper bound is tested. Callers deal with counts of 0 or less themselves, either by
    // returning or by treating them as an empty list.
    if (count <= kMaxComputeListEntries)
        return true;
    CORVA_REPORT_RETURN(false, kLogModeError, "GfxDeviceClient: %s with %d entries; a list holds at most %d", operation,
                        count, kMaxComputeListEntries);
}

ComputeConstantBufferBox* BoxOf(const ComputeConstantBufferHandle& handle)
{
    // A handle without an object gives null, which the callers skip or send on as null.
    return static_cast<ComputeConstantBufferBox*>(handle.object);
}
} // namespace

ComputeBufferID GfxDeviceClient::CreateComputeBufferID()
{
    return GfxDevice::CreateComputeBufferID();
}

void GfxDeviceClient::FreeComputeBufferID(ComputeBufferID buffer)
{
    GfxDevice::FreeComputeBufferID(buffer);
}

void GfxDeviceClient::WriteStreamed(const void* data, uint32_t size)
{
    // Publishes the command and sends the bytes in chunks, whichever stream is current.
    // WriteDataCopy differs in two ways: it skips empty blocks, and it writes inline during a
    // recording. The reader of a command has to use the counterpart of the writer chosen here.
    m_CurrentStream->EndWrite();
    m_CurrentStream->WriteStreamingData(data, size, gfxstream::kDataAlignment, gfxstream::kDataChunkSize);
}

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferData(buffer, data, size, offset);
    // Both conditions would make the size in the command disagree with the bytes behind it, so the
    // call is refused before the command word is written. A size of 0 passes with or without data.
    if (size > UINT32_MAX || (data == nullptr && size != 0))
        CORVA_REPORT_RETURN(, kLogModeError,
                            "GfxDeviceClient: SetComputeBufferData of %zu bytes%s cannot pass the "
                            "command stream",
                            size, data == nullptr ? " without data" : "");
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandSetComputeBufferData, buffer.m_ID);
    WriteValue(uint64_t(size));
    WriteValue(uint64_t(offset));
    WriteStreamed(data, uint32_t(size));
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->GetComputeBufferData(buffer, destination, size, offset);
    if (!CanWaitForRenderThread("GetComputeBufferData"))
        return;
    WriteCommand(kGfxCommandGetComputeBufferData, buffer.m_ID);
    WriteValue(uint64_t(size));
    WriteValue(uint64_t(offset));
    // The render thread writes into the caller's memory directly, which the wait at the end makes
    // possible.
    WriteValue(destination);
    SubmitCommands();
    WaitForReply();
}

void GfxDeviceClient::SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferCounterValue(buffer, value);
    WriteCommand(kGfxCommandSetComputeBufferCounterValue, buffer.m_ID, value);
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                             uint32_t destinationOffset)
{
    if (!m_Serialize)
        return m_RealDevice->CopyComputeBufferCount(source, destination, destinationOffset);
    WriteCommand(kGfxCommandCopyComputeBufferCount, source.m_ID, destination.m_ID, destinationOffset);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // Set on this thread at once, so that HasActiveRandomWriteTarget need not ask the render
    // thread. One flag covers textures and buffers, and ClearRandomWriteTargets resets it for
    // both.
    m_RandomWriteActive = true;
    if (!m_Serialize)
        return m_RealDevice->SetRandomWriteTargetTexture(index, texture);
    WriteCommand(kGfxCommandSetRandomWriteTargetTexture, uint32_t(index), texture.m_ID);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteActive = true;
    if (!m_Serialize)
        return m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
    WriteCommand(kGfxCommandSetRandomWriteTargetBuffer, uint32_t(index), buffer.m_ID);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteActive = false;
    if (!m_Serialize)
        return m_RealDevice->ClearRandomWriteTargets();
    WriteCommand(kGfxCommandClearRandomWriteTargets);
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    // The caller names the program at once; the render thread fills the box.
    ComputeProgramHandle* box = CORVA_NEW(ComputeProgramHandle, kMemGfxThread)();
    if (!m_Serialize)
    {
        *box = m_RealDevice->CreateComputeProgram(code, size);
        // The handle that the caller gets points to the box, and the box holds the real device's
        // handle. The other compute methods undo this one step before they call the real device.
        return ComputeProgramHandle{box};
    }
    // Code that cannot be sent becomes an empty block, and the creation still goes out. The caller
    // keeps a valid box that DestroyComputeProgram can free later.
    if (size > UINT32_MAX || (code == nullptr && size != 0))
    {
        LogReportFormat(kLogModeError, 0, "GfxDeviceClient: compute code of %zu bytes cannot pass the command stream",
                        size);
        size = 0;
    }
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandCreateComputeProgram);
    WriteValue(box);
    WriteValue(uint64_t(size));
    WriteStreamed(code, uint32_t(size));
    return ComputeProgramHandle{box};
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramHandle* box = static_cast<ComputeProgramHandle*>(program.object);
    if (box == nullptr)
        return;
    // The caller's handle is cleared first, so another use of it ends at the null test. When
    // serializing, the box itself is not freed on this thread, because commands ahead in the
    // stream still name it.
    program.object = nullptr;
    if (!m_Serialize)
    {
        m_RealDevice->DestroyComputeProgram(*box);
        CORVA_DELETE(box, kMemGfxThread);
        return;
    }
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandDestroyComputeProgram);
    WriteValue(box);
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle& program, void* first, void* second,
                                                     void* third, bool flag)
{
    ComputeProgramHandle* box = static_cast<ComputeProgramHandle*>(program.object);
    if (box == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->ResolveComputeProgramResources(*box, first, second, third, flag);
    if (!CanWaitForRenderThread("ResolveComputeProgramResources"))
        return;
    // The three pointers are sent as 64-bit numbers. The caller's objects have to last only for
    // the duration of this call, because the method waits until the command has been answered.
    WriteCommand(kGfxCommandResolveComputeProgramResources);
    WriteValue(gfxcmd::ResolveComputeProgramResources{box,
                                                      uint64_t(uintptr_t(first)),
                                                      uint64_t(uintptr_t(second)),
                                                      uint64_t(uintptr_t(third)),
                                                      uint8_t(flag ? 1 : 0),
                                                      {}});
    SubmitCommands();
    WaitForReply();
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                   ComputeConstantBufferHandle* outHandles)
{
    if (count <= 0 || !ComputeListAccepted("CreateComputeConstantBuffers", count))
        return;
    // The array has a fixed size, which is why the count is checked above. If the list is refused,
    // the caller's handles are left untouched.
    ComputeConstantBufferBox* boxes[kMaxComputeListEntries] = {};
    for (int i = 0; i < count; ++i)
    {
        boxes[i] = CORVA_NEW(ComputeConstantBufferBox, kMemGfxThread)();
        boxes[i]->size = sizes[i];
        outHandles[i].object = boxes[i];
    }
    if (!m_Serialize)
    {
        // The real handles are collected in an array of their own and then moved into the boxes,
        // so the caller's handles continue to name boxes.
        ComputeConstantBufferHandle real[kMaxComputeListEntries] = {};
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, real);
        for (int i = 0; i < count; ++i)
            boxes[i]->real = real[i];
        return;
    }
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandCreateComputeConstantBuffers, uint32_t(count));
    // Only the boxes are sent. Each already holds its size, so the caller's array of sizes is no
    // longer needed after the return.
    for (int i = 0; i < count; ++i)
        WriteValue(boxes[i]);
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles)
{
    if (count <= 0 || !ComputeListAccepted("DestroyComputeConstantBuffers", count))
        return;
    if (!m_Serialize)
    {
        ComputeConstantBufferHandle real[kMaxComputeListEntries] = {};
        for (int i = 0; i < count; ++i)
            if (ComputeConstantBufferBox* box = BoxOf(handles[i]))
            {
                // The real handle is taken out before its box is deleted. An empty entry stays
                // empty in the list, so the positions and the count remain those of the caller.
                real[i] = box->real;
                CORVA_DELETE(box, kMemGfxThread);
            }
        m_RealDevice->DestroyComputeConstantBuffers(count, real);
    }
    else
    {
        m_CurrentContext->cannotReplay = true;
        WriteCommand(kGfxCommandDestroyComputeConstantBuffers, uint32_t(count));
        for (int i = 0; i < count; ++i)
            WriteValue(BoxOf(handles[i]));
    }
    // Cleared in both modes, once the boxes have been freed or passed on, so that the caller
    // cannot go on using them.
    for (int i = 0; i < count; ++i)
        handles[i].object = nullptr;
}

void GfxDeviceClient::SetComputeUniform(const ComputeProgramHandle& program, const ComputeUniformParam& uniform,
                                        size_t byteCount, const void* data)
{
    GfxDevice::SetComputeUniform(program, uniform, byteCount, data);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferHandle* constantBuffers,
                                                   uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                   const uint32_t* sizes, const uint32_t* offsets,
                                                   const int32_t* bindIndices)
{
    if (count <= 0 || !ComputeListAccepted("UpdateComputeConstantBuffers", count))
        return;
    if (!m_Serialize)
    {
        ComputeConstantBufferHandle real[kMaxComputeListEntries] = {};
        for (int i = 0; i < count; ++i)
            if (const ComputeConstantBufferBox* box = BoxOf(constantBuffers[i]))
                real[i] = box->real;
        return m_RealDevice->UpdateComputeConstantBuffers(count, real, dirtyMask, dataSize, data, sizes, offsets,
                                                          bindIndices);
    }
    // Tested before the first write, as the data comes last in this command and a refusal at that
    // point would leave it half written.
    if (dataSize > UINT32_MAX || (data == nullptr && dataSize != 0))
        CORVA_REPORT_RETURN(, kLogModeError,
                            "GfxDeviceClient: constant data of %zu bytes cannot pass the command "
                            "stream",
                            dataSize);
    WriteCommand(kGfxCommandUpdateComputeConstantBuffers, uint32_t(count), dirtyMask);
    // The entries are written interleaved, one buffer with its size, offset and bind index at a
    // time, so the reader goes through a single list with one count instead of four arrays.
    for (int i = 0; i < count; ++i)
    {
        WriteValue(BoxOf(constantBuffers[i]));
        WriteValue(sizes[i]);
        WriteValue(offsets[i]);
        WriteValue(uint32_t(bindIndices[i]));
    }
    WriteValue(uint64_t(dataSize));
    WriteStreamed(data, uint32_t(dataSize));
}

namespace
{
gfxcmd::Unaligned64 Unaligned(uint64_t value)
{
    // Splits a 64-bit value into words, so that it can stand at any 4-byte position without
    // padding in front of it. UpdateComputeResources needs this for values that follow 32-bit
    // fields in its lists.
    gfxcmd::Unaligned64 out;
    std::memcpy(out.words, &value, sizeof(value));
    return out;
}
} // namespace

void GfxDeviceClient::UpdateComputeResources(const ComputeTextureBindings& textures,
                                             const ComputeSamplerBindings& samplers,
                                             const ComputeConstantBufferBindings& constantBuffers,
                                             const ComputeBufferBindings& buffers)
{
    // All four lists are checked before the first word is written, because the command is made of
    // these lists one after the other and could not be cut short in the middle.
    if (!ComputeListAccepted("UpdateComputeResources", textures.count) ||
        !ComputeListAccepted("UpdateComputeResources", samplers.count) ||
        !ComputeListAccepted("UpdateComputeResources", constantBuffers.count) ||
        !ComputeListAccepted("UpdateComputeResources", buffers.count))
        return;
    // A negative count is treated as an empty list. The reader then gets 0 and goes on to the next
    // list.
    const int textureCount = std::max(textures.count, 0);
    const int samplerCount = std::max(samplers.count, 0);
    const int constantCount = std::max(constantBuffers.count, 0);
    const int bufferCount = std::max(buffers.count, 0);
    if (!m_Serialize)
    {
        ComputeConstantBufferHandle real[kMaxComputeListEntries] = {};
        for (int i = 0; i < constantCount; ++i)
            if (const ComputeConstantBufferBox* box = BoxOf(constantBuffers.handles[i]))
                real[i] = box->real;
        // The bindings are copied and only the array of handles is exchanged, so the caller's
        // structure is not changed. The other three lists name their objects by ID or by value and
        // need no translation.
        ComputeConstantBufferBindings translated = constantBuffers;
        translated.handles = real;
        return m_RealDevice->UpdateComputeResources(textures, samplers, translated, buffers);
    }
    // Four lists follow each other, each led by its count, so an empty one still takes one word.
    // The order is textures, samplers, constant buffers, buffers.
    WriteCommand(kGfxCommandUpdateComputeResources, uint32_t(textureCount));
    for (int i = 0; i < textureCount; ++i)
        gfxstream::WriteValues(*m_CurrentStream, textures.textureIDs[i].m_ID, uint32_t(textures.dimensions[i]),
                               uint32_t(textures.bindPoints[i]));
    WriteValue(uint32_t(samplerCount));
    for (int i = 0; i < samplerCount; ++i)
        WriteValue(samplers.samplers[i]);
    WriteValue(uint32_t(constantCount));
    for (int i = 0; i < constantCount; ++i)
        gfxstream::WriteValues(*m_CurrentStream, uint32_t(constantBuffers.bindPoints[i]), constantBuffers.sizes[i],
                               Unaligned(uint64_t(uintptr_t(constantBuffers.handles[i].object))));
    WriteValue(uint32_t(bufferCount));
    for (int i = 0; i < bufferCount; ++i)
        gfxstream::WriteValues(*m_CurrentStream, uint32_t(buffers.bindPoints[i]), buffers.kinds[i],
                               buffers.textureIDs[i].m_ID, uint32_t(buffers.mipLevels[i]),
                               Unaligned(uint64_t(buffers.buffers[i].m_ID)));
}

void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramHandle* box = static_cast<ComputeProgramHandle*>(program.object);
    if (box == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetComputeProgram(*box);
    // A handle without a program was turned away above and leaves the previously set program in
    // place, as nothing is sent.
    WriteCommand(kGfxCommandSetComputeProgram);
    WriteValue(box);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle& program, int x, int y, int z)
{
    ComputeProgramHandle* box = static_cast<ComputeProgramHandle*>(program.object);
    if (box == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->DispatchComputeProgram(*box, x, y, z);
    WriteCommand(kGfxCommandDispatchComputeProgram);
    WriteValue(box);
    gfxstream::WriteValues(*m_CurrentStream, uint32_t(x), uint32_t(y), uint32_t(z));
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle& program, ComputeBufferID arguments,
                                                     uint32_t offset)
{
    ComputeProgramHandle* box = static_cast<ComputeProgramHandle*>(program.object);
    if (box == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->DispatchComputeProgramIndirect(*box, arguments, offset);
    WriteCommand(kGfxCommandDispatchComputeProgramIndirect);
    WriteValue(box);
    gfxstream::WriteValues(*m_CurrentStream, arguments.m_ID, offset);
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometryIndirect(topology, arguments, offset);
    WriteCommand(kGfxCommandDrawNullGeometryIndirect, uint32_t(topology), arguments.m_ID, offset);
}

void GfxDeviceClient::DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, uint32_t indexCount,
                                            uint32_t instanceCount, uint32_t baseVertex)
{
    if (!m_Serialize)
        return m_RealDevice->DrawProceduralIndexed(topology, RealBufferOf(indexBuffer), indexCount, instanceCount,
                                                   baseVertex);
    WriteCommand(kGfxCommandDrawProceduralIndexed, uint32_t(topology));
    WriteValue(indexBuffer);
    gfxstream::WriteValues(*m_CurrentStream, indexCount, instanceCount, baseVertex);
}

void GfxDeviceClient::DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                    ComputeBufferID arguments, uint32_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->DrawProceduralIndexedIndirect(topology, RealBufferOf(indexBuffer), arguments, offset);
    WriteCommand(kGfxCommandDrawProceduralIndexedIndirect, uint32_t(topology));
    WriteValue(indexBuffer);
    gfxstream::WriteValues(*m_CurrentStream, arguments.m_ID, offset);
}

void GfxDeviceClient::SetStereoTarget(int eye)
{
    if (!m_Serialize)
        return m_RealDevice->SetStereoTarget(eye);
    WriteCommand(kGfxCommandSetStereoTarget, uint32_t(eye));
}

void GfxDeviceClient::ReservedHookB(int value)
{
    // Repeated values stop here, before the raster state is marked dirty and before a command is
    // written. m_ReservedHookValue must therefore follow each value that is passed on.
    if (value == m_ReservedHookValue)
        return;
    m_ReservedHookValue = value;
    SetRasterStateDirty();
    if (!m_Serialize)
        return m_RealDevice->ReservedHookB(value);
    WriteCommand(kGfxCommandReservedHookB, uint32_t(value));
}

void GfxDeviceClient::IssueVRDeviceEvent(uint32_t first, uint32_t second)
{
    if (!m_Serialize)
        return m_RealDevice->IssueVRDeviceEvent(first, second);
    WriteCommand(kGfxCommandIssueVRDeviceEvent, first, second);
}

// --- Upload pacing
// ----------------------------------------------------------------------------------------------------

void GfxDeviceClient::AsyncUploadTimeSlice(int timeSliceMs, int bufferSize, uint32_t value)
{
    if (!m_Serialize)
        return m_RealDevice->AsyncUploadTimeSlice(timeSliceMs, bufferSize, value);
    WriteCommand(kGfxCommandAsyncUploadTimeSlice, uint32_t(timeSliceMs), uint32_t(bufferSize), value);
    SubmitCommands();
}

void GfxDeviceClient::SyncAsyncUpload(uint32_t first, AsyncUploadRequest* request, uint64_t requestValue,
                                      uint32_t fourth)
{
    if (!m_Serialize)
        return m_RealDevice->SyncAsyncUpload(first, request, requestValue, fourth);
    WriteCommand(kGfxCommandSyncAsyncUpload, first);
    // The request is sent as a pointer and has to exist until the command has run. The first and
    // fourth values stand on either side of this struct, and the reader has to take them in the
    // same order.
    WriteValue(gfxcmd::SyncAsyncUpload{request, requestValue});
    WriteValue(fourth);
    SubmitCommands();
}

bool GfxDeviceClient::HasActiveRandomWriteTarget() const
{
    // Both conditions are needed: the flag shows that a target was set, the capability that the
    // hardware can make use of it.
    return (GetGraphicsCaps().shaderCaps & kShaderCapsRandomWrite) != 0 && m_RandomWriteActive;
}

void GfxDeviceClient::ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Func function,
                                           GfxDeviceAsyncCommand::ArgScratch** scratches, void* userData,
                                           const JobWaitHandle& fence)
{
    // The jobs run here and draw through the client, which records their
    // draws for the render thread.
    GfxDevice::ExecuteAsyncCommands(count, function, scratches, userData, fence);
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    // The VBO is given the client and not the real device, so what it issues goes through the same
    // stream as the other calls and keeps its order with them.
    return CORVA_NEW(ThreadedDynamicVBO, kMemGfxDevice)(*this);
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
    // Runs when the last reference to the holder is dropped. In command order this comes after the
    // uploads written ahead of it, which may still read the pixels.
    ~SharedTextureDataRelease() override { device->ReleaseSharedTextureData(data); }
    // Borrowed, not owned: the real device has to exist until the render thread has worked through
    // the releases.
    GfxDevice* device;
    SharedTextureData* data;
};
} // namespace

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    // As the uploads: an upload by reference ahead of it in the stream still reads the pixels.
    if (!m_Threaded && !m_Serialize)
        return m_RealDevice->ReleaseSharedTextureData(data);
    // The serialized path sends nothing for null, so no holder is made that would have nothing to
    // release.
    if (data == nullptr)
        return;
    m_CurrentContext->cannotReplay = true;
    WriteCommand(kGfxCommandReleaseSharedObject);
    // The holder goes to the render thread together with the command; no pointer to it is kept on
    // this side. The cast to the base class is needed so that the written address is the one the
    // command for shared objects reads back.
    WriteValue(static_cast<SharedGfxObject*>(CORVA_NEW(SharedTextureDataRelease, kMemGfxThread)(m_RealDevice, data)));
}
