/*
 * Makes audio clips from downloads whose bytes arrive under the test's control, and exercises the
 * file callbacks that let FMOD read such a download. A test fills a fake stream, lets part or all
 * of it arrive, and asks the module for a clip. It then compares the sound, the stream's reference
 * count and the reported errors. The fixture owns both clips and streams, and clips must be
 * destroyed before the streams they read. Audio already runs when a test body begins, so the test
 * without audio replaces the manager and starts it again.
 */
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioDownloadStream.h"
#include "Runtime/Audio/AudioModule.h"
#include "tests/Runtime/Audio/AudioManagerTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace
{
// A download whose bytes arrive when the test says so.
class FakeDownload final : public AudioDownloadStream
{
public:
    // The size is taken from bytes, since content has been moved from by then. This relies on
    // bytes being declared before expected, because members are initialised in declaration order.
    // A size that is not announced is reported as 0.
    explicit FakeDownload(std::vector<uint8_t> content, bool announceSize = true)
        : bytes(std::move(content)), expected(announceSize ? static_cast<uint32_t>(bytes.size()) : 0)
    {
    }

    const uint8_t* GetBytes() const override { return bytes.data(); }
    uint32_t GetBytesDownloaded() const override { return arrived; }
    uint32_t GetExpectedSize() const override { return expected; }
    bool IsDone() const override { return done; }
    // The counter is raised while the mutex is held, so calls from several threads cannot lose a
    // count.
    void Lock() override
    {
        mutex.lock();
        ++locks;
    }
    void Unlock() override { mutex.unlock(); }
    // Retain and Release only count. Reaching zero frees nothing, because the fixture's unique_ptr
    // owns the object, so a test can still read the count after every other holder has let go.
    void Retain() override { references.fetch_add(1); }
    void Release() override { references.fetch_sub(1); }

    // The count is added to what has already arrived and is clamped to the content. With 400
    // bytes, Arrive(100) followed by ArriveAll() gives min(400, 100 + 400) = 400. The done flag is
    // overwritten on each call, so all bytes can be present while the download still counts as
    // unfinished.
    void Arrive(size_t count, bool finished = false)
    {
        std::lock_guard<std::mutex> lock(mutex);
        arrived = static_cast<uint32_t>(std::min(bytes.size(), arrived + count));
        done = finished;
    }
    void ArriveAll() { Arrive(bytes.size(), true); }
    bool Unlocked()
    {
        if (!mutex.try_lock())
            return false;
        mutex.unlock();
        return true;
    }

    std::vector<uint8_t> bytes;
    uint32_t arrived = 0;
    uint32_t expected;
    bool done = false;
    std::mutex mutex;
    int locks = 0;
    // Starts at 1 for the test's own reference, so a count of 2 means exactly one other holder.
    std::atomic<int> references{1};
};

class AudioClipDownloadTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        Start();
    }
    // Clips go first, while the manager is still there and their streams are still alive.
    void TearDown() override
    {
        for (AudioClip* clip : made)
            DestroySingleObject(clip);
        made.clear();
        AudioManagerTest::TearDown();
        // Last: a released sound may read its stream until the kit lets it go.
        streams.clear();
    }

    // Each stream has its own allocation, so a returned reference stays valid when the vector
    // grows and a test can hold several at once.
    FakeDownload& NewStream(std::vector<uint8_t> content, bool announceSize = true)
    {
        streams.push_back(std::make_unique<FakeDownload>(std::move(content), announceSize));
        return *streams.back();
    }

    // Records the clip for TearDown, so it is destroyed even when an ASSERT ends the test early. A
    // refused download gives null and is not recorded. Type 0 leaves the choice of audio type to
    // the URL.
    AudioClip* FromStream(FakeDownload& stream, const char* url, bool streamed = false, bool compressed = false,
                          int32_t type = 0)
    {
        AudioClip* clip = module.CreateAudioClipFromStream(&stream, url, streamed, compressed, type);
        if (clip != nullptr)
            made.push_back(clip);
        return clip;
    }

    static size_t ClipCount()
    {
        dynamic_array<Object*> clips(kMemTempAlloc);
        FindObjectsOfType(AudioClip::GetTypeStatic(), clips, false);
        return clips.size();
    }

    // Returns 0 when the clip has no sound, so a missing sound shows up as a failed comparison
    // instead of a null dereference.
    static FMOD_MODE KitMode(const AudioClip& clip)
    {
        FMOD_MODE mode = 0;
        SoundHandle::Instance* instance = clip.m_Sound.GetInstance();
        if (instance != nullptr && instance->m_Sound != nullptr)
            instance->m_Sound->getMode(&mode);
        return mode;
    }

    // Half a second of 48 kHz mono.
    static std::vector<uint8_t> Wav() { return MakeWav(std::vector<float>(24000, 0.25f)); }

    AudioModule module;
    // TearDown destroys everything in this list. A test that destroys a clip itself must also
    // remove it from here, or it would be destroyed twice.
    std::vector<AudioClip*> made;
    std::vector<std::unique_ptr<FakeDownload>> streams;
};

