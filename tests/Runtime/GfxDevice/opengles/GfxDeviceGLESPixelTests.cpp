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
// The pixel centre's position in clip space.
float Clip(int pixel)
{
    return (float(pixel) + 0.5f) / float(kSurfaceSize) * 2.0f - 1.0f;
}

// The expected image: every pixel whose centre the function paints.
Image Expected(const std::function<Pixel(float x, float y)>& paint)
{
    Image image(size_t(kSurfaceSize) * kSurfaceSize);
    for (int y = 0; y < kSurfaceSize; ++y)
        for (int x = 0; x < kSurfaceSize; ++x)
            image[size_t(y) * kSurfaceSize + size_t(x)] = paint(Clip(x), Clip(y));
    return image;
}

// Barycentric weights of a point in the triangle (clockwise a, b, c).
bool Weights(float px, float py, const float (&a)[2], const float (&b)[2], const float (&c)[2], float (&w)[3])
{
    const float area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    w[0] = ((b[0] - px) * (c[1] - py) - (c[0] - px) * (b[1] - py)) / area;
    w[1] = ((c[0] - px) * (a[1] - py) - (a[0] - px) * (c[1] - py)) / area;
    w[2] = 1.0f - w[0] - w[1];
    return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
}

// Pixels near an edge may go either way: the comparison skips them.
Image MaskEdges(Image frame, const Image& expected, const std::function<bool(float x, float y)>& nearEdge)
{
    for (int y = 0; y < kSurfaceSize; ++y)
        for (int x = 0; x < kSurfaceSize; ++x)
            if (nearEdge(Clip(x), Clip(y)))
                frame[size_t(y) * kSurfaceSize + size_t(x)] = expected[size_t(y) * kSurfaceSize + size_t(x)];
    return frame;
}

std::vector<ColorVertex> Quad(float x0, float y0, float x1, float y1, float z, Pixel c)
{
    // Clockwise from the bottom left: the engine's front faces.
    return {{x0, y0, z, c[0], c[1], c[2], c[3]},
            {x0, y1, z, c[0], c[1], c[2], c[3]},
            {x1, y1, z, c[0], c[1], c[2], c[3]},
            {x1, y0, z, c[0], c[1], c[2], c[3]}};
}
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 0, 2, 3};

class DevicePixelTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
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
    const float a[2] = {-0.8f, -0.8f}, b[2] = {0.0f, 0.8f}, c[2] = {0.8f, -0.8f};
    Draw({{a[0], a[1], 0, 255, 0, 0, 255}, {b[0], b[1], 0, 0, 255, 0, 255}, {c[0], c[1], 0, 0, 0, 255, 255}},
         {0, 1, 2});

    const Image frame = ReadFrame();
    const Image expected = Expected(
        [&](float x, float y)
        {
            float w[3];
            if (!Weights(x, y, a, b, c, w))
                return Pixel{0, 0, 0, 255};
            return Pixel{uint8_t(std::lround(w[0] * 255)), uint8_t(std::lround(w[1] * 255)),
                         uint8_t(std::lround(w[2] * 255)), 255};
        });
    const Image compared =
        MaskEdges(frame, expected,
                  [&](float x, float y)
                  {
                      float w[3];
                      Weights(x, y, a, b, c, w);
                      return std::fabs(w[0]) < 0.04f || std::fabs(w[1]) < 0.04f || std::fabs(w[2]) < 0.04f;
                  });
    EXPECT_TRUE(MatchesImage("TriangleRGB", compared, expected, 2));
    // The centre and the three corners' neighbourhoods.
    const Pixel centre = At(frame, 32, 26);
    EXPECT_NEAR(centre[0] + centre[1] + centre[2], 255, 6);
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
    // Red is nearer and drawn first; green, drawn over it, is farther.
    std::vector<ColorVertex> red = Quad(-0.75f, -0.75f, 0.25f, 0.25f, -0.5f, {255, 0, 0, 255});
    std::vector<ColorVertex> green = Quad(-0.25f, -0.25f, 0.75f, 0.75f, 0.5f, {0, 255, 0, 255});
    Draw(red, kQuadIndices);
    Draw(green, kQuadIndices);

    const Image frame = ReadFrame();
    const Image expected = Expected(
        [](float x, float y)
        {
            if (x > -0.75f && x < 0.25f && y > -0.75f && y < 0.25f)
                return Pixel{255, 0, 0, 255};
            if (x > -0.25f && x < 0.75f && y > -0.25f && y < 0.75f)
                return Pixel{0, 255, 0, 255};
            return Pixel{0, 0, 0, 255};
        });
    EXPECT_TRUE(MatchesImage("DepthQuads", frame, expected, 0));
}

