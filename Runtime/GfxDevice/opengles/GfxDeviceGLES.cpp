/*
 * Implements a graphics device over OpenGL and OpenGL ES: it brings up the context, maps engine
 * texture IDs to GL names, and handles render targets, uploads, frames and recovery from a lost
 * context. Render target changes are lazy: SetRenderTargetsImpl records a setup in the current
 * context's framebuffer state, and ApplyPendingFramebufferGLES binds it when something is about to
 * use it. Load and store actions travel on the surfaces themselves until that bind. Cached GL
 * state in m_State describes the current context, so switching contexts, running a plug-in or
 * recovering a context has to invalidate it. Init must succeed before other calls, because they
 * rely on the context manager and a current context record.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/SparseTextureGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Platform/iOS/GLContextHandle.h"
#include "Runtime/Platform/iOS/GraphicsContextShell.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace
{
// Set by Init once a context exists and cleared by the destructor; not owned here.
GfxDeviceGLES* s_Device = nullptr;

// Indexed by context level 0 to 12, so the order is fixed: level 1 gives ES 2.0, level 4 gives ES
// 3.1 AEP and level 12 gives OpenGL 4.5.
const char* const kLevelNames[] = {
    " <OpenGL>",     " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>",
    " <OpenGL 3.2>", " <OpenGL 3.3>",    " <OpenGL 4.0>",    " <OpenGL 4.1>",    " <OpenGL 4.2>",
    " <OpenGL 4.3>", " <OpenGL 4.4>",    " <OpenGL 4.5>"};
// Must keep the same length and order as kLevelNames, because Init uses one index for both tables.
const char* const kClampedLevelNames[] = {
    " <OpenGL>",
    " <OpenGL ES 2.0 (no extensions)>",
    " <OpenGL ES 3.0 (no extensions)>",
    " <OpenGL ES 3.1 (no extensions)>",
    " <OpenGL ES 3.1 AEP (no extensions)>",
    " <OpenGL 3.2 (no extensions)>",
    " <OpenGL 3.3 (no extensions)>",
    " <OpenGL 4.0 (no extensions)>",
    " <OpenGL 4.1 (no extensions)>",
    " <OpenGL 4.2 (no extensions)>",
    " <OpenGL 4.3 (no extensions)>",
    " <OpenGL 4.4 (no extensions)>",
    " <OpenGL 4.5 (no extensions)>",
};

// Levels 2 to 4 share one renderer, since ES 3.0, 3.1 and 3.1 AEP differ in level only. Level 0
// and the desktop levels from 5 up fall through to the core renderer.
int RendererForLevel(int level)
{
    if (level == 1)
        return kRendererOpenGLES20;
    if (level >= 2 && level <= 4)
        return kRendererOpenGLES3x;
    return kRendererOpenGLCore;
}

// No lock: the map's lookup is safe on any thread, and records are made and
// deleted on the device's own thread.
TextureRecordGLES* FindTextureRecord(TextureID texture)
{
    // Null for an ID without a record. Callers also have to test for name 0, which marks a record
    // whose GL texture has not been created yet.
    return static_cast<TextureRecordGLES*>(TextureIdMap::Find(texture));
}

constexpr const char* kPluginErrorSource = "Runtime/GfxDevice/opengles/GfxDeviceGLES";

} // namespace

// --- Creation -----------------------------------------------------------------------------------

int ContextLevelForRendererGLES(int renderer, int shellAPI)
{
    switch (renderer)
    {
    case kRendererOpenGLES20:
        return 1;
    case kRendererOpenGLCore:
        // The highest level in the name tables, OpenGL 4.5.
        return 12;
    case kRendererOpenGLES3x:
        // Shell APIs 2 to 5 map to levels 1 to 4, so API 3 asks for level 2 (ES 3.0). Other values
        // ask for level 4. API 2 yields level 1, and Init then reports the ES 2.0 renderer even
        // though ES 3.x was requested.
        return shellAPI >= 2 && shellAPI <= 5 ? shellAPI - 1 : 4;
    default:
        return 0;
    }
}

// The factory for the three GL renderers; the renderer argument decides the level. The caller owns
// the returned device, or gets null when no context could be made.
GfxDevice* CreateGfxDeviceGLES(int renderer)
{
    const int level = ContextLevelForRendererGLES(renderer, GetShellRenderingAPI());
    GfxDeviceGLES* device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
    if (!device->Init(level))
    {
        // The destructor copes with a device whose Init failed: m_Initialized is still false, so
        // it makes no GL calls.
        CORVA_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

void RegisterGfxDeviceGLES()
{
    RegisterGfxDeviceFactory(kRendererOpenGLES20, &CreateGfxDeviceGLES);
    RegisterGfxDeviceFactory(kRendererOpenGLES3x, &CreateGfxDeviceGLES);
    RegisterGfxDeviceFactory(kRendererOpenGLCore, &CreateGfxDeviceGLES);
}

namespace
{
void InstallGfxDeviceGLES(void*)
{
    RegisterGfxDeviceGLES();
}

void RemoveGfxDeviceGLES(void*)
{
    // A null factory withdraws the renderer, undoing RegisterGfxDeviceGLES.
    RegisterGfxDeviceFactory(kRendererOpenGLES20, nullptr);
    RegisterGfxDeviceFactory(kRendererOpenGLES3x, nullptr);
    RegisterGfxDeviceFactory(kRendererOpenGLCore, nullptr);
}

// Ties the factories to the runtime's own start and stop, so no other code has to call the
// registration.
RegisterRuntimeInitializeAndCleanup s_GfxDeviceGLESFactories(&InstallGfxDeviceGLES, &RemoveGfxDeviceGLES);
} // namespace

// Null until an Init has obtained its context, and again after the device is destroyed.
GfxDeviceGLES* GetRealGfxDeviceGLES()
{
    return s_Device;
}

GfxDeviceGLES::GfxDeviceGLES() : m_Viewport(0, 0, 0, 0), m_Scissor(0, 0, 0, 0) {}

// The order matters: context first, then the API layer that queries it, then the context record,
// and the cached state last. False means no context was current, and the object may then only be
// deleted.
bool GfxDeviceGLES::Init(int level)
{
    m_Level = level;
    // Level 1 asks for an ES 2 context and every other level for version 3.
    CreateMasterGraphicsContext(level != 1 ? 3 : 2);
    // Nothing can be drawn without a context: the caller reports the failure.
    if (GetCurrentContextHandle() == kNoGLContextHandle)
    {
        LogReport(kLogModeError, "OpenGL ES: no graphics context is current after creating the master context");
        return false;
    }
    SetDeviceStateGLES(&m_State);
    SetRenderer(RendererForLevel(level));

    // Has to exist before SetActiveContext below, which dereferences it.
    m_ContextManager = std::make_unique<ContextManagerGLES>(m_Api);
    // The level asked for is replaced by the one the API layer returns; the log line and name
    // index below use that one, while the renderer was chosen from the request.
    m_Level = m_Api.Init(level);
    m_State.api = &m_Api;
    m_State.defaults = this;
    s_Device = this;

    // Makes the record of the context that is already current, with its default framebuffer.
    // InvalidateState below needs that record.
    SetActiveContext(reinterpret_cast<void*>(kCurrentContextHandleGLES));

    const GraphicsCaps& caps = GetGraphicsCaps();
    // A level outside the tables is named by entry 0 instead of reading past the end.
    const int nameIndex = m_Level >= 0 && m_Level <= 12 ? m_Level : 0;
    const char* levelName =
        HasCommandLineArgument("force-clamped") ? kClampedLevelNames[nameIndex] : kLevelNames[nameIndex];
    PrintfConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                  m_Level >= 1 && m_Level <= 4 ? " ES " : " ", caps.gles.majorVersion, caps.gles.minorVersion,
                  levelName, int(m_Api.GetCurrentContext()));

    InitDeviceStateGLES(m_State);
    InvalidateState();

    // From here the destructor does the full teardown, which needs a context and the managers made
    // above.
    m_Initialized = true;
    SetGlobalDepthBias(0.0f, 0.0f);
    StoreUserBackfaceMode(false);
    SetRasterStateDirty();
    // Plug-ins are told last, when the device can already be used from their callback.
    NotifyGfxDeviceEvent(nullptr, GetRenderer(), kGfxDeviceEventInitialize);
    return true;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // Init stopped early, so there are no GL objects to free. The global pointers are cleared only
    // if they refer to this device, leaving another device's registration alone.
    if (!m_Initialized)
    {
        if (GetDeviceStateGLES() == &m_State)
            SetDeviceStateGLES(nullptr);
        if (s_Device == this)
            s_Device = nullptr;
        return;
    }
    // GL deletes act on the current context, so this thread has to hold it before anything below
    // is released.
    AcquireContext();
    // Sent before the teardown, so plug-ins can still free their own GL objects.
    NotifyGfxDeviceEvent(nullptr, GetRenderer(), kGfxDeviceEventShutdown);
    DeleteDefaultVertexStreams();
    // The holders of pooled buffers let go before ReleaseBufferManagerGLES takes the pool away;
    // the same order is kept in ReloadResources.
    m_State.constantBuffers.Clear();
    ReleaseComputeResources();
    ReleaseDynamicVBO();
    ReleaseBufferManagerGLES();
    m_VertexDeclarations.Clear();
    // Without sampler object support there is no entry point to call, and a zero slot never held a
    // sampler.
    if (GetGraphicsCaps().gles.hasSamplerObjects)
        for (GLuint& sampler : m_State.samplerObjects)
            if (sampler != 0)
                m_Api.DeleteSampler(sampler);
    // The context records go after the GL deletes above and before the display surface.
    m_ContextManager.reset();
    ReleaseDisplaySurface();
    SetDeviceStateGLES(nullptr);
    s_Device = nullptr;
}

// --- Contexts -----------------------------------------------------------------------------------

void GfxDeviceGLES::SetActiveContext(void* context)
{
    GraphicsContextGLES* record = m_ContextManager->SetActiveContext(reinterpret_cast<GLContextHandle>(context), this);
    // The cached bindings describe the previous context; keeping them would make later calls skip
    // state the new context never received.
    InvalidateDeviceStateGLES(m_State);
    FlushPendingMipmaps();
    ResetToDefaultFramebufferGLES(record->framebuffer);
    // The base device gets pointers into the context's record, so they have to be set again
    // whenever the records are released, as ReloadResources does.
    SetBackBufferSurfaces(&record->framebuffer.defaultColor, &record->framebuffer.defaultDepth);
}

ContextNameGLES GfxDeviceGLES::DefaultFramebuffer(GLContextHandle context)
{
    // Works without a manager or a matching record by answering name 0, the window system's own
    // framebuffer, in the context asked for.
    GraphicsContextGLES* record = m_ContextManager ? m_ContextManager->Find(context) : nullptr;
    return record != nullptr ? record->framebuffer.defaultFramebuffer : ContextNameGLES{0, context};
}

ContextNameGLES GfxDeviceGLES::DefaultVertexArray(GLContextHandle context)
{
    GraphicsContextGLES* record = m_ContextManager ? m_ContextManager->Find(context) : nullptr;
    // Unlike DefaultFramebuffer, an unknown handle falls back to the current context's record
    // before name 0 is returned.
    if (record == nullptr && m_ContextManager)
        record = m_ContextManager->GetCurrent();
    if (record == nullptr || !GetGraphicsCaps().gles.hasVertexArrayObject)
        return ContextNameGLES{0, context};
    // A context made again has lost its objects: the name is made anew.
    if (record->vertexArray.name == kInvalidNameGLES || !m_Api.IsVertexArray(record->vertexArray))
        record->vertexArray = m_Api.CreateVertexArray();
    return record->vertexArray;
}

// --- Lifetime and state -------------------------------------------------------------------------

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_State.builtinMatricesDirty = 1;
    InvalidateDeviceStateGLES(m_State);
    ApplyFrontFace();
    // The framebuffer is not bound here: a rebind is left pending, and the viewport and scissor
    // will be given to GL again with it.
    MarkFullRebindGLES(CurrentFramebuffer());
}

void GfxDeviceGLES::BeforePluginRender()
{
    // Binding is lazy, so without this the plug-in would draw into whatever framebuffer was bound
    // last.
    ApplyPendingFramebufferGLES(CurrentFramebuffer());
    CheckErrorGLES("OPENGL NATIVE PLUG-IN ERROR", kPluginErrorSource, __LINE__);
}

void GfxDeviceGLES::AfterPluginRender()
{
    CheckErrorGLES("OPENGL NATIVE PLUG-IN ERROR", kPluginErrorSource, __LINE__);
    // The plug-in may have changed any GL state, so the cache no longer describes the context.
    InvalidateState();
}

int GfxDeviceGLES::GetContextLevel() const
{
    return GetGraphicsCaps().gles.level;
}

void GfxDeviceGLES::SetInvertProjectionMatrix(bool /*enable*/)
{
    // The GL convention holds: projections stay as they are.
}

