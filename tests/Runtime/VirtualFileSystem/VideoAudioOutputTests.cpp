#include "Runtime/VirtualFileSystem/VideoAudioOutput.h"

#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/GameObject.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
AudioSampleProvider* NewProvider(uint16_t channels, uint32_t capacityBytes)
{
    return CORVA_NEW(AudioSampleProvider, kMemVideo)(kMemVideo, channels, 48000, capacityBytes);
}

void PlaceIndexes(AudioSampleRing& ring, uint32_t read, uint32_t write)
{
    ring.readIndex.store(read);
    ring.writeIndex.store(write);
}

std::vector<float> Counting(size_t count, float first = 1.0f)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = first + float(i);
    return samples;
}

std::vector<float> RingContents(const AudioSampleRing& ring)
{
    return std::vector<float>(ring.data, ring.data + ring.capacity / sizeof(float));
}

// One track, its provider held by the table as the video playback holds it.
class VideoAudioTest : public testing::Test
{
protected:
    void TearDown() override { VideoAudioReleaseTracks(m_Table); }

    AudioSampleProvider& AddTrack(uint16_t channels, uint32_t capacityBytes)
    {
        VideoAudioTrack track;
        track.sampleProvider = NewProvider(channels, capacityBytes);
        track.channels = channels;
        track.enabled = true;
        m_Table.push_back(track);
        return *track.sampleProvider;
    }

    VideoAudioTrackTable m_Table{kMemVideo};
};

TEST_F(VideoAudioTest, APushThatDoesNotFitWritesWholeFramesAndWarnsInFrames)
{
    AudioSampleProvider& provider = AddTrack(2, 8192);
    AudioSampleRing& ring = provider.GetRing();
    // 424 of 1024 stereo frames are in use: room for 600.
    PlaceIndexes(ring, 0, 424 * 8);
    const std::vector<float> samples = Counting(1024 * 2);
    LogCapture log;
    EXPECT_TRUE(VideoAudioPushSamples(m_Table, 0, samples.data(), 1024));
    EXPECT_EQ(424u * 8 + 4800, ring.writeIndex.load());
    EXPECT_NE(std::string::npos, log.Text().find("VideoPlayback audio buffer overflow.  424 sample frames discarded."))
        << log.Text();
    const std::vector<float> contents = RingContents(ring);
    EXPECT_EQ(std::vector<float>(samples.begin(), samples.begin() + 1200),
              std::vector<float>(contents.begin() + 848, contents.end()));

    // A full ring takes nothing, and says so; 0 frames is no push at all.
    LogCapture again;
    EXPECT_TRUE(VideoAudioPushSamples(m_Table, 0, samples.data(), 3));
    EXPECT_NE(std::string::npos, again.Text().find("overflow.  3 sample frames discarded."));
    LogCapture none;
    EXPECT_TRUE(VideoAudioPushSamples(m_Table, 0, samples.data(), 0));
    EXPECT_EQ("", none.Text());
}

