#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/Semaphore.h"
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
class LockFreeQueue;
class VertexDeclaration;
class ImageReference;
class Thread;
class ThreadedDisplayList;
struct AsyncUploadRequest;
struct GpuProgramCreationRecord;

// Render-thread commands: a 32-bit id from 10001 to 10188, then its payload.
constexpr uint32_t kFirstGfxCommand = 10001;
constexpr uint32_t kLastGfxCommand = 10188;
constexpr uint32_t kGfxCommandCount = kLastGfxCommand - kFirstGfxCommand + 1;

// Every command the client writes. The worker has a handler for each of
// them; an id without one would make the worker read its payload as the
// next command.
#define GFX_CLIENT_COMMANDS(X)                                                                                         \
    X(InvalidateState, 10001)                                                                                          \
    X(SetMaxBufferedFrames, 10002)                                                                                     \
    X(Clear, 10003)                                                                                                    \
    X(SetUserBackfaceMode, 10004)                                                                                      \
    X(SetForceCullMode, 10005)                                                                                         \
    X(SetInvertProjectionMatrix, 10006)                                                                                \
    X(BlendBarrier, 10007)                                                                                             \
    X(CreateBlendState, 10008)                                                                                         \
    X(CreateDepthState, 10009)                                                                                         \
    X(CreateStencilState, 10010)                                                                                       \
    X(CreateRasterState, 10011)                                                                                        \
    X(SetBlendState, 10012)                                                                                            \
    X(SetDepthState, 10013)                                                                                            \
    X(SetStencilState, 10014)                                                                                          \
    X(SetRasterState, 10015)                                                                                           \
    X(SetSRGBWrite, 10016)                                                                                             \
    X(SetWorldMatrix, 10017)                                                                                           \
    X(SetViewMatrix, 10018)                                                                                            \
    X(SetProjectionMatrix, 10019)                                                                                      \
    X(UpdateViewProjectionMatrix, 10020)                                                                               \
    X(SetInvertWinding, 10026)                                                                                         \
    X(SetViewport, 10027)                                                                                              \
    X(SetScissorRect, 10030)                                                                                           \
    X(DisableScissor, 10031)                                                                                           \
    X(SetTextures, 10032)                                                                                              \
    X(SetStagePointerTable, 10033)                                                                                     \
    X(SetTextureParams, 10034)                                                                                         \
    X(SetShaderPropertiesCopied, 10035)                                                                                \
    X(SetShaderPropertiesShared, 10036)                                                                                \
    X(SetShaders, 10037)                                                                                               \
    X(DestroySubProgram, 10038)                                                                                        \
    X(SetConstantBufferData, 10039)                                                                                    \
    X(EndAllGeometryJobs, 10041)                                                                                       \
    X(EndGeometryJob, 10042)                                                                                           \
    X(ScheduleGeometryJobs, 10043)                                                                                     \
    X(ScheduleDynamicGeometryJobs, 10044)                                                                              \
    X(BeginDynamicBatch, 10046)                                                                                        \
    X(DynamicBatchMesh, 10047)                                                                                         \
    X(EndDynamicBatch, 10048)                                                                                          \
    X(AddBatchingStats, 10049)                                                                                         \
    X(ReleaseSharedMeshData, 10050)                                                                                    \
    X(ReleaseSharedBlock, 10051)                                                                                       \
    X(ReleaseSharedObject, 10052)                                                                                      \
    X(CreateGPUSkinPoseBuffer, 10053)                                                                                  \
    X(DeleteGPUSkinPoseBuffer, 10054)                                                                                  \
    X(UpdateGPUSkinPoseBuffer, 10055)                                                                                  \
    X(SkinOnGPU, 10056)                                                                                                \
    X(CreateColorSurfaceImpl, 10057)                                                                                   \
    X(CreateDepthSurfaceImpl, 10058)                                                                                   \
    X(MarkColorSurfaceReleased, 10059)                                                                                 \
    X(MarkDepthSurfaceReleased, 10060)                                                                                 \
    X(ConfigureRenderSurfaceA, 10061)                                                                                  \
    X(ConfigureRenderSurfaceB, 10062)                                                                                  \
    X(AliasRenderSurface, 10063)                                                                                       \
    X(DestroyRenderSurfaceImpl, 10064)                                                                                 \
    X(DiscardContents, 10065)                                                                                          \
    X(SetRenderTargets, 10066)                                                                                         \
    X(ResolveColorSurface, 10067)                                                                                      \
    X(ResolveDepthIntoTexture, 10068)                                                                                  \
    X(SetBackBufferColorDepthSurface, 10069)                                                                           \
    X(SetRenderSurfaceUserFlags, 10070)                                                                                \
    X(GenerateMips, 10071)                                                                                             \
    X(RegisterNativeTexture, 10072)                                                                                    \
    X(UnregisterNativeTexture, 10073)                                                                                  \
    X(UploadTexture2D, 10074)                                                                                          \
    X(UploadTextureSubData2D, 10075)                                                                                   \
    X(UploadTextureCube, 10076)                                                                                        \
    X(UploadTexture3D, 10077)                                                                                          \
    X(UploadTexture2DArray, 10078)                                                                                     \
    X(UploadTextureCubeArray, 10079)                                                                                   \
    X(DeleteTexture, 10080)                                                                                            \
    X(CreateSparseTexture, 10081)                                                                                      \
    X(UploadSparseTextureTile, 10082)                                                                                  \
    X(CopyTexture, 10083)                                                                                              \
    X(CopyTextureElement, 10084)                                                                                       \
    X(CopyTextureRegion, 10085)                                                                                        \
    X(BeginFrame, 10086)                                                                                               \
    X(EndFrame, 10087)                                                                                                 \
    X(PresentFrame, 10088)                                                                                             \
    X(Flush, 10090)                                                                                                    \
    X(FinishRendering, 10091)                                                                                          \
    X(InsertCPUFence, 10092)                                                                                           \
    X(ImmediateVertex, 10093)                                                                                          \
    X(ImmediateNormal, 10094)                                                                                          \
    X(ImmediateColor, 10095)                                                                                           \
    X(ImmediateTexCoordAll, 10096)                                                                                     \
    X(ImmediateTexCoord, 10097)                                                                                        \
    X(ImmediateBegin, 10098)                                                                                           \
    X(ImmediateEnd, 10099)                                                                                             \
    X(CaptureScreenshot, 10100)                                                                                        \
    X(ReadbackImage, 10101)                                                                                            \
    X(GrabIntoRenderTexture, 10102)                                                                                    \
    X(SetActiveContext, 10103)                                                                                         \
    X(ResetFrameStats, 10104)                                                                                          \
    X(BeginFrameStats, 10105)                                                                                          \
    X(EndFrameStats, 10106)                                                                                            \
    X(SaveStats, 10107)                                                                                                \
    X(RestoreStats, 10108)                                                                                             \
    X(SynchronizeStats, 10109)                                                                                         \
    X(SetGlobalDepthBias, 10110)                                                                                       \
    X(SetWireframe, 10111)                                                                                             \
    X(Quit, 10112)                                                                                                     \
    X(CreateVertexBuffer, 10113)                                                                                       \
    X(DeleteBuffer, 10114)                                                                                             \
    X(UpdateBuffer, 10115)                                                                                             \
    X(EndBufferWrite, 10116)                                                                                           \
    X(DrawBuffers, 10118)                                                                                              \
    X(DrawBuffersIndirect, 10119)                                                                                      \
    X(DynamicVBOChunk, 10120)                                                                                          \
    X(DynamicVBODraw, 10121)                                                                                           \
    X(EndDynamicVBOFrame, 10122)                                                                                       \
    X(CallDisplayList, 10123)                                                                                          \
    X(EndDisplayList, 10124)                                                                                           \
    X(AllocRenderSurface, 10133)                                                                                       \
    X(CopyRenderSurfaceDesc, 10134)                                                                                    \
    X(DeallocRenderSurface, 10135)                                                                                     \
    X(ReleaseThreadOwnership, 10136)                                                                                   \
    X(AcquireThreadOwnership, 10137)                                                                                   \
    X(InsertCustomMarker, 10147)                                                                                       \
    X(InsertCustomMarkerCallback, 10148)                                                                               \
    X(InsertCustomMarkerCallbackAndData, 10149)                                                                        \
    X(InsertCustomBlitCallback, 10150)                                                                                 \
    X(SetComputeBufferData, 10151)                                                                                     \
    X(GetComputeBufferData, 10152)                                                                                     \
    X(SetComputeBufferCounterValue, 10153)                                                                             \
    X(CopyComputeBufferCount, 10154)                                                                                   \
    X(SetRandomWriteTargetTexture, 10155)                                                                              \
    X(SetRandomWriteTargetBuffer, 10156)                                                                               \
    X(ClearRandomWriteTargets, 10157)                                                                                  \
    X(CreateComputeProgram, 10158)                                                                                     \
    X(DestroyComputeProgram, 10159)                                                                                    \
    X(ResolveComputeProgramResources, 10160)                                                                           \
    X(CreateComputeConstantBuffers, 10161)                                                                             \
    X(DestroyComputeConstantBuffers, 10162)                                                                            \
    X(UpdateComputeConstantBuffers, 10163)                                                                             \
    X(SetComputeProgram, 10164)                                                                                        \
    X(UpdateComputeResources, 10165)                                                                                   \
    X(DispatchComputeProgram, 10166)                                                                                   \
    X(DispatchComputeProgramIndirect, 10167)                                                                           \
    X(DrawNullGeometry, 10168)                                                                                         \
    X(DrawNullGeometryIndirect, 10169)                                                                                 \
    X(DrawProceduralIndexed, 10170)                                                                                    \
    X(DrawProceduralIndexedIndirect, 10171)                                                                            \
    X(DestroyGpuProgram, 10173)                                                                                        \
    X(SetStereoTarget, 10174)                                                                                          \
    X(ReservedHookB, 10175)                                                                                            \
    X(IssueVRDeviceEvent, 10176)                                                                                       \
    X(CreateGpuProgram, 10180)                                                                                         \
    X(SetTextureName, 10181)                                                                                           \
    X(SetRenderSurfaceName, 10182)                                                                                     \
    X(SetBufferName, 10183)                                                                                            \
    X(SetGpuProgramName, 10184)                                                                                        \
    X(SetComputeProgramName, 10185)                                                                                    \
    X(SetCurrentDisplay, 10186)                                                                                        \
    X(AsyncUploadTimeSlice, 10187)                                                                                     \
    X(SyncAsyncUpload, 10188)

