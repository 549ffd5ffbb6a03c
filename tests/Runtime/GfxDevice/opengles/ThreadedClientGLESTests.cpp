// The OpenGL ES device behind the threaded client, its render thread holding
// the Mesa context between the ownership calls, against the device alone:
// the same frames, byte for byte, read back from the headless surface.

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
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

// The shell callbacks are plain function pointers with no argument, so the context they act on
// comes from s_ShellContext. It becomes current on whichever thread makes the call. With
// s_ShellContext empty this would make no context current, so SetUp fills it before a client
// exists and TearDown empties it after the client is gone.
void AcquireTestContext()
{
    uikit::GLContext::SetCurrent(s_ShellContext);
}

void ReleaseTestContext()
{
    uikit::GLContext::SetCurrent(nullptr);
}

// The corners run clockwise with y up, from the lower left, and the indices 0, 1, 2, 0, 2, 3 split
// them into two triangles of that same winding. The triangles in DrawScene are wound the same way,
// so one raster state serves them all.
std::vector<ColorVertex> Quad(float x0, float y0, float x1, float y1, float z, Pixel c)
{
    return {{x0, y0, z, c[0], c[1], c[2], c[3]},
            {x0, y1, z, c[0], c[1], c[2], c[3]},
            {x1, y1, z, c[0], c[1], c[2], c[3]},
            {x1, y0, z, c[0], c[1], c[2], c[3]}};
}

// Position and one texture coordinate.
struct TexturedVertex
{
    float x, y, z, u, v;
};

// Describes TexturedVertex to the device and must change with it: three floats of position take
// bytes 0 to 11, so the coordinate starts at offset 12 and the stride is 20.
ChannelInfoArray TexturedLayout()
{
    ChannelInfoArray channels;
    channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat, 2};
    return channels;
}

// Format numbers passed to the device as plain ints: the first two go to the render surface calls,
// the third to UploadTexture2D.
constexpr int kRTFormatARGB32 = 0;
constexpr int kDepth24Stencil8 = 2;
constexpr int kThreadedRGBA8 = 8;

// Writes a gradient into its image: red across, green up.
const char kGradient[] = R"(#version 310 es
layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba8, binding = 0) writeonly uniform highp image2D target;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(target, p, vec4(float(p.x) / 7.0, float(p.y) / 7.0, 0.5, 1.0));
}
)";

// A new scene needs a branch in DrawScene, its colours in ExpectSceneColours, and an entry in the
// test values for each set of flags.
enum class Scene
{
    CorneredTriangle,
    BlendedQuads,
    RenderTextureResolve,
    Upload,
    ComputeWrite,
};

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Holds the programs and the client, and draws a scene on whichever device it is handed. A test
// starts with the fixture's own device; CreateClient swaps that for a client, and TearDown
// destroys the client if the test has not.
class ThreadedClientPixelTest : public MesaDeviceLevel4Test
{
protected:
    void SetUp() override
    {
        // The base may skip or fail here, and gtest returns to this function either way, so the
        // check below keeps the rest from running without a device and context. TearDown still
        // runs after that, and finds no client to destroy.
        MesaDeviceLevel4Test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        InstallGraphicsFormatTableHooks();
        MakePrograms();
        s_ShellContext = m_Context;
        ShellContextFunctions functions;
        functions.acquireContext = &AcquireTestContext;
        functions.releaseContext = &ReleaseTestContext;
        SetShellContextFunctions(&functions);
    }
    void TearDown() override
    {
        // The client goes before the shell's context is dropped, because tearing down its device
        // can still call AcquireTestContext. The base's own teardown comes last, once nothing here
        // uses its context.
        DestroyClient();
        s_ShellContext.reset();
        MesaDeviceLevel4Test::TearDown();
    }

    // Runs once for the fixture's device and again for each client, since a program belongs to the
    // device it was made on. The second run overwrites both pointers, which would otherwise still
    // name programs of the stopped device.
    void MakePrograms()
    {
        m_VertexColor = MakeProgram(ReadContentShader("VertexColor.glsl"));
        m_Textured = MakeProgram(ReadContentShader("UnlitTexture.glsl"));
    }

