/*
 * Keeps one connection per screen and drives its window, view and rendering surface. The manager
 * registers the screens present when it is made, then follows connect and disconnect notifications
 * and hands the engine the new list. A connection gets its view first and then its surface;
 * RecreateSurface compares the wanted parameters with the surface's current ones and picks the
 * buffers to rebuild from the differences. Frame calls visit the connections that have a surface,
 * and presenting on the main thread also applies a resolution requested earlier. The functions at
 * the end are the entry points installed for the engine and the shell.
 */
#include "Classes/Corva/DisplayManager.h"

#include "Classes/CorvaAppController.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"
#include "Runtime/Platform/iOS/DisplayManager.h"
#include "Runtime/Platform/iOS/DisplaySurfaceEngine.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace
{
constexpr const char* kSourceFile = "Classes/Corva/DisplayManager.cpp";
// The main display and up to seven others reach the engine; further screens are left out of its
// list but keep their connections.
constexpr size_t kMaxEngineDisplays = 8;

DisplayManager* s_Instance = nullptr;

std::shared_ptr<uikit::GLLayer> GLLayerOf(const std::shared_ptr<uikit::View>& view)
{
    // A null view and a plain uikit::View both give null here; RecreateSurface then reports the
    // missing layer.
    CorvaRenderingView* rendering = dynamic_cast<CorvaRenderingView*>(view.get());
    return rendering != nullptr ? rendering->GLLayerPointer() : nullptr;
}

std::shared_ptr<metal::MetalLayer> MetalLayerOf(const std::shared_ptr<uikit::View>& view)
{
    return std::dynamic_pointer_cast<metal::MetalLayer>(GLLayerOf(view));
}

int32_t ToInt(double value)
{
    // Truncates toward zero: 499.5 pixels become 499, so a surface doesn't grow past its layer.
    return static_cast<int32_t>(value);
}
} // namespace

// ---- a connection ----

DisplayConnection::DisplayConnection(std::shared_ptr<uikit::Screen> screen) : m_Screen(std::move(screen))
{
    if (!m_Screen)
        return;
    // The mode has to be set before its size is read. That size stands as the screen size until a
    // view or a surface supplies another.
    m_Screen->SetCurrentMode(m_Screen->PreferredMode());
    // 2: no overscan compensation.
    m_Screen->SetOverscanCompensation(2);
    m_ScreenSize = m_Screen->CurrentMode().size;
}

DisplayConnection::~DisplayConnection()
{
    // The surface goes before the view and the window, because its layer was taken from the view.
    FreeSurface();
    m_View.reset();
    m_Window.reset();
}

void DisplayConnection::FreeSurface()
{
    if (m_Surface == nullptr)
        return;
    // The api tag tells which type the surface really is, so the cast, the free calls and the
    // delete all have to follow it.
    if (m_Surface->api == apiMetal)
    {
        CorvaDisplaySurfaceMTL* surface = SurfaceMTL();
        FreeSystemBuffersMTL(surface);
        FreeTargetBuffersMTL(surface);
        FreeDepthBufferMTL(surface);
        FreeEngineSurfacesMTL(surface);
        surface->layer.reset();
        delete surface;
    }
    else
    {
        CorvaDisplaySurfaceGLES* surface = SurfaceGLES();
        // Without a context no GL buffer was built, since RecreateSurface stops before that point;
        // only the layer and the object are left to free.
        if (surface->context)
        {
            FreeSystemBuffersGLES(surface);
            FreeTargetBuffersGLES(surface);
            FreeDepthBufferGLES(surface);
            FreeEngineSurfacesGLES(surface);
        }
        surface->layer.reset();
        delete surface;
    }
    m_Surface = nullptr;
}

CorvaDisplaySurfaceGLES* DisplayConnection::SurfaceGLES() const
{
    // A missing surface passes the check and comes back as null; only a surface of the other API
    // trips it.
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
        uikit::HandleAssertionFailure("-[DisplayConnection surfaceGLES]", "DisplayConnection", kSourceFile, __LINE__,
                                      "_surface->api != apiMetal");
    return static_cast<CorvaDisplaySurfaceGLES*>(m_Surface);
}

