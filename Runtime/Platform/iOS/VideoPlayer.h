#pragma once

#include "Platform/Media/AssetReader.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/URLAsset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VideoPlayerView;

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void OnPlayerReady() = 0;
    virtual void OnPlayerDidFinishPlayingVideo() = 0;
    // Null when the failure has no platform error.
    virtual void OnPlayerError(const media::MediaError* error) = 0;
};

// What turns video frames into textures through a video texture cache.
struct CMVideoSampling
{
    void* cvTextureCache = nullptr;
    void* cvTextureCacheTexture = nullptr;
    std::shared_ptr<media::PixelBuffer> cvImageBuffer;
};

struct VideoPlayerSize
{
    double width = 0.0;
    double height = 0.0;
};

// Plays one movie for the shell over the media layer: loads it, tells its
// delegate when it is ready, has ended or has failed, and plays it (to a
// texture, by decoding the video track a second time and turning the frame
// due at the player's time into a texture). Main thread only.
class VideoPlayer
{
public:
    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // The delegate outlives the player's use of it.
    void SetDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }

    bool LoadVideo(const std::string& url);
    void PrepareAsset(const std::shared_ptr<media::URLAsset>& asset, const std::vector<std::string>& keys);

    bool ReadyToPlay() const { return m_PlayerReady; }
    VideoPlayerSize GetVideoSize() const { return m_VideoSize; }
    media::MediaTime GetDuration() const { return m_Duration; }
    float DurationSeconds() const;
    media::Player* GetPlayer() const { return m_Player.get(); }
    const std::shared_ptr<media::Player>& GetPlayerShared() const { return m_Player; }

    // Plays into the view: it takes the player.
    bool PlayToView(VideoPlayerView& view);
    bool PlayToTexture();
    bool PlayVideoPlayer();
    bool IsPlaying() const;
    void Pause();
    void Resume();
    void Rewind();
    // Whole seconds: the time scale is 1.
    void SeekTo(float seconds);
    void SeekToTimestamp(const media::MediaTime& time);
    // The GL name (or Metal texture) of the frame due now; 0 when none.
    uintptr_t CurFrameTexture();
    bool SetAudioVolume(float volume);

    void ReportError(const media::MediaError& error, const char* category);
    void ReportErrorWithString(const char* message, const char* category);
    void UnloadPlayer();

    static bool CanPlayToTexture(const std::string& url);
    static bool CheckScalingModeAspectFill(VideoPlayerSize videoSize, VideoPlayerSize screenSize);
    // Set by any player when the audio route changes; never cleared.
    static bool HasSeenAudioRouteChange();

    void PlayerItemDidReachEnd();
    void AudioRouteChanged();

private:
    enum ObservationContext
    {
        kObservePlayerItem,
        kObservePlayerCurrentItem,
    };
    void ObserveItemStatus(const std::shared_ptr<media::PlayerItem>& item, media::PlayerItemStatus status);
    void ObserveCurrentItem(const std::shared_ptr<media::PlayerItem>& item);
    bool PlayWithPreparation(const std::function<bool()>& prepare);
    bool PrepareReader();
    void CleanupCVTextureCache();
    void CleanupAssetReader();
    void CleanupPlayer();
    void StopObservingItem();

    VideoPlayerDelegate* m_Delegate = nullptr;
    std::shared_ptr<media::PlayerItem> m_PlayerItem;
    std::shared_ptr<media::Player> m_Player;
    std::unique_ptr<media::AssetReader> m_Reader;
    std::unique_ptr<media::AssetReaderTrackOutput> m_VideoOut;
    std::shared_ptr<media::SampleBuffer> m_SampleBuffer;
    CMVideoSampling m_VideoSampling;
    media::MediaTime m_Duration;
    media::MediaTime m_CurTime;
    media::MediaTime m_CurFrameTimestamp;
    media::MediaTime m_LastFrameTimestamp;
    VideoPlayerSize m_VideoSize;
    bool m_PlayerReady = false;
    bool m_AssetReady = false;
    bool m_ItemReady = false;
    int m_ItemStatusToken = 0;
    int m_CurrentItemToken = 0;
    bool m_ObservingRoute = false;
    // Work queued for the main thread checks it before touching the player.
    std::shared_ptr<bool> m_Alive;
};
