// Image loading and the high-quality resize beside the libraries doing the
// same work alone: LoadImageIntoTexture of a 1024^2 RGBA PNG beside libpng's
// simplified reader, of a 1024^2 baseline JPEG beside a plain scanline loop,
// and the mode-3 resize of 2048^2 RGBA32 to 1024^2 beside stb's own resize
// with the Mitchell filter; the ratios are printed after the run.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "bench/BenchmarkSupport.h"
#include "tests/Runtime/Graphics/Image/ImageFileWriters.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kImageSide = 1024;
// Halved by the resize benchmarks, giving a 1024 x 1024 result.
constexpr int kResizeSide = 2048;

// A picture with smooth areas and some detail, as photos and art have, so
// the files compress as real ones do.
std::vector<uint8_t> Picture(int side, int channels)
{
    // Rows are packed without padding, which the encoders' input and the copy in ResizeImages rely
    // on. At least three channels are needed, since the first three bytes of a pixel are written
    // unconditionally.
    std::vector<uint8_t> pixels(size_t(side) * side * channels);
    uint32_t seed = 1234;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Advanced once per pixel from a fixed seed, so every run sees the same picture, and
            // the three- and four-channel versions of one size have equal colours.
            seed = seed * 1664525u + 1013904223u;
            // The top three bits give a noise value from 0 to 7.
            const int noise = int(seed >> 29);
            uint8_t* p = pixels.data() + (size_t(y) * side + x) * channels;
            // A left-to-right ramp plus noise: with side 1024, x = 512 gives 127 plus 0 to 7.
            p[0] = uint8_t((x * 255) / side + noise);
            p[1] = uint8_t((y * 255) / side);
            // A checkerboard of 64-pixel squares, which adds hard edges: (64, 0) is 200, while (0,
            // 0) and (64, 64) are 40 plus noise. The noise applies to the dark squares alone.
            p[2] = uint8_t(((x ^ y) & 64) != 0 ? 200 : 40 + noise);
            // Alpha falls along the diagonal, from 255 at the first pixel to 1 at the last when
            // side is 1024.
            if (channels == 4)
                p[3] = uint8_t(255 - ((x + y) * 255) / (2 * side));
        }
    return pixels;
}

// Encoded once, on the first call, and kept for the process. Both PNG benchmarks call this before
// their timed loop, so they decode identical bytes and neither times the encoding.
const std::vector<uint8_t>& PngBytes()
{
    static const std::vector<uint8_t> bytes = EncodePng8(kImageSide, kImageSide, true, Picture(kImageSide, 4));
    return bytes;
}

const std::vector<uint8_t>& JpegBytes()
{
    // A lambda fills the description, so that the static can be initialised in one expression and
    // stay const. The picture has three channels here, as the encoded image carries no alpha.
    static const std::vector<uint8_t> bytes = []
    {
        JpegFile file;
        file.width = kImageSide;
        file.height = kImageSide;
        file.quality = 90;
        file.subsampled = true;
        file.pixels = Picture(kImageSide, 3);
        return EncodeJpeg(file);
    }();
    return bytes;
}

// The caller owns the texture and must destroy it through the engine, as RunLoad does.
Texture2D* MakeTexture()
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    return texture;
}

// Times the engine's loader for either format. One texture serves all iterations, so creating and
// destroying the object stays outside the measurement while decoding into it is inside.
void RunLoad(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    Texture2D* texture = MakeTexture();
    for (auto _ : state)
    {
        if (!LoadImageIntoTexture(*texture, bytes.data(), bytes.size(), 0, false))
            state.SkipWithError("load failed");
        benchmark::ClobberMemory();
    }
    DestroySingleObject(texture);
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageSide * kImageSide);
}

void BM_LoadPng1024_LoadImageIntoTexture(benchmark::State& state)
{
    RunLoad(state, PngBytes());
}
BENCHMARK(BM_LoadPng1024_LoadImageIntoTexture)->Unit(benchmark::kMillisecond);

// libpng's simplified reader into one ARGB buffer, bottom row first.
void BM_LoadPng1024_PngImage(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = PngBytes();
    std::vector<uint8_t> pixels(size_t(kImageSide) * kImageSide * 4);
    for (auto _ : state)
    {
        png_image image;
        // libpng requires the structure to be zeroed and its version set before reading begins,
        // and refuses it otherwise.
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            state.SkipWithError("begin failed");
        // Set after the begin call, which fills in the file's own format, and before the finish
        // call, which converts to the one found here. Four bytes per pixel match the size of the
        // buffer.
        image.format = PNG_FORMAT_ARGB;
        // A negative stride asks for bottom-up rows, while the pointer still names the start of
        // the buffer. No background colour is needed, since alpha is kept in the output.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), -int32_t(PNG_IMAGE_ROW_STRIDE(image)), nullptr))
            state.SkipWithError("finish failed");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageSide * kImageSide);
}
BENCHMARK(BM_LoadPng1024_PngImage)->Unit(benchmark::kMillisecond);

