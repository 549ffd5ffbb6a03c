#pragma once

#include "Platform/Media/MediaTime.h"
#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace media
{
class Player;
class PlayerItem;
class PlayerLayer;
class URLAsset;

// Posted through the default notification centre on the main thread, with
// the controller as the object.
constexpr const char* kMoviePlayerPlaybackDidFinishNotification = "MediaMoviePlayerPlaybackDidFinishNotification";
constexpr const char* kMoviePlayerDidExitFullscreenNotification = "MediaMoviePlayerDidExitFullscreenNotification";
constexpr const char* kMovieSourceTypeAvailableNotification = "MediaMovieSourceTypeAvailableNotification";
constexpr const char* kMovieMediaTypesAvailableNotification = "MediaMovieMediaTypesAvailableNotification";
constexpr const char* kMovieNaturalSizeAvailableNotification = "MediaMovieNaturalSizeAvailableNotification";

enum MovieSourceType : int64_t
{
    kMovieSourceTypeUnknown = 0,
    kMovieSourceTypeFile = 1,
    kMovieSourceTypeStreaming = 2,
};

enum MovieMediaType : int64_t
{
    kMovieMediaTypeNone = 0,
    kMovieMediaTypeVideo = 1 << 0,
    kMovieMediaTypeAudio = 1 << 1,
};

enum MovieScalingMode : int64_t
{
    kMovieScalingModeNone = 0,
    kMovieScalingModeAspectFit = 1,
    kMovieScalingModeAspectFill = 2,
    kMovieScalingModeFill = 3,
};

// A view whose layer is a player layer.
class PlayerLayerView : public uikit::View
{
public:
    explicit PlayerLayerView(const uikit::Rect& frame = uikit::Rect()) : uikit::View(frame) {}
    PlayerLayer& GetPlayerLayer();

protected:
    std::shared_ptr<uikit::Layer> MakeLayer() override;
};

// Plays one movie into its view: prepared, it loads the movie, tells what
// it found (source type, media types, natural size) by notification and
// plays it; the end or a failure posts the playback's finish. Main thread
// only.
class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController>
{
public:
    // Null when the URL names no movie (empty text).
    static std::shared_ptr<MoviePlayerController> Create(const std::string& url);
    ~MoviePlayerController();
    MoviePlayerController(const MoviePlayerController&) = delete;
    MoviePlayerController& operator=(const MoviePlayerController&) = delete;

    // The movie's view, and a view behind the movie inside it.
    const std::shared_ptr<PlayerLayerView>& GetView() const { return m_View; }
    const std::shared_ptr<uikit::View>& GetBackgroundView() const { return m_BackgroundView; }

    // Loads the movie; once it is known the notices are posted and, ready,
    // it plays.
    void PrepareToPlay();
    void Play();
    void Pause();
    // Paused at the start.
    void Stop();

    int64_t GetControlStyle() const { return m_ControlStyle; }
    void SetControlStyle(int64_t style) { m_ControlStyle = style; }
    int64_t GetScalingMode() const { return m_ScalingMode; }
    void SetScalingMode(int64_t mode);

    MovieSourceType GetMovieSourceType() const { return m_SourceType; }
    // A mask of MovieMediaType.
    int64_t GetMovieMediaTypes() const { return m_MediaTypes; }
    uikit::Size GetNaturalSize() const { return m_NaturalSize; }
    Player* GetPlayer() const { return m_Player.get(); }

private:
    explicit MoviePlayerController(std::shared_ptr<URLAsset> asset);
    void AssetLoaded();
    void Finish();

    std::shared_ptr<URLAsset> m_Asset;
    std::shared_ptr<PlayerItem> m_Item;
    std::shared_ptr<Player> m_Player;
    std::shared_ptr<PlayerLayerView> m_View;
    std::shared_ptr<uikit::View> m_BackgroundView;
    int64_t m_ControlStyle = 1;
    int64_t m_ScalingMode = kMovieScalingModeAspectFit;
    MovieSourceType m_SourceType = kMovieSourceTypeUnknown;
    int64_t m_MediaTypes = kMovieMediaTypeNone;
    uikit::Size m_NaturalSize;
    bool m_Preparing = false;
    bool m_Finished = false;
    int m_StatusToken = 0;
};
} // namespace media
