/*
 * Gives audio source tests a controlled world: a fake clock, a time manager, an audio manager, and
 * helpers that make game objects, sources, listeners and WAV-backed clips. A test builds a scene,
 * calls Frame to move the clock and run the manager's update, then calls Render for samples that
 * Peak or FirstSoundingFrame can judge. Game time and audio time advance separately: Frame moves
 * the first, Render the second. Game objects and clips made here are recorded and destroyed in
 * TearDown. After the fixture come helpers for comparing curves and structs that write older
 * stored layouts for the conversion tests.
 */
#pragma once

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Audio/AudioManagerTestSupport.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// A started audio manager on the loopback output, a time manager on a fake
// clock that moves only in frames of the test's choosing, and game objects
// with sources and listeners made the way scripts add components.
class AudioSourceTest : public AudioManagerTest
{
public:
    // Runs for each suite built on this fixture, while the registration behind the static local
    // runs once per process. Both classes are initialised before their message callbacks are
    // resolved.
    static void SetUpTestSuite()
    {
        EnsureGameObjectTestEngine();
        static const bool registered = []
        {
            AudioSource::InitializeClass();
            AudioListener::InitializeClass();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
    }

    // The clock is set and installed before the time manager is made and reset, so the manager
    // begins at 1000 and not at real time. Start comes last, because the output type and the
    // registered time manager have to be in place by then.
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        s_Now = 1000.0;
        TimeManager::SetTimeSource(&FakeClock);
        time = NewTestObject<TimeManager>();
        time->Reset();
        time->ResetTime(true);
        SetGameManager(kManagerTimeManager, time);
        // Past the skipped and the nominal frame.
        AdvanceTime(0.02f);
        AdvanceTime(0.02f);
        if (onKitThreads)
            soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_NOSOUND);
        if (startManager)
            Start();
    }

    // Game objects and their sources go first, then the clips those sources refer to, and only
    // then does the base fixture tear down. The time manager is unregistered before it is
    // destroyed, and the fake clock is removed last.
    void TearDown() override
    {
        {
            LogCapture quiet;
            DestroyGameObjectsRootsFirst(objects);
            for (AudioClip* clip : clips)
                DestroySingleObject(clip);
        }
        objects.clear();
        clips.clear();
        AudioManagerTest::TearDown();
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(time);
        TimeManager::SetTimeSource(nullptr);
    }

    // The object is remembered by instance ID for TearDown, so the returned reference holds no
    // longer than that.
    GameObject& MakeObject(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        objects.push_back(gameObject->GetInstanceID());
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject;
    }

    // Added while the game object is inactive, so that play-on-awake acts
    // only when asked for, after the clip and settings are in place.
    AudioSource& AddSource(GameObject& gameObject, AudioClip* clip = nullptr, bool playOnAwake = false,
                           float spatialBlend = 0.0f)
    {
        // An object that was inactive on entry stays inactive, so its source is not enabled until
        // the caller activates it.
        const bool wasActive = gameObject.IsSelfActive();
        gameObject.SetActive(false);
        AudioSource& source = *static_cast<AudioSource*>(AddComponent(gameObject, &TypeRecords::AudioSource));
        source.m_AudioClip = PPtr<AudioClip>(clip);
        source.m_PlayOnAwake = playOnAwake;
        source.SetSpatialBlend(spatialBlend);
        gameObject.SetActive(wasActive);
        return source;
    }

    AudioListener& AddListener(GameObject& gameObject)
    {
        return *static_cast<AudioListener*>(AddComponent(gameObject, &TypeRecords::AudioListener));
    }

    // A mono clip of a constant value at 48 kHz in its own file.
    AudioClip* MakeClip(float seconds, float value = 0.5f, int declaredFrequency = 48000)
    {
        // The number of clips made so far keeps file names unique within a test.
        const std::string name = "clip" + std::to_string(clips.size()) + ".wav";
        const std::vector<uint8_t> wav = MakeWav(std::vector<float>(static_cast<size_t>(48000 * seconds), value));
        const std::string path = WriteFile(name, wav);
        AudioClip* clip = NewTestObject<AudioClip>();
        clip->Reset();
        clip->m_Resource.m_Source = path.c_str();
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = wav.size();
        // Changes only what the clip declares; the file stays at 48 kHz. Two seconds declared at
        // 44100 still write 96000 samples.
        clip->m_Frequency = declaredFrequency;
        clip->m_Channels = 1;
        clip->m_Length = seconds;
        clip->m_BitsPerSample = 16;
        clips.push_back(clip);
        return clip;
    }

    // Moves game time alone. Use Frame when the audio manager has to update as well.
    void AdvanceTime(float seconds)
    {
        s_Now += seconds;
        time->Update();
    }

    // One frame: the clock, then the audio manager's frame update.
    void Frame(float seconds = 0.02f)
    {
        AdvanceTime(seconds);
        manager->Update();
    }

    // Asks the live sound system, so the manager must have been started.
    int OutputChannels() const
    {
        int channels = 0;
        manager->GetFMODSystem()->getSoftwareFormat(NULL, NULL, &channels, NULL, NULL, NULL);
        return channels;
    }

    // The frames' samples, interleaved over the output channels.
    std::vector<float> Render(unsigned int frames)
    {
        std::vector<float> out = Pump(frames);
        // Cuts or zero-fills to exactly the frames asked for: 1024 frames on a stereo output give
        // 2048 floats.
        out.resize(static_cast<size_t>(frames) * OutputChannels());
        return out;
    }

    // Uses absolute values, so a negative swing counts as sound. An empty buffer gives 0, the same
    // as silence.
    static float Peak(const std::vector<float>& samples)
    {
        float peak = 0.0f;
        for (float s : samples)
            peak = std::max(peak, std::fabs(s));
        return peak;
    }

    // The first output frame carrying sound, or -1.
    long FirstSoundingFrame(const std::vector<float>& samples) const
    {
        // Samples are interleaved, so the index is divided by the channel count: sample 9 of a
        // stereo buffer belongs to frame 4. Values up to 0.0001 count as silence.
        const int channels = OutputChannels();
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > 1e-4f)
                return static_cast<long>(i / channels);
        return -1;
    }

    // The position is in PCM samples. It is also 0 when there is no kit channel, so a caller that
    // must tell this from a start at 0 has to check the channel itself.
    static unsigned int PositionOf(const SoundChannel& channel)
    {
        unsigned int position = 0;
        if (channel.IsValid() && channel->GetFMODChannel() != nullptr)
            channel->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM);
        return position;
    }

    // Counts reports whose whole text equals the message; a partial match does not count.
    size_t Count(const std::string& message) const
    {
        return static_cast<size_t>(std::count_if(reports.begin(), reports.end(),
                                                 [&](const Report& report) { return report.message == message; }));
    }

    TimeManager* time = nullptr;
    // SetUp reads this and onKitThreads, so a fixture has to change them before the base SetUp
    // runs. When false, the test must call Start itself.
    bool startManager = true;
    // The no-sound output mixes and reads streams on the kit's own threads;
    // the loopback output mixes only what a test pumps.
    bool onKitThreads = false;
    std::vector<int32_t> objects;
    std::vector<AudioClip*> clips;

    // The time source is a plain function, so the clock value is static. It outlives each test,
    // and SetUp puts it back to 1000.
    static double FakeClock() { return s_Now; }
    static inline double s_Now = 0.0;
};

