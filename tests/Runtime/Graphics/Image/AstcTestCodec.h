/*
 * Wraps one astcenc context that turns RGBA8 pixels into ASTC blocks and back for square 2D block
 * sizes. The constructor builds the context, each call resets it so that the next can reuse it,
 * and the destructor frees it.
 */
#pragma once

#include <astcenc.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// ARM's codec with compression, making the ASTC blocks the decoder tests
// read, and decoding them for comparison.
struct AstcTestCodec
{
    astcenc_context* context = nullptr;
    int side;

    explicit AstcTestCodec(int blockSide, float preset = ASTCENC_PRE_MEDIUM) : side(blockSide)
    {
        astcenc_config config;
        EXPECT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, unsigned(side), unsigned(side), 1, preset, 0, &config),
                  ASTCENC_SUCCESS);
        EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    }
    ~AstcTestCodec() { astcenc_context_free(context); }
    // Copying is off because two owners would free the same context.
    AstcTestCodec(const AstcTestCodec&) = delete;
    AstcTestCodec& operator=(const AstcTestCodec&) = delete;

    std::vector<uint8_t> Compress(std::vector<uint8_t> pixels, int width, int height)
    {
        void* slices[1] = {pixels.data()};
        astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, slices};
        // A partly covered block takes its full 16 bytes, hence the rounding up: 11 x 5 pixels
        // with side 5 make 3 x 1 blocks, 48 bytes.
        std::vector<uint8_t> out(size_t((width + side - 1) / side) * ((height + side - 1) / side) * 16);
        EXPECT_EQ(astcenc_compress_image(context, &image, &kIdentity, out.data(), out.size(), 0), ASTCENC_SUCCESS);
        astcenc_compress_reset(context);
        return out;
    }

    // The codec's own decode of a whole image.
    std::vector<uint8_t> Decompress(const std::vector<uint8_t>& blocks, int width, int height)
    {
        // Rows of 4-byte pixels without padding.
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        void* slices[1] = {pixels.data()};
        astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, slices};
        EXPECT_EQ(astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &kIdentity, 0),
                  ASTCENC_SUCCESS);
        astcenc_decompress_reset(context);
        return pixels;
    }

    static constexpr astcenc_swizzle kIdentity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
};