enum GfxCommand : uint32_t
{
#define GFX_COMMAND_ENUM(name, id) kGfxCommand##name = id,
    GFX_CLIENT_COMMANDS(GFX_COMMAND_ENUM)
#undef GFX_COMMAND_ENUM
};

constexpr GfxCommand kGfxClientCommands[] = {
#define GFX_COMMAND_LIST(name, id) kGfxCommand##name,
    GFX_CLIENT_COMMANDS(GFX_COMMAND_LIST)
#undef GFX_COMMAND_LIST
};

// The operation's name of a command, for reports.
constexpr const char* GetGfxCommandName(uint32_t command)
{
    switch (command)
    {
#define GFX_COMMAND_NAME(name, id)                                                                                     \
    case id:                                                                                                           \
        return #name;
        GFX_CLIENT_COMMANDS(GFX_COMMAND_NAME)
#undef GFX_COMMAND_NAME
    default:
        return "an unknown command";
    }
}

// The payloads that hold 8-byte fields, each written whole at the next 8-byte
// position: the fields and their padding as the command tables give them.
namespace gfxcmd
{
struct ShaderStages
{
    const GpuProgram* programs[kShaderStageCount];
    const GpuProgramParameters* parameters[kShaderStageCount];
};
static_assert(sizeof(ShaderStages) == 96);

struct ConstantBufferData
{
    int32_t id;
    uint32_t padding0;
    uint64_t size;
    uint8_t hasData;
    uint8_t padding1[7];
};
static_assert(sizeof(ConstantBufferData) == 24);

struct UpdateBuffer
{
    GfxBuffer* buffer;
    uint32_t flags;
    uint32_t hasData;
};
static_assert(sizeof(UpdateBuffer) == 16);

struct EndBufferWrite
{
    GfxBuffer* buffer;
    uint64_t offset;
    uint64_t count;
};
static_assert(sizeof(EndBufferWrite) == 24);

struct DrawBuffers
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    VertexDeclaration* declaration;
    uint32_t channelMask;
    uint32_t padding;
};
static_assert(sizeof(DrawBuffers) == 32);

