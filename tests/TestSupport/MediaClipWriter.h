/*
 * Turns a recipe of colours and audio tracks into a finished clip on disk. WriteMediaClip opens
 * one encoder and stream per track, writes the header, then feeds generated frames through
 * EncodeAndWrite, which moves the resulting packets to the muxer. After the last frame each
 * encoder is flushed, and only then is the trailer written. FillFlatColour and
 * MediaClipAudioSample are plain functions of their arguments, so a test can work out the expected
 * content on its own.
 */
#pragma once

// Writes the media tests' clips with libavcodec's own encoders: MPEG-4
// video, one flat colour per second, and float PCM audio tracks in the MOV
// container, so that decoded samples compare exactly with what was written.

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct MediaClipColour
{
    uint8_t r, g, b;
};

struct MediaClipAudioTrack
{
    int channels = 2;
    int sampleRate = 48000;
    const char* language = nullptr;
};

// Width and height should be even, since the chroma planes are filled at half of each, rounded
// down.
struct MediaClipRecipe
{
    int width = 64;
    int height = 48;
    int framesPerSecond = 10;
    // One colour per second of video; no colours, no video track.
    std::vector<MediaClipColour> colours;
    // Two video tracks: the second shows the colours reversed.
    bool secondVideoTrack = false;
    std::vector<MediaClipAudioTrack> audio;
    // Audio seconds when there is no video.
    int audioSeconds = 1;
};

// The sample of channel c at frame k of audio track t: exact in 32 bits.
inline float MediaClipAudioSample(int track, int channel, int64_t frame)
{
    // The remainder is 0 to 1999, so samples run from -0.5 to just under 0.4761. Dividing by a
    // power of two keeps them exact: track 1, channel 1, frame 300 gives 2114 % 2000 = 114, and
    // 114 / 2048 - 0.5 = -0.4443359375.
    return static_cast<float>((frame * 7 + channel * 3 + track * 11) % 2000) / 2048.0f - 0.5f;
}

namespace mediaclipwriter_detail
{
// Sends one frame and writes every packet the encoder has ready; a null frame starts the flush.
// EAGAIN means the encoder wants more input and AVERROR_EOF that it is drained, so both count as
// success.
inline bool EncodeAndWrite(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVFrame* frame,
                           AVPacket* packet)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    for (;;)
    {
        const int result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        // Without it the container's edit list ends at the last frame's start.
        if (packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = 1;
        // The duration set above counts in the codec's time base, so it must come before this
        // rescale. The stream's time base is read for each packet because avformat_write_header
        // may have replaced the one asked for.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data and leaves it blank, so the same packet can serve the next
        // receive.
        if (av_interleaved_write_frame(format, packet) < 0)
            return false;
    }
}

inline void FillFlatColour(AVFrame* frame, MediaClipColour colour)
{
    // BT.601 studio range, as the decoder's conversion expects.
    const double r = colour.r, g = colour.g, b = colour.b;
    // White (255, 255, 255) gives y 235, u 128, v 128, and pure red gives 81, 90, 240. Results
    // stay within 16 to 240 for any 8-bit colour, so the casts to uint8_t below need no clamp.
    const int y = static_cast<int>(std::lround(16 + 0.2568 * r + 0.5041 * g + 0.0979 * b));
    const int u = static_cast<int>(std::lround(128 - 0.1482 * r - 0.2910 * g + 0.4392 * b));
    const int v = static_cast<int>(std::lround(128 + 0.4392 * r - 0.3678 * g - 0.0714 * b));
    // Rows are stepped by linesize, which can be larger than the width because of alignment
    // padding.
    for (int row = 0; row < frame->height; ++row)
        for (int x = 0; x < frame->width; ++x)
            frame->data[0][row * frame->linesize[0] + x] = static_cast<uint8_t>(y);
    for (int row = 0; row < frame->height / 2; ++row)
        for (int x = 0; x < frame->width / 2; ++x)
        {
            frame->data[1][row * frame->linesize[1] + x] = static_cast<uint8_t>(u);
            frame->data[2][row * frame->linesize[2] + x] = static_cast<uint8_t>(v);
        }
}
} // namespace mediaclipwriter_detail

