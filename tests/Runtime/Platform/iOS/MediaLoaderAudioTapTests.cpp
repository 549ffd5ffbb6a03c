/*
 * Drives the audio tap of a media player by hand: the fixture plays the platform, offering buffers
 * and a source callback, and looks at what the tap leaves for the platform and what it pushes into
 * the track's sample ring. A tap is created for a PlayerPriv, prepared with a largest frame count
 * and then asked to process buffers. Sound it takes is interleaved into the ring and silenced for
 * the platform; sound it cannot take passes through.
 */
#include "Runtime/Platform/iOS/MediaLoaderAudioTap.h"

#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Platform/iOS/AVFoundationMediaLoader.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// An owner whose track 0 has a provider of the given channels, and a source
// of audio whose sample k of channel c is c * 1000 + k.
class MediaLoaderAudioTapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tap is given just m_Priv and finds the tracks through this pointer, so it must be
        // set before a tap is created.
        m_Priv.playback = &m_Playback;
        VideoAudioTrack track;
        track.sampleProvider = CORVA_NEW(AudioSampleProvider, kMemVideo)(kMemVideo, 4, 48000, 65536);
        track.channels = 4;
        track.enabled = true;
        m_Playback.audioTracks.push_back(track);
    }
    // Gives up the provider that SetUp allocated, by way of the track holding it.
    void TearDown() override { VideoAudioReleaseTracks(m_Playback.audioTracks); }

    // Processes one buffer of frames in channels buffers; answers the
    // frames the platform then plays.
    int64_t Process(media::AudioProcessingTap& tap, int64_t frames, uint32_t channels, bool sourceFails = false)
    {
        // One plain vector for each channel, since the platform's buffers are not interleaved.
        // m_List points into these vectors, so its pointers hold until the next call.
        m_Channels.assign(channels, std::vector<float>(size_t(frames)));
        m_List.buffers.clear();
        for (uint32_t c = 0; c < channels; ++c)
            m_List.buffers.push_back(media::AudioBuffer{1, uint32_t(frames * 4), m_Channels[c].data()});
        // Starts at a value no case expects, so a tap that leaves the frame count unset shows up.
        int64_t out = -1;
        tap.Process(frames, m_List, out,
                    [&](int64_t count, media::AudioBufferList& list, int64_t& produced)
                    {
                        // Fails before touching the buffers or the produced count.
                        if (sourceFails)
                            return false;
                        for (size_t c = 0; c < list.buffers.size(); ++c)
                            for (int64_t k = 0; k < count; ++k)
                                list.buffers[c].data[k] = float(c * 1000 + k);
                        produced = count;
                        return true;
                    });
        return out;
    }

    std::vector<float> Pushed()
    {
        // The amount is the distance between the two byte indices, but the copy starts at the
        // beginning of the ring. The contents are therefore meaningful while the read index is
        // still 0; after it has moved, use just the size.
        AudioSampleRing& ring = m_Playback.audioTracks[0].sampleProvider->GetRing();
        const uint32_t bytes = ring.writeIndex.load() - ring.readIndex.load();
        return std::vector<float>(ring.data, ring.data + bytes / sizeof(float));
    }

    PlayerPriv m_Priv;
    AVFoundationVideoPlayback m_Playback;
    std::vector<std::vector<float>> m_Channels;
    media::AudioBufferList m_List;
};

