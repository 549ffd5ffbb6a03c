// The application delegate's frame loop: the display link, the chain from
// a tick to one engine frame, input pumping, the rendering-API choice and
// the C functions through which the engine reaches the main display.

#include "Classes/Corva/DisplayManager.h"
#include "Classes/Corva/HardwareKeys.h"
#include "Classes/Corva/KeyboardDelegate.h"
#include "Classes/CorvaAppController.h"
#include "Classes/PlayerEntry/PlayerHarness.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/UI/CorvaView.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/NSBundle.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Platform/iOS/DisplaySurfaceEngine.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Player/PlayerLoop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace
{
const char kSourceFile[] = "Classes/CorvaAppControllerRendering.cpp";
constexpr int32_t kMaxCandidateAPIs = 3;

// Written by CallbackFramerateChange and read by ProcessTouchEvents. It is file-wide rather than
// per link, so it keeps its value when a link is destroyed and a new one made.
bool s_ProcessTouchesEachFrame = false;
// Kept while Metal is selected.
metal::StrongRef<metal::NSBundle> s_MetalBundle;
metal::StrongRef<metal::MTLDevice> s_MetalDevice;
// Read only while the API is being selected, so a change made afterwards leaves the choice already
// made as it is.
bool s_PrefersMetal = false;

// The rate the link starts at: none set (0 or below) is 30, and at most 60.
int32_t ClampedStartFrameRate(int32_t rate)
{
    // For example, 0 gives 30, 45 stays 45 and 120 gives 60.
    return rate <= 0 ? 30 : rate > 60 ? 60 : rate;
}

// The controller's own display comes first. With no controller, or one that holds no display yet,
// the manager's main display is used. The result is null when there is no manager either, so every
// caller has to check it.
DisplayConnection* MainDisplayOf(const CorvaAppController* controller)
{
    if (controller != nullptr && controller->GetMainDisplay() != nullptr)
        return controller->GetMainDisplay();
    DisplayManager* manager = DisplayManager::Existing();
    return manager != nullptr ? manager->MainDisplay() : nullptr;
}

CorvaDisplaySurfaceBase* MainDisplaySurface()
{
    DisplayConnection* display = MainDisplayOf(CorvaAppController::Current());
    return display != nullptr ? display->Surface() : nullptr;
}

bool TryGLES(int32_t api)
{
    // Creating the context is itself the test for the API. On success that same context becomes
    // the shell's main one, which CorvaGetMainEAGLContext hands out.
    std::shared_ptr<uikit::GLContext> context = uikit::GLContext::Create(api);
    if (!context)
        return false;
    SetShellMainGLContext(std::move(context));
    return true;
}

// The framework's bundle and the system's default device; nothing is kept
// without a device.
bool TryMetal()
{
    metal::StrongRef<metal::NSBundle> bundle = metal::StrongRef<metal::NSBundle>::Retain(metal::MetalFrameworkBundle());
    if (!bundle)
        return false;
    metal::StrongRef<metal::MTLDevice> device = metal::MTLCreateSystemDefaultDevice();
    if (!device)
        return false;
    s_MetalBundle = std::move(bundle);
    s_MetalDevice = std::move(device);
    return true;
}

CorvaDisplaySurfaceMTL* MainDisplaySurfaceMTL()
{
    CorvaDisplaySurfaceBase* surface = MainDisplaySurface();
    // The surface's api field is what makes the downcast valid. Under another API the result is
    // null, the same as without a surface.
    return surface != nullptr && surface->api == apiMetal ? static_cast<CorvaDisplaySurfaceMTL*>(surface) : nullptr;
}
} // namespace

void CorvaRunFrameBody()
{
    // The context is current for the frame; the previous one comes back
    // after. Behind a render thread the context stays with it: the frame's
    // calls go to it as commands.
    std::optional<ScopedCurrentContext> current;
    if (IsRealGfxDeviceThread())
        current.emplace(MainDisplaySurface());
    CorvaUpdateInput();
    CorvaPlayerLoop();
}

// ---- the display link ----

