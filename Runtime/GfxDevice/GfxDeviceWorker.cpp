/*
 * Plays the render thread's side of the graphics command stream: it takes command ids and payloads
 * from a ThreadedStreamBuffer and replays them on the real GfxDevice. RunCommand reads an id and
 * finds its handler, which must read just what the client wrote, since the next id is expected
 * where the handler stops. A display list is played by pointing m_CurrentStream at a stream over
 * the list's bytes, with a stack of such streams to return through. Handlers swap client records
 * for the real objects kept in them before the device sees them. Replies, presents and fences go
 * back through semaphores paired with counters, so that a waiter can tell an answer from the
 * thread's end.
 */
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/SharedGfxData.h"

#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/LockFreeQueue.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace
{
constexpr const char* kRenderThreadName = "CorvaGfxDeviceWorker";
// 0x40000 is 262144 bytes, or 256 KiB. Startup sets it on the Thread object before Run, so the
// render thread has it from its start.
constexpr uint64_t kRenderThreadTemporaryAllocatorSize = 0x40000;
// Passed where other reports in this file pass __LINE__, so the line logged for an unhandled
// command stays the same when code above it moves.
constexpr int32_t kUnhandledCommandLine = 2186;
// Inline blocks above this release the read so far before they are taken:
// what the render thread holds unreleased stays small beside the ring.
constexpr uint64_t kInlineReleaseBytes = 0x4000;

// The worker whose render thread this is; null on every other thread.
thread_local const GfxDeviceWorker* t_RenderThreadWorker = nullptr;
} // namespace

// The flag is asked before the cast, so a device that does not claim to be threadable costs no
// dynamic_cast. The result is null for a null device, for an unset flag and for a failed cast, so
// callers test the result alone.
GfxThreadableDevice* AsThreadableDevice(GfxDevice* device)
{
    return device != nullptr && device->GetThreadableFlag() ? dynamic_cast<GfxThreadableDevice*>(device) : nullptr;
}

// The table is a constant made by BuildHandlerTable at compile time. It has no start-up order to
// depend on, and the render thread cannot see it half filled.
constexpr GfxDeviceWorker::HandlerTable GfxDeviceWorker::s_HandlerTable = GfxDeviceWorker::BuildHandlerTable();

// Construction makes neither the device nor the thread; Startup does both. A negative level count
// is taken as 0. Then no playback arrays are allocated and PushPlayback refuses each list, because
// depth 0 is already at the limit.
GfxDeviceWorker::GfxDeviceWorker(int playbackLevels, ThreadedStreamBuffer* mainStream)
    : m_Scratch(kMemDynamicArray), m_LastCommand(0), m_RealDevice(nullptr), m_Thread(nullptr),
      m_CurrentStream(mainStream), m_MainStream(mainStream), m_PlaybackStreams(nullptr), m_PlaybackLists(nullptr),
      m_PlaybackDepth(0), m_PlaybackLevels(playbackLevels > 0 ? playbackLevels : 0), m_OwnsDevice(true), m_Quit(false),
      m_RenderThreadEnded(false), m_FenceCounter(0), m_FenceWaiters(0), m_PresentedFrame(0),
      m_GpuProgramRequests(CreateLockFreeQueue(kMemThread)), m_Chunks(kMemGfxThread), m_PointerScratch(kMemGfxThread)
{
    // Program requests travel in a queue beside the stream. With this callback they can be served
    // when the reader has no commands left, instead of lying there until the client happens to
    // write the next one.
    if (mainStream != nullptr)
        mainStream->SetReaderWaitCallback(&ServeRequestsBeforeWaiting, this);
    if (m_PlaybackLevels > 0)
    {
        // The array comes as raw memory, so the loop below has to give each entry a value:
        // PushPlayback uses the stream pointers without testing them, and the destructor deletes
        // them all.
        m_PlaybackStreams = static_cast<ThreadedStreamBuffer**>(
            CORVA_MALLOC(kMemGfxThread, sizeof(ThreadedStreamBuffer*) * m_PlaybackLevels));
        m_PlaybackLists = static_cast<ThreadedDisplayList**>(
            CORVA_MALLOC(kMemGfxThread, sizeof(ThreadedDisplayList*) * m_PlaybackLevels));
        for (int level = 0; level < m_PlaybackLevels; ++level)
        {
            // One stream per nesting level is made here and used again for each list played at
            // that level. PushPlayback points it at the list's bytes and PopPlayback destroys only
            // that view, not the stream object.
            m_PlaybackStreams[level] = CORVA_NEW(ThreadedStreamBuffer, kMemGfxThread)();
            m_PlaybackLists[level] = nullptr;
        }
    }
}

// The order matters: the thread is ended first, so nothing is using the device when it is
// destroyed, and the playback streams and the request queue go last because the running thread
// reads both.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        // The thread leaves Run only once m_Quit is set, which HandleQuit does. The client must
        // therefore have written the quit command before this destructor runs, or the wait does
        // not end.
        m_Thread->WaitForExit(true);
        CORVA_DELETE(m_Thread, kMemThread);
        m_Thread = nullptr;
    }
    if (m_RealDevice != nullptr)
    {
        // The render thread gave the device up on its way out of RenderThreadMain. This thread is
        // now recorded as the owner, before the calls that destroy the device.
        SetRealGfxDeviceThreadOwner();
        // If the global pointer still names this device, it is destroyed through the global's own
        // function, so that the global is dealt with as well. A device that is no longer the
        // registered one is deleted directly, and the one registered in its place is left alone.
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
            // The request pointer is copied out before the node is freed, because the node belongs
            // to the queue while the request belongs to the thread that waits for it.
            GpuProgramCreationRequest* request = static_cast<GpuProgramCreationRequest*>(node->payload[0]);
            CORVA_FREE(kMemThread, node);
            // A request to destroy a program gets no result from ServeGpuProgramRequests, so its
            // result pointer may be null here.
            if (request->result != nullptr)
                *request->result = nullptr;
            // This has to be the last use of the request: the requester may free it as soon as it
            // wakes.
            request->done.Signal();
        }
        DestroyLockFreeQueue(m_GpuProgramRequests, kMemThread);
    }
}

void GfxDeviceWorker::ReportUnhandledCommand(uint32_t lastCommand, uint32_t command)
{
    // The fixed text takes 42 characters and two ints take at most 11 each, so with the NUL the
    // message needs at most 65 of the 96 bytes. Ids are printed as signed, so one above INT_MAX
    // shows as a negative number.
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

// Returns null only when the device could not be made. If just the thread fails to start, the
// device is still returned and m_Thread stays null, so a caller that needs to know asks
// IsRenderThreadRunning and not the returned pointer.
GfxDevice* GfxDeviceWorker::Startup(int renderer, bool startThread)
{
    GfxDevice* real = CreateRealGfxDevice(renderer);
    if (real == nullptr)
        return nullptr;
    // Set before the thread is started, since RenderThreadMain uses m_RealDevice in its first
    // statements without a null test.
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
        // The null pointer is what tells the rest of the class that there is no render thread:
        // WaitOn and WaitForFence return false at once, IsRenderThreadRunning says no, and the
        // destructor skips its wait for the thread.
        CORVA_DELETE(m_Thread, kMemThread);
        m_Thread = nullptr;
        return real;
    }
    m_Thread->SetPriority(GetThreadPriority());
    return real;
}

// Thread::Run takes a plain function with one pointer argument, so this static function turns that
// argument back into the worker and calls the member that does the work.
void* GfxDeviceWorker::RenderThreadEntry(void* worker)
{
    static_cast<GfxDeviceWorker*>(worker)->RenderThreadMain();
    return nullptr;
}

void GfxDeviceWorker::RenderThreadMain()
{
    // Set before Run, because Run and RunCommand compare it with this to learn whether they are on
    // the render thread. The autorelease pools and the taking back of the device both depend on
    // that test.
    t_RenderThreadWorker = this;
    // The counterpart of the ReleaseThreadOwnership in Startup: there the starting thread lets go
    // of the device before the thread runs, so that it can be taken here.
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    if (GfxThreadableDevice* threadable = AsThreadableDevice(m_RealDevice))
        threadable->SetIsRenderThread(true);
    // Comes back only after a quit command. If the client holds the device at that moment,
    // m_OwnsDevice is false and the release below is skipped, as this thread has nothing to give
    // up.
    Run();
    // The thread that destroys the device takes it next: an API context
    // still current on an ended thread could not be made current there.
    if (m_OwnsDevice)
        m_RealDevice->ReleaseThreadOwnership();
    // Nothing answers from now on. These signals, which answer nothing,
    // wake waiters that came just before the end; later waiters see the end.
    m_RenderThreadEnded.store(true, std::memory_order_seq_cst);
    // Only the semaphore is raised and not the count of answers sent. A waiter woken by it finds
    // sent equal to taken and reports the end, where after SignalReply it would find one more
    // answer sent than taken.
    m_Reply.semaphore.Signal();
    m_Present.semaphore.Signal();
    // The waiter count is read after the end flag is stored, both in sequentially consistent
    // order. A fence waiter is therefore either counted here and woken, or registers later and
    // finds the flag set.
    for (uint32_t waiters = m_FenceWaiters.load(std::memory_order_seq_cst); waiters > 0; --waiters)
        m_FenceSemaphore.Signal();
}

// Raises the count before the semaphore, so a client woken by the signal finds sent ahead of taken
// and accepts it as an answer. The other order could wake it before the count had moved, and
// WaitOn would report that the thread has ended.
void GfxDeviceWorker::SignalReply()
{
    m_Reply.sent.fetch_add(1, std::memory_order_release);
    m_Reply.semaphore.Signal();
}

// False before a thread is started, after a failed start and once the thread has finished its
// loop. In the last case m_Thread is still set, so the flag is needed beside the pointer.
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

// Reads one command and runs it. It serves both Run on the render thread and RunDisplayList on
// whichever thread calls that, which is why taking the device back is tied to the render thread.
void GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    const uint32_t command = gfxstream::ReadValue<uint32_t>(stream);
    // What the client writes while it holds the device (uploads among them)
    // waits for the device to come back: the API context is on that thread.
    if (!m_OwnsDevice && command != kGfxCommandReleaseThreadOwnership && command != kGfxCommandQuit &&
        t_RenderThreadWorker == this)
        TakeDeviceBack();
    // The id comes without a payload length, so only the handler knows how far the stream has to
    // advance. A handler that returns early has to have read its payload by then, or the next read
    // takes payload bytes for an id.
    if (CommandHandler handler = GetCommandHandler(command))
        handler(*this, stream);
    else
        ReportUnhandled(*this, m_LastCommand, command);
    // Stored after the handler has run, so that a report about an unknown id can name the command
    // before it, which is the likeliest place where reading went out of step.
    m_LastCommand = command;
}

// The command loop of the render thread. It is left only through m_Quit, and lists need no loop of
// their own here: a call command switches m_CurrentStream and the same loop goes on with the
// list's commands.
void GfxDeviceWorker::Run()
{
    // Picked before the loop, while m_CurrentStream is still the stream the loop starts on. Inside
    // a display list m_CurrentStream is a playback stream, but the space to give back is the
    // ring's. Outside threaded mode it stays null and no periodic release is made.
    ThreadedStreamBuffer* ring =
        m_CurrentStream->GetMode() == ThreadedStreamBuffer::kModeThreaded ? m_CurrentStream : nullptr;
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
                    // The stream is looked up anew for each command, because the previous one may
                    // have entered or left a display list. The lambda captures nothing and gets
                    // the worker through the pointer argument.
                    worker.RunCommand(*worker.m_CurrentStream);
                },
                this);
        else
            RunCommand(*m_CurrentStream);
        // Once quit is answered the client may free the ring: not another touch.
        if (m_Quit)
            break;
        // Also inside a display list: the ring's read so far is done with.
        if (ring != nullptr && ++count == kCommandsPerRelease)
        {
            // Handlers such as HandleSetWireframe do not release what they read. Without this a
            // long run of them would keep its ring space from the writer; with it, at most
            // kCommandsPerRelease commands go by between two releases.
            ring->EndRead();
            count = 0;
        }
    }
}

// Makes the list the current stream; its commands run afterwards, in the loop of the caller. The
// caller brings one reference to the list. On success PopPlayback gives it up, and on false it is
// still the caller's to release. With two levels, depths 0 and 1 are accepted and a third nested
// list is refused, as 2 >= 2.
bool GfxDeviceWorker::PushPlayback(ThreadedDisplayList& list)
{
    if (m_PlaybackDepth >= m_PlaybackLevels)
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "GfxDeviceWorker: display lists nest deeper than %d levels; the list is skipped",
                            m_PlaybackLevels);
    ThreadedStreamBuffer* stream = m_PlaybackStreams[m_PlaybackDepth];
    // The stream reads from the list's bytes, so the list has to outlive the playback. The
    // reference the caller brought keeps it alive until PopPlayback.
    stream->CreateReadOnly(list.GetBytes(), list.GetSize());
    m_PlaybackLists[m_PlaybackDepth] = &list;
    ++m_PlaybackDepth;
    m_CurrentStream = stream;
    return true;
}

