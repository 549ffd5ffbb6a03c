/*
 * Plays a video file or URL through a platform player and hands out its frames, audio and timing.
 * Opening loads the asset's keys asynchronously, then Prepare builds a composition, item and
 * player on the main thread. Once the item has both become current and reported its tracks, the
 * outputs are configured and the ready callback runs. Fast rates are reached by shortening the
 * composition by a power of two, so times are divided by that multiplier on the way to the player
 * and multiplied on the way back. Close undoes all of it and leaves the loader ready to open
 * again.
 */
#include "Runtime/Platform/iOS/AVFoundationMediaLoader.h"

#include "Platform/Media/DispatchQueue.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Platform/iOS/MediaLoaderAudioTap.h"
#include "Runtime/Platform/iOS/MediaLoaderBufferPool.h"
#include "Runtime/Platform/iOS/MediaLoaderResourceDelegate.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/VideoDataFileProvider.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <limits>

namespace
{
constexpr int32_t kMediaLoaderDefaultTimeScale = 1000000000;
// The largest power of two an int32_t holds.
constexpr int32_t kMediaLoaderMaxRateMultiplier = 1 << 30;
// Reloads after the first attempt, so the tracks are loaded at most five times before the open
// fails.
constexpr int kMediaLoaderMaxTracksReloads = 4;

bool MediaLoaderIsWebScheme(const std::string& scheme)
{
    std::string lower;
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for non-ASCII bytes.
    for (const char c : scheme)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "http" || lower == "https";
}

// Lets the asset class parse the text. Text it makes no asset from yields an empty scheme, which
// OpenWithURL treats as a local path.
std::string MediaLoaderSchemeOf(const std::string& text)
{
    std::shared_ptr<media::URLAsset> probe = media::URLAsset::Create(text);
    return probe ? probe->GetScheme() : std::string();
}

// time / divisor: exact in a finer scale where that fits.
media::MediaTime MediaLoaderDivideTime(const media::MediaTime& time, int32_t divisor)
{
    // A divisor of 1 or less leaves the time alone, which covers the multiplier of 0 that Close
    // sets.
    if (divisor <= 1 || !time.IsValid())
        return time;
    // The product is taken in 64 bits so that the test itself can't overflow. 1001/600 divided by
    // 4 becomes 1001/2400 with nothing rounded; a scale of 1000000000 times 4 doesn't fit and
    // takes the general division below.
    if (int64_t(time.timeScale) * divisor <= std::numeric_limits<int32_t>::max())
    {
        media::MediaTime result = media::MakeMediaTime(time.value, time.timeScale * divisor);
        // Carried over by hand, since the time is built from a value and a scale alone.
        result.epoch = time.epoch;
        return result;
    }
    return media::DivideMediaTime(time, divisor);
}
} // namespace

bool MediaLoaderSourceHasAlpha(const media::TrackInfo& track)
{
    if (!track.hasFormatDescription)
        return false;
    if (track.mediaSubtype == media::kMediaSubtype32ARGB || track.mediaSubtype == media::kMediaSubtype32BGRA)
        return true;
    // ProRes 4444 may come without alpha, so the depth has to confirm it.
    return track.mediaSubtype == media::kMediaSubtypeProRes4444 && track.depth == 32;
}

// Picks the power of two nearest to the rate on a logarithmic scale, and at least 1. Rate 3 has
// log2 1.58, rounds to 2 and gives 4; rate 2.5 has 1.32 and gives 2. Rates of 1 or below, 0
// included, give 1, because max lifts their negative logarithm to 0.
int32_t MediaLoaderRateMultiplierFor(float rate, int32_t)
{
    const double magnitude = std::fabs(double(rate));
    const double exponent = std::floor(std::max(std::log2(magnitude), 0.0) + 0.5);
    // The multiplier stays a 32-bit power of two however fast the rate.
    if (!(exponent < 30.0))
        return kMediaLoaderMaxRateMultiplier;
    return int32_t(1) << int(exponent);
}

AVFoundationMediaLoader::AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha)
    : m_PendingSeekTime(media::InvalidMediaTime()), m_DirectAudioInfos(kMemVideo), m_HasSplitAlpha(hasSplitAlpha),
      m_PlayerPriv(playerPriv), m_Alive(std::make_shared<bool>(true))
{
}

