/*
 * Brings up SDL's video and a GL path in one of two modes, and tears them down again. Start tries
 * a hidden OpenGL window first where a display exists and falls back to the headless path; each
 * attempt must create a real GL context before its version is logged. The chosen mode then decides
 * the flags of later windows and whether Stop has work to do. The headless EGL display is separate
 * state, started once per process on demand and left alone by Stop. Helpers for text input,
 * clipboard and screen saver check that SDL's video runs before touching it.
 */
#include "Platform/UIKit/HostInternal.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/GLContext.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <vector>

namespace uikit
{
namespace host
{
namespace
{
// Set before GL is probed, because contexts depend on the mode, and put back to kNone when a start
// is abandoned. Start and Stop use kNone to tell whether there is anything to do.
Mode s_Mode = Mode::kNone;
SDL_Window* s_ContextHost = nullptr;
uint32_t s_WakeEvent = 0;

// The outcome of the single EGL start. The display and config keep their empty values unless ok is
// true; failure holds the text of the step that stopped it, for every later caller.
struct EglState
{
    std::once_flag once;
    bool ok = false;
    std::string failure;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
};

EglState& Egl()
{
    static EglState state;
    return state;
}

const char* EglErrorName(EGLint error)
{
    switch (error)
    {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    default:
        return "unknown error";
    }
}

// Runs the EGL steps in order and leaves at the first that fails, with its text in failure. The
// results are stored only at the end, so ok never stands beside a half-made display or config.
void StartEglOnce(EglState& egl)
{
    auto fail = [&](std::string text) { egl.failure = std::move(text); };
    // Client extensions are asked without a display, because the platform must be known to exist
    // before a display of it can be requested. A null answer means the client cannot list them.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions == nullptr)
        return fail(EglErrorText("eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS)"));
    if (std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr)
        return fail("EGL: the client has no EGL_MESA_platform_surfaceless");
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return fail("EGL: eglGetProcAddress(\"eglGetPlatformDisplayEXT\") found nothing");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return fail(EglErrorText("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return fail(EglErrorText("eglInitialize"));
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail(EglErrorText("eglBindAPI(EGL_OPENGL_ES_API)"));
    // The sizes are minimums, not exact values, and the renderable mask demands a config that
    // serves both ES 2 and ES 3, so one config fits either context version.
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT | EGL_OPENGL_ES3_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 24,
                                 EGL_STENCIL_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count))
        return fail(EglErrorText("eglChooseConfig"));
    // eglChooseConfig reports success even when nothing matches, so the count needs its own check;
    // there is no EGL error to quote here.
    if (count == 0)
        return fail("EGL: eglChooseConfig found no RGBA8 pbuffer config with depth 24 and stencil 8 for OpenGL ES");
    egl.display = display;
    egl.config = config;
    egl.ok = true;
}

void SetHints()
{
    // Touches come from fingers, the mouse from the mouse: SDL makes neither
    // from the other, and its touch-made mouse events are filtered too.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Makes SDL's X11 driver create its GL contexts through EGL instead of GLX.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // A closed window is one quit request, not two.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}

// SDL_Quit unloads the libraries SDL opened (X11, D-Bus, EGL and through it
// Mesa's driver) while state of theirs still holds allocations: unmapped,
// those read as leaks with no library to name. Every library loaded now
// stays loaded for the rest of the process instead.
void KeepLibrariesLoaded()
{
    // Names are gathered first and reopened afterwards, so that dlopen is not called from inside
    // the loader's own walk over its list.
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            // The main program is listed with an empty name and needs no pinning.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD finds the library already mapped without loading anything new, and RTLD_NODELETE
    // adds the mark that keeps it mapped. The returned handle is deliberately not needed again.
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

bool IsHeadlessDriver(const char* driver)
{
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

std::string ReadGLVersion()
{
    const GLubyte* version = glGetString(GL_VERSION);
    return version != nullptr ? reinterpret_cast<const char*>(version) : "(none)";
}

// A context of the newest API the host gives, its GL_VERSION read, dropped.
bool ProbeGL(std::string& version, std::string& failure)
{
    // ES 3 is tried first and ES 2 only if that gives no context; LastError then describes the
    // latest failure.
    std::shared_ptr<GLContext> context = GLContext::Create(kGLAPIOpenGLES3);
    if (!context)
        context = GLContext::Create(kGLAPIOpenGLES2);
    if (!context || !GLContext::SetCurrent(context))
    {
        failure = GLContext::LastError();
        return false;
    }
    // Read and copied while the context is current, since glGetString needs one. The context is
    // released from the thread before the local reference to it goes.
    version = ReadGLVersion();
    GLContext::SetCurrent(nullptr);
    return true;
}

// Every failure undoes what was set up, down to SDL_Quit, and returns false, so that StartHeadless
// can initialise SDL afresh with another driver.
bool StartWindowed()
{
    SetHints();
    // An earlier headless start may have forced a driver through this hint; resetting it lets SDL
    // choose for the display again.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        LogReportFormat(kLogModeError, 0, "SDL_Init failed: %s; going on headless", SDL_GetError());
        SDL_Quit();
        return false;
    }
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    s_ContextHost = SDL_CreateWindow("Corva", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (s_ContextHost == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "SDL_CreateWindow (OpenGL) failed: %s; going on headless", SDL_GetError());
        SDL_Quit();
        return false;
    }
    s_Mode = Mode::kWindowed;
    std::string version, failure;
    if (!ProbeGL(version, failure))
    {
        LogReportFormat(kLogModeError, 0, "%s; going on headless", failure.c_str());
        SDL_DestroyWindow(s_ContextHost);
        s_ContextHost = nullptr;
        s_Mode = Mode::kNone;
        SDL_Quit();
        return false;
    }
    // The display link paces the frames.
    SDL_GL_SetSwapInterval(0);
    LogReportFormat(kLogModeLog, 0, "UIKit: windowed through SDL's %s video driver; GL_VERSION: %s",
                    SDL_GetCurrentVideoDriver(), version.c_str());
    return true;
}

// Tries the drivers in turn until SDL starts. Missing GL is fatal only if requireGraphics is set;
// otherwise the mode stays kHeadless and the log shows "(no GL)".
bool StartHeadless(bool requireGraphics)
{
    SetHints();
    // A headless player's videos play their audio to nothing.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool dummyAsked = asked != nullptr && std::strcmp(asked, "dummy") == 0;
    // With SDL_VIDEODRIVER=dummy the list is dummy alone; with any other value, or none, it is
    // offscreen and then dummy. The null entry ends the loop.
    const char* drivers[2] = {dummyAsked ? "dummy" : "offscreen", dummyAsked ? nullptr : "dummy"};
    bool started = false;
    for (const char* driver : drivers)
    {
        if (driver == nullptr)
            break;
        // Over SDL_VIDEODRIVER too: -headless wins over a display's driver.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0)
        {
            started = true;
            break;
        }
        LogReportFormat(kLogModeError, 0, "SDL_Init with the %s video driver failed: %s", driver, SDL_GetError());
        // Clears what the failed attempt left behind before the next driver is tried.
        SDL_Quit();
    }
    if (!started)
        return false;
    s_Mode = Mode::kHeadless;
    std::string version, failure;
    if (!ProbeGL(version, failure))
    {
        LogReportFormat(kLogModeError, 0, "%s", failure.c_str());
        if (requireGraphics)
        {
            s_Mode = Mode::kNone;
            SDL_Quit();
            return false;
        }
        version = "(no GL)";
    }
    LogReportFormat(kLogModeLog, 0,
                    "UIKit: headless through SDL's %s video driver and EGL on Mesa's surfaceless display; "
                    "GL_VERSION: %s",
                    SDL_GetCurrentVideoDriver(), version.c_str());
    return true;
}
} // namespace

Mode CurrentMode()
{
    return s_Mode;
}

bool Start(bool headless, bool requireGraphics)
{
    // A second call while running succeeds without looking at its arguments; changing the mode
    // takes a Stop first.
    if (s_Mode != Mode::kNone)
        return true;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    bool started = false;
    // A window needs a display, no headless request and no headless driver in the environment.
    // With DISPLAY set and SDL_VIDEODRIVER=offscreen, for instance, the windowed attempt is
    // skipped.
    if (display && !headless && !IsHeadlessDriver(driver))
        started = StartWindowed();
    if (!started)
        started = StartHeadless(requireGraphics);
    if (!started)
        return false;
    s_WakeEvent = SDL_RegisterEvents(1);
    // SDL starts with the screen saver off; the idle timer decides. Text
    // input runs only while a text is edited.
    ApplyIdleTimer();
    SDL_StopTextInput();
    return true;
}

void StartTextInput()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_StartTextInput();
}

void StopTextInput()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_StopTextInput();
}

std::string ClipboardText()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SDL_HasClipboardText())
        return std::string();
    // SDL hands over an allocated string, so it is copied first and then released with SDL_free,
    // which accepts null.
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    SDL_free(text);
    return copy;
}

