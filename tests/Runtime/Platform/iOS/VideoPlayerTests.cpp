/*
 * Checks video playback to a texture, to a view and through a resource loader, on a clock that
 * moves only when a test advances it. Two short clips are written once for the suite. A typical
 * test loads one, turns the main run loop until the delegate has counted a ready or error notice,
 * then moves the clock or seeks and compares pixels read back through GL with the clip's colours.
 * Notices arrive on the main run loop, so a wait that does not turn it would not see them.
 */
#include "Runtime/Platform/iOS/VideoPlayer.h"
#include "Runtime/Platform/iOS/VideoPlayerView.h"

#include "Classes/Corva/DisplaySurface.h"
#include "Platform/Media/AudioSession.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Platform/iOS/MediaLoaderBufferPool.h"
#include "Runtime/Platform/iOS/MediaLoaderResourceDelegate.h"
#include "Runtime/VirtualFileSystem/VideoDataFileProvider.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"
#include "tests/TestSupport/GLTestContext.h"
#include "tests/TestSupport/MediaClipWriter.h"
#include "tests/TestSupport/MediaQueues.h"
#include "tests/TestSupport/SpinUntil.h"

#include "Platform/UIKit/Clock.h"
#include "Platform/UIKit/RunLoop.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// One colour per second of the first clip, so the whole part of a time is the index: 1.5 s shows
// entry 1, the green one. The colours lie far apart, which lets the pixel checks allow 6 steps per
// channel without mistaking one for another.
constexpr MediaClipColour kVideoPlayerColours[3] = {{200, 30, 40}, {30, 180, 60}, {40, 60, 210}};

// Keeps counts, not flags, so that a notice sent twice is noticed. The last member tells a failure
// that carries a MediaError from one reported with text alone, where the pointer is null.
struct RecordingVideoDelegate : VideoPlayerDelegate
{
    void OnPlayerReady() override { ++ready; }
    void OnPlayerDidFinishPlayingVideo() override { ++finished; }
    void OnPlayerError(const media::MediaError* error) override
    {
        ++errors;
        lastErrorHadPlatformError = error != nullptr;
    }
    int ready = 0;
    int finished = 0;
    int errors = 0;
    bool lastErrorHadPlatformError = false;
};

// Clips of three seconds (red, green, blue at 10 frames a second, a stereo
// track; the second clip 2 seconds, 32 x 16), a main run loop on a manual
// clock, and the shared GL context current.
class VideoPlayerTest : public GLTest
{
protected:
    static void SetUpTestSuite()
    {
        // The process id in the name keeps test processes running side by side from overwriting or
        // deleting each other's clips.
        const std::string base =
            (std::filesystem::temp_directory_path() / ("corva_videoplayer_" + std::to_string(getpid()))).string();
        s_First = base + "_a.mov";
        s_Second = base + "_b.mov";
        MediaClipRecipe first;
        first.colours.assign(std::begin(kVideoPlayerColours), std::end(kVideoPlayerColours));
        // Two audio tracks, because the volume test has to see one mix entry for each and a single
        // track could not show that.
        first.audio = {MediaClipAudioTrack{2, 48000, nullptr}, MediaClipAudioTrack{1, 8000, nullptr}};
        MediaClipRecipe second;
        second.width = 32;
        second.height = 16;
        second.colours = {{255, 255, 255}, {0, 0, 0}};
        // A failure is only stored here; SetUp asserts on it in each test and prints s_Error. When
        // the first clip fails, the second is not tried, so the message stays that of the first
        // failure.
        s_Written = WriteMediaClip(s_First, first, s_Error) && WriteMediaClip(s_Second, second, s_Error);
    }
    static void TearDownTestSuite()
    {
        std::remove(s_First.c_str());
        std::remove(s_Second.c_str());
    }

    void SetUp() override
    {
        GLTest::SetUp();
        // A skip or fatal failure inside GLTest::SetUp returns only from that function, so it has
        // to be looked for here before going on without a usable context.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(s_Written) << s_Error;
        SetShellRenderingAPI(apiOpenGLES3);
        // Media time follows the run loop's clock, so m_Clock.Advance(0.5) moves a playing video
        // by half a second with no real waiting.
        uikit::RunLoop::Main().SetClock(&m_Clock);
        m_Player.SetDelegate(&m_Delegate);
    }
    void TearDown() override
    {
        // The order matters. Unloading stops new work, draining lets queued work finish, and one
        // more turn of the loop runs what that work posted while the player and delegate still
        // exist. The clock is taken out last, since the main loop outlives m_Clock.
        m_Player.UnloadPlayer();
        EXPECT_TRUE(DrainMediaQueues());
        uikit::RunLoop::Main().RunOnce();
        uikit::RunLoop::Main().SetClock(nullptr);
        GLTest::TearDown();
    }

