// Render textures made, drawn into and resolved through the OpenGL ES device
// on Mesa, read back from the GPU.

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"

#include <array>
#include <vector>

namespace glestest
{
namespace
{
// Render textures made by a test stay in m_Made until TearDown, so a test that stops at a failed
// ASSERT still has them destroyed while the device exists.
class RenderTextureGLESTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        // GTEST_SKIP and fatal assertions in the base SetUp only return from it, so the outcome is
        // checked here before anything else is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The static initialiser runs once per process, however many tests follow. The surface
        // owner map below is set up again for each test, because TearDown cleans it up.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped SetUp too, hence the null check. The target is
        // unbound before the loop below destroys it.
        if (m_Device != nullptr)
            RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        for (Object* object : m_Made)
            DestroySingleObject(object);
        m_Made.clear();
        RenderTexture::CleanupSurfaceOwnerMap();
        MesaDeviceTest::TearDown();
    }

    // Returns a configured texture on which Create() has not been called, so a caller can still
    // change its dimension or depth format. The fixture keeps ownership; callers must not destroy
    // the result.
    RenderTexture* MakeRT(int32_t width, int32_t height, int32_t samples = 1)
    {
        auto* rt = static_cast<RenderTexture*>(
            CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        rt->Reset();
        rt->SetName("target");
        rt->SetWidth(width);
        rt->SetHeight(height);
        rt->SetColorFormat(kRTFormatARGB32);
        rt->SetAntiAliasing(samples);
        m_Made.push_back(rt);
        return rt;
    }

    // Level 0 of the texture that samplers see (the resolved one when multisampled).
    std::vector<uint8_t> ReadTexture(RenderTexture& rt)
    {
        // The native pointer carries the GL name as its integer value. Casting through uintptr_t
        // makes the narrowing to 32 bits explicit on 64-bit builds.
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(rt.GetTextureID())));
        EXPECT_NE(0u, name);
        std::vector<uint8_t> read =
            ReadTextureLevel(name, GL_TEXTURE_2D, 0, -1, rt.GetDesc().width, rt.GetDesc().height);
        // The readback works on GL directly, so the device must not rely on state it cached
        // earlier.
        m_Device->InvalidateState();
        return read;
    }

    std::vector<Object*> m_Made;
};

TEST_F(RenderTextureGLESTest, ARenderTextureClearedToAColourReadsBackAsIt)
{
    RenderTexture* rt = MakeRT(32, 16);
    ASSERT_TRUE(rt->Create());
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    m_Device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
    // Left, its texture holds the colour.
    RenderTexture::SetActive(nullptr);
    // 0.5 scales to 127.5 in an 8-bit channel, which is expected as 128.
    EXPECT_TRUE(AllPixelsAre(ReadTexture(*rt), {255, 128, 0, 255}));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTextureGLESTest, AMultisampledTextureIsResolvedWhenItIsLeft)
{
    if (GetGraphicsCaps().gles.maxSamples < 4)
        GTEST_SKIP() << "the context has no 4-sample targets";
    RenderTexture* rt = MakeRT(16, 16, 4);
    ASSERT_TRUE(rt->Create());
    ASSERT_NE(nullptr, rt->GetResolvedSurface()) << "a multisampled colour surface resolves into a texture";
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    // Leaving it resolves into the texture samplers read.
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(AllPixelsAre(ReadTexture(*rt), {0, 255, 0, 255}));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}
TEST_F(RenderTextureGLESTest, EachSliceOfAVolumeRenderTextureHoldsWhatWasDrawnIntoIt)
{
    ASSERT_TRUE(GetGraphicsCaps().hasRenderTo3D) << "an OpenGL ES 3 context renders into volume slices";
    RenderTexture* rt = MakeRT(8, 8);
    rt->SetDimension(kTexDim3D);
    rt->SetVolumeDepth(3);
    rt->SetDepthFormat(kDepthFormatNone);
    ASSERT_TRUE(rt->Create());
    // One distinct colour per slice: if the three clears all landed in slice 0, it would read back
    // blue instead of red.
    const std::array<uint8_t, 4> colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int slice = 0; slice < 3; ++slice)
    {
        // The last argument selects the slice that the following clear writes.
        ASSERT_TRUE(RenderTexture::SetActive(rt, 0, -1, slice));
        m_Device->Clear(kGfxClearColor,
                        ColorRGBAf(colors[slice][0] / 255.0f, colors[slice][1] / 255.0f, colors[slice][2] / 255.0f, 1.0f),
                        1.0f, 0);
    }
    RenderTexture::SetActive(nullptr);
    const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(rt->GetTextureID())));
    ASSERT_NE(0u, name);
    // Reading starts only after the last slice is cleared, so a clear that spilled into an earlier
    // slice is caught.
    for (int slice = 0; slice < 3; ++slice)
        EXPECT_TRUE(AllPixelsAre(ReadTextureLevel(name, GL_TEXTURE_3D, 0, slice, 8, 8), colors[slice]))
            << "slice " << slice;
    m_Device->InvalidateState();
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTextureGLESTest, ARenderTexturesDepthIsSampledByALaterPass)
{
    struct Case
    {
        float depth;
        uint8_t expected;
    };
    // Expected bytes are depth times 255, rounded: 0.25 gives 63.75 and so 64, 0.75 gives 191.25
    // and so 191.
    const Case cases[] = {{0.25f, 64}, {0.75f, 191}, {1.0f, 255}};
    for (const Case& c : cases)
    {
        RenderTexture* rt = MakeRT(8, 8);
        rt->SetDepthFormat(kDepthFormat24);
        ASSERT_TRUE(rt->Create());
        ASSERT_TRUE(rt->IsDepthTextureBound()) << "the depth surface is a texture";
        ASSERT_TRUE(RenderTexture::SetActive(rt));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), c.depth, 0);
        // The target is left before its depth is sampled, since GL leaves sampling from a bound
        // attachment undefined.
        RenderTexture::SetActive(nullptr);
        const GLuint depth = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(rt->GetSecondTextureID())));
        ASSERT_NE(0u, depth);
        const std::vector<uint8_t> read = DrawTexels(depth, 8, 8);
        m_Device->InvalidateState();
        // Texels are four bytes wide and only the first byte, red, is compared. The tolerance of 1
        // absorbs rounding in the depth format and the draw.
        for (size_t i = 0; i < read.size(); i += 4)
            ASSERT_NEAR(read[i], c.expected, 1) << "depth " << c.depth << " at texel " << i / 4;
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}
} // namespace
} // namespace glestest
