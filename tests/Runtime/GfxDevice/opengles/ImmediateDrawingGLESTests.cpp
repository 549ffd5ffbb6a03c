// The drawn clear and the blit quad on the OpenGL ES device on Mesa, with
// the built-in clear and blit shaders as the data builder reads them, read
// back from the headless surface.

#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <string>

namespace glestest
{
namespace
{
// Draws quads with built-in shaders that have no shader object around them, and compares the frame
// with an image computed pixel by pixel. For a blit, applying the pass yields the vertex channels,
// FillBlitQuad fills a chunk and DrawBlitQuad draws it with those channels. Frames are read back
// before EndFrame. The fixture owns the runtime shaders and one texture; the last test replaces
// the fixture's device with a client, so it frees both itself while the device they were used on
// is still there.
const Pixel kBackground = {51, 102, 153, 255};

// Shaders and texture are held by raw pointer and freed in TearDown, before the base's own
// teardown. A test that frees them earlier must clear the list or null the pointer, or they would
// be freed twice.
class ImmediateDrawingGLESTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Runs once per process; the vertex formats below are set up again for each test.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
        StaticVertexFormat::InitializeAll();
    }

    void TearDown() override
    {
        for (Tintwork::RuntimeShader* shader : m_Shaders)
            CORVA_DELETE(shader, kMemShader);
        m_Shaders.clear();
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        MesaDeviceTest::TearDown();
    }

    // A built-in shader from its description, without an owning shader object.
    Tintwork::RuntimeShader* LoadBuiltin(const char* file)
    {
        // The parsed description and the dependency list are locals, dropped on return; only the
        // runtime shader lives on.
        SerializedShader parsed;
        std::string error;
        EXPECT_TRUE(ReadShaderDescription(std::string(TestDataFolder()) + "/../../Content/Shaders/Builtin", file,
                                          parsed, error))
            << error;
        dynamic_array<ShaderPPtr> dependencies(kMemShader);
        Tintwork::RuntimeShader* shader = Tintwork::CreateRuntimeShader(parsed, dependencies, true, nullptr);
        // A null result is returned without being recorded, so callers have to check it. A
        // recorded shader stays valid until m_Shaders is emptied.
        if (shader != nullptr)
            m_Shaders.push_back(shader);
        return shader;
    }

    // The frame the pixel function gives.
    template <class F> static Image Expected(F pixel)
    {
        // Rows are stored from the bottom up, the order in which the tests compare them with
        // ReadFrame.
        Image image(size_t(kSurfaceSize) * kSurfaceSize);
        for (int y = 0; y < kSurfaceSize; ++y)
            for (int x = 0; x < kSurfaceSize; ++x)
                image[size_t(y) * kSurfaceSize + size_t(x)] = pixel(x, y);
        return image;
    }

    std::vector<Tintwork::RuntimeShader*> m_Shaders;
    Texture2D* m_Texture = nullptr;
};

TEST_F(ImmediateDrawingGLESTest, ADrawnClearOfAQuarterViewportLeavesTheRestOfTheTarget)
{
    Tintwork::RuntimeShader* clear = LoadBuiltin("Internal-Clear.shader");
    ASSERT_NE(nullptr, clear);
    ASSERT_EQ(8, clear->GetSubShader(size_t(clear->m_ActiveSubShader))->GetPassCount());
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    // A colour clear and a full clear must leave the same colours, so both are held to one
    // expected picture.
    for (uint32_t flags : {uint32_t(kClearColor), uint32_t(kClearAll)})
    {
        SCOPED_TRACE(flags);
        // These fractions of 255 are 51, 102 and 153, the values of kBackground, so the two have
        // to change together.
        StartFrame(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
        // The clear quad fills whatever viewport is set, here the lower left 32 x 32 of a 64 x 64
        // surface. The full viewport is put back before the frame is read.
        m_Device->SetViewport(RectInt(0, 0, 32, 32));
        ShaderPassContext context;
        DrawClearQuad(clear, nullptr, flags, red, context);
        m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));

        const Image expected = Expected(
            [](int x, int y) {
                return x < 32 && y < 32 ? Pixel{255, 0, 0, 255} : kBackground;
            });
        EXPECT_TRUE(MatchesImage("drawn-clear-" + std::to_string(flags), ReadFrame(), expected, 1));
        m_Device->EndFrame();
    }
}

