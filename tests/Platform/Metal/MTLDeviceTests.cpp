/*
 * Tests the device against a live GL context: what it reports, the buffers it makes, how they
 * behave across threads, and the clip space its contexts draw in. Buffer memory is written through
 * contents() on the CPU and copied by GL, and a committed command buffer tells when the copy may
 * be read. The thread tests rely on buffers being shared between the layer's contexts and on
 * MakeContextCurrent to carry out deletions left over from threads without one. The clip space
 * test uses plain GL calls, so that it checks the context's own setup and not the encoders.
 */
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <GLES3/gl31.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
class MetalDeviceTest : public MetalTest
{
protected:
    // Copies the bytes of one buffer into another on the GPU, the way an
    // encoder would, and waits for the command buffer that covers it.
    void CopyOnTheGPU(const metal::MTLBuffer* from, const metal::MTLBuffer* to, size_t size)
    {
        // GL calls need a current context on this thread. A failed ASSERT returns only from this
        // helper, so the caller carries on with its own checks.
        ASSERT_TRUE(m_Device->MakeContextCurrent());
        glBindBuffer(GL_COPY_READ_BUFFER, from->GLName());
        glBindBuffer(GL_COPY_WRITE_BUFFER, to->GLName());
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(size));
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
        // The command buffer has nothing encoded in it. It is committed after the copy was issued,
        // so its completion also tells that the copy is done and that the CPU may read the
        // destination.
        metal::StrongRef<metal::MTLCommandQueue> queue = m_Device->newCommandQueue();
        metal::MTLCommandBuffer* commands = queue->commandBuffer();
        commands->commit();
        commands->waitUntilCompleted();
        EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, commands->status());
    }
};

TEST_F(MetalDeviceTest, TheDeviceNamesTheRendererAndAnswersFromItsContext)
{
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), m_Device->name()->UTF8String());
    // Read from the same context that the device uses, so the device's answers can be compared
    // with the functions that derive them.
    const metal::GLFacts facts = metal::ReadGLFacts();
    EXPECT_EQ(nullptr, metal::MissingRequirement(facts));
    EXPECT_EQ(metal::HasGPUFamily2v1(facts), m_Device->supportsFeatureSet(metal::MTLFeatureSet_iOS_GPUFamily2_v1));
    EXPECT_EQ(metal::HasGPUFamily3v1(facts), m_Device->supportsFeatureSet(metal::MTLFeatureSet_iOS_GPUFamily3_v1));
    EXPECT_EQ(metal::HasGPUFamily3v2(facts), m_Device->supportsFeatureSet(metal::MTLFeatureSet_iOS_GPUFamily3_v2));
    // A feature set the device does not know is answered with no.
    EXPECT_FALSE(m_Device->supportsFeatureSet(metal::MTLFeatureSet(77)));
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The expected value is worked out here apart from the layer's own function. count & (count -
    // 1) clears the lowest set bit, so it is 0 for 8 but 8 for 12. Zero would pass that test too,
    // which is why the count must also be at least 2, while 1 is allowed whatever the maximum.
    for (uint64_t count = 0; count <= 64; ++count)
        EXPECT_EQ(count == 1 || (count >= 2 && (count & (count - 1)) == 0 && count <= uint64_t(maxSamples)),
                  m_Device->supportsTextureSampleCount(count))
            << count;
    EXPECT_TRUE(m_Device->respondsToSelector("supportsTextureSampleCount:"));
    // One device lives at a time.
    EXPECT_EQ(m_Device, metal::MTLCreateSystemDefaultDevice().get());
}

TEST_F(MetalDeviceTest, BuffersHaveTheirLengthZeroedContentsAndLabel)
{
    // From a single byte to a megabyte, so that neither a tiny nor a large buffer loses its exact
    // length or its zeroed contents to rounding.
    for (const metal::NSUInteger length : {metal::NSUInteger(1), metal::NSUInteger(64), metal::NSUInteger(1 << 20)})
    {
        metal::StrongRef<metal::MTLBuffer> buffer = m_Device->newBufferWithLength(length, 0);
        ASSERT_NE(nullptr, buffer.get()) << length;
        EXPECT_EQ(length, buffer->length());
        EXPECT_EQ(m_Device, buffer->device());
        ASSERT_NE(nullptr, buffer->contents());
        const std::vector<uint8_t> zeros(length, 0);
        EXPECT_EQ(0, std::memcmp(zeros.data(), buffer->contents(), length)) << length;
        EXPECT_NE(0u, buffer->GLName());
        EXPECT_EQ(nullptr, buffer->label());
        buffer->setLabel(metal::NSString::stringWithUTF8String("ScratchBuffer0_0"));
        EXPECT_STREQ("ScratchBuffer0_0", buffer->label()->UTF8String());
    }
    // An empty buffer and one a byte over the maximum both give null instead of a buffer of some
    // other length.
    EXPECT_EQ(nullptr, m_Device->newBufferWithLength(0, 0).get());
    EXPECT_EQ(nullptr, m_Device->newBufferWithLength(m_Device->maxBufferLength() + 1, 0).get());
}