    // The device of the fixture goes first: one device at a time keeps the
    // context's default framebuffer.
    void CreateClient(uint32_t flags)
    {
        StopDevice();
        LogCapture quiet;
        // The shell's API 5 asks for the fixture device's level 4 (ES 3.2, with compute).
        const int api = GetShellRenderingAPI();
        // The shell's setting is process-wide, so it is put back straight after the creation and
        // ahead of the assertion. A failed creation then returns without leaving API 5 behind for
        // later tests.
        SetShellRenderingAPI(5);
        GfxDevice* device = CreateGfxDeviceWithClient(kRendererOpenGLES3x, flags);
        SetShellRenderingAPI(api);
        ASSERT_NE(nullptr, device);
        // Stored before the next assertion, so that if the render thread is not as asked, TearDown
        // still finds the client and destroys it. A failed ASSERT leaves just this function, which
        // is why callers test HasFatalFailure after it.
        m_Client = static_cast<GfxDeviceClient*>(device);
        ASSERT_EQ((flags & kGfxCreateThreaded) != 0, m_Client->GetWorker()->HasRenderThread());
        SetGfxDevice(m_Client);
        // The programs went with the fixture's device: made again for this one.
        m_Client->AcquireThreadOwnership();
        // The surface is registered with the real device behind the client, and the programs are
        // compiled directly from this thread. Both need the context here, so they sit between
        // taking and releasing the ownership; drawing begins after the release.
        glestest::RegisterHeadlessSurface(*static_cast<GfxDeviceGLES*>(m_Client->GetRealDevice()));
        MakePrograms();
        m_Client->ReleaseThreadOwnership();
    }
    void DestroyClient()
    {
        // Makes a second call harmless: a test may destroy the client itself, and TearDown calls
        // this again.
        if (m_Client == nullptr)
            return;
        m_Client->AcquireThreadOwnership();
        // Programs hold objects of the context, so they are dropped while this thread owns the
        // device and before the device itself is deleted.
        m_Programs.clear();
        m_Client->ReleaseThreadOwnership();
        // The global device is cleared first so that it does not point at a deleted client.
        SetGfxDevice(nullptr);
        CORVA_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
        SetGfxThreadingMode(0);
    }