// The flag goes down before anything is torn down. Blocks still queued hold their own reference to
// it, so they can read it after the loader is gone and return without touching it.
AVFoundationMediaLoader::~AVFoundationMediaLoader()
{
    *m_Alive = false;
    Close();
}

bool AVFoundationMediaLoader::SchemeSupported(const std::string& scheme)
{
    return MediaLoaderResourceDelegate::SchemeSupported(scheme);
}

// Runs work later on the main thread unless the loader has been destroyed or terminated by then.
// Close doesn't cancel queued work, so the work itself must cope with members that Close has
// reset.
void AVFoundationMediaLoader::OnMainQueue(std::function<void()> work)
{
    std::shared_ptr<bool> alive = m_Alive;
    uikit::RunLoop::Main().DispatchAsync(
        [this, alive, work]
        {
            if (*alive && !IsTerminated())
                work();
        });
}

bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    // A provider still held means a file is already open. The call then fails and closes that one
    // too, so call Close before opening another.
    if (m_DataProvider == nullptr && !path.empty())
    {
        m_DataProvider = CORVA_NEW(VideoDataFileProvider, kMemVideo)();
        // The custom scheme sends the asset's reads to the resource delegate, which serves them
        // from the provider. Escaping keeps spaces and reserved characters in the path from
        // breaking the URL.
        if (m_DataProvider->Init(path.c_str(), offset, size))
            return Open(std::string(kVideoDataURLScheme) + "://" + media::PercentEscapePath(path.c_str()));
    }
    FailOpen();
    return false;
}

bool AVFoundationMediaLoader::OpenWithURL(const core::string& text)
{
    if (text.empty())
    {
        FailOpen();
        return false;
    }
    std::string url(text.c_str());
    if (!MediaLoaderIsWebScheme(MediaLoaderSchemeOf(url)))
    {
        std::string prefix = url.substr(0, 7);
        for (char& c : prefix)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (prefix == "file://")
            url = url.substr(7);
        FileSystem* files = GetFileSystem();
        const std::string absolute = files != nullptr ? std::string(files->ToAbsolutePath(url.c_str()).c_str()) : url;
        url = media::MakeFileURL(absolute);
    }
    if (!Open(url))
    {
        FailOpen();
        return false;
    }
    return true;
}

// Closing also drops the callbacks, so a failure here shows through the return value and the
// status, not through the error callback.
void AVFoundationMediaLoader::FailOpen()
{
    // Closing clears the status, so the failure's status comes after it.
    Close();
    m_Status = 2;
}

// Starts loading and returns before anything is known about the media: true means only that the
// load is under way. Prepare also calls this to reload an asset whose tracks failed.
bool AVFoundationMediaLoader::Open(const std::string& url)
{
    if (m_Asset)
        return false;
    // Made on the main thread, where every owner call runs.
    m_Asset = media::URLAsset::Create(url, true);
    if (!m_Asset)
        return false;
    if (m_DataProvider != nullptr)
    {
        MediaLoaderBufferPool* pool = MediaLoaderBufferPool::GetShared();
        if (pool == nullptr)
        {
            // Left set, the asset would make the next Open refuse.
            m_Asset.reset();
            return false;
        }
        // A reload finds the delegate from the first attempt and keeps it.
        if (!m_ResourceDelegate)
            m_ResourceDelegate =
                std::make_unique<MediaLoaderResourceDelegate>(*m_DataProvider, *pool, m_AssetTracksReady);
        // Set before the values are requested, so that the first reads already reach the delegate.
        m_Asset->GetResourceLoader().SetDelegate(m_ResourceDelegate.get(),
                                                 &media::GetGlobalDispatchQueue(media::kDispatchQueuePriorityHigh));
    }
    m_PlayerReady = false;
    m_PlayerItemReady = false;
    m_AssetTracksReady = false;
    m_TrackWidth = m_TrackHeight = 0.0;
    m_Duration = 0.0;
    m_FrameRate = 0.0;
    m_SourceHasAlpha = false;
    m_Initialized = true;
    std::vector<std::string> keys = {"tracks", "playable"};
    // For web sources the duration isn't waited for, so its failure to load doesn't fail the open.
    if (!MediaLoaderIsWebScheme(m_Asset->GetScheme()))
        keys.push_back("duration");
    // This copy identifies the load. After a Close or a reload m_Asset no longer equals it, and
    // the late completion is dropped.
    std::shared_ptr<media::URLAsset> asset = m_Asset;
    std::shared_ptr<bool> alive = m_Alive;
    asset->LoadValuesAsynchronously(keys,
                                    [this, alive, asset, keys]
                                    {
                                        // The completion may arrive on another thread, so the flag
                                        // and the members are looked at only after the hop to the
                                        // main thread.
                                        uikit::RunLoop::Main().DispatchAsync(
                                            [this, alive, asset, keys]
                                            {
                                                if (*alive && !IsTerminated() && asset == m_Asset)
                                                    Prepare(asset, keys);
                                            });
                                    });
    return true;
}

