// The GI data path's hot loops beside plain code doing the same work:
// CorvaGeoStream's field-by-field reads beside a buffered fread loop, the
// meta pass's dilation and downsampling beside a hand-written loop of the
// same arithmetic, and queuing a kit command through the ring beside a
// memcpy into a preallocated buffer.
#include "bench/BenchmarkSupport.h"

#include "Platform/GIKit/EnlightenCommands.h"
#include "Runtime/GI/Enlighten/GIDataStreams.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <sched.h>

namespace
{
// 1 MiB, which is 262,144 reads of four bytes with no remainder, so both read loops end cleanly at
// the end of the file.
constexpr size_t kGIBenchFileSize = 1 << 20;

const std::string& GIBenchFile()
{
    // The file is written once and its path is shared by both read benchmarks.
    static const std::string path = []
    {
        const std::string folder = bench::MakeScratchFolder();
        const std::string file = folder + "/gi.bin";
        std::vector<uint8_t> bytes(kGIBenchFileSize);
        // The product is cut to a byte: i = 9 gives 279, which is stored as 23.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 31);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return file;
    }();
    return path;
}

void BM_GeoStreamFields(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new accessor per iteration starts again at the beginning of the file, and opening it
        // is part of the measured time, as fopen is in the other loop.
        FileAccessor accessor;
        accessor.Open(GIBenchFile().c_str(), kFilePermissionRead, 0);
        CorvaGeoStream stream(accessor);
        // The unsigned sum may wrap, which is well defined. It is there so that the values read
        // are used.
        uint32_t sum = 0, value = 0;
        while (stream.Read(&value, 4, 1) == 1)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kGIBenchFileSize));
}
BENCHMARK(BM_GeoStreamFields)->Unit(benchmark::kMillisecond);

void BM_FreadFields(benchmark::State& state)
{
    for (auto _ : state)
    {
        FILE* file = std::fopen(GIBenchFile().c_str(), "rb");
        uint32_t sum = 0, value = 0;
        while (std::fread(&value, 4, 1, file) == 1)
            sum += value;
        std::fclose(file);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kGIBenchFileSize));
}
BENCHMARK(BM_FreadFields)->Unit(benchmark::kMillisecond);

// A 1024 × 1024 image with a quarter covered in a checkered pattern.
const std::vector<uint32_t>& GIBenchImage()
{
    static const std::vector<uint32_t> image = []
    {
        std::vector<uint32_t> texels(1024 * 1024, 0);
        // Texels in even columns of even rows are covered, 512 * 512 of them. The shift is applied
        // before the OR, so the product's upper 24 bits become the colour and the alpha stays
        // 0xff. Each empty texel touches at least one covered texel, so the dilation has work to
        // do everywhere else.
        for (size_t i = 0; i < texels.size(); ++i)
            if ((i % 1024) % 2 == 0 && (i / 1024) % 2 == 0)
                texels[i] = 0xff000000u | uint32_t(i * 2654435761u) >> 8;
        return texels;
    }();
    return image;
}

