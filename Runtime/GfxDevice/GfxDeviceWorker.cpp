#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/SharedGfxData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/LockFreeQueue.h"
#include "Runtime/Services/Threads/Thread.h"

#include <cassert>
#include <cstdio>

namespace
{
constexpr const char* kRenderThreadName = "CorvaGfxDeviceWorker";
constexpr uint64_t kRenderThreadTemporaryAllocatorSize = 0x40000;
constexpr int32_t kUnhandledCommandLine = 2186;

// The worker whose render thread this is; null on every other thread.
thread_local const GfxDeviceWorker* t_RenderThreadWorker = nullptr;
} // namespace

GfxThreadableDevice* AsThreadableDevice(GfxDevice* device)
{
    return device != nullptr && device->GetThreadableFlag() ? dynamic_cast<GfxThreadableDevice*>(device) : nullptr;
}

constexpr GfxDeviceWorker::HandlerTable GfxDeviceWorker::s_HandlerTable = GfxDeviceWorker::BuildHandlerTable();

GfxDeviceWorker::GfxDeviceWorker(int playbackLevels, ThreadedStreamBuffer* mainStream)
    : m_Scratch(kMemDynamicArray), m_LastCommand(0), m_RealDevice(nullptr), m_Thread(nullptr),
      m_CurrentStream(mainStream), m_MainStream(mainStream), m_PlaybackStreams(nullptr), m_PlaybackLists(nullptr),
      m_PlaybackDepth(0), m_PlaybackLevels(playbackLevels > 0 ? playbackLevels : 0), m_OwnsDevice(true), m_Quit(false),
      m_RenderThreadEnded(false), m_RepliesSent(0), m_RepliesTaken(0),
      m_GpuProgramRequests(CreateLockFreeQueue(kMemThread))
{
    if (m_PlaybackLevels > 0)
    {
        m_PlaybackStreams = static_cast<ThreadedStreamBuffer**>(
            CORVA_MALLOC(kMemGfxThread, sizeof(ThreadedStreamBuffer*) * m_PlaybackLevels));
        m_PlaybackLists = static_cast<ThreadedDisplayList**>(
            CORVA_MALLOC(kMemGfxThread, sizeof(ThreadedDisplayList*) * m_PlaybackLevels));
        for (int level = 0; level < m_PlaybackLevels; ++level)
        {
            m_PlaybackStreams[level] = CORVA_NEW(ThreadedStreamBuffer, kMemGfxThread)();
            m_PlaybackLists[level] = nullptr;
        }
    }
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        CORVA_DELETE(m_Thread, kMemThread);
        m_Thread = nullptr;
    }
    if (m_RealDevice != nullptr)
    {
        SetRealGfxDeviceThreadOwner();
        if (GetUncheckedRealGfxDevice() == m_RealDevice)
            DestroyRealGfxDevice();
        else
            CORVA_DELETE(m_RealDevice, kMemGfxDevice);
        m_RealDevice = nullptr;
    }
    for (int level = 0; level < m_PlaybackLevels; ++level)
        CORVA_DELETE(m_PlaybackStreams[level], kMemGfxThread);
    CORVA_FREE(kMemGfxThread, m_PlaybackStreams);
    CORVA_FREE(kMemGfxThread, m_PlaybackLists);
    if (m_GpuProgramRequests != nullptr)
    {
        // Nobody will serve what is still queued: its requesters get no program rather than wait forever.
        while (LockFreeQueueNode* node = m_GpuProgramRequests->Dequeue())
        {
            GpuProgramCreationRequest* request = static_cast<GpuProgramCreationRequest*>(node->payload[0]);
            CORVA_FREE(kMemThread, node);
            *request->result = nullptr;
            request->done.Signal();
        }
        DestroyLockFreeQueue(m_GpuProgramRequests, kMemThread);
    }
}

void GfxDeviceWorker::ReportUnhandledCommand(uint32_t lastCommand, uint32_t command)
{
    char message[96];
    snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", static_cast<int>(command),
             static_cast<int>(lastCommand));
    ReportLogEntry(message, 0, __FILE__, kUnhandledCommandLine, kLogModeError, 0, 0, 0);
}

int GfxDeviceWorker::GetThreadAffinity() const
{
    return -1;
}

int GfxDeviceWorker::GetThreadPriority() const
{
    return kNormalPriority;
}

