/*
 * Feeds generated pixels or blocks to the device's upload methods and checks the result from three
 * sides: the GL calls recorded in m_Tracer, the device's own texture record, and pixels read back
 * from Mesa. FlatChain makes data whose colour names its face and level, while Noise makes
 * repeatable bytes whose expected pixels come from the CPU decoder or converter. Recorded calls
 * pile up, so a test clears them before a later upload that it counts. Readback goes past the
 * device and is followed by InvalidateState.
 */
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"

#include <string>
#include <vector>

// The device's texture uploads on Mesa: the level chain, cube faces, array
// and volume slices, the format's swizzle, fallback formats converted level
// by level, regions, and the input it refuses before any GL call.
namespace glestest
{
namespace
{
// Kept as int because the upload methods take the format that way; the size and conversion helpers
// need a cast to GraphicsFormat.
constexpr int kUploadRGBA8 = 8;
constexpr int kAlphaFromRed = 61; // one stored channel, sampled as alpha
constexpr int kPVRTC4RGBA = 110;
constexpr int kETC2RGBA8 = 119;

struct LevelUpload
{
    int level, width, height, depth;
    bool operator==(const LevelUpload&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LevelUpload& u)
{
    return out << "level " << u.level << " " << u.width << "x" << u.height << "x" << u.depth;
}

// Every level's image of one face: level j is a flat colour that tells the
// face and level apart.
Pixel LevelColor(int face, int level)
{
    // Face 5 at level 3 gives 95, 190, 200. The channels fit a byte up to level 9 and face 6;
    // level 10 would wrap red at 270 and could be taken for another level.
    return {uint8_t(20 + level * 25), uint8_t(250 - level * 20), uint8_t(face * 40), 255};
}

// Packs the images tightly, with the faces outermost and each face's levels from largest to
// smallest. Array slices use the same layout, with one face per slice. For six 8 x 8 faces of four
// levels, a face takes (64 + 16 + 4 + 1) * 4 = 340 bytes and the whole 2040.
std::vector<uint8_t> FlatChain(int faces, int width, int height, int depth, int levels)
{
    std::vector<uint8_t> bytes;
    for (int face = 0; face < faces; ++face)
        for (int j = 0; j < levels; ++j)
        {
            // A side that reaches 1 stays there while the others go on halving: 256 x 64 at level
            // 7 is 2 x 1, where the plain shift would give height 0. Depth halves as well, as a
            // volume's does, so arrays pass depth 1.
            const size_t count = size_t(std::max(1, width >> j)) * std::max(1, height >> j) * std::max(1, depth >> j);
            const Pixel color = LevelColor(face, j);
            for (size_t i = 0; i < count; ++i)
                bytes.insert(bytes.end(), color.begin(), color.end());
        }
    return bytes;
}

// The same seed gives the same bytes on every run. The unsigned arithmetic wraps by definition,
// and the top byte is used because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> Noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

class TextureUploadGLESTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        InstallGraphicsFormatTableHooks();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed set-up, when there may be no device. The
        // textures have to go before the base class takes the device down.
        if (m_Device != nullptr)
            for (TextureID id : m_Textures)
                m_Device->DeleteTexture(id);
        MesaDeviceTest::TearDown();
    }

    // The ids are chosen here, 9000, 9001 and so on, and are unique within a test because the list
    // only grows. Each is noted for deletion before anything is uploaded to it.
    TextureID NewTexture()
    {
        m_Textures.push_back(TextureID(9000u + uint32_t(m_Textures.size())));
        return m_Textures.back();
    }
    // Returns the map's own record, not a copy, so it is meant to be read while the texture
    // exists. The lock covers only the lookup.
    const TextureRecordGLES& Record(TextureID id)
    {
        TextureIdMap::ReadScope lock;
        const void* found = TextureIdMap::Find(id);
        EXPECT_NE(found, nullptr);
        return *static_cast<const TextureRecordGLES*>(found);
    }
    GLuint Name(TextureID id) { return GLuint(uintptr_t(m_Device->GetNativeTexturePointer(id))); }

