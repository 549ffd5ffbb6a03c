// The job queue's for-each and single jobs against TBB's parallel_for and
// task_group doing the same work in the same run; the ratios are printed
// after the table.
#include "Runtime/Services/Jobs/Jobs.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
// At this count the items themselves cost next to nothing, so the trivial benchmarks mostly show
// the scheduling cost per item. The micro jobs below carry real work instead.
constexpr uint32_t kTrivialItems = 1000000;
constexpr uint32_t kMicroJobs = 10000;

// One element per item: no two items write the same element, so the parallel writes need no
// locking. The vector is allocated before main runs, outside the timing.
std::vector<uint32_t> g_Output(kTrivialItems);

void TrivialItem(void* output, uint32_t index)
{
    static_cast<uint32_t*>(output)[index] = index;
}

void SpinOneMicrosecond()
{
    // Spins on the clock instead of sleeping, so the job keeps its thread busy for at least a
    // microsecond, plus the cost of the clock reads.
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(1);
    while (std::chrono::steady_clock::now() < end)
    {
    }
}

void MicroJob(void*)
{
    SpinOneMicrosecond();
}

// The for-each passes an index and ScheduleJob doesn't, hence two entry points to the same work.
void MicroItem(void*, uint32_t)
{
    SpinOneMicrosecond();
}

// 1,000,000 trivial items.

