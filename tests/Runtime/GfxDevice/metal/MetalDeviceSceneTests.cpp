// The OpenGL ES device's pixel scenes drawn through the Metal device into a
// 64 x 64 target, read back and compared with the images the ES device's
// tests expect of them.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"
#include "tests/TestSupport/DeviceScenes.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace metaltest;
using namespace devicescenes;

// The content's vertex-colour shader in the layer's dialect, as the data
// builder writes it: the built-in matrices in the vertex stage's Globals.
const std::string kSceneColorVertex = "#pragma metal entry vert vertex\n"
                                      "#pragma metal buffer Globals 0 128 corva_ObjectToWorld=0 corva_MatrixVP=64\n"
                                      "#pragma metal input in_POSITION0 0\n"
                                      "#pragma metal input in_COLOR0 1\n"
                                      "layout(std140) uniform Globals\n"
                                      "{\n"
                                      "    highp mat4 corva_ObjectToWorld;\n"
                                      "    highp mat4 corva_MatrixVP;\n"
                                      "};\n"
                                      "in highp vec4 in_POSITION0;\n"
                                      "in mediump vec4 in_COLOR0;\n"
                                      "out mediump vec4 vs_COLOR0;\n"
                                      "void vert()\n"
                                      "{\n"
                                      "    vs_COLOR0 = in_COLOR0;\n"
                                      "    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * "
                                      "vec4(in_POSITION0.xyz, 1.0));\n"
                                      "}\n";
// The input repeats vs_COLOR0 with the type the vertex stage gives its output, because the two
// stages are linked by name; a differing type would stop the link.
const std::string kSceneColorFragment = "#pragma metal entry frag fragment\n"
                                        "in mediump vec4 vs_COLOR0;\n"
                                        "layout(location = 0) out mediump vec4 out_Color;\n"
                                        "void frag() { out_Color = vs_COLOR0; }\n";

// Both channels share stream 0. Position is three floats from byte 0, so the colour begins at 3 *
// 4 = 12. Draw and the batch test pass sizeof(SceneVertex) as the stride, so these offsets have to
// follow that struct whenever it changes.
ChannelInfoArray SceneVertexLayout()
{
    ChannelInfoArray channels;
    channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    return channels;
}
// One bit for each channel that SceneVertexLayout fills. The draws ask for exactly these, so the
// mask and the layout have to change together.
constexpr uint32_t kSceneChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);

::testing::AssertionResult SceneMatches(const SceneImage& frame, const SceneImage& expected, int tolerance)
{
    // Stops at the first pixel with a channel further off than the tolerance, so one failure
    // prints one pixel. The position comes from the index: with rows of 64, index 130 is column 2
    // of row 2. The expected image must have at least as many pixels as the frame.
    for (size_t i = 0; i < frame.size(); ++i)
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(frame[i][c]) - int(expected[i][c])) > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel (" << i % kSceneSize << ", " << i / kSceneSize << " from the bottom) is "
                       << int(frame[i][0]) << ", " << int(frame[i][1]) << ", " << int(frame[i][2]) << ", "
                       << int(frame[i][3]) << "; expected " << int(expected[i][0]) << ", " << int(expected[i][1])
                       << ", " << int(expected[i][2]) << ", " << int(expected[i][3]);
    return ::testing::AssertionSuccess();
}

