/*
 * Runs GL contexts through being made current per thread, sharing objects, giving a renderbuffer a
 * layer's storage and presenting it. The path followed is from a layer's bounds and scale to the
 * renderbuffer's pixel size, then through a present to the default framebuffer, where the layer's
 * observer can read the copy. Most GL calls act on whatever is bound in the thread's current
 * context, so the order of binds and context switches is part of each test. A refusal shows as a
 * false or null result, with its reason in GLContext::LastError().
 */
#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/GLLayer.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/GLTestContext.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <thread>

using namespace uikit;

namespace
{
std::shared_ptr<GLLayer> MakeLayer(double width, double height, double scale)
{
    auto layer = std::make_shared<GLLayer>();
    layer->SetBounds(Rect{{}, {width, height}});
    layer->SetContentsScale(scale);
    return layer;
}

// GL leaves the output alone when it rejects a query, so starting at -1 keeps a failed query from
// passing for binding 0.
GLint Integer(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Asks about the renderbuffer that is bound at the time, not a named one, so the caller binds it
// first. A rejected query gives -1.
GLint RenderbufferParameter(GLenum name)
{
    GLint value = -1;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
    return value;
}

// A framebuffer over a renderbuffer with the layer's drawable storage, both
// bound, the viewport over the drawable; false when the storage is refused.
bool BindDrawableFramebuffer(GLContext& context, const std::shared_ptr<GLLayer>& layer, GLuint& renderbuffer,
                             GLuint& framebuffer)
{
    glGenRenderbuffers(1, &renderbuffer);
    glGenFramebuffers(1, &framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // The storage goes to the bound renderbuffer, so the bind above has to come first. On a
    // refusal both names are already generated and handed back, but the framebuffer is not bound
    // yet.
    if (!context.RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer))
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    // Read after the storage call, so the viewport covers the pixels that were just allocated.
    glViewport(0, 0, layer->DrawableWidth(), layer->DrawableHeight());
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
} // namespace

class GLContextTest : public GLTest
{
};

TEST_F(GLContextTest, ContextsOfBothAPIsAreMadeCurrentPerThread)
{
    // Each pass ends with no context current on this thread, so the next API starts from nothing.
    for (int api : {kGLAPIOpenGLES2, kGLAPIOpenGLES3})
    {
        std::shared_ptr<GLContext> context = GLContext::Create(api);
        ASSERT_NE(context, nullptr) << GLContext::LastError();
        EXPECT_EQ(context->API(), api);
        EXPECT_TRUE(context->IsHeadless());
        ASSERT_TRUE(GLContext::SetCurrent(context)) << GLContext::LastError();
        EXPECT_EQ(GLContext::Current(), context);
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        ASSERT_NE(version, nullptr);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(version).rfind("OpenGL ES ", 0), 0u) << version;
        // Another thread has no context until it makes one current.
        std::shared_ptr<GLContext> seenThere = context;
        bool madeCurrentThere = false;
        std::thread other(
            [&]
            {
                // seenThere went in holding the outer context, so the null expected after the join
                // can only come from this read.
                seenThere = GLContext::Current();
                std::shared_ptr<GLContext> own = GLContext::Create(api);
                // The chain stops at the first failure, so GL is asked for its version only once a
                // context is current here.
                madeCurrentThere = own && GLContext::SetCurrent(own) && GLContext::Current() == own &&
                                   glGetString(GL_VERSION) != nullptr;
                GLContext::SetCurrent(nullptr);
            });
        other.join();
        EXPECT_EQ(seenThere, nullptr);
        EXPECT_TRUE(madeCurrentThere);
        // The other thread made its own context current and then let it go; neither may disturb
        // what is current on this one.
        EXPECT_EQ(GLContext::Current(), context);
        GLContext::SetCurrent(nullptr);
        EXPECT_EQ(GLContext::Current(), nullptr);
    }
    // An unknown API gives null rather than a context of some other API, and the error names the
    // number asked for.
    EXPECT_EQ(GLContext::Create(4), nullptr);
    EXPECT_NE(GLContext::LastError().find("API 4"), std::string::npos);
}

TEST_F(GLContextTest, ASharedContextSeesTheGroupsObjects)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A generated name becomes a texture only at its first bind. Without this, glIsTexture would
    // be false in the shared context too.
    glBindTexture(GL_TEXTURE_2D, texture);
    std::shared_ptr<GLContext> shared = GLContext::Create(kGLAPIOpenGLES3, m_Context.get());
    std::shared_ptr<GLContext> apart = GLContext::Create(kGLAPIOpenGLES3);
    ASSERT_TRUE(shared && apart) << GLContext::LastError();
    // A context made from another joins its share group; one made without gets a group of its own.
    EXPECT_EQ(shared->ShareGroup(), m_Context->ShareGroup());
    EXPECT_NE(apart->ShareGroup(), m_Context->ShareGroup());
    ASSERT_TRUE(GLContext::SetCurrent(shared));
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(GLContext::SetCurrent(apart));
    // The same number is asked about here, but names belong to a share group, and this group has
    // no such texture.
    EXPECT_FALSE(glIsTexture(texture));
    // The texture has to be deleted from within its own group: in the other one glDeleteTextures
    // would silently ignore the name.
    ASSERT_TRUE(GLContext::SetCurrent(m_Context));
    glDeleteTextures(1, &texture);
}

