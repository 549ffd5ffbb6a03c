/*
 * Checks how a clip turns its stored fields into a playable sound: their serialized layout, the
 * FMOD mode they lead to, loading and unloading on the main or a loading thread, and resources
 * that cannot be read. Most tests point a clip at a WAV inside a resource file and then look at
 * its sound handle, load state and reports. Audio does not run until a test calls Start, so tests
 * of pure field arithmetic leave it off. The fixture destroys its clips before the manager goes,
 * and a test that frees one itself must take it off the list.
 */
#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "tests/Runtime/Audio/AudioManagerTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
class AudioClipTest : public AudioManagerTest
{
protected:
    void TearDown() override
    {
        for (AudioClip* clip : made)
            DestroySingleObject(clip);
        made.clear();
        AudioManagerTest::TearDown();
    }
    // Reset runs before a test touches the fields, so each test sets only those it depends on.
    AudioClip* NewClip()
    {
        AudioClip* clip = NewTestObject<AudioClip>();
        clip->Reset();
        made.push_back(clip);
        return clip;
    }
    // A clip of one second of 48 kHz mono held in a resource file at an offset.
    AudioClip* ClipInFile(float seconds = 1.0f)
    {
        // The 100 filler bytes put the WAV at a nonzero offset. Code that ignored m_Offset would
        // find 0xEE bytes where the header should be.
        std::vector<uint8_t> bytes(100, 0xEE);
        std::vector<uint8_t> wav = MakeWav(std::vector<float>(static_cast<size_t>(48000 * seconds), 0.25f));
        bytes.insert(bytes.end(), wav.begin(), wav.end());
        // Every call writes the same file name, so clips made in one test share the file. With the
        // default length its contents are the same each time.
        const std::string path = WriteFile("sharedassets0.resource", bytes);
        AudioClip* clip = NewClip();
        clip->m_Resource.m_Source = path.c_str();
        clip->m_Resource.m_Offset = 100;
        clip->m_Resource.m_Size = wav.size();
        // These fields are set by hand to match the WAV, and nothing keeps them in step with it.
        // Tests rely on this when they change m_Length to tell the stored value from the length of
        // the sound itself.
        clip->m_Frequency = 48000;
        clip->m_Channels = 1;
        clip->m_Length = seconds;
        clip->m_BitsPerSample = 16;
        return clip;
    }

    std::vector<AudioClip*> made;
};

TEST_F(AudioClipTest, TransferOrderAndTypes)
{
    AudioClip* clip = NewClip();
    // The whole description is compared, so a field that is renamed, moved, retyped or aligned
    // differently fails here. Alignment is part of the layout: the two bools after m_Length share
    // one aligned group, as do the three after m_SubsoundIndex.
    const std::vector<std::string> expected = {
        "Base: AudioClip",
        "  m_Name: string",
        "    Array: Array (aligned)",
        "      size: int",
        "      data: char",
        "  m_LoadType: int",
        "  m_Channels: int",
        "  m_Frequency: int",
        "  m_BitsPerSample: int",
        "  m_Length: float",
        "  m_IsTrackerFormat: bool",
        "  m_Ambisonic: bool (aligned)",
        "  m_SubsoundIndex: int",
        "  m_PreloadAudioData: bool",
        "  m_LoadInBackground: bool",
        "  m_Legacy3D: bool (aligned)",
        "  m_Resource: StreamedResource",
        "    m_Source: string",
        "      Array: Array (aligned)",
        "        size: int",
        "        data: char",
        "    m_Offset: UInt64",
        "    m_Size: UInt64",
        "  m_CompressionFormat: int (aligned)",
    };
    EXPECT_EQ(expected, DescribeTypeTree(*clip));

    clip->SetName("Step");
    clip->m_LoadType = 2;
    clip->m_Channels = 2;
    clip->m_Frequency = 44100;
    clip->m_Length = 1.5f;
    clip->m_IsTrackerFormat = true;
    clip->m_SubsoundIndex = 3;
    clip->m_PreloadAudioData = false;
    clip->m_Resource.m_Source = "sharedassets0.resource";
    clip->m_Resource.m_Offset = 4096;
    clip->m_Resource.m_Size = 777;
    clip->m_CompressionFormat = 1;
    // The values are read into a separate clip that never had them assigned, so a match must come
    // from the written bytes.
    AudioClip* copy = NewClip();
    dynamic_array<uint8_t> bytes = WriteObjectFields(*clip);
    ReadObjectFields<BinaryStreamReader>(*copy, bytes);
    EXPECT_STREQ("Step", copy->GetName());
    EXPECT_EQ(2, copy->m_LoadType);
    EXPECT_EQ(2, copy->m_Channels);
    EXPECT_EQ(44100, copy->m_Frequency);
    EXPECT_EQ(1.5f, copy->m_Length);
    EXPECT_TRUE(copy->m_IsTrackerFormat);
    EXPECT_EQ(3, copy->m_SubsoundIndex);
    EXPECT_FALSE(copy->m_PreloadAudioData);
    EXPECT_TRUE(copy->m_Resource == clip->m_Resource);
    EXPECT_EQ(1, copy->m_CompressionFormat);
}

