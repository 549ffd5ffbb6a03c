// The fan-out of a frame's for-each on the main job queue: ten batches of
// 0 or 5 us each, scheduled and waited for by the main thread, on 1 and 4
// workers, back to back or after the main thread has been busy elsewhere for
// a while (the workers have then spun down, yielded or gone to sleep). Beside
// the time from schedule to the end of the wait, the counters say how many
// batches the main thread ran itself and how long after the schedule the
// workers started their first batch. A last row times one idle-spin round
// (16 pauses), the unit of the workers' spin window.

#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Threads/AtomicPair.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
using FanOutClock = std::chrono::steady_clock;

constexpr uint32_t kFanOutBatches = 10;

struct FanOutFrame
{
    FanOutClock::time_point scheduled;
    std::chrono::nanoseconds batchWork{0};
    FanOutClock::time_point started[kFanOutBatches];
    int32_t slot[kFanOutBatches];
};

void SpinFor(std::chrono::nanoseconds duration)
{
    if (duration.count() == 0)
        return;
    const FanOutClock::time_point end = FanOutClock::now() + duration;
    while (FanOutClock::now() < end)
    {
    }
}

void FanOutBatch(void* userData, uint32_t index)
{
    FanOutFrame& frame = *static_cast<FanOutFrame*>(userData);
    frame.started[index] = FanOutClock::now();
    frame.slot[index] = GetJobQueue()->GetCurrentWorkerSlot();
    SpinFor(frame.batchWork);
}

// Arguments: workers, microseconds a batch, microseconds the main thread is
// busy between frames.
void BM_ForEachFanOut(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    CreateJobQueue("Corva Job System", "Worker Thread", workers);
    FanOutFrame frame;
    frame.batchWork = std::chrono::microseconds(state.range(1));
    const std::chrono::microseconds gap(state.range(2));
    double mainBatches = 0.0;
    double firstStartMicros = 0.0;
    double workerStarts = 0.0;
    double workersTakingPart = 0.0;
    for (auto _ : state)
    {
        SpinFor(gap);
        frame.scheduled = FanOutClock::now();
        JobWaitHandle handle;
        ScheduleJobForEach(handle, &FanOutBatch, &frame, kFanOutBatches, nullptr);
        WaitForJobs(handle);
        const FanOutClock::time_point done = FanOutClock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - frame.scheduled).count());

        FanOutClock::time_point first[129];
        bool seen[129] = {};
        for (uint32_t i = 0; i < kFanOutBatches; ++i)
        {
            const int32_t slot = frame.slot[i];
            if (slot == workers)
            {
                mainBatches += 1.0;
                continue;
            }
            if (!seen[slot] || frame.started[i] < first[slot])
                first[slot] = frame.started[i];
            seen[slot] = true;
        }
        for (int32_t slot = 0; slot < workers; ++slot)
            if (seen[slot])
            {
                firstStartMicros += std::chrono::duration<double, std::micro>(first[slot] - frame.scheduled).count();
                workerStarts += 1.0;
                workersTakingPart += 1.0;
            }
    }
    const double frames = double(state.iterations());
    state.counters["main_batches"] = mainBatches / frames;
    state.counters["workers_in"] = workersTakingPart / frames;
    state.counters["first_us"] = workerStarts > 0.0 ? firstStartMicros / workerStarts : 0.0;
    DestroyJobQueue();
}
BENCHMARK(BM_ForEachFanOut)
    ->ArgNames({"workers", "batch_us", "gap_us"})
    ->ArgsProduct({{1, 4}, {0, 5}, {0, 30, 300, 2000}})
    // Fixed: the gap rows would otherwise run for minutes.
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_IdleSpinRound(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < 16; ++i)
            AtomicPair::Pause();
}
BENCHMARK(BM_IdleSpinRound)->Unit(benchmark::kNanosecond);
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    const int result = bench::RunBenchmarks(argc, argv, nullptr);
    DestroyJobFreeLists();
    return result;
}