// Checks that each key loaded, then builds the playback chain. Only failed tracks are retried; any
// other failed key ends the open with status 2.
void AVFoundationMediaLoader::Prepare(const std::shared_ptr<media::URLAsset>& asset,
                                      const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
    {
        if (asset->StatusOfValue(key) == media::kKeyValueStatusLoaded)
            continue;
        if (key == "tracks")
        {
            ++m_FailedLoadTracksAttempts;
            if (m_FailedLoadTracksAttempts <= kMediaLoaderMaxTracksReloads)
            {
                // Open refuses while an asset is set. The caller's own reference keeps the old
                // asset alive for its URL here and for the error below.
                m_Asset.reset();
                if (Open(asset->GetURL()))
                    return;
            }
        }
        m_Status = 2;
        ReportError("Player failed to load \"%s\"", asset->GetURL().c_str());
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    if (!asset->IsPlayable())
        LogReport(kLogModeWarning, "Video may not be playable.");
    m_Composition = media::MutableComposition::Create();
    const media::MediaTime duration = asset->GetDuration();
    // A provisional length of half the duration. ObserveItemStatus stretches it to the video
    // track's full length once the item is ready.
    if (m_Composition->InsertTimeRange(asset, media::ZeroMediaTime(), duration))
        m_Composition->ScaleTimeRange(media::DivideMediaTime(media::ConvertMediaTimeScale(duration, 600000), 2));
    m_PlayerItem = media::PlayerItem::Create(m_Composition);
    if (!m_PlayerItem)
    {
        ReportError("Player failed to create playback item for [%s]", asset->GetURL().c_str());
        return;
    }
    m_PlayerItem->SetAudioTimePitchAlgorithm("TimeDomain");
    std::shared_ptr<bool> alive = m_Alive;
    // Weak, so that the observer doesn't keep the item alive. The queued block locks it again and
    // compares it with m_PlayerItem, which drops news of an item already replaced.
    std::weak_ptr<media::PlayerItem> weakItem = m_PlayerItem;
    // On the thread that changes the status: only queue the main-thread work.
    m_ItemStatusToken = m_PlayerItem->AddStatusObserver(
        [this, alive, weakItem](media::PlayerItemStatus status)
        {
            if (status == media::kPlayerItemStatusUnknown)
                return;
            uikit::RunLoop::Main().DispatchAsync(
                [this, alive, weakItem, status]
                {
                    std::shared_ptr<media::PlayerItem> item = weakItem.lock();
                    if (*alive && !IsTerminated() && item && item == m_PlayerItem)
                        ObserveItemStatus(item, status);
                });
        },
        true);
    // Both handlers hold a bare pointer to the loader. Close removes them by that same pointer,
    // which must happen before the loader goes away.
    uikit::NotificationCenter::Default().AddObserver(this, media::kPlayerItemDidPlayToEndTimeNotification,
                                                     m_PlayerItem.get(),
                                                     [this](const uikit::Notification&) { PlayerReachedEnd(); });
    uikit::NotificationCenter::Default().AddObserver(this, media::kPlayerItemPlaybackStalledNotification,
                                                     m_PlayerItem.get(),
                                                     [this](const uikit::Notification&) { HandleStallNotification(); });
    // The player starts without an item, and its observer is in place before the item is handed
    // over, so that this very change sets m_PlayerItemReady.
    m_Player = media::Player::Create(nullptr);
    m_CurrentItemToken = m_Player->AddCurrentItemObserver(
        [this](const std::shared_ptr<media::PlayerItem>& item) { ObserveCurrentItem(item != nullptr); }, true);
    m_Player->ReplaceCurrentItem(m_PlayerItem);
}

void AVFoundationMediaLoader::ObserveItemStatus(const std::shared_ptr<media::PlayerItem>& item,
                                                media::PlayerItemStatus status)
{
    // Taken before the flags change, so that AfterObservation can tell the moment both become true
    // from later notices. The two observers may report in either order.
    const bool wereBothReady = m_PlayerItemReady && m_AssetTracksReady;
    if (status == media::kPlayerItemStatusFailed)
    {
        const media::MediaError error = item->GetError();
        ReportError("Error decoding %s\n%s", m_Asset ? m_Asset->GetURL().c_str() : "",
                    error.localizedDescription.c_str());
    }
    else if (status == media::kPlayerItemStatusReadyToPlay && !m_AssetTracksReady)
    {
        // The first video track alone supplies the size, rate, time scale and duration.
        // m_AssetTracksReady then keeps a repeated ready status from reading them again.
        const std::vector<media::TrackInfo> video = m_Asset->GetTracksWithMediaType(media::kMediaTypeVideo);
        if (!video.empty())
        {
            const media::TrackInfo& track = video[0];
            m_TrackWidth = track.naturalWidth;
            m_TrackHeight = track.naturalHeight;
            m_TimeScale = track.naturalTimeScale;
            m_Duration = media::GetMediaTimeSeconds(track.timeRangeDuration);
            m_FrameRate = track.nominalFrameRate;
            m_SourceHasAlpha = MediaLoaderSourceHasAlpha(track);
            m_AssetTracksReady = true;
            // The multiplier and the composition's length must agree: 1 goes with the full,
            // unscaled duration.
            m_CompositionRateMultiplier = 1;
            m_Composition->ScaleTimeRange(track.timeRangeDuration);
        }
        else
            ReportError("No video tracks found in %s", m_Asset->GetURL().c_str());
    }
    AfterObservation(wereBothReady);
}

// Losing the item doesn't clear the flag; Close does that.
void AVFoundationMediaLoader::ObserveCurrentItem(bool present)
{
    const bool wereBothReady = m_PlayerItemReady && m_AssetTracksReady;
    if (present)
        m_PlayerItemReady = true;
    AfterObservation(wereBothReady);
}

void AVFoundationMediaLoader::AfterObservation(bool wereBothReady)
{
    // Queued rather than called, so that the outputs are set up after the observer has returned.
    if (m_PlayerItemReady && m_AssetTracksReady && !wereBothReady)
        OnMainQueue([this] { ConfigureOutput(); });
}

void AVFoundationMediaLoader::ConfigureOutput()
{
    // An existing output means the work is done, and a missing item means Close ran while this was
    // queued.
    if (m_VideoOutput || !m_PlayerItem)
        return;
    m_VideoOutput = std::make_shared<media::PlayerItemVideoOutput>();
    m_PlayerItem->AddOutput(m_VideoOutput);
    ConfigureAudioOutput();
    bool firstVideo = true;
    const std::vector<media::PlayerItemTrack> tracks = m_PlayerItem->GetTracks();
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].assetTrack.type == media::kMediaTypeVideo)
        {
            // Enables the first video track and turns the others off.
            m_PlayerItem->SetTrackEnabled(i, firstVideo);
            firstVideo = false;
        }
    // Set before the callback, because Play, SetRate and SetLoop calls made from it depend on
    // IsReady.
    m_PlayerReady = true;
    if (m_ReadyCallback != nullptr)
        m_ReadyCallback(m_ReadyCallbackTarget);
    // Read after the callback, so a Play, Pause or Close made inside it counts. It also honours a
    // Play that came before the player was ready.
    if (m_ShouldStartPlaying)
        Play();
}