    // The level images the device specified, in order.
    std::vector<LevelUpload> LevelUploads() const
    {
        std::vector<LevelUpload> found;
        for (const GLCall& call : m_Tracer.calls)
        {
            // The indices follow the GL signatures. The level is argument 1 throughout; the size
            // starts at 3 in the calls that specify an image, at 4 in the 2D sub-image calls after
            // two offsets, and at 5 in the 3D ones after three. The 2D calls have no depth, so 1
            // is filled in. Storage allocation is not counted, as it carries no image.
            const auto& a = call.args;
            if (call.name == "glTexImage2D" || call.name == "glCompressedTexImage2D")
                found.push_back({int(a[1]), int(a[3]), int(a[4]), 1});
            else if (call.name == "glTexSubImage2D" || call.name == "glCompressedTexSubImage2D")
                found.push_back({int(a[1]), int(a[4]), int(a[5]), 1});
            else if (call.name == "glTexImage3D")
                found.push_back({int(a[1]), int(a[3]), int(a[4]), int(a[5])});
            else if (call.name == "glTexSubImage3D" || call.name == "glCompressedTexSubImage3D")
                found.push_back({int(a[1]), int(a[5]), int(a[6]), int(a[7])});
        }
        return found;
    }
    size_t TextureCalls() const
    {
        size_t count = 0;
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. It takes in parameter and storage calls besides the images; binding has its own
        // name and is compared in full.
        for (const GLCall& call : m_Tracer.calls)
            if (call.name.rfind("glTex", 0) == 0 || call.name.rfind("glCompressedTex", 0) == 0 ||
                call.name == "glBindTexture")
                ++count;
        return count;
    }

    std::vector<uint8_t> ReadAttached(GLuint name, GLenum target, int level, int layer, int width, int height)
    {
        std::vector<uint8_t> pixels = ReadTextureLevel(name, target, level, layer, width, height);
        m_Device->InvalidateState();
        return pixels;
    }
    static bool AllAre(const std::vector<uint8_t>& pixels, const Pixel& color) { return AllPixelsAre(pixels, color); }
    // Changes the global capabilities, so the device takes the fallback path for a format that
    // Mesa itself could sample. A check that needs the format sampled directly has to come before
    // this.
    void ClearSampleBit(int format) { GetGraphicsCaps().formatUsage[format] &= ~kFormatUsageSample; }

