/*
 * Checks how an audio source starts, pauses, delays and stops playback, how its settings are
 * limited, and how older stored data is converted. Most playback tests follow one path: Play
 * leaves a pending start, the next Frame lets the manager start it, and Render shows whether sound
 * came out; one-shots skip the middle step. The fixtures differ in whether a listener exists
 * before a source is enabled, which decides when play-on-awake acts. The settings tests write
 * fields, call script setters or read stored data, then compare values, curves and reports without
 * rendering audio.
 */
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

#include <limits>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Puts a listener at the origin before any source is made, so play-on-awake can act as soon as a
// source is enabled.
class AudioSourcePlayTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        AddListener(MakeObject("Ears"));
    }
};

// Play only queues the source. The first Render runs without a Frame and must be silent; the Frame
// then starts the channel and empties the schedule, while the source stays linked in its list
// through m_SourceNode.
TEST_F(AudioSourcePlayTest, APlayRendersNothingUntilTheManagersNextUpdate)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    source.Play();
    EXPECT_TRUE(source.IsPlaying()) << "a pending start counts as playing";
    EXPECT_EQ(0.0f, Peak(Render(2048)));
    Frame();
    EXPECT_GT(Peak(Render(2048)), 0.1f);
    EXPECT_TRUE(manager->GetScheduledSources().empty());
    EXPECT_TRUE(source.m_SourceNode.IsInList());
}

// Play has two meanings here: on a source paused by script it continues from the held position,
// and on a playing one it starts over.
TEST_F(AudioSourcePlayTest, PlayResumesAScriptPausedSourceAndRestartsAPlayingOne)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    source.Play();
    Frame();
    Render(4800);
    const unsigned int played = PositionOf(source.GetMainChannel());
    // The bound is looser than the 4800 frames rendered, because only a position clearly past the
    // start is needed for the comparisons below.
    ASSERT_GT(played, 4000u);

    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    Render(4800);
    EXPECT_EQ(played, PositionOf(source.GetMainChannel()));

    // Resuming needs no Frame: the paused channel still exists and moves on with the next rendered
    // audio.
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    Render(4800);
    EXPECT_GT(PositionOf(source.GetMainChannel()), played) << "resumed where it was";

    // By now the position is past the value in played, so a smaller one can only come from a
    // restart. Unlike the resume, this needs a Frame.
    source.Play();
    Frame();
    EXPECT_LT(PositionOf(source.GetMainChannel()), played) << "restarted from the start position";
}

// The delay runs on audio time that stands still while the manager is paused. Render moves that
// time, so no further Frame is needed once the start is scheduled.
TEST_F(AudioSourcePlayTest, ADelayedPlayStartsLaterByTheTimeTheAudioWasPaused)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    const unsigned int rate = static_cast<unsigned int>(manager->GetOutputSampleRate());
    const unsigned int block = static_cast<unsigned int>(manager->GetDSPBufferSize());
    AudioSourceScripting::PlayDelayed(&source, 2.0f);
    Frame();
    // The start is still ahead after the update, because two seconds of audio have yet to be
    // rendered.
    EXPECT_TRUE(source.HasScheduledStart());

    EXPECT_EQ(0.0f, Peak(Render(rate / 2)));
    manager->SetPause(true);
    EXPECT_EQ(0.0f, Peak(Render(rate)));
    manager->SetPause(false);
    const long first = FirstSoundingFrame(Render(2 * rate));
    ASSERT_GE(first, 0);
    // Half a second before the pause, one second paused and the wait afterwards must add up to
    // three seconds. At 48000 Hz that is 24000 + 48000 + 72000 = 144000 frames. If the pause did
    // not count, first would be near 24000. The tolerance is one mixing block.
    EXPECT_NEAR(static_cast<double>(rate / 2 + rate + first), 3.0 * rate, block);
}