TEST_F(AudioClipDownloadTest, TheFileCallbacksAnswerWithTheKitsCodes)
{
    std::vector<uint8_t> content(400);
    // Each byte holds its own index modulo 256, so a value read back tells which position it came
    // from.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<uint8_t>(i);
    FakeDownload& stream = NewStream(content);
    // The open callback receives only a name, so the stream travels as text from which the
    // callback finds it again. Text of another form is refused as an invalid parameter.
    const std::string name = MakeDownloadStreamName(&stream);
    unsigned int size = 0;
    void* handle = nullptr;
    void* userData = nullptr;

    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadOpen(nullptr, 0, &size, &handle, &userData));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadOpen("not a stream", 0, &size, &handle, &userData));
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioDownloadOpen(name.c_str(), 0, &size, &handle, &userData))
        << "nothing arrived yet";
    stream.Arrive(100);
    ASSERT_EQ(FMOD_OK, AudioDownloadOpen(name.c_str(), 0, &size, &handle, &userData));
    EXPECT_EQ(400u, size) << "the announced size";
    EXPECT_EQ(2, stream.references.load()) << "the reader keeps the stream";

    uint8_t buffer[80];
    unsigned int read = 0;
    EXPECT_EQ(FMOD_OK, AudioDownloadRead(handle, buffer, 60, &read, userData));
    EXPECT_EQ(60u, read);
    EXPECT_EQ(59, buffer[59]);
    // Reading resumes at position 60 and asks for 60 bytes, but only 40 of the 100 arrived ones
    // are left. The callback delivers those 40 and reports the end of file in the same call, so a
    // caller must look at the count even when the result is not FMOD_OK.
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioDownloadRead(handle, buffer, 60, &read, userData)) << "only 100 arrived";
    EXPECT_EQ(40u, read);
    EXPECT_EQ(60, buffer[0]);
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioDownloadRead(handle, buffer, 10, &read, userData));
    EXPECT_EQ(0u, read);

    struct Seek
    {
        unsigned int position;
        FMOD_RESULT result;
    };
    // While the download runs, the limit for a seek is the number of arrived bytes, not the
    // announced 400. Position 100, just behind the last arrived byte, is still allowed.
    const Seek seeks[] = {{50, FMOD_OK}, {100, FMOD_OK}, {101, FMOD_ERR_FILE_COULDNOTSEEK}};
    for (const Seek& seek : seeks)
        EXPECT_EQ(seek.result, AudioDownloadSeek(handle, seek.position, userData)) << seek.position;
    stream.ArriveAll();
    EXPECT_EQ(FMOD_OK, AudioDownloadSeek(handle, 390, userData));
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioDownloadRead(handle, buffer, 20, &read, userData));
    EXPECT_EQ(10u, read);
    // The read from 390 gets the last 10 bytes, and the final one has index 399, stored as 399 -
    // 256 = 143.
    EXPECT_EQ(static_cast<uint8_t>(399), buffer[9]);
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioDownloadSeek(handle, 401, userData)) << "past the announced size";
    EXPECT_GT(stream.locks, 0);
    EXPECT_TRUE(stream.Unlocked());
    EXPECT_EQ(FMOD_OK, AudioDownloadClose(handle, userData));
    EXPECT_EQ(1, stream.references.load());
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadClose(nullptr, userData));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadRead(nullptr, buffer, 1, &read, userData));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadSeek(nullptr, 0, userData));

    // A download that announced no size is as long as what has arrived.
    FakeDownload& unsized = NewStream(content, false);
    unsized.Arrive(250);
    ASSERT_EQ(FMOD_OK, AudioDownloadOpen(MakeDownloadStreamName(&unsized).c_str(), 0, &size, &handle, &userData));
    EXPECT_EQ(250u, size);
    EXPECT_EQ(FMOD_OK, AudioDownloadClose(handle, userData));
}