    // The program with its values prepared from the material, bound the way
    // each device takes it: the device alone through SetShaders, the client
    // from the main thread's call.
    void BindProgram(GfxDevice& device, GlslGpuProgramGLES* program, const ShaderPropertySheet* material = nullptr)
    {
        // The program sits in slot 1 of each array, with slot 0 left null. Programs, parameters
        // and prepared values are matched by slot, so the three arrays must agree.
        const GpuProgram* programs[kShaderStageCount] = {nullptr, program};
        const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, program->GetParameters()};
        // Before CreateClient m_Client is null, so the fixture's device takes this branch. A
        // client takes the other one whether or not it has a render thread, handing over the
        // material itself instead of prepared bytes.
        if (&device != m_Client)
        {
            dynamic_array<uint8_t> values(kMemTempAlloc);
            program->GetParameters()->PrepareValues(PassPropertyLookup(material, nullptr), values, 0, nullptr);
            // The prepared bytes are copied out of the temporary array, which ends with this
            // block, into a member. The pointer given to SetShaders thus stays good through the
            // draws that follow, until the next bind on this path replaces the bytes.
            m_Values.assign(values.begin(), values.end());
            const uint8_t* prepared[kShaderStageCount] = {nullptr, m_Values.data()};
            static_cast<GfxDeviceGLES&>(device).SetShaders(programs, parameters, prepared);
            device.ClearMatrixChangeFlags();
            return;
        }
        device.SetShadersMainThread(programs, parameters, material, nullptr);
    }

    // Builds both buffers for a single draw and deletes them once it is issued. The indices are
    // 16-bit, so a list can address at most 65536 vertices.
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
        // The declaration and the channel mask must both describe ColorVertex, and the stream's
        // stride is its size.
        device.DrawBuffers(ib, &stream, 1, &range, 1, device.GetVertexDeclaration(ColorVertexLayout()),
                           kPositionColorChannels);
        device.DeleteBuffer(vb);
        device.DeleteBuffer(ib);
    }

    // The texture over the middle of the target, point-sampled.
    void DrawTexture(GfxDevice& device, TextureID texture)
    {
        // Nearest filtering makes each texel a flat block, so the checks can name exact colours;
        // linear filtering would blend neighbours. On a 64-pixel surface the quad covers pixels 8
        // to 56: a 4-texel texture gets 12 pixels per texel, an 8-texel one 6.
        GfxSamplerSettings sampler;
        sampler.filterMode = kTexFilterNearest;
        sampler.wrapU = sampler.wrapV = kTexWrapClamp;
        device.SetTextureParams(texture, sampler);
        ShaderPropertySheet material(kMemShader);
        material.SetTextureWithId(TexturePropertyNames(Name("_MainTex")), texture, kTexDim2D, 0);
        // A scale of one, an offset of zero and a white tint leave the coordinates and the texel
        // colours as they are.
        material.SetVector(Name("_MainTex_ST"), Vector4f(1, 1, 0, 0));
        material.SetVector(Name("_Color"), Vector4f(1, 1, 1, 1));
        BindProgram(device, m_Textured, &material);
        // The coordinate (0, 0) lies at the lower left corner, so the first row of uploaded pixels
        // lands at the bottom of the quad, where ExpectSceneColours looks for texel (0, 0).
        const std::vector<TexturedVertex> vertices = {
            {-0.75f, -0.75f, 0, 0, 0}, {-0.75f, 0.75f, 0, 0, 1}, {0.75f, 0.75f, 0, 1, 1}, {0.75f, -0.75f, 0, 1, 0}};
        const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
        GfxBufferDescription desc;
        desc.size = vertices.size() * sizeof(TexturedVertex);
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* vb = device.CreateVertexBuffer(desc, vertices.data(), 0);
        desc.size = indices.size() * sizeof(uint16_t);
        desc.target = kGfxBufferTargetIndex;
        GfxBuffer* ib = device.CreateVertexBuffer(desc, indices.data(), 0);
        const GfxVertexStream stream{vb, sizeof(TexturedVertex), 0};
        DrawBuffersRange range;
        range.indexCount = uint32_t(indices.size());
        range.vertexCount = uint32_t(vertices.size());
        device.DrawBuffers(ib, &stream, 1, &range, 1, device.GetVertexDeclaration(TexturedLayout()),
                           ShaderChannelBit(kShaderChannelVertex) | ShaderChannelBit(kShaderChannelTexCoord0));
        device.DeleteBuffer(vb);
        device.DeleteBuffer(ib);
    }

    // One colour target with its depth. DrawScene uses it both to enter the multisampled target
    // and to return to the back buffer.
    static GfxRenderTargetSetup Targets(RenderSurface* color, RenderSurface* depth)
    {
        GfxRenderTargetSetup setup;
        setup.colorCount = 1;
        setup.color[0] = color;
        setup.depth = depth;
        return setup;
    }

    // Every scene goes through the device's own operations, the frame's
    // begin among them, on either device.
    void DrawScene(GfxDevice& device, Scene scene)
    {
        device.BeginFrame();
        device.SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
        // With all three matrices at identity, vertex positions are clip coordinates already, so
        // -0.75 on a 64-pixel surface is pixel 8 and 0.75 is pixel 56.
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetProjectionMatrix(identity);
        device.UpdateViewProjectionMatrix();
        device.SetWorldMatrix(identity);
        const ColorRGBAf background = scene == Scene::BlendedQuads ? ColorRGBAf(0, 0, 1, 1) : ColorRGBAf(0, 0, 0, 1);
        device.Clear(kGfxClearAll, background, 1.0f, 0);
        BindProgram(device, m_VertexColor);
        device.SetRasterState(device.CreateRasterState(GfxRasterStateDesc()));
        // For scenes where draw order alone decides: every fragment passes and none writes depth.
        GfxDepthStateDesc always;
        always.depthWrite = 0;
        always.depthFunc = kFuncAlways;
        switch (scene)
        {
        case Scene::CorneredTriangle:
            Draw(device,
                 {{-0.8f, -0.8f, 0, 255, 0, 0, 255}, {0, 0.8f, 0, 0, 255, 0, 255}, {0.8f, -0.8f, 0, 0, 0, 255, 255}},
                 {0, 1, 2});
            return;
        case Scene::BlendedQuads:
        {
            // Red at z -0.5 lands at depth 0.25 and green at 0.5 lands at 0.75, with depth cleared
            // to 1. Where they overlap green fails the test against red, although it is drawn
            // later.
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
            return;
        }
        case Scene::RenderTextureResolve:
        {
            // A red triangle on blue in a multisampled target, resolved into
            // a texture that is then drawn into the frame.
            device.SetDepthState(device.CreateDepthState(always));
            // Both multisampled surfaces are given an empty texture ID, while the resolved one
            // gets a real ID, as that is what DrawTexture samples. Colour and depth must match in
            // size and sample count to be bound together.
            RenderSurface* msaa =
                device.CreateRenderColorSurface(TextureID(), 32, 32, 4, 1, kTexDim2D, kRTFormatARGB32, 0);
            RenderSurface* msaaDepth =
                device.CreateRenderDepthSurface(TextureID(), 32, 32, 4, 1, kTexDim2D, kDepth24Stencil8, 0);
            const TextureID texture = device.CreateTextureID();
            RenderSurface* resolved =
                device.CreateRenderColorSurface(texture, 32, 32, 1, 1, kTexDim2D, kRTFormatARGB32, 0);
            device.SetRenderTargets(Targets(msaa, msaaDepth));
            device.SetViewport(RectInt(0, 0, 32, 32));
            device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
            // The triangle covers the lower left half of the target, so the texture comes out red
            // below the diagonal from the upper left to the lower right, and blue above it.
            Draw(device, {{-1, -1, 0, 255, 0, 0, 255}, {-1, 1, 0, 255, 0, 0, 255}, {1, -1, 0, 255, 0, 0, 255}},
                 {0, 1, 2});
            // The resolve comes after the draw and before the texture is sampled; earlier, the
            // texture would lack the triangle.
            device.ResolveColorSurface(msaa, resolved);
            device.SetRenderTargets(Targets(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
            // The viewport was narrowed to the 32 by 32 target; left so, the quad would be drawn
            // into a corner of the frame.
            device.SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
            DrawTexture(device, texture);
            for (RenderSurface* surface : {msaa, msaaDepth, resolved})
                device.DestroyRenderSurface(surface);
            return;
        }
        case Scene::Upload:
        {
            device.SetDepthState(device.CreateDepthState(always));
            std::vector<uint8_t> pixels;
            // Each texel gets its own colour, so a flipped, swapped or shifted upload shows. Texel
            // (3, 3) is 240, 240, 255 - 120 = 135, and no value leaves the range of a byte.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    pixels.insert(pixels.end(), {uint8_t(x * 80), uint8_t(y * 80), uint8_t(255 - x * 40), 255});
            const TextureID texture = device.CreateTextureID();
            device.UploadTexture2D(texture, kTexDim2D, pixels.data(), int(pixels.size()), 4, 4, kThreadedRGBA8, 1, 0,
                                   0);
            DrawTexture(device, texture);
            device.DeleteTexture(texture);
            return;
        }
        case Scene::ComputeWrite:
        {
            device.SetDepthState(device.CreateDepthState(always));
            const TextureID texture = device.CreateTextureID();
            // Null data with size 0 asks for a texture without initial pixels. The shader then
            // writes all 64 texels.
            device.UploadTexture2D(texture, kTexDim2D, nullptr, 0, 8, 8, kThreadedRGBA8, 1, 0, 0);
            // The size leaves out the string's terminating zero.
            ComputeProgramHandle program =
                device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(kGradient), sizeof(kGradient) - 1);
            // Parallel arrays of one entry. Bind point 0 matches the shader's binding = 0, and the
            // kind marks the entry as a texture to write, so the buffer ID stays empty.
            const int32_t bindPoints[] = {0};
            const uint32_t kinds[] = {kComputeRandomWriteTexture};
            const TextureID textures[] = {texture};
            const int32_t mips[] = {0};
            const ComputeBufferID buffers[] = {ComputeBufferID()};
            device.SetComputeProgram(program);
            device.UpdateComputeResources(ComputeTextureBindings{}, ComputeSamplerBindings{},
                                          ComputeConstantBufferBindings{},
                                          ComputeBufferBindings{1, bindPoints, kinds, textures, mips, buffers});
            // One group of 8 by 8 invocations covers the 8 by 8 texture, one invocation per texel.
            // Coordinates 0 to 7 divided by 7 give the full range from 0 to 1.
            device.DispatchComputeProgram(program, 1, 1, 1);
            DrawTexture(device, texture);
            device.DestroyComputeProgram(program);
            device.DeleteTexture(texture);
            return;
        }
        }
    }

    // For a client with a render thread. The read needs the context on this thread, and the
    // ownership is given back afterwards so that the render thread can go on to EndFrame.
    Image ReadClientFrame()
    {
        // Taking the device waits for the render thread to be done.
        m_Client->AcquireThreadOwnership();
        Image frame = ReadFrame();
        m_Client->ReleaseThreadOwnership();
        return frame;
    }

    GlslGpuProgramGLES* m_VertexColor = nullptr;
    GlslGpuProgramGLES* m_Textured = nullptr;
    // Null until CreateClient and again after DestroyClient; BindProgram chooses its path by it.
    GfxDeviceClient* m_Client = nullptr;
    std::vector<uint8_t> m_Values;
};

