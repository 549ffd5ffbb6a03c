#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/ScriptCallbackBuffers.h"
#include "tests/Runtime/Audio/AudioScriptingTestSupport.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
using AudioScriptingTests::GetStandIns;

// A started audio manager beside a managed runtime whose engine assembly
// carries stand-ins of the managed audio classes.
class AudioScriptCallbackTest : public AudioSourceTest
{
public:
    static void SetUpTestSuite()
    {
        AudioSourceTest::SetUpTestSuite();
        AudioScriptingTests::EnsureAudioScriptingStarted();
    }

protected:
    void SetUp() override
    {
        GetStandIns().Reset();
        assembly = std::make_unique<AudioScriptingTests::ScopedEngineAssembly>();
        AudioSourceTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: audio goes down while the assembly still exists, so a callback
        // during shutdown does not meet a managed side that is already gone.
        AudioSourceTest::TearDown();
        GetStandIns().Reset();
        assembly.reset();
    }

    AudioClip* ScriptClip(int frames, bool stream, int channels = 1)
    {
        AudioClip* clip = NewTestObject<AudioClip>();
        clip->Reset();
        clips.push_back(clip);
        AudioScriptingTests::AttachStandIns(*clip);
        EXPECT_TRUE(clip->CreateUserSound("Generated", frames, channels, 48000, stream));
        return clip;
    }

    static FMOD_SOUND* KitSound(const AudioClip& clip)
    {
        SoundHandle::Instance* instance = clip.m_Sound.GetInstance();
        return instance != nullptr ? reinterpret_cast<FMOD_SOUND*>(instance->m_Sound) : nullptr;
    }

    float PlayedPeak(AudioClip* clip)
    {
        AudioSource& source = AddSource(MakeObject("Speaker"), clip);
        // Looping keeps a short clip sounding through both renders. The first 1024 frames are
        // discarded and the peak is taken from the next 1024, once playback is under way. The
        // source is stopped afterwards so that a second call in the same test measures its own
        // clip alone.
        source.m_Loop = true;
        source.Play();
        Frame();
        Render(1024);
        const float peak = Peak(Render(1024));
        source.Stop(true);
        return peak;
    }

    std::unique_ptr<AudioScriptingTests::ScopedEngineAssembly> assembly;
};