CorvaDisplaySurfaceMTL* DisplayConnection::SurfaceMTL() const
{
    if (m_Surface != nullptr && m_Surface->api != apiMetal)
        uikit::HandleAssertionFailure("-[DisplayConnection surfaceMTL]", "DisplayConnection", kSourceFile, __LINE__,
                                      "_surface->api == apiMetal");
    return static_cast<CorvaDisplaySurfaceMTL*>(m_Surface);
}

// Takes over a window and view, either from outside or from CreateView. The size is rounded in
// points before it is scaled: 375.4 points at scale 2 give 750 pixels, not 750.8. A null view
// leaves the screen size as it was.
void DisplayConnection::CreateWithWindowAndView(std::shared_ptr<uikit::Window> window,
                                                std::shared_ptr<uikit::View> view)
{
    m_Window = std::move(window);
    m_View = std::move(view);
    if (!m_View)
        return;
    const uikit::Rect bounds = m_View->GetLayer().Bounds();
    const double scale = m_View->ContentScaleFactor();
    m_ScreenSize = uikit::Size{scale * std::round(bounds.size.width), scale * std::round(bounds.size.height)};
}

void DisplayConnection::CreateView(bool forRendering)
{
    CreateView(forRendering, true);
}

// Serves screens other than the main one, whose window and view are supplied through
// CreateWithWindowAndView. With a view already in place it makes nothing new and only shows the
// window if asked.
void DisplayConnection::CreateView(bool forRendering, bool showRightAway)
{
    if (m_Screen == nullptr || m_Screen == uikit::Screen::Main())
        uikit::HandleAssertionFailure(
            "-[DisplayConnection createView:showRightAway:]", "DisplayConnection", kSourceFile, __LINE__,
            "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    if (!m_View)
    {
        const uikit::Rect bounds = m_Screen->Bounds();
        // View and window coordinates start at 0,0. For a screen that begins at x = 1920, the
        // offset is applied to the host window alone.
        const uikit::Rect local{uikit::Point{0.0, 0.0}, bounds.size};
        auto window = std::make_shared<uikit::Window>(local);
        window->SetScreen(m_Screen);
        // A borderless window covering the host's display.
        if (SDL_Window* host = static_cast<SDL_Window*>(window->HostHandle()))
        {
            SDL_SetWindowBordered(host, SDL_FALSE);
            SDL_SetWindowPosition(host, int(bounds.origin.x), int(bounds.origin.y));
        }
        std::shared_ptr<uikit::View> view =
            forRendering ? std::make_shared<CorvaRenderingView>(local) : std::make_shared<uikit::View>(local);
        // Has to precede CreateWithWindowAndView, which multiplies the view's size by this factor.
        view->SetContentScaleFactor(ScreenScaleFactor(m_Screen.get()));
        CreateWithWindowAndView(window, view);
    }
    if (showRightAway)
    {
        m_Window->AddSubview(m_View);
        m_Window->MakeKeyAndVisible();
    }
}

void DisplayConnection::ShouldShowWindow(bool show)
{
    if (!m_Window)
        return;
    // Hiding also takes the window off its screen, and showing puts it back on m_Screen.
    m_Window->SetHidden(!show);
    m_Window->SetScreen(show ? m_Screen : nullptr);
}

// Makes the surface object without its buffers, and does nothing if there is one already. A layer
// or context that came out null is noticed by RecreateSurface, which checks both before it builds.
void DisplayConnection::InitRendering()
{
    if (m_Surface != nullptr)
        return;
    const int32_t api = CorvaSelectedRenderingAPI();
    if (api == apiMetal)
    {
        m_Surface = CreateDisplaySurfaceMTL(MetalLayerOf(m_View),
                                            static_cast<metal::MTLDevice*>(CorvaGetMetalDevice()));
        return;
    }
    CorvaDisplaySurfaceGLES* surface = new CorvaDisplaySurfaceGLES();
    surface->layer = GLLayerOf(m_View);
    surface->context = MakeSharedContext(GetShellMainGLContext());
    surface->api = api;
    m_Surface = surface;
}

// Brings the surface in line with params, where a render size of zero or less means the screen's
// own size. It works in three stages: compare with the old fields, overwrite them, then rebuild by
// the recorded steps.
void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    InitRendering();
    // Reset before the early returns, so a call that stops short doesn't leave the previous call's
    // steps on record.
    m_LastRebuild = SurfaceRebuildSteps();
    if (m_Surface == nullptr)
        return;
    const bool metal = m_Surface->api == apiMetal;
    CorvaDisplaySurfaceGLES* gles = metal ? nullptr : SurfaceGLES();
    CorvaDisplaySurfaceMTL* mtl = metal ? SurfaceMTL() : nullptr;
    const uikit::GLLayer* layer = metal ? mtl->layer.get() : gles->layer.get();
    const bool hasContext = metal ? bool(mtl->device) : bool(gles->context);
    // The layer supplies the bounds and the context or device does the building, so lacking either
    // ends the call. Present shares the flag, so a loss already reported by one is not repeated by
    // the other on each frame.
    if (!hasContext || layer == nullptr)
    {
        if (!m_ReportedLostContext)
            LogReportFormat(kLogModeError, 0, "Display surface: no %s for the display; it is not rendered",
                            metal        ? (hasContext ? "Metal layer" : "Metal device")
                            : hasContext ? "OpenGL ES layer"
                                         : "OpenGL ES context");
        m_ReportedLostContext = true;
        return;
    }
    CorvaDisplaySurfaceBase* surface = m_Surface;

    const uikit::Rect bounds = layer->Bounds();
    // Pixels are points times the native scale: 1024x768 at scale 2 gives 2048x1536.
    const double scale = ScreenScaleFactor(m_Screen.get());
    const uikit::Size size{bounds.size.width * scale, bounds.size.height * scale};
    // A minimised window keeps its last surface until it has a size again.
    if (ToInt(size.width) <= 0 || ToInt(size.height) <= 0)
        return;
    m_ScreenSize = size;
    const uint32_t newWidth = uint32_t(ToInt(size.width)), newHeight = uint32_t(ToInt(size.height));

    const DisplaySurfaceCapabilities& caps = GetDisplaySurfaceCapabilities();
    // The comparisons have to come before the fields are overwritten below; afterwards nothing
    // would differ and no buffer would be rebuilt.
    const uint32_t oldSystemWidth = surface->systemWidth, oldSystemHeight = surface->systemHeight;
    const bool systemSizeChanged = oldSystemWidth != newWidth || oldSystemHeight != newHeight;
    // Without multisample support the stored count is 0 whatever is asked for. Comparing it all
    // the same would rebuild the targets on every call that asks for, say, 4 samples.
    const bool samplesChanged = caps.supportsMultisample && surface->sampleCount != params.sampleCount;
    // A positive request is compared with the current target. Zero or less asks for the screen's
    // size, so there the target is compared with the old system size: going from 960x540 on a
    // 1920x1080 screen to -1 finds 960 != 1920 and rebuilds. A change of the screen's own size is
    // caught by systemSizeChanged.
    const bool targetSizeChanged =
        (params.renderWidth > 0 && uint32_t(params.renderWidth) != surface->targetWidth) ||
        (params.renderHeight > 0 && uint32_t(params.renderHeight) != surface->targetHeight) ||
        (params.renderWidth <= 0 && surface->targetWidth != oldSystemWidth) ||
        (params.renderHeight <= 0 && surface->targetHeight != oldSystemHeight);
    const bool cacheChanged = surface->useTextureCache != params.useTextureCache;
    const bool depthChanged = surface->disableDepthAndStencil != params.disableDepthAndStencil;

    surface->disableDepthAndStencil = params.disableDepthAndStencil;
    surface->systemWidth = newWidth;
    surface->systemHeight = newHeight;
    surface->targetWidth = params.renderWidth > 0 ? uint32_t(params.renderWidth) : surface->systemWidth;
    surface->targetHeight = params.renderHeight > 0 ? uint32_t(params.renderHeight) : surface->systemHeight;
    surface->sampleCount = caps.supportsMultisample ? params.sampleCount : 0;
    surface->sRGB = params.sRGB;
    surface->useTextureCache = params.useTextureCache;

    SurfaceRebuildSteps& steps = m_LastRebuild;
    // The second condition builds system buffers that don't exist yet even when the size is
    // unchanged.
    steps.systemBuffers =
        systemSizeChanged || (metal ? !mtl->systemColorTexture : gles->systemFramebuffer == 0);
    steps.targets = systemSizeChanged || targetSizeChanged || samplesChanged || cacheChanged;
    steps.depthBuffer = systemSizeChanged || targetSizeChanged || samplesChanged || depthChanged;
    // A new depth buffer too: the engine's depth surface would go on naming the deleted one.
    steps.engineSurfaces = steps.targets || steps.systemBuffers || steps.depthBuffer;
    // Both back ends keep one order: the engine surfaces are bound last, because they refer to the
    // buffers built before them.
    if (metal)
    {
        if (steps.systemBuffers)
            BuildSystemBuffersMTL(mtl);
        if (steps.targets)
            BuildTargetBuffersMTL(mtl);
        if (steps.depthBuffer)
            BuildDepthBufferMTL(mtl);
        if (steps.engineSurfaces)
            BindEngineSurfacesMTL(mtl);
    }
    else
    {
        if (steps.systemBuffers)
            BuildSystemBuffersGLES(gles);
        if (steps.targets)
            BuildTargetBuffersGLES(gles);
        if (steps.depthBuffer)
            BuildDepthBufferGLES(gles);
        if (steps.engineSurfaces)
            BindEngineSurfacesGLES(gles);
    }
    CorvaInvalidateDisplay(m_Screen.get());
}