    // Turns the main loop once before each look at the condition, so the condition may depend on
    // notices delivered there. The result is false when SpinUntil gives up, which is why callers
    // assert on it.
    template <class Condition> bool RunMainUntil(Condition condition)
    {
        return SpinUntil(
            [&]
            {
                uikit::RunLoop::Main().RunOnce();
                return condition();
            });
    }

    // True means that a notice arrived, not that the movie loaded: an error ends the wait as well,
    // and callers check the counts themselves. Comparing with the count from before the load keeps
    // earlier notices from ending the wait early.
    bool LoadAndWait(const std::string& path)
    {
        const int before = m_Delegate.ready + m_Delegate.errors;
        if (!m_Player.LoadVideo("file://" + path))
            return false;
        return RunMainUntil([&] { return m_Delegate.ready + m_Delegate.errors > before; });
    }

    // Reads a texture by attaching it to a temporary framebuffer, so the GL context has to be
    // current. An incomplete framebuffer gives zeroed pixels instead of a failure, which then
    // shows up in the caller's colour checks. Framebuffer 0 is left bound.
    static std::vector<uint8_t> ReadTexture(GLuint name, int width, int height)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    uikit::ManualClock m_Clock{50.0};
    RecordingVideoDelegate m_Delegate;
    VideoPlayer m_Player;
    static inline std::string s_First;
    static inline std::string s_Second;
    static inline std::string s_Error;
    static inline bool s_Written = false;
};

TEST_F(VideoPlayerTest, ReadinessComesOnceAfterTheItemAndTheAsset)
{
    // With nothing loaded the player answers with a zero duration and refuses to play.
    EXPECT_EQ(m_Player.DurationSeconds(), 0.0f);
    EXPECT_FALSE(m_Player.ReadyToPlay());
    EXPECT_FALSE(m_Player.PlayVideoPlayer());
    ASSERT_TRUE(LoadAndWait(s_First));
    EXPECT_EQ(m_Delegate.ready, 1);
    EXPECT_EQ(m_Delegate.errors, 0);
    EXPECT_TRUE(m_Player.ReadyToPlay());
    EXPECT_NEAR(m_Player.DurationSeconds(), 3.0f, 0.05f);
    // The first recipe sets no size, so 64 x 48 is the recipe's default; the pixel offsets in
    // later tests depend on it.
    EXPECT_EQ(m_Player.GetVideoSize().width, 64.0);
    EXPECT_EQ(m_Player.GetVideoSize().height, 48.0);
    // More turns bring no second notice.
    for (int i = 0; i < 5; ++i)
        uikit::RunLoop::Main().RunOnce();
    EXPECT_EQ(m_Delegate.ready, 1);
    EXPECT_FALSE(m_Player.IsPlaying());
    EXPECT_TRUE(m_Player.PlayVideoPlayer());
    EXPECT_TRUE(m_Player.IsPlaying());
    m_Player.Pause();
    EXPECT_FALSE(m_Player.IsPlaying());
    m_Player.Resume();
    EXPECT_TRUE(m_Player.IsPlaying());
}

