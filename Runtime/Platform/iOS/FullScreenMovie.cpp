#include "Runtime/Platform/iOS/FullScreenMovie.h"

#include "Classes/CorvaAppController.h"
#include "Platform/Media/AudioSession.h"
#include "Platform/Media/MoviePlayerController.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerLayer.h"
#include "Platform/Media/PlayerViewController.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Platform/iOS/CancelOnTouchView.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Platform/iOS/VideoPlayer.h"

namespace
{
MPVideoPlayback* s_CurrentMPVideoPlayback = nullptr;
AVKitVideoPlayback* s_CurrentAVKitVideoPlayback = nullptr;
bool s_AVKitInitialized = false;
bool s_PlayerViewControllerFound = false;

uikit::ViewController* FullScreenMovieTopMost()
{
    CorvaAppController* controller = CorvaAppController::Current();
    return controller != nullptr ? controller->TopMostController() : nullptr;
}

uikit::View* FullScreenMovieRootView()
{
    CorvaAppController* controller = CorvaAppController::Current();
    return controller != nullptr ? controller->GetRootView() : nullptr;
}

uikit::Rect FullScreenMovieRootBounds()
{
    uikit::View* root = FullScreenMovieRootView();
    return root != nullptr ? root->Bounds() : uikit::Rect();
}
} // namespace

MPVideoPlayback* MPVideoPlayback::Current()
{
    return s_CurrentMPVideoPlayback;
}

void MPVideoPlayback::SetCurrent(MPVideoPlayback* playback)
{
    s_CurrentMPVideoPlayback = playback;
}

std::shared_ptr<MPVideoPlayback> MPVideoPlayback::InitAndPlay(const std::string& url, uikit::Color background,
                                                              int64_t controlMode, int64_t scalingMode,
                                                              bool cancelOnTouch)
{
    CorvaPause(1);
    std::shared_ptr<MPVideoPlayback> playback(new MPVideoPlayback());
    playback->m_BackgroundColor = background;
    playback->m_ControlMode = controlMode;
    playback->m_ScalingMode = scalingMode;
    playback->m_CancelOnTouch = cancelOnTouch;
    CorvaAddViewEventListener(playback.get());
    std::weak_ptr<MPVideoPlayback> weak = playback;
    uikit::RunLoop::Main().Perform(
        [weak, url]
        {
            if (std::shared_ptr<MPVideoPlayback> self = weak.lock())
                self->ActuallyStartTheMovie(url);
        });
    return playback;
}

MPVideoPlayback::~MPVideoPlayback()
{
    Finish();
}

void MPVideoPlayback::ActuallyStartTheMovie(const std::string& url)
{
    std::shared_ptr<media::MoviePlayerController> player = media::MoviePlayerController::Create(url);
    if (!player)
        return;
    m_MoviePlayer = player;
    player->GetBackgroundView()->SetBackgroundColor(m_BackgroundColor);
    player->PrepareToPlay();
    player->SetControlStyle(m_ControlMode);
    player->SetScalingMode(m_ScalingMode);

    uikit::NotificationCenter& centre = uikit::NotificationCenter::Default();
    std::weak_ptr<MPVideoPlayback> weak = weak_from_this();
    // Each handler may end the playback: it holds the object while it runs.
    auto on = [this, &centre, weak](const char* name, void (MPVideoPlayback::*handler)(), const void* sender)
    {
        centre.AddObserver(this, name, sender,
                           [weak, handler](const uikit::Notification&)
                           {
                               if (std::shared_ptr<MPVideoPlayback> self = weak.lock())
                                   (self.get()->*handler)();
                           });
    };
    on(media::kMoviePlayerPlaybackDidFinishNotification, &MPVideoPlayback::MoviePlayBackDidFinish, player.get());
    on(media::kMoviePlayerDidExitFullscreenNotification, &MPVideoPlayback::MoviePlayBackDidFinish, player.get());
    on(media::kMovieSourceTypeAvailableNotification, &MPVideoPlayback::MoviePlayBackSourceTypeAvailable, player.get());
    on(media::kMovieMediaTypesAvailableNotification, &MPVideoPlayback::MoviePlayBackMediaTypesAvailable, player.get());
    on(media::kMovieNaturalSizeAvailableNotification, &MPVideoPlayback::MoviePlayBackNaturalSizeAvailable,
       player.get());
    on(media::kAudioSessionRouteChangeNotification, &MPVideoPlayback::AudioRouteChanged, nullptr);

    player->GetView()->SetFrame(FullScreenMovieRootBounds());
    uikit::View* root = FullScreenMovieRootView();
    if (m_CancelOnTouch)
    {
        m_CancelOnTouchView = std::make_shared<CancelOnTouchView>(
            []
            {
                if (MPVideoPlayback* current = MPVideoPlayback::Current())
                    current->Finish();
            });
        m_CancelOnTouchView->AddSubview(player->GetView());
        if (root != nullptr)
            root->AddSubview(m_CancelOnTouchView);
    }
    else if (root != nullptr)
        root->AddSubview(player->GetView());
}

