/*
 * Plays short generated clips over a launched shell and checks who owns the screen and whether the
 * engine is paused, first through MPVideoPlayback and then through AVKitVideoPlayback. Each test
 * launches the shell in a child process, writes its clips, starts a playback and turns the run
 * loop until the movie appears. It then ends the movie by its clock, a touch, a dismissal or a
 * release. The engine must be paused from creation until that end and run again afterwards. Frames
 * are checked by reading pixels back while the player layer presents, with the time set through
 * the test's clock.
 */
#include "tests/Classes/AppController/AppControllerTestSupport.h"

#include "Platform/Media/AudioSession.h"
#include "Platform/Media/MoviePlayerController.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerLayer.h"
#include "Platform/Media/PlayerViewController.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UIKit/Event.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Runtime/Platform/iOS/CancelOnTouchView.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Platform/iOS/FullScreenMovie.h"
#include "tests/TestSupport/MediaClipWriter.h"
#include "tests/TestSupport/SpinUntil.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The order matters: the tests expect index 1 at 1.5 seconds and index 2 at 2.5 seconds, so each
// colour holds for one second. The colours lie far apart, so a neighbouring frame can't pass for
// the right one.
constexpr MediaClipColour kMovieColours[3] = {{200, 30, 40}, {30, 180, 60}, {40, 60, 210}};

// A full-screen movie over the launched shell: clips written in the test's
// own folder, the run loop turned until the movie plays.
class FullScreenMovieTest : public AppControllerTest
{
protected:
    // The process id keeps test processes that run side by side from sharing a file, while the
    // name must differ between the clips of one test. A failed write is reported but doesn't stop
    // the caller, which still gets a URL.
    std::string WriteClip(const char* name, int width, int height)
    {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  (std::string("corva_movie_") + std::to_string(getpid()) + "_" + name + ".mov"))
                                     .string();
        MediaClipRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.colours.assign(std::begin(kMovieColours), std::end(kMovieColours));
        std::string error;
        EXPECT_TRUE(WriteMediaClip(path, recipe, error)) << error;
        m_Written.push_back(path);
        return "file://" + path;
    }
    // A clip of one subtitle track: loadable, with neither video nor audio.
    std::string WriteClipWithoutMedia()
    {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("corva_movie_" + std::to_string(getpid()) + "_text.mov"))
                .string();
        // Noted before anything is written, so a half-written file is removed as well. Removing a
        // path that was never created does no harm.
        m_Written.push_back(path);
        AVFormatContext* format = nullptr;
        if (avformat_alloc_output_context2(&format, nullptr, "mov", path.c_str()) < 0 || format == nullptr)
            return "";
        AVStream* stream = avformat_new_stream(format, nullptr);
        // Each later step runs only while ok holds, so a failure anywhere skips ahead to the one
        // cleanup below instead of returning with the context still open.
        bool ok = stream != nullptr;
        if (ok)
        {
            stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
            stream->codecpar->codec_id = AV_CODEC_ID_MOV_TEXT;
            stream->time_base = AVRational{1, 1000};
        }
        ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(format, nullptr) >= 0;
        if (ok)
        {
            // A MOV text sample starts with a 16-bit big-endian length: 0, 2 announces the two
            // bytes h and i.
            static const uint8_t kText[] = {0, 2, 'h', 'i'};
            AVPacket* packet = av_packet_alloc();
            av_new_packet(packet, sizeof(kText));
            std::memcpy(packet->data, kText, sizeof(kText));
            packet->pts = packet->dts = 0;
            packet->duration = 1000;
            packet->stream_index = stream->index;
            ok = av_interleaved_write_frame(format, packet) >= 0 && av_write_trailer(format) >= 0;
            av_packet_free(&packet);
        }
        // avformat_free_context doesn't close the output opened with avio_open, so the file is
        // closed first. After a failed open pb is null and there is nothing to close.
        if (format->pb != nullptr)
            avio_closep(&format->pb);
        avformat_free_context(format);
        EXPECT_TRUE(ok) << "the text clip";
        // It loads: the movie ends for its media, not for its source.
        std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create("file://" + path);
        // Atomic because the completion may arrive on another thread than the one spinning here.
        std::atomic<bool> loaded{false};
        asset->LoadValuesAsynchronously({"tracks"}, [&] { loaded = true; });
        EXPECT_TRUE(SpinUntil([&] { return loaded.load(); }));
        EXPECT_EQ(asset->StatusOfValue("tracks"), media::kKeyValueStatusLoaded);
        EXPECT_TRUE(asset->GetTracksWithMediaType(media::kMediaTypeVideo).empty());
        EXPECT_TRUE(asset->GetTracksWithMediaType(media::kMediaTypeAudio).empty());
        return "file://" + path;
    }

    // Google Test calls this after a failed ASSERT too, so the clips don't pile up in the
    // temporary folder.
    void TearDown() override
    {
        for (const std::string& path : m_Written)
            std::remove(path.c_str());
        AppControllerTest::TearDown();
    }

    // Turns until the playback's movie plays or the playback is over.
    bool TurnUntilPlaying(MPVideoPlayback& playback)
    {
        // The turn comes before the check because the movie player is made only on the turn after
        // creation; checked first, its null would read as a movie already over. True covers both
        // outcomes, so a caller that needs a playing movie must still test GetMoviePlayer for
        // null.
        return SpinUntil(
            [&]
            {
                Turn();
                media::MoviePlayerController* movie = playback.GetMoviePlayer();
                return movie == nullptr || (movie->GetPlayer() != nullptr && movie->GetPlayer()->GetRate() != 0.0f);
            });
    }

    // The last step of each test: the application is told to terminate while it still exists, and
    // only then is it shut down.
    void End()
    {
        m_App->Terminate(0);
        uikit::Application::Shutdown();
    }

    std::vector<std::string> m_Written;
};

