// The media layer beside the libraries and calls it stands on: one second of
// 640 x 360 at 30 frames decoded into BGRA pixel buffers (the layer's reader
// against libavcodec and libswscale called directly), a frame turned into a
// texture through the video texture cache (against glTexSubImage2D of the
// same pixels into a texture made once), and the media loader's resource
// delegate serving 8 MiB of a data file (against a plain read of the bytes in
// the pieces the delegate hands out).
#include "bench/BenchmarkSupport.h"

#include "Classes/Corva/CVTextureCache.h"
#include "Platform/Media/AssetResourceLoader.h"
#include "Platform/Media/ClipReader.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/UIKit/GLContext.h"
#include "Runtime/Platform/iOS/MediaLoaderBufferPool.h"
#include "Runtime/Platform/iOS/MediaLoaderResourceDelegate.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/VideoDataFileProvider.h"
#include "tests/TestSupport/MediaClipWriter.h"

// Measures three media paths, each beside a direct version of the same job: decoding a clip,
// getting a frame into a texture and serving a range of a file. The decode and file benchmarks
// share input files that are written on first use into a scratch folder, and the texture ones need
// a current OpenGL ES context. So main sets up the folder and the context before the run, and
// deletes the folder after it. PrintRatios then sets each path against its direct version.
extern "C"
{
#include <libswscale/swscale.h>
}

#include <GLES3/gl3.h>
// After the core header, whose types it uses.
#include <GLES2/gl2ext.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

