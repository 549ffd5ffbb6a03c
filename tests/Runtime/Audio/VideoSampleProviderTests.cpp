#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/VirtualFileSystem/VideoAudioOutput.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

namespace
{
// A video's audio track mixed by the audio source that is its target: the
// samples the audio tap pushes come out of the mixer.
class VideoSampleProviderTest : public AudioSourceTest
{
protected:
    void TearDown() override
    {
        VideoAudioReleaseTracks(table);
        AudioSourceTest::TearDown();
    }

    AudioSource& AddTargetTrack()
    {
        AudioSource& source = AddSource(MakeObject("Screen"));
        VideoAudioTrack track;
        track.target = source.GetInstanceID();
        track.enabled = true;
        table.push_back(track);
        return source;
    }

    // The mean of one output channel over a run of frames.
    double Mean(const std::vector<float>& samples, size_t from, size_t count, int channel) const
    {
        const int channels = OutputChannels();
        double sum = 0.0;
        for (size_t frame = from; frame < from + count; ++frame)
            sum += samples[frame * channels + channel];
        return sum / double(count);
    }

    VideoAudioTrackTable table{kMemVideo};
};

TEST_F(VideoSampleProviderTest, TheTargetSourceMixesWhatWasPushed)
{
    AudioSource& source = AddTargetTrack();
    ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 2, 48000));
    AudioSampleProvider* provider = table[0].sampleProvider;
    ASSERT_NE(nullptr, provider);
    EXPECT_EQ(1u, source.GetVideoSampleProviderCount());
    // The source's hold and the track's.
    EXPECT_EQ(2, provider->GetRefCount());
    EXPECT_EQ(kMemVideo, provider->GetMemoryLabel());
    EXPECT_EQ(2, provider->GetChannelCount());
    const uint32_t capacity = provider->GetRing().capacity;
    EXPECT_EQ(0u, capacity & (capacity - 1));
    EXPECT_GE(capacity, 48000u * 2 * 4 / 2);

    // Left and right apart, so that the channels are seen to keep their places.
    std::vector<float> samples;
    for (int frame = 0; frame < 4800; ++frame)
    {
        samples.push_back(0.25f);
        samples.push_back(-0.5f);
    }
    ASSERT_TRUE(VideoAudioPushSamples(table, 0, samples.data(), 4800));
    // The kit's stream may have read ahead (silence) before the push: the
    // pushed frames start where the sound does, and last as long as they were.
    const std::vector<float> out = Render(19200);
    ASSERT_EQ(2, OutputChannels());
    const long first = FirstSoundingFrame(out);
    ASSERT_GE(first, 0);
    ASSERT_LE(first, 9600);
    EXPECT_NEAR(0.25, Mean(out, first, 4800, 0), 1e-6);
    EXPECT_NEAR(-0.5, Mean(out, first, 4800, 1), 1e-6);
    EXPECT_EQ(0.0f, Peak(std::vector<float>(out.begin() + 2 * (first + 4800), out.end())));
    EXPECT_EQ(provider->GetRing().writeIndex.load(), provider->GetRing().readIndex.load());
}

TEST_F(VideoSampleProviderTest, AProviderRefusesInputOnceItsSourceStopsMixingIt)
{
    struct Case
    {
        const char* label;
        void (*end)(AudioSource&);
    };
    const Case cases[] = {
        {"source disabled", [](AudioSource& source) { source.SetEnabled(false); }},
        {"source destroyed", [](AudioSource& source) { DestroyObjectChecked(&source.GetGameObject()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        VideoAudioReleaseTracks(table);
        AudioSource& source = AddTargetTrack();
        ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 1, 22050));
        AudioSampleProvider* provider = table[0].sampleProvider;
        ASSERT_NE(nullptr, provider);
        const float samples[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        EXPECT_TRUE(VideoAudioPushSamples(table, 0, samples, 4));

        c.end(source);
        EXPECT_TRUE(provider->RefusesInput());
        EXPECT_FALSE(VideoAudioPushSamples(table, 0, samples, 4));
        // Only the track holds it now; the release frees it.
        EXPECT_EQ(1, provider->GetRefCount());
        Render(1024);
    }
}

TEST_F(VideoSampleProviderTest, ReconfiguringATrackTakesANewProviderAndLetsTheOldOneGo)
{
    AudioSource& source = AddTargetTrack();
    ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 2, 48000));
    AudioSampleProvider* first = table[0].sampleProvider;
    first->AddRef();
    ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 6, 44100));
    AudioSampleProvider* second = table[0].sampleProvider;
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(6, second->GetChannelCount());
    EXPECT_EQ(44100u, second->GetSampleRate());
    EXPECT_EQ(6, table[0].channels);
    EXPECT_EQ(2u, source.GetVideoSampleProviderCount());
    // The source's hold and this test's.
    EXPECT_EQ(2, first->GetRefCount());
    first->Release();
}
} // namespace