// Sorts the audio tracks into three kinds: disabled ones, ones with a target, whose sound goes
// through a tap, and direct ones, which the platform plays. Returns false if a tap can't be
// created.
bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    const std::vector<media::TrackInfo> audio = m_Asset->GetTracksWithMediaType(media::kMediaTypeAudio);
    if (audio.empty())
        return true;
    if (m_AudioTaps.size() < audio.size())
        m_AudioTaps.resize(audio.size());
    PlayerPriv* priv = m_PlayerPriv.load();
    VideoAudioTrackTable* table = priv != nullptr && priv->playback != nullptr ? &priv->playback->audioTracks : nullptr;
    std::vector<media::AudioMixInputParameters> mix;
    bool anyDirect = false;
    const std::vector<media::PlayerItemTrack> itemTracks = m_PlayerItem->GetTracks();
    for (size_t i = 0; i < audio.size(); ++i)
    {
        const uint16_t index = uint16_t(i);
        // Without a table every track is disabled, so the code below the check can use the table
        // without testing it.
        const bool enabled = table != nullptr && VideoAudioIsTrackEnabled(*table, index);
        // The item's list mixes media types and has its own positions, so tracks are matched by id
        // and not by index.
        for (size_t t = 0; t < itemTracks.size(); ++t)
            if (itemTracks[t].assetTrack.type == media::kMediaTypeAudio &&
                itemTracks[t].assetTrack.trackID == audio[i].trackID)
                m_PlayerItem->SetTrackEnabled(t, enabled);
        if (!enabled)
            continue;
        if (VideoAudioHasTarget(*table, index))
        {
            VideoAudioConfigureTrack(*table, index, uint16_t(audio[i].channelsPerFrame), uint32_t(audio[i].sampleRate));
            m_AudioTaps[i] = CreateMediaLoaderAudioTap(priv);
            if (!m_AudioTaps[i])
                return false;
            // The tap learns its track before SetAudioMix below puts it to use.
            GetMediaLoaderAudioTapStorage(*m_AudioTaps[i])->trackIndex = index;
            mix.push_back(
                media::AudioMixInputParameters{audio[i].trackID, 1.0f, media::ZeroMediaTime(), m_AudioTaps[i]});
        }
        else
            anyDirect = true;
    }
    // Sized for all audio tracks, since the setters index by audio track: with three tracks of
    // which just the last is direct, there are three entries. With no direct track the array isn't
    // grown here.
    if (anyDirect)
        if (m_DirectAudioInfos.size() < audio.size())
            m_DirectAudioInfos.resize(audio.size(), DirectAudioInfo{1.0f, 0.0f});
    m_PlayerItem->SetAudioMix(std::move(mix));
    return true;
}