void GfxDeviceGLES::BlendBarrier()
{
    // Advanced blend equations without coherent support give undefined results where primitives
    // overlap, unless a barrier separates them. Coherent hardware orders them itself, and without
    // the extension there is nothing to order.
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent)
        m_Api.GL().BlendBarrier();
}

void GfxDeviceGLES::BeforeTextureUpload(const TextureRecordGLES& record)
{
    // A texture compute wrote must not be overwritten before those writes land.
    m_State.barriers.IssueIfWritten(m_Api.GL(), record.lastWritten, GL_TEXTURE_UPDATE_BARRIER_BIT);
}

// --- Render surfaces ----------------------------------------------------------------------------

void GfxDeviceGLES::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    // A multisampled colour resolve goes from a renderbuffer to a texture, so depth surfaces are
    // refused here and missing GL objects are refused below.
    if (source == nullptr || destination == nullptr || source->colorSurface == 0 || destination->colorSurface == 0)
    {
        LogReport(kLogModeWarning, "RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const RenderSurfaceGLES& from = *static_cast<const RenderSurfaceGLES*>(source);
    const RenderSurfaceGLES& to = *static_cast<const RenderSurfaceGLES*>(destination);
    const TextureRecordGLES* record = FindTextureRecord(to.textureID);
    if (from.renderbuffer == 0 || record == nullptr || record->name == 0)
    {
        LogReport(kLogModeWarning, "RenderTexture: Resolving NULL buffers.");
        return;
    }
    // If a compute shader wrote the destination, those writes must land before it is used as a
    // framebuffer attachment.
    IssueBarrierIfWritten(record->lastWritten, GL_FRAMEBUFFER_BARRIER_BIT);
    FramebufferStateGLES& state = CurrentFramebuffer();
    // The pending setup is bound first, so its load actions take effect before the resolve rather
    // than after it.
    ApplyPendingFramebufferGLES(state);
    ResolveColorSurfaceGLES(state, to, from);
}

// Copies depth from the framebuffer that is bound, not from a surface passed in; the colour
// argument is unused. Colour surfaces and surfaces without storage are ignored.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurface* /*color*/, RenderSurface* depth)
{
    if (depth == nullptr || depth->colorSurface != 0 || (depth->flags & kSurfaceFlagNoStorage) != 0)
        return;
    const RenderSurfaceGLES& destination = *static_cast<const RenderSurfaceGLES*>(depth);
    if (const TextureRecordGLES* record = FindTextureRecord(destination.textureID))
        IssueBarrierIfWritten(record->lastWritten, GL_FRAMEBUFFER_BARRIER_BIT);
    FramebufferStateGLES& state = CurrentFramebuffer();
    // The blit below reads state.boundFramebuffer, which has to be the current setup by then. This
    // runs even where blits are missing and the copy is skipped.
    ApplyPendingFramebufferGLES(state);
    if (!GetGraphicsCaps().gles.hasFramebufferBlit)
        return;
    const ContextNameGLES target = GetDepthOnlyFramebufferGLES(state, depth);
    m_Api.ResolveFramebuffer(state.boundFramebuffer, kReadBufferUnchanged, target, destination.width,
                             destination.height, kBlitDepth);
    // The resolve changes the framebuffer bindings in GL, so the bound targets are put back for
    // the draws that follow.
    BindTargetsGLES(state, kBindBoundTargetsAgain);
}

// Marks contents as not needed; GL is not touched until the next bind or unbind acts on the marks.
void GfxDeviceGLES::DiscardContents(RenderSurface*& surface)
{
    if (surface == nullptr)
        return;
    const GfxRenderTargetSetup& current = CurrentFramebuffer().currentSetup;
    // Bound here means part of the current setup, even if its GL bind is still pending.
    bool bound = surface == current.depth;
    for (int i = 0; i < current.colorCount && !bound; ++i)
        bound = current.color[i] == surface;
    surface->loadAction = kLoadActionDontCare;
    // A store discard makes sense for a surface in use and needs invalidation support. In any
    // other case the action is reset to 0, so an earlier discard does not linger.
    surface->storeAction = bound && GetGraphicsCaps().gles.hasInvalidateFramebuffer ? kStoreActionDontCare : 0;
}

RenderSurface* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const GfxRenderTargetSetup& current = CurrentFramebuffer().currentSetup;
    // An index outside the targets in use gives null; slots past colorCount are not read.
    return index >= 0 && index < current.colorCount ? current.color[index] : nullptr;
}

