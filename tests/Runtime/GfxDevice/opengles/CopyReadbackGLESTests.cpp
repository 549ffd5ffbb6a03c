// Texture copies, readback into images and grabs of the bound target on the
// OpenGL ES device: GL traces of what is issued, pixels read back from Mesa.

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CopyReadbackGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderTexture/TextureCopy.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace glestest
{
namespace
{
// Graphics format numbers, held as int because the upload helper and the grab path test pass
// formats as int.
constexpr int kCopyRGBA8 = kFormatR8G8B8A8_UNorm;
constexpr int kRGBAHalf = kFormatR16G16B16A16_SFloat;
constexpr int kRGBAFloat = kFormatR32G32B32A32_SFloat;
// These two GL internal formats appear as decimal numbers in the format mismatch message: 0x8058
// prints as 32856 and 0x881A as 34842.
constexpr GLenum kGLRGBA8 = 0x8058;
constexpr GLenum kGLRGBA16F = 0x881A;

// Both texts are compared as the start of a logged line, so the log may append more, but a changed
// word here or in the device fails the refusal test.
const char* const kMissingSource = "Graphics.CopyTexture could not find source GL texture object. Maybe it is a "
                                   "RenderTexture that is not created yet?";
const char* const kMissingDestination = "Graphics.CopyTexture could not find destination GL texture object. Maybe it "
                                        "is a RenderTexture that is not created yet?";

// Texel (x, y) of level `mip` has a colour that names it.
std::vector<uint8_t> Texels(int width, int height, int mip, uint8_t tag)
{
    // Red is x * 8 + mip, green is y * 8. Texel (1, 0) of mip 3 with tag 13 is (11, 0, 13, 255).
    // Colours stay distinct up to 32 texels a side and 8 levels; beyond that the bytes wrap and a
    // misplaced copy could go unnoticed.
    std::vector<uint8_t> data;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data.insert(data.end(), {uint8_t(x * 8 + mip), uint8_t(y * 8), tag, 255});
    return data;
}

// Every level of a mip chain, level 0 first.
std::vector<uint8_t> Chain(int width, int height, int mips, uint8_t tag)
{
    std::vector<uint8_t> data;
    for (int mip = 0; mip < mips; ++mip)
    {
        // Sides halve and stop at 1, so a 16 x 4 chain of 5 levels runs 16 x 4, 8 x 2, 4 x 1, 2 x
        // 1, 1 x 1. The tag grows with the level, so blue also tells a texel of one level from its
        // neighbour's.
        const std::vector<uint8_t> level =
            Texels(std::max(width >> mip, 1), std::max(height >> mip, 1), mip, uint8_t(tag + mip));
        data.insert(data.end(), level.begin(), level.end());
    }
    return data;
}

// Owns the GL objects the tests make. Upload2D and Target register what they create, so a test
// that leaves early through a failed ASSERT still has it released in TearDown. Ids made directly
// in a test have to be added to m_Textures by hand.
class CopyReadbackGLESTest : public MesaDeviceLevel4Test
{
protected:
    void TearDown() override
    {
        // The device is null when the base set-up did not get as far as creating one.
        if (m_Device != nullptr)
        {
            // A test may end with one of its own surfaces still bound, so the default targets go
            // back before the surfaces are destroyed.
            m_Device->SetRenderTargets(m_Device->CurrentFramebuffer().defaultSetup);
            for (RenderSurface*& surface : m_Surfaces)
                if (surface != nullptr)
                    m_Device->DestroyRenderSurface(surface);
            for (TextureID id : m_Textures)
                m_Device->DeleteTexture(id);
        }
        // Comes last, because the releases above still need the device.
        MesaDeviceLevel4Test::TearDown();
    }

    TextureID Upload2D(int width, int height, int mips, uint8_t tag, int format = kCopyRGBA8)
    {
        const TextureID id = m_Device->CreateTextureID();
        std::vector<uint8_t> data = Chain(width, height, mips, tag);
        // Other formats get zeros instead of tagged texels, and the tag is ignored. Twice the size
        // of level 0 is enough for any mip chain, since the smaller levels together take less than
        // level 0 does: 4 x 4 texels of 8 bytes give 128 bytes, so 256 are passed.
        if (format != kCopyRGBA8)
            data.assign(size_t(ImageByteSize(width, height, GraphicsFormat(format))) * 2, 0);
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), int(data.size()), width, height, format, mips, 0, 0);
        m_Textures.push_back(id);
        return id;
    }
    const TextureRecordGLES* Record(TextureID id)
    {
        // The read scope covers the lookup alone. Callers use the record at once, before the
        // texture can be deleted by the test.
        TextureIdMap::ReadScope lock;
        return static_cast<const TextureRecordGLES*>(TextureIdMap::Find(id));
    }
    std::vector<uint8_t> ReadLevel(TextureID id, int level, int width, int height)
    {
        std::vector<uint8_t> pixels = ReadTextureLevel(Record(id)->name, GL_TEXTURE_2D, level, -1, width, height);
        // The read above works on a bare GL name and not through the device, so the device has to
        // forget the GL state it remembers before the test issues more work.
        m_Device->InvalidateState();
        return pixels;
    }

    RenderSurfaceGLES* Target(int width, int height, int rtFormat, int samples = 1)
    {
        RenderSurface* surface = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), width, height, samples,
                                                                    1, kTexDim2D, rtFormat, 0);
        // The fixture keeps ownership; tests use the returned pointer but do not destroy it.
        m_Surfaces.push_back(surface);
        return static_cast<RenderSurfaceGLES*>(surface);
    }
    static GfxRenderTargetSetup Setup(RenderSurface* color)
    {
        // Binds a single colour surface; all other members keep their defaults.
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        return setup;
    }
    // The bound target cleared red, its columns below 32 green.
    void PaintHalves()
    {
        // A scissor left over from earlier work would keep the red clear from covering the whole
        // target.
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        // Limits the second clear to columns 0 to 31, so on a 64 x 64 target the colour edge lies
        // between columns 31 and 32. The tests place their rectangles across that edge, so a
        // horizontal shift of one texel changes the result.
        m_Device->SetScissorRect(RectInt(0, 0, 32, 64));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        // Left enabled, the scissor could clip the blits and draws that the tests trigger next.
        m_Device->DisableScissor();
    }

    // Surfaces from Target(), destroyed in TearDown before the textures.
    std::vector<RenderSurface*> m_Surfaces;
    std::vector<TextureID> m_Textures;
};

