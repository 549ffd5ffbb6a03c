// The audio manager's frame update over 256 playing 3D sources (each
// source's parameter cache and the kit calls for its channel) beside a loop
// making the same kit calls directly, with values worked out beforehand, on
// 256 channels of the same kit system. The sources stand still around a
// listener at the origin, on the kit's loopback output. The ratio is printed
// after the run; the target is under 2.
#include "bench/BenchmarkSupport.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/SoundKitTesting.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Builds one global scene, g_Scene, and times two ways of driving the same FMOD system. main
// starts the object model and the class hooks, then StartScene writes a tone to a scratch folder,
// brings up the audio manager and sets the sources playing. Both benchmarks read g_Scene, so it
// must stay whole until the last of them has run. StopScene takes it apart only after that.
// SourcePosition gives both sides the same layout, so they do their 3D work on equal input.
constexpr int kSources = 256;
constexpr int kClipRate = 44100;

// Half a second of mono 16-bit PCM as a whole WAV file in memory: 22050 samples make 44100 data
// bytes after a 44-byte header. At 440 Hz that is exactly 220 cycles, so the loop's end meets its
// start without a jump.
std::vector<uint8_t> ToneWav()
{
    std::vector<int16_t> samples(kClipRate / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * double(i) / kClipRate));
    // Writes the lowest byte first, as WAV requires: 44100 (0xAC44) in 4 bytes becomes 44 AC 00
    // 00.
    auto put = [](std::vector<uint8_t>& out, uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data chunk's header make 36, plus the samples.
    put(out, static_cast<uint32_t>(36 + samples.size() * 2), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, kClipRate, 4);
    put(out, kClipRate * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(out, static_cast<uint32_t>(samples.size() * 2), 4);
    // The samples go out in the machine's own byte order, which matches the file's on a
    // little-endian machine.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    out.insert(out.end(), bytes, bytes + samples.size() * 2);
    return out;
}

struct Scene
{
    std::string folder;
    std::string clipPath;
    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
    // The listener's object and every speaker. The sources are components of these, so StopScene
    // destroys no source by itself.
    std::vector<GameObject*> objects;
    std::vector<AudioSource*> sources;
};
Scene g_Scene;

// A widening spiral around the listener: source 0 sits at (2, 0, 0) and source 255 at radius
// 40.25, with heights cycling from 0 to 2.
Vector3f SourcePosition(int i)
{
    const float angle = 0.7f * static_cast<float>(i);
    const float radius = 2.0f + 0.15f * static_cast<float>(i);
    return Vector3f(radius * std::cos(angle), 0.5f * static_cast<float>(i % 5), radius * std::sin(angle));
}

bool StartScene()
{
    Scene& scene = g_Scene;
    scene.folder = bench::MakeScratchFolder();
    scene.clipPath = scene.folder + "/tone.wav";
    const std::vector<uint8_t> wav = ToneWav();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anything opens it.
    std::ofstream(scene.clipPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));

    CreateFileSystem();
    // Has to precede the manager's AfterLoad, after which the FMOD system is expected to exist.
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
    scene.clip->m_Resource.m_Source = scene.clipPath.c_str();
    scene.clip->m_Resource.m_Offset = 0;
    // The resource spans the whole file, header included, not just the samples.
    scene.clip->m_Resource.m_Size = wav.size();
    scene.clip->m_Frequency = kClipRate;
    scene.clip->m_Channels = 1;
    scene.clip->m_BitsPerSample = 16;
    scene.clip->m_Length = 0.5f;

    GameObject* ears = CreateGameObject("Ears", "Transform", nullptr);
    scene.objects.push_back(ears);
    AddComponent(*ears, &TypeRecords::AudioListener);
    for (int i = 0; i < kSources; ++i)
    {
        GameObject* speaker = CreateGameObject("Speaker", "Transform", nullptr);
        scene.objects.push_back(speaker);
        speaker->GetTransformPtr()->SetPosition(SourcePosition(i));
        // Kept inactive while the source is added and filled in, so that activation finds the clip
        // and the settings already in place.
        speaker->SetActive(false);
        AudioSource* source = static_cast<AudioSource*>(AddComponent(*speaker, &TypeRecords::AudioSource));
        source->m_AudioClip = PPtr<AudioClip>(scene.clip);
        source->m_PlayOnAwake = false;
        // The clip lasts half a second; without looping the sources would run out during the
        // timing.
        source->m_Loop = true;
        source->SetSpatialBlend(1.0f);
        speaker->SetActive(true);
        source->Play(0.0);
        scene.sources.push_back(source);
    }
    scene.manager->Update();
    // A single source that is not playing fails the start, since the ratio assumes 256 of them at
    // work.
    for (AudioSource* source : scene.sources)
        if (!source->IsPlaying())
            return false;
    return true;
}