void AVFoundationMediaLoader::StopOutput()
{
    // With this cleared, a later ConfigureAudioOutput finds no table and disables the audio
    // tracks.
    m_PlayerPriv = nullptr;
    if (!m_PlayerItem)
        return;
    for (const media::AudioMixInputParameters& input : m_PlayerItem->GetAudioMix())
        if (input.audioTapProcessor)
            GetMediaLoaderAudioTapStorage(*input.audioTapProcessor)->stopped.store(true, std::memory_order_release);
    // A pass of the audio thread that read the flag before it was set may
    // still be pushing: the owner lets its tracks go only once it is over.
    if (m_Player)
    {
        std::lock_guard<std::mutex> passOver(m_Player->GetAudioPassMutex());
    }
}

std::shared_ptr<media::PixelBuffer> AVFoundationMediaLoader::CopyPixelBufferForItemTime(media::MediaTime& time)
{
    if (!m_VideoOutput || !m_PlayerItem || m_CompositionRateMultiplier <= 0)
        return nullptr;
    // Overwrites the caller's clip time with composition time: at multiplier 4, 8 s becomes 2 s.
    time = MediaLoaderDivideTime(time, m_CompositionRateMultiplier);
    return m_VideoOutput->CopyPixelBufferForItemTime(*m_PlayerItem, time);
}

bool AVFoundationMediaLoader::IsReady() const
{
    return m_Player != nullptr && m_PlayerReady;
}

bool AVFoundationMediaLoader::IsPlaying() const
{
    return IsReady() && m_Player->GetRate() != 0.0f && m_ShouldStartPlaying;
}

// Before the player is ready this just records the wish, and ConfigureOutput calls it again. A
// stored rate of 0 would leave the player standing, so it becomes 1.
void AVFoundationMediaLoader::Play()
{
    if (IsReady())
    {
        if (m_PlaybackRate == 0.0f)
            m_PlaybackRate = 1.0f;
        SetEffectivePlayerRate(m_PlaybackRate);
    }
    m_ShouldStartPlaying = true;
}

void AVFoundationMediaLoader::Pause()
{
    if (m_Player)
        m_Player->Pause();
    m_ShouldStartPlaying = false;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Player->Pause();
        // Passing true with no callback also clears the one kept from an earlier seek, so that it
        // isn't called after the stop.
        SeekTo(media::ZeroMediaTime(), true, nullptr, nullptr, media::ZeroMediaTime(), media::ZeroMediaTime());
    }
    m_ShouldStartPlaying = false;
}

