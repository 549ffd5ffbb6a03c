// Programs with their built-in matrices, draws, vertex attributes, buffers
// and frames of the OpenGL ES device on Mesa.

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/ProgramTestSupport.h"

#include <string>
#include <vector>

namespace glestest
{
namespace
{
// Drives the OpenGL ES device through built-in matrices, draws, buffer writes and frame handling,
// and checks the outcome in three ways: the GL calls a tracer records, the device's own counters
// and bindings, and pixels or buffer bytes read back from GL. The matrix programs below declare
// the same six matrices in three forms. Tests that count calls clear the trace right before the
// step they measure, so that setup calls do not count. The device caches GL state, so code here
// that binds buffers directly to read them calls InvalidateState afterwards.
const char* const kPlainMatrices = R"(#version 300 es
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_WorldToObject;
uniform highp mat4 corva_MatrixV;
uniform highp mat4 corva_MatrixInvV;
uniform highp mat4 glstate_matrix_projection;
uniform highp mat4 corva_MatrixVP;
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = corva_MatrixVP * corva_ObjectToWorld * corva_WorldToObject * corva_MatrixV * corva_MatrixInvV *
                  glstate_matrix_projection * in_POSITION0;
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vec4(1.0);
}
#endif
)";

// The same six matrices as arrays of four vec4. The shader adds every element into the position
// because a linker may drop uniforms that have no effect, and a dropped one would have no location
// to find.
const char* const kVectorMatrices = R"(#version 300 es
uniform highp vec4 hlslcc_mtx4x4corva_ObjectToWorld[4];
uniform highp vec4 hlslcc_mtx4x4corva_WorldToObject[4];
uniform highp vec4 hlslcc_mtx4x4corva_MatrixV[4];
uniform highp vec4 hlslcc_mtx4x4corva_MatrixInvV[4];
uniform highp vec4 hlslcc_mtx4x4glstate_matrix_projection[4];
uniform highp vec4 hlslcc_mtx4x4corva_MatrixVP[4];
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    highp vec4 sum = in_POSITION0;
    for (int i = 0; i < 4; ++i)
        sum += hlslcc_mtx4x4corva_ObjectToWorld[i] + hlslcc_mtx4x4corva_WorldToObject[i] +
               hlslcc_mtx4x4corva_MatrixV[i] + hlslcc_mtx4x4corva_MatrixInvV[i] +
               hlslcc_mtx4x4glstate_matrix_projection[i] + hlslcc_mtx4x4corva_MatrixVP[i];
    gl_Position = sum;
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vec4(1.0);
}
#endif
)";

// The same matrices as members of one uniform block. std140 fixes the layout: a mat4 takes 64
// bytes, so the members start at 0, 64, 128, 192, 256 and 320 and the block holds 384 bytes. A
// test below compares 64 bytes of the shadow at a member's offset.
const char* const kBlockMatrices = R"(#version 300 es
layout(std140) uniform CorvaPerDraw
{
    highp mat4 corva_ObjectToWorld;
    highp mat4 corva_WorldToObject;
    highp mat4 corva_MatrixV;
    highp mat4 corva_MatrixInvV;
    highp mat4 glstate_matrix_projection;
    highp mat4 corva_MatrixVP;
};
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = corva_MatrixVP * corva_ObjectToWorld * corva_WorldToObject * corva_MatrixV * corva_MatrixInvV *
                  glstate_matrix_projection * in_POSITION0;
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vec4(1.0);
}
#endif
)";

Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    return m;
}

class DeviceProgramTest : public MesaDeviceTest
{
};

TEST_F(DeviceProgramTest, TheSixMatricesAreFoundAsUniformsVectorsAndBlockMembers)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool vectors;
        bool block;
    };
    // What sets the forms apart in a binding: vectors show as non-zero parameter flags, a block as
    // a constant buffer index of 0 or more. The plain form has neither.
    const Case cases[] = {
        {"plain", kPlainMatrices, false, false},
        {"vectors", kVectorMatrices, true, false},
        {"block", kBlockMatrices, false, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        GlslGpuProgramGLES* program = MakeProgram(test.text);
        UseProgram(program);
        for (int i = 0; i < kBuiltinMatrixCountGLES; ++i)
        {
            const BuiltinMatrixBindingGLES& binding = m_Device->GetBuiltinMatrixBinding(i);
            EXPECT_TRUE(binding.present) << i;
            ASSERT_NE(nullptr, binding.parameter);
            EXPECT_EQ(test.vectors, binding.parameter->flags != 0) << i;
            EXPECT_EQ(test.block, binding.constantBuffer >= 0) << i;
        }
    }
    // A program without them leaves every binding absent.
    UseProgram(MakeProgram(ReadContentShader("UnlitColor.glsl")));
    // The view matrix stands for the rest here. The block program had it present a moment ago, so
    // a binding left over from that program would show.
    EXPECT_FALSE(m_Device->GetBuiltinMatrixBinding(kBuiltinMatrixViewGLES).present);
}