// Undoes one PushPlayback and must not be called at depth 0, since the depth is lowered and used
// as an index without a test; HandleEndDisplayList checks that first.
void GfxDeviceWorker::PopPlayback()
{
    --m_PlaybackDepth;
    ThreadedDisplayList* list = m_PlaybackLists[m_PlaybackDepth];
    m_PlaybackLists[m_PlaybackDepth] = nullptr;
    m_PlaybackStreams[m_PlaybackDepth]->Destroy();
    // The stream below on the stack becomes current again. Leaving depth 2 lowers the depth to 1
    // and returns to stream 0, the list that made the call; leaving depth 1 returns to the main
    // stream.
    m_CurrentStream = m_PlaybackDepth > 0 ? m_PlaybackStreams[m_PlaybackDepth - 1] : m_MainStream;
    // Last, because this may destroy the list: the stream over its bytes has been taken down by
    // then and its slot has been cleared.
    list->Release();
}

// Plays a list to its end before it returns, unlike HandleCallDisplayList, which only enters the
// list. The list has to end with its end command, since that is what lowers the depth and lets the
// loop stop.
void GfxDeviceWorker::RunDisplayList(ThreadedDisplayList& list)
{
    list.AddReference();
    if (!PushPlayback(list))
    {
        // A refused push has taken over no reference, so the one added above is given back here.
        // After a successful push PopPlayback does this.
        list.Release();
        return;
    }
    // The depth from before the push. Starting at 0 the push makes it 1; a nested call raises it
    // to 2 and its end brings it back to 1, so the loop goes on; the end of this list lowers it to
    // 0 and the loop stops.
    const int depth = m_PlaybackDepth - 1;
    while (m_PlaybackDepth > depth)
        RunCommand(*m_CurrentStream);
}

// Takes one answer from a channel. The render thread raises sent before each signal that is an
// answer, and taken is raised here for each one accepted, so a difference between them means that
// an answer is there. False means that no answer came and results the command was to write must
// not be relied on.
bool GfxDeviceWorker::WaitOn(SignalChannel& channel, const char* what)
{
    // Without a render thread no signal can come, and waiting for one would block for good. This
    // is an ordinary way of working, so unlike the end of the thread it is not reported.
    if (m_Thread == nullptr)
        return false;
    // Once the thread has ended its count of signals is final: one it sent
    // before the end is still taken, beyond that nothing comes.
    if (!m_RenderThreadEnded.load(std::memory_order_acquire) ||
        channel.sent.load(std::memory_order_acquire) != channel.taken)
    {
        channel.semaphore.Wait();
        // The wake-up alone proves nothing, as RenderThreadMain also signals at its end. After
        // three replies, all taken, that last signal finds 3 sent and 3 taken and falls through to
        // the report.
        if (channel.sent.load(std::memory_order_acquire) != channel.taken)
        {
            ++channel.taken;
            return true;
        }
    }
    CORVA_REPORT_RETURN(false, kLogModeError, "GfxDeviceWorker: the render thread has ended; nothing answers %s", what);
}

bool GfxDeviceWorker::WaitForReply()
{
    return WaitOn(m_Reply, "a command that waits for it");
}

bool GfxDeviceWorker::WaitForPresent()
{
    return WaitOn(m_Present, "the wait for the previous present");
}

// Blocks until the render thread has executed the given fence. Any number of threads may wait at
// once, which is why a count of waiters is kept here in place of the sent and taken pair that
// WaitOn uses.
bool GfxDeviceWorker::WaitForFence(uint32_t fence)
{
    if (m_Thread == nullptr)
        return false;
    // Registered before the counter is read: a fence passed after the read
    // signals this waiter too.
    m_FenceWaiters.fetch_add(1, std::memory_order_seq_cst);
    bool passed = true;
    // The signed difference keeps the comparison right when the counter wraps. For fence 2 and
    // counter 0xFFFFFFFF it is 3, so the fence is still ahead; for equal values it is 0 and the
    // fence has been passed. Fence and counter must lie less than 2^31 apart.
    while (int32_t(fence - m_FenceCounter.load(std::memory_order_seq_cst)) > 0)
    {
        if (m_RenderThreadEnded.load(std::memory_order_seq_cst))
        {
            passed = false;
            break;
        }
        // A wake-up may belong to an earlier fence or be left over from a waiter that needed no
        // signal, so it only leads back to the test of the counter.
        m_FenceSemaphore.Wait();
    }
    // Reached on both ways out of the loop. A waiter left in the count would make each later fence
    // raise the semaphore once too often.
    m_FenceWaiters.fetch_sub(1, std::memory_order_seq_cst);
    if (!passed)
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "GfxDeviceWorker: the render thread has ended; CPU fence %u is never passed", fence);
    return true;
}

// Only puts the request in the queue: the caller wakes the reader with KickForGpuProgramRequests
// or writes the command that serves the queue. The node is freed by whoever dequeues it, while the
// request stays the caller's and must live until its done is signalled.
void GfxDeviceWorker::QueueGpuProgramRequest(GpuProgramCreationRequest* request)
{
    LockFreeQueueNode* node =
        static_cast<LockFreeQueueNode*>(CORVA_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
    node->payload[0] = request;
    node->payload[1] = nullptr;
    node->payload[2] = nullptr;
    m_GpuProgramRequests->Enqueue(node);
}

// Empties the queue, so one call may serve requests of several threads. It uses the device and
// therefore has to run on the thread that has it; requests are served in the order the queue hands
// them out.
void GfxDeviceWorker::ServeGpuProgramRequests()
{
    while (LockFreeQueueNode* node = m_GpuProgramRequests->Dequeue())
    {
        GpuProgramCreationRequest* request = static_cast<GpuProgramCreationRequest*>(node->payload[0]);
        CORVA_FREE(kMemThread, node);
        // A request with destroy set is a destroy request: its other fields are not looked at and
        // no result is written. The signal tells the requester that the program is gone from the
        // device.
        if (request->destroy != nullptr)
        {
            m_RealDevice->DestroyGpuProgram(request->destroy);
            request->done.Signal();
            continue;
        }
        // Stays null when the request has no output to fill, and the requester then gets null just
        // as it does when the device fails to make the program.
        GpuProgram* program = nullptr;
        if (request->output != nullptr)
            program = m_RealDevice->CreateGpuProgram(request->programType, request->source, *request->output);
        *request->result = program;
        // The requester frees the request as soon as it wakes.
        request->done.Signal();
    }
}

// Called through the stream with the worker passed as a plain pointer. The callback is installed
// in the constructor, before Startup has made a device, hence the null test; the queue is looked
// at first because most waits will find nothing in it.
void GfxDeviceWorker::ServeRequestsBeforeWaiting(void* worker)
{
    GfxDeviceWorker& self = *static_cast<GfxDeviceWorker*>(worker);
    if (self.m_RealDevice != nullptr && !self.m_GpuProgramRequests->IsEmpty())
        self.ServeGpuProgramRequests();
}

// Wakes a reader that is already waiting in the stream. Without this a request queued just after
// the reader looked at the queue would stay there until the next command. Without a main stream
// there is no reader to wake.
void GfxDeviceWorker::KickForGpuProgramRequests()
{
    if (m_MainStream != nullptr)
        m_MainStream->WakeReader();
}

// Records which real chunk stands behind the handle the client made up. The client numbers its
// chunks without asking the device, so later draws name a chunk by the client's index and
// TranslateChunk looks the real one up here.
void GfxDeviceWorker::RememberChunk(const DynamicVBOChunkHandle& client, const DynamicVBOChunkHandle& real)
{
    // This index marks a handle without a chunk. Used as an index it would ask the table to grow
    // to more than four billion entries.
    if (client.chunkIndex == 0xFFFFFFFFu)
        return;
    // Grows to the index needed or to twice the size, whichever is more, so that rising indices do
    // not resize each time. With 8 entries, index 9 gives max(10, 16) = 16, while index 40 gives
    // 41. New entries start as unknown.
    if (client.chunkIndex >= m_Chunks.size())
        m_Chunks.resize(std::max<size_t>(size_t(client.chunkIndex) + 1, 2 * m_Chunks.size()), ChunkTranslation());
    ChunkTranslation& entry = m_Chunks[client.chunkIndex];
    entry.known = true;
    // The client may use the same index again in another frame. The tag tells the two uses apart,
    // and the newer one replaces the older in the slot.
    entry.clientFrameTag = client.frameTag;
    entry.real = real;
}

// Finds the real chunk of a client handle. Index and frame tag both have to match, so an entry
// left from an earlier frame is not taken for the current one. A handle that is not known comes
// back unchanged.
DynamicVBOChunkHandle GfxDeviceWorker::TranslateChunk(const DynamicVBOChunkHandle& client) const
{
    if (client.chunkIndex < m_Chunks.size())
    {
        const ChunkTranslation& entry = m_Chunks[client.chunkIndex];
        if (entry.known && entry.clientFrameTag == client.frameTag)
            return entry.real;
    }
    return client;
}

// Returns a pointer to bytes that lie in the stream itself, without a copy. It holds until the
// stream's read is released, so a caller must not call EndRead before the device has used the
// data. Null means either no bytes or bytes that cannot be read.
const void* GfxDeviceWorker::TakeInline(ThreadedStreamBuffer& stream, uint64_t bytes, bool releaseFirst)
{
    if (bytes == 0)
        return nullptr;
    // The padding below adds 3 in 32 bits. 0xFFFFFFFC is the largest size that still fits;
    // 0xFFFFFFFD + 3 would wrap to 0 and ask for an empty block.
    if (bytes > UINT32_MAX - 3)
        CORVA_REPORT_RETURN(nullptr, kLogModeError, "GfxDeviceWorker: a command's %llu inline bytes cannot be read",
                            static_cast<unsigned long long>(bytes));
    // Releasing gives the ring space read so far back to the writer, which leaves more room for a
    // large block. It also ends the life of pointers taken from the stream earlier, so a caller
    // that still needs one must not ask for the release.
    if (releaseFirst || bytes > kInlineReleaseBytes)
        stream.EndRead();
    // Blocks are padded to 4 bytes in the stream: 5 bytes take 8, and 8 take 8. Reading the
    // unpadded size would leave the next read inside the padding.
    return stream.GetReadDataPointer((uint32_t(bytes) + 3u) & ~3u);
}

// Gets a data block in one of three ways: by a pointer in the stream, through m_Scratch for a
// large block, or in place. The client has to have chosen the same way when it wrote the block.
// The result holds until the next EndRead or ReleaseScratch, so the device call comes before both.
const void* GfxDeviceWorker::ReadDataBlock(ThreadedStreamBuffer& stream, bool asPointer, uint32_t size)
{
    if (asPointer)
    {
        const void* data = gfxstream::ReadValue<const void*>(stream);
        // Here the stream held only the pointer and the bytes lie elsewhere, so the read can be
        // released at once. The size argument plays no part in this case.
        stream.EndRead();
        return data;
    }
    // A block above the payload limit comes in pieces and is put together in m_Scratch. Inside a
    // display list this does not apply: the list's stream already has the whole block in memory,
    // so it is read in place at any size.
    if (size > stream.GetInlinePayloadLimit() && m_PlaybackDepth == 0)
    {
        m_Scratch.resize(size);
        stream.ReadStreamingData(m_Scratch.data(), size, gfxstream::kDataAlignment, gfxstream::kDataChunkSize);
        return m_Scratch.data();
    }
    // Released before the pointer is taken, not after, because a release would give up the very
    // bytes that are returned. The size is rounded up to 4 as in TakeInline, so 10 bytes take 12.
    stream.EndRead();
    return stream.GetReadDataPointer((size + 3) & ~3u);
}

void GfxDeviceWorker::ReleaseScratch()
{
    // Gives the memory back and does not just empty the array, so one large upload does not keep
    // its size allocated for the rest of the run.
    m_Scratch.clear_dealloc();
}

// --- Commands of the frame
// ---------------------------------------------------------------------------------------------

void GfxDeviceWorker::HandleQuit(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    // Set before the answer is sent: once it is answered the client goes on to tear things down,
    // and Run has to see the flag right after this handler and leave the ring alone.
    worker.m_Quit = true;
    worker.SignalReply();
}

// Waits until the other thread has handed the device over, then makes this thread its owner again.
// The wait has to come first, since an API context cannot be made current here while it is current
// on another thread.
void GfxDeviceWorker::TakeDeviceBack()
{
    m_OwnershipBack.Wait();
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    m_OwnsDevice = true;
}

// The client's ReleaseThreadOwnership: the render thread takes the device
// back, unless a command written meanwhile already did.
void GfxDeviceWorker::HandleReleaseThreadOwnership(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    if (!worker.m_OwnsDevice)
        worker.TakeDeviceBack();
    // Sent on both paths, so there is one reply for one command even when an upload written in
    // between has already brought the device back.
    worker.SignalReply();
}

// The client's AcquireThreadOwnership: the render thread gives the device up.
void GfxDeviceWorker::HandleAcquireThreadOwnership(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    // The release comes before the reply, so the context is free by the time the client wakes and
    // takes it. The cleared flag makes RunCommand fetch the device back before it runs a further
    // command, other than the hand-back itself and quit.
    worker.m_RealDevice->ReleaseThreadOwnership();
    worker.m_OwnsDevice = false;
    worker.SignalReply();
}

void GfxDeviceWorker::HandleDrawNullGeometry(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The type list is the layout of the payload: it has to follow what the client writes in order
    // and width. Nothing in the stream marks the values, so a mismatch shows only as bad arguments
    // here or as an unknown id at the next command.
    const auto [topology, vertexCount, instanceCount] = gfxstream::ReadValues<uint32_t, uint32_t, uint32_t>(stream);
    worker.m_RealDevice->DrawNullGeometry(static_cast<GfxPrimitiveType>(topology), static_cast<int>(vertexCount),
                                          static_cast<int>(instanceCount));
}

// --- Geometry jobs, dynamic batching and deferred releases
// ------------------------------------------------------------

void GfxDeviceWorker::HandleEndAllGeometryJobs(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The handles stay with the client; the render thread ends the slots.
    worker.m_RealDevice->EndAllGeometryJobSlots();
    stream.EndRead();
}

void GfxDeviceWorker::HandleEndGeometryJob(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The client sends its whole handle. The mask keeps the index bits, which pick the slot on the
    // real device.
    const uint32_t index = gfxstream::ReadValue<uint32_t>(stream);
    worker.m_RealDevice->EndGeometryJobSlot(index & HandleAllocator::kIndexMask);
}

void GfxDeviceWorker::HandleDynamicBatchMesh(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const DynamicBatchMeshCommand payload = gfxstream::ReadValue<DynamicBatchMeshCommand>(stream);
    worker.m_RealDevice->DynamicBatchMesh(payload.matrix, payload.vertices, payload.firstVertex, payload.vertexCount,
                                          payload.indices, payload.indexCount, payload.valueA, payload.valueB);
    stream.EndRead();
}

void GfxDeviceWorker::HandleEndDynamicBatch(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t transformType = gfxstream::ReadValue<uint32_t>(stream);
    worker.m_RealDevice->EndDynamicBatch(static_cast<int>(transformType));
    stream.EndRead();
}

void GfxDeviceWorker::HandleAddBatchingStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->AddBatchingStats();
}