    std::vector<TextureID> m_Textures;
};

TEST_F(TextureUploadGLESTest, ANonSquareChainGoesDownToOneByOne)
{
    const TextureID id = NewTexture();
    // Nine levels are the full chain, since 256 halves eight times to reach 1. The height is
    // already 1 at level 6, where the width is still 4.
    const std::vector<uint8_t> data = FlatChain(1, 256, 64, 1, 9);
    m_Device->UploadTexture2D(id, kTexDim2D, data.data(), int(data.size()), 256, 64, kUploadRGBA8, 9, 0, 0);

    const std::vector<LevelUpload> expected = {{0, 256, 64, 1}, {1, 128, 32, 1}, {2, 64, 16, 1},
                                               {3, 32, 8, 1},   {4, 16, 4, 1},   {5, 8, 2, 1},
                                               {6, 4, 1, 1},    {7, 2, 1, 1},    {8, 1, 1, 1}};
    EXPECT_EQ(expected, LevelUploads());
    const TextureRecordGLES& record = Record(id);
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), record.target);
    EXPECT_EQ(kUploadRGBA8, record.format);
    EXPECT_EQ(256, record.width);
    EXPECT_EQ(64, record.height);
    EXPECT_EQ(1, record.depth);
    EXPECT_EQ(9, record.mipCount);
    EXPECT_TRUE(AllAre(ReadAttached(Name(id), GL_TEXTURE_2D, 8, -1, 1, 1), LevelColor(0, 8)));
    EXPECT_TRUE(AllAre(ReadAttached(Name(id), GL_TEXTURE_2D, 3, -1, 32, 8), LevelColor(0, 3)));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureUploadGLESTest, ACubeUploadsSixFacesFromTheirStride)
{
    const TextureID id = NewTexture();
    const std::vector<uint8_t> data = FlatChain(6, 8, 8, 1, 4);
    // The stride covers a face's whole mip chain, 340 bytes here, and not just its top level.
    const int faceBytes = int(data.size() / 6);
    m_Device->UploadTextureCube(id, data.data(), int(data.size()), faceBytes, 8, kUploadRGBA8, 4, 0);

    EXPECT_EQ(24u, LevelUploads().size());
    const TextureRecordGLES& record = Record(id);
    EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP), record.target);
    EXPECT_EQ(6, record.depth);
    EXPECT_EQ(4, record.mipCount);
    // Checks the two ends of each chain, 8 x 8 and 1 x 1; a wrong stride or face order would bring
    // up another face's blue value.
    for (int face = 0; face < 6; ++face)
        for (int level : {0, 3})
            EXPECT_TRUE(
                AllAre(ReadAttached(Name(id), GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, -1, 8 >> level, 8 >> level),
                       LevelColor(face, level)))
                << "face " << face << " level " << level;
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureUploadGLESTest, ArraysAndVolumesGoSliceBySlice)
{
    // A 2D array: three slices, each its own chain.
    const TextureID array = NewTexture();
    // Each slice takes (16 + 4) * 4 = 80 bytes, and that third of the data is passed as the
    // stride.
    const std::vector<uint8_t> slices = FlatChain(3, 4, 4, 1, 2);
    m_Device->UploadTexture2DArray(array, slices.data(), slices.size() / 3, 4, 4, 3, kUploadRGBA8, 2, 0);
    // Both levels of one slice come before the next slice, each in a call of depth 1, so the order
    // follows the data.
    EXPECT_EQ(
        (std::vector<LevelUpload>{{0, 4, 4, 1}, {1, 2, 2, 1}, {0, 4, 4, 1}, {1, 2, 2, 1}, {0, 4, 4, 1}, {1, 2, 2, 1}}),
        LevelUploads());
    EXPECT_EQ(3, Record(array).depth);
    for (int slice = 0; slice < 3; ++slice)
        EXPECT_TRUE(AllAre(ReadAttached(Name(array), 0, 1, slice, 2, 2), LevelColor(slice, 1))) << slice;

    // A volume: each level as deep as its depth.
    m_Tracer.calls.clear();
    const TextureID volume = NewTexture();
    // Here the depth halves along with the sides: 32, 4 and 1 voxels, 148 bytes in all. Each level
    // goes up in one call that covers its full depth.
    const std::vector<uint8_t> voxels = FlatChain(1, 4, 4, 2, 3);
    m_Device->UploadTexture3D(volume, voxels.data(), int(voxels.size()), 4, 4, 2, kUploadRGBA8, 3, 0);
    EXPECT_EQ((std::vector<LevelUpload>{{0, 4, 4, 2}, {1, 2, 2, 1}, {2, 1, 1, 1}}), LevelUploads());
    EXPECT_EQ(GLenum(GL_TEXTURE_3D), Record(volume).target);
    EXPECT_EQ(2, Record(volume).depth);
    EXPECT_TRUE(AllAre(ReadAttached(Name(volume), 0, 0, 1, 4, 4), LevelColor(0, 0)));
    EXPECT_TRUE(AllAre(ReadAttached(Name(volume), 0, 2, 0, 1, 1), LevelColor(0, 2)));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureUploadGLESTest, TheFormatsSwizzleIsApplied)
{
    // If the format were not sampled directly, the upload would convert it and the swizzle would
    // not be tested.
    ASSERT_TRUE(GetGraphicsCaps().IsFormatSampleable(kAlphaFromRed, 0));
    const TextureID id = NewTexture();
    const std::vector<uint8_t> data(4 * 4, 200);
    m_Device->UploadTexture2D(id, kTexDim2D, data.data(), int(data.size()), 4, 4, kAlphaFromRed, 1, 0, 0);
    EXPECT_EQ(kAlphaFromRed, Record(id).format);
    // Drawn rather than read from the attached level, because a swizzle acts only when the texture
    // is sampled. The stored 200 has to come out in alpha, with the colour channels at 0.
    const std::vector<uint8_t> drawn = DrawTexels(Name(id), 4, 4);
    m_Device->InvalidateState();
    EXPECT_TRUE(AllAre(drawn, Pixel{0, 0, 0, 200}));
}

