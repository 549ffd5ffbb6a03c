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
//   from its ring beside memcpy of the same bytes; target at most 1.3;
// - the audio outputs' stage function for a steady graph of 64 clips under
//   8 mixers (playing, nothing changed) beside setting the same channel
//   volumes, connection mixes and group audibility on the kit objects;
//   target at most 2.
// The ratios are printed after the run.
#include "bench/BenchmarkSupport.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/SoundKitTesting.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Director/AudioClipPlayable.h"
#include "Runtime/Audio/Director/AudioMixerPlayable.h"
#include "Runtime/Audio/Director/AudioPlayableOutput.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Audio/AudioMixerTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace
{
constexpr int kGroups = 16;
// Together with the groups this makes 40 mixer parameters: 0 to 15 are the group volumes, 16 to 39
// the effects' wet levels. BenchMixer and the hand loop both depend on that order.
constexpr int kEffects = 24;
constexpr unsigned int kBlock = 1024;

// constant points into block, so block must not be resized or replaced while the mixer is alive.
// The video track's DSP is created on this system as well.
struct MixerScene
{
    FMOD::System* system = nullptr;
    std::vector<uint32_t> block;
    AudioMixerMemory* memory = nullptr;
    const AudioMixerConstant* constant = nullptr;
};
MixerScene g_Mixer;

// Describes the mixer and its two snapshots. The values are pushed in parameter order, groups
// first and then effects, because the volume and wet indices refer to positions in these lists.
MixerLayout BenchMixer()
{
    MixerLayout layout;
    std::vector<float> from, to;
    for (int g = 0; g < kGroups; ++g)
    {
        // Each group has up to three children: groups 1 to 3 sit under 0, 4 to 6 under 1, and 13
        // to 15 under 4. The root needs its own case, since (0 - 1) / 3 is 0 in C++ and would make
        // it its own parent.
        layout.groups.push_back({g == 0 ? -1 : (g - 1) / 3, static_cast<uint32_t>(g), kAudioMixerNone, false, false,
                               false, "Group"});
        from.push_back(0.0f);
        to.push_back(-30.0f - static_cast<float>(g));
    }
    for (int e = 0; e < kEffects; ++e)
    {
        MixerSpecEffect effect;
        effect.type = 1;
        // The first 16 effects go to one group each; effects 16 to 23 become the second effect of
        // groups 0 to 7.
        effect.group = static_cast<uint32_t>(e % kGroups);
        effect.wet = static_cast<uint32_t>(kGroups + e);
        // Ties an effect's dry level to the effect before it. The first has none to refer to,
        // which the hand loop mirrors with a factor of 1.
        effect.dryReference = e > 0 ? static_cast<uint32_t>(e - 1) : kAudioMixerNone;
        layout.effects.push_back(effect);
        // Wet levels run from -1 to between -40 and -17, and volumes from 0 to between -30 and
        // -45. No parameter has equal ends, so all 40 move during the transition.
        from.push_back(-1.0f);
        to.push_back(-40.0f + static_cast<float>(e));
    }
    layout.snapshots = {{from, 0, {}}, {to, 0, {}}};
    return layout;
}

// Creates the sound system, builds and validates the mixer's constant data, then makes its runtime
// memory. The order matters: the memory is made from the constant and the system, and
// StartVideoTrack uses the system later.
bool StartMixer()
{
    FMOD::System_Create(&g_Mixer.system);
    // The output has to be selected before init, which is the call that opens it.
    g_Mixer.system->setOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    if (g_Mixer.system->init(32, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
        return false;
    g_Mixer.block = BuildMixerConstant(BenchMixer());
    // The block is counted in 32-bit words and the validator is given bytes, hence the factor 4.
    if (!ValidateAudioMixerConstant(g_Mixer.block.data(), g_Mixer.block.size() * 4, nullptr))
        return false;
    g_Mixer.constant = reinterpret_cast<const AudioMixerConstant*>(g_Mixer.block.data());
    g_Mixer.memory = CreateAudioMixerMemory(*g_Mixer.constant, g_Mixer.system, 0, false);
    if (g_Mixer.memory == nullptr)
        return false;
    AudioMixerMemory& m = *g_Mixer.memory;
    // Puts the mixer into a transition towards snapshot 1 by writing its state directly. A
    // transition time of 1000 against the 1.0 passed to each update corresponds to the 0.001 that
    // the hand loop adds per frame.
    m.targetSnapshot = 1;
    m.progress = 0.0f;
    m.transitionTime = 1000.0f;
    return true;
}

void StopMixer()
{
    // The mixer's memory goes first, because destroying it still takes the system as an argument.
    DestroyAudioMixerMemory(g_Mixer.memory, *g_Mixer.constant, g_Mixer.system);
    g_Mixer.system->release();
}

void BM_MixerUpdateDuringTransition(benchmark::State& state)
{
    AudioMixerMemory& m = *g_Mixer.memory;
    for (auto _ : state)
    {
        UpdateAudioMixerMemory(*g_Mixer.constant, m, g_Mixer.system, 1.0f, 0.0f);
        // Rewinds a finished transition so that the next update interpolates again. Otherwise the
        // remaining iterations would measure a mixer at rest.
        if (m.progress >= 1.0f)
            m.progress = 0.0f;
    }
}
BENCHMARK(BM_MixerUpdateDuringTransition)->Unit(benchmark::kMicrosecond);

// Applies its values to the same groups and DSP connections as the runtime benchmark. The kit
// calls thus cost the same on both sides, and the ratio shows what the runtime adds around them.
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
            // Converts decibels to a linear gain, with -80 and below taken as silence: -20 gives
            // 0.1. These snapshots go no lower than -45, so the loop pays for the comparison and
            // for std::pow on all 40 parameters.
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
            // The dry level is what the wet level leaves, scaled by the previous effect's wet
            // level. With wet[0] = 0.8 and wet[1] = 0.5, effect 1 gets 0.5 * 0.8 = 0.4. Effects
            // must be visited in ascending order so that wet[e - 1] is already this frame's value.
            record.dry->setMix((1.0f - wet[e]) * (e > 0 ? wet[e - 1] : 1.0f));
            bool bypass = false;
            // The flag is not used for anything here. The query is one of the kit calls to be
            // matched, and DoNotOptimize keeps its result alive.
            record.dsp->getBypass(&bypass);
            benchmark::DoNotOptimize(bypass);
        }
        benchmark::DoNotOptimize(faders.data());
        if (progress >= 1.0f)
            progress = 0.0f;
    }
}
BENCHMARK(BM_HandTransitionLoop)->Unit(benchmark::kMicrosecond);

