/*
 * Opens a clip through FFmpeg, lists its streams and decodes the enabled ones on demand. OpenFile
 * and OpenSource differ in where the bytes come from; both end in Start, which fills m_Tracks and
 * m_Decoders with one entry per stream at the same index. ReadNext drives the rest: it asks the
 * codec for a frame, has DemuxFor fetch packets when the codec needs input, and hands the frame to
 * ConvertVideo or ConvertAudio. All tracks share one demuxer, so reading one track queues packets
 * for the other enabled ones, and SeekTo moves them all together.
 */
#include "Platform/Media/ClipReader.h"

#include "Platform/Media/MediaLibraries.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

namespace media
{
namespace
{
std::atomic<int32_t> g_MaxMediaFrameDimension{16384};

// A clip's header may claim anything: more channels or packets in waiting
// than this are refused as corrupt.
constexpr int kClipReaderMaxChannels = 64;
// Counted per track, not over the whole clip.
constexpr size_t kClipReaderMaxQueuedPackets = 4096;
constexpr int kClipReaderIOBufferSize = 64 * 1024;

// The libraries, loaded by the first clip; null with the reason in error
// when they cannot be.
const MediaLibraries* ClipReaderLibraries(std::string& error)
{
    const MediaLibraries* av = MediaLibraries::Shared(error);
    if (av != nullptr)
    {
        // The log level is one setting for the whole library, so it is set once however many
        // threads open clips.
        static std::once_flag s_Once;
        // Hostile clips make the decoders talk a lot; the layer reports its
        // own errors.
        std::call_once(s_Once, [av] { av->av_log_set_level(AV_LOG_QUIET); });
    }
    return av;
}

std::string ClipReaderErrorText(const MediaLibraries& av, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof(text));
    return text;
}

// A stream time in the stream's time base as a media time (exact while the
// base's denominator fits the scale).
MediaTime ClipReaderStreamTime(int64_t value, AVRational base)
{
    // An unknown time, a broken base or an overflow all give an invalid time, which Start relies
    // on to notice a stream without a duration. Otherwise the numerator goes into the value and
    // the denominator becomes the scale: 3 in a base of 1001/30000 gives 3003/30000, or 0.1001
    // seconds.
    if (value == AV_NOPTS_VALUE || base.num <= 0 || base.den <= 0)
        return InvalidMediaTime();
    int64_t scaled = 0;
    if (__builtin_mul_overflow(value, static_cast<int64_t>(base.num), &scaled))
        return InvalidMediaTime();
    return MakeMediaTime(scaled, base.den);
}

uint32_t ClipReaderSubtype(const AVCodecParameters* parameters)
{
    // For raw video the pixel format decides before the tag does, so these two layouts get the
    // layer's own codes whatever the container wrote.
    if (parameters->codec_id == AV_CODEC_ID_RAWVIDEO)
    {
        if (parameters->format == AV_PIX_FMT_BGRA)
            return kMediaSubtype32BGRA;
        if (parameters->format == AV_PIX_FMT_ARGB)
            return kMediaSubtype32ARGB;
    }
    if (parameters->codec_tag != 0)
    {
        // MakeFourCC puts its first character in the highest byte, so the order is reversed here:
        // a file tag of "ap4h" has 'a' in its low byte and comes out equal to
        // kMediaSubtypeProRes4444. Without a tag the subtype is 0.
        const uint32_t tag = parameters->codec_tag;
        // FFmpeg keeps tags in file byte order, first character lowest.
        return MakeFourCC(static_cast<char>(tag & 0xff), static_cast<char>((tag >> 8) & 0xff),
                          static_cast<char>((tag >> 16) & 0xff), static_cast<char>((tag >> 24) & 0xff));
    }
    return 0;
}
} // namespace

void SetMaxMediaFrameDimension(int32_t dimension)
{
    // Zero and negative limits become 1, so the stored limit is always positive.
    g_MaxMediaFrameDimension.store(dimension > 0 ? dimension : 1);
}