// Shows the finished frame first and applies a pending resolution afterwards, so the frame is
// presented from the buffers it was drawn into.
void DisplayConnection::Present()
{
    if (m_Surface == nullptr)
        return;
    if (m_Surface->api == apiMetal)
    {
        PrepareFrameMTL(SurfaceMTL());
        PresentSurfaceMTL(SurfaceMTL());
        // Surfaces are rebuilt on the main thread only: behind a render
        // thread the request waits for the main thread's next frame.
        if (CurrentThreadIsMainThread())
            ApplyRequestedResolution();
        return;
    }
    CorvaDisplaySurfaceGLES* surface = SurfaceGLES();
    {
        // The inner block ends this scope before the surface is rebuilt and before the main
        // display's context is made current, so the guard's end can't follow either of them.
        ScopedCurrentContext current(surface);
        // Checked because GL calls act on whichever context is current: without the display's own,
        // they would reach another context or none.
        if (!surface->context || !current.IsCurrent())
        {
            if (!m_ReportedLostContext)
                LogReportFormat(kLogModeError, 0,
                                "Display surface: the display's OpenGL ES context cannot be made current (%s); its "
                                "frames are not presented",
                                uikit::GLContext::LastError().c_str());
            m_ReportedLostContext = true;
            return;
        }
        PreparePresentGLES(surface);
        PresentSurfaceGLES(surface);
    }
    if (CurrentThreadIsMainThread())
        ApplyRequestedResolution();
    // The frame goes on in the main display's context.
    if (DisplayManager* manager = DisplayManager::Existing())
        if (manager->MainDisplay() != this)
            if (std::shared_ptr<uikit::GLContext> main = GetMainDisplayContextGLES())
                if (uikit::GLContext::Current() != main)
                    MakeContextCurrentForEngine(main);
}

