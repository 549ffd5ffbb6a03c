/*
 * Keeps playback time and prepares items for playing. A player counts no ticks: it derives the
 * time from an anchor, a pair of item time and clock time, and the rate. Seeks, rate changes and
 * item changes set a new anchor, advance the audio generation and wake the audio renderer after
 * unlocking. An item test-decodes its clip on a background queue and then reports its status.
 * Where both mutexes are needed the player's is locked before the item's, and observers are called
 * with neither held.
 */
#include "Platform/Media/Player.h"

#include "Platform/Media/DispatchQueue.h"
#include "Platform/Media/PlayerAudioRenderer.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace media
{
std::shared_ptr<PlayerItem> PlayerItem::Create(const std::shared_ptr<URLAsset>& asset)
{
    if (!asset)
        return nullptr;
    return std::shared_ptr<PlayerItem>(new PlayerItem(asset, nullptr));
}

std::shared_ptr<PlayerItem> PlayerItem::Create(const std::shared_ptr<MutableComposition>& composition)
{
    // The composition must have its range inserted before this call, because the item takes the
    // asset from it here.
    if (!composition || !composition->GetAsset())
        return nullptr;
    return std::shared_ptr<PlayerItem>(new PlayerItem(composition->GetAsset(), composition));
}

PlayerItem::PlayerItem(std::shared_ptr<URLAsset> asset, std::shared_ptr<MutableComposition> composition)
    : m_Asset(std::move(asset)), m_Composition(std::move(composition))
{
}

MediaTime PlayerItem::ToSourceTime(const MediaTime& itemTime) const
{
    // Without a composition, item time is the clip's own time.
    return m_Composition ? m_Composition->ToSourceTime(itemTime) : itemTime;
}

std::vector<PlayerItemTrack> PlayerItem::GetTracks() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Tracks;
}

void PlayerItem::SetTrackEnabled(size_t index, bool enabled)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The list is empty until Prepare's task fills it, so an earlier call changes nothing.
    if (index < m_Tracks.size())
        m_Tracks[index].enabled = enabled;
}

void PlayerItem::AddOutput(const std::shared_ptr<PlayerItemVideoOutput>& output)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // An output is listed once however often it is added, so a single removal is enough.
    if (output && std::find(m_Outputs.begin(), m_Outputs.end(), output) == m_Outputs.end())
        m_Outputs.push_back(output);
}

void PlayerItem::RemoveOutput(const std::shared_ptr<PlayerItemVideoOutput>& output)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Outputs.erase(std::remove(m_Outputs.begin(), m_Outputs.end(), output), m_Outputs.end());
}

std::vector<std::shared_ptr<PlayerItemVideoOutput>> PlayerItem::GetOutputs() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Outputs;
}

PlayerItemStatus PlayerItem::GetStatus() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Status;
}

MediaError PlayerItem::GetError() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Error;
}

MediaTime PlayerItem::GetDuration() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A composition knows its duration earlier, but it is withheld until the item is ready. The
    // player's end timer relies on this and stays idle until then.
    if (m_Status != kPlayerItemStatusReadyToPlay)
        return InvalidMediaTime();
    return m_Composition ? m_Composition->GetDuration() : m_Duration;
}

int PlayerItem::AddStatusObserver(StatusObserver observer, bool initial)
{
    PlayerItemStatus status;
    int token;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        token = m_NextToken++;
        m_Observers[token] = observer;
        status = m_Status;
    }
    // Called after unlocking, so the observer can query this item without deadlock.
    if (initial && observer)
        observer(status);
    return token;
}

void PlayerItem::RemoveStatusObserver(int token)
{
    // SetStatus calls copies of the observers, so one removed during a status change may still be
    // called once more. Observers must not rely on removal alone for the lifetime of what they
    // use.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Observers.erase(token);
}

void PlayerItem::SetStatus(PlayerItemStatus status, const MediaError* error)
{
    std::vector<StatusObserver> observers;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Status = status;
        // Without a new error the stored one stays as it was.
        if (error != nullptr)
            m_Error = *error;
        for (const auto& entry : m_Observers)
            observers.push_back(entry.second);
    }
    for (const StatusObserver& observer : observers)
        if (observer)
            observer(status);
}