TEST_F(GLContextTest, StorageFromTheDrawableIsRGBA8OfTheLayersPixels)
{
    LogCapture log;
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    auto layer = MakeLayer(40, 30, 2.0);
    // The name exists but nothing is bound, which is not enough: the call works on the target's
    // binding.
    EXPECT_FALSE(m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer));
    EXPECT_NE(GLContext::LastError().find("no renderbuffer is bound"), std::string::npos);

    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer)) << GLContext::LastError();
    EXPECT_EQ(RenderbufferParameter(GL_RENDERBUFFER_WIDTH), 80);
    EXPECT_EQ(RenderbufferParameter(GL_RENDERBUFFER_HEIGHT), 60);
    EXPECT_EQ(RenderbufferParameter(GL_RENDERBUFFER_INTERNAL_FORMAT), GLint(GL_RGBA8));
    EXPECT_EQ(layer->DrawableWidth(), 80);
    EXPECT_EQ(layer->ColorFormat(), kColorFormatRGBA8);

    // A new size follows the layer.
    layer->SetBounds(Rect{{}, {10.3, 20.6}});
    ASSERT_TRUE(m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer));
    // 10.3 x 2 = 20.6 becomes 21 and 20.6 x 2 = 41.2 becomes 41, so sizes round to the nearest
    // pixel. Cutting off would give 20, rounding up would give 42.
    EXPECT_EQ(RenderbufferParameter(GL_RENDERBUFFER_WIDTH), 21);
    EXPECT_EQ(RenderbufferParameter(GL_RENDERBUFFER_HEIGHT), 41);

    // Nil drops the storage, and the renderbuffer can no longer be presented.
    ASSERT_TRUE(m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr));
    EXPECT_EQ(RenderbufferParameter(GL_RENDERBUFFER_WIDTH), 0);
    EXPECT_FALSE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_NE(GLContext::LastError().find("no drawable's storage"), std::string::npos);

    // A layer without width has no pixels to allocate, so it is refused even though a renderbuffer
    // is bound.
    EXPECT_FALSE(m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, MakeLayer(0, 10, 1.0)));
    // Only the current context may take storage.
    std::shared_ptr<GLContext> other = GLContext::Create(kGLAPIOpenGLES3);
    ASSERT_NE(other, nullptr);
    // The renderbuffer is bound and the layer has a size, so the one thing wrong is that
    // m_Context, not this context, is current.
    EXPECT_FALSE(other->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer));
    EXPECT_NE(GLContext::LastError().find("not current"), std::string::npos);
    glDeleteRenderbuffers(1, &renderbuffer);
}