TEST_F(DeviceProgramTest, MatricesAreWrittenWhenDirtyOrChanged)
{
    StartFrame();
    UseProgram(MakeProgram(kPlainMatrices));
    m_Tracer.calls.clear();
    // The first draw after a program switch writes all six; the second finds nothing dirty and
    // writes none.
    m_Device->BeforeDrawCall();
    EXPECT_EQ(6u, CountCalls("glUniformMatrix4fv"));
    m_Tracer.calls.clear();
    m_Device->BeforeDrawCall();
    EXPECT_EQ(0u, CountCalls("glUniformMatrix4fv"));

    struct Step
    {
        const char* what;
        std::function<void()> change;
        size_t uploads;
    };
    // The steps run in order, each on the state the one before it left. The counts follow from
    // what is derived: a new view matrix changes itself, its inverse and the view-projection
    // product, hence 3 uploads, while the world matrix does not enter that product, hence 2.
    const Step steps[] = {
        {"world: it and its inverse", [&] { m_Device->SetWorldMatrix(Translation(1)); }, 2},
        {"view: it, its inverse and the product", [&] { m_Device->SetViewMatrix(Translation(2)); }, 3},
        {"projection: it and the product", [&] { m_Device->SetProjectionMatrix(Translation(3)); }, 2},
        {"nothing", [] {}, 0},
    };
    for (const Step& step : steps)
    {
        step.change();
        m_Tracer.calls.clear();
        m_Device->BeforeDrawCall();
        EXPECT_EQ(step.uploads, CountCalls("glUniformMatrix4fv")) << step.what;
    }

    // As four vectors: the vector form.
    UseProgram(MakeProgram(kVectorMatrices));
    // The view and projection changes touch four matrices, yet six uploads are expected: the
    // program is new, so the two world matrices have to reach it as well. Four vectors go up in
    // one call, so the count is 6 and not 24.
    m_Device->SetViewMatrix(Translation(4));
    m_Device->SetProjectionMatrix(Translation(5));
    m_Tracer.calls.clear();
    m_Device->BeforeDrawCall();
    EXPECT_EQ(6u, CountCalls("glUniform4fv"));
    EXPECT_EQ(0u, CountCalls("glUniformMatrix4fv"));
}

// One 4 x 4 value and the end marks, as PrepareValues writes them.
std::vector<uint8_t> OneMatrixValues(int index, const Matrix4x4f& matrix, int blocks)
{
    // The first word carries 1 in its upper half and the value's index in the lower: index 3 gives
    // 0x10003. With the 16 floats after it the record is 17 words, 68 bytes.
    std::vector<uint32_t> words{1u << 16 | uint32_t(index)};
    words.resize(17);
    std::memcpy(words.data() + 1, matrix.GetPtr(), 64);
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    const std::vector<uint8_t> rest = EmptyValues(blocks);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// Two paths write the same uniform: values passed to SetGpuProgramParameters and the built-in
// matrices written before a draw. The device skips a value that GL already holds, so its record of
// what GL holds must also follow the second path. Were it left stale, the third apply would upload
// nothing and the shader would keep the device's product.
TEST_F(DeviceProgramTest, AMatrixValueIsUploadedAgainAfterTheDeviceWroteItsUniform)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool vectors;
    };
    const Case cases[] = {
        {"plain", kPlainMatrices, false},
        {"vectors", kVectorMatrices, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        StartFrame();
        GlslGpuProgramGLES* program = MakeProgram(test.text);
        UseProgram(program);
        const GpuProgramParameters& parameters = *program->GetParameters();
        const GLint location = parameters.m_PerDrawMatrices[kBuiltinMatrixViewProjGLES].bindIndex;
        // The value list is addressed by position, not by GL location, so the entry with the
        // view-projection location is searched for. -1 means it was not found.
        int index = -1;
        for (size_t i = 0; i < parameters.m_Values.size(); ++i)
            if (parameters.m_Values[i].index == location)
                index = int(i);
        ASSERT_GE(index, 0);
        const GLuint name = program->GetProgram();
        // Asks GL itself what the uniform contains. The vector form is read one column at a time
        // from consecutive locations; the matrix form comes back whole, 16 floats, in one query.
        auto held = [&]
        {
            Matrix4x4f out;
            for (int column = 0; column < (test.vectors ? 4 : 1); ++column)
                MesaGetUniformfv(name, location + column, out.GetPtr() + column * 4);
            return std::vector<float>(out.GetPtr(), out.GetPtr() + 16);
        };
        const char* upload = test.vectors ? "glUniform4fv" : "glUniformMatrix4fv";
        const Matrix4x4f ours = Translation(5);
        const std::vector<float> oursValues(ours.GetPtr(), ours.GetPtr() + 16);
        const int blocks = int(parameters.m_ConstantBuffers.size());
        // Returns how many uploads the value caused: 1 when it reached GL, 0 when it was skipped.
        // The trace is cleared after the bytes are built and before the device sees them.
        auto apply = [&](const Matrix4x4f& matrix)
        {
            const std::vector<uint8_t> values = OneMatrixValues(index, matrix, blocks);
            m_Tracer.calls.clear();
            m_Device->SetGpuProgramParameters(values.data());
            return CountCalls(upload);
        };
        EXPECT_EQ(1u, apply(ours));
        EXPECT_EQ(oursValues, held());
        EXPECT_EQ(0u, apply(ours)) << "GL holds it already";
        // The device's own product over the same uniform.
        m_Device->SetViewMatrix(Translation(2));
        m_Device->BeforeDrawCall();
        const std::vector<float> product = held();
        ASSERT_NE(oursValues, product);
        EXPECT_EQ(1u, apply(ours));
        EXPECT_EQ(oursValues, held());
        // And the product as a value: GL held ours, so it goes up.
        Matrix4x4f productMatrix;
        std::memcpy(productMatrix.GetPtr(), product.data(), 64);
        EXPECT_EQ(1u, apply(productMatrix));
        EXPECT_EQ(product, held());
    }
}