void PlayerItem::Prepare()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A failed item is not tried again, since its status is no longer unknown.
        if (m_Preparing || m_Status != kPlayerItemStatusUnknown)
            return;
        m_Preparing = true;
    }
    // The strong reference keeps the item alive until the queued task has run.
    std::shared_ptr<PlayerItem> self = shared_from_this();
    GetGlobalDispatchQueue(kDispatchQueuePriorityDefault)
        .Async(
            [self]
            {
                std::string reason;
                MediaError error;
                error.code = kMediaErrorDecodeFailed;
                error.localizedDescription = "Cannot Decode";
                std::unique_ptr<ClipReader> reader = self->m_Asset->OpenReader(reason);
                bool decoded = reader != nullptr;
                double frameRate = 0.0;
                // The first frame of the first video track (or the first audio
                // buffer of an audio-only clip) must decode.
                if (reader)
                {
                    // The track count stands for "not found". In a clip with audio at 0 and video
                    // at 1 the first loop picks 1 and the second never starts; only a clip without
                    // video reaches the audio search.
                    size_t track = reader->GetTracks().size();
                    for (size_t i = 0; i < reader->GetTracks().size() && track == reader->GetTracks().size(); ++i)
                        if (reader->GetTracks()[i].type == kMediaTypeVideo)
                            track = i;
                    for (size_t i = 0; i < reader->GetTracks().size() && track == reader->GetTracks().size(); ++i)
                        if (reader->GetTracks()[i].type == kMediaTypeAudio)
                            track = i;
                    DecodedSample sample;
                    // The order of the tests matters: the index is checked before use, and the
                    // track is enabled before it is read.
                    decoded = track < reader->GetTracks().size() && reader->EnableTrack(track, reason) &&
                              reader->ReadNext(track, sample, reason);
                    if (decoded)
                        frameRate = reader->GetTracks()[track].nominalFrameRate;
                    else if (reason.empty())
                        reason = "the clip has no samples";
                }
                {
                    // Tracks, duration and frame rate are stored before SetStatus, so an observer
                    // told that the item is ready finds them in place. The block ends first
                    // because SetStatus locks the same mutex.
                    std::lock_guard<std::mutex> lock(self->m_Mutex);
                    self->m_Preparing = false;
                    self->m_Duration = reader ? reader->GetDuration() : InvalidMediaTime();
                    self->m_FrameRate = frameRate;
                    if (reader)
                        for (const TrackInfo& info : reader->GetTracks())
                            self->m_Tracks.push_back(PlayerItemTrack{info, true});
                }
                error.localizedFailureReason = reason;
                self->SetStatus(decoded ? kPlayerItemStatusReadyToPlay : kPlayerItemStatusFailed,
                                decoded ? nullptr : &error);
            });
}

void PlayerItem::SetAudioMix(std::vector<AudioMixInputParameters> mix)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_AudioMix = std::move(mix);
}

std::vector<AudioMixInputParameters> PlayerItem::GetAudioMix() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_AudioMix;
}

MediaTime PlayerItem::GetCurrentTime() const
{
    Player* player = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Only the pointer is read under the lock. The player's GetCurrentTime calls back into
        // GetDuration, which locks this mutex again and would deadlock.
        player = m_Player;
    }
    return player != nullptr ? player->GetCurrentTime() : ZeroMediaTime();
}

bool PlayerItem::CanStepForward() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Status == kPlayerItemStatusReadyToPlay && m_FrameRate > 0.0 && m_Player != nullptr;
}

void PlayerItem::StepByCount(int count)
{
    double frameRate = 0.0;
    Player* player = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        frameRate = m_FrameRate;
        player = m_Player;
    }
    // Written as a negated comparison so that a NaN rate is rejected too.
    if (player == nullptr || !(frameRate > 0.0))
        return;
    // One frame of a nominal rate, in a scale that holds common rates exactly.
    const int32_t scale = static_cast<int32_t>(std::lround(frameRate * 1001.0));
    // A rate of 29.97 gives lround(29999.97) = 30000 and a frame of 1001/30000 s; a rate of 25
    // gives 1001/25025, exactly 1/25 s. A scale that rounds to 0 becomes 1.
    const MediaTime frame = MakeMediaTime(1001, scale > 0 ? scale : 1);
    // Paused first, so the time read next stands still. A negative count steps backwards.
    player->Pause();
    player->Seek(AddMediaTimes(player->GetCurrentTime(), MultiplyMediaTime(frame, count)));
}

std::shared_ptr<Player> Player::Create(const std::shared_ptr<PlayerItem>& item)
{
    std::shared_ptr<Player> player(new Player());
    // The renderer holds a reference to the player and so is made after it, but before
    // ReplaceCurrentItem, which wakes it.
    player->m_Audio = std::make_unique<PlayerAudioRenderer>(*player);
    uikit::RunLoop::Main().AddTimedSource(player.get());
    player->ReplaceCurrentItem(item);
    return player;
}