RenderSurface* GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return CurrentFramebuffer().currentSetup.depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    return CurrentFramebuffer().currentSetup.colorCount;
}

int GfxDeviceGLES::GetRenderSurfaceSize(bool /*color*/) const
{
    // Surfaces must be allocated at the derived size, because the methods here cast RenderSurface
    // pointers straight to RenderSurfaceGLES.
    return int(sizeof(RenderSurfaceGLES));
}

bool GfxDeviceGLES::CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat)
{
    RenderSurfaceGLES& gles = *static_cast<RenderSurfaceGLES*>(surface);
    // The sRGB flag is part of the format choice, so it must be set on the surface before its
    // storage is made.
    const int format = GraphicsFormatForRenderTextureGLES(colorFormat, (surface->flags & kSurfaceFlagSRGB) != 0);
    return CreateRenderSurfaceStorageGLES(m_State, gles, format, true);
}

bool GfxDeviceGLES::CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat)
{
    RenderSurfaceGLES& gles = *static_cast<RenderSurfaceGLES*>(surface);
    return CreateRenderSurfaceStorageGLES(m_State, gles, GraphicsFormatForDepthGLES(depthFormat), false);
}

void GfxDeviceGLES::AliasRenderSurface(RenderSurface* surface, TextureID sourceTextureID)
{
    if (surface != nullptr)
        AliasRenderSurfaceGLES(*static_cast<RenderSurfaceGLES*>(surface), sourceTextureID);
}