void MPVideoPlayback::MoviePlayBackDidFinish()
{
    Finish();
}

void MPVideoPlayback::MoviePlayBackSourceTypeAvailable()
{
    if (m_MoviePlayer && m_MoviePlayer->GetMovieSourceType() == media::kMovieSourceTypeUnknown)
        Finish();
}

void MPVideoPlayback::MoviePlayBackMediaTypesAvailable()
{
    if (m_MoviePlayer && m_MoviePlayer->GetMovieMediaTypes() == media::kMovieMediaTypeNone)
        Finish();
}

void MPVideoPlayback::MoviePlayBackNaturalSizeAvailable()
{
    if (!m_MoviePlayer)
        return;
    const uikit::Size natural = m_MoviePlayer->GetNaturalSize();
    const uikit::Rect root = FullScreenMovieRootBounds();
    if (VideoPlayer::CheckScalingModeAspectFill(VideoPlayerSize{natural.width, natural.height},
                                                VideoPlayerSize{root.size.width, root.size.height}) &&
        m_ScalingMode == media::kMovieScalingModeAspectFit)
    {
        m_ScalingMode = media::kMovieScalingModeAspectFill;
        m_MoviePlayer->SetScalingMode(m_ScalingMode);
    }
}

void MPVideoPlayback::AudioRouteChanged()
{
    // Unplugged headphones pause the platform's playback: it goes on.
    if (m_MoviePlayer)
        m_MoviePlayer->Play();
}

void MPVideoPlayback::ViewDidLayoutSubviews(const uikit::Notification&)
{
    if (m_MoviePlayer)
        m_MoviePlayer->GetView()->SetFrame(FullScreenMovieRootBounds());
}

void MPVideoPlayback::Finish()
{
    // Notifications, the touch block and release may each get here, also
    // from inside one another.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_MoviePlayer)
    {
        uikit::NotificationCenter::Default().RemoveObserver(this);
        m_MoviePlayer->GetView()->RemoveFromSuperview();
        if (m_CancelOnTouchView)
            m_CancelOnTouchView->RemoveFromSuperview();
        m_CancelOnTouchView.reset();
        // Kept until the end of the teardown: a handler of its own may be
        // what called here.
        const std::shared_ptr<media::MoviePlayerController> player = std::move(m_MoviePlayer);
        player->Pause();
        player->Stop();
    }
    CorvaRemoveViewEventListener(this);
    if (s_CurrentMPVideoPlayback == this)
        s_CurrentMPVideoPlayback = nullptr;
    if (CorvaIsPaused() != 0)
        CorvaPause(0);
}

// ---- AVKit ----

uint32_t CorvaPlayerViewController::SupportedInterfaceOrientations() const
{
    CorvaAppController* controller = CorvaAppController::Current();
    uikit::ViewController* root = controller != nullptr ? controller->GetRootViewController() : nullptr;
    return root != nullptr && root != this ? root->SupportedInterfaceOrientations()
                                           : media::PlayerViewController::SupportedInterfaceOrientations();
}

bool CorvaPlayerViewController::PrefersStatusBarHidden() const
{
    AVKitVideoPlayback* current = AVKitVideoPlayback::Current();
    media::PlayerViewController* shown = current != nullptr ? current->GetVideoViewController() : nullptr;
    return shown != nullptr && !shown->ShowsPlaybackControls();
}

void AVKitVideoPlayback::Initialize()
{
    if (s_AVKitInitialized)
        return;
    s_AVKitInitialized = true;
    s_PlayerViewControllerFound = uikit::Bundle::IsFrameworkAvailable("AVKit");
}

bool AVKitVideoPlayback::IsSupported()
{
    Initialize();
    return s_PlayerViewControllerFound;
}

AVKitVideoPlayback* AVKitVideoPlayback::Current()
{
    return s_CurrentAVKitVideoPlayback;
}

void AVKitVideoPlayback::SetCurrent(AVKitVideoPlayback* playback)
{
    s_CurrentAVKitVideoPlayback = playback;
}

