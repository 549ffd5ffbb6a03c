#pragma once

// PNG and JPEG files written in memory by libpng and libjpeg, for the image
// loading tests, the fuzz seeds and the benchmarks.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

struct PngFile
{
    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Written as a gAMA chunk when positive.
    double gamma = 0.0;
    std::vector<png_color> palette;
    // tRNS: palette alphas for colour type 3, else the one transparent value.
    std::vector<uint8_t> paletteAlpha;
    bool hasTransparentValue = false;
    png_color_16 transparentValue = {};
    // Rows top first, each png_get_rowbytes long (samples packed, 16-bit
    // samples big-endian, as the file stores them).
    std::vector<uint8_t> rows;
};

inline void WritePngBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void FlushPngBytes(png_structp) {}

// Empty when libpng refuses the description.
inline std::vector<uint8_t> EncodePng(const PngFile& file)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(size_t(file.height));
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &WritePngBytes, &FlushPngBytes);
    png_set_IHDR(png, info, png_uint_32(file.width), png_uint_32(file.height), file.bitDepth, file.colorType,
                 file.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!file.palette.empty())
        png_set_PLTE(png, info, file.palette.data(), int(file.palette.size()));
    if (!file.paletteAlpha.empty())
        png_set_tRNS(png, info, file.paletteAlpha.data(), int(file.paletteAlpha.size()), nullptr);
    else if (file.hasTransparentValue)
        png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(&file.transparentValue));
    if (file.gamma > 0.0)
        png_set_gAMA(png, info, file.gamma);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (int y = 0; y < file.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(file.rows.data()) + rowBytes * size_t(y);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGB or RGBA PNG of the pixels (rows top first).
inline std::vector<uint8_t> EncodePng8(int width, int height, bool alpha, const std::vector<uint8_t>& pixels)
{
    PngFile file;
    file.width = width;
    file.height = height;
    file.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    file.rows = pixels;
    return EncodePng(file);
}

struct JpegFile
{
    int width = 1;
    int height = 1;
    // 1 (grey) or 3 (RGB) samples per pixel; or the library's CMYK with 4.
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    int quality = 95;
    bool progressive = false;
    // The library's default 2 x 2 chroma subsampling; off, every component
    // keeps full resolution (flat 8 x 8 blocks then decode nearly exactly).
    bool subsampled = false;
    // Rows top first.
    std::vector<uint8_t> pixels;
};

struct JpegWriteError
{
    jpeg_error_mgr library;
    jmp_buf jump;
};

[[noreturn]] inline void JpegWriteErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegWriteError*>(info->err)->jump, 1);
}

inline std::vector<uint8_t> EncodeJpeg(const JpegFile& file)
{
    jpeg_compress_struct info;
    JpegWriteError error;
    info.err = jpeg_std_error(&error.library);
    error.library.error_exit = &JpegWriteErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(file.width);
    info.image_height = JDIMENSION(file.height);
    info.input_components = file.components;
    info.in_color_space = file.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, file.quality, TRUE);
    if (!file.subsampled)
        for (int c = 0; c < info.num_components; ++c)
        {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    if (file.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(file.pixels.data()) +
                       size_t(info.next_scanline) * size_t(file.width) * size_t(file.components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}