namespace
{
// Must be set before the first call of BenchClip or BenchDataFile: each builds its path from it
// once and keeps that path for the rest of the process.
std::string g_MediaBenchFolder;

const std::string& BenchClip()
{
    static const std::string path = []
    {
        const std::string clip = g_MediaBenchFolder + "/second.mov";
        MediaClipRecipe recipe;
        recipe.width = 640;
        recipe.height = 360;
        recipe.framesPerSecond = 30;
        recipe.colours = {{200, 40, 30}};
        std::string error;
        // Stops the program at once, as neither decode benchmark has anything to measure without
        // the clip.
        if (!WriteMediaClip(clip, recipe, error))
            std::abort();
        return clip;
    }();
    return path;
}

void BM_LayerDecodeSecond(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string error;
        // Opening the clip is part of each round here, and the direct version below also opens and
        // closes everything per round, so both times include the setup.
        std::unique_ptr<media::ClipReader> reader = media::ClipReader::OpenFile(BenchClip(), error);
        reader->EnableTrack(0, error);
        media::DecodedSample sample;
        int frames = 0;
        while (reader->ReadNext(0, sample, error))
            ++frames;
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(BM_LayerDecodeSecond)->Unit(benchmark::kMillisecond);

void BM_FFmpegDecodeSecond(benchmark::State& state)
{
    for (auto _ : state)
    {
        AVFormatContext* format = nullptr;
        avformat_open_input(&format, BenchClip().c_str(), nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[0]->codecpar);
        // Has to be set before avcodec_open2, which reads it; it keeps the direct decode to a
        // single thread.
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* scaler = nullptr;
        std::vector<uint8_t> pixels;
        int frames = 0;
        // One packet may yield no frame or several, so this receives until the decoder returns an
        // error code, which means either that it wants more input or that the stream has ended.
        auto drain = [&]
        {
            while (avcodec_receive_frame(codec, frame) >= 0)
            {
                // Reuses the scaler as long as size and format stay the same. Source and target
                // sizes are equal, so only the pixel format changes.
                scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                              frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                              nullptr);
                // For 640 x 360 this is 921,600 bytes in rows of 2,560. Only the first frame of a
                // round allocates, as later ones have the same size.
                pixels.resize(size_t(frame->width) * frame->height * 4);
                uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
                const int strides[4] = {frame->width * 4, 0, 0, 0};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                ++frames;
            }
        };
        while (av_read_frame(format, packet) >= 0)
        {
            avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            drain();
        }
        // A null packet tells the decoder that the input is over, so it gives out the frames it
        // still holds back. Without this and the last drain, those frames would be missing from
        // the work.
        avcodec_send_packet(codec, nullptr);
        drain();
        benchmark::DoNotOptimize(frames);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
}
BENCHMARK(BM_FFmpegDecodeSecond)->Unit(benchmark::kMillisecond);

std::shared_ptr<uikit::GLContext> g_MediaBenchContext;

std::shared_ptr<media::PixelBuffer> BenchFrame()
{
    std::shared_ptr<media::PixelBuffer> frame = media::PixelBuffer::Create(640, 360);
    // A repeating byte pattern: the cast keeps the low 8 bits, so byte 36 is 252 and byte 37 is
    // 259 - 256 = 3.
    for (size_t i = 0; i < media::PixelBuffer::ByteCountFor(640, 360); ++i)
        frame->GetBaseAddress()[i] = uint8_t(i * 7);
    return frame;
}

void BM_CacheFrameToTexture(benchmark::State& state)
{
    std::shared_ptr<media::PixelBuffer> frame = BenchFrame();
    void* cache = CreateCVTextureCache();
    void* texture = nullptr;
    for (auto _ : state)
    {
        // As the video player turns each new frame into a texture.
        if (texture != nullptr)
        {
            // The old texture is released before the flush, so the cache is no longer asked to
            // keep it when it cleans up. The first round has none to release.
            ReleaseCVTextureCacheTexture(texture);
            FlushCVTextureCache(cache);
        }
        texture = CreateTextureFromCVTextureCache(cache, frame.get(), 640, 360);
        // Waits until the GL commands are complete, so the time covers the upload and not just its
        // queueing. The raw version does the same.
        glFinish();
    }
    ReleaseCVTextureCacheTexture(texture);
    ReleaseCVTextureCache(cache);
}
BENCHMARK(BM_CacheFrameToTexture)->Unit(benchmark::kMicrosecond);

void BM_RawTexSubImage(benchmark::State& state)
{
    std::shared_ptr<media::PixelBuffer> frame = BenchFrame();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Null pixels only reserve the storage. The texture is made once and stays bound, so the timed
    // loop holds just the upload and the wait.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, 640, 360, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state)
    {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 640, 360, GL_BGRA_EXT, GL_UNSIGNED_BYTE, frame->GetBaseAddress());
        glFinish();
    }
    glDeleteTextures(1, &name);
}
BENCHMARK(BM_RawTexSubImage)->Unit(benchmark::kMicrosecond);

constexpr int64_t kServedBytes = 8 * 1024 * 1024;

const std::string& BenchDataFile()
{
    static const std::string path = []
    {
        const std::string file = g_MediaBenchFolder + "/data.bundle";
        std::ofstream out(file, std::ios::binary);
        // The extra 4096 bytes are the lead-in that both readers skip, so the served range ends
        // exactly at the end of the file.
        std::vector<char> bytes(kServedBytes + 4096, 'v');
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return file;
    }();
    return path;
}

void BM_ResourceDelegateServe8MiB(benchmark::State& state)
{
    VideoDataFileProvider provider;
    provider.Init(BenchDataFile().c_str(), 4096, kServedBytes);
    // The pool's callback drops the function it is given and returns one that does nothing, so no
    // such function ever runs here.
    MediaLoaderBufferPool pool([](std::function<void()>) { return std::function<void()>([] {}); });
    std::atomic<bool> tracksReady{false};
    MediaLoaderResourceDelegate delegate(provider, pool, tracksReady);
    media::AssetResourceLoader loader;
    for (auto _ : state)
    {
        // Each round needs a new request, as the delegate's answers collect in it; this one asks
        // for the whole range from offset 0.
        auto request =
            std::make_shared<media::AssetResourceLoadingRequest>("corvavideo://data.bundle", false, 0, kServedBytes);
        delegate.ShouldWaitForLoadingOfRequestedResource(loader, request);
        benchmark::DoNotOptimize(request->TakeResponses().size());
    }
}
BENCHMARK(BM_ResourceDelegateServe8MiB)->Unit(benchmark::kMillisecond);

// The delegate must hand the media layer its bytes as 128 KiB pieces, each
// read into its buffer on its own; the plain read reads the same pieces,
// one after the other into one buffer (one large read would do fewer calls
// than the delegate may).
void BM_PlainRead8MiBInPieces(benchmark::State& state)
{
    constexpr size_t kPiece = MediaLoaderBufferPool::kBufferSize;
    std::vector<char> buffer(kServedBytes);
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(BenchDataFile().c_str(), "rb");
        std::fseek(file, 4096, SEEK_SET);
        size_t read = 0;
        // 8 MiB is 64 pieces of 128 KiB with no remainder, so the last read ends exactly at the
        // end of the buffer. If the pool's buffer size changes, kPiece follows it, but it must
        // still divide the total.
        for (size_t at = 0; at < buffer.size(); at += kPiece)
            read += std::fread(buffer.data() + at, 1, kPiece, file);
        benchmark::DoNotOptimize(read);
        benchmark::ClobberMemory();
        std::fclose(file);
    }
}
BENCHMARK(BM_PlainRead8MiBInPieces)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "decode 1 s: layer / libavcodec+libswscale", "BM_LayerDecodeSecond",
                      "BM_FFmpegDecodeSecond");
    bench::PrintRatio(times, "frame to texture: cache / glTexSubImage2D", "BM_CacheFrameToTexture",
                      "BM_RawTexSubImage");
    bench::PrintRatio(times, "serve 8 MiB: delegate / plain read in 128 KiB pieces",
                      "BM_ResourceDelegateServe8MiB", "BM_PlainRead8MiBInPieces");
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    CreateFileSystem();
    g_MediaBenchFolder = bench::MakeScratchFolder();
    g_MediaBenchContext = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
    // The context must be current on this thread before the texture benchmarks make their GL
    // calls. A failure ends the program before any benchmark runs.
    if (!g_MediaBenchContext || !uikit::GLContext::SetCurrent(g_MediaBenchContext))
    {
        std::fprintf(stderr, "no OpenGL ES context: %s\n", uikit::GLContext::LastError().c_str());
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    // The result is kept so that the scratch folder can be removed before main returns it.
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    std::filesystem::remove_all(g_MediaBenchFolder);
    return result;
}