TEST_F(VideoPlayerTest, PlaysToATextureTheFrameDueAfterThePlayersTime)
{
    ASSERT_TRUE(LoadAndWait(s_First));
    ASSERT_TRUE(m_Player.PlayToTexture());
    struct Case
    {
        double at;
        int colour;
    };
    // The frame held is the first later than the player's time: at 0.95 s
    // that is the frame of 1.0 s.
    const Case cases[] = {{0.45, 0}, {1.5, 1}, {2.45, 2}, {0.95, 1}};
    double now = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.at);
        // Only the last case goes back, from 2.45 to 0.95, and is reached by seeking instead of
        // advancing the clock. PlayToTexture then makes a reader that begins at the start of the
        // clip, and the seek is repeated so the player stands at the wanted time when the frame is
        // asked for.
        if (c.at < now)
        {
            m_Player.SeekToTimestamp(media::MakeMediaTimeWithSeconds(c.at, 600));
            ASSERT_TRUE(m_Player.PlayToTexture()) << "a new reader from the start";
            m_Player.SeekToTimestamp(media::MakeMediaTimeWithSeconds(c.at, 600));
        }
        else
            m_Clock.Advance(c.at - now);
        now = c.at;
        const uintptr_t texture = m_Player.CurFrameTexture();
        ASSERT_NE(texture, 0u);
        const std::vector<uint8_t> pixels = ReadTexture(GLuint(texture), 64, 48);
        // Byte offset of column 32 in row 24 with four bytes per pixel: (24 * 64 + 32) * 4 = 6272.
        // The middle is far from the edges, and the clip has one colour per frame, so row order
        // does not matter.
        const size_t centre = (24 * 64 + 32) * 4;
        EXPECT_NEAR(pixels[centre + 0], kVideoPlayerColours[c.colour].r, 6);
        EXPECT_NEAR(pixels[centre + 1], kVideoPlayerColours[c.colour].g, 6);
        EXPECT_NEAR(pixels[centre + 2], kVideoPlayerColours[c.colour].b, 6);
        GLint filter = 0;
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(filter, GL_LINEAR);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VideoPlayerTest, PlaysToAViewThatShowsTheFrames)
{
    auto view = std::make_shared<VideoPlayerView>(uikit::Rect{{0, 0}, {64, 48}});
    EXPECT_FALSE(m_Player.PlayToView(*view)) << "not ready";
    EXPECT_EQ(view->GetPlayer(), nullptr);
    ASSERT_TRUE(LoadAndWait(s_First));
    ASSERT_TRUE(m_Player.PlayToView(*view));
    ASSERT_EQ(view->GetPlayer().get(), m_Player.GetPlayer());
    // PlayToView starts playback by itself; no call to PlayVideoPlayer came before.
    EXPECT_TRUE(m_Player.IsPlaying());
    std::vector<uint8_t> pixels;
    // Pixels are read during the present notice, from the framebuffer bound at that moment. The
    // vector stays empty if nothing is presented, and the size check below catches that before the
    // pixels are indexed.
    view->GetPlayerLayer().SetPresentObserver(
        [&](uikit::GLLayer&)
        {
            pixels.assign(64 * 48 * 4, 0);
            glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        });
    m_Clock.Advance(1.5);
    uikit::RunLoop::Main().RunOnce();
    ASSERT_EQ(pixels.size(), 64u * 48u * 4u);
    const size_t centre = (24 * 64 + 32) * 4;
    EXPECT_NEAR(pixels[centre + 0], kVideoPlayerColours[1].r, 6);
    EXPECT_NEAR(pixels[centre + 1], kVideoPlayerColours[1].g, 6);
    EXPECT_NEAR(pixels[centre + 2], kVideoPlayerColours[1].b, 6);
    // Released, the view lets go of the player.
    std::weak_ptr<media::Player> player = view->GetPlayer();
    // The weak pointer adds no owner, so it expires only when both the view and m_Player have let
    // go. A share kept by either one would fail the last check.
    view.reset();
    m_Player.UnloadPlayer();
    EXPECT_TRUE(player.expired());
}

TEST_F(VideoPlayerTest, TwoRequestsAtOneTimeGiveOneTextureWithoutARead)
{
    ASSERT_TRUE(LoadAndWait(s_First));
    ASSERT_TRUE(m_Player.PlayToTexture());
    m_Clock.Advance(0.5);
    const uintptr_t first = m_Player.CurFrameTexture();
    ASSERT_NE(first, 0u);
    const std::vector<uint8_t> before = ReadTexture(GLuint(first), 64, 48);
    // An equal texture name alone could hide an upload into the same texture, so the contents are
    // compared as well.
    EXPECT_EQ(m_Player.CurFrameTexture(), first);
    EXPECT_EQ(ReadTexture(GLuint(first), 64, 48), before);
    // Time moving within the held frame's span reads nothing new either.
    m_Clock.Advance(0.01);
    // Frames are 0.1 s apart. At 0.5 s the held frame is the first later one, that of 0.6 s, and
    // at 0.51 s it still is.
    EXPECT_EQ(m_Player.CurFrameTexture(), first);
}

TEST_F(VideoPlayerTest, SeeksGoToWholeSeconds)
{
    ASSERT_TRUE(LoadAndWait(s_First));
    // Seeks round to the nearest second, with a half going up: 2.6 gives 3, 1.2 gives 1 and 0.5
    // gives 1, not 0. Whole seconds can be compared exactly.
    const std::pair<float, double> cases[] = {{2.6f, 3.0}, {1.2f, 1.0}, {0.5f, 1.0}};
    for (const auto& c : cases)
    {
        m_Player.SeekTo(c.first);
        EXPECT_EQ(media::GetMediaTimeSeconds(m_Player.GetPlayer()->GetCurrentTime()), c.second) << c.first;
    }
    m_Player.Rewind();
    EXPECT_EQ(media::GetMediaTimeSeconds(m_Player.GetPlayer()->GetCurrentTime()), 0.0);
}

