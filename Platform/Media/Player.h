#pragma once

#include "Platform/Media/AudioProcessingTap.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MutableComposition.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UIKit/RunLoop.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace media
{
// Posted through the UIKit layer's default notification centre, on the main
// thread, with the item as the object.
constexpr const char* kPlayerItemDidPlayToEndTimeNotification = "MediaPlayerItemDidPlayToEndTimeNotification";
constexpr const char* kPlayerItemPlaybackStalledNotification = "MediaPlayerItemPlaybackStalledNotification";

enum PlayerItemStatus
{
    kPlayerItemStatusUnknown,
    kPlayerItemStatusReadyToPlay,
    kPlayerItemStatusFailed,
};

class Player;
class PlayerAudioRenderer;
class PlayerItemVideoOutput;

// A track of an item: its asset track and whether it plays.
struct PlayerItemTrack
{
    TrackInfo assetTrack;
    bool enabled = true;
};

// One entry of an item's audio mix: a track's volume from a time on.
struct AudioMixInputParameters
{
    int32_t trackID = 0;
    float volume = 1.0f;
    MediaTime time = ZeroMediaTime();
    // The track's audio goes through this tap, when set.
    std::shared_ptr<AudioProcessingTap> audioTapProcessor;
};

// The playback state of one asset. It prepares (decodes its first frame on
// the layer's queue) once a player takes it; its status observers run on
// the thread that changes the status.
class PlayerItem : public std::enable_shared_from_this<PlayerItem>
{
public:
    typedef std::function<void(PlayerItemStatus)> StatusObserver;

    static std::shared_ptr<PlayerItem> Create(const std::shared_ptr<URLAsset>& asset);
    // An item on a composition runs composition time.
    static std::shared_ptr<PlayerItem> Create(const std::shared_ptr<MutableComposition>& composition);

    const std::shared_ptr<URLAsset>& GetAsset() const { return m_Asset; }
    const std::shared_ptr<MutableComposition>& GetComposition() const { return m_Composition; }
    // The clip time of an item time (the same without a composition).
    MediaTime ToSourceTime(const MediaTime& itemTime) const;

    // Known once ready: one per track of the asset, all enabled at first.
    std::vector<PlayerItemTrack> GetTracks() const;
    void SetTrackEnabled(size_t index, bool enabled);

    // The audio of rates other than 1 is stretched in time (pitch kept).
    void SetAudioTimePitchAlgorithm(const std::string& algorithm) { m_TimePitchAlgorithm = algorithm; }
    const std::string& GetAudioTimePitchAlgorithm() const { return m_TimePitchAlgorithm; }

    void AddOutput(const std::shared_ptr<PlayerItemVideoOutput>& output);
    void RemoveOutput(const std::shared_ptr<PlayerItemVideoOutput>& output);
    std::vector<std::shared_ptr<PlayerItemVideoOutput>> GetOutputs() const;
    PlayerItemStatus GetStatus() const;
    MediaError GetError() const;
    // The asset's duration once ready, invalid before.
    MediaTime GetDuration() const;

    // With initial, the observer first gets the current status at once.
    int AddStatusObserver(StatusObserver observer, bool initial);
    void RemoveStatusObserver(int token);

    // The volumes its audio tracks play at; tracks without an entry play at 1.
    void SetAudioMix(std::vector<AudioMixInputParameters> mix);
    std::vector<AudioMixInputParameters> GetAudioMix() const;

    MediaTime GetCurrentTime() const;
    bool CanStepForward() const;
    // Moves by count frames of the first video track's nominal rate.
    void StepByCount(int count);

private:
    friend class Player;
    friend class PlayerItemVideoOutput;
    PlayerItem(std::shared_ptr<URLAsset> asset, std::shared_ptr<MutableComposition> composition);
    void Prepare();
    void SetStatus(PlayerItemStatus status, const MediaError* error);

    std::shared_ptr<URLAsset> m_Asset;
    std::shared_ptr<MutableComposition> m_Composition;
    std::string m_TimePitchAlgorithm;
    mutable std::mutex m_Mutex;
    std::vector<PlayerItemTrack> m_Tracks;
    std::vector<std::shared_ptr<PlayerItemVideoOutput>> m_Outputs;
    PlayerItemStatus m_Status = kPlayerItemStatusUnknown;
    MediaError m_Error;
    MediaTime m_Duration;
    double m_FrameRate = 0.0;
    std::map<int, StatusObserver> m_Observers;
    std::vector<AudioMixInputParameters> m_AudioMix;
    int m_NextToken = 1;
    bool m_Preparing = false;
    Player* m_Player = nullptr;
};

enum PlayerActionAtItemEnd
{
    kPlayerActionAtItemEndAdvance,
    kPlayerActionAtItemEndPause,
    kPlayerActionAtItemEndNone,
};

// What the audio thread reads of a player at once: a new generation means
// a seek, a rate change or another item.
struct PlayerAudioState
{
    std::shared_ptr<PlayerItem> item;
    float rate = 0.0f;
    MediaTime time;
    // Where the timeline stood at the latest change.
    MediaTime anchor;
    uint64_t generation = 0;
    // Where the old timeline stood at the latest change: audio up to there
    // still plays as it was.
    MediaTime changedAt;
};

// Plays one item on the main run loop's clock: the item's time moves at the
// rate from where it was last set; the end is noticed by the run loop at
// the moment it falls due. Main thread only, except where noted.
class Player : public uikit::TimedSource
{
public:
    typedef std::function<void(const std::shared_ptr<PlayerItem>&)> CurrentItemObserver;

    static std::shared_ptr<Player> Create(const std::shared_ptr<PlayerItem>& item);
    ~Player() override;

    std::shared_ptr<PlayerItem> GetCurrentItem() const;
    void ReplaceCurrentItem(const std::shared_ptr<PlayerItem>& item);
    int AddCurrentItemObserver(CurrentItemObserver observer, bool initial);
    void RemoveCurrentItemObserver(int token);

    float GetRate() const;
    // Non-finite rates are refused (the rate is kept).
    void SetRate(float rate);
    void Play() { SetRate(1.0f); }
    void Pause() { SetRate(0.0f); }

    MediaTime GetCurrentTime() const;
    // The completion gets true when the seek finished, false when a later
    // seek interrupted it; it runs on the main queue. The time lands
    // exactly, which every tolerance allows.
    void Seek(const MediaTime& time, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter,
              std::function<void(bool finished)> completion);
    void Seek(const MediaTime& time) { Seek(time, ZeroMediaTime(), ZeroMediaTime(), nullptr); }
    // The tolerances the last seek allowed.
    MediaTime GetLastSeekToleranceBefore() const;
    MediaTime GetLastSeekToleranceAfter() const;

    PlayerActionAtItemEnd GetActionAtItemEnd() const { return m_ActionAtItemEnd; }
    void SetActionAtItemEnd(PlayerActionAtItemEnd action) { m_ActionAtItemEnd = action; }
    void SetAllowsExternalPlayback(bool allows) { m_AllowsExternalPlayback = allows; }
    bool GetAllowsExternalPlayback() const { return m_AllowsExternalPlayback; }

    double NextFireTime() const override;
    void Fire(double now) override;

    // Any thread.
    PlayerAudioState GetAudioState() const;
    // Held by the audio thread for each pass over the item's audio, and by
    // a change of item: once the item is replaced, no tap of the old one
    // runs.
    std::mutex& GetAudioPassMutex() { return m_AudioPassMutex; }

private:
    Player() = default;
    MediaTime TimeAt(double clockNow) const;
    void Anchor(const MediaTime& time);
    void WakeAudio();

    static constexpr int32_t kPlayerTimeScale = 90000;

    mutable std::mutex m_Mutex;
    std::shared_ptr<PlayerItem> m_Item;
    std::map<int, CurrentItemObserver> m_ItemObservers;
    int m_NextToken = 1;
    float m_Rate = 0.0f;
    double m_AnchorClock = 0.0;
    MediaTime m_AnchorTime = ZeroMediaTime();
    bool m_EndReported = false;
    uint64_t m_SeekGeneration = 0;
    MediaTime m_LastToleranceBefore;
    MediaTime m_LastToleranceAfter;
    PlayerActionAtItemEnd m_ActionAtItemEnd = kPlayerActionAtItemEndPause;
    bool m_AllowsExternalPlayback = true;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    uint64_t m_AudioGeneration = 0;
    MediaTime m_AudioChangedAt;
    std::mutex m_AudioPassMutex;
    std::unique_ptr<PlayerAudioRenderer> m_Audio;
};
} // namespace media
