// 1,000 plays and stops of pooled sounds through the game's audio manager
// beside 1,000 plays and stops of engine AudioSources prepared with their
// clip, through the scripting API, in the same run; the prepared sources
// share one game object with as many sources as the manager's (pool, music
// and reserved), since the engine scans a source's game object for filters
// on every play and stop (aim: under 1.5x, and no
// collector bytes after the warm-up); beside them too, the whole sequence of
// engine calls a pooled play and stop makes (enable, the setters, play, stop,
// clear the clip, disable); and the localisation lookup of 500
// keys beside the same lookups in a std::unordered_map of UTF-16 keys (aim:
// under 3x). The ratios and bytes are printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Managed/CorvaEngine/AudioClip.h"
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
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/TestSupport/WavBytes.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Compares the game's pooled playback and text lookup with the same work done on plain engine
// sources and a native hash map. StartScene builds the managers, a one-second clip, the GameAudio
// script, the prepared sources and a table of 500 keys held in managed and native form. The
// benchmarks share all of it through g_Scene. The two that run game code also store their
// collector bytes per operation there, and PrintRatios prints them after the timings.
constexpr int kCycles = 1000;
constexpr int kKeys = 500;

struct Scene
{
    Game::GameAudio* audio = nullptr;
    CorvaEngine::AudioClip* clip = nullptr;
    std::vector<CorvaEngine::AudioSource*> prepared;
    Nakri::Array<System::String*>* keys = nullptr;
    std::vector<std::u16string> nativeKeys;
    // Key to language to text, the same two-step choice that the localisation table offers.
    std::unordered_map<std::u16string, std::unordered_map<int32_t, std::u16string>> nativeTable;
    // Stays at -1 if the benchmark that fills it does not run, for instance when a filter leaves
    // it out, so a printed -1.00 means not measured and 0.00 means no allocation.
    double audioBytesPerCycle = -1.0;
    double lookupBytesPerKey = -1.0;
};
// Static: the collector sees the managed references.
Scene g_Scene;

// Nothing here changes it, so the time source returns 0 throughout and the engine's clock stands
// still.
double g_Now = 0.0;
double Clock()
{
    return g_Now;
}

// Adds a MonoBehaviour whose script class is T and returns its managed instance. If the component
// cannot be added, the engine's message is printed and the result is null, which the caller has to
// check.
template <class T> T* AddScript(GameObject& gameObject)
{
    core::string error;
    auto* added = static_cast<MonoBehaviour*>(AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                                                           reinterpret_cast<ScriptingClassPtr>(&T::s_Class), &error));
    if (added == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    // The unchecked cast holds because the component was created with T's own class record.
    return static_cast<T*>(added->GetInstance());
}