TEST_F(VideoPlayerTest, ASecondMovieInTheSamePlayerPlaysTheSecondMovie)
{
    ASSERT_TRUE(LoadAndWait(s_First));
    // Kept as a bare address, only to show later that loading another movie swaps the item and not
    // the player.
    media::Player* player = m_Player.GetPlayer();
    // The new item arrives while the first asset counts as ready (one
    // notice), and becomes ready itself (another).
    ASSERT_TRUE(m_Player.LoadVideo("file://" + s_Second));
    // Three notices in all: one from the first load and the two described above. Waiting for just
    // two would go on before the second item is ready.
    ASSERT_TRUE(RunMainUntil([&] { return m_Delegate.ready == 3; }));
    EXPECT_EQ(m_Player.GetPlayer(), player) << "the player stays";
    EXPECT_NEAR(m_Player.DurationSeconds(), 2.0f, 0.05f);
    ASSERT_TRUE(m_Player.PlayToTexture());
    m_Clock.Advance(0.2);
    const uintptr_t texture = m_Player.CurFrameTexture();
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(m_Player.GetVideoSize().width, 32.0);
    const std::vector<uint8_t> pixels = ReadTexture(GLuint(texture), 32, 16);
    // The second clip opens in white, so the first byte, red, is near 255. The first clip opens
    // with red at 200, well outside the tolerance.
    EXPECT_NEAR(pixels[0], 255, 6);
}

TEST_F(VideoPlayerTest, TheEndReachesTheDelegate)
{
    ASSERT_TRUE(LoadAndWait(s_Second));
    ASSERT_TRUE(m_Player.PlayVideoPlayer());
    // The clip lasts 2 s, so 2.5 s takes the player past its end in one step. Playback then stops
    // without a call to Pause.
    m_Clock.Advance(2.5);
    ASSERT_TRUE(RunMainUntil([&] { return m_Delegate.finished == 1; }));
    EXPECT_FALSE(m_Player.IsPlaying());
}

TEST_F(VideoPlayerTest, TheVolumeMixHasOneEntryPerAudioTrack)
{
    // Without an item there are no audio tracks to set a volume for, so the call reports false.
    EXPECT_FALSE(m_Player.SetAudioVolume(0.5f));
    ASSERT_TRUE(LoadAndWait(s_First));
    ASSERT_TRUE(m_Player.SetAudioVolume(0.25f));
    const std::vector<media::AudioMixInputParameters> mix = m_Player.GetPlayer()->GetCurrentItem()->GetAudioMix();
    const std::vector<media::TrackInfo> audio =
        m_Player.GetPlayer()->GetCurrentItem()->GetAsset()->GetTracksWithMediaType(media::kMediaTypeAudio);
    ASSERT_EQ(mix.size(), 2u);
    for (size_t i = 0; i < mix.size(); ++i)
    {
        // Entries come in the order of the asset's audio tracks, matched by track ID, and time
        // zero makes the volume hold from the start.
        EXPECT_EQ(mix[i].trackID, audio[i].trackID);
        EXPECT_EQ(mix[i].volume, 0.25f);
        EXPECT_EQ(mix[i].time, media::ZeroMediaTime());
    }
}

TEST_F(VideoPlayerTest, FailuresPrintTheirCategoryAndReachTheDelegate)
{
    testing::internal::CaptureStdout();
    // A missing file is not refused here. LoadVideo returns true, and the failure comes later
    // through the delegate, so the output is captured from before the load until the error is
    // counted.
    ASSERT_TRUE(m_Player.LoadVideo("file:///nonexistent/movie.mov"));
    ASSERT_TRUE(RunMainUntil([&] { return m_Delegate.errors == 1; }));
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches only at the beginning, so this checks the first line and lets
    // more text follow it.
    EXPECT_EQ(out.rfind("[prepareAsset]Error: The operation could not be completed\n", 0), 0u) << out;
    EXPECT_TRUE(m_Delegate.lastErrorHadPlatformError);
    EXPECT_EQ(m_Delegate.ready, 0);
    EXPECT_FALSE(m_Player.LoadVideo(""));

    testing::internal::CaptureStdout();
    m_Player.ReportErrorWithString("canAddOutput returned false", "prepareReader");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[prepareReader]Error: canAddOutput returned false\n");
    // An error reported from a string has no MediaError behind it, so the delegate is given null.
    EXPECT_FALSE(m_Delegate.lastErrorHadPlatformError);
}