// Shared data is released by a command and not by the client directly, so commands written
// earlier, which may still use the data, have run by then. The same holds for the shared block and
// the shared object below.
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
    stream.EndRead();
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
    // Starts the count of blocked time afresh, so that HandleEndFrameStats gets only the waits
    // that fall between the two commands.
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
    // m_StatsCopy is meant for other threads. The lock keeps a reader from seeing it half written,
    // while the device's own statistics are not handed out.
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
    // The label is read in full before it is judged, so even a bad one leaves the stream at the
    // next value. A length of 5, for \"name\" and its NUL, takes 8 bytes.
    const char* name = static_cast<const char*>(stream.GetReadDataPointer((length + 3u) & ~3u));
    // The length is tested before it is used, because for 0 the index length - 1 would wrap to the
    // largest uint32_t.
    return name != nullptr && length != 0 && name[length - 1] == '\0' ? name : nullptr;
}
} // namespace

void GfxDeviceWorker::HandleSetTextureName(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [texture, length] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    const char* name = ReadLabel(stream, length);
    if (name != nullptr)
        worker.m_RealDevice->SetTextureName(TextureID(texture), name);
    // Comes after the device call, since the name lies in the stream and not in memory of its own.
    // It is reached for an unusable label too.
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetGpuProgramName(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GpuProgram* program = gfxstream::ReadValue<GpuProgram*>(stream);
    const uint32_t length = gfxstream::ReadValue<uint32_t>(stream);
    // Read only to step over it: this word lies between the length and the name, and ReadLabel has
    // to start at the name.
    gfxstream::ReadValue<uint32_t>(stream);
    const char* name = ReadLabel(stream, length);
    if (name != nullptr)
        worker.m_RealDevice->SetGpuProgramName(program, name);
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetGlobalDepthBias(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [bias, slopeBias] = gfxstream::ReadValues<float, float>(stream);
    // The release may come before the device call here because both values have been copied into
    // locals. Handlers that pass a pointer into the stream have to keep the other order. The
    // immediate-mode handlers below work the same way.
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
    // The command has no payload, as the request itself waits in the queue. The call serves all
    // that is queued, so it may find nothing left to do if the stream's wait callback came first.
    worker.ServeGpuProgramRequests();
}

// --- Render state and state objects ----------------------------------------------------------------------------------

namespace
{
// A state object whose real object the device could not make is not set:
// null would leave the device's state as it was without saying so.
template <class ClientState> bool ResolveState(const ClientState* state, const char* report)
{
    // A null state counts as resolved, and RealStateOf then passes null on to the device. Only a
    // client object that has no real object behind it is refused.
    if (state == nullptr || state->real != nullptr)
        return true;
    // Reported once, since a state that could not be created is likely to be set again in each
    // frame and would fill the log.
    ReportLogEntryOnce(report, kLogModeError, 0);
    return false;
}

template <class ClientState> auto RealStateOf(const ClientState* state)
{
    return state != nullptr ? state->real : nullptr;
}

// The real object of a create command's client object, made from the
// description the object begins with.
template <class ClientState, class Real, class Desc>
void CreateRealState(ThreadedStreamBuffer& stream, GfxDevice& real, Real* (GfxDevice::*create)(const Desc&))
{
    // The client's object is filled in here, on the thread that runs the command. Commands that
    // set the state come later in the same stream, so they find real already written.
    if (ClientState* state = gfxstream::ReadValue<ClientState*>(stream))
        state->real = (real.*create)(state->sourceState);
    stream.EndRead();
}

// Only the client type is named by callers; the real type follows from the member function passed
// in. If the state is refused, the device keeps the state it had, and the pointer has been read
// either way.
template <class ClientState, class Real>
void SetRealState(ThreadedStreamBuffer& stream, GfxDevice& real, void (GfxDevice::*set)(const Real*))
{
    const ClientState* state = gfxstream::ReadValue<const ClientState*>(stream);
    if (ResolveClientState(state))
        (real.*set)(RealStateOf(state));
}
} // namespace

// These four overloads differ in the kind of state they name in the log. They lie outside the
// unnamed namespace, so code beyond this file can apply the same test.
bool ResolveClientState(const ClientBlendState* state)
{
    return ResolveState(state, "GfxDevice: a blend state that the device could not create is not set");
}

bool ResolveClientState(const ClientDepthState* state)
{
    return ResolveState(state, "GfxDevice: a depth state that the device could not create is not set");
}

bool ResolveClientState(const ClientStencilState* state)
{
    return ResolveState(state, "GfxDevice: a stencil state that the device could not create is not set");
}

bool ResolveClientState(const ClientRasterState* state)
{
    return ResolveState(state, "GfxDevice: a raster state that the device could not create is not set");
}

void GfxDeviceWorker::HandleInvalidateState(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->InvalidateState();
}

void GfxDeviceWorker::HandleSetMaxBufferedFrames(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->SetMaxBufferedFrames(gfxstream::ReadValue<int32_t>(stream));
}

void GfxDeviceWorker::HandleClear(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [flags, r, g, b, a, depth, stencil] =
        gfxstream::ReadValues<uint32_t, float, float, float, float, float, int32_t>(stream);
    worker.m_RealDevice->Clear(flags, ColorRGBAf(r, g, b, a), depth, stencil);
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetUserBackfaceMode(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // Booleans of this kind travel as a full 32-bit word, and a value other than 0 counts as true.
    // HandleSetInvertWinding reads a single byte instead, so the width has to be looked up for
    // each command.
    worker.m_RealDevice->SetUserBackfaceMode(gfxstream::ReadValue<uint32_t>(stream) != 0);
}

void GfxDeviceWorker::HandleSetForceCullMode(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->SetForceCullMode(gfxstream::ReadValue<int32_t>(stream));
}

void GfxDeviceWorker::HandleSetInvertProjectionMatrix(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->SetInvertProjectionMatrix(gfxstream::ReadValue<uint32_t>(stream) != 0);
}

void GfxDeviceWorker::HandleBlendBarrier(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->BlendBarrier();
}

void GfxDeviceWorker::HandleCreateBlendState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    CreateRealState<ClientBlendState>(stream, *worker.m_RealDevice, &GfxDevice::CreateBlendState);
}

void GfxDeviceWorker::HandleCreateDepthState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    CreateRealState<ClientDepthState>(stream, *worker.m_RealDevice, &GfxDevice::CreateDepthState);
}

void GfxDeviceWorker::HandleCreateStencilState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    CreateRealState<ClientStencilState>(stream, *worker.m_RealDevice, &GfxDevice::CreateStencilState);
}

void GfxDeviceWorker::HandleCreateRasterState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    CreateRealState<ClientRasterState>(stream, *worker.m_RealDevice, &GfxDevice::CreateRasterState);
}

void GfxDeviceWorker::HandleSetBlendState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    SetRealState<ClientBlendState>(stream, *worker.m_RealDevice, &GfxDevice::SetBlendState);
}

void GfxDeviceWorker::HandleSetDepthState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    SetRealState<ClientDepthState>(stream, *worker.m_RealDevice, &GfxDevice::SetDepthState);
}

void GfxDeviceWorker::HandleSetStencilState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const ClientStencilState* state = gfxstream::ReadValue<const ClientStencilState*>(stream);
    // Read before the state is checked. If it were read inside the if, a refused state would leave
    // the reference in the stream, to be taken for the next command id.
    const int32_t reference = gfxstream::ReadValue<int32_t>(stream);
    if (ResolveClientState(state))
        worker.m_RealDevice->SetStencilState(RealStateOf(state), reference);
}

void GfxDeviceWorker::HandleSetRasterState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    SetRealState<ClientRasterState>(stream, *worker.m_RealDevice, &GfxDevice::SetRasterState);
}

void GfxDeviceWorker::HandleSetSRGBWrite(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->SetSRGBWrite(gfxstream::ReadValue<uint32_t>(stream) != 0);
}

void GfxDeviceWorker::HandleSetWireframe(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->SetWireframe(gfxstream::ReadValue<uint32_t>(stream) != 0);
}

// --- Matrices, viewport and scissor: the real device copies what it keeps from the stream ----------------------------

void GfxDeviceWorker::HandleSetWorldMatrix(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The matrix is used where it lies in the stream, so the reference holds only for the length
    // of the call. If the stream cannot supply the 64 bytes, the device keeps its matrix.
    if (const void* matrix = stream.GetReadDataPointer(sizeof(Matrix4x4f)))
        worker.m_RealDevice->SetWorldMatrix(*static_cast<const Matrix4x4f*>(matrix));
}

void GfxDeviceWorker::HandleSetViewMatrix(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    if (const void* matrix = stream.GetReadDataPointer(sizeof(Matrix4x4f)))
        worker.m_RealDevice->SetViewMatrix(*static_cast<const Matrix4x4f*>(matrix));
}

void GfxDeviceWorker::HandleSetProjectionMatrix(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    if (const void* matrix = stream.GetReadDataPointer(sizeof(Matrix4x4f)))
        worker.m_RealDevice->SetProjectionMatrix(*static_cast<const Matrix4x4f*>(matrix));
}

void GfxDeviceWorker::HandleUpdateViewProjectionMatrix(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->UpdateViewProjectionMatrix();
}

void GfxDeviceWorker::HandleSetInvertWinding(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->SetInvertWinding(gfxstream::ReadValue<uint8_t>(stream) != 0);
}

void GfxDeviceWorker::HandleSetViewport(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    if (const void* rect = stream.GetReadDataPointer(sizeof(RectInt)))
        worker.m_RealDevice->SetViewport(*static_cast<const RectInt*>(rect));
}

void GfxDeviceWorker::HandleSetScissorRect(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    if (const void* rect = stream.GetReadDataPointer(sizeof(RectInt)))
        worker.m_RealDevice->SetScissorRect(*static_cast<const RectInt*>(rect));
}

void GfxDeviceWorker::HandleDisableScissor(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->DisableScissor();
}