// Does nothing while SDL's video is down; Start calls it once video runs, so a setting made
// earlier still takes effect.
void ApplyIdleTimer()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    if (CorvaIsScreenSleepAllowed())
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

void Stop()
{
    if (s_Mode == Mode::kNone)
        return;
    // No context may stay current on the hidden window when that window is destroyed.
    GLContext::SetCurrent(nullptr);
    // Before the last GL window goes: with it SDL unloads EGL.
    KeepLibrariesLoaded();
    if (s_ContextHost != nullptr)
        SDL_DestroyWindow(s_ContextHost);
    s_ContextHost = nullptr;
    s_Mode = Mode::kNone;
    s_WakeEvent = 0;
    SDL_Quit();
}

// Zero before Start and after Stop, as the type is registered anew by each successful start.
uint32_t WakeEventType()
{
    return s_WakeEvent;
}

bool StartEgl(std::string& failedStep)
{
    EglState& egl = Egl();
    // Concurrent first callers wait for the one running start. A failure is final too: later calls
    // return the same text without trying again.
    std::call_once(egl.once, [&egl] { StartEglOnce(egl); });
    if (!egl.ok)
        failedStep = egl.failure;
    return egl.ok;
}

EGLDisplay EglDisplay()
{
    return Egl().display;
}

EGLConfig EglConfig()
{
    return Egl().config;
}

// eglGetError also clears the error, so this must be called straight after the failed step, on the
// same thread and only once. Text beyond 255 bytes is cut.
std::string EglErrorText(const char* step)
{
    const EGLint error = eglGetError();
    char text[256];
    std::snprintf(text, sizeof(text), "%s failed: %s (0x%04x)", step, EglErrorName(error), unsigned(error));
    return text;
}

// Null in every mode but windowed.
SDL_Window* ContextHostWindow()
{
    return s_ContextHost;
}

// Only windowed mode draws through SDL's own GL, so headless windows are made without the OpenGL
// flag.
uint32_t WindowFlags()
{
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s_Mode == Mode::kWindowed)
        flags |= SDL_WINDOW_OPENGL;
    return flags;
}
} // namespace host
} // namespace uikit
