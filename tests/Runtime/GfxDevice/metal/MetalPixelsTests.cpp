/*
 * Checks the pixels that clears, texture copies, mip generation and presenting leave behind. Each
 * test records work through the device, waits for the command buffer and then compares texture
 * contents or the picture captured at present time. A present observer on the layer does the
 * capturing, so m_Shown is valid only after PresentFrame. The last fixture also makes the device
 * the engine's current one, which the clear quad depends on.
 */
#include "Platform/Metal/MetalLayer.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <GLES3/gl32.h>

#include <vector>

namespace
{
using namespace metaltest;

// The back buffer's drawable is BGRA: red is blue-first in its bytes.
constexpr Rgba kRedBGRA = {0, 0, 255, 255};

class MetalPixelsTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        // Without a device there is nothing to observe, and the shell may be missing as well.
        if (m_Gfx == nullptr)
            return;
        // The observer captures this fixture, so it has to be removed before the fixture goes
        // away; TearDown does that first.
        m_Shell->Layer()->SetPresentObserver(
            [this](uikit::GLLayer&)
            {
                m_Shown.assign(size_t(kBackBufferWidth) * kBackBufferHeight * 4, 0);
                // Reads back as RGBA, so red is (255, 0, 0, 255) here, while the drawable's
                // texture holds the same pixel in BGRA order.
                glReadPixels(0, 0, kBackBufferWidth, kBackBufferHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_Shown.data());
            });
    }
    void TearDown() override
    {
        if (m_Shell)
            m_Shell->Layer()->SetPresentObserver(nullptr);
        MetalDeviceTest::TearDown();
    }

    // Every pixel of what the last present showed is the colour.
    ::testing::AssertionResult Shown(const Rgba& color) const
    {
        // An empty buffer would pass the loop below without comparing anything, so it counts as a
        // failure.
        if (m_Shown.empty())
            return ::testing::AssertionFailure() << "nothing was presented";
        // Stops at the first pixel that differs. The reported number counts along the rows:
        // divided by the width it gives the row, and the remainder is the column.
        for (size_t i = 0; i < m_Shown.size(); i += 4)
        {
            const Rgba pixel = {m_Shown[i], m_Shown[i + 1], m_Shown[i + 2], m_Shown[i + 3]};
            if (pixel != color)
                return ::testing::AssertionFailure() << "pixel " << i / 4 << " is " << int(pixel[0]) << ", "
                                                     << int(pixel[1]) << ", " << int(pixel[2]) << ", " << int(pixel[3]);
        }
        return ::testing::AssertionSuccess();
    }

    // Four bytes per pixel, rows from the bottom up as glReadPixels delivers them. Tests empty it
    // before a second present so that an old picture cannot pass for a new one.
    std::vector<uint8_t> m_Shown;
};

TEST_F(MetalPixelsTest, AFrameClearedRedAndTheNextOpenedWithoutAClear)
{
    // The frame's first pass clears by its load action.
    m_Gfx->BeginFrame();
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ASSERT_NE(nullptr, m_Shell->Drawable());
    // Texture and command buffer are retained before the present, because the test still needs
    // both once the device has moved on to the next frame.
    metal::StrongRef<metal::MTLTexture> first =
        metal::StrongRef<metal::MTLTexture>::Retain(m_Shell->Drawable()->texture());
    metal::StrongRef<metal::MTLCommandBuffer> frame =
        metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
    m_Gfx->PresentFrame();
    frame->waitUntilCompleted();
    EXPECT_TRUE(Shown(kRed));
    EXPECT_TRUE(AllPixels(first, kRedBGRA));

    // The next frame's first pass opens for shader binding, clearing to the
    // frame's (0, 0, 0, 0).
    m_Shown.clear();
    m_Gfx->BeginFrame();
    // With null programs SetShaders has nothing to draw with. It is called because binding shaders
    // opens the pass.
    const GpuProgram* programs[kShaderStageCount] = {};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    const uint8_t* values[kShaderStageCount] = {};
    m_Gfx->SetShaders(programs, parameters, values);
    ASSERT_NE(nullptr, m_Shell->Drawable());
    metal::StrongRef<metal::MTLTexture> second =
        metal::StrongRef<metal::MTLTexture>::Retain(m_Shell->Drawable()->texture());
    frame = metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
    m_Gfx->PresentFrame();
    frame->waitUntilCompleted();
    EXPECT_TRUE(Shown(kClear));
    // Four zero bytes read the same in RGBA and BGRA, so one constant serves both checks.
    EXPECT_TRUE(AllPixels(second, kClear));
}