int32_t CorvaAppController::FrameIntervalForFrameRate(int32_t targetFrameRate)
{
    // Whole division: 30 gives 2, 25 also gives 2, and 45 gives 1, so the link then fires on every
    // refresh. A target of 120 divides to 0 and is raised to 1 below. Zero and negative targets
    // take 1 directly, which also avoids dividing by zero.
    const int32_t interval = targetFrameRate >= 1 ? 60 / targetFrameRate : 1;
    return interval < 1 ? 1 : interval;
}

bool CorvaAppController::ProcessesTouchesEachFrame()
{
    return s_ProcessTouchesEachFrame;
}

void CorvaAppController::MakeDisplayLink()
{
    const player::PlayerHarness* harness = player::PlayerHarness::Active();
    // An active harness decides the limit and the command line is then not read. Otherwise text
    // that is not a number gives 0 and a negative number is raised to 0, which RepaintDisplayLink
    // takes as no limit.
    m_FrameLimit =
        harness != nullptr ? harness->FrameLimit() : std::max(0, std::atoi(GetFirstCommandLineValue("frames").c_str()));
    m_LinkFrames = 0;
    // The callback keeps a bare pointer to the controller. This holds because the controller owns
    // the link, including one it has retired.
    m_DisplayLink = std::make_unique<uikit::DisplayLink>([this](uikit::DisplayLink&) { RepaintDisplayLink(); });
    // On a fixed clock the link fires once a frame time.
    if (harness != nullptr && harness->HasFixedClock())
        m_DisplayLink->SetRefreshRate(1.0 / harness->FrameTime());
    // Has to follow the link's creation, since the interval is applied only to an existing link,
    // and comes before the run loop is joined so that the first tick already uses it.
    CallbackFramerateChange(ClampedStartFrameRate(GetTargetFrameRate()));
    m_DisplayLink->AddToRunLoop(uikit::RunLoop::Main());
}

void CorvaAppController::RepaintDisplayLink()
{
    // Kept so that the end of the tick can tell whether the frame destroyed or replaced the link.
    // Only the link that started this tick, if still current and valid, is resumed.
    uikit::DisplayLink* link = m_DisplayLink.get();
    if (link != nullptr)
        link->SetPaused(true);
    if (!GetCorvaShellState().appInactive)
    {
        player::PlayerHarness* harness = player::PlayerHarness::Active();
        if (harness != nullptr)
            harness->BeforeFrame(m_LinkFrames + 1);
        Repaint();
        ProcessTouchEvents();
        // The frame may have ended or replaced the harness, so the pointer is compared with the
        // active one before it is used again.
        if (harness != nullptr && harness == player::PlayerHarness::Active())
            harness->AfterFrame(m_LinkFrames + 1);
        // The test is for equality, so the quit is asked for once. With a limit of 3, the third
        // tick brings the count to 3 and quits; a fourth tick before the end would count 4 and not
        // ask again.
        if (m_FrameLimit > 0 && ++m_LinkFrames == m_FrameLimit)
        {
            std::printf("corva-player: %d frames\n", m_LinkFrames);
            std::fflush(stdout);
            if (uikit::Application* application = uikit::Application::Shared())
                application->QuitRequested();
        }
    }
    // The frame may have ended the link (a quit).
    if (link != nullptr && link == m_DisplayLink.get() && link->IsValid())
        link->SetPaused(false);
}

void CorvaAppController::RepaintFrame()
{
    // The orientation and the surface are settled before anything is drawn. These steps and the
    // keyboard's run while the engine is paused too; only the engine's frame is skipped then.
    CheckOrientationRequest();
    RecreateGLESSurfaceIfNeeded();
    // What a present behind the render thread left for the main thread.
    if (DisplayManager* manager = DisplayManager::Existing())
        manager->ApplyRequestedResolutions();
    CorvaUpdateKeyboard();
    if (CorvaIsPaused() == 0)
        CorvaRunFrameBody();
}

void CorvaAppController::ProcessTouchEvents()
{
    if (!s_ProcessTouchesEachFrame)
        return;
    uikit::Application* application = uikit::Application::Shared();
    // Input stays queued while the application ignores interaction events. Having no application
    // does not stop the pump.
    if (application != nullptr && application->IsIgnoringInteractionEvents())
        return;
    uikit::RunLoop::Main().AcceptInputOnce();
}