// Goes from users to what they use: the game objects, the clip, the manager, then the file system.
// The manager's slot is cleared before the manager is destroyed, so it never holds a dangling
// pointer.
void StopScene()
{
    Scene& scene = g_Scene;
    for (GameObject* gameObject : scene.objects)
        DestroyObjectChecked(gameObject);
    DestroySingleObject(scene.clip);
    SetGameManager(kManagerAudioManager, nullptr);
    DestroySingleObject(scene.manager);
    DestroyFileSystem();
    // With an error code, remove_all reports a failure here instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(scene.folder, ignored);
}

void BM_ManagerUpdate256Sources(benchmark::State& state)
{
    for (auto _ : state)
        g_Scene.manager->Update();
}
BENCHMARK(BM_ManagerUpdate256Sources)->Unit(benchmark::kMicrosecond);

// What the sources' update works out, once: the kit calls alone remain.
struct Precomputed
{
    FMOD::Channel* channel;
    FMOD::ChannelGroup* group;
    FMOD_VECTOR position;
    float frequency;
    float volume;
    int reverbRoom;
};

void BM_KitCalls256Channels(benchmark::State& state)
{
    FMOD::System* system = g_Scene.manager->GetFMODSystem();
    FMOD::Sound* sound = nullptr;
    // FMOD_CREATESAMPLE loads the whole sound into memory, so no file streaming falls into the
    // timed loop.
    if (system->createSound(g_Scene.clipPath.c_str(), FMOD_3D | FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE, nullptr,
                            &sound) != FMOD_OK)
    {
        state.SkipWithError("the kit could not open the tone");
        return;
    }
    std::vector<Precomputed> channels;
    for (int i = 0; i < kSources; ++i)
    {
        Precomputed entry{};
        system->createChannelGroup("Direct", &entry.group);
        // Started paused, so that the channel is in its group before it is heard.
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &entry.channel);
        entry.channel->setChannelGroup(entry.group);
        entry.channel->setPaused(false);
        entry.position = FMOD_VECTOR{SourcePosition(i).x, SourcePosition(i).y, SourcePosition(i).z};
        entry.frequency = static_cast<float>(kClipRate);
        entry.volume = 1.0f;
        entry.reverbRoom = 0;
        channels.push_back(entry);
    }
    const FMOD_VECTOR zero{0.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f};
    for (auto _ : state)
    {
        system->set3DListenerAttributes(0, &zero, &zero, &forward, &up);
        for (const Precomputed& entry : channels)
        {
            FMOD::Channel* channel = entry.channel;
            entry.group->setAudibilityFactor(1.0f);
            channel->set3DAttributes(&entry.position, &zero);
            channel->set3DPanLevel(1.0f);
            channel->set3DSpread(0.0f);
            channel->setPan(0.0f);
            channel->set3DMinMaxDistance(1.0f, 500.0f);
            // Reads the channel's properties first and changes Room alone; the other fields go
            // back as the kit gave them.
            FMOD_REVERB_CHANNELPROPERTIES reverb{0, 0, 0, nullptr};
            channel->getReverbProperties(&reverb);
            reverb.Room = entry.reverbRoom;
            channel->setReverbProperties(&reverb);
            channel->setFrequency(entry.frequency);
            channel->set3DDopplerLevel(1.0f);
            channel->setVolume(entry.volume);
            channel->setMute(false);
            channel->setPriority(128);
            bool isVirtual = false;
            channel->isVirtual(&isVirtual);
            benchmark::DoNotOptimize(isVirtual);
        }
        // Once per iteration, after all the channels, so an iteration stands for one frame.
        system->update();
    }
    // Channels stop before their groups are released, and the sound they play goes last.
    for (const Precomputed& entry : channels)
    {
        entry.channel->stop();
        entry.group->release();
    }
    sound->release();
}
// RunTimes keeps each time in its benchmark's own unit, so both benchmarks must use the same one
// for the ratio to hold.
BENCHMARK(BM_KitCalls256Channels)->Unit(benchmark::kMicrosecond);

// The names must match the registered functions, or PrintRatio finds no time and prints nothing.
// The target is only text: a higher ratio does not change the exit code.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nAudio manager / kit directly:\n");
    bench::PrintRatio(times, "update 256 playing 3D sources (target 2)", "BM_ManagerUpdate256Sources",
                      "BM_KitCalls256Channels");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    if (!StartScene())
    {
        std::fprintf(stderr, "the audio scene did not start\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    StopScene();
    return result;
}
