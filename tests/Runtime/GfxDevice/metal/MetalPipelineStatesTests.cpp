/*
 * Tests the path from a pipeline key to drawn pixels: how pipelines are cached, refused and erased
 * with their programs, and how direct, procedural, indirect and immediate draws behave. The first
 * fixture compiles programs and builds keys. The second derives from it and adds a target of 8 x 8
 * texels, a shader pair with one colour uniform, and helpers for vertices and read-back. Draw
 * tests bind a target, choose a colour, draw, and read single texels, whose row 0 is the top. Many
 * also compare draw counters and captured log lines, so refused draws are seen to leave no trace
 * in the counts.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalPipelines.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace metaltest;

// Passes the position on as clip coordinates and hands its x and y to the fragment stage as a
// vec2.
const std::string kPipelineVertex = "#pragma metal entry vert vertex\n"
                                    "#pragma metal input in_POSITION0 0\n"
                                    "in highp vec4 in_POSITION0;\n"
                                    "out highp vec2 vs_UV;\n"
                                    "void vert() { vs_UV = in_POSITION0.xy; gl_Position = in_POSITION0; }\n";
// Reads vs_UV with the vec2 type that kPipelineVertex writes, so this pair links.
const std::string kPipelineFragment = "#pragma metal entry frag fragment\n"
                                      "in highp vec2 vs_UV;\n"
                                      "layout(location = 0) out mediump vec4 out_Color;\n"
                                      "void frag() { out_Color = vec4(vs_UV, 0.0, 1.0); }\n";
// Its input does not match the vertex program's output: no link.
const std::string kMismatchedFragment = "#pragma metal entry frag fragment\n"
                                        "in highp vec4 vs_UV;\n"
                                        "layout(location = 0) out mediump vec4 out_Color;\n"
                                        "void frag() { out_Color = vs_UV; }\n";

// Base of the draw tests as well. Programs made through Program belong to the fixture, which
// destroys them in TearDown.
class MetalPipelineStatesTest : public MetalDeviceTest
{
protected:
    // Destroys what is left in m_Made while the device still exists. A test that destroys a
    // program itself has to take it out of m_Made first, or it would be destroyed twice.
    void TearDown() override
    {
        for (GpuProgram* program : m_Made)
            if (m_Gfx != nullptr)
                m_Gfx->DestroyGpuProgram(program);
        MetalDeviceTest::TearDown();
    }

    // Builds the data CreateGpuProgram expects: the source's offset in four bytes, low byte first,
    // the entry name with its zero, then the source. Both "vert" and "frag" have four letters, so
    // the offset is 4 + 4 + 1 = 9. The name given here is the one that pipeline labels and error
    // lines show.
    GpuProgramMetal* Program(int32_t type, const std::string& source, const char* name)
    {
        const std::string entry = type == kMetalVertexProgramType ? "vert" : "frag";
        const uint32_t offset = uint32_t(4 + entry.size() + 1);
        dynamic_array<uint8_t> code(kMemTempAlloc);
        for (int i = 0; i < 4; ++i)
            code.push_back(uint8_t(offset >> (8 * i)));
        for (size_t i = 0; i <= entry.size(); ++i)
            code.push_back(uint8_t(entry.c_str()[i]));
        for (char c : source)
            code.push_back(uint8_t(c));
        GpuProgramCreationRecord record;
        record.name = name;
        record.slotTable[0] = 0;
        // The creation function finds its device through the global, so the global points at the
        // fixture's device only for this call.
        GfxDevice* previous = GetUncheckedRealGfxDevice();
        SetRealGfxDevice(m_Gfx);
        GpuProgram* program = CreateGpuProgram(type, code, record);
        SetRealGfxDevice(previous);
        m_Made.push_back(program);
        return static_cast<GpuProgramMetal*>(program);
    }

    // A key of the two programs into an RGBA8 target, position only.
    MetalPipelineKey Key(const GpuProgramMetal* vertex, const GpuProgramMetal* fragment, uint8_t stride = 16,
                         uint32_t firstBuffer = 1)
    {
        // The packed word below contains the render pass's format index, so a target has to be
        // bound before a key is made. It is created on the first call and reused after that.
        if (m_Target == nullptr)
        {
            m_Target = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
            Bind({Surface(true, m_Target)}, nullptr);
        }
        ChannelInfoArray positions;
        positions[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        // Starting from zeros makes the fields not set here equal in every key, so two calls with
        // the same arguments lead to one cached pipeline.
        MetalPipelineKey key = MakeZeroedKey<MetalPipelineKey>();
        key.vertexDeclaration = static_cast<const VertexDeclarationMetal*>(m_Gfx->GetVertexDeclaration(positions));
        key.vertexProgram = vertex;
        key.fragmentProgram = fragment;
        key.streamStrides[0] = stride;
        // firstBuffer is the buffer index of the first vertex stream, the F of the comments below.
        // The mask names the position as the one channel the shader needs.
        key.packed = PackMetalPipelineWord(false, firstBuffer, 1u << kShaderChannelVertex,
                                           uint32_t(m_Gfx->GetRenderPassFormatIndexForDrawMetal()));
        return key;
    }

    metal::StrongRef<metal::MTLTexture> m_Target;
    std::vector<GpuProgram*> m_Made;
};

// The same key has to return the same object, and a key that differs only in stride another one,
// because Metal fixes the stride in the vertex descriptor of the pipeline.
TEST_F(MetalPipelineStatesTest, EachKeyHasItsPipelineAndAStrideAloneMakesAnother)
{
    GpuProgramMetal* vertex = Program(kMetalVertexProgramType, kPipelineVertex, "Test/Vertex");
    GpuProgramMetal* fragment = Program(kMetalFragmentProgramType, kPipelineFragment, "Test/Fragment");
    ASSERT_TRUE(vertex->IsSupported() && fragment->IsSupported()) << m_Log->Text();

    metal::MTLRenderPipelineState* first = m_Gfx->CreateRenderPipelineMetal(Key(vertex, fragment, 16));
    ASSERT_NE(nullptr, first) << m_Log->Text();
    EXPECT_EQ(first, m_Gfx->CreateRenderPipelineMetal(Key(vertex, fragment, 16)));
    metal::MTLRenderPipelineState* wider = m_Gfx->CreateRenderPipelineMetal(Key(vertex, fragment, 32));
    ASSERT_NE(nullptr, wider);
    EXPECT_NE(first, wider);
    // Three requests but two different keys: the repeated one adds no entry.
    EXPECT_EQ(2u, m_Gfx->GetRenderPipelineCountMetal());

    // What the state fixes: the target's format, the label, the functions
    // and the position stream at F + 0 with the key's stride.
    const metal::MTLRenderPipelineDescriptor& fixed = wider->Descriptor();
    ASSERT_NE(nullptr, fixed.colorAttachments()->Existing(0));
    EXPECT_EQ(metal::MTLPixelFormatRGBA8Unorm, fixed.colorAttachments()->Existing(0)->pixelFormat());
    EXPECT_STREQ("Test/Fragment", wider->label()->UTF8String());
    EXPECT_EQ(vertex->GetFunction(), fixed.vertexFunction());
    EXPECT_EQ(fragment->GetFunction(), fixed.fragmentFunction());
    ASSERT_NE(nullptr, fixed.vertexDescriptor());
    // Layout 1 and not 0, because Key's default for the first stream's buffer index is 1.
    ASSERT_NE(nullptr, fixed.vertexDescriptor()->layouts()->Existing(1));
    EXPECT_EQ(32u, fixed.vertexDescriptor()->layouts()->Existing(1)->stride());
    GLint linked = 0;
    glGetProgramiv(wider->Program(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(GL_TRUE, linked);
    EXPECT_EQ(0, glGetAttribLocation(wider->Program(), "in_POSITION0"));

    // Without a program nothing is made or cached.
    EXPECT_EQ(nullptr, m_Gfx->CreateRenderPipelineMetal(Key(vertex, nullptr)));
    // Still two, so the request without a fragment program left nothing behind in the cache.
    EXPECT_EQ(2u, m_Gfx->GetRenderPipelineCountMetal());
}

TEST_F(MetalPipelineStatesTest, AFailedPipelineIsCachedAsNilAndPrintedOnce)
{
    GpuProgramMetal* vertex = Program(kMetalVertexProgramType, kPipelineVertex, "Test/Vertex");
    GpuProgramMetal* fragment = Program(kMetalFragmentProgramType, kPipelineFragment, "Test/Fragment");
    GpuProgramMetal* mismatched = Program(kMetalFragmentProgramType, kMismatchedFragment, "Test/Mismatched");
    // The mismatched program compiles by itself. It fails only when linked with the vertex
    // program, so the error belongs to the pipeline and not to the program.
    ASSERT_TRUE(mismatched->IsSupported()) << m_Log->Text();
    struct Case
    {
        MetalPipelineKey key;
        const char* printed;
    };
    const Case cases[] = {
        {Key(vertex, mismatched), "Metal: Error creating pipeline state (Test/Vertex): Link failed\n"},
        // The program's buffers at 0-26 leave F + 4 = 30 for the default
        // stream; one more would put it past Metal's 31 indices.
        {Key(vertex, fragment, 16, 27), "Metal: Error creating pipeline state (Test/Vertex): the program's 27"},
    };
    for (const Case& c : cases)
    {
        // Each key is asked for twice. The first request adds a null entry and prints one line;
        // the second has to find that entry, so the count grows by one and the line stays single.
        const size_t before = m_Gfx->GetRenderPipelineCountMetal();
        EXPECT_EQ(nullptr, m_Gfx->CreateRenderPipelineMetal(c.key));
        EXPECT_EQ(nullptr, m_Gfx->CreateRenderPipelineMetal(c.key));
        EXPECT_EQ(before + 1, m_Gfx->GetRenderPipelineCountMetal());
        EXPECT_EQ(1u, m_Log->Count(c.printed)) << m_Log->Text();
    }
    // The last first-buffer index that fits: 26 + 4 = 30 is the highest of the indices 0 to 30,
    // where 27 would need 31.
    EXPECT_NE(nullptr, m_Gfx->CreateRenderPipelineMetal(Key(vertex, fragment, 16, 26))) << m_Log->Text();
}

TEST_F(MetalPipelineStatesTest, DestroyingAProgramErasesItsPipelines)
{
    GpuProgramMetal* vertex = Program(kMetalVertexProgramType, kPipelineVertex, "Test/Vertex");
    GpuProgramMetal* first = Program(kMetalFragmentProgramType, kPipelineFragment, "Test/First");
    GpuProgramMetal* second = Program(kMetalFragmentProgramType, kPipelineFragment, "Test/Second");
    // Three pipelines from one vertex program: one with the first fragment program, two with the
    // second at strides 16 and 32.
    ASSERT_NE(nullptr, m_Gfx->CreateRenderPipelineMetal(Key(vertex, first)));
    ASSERT_NE(nullptr, m_Gfx->CreateRenderPipelineMetal(Key(vertex, second)));
    ASSERT_NE(nullptr, m_Gfx->CreateRenderPipelineMetal(Key(vertex, second, 32)));
    EXPECT_EQ(3u, m_Gfx->GetRenderPipelineCountMetal());

    // Taken off the list before it is destroyed by hand, so that TearDown does not destroy it
    // again.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), second));
    m_Gfx->DestroyGpuProgram(second);
    // Both strides of the second program are gone, 3 - 2 = 1, and the pipeline of the first
    // program stays.
    EXPECT_EQ(1u, m_Gfx->GetRenderPipelineCountMetal());
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), vertex));
    m_Gfx->DestroyGpuProgram(vertex);
    // The last pipeline goes with its vertex program although its fragment program still exists:
    // losing either program is enough.
    EXPECT_EQ(0u, m_Gfx->GetRenderPipelineCountMetal());
}
} // namespace

namespace
{
using namespace metaltest;

// Plain functions of topology and count, so the test needs neither fixture nor device.
TEST(MetalDrawTables, TopologiesAndTheirPrimitiveCounts)
{
    struct Case
    {
        int topology;
        uint32_t count;
        metal::MTLPrimitiveType type;
        uint32_t primitives;
    };
    // Left-over vertices are dropped: 7 make 2 triangles and 5 make 2 lines. Strips give count - 2
    // triangles or count - 1 lines, and counts too small for that give 0 where an unsigned
    // subtraction would wrap. A quad counts as two triangles, so 12 vertices give 3 * 2 = 6. An
    // unknown topology such as 17 maps to triangles but has no primitives.
    const Case cases[] = {
        {kPrimitiveTriangles, 7, metal::MTLPrimitiveTypeTriangle, 2},
        {kPrimitiveTriangleStrip, 6, metal::MTLPrimitiveTypeTriangleStrip, 4},
        {kPrimitiveTriangleStrip, 1, metal::MTLPrimitiveTypeTriangleStrip, 0},
        {kPrimitiveQuads, 12, metal::MTLPrimitiveTypeTriangle, 6},
        {kPrimitiveLines, 5, metal::MTLPrimitiveTypeLine, 2},
        {kPrimitiveLineStrip, 5, metal::MTLPrimitiveTypeLineStrip, 4},
        {kPrimitiveLineStrip, 0, metal::MTLPrimitiveTypeLineStrip, 0},
        {kPrimitivePoints, 5, metal::MTLPrimitiveTypePoint, 5},
        {17, 9, metal::MTLPrimitiveTypeTriangle, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, MetalPrimitiveType(c.topology)) << c.topology;
        EXPECT_EQ(c.primitives, MetalPrimitiveCount(c.topology, c.count)) << c.topology << " " << c.count;
    }
}

// Takes a position of two floats and sets the depth to 0.5 itself. The colour is input 1, which
// SetUp enters in the program's slots.
const std::string kDrawVertex = "#pragma metal entry vert vertex\n"
                                "#pragma metal input in_POSITION0 0\n"
                                "#pragma metal input in_COLOR0 1\n"
                                "in highp vec2 in_POSITION0;\n"
                                "in mediump vec4 in_COLOR0;\n"
                                "out mediump vec4 vs_COLOR0;\n"
                                "void vert() { vs_COLOR0 = in_COLOR0; gl_Position = vec4(in_POSITION0, 0.5, 1.0); }\n";
// Multiplies the uniform by the vertex colour, so with a white vertex colour the target shows
// exactly what UseColor was given.
const std::string kDrawFragment = "#pragma metal entry frag fragment\n"
                                  "#pragma metal buffer Globals 0 16 _Color=0\n"
                                  "layout(std140) uniform Globals { mediump vec4 _Color; };\n"
                                  "in mediump vec4 vs_COLOR0;\n"
                                  "layout(location = 0) out mediump vec4 out_Color;\n"
                                  "void frag() { out_Color = _Color * vs_COLOR0; }\n";

// Adds a bound target, the coloured shader pair and helpers to the pipeline fixture. Tests may
// replace m_Vertex, and have to do so before UseColor, which hands the current programs to the
// device.
class MetalDeviceDrawTest : public MetalPipelineStatesTest
{
protected:
    void SetUp() override
    {
        MetalPipelineStatesTest::SetUp();
        if (m_Gfx == nullptr)
            return;
        m_Vertex = Program(kMetalVertexProgramType, kDrawVertex, "Draw/Vertex");
        m_Vertex->m_Slots[kShaderChannelColor] = 1;
        m_Fragment = Program(kMetalFragmentProgramType, kDrawFragment, "Draw/Fragment");
        ASSERT_TRUE(m_Vertex->IsSupported() && m_Fragment->IsSupported()) << m_Log->Text();
        // Describes the fragment stage's Globals block: one vector of four floats at byte 0, 16
        // bytes in all. Finish closes the list before values are prepared from it.
        Params::ConstantBuffer globals;
        globals.nameID = 1;
        globals.bindIndex = 0;
        globals.size = 16;
        m_Parameters.m_ConstantBuffers.push_back(globals);
        m_Parameters.AddVectorParam("_Color", 0, 1, 0, 4, 0);
        m_Parameters.Finish();
        m_Target = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
        Bind({Surface(true, m_Target)}, nullptr);
        ChannelInfoArray layout;
        // Only the position is declared. Draws that also ask for the colour channel therefore
        // depend on the device supplying it.
        layout[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 2};
        m_Declaration = m_Gfx->GetVertexDeclaration(layout);
    }
    void TearDown() override
    {
        // Buffers are deleted first, while the base has not yet taken the device down. If SetUp
        // ended without a device the list is empty and m_Gfx is not touched.
        for (GfxBuffer* buffer : m_Buffers)
            m_Gfx->DeleteBuffer(buffer);
        MetalPipelineStatesTest::TearDown();
    }
    typedef GpuProgramParameters Params;

    // Puts the colour into a property sheet, lets the parameters write their values from it into
    // m_Values, and sets both programs with those values. The sheet may be local, because only
    // PrepareValues reads it. A later call rewrites the same array, so each draw has to follow its
    // own UseColor.
    void UseColor(float r, float g, float b, float a)
    {
        FastPropertyName name;
        name.Init("_Color");
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetVector(name, Vector4f(r, g, b, a));
        m_Values.clear();
        m_Parameters.PrepareValues(ShaderPropertySheetLookup(sheet), m_Values, 0, nullptr);
        const GpuProgram* programs[kShaderStageCount] = {};
        const Params* parameters[kShaderStageCount] = {};
        const uint8_t* values[kShaderStageCount] = {};
        programs[kShaderStageVertex] = m_Vertex;
        programs[kShaderStageFragment] = m_Fragment;
        // Only the fragment stage has parameters here, as the vertex sources used with it declare
        // no buffer.
        parameters[kShaderStageFragment] = &m_Parameters;
        values[kShaderStageFragment] = m_Values.data();
        m_Gfx->SetShaders(programs, parameters, values);
    }

    // Uploads the floats as they are, 4 bytes each; how many belong to one vertex is decided by
    // the stride of the caller's stream. TearDown deletes the buffer.
    GfxBuffer* Vertices(const std::vector<float>& positions)
    {
        GfxBufferDescription desc;
        desc.size = positions.size() * 4;
        desc.target = 1;
        GfxBuffer* buffer = m_Gfx->CreateVertexBuffer(desc, positions.data(), 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // Finishes the recorded work before reading, since the texel would otherwise be looked at too
    // early. In the 8 x 8 target At(1, 6) lies in the lower-left half and At(6, 1) in the
    // upper-right one.
    Rgba At(int x, int y)
    {
        Finish();
        return Pixel(m_Target, x, y);
    }

    GpuProgramMetal* m_Vertex = nullptr;
    GpuProgramMetal* m_Fragment = nullptr;
    Params m_Parameters;
    // SetShaders is handed a pointer into this array, so it has to outlive the draw and is a
    // member, not a local of UseColor.
    dynamic_array<uint8_t> m_Values{kMemTempAlloc};
    VertexDeclaration* m_Declaration = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(MetalDeviceDrawTest, RangesDrawFromTheirBaseVertexAndAMissingChannelReadsOnes)
{
    // Two triangles: the lower-left half at base vertex 0, the upper-right
    // one at base vertex 3.
    GfxVertexStream stream;
    // Six vertices of two floats, so the stride is 8 and base vertex 3 starts at byte 24.
    stream.buffer = Vertices({-1, -1, 1, -1, -1, 1, 1, 1, -1, 1, 1, -1});
    stream.stride = 8;
    DrawBuffersRange ranges[2];
    ranges[0].vertexCount = 3;
    ranges[1].baseVertex = 3;
    ranges[1].vertexCount = 3;
    ranges[1].instanceCount = 2;
    UseColor(0, 1, 0, 1);
    // A copy, because the counters go on changing; the later look is by reference.
    const GfxDrawCounters before = m_Gfx->GetFrameStats().GetDrawCounters();
    m_Gfx->DrawBuffers(nullptr, &stream, 1, ranges, 1, m_Declaration,
                       (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    // The colour channel is not in the mesh: (1, 1, 1, 1) times green.
    EXPECT_EQ(kGreen, At(1, 6)) << m_Log->Text();
    // Only the first of the two ranges was passed, so the upper-right half has to be untouched.
    EXPECT_EQ(kClear, At(6, 1));

    // At has finished the previous work, so the target is bound again before drawing goes on.
    Bind({Surface(true, m_Target)}, nullptr);
    UseColor(1, 0, 0, 1);
    m_Gfx->DrawBuffers(nullptr, &stream, 1, ranges, 2, m_Declaration,
                       (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    EXPECT_EQ(kRed, At(1, 6));
    EXPECT_EQ(kRed, At(6, 1));
    const GfxDrawCounters& after = m_Gfx->GetFrameStats().GetDrawCounters();
    // One range and then two make 3 draw calls, while the batches count the DrawBuffers calls, 2.
    EXPECT_EQ(before.drawCalls + 3, after.drawCalls);
    EXPECT_EQ(before.batches + 2, after.batches);
    // One triangle, then one and two instances of one.
    EXPECT_EQ(before.primitives + 4, after.primitives);
    // Instances count their vertices too: 3, then 3, then 3 * 2, together 12.
    EXPECT_EQ(before.vertices + 12, after.vertices);
}

TEST_F(MetalDeviceDrawTest, ADrawWithoutAPipelineIsSkippedAndNotCounted)
{
    // This fragment program reads vs_UV, which the draw vertex program does not write, so the pair
    // cannot link and no pipeline exists.
    GpuProgramMetal* mismatched = Program(kMetalFragmentProgramType, kMismatchedFragment, "Draw/Mismatched");
    GfxVertexStream stream;
    stream.buffer = Vertices({-1, -1, 1, -1, -1, 1});
    stream.stride = 8;
    DrawBuffersRange range;
    range.vertexCount = 3;
    const GpuProgram* programs[kShaderStageCount] = {};
    const Params* parameters[kShaderStageCount] = {};
    const uint8_t* values[kShaderStageCount] = {};
    programs[kShaderStageVertex] = m_Vertex;
    programs[kShaderStageFragment] = mismatched;
    m_Gfx->SetShaders(programs, parameters, values);
    const GfxDrawCounters before = m_Gfx->GetFrameStats().GetDrawCounters();
    m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, 1u << kShaderChannelVertex);
    // Drawing without streams makes a second key for the same programs. It is drawn twice to show
    // that the failed pipeline is remembered and its message not printed again.
    m_Gfx->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    m_Gfx->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const GfxDrawCounters& after = m_Gfx->GetFrameStats().GetDrawCounters();
    // A skipped draw leaves both the call and the batch count where they were.
    EXPECT_EQ(before.drawCalls, after.drawCalls);
    EXPECT_EQ(before.batches, after.batches);
    EXPECT_EQ(kClear, At(1, 6));
    // Once for each of the two keys, however often they are drawn.
    EXPECT_EQ(2u, m_Log->Count("Metal: Error creating pipeline state (Draw/Vertex): Link failed"));
}
} // namespace

namespace
{
TEST_F(MetalDeviceDrawTest, ARangeOutsideItsBuffersIsSkippedReportedAndNotCounted)
{
    GfxVertexStream stream;
    stream.buffer = Vertices({-1, -1, 1, -1, -1, 1});
    stream.stride = 8;
    GfxBufferDescription desc;
    desc.size = 6;
    desc.target = 2;
    const uint16_t indices[3] = {0, 1, 2};
    GfxBuffer* indexBuffer = m_Gfx->CreateVertexBuffer(desc, indices, 0);
    m_Buffers.push_back(indexBuffer);
    struct Case
    {
        bool indexed;
        DrawBuffersRange range;
    };
    // Names the four numbers the cases vary and leaves the other fields of the range at their
    // defaults.
    auto range = [](uint32_t firstIndexByte, uint32_t indexCount, uint32_t baseVertex, uint32_t vertexCount)
    {
        DrawBuffersRange r;
        r.firstIndexByte = firstIndexByte;
        r.indexCount = indexCount;
        r.baseVertex = baseVertex;
        r.vertexCount = vertexCount;
        return r;
    };
    // The limits come from the slices' real sizes, because the storage may be larger than the 24
    // and 6 bytes asked for.
    const uint64_t indexStorage = static_cast<BufferMetal*>(indexBuffer)->GetSlice().size;
    const uint64_t vertexStorage = static_cast<BufferMetal*>(stream.buffer)->GetSlice().size;
    // Each case goes just past one limit. With 24 bytes of vertices and 6 of indices they are: 4
    // vertices of 3, base vertex 3, a base vertex whose sum with 3 wraps to 2 in 32 bits, an index
    // offset of 6, and 4 indices of 3.
    const Case cases[] = {
        {false, range(0, 0, 0, uint32_t(vertexStorage / 8 + 1))},
        {false, range(0, 0, uint32_t(vertexStorage / 8), 1)},
        {false, range(0, 0, 0xFFFFFFFFu, 3)},
        {true, range(uint32_t(indexStorage), 1, 0, 3)},
        {true, range(0, uint32_t(indexStorage / 2 + 1), 0, 3)},
    };
    UseColor(1, 0, 0, 1);
    // Taken before the refused draws, whose calls and primitives must not appear in the
    // difference.
    const GfxDrawCounters before = m_Gfx->GetFrameStats().GetDrawCounters();
    for (const Case& c : cases)
        m_Gfx->DrawBuffers(c.indexed ? indexBuffer : nullptr, &stream, 1, &c.range, 1, m_Declaration,
                           (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    const GfxDrawCounters& after = m_Gfx->GetFrameStats().GetDrawCounters();
    EXPECT_EQ(before.drawCalls, after.drawCalls);
    EXPECT_EQ(before.primitives, after.primitives);
    EXPECT_GE(1u, m_Log->Count("Metal: a sub-mesh draw lies outside its buffers"));
    EXPECT_EQ(kClear, At(1, 6));

    // The same buffers inside their bounds draw.
    Bind({Surface(true, m_Target)}, nullptr);
    UseColor(1, 0, 0, 1);
    // The three indices over the three vertices, exactly filling what was uploaded, to show that
    // the check does not refuse the last valid element.
    const DrawBuffersRange inside = range(0, 3, 0, 3);
    m_Gfx->DrawBuffers(indexBuffer, &stream, 1, &inside, 1, m_Declaration,
                       (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    EXPECT_EQ(kRed, At(1, 6));
}
} // namespace

namespace
{
// Positions from the vertex index alone: a program without vertex inputs.
const std::string kProceduralVertex = "#pragma metal entry vert vertex\n"
                                      "out mediump vec4 vs_COLOR0;\n"
                                      "void vert() {\n"
                                      "    vec2 p = vec2(gl_VertexID == 1 ? 1.0 : -1.0, gl_VertexID == 2 ? 1.0 : -1.0);\n"
                                      "    vs_COLOR0 = vec4(1.0);\n"
                                      "    gl_Position = vec4(p, 0.5, 1.0);\n"
                                      "}\n";

TEST_F(MetalDeviceDrawTest, ProceduralDrawsTakeTheirIndicesFromTheFirstIndex)
{
    // Replaced before UseColor is called, because that is where the program reaches the device. No
    // stream is bound for it.
    m_Vertex = Program(kMetalVertexProgramType, kProceduralVertex, "Draw/Procedural");
    ASSERT_TRUE(m_Vertex->IsSupported()) << m_Log->Text();
    GfxBufferDescription desc;
    desc.size = 10;
    desc.target = 2;
    // Indices 2 to 4 make the lower-left triangle.
    const uint16_t indices[5] = {9, 9, 0, 1, 2};
    // The first two indices are 9, which the shader turns into the corner (-1, -1). A draw that
    // ignored its first index would take 9, 9, 0 and show no triangle.
    GfxBuffer* indexBuffer = m_Gfx->CreateVertexBuffer(desc, indices, 0);
    m_Buffers.push_back(indexBuffer);
    UseColor(0, 0, 1, 1);
    const GfxDrawCounters before = m_Gfx->GetFrameStats().GetDrawCounters();
    // Three indices from index 2. The fourth argument is 0 here, and the draw still counts as one
    // call with one primitive.
    m_Gfx->DrawProceduralIndexed(kPrimitiveTriangles, indexBuffer, 3, 0, 2);
    const uint64_t storage = static_cast<BufferMetal*>(indexBuffer)->GetSlice().size;
    // The first index leaves two in the storage while three are asked for. With 10 bytes that is
    // index 3, and 3 + 3 is more than 5.
    m_Gfx->DrawProceduralIndexed(kPrimitiveTriangles, indexBuffer, 3, 1, uint32_t(storage / 2 - 2));
    EXPECT_EQ(1u, m_Log->Count("lie outside the index buffer")) << m_Log->Text();
    const GfxDrawCounters& after = m_Gfx->GetFrameStats().GetDrawCounters();
    // Only the first of the two calls counts, as the second is refused before it draws.
    EXPECT_EQ(before.drawCalls + 1, after.drawCalls);
    EXPECT_EQ(before.primitives + 1, after.primitives);
    EXPECT_EQ(kBlue, At(1, 6));
    // The triangle covers only the lower-left half, so the other corner shows that nothing else
    // was drawn.
    EXPECT_EQ(kClear, At(6, 1));
}
} // namespace

namespace
{
TEST_F(MetalDeviceDrawTest, AlphaBlendingMixesWithWhatTheTargetHolds)
{
    GfxVertexStream stream;
    stream.buffer = Vertices({-1, -1, 1, -1, -1, 1, 1, 1});
    stream.stride = 8;
    GfxBufferDescription desc;
    desc.size = 12;
    desc.target = 2;
    // Two triangles that share the edge between vertices 1 and 2 and together cover the whole
    // target.
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    GfxBuffer* indexBuffer = m_Gfx->CreateVertexBuffer(desc, quad, 0);
    m_Buffers.push_back(indexBuffer);
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);

    // An opaque red first, with no blend state set yet, so that the blended draw has known
    // contents to mix with.
    UseColor(1, 0, 0, 1);
    m_Gfx->DrawBuffers(indexBuffer, &stream, 1, &range, 1, m_Declaration, channels);
    GfxBlendStateDesc alpha;
    // Colour and alpha have factors of their own. Green at alpha 0.5 over red gives 0.5 for both
    // red and green. Alpha is 0.5 * 1 + 1 * 0.5 = 1; with the colour's source factor it would be
    // 0.25 + 0.5 = 0.75 and read 191, not 255.
    alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
    alpha.renderTargets[0].srcBlendAlpha = kBlendOne;
    alpha.renderTargets[0].dstBlendAlpha = kBlendOneMinusSrcAlpha;
    m_Gfx->SetBlendState(m_Gfx->CreateBlendState(alpha));
    UseColor(0, 1, 0, 0.5f);
    m_Gfx->DrawBuffers(indexBuffer, &stream, 1, &range, 1, m_Declaration, channels);
    const Rgba mixed = At(4, 4);
    // Half of 255 lies between 127 and 128, so the rounding is left open by a tolerance of 2.
    EXPECT_NEAR(128, mixed[0], 2);
    EXPECT_NEAR(128, mixed[1], 2);
    EXPECT_EQ(0, mixed[2]);
    EXPECT_EQ(255, mixed[3]);
}
} // namespace

namespace
{
TEST_F(MetalDeviceDrawTest, BackFaceCullingDropsOneWindingOnly)
{
    // The lower-left triangle one way round, the upper-right one the other.
    GfxVertexStream stream;
    // In clip space with y up, the first triangle runs counter-clockwise and the second clockwise.
    stream.buffer = Vertices({-1, -1, 1, -1, -1, 1, 1, 1, 1, -1, -1, 1});
    stream.stride = 8;
    DrawBuffersRange ranges[2];
    ranges[0].vertexCount = 3;
    ranges[1].baseVertex = 3;
    ranges[1].vertexCount = 3;
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    struct Case
    {
        int cull;
        bool lowerLeft;
        bool upperRight;
    };
    // kCullBack drops the counter-clockwise triangle and kCullFront the clockwise one, so
    // clockwise counts as the front here. With culling off both have to appear, which shows that
    // the geometry itself is visible.
    const Case cases[] = {{kCullOff, true, true}, {kCullBack, false, true}, {kCullFront, true, false}};
    for (const Case& c : cases)
    {
        // Each case starts from a newly bound and cleared target, or a triangle of the case before
        // could pass for one drawn now.
        Bind({Surface(true, m_Target)}, nullptr);
        m_Gfx->Clear(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        GfxRasterStateDesc raster;
        raster.cullMode = c.cull;
        m_Gfx->SetRasterState(m_Gfx->CreateRasterState(raster));
        UseColor(1, 0, 0, 1);
        // Both ranges go through one call and so under the same raster state; only the winding
        // tells them apart.
        m_Gfx->DrawBuffers(nullptr, &stream, 1, ranges, 2, m_Declaration, channels);
        EXPECT_EQ(c.lowerLeft ? kRed : kClear, At(1, 6)) << c.cull;
        EXPECT_EQ(c.upperRight ? kRed : kClear, At(6, 1)) << c.cull;
    }
}
} // namespace

namespace
{
// Passes z through with w = 1, so the vertex's z is the depth that gets compared. The vertex
// colour is constant white, so the target shows UseColor's colour.
const std::string kDepthDrawVertex = "#pragma metal entry vert vertex\n"
                                     "#pragma metal input in_POSITION0 0\n"
                                     "in highp vec3 in_POSITION0;\n"
                                     "out mediump vec4 vs_COLOR0;\n"
                                     "void vert() { vs_COLOR0 = vec4(1.0); gl_Position = vec4(in_POSITION0, 1.0); }\n";

TEST_F(MetalDeviceDrawTest, OfTwoDepthTestedQuadsTheNearerWinsUnderReversedDepthInEitherOrder)
{
    // Set before the loop calls UseColor, which hands m_Vertex to the device.
    m_Vertex = Program(kMetalVertexProgramType, kDepthDrawVertex, "Depth/Vertex");
    ASSERT_TRUE(m_Vertex->IsSupported()) << m_Log->Text();
    ChannelInfoArray layout;
    // Three floats a vertex here, so the fixture's two-float declaration does not fit and the
    // streams below use a stride of 12.
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
    VertexDeclaration* declaration = m_Gfx->GetVertexDeclaration(layout);
    GfxBufferDescription desc;
    desc.size = 12;
    desc.target = 2;
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    GfxBuffer* indices = m_Gfx->CreateVertexBuffer(desc, quad, 0);
    m_Buffers.push_back(indices);
    // Reversed depth: the nearer quad has the larger z. The far one covers
    // the whole target, the near one its left half.
    GfxBuffer* nearQuad = Vertices({-1, -1, 0.75f, 0, -1, 0.75f, -1, 1, 0.75f, 0, 1, 0.75f});
    GfxBuffer* farQuad = Vertices({-1, -1, 0.25f, 1, -1, 0.25f, -1, 1, 0.25f, 1, 1, 0.25f});
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    const uint32_t channels = 1u << kShaderChannelVertex;
    metal::StrongRef<metal::MTLTexture> depth = Texture(metal::MTLPixelFormatDepth32Float, 8);
    RenderSurface* depthSurface = Surface(false, depth);
    // The state is given in the engine's terms, less or equal, yet z = 0.75 has to win over 0.25.
    // The device therefore has to turn the comparison round for reversed depth.
    m_Gfx->SetDepthState(m_Gfx->CreateDepthState(GfxDepthStateDesc{1, kFuncLEqual}));
    // Both orders are needed: near first shows that the far quad is rejected, far first that the
    // near quad replaces it. A draw without a depth test would pass one of them.
    for (bool nearFirst : {true, false})
    {
        SCOPED_TRACE(nearFirst ? "near quad first" : "far quad first");
        Bind({Surface(true, m_Target)}, depthSurface);
        // The depth is cleared with 1.0, the engine's far value. Both quads can be seen only if
        // the device turns this round as well, since stored as it is it would be nearer than 0.75.
        m_Gfx->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        for (int i = 0; i < 2; ++i)
        {
            // True when this pass is the near quad's: with nearFirst, i = 0 gives near and i = 1
            // far; without it, i = 0 gives far and i = 1 near.
            const bool drawNear = (i == 0) == nearFirst;
            GfxVertexStream stream;
            stream.buffer = drawNear ? nearQuad : farQuad;
            stream.stride = 12;
            UseColor(drawNear ? 1 : 0, drawNear ? 0 : 1, 0, 1);
            m_Gfx->DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
        }
        // Column 1 lies under both quads and has to be the near one's red. Column 6 is covered by
        // the far quad alone and stays green.
        EXPECT_EQ(kRed, At(1, 4));
        EXPECT_EQ(kGreen, At(6, 4));
    }
}
} // namespace

namespace
{
// The texture coordinate is input 3, a number the test repeats in the program's slots.
const std::string kTexturedVertex = "#pragma metal entry vert vertex\n"
                                    "#pragma metal input in_POSITION0 0\n"
                                    "#pragma metal input in_TEXCOORD0 3\n"
                                    "in highp vec2 in_POSITION0;\n"
                                    "in highp vec2 in_TEXCOORD0;\n"
                                    "out highp vec2 vs_UV;\n"
                                    "void vert() { vs_UV = in_TEXCOORD0; gl_Position = vec4(in_POSITION0, 0.5, 1.0); }\n";
// Writes the sampled texel unchanged, so the target shows just what the sampler returned.
const std::string kTexturedFragment = "#pragma metal entry frag fragment\n"
                                      "#pragma metal texture _MainTex 0 0\n"
                                      "uniform mediump sampler2D _MainTex;\n"
                                      "in highp vec2 vs_UV;\n"
                                      "layout(location = 0) out mediump vec4 out_Color;\n"
                                      "void frag() { out_Color = texture(_MainTex, vs_UV); }\n";

TEST_F(MetalDeviceDrawTest, ATexturedQuadSamplesThroughAPointAndABilinearSampler)
{
    GpuProgramMetal* vertex = Program(kMetalVertexProgramType, kTexturedVertex, "Textured/Vertex");
    // Ties the texture coordinate channel to input 3 of the source.
    vertex->m_Slots[kShaderChannelTexCoord0] = 3;
    GpuProgramMetal* fragment = Program(kMetalFragmentProgramType, kTexturedFragment, "Textured/Fragment");
    ASSERT_TRUE(vertex->IsSupported() && fragment->IsSupported()) << m_Log->Text();
    ChannelInfoArray layout;
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 2};
    // The coordinates follow two floats of position, so they start at byte 8 and a vertex takes 16
    // bytes.
    layout[kShaderChannelTexCoord0] = ChannelInfo{0, 8, 0, 2};
    VertexDeclaration* declaration = m_Gfx->GetVertexDeclaration(layout);
    GfxVertexStream stream;
    // Four floats a vertex, x, y, u, v. u runs from 0 at the left edge to 1 at the right, so
    // column c is sampled at (c + 0.5) / 8.
    stream.buffer = Vertices({-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1});
    stream.stride = 16;
    GfxBufferDescription desc;
    desc.size = 12;
    desc.target = 2;
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    GfxBuffer* indices = m_Gfx->CreateVertexBuffer(desc, quad, 0);
    m_Buffers.push_back(indices);
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);

    // Textures are found by id in the map the engine keeps beside its device.
    struct TextureMapScope
    {
        // Tied to a scope so that the map is also taken down when an ASSERT leaves the test early.
        // It has to exist before the texture is uploaded.
        TextureMapScope() { TextureIdMap::Initialize(); }
        ~TextureMapScope() { TextureIdMap::Uninitialize(); }
    } textureMap;
    // Two texels across: black, then white.
    const TextureID texture(0x7A000);
    const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    m_Gfx->UploadTexture2D(texture, kTexDim2D, texels, 8, 2, 1, int(GraphicsFormatForTexture(kTexFormatRGBA32, 0)),
                           1, 0, 0);
    struct Case
    {
        int filter;
        // Red at target columns 1, 3, 4 and 6 (texture coordinates 3/16,
        // 7/16, 9/16, 13/16 between texel centres 1/4 and 3/4).
        int columns[4];
    };
    // The point sampler takes the nearest texel, so the step lies between columns 3 and 4. The
    // bilinear one gives column 3 the share (7/16 - 1/4) / (1/2) = 3/8 of white, 255 * 3/8 = 96,
    // and column 4 gets 5/8, or 159. Columns 1 and 6 lie outside the texel centres and keep the
    // edge colours.
    const Case cases[] = {{kTexFilterNearest, {0, 0, 255, 255}}, {kTexFilterBilinear, {0, 96, 159, 255}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.filter == kTexFilterNearest ? "point" : "bilinear");
        GfxSamplerSettings settings;
        settings.filterMode = c.filter;
        // Clamping keeps column 1 black under the bilinear filter. With repeating coordinates it
        // would take an eighth of white from the opposite edge, about 32.
        settings.wrapU = kTexWrapClamp;
        settings.wrapV = kTexWrapClamp;
        // Changes the settings of the texture already uploaded, so both cases sample the same
        // texels.
        m_Gfx->SetTextureParams(texture, settings);
        Bind({Surface(true, m_Target)}, nullptr);
        // Blue, so that a pixel the quad missed differs in red and blue and fails the comparison
        // below.
        m_Gfx->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        const GpuProgram* programs[kShaderStageCount] = {};
        const Params* parameters[kShaderStageCount] = {};
        const uint8_t* values[kShaderStageCount] = {};
        programs[kShaderStageVertex] = vertex;
        programs[kShaderStageFragment] = fragment;
        // No parameters or values, since neither source declares a buffer; the texture is bound
        // separately below.
        m_Gfx->SetShaders(programs, parameters, values);
        const GfxTextureBinding binding{0, 0, texture};
        m_Gfx->SetTextures(kShaderStageFragment, 1, &binding);
        m_Gfx->DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
        const int at[4] = {1, 3, 4, 6};
        for (int i = 0; i < 4; ++i)
        {
            const Rgba pixel = At(at[i], 4);
            EXPECT_NEAR(c.columns[i], pixel[0], 2) << "column " << at[i];
            EXPECT_EQ(pixel[0], pixel[2]) << "column " << at[i];
            EXPECT_EQ(255, pixel[3]) << "column " << at[i];
        }
    }
    // Deleted before the test ends, while textureMap is still in place.
    m_Gfx->DeleteTexture(texture);
    RemoveMetalTexture(texture);
}
} // namespace

namespace
{
// Each immediate batch goes through a chunk of the device's dynamic VBO.
TEST_F(MetalDeviceDrawTest, ImmediateTrianglesDrawThroughTheDynamicVBOEachWithItsColour)
{
    // Each vertex carries a colour as well as a position, which is why ImmediateColor has an
    // effect.
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    // Immediate layouts find their declarations through the engine's device.
    struct EngineDevice
    {
        // Puts the fixture's device in the global and restores the earlier one when the scope
        // ends, also when the test is left early.
        explicit EngineDevice(GfxDevice* device) : previous(GetUncheckedGfxDevice()) { SetGfxDevice(device); }
        ~EngineDevice() { SetGfxDevice(previous); }
        GfxDevice* previous;
    } engineDevice(m_Gfx);
    m_Gfx->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // White, so the vertex colours reach the target unchanged.
    UseColor(1, 1, 1, 1);
    struct Batch
    {
        float r, g;
        float points[6];
    };
    // The lower-left and the upper-right half of the target.
    const Batch batches[] = {{1, 0, {-1, -1, 1, -1, -1, 1}}, {0, 1, {1, 1, 1, -1, -1, 1}}};
    for (const Batch& batch : batches)
    {
        m_Gfx->ImmediateBegin(kPrimitiveTriangles, channels);
        // The colour applies to the vertices that follow it, so it is set inside the batch and
        // before the first vertex.
        m_Gfx->ImmediateColor(batch.r, batch.g, 0, 1);
        for (int i = 0; i < 3; ++i)
            m_Gfx->ImmediateVertex(batch.points[2 * i], batch.points[2 * i + 1], 0);
        m_Gfx->ImmediateEnd();
    }
    // Both halves are read only after the second batch has been recorded, so the first batch's
    // vertices must not have been overwritten by the second's.
    EXPECT_EQ(kRed, At(1, 6));
    EXPECT_EQ(kGreen, At(6, 1));
}
} // namespace

namespace
{
// A triangle over the whole target from the vertex index alone.
const std::string kNullGeometryVertex =
    "#pragma metal entry vert vertex\n"
    "out mediump vec4 vs_COLOR0;\n"
    "void vert()\n"
    "{\n"
    "    vs_COLOR0 = vec4(1.0);\n"
    "    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
    "    gl_Position = vec4(corner, 0.5, 1.0);\n"
    "}\n";

TEST_F(MetalDeviceDrawTest, IndirectDrawsWithoutVerticesOnTheGpuAndByTheCpuAndArgumentsOutsideRefused)
{
    // The shader makes its corners from the vertex number: 0 gives (-1, -1), 1 gives (3, -1) and 2
    // gives (-1, 3). This triangle contains the whole clip square, so any texel shows whether the
    // draw took place.
    m_Vertex = Program(kMetalVertexProgramType, kNullGeometryVertex, "Null/Vertex");
    ASSERT_TRUE(m_Vertex->IsSupported()) << m_Log->Text();
    GfxBufferDescription desc;
    desc.size = 20;
    desc.target = 0x4;
    desc.computeBufferID = ComputeBufferID(41);
    m_Buffers.push_back(m_Gfx->CreateVertexBuffer(desc, nullptr, 0));
    // Four bytes of something else, then three vertices, one instance.
    const uint32_t arguments[5] = {0xFFFFFFFFu, 3, 1, 0, 0};
    // Five words, 20 bytes. The leading word is no valid argument, so a draw that ignored its
    // offset would not read a count of 3.
    m_Gfx->SetComputeBufferData(ComputeBufferID(41), arguments, sizeof(arguments), 0);
    struct Case
    {
        bool gpuIndirect;
        uint32_t offset;
        bool drawn;
    };
    // The arguments take four words, 16 bytes. From 4 they end at 20, exactly the buffer's size;
    // from 8 they would end at 24. Added in 32 bits, 0xFFFFFFFC + 16 wraps to 12, so the last case
    // shows that the check is not fooled by the wrap.
    const Case cases[] = {{true, 4, true}, {false, 4, true}, {true, 8, false}, {false, 8, false},
                          {false, 0xFFFFFFFCu, false}};
    // The capabilities are global, so they are copied here and put back after the loop; otherwise
    // the forced setting would reach later tests.
    const GraphicsCapsMetal caps = GetGraphicsCaps().metal;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << (c.gpuIndirect ? " on the GPU" : " by the CPU"));
        // Chooses between the GPU reading the arguments and the CPU reading them, so each path is
        // tested whatever the device reports.
        GetGraphicsCaps().metal.hasIndirectDraws = c.gpuIndirect;
        // The old capture is destroyed before the new one is built. Assigning alone would build
        // the new one first, and the two would overlap. Each case thus starts with an empty log.
        m_Log.reset();
        m_Log = std::make_unique<LogCapture>();
        Bind({Surface(true, m_Target)}, nullptr);
        m_Gfx->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        UseColor(1, 0, 0, 1);
        m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(41), c.offset);
        // Blue is the clear colour, so a refused draw leaves it. The second texel is the top right
        // corner, the one furthest from the triangle's first corner.
        EXPECT_EQ(c.drawn ? kRed : kBlue, At(2, 5));
        EXPECT_EQ(c.drawn ? kRed : kBlue, At(7, 0));
        // The message has to be missing when the draw took place and present when it was refused.
        EXPECT_EQ(c.drawn, m_Log->Text().find("lie outside their buffer") == std::string::npos) << m_Log->Text();
    }
    GetGraphicsCaps().metal = caps;
    // An id that names no buffer draws nothing and says nothing.
    m_Log.reset();
    m_Log = std::make_unique<LogCapture>();
    // Unlike a bad offset, this is not reported, hence the comparison with an empty log.
    m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(99), 0);
    EXPECT_EQ("", m_Log->Text());
}
} // namespace

namespace
{
TEST_F(MetalDeviceDrawTest, IndirectProceduralDrawsTakeTheirIndicesFromTheArgumentsFirstIndex)
{
    // Set before UseColor hands it to the device; it makes its positions from the vertex number
    // and reads no stream.
    m_Vertex = Program(kMetalVertexProgramType, kProceduralVertex, "Draw/Procedural");
    ASSERT_TRUE(m_Vertex->IsSupported()) << m_Log->Text();
    GfxBufferDescription desc;
    desc.size = 10;
    desc.target = 2;
    // Indices 2 to 4 make the lower-left triangle.
    const uint16_t indices[5] = {9, 9, 0, 1, 2};
    GfxBuffer* indexBuffer = m_Gfx->CreateVertexBuffer(desc, indices, 0);
    m_Buffers.push_back(indexBuffer);
    GfxBufferDescription argumentsDesc;
    argumentsDesc.size = 44;
    argumentsDesc.target = 0x4;
    argumentsDesc.computeBufferID = ComputeBufferID(42);
    m_Buffers.push_back(m_Gfx->CreateVertexBuffer(argumentsDesc, nullptr, 0));
    // At 4: three indices from index 2; at 24: three from index 4, past the end.
    const uint32_t arguments[11] = {0xFFFFFFFFu, 3, 1, 2, 0, 0, 3, 1, 4, 0, 0};
    // Eleven words, 44 bytes. An indexed draw's arguments take five words, 20 bytes: count,
    // instances, first index and two more that are 0 here.
    m_Gfx->SetComputeBufferData(ComputeBufferID(42), arguments, sizeof(arguments), 0);
    struct Case
    {
        bool gpuIndirect;
        uint32_t offset;
        bool drawn;
        const char* printed;
    };
    // The arguments at 4 end at 24 and those at 24 end at 44, so both lie in the buffer. The
    // second set is refused for its indices: three from index 4 would need seven, and five were
    // uploaded. At 28 the arguments themselves would end at 48. The index check is tried only on
    // the CPU path, where the values are read before drawing.
    const Case cases[] = {{true, 4, true, nullptr},
                          {false, 4, true, nullptr},
                          {false, 24, false, "lie outside the index buffer"},
                          {true, 28, false, "lie outside their buffer"},
                          {false, 28, false, "lie outside their buffer"}};
    // Saved because each case changes the global capability, and restored behind the loop.
    const GraphicsCapsMetal caps = GetGraphicsCaps().metal;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << (c.gpuIndirect ? " on the GPU" : " by the CPU"));
        GetGraphicsCaps().metal.hasIndirectDraws = c.gpuIndirect;
        m_Log.reset();
        m_Log = std::make_unique<LogCapture>();
        Bind({Surface(true, m_Target)}, nullptr);
        // Cleared anew for each case, so that the triangle of an earlier case cannot hide a draw
        // that did not happen.
        m_Gfx->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        UseColor(0, 0, 1, 1);
        m_Gfx->DrawProceduralIndexedIndirect(kPrimitiveTriangles, indexBuffer, ComputeBufferID(42), c.offset);
        EXPECT_EQ(c.drawn ? kBlue : kClear, At(1, 6));
        // This corner stays clear in every case, as the one triangle drawn covers only the
        // lower-left half.
        EXPECT_EQ(kClear, At(6, 1));
        // The cases that draw name no message, so only the refused ones are compared with the log.
        if (c.printed != nullptr)
            EXPECT_EQ(1u, m_Log->Count(c.printed)) << m_Log->Text();
    }
    GetGraphicsCaps().metal = caps;
}
} // namespace

namespace
{
TEST_F(MetalDeviceDrawTest, IndirectDrawsOfStreamsOnTheGpuAndByTheCpuDrawTheSameRange)
{
    // Two triangles: the lower-left half, then the upper-right one.
    GfxVertexStream stream;
    // Six vertices of 8 bytes; vertices 3 to 5 are the upper-right triangle that both kinds of
    // draw should select.
    stream.buffer = Vertices({-1, -1, 1, -1, -1, 1, 1, 1, -1, 1, 1, -1});
    stream.stride = 8;
    GfxBufferDescription desc;
    desc.size = 12;
    desc.target = 2;
    // Indices 2 to 4 name vertices 3 to 5. The 9s around them lie beyond the six vertices, so
    // starting at the wrong index would not give the expected triangle.
    const uint16_t indices[6] = {9, 9, 3, 4, 5, 9};
    GfxBuffer* indexBuffer = m_Gfx->CreateVertexBuffer(desc, indices, 0);
    m_Buffers.push_back(indexBuffer);
    GfxBufferDescription argumentsDesc;
    argumentsDesc.size = 48;
    argumentsDesc.target = 0x4;
    argumentsDesc.computeBufferID = ComputeBufferID(43);
    m_Buffers.push_back(m_Gfx->CreateVertexBuffer(argumentsDesc, nullptr, 0));
    // At 0: the second triangle as vertices 3 to 5; at 16: as indices 2 to 4.
    const uint32_t arguments[12] = {3, 1, 3, 0, 3, 1, 2, 0, 0, 0, 0, 0};
    // Twelve words, 48 bytes. Without indices the arguments are four words with the first vertex
    // third; with indices they are five words with the first index third.
    m_Gfx->SetComputeBufferData(ComputeBufferID(43), arguments, sizeof(arguments), 0);
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    struct Case
    {
        bool gpuIndirect;
        bool indexed;
        uint32_t offset;
        bool drawn;
    };
    // An indexed draw at 32 would end at 32 + 20 = 52 and one without indices at 36 + 16 = 52,
    // both past the 48 bytes. The two sizes need different offsets, because four words at 32 would
    // still fit.
    const Case cases[] = {{true, false, 0, true},  {false, false, 0, true}, {true, true, 16, true},
                          {false, true, 16, true}, {true, true, 32, false}, {false, false, 36, false}};
    // A copy of the global capabilities, written back after the loop.
    const GraphicsCapsMetal caps = GetGraphicsCaps().metal;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.indexed ? "indexed" : "arrays") << " at " << c.offset
                                        << (c.gpuIndirect ? " on the GPU" : " by the CPU"));
        GetGraphicsCaps().metal.hasIndirectDraws = c.gpuIndirect;
        m_Log.reset();
        m_Log = std::make_unique<LogCapture>();
        Bind({Surface(true, m_Target)}, nullptr);
        m_Gfx->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        UseColor(1, 0, 0, 1);
        // A null index buffer selects the form without indices, and with it the shorter argument
        // layout.
        m_Gfx->DrawBuffersIndirect(c.indexed ? indexBuffer : nullptr, &stream, 1, m_Declaration, kPrimitiveTriangles,
                                   ComputeBufferID(43), c.offset, channels);
        // Only the upper-right half may be red. A draw that ignored its first vertex would fill
        // the lower-left half, which the next check expects clear.
        EXPECT_EQ(c.drawn ? kRed : kClear, At(6, 1));
        EXPECT_EQ(kClear, At(1, 6));
        EXPECT_EQ(c.drawn, m_Log->Text().find("lie outside their buffer") == std::string::npos) << m_Log->Text();
    }
    GetGraphicsCaps().metal = caps;
}
} // namespace

namespace
{
TEST_F(MetalDeviceDrawTest, ATriangleOfRedGreenAndBlueCornersBlendsItsColoursBetweenThem)
{
    // Two floats and four bytes, 12 in all: the colour starts at byte 8, as the declaration below
    // says.
    struct ColouredVertex
    {
        float x, y;
        uint8_t rgba[4];
    };
    // The corners reach out to 3, so the triangle contains the whole target and each of its texels
    // is interpolated from all three colours.
    const ColouredVertex triangle[3] = {
        {-1, -1, {255, 0, 0, 255}}, {3, -1, {0, 255, 0, 255}}, {-1, 3, {0, 0, 255, 255}}};
    GfxBufferDescription desc;
    desc.size = sizeof(triangle);
    desc.target = 1;
    GfxVertexStream stream;
    stream.buffer = m_Gfx->CreateVertexBuffer(desc, triangle, 0);
    m_Buffers.push_back(stream.buffer);
    stream.stride = sizeof(ColouredVertex);
    ChannelInfoArray layout;
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 2};
    layout[kShaderChannelColor] = ChannelInfo{0, 8, kChannelFormatColor, 4};
    // This declaration includes the colour channel, so the colours come from the vertices and not
    // from a default.
    VertexDeclaration* declaration = m_Gfx->GetVertexDeclaration(layout);
    DrawBuffersRange range;
    range.vertexCount = 3;
    // White leaves the interpolated colours unscaled.
    UseColor(1, 1, 1, 1);
    m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration,
                       (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    // Green's weight at a texel centre is (x + 1) / 4 in clip space, blue's
    // (y + 1) / 4; the target's row 0 is its top (Metal's upper-left origin).
    struct Case
    {
        int x, y;
    };
    const Case cases[] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {7, 0}, {0, 7}};
    for (const Case& c : cases)
    {
        // Column x has its centre at (2x + 1) / 8 - 1 in clip space; adding 1 and dividing by 4
        // gives (2x + 1) / 32. Row y counts from the top, which gives (15 - 2y) / 32. At (3, 0), u
        // is 7/32 and v is 15/32, leaving 10/32 for red, so the texel should be near 80, 56, 120.
        const float u = (2.0f * float(c.x) + 1.0f) / 32.0f;
        const float v = (15.0f - 2.0f * float(c.y)) / 32.0f;
        const Rgba pixel = At(c.x, c.y);
        EXPECT_NEAR(255.0f * (1.0f - u - v), float(pixel[0]), 2.0f) << c.x << " " << c.y;
        EXPECT_NEAR(255.0f * u, float(pixel[1]), 2.0f) << c.x << " " << c.y;
        EXPECT_NEAR(255.0f * v, float(pixel[2]), 2.0f) << c.x << " " << c.y;
    }
}
} // namespace