TEST_F(VideoAudioTest, AWrappingPushFillsTheEndThenTheStart)
{
    struct Case
    {
        uint16_t channels;
        uint32_t start;
        uint32_t frames;
        uint32_t written; // frames
        std::vector<float> contents;
    };
    // 16 samples of ring, each case from its own start.
    const Case cases[] = {
        // Fits before the end: one part.
        {2, 0, 3, 3, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Three stereo frames at the end, three at the start.
        {2, 40, 6, 6, {7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
        // More than the ring: what fits, in whole frames.
        {2, 40, 10, 8, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6}},
        // A frame of three may straddle the end.
        {3, 36, 4, 4, {8, 9, 10, 11, 12, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}},
        {3, 0, 6, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels from " + std::to_string(c.start));
        AudioSampleProvider* provider = NewProvider(c.channels, 64);
        AudioSampleRing& ring = provider->GetRing();
        std::fill(ring.data, ring.data + 16, 0.0f);
        PlaceIndexes(ring, c.start, c.start);
        const std::vector<float> samples = Counting(size_t(c.frames) * c.channels);
        EXPECT_EQ(c.written * c.channels, WriteSampleRing(ring, samples.data(), c.frames * c.channels, c.channels));
        EXPECT_EQ(c.start + c.written * c.channels * 4, ring.writeIndex.load());
        EXPECT_EQ(c.start, ring.readIndex.load());
        EXPECT_EQ(c.contents, RingContents(ring));
        provider->Release();
    }
}

TEST_F(VideoAudioTest, RingsThatCannotTakeWholeFramesAreRefusedAndReportedOnce)
{
    struct Case
    {
        const char* label;
        uint16_t channels;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"capacity not a power of two", 2, 96},
        {"frame larger than the ring", 8, 16},
        {"no ring", 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        VideoAudioReleaseTracks(m_Table);
        AudioSampleRing& ring = AddTrack(c.channels, c.capacity).GetRing();
        const std::vector<float> samples = Counting(size_t(c.channels) * 4);
        LogCapture log;
        EXPECT_FALSE(VideoAudioPushSamples(m_Table, 0, samples.data(), 4));
        EXPECT_FALSE(VideoAudioPushSamples(m_Table, 0, samples.data(), 4));
        EXPECT_EQ(1, CountOccurrences(log.Text(), "cannot take frames")) << log.Text();
        EXPECT_EQ(0u, ring.writeIndex.load());
    }
}

TEST_F(VideoAudioTest, PushesNeedATrackWithAProviderThatTakesInput)
{
    AudioSampleProvider& provider = AddTrack(2, 4096);
    m_Table.push_back(VideoAudioTrack());
    const std::vector<float> samples = Counting(8);
    EXPECT_TRUE(VideoAudioPushSamples(m_Table, 0, samples.data(), 4));
    EXPECT_EQ(32u, provider.GetRing().writeIndex.load());
    EXPECT_FALSE(VideoAudioPushSamples(m_Table, 1, samples.data(), 4));
    EXPECT_FALSE(VideoAudioPushSamples(m_Table, 2, samples.data(), 4));
    provider.RefuseInput();
    EXPECT_FALSE(VideoAudioPushSamples(m_Table, 0, samples.data(), 4));
    EXPECT_EQ(32u, provider.GetRing().writeIndex.load());
}

TEST_F(VideoAudioTest, TheMixerReadsWhatWasPushedThenSilence)
{
    AudioSampleProvider& provider = AddTrack(2, 64);
    PlaceIndexes(provider.GetRing(), 48, 48);
    const std::vector<float> samples = Counting(12);
    ASSERT_TRUE(VideoAudioPushSamples(m_Table, 0, samples.data(), 6));
    std::vector<float> out(16, -1.0f);
    // Whole frames only: 7 samples asked, 6 taken.
    EXPECT_EQ(6u, provider.ReadFrames(out.data(), 7));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 0, -1}), std::vector<float>(out.begin(), out.begin() + 8));
    EXPECT_EQ(6u, provider.ReadFrames(out.data(), 16));
    EXPECT_EQ((std::vector<float>{7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), out);
    EXPECT_EQ(provider.GetRing().writeIndex.load(), provider.GetRing().readIndex.load());
}

// Six channels: a 24-byte frame does not divide the ring, so the first frame
// read from offset 48 of 64 has 16 bytes before the end and 8 after it.
TEST_F(VideoAudioTest, AFrameAcrossTheEndOfTheRingComesOutWholeAndInOrder)
{
    AudioSampleProvider& provider = AddTrack(6, 64);
    PlaceIndexes(provider.GetRing(), 48, 48);
    const std::vector<float> samples = Counting(12);
    ASSERT_TRUE(VideoAudioPushSamples(m_Table, 0, samples.data(), 2));
    std::vector<float> out(12, -1.0f);
    EXPECT_EQ(6u, provider.ReadFrames(out.data(), 11));
    EXPECT_EQ(72u, provider.GetRing().readIndex.load());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, -1}), out);
    EXPECT_EQ(6u, provider.ReadFrames(out.data(), 12));
    EXPECT_EQ((std::vector<float>{7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0}), out);
    EXPECT_EQ(96u, provider.GetRing().readIndex.load());
    // Room for two more whole frames after the reads, at the same positions.
    ASSERT_TRUE(VideoAudioPushSamples(m_Table, 0, samples.data(), 2));
    EXPECT_EQ(12u, provider.ReadFrames(out.data(), 12));
    EXPECT_EQ(samples, out);
}