// The declared 44100 decides the result, not the file's 48000: 1.5 * 44100 = 66150, where the
// file's rate would give 72000.
TEST_F(AudioSourcePlayTest, SetTimeBeforePlayStartsAtSecondsTimesTheClipsFrequency)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(2.0f, 0.5f, 44100));
    source.SetTime(1.5f);
    EXPECT_EQ(66150u, source.GetStartPosition());
    source.Play();
    // No Frame has run yet, so this shows that Play itself creates the channel and places it at
    // the start position.
    EXPECT_EQ(66150u, PositionOf(source.GetMainChannel()));

    // Times no clip can hold land on the nearest valid position.
    source.SetTime(kNaN);
    EXPECT_EQ(0u, source.GetStartPosition());
    source.SetTime(-1.0f);
    EXPECT_EQ(0u, source.GetStartPosition());
    // This many seconds cannot fit a 32-bit sample position, so the result stops at 4294967295 and
    // does not wrap.
    source.SetTime(1e30f);
    EXPECT_EQ(std::numeric_limits<uint32_t>::max(), source.GetStartPosition());
}

// A one-shot has its own channel, which takes the source's volume but not its loop setting. Its
// volume is the product of both factors: 0.8 * 0.5 = 0.4.
TEST_F(AudioSourcePlayTest, AOneShotPlaysAtOnceAtTheScaledVolumeWithoutLoopingUntilStop)
{
    AudioClip* clip = MakeClip(1.0f);
    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    source.m_Volume = 0.8f;
    source.SetLoop(true);
    source.PlayOneShot(*clip, 0.5f);
    ASSERT_EQ(1u, source.GetOneShotCount());
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(1u, clip->m_PlayCount.load());

    FMOD::Channel* kitChannel = nullptr;
    // The count was asserted to be 1, so the channel kept by the callback is the only one-shot.
    source.ForEachOneShotChannel([&](const SoundChannel& channel) { kitChannel = channel->GetFMODChannel(); });
    ASSERT_NE(nullptr, kitChannel);
    float volume = 0.0f;
    FMOD_MODE mode = 0;
    kitChannel->getVolume(&volume);
    kitChannel->getMode(&mode);
    EXPECT_FLOAT_EQ(0.4f, volume);
    EXPECT_EQ(0u, mode & FMOD_LOOP_NORMAL);
    EXPECT_GT(Peak(Render(1024)), 0.1f) << "no update needed";

    // With true, Stop also drops the one-shots, and the source falls silent without another Frame.
    source.Stop(true);
    EXPECT_EQ(0u, source.GetOneShotCount());
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(0.0f, Peak(Render(1024)));
}

// Walks one source through its states in order, so each step relies on the one before. A pending
// or deferred start counts as playing; a pause by script does not.
TEST_F(AudioSourcePlayTest, IsPlayingForPendingOneShotPausedDeferredAndEndedChannels)
{
    AudioClip* clip = MakeClip(0.1f);
    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    EXPECT_FALSE(source.IsPlaying()) << "nothing played yet";
    source.Play();
    EXPECT_TRUE(source.IsPlaying()) << "pending";
    Frame();
    EXPECT_TRUE(source.IsPlaying()) << "started";
    source.Pause();
    EXPECT_FALSE(source.IsPlaying()) << "paused by script";
    source.UnPause();
    EXPECT_TRUE(source.IsPlaying());
    // The clip holds 4800 samples, so at a 48 kHz output this renders twice its length. The Frame
    // that follows gives the manager an update in which to handle the ended channel.
    Render(9600);
    Frame();
    EXPECT_FALSE(source.IsPlaying()) << "ended";

    source.PlayOneShot(*clip, 1.0f);
    EXPECT_TRUE(source.IsPlaying()) << "one-shot";
    source.Pause();
    EXPECT_FALSE(source.IsPlaying()) << "one-shot paused by script";
    source.Stop(true);

    // A clip loading in the background: its channel waits in the sound's
    // pending list, without a kit channel, until the sound manager starts it.
    AudioClip* background = MakeClip(1.0f);
    // Set before Play, so that the load it asks for is the background one.
    background->m_LoadInBackground = true;
    AudioSource& deferred = AddSource(MakeObject("Late"), background);
    deferred.Play();
    Frame();
    ASSERT_TRUE(deferred.GetMainChannel().IsValid());
    // Asserted so that the last check really covers the deferred state: the channel object is
    // valid but has no kit channel behind it.
    ASSERT_EQ(nullptr, deferred.GetMainChannel()->GetFMODChannel());
    EXPECT_TRUE(deferred.IsPlaying()) << "deferred";
}

