// The OpenGL ES device behind the threaded client, its render thread holding
// the Mesa context between the ownership calls, against the device alone:
// the same frames, byte for byte, read back from the headless surface.

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/PassPropertyLookup.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
// The shell's context calls, over the test's context: the device takes it
// on the thread that owns the device and lets go of it there.
std::shared_ptr<uikit::GLContext> s_ShellContext;

void AcquireTestContext()
{
    uikit::GLContext::SetCurrent(s_ShellContext);
}

void ReleaseTestContext()
{
    uikit::GLContext::SetCurrent(nullptr);
}

std::vector<ColorVertex> Quad(float x0, float y0, float x1, float y1, float z, Pixel c)
{
    return {{x0, y0, z, c[0], c[1], c[2], c[3]},
            {x0, y1, z, c[0], c[1], c[2], c[3]},
            {x1, y1, z, c[0], c[1], c[2], c[3]},
            {x1, y0, z, c[0], c[1], c[2], c[3]}};
}

enum class Scene
{
    CorneredTriangle,
    BlendedQuads,
};

class ThreadedClientPixelTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_VertexColor = MakeProgram(ReadContentShader("VertexColor.glsl"));
        s_ShellContext = m_Context;
        ShellContextFunctions functions;
        functions.acquireContext = &AcquireTestContext;
        functions.releaseContext = &ReleaseTestContext;
        SetShellContextFunctions(&functions);
    }
    void TearDown() override
    {
        DestroyClient();
        s_ShellContext.reset();
        MesaDeviceTest::TearDown();
    }

    // The device of the fixture goes first: one device at a time keeps the
    // context's default framebuffer.
    void CreateClient(uint32_t flags)
    {
        StopDevice();
        LogCapture quiet;
        GfxDevice* device = CreateGfxDeviceWithClient(kRendererOpenGLES3x, flags);
        ASSERT_NE(nullptr, device);
        m_Client = static_cast<GfxDeviceClient*>(device);
        ASSERT_EQ((flags & kGfxCreateThreaded) != 0, m_Client->GetWorker()->HasRenderThread());
        SetGfxDevice(m_Client);
        // The program went with the fixture's device: made again for this one.
        m_Client->AcquireThreadOwnership();
        glestest::RegisterHeadlessSurface(*static_cast<GfxDeviceGLES*>(m_Client->GetRealDevice()));
        m_VertexColor = MakeProgram(ReadContentShader("VertexColor.glsl"));
        m_Client->ReleaseThreadOwnership();
    }
    void DestroyClient()
    {
        if (m_Client == nullptr)
            return;
        m_Client->AcquireThreadOwnership();
        m_Programs.clear();
        m_Client->ReleaseThreadOwnership();
        SetGfxDevice(nullptr);
        CORVA_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
        SetGfxThreadingMode(0);
    }

    // The program with its values prepared from the pass context, bound the
    // way each device takes it: the device alone through SetShaders, the
    // client from the main thread's call.
    void BindProgram(GfxDevice& device)
    {
        const GpuProgram* programs[kShaderStageCount] = {nullptr, m_VertexColor};
        const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, m_VertexColor->GetParameters()};
        if (&device != m_Client)
        {
            m_Values.clear();
            dynamic_array<uint8_t> values(kMemTempAlloc);
            m_VertexColor->GetParameters()->PrepareValues(PassPropertyLookup(nullptr, nullptr), values, 0, nullptr);
            m_Values.assign(values.begin(), values.end());
            const uint8_t* prepared[kShaderStageCount] = {nullptr, m_Values.data()};
            static_cast<GfxDeviceGLES&>(device).SetShaders(programs, parameters, prepared);
            device.ClearMatrixChangeFlags();
            return;
        }
        device.SetShadersMainThread(programs, parameters, nullptr, nullptr);
    }

    static void Draw(GfxDevice& device, const std::vector<ColorVertex>& vertices, const std::vector<uint16_t>& indices)
    {
        GfxBufferDescription desc;
        desc.size = vertices.size() * sizeof(ColorVertex);
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* vb = device.CreateVertexBuffer(desc, vertices.data(), 0);
        desc.size = indices.size() * sizeof(uint16_t);
        desc.target = kGfxBufferTargetIndex;
        GfxBuffer* ib = device.CreateVertexBuffer(desc, indices.data(), 0);
        const GfxVertexStream stream{vb, sizeof(ColorVertex), 0};
        DrawBuffersRange range;
        range.indexCount = uint32_t(indices.size());
        range.vertexCount = uint32_t(vertices.size());
        device.DrawBuffers(ib, &stream, 1, &range, 1, device.GetVertexDeclaration(ColorVertexLayout()),
                           kPositionColorChannels);
        device.DeleteBuffer(vb);
        device.DeleteBuffer(ib);
    }

    // The frame begins where the device is held (the frame commands are
    // not the client's yet); everything else goes the device's way.
    void DrawScene(GfxDevice& device, Scene scene)
    {
        if (&device == m_Client)
        {
            m_Client->AcquireThreadOwnership();
            m_Client->GetRealDevice()->BeginFrame();
            m_Client->ReleaseThreadOwnership();
        }
        else
            device.BeginFrame();
        device.SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetProjectionMatrix(identity);
        device.UpdateViewProjectionMatrix();
        device.SetWorldMatrix(identity);
        const ColorRGBAf background = scene == Scene::BlendedQuads ? ColorRGBAf(0, 0, 1, 1) : ColorRGBAf(0, 0, 0, 1);
        device.Clear(kGfxClearAll, background, 1.0f, 0);
        BindProgram(device);
        device.SetRasterState(device.CreateRasterState(GfxRasterStateDesc()));
        if (scene == Scene::CorneredTriangle)
        {
            Draw(device,
                 {{-0.8f, -0.8f, 0, 255, 0, 0, 255}, {0, 0.8f, 0, 0, 255, 0, 255}, {0.8f, -0.8f, 0, 0, 0, 255, 255}},
                 {0, 1, 2});
            return;
        }
        GfxDepthStateDesc less;
        less.depthFunc = kFuncLess;
        device.SetDepthState(device.CreateDepthState(less));
        GfxBlendStateDesc alpha;
        alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
        alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
        device.SetBlendState(device.CreateBlendState(alpha));
        // The nearer red first; the half-transparent green behind it shows
        // only where red is not, over the blue.
        Draw(device, Quad(-0.75f, -0.75f, 0.25f, 0.25f, -0.5f, {255, 0, 0, 255}), {0, 1, 2, 0, 2, 3});
        Draw(device, Quad(-0.25f, -0.25f, 0.75f, 0.75f, 0.5f, {0, 255, 0, 128}), {0, 1, 2, 0, 2, 3});
    }

    Image ReadClientFrame()
    {
        // Taking the device waits for the render thread to be done.
        m_Client->AcquireThreadOwnership();
        Image frame = ReadFrame();
        m_Client->GetRealDevice()->EndFrame();
        m_Client->ReleaseThreadOwnership();
        return frame;
    }

    GlslGpuProgramGLES* m_VertexColor = nullptr;
    GfxDeviceClient* m_Client = nullptr;
    std::vector<uint8_t> m_Values;
};