Player::~Player()
{
    // The renderer goes first, while the player members it may still read are intact.
    m_Audio.reset();
    *m_Alive = false;
    uikit::RunLoop::Main().RemoveTimedSource(this);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Item)
    {
        std::lock_guard<std::mutex> itemLock(m_Item->m_Mutex);
        // Another player may have taken the item over since; its link must then stay.
        if (m_Item->m_Player == this)
            m_Item->m_Player = nullptr;
    }
}

std::shared_ptr<PlayerItem> Player::GetCurrentItem() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Item;
}

void Player::ReplaceCurrentItem(const std::shared_ptr<PlayerItem>& item)
{
    std::vector<CurrentItemObserver> observers;
    {
        std::lock_guard<std::mutex> pass(m_AudioPassMutex);
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Setting the same item again keeps the position and notifies nobody.
        if (m_Item == item)
            return;
        ++m_AudioGeneration;
        if (m_Item)
        {
            std::lock_guard<std::mutex> itemLock(m_Item->m_Mutex);
            if (m_Item->m_Player == this)
                m_Item->m_Player = nullptr;
        }
        m_Item = item;
        if (m_Item)
        {
            std::lock_guard<std::mutex> itemLock(m_Item->m_Mutex);
            m_Item->m_Player = this;
        }
        // The new item starts from zero, but the rate is kept, so a running player carries on with
        // it.
        m_AnchorTime = ZeroMediaTime();
        m_AnchorClock = uikit::RunLoop::Main().GetClock().Now();
        m_EndReported = false;
        for (const auto& entry : m_ItemObservers)
            observers.push_back(entry.second);
    }
    if (item)
        item->Prepare();
    WakeAudio();
    for (const CurrentItemObserver& observer : observers)
        if (observer)
            observer(item);
}

int Player::AddCurrentItemObserver(CurrentItemObserver observer, bool initial)
{
    std::shared_ptr<PlayerItem> item;
    int token;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        token = m_NextToken++;
        m_ItemObservers[token] = observer;
        item = m_Item;
    }
    if (initial && observer)
        observer(item);
    return token;
}

void Player::RemoveCurrentItemObserver(int token)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_ItemObservers.erase(token);
}

float Player::GetRate() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Rate;
}

// Gives the item time at a clock reading; the caller holds m_Mutex. Anchored at 2 s with rate 1.5,
// a clock 4 s later gives 2 + 4 × 1.5 = 8 s. The result stays between zero and the item's
// duration, once that is known.
MediaTime Player::TimeAt(double clockNow) const
{
    MediaTime time = ConvertMediaTimeScale(m_AnchorTime, kPlayerTimeScale);
    if (!time.IsValid())
        time = MakeMediaTime(0, kPlayerTimeScale);
    // A negative rate runs the time backwards until the clamp at zero stops it.
    const double elapsed = (clockNow - m_AnchorClock) * m_Rate;
    if (elapsed != 0.0 && std::isfinite(elapsed))
        time.value += static_cast<int64_t>(std::llround(elapsed * kPlayerTimeScale));
    if (time.value < 0)
        time.value = 0;
    // This locks the item's mutex while the player's is held, which fixes the lock order for both
    // classes.
    const MediaTime duration = m_Item ? m_Item->GetDuration() : InvalidMediaTime();
    if (duration.IsValid() && CompareMediaTimes(time, duration) > 0)
        return ConvertMediaTimeScale(duration, kPlayerTimeScale);
    return time;
}

// The two halves of the anchor belong together and are set under the caller's lock; a new time
// with an old clock reading would make playback jump.
void Player::Anchor(const MediaTime& time)
{
    m_AnchorTime = time.IsValid() ? time : ZeroMediaTime();
    m_AnchorClock = uikit::RunLoop::Main().GetClock().Now();
}

MediaTime Player::GetCurrentTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return TimeAt(uikit::RunLoop::Main().GetClock().Now());
}

void Player::SetRate(float rate)
{
    if (!std::isfinite(rate))
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (rate == m_Rate)
            return;
        // The time is taken and anchored at the old rate before m_Rate changes. After 10 s at rate
        // 1, switching to 2 continues from 10 s; changing the rate first would count those seconds
        // twice and give 20 s.
        m_AudioChangedAt = TimeAt(uikit::RunLoop::Main().GetClock().Now());
        Anchor(m_AudioChangedAt);
        m_Rate = rate;
        // The end can be reported again after this, including when playback restarts from the very
        // end.
        m_EndReported = false;
        ++m_AudioGeneration;
    }
    WakeAudio();
}

