/*
 * Checks which texture a layer's drawables carry, how many can be out at once, and which pixels
 * the default framebuffer holds after a present. The fixture gives the inherited device to a fresh
 * layer of 12 by 10 points for each test, and the expected sizes, byte counts and row numbers
 * derive from those bounds. Drawables arrive as raw pointers whose lifetime an autorelease pool
 * governs, so closing a pool is what frees them for reuse. Presenting goes through a command
 * buffer: the request is recorded first and takes effect on commit.
 */
#include "Platform/Metal/MTLBlitCommandEncoder.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MetalLayer.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using namespace metal;

class MetalLayerTest : public MetalQueueTest
{
protected:
    void SetUp() override
    {
        // The base runs first because it provides m_Device. When that is null, m_Layer stays
        // empty.
        MetalQueueTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_Layer = std::make_shared<MetalLayer>();
        m_Layer->setDevice(m_Device);
        m_Layer->SetBounds(uikit::Rect{uikit::Point{0, 0}, uikit::Size{12, 10}});
    }
    void TearDown() override
    {
        // The layer uses the base fixture's device, so it is dropped before the base tears down.
        m_Layer.reset();
        MetalQueueTest::TearDown();
    }

    std::shared_ptr<MetalLayer> m_Layer;
};

TEST_F(MetalLayerTest, DrawablesAreTexturesOfTheLayersFormatAndSize)
{
    MetalDrawable* drawable = m_Layer->nextDrawable();
    ASSERT_NE(nullptr, drawable);
    MTLTexture* texture = drawable->texture();
    EXPECT_EQ(MTLPixelFormatBGRA8Unorm, texture->pixelFormat());
    EXPECT_EQ(12u, texture->width());
    EXPECT_EQ(10u, texture->height());
    EXPECT_NE(0u, texture->usage() & MTLTextureUsageRenderTarget);
    EXPECT_EQ(m_Layer, drawable->layer());
    EXPECT_EQ(1, m_Layer->DrawablesInUse());

    // The drawable size follows the bounds times the scale, so 12 points at scale 2 give 24
    // pixels.
    m_Layer->SetContentsScale(2.0);
    EXPECT_EQ(24, m_Layer->DrawableSizeWidth());
    // An explicit size takes the place of the derived one: the next texture is 7 by 5, not 24 by
    // 20.
    m_Layer->setDrawableSize(7, 5);
    m_Layer->setPixelFormat(MTLPixelFormatRGBA8Unorm);
    MetalDrawable* sized = m_Layer->nextDrawable();
    ASSERT_NE(nullptr, sized);
    EXPECT_EQ(7u, sized->texture()->width());
    EXPECT_EQ(5u, sized->texture()->height());
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm, sized->texture()->pixelFormat());

    LogCapture log;
    // A refused format leaves the previous one in force and logs once.
    m_Layer->setPixelFormat(MTLPixelFormatRGBA16Float);
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm, m_Layer->pixelFormat()) << "a format it cannot present is refused";
    EXPECT_EQ(1u, log.Count("cannot be presented")) << log.Text();

    // Both sources of the size are cleared, the explicit one and the bounds.
    m_Layer->setDrawableSize(0, 0);
    m_Layer->SetBounds(uikit::Rect{});
    EXPECT_EQ(nullptr, m_Layer->nextDrawable()) << "no pixels, no drawable";
    std::shared_ptr<MetalLayer> deviceless = std::make_shared<MetalLayer>();
    // These bounds are usable, so the absent device is what makes nextDrawable answer null.
    deviceless->SetBounds(uikit::Rect{uikit::Point{0, 0}, uikit::Size{4, 4}});
    EXPECT_EQ(nullptr, deviceless->nextDrawable());
}