// --- Copies -------------------------------------------------------------------------------------

TEST_F(CopyReadbackGLESTest, RefusedCopiesNameTheirFaultInOrderAndCopyNothing)
{
    const TextureID rgba = Upload2D(4, 4, 1, 0);
    const TextureID half = Upload2D(4, 4, 1, 0, kRGBAHalf);
    // An id alone has no GL texture object behind it; that comes with the first upload. This makes
    // it the missing texture of the cases below.
    const TextureID unknown = m_Device->CreateTextureID();
    char blockText[256];
    // The sizes are bytes per block: 4 for RGBA8 and 8 for RGBA16F. Source comes first, matching
    // the {rgba, half} case.
    std::snprintf(blockText, sizeof(blockText),
                  "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: "
                  "src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                  int(kGLRGBA8), 4, int(kGLRGBA16F), 8);
    // With both ids unknown the source is the one reported, which fixes the order of the checks:
    // source, then destination, then format group.
    const struct
    {
        TextureID source, destination;
        std::string text;
    } cases[] = {
        {unknown, unknown, kMissingSource},
        {unknown, rgba, kMissingSource},
        {rgba, unknown, kMissingDestination},
        {rgba, half, blockText},
    };
    for (const auto& c : cases)
    {
        m_Tracer.calls.clear();
        LogCapture log;
        // All three entry points have to refuse the pair with the same message, one line apiece,
        // hence the 3 below.
        m_Device->CopyTexture(c.source, c.destination);
        m_Device->CopyTextureElement(c.source, 0, 0, 0, c.destination, 0, 0, 0);
        m_Device->CopyTextureRegion(c.source, 0, 0, 0, 0, 0, 1, 1, c.destination, 0, 0, 0, 0, 0);
        ASSERT_EQ(3u, log.lines.size()) << c.text;
        // A result of 0 from rfind with start position 0 means the line begins with the text; what
        // follows it is not compared.
        for (const LogCapture::Line& line : log.lines)
            EXPECT_EQ(0u, line.text.rfind(c.text, 0)) << line.text;
        EXPECT_EQ(0u, CountCalls("glCopyImageSubData")) << c.text;
    }
}

TEST_F(CopyReadbackGLESTest, WholeCopiesGoSliceBySliceAndLevelByLevel)
{
    // A 3-level cube: 6 faces x 3 levels.
    const TextureID cube = m_Device->CreateTextureID();
    const TextureID cubeCopy = m_Device->CreateTextureID();
    // Registered before the upload, so they are released even if a later assertion ends the test.
    m_Textures.insert(m_Textures.end(), {cube, cubeCopy});
    // One face holds 64 + 16 + 4 = 84 texels, or 336 bytes. The six faces follow one another, and
    // the size of one face is passed to the upload as the distance between them.
    const std::vector<uint8_t> face = Chain(8, 8, 3, 1);
    std::vector<uint8_t> faces;
    for (int f = 0; f < 6; ++f)
        faces.insert(faces.end(), face.begin(), face.end());
    for (TextureID id : {cube, cubeCopy})
        m_Device->UploadTextureCube(id, faces.data(), int(faces.size()), int(face.size()), 8, kCopyRGBA8, 3, 0);
    // The uploads have made GL calls too; clearing here leaves just those of the copy to count.
    m_Tracer.calls.clear();
    m_Device->CopyTexture(cube, cubeCopy);
    const std::vector<GLCall> cubeCopies = CallsNamed("glCopyImageSubData");
    ASSERT_EQ(18u, cubeCopies.size());
    // glCopyImageSubData(src, target, level, x, y, z, dst, target, level, x, y, z, w, h, d)
    for (size_t i = 0; i < cubeCopies.size(); ++i)
    {
        const std::vector<double>& a = cubeCopies[i].args;
        // The level runs fastest. Call 7 is slice 2, level 1: it copies 4 x 4 texels at z = 2 on
        // both sides, with a depth of 1.
        const int slice = int(i) / 3, level = int(i) % 3;
        EXPECT_EQ(std::vector<double>({double(level), 0, 0, double(slice)}),
                  std::vector<double>(a.begin() + 2, a.begin() + 6));
        EXPECT_EQ(std::vector<double>({double(level), 0, 0, double(slice), double(8 >> level), double(8 >> level), 1}),
                  std::vector<double>(a.begin() + 8, a.end()));
    }

    // Volumes: one copy per level, the depth shrinking with it.
    const TextureID volume = m_Device->CreateTextureID();
    const TextureID volumeCopy = m_Device->CreateTextureID();
    m_Textures.insert(m_Textures.end(), {volume, volumeCopy});
    // 256 + 32 + 4 = 292 voxels of 4 bytes, since all three sides halve from level to level. The
    // contents do not matter here, as only the calls are examined.
    std::vector<uint8_t> voxels(size_t(8 * 8 * 4 + 4 * 4 * 2 + 2 * 2 * 1) * 4, 7);
    for (TextureID id : {volume, volumeCopy})
        m_Device->UploadTexture3D(id, voxels.data(), int(voxels.size()), 8, 8, 4, kCopyRGBA8, 3, 0);
    m_Tracer.calls.clear();
    m_Device->CopyTexture(volume, volumeCopy);
    const std::vector<GLCall> volumeCopies = CallsNamed("glCopyImageSubData");
    ASSERT_EQ(3u, volumeCopies.size());
    const double depths[] = {4, 2, 1};
    for (size_t i = 0; i < 3; ++i)
    {
        // Arguments 12 and 14 are the width and depth, so the calls cover 8, 4 and 2 texels across
        // and 4, 2 and 1 slices.
        EXPECT_EQ(double(8 >> i), volumeCopies[i].args[12]);
        EXPECT_EQ(depths[i], volumeCopies[i].args[14]);
    }
}

TEST_F(CopyReadbackGLESTest, ElementCopyOfMip3Of16x4CopiesTwoByOne)
{
    const TextureID from = Upload2D(16, 4, 5, 10);
    const TextureID to = Upload2D(16, 4, 5, 100);
    m_Tracer.calls.clear();
    m_Device->CopyTextureElement(from, 0, 3, 0, to, 0, 3, 0);
    const std::vector<GLCall> copies = CallsNamed("glCopyImageSubData");
    ASSERT_EQ(1u, copies.size());
    // 16 >> 3 is 2, while 4 >> 3 is 0 and has to be raised to 1. A height of 0 would make the copy
    // do nothing.
    EXPECT_EQ(2, copies[0].args[12]);
    EXPECT_EQ(1, copies[0].args[13]);
    EXPECT_EQ(1, copies[0].args[14]);
    // Tag 13 is the source's 10 plus mip 3. The destination's own texels at this level carried
    // 103, so a copy that did not happen cannot pass.
    EXPECT_EQ(Texels(2, 1, 3, 13), ReadLevel(to, 3, 2, 1));
    // Level 0 of the destination is untouched.
    EXPECT_EQ(Texels(16, 4, 0, 100), ReadLevel(to, 0, 16, 4));
}

TEST_F(CopyReadbackGLESTest, CopiedTexelsReadBackEqualInsideTheRegionAndUnchangedOutside)
{
    const TextureID from = Upload2D(16, 16, 1, 10);
    const TextureID to = Upload2D(16, 16, 1, 200);
    // Takes 5 x 4 texels at (2, 3) to (9, 10). Different offsets, sides and axes make swapped
    // arguments show up in the comparison.
    m_Device->CopyTextureRegion(from, 0, 0, 0, 2, 3, 5, 4, to, 0, 0, 9, 10, 0);
    const std::vector<uint8_t> source = Texels(16, 16, 0, 10);
    const std::vector<uint8_t> before = Texels(16, 16, 0, 200);
    const std::vector<uint8_t> after = ReadLevel(to, 0, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool inside = x >= 9 && x < 14 && y >= 10 && y < 14;
            const size_t at = size_t(y * 16 + x) * 4;
            // Maps a destination texel back to its source: (9, 10) comes from (2, 3), which is
            // texel 3 * 16 + 2 = 50. Outside the region the texel is compared with its own earlier
            // value.
            const size_t from_at = inside ? size_t((y - 10 + 3) * 16 + (x - 9 + 2)) * 4 : at;
            const std::vector<uint8_t>& expected = inside ? source : before;
            ASSERT_EQ(0, std::memcmp(&expected[from_at], &after[at], 4)) << x << ", " << y;
        }

    // A whole copy gives every level the source's texels.
    const TextureID chainFrom = Upload2D(8, 8, 4, 30);
    const TextureID chainTo = Upload2D(8, 8, 4, 90);
    // All four levels are checked below, because tags 30 to 33 replace 90 to 93 level by level.
    m_Device->CopyTexture(chainFrom, chainTo);
    for (int mip = 0; mip < 4; ++mip)
        EXPECT_EQ(Texels(8 >> mip, 8 >> mip, mip, uint8_t(30 + mip)), ReadLevel(chainTo, mip, 8 >> mip, 8 >> mip));
}

TEST_F(CopyReadbackGLESTest, RegionsOutsideEitherLevelAreRefusedBeforeAnyGLCall)
{
    const TextureID from = Upload2D(16, 16, 2, 10);
    const TextureID to = Upload2D(8, 8, 1, 20);
    // One bound is broken at a time in most rows: a negative x, 13 + 4 > 16 in the source, 5 + 4 >
    // 8 in the destination, a width of 0, 9 texels from the 8 wide mip 1, then an element and mips
    // that do not exist. The last row has the largest int as its height.
    const struct
    {
        int sourceElement, sourceMip, sx, sy, width, height, destinationMip, dx, dy;
    } cases[] = {
        {0, 0, -1, 0, 4, 4, 0, 0, 0}, {0, 0, 13, 0, 4, 4, 0, 0, 0}, {0, 0, 0, 0, 4, 4, 0, 5, 0},
        {0, 0, 0, 0, 0, 4, 0, 0, 0},  {0, 1, 0, 0, 9, 1, 0, 0, 0},  {1, 0, 0, 0, 1, 1, 0, 0, 0},
        {0, 2, 0, 0, 1, 1, 0, 0, 0},  {0, 0, 0, 0, 1, 1, 1, 0, 0},  {0, 0, 0, 0, 4, 0x7FFFFFFF, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        m_Tracer.calls.clear();
        LogCapture log;
        m_Device->CopyTextureRegion(from, c.sourceElement, c.sourceMip, 0, c.sx, c.sy, c.width, c.height, to, 0,
                                    c.destinationMip, c.dx, c.dy, 0);
        EXPECT_EQ(1u, log.lines.size());
        EXPECT_EQ(0u, CountCalls("glCopyImageSubData"));
    }
    LogCapture log;
    // Element copies check the level as well: the source has mips 0 and 1, so mip 2 is refused
    // with one message.
    m_Device->CopyTextureElement(from, 0, 2, 0, to, 0, 0, 0);
    EXPECT_EQ(1u, log.lines.size());
}

TEST_F(CopyReadbackGLESTest, WithoutImageCopiesNothingHappensAndNothingIsSaid)
{
    const TextureID from = Upload2D(4, 4, 1, 10);
    const TextureID to = Upload2D(4, 4, 1, 20);
    // Set after the uploads and before the copies. Unlike the refusals above, a device without
    // this capability returns silently, so callers get no message to go by.
    GetGraphicsCaps().copyTextureSupport = 0;
    m_Tracer.calls.clear();
    LogCapture log;
    m_Device->CopyTexture(from, to);
    m_Device->CopyTextureElement(from, 0, 0, 0, to, 0, 0, 0);
    m_Device->CopyTextureRegion(from, 0, 0, 0, 0, 0, 2, 2, to, 0, 0, 0, 0, 0);
    EXPECT_EQ(0u, CountCalls("glCopyImageSubData"));
    EXPECT_TRUE(log.lines.empty());
    // Tag 20 is the destination's own, so the copies left its texels as uploaded.
    EXPECT_EQ(Texels(4, 4, 0, 20), ReadLevel(to, 0, 4, 4));
}

// --- Readback -----------------------------------------------------------------------------------

TEST_F(CopyReadbackGLESTest, ScreenPixelsOfADrawnBackBufferRectangle)
{
    StartFrame();
    PaintHalves();
    // The filler differs from both expected colours, so a pixel that was not written fails the
    // comparison.
    std::vector<uint8_t> rgba(8 * 2 * 4, 0xCD);
    // Columns 28 to 35 straddle the edge at 32, so the first four of each row are green and the
    // last four red.
    EXPECT_TRUE(m_Device->CaptureScreenshot(28, 10, 8, 2, rgba.data()));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = &rgba[size_t(y * 8 + x) * 4];
            const Pixel expected = x < 4 ? Pixel{0, 255, 0, 255} : Pixel{255, 0, 0, 255};
            EXPECT_EQ(expected, (Pixel{p[0], p[1], p[2], p[3]})) << x;
        }
    m_Device->EndFrame();
}

// One pairing of target format and image format, with the glReadPixels call it should lead to.
struct ReadCase
{
    const char* what;
    int rtFormat;
    TextureFormat imageFormat;
    // True when glReadPixels writes straight into the image's memory; false when the pixels land
    // elsewhere first and are converted into the image.
    bool direct;
    GLenum readType;
};

TEST_F(CopyReadbackGLESTest, TargetsReadIntoImagesDirectlyOrThroughAConversion)
{
    // A float image takes a half target directly, because GL can deliver floats from it. A half
    // image, a different channel order or a missing alpha channel all go through a conversion,
    // with the read type following the target rather than the image.
    const ReadCase cases[] = {
        {"RGBA32 from RGBA8", kRTFormatARGB32, kTexFormatRGBA32, true, GL_UNSIGNED_BYTE},
        {"float from half", kRTFormatARGBHalf, kTexFormatRGBAFloat, true, GL_FLOAT},
        {"half from float", kRTFormatARGBFloat, kTexFormatRGBAHalf, false, GL_FLOAT},
        {"ARGB float from half", kRTFormatARGBHalf, kTexFormatARGBFloat, false, GL_FLOAT},
        {"RGB24 from RGBA8", kRTFormatARGB32, kTexFormatRGB24, false, GL_UNSIGNED_BYTE},
        {"ARGB32 from RGBA8", kRTFormatARGB32, kTexFormatARGB32, false, GL_UNSIGNED_BYTE},
    };
    for (const ReadCase& c : cases)
    {
        RenderSurfaceGLES* target = Target(64, 64, c.rtFormat);
        m_Device->SetRenderTargets(Setup(target));
        PaintHalves();
        // A 12 x 6 image written at (2, 1) from the rectangle at (26, 20) of 8 x 4.
        const int bpp = GetBytesFromTextureFormat(c.imageFormat);
        ::Image image(12, 6, c.imageFormat);
        // Gives the pixels outside the written rectangle a known value for the check at the end.
        std::memset(image.GetImageData(), 0, size_t(image.GetRowBytes()) * 6);
        // Taken after the target is bound and painted, so the comparison below shows that the
        // readback puts both bindings back.
        const ContextNameGLES draw = m_Device->GetApi().GetFramebufferBinding(kFramebufferDraw);
        const ContextNameGLES read = m_Device->GetApi().GetFramebufferBinding(kFramebufferRead);
        m_Tracer.calls.clear();
        ASSERT_TRUE(m_Device->ReadbackImage(image, 26, 20, 8, 4, 2, 1)) << c.what;
        const std::vector<GLCall> reads = CallsNamed("glReadPixels");
        ASSERT_EQ(1u, reads.size()) << c.what;
        // Address of pixel (2, 1): one row down and two pixels in. For RGBA32 with 48-byte rows
        // that is 48 + 8 = 56 bytes past the start. It is cast to double because the tracer keeps
        // its arguments that way.
        const double into = double(uintptr_t(image.GetImageData() + image.GetRowBytes() + 2 * bpp));
        EXPECT_EQ(c.direct, reads[0].args[6] == into) << c.what;
        EXPECT_EQ(double(c.readType), reads[0].args[5]) << c.what;
        EXPECT_EQ(draw, m_Device->GetApi().GetFramebufferBinding(kFramebufferDraw)) << c.what;
        EXPECT_EQ(read, m_Device->GetApi().GetFramebufferBinding(kFramebufferRead)) << c.what;

        // Back to RGBA32 to compare: red and green halves, the rest untouched.
        ::Image check(12, 6, kTexFormatRGBA32);
        BlitImage(check, image);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x)
            {
                const uint8_t* p = check.GetRowPtr(y) + x * 4;
                const bool written = x >= 2 && x < 10 && y >= 1 && y < 5;
                // Source columns 26 to 31 are green, which makes six, so with the offset of 2 the
                // image turns red at x = 8.
                const bool green = x < 2 + 6;
                Pixel expected = written ? (green ? Pixel{0, 255, 0, 255} : Pixel{255, 0, 0, 255}) : Pixel{0, 0, 0, 0};
                // RGB24 stores no alpha, and converting back to RGBA32 fills in 255, even for the
                // zeroed pixels that were not written.
                if (c.imageFormat == kTexFormatRGB24)
                    expected[3] = 255;
                ASSERT_EQ(expected, (Pixel{p[0], p[1], p[2], p[3]})) << c.what << " at " << x << ", " << y;
            }
        m_Device->SetRenderTargets(m_Device->CurrentFramebuffer().defaultSetup);
    }
}

