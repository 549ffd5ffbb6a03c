/*
 * Turns an item's decoded samples into the one pixel buffer due at a given time. A copy opens the
 * reader if needed, moves m_Next into m_Current until the following frame lies past the target,
 * then queues a background task that refills m_Ahead. Samples flow from the reader through m_Ahead
 * to m_Next and m_Current, and both threads touch that state with m_Mutex held. The task locks the
 * gate's mutex first and m_Mutex second, so code holding m_Mutex must not take the gate's.
 */
#include "Platform/Media/PlayerItemVideoOutput.h"

#include "Platform/Media/Player.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"

namespace media
{
PlayerItemVideoOutput::PlayerItemVideoOutput() : m_Gate(std::make_shared<AheadGate>())
{
    m_Gate->output = this;
}

PlayerItemVideoOutput::~PlayerItemVideoOutput()
{
    // Queued tasks share ownership of the gate, so it outlives this object; those that run later
    // see null and do nothing.
    std::lock_guard<std::mutex> gate(m_Gate->mutex);
    m_Gate->output = nullptr;
}

void PlayerItemVideoOutput::ForgetAhead()
{
    m_Ahead.clear();
    m_AheadEnded = false;
    m_AheadError.clear();
}

void PlayerItemVideoOutput::ScheduleDecodeAhead()
{
    // Runs with m_Mutex held by the copy. m_AheadQueued keeps it to one waiting task, and nothing
    // is queued when DecodeAhead would stop at once.
    if (m_AheadQueued || !m_Reader || m_Ended || m_Failed || m_AheadEnded || !m_AheadError.empty() ||
        m_Ahead.size() >= kFramesAhead)
        return;
    m_AheadQueued = true;
    std::shared_ptr<AheadGate> gate = m_Gate;
    m_AheadQueue.Async(
        [gate]
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            if (gate->output != nullptr)
                gate->output->DecodeAhead();
        });
}

void PlayerItemVideoOutput::DecodeAhead()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_AheadQueued = false;
    // Tested afresh, because a copy may have stalled or rewound between queueing and running.
    while (m_Reader && !m_Ended && !m_Failed && !m_AheadEnded && m_AheadError.empty() &&
           m_Ahead.size() < kFramesAhead)
    {
        DecodedSample sample;
        std::string error;
        // False with an empty error means the end of the track, false with text a failure. Either
        // is remembered until the frames decoded before it are used up.
        if (m_Reader->ReadNext(m_Track, sample, error))
            m_Ahead.push_back(std::move(sample));
        else if (!error.empty())
            m_AheadError = error;
        else
            m_AheadEnded = true;
    }
}

bool PlayerItemVideoOutput::TakeNext(DecodedSample& sample, std::string& error)
{
    // Frames decoded ahead come before a recorded error or end, and before a direct read, which
    // would otherwise deliver a later frame first.
    if (!m_Ahead.empty())
    {
        sample = std::move(m_Ahead.front());
        m_Ahead.pop_front();
        return true;
    }
    if (!m_AheadError.empty())
    {
        error = m_AheadError;
        return false;
    }
    if (m_AheadEnded)
        return false;
    return m_Reader->ReadNext(m_Track, sample, error);
}

bool PlayerItemVideoOutput::Open(PlayerItem& item, const MediaTime& target)
{
    if (m_Reader)
        return true;
    // A reader that does not open counts as a stall and may be tried again by the next copy;
    // finding no enabled video track, or failing to enable it, sets m_Failed for good.
    if (m_Failed || item.GetStatus() != kPlayerItemStatusReadyToPlay)
        return false;
    std::string error;
    m_Reader = item.GetAsset()->OpenReader(error);
    if (!m_Reader)
    {
        // The bytes did not come (again): one more stall.
        Stall(item, error);
        return false;
    }
    const std::vector<PlayerItemTrack> tracks = item.GetTracks();
    for (size_t i = 0; i < tracks.size() && i < m_Reader->GetTracks().size(); ++i)
        if (tracks[i].assetTrack.type == kMediaTypeVideo && tracks[i].enabled)
        {
            m_Track = i;
            if (!m_Reader->EnableTrack(i, error))
                break;
            // After a stall, reading starts again at the time asked for.
            if (target.IsValid() && CompareMediaTimes(target, ZeroMediaTime()) > 0)
                m_Reader->SeekTo(target);
            return true;
        }
    m_Reader.reset();
    m_Failed = true;
    return false;
}