TEST_F(DeviceProgramTest, BlockMatricesGoIntoTheBlockShadow)
{
    StartFrame();
    UseProgram(MakeProgram(kBlockMatrices));
    const Matrix4x4f world = Translation(7);
    m_Device->SetWorldMatrix(world);
    m_Device->BeforeDrawCall();
    const BuiltinMatrixBindingGLES& binding = m_Device->GetBuiltinMatrixBinding(kBuiltinObjectToWorld);
    ASSERT_GE(binding.constantBuffer, 0);
    const ConstantBuffersGLES& buffers = m_Device->GetDeviceState().constantBuffers;
    // Inside a block bindIndex is an offset into the shadow, where for a plain uniform it was the
    // GL location.
    EXPECT_EQ(
        0, std::memcmp(buffers.GetShadow(binding.constantBuffer) + binding.parameter->bindIndex, world.GetPtr(), 64));
    EXPECT_FALSE(buffers.IsDirty(binding.constantBuffer)) << "uploaded before the draw";
    EXPECT_NE(-1, buffers.GetBinding(binding.constantBuffer));
}

TEST_F(DeviceProgramTest, SetShadersMainThreadIsRefused)
{
    EntryCapture entries;
    const GpuProgram* programs[kShaderStageCount] = {};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    m_Device->SetShadersMainThread(programs, parameters, nullptr, nullptr);
    ASSERT_EQ(1u, entries.entries.size());
    EXPECT_EQ("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead",
              entries.entries[0].message);
    EXPECT_EQ(kLogModeError, entries.entries[0].mode & kLogModeError);
}

// --- Draws --------------------------------------------------------------------------------------

class DeviceDrawTest : public MesaDeviceTest
{
protected:
    // Prepares a started frame, a vertex-colour program and one vertex and one index buffer. The
    // eight vertices all sit at the origin, which is enough for tests that count calls; tests that
    // look at pixels bring vertices of their own. Eight vertices give two groups of four, so the
    // indices 0 to 3 fit with base vertex 0 as well as 4.
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        StartFrame();
        UseProgram(MakeProgram(ReadContentShader("VertexColor.glsl")));
        m_Vertices.assign(8, ColorVertex{0, 0, 0, 255, 255, 255, 255});
        m_VB = MakeBuffer(kGfxBufferTargetVertex, 0, m_Vertices.data(), m_Vertices.size() * sizeof(ColorVertex));
        const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
        m_IB = MakeBuffer(kGfxBufferTargetIndex, 0, indices.data(), indices.size() * 2);
        m_Declaration = m_Device->GetVertexDeclaration(ColorVertexLayout());
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            m_Device->DeleteBuffer(m_VB);
            m_Device->DeleteBuffer(m_IB);
        }
        MesaDeviceTest::TearDown();
    }
    // vertexCount 4 matches the indices 0 to 3, counted from the base vertex. Range(4) uses
    // vertices 4 to 7, the last that fit in m_VB, and Range(6) would need 6 to 9.
    DrawBuffersRange Range(uint32_t baseVertex, uint32_t indexCount = 6)
    {
        DrawBuffersRange range;
        range.indexCount = indexCount;
        range.baseVertex = baseVertex;
        range.vertexCount = 4;
        return range;
    }
    void DrawIndexed(const std::vector<DrawBuffersRange>& ranges, uint32_t channels = kPositionColorChannels)
    {
        GfxVertexStream stream{m_VB, sizeof(ColorVertex)};
        m_Device->DrawBuffers(m_IB, &stream, 1, ranges.data(), int(ranges.size()), m_Declaration, channels);
    }

    std::vector<ColorVertex> m_Vertices;
    GfxBuffer* m_VB = nullptr;
    GfxBuffer* m_IB = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};

TEST_F(DeviceDrawTest, AttributesAreSetOncePerDrawOrPerBaseVertexRun)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDrawBaseVertex) << "Mesa has base-vertex draws";
    m_Tracer.calls.clear();
    // The first two ranges share base vertex 0 and the third starts at 4. With base-vertex draws
    // one attribute setup serves all three: two pointers, for position and colour, and a single
    // base-vertex call for the third range. The counters see three draws in one batch.
    DrawIndexed({Range(0), Range(0), Range(4)});
    EXPECT_EQ(2u, CountCalls("glVertexAttribPointer"));
    EXPECT_EQ(1u, CountCalls("glDrawElementsBaseVertex"));
    EXPECT_EQ(3, m_Device->GetFrameStats().GetDrawCounters().drawCalls);
    EXPECT_EQ(1, m_Device->GetFrameStats().GetDrawCounters().batches);

    // Without base-vertex draws the base has to go into the attribute pointers, which are set
    // again when it changes. The cached state is invalidated first, or the pointers already set
    // for base 0 might not be issued again and would be missing from the trace.
    GetGraphicsCaps().gles.hasDrawBaseVertex = false;
    m_Device->InvalidateState();
    m_Tracer.calls.clear();
    DrawIndexed({Range(0), Range(0), Range(4)});
    // Positions and colours at base 0, again at base 4.
    const std::vector<GLCall> pointers = CallsNamed("glVertexAttribPointer");
    ASSERT_EQ(4u, pointers.size());
    EXPECT_EQ(0, pointers[0].args[5]);
    // Argument 5 is the pointer, here a byte offset into the bound buffer: base vertex 4 times 16
    // bytes is 64.
    EXPECT_EQ(4.0 * sizeof(ColorVertex), pointers[2].args[5]);
    EXPECT_EQ(0u, CountCalls("glDrawElementsBaseVertex"));
    EXPECT_EQ(3u, CountCalls("glDrawElements"));
}