struct SceneCase
{
    const char* name;
    Scene scene;
    uint32_t flags;
};

class ThreadedClientSceneTest : public ThreadedClientPixelTest, public testing::WithParamInterface<SceneCase>
{
};

TEST_P(ThreadedClientSceneTest, TheClientDrawsTheFrameOfTheDeviceAlone)
{
    const SceneCase& c = GetParam();
    DrawScene(*m_Device, c.scene);
    const Image direct = ReadFrame();
    m_Device->EndFrame();
    // Not an empty frame: the scene's own colours are in it.
    if (c.scene == Scene::CorneredTriangle)
    {
        EXPECT_GT(At(direct, 9, 7)[0], 220);
        EXPECT_GT(At(direct, 32, 56)[1], 220);
        EXPECT_GT(At(direct, 54, 7)[2], 220);
    }
    else
    {
        EXPECT_EQ((Pixel{255, 0, 0, 255}), At(direct, 16, 16));
        EXPECT_EQ((Pixel{0, 0, 255, 255}), At(direct, 60, 4));
        const Pixel blended = At(direct, 48, 48);
        EXPECT_NEAR(blended[1], 128, 2);
        EXPECT_NEAR(blended[2], 127, 2);
    }

    CreateClient(c.flags);
    ASSERT_FALSE(HasFatalFailure());
    LogCapture capture;
    DrawScene(*m_Client, c.scene);
    const Image frame = (c.flags & kGfxCreateThreaded) != 0 ? ReadClientFrame() : ReadFrame();
    EXPECT_EQ(direct, frame) << MatchesImage(std::string("threaded-client-") + c.name, frame, direct, 0);
    EXPECT_EQ("", capture.Text());
}

INSTANTIATE_TEST_SUITE_P(Scenes, ThreadedClientSceneTest,
                         testing::Values(SceneCase{"TriangleThreaded", Scene::CorneredTriangle, kGfxCreateThreaded},
                                         SceneCase{"QuadsThreaded", Scene::BlendedQuads, kGfxCreateThreaded},
                                         SceneCase{"TriangleDirect", Scene::CorneredTriangle, 0},
                                         SceneCase{"QuadsDirect", Scene::BlendedQuads, 0}),
                         [](const testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

// The render thread lets go of the context when it ends: the thread that
// destroys the device takes it, and the context is free for this thread after.
TEST_F(ThreadedClientPixelTest, TheContextIsFreeAgainOnceTheClientIsDestroyed)
{
    CreateClient(kGfxCreateThreaded);
    ASSERT_FALSE(HasFatalFailure());
    DrawScene(*m_Client, Scene::CorneredTriangle);
    DestroyClient();
    EXPECT_TRUE(uikit::GLContext::SetCurrent(m_Context)) << uikit::GLContext::LastError();
}
} // namespace
} // namespace glestest