// --- Texture bindings, shader properties and GPU programs ------------------------------------------------------------

void GfxDeviceWorker::HandleSetTextures(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [stage, count] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    // The count is widened before the multiplication, so the product cannot wrap in 32 bits and
    // TakeInline sees the true size. For a count of 0 nothing is read, and the device gets a null
    // list of length 0.
    const void* bindings = worker.TakeInline(stream, uint64_t(count) * sizeof(GfxTextureBinding));
    worker.m_RealDevice->SetTextures(int(stage), int(count), static_cast<const GfxTextureBinding*>(bindings));
}

void GfxDeviceWorker::HandleSetStagePointerTable(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [stage, count] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    const void* table = worker.TakeInline(stream, uint64_t(count) * sizeof(void*));
    // The pointers lie at 4-byte positions: copied before the device reads them.
    worker.m_PointerScratch.resize(table != nullptr ? count : 0);
    if (table != nullptr)
        memcpy(worker.m_PointerScratch.data(), table, size_t(count) * sizeof(void*));
    // The count passed is that of the copy, not the one read from the stream. A table that could
    // not be read therefore reaches the device as an empty one and not as a count with no pointers
    // behind it.
    worker.m_RealDevice->SetStagePointerTable(int(stage), int(worker.m_PointerScratch.size()),
                                              worker.m_PointerScratch.data());
}

void GfxDeviceWorker::HandleSetTextureParams(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const int32_t texture = gfxstream::ReadValue<int32_t>(stream);
    const GfxSamplerSettings settings = gfxstream::ReadValue<GfxSamplerSettings>(stream);
    worker.m_RealDevice->SetTextureParams(TextureID(uint32_t(texture)), settings);
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetShaderPropertiesCopied(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint64_t size = gfxstream::ReadValue<uint64_t>(stream);
    // The release is asked for because nothing read so far is still needed: size is a local copy.
    // No release follows the device call, so the block stays in place while the sheet refers to
    // it.
    const uint8_t* block = static_cast<const uint8_t*>(worker.TakeInline(stream, size, true));
    if (block == nullptr)
        return;
    // The sheet refers to the bytes in the stream; it frees nothing of them.
    ShaderPropertySheet sheet(kMemTempAlloc);
    // A block the sheet cannot parse sets nothing, and the device keeps the properties it had. The
    // stream is at the next command either way, as the whole block was taken above.
    if (sheet.ReadFromStream(block, size_t(size)))
        worker.m_RealDevice->SetShaderPropertiesCopied(sheet);
}

void GfxDeviceWorker::HandleSetShaderPropertiesShared(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ShaderPropertySheet* sheet = gfxstream::ReadValue<ShaderPropertySheet*>(stream);
    if (sheet == nullptr)
        return;
    worker.m_RealDevice->SetShaderPropertiesShared(*sheet);
    // The client's reference: the last one destroys the sheet here.
    sheet->Release();
}

void GfxDeviceWorker::HandleSetShaders(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::ShaderStages stages = gfxstream::ReadValue<gfxcmd::ShaderStages>(stream);
    // Stages without a program keep a null entry, as do stages whose block of values is empty.
    const uint8_t* values[kShaderStageCount] = {};
    bool released = false;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        // A stage without a program has no size word in the stream either. Reading one for it
        // would take the size of the next stage and shift all that follows.
        if (stages.programs[stage] == nullptr)
            continue;
        const uint32_t size = gfxstream::ReadValue<uint32_t>(stream);
        // Released once, before the first block: later blocks must not free earlier ones.
        values[stage] = static_cast<const uint8_t*>(worker.TakeInline(stream, size, !released && size != 0));
        released = released || size != 0;
    }
    // Only a threadable device can take programs with their parameters prepared elsewhere. The
    // values have been read by now, so for another device the draw state is left unset but the
    // stream stays in step.
    if (GfxThreadableDevice* threadable = AsThreadableDevice(worker.m_RealDevice))
        threadable->SetShaders(stages.programs, stages.parameters, values);
    else
        ReportLogEntryOnce("GfxDeviceWorker: the device cannot bind programs prepared on another thread", kLogModeError,
                           0);
    worker.m_RealDevice->ClearMatrixChangeFlags();
}

void GfxDeviceWorker::HandleDestroySubProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->DestroySubProgram(gfxstream::ReadValue<Tintwork::SubProgram*>(stream));
}

void GfxDeviceWorker::HandleSetConstantBufferData(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::ConstantBufferData header = gfxstream::ReadValue<gfxcmd::ConstantBufferData>(stream);
    const void* data = header.hasData != 0 ? worker.TakeInline(stream, header.size, true) : nullptr;
    // Null data is passed on in two cases: the client sent none, or the size is 0. If the client
    // announced data and it could not be read, the call is left out, so that the failure is not
    // mistaken for a buffer without data.
    if (header.hasData == 0 || data != nullptr || header.size == 0)
        worker.m_RealDevice->SetConstantBufferData(header.id, size_t(header.size), data);
    stream.EndRead();
}

void GfxDeviceWorker::HandleDestroyGpuProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->DestroyGpuProgram(gfxstream::ReadValue<GpuProgram*>(stream));
}

// --- Buffers and draws -----------------------------------------------------------------------------------------------

namespace
{
// The draw's streams with the real buffers; false (reported) for a count a
// draw cannot have.
bool ReadStreams(ThreadedStreamBuffer& stream, int32_t count, GfxVertexStream (&out)[kMaxVertexStreams])
{
    // Checked before the loop, because the count comes from the stream and out has room for
    // kMaxVertexStreams entries only.
    if (count < 0 || count > kMaxVertexStreams)
        CORVA_REPORT_RETURN(false, kLogModeError, "GfxDeviceWorker: a draw with %d vertex streams", count);
    for (int32_t i = 0; i < count; ++i)
    {
        const GfxVertexStream read = gfxstream::ReadValue<GfxVertexStream>(stream);
        // Stride is kept and the client's buffer is replaced by the real one behind it. The third
        // field is set to 0 and not copied from the stream.
        out[i] = GfxVertexStream{RealBufferOf(read.buffer), read.stride, 0};
    }
    return true;
}
} // namespace

void GfxDeviceWorker::HandleCreateVertexBuffer(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ThreadedBuffer* buffer = gfxstream::ReadValue<ThreadedBuffer*>(stream);
    const bool hasData = gfxstream::ReadValue<uint8_t>(stream) != 0;
    const uint32_t flags = gfxstream::ReadValue<uint32_t>(stream);
    if (buffer == nullptr)
        return;
    // Bit 0 of the flags says that the stream holds a pointer to the data and not the data. The
    // size is not in the payload; it comes from the description in the client's record, so that
    // must be filled in before the command is written.
    const void* data =
        hasData ? worker.ReadDataBlock(stream, (flags & 1) != 0, uint32_t(buffer->GetDesc().size)) : nullptr;
    // Stored in the client's record, where RealBufferOf finds it for later commands. The client
    // can put the record into draws right away without waiting, because those are read after this
    // command.
    buffer->realBuffer = worker.m_RealDevice->CreateVertexBuffer(buffer->GetDesc(), data, flags);
    worker.ReleaseScratch();
}

void GfxDeviceWorker::HandleDeleteBuffer(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ThreadedBuffer* buffer = gfxstream::ReadValue<ThreadedBuffer*>(stream);
    if (buffer == nullptr)
        return;
    // The real buffer goes first and the record after it, since the record holds the only pointer
    // used here to reach it. Doing both in stream order keeps the record alive for commands
    // written before this one.
    worker.m_RealDevice->DeleteBuffer(buffer->realBuffer);
    CORVA_DELETE(buffer, kMemGfxThread);
}

void GfxDeviceWorker::HandleUpdateBuffer(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::UpdateBuffer header = gfxstream::ReadValue<gfxcmd::UpdateBuffer>(stream);
    if (header.buffer == nullptr)
        return;
    // As for creation, bit 0 of the flags picks pointer or bytes and the record's description
    // gives the size. Without data the device is called with null.
    const void* data = header.hasData != 0 ? worker.ReadDataBlock(stream, (header.flags & 1) != 0,
                                                                  uint32_t(header.buffer->GetDesc().size))
                                           : nullptr;
    worker.m_RealDevice->UpdateBuffer(RealBufferOf(header.buffer), data, header.flags);
    worker.ReleaseScratch();
}