struct DrawBuffersIndirect
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    uint32_t padding;
    VertexDeclaration* declaration;
    uint32_t topology;
    uint32_t argumentsBuffer;
    uint32_t argumentsOffset;
    uint32_t channelMask;
};
static_assert(sizeof(DrawBuffersIndirect) == 40);

struct BeginDynamicBatch
{
    uint32_t drawChannels;
    uint32_t transformChannels;
    uint32_t stride;
    uint32_t padding0;
    VertexDeclaration* declaration;
    uint64_t maxVertices;
    uint64_t maxIndices;
    uint32_t topology;
    uint32_t padding1;
};
static_assert(sizeof(BeginDynamicBatch) == 48);

struct SkinOnGPU
{
    GfxVertexStream sourceStream;
    GfxBuffer* sourceBuffer;
    GPUSkinPoseBuffer* poseBuffer;
    GfxBuffer* destinationBuffer;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t valueC;
    uint8_t flag;
    uint8_t padding[3];
};
static_assert(sizeof(SkinOnGPU) == 56);

struct SurfacePair
{
    RenderSurface* first;
    RenderSurface* second;
};
static_assert(sizeof(SurfacePair) == 16);

struct SurfaceUserFlags
{
    RenderSurface* surface;
    uint32_t flags;
    uint32_t unused;
};
static_assert(sizeof(SurfaceUserFlags) == 16);