void BM_TrivialItems_Corva(benchmark::State& state)
{
    for (auto _ : state)
    {
        JobWaitHandle handle;
        ScheduleJobForEach(handle, TrivialItem, g_Output.data(), kTrivialItems, nullptr);
        WaitForJobs(handle);
        // Makes the compiler treat the output as read, so the identical stores of each round can't
        // be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrivialItems);
}
// The work runs mostly on other threads, so the calling thread's CPU time would miss it.
// UseRealTime also adds "/real_time" to the reported name, which PrintRatios relies on.
BENCHMARK(BM_TrivialItems_Corva)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TrivialItems_TbbAuto(benchmark::State& state)
{
    uint32_t* output = g_Output.data();
    for (auto _ : state)
    {
        // The default partitioner hands out chunks of many indices, so this is TBB at its best and
        // not one task per item.
        tbb::parallel_for(0u, kTrivialItems, [output](uint32_t i) { output[i] = i; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrivialItems);
}
BENCHMARK(BM_TrivialItems_TbbAuto)->UseRealTime()->Unit(benchmark::kMillisecond);

// One task per item, as the job queue makes one job per item.
void BM_TrivialItems_TbbPerItem(benchmark::State& state)
{
    uint32_t* output = g_Output.data();
    for (auto _ : state)
    {
        // With a grain size of 1 the simple partitioner keeps splitting until each range holds a
        // single index, so the inner loop runs once per task.
        tbb::parallel_for(
            tbb::blocked_range<uint32_t>(0, kTrivialItems, 1),
            [output](const tbb::blocked_range<uint32_t>& range)
            {
                for (uint32_t i = range.begin(); i != range.end(); ++i)
                    output[i] = i;
            },
            tbb::simple_partitioner());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrivialItems);
}
BENCHMARK(BM_TrivialItems_TbbPerItem)->UseRealTime()->Unit(benchmark::kMillisecond);

// 10,000 jobs of one microsecond.

void BM_MicroJobs_CorvaForEach(benchmark::State& state)
{
    for (auto _ : state)
    {
        JobWaitHandle handle;
        ScheduleJobForEach(handle, MicroItem, nullptr, kMicroJobs, nullptr);
        WaitForJobs(handle);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMicroJobs);
}
BENCHMARK(BM_MicroJobs_CorvaForEach)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MicroJobs_CorvaSingle(benchmark::State& state)
{
    // Allocated once, outside the timed loop. Each handle is waited for before the next round
    // schedules into it again.
    std::vector<JobWaitHandle> handles(kMicroJobs);
    for (auto _ : state)
    {
        // The calling thread schedules all 10,000 jobs one by one before it waits for the first,
        // which is what the task_group benchmark does with run and wait.
        for (JobWaitHandle& handle : handles)
            ScheduleJob(handle, MicroJob, nullptr, kJobScheduleStartImmediately);
        for (JobWaitHandle& handle : handles)
            WaitForJobs(handle);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMicroJobs);
}
BENCHMARK(BM_MicroJobs_CorvaSingle)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MicroJobs_TbbPerItem(benchmark::State& state)
{
    for (auto _ : state)
    {
        tbb::parallel_for(
            tbb::blocked_range<uint32_t>(0, kMicroJobs, 1),
            [](const tbb::blocked_range<uint32_t>& range)
            {
                for (uint32_t i = range.begin(); i != range.end(); ++i)
                    SpinOneMicrosecond();
            },
            tbb::simple_partitioner());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMicroJobs);
}
BENCHMARK(BM_MicroJobs_TbbPerItem)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MicroJobs_TbbTaskGroup(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The group is waited for before it goes out of scope, as TBB requires of a task_group
        // with tasks in it.
        tbb::task_group group;
        for (uint32_t i = 0; i < kMicroJobs; ++i)
            group.run([] { SpinOneMicrosecond(); });
        group.wait();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMicroJobs);
}
BENCHMARK(BM_MicroJobs_TbbTaskGroup)->UseRealTime()->Unit(benchmark::kMillisecond);

// One 1 us job scheduled and waited for, again and again: the latency of a
// lone job, wake-ups included.

void BM_OneJob_Corva(benchmark::State& state)
{
    for (auto _ : state)
    {
        JobWaitHandle handle;
        ScheduleJob(handle, MicroJob, nullptr);
        WaitForJobs(handle);
    }
}
BENCHMARK(BM_OneJob_Corva)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_OneJob_TbbTaskGroup(benchmark::State& state)
{
    // One group serves all rounds, since it can take new tasks after wait returns. That keeps its
    // construction out of the latency.
    tbb::task_group group;
    for (auto _ : state)
    {
        group.run([] { SpinOneMicrosecond(); });
        group.wait();
    }
}
BENCHMARK(BM_OneJob_TbbTaskGroup)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The job queue's time per item or job over TBB's for each pair.
void PrintRatios(const bench::RunTimes& times)
{
    // Two benchmark names to compare and the divisor that turns their times into nanoseconds per
    // item or job.
    struct Pair
    {
        const char* corva;
        const char* tbb;
        double count;
        const char* what;
    };
    const Pair pairs[] = {
        {"BM_TrivialItems_Corva/real_time", "BM_TrivialItems_TbbAuto/real_time", kTrivialItems, "trivial item"},
        {"BM_TrivialItems_Corva/real_time", "BM_TrivialItems_TbbPerItem/real_time", kTrivialItems, "trivial item"},
        {"BM_MicroJobs_CorvaForEach/real_time", "BM_MicroJobs_TbbPerItem/real_time", kMicroJobs, "1 us job"},
        {"BM_MicroJobs_CorvaSingle/real_time", "BM_MicroJobs_TbbTaskGroup/real_time", kMicroJobs, "1 us job"},
        // Microseconds: 1e-3 of a millisecond.
        {"BM_OneJob_Corva/real_time", "BM_OneJob_TbbTaskGroup/real_time", 1e3, "lone 1 us job"},
    };
    std::printf("workers: %d job-queue workers (+ the waiting thread)\n", GetJobQueueWorkerCount());
    for (const Pair& pair : pairs)
    {
        // Both times must be positive, or the pair is skipped; this also keeps the ratio from
        // dividing by zero.
        if (times[pair.corva] <= 0.0 || times[pair.tbb] <= 0.0)
            continue;
        // Adjusted times are in the benchmark's unit (ms).
        const double corva = times[pair.corva] * 1e6 / pair.count;
        // For example, 12 ms for 10,000 jobs gives 12 * 1e6 / 10000 = 1200 ns a job. The lone job
        // is reported in microseconds, so 1.5 gives 1.5 * 1e6 / 1e3 = 1500 ns.
        const double tbb = times[pair.tbb] * 1e6 / pair.count;
        std::printf("per %s: %s %.1f ns, %s %.1f ns, ratio %.2f\n", pair.what, pair.corva, corva, pair.tbb, tbb,
                    corva / tbb);
    }
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    // The queue must exist before the first benchmark schedules a job. PrintRatios prints the
    // worker count that -1 led to.
    CreateJobQueue("Corva Job System", "Worker Thread", -1);
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    // Runs after RunBenchmarks, so the queue is still there when PrintRatios asks for its worker
    // count. The job free lists go last, once no queue is left.
    DestroyJobQueue();
    DestroyJobFreeLists();
    return result;
}