TEST_F(CopyReadbackGLESTest, AMultisampledTargetIsReadThroughAResolvedTemporaryThatIsDestroyedAfterwards)
{
    // Checks the premise first: if this target could be read without a resolve, the counts below
    // would say nothing about the temporary.
    ASSERT_TRUE(NeedsResolveCopyGLES(m_Device->GetApi(), *Target(8, 8, kRTFormatARGB32, 4), kCopyRGBA8))
        << "Mesa's capabilities resolve multisampled targets by blits";
    RenderSurfaceGLES* target = Target(64, 64, kRTFormatARGB32, 4);
    m_Device->SetRenderTargets(Setup(target));
    PaintHalves();
    const ContextNameGLES draw = m_Device->GetApi().GetFramebufferBinding(kFramebufferDraw);
    const ContextNameGLES read = m_Device->GetApi().GetFramebufferBinding(kFramebufferRead);
    ::Image image(8, 2, kTexFormatRGBA32);
    m_Tracer.calls.clear();
    ASSERT_TRUE(m_Device->ReadbackImage(image, 28, 30, 8, 2, 0, 0));
    EXPECT_EQ(1u, CountCalls("glBlitFramebuffer"));
    // Equal counts mean that no temporary texture is left over. The next line rules out the case
    // where both are zero.
    EXPECT_EQ(CountCalls("glGenTextures"), CountCalls("glDeleteTextures"));
    EXPECT_LE(1u, CountCalls("glDeleteTextures"));
    EXPECT_EQ(draw, m_Device->GetApi().GetFramebufferBinding(kFramebufferDraw));
    EXPECT_EQ(read, m_Device->GetApi().GetFramebufferBinding(kFramebufferRead));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = image.GetRowPtr(y) + x * 4;
            const Pixel expected = x < 4 ? Pixel{0, 255, 0, 255} : Pixel{255, 0, 0, 255};
            EXPECT_EQ(expected, (Pixel{p[0], p[1], p[2], p[3]})) << x << ", " << y;
        }
}