// A refused pitch leaves the default of 1 in place, so every case can expect the same value. The
// script entry point and the method itself word their warnings differently, and fromScript picks
// between them.
TEST_F(AudioSourcePlayTest, PitchWarningsLeaveThePitchAsItWas)
{
    struct Case
    {
        bool fromScript;
        float pitch;
        const char* warning;
    };
    const Case cases[] = {
        {false, kInfinity, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {false, kNaN, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
        {true, -kInfinity, "Attempt to set pitch to infinite value from script ignored!"},
        {true, kNaN, "Attempt to set pitch to NaN value from script ignored!"},
        {false, -1.0f,
         "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for "
         "AudioClips which are stored in an uncompressed format or will be decompressed at load time."},
    };
    AudioClip* compressed = MakeClip(1.0f);
    // A compressed format together with this load type is what makes a negative pitch
    // unacceptable; further down, changing the load type alone lifts the refusal.
    compressed->m_CompressionFormat = 1;
    compressed->m_LoadType = 1;
    AudioSource& source = AddSource(MakeObject("Speaker"), compressed);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.warning);
        // Clears earlier messages, so a case cannot pass on the warning of the one before it.
        reports.clear();
        if (c.fromScript)
            AudioSourceScripting::SetPitch(&source, c.pitch);
        else
            source.SetPitch(c.pitch);
        EXPECT_EQ(1.0f, source.m_Pitch);
        EXPECT_TRUE(Reported(c.warning, kLogModeWarning));
    }

    // Uncompressed, or decompressed when loaded: a negative pitch is taken.
    compressed->m_LoadType = 0;
    reports.clear();
    source.SetPitch(-1.0f);
    EXPECT_EQ(-1.0f, source.m_Pitch);
    EXPECT_TRUE(reports.empty());
}

// The limit depends on where the clip comes from. With a download-fed clip 5 becomes 3 and -1
// becomes 0, without a warning; a clip from a file keeps both as given. The value 3 checks the
// upper edge.
TEST_F(AudioSourcePlayTest, ADownloadFedClipKeepsThePitchWithinZeroToThree)
{
    struct Case
    {
        float pitch;
        float downloadFed;
        float stored;
    };
    const Case cases[] = {{5.0f, 3.0f, 5.0f}, {-1.0f, 0.0f, -1.0f}, {2.0f, 2.0f, 2.0f}, {3.0f, 3.0f, 3.0f}};
    AudioSource& fromFile = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    AudioClip* downloaded = NewTestObject<AudioClip>();
    downloaded->Reset();
    // No download object is passed; the call alone marks the clip as download-fed, which is what
    // the pitch limit looks at.
    ASSERT_TRUE(downloaded->CreateFromDownload(nullptr, "", false, false, FMOD_SOUND_TYPE_UNKNOWN));
    AudioSource& fromDownload = AddSource(MakeObject("Radio"), downloaded);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        reports.clear();
        fromDownload.SetPitch(c.pitch);
        fromFile.SetPitch(c.pitch);
        EXPECT_EQ(c.downloadFed, fromDownload.m_Pitch);
        EXPECT_EQ(c.stored, fromFile.m_Pitch);
        EXPECT_TRUE(reports.empty());
    }
}