struct ModeCase
{
    int compression;
    int channels;
    int loadType;
    float length;
    bool tracker;
    bool background;
    FMOD_MODE mode;
    uint32_t handleFlags;
};

// Uses the clip fixture without starting audio, because the mode and the handle flags are worked
// out from the clip's fields alone.
class AudioClipModeTest : public AudioClipTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(AudioClipModeTest, ModeAndHandleFlags)
{
    const ModeCase& c = GetParam();
    AudioClip* clip = NewClip();
    clip->m_CompressionFormat = c.compression;
    clip->m_Channels = c.channels;
    clip->m_LoadType = c.loadType;
    clip->m_Length = c.length;
    clip->m_IsTrackerFormat = c.tracker;
    clip->m_LoadInBackground = c.background;
    const FMOD_MODE mode = clip->CalculateFMODMode();
    EXPECT_EQ(c.mode, mode) << std::hex << mode;
    // The handle flags are derived from the mode just calculated, so the two calls belong together
    // in this order.
    EXPECT_EQ(c.handleFlags, clip->GetHandleFlags(mode));
    // The equality works both ways: the error must appear when a tracker clip asks for background
    // loading, and must be absent for every other row.
    EXPECT_EQ(c.tracker && c.background,
              Reported("At present background loading of tracked music files is not supported and will therefore "
                       "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                       "when the scene is initialized.",
                       kLogModeError));
}

// In a row the fields come first, then the expected mode and handle flags. For uncompressed
// stereo, load types 0, 1 and 2 add 0x100, 0x200 and 0x80. A stereo stream of 0.3 seconds gets
// 0x200 instead, while one of 0.5 seconds keeps 0x80, so the limit lies above 0.3 and no higher
// than 0.5. The six-channel compressed row at 0.3 seconds still streams. A tracker clip with
// background loading lacks the 0x10000 that the other background row has.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioClipModeTest,
    ::testing::Values(
        // Hardware-decoded formats and the rest.
        ModeCase{4, 2, 0, 1.0f, false, false, 0x32 | 0x100, 0}, ModeCase{5, 2, 0, 1.0f, false, false, 0x32 | 0x100, 0},
        ModeCase{8, 2, 0, 1.0f, false, false, 0x32 | 0x100, 0}, ModeCase{6, 2, 0, 1.0f, false, false, 0x52 | 0x100, 0},
        ModeCase{0, 2, 1, 1.0f, false, false, 0x52 | 0x200, 0}, ModeCase{0, 2, 2, 1.0f, false, false, 0x52 | 0x80, 2},
        // A short stereo stream stays in memory compressed.
        ModeCase{0, 2, 2, 0.3f, false, false, 0x52 | 0x200, 0}, ModeCase{0, 2, 2, 0.5f, false, false, 0x52 | 0x80, 2},
        // Many channels compressed in memory stream, unless not compressed.
        ModeCase{1, 6, 1, 1.0f, false, false, 0x52 | 0x80, 2}, ModeCase{0, 6, 1, 1.0f, false, false, 0x52 | 0x200, 0},
        ModeCase{1, 6, 2, 0.3f, false, false, 0x52 | 0x80, 2},
        // Background loading, trackers.
        ModeCase{0, 2, 0, 1.0f, false, true, 0x52 | 0x100 | 0x10000, 0},
        ModeCase{0, 2, 0, 1.0f, true, true, 0x52 | 0x100 | 0x4000, 0},
        ModeCase{0, 2, 1, 1.0f, true, false, 0x52 | 0x200 | 0x4000, 2},
        // Load types outside 0-2 load as samples.
        ModeCase{0, 2, 7, 1.0f, false, false, 0x52 | 0x100, 0},
        ModeCase{0, 2, -1, 1.0f, false, false, 0x52 | 0x100, 0}));