// A sine with the same sample in left and right, interleaved. Both gain benchmarks read it, so
// their meters take the same kind of path through the branches.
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
    // The meter coefficients depend on the sample rate and have to be set before the first block.
    // 48,000 is also the rate the hand loop's constants are computed for.
    record.SetCoefficients(48000.0f);
    record.flags = kAudioMixerFaderApplyGain | kAudioMixerFaderMetering;
    bool up = false;
    for (auto _ : state)
    {
        // The target switches between 0.5 and 0.9 on every block, so there is a gain ramp to
        // compute each time and not a constant gain.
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
    // Per-sample factors at 48 kHz. The mean square covers 99% of the way to a constant level in
    // 0.3 s (14,400 samples), the peak falls to a tenth in 1.7 s (81,600 samples), and a held
    // value falls to about 0.32 of itself per second.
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
        // The ramp reaches its target on the last frame, since i + 1 ends at kBlock. From 1.0 to
        // 0.5 the step is -0.5 / 1024, and frame 1023 gets 1.0 - 0.5 = 0.5.
        const float step = (target - gain) / kBlock;
        for (unsigned int i = 0; i < kBlock; ++i)
        {
            const float g = gain + step * static_cast<float>(i + 1);
            out[i * 2] = in[i * 2] * g;
            out[i * 2 + 1] = in[i * 2 + 1] * g;
        }
        // Takes the target itself, not the last ramp value, so rounding errors do not build up
        // from block to block.
        gain = target;
        // Metering reads the output, after the gain. The channels are handled one after the other,
        // each with its own state that carries on into the next block.
        for (int c = 0; c < 2; ++c)
            for (unsigned int i = 0; i < kBlock; ++i)
            {
                const float x = out[i * 2 + c];
                // A one-pole running mean of the squared signal. The tiny constant added here and
                // below keeps a decaying value from sinking into denormal numbers, which are slow
                // on many processors.
                rms[c] += (x * x - rms[c]) * coefficient + 1e-16f;
                if (rms[c] > rmsHold[c])
                {
                    rmsHold[c] = rms[c];
                    // A new maximum is held for 96,000 samples, two seconds at 48 kHz. The counter
                    // runs down first, and only then does the held value start to decay.
                    rmsCounter[c] = 96000;
                }
                else if (rmsCounter[c] > 0)
                    --rmsCounter[c];
                else
                    rmsHold[c] = rmsHold[c] * decay + 1e-16f;
                const float a = std::fabs(x);
                // The peak jumps up to a louder sample at once and falls off gradually after it.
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

// Needs the sound system that StartMixer made. The callback's only link to the ring is the
// provider passed as userdata.
bool StartVideoTrack()
{
    g_Video.provider = CORVA_NEW(AudioSampleProvider, kMemVideo)(kMemVideo, 2, 48000,
                                                                 AudioSampleProvider::CapacityFor(2, 48000));
    AudioSampleRing& ring = g_Video.provider->GetRing();
    // The capacity is in bytes, so it is divided by the sample size. Filling the whole ring up
    // front lets the benchmark move just the write index, without copying samples in.
    for (uint32_t i = 0; i < ring.capacity / sizeof(float); ++i)
        ring.data[i] = static_cast<float>(i % 97) / 97.0f;
    FMOD_DSP_DESCRIPTION description;
    // Zeroing leaves the callbacks not set below null, and it also supplies the terminator after
    // the name, which strncpy is kept from overwriting.
    std::memset(&description, 0, sizeof(description));
    std::strncpy(description.name, "Video Audio", sizeof(description.name) - 1);
    description.channels = 2;
    description.read = &AudioSampleProvider::ReadCallback;
    description.userdata = g_Video.provider;
    return g_Mixer.system->createDSP(&description, &g_Video.dsp) == FMOD_OK;
}

// The DSP is released before the provider, because it holds the provider's address as its
// userdata.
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
        // Walks through the ring block by block, as the callback does, so both touch the same
        // memory. The mask works for capacities that are a power of two: with 65,536 bytes, 57,344
        // + 8,192 wraps to 0 and no copy crosses the end.
        at = (at + kBlock * 2 * sizeof(float)) & (ring.capacity - 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MemcpyVideoBlock)->Unit(benchmark::kMicrosecond);

// A playing graph of 64 looped clips under 8 mixers under one mixer, its
// output targeting a source; its structure is applied before the runs, so
// every run is a steady frame: playback and weights only.
constexpr int kGraphMixers = 8;
// 8 * 8 gives the 64 clips. The clip with input c of mixer m is stored at m * kClipsPerMixer + c,
// so clip 3 of mixer 2 is at index 19.
constexpr int kClipsPerMixer = 8;

struct GraphScene
{
    std::string folder;
    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
    GameObject* speaker = nullptr;
    PlayableGraph* graph = nullptr;
    PlayableGraphHandle handle{};
    AudioPlayableOutput* output = nullptr;
    AudioMixerPlayable* top = nullptr;
    std::vector<AudioMixerPlayable*> mixers;
    std::vector<AudioClipPlayable*> clips;
};
GraphScene g_Graph;

std::vector<uint8_t> GraphToneWav()
{
    // Half a second at 48 kHz. At 330 Hz that is 165 whole cycles, so the looped clip continues
    // without a jump.
    std::vector<int16_t> samples(24000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(6000.0 * std::sin(2.0 * 3.14159265 * 330.0 * double(i) / 48000.0));
    auto put = [](std::vector<uint8_t>& out, uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    put(out, static_cast<uint32_t>(36 + samples.size() * 2), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, 48000, 4);
    put(out, 96000, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(out, static_cast<uint32_t>(samples.size() * 2), 4);
    // The samples are copied as they lie in memory, which gives the little-endian order of a WAV
    // file on a little-endian machine.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    out.insert(out.end(), bytes, bytes + samples.size() * 2);
    return out;
}

uint64_t GraphKitClock()
{
    unsigned int hi = 0, lo = 0;
    g_Graph.manager->GetFMODSystem()->getDSPClock(&hi, &lo);
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. hi
    // = 1 and lo = 5 give 4,294,967,301.
    return (uint64_t(hi) << 32) | lo;
}

// What the graph hands its outputs before the stage function runs.
void BeginGraphFrame()
{
    PlayableFrameInfo info{};
    // Adding 1 makes the time nonzero even while the kit's clock still stands at 0.
    info.clockSamples = GraphKitClock() + 1;
    info.sampleRate = 48000;
    g_Graph.output->OnFrameBegin(info);
}

// One frame as the outputs see it: the frame info first, then the stage function that applies the
// graph to the kit objects.
void ApplyGraphFrame(const dynamic_array<PlayableOutput*>& outputs)
{
    BeginGraphFrame();
    AudioPlayableOutput::OnApplyFMOD(outputs);
}

// Builds the object scene, then the graph, and runs a few frames until the structure stands. A
// false result means that kit objects are missing which the benchmarks would use unchecked.
bool StartAudioGraph()
{
    GraphScene& scene = g_Graph;
    scene.folder = bench::MakeScratchFolder();
    const std::string clipPath = scene.folder + "/tone.wav";
    const std::vector<uint8_t> wav = GraphToneWav();
    std::ofstream(clipPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));

    CreateFileSystem();
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_LOOPBACK);
    scene.manager = static_cast<AudioManager*>(
        CreateObjectFromType(&TypeRecords::AudioManager, 0, kMemBaseObject, kCreateObjectDefault));
    scene.manager->Reset();
    SetGameManager(kManagerAudioManager, scene.manager);
    scene.manager->AfterLoad(0);
    if (scene.manager->GetFMODSystem() == nullptr)
        return false;

    scene.clip =
        static_cast<AudioClip*>(CreateObjectFromType(&TypeRecords::AudioClip, 0, kMemBaseObject, kCreateObjectDefault));
    scene.clip->Reset();
    // These fields must match GraphToneWav: 48,000 Hz, mono, 16 bits, and 24,000 samples for a
    // length of 0.5 s.
    scene.clip->m_Resource.m_Source = clipPath.c_str();
    scene.clip->m_Resource.m_Offset = 0;
    scene.clip->m_Resource.m_Size = wav.size();
    scene.clip->m_Frequency = 48000;
    scene.clip->m_Channels = 1;
    scene.clip->m_BitsPerSample = 16;
    scene.clip->m_Length = 0.5f;

    scene.speaker = CreateGameObject("Speaker", "Transform", nullptr);
    scene.speaker->SetActive(false);
    AudioSource* source = static_cast<AudioSource*>(AddComponent(*scene.speaker, &TypeRecords::AudioSource));
    // The source is given no clip and does not start by itself; it is there as the target of the
    // graph's output.
    source->m_PlayOnAwake = false;
    scene.speaker->SetActive(true);

    CreateDirectorRuntime();
    scene.graph = CreatePlayableGraph(*GetDirectorRuntime());
    scene.handle = GetGraphHandle(*scene.graph);
    scene.graph->Play();
    GetDirectorRuntime()->ProcessGraphCommands();
    scene.top = CreateAudioMixerPlayable(*scene.graph, kGraphMixers, false);
    for (int m = 0; m < kGraphMixers; ++m)
    {
        AudioMixerPlayable* mixer = CreateAudioMixerPlayable(*scene.graph, kClipsPerMixer, false);
        Connect(mixer, scene.top, 0, m);
        // Mixer weights run from 0.5 to 0.85 and clip weights from 0.1 to 0.8. None is zero, so no
        // branch of the graph is silent. The hand loop reads the same weights back from the graph.
        scene.top->SetInputWeight(m, 0.5f + 0.05f * float(m));
        for (int c = 0; c < kClipsPerMixer; ++c)
        {
            AudioClipPlayable* clip = CreateAudioClipPlayable(*scene.graph, scene.clip, true);
            Connect(clip, mixer, 0, c);
            mixer->SetInputWeight(c, 0.1f + 0.1f * float(c));
            scene.clips.push_back(clip);
        }
        scene.mixers.push_back(mixer);
    }
    scene.output = CreateAudioOutput(*scene.graph, "Graph");
    scene.output->SetSourcePlayable(scene.top);
    scene.output->SetTarget(source);

    // The structure, then the frames that give the channels their kit
    // channels once the clip has loaded.
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(scene.output);
    // Each pass applies the graph, updates the manager and renders 1,024 frames, which moves the
    // loopback output forward. The buffer has room for 8 channels per frame.
    for (int frame = 0; frame < 4; ++frame)
    {
        ApplyGraphFrame(outputs);
        scene.manager->Update();
        std::vector<float> block(1024 * 8);
        soundkit::RenderOpenALLoopback(scene.manager->GetFMODSystem(), block.data(), 1024);
    }
    // BM_HandAudioGraphWeights calls these channels and connections without null checks, so setup
    // fails here if one of the 64 clips or 8 mixers has none.
    for (AudioClipPlayable* clip : scene.clips)
        if (clip->GetChannel().GetInstance() == nullptr || clip->GetChannel()->GetFMODChannel() == nullptr)
            return false;
    for (AudioMixerPlayable* mixer : scene.mixers)
        if (mixer->GetDSPConnection() == nullptr)
            return false;
    return true;
}

// Takes things down from the users to what they use: the graph before the director runtime, the
// scene objects before the audio manager, and the file system before the files on disk.
void StopAudioGraph()
{
    GraphScene& scene = g_Graph;
    DestroyGraph(scene.handle);
    // Commands are processed once more while the director runtime still exists, so the graph's
    // destruction is dealt with before the runtime goes.
    GetDirectorRuntime()->ProcessGraphCommands();
    DestroyDirectorRuntime();
    DestroyObjectChecked(scene.speaker);
    DestroySingleObject(scene.clip);
    // The manager is unregistered before it is destroyed, so a lookup cannot return a dead object.
    SetGameManager(kManagerAudioManager, nullptr);
    DestroySingleObject(scene.manager);
    DestroyFileSystem();
    std::error_code ignored;
    std::filesystem::remove_all(scene.folder, ignored);
}

void BM_AudioOutputSteadyFrame(benchmark::State& state)
{
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(g_Graph.output);
    // The target source keeps the 64 channels it was handed (its update is
    // not run here): each frame finds them where a real frame would add them.
    for (auto _ : state)
        ApplyGraphFrame(outputs);
}
BENCHMARK(BM_AudioOutputSteadyFrame)->Unit(benchmark::kMicrosecond);

// The same kit work by hand: each clip's volume, each mixer's connection mix
// and group audibility, the top mixer's mix.
void BM_HandAudioGraphWeights(benchmark::State& state)
{
    struct ClipEntry
    {
        FMOD::Channel* channel;
        float volume;
    };
    struct MixerEntry
    {
        FMOD::DSPConnection* connection;
        FMOD::ChannelGroup* group;
        float weight;
    };
    // Channels, connections and weights are collected before the timed loop. The loop then
    // contains the bare kit calls, without any walk through the graph.
    std::vector<ClipEntry> clips;
    std::vector<MixerEntry> mixers;
    for (int m = 0; m < kGraphMixers; ++m)
    {
        AudioMixerPlayable* mixer = g_Graph.mixers[size_t(m)];
        mixers.push_back({mixer->GetDSPConnection(), mixer->GetChannelGroup(), g_Graph.top->GetInputWeight(m)});
        for (int c = 0; c < kClipsPerMixer; ++c)
        {
            AudioClipPlayable* clip = g_Graph.clips[size_t(m * kClipsPerMixer + c)];
            clips.push_back({clip->GetChannel()->GetFMODChannel(), mixer->GetInputWeight(c)});
        }
    }
    FMOD::DSPConnection* top = g_Graph.top->GetDSPConnection();
    FMOD::ChannelGroup* topGroup = g_Graph.top->GetChannelGroup();
    for (auto _ : state)
    {
        // The measured graph frame includes this step too, so its cost stands on both sides of the
        // ratio.
        BeginGraphFrame();
        for (const ClipEntry& clip : clips)
            clip.channel->setVolume(clip.volume);
        for (const MixerEntry& mixer : mixers)
        {
            mixer.connection->setMix(mixer.weight);
            mixer.group->setAudibilityFactor(mixer.weight);
        }
        top->setMix(1.0f);
        topGroup->setAudibilityFactor(1.0f);
    }
}
BENCHMARK(BM_HandAudioGraphWeights)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nMixer runtime / hand loops:\n");
    bench::PrintRatio(times, "mixer update, 16 groups and 24 effects in a transition (target 1.2)",
                      "BM_MixerUpdateDuringTransition", "BM_HandTransitionLoop");
    bench::PrintRatio(times, "gain and metering, 1,024 stereo frames (target 1.2)", "BM_FaderGainAndMeters",
                      "BM_HandGainAndMeters");
    bench::PrintRatio(times, "video read callback, 1,024 stereo frames, beside memcpy (target 1.3)",
                      "BM_VideoReadCallback", "BM_MemcpyVideoBlock");
    bench::PrintRatio(times, "audio output, steady graph of 64 clips under 8 mixers, beside the kit calls (target 2)",
                      "BM_AudioOutputSteadyFrame", "BM_HandAudioGraphWeights");
}
} // namespace

// StartMixer has to come before StartVideoTrack, which creates its DSP on the mixer's system. The
// setups are undone in reverse order, so that DSP is released while its system still exists.
int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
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
    if (!StartAudioGraph())
    {
        std::fprintf(stderr, "the audio graph did not start\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    StopAudioGraph();
    StopVideoTrack();
    StopMixer();
    return result;
}