// Nothing here calls Play. The source starts while AddSource reactivates its object, because the
// fixture's listener already exists.
TEST_F(AudioSourcePlayTest, PlayOnAwakeWithAListenerPlaysAtEnable)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f), true);
    EXPECT_TRUE(source.IsPlaying());
    Frame();
    EXPECT_GT(Peak(Render(1024)), 0.1f);
}

TEST_F(AudioSourcePlayTest, TheDeprecatedDelayStartsThatManySamplesFromNow)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    const unsigned int rate = static_cast<unsigned int>(manager->GetOutputSampleRate());
    const unsigned int block = static_cast<unsigned int>(manager->GetDSPBufferSize());
    Render(rate); // an audio clock well past the delay
    // The delay counts from the present. Taken as an absolute clock position, 22050 would already
    // lie in the past and the sound would start at once.
    AudioSourceScripting::Play(&source, 22050);
    EXPECT_TRUE(Reported("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                         kLogModeWarning));
    Frame();
    const long first = FirstSoundingFrame(Render(rate));
    ASSERT_GE(first, 0);
    // 22050 samples are expected to last half a second, so the delay counts 44100 samples per
    // second whatever the output rate. At 48000 Hz the sound starts near frame 24000, give or take
    // one block.
    EXPECT_NEAR(static_cast<double>(first), rate / 2.0, block);
}

// Play and PlayOneShot refuse with the same message, hence the count of 2. The clip's play count
// stays at 0, so neither call got as far as using it.
TEST_F(AudioSourcePlayTest, ADisabledSourceRefusesToPlay)
{
    AudioClip* clip = MakeClip(1.0f);
    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    source.SetEnabled(false);
    source.Play();
    source.PlayOneShot(*clip, 1.0f);
    EXPECT_EQ(2u, Count("Can not play a disabled audio source"));
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(0u, clip->m_PlayCount.load());
}

TEST_F(AudioSourcePlayTest, BadClipsAndPositionsLeaveTheSourceSilent)
{
    AudioClip* missing = MakeClip(1.0f);
    // The clip object is present but its resource points at a file that does not exist, so the
    // failure comes from loading.
    missing->m_Resource.m_Source = (folder + "/none.wav").c_str();
    AudioSource& unresolved = AddSource(MakeObject("Unresolved"));
    // An instance ID given to no object in this test, so the reference finds no clip.
    unresolved.m_AudioClip = PPtr<AudioClip>(987654);
    AudioSource& failed = AddSource(MakeObject("Failed"), missing);
    for (AudioSource* source : {&unresolved, &failed})
    {
        LogCapture quiet;
        source->Play();
        Frame();
        EXPECT_FALSE(source->IsPlaying());
    }
    EXPECT_EQ(0.0f, Peak(Render(1024)));

    // A position the kit refuses is reported through the common check.
    AudioSource& lost = AddSource(MakeObject("Lost"), MakeClip(1.0f), false, 1.0f);
    lost.GetTransformPtr()->SetPosition(Vector3f(kNaN, 0.0f, 0.0f));
    reports.clear();
    lost.Play();
    Frame();
    const std::vector<std::string> errors = Errors();
    // Both fragments must occur in the same message. The rest of the text is left open.
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [](const std::string& error) {
                                return error.find("set3DAttributes") != std::string::npos &&
                                       error.find("Error executing") != std::string::npos;
                            }));
}

// A restart gives back every kit object the source holds; the next play
// builds them again.
TEST_F(AudioSourcePlayTest, ARestartReleasesTheSourcesKitObjects)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    // Looping keeps the source from ending by itself, so when it no longer plays below, the reload
    // is the cause.
    source.m_Loop = true;
    source.Play();
    Frame();
    // Without this check the null groups after the reload would prove nothing, since they might
    // never have been built.
    ASSERT_NE(nullptr, source.GetDryGroup());
    manager->ReloadFMODSounds();
    EXPECT_EQ(nullptr, source.GetDryGroup());
    EXPECT_EQ(nullptr, source.GetWetGroup());
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(Errors().empty());
    source.Play();
    Frame();
    EXPECT_GT(Peak(Render(1024)), 0.1f);
}