TEST_F(CopyReadbackGLESTest, ReadbackIsClippedToTheImageAndRefusedWhenNothingIsLeft)
{
    RenderSurfaceGLES* target = Target(64, 64, kRTFormatARGB32);
    m_Device->SetRenderTargets(Setup(target));
    PaintHalves();
    // A 4 x 4 image inside a larger guarded buffer: nothing past it changes.
    std::vector<uint8_t> memory(4 * 4 * 4 + 64, 0xAB);
    // Rows are 16 bytes, so the image takes the first 64 bytes and the other 64 serve as the
    // guard.
    ImageReference image(4, 4, 16, kTexFormatRGBA32, memory.data());
    // Asks for 64 x 64 pixels at (2, 2) of a 4 x 4 image, which leaves 2 x 2 after clipping and
    // still counts as success.
    EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, 64, 64, 2, 2));
    for (size_t i = 4 * 4 * 4; i < memory.size(); ++i)
        ASSERT_EQ(0xAB, memory[i]) << i;
    // Byte 41, the green channel of image pixel (2, 2), which receives target pixel (0, 0) from
    // the green half. Pixel (0, 0) of the image lies before the offset and keeps its filler.
    EXPECT_EQ(255, memory[(2 * 4 + 2) * 4 + 1]);
    EXPECT_EQ(0xAB, memory[0]);

    const struct
    {
        // Past the image's right side, wholly below its first row (rows -4 to -1), past the
        // target's right side, and with no width. In all four nothing remains after clipping.
        int x, y, width, height, dx, dy;
    } outside[] = {{0, 0, 4, 4, 4, 0}, {0, 0, 4, 4, 0, -4}, {64, 0, 4, 4, 0, 0}, {0, 0, 0, 4, 0, 0}};
    for (const auto& c : outside)
    {
        m_Tracer.calls.clear();
        LogCapture log;
        EXPECT_FALSE(m_Device->ReadbackImage(image, c.x, c.y, c.width, c.height, c.dx, c.dy));
        EXPECT_EQ(1u, log.lines.size());
        EXPECT_EQ(0u, CountCalls("glReadPixels"));
    }
}

