// The shell's frame chain around an empty player loop: the display link's
// tick, the repaint with its orientation, surface and keyboard checks, the
// current-context guard of the frame body and the present call, against a
// bare loop calling the same engine entry points in the same run. Target:
// at most 1.05 of the bare loop.

#include "bench/BenchmarkSupport.h"

#include "Classes/CorvaAppController.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Platform/iOS/DisplaySurfaceEngine.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
void BM_FrameChain(benchmark::State& state)
{
    CorvaAppController controller;
    controller.CreateDisplayLink();
    uikit::DisplayLink* link = controller.GetDisplayLink();
    link->SetFrameInterval(1);
    const CorvaFrameStats stats = {};
    double now = 0.0;
    for (auto _ : state)
    {
        now += 1.0 / 60.0;
        link->Fire(now);
        controller.CallbackPresent(stats);
    }
    controller.DestroyDisplayLink();
}

void BM_BareLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        CorvaUpdateKeyboard();
        CorvaUpdateInput();
        CorvaPlayerLoop();
    }
}

BENCHMARK(BM_FrameChain)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BareLoop)->Unit(benchmark::kNanosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "empty frame: shell frame chain / bare engine calls", "BM_FrameChain", "BM_BareLoop");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    // An empty phase table: the loop's own work only.
    for (PlayerLoopFunction& slot : GetPlayerLoopTable().slots)
        slot = nullptr;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