TEST_F(FullScreenMovieTest, TheEngineIsPausedForTheWholeMovieWhoseFramesShowOnTheWindow)
{
    // Only the child goes on from here, so the launched application and its global state end with
    // that process.
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    const std::string url = WriteClip("frames", 64, 48);
    // The baseline: without it, the paused state checked after creation could be left over from
    // the launch.
    ASSERT_EQ(CorvaIsPaused(), 0);
    std::shared_ptr<MPVideoPlayback> playback = MPVideoPlayback::InitAndPlay(
        url, uikit::Color{0.0f, 0.0f, 0.0f, 1.0f}, 0, media::kMovieScalingModeAspectFit, false);
    // Current holds a plain pointer, so the shared pointer above remains what keeps the playback
    // alive. The end of the movie must clear it, which is checked further down.
    MPVideoPlayback::SetCurrent(playback.get());
    EXPECT_EQ(CorvaIsPaused(), 1) << "paused at creation";
    EXPECT_EQ(playback->GetMoviePlayer(), nullptr) << "started on the next turn";
    ASSERT_TRUE(TurnUntilPlaying(*playback));
    media::MoviePlayerController* movie = playback->GetMoviePlayer();
    ASSERT_NE(movie, nullptr);
    uikit::View* root = controller.GetRootView();
    ASSERT_EQ(movie->GetView()->Superview(), root);
    EXPECT_EQ(movie->GetView()->Frame().size.width, root->Bounds().size.width);
    EXPECT_EQ(movie->GetView()->Frame().size.height, root->Bounds().size.height);

    // The window's surface shows the frame due at the movie's time.
    media::PlayerLayer& layer = movie->GetView()->GetPlayerLayer();
    std::vector<uint8_t> pixels;
    // The pixels are read inside the callback, while the presented frame is still there to read.
    // The callback writes to a local vector by reference, so that vector has to outlive any
    // present it sees.
    layer.SetPresentObserver(
        [&](uikit::GLLayer& presented)
        {
            pixels.assign(size_t(presented.DrawableWidth()) * size_t(presented.DrawableHeight()) * 4, 0);
            glReadPixels(0, 0, presented.DrawableWidth(), presented.DrawableHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.data());
        });
    // 1.5 seconds is the middle of the second colour, half a second from either change, so a small
    // offset in timing can't pick the wrong frame. The turn after it presents that frame.
    m_Clock.Advance(1.5);
    Turn();
    const int width = layer.DrawableWidth();
    const int height = layer.DrawableHeight();
    // Also proves that the observer ran: without a present the vector would still be empty, and
    // the read below would go past its end.
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height) * 4);
    // Four bytes a pixel, row by row. A drawable of 320 x 480 gives (240 * 320 + 160) * 4 =
    // 307840. The centre lies inside the movie even where aspect fit leaves bars.
    const uint8_t* centre = pixels.data() + (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
    // A little room for colour conversion: a green of 176 passes for the written 180, but neither
    // neighbouring colour comes close.
    EXPECT_NEAR(centre[0], kMovieColours[1].r, 6);
    EXPECT_NEAR(centre[1], kMovieColours[1].g, 6);
    EXPECT_NEAR(centre[2], kMovieColours[1].b, 6);
    EXPECT_EQ(CorvaIsPaused(), 1) << "still paused while it plays";

    // An unplugged output pauses the platform's playback; the movie goes on.
    movie->Pause();
    media::AudioSession::Shared().NoteRouteChange();
    // The rate was 0 after the pause, so 1 shows that the route change itself started the movie
    // again.
    EXPECT_EQ(movie->GetPlayer()->GetRate(), 1.0f);

    // The end finishes it: the view leaves, the engine resumes.
    m_Clock.Advance(2.0);
    // The clock now stands at 3.5 seconds, past the three one-second colours. The playback has to
    // notice by itself, over as many turns as it takes. Afterwards movie and layer are stale
    // pointers and must not be used.
    ASSERT_TRUE(SpinUntil(
        [&]
        {
            Turn();
            return playback->GetMoviePlayer() == nullptr;
        }));
    EXPECT_EQ(CorvaIsPaused(), 0);
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);
    // Looked up by type, since the root view may hold other subviews; the cast gives null for
    // those.
    for (const std::shared_ptr<uikit::View>& subview : root->Subviews())
        EXPECT_EQ(dynamic_cast<media::PlayerLayerView*>(subview.get()), nullptr);
    // Again, and released: nothing more, and the engine is left running.
    playback->Finish();
    playback.reset();
    EXPECT_EQ(CorvaIsPaused(), 0);
    End();
}