// --- Grabs --------------------------------------------------------------------------------------

TEST_F(CopyReadbackGLESTest, GrabPathsByFormats)
{
    // The choice is a plain function of its arguments, so paths this Mesa device does not take can
    // be checked too. Float to half shows the order of preference: blit when available, otherwise
    // read and upload, but a plain copy on desktop. Float to RGBA8 reads and uploads even though
    // blits are available.
    const struct
    {
        int source, destination;
        bool texture, desktop, blit;
        GrabPathGLES path;
    } cases[] = {
        {kCopyRGBA8, kCopyRGBA8, false, false, true, kGrabCopyTexSubImage},
        {kCopyRGBA8, kCopyRGBA8, true, false, true, kGrabBlitterDraw},
        {kCopyRGBA8, kRGBAHalf, false, false, false, kGrabCopyTexSubImage},
        {kRGBAFloat, kCopyRGBA8, true, false, true, kGrabReadAndUpload},
        {kRGBAFloat, kRGBAHalf, true, false, true, kGrabBlitFramebuffer},
        {kRGBAFloat, kRGBAHalf, true, false, false, kGrabReadAndUpload},
        {kRGBAFloat, kRGBAHalf, true, true, false, kGrabCopyTexSubImage},
        {kRGBAHalf, kRGBAHalf, true, false, false, kGrabCopyTexSubImage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.path, ChooseGrabPathGLES(c.source, c.destination, c.texture, c.desktop, c.blit))
            << c.source << " -> " << c.destination << " texture " << c.texture << " desktop " << c.desktop;
}

TEST_F(CopyReadbackGLESTest, GrabsIntoNothingOrTheBackBufferMakeNoGLCall)
{
    // The frame is started before the trace is cleared and ended after the check, so its own GL
    // calls do not count.
    StartFrame();
    m_Tracer.calls.clear();
    m_Device->GrabIntoRenderTexture(nullptr, nullptr, 0, 0, 8, 8);
    m_Device->GrabIntoRenderTexture(&m_Device->CurrentFramebuffer().defaultColor, nullptr, 0, 0, 8, 8);
    EXPECT_TRUE(m_Tracer.calls.empty());
    m_Device->EndFrame();
}

struct GrabCase
{
    const char* what;
    // -1: the back buffer.
    int sourceFormat;
    // GL function that marks the expected path. It has to occur at least once; other calls may
    // surround it.
    const char* call;
};

TEST_F(CopyReadbackGLESTest, GrabbedRectanglesReadBackOnEveryPathMesaTakes)
{
    const GrabCase cases[] = {
        {"back buffer, copied", -1, "glCopyTexSubImage2D"},
        {"RGBA8 texture, drawn by the blitter", kRTFormatARGB32, "glDrawElements"},
        {"float texture, read as floats and uploaded", kRTFormatARGBFloat, "glTexSubImage2D"},
    };
    for (const GrabCase& c : cases)
    {
        StartFrame();
        // For -1 nothing is bound here, so the painting and the grab both use the frame's back
        // buffer.
        if (c.sourceFormat >= 0)
            m_Device->SetRenderTargets(Setup(Target(64, 64, c.sourceFormat)));
        PaintHalves();
        RenderSurfaceGLES* destination = Target(16, 16, kRTFormatARGB32);
        m_Tracer.calls.clear();
        LogCapture log;
        // Columns 24 to 39 hold eight green and eight red ones, which puts the edge at x = 8 of
        // the destination.
        m_Device->GrabIntoRenderTexture(destination, nullptr, 24, 8, 16, 16);
        EXPECT_LE(1u, CountCalls(c.call)) << c.what;
        // The source target is unbound before the frame ends, so EndFrame finds the default
        // targets in place.
        m_Device->SetRenderTargets(m_Device->CurrentFramebuffer().defaultSetup);
        m_Device->EndFrame();

        const std::vector<uint8_t> read = ReadLevel(destination->textureID, 0, 16, 16);
        // Image is here the test support's array of pixels, while ::Image is the engine's class.
        // Both pictures have the full surface size, with the 16 x 16 grab in the first rows and
        // columns and equal empty pixels around it.
        Image expected(size_t(kSurfaceSize) * kSurfaceSize, Pixel{0, 0, 0, 0});
        Image frame = expected;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const uint8_t* p = &read[size_t(y * 16 + x) * 4];
                frame[size_t(y) * kSurfaceSize + x] = {p[0], p[1], p[2], p[3]};
                expected[size_t(y) * kSurfaceSize + x] = x < 8 ? Pixel{0, 255, 0, 255} : Pixel{255, 0, 0, 255};
            }
        // Adding 1 turns the back buffer's -1 into 0, so its picture is named grab-0.
        EXPECT_TRUE(MatchesImage(std::string("grab-") + std::to_string(c.sourceFormat + 1), frame, expected, 1))
            << c.what;
    }
}
// --- Texture2D::ReadPixels --------------------------------------------------------------------

