/*
 * Drives rendering through Metal: it creates the device, paces its frames, tracks render state and
 * passes texture, surface and plug-in requests on. A frame runs from BeginFrame, which fetches the
 * display's surfaces once per frame number, to PresentFrame, which commits the command buffer and
 * prepares the next frame. A static semaphore limits the frames in flight; completion handlers
 * return its permits and publish the completed frame number, by which buffers decide whether they
 * may be written in place. State setters mostly just remember values and raise dirty flags. The
 * semaphore and the generation counter outlive any one device, so that late completions of an old
 * device do no harm.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Platform/Metal/AutoreleasePool.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/GfxDevice/metal/MetalConstantStream.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/RenderPassMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Platform/iOS/CorvaFrameStats.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Player/FrameTiming.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/CappedSemaphore.h"
#include "Runtime/Shaders/ShaderProgram.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

// Operations that come with the Metal device's pipelines, programs, compute
// and surface textures, each built in a unit of its own.
// Until then each says once that it is not there yet and gives its neutral
// answer.
#define METAL_NOT_AVAILABLE_YET(operation, ...)                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        static std::atomic<bool> s_Reported{false};                                                                    \
        if (!s_Reported.exchange(true, std::memory_order_relaxed))                                                     \
            PrintfConsole("Metal: %s is not available yet\n", #operation);                                             \
        return __VA_ARGS__;                                                                                            \
    } while (0)

namespace
{
// 0x400000 bytes are 4 MiB; the pool made with it is shared by the constant stream and the dynamic
// vertex buffer.
constexpr uint32_t kScratchChunkSize = 0x400000;
constexpr uint32_t kScratchMaxChunks = 16;
constexpr uint32_t kScratchChunksKept = 4;

// Set at the end of construction and cleared by the destructor, so the free functions below answer
// null while there is no device.
GfxDeviceMetal* s_Device = nullptr;
// Static rather than a member: a completion handler may run after its device is gone and must
// still find it.
CappedSemaphore s_FrameSemaphore(kMetalMaxFramesInFlight);
// Completion handlers of an earlier device's frames return no permits.
std::atomic<uint32_t> s_Generation{0};
// Presents inside the frame semaphore's wait, which the destructor lets
// out before it tears the device down.
std::atomic<int> s_PresentsWaiting{0};

// Gives the one record of a description: insert returns the existing element when an equal key is
// in the set. Equal descriptions therefore get the same pointer, and the state setters can compare
// pointers instead of contents.
template <class Record, class Desc> Record* Intern(MetalKeySet<Record>& set, const Desc& desc)
{
    Record key = MakeZeroedKey<Record>();
    key.sourceState = desc;
    return const_cast<Record*>(&*set.insert(key).first);
}

// No real key has null programs: the two markers of the pipeline cache.
MetalPipelineKey DeletedPipelineKeyMetal()
{
    MetalPipelineKey key = MakeZeroedKey<MetalPipelineKey>();
    key.packed = 0xFFFFFFFFu;
    return key;
}

// Behind a render thread the global device is the client and its surfaces are handles, so it is
// asked for the real surface. Without a global device the handle is taken as the surface itself.
RenderSurface* RealSurface(RenderSurface* handle)
{
    if (handle == nullptr)
        return nullptr;
    GfxDevice* global = GetUncheckedGfxDevice();
    return global != nullptr ? global->GetRealRenderSurface(handle) : handle;
}
} // namespace

GfxDeviceMetal* GetMetalDevice()
{
    return s_Device;
}

CappedSemaphore& GetMetalFrameSemaphore()
{
    return s_FrameSemaphore;
}

metal::MTLCommandBuffer* GetCurrentCommandBufferMetal()
{
    return s_Device != nullptr ? s_Device->GetCommandState().CommandBuffer() : nullptr;
}

void RunInAutoreleasePoolMetal(void (*function)(void* data), void* data)
{
    // Objects that the function autoreleases go when this scope ends, so nothing it hands back
    // through data may rely on the pool alone.
    metal::AutoreleasePool pool;
    function(data);
}

// --- Creation and destruction --------------------------------------------------------------

GfxDevice* CreateMetalGfxDevice(int)
{
    LoadMetalClassesMetal(GetMetalBundle());
    InitShellRendering();
    metal::MTLDevice* device = GetShellMetalDevice();
    // Without a device or a command queue there is nothing to render with, and null tells the
    // caller that no device was made.
    if (device == nullptr || GetMainDisplayCommandQueue() == nullptr)
        return nullptr;
    // The capabilities are filled before the device is built, so the code that runs from its
    // constructor on finds them ready.
    InitMetalGraphicsCaps(ReadMetalDeviceFacts(device), GetGraphicsCaps());
    // Allocations of the label are aligned to 16 bytes at least.
    return CORVA_NEW(GfxDeviceMetal, kMemGfxDevice)(device);
}

void RegisterGfxDeviceMetal()
{
    RegisterGfxDeviceFactory(kRendererMetal, &CreateMetalGfxDevice);
}

namespace
{
// Run by the registration object below at runtime initialization; RemoveGfxDeviceMetal undoes both
// registrations at cleanup.
void InstallGfxDeviceMetal(void*)
{
    RegisterGfxDeviceMetal();
    SetMetalGpuProgramFactory(&CreateGpuProgramMetal);
}

void RemoveGfxDeviceMetal(void*)
{
    RegisterGfxDeviceFactory(kRendererMetal, nullptr);
    SetMetalGpuProgramFactory(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_GfxDeviceMetalFactory(&InstallGfxDeviceMetal, &RemoveGfxDeviceMetal);
} // namespace

GfxDeviceMetal::GfxDeviceMetal(metal::MTLDevice* device)
    : m_Device(metal::StrongRef<metal::MTLDevice>::Retain(device)),
      m_RenderPipelines(MakeZeroedKey<MetalPipelineKey>(), DeletedPipelineKeyMetal()), m_Viewport(0, 0, 0, 0),
      m_Scissor(0, 0, 0, 0)
{
    SetRenderer(kRendererMetal);
    SetMaxBufferedFrames(kMetalMaxFramesInFlight);
    SetDeviceValue(kMetalDefaultDepthFormat);
    // Before the semaphore is refilled: a handler of an earlier device that still ran under its
    // old generation could otherwise add a permit to the new count.
    s_Generation.fetch_add(1, std::memory_order_acq_rel);
    s_FrameSemaphore.Reset(kMetalMaxFramesInFlight);
    // As many permits as frames may be in flight, so that many submissions pass before one has to
    // wait for a completion.
    s_FrameSemaphore.Signal(kMetalMaxFramesInFlight);
    ResetBackBufferRecordsMetal();
    SetBackBufferSurfaces(&GetBackBufferColorMetal(), &GetBackBufferDepthMetal());
    m_ScratchBuffer = std::make_unique<MetalScratchBuffer>(m_Device.get(), 0, kScratchChunkSize, kScratchMaxChunks,
                                                           kScratchChunksKept);
    // The stream takes its memory from the scratch buffer, which therefore is made first and
    // destroyed after it.
    m_ConstantStream = std::make_unique<MetalConstantStream>(*m_ScratchBuffer);
    // The first frame does not come through StartNextFrameMetal, so its stream is opened here; the
    // EndFrame in PresentFrame closes it.
    m_ConstantStream->BeginFrame();
    m_RenderPassFormatIndex = -1;
    m_RenderPassFormats.reserve(16);
    ClearRandomWriteTargets();
    InvalidateState();
    ResetFrameStats();

    // What a vertex input reads when the mesh has no data for it.
    m_DefaultVertexAttributes = m_Device->newBufferWithLength(4 * sizeof(float), metal::MTLResourceStorageModeShared);
    // Failing to get the buffer does not stop construction; it is just not filled then.
    if (m_DefaultVertexAttributes)
    {
        const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        std::memcpy(m_DefaultVertexAttributes->contents(), ones, sizeof(ones));
    }
    // From here on the free functions find the device. Plug-ins are notified last, so that one
    // answering the event can already reach it.
    s_Device = this;
    SetMetalPluginDevice(this, this);
    NotifyGfxDeviceEvent(m_Device.get(), kRendererMetal, kGfxDeviceEventInitialize);
}

// Tears down in the order of dependence: users of the scratch buffer before the buffer, encoders
// before their command buffer. Plug-ins hear of the shutdown first, while everything still exists.
GfxDeviceMetal::~GfxDeviceMetal()
{
    NotifyGfxDeviceEvent(nullptr, kRendererMetal, kGfxDeviceEventShutdown);
    // A present waiting for a frame permit goes; then nothing else runs here.
    s_FrameSemaphore.Destroy();
    // Destroying the semaphore wakes a present that waits on it; it must have left
    // SubmitFrameMetal's wait before the members it would use go away.
    while (s_PresentsWaiting.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    SetMetalPluginDevice(nullptr, nullptr);
    m_ClearShader.Release(*this);
    m_CopyBlitShader.reset();
    // The dynamic vertex buffer holds a reference to the scratch buffer, so it has to go before
    // that is reset.
    ReleaseDynamicVBO();
    DeleteDefaultVertexStreams();
    // The declarations are destroyed while the device is still usable; pointers to them are
    // invalid from here on.
    m_VertexDeclarations.Clear();
    // Metal does not allow an encoder to be released before its encoding has ended.
    m_Commands.EndRenderEncoder();
    m_Commands.EndComputeEncoder();
    m_Commands.Clear();
    m_TextureManager.ClearSamplerCache();
    m_ConstantStream.reset();
    m_ScratchBuffer.reset();
    ReleaseRetiredChunks(true);
    ResetBackBufferRecordsMetal();
    SetBackBufferSurfaces(nullptr, nullptr);
    // Frames the GPU still works on carry the old generation, so their handlers will neither
    // publish a frame number nor signal.
    s_Generation.fetch_add(1, std::memory_order_acq_rel);
    // A newer device may have registered itself already, and its pointer must stay.
    if (s_Device == this)
        s_Device = nullptr;
}

// --- Frames -----------------------------------------------------------------------------------

bool GfxDeviceMetal::EnsureCommandBufferMetal()
{
    // False means that no command buffer could be had, and the caller must not encode.
    return m_Commands.EnsureCommandBuffer(GetMainDisplayCommandQueue());
}

namespace
{
// The main display's surface into the back buffer's record. Behind a
// render thread the client reads the record's size from the main thread:
// while the surface keeps its size, only its textures, drawable source and
// actions are written.
void RefreshBackBufferRecordMetal(RenderSurface* record, const RenderSurface* source)
{
    const bool sameShape = record->textureID == source->textureID && record->width == source->width &&
                           record->height == source->height && record->depth == source->depth &&
                           record->samples == source->samples && record->flags == source->flags &&
                           record->dim == source->dim && record->colorSurface == source->colorSurface;
    // Any difference in size, format flags or texture identity takes the full copy, which rewrites
    // the fields the main thread reads.
    if (!sameShape)
    {
        CopySurfaceRecordMetal(record, source);
        return;
    }
    record->loadAction = source->loadAction;
    record->storeAction = source->storeAction;
    RenderSurfaceMetal* to = AsMetal(record);
    const RenderSurfaceMetal* from = static_cast<const RenderSurfaceMetal*>(source);
    SetSurfaceTextureMetal(to->texture, from->texture);
    SetSurfaceTextureMetal(to->resolveOrStencilTexture, from->resolveOrStencilTexture);
    // The two kinds of record end in different fields. The source can be cast to the kind of the
    // record because sameShape has compared colorSurface.
    if (RenderSurfaceMetalColor* color = AsMetalColor(record))
        color->drawableSource = static_cast<const RenderSurfaceMetalColor*>(source)->drawableSource;
    else if (RenderSurfaceMetalDepth* depth = AsMetalDepth(record))
    {
        const RenderSurfaceMetalDepth* fromDepth = static_cast<const RenderSurfaceMetalDepth*>(source);
        SetSurfaceTextureMetal(depth->resolvedDepthTexture, fromDepth->resolvedDepthTexture);
        SetSurfaceTextureMetal(depth->resolvedStencilTexture, fromDepth->resolvedStencilTexture);
    }
}
} // namespace

void GfxDeviceMetal::FetchBackBufferMetal()
{
    // When the display has no surface, the record keeps what it held.
    if (RenderSurface* color = RealSurface(GetMainDisplayColorSurface()))
        RefreshBackBufferRecordMetal(&GetBackBufferColorMetal(), color);
    if (RenderSurface* depth = RealSurface(GetMainDisplayDepthSurface()))
        RefreshBackBufferRecordMetal(&GetBackBufferDepthMetal(), depth);
    // Set after the copies, since a full copy could bring in the source's own value.
    GetBackBufferColorMetal().backBuffer = 1;
    GetBackBufferDepthMetal().backBuffer = 1;
}

void GfxDeviceMetal::BeginFrame()
{
    const int frame = gMetalFrameNumber.load(std::memory_order_acquire);
    // The number only moves on in StartNextFrameMetal, so a second BeginFrame in frame 12 finds 12
    // already fetched and does not start the shell's frame again.
    if (frame != m_LastFetchedFrame)
    {
        ShellStartFrameRendering();
        FetchBackBufferMetal();
        m_LastFetchedFrame = frame;
    }
    EnsureCommandBufferMetal();
    SetInsideFrame(true);
}

void GfxDeviceMetal::EndFrame()
{
    // Lookups of this frame's new layouts took the mutex; from now on they need none.
    m_VertexDeclarations.Merge();
    SetInsideFrame(false);
}

// Finishes the frame in a fixed order: the render pass ends, the shell adds its part, the constant
// stream closes, and only then is the command buffer committed, as nothing can be encoded into it
// afterwards.
void GfxDeviceMetal::PresentFrame()
{
    EndRenderPassMetal();
    CorvaFrameStats stats;
    FillCorvaFrameStats(GetFrameStats(), stats);
    FillCorvaFrameTiming(CopyFrameTimingRecord(), stats);
    ShellCallbackPresent(stats);
    ShellEndFrameRendering();
    m_ConstantStream->EndFrame();
    // False means that the device is being destroyed; starting another frame would use members
    // that the destructor is taking down.
    if (!SubmitFrameMetal())
        return;
    StartNextFrameMetal(RealSurface(GetMainDisplayColorSurface()), RealSurface(GetMainDisplayDepthSurface()));
}

// Waits until fewer than the allowed number of frames are in flight, then commits the current
// command buffer. Returns false only when the semaphore was destroyed during or before the wait.
bool GfxDeviceMetal::SubmitFrameMetal()
{
    // Past the frame semaphore a device that is going does nothing more.
    s_PresentsWaiting.fetch_add(1, std::memory_order_acq_rel);
    s_FrameSemaphore.WaitForSignal();
    // Read before the count goes down: once it reaches zero the destructor may finish, and a new
    // device may reset the semaphore.
    const bool going = s_FrameSemaphore.IsDestroyed();
    s_PresentsWaiting.fetch_sub(1, std::memory_order_acq_rel);
    if (going)
        return false;
    metal::MTLCommandBuffer* commands = m_Commands.CommandBuffer();
    if (commands == nullptr)
    {
        // No command buffer means no handler to return the permit taken above, so it is returned
        // here; otherwise each such frame would leave one permit fewer.
        s_FrameSemaphore.Signal(1);
        return true;
    }
    // Both are captured by value and the device is not, because the handler may run after it has
    // been destroyed.
    const int32_t frame = gMetalFrameNumber.load(std::memory_order_acquire);
    const uint32_t generation = s_Generation.load(std::memory_order_acquire);
    // Runs on the completion thread: it only publishes the frame and
    // returns the permit, also when the buffer ended with an error.
    commands->addCompletedHandler(
        [frame, generation](metal::MTLCommandBuffer*)
        {
            if (s_Generation.load(std::memory_order_acquire) != generation)
                return;
            // Stored before the permit is returned, so a present that this permit lets through
            // already sees the frame as completed. After frame 9 completes, a buffer stamped 8 can
            // be written in place.
            gMetalCompletedFrame.store(frame, std::memory_order_release);
            s_FrameSemaphore.Signal(1);
        });
    // The handler is added before the commit because Metal accepts none on a committed command
    // buffer.
    m_Commands.Commit(false);
    return true;
}

void GfxDeviceMetal::StartNextFrameMetal(RenderSurface* color, RenderSurface* depth)
{
    // First, so that whatever is stamped while the next frame is set up counts as used by that
    // frame and not by the one just submitted.
    gMetalFrameNumber.fetch_add(1, std::memory_order_acq_rel);
    // The last command buffer has been committed, and binding the targets below needs a current
    // one.
    EnsureCommandBufferMetal();
    SetBackBufferColorDepthSurface(color, depth);
    RenderSurfaceMetalColor& backColor = GetBackBufferColorMetal();
    RenderSurfaceMetalDepth& backDepth = GetBackBufferDepthMetal();
    // The actions and flags are written before the records are bound as render targets, so the
    // first pass of the frame starts with them.
    backColor.loadAction = 1;
    backDepth.loadAction = 1;
    if (GetGraphicsCaps().metal.hasDepthMSAAResolve)
    {
        backColor.resolveFlags = 0;
        backDepth.resolveFlags = 0;
    }
    RenderSurface* colors[1] = {&backColor};
    SetRenderTargetsFromSurfaces(*this, 1, colors, &backDepth, 0, -1, 0, 0);
    // The pool moves on to the new frame before the constant stream opens, as the stream allocates
    // from it.
    m_ScratchBuffer->NewFrame();
    ReleaseRetiredChunks(false);
    m_ConstantStream->BeginFrame();
}

bool GfxDeviceMetal::IsThreadable() const
{
    return true;
}

// No lost state is tracked for this device, which is also why ReloadResources has nothing to do.
bool GfxDeviceMetal::IsValidState()
{
    return true;
}

void GfxDeviceMetal::FinishRendering() {}

void GfxDeviceMetal::ReloadResources() {}

// --- State ------------------------------------------------------------------------------------

void GfxDeviceMetal::InvalidateState()
{
    // Marks everything as unknown so that the next draw sets it again, even if the same state
    // objects are chosen.
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    m_CurrentRenderPipeline = nullptr;
    m_CurrentComputePipeline = nullptr;
    // No stencil reference from 0 to 255 equals -1, so the next SetStencilState gets past its
    // early return even with an unchanged state.
    m_StencilReference = -1;
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    // The cached value is a number and is turned into a bool for the comparison; an unchanged
    // setting costs no new state at the next draw.
    if ((GetCachedState().invertProjectionMatrix != 0) == enable)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
}

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendStateDesc& desc)
{
    // Nothing is created on the Metal side here; the description is only interned, and asking
    // again for the same one gives the same pointer.
    return Intern(m_BlendStates, desc);
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthStateDesc& desc)
{
    return Intern(m_DepthStates, desc);
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilStateDesc& desc)
{
    return Intern(m_StencilStates, desc);
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterStateDesc& desc)
{
    return Intern(m_RasterStates, desc);
}

void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state)
{
    // It takes effect through the pipeline at the next draw.
    m_BlendState = state;
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    // Comparing pointers is enough, because Intern gives equal descriptions one record.
    if (state == m_RasterState)
        return;
    m_RasterState = state;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_DepthState)
        return;
    m_DepthState = state;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference is compared as well: the same state with reference 2 instead of 1 still has to
    // be set again.
    if (state == m_StencilState && stencilRef == m_StencilReference)
        return;
    m_StencilState = state;
    m_StencilReference = stencilRef;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetSRGBWrite(bool enable)
{
    // Only remembered here; no dirty flag is raised.
    m_SRGBWrite = enable;
}

bool GfxDeviceMetal::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    if ((GetCachedState().userBackfaceMode != 0) == enable)
        return;
    StoreUserBackfaceMode(enable);
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetForceCullMode(int cullMode)
{
    if (GetCachedState().forceCullMode == cullMode)
        return;
    StoreForceCullMode(cullMode);
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (wire == m_Wireframe)
        return;
    m_Wireframe = wire;
    m_RasterDirty = true;
}

bool GfxDeviceMetal::GetWireframe() const
{
    return m_Wireframe;
}

void GfxDeviceMetal::SetInvertWinding(bool invert)
{
    if (invert == m_InvertWinding)
        return;
    m_InvertWinding = invert;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias)
{
    // Passed to the base without a comparison, so each call makes the raster state dirty even with
    // unchanged values.
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_RasterDirty = true;
}

// --- Programs -------------------------------------------------------------------------------

bool GfxDeviceMetal::IsShaderActive(int stage) const
{
    // A stage outside the array is answered with false instead of being read.
    return stage >= 0 && stage < kShaderStageCount && m_Programs[stage] != nullptr;
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const ChannelInfoArray& channels)
{
    // A known layout is found without a lock; a new one is made under the cache's mutex and moves
    // to the lock-free table at the next EndFrame.
    return m_VertexDeclarations.GetVertexDeclaration(channels);
}

void GfxDeviceMetal::DestroySubProgram(Tintwork::SubProgram* subProgram)
{
    // The variant's destructor hands its GPU program to DestroyGpuProgram.
    if (subProgram != nullptr)
        CORVA_DELETE(subProgram, kMemShader);
}

void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    // Pipeline keys hold the program's address. If they stayed, a later program allocated at the
    // same address would be given a pipeline built from the deleted one. Programs of another type
    // give a null cast and have no entries.
    if (const GpuProgramMetal* metal = dynamic_cast<const GpuProgramMetal*>(program))
        m_RenderPipelines.EraseIf([metal](const MetalPipelineKey& key, const auto&)
                                  { return key.vertexProgram == metal || key.fragmentProgram == metal; });
    // One program may be bound to several stages, so all of them are searched, and no slot points
    // to it when the base destroys it.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        if (m_Programs[stage] == program)
        {
            m_Programs[stage] = nullptr;
            m_Parameters[stage] = nullptr;
        }
    GfxDevice::DestroyGpuProgram(program);
}

// --- Buffers, textures, surface textures, readback ----------------------------------------------

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    // It allocates from the device's scratch buffer, so it must be released before that buffer, as
    // the destructor does.
    return CORVA_NEW(MetalDynamicVBO, kMemGfxDevice)(*this, *m_ScratchBuffer);
}

void GfxDeviceMetal::CopyTexture(TextureID source, TextureID destination)
{
    CopyTextureMetal(*this, PrepareTextureCopyMetal(source, destination, false), MetalTextureCopyRange());
}

void GfxDeviceMetal::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int, TextureID destination,
                                        int destinationElement, int destinationMip, int)
{
    MetalTextureCopyRange range;
    range.kind = MetalTextureCopyRange::kElement;
    // Negative indices become 0. Converted directly, -1 would turn into the largest unsigned
    // number and name a slice that does not exist.
    range.sourceSlice = metal::NSUInteger(std::max(sourceElement, 0));
    range.sourceLevel = metal::NSUInteger(std::max(sourceMip, 0));
    range.destinationSlice = metal::NSUInteger(std::max(destinationElement, 0));
    range.destinationLevel = metal::NSUInteger(std::max(destinationMip, 0));
    CopyTextureMetal(*this, PrepareTextureCopyMetal(source, destination, false), range);
}

void GfxDeviceMetal::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int, int sourceX,
                                       int sourceY, int width, int height, TextureID destination,
                                       int destinationElement, int destinationMip, int destinationX, int destinationY,
                                       int)
{
    // Rejected before the unsigned conversions below, where a negative coordinate would become a
    // huge one. Empty rectangles copy nothing.
    if (sourceX < 0 || sourceY < 0 || width <= 0 || height <= 0 || destinationX < 0 || destinationY < 0)
        return;
    MetalTextureCopyRange range;
    range.kind = MetalTextureCopyRange::kRegion;
    range.sourceSlice = metal::NSUInteger(std::max(sourceElement, 0));
    range.sourceLevel = metal::NSUInteger(std::max(sourceMip, 0));
    range.destinationSlice = metal::NSUInteger(std::max(destinationElement, 0));
    range.destinationLevel = metal::NSUInteger(std::max(destinationMip, 0));
    // The region is a flat rectangle: z is 0 and the depth is 1.
    range.sourceOrigin = metal::MTLOrigin{metal::NSUInteger(sourceX), metal::NSUInteger(sourceY), 0};
    range.size = metal::MTLSize{metal::NSUInteger(width), metal::NSUInteger(height), 1};
    range.destinationOrigin = metal::MTLOrigin{metal::NSUInteger(destinationX), metal::NSUInteger(destinationY), 0};
    CopyTextureMetal(*this, PrepareTextureCopyMetal(source, destination, true), range);
}

bool GfxDeviceMetal::CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat)
{
    return CreateColorSurfaceTexturesMetal(surface, colorFormat);
}

bool GfxDeviceMetal::CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat)
{
    return CreateDepthSurfaceTexturesMetal(surface, depthFormat);
}

void GfxDeviceMetal::DestroyRenderSurfaceImpl(RenderSurface* surface)
{
    DestroyRenderSurfaceTexturesMetal(*this, surface);
}

MetalBlitShader& GfxDeviceMetal::GetCopyBlitShaderMetal()
{
    // Made at the first copy that needs it and kept until the device is destroyed, so the
    // reference stays good for that long.
    if (!m_CopyBlitShader)
        m_CopyBlitShader = std::make_unique<MetalBlitShader>();
    return *m_CopyBlitShader;
}

BufferMetal* GfxDeviceMetal::FindComputeBufferMetal(ComputeBufferID id) const
{
    // The map is kept by the compute buffers themselves, which enter it when constructed and leave
    // it when destroyed; an unknown id gives null.
    const auto found = m_ComputeBuffers.find(id.m_ID);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

// --- Surface records ------------------------------------------------------------------------

int GfxDeviceMetal::GetRenderSurfaceSize(bool color) const
{
    return MetalSurfaceRecordSize(color);
}

void GfxDeviceMetal::DeallocRenderSurface(RenderSurface* surface)
{
    // The textures are released while the record still exists; the base call then frees its
    // memory.
    ReleaseSurfaceTexturesMetal(surface);
    GfxDevice::DeallocRenderSurface(surface);
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source)
{
    CopySurfaceRecordMetal(destination, source);
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    if (surface == nullptr)
        return;
    RenderSurfaceMetal* record = AsMetal(surface);
    metal::NSString* label = metal::NSString::stringWithUTF8String(name);
    metal::Send(record->texture, &metal::MTLTexture::setLabel, label);
    // Both textures get the same label, so a surface's resolve or stencil texture shows under the
    // surface's name in GPU tools.
    metal::Send(record->resolveOrStencilTexture, &metal::MTLTexture::setLabel, label);
}

// --- Queries ---------------------------------------------------------------------------------

void* GfxDeviceMetal::GetNativeGfxDevice()
{
    return m_Device.get();
}

bool GfxDeviceMetal::SetCurrentDisplay(int)
{
    // The device draws to the main display only, so a switch is always answered with false.
    return false;
}

void GfxDeviceMetal::CreateComputeConstantBuffers(int, const uint32_t*, ComputeConstantBufferHandle*) {}

void GfxDeviceMetal::DestroyComputeConstantBuffers(int, ComputeConstantBufferHandle*) {}

// --- The native plug-ins' side ----------------------------------------------------------------

metal::MTLDevice* GfxDeviceMetal::GetPluginMTLDevice()
{
    return m_Device;
}

metal::MTLCommandBuffer* GfxDeviceMetal::GetPluginCommandBuffer()
{
    // The buffer of the moment: it is replaced at each present and may also be when a compute
    // buffer is waited for, so a plug-in should not keep it.
    return m_Commands.CommandBuffer();
}

metal::NSObject* GfxDeviceMetal::GetPluginRenderEncoder()
{
    return m_Commands.RenderEncoder();
}

void GfxDeviceMetal::EndPluginRenderPass()
{
    // Lets a plug-in open an encoder of its own, which Metal does not allow while the render
    // encoder is open.
    EndRenderPassMetal();
}

metal::NSObject* GfxDeviceMetal::GetPluginSurfaceTexture(RenderSurface* surface)
{
    // The surface is read without a check and must not be null; the same holds for the two calls
    // below.
    return AsMetal(surface)->texture;
}

metal::NSObject* GfxDeviceMetal::GetPluginSurfaceResolveTexture(RenderSurface* surface)
{
    // One field serves two purposes: it is the resolve texture of a color surface and the stencil
    // texture of a depth surface. Each of these two calls answers null for the other kind, so a
    // plug-in cannot take one for the other.
    return surface->colorSurface != 0 ? AsMetal(surface)->resolveOrStencilTexture : nullptr;
}

metal::NSObject* GfxDeviceMetal::GetPluginSurfaceStencilTexture(RenderSurface* surface)
{
    return surface->colorSurface == 0 ? AsMetal(surface)->resolveOrStencilTexture : nullptr;
}

#undef METAL_NOT_AVAILABLE_YET