TEST_F(DeviceDrawTest, UnboundAttributesAreDisabledButNeverTheFirst)
{
    // Colour on attribute 1, then a draw of positions only.
    DrawIndexed({Range(0)});
    m_Tracer.calls.clear();
    // Channel mask 0x1 leaves position alone, so the colour attribute switched on by the draw
    // before must be switched off.
    DrawIndexed({Range(0)}, 0x1);
    // The layer's cache lets only the attribute that was on reach GL.
    std::set<int> disabled;
    for (const GLCall& call : CallsNamed("glDisableVertexAttribArray"))
        disabled.insert(int(call.args[0]));
    EXPECT_EQ(std::set<int>{1}, disabled);
    GLint enabled = -1;
    Mesa().GetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(0, enabled);
}

TEST_F(DeviceDrawTest, TooManyAttributesAreReportedAndLeftUnbound)
{
    GetGraphicsCaps().gles.maxVertexAttributes = 1;
    LogCapture console;
    m_Tracer.calls.clear();
    DrawIndexed({Range(0)});
    EXPECT_NE(std::string::npos,
              console.Text().find("OpenGL warning: Trying to bind too many vertex attributes (got 1 max is 1).\n"));
    EXPECT_EQ(1u, CountCalls("glVertexAttribPointer"));
}

TEST_F(DeviceDrawTest, MissingChannelsTakeTheDefaultStream)
{
    // Colour lives in a stream the draw does not supply: white stands in.
    ChannelInfoArray channels;
    channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    channels[kShaderChannelColor] = ChannelInfo{1, 0, kChannelFormatColor, 4};
    // Corners from -1 to 1, which with the indices 0, 1, 2, 0, 2, 3 make two triangles over the
    // whole frame; the pixel at (32, 32) is therefore inside. Three floats a vertex give the
    // stride of 12.
    const float positions[] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
    GfxBuffer* vb = MakeBuffer(kGfxBufferTargetVertex, 0, positions, sizeof(positions));
    GfxVertexStream stream{vb, 12};
    DrawBuffersRange range = Range(0);
    m_Device->DrawBuffers(m_IB, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(channels),
                          kPositionColorChannels);
    EXPECT_EQ((Pixel{255, 255, 255, 255}), At(ReadFrame(), 32, 32));
    // Without a vertex count there is no stand-in: the colour is left unbound.
    range.vertexCount = 0;
    // Clearing the cached state makes the device issue the position pointer again, so exactly one
    // call is expected: position's, and none for colour.
    m_Device->InvalidateState();
    m_Tracer.calls.clear();
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(channels),
                          kPositionColorChannels);
    EXPECT_EQ(1u, CountCalls("glVertexAttribPointer"));
    m_Device->DeleteBuffer(vb);
}

TEST_F(DeviceDrawTest, PrimitivesAreCountedByTopologyAndInstances)
{
    struct Case
    {
        GfxPrimitiveType topology;
        uint32_t instances;
        int primitives;
    };
    // All cases draw six vertices: 2 triangles, 4 in a strip, 3 lines, 5 in a line strip, 6
    // points. Quads are counted as 2, as triangles are. An instance count of 0 or 1 counts once; 3
    // instances of 2 triangles make 6.
    const Case cases[] = {
        {kPrimitiveTriangles, 0, 2}, {kPrimitiveTriangleStrip, 0, 4}, {kPrimitiveQuads, 0, 2},
        {kPrimitiveLines, 0, 3},     {kPrimitiveLineStrip, 0, 5},     {kPrimitivePoints, 0, 6},
        {kPrimitiveTriangles, 1, 2}, {kPrimitiveTriangles, 3, 6},
    };
    GfxVertexStream stream{m_VB, sizeof(ColorVertex)};
    for (const Case& test : cases)
    {
        m_Device->ResetFrameStats();
        DrawBuffersRange range;
        range.topology = test.topology;
        range.vertexCount = 6;
        range.instanceCount = test.instances;
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, kPositionColorChannels);
        const GfxDrawCounters& counters = m_Device->GetFrameStats().GetDrawCounters();
        EXPECT_EQ(test.primitives, counters.primitives) << test.topology << " x" << test.instances;
        EXPECT_EQ(6 * int(std::max(test.instances, 1u)), counters.vertices) << test.topology;
        EXPECT_EQ(1, counters.drawCalls);
    }
}

// ES sizes points from the shader without being asked and has no
// GL_PROGRAM_POINT_SIZE; a desktop core context needs it around point draws.
TEST_F(DeviceDrawTest, PointSizeIsEnabledOnlyAroundPointDrawsOfDesktopContexts)
{
    GfxVertexStream stream{m_VB, sizeof(ColorVertex)};
    DrawBuffersRange ranges[2];
    // Points first and triangles second in one DrawBuffers call, so that a state left on after the
    // points would show before the second glDrawArrays.
    ranges[0].topology = kPrimitivePoints;
    ranges[0].vertexCount = 4;
    ranges[1].topology = kPrimitiveTriangles;
    ranges[1].vertexCount = 3;
    // Reduces the trace to draws and to enables or disables of this one capability, in call order,
    // so unrelated state changes do not disturb the comparison.
    const auto order = [&]
    {
        std::vector<std::string> names;
        for (const GLCall& call : m_Tracer.calls)
            if (call.name == "glDrawArrays" ||
                ((call.name == "glEnable" || call.name == "glDisable") && call.args[0] == GL_PROGRAM_POINT_SIZE))
                names.push_back(call.name);
        return names;
    };
    ASSERT_FALSE(GetGraphicsCaps().gles.isDesktop) << "Mesa gives an ES context";
    // GL keeps an error until it is asked for, so an earlier one has to be ruled out before the
    // check after the draws means anything.
    ASSERT_EQ(GLenum(GL_NO_ERROR), Mesa().GetError());
    m_Tracer.calls.clear();
    m_Device->DrawBuffers(nullptr, &stream, 1, ranges, 2, m_Declaration, kPositionColorChannels);
    EXPECT_EQ((std::vector<std::string>{"glDrawArrays", "glDrawArrays"}), order());
    EXPECT_EQ(GLenum(GL_NO_ERROR), Mesa().GetError()) << "the draws leave no GL error";

    // The calls a desktop context gets (this ES context refuses the enum).
    GetGraphicsCaps().gles.isDesktop = true;
    m_Tracer.calls.clear();
    m_Device->DrawBuffers(nullptr, &stream, 1, ranges, 2, m_Declaration, kPositionColorChannels);
    GetGraphicsCaps().gles.isDesktop = false;
    EXPECT_EQ((std::vector<std::string>{"glEnable", "glDrawArrays", "glDisable", "glDrawArrays"}), order());
    // The refused enum leaves errors behind. glGetError hands out one at a time, so it is called
    // until nothing is left.
    while (Mesa().GetError() != GL_NO_ERROR)
    {
    }
}