// Needs a surface when a request is pending: Present returns early without one, and
// ApplyRequestedResolutions visits only displays that have one. The size comes from the request
// and sRGB from the current setting; the sample count, depth setting and cache use are carried
// over from the surface.
void DisplayConnection::ApplyRequestedResolution()
{
    if (m_NeedRecreateSurface)
    {
        CorvaDisplaySurfaceBase* surface = m_Surface;
        RenderingSurfaceParams params = {};
        params.sampleCount = surface->sampleCount;
        params.renderWidth = ToInt(m_RequestedRenderingSize.width);
        params.renderHeight = ToInt(m_RequestedRenderingSize.height);
        params.sRGB = IsSRGBRequested() ? 1 : 0;
        params.disableDepthAndStencil = surface->disableDepthAndStencil;
        params.useTextureCache = surface->cvTextureCache != nullptr ? 1 : 0;
        RecreateSurface(params);
        m_NeedRecreateSurface = false;
        // Replaces the request with the target size in force, so that a request of 0x0 reads back
        // as the screen's size in pixels.
        m_RequestedRenderingSize = uikit::Size{double(surface->targetWidth), double(surface->targetHeight)};
    }
}

void DisplayConnection::RequestRenderingResolution(uikit::Size size)
{
    // Only recorded here; the rebuild waits for ApplyRequestedResolution. Of two requests made
    // before that, the later one counts.
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

// ---- the manager ----

void DisplayManager::Initialize()
{
    // Has to come before the first use of Instance, which makes the manager on demand and would
    // cause this assertion.
    if (s_Instance != nullptr)
    {
        uikit::HandleAssertionFailure("+[DisplayManager Initialize]", "DisplayManager", kSourceFile, __LINE__,
                                      "[DisplayManager Initialize] called after creating handler");
        return;
    }
    s_Instance = new DisplayManager();
}

DisplayManager& DisplayManager::Instance()
{
    if (s_Instance == nullptr)
        s_Instance = new DisplayManager();
    return *s_Instance;
}

DisplayManager* DisplayManager::Existing()
{
    // Unlike Instance this creates nothing, so callers that may run before the manager exists or
    // after Destroy have to handle null.
    return s_Instance;
}

void DisplayManager::Destroy()
{
    // The pointer is cleared after the delete, so Existing still finds the manager while its
    // connections are torn down.
    delete s_Instance;
    s_Instance = nullptr;
}

DisplayManager::DisplayManager()
{
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.AddObserver(this, uikit::kScreenDidConnectNotification, nullptr,
                       [this](const uikit::Notification& n)
                       { ScreenDidConnect(static_cast<const uikit::Screen*>(n.object)); });
    center.AddObserver(this, uikit::kScreenDidDisconnectNotification, nullptr,
                       [this](const uikit::Notification& n)
                       { ScreenDidDisconnect(static_cast<const uikit::Screen*>(n.object)); });
    for (const std::shared_ptr<uikit::Screen>& screen : uikit::Screen::Screens())
        RegisterScreen(screen);
    // Looked up after the registration above, as it points to a connection that m_Connections
    // owns. It is null if there is no main screen.
    m_MainDisplay = Display(uikit::Screen::Main().get());
}

DisplayManager::~DisplayManager()
{
    // The observers captured a raw this, so they are withdrawn before any connection goes; a late
    // notification would otherwise reach a half-destroyed manager.
    uikit::NotificationCenter::Default().RemoveObserver(this);
    // The main display goes last: the others' teardown uses its context.
    for (auto it = m_Connections.rbegin(); it != m_Connections.rend(); ++it)
        if (it->second.get() != m_MainDisplay)
            it->second.reset();
    m_Connections.clear();
}

DisplayConnection* DisplayManager::Find(const void* screen) const
{
    for (const auto& entry : m_Connections)
        if (entry.first.get() == screen)
            return entry.second.get();
    return nullptr;
}

// Gives null for a null screen and for a system screen without a connection; only a pointer that
// is not among the system's screens trips the assertion. Display does the same lookup without that
// check.
DisplayConnection* DisplayManager::operator[](const void* screen) const
{
    DisplayConnection* connection = Find(screen);
    if (connection == nullptr && screen != nullptr)
    {
        // Only the system's screens (registered ones) are keys.
        bool known = false;
        for (const std::shared_ptr<uikit::Screen>& s : uikit::Screen::Screens())
            known = known || s.get() == screen;
        if (!known)
            uikit::HandleAssertionFailure("-[DisplayManager objectForKeyedSubscript:]", "DisplayManager", kSourceFile,
                                          __LINE__, "DisplayManager allows only UIScreen as subscript");
    }
    return connection;
}

DisplayConnection* DisplayManager::Display(const uikit::Screen* screen) const
{
    return Find(screen);
}

bool DisplayManager::DisplayAvailable(const uikit::Screen* screen) const
{
    return Find(screen) != nullptr;
}

void DisplayManager::RegisterScreen(const std::shared_ptr<uikit::Screen>& screen)
{
    if (!screen)
        return;
    for (auto& entry : m_Connections)
        if (entry.first == screen)
        {
            entry.second = std::make_unique<DisplayConnection>(screen);
            return;
        }
    m_Connections.emplace_back(screen, std::make_unique<DisplayConnection>(screen));
}

void DisplayManager::UpdateDisplayListInCorva()
{
    void* list[kMaxEngineDisplays] = {};
    size_t count = 0;
    const std::shared_ptr<uikit::Screen> main = uikit::Screen::Main();
    // The main screen takes slot 0, the index that GetMainDisplayIndex answers; the others follow
    // in the order in which they were registered.
    if (main)
        list[count++] = main.get();
    for (const auto& entry : m_Connections)
        if (entry.first != main && count < kMaxEngineDisplays)
            list[count++] = entry.first.get();
    CorvaUpdateDisplayList(list, int32_t(count));
}

// Skipping connections without a surface lets the blocks read Surface()->api unchecked. A block
// must not add or remove connections, since the loop is walking the container that holds them.
void DisplayManager::EnumerateDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block)
{
    for (const auto& entry : m_Connections)
        if (entry.second->Surface() != nullptr)
            block(*entry.second);
}

