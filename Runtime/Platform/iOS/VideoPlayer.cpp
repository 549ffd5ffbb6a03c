/*
 * Plays a video through a media player, either into a view, without a picture target, or frame by
 * frame into a texture. LoadVideo starts an asynchronous load whose result returns to the main run
 * loop, where PrepareAsset creates the item and, the first time, the player. Playback is possible
 * once the item is both current and ready to play, which the delegate is told. For textures,
 * PrepareReader opens a second path that decodes the file, and CurFrameTexture advances it to the
 * player's clock. UnloadPlayer takes everything down and resets the state.
 */
#include "Runtime/Platform/iOS/VideoPlayer.h"

#include "Runtime/Platform/iOS/VideoPlayerView.h"

#include "Classes/Corva/CVTextureCache.h"
#include "Classes/Corva/DisplaySurface.h"
#include "Platform/Media/AudioSession.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <cmath>
#include <cstdio>

namespace
{
// Shared by all players in the process: a route change seen by one of them sets it, and it is
// never cleared.
std::atomic<bool> g_VideoPlayerAudioRouteChanged{false};

// Validity is compared as well, so a valid and an invalid time never count as equal.
bool VideoPlayerTimesEqual(const media::MediaTime& a, const media::MediaTime& b)
{
    return media::CompareMediaTimes(a, b) == 0 && a.IsValid() == b.IsValid();
}
} // namespace

VideoPlayer::VideoPlayer()
    : m_Duration(media::ZeroMediaTime()), m_CurTime(media::ZeroMediaTime()),
      m_CurFrameTimestamp(media::ZeroMediaTime()), m_LastFrameTimestamp(media::ZeroMediaTime()),
      m_Alive(std::make_shared<bool>(true))
{
}

// The flag is lowered before the teardown. Queued callbacks hold their own reference to it, so
// they can still read it after the player is gone and then leave the player alone.
VideoPlayer::~VideoPlayer()
{
    *m_Alive = false;
    UnloadPlayer();
}

bool VideoPlayer::HasSeenAudioRouteChange()
{
    return g_VideoPlayerAudioRouteChanged.load();
}

float VideoPlayer::DurationSeconds() const
{
    // An invalid duration is answered as 0.
    return m_Duration.IsValid() ? static_cast<float>(media::GetMediaTimeSeconds(m_Duration)) : 0.0f;
}

bool VideoPlayer::LoadVideo(const std::string& url)
{
    std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create(url);
    if (!asset)
        return false;
    const std::vector<std::string> keys = {"tracks", "playable"};
    // The callbacks share ownership of the flag; reading m_Alive through this instead would touch
    // a destroyed player.
    std::shared_ptr<bool> alive = m_Alive;
    asset->LoadValuesAsynchronously(keys,
                                    [this, alive, asset, keys]
                                    {
                                        // The work moves to the main run loop, and the flag is
                                        // tested there, just before use, rather than when the load
                                        // completes.
                                        uikit::RunLoop::Main().DispatchAsync(
                                            [this, alive, asset, keys]
                                            {
                                                if (*alive)
                                                    PrepareAsset(asset, keys);
                                            });
                                    });
    // True says only that loading has begun; readiness and later failures are reported through the
    // delegate.
    return true;
}