TEST_F(DeviceDrawTest, BuffersRecordTheFrameThatUsesThem)
{
    DrawIndexed({Range(0)});
    const uint32_t frame = GetBufferManagerGLES().GetCurrentFrame();
    EXPECT_EQ(frame, static_cast<BufferGLES*>(m_VB)->GetDataBuffer()->GetUsedFrame());
    EXPECT_EQ(frame, static_cast<BufferGLES*>(m_IB)->GetDataBuffer()->GetUsedFrame());
}

TEST_F(DeviceDrawTest, SubDrawsOutsideTheirBuffersAreSkippedAndReportedOnce)
{
    // Six indices in a buffer of six; eight vertices in a buffer of eight.
    DrawBuffersRange pastIndices = Range(0, 7);
    // Range(6) with indices 0 to 3 would reach vertex 9 of a buffer whose last is 7.
    DrawBuffersRange pastVertices = Range(6);
    DrawBuffersRange offsetPastIndices = Range(0, 6);
    // Six 16-bit indices take the whole 12 bytes, so starting at byte 2 ends at 14.
    offsetPastIndices.firstIndexByte = 2;
    EntryCapture entries;
    m_Tracer.calls.clear();
    // One good range sits among three bad ones. It must still be drawn, and the three refusals
    // give a single log entry.
    DrawIndexed({pastIndices, Range(0), pastVertices, offsetPastIndices});
    EXPECT_EQ(1u, CountCalls("glDrawElements") + CountCalls("glDrawElementsBaseVertex"));
    EXPECT_EQ(1, m_Device->GetFrameStats().GetDrawCounters().drawCalls);
    ASSERT_EQ(1u, entries.entries.size());
    EXPECT_NE(std::string::npos, entries.entries[0].message.find("lies outside its buffers"));
}

// A dynamic buffer written past its size holds what was written, and draws
// read all of it: mapped and staged writes alike.
TEST_F(DeviceDrawTest, ADrawReadsAllThatAWritePastTheBuffersSizeHolds)
{
    // The left half red and the right half green, six vertices each.
    const auto half = [](float left, uint8_t r, uint8_t g)
    {
        const float right = left + 1.0f;
        return std::vector<ColorVertex>{{left, -1, 0, r, g, 0, 255}, {left, 1, 0, r, g, 0, 255},
                                        {right, 1, 0, r, g, 0, 255}, {left, -1, 0, r, g, 0, 255},
                                        {right, 1, 0, r, g, 0, 255}, {right, -1, 0, r, g, 0, 255}};
    };
    std::vector<ColorVertex> vertices = half(-1.0f, 255, 0);
    const std::vector<ColorVertex> green = half(0.0f, 0, 255);
    vertices.insert(vertices.end(), green.begin(), green.end());
    // Six vertices of 16 bytes make 96, all that the buffer is created with; the write brings
    // twelve, 192 bytes. The red half fits the original size, so a missing green half means the
    // growth was lost.
    const size_t made = 6 * sizeof(ColorVertex), written = vertices.size() * sizeof(ColorVertex);
    ASSERT_EQ(96u, made);
    const bool canMap = GetGraphicsCaps().gles.hasMapBufferRange;
    // The capability decides which way the write goes, so both are run by switching it. Its real
    // value is kept in canMap and put back after the loop.
    for (bool mapped : {true, false})
    {
        SCOPED_TRACE(mapped ? "mapped" : "staged");
        GetGraphicsCaps().gles.hasMapBufferRange = mapped;
        StartFrame();
        GfxBuffer* buffer = MakeBuffer(kGfxBufferTargetVertex, 1, nullptr, made);
        void* data = m_Device->BeginBufferWrite(buffer, 0, written);
        ASSERT_NE(nullptr, data);
        std::memcpy(data, vertices.data(), written);
        m_Device->EndBufferWrite(buffer, written);
        EXPECT_EQ(written, static_cast<BufferGLES*>(buffer)->GetHeldSize());

        EntryCapture entries;
        GfxVertexStream stream{buffer, sizeof(ColorVertex)};
        DrawBuffersRange range;
        range.vertexCount = 12;
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, kPositionColorChannels);
        EXPECT_TRUE(entries.entries.empty()) << entries.entries[0].message;
        const Image frame = ReadFrame();
        // Column 16 lies in the left half of the frame and 48 in the right, so the green pixel
        // shows that vertices 6 to 11 were read.
        EXPECT_EQ((Pixel{255, 0, 0, 255}), At(frame, 16, 32));
        EXPECT_EQ((Pixel{0, 255, 0, 255}), At(frame, 48, 32));

        // One vertex more than it holds is still refused.
        range.vertexCount = 13;
        // The limit is what the buffer holds, 192 bytes: 13 vertices would need 208.
        m_Tracer.calls.clear();
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, kPositionColorChannels);
        EXPECT_EQ(0u, CountCalls("glDrawArrays"));
        m_Device->DeleteBuffer(buffer);
    }
    GetGraphicsCaps().gles.hasMapBufferRange = canMap;
}