TEST_F(FullScreenMovieTest, ATouchThatEndsFinishesTheMovieOneThatIsCancelledDoesNot)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    // The last argument asks for cancel on touch, which puts a CancelOnTouchView between the root
    // view and the movie's view. Without it the movie's view sits directly in the root, as the
    // first test shows.
    std::shared_ptr<MPVideoPlayback> playback = MPVideoPlayback::InitAndPlay(
        WriteClip("touch", 64, 48), uikit::Color(), 0, media::kMovieScalingModeAspectFit, true);
    MPVideoPlayback::SetCurrent(playback.get());
    ASSERT_TRUE(TurnUntilPlaying(*playback));
    CancelOnTouchView* cancel = playback->GetCancelOnTouchView();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->Superview(), controller.GetRootView());
    EXPECT_EQ(playback->GetMoviePlayer()->GetView()->Superview(), cancel);
    EXPECT_EQ(cancel->Frame().size.width, controller.GetRootView()->Bounds().size.width);
    // The cancelled touch is sent first, since the ended one takes the view away. The movie must
    // still be there and the engine still paused.
    cancel->TouchesCancelled(uikit::TouchSet(), uikit::Event());
    EXPECT_NE(playback->GetMoviePlayer(), nullptr);
    EXPECT_EQ(CorvaIsPaused(), 1);
    cancel->TouchesEnded(uikit::TouchSet(), uikit::Event());
    // No turn of the run loop lies between the touch and these checks: the finish must be complete
    // when TouchesEnded returns. The cancel pointer is not used again.
    EXPECT_EQ(playback->GetMoviePlayer(), nullptr);
    EXPECT_EQ(playback->GetCancelOnTouchView(), nullptr);
    EXPECT_TRUE(controller.GetRootView()->Subviews().empty());
    EXPECT_EQ(CorvaIsPaused(), 0);
    End();
}