namespace
{
// False when every attachment in use has name 0, which is how the window system's framebuffer
// appears. SetBackBufferColorDepthSurface then uses framebuffer 0 instead of creating an object.
bool NamesAnyGLObject(const FramebufferKeyGLES& key)
{
    for (int i = 0; i < key.colorCount; ++i)
        if (key.colorTextures[i] != 0 || key.colorRenderbuffers[i] != 0)
            return true;
    return key.hasDepth && (key.depthTexture != 0 || key.depthRenderbuffer != 0 || key.stencilRenderbuffer != 0);
}

// The setup compared as words: everything after the colour targets, then the
// targets in use. Slots past the count name nothing a bind reads (a setup that
// differs only there has the same framebuffer), and a call of the library's
// memcmp costs as much as the rest of setting the same targets again.
bool SameSetupBytes(const GfxRenderTargetSetup& a, const GfxRenderTargetSetup& b)
{
    // No padding means equal values have equal bytes, and a size that is a multiple of eight lets
    // the word loop cover the record exactly, without reading past it.
    static_assert(sizeof(GfxRenderTargetSetup) % sizeof(uint64_t) == 0 &&
                  std::has_unique_object_representations_v<GfxRenderTargetSetup>);
    // The tail starts right after the colour array and holds the count, the flags and the load
    // actions, so a changed load action alone already makes two setups differ.
    constexpr size_t kTail = offsetof(GfxRenderTargetSetup, depth);
    static_assert(kTail == sizeof(a.color) && kTail % sizeof(uint64_t) == 0);
    const auto* bytesA = reinterpret_cast<const unsigned char*>(&a);
    const auto* bytesB = reinterpret_cast<const unsigned char*>(&b);
    // Differences are gathered without an early exit, which keeps the loop free of branches in the
    // common case of equal setups.
    uint64_t difference = 0;
    for (size_t offset = kTail; offset < sizeof(GfxRenderTargetSetup); offset += sizeof(uint64_t))
    {
        uint64_t wordA, wordB;
        // Copying through memcpy avoids the aliasing and alignment rules that a cast to uint64_t
        // would break.
        std::memcpy(&wordA, bytesA + offset, sizeof(wordA));
        std::memcpy(&wordB, bytesB + offset, sizeof(wordB));
        difference |= wordA ^ wordB;
    }
    if (difference != 0)
        return false;
    // The counts are equal here; beyond the slots a count is refused.
    const int count = std::clamp(a.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        if (a.color[i] != b.color[i])
            return false;
    return true;
}

// Compares surface pointers, so an alias that shares the same GL object does not count as a use.
// The extra slot bound protects against a count larger than the array.
bool SetupUses(const GfxRenderTargetSetup& setup, const RenderSurface* surface)
{
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (setup.color[i] == surface)
            return true;
    return setup.depth == surface;
}

// The setup is const, but the surfaces it points to are changed. Only discards are copied back; a
// setup that asks to keep contents leaves a discard already on the surface in place.
void ReturnSetupDiscardsGLES(const GfxRenderTargetSetup& setup)
{
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (setup.colorLoadAction[i] == kLoadActionDontCare && setup.color[i] != nullptr)
            setup.color[i]->loadAction = kLoadActionDontCare;
    if (setup.depthLoadAction == kLoadActionDontCare && setup.depth != nullptr)
        setup.depth->loadAction = kLoadActionDontCare;
}
} // namespace

void GfxDeviceGLES::DestroyRenderSurfaceImpl(RenderSurface* surface)
{
    RenderSurfaceGLES& gles = *static_cast<RenderSurfaceGLES*>(surface);
    GraphicsContextGLES* current = m_ContextManager->GetCurrent();
    // Framebuffer objects belong to their context: the others delete theirs
    // when they are current again.
    m_ContextManager->ForEach(
        [&](GraphicsContextGLES& context)
        {
            if (&context == current)
                return;
            FramebufferStateGLES& other = context.framebuffer;
            if (SetupUses(other.boundSetup, surface))
                other.boundValid = false;
            if (SetupUses(other.currentSetup, surface))
                other.currentValid = false;
            if (gles.textureID.IsValid())
                other.forgetTextures.push_back(gles.textureID);
            // A depth surface with a separate stencil renderbuffer queues two names; a texture
            // surface has 0 in both fields and queues none.
            for (GLuint renderbuffer : {gles.renderbuffer, gles.stencilRenderbuffer})
                if (renderbuffer != 0)
                    other.forgetRenderbuffers.push_back(renderbuffer);
        });
    // FlushPendingMipmaps dereferences the queued pointers, so a destroyed surface must not stay
    // in the list.
    m_PendingMipmaps.erase(std::remove(m_PendingMipmaps.begin(), m_PendingMipmaps.end(), surface),
                           m_PendingMipmaps.end());
    if (current != nullptr)
    {
        FramebufferStateGLES& state = current->framebuffer;
        // Cached framebuffers are found by the names they attach, so this has to run while the
        // surface still holds them.
        DeleteFramebuffersUsingGLES(state, gles.textureID.m_ID, gles.renderbuffer, gles.stencilRenderbuffer);
        // Deleting the bound framebuffer makes GL fall back to 0, so the binding is read back
        // instead of trusting the recorded one.
        state.boundFramebuffer = m_Api.GetFramebufferBinding(kFramebufferDraw);
        const bool usedByCurrent = SetupUses(state.currentSetup, surface);
        if (usedByCurrent)
            state.currentValid = false;
        if (SetupUses(state.boundSetup, surface))
            state.boundValid = false;
        if (usedByCurrent)
            LogReport(kLogModeError,
                      "RenderTexture warning: Destroying active render texture. Switching to main context.");
        // Relies on both valid flags being settled above: they tell which setup has to be
        // replaced.
        RebindAfterDestroyGLES(state);
    }
    // The surface's own GL objects go last, once no framebuffer of the current context attaches
    // them. This also happens when no context is current.
    ReleaseRenderSurfaceGLES(m_Api, gles);
}

void GfxDeviceGLES::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    FramebufferStateGLES& state = CurrentFramebuffer();
    // The same setup again is the common case: one compare of the whole
    // record, with the keys and the change out of line.
    if ((setup.flags & kRenderTargetSetupForce) == 0 && SameSetupBytes(setup, state.currentSetup))
    {
        // The targets are not bound yet, so a discard asked for now can still act at the coming
        // bind. Once they are bound, their contents may already hold draws and are kept.
        if (state.rebindPending)
            ReturnSetupDiscardsGLES(setup);
        return;
    }
    ChangeRenderTargets(state, setup);
}