// What the player does each frame: clear the drawable and present it; the
// copy lands in the default framebuffer before the swap.
TEST_F(GLContextTest, APresentedClearReadsBackFromTheDefaultFramebuffer)
{
    auto layer = MakeLayer(48, 32, 1.0);
    GLuint renderbuffer = 0, framebuffer = 0;
    ASSERT_TRUE(BindDrawableFramebuffer(*m_Context, layer, renderbuffer, framebuffer)) << GLContext::LastError();
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A scissor left on by the frame does not cut the copy.
    glEnable(GL_SCISSOR_TEST);
    // Blits obey the scissor of the draw framebuffer, so if this box applied to the present, 1 of
    // the 1536 pixels would be copied.
    glScissor(0, 0, 1, 1);

    std::vector<uint8_t> pixels;
    GLint readBinding = -1;
    layer->SetPresentObserver(
        [&](GLLayer& presented)
        {
            EXPECT_EQ(&presented, layer.get());
            // Taken while the present is still running, before it puts the frame's bindings back.
            // The read below depends on it: glReadPixels takes its pixels from the read
            // framebuffer, here the default one.
            readBinding = Integer(GL_READ_FRAMEBUFFER_BINDING);
            // A row is 48 x 4 = 192 bytes, a multiple of GL's default pack alignment of 4, so rows
            // follow each other without padding.
            pixels.assign(48 * 32 * 4, 0);
            glReadPixels(0, 0, 48, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        });
    ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER)) << GLContext::LastError();
    EXPECT_EQ(readBinding, 0);
    // The vector stays empty until the observer runs, so a present that never called it stops
    // here, before pixels[0] is used below.
    ASSERT_EQ(pixels.size(), 48u * 32u * 4u);
    // The clear colour in bytes: 0.25 x 255 = 63.75, 0.5 x 255 = 127.5 and 0.75 x 255 = 191.25. As
    // 127.5 may round either way, each channel may be off by one.
    const int expected[4] = {64, 128, 191, 255};
    // Counts channels, not pixels, so one wholly wrong pixel can add up to four.
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(pixels[i + size_t(c)]) - expected[c]) > 1)
                ++wrong;
    EXPECT_EQ(wrong, 0) << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]) << " " << int(pixels[3]);
    // The frame's own state is as it was.
    EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), GLint(framebuffer));
    // The helper bound GL_FRAMEBUFFER, which sets the draw and the read binding together, so both
    // must come back to the same name.
    EXPECT_EQ(Integer(GL_READ_FRAMEBUFFER_BINDING), GLint(framebuffer));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(Integer(GL_RENDERBUFFER_BINDING), GLint(renderbuffer));
    // GL holds an error until it is asked for, so this also covers the calls made earlier in the
    // test.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    // A layer that went away leaves nothing to present.
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer));
    // Drops the last reference the test holds. The context must not keep the layer alive itself,
    // or the present below would succeed.
    layer.reset();
    LogCapture log;
    EXPECT_FALSE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER));
    // Deleting needs the renderbuffer's context current, so this is made sure of after the failed
    // present.
    ASSERT_TRUE(GLContext::SetCurrent(m_Context));
    glDeleteRenderbuffers(1, &renderbuffer);
}

// Headless the pbuffer is seen only through the observer: a present without
// one copies nothing (the pbuffer keeps the last observed frame), and the
// next observed present shows the frame drawn then.
TEST_F(GLContextTest, AHeadlessPresentCopiesOnlyForAnObserver)
{
    auto layer = MakeLayer(16, 8, 1.0);
    GLuint renderbuffer = 0, framebuffer = 0;
    ASSERT_TRUE(BindDrawableFramebuffer(*m_Context, layer, renderbuffer, framebuffer)) << GLContext::LastError();

    // Reads the middle pixel of the 16 x 8 drawable from whichever framebuffer is bound for
    // reading: the one set by the present when the observer calls it, the one the loop binds
    // otherwise.
    auto centre = []
    {
        uint8_t pixel[4] = {};
        glReadPixels(8, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return std::vector<int>{pixel[0], pixel[1], pixel[2]};
    };
    std::vector<int> observed;
    auto observe = [&](GLLayer&) { observed = centre(); };
    // The last column is what the pbuffer holds after the frame, so the rows depend on their
    // order. Red is observed and copied, green is not observed and leaves red in place, blue is
    // observed and replaces it.
    const struct
    {
        float red, green, blue;
        bool observer;
        std::vector<int> pbuffer;
    } frames[] = {
        {1.0f, 0.0f, 0.0f, true, {255, 0, 0}},
        {0.0f, 1.0f, 0.0f, false, {255, 0, 0}},
        {0.0f, 0.0f, 1.0f, true, {0, 0, 255}},
    };
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(frame.observer ? "observed" : "unobserved");
        // The previous pass left the default framebuffer bound for reading, so both bindings are
        // set again before the frame is drawn.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClearColor(frame.red, frame.green, frame.blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Without this the red read in the first pass would look like a reading of the unobserved
        // second one.
        observed.clear();
        layer->SetPresentObserver(frame.observer ? GLLayer::PresentObserver(observe) : nullptr);
        ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER)) << GLContext::LastError();
        EXPECT_EQ(observed, frame.observer ? frame.pbuffer : std::vector<int>());
        // The frame's bindings are back either way; the pbuffer holds what
        // was last copied.
        EXPECT_EQ(Integer(GL_READ_FRAMEBUFFER_BINDING), GLint(framebuffer));
        // Moves only the read binding, so centre() now looks at the pbuffer and not at the frame's
        // renderbuffer.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        EXPECT_EQ(centre(), frame.pbuffer);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // The observer refers to locals of this test, so the layer lets go of it before they end.
    layer->SetPresentObserver(nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
}