TEST_F(FullScreenMovieTest, WhatTheMovieTellsDecidesItsEndAndItsScaling)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    const uikit::Size root = controller.GetRootView()->Bounds().size;
    // A movie of the screen's own shape (a tenth of its size, even).
    const int sameWidth = int(root.width / 10) / 2 * 2;
    // Divided by ten, cut to a whole number and rounded down to even: 320 x 480 gives 32 x 48, the
    // same shape. 375 x 667 gives 36 x 66, which is not.
    const int sameHeight = int(root.height / 10) / 2 * 2;
    ASSERT_GT(sameWidth, 0);
    // Stops here when rounding changed the shape, because the aspect fill case would then fail for
    // a reason that has nothing to do with the playback.
    ASSERT_NEAR(double(sameWidth) / sameHeight, root.width / root.height, 1e-9) << "pick a screen of even tenths";
    struct Case
    {
        const char* name;
        std::string url;
        // -1: the movie ends at once; -2: no movie player can be made.
        int64_t scalingAfter;
    };
    // The clips are all written while this table is built, before the first playback pauses the
    // engine.
    const Case cases[] = {
        {"another shape keeps aspect fit", WriteClip("other", 64, 64), media::kMovieScalingModeAspectFit},
        {"the screen's shape fills it", WriteClip("same", sameWidth, sameHeight), media::kMovieScalingModeAspectFill},
        {"an unknown source ends it", "ftp://nowhere.invalid/movie.mov", -1},
        {"no media ends it", WriteClipWithoutMedia(), -1},
        {"without a movie player the engine waits for the release", "", -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<MPVideoPlayback> playback =
            MPVideoPlayback::InitAndPlay(c.url, uikit::Color(), 0, media::kMovieScalingModeAspectFit, false);
        MPVideoPlayback::SetCurrent(playback.get());
        ASSERT_TRUE(TurnUntilPlaying(*playback));
        // Tested before the check for less than zero, which -2 would also meet. Here the playback
        // has not finished, it merely has no player, so the engine stays paused until the release.
        if (c.scalingAfter == -2)
        {
            EXPECT_EQ(playback->GetMoviePlayer(), nullptr);
            EXPECT_EQ(CorvaIsPaused(), 1);
            playback.reset();
            EXPECT_EQ(CorvaIsPaused(), 0);
            continue;
        }
        if (c.scalingAfter < 0)
        {
            // The playback finished on its own, so the engine already runs while the playback
            // object still exists.
            EXPECT_EQ(playback->GetMoviePlayer(), nullptr);
            EXPECT_EQ(CorvaIsPaused(), 0);
            continue;
        }
        ASSERT_NE(playback->GetMoviePlayer(), nullptr);
        // The playback's own mode and the one handed to the player must change together; each case
        // starts from aspect fit.
        EXPECT_EQ(playback->GetScalingMode(), c.scalingAfter);
        EXPECT_EQ(playback->GetMoviePlayer()->GetScalingMode(), c.scalingAfter);
        EXPECT_EQ(CorvaIsPaused(), 1);
        playback.reset();
        EXPECT_EQ(CorvaIsPaused(), 0) << "released, it finishes";
    }
    End();
}
} // namespace

