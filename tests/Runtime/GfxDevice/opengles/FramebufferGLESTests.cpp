/*
 * The tests here drive the layer's framebuffer calls: binding, deletion, blits, resolves, draw
 * buffers, and the keys and attachments used for render targets. One fixture works on a live Mesa
 * context, so a test can compare the calls issued, the state GL reports and the pixels produced.
 * The other works on a fake that records calls and answers with the version, extensions and
 * integers a test gives it, which reaches paths the live context may not have. Both depend on an
 * order: set up GL or the fake, reset the layer, clear the recorded calls, act, then compare the
 * trace.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include <algorithm>
#include <functional>

#include <array>

namespace glestest
{
namespace
{
// Four bytes in the order that GL_RGBA with GL_UNSIGNED_BYTE uses, so a vector of these goes
// straight to glTexImage2D and glReadPixels, and whole images compare with ==.
typedef std::array<uint8_t, 4> Pixel;

constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};

// A framebuffer over an RGBA8 texture, made with raw GL.
struct TextureTarget
{
    GLuint framebuffer = 0;
    GLuint texture = 0;
    int width = 0;
    int height = 0;
};

// When pixels is given it must hold width * height entries, bottom row first; with null the
// texture's contents are undefined until something is drawn or blitted into it. The bindings are
// changed without the layer's knowledge and end at 0, so a test calls Resync before it uses the
// layer again.
TextureTarget MakeTarget(int width, int height, const std::vector<Pixel>* pixels = nullptr)
{
    const EntryPointsGLES& gl = Mesa();
    TextureTarget target;
    target.width = width;
    target.height = height;
    gl.GenTextures(1, &target.texture);
    gl.BindTexture(GL_TEXTURE_2D, target.texture);
    // Four-byte pixels make every row a multiple of four bytes, which meets GL's default unpack
    // alignment at any width without padding.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels != nullptr ? pixels->data() : nullptr);
    // GL's default minification filter expects a full mip chain. Only level 0 exists here, so
    // without this the texture would count as incomplete when sampled.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.GenFramebuffers(1, &target.framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return target;
}

// The struct is const, so its names stay in place and are stale afterwards. This too goes round
// the layer, hence the Resync that follows it in the tests.
void DeleteTarget(const TextureTarget& target)
{
    Mesa().DeleteFramebuffers(1, &target.framebuffer);
    Mesa().DeleteTextures(1, &target.texture);
}

// Pixel (x, y) lands at index y * width + x, with y = 0 the bottom row. Only the read target is
// touched, and it is left at 0 rather than at its former binding. The framebuffer's own read
// buffer setting decides which attachment is read.
std::vector<Pixel> ReadBack(GLuint framebuffer, int width, int height)
{
    std::vector<Pixel> pixels(size_t(width * height));
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    Mesa().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

// GL reports a generated name as a framebuffer only once it has been bound, so a test must bind a
// name before it can expect GL_TRUE. The entry point is looked up on the first call and kept for
// later ones.
GLboolean IsFramebuffer(GLuint name)
{
    static const auto s_IsFramebuffer = reinterpret_cast<PFNGLISFRAMEBUFFERPROC>(LookupProcGLES("glIsFramebuffer"));
    return s_IsFramebuffer(name);
}

class MesaFramebufferTest : public MesaGLESTest
{
protected:
    // The context is read at each call, so after SetCurrentContext the same name yields a pair
    // that belongs to the new context.
    ContextNameGLES Pair(GLuint name) const { return {name, m_Layer->GetCurrentContext()}; }
    // After raw GL set-up the layer resynchronises.
    void Resync()
    {
        // The reset comes first and the clearing second, so that no call made by the reset can
        // show up in a trace the test compares.
        m_Layer->Reset(nullptr);
        m_Tracer.calls.clear();
    }
    // The calls of a blit that binds source, reads attachment 0 and restores
    // the default framebuffer afterwards, around the blit steps.
    static Trace BlitFrame(GLuint source, const Trace& steps)
    {
        // The read buffer belongs to the framebuffer bound for reading, so glReadBuffer has to
        // come after that bind. The same holds at the end, where GL_BACK is valid only because
        // framebuffer 0 is already back on the read target.
        Trace t = {Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, double(source)}),
                   Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, double(source)}),
                   Call("glReadBuffer", {GL_COLOR_ATTACHMENT0})};
        t.insert(t.end(), steps.begin(), steps.end());
        t.push_back(Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, 0}));
        t.push_back(Call("glReadBuffer", {GL_BACK}));
        t.push_back(Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 0}));
        return t;
    }
};

TEST_F(MesaFramebufferTest, ForeignContextObjectsAreBoundAndDeletedAsMinusOne)
{
    const GLContextHandle own = m_Layer->GetCurrentContext();
    ASSERT_NE(own, kNoGLContextHandle);
    ASSERT_EQ(own, reinterpret_cast<GLContextHandle>(m_Context->NativeHandle()));
    ContextNameGLES framebuffer = m_Layer->CreateFramebuffer();
    EXPECT_EQ(framebuffer.context, own);
    // Saved now because DeleteFramebuffer overwrites the caller's pair, and the test still needs
    // the real name to ask GL about it.
    const GLuint name = framebuffer.name;
    // Binding once is what turns the generated name into a framebuffer object. Without it the
    // later glIsFramebuffer check would give GL_FALSE whatever the layer did. The vertex array
    // below is bound for the same reason.
    m_Layer->BindFramebuffer(kFramebufferDraw, framebuffer);
    m_Layer->BindFramebuffer(kFramebufferDraw, Pair(0));
    ContextNameGLES vertexArray = m_Layer->CreateVertexArray();
    m_Layer->BindVertexArray(vertexArray);
    m_Layer->BindVertexArray(Pair(0));
    EXPECT_TRUE(m_Layer->IsVertexArray(vertexArray));

    // Setting no context is refused, and the handle that was current stays current.
    EXPECT_FALSE(m_Layer->SetCurrentContext(kNoGLContextHandle));
    EXPECT_EQ(m_Layer->GetCurrentContext(), own);
    // A made-up handle with no GL context behind it. Mesa's own context stays current throughout,
    // so the test can still ask GL about the real objects while the layer takes them for foreign.
    const GLContextHandle other = own + 16;
    ASSERT_TRUE(m_Layer->SetCurrentContext(other));

    m_Tracer.calls.clear();
    m_Layer->BindFramebuffer(kFramebufferDraw, framebuffer);
    EXPECT_EQ(m_Tracer.calls, Trace({Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, double(kInvalidNameGLES)})}));
    // OpenGL ES makes an object of any name it is asked to bind: -1 is an
    // empty framebuffer that no draw can complete, never the foreign one.
    EXPECT_EQ(GLuint(MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING)), kInvalidNameGLES);
    EXPECT_EQ(Mesa().CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT));
    EXPECT_TRUE(CheckErrorGLES("foreign", __FILE__, __LINE__));
    EXPECT_FALSE(m_Layer->IsVertexArray(vertexArray));

    // Deleting it here touches nothing of the context it belongs to.
    m_Layer->DeleteFramebuffer(framebuffer, {0, other});
    EXPECT_EQ(framebuffer, (ContextNameGLES{kInvalidNameGLES, kNoGLContextHandle}));
    EXPECT_EQ(IsFramebuffer(name), GL_TRUE);
    EXPECT_EQ(IsFramebuffer(kInvalidNameGLES), GL_FALSE);
    EXPECT_EQ(MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_TRUE(CheckErrorGLES("foreign delete", __FILE__, __LINE__));

    // Back in its own context it is an ordinary framebuffer again.
    ASSERT_TRUE(m_Layer->SetCurrentContext(own));
    // The pair handed to the earlier delete now holds the invalid name, so a new one is put
    // together from the saved name and the owning context.
    ContextNameGLES again{name, own};
    m_Layer->DeleteFramebuffer(again, Pair(0));
    EXPECT_EQ(IsFramebuffer(name), GL_FALSE);
    Mesa().DeleteVertexArrays(1, &vertexArray.name);
    Resync();
}

TEST_F(MesaFramebufferTest, DeletingTheBoundFramebufferRebindsTheFallbackAndTheFallbackRebindsZero)
{
    ContextNameGLES first = m_Layer->CreateFramebuffer();
    ContextNameGLES fallback = m_Layer->CreateFramebuffer();
    m_Layer->BindFramebuffer(kFramebufferDraw, first);
    m_Layer->BindFramebuffer(kFramebufferRead, first);
    m_Tracer.calls.clear();
    // Both targets must move to the fallback before the delete call. GL would otherwise rebind 0
    // by itself when a bound framebuffer goes, and the fallback would not be in place.
    m_Layer->DeleteFramebuffer(first, fallback);
    ASSERT_EQ(m_Tracer.calls.size(), 3u);
    EXPECT_EQ(m_Tracer.calls[0], Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, double(fallback.name)}));
    EXPECT_EQ(m_Tracer.calls[1], Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, double(fallback.name)}));
    // glDeleteFramebuffers takes its names through a pointer, so only the name of the call is
    // compared.
    EXPECT_EQ(m_Tracer.calls[2].name, "glDeleteFramebuffers");
    EXPECT_EQ(MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING), GLint(fallback.name));
    EXPECT_EQ(MesaInteger(GL_READ_FRAMEBUFFER_BINDING), GLint(fallback.name));
    EXPECT_EQ(first.name, kInvalidNameGLES);

    const GLuint fallbackName = fallback.name;
    // A framebuffer cannot stand in for itself: given as its own fallback, it would be rebound
    // just before it is deleted. Both targets go to 0 instead, in GL and in the layer's record.
    m_Layer->DeleteFramebuffer(fallback, fallback);
    EXPECT_EQ(MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(MesaInteger(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(IsFramebuffer(fallbackName), GL_FALSE);
    EXPECT_EQ(m_Layer->GetFramebufferBinding(kFramebufferDraw).name, 0u);

    // Names 0 and the deleted pair are left alone; an unbound framebuffer is
    // deleted without binding anything.
    ContextNameGLES zero = Pair(0);
    ContextNameGLES unbound = m_Layer->CreateFramebuffer();
    m_Tracer.calls.clear();
    m_Layer->DeleteFramebuffer(zero, Pair(0));
    // The first delete left the invalid name in this pair, so deleting it a second time issues no
    // call.
    m_Layer->DeleteFramebuffer(first, Pair(0));
    EXPECT_EQ(m_Tracer.calls, Trace());
    m_Layer->DeleteFramebuffer(unbound, Pair(0));
    ASSERT_EQ(m_Tracer.calls.size(), 1u);
    EXPECT_EQ(m_Tracer.calls[0].name, "glDeleteFramebuffers");
    EXPECT_TRUE(CheckErrorGLES("delete", __FILE__, __LINE__));
}

TEST_F(MesaFramebufferTest, EqualRectanglesBlitNearest)
{
    std::vector<Pixel> pattern;
    // Every pixel differs, from {0, 255, 0} at i = 0 to {240, 135, 75} at i = 15, so a flipped,
    // shifted or partly filled copy cannot compare equal.
    for (int i = 0; i < 16; ++i)
        pattern.push_back(Pixel{uint8_t(i * 16), uint8_t(255 - i * 8), uint8_t(i * 5), 255});
    const TextureTarget source = MakeTarget(4, 4, &pattern);
    const TextureTarget destination = MakeTarget(4, 4);
    Resync();
    // The third framebuffer is the intermediate for blits in two steps. This blit needs one step,
    // so 0 will do, and the trace shows that it is not bound for the blit.
    m_Layer->BlitFramebuffer(Pair(source.framebuffer), kReadBufferColor0, Pair(destination.framebuffer), Pair(0),
                             RectInt(0, 0, 4, 4), RectInt(0, 0, 4, 4), kBlitColor);
    EXPECT_EQ(m_Tracer.calls,
              BlitFrame(source.framebuffer,
                        {Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, double(destination.framebuffer)}),
                         Call("glBlitFramebuffer", {0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST})}));
    EXPECT_TRUE(CheckErrorGLES("blit", __FILE__, __LINE__));
    EXPECT_EQ(ReadBack(destination.framebuffer, 4, 4), pattern);
    DeleteTarget(source);
    DeleteTarget(destination);
    Resync();
}

TEST_F(MesaFramebufferTest, ScaledBlitIsLinear)
{
    const std::vector<Pixel> pattern = {kRed, kBlue};
    const TextureTarget source = MakeTarget(2, 1, &pattern);
    const TextureTarget destination = MakeTarget(4, 1);
    Resync();
    m_Layer->BlitFramebuffer(Pair(source.framebuffer), kReadBufferColor0, Pair(destination.framebuffer), Pair(0),
                             RectInt(0, 0, 2, 1), RectInt(0, 0, 4, 1), kBlitColor);
    EXPECT_EQ(m_Tracer.calls,
              BlitFrame(source.framebuffer,
                        {Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, double(destination.framebuffer)}),
                         Call("glBlitFramebuffer", {0, 0, 2, 1, 0, 0, 4, 1, GL_COLOR_BUFFER_BIT, GL_LINEAR})}));
    const std::vector<Pixel> result = ReadBack(destination.framebuffer, 4, 1);
    // The outer pixels stay pure: the centre of pixel 0 maps to 0.5 * 2 / 4 = 0.25, left of the
    // first texel's centre at 0.5, where sampling clamps to the edge.
    EXPECT_EQ(result[0], kRed);
    EXPECT_EQ(result[3], kBlue);
    // Between the two texels the colours mix: a quarter and three quarters.
    EXPECT_NEAR(result[1][0], 191, 2);
    // The centre of pixel 1 maps to 1.5 * 2 / 4 = 0.75, a quarter of the way from the red centre
    // at 0.5 to the blue one at 1.5. That gives red 0.75 * 255 = 191 and blue 64; pixel 2 mirrors
    // it. The tolerance of 2 allows for the driver's rounding.
    EXPECT_NEAR(result[1][2], 64, 2);
    EXPECT_NEAR(result[2][0], 64, 2);
    EXPECT_NEAR(result[2][2], 191, 2);
    EXPECT_TRUE(CheckErrorGLES("blit", __FILE__, __LINE__));
    DeleteTarget(source);
    DeleteTarget(destination);
    Resync();
}

TEST_F(MesaFramebufferTest, ScaledBlitFromMultisampledSourceRunsInTwoSteps)
{
    // The two-step path is taken only without this capability. With it the layer would issue a
    // single scaled resolve, and the trace below could not match.
    ASSERT_FALSE(GetGraphicsCaps().gles.hasScaledMultisampleBlit);
    const EntryPointsGLES& gl = Mesa();
    GLuint renderbuffer = 0;
    GLuint source = 0;
    gl.GenRenderbuffers(1, &renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 8, 8);
    gl.GenFramebuffers(1, &source);
    gl.BindFramebuffer(GL_FRAMEBUFFER, source);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // GL may allocate more samples than were asked for, so the count is checked rather than
    // assumed.
    EXPECT_EQ(MesaInteger(GL_SAMPLES), 4);
    // Clears obey the scissor box, so two of them paint columns 0 to 3 red and 4 to 7 blue without
    // any shader or draw call.
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, 4, 8);
    gl.ClearColor(1, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Scissor(4, 0, 4, 8);
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
    // The intermediate has the size of the source, because the first step resolves one to one and
    // only the second step scales.
    const TextureTarget intermediate = MakeTarget(8, 8);
    const TextureTarget destination = MakeTarget(16, 16);
    // In one step the driver refuses it.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, destination.framebuffer);
    gl.BlitFramebuffer(0, 0, 8, 8, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // OpenGL ES 3 rejects a multisampled source when the two rectangles differ in size. Reading
    // the error also clears it; left in place, it would surface in the CheckErrorGLES call after
    // the layer's blit.
    EXPECT_EQ(gl.GetError(), GLenum(GL_INVALID_OPERATION));
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    Resync();

    m_Layer->BlitFramebuffer(Pair(source), kReadBufferColor0, Pair(destination.framebuffer),
                             Pair(intermediate.framebuffer), RectInt(0, 0, 8, 8), RectInt(0, 0, 16, 16), kBlitColor);
    // After the resolve the intermediate takes over as the read framebuffer. No second
    // glReadBuffer is needed for it, since a framebuffer object reads colour attachment 0 unless
    // told otherwise.
    EXPECT_EQ(
        m_Tracer.calls,
        BlitFrame(source, {Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, double(intermediate.framebuffer)}),
                           Call("glBlitFramebuffer", {0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST}),
                           Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, double(intermediate.framebuffer)}),
                           Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, double(destination.framebuffer)}),
                           Call("glBlitFramebuffer", {0, 0, 8, 8, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, GL_LINEAR})}));
    EXPECT_TRUE(CheckErrorGLES("two-step blit", __FILE__, __LINE__));
    const std::vector<Pixel> result = ReadBack(destination.framebuffer, 16, 16);
    const auto at = [&result](int x, int y) { return result[size_t(y * 16 + x)]; };
    // The scale is 2, so the red half covers destination columns 0 to 7 and the blue half 8 to 15.
    // These four points lie far enough from the seam to be filtered from one colour only.
    EXPECT_EQ(at(1, 1), kRed);
    EXPECT_EQ(at(5, 12), kRed);
    EXPECT_EQ(at(10, 3), kBlue);
    EXPECT_EQ(at(14, 14), kBlue);
    // The seam is filtered.
    EXPECT_GT(at(7, 8)[0], 100);
    // The centre of column 7 maps to 7.5 / 2 = 3.75, between the red centre at 3.5 and the blue
    // one at 4.5, for about 191 red and 64 blue. Column 8 is the mirror image. The bounds are
    // loose and only prove that both colours are present, with the nearer one stronger.
    EXPECT_GT(at(7, 8)[2], 30);
    EXPECT_GT(at(8, 8)[2], 100);
    EXPECT_GT(at(8, 8)[0], 30);

    DeleteTarget(intermediate);
    DeleteTarget(destination);
    gl.DeleteFramebuffers(1, &source);
    gl.DeleteRenderbuffers(1, &renderbuffer);
    Resync();
}

TEST_F(MesaFramebufferTest, FramebufferBitsOfThePbuffer)
{
    // The test binds no framebuffer object of its own, so the sizes expected are those of the
    // default framebuffer: 8 bits a channel, 24 of depth, 8 of stencil and no multisampling.
    const FramebufferBitsGLES bits = m_Layer->QueryFramebufferBits();
    EXPECT_EQ(bits.red, 8);
    EXPECT_EQ(bits.green, 8);
    EXPECT_EQ(bits.blue, 8);
    EXPECT_EQ(bits.alpha, 8);
    EXPECT_EQ(bits.depth, 24);
    EXPECT_EQ(bits.stencil, 8);
    EXPECT_EQ(bits.samples, 0);
    EXPECT_EQ(bits.sampleBuffers, 0);
    EXPECT_EQ(bits.coverageSamples, 0);
    EXPECT_TRUE(CheckErrorGLES("bits", __FILE__, __LINE__));
}

class FakeFramebufferTest : public FakeGLESTest
{
protected:
    // These pairs carry no context handle, and the traces show that the layer under test binds
    // such names as they are instead of turning them into -1.
    static ContextNameGLES Pair(GLuint name) { return {name, kNoGLContextHandle}; }
    // The fake's version, extensions and exported functions have to be set before this, since the
    // layer is initialised here. The integers that a blit queries, such as GL_SAMPLES, may be set
    // afterwards. The tests pair level 1 with ES 2, level 2 with ES 3 and level 12 with desktop
    // GL.
    void Start(int level)
    {
        InitLayer(level);
        m_Layer->Reset(nullptr);
        m_Fake.calls.clear();
    }
};

TEST_F(FakeFramebufferTest, OneTargetBindsDrawAndReadTogether)
{
    m_Fake.AsES(2, 0);
    Start(1);
    m_Layer->BindFramebuffer(kFramebufferDraw, Pair(5));
    m_Layer->BindFramebuffer(kFramebufferRead, Pair(5));
    // OpenGL ES 2 has the one target GL_FRAMEBUFFER, so the draw bind also sets the read binding,
    // and the read bind that follows finds 5 already there and is dropped.
    EXPECT_EQ(m_Fake.calls, Trace({Call("glBindFramebuffer", {GL_FRAMEBUFFER, 5})}));
    EXPECT_EQ(m_Layer->GetFramebufferBinding(kFramebufferRead), Pair(5));
}

TEST_F(FakeFramebufferTest, NameZeroOverNameZeroIssuesNothingWhateverTheContexts)
{
    Start(2);
    // Name 0 means the default framebuffer in any context, so handles 1234 and 99 do not make it a
    // different binding.
    m_Layer->BindFramebuffer(kFramebufferDraw, {0, 1234});
    m_Layer->BindFramebuffer(kFramebufferRead, {0, 99});
    EXPECT_EQ(m_Fake.calls, Trace());
    // Binding the same pair twice gives one call, which shows that the layer filters repeated
    // names other than 0 as well.
    m_Layer->BindFramebuffer(kFramebufferDraw, {5, kNoGLContextHandle});
    m_Layer->BindFramebuffer(kFramebufferDraw, {5, kNoGLContextHandle});
    EXPECT_EQ(m_Fake.calls, Trace({Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 5})}));
}

TEST_F(FakeFramebufferTest, ReadAttachmentChoosesTheReadBuffer)
{
    struct Case
    {
        const char* label;
        GLuint source;
        int attachment;
        // The read buffer set before the blit; none when left alone.
        std::optional<GLenum> readBuffer;
    };
    // kReadBufferColor0 + n selects GL_COLOR_ATTACHMENTn. For source 0 the index is ignored,
    // whatever it is, because the default framebuffer has no colour attachments to read.
    const Case cases[] = {
        {"attachment 2", 4, kReadBufferColor0 + 2, GL_COLOR_ATTACHMENT2},
        {"none", 4, kReadBufferNone, GL_NONE},
        {"unchanged", 4, kReadBufferUnchanged, std::nullopt},
        {"the default framebuffer reads its back buffer", 0, kReadBufferColor0 + 5, GL_BACK},
    };
    Start(2);
    // The value the layer must put back. None of the cases selects attachment 1 itself, so the
    // restoring call cannot be mistaken for the choosing one.
    m_Fake.integers[GL_READ_BUFFER] = GL_COLOR_ATTACHMENT1;
    for (const Case& c : cases)
    {
        m_Fake.calls.clear();
        m_Layer->BlitFramebuffer(Pair(c.source), c.attachment, Pair(6), Pair(0), RectInt(0, 0, 8, 8),
                                 RectInt(0, 0, 8, 8), kBlitColor);
        Trace reads;
        for (const GLCall& call : m_Fake.calls)
            if (call.name == "glReadBuffer")
                reads.push_back(call);
        // A chosen read buffer gives exactly two calls, the choice and the restoration. When it is
        // left alone there is nothing to restore either, so no call is expected.
        if (c.readBuffer)
            EXPECT_EQ(reads, Trace({Call("glReadBuffer", {double(*c.readBuffer)}),
                                    Call("glReadBuffer", {GL_COLOR_ATTACHMENT1})}))
                << c.label;
        else
            EXPECT_EQ(reads, Trace()) << c.label;
    }
}

TEST_F(FakeFramebufferTest, FilterFollowsScaleSamplesAndMask)
{
    // The filters list has one entry for each expected glBlitFramebuffer call, so its length also
    // states whether the blit runs in one step or two.
    struct Case
    {
        const char* label;
        GLint samples;
        bool scaledResolve;
        RectInt destination;
        BlitKindGLES kind;
        std::vector<double> filters;
    };
    // The source is 8 by 8 at the origin in every case. Only the size counts as scaling: the first
    // case moves the rectangle to (2, 2) and still expects GL_NEAREST. A scaled blit is linear for
    // colour alone; adding depth to the mask turns the whole blit to nearest.
    const Case cases[] = {
        {"equal sizes", 0, false, RectInt(2, 2, 8, 8), kBlitColor, {GL_NEAREST}},
        {"scaled", 0, false, RectInt(0, 0, 16, 8), kBlitColor, {GL_LINEAR}},
        {"multisampled, equal sizes", 4, false, RectInt(0, 0, 8, 8), kBlitColor, {GL_NEAREST}},
        {"multisampled, scaled, scaled resolve",
         4,
         true,
         RectInt(0, 0, 16, 16),
         kBlitColor,
         {GL_SCALED_RESOLVE_FASTEST_EXT}},
        {"multisampled, scaled, two steps", 4, false, RectInt(0, 0, 16, 16), kBlitColor, {GL_NEAREST, GL_LINEAR}},
        // Depth and stencil blit only with GL_NEAREST.
        {"scaled depth", 0, false, RectInt(0, 0, 16, 16), kBlitDepth, {GL_NEAREST}},
        {"scaled colour and depth", 0, false, RectInt(0, 0, 16, 16), kBlitColorDepth, {GL_NEAREST}},
        {"multisampled, scaled stencil in two steps",
         4,
         false,
         RectInt(0, 0, 16, 16),
         kBlitStencil,
         {GL_NEAREST, GL_NEAREST}},
    };
    for (const Case& c : cases)
    {
        m_Fake.extensions = c.scaledResolve ? std::vector<std::string>{"GL_EXT_framebuffer_multisample_blit_scaled"}
                                            : std::vector<std::string>();
        m_Fake.AsES(3, 0);
        // The layer is made anew for each case so that the extension list just set takes effect; a
        // layer kept from the last case would go by the old capabilities.
        RenewLayer();
        Start(2);
        m_Fake.integers[GL_SAMPLES] = c.samples;
        m_Layer->BlitFramebuffer(Pair(4), kReadBufferUnchanged, Pair(6), Pair(8), RectInt(0, 0, 8, 8), c.destination,
                                 c.kind);
        std::vector<double> filters;
        for (const GLCall& call : m_Fake.calls)
            if (call.name == "glBlitFramebuffer")
            {
                // The arguments of glBlitFramebuffer are four source and four destination
                // coordinates, then the mask at index 8 and the filter at index 9.
                filters.push_back(call.args[9]);
                EXPECT_EQ(call.args[8], double(m_Layer->Tables().blitMask[c.kind])) << c.label;
            }
        EXPECT_EQ(filters, c.filters) << c.label;
        // Whatever the number of steps, both targets end where they were before the blit, and the
        // layer's record says so.
        EXPECT_EQ(m_Layer->GetFramebufferBinding(kFramebufferDraw), Pair(0)) << c.label;
        EXPECT_EQ(m_Layer->GetFramebufferBinding(kFramebufferRead), Pair(0)) << c.label;
    }
}

TEST_F(FakeFramebufferTest, ResolveNeedsFramebufferBlits)
{
    m_Fake.AsES(2, 0);
    Start(1);
    // Without framebuffer blits the resolve does nothing at all: even the binds are left out, so
    // the caller's bindings are not disturbed.
    m_Layer->ResolveFramebuffer(Pair(4), kReadBufferUnchanged, Pair(6), 32, 16, kBlitColor);
    EXPECT_EQ(m_Fake.calls, Trace());

    m_Fake.AsES(3, 0);
    RenewLayer();
    Start(2);
    // The width and height serve for both rectangles, so the resolve never scales and uses
    // GL_NEAREST. With the read buffer unchanged, no glReadBuffer appears.
    m_Layer->ResolveFramebuffer(Pair(4), kReadBufferUnchanged, Pair(6), 32, 16, kBlitColor);
    EXPECT_EQ(
        m_Fake.calls,
        Trace({Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 4}), Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, 4}),
               Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 6}),
               Call("glBlitFramebuffer", {0, 0, 32, 16, 0, 0, 32, 16, GL_COLOR_BUFFER_BIT, GL_NEAREST}),
               Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, 0}),
               Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 0})}));
}

TEST_F(FakeFramebufferTest, DrawBuffersAtESAndDesktopLevels)
{
    const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // The trace keeps a pointer argument as a number. Comparing it with this address shows that
    // the layer hands on the caller's array itself and not a copy.
    const double list = double(reinterpret_cast<uintptr_t>(attachments));
    Start(2);
    m_Layer->DrawBuffers(1, attachments);
    m_Layer->DrawBuffers(0, attachments);
    EXPECT_EQ(m_Fake.calls, Trace({Call("glDrawBuffers", {1, list}), Call("glDrawBuffers", {0, list})}));

    m_Fake.AsDesktop(4, 5);
    RenewLayer();
    Start(12);
    m_Layer->DrawBuffers(1, attachments);
    m_Layer->DrawBuffers(2, attachments);
    m_Layer->DrawBuffers(0, nullptr);
    // At the desktop level a count of 0 or 1 goes through glDrawBuffer, with GL_NONE for 0, so the
    // list may be null when the count is 0. At the ES level above, both counts went through
    // glDrawBuffers with the list passed along.
    EXPECT_EQ(m_Fake.calls, Trace({Call("glDrawBuffer", {GL_COLOR_ATTACHMENT0}), Call("glDrawBuffers", {2, list}),
                                   Call("glDrawBuffer", {GL_NONE})}));
}

// Where a later field exists, a case usually sets it the other way round from the deciding one. A
// count of 1 with texture 9 must sort below a count of 2 with texture 1, for example, so comparing
// the texture first would reverse the result and fail.
TEST(FramebufferKeyGLES, OrderedByCountColoursDepthThenLevelSliceAndFace)
{
    typedef std::function<void(FramebufferKeyGLES&)> Edit;
    struct OrderCase
    {
        const char* what;
        Edit lower;
        Edit higher;
    };
    const auto withDepth = [](GLuint renderbuffer, uint32_t texture, GLuint stencil)
    {
        // Captures by value, because the returned function is called after withDepth and its
        // parameters are gone.
        return [=](FramebufferKeyGLES& k)
        {
            k.hasDepth = true;
            k.depthRenderbuffer = renderbuffer;
            k.depthTexture = texture;
            k.stencilRenderbuffer = stencil;
        };
    };
    const OrderCase cases[] = {
        {"the colour count first",
         [](FramebufferKeyGLES& k)
         {
             k.colorCount = 1;
             k.colorTextures[0] = 9;
         },
         [](FramebufferKeyGLES& k)
         {
             k.colorCount = 2;
             k.colorTextures[0] = 1;
         }},
        {"a colour's texture before its renderbuffer",
         [](FramebufferKeyGLES& k)
         {
             k.colorCount = 1;
             k.colorTextures[0] = 1;
             k.colorRenderbuffers[0] = 9;
         },
         [](FramebufferKeyGLES& k)
         {
             k.colorCount = 1;
             k.colorTextures[0] = 2;
             k.colorRenderbuffers[0] = 1;
         }},
        {"colour 0 before colour 1",
         [](FramebufferKeyGLES& k)
         {
             k.colorCount = 2;
             k.colorRenderbuffers[0] = 1;
             k.colorTextures[1] = 9;
         },
         [](FramebufferKeyGLES& k)
         {
             k.colorCount = 2;
             k.colorRenderbuffers[0] = 2;
             k.colorTextures[1] = 1;
         }},
        {"the colours before depth",
         [](FramebufferKeyGLES& k)
         {
             k.colorCount = 1;
             k.colorTextures[0] = 1;
             k.hasDepth = true;
         },
         [](FramebufferKeyGLES& k)
         {
             k.colorCount = 1;
             k.colorTextures[0] = 2;
         }},
        {"no depth before depth", [](FramebufferKeyGLES& k) { k.mipLevel = 3; },
         [](FramebufferKeyGLES& k) { k.hasDepth = true; }},
        {"the depth renderbuffer before the depth texture", withDepth(1, 9, 0), withDepth(2, 1, 0)},
        {"the depth texture before the stencil renderbuffer", withDepth(1, 1, 9), withDepth(1, 2, 1)},
        {"the stencil renderbuffer", withDepth(1, 1, 1), withDepth(1, 1, 2)},
        {"depth before the mip level",
         [&](FramebufferKeyGLES& k)
         {
             // Applies the depth edit first and then raises the mip level to 4, which must not
             // outweigh depth texture 1 against 2.
             withDepth(0, 1, 0)(k);
             k.mipLevel = 4;
         },
         withDepth(0, 2, 0)},
        {"the mip level before the slice",
         [](FramebufferKeyGLES& k)
         {
             k.mipLevel = 1;
             k.depthSlice = 5;
         },
         [](FramebufferKeyGLES& k)
         {
             k.mipLevel = 2;
             // The slice and the face can be -1, and -1 has to sort below 0. A comparison as
             // unsigned numbers would put it last.
             k.depthSlice = -1;
         }},
        {"the slice before the face",
         [](FramebufferKeyGLES& k)
         {
             k.depthSlice = -1;
             k.cubeFace = 5;
         },
         [](FramebufferKeyGLES& k)
         {
             k.depthSlice = 0;
             k.cubeFace = -1;
         }},
        {"the face", [](FramebufferKeyGLES& k) { k.cubeFace = -1; }, [](FramebufferKeyGLES& k) { k.cubeFace = 0; }},
    };
    // Both directions and equality are checked, since an ordered container needs exactly one of
    // less, greater and equal to hold for two keys.
    for (const OrderCase& c : cases)
    {
        FramebufferKeyGLES lower, higher;
        c.lower(lower);
        c.higher(higher);
        EXPECT_TRUE(lower < higher) << c.what;
        EXPECT_FALSE(higher < lower) << c.what;
        EXPECT_FALSE(lower == higher) << c.what;
    }

    // Fields the key does not use do not tell keys apart.
    const OrderCase equal[] = {
        {"a colour beyond the count", [](FramebufferKeyGLES& k) { k.colorTextures[3] = 7; },
         [](FramebufferKeyGLES&) {}},
        {"depth fields without depth", [](FramebufferKeyGLES& k) { k.depthTexture = 7; },
         [](FramebufferKeyGLES& k) { k.depthRenderbuffer = 3; }},
    };
    for (const OrderCase& c : equal)
    {
        FramebufferKeyGLES a, b;
        c.lower(a);
        c.higher(b);
        EXPECT_TRUE(a == b) << c.what;
    }
}

TEST_F(FakeFramebufferTest, OpenGLES2ResolvesAMultisampledSourceThroughTheAppleExtension)
{
    m_Fake.AsES(2, 0);
    // Set before Start, because the multisample capability asserted below is settled when the
    // layer is initialised.
    m_Fake.integers[GL_MAX_SAMPLES] = 4;
    m_Fake.extensions = {"GL_APPLE_framebuffer_multisample"};
    m_Fake.exported = {"glRenderbufferStorageMultisampleAPPLE", "glResolveMultisampleFramebufferAPPLE"};
    RenewLayer();
    Start(1);
    ASSERT_TRUE(GetGraphicsCaps().isOpenGLES2);
    ASSERT_TRUE(GetGraphicsCaps().gles.hasMultisampledRenderbuffers);
    ASSERT_FALSE(GetGraphicsCaps().gles.hasFramebufferBlit);
    // The texture map is global to the process. The test sets it up only if nobody has, and takes
    // down only what it set up, so that it can run alone or beside tests that keep the map alive.
    const bool ownMap = !TextureIdMap::IsInitialized();
    if (ownMap)
        TextureIdMap::Initialize();

    RenderSurfaceGLES source = {};
    source.colorSurface = 1;
    source.samples = 4;
    source.renderbuffer = 5;
    source.format = 8;
    RenderSurfaceGLES destination = {};
    destination.colorSurface = 1;
    destination.samples = 1;
    destination.width = destination.height = 16;
    destination.dim = kTexDim2D;
    destination.format = 8;
    destination.textureID = TextureID(4242);
    // The map is given a plain pointer and the test keeps ownership, so the entry has to be
    // removed before the record is deleted at the end.
    TextureRecordGLES* record = CORVA_NEW(TextureRecordGLES, kMemGfxDevice)();
    record->name = 9;
    TextureIdMap::Set(destination.textureID, record);

    FramebufferStateGLES state;
    InitFramebufferStateGLES(state, nullptr, m_Layer.get(), m_Layer->GetCurrentContext());
    // The source is the colour surface of the setup that is already bound, so the resolve can read
    // straight from framebuffer 3. The state and the layer must agree that 3 is bound, hence the
    // explicit bind below.
    state.boundSetup.color[0] = &source;
    state.boundSetup.depth = nullptr;
    state.boundFramebuffer = Pair(3);
    m_Layer->BindFramebuffer(kFramebufferDraw, Pair(3));
    m_Fake.calls.clear();
    ResolveColorSurfaceGLES(state, destination, source);
    // Asks for the destination's framebuffer only to learn its name. Any call made here would land
    // in the trace after the resolve and break the comparison, so the test also shows that the
    // framebuffer from the resolve is reused.
    const ContextNameGLES target = GetColorOnlyFramebufferGLES(state, &destination);
    ASSERT_NE(0u, target.name);
    Trace resolve;
    bool started = false;
    for (const GLCall& call : m_Fake.calls)
    {
        // Skips the calls that come before the first read bind, such as those that create the
        // destination's framebuffer, and keeps everything from there on.
        started = started || (call.name == "glBindFramebuffer" && call.args[0] == GL_READ_FRAMEBUFFER_APPLE);
        if (started)
            resolve.push_back(call);
    }
    // The Apple resolve takes no arguments: it goes from the read binding to the draw binding.
    // Both must therefore be set before it, and both return to 3 afterwards.
    EXPECT_EQ(resolve,
              Trace({Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER_APPLE, 3}),
                     Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER_APPLE, double(target.name)}),
                     Call("glResolveMultisampleFramebuffer"), Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER_APPLE, 3}),
                     Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER_APPLE, 3})}));
    EXPECT_EQ(0u, std::count_if(m_Fake.calls.begin(), m_Fake.calls.end(),
                                [](const GLCall& call) { return call.name == "glBlitFramebuffer"; }));
    EXPECT_EQ(m_Layer->GetFramebufferBinding(kFramebufferDraw), Pair(3));

    TextureIdMap::Remove(destination.textureID);
    CORVA_DELETE(record, kMemGfxDevice);
    if (ownMap)
        TextureIdMap::Uninitialize();
}

TEST_F(FakeFramebufferTest, VREyeArrayTargetsAttachEveryViewAtOnce)
{
    m_Fake.AsES(3, 0);
    m_Fake.extensions = {"GL_OVR_multiview", "GL_OVR_multiview_multisampled_render_to_texture"};
    // The functions are exported under their OVR names, while the expected calls below carry the
    // names without that suffix.
    m_Fake.exported = {"glFramebufferTextureMultiviewOVR", "glFramebufferTextureMultisampleMultiviewOVR"};
    RenewLayer();
    Start(2);
    ASSERT_TRUE(GetGraphicsCaps().gles.hasMultiview);
    ASSERT_TRUE(GetGraphicsCaps().hasMultiViewMultiSample);
    const bool ownMap = !TextureIdMap::IsInitialized();
    if (ownMap)
        TextureIdMap::Initialize();

    // A slice of -1 stands for the whole array, and 0 or more picks one layer. The attachments are
    // the expected calls in order.
    struct ViewCase
    {
        const char* what;
        uint32_t colorFlags;
        int samples;
        int slice;
        bool depth;
        Trace attachments;
    };
    constexpr GLuint kColor = 7, kDepth = 8;
    const double draw = GL_DRAW_FRAMEBUFFER;
    // The last two arguments of a multiview call are the first view and the number of views, here
    // 0 and the array's depth of 2; the multisampled form has the sample count, 4, before them.
    // Without the eye flag the array is attached whole by glFramebufferTexture, and asking for
    // slice 1 attaches that layer alone even on an eye target.
    const ViewCase cases[] = {
        {"an eye target",
         kSurfaceFlagVREyeTexture,
         1,
         -1,
         false,
         {Call("glFramebufferTextureMultiview", {draw, GL_COLOR_ATTACHMENT0, kColor, 0, 0, 2})}},
        {"a multisampled eye target",
         kSurfaceFlagVREyeTexture,
         4,
         -1,
         false,
         {Call("glFramebufferTextureMultisampleMultiview", {draw, GL_COLOR_ATTACHMENT0, kColor, 0, 4, 0, 2})}},
        {"an eye target's depth and stencil",
         kSurfaceFlagVREyeTexture,
         1,
         -1,
         true,
         {Call("glFramebufferTextureMultiview", {draw, GL_COLOR_ATTACHMENT0, kColor, 0, 0, 2}),
          Call("glFramebufferTextureMultiview", {draw, GL_DEPTH_ATTACHMENT, kDepth, 0, 0, 2}),
          Call("glFramebufferTextureMultiview", {draw, GL_STENCIL_ATTACHMENT, kDepth, 0, 0, 2}),
          Call("glFramebufferTextureMultiview", {draw, GL_DEPTH_STENCIL_ATTACHMENT, kDepth, 0, 0, 2})}},
        {"an array that is no eye target",
         0,
         1,
         -1,
         false,
         {Call("glFramebufferTexture", {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kColor, 0})}},
        {"one slice of an eye target",
         kSurfaceFlagVREyeTexture,
         1,
         1,
         false,
         {Call("glFramebufferTextureLayer", {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kColor, 0, 1})}},
    };
    for (const ViewCase& c : cases)
    {
        RenderSurfaceGLES color = {};
        color.colorSurface = 1;
        color.textureID = TextureID(901);
        color.width = color.height = 16;
        color.depth = 2;
        color.samples = c.samples;
        color.flags = c.colorFlags;
        color.dim = kTexDim2DArray;
        color.format = 8;
        RenderSurfaceGLES depth = color;
        depth.colorSurface = 0;
        depth.textureID = TextureID(902);
        // The depth surface has no eye flag of its own, yet its attachments are expected to be
        // multiview as well. All attachments of a framebuffer must have the same number of views
        // to be complete.
        depth.flags = 0;
        depth.samples = 1;
        depth.format = 85;
        TextureRecordGLES* records[2] = {CORVA_NEW(TextureRecordGLES, kMemGfxDevice)(),
                                         CORVA_NEW(TextureRecordGLES, kMemGfxDevice)()};
        records[0]->name = kColor;
        records[1]->name = kDepth;
        TextureIdMap::Set(color.textureID, records[0]);
        TextureIdMap::Set(depth.textureID, records[1]);
        GfxRenderTargetSetup setup;
        setup.color[0] = &color;
        setup.colorCount = 1;
        setup.depth = c.depth ? &depth : nullptr;
        setup.depthSlice = c.slice;

        // Each case starts from a new state, so that no framebuffer found from an earlier case can
        // hide the attachment calls.
        FramebufferStateGLES state;
        InitFramebufferStateGLES(state, nullptr, m_Layer.get(), m_Layer->GetCurrentContext());
        m_Fake.calls.clear();
        GetOrCreateFramebufferGLES(state, setup);
        Trace attachments;
        // rfind with position 0 tests for a prefix. It keeps every form of glFramebufferTexture
        // and drops binds and other calls.
        for (const GLCall& call : m_Fake.calls)
            if (call.name.rfind("glFramebufferTexture", 0) == 0)
                attachments.push_back(call);
        EXPECT_EQ(c.attachments, attachments) << c.what;

        for (int i = 0; i < 2; ++i)
        {
            TextureIdMap::Remove(i == 0 ? color.textureID : depth.textureID);
            CORVA_DELETE(records[i], kMemGfxDevice);
        }
    }
    if (ownMap)
        TextureIdMap::Uninitialize();
}
} // namespace
} // namespace glestest
