#pragma once

#include "Platform/Media/ClipReader.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/URLAsset.h"

#include <memory>
#include <string>
#include <vector>

namespace media
{
// One decoded sample as a reader hands it out.
struct SampleBuffer
{
    MediaTime presentationTime;
    MediaTime duration;
    std::shared_ptr<PixelBuffer> imageBuffer;
    std::vector<float> samples; // interleaved
    int32_t frameCount = 0;
    int32_t channels = 0;
};

class AssetReader;

// The samples of one track, video frames as 32-bit BGRA pixel buffers and
// audio as interleaved floats.
class AssetReaderTrackOutput
{
public:
    AssetReaderTrackOutput(const TrackInfo& track, uint32_t pixelFormat);
    // Leaves its reader's list: a reader may outlive the outputs added to it.
    ~AssetReaderTrackOutput();
    AssetReaderTrackOutput(const AssetReaderTrackOutput&) = delete;
    AssetReaderTrackOutput& operator=(const AssetReaderTrackOutput&) = delete;

    const TrackInfo& GetTrack() const { return m_Track; }
    uint32_t GetPixelFormat() const { return m_PixelFormat; }
    // Sample data is never copied on the way out here.
    void SetAlwaysCopiesSampleData(bool copies) { m_Copies = copies; }

    // The next sample, or null at the end of the range or on a failure (the
    // reader's status tells which). Decodes on the calling thread.
    std::shared_ptr<SampleBuffer> CopyNextSampleBuffer();

private:
    friend class AssetReader;
    TrackInfo m_Track;
    uint32_t m_PixelFormat;
    bool m_Copies = false;
    AssetReader* m_Reader = nullptr;
    size_t m_TrackIndex = 0;
    bool m_Done = false;
};

enum AssetReaderStatus
{
    kAssetReaderStatusUnknown,
    kAssetReaderStatusReading,
    kAssetReaderStatusCompleted,
    kAssetReaderStatusFailed,
    kAssetReaderStatusCancelled,
};

// Reads the samples of some of an asset's tracks over a time range.
class AssetReader
{
public:
    // Null with the error when the asset's bytes cannot be opened.
    static std::unique_ptr<AssetReader> Create(const std::shared_ptr<URLAsset>& asset, MediaError& error);
    ~AssetReader();

    void SetTimeRange(const MediaTime& start, const MediaTime& duration);
    // Video outputs take BGRA only; each track once, before reading.
    bool CanAddOutput(const AssetReaderTrackOutput& output) const;
    void AddOutput(AssetReaderTrackOutput* output);
    bool StartReading();
    void CancelReading();
    AssetReaderStatus GetStatus() const { return m_Status; }
    const MediaError& GetError() const { return m_Error; }
    const std::shared_ptr<URLAsset>& GetAsset() const { return m_Asset; }

private:
    friend class AssetReaderTrackOutput;
    AssetReader() = default;
    std::shared_ptr<SampleBuffer> Next(AssetReaderTrackOutput& output);
    bool FindTrack(const TrackInfo& track, size_t& index) const;
    void FinishOutput(AssetReaderTrackOutput& output);
    void RemoveOutput(AssetReaderTrackOutput& output);
    void Fail(const std::string& reason);

    std::shared_ptr<URLAsset> m_Asset;
    std::unique_ptr<ClipReader> m_Reader;
    std::vector<AssetReaderTrackOutput*> m_Outputs;
    MediaTime m_RangeStart = ZeroMediaTime();
    MediaTime m_RangeDuration;
    AssetReaderStatus m_Status = kAssetReaderStatusUnknown;
    MediaError m_Error;
    size_t m_Finished = 0;
};
} // namespace media