// The slower path, for setups that differ in some byte or are forced. Keys hold GL names and the
// subresource but no load actions, so two different records may still mean the same framebuffer.
void GfxDeviceGLES::ChangeRenderTargets(FramebufferStateGLES& state, const GfxRenderTargetSetup& setup)
{
    const bool force = (setup.flags & kRenderTargetSetupForce) != 0;
    const bool sameTargets =
        !force && FramebufferKeyGLES::FromSetup(setup) == FramebufferKeyGLES::FromSetup(state.currentSetup);
    // The caller moves a surface's load action into the setup, while this
    // device applies discards from the surfaces when the targets are next
    // bound: a discard in the setup goes back on its surface when a bind is
    // to come (targets already bound and drawn into keep their contents).
    if (!sameTargets || state.rebindPending)
        ReturnSetupDiscardsGLES(setup);
    // For example, if only colorLoadAction[0] changes from 0 to 2, the bytes differ but the keys
    // match: the discard goes to the surface if a bind is pending, and no switch is counted.
    if (sameTargets)
        return;
    ++GetFrameStats().GetDrawCounters().renderTargetSwitches;
    SetCurrentTargetsGLES(state, setup);
    // Forced setups are bound at once; the others wait for the next use, so targets that are set
    // and replaced without a draw cost no GL bind.
    if (force)
        ApplyPendingFramebufferGLES(state);
}

