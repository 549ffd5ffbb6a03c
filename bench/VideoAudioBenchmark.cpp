// One second of 48 kHz stereo pushed into a video track's ring in 10 ms
// blocks, as the audio tap does, against memcpy of the same bytes.
#include "bench/BenchmarkSupport.h"

#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/VirtualFileSystem/VideoAudioOutput.h"

#include <cstring>

namespace
{
// A block is 48000 / 100 = 480 frames and 100 blocks make 48,000, so one iteration covers exactly
// the samples Second() holds. A rate that 100 does not divide would leave a tail unpushed while
// SetBytesProcessed still counted it.
constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlockFrames = kRate / 100;
constexpr int kBlocks = 100;

// Interleaved stereo, 96,000 floats, filled on the first call and kept for the process. Both
// benchmarks call it before their loop, so the fill is not timed.
const std::vector<float>& Second()
{
    static const std::vector<float> samples = []
    {
        std::vector<float> values(size_t(kRate) * 2);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(i % 97) / 97.0f;
        return values;
    }();
    return samples;
}

void BM_VideoAudioPush(benchmark::State& state)
{
    VideoAudioTrackTable table(kMemVideo);
    VideoAudioTrack track;
    track.channels = 2;
    track.sampleProvider = CORVA_NEW(AudioSampleProvider, kMemVideo)(kMemVideo, 2, kRate, 1 << 19);
    // The table entry and the local track refer to one provider, so the ring fetched below is the
    // one the pushes fill.
    table.push_back(track);
    AudioSampleRing& ring = track.sampleProvider->GetRing();
    const float* samples = Second().data();
    for (auto _ : state)
    {
        // The mixer took everything since the last second.
        ring.readIndex.store(ring.writeIndex.load());
        for (int block = 0; block < kBlocks; ++block)
            VideoAudioPushSamples(table, 0, samples + size_t(block) * kBlockFrames * 2, kBlockFrames);
        benchmark::ClobberMemory();
    }
    // One iteration moves 48,000 x 2 x 4 = 384,000 bytes, the same count BM_Memcpy reports, so the
    // two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kRate * 2 * sizeof(float));
    VideoAudioReleaseTracks(table);
}
BENCHMARK(BM_VideoAudioPush)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state)
{
    // Room for 131,072 floats, more than the 96,000 one iteration copies.
    std::vector<float> target(size_t(1) << 17);
    const float* samples = Second().data();
    for (auto _ : state)
    {
        for (int block = 0; block < kBlocks; ++block)
            std::memcpy(target.data() + size_t(block) * kBlockFrames * 2, samples + size_t(block) * kBlockFrames * 2,
                        kBlockFrames * 2 * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRate * 2 * sizeof(float));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "video audio push / memcpy", "BM_VideoAudioPush", "BM_Memcpy");
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
