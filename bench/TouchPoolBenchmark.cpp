// One frame of the touch pool with ten held touches: CorvaDeliverTouches
// (the phase settling, the snapshot copy, the freeing and the input
// manager's mouse emulation) against a hand-written loop doing the same
// settle, copy and emulation over a plain array of the same records, in the
// same run. Target: at most 1.2 of the hand-written loop.

#include "bench/BenchmarkSupport.h"

#include "Classes/Corva/TouchPool.h"
#include "Classes/CorvaAppController.h"
#include "Classes/UI/CorvaRenderingView.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/ScreenState.h"
#include "Platform/UIKit/Touch.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Services/Input/InputManager.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

namespace
{
// main pushes this many finger events and the hand-written loop fills this many records, so both
// sides work on the same load. It must not exceed kCorvaTouchPoolSize, the length of the live and
// snapshot arrays.
constexpr int kTouches = 10;

void BM_DeliverTouches(benchmark::State& state)
{
    // No events are pumped inside the loop, so no finger moves or lifts between iterations and
    // each one delivers the same held touches.
    for (auto _ : state)
        CorvaDeliverTouches();
    benchmark::DoNotOptimize(CorvaGetTouchCount());
}

// The same work by hand: settle the held records, copy them into the
// snapshot (retaining their touches), let the ended ones go, advance the
// frame; then count the active ones, average the positions into the mouse
// with its delta, take the largest tap count, hold the mouse buttons and
// decide whether the GUI hears of a move or a button change.
void BM_HandWrittenLoop(benchmark::State& state)
{
    // The empty braces leave the slots past kTouches without a touch, which is what the loop tests
    // to skip a free slot.
    CorvaTouchRecord live[kCorvaTouchPoolSize] = {};
    CorvaTouchRecord snapshot[kCorvaTouchPoolSize] = {};
    ScriptTouch copy = {};
    for (int i = 0; i < kTouches; ++i)
    {
        // The positions and tap counts come from the pool that main filled. Only the ScriptTouch
        // part is assigned; the touch object is a new one, so resetting a record here never lets
        // go of a touch the pool holds.
        CorvaGetTouch(uint32_t(i), &copy);
        static_cast<ScriptTouch&>(live[i]) = copy;
        live[i].touch = std::make_shared<uikit::Touch>();
        live[i].phase = kTouchStationary;
    }
    uint32_t frame = 2;
    uint32_t highWater = kTouches;
    InputManager* input = GetInputManager();
    int32_t previousActive = kTouches;
    float previousX = 0.0f, previousY = 0.0f;
    bool previousDown[2] = {true, true};
    for (auto _ : state)
    {
        uint32_t copied = 0, highest = 0;
        for (uint32_t i = 0; i < highWater; ++i)
        {
            CorvaTouchRecord& r = live[i];
            if (!r.touch)
                continue;
            if (r.frame < frame && r.phase != kTouchEnded && r.phase != kTouchCanceled)
            {
                r.phase = kTouchStationary;
                r.positionDeltaX = r.positionDeltaY = 0.0f;
                r.frame = frame;
            }
            // The copy is taken before an ended record drops its touch, so the snapshot still
            // carries that touch's last phase and position for this frame.
            snapshot[copied++] = r;
            if (r.phase == kTouchEnded || r.phase == kTouchCanceled)
                r.touch.reset();
            else
                highest = i + 1;
        }
        // The next scan stops one past the last slot still held. With slots 0 to 9 held it stays
        // 10; if slot 9 ended it would fall to 9.
        highWater = highest;
        // Advancing the frame leaves each settled record one frame behind, so the settling branch
        // runs again in the next iteration rather than once.
        ++frame;
        int32_t active = 0, clicks = 1;
        float x = 0.0f, y = 0.0f;
        for (uint32_t i = 0; i < copied; ++i)
        {
            active += snapshot[i].phase != kTouchEnded && snapshot[i].phase != kTouchCanceled ? 1 : 0;
            x += snapshot[i].positionX;
            y += snapshot[i].positionY;
        }
        for (int32_t i = 0; i < active; ++i)
            clicks = std::max(clicks, snapshot[i].tapCount);
        // Button b is down while more than b touches are active. Testing previousActive as well
        // lets a button be released: going from three touches to one sets button 0 down and
        // buttons 1 and 2 up. With ten held, all three are set down every frame.
        for (int32_t b = 0; b < 3; ++b)
            if (active > b || b < previousActive)
                input->SetKeyState(kMouseButtonKeyCode + b, active > b);
        previousActive = active;
        x /= float(copied);
        y /= float(copied);
        const float dx = x - previousX, dy = y - previousY;
        previousX = x;
        previousY = y;
        const bool down[2] = {active > 0, active > 1};
        // The squared distance is compared, so the limit stands for a move of 0.001. The first
        // iteration measures from the origin; after that the average stands still, the delta is
        // zero and send is false.
        const bool send = dx * dx + dy * dy > 0.000001f || down[0] != previousDown[0] || down[1] != previousDown[1];
        previousDown[0] = down[0];
        previousDown[1] = down[1];
        benchmark::DoNotOptimize(send);
        benchmark::DoNotOptimize(clicks);
    }
}

// PrintRatios looks the times up by these function names, so renaming a benchmark means changing
// its strings there too.
BENCHMARK(BM_DeliverTouches)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HandWrittenLoop)->Unit(benchmark::kNanosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "ten held touches: CorvaDeliverTouches / hand-written loop", "BM_DeliverTouches",
                      "BM_HandWrittenLoop");
}