TEST_F(MetalDeviceTest, WhatTheCPUWritesIntoContentsIsWhatGLReads)
{
    constexpr size_t kSize = 4096;
    metal::StrongRef<metal::MTLBuffer> source = m_Device->newBufferWithLength(kSize, 0);
    metal::StrongRef<metal::MTLBuffer> destination = m_Device->newBufferWithLength(kSize, 0);
    ASSERT_NE(nullptr, source.get());
    ASSERT_NE(nullptr, destination.get());
    uint8_t* bytes = static_cast<uint8_t*>(source->contents());
    // The values repeat only every 256 bytes because 31 is odd, so a copy shifted by a few bytes
    // would not compare equal.
    for (size_t i = 0; i < kSize; ++i)
        bytes[i] = uint8_t(i * 31 + 7);
    CopyOnTheGPU(source, destination, kSize);
    EXPECT_EQ(0, std::memcmp(source->contents(), destination->contents(), kSize));

    // Written again in place: the next copy reads the new bytes.
    std::memset(source->contents(), 0x5A, 100);
    CopyOnTheGPU(source, destination, kSize);
    EXPECT_EQ(0x5A, static_cast<uint8_t*>(destination->contents())[99]);
    // Byte 99 is the last one overwritten. Byte 100 still has its first value, 100 * 31 + 7 =
    // 3107, which is 35 as a byte.
    EXPECT_EQ(uint8_t(100 * 31 + 7), static_cast<uint8_t*>(destination->contents())[100]);
}

TEST_F(MetalDeviceTest, ABufferMadeOnAnotherThreadIsSharedWithThisOne)
{
    metal::StrongRef<metal::MTLBuffer> made;
    std::thread other(
        [&]
        {
            // The new thread makes no context current itself, so newBufferWithLength has to see to
            // that.
            made = m_Device->newBufferWithLength(256, 0);
            if (made)
                std::memset(made->contents(), 0xC3, 256);
        });
    // After the join this thread may read made, and the bytes written by the other thread are in
    // place before the GPU copies them.
    other.join();
    ASSERT_NE(nullptr, made.get());
    metal::StrongRef<metal::MTLBuffer> destination = m_Device->newBufferWithLength(256, 0);
    CopyOnTheGPU(made, destination, 256);
    EXPECT_EQ(0xC3, static_cast<uint8_t*>(destination->contents())[255]);
}

TEST_F(MetalDeviceTest, ABufferReleasedWhereNoContextIsCurrentIsDeletedLater)
{
    // Detach takes the reference out of the StrongRef, so the release on the other thread is the
    // last one and ends the buffer there.
    metal::MTLBuffer* buffer = m_Device->newBufferWithLength(64, 0).Detach();
    ASSERT_NE(nullptr, buffer);
    // Kept now because the object must not be touched after its release, while the GL name can
    // still be asked about.
    const GLuint name = buffer->GLName();
    std::thread other([buffer] { buffer->release(); });
    other.join();
    EXPECT_TRUE(glIsBuffer(name)) << "the other thread had no context of the device";
    // Making the device's context current is the point at which the waiting deletion is carried
    // out, so the name is gone right after it.
    ASSERT_TRUE(m_Device->MakeContextCurrent());
    EXPECT_FALSE(glIsBuffer(name));
}

// The layer's contexts draw in Metal's clip space: y up with the first row
// of memory at the top (viewports count rows from there), depth from 0 to 1.
// Facing is decided in clip space: counter-clockwise there is front for
// GL_CCW.
TEST_F(MetalDeviceTest, TheLayersContextsUseMetalsClipSpace)
{
    constexpr int kSize = 8;
    GLuint texture = 0, depth = 0, framebuffer = 0, array = 0, vertices = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSize, kSize);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));

    const char* vertexSource = "#version 300 es\nin vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n";
    const char* fragmentSource =
        "#version 300 es\nprecision mediump float;\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
    GLuint program = glCreateProgram();
    for (const auto& [type, source] : {std::make_pair(GLenum(GL_VERTEX_SHADER), vertexSource),
                                       std::make_pair(GLenum(GL_FRAGMENT_SHADER), fragmentSource)})
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // The shader is attached, so GL only marks it and frees it together with the program.
        glDeleteShader(shader);
    }
    // An attribute location takes effect at the next link, so it has to be bound before
    // glLinkProgram. It matches the attribute 0 set up below.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Compile results are not checked one by one, because a shader that failed to compile makes
    // the link fail too.
    ASSERT_TRUE(linked);
    glUseProgram(program);
    // Counter-clockwise in clip space, over the upper half, at depth 0.25.
    const float triangle[] = {-1, 0, 0.25f, 1, 0, 0.25f, -1, 1, 0.25f, 1, 0, 0.25f, 1, 1, 0.25f, -1, 1, 0.25f};
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, sizeof(triangle), triangle, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);

    // Clears, draws and returns one character per row in memory order, # where the first pixel has
    // colour. The shape spans the full width, so one pixel tells for its row. The clear ignores
    // the viewport, so rows outside a smaller one read as dots.
    const auto rowsDrawn = [&](int viewportHeight)
    {
        glViewport(0, 0, kSize, viewportHeight);
        glClearColor(0, 0, 0, 0);
        glClearDepthf(0.5f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        uint8_t pixels[kSize * kSize * 4];
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        std::string rows;
        for (int y = 0; y < kSize; ++y)
            rows += pixels[y * kSize * 4] != 0 ? '#' : '.';
        return rows;
    };
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    // Depth 0.25 passes against 0.5 only when depth is not remapped to 0.625.
    EXPECT_EQ("####....", rowsDrawn(kSize)) << "memory row 0 is the top of clip space";
    // A viewport four rows high puts the upper half in rows 0 and 1. Under the usual convention it
    // would be rows 2 and 3.
    EXPECT_EQ("##......", rowsDrawn(kSize / 2)) << "viewports start at memory row 0";
    glFrontFace(GL_CW);
    // The same triangles now count as back faces and are culled, so nothing is drawn. Together
    // with the first draw this shows that turning y over does not turn the winding over.
    EXPECT_EQ("........", rowsDrawn(kSize));

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &vertices);
    glDeleteProgram(program);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &texture);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // GL keeps an error until it is asked for, so this also catches one raised by the drawing and
    // clean-up calls above.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
} // namespace