// False with a reason when a step fails.
inline bool WriteMediaClip(const std::string& path, const MediaClipRecipe& recipe, std::string& error)
{
    using namespace mediaclipwriter_detail;
    AVFormatContext* format = nullptr;
    // The muxer is named outright, so the path's extension does not choose the container. This is
    // the one early return; later failures clear ok and run on to the cleanup at the end.
    if (avformat_alloc_output_context2(&format, nullptr, "mov", path.c_str()) < 0 || format == nullptr)
    {
        error = "no MOV muxer";
        return false;
    }
    // One track being written. index counts within its own kind, video or audio, and next is the
    // timestamp of the coming frame in the codec's time base: frames for video, samples per
    // channel for audio.
    struct Output
    {
        AVCodecContext* codec = nullptr;
        AVStream* stream = nullptr;
        bool video = false;
        int index = 0;
        int64_t next = 0;
    };
    std::vector<Output> outputs;
    bool ok = true;
    const int videoTracks = recipe.colours.empty() ? 0 : (recipe.secondVideoTrack ? 2 : 1);
    for (int v = 0; v < videoTracks && ok; ++v)
    {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        Output output;
        output.video = true;
        output.index = v;
        output.codec = avcodec_alloc_context3(encoder);
        output.codec->width = recipe.width;
        output.codec->height = recipe.height;
        output.codec->time_base = AVRational{1, recipe.framesPerSecond};
        output.codec->framerate = AVRational{recipe.framesPerSecond, 1};
        output.codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // One key frame interval per second, so at 10 frames per second a new interval starts at
        // frames 0, 10 and 20, just where the colour changes. Without B-frames, packets leave in
        // presentation order.
        output.codec->gop_size = recipe.framesPerSecond;
        output.codec->max_b_frames = 0;
        // Holds the quantiser at 2 instead of aiming for a bit rate. The global header puts the
        // codec's setup data in the container, where MOV expects it.
        output.codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
        output.codec->global_quality = FF_QP2LAMBDA * 2;
        output.stream = avformat_new_stream(format, nullptr);
        // The parameters are copied after the open, since opening the encoder fills in some of
        // them, such as the setup data.
        ok = output.stream != nullptr && avcodec_open2(output.codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(output.stream->codecpar, output.codec) >= 0;
        if (ok)
            output.stream->time_base = AVRational{1, recipe.framesPerSecond * 100};
        // Stored even when a step failed, so the cleanup loop still frees the codec context.
        outputs.push_back(output);
    }
    for (size_t a = 0; a < recipe.audio.size() && ok; ++a)
    {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PCM_F32LE);
        Output output;
        output.index = static_cast<int>(a);
        output.codec = avcodec_alloc_context3(encoder);
        output.codec->sample_fmt = AV_SAMPLE_FMT_FLT;
        output.codec->sample_rate = recipe.audio[a].sampleRate;
        av_channel_layout_default(&output.codec->ch_layout, recipe.audio[a].channels);
        output.codec->time_base = AVRational{1, recipe.audio[a].sampleRate};
        output.stream = avformat_new_stream(format, nullptr);
        ok = output.stream != nullptr && avcodec_open2(output.codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(output.stream->codecpar, output.codec) >= 0;
        if (ok)
        {
            output.stream->time_base = output.codec->time_base;
            if (recipe.audio[a].language != nullptr)
                av_dict_set(&output.stream->metadata, "language", recipe.audio[a].language, 0);
        }
        outputs.push_back(output);
    }
    if (ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        ok = false;
    // Comes after both track loops because the header describes all streams.
    if (ok && avformat_write_header(format, nullptr) < 0)
        ok = false;
    // Video sets the length when there is any: three colours make three seconds of audio too, and
    // audioSeconds is ignored.
    const int seconds = recipe.colours.empty() ? recipe.audioSeconds : static_cast<int>(recipe.colours.size());
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // One second at a time, video then audio, so the tracks interleave.
    for (int second = 0; second < seconds && ok; ++second)
    {
        for (Output& output : outputs)
        {
            if (!ok)
                break;
            if (output.video)
            {
                for (int f = 0; f < recipe.framesPerSecond && ok; ++f)
                {
                    // Drops the last buffer, which the encoder may still refer to, and resets the
                    // fields, so format and size are set again before a new buffer is requested.
                    av_frame_unref(frame);
                    frame->format = AV_PIX_FMT_YUV420P;
                    frame->width = recipe.width;
                    frame->height = recipe.height;
                    ok = av_frame_get_buffer(frame, 0) >= 0;
                    if (!ok)
                        break;
                    // With three colours the second track shows indices 2, 1, 0 in seconds 0, 1,
                    // 2.
                    const size_t colourIndex = output.index == 0 ? second : recipe.colours.size() - 1 - second;
                    FillFlatColour(frame, recipe.colours[colourIndex]);
                    frame->pts = output.next++;
                    ok = EncodeAndWrite(format, output.codec, output.stream, frame, packet);
                }
            }
            else
            {
                const int rate = output.codec->sample_rate;
                const int channels = output.codec->ch_layout.nb_channels;
                // Ten chunks make exactly one second when the rate is a multiple of ten: 48000
                // gives chunks of 4800.
                const int chunk = rate / 10;
                for (int c0 = 0; c0 < rate && ok; c0 += chunk)
                {
                    av_frame_unref(frame);
                    frame->format = AV_SAMPLE_FMT_FLT;
                    frame->sample_rate = rate;
                    av_channel_layout_default(&frame->ch_layout, channels);
                    frame->nb_samples = chunk;
                    ok = av_frame_get_buffer(frame, 0) >= 0;
                    if (!ok)
                        break;
                    float* samples = reinterpret_cast<float*>(frame->data[0]);
                    // Samples are interleaved: in stereo, frame 3 of channel 1 lands at index 7.
                    // Adding output.next makes the pattern run on across chunks and seconds
                    // instead of restarting.
                    for (int k = 0; k < chunk; ++k)
                        for (int c = 0; c < channels; ++c)
                            samples[k * channels + c] = MediaClipAudioSample(output.index, c, output.next + k);
                    frame->pts = output.next;
                    output.next += chunk;
                    ok = EncodeAndWrite(format, output.codec, output.stream, frame, packet);
                }
            }
        }
    }
    // Encoders may hold packets back, so each is flushed before the trailer closes the file.
    for (Output& output : outputs)
        if (ok)
            ok = EncodeAndWrite(format, output.codec, output.stream, nullptr, packet);
    if (ok && av_write_trailer(format) < 0)
        ok = false;
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (Output& output : outputs)
        avcodec_free_context(&output.codec);
    // Closed before the context that holds the pointer is freed, as avformat_free_context does not
    // close a file opened with avio_open.
    if (format->pb != nullptr)
        avio_closep(&format->pb);
    avformat_free_context(format);
    if (!ok)
        error = "encoding the clip failed";
    return ok;
}
