#pragma once

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MutableComposition.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItemVideoOutput.h"
#include "Platform/Media/URLAsset.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/VirtualFileSystem/VideoAudioOutput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AVFoundationMediaLoader;
class MediaLoaderResourceDelegate;
class VideoDataFileProvider;

// The owner's side of a loader: its per-track audio records.
struct AVFoundationVideoPlayback
{
    VideoAudioTrackTable audioTracks;
};

// The owner's private record; the loader uses only its playback object.
struct PlayerPriv
{
    AVFoundationMediaLoader* loader = nullptr;
    AVFoundationVideoPlayback* playback = nullptr;
    bool flag = false;
};

struct DirectAudioInfo
{
    float volume = 1.0f;
    float mute = 0.0f;
};

typedef void (*MediaLoaderErrorCallback)(void* target, const core::string& message);
typedef void (*MediaLoaderCallback)(void* target);

// The shell's loader of in-scene video over the media layer: it opens a
// clip (a web URL, a local file or a byte range of a data file), prepares a
// player on a time-scaled composition of it, reports its properties, plays,
// pauses, stops, seeks, steps and loops it at any rate, and calls its owner
// back, always on the main thread and never after the owner let go of it
// (StopOutput). Owner calls on the main thread.
class AVFoundationMediaLoader
{
public:
    AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha);
    ~AVFoundationMediaLoader();
    AVFoundationMediaLoader(const AVFoundationMediaLoader&) = delete;
    AVFoundationMediaLoader& operator=(const AVFoundationMediaLoader&) = delete;

    static bool SchemeSupported(const std::string& scheme);

    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    bool OpenWithURL(const core::string& text);
    bool Open(const std::string& url);
    void Close();

    bool IsReady() const;
    bool IsPlaying() const;
    bool IsTerminated() const { return m_PlayerPriv.load() == nullptr; }

    void Play();
    void Pause();
    void Stop();
    void SeekTo(const media::MediaTime& clipTime);
    void SeekTo(const media::MediaTime& clipTime, bool doCallbacks, MediaLoaderCallback completion,
                void* completionTarget, const media::MediaTime& toleranceBefore,
                const media::MediaTime& toleranceAfter);
    bool CanStep() const;
    void StepForwards();
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }

    double GetFrameRate() const;
    double GetDuration() const;
    int32_t GetTimeScale() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    int32_t GetPixelFormat() const;
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    media::MediaTime GetCurrentTime() const;
    bool GetLoop() const { return m_Looping; }
    void SetLoop(bool loop);
    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }
    int32_t GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier; }

    uint16_t GetNumAudioTracks() const { return uint16_t(m_AudioTaps.size()); }
    // The tap of a routed track, or null.
    media::AudioProcessingTap* GetAudioTap(uint16_t track) const
    {
        return track < m_AudioTaps.size() ? m_AudioTaps[track].get() : nullptr;
    }
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetNumAudioChannels(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;

    void SetErrorCallback(MediaLoaderErrorCallback callback, void* target);
    void SetReadyCallback(MediaLoaderCallback callback, void* target);
    void SetReachedEndCallback(MediaLoaderCallback callback, void* target);

    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PlayerReachedEnd();
    void HandleStallNotification();

    void ConfigureOutput();
    bool ConfigureAudioOutput();
    void StopOutput();
    // The clip time is written back as the composition time asked for.
    std::shared_ptr<media::PixelBuffer> CopyPixelBufferForItemTime(media::MediaTime& time);

    // The play head's rate, for the owner and the tests.
    float GetPlayerRate() const { return m_Player ? m_Player->GetRate() : 0.0f; }
    media::Player* GetPlayer() const { return m_Player.get(); }
    media::PlayerItem* GetPlayerItem() const { return m_PlayerItem.get(); }
    media::URLAsset* GetAsset() const { return m_Asset.get(); }
    int32_t GetFailedLoadTracksAttempts() const { return m_FailedLoadTracksAttempts; }

private:
    void FailOpen();
    void Prepare(const std::shared_ptr<media::URLAsset>& asset, const std::vector<std::string>& keys);
    void ObserveItemStatus(const std::shared_ptr<media::PlayerItem>& item, media::PlayerItemStatus status);
    void ObserveCurrentItem(bool present);
    void AfterObservation(bool wereBothReady);
    void SetEffectivePlayerRate(float rate);
    void ApplyDirectAudioMix(uint16_t track, float volume);
    // Runs on the main queue unless the loader is gone or terminated by then.
    void OnMainQueue(std::function<void()> work);

    std::shared_ptr<media::URLAsset> m_Asset;
    std::shared_ptr<media::PlayerItem> m_PlayerItem;
    std::shared_ptr<media::MutableComposition> m_Composition;
    int32_t m_CompositionRateMultiplier = 0;
    media::MediaTime m_PendingSeekTime;
    bool m_ChangingCompositionRateMultiplier = false;
    std::shared_ptr<media::Player> m_Player;
    std::shared_ptr<media::PlayerItemVideoOutput> m_VideoOutput;
    VideoDataFileProvider* m_DataProvider = nullptr;
    std::unique_ptr<MediaLoaderResourceDelegate> m_ResourceDelegate;
    // Per audio track of the clip: its tap when routed into the engine.
    std::vector<std::shared_ptr<media::AudioProcessingTap>> m_AudioTaps;
    dynamic_array<DirectAudioInfo> m_DirectAudioInfos;
    bool m_Initialized = false;
    bool m_PlayerReady = false;
    bool m_PlayerItemReady = false;
    std::atomic<bool> m_AssetTracksReady{false};
    int32_t m_FailedLoadTracksAttempts = 0;
    bool m_ShouldStartPlaying = false;
    double m_TrackWidth = 0.0;
    double m_TrackHeight = 0.0;
    int32_t m_TimeScale = 0;
    double m_Duration = 0.0;
    float m_PlaybackRate = 0.0f;
    double m_FrameRate = 0.0;
    bool m_SourceHasAlpha = false;
    bool m_HasSplitAlpha;
    int32_t m_Status = 0;
    MediaLoaderErrorCallback m_ErrorCallback = nullptr;
    MediaLoaderCallback m_ReadyCallback = nullptr;
    MediaLoaderCallback m_ReachedEndCallback = nullptr;
    MediaLoaderCallback m_SeekCompletedCallback = nullptr;
    void* m_ErrorCallbackTarget = nullptr;
    void* m_ReadyCallbackTarget = nullptr;
    void* m_ReachedEndCallbackTarget = nullptr;
    void* m_SeekCompletedCallbackTarget = nullptr;
    bool m_Looping = false;
    std::atomic<PlayerPriv*> m_PlayerPriv;
    int m_ItemStatusToken = 0;
    int m_CurrentItemToken = 0;
    // Main-queue work of a loader that is gone finds it false.
    std::shared_ptr<bool> m_Alive;
};

// The alpha rule of a video track's first format description.
bool MediaLoaderSourceHasAlpha(const media::TrackInfo& track);
// The power of two a rate runs its composition at (capped at 2^30).
int32_t MediaLoaderRateMultiplierFor(float rate, int32_t current);
