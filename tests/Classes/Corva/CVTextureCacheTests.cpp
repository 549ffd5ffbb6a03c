/*
 * Runs the texture cache functions against a real GL context and judges them by pixels read back
 * and by whether texture names still exist. A pixel buffer goes in, an opaque texture handle comes
 * out, and the handle yields the GL name that is attached to a framebuffer for reading or drawing.
 * Handles, pixel buffers and the cache are released separately, and much of what is checked is
 * which of these keeps a GL name alive. A flush removes released textures except a spare, while
 * releasing the cache removes the spare as well. Each test that draws or uploads ends by checking
 * that no GL error was left behind.
 */
#include "Classes/Corva/CVTextureCache.h"
#include "Classes/Corva/DisplaySurface.h"

#include "Platform/Media/PixelBuffer.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "tests/TestSupport/GLTestContext.h"

#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
class CVTextureCacheGLTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before going on without a usable context.
        if (IsSkipped() || HasFatalFailure())
            return;
        SetShellRenderingAPI(apiOpenGLES3);
    }

    // The texture's pixels as RGBA, read through a framebuffer.
    static std::vector<uint8_t> ReadTexture(GLuint name, int width, int height)
    {
        // The texture is attached by name, so the current texture binding is left alone.
        // Framebuffer 0 is bound afterwards, whatever was bound before.
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        // If the framebuffer is incomplete these zeros are returned, and the callers' colour
        // checks then fail, as each expects some nonzero byte.
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }
};

