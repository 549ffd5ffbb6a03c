// The mixer runtime against hand-written loops doing the same work, on the
// kit's loopback output:
// - a frame's update of a mixer of 16 groups and 24 effects during a snapshot
//   transition (every volume and wet level moves, so every one is applied)
//   beside a loop that interpolates the same parameters, converts them with
//   std::pow and makes the same kit calls; target at most 1.2;
// - the gain and metering pass over a 1,024-frame stereo block beside a loop
//   doing the same gain ramp, running mean square, peak and hold work;
//   target at most 1.2;
// - the video track's read callback draining a 1,024-frame stereo block
//   from its ring beside memcpy of the same bytes; target at most 1.3.
// The ratios are printed after the run.
#include "bench/BenchmarkSupport.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "tests/Runtime/Audio/AudioMixerTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kGroups = 16;
constexpr int kEffects = 24;
constexpr unsigned int kBlock = 1024;

struct MixerScene
{
    FMOD::System* system = nullptr;
    std::vector<uint32_t> block;
    AudioMixerMemory* memory = nullptr;
    const AudioMixerConstant* constant = nullptr;
};
MixerScene g_Mixer;

MixerLayout BenchMixer()
{
    MixerLayout layout;
    std::vector<float> from, to;
    for (int g = 0; g < kGroups; ++g)
    {
        layout.groups.push_back({g == 0 ? -1 : (g - 1) / 3, static_cast<uint32_t>(g), kAudioMixerNone, false, false,
                               false, "Group"});
        from.push_back(0.0f);
        to.push_back(-30.0f - static_cast<float>(g));
    }
    for (int e = 0; e < kEffects; ++e)
    {
        MixerSpecEffect effect;
        effect.type = 1;
        effect.group = static_cast<uint32_t>(e % kGroups);
        effect.wet = static_cast<uint32_t>(kGroups + e);
        effect.dryReference = e > 0 ? static_cast<uint32_t>(e - 1) : kAudioMixerNone;
        layout.effects.push_back(effect);
        from.push_back(-1.0f);
        to.push_back(-40.0f + static_cast<float>(e));
    }
    layout.snapshots = {{from, 0, {}}, {to, 0, {}}};
    return layout;
}