TEST_F(DeviceDrawTest, NoDeclarationDrawsNothing)
{
    GfxVertexStream stream{m_VB, sizeof(ColorVertex)};
    DrawBuffersRange range = Range(0);
    m_Tracer.calls.clear();
    m_Device->DrawBuffers(m_IB, &stream, 1, &range, 1, nullptr, kPositionColorChannels);
    EXPECT_EQ(Trace(), m_Tracer.calls);
}

// --- Buffers ------------------------------------------------------------------------------------

class DeviceBufferTest : public MesaDeviceTest
{
protected:
    // Reads GL's own copy by buffer name. The binding is changed without the device knowing, hence
    // InvalidateState at the end. size must not exceed what the buffer holds, as GL refuses a
    // larger range. A failed map gives zero bytes back, which the comparisons here then reject.
    std::vector<uint8_t> ReadBack(GfxBuffer* buffer, size_t size)
    {
        const GLuint name = static_cast<BufferGLES*>(buffer)->GetDataBuffer()->GetName();
        Mesa().BindBuffer(GL_ARRAY_BUFFER, name);
        const void* mapped = Mesa().MapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT);
        std::vector<uint8_t> bytes(size);
        if (mapped != nullptr)
            std::memcpy(bytes.data(), mapped, size);
        Mesa().UnmapBuffer(GL_ARRAY_BUFFER);
        Mesa().BindBuffer(GL_ARRAY_BUFFER, 0);
        m_Device->InvalidateState();
        return bytes;
    }
};

TEST_F(DeviceBufferTest, MappedWritesUseTheModesAccessFlags)
{
    struct Case
    {
        uint32_t usage;
        double access;
    };
    // In GL's bits 0x3A is write, invalidate buffer, explicit flush and unsynchronized; 0x32 is
    // the same without the invalidation. With explicit flush, written bytes must be announced
    // through glFlushMappedBufferRange, which is why one such call is expected below.
    const Case cases[] = {{1, 0x3A}, {2, 0x32}};
    for (const Case& test : cases)
    {
        GfxBuffer* buffer = MakeBuffer(kGfxBufferTargetVertex, test.usage, nullptr, 64);
        m_Tracer.calls.clear();
        // A size of 0 stands for the whole buffer: 64 bytes are written through the pointer.
        uint8_t* data = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 0, 0));
        ASSERT_NE(nullptr, data) << test.usage;
        std::memset(data, 0x5A, 64);
        m_Device->EndBufferWrite(buffer, 64);
        const std::vector<GLCall> maps = CallsNamed("glMapBufferRange");
        ASSERT_EQ(1u, maps.size());
        EXPECT_EQ(test.access, maps[0].args[3]) << test.usage;
        EXPECT_EQ(1u, CountCalls("glFlushMappedBufferRange"));
        EXPECT_EQ(std::vector<uint8_t>(64, 0x5A), ReadBack(buffer, 64));
        m_Device->DeleteBuffer(buffer);
    }
    // Usage 0 cannot be written this way, so there is no pointer and no EndBufferWrite.
    GfxBuffer* immutable = MakeBuffer(kGfxBufferTargetVertex, 0, nullptr, 64);
    EXPECT_EQ(nullptr, m_Device->BeginBufferWrite(immutable, 0, 0));
    m_Device->DeleteBuffer(immutable);
}

TEST_F(DeviceBufferTest, ABufferInUseIsSwappedBeforeItIsWritten)
{
    GfxBuffer* buffer = MakeBuffer(kGfxBufferTargetVertex, 1, nullptr, 64);
    DataBufferGLES* first = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
    const GLuint firstName = first->GetName();
    // Marks the storage as used by a draw without making one. Writing into it now could change
    // data that GL may still read, so the write is expected to go to other storage under a new GL
    // name, while the GfxBuffer pointer the caller holds stays the same.
    first->RecordRender();
    ASSERT_TRUE(first->IsInUse());
    void* data = m_Device->BeginBufferWrite(buffer, 0, 64);
    ASSERT_NE(nullptr, data);
    m_Device->EndBufferWrite(buffer, 64);
    EXPECT_NE(firstName, static_cast<BufferGLES*>(buffer)->GetDataBuffer()->GetName());
    m_Device->DeleteBuffer(buffer);
}

TEST_F(DeviceBufferTest, StagedWritesHoldEveryByteFromTheOffset)
{
    GetGraphicsCaps().gles.hasMapBufferRange = false;
    GfxBuffer* buffer = MakeBuffer(kGfxBufferTargetVertex, 1, nullptr, 32);
    // As many bytes as the buffer holds, from offset 16: the block and the
    // buffer grow to 48.
    uint8_t* data = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 16, 32));
    ASSERT_NE(nullptr, data);
    // The values 1 to 32 are all different and none is 0, so a shifted or missing byte shows.
    // Bytes 0 to 15 were never written and are not checked.
    for (int i = 0; i < 32; ++i)
        data[i] = uint8_t(i + 1);
    m_Tracer.calls.clear();
    m_Device->EndBufferWrite(buffer, 32);
    EXPECT_EQ(0u, CountCalls("glMapBufferRange"));
    const std::vector<uint8_t> bytes = ReadBack(buffer, 48);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(uint8_t(i + 1), bytes[size_t(16 + i)]) << i;
    m_Device->DeleteBuffer(buffer);
}