void CorvaAppController::CallbackFramerateChange(int32_t targetFrameRate)
{
    // A fixed clock sets the frame time itself.
    const player::PlayerHarness* harness = player::PlayerHarness::Active();
    // The link already fires once per fixed frame time, so a longer interval would stretch it.
    // With a frame time of 0.02 the refresh rate is 50, and an interval of 2 would give a tick
    // only every 0.04.
    const int32_t interval =
        harness != nullptr && harness->HasFixedClock() ? 1 : FrameIntervalForFrameRate(targetFrameRate);
    // A target of 60 on two cores turns pumping on; a target of 30 gives interval 2 and turns it
    // off. The flag is set even when there is no link yet.
    s_ProcessTouchesEachFrame = interval <= 1 && systeminfo::GetProcessorCount() > 1;
    if (m_DisplayLink)
        m_DisplayLink->SetFrameInterval(interval);
}

// ---- graphics ----

void CorvaAppController::CallbackGfxInited()
{
    CorvaShellState& state = GetCorvaShellState();
    if (m_RenderingAPI == apiMetal)
        InitRenderingMTL();
    else
    {
        InitRenderingGLES();
        state.multisampleSupported = GetDisplaySurfaceCapabilities().supportsMultisample;
    }
    state.renderingInited = true;
    // Runs before m_RenderDelegate is read below, so a delegate set by a subclass in this hook
    // still gets MainDisplayInited.
    ShouldAttachRenderDelegate();
    DisplayConnection* display = MainDisplayOf(this);
    // The delegate hears of the surface record before its first build.
    if (display != nullptr)
        display->InitRendering();
    if (m_RenderDelegate)
        m_RenderDelegate->MainDisplayInited(display != nullptr ? display->Surface() : nullptr);
    if (CorvaView* view = GetCorvaViewAsCorvaView())
        view->RecreateGLESSurface();
    if (display != nullptr && display->Surface() != nullptr)
        display->Surface()->screenshotAllowed = 1;
}

void CorvaAppController::CallbackPresent(const CorvaFrameStats&)
{
    // The device's present arrives here through the callbackPresent step, whose default is
    // CorvaNotifyPresent.
    const CorvaShellState& state = GetCorvaShellState();
    if (state.presentSuppressed || state.appInactive)
        return;
    if (DisplayManager* manager = DisplayManager::Existing())
        manager->Present();
}

void CorvaAppController::SelectRenderingAPIFromCandidates()
{
    // A selection that found no API leaves apiNone, so only a call after a successful one raises
    // the failure.
    if (m_RenderingAPI != apiNone)
        uikit::HandleAssertionFailure("-[CorvaAppController selectRenderingAPI]", "CorvaAppController", kSourceFile,
                                      __LINE__, "[CorvaAppController selectRenderingApi] called twice");
    int32_t candidates[kMaxCandidateAPIs] = {};
    int32_t count = CorvaGetRenderingAPIs(kMaxCandidateAPIs, candidates);
    if (s_PrefersMetal)
    {
        // Replaces the build settings' list. The count of 2 hides whatever stood in the third
        // place, so OpenGL ES 2 is not tried here.
        candidates[0] = apiMetal;
        candidates[1] = apiOpenGLES3;
        count = 2;
    }
    const CorvaShellState& state = GetCorvaShellState();
    int32_t selected = apiNone;
    // The first candidate that works ends the loop. For Metal followed by OpenGL ES 3 on system 7,
    // the version check passes over Metal without asking for a device, and OpenGL ES 3 is tried
    // next. The bound on i keeps a larger count from reading past the array.
    for (int32_t i = 0; i < count && i < kMaxCandidateAPIs && selected == apiNone; ++i)
    {
        switch (candidates[i])
        {
        case apiOpenGLES2:
            if (TryGLES(uikit::kGLAPIOpenGLES2))
                selected = apiOpenGLES2;
            break;
        case apiOpenGLES3:
            if (state.osAtLeast7_0 && TryGLES(uikit::kGLAPIOpenGLES3))
                selected = apiOpenGLES3;
            break;
        case apiMetal:
            if (state.osAtLeast8_0 && TryMetal())
                selected = apiMetal;
            break;
        default:
            break;
        }
    }
    // May still be apiNone when every candidate failed; RenderingAPI() then raises its assertion.
    m_RenderingAPI = selected;
    SetShellRenderingAPI(selected);
}

