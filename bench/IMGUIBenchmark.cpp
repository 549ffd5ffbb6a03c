#include "Runtime/IMGUI/GUIState.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
constexpr int32_t kControls = 1000;

// One event of a script's GUI code asking for 1,000 control IDs (the same
// hints every event, so the IDs are found again).
void BM_GetControlID(benchmark::State& state)
{
    ResetGUIStates();
    GUIState& gui = GetGUIState(0);
    gui.GetEvent().type = 7;
    IMGUIBehaviourState list;
    for (auto _ : state)
    {
        BeginGUIObject(gui, list);
        for (int32_t hint = 0; hint < kControls; ++hint)
            benchmark::DoNotOptimize(GetControlID(gui, hint, 0));
        EndGUIObject(gui);
    }
    ResetGUIStates();
}

// The same records appended to a plain vector.
void BM_PlainAppend(benchmark::State& state)
{
    dynamic_array<IMGUIControlIDEntry> entries(kMemDynamicArray);
    int32_t next = 1;
    for (auto _ : state)
    {
        entries.clear();
        for (int32_t hint = 0; hint < kControls; ++hint)
            entries.push_back(IMGUIControlIDEntry{hint, next++, 0, {-1.0f, -1.0f, -1.0f, -1.0f}});
        benchmark::DoNotOptimize(entries.data());
    }
}
} // namespace

BENCHMARK(BM_GetControlID)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAppend)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times) {
            bench::PrintRatio(times, "GetControlID / plain append (target <= 2)", "BM_GetControlID", "BM_PlainAppend");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
