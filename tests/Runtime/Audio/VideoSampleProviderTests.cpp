/*
 * Pushes known float frames into a video's audio track and checks what the target audio source
 * mixes out, along with format limits, reference counts and teardown. The usual path is to list a
 * track aimed at a source, configure it, which gives it a sample provider, push samples through
 * the table and render. The source and the track each hold a reference on the provider, so it
 * outlives either one alone. The last fixture lets the kit's own thread do the mixing, so there
 * the test watches the ring's indices instead of rendered output.
 */
#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/VirtualFileSystem/VideoAudioOutput.h"
#include "Platform/SoundKit/SoundKitTesting.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A video's audio track mixed by the audio source that is its target: the
// samples the audio tap pushes come out of the mixer.
class VideoSampleProviderTest : public AudioSourceTest
{
protected:
    // The tracks' references are given back while the audio system they belong to is still up.
    void TearDown() override
    {
        VideoAudioReleaseTracks(table);
        AudioSourceTest::TearDown();
    }

    // The new track has no provider until VideoAudioConfigureTrack is called for it. Callers use
    // index 0, so they count on it being the first in the table.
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
        // Samples are interleaved, so in stereo the right channel of frame 10 is at 10 * 2 + 1 =
        // 21. The count must not be zero, as it divides the sum.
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
    // A power of two shares no bit with the number below it: 524288 & 524287 is 0. Zero would pass
    // this too, but the next check, at least 192000 bytes or half a second of stereo floats, rules
    // it out.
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
    // Keeps the 4800 frames measured below within the 19200 rendered, with silence left over to
    // check after them.
    ASSERT_LE(first, 9600);
    EXPECT_NEAR(0.25, Mean(out, first, 4800, 0), 1e-6);
    EXPECT_NEAR(-0.5, Mean(out, first, 4800, 1), 1e-6);
    EXPECT_EQ(0.0f, Peak(std::vector<float>(out.begin() + 2 * (first + 4800), out.end())));
    // Equal indices mean an empty ring: the mixer took all that was pushed.
    EXPECT_EQ(provider->GetRing().writeIndex.load(), provider->GetRing().readIndex.load());
}

TEST(VideoSampleProviderCapacity, IsThePowerOfTwoBelowTwoSecondsAndRefusesFormatsPastTheLargest)
{
    struct Case
    {
        uint32_t channels;
        uint32_t rate;
        uint32_t capacity;
    };
    // Capacities are in bytes. Stereo at 48000 Hz takes 384000 a second, and the largest power of
    // two below 768000 is 524288. The bound is strict: one channel at 1 Hz takes 4 bytes a second,
    // and 8 is itself a power of two, so the answer is 4. Zero means refused: more than 8
    // channels, a rate above 384000, or either value zero. The UINT32_MAX rows would wrap a 32-bit
    // product.
    const Case cases[] = {
        {2, 48000, 524288},   {1, 44100, 262144},     {6, 48000, 2097152}, {8, 384000, 16777216},
        {1, 1, 4},            {6, 44100, 2097152},    {9, 48000, 0},       {2, 384001, 0},
        {0, 48000, 0},        {2, 0, 0},              {UINT32_MAX, 48000, 0}, {8, UINT32_MAX, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
        EXPECT_EQ(c.capacity, AudioSampleProvider::CapacityFor(c.channels, c.rate));
        if (c.capacity != 0)
        {
            // Between one and two seconds of frames.
            const uint64_t second = uint64_t(c.channels) * c.rate * sizeof(float);
            EXPECT_GE(c.capacity, second);
            EXPECT_LT(c.capacity, second * 2);
        }
    }
}

TEST_F(VideoSampleProviderTest, AFormatPastTheLargestOrNoFreeKitChannelMakesNoTrack)
{
    AudioSource& source = AddTargetTrack();
    EXPECT_EQ(nullptr, source.CreateVideoAudioTrack(9, 48000));
    EXPECT_TRUE(Reported("Video audio track of 9 channels at 48000 Hz cannot be played: at most 8 channels at "
                         "384000 Hz.",
                         kLogModeError));
    EXPECT_EQ(nullptr, source.CreateVideoAudioTrack(2, 400000));
    EXPECT_EQ(0u, source.GetVideoSampleProviderCount());

    // Tracing starts after the two refusals by format, so the trace holds just the attempt that
    // gets as far as the kit and fails there for want of a channel.
    soundkit::SetTracing(true);
    soundkit::InjectResult("System::playDSP", FMOD_ERR_CHANNEL_ALLOC);
    EXPECT_EQ(nullptr, source.CreateVideoAudioTrack(2, 48000));
    const std::vector<std::string> calls = soundkit::TakeTrace();
    soundkit::SetTracing(false);
    // The DSP made for it is given back.
    const auto made = std::find(calls.begin(), calls.end(), "System::createDSP");
    ASSERT_NE(calls.end(), made);
    // The search starts at the creation, so an earlier release of some other DSP could not satisfy
    // it.
    EXPECT_NE(calls.end(), std::find(made, calls.end(), "DSP::release"));
    EXPECT_EQ(0u, source.GetVideoSampleProviderCount());
}

TEST_F(VideoSampleProviderTest, AnEmptyTrackPlaysSilence)
{
    AudioSource& source = AddTargetTrack();
    ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 2, 48000));
    AudioSampleProvider* provider = table[0].sampleProvider;
    ASSERT_NE(nullptr, provider);
    bool playing = false;
    ASSERT_TRUE(provider->GetChannel().IsValid());
    // The channel keeps playing with nothing in the ring; running dry must not end it, or samples
    // pushed later would have nowhere to sound.
    provider->GetChannel()->isPlaying(&playing);
    EXPECT_TRUE(playing);
    FMOD::ChannelGroup* group = nullptr;
    provider->GetChannel()->GetFMODChannel()->getChannelGroup(&group);
    EXPECT_EQ(source.GetDryGroup(), group);
    EXPECT_EQ(0.0f, Peak(Render(4096)));
}

