/*
 * Checks reading pixels back from Metal render targets into CPU images, and grabbing a part of the
 * bound target into another surface. A test fills a surface by a clear or from bytes, binds it,
 * and calls ReadbackImage, CaptureScreenshot or GrabIntoRenderTexture, which work on whatever is
 * bound. Images start out filled with a sentinel byte, so a pixel that was wrongly written, or
 * wrongly skipped, can be seen. Engine rows count from the bottom and Metal's from the top, and
 * many expected values rest on that flip. The last test runs one sequence directly and then
 * through the render thread, and wants equal bytes.
 */
#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/metal/MetalReadback.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace metaltest;

// 171 is more than the tolerance of 1 away from every channel value the tests expect, so it cannot
// pass for a pixel that was read.
constexpr uint8_t kSentinel = 0xAB;

class MetalReadbackTest : public MetalDeviceTest
{
protected:
    // Surfaces are destroyed only after Finish, when the GPU no longer works on them, and before
    // the base class takes the device down. The render thread test deletes the device itself and
    // leaves m_Gfx null, which skips this part.
    void TearDown() override
    {
        if (m_Gfx != nullptr)
        {
            // A test that stops at a failed ASSERT may leave the projection inverted.
            m_Gfx->SetInvertProjectionMatrix(false);
            Finish();
            for (RenderSurface*& surface : m_Created)
                m_Gfx->DestroyRenderSurface(surface);
        }
        m_Created.clear();
        MetalDeviceTest::TearDown();
    }

    // Surfaces made here are recorded in m_Created and belong to the fixture; a test must not
    // destroy them itself.
    RenderSurface* Create(int format, uint32_t flags = 0, int size = 4)
    {
        RenderSurface* surface = m_Gfx->CreateRenderColorSurface(TextureID(), size, size, 1, 1, kMetalSurface2D,
                                                                 format, flags);
        m_Created.push_back(surface);
        return surface;
    }

    // A 4 x 4 RGBA8 surface whose top two rows (Metal's first) are red and
    // bottom two blue.
    RenderSurface* Halves(metal::MTLPixelFormat format = metal::MTLPixelFormatRGBA8Unorm)
    {
        m_Texture = Texture(format, 4);
        const bool bgra = format == metal::MTLPixelFormatBGRA8Unorm;
        std::vector<uint8_t> bytes;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                Rgba pixel = row < 2 ? kRed : kBlue;
                // The bytes are stored in the format's own order, so both formats hold the same
                // visible colours and a reader that ignores the order turns red into blue.
                if (bgra)
                    std::swap(pixel[0], pixel[2]);
                bytes.insert(bytes.end(), pixel.begin(), pixel.end());
            }
        // A row is 4 pixels of 4 bytes, hence 16 bytes per row.
        m_Texture->replaceRegion(metal::MTLRegionMake2D(0, 0, 4, 4), 0, bytes.data(), 16);
        RenderSurface* surface = Surface(true, m_Texture);
        surface->colorSurface = 1;
        return surface;
    }

    // An RGBA32 image of the size, every byte the sentinel.
    struct Pixels
    {
        // The image points into `bytes`, so the Pixels object has to outlive each ImageReference
        // taken from it.
        explicit Pixels(int w, int h) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4, kSentinel) {}
        ImageReference Image() { return ImageReference(width, height, width * 4, kTexFormatRGBA32, bytes.data()); }
        Rgba At(int x, int y) const
        {
            // Rows are packed without padding: in a 4 x 4 image, pixel (2, 2) starts at byte (2 *
            // 4 + 2) * 4 = 40.
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
            return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
        }
        int width, height;
        std::vector<uint8_t> bytes;
    };

    // Holds the texture of the latest Halves call; a second call replaces it.
    metal::StrongRef<metal::MTLTexture> m_Texture;
    std::vector<RenderSurface*> m_Created;
};

const Rgba kUntouched = {kSentinel, kSentinel, kSentinel, kSentinel};

// Allows a difference of one step in each channel, for conversions that may round either way.
bool Near(const Rgba& a, const Rgba& b)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[size_t(i)]) - int(b[size_t(i)])) > 1)
            return false;
    return true;
}