GfxDevice* GfxDeviceWorker::Startup(int renderer, bool startThread)
{
    GfxDevice* real = CreateRealGfxDevice(renderer);
    if (real == nullptr)
        return nullptr;
    m_RealDevice = real;
    SetRealGfxDevice(real);
    if (!startThread)
        return real;

    m_Thread = CORVA_NEW(Thread, kMemThread)();
    m_Thread->SetName(kRenderThreadName);
    m_Thread->SetTemporaryAllocatorSize(kRenderThreadTemporaryAllocatorSize);
    // The new thread takes the device as its first act.
    real->ReleaseThreadOwnership();
    m_Thread->Run(&RenderThreadEntry, this, 0, GetThreadAffinity());
    if (m_Thread->GetHandle() == 0)
    {
        // Thread::Run has said why. The device stays with this thread and
        // the client works without a render thread.
        real->AcquireThreadOwnership();
        CORVA_DELETE(m_Thread, kMemThread);
        m_Thread = nullptr;
        return real;
    }
    m_Thread->SetPriority(GetThreadPriority());
    return real;
}

void* GfxDeviceWorker::RenderThreadEntry(void* worker)
{
    static_cast<GfxDeviceWorker*>(worker)->RenderThreadMain();
    return nullptr;
}

void GfxDeviceWorker::RenderThreadMain()
{
    t_RenderThreadWorker = this;
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    if (GfxThreadableDevice* threadable = AsThreadableDevice(m_RealDevice))
        threadable->SetIsRenderThread(true);
    Run();
    // Nothing answers from now on. This signal, which is no reply, wakes a
    // waiter that came just before the end; later waiters see the end.
    m_RenderThreadEnded.store(true, std::memory_order_release);
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::SignalReply()
{
    m_RepliesSent.fetch_add(1, std::memory_order_release);
    m_ReplySemaphore.Signal();
}

bool GfxDeviceWorker::IsRenderThreadRunning() const
{
    return m_Thread != nullptr && !m_RenderThreadEnded.load(std::memory_order_acquire);
}

namespace
{
// Kept out of the command loop, which runs it rarely if ever.
[[gnu::noinline, gnu::cold]] void ReportUnhandled(GfxDeviceWorker& worker, uint32_t lastCommand, uint32_t command)
{
    worker.ReportUnhandledCommand(lastCommand, command);
    // The client writes only ids with a handler: on the render thread an
    // unknown id means the ring is read out of step with its writer.
    assert(t_RenderThreadWorker != &worker && "the render thread read a command id without a handler");
}
} // namespace

void GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    const uint32_t command = gfxstream::ReadValue<uint32_t>(stream);
    if (CommandHandler handler = GetCommandHandler(command))
        handler(*this, stream);
    else
        ReportUnhandled(*this, m_LastCommand, command);
    m_LastCommand = command;
}

void GfxDeviceWorker::Run()
{
    const bool ring = m_CurrentStream->GetMode() == ThreadedStreamBuffer::kModeThreaded;
    // On the render thread Metal's objects are autoreleased into a pool of
    // each command's own.
    const bool pools =
        t_RenderThreadWorker == this && m_RealDevice != nullptr && m_RealDevice->GetRenderer() == kRendererMetal;
    int count = 0;
    while (!m_Quit)
    {
        if (pools)
            RunInAutoreleasePoolMetal(
                [](void* self)
                {
                    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(self);
                    worker.RunCommand(*worker.m_CurrentStream);
                },
                this);
        else
            RunCommand(*m_CurrentStream);
        // Once quit is answered the client may free the ring: not another touch.
        if (m_Quit)
            break;
        if (ring && ++count == kCommandsPerRelease)
        {
            m_CurrentStream->EndRead();
            count = 0;
        }
    }
}

bool GfxDeviceWorker::WaitForReply()
{
    if (m_Thread == nullptr)
        return false;
    // Once the thread has ended its count of replies is final: one it sent
    // before the end is still taken, beyond that nothing comes.
    if (!m_RenderThreadEnded.load(std::memory_order_acquire) ||
        m_RepliesSent.load(std::memory_order_acquire) != m_RepliesTaken)
    {
        m_ReplySemaphore.Wait();
        if (m_RepliesSent.load(std::memory_order_acquire) != m_RepliesTaken)
        {
            ++m_RepliesTaken;
            return true;
        }
    }
    CORVA_REPORT_RETURN(false, kLogModeError,
                        "GfxDeviceWorker: the render thread has ended; nothing answers a command that waits for it");
}