// The parameter says whether a listener is added between enabling the source and the next frame.
class AudioSourceNoListenerTest : public AudioSourceTest, public testing::WithParamInterface<bool>
{
};

// Without a listener at enable time the manager's next frame update plays
// it, whether or not a listener came meanwhile.
TEST_P(AudioSourceNoListenerTest, PlayOnAwakeWaitsForTheNextFrameUpdate)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f), true);
    EXPECT_FALSE(source.IsPlaying());
    // Although it is not playing, the source is already linked in a list, which is how the manager
    // can find it at its next update.
    EXPECT_TRUE(source.m_SourceNode.IsInList());
    if (GetParam())
        AddListener(MakeObject("Ears"));
    Frame();
    EXPECT_TRUE(source.IsPlaying());
    // The first frame issues the delayed play. A second one runs before sound is expected, because
    // a play starts its channel in a manager update.
    Frame();
    EXPECT_GT(Peak(Render(1024)), 0.1f);
}

// Runs the test with no listener at all and with one that comes late; the expectations are the
// same for both.
INSTANTIATE_TEST_SUITE_P(ListenerArrives, AudioSourceNoListenerTest, testing::Bool());

// ---- Settings

class AudioSourceSettingsTest : public AudioSourceTest
{
};

TEST_F(AudioSourceSettingsTest, ResetGivesTheDefaults)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    // These fields are first moved away from their defaults, so the checks cannot pass on values
    // that were simply never touched.
    source.m_Priority = 3;
    source.m_Loop = source.m_Mute = source.m_BypassEffects = true;
    source.m_PlayOnAwake = false;
    source.m_RolloffMode = 2;
    source.Reset();
    EXPECT_EQ(128, source.m_Priority);
    EXPECT_EQ(1.0f, source.m_DopplerLevel);
    EXPECT_EQ(1.0f, source.m_MinDistance);
    EXPECT_EQ(500.0f, source.m_MaxDistance);
    EXPECT_EQ(0.0f, source.m_Pan2D);
    EXPECT_EQ(1.0f, source.m_Pitch);
    EXPECT_EQ(1.0f, source.m_Volume);
    EXPECT_EQ(0, source.m_RolloffMode);
    EXPECT_TRUE(source.m_PlayOnAwake);
    EXPECT_FALSE(source.m_Loop || source.m_Mute || source.m_Spatialize || source.m_SpatializePostEffects ||
                 source.m_BypassEffects || source.m_BypassListenerEffects || source.m_BypassReverbZones ||
                 source.ignoreListenerPause);
    // Key times are fractions of the maximum distance: the rolloff falls from 1 at the source to 0
    // at the far end. The other three curves have a single key and so are constant.
    EXPECT_EQ((KeyList{{0.0f, 1.0f}, {1.0f, 0.0f}}), Keys(source.m_RolloffCustomCurve));
    EXPECT_EQ((KeyList{{0.0f, 0.0f}}), Keys(source.m_PanLevelCustomCurve));
    EXPECT_EQ((KeyList{{0.0f, 0.0f}}), Keys(source.m_SpreadCustomCurve));
    EXPECT_EQ((KeyList{{0.0f, 1.0f}}), Keys(source.m_ReverbZoneMixCustomCurve));
}