TEST_F(DeviceBufferTest, CreationAndUpdatesAddToTheMemoryCounters)
{
    // A copy, where after is a reference to the live counters; a reference here would move along
    // with them.
    const GfxResourceCounters before = m_Device->GetFrameStats().GetResourceCounters();
    const std::vector<uint8_t> data(40, 1);
    GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, 0, data.data(), 40);
    GfxBuffer* indices = MakeBuffer(kGfxBufferTargetIndex, 0, data.data(), 40);
    GfxBuffer* empty = MakeBuffer(kGfxBufferTargetVertex, 0, nullptr, 40);
    // Fills a buffer created without data. Its 40 bytes are counted once: two vertex buffers of 40
    // make 80, with the index buffer counted separately.
    m_Device->UpdateBuffer(empty, data.data(), 0);
    const GfxResourceCounters& after = m_Device->GetFrameStats().GetResourceCounters();
    EXPECT_EQ(before.vertexBufferCount + 2, after.vertexBufferCount);
    EXPECT_EQ(before.vertexBufferBytes + 80, after.vertexBufferBytes);
    EXPECT_EQ(before.indexBufferCount + 1, after.indexBufferCount);
    EXPECT_EQ(before.indexBufferBytes + 40, after.indexBufferBytes);
    EXPECT_EQ(data, ReadBack(empty, 40));
    for (GfxBuffer* buffer : {vertices, indices, empty})
        m_Device->DeleteBuffer(buffer);
}

// --- Frames -------------------------------------------------------------------------------------

const GfxDeviceStats* s_Presented = nullptr;
// The shell callbacks are lambdas without captures, so what they record and what the tests ask of
// them is kept outside the fixture. SetUp puts the counter and the switches back for each test.
int s_Presents = 0;
bool s_Recovers = true;
bool s_Recreate = false;
// Owns the new context beyond the callback that makes it, until TearDown.
std::shared_ptr<uikit::GLContext> s_Recreated;

class DeviceFrameTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        s_Presented = nullptr;
        s_Presents = 0;
        s_Recovers = true;
        s_Recreate = false;
        ShellContextFunctions shell;
        shell.presentContext = [](const GfxDeviceStats& stats)
        {
            s_Presented = &stats;
            ++s_Presents;
        };
        // Two results: the return value says whether recovery succeeded, recreated whether the
        // context is a new one whose GL objects have to be made again. recreated is written just
        // when s_Recreate asks for a new context, and is set to false when creating it or making
        // it current fails.
        shell.recoverContext = [](bool& recreated)
        {
            if (!s_Recovers)
                return false;
            if (s_Recreate)
            {
                s_Recreated = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
                recreated = s_Recreated && uikit::GLContext::SetCurrent(s_Recreated);
            }
            return true;
        };
        SetShellContextFunctions(&shell);
    }
    void TearDown() override
    {
        // The base teardown runs first, so the recreated context still exists while it does its
        // work.
        MesaDeviceTest::TearDown();
        s_Recreated.reset();
    }
};

TEST_F(DeviceFrameTest, FramesDiscardTheBackBufferAndAdvanceThePool)
{
    m_Device->BeginFrame();
    FramebufferStateGLES& framebuffer = m_Device->CurrentFramebuffer();
    EXPECT_EQ(kLoadActionDontCare, framebuffer.defaultColor.loadAction);
    EXPECT_EQ(kLoadActionDontCare, framebuffer.defaultDepth.loadAction);
    EXPECT_TRUE(m_Device->IsInsideFrame());
    const uint32_t frame = GetBufferManagerGLES().GetCurrentFrame();
    m_Tracer.calls.clear();
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
    EXPECT_EQ(frame + 1, GetBufferManagerGLES().GetCurrentFrame());
    const std::vector<GLCall> invalidations = CallsNamed("glInvalidateFramebuffer");
    ASSERT_EQ(1u, invalidations.size());
    EXPECT_EQ(GL_FRAMEBUFFER, invalidations[0].args[0]);
    // Argument 1 is the number of attachments, so two are discarded in one call.
    EXPECT_EQ(2, invalidations[0].args[1]);
    m_Device->PresentFrame();
    EXPECT_EQ(1, s_Presents);
    EXPECT_EQ(&m_Device->GetFrameStats(), s_Presented);
}

TEST_F(DeviceFrameTest, ALostContextSkipsFramesUntilItIsRecovered)
{
    s_Recovers = false;
    EXPECT_FALSE(m_Device->HandleInvalidState());
    EXPECT_FALSE(m_Device->IsValidState());
    // With the context lost, BeginFrame opens no frame and PresentFrame does not reach the shell.
    m_Device->BeginFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
    m_Device->PresentFrame();
    EXPECT_EQ(0, s_Presents);
    s_Recovers = true;
    EXPECT_TRUE(m_Device->HandleInvalidState());
    EXPECT_TRUE(m_Device->IsValidState());
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
}