void GfxDeviceWorker::HandleEndBufferWrite(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::EndBufferWrite header = gfxstream::ReadValue<gfxcmd::EndBufferWrite>(stream);
    // The bytes are read before the buffer or the range is checked, so a write that is turned down
    // still leaves the stream at the next command.
    const uint8_t* data = static_cast<const uint8_t*>(worker.ReadDataBlock(stream, false, uint32_t(header.count)));
    GfxBuffer* real = RealBufferOf(header.buffer);
    if (real != nullptr && data != nullptr)
    {
        const uint64_t size = real->GetDesc().size;
        // The range is tested by subtraction, because offset + count could wrap. With a size of
        // 100, an offset of 80 and a count of 30, 100 - 80 = 20 is less than 30 and the write is
        // refused. The first test keeps the subtraction from going below 0.
        if (size < header.offset || size < header.count || size - header.offset < header.count)
            ReportLogEntry("Illegal offset/size in BeginBufferWrite()", 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        else if (void* mapped =
                     worker.m_RealDevice->BeginBufferWrite(real, size_t(header.offset), size_t(header.count)))
        {
            // Copied only if the device gave a mapping; a null one skips both the copy and the
            // matching EndBufferWrite.
            memcpy(mapped, data, size_t(header.count));
            worker.m_RealDevice->EndBufferWrite(real, size_t(header.count));
        }
    }
    worker.ReleaseScratch();
}

void GfxDeviceWorker::HandleDrawBuffers(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::DrawBuffers header = gfxstream::ReadValue<gfxcmd::DrawBuffers>(stream);
    GfxVertexStream streams[kMaxVertexStreams];
    // The vertex streams follow the header directly and the draw ranges come after them, so the
    // ranges can be read only once the streams have been.
    if (!ReadStreams(stream, header.streamCount, streams) || header.rangeCount < 0)
        return;
    const void* ranges = worker.TakeInline(stream, uint64_t(header.rangeCount) * sizeof(DrawBuffersRange));
    GfxDevice& real = *worker.m_RealDevice;
    // The ranges still lie in the stream during the draw, so the release waits until the call has
    // returned. The declaration is resolved against the real device, as the client's own is of no
    // use to it.
    real.DrawBuffers(RealBufferOf(header.indexBuffer), streams, header.streamCount,
                     static_cast<const DrawBuffersRange*>(ranges), header.rangeCount,
                     ResolveRealDeclaration(header.declaration, real), header.channelMask);
    stream.EndRead();
}

void GfxDeviceWorker::HandleDrawBuffersIndirect(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::DrawBuffersIndirect header = gfxstream::ReadValue<gfxcmd::DrawBuffersIndirect>(stream);
    GfxVertexStream streams[kMaxVertexStreams];
    if (!ReadStreams(stream, header.streamCount, streams))
        return;
    GfxDevice& real = *worker.m_RealDevice;
    // No ranges follow in the stream here: the device takes the draw's arguments from
    // argumentsBuffer at argumentsOffset.
    real.DrawBuffersIndirect(RealBufferOf(header.indexBuffer), streams, header.streamCount,
                             ResolveRealDeclaration(header.declaration, real),
                             static_cast<GfxPrimitiveType>(header.topology), ComputeBufferID(header.argumentsBuffer),
                             header.argumentsOffset, header.channelMask);
    stream.EndRead();
}

// --- The dynamic VBO -------------------------------------------------------------------------------------------------

void GfxDeviceWorker::HandleDynamicVBOChunk(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const DynamicVBOChunkCommand payload = gfxstream::ReadValue<DynamicVBOChunkCommand>(stream);
    const uint32_t vertexBytes = payload.vertexCount * payload.stride;
    // Indices are 16 bits wide, so 6 of them take 12 bytes. The size has to equal what the client
    // streamed, as the same number is used to skip the bytes when no chunk was taken.
    const uint32_t indexBytes = payload.indexCount * 2;
    GfxDevice& real = *worker.m_RealDevice;
    DynamicVBO* vbo = real.IsValidState() ? real.GetDynamicVBO() : nullptr;
    // Starts as the client's handle and is passed to GetChunk, which supplies the memory the bytes
    // go to. The client's original stays in payload.handle and is needed again for RememberChunk.
    DynamicVBOChunkHandle chunk = payload.handle;
    const bool taken = vbo != nullptr && vbo->GetChunk(payload.stride, payload.vertexCount, payload.indexCount,
                                                       static_cast<GfxPrimitiveType>(payload.topology), chunk);
    // Without a chunk the same bytes are read and dropped, so that the next
    // command is read where it starts.
    stream.ReadStreamingData(taken ? chunk.vertexPtr : nullptr, vertexBytes, gfxstream::kDataAlignment,
                             gfxstream::kDataChunkSize);
    // A chunk without indices has no index block in the stream, so there is nothing to read or
    // skip.
    if (payload.indexCount != 0)
        stream.ReadStreamingData(taken ? chunk.indexPtr : nullptr, indexBytes, gfxstream::kDataAlignment,
                                 gfxstream::kDataChunkSize);
    if (taken)
    {
        // Closes the chunk with the counts that were filled, then ties the client's handle to it.
        // HandleDynamicVBODraw depends on that entry, so the chunk command has to come before the
        // draws that use it.
        vbo->ReleaseChunk(chunk, payload.vertexCount, payload.indexCount);
        worker.RememberChunk(payload.handle, chunk);
    }
    stream.EndRead();
}

void GfxDeviceWorker::HandleDynamicVBODraw(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const DynamicVBODrawCommand payload = gfxstream::ReadValue<DynamicVBODrawCommand>(stream);
    // Read before the device is asked for its state. If the draw is then left out, the ranges have
    // been consumed all the same.
    const void* ranges = worker.TakeInline(stream, uint64_t(payload.rangeCount) * sizeof(DynamicVBORange));
    GfxDevice& real = *worker.m_RealDevice;
    if (real.IsValidState())
        if (DynamicVBO* vbo = real.GetDynamicVBO())
            vbo->DrawChunk(worker.TranslateChunk(payload.handle), payload.requestedChannels, payload.availableChannels,
                           ResolveRealDeclaration(payload.declaration, real),
                           static_cast<const DynamicVBORange*>(ranges), int(payload.rangeCount));
    stream.EndRead();
}

// --- Geometry jobs, dynamic batching and GPU skinning ----------------------------------------------------------------

void GfxDeviceWorker::HandleScheduleGeometryJobs(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const GeometryJobFunc function = gfxstream::ReadValue<GeometryJobFunc>(stream);
    const int32_t count = gfxstream::ReadValue<int32_t>(stream);
    // A function pointer and a 4-byte count come before this, 12 bytes on a 64-bit platform. The
    // writer aligned its position here, and the reader has to skip the same padding to find the
    // first item.
    gfxstream::AlignRead(stream);
    // A negative count is treated as 0. Converted to uint64_t as it is, it would become an
    // enormous size.
    const void* items = worker.TakeInline(stream, uint64_t(std::max(count, 0)) * sizeof(GeometryJobInstruction));
    // The instructions still name client buffers. RealBufferOf is handed over so that the device
    // can translate them itself, which saves a rewritten copy of the list here.
    worker.m_RealDevice->ScheduleGeometryJobsOfBuffers(function, static_cast<const GeometryJobInstruction*>(items),
                                                       count, &RealBufferOf);
    stream.EndRead();
}

void GfxDeviceWorker::HandleScheduleDynamicGeometryJobs(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    typedef void (*EndFunction)(const JobWaitHandle& fence);
    const JobForEachFunc fill = gfxstream::ReadValue<JobForEachFunc>(stream);
    const JobFunc combine = gfxstream::ReadValue<JobFunc>(stream);
    const EndFunction end = gfxstream::ReadValue<EndFunction>(stream);
    const int32_t count = gfxstream::ReadValue<int32_t>(stream);
    DynamicGeometryJobItem* items = gfxstream::ReadValue<DynamicGeometryJobItem*>(stream);
    const uint32_t topology = gfxstream::ReadValue<uint32_t>(stream);
    const DynamicVBOChunkHandle client = gfxstream::ReadValue<DynamicVBOChunkHandle>(stream);
    // The device replaces this copy with the chunk it really took, while client keeps the handle
    // known on the other side. RememberChunk needs both, and later draws find the chunk through
    // it.
    DynamicVBOChunkHandle chunk = client;
    worker.m_RealDevice->ScheduleDynamicGeometryJobs(fill, combine, end, items, count,
                                                     static_cast<GfxPrimitiveType>(topology), &chunk);
    worker.RememberChunk(client, chunk);
    stream.EndRead();
}

void GfxDeviceWorker::HandleBeginDynamicBatch(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::BeginDynamicBatch payload = gfxstream::ReadValue<gfxcmd::BeginDynamicBatch>(stream);
    GfxDevice& real = *worker.m_RealDevice;
    real.BeginDynamicBatch(payload.drawChannels, payload.transformChannels, payload.stride,
                           ResolveRealDeclaration(payload.declaration, real), size_t(payload.maxVertices),
                           size_t(payload.maxIndices), static_cast<GfxPrimitiveType>(payload.topology));
}

void GfxDeviceWorker::HandleCreateGPUSkinPoseBuffer(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // Only the record exists when the client sends this. The real buffer is put into it here, and
    // RealPoseBufferOf reads it back for updates and skinning.
    if (ThreadedGPUSkinPoseBuffer* pose = gfxstream::ReadValue<ThreadedGPUSkinPoseBuffer*>(stream))
        pose->realPoseBuffer = worker.m_RealDevice->CreateGPUSkinPoseBuffer();
}

void GfxDeviceWorker::HandleDeleteGPUSkinPoseBuffer(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ThreadedGPUSkinPoseBuffer* pose = gfxstream::ReadValue<ThreadedGPUSkinPoseBuffer*>(stream);
    if (pose == nullptr)
        return;
    // The record is deleted even when it never got a real buffer, so only the device call depends
    // on the test.
    if (pose->realPoseBuffer != nullptr)
        worker.m_RealDevice->DeleteGPUSkinPoseBuffer(pose->realPoseBuffer);
    CORVA_DELETE(pose, kMemGfxThread);
}

void GfxDeviceWorker::HandleUpdateGPUSkinPoseBuffer(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GPUSkinPoseBuffer* pose = gfxstream::ReadValue<GPUSkinPoseBuffer*>(stream);
    const GPUSkinBoneMatrices* bones = gfxstream::ReadValue<const GPUSkinBoneMatrices*>(stream);
    // The matrices are passed by address and not through the stream, so they have to stay valid
    // until this command has run. A null address leaves the pose as it was.
    if (bones != nullptr)
        worker.m_RealDevice->UpdateGPUSkinPoseBuffer(RealPoseBufferOf(pose), *bones);
}

void GfxDeviceWorker::HandleSkinOnGPU(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::SkinOnGPU payload = gfxstream::ReadValue<gfxcmd::SkinOnGPU>(stream);
    const GfxVertexStream source{RealBufferOf(payload.sourceStream.buffer), payload.sourceStream.stride, 0};
    worker.m_RealDevice->SkinOnGPU(source, RealBufferOf(payload.sourceBuffer), RealPoseBufferOf(payload.poseBuffer),
                                   RealBufferOf(payload.destinationBuffer), payload.valueA, payload.valueB,
                                   payload.valueC, payload.flag != 0);
    stream.EndRead();
}

// --- Render surfaces and render targets ----------------------------------------------------------------------------

namespace
{
// The public part of the client's record over the real record's base part,
// just before the real device reads it.
RenderSurface* CopyPublicPart(ClientRenderSurface* record)
{
    // Null either for a null record or for one whose real surface was never made.
    // CreateRealSurface has to tell these two apart, so it tests the record as well.
    RenderSurface* real = record != nullptr ? record->GetRealSurface() : nullptr;
    // Only the base part is copied, sizeof(RenderSurface) bytes. What the device keeps in its own
    // record behind that part stays as it is.
    if (real != nullptr)
        std::memcpy(static_cast<void*>(real), static_cast<const RenderSurface*>(record), sizeof(RenderSurface));
    return real;
}

// Shared by colour and depth surfaces, which differ only in the member function passed in. The
// client did not wait for the outcome, so a failure can be shown only through a flag in its
// record.
void CreateRealSurface(ThreadedStreamBuffer& stream, GfxDevice& device, bool (GfxDevice::*create)(RenderSurface*, int))
{
    ClientRenderSurface* record = gfxstream::ReadValue<ClientRenderSurface*>(stream);
    const int32_t format = gfxstream::ReadValue<int32_t>(stream);
    RenderSurface* real = CopyPublicPart(record);
    if (record != nullptr && (real == nullptr || !(device.*create)(real, format)))
    {
        // The main thread may be reading the flags meanwhile.
        if (real != nullptr)
            real->flags |= kSurfaceCreateFailed;
        // Set on the client's record whether the real surface is missing or the device refused to
        // create it. An atomic OR changes this one bit and leaves the others as they are; nothing
        // else is published with it, so relaxed order is enough.
        std::atomic_ref<uint32_t>(record->flags).fetch_or(kSurfaceCreateFailed, std::memory_order_relaxed);
    }
    stream.EndRead();
}

RenderSurface* ReadRealSurface(ThreadedStreamBuffer& stream)
{
    return RealSurfaceOf(gfxstream::ReadValue<RenderSurface*>(stream));
}
} // namespace

void GfxDeviceWorker::HandleAllocRenderSurface(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ClientRenderSurface* record = gfxstream::ReadValue<ClientRenderSurface*>(stream);
    const bool color = gfxstream::ReadValue<uint8_t>(stream) != 0;
    // The real surface goes into the client's record, which is what RealSurfaceOf looks up for
    // later commands. A create command for this surface has to come after this one, or it finds no
    // real surface and marks the record as failed.
    if (record != nullptr)
        record->SetRealSurface(worker.m_RealDevice->AllocRenderSurface(color));
    stream.EndRead();
}

void GfxDeviceWorker::HandleDeallocRenderSurface(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ClientRenderSurface* record = gfxstream::ReadValue<ClientRenderSurface*>(stream);
    if (record != nullptr)
    {
        // The real surface goes back to the device before the record that points to it is deleted.
        // The record ends here and not in the client, because earlier commands in the stream may
        // still name it.
        worker.m_RealDevice->DeallocRenderSurface(record->GetRealSurface());
        CORVA_DELETE(record, kMemGfxThread);
    }
    stream.EndRead();
}

void GfxDeviceWorker::HandleCreateColorSurfaceImpl(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    CreateRealSurface(stream, *worker.m_RealDevice, &GfxDevice::CreateColorSurfaceImpl);
}

void GfxDeviceWorker::HandleCreateDepthSurfaceImpl(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    CreateRealSurface(stream, *worker.m_RealDevice, &GfxDevice::CreateDepthSurfaceImpl);
}

void GfxDeviceWorker::HandleMarkColorSurfaceReleased(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // Read in a statement of its own. C++ does not fix the order in which arguments are evaluated,
    // so two reads inside one call could take the byte before the pointer.
    RenderSurface* real = ReadRealSurface(stream);
    worker.m_RealDevice->MarkColorSurfaceReleased(real, gfxstream::ReadValue<uint8_t>(stream));
    stream.EndRead();
}

void GfxDeviceWorker::HandleMarkDepthSurfaceReleased(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    RenderSurface* real = ReadRealSurface(stream);
    worker.m_RealDevice->MarkDepthSurfaceReleased(real, gfxstream::ReadValue<uint8_t>(stream));
    stream.EndRead();
}

void GfxDeviceWorker::HandleConfigureRenderSurfaceA(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    RenderSurface* real = ReadRealSurface(stream);
    const auto [a, b, c, x] = gfxstream::ReadValues<uint32_t, uint32_t, uint8_t, float>(stream);
    worker.m_RealDevice->ConfigureRenderSurfaceA(real, int(a), int(b), c != 0 ? 1 : 0, x);
    stream.EndRead();
}

void GfxDeviceWorker::HandleConfigureRenderSurfaceB(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    RenderSurface* real = ReadRealSurface(stream);
    const auto [a, b, c, d, x] = gfxstream::ReadValues<uint8_t, uint32_t, uint32_t, uint8_t, float>(stream);
    worker.m_RealDevice->ConfigureRenderSurfaceB(real, a != 0 ? 1 : 0, int(b), int(c), d != 0 ? 1 : 0, x);
    stream.EndRead();
}

void GfxDeviceWorker::HandleAliasRenderSurface(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ClientRenderSurface* record = gfxstream::ReadValue<ClientRenderSurface*>(stream);
    const int32_t source = gfxstream::ReadValue<int32_t>(stream);
    // The public fields are brought up to date first, since the client may have changed its record
    // after the real surface was made.
    RenderSurface* real = CopyPublicPart(record);
    worker.m_RealDevice->AliasRenderSurface(real, TextureID(uint32_t(source)));
    stream.EndRead();
}

void GfxDeviceWorker::HandleDestroyRenderSurfaceImpl(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->DestroyRenderSurfaceImpl(ReadRealSurface(stream));
    stream.EndRead();
}

void GfxDeviceWorker::HandleDiscardContents(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    RenderSurface* real = ReadRealSurface(stream);
    worker.m_RealDevice->DiscardContents(real);
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetRenderTargets(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const GfxRenderTargetSetup setup = gfxstream::ReadValue<GfxRenderTargetSetup>(stream);
    // The setup names client surfaces, so a translated one with the real surfaces is made for the
    // device.
    worker.m_RealDevice->SetRenderTargets(TranslateRenderTargets(setup, *worker.m_RealDevice));
    stream.EndRead();
}

void GfxDeviceWorker::HandleResolveColorSurface(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    RenderSurface* source = ReadRealSurface(stream);
    // Source first, destination second, each read in its own statement.
    // HandleCopyRenderSurfaceDesc below has them the other way round in the stream.
    RenderSurface* destination = ReadRealSurface(stream);
    worker.m_RealDevice->ResolveColorSurface(source, destination);
    stream.EndRead();
}

void GfxDeviceWorker::HandleResolveDepthIntoTexture(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::SurfacePair pair = gfxstream::ReadValue<gfxcmd::SurfacePair>(stream);
    worker.m_RealDevice->ResolveDepthIntoTexture(RealSurfaceOf(pair.first), RealSurfaceOf(pair.second));
    stream.EndRead();
}

void GfxDeviceWorker::HandleCopyRenderSurfaceDesc(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    RenderSurface* destination = ReadRealSurface(stream);
    RenderSurface* source = ReadRealSurface(stream);
    worker.m_RealDevice->CopyRenderSurfaceDesc(destination, source);
    stream.EndRead();
}

// --- Textures and surface records ------------------------------------------------------------------------------------

void GfxDeviceWorker::HandleSetBackBufferColorDepthSurface(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    RenderSurface* color = ReadRealSurface(stream);
    RenderSurface* depth = ReadRealSurface(stream);
    worker.m_RealDevice->SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceWorker::HandleSetRenderSurfaceUserFlags(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::SurfaceUserFlags payload = gfxstream::ReadValue<gfxcmd::SurfaceUserFlags>(stream);
    worker.m_RealDevice->SetRenderSurfaceUserFlags(RealSurfaceOf(payload.surface), int(payload.flags));
    stream.EndRead();
}

void GfxDeviceWorker::HandleGenerateMips(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->GenerateMips(ReadRealSurface(stream));
    stream.EndRead();
}

void GfxDeviceWorker::HandleRegisterNativeTexture(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::RegisterNativeTexture payload = gfxstream::ReadValue<gfxcmd::RegisterNativeTexture>(stream);
    worker.m_RealDevice->RegisterNativeTexture(TextureID(payload.texture), intptr_t(payload.nativeTexture),
                                               TextureDimension(payload.dimension));
}

void GfxDeviceWorker::HandleUnregisterNativeTexture(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->UnregisterNativeTexture(TextureID(gfxstream::ReadValue<uint32_t>(stream)));
}

const void* GfxDeviceWorker::ReadUploadBlock(ThreadedStreamBuffer& stream, uint32_t uploadFlags, uint64_t size)
{
    // Bit 0 means that the client passed the address of its pixels. This is decided before the
    // size is looked at, because the size does not matter for reading a pointer.
    if ((uploadFlags & 1) != 0)
        return ReadDataBlock(stream, true, 0);
    // An empty copy stands for null pixels.
    if (size == 0 || size > UINT32_MAX)
        return nullptr;
    // The size is known to fit 32 bits here, so the cast loses nothing.
    return ReadDataBlock(stream, false, uint32_t(size));
}

void GfxDeviceWorker::FinishUpload(ThreadedStreamBuffer& stream)
{
    // Called after the device has taken the pixels, which may lie in the stream or in m_Scratch;
    // this gives up both places.
    stream.EndRead();
    ReleaseScratch();
}

void GfxDeviceWorker::HandleUploadTexture2D(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [texture, dimension, size, width, height, format, mips, flags, extra] =
        gfxstream::ReadValues<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(
            stream);
    // The flags serve twice: bit 0 tells how to read the pixels, and the device gets the whole
    // word as well. The size is passed on unchanged even if no pixels could be read and data is
    // null.
    const uint8_t* data = static_cast<const uint8_t*>(worker.ReadUploadBlock(stream, flags, size));
    worker.m_RealDevice->UploadTexture2D(TextureID(texture), TextureDimension(dimension), data, int(size), int(width),
                                         int(height), int(format), int(mips), flags, int(extra));
    worker.FinishUpload(stream);
}

void GfxDeviceWorker::HandleUploadTextureSubData2D(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [texture, size, mip, x, y, width, height, format] =
        gfxstream::ReadValues<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(stream);
    // The command has no flags in its payload, so 0 is passed and the pixels are always taken from
    // the stream. A client must not send a pointer here.
    const uint8_t* data = static_cast<const uint8_t*>(worker.ReadUploadBlock(stream, 0, size));
    worker.m_RealDevice->UploadTextureSubData2D(TextureID(texture), data, int(size), int(mip), int(x), int(y),
                                                int(width), int(height), int(format));
    worker.FinishUpload(stream);
}

void GfxDeviceWorker::HandleUploadTextureCube(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [texture, size, faceSize, width, format, mips, flags] =
        gfxstream::ReadValues<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(stream);
    const uint8_t* data = static_cast<const uint8_t*>(worker.ReadUploadBlock(stream, flags, size));
    worker.m_RealDevice->UploadTextureCube(TextureID(texture), data, int(size), int(faceSize), int(width), int(format),
                                           int(mips), flags);
    worker.FinishUpload(stream);
}

void GfxDeviceWorker::HandleUploadTexture3D(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [texture, size, width, height, depth, format, mips, flags] =
        gfxstream::ReadValues<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(stream);
    const uint8_t* data = static_cast<const uint8_t*>(worker.ReadUploadBlock(stream, flags, size));
    worker.m_RealDevice->UploadTexture3D(TextureID(texture), data, int(size), int(width), int(height), int(depth),
                                         int(format), int(mips), flags);
    worker.FinishUpload(stream);
}

void GfxDeviceWorker::HandleUploadTexture2DArray(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::UploadTexture2DArray payload = gfxstream::ReadValue<gfxcmd::UploadTexture2DArray>(stream);
    const uint8_t* data = static_cast<const uint8_t*>(
        worker.ReadUploadBlock(stream, payload.uploadFlags, payload.elementSize * uint64_t(payload.elementCount)));
    worker.m_RealDevice->UploadTexture2DArray(TextureID(payload.texture), data, size_t(payload.elementSize),
                                              int(payload.width), int(payload.height), int(payload.elementCount),
                                              int(payload.format), int(payload.mipCount), payload.uploadFlags);
    worker.FinishUpload(stream);
}

void GfxDeviceWorker::HandleUploadTextureCubeArray(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::UploadTextureCubeArray payload = gfxstream::ReadValue<gfxcmd::UploadTextureCubeArray>(stream);
    const uint8_t* data = static_cast<const uint8_t*>(
        worker.ReadUploadBlock(stream, payload.uploadFlags, payload.faceDataSize * uint64_t(payload.cubeCount) * 6u));
    worker.m_RealDevice->UploadTextureCubeArray(TextureID(payload.texture), data, size_t(payload.faceDataSize),
                                                int(payload.width), int(payload.cubeCount), int(payload.format),
                                                int(payload.mipCount), payload.uploadFlags);
    worker.FinishUpload(stream);
}

void GfxDeviceWorker::HandleDeleteTexture(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->DeleteTexture(TextureID(gfxstream::ReadValue<uint32_t>(stream)));
    stream.EndRead();
}

void GfxDeviceWorker::HandleCreateSparseTexture(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::CreateSparseTexture payload = gfxstream::ReadValue<gfxcmd::CreateSparseTexture>(stream);
    const SparseTextureInfo info =
        worker.m_RealDevice->CreateSparseTexture(TextureID(payload.texture), int(payload.width), int(payload.height),
                                                 int(payload.format), int(payload.mipCount));
    // The result goes straight into memory of the waiting client, so it must be written before the
    // reply; after the reply that memory may be gone.
    if (payload.result != nullptr)
        *payload.result = info;
    stream.EndRead();
    worker.SignalReply();
}

void GfxDeviceWorker::HandleUploadSparseTextureTile(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [texture, tileX, tileY, mip, size, rowPitch] =
        gfxstream::ReadValues<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(stream);
    const uint8_t* data = static_cast<const uint8_t*>(worker.ReadUploadBlock(stream, 0, size));
    worker.m_RealDevice->UploadSparseTextureTile(TextureID(texture), int(tileX), int(tileY), int(mip), data, int(size),
                                                 int(rowPitch));
    worker.FinishUpload(stream);
}

void GfxDeviceWorker::HandleCopyTexture(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [source, destination] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    worker.m_RealDevice->CopyTexture(TextureID(source), TextureID(destination));
    stream.EndRead();
}

void GfxDeviceWorker::HandleCopyTextureElement(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [source, sourceElement, sourceMip, fourth, destination, destinationElement, destinationMip, eighth] =
        gfxstream::ReadValues<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(stream);
    worker.m_RealDevice->CopyTextureElement(TextureID(source), int(sourceElement), int(sourceMip), int(fourth),
                                            TextureID(destination), int(destinationElement), int(destinationMip),
                                            int(eighth));
    stream.EndRead();
}

void GfxDeviceWorker::HandleCopyTextureRegion(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The payload has fourteen words, read in two steps: eight for the source and the extent, then
    // six for the destination. The two statements must stay in this order.
    const auto [source, sourceElement, sourceMip, fourth, sourceX, sourceY, width, height] =
        gfxstream::ReadValues<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(stream);
    const auto [destination, destinationElement, destinationMip, destinationX, destinationY, fourteenth] =
        gfxstream::ReadValues<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(stream);
    worker.m_RealDevice->CopyTextureRegion(TextureID(source), int(sourceElement), int(sourceMip), int(fourth),
                                           int(sourceX), int(sourceY), int(width), int(height), TextureID(destination),
                                           int(destinationElement), int(destinationMip), int(destinationX),
                                           int(destinationY), int(fourteenth));
    stream.EndRead();
}

// --- Frames, present, fences and display lists ----------------------------------------------------------------------

void GfxDeviceWorker::HandleBeginFrame(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->BeginFrame();
}

void GfxDeviceWorker::HandleEndFrame(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->EndFrame();
}

void GfxDeviceWorker::HandlePresentFrame(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [signal, target, counter] = gfxstream::ReadValues<uint8_t, int32_t, uint32_t>(stream);
    // A target of -1 asks for the ordinary present; another value is handed to the device as the
    // target.
    if (target == -1)
        worker.m_RealDevice->PresentFrame();
    else
        worker.m_RealDevice->PresentFrameWithTarget(target);
    // The count first: a client woken by the signal reads it.
    worker.m_PresentedFrame.store(counter, std::memory_order_release);
    // Signalled only when the client asked for it, since each signal has to be matched by one
    // WaitForPresent. Unasked ones would pile up and let a later wait through too early.
    if ((signal & 1) != 0)
    {
        worker.m_Present.sent.fetch_add(1, std::memory_order_release);
        worker.m_Present.semaphore.Signal();
    }
    stream.EndRead();
}

void GfxDeviceWorker::HandleFlush(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->Flush();
    stream.EndRead();
}

void GfxDeviceWorker::HandleFinishRendering(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    // The reply follows the device call, so a client that waits for it knows that the device has
    // returned from finishing.
    worker.m_RealDevice->FinishRendering();
    worker.SignalReply();
}

void GfxDeviceWorker::HandleInsertCPUFence(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // Released before the fence is passed, so a client woken by the fence already has the ring
    // space of the commands before it back.
    stream.EndRead();
    // Only this thread moves the counter on, so the load needs no order. The store does: together
    // with the waiters' own registration it makes sure that a waiter either sees the new value or
    // is counted in the loop below.
    worker.m_FenceCounter.store(NextCPUFence(worker.m_FenceCounter.load(std::memory_order_relaxed)),
                                std::memory_order_seq_cst);
    // One signal for each thread waiting now; each looks again at the counter.
    for (uint32_t waiters = worker.m_FenceWaiters.load(std::memory_order_seq_cst); waiters > 0; --waiters)
        worker.m_FenceSemaphore.Signal();
}

void GfxDeviceWorker::HandleCallDisplayList(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // A call written to the ring itself brings a reference with it, which is used up by this one
    // playback. The list is only entered here; the loop in Run then reads its commands.
    ThreadedDisplayList* list = gfxstream::ReadValue<ThreadedDisplayList*>(stream);
    if (list == nullptr)
        return;
    // A call recorded into a list carries no reference: each replay takes one.
    if (worker.m_PlaybackDepth > 0)
        list->AddReference();
    // The patches are read even if the push below is refused, as they are part of this command. A
    // list without patches has size 0, for which TakeInline reads nothing and returns null.
    const uint32_t size = list->GetPatchBlocksSize();
    if (const uint8_t* blocks = static_cast<const uint8_t*>(worker.TakeInline(stream, size, true)))
        list->ApplyPatches(blocks);
    // A refused list is not played and its reference is given back here, whether it came with the
    // command or was added above. For an accepted one PopPlayback does it.
    if (!worker.PushPlayback(*list))
        list->Release();
}

void GfxDeviceWorker::HandleEndDisplayList(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    if (worker.m_PlaybackDepth <= 0)
        CORVA_REPORT_RETURN(, kLogModeError, "GfxDeviceWorker: the end of a display list outside any list");
    // The stream this handler was called with is the list's own and is taken down here, which is
    // why the parameter is left unused. The release below goes to the stream that is current
    // afterwards, the one the list was called from.
    worker.PopPlayback();
    worker.m_CurrentStream->EndRead();
}

// --- Readback, grab and the native context ----------------------------------------------------------------------

void GfxDeviceWorker::HandleCaptureScreenshot(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::CaptureScreenshot payload = gfxstream::ReadValue<gfxcmd::CaptureScreenshot>(stream);
    const bool captured = worker.m_RealDevice->CaptureScreenshot(int(payload.x), int(payload.y), int(payload.width),
                                                                 int(payload.height), payload.destination);
    // Written before SignalReply, because the client reads it after waking and its memory need not
    // live longer than that. A capture that failed is answered as well, with 0.
    if (payload.result != nullptr)
        *payload.result = captured ? 1 : 0;
    stream.EndRead();
    worker.SignalReply();
}

void GfxDeviceWorker::HandleReadbackImage(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::ReadbackImage payload = gfxstream::ReadValue<gfxcmd::ReadbackImage>(stream);
    // A null image counts as a failed readback. The client still gets its result and its reply, so
    // it is not left waiting.
    const bool read =
        payload.image != nullptr &&
        worker.m_RealDevice->ReadbackImage(*payload.image, int(payload.x), int(payload.y), int(payload.width),
                                           int(payload.height), int(payload.destinationX), int(payload.destinationY));
    if (payload.result != nullptr)
        *payload.result = read ? 1 : 0;
    worker.SignalReply();
}

void GfxDeviceWorker::HandleGrabIntoRenderTexture(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::GrabIntoRenderTexture payload = gfxstream::ReadValue<gfxcmd::GrabIntoRenderTexture>(stream);
    worker.m_RealDevice->GrabIntoRenderTexture(RealSurfaceOf(payload.color), RealSurfaceOf(payload.depth),
                                               int(payload.x), int(payload.y), int(payload.width), int(payload.height));
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetActiveContext(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    void* context = gfxstream::ReadValue<void*>(stream);
    ClientRenderSurface* color = gfxstream::ReadValue<ClientRenderSurface*>(stream);
    ClientRenderSurface* depth = gfxstream::ReadValue<ClientRenderSurface*>(stream);
    GfxDevice& real = *worker.m_RealDevice;
    real.SetActiveContext(context);
    // A new context has back buffers of its own, so the client's records are pointed at them after
    // the switch. The reply comes last, so the client goes on with records that are up to date.
    if (color != nullptr)
        color->SetRealSurface(real.GetBackBufferColorSurface());
    if (depth != nullptr)
        depth->SetRealSurface(real.GetBackBufferDepthSurface());
    worker.SignalReply();
}

// --- Debug labels of surfaces, buffers and compute programs ---------------------------------------------------------

namespace
{
// The fixed part of an object's label and the name after it.
const char* ReadNamedObject(ThreadedStreamBuffer& stream, const void*& object)
{
    const gfxcmd::NamedObject payload = gfxstream::ReadValue<gfxcmd::NamedObject>(stream);
    // Handed out even when the label turns out unusable. The pointer is untyped and names a client
    // object, so each caller casts it to its own kind and looks up the real object.
    object = payload.object;
    return ReadLabel(stream, payload.length);
}
} // namespace

void GfxDeviceWorker::HandleSetRenderSurfaceName(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const void* object = nullptr;
    if (const char* name = ReadNamedObject(stream, object))
        worker.m_RealDevice->SetRenderSurfaceName(RealSurfaceOf(static_cast<RenderSurface*>(const_cast<void*>(object))),
                                                  name);
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetBufferName(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const void* object = nullptr;
    if (const char* name = ReadNamedObject(stream, object))
        worker.m_RealDevice->SetBufferName(RealBufferOf(static_cast<GfxBuffer*>(const_cast<void*>(object))), name);
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetComputeProgramName(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const void* object = nullptr;
    if (const char* name = ReadNamedObject(stream, object))
        worker.m_RealDevice->SetComputeProgramName(
            RealComputeProgramOf(ComputeProgramHandle{const_cast<void*>(object)}), name);
    stream.EndRead();
}

// --- Native plug-in events and displays -----------------------------------------------------------------------------

void GfxDeviceWorker::HandleInsertCustomMarker(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->InsertCustomMarker(int(gfxstream::ReadValue<uint32_t>(stream)));
}

void GfxDeviceWorker::HandleInsertCustomMarkerCallback(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const RenderEventAndDataFunc callback = gfxstream::ReadValue<RenderEventAndDataFunc>(stream);
    // Steps over the padding the writer put after the callback, so that the block is read from
    // where it starts.
    gfxstream::AlignRead(stream);
    void* block = const_cast<void*>(stream.GetReadDataPointer(sizeof(CustomBlitBlock)));
    if (block == nullptr)
        return;
    // The copy in the stream is the plug-in's to read: its destination becomes the real surface.
    CustomBlitBlock copy;
    // The block is copied out, changed and copied back, so that no field is accessed through the
    // stream pointer and its alignment there does not matter.
    std::memcpy(&copy, block, sizeof(copy));
    copy.destination = RealSurfaceOf(copy.destination);
    std::memcpy(block, &copy, sizeof(copy));
    worker.m_RealDevice->InsertCustomMarkerCallback(callback, block);
}

void GfxDeviceWorker::HandleInsertCustomMarkerCallbackAndData(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const RenderEventAndDataFunc callback = gfxstream::ReadValue<RenderEventAndDataFunc>(stream);
    const uint32_t eventID = gfxstream::ReadValue<uint32_t>(stream);
    const uint64_t size = gfxstream::ReadValue<uint64_t>(stream);
    // The size decides what comes next in the stream: with 0 a pointer to data kept elsewhere,
    // otherwise that many bytes in place. The client therefore cannot send an empty block as such.
    void* data =
        size != 0 ? const_cast<void*>(worker.TakeInline(stream, size, true)) : gfxstream::ReadValue<void*>(stream);
    worker.m_RealDevice->InsertCustomMarkerCallbackAndData(callback, int(eventID), data, 0);
}

void GfxDeviceWorker::HandleInsertCustomBlitCallback(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const CustomBlitFunc callback = gfxstream::ReadValue<CustomBlitFunc>(stream);
    void* userData = gfxstream::ReadValue<void*>(stream);
    worker.m_RealDevice->InsertCustomBlitCallback(callback, userData);
}

void GfxDeviceWorker::HandleSetCurrentDisplay(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->SetCurrentDisplay(int(gfxstream::ReadValue<uint32_t>(stream)));
}

// --- Compute, random-write targets and procedural draws -------------------------------------------------------------

namespace
{
// The compute handlers put their lists into stack arrays of this length, so each count from the
// stream has to go through ComputeCountAccepted before a loop uses it.
constexpr uint32_t kWorkerMaxComputeListEntries = 16;

// Returns a reference, so the device works on the handle in the box itself and a change it makes
// is kept. For a null box the caller supplies an empty handle that lives as long as the call does.
ComputeProgramHandle& ProgramInBox(ComputeProgramHandle* box, ComputeProgramHandle& none)
{
    return box != nullptr ? *box : none;
}

ComputeConstantBufferHandle HandleInBox(const ComputeConstantBufferBox* box)
{
    return box != nullptr ? box->real : ComputeConstantBufferHandle();
}

// These 64-bit values lie at 4-byte positions in the stream. They are read as a pair of words and
// put together by memcpy, since a direct 8-byte read would need an alignment they do not have.
uint64_t ReadUnaligned64(ThreadedStreamBuffer& stream)
{
    const gfxcmd::Unaligned64 value = gfxstream::ReadValue<gfxcmd::Unaligned64>(stream);
    uint64_t out;
    std::memcpy(&out, value.words, sizeof(out));
    return out;
}

// A list count as the client sends it: more entries than the arrays hold
// would mean the stream is not read as it was written.
bool ComputeCountAccepted(uint32_t count)
{
    // 16 entries fill the arrays exactly and are accepted; 17 are refused. A handler then returns
    // before it touches its arrays or the device.
    if (count <= kWorkerMaxComputeListEntries)
        return true;
    CORVA_REPORT_RETURN(false, kLogModeError, "GfxDeviceWorker: a compute list of %u entries", count);
}
} // namespace

void GfxDeviceWorker::HandleSetComputeBufferData(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t buffer = gfxstream::ReadValue<uint32_t>(stream);
    const uint64_t size = gfxstream::ReadValue<uint64_t>(stream);
    const uint64_t offset = gfxstream::ReadValue<uint64_t>(stream);
    // The stream takes a 32-bit size, so the scratch is limited to that. The same limited size is
    // used for reading and for the device call, so the device is never told of more bytes than
    // were read.
    worker.m_Scratch.resize(size_t(std::min<uint64_t>(size, UINT32_MAX)));
    stream.ReadStreamingData(worker.m_Scratch.data(), uint32_t(worker.m_Scratch.size()), gfxstream::kDataAlignment,
                             gfxstream::kDataChunkSize);
    worker.m_RealDevice->SetComputeBufferData(ComputeBufferID(buffer), worker.m_Scratch.data(), worker.m_Scratch.size(),
                                              size_t(offset));
    worker.ReleaseScratch();
}

void GfxDeviceWorker::HandleGetComputeBufferData(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t buffer = gfxstream::ReadValue<uint32_t>(stream);
    const uint64_t size = gfxstream::ReadValue<uint64_t>(stream);
    const uint64_t offset = gfxstream::ReadValue<uint64_t>(stream);
    void* destination = gfxstream::ReadValue<void*>(stream);
    // The device writes straight into the client's memory, so the client has to keep it until the
    // reply below, which is sent only after the call has returned.
    worker.m_RealDevice->GetComputeBufferData(ComputeBufferID(buffer), destination, size_t(size), size_t(offset));
    stream.EndRead();
    worker.SignalReply();
}

void GfxDeviceWorker::HandleSetComputeBufferCounterValue(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [buffer, value] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    worker.m_RealDevice->SetComputeBufferCounterValue(ComputeBufferID(buffer), value);
}

void GfxDeviceWorker::HandleCopyComputeBufferCount(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [source, destination, offset] = gfxstream::ReadValues<uint32_t, uint32_t, uint32_t>(stream);
    worker.m_RealDevice->CopyComputeBufferCount(ComputeBufferID(source), ComputeBufferID(destination), offset);
}

void GfxDeviceWorker::HandleSetRandomWriteTargetTexture(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [index, texture] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    worker.m_RealDevice->SetRandomWriteTargetTexture(int(index), TextureID(texture));
}

void GfxDeviceWorker::HandleSetRandomWriteTargetBuffer(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [index, buffer] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    worker.m_RealDevice->SetRandomWriteTargetBuffer(int(index), ComputeBufferID(buffer));
}

void GfxDeviceWorker::HandleClearRandomWriteTargets(GfxDeviceWorker& worker, ThreadedStreamBuffer& /*stream*/)
{
    worker.m_RealDevice->ClearRandomWriteTargets();
}

void GfxDeviceWorker::HandleCreateComputeProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ComputeProgramHandle* box = gfxstream::ReadValue<ComputeProgramHandle*>(stream);
    const uint64_t size = gfxstream::ReadValue<uint64_t>(stream);
    worker.m_Scratch.resize(size_t(std::min<uint64_t>(size, UINT32_MAX)));
    stream.ReadStreamingData(worker.m_Scratch.data(), uint32_t(worker.m_Scratch.size()), gfxstream::kDataAlignment,
                             gfxstream::kDataChunkSize);
    const ComputeProgramHandle program =
        worker.m_RealDevice->CreateComputeProgram(worker.m_Scratch.data(), worker.m_Scratch.size());
    // The box is what the client uses as its program from the start; the real handle is filled in
    // here. Dispatches written after this command reach it through ProgramInBox.
    if (box != nullptr)
        *box = program;
    worker.ReleaseScratch();
}

void GfxDeviceWorker::HandleDestroyComputeProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ComputeProgramHandle* box = gfxstream::ReadValue<ComputeProgramHandle*>(stream);
    if (box == nullptr)
        return;
    // The program is destroyed before its box, as the handle is read from there. With the box
    // deleted, no later command may name it.
    worker.m_RealDevice->DestroyComputeProgram(*box);
    CORVA_DELETE(box, kMemGfxThread);
}

void GfxDeviceWorker::HandleResolveComputeProgramResources(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const gfxcmd::ResolveComputeProgramResources payload =
        gfxstream::ReadValue<gfxcmd::ResolveComputeProgramResources>(stream);
    // Stands in for a null box, so that the device gets an empty handle and not a reference to
    // nothing.
    ComputeProgramHandle none;
    worker.m_RealDevice->ResolveComputeProgramResources(
        ProgramInBox(payload.program, none), reinterpret_cast<void*>(uintptr_t(payload.first)),
        reinterpret_cast<void*>(uintptr_t(payload.second)), reinterpret_cast<void*>(uintptr_t(payload.third)),
        payload.flag != 0);
    worker.SignalReply();
}

void GfxDeviceWorker::HandleCreateComputeConstantBuffers(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t count = gfxstream::ReadValue<uint32_t>(stream);
    if (!ComputeCountAccepted(count))
        return;
    ComputeConstantBufferBox* boxes[kWorkerMaxComputeListEntries] = {};
    uint32_t sizes[kWorkerMaxComputeListEntries] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        boxes[i] = gfxstream::ReadValue<ComputeConstantBufferBox*>(stream);
        // The size comes from the client's box and not from the stream. A null box keeps its place
        // with size 0, so that handles[i] still belongs to boxes[i] after the call.
        sizes[i] = boxes[i] != nullptr ? boxes[i]->size : 0;
    }
    ComputeConstantBufferHandle handles[kWorkerMaxComputeListEntries] = {};
    worker.m_RealDevice->CreateComputeConstantBuffers(int(count), sizes, handles);
    for (uint32_t i = 0; i < count; ++i)
        if (boxes[i] != nullptr)
            boxes[i]->real = handles[i];
    stream.EndRead();
}

void GfxDeviceWorker::HandleDestroyComputeConstantBuffers(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t count = gfxstream::ReadValue<uint32_t>(stream);
    if (!ComputeCountAccepted(count))
        return;
    ComputeConstantBufferHandle handles[kWorkerMaxComputeListEntries] = {};
    for (uint32_t i = 0; i < count; ++i)
        if (ComputeConstantBufferBox* box = gfxstream::ReadValue<ComputeConstantBufferBox*>(stream))
        {
            // The handle is copied out before the box is deleted, because the device call comes
            // after the loop and takes all handles together. A null box leaves an empty handle in
            // its place.
            handles[i] = box->real;
            CORVA_DELETE(box, kMemGfxThread);
        }
    worker.m_RealDevice->DestroyComputeConstantBuffers(int(count), handles);
    stream.EndRead();
}

void GfxDeviceWorker::HandleUpdateComputeConstantBuffers(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [count, dirtyMask] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    if (!ComputeCountAccepted(count))
        return;
    ComputeConstantBufferHandle handles[kWorkerMaxComputeListEntries] = {};
    uint32_t sizes[kWorkerMaxComputeListEntries] = {};
    uint32_t offsets[kWorkerMaxComputeListEntries] = {};
    int32_t indices[kWorkerMaxComputeListEntries] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each entry is a box pointer followed by three words. They are read in two statements to
        // fix their order, and a null box gives an empty handle but still has its three words
        // read.
        handles[i] = HandleInBox(gfxstream::ReadValue<const ComputeConstantBufferBox*>(stream));
        const auto [size, offset, index] = gfxstream::ReadValues<uint32_t, uint32_t, uint32_t>(stream);
        sizes[i] = size;
        offsets[i] = offset;
        indices[i] = int32_t(index);
    }
    // One block with the data of all the buffers follows the entries. It is streamed into
    // m_Scratch as a whole, and the sizes and offsets go along with it to the device.
    const uint64_t dataSize = gfxstream::ReadValue<uint64_t>(stream);
    worker.m_Scratch.resize(size_t(std::min<uint64_t>(dataSize, UINT32_MAX)));
    stream.ReadStreamingData(worker.m_Scratch.data(), uint32_t(worker.m_Scratch.size()), gfxstream::kDataAlignment,
                             gfxstream::kDataChunkSize);
    worker.m_RealDevice->UpdateComputeConstantBuffers(int(count), handles, dirtyMask, worker.m_Scratch.size(),
                                                      worker.m_Scratch.data(), sizes, offsets, indices);
    worker.ReleaseScratch();
    stream.EndRead();
}

void GfxDeviceWorker::HandleSetComputeProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ComputeProgramHandle none;
    worker.m_RealDevice->SetComputeProgram(ProgramInBox(gfxstream::ReadValue<ComputeProgramHandle*>(stream), none));
}

void GfxDeviceWorker::HandleUpdateComputeResources(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    TextureID textureIDs[kWorkerMaxComputeListEntries];
    int32_t textureDimensions[kWorkerMaxComputeListEntries] = {};
    int32_t textureBindings[kWorkerMaxComputeListEntries] = {};
    uint32_t samplers[kWorkerMaxComputeListEntries] = {};
    int32_t constantBindings[kWorkerMaxComputeListEntries] = {};
    uint32_t constantSizes[kWorkerMaxComputeListEntries] = {};
    ComputeConstantBufferHandle constantHandles[kWorkerMaxComputeListEntries] = {};
    int32_t bufferBindings[kWorkerMaxComputeListEntries] = {};
    uint32_t bufferKinds[kWorkerMaxComputeListEntries] = {};
    TextureID bufferTextures[kWorkerMaxComputeListEntries];
    int32_t bufferMips[kWorkerMaxComputeListEntries] = {};
    ComputeBufferID bufferIDs[kWorkerMaxComputeListEntries];

    // Four lists follow each other, each with its own count in front: textures, samplers, constant
    // buffers, buffers. They have to be read in this order. If a count is refused, the handler
    // returns and the device gets none of the four, not even those already read.
    const uint32_t textureCount = gfxstream::ReadValue<uint32_t>(stream);
    if (!ComputeCountAccepted(textureCount))
        return;
    for (uint32_t i = 0; i < textureCount; ++i)
    {
        const auto [texture, dimension, binding] = gfxstream::ReadValues<uint32_t, uint32_t, uint32_t>(stream);
        textureIDs[i] = TextureID(texture);
        textureDimensions[i] = int32_t(dimension);
        textureBindings[i] = int32_t(binding);
    }
    const uint32_t samplerCount = gfxstream::ReadValue<uint32_t>(stream);
    if (!ComputeCountAccepted(samplerCount))
        return;
    for (uint32_t i = 0; i < samplerCount; ++i)
        samplers[i] = gfxstream::ReadValue<uint32_t>(stream);
    const uint32_t constantCount = gfxstream::ReadValue<uint32_t>(stream);
    if (!ComputeCountAccepted(constantCount))
        return;
    for (uint32_t i = 0; i < constantCount; ++i)
    {
        const auto [binding, size] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
        constantBindings[i] = int32_t(binding);
        constantSizes[i] = size;
        // The box pointer comes after two 4-byte words at a position that need not suit a pointer,
        // so it is read as two words and turned back into an address.
        constantHandles[i] =
            HandleInBox(reinterpret_cast<const ComputeConstantBufferBox*>(uintptr_t(ReadUnaligned64(stream))));
    }
    const uint32_t bufferCount = gfxstream::ReadValue<uint32_t>(stream);
    if (!ComputeCountAccepted(bufferCount))
        return;
    for (uint32_t i = 0; i < bufferCount; ++i)
    {
        const auto [binding, kind, texture, mip] =
            gfxstream::ReadValues<uint32_t, uint32_t, uint32_t, uint32_t>(stream);
        bufferBindings[i] = int32_t(binding);
        bufferKinds[i] = kind;
        bufferTextures[i] = TextureID(texture);
        bufferMips[i] = int32_t(mip);
        // The id is written as 64 bits but only the low 32 are used. All eight bytes have to be
        // read so that the next entry starts at the right place.
        bufferIDs[i] = ComputeBufferID(uint32_t(ReadUnaligned64(stream)));
    }
    // These structures describe the arrays on this stack frame, so they hold only until the
    // handler returns. Their lengths are the counts from the stream, already checked against the
    // array size.
    const ComputeTextureBindings textures{int32_t(textureCount), textureIDs, textureDimensions, textureBindings};
    const ComputeSamplerBindings samplerList{int32_t(samplerCount), samplers};
    const ComputeConstantBufferBindings constants{int32_t(constantCount), constantBindings, constantSizes,
                                                  constantHandles};
    const ComputeBufferBindings buffers{int32_t(bufferCount), bufferBindings, bufferKinds,
                                        bufferTextures,       bufferMips,     bufferIDs};
    worker.m_RealDevice->UpdateComputeResources(textures, samplerList, constants, buffers);
}

void GfxDeviceWorker::HandleDispatchComputeProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ComputeProgramHandle* box = gfxstream::ReadValue<ComputeProgramHandle*>(stream);
    const auto [x, y, z] = gfxstream::ReadValues<uint32_t, uint32_t, uint32_t>(stream);
    ComputeProgramHandle none;
    worker.m_RealDevice->DispatchComputeProgram(ProgramInBox(box, none), int(x), int(y), int(z));
}

