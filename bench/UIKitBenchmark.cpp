// The UIKit layer's per-frame costs against the host's bare calls, in the
// same run:
// - one present of a 1280 x 720 drawable headless (the copy into the
//   default framebuffer and the swap) through the layer, and through raw GL
//   and EGL calls doing the same;
// - 1,000 injected finger events made into touches, and a bare
//   SDL_PollEvent loop over the same events.

#include "bench/BenchmarkSupport.h"

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <cstdio>

namespace
{
// The layer's bounds and the raw blit's rectangles both use this size. They must agree for the two
// presents to copy the same number of pixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// One stroke of a single finger: one down, 998 moves and one up.
constexpr int kFingerEvents = 1000;

// A context with a 1280 x 720 drawable cleared once, ready to present.
struct PresentSetup
{
    std::shared_ptr<uikit::GLContext> context;
    std::shared_ptr<uikit::GLLayer> layer;
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;

    // The order matters: GL calls need a current context, and the renderbuffer's storage is taken
    // from the layer, so the bounds are set first. On false the caller reports
    // GLContext::LastError, and the destructor still cleans up what was made.
    bool Start()
    {
        context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        if (!context || !uikit::GLContext::SetCurrent(context))
            return false;
        layer = std::make_shared<uikit::GLLayer>();
        layer->SetBounds(uikit::Rect{{}, {double(kWidth), double(kHeight)}});
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // Takes the place of glRenderbufferStorage: the layer supplies the storage, which is what
        // makes this renderbuffer presentable.
        if (!context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer))
            return false;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        // The only drawing done. The timed loops present this content again and again, so no
        // rendering cost enters the figures.
        glClear(GL_COLOR_BUFFER_BIT);
        // Once through the layer, so that its drawable is current.
        return context->PresentRenderbuffer(GL_RENDERBUFFER);
    }

    // GL names can be deleted only while their context is current, so it is made current again
    // first. After a Start that failed early the names are still 0, which the delete calls ignore.
    // Clearing the current context lets the next benchmark begin without one.
    ~PresentSetup()
    {
        if (context && uikit::GLContext::SetCurrent(context))
        {
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteRenderbuffers(1, &renderbuffer);
        }
        uikit::GLContext::SetCurrent(nullptr);
    }
};

void BM_PresentThroughLayer(benchmark::State& state)
{
    PresentSetup setup;
    if (!setup.Start())
    {
        state.SkipWithError(uikit::GLContext::LastError().c_str());
        return;
    }
    for (auto _ : state)
    {
        // Presents the renderbuffer bound to this target, which is the one Start left bound.
        setup.context->PresentRenderbuffer(GL_RENDERBUFFER);
        // Waits for the GPU, so each iteration includes the work it queued. The raw benchmark does
        // the same, or the ratio would compare different things.
        glFinish();
    }
}
BENCHMARK(BM_PresentThroughLayer);

// The baseline without the layer's code in the loop. It still uses PresentSetup, so that the
// source renderbuffer and the window surface are the same kind as in the other benchmark.
void BM_PresentRawGLAndEGL(benchmark::State& state)
{
    PresentSetup setup;
    if (!setup.Start())
    {
        state.SkipWithError(uikit::GLContext::LastError().c_str());
        return;
    }
    // These calls return the drawable's own surface only because Start has already presented once
    // and left it current.
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    // A separate framebuffer for reading, so the attachments of the setup's framebuffer are left
    // alone.
    GLuint copy = 0;
    glGenFramebuffers(1, &copy);
    for (auto _ : state)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, copy);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, setup.renderbuffer);
        // Name 0 is the default framebuffer, the surface that the swap shows.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Source and destination have equal size, so pixels are copied one to one and the filter
        // has nothing to scale.
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        eglSwapBuffers(display, surface);
        // GL_FRAMEBUFFER binds both the read and the draw target, undoing the two separate
        // bindings above, so each iteration ends with the drawing framebuffer bound.
        glBindFramebuffer(GL_FRAMEBUFFER, setup.framebuffer);
        glFinish();
    }
    // Must come before setup goes out of scope, because its destructor gives up the context.
    glDeleteFramebuffers(1, &copy);
}
BENCHMARK(BM_PresentRawGLAndEGL);

