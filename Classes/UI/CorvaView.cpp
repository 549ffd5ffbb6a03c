/*
 * Keeps the game view's size in points, its content orientation and a flag that says the main
 * display's surface is out of date, and carries out the rebuild. A layout reports the pixel size
 * to the engine and takes back the orientation it returns; a changed size only sets
 * m_RecreateView. DidRotate and RecreateGLESSurfaceIfNeeded act on that flag. RecreateGLESSurface
 * then reads the engine's wanted parameters, rebuilds the surface, hands its buffers to the engine
 * and draws a frame into them. Where the view has no window or no size yet, the flag stays set for
 * a later call.
 */
#include "Classes/UI/CorvaView.h"

#include "Classes/Corva/DisplayManager.h"
#include "Classes/CorvaAppController.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Screen.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Platform/iOS/DisplaySurfaceEngine.h"

namespace
{
// The accessibility trait the view carries: direct interaction.
constexpr uint64_t kAccessibilityTraitAllowsDirectInteraction = 1ull << 13;

// The application controller's display wins; the display manager is asked only when there is no
// controller or it has no display yet. The result can be null, so callers must check it.
DisplayConnection* MainDisplay()
{
    CorvaAppController* controller = CorvaAppController::Current();
    if (controller != nullptr && controller->GetMainDisplay() != nullptr)
        return controller->GetMainDisplay();
    DisplayManager* manager = DisplayManager::Existing();
    return manager != nullptr ? manager->MainDisplay() : nullptr;
}

RenderingSurfaceParams RequestedSurfaceParams()
{
    // Both start at 0, which RecreateGLESSurfaceIfNeeded reads as "use the system size".
    int32_t width = 0, height = 0;
    CorvaGetRequestedRenderingSize(&width, &height);
    RenderingSurfaceParams params = {};
    params.sampleCount = GetDesiredSampleCount(0);
    params.renderWidth = width;
    params.renderHeight = height;
    params.sRGB = IsSRGBRequested() ? 1 : 0;
    params.disableDepthAndStencil = GetDisableDepthAndStencilSetting() ? 1 : 0;
    params.useTextureCache = 0;
    return params;
}
} // namespace

CorvaView::CorvaView(const uikit::Rect& frame) : CorvaView(frame, 1.0) {}

CorvaView::CorvaView(const uikit::Rect& frame, double scaleFactor) : CorvaRenderingView(frame)
{
    InitImpl(frame, scaleFactor);
}

std::shared_ptr<CorvaView> CorvaView::InitFromMainScreen()
{
    const std::shared_ptr<uikit::Screen> screen = uikit::Screen::Main();
    const uikit::Rect bounds = screen ? screen->Bounds() : uikit::Rect();
    return std::make_shared<CorvaView>(bounds, ScreenScaleFactor(screen.get()));
}

void CorvaView::InitImpl(const uikit::Rect& frame, double scaleFactor)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
    // Must come before OnUpdateSurfaceSize, which multiplies the size by the content scale factor.
    SetContentScaleFactor(scaleFactor);
    SetIsAccessibilityElement(true);
    SetAccessibilityTraits(kAccessibilityTraitAllowsDirectInteraction);
    OnUpdateSurfaceSize(frame.size);
}

// The size is in points and is stored as such; the engine gets pixels. 375 x 667 at scale 2 is
// reported as 750 x 1334. The current orientation goes in as a proposal and is replaced by the
// engine's answer.
void CorvaView::OnUpdateSurfaceSize(uikit::Size size)
{
    m_SurfaceSize = size;
    const double scale = ContentScaleFactor();
    const int32_t width = int32_t(size.width * scale);
    const int32_t height = int32_t(size.height * scale);
    m_CurOrientation = CorvaSetScreenSizeAndOrientation(width, height, m_CurOrientation);
}

void CorvaView::LayoutSubviews()
{
    const uikit::Size size = Bounds().size;
    // Compared before OnUpdateSurfaceSize overwrites m_SurfaceSize; after that call the change
    // could no longer be seen. The surface itself is not rebuilt during layout.
    if (!(size == m_SurfaceSize))
        m_RecreateView = true;
    OnUpdateSurfaceSize(size);
    // A copy: a listener may change the subviews.
    const std::vector<std::shared_ptr<uikit::View>> subviews = Subviews();
    for (const std::shared_ptr<uikit::View>& subview : subviews)
        if (auto* listener = dynamic_cast<CorvaViewLayoutListener*>(subview.get()))
            listener->OnCorvaUpdateViewLayout();
    CorvaRenderingView::LayoutSubviews();
}

void CorvaView::WillRotateToOrientation(int32_t newOrientation, int32_t oldOrientation)
{
    const int32_t n = ClampOrientation(newOrientation);
    const int32_t o = ClampOrientationOrNone(oldOrientation);
    // With a known old orientation the content turns by the same angle as the interface, so a
    // content orientation that differs from the interface's keeps its offset: content 3 with an
    // interface turn from 1 to 2 is a half turn and gives 4.
    if (o == 0)
        m_CurOrientation = n;
    else
        m_CurOrientation = OrientationAfterTransform(ClampOrientation(m_CurOrientation), CorvaTransformBetween(o, n));
}