// ---- Curves as (time, value) lists

inline std::vector<std::pair<float, float>> Keys(const AnimationCurve& curve)
{
    // Gives the stored values unrounded, for direct equality; ExpectKeys is the tolerant
    // comparison.
    std::vector<std::pair<float, float>> keys;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        keys.emplace_back(curve.GetKey(i).time, curve.GetKey(i).value);
    return keys;
}

typedef std::vector<std::pair<float, float>> KeyList;

// Allows the small rounding EXPECT_FLOAT_EQ accepts, which suits key times that come from a
// division. A wrong count returns before a missing key is read, but the calling test carries on.
inline void ExpectKeys(const AnimationCurve& curve, const KeyList& expected)
{
    ASSERT_EQ(expected.size(), static_cast<size_t>(curve.GetKeyCount()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ(expected[i].first, curve.GetKey(static_cast<int>(i)).time) << i;
        EXPECT_FLOAT_EQ(expected[i].second, curve.GetKey(static_cast<int>(i)).value) << i;
    }
}

// Replaces the key array directly, in the order given, so a test can plant values outside the
// normal range.
inline void SetKeys(AnimationCurve& curve, const KeyList& keys)
{
    curve.m_Curve.clear();
    for (const std::pair<float, float>& key : keys)
        curve.m_Curve.push_back(KeyframeFloat(key.first, key.second));
}

// ---- Source data in older layouts

struct StoredClipReference
{
    // Reports the pointer type's name, so the stored field reads as a clip reference.
    int32_t fileID = 0;
    int64_t pathID = 0;
    static const char* GetTypeString() { return "PPtr<AudioClip>"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

// The first layout: three legacy rolloff values.
struct StoredSourceVersion1
{
    // These defaults are the data under test. With them, both volume limits, 0.1 and 0.8, come
    // into play in the rebuilt rolloff.
    StoredClipReference clip;
    bool playOnAwake = false;
    float volume = 0.5f, pitch = 1.5f, minVolume = 0.1f, maxVolume = 0.8f, rolloffFactor = 1.0f;
    bool loop = true;
    static const char* GetTypeString() { return "AudioSource"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        // Pads after the one-byte bool so that the next float starts on a four-byte boundary.
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        transfer.Align();
    }
};

// The second layout: today's fields, curve times in distance units.
struct StoredSourceVersion2
{
    // Can be changed, so that a test can store the same fields under version 3.
    int32_t version = 2;
    StoredClipReference clip;
    // The divisor for the converted curve times: with 100, a key at 50 becomes 0.5.
    float maxDistance = 100.0f;
    AnimationCurve rolloff, panLevel, spread, reverbZoneMix;
    static const char* GetTypeString() { return "AudioSource"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(panLevel, "panLevelCustomCurve");
        transfer.Transfer(spread, "spreadCustomCurve");
        transfer.Transfer(reverbZoneMix, "reverbZoneMixCustomCurve");
    }
};
