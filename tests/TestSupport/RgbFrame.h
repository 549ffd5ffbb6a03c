#pragma once

// A frame the player wrote as PNG, read back as 8-bit RGB, top row first.

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

struct RgbFrame
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

inline bool ReadRgbFrame(const std::string& path, RgbFrame& frame)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    frame.width = int(png.width);
    frame.height = int(png.height);
    frame.rgb.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, frame.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}