class TextureReadPixelsGLESTest : public CopyReadbackGLESTest
{
protected:
    // Adds what real Texture2D objects need on top of the device.
    void SetUp() override
    {
        CopyReadbackGLESTest::SetUp();
        // A return from the base set-up does not stop this one, so a skipped or failed base has to
        // be noticed here.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The static runs the lambda once per process, for the first test that gets this far.
        // Later tests of this fixture and those derived from it reuse the started object model.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
    }
    void TearDown() override
    {
        // Still set when an assertion ended the test early. The texture goes before the base tears
        // the device down.
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        CopyReadbackGLESTest::TearDown();
    }
    // Owned by the fixture. A test that destroys it itself must set it back to null, or TearDown
    // destroys it a second time.
    Texture2D* m_Texture = nullptr;
};

// The painted target: blue below row 16, above it green left of column 32 and red right of it.
ColorRGBA32 PaintedAt(int x, int y)
{
    // The row is tested first because the blue clear comes last and covers both columns: (28, 12)
    // is blue, (28, 16) green and (32, 16) red.
    if (y < 16)
        return ColorRGBA32(0, 0, 255, 255);
    return x < 32 ? ColorRGBA32(0, 255, 0, 255) : ColorRGBA32(255, 0, 0, 255);
}

TEST_F(TextureReadPixelsGLESTest, ARenderTargetReadsIntoEveryAllowedFormatFlippedAndAtAnOffset)
{
    RenderSurfaceGLES* target = Target(64, 64, kRTFormatARGB32);
    m_Device->SetRenderTargets(Setup(target));
    m_Device->DisableScissor();
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    m_Device->SetScissorRect(RectInt(0, 0, 32, 64));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Device->SetScissorRect(RectInt(0, 0, 64, 16));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    m_Device->DisableScissor();

    // Alpha is 255 because RGB24 cannot keep any other value, and one expected colour has to serve
    // all the formats.
    const ColorRGBA32 kUntouched(77, 77, 77, 255);
    for (TextureFormat format :
         {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatRGB24, kTexFormatRGBAFloat, kTexFormatRGBAHalf})
        for (bool flipped : {false, true})
        {
            m_Texture = static_cast<Texture2D*>(
                CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
            ASSERT_TRUE(m_Texture->InitTexture(16, 16, format, 0, 1, -1, 0));
            const std::vector<ColorRGBA32> fill(16 * 16, kUntouched);
            m_Texture->SetPixels32(0, fill.data(), int32_t(fill.size()));

            // The 8 x 8 rectangle at (28, 12) into (3, 5).
            LogCapture log;
            // The rectangle spans columns 28 to 35 and rows 12 to 19, so it crosses both colour
            // edges. An offset error or a wrong flip therefore shows as a wrong colour.
            m_Texture->ReadPixels(0, 28, 12, 8, 8, 3, 5, flipped, false);
            EXPECT_TRUE(log.lines.empty()) << log.Text();
            std::vector<ColorRGBA32> read(16 * 16);
            ASSERT_TRUE(m_Texture->GetPixels32(0, 0, 16, 16, 0, 0, read.data()));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                {
                    const bool inside = x >= 3 && x < 11 && y >= 5 && y < 13;
                    // Flipping mirrors rows within the rectangle, not within the texture. Row 5 of
                    // the texture takes source row 12 unflipped, which is blue, and row 12 + 7 =
                    // 19 flipped, which is green or red.
                    const int row = flipped ? 7 - (y - 5) : y - 5;
                    const ColorRGBA32 expected = inside ? PaintedAt(28 + x - 3, 12 + row) : kUntouched;
                    const ColorRGBA32 got = read[size_t(y * 16 + x)];
                    ASSERT_TRUE(got.r == expected.r && got.g == expected.g && got.b == expected.b &&
                                got.a == expected.a)
                        << int(format) << (flipped ? " flipped" : "") << " at " << x << ", " << y << ": " << int(got.r)
                        << " " << int(got.g) << " " << int(got.b) << " " << int(got.a);
                }
            DestroySingleObject(m_Texture);
            // Cleared for the next round and for TearDown, which would otherwise destroy the same
            // object again.
            m_Texture = nullptr;
        }
}

TEST_F(TextureReadPixelsGLESTest, TheBackBufferOutsideAFrameGivesItsMessage)
{
    m_Texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(m_Texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0));
    LogCapture log;
    // No frame has been started and no target bound, so the read falls on the back buffer outside
    // a frame.
    m_Texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
    // Has to be an ASSERT, as the next check indexes the first line.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(0u, log.lines[0].text.rfind("ReadPixels was called to read pixels from system frame buffer, while not "
                                          "inside drawing frame.",
                                          0))
        << log.Text();
}
// --- Texture2D copies through the device ------------------------------------------------------