bool StartScene()
{
    // Installed before the time manager exists, so its first reset already reads the fixed clock.
    TimeManager::SetTimeSource(&Clock);
    auto* time = static_cast<TimeManager*>(
        CreateObjectFromType(&TypeRecords::TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->ResetTime(true);
    SetGameManager(kManagerTimeManager, time);
    auto* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both images have to be listed before AfterLoad: the engine's own, and the one that holds
    // GameAudio and the localisation classes.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);

    // Static, so the characters given to m_Source below stay valid for the life of the process.
    static const std::string path = bench::MakeScratchFolder() + "/constant.wav";
    // A second of a constant signal.
    const std::vector<uint8_t> wav = MakeMonoWav(std::vector<float>(48000, 0.25f), 48000);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The WAV is therefore complete on disk before the audio system can open it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    CreateFileSystem();
    // Chosen before the audio manager loads, so that the sound system starts with this output.
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_LOOPBACK);
    auto* manager = static_cast<AudioManager*>(
        CreateObjectFromType(&TypeRecords::AudioManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetGameManager(kManagerAudioManager, manager);
    manager->AfterLoad(0);
    // Nothing below can play without the sound system, so the scene gives up here and main exits
    // with an error.
    if (manager->GetFMODSystem() == nullptr)
        return false;
    auto* clip =
        static_cast<AudioClip*>(CreateObjectFromType(&TypeRecords::AudioClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    // The clip is described by hand instead of being imported. The resource covers the whole file
    // from offset 0, header included, and the format fields have to agree with the WAV written
    // above: 48,000 samples at 48,000 Hz make the length of 1 second.
    clip->m_Resource.m_Source = path.c_str();
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = wav.size();
    clip->m_Frequency = 48000;
    clip->m_Channels = 1;
    clip->m_BitsPerSample = 16;
    clip->m_Length = 1.0f;
    g_Scene.clip = static_cast<CorvaEngine::AudioClip*>(GetOrCreateScriptingWrapper(clip));

    AddComponent(*CreateGameObject("Ears", "Transform", nullptr), &TypeRecords::AudioListener);
    // Created ahead of the prepared sources, because their number is taken from its poolSize.
    g_Scene.audio = AddScript<Game::GameAudio>(*CreateGameObject("GameAudio", "Transform", nullptr));
    if (g_Scene.audio == nullptr)
        return false;
    GameObject* speaker = CreateGameObject("Speaker", "Transform", nullptr);
    // The object stays inactive while its sources are added, so none of them wakes before its clip
    // is set and play-on-awake is off. SetActive(true) below then enables them without starting a
    // sound.
    speaker->SetActive(false);
    // Follows the pool size, so the two sides stay matched if that changes; a pool of 8 would give
    // 11 sources.
    const int32_t sourceCount = g_Scene.audio->poolSize + 3;
    for (int32_t i = 0; i < sourceCount; ++i)
    {
        auto* source = static_cast<AudioSource*>(AddComponent(*speaker, &TypeRecords::AudioSource));
        source->m_AudioClip = PPtr<AudioClip>(clip);
        source->m_PlayOnAwake = false;
        g_Scene.prepared.push_back(static_cast<CorvaEngine::AudioSource*>(GetOrCreateScriptingWrapper(source)));
    }
    speaker->SetActive(true);

    Game::LocalizationTable* table = nullptr;
    // Creating managed objects and filling the table can raise a managed exception. The guard
    // turns it into a return value, which makes StartScene return false.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            table = CorvaEngine::ScriptableObject::CreateInstance<Game::LocalizationTable>();
            g_Scene.keys = Nakri::Array<System::String*>::New(kKeys);
            for (int i = 0; i < kKeys; ++i)
            {
                const std::string key = "menu.item." + std::to_string(i);
                const std::string text = "Item number " + std::to_string(i);
                System::String* managedKey = System::String::New(key.c_str());
                // A second string with the same characters as the key stored in the table. The
                // lookups therefore pass a different object and cannot succeed by comparing
                // references alone.
                g_Scene.keys->GetData()[i] = System::String::New(key.c_str());
                // Both languages get the same text. The French entry is never asked for, but it
                // gives each key more than one language to choose from.
                for (int32_t language : {Game::SystemLanguages::kEnglish, Game::SystemLanguages::kFrench})
                    table->Add(managedKey, language, System::String::New(text.c_str()));
                // Copies the managed string's UTF-16 units, so the native keys match the managed
                // ones unit for unit: 11 for "menu.item.0", 13 for "menu.item.499".
                const std::u16string units(managedKey->GetChars(), size_t(managedKey->GetLength()));
                g_Scene.nativeKeys.push_back(units);
                // Turning each char of the text into one UTF-16 unit is correct only while the
                // text is plain ASCII.
                for (int32_t language : {Game::SystemLanguages::kEnglish, Game::SystemLanguages::kFrench})
                    g_Scene.nativeTable[units][language] = std::u16string(text.begin(), text.end());
            }
            // Localization::Get takes only a key, so the table and the language it answers from
            // have to be in place before the lookups run.
            Game::Localization::set_Table(table);
            Game::Localization::SetLanguage(Game::SystemLanguages::kEnglish);
        });
    return raised == nullptr && table != nullptr;
}

void BM_GameAudioPlayStop1000(benchmark::State& state)
{
    Game::GameAudio* audio = g_Scene.audio;
    CorvaEngine::AudioClip* clip = g_Scene.clip;
    // Warm-up: the pool and the engine's channel records in place.
    for (int i = 0; i < kCycles; ++i)
        audio->Play(clip)->Stop();
    // Read after the warm-up, so whatever the first plays allocate is left out. The counter is the
    // total ever allocated and does not fall when memory is collected, so the difference shows
    // allocation even if a collection runs in between.
    const size_t before = GC_get_total_bytes();
    int64_t cycles = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCycles; ++i)
            audio->Play(clip)->Stop();
        cycles += kCycles;
    }
    // 6,000 bytes over 3 iterations, or 3,000 cycles, would give 2.00. Google Benchmark may call
    // this function several times while it settles the iteration count; each call overwrites the
    // figure, so the last one is printed.
    g_Scene.audioBytesPerCycle = cycles > 0 ? double(GC_get_total_bytes() - before) / double(cycles) : 0.0;
}
BENCHMARK(BM_GameAudioPlayStop1000)->Unit(benchmark::kMicrosecond);

void BM_AudioSourcePlayStop1000(benchmark::State& state)
{
    const std::vector<CorvaEngine::AudioSource*>& sources = g_Scene.prepared;
    for (auto _ : state)
        for (int i = 0; i < kCycles; ++i)
        {
            // Takes the sources in turn. With 11 of them, cycle 10 uses the last and cycle 11
            // starts again at the first.
            CorvaEngine::AudioSource* source = sources[size_t(i) % sources.size()];
            source->Play();
            source->Stop();
        }
}
// Has to stay registered ahead of the pooled-calls run. That one leaves the shared sources
// disabled and without a clip, and by default benchmarks run in the order they are registered.
BENCHMARK(BM_AudioSourcePlayStop1000)->Unit(benchmark::kMicrosecond);

// The engine calls a pooled play and stop must make, in the game's order: a
// free pooled source is disabled, and enabling and disabling a source makes
// and releases its channel groups. Play and stop alone leave that work out.
void BM_AudioSourcePooledCalls1000(benchmark::State& state)
{
    const std::vector<CorvaEngine::AudioSource*>& sources = g_Scene.prepared;
    CorvaEngine::AudioClip* clip = g_Scene.clip;
    for (auto _ : state)
        for (int i = 0; i < kCycles; ++i)
        {
            CorvaEngine::AudioSource* source = sources[size_t(i) % sources.size()];
            // The setup leaves the sources enabled, so this changes nothing the first time each
            // one comes round. After that the source was disabled at the end of its previous turn,
            // and the call does its full work.
            source->set_enabled(true);
            source->set_volume(1.0f);
            source->set_pitch(1.0f);
            source->set_panStereo(0.0f);
            source->set_clip(clip);
            source->set_loop(false);
            source->set_mute(false);
            source->Play();
            source->Stop();
            // Undoes the setup of this cycle, so the next turn of the source has to assign the
            // clip again.
            source->set_clip(nullptr);
            source->set_enabled(false);
        }
}
BENCHMARK(BM_AudioSourcePooledCalls1000)->Unit(benchmark::kMicrosecond);

void BM_LocalizationGet500(benchmark::State& state)
{
    Nakri::Array<System::String*>* keys = g_Scene.keys;
    // One pass over all the keys before counting, so anything a first lookup builds is charged
    // neither to the time nor to the bytes.
    for (int i = 0; i < kKeys; ++i)
        Game::Localization::Get(keys->GetData()[i]);
    const size_t before = GC_get_total_bytes();
    int64_t lookups = 0;
    for (auto _ : state)
    {
        // Asks for the keys in the order they were added, as the native loop does, so both sides
        // walk their tables alike.
        for (int i = 0; i < kKeys; ++i)
            benchmark::DoNotOptimize(Game::Localization::Get(keys->GetData()[i]));
        lookups += kKeys;
    }
    g_Scene.lookupBytesPerKey = lookups > 0 ? double(GC_get_total_bytes() - before) / double(lookups) : 0.0;
}
BENCHMARK(BM_LocalizationGet500)->Unit(benchmark::kMicrosecond);

void BM_UnorderedMapGet500(benchmark::State& state)
{
    const auto& table = g_Scene.nativeTable;
    for (auto _ : state)
        for (const std::u16string& key : g_Scene.nativeKeys)
        {
            // Neither find is checked for a miss: StartScene put every one of these keys into the
            // map with an English text. A key added to nativeKeys alone would make the dereference
            // below invalid.
            const auto found = table.find(key);
            // Passes the address of the text, so no string is copied and only the two lookups are
            // timed.
            benchmark::DoNotOptimize(&found->second.find(Game::SystemLanguages::kEnglish)->second);
        }
}
BENCHMARK(BM_UnorderedMapGet500)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // GameAudio is the numerator twice: first over play and stop alone, then over the full series
    // of engine calls, which shows how much of the first ratio comes from those calls.
    bench::PrintRatio(times, "GameAudio / AudioSource play and stop (<1.5)", "BM_GameAudioPlayStop1000",
                      "BM_AudioSourcePlayStop1000");
    bench::PrintRatio(times, "GameAudio / the same engine calls on a pooled AudioSource (<1.5)",
                      "BM_GameAudioPlayStop1000", "BM_AudioSourcePooledCalls1000");
    bench::PrintRatio(times, "Localization.Get / unordered_map lookup (<3)", "BM_LocalizationGet500",
                      "BM_UnorderedMapGet500");
    std::printf("collector bytes per pooled play and stop after the warm-up: %.2f\n", g_Scene.audioBytesPerCycle);
    std::printf("collector bytes per lookup: %.2f\n", g_Scene.lookupBytesPerKey);
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    // Runs after scripting has started, because it creates script components and managed strings.
    // It also fills every field of g_Scene that the benchmarks use without checking.
    if (!StartScene())
    {
        std::fprintf(stderr, "the audio scene did not start\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
