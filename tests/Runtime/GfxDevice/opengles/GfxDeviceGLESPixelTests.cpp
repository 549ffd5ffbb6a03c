// Pixels drawn through the OpenGL ES device on the headless surface, read back.

#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"

#include <cmath>

namespace glestest
{
namespace
{
using namespace devicescenes;

// Fixture that gives its tests a vertex-colour program on top of the base device. Most tests
// follow one order: start a frame, bind program and states, draw, then read the frame back and
// compare pixels.
class DevicePixelTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the program is built. GoogleTest then doesn't run the test body,
        // so a null m_VertexColor is never used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_VertexColor = MakeProgram(ReadContentShader("VertexColor.glsl"));
    }
    GlslGpuProgramGLES* m_VertexColor = nullptr;
};

TEST_F(DevicePixelTest, TriangleWithRedGreenBlueCornersInterpolates)
{
    StartFrame();
    UseProgram(m_VertexColor);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    Draw(TriangleSceneVertices(), {0, 1, 2});

    const Image frame = ReadFrame();
    EXPECT_TRUE(MatchesImage("TriangleRGB", TriangleSceneCompared(frame), TriangleSceneExpected(), 2));
    // The centre and the three corners' neighbourhoods.
    const Pixel centre = At(frame, 32, 26);
    // Interpolation weights sum to one, so pure red, green and blue corners keep a channel total
    // of 255 anywhere inside, for example 85 + 85 + 85. The margin absorbs rounding in three
    // channels.
    EXPECT_NEAR(centre[0] + centre[1] + centre[2], 255, 6);
    // The samples sit near the corners, not on them, so the other two colours still contribute a
    // little and full 255 can't be expected.
    EXPECT_GT(At(frame, 9, 7)[0], 220);
    EXPECT_GT(At(frame, 32, 56)[1], 220);
    EXPECT_GT(At(frame, 54, 7)[2], 220);
}

TEST_F(DevicePixelTest, DepthTestKeepsTheNearerQuad)
{
    StartFrame();
    UseProgram(m_VertexColor);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    GfxDepthStateDesc less;
    less.depthWrite = 1;
    less.depthFunc = kFuncLess;
    m_Device->SetDepthState(m_Device->CreateDepthState(less));
    Draw(DepthSceneNearQuad(), kSceneQuadIndices);
    // The far quad has to come second. Drawn first, it would be covered by the near one even
    // without a depth test; in this order it loses only because the near quad has written its
    // depth.
    Draw(DepthSceneFarQuad(), kSceneQuadIndices);
    const Image frame = ReadFrame();
    EXPECT_TRUE(MatchesImage("DepthQuads", frame, DepthSceneExpected(), 0));
}

TEST_F(DevicePixelTest, BackFaceCullingDropsOneWinding)
{
    StartFrame();
    UseProgram(m_VertexColor);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    // Left: clockwise (front); right: counter-clockwise (back, culled).
    Draw(CullingSceneFrontQuad(), kSceneQuadIndices);
    Draw(CullingSceneBackQuad(), kSceneBackQuadIndices);
    const Image frame = ReadFrame();
    EXPECT_TRUE(MatchesImage("Culling", frame, CullingSceneExpected(), 0));

    // Culling off draws both.
    GfxRasterStateDesc off;
    off.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(off));
    // Only the right quad is drawn again. The image check above covered its culled state, so cyan
    // at (48, 32) has to come from this draw.
    Draw(CullingSceneBackQuad(), kSceneBackQuadIndices);
    EXPECT_EQ((Pixel{0, 255, 255, 255}), At(ReadFrame(), 48, 32));
}

TEST_F(DevicePixelTest, AlphaBlendingMixesWithTheTarget)
{
    StartFrame(ColorRGBAf(0, 0, 1, 1));
    UseProgram(m_VertexColor);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    GfxBlendStateDesc alpha;
    // The result is source * a + target * (1 - a). With a = 128/255, red gives 255 * 0.502 = 128
    // and blue keeps 255 * 0.498 = 127.
    alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
    m_Device->SetBlendState(m_Device->CreateBlendState(alpha));
    Draw(SceneQuad(-1, -1, 1, 1, 0, {255, 0, 0, 128}), kSceneQuadIndices);
    const Pixel p = At(ReadFrame(), 32, 32);
    // 128/255 of red over blue.
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 127, 2);
}