void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    // NaN or infinity would spoil the multiplier and the seek tolerance computed from the rate.
    if (!std::isfinite(rate))
    {
        LogReportFormat(kLogModeError, 0, "Video playback rate %f refused: the rate must be a finite number.",
                        double(rate));
        return;
    }
    // Kept even while paused or not ready; Play applies it later.
    m_PlaybackRate = rate;
    if (IsReady() && m_ShouldStartPlaying)
        SetEffectivePlayerRate(rate);
}

// Splits the rate into a composition multiplier and a player rate. From multiplier 1, rate 3 gives
// multiplier 4 and player rate 0.75, and a 60 s clip becomes a 15 s composition.
void AVFoundationMediaLoader::SetEffectivePlayerRate(float rate)
{
    const int32_t current = m_CompositionRateMultiplier > 0 ? m_CompositionRateMultiplier : 1;
    const double magnitude = std::fabs(double(rate));
    // The multiplier changes only when the rate leaves a band around it, which avoids rescaling
    // for small changes. At 4, rates above 2 and up to 8 keep it, while rate 2 drops it to 2.
    // During a change it stays put, and the seek's completion calls back here with the latest
    // rate.
    int32_t multiplier = current;
    if (!m_ChangingCompositionRateMultiplier &&
        ((current >= 2 && magnitude <= double(current / 2)) || magnitude > 2.0 * current))
        multiplier = MediaLoaderRateMultiplierFor(rate, current);
    const float playerRate = float(double(rate) / multiplier);
    if (multiplier == current && m_Player->GetRate() == playerRate)
        return;
    m_Player->Pause();
    // The position is saved in clip time under the old multiplier, since the same player time
    // means another clip time after rescaling. A seek still pending keeps its target.
    if (!m_PendingSeekTime.IsValid())
        m_PendingSeekTime = media::MultiplyMediaTime(m_Player->GetCurrentTime(), current);
    if (multiplier != current)
    {
        m_CompositionRateMultiplier = multiplier;
        m_ChangingCompositionRateMultiplier = true;
        // Scaled from the source duration, not the current length, so repeated changes don't add
        // up.
        m_Composition->ScaleTimeRange(MediaLoaderDivideTime(m_Composition->GetSourceDuration(), multiplier));
    }
    // Half a second of playback at this rate, in composition time: rate 3 at multiplier 4 gives
    // 0.375 s. Playing forwards, the seek may land late but not early; backwards, the reverse.
    const media::MediaTime tolerance = media::MakeMediaTimeWithSeconds(magnitude * 0.5 / multiplier, GetTimeScale());
    const media::MediaTime zero = media::ZeroMediaTime();
    const media::MediaTime before = rate > 0.0f ? zero : tolerance;
    const media::MediaTime after = rate < 0.0f ? zero : tolerance;
    // Must follow the new multiplier, by which SeekTo divides: clip time 12 s becomes 3 s at 4.
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, before, after);
    m_Player->SetRate(playerRate);
}

void AVFoundationMediaLoader::SeekTo(const media::MediaTime& clipTime)
{
    SeekTo(clipTime, false, nullptr, nullptr, media::ZeroMediaTime(), media::ZeroMediaTime());
}

void AVFoundationMediaLoader::SeekTo(const media::MediaTime& clipTime, bool doCallbacks, MediaLoaderCallback completion,
                                     void* completionTarget, const media::MediaTime& toleranceBefore,
                                     const media::MediaTime& toleranceAfter)
{
    if (!m_Player)
        return;
    // There is one callback slot, so a newer seek with callbacks replaces the older one's.
    // Internal seeks pass false and leave it alone.
    if (doCallbacks)
    {
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completionTarget;
    }
    m_PendingSeekTime = clipTime;
    std::shared_ptr<bool> alive = m_Alive;
    m_Player->Seek(MediaLoaderDivideTime(clipTime, m_CompositionRateMultiplier), toleranceBefore, toleranceAfter,
                   [this, alive, doCallbacks](bool finished)
                   {
                       // The player finishes seeks on the main queue.
                       if (!finished || !*alive || IsTerminated())
                           return;
                       // Cleared first, so that a rate change below starts from the player's real
                       // position.
                       m_PendingSeekTime = media::InvalidMediaTime();
                       if (m_ChangingCompositionRateMultiplier)
                       {
                           // Must be cleared before the call, which otherwise couldn't pick a new
                           // multiplier.
                           m_ChangingCompositionRateMultiplier = false;
                           SetEffectivePlayerRate(m_PlaybackRate);
                       }
                       if (doCallbacks && m_SeekCompletedCallback != nullptr)
                           m_SeekCompletedCallback(m_SeekCompletedCallbackTarget);
                   });
}