// One run of the scene test: what is drawn, and the flags the client is created with.
struct SceneCase
{
    // Used as the gtest parameter name and in image file names, so it must be unique and made of
    // letters and digits.
    const char* name;
    Scene scene;
    uint32_t flags;
};

class ThreadedClientSceneTest : public ThreadedClientPixelTest, public testing::WithParamInterface<SceneCase>
{
};

// The scene's own colours, so that no empty frame passes.
void ExpectSceneColours(Scene scene, const Image& frame)
{
    switch (scene)
    {
    case Scene::CorneredTriangle:
        // The samples sit just inside the corners, where the interpolated colour is near the
        // vertex's own but not equal to it. On a 64-pixel surface pixel (9, 7) is about 93 percent
        // red, roughly 237, hence a bound of 220.
        EXPECT_GT(At(frame, 9, 7)[0], 220);
        EXPECT_GT(At(frame, 32, 56)[1], 220);
        EXPECT_GT(At(frame, 54, 7)[2], 220);
        return;
    case Scene::BlendedQuads:
    {
        // On a 64-pixel surface red covers 8 to 40 and green 24 to 56, so (16, 16) is red alone,
        // (60, 4) background and (48, 48) green over blue.
        EXPECT_EQ((Pixel{255, 0, 0, 255}), At(frame, 16, 16));
        EXPECT_EQ((Pixel{0, 0, 255, 255}), At(frame, 60, 4));
        const Pixel blended = At(frame, 48, 48);
        // Alpha 128 of 255 is about 0.502: green gives 255 * 0.502 = 128 and the blue behind keeps
        // 127. The tolerance of 2 allows for rounding.
        EXPECT_NEAR(blended[1], 128, 2);
        EXPECT_NEAR(blended[2], 127, 2);
        return;
    }
    case Scene::RenderTextureResolve:
        EXPECT_EQ((Pixel{0, 0, 0, 255}), At(frame, 2, 2)) << "outside the quad";
        // Pixel 12 is about a tenth of the way into the quad on both axes, below the triangle's
        // diagonal; pixel 50 is nearly nine tenths in, above it.
        EXPECT_EQ((Pixel{255, 0, 0, 255}), At(frame, 12, 12)) << "the triangle";
        EXPECT_EQ((Pixel{0, 0, 255, 255}), At(frame, 50, 50)) << "the target's clear";
        return;
    case Scene::Upload:
        EXPECT_EQ((Pixel{0, 0, 255, 255}), At(frame, 10, 10)) << "texel (0, 0)";
        EXPECT_EQ((Pixel{240, 240, 135, 255}), At(frame, 53, 53)) << "texel (3, 3)";
        return;
    case Scene::ComputeWrite:
        EXPECT_EQ(0, At(frame, 10, 10)[0]) << "texel (0, 0)";
        EXPECT_EQ(255, At(frame, 53, 53)[0]) << "texel (7, 7)";
        EXPECT_EQ(255, At(frame, 53, 53)[1]);
        // The shader's 0.5 is 127.5 in eight bits and may round either way.
        EXPECT_NEAR(At(frame, 53, 53)[2], 128, 1);
        return;
    }
}

