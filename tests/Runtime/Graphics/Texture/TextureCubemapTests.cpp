/*
 * Checks how Cubemap and CubemapArray accept or refuse a shape, rebuild mip levels per face and
 * upload to the recording device. Refusals are checked through the logged message and the state
 * left behind, uploads through the text of the recorded calls. Faces lie one after another, each
 * with its full mip chain, so tests reach a level at face x face size plus an offset. Uploading a
 * texture that is not readable drops its pixels, so whatever an expectation needs from them is
 * captured beforehand.
 */
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "tests/Runtime/Graphics/Texture/TextureClassTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using gfxrecord::Call;

class CubemapTest : public TextureClassTest
{
};

TEST_F(CubemapTest, InitChecksNonPowerOfTwoSupportAndSquareFaces)
{
    // At this level a non-power-of-two cube is refused only when it has mips, hence the two 100 x
    // 100 rows. The 128 x 64 row uses powers of two, so that only the square check can refuse it.
    GetGraphicsCaps().npot = 1;
    struct Case
    {
        int32_t width, height;
        bool mips;
        const char* message;
    };
    const Case cases[] = {
        {100, 100, true, "NPOT Cubemaps are not supported"},
        {100, 100, false, nullptr},
        {128, 64, false, "Cubemap faces must be square"},
        {64, 64, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        Cubemap* cube = Make<Cubemap>();
        LogEntries log;
        // The fifth argument is 1 here and 6 in the later tests, yet an accepted cube ends up with
        // six images.
        const bool made =
            cube->InitTexture(c.width, c.height, kTexFormatRGBA32, c.mips ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, 0);
        EXPECT_EQ(c.message == nullptr, made);
        if (c.message != nullptr)
        {
            ASSERT_EQ(1u, log.entries.size());
            EXPECT_EQ(c.message, log.entries[0].message);
            EXPECT_EQ(nullptr, cube->GetTextureData());
        }
        else
            EXPECT_EQ(6, cube->GetTextureData()->GetImageCount());
    }
    // Six null source textures from the start.
    EXPECT_EQ(6u, Make<Cubemap>()->GetSourceTextures().size());
}

TEST_F(CubemapTest, UploadSendsSixFacesWithClampWrapsAndReleasesItsReference)
{
    Cubemap* cube = Make<Cubemap>("Sky");
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DMipMaps, 6, -1, 0));
    cube->SetIsReadable(false);
    // Set to repeat so that the clamp found after the upload must come from the upload itself.
    cube->GetSettings().m_WrapU = kTexWrapRepeat;
    SharedTextureData* record = cube->GetTextureData();
    const int64_t faceSize = record->GetImageSize();
    // Both addresses are turned into text now, because the upload makes the texture let go of this
    // record.
    const std::string recordText = gfxrecord::Format(static_cast<const void*>(record));
    const std::string dataText = gfxrecord::Format(static_cast<const void*>(record->GetData().data()));
    device.calls.clear();
    cube->UploadTexture(false);
    const std::vector<std::string> calls =
        device.CallsNamed({"UploadTextureCube", "ReleaseSharedTextureData", "SetTextureName"});
    ASSERT_EQ(3u, calls.size());
    // The size sent is that of all six faces, followed by the size of one face with its mips. The
    // 3 matches the levels 4, 2 and 1 of a 4 x 4 face.
    EXPECT_EQ(Call("UploadTextureCube", cube->GetTextureID()) + " " + dataText + " " + std::to_string(faceSize * 6) +
                  " " + std::to_string(faceSize) + " 4 " +
                  std::to_string(int(GraphicsFormatForTexture(kTexFormatRGBA32, 0))) + " 3 1",
              calls[0]);
    // The reference the upload held is released after it, in command order.
    EXPECT_EQ("ReleaseSharedTextureData " + recordText, calls[1]);
    EXPECT_EQ(Call("SetTextureName", cube->GetTextureID(), "Sky"), calls[2]);
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapU);
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapW);
    EXPECT_TRUE(cube->IsUploaded());
    // Not readable: the texture let go of its record.
    EXPECT_EQ(nullptr, cube->GetTextureData());
}