void GfxDeviceWorker::HandleDispatchComputeProgramIndirect(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ComputeProgramHandle* box = gfxstream::ReadValue<ComputeProgramHandle*>(stream);
    const auto [arguments, offset] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    ComputeProgramHandle none;
    worker.m_RealDevice->DispatchComputeProgramIndirect(ProgramInBox(box, none), ComputeBufferID(arguments), offset);
}

void GfxDeviceWorker::HandleDrawNullGeometryIndirect(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [topology, arguments, offset] = gfxstream::ReadValues<uint32_t, uint32_t, uint32_t>(stream);
    worker.m_RealDevice->DrawNullGeometryIndirect(GfxPrimitiveType(topology), ComputeBufferID(arguments), offset);
}

void GfxDeviceWorker::HandleDrawProceduralIndexed(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t topology = gfxstream::ReadValue<uint32_t>(stream);
    // The pointer lies between the topology and the other words, so the payload is read in three
    // steps in the order it was written. The device then gets the real buffer behind the client's.
    GfxBuffer* buffer = gfxstream::ReadValue<GfxBuffer*>(stream);
    const auto [indexCount, instanceCount, baseVertex] = gfxstream::ReadValues<uint32_t, uint32_t, uint32_t>(stream);
    worker.m_RealDevice->DrawProceduralIndexed(GfxPrimitiveType(topology), RealBufferOf(buffer), indexCount,
                                               instanceCount, baseVertex);
}