bool StartMixer()
{
    FMOD::System_Create(&g_Mixer.system);
    g_Mixer.system->setOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    if (g_Mixer.system->init(32, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
        return false;
    g_Mixer.block = BuildMixerConstant(BenchMixer());
    if (!ValidateAudioMixerConstant(g_Mixer.block.data(), g_Mixer.block.size() * 4, nullptr))
        return false;
    g_Mixer.constant = reinterpret_cast<const AudioMixerConstant*>(g_Mixer.block.data());
    g_Mixer.memory = CreateAudioMixerMemory(*g_Mixer.constant, g_Mixer.system, 0, false);
    if (g_Mixer.memory == nullptr)
        return false;
    AudioMixerMemory& m = *g_Mixer.memory;
    m.targetSnapshot = 1;
    m.progress = 0.0f;
    m.transitionTime = 1000.0f;
    return true;
}

void StopMixer()
{
    DestroyAudioMixerMemory(g_Mixer.memory, *g_Mixer.constant, g_Mixer.system);
    g_Mixer.system->release();
}

void BM_MixerUpdateDuringTransition(benchmark::State& state)
{
    AudioMixerMemory& m = *g_Mixer.memory;
    for (auto _ : state)
    {
        UpdateAudioMixerMemory(*g_Mixer.constant, m, g_Mixer.system, 1.0f, 0.0f);
        if (m.progress >= 1.0f)
            m.progress = 0.0f;
    }
}
BENCHMARK(BM_MixerUpdateDuringTransition)->Unit(benchmark::kMicrosecond);

void BM_HandTransitionLoop(benchmark::State& state)
{
    const AudioMixerMemory& m = *g_Mixer.memory;
    const AudioMixerConstant& c = *g_Mixer.constant;
    const uint32_t parameters = m.parameterCount;
    const float* from = GetMixerSnapshotValues(GetMixerSnapshot(c, 0));
    const float* to = GetMixerSnapshotValues(GetMixerSnapshot(c, 1));
    std::vector<float> current(parameters), gains(parameters), faders(kGroups), wet(kEffects);
    float progress = 0.0f;
    for (auto _ : state)
    {
        progress = std::min(1.0f, progress + 0.001f);
        for (uint32_t i = 0; i < parameters; ++i)
        {
            current[i] = from[i] + progress * (to[i] - from[i]);
            gains[i] = current[i] <= -80.0f ? 0.0f : std::pow(10.0f, current[i] / 20.0f);
        }
        for (int g = 0; g < kGroups; ++g)
        {
            faders[g] = gains[g];
            m.groups[g]->setAudibilityFactor(gains[g]);
        }
        for (int e = 0; e < kEffects; ++e)
        {
            const AudioMixerEffectRecord& record = m.effects[e];
            wet[e] = gains[kGroups + e];
            record.wet->setMix(wet[e]);
            record.dry->setMix((1.0f - wet[e]) * (e > 0 ? wet[e - 1] : 1.0f));
            bool bypass = false;
            record.dsp->getBypass(&bypass);
            benchmark::DoNotOptimize(bypass);
        }
        benchmark::DoNotOptimize(faders.data());
        if (progress >= 1.0f)
            progress = 0.0f;
    }
}
BENCHMARK(BM_HandTransitionLoop)->Unit(benchmark::kMicrosecond);

std::vector<float> StereoBlock()
{
    std::vector<float> in(kBlock * 2);
    for (unsigned int i = 0; i < kBlock; ++i)
        in[i * 2] = in[i * 2 + 1] = static_cast<float>(std::sin(0.05 * i));
    return in;
}

void BM_FaderGainAndMeters(benchmark::State& state)
{
    const std::vector<float> in = StereoBlock();
    std::vector<float> out(in.size());
    AudioMixerFaderRecord record;
    record.SetCoefficients(48000.0f);
    record.flags = kAudioMixerFaderApplyGain | kAudioMixerFaderMetering;
    bool up = false;
    for (auto _ : state)
    {
        record.targetGain.store(up ? 0.9f : 0.5f);
        up = !up;
        ProcessAudioMixerFader(record, in.data(), out.data(), kBlock, 2);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FaderGainAndMeters)->Unit(benchmark::kMicrosecond);

void BM_HandGainAndMeters(benchmark::State& state)
{
    const std::vector<float> in = StereoBlock();
    std::vector<float> out(in.size());
    const float coefficient = 1.0f - std::pow(0.01f, 1.0f / (0.3f * 48000.0f));
    const float release = std::pow(0.1f, 1.0f / (1.7f * 48000.0f));
    const float decay = std::pow(10.0f, -0.5f / 48000.0f);
    float rms[2] = {}, peak[2] = {}, rmsHold[2] = {}, peakHold[2] = {};
    int rmsCounter[2] = {}, peakCounter[2] = {};
    float gain = 1.0f;
    bool up = false;
    for (auto _ : state)
    {
        const float target = up ? 0.9f : 0.5f;
        up = !up;
        const float step = (target - gain) / kBlock;
        for (unsigned int i = 0; i < kBlock; ++i)
        {
            const float g = gain + step * static_cast<float>(i + 1);
            out[i * 2] = in[i * 2] * g;
            out[i * 2 + 1] = in[i * 2 + 1] * g;
        }
        gain = target;
        for (int c = 0; c < 2; ++c)
            for (unsigned int i = 0; i < kBlock; ++i)
            {
                const float x = out[i * 2 + c];
                rms[c] += (x * x - rms[c]) * coefficient + 1e-16f;
                if (rms[c] > rmsHold[c])
                {
                    rmsHold[c] = rms[c];
                    rmsCounter[c] = 96000;
                }
                else if (rmsCounter[c] > 0)
                    --rmsCounter[c];
                else
                    rmsHold[c] = rmsHold[c] * decay + 1e-16f;
                const float a = std::fabs(x);
                peak[c] = a >= peak[c] ? a : peak[c] * release + 1e-16f;
                if (peak[c] > peakHold[c])
                {
                    peakHold[c] = peak[c];
                    peakCounter[c] = 96000;
                }
                else if (peakCounter[c] > 0)
                    --peakCounter[c];
                else
                    peakHold[c] = peakHold[c] * decay + 1e-16f;
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(rms);
        benchmark::DoNotOptimize(peakHold);
        benchmark::DoNotOptimize(rmsHold);
    }
}
BENCHMARK(BM_HandGainAndMeters)->Unit(benchmark::kMicrosecond);

// A video track's ring and a "Video Audio" DSP that carries it, made as the
// track makes them (no channel: the callback is called here directly).
struct VideoScene
{
    AudioSampleProvider* provider = nullptr;
    FMOD::DSP* dsp = nullptr;
};
VideoScene g_Video;

bool StartVideoTrack()
{
    g_Video.provider = CORVA_NEW(AudioSampleProvider, kMemVideo)(kMemVideo, 2, 48000,
                                                                 AudioSampleProvider::CapacityFor(2, 48000));
    AudioSampleRing& ring = g_Video.provider->GetRing();
    for (uint32_t i = 0; i < ring.capacity / sizeof(float); ++i)
        ring.data[i] = static_cast<float>(i % 97) / 97.0f;
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    std::strncpy(description.name, "Video Audio", sizeof(description.name) - 1);
    description.channels = 2;
    description.read = &AudioSampleProvider::ReadCallback;
    description.userdata = g_Video.provider;
    return g_Mixer.system->createDSP(&description, &g_Video.dsp) == FMOD_OK;
}

void StopVideoTrack()
{
    if (g_Video.dsp != nullptr)
        g_Video.dsp->release();
    g_Video.provider->Release();
}

void BM_VideoReadCallback(benchmark::State& state)
{
    AudioSampleRing& ring = g_Video.provider->GetRing();
    FMOD_DSP_STATE dspState{reinterpret_cast<FMOD_DSP*>(g_Video.dsp), nullptr, 0};
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
    {
        // The writer's block: the bytes are already in the ring.
        ring.writeIndex.store(ring.readIndex.load(std::memory_order_relaxed) + kBlock * 2 * sizeof(float),
                              std::memory_order_release);
        AudioSampleProvider::ReadCallback(&dspState, nullptr, out.data(), kBlock, 2, 2);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_VideoReadCallback)->Unit(benchmark::kMicrosecond);

void BM_MemcpyVideoBlock(benchmark::State& state)
{
    AudioSampleRing& ring = g_Video.provider->GetRing();
    std::vector<float> out(kBlock * 2);
    uint32_t at = 0;
    for (auto _ : state)
    {
        std::memcpy(out.data(), ring.data + at / sizeof(float), kBlock * 2 * sizeof(float));
        at = (at + kBlock * 2 * sizeof(float)) & (ring.capacity - 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MemcpyVideoBlock)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nMixer runtime / hand loops:\n");
    bench::PrintRatio(times, "mixer update, 16 groups and 24 effects in a transition (target 1.2)",
                      "BM_MixerUpdateDuringTransition", "BM_HandTransitionLoop");
    bench::PrintRatio(times, "gain and metering, 1,024 stereo frames (target 1.2)", "BM_FaderGainAndMeters",
                      "BM_HandGainAndMeters");
    bench::PrintRatio(times, "video read callback, 1,024 stereo frames, beside memcpy (target 1.3)",
                      "BM_VideoReadCallback", "BM_MemcpyVideoBlock");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    if (!StartMixer())
    {
        std::fprintf(stderr, "the mixer did not start\n");
        return 1;
    }
    if (!StartVideoTrack())
    {
        std::fprintf(stderr, "the video track's DSP was not made\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    StopVideoTrack();
    StopMixer();
    return result;
}