class TextureCopyGLESTest : public TextureReadPixelsGLESTest
{
protected:
    void TearDown() override
    {
        // These textures are destroyed while the device still exists; the base classes then
        // release the rest.
        for (Texture2D* texture : m_Made)
            DestroySingleObject(texture);
        m_Made.clear();
        TextureReadPixelsGLESTest::TearDown();
    }
    // Every level's texels from Texels(), tagged per texture and level.
    Texture2D* Make(int size, bool mips, uint8_t tag)
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
        // Recorded before InitTexture, so the object is destroyed even if that fails.
        m_Made.push_back(texture);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(
            texture->InitTexture(size, size, kTexFormatRGBA32, mips ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, 0));
        for (int mip = 0; mip < texture->GetMipmapCount(); ++mip)
        {
            const int side = std::max(size >> mip, 1);
            const std::vector<uint8_t> bytes = Texels(side, side, mip, uint8_t(tag + mip));
            std::vector<ColorRGBA32> colors(size_t(side) * side);
            // Relies on ColorRGBA32 being four bytes in the order r, g, b, a, the layout Texels()
            // writes.
            std::memcpy(colors.data(), bytes.data(), bytes.size());
            texture->SetPixels32(mip, colors.data(), int32_t(colors.size()));
        }
        // SetPixels32 has filled the texture's own pixels; this sends them to GL, where the copies
        // and ReadGPU work.
        texture->UploadTexture(false);
        return texture;
    }
    std::vector<uint8_t> ReadGPU(Texture2D* texture, int mip, int side)
    {
        // On this device the native pointer carries the GL texture name itself, so it is converted
        // back to a number and not dereferenced.
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture->GetTextureID())));
        EXPECT_NE(0u, name);
        std::vector<uint8_t> read = ReadTextureLevel(name, GL_TEXTURE_2D, mip, -1, side, side);
        m_Device->InvalidateState();
        return read;
    }
    std::vector<Texture2D*> m_Made;
};

