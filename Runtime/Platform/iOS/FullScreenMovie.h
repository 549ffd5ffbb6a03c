#pragma once

#include "Classes/UI/CorvaViewController.h"
#include "Platform/UIKit/Geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace media
{
class MoviePlayerController;
}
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