void BM_MetaDilateDownsample(benchmark::State& state)
{
    std::vector<uint32_t> out(512 * 512);
    for (auto _ : state)
    {
        DilateAndDownsampleGIImage(GIBenchImage().data(), 1024, 1024, 1, 1, nullptr, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MetaDilateDownsample)->Unit(benchmark::kMillisecond);

// The same arithmetic written out for this one case: one pass, one step.
void HandDilateDownsample(const uint32_t* image, uint8_t* a, uint8_t* b, uint32_t* out)
{
    const int w = 1024, h = 1024;
    // a keeps the source while b takes the result, so a texel filled in this pass does not feed
    // its neighbours.
    std::memcpy(a, image, size_t(w) * h * 4);
    // The caller reuses b, and a texel with no covered neighbour is never written, so old contents
    // would show through without this.
    std::memset(b, 0, size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* t = a + (size_t(y) * w + x) * 4;
            uint8_t* d = b + (size_t(y) * w + x) * 4;
            // A covered texel is copied as it is, and only empty ones are filled from their
            // neighbours.
            if (t[3] != 0)
            {
                std::memcpy(d, t, 4);
                continue;
            }
            float s0 = 0, s1 = 0, s2 = 0, sa = 0, n = 0;
            // The window is clamped to the image. At the corner (0, 0) it is 2 x 2, which leaves
            // three neighbours.
            for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
                for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx)
                {
                    const uint8_t* q = a + (size_t(yy) * w + xx) * 4;
                    if ((xx == x && yy == y) || q[3] == 0)
                        continue;
                    // Colours are weighted by alpha and divided by the alpha sum below, so a faint
                    // neighbour counts for less. Two opaque neighbours with reds of 200 and 100
                    // give about 150.
                    const float al = q[3] / 255.0f;
                    s0 += q[0] / 255.0f * al;
                    s1 += q[1] / 255.0f * al;
                    s2 += q[2] / 255.0f * al;
                    sa += al;
                    n += 1;
                }
            // n grows in whole steps, so this means at least one neighbour. Each counted neighbour
            // has a nonzero alpha, so sa is above zero too and both divisions are defined.
            if (n > 0.5f)
            {
                d[0] = uint8_t(s0 / sa * 255.0f);
                d[1] = uint8_t(s1 / sa * 255.0f);
                d[2] = uint8_t(s2 / sa * 255.0f);
                // The alpha is a plain mean over the covered neighbours, not over all eight.
                d[3] = uint8_t(sa / n * 255.0f);
            }
        }
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
        {
            // t0 is the top left texel of a 2 x 2 block and t1 the one below it. Adding 4 to the
            // channel index reaches the texel to the right.
            const uint8_t* t0 = b + (size_t(2 * y) * w + 2 * x) * 4;
            const uint8_t* t1 = t0 + size_t(w) * 4;
            // The four bytes are summed as ints, at most 1020, so nothing overflows before the
            // shift. The mean is rounded down: 1, 2, 2 and 2 give 7, which becomes 1.
            for (int c = 0; c < 4; ++c)
                o[(size_t(y) * (w / 2) + x) * 4 + c] = uint8_t((t0[c] + t0[c + 4] + t1[c] + t1[c + 4]) >> 2);
        }
}

void BM_HandDilateDownsample(benchmark::State& state)
{
    // The scratch buffers are allocated once, outside the timed loop, so that the arithmetic is
    // what gets measured.
    std::vector<uint8_t> a(1024 * 1024 * 4), b(1024 * 1024 * 4);
    std::vector<uint32_t> out(512 * 512);
    for (auto _ : state)
    {
        HandDilateDownsample(GIBenchImage().data(), a.data(), b.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_HandDilateDownsample)->Unit(benchmark::kMillisecond);

constexpr int kGIBenchCommands = 4096;

// CORVA_BENCH_RING_CPUS="P,C" pins the producer (this thread) to CPU P and
// the ring's worker to CPU C (a new thread takes its creator's affinity);
// the producer stays on P for the benchmarks after it, memcpy among them.
// Unset, the scheduler places both.
std::unique_ptr<Enlighten::UpdateManagerWorker> NewPinnedGIWorker(size_t capacity)
{
    const char* cpus = std::getenv("CORVA_BENCH_RING_CPUS");
    int producer = -1, consumer = -1;
    // A value that does not give two numbers is treated like an unset one, and no thread is
    // pinned.
    if (cpus == nullptr || std::sscanf(cpus, "%d,%d", &producer, &consumer) != 2)
        return std::make_unique<Enlighten::UpdateManagerWorker>(true, capacity);
    auto pin = [](int cpu)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        // Process id 0 stands for the calling thread, so pin moves whichever thread runs it.
        sched_setaffinity(0, sizeof(set), &set);
    };
    // With "2,5" this thread moves to CPU 5, creates the worker there and then moves to CPU 2.
    // Pinning the producer first would leave the worker's thread on CPU 2 as well.
    pin(consumer);
    auto worker = std::make_unique<Enlighten::UpdateManagerWorker>(true, capacity);
    pin(producer);
    return worker;
}

void BM_EnqueueCommand(benchmark::State& state)
{
    std::unique_ptr<Enlighten::UpdateManagerWorker> owned = NewPinnedGIWorker(1 << 20);
    Enlighten::UpdateManagerWorker& worker = *owned;
    Enlighten::BaseSystem system({1, 1});
    worker.AddSystem(&system);
    // The commands are given a pointer to this array, so it is declared outside the loop and stays
    // alive through every Flush.
    const float falloff[1] = {1};
    for (auto _ : state)
    {
        for (int i = 0; i < kGIBenchCommands; ++i)
            Enlighten::EnqueueCommand(worker, Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(
                                                  {{1, 1, 1, 1}, {0, 0, 0, 1}, float(i), falloff}, {2, 2}, 0, 0, 0));
        // Flush lets the worker finish the 4,096 queued commands before the next batch starts. The
        // pause keeps that wait out of the result, which is the cost of queuing.
        state.PauseTiming();
        worker.Flush();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGIBenchCommands);
}
BENCHMARK(BM_EnqueueCommand)->Unit(benchmark::kMicrosecond);

void BM_MemcpyCommand(benchmark::State& state)
{
    const float falloff[1] = {1};
    using Light = Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>;
    // Each command gets its own size plus 16 bytes, the same step that moves the write position,
    // so 4,096 commands fill the buffer exactly.
    std::vector<uint8_t> buffer(size_t(kGIBenchCommands) * (sizeof(Light) + 16));
    for (auto _ : state)
    {
        uint8_t* at = buffer.data();
        for (int i = 0; i < kGIBenchCommands; ++i)
        {
            // The command is built inside the loop because the ring benchmark builds its own there
            // too. What differs is how it is stored.
            const Light command({{1, 1, 1, 1}, {0, 0, 0, 1}, float(i), falloff}, {2, 2}, 0, 0, 0);
            std::memcpy(at, &command, sizeof(command));
            at += sizeof(Light) + 16;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGIBenchCommands);
}
BENCHMARK(BM_MemcpyCommand)->Unit(benchmark::kMicrosecond);

void PrintGIRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "CorvaGeoStream 4-byte fields / fread", "BM_GeoStreamFields", "BM_FreadFields");
    bench::PrintRatio(times, "dilate + downsample 1024 / hand loop", "BM_MetaDilateDownsample",
                      "BM_HandDilateDownsample");
    bench::PrintRatio(times, "EnqueueCommand ring / memcpy", "BM_EnqueueCommand", "BM_MemcpyCommand");
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    // The memory manager is started before the file system is created, and both exist before a
    // benchmark runs.
    StartMemoryManager();
    CreateFileSystem();
    bench::RatioReporter reporter(PrintGIRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