void Player::WakeAudio()
{
    if (m_Audio)
        m_Audio->Wake();
}

PlayerAudioState Player::GetAudioState() const
{
    // Filled under one lock, so the fields describe a single moment. Two snapshots with equal
    // generations have no seek, rate change or item change between them.
    std::lock_guard<std::mutex> lock(m_Mutex);
    PlayerAudioState state;
    state.item = m_Item;
    state.rate = m_Rate;
    state.time = TimeAt(uikit::RunLoop::Main().GetClock().Now());
    state.anchor = m_AnchorTime;
    state.generation = m_AudioGeneration;
    state.changedAt = m_AudioChangedAt;
    return state;
}

MediaTime Player::GetLastSeekToleranceBefore() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LastToleranceBefore;
}

MediaTime Player::GetLastSeekToleranceAfter() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LastToleranceAfter;
}

void Player::Seek(const MediaTime& time, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter,
                  std::function<void(bool finished)> completion)
{
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Reads the position being left, so it must come before Anchor overwrites it.
        m_AudioChangedAt = TimeAt(uikit::RunLoop::Main().GetClock().Now());
        Anchor(time);
        // The tolerances are only recorded; the anchor goes to the requested time itself.
        m_LastToleranceBefore = toleranceBefore;
        m_LastToleranceAfter = toleranceAfter;
        m_EndReported = false;
        // Numbers the seek so that its completion can tell whether a newer one has replaced it.
        generation = ++m_SeekGeneration;
        ++m_AudioGeneration;
    }
    WakeAudio();
    if (!completion)
        return;
    // The task captures a plain pointer to the player. This shared flag outlives the player and
    // says whether the pointer may still be used; once it is false the completion still runs, with
    // true.
    std::shared_ptr<bool> alive = m_Alive;
    uikit::RunLoop::Main().DispatchAsync(
        [this, alive, generation, completion]
        {
            bool finished = true;
            if (*alive)
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // If this seek got number 5 and another got 6 before the task ran, the completion
                // receives false.
                finished = generation == m_SeekGeneration;
            }
            completion(finished);
        });
}

double Player::NextFireTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Infinity means no end to wait for: no item, end already reported, or a rate that is zero or
    // negative.
    if (!m_Item || m_EndReported || !(m_Rate > 0.0f))
        return std::numeric_limits<double>::infinity();
    const MediaTime duration = m_Item->GetDuration();
    if (!duration.IsValid())
        return std::numeric_limits<double>::infinity();
    // With a 10 s item anchored at 4 s when the clock read 100, rate 2 gives 100 + 6 / 2 = 103. An
    // anchor beyond the end counts as nothing left and is due at once.
    const double left = GetMediaTimeSeconds(SubtractMediaTimes(duration, m_AnchorTime));
    return m_AnchorClock + (left > 0.0 ? left : 0.0) / m_Rate;
}

void Player::Fire(double now)
{
    std::shared_ptr<PlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Checked again because a seek, pause or item change can come between scheduling and
        // firing.
        if (!m_Item || m_EndReported || !(m_Rate > 0.0f))
            return;
        const MediaTime duration = m_Item->GetDuration();
        if (!duration.IsValid())
            return;
        // Due by the same sum that set the firing time, so that rounding of
        // the clock's seconds never leaves the end unreported.
        const double left = GetMediaTimeSeconds(SubtractMediaTimes(duration, m_AnchorTime));
        if (now < m_AnchorClock + (left > 0.0 ? left : 0.0) / m_Rate)
            return;
        // Set for every end action, otherwise a player that keeps its rate would report the same
        // end on each firing.
        m_EndReported = true;
        if (m_ActionAtItemEnd == kPlayerActionAtItemEndPause)
        {
            m_AudioChangedAt = ConvertMediaTimeScale(duration, kPlayerTimeScale);
            // Anchored at the duration itself, so a late firing does not show in the final time.
            // The rate is set directly because SetRate would lock m_Mutex again and clear
            // m_EndReported.
            Anchor(duration);
            m_Rate = 0.0f;
            ++m_AudioGeneration;
        }
        item = m_Item;
    }
    // Posted after unlocking, so that an observer may seek or replace the item; the local
    // reference keeps the item alive through the post.
    uikit::NotificationCenter::Default().Post(kPlayerItemDidPlayToEndTimeNotification, item.get());
}
} // namespace media