void DisplayManager::StartFrameRendering()
{
    EnumerateDisplaysWithBlock(
        [](DisplayConnection& display)
        {
            // OpenGL ES starts nothing per frame.
            if (display.Surface()->api == apiMetal)
                BeginFrameMTL(display.SurfaceMTL());
        });
}

void DisplayManager::EndFrameRendering()
{
    EnumerateDisplaysWithBlock(
        [](DisplayConnection& display)
        {
            if (display.Surface()->api == apiMetal)
                EndFrameMTL(display.SurfaceMTL());
        });
}

void DisplayManager::Present()
{
    EnumerateDisplaysWithBlock([](DisplayConnection& display) { display.Present(); });
}

void DisplayManager::ApplyRequestedResolutions()
{
    // Carries out the resolution changes that Present leaves pending when it runs off the main
    // thread.
    EnumerateDisplaysWithBlock([](DisplayConnection& display) { display.ApplyRequestedResolution(); });
}

void DisplayManager::ScreenDidConnect(const uikit::Screen* screen)
{
    // The notification carries a raw pointer, so the owning share is looked up among the system's
    // screens. If it is no longer there, nothing is registered, but the list is still sent.
    for (const std::shared_ptr<uikit::Screen>& s : uikit::Screen::Screens())
        if (s.get() == screen)
            RegisterScreen(s);
    UpdateDisplayListInCorva();
}