// Clears are recorded in passes and copies outside them, so the order matters: a copy has to end
// the open pass first, or the clear would not be in its source yet.
TEST_F(MetalPixelsTest, TwoTexturesClearedByTheirPassesCopiedIntoTheHalvesOfAThird)
{
    metal::StrongRef<metal::MTLTexture> red = Texture(metal::MTLPixelFormatRGBA8Unorm, 16);
    metal::StrongRef<metal::MTLTexture> blue = Texture(metal::MTLPixelFormatRGBA8Unorm, 16);
    metal::StrongRef<metal::MTLTexture> both = Texture(metal::MTLPixelFormatRGBA8Unorm, 16);
    Bind({Surface(true, red)}, nullptr);
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Bind({Surface(true, blue)}, nullptr);
    m_Gfx->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    const MetalTextureCopyPlan fromRed{red, both};
    const MetalTextureCopyPlan fromBlue{blue, both};
    MetalTextureCopyRange left;
    left.kind = MetalTextureCopyRange::kRegion;
    // Half of a 16 by 16 texture. The right half uses the same size with its origin at x = 8 in
    // both source and destination.
    left.size = metal::MTLSize{8, 16, 1};
    MetalTextureCopyRange right = left;
    right.sourceOrigin = metal::MTLOrigin{8, 0, 0};
    right.destinationOrigin = metal::MTLOrigin{8, 0, 0};
    CopyTextureMetal(*m_Gfx, fromRed, left);
    EXPECT_FALSE(IsRenderPassOpenMetal()) << "a copy closes the pass";
    CopyTextureMetal(*m_Gfx, fromBlue, right);
    Finish();
    // Columns 7 and 8 lie on either side of the seam and 0 and 15 at the outer edges, so a copy
    // that is one pixel off shows up.
    for (int y : {0, 15})
    {
        EXPECT_EQ(kRed, Pixel(both, 0, y));
        EXPECT_EQ(kRed, Pixel(both, 7, y));
        EXPECT_EQ(kBlue, Pixel(both, 8, y));
        EXPECT_EQ(kBlue, Pixel(both, 15, y));
    }

    // The whole form copies every level; the element form one level at its
    // size.
    metal::StrongRef<metal::MTLTexture> mipped =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 16, metal::MTLTextureType2D, 3);
    metal::StrongRef<metal::MTLTexture> copy = Texture(metal::MTLPixelFormatRGBA8Unorm, 16, metal::MTLTextureType2D, 3);
    // Each level is bound and cleared in a pass of its own, since a pass renders into one level.
    // The levels are 16, 8 and 4 pixels wide.
    for (int level = 0; level < 3; ++level)
    {
        Bind({Surface(true, mipped, kMetalSurfaceHasMipmaps)}, nullptr, level);
        m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    }
    MetalTextureCopyPlan plan{mipped, copy};
    plan.levelCount = 3;
    CopyTextureMetal(*m_Gfx, plan, MetalTextureCopyRange{});
    Finish();
    for (int level = 0; level < 3; ++level)
        EXPECT_TRUE(AllPixels(copy, kGreen, level)) << level;
    metal::StrongRef<metal::MTLTexture> element =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 16, metal::MTLTextureType2D, 3);
    MetalTextureCopyRange one;
    one.kind = MetalTextureCopyRange::kElement;
    one.sourceLevel = 2;
    one.destinationLevel = 2;
    CopyTextureMetal(*m_Gfx, MetalTextureCopyPlan{mipped, element}, one);
    m_Gfx->GetCommandState().Commit(true);
    // Levels 0 and 1 of this texture were never written, so nothing is claimed about them.
    EXPECT_TRUE(AllPixels(element, kGreen, 2)) << "level 2 only";

    // A copy the blit encoder cannot do is the blit shader's, level by level.
    metal::StrongRef<metal::MTLTexture> drawn = Texture(metal::MTLPixelFormatRGBA8Unorm, 16, metal::MTLTextureType2D, 3);
    MetalTextureCopyPlan shaderPlan{mipped, drawn};
    shaderPlan.levelCount = 3;
    // The formats match, so this flag alone sends the copy to the shader instead of the blit
    // encoder.
    shaderPlan.bitwiseCopy = false;
    CopyTextureMetal(*m_Gfx, shaderPlan, MetalTextureCopyRange{});
    Finish();
    for (int level = 0; level < 3; ++level)
        EXPECT_TRUE(AllPixels(drawn, kGreen, level)) << level;
}