void VideoPlayer::PrepareAsset(const std::shared_ptr<media::URLAsset>& asset, const std::vector<std::string>& keys)
{
    // One key that failed to load ends the preparation before any current item is replaced.
    for (const std::string& key : keys)
    {
        media::MediaError error;
        if (asset->StatusOfValue(key, &error) == media::kKeyValueStatusFailed)
        {
            ReportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        ReportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    // The old item's observers go while m_PlayerItem still points to it, since both the status
    // token and the end notification are tied to that item.
    StopObservingItem();
    m_PlayerItem = media::PlayerItem::Create(asset);
    std::shared_ptr<bool> alive = m_Alive;
    // The item keeps the observer, so a strong reference inside it would keep the item alive
    // through itself.
    std::weak_ptr<media::PlayerItem> weakItem = m_PlayerItem;
    // Status changes arrive on the layer's thread: they only queue the work.
    m_ItemStatusToken = m_PlayerItem->AddStatusObserver(
        [this, alive, weakItem](media::PlayerItemStatus status)
        {
            uikit::RunLoop::Main().DispatchAsync(
                [this, alive, weakItem, status]
                {
                    std::shared_ptr<media::PlayerItem> item = weakItem.lock();
                    if (*alive && item)
                        ObserveItemStatus(item, status);
                });
        },
        true);
    // Bound to this item, so the end of another player's video does not reach this one.
    uikit::NotificationCenter::Default().AddObserver(this, media::kPlayerItemDidPlayToEndTimeNotification,
                                                     m_PlayerItem.get(),
                                                     [this](const uikit::Notification&) { PlayerItemDidReachEnd(); });
    // The player, its item observer and the route observer are made once and reused when another
    // video is loaded.
    if (!m_Player)
    {
        // Created without an item, so the observer is already in place when ReplaceCurrentItem
        // below supplies the first one.
        m_Player = media::Player::Create(nullptr);
        m_CurrentItemToken = m_Player->AddCurrentItemObserver(
            [this](const std::shared_ptr<media::PlayerItem>& item) { ObserveCurrentItem(item); }, true);
        m_Player->SetAllowsExternalPlayback(false);
        media::AudioSession::Shared().SetActive(true);
        uikit::NotificationCenter::Default().AddObserver(this, media::kAudioSessionRouteChangeNotification, nullptr,
                                                         [this](const uikit::Notification&) { AudioRouteChanged(); });
        // Remembered so that CleanupPlayer removes the route observer only when it was added.
        m_ObservingRoute = true;
    }
    if (m_Player->GetCurrentItem() != m_PlayerItem)
        m_Player->ReplaceCurrentItem(m_PlayerItem);
    else
        m_Player->Seek(media::ZeroMediaTime());
}

// One half of the readiness check; ObserveItemStatus is the other. The two events may come in
// either order, and the one that finds the other's flag set marks the player ready and tells the
// delegate.
void VideoPlayer::ObserveCurrentItem(const std::shared_ptr<media::PlayerItem>& item)
{
    if (!item)
        return;
    m_ItemReady = true;
    if (m_AssetReady)
    {
        m_PlayerReady = true;
        if (m_Delegate != nullptr)
            m_Delegate->OnPlayerReady();
    }
}

void VideoPlayer::ObserveItemStatus(const std::shared_ptr<media::PlayerItem>& item, media::PlayerItemStatus status)
{
    // A status of an item this player has let go.
    if (item != m_PlayerItem)
        return;
    if (status == media::kPlayerItemStatusFailed)
    {
        ReportError(item->GetError(), "prepareAsset");
        return;
    }
    if (status != media::kPlayerItemStatusReadyToPlay)
        return;
    // The first video track gives the size. Without one, m_VideoSize keeps its value and the item
    // can still become ready.
    const std::vector<media::TrackInfo> video = item->GetAsset()->GetTracksWithMediaType(media::kMediaTypeVideo);
    if (!video.empty())
        m_VideoSize = VideoPlayerSize{double(video[0].naturalWidth), double(video[0].naturalHeight)};
    // Set before readiness is announced, because PrepareReader uses it as the end of its time
    // range.
    m_Duration = item->GetDuration();
    m_AssetReady = true;
    if (m_ItemReady)
    {
        m_PlayerReady = true;
        if (m_Delegate != nullptr)
            m_Delegate->OnPlayerReady();
    }
}

// The common start of all play calls: readiness is checked, then the optional preparation runs,
// and a refusal by either leaves playback untouched.
bool VideoPlayer::PlayWithPreparation(const std::function<bool()>& prepare)
{
    if (!m_PlayerReady)
        return false;
    if (prepare && !prepare())
        return false;
    // Frame stamps left from an earlier run would make CurFrameTexture hold back the new run's
    // frames until they passed the old position.
    m_LastFrameTimestamp = media::ZeroMediaTime();
    m_CurFrameTimestamp = media::ZeroMediaTime();
    m_Player->Play();
    return true;
}

bool VideoPlayer::PlayToTexture()
{
    return PlayWithPreparation([this] { return PrepareReader(); });
}

bool VideoPlayer::PlayToView(VideoPlayerView& view)
{
    // Capturing by reference is sound here because the preparation runs before PlayWithPreparation
    // returns.
    return PlayWithPreparation(
        [&]
        {
            view.SetPlayer(m_Player);
            return true;
        });
}

bool VideoPlayer::PlayVideoPlayer()
{
    return PlayWithPreparation(nullptr);
}

bool VideoPlayer::IsPlaying() const
{
    return m_PlayerReady && m_Player && m_Player->GetRate() != 0.0f;
}

void VideoPlayer::Pause()
{
    // A rate of 0 means not playing, so a paused player is not paused again; Resume makes the
    // opposite test.
    if (m_PlayerReady && m_Player->GetRate() != 0.0f)
        m_Player->Pause();
}

void VideoPlayer::Resume()
{
    if (m_PlayerReady && m_Player->GetRate() == 0.0f)
        m_Player->Play();
}

void VideoPlayer::Rewind()
{
    SeekToTimestamp(media::ZeroMediaTime());
}

void VideoPlayer::SeekTo(float seconds)
{
    SeekToTimestamp(media::MakeMediaTimeWithSeconds(seconds, 1));
}

void VideoPlayer::SeekToTimestamp(const media::MediaTime& time)
{
    if (m_Player)
        m_Player->Seek(time);
    // Both stamps follow the seek, so CurFrameTexture compares the next frames with the target and
    // not with the old position.
    m_LastFrameTimestamp = time;
    m_CurFrameTimestamp = time;
}

bool VideoPlayer::PrepareReader()
{
    if (!m_PlayerReady)
        return false;
    // Also drops the earlier output, so that a null m_VideoOut further down really means this
    // asset has no video track.
    CleanupAssetReader();
    std::shared_ptr<media::URLAsset> asset = m_PlayerItem->GetAsset();
    // The asset reader works on local files only, so a streamed video can be played but not turned
    // into a texture.
    if (!asset->IsFileURL())
    {
        ReportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    media::MediaError error;
    m_Reader = media::AssetReader::Create(asset, error);
    if (!m_Reader)
    {
        ReportError(error, "prepareReader");
        return false;
    }
    m_Reader->SetTimeRange(media::ZeroMediaTime(), m_Duration);
    const std::vector<media::TrackInfo> video = asset->GetTracksWithMediaType(media::kMediaTypeVideo);
    if (!video.empty())
    {
        m_VideoOut = std::make_unique<media::AssetReaderTrackOutput>(video[0], media::kPixelFormat32BGRA);
        // Without copying, a sample's memory may be shared with the reader, so the frames must be
        // read and not modified.
        m_VideoOut->SetAlwaysCopiesSampleData(false);
    }
    if (!m_VideoOut || !m_Reader->CanAddOutput(*m_VideoOut))
    {
        ReportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    // The reader gets a plain pointer while m_VideoOut keeps ownership, so the output has to
    // outlive the reader. Outputs must be added before reading starts.
    m_Reader->AddOutput(m_VideoOut.get());
    if (!m_Reader->StartReading())
    {
        ReportError(m_Reader->GetError(), "prepareReader");
        return false;
    }
    // The old texture and cache are released before the pointer to the cache is overwritten.
    CleanupCVTextureCache();
    m_VideoSampling.cvTextureCache = CreateCVTextureCache();
    return true;
}

// Meant to be called repeatedly while playing. It returns the texture of the newest decoded frame,
// the previous texture when nothing has changed, or 0 without a reader, a sample or an image.
uintptr_t VideoPlayer::CurFrameTexture()
{
    if (!m_Reader)
        return 0;
    uintptr_t answer = m_VideoSampling.cvTextureCacheTexture != nullptr
                           ? GetTextureFromCVTextureCache(m_VideoSampling.cvTextureCacheTexture)
                           : 0;
    const media::MediaTime time = m_Player ? m_Player->GetCurrentTime() : media::ZeroMediaTime();
    if (m_Player && HasSeenAudioRouteChange() && m_Player->GetRate() == 0.0f)
        m_Player->SetRate(1.0f);
    // An unchanged clock needs no decoding, and a reader that is no longer reading has nothing to
    // add, so the last texture is kept.
    if (VideoPlayerTimesEqual(time, m_CurTime) || m_Reader->GetStatus() != media::kAssetReaderStatusReading)
        return answer;
    m_CurTime = time;
    // Samples are read until one lies after the clock, and those passed on the way are dropped.
    // With frames every 0.04 s and the clock at 0.10, it reads 0, 0.04 and 0.08 and stops at 0.12;
    // a call at 0.11 then reads nothing.
    while (m_Reader->GetStatus() == media::kAssetReaderStatusReading &&
           media::CompareMediaTimes(m_CurFrameTimestamp, m_CurTime) <= 0)
    {
        // The previous buffer is given back before the next one is requested, so the two are not
        // held at once.
        m_SampleBuffer.reset();
        m_SampleBuffer = m_VideoOut->CopyNextSampleBuffer();
        // No sample means the end of the video or a failed read. The cleanup releases the texture
        // held in answer, so 0 has to be returned instead.
        if (!m_SampleBuffer)
        {
            CleanupCVTextureCache();
            return 0;
        }
        m_CurFrameTimestamp = m_SampleBuffer->presentationTime;
    }
    // The frame in hand was already uploaded, so its texture is returned again.
    if (media::CompareMediaTimes(m_LastFrameTimestamp, m_CurFrameTimestamp) >= 0)
        return answer;
    m_LastFrameTimestamp = m_CurFrameTimestamp;

    // The frame into a texture.
    m_VideoSampling.cvImageBuffer = m_SampleBuffer->imageBuffer;
    if (!m_VideoSampling.cvImageBuffer)
        return 0;
    const int32_t width = m_VideoSampling.cvImageBuffer->GetWidth();
    const int32_t height = m_VideoSampling.cvImageBuffer->GetHeight();
    // The old texture is released first, since the flush can only recycle what is no longer in
    // use.
    if (m_VideoSampling.cvTextureCacheTexture != nullptr)
    {
        ReleaseCVTextureCacheTexture(m_VideoSampling.cvTextureCacheTexture);
        m_VideoSampling.cvTextureCacheTexture = nullptr;
        FlushCVTextureCache(m_VideoSampling.cvTextureCache);
    }
    m_VideoSampling.cvTextureCacheTexture = CreateTextureFromCVTextureCache(
        m_VideoSampling.cvTextureCache, m_VideoSampling.cvImageBuffer.get(), width, height);
    const uintptr_t texture = m_VideoSampling.cvTextureCacheTexture != nullptr
                                  ? GetTextureFromCVTextureCache(m_VideoSampling.cvTextureCacheTexture)
                                  : 0;
    const int32_t api = CorvaSelectedRenderingAPI();
    // The value is a GL texture name only under the GL renderers, so the GL calls are limited to
    // them.
    if (texture != 0 && (api == apiOpenGLES2 || api == apiOpenGLES3))
    {
        GLint previous = 0;
        // The caller's binding is saved and restored, so the renderer's own 2D texture binding is
        // unchanged afterwards.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        // Linear filtering needs no mipmaps, which GL's default minifying filter would. Clamping
        // is also what OpenGL ES 2 requires for sizes that are not powers of two.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    // From the first uploaded frame on, the size is that of the decoded image rather than the
    // track's natural size.
    m_VideoSize = VideoPlayerSize{double(width), double(height)};
    return texture;
}

bool VideoPlayer::SetAudioVolume(float volume)
{
    if (!m_PlayerReady)
        return false;
    std::vector<media::AudioMixInputParameters> mix;
    // Each audio track gets its own entry with the same volume from time zero. A video without
    // audio tracks gets an empty mix and still answers true.
    for (const media::TrackInfo& track : m_PlayerItem->GetAsset()->GetTracksWithMediaType(media::kMediaTypeAudio))
        mix.push_back(media::AudioMixInputParameters{track.trackID, volume, media::ZeroMediaTime(), nullptr});
    m_PlayerItem->SetAudioMix(std::move(mix));
    return true;
}

void VideoPlayer::ReportError(const media::MediaError& error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error.localizedDescription.c_str());
    std::printf("%s\n", error.localizedFailureReason.c_str());
    // The delegate receives a pointer to the caller's error, so it should copy what it wants to
    // keep.
    if (m_Delegate != nullptr)
        m_Delegate->OnPlayerError(&error);
}

void VideoPlayer::ReportErrorWithString(const char* message, const char* category)
{
    std::printf("[%s]Error: %s\n", category, message);
    // There is no error object for these failures, so a delegate must accept null.
    if (m_Delegate != nullptr)
        m_Delegate->OnPlayerError(nullptr);
}

void VideoPlayer::CleanupCVTextureCache()
{
    m_SampleBuffer.reset();
    m_VideoSampling.cvImageBuffer.reset();
    // The texture is released before the cache it came from, and both pointers are nulled so that
    // a repeated cleanup does not release them again.
    ReleaseCVTextureCacheTexture(m_VideoSampling.cvTextureCacheTexture);
    m_VideoSampling.cvTextureCacheTexture = nullptr;
    ReleaseCVTextureCache(m_VideoSampling.cvTextureCache);
    m_VideoSampling.cvTextureCache = nullptr;
}

void VideoPlayer::CleanupAssetReader()
{
    // Reading is cancelled and the reader released before the output, to which it holds only a
    // plain pointer.
    if (m_Reader)
        m_Reader->CancelReading();
    m_Reader.reset();
    m_VideoOut.reset();
}

void VideoPlayer::StopObservingItem()
{
    if (!m_PlayerItem)
        return;
    // Both removals need the item, so the pointer is reset last.
    m_PlayerItem->RemoveStatusObserver(m_ItemStatusToken);
    uikit::NotificationCenter::Default().RemoveObserver(this, media::kPlayerItemDidPlayToEndTimeNotification,
                                                        m_PlayerItem.get());
    m_PlayerItem.reset();
}

void VideoPlayer::CleanupPlayer()
{
    if (m_ObservingRoute)
        uikit::NotificationCenter::Default().RemoveObserver(this, media::kAudioSessionRouteChangeNotification, nullptr);
    m_ObservingRoute = false;
    if (m_Player)
    {
        // The observer is removed before the player is released, as its callback captures this
        // object without testing m_Alive.
        m_Player->RemoveCurrentItemObserver(m_CurrentItemToken);
        m_Player->Pause();
        m_Player.reset();
    }
    StopObservingItem();
}

// Safe to repeat, since the steps check or null what they release. The delegate is kept, and
// another video can be loaded afterwards.
void VideoPlayer::UnloadPlayer()
{
    CleanupCVTextureCache();
    CleanupAssetReader();
    CleanupPlayer();
    m_VideoSize = VideoPlayerSize{};
    m_Duration = media::ZeroMediaTime();
    m_CurTime = media::ZeroMediaTime();
    m_CurFrameTimestamp = media::ZeroMediaTime();
    m_LastFrameTimestamp = media::ZeroMediaTime();
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}

bool VideoPlayer::CanPlayToTexture(const std::string& url)
{
    std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create(url);
    // Only the kind of address is tested; whether the file can be decoded shows later, in
    // PrepareReader.
    return asset && asset->IsFileURL();
}

bool VideoPlayer::CheckScalingModeAspectFill(VideoPlayerSize videoSize, VideoPlayerSize screenSize)
{
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes,
    // before the divisions.
    if (!(videoSize.height > 0.0) || !(screenSize.height > 0.0) || !(screenSize.width > 0.0))
        return false;
    // The ratio of the two aspects is 1 when they match. A 1920x1080 video on a 1280x720 screen
    // keeps its size and answers true; on 1024x768 the ratio is about 1.33, the width grows to
    // about 2560 and the answer is false.
    const float ratio = float((videoSize.width / videoSize.height) / (screenSize.width / screenSize.height));
    // Rounding up tolerates a ratio slightly below 1: at 0.9996, 1920 becomes 1919.2 and then 1920
    // again.
    const float width = std::ceil(float(videoSize.width) * ratio);
    const float height = std::ceil(float(videoSize.height) * ratio);
    return width == float(videoSize.width) && height == float(videoSize.height);
}

void VideoPlayer::PlayerItemDidReachEnd()
{
    if (m_Delegate != nullptr)
        m_Delegate->OnPlayerDidFinishPlayingVideo();
}

void VideoPlayer::AudioRouteChanged()
{
    // Only the flag is set here; CurFrameTexture acts on it at its next call.
    g_VideoPlayerAudioRouteChanged.store(true);
}