void DisplayManager::ScreenDidDisconnect(const uikit::Screen* screen)
{
    for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it)
    {
        if (it->first.get() != screen)
            continue;
        // Cameras let go of the buffers while these still exist; the erase below destroys them
        // along with the surface.
        if (CorvaDisplaySurfaceBase* surface = it->second->Surface())
            DetachCamerasFromBuffers(surface->engineColorBuffer, surface->engineDepthBuffer);
        // Cleared before the erase, which would leave it dangling. From then on
        // GetMainDisplayContextGLES returns null.
        if (it->second.get() == m_MainDisplay)
            m_MainDisplay = nullptr;
        // The connection's teardown frees its surface.
        m_Connections.erase(it);
        // The erase has invalidated the iterator, so the loop can't go on.
        break;
    }
    UpdateDisplayListInCorva();
}

// ---- C entry points ----

int32_t GetDisplayCount()
{
    // Before the manager exists the engine still has the main display.
    DisplayManager* manager = DisplayManager::Existing();
    return manager != nullptr ? int32_t(manager->DisplayCount()) : 1;
}

int32_t GetMainDisplayIndex()
{
    return 0;
}

void PrepareDisplayForRendering(DisplayConnection* connection)
{
    if (connection == nullptr)
        return;
    if (!connection->GetView())
        connection->CreateView(true);
    const CorvaDisplaySurfaceBase* surface = connection->Surface();
    // A surface object is not proof of a built one, as InitRendering makes it without buffers.
    // OpenGL ES is therefore asked for its framebuffer, and Metal for its layer.
    const bool hasSystemBuffers =
        surface != nullptr && (surface->api == apiMetal ? connection->SurfaceMTL()->layer != nullptr
                                                        : connection->SurfaceGLES()->systemFramebuffer != 0);
    if (hasSystemBuffers)
        return;
    RenderingSurfaceParams params = {};
    params.sampleCount = 0;
    // Any value of zero or less selects the screen's own size, so the first target is as large as
    // the display.
    params.renderWidth = -1;
    params.renderHeight = -1;
    params.sRGB = IsSRGBRequested() ? 1 : 0;
    params.disableDepthAndStencil = GetDisableDepthAndStencilSetting() ? 1 : 0;
    params.useTextureCache = 0;
    connection->RecreateSurface(params);
    // Building changed the current context.
    if (CorvaSelectedRenderingAPI() == apiMetal)
    {
        if (DisplayManager* manager = DisplayManager::Existing())
            if (DisplayConnection* main = manager->MainDisplay(); main != nullptr && main->Surface() != nullptr)
                BeginFrameMTL(main->SurfaceMTL());
    }
    else if (std::shared_ptr<uikit::GLContext> main = GetMainDisplayContextGLES())
        MakeContextCurrentForEngine(main);
}