// The headless application with one window whose view takes the touches.
class TouchTarget : public uikit::View
{
public:
    using uikit::View::View;
    // The three handlers add to one counter, one per call whatever the touch set holds. With a
    // single finger that makes one call for each event.
    void TouchesBegan(const uikit::TouchSet&, const uikit::Event&) override { ++calls; }
    void TouchesMoved(const uikit::TouchSet&, const uikit::Event&) override { ++calls; }
    void TouchesEnded(const uikit::TouchSet&, const uikit::Event&) override { ++calls; }
    int calls = 0;
};

// Queues one whole stroke for the given window. Both finger benchmarks call it inside their timed
// loops, so the cost of pushing is in both figures.
void PushFingers(uint32_t windowID)
{
    SDL_Event e;
    SDL_zero(e);
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 1;
    e.tfinger.windowID = windowID;
    e.tfinger.pressure = 1.0f;
    for (int i = 0; i < kFingerEvents; ++i)
    {
        // Index 0 is the down, index 999 the up and all between are moves, so each stroke is
        // complete and the next call can start a new one.
        e.type = i == 0 ? SDL_FINGERDOWN : i == kFingerEvents - 1 ? SDL_FINGERUP : SDL_FINGERMOTION;
        // SDL finger coordinates run from 0 to 1 across the window: i = 250 gives x = 0.5.
        // Neighbouring events differ in x, also at the wrap from 0.99 to 0, so each move is a real
        // movement.
        e.tfinger.x = float(i % 100) / 100.0f;
        e.tfinger.y = 0.5f;
        // SDL copies the event into its queue, so the same variable can be changed and pushed
        // again.
        SDL_PushEvent(&e);
    }
}

void BM_FingerEventsIntoTouches(benchmark::State& state)
{
    uikit::LaunchOptions options;
    options.headless = true;
    options.requireGraphics = false;
    if (uikit::Application::Launch(options, nullptr) == nullptr)
    {
        state.SkipWithError("the host did not start");
        return;
    }
    {
        // The inner block makes the window, controller and view go away before
        // Application::Shutdown runs.
        auto window = std::make_shared<uikit::Window>(uikit::Rect{{}, {800, 600}});
        auto controller = std::make_shared<uikit::ViewController>();
        auto view = std::make_shared<TouchTarget>(uikit::Rect{{}, {800, 600}});
        controller->SetView(view);
        window->SetRootViewController(controller);
        window->MakeKeyAndVisible();
        // Takes in whatever showing the window has queued, so that it is not timed with the first
        // stroke.
        uikit::RunLoop::Main().AcceptInputOnce();
        for (auto _ : state)
        {
            PushFingers(window->HostWindowID());
            uikit::RunLoop::Main().AcceptInputOnce();
        }
        // Guards the measurement: 50 iterations must give 50,000 calls. If events were dropped or
        // merged, the time would be for less work, and the run is marked as failed.
        if (view->calls != int(state.iterations()) * kFingerEvents)
            state.SkipWithError("not every event became a touch call");
    }
    uikit::Application::Shutdown();
}
BENCHMARK(BM_FingerEventsIntoTouches);

void BM_BareSDLPollEvent(benchmark::State& state)
{
    // Set before SDL_Init, which is when the driver is chosen, so no display is needed.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        state.SkipWithError(SDL_GetError());
        return;
    }
    // Never shown; it only provides a valid window ID for the events.
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
    const uint32_t id = SDL_GetWindowID(window);
    SDL_Event e;
    // Empties the queue of the events from start-up and window creation before timing.
    while (SDL_PollEvent(&e) != 0)
    {
    }
    int64_t seen = 0;
    for (auto _ : state)
    {
        PushFingers(id);
        // Each comparison adds 1 or 0, so only finger events are counted. Passing the total to
        // DoNotOptimize afterwards keeps the compiler from removing the count.
        while (SDL_PollEvent(&e) != 0)
            seen += e.type == SDL_FINGERMOTION || e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP;
    }
    benchmark::DoNotOptimize(seen);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_BareSDLPollEvent);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    // The first name is the numerator: 1.2 would mean that presenting through the layer takes a
    // fifth longer than the raw calls.
    bench::PrintRatio(times, "present 1280x720: layer / raw GL+EGL", "BM_PresentThroughLayer", "BM_PresentRawGLAndEGL");
    bench::PrintRatio(times, "1000 finger events: touches / bare poll", "BM_FingerEventsIntoTouches",
                      "BM_BareSDLPollEvent");
}
} // namespace

// Nothing is set up here, because each benchmark starts and stops its own context or host.
int main(int argc, char** argv)
{
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
