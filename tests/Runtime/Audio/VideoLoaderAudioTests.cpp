/*
 * Checks that a movie's sound, opened by the media loader, leaves the mixer sample for sample
 * through the audio source its track names. The test writes a clip, lists one enabled track in the
 * playback's table, opens the clip and turns the run loop until the loader is ready. Time comes
 * from a manual clock, so advancing it a quarter second lets just that much sound into the
 * provider's ring, which the render then plays out.
 */
#include "Platform/UIKit/Clock.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Platform/iOS/AVFoundationMediaLoader.h"
#include "Runtime/VirtualFileSystem/VideoAudioOutput.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"
#include "tests/TestSupport/MediaClipWriter.h"
#include "tests/TestSupport/MediaQueues.h"
#include "tests/TestSupport/SpinUntil.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// A clip's audio track routed by the media loader to an audio source: the
// loader's tap runs on the player's audio thread and the source mixes it.
class VideoLoaderAudioTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        RunRuntimeInitializations();
        uikit::RunLoop::Main().SetClock(&m_Clock);
        m_Priv.playback = &m_Playback;
    }
    // The loader was handed pointers to this fixture's members, so it is stopped, closed and
    // destroyed first. Queued work is drained and the run loop turned once while the manual clock
    // is still in place; the clock is then detached because it too is a member.
    void TearDown() override
    {
        if (m_Loader)
        {
            m_Loader->StopOutput();
            m_Loader->Close();
            m_Loader.reset();
        }
        EXPECT_TRUE(DrainMediaQueues());
        uikit::RunLoop::Main().RunOnce();
        uikit::RunLoop::Main().SetClock(nullptr);
        VideoAudioReleaseTracks(m_Playback.audioTracks);
        AudioSourceTest::TearDown();
    }

    static void OnError(void* target, const core::string& message)
    {
        static_cast<std::vector<std::string>*>(target)->push_back(message.c_str());
    }

    uikit::ManualClock m_Clock{10.0};
    PlayerPriv m_Priv;
    AVFoundationVideoPlayback m_Playback;
    std::unique_ptr<AVFoundationMediaLoader> m_Loader;
    std::vector<std::string> m_Errors;
};

TEST_F(VideoLoaderAudioTest, ARoutedTracksSamplesComeOutOfItsAudioSource)
{
    const std::string path = folder + "/clip.mov";
    MediaClipRecipe recipe;
    recipe.colours = {{200, 30, 40}, {30, 180, 60}};
    recipe.audio = {MediaClipAudioTrack{2, 48000, nullptr}};
    std::string error;
    ASSERT_TRUE(WriteMediaClip(path, recipe, error)) << error;

    AudioSource& source = AddSource(MakeObject("Screen"));
    VideoAudioTrack track;
    track.target = source.GetInstanceID();
    track.enabled = true;
    m_Playback.audioTracks.push_back(track);
    m_Loader = std::make_unique<AVFoundationMediaLoader>(&m_Priv, false);
    m_Priv.loader = m_Loader.get();
    m_Loader->SetErrorCallback(&VideoLoaderAudioTest::OnError, &m_Errors);
    ASSERT_TRUE(m_Loader->OpenWithURL(("file://" + path).c_str()));
    // An error also ends the wait, so a failed open shows its messages in the next assertion
    // instead of spinning on.
    ASSERT_TRUE(SpinUntil(
        [&]
        {
            uikit::RunLoop::Main().RunOnce();
            return m_Loader->IsReady() || !m_Errors.empty();
        }));
    ASSERT_TRUE(m_Loader->IsReady()) << ::testing::PrintToString(m_Errors);
    AudioSampleProvider* provider = m_Playback.audioTracks[0].sampleProvider;
    ASSERT_NE(provider, nullptr);

    m_Loader->Play();
    m_Clock.Advance(0.25);
    // The ring's indices count bytes: 0.25 s at 48000 Hz is 12000 frames, times 2 channels of
    // 4-byte floats, or 96000.
    const uint32_t bytes = 12000u * 2u * sizeof(float);
    AudioSampleRing& ring = provider->GetRing();
    ASSERT_TRUE(SpinUntil([&] { return ring.writeIndex.load() >= bytes; }));
    EXPECT_EQ(ring.writeIndex.load(), bytes) << "a quarter second, no more";

    const std::vector<float> out = Render(48000);
    ASSERT_EQ(OutputChannels(), 2);
    const long first = FirstSoundingFrame(out);
    ASSERT_GE(first, 0);
    // Leading silence may take up to half of the render. The bound also keeps the loop inside the
    // buffer: 24000 + 12000 frames is less than 48000.
    ASSERT_LE(first, 24000);
    for (long k = 0; k < 12000; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR(out[size_t(first + k) * 2 + size_t(c)], MediaClipAudioSample(0, c, k), 1e-6)
                << "frame " << k << " channel " << c;
    EXPECT_TRUE(m_Errors.empty());
}
} // namespace