TEST_F(AudioClipDownloadTest, AFinishedDownloadPlaysWithTheSoundsLengthAndFrequency)
{
    FakeDownload& stream = NewStream(Wav());
    stream.ArriveAll();
    AudioClip* clip = FromStream(stream, "http://example.com/sounds/Step.WAV");
    ASSERT_NE(nullptr, clip);
    ASSERT_TRUE(clip->m_Sound.IsValid()) << ::testing::PrintToString(Errors());
    ASSERT_NE(nullptr, clip->GetLegacyData());
    EXPECT_TRUE(clip->GetLegacyData()->legacy);
    EXPECT_EQ(FMOD_SOUND_TYPE_WAV, clip->GetLegacyData()->soundType);
    EXPECT_EQ(2, stream.references.load()) << "retained by the clip";
    // The stored fields stay at their defaults: the sound answers.
    EXPECT_EQ(0.0f, clip->m_Length);
    // 24000 samples at 48000 per second give 0.5 seconds.
    EXPECT_FLOAT_EQ(0.5f, clip->GetLength());
    EXPECT_EQ(48000, clip->GetFrequency());
    EXPECT_EQ(24000u, clip->GetSampleCount());
    EXPECT_TRUE(clip->CreateChannel(true, 0).IsValid());
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());

    DestroySingleObject(clip);
    made.clear();
    EXPECT_EQ(1, stream.references.load()) << "released with the clip";
    EXPECT_TRUE(stream.Unlocked());
}

TEST_F(AudioClipDownloadTest, ModesFollowTheStreamedAndCompressedFlags)
{
    struct Case
    {
        bool streamed, compressed;
        FMOD_MODE create;
    };
    // The streamed flag wins: with both flags set the result is a stream, and compressed matters
    // only for samples.
    const Case cases[] = {{false, false, FMOD_CREATESAMPLE},
                          {false, true, FMOD_CREATECOMPRESSEDSAMPLE},
                          {true, false, FMOD_CREATESTREAM},
                          {true, true, FMOD_CREATESTREAM}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.streamed << c.compressed);
        FakeDownload& stream = NewStream(Wav());
        stream.ArriveAll();
        AudioClip* clip = FromStream(stream, "http://example.com/a.wav", c.streamed, c.compressed);
        ASSERT_NE(nullptr, clip);
        EXPECT_EQ(FMOD_IGNORETAGS | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF | c.create, KitMode(*clip));
        DestroySingleObject(clip);
        made.clear();
    }
}