TEST_F(ImmediateDrawingGLESTest, ABlitQuadDrawsAKnownTextureOverTheTarget)
{
    Tintwork::RuntimeShader* blit = LoadBuiltin("BlitCopy.shader");
    ASSERT_NE(nullptr, blit);
    // Four by four texels, each its own colour; row 0 is the bottom one.
    const int kTexels = 4;
    // Red and blue tell the column and green tells the row, so a swapped or mirrored texel shows
    // up. The extremes stay within a byte: 40 + 180 = 220, 30 + 210 = 240 and 200 - 120 = 80.
    std::vector<ColorRGBA32> texels;
    for (int y = 0; y < kTexels; ++y)
        for (int x = 0; x < kTexels; ++x)
            texels.push_back(ColorRGBA32(uint8_t(40 + 60 * x), uint8_t(30 + 70 * y), uint8_t(200 - 40 * x), 255));
    m_Texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(m_Texture->InitTexture(kTexels, kTexels, kTexFormatRGBA32, 0, 1, -1, 0));
    m_Texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
    // Each texel is magnified 16 times, and nearest filtering keeps the block edges hard enough to
    // compare pixel by pixel.
    m_Texture->SetFilterMode(kTexFilterNearest);
    m_Texture->UploadTexture(false);

    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    ShaderPropertySheet material(kMemShader);
    material.SetTextureWithScaleOffset(TexturePropertyNames(mainTex), m_Texture, Vector2f(1, 1), Vector2f(0, 0));
    // A bare sheet has none of the shader's defaults: the blit's tint is white.
    FastPropertyName tint;
    tint.Init("_Color");
    material.SetVector(tint, Vector4f(1, 1, 1, 1));

    for (bool flip : {false, true})
    {
        SCOPED_TRACE(flip);
        StartFrame(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
        // The quad is given in 0 to 1 coordinates, which this matrix stretches over the whole
        // target.
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f);
        ShaderPassContext context;
        Tintwork::Pass* pass = blit->GetSubShader(size_t(blit->m_ActiveSubShader))->GetPass(0);
        const int32_t channels = pass->ApplyPass(0, &material, context, nullptr, nullptr);
        // Checked before the cast below, which would turn -1 into a mask with all bits set.
        ASSERT_NE(-1, channels);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(FillBlitQuad(*m_Device, flip, Rectf(0, 0, 1, 1), chunk));
        DrawBlitQuad(*m_Device, uint32_t(channels), chunk);

        // Each texel covers 16 x 16 pixels; flipped, the rows come upside down.
        const Image expected = Expected(
            [&](int x, int y)
            {
                // For y = 20 the division gives row 1 upright and 4 - 1 - 1 = 2 flipped.
                const int row = flip ? kTexels - 1 - y / 16 : y / 16;
                const ColorRGBA32& c = texels[size_t(row * kTexels + x / 16)];
                return Pixel{c.r, c.g, c.b, c.a};
            });
        EXPECT_TRUE(MatchesImage(std::string("blit-quad-") + (flip ? "flipped" : "upright"), ReadFrame(), expected, 1));
        m_Device->EndFrame();
    }
}
// A client without a render thread in front of the device binds the pass's
// programs through the device's threadable path (the device itself refuses
// the main-thread form): a blended quad and a textured blit read back as the
// device alone draws them.
TEST_F(ImmediateDrawingGLESTest, AClientWithoutARenderThreadDrawsWhatTheDeviceDraws)
{
    const int kTexels = 4;
    // At the last index, 15, the channels are 245, 50 and 225, so no value wraps and all sixteen
    // texels differ.
    std::vector<ColorRGBA32> texels;
    for (int i = 0; i < kTexels * kTexels; ++i)
        texels.push_back(ColorRGBA32(uint8_t(20 + 15 * i), uint8_t(230 - 12 * i), uint8_t(90 + 9 * i), 255));
    m_Texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(m_Texture->InitTexture(kTexels, kTexels, kTexFormatRGBA32, 0, 1, -1, 0));
    m_Texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
    // There is no upload here: drawFrame uploads the texture anew for the device it draws on.
    m_Texture->SetFilterMode(kTexFilterNearest);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    ShaderPropertySheet material(kMemShader);
    material.SetTextureWithScaleOffset(TexturePropertyNames(mainTex), m_Texture, Vector2f(1, 1), Vector2f(0, 0));
    // A bare sheet has none of the shader's defaults: the blit's tint is white.
    FastPropertyName tint;
    tint.Init("_Color");
    material.SetVector(tint, Vector4f(1, 1, 1, 1));

    // The texture over the whole target, then a half-transparent quad in the
    // middle; the shaders' states and programs are each device's own.
    const auto drawFrame = [&](GfxDevice& device)
    {
        // Loaded inside the lambda, so each run builds its shaders with its own device in place.
        // The upload, the matrix and ApplyPass take no device argument, so the device passed in
        // must also be the current one.
        Tintwork::RuntimeShader* colored = LoadBuiltin("Internal-Colored.shader");
        Tintwork::RuntimeShader* blit = LoadBuiltin("BlitCopy.shader");
        Image frame;
        m_Texture->UploadTexture(false);
        device.BeginFrame();
        device.SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
        device.Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f);
        ShaderPassContext context;
        DynamicVBOChunkHandle chunk;
        const int32_t blitChannels = blit != nullptr ? blit->GetSubShader(size_t(blit->m_ActiveSubShader))
                                                           ->GetPass(0)
                                                           ->ApplyPass(0, &material, context, nullptr, nullptr)
                                                     : -1;
        // If a shader, the pass or the chunk fails, drawing is skipped and the frame stays empty,
        // but the code below still ends the frame and frees the shaders.
        if (colored != nullptr && blitChannels != -1 && FillBlitQuad(device, false, Rectf(0, 0, 1, 1), chunk))
        {
            DrawBlitQuad(device, uint32_t(blitChannels), chunk);
            Tintwork::Pass* pass = colored->GetSubShader(size_t(colored->m_ActiveSubShader))->GetPass(0);
            const int32_t channels = pass->ApplyPass(0, colored->GetDefaultProperties(), context, nullptr, nullptr);
            device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
            // Half-transparent red over the middle: corners at 0.25 and 0.75 cover pixels 16 to 47
            // in both directions.
            device.ImmediateColor(1.0f, 0.0f, 0.0f, 0.5f);
            device.ImmediateVertex(0.25f, 0.25f, -1.0f);
            device.ImmediateVertex(0.25f, 0.75f, -1.0f);
            device.ImmediateVertex(0.75f, 0.75f, -1.0f);
            device.ImmediateVertex(0.75f, 0.25f, -1.0f);
            device.ImmediateEnd();
            frame = ReadFrame();
        }
        device.EndFrame();
        // Freed here rather than in TearDown, because the next run uses another device and these
        // must go while theirs still exists.
        for (Tintwork::RuntimeShader* shader : m_Shaders)
            CORVA_DELETE(shader, kMemShader);
        m_Shaders.clear();
        return frame;
    };
    const Image direct = drawFrame(*m_Device);
    ASSERT_FALSE(direct.empty());
    const auto texel = [&](int x, int y)
    {
        const ColorRGBA32& c = texels[size_t(y / 16 * kTexels + x / 16)];
        return Pixel{c.r, c.g, c.b, c.a};
    };
    // Both points lie outside the quad, so they show the bare texture: texel 0 is 20, 230, 90 and
    // texel 15 is 245, 50, 225.
    EXPECT_EQ(texel(2, 2), At(direct, 2, 2));
    EXPECT_EQ(texel(60, 60), At(direct, 60, 60));
    // Pixel (40, 24) lies under the quad and shows texel 1 * 4 + 2 = 6, which is 110, 158, 144.
    // Blended, red becomes (255 + 110) / 2 = 182 and blue 144 / 2 = 72.
    const Pixel under = texel(40, 24);
    const Pixel blended = At(direct, 40, 24);
    EXPECT_NEAR(blended[0], (255 + under[0]) / 2, 2) << "the quad over the texture";
    EXPECT_NEAR(blended[2], under[2] / 2, 2);

    StopDevice();
    // Capture starts after the direct run, so the log searched at the end comes from the client's
    // run alone.
    LogCapture capture;
    GfxDevice* client = CreateGfxDeviceWithClient(kRendererOpenGLES3x, 0);
    ASSERT_NE(nullptr, client);
    // The surface belongs to the real device behind the client, so it is registered there and not
    // on the client.
    glestest::RegisterHeadlessSurface(
        *static_cast<GfxDeviceGLES*>(static_cast<GfxDeviceClient*>(client)->GetRealDevice()));
    // Must come before drawFrame, whose calls without a device argument go to the current device.
    SetGfxDevice(client);
    const Image frame = drawFrame(*client);
    // The texture was last uploaded through the client, so it is destroyed before the client goes,
    // and nulled so that TearDown leaves it alone.
    DestroySingleObject(m_Texture);
    m_Texture = nullptr;
    // The global pointer is cleared before the delete, so it does not point at a freed device.
    SetGfxDevice(nullptr);
    CORVA_DELETE(client, kMemGfxDevice);
    SetGfxThreadingMode(0);
    // No tolerance here: both runs draw the same data with the same shaders, so the client must
    // change nothing.
    EXPECT_TRUE(MatchesImage("client-without-render-thread", frame, direct, 0));
    // A matching picture is not enough; neither refusal may appear in the log either.
    for (const char* refused : {"Don't call SetShadersMainThread", "GL.End requires material.SetPass before!"})
        EXPECT_EQ(std::string::npos, capture.Text().find(refused)) << capture.Text();
}
} // namespace
} // namespace glestest