TEST_F(AudioSourceSettingsTest, ValidationClampsAndGivesNonFiniteValuesTheirDefaults)
{
    struct Case
    {
        // A pointer to member, so that one loop can store, validate and compare any of the float
        // settings.
        float AudioSource::*field;
        float stored;
        float expected;
        bool warns;
    };
    // Finite values move to the nearest limit without a message. Non-finite ones take the default
    // and warn: an infinite pitch gives 1 and not the limit 3, and a minimum distance of minus
    // infinity gives 1 and not 0.
    const Case cases[] = {
        {&AudioSource::m_Volume, 1.5f, 1.0f, false},
        {&AudioSource::m_Volume, kNaN, 1.0f, true},
        {&AudioSource::m_Pitch, -4.0f, -3.0f, false},
        {&AudioSource::m_Pitch, kInfinity, 1.0f, true},
        {&AudioSource::m_DopplerLevel, 7.0f, 5.0f, false},
        {&AudioSource::m_DopplerLevel, kNaN, 1.0f, true},
        {&AudioSource::m_MinDistance, -2.0f, 0.0f, false},
        {&AudioSource::m_MinDistance, -kInfinity, 1.0f, true},
        {&AudioSource::m_Pan2D, -3.0f, -1.0f, false},
        {&AudioSource::m_Pan2D, kNaN, 0.0f, true},
        {&AudioSource::m_MaxDistance, kInfinity, 500.0f, true},
    };
    AudioSource& source = AddSource(MakeObject("Speaker"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        source.Reset();
        reports.clear();
        source.*c.field = c.stored;
        source.CheckConsistency();
        EXPECT_EQ(c.expected, source.*c.field);
        EXPECT_EQ(c.warns, !reports.empty());
    }

    source.Reset();
    source.m_Priority = 300;
    source.m_MinDistance = 10.0f;
    // The maximum lies below the minimum, so validation raises it from 2 to just above 10 and
    // leaves the minimum alone.
    source.m_MaxDistance = 2.0f;
    source.CheckConsistency();
    EXPECT_EQ(256, source.m_Priority);
    EXPECT_FLOAT_EQ(10.000001f, source.m_MaxDistance);
}

TEST_F(AudioSourceSettingsTest, ValidationRepairsTheCurves)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    source.Reset();
    // One key has a bad time and the other a bad value. Either is enough to drop the key, which
    // leaves the curve empty.
    const KeyframeFloat broken[] = {KeyframeFloat(kNaN, 0.5f), KeyframeFloat(0.5f, kInfinity)};
    source.m_RolloffCustomCurve.m_Curve.assign(broken, broken + 2);
    SetKeys(source.m_PanLevelCustomCurve, {{0.0f, 1.5f}});
    SetKeys(source.m_SpreadCustomCurve, {{0.0f, -0.5f}});
    SetKeys(source.m_ReverbZoneMixCustomCurve, {{0.0f, 1.5f}});
    source.CheckConsistency();
    EXPECT_EQ((KeyList{{0.0f, 1.0f}, {1.0f, 0.0f}}), Keys(source.m_RolloffCustomCurve)) << "emptied, then the default";
    EXPECT_EQ((KeyList{{0.0f, 1.0f}}), Keys(source.m_PanLevelCustomCurve));
    EXPECT_EQ((KeyList{{0.0f, 0.0f}}), Keys(source.m_SpreadCustomCurve));
    // The reverb-zone mix may go up to 1.1, while the pan level stops at 1.
    EXPECT_EQ((KeyList{{0.0f, 1.1f}}), Keys(source.m_ReverbZoneMixCustomCurve));

    // Only a lone key is clamped.
    const KeyframeFloat two[] = {KeyframeFloat(0.0f, 2.0f), KeyframeFloat(1.0f, 3.0f)};
    SetKeys(source.m_RolloffCustomCurve, {{0.0f, 2.0f}});
    // With two keys the values 2 and 3 survive, though a lone 2 in the rolloff curve is cut to 1.
    source.m_SpreadCustomCurve.m_Curve.assign(two, two + 2);
    source.CheckConsistency();
    EXPECT_EQ((KeyList{{0.0f, 1.0f}}), Keys(source.m_RolloffCustomCurve));
    EXPECT_EQ((KeyList{{0.0f, 2.0f}, {1.0f, 3.0f}}), Keys(source.m_SpreadCustomCurve));
}