// A format Mesa cannot sample, and one it can on a record fed without it:
// uploaded in the fallback, converted level by level, with the family's
// warning; the pixels are the decoder's.
struct FallbackCase
{
    const char* what;
    int format;
    // The same block layout under the name that the CPU decoder takes.
    TextureFormat decodeAs;
    bool clearSampleBit;
    const char* warning;
};

TEST_F(TextureUploadGLESTest, UnsampledCompressedFormatsUploadTheirDecodedFallback)
{
    const FallbackCase cases[] = {
        {"PVRTC", kPVRTC4RGBA, kTexFormatPVRTC_RGBA4, false,
         "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {"ETC2 without ETC2", kETC2RGBA8, kTexFormatETC2_RGBA8, true,
         "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
    };
    for (const FallbackCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.clearSampleBit)
            ClearSampleBit(c.format);
        // Makes sure the case really takes the fallback path, whether Mesa lacks the format or its
        // bit was just cleared.
        ASSERT_FALSE(GetGraphicsCaps().IsFormatSampleable(c.format, 0));
        const int levels = 5;
        uint64_t size = 0;
        // The sides run 16, 8, 4, 2, 1. The helper does the sizing because levels smaller than a
        // block still take up whole blocks.
        for (int j = 0; j < levels; ++j)
            size += ImageByteSize(16 >> j, 16 >> j, GraphicsFormat(c.format));
        const std::vector<uint8_t> data = Noise(size_t(size), 11);
        const TextureID id = NewTexture();
        m_Tracer.calls.clear();
        LogCapture console;
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), int(data.size()), 16, 16, c.format, levels, 0, 0);
        EXPECT_EQ(c.warning, console.Text());
        // The record names the format that was uploaded, not the one asked for.
        EXPECT_EQ(kUploadRGBA8, Record(id).format);
        EXPECT_EQ(size_t(levels), LevelUploads().size());

        std::vector<uint8_t> decoded(16 * 16 * 4);
        // Level 0 lies at the start of the chain, so the decoder can be given the whole buffer and
        // reads the top image from it. Only that level is compared; the smaller ones are covered
        // by the call count.
        ASSERT_EQ(1, DecompressTextureImage(c.decodeAs, kTexFormatRGBA32, 16, 16, data.data(), data.size(), 16, 16,
                                            decoded.data()));
        EXPECT_EQ(decoded, ReadAttached(Name(id), GL_TEXTURE_2D, 0, -1, 16, 16));
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

