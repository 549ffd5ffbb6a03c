// One second of audio per iteration (48 kHz stereo float, 60 updates of 800
// frames): 32 or 128 looping mono 44.1 kHz voices at 3D positions around the
// listener with their own pitches, through the sound kit's loopback output,
// beside OpenAL Soft rendering the same voices (HRTF off) through its own
// loopback device on the same thread. The ratio is printed after the run;
// the target is at or below 1.
#include "bench/BenchmarkSupport.h"

#include "Platform/SoundKit/SoundKit.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kRate = 48000;
// Differs from the output rate, so every voice is resampled: at pitch 1 a voice advances 44100 /
// 48000 = 0.91875 samples per output frame.
constexpr int kClipRate = 44100;
constexpr int kUpdates = 60;
// 48000 / 60 = 800. The update count must divide the rate evenly, or an iteration would cover less
// than a full second.
constexpr unsigned int kFramesPerUpdate = kRate / kUpdates;

struct Voice
{
    float x, y, z, pitch;
};

// The same count always gives the same voices, so both mixers get identical input. The first 32 of
// 128 voices are also exactly the 32-voice set.
std::vector<Voice> Voices(int count)
{
    std::vector<Voice> voices(count);
    uint32_t seed = 12345;
    auto next = [&]
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value from 0 up to but not including 1. A float
        // holds 24 bits exactly, so nothing rounds up to 1.
        return (seed >> 8) / 16777216.0f;
    };
    for (Voice& v : voices)
        v = Voice{next() * 40.0f - 20.0f, next() * 4.0f - 2.0f, next() * 40.0f - 20.0f, 0.9f + 0.2f * next()};
    return voices;
}

// One second of a sine at half amplitude. A whole number of hertz completes whole cycles in that
// second, so the clip loops without a jump.
std::vector<float> Tone(float hz)
{
    std::vector<float> samples(kClipRate);
    for (int i = 0; i < kClipRate; ++i)
        samples[i] = 0.5f * std::sin(2.0f * 3.14159265f * hz * i / kClipRate);
    return samples;
}

// Wraps the samples in a 44-byte WAV header, so the kit can open them from memory as a file.
std::vector<uint8_t> FloatWav(const std::vector<float>& samples)
{
    // Writes the low byte first whatever the host's order: 44100 is 0xAC44 and becomes 44 AC 00
    // 00. The samples are copied as they lie in memory, so they match only on a little-endian
    // host.
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own eight-byte header: 44,100 samples are 176,400 bytes, so
    // this field holds 176,436 for a file of 176,444.
    put32(out, static_cast<uint32_t>(36 + samples.size() * 4));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    // Format 3 is IEEE float, followed by one channel, each as a 16-bit value.
    out.insert(out.end(), {3, 0, 1, 0});
    put32(out, kClipRate);
    // Bytes per second, then below it four bytes per frame and 32 bits per sample. All of these
    // follow from mono float and change together.
    put32(out, kClipRate * 4);
    out.insert(out.end(), {4, 0, 32, 0, 'd', 'a', 't', 'a'});
    put32(out, static_cast<uint32_t>(samples.size() * 4));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    out.insert(out.end(), bytes, bytes + samples.size() * 4);
    return out;
}

void BM_KitMix(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    // Output type, format, block size and channel count have to be chosen before init. The block
    // equals one update's 800 frames.
    system->setOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 2, FMOD_DSP_RESAMPLER_LINEAR);
    system->setDSPBufferSize(kFramesPerUpdate, 2);
    system->setSoftwareChannels(count);
    if (system->init(count, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        state.SkipWithError("kit init failed");
        return;
    }
    std::vector<uint8_t> wav = FloatWav(Tone(440.0f));
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // With FMOD_OPENMEMORY the name argument is a bare pointer to the data, so the length must be
    // given here.
    info.length = static_cast<unsigned int>(wav.size());
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_3D | FMOD_LOOP_NORMAL, &info,
                        &sound);
    for (const Voice& v : Voices(count))
    {
        FMOD::Channel* channel = nullptr;
        // Starts paused, so that no audio is mixed before the position and pitch are set. The
        // voice is released only at the end of the loop body.
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        FMOD_VECTOR position{v.x, v.y, v.z};
        channel->set3DAttributes(&position, nullptr);
        // The kit takes an absolute rate where OpenAL takes a factor: a pitch of 1.1 becomes
        // 48,510 Hz.
        channel->setFrequency(kClipRate * v.pitch);
        channel->setPaused(false);
    }
    // Two interleaved channels make 1,600 floats. Each update overwrites the block before it.
    std::vector<float> out(kFramesPerUpdate * 2);
    for (auto _ : state)
        for (int update = 0; update < kUpdates; ++update)
        {
            system->update();
            system->mixLoopback(out.data(), kFramesPerUpdate);
        }
    benchmark::DoNotOptimize(out.data());
    system->release();
}
BENCHMARK(BM_KitMix)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_OpenALMix(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // Loopback rendering is an extension, so its functions are looked up at run time and may be
    // null. Both are checked before any use.
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback != nullptr ? openLoopback(nullptr) : nullptr;
    if (device == nullptr || render == nullptr)
    {
        state.SkipWithError("no OpenAL Soft loopback device");
        return;
    }
    // Key and value pairs closed by a zero. They request the kit's output format, stereo float at
    // 48 kHz, and enough mono sources for every voice.
    ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                           ALC_STEREO_SOFT,
                           ALC_FORMAT_TYPE_SOFT,
                           ALC_FLOAT_SOFT,
                           ALC_FREQUENCY,
                           kRate,
                           ALC_HRTF_SOFT,
                           ALC_FALSE,
                           ALC_MONO_SOURCES,
                           count,
                           0};
    ALCcontext* context = alcCreateContext(device, attributes);
    // The al calls below act on the current context, so this must come before them.
    alcMakeContextCurrent(context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    std::vector<float> tone = Tone(440.0f);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // Mono, because OpenAL positions only single-channel buffers in space. The size is in bytes,
    // not samples.
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, tone.data(), static_cast<ALsizei>(tone.size() * 4), kClipRate);
    std::vector<ALuint> sources(count);
    alGenSources(count, sources.data());
    std::vector<Voice> voices = Voices(count);
    for (int i = 0; i < count; ++i)
    {
        // All sources share the one buffer, just as the kit's channels share one sound.
        alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        alSource3f(sources[i], AL_POSITION, voices[i].x, voices[i].y, voices[i].z);
        alSourcef(sources[i], AL_PITCH, voices[i].pitch);
        alSourcePlay(sources[i]);
    }
    std::vector<float> out(kFramesPerUpdate * 2);
    for (auto _ : state)
        for (int update = 0; update < kUpdates; ++update)
            render(device, out.data(), kFramesPerUpdate);
    benchmark::DoNotOptimize(out.data());
    // Sources go first, since a buffer still attached to a source cannot be deleted. The context
    // is then made non-current before it is destroyed, and the device is closed last.
    alDeleteSources(count, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_OpenALMix)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    for (const char* voices : {"32", "128"})
    {
        const double kit = times[std::string("BM_KitMix/") + voices];
        const double openal = times[std::string("BM_OpenALMix/") + voices];
        // Prints a line only when both sides have a time, which also avoids dividing by zero.
        if (kit > 0.0 && openal > 0.0)
            std::printf("%s voices: kit mixer / OpenAL Soft = %.2f (CPU per second of audio)\n", voices, kit / openal);
    }
}
} // namespace

int main(int argc, char** argv)
{
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