// Holds what the scenes share: programs, parameters, vertex declaration and targets are made once
// in SetUp. A test then calls StartScene, one or more draws, and ReadScene last.
class MetalDeviceSceneTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        // The base creates m_Gfx and may leave it null, in which case the programs and targets
        // below cannot be made and SetUp ends early.
        MetalDeviceTest::SetUp();
        if (m_Gfx == nullptr)
            return;
        m_Vertex = SceneProgram(kMetalVertexProgramType, kSceneColorVertex);
        m_Vertex->m_Slots[kShaderChannelColor] = 1;
        m_Fragment = SceneProgram(kMetalFragmentProgramType, kSceneColorFragment);
        ASSERT_TRUE(m_Vertex->IsSupported() && m_Fragment->IsSupported()) << m_Log->Text();
        // Mirrors the Globals line of the vertex source: two matrices of 16 floats take 64 bytes
        // each, so they sit at 0 and 64 in a block of 128. Finish comes after the last parameter
        // is added.
        GpuProgramParameters::ConstantBuffer globals;
        FastPropertyName name;
        name.Init("Globals");
        globals.nameID = name.index;
        globals.bindIndex = 0;
        globals.size = 128;
        m_Parameters.m_ConstantBuffers.push_back(globals);
        m_Parameters.AddMatrixParam("corva_ObjectToWorld", 0, 1, 0, 4, 4, 0);
        m_Parameters.AddMatrixParam("corva_MatrixVP", 64, 1, 0, 4, 4, 0);
        m_Parameters.Finish();
        m_Declaration = m_Gfx->GetVertexDeclaration(SceneVertexLayout());
        m_Color = Texture(metal::MTLPixelFormatRGBA8Unorm, kSceneSize);
        m_Depth = Texture(metal::MTLPixelFormatDepth32Float, kSceneSize);
    }
    // The programs go back to the device before the base takes it down. The null check covers a
    // SetUp that ended early.
    void TearDown() override
    {
        for (GpuProgram* program : m_Programs)
            if (m_Gfx != nullptr)
                m_Gfx->DestroyGpuProgram(program);
        MetalDeviceTest::TearDown();
    }

    // Packs a program the way CreateGpuProgram is given it here: four bytes with the source's
    // offset, low byte first, then the entry name with its terminating zero, then the source. For
    // "vert" the offset is 4 + 4 + 1 = 9, so the data begins 9, 0, 0, 0, 'v', 'e', 'r', 't', 0.
    GpuProgramMetal* SceneProgram(int32_t type, const std::string& source)
    {
        const std::string entry = type == kMetalVertexProgramType ? "vert" : "frag";
        const uint32_t offset = uint32_t(4 + entry.size() + 1);
        dynamic_array<uint8_t> code(kMemTempAlloc);
        for (int i = 0; i < 4; ++i)
            code.push_back(uint8_t(offset >> (8 * i)));
        // Runs to size() inclusive so that the terminating zero is written too; the offset above
        // counts it.
        for (size_t i = 0; i <= entry.size(); ++i)
            code.push_back(uint8_t(entry.c_str()[i]));
        for (char c : source)
            code.push_back(uint8_t(c));
        GpuProgramCreationRecord record;
        record.name = "Test/Scene";
        record.slotTable[0] = 0;
        // CreateGpuProgram has no device parameter, so the fixture's device is put in the global
        // for the length of the call and the earlier one is restored after it.
        GfxDevice* previous = GetUncheckedRealGfxDevice();
        SetRealGfxDevice(m_Gfx);
        GpuProgram* program = CreateGpuProgram(type, code, record);
        SetRealGfxDevice(previous);
        m_Programs.push_back(program);
        return static_cast<GpuProgramMetal*>(program);
    }

    // The target and its depth bound and cleared, identity matrices in
    // OpenGL's conventions (the device makes its own projection of them),
    // the vertex-colour programs in use.
    void StartScene(const ColorRGBAf& clear = ColorRGBAf(0, 0, 0, 1))
    {
        // Binding comes first because the viewport and the clear below apply to the bound target.
        Bind({Surface(true, m_Color)}, Surface(false, m_Depth));
        m_Gfx->SetViewport(RectInt(0, 0, kSceneSize, kSceneSize));
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Gfx->SetViewMatrix(identity);
        m_Gfx->SetProjectionMatrix(identity);
        // Follows both setters, since it combines the view and projection matrices they have just
        // stored.
        m_Gfx->UpdateViewProjectionMatrix();
        m_Gfx->SetWorldMatrix(identity);
        m_Gfx->Clear(kGfxClearAll, clear, 1.0f, 0);
        // Zero-filled, so stages not named below have neither program nor parameters. The fragment
        // stage gets no parameters because its source declares no buffer.
        const GpuProgram* programs[kShaderStageCount] = {};
        const GpuProgramParameters* parameters[kShaderStageCount] = {};
        const uint8_t* values[kShaderStageCount] = {};
        programs[kShaderStageVertex] = m_Vertex;
        programs[kShaderStageFragment] = m_Fragment;
        parameters[kShaderStageVertex] = &m_Parameters;
        m_Gfx->SetShaders(programs, parameters, values);
        // The culling scene sets no raster state of its own, so it runs under this default
        // description.
        m_Gfx->SetRasterState(m_Gfx->CreateRasterState(GfxRasterStateDesc()));
    }

    // Uploads both arrays, draws them whole as one indexed range and deletes the buffers at once.
    // ReadScene calls Finish only later, so a scene also depends on the deletion leaving the
    // recorded draw intact.
    void Draw(const std::vector<SceneVertex>& vertices, const std::vector<uint16_t>& indices)
    {
        GfxBufferDescription desc;
        desc.size = vertices.size() * sizeof(SceneVertex);
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* vb = m_Gfx->CreateVertexBuffer(desc, vertices.data(), 0);
        desc.size = indices.size() * sizeof(uint16_t);
        desc.target = kGfxBufferTargetIndex;
        GfxBuffer* ib = m_Gfx->CreateVertexBuffer(desc, indices.data(), 0);
        GfxVertexStream stream{vb, sizeof(SceneVertex)};
        DrawBuffersRange range;
        range.indexCount = uint32_t(indices.size());
        range.vertexCount = uint32_t(vertices.size());
        m_Gfx->DrawBuffers(ib, &stream, 1, &range, 1, m_Declaration, kSceneChannels);
        m_Gfx->DeleteBuffer(vb);
        m_Gfx->DeleteBuffer(ib);
    }

    // The target's texels, which Metal keeps top row first, in the scenes'
    // order (bottom row first).
    SceneImage ReadScene()
    {
        // getBytes copies what the texture holds at that moment and does not wait for the GPU, so
        // the recorded work has to be finished first.
        Finish();
        std::vector<uint8_t> bytes(size_t(kSceneSize) * kSceneSize * 4);
        m_Color->getBytes(bytes.data(), kSceneSize * 4, metal::MTLRegionMake2D(0, 0, kSceneSize, kSceneSize), 0);
        SceneImage image(size_t(kSceneSize) * kSceneSize);
        for (int row = 0; row < kSceneSize; ++row)
            for (int x = 0; x < kSceneSize; ++x)
            {
                // Turns the rows over: row 0 of the image is read from texture row 63, and row 63
                // from row 0.
                const uint8_t* texel = &bytes[(size_t(kSceneSize - 1 - row) * kSceneSize + size_t(x)) * 4];
                image[size_t(row) * kSceneSize + size_t(x)] = {texel[0], texel[1], texel[2], texel[3]};
            }
        return image;
    }

    GpuProgramMetal* m_Vertex = nullptr;
    GpuProgramMetal* m_Fragment = nullptr;
    // StartScene hands SetShaders the address of these, so they live as long as the fixture and
    // not just for the call.
    GpuProgramParameters m_Parameters;
    VertexDeclaration* m_Declaration = nullptr;
    metal::StrongRef<metal::MTLTexture> m_Color;
    metal::StrongRef<metal::MTLTexture> m_Depth;
    // Every program SceneProgram made, supported or not, for TearDown to destroy.
    std::vector<GpuProgram*> m_Programs;
};