TEST(AudioClipFormats, ExtensionTypesAndSupport)
{
    struct Case
    {
        const char* path;
        FMOD_SOUND_TYPE type;
        bool supported;
    };
    // Recognising a type and supporting it are separate answers: mp2 and mp3 map to MPEG yet are
    // not supported. The extension is matched without regard to case and must belong to the last
    // path component, so the dot in "folder.wav/file" does not count.
    const Case cases[] = {
        {"http://host/a.ogg", FMOD_SOUND_TYPE_OGGVORBIS, true},
        {"song.MP3", FMOD_SOUND_TYPE_MPEG, false},
        {"song.mp2", FMOD_SOUND_TYPE_MPEG, false},
        {"step.wav", FMOD_SOUND_TYPE_WAV, true},
        {"step.WaV", FMOD_SOUND_TYPE_WAV, true},
        {"tune.s3m", FMOD_SOUND_TYPE_S3M, true},
        {"tune.it", FMOD_SOUND_TYPE_IT, true},
        {"tune.xm", FMOD_SOUND_TYPE_XM, true},
        {"tune.mod", FMOD_SOUND_TYPE_MOD, true},
        {"tune.flac", FMOD_SOUND_TYPE_UNKNOWN, false},
        {"noextension", FMOD_SOUND_TYPE_UNKNOWN, false},
        {"folder.wav/file", FMOD_SOUND_TYPE_UNKNOWN, false},
        {"", FMOD_SOUND_TYPE_UNKNOWN, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, GetSoundTypeFromExtension(c.path)) << c.path;
        EXPECT_EQ(c.supported, AudioClip::IsFormatSupported(c.path)) << c.path;
    }
    EXPECT_EQ(FMOD_SOUND_TYPE_UNKNOWN, GetSoundTypeFromExtension(nullptr));
}