// A size between multiples of the block holds whole blocks, which is what
// the driver takes: the upload specifies the level with no GL error.
TEST_F(TextureUploadGLESTest, CompressedSizesBetweenBlockMultiplesUploadTheirWholeBlocks)
{
    struct Case
    {
        const char* name;
        int format, width, height;
        size_t bytes;
    };
    // The sizes round up to 4 x 4 blocks: 6 x 6 and 5 x 7 both take 2 x 2 blocks, of 8 and 16
    // bytes each, and 9 x 9 takes 3 x 3 blocks of 16, which is 144 bytes.
    const Case cases[] = {
        {"ETC2 RGB 6 x 6", 115, 6, 6, 4 * 8},
        {"ETC2 RGBA 5 x 7", kETC2RGBA8, 5, 7, 4 * 16},
        {"EAC RG 9 x 9", 122, 9, 9, 9 * 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(GetGraphicsCaps().IsFormatSampleable(c.format, 0));
        const size_t bytes = size_t(ImageByteSize(c.width, c.height, GraphicsFormat(c.format)));
        EXPECT_EQ(c.bytes, bytes);
        const std::vector<uint8_t> blocks = Noise(bytes, 7);
        const TextureID id = NewTexture();
        m_Tracer.calls.clear();
        m_Device->UploadTexture2D(id, kTexDim2D, blocks.data(), int(blocks.size()), c.width, c.height, c.format, 1, 0,
                                  0);
        EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(c.format, Record(id).format);
        // GL is given the true size, such as 6 x 6, and not the size rounded up to 8 x 8.
        EXPECT_EQ((std::vector<LevelUpload>{{0, c.width, c.height, 1}}), LevelUploads());
    }
}

TEST_F(TextureUploadGLESTest, SampledFormatsUploadAsTheyAreAndPlainFallbacksWarnNothing)
{
    // ETC2 is sampled directly on Mesa.
    ASSERT_TRUE(GetGraphicsCaps().IsFormatSampleable(kETC2RGBA8, 0));
    const std::vector<uint8_t> blocks = Noise(size_t(ImageByteSize(8, 8, GraphicsFormat(kETC2RGBA8))), 5);
    const TextureID etc = NewTexture();
    {
        // The inner scope ends this capture before the second one starts.
        LogCapture console;
        m_Device->UploadTexture2D(etc, kTexDim2D, blocks.data(), int(blocks.size()), 8, 8, kETC2RGBA8, 1, 0, 0);
        EXPECT_EQ("", console.Text());
    }
    EXPECT_EQ(kETC2RGBA8, Record(etc).format);

    // An uncompressed format with a fallback converts silently.
    ClearSampleBit(kAlphaFromRed);
    const std::vector<uint8_t> alpha = Noise(4 * 4, 3);
    const TextureID plain = NewTexture();
    LogCapture console;
    m_Device->UploadTexture2D(plain, kTexDim2D, alpha.data(), int(alpha.size()), 4, 4, kAlphaFromRed, 1, 0, 0);
    EXPECT_EQ("", console.Text());
    EXPECT_EQ(kUploadRGBA8, Record(plain).format);
    std::vector<uint8_t> converted(4 * 4 * 4);
    // The same converter run on the CPU gives the expected pixels, so the test pins which
    // conversion is used and not its colour rules.
    ConvertFormatSlicesTight(GraphicsFormat(kAlphaFromRed), alpha.data(), GraphicsFormat(kUploadRGBA8),
                             converted.data(), 4, 4, 1);
    EXPECT_EQ(converted, ReadAttached(Name(plain), GL_TEXTURE_2D, 0, -1, 4, 4));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureUploadGLESTest, RegionsUploadInTheFormatOrItsFallback)
{
    struct RegionCase
    {
        const char* what;
        int format;
        int bytesPerPixel;
    };
    const RegionCase cases[] = {{"supported", kUploadRGBA8, 4}, {"fallback", kAlphaFromRed, 1}};
    for (const RegionCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // RGBA8 is the fallback itself, so its bit has to stay set.
        if (c.format != kUploadRGBA8)
            ClearSampleBit(c.format);
        const TextureID id = NewTexture();
        const std::vector<uint8_t> base(8 * 8 * size_t(c.bytesPerPixel), 0);
        m_Device->UploadTexture2D(id, kTexDim2D, base.data(), int(base.size()), 8, 8, c.format, 1, 0, 0);
        const std::vector<uint8_t> region = Noise(3 * 2 * size_t(c.bytesPerPixel), 9);
        // Level 0, offset 2, 5 and size 3 x 2. The region's rows are packed tightly, 24 bytes in
        // RGBA8 and 6 in the one-channel format.
        m_Device->UploadTextureSubData2D(id, region.data(), int(region.size()), 0, 2, 5, 3, 2, c.format);

        std::vector<uint8_t> expected(3 * 2 * 4);
        ConvertFormatSlicesTight(GraphicsFormat(c.format), region.data(), GraphicsFormat(kUploadRGBA8), expected.data(),
                                 3, 2, 1);
        const std::vector<uint8_t> all = ReadAttached(Name(id), GL_TEXTURE_2D, 0, -1, 8, 8);
        std::vector<uint8_t> got;
        // Cuts the region back out of the full 8 x 8 image. Row 5 starts at texel 5 * 8 + 2 = 42,
        // so bytes 168 up to 180 are taken, three texels of four bytes.
        for (int y = 5; y < 7; ++y)
            got.insert(got.end(), all.begin() + (y * 8 + 2) * 4, all.begin() + (y * 8 + 5) * 4);
        EXPECT_EQ(expected, got);
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

// Sizes, formats and byte counts come from files and scripts: each of these
// is refused with an error before any texture call reaches GL.
TEST_F(TextureUploadGLESTest, BadInputIsRefusedBeforeAnyGLCall)
{
    // The buffer is larger than or equal to every byte count the cases claim, so the pointer stays
    // readable even if an upload is not refused.
    const std::vector<uint8_t> bytes(4096, 0x55);
    const uint8_t* d = bytes.data();
    struct BadCase
    {
        const char* what;
        std::function<void(GfxDeviceGLES&, TextureID)> upload;
    };
    // The short cases miss by one byte. A 4 x 4 RGBA8 image is 64 bytes and its 2 x 2 level 16, so
    // two levels are given 79; six faces need 384 and get 383; the 4 x 4 x 4 volume needs 256 and
    // gets 255; one ETC2 block needs 16 and gets 15.
    const BadCase cases[] = {
        {"2D chain one byte short",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 64 + 16 - 1, 4, 4, 8, 2, 0, 0); }},
        {"cube stride below the face chain",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTextureCube(id, d, 4096, 63, 4, 8, 1, 0); }},
        {"cube data short of the sixth face",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTextureCube(id, d, 64 * 6 - 1, 64, 4, 8, 1, 0); }},
        {"3D one byte short",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture3D(id, d, 4 * 4 * 4 * 4 - 1, 4, 4, 4, 8, 1, 0); }},
        {"array slice below its chain",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2DArray(id, d, 63, 4, 4, 2, 8, 1, 0); }},
        {"compressed level chain short",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 15, 4, 4, kETC2RGBA8, 1, 0, 0); }},
        {"format 0",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 4096, 4, 4, 0, 1, 0, 0); }},
        {"format 58",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 4096, 4, 4, 58, 1, 0, 0); }},
        {"format 78",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 4096, 4, 4, 78, 1, 0, 0); }},
        {"format 136",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 4096, 4, 4, 136, 1, 0, 0); }},
        {"format 141",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 4096, 4, 4, 141, 1, 0, 0); }},
        {"format past the table",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 4096, 4, 4, 500, 1, 0, 0); }},
        {"width 0",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 4096, 0, 4, 8, 1, 0, 0); }},
        {"negative height",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTexture2D(id, kTexDim2D, d, 4096, 4, -4, 8, 1, 0, 0); }},
        {"wider than the device", [d](GfxDeviceGLES& g, TextureID id)
         { g.UploadTexture2D(id, kTexDim2D, nullptr, 0, GetGraphicsCaps().maxTextureSize + 1, 1, 8, 1, 0, 0); }},
        {"region past its data",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTextureSubData2D(id, d, 4 * 4 * 4 - 1, 0, 0, 0, 4, 4, 8); }},
        {"region of a format without a GL form",
         [d](GfxDeviceGLES& g, TextureID id) { g.UploadTextureSubData2D(id, d, 4096, 0, 0, 0, 4, 4, 58); }},
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureID id = NewTexture();
        // Regions need a texture to land in; whole uploads start from none.
        const bool region = std::string(c.what).rfind("region", 0) == 0;
        // The flag comes from the case's name, so the name of a region case has to begin with that
        // word.
        if (region)
            m_Device->UploadTexture2D(id, kTexDim2D, nullptr, 0, 4, 4, kUploadRGBA8, 1, 0, 0);
        // Drops the calls of the preparing upload, so the count below covers only the refused one.
        m_Tracer.calls.clear();
        EntryCapture entries;
        LogCapture quiet;
        c.upload(*m_Device, id);
        EXPECT_EQ(0u, TextureCalls());
        // Fatal, because the next checks read the first entry and there might be none.
        ASSERT_EQ(1u, entries.entries.size());
        EXPECT_EQ(kLogModeError, entries.entries[0].mode);
        EXPECT_NE(std::string::npos, entries.entries[0].message.find("not uploaded")) << entries.entries[0].message;
        // A refused whole upload still leaves the id with an RGBA8 record, of width 1, while a
        // refused region leaves the 4-wide texture as it was.
        EXPECT_EQ(kUploadRGBA8, Record(id).format);
        EXPECT_EQ(region ? 4 : 1, Record(id).width);
    }
}
} // namespace
} // namespace glestest
