#pragma once

// FFmpeg's libraries, loaded the first time a clip is opened: a process that
// never reads a clip does not map them (with what they pull in, most of the
// shared libraries a start would map otherwise).

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <mutex>
#include <string>
#include <utility>

// Every function the media layer calls, with the library that holds it.
#define CORVA_MEDIA_LIBRARY_FUNCTIONS(X)                                                                               \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_strerror)                                                                                             \
    X(avutil, av_malloc)                                                                                               \
    X(avutil, av_free)                                                                                                 \
    X(avutil, av_freep)                                                                                                \
    X(avutil, av_dict_set)                                                                                             \
    X(avutil, av_dict_get)                                                                                             \
    X(avutil, av_dict_free)                                                                                            \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_channel_layout_compare)                                                                               \
    X(avutil, av_channel_layout_copy)                                                                                  \
    X(avutil, av_channel_layout_uninit)                                                                                \
    X(swresample, swr_alloc_set_opts2)                                                                                 \
    X(swresample, swr_init)                                                                                            \
    X(swresample, swr_free)                                                                                            \
    X(swresample, swr_get_out_samples)                                                                                 \
    X(swresample, swr_convert)                                                                                         \
    X(swscale, sws_getCachedContext)                                                                                   \
    X(swscale, sws_scale)                                                                                              \
    X(swscale, sws_freeContext)                                                                                        \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, av_packet_move_ref)                                                                                     \
    X(avcodec, avcodec_find_decoder)                                                                                   \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_parameters_to_context)                                                                          \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_flush_buffers)                                                                                  \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avformat, av_find_input_format)                                                                                  \
    X(avformat, avformat_alloc_context)                                                                                \
    X(avformat, avformat_open_input)                                                                                   \
    X(avformat, avformat_find_stream_info)                                                                             \
    X(avformat, avformat_close_input)                                                                                  \
    X(avformat, avformat_seek_file)                                                                                    \
    X(avformat, av_seek_frame)                                                                                         \
    X(avformat, av_read_frame)                                                                                         \
    X(avformat, avio_alloc_context)                                                                                    \
    X(avformat, avio_context_free)

namespace media
{
// The file names the five libraries are loaded by.
struct MediaLibraryNames
{
    std::string avutil;
    std::string swresample;
    std::string swscale;
    std::string avcodec;
    std::string avformat;

    // The runtime names of the versions the layer was compiled against
    // ("libavformat.so.59").
    static MediaLibraryNames Installed();
};

// The loaded libraries and the functions looked up in them. The libraries
// stay loaded while the table exists.
class MediaLibraries
{
public:
    // Null, with the library or function that could not be loaded and the
    // loader's reason in error, unless every library and function loads.
    static std::unique_ptr<MediaLibraries> Load(const MediaLibraryNames& names, std::string& error);

    // The process's table over the installed libraries, loaded by the first
    // call from any thread and kept to the end of the process. A failed load
    // is not tried again: every later call gives the same error.
    static const MediaLibraries* Shared(std::string& error);

    // One load for any number of callers and threads.
    class Once
    {
    public:
        explicit Once(MediaLibraryNames names) : m_Names(std::move(names)) {}
        const MediaLibraries* Get(std::string& error);

    private:
        MediaLibraryNames m_Names;
        std::once_flag m_Loaded;
        std::unique_ptr<MediaLibraries> m_Libraries;
        std::string m_Error;
    };

    ~MediaLibraries();
    MediaLibraries(const MediaLibraries&) = delete;
    MediaLibraries& operator=(const MediaLibraries&) = delete;

#define CORVA_MEDIA_LIBRARY_MEMBER(library, name) decltype(&::name) name = nullptr;
    CORVA_MEDIA_LIBRARY_FUNCTIONS(CORVA_MEDIA_LIBRARY_MEMBER)
#undef CORVA_MEDIA_LIBRARY_MEMBER

private:
    MediaLibraries() = default;

    void* m_AVUtil = nullptr;
    void* m_SWResample = nullptr;
    void* m_SWScale = nullptr;
    void* m_AVCodec = nullptr;
    void* m_AVFormat = nullptr;
};
} // namespace media