void GfxDeviceWorker::QueueGpuProgramRequest(GpuProgramCreationRequest* request)
{
    LockFreeQueueNode* node =
        static_cast<LockFreeQueueNode*>(CORVA_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
    node->payload[0] = request;
    node->payload[1] = nullptr;
    node->payload[2] = nullptr;
    m_GpuProgramRequests->Enqueue(node);
}

const void* GfxDeviceWorker::ReadDataBlock(ThreadedStreamBuffer& stream, bool asPointer, uint32_t size)
{
    if (asPointer)
    {
        const void* data = gfxstream::ReadValue<const void*>(stream);
        stream.EndRead();
        return data;
    }
    if (size > stream.GetInlinePayloadLimit() && m_PlaybackDepth == 0)
    {
        m_Scratch.resize(size);
        stream.ReadStreamingData(m_Scratch.data(), size, gfxstream::kDataAlignment, gfxstream::kDataChunkSize);
        return m_Scratch.data();
    }
    stream.EndRead();
    return stream.GetReadDataPointer((size + 3) & ~3u);
}

void GfxDeviceWorker::ReleaseScratch()
{
    m_Scratch.clear_dealloc();
}

// --- Commands of the frame
// ---------------------------------------------------------------------------------------------

void GfxDeviceWorker::HandleQuit(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_Quit = true;
    worker.SignalReply();
}

// The client's ReleaseThreadOwnership: the render thread takes the device back.
void GfxDeviceWorker::HandleReleaseThreadOwnership(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    worker.m_OwnsDevice = true;
    worker.SignalReply();
}

// The client's AcquireThreadOwnership: the render thread gives the device up.
void GfxDeviceWorker::HandleAcquireThreadOwnership(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->ReleaseThreadOwnership();
    worker.m_OwnsDevice = false;
    worker.SignalReply();
}

void GfxDeviceWorker::HandleDrawNullGeometry(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [topology, vertexCount, instanceCount] = gfxstream::ReadValues<uint32_t, uint32_t, uint32_t>(stream);
    worker.m_RealDevice->DrawNullGeometry(static_cast<GfxPrimitiveType>(topology), static_cast<int>(vertexCount),
                                          static_cast<int>(instanceCount));
}

// --- Geometry jobs, dynamic batching and deferred releases
// ------------------------------------------------------------

void GfxDeviceWorker::HandleEndAllGeometryJobs(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    // The handles stay with the client; the render thread ends the slots.
    worker.m_RealDevice->EndAllGeometryJobSlots();
}

void GfxDeviceWorker::HandleEndGeometryJob(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t index = gfxstream::ReadValue<uint32_t>(stream);
    worker.m_RealDevice->EndGeometryJobSlot(index & HandleAllocator::kIndexMask);
}

void GfxDeviceWorker::HandleDynamicBatchMesh(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const DynamicBatchMeshCommand payload = gfxstream::ReadValue<DynamicBatchMeshCommand>(stream);
    worker.m_RealDevice->DynamicBatchMesh(payload.matrix, payload.vertices, payload.firstVertex, payload.vertexCount,
                                          payload.indices, payload.indexCount, payload.valueA, payload.valueB);
}

void GfxDeviceWorker::HandleEndDynamicBatch(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t transformType = gfxstream::ReadValue<uint32_t>(stream);
    worker.m_RealDevice->EndDynamicBatch(static_cast<int>(transformType));
}

void GfxDeviceWorker::HandleAddBatchingStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->AddBatchingStats();
}

void GfxDeviceWorker::HandleReleaseSharedMeshData(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->ReleaseSharedMeshData(gfxstream::ReadValue<SharedMeshData*>(stream));
}

void GfxDeviceWorker::HandleReleaseSharedBlock(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->ReleaseSharedBlock(gfxstream::ReadValue<SharedDataBlock*>(stream));
}

void GfxDeviceWorker::HandleReleaseSharedObject(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->ReleaseSharedObject(gfxstream::ReadValue<SharedGfxObject*>(stream));
}

void GfxDeviceWorker::HandleEndDynamicVBOFrame(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->EndDynamicVBOFrame(gfxstream::ReadValue<uint32_t>(stream));
}

// --- Statistics and the global depth bias ----------------------------------------------------------------------------

void GfxDeviceWorker::HandleResetFrameStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->ResetFrameStats();
}