bool AVFoundationMediaLoader::CanStep() const
{
    return m_PlayerItem && m_PlayerItem->CanStepForward();
}

void AVFoundationMediaLoader::StepForwards()
{
    if (CanStep())
        m_PlayerItem->StepByCount(1);
}

double AVFoundationMediaLoader::GetFrameRate() const
{
    return m_AssetTracksReady ? m_FrameRate : 0.0;
}

double AVFoundationMediaLoader::GetDuration() const
{
    return m_AssetTracksReady ? m_Duration : 0.0;
}

// The fallback counts in nanoseconds until the track's own scale is known.
int32_t AVFoundationMediaLoader::GetTimeScale() const
{
    return m_AssetTracksReady && m_TimeScale > 0 ? m_TimeScale : kMediaLoaderDefaultTimeScale;
}

uint32_t AVFoundationMediaLoader::GetWidth() const
{
    if (!m_AssetTracksReady)
        return 0;
    const uint32_t width = uint32_t(m_TrackWidth);
    // With split alpha half of each frame's width carries the picture: 1920 is reported as 960.
    return m_HasSplitAlpha ? width / 2 : width;
}

uint32_t AVFoundationMediaLoader::GetHeight() const
{
    return m_AssetTracksReady ? uint32_t(m_TrackHeight) : 0;
}

// 1 when the frames carry alpha, split or in the source, otherwise 0.
int32_t AVFoundationMediaLoader::GetPixelFormat() const
{
    if (m_HasSplitAlpha)
        return 1;
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

media::MediaTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return media::ZeroMediaTime();
    // Until the seek lands, the player's time may not match the new multiplier, so the target is
    // reported instead.
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    return media::MultiplyMediaTime(m_Player->GetCurrentTime(), m_CompositionRateMultiplier);
}

void AVFoundationMediaLoader::SetLoop(bool loop)
{
    if (!IsReady())
        return;
    m_Looping = loop;
    // When looping, the player must not pause at the end, because PlayerReachedEnd seeks back to
    // the start.
    m_Player->SetActionAtItemEnd(loop ? media::kPlayerActionAtItemEndNone : media::kPlayerActionAtItemEndPause);
}

void AVFoundationMediaLoader::PlayerReachedEnd()
{
    // An end reached while the composition is being rescaled isn't taken as the end of the clip.
    if (m_ChangingCompositionRateMultiplier)
        return;
    if (m_Looping)
        SeekTo(media::ZeroMediaTime());
    OnMainQueue(
        [this]
        {
            if (m_ReachedEndCallback != nullptr)
                m_ReachedEndCallback(m_ReachedEndCallbackTarget);
        });
}

void AVFoundationMediaLoader::HandleStallNotification()
{
    const media::MediaTime time = GetCurrentTime();
    LogReportFormat(
        kLogModeWarning, 0,
        "Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.",
        media::GetMediaTimeSeconds(time));
    // Seeking to the current position is what gets playback going again.
    SeekTo(time);
}

core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    core::string code(kMemVideo);
    if (m_Asset)
    {
        const std::vector<media::TrackInfo> audio = m_Asset->GetTracksWithMediaType(media::kMediaTypeAudio);
        if (track < audio.size())
            code = audio[track].languageCode.c_str();
    }
    return code;
}

uint16_t AVFoundationMediaLoader::GetNumAudioChannels(uint16_t track) const
{
    if (!m_Asset)
        return 0;
    const std::vector<media::TrackInfo> audio = m_Asset->GetTracksWithMediaType(media::kMediaTypeAudio);
    return track < audio.size() ? uint16_t(audio[track].channelsPerFrame) : 0;
}