TEST_F(MetalLayerTest, AtMostThreeDrawablesAreOutAndTheirTexturesComeBack)
{
    // Serials are kept instead of pointers, because the drawables are gone once the pool closes.
    uint64_t serials[3] = {};
    {
        // Nothing here is presented: the end of this scope alone takes the count in use from 3 to
        // 0.
        AutoreleasePool pool;
        for (uint64_t& serial : serials)
        {
            MetalDrawable* drawable = m_Layer->nextDrawable();
            ASSERT_NE(nullptr, drawable);
            serial = drawable->texture()->Serial();
        }
        EXPECT_EQ(3, m_Layer->DrawablesInUse());
        // The fourth waits its time for one to come back, then gives up.
        EXPECT_EQ(nullptr, m_Layer->nextDrawable());
    }
    EXPECT_EQ(0, m_Layer->DrawablesInUse());
    MetalDrawable* again = m_Layer->nextDrawable();
    ASSERT_NE(nullptr, again);
    // Any of the three serials will do, so the order in which textures are reused stays free.
    EXPECT_NE(std::end(serials), std::find(std::begin(serials), std::end(serials), again->texture()->Serial()))
        << "a texture handed out before";
}

TEST_F(MetalLayerTest, APresentedDrawableShowsItsImageTopRowOnTop)
{
    std::vector<uint8_t> shown;
    int presents = 0;
    m_Layer->SetPresentObserver(
        [&](uikit::GLLayer&)
        {
            ++presents;
            // The default framebuffer, rows from the bottom as GL reads them.
            shown.assign(12 * 10 * 4, 0);
            glReadPixels(0, 0, 12, 10, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
        });
    MetalDrawable* drawable = m_Layer->nextDrawable();
    ASSERT_NE(nullptr, drawable);
    StrongRef<MTLTextureDescriptor> descriptor = New<MTLTextureDescriptor>(MTLTextureDescriptor::StaticClass());
    descriptor->setWidth(12);
    descriptor->setHeight(3);
    StrongRef<MTLTexture> red = m_Device->newTextureWithDescriptor(descriptor);
    ClearTexture(red, MTLClearColorMake(1, 0, 0, 1));
    // Blue below red also exposes swapped channels, since the drawable is BGRA and the read back
    // is RGBA.
    ClearTexture(drawable->texture(), MTLClearColorMake(0, 0, 1, 1));

    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    // The image's top three rows red.
    MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
    // Metal counts rows from the top, so a zero destination origin covers image rows 0 to 2.
    blit->copyFromTexture(red, 0, 0, MTLOrigin{}, MTLSize{12, 3, 1}, drawable->texture(), 0, 0, MTLOrigin{});
    blit->endEncoding();
    commands->presentDrawable(drawable);
    EXPECT_EQ(0, presents) << "presented when the buffer is committed";
    commands->commit();
    EXPECT_EQ(1, presents);
    EXPECT_TRUE(drawable->IsPresented());
    commands->waitUntilCompleted();
    ASSERT_EQ(12u * 10u * 4u, shown.size());
    auto at = [&](int x, int yFromBottom)
    {
        // Four bytes per pixel, 12 pixels per row: at(5, 9) starts at byte (9 * 12 + 5) * 4 = 452.
        return std::array<uint8_t, 4>{shown[(yFromBottom * 12 + x) * 4], shown[(yFromBottom * 12 + x) * 4 + 1],
                                      shown[(yFromBottom * 12 + x) * 4 + 2], shown[(yFromBottom * 12 + x) * 4 + 3]};
    };
    // Image row r is GL row 9 - r, so red rows 0 to 2 read back as 9 to 7, and 6 is the first blue
    // one.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), at(5, 9)) << "the top row";
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), at(5, 7));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), at(5, 6));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), at(5, 0)) << "the bottom row";

    // A drawable presented on a committed buffer, or nil, is ignored.
    LogCapture log;
    // Only the real drawable is logged; the nil one passes silently, hence a count of 1.
    commands->presentDrawable(m_Layer->nextDrawable());
    commands->presentDrawable(nullptr);
    EXPECT_EQ(1u, log.Count("presented on a committed command buffer")) << log.Text();
    EXPECT_EQ(1, presents);
    // The observer holds references to this test's locals, so it is detached before they go out of
    // scope.
    m_Layer->SetPresentObserver(nullptr);
}
} // namespace
