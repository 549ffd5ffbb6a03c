/*
 * Compares the software texture decoder with Mesa's own for three ETC2 formats. The same
 * pseudo-random blocks are uploaded as a compressed texture, drawn and read back, and also decoded
 * on the CPU to RGBA32. The two byte arrays are then compared channel by channel, and the largest
 * difference decides the result.
 */
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"

#include <cstdlib>
#include <vector>

// Mesa decodes ETC2 and EAC blocks itself: the same blocks drawn through a
// texture and read back from a framebuffer match the software decoder within
// one step per channel.
namespace glestest
{
namespace
{
std::vector<uint8_t> RandomBlocks(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
    {
        // The product wraps modulo 2^32. The top byte is taken because the low bits of such a
        // generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

TEST_F(MesaGLESTest, CompressedDecode_ETC2AndEACBlocksMatchMesa)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        GLenum internalFormat;
    };
    const Case cases[] = {
        {"ETC2 RGB", kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2},
        {"ETC2 punch-through", kTexFormatETC2_RGBA1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2},
        {"ETC2 RGBA with EAC alpha", kTexFormatETC2_RGBA8, GL_COMPRESSED_RGBA8_ETC2_EAC},
    };
    // 64 x 32: 128 random blocks reach every mode of every format.
    const int width = 64, height = 32;
    for (const Case& c : cases)
    {
        // Seeded by the format, so a failure repeats with the same blocks. The 128 blocks take
        // 1024 bytes at 8 bytes each, or 2048 with EAC alpha.
        const std::vector<uint8_t> blocks =
            RandomBlocks(DecompressionSourceSize(c.format, width, height), uint32_t(c.format));
        GLuint texture = 0;
        Mesa().GenTextures(1, &texture);
        Mesa().BindTexture(GL_TEXTURE_2D, texture);
        Mesa().CompressedTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, width, height, 0, GLsizei(blocks.size()),
                                    blocks.data());
        // Nearest filtering keeps texels unblended, and a maximum level of 0 makes the texture
        // complete with its single level.
        Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        ASSERT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR)) << c.what;
        const std::vector<uint8_t> drawn = DrawTexels(texture, width, height);
        Mesa().DeleteTextures(1, &texture);

        std::vector<uint8_t> decoded(drawn.size());
        ASSERT_EQ(DecompressTextureImage(c.format, kTexFormatRGBA32, width, height, blocks.data(), blocks.size(), width,
                                         height, decoded.data()),
                  1);
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            const int d = std::abs(int(drawn[i]) - int(decoded[i]));
            if (d > worst)
            {
                worst = d;
                worstAt = i;
            }
        }
        // Only the worst byte is reported. Index 517 would read as texel 1,2 channel 1: 517 / 4 =
        // 129, which is 2 rows of 64 and 1.
        EXPECT_LE(worst, 1) << c.what << ": texel " << (worstAt / 4) % width << "," << (worstAt / 4) / width
                            << " channel " << worstAt % 4 << " Mesa " << int(drawn[worstAt]) << " ours "
                            << int(decoded[worstAt]);
        EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    }
}
} // namespace
} // namespace glestest