void AVFoundationMediaLoader::ApplyDirectAudioMix(uint16_t track, float volume)
{
    if (!m_PlayerItem || !m_Asset)
        return;
    const std::vector<media::TrackInfo> audio = m_Asset->GetTracksWithMediaType(media::kMediaTypeAudio);
    if (track >= audio.size())
        return;
    // Only this track's entry changes: a mix of it alone would drop the taps
    // of routed tracks (their audio would leave the engine for the platform)
    // and the volumes of the other direct tracks.
    std::vector<media::AudioMixInputParameters> mix = m_PlayerItem->GetAudioMix();
    const media::AudioMixInputParameters entry{audio[track].trackID, volume, media::ZeroMediaTime(), nullptr};
    auto found =
        std::find_if(mix.begin(), mix.end(),
                     [&](const media::AudioMixInputParameters& input) { return input.trackID == entry.trackID; });
    if (found != mix.end())
        *found = entry;
    else
        mix.push_back(entry);
    m_PlayerItem->SetAudioMix(std::move(mix));
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume)
        return;
    m_DirectAudioInfos[track].volume = volume;
    // A muted track just stores the volume. Set to 0.5 while muted, it stays at 0 in the mix until
    // SetDirectAudioMute applies the 0.5.
    if (m_DirectAudioInfos[track].mute == 0.0f)
        ApplyDirectAudioMix(track, volume);
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    const float value = mute ? 1.0f : 0.0f;
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].mute == value)
        return;
    m_DirectAudioInfos[track].mute = value;
    ApplyDirectAudioMix(track, mute ? 0.0f : m_DirectAudioInfos[track].volume);
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f;
}

void AVFoundationMediaLoader::SetErrorCallback(MediaLoaderErrorCallback callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReadyCallback(MediaLoaderCallback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReachedEndCallback(MediaLoaderCallback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

// The text is formatted at once, as the arguments don't outlive the call. On the main thread the
// callback runs before this returns; from elsewhere it is queued.
void AVFoundationMediaLoader::ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string message = FormatStringVA(format, args);
    va_end(args);
    if (CurrentThreadIsMainThread())
    {
        if (m_ErrorCallback != nullptr)
            m_ErrorCallback(m_ErrorCallbackTarget, message);
        return;
    }
    std::string text(message.c_str());
    OnMainQueue(
        [this, text]
        {
            if (m_ErrorCallback != nullptr)
                m_ErrorCallback(m_ErrorCallbackTarget, core::string(text.c_str()));
        });
}

// Detaches everything from the player and item before releasing them, then returns the state to
// that of an unopened loader. Callbacks and their targets are dropped too, so the owner must set
// them again before reopening.
void AVFoundationMediaLoader::Close()
{
    if (m_Player)
        m_Player->Pause();
    if (m_PlayerItem)
    {
        m_PlayerItem->RemoveStatusObserver(m_ItemStatusToken);
        uikit::NotificationCenter::Default().RemoveObserver(this);
    }
    // Removed before the item is taken away, so that this change isn't reported.
    if (m_Player)
        m_Player->RemoveCurrentItemObserver(m_CurrentItemToken);
    // The loader must let go of the delegate before it is destroyed below.
    if (m_Asset)
        m_Asset->GetResourceLoader().SetDelegate(nullptr, nullptr);
    if (m_PlayerItem && m_VideoOutput)
        m_PlayerItem->RemoveOutput(m_VideoOutput);
    if (m_Player)
        m_Player->ReplaceCurrentItem(nullptr);
    m_AudioTaps.clear();
    m_DirectAudioInfos.clear();
    m_VideoOutput.reset();
    m_Asset.reset();
    m_PlayerItem.reset();
    m_Composition.reset();
    m_Player.reset();
    // Zero marks that there is no composition; CopyPixelBufferForItemTime then returns nothing.
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = media::InvalidMediaTime();
    m_ChangingCompositionRateMultiplier = false;
    // The delegate was built on the provider, so it goes first.
    m_ResourceDelegate.reset();
    CORVA_DELETE(m_DataProvider, kMemVideo);
    m_DataProvider = nullptr;
    m_TrackWidth = m_TrackHeight = 0.0;
    m_Duration = 0.0;
    m_SourceHasAlpha = false;
    m_PlayerReady = m_PlayerItemReady = false;
    m_AssetTracksReady = false;
    m_FailedLoadTracksAttempts = 0;
    m_ShouldStartPlaying = false;
    m_Status = 0;
    m_Looping = false;
    m_ErrorCallback = nullptr;
    m_ReadyCallback = nullptr;
    m_ReachedEndCallback = nullptr;
    m_SeekCompletedCallback = nullptr;
    m_ErrorCallbackTarget = m_ReadyCallbackTarget = m_ReachedEndCallbackTarget = m_SeekCompletedCallbackTarget =
        nullptr;
    m_Initialized = false;
}