// The tolerance of 2 leaves room for rounding in the interpolated colours; the other scenes have
// to match exactly.
TEST_F(MetalDeviceSceneTest, TheRedGreenBlueTriangleInterpolatesAsOnOpenGLES)
{
    StartScene();
    Draw(TriangleSceneVertices(), {0, 1, 2});
    EXPECT_TRUE(SceneMatches(TriangleSceneCompared(ReadScene()), TriangleSceneExpected(), 2));
}

TEST_F(MetalDeviceSceneTest, OfTwoDepthTestedQuadsTheNearerWinsAsOnOpenGLES)
{
    StartScene();
    GfxDepthStateDesc less;
    // The nearer quad is drawn first, so the farther one has to fail against a stored depth.
    // Without depth writes it would be compared with the cleared depth and cover the nearer quad.
    less.depthWrite = 1;
    less.depthFunc = kFuncLess;
    m_Gfx->SetDepthState(m_Gfx->CreateDepthState(less));
    Draw(DepthSceneNearQuad(), kSceneQuadIndices);
    Draw(DepthSceneFarQuad(), kSceneQuadIndices);
    EXPECT_TRUE(SceneMatches(ReadScene(), DepthSceneExpected(), 0));
}

TEST_F(MetalDeviceSceneTest, BackFacesAreCulledAsOnOpenGLES)
{
    StartScene();
    Draw(CullingSceneFrontQuad(), kSceneQuadIndices);
    Draw(CullingSceneBackQuad(), kSceneBackQuadIndices);
    EXPECT_TRUE(SceneMatches(ReadScene(), CullingSceneExpected(), 0));
}

TEST_F(MetalDeviceSceneTest, ADynamicBatchDrawsEveryQuadAsOnOpenGLES)
{
    StartScene();
    const std::vector<SceneVertex> quad = BatchSceneQuad();
    VertexBufferData data;
    data.channels = SceneVertexLayout();
    data.streams[0].channelMask = kSceneChannels;
    data.streams[0].stride = sizeof(SceneVertex);
    // Only a pointer is stored, so quad has to outlive the DynamicBatchMesh calls that read it.
    data.data = reinterpret_cast<const uint8_t*>(quad.data());
    data.vertexCount = 4;
    const uint16_t indices[] = {0, 1, 2, 3};
    // Twelve vertices and twelve indices leave room for three quads of four. An ASSERT, because
    // the calls below need an open batch.
    ASSERT_TRUE(m_Gfx->BeginDynamicBatch(kSceneChannels, kSceneChannels, sizeof(SceneVertex), m_Declaration, 12, 12,
                                         kPrimitiveQuads));
    for (const auto& offset : kBatchSceneOffsets)
    {
        Matrix4x4f move;
        move.SetIdentity();
        // Column 3 holds the translation, so each copy of the quad is shifted in x and y by its
        // own matrix while the vertex data stays the same.
        move.Get(0, 3) = offset[0];
        move.Get(1, 3) = offset[1];
        m_Gfx->DynamicBatchMesh(move, data, 0, 4, indices, 4, 0, 0);
    }
    // The batch has to be closed before ReadScene, or the collected quads would not be part of the
    // finished work.
    m_Gfx->EndDynamicBatch(0);
    EXPECT_TRUE(SceneMatches(ReadScene(), BatchSceneExpected(), 0));
}
} // namespace