TEST_F(AudioClipDownloadTest, ASampleWaitsForTheWholeDownloadAndAStreamDoesNot)
{
    FakeDownload& stream = NewStream(Wav());
    // Although the WAV is only partly there, the module still returns a clip. Only its sound is
    // missing.
    stream.Arrive(1000);
    AudioClip* sample = FromStream(stream, "http://example.com/a.wav");
    ASSERT_NE(nullptr, sample);
    EXPECT_FALSE(sample->m_Sound.IsValid()) << "not done yet";
    EXPECT_EQ(0u, sample->GetSampleCount());
    stream.ArriveAll();
    EXPECT_TRUE(sample->CreateChannel(true, 0).IsValid()) << "made on first use once done";
    EXPECT_EQ(24000u, sample->GetSampleCount());

    FakeDownload& streamed = NewStream(Wav());
    // All bytes are present but the download is not marked done, so the streamed clip differs from
    // a finished one only in that flag.
    streamed.Arrive(streamed.bytes.size(), false);
    AudioClip* stream2 = FromStream(streamed, "http://example.com/a.wav", true);
    ASSERT_NE(nullptr, stream2);
    EXPECT_TRUE(stream2->m_Sound.IsValid()) << ::testing::PrintToString(Errors());
    EXPECT_NE(0u, KitMode(*stream2) & FMOD_CREATESTREAM);

    // The kit's reader keeps the stream until the released sound is gone.
    EXPECT_EQ(3, streamed.references.load());
    DestroySingleObject(stream2);
    made.pop_back();
    EXPECT_EQ(2, streamed.references.load());
    manager->GetSoundManager()->Update();
    EXPECT_EQ(1, streamed.references.load());
}

TEST_F(AudioClipDownloadTest, DownloadsThatCannotBecomeClips)
{
    struct Case
    {
        const char* url;
        bool streamed;
        int32_t type;
        const char* error;
    };
    // The three rows fail at different points: no type can be found from the URL, the URL names a
    // tracker format, and the caller's type names one although the URL says nothing.
    const Case cases[] = {
        {"http://example.com/sound.bin", false, 0,
         "Unable to determine the audio type from the URL (http://example.com/sound.bin) . Please specify the type."},
        {"http://example.com/music.xm", true, 0,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
        {"http://example.com/sound.bin", true, FMOD_SOUND_TYPE_MOD,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
    };
    const size_t before = ClipCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        reports.clear();
        FakeDownload& stream = NewStream(Wav());
        // The content is a complete, valid WAV, so the refusal can only come from the URL, the
        // type and the streamed flag.
        stream.ArriveAll();
        EXPECT_EQ(nullptr, FromStream(stream, c.url, c.streamed, false, c.type));
        EXPECT_EQ(std::vector<std::string>{c.error}, Errors());
        EXPECT_EQ(1, stream.references.load());
        EXPECT_EQ(before, ClipCount()) << "the clip is destroyed again";
    }

    // The type given by the caller wins over the URL.
    FakeDownload& typed = NewStream(Wav());
    typed.ArriveAll();
    AudioClip* clip = FromStream(typed, "http://example.com/sound.bin", false, false, FMOD_SOUND_TYPE_WAV);
    ASSERT_NE(nullptr, clip);
    EXPECT_TRUE(clip->m_Sound.IsValid());
}

TEST_F(AudioClipDownloadTest, BytesTheKitCannotDecodeLeaveAnEmptySoundAndTheKitsError)
{
    FakeDownload& stream = NewStream(std::vector<uint8_t>(500, 0x5A));
    stream.ArriveAll();
    // The extension supplies a type, so clip creation succeeds and the failure appears only when
    // FMOD tries to decode the bytes.
    AudioClip* clip = FromStream(stream, "http://example.com/broken.ogg");
    ASSERT_NE(nullptr, clip) << "the clip exists; its sound does not";
    EXPECT_FALSE(clip->m_Sound.IsValid());
    EXPECT_NE(0, manager->GetLastErrorCode());
    EXPECT_EQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(manager->GetLastErrorCode())), manager->GetLastErrorText());
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_TRUE(stream.Unlocked());
}

TEST_F(AudioClipDownloadTest, WithoutAudioADownloadClipAnswersNeutrally)
{
    // SetUp has already started audio, so a new manager is needed. The disable flag must be set
    // before Start.
    ReplaceManager();
    manager->m_DisableAudio = true;
    Start();
    FakeDownload& stream = NewStream(Wav());
    stream.ArriveAll();
    AudioClip* clip = FromStream(stream, "http://example.com/a.wav");
    ASSERT_NE(nullptr, clip);
    EXPECT_FALSE(clip->m_Sound.IsValid());
    EXPECT_EQ(0.0f, clip->GetLength());
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
}
} // namespace
