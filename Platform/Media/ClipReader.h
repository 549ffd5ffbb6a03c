#pragma once

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;
struct SwrContext;

namespace media
{
class MediaLibraries;

enum MediaType
{
    kMediaTypeVideo,
    kMediaTypeAudio,
    kMediaTypeOther,
};

// Four-character codes of the media subtypes the layer names.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}
constexpr uint32_t kMediaSubtype32ARGB = 32;
constexpr uint32_t kMediaSubtype32BGRA = MakeFourCC('B', 'G', 'R', 'A');
constexpr uint32_t kMediaSubtypeProRes4444 = MakeFourCC('a', 'p', '4', 'h');

// What a clip's container and codec tell of one track.
struct TrackInfo
{
    int32_t trackID = 0;
    MediaType type = kMediaTypeOther;
    int32_t naturalWidth = 0;
    int32_t naturalHeight = 0;
    int32_t naturalTimeScale = 0;
    MediaTime timeRangeStart;
    MediaTime timeRangeDuration;
    double nominalFrameRate = 0.0;
    // Format description: subtype code and depth (bits per pixel) of video.
    bool hasFormatDescription = false;
    uint32_t mediaSubtype = 0;
    int32_t depth = 0;
    int32_t channelsPerFrame = 0;
    double sampleRate = 0.0;
    std::string languageCode;
    bool decodable = false;
};

// Where a clip's bytes come from when it is not a local file.
class ClipByteSource
{
public:
    virtual ~ClipByteSource() = default;
    // The clip's byte count, or -1 when it is not known.
    virtual int64_t GetSize() = 0;
    // Up to size bytes at position; 0 at the end, -1 on a failure.
    virtual int64_t ReadAt(int64_t position, uint8_t* buffer, int64_t size) = 0;
    // The container the source says it holds ("mov" for MPEG-4), or null to
    // have it probed.
    virtual const char* GetContainerName() { return nullptr; }
};

// Frames larger than this on either side are refused (the largest texture
// the device takes); set once by whoever knows the device.
void SetMaxMediaFrameDimension(int32_t dimension);
int32_t GetMaxMediaFrameDimension();

// One decoded piece of a track: a BGRA frame or interleaved float samples.
struct DecodedSample
{
    MediaTime presentationTime;
    MediaTime duration;
    std::shared_ptr<PixelBuffer> pixelBuffer;
    std::vector<float> samples;
    int32_t frameCount = 0;
    int32_t channels = 0;
};

// A clip opened with FFmpeg's libraries (loaded by the first clip): its tracks, and their decoded
// frames and samples in presentation order. One thread at a time.
class ClipReader
{
public:
    // Null with the reason in error.
    static std::unique_ptr<ClipReader> OpenFile(const std::string& path, std::string& error);
    static std::unique_ptr<ClipReader> OpenSource(std::unique_ptr<ClipByteSource> source, std::string& error);
    ~ClipReader();
    ClipReader(const ClipReader&) = delete;
    ClipReader& operator=(const ClipReader&) = delete;

    const std::vector<TrackInfo>& GetTracks() const { return m_Tracks; }
    MediaTime GetDuration() const { return m_Duration; }

    // Only the tracks that are read get their packets kept.
    bool EnableTrack(size_t trackIndex, std::string& error);
    // Every enabled track starts again at the last key frame not after the
    // time; samples before it are skipped by the caller.
    bool SeekTo(const MediaTime& time);
    // The next sample of an enabled track; false at the end or on an error
    // (error is empty at the end).
    bool ReadNext(size_t trackIndex, DecodedSample& sample, std::string& error);

private:
    struct Track;
    explicit ClipReader(const MediaLibraries& av);
    bool Start(std::string& error);
    bool DemuxFor(size_t trackIndex, std::string& error);
    bool ConvertVideo(Track& track, AVFrame* frame, DecodedSample& sample, std::string& error);
    bool ConvertAudio(Track& track, AVFrame* frame, DecodedSample& sample, std::string& error);

    const MediaLibraries& m_Av;
    AVFormatContext* m_Format = nullptr;
    AVIOContext* m_IO = nullptr;
    std::unique_ptr<ClipByteSource> m_Source;
    int64_t m_SourcePosition = 0;
    std::vector<TrackInfo> m_Tracks;
    std::vector<std::unique_ptr<Track>> m_Decoders;
    MediaTime m_Duration;
    bool m_DemuxEnded = false;

    static int ReadSourcePacket(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekSource(void* opaque, int64_t offset, int whence);
};
} // namespace media