struct RegisterNativeTexture
{
    uint32_t texture;
    uint32_t unused0;
    uint64_t nativeTexture;
    uint32_t dimension;
    uint32_t unused1;
};
static_assert(sizeof(RegisterNativeTexture) == 24);

struct UploadTexture2DArray
{
    uint32_t texture;
    uint32_t unused;
    uint64_t elementSize;
    uint32_t width;
    uint32_t height;
    uint32_t elementCount;
    uint32_t format;
    uint32_t mipCount;
    uint32_t uploadFlags;
};
static_assert(sizeof(UploadTexture2DArray) == 40);

struct UploadTextureCubeArray
{
    uint32_t texture;
    uint32_t unused0;
    uint64_t faceDataSize;
    uint32_t width;
    uint32_t cubeCount;
    uint32_t format;
    uint32_t mipCount;
    uint32_t uploadFlags;
    uint32_t unused1;
};
static_assert(sizeof(UploadTextureCubeArray) == 40);

struct CreateSparseTexture
{
    uint32_t texture;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t mipCount;
    uint32_t unused;
    SparseTextureInfo* result;
};
static_assert(sizeof(CreateSparseTexture) == 32);

struct CaptureScreenshot
{
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    uint8_t* destination;
    uint8_t* result;
};
static_assert(sizeof(CaptureScreenshot) == 32);

struct ReadbackImage
{
    ImageReference* image;
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t destinationX;
    uint32_t destinationY;
    uint8_t* result;
};
static_assert(sizeof(ReadbackImage) == 40);

struct GrabIntoRenderTexture
{
    RenderSurface* color;
    RenderSurface* depth;
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(GrabIntoRenderTexture) == 32);

// A debug label's fixed part; the name follows.
struct NamedObject
{
    const void* object;
    uint32_t length;
    uint32_t unused;
};
static_assert(sizeof(NamedObject) == 16);

struct ResolveComputeProgramResources
{
    ComputeProgramHandle* program;
    uint64_t first;
    uint64_t second;
    uint64_t third;
    uint8_t flag;
    uint8_t unused[7];
};
static_assert(sizeof(ResolveComputeProgramResources) == 40);

struct SyncAsyncUpload
{
    AsyncUploadRequest* request;
    uint64_t requestValue;
};
static_assert(sizeof(SyncAsyncUpload) == 16);

// An 8-byte value at a 4-byte position.
struct Unaligned64
{
    uint32_t words[2];
};
static_assert(sizeof(Unaligned64) == 8 && alignof(Unaligned64) == 4);
} // namespace gfxcmd