TEST_F(TextureCopyGLESTest, GPUCopiesOfWholeTexturesRegionsAndElementMipsReadBack)
{
    // A region: equal inside, unchanged elsewhere.
    Texture2D* from = Make(16, false, 10);
    Texture2D* to = Make(16, false, 200);
    // The same rectangle as in the device's region test, here through the engine's function, which
    // takes no slice arguments and reports success.
    ASSERT_TRUE(CopyTextureRegion(from, 0, 0, 2, 3, 5, 4, to, 0, 0, 9, 10));
    const std::vector<uint8_t> source = Texels(16, 16, 0, 10);
    const std::vector<uint8_t> before = Texels(16, 16, 0, 200);
    const std::vector<uint8_t> after = ReadGPU(to, 0, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool inside = x >= 9 && x < 14 && y >= 10 && y < 14;
            const size_t at = size_t(y * 16 + x) * 4;
            // The region moves by 7 on both axes, from (2, 3) to (9, 10), so subtracting 7 gives
            // the source texel.
            const size_t read = inside ? size_t((y - 7) * 16 + (x - 7)) * 4 : at;
            ASSERT_EQ(0, std::memcmp(&(inside ? source : before)[read], &after[at], 4)) << x << ", " << y;
        }

    // The whole texture, every level.
    Texture2D* chain = Make(8, true, 30);
    Texture2D* chainCopy = Make(8, true, 90);
    // A side of 8 with mips has 4 levels, 8, 4, 2 and 1, and all of them are read back from the
    // GPU.
    ASSERT_TRUE(CopyTexture(chain, chainCopy));
    for (int mip = 0; mip < 4; ++mip)
        EXPECT_EQ(Texels(8 >> mip, 8 >> mip, mip, uint8_t(30 + mip)), ReadGPU(chainCopy, mip, 8 >> mip)) << mip;

    // One mip of one element; the other levels keep their texels.
    Texture2D* mipped = Make(16, true, 40);
    Texture2D* target = Make(16, true, 120);
    ASSERT_TRUE(CopyTextureElementMip(mipped, 0, 2, target, 0, 2));
    // 42 is the source's tag 40 plus mip 2. The target's levels 0 and 1 keep 120 and 121, so the
    // copy did not spill into them.
    EXPECT_EQ(Texels(4, 4, 2, 42), ReadGPU(target, 2, 4));
    EXPECT_EQ(Texels(16, 16, 0, 120), ReadGPU(target, 0, 16));
    EXPECT_EQ(Texels(8, 8, 1, 121), ReadGPU(target, 1, 8));
}
} // namespace
} // namespace glestest