std::shared_ptr<AVKitVideoPlayback> AVKitVideoPlayback::InitAndPlay(const std::string& url, uikit::Color background,
                                                                    bool showControls, const std::string& videoGravity,
                                                                    bool cancelOnTouch)
{
    CorvaPause(1);
    std::shared_ptr<AVKitVideoPlayback> playback(new AVKitVideoPlayback());
    playback->m_BackgroundColor = background;
    playback->m_ShowControls = showControls;
    playback->m_VideoGravity = videoGravity;
    playback->m_CancelOnTouch = cancelOnTouch;
    std::weak_ptr<AVKitVideoPlayback> weak = playback;
    uikit::RunLoop::Main().Perform(
        [weak, url]
        {
            if (std::shared_ptr<AVKitVideoPlayback> self = weak.lock())
                self->ActuallyStartTheMovie(url);
        });
    return playback;
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    Finish();
}

void AVKitVideoPlayback::ActuallyStartTheMovie(const std::string& url)
{
    if (!IsSupported())
        return;
    std::shared_ptr<media::PlayerViewController> controller = std::make_shared<CorvaPlayerViewController>();
    m_VideoViewController = controller;
    controller->SetShowsPlaybackControls(m_ShowControls);
    controller->GetView()->SetBackgroundColor(m_BackgroundColor);
    controller->SetVideoGravity(m_VideoGravity);
    controller->SetTransitioningDelegate(this);
    controller->SetAllowsPictureInPicturePlayback(false);
    if (m_CancelOnTouch)
    {
        m_CancelOnTouchView = std::make_shared<CancelOnTouchView>(
            []
            {
                if (AVKitVideoPlayback* current = AVKitVideoPlayback::Current())
                    current->Finish();
            });
        controller->GetView()->AddSubview(m_CancelOnTouchView);
    }
    m_VideoPlayer = std::make_shared<VideoPlayer>();
    m_VideoPlayer->SetDelegate(this);
    m_VideoPlayer->LoadVideo(url);
}

void AVKitVideoPlayback::OnPlayerReady()
{
    const std::shared_ptr<media::PlayerViewController> controller = m_VideoViewController;
    if (!controller || !m_VideoPlayer)
        return;
    controller->SetPlayer(m_VideoPlayer->GetPlayerShared());
    const uikit::Rect root = FullScreenMovieRootBounds();
    if (VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->GetVideoSize(),
                                                VideoPlayerSize{root.size.width, root.size.height}) &&
        controller->GetVideoGravity() == media::kLayerVideoGravityResizeAspect)
        controller->SetVideoGravity(media::kLayerVideoGravityResizeAspectFill);
    m_VideoPlayer->PlayVideoPlayer();
    uikit::ViewController* top = FullScreenMovieTopMost();
    if (top != nullptr && top != controller.get() && !controller->IsBeingPresented())
        top->PresentViewController(controller, false);
}

void AVKitVideoPlayback::OnPlayerDidFinishPlayingVideo()
{
    Finish();
}

void AVKitVideoPlayback::OnPlayerError(const media::MediaError*)
{
    Finish();
}

void AVKitVideoPlayback::HandleTap(bool gestureEnded)
{
    if (m_CancelOnTouch && gestureEnded)
        Finish();
}

const void* AVKitVideoPlayback::AnimationControllerForDismissedController(uikit::ViewController* dismissed)
{
    if (dismissed != nullptr && dismissed == m_VideoViewController.get())
        Finish();
    return nullptr;
}

void AVKitVideoPlayback::SetAllowsPictureInPicturePlayback(bool allows)
{
    if (m_VideoViewController)
        m_VideoViewController->SetAllowsPictureInPicturePlayback(allows);
}

void AVKitVideoPlayback::Finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Held to the end: the dismissal below may come back here.
    const std::shared_ptr<media::PlayerViewController> controller = m_VideoViewController;
    if (controller && FullScreenMovieTopMost() == controller.get() && !controller->IsBeingDismissed())
        controller->DismissViewController(false);
    if (m_CancelOnTouchView)
        m_CancelOnTouchView->RemoveFromSuperview();
    if (const std::shared_ptr<VideoPlayer> player = std::move(m_VideoPlayer))
    {
        player->UnloadPlayer();
        player->SetDelegate(nullptr);
        // The player's own callback may be what called here: it goes once
        // that has returned.
        uikit::RunLoop::Main().Perform([player] {});
    }
    m_CancelOnTouchView.reset();
    if (controller)
    {
        controller->SetTransitioningDelegate(nullptr);
        controller->SetPlayer(nullptr);
    }
    m_VideoViewController.reset();
    if (s_CurrentAVKitVideoPlayback == this)
        s_CurrentAVKitVideoPlayback = nullptr;
    if (CorvaIsPaused() != 0)
        CorvaPause(0);
}