TEST_F(AudioScriptCallbackTest, ASampleIsFilledByTheManagedReaderWhenItIsMade)
{
    // Set before the clip is made, since the reader runs during creation and a later value would
    // come too late.
    GetStandIns().fill = 0.5f;
    AudioClip* clip = ScriptClip(4800, false);
    ASSERT_TRUE(clip->m_Sound.IsValid()) << ::testing::PrintToString(Errors());
    // 8192-byte blocks of mono floats: 2048 + 2048 + 704 frames.
    EXPECT_EQ(3, GetStandIns().readerCalls.load());
    EXPECT_EQ(704, GetStandIns().lastReaderLength.load());
    EXPECT_EQ(4800u, clip->GetSampleCount());
    EXPECT_FLOAT_EQ(0.1f, clip->GetLength());
    EXPECT_EQ(48000, clip->GetFrequency());
    ASSERT_NE(nullptr, clip->GetLegacyData());
    EXPECT_EQ(1, clip->GetLegacyData()->generated);

    // What the script wrote plays like the same constant read from a file.
    const float expected = PlayedPeak(MakeClip(1.0f, 0.5f));
    // Without this check two silent clips would count as equal.
    EXPECT_GT(expected, 0.0f);
    // The file holds 16-bit samples.
    EXPECT_NEAR(expected, PlayedPeak(clip), 1e-4f);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(AudioScriptCallbackTest, AScriptClipIsAUserSoundLoopingIn3D)
{
    struct Case
    {
        bool stream;
        FMOD_MODE mode;
    };
    // The whole mode word is compared, so an extra flag fails as much as a missing one. The two
    // values differ in two bits: the sample has 0x100 where the stream has 0x80.
    for (const Case c : {Case{false, 0x552}, Case{true, 0x4D2}})
    {
        AudioClip* clip = ScriptClip(2048, c.stream);
        SoundHandle::Instance* instance = clip->m_Sound.GetInstance();
        ASSERT_TRUE(instance != nullptr && instance->m_Sound != nullptr);
        FMOD_MODE mode = 0;
        instance->m_Sound->getMode(&mode);
        EXPECT_EQ(c.mode, mode) << c.stream;
    }
}

TEST_F(AudioScriptCallbackTest, AReaderThatRaisesIsLoggedAgainstTheClipAndItsSamplesAreNotUsed)
{
    GetStandIns().readerRaises = true;
    AudioClip* clip = ScriptClip(4800, false);
    ASSERT_TRUE(clip->m_Sound.IsValid());
    EXPECT_EQ(3, GetStandIns().readerCalls.load());
    int logged = 0;
    for (const Report& report : reports)
        if ((report.mode & kLogModeException) != 0)
        {
            ++logged;
            EXPECT_EQ(clip->GetInstanceID(), report.instanceID);
        }
    // One report for each of the three blocks: an exception in one block does not stop the kit
    // from asking for the next, and creation still succeeds.
    EXPECT_EQ(3, logged);
    EXPECT_EQ(0.0f, PlayedPeak(clip));
}

// The kit asks for bytes: a count that is not a whole number of floats
// gets only the floats the array holds.
TEST_F(AudioScriptCallbackTest, TheReaderCopiesAtMostTheArraysBytes)
{
    AudioClip* clip = ScriptClip(4800, false);
    FMOD_SOUND* sound = KitSound(*clip);
    ASSERT_NE(nullptr, sound);
    // Changed after the clip was filled, so 2.0 can come only from the direct calls below. It lies
    // above full scale and has to arrive unclipped.
    GetStandIns().fill = 2.0f;
    struct Case
    {
        unsigned int datalen;
        size_t copied;
    };
    // 10 bytes hold two whole floats, so 8 bytes are written and the other two keep their marker.
    // 3 bytes hold none: the recorded length drops from 4 to 0, which shows that the reader is
    // still called, with an empty array.
    for (const Case c : {Case{10, 8}, Case{16, 16}, Case{3, 0}})
    {
        SCOPED_TRACE(c.datalen);
        uint8_t data[32];
        std::memset(data, 0xCD, sizeof(data));
        EXPECT_EQ(FMOD_OK, AudioClip::ScriptPCMReadCallback(sound, data, c.datalen));
        EXPECT_EQ(static_cast<int>(c.datalen / 4), GetStandIns().lastReaderLength.load());
        for (size_t i = 0; i < sizeof(data); ++i)
        {
            if (i < c.copied)
            {
                float value = 0.0f;
                // Finds the float that byte i belongs to: byte 6 gives offset 4. Copying avoids
                // reading a float through a byte buffer that may not be aligned for it.
                std::memcpy(&value, data + (i / 4) * 4, sizeof(float));
                EXPECT_EQ(2.0f, value) << i;
            }
            else
                EXPECT_EQ(0xCD, data[i]) << i;
        }
    }
}

TEST_F(AudioScriptCallbackTest, CallbacksOfSoundsWithoutAScriptClip)
{
    // A clip from a file has no legacy data: the script is never called.
    AudioClip* plain = MakeClip(0.5f);
    ASSERT_TRUE(plain->LoadAudioData());
    FMOD_SOUND* sound = KitSound(*plain);
    ASSERT_NE(nullptr, sound);
    uint8_t data[16] = {};
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::ScriptPCMReadCallback(sound, data, sizeof(data)));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::ScriptPCMSetPositionCallback(sound, 0, 10, FMOD_TIMEUNIT_PCM));
    // The messages contain the full signatures, so renaming a callback or changing its parameters
    // changes the expected text.
    const std::vector<std::string> expected = {
        "Trying to call static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int) on "
        "non-legacy AudioClip!",
        "Trying to call static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, "
        "FMOD_TIMEUNIT) on non-legacy AudioClip!"};
    EXPECT_EQ(expected, Errors());
    for (const Report& report : reports)
        EXPECT_EQ(plain->GetInstanceID(), report.instanceID);
    EXPECT_EQ(0, GetStandIns().readerCalls.load());
    EXPECT_EQ(0, GetStandIns().setPositionCalls.load());

    // No clip behind the sound at all.
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioClip::ScriptPCMReadCallback(nullptr, data, sizeof(data)));
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioClip::ScriptPCMSetPositionCallback(nullptr, 0, 0, FMOD_TIMEUNIT_PCM));
}