// The overrides replace the base controller's launch and lifecycle handling with nothing, so the
// host can start and stop around the benchmark without that work.
class Controller : public CorvaAppController
{
public:
    bool DidFinishLaunching(uikit::Application&) override { return true; }
    void DidBecomeActive(uikit::Application&) override {}
    void WillResignActive(uikit::Application&) override {}
    void WillTerminate(uikit::Application&) override {}
};
} // namespace

int main(int argc, char** argv)
{
    // The object model and the class hooks come up before the input manager is created, and the
    // manager is registered before the first delivery, since the mouse emulation and
    // GetInputManager both need it.
    bench::StartObjectModel();
    bench::RunClassHooks();
    InputManager::InitializeClass();
    InputManager* input = static_cast<InputManager*>(
        CreateObjectFromType(InputManager::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kManagerInputManager, input);

    uikit::LaunchOptions options;
    options.headless = true;
    options.requireGraphics = false;
    uikit::Application* application = uikit::Application::Launch(
        options, [] { return std::unique_ptr<uikit::ApplicationDelegate>(new Controller()); });
    if (application == nullptr)
    {
        std::fprintf(stderr, "the headless host did not start\n");
        return 1;
    }
    auto window = std::make_shared<uikit::Window>(uikit::Rect{{}, {320, 480}});
    auto view = std::make_shared<CorvaRenderingView>(uikit::Rect{{}, {320, 480}});
    auto root = std::make_shared<uikit::ViewController>();
    root->SetView(view);
    window->SetRootViewController(root);
    window->MakeKeyAndVisible();
    static_cast<Controller*>(application->GetDelegate())->SetCorvaView(view);
    ReportScreenGeometry(320, 480, 1);
    CorvaStartTouchInput();
    // Distinct finger ids make ten separate touches. SDL gives finger positions as fractions of
    // the window, and x runs from 0.05 for finger 0 to 0.86 for finger 9, so all of them land
    // inside it.
    for (int i = 0; i < kTouches; ++i)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_FINGERDOWN;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = i;
        e.tfinger.windowID = window->HostWindowID();
        e.tfinger.x = 0.05f + 0.09f * float(i);
        e.tfinger.y = 0.5f;
        SDL_PushEvent(&e);
    }
    // The run loop has to take the queued events before anything can be delivered. The two
    // deliveries then happen outside the timing, so the measured loop starts with touches that are
    // already held.
    uikit::RunLoop::Main().RunOnce();
    CorvaDeliverTouches();
    CorvaDeliverTouches();
    // With fewer touches the two sides would do different amounts of work and the ratio would mean
    // nothing, so the run stops here.
    if (CorvaGetTouchCount() != kTouches)
    {
        std::fprintf(stderr, "%u touches held, not %d\n", CorvaGetTouchCount(), kTouches);
        return 1;
    }

    bench::RatioReporter reporter(PrintRatios);
    const int status = bench::RunBenchmarks(argc, argv, &reporter);
    // The status is kept until teardown is done. The delegate is reached through the application,
    // so its view is cleared before Shutdown.
    CorvaResetTouches();
    static_cast<Controller*>(application->GetDelegate())->SetCorvaView(nullptr);
    window.reset();
    uikit::Application::Shutdown();
    return status;
}