// Frames come out one for one at the output's rate, and spread over twice
// as many output frames at half of it.
TEST_F(VideoSampleProviderTest, TheWritersFramesComeOutInOrderAtTheTracksRate)
{
    // The rate is asked of the kit, so that a divisor of 1 gives a track at exactly the output's
    // rate.
    int outputRate = 0;
    manager->GetFMODSystem()->getSoftwareFormat(&outputRate, NULL, NULL, NULL, NULL, NULL);
    ASSERT_EQ(2, OutputChannels());
    for (int divisor : {1, 2})
    {
        SCOPED_TRACE(divisor);
        VideoAudioReleaseTracks(table);
        AddTargetTrack();
        ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 2, uint32_t(outputRate / divisor)));
        constexpr int kFrames = 2400;
        std::vector<float> samples;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // The left channel climbs from 0.1 to just under 0.9, so a lost, repeated or swapped
            // frame shows as a wrong value. It starts above zero so that the first frame can be
            // found as sound.
            samples.push_back(0.1f + 0.8f * float(frame) / kFrames);
            samples.push_back(-0.5f);
        }
        ASSERT_TRUE(VideoAudioPushSamples(table, 0, samples.data(), kFrames));
        const std::vector<float> out = Render(16384);
        const long first = FirstSoundingFrame(out);
        ASSERT_GE(first, 0);
        const long length = long(kFrames) * divisor;
        // The bound stops before the last pushed frame, past which there is no next frame to blend
        // with. The step of 97 is odd, so at half rate it lands both on pushed frames and between
        // them: output frame 97 is at 48.5, where 0.1 + 0.8 * 48.5 / 2400 is about 0.1162.
        for (long frame = 0; frame + divisor < length; frame += 97)
        {
            const float expected = 0.1f + 0.8f * (float(frame) / float(divisor)) / kFrames;
            ASSERT_NEAR(expected, out[2 * (first + frame)], 1e-4) << frame;
            ASSERT_NEAR(-0.5f, out[2 * (first + frame) + 1], 1e-6) << frame;
        }
        // One frame of slack is left for the tail of the resampling before silence is demanded.
        EXPECT_EQ(0.0f, Peak(std::vector<float>(out.begin() + 2 * (first + length + 1), out.end())));
    }
}