// How payload values lie in a command stream; the client writes and the
// worker reads by the same rules, value by value. Positions are multiples of
// 4; a value with 8-byte alignment (pointers, 64-bit integers, records that
// hold them) starts at the next multiple of 8; every value takes its size
// rounded up to a multiple of 4 (a bool takes 4 bytes, the value first).
namespace gfxstream
{
template <class T> constexpr uint32_t kValueSize = (sizeof(T) + 3) & ~3u;
template <class T> constexpr bool kValueAligned8 = alignof(T) >= 8;

inline void AlignWrite(ThreadedStreamBuffer& stream)
{
    if ((stream.GetWritePosition() & 4) != 0)
        if (void* pad = stream.GetWriteDataPointer(4))
            memset(pad, 0, 4);
}

inline void AlignRead(ThreadedStreamBuffer& stream)
{
    if ((stream.GetReadPosition() & 4) != 0)
        stream.GetReadDataPointer(4);
}

template <class T> void WriteValue(ThreadedStreamBuffer& stream, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (kValueAligned8<T>)
        AlignWrite(stream);
    uint8_t* destination = static_cast<uint8_t*>(stream.GetWriteDataPointer(kValueSize<T>));
    if (destination == nullptr)
        return;
    memcpy(destination, &value, sizeof(T));
    if constexpr (kValueSize<T> != sizeof(T))
        memset(destination + sizeof(T), 0, kValueSize<T> - sizeof(T));
}

// A zero value when the stream refuses the read.
template <class T> T ReadValue(ThreadedStreamBuffer& stream)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (kValueAligned8<T>)
        AlignRead(stream);
    T value{};
    if (const void* source = stream.GetReadDataPointer(kValueSize<T>))
        memcpy(&value, source, sizeof(T));
    return value;
}

// Several 4-byte-aligned values in one reservation. Where the stream has
// room for all of them before its end this lays them out exactly as one by
// one; near the end of a ring's lap, where one by one may wrap between two
// of them, it goes one by one.
template <class... T> void WriteValues(ThreadedStreamBuffer& stream, const T&... values)
{
    static_assert(((std::is_trivially_copyable_v<T> && !kValueAligned8<T>)&&...));
    constexpr uint32_t total = (kValueSize<T> + ...);
    if (uint64_t(stream.GetWritePosition()) + total > stream.GetWriterSize())
    {
        (WriteValue(stream, values), ...);
        return;
    }
    // Gathered first, the ring takes the command in as few stores as it can.
    uint8_t gathered[total];
    uint8_t* at = gathered;
    ((memcpy(at, &values, sizeof(T)), memset(at + sizeof(T), 0, kValueSize<T> - sizeof(T)), at += kValueSize<T>), ...);
    if (void* destination = stream.GetWriteDataPointer(total))
        memcpy(destination, gathered, total);
}

// The reader's counterpart. Only a ring wraps.
template <class... T> std::tuple<T...> ReadValues(ThreadedStreamBuffer& stream)
{
    static_assert(((std::is_trivially_copyable_v<T> && !kValueAligned8<T>)&&...));
    constexpr uint32_t total = (kValueSize<T> + ...);
    if (stream.GetMode() == ThreadedStreamBuffer::kModeThreaded &&
        uint64_t(stream.GetReadPosition()) + total > stream.GetReaderSize())
        return std::tuple<T...>{ReadValue<T>(stream)...};
    std::tuple<T...> values{};
    if (const uint8_t* source = static_cast<const uint8_t*>(stream.GetReadDataPointer(total)))
        std::apply([&source](T&... value) { ((memcpy(&value, source, sizeof(T)), source += kValueSize<T>), ...); },
                   values);
    return values;
}

// Data blocks travel in chunks of this size, 4-byte aligned.
constexpr uint32_t kDataChunkSize = 4096;
constexpr uint32_t kDataAlignment = 4;
} // namespace gfxstream

// A GPU program that a thread other than the render thread asks the render
// thread to create, or to destroy (a thread that does not write the ring).
// The requester owns the record (memory label "TempJobAlloc"), queues it,
// wakes the render thread and waits on the semaphore; the worker stores the
// result and signals it.
struct GpuProgramCreationRequest
{
    int32_t programType = 0;
    dynamic_array<uint8_t> source;
    GpuProgramCreationRecord* output = nullptr;
    GpuProgram** result = nullptr;
    // Set for a destruction: nothing is created.
    GpuProgram* destroy = nullptr;
    Semaphore done;
};

// The fence number after a fence: 0xFFFFFFFF is followed by 1, so that 0 is
// never a fence.
constexpr uint32_t NextCPUFence(uint32_t fence)
{
    return fence == 0xFFFFFFFFu ? 1u : fence + 1u;
}

// The device as a threadable device (the API devices are), else null.
class GfxThreadableDevice;
GfxThreadableDevice* AsThreadableDevice(GfxDevice* device);

// Executes the commands of a GfxDeviceClient on the real device: on the
// render thread "CorvaGfxDeviceWorker" for a threaded client, else only for
// display-list playback on the calling thread. Owns the real device and the
// thread.
class GfxDeviceWorker
{
public:
    typedef void (*CommandHandler)(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);