// The first half sets values beyond the limits and the second half tries NaN and infinity on the
// same source, so the values left by the first half show whether a refused call changed anything.
TEST_F(AudioSourceSettingsTest, ScriptSettersFloorTheDistancesAndRefuseNonFiniteValues)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    AudioSourceScripting::SetMaxDistance(&source, 0.5f);
    EXPECT_EQ(1.0f, source.m_MaxDistance);
    AudioSourceScripting::SetMinDistance(&source, -3.0f);
    EXPECT_EQ(0.0f, source.m_MinDistance);
    AudioSourceScripting::SetVolume(&source, 1.5f);
    EXPECT_EQ(1.0f, source.m_Volume);
    AudioSourceScripting::SetPanStereo(&source, -2.0f);
    EXPECT_EQ(-1.0f, source.m_Pan2D);
    AudioSourceScripting::SetSpatialBlend(&source, 2.0f);
    EXPECT_EQ((KeyList{{0.0f, 1.0f}}), Keys(source.m_PanLevelCustomCurve));

    struct Case
    {
        // The setters share one signature, so the loop can call them through a pointer and build
        // the expected warning from the property name.
        void (*set)(AudioSource*, float);
        const char* name;
    };
    const Case cases[] = {
        {&AudioSourceScripting::SetVolume, "volume"},
        {&AudioSourceScripting::SetPanStereo, "panStereo"},
        {&AudioSourceScripting::SetMinDistance, "minDistance"},
        {&AudioSourceScripting::SetMaxDistance, "maxDistance"},
        {&AudioSourceScripting::SetSpatialBlend, "spatialBlend"},
    };
    for (const Case& c : cases)
        for (float value : {kNaN, kInfinity})
        {
            SCOPED_TRACE(c.name);
            reports.clear();
            c.set(&source, value);
            const std::string kind = std::isnan(value) ? "NaN" : "infinite";
            EXPECT_TRUE(
                Reported(std::string("Attempt to set ") + c.name + " to " + kind + " value from script ignored!",
                         kLogModeWarning));
        }
    // The same values as before the loop: none of the ten refused calls wrote to the source.
    EXPECT_EQ(1.0f, source.m_Volume);
    EXPECT_EQ(-1.0f, source.m_Pan2D);
    EXPECT_EQ(0.0f, source.m_MinDistance);
    EXPECT_EQ(1.0f, source.m_MaxDistance);
    EXPECT_EQ((KeyList{{0.0f, 1.0f}}), Keys(source.m_PanLevelCustomCurve));
}

// ---- Older data

TEST_F(AudioSourceSettingsTest, VersionOneDataRebuildsTheLegacyRolloffAsACustomCurve)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    // The version one data carries no maximum distance, so the 500 set by Reset is what the
    // rebuilt key times are divided by.
    source.Reset();
    StoredSourceVersion1 stored;
    ReadObjectConverted(source, stored);
    EXPECT_EQ(AudioSource::kRolloffCustom, source.m_RolloffMode);
    EXPECT_FALSE(source.m_PlayOnAwake);
    EXPECT_EQ(0.5f, source.m_Volume);
    EXPECT_EQ(1.5f, source.m_Pitch);
    EXPECT_TRUE(source.m_Loop);
    EXPECT_TRUE(source.IsLoadedFromOlderVersion());

    // g(d) = max(0.1, min(0.8, 0.5 / d)) with factor 1, keys at 0, 0.1, 0.2,
    // ... 409.6 and 500 metres, stored as fractions of MaxDistance 500.
    const AnimationCurve& curve = source.m_RolloffCustomCurve;
    // One key at 0, thirteen from 0.1 doubling up to 409.6, and one at 500 make 15. Key 5
    // therefore lies at 0.1 * 16 = 1.6 metres, where the volume is 0.5 / 1.6 = 0.3125.
    ASSERT_EQ(15, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_FLOAT_EQ(0.5f, curve.GetKey(0).value) << "no divisor above 0: factor 1";
    EXPECT_FLOAT_EQ(0.1f / 500.0f, curve.GetKey(1).time);
    EXPECT_FLOAT_EQ(0.8f, curve.GetKey(1).value) << "the maximum volume";
    EXPECT_FLOAT_EQ(1.6f / 500.0f, curve.GetKey(5).time);
    EXPECT_FLOAT_EQ(0.5f / 1.6f, curve.GetKey(5).value);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(14).time);
    EXPECT_FLOAT_EQ(0.1f, curve.GetKey(14).value);
    // The source's attenuation follows the legacy rolloff at its own distances.
    EXPECT_NEAR(0.5f / 1.6f, source.CalculateDistanceAttenuation(1.6f), 1e-5f);
    // 450 lies between the last two keys, at 409.6 and 500. Both hold the minimum volume of 0.1,
    // so the curve is flat there.
    EXPECT_NEAR(0.1f, source.CalculateDistanceAttenuation(450.0f), 1e-5f);
}