TEST_F(MediaLoaderAudioTapTest, FourChannelsOf512FramesInterleaveTo2048SamplesAndLeaveSilence)
{
    std::shared_ptr<media::AudioProcessingTap> tap = CreateMediaLoaderAudioTap(&m_Priv);
    ASSERT_NE(tap, nullptr);
    MediaLoaderAudioTapStorage* storage = GetMediaLoaderAudioTapStorage(*tap);
    EXPECT_EQ(storage->playerPriv, &m_Priv);
    EXPECT_EQ(storage->trackIndex, 0);
    EXPECT_FALSE(storage->stopped.load());
    tap->Prepare(1024, media::AudioStreamDescription{48000.0, 4, 32});
    // Room for the largest buffer in interleaved form: 1024 frames * 4 channels = 4096 samples.
    EXPECT_EQ(storage->samples.size(), 4096u);
    EXPECT_EQ(Process(*tap, 512, 4), 0) << "the platform plays nothing of the track";
    for (const media::AudioBuffer& buffer : m_List.buffers)
        EXPECT_EQ(buffer.dataByteSize, 0u);
    const std::vector<float> pushed = Pushed();
    ASSERT_EQ(pushed.size(), 2048u);
    // Sample k of channel c lies at k * 4 + c: frame 2 of channel 3 is at index 11 and holds 3002.
    // These values are small whole numbers, which a float holds exactly, so they can be compared
    // for equality.
    for (int k = 0; k < 512; ++k)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(pushed[size_t(k) * 4 + c], float(c * 1000 + k)) << k << " " << c;
}

TEST_F(MediaLoaderAudioTapTest, TheTapPassesThroughWhatItCannotTakeAndStopsFeedingWhenStopped)
{
    struct Case
    {
        const char* name;
        int64_t prepared;
        int64_t frames;
        bool stopped;
        bool sourceFails;
        int64_t framesOut;
        // True when the tap sets the buffer's byte size to 0. That is separate from framesOut: a
        // failing source gives 0 frames but leaves the byte size alone.
        bool silenced;
        size_t pushed;
    };
    // The limit is inclusive: 512 frames pass through a tap prepared for 256, while one prepared
    // for exactly 512 takes them and pushes 512 * 4 = 2048 samples. A stopped tap still silences
    // the platform but pushes nothing.
    const Case cases[] = {
        {"above the prepared size", 256, 512, false, false, 512, false, 0},
        {"never prepared", 0, 64, false, false, 64, false, 0},
        {"stopped", 1024, 512, true, false, 0, true, 0},
        {"no source audio", 1024, 512, false, true, 0, false, 0},
        {"the prepared size exactly", 512, 512, false, false, 0, true, 2048},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSampleRing& ring = m_Playback.audioTracks[0].sampleProvider->GetRing();
        // The cases share one provider, so the ring is emptied by moving the read index up to the
        // write index.
        ring.readIndex.store(ring.writeIndex.load());
        std::shared_ptr<media::AudioProcessingTap> tap = CreateMediaLoaderAudioTap(&m_Priv);
        if (c.prepared > 0)
            tap->Prepare(c.prepared, media::AudioStreamDescription{48000.0, 4, 32});
        GetMediaLoaderAudioTapStorage(*tap)->stopped.store(c.stopped);
        EXPECT_EQ(Process(*tap, c.frames, 4, c.sourceFails), c.framesOut);
        EXPECT_EQ(m_List.buffers[0].dataByteSize == 0, c.silenced);
        EXPECT_EQ(Pushed().size(), c.pushed);
    }
}

TEST_F(MediaLoaderAudioTapTest, HostileFormatsSizeNothing)
{
    std::shared_ptr<media::AudioProcessingTap> tap = CreateMediaLoaderAudioTap(&m_Priv);
    // 2^62 frames * 8 channels is 2^65, which wraps to 0 in 64 bits; -5 is negative; 2^20 * 64 =
    // 2^26 samples would fit the type but is still refused.
    const int64_t sizes[][2] = {{int64_t(1) << 62, 8}, {-5, 2}, {1 << 20, 64}};
    for (const auto& size : sizes)
    {
        tap->Prepare(size[0], media::AudioStreamDescription{48000.0, uint32_t(size[1]), 32});
        EXPECT_EQ(GetMediaLoaderAudioTapStorage(*tap)->samples.size(), 0u) << size[0];
    }
}
} // namespace