    GfxDeviceWorker(int playbackLevels, ThreadedStreamBuffer* mainStream);
    // Joins the render thread (it has been told to quit), then destroys the real device.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    virtual void ReportUnhandledCommand(uint32_t lastCommand, uint32_t command);
    virtual int GetThreadAffinity() const;
    virtual int GetThreadPriority() const;
    // The render thread's command loop: one command at a time until quit.
    virtual void Run();

    // Creates the real device for the renderer and, when asked, the render
    // thread; the real device, or null when it cannot be made. A thread that
    // cannot start leaves the worker without one (HasRenderThread false) and
    // the device with the calling thread.
    GfxDevice* Startup(int renderer, bool startThread);

    // Reads and executes exactly one command.
    void RunCommand(ThreadedStreamBuffer& stream);

    // Waits for the reply to a synchronous command; one reply answers one
    // command. Without a render thread, or once it has ended, nothing answers:
    // it returns at once (false; an ended thread is reported).
    bool WaitForReply();
    // Waits for the signal of a present that carried one; as WaitForReply
    // once the thread has ended.
    bool WaitForPresent();
    // Waits until the render thread has passed the fence (signed 32-bit
    // comparison); any number of threads may wait. False, reported, once the
    // render thread has ended without passing it.
    bool WaitForFence(uint32_t fence);
    // Written by the render thread only, after the work of their commands.
    uint32_t GetFenceCounter() const { return m_FenceCounter.load(std::memory_order_acquire); }
    uint32_t GetPresentedFrame() const { return m_PresentedFrame.load(std::memory_order_acquire); }
    uint32_t GetFenceWaiterCount() const { return m_FenceWaiters.load(std::memory_order_acquire); }

    // The client hands the device back: the render thread, which runs no
    // command while another thread holds the device, takes it again.
    void ReturnOwnership() { m_OwnershipBack.Signal(); }

    // Plays the list to its end on the calling thread (the client does not
    // serialize: this thread owns the device).
    void RunDisplayList(ThreadedDisplayList& list);

    // Queues a GPU-program request from any thread; the request command
    // serves every request queued before it, oldest first.
    void QueueGpuProgramRequest(GpuProgramCreationRequest* request);
    // Serves the queued requests on the render thread: at each request
    // command, and whenever it is about to wait for commands.
    void ServeGpuProgramRequests();
    // For a requester that does not write the ring (any thread but the
    // client's): a render thread waiting for commands serves the queue.
    void KickForGpuProgramRequests();

    // The render thread's own handle of a dynamic-VBO chunk the client
    // numbered: its dynamic VBO hands out handles of its own side.
    void RememberChunk(const DynamicVBOChunkHandle& client, const DynamicVBOChunkHandle& real);
    // The client's handle itself when no chunk of that number and frame was seen.
    DynamicVBOChunkHandle TranslateChunk(const DynamicVBOChunkHandle& client) const;