TEST_F(AudioScriptCallbackTest, MovingAStreamTellsTheManagedClip)
{
    AudioClip* clip = ScriptClip(48000, true);
    ASSERT_TRUE(clip->m_Sound.IsValid()) << ::testing::PrintToString(Errors());
    EXPECT_EQ(48000u, clip->GetSampleCount());
    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    source.Play();
    Frame();
    FMOD::Channel* channel = source.GetMainChannel()->GetFMODChannel();
    ASSERT_NE(nullptr, channel);
    // Playback has to start first, because the position is set on the channel. The managed clip
    // hears of it within this call, in sample frames: 12000 is a quarter of the way into the clip.
    EXPECT_EQ(FMOD_OK, channel->setPosition(12000, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(12000, GetStandIns().lastPosition.load());
    EXPECT_GT(Peak(Render(1024)), 0.0f);
    EXPECT_GT(GetStandIns().readerCalls.load(), 0);
    source.Stop(true);
}

TEST_F(AudioScriptCallbackTest, ClipsTheKitCannotTakeAreRefused)
{
    struct Case
    {
        int frames, channels, frequency;
    };
    // The first three cases have a zero count or rate. The last overflows: 2^30 frames of 2
    // channels are 2^31 samples, too many for a signed 32-bit int, and 2^33 bytes as floats.
    for (const Case c : {Case{0, 1, 48000}, Case{100, 0, 48000}, Case{100, 1, 0}, Case{0x40000000, 2, 48000}})
    {
        reports.clear();
        AudioClip* clip = NewTestObject<AudioClip>();
        clip->Reset();
        clips.push_back(clip);
        EXPECT_FALSE(clip->CreateUserSound("Bad", c.frames, c.channels, c.frequency, false));
        EXPECT_EQ(nullptr, clip->GetLegacyData());
        EXPECT_EQ(1u, Errors().size());
    }
    EXPECT_EQ(0, GetStandIns().readerCalls.load());
}

// The managed handler hears of every change, with whether the device
// changed, and restarting from inside it stops at the third nesting.
TEST_F(AudioScriptCallbackTest, TheManagedHandlerHearsOfConfigurationChanges)
{
    manager->ReloadFMODSounds();
    EXPECT_EQ(std::vector<bool>{false}, GetStandIns().configurationChanges);

    // The device list changed and the same device came back.
    EXPECT_EQ(FMOD_OK, AudioManager::SystemCallback(manager->GetFMODSystem(),
                                                    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr));
    EXPECT_EQ(1u, GetStandIns().configurationChanges.size()) << "delivered by the next update";
    manager->Update();
    EXPECT_EQ((std::vector<bool>{false, true}), GetStandIns().configurationChanges);

    // A handler that raises is logged; the engine goes on.
    GetStandIns().settingsRaise = true;
    manager->ReloadFMODSounds();
    GetStandIns().settingsRaise = false;
    EXPECT_EQ(3u, GetStandIns().configurationChanges.size());
    bool logged = false;
    for (const Report& report : reports)
        logged |= (report.mode & kLogModeException) != 0;
    EXPECT_TRUE(logged);
    EXPECT_NE(nullptr, manager->GetSoundManager());

    reports.clear();
    GetStandIns().configurationChanges.clear();
    AudioManager* restarting = manager;
    // The handler restarts the manager, which calls the handler again. The first and second calls
    // are recorded; the third is refused with a single error, which ends the recursion and leaves
    // two entries in the list.
    GetStandIns().onConfigurationChanged = [restarting] { restarting->ReloadFMODSounds(); };
    manager->ReloadFMODSounds();
    GetStandIns().onConfigurationChanged = nullptr;
    EXPECT_EQ((std::vector<bool>{false, false}), GetStandIns().configurationChanges);
    EXPECT_EQ((std::vector<std::string>{
                  "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                  "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                  "AudioSettings.SetConfiguration in response to device changes."}),
              Errors());
}

// The manager's configuration callback makes the buffers when none exist
// and re-sizes them for the kit as it was restarted.
TEST_F(AudioScriptCallbackTest, ARestartMakesOrResizesTheCallbackBuffers)
{
    EXPECT_EQ(nullptr, manager->GetScriptCallbackBuffersIfMade());
    manager->ReloadFMODSounds();
    ScriptCallbackBuffers* buffers = manager->GetScriptCallbackBuffersIfMade();
    ASSERT_NE(nullptr, buffers);
    int outputs = 0, maxInputs = 0;
    manager->GetFMODSystem()->getSoftwareFormat(NULL, NULL, &outputs, &maxInputs, NULL, NULL);
    EXPECT_EQ(4096, buffers->GetClipBufferLength());
    // The filter buffer holds one mixing block for the larger of the two channel counts: 256
    // frames with 2 outputs and 6 inputs would need 1536.
    EXPECT_EQ(manager->GetDSPBufferSize() * std::max(outputs, maxInputs), buffers->GetFilterBufferLength());

    manager->m_DSPBufferSize = 256;
    manager->AfterLoad(0);
    // The object is resized in place, so a pointer to it outlives the restart. The clip buffer
    // does not depend on the block size and stays at 4096.
    EXPECT_EQ(buffers, manager->GetScriptCallbackBuffersIfMade());
    EXPECT_EQ(256 * std::max(outputs, maxInputs), buffers->GetFilterBufferLength());
    EXPECT_EQ(4096, buffers->GetClipBufferLength());
}

// The kit's own threads: the no-sound output mixes on its mixer thread and
// reads streams on its stream thread, which the reader runs on.
class AudioScriptCallbackThreadTest : public AudioScriptCallbackTest
{
protected:
    // Set in the constructor because the test framework runs SetUp, which starts the audio side,
    // after it.
    AudioScriptCallbackThreadTest() { onKitThreads = true; }

    // A looping stereo stream of a script clip, played until the kit's
    // thread has read it that many times (or the time-out passed).
    AudioSource& PlayStreamReadOffTheMainThread(AudioClip*& clip, int reads)
    {
        // 480000 frames at 48000 Hz are 10 s, and the source loops, so the stream does not run dry
        // while the test waits.
        clip = ScriptClip(480000, true, 2);
        EXPECT_TRUE(clip->m_Sound.IsValid());
        AudioSource& source = AddSource(MakeObject("Speaker"), clip);
        source.m_Loop = true;
        source.Play();
        Frame();
        // A time-out ends the wait without failing, so callers have to check the number of reads
        // themselves.
        while (GetStandIns().readerCallsOffMainThread.load() < reads && std::chrono::steady_clock::now() < deadline)
        {
            Frame();
            std::this_thread::yield();
        }
        return source;
    }

    // Fixed when the fixture is constructed, so set-up and the waits in one test share the same 20
    // seconds.
    const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

TEST_F(AudioScriptCallbackThreadTest, AStreamIsReadOnTheKitsThreadAttachedToTheRuntime)
{
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    AudioClip* clip = nullptr;
    AudioSource& source = PlayStreamReadOffTheMainThread(clip, 4);
    EXPECT_GE(GetStandIns().readerCallsOffMainThread.load(), 4);
    source.Stop(true);
}

// A clip destroyed while the kit's thread reads its stream: a read that has
// found the clip ends first, no later read reaches it, and the stream stops.
TEST_F(AudioScriptCallbackThreadTest, AClipDestroyedWhileItsStreamIsReadIsReadNoMore)
{
    AudioClip* clip = nullptr;
    AudioSource& source = PlayStreamReadOffTheMainThread(clip, 2);
    ASSERT_GE(GetStandIns().readerCallsOffMainThread.load(), 2);

    // Taken off the list first, so that the fixture does not keep a pointer to a destroyed clip.
    clips.erase(std::find(clips.begin(), clips.end(), clip));
    DestroySingleObject(clip);
    // Taken after the destruction has returned, when a read in progress must have ended, so this
    // count is final. The loop then gives the kit's thread time to make a late call, which the
    // last comparison would reveal.
    const int callsWhenDestroyed = GetStandIns().readerCalls.load();
    while (source.IsPlaying() && std::chrono::steady_clock::now() < deadline)
    {
        Frame();
        std::this_thread::yield();
    }
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(callsWhenDestroyed, GetStandIns().readerCalls.load());
}
} // namespace