// Gives the current context a new default framebuffer. A null colour or depth keeps the one
// already in the default setup.
void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth)
{
    FramebufferStateGLES& state = CurrentFramebuffer();
    GfxRenderTargetSetup setup = state.defaultSetup;
    if (color != nullptr)
        setup.color[0] = color;
    if (depth != nullptr)
        setup.depth = depth;
    // Worked out before the default is replaced, because afterwards the comparison would no longer
    // tell whether the old default was in use.
    const bool defaultIsCurrent = state.currentSetup.color[0] == state.defaultSetup.color[0] &&
                                  state.currentSetup.depth == state.defaultSetup.depth;
    // Surfaces over no GL object describe the window system's framebuffer:
    // an object without attachments would take every draw of the back buffer.
    const ContextNameGLES handle = NamesAnyGLObject(FramebufferKeyGLES::FromSetup(setup))
                                       ? GetOrCreateFramebufferGLES(state, setup)
                                       : ContextNameGLES{0, m_ContextManager->GetCurrent()->handle};
    SetDefaultFramebufferGLES(state, *static_cast<RenderSurfaceGLES*>(setup.color[0]),
                              *static_cast<RenderSurfaceGLES*>(setup.depth), handle);
    GfxThreadableDevice::SetBackBufferColorDepthSurface(color, depth);
    // The current setup over the default records would keep the old framebuffer.
    if (defaultIsCurrent)
        SetCurrentTargetsGLES(state, state.defaultSetup);
}

void GfxDeviceGLES::IssueBarrierIfWritten(uint64_t stamp, GLbitfield barrier)
{
    m_State.barriers.IssueIfWritten(m_Api.GL(), stamp, barrier);
}

uint64_t GfxDeviceGLES::GetBarrierIssued(GLbitfield barrier) const
{
    return m_State.barriers.GetLastIssued(barrier);
}

void GfxDeviceGLES::QueuePendingMipmap(RenderSurface* surface)
{
    // Each surface is queued once, so several requests before a flush lead to one mipmap
    // generation. The pointer stays valid because DestroyRenderSurfaceImpl removes it.
    for (RenderSurface* queued : m_PendingMipmaps)
        if (queued == surface)
            return;
    m_PendingMipmaps.push_back(surface);
}

void GfxDeviceGLES::FlushPendingMipmaps()
{
    for (RenderSurface* surface : m_PendingMipmaps)
    {
        // Looked up again at flush time, since the texture may have been deleted after its surface
        // was queued; such entries are skipped and dropped.
        const TextureRecordGLES* record = FindTextureRecord(surface->textureID);
        if (record != nullptr && record->name != 0)
            m_Api.GenerateMipmaps(record->name, record->target);
    }
    m_PendingMipmaps.clear();
}

// --- Textures -----------------------------------------------------------------------------------

TextureRecordGLES* GfxDeviceGLES::GetTextureRecord(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
    {
        record = CORVA_NEW(TextureRecordGLES, kMemGfxDevice)();
        TextureIdMap::Set(texture, record);
    }
    return record;
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    if (!texture.IsValid())
        return;
    TextureRecordGLES* record = GetTextureRecord(texture);
    record->name = GLuint(nativeTexture);
    // The target depends on the GL name as well as the dimension, so the name has to be stored
    // first.
    record->target = m_Api.GetTextureTarget(dimension, record->name);
}

// Forgets the mapping but leaves the GL texture alive, unlike DeleteTexture. False means the ID
// had no record.
bool GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return false;
    TextureIdMap::Remove(texture);
    CORVA_DELETE(record, kMemGfxDevice);
    return true;
}

void GfxDeviceGLES::FreeTextureID(TextureID texture)
{
    DeleteTexture(texture);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    // Sparse data is keyed by texture ID, so it is dropped even when there is no record.
    ForgetSparseTextureGLES(int32_t(texture.m_ID));
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    // GL unbinds a deleted texture and may hand out its name again; a cache still holding the name
    // would then skip a bind that is needed.
    m_State.ForgetTexture(record->name);
    TextureIdMap::Remove(texture);
    m_Api.DeleteTexture(record->name);
    CORVA_DELETE(record, kMemGfxDevice);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureRecordGLES* record = FindTextureRecord(texture);
    // The pointer carries the GL name as an integer and must not be dereferenced; null means no
    // texture.
    return reinterpret_cast<void*>(uintptr_t(record != nullptr ? record->name : 0));
}