void CorvaView::DidRotate()
{
    if (!m_RecreateView)
        return;
    RecreateGLESSurface();
    // RecreateGLESSurface draws its own frame with presentSuppressed set; this one runs after that
    // flag is cleared again.
    if (GetCorvaShellState().engineStarted && CorvaIsPaused() == 0)
        CorvaRunFrameBody();
}

void CorvaView::RecreateGLESSurfaceIfNeeded()
{
    if (m_RecreateView)
    {
        RecreateGLESSurface();
        return;
    }
    DisplayConnection* display = MainDisplay();
    const CorvaDisplaySurfaceBase* surface = display != nullptr ? display->Surface() : nullptr;
    if (surface == nullptr)
        return;
    const RenderingSurfaceParams wanted = RequestedSurfaceParams();
    const uikit::Size system{double(surface->systemWidth), double(surface->systemHeight)};
    // A requested size of 0 or less stands for the system size, each side on its own: a request of
    // 0 x 720 on a 1334 x 750 surface wants 1334 x 720.
    const uint32_t wantedWidth = wanted.renderWidth > 0 ? uint32_t(wanted.renderWidth) : uint32_t(system.width);
    const uint32_t wantedHeight = wanted.renderHeight > 0 ? uint32_t(wanted.renderHeight) : uint32_t(system.height);
    // Sample counts are compared only where multisampling is supported; elsewhere a different
    // requested count alone does not cause a rebuild.
    const bool differs = surface->targetWidth != wantedWidth || surface->targetHeight != wantedHeight ||
                         surface->disableDepthAndStencil != wanted.disableDepthAndStencil ||
                         surface->sRGB != wanted.sRGB ||
                         (GetCorvaShellState().multisampleSupported && surface->sampleCount != wanted.sampleCount);
    if (differs)
        RecreateGLESSurface();
}

void CorvaView::RecreateGLESSurface()
{
    CorvaShellState& state = GetCorvaShellState();
    // Before rendering is initialised the request is dropped, not kept, unlike the two early
    // returns below, which leave the flag set.
    if (!state.renderingInited)
    {
        m_RecreateView = false;
        return;
    }
    // In a window the layer's storage is the window's drawable: a view not in
    // one yet (the first build comes before the game is shown) is built on
    // the first repaint after it is.
    const uikit::Application* application = uikit::Application::Shared();
    if (GetWindow() == nullptr && application != nullptr && !application->IsHeadless())
    {
        m_RecreateView = true;
        return;
    }
    // A window without a size (minimised) keeps the rebuild for when it has one.
    const double scale = ContentScaleFactor();
    if (int32_t(Bounds().size.width * scale) <= 0 || int32_t(Bounds().size.height * scale) <= 0)
    {
        m_RecreateView = true;
        return;
    }
    RenderingSurfaceParams params = RequestedSurfaceParams();
    CorvaAppController* controller = CorvaAppController::Current();
    // May be null; dynamic_cast then yields null too, so both hooks are skipped without a further
    // check.
    RenderPluginDelegate* delegate = controller != nullptr ? controller->GetRenderDelegate().get() : nullptr;
    // The hook gets a pointer to the parameters, so what it changes is what RecreateSurface
    // receives. It has to run before the rebuild for that reason.
    if (auto* before = dynamic_cast<RenderPluginBeforeSurfaceRecreate*>(delegate))
        before->OnBeforeMainDisplaySurfaceRecreate(&params);
    if (DisplayConnection* display = MainDisplay())
    {
        display->RecreateSurface(params);
        // The engine draws into the rebuilt surface from here on.
        if (const CorvaDisplaySurfaceBase* base = display->Surface(); base != nullptr && base->api == apiMetal)
        {
            // Held until the engine has taken the new buffers. Metal has no framebuffer object to
            // name, hence the 0; the GLES branch passes one and makes the surface's context
            // current for the call.
            ScopedMetalDeviceOwnership owner;
            CorvaOnMainDisplaySurfaceRecreated(base->engineColorBuffer, base->engineDepthBuffer, 0);
        }
        else if (const CorvaDisplaySurfaceGLES* surface = display->SurfaceGLES())
        {
            ScopedCurrentContext current(surface);
            CorvaOnMainDisplaySurfaceRecreated(surface->engineColorBuffer, surface->engineDepthBuffer,
                                               EngineFramebufferGLES(*surface));
        }
    }
    if (auto* after = dynamic_cast<RenderPluginAfterSurfaceRecreate*>(delegate))
        after->OnAfterMainDisplaySurfaceRecreate();
    if (state.engineStarted)
    {
        // A frame is drawn into the new surface with presenting held back, unless the engine is
        // paused. The flag must be cleared on the way out, or later frames would stay suppressed
        // as well.
        state.presentSuppressed = true;
        if (CorvaIsPaused() == 0)
            CorvaRunFrameBody();
        state.presentSuppressed = false;
    }
    m_RecreateView = false;
}