bool PlayerItemVideoOutput::HasFailed() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Failed;
}

void PlayerItemVideoOutput::Stall(PlayerItem& item, const std::string& error)
{
    m_Reader.reset();
    ForgetAhead();
    m_HasCurrent = m_HasNext = m_Ended = false;
    // The first and second stall in a row post a notification; the third fails the item instead.
    if (++m_Stalls >= kMaxStallsWithoutFrame)
    {
        m_Failed = true;
        MediaError failure;
        failure.code = kMediaErrorDecodeFailed;
        failure.localizedDescription = "Cannot Decode";
        failure.localizedFailureReason = error;
        item.SetStatus(kPlayerItemStatusFailed, &failure);
        return;
    }
    std::weak_ptr<PlayerItem> weakItem = item.shared_from_this();
    // Posted from the run loop, not here: the copy still holds m_Mutex, and an observer calling
    // HasFailed at this point would deadlock.
    uikit::RunLoop::Main().DispatchAsync(
        [weakItem]
        {
            if (std::shared_ptr<PlayerItem> stalled = weakItem.lock())
                uikit::NotificationCenter::Default().Post(kPlayerItemPlaybackStalledNotification, stalled.get());
        });
}

std::shared_ptr<PixelBuffer> PlayerItemVideoOutput::CopyPixelBufferForItemTime(PlayerItem& item,
                                                                               const MediaTime& itemTime)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const MediaTime target = item.ToSourceTime(itemTime);
    // A read ahead that failed is this copy's failure, as if it read now.
    if (!m_AheadError.empty() && m_Ahead.empty())
    {
        // Copied because Stall clears m_AheadError before it uses the text as the failure reason.
        const std::string failed = m_AheadError;
        Stall(item, failed);
        return nullptr;
    }
    if (!target.IsValid() || !Open(item, target))
        return nullptr;
    std::string error;
    // Back in time: start again from the key frame before the target.
    if (m_HasCurrent && CompareMediaTimes(target, m_Current.presentationTime) < 0)
    {
        // These frames follow the old position and would come out before the rewound ones.
        ForgetAhead();
        if (!m_Reader->SeekTo(target))
            return nullptr;
        m_HasCurrent = m_HasNext = m_Ended = false;
    }
    // With frames at 0, 33 and 66 ms and a target of 40, 0 and then 33 become current, and 66
    // waits in m_Next for a later copy. At the end of the track the last frame stays current.
    for (;;)
    {
        if (!m_HasNext && !m_Ended)
        {
            m_HasNext = TakeNext(m_Next, error);
            if (!m_HasNext && !error.empty())
            {
                Stall(item, error);
                return nullptr;
            }
            if (!m_HasNext)
                m_Ended = true;
        }
        // The first frame shows from time zero, whatever its own time.
        if (!m_HasNext || (m_HasCurrent && CompareMediaTimes(m_Next.presentationTime, target) > 0))
            break;
        m_Current = std::move(m_Next);
        m_HasCurrent = true;
        m_HasNext = false;
    }
    ScheduleDecodeAhead();
    if (!m_HasCurrent || !m_Current.pixelBuffer)
        return nullptr;
    if (m_LastCopied.IsValid() && CompareMediaTimes(m_LastCopied, m_Current.presentationTime) == 0)
        return nullptr;
    m_LastCopied = m_Current.presentationTime;
    // Cleared when a frame is handed out, so copies that return null do not break a run of stalls.
    m_Stalls = 0;
    return m_Current.pixelBuffer->Copy();
}
} // namespace media