TEST_F(CubemapTest, UploadWithoutSixFacesOrSquareGpuSizeUploadsNothing)
{
    // A loaded cube map with one image.
    Texture2D* flat = Make<Texture2D>();
    // InitTexture gives a Cubemap six images, so a one-image cube is made by storing a flat
    // texture and reading its bytes back as a Cubemap. The 32-bit zero appended below stands for
    // what Cubemap reads after the Texture2D data.
    ASSERT_TRUE(flat->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, 0));
    const std::vector<uint8_t> bytes = WriteTextureBytes(*flat);
    ::Bytes b;
    b.Raw(bytes).U32(0);
    Cubemap* cube = Make<Cubemap>();
    ReadStream<BinaryStreamReader>(*cube, b.data);
    ASSERT_NE(nullptr, cube->GetTextureData());
    EXPECT_EQ(1, cube->GetTextureData()->GetImageCount());
    // One log spans both uploads, so the count goes from 1 to 2 when the empty cube is refused as
    // well.
    LogEntries log;
    device.calls.clear();
    cube->UploadTexture(false);
    EXPECT_EQ(0u, device.CountOf("UploadTextureCube"));
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", log.entries[0].message);
    // Without any data the same message and nothing else.
    Cubemap* empty = Make<Cubemap>();
    empty->UploadTexture(false);
    EXPECT_EQ(0u, device.CountOf("UploadTextureCube"));
    EXPECT_EQ(2u, log.entries.size());
}

TEST_F(CubemapTest, RebuildMipMapPerFaceWithItsRefusals)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatAlpha8, kTexture2DMipMaps, 6, -1, 0));
    SharedTextureData* record = cube->GetTextureData();
    // A 2 x 2 Alpha8 face has four bytes of level 0, then the single byte of level 1 at offset 4.
    // Filling the top level with one value makes the average exact: face 3 holds 30 four times and
    // must yield 30.
    const int64_t faceSize = record->GetImageSize();
    for (int face = 0; face < 6; ++face)
        std::memset(record->GetDataPtr() + face * faceSize, face * 10, 4);
    // The extra reference makes the record shared, which forces the rebuild to work on a copy. It
    // also keeps the old record alive until the pointers are compared, so its address can't be
    // reused by the new one.
    record->AddRef();
    cube->RebuildMipMap();
    // Unshared first, then each face's level 1 is its average.
    EXPECT_NE(record, cube->GetTextureData());
    record->Release();
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(face * 10, cube->GetTextureData()->GetData()[face * faceSize + 4]) << face;

    Cubemap* compressed = Make<Cubemap>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT5, kTexture2DMipMaps, 6, -1, 0));
    LogEntries log;
    compressed->RebuildMipMap();
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Rebuilding mipmaps of compressed textures is not supported", log.entries[0].message);
    EXPECT_TRUE(IsCubemapCompressedFormat(TextureFormat(59)));
    EXPECT_FALSE(IsCubemapCompressedFormat(TextureFormat(37)));
    EXPECT_FALSE(IsCubemapCompressedFormat(kTexFormatRGBA32));
}

