#include "Platform/Media/AssetReader.h"

#include <algorithm>

namespace media
{
AssetReaderTrackOutput::AssetReaderTrackOutput(const TrackInfo& track, uint32_t pixelFormat)
    : m_Track(track), m_PixelFormat(pixelFormat)
{
}

AssetReaderTrackOutput::~AssetReaderTrackOutput()
{
    if (m_Reader != nullptr)
        m_Reader->RemoveOutput(*this);
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::CopyNextSampleBuffer()
{
    if (m_Reader == nullptr)
        return nullptr;
    return m_Reader->Next(*this);
}

std::unique_ptr<AssetReader> AssetReader::Create(const std::shared_ptr<URLAsset>& asset, MediaError& error)
{
    std::unique_ptr<AssetReader> reader(new AssetReader());
    std::string reason;
    if (asset)
        reader->m_Reader = asset->OpenReader(reason);
    if (!reader->m_Reader)
    {
        error.code = kMediaErrorUnknown;
        error.localizedDescription = "Cannot open";
        error.localizedFailureReason = asset ? reason : "no asset";
        return nullptr;
    }
    reader->m_Asset = asset;
    return reader;
}

AssetReader::~AssetReader()
{
    for (AssetReaderTrackOutput* output : m_Outputs)
        output->m_Reader = nullptr;
}

void AssetReader::SetTimeRange(const MediaTime& start, const MediaTime& duration)
{
    if (m_Status != kAssetReaderStatusUnknown)
        return;
    m_RangeStart = start.IsValid() ? start : ZeroMediaTime();
    m_RangeDuration = duration;
}

bool AssetReader::FindTrack(const TrackInfo& track, size_t& index) const
{
    const std::vector<TrackInfo>& tracks = m_Reader->GetTracks();
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].trackID == track.trackID && tracks[i].type == track.type)
        {
            index = i;
            return true;
        }
    return false;
}

bool AssetReader::CanAddOutput(const AssetReaderTrackOutput& output) const
{
    size_t index = 0;
    if (m_Status != kAssetReaderStatusUnknown || output.m_Reader != nullptr || !FindTrack(output.GetTrack(), index))
        return false;
    if (output.GetTrack().type == kMediaTypeVideo && output.GetPixelFormat() != kPixelFormat32BGRA)
        return false;
    for (const AssetReaderTrackOutput* existing : m_Outputs)
        if (existing->m_TrackIndex == index)
            return false;
    return output.GetTrack().type != kMediaTypeOther;
}

void AssetReader::AddOutput(AssetReaderTrackOutput* output)
{
    if (output == nullptr || !CanAddOutput(*output))
        return;
    FindTrack(output->GetTrack(), output->m_TrackIndex);
    output->m_Reader = this;
    m_Outputs.push_back(output);
}

void AssetReader::Fail(const std::string& reason)
{
    m_Status = kAssetReaderStatusFailed;
    m_Error.code = kMediaErrorDecodeFailed;
    m_Error.localizedDescription = "Cannot Decode";
    m_Error.localizedFailureReason = reason;
}

bool AssetReader::StartReading()
{
    if (m_Status != kAssetReaderStatusUnknown || m_Outputs.empty())
    {
        if (m_Status == kAssetReaderStatusUnknown)
            Fail("the reader has no outputs");
        return false;
    }
    std::string error;
    for (AssetReaderTrackOutput* output : m_Outputs)
        if (!m_Reader->EnableTrack(output->m_TrackIndex, error))
        {
            Fail(error);
            return false;
        }
    if (CompareMediaTimes(m_RangeStart, ZeroMediaTime()) > 0 && !m_Reader->SeekTo(m_RangeStart))
    {
        Fail("the clip cannot seek to the range's start");
        return false;
    }
    m_Status = kAssetReaderStatusReading;
    return true;
}

void AssetReader::CancelReading()
{
    if (m_Status == kAssetReaderStatusReading || m_Status == kAssetReaderStatusUnknown)
        m_Status = kAssetReaderStatusCancelled;
}

void AssetReader::FinishOutput(AssetReaderTrackOutput& output)
{
    if (output.m_Done)
        return;
    output.m_Done = true;
    if (++m_Finished >= m_Outputs.size())
        m_Status = kAssetReaderStatusCompleted;
}

void AssetReader::RemoveOutput(AssetReaderTrackOutput& output)
{
    const auto found = std::find(m_Outputs.begin(), m_Outputs.end(), &output);
    if (found == m_Outputs.end())
        return;
    m_Outputs.erase(found);
    if (output.m_Done && m_Finished > 0)
        --m_Finished;
    output.m_Reader = nullptr;
    // The output that went may have been the last one reading: the others'
    // ends have all been counted, and none will come again.
    if (m_Status == kAssetReaderStatusReading && !m_Outputs.empty() && m_Finished >= m_Outputs.size())
        m_Status = kAssetReaderStatusCompleted;
}

std::shared_ptr<SampleBuffer> AssetReader::Next(AssetReaderTrackOutput& output)
{
    if (m_Status != kAssetReaderStatusReading || output.m_Done)
        return nullptr;
    const MediaTime rangeEnd =
        m_RangeDuration.IsValid() ? AddMediaTimes(m_RangeStart, m_RangeDuration) : InvalidMediaTime();
    DecodedSample decoded;
    std::string error;
    for (;;)
    {
        if (!m_Reader->ReadNext(output.m_TrackIndex, decoded, error))
        {
            if (!error.empty())
                Fail(error);
            else
                FinishOutput(output);
            return nullptr;
        }
        // Samples wholly before the range (after a seek to a key frame) are
        // skipped; a sample that starts at or after its end ends the output.
        const MediaTime end = decoded.duration.IsValid() ? AddMediaTimes(decoded.presentationTime, decoded.duration)
                                                         : decoded.presentationTime;
        if (rangeEnd.IsValid() && decoded.presentationTime.IsValid() &&
            CompareMediaTimes(decoded.presentationTime, rangeEnd) >= 0)
        {
            FinishOutput(output);
            return nullptr;
        }
        if (end.IsValid() && CompareMediaTimes(end, m_RangeStart) <= 0 &&
            CompareMediaTimes(decoded.presentationTime, m_RangeStart) < 0)
            continue;
        break;
    }
    std::shared_ptr<SampleBuffer> sample = std::make_shared<SampleBuffer>();
    sample->presentationTime = decoded.presentationTime;
    sample->duration = decoded.duration;
    sample->imageBuffer = std::move(decoded.pixelBuffer);
    sample->samples = std::move(decoded.samples);
    sample->frameCount = decoded.frameCount;
    sample->channels = decoded.channels;
    return sample;
}
} // namespace media
