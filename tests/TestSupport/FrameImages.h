#pragma once

// Frames of the pixel tests, 64 pixels square, rows from the bottom as GL
// reads them: PNGs of them, comparisons within a tolerance that write both
// images when they differ, and probes of single pixels.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace glestest
{
constexpr int kSurfaceSize = 64;

typedef std::array<uint8_t, 4> Pixel;
typedef std::vector<Pixel> Image;

inline Pixel At(const Image& image, int x, int y)
{
    return image[size_t(y) * kSurfaceSize + size_t(x)];
}

// RGBA rows, the top row first as PNG wants them (GL reads bottom first).
inline bool WritePNG(const std::string& path, const Image& image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0;
    if (ok)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, kSurfaceSize, kSurfaceSize, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = kSurfaceSize - 1; y >= 0; --y)
            png_write_row(png, const_cast<png_bytep>(image[size_t(y) * kSurfaceSize].data()));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

// Reads the reference PNG (RGBA, top row first) into a frame image.
inline bool ReadPNG(const std::string& path, Image& out)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    if (image.width != kSurfaceSize || image.height != kSurfaceSize)
    {
        png_image_free(&image);
        return false;
    }
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // The bottom row first, as GL reads.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), -png_int_32(PNG_IMAGE_ROW_STRIDE(image)), nullptr))
        return false;
    out.assign(size_t(kSurfaceSize) * kSurfaceSize, Pixel{});
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
    return true;
}

// Compares within the tolerance; on a difference both images go to PNGs
// named after the test.
inline ::testing::AssertionResult MatchesImage(const std::string& name, const Image& frame, const Image& expected,
                                               int tolerance)
{
    int worst = 0;
    int where = -1;
    for (size_t i = 0; i < frame.size(); ++i)
        for (int c = 0; c < 4; ++c)
        {
            const int d = std::abs(int(frame[i][c]) - int(expected[i][c]));
            if (d > worst)
            {
                worst = d;
                where = int(i);
            }
        }
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    const std::string base = ::testing::TempDir() + name;
    WritePNG(base + "-frame.png", frame);
    WritePNG(base + "-expected.png", expected);
    return ::testing::AssertionFailure() << "pixel (" << where % kSurfaceSize << ", " << where / kSurfaceSize
                                         << ") differs by " << worst << "; frame and expected image written to " << base
                                         << "-frame.png and -expected.png";
}

// A pixel of a frame and the colour expected there.
struct PixelProbe
{
    const char* where;
    int x;
    int y;
    Pixel expected;
};

inline std::string PixelText(const Pixel& p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
}

// Each probe's colour channels within the tolerance.
inline void ExpectProbes(const Image& image, std::initializer_list<PixelProbe> probes, int tolerance)
{
    for (const PixelProbe& probe : probes)
    {
        const Pixel actual = At(image, probe.x, probe.y);
        bool near = true;
        for (int i = 0; i < 3; ++i)
            near = near && std::abs(int(actual[i]) - int(probe.expected[i])) <= tolerance;
        EXPECT_TRUE(near) << probe.where << ": " << PixelText(actual) << " expected " << PixelText(probe.expected);
    }
}
} // namespace glestest