TEST_F(CubemapTest, CubemapArrayInitChecksAndFills)
{
    struct Case
    {
        const char* what;
        bool supported;
        int32_t width, height, count, format;
        const char* message;
    };
    // The count limit comes from 2048 slices: 341 cubes need 2046, while 342 would need 2052. In
    // the last row the height is only 4, so the size must be taken from the width as the edge of a
    // square face: 16384 x 16384 x 12 faces is already over 3 billion texels.
    const Case cases[] = {
        {"no support", false, 4, 4, 1, 4, "TextureCubeArray is not supported on this platform/GPU"},
        {"format", true, 4, 4, 1, 28, "Invalid texture format (28) for TextureCubeArray"},
        {"width", true, 16385, 4, 1, 4, "TextureCubeArray has out of range width (got 16385 max supported 16384)"},
        {"height", true, 4, 0, 1, 4, "TextureCubeArray has out of range height (got 0 max supported 16384)"},
        {"count 0", true, 4, 4, 0, 4, "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"},
        {"count", true, 4, 4, 342, 4, "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
        {"too large", true, 16384, 4, 2, 20, "TextureCubeArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only the first row clears the support bit, and the end of the loop body sets it again
        // for the rows after it. Should an assertion leave the test early, SetUp restores the bit
        // for the next test.
        if (!c.supported)
            GetGraphicsCaps().shaderCaps &= ~kShaderCapsCubeArray;
        CubemapArray* cubes = Make<CubemapArray>();
        LogEntries log;
        EXPECT_FALSE(cubes->InitTexture(c.width, c.height, c.count, TextureFormat(c.format), false));
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(c.message, log.entries[0].message);
        GetGraphicsCaps().shaderCaps |= kShaderCapsCubeArray;
    }

    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    // Without mips a face takes 4 x 4 x 4 = 64 bytes, and two cubes have 12 faces, so 12 x 64 =
    // 768. A new array starts with every byte at 0xFF.
    EXPECT_EQ(768u, cubes->GetDataSize());
    EXPECT_EQ(64u, cubes->GetFaceSize());
    EXPECT_EQ(12, cubes->GetImageCount());
    EXPECT_EQ(2, cubes->GetCubemapCount());
    EXPECT_EQ(kTexDimCubeArray, cubes->GetDimension());
    EXPECT_TRUE(std::all_of(cubes->GetPixelData(), cubes->GetPixelData() + 768, [](uint8_t b) { return b == 0xFF; }));
    // A refused re-shape keeps the previous shape.
    EXPECT_FALSE(cubes->InitTexture(4, 4, 0, kTexFormatRGBA32, false));
    EXPECT_EQ(768u, cubes->GetDataSize());
}

TEST_F(CubemapTest, CubemapArrayUploadsMipsAndDropsPixelsWhenNotReadable)
{
    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(2, 2, 1, kTexFormatAlpha8, true));
    EXPECT_EQ(2, cubes->GetMipmapCount());
    // Face k at k x face size, each rebuilt from its top level.
    for (int face = 0; face < 6; ++face)
        std::memset(cubes->GetPixelData() + face * cubes->GetFaceSize(), 20 + face, 4);
    cubes->SetIsReadable(false);
    // Taken before the rebuild and compared with the pointer in the upload call, so the rebuild
    // has to work in place. After Apply the texture no longer has a pointer to ask for.
    const uint8_t* pixels = cubes->GetPixelData();
    device.calls.clear();
    cubes->RebuildMipMaps();
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(20 + face, cubes->GetPixelData()[face * cubes->GetFaceSize() + 4]);
    cubes->Apply(false);
    // The 5 is the face size with mips, 4 + 1 bytes. Calls were cleared before the rebuild, so
    // exactly one upload may come from the rebuild and Apply together.
    EXPECT_EQ((std::vector<std::string>{Call("UploadTextureCubeArray", cubes->GetTextureID(), pixels, 5ul, 2, 1,
                                             int(GraphicsFormatForTexture(kTexFormatAlpha8, 0)), 2, 0u)}),
              device.CallsNamed({"UploadTextureCubeArray"}));
    EXPECT_EQ(nullptr, cubes->GetPixelData());
    EXPECT_EQ(0u, cubes->GetDataSize());
    // The destination matches the face in size and format, which leaves the dropped pixels as the
    // reason for the refusal.
    Image image(2, 2, kTexFormatAlpha8);
    ImageReference destination = image;
    EXPECT_FALSE(cubes->ExtractImage(destination, 0, 0, 0));

    CubemapArray* compressed = Make<CubemapArray>();
    // Creating a compressed array with mips succeeds; it is the rebuild that refuses, with one
    // message.
    ASSERT_TRUE(compressed->InitTexture(8, 8, 1, kTexFormatDXT1, true));
    LogEntries log;
    compressed->RebuildMipMaps();
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Rebuilding mipmaps of compressed CubemapArray textures is not supported", log.entries[0].message);
}
} // namespace