TEST_F(AudioSourceSettingsTest, VersionTwoDataRescalesThreeCurvesByTheMaximumDistance)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    StoredSourceVersion2 stored;
    SetKeys(stored.rolloff, {{0.0f, 1.0f}, {50.0f, 0.5f}, {100.0f, 0.0f}});
    SetKeys(stored.panLevel, {{0.0f, 0.0f}, {100.0f, 1.0f}});
    SetKeys(stored.spread, {{20.0f, 0.3f}, {40.0f, 0.6f}});
    SetKeys(stored.reverbZoneMix, {{0.0f, 1.0f}, {50.0f, 0.5f}});
    ReadObjectConverted(source, stored);
    // Times are divided by the stored maximum distance of 100, so 50 becomes 0.5 and 20 becomes
    // 0.2; the values stay as they were. ExpectKeys allows for the rounding of the division.
    ExpectKeys(source.m_RolloffCustomCurve, {{0.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}});
    ExpectKeys(source.m_PanLevelCustomCurve, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    ExpectKeys(source.m_SpreadCustomCurve, {{0.2f, 0.3f}, {0.4f, 0.6f}});
    // The reverb-zone mix is left as stored.
    ExpectKeys(source.m_ReverbZoneMixCustomCurve, {{0.0f, 1.0f}, {50.0f, 0.5f}});
}

// Older sources whose clip is not a legacy 3D clip become 2D.
TEST_F(AudioSourceSettingsTest, OlderDataWithANonLegacyClipPlaysIn2D)
{
    // Both curves start at 1 and differ only through the clip's flag. A legacy 3D clip keeps them,
    // any other clip brings both down to 0.
    for (bool legacy3D : {false, true})
    {
        SCOPED_TRACE(legacy3D);
        AudioClip* clip = MakeClip(0.5f);
        clip->m_Legacy3D = legacy3D;
        AudioSource& source = AddSource(MakeObject("Speaker"));
        StoredSourceVersion2 stored;
        // The fields are the same as for version 2. The keys lie at time 0, so a rescale by
        // distance could not change them.
        stored.version = 3;
        // The reference is given through the clip's instance ID, with pathID left at 0, so the
        // source finds the clip made above.
        stored.clip.fileID = clip->GetInstanceID();
        SetKeys(stored.panLevel, {{0.0f, 1.0f}});
        SetKeys(stored.reverbZoneMix, {{0.0f, 1.0f}});
        ReadObjectConverted(source, stored);
        // The expected values of 0 and 1 lie within the limits for a lone key, so the clamping
        // done here cannot be what sets them apart.
        source.CheckConsistency();
        const float expected = legacy3D ? 1.0f : 0.0f;
        EXPECT_EQ((KeyList{{0.0f, expected}}), Keys(source.m_PanLevelCustomCurve));
        EXPECT_EQ((KeyList{{0.0f, expected}}), Keys(source.m_ReverbZoneMixCustomCurve));
    }
}
} // namespace