TEST_F(AudioClipTest, LengthFrequencyAndSampleCount)
{
    struct Case
    {
        float length;
        int frequency;
        unsigned int samples;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The count is length times frequency, for example 1.5 * 44100 = 66150. Negative products and
    // NaN give 0. Infinity, or 1.0e9 * 96000, which does not fit in 32 bits, gives the largest
    // unsigned value instead of wrapping.
    const Case cases[] = {
        {1.5f, 44100, 66150},        {0.0f, 48000, 0}, {-2.0f, 48000, 0},
        {2.0f, -48000, 0},           {nan, 48000, 0},  {std::numeric_limits<float>::infinity(), 48000, 0xFFFFFFFFu},
        {1.0e9f, 96000, 0xFFFFFFFFu}};
    AudioClip* clip = NewClip();
    for (const Case& c : cases)
    {
        clip->m_Length = c.length;
        clip->m_Frequency = c.frequency;
        EXPECT_EQ(c.samples, clip->GetSampleCount()) << c.length << " " << c.frequency;
        // The frequency comes back as stored, even when negative. Only the sample count is
        // clamped.
        EXPECT_EQ(c.frequency, clip->GetFrequency());
    }
}

TEST_F(AudioClipTest, WithoutAudioEveryAnswerIsNeutral)
{
    AudioClip* clip = ClipInFile();
    // Differs from the one second in the file, so the length returned below can only be the stored
    // field.
    clip->m_Length = 3.0f;
    // Started audio but no system: the manager is not running.
    EXPECT_TRUE(clip->LoadAudioData());
    // Loading and unloading answer true even though no sound exists. A caller that needs to know
    // whether there is a sound has to look at LoadSound, the handle or the load state.
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_FALSE(clip->LoadSound());
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_EQ(SoundHandle::kNone, clip->GetLoadState());
    EXPECT_EQ(3.0f, clip->GetLength());
    clip->AfterLoad(0);
    EXPECT_FALSE(clip->m_Sound.IsValid());
}

TEST_F(AudioClipTest, LoadAndUnloadAudioData)
{
    Start();
    AudioClip* clip = ClipInFile();
    EXPECT_TRUE(clip->LoadAudioData());
    ASSERT_TRUE(clip->m_Sound.IsValid()) << ::testing::PrintToString(Errors());
    EXPECT_EQ(SoundHandle::kLoaded, clip->GetLoadState());
    // One second at 48000 Hz, read from the opened sound and not from the clip's fields.
    EXPECT_EQ(48000u, clip->m_Sound->GetLengthPCM());
    // The kit's length does not replace the stored one.
    clip->m_Length = 7.0f;
    EXPECT_EQ(7.0f, clip->GetLength());
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_FALSE(clip->m_Sound.IsValid());
    EXPECT_EQ(SoundHandle::kNone, clip->GetLoadState());
    EXPECT_TRUE(Errors().empty());
}

// A sound still opening in the background is unloaded anyway, with a warning.
TEST_F(AudioClipTest, UnloadingASoundThatIsStillLoadingWarns)
{
    Start();
    const std::string warning =
        "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts "
        "may be doing too many dynamic load/unload operations which will negatively affect performance.";
    AudioClip* clip = ClipInFile();
    clip->m_LoadInBackground = true;
    ASSERT_TRUE(clip->LoadAudioData());
    // The warning depends on the sound still being in this state, so the test stops here if
    // loading has already moved on. No Update runs between the load and the unload.
    ASSERT_EQ(SoundHandle::kLoadingContainer, clip->GetLoadState());
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_FALSE(clip->m_Sound.IsValid());
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(warning, reports[0].message);
    EXPECT_NE(0, reports[0].mode & kLogModeWarning);
    // The report carries the clip's instance ID, which ties the message to the object that caused
    // it.
    EXPECT_EQ(clip->GetInstanceID(), reports[0].instanceID);

    // A loaded one goes quietly.
    reports.clear();
    // Without background loading the sound is already loaded when LoadAudioData returns, so
    // unloading it has nothing to warn about.
    AudioClip* loaded = ClipInFile();
    ASSERT_TRUE(loaded->LoadAudioData());
    ASSERT_EQ(SoundHandle::kLoaded, loaded->GetLoadState());
    EXPECT_TRUE(loaded->UnloadAudioData());
    EXPECT_TRUE(reports.empty());
}

TEST_F(AudioClipTest, AfterLoadOpensPreloadedClipsOnly)
{
    Start();
    struct Case
    {
        bool preload;
        int loadType;
        bool opened;
    };
    // Load type 2 stays closed even with preloading on, since a streaming clip is opened at its
    // first use. Without preloading, load type 0 stays closed as well.
    const Case cases[] = {{true, 0, true}, {true, 1, true}, {true, 2, false}, {false, 0, false}};
    for (const Case& c : cases)
    {
        AudioClip* clip = ClipInFile();
        clip->m_PreloadAudioData = c.preload;
        clip->m_LoadType = c.loadType;
        clip->AfterLoad(0);
        EXPECT_EQ(c.opened, clip->m_Sound.IsValid()) << c.preload << c.loadType;
    }
}

TEST_F(AudioClipTest, PreloadedClipOpenedOnTheLoadingThread)
{
    Start();
    AudioClip* clip = ClipInFile();
    // The loading thread keeps its result apart from m_Sound. The clip's own handle stays empty
    // until AfterLoad, called here on the main thread, takes the sound over. Joining first makes
    // the checks below free of races.
    std::thread loader([clip] { clip->AfterLoadThreaded(); });
    loader.join();
    ASSERT_TRUE(clip->HasThreadedSound());
    EXPECT_FALSE(clip->m_Sound.IsValid());
    clip->AfterLoad(2);
    EXPECT_FALSE(clip->HasThreadedSound());
    ASSERT_TRUE(clip->m_Sound.IsValid());
    manager->GetSoundManager()->Update();
    EXPECT_EQ(SoundHandle::kLoaded, clip->GetLoadState());
    EXPECT_EQ(48000u, clip->m_Sound->GetLengthPCM());

    // A streaming clip waits for its first use.
    AudioClip* stream = ClipInFile();
    stream->m_LoadType = 2;
    std::thread streamLoader([stream] { stream->AfterLoadThreaded(); });
    streamLoader.join();
    EXPECT_FALSE(stream->HasThreadedSound());
}

// Destroyed as the batch deletion does it: taken out of the object model on
// the main thread, freed on another thread.
TEST_F(AudioClipTest, ASoundOpenedOnTheLoadingThreadIsDisposedOnTheMainThreadWhenItsClipIsDestroyed)
{
    Start();
    AudioClip* clip = ClipInFile();
    std::thread loader([clip] { clip->AfterLoadThreaded(); });
    loader.join();
    ASSERT_TRUE(clip->HasThreadedSound());
    // The test frees this clip itself, so TearDown must not see it again.
    made.erase(std::find(made.begin(), made.end(), clip));
    reports.clear();
    // The order matters: the clip leaves the object model on the main thread first, and only then
    // may another thread free its memory. The sound it opened is not released on that thread but
    // left to the sound manager.
    Object::PrepareDestroy(clip);
    std::thread deleter([clip] { DeleteObjectMemory(clip); });
    deleter.join();
    EXPECT_TRUE(reports.empty()) << reports.front().message;
    SoundManager* sounds = manager->GetSoundManager();
    ASSERT_NE(nullptr, sounds);
    // Counts the sounds in all three of the manager's lists, so one that merely moves from loading
    // to disposed still counts as held.
    auto held = [sounds]
    { return sounds->m_LoadingSounds.size() + sounds->m_LoadedSounds.size() + sounds->m_DisposedSounds.size(); };
    // Disposal may take several updates. The bound of 100 turns a sound that is never released
    // into a failure instead of an endless loop.
    for (int update = 0; update < 100 && held() != 0; ++update)
        sounds->Update();
    EXPECT_EQ(0u, held()) << "released with the clip";
}

TEST_F(AudioClipTest, ChannelWithAStartTimeIsDelayedToThatClock)
{
    Start();
    AudioClip* clip = ClipInFile();
    // The 64-bit clock value is split into two 32-bit halves for FMOD: 3 in the high word and 500
    // in the low word.
    const uint64_t start = (uint64_t(3) << 32) | 500;
    SoundChannel channel = clip->CreateChannel(true, start);
    ASSERT_TRUE(channel.IsValid());
    ASSERT_TRUE(clip->m_Sound.IsValid());
    unsigned int hi = 0, lo = 0;
    EXPECT_EQ(FMOD_OK, channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(3u, hi);
    EXPECT_EQ(500u, lo);
    // A start time of 0 means no delay. The variables still hold 3 and 500 from the first channel,
    // so the zeros expected below must come from this query.
    SoundChannel undelayed = clip->CreateChannel(true, 0);
    ASSERT_TRUE(undelayed.IsValid());
    EXPECT_EQ(FMOD_OK, undelayed->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(0u, hi);
    EXPECT_EQ(0u, lo);
}

// The format with an encoder delay loops from past the delay to the end of
// the clip's length; a corrupt length gives a defined end, never a wrapped
// or undefined one.
TEST_F(AudioClipTest, EncoderDelayLoopPointsFollowTheLength)
{
    Start();
    struct Case
    {
        float length;
        unsigned int loopStart, loopEnd;
    };
    // The loop starts at 2112 and ends at 2112 plus the clip's sample count. A length of 0.5 gives
    // 24000 samples and an end of 26112. NaN and -1 count as 0 samples, so the end equals the
    // start. A length of 1.0e9 puts the end far outside the 48000 samples of the sound, and the
    // loop stays at 0 to 47999.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A length beyond the sound leaves the kit's whole-sound loop.
    for (const Case c :
         {Case{0.5f, 2112u, 26112u}, Case{nan, 2112u, 2112u}, Case{-1.0f, 2112u, 2112u}, Case{1.0e9f, 0u, 47999u}})
    {
        SCOPED_TRACE(c.length);
        AudioClip* clip = ClipInFile();
        clip->m_CompressionFormat = 7;
        clip->m_Length = c.length;
        ASSERT_TRUE(clip->LoadSound());
        SoundHandle::Instance* instance = clip->m_Sound.GetInstance();
        ASSERT_TRUE(instance != nullptr && instance->m_Sound != nullptr);
        unsigned int start = 0, end = 0;
        ASSERT_EQ(FMOD_OK, instance->m_Sound->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(c.loopStart, start);
        EXPECT_EQ(c.loopEnd, end);
        clip->UnloadSound();
    }
}

TEST_F(AudioClipTest, BrokenResourcesGiveAnEmptySound)
{
    Start();
    struct Case
    {
        const char* what;
        uint64_t offset;
        uint64_t size;
        bool missingFile;
    };
    // Kept: the clip's own, valid offset or size. Past 32 bits: the right
    // value plus 2^32, which a cut to the kit's 32-bit range would make valid.
    constexpr uint64_t kKept = ~uint64_t(0);
    constexpr uint64_t k4G = uint64_t(1) << 32;
    // The correct offset is 100, so each row with a file breaks one thing at a time. An offset of
    // 2^32 + 100, for instance, would become a valid 100 again if its upper half were dropped.
    const Case cases[] = {{"missing file", 100, 1000, true},
                          {"offset beyond the file", 1u << 20, 1000, false},
                          {"size beyond the file", 100, 1u << 20, false},
                          {"offset past 32 bits", k4G + 100, kKept, false},
                          {"size past 32 bits", 100, k4G, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        reports.clear();
        AudioClip* clip = ClipInFile();
        if (c.missingFile)
            clip->m_Resource.m_Source = (folder + "/none.resource").c_str();
        clip->m_Resource.m_Offset = c.offset;
        // Here k4G is a marker, not the size itself: it is added to the real WAV size, which
        // cutting to 32 bits would restore. kKept leaves the size as ClipInFile set it.
        if (c.size == k4G)
            clip->m_Resource.m_Size += k4G;
        else if (c.size != kKept)
            clip->m_Resource.m_Size = c.size;
        // The loading thread's path is tried first and must leave no sound behind for AfterLoad to
        // take over. The main thread's path follows on the same clip.
        clip->AfterLoadThreaded();
        EXPECT_FALSE(clip->HasThreadedSound());
        clip->LoadAudioData();
        // A handle may exist for a failed sound, so validity alone is no failure. What must not
        // happen is a valid handle that also reports itself as loaded.
        EXPECT_FALSE(clip->m_Sound.IsValid() && clip->GetLoadState() == SoundHandle::kLoaded);
        EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid() && clip->GetLoadState() == SoundHandle::kLoaded);
        bool creationError = false;
        // Calling rfind with position 0 tests for a prefix, so the rest of the message, which
        // depends on the resource, may differ from row to row.
        for (const std::string& error : Errors())
            creationError |= error.rfind("Error: Cannot create FMOD::Sound instance for resource ", 0) == 0;
        EXPECT_TRUE(creationError) << ::testing::PrintToString(Errors());
    }
}
} // namespace