namespace
{
TEST_F(FullScreenMovieTest, TheAVKitFormIsPresentedOnceAndEndsOnItsDismissal)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    ASSERT_TRUE(AVKitVideoPlayback::IsSupported());
    // As the game's showing does (a seam here): the root controller in the window.
    controller.GetWindow()->SetRootViewController(controller.GetRootViewController()->shared_from_this());
    // The loop below recognises the presentation by the top-most controller no longer being this
    // one, so the two must be equal before it starts.
    ASSERT_EQ(controller.TopMostController(), controller.GetRootViewController());
    const std::string url = WriteClip("avkit", 64, 48);
    struct Case
    {
        const char* name;
        bool showControls;
        bool cancelOnTouch;
        enum
        {
            kDismissal,
            kFinishTwice,
            kTap
        } end;
    };
    // The cases differ in how the playback ends. Only the last has cancel on touch, which its tap
    // needs, and only the first hides the controls, which decides the status bar.
    const Case cases[] = {{"dismissed", false, false, Case::kDismissal},
                          {"finished twice", true, false, Case::kFinishTwice},
                          {"tapped away", true, true, Case::kTap}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<AVKitVideoPlayback> playback = AVKitVideoPlayback::InitAndPlay(
            url, uikit::Color(), c.showControls, media::kLayerVideoGravityResizeAspect, c.cancelOnTouch);
        AVKitVideoPlayback::SetCurrent(playback.get());
        EXPECT_EQ(CorvaIsPaused(), 1);
        ASSERT_TRUE(SpinUntil(
            [&]
            {
                Turn();
                return controller.TopMostController() != controller.GetRootViewController();
            }));
        media::PlayerViewController* shown = playback->GetVideoViewController();
        ASSERT_NE(shown, nullptr);
        // Keeps the controller alive after the playback lets go of it: answers points into the
        // same object and is asked once more after the end.
        const std::shared_ptr<uikit::ViewController> keep = shown->shared_from_this();
        EXPECT_EQ(controller.TopMostController(), shown);
        EXPECT_FALSE(shown->AllowsPictureInPicturePlayback());
        EXPECT_EQ(shown->GetPlayer().get(), playback->GetVideoPlayer()->GetPlayer());
        EXPECT_TRUE(playback->GetVideoPlayer()->IsPlaying());
        EXPECT_EQ(shown->SupportedInterfaceOrientations(),
                  controller.GetRootViewController()->SupportedInterfaceOrientations());
        const auto* answers = dynamic_cast<const CorvaPlayerViewController*>(shown);
        ASSERT_NE(answers, nullptr);
        // The status bar follows the controls: hidden in the first case, which shows none, and
        // visible in the other two.
        EXPECT_EQ(answers->PrefersStatusBarHidden(), !c.showControls);
        // Ready again: not presented a second time.
        playback->OnPlayerReady();
        EXPECT_EQ(controller.GetRootViewController()->PresentedViewController(), shown);
        // A second presentation could replace the controller on the root or stack another on top
        // of this one; the two checks cover both.
        EXPECT_EQ(shown->PresentedViewController(), nullptr);

        // The window's surface shows the movie.
        media::PlayerLayer& layer = shown->GetPlayerView().GetPlayerLayer();
        std::vector<uint8_t> pixels;
        layer.SetPresentObserver(
            [&](uikit::GLLayer& presented)
            {
                pixels.assign(size_t(presented.DrawableWidth()) * size_t(presented.DrawableHeight()) * 4, 0);
                glReadPixels(0, 0, presented.DrawableWidth(), presented.DrawableHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                             pixels.data());
            });
        // The middle of the third colour, which runs from 2 to 3 seconds, so the movie has not yet
        // ended.
        m_Clock.Advance(2.5);
        Turn();
        const int width = layer.DrawableWidth();
        const int height = layer.DrawableHeight();
        ASSERT_EQ(pixels.size(), size_t(width) * size_t(height) * 4);
        const uint8_t* centre = pixels.data() + (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
        EXPECT_NEAR(centre[0], kMovieColours[2].r, 6);
        EXPECT_NEAR(centre[1], kMovieColours[2].g, 6);
        EXPECT_NEAR(centre[2], kMovieColours[2].b, 6);
        // The observer refers to this pass's pixels, while keep holds the controller beyond the
        // end of the movie. It is taken off before another present could write to the vector.
        layer.SetPresentObserver(nullptr);

        // A gesture that has not ended, or any without cancel-on-touch, ends nothing.
        playback->HandleTap(false);
        // Left out for the tapped case, where an ended tap would finish the movie before the
        // switch below gets to it.
        if (!c.cancelOnTouch)
            playback->HandleTap(true);
        ASSERT_NE(playback->GetVideoViewController(), nullptr);
        if (c.cancelOnTouch)
        {
            ASSERT_NE(playback->GetCancelOnTouchView(), nullptr);
            EXPECT_EQ(playback->GetCancelOnTouchView()->Superview(), shown->GetView());
        }
        switch (c.end)
        {
        case Case::kDismissal:
            // Goes past the playback altogether: it must learn of the dismissal from its
            // controller and finish by itself.
            controller.GetRootViewController()->DismissViewController(false);
            break;
        case Case::kFinishTwice:
            playback->Finish();
            playback->Finish();
            break;
        case Case::kTap:
            playback->HandleTap(true);
            break;
        }
        EXPECT_EQ(controller.TopMostController(), controller.GetRootViewController());
        EXPECT_EQ(playback->GetVideoViewController(), nullptr);
        EXPECT_EQ(AVKitVideoPlayback::Current(), nullptr);
        EXPECT_EQ(CorvaIsPaused(), 0);
        // In the first case this was true while the movie played, so the answer depends on the
        // current playback and not on a value stored at creation.
        EXPECT_FALSE(answers->PrefersStatusBarHidden()) << "no current playback";
        // The release comes after the finish and must not finish again. The extra turn lets work
        // still queued run, to show that it leaves the engine unpaused.
        playback.reset();
        Turn();
        EXPECT_EQ(CorvaIsPaused(), 0);
    }
    End();
}
} // namespace