    // The data block of a command, read the way the client wrote it: a
    // pointer; or a copy streamed through the ring into the scratch buffer;
    // or a copy in place (inside a display list being played). The handler
    // calls ReleaseScratch when it is done with a streamed block.
    const void* ReadDataBlock(ThreadedStreamBuffer& stream, bool asPointer, uint32_t size);
    void ReleaseScratch();

    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    bool HasRenderThread() const { return m_Thread != nullptr; }
    // True from the start of the render thread until its loop has returned.
    bool IsRenderThreadRunning() const;
    uint32_t GetLastCommand() const { return m_LastCommand; }
    int GetPlaybackLevels() const { return m_PlaybackLevels; }
    bool GetQuitFlag() const { return m_Quit; }
    bool OwnsDevice() const { return m_OwnsDevice; }
    int GetPlaybackDepth() const { return m_PlaybackDepth; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    const Thread* GetThread() const { return m_Thread; }
    // The real device's statistics as of the last SynchronizeStats command,
    // read by the main thread under the mutex.
    Mutex& GetStatsMutex() { return m_StatsMutex; }
    const GfxDeviceStats& GetStatsCopy() const { return m_StatsCopy; }

    // The handler of an id, or null for an id outside 10001..10188 or one
    // without a handler.
    static CommandHandler GetCommandHandler(uint32_t command)
    {
        const uint32_t index = command - kFirstGfxCommand;
        return index < kGfxCommandCount ? s_HandlerTable.handlers[index] : nullptr;
    }
    static bool HasCommandHandler(uint32_t command) { return GetCommandHandler(command) != nullptr; }

    // Commands read at a time between two releases of the ring's read space.
    static constexpr int kCommandsPerRelease = 128;

private:
    // Signals one waiter of a kind counts: one signal answers one wait, and
    // once the render thread has ended only the signals it sent are taken.
    struct SignalChannel
    {
        Semaphore semaphore;
        std::atomic<uint32_t> sent{0};
        uint32_t taken = 0;
    };

    static void* RenderThreadEntry(void* worker);
    void RenderThreadMain();
    void SignalReply();
    bool WaitOn(SignalChannel& channel, const char* what);
    // A list's level: its playback stream over its bytes becomes current.
    // False, reported, when the levels are used up.
    bool PushPlayback(ThreadedDisplayList& list);
    void PopPlayback();
    // Waits until the client has handed the device back, then takes it.
    void TakeDeviceBack();
    static void ServeRequestsBeforeWaiting(void* worker);
    // An upload's pixels: the caller's pointer with bit 0 of the flags, else
    // the copy; an empty copy is null.
    const void* ReadUploadBlock(ThreadedStreamBuffer& stream, uint32_t uploadFlags, uint64_t size);
    // The end of an upload: the read space released and the scratch buffer freed.
    void FinishUpload(ThreadedStreamBuffer& stream);
    // Bytes the command uses in place. A large block, and every block that
    // releaseFirst asks for, first releases the read so far, so that the
    // writer has room for it whatever came before; null for 0 bytes.
    const void* TakeInline(ThreadedStreamBuffer& stream, uint64_t bytes, bool releaseFirst = false);

#define GFX_COMMAND_HANDLER(name, id) static void Handle##name(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    GFX_CLIENT_COMMANDS(GFX_COMMAND_HANDLER)
#undef GFX_COMMAND_HANDLER

    struct HandlerEntry
    {
        uint32_t command;
        CommandHandler handler;
    };
    static constexpr HandlerEntry kHandlers[] = {
#define GFX_COMMAND_HANDLER_ENTRY(name, id) {kGfxCommand##name, &Handle##name},
        GFX_CLIENT_COMMANDS(GFX_COMMAND_HANDLER_ENTRY)
#undef GFX_COMMAND_HANDLER_ENTRY
    };
    struct HandlerTable
    {
        CommandHandler handlers[kGfxCommandCount];
    };
    static constexpr HandlerTable BuildHandlerTable()
    {
        HandlerTable table{};
        for (const HandlerEntry& entry : kHandlers)
            table.handlers[entry.command - kFirstGfxCommand] = entry.handler;
        return table;
    }
    static const HandlerTable s_HandlerTable;

    dynamic_array<uint8_t> m_Scratch;
    SignalChannel m_Present;
    Semaphore m_FenceSemaphore;
    SignalChannel m_Reply;
    Semaphore m_OwnershipBack;
    Mutex m_StatsMutex;
    GfxDeviceStats m_StatsCopy;
    uint32_t m_LastCommand;
    GfxDevice* m_RealDevice;
    Thread* m_Thread;
    ThreadedStreamBuffer* m_CurrentStream;
    ThreadedStreamBuffer* m_MainStream;
    ThreadedStreamBuffer** m_PlaybackStreams;
    ThreadedDisplayList** m_PlaybackLists;
    int m_PlaybackDepth;
    int m_PlaybackLevels;
    bool m_OwnsDevice;
    bool m_Quit;
    std::atomic<bool> m_RenderThreadEnded;
    std::atomic<uint32_t> m_FenceCounter;
    // Threads waiting for a fence: each passed fence signals each of them.
    std::atomic<uint32_t> m_FenceWaiters;
    std::atomic<uint32_t> m_PresentedFrame;
    LockFreeQueue* m_GpuProgramRequests;
    struct ChunkTranslation
    {
        bool known = false;
        uint32_t clientFrameTag = 0;
        DynamicVBOChunkHandle real;
    };
    // By the client's chunk number, which starts again every frame.
    dynamic_array<ChunkTranslation> m_Chunks;
    // SetStagePointerTable's pointers, copied out of their 4-byte positions.
    dynamic_array<void*> m_PointerScratch;
};
