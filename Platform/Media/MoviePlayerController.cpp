/*
 * Takes a movie from a loaded asset to a running player through steps that meet on the main run
 * loop. PrepareToPlay starts the load, AssetLoaded announces what was found and builds the item
 * and player, and the item's status then starts playback or ends it. The end of the movie and the
 * failures handled here go through Finish. Callbacks hold weak references, so pending work neither
 * keeps the controller alive nor reaches a destroyed one.
 */
#include "Platform/Media/MoviePlayerController.h"

#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerLayer.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"

#include <cstdio>

namespace media
{
PlayerLayer& PlayerLayerView::GetPlayerLayer()
{
    // The cast has no runtime check and relies on MakeLayer having supplied this view's layer.
    return static_cast<PlayerLayer&>(GetLayer());
}

std::shared_ptr<uikit::Layer> PlayerLayerView::MakeLayer()
{
    return PlayerLayer::Create();
}

namespace
{
const char* MovieGravityFor(int64_t mode)
{
    // The mode arrives as a plain int64_t, so values outside the enum fall to the default together
    // with None and AspectFit.
    switch (mode)
    {
    case kMovieScalingModeAspectFill:
        return kLayerVideoGravityResizeAspectFill;
    case kMovieScalingModeFill:
        return kLayerVideoGravityResize;
    default:
        return kLayerVideoGravityResizeAspect;
    }
}
} // namespace

std::shared_ptr<MoviePlayerController> MoviePlayerController::Create(const std::string& url)
{
    std::shared_ptr<URLAsset> asset = URLAsset::Create(url);
    if (!asset)
        return nullptr;
    // The private constructor rules out make_shared. The object must be owned by a shared_ptr, or
    // weak_from_this in PrepareToPlay would yield an empty pointer.
    return std::shared_ptr<MoviePlayerController>(new MoviePlayerController(std::move(asset)));
}

MoviePlayerController::MoviePlayerController(std::shared_ptr<URLAsset> asset)
    : m_Asset(std::move(asset)), m_View(std::make_shared<PlayerLayerView>()),
      m_BackgroundView(std::make_shared<uikit::View>())
{
    m_View->AddSubview(m_BackgroundView);
}

MoviePlayerController::~MoviePlayerController()
{
    // The centre knows this controller by its raw address, so the registration must not outlive
    // it.
    uikit::NotificationCenter::Default().RemoveObserver(this);
    // A zero token means AssetLoaded never got as far as observing an item.
    if (m_Item && m_StatusToken != 0)
        m_Item->RemoveStatusObserver(m_StatusToken);
    // Callers can hold the view longer than the controller, so its layer must let go of the player
    // here.
    m_View->GetPlayerLayer().SetPlayer(nullptr);
}

void MoviePlayerController::SetScalingMode(int64_t mode)
{
    // Kept as well as applied, because AssetLoaded sets the gravity again once the layer has its
    // player.
    m_ScalingMode = mode;
    m_View->GetPlayerLayer().SetVideoGravity(MovieGravityFor(mode));
}

void MoviePlayerController::PrepareToPlay()
{
    // Nothing clears m_Preparing, so a controller loads its movie once; a later call does nothing,
    // even after the movie has finished.
    if (m_Preparing)
        return;
    m_Preparing = true;
    // The weak pointer is locked only inside the main-loop task, so the loading callback itself
    // never holds a strong reference and cannot become the controller's last owner.
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    m_Asset->LoadValuesAsynchronously({"tracks", "playable", "duration"},
                                      [weak]
                                      {
                                          uikit::RunLoop::Main().Perform(
                                              [weak]
                                              {
                                                  if (std::shared_ptr<MoviePlayerController> self = weak.lock())
                                                      self->AssetLoaded();
                                              });
                                      });
}

void MoviePlayerController::AssetLoaded()
{
    uikit::NotificationCenter& centre = uikit::NotificationCenter::Default();
    // Only the tracks value decides success. When it fails, the source type notification still
    // goes out with the type left as it was, and then Finish runs.
    const bool loaded = m_Asset->StatusOfValue("tracks") == kKeyValueStatusLoaded;
    if (loaded)
        m_SourceType = m_Asset->IsFileURL() ? kMovieSourceTypeFile : kMovieSourceTypeStreaming;
    centre.Post(kMovieSourceTypeAvailableNotification, this);
    if (!loaded || m_Finished)
    {
        if (!loaded)
            Finish();
        return;
    }
    m_MediaTypes = kMovieMediaTypeNone;
    for (const TrackInfo& track : m_Asset->GetTracks())
    {
        if (track.type == kMediaTypeVideo)
        {
            // With several video tracks the first one gives the natural size.
            if ((m_MediaTypes & kMovieMediaTypeVideo) == 0)
                m_NaturalSize = uikit::Size{double(track.naturalWidth), double(track.naturalHeight)};
            m_MediaTypes |= kMovieMediaTypeVideo;
        }
        else if (track.type == kMediaTypeAudio)
            m_MediaTypes |= kMovieMediaTypeAudio;
    }
    centre.Post(kMovieMediaTypesAvailableNotification, this);
    if (m_Finished)
        return;
    if ((m_MediaTypes & kMovieMediaTypeVideo) != 0)
    {
        centre.Post(kMovieNaturalSizeAvailableNotification, this);
        if (m_Finished)
            return;
    }
    // Checked after the notifications, so an unplayable movie still announces its media types and
    // size before it finishes.
    if (!m_Asset->IsPlayable())
    {
        Finish();
        return;
    }
    // The order matters from here: the observer is added without an initial call, so it must be in
    // place before Player::Create, which makes the item prepare itself and can change its status
    // from another thread.
    m_Item = PlayerItem::Create(m_Asset);
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    // Observers run on the thread that changes the status: the work goes to
    // the main thread.
    m_StatusToken = m_Item->AddStatusObserver(
        [weak](PlayerItemStatus status)
        {
            uikit::RunLoop::Main().Perform(
                [weak, status]
                {
                    std::shared_ptr<MoviePlayerController> self = weak.lock();
                    // This task may run after the controller has gone or the movie has finished;
                    // neither may start playback.
                    if (!self || self->m_Finished)
                        return;
                    if (status == kPlayerItemStatusReadyToPlay)
                        self->Play();
                    else if (status == kPlayerItemStatusFailed)
                    {
                        std::fprintf(stderr, "Movie player: %s\n",
                                     self->m_Item->GetError().localizedFailureReason.c_str());
                        self->Finish();
                    }
                });
        },
        false);
    // The item is the object that Player::Fire posts this notification with.
    centre.AddObserver(this, kPlayerItemDidPlayToEndTimeNotification, m_Item.get(),
                       [weak](const uikit::Notification&)
                       {
                           if (std::shared_ptr<MoviePlayerController> self = weak.lock())
                               self->Finish();
                       });
    m_Player = Player::Create(m_Item);
    m_View->GetPlayerLayer().SetPlayer(m_Player);
    m_View->GetPlayerLayer().SetVideoGravity(MovieGravityFor(m_ScalingMode));
}

void MoviePlayerController::Play()
{
    // A call before the item is ready has no effect and is not remembered; the status observer
    // makes its own call later.
    if (m_Player && m_Item && m_Item->GetStatus() == kPlayerItemStatusReadyToPlay)
        m_Player->Play();
}

void MoviePlayerController::Pause()
{
    if (m_Player)
        m_Player->Pause();
}

void MoviePlayerController::Stop()
{
    if (!m_Player)
        return;
    // Seeking keeps the rate, so without the pause first the movie would run on from zero.
    m_Player->Pause();
    m_Player->Seek(ZeroMediaTime());
}

void MoviePlayerController::Finish()
{
    if (m_Finished)
        return;
    // Set before the post, so that a nested call from an observer returns at once and the
    // notification goes out a single time.
    m_Finished = true;
    if (m_Player)
        m_Player->Pause();
    uikit::NotificationCenter::Default().Post(kMoviePlayerPlaybackDidFinishNotification, this);
}
} // namespace media