TEST_F(DeviceFrameTest, ARecreatedContextReloadsAndDrawsAgain)
{
    StartFrame();
    m_Device->ImmediateBegin(kPrimitiveTriangles, kPositionColorChannels);
    m_Device->ImmediateVertex(0, 0, 0);
    m_Device->ImmediateEnd();
    // These programs were made in the context that is about to go, so they are let go here and a
    // new one is made after the recovery.
    m_Programs.clear();
    s_Recreate = true;
    ASSERT_TRUE(m_Device->HandleInvalidState());
    ASSERT_TRUE(s_Recreated);
    // The conditional gives null when the device has a dynamic vertex buffer, so the check passes
    // exactly when there is one.
    EXPECT_EQ(nullptr, m_Device->GetDynamicVBO() == nullptr ? m_Device : nullptr);
    RegisterHeadlessSurface();
    StartFrame(ColorRGBAf(0, 0, 1, 1));
    UseProgram(MakeProgram(ReadContentShader("VertexColor.glsl")));
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    m_Device->ImmediateBegin(kPrimitiveTriangles, kPositionColorChannels);
    m_Device->ImmediateColor(0, 1, 0, 1);
    // One triangle that covers the whole square from -1 to 1, its long side passing through (1,
    // 1). The centre turning green over the blue clear shows that program, buffers and state work
    // in the new context.
    m_Device->ImmediateVertex(-1, -1, 0);
    m_Device->ImmediateVertex(-1, 3, 0);
    m_Device->ImmediateVertex(3, -1, 0);
    m_Device->ImmediateEnd();
    EXPECT_EQ((Pixel{0, 255, 0, 255}), At(ReadFrame(), 32, 32));
    m_Programs.clear();
    // The device stops while the recreated context is current, as its GL objects live there. The
    // fixture's own context is made current again for the teardown that follows.
    StopDevice();
    ASSERT_TRUE(uikit::GLContext::SetCurrent(m_Context));
}
// The uniform buffers let go of the lost context's GL buffers when the
// resources are reloaded: each is made again in the new context at its next
// upload, with the values its shadow holds.
TEST_F(DeviceFrameTest, ARecreatedContextGivesTheUniformBuffersBuffersOfItsOwn)
{
    StartFrame();
    ConstantBuffersGLES& buffers = m_Device->GetDeviceState().constantBuffers;
    const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const int index = buffers.AddBuffer(7, sizeof(values), values);
    buffers.SetBinding(7, 2, sizeof(values));
    buffers.UpdateBuffers();
    ASSERT_NE(nullptr, buffers.GetDataBuffer(index));

    s_Recreate = true;
    ASSERT_TRUE(m_Device->HandleInvalidState());
    ASSERT_TRUE(s_Recreated);
    // Given back (an address compare would not do: the allocator may hand
    // the same one out again).
    EXPECT_EQ(nullptr, buffers.GetDataBuffer(index)) << "the lost context's buffer is kept";
    RegisterHeadlessSurface();
    StartFrame();
    // The entry survives with its shadow and binding; the GL buffer is the part that was given up,
    // and UpdateBuffers makes it anew.
    ASSERT_EQ(1, buffers.GetCount());
    buffers.UpdateBuffers();
    const DataBufferGLES* after = buffers.GetDataBuffer(index);
    ASSERT_NE(nullptr, after);
    // What the binding point holds in the new context is the shadow's values.
    GLint bound = 0;
    Mesa().GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &bound);
    EXPECT_EQ(GLint(after->GetName()), bound);
    float read[4] = {};
    // Binding to the general target leaves indexed point 2 as it is, so the buffer found there can
    // be mapped. If mapping fails, read keeps its zeros and the comparison fails.
    Mesa().BindBuffer(GL_UNIFORM_BUFFER, GLuint(bound));
    if (const void* mapped = Mesa().MapBufferRange(GL_UNIFORM_BUFFER, 0, sizeof(read), GL_MAP_READ_BIT))
    {
        std::memcpy(read, mapped, sizeof(read));
        Mesa().UnmapBuffer(GL_UNIFORM_BUFFER);
    }
    Mesa().BindBuffer(GL_UNIFORM_BUFFER, 0);
    m_Device->InvalidateState();
    EXPECT_EQ(0, std::memcmp(values, read, sizeof(values)));
    EXPECT_EQ(GLenum(GL_NO_ERROR), Mesa().GetError());
    buffers.Clear();
    m_Programs.clear();
    StopDevice();
    ASSERT_TRUE(uikit::GLContext::SetCurrent(m_Context));
}

TEST_F(DeviceFrameTest, ThreadOwnershipGoesThroughTheShellAndLabelsNameTheGLObjects)
{
    static int s_Acquired = 0;
    static int s_Released = 0;
    // Statics because the lambdas capture nothing, and set to 0 here because they would keep their
    // counts if the test ran again in the same process.
    s_Acquired = s_Released = 0;
    ShellContextFunctions shell;
    shell.acquireContext = [] { ++s_Acquired; };
    shell.releaseContext = [] { ++s_Released; };
    SetShellContextFunctions(&shell);
    m_Tracer.calls.clear();
    m_Device->AcquireThreadOwnership();
    m_Device->ReleaseThreadOwnership();
    EXPECT_EQ(1, s_Acquired);
    EXPECT_EQ(1, s_Released);
    EXPECT_EQ(1u, CountCalls("glFlush"));
    m_Tracer.calls.clear();
    m_Device->Flush();
    m_Device->FinishRendering();
    EXPECT_EQ(Trace({Call("glFlush"), Call("glFinish")}), m_Tracer.calls);

    // The skip comes after the ownership checks, which have run by then on any driver.
    if (!GetGraphicsCaps().gles.hasDebugLabel)
        GTEST_SKIP() << "no debug labels on this driver";
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->SetTextureParams(texture, GfxSamplerSettings());
    const float vertices[4] = {};
    GfxBuffer* buffer = MakeBuffer(kGfxBufferTargetVertex, 0, vertices, sizeof(vertices));
    m_Tracer.calls.clear();
    m_Device->SetTextureName(texture, "Sky");
    m_Device->SetBufferName(buffer, "Mesh");
    // No texture was made under this ID, so it must produce no GL call; the two expected calls
    // belong to the texture and the buffer.
    m_Device->SetTextureName(TextureID(0xBAD), "Nothing");
    EXPECT_EQ(2u, m_Tracer.calls.size());
    m_Device->DeleteBuffer(buffer);
    m_Device->DeleteTexture(texture);
}

} // namespace
} // namespace glestest