// Returns a record that has a GL name, creating either on demand, or null for an invalid ID. The
// dimension indexes a table unchecked, so callers must pass a valid one.
TextureRecordGLES* GfxDeviceGLES::GetNamedTextureRecord(TextureID texture, int dimension)
{
    if (!texture.IsValid())
        return nullptr;
    TextureRecordGLES* record = GetTextureRecord(texture);
    // A texture that already has a name keeps its target, whatever dimension is passed now.
    if (record->name == 0)
    {
        record->target = m_Api.Tables().textureTarget[dimension];
        record->name = m_Api.CreateTextureName();
    }
    return record;
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                    int width, int height, int format, int mipCount, uint32_t /*uploadFlags*/,
                                    int /*extraValue*/)
{
    // An out-of-range dimension becomes 2D, which keeps the table lookup in GetNamedTextureRecord
    // within bounds.
    const int dim = dimension >= kTexDim2D && dimension <= kTexDimCubeArray ? int(dimension) : int(kTexDim2D);
    if (TextureRecordGLES* record = GetNamedTextureRecord(texture, dim))
    {
        BeforeTextureUpload(*record);
        // The size is raised to at least 0 before the cast, because a negative int would turn into
        // an enormous size_t.
        UploadTextureGLES(m_State, *record, format, data, size_t(std::max(dataSize, 0)), 0, width, height, 1, mipCount);
    }
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                           int y, int width, int height, int format)
{
    const TextureRecordGLES* record = FindTextureRecord(texture);
    // A region needs storage to land in, so unlike the full uploads this never creates a name and
    // reports an error instead.
    if (record == nullptr || record->name == 0)
    {
        LogReportFormat(kLogModeError, 0, "OpenGL ES: a region was uploaded into texture %u, which has no storage",
                        texture.m_ID);
        return;
    }
    BeforeTextureUpload(*record);
    UploadTextureSubRectGLES(m_State, record->name, format, data, size_t(std::max(dataSize, 0)), mipLevel, x, y, width,
                             height);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                      int format, int mipCount, uint32_t /*uploadFlags*/)
{
    if (TextureRecordGLES* record = GetNamedTextureRecord(texture, kTexDimCUBE))
    {
        BeforeTextureUpload(*record);
        // The total size and the size of one face are passed separately, so each face's data can
        // be located; the depth stays 1.
        UploadTextureGLES(m_State, *record, format, data, size_t(std::max(dataSize, 0)),
                          size_t(std::max(faceDataSize, 0)), size, size, 1, mipCount);
    }
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                    int depth, int format, int mipCount, uint32_t /*uploadFlags*/)
{
    if (TextureRecordGLES* record = GetNamedTextureRecord(texture, kTexDim3D))
    {
        BeforeTextureUpload(*record);
        UploadTextureGLES(m_State, *record, format, data, size_t(std::max(dataSize, 0)), 0, width, height, depth,
                          mipCount);
    }
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                         int height, int elementCount, int format, int mipCount,
                                         uint32_t /*uploadFlags*/)
{
    if (TextureRecordGLES* record = GetNamedTextureRecord(texture, kTexDim2DArray))
    {
        BeforeTextureUpload(*record);
        // The total is computed in size_t from the element size: 4 elements of 1024 bytes give
        // 4096. A negative count gives 0 bytes.
        UploadTextureGLES(m_State, *record, format, data, elementSize * size_t(std::max(elementCount, 0)), elementSize,
                          width, height, elementCount, mipCount);
    }
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width,
                                           int cubeCount, int format, int mipCount, uint32_t /*uploadFlags*/)
{
    // Six faces a cube, each its own slice; guard the product against huge counts.
    const int faces = cubeCount > 0 && cubeCount <= (1 << 20) ? cubeCount * 6 : 0;
    if (TextureRecordGLES* record = GetNamedTextureRecord(texture, kTexDimCubeArray))
    {
        BeforeTextureUpload(*record);
        // Two cubes with 4096 bytes a face become 12 slices and 49152 bytes. A count that is not
        // positive or exceeds 1048576 gives 0 slices and 0 bytes.
        UploadTextureGLES(m_State, *record, format, data, faceDataSize * size_t(faces), faceDataSize, width, width,
                          faces, mipCount);
    }
}

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount)
{
    TextureRecordGLES* record = GetNamedTextureRecord(texture, kTexDim2D);
    // An invalid ID is answered with a default-constructed info.
    if (record == nullptr)
        return SparseTextureInfo();
    return CreateSparseTextureGLES(m_State, int32_t(texture.m_ID), *record, width, height, format, mipCount);
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mipLevel, const uint8_t* data,
                                            int dataSize, int /*rowPitch*/)
{
    const TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    UploadSparseTextureTileGLES(m_State, int32_t(texture.m_ID), record->name, tileX, tileY, mipLevel, data,
                                size_t(std::max(dataSize, 0)));
}

// Generates at once, while QueuePendingMipmap defers the work to the next context switch. A null
// surface or one without a GL texture is ignored.
void GfxDeviceGLES::GenerateMips(RenderSurface* surface)
{
    const TextureRecordGLES* record = surface != nullptr ? FindTextureRecord(surface->textureID) : nullptr;
    if (record != nullptr && record->name != 0)
        m_Api.GenerateMipmaps(record->name, record->target);
}

// --- Frames -------------------------------------------------------------------------------------

bool GfxDeviceGLES::IsThreadable() const
{
    // Not threadable: device creation puts the threaded client in front of
    // it only when the player's render-thread switch asks for one.
    return false;
}

void GfxDeviceGLES::BeginFrame()
{
    // A lost context has no usable GL objects, so frames are skipped until HandleInvalidState
    // succeeds.
    if (m_ContextLost)
        return;
    SetInsideFrame(true);
    SetRasterStateDirty();
    FramebufferStateGLES& state = CurrentFramebuffer();
    // The last frame's back buffer contents are not needed. The marks have to be in place before
    // the bind that acts on them, which happens at the first use of the targets.
    state.defaultColor.loadAction = kLoadActionDontCare;
    state.defaultDepth.loadAction = kLoadActionDontCare;
    SetCurrentTargetsGLES(state, state.defaultSetup);
}