TEST_P(ThreadedClientSceneTest, TheClientDrawsTheFrameOfTheDeviceAlone)
{
    const SceneCase& c = GetParam();
    // The reference frame comes first, because CreateClient stops the fixture's device. It is read
    // before EndFrame, as the client's frame is below.
    DrawScene(*m_Device, c.scene);
    const Image direct = ReadFrame();
    m_Device->EndFrame();
    ExpectSceneColours(c.scene, direct);
    if (HasFailure())
        WritePNG(::testing::TempDir() + "threaded-client-direct-" + c.name + ".png", direct);
    // A wrong reference ends the test here, since a client matching it would prove nothing. The
    // colours need no second check on the client's frame, which has to equal this one.
    ASSERT_FALSE(HasFailure()) << "the direct device's frame is written to " << ::testing::TempDir();

    CreateClient(c.flags);
    ASSERT_FALSE(HasFatalFailure());
    // Starts after the client is created, so the check at the end covers what is logged while
    // drawing, reading and ending the frame.
    LogCapture capture;
    DrawScene(*m_Client, c.scene);
    const Image frame = (c.flags & kGfxCreateThreaded) != 0 ? ReadClientFrame() : ReadFrame();
    m_Client->EndFrame();
    // The frames must be equal in full. MatchesImage is evaluated just when they differ, because
    // gtest builds the streamed message on failure alone.
    EXPECT_EQ(direct, frame) << MatchesImage(std::string("threaded-client-") + c.name, frame, direct, 0);
    EXPECT_EQ("", capture.Text());
}