TEST_F(DevicePixelTest, BackFaceCullingDropsOneWinding)
{
    StartFrame();
    UseProgram(m_VertexColor);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    // Left: clockwise (front); right: counter-clockwise (back, culled).
    Draw(Quad(-0.9f, -0.5f, -0.1f, 0.5f, 0, {255, 255, 0, 255}), kQuadIndices);
    Draw(Quad(0.1f, -0.5f, 0.9f, 0.5f, 0, {0, 255, 255, 255}), {0, 2, 1, 0, 3, 2});

    const Image frame = ReadFrame();
    const Image expected = Expected(
        [](float x, float y) {
            return x > -0.9f && x < -0.1f && y > -0.5f && y < 0.5f ? Pixel{255, 255, 0, 255} : Pixel{0, 0, 0, 255};
        });
    EXPECT_TRUE(MatchesImage("Culling", frame, expected, 0));

    // Culling off draws both.
    GfxRasterStateDesc off;
    off.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(off));
    Draw(Quad(0.1f, -0.5f, 0.9f, 0.5f, 0, {0, 255, 255, 255}), {0, 2, 1, 0, 3, 2});
    EXPECT_EQ((Pixel{0, 255, 255, 255}), At(ReadFrame(), 48, 32));
}

TEST_F(DevicePixelTest, AlphaBlendingMixesWithTheTarget)
{
    StartFrame(ColorRGBAf(0, 0, 1, 1));
    UseProgram(m_VertexColor);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    GfxBlendStateDesc alpha;
    alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
    m_Device->SetBlendState(m_Device->CreateBlendState(alpha));
    Draw(Quad(-1, -1, 1, 1, 0, {255, 0, 0, 128}), kQuadIndices);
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
    m_Device->ImmediateColor(1, 0, 1, 1);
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
    const std::vector<ColorVertex> quad = Quad(-0.2f, -0.2f, 0.2f, 0.2f, 0, {255, 128, 0, 255});
    VertexBufferData data;
    data.channels = ColorVertexLayout();
    data.streams[0].channelMask = kPositionColorChannels;
    data.streams[0].stride = sizeof(ColorVertex);
    data.data = reinterpret_cast<const uint8_t*>(quad.data());
    data.vertexCount = 4;
    const uint16_t indices[] = {0, 1, 2, 3};
    ASSERT_TRUE(m_Device->BeginDynamicBatch(kPositionColorChannels, kPositionColorChannels, sizeof(ColorVertex),
                                            m_Device->GetVertexDeclaration(ColorVertexLayout()), 12, 12,
                                            kPrimitiveQuads));
    const float offsets[3][2] = {{-0.6f, -0.6f}, {0.0f, 0.0f}, {0.6f, 0.6f}};
    for (const auto& offset : offsets)
    {
        Matrix4x4f move;
        move.SetIdentity();
        move.Get(0, 3) = offset[0];
        move.Get(1, 3) = offset[1];
        m_Device->DynamicBatchMesh(move, data, 0, 4, indices, 4, 0, 0);
    }
    m_Device->EndDynamicBatch(0);

    const Image frame = ReadFrame();
    const Image expected = Expected(
        [&](float x, float y)
        {
            for (const auto& offset : offsets)
                if (std::fabs(x - offset[0]) < 0.2f && std::fabs(y - offset[1]) < 0.2f)
                    return Pixel{255, 128, 0, 255};
            return Pixel{0, 0, 0, 255};
        });
    EXPECT_TRUE(MatchesImage("DynamicBatchQuads", frame, expected, 0));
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
    Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Mesa().BindTexture(GL_TEXTURE_2D, 0);
    m_Device->InvalidateState();
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->RegisterNativeTexture(texture, intptr_t(name), kTexDim2D);

    TextureBlitterGLES blitter;
    ASSERT_TRUE(blitter.Prepare(*m_Device, 0, false));
    m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
    blitter.BlitFull(*m_Device, texture);
    const Image frame = ReadFrame();
    EXPECT_EQ((Pixel{255, 0, 0, 255}), At(frame, 10, 10));
    EXPECT_EQ((Pixel{0, 255, 0, 255}), At(frame, 54, 10));
    EXPECT_EQ((Pixel{0, 0, 255, 255}), At(frame, 10, 54));
    EXPECT_EQ((Pixel{255, 255, 255, 255}), At(frame, 54, 54));
    blitter.Release();
    m_Device->DeleteTexture(texture);
}
} // namespace
} // namespace glestest
