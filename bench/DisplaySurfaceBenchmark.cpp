// A display's present on Mesa (llvmpipe, headless): PreparePresentGLES and
// PresentSurfaceGLES of a 960 x 540 offscreen target into a 1920 x 1080
// system buffer, against the same work written as raw GL in the same run
// (bind the system framebuffer, clear it, draw the copy quad, invalidate,
// present the renderbuffer through the same layer copy and swap). Target:
// at most 1.15 of the raw sequence.

#define GL_GLES_PROTOTYPES 1
#include <GLES3/gl32.h>

#include "bench/BenchmarkSupport.h"

#include "Classes/Corva/DisplayManager.h"
#include "Classes/Corva/DisplaySurface.h"
#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace
{
// Builds a headless display once and presents it in two ways: through the display surface's own
// functions and through a raw GL sequence. Both benchmarks share the static Displays object and
// its GL context, and both are skipped with an error if the display could not be started. The raw
// benchmark makes its own texture, framebuffers and layer in that context, deletes its GL objects
// at the end and then has the device invalidate its state. Each side ends with glFinish after its
// timed loop, so queued work does not run on into the next benchmark.
constexpr int kSystemWidth = 1920, kSystemHeight = 1080;
constexpr int kTargetWidth = 960, kTargetHeight = 540;

// Writes nothing and returns false; installed as the console hook just while the device
// initialises.
bool Quiet(int, const char*, va_list)
{
    return false;
}

// Holds the context, window and view for the whole run. The flag ready stays false unless Start
// gets to its end with an offscreen target in place.
struct Displays
{
    std::shared_ptr<uikit::GLContext> main;
    std::shared_ptr<uikit::Window> window;
    std::shared_ptr<CorvaRenderingView> view;
    GfxDeviceGLES* device = nullptr;
    bool ready = false;

    // Steps build on one another: the context comes first, then the shell's API and main context,
    // the window and view, the display and last the device. A failed context or device returns
    // early and leaves ready false.
    bool Start()
    {
        uikit::DisplayDescription d;
        d.name = "bench";
        d.bounds = uikit::Rect{{0, 0}, {double(kSystemWidth), double(kSystemHeight)}};
        d.mode = uikit::ScreenMode{d.bounds.size, 60.0};
        // The lambda holds a copy of the description, because d is local to this function and the
        // source can be called after it returns.
        uikit::Screen::SetDisplaySource([d] { return std::vector<uikit::DisplayDescription>{d}; });
        main = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        if (!main)
            return false;
        TextureIdMap::Initialize();
        SetShellRenderingAPI(apiOpenGLES3);
        CorvaRenderingView::InitializeForAPI(apiOpenGLES3);
        SetShellMainGLContext(main);
        InstallDisplaySeams();
        window = std::make_shared<uikit::Window>(d.bounds);
        view = std::make_shared<CorvaRenderingView>(d.bounds);
        window->AddSubview(view);
        DisplayManager::Initialize();
        DisplayManager::Instance().MainDisplay()->CreateWithWindowAndView(window, view);
        SetPrintfConsoleHook(&Quiet);
        device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        const bool started = device->Init(2);
        // Taken off before the result is tested, so the hook is also removed when Init fails.
        SetPrintfConsoleHook(nullptr);
        if (!started)
            return false;
        SetGfxDevice(device);
        InitRenderingGLES();
        DisplayConnection* display = DisplayManager::Instance().MainDisplay();
        // Asks for a target of half the system size in each direction, so that a present has to
        // scale and copy.
        display->RecreateSurface(RenderingSurfaceParams{0, kTargetWidth, kTargetHeight, 0, 0, 0});
        // Without a target framebuffer there would be no offscreen copy to measure, so that case
        // counts as not ready.
        ready = display->SurfaceGLES() != nullptr && display->SurfaceGLES()->targetFramebuffer != 0;
        return ready;
    }
};

Displays& GetDisplays()
{
    static Displays displays;
    // The static initialiser makes Start run once, however often the benchmarks call this. Its
    // result can be dropped because ready carries the same answer.
    static const bool started = displays.Start();
    (void)started;
    return displays;
}

void BM_DisplayPresent(benchmark::State& state)
{
    Displays& d = GetDisplays();
    if (!d.ready)
    {
        state.SkipWithError("the display could not be built on EGL");
        return;
    }
    CorvaDisplaySurfaceGLES* surface = DisplayManager::Instance().MainDisplay()->SurfaceGLES();
    for (auto _ : state)
    {
        // Nothing is drawn into the target between presents, so the loop times the present path
        // alone.
        PreparePresentGLES(surface);
        PresentSurfaceGLES(surface);
    }
    glFinish();
}

// Each vertex packs its position in xy and its texture coordinate in zw, which matches the four
// floats per vertex in BM_RawPresent.
const char kVertex[] = "attribute vec4 vertex;\nvarying vec2 uv;\nvoid main()\n{\n    gl_Position = "
                       "vec4(vertex.xy, 0.0, 1.0);\n    uv = vertex.zw;\n}\n";
const char kFragment[] = "precision mediump float;\nvarying vec2 uv;\nuniform sampler2D tex;\nvoid main()\n{\n    "
                         "gl_FragColor = texture2D(tex, uv);\n}\n";

// The length argument is null, so the source has to be zero-terminated, as both string constants
// are.
GLuint Compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_RawPresent(benchmark::State& state)
{
    Displays& d = GetDisplays();
    if (!d.ready)
    {
        state.SkipWithError("the display could not be built on EGL");
        return;
    }
    // Objects of its own, in the display's context, over a layer of the same size.
    const std::shared_ptr<uikit::GLContext> context = DisplayManager::Instance().MainDisplay()->SurfaceGLES()->context;
    // Must come before the first gl call here, since the objects are created in whichever context
    // is current.
    uikit::GLContext::SetCurrent(context);
    auto layer = std::make_shared<uikit::GLLayer>();
    layer->SetBounds(uikit::Rect{{0, 0}, {double(kSystemWidth), double(kSystemHeight)}});
    GLuint texture = 0, targetFramebuffer = 0, renderbuffer = 0, systemFramebuffer = 0, buffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The texture has one level and the default minifying filter expects mipmaps; without this
    // line it would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTargetWidth, kTargetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &targetFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // The storage comes from the layer, so the layer's bounds are set and the renderbuffer is
    // bound before this call.
    context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer);
    glGenFramebuffers(1, &systemFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, systemFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragment));
    // An attribute binding takes effect at the next link, so it has to precede glLinkProgram.
    // Location 0 is the one enabled in the loop.
    glBindAttribLocation(program, 0, "vertex");
    glLinkProgram(program);
    // One oversized triangle, with x, y, u and v for each vertex, covers the whole screen. Its
    // edges reach 3 in clip space where the texture coordinate is 2, so at the visible corner (1,
    // 1) the coordinate is exactly (1, 1).
    const float vertices[] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // The device's state is not the raw sequence's: nothing culled, tested or blended.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    // The scissor test and the colour mask limit glClear as well as the draw, so both have to be
    // reset for a full clear.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(program);
    // Needs the program in use. The 0 stands for texture unit 0, made active in the loop, and the
    // value stays with the program, so setting it once is enough.
    glUniform1i(glGetUniformLocation(program, "tex"), 0);
    for (auto _ : state)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, systemFramebuffer);
        glViewport(0, 0, kSystemWidth, kSystemHeight);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(0);
        // With a buffer bound, the null pointer means offset 0 in that buffer, so glBindBuffer has
        // to come first. A stride of 0 means tightly packed, here 16 bytes per vertex.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
        // Comes after the draw that samples the texture; done earlier, it would discard the
        // picture before it was copied. Attachments the framebuffer does not have are ignored.
        glInvalidateFramebuffer(GL_FRAMEBUFFER, 3, all);
        glBindFramebuffer(GL_FRAMEBUFFER, systemFramebuffer);
        // Colour is left out of this list because it is about to be presented.
        glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        context->PresentRenderbuffer(GL_RENDERBUFFER);
    }
    glFinish();
    glDeleteProgram(program);
    glDeleteBuffers(1, &buffer);
    glDeleteFramebuffers(1, &systemFramebuffer);
    glDeleteFramebuffers(1, &targetFramebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteTextures(1, &texture);
    // The raw calls changed bindings and state without going through the device, so its record of
    // them no longer holds. This has to run before the device is used again.
    d.device->InvalidateState();
}

BENCHMARK(BM_DisplayPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPresent)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The strings must equal the registered function names, or the two results cannot be paired.
    bench::PrintRatio(times, "960x540 into 1920x1080 present: display surface / raw GL", "BM_DisplayPresent",
                      "BM_RawPresent");
}
} // namespace

int main(int argc, char** argv)
{
    // Object model and class hooks come first, because the benchmarks build the display and its
    // device on first use.
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