// Five levels take 16 down to 1: 16, 8, 4, 2, 1. Only level 0 is cleared, so green in level 1 must
// come from the mip generation, which has to run after the clear recorded just before it.
TEST_F(MetalPixelsTest, TheSecondLevelMadeFromAFirstClearedGreen)
{
    metal::StrongRef<metal::MTLTexture> texture =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 16, metal::MTLTextureType2D, 5);
    RenderSurface* surface = Surface(true, texture, kMetalSurfaceHasMipmaps);
    Bind({surface}, nullptr);
    m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Gfx->GenerateMips(surface);
    Finish();
    EXPECT_TRUE(AllPixels(texture, kGreen, 0));
    EXPECT_TRUE(AllPixels(texture, kGreen, 1));
    EXPECT_EQ(8u, texture->LevelWidth(1));
}
} // namespace

namespace
{
using namespace metaltest;

// The quad a clear draws takes its vertex layout's declaration from the
// engine's device: this device is it here.
class MetalBackBufferClearTest : public MetalPixelsTest
{
protected:
    void SetUp() override
    {
        MetalPixelsTest::SetUp();
        // Remembers the engine's device, which may be null, so that TearDown can put it back.
        m_Previous = GetUncheckedGfxDevice();
        if (m_Gfx != nullptr)
            SetGfxDevice(m_Gfx);
    }
    void TearDown() override
    {
        // Restored before the base class tears down, so that the engine's pointer does not refer
        // to this device while it goes away.
        SetGfxDevice(m_Previous);
        MetalPixelsTest::TearDown();
    }
    GfxDevice* m_Previous = nullptr;
};

// A clear inside the back buffer's open pass draws the clear quad over what
// the pass holds, where the viewport is; the back buffer bound again after a
// texture's pass loads what it held.
TEST_F(MetalBackBufferClearTest, AQuadClearInTheOpenBackBufferPassShowsAndAnotherPassKeepsIt)
{
    m_Gfx->BeginFrame();
    m_Gfx->SetViewport(RectInt(0, 0, kBackBufferWidth, kBackBufferHeight));
    // As the frame's first clear this becomes the load action and fills the whole buffer with red.
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    m_Gfx->SetViewport(RectInt(0, 0, kBackBufferWidth / 2, kBackBufferHeight));
    // The pass is open by now, so this clear is drawn as a quad and the viewport limits it to the
    // left half.
    m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);

    metal::StrongRef<metal::MTLTexture> texture = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    Bind({Surface(true, texture)}, nullptr);
    m_Gfx->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    Bind({m_Gfx->GetBackBufferColorSurface()}, m_Gfx->GetBackBufferDepthSurface());
    // Opens the pass with no clear pending, which makes it load the earlier contents. The blue
    // clear went to the other texture and must not show.
    m_Gfx->EnsureRenderPassMetal();

    metal::StrongRef<metal::MTLCommandBuffer> frame =
        metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
    m_Gfx->PresentFrame();
    frame->waitUntilCompleted();
    // Fatal, because the lookups below index into the buffer.
    ASSERT_FALSE(m_Shown.empty()) << "nothing was presented";
    const auto shownAt = [this](int x, int y)
    {
        const size_t i = (size_t(y) * kBackBufferWidth + size_t(x)) * 4;
        return Rgba{m_Shown[i], m_Shown[i + 1], m_Shown[i + 2], m_Shown[i + 3]};
    };
    // Checks the first and last row, at the outer columns and on both sides of the middle, where
    // green must change to red.
    for (int y : {0, kBackBufferHeight - 1})
    {
        EXPECT_EQ(kGreen, shownAt(0, y)) << y;
        EXPECT_EQ(kGreen, shownAt(kBackBufferWidth / 2 - 1, y)) << y;
        EXPECT_EQ(kRed, shownAt(kBackBufferWidth / 2, y)) << y;
        EXPECT_EQ(kRed, shownAt(kBackBufferWidth - 1, y)) << y;
    }
}
} // namespace