void GfxDeviceWorker::HandleDrawProceduralIndexedIndirect(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t topology = gfxstream::ReadValue<uint32_t>(stream);
    GfxBuffer* buffer = gfxstream::ReadValue<GfxBuffer*>(stream);
    const auto [arguments, offset] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    worker.m_RealDevice->DrawProceduralIndexedIndirect(GfxPrimitiveType(topology), RealBufferOf(buffer),
                                                       ComputeBufferID(arguments), offset);
}

void GfxDeviceWorker::HandleSetStereoTarget(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->SetStereoTarget(int(gfxstream::ReadValue<uint32_t>(stream)));
}

void GfxDeviceWorker::HandleReservedHookB(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.m_RealDevice->ReservedHookB(int(gfxstream::ReadValue<uint32_t>(stream)));
}

void GfxDeviceWorker::HandleIssueVRDeviceEvent(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [first, second] = gfxstream::ReadValues<uint32_t, uint32_t>(stream);
    worker.m_RealDevice->IssueVRDeviceEvent(first, second);
}

void GfxDeviceWorker::HandleAsyncUploadTimeSlice(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const auto [timeSlice, bufferSize, value] = gfxstream::ReadValues<uint32_t, uint32_t, uint32_t>(stream);
    worker.m_RealDevice->AsyncUploadTimeSlice(int(timeSlice), int(bufferSize), value);
    stream.EndRead();
}

void GfxDeviceWorker::HandleSyncAsyncUpload(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t first = gfxstream::ReadValue<uint32_t>(stream);
    // The request and its value come as one structure between two single words. Read as separate
    // statements, the three parts keep the order in which the client wrote them.
    const gfxcmd::SyncAsyncUpload payload = gfxstream::ReadValue<gfxcmd::SyncAsyncUpload>(stream);
    const uint32_t fourth = gfxstream::ReadValue<uint32_t>(stream);
    worker.m_RealDevice->SyncAsyncUpload(first, payload.request, payload.requestValue, fourth);
}