TEST_F(VideoSampleProviderTest, TheSourcesUpdateDisableEnableAndDestroyReachTheTrack)
{
    AudioSource& source = AddTargetTrack();
    ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 1, 22050));
    AudioSampleProvider* provider = table[0].sampleProvider;
    ASSERT_NE(nullptr, provider);
    const std::vector<float> samples(2205, 0.5f);
    // Each call pushes a tenth of a second at 0.5 and returns the loudest sample rendered, so zero
    // means that nothing was heard, whether or not the push was taken.
    auto pushAndRender = [&]
    {
        EXPECT_TRUE(VideoAudioPushSamples(table, 0, samples.data(), uint32_t(samples.size())));
        return Peak(Render(8192));
    };
    EXPECT_GT(pushAndRender(), 0.1f);

    // The update pushes the source's settings to the track's channel.
    source.m_Mute = true;
    Frame();
    EXPECT_EQ(0.0f, pushAndRender());
    source.m_Mute = false;
    Frame();
    EXPECT_GT(pushAndRender(), 0.1f);

    // Disabled: silent, but kept for the writer.
    source.SetEnabled(false);
    EXPECT_FALSE(provider->RefusesInput());
    EXPECT_EQ(1u, source.GetVideoSampleProviderCount());
    EXPECT_EQ(0.0f, pushAndRender());
    // Enabled: back in the source's new dry group, sounding.
    source.SetEnabled(true);
    FMOD::ChannelGroup* group = nullptr;
    provider->GetChannel()->GetFMODChannel()->getChannelGroup(&group);
    ASSERT_NE(nullptr, source.GetDryGroup());
    EXPECT_EQ(source.GetDryGroup(), group);
    Render(8192); // what the muted channel left in the ring
    EXPECT_GT(pushAndRender(), 0.1f);

    // Destroyed: closed and detached; only the writer holds it now.
    DestroyObjectChecked(&source.GetGameObject());
    // The table's track still holds a reference, which is why the provider can be asked anything
    // after its source is gone. Refusing input is how the writer learns of it: the push below
    // returns false.
    EXPECT_TRUE(provider->RefusesInput());
    EXPECT_FALSE(provider->GetChannel().IsValid());
    EXPECT_EQ(nullptr, provider->GetDSP());
    EXPECT_FALSE(VideoAudioPushSamples(table, 0, samples.data(), 4));
    EXPECT_EQ(1, provider->GetRefCount());
    // Mixes once more with the source destroyed, so that a DSP still wired into the kit would be
    // run here.
    Render(1024);
}

TEST_F(VideoSampleProviderTest, ReconfiguringATrackTakesANewProviderAndLetsTheOldOneGo)
{
    AudioSource& source = AddTargetTrack();
    ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 2, 48000));
    AudioSampleProvider* first = table[0].sampleProvider;
    // The test's own hold makes the count 3; reconfiguring drops the track's, which leaves the 2
    // expected below. It also keeps the old provider readable, and its address from being reused
    // for the new one.
    first->AddRef();
    ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 6, 44100));
    AudioSampleProvider* second = table[0].sampleProvider;
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(6, second->GetChannelCount());
    EXPECT_EQ(44100u, second->GetSampleRate());
    EXPECT_EQ(6, table[0].channels);
    // The source still lists the replaced provider beside the new one, so it counts 2 though the
    // table has one track.
    EXPECT_EQ(2u, source.GetVideoSampleProviderCount());
    // The source's hold and this test's.
    EXPECT_EQ(2, first->GetRefCount());
    first->Release();
}

// The kit's mixer thread drains the ring while the main thread pushes,
// updates, disables, enables and finally destroys the source.
class VideoSampleProviderMixerThreadTest : public VideoSampleProviderTest
{
protected:
    // Set in the constructor because the test framework calls SetUp after it, so the choice is in
    // place before the kit starts.
    VideoSampleProviderMixerThreadTest() { onKitThreads = true; }
};

TEST_F(VideoSampleProviderMixerThreadTest, TheMixerThreadDrainsWhatTheMainThreadPushes)
{
    AudioSource& source = AddTargetTrack();
    ASSERT_TRUE(VideoAudioConfigureTrack(table, 0, 2, 44100));
    AudioSampleProvider* provider = table[0].sampleProvider;
    ASSERT_NE(nullptr, provider);
    const AudioSampleRing& ring = provider->GetRing();
    const std::vector<float> samples(441 * 2, 0.25f);
    uint32_t drained = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; drained < 40 && std::chrono::steady_clock::now() < deadline; ++round)
    {
        const uint32_t before = ring.readIndex.load();
        // The difference of the indices is the bytes waiting. Each push adds 441 * 2 * 4 = 3528
        // bytes, about 10 ms, against a sleep of 5 ms, so without this limit the writer could
        // outrun the mixer.
        if (ring.writeIndex.load() - before < ring.capacity / 2)
            VideoAudioPushSamples(table, 0, samples.data(), 441);
        // Switches the source at rounds 3, 10, 17 and so on: off for rounds 3 to 9, on again for
        // 10 to 16.
        if (round % 7 == 3)
            source.SetEnabled(!source.GetEnabled());
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A round counts when the source is on and the reader has moved since the round began.
        // Forty such rounds span several switches; if the mixer stalls, the deadline ends the loop
        // and the check below fails.
        if (source.GetEnabled() && ring.readIndex.load() != before)
            ++drained;
    }
    EXPECT_GE(drained, 40u);
    // The mixer thread is still running here, so the source has to detach from it while it may be
    // mixing. The track's reference keeps the provider alive for the last check.
    DestroyObjectChecked(&source.GetGameObject());
    EXPECT_TRUE(provider->RefusesInput());
}
} // namespace
