/*
 * Checks which GL calls the API layer makes for draws, compute dispatches, submits and object
 * labels. Tests on the fake driver choose a version and extensions, build the layer through Start,
 * make a few layer calls and compare the whole recorded trace, so an extra or missing call fails
 * as well as a wrong argument. The last test sends a label through a real Mesa context and reads
 * it back.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include <functional>

namespace glestest
{
namespace
{
class DrawTest : public FakeGLESTest
{
protected:
    void Start(int level)
    {
        // The trace is emptied last because creating and resetting the layer may record calls of
        // their own.
        InitLayer(level);
        m_Layer->Reset(nullptr);
        m_Fake.calls.clear();
    }
};

TEST_F(DrawTest, DrawModesInstancesAndBaseVertices)
{
    // One row of the table: the extensions the fake driver reports, the layer calls to make, and
    // the complete trace they must leave.
    struct Case
    {
        const char* label;
        std::vector<std::string> extensions;
        std::function<void(ApiLayerGLES&)> draw;
        Trace expected;
    };
    // The index offset is in bytes and reaches GL unchanged: 6 bytes skip three 16-bit indices. It
    // is a double because the trace keeps arguments as numbers.
    const double offset = 6;
    // The layer takes offset, count, base vertex and instances, while GL wants the count first and
    // the base vertex last. In the instanced base vertex case, 6, 9, 40, 4 becomes 9, the index
    // type, 6, 4, 40.
    const std::vector<Case> cases = {
        {"arrays",
         {},
         [](ApiLayerGLES& a) { a.DrawArrays(kPrimitiveLineStrip, 2, 5, 1); },
         {Call("glDrawArrays", {GL_LINE_STRIP, 2, 5})}},
        {"instanced arrays",
         {},
         [](ApiLayerGLES& a) { a.DrawArrays(kPrimitivePoints, 0, 5, 3); },
         {Call("glDrawArraysInstanced", {GL_POINTS, 0, 5, 3})}},
        {"elements",
         {},
         [](ApiLayerGLES& a) { a.DrawElements(kPrimitiveTriangles, 6, 9, 0, 1); },
         {Call("glDrawElements", {GL_TRIANGLES, 9, GL_UNSIGNED_SHORT, offset})}},
        {"instanced elements",
         {},
         [](ApiLayerGLES& a) { a.DrawElements(kPrimitiveTriangleStrip, 6, 9, 0, 2); },
         {Call("glDrawElementsInstanced", {GL_TRIANGLE_STRIP, 9, GL_UNSIGNED_SHORT, offset, 2})}},
        {"a base vertex without its capability is dropped",
         {},
         [](ApiLayerGLES& a) { a.DrawElements(kPrimitiveTriangles, 6, 9, 40, 1); },
         {Call("glDrawElements", {GL_TRIANGLES, 9, GL_UNSIGNED_SHORT, offset})}},
        {"base vertex",
         {"GL_EXT_draw_elements_base_vertex"},
         [](ApiLayerGLES& a) { a.DrawElements(kPrimitiveTriangles, 6, 9, 40, 1); },
         {Call("glDrawElementsBaseVertex", {GL_TRIANGLES, 9, GL_UNSIGNED_SHORT, offset, 40})}},
        {"instanced base vertex",
         {"GL_EXT_draw_elements_base_vertex"},
         [](ApiLayerGLES& a) { a.DrawElements(kPrimitiveLines, 6, 9, 40, 4); },
         {Call("glDrawElementsInstancedBaseVertex", {GL_LINES, 9, GL_UNSIGNED_SHORT, offset, 4, 40})}},
        {"capture",
         {},
         [](ApiLayerGLES& a) { a.DrawCapture(kPrimitivePoints, 12); },
         {Call("glBeginTransformFeedback", {GL_POINTS}), Call("glDrawArrays", {GL_POINTS, 0, 12}),
          Call("glEndTransformFeedback")}},
        {"indirect arrays",
         {},
         [](ApiLayerGLES& a) { a.DrawArraysIndirect(kPrimitiveTriangles, 5, 16); },
         {Call("glBindBuffer", {GL_DRAW_INDIRECT_BUFFER, 5}), Call("glDrawArraysIndirect", {GL_TRIANGLES, 16})}},
        {"indirect elements on the bound buffer",
         {},
         [](ApiLayerGLES& a)
         {
             // Buffer 5 is still bound after the first draw, so the second one must not bind it
             // again; the trace expects a single glBindBuffer.
             a.DrawArraysIndirect(kPrimitiveTriangles, 5, 0);
             a.DrawElementsIndirect(kPrimitiveLines, 5, 32);
         },
         {Call("glBindBuffer", {GL_DRAW_INDIRECT_BUFFER, 5}), Call("glDrawArraysIndirect", {GL_TRIANGLES, 0}),
          Call("glDrawElementsIndirect", {GL_LINES, GL_UNSIGNED_SHORT, 32})}},
        {"compute", {}, [](ApiLayerGLES& a) { a.DispatchCompute(4, 2, 1); }, {Call("glDispatchCompute", {4, 2, 1})}},
        {"indirect compute",
         {},
         [](ApiLayerGLES& a) { a.DispatchComputeIndirect(3, 8); },
         {Call("glBindBuffer", {GL_DISPATCH_INDIRECT_BUFFER, 3}), Call("glDispatchComputeIndirect", {8})}},
        {"submit",
         {},
         [](ApiLayerGLES& a)
         {
             // Three submits leave only two calls in the expected trace, so one of these modes
             // must issue nothing.
             a.Submit(0);
             a.Submit(1);
             a.Submit(2);
         },
         {Call("glFlush"), Call("glFinish")}},
    };
    for (const Case& c : cases)
    {
        // The driver's extensions and version are set before the layer is made, since its
        // capabilities come from them. A new layer per case also forgets earlier bindings: two
        // cases use indirect buffer 5, and each expects its own bind.
        m_Fake.extensions = c.extensions;
        m_Fake.AsES(3, 0);
        RenewLayer();
        Start(2);
        c.draw(*m_Layer);
        EXPECT_EQ(m_Fake.calls, c.expected) << c.label;
    }
}

// With a tessellated program bound, the topology passed to a draw is replaced by GL_PATCHES.
// Transform feedback still begins with GL_TRIANGLES, because it records the primitives that come
// out of tessellation, not the patches that go in.
TEST_F(DrawTest, TessellatedProgramsDrawPatches)
{
    Start(2);
    m_Layer->UseProgram(3, true);
    // Binding the program records calls too, and they aren't part of what is compared.
    m_Fake.calls.clear();
    m_Layer->DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    m_Layer->DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    m_Layer->DrawCapture(kPrimitiveTriangles, 3);
    EXPECT_EQ(m_Fake.calls, Trace({Call("glDrawArrays", {GL_PATCHES, 0, 3}),
                                   Call("glDrawElements", {GL_PATCHES, 3, GL_UNSIGNED_SHORT, 0}),
                                   Call("glBeginTransformFeedback", {GL_TRIANGLES}),
                                   Call("glDrawArrays", {GL_PATCHES, 0, 3}), Call("glEndTransformFeedback")}));
}

TEST_F(DrawTest, InstancesNeedTheInstancingFlag)
{
    // An ES 2 driver without instancing extensions.
    m_Fake.AsES(2, 0);
    Start(1);
    // Confirms the premise first. The four instances asked for below then shrink to one plain draw
    // each, with no error raised.
    ASSERT_EQ(GetGraphicsCaps().shaderCaps & kShaderCapsInstancing, 0u);
    m_Layer->DrawArrays(kPrimitiveTriangles, 0, 3, 4);
    m_Layer->DrawElements(kPrimitiveTriangles, 0, 3, 0, 4);
    EXPECT_EQ(m_Fake.calls, Trace({Call("glDrawArrays", {GL_TRIANGLES, 0, 3}),
                                   Call("glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0})}));
}

TEST_F(DrawTest, LabelsOnlyWithTheDebugLabelExtension)
{
    Start(2);
    // Without the extension the label is dropped and nothing reaches GL.
    m_Layer->ObjectLabel(kLabelTexture, 5, "albedo");
    EXPECT_EQ(m_Fake.calls, Trace());

    m_Fake.extensions = {"GL_EXT_debug_label"};
    // The extension string alone isn't enough; the driver must also export the entry points for
    // the layer to load.
    m_Fake.exported = {"glLabelObjectEXT", "glGetObjectLabelEXT"};
    RenewLayer();
    Start(2);
    // The trace records the address of the text, so the same pointer must be used in the call and
    // in the expectation. The 0 expected before it is the length, which tells GL that the string
    // is null-terminated.
    const char* text = "albedo";
    m_Layer->ObjectLabel(kLabelTexture, 5, text);
    // Name 0 stands for no object, so neither this call nor the query on name 0 below appears in
    // the trace.
    m_Layer->ObjectLabel(kLabelProgram, 0, "not linked yet");
    char out[16];
    GLsizei length = 0;
    m_Layer->GetObjectLabel(kLabelFramebuffer, 6, 16, &length, out);
    // Both outputs start with other values, so the checks show that the layer itself writes a zero
    // length and an empty string.
    GLsizei none = 5;
    char empty[4] = "abc";
    m_Layer->GetObjectLabel(kLabelRenderbuffer, 0, 4, &none, empty);
    EXPECT_EQ(none, 0);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(m_Fake.calls,
              Trace({Call("glLabelObjectEXT", {GL_TEXTURE, 5, 0, double(reinterpret_cast<uintptr_t>(text))}),
                     Call("glGetObjectLabelEXT", {GL_FRAMEBUFFER, 6, 16, double(reinterpret_cast<uintptr_t>(&length)),
                                                  double(reinterpret_cast<uintptr_t>(out))})}));
}

TEST_F(MesaGLESTest, ObjectLabelsRoundTripOnMesa)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDebugLabel);
    ContextNameGLES framebuffer = m_Layer->CreateFramebuffer();
    // A generated framebuffer name becomes an object only once it is bound, and a label can be
    // attached only to an existing object.
    m_Layer->BindFramebuffer(kFramebufferDraw, framebuffer);
    m_Layer->ObjectLabel(kLabelFramebuffer, framebuffer.name, "shadow map");
    char text[32] = {};
    GLsizei length = 0;
    m_Layer->GetObjectLabel(kLabelFramebuffer, framebuffer.name, sizeof(text), &length, text);
    EXPECT_STREQ(text, "shadow map");
    // The ten characters of the label; the terminating null isn't counted.
    EXPECT_EQ(length, 10);
    m_Layer->DeleteFramebuffer(framebuffer, {0, m_Layer->GetCurrentContext()});
    EXPECT_TRUE(CheckErrorGLES("labels", __FILE__, __LINE__));
}
} // namespace
} // namespace glestest