TEST_F(MetalReadbackTest, SurfacesReadBackInTheirOwnPixelSizeAndConvertIntoTheImage)
{
    struct Case
    {
        int format;
        const char* name;
        Rgba expected;
        // How many leading channels are compared. A format with fewer than four leaves the rest of
        // the pixel unchecked.
        int channels;
    };
    // Cleared to (1, 0.5, 0.25, 1).
    const Case cases[] = {
        {7, "RGBA8", {255, 128, 64, 255}, 4},  {0, "BGRA8", {255, 128, 64, 255}, 4},
        {2, "RGBA16Float", {255, 128, 64, 255}, 4}, {11, "RGBA32Float", {255, 128, 64, 255}, 4},
        {15, "R16Float", {255, 0, 0, 0}, 1},    {12, "RG32Float", {255, 128, 0, 0}, 2},
    };
    for (const Case& c : cases)
    {
        RenderSurface* surface = Create(c.format);
        Bind({surface}, nullptr);
        // In bytes 0.5 is 127.5 and 0.25 is 63.75, so 128 and 64 are expected, with a tolerance of
        // 1 for formats that round differently.
        m_Gfx->Clear(1, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), 1.0f, 0);
        // A 2 x 2 rectangle into the middle of a 4 x 4 image: the rest stays.
        Pixels pixels(4, 4);
        ImageReference image = pixels.Image();
        ASSERT_TRUE(m_Gfx->ReadbackImage(image, 1, 1, 2, 2, 1, 1)) << c.name;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // The destination starts at (1, 1) and is 2 x 2, so columns and rows 1 and 2 are
                // written and the border of twelve pixels keeps the sentinel.
                const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                const Rgba pixel = pixels.At(x, y);
                if (!inside)
                {
                    EXPECT_EQ(kUntouched, pixel) << c.name << " at " << x << ", " << y;
                    continue;
                }
                for (int channel = 0; channel < c.channels; ++channel)
                    EXPECT_NEAR(c.expected[size_t(channel)], pixel[size_t(channel)], 1)
                        << c.name << " channel " << channel;
            }
    }

    // One-byte R8 reads into an R8 image, not into another format.
    RenderSurface* r8 = Create(16);
    Bind({r8}, nullptr);
    m_Gfx->Clear(1, ColorRGBAf(0.5f, 1, 1, 1), 1.0f, 0);
    std::vector<uint8_t> single(16, kSentinel);
    ImageReference singleImage(4, 4, 4, kTexFormatR8, single.data());
    // Two pixels of one row go to x = 1, so bytes 1 and 2 change, while bytes 0 and 3 and the next
    // row, from byte 4 on, stay.
    ASSERT_TRUE(m_Gfx->ReadbackImage(singleImage, 0, 0, 2, 1, 1, 0));
    EXPECT_EQ((std::vector<uint8_t>{kSentinel, 128, 128, kSentinel}), std::vector<uint8_t>(single.begin(), single.begin() + 4));
    EXPECT_EQ(kSentinel, single[4]);
    {
        Pixels pixels(4, 4);
        ImageReference image = pixels.Image();
        // The same R8 surface is still bound; only the image's format differs. The refusal has to
        // come before the first write, as the untouched pixel shows.
        EXPECT_FALSE(m_Gfx->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
        EXPECT_EQ(kUntouched, pixels.At(0, 0));
        EXPECT_NE(std::string::npos, m_Log->Text().find("cannot be converted")) << m_Log->Text();
    }

    // A format with no engine format of its bytes is refused.
    RenderSurface* unorm16 = Create(10);
    Bind({unorm16}, nullptr);
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Pixels pixels(4, 4);
    ImageReference image = pixels.Image();
    EXPECT_FALSE(m_Gfx->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(kUntouched, pixels.At(0, 0));
    EXPECT_NE(std::string::npos, m_Log->Text().find("cannot be read back")) << m_Log->Text();
}

TEST_F(MetalReadbackTest, ReadbackLoadsWhatTheNextPassKeepsAndWaitsForTheGPU)
{
    RenderSurface* color = Create(7);
    RenderSurface* depth = m_Gfx->CreateRenderDepthSurface(TextureID(), 4, 4, 1, 1, kMetalSurface2D, 1, 0);
    m_Created.push_back(depth);
    // Both actions start out different from 0, so the zeros expected after the readback must have
    // been put there by it.
    color->loadAction = 1;
    depth->loadAction = 2;
    Bind({color}, depth, 0, -1, 0, 1, 0);
    m_Gfx->Clear(3, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    // The extra reference keeps the old command buffer alive after the device moves on. Its status
    // can then still be read, and its address cannot be reused by the new buffer, which would
    // spoil the comparison of pointers.
    metal::StrongRef<metal::MTLCommandBuffer> before =
        metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
    Pixels pixels(4, 4);
    ImageReference image = pixels.Image();
    ASSERT_TRUE(m_Gfx->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(kGreen, pixels.At(2, 2));
    // The CPU may read the pixels only after the GPU has finished, so the buffer that held the
    // clear must be complete when the call returns.
    EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, before->status());
    EXPECT_NE(nullptr, m_Gfx->GetCommandState().CommandBuffer()) << "a new one is begun";
    EXPECT_NE(before.get(), m_Gfx->GetCommandState().CommandBuffer());
    EXPECT_FALSE(IsRenderPassOpenMetal());
    const GfxRenderTargetSetup& active = GetActiveRenderTargetsMetal();
    // The readback splits what would have been one pass. Both the active setup and the surfaces
    // must now say 0, or the pass that follows could lose the pixels drawn before the split.
    EXPECT_EQ(0, active.colorLoadAction[0]);
    EXPECT_EQ(0, active.depthLoadAction);
    EXPECT_EQ(0, color->loadAction);
    EXPECT_EQ(0, depth->loadAction);
    // The next pass loads what was there.
    m_Gfx->Clear(0, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Finish();
    EXPECT_TRUE(AllPixels(AsMetal(color)->texture, kGreen));
}

TEST_F(MetalReadbackTest, RowsAreFlippedUnlessTheProjectionIsInvertedAndCubesReadTheNamedFace)
{
    RenderSurface* surface = Halves();
    Bind({surface}, nullptr);
    // Engine rows count from the bottom: the bottom half is blue.
    Pixels bottom(4, 2);
    // The rectangle covers engine rows 0 and 1 of 4, which are Metal's rows 2 and 3, the blue
    // ones.
    ImageReference image = bottom.Image();
    ASSERT_TRUE(m_Gfx->ReadbackImage(image, 0, 0, 4, 2, 0, 0));
    EXPECT_EQ(kBlue, bottom.At(0, 0));
    EXPECT_EQ(kBlue, bottom.At(3, 1));
    // Rendering into a render texture with the projection inverted: rows as
    // Metal has them.
    m_Gfx->SetInvertProjectionMatrix(true);
    Pixels top(4, 2);
    image = top.Image();
    // The same rectangle now means Metal's rows 0 and 1, so the answer changes from blue to red
    // with no other change.
    ASSERT_TRUE(m_Gfx->ReadbackImage(image, 0, 0, 4, 2, 0, 0));
    EXPECT_EQ(kRed, top.At(0, 0));
    EXPECT_EQ(kRed, top.At(3, 1));
    m_Gfx->SetInvertProjectionMatrix(false);

    metal::StrongRef<metal::MTLTexture> cube = Texture(metal::MTLPixelFormatRGBA8Unorm, 4, metal::MTLTextureTypeCube);
    for (metal::NSUInteger face = 0; face < 6; ++face)
    {
        // Only face 3 is green, so reading another face gives red.
        const Rgba color = face == 3 ? kGreen : kRed;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 16; ++i)
            bytes.insert(bytes.end(), color.begin(), color.end());
        // Each face is uploaded as one slice: 16 bytes a row and 4 rows make 64 bytes per image.
        cube->replaceRegion(metal::MTLRegionMake2D(0, 0, 4, 4), 0, face, bytes.data(), 16, 64);
    }
    RenderSurface* cubeSurface = Surface(true, cube, 0, kMetalSurfaceCube);
    cubeSurface->colorSurface = 1;
    // The last argument picks the face to bind, and the readback has to follow it instead of
    // taking face 0.
    Bind({cubeSurface}, nullptr, 0, 3);
    Pixels face(4, 4);
    image = face.Image();
    ASSERT_TRUE(m_Gfx->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(kGreen, face.At(1, 1));
}

TEST_F(MetalReadbackTest, RectanglesAreClippedToTheImageAndTheSourceAndMemorylessSurfacesRefused)
{
    RenderSurface* surface = Halves();
    Bind({surface}, nullptr);
    struct Case
    {
        const char* name;
        int left, bottom, width, height, destX, destY;
        // The image's pixels that are written: x0 <= x < x1, y0 <= y < y1.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // Clipping one side must shift the other by the same amount. In the first case the source
    // columns -2 and -1 do not exist, so source column 0 lands in image column 2. In the second,
    // columns go to -3..0 and rows to -1..2, which leaves column 0 and rows 0 to 2.
    const Case cases[] = {
        {"source below and left", -2, -2, 4, 4, 0, 0, 2, 2, 4, 4},
        {"destination below and left", 0, 0, 4, 4, -3, -1, 0, 0, 1, 3},
        {"past the image", 0, 0, 8, 8, 2, 1, 2, 1, 4, 4},
        {"past the source", 2, 2, 8, 8, 0, 0, 0, 0, 2, 2},
    };
    for (const Case& c : cases)
    {
        Pixels pixels(4, 4);
        ImageReference image = pixels.Image();
        ASSERT_TRUE(m_Gfx->ReadbackImage(image, c.left, c.bottom, c.width, c.height, c.destX, c.destY)) << c.name;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // Red and blue both differ from the sentinel, so "changed" is the same as
                // "written" here.
                const bool written = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                EXPECT_EQ(written, pixels.At(x, y) != kUntouched) << c.name << " at " << x << ", " << y;
            }
    }
    // Nothing is left after clipping in these: columns -8 to -5 lie before the source, image
    // column 4 is one past the last, and a width of 0 is empty. The written range is left at its
    // zeros because the call must return false.
    for (const Case& c : {Case{"left of the source", -8, 0, 4, 4, 0, 0},
                          Case{"right of the image", 0, 0, 4, 4, 4, 0}, Case{"empty", 0, 0, 0, 4, 0, 0}})
    {
        Pixels pixels(4, 4);
        ImageReference image = pixels.Image();
        EXPECT_FALSE(m_Gfx->ReadbackImage(image, c.left, c.bottom, c.width, c.height, c.destX, c.destY)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(64, kSentinel), pixels.bytes) << c.name;
    }
    EXPECT_NE(std::string::npos,
              m_Log->Text().find(
                  "ReadPixels: the rectangle lies outside the image or the render target; nothing was read"));

    // The capability is global, so it is on only while the surface is created and is off again
    // before anything else can see it.
    GetGraphicsCaps().metal.hasNoLoadStoreSurfaces = true;
    RenderSurface* memoryless = Create(7, kMetalSurfaceMemoryless);
    GetGraphicsCaps().metal.hasNoLoadStoreSurfaces = false;
    // A memoryless texture has its contents only in tile memory during a pass, so nothing is left
    // that could be copied out afterwards.
    Bind({memoryless}, nullptr);
    Pixels pixels(4, 4);
    ImageReference image = pixels.Image();
    EXPECT_FALSE(m_Gfx->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(kUntouched, pixels.At(0, 0));
}

TEST_F(MetalReadbackTest, ScreenshotsReadTheMainDisplaysBackBuffer)
{
    m_Gfx->BeginFrame();
    m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    std::vector<uint8_t> rgba(size_t(kBackBufferWidth) * kBackBufferHeight * 4, kSentinel);
    // The buffer is packed RGBA with no padding between rows, and the caller has to provide width
    // * height * 4 bytes.
    ASSERT_TRUE(m_Gfx->CaptureScreenshot(0, 0, kBackBufferWidth, kBackBufferHeight, rgba.data()));
    for (size_t i = 0; i < rgba.size(); i += 4)
        ASSERT_EQ(kGreen, (Rgba{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]})) << "pixel " << i / 4;
    EXPECT_NE(nullptr, m_Gfx->GetCommandState().CommandBuffer());
    // The capture interrupts the frame, so the back buffer must still be bound and a command
    // buffer open for PresentFrame to finish it.
    EXPECT_EQ(GetMainDisplayColorSurface(), GetActiveRenderTargetsMetal().color[0]);
    m_Gfx->PresentFrame();
}

TEST_F(MetalReadbackTest, GrabsOfEqualFormatsStayOnTheGPUAndOthersConvertIntoTheDestination)
{
    RenderSurface* source = Halves();
    Bind({source}, nullptr);
    RenderSurface* same = Create(7);
    // Opens a pass on purpose: a copy cannot be encoded inside a render pass, so the grab has to
    // end it.
    m_Gfx->EnsureRenderPassMetal();
    metal::StrongRef<metal::MTLCommandBuffer> before =
        metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
    // The bottom two engine rows are Metal's last two of the source.
    m_Gfx->GrabIntoRenderTexture(same, nullptr, 0, 0, 4, 2);
    EXPECT_EQ(before.get(), m_Gfx->GetCommandState().CommandBuffer()) << "no wait";
    EXPECT_FALSE(IsRenderPassOpenMetal());
    // The copy has only been recorded so far; the pixels exist in the destination once the GPU has
    // run it.
    Finish();
    EXPECT_EQ(kBlue, Pixel(AsMetal(same)->texture, 0, 0));
    EXPECT_EQ(kBlue, Pixel(AsMetal(same)->texture, 3, 1));

    // BGRA into RGBA8 and into half floats: each destination's own format.
    RenderSurface* bgra = Halves(metal::MTLPixelFormatBGRA8Unorm);
    Bind({bgra}, nullptr);
    RenderSurface* rgba8 = Create(7);
    // Engine rows 2 and 3 are Metal's rows 0 and 1, the red half. The formats differ, so the
    // pixels go through the CPU, and they are read below without a Finish.
    m_Gfx->GrabIntoRenderTexture(rgba8, nullptr, 0, 2, 4, 2);
    EXPECT_NE(nullptr, m_Gfx->GetCommandState().CommandBuffer());
    EXPECT_FALSE(IsRenderPassOpenMetal());
    // The image's first row (the rectangle's bottom) went first.
    EXPECT_TRUE(Near(kRed, Pixel(AsMetal(rgba8)->texture, 0, 0)));
    EXPECT_TRUE(Near(kRed, Pixel(AsMetal(rgba8)->texture, 3, 1)));

    RenderSurface* half = Create(2);
    // The BGRA surface is still bound, and its bottom half is blue.
    m_Gfx->GrabIntoRenderTexture(half, nullptr, 0, 0, 4, 2);
    uint16_t texel[4] = {};
    // One texel is four half floats, 8 bytes. Blue gives 0 for red, and 1 for blue and alpha.
    AsMetal(half)->texture->getBytes(texel, 8, metal::MTLRegionMake2D(1, 1, 1, 1), 0);
    EXPECT_FLOAT_EQ(0.0f, HalfToFloat(texel[0]));
    EXPECT_FLOAT_EQ(1.0f, HalfToFloat(texel[2]));
    EXPECT_FLOAT_EQ(1.0f, HalfToFloat(texel[3]));

    // A destination format without a conversion copies nothing.
    RenderSurface* unorm16 = Create(10);
    m_Gfx->GrabIntoRenderTexture(unorm16, nullptr, 0, 0, 4, 2);
    EXPECT_NE(std::string::npos, m_Log->Text().find("cannot be converted")) << m_Log->Text();
}

// Clears, grabs (on the GPU into RGBA8, through the CPU into half floats)
// and readbacks of the three surfaces, through the device given.
std::vector<uint8_t> GrabAndReadBack(GfxDevice& device)
{
    RenderSurface* surfaces[3] = {
        device.CreateRenderColorSurface(TextureID(), 8, 8, 1, 1, kMetalSurface2D, 7, 0),
        device.CreateRenderColorSurface(TextureID(), 8, 8, 1, 1, kMetalSurface2D, 7, 0),
        device.CreateRenderColorSurface(TextureID(), 8, 8, 1, 1, kMetalSurface2D, 2, 0)};
    // One setup is reused for all targets, with only its colour surface changed before each
    // SetRenderTargets.
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = surfaces[1];
    device.SetRenderTargets(setup);
    device.Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    setup.color[0] = surfaces[2];
    device.SetRenderTargets(setup);
    device.Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The source is bound last because a grab reads the bound target. The other two are blue by
    // now, so the grabbed part stands out against the rest.
    setup.color[0] = surfaces[0];
    device.SetRenderTargets(setup);
    device.Clear(1, ColorRGBAf(0.25f, 0.5f, 0.75f, 1), 1.0f, 0);
    device.GrabIntoRenderTexture(surfaces[1], nullptr, 0, 0, 4, 4);
    device.GrabIntoRenderTexture(surfaces[2], nullptr, 2, 2, 4, 4);
    std::vector<uint8_t> all;
    for (RenderSurface* surface : surfaces)
    {
        setup.color[0] = surface;
        device.SetRenderTargets(setup);
        std::vector<uint8_t> bytes(8 * 8 * 4, kSentinel);
        ImageReference image(8, 8, 32, kTexFormatRGBA32, bytes.data());
        // EXPECT and not ASSERT, since gtest's ASSERT macros need a function that returns void.
        // The local bytes are copied right after this line, so the call must have filled them when
        // it returns, even through the threaded client.
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, 8, 8, 0, 0));
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    for (RenderSurface*& surface : surfaces)
        device.DestroyRenderSurface(surface);
    return all;
}

TEST_F(MetalReadbackTest, TheRenderThreadReadsAndGrabsWhatTheDeviceDoesDirectly)
{
    const std::vector<uint8_t> direct = GrabAndReadBack(*m_Gfx);
    // Each destination's first rows in Metal's order, the top of the
    // engine's image, hold the grab; the GPU and the CPU paths agree.
    auto at = [&](int surface, int x, int y)
    {
        // Each surface adds 8 * 8 * 4 = 256 bytes, so pixel (3, 4) of surface 1 starts at 256 + (4
        // * 8 + 3) * 4 = 396.
        const size_t i = size_t(surface) * 256 + (size_t(y) * 8 + size_t(x)) * 4;
        return Rgba{direct[i], direct[i + 1], direct[i + 2], direct[i + 3]};
    };
    // 0.25, 0.5 and 0.75 become 64, 128 and 191. The grab filled Metal's rows 0 to 3, which the
    // flip of the readback puts into image rows 7 to 4. So (0, 7) and (3, 4) are corners of the
    // grabbed square, while (4, 4) and (0, 3) lie just outside it.
    EXPECT_EQ((Rgba{64, 128, 191, 255}), at(1, 0, 7));
    EXPECT_EQ((Rgba{64, 128, 191, 255}), at(1, 3, 4));
    EXPECT_EQ(kBlue, at(1, 4, 4));
    EXPECT_EQ(kBlue, at(1, 0, 3));
    EXPECT_EQ((Rgba{64, 128, 191, 255}), at(2, 0, 7));
    EXPECT_EQ(kBlue, at(2, 7, 0));

    // One Metal device at a time: the fixture's goes, the worker makes its own.
    Finish();
    CORVA_DELETE(m_Gfx, kMemGfxDevice);
    // Tells TearDown that there is no device left to finish or to destroy surfaces with.
    m_Gfx = nullptr;
    m_Surfaces.clear();
    struct ClientDeleter
    {
        // The client comes from CORVA_NEW with this memory label, so it has to go back the same
        // way; a plain delete would not match.
        void operator()(GfxDeviceClient* client) const { CORVA_DELETE(client, kMemGfxDevice); }
    };
    std::unique_ptr<GfxDeviceClient, ClientDeleter> client(
        CORVA_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, true, kGfxCreateThreaded, kGfxClientRingSize));
    GfxDevice* real = client->GetWorker()->Startup(kRendererMetal, true);
    ASSERT_NE(nullptr, real);
    // Without a thread the second run would prove nothing about the render thread, although the
    // bytes might still agree.
    ASSERT_TRUE(client->GetWorker()->HasRenderThread());
    // The client can only pass work on once it knows the real device, so this comes before the
    // first call on it.
    client->LinkToRealDevice(real);
    const std::vector<uint8_t> threaded = GrabAndReadBack(*client);
    // Lets the render thread finish what was queued before the client is destroyed.
    client->FinishRendering();
    client.reset();
    EXPECT_EQ(direct, threaded);
}
} // namespace