TEST_F(DevicePixelTest, ImmediateModeTriangleGoesThroughTheDynamicBuffer)
{
    StartFrame();
    UseProgram(m_VertexColor);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    m_Device->ImmediateBegin(kPrimitiveTriangles, kPositionColorChannels);
    // Set once before the vertices, this colour applies to all three.
    m_Device->ImmediateColor(1, 0, 1, 1);
    // Bottom left, top, bottom right is clockwise, the front winding, so the triangle survives
    // culling under the default raster state.
    m_Device->ImmediateVertex(-0.5f, -0.5f, 0);
    m_Device->ImmediateVertex(0.0f, 0.5f, 0);
    m_Device->ImmediateVertex(0.5f, -0.5f, 0);
    m_Device->ImmediateEnd();
    const Image frame = ReadFrame();
    EXPECT_EQ((Pixel{255, 0, 255, 255}), At(frame, 32, 28));
    EXPECT_EQ((Pixel{0, 0, 0, 255}), At(frame, 5, 60));
    EXPECT_EQ(1, m_Device->GetFrameStats().GetDrawCounters().drawCalls);
}

TEST_F(DevicePixelTest, DynamicBatchOfQuadsDrawsEveryQuad)
{
    StartFrame();
    UseProgram(m_VertexColor);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    const std::vector<ColorVertex> quad = BatchSceneQuad();
    VertexBufferData data;
    data.channels = ColorVertexLayout();
    data.streams[0].channelMask = kPositionColorChannels;
    data.streams[0].stride = sizeof(ColorVertex);
    // The data is borrowed from quad, which must stay alive until the last DynamicBatchMesh call.
    data.data = reinterpret_cast<const uint8_t*>(quad.data());
    data.vertexCount = 4;
    const uint16_t indices[] = {0, 1, 2, 3};
    // Asserted, not expected, so no mesh is appended to a batch that failed to open.
    ASSERT_TRUE(m_Device->BeginDynamicBatch(kPositionColorChannels, kPositionColorChannels, sizeof(ColorVertex),
                                            m_Device->GetVertexDeclaration(ColorVertexLayout()), 12, 12,
                                            kPrimitiveQuads));
    for (const auto& offset : kBatchSceneOffsets)
    {
        Matrix4x4f move;
        move.SetIdentity();
        // Column 3 holds the translation: an offset of (0.5, 0) moves every vertex by 0.5 in x and
        // leaves y and z alone.
        move.Get(0, 3) = offset[0];
        move.Get(1, 3) = offset[1];
        m_Device->DynamicBatchMesh(move, data, 0, 4, indices, 4, 0, 0);
    }
    m_Device->EndDynamicBatch(0);

    EXPECT_TRUE(MatchesImage("DynamicBatchQuads", ReadFrame(), BatchSceneExpected(), 0));
}

TEST_F(DevicePixelTest, BlitterDrawsThroughTheDevicesOwnStates)
{
    StartFrame();
    // A 2 x 2 texture: red, green / blue, white.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint name = 0;
    Mesa().GenTextures(1, &name);
    Mesa().BindTexture(GL_TEXTURE_2D, name);
    Mesa().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Only level 0 is uploaded, and the default minifying filter needs mipmaps, which would leave
    // the texture incomplete. Nearest filtering also keeps texel colours unmixed, so the exact
    // comparisons below can hold.
    Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Mesa().BindTexture(GL_TEXTURE_2D, 0);
    // The raw GL calls above changed bindings without going through the device, so any state it
    // has cached must be dropped before it draws.
    m_Device->InvalidateState();
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->RegisterNativeTexture(texture, intptr_t(name), kTexDim2D);

    TextureBlitterGLES blitter;
    ASSERT_TRUE(blitter.Prepare(*m_Device, 0, false));
    m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
    blitter.BlitFull(*m_Device, texture);
    const Image frame = ReadFrame();
    // One sample per quadrant. The first texel row, red and green, lands at low y, so a flipped
    // blit would swap these colours with blue and white.
    EXPECT_EQ((Pixel{255, 0, 0, 255}), At(frame, 10, 10));
    EXPECT_EQ((Pixel{0, 255, 0, 255}), At(frame, 54, 10));
    EXPECT_EQ((Pixel{0, 0, 255, 255}), At(frame, 10, 54));
    EXPECT_EQ((Pixel{255, 255, 255, 255}), At(frame, 54, 54));
    blitter.Release();
    m_Device->DeleteTexture(texture);
}
} // namespace
} // namespace glestest