// The sizes returned are the render target's, which can differ from the screen's: a 1920x1080
// display rendering at 960x540 answers 960x540. Either pointer may be null. The result is false if
// the screen has no connection or there is still no surface after preparing it.
bool PrepareScreenForRendering(void* screen, int32_t* width, int32_t* height)
{
    DisplayConnection* connection = DisplayManager::Instance().Display(static_cast<const uikit::Screen*>(screen));
    if (connection == nullptr)
        return false;
    PrepareDisplayForRendering(connection);
    const CorvaDisplaySurfaceBase* surface = connection->Surface();
    if (surface == nullptr)
        return false;
    if (width != nullptr)
        *width = int32_t(surface->targetWidth);
    if (height != nullptr)
        *height = int32_t(surface->targetHeight);
    return true;
}

std::shared_ptr<uikit::GLContext> GetMainDisplayContextGLES()
{
    DisplayManager* manager = DisplayManager::Existing();
    DisplayConnection* main = manager != nullptr ? manager->MainDisplay() : nullptr;
    // Null under Metal and before the main display has a surface; Present and
    // PrepareDisplayForRendering then leave the current context alone.
    if (main == nullptr || main->Surface() == nullptr || main->Surface()->api == apiMetal)
        return nullptr;
    return main->SurfaceGLES()->context;
}

void StartDisplaysFrame()
{
    if (DisplayManager* manager = DisplayManager::Existing())
        manager->StartFrameRendering();
}

void FreeAllEngineSurfaces()
{
    if (DisplayManager* manager = DisplayManager::Existing())
        manager->EnumerateDisplaysWithBlock(
            [](DisplayConnection& display)
            {
                if (display.Surface()->api == apiMetal)
                    FreeEngineSurfacesMTL(display.SurfaceMTL());
                else
                    FreeEngineSurfacesGLES(display.SurfaceGLES());
            });
}

float ScaleFactorFromNativeScale(double nativeScale)
{
    // Sizes are multiplied by the result, so NaN and 0 become 1: a factor of 0 would give an empty
    // surface, which RecreateSurface refuses to build. A scale such as 2.0 passes through
    // unchanged.
    return std::isnan(nativeScale) || nativeScale == 0.0 ? 1.0f : float(nativeScale);
}

float ScreenScaleFactor(const uikit::Screen* screen)
{
    return screen != nullptr ? ScaleFactorFromNativeScale(screen->NativeScale()) : 1.0f;
}

void InstallDisplaySeams()
{
    // Calls arrive through these two tables, so they have to be filled before the engine or the
    // shell asks for a display.
    CorvaEngineSeams& engine = GetCorvaEngineSeams();
    engine.prepareScreenForRendering = &PrepareScreenForRendering;
    engine.freeAllEngineSurfaces = &FreeAllEngineSurfaces;
    CorvaShellSeams& shell = GetCorvaShellSeams();
    shell.initializeDisplayManager = [] { DisplayManager::Initialize(); };
    // Goes through Instance, so asking for the main display makes the manager if none exists yet.
    shell.mainDisplay = [] { return DisplayManager::Instance().MainDisplay(); };
    shell.createDisplayWithWindowAndView = [](DisplayConnection* display, uikit::Window* window, uikit::View* view)
    {
        if (display == nullptr)
            return;
        // The shell passes raw pointers, and shared_from_this turns them into shares for the
        // connection to keep. The window and the view must therefore already be held by a
        // shared_ptr; null stays null.
        display->CreateWithWindowAndView(
            window != nullptr ? std::static_pointer_cast<uikit::Window>(window->shared_from_this()) : nullptr,
            view != nullptr ? view->shared_from_this() : nullptr);
    };
    shell.updateDisplayListInCorva = [] { DisplayManager::Instance().UpdateDisplayListInCorva(); };
    InstallDisplayContextFunctions();
}