TEST_F(CVTextureCacheGLTest, AFrameUploadsIntoAGLTextureWithItsColours)
{
    struct Case
    {
        int width, height;
        // Listed in the buffer's byte order. The first case stores 10, 200, 30, 255 and must read
        // back as 30, 200, 10, 255, which shows that red and blue are swapped on the way.
        uint8_t b, g, r, a;
    };
    // The 3x5 case has an odd width and the 1x1 case is the smallest frame; its alpha of 7 shows
    // that alpha is not forced to 255.
    const Case cases[] = {{16, 8, 10, 200, 30, 255}, {3, 5, 250, 0, 128, 255}, {1, 1, 0, 0, 0, 7}};
    void* cache = CreateCVTextureCache();
    ASSERT_NE(cache, nullptr);
    std::vector<GLuint> names;
    // A texture of the test's own is bound, since a binding of 0 could not tell "restored" from
    // "reset".
    GLuint bound = 0;
    glGenTextures(1, &bound);
    glBindTexture(GL_TEXTURE_2D, bound);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::shared_ptr<media::PixelBuffer> frame = media::PixelBuffer::Create(c.width, c.height);
        ASSERT_NE(frame, nullptr);
        for (int i = 0; i < c.width * c.height; ++i)
        {
            // Rows are written without padding, so a frame 3 wide has rows of 12 bytes.
            uint8_t* pixel = frame->GetBaseAddress() + i * 4;
            // The last pixel differs, so that rows and order show.
            const bool last = i > 0 && i == c.width * c.height - 1;
            pixel[0] = last ? 1 : c.b;
            pixel[1] = last ? 2 : c.g;
            pixel[2] = last ? 3 : c.r;
            pixel[3] = c.a;
        }
        void* texture = CreateTextureFromCVTextureCache(cache, frame.get(), c.width, c.height);
        ASSERT_NE(texture, nullptr);
        frame.reset(); // the cache texture keeps the frame
        const GLuint name = GetGLTextureFromCVTextureCache(texture);
        EXPECT_NE(name, 0u);
        EXPECT_EQ(GetTextureFromCVTextureCache(texture), uintptr_t(name));
        GLint current = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &current);
        EXPECT_EQ(GLuint(current), bound) << "the binding before is restored";
        const std::vector<uint8_t> pixels = ReadTexture(name, c.width, c.height);
        EXPECT_EQ(pixels[0], c.r);
        EXPECT_EQ(pixels[1], c.g);
        EXPECT_EQ(pixels[2], c.b);
        EXPECT_EQ(pixels[3], c.a);
        // For 16x8 the read-back holds 512 bytes, so the last pixel starts at 508, matching pixel
        // 127 written above. The 1x1 frame has no separate last pixel and is skipped.
        const size_t last = pixels.size() - 4;
        if (c.width * c.height > 1)
        {
            EXPECT_EQ(pixels[last + 0], 3);
            EXPECT_EQ(pixels[last + 1], 2);
            EXPECT_EQ(pixels[last + 2], 1);
        }
        ReleaseCVTextureCacheTexture(texture);
        FlushCVTextureCache(cache);
        // The names are only collected here: a flush may keep the latest one as the spare, so
        // their end is checked once the cache is gone.
        names.push_back(name);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &bound);
    ReleaseCVTextureCache(cache);
    for (GLuint name : names)
        EXPECT_FALSE(glIsTexture(name)) << "a released cache leaves no texture";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CVTextureCacheGLTest, FramesOfOneSizeReuseTheLastReleasedTexture)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(cache, nullptr);
    std::shared_ptr<media::PixelBuffer> red = media::PixelBuffer::Create(8, 4);
    std::shared_ptr<media::PixelBuffer> blue = media::PixelBuffer::Create(8, 4);
    std::shared_ptr<media::PixelBuffer> wide = media::PixelBuffer::Create(16, 4);
    // 32 is 8 x 4 pixels. In BGRA order byte 2 makes the red frame and byte 0 the blue one. The
    // wide frame stays unfilled, as only its texture name is compared.
    for (int i = 0; i < 32; ++i)
    {
        uint8_t* r = red->GetBaseAddress() + i * 4;
        uint8_t* b = blue->GetBaseAddress() + i * 4;
        r[0] = 0, r[1] = 0, r[2] = 255, r[3] = 255;
        b[0] = 255, b[1] = 0, b[2] = 0, b[3] = 255;
    }
    // Both textures are held at once, so the second cannot reuse the first.
    void* first = CreateTextureFromCVTextureCache(cache, red.get(), 8, 4);
    void* second = CreateTextureFromCVTextureCache(cache, red.get(), 8, 4);
    const GLuint firstName = GetGLTextureFromCVTextureCache(first);
    const GLuint secondName = GetGLTextureFromCVTextureCache(second);
    // The order of release decides the outcome: the second goes last and so becomes the spare.
    ReleaseCVTextureCacheTexture(first);
    ReleaseCVTextureCacheTexture(second);
    EXPECT_TRUE(glIsTexture(firstName)) << "kept until the flush";
    FlushCVTextureCache(cache);
    EXPECT_FALSE(glIsTexture(firstName)) << "all but the last released go";
    EXPECT_TRUE(glIsTexture(secondName)) << "the last is the spare";
    // Another size takes a texture of its own; the same size the spare,
    // with the new frame's pixels.
    void* other = CreateTextureFromCVTextureCache(cache, wide.get(), 16, 4);
    EXPECT_NE(GetGLTextureFromCVTextureCache(other), secondName);
    void* reused = CreateTextureFromCVTextureCache(cache, blue.get(), 8, 4);
    EXPECT_EQ(GetGLTextureFromCVTextureCache(reused), secondName);
    const std::vector<uint8_t> pixels = ReadTexture(secondName, 8, 4);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 255) << "blue now";
    ReleaseCVTextureCacheTexture(other);
    ReleaseCVTextureCacheTexture(reused);
    ReleaseCVTextureCache(cache);
    EXPECT_FALSE(glIsTexture(secondName));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CVTextureCacheGLTest, ImagesThatDoNotMatchTheirSizeAreRefused)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(cache, nullptr);
    std::shared_ptr<media::PixelBuffer> frame = media::PixelBuffer::Create(8, 8);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // One pixel over the limit, yet the buffer really has that width, so only the GL limit can be
    // the reason for refusal.
    std::shared_ptr<media::PixelBuffer> wide = media::PixelBuffer::Create(maxSize + 1, 1);
    struct Case
    {
        const char* name;
        media::PixelBuffer* image;
        int width, height;
    };
    const Case cases[] = {
        {"no image", nullptr, 8, 8},
        {"larger than the image", frame.get(), 16, 16},
        {"empty", frame.get(), 0, 8},
        {"beyond the largest texture", wide.get(), maxSize + 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Captured anew for each case, so the comparison shows exactly one error line per refusal
        // and nothing else.
        testing::internal::CaptureStdout();
        EXPECT_EQ(CreateTextureFromCVTextureCache(cache, c.image, c.width, c.height), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6661\n");
    }
    // A missing cache or texture handle gives null or 0 instead of a crash.
    EXPECT_EQ(CreateTextureFromCVTextureCache(nullptr, frame.get(), 8, 8), nullptr);
    EXPECT_EQ(GetGLTextureFromCVTextureCache(nullptr), 0u);
    ReleaseCVTextureCache(cache);
}

TEST_F(CVTextureCacheGLTest, AReadableTargetIsRenderableAndOutlivesItsReleasedCache)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(cache, nullptr);
    // Filled by the create call and released on its own at the end, after both the cache and the
    // texture.
    void* pixelBuffer = nullptr;
    void* texture = CreateReadableRTFromCVTextureCache(cache, 12, 10, &pixelBuffer);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(pixelBuffer, nullptr);
    const GLuint name = GetGLTextureFromCVTextureCache(texture);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Starts as zeros, so the 255 in green can only come from the clear. Pixel (5, 5) lies well
    // inside the 12x10 target.
    uint8_t pixel[4] = {};
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[0], 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    // The cache goes first; its last texture takes the texture name along.
    ReleaseCVTextureCache(cache);
    // The handle still holds the texture although its cache was released; the name goes when the
    // handle does.
    EXPECT_TRUE(glIsTexture(name));
    ReleaseCVTextureCacheTexture(texture);
    EXPECT_FALSE(glIsTexture(name));
    ReleasePixelBufferForCVTextureCache(pixelBuffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
} // namespace