void GfxDeviceWorker::HandleSaveStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->SaveStats();
}

void GfxDeviceWorker::HandleRestoreStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->RestoreStats();
}

void GfxDeviceWorker::HandleBeginFrameStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->GetFrameStats().BeginTiming();
    stream.ResetReaderBlockedTime();
}

void GfxDeviceWorker::HandleEndFrameStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The time the render thread waited for commands is not frame time.
    worker.m_RealDevice->GetFrameStats().EndRenderThreadTiming(stream.GetReaderBlockedTime());
}

void GfxDeviceWorker::HandleSynchronizeStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    GfxDeviceStats& stats = worker.m_RealDevice->GetFrameStats();
    ScopedLock lock(worker.m_StatsMutex);
    stats.Synchronize();
    worker.m_StatsCopy = stats;
}

namespace
{
// A label as the client writes it: its length with the NUL, then its bytes
// padded to 4. Null when the bytes do not end in the NUL.
const char* ReadLabel(ThreadedStreamBuffer& stream, uint32_t length)
{
    const char* name = static_cast<const char*>(stream.GetReadDataPointer((length + 3u) & ~3u));
    return name != nullptr && length != 0 && name[length - 1] == '\0' ? name : nullptr;
}
} // namespace

void GfxDeviceWorker::HandleSetTextureName(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [texture, length] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    const char* name = ReadLabel(stream, length);
    if (name != nullptr)
        worker.m_RealDevice->SetTextureName(TextureID(texture), name);
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetGpuProgramName(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GpuProgram* program = gfxstream::ReadValue<GpuProgram*>(stream);
    const uint32_t length = gfxstream::ReadValue<uint32_t>(stream);
    gfxstream::ReadValue<uint32_t>(stream);
    const char* name = ReadLabel(stream, length);
    if (name != nullptr)
        worker.m_RealDevice->SetGpuProgramName(program, name);
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetGlobalDepthBias(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [bias, slopeBias] = gfxstream::ReadValues<float, float>(stream);
    stream.EndRead();
    worker.m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
}

// --- Immediate mode: each command replays into the real device's own immediate mode ---------------------------------

void GfxDeviceWorker::HandleImmediateVertex(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [x, y, z] = gfxstream::ReadValues<float, float, float>(stream);
    stream.EndRead();
    worker.m_RealDevice->ImmediateVertex(x, y, z);
}

void GfxDeviceWorker::HandleImmediateNormal(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [x, y, z] = gfxstream::ReadValues<float, float, float>(stream);
    stream.EndRead();
    worker.m_RealDevice->ImmediateNormal(x, y, z);
}

void GfxDeviceWorker::HandleImmediateColor(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [r, g, b, a] = gfxstream::ReadValues<float, float, float, float>(stream);
    stream.EndRead();
    worker.m_RealDevice->ImmediateColor(r, g, b, a);
}

void GfxDeviceWorker::HandleImmediateTexCoordAll(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [x, y, z] = gfxstream::ReadValues<float, float, float>(stream);
    stream.EndRead();
    worker.m_RealDevice->ImmediateTexCoordAll(x, y, z);
}

void GfxDeviceWorker::HandleImmediateTexCoord(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [unit, x, y, z] = gfxstream::ReadValues<uint32_t, float, float, float>(stream);
    stream.EndRead();
    worker.m_RealDevice->ImmediateTexCoord(static_cast<int>(unit), x, y, z);
}

void GfxDeviceWorker::HandleImmediateBegin(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [topology, channelMask] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    worker.m_RealDevice->ImmediateBegin(static_cast<GfxPrimitiveType>(topology), channelMask);
}

void GfxDeviceWorker::HandleImmediateEnd(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    stream.EndRead();
    worker.m_RealDevice->ImmediateEnd();
}

void GfxDeviceWorker::HandleCreateGpuProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    while (LockFreeQueueNode* node = worker.m_GpuProgramRequests->Dequeue())
    {
        GpuProgramCreationRequest* request = static_cast<GpuProgramCreationRequest*>(node->payload[0]);
        CORVA_FREE(kMemThread, node);
        GpuProgram* program = nullptr;
        if (request->output != nullptr)
            program = worker.m_RealDevice->CreateGpuProgram(request->programType, request->source, *request->output);
        *request->result = program;
        // The requester frees the request as soon as it wakes.
        request->done.Signal();
    }
}