// Each of the five scenes runs twice. The names ending in Direct still go through a
// GfxDeviceClient, one without a render thread; the device alone is the reference inside each run.
INSTANTIATE_TEST_SUITE_P(
    Scenes, ThreadedClientSceneTest,
    testing::Values(SceneCase{"TriangleThreaded", Scene::CorneredTriangle, kGfxCreateThreaded},
                    SceneCase{"QuadsThreaded", Scene::BlendedQuads, kGfxCreateThreaded},
                    SceneCase{"RenderTextureThreaded", Scene::RenderTextureResolve, kGfxCreateThreaded},
                    SceneCase{"UploadThreaded", Scene::Upload, kGfxCreateThreaded},
                    SceneCase{"ComputeThreaded", Scene::ComputeWrite, kGfxCreateThreaded},
                    SceneCase{"TriangleDirect", Scene::CorneredTriangle, 0},
                    SceneCase{"QuadsDirect", Scene::BlendedQuads, 0},
                    SceneCase{"RenderTextureDirect", Scene::RenderTextureResolve, 0},
                    SceneCase{"UploadDirect", Scene::Upload, 0}, SceneCase{"ComputeDirect", Scene::ComputeWrite, 0}),
    [](const testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

// The render thread lets go of the context when it ends: the thread that
// destroys the device takes it, and the context is free for this thread after.
TEST_F(ThreadedClientPixelTest, TheContextIsFreeAgainOnceTheClientIsDestroyed)
{
    CreateClient(kGfxCreateThreaded);
    ASSERT_FALSE(HasFatalFailure());
    // The frame is neither read nor ended, so the client is destroyed straight after the scene's
    // calls.
    DrawScene(*m_Client, Scene::CorneredTriangle);
    DestroyClient();
    // A context can be current on one thread at a time, so this call succeeds only if the ended
    // render thread no longer holds it. TearDown's own DestroyClient then finds a null client and
    // returns.
    EXPECT_TRUE(uikit::GLContext::SetCurrent(m_Context)) << uikit::GLContext::LastError();
}
} // namespace
} // namespace glestest