void GfxDeviceGLES::EndFrame()
{
    // Lookups of this frame's new layouts took the mutex; from now on they need none.
    m_VertexDeclarations.Merge();
    if (m_ContextLost)
        return;
    FramebufferStateGLES& state = CurrentFramebuffer();
    // Two names of 0 count as the default whatever their context handles say; other names must
    // match in both name and context.
    const bool defaultBound = (state.boundFramebuffer.name == 0 && state.defaultFramebuffer.name == 0) ||
                              state.boundFramebuffer == state.defaultFramebuffer;
    // Depth and stencil are not presented, so invalidating them spares tile-based GPUs from
    // writing them to memory. The colour flags are 0 because the image is still to be shown.
    if (GetGraphicsCaps().gles.hasInvalidateFramebuffer && defaultBound)
        InvalidateAttachmentsGLES(state, 0, true);
    GetBufferManagerGLES().AdvanceFrame();
    SetInsideFrame(false);
    SetRasterStateDirty();
}

void GfxDeviceGLES::PresentFrame()
{
    if (m_ContextLost)
        return;
    PresentContext(GetFrameStats());
}

bool GfxDeviceGLES::IsValidState()
{
    return !m_ContextLost && IsContextValid();
}

// Called when IsValidState is false. On failure m_ContextLost stays set and turns frames into
// no-ops; on success the cached state is dropped even if the old context survived.
bool GfxDeviceGLES::HandleInvalidState()
{
    bool recreated = false;
    if (!RecoverContext(recreated))
    {
        m_ContextLost = true;
        return false;
    }
    m_ContextLost = false;
    // A recreated context has none of the old objects, so resources are rebuilt; a context that
    // was merely restored keeps them.
    if (recreated)
        ReloadResources();
    InvalidateState();
    return true;
}

void GfxDeviceGLES::Flush()
{
    m_Api.GL().Flush();
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.GL().Finish();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    AcquireContext();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Commands still queued should reach the GPU before another thread takes over, but a lost
    // context must not be called. Ownership is released either way.
    if (IsValidState())
        m_Api.GL().Flush();
    ReleaseContext();
}

void GfxDeviceGLES::ReloadResources()
{
    // Buffers that hold GL names of the lost context go back to the pool
    // before it forgets them, so that no dead name is used again.
    ReleaseDynamicVBO();
    DeleteDefaultVertexStreams();
    m_State.constantBuffers.ReleaseBuffers();
    GetBufferManagerGLES().DropAll();
    // The names are zeroed, not deleted: they belonged to the lost context, and in the new one the
    // same numbers could name other objects.
    std::fill(std::begin(m_State.samplerObjects), std::end(m_State.samplerObjects), 0u);
    ReloadGfxResources(kGfxReloadTextures | kGfxReloadShaders | kGfxReloadRenderTextures);
    // The context records cache framebuffers, by name, from before the loss, so they are discarded
    // and one is made afresh.
    m_ContextManager->ReleaseAll();
    // The state below needs a current context record: the master's.
    SetActiveContext(reinterpret_cast<void*>(kCurrentContextHandleGLES));
    InvalidateState();
}

int GfxDeviceGLES::GetDefaultRenderTextureFormat() const
{
    // 4 when the start-up framebuffer has 5-6-5 colour bits at an ES level.
    return GetGraphicsCaps().gles.defaultFramebufferFlag;
}

int GfxDeviceGLES::GetDefaultHDRRenderTextureFormat() const
{
    // Half-float RGBA (graphics format 48) as a render target where it can be one.
    constexpr int kHalfFloatRGBA = 48;
    constexpr int kRenderUsage = 0;
    return GetGraphicsCaps().IsFormatSupported(kHalfFloatRGBA, kRenderUsage, 0) ? 2 : GetDefaultRenderTextureFormat();
}

// --- Readback, labels, native pointers ----------------------------------------------------------

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    const TextureRecordGLES* record = FindTextureRecord(texture);
    // Labels are debugging aids, so a missing extension or a texture without a name is passed over
    // silently.
    if (GetGraphicsCaps().gles.hasDebugLabel && record != nullptr && record->name != 0)
        m_Api.ObjectLabel(kLabelTexture, record->name, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const BufferGLES* gles = static_cast<const BufferGLES*>(buffer);
    if (GetGraphicsCaps().gles.hasDebugLabel && gles != nullptr && gles->GetDataBuffer() != nullptr)
        m_Api.ObjectLabel(kLabelBuffer, gles->GetDataBuffer()->GetName(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The kind is checked before the cast, because only programs of that kind are
    // GlslGpuProgramGLES objects.
    if (GetGraphicsCaps().gles.hasDebugLabel && program != nullptr && program->m_DeviceValue == kGpuProgramKindGLSL)
        m_Api.ObjectLabel(kLabelProgram, static_cast<GlslGpuProgramGLES*>(program)->GetProgram(), name);
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    const BufferGLES* gles = static_cast<const BufferGLES*>(buffer);
    if (gles == nullptr || gles->GetDataBuffer() == nullptr)
        return nullptr;
    // The GL buffer name as an integer in a pointer, as with textures.
    return reinterpret_cast<void*>(uintptr_t(gles->GetDataBuffer()->GetName()));
}

void* GfxDeviceGLES::GetNativeBufferPointerSecondary(GfxBuffer* buffer)
{
    // There is one GL buffer behind each GfxBuffer as far as this call is concerned, so both
    // pointers are the same.
    return GetNativeBufferPointer(buffer);
}

GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // The capabilities never offer GPU skinning on this back end.
    return nullptr;
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // Holds a reference to this device, so it must not outlive it; the destructor releases it
    // before the buffer manager.
    return CORVA_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0);
}