int32_t GetMaxMediaFrameDimension()
{
    return g_MaxMediaFrameDimension.load();
}

// The decoding state of one stream. The codec stays null until EnableTrack, and the scaler and
// resampler until the first frame that needs them. The queued packets are owned here as raw
// pointers. flushed means the codec has been told that no more packets follow, ended that it has
// nothing left to give; both last until SeekTo.
struct ClipReader::Track
{
    explicit Track(const MediaLibraries& libraries) : av(libraries) {}

    const MediaLibraries& av;
    int streamIndex = -1;
    AVRational timeBase{0, 1};
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVChannelLayout resamplerLayout{};
    int resamplerFormat = -1;
    int resamplerRate = 0;
    std::deque<AVPacket*> packets;
    std::shared_ptr<PixelBufferPool> pixelBuffers = PixelBufferPool::Create();
    bool enabled = false;
    bool flushed = false;
    bool ended = false;

    ~Track()
    {
        // Freeing nulls just the loop's copy of the pointer, which does no harm as the queue dies
        // with the track. The calls below accept null, so a track that was never enabled needs no
        // special case.
        for (AVPacket* packet : packets)
            av.av_packet_free(&packet);
        av.sws_freeContext(scaler);
        av.swr_free(&resampler);
        av.av_channel_layout_uninit(&resamplerLayout);
        av.avcodec_free_context(&codec);
    }
};

ClipReader::ClipReader(const MediaLibraries& av) : m_Av(av) {}

ClipReader::~ClipReader()
{
    // Decoders go first, then the demuxer, then the I/O context the demuxer reads through.
    // m_Source is a member and outlives this body, so the read callbacks stay usable while the
    // format closes.
    m_Decoders.clear();
    m_Av.avformat_close_input(&m_Format);
    if (m_IO != nullptr)
    {
        // With custom I/O, closing the format leaves the context to its owner. The buffer is taken
        // from the context and not from the pointer first allocated, because libavformat may have
        // replaced it.
        m_Av.av_freep(&m_IO->buffer);
        m_Av.avio_context_free(&m_IO);
    }
}

std::unique_ptr<ClipReader> ClipReader::OpenFile(const std::string& path, std::string& error)
{
    const MediaLibraries* av = ClipReaderLibraries(error);
    if (av == nullptr)
        return nullptr;
    std::unique_ptr<ClipReader> reader(new ClipReader(*av));
    AVDictionary* options = nullptr;
    // A local path is only ever a file, whatever it looks like.
    av->av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int result = av->avformat_open_input(&reader->m_Format, url.c_str(), nullptr, &options);
    // Options the open did not consume remain in the dictionary, so it is freed whether the open
    // succeeded or not.
    av->av_dict_free(&options);
    if (result < 0)
    {
        error = ClipReaderErrorText(*av, result);
        return nullptr;
    }
    if (!reader->Start(error))
        return nullptr;
    return reader;
}

// libavformat's read callback; opaque is the reader itself. A short read is fine, as the position
// moves by what actually arrived. The end must be reported as AVERROR_EOF, since a plain 0 does
// not mean the end to libavformat.
int ClipReader::ReadSourcePacket(void* opaque, uint8_t* buffer, int size)
{
    ClipReader* reader = static_cast<ClipReader*>(opaque);
    const int64_t read = reader->m_Source->ReadAt(reader->m_SourcePosition, buffer, size);
    if (read < 0)
        return AVERROR(EIO);
    if (read == 0)
        return AVERROR_EOF;
    reader->m_SourcePosition += read;
    return static_cast<int>(read);
}