TEST_F(VideoPlayerTest, ANonFileMovieIsRefusedForTextures)
{
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture("file:///movies/a.mov"));
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture("http://example.invalid/a.mov"));
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture("corvavideo://a.mov"));
    // A clip served through the resource loader plays, but not to a texture.
    std::vector<uint8_t> bytes;
    {
        std::FILE* file = std::fopen(s_Second.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        uint8_t chunk[4096];
        size_t read;
        while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + read);
        std::fclose(file);
    }
    // The file system has to exist before the provider opens the clip, and the inner block ends
    // the provider before DestroyFileSystem runs.
    CreateFileSystem();
    {
        VideoDataFileProvider provider;
        ASSERT_TRUE(provider.Init(s_Second.c_str(), 0, 0));
        MediaLoaderBufferPool pool;
        std::atomic<bool> tracksReady{false};
        MediaLoaderResourceDelegate delegate(provider, pool, tracksReady);
        std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create("corvavideo://clip.mov");
        asset->GetResourceLoader().SetDelegate(&delegate,
                                               &media::GetGlobalDispatchQueue(media::kDispatchQueuePriorityHigh));
        std::atomic<bool> loaded{false};
        asset->LoadValuesAsynchronously({"tracks", "playable"}, [&] { loaded = true; });
        // The completion may run on another thread, hence the atomic flag. This wait does not turn
        // the main loop, as the flag is set without its help.
        ASSERT_TRUE(SpinUntil([&] { return loaded.load(); }));
        m_Player.PrepareAsset(asset, {"tracks", "playable"});
        ASSERT_TRUE(RunMainUntil([&] { return m_Delegate.ready == 1 || m_Delegate.errors > 0; }));
        ASSERT_EQ(m_Delegate.errors, 0);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(m_Player.PlayToTexture());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[prepareReader]Error: non-file url. no video to texture.\n");
        EXPECT_EQ(m_Player.CurFrameTexture(), 0u);
        EXPECT_TRUE(m_Player.PlayVideoPlayer());
        // The player and the loader let go of the delegate before the block ends, because the
        // delegate, pool and provider are locals that requests must not reach afterwards.
        m_Player.UnloadPlayer();
        asset->GetResourceLoader().SetDelegate(nullptr, nullptr);
    }
    DestroyFileSystem();
}

TEST(VideoPlayerScalingTest, AspectFillOnlyWhenTheRatiosMatchWithinAPixel)
{
    struct Case
    {
        VideoPlayerSize video;
        VideoPlayerSize screen;
        bool fill;
    };
    // Scaled to the screen's width, 1920 x 1080 is 750.375 high on 1334 x 750, less than a pixel
    // off, so it fills. On 1136 x 640 it is 639 high, a full pixel off, and does not. A zero size
    // on either side never fills.
    const Case cases[] = {
        {{1920, 1080}, {1136, 640}, false}, {{1920, 1080}, {1334, 750}, true}, {{1920, 1080}, {1920, 1080}, true},
        {{640, 480}, {1334, 750}, false},   {{1920, 1080}, {0, 0}, false},     {{0, 0}, {1334, 750}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoPlayer::CheckScalingModeAspectFill(c.video, c.screen), c.fill)
            << c.video.width << "x" << c.video.height << " on " << c.screen.width << "x" << c.screen.height;
}

// Last of the file: the route flag, once set, stays for the process.
TEST_F(VideoPlayerTest, AfterARouteChangeATextureRequestRestartsAStoppedPlayer)
{
    ASSERT_TRUE(LoadAndWait(s_First));
    ASSERT_TRUE(m_Player.PlayToTexture());
    m_Player.Pause();
    m_Clock.Advance(0.3);
    // Called for its side effect: asking for a texture is what may restart the player. Before a
    // route change, a paused player stays paused.
    m_Player.CurFrameTexture();
    EXPECT_EQ(m_Player.GetPlayer()->GetRate(), 0.0f) << "no route change seen yet";
    media::AudioSession::Shared().NoteRouteChange();
    EXPECT_TRUE(VideoPlayer::HasSeenAudioRouteChange());
    // The same request now sets the rate back to 1, even though the player was stopped by an
    // explicit Pause.
    m_Player.CurFrameTexture();
    EXPECT_EQ(m_Player.GetPlayer()->GetRate(), 1.0f);
}
} // namespace