// The audio tap pushes on its thread while the mixer drains on another;
// every sample arrives once and in order, lap after lap of a small ring, for
// a frame size that does not divide the ring as well as for one that does.
TEST_F(VideoAudioTest, OneProducerAndOneConsumerPassEverySampleInOrder)
{
    for (uint16_t channels : {uint16_t(2), uint16_t(3), uint16_t(6)})
    {
        SCOPED_TRACE(channels);
        VideoAudioReleaseTracks(m_Table);
        AudioSampleProvider& provider = AddTrack(channels, 1024);
        constexpr uint32_t kFrames = 40000;
        const std::vector<float> samples = Counting(size_t(kFrames) * channels, 0.0f);
        // The producer pushes only what there is room for, so nothing drops.
        std::atomic<bool> gaveUp{false};
        std::thread producer(
            [&]
            {
                const AudioSampleRing& ring = provider.GetRing();
                for (uint32_t frame = 0; frame < kFrames && !gaveUp.load();)
                {
                    const uint32_t used = ring.writeIndex.load() - ring.readIndex.load();
                    const uint32_t room = (ring.capacity - used) / (channels * 4u);
                    const uint32_t block = std::min({37u, kFrames - frame, room});
                    if (block == 0)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    VideoAudioPushSamples(m_Table, 0, samples.data() + size_t(frame) * channels, block);
                    frame += block;
                }
            });
        std::vector<float> received;
        std::vector<float> chunk(size_t(channels) * 29);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (received.size() < samples.size() && std::chrono::steady_clock::now() < deadline)
        {
            const uint32_t taken = provider.ReadFrames(chunk.data(), uint32_t(chunk.size()));
            received.insert(received.end(), chunk.begin(), chunk.begin() + taken);
            // An empty ring gives the producer the core: on one core a reader
            // that spins only lets it run when its time slice ends.
            if (taken == 0)
                std::this_thread::yield();
        }
        gaveUp.store(true);
        producer.join();
        EXPECT_EQ(samples, received);
    }
}
} // namespace

namespace
{
class VideoAudioTargetTest : public VideoAudioTest
{
protected:
    void SetUp() override { EnsureObjectModelStarted(); }
};

TEST_F(VideoAudioTargetTest, TrackQueriesAnswerOnlyForTracksInTheTable)
{
    AudioSource* source = NewTestObject<AudioSource>();
    GameObject* other = NewTestObject<GameObject>();
    struct Track
    {
        int32_t target;
        bool enabled;
    };
    for (const Track& t : {Track{source->GetInstanceID(), true}, Track{0, false}, Track{other->GetInstanceID(), true},
                           Track{source->GetInstanceID(), false}})
    {
        VideoAudioTrack track;
        track.target = t.target;
        track.enabled = t.enabled;
        m_Table.push_back(track);
    }
    const bool targets[] = {true, false, false, true, false};
    const bool enabled[] = {true, false, true, false, false};
    for (uint16_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(targets[i], VideoAudioHasTarget(m_Table, i));
        EXPECT_EQ(enabled[i], VideoAudioIsTrackEnabled(m_Table, i));
    }
    EXPECT_FALSE(VideoAudioHasTarget(m_Table, 60000));
    DestroySingleObject(source);
    EXPECT_FALSE(VideoAudioHasTarget(m_Table, 0));
    EXPECT_FALSE(VideoAudioHasTarget(m_Table, 3));
    DestroySingleObject(other);
}

TEST_F(VideoAudioTargetTest, ConfiguringATrackKeepsItsProviderUnlessATargetGivesANewOne)
{
    AudioSampleProvider& kept = AddTrack(2, 4096);
    kept.AddRef();
    struct Step
    {
        uint16_t channels;
        uint32_t rate;
        uint16_t expectedChannels;
    };
    // No target: the format is stored, the provider kept; 0 changes nothing.
    for (const Step& step : {Step{0, 48000, 2}, Step{6, 0, 2}, Step{1, 44100, 1}})
    {
        EXPECT_TRUE(VideoAudioConfigureTrack(m_Table, 0, step.channels, step.rate));
        EXPECT_EQ(step.expectedChannels, m_Table[0].channels);
        EXPECT_EQ(&kept, m_Table[0].sampleProvider);
    }
    EXPECT_TRUE(VideoAudioConfigureTrack(m_Table, 7, 2, 48000));

    // A live source without running audio has no provider to give: the old
    // one is let go.
    AudioSource* source = NewTestObject<AudioSource>();
    m_Table[0].target = source->GetInstanceID();
    EXPECT_EQ(2, kept.GetRefCount());
    EXPECT_TRUE(VideoAudioConfigureTrack(m_Table, 0, 2, 48000));
    EXPECT_EQ(nullptr, m_Table[0].sampleProvider);
    EXPECT_EQ(1, kept.GetRefCount());
    kept.Release();
    DestroySingleObject(source);
}
} // namespace