void BM_LoadJpeg1024_LoadImageIntoTexture(benchmark::State& state)
{
    RunLoad(state, JpegBytes());
}
BENCHMARK(BM_LoadJpeg1024_LoadImageIntoTexture)->Unit(benchmark::kMillisecond);

// jpeg_read_scanlines into one RGB buffer, bottom row first.
void BM_LoadJpeg1024_ReadScanlines(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = JpegBytes();
    std::vector<uint8_t> pixels(size_t(kImageSide) * kImageSide * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error handler must be in place before the decompressor is created, because creation
        // can already report errors through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        // Reading the header sets a default output colour space, so the choice has to come after
        // it and before decompression starts. Three bytes per pixel are assumed by the buffer and
        // the row offset.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            // Flips the image while reading: scanline 0 goes to row 1023, at byte 3142656, and
            // scanline 1023 goes to offset 0. The library advances output_scanline itself, which
            // ends the loop.
            JSAMPROW row = pixels.data() + size_t(info.output_height - 1 - info.output_scanline) * kImageSide * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        // Frees what the decompressor allocated. A new one is made each iteration, so its set-up
        // counts towards the time, unlike the pixel buffer.
        jpeg_destroy_decompress(&info);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageSide * kImageSide);
}
BENCHMARK(BM_LoadJpeg1024_ReadScanlines)->Unit(benchmark::kMillisecond);

// Holds the input and output of one resize benchmark, so that both start from the same picture.
// Members are constructed before the constructor body runs, so src has its storage by then.
struct ResizeImages
{
    Image src{kResizeSide, kResizeSide, kTexFormatRGBA32};
    Image dst{kResizeSide / 2, kResizeSide / 2, kTexFormatRGBA32};
    ResizeImages()
    {
        const std::vector<uint8_t> pixels = Picture(kResizeSide, 4);
        // One copy for the whole image works because 2048 RGBA32 pixels fill a row of 8192 bytes
        // with no padding. The output image needs no filling, as the resize overwrites it.
        std::memcpy(src.GetImageData(), pixels.data(), pixels.size());
    }
};

void BM_Resize2048To1024_Blit(benchmark::State& state)
{
    ResizeImages images;
    for (auto _ : state)
    {
        BlitImage(images.dst, images.src, kImageBlitHighQuality);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kResizeSide / 2) * (kResizeSide / 2));
}
BENCHMARK(BM_Resize2048To1024_Blit)->Unit(benchmark::kMillisecond);

void BM_Resize2048To1024_StbMitchell(benchmark::State& state)
{
    ResizeImages images;
    for (auto _ : state)
    {
        // Channel 3 is named as alpha but flagged as premultiplied, so stb doesn't weight the
        // colours by it. Halving with the Mitchell filter spreads its support over about 8 source
        // pixels per axis, which makes this much more work than a 2 x 2 average.
        stbir_resize_uint8_generic(images.src.GetImageData(), kResizeSide, kResizeSide, images.src.GetRowBytes(),
                                   images.dst.GetImageData(), kResizeSide / 2, kResizeSide / 2,
                                   images.dst.GetRowBytes(), 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                                   STBIR_FILTER_MITCHELL, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kResizeSide / 2) * (kResizeSide / 2));
}
BENCHMARK(BM_Resize2048To1024_StbMitchell)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The targets are listed in the order of the ratios below: PNG, JPEG, resize.
    std::printf("\nengine / library (targets: 1.2, 1.1, 1.1)\n");
    bench::PrintRatio(times, "PNG 1024^2 RGBA vs png_image", "BM_LoadPng1024_LoadImageIntoTexture",
                      "BM_LoadPng1024_PngImage");
    bench::PrintRatio(times, "JPEG 1024^2 baseline vs scanline loop", "BM_LoadJpeg1024_LoadImageIntoTexture",
                      "BM_LoadJpeg1024_ReadScanlines");
    bench::PrintRatio(times, "resize 2048^2 -> 1024^2 RGBA32 vs stb Mitchell", "BM_Resize2048To1024_Blit",
                      "BM_Resize2048To1024_StbMitchell");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    GraphicsCaps& caps = GetGraphicsCaps();
    // The limits are set before any texture exists and leave ample room for the 1024-pixel images
    // loaded here.
    caps.maxTextureSize = 16384;
    caps.npot = 2;
    // The loaded texture uploads to a device that keeps nothing.
    static RecordingGfxDevice device;
    device.recording = false;
    // The device is static, so the pointer installed here stays valid until the process ends.
    SetGfxDevice(&device);
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