int32_t CorvaAppController::RenderingAPI() const
{
    if (m_RenderingAPI == apiNone)
        uikit::HandleAssertionFailure(
            "-[CorvaAppController renderingAPI]", "CorvaAppController", kSourceFile, __LINE__,
            "[CorvaAppController renderingAPI] called before [CorvaAppController selectRenderingApi]");
    return m_RenderingAPI;
}

// ---- C functions ----

void CorvaNotifyGfxInited()
{
    if (CorvaAppController* controller = CorvaAppController::Current())
        controller->CallbackGfxInited();
}

void CorvaNotifyPresent(const CorvaFrameStats& stats)
{
    if (CorvaAppController* controller = CorvaAppController::Current())
        controller->CallbackPresent(stats);
}

void CorvaNotifyFramerateChange(int32_t targetFrameRate)
{
    if (CorvaAppController* controller = CorvaAppController::Current())
        controller->CallbackFramerateChange(targetFrameRate);
}

void CorvaInitMainDisplayRendering()
{
    if (DisplayConnection* display = MainDisplayOf(CorvaAppController::Current()))
        display->InitRendering();
}

void* CorvaGetMainEAGLContext()
{
    // A borrowed pointer: the shell keeps the ownership, and the result is null until a context
    // has been set.
    return GetShellMainGLContext().get();
}

void SetShellPrefersMetal(bool prefers)
{
    s_PrefersMetal = prefers;
}

void* CorvaGetMetalBundle()
{
    return s_MetalBundle.get();
}

void* CorvaGetMetalDevice()
{
    return s_MetalDevice.get();
}

void* CorvaGetMainDisplayCommandQueue()
{
    const CorvaDisplaySurfaceMTL* surface = MainDisplaySurfaceMTL();
    return surface != nullptr ? surface->commandQueue.get() : nullptr;
}

RenderSurfaceBase* CorvaGetMainDisplayColorBuffer()
{
    const CorvaDisplaySurfaceBase* surface = MainDisplaySurface();
    return surface != nullptr ? surface->engineColorBuffer : nullptr;
}

RenderSurfaceBase* CorvaGetMainDisplayDepthBuffer()
{
    const CorvaDisplaySurfaceBase* surface = MainDisplaySurface();
    return surface != nullptr ? surface->engineDepthBuffer : nullptr;
}

void CorvaSetRenderTargetsToMainDisplay()
{
    // Without a surface the current render targets stay as they are.
    if (const CorvaDisplaySurfaceBase* surface = MainDisplaySurface())
        SetRenderTargetsToDisplay(surface->engineColorBuffer, surface->engineDepthBuffer);
}

void CorvaStartFrameRendering()
{
    if (DisplayManager* manager = DisplayManager::Existing())
        manager->StartFrameRendering();
}

void* CorvaAcquireNextDrawableTexture(void* displaySurface)
{
    // The cast from void* checks nothing, so the caller must pass a CorvaDisplaySurfaceMTL
    // pointer, not a surface of another API.
    return AcquireDrawableMTL(static_cast<CorvaDisplaySurfaceMTL*>(displaySurface));
}

void CorvaEndFrameRendering()
{
    if (DisplayManager* manager = DisplayManager::Existing())
        manager->EndFrameRendering();
}

void CorvaKeyboardStartReorientation()
{
    if (const auto& step = GetCorvaShellSeams().keyboardStartReorientation)
        step();
}

void CorvaKeyboardFinishReorientation()
{
    if (const auto& step = GetCorvaShellSeams().keyboardFinishReorientation)
        step();
}

void InstallCorvaShellParts()
{
    InstallDisplaySeams();
    CorvaShellSeams& shell = GetCorvaShellSeams();
    shell.initializeKeyboard = &KeyboardDelegate::Initialize;
    shell.keyboardStartReorientation = &KeyboardDelegate::StartReorientation;
    shell.keyboardFinishReorientation = &KeyboardDelegate::FinishReorientation;
    InstallHardwareKeys();
    // Leads to CallbackGfxInited, so it has to be installed before the engine's graphics start;
    // otherwise renderingInited would not be set by that start.
    SetShellGfxInitedCallback(&CorvaNotifyGfxInited);
    // Reports changes only; the rate in force when a link is made is read by MakeDisplayLink
    // itself.
    SetTargetFrameRateObserver(&CorvaNotifyFramerateChange);
}
