#pragma once

#include "Classes/UI/CorvaViewController.h"
#include "Platform/UIKit/Geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Media/PlayerViewController.h"
#include "Platform/UIKit/ViewController.h"
#include "Runtime/Platform/iOS/VideoPlayer.h"

namespace media
{
class MoviePlayerController;
} // namespace media
class CancelOnTouchView;

// A movie over the whole game view through the platform's movie player,
// with the engine paused from creation until the movie ends, fails, is
// touched away (with cancel-on-touch) or the playback is released. Main
// thread only.
class MPVideoPlayback : public CorvaViewEventListener,
                        public CorvaViewDidLayoutSubviewsHandler,
                        public std::enable_shared_from_this<MPVideoPlayback>
{
public:
    // Pauses the engine and starts the movie on the main run loop's next turn.
    static std::shared_ptr<MPVideoPlayback> InitAndPlay(const std::string& url, uikit::Color background,
                                                        int64_t controlMode, int64_t scalingMode, bool cancelOnTouch);
    ~MPVideoPlayback() override;
    MPVideoPlayback(const MPVideoPlayback&) = delete;
    MPVideoPlayback& operator=(const MPVideoPlayback&) = delete;

    void ActuallyStartTheMovie(const std::string& url);
    void MoviePlayBackDidFinish();
    void MoviePlayBackSourceTypeAvailable();
    void MoviePlayBackMediaTypesAvailable();
    void MoviePlayBackNaturalSizeAvailable();
    void AudioRouteChanged();
    void ViewDidLayoutSubviews(const uikit::Notification& notification) override;
    // Tears the movie down and resumes the engine when it is still paused;
    // any number of times.
    void Finish();

    media::MoviePlayerController* GetMoviePlayer() const { return m_MoviePlayer.get(); }
    CancelOnTouchView* GetCancelOnTouchView() const { return m_CancelOnTouchView.get(); }
    int64_t GetScalingMode() const { return m_ScalingMode; }

    // The process's current playback of this form, set by whoever starts
    // one; Finish clears it.
    static MPVideoPlayback* Current();
    static void SetCurrent(MPVideoPlayback* playback);

private:
    MPVideoPlayback() = default;

    std::recursive_mutex m_Lock;
    std::shared_ptr<media::MoviePlayerController> m_MoviePlayer;
    std::shared_ptr<CancelOnTouchView> m_CancelOnTouchView;
    uikit::Color m_BackgroundColor;
    int64_t m_ControlMode = 0;
    int64_t m_ScalingMode = 0;
    bool m_CancelOnTouch = false;
};

// The player view controller with the shell's answers: the orientations of
// the application's root controller, and the status bar hidden unless the
// current AVKit playback shows its controls.
class CorvaPlayerViewController : public media::PlayerViewController
{
public:
    uint32_t SupportedInterfaceOrientations() const override;
    bool PrefersStatusBarHidden() const;
};

// A movie over the whole game view through AVKit's player view controller
// and the shell's video player: the engine is paused from creation until
// the movie ends, fails, is touched away or dismissed, or the playback is
// released. Main thread only.
class AVKitVideoPlayback : public VideoPlayerDelegate,
                           public uikit::ViewController::TransitioningDelegate,
                           public std::enable_shared_from_this<AVKitVideoPlayback>
{
public:
    // Looks for the player view controller once; IsSupported tells.
    static void Initialize();
    static bool IsSupported();

    // Pauses the engine and starts the movie on the main run loop's next turn.
    static std::shared_ptr<AVKitVideoPlayback> InitAndPlay(const std::string& url, uikit::Color background,
                                                           bool showControls, const std::string& videoGravity,
                                                           bool cancelOnTouch);
    ~AVKitVideoPlayback() override;
    AVKitVideoPlayback(const AVKitVideoPlayback&) = delete;
    AVKitVideoPlayback& operator=(const AVKitVideoPlayback&) = delete;

    void ActuallyStartTheMovie(const std::string& url);
    void OnPlayerReady() override;
    void OnPlayerDidFinishPlayingVideo() override;
    void OnPlayerError(const media::MediaError* error) override;
    // A gesture's action: finishes on one that ended, with cancel-on-touch.
    void HandleTap(bool gestureEnded);
    const void* AnimationControllerForDismissedController(uikit::ViewController* dismissed) override;
    void SetAllowsPictureInPicturePlayback(bool allows);
    void Finish();

    media::PlayerViewController* GetVideoViewController() const { return m_VideoViewController.get(); }
    VideoPlayer* GetVideoPlayer() const { return m_VideoPlayer.get(); }
    CancelOnTouchView* GetCancelOnTouchView() const { return m_CancelOnTouchView.get(); }

    static AVKitVideoPlayback* Current();
    static void SetCurrent(AVKitVideoPlayback* playback);

private:
    AVKitVideoPlayback() = default;

    std::recursive_mutex m_Lock;
    std::shared_ptr<media::PlayerViewController> m_VideoViewController;
    std::shared_ptr<VideoPlayer> m_VideoPlayer;
    std::shared_ptr<CancelOnTouchView> m_CancelOnTouchView;
    uikit::Color m_BackgroundColor;
    std::string m_VideoGravity;
    bool m_ShowControls = false;
    bool m_CancelOnTouch = false;
};
