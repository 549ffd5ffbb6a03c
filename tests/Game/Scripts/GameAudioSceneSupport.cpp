/*
 * Builds a scene whose sound is mixed only on request, and takes it down again. The constructor
 * puts the loopback output in place before it sets up the audio manager, then adds a listener and
 * a folder for clip files. Clips are written there as WAV files and described to native clip
 * objects by hand. Teardown runs from users to used: tweens and game audio, scene objects, clips,
 * then the audio manager.
 */
#include "tests/Game/Scripts/GameAudioSceneSupport.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Tween/TweenManager.h"
#include "Platform/SoundKit/SoundKitTesting.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/WavBytes.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace GameScriptsTests
{
namespace
{
void RegisterAudioClasses()
{
    // The static initializer runs once per process, however many fixtures are built. Callbacks are
    // resolved after both classes are initialized.
    static const bool registered = []
    {
        AudioSource::InitializeClass();
        AudioListener::InitializeClass();
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)registered;
}

} // namespace

GameAudioSceneTest::GameAudioSceneTest()
{
    RegisterAudioClasses();
    ForgetGameAudio();
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_LOOPBACK);
    audio = NewTestObject<AudioManager>();
    audio->Reset();
    SetGameManager(kManagerAudioManager, audio);
    audio->AfterLoad(0);
    GameObject* ears = CreateGameObject("Ears", "Transform", nullptr);
    // Ids are kept instead of pointers: a test may destroy an object first, and the destructor
    // then finds nothing under its id.
    m_Objects.push_back(ears->GetInstanceID());
    AddComponent(*ears, &TypeRecords::AudioListener);
    m_Folder = NewTemporaryFolder();
}

GameAudioSceneTest::~GameAudioSceneTest()
{
    {
        LogCapture quiet;
        ForgetTweens();
        ForgetGameAudio();
        for (int32_t id : m_Objects)
            if (Object* object = GetObjectTable()->Find(id))
                DestroyObjectChecked(object);
        for (AudioClip* clip : m_Clips)
            DestroySingleObject(clip);
    }
    // The manager slot is emptied first, so it never points to a destroyed manager.
    SetGameManager(kManagerAudioManager, nullptr);
    DestroySingleObject(audio);
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_AUTODETECT);
}

void GameAudioSceneTest::ForgetTweens()
{
    // The manager's real-time coroutine lived in this test's delayed calls:
    // the next test starts with a new manager.
    Guarded(
        []
        {
            TweenEngine::TweenManager::get_tweens()->Clear();
            if (auto* manager = CorvaEngine::Object::FindObjectOfType<TweenEngine::TweenManager>())
                DestroyGameObjectHierarchy(
                    *static_cast<GameObject*>(GetCachedNativePointer(manager->get_gameObject())));
        });
}

void GameAudioSceneTest::ForgetGameAudio()
{
    Guarded(
        []
        {
            if (Game::GameAudio* existing = Game::GameAudio::Existing())
                DestroyGameObjectHierarchy(
                    *static_cast<GameObject*>(GetCachedNativePointer(existing->get_gameObject())));
            // Cleared even when no instance was found, so the next get_Instance starts from null.
            Game::GameAudio::set_Instance(nullptr);
        });
}

CorvaEngine::AudioClip* GameAudioSceneTest::MakeClip(float seconds, float amplitude)
{
    // 0.5 s gives 24000 samples; a fraction of a sample is cut off.
    const size_t count = size_t(48000.0f * seconds);
    std::vector<float> samples(count);
    // Sample 12 of each 48 is the crest, where the sine is 1, so the clip's peak is the amplitude
    // itself.
    for (size_t i = 0; i < count; ++i)
        samples[i] = amplitude * float(std::sin(2.0 * M_PI * double(i % 48) / 48.0));
    const std::vector<uint8_t> wav = MakeMonoWav(samples, 48000);
    const std::filesystem::path path = m_Folder / ("clip" + std::to_string(m_Clips.size()) + ".wav");
    WriteFileBytes(path, std::string(wav.begin(), wav.end()));
    AudioClip* clip = NewTestObject<AudioClip>();
    clip->Reset();
    clip->m_Resource.m_Source = path.c_str();
    clip->m_Resource.m_Offset = 0;
    // The size covers the whole file, header included, to go with offset 0.
    clip->m_Resource.m_Size = wav.size();
    clip->m_Frequency = 48000;
    clip->m_Channels = 1;
    clip->m_Length = seconds;
    clip->m_BitsPerSample = 16;
    m_Clips.push_back(clip);
    return static_cast<CorvaEngine::AudioClip*>(GetOrCreateScriptingWrapper(clip));
}

void GameAudioSceneTest::DestroyClip(CorvaEngine::AudioClip* clip)
{
    auto* native = static_cast<AudioClip*>(GetCachedNativePointer(clip));
    // Taken off the list before it is destroyed, or the destructor would destroy it a second time.
    m_Clips.erase(std::remove(m_Clips.begin(), m_Clips.end(), native), m_Clips.end());
    DestroySingleObject(native);
}

void GameAudioSceneTest::AudioFrame(float seconds)
{
    // Scripts run first, so the audio manager's update sees the plays, stops and volumes of the
    // same frame.
    Frame(seconds);
    audio->Update();
}

void GameAudioSceneTest::AudioFrames(int32_t count, float seconds)
{
    for (int32_t i = 0; i < count; ++i)
        AudioFrame(seconds);
}

float GameAudioSceneTest::RenderPeak(unsigned int frames)
{
    // Room for eight channels, as the real count is read only after the mix. With stereo, 2048
    // frames use 4096 of the 16384 floats, and the resize below drops the rest.
    std::vector<float> out(size_t(frames) * 8);
    EXPECT_EQ(FMOD_OK, audio->GetFMODSystem()->mixLoopback(out.data(), frames));
    int channels = 0;
    audio->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
    out.resize(size_t(frames) * size_t(channels));
    float peak = 0.0f;
    for (float s : out)
        peak = std::max(peak, std::fabs(s));
    return peak;
}
} // namespace GameScriptsTests
