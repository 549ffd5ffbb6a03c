// Volume and pitch set on 100 playing sources through the scripting API's
// internal calls, beside a loop calling the source's volume setter and
// AudioSource::SetPitch on the same sources. The ratio (aim: under 1.5x) and the collector's bytes
// per frame of the scripted loop (aim: 0) are printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/SoundKitTesting.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include "Platform/ManagedRuntime/BoehmGC.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace
{
constexpr int kSources = 100;
constexpr const char* kBenchImageName = "BenchAudio.dll";

// Adds nothing to the image: the benchmark calls the engine's own AudioSource bindings and needs
// no script types of its own.
void RegisterBenchImage(Nakri::ImageBuilder&) {}

// sources[i] and managed[i] stand for the same audio source, the native object and its scripting
// wrapper. bytesPerFrame is still -1 in the printout if the scripted benchmark did not run.
struct Scene
{
    std::vector<AudioSource*> sources;
    std::vector<CorvaEngine::AudioSource*> managed;
    double bytesPerFrame = -1.0;
};
Scene g_Scene;

// A second of a constant 16-bit mono signal at 44.1 kHz.
std::vector<uint8_t> ConstantWav()
{
    const uint32_t frames = 44100;
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // Appends the low bytes of a value, least significant first, as WAV headers and samples need.
    // put(44100, 4) writes 44 AC 00 00 in hexadecimal.
    auto put = [&](uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // The RIFF size leaves out the first 8 bytes of the file: 36 bytes of remaining headers plus
    // 88,200 bytes of samples give 88,236.
    put(36 + frames * 2, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    // Bytes per second: 44,100 frames of one 2-byte sample. It has to agree with the sample rate
    // before it and the frame size after it.
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(8000, 2);
    return out;
}

// Builds everything the two benchmarks share and returns false if the sound system or one of the
// sources does not start. It relies on main having started the scripting runtime, since it loads
// an assembly and makes wrappers.
bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->AfterLoad(0);

    // Static, so the characters whose address the clip is given below outlive this function.
    static const std::string path = bench::MakeScratchFolder() + "/constant.wav";
    const std::vector<uint8_t> wav = ConstantWav();
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the clip refers to it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    CreateFileSystem();
    // Chosen before the AudioManager is created, so that its sound system starts on the loopback
    // output and the run needs no audio device.
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_LOOPBACK);
    AudioManager* manager = static_cast<AudioManager*>(
        CreateObjectFromType(&TypeRecords::AudioManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetGameManager(kManagerAudioManager, manager);
    manager->AfterLoad(0);
    if (manager->GetFMODSystem() == nullptr)
        return false;
    AudioClip* clip =
        static_cast<AudioClip*>(CreateObjectFromType(&TypeRecords::AudioClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    // The clip is described by hand instead of being imported, so these fields must match
    // ConstantWav: 44,100 Hz, mono, 16 bits, one second. The size covers the whole file, headers
    // included.
    clip->m_Resource.m_Source = path.c_str();
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = wav.size();
    clip->m_Frequency = 44100;
    clip->m_Channels = 1;
    clip->m_BitsPerSample = 16;
    clip->m_Length = 1.0f;

    AddComponent(*CreateGameObject("Ears", "Transform", nullptr), &TypeRecords::AudioListener);
    for (int i = 0; i < kSources; ++i)
    {
        GameObject* speaker = CreateGameObject("Speaker", "Transform", nullptr);
        // The object stays inactive while the source is set up, so activation already finds the
        // clip and the flags in place.
        speaker->SetActive(false);
        AudioSource* source = static_cast<AudioSource*>(AddComponent(*speaker, &TypeRecords::AudioSource));
        source->m_AudioClip = PPtr<AudioClip>(clip);
        source->m_PlayOnAwake = false;
        // The clip lasts one second. Looping keeps the sources playing however long the benchmarks
        // run.
        source->m_Loop = true;
        speaker->SetActive(true);
        g_Scene.sources.push_back(source);
        g_Scene.managed.push_back(static_cast<CorvaEngine::AudioSource*>(GetOrCreateScriptingWrapper(source)));
        g_Scene.managed.back()->Play();
    }
    // One manager update follows the Play calls before the sources are asked whether they play. A
    // single silent source fails the setup, as the benchmarks are meant to measure playing ones.
    manager->Update();
    for (CorvaEngine::AudioSource* source : g_Scene.managed)
        if (!source->get_isPlaying())
            return false;
    return true;
}

void BM_ScriptSetVolumeAndPitch100(benchmark::State& state)
{
    float step = 0.0f;
    const size_t before = GC_get_total_bytes();
    int64_t frames = 0;
    for (auto _ : state)
    {
        // Climbs in steps of 0.01 until it has passed 0.5, then restarts at 0. Volume and pitch
        // therefore differ from the previous frame's, and no frame merely repeats the values
        // already set.
        step = step > 0.5f ? 0.0f : step + 0.01f;
        for (CorvaEngine::AudioSource* source : g_Scene.managed)
        {
            source->set_volume(0.5f + step);
            source->set_pitch(1.0f + step);
        }
        ++frames;
    }
    // GC_get_total_bytes counts all bytes allocated so far and does not drop when memory is
    // collected, so the difference is what the loop allocated. The library may call this function
    // several times with growing iteration counts; the last call's figure is the one printed.
    g_Scene.bytesPerFrame = frames > 0 ? double(GC_get_total_bytes() - before) / double(frames) : 0.0;
}
BENCHMARK(BM_ScriptSetVolumeAndPitch100)->Unit(benchmark::kMicrosecond);

void BM_NativeSetVolumeAndPitch100(benchmark::State& state)
{
    float step = 0.0f;
    for (auto _ : state)
    {
        // The same sequence as in the scripted loop, so both benchmarks set the same values in the
        // same order.
        step = step > 0.5f ? 0.0f : step + 0.01f;
        for (AudioSource* source : g_Scene.sources)
        {
            AudioSourceScripting::SetVolume(source, 0.5f + step);
            source->SetPitch(1.0f + step);
        }
    }
}
BENCHMARK(BM_NativeSetVolumeAndPitch100)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "script / native volume and pitch (<1.5)", "BM_ScriptSetVolumeAndPitch100",
                      "BM_NativeSetVolumeAndPitch100");
    std::printf("collector bytes per scripted frame: %.1f\n", g_Scene.bytesPerFrame);
}
} // namespace

// The scripting runtime must be running before StartScene, and the scene must be playing before
// the benchmarks, which use g_Scene without checking it.
int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    if (!StartScene())
    {
        std::fprintf(stderr, "the audio scene did not start\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
