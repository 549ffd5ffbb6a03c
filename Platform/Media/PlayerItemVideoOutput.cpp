#include "Platform/Media/PlayerItemVideoOutput.h"

#include "Platform/Media/Player.h"

namespace media
{
bool PlayerItemVideoOutput::Open(PlayerItem& item)
{
    if (m_Reader)
        return true;
    if (m_Failed || item.GetStatus() != kPlayerItemStatusReadyToPlay)
        return false;
    std::string error;
    m_Reader = item.GetAsset()->OpenReader(error);
    if (!m_Reader)
    {
        m_Failed = true;
        return false;
    }
    const std::vector<PlayerItemTrack> tracks = item.GetTracks();
    for (size_t i = 0; i < tracks.size() && i < m_Reader->GetTracks().size(); ++i)
        if (tracks[i].assetTrack.type == kMediaTypeVideo && tracks[i].enabled)
        {
            m_Track = i;
            if (m_Reader->EnableTrack(i, error))
                return true;
            break;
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

std::shared_ptr<PixelBuffer> PlayerItemVideoOutput::CopyPixelBufferForItemTime(PlayerItem& item,
                                                                               const MediaTime& itemTime)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!Open(item))
        return nullptr;
    const MediaTime target = item.ToSourceTime(itemTime);
    if (!target.IsValid())
        return nullptr;
    std::string error;
    // Back in time: start again from the key frame before the target.
    if (m_HasCurrent && CompareMediaTimes(target, m_Current.presentationTime) < 0)
    {
        if (!m_Reader->SeekTo(target))
            return nullptr;
        m_HasCurrent = m_HasNext = m_Ended = false;
    }
    for (;;)
    {
        if (!m_HasNext && !m_Ended)
        {
            m_HasNext = m_Reader->ReadNext(m_Track, m_Next, error);
            if (!m_HasNext)
            {
                m_Ended = true;
                if (!error.empty())
                    m_Failed = true;
            }
        }
        // The first frame shows from time zero, whatever its own time.
        if (!m_HasNext || (m_HasCurrent && CompareMediaTimes(m_Next.presentationTime, target) > 0))
            break;
        m_Current = std::move(m_Next);
        m_HasCurrent = true;
        m_HasNext = false;
    }
    if (!m_HasCurrent || !m_Current.pixelBuffer)
        return nullptr;
    if (m_LastCopied.IsValid() && CompareMediaTimes(m_LastCopied, m_Current.presentationTime) == 0)
        return nullptr;
    m_LastCopied = m_Current.presentationTime;
    return m_Current.pixelBuffer->Copy();
}
} // namespace media