// Seeking just changes the position that the next ReadAt uses; no bytes are touched. AVSEEK_SIZE
// asks for the size and moves nothing. In a source of 1000 bytes, SEEK_END with -100 gives 900. An
// unknown size fails both of those requests, while the other two kinds still work. A result below
// zero is refused and the old position kept.
int64_t ClipReader::SeekSource(void* opaque, int64_t offset, int whence)
{
    ClipReader* reader = static_cast<ClipReader*>(opaque);
    const int64_t size = reader->m_Source->GetSize();
    switch (whence & ~AVSEEK_FORCE)
    {
    case AVSEEK_SIZE:
        return size >= 0 ? size : AVERROR(ENOSYS);
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += reader->m_SourcePosition;
        break;
    case SEEK_END:
        if (size < 0)
            return AVERROR(ENOSYS);
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    reader->m_SourcePosition = offset;
    return offset;
}

std::unique_ptr<ClipReader> ClipReader::OpenSource(std::unique_ptr<ClipByteSource> source, std::string& error)
{
    const MediaLibraries* av = ClipReaderLibraries(error);
    if (av == nullptr)
        return nullptr;
    std::unique_ptr<ClipReader> reader(new ClipReader(*av));
    reader->m_Source = std::move(source);
    // The buffer comes from FFmpeg's allocator because libavformat may free or replace it. Until
    // the I/O context exists it belongs to this function, hence the explicit free below;
    // afterwards the reader's destructor releases it.
    uint8_t* buffer = static_cast<uint8_t*>(av->av_malloc(kClipReaderIOBufferSize));
    if (buffer == nullptr)
    {
        error = "out of memory";
        return nullptr;
    }
    // The callbacks get the reader's raw address, which holds because the object stays in place
    // while the unique_ptr is handed on.
    reader->m_IO = av->avio_alloc_context(buffer, kClipReaderIOBufferSize, 0, reader.get(),
                                          &ClipReader::ReadSourcePacket, nullptr, &ClipReader::SeekSource);
    if (reader->m_IO == nullptr)
    {
        av->av_free(buffer);
        error = "out of memory";
        return nullptr;
    }
    // The format context is made by hand so that the I/O can be attached before opening, which
    // reads the header at once. If the open fails, FFmpeg frees this context and nulls m_Format,
    // and the reader's destructor still frees the I/O.
    reader->m_Format = av->avformat_alloc_context();
    if (reader->m_Format == nullptr)
    {
        error = "out of memory";
        return nullptr;
    }
    reader->m_Format->pb = reader->m_IO;
    reader->m_Format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const char* containerName = reader->m_Source->GetContainerName();
    const AVInputFormat* container = containerName != nullptr ? av->av_find_input_format(containerName) : nullptr;
    const int result = av->avformat_open_input(&reader->m_Format, nullptr, container, nullptr);
    if (result < 0)
    {
        error = ClipReaderErrorText(*av, result);
        return nullptr;
    }
    if (!reader->Start(error))
        return nullptr;
    return reader;
}

// Describes every stream, including those that cannot be decoded, so that callers can list them;
// EnableTrack does the refusing.
bool ClipReader::Start(std::string& error)
{
    const int result = m_Av.avformat_find_stream_info(m_Format, nullptr);
    if (result < 0)
    {
        error = ClipReaderErrorText(m_Av, result);
        return false;
    }
    // FFmpeg gives the duration in microseconds: 2500000 becomes 1500 at a scale of 600.
    if (m_Format->duration != AV_NOPTS_VALUE && m_Format->duration >= 0)
        m_Duration = ConvertMediaTimeScale(MakeMediaTime(m_Format->duration, AV_TIME_BASE), 600);
    for (unsigned i = 0; i < m_Format->nb_streams; ++i)
    {
        const AVStream* stream = m_Format->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        TrackInfo info;
        // Containers without stream ids report 0, so the first such stream gets 1, the second 2.
        info.trackID = stream->id != 0 ? stream->id : static_cast<int32_t>(i + 1);
        info.type = parameters->codec_type == AVMEDIA_TYPE_VIDEO   ? kMediaTypeVideo
                    : parameters->codec_type == AVMEDIA_TYPE_AUDIO ? kMediaTypeAudio
                                                                   : kMediaTypeOther;
        // A base of 1/30000 gives 30000. A base of 1001/30000 has no whole number of units per
        // second and gives 0.
        info.naturalTimeScale = stream->time_base.num == 1 ? stream->time_base.den : 0;
        info.timeRangeStart =
            ClipReaderStreamTime(stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time, stream->time_base);
        info.timeRangeDuration = ClipReaderStreamTime(stream->duration, stream->time_base);
        // Some containers give a length for the whole clip but not for each stream.
        if (!info.timeRangeDuration.IsValid() && m_Duration.IsValid())
            info.timeRangeDuration = m_Duration;
        info.decodable = m_Av.avcodec_find_decoder(parameters->codec_id) != nullptr;
        info.hasFormatDescription = parameters->codec_id != AV_CODEC_ID_NONE;
        info.mediaSubtype = ClipReaderSubtype(parameters);
        // "und" is the code for an undetermined language and is stored as an empty string, the
        // same as no tag.
        if (const AVDictionaryEntry* language = m_Av.av_dict_get(stream->metadata, "language", nullptr, 0))
            info.languageCode = std::strcmp(language->value, "und") == 0 ? std::string() : std::string(language->value);
        if (info.type == kMediaTypeVideo)
        {
            info.naturalWidth = parameters->width > 0 ? parameters->width : 0;
            info.naturalHeight = parameters->height > 0 ? parameters->height : 0;
            info.depth = parameters->bits_per_coded_sample;
            if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
                info.nominalFrameRate = av_q2d(stream->avg_frame_rate);
        }
        else if (info.type == kMediaTypeAudio)
        {
            info.channelsPerFrame = parameters->ch_layout.nb_channels;
            info.sampleRate = parameters->sample_rate;
            // The track stays listed but EnableTrack will refuse it. ConvertAudio repeats the
            // check on each frame, as a stream can change its format midway.
            if (info.channelsPerFrame <= 0 || info.channelsPerFrame > kClipReaderMaxChannels ||
                parameters->sample_rate <= 0)
                info.decodable = false;
        }
        m_Tracks.push_back(info);
        std::unique_ptr<Track> track(new Track(m_Av));
        track->streamIndex = static_cast<int>(i);
        track->timeBase = stream->time_base;
        // Pushed in step with m_Tracks, for streams skipped by neither list: index i means stream
        // i in both, and DemuxFor uses a packet's stream index directly.
        m_Decoders.push_back(std::move(track));
    }
    return true;
}

// Opens the track's decoder; enabling twice does nothing more. Packets demuxed while a track is
// disabled are discarded, so one enabled after reading has begun starts wherever the demuxer
// stands unless SeekTo follows.
bool ClipReader::EnableTrack(size_t trackIndex, std::string& error)
{
    if (trackIndex >= m_Decoders.size())
    {
        error = "no such track";
        return false;
    }
    Track& track = *m_Decoders[trackIndex];
    if (track.enabled)
        return true;
    const TrackInfo& info = m_Tracks[trackIndex];
    if (info.type == kMediaTypeOther || !info.decodable)
    {
        error = "the track cannot be decoded";
        return false;
    }
    const int maxDimension = GetMaxMediaFrameDimension();
    // Checked from the header before a decoder is opened; ConvertVideo checks again because the
    // decoded frames may differ from it.
    if (info.type == kMediaTypeVideo && (info.naturalWidth > maxDimension || info.naturalHeight > maxDimension))
    {
        error = "the video frames are larger than the largest texture";
        return false;
    }
    const AVCodecParameters* parameters = m_Format->streams[track.streamIndex]->codecpar;
    const AVCodec* decoder = m_Av.avcodec_find_decoder(parameters->codec_id);
    track.codec = m_Av.avcodec_alloc_context3(decoder);
    if (track.codec == nullptr)
    {
        error = "out of memory";
        return false;
    }
    int result = m_Av.avcodec_parameters_to_context(track.codec, parameters);
    if (result >= 0)
    {
        // Tells the decoder the unit of the packet timestamps. One thread keeps decoding inside
        // the caller's own calls.
        track.codec->pkt_timebase = track.timeBase;
        track.codec->thread_count = 1;
        result = m_Av.avcodec_open2(track.codec, decoder, nullptr);
    }
    if (result < 0)
    {
        // Nulls the pointer too, so a failed track is back in its initial state and can be tried
        // again.
        m_Av.avcodec_free_context(&track.codec);
        error = ClipReaderErrorText(m_Av, result);
        return false;
    }
    track.enabled = true;
    return true;
}

bool ClipReader::SeekTo(const MediaTime& time)
{
    // Stream -1 below means that the target is in AV_TIME_BASE units, that is microseconds.
    const MediaTime target = ConvertMediaTimeScale(time, AV_TIME_BASE);
    if (!target.IsValid())
        return false;
    // If the plain backward seek fails, the second call accepts any position from the very start
    // up to the target, but none after it. When both fail, the queues and decoders are left as
    // they were.
    if (m_Av.av_seek_frame(m_Format, -1, target.value, AVSEEK_FLAG_BACKWARD) < 0 &&
        m_Av.avformat_seek_file(m_Format, -1, std::numeric_limits<int64_t>::min(), target.value, target.value, 0) < 0)
        return false;
    m_DemuxEnded = false;
    for (std::unique_ptr<Track>& track : m_Decoders)
    {
        for (AVPacket* packet : track->packets)
            m_Av.av_packet_free(&packet);
        // The loop freed the packets but left stale pointers in the queue, so it must be emptied
        // before DemuxFor looks at it.
        track->packets.clear();
        if (track->codec != nullptr)
            m_Av.avcodec_flush_buffers(track->codec);
        track->flushed = false;
        track->ended = false;
    }
    return true;
}

// Reads the file until the wanted track has a packet, queuing what belongs to other enabled tracks
// on the way. With both tracks enabled and packets in the order audio, audio, video, asking for
// video leaves two in the audio queue. Reaching the end is a success with an empty queue, which
// ReadNext checks for.
bool ClipReader::DemuxFor(size_t trackIndex, std::string& error)
{
    Track& wanted = *m_Decoders[trackIndex];
    AVPacket* packet = m_Av.av_packet_alloc();
    if (packet == nullptr)
    {
        error = "out of memory";
        return false;
    }
    while (wanted.packets.empty() && !m_DemuxEnded)
    {
        const int result = m_Av.av_read_frame(m_Format, packet);
        if (result == AVERROR_EOF)
        {
            // Remembered so that later calls for any track do not read past the end; SeekTo clears
            // it.
            m_DemuxEnded = true;
            break;
        }
        if (result < 0)
        {
            m_Av.av_packet_free(&packet);
            error = ClipReaderErrorText(m_Av, result);
            return false;
        }
        // Some containers reveal streams only while being read, and those have no entry from
        // Start.
        if (packet->stream_index < 0 || static_cast<size_t>(packet->stream_index) >= m_Decoders.size())
        {
            m_Av.av_packet_unref(packet);
            continue;
        }
        Track& owner = *m_Decoders[packet->stream_index];
        if (!owner.enabled)
        {
            m_Av.av_packet_unref(packet);
            continue;
        }
        if (owner.packets.size() >= kClipReaderMaxQueuedPackets)
        {
            // A track read far behind the other: the clip is interleaved
            // beyond any sane buffer.
            m_Av.av_packet_free(&packet);
            error = "the clip's tracks are not interleaved";
            return false;
        }
        AVPacket* kept = m_Av.av_packet_alloc();
        if (kept == nullptr)
        {
            m_Av.av_packet_free(&packet);
            error = "out of memory";
            return false;
        }
        // The data moves to the kept packet and leaves the first one blank, ready for the next
        // read.
        m_Av.av_packet_move_ref(kept, packet);
        owner.packets.push_back(kept);
    }
    m_Av.av_packet_free(&packet);
    return true;
}

// Asks the codec for a frame first and feeds it only when it wants more, because one packet may
// yield several frames or none. Returning false with an empty error means the end. A failed
// conversion has still used up its frame, so the next call goes on to the one after.
bool ClipReader::ReadNext(size_t trackIndex, DecodedSample& sample, std::string& error)
{
    error.clear();
    if (trackIndex >= m_Decoders.size() || !m_Decoders[trackIndex]->enabled)
    {
        error = "the track is not enabled";
        return false;
    }
    Track& track = *m_Decoders[trackIndex];
    if (track.ended)
        return false;
    AVFrame* frame = m_Av.av_frame_alloc();
    if (frame == nullptr)
    {
        error = "out of memory";
        return false;
    }
    for (;;)
    {
        int result = m_Av.avcodec_receive_frame(track.codec, frame);
        if (result >= 0)
        {
            const bool converted = m_Tracks[trackIndex].type == kMediaTypeVideo
                                       ? ConvertVideo(track, frame, sample, error)
                                       : ConvertAudio(track, frame, sample, error);
            m_Av.av_frame_free(&frame);
            return converted;
        }
        // Comes once draining has given out the last held frame.
        if (result == AVERROR_EOF)
        {
            track.ended = true;
            m_Av.av_frame_free(&frame);
            return false;
        }
        // EAGAIN is no error here: the codec needs another packet, which the rest of the loop
        // supplies.
        if (result != AVERROR(EAGAIN))
        {
            error = ClipReaderErrorText(m_Av, result);
            m_Av.av_frame_free(&frame);
            return false;
        }
        if (!DemuxFor(trackIndex, error))
        {
            m_Av.av_frame_free(&frame);
            return false;
        }
        if (track.packets.empty())
        {
            // A null packet starts draining, so frames the codec held back for reordering still
            // come out. It is sent once; needing input again after that also counts as the end.
            if (track.flushed)
            {
                track.ended = true;
                m_Av.av_frame_free(&frame);
                return false;
            }
            track.flushed = true;
            result = m_Av.avcodec_send_packet(track.codec, nullptr);
        }
        else
        {
            AVPacket* packet = track.packets.front();
            track.packets.pop_front();
            result = m_Av.avcodec_send_packet(track.codec, packet);
            // The decoder holds its own reference to whatever data it needs, so the packet can go
            // at once.
            m_Av.av_packet_free(&packet);
        }
        if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        {
            error = ClipReaderErrorText(m_Av, result);
            m_Av.av_frame_free(&frame);
            return false;
        }
    }
}

bool ClipReader::ConvertVideo(Track& track, AVFrame* frame, DecodedSample& sample, std::string& error)
{
    const int maxDimension = GetMaxMediaFrameDimension();
    if (frame->width <= 0 || frame->height <= 0 || frame->width > maxDimension || frame->height > maxDimension)
    {
        error = "a video frame is larger than the largest texture";
        return false;
    }
    if (frame->format < 0)
    {
        error = "a video frame has no pixel format";
        return false;
    }
    // Both sizes are the same, so only the pixel format changes. The cached context is reused
    // while size and format stay the same and replaced when they differ.
    track.scaler =
        m_Av.sws_getCachedContext(track.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (track.scaler == nullptr)
    {
        error = "the frame's pixel format cannot be converted";
        return false;
    }
    // The caller's previous frame goes back first: a caller that keeps no
    // frame has its one buffer filled again.
    sample.pixelBuffer.reset();
    std::shared_ptr<PixelBuffer> buffer = track.pixelBuffers->Acquire(frame->width, frame->height);
    if (!buffer)
    {
        error = "a video frame's pixel buffer is too large";
        return false;
    }
    uint8_t* planes[4] = {buffer->GetBaseAddress(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(buffer->GetBytesPerRow()), 0, 0, 0};
    // The return value is the number of rows written; fewer than the full height would leave part
    // of the picture stale.
    if (m_Av.sws_scale(track.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
    {
        error = "the frame could not be converted";
        return false;
    }
    sample.pixelBuffer = std::move(buffer);
    // The audio fields are reset so that one sample object can serve both kinds of track.
    sample.samples.clear();
    sample.frameCount = 1;
    sample.channels = 0;
    sample.presentationTime = ClipReaderStreamTime(frame->best_effort_timestamp, track.timeBase);
    sample.duration = ClipReaderStreamTime(frame->pkt_duration, track.timeBase);
    return true;
}

bool ClipReader::ConvertAudio(Track& track, AVFrame* frame, DecodedSample& sample, std::string& error)
{
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || channels > kClipReaderMaxChannels || frame->sample_rate <= 0 || frame->nb_samples < 0)
    {
        error = "an audio frame has no usable format";
        return false;
    }
    // The resampler changes sample format and packing, not rate or layout. It is rebuilt whenever
    // the incoming format, rate or layout differs from the one it was set up for.
    if (track.resampler == nullptr || track.resamplerFormat != frame->format ||
        track.resamplerRate != frame->sample_rate ||
        m_Av.av_channel_layout_compare(&track.resamplerLayout, &frame->ch_layout) != 0)
    {
        m_Av.swr_free(&track.resampler);
        m_Av.av_channel_layout_uninit(&track.resamplerLayout);
        if (m_Av.av_channel_layout_copy(&track.resamplerLayout, &frame->ch_layout) < 0 ||
            m_Av.swr_alloc_set_opts2(&track.resampler, &frame->ch_layout, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                     &frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                     0, nullptr) < 0 ||
            m_Av.swr_init(track.resampler) < 0)
        {
            // Leaving it null makes the next frame set everything up anew, even though the layout
            // has already been copied.
            m_Av.swr_free(&track.resampler);
            error = "the audio format cannot be converted";
            return false;
        }
        track.resamplerFormat = frame->format;
        track.resamplerRate = frame->sample_rate;
    }
    // This is an upper bound on the output, so the array is sized for it and trimmed to the real
    // count after converting. The cap of 1 << 24 floats is 64 MiB, or 8388608 stereo frames.
    const int outFrames = m_Av.swr_get_out_samples(track.resampler, frame->nb_samples);
    uint64_t sampleCount = 0;
    if (outFrames < 0 ||
        __builtin_mul_overflow(static_cast<uint64_t>(outFrames), static_cast<uint64_t>(channels), &sampleCount) ||
        sampleCount > (1u << 24))
    {
        error = "an audio frame's sample array is too large";
        return false;
    }
    sample.samples.resize(static_cast<size_t>(sampleCount));
    // Packed output interleaves all channels in a single plane, so one pointer is enough. The
    // input uses extended_data because planar audio with more than eight channels does not fit in
    // the frame's data array.
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sample.samples.data())};
    const int converted = m_Av.swr_convert(track.resampler, out, outFrames,
                                           const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0)
    {
        error = "the audio could not be converted";
        return false;
    }
    sample.samples.resize(static_cast<size_t>(converted) * channels);
    sample.pixelBuffer.reset();
    sample.frameCount = converted;
    sample.channels = channels;
    sample.presentationTime = ClipReaderStreamTime(frame->best_effort_timestamp, track.timeBase);
    // The length comes from the samples actually produced: 1024 at 48000 Hz is 1024/48000 of a
    // second.
    sample.duration = MakeMediaTime(converted, frame->sample_rate);
    return true;
}
} // namespace media
