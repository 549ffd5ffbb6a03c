/*
 * Runs Texture2D against a recording device and checks both the CPU record it keeps and the
 * uploads it sends. The usual path is InitTexture, which sizes the record, then pixel writes, then
 * UploadTexture, which may rescale, pad, decode or skip levels before the device gets the bytes.
 * The fixture installs the device, resets the shared graphics caps and destroys the textures the
 * tests make. Tests change caps, renderer or master limit before the upload they examine, and
 * clear the recorded calls when earlier steps would blur the result.
 */
#include "Runtime/Graphics/Texture/Texture2D.h"

#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "tests/Runtime/Graphics/Texture/Texture2DTestSupport.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Red depends on the column alone and green on the row alone, so a pixel fetched from the wrong
// place shows which coordinate went astray.
ColorRGBA32 PixelAt(int x, int y)
{
    // Gradients that stay inside a byte up to 100 x 60.
    return ColorRGBA32(uint8_t(x * 2), uint8_t(y * 4), uint8_t(x + y), 255);
}

// Takes a copy, so a test can compare the bytes from before a call with those after it, even when
// the texture has swapped its record meanwhile.
std::vector<uint8_t> Bytes(const SharedTextureData& data)
{
    return std::vector<uint8_t>(data.GetData().begin(), data.GetData().end());
}

bool SamePixel(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class Texture2DTest : public TextureTest
{
protected:
    // The caps are shared state, so they are set again for each test. With npot at 0, a size such
    // as 100 x 60 takes the scaled and padded route. Reported messages are cleared because a text
    // already logged by an earlier test would otherwise stay silent here.
    void SetUp() override
    {
        TextureTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxTextureSize = 16384;
        caps.npot = 0;
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;
        ClearReportedMessages();
    }

    // Textures are destroyed while the recording device is still installed, and before the base
    // class tears down. The master limit is static and would leak into the next test if it were
    // not set back to 0.
    void TearDown() override
    {
        for (Texture2D* texture : m_Made)
            DestroySingleObject(texture);
        m_Made.clear();
        Texture::SetMasterTextureLimit(0, false);
        ClearReportedMessages();
        TextureTest::TearDown();
    }

    // The fixture owns the result and destroys it in TearDown, so a test must not destroy the
    // object itself. The texture has no size, format or pixels until InitTexture is called.
    Texture2D* Make(const char* name = "tex")
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetName(name);
        m_Made.push_back(texture);
        return texture;
    }

    // A texture of known pixels (PixelAt) in RGBA32.
    Texture2D* MakeFilled(int width, int height, bool mips, const char* name = "tex")
    {
        // EXPECT is used in this helper because the ASSERT macros can't be used in a function that
        // returns a value.
        Texture2D* texture = Make(name);
        EXPECT_TRUE(
            texture->InitTexture(width, height, kTexFormatRGBA32, mips ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, 0));
        std::vector<ColorRGBA32> colors;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                colors.push_back(PixelAt(x, y));
        // Only level 0 is passed in, with x running fastest. Tests that need averaged lower levels
        // call RebuildMipMap; until then those levels hold the 0xCD fill.
        texture->SetPixels32(0, colors.data(), int32_t(colors.size()));
        return texture;
    }

    static ColorRGBA32 Read(Texture2D& texture, int x, int y, int mip = 0)
    {
        ColorRGBA32 color;
        EXPECT_TRUE(texture.GetPixels32(x, y, 1, 1, mip, 0, &color));
        return color;
    }

    // Works on level 0 of a four-byte format with tightly packed rows. In a 128-wide upload, pixel
    // (37, 21) starts at (21 * 128 + 37) * 4 = 10900.
    static ColorRGBA32 UploadedPixel(const UploadCopyingDevice::Upload& upload, int x, int y)
    {
        const uint8_t* p = upload.bytes.data() + (size_t(y) * upload.width + x) * 4;
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    }

    // Declaration order matters: the device must exist before installCopying points to it, and
    // members are destroyed in reverse, so it is uninstalled before it goes away. Both exist
    // before SetUp runs.
    UploadCopyingDevice copying;
    ScopedGfxDevice installCopying{&copying};

private:
    std::vector<Texture2D*> m_Made;
};

// A texture has a device ID from the start, while format -1 and dimension 0 mark that InitTexture
// has not yet succeeded.
TEST_F(Texture2DTest, TheFactoryMakesClass28AlignedTo16)
{
    Texture2D* texture = Make();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(28, Texture2D::GetTypeStatic()->persistentTypeID);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(texture) % 16);
    EXPECT_EQ(TextureFormat(-1), texture->GetTextureFormat());
    EXPECT_EQ(0, texture->GetDimension());
    EXPECT_TRUE(texture->GetIsReadable());
    EXPECT_NE(texture->GetTextureID(), TextureID());
}

TEST_F(Texture2DTest, InitTextureRefusesSizesAndFormatsWithTheirMessages)
{
    struct Case
    {
        const char* what;
        int32_t width, height;
        TextureFormat format;
        bool formatSupported;
        bool accepted;
        const char* message;
    };
    // 16384 is itself an accepted side, and 16385 is the first refused one. Missing device support
    // rules out the float and half formats, but a compressed format is accepted without it and
    // without a message.
    const Case cases[] = {
        {"largest side", 16384, 16384, kTexFormatAlpha8, true, true, nullptr},
        {"one too wide", 16385, 4, kTexFormatRGBA32, true, false, "Texture has out of range width / height"},
        {"negative height", 4, -1, kTexFormatRGBA32, true, false, "Texture has out of range width / height"},
        {"format 0", 4, 4, kTexFormatNone, true, false, "TextureFormat is invalid!"},
        {"format 37", 4, 4, TextureFormat(37), true, false, "TextureFormat is invalid!"},
        {"unsupported float", 4, 4, kTexFormatRGBAFloat, false, false,
         "TextureFormat 20 is not supported on this platform"},
        {"unsupported half", 4, 4, kTexFormatRHalf, false, false, "TextureFormat 15 is not supported on this platform"},
        {"supported float", 4, 4, kTexFormatRGBAFloat, true, true, nullptr},
        {"compressed without device support", 8, 8, kTexFormatETC2_RGB, false, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The clamp and the modulo keep the index inside the caps array even for a format value
        // that is not valid. The entry stays as set for later rows, so each row writes its own.
        GetGraphicsCaps().supportsTextureFormat[std::max(0, int(c.format)) % kTextureFormatCount] = c.formatSupported;
        Texture2D* texture = Make();
        LogCapture capture;
        // The external-native flag keeps the largest case from allocating.
        EXPECT_EQ(c.accepted, texture->InitTexture(c.width, c.height, c.format, kTexture2DExternalNative, 1, -1, 0));
        if (c.message != nullptr)
            EXPECT_TRUE(Logged(capture, c.message)) << capture.Text();
        else
            EXPECT_EQ("", capture.Text());
        // After a refusal the texture still reports the width and dimension of an uninitialised
        // one.
        EXPECT_EQ(c.accepted ? c.width : 0, texture->GetDataWidth());
        EXPECT_EQ(c.accepted ? kTexDim2D : 0, texture->GetDimension());
    }
}

TEST_F(Texture2DTest, InitTextureRefusesSizesPastThirtyTwoBitsSilently)
{
    Texture2D* texture = Make();
    LogCapture capture;
    // 16384² × 16 bytes is 4 GiB.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, kTexture2DExternalNative, 1, -1, 0));
    // One Alpha8 image of this size is 256 MiB, so nine make 2.25 GiB. That is refused too,
    // although it would still fit in an unsigned 32-bit count.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatAlpha8, kTexture2DExternalNative, 9, -1, 0));
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(0, texture->GetDataWidth());
    EXPECT_EQ(nullptr, texture->GetTextureData());
}

TEST_F(Texture2DTest, InitTextureSizesTheRecordAndTheDeviceTexture)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, kTexture2DMipMaps, 1, -1, 0));
    EXPECT_EQ(128, texture->GetGPUWidth());
    EXPECT_EQ(64, texture->GetGPUHeight());
    // The count follows the device size: 128, 64, 32, 16, 8, 4, 2, 1 is eight levels, while
    // halving 100 x 60 reaches 1 x 1 after seven. The record is still sized from 100 x 60, but for
    // eight levels, so that both chains have the same length.
    EXPECT_EQ(8, texture->GetMipmapCount());
    EXPECT_FALSE(texture->IsPowerOfTwo());
    EXPECT_FLOAT_EQ(1.0f / 128, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 64, texture->GetTexelSize().y);
    const SharedTextureData* data = texture->GetTextureData();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(int64_t(CalculateMipMapsSize(100, 60, kTexFormatRGBA32, 8)), data->GetImageSize());
    // The extra property of the record carries the mip count.
    EXPECT_EQ(8, data->GetExtraProperty());
    EXPECT_EQ(size_t(data->GetImageSize()) + 4, data->GetData().size());
    EXPECT_TRUE(std::all_of(data->GetData().begin(), data->GetData().end(), [](uint8_t b) { return b == 0xCD; }));

    // A given mip count that the chain cannot hold falls back to one level.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTexture2DMipMaps, 1, 9, 0));
    EXPECT_EQ(1, texture->GetMipmapCount());
    // Without the mip flag a given count still gets room for its levels.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 3, 0));
    EXPECT_EQ(3, texture->GetMipmapCount());
    // Levels of 8 x 8, 4 x 4 and 2 x 2 make 84 pixels, or 336 bytes. The read below takes the
    // whole 2 x 2 level at the end, which fails if only level 0 was given room.
    EXPECT_EQ(int64_t(CalculateMipMapsSize(8, 8, kTexFormatRGBA32, 3)), texture->GetTextureData()->GetImageSize());
    ColorRGBA32 last[4];
    EXPECT_TRUE(texture->GetPixels32(0, 0, 2, 2, 2, 0, last));
}

TEST_F(Texture2DTest, APowerOfTwoTextureUploadsItsRecordDirectly)
{
    Texture2D* texture = MakeFilled(64, 64, true);
    const SharedTextureData* data = texture->GetTextureData();
    // Creating and filling the texture may already have recorded calls; the order checked below
    // concerns the upload alone.
    copying.calls.clear();
    texture->UploadTexture(false);

    ASSERT_EQ(1u, copying.uploads.size());
    // This refers into the vector of uploads, so a further upload could leave it dangling. Take
    // such references after the last upload of a test.
    const UploadCopyingDevice::Upload& upload = copying.uploads[0];
    EXPECT_EQ(texture->GetTextureID(), upload.id);
    EXPECT_EQ(64, upload.width);
    EXPECT_EQ(7, upload.mipCount);
    EXPECT_EQ(3u, upload.flags);
    EXPECT_EQ(int(GraphicsFormatForTexture(kTexFormatRGBA32, 0)), upload.format);
    // The seven levels make 5461 pixels, or 21844 bytes. The padding pixel at the end of the
    // record is not sent.
    EXPECT_EQ(size_t(data->GetImageSize()), upload.bytes.size());
    EXPECT_TRUE(SamePixel(PixelAt(5, 9), UploadedPixel(upload, 5, 9)));

    // The order matters: the device reads the pixels out of the record, so the reference held for
    // the upload may be released only after UploadTexture2D.
    const std::vector<std::string> calls =
        copying.CallsNamed({"UploadTexture2D", "SetTextureParams", "ReleaseSharedTextureData", "SetTextureName"});
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(0u, calls[0].find("UploadTexture2D"));
    EXPECT_EQ(0u, calls[1].find("SetTextureParams"));
    EXPECT_EQ(gfxrecord::Call("ReleaseSharedTextureData", data), calls[2]);
    EXPECT_EQ(gfxrecord::Call("SetTextureName", texture->GetTextureID(), "tex"), calls[3]);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_FALSE(texture->IsPaddedCopyUploaded());
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
    // The readable texture keeps its record, now held by it alone.
    ASSERT_EQ(data, texture->GetTextureData());
    EXPECT_EQ(1, data->GetRefCount());
}

// With npot at 0, 100 x 60 becomes two device textures of 128 x 64. The one under the texture's
// own ID is stretched to fill that size; the second has an ID of its own and keeps the pixels at
// their original scale.
TEST_F(Texture2DTest, ANonPowerOfTwoTextureGetsAScaledMainAndAPaddedSecondUpload)
{
    Texture2D* texture = MakeFilled(100, 60, true);
    texture->UploadTexture(false);

    ASSERT_EQ(2u, copying.uploads.size());
    const UploadCopyingDevice::Upload& main = copying.uploads[0];
    const UploadCopyingDevice::Upload& padded = copying.uploads[1];
    EXPECT_EQ(texture->GetTextureID(), main.id);
    EXPECT_NE(texture->GetTextureID(), padded.id);
    EXPECT_EQ(padded.id, texture->GetUnscaledTextureID());
    for (const UploadCopyingDevice::Upload* upload : {&main, &padded})
    {
        EXPECT_EQ(128, upload->width);
        EXPECT_EQ(64, upload->height);
        EXPECT_EQ(8, upload->mipCount);
    }
    EXPECT_EQ(3u, main.flags);
    EXPECT_EQ(1u, padded.flags);
    EXPECT_TRUE(texture->IsPaddedCopyUploaded());

    // The padded copy holds the pixels unscaled, the last column and row repeated.
    EXPECT_TRUE(SamePixel(PixelAt(37, 21), UploadedPixel(padded, 37, 21)));
    // Column 120 lies past the last data column, 99, and so repeats it. In the same way (127, 63)
    // repeats (99, 59).
    EXPECT_TRUE(SamePixel(PixelAt(99, 21), UploadedPixel(padded, 120, 21)));
    EXPECT_TRUE(SamePixel(PixelAt(99, 59), UploadedPixel(padded, 127, 63)));
    // The main copy is stretched: its corners are the picture's corners.
    EXPECT_TRUE(SamePixel(PixelAt(0, 0), UploadedPixel(main, 0, 0)));
    // Stretching resamples the picture, so a tolerance of 4 is allowed. Half way across, column 64
    // of 128 corresponds to column 50 of 100, where red is 100.
    EXPECT_NEAR(PixelAt(99, 59).r, UploadedPixel(main, 127, 63).r, 4);
    EXPECT_NEAR(PixelAt(99, 59).g, UploadedPixel(main, 127, 63).g, 4);
    EXPECT_NEAR(PixelAt(50, 30).r, UploadedPixel(main, 64, 32).r, 4);

    // Texel size: the base one stays that of the device size; the texture
    // answers the data size's while the padded copy is up.
    EXPECT_FLOAT_EQ(1.0f / 128, texture->Texture::GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 64, texture->Texture::GetTexelSize().y);
    EXPECT_FLOAT_EQ(1.0f / 100, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 60, texture->GetTexelSize().y);
    // Both device IDs lead back to the same texture object.
    EXPECT_EQ(texture, Texture::FindTextureByID(padded.id));
    EXPECT_EQ(2u, copying.CountOf("ReleaseSharedTextureData"));
}

// Usage 6 skips the stretched version. The unscaled pixels go up under the texture's main ID, no
// second texture exists, and the texel size therefore stays that of the 128 x 64 device texture.
TEST_F(Texture2DTest, UsageSixUploadsOnlyThePaddedCopyUnderTheTextureID)
{
    Texture2D* texture = MakeFilled(100, 60, true);
    texture->SetLightmapFormat(6);
    texture->UploadTexture(false);

    ASSERT_EQ(1u, copying.uploads.size());
    const UploadCopyingDevice::Upload& upload = copying.uploads[0];
    EXPECT_EQ(texture->GetTextureID(), upload.id);
    EXPECT_EQ(6, upload.usage);
    EXPECT_EQ(128, upload.width);
    EXPECT_TRUE(SamePixel(PixelAt(37, 21), UploadedPixel(upload, 37, 21)));
    EXPECT_TRUE(SamePixel(PixelAt(99, 59), UploadedPixel(upload, 127, 63)));
    EXPECT_FALSE(texture->IsPaddedCopyUploaded());
    EXPECT_EQ(texture->GetTextureID(), texture->GetUnscaledTextureID());
    EXPECT_FLOAT_EQ(1.0f / 128, texture->GetTexelSize().x);
    // The data record stays the texture's, with no reference left behind.
    EXPECT_EQ(1, texture->GetTextureData()->GetRefCount());
}

// The device size is 16 x 16 for 12 x 12 data. Scaling needs real pixels, so the main upload is
// decoded to RGBA32, while the padded one keeps the format and copies whole blocks.
TEST_F(Texture2DTest, CompressedNonPowerOfTwoGetsADecodedMainAndABlockCopy)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(12, 12, kTexFormatETC2_RGB, 0, 1, -1, 0));
    EXPECT_EQ(16, texture->GetGPUWidth());
    // Every block in individual mode, both halves of one colour.
    SharedTextureData* data = texture->GetTextureData();
    // Using one colour throughout means that scaling cannot change a pixel, so the main upload can
    // be compared exactly instead of within a tolerance.
    const uint8_t block[8] = {0x88, 0x44, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00};
    // 12 x 12 pixels are 3 x 3 blocks of 8 bytes, 72 in all, with no padding pixel for a
    // compressed format.
    ASSERT_EQ(9u * 8u, data->GetData().size());
    for (size_t at = 0; at + 8 <= data->GetData().size(); at += 8)
        std::memcpy(data->GetDataPtr() + at, block, 8);
    texture->UploadTexture(false);

    ASSERT_EQ(2u, copying.uploads.size());
    const UploadCopyingDevice::Upload& main = copying.uploads[0];
    const UploadCopyingDevice::Upload& padded = copying.uploads[1];
    EXPECT_EQ(int(GraphicsFormatForTexture(kTexFormatRGBA32, 0)), main.format);
    EXPECT_EQ(int(GraphicsFormatForTexture(kTexFormatETC2_RGB, 0)), padded.format);
    EXPECT_EQ(16u * 16u * 4u, main.bytes.size());
    // Rows of 3 blocks copied into rows of 4; the fourth keeps the fill.
    ASSERT_EQ(16u * 8u, padded.bytes.size());
    // Block 2 is the last of the first source row, and block 4 the first of the second row. Had
    // the rows been copied without widening them from 3 to 4 blocks, source block 3 would sit in
    // the slot checked for 0xCD.
    EXPECT_EQ(0, std::memcmp(padded.bytes.data() + 2 * 8, block, 8));
    EXPECT_EQ(0, std::memcmp(padded.bytes.data() + 4 * 8, block, 8));
    EXPECT_EQ(0xCD, padded.bytes[3 * 8]);
    uint8_t decoded[4 * 4 * 4];
    // The expected colour comes from the decoder itself, so the test checks how blocks are placed
    // and passed on, not the decoding arithmetic.
    ASSERT_EQ(1, DecompressTextureImage(kTexFormatETC2_RGB, kTexFormatRGBA32, 4, 4, block, 8, 4, 4, decoded));
    const ColorRGBA32 expected(decoded[0], decoded[1], decoded[2], decoded[3]);
    for (int at : {0, 7, 15})
    {
        const ColorRGBA32 got = UploadedPixel(main, at, at);
        EXPECT_TRUE(SamePixel(expected, got))
            << at << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a) << " expected "
            << int(expected.r) << " " << int(expected.g) << " " << int(expected.b);
    }
}

TEST_F(Texture2DTest, ACompressedLevelBetweenBlockSizesHoldsItsWholeBlocksAndDecodesThem)
{
    // 6 x 6 in format 45 covers four blocks of 8 bytes, every one of which
    // the upload decodes.
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(6, 6, kTexFormatETC2_RGB, 0, 1, -1, 0));
    SharedTextureData* data = texture->GetTextureData();
    // Block counts round up: 6 pixels need 2 blocks per side, so 4 blocks or 32 bytes. Rounding
    // down would leave room for one block, and the decoder would run past it.
    ASSERT_EQ(4u * 8u, data->GetData().size());
    const uint8_t block[8] = {0x88, 0x44, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (size_t at = 0; at + 8 <= data->GetData().size(); at += 8)
        std::memcpy(data->GetDataPtr() + at, block, 8);
    texture->UploadTexture(false);
    ASSERT_EQ(2u, copying.uploads.size());
    uint8_t decoded[4 * 4 * 4];
    ASSERT_EQ(1, DecompressTextureImage(kTexFormatETC2_RGB, kTexFormatRGBA32, 4, 4, block, 8, 4, 4, decoded));
    const ColorRGBA32 expected(decoded[0], decoded[1], decoded[2], decoded[3]);
    for (int at : {0, 3, 5})
        EXPECT_TRUE(SamePixel(expected, UploadedPixel(copying.uploads[0], at, at))) << at;
}

// Without texture storage, a texture rebuilt at the device size gets its whole chain on the OpenGL
// renderers, even if fewer levels were asked for. With storage, or on Metal, the requested three
// are sent.
TEST_F(Texture2DTest, OpenGLESWithoutTextureStorageUploadsTheFullChain)
{
    struct Case
    {
        const char* what;
        int renderer;
        bool storage;
        int32_t width;
        int32_t mipCount;
        int expectedMips;
    };
    const Case cases[] = {
        // 100 x 60 goes through new 128 x 64 records with all 8 levels.
        {"scaled, GLES 3 without storage", kRendererOpenGLES3x, false, 100, 3, 8},
        {"scaled, GLES 2 without storage", kRendererOpenGLES20, false, 100, 3, 8},
        {"scaled, GL core without storage", kRendererOpenGLCore, false, 100, 3, 8},
        {"scaled, GLES 3 with storage", kRendererOpenGLES3x, true, 100, 3, 3},
        {"scaled, Metal", kRendererMetal, false, 100, 3, 3},
        // The record itself holds 3 levels: never more are sent.
        {"direct, GLES 3 without storage", kRendererOpenGLES3x, false, 64, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Renderer and storage support are set before the texture is made, so InitTexture and
        // UploadTexture see the same device.
        copying.SetRendererForTest(c.renderer);
        GetGraphicsCaps().gles.hasTextureStorage = c.storage;
        copying.uploads.clear();
        Texture2D* texture = Make();
        // The 64-wide case is made square because 64 x 60 would need scaling and would not test
        // the direct route.
        ASSERT_TRUE(texture->InitTexture(c.width, c.width == 64 ? 64 : 60, kTexFormatRGBA32, kTexture2DMipMaps, 1,
                                         c.mipCount, 0));
        texture->UploadTexture(false);
        ASSERT_FALSE(copying.uploads.empty());
        EXPECT_EQ(c.expectedMips, copying.uploads[0].mipCount);
        // The levels announced to the device must fit in the bytes handed over, or it would read
        // beyond their end.
        EXPECT_LE(CalculateMipMapsSize(copying.uploads[0].width, copying.uploads[0].height, kTexFormatRGBA32,
                                       copying.uploads[0].mipCount),
                  copying.uploads[0].bytes.size());
    }
}

TEST_F(Texture2DTest, TheMasterLimitSkipsLevelsDownToEightPixels)
{
    struct Case
    {
        int32_t size;
        int32_t limit;
        int32_t maxTextureSize;
        int width, mips;
    };
    // The skip count is the largest of what the limit and the device maximum ask for, but stops at
    // 8 pixels. For size 64, limit 2 gives 64, 32, 16, so 16 is sent with its five levels; limit 9
    // stops after three skips at 8 with four levels.
    const Case cases[] = {
        {64, 2, 16384, 16, 5}, // 64 x 64, 7 levels
        {16, 2, 16384, 8, 4},  // 16 x 16, 5 levels: only one level leaves 8
        {8, 2, 16384, 8, 4},   // nothing to skip
        {64, 0, 32, 32, 6},    // the device's maximum drops one level
        {64, 9, 16384, 8, 4},  // the limit is capped by the 8-pixel floor
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " limit " << c.limit << " max " << c.maxTextureSize);
        Texture::SetMasterTextureLimit(c.limit, false);
        GetGraphicsCaps().maxTextureSize = c.maxTextureSize;
        copying.uploads.clear();
        Texture2D* texture = MakeFilled(c.size, c.size, true);
        texture->UploadTexture(false);
        ASSERT_EQ(1u, copying.uploads.size());
        const UploadCopyingDevice::Upload& upload = copying.uploads[0];
        EXPECT_EQ(c.width, upload.width);
        EXPECT_EQ(c.width, upload.height);
        EXPECT_EQ(c.mips, upload.mipCount);
        // The data starts at the first level sent and runs to the image's end.
        const int32_t skipped = texture->GetMipmapCount() - c.mips;
        const uint64_t skippedBytes = CalculateMipMapsSize(c.size, c.size, kTexFormatRGBA32, skipped);
        EXPECT_EQ(uint64_t(texture->GetTextureData()->GetImageSize()) - skippedBytes, upload.bytes.size());
        EXPECT_TRUE(SamePixel(Read(*texture, 0, 0, skipped), UploadedPixel(upload, 0, 0)));
    }
}

// Without mips there is no smaller level to start from, so a 64 x 64 texture on a device limited
// to 32 is replaced by one pixel. The substitute is in ARGB32, whatever the format of the texture,
// here RGBA32.
TEST_F(Texture2DTest, ATextureTooLargeEvenWithoutItsLevelsBecomesOnePixel)
{
    GetGraphicsCaps().maxTextureSize = 32;
    Texture2D* texture = MakeFilled(64, 64, false);
    texture->UploadTexture(false);
    ASSERT_EQ(1u, copying.uploads.size());
    const UploadCopyingDevice::Upload& upload = copying.uploads[0];
    EXPECT_EQ(1, upload.width);
    EXPECT_EQ(1, upload.height);
    EXPECT_EQ(1, upload.mipCount);
    EXPECT_EQ(int(GraphicsFormatForTexture(kTexFormatARGB32, 0)), upload.format);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}), upload.bytes);
}

TEST_F(Texture2DTest, ANonReadableTextureDropsItsPixelsAndReportsEachAccessTextOnce)
{
    Texture2D* texture = MakeFilled(8, 8, false, "sky");
    // Must come before the upload, because the upload is what drops the record of a texture that
    // is not readable.
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    EXPECT_EQ(nullptr, texture->GetTextureData());
    EXPECT_EQ(1u, copying.uploads[0].flags);

    const std::string notReadable =
        "Texture 'sky' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
        "readable in the Texture Import Settings.";
    LogCapture capture;
    ColorRGBAf colors[4] = {};
    ColorRGBA32 colors32[4] = {};
    for (int i = 0; i < 3; ++i)
    {
        // The two argument orders differ: SetPixels takes the colour count and array before level
        // and image, while GetPixels takes level and image first and the output last.
        EXPECT_FALSE(texture->SetPixels(0, 0, 2, 2, 4, colors, 0, 0));
        EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 0, 0, colors));
        EXPECT_FALSE(texture->GetPixels32(0, 0, 2, 2, 0, 0, colors32));
    }
    std::string text = capture.Text();
    // Nine refused calls, three in each of three rounds, must leave the text in the log once. The
    // lambda counts its occurrences by searching on from one past the previous match.
    EXPECT_EQ(1u,
              [&]
              {
                  size_t count = 0;
                  for (size_t at = text.find(notReadable); at != std::string::npos; at = text.find(notReadable, at + 1))
                      ++count;
                  return count;
              }());

    // The other two texts, one per texture name.
    Texture2D* empty = Make("empty");
    // A zero side is accepted by InitTexture, unlike a negative one, so the failure appears later,
    // at the pixel call.
    ASSERT_TRUE(empty->InitTexture(0, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    Texture2D* native = Make("native");
    ASSERT_TRUE(native->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DExternalNative, 1, -1, 0));
    LogCapture second;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(empty->GetPixels(0, 0, 1, 1, 0, 0, colors));
        EXPECT_FALSE(native->GetPixels(0, 0, 1, 1, 0, 0, colors));
    }
    text = second.Text();
    const std::string degenerate = "Texture 'empty' is degenerate (dimensions 0x4)";
    const std::string noData = "Texture 'native' has no data";
    EXPECT_NE(std::string::npos, text.find(degenerate)) << text;
    EXPECT_EQ(std::string::npos, text.find(degenerate, text.find(degenerate) + 1));
    EXPECT_NE(std::string::npos, text.find(noData)) << text;
    EXPECT_EQ(std::string::npos, text.find(noData, text.find(noData) + 1));
}

// The 4 x 4 chain has levels 0 to 2 and the texture has images 0 to 5, so level 3 and image 6 are
// the first values past the end. The byte comparison after each call shows that checks come before
// any write.
TEST_F(Texture2DTest, PixelCallsRefuseBadLevelsImagesAndArraysChangingNothing)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DMipMaps, 6, -1, 0));
    std::vector<ColorRGBAf> colors(16, ColorRGBAf(1, 0, 0, 1));
    const std::vector<uint8_t> before = Bytes(*texture->GetTextureData());

    struct Case
    {
        const char* what;
        int32_t width, colorCount, mip, image;
        const char* message;
    };
    const Case cases[] = {
        {"mip -1", 2, 4, -1, 0, "Invalid mip level"},
        {"mip past the chain", 2, 4, 3, 0, "Invalid mip level"},
        {"image 6 of 6", 2, 4, 0, 6, "SetPixels called on an undefined image (valid values are 0 - 5"},
        {"image -1", 2, 4, 0, -1, "SetPixels called on an undefined image (valid values are 0 - 5"},
        {"short array", 2, 3, 0, 0, "Array size must be at least width*height"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        EXPECT_FALSE(texture->SetPixels(0, 0, c.width, 2, c.colorCount, colors.data(), c.mip, c.image));
        EXPECT_TRUE(Logged(capture, c.message)) << capture.Text();
        EXPECT_EQ(before, Bytes(*texture->GetTextureData()));
    }
    {
        LogCapture capture;
        ColorRGBAf out[4];
        EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 0, 7, out));
        EXPECT_TRUE(Logged(capture, "GetPixels called on an undefined image (valid values are 0 - 5"))
            << capture.Text();
        // A zero-sized block does nothing and answers success.
        EXPECT_TRUE(texture->SetPixels(0, 0, 0, 2, 0, nullptr, 9, 9));
        EXPECT_TRUE(texture->GetPixels(0, 0, 2, 0, 9, 9, nullptr));
        EXPECT_EQ(before, Bytes(*texture->GetTextureData()));
    }
    // Image 5, level 1 is written where the chain puts it.
    ASSERT_TRUE(texture->SetPixels(1, 1, 1, 1, 1, colors.data(), 1, 5));
    ColorRGBA32 red;
    ASSERT_TRUE(texture->GetPixels32(1, 1, 1, 1, 1, 5, &red));
    EXPECT_TRUE(SamePixel(ColorRGBA32(255, 0, 0, 255), red));
    ColorRGBA32 other;
    ASSERT_TRUE(texture->GetPixels32(1, 1, 1, 1, 1, 4, &other));
    EXPECT_TRUE(SamePixel(ColorRGBA32(0xCD, 0xCD, 0xCD, 0xCD), other));
}

// SetPixels32 returns nothing, so a refusal shows only in the log and in the unchanged bytes. A 4
// x 2 level needs 8 colours, and 7 write none of them rather than filling part of the level.
TEST_F(Texture2DTest, SetPixels32NeedsExactlyOneColourPerPixel)
{
    Texture2D* texture = MakeFilled(4, 2, false);
    const std::vector<uint8_t> before = Bytes(*texture->GetTextureData());
    std::vector<ColorRGBA32> colors(8, ColorRGBA32(1, 2, 3, 4));
    LogCapture capture;
    texture->SetPixels32(0, colors.data(), 7);
    EXPECT_TRUE(Logged(capture, "SetPixels32 called with invalid number of pixels in the array"));
    EXPECT_EQ(before, Bytes(*texture->GetTextureData()));
    texture->SetPixels32(0, colors.data(), 8);
    EXPECT_TRUE(SamePixel(ColorRGBA32(1, 2, 3, 4), Read(*texture, 3, 1)));
}

TEST_F(Texture2DTest, ReadPixelsChecksAndClampsItsRectangle)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        int32_t image, x, y, width, height, destX, destY;
        const char* message;
        const char* readback; // null: no read-back
    };
    // A negative source x shortens the read: -10 with width 100 leaves 90 columns from 0, and the
    // destination stays where it was. At destination (40, 50) in a 100 x 60 texture, 100 x 100 is
    // cut to 60 x 10. With x = -200 nothing remains, and no message is logged.
    const Case cases[] = {
        {"dest x negative", kTexFormatRGBA32, 0, 0, 0, 10, 10, -1, 0, "Trying to read pixels out of bounds", nullptr},
        {"dest y at the height", kTexFormatRGBA32, 0, 0, 0, 10, 10, 0, 60, "Trying to read pixels out of bounds",
         nullptr},
        {"negative width", kTexFormatRGBA32, 0, 0, 0, -1, 10, 0, 0, "Negative read pixels rectangle width|height",
         nullptr},
        {"image 1 of 1", kTexFormatRGBA32, 1, 0, 0, 10, 10, 0, 0,
         "ReadPixels called on undefined image 1 (valid values are 0 - 0", nullptr},
        {"format 7", kTexFormatRGB565, 0, 0, 0, 10, 10, 0, 0,
         "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf",
         nullptr},
        {"x = -10 reads 90 from column 0", kTexFormatRGBA32, 0, -10, 5, 100, 20, 0, 0, nullptr, "0 5 90 20 0 0"},
        {"cut to the texture", kTexFormatRGBA32, 0, 3, 4, 100, 100, 40, 50, nullptr, "3 4 60 10 40 50"},
        {"x below -width reads nothing", kTexFormatRGBA32, 0, -200, 0, 100, 10, 0, 0, nullptr, nullptr},
        {"y below -height reads nothing", kTexFormatRGBA32, 0, 0, -80, 10, 60, 0, 0, nullptr, nullptr},
        {"outside a frame the read goes on", kTexFormatRGBA32, 0, 1, 2, 3, 4, 5, 6,
         "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.",
         "1 2 3 4 5 6"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Texture2D* texture = Make();
        // Only level 0 is needed, and every row starts with a fresh 100 x 60 texture.
        ASSERT_TRUE(texture->InitTexture(100, 60, c.format, 0, 1, -1, 0));
        // The recording device's active target is the back buffer.
        copying.SetInsideFrameForTest(c.readback == nullptr || c.message == nullptr);
        copying.calls.clear();
        LogCapture capture;
        texture->ReadPixels(c.image, c.x, c.y, c.width, c.height, c.destX, c.destY, false, false);
        if (c.message != nullptr)
            EXPECT_TRUE(Logged(capture, c.message)) << capture.Text();
        else
            EXPECT_EQ("", capture.Text());
        const std::vector<std::string> reads = copying.CallsNamed({"ReadbackImage"});
        if (c.readback == nullptr)
        {
            EXPECT_TRUE(reads.empty());
            continue;
        }
        ASSERT_EQ(1u, reads.size());
        const std::string& call = reads[0];
        // "ReadbackImage @address left bottom width height destX destY"
        EXPECT_EQ(c.readback, call.substr(call.find(' ', std::string("ReadbackImage ").size()) + 1));
    }
}

// The recording device leaves the pixels as they were, so the flip acts on the known gradient and
// its effect can be read directly.
TEST_F(Texture2DTest, ReadPixelsFlipsTheWrittenRectangleAndRebuildsMips)
{
    Texture2D* texture = MakeFilled(8, 8, true);
    copying.SetInsideFrameForTest(true);
    texture->ReadPixels(0, 0, 0, 4, 3, 2, 1, true, false);
    // Rows 1..3 of columns 2..5 turned over; the rest kept.
    EXPECT_TRUE(SamePixel(PixelAt(2, 3), Read(*texture, 2, 1)));
    EXPECT_TRUE(SamePixel(PixelAt(5, 1), Read(*texture, 5, 3)));
    EXPECT_TRUE(SamePixel(PixelAt(4, 2), Read(*texture, 4, 2)));
    EXPECT_TRUE(SamePixel(PixelAt(6, 1), Read(*texture, 6, 1)));

    ColorRGBA32 white[64];
    std::fill(std::begin(white), std::end(white), ColorRGBA32(255, 255, 255, 255));
    texture->SetPixels32(0, white, 64);
    texture->ReadPixels(0, 0, 0, 1, 1, 0, 0, false, true);
    // Level 3 is the 1 x 1 end of the chain. It held the 0xCD fill until now, so white here proves
    // that the last argument made ReadPixels rebuild the levels.
    EXPECT_TRUE(SamePixel(ColorRGBA32(255, 255, 255, 255), Read(*texture, 0, 0, 3)));
}

// Once the CPU record is dropped, the device holds the last copy of the pixels. An ordinary unload
// therefore leaves such a texture alone, while a readable one is deleted and later uploaded again
// from its record under the same ID.
TEST_F(Texture2DTest, ApplyMakingTheTextureUnreadablePinsItOnTheDevice)
{
    Texture2D* pinned = MakeFilled(8, 8, false, "pinned");
    pinned->Apply(true, true);
    EXPECT_FALSE(pinned->GetIsReadable());
    EXPECT_TRUE(pinned->GetKeepOnDevice());
    EXPECT_EQ(nullptr, pinned->GetTextureData());
    EXPECT_FALSE(pinned->CanRestoreData());

    Texture2D* plain = MakeFilled(8, 8, false, "plain");
    plain->Apply(true, false);
    EXPECT_TRUE(plain->CanRestoreData());

    // Both Apply calls have uploaded already; clearing leaves just the effects of unloading and
    // reloading.
    copying.calls.clear();
    copying.uploads.clear();
    pinned->UnloadFromGPU(false);
    pinned->ReloadToGPU();
    EXPECT_EQ(0u, copying.CountOf("DeleteTexture"));
    EXPECT_TRUE(copying.uploads.empty());

    plain->UnloadFromGPU(false);
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("DeleteTexture", plain->GetTextureID())}),
              copying.CallsNamed({"DeleteTexture"}));
    plain->ReloadToGPU();
    ASSERT_EQ(1u, copying.uploads.size());
    EXPECT_EQ(plain->GetTextureID(), copying.uploads[0].id);

    // A forced unload reaches the pinned texture too.
    pinned->UnloadFromGPU(true);
    // The list also holds the earlier deletion of the plain texture, so the last entry is the one
    // to check.
    EXPECT_EQ(gfxrecord::Call("DeleteTexture", pinned->GetTextureID()), copying.CallsNamed({"DeleteTexture"}).back());
    EXPECT_FALSE(pinned->IsUploaded());
}

// A record with more than one holder is copied before a write, so that a pending upload still sees
// the pixels it was given. The texture then moves to the copy and gives up its reference to the
// old record.
TEST_F(Texture2DTest, WritingASharedRecordCopiesItFirst)
{
    Texture2D* texture = MakeFilled(4, 4, false);
    SharedTextureData* pending = texture->GetTextureData();
    // An upload command still holds the record.
    pending->AddRef();
    const std::vector<uint8_t> before = Bytes(*pending);

    ColorRGBAf blue(0, 0, 1, 1);
    ASSERT_TRUE(texture->SetPixels(1, 1, 1, 1, 1, &blue, 0, 0));
    EXPECT_NE(pending, texture->GetTextureData());
    EXPECT_EQ(before, Bytes(*pending));
    // The remaining reference is the one this test added, and it must be released here because the
    // texture no longer holds the record.
    EXPECT_EQ(1, pending->GetRefCount());
    EXPECT_TRUE(SamePixel(ColorRGBA32(0, 0, 255, 255), Read(*texture, 1, 1)));
    EXPECT_TRUE(SamePixel(PixelAt(2, 2), Read(*texture, 2, 2)));
    EXPECT_EQ(pending->GetImageSize(), texture->GetTextureData()->GetImageSize());
    pending->Release();

    // An unshared record is written in place.
    SharedTextureData* own = texture->GetTextureData();
    ASSERT_TRUE(texture->SetPixels(0, 0, 1, 1, 1, &blue, 0, 0));
    EXPECT_EQ(own, texture->GetTextureData());
}

TEST_F(Texture2DTest, RebuildingMipsAveragesAndRefusesCompressedFormats)
{
    Texture2D* texture = Make();
    // Two levels of an 8 x 8 chain: the rebuild stays inside them.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTexture2DMipMaps, 1, 2, 0));
    std::vector<ColorRGBA32> colors(64, ColorRGBA32(10, 20, 30, 40));
    colors[0] = ColorRGBA32(50, 20, 30, 40);
    texture->SetPixels32(0, colors.data(), 64);
    texture->RebuildMipMap();
    // The four pixels under level 1 (0, 0) have red 50, 10, 10 and 10, which average to 20. Under
    // (3, 3) they are equal, so the value passes through unchanged.
    EXPECT_TRUE(SamePixel(ColorRGBA32(20, 20, 30, 40), Read(*texture, 0, 0, 1)));
    EXPECT_TRUE(SamePixel(ColorRGBA32(10, 20, 30, 40), Read(*texture, 3, 3, 1)));

    Texture2D* compressed = Make();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatETC2_RGB, kTexture2DMipMaps, 1, -1, 0));
    LogCapture capture;
    compressed->RebuildMipMap();
    EXPECT_TRUE(Logged(capture, "Rebuilding mipmaps of compressed textures is not supported"));
}

TEST_F(Texture2DTest, ExtractImageNeedsPixelsAndDecodesCompressedLevels)
{
    Texture2D* native = Make();
    ASSERT_TRUE(native->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DExternalNative, 1, -1, 0));
    Image out(4, 4, kTexFormatRGBA32);
    {
        LogCapture capture;
        EXPECT_FALSE(native->ExtractImage(out, kImageBlitCopy, 0, 0));
        EXPECT_TRUE(Logged(capture, "Texture is not accessible."));
    }

    // A 2 x 2 destination of an 8 x 8 chain takes level 2.
    Texture2D* texture = MakeFilled(8, 8, true);
    // Filling wrote level 0 alone; the rebuild gives level 2 real averages to extract.
    texture->RebuildMipMap();
    Image small(2, 2, kTexFormatRGBA32);
    ASSERT_TRUE(texture->ExtractImage(small, kImageBlitCopy, 1, 0));
    // Row 1 plus 4 bytes is the second RGBA32 pixel of the second row, which matches (1, 1) of
    // level 2.
    EXPECT_TRUE(SamePixel(Read(*texture, 1, 1, 2), *reinterpret_cast<ColorRGBA32*>(small.GetRowPtr(1) + 4)));

    Texture2D* broken = Make();
    ASSERT_TRUE(broken->InitTexture(4, 4, kTexFormatDXT5, 0, 1, -1, 0));
    EXPECT_FALSE(broken->ExtractImage(out, kImageBlitCopy, 0, 0));
}

TEST_F(Texture2DTest, DestroyingDeletesBothDeviceTextures)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, 0, 1, -1, 0));
    texture->UploadTexture(false);
    // Both IDs are noted before the cleanup, which deletes the textures, unregisters the padded
    // one and frees its ID. The main texture is deleted first.
    const TextureID main = texture->GetTextureID();
    const TextureID padded = texture->GetUnscaledTextureID();
    ASSERT_NE(main, padded);
    texture->CleanupBeforeDestroy();
    const std::vector<std::string> deleted = copying.CallsNamed({"DeleteTexture"});
    EXPECT_EQ(
        (std::vector<std::string>{gfxrecord::Call("DeleteTexture", main), gfxrecord::Call("DeleteTexture", padded)}),
        deleted);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(padded));
    const std::vector<std::string> freed = copying.CallsNamed({"FreeTextureID"});
    EXPECT_NE(freed.end(), std::find(freed.begin(), freed.end(), gfxrecord::Call("FreeTextureID", padded)));
}

TEST_F(Texture2DTest, ALostDeviceLeavesTheCpuRecordIntact)
{
    // Set before the texture is created, so both initialisation and upload run against the lost
    // device. The pixels must still be readable from the record afterwards.
    copying.validState = false;
    Texture2D* texture = MakeFilled(4, 4, false);
    texture->UploadTexture(false);
    ASSERT_NE(nullptr, texture->GetTextureData());
    EXPECT_TRUE(SamePixel(PixelAt(3, 2), Read(*texture, 3, 2)));
}
} // namespace

namespace
{
// Passing 0x20 holds back the upload that the same texture makes when 0 is passed. A texture with
// a stream path makes no direct upload even with 0.
TEST_F(Texture2DTest, AfterLoadUploadsUnlessToldNotToOrThePixelsAreStreamed)
{
    Texture2D* held = MakeFilled(8, 8, false);
    held->AfterLoad(0x20);
    EXPECT_TRUE(copying.uploads.empty());
    held->AfterLoad(0);
    EXPECT_EQ(1u, copying.uploads.size());

    // Streamed pixels come through the asynchronous upload: no direct
    // upload, the CPU record is dropped and the padded copy's ID registered.
    Texture2D* streamed = MakeFilled(100, 60, false);
    // The path is what marks the pixels as streamed; the texture is otherwise an ordinary filled
    // one, which would have made two uploads at this size.
    streamed->GetStreamData().path = "archive:/resources.resS";
    copying.uploads.clear();
    LogCapture capture;
    streamed->AfterLoad(0);
    EXPECT_TRUE(copying.uploads.empty());
    EXPECT_EQ(nullptr, streamed->GetTextureData());
    EXPECT_EQ(streamed, Texture::FindTextureByID(streamed->GetTextureID()));
    EXPECT_TRUE(Logged(capture, "No texture data available. Please mark the texture readable"));
}

TEST_F(Texture2DTest, NonPowerOfTwoSupportFollowsTheCapsTheMipsAndTheFormat)
{
    struct Case
    {
        int npot;
        bool compressedNeedsPowerOfTwo;
        TextureFormat format;
        bool mips;
        bool supported;
    };
    // An npot of 0 means no support, 1 means support without mips, and 2 means support with mips
    // too. The power-of-two rule for compressed formats matters at level 1, where it turns ETC2
    // down but not RGBA32; at level 2 ETC2 is supported despite it.
    const Case cases[] = {
        {0, false, kTexFormatRGBA32, false, false},  {1, false, kTexFormatRGBA32, false, true},
        {1, false, kTexFormatRGBA32, true, false},   {2, false, kTexFormatRGBA32, true, true},
        {1, true, kTexFormatETC2_RGB, false, false}, {1, true, kTexFormatRGBA32, false, true},
        {2, true, kTexFormatETC2_RGB, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "npot " << c.npot << " format " << int(c.format) << " mips " << c.mips);
        GetGraphicsCaps().npot = c.npot;
        GetGraphicsCaps().roundTextureSizesToPowerOfTwo = c.compressedNeedsPowerOfTwo;
        Texture2D* texture = Make();
        // The texture is 16 x 16 throughout, so the answer depends on caps, format and mips and
        // not on its actual size.
        ASSERT_TRUE(texture->InitTexture(16, 16, c.format, c.mips ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, 0));
        EXPECT_EQ(c.supported, texture->IsNPOTSupported());
    }
}

TEST_F(Texture2DTest, SettingsReachBothDeviceTexturesWithFloatFilteringClamped)
{
    GetGraphicsCaps().hasFloatFilter = false;
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBAFloat, 0, 1, -1, 0));
    texture->UploadTexture(false);
    ASSERT_TRUE(texture->IsPaddedCopyUploaded());
    // The upload has already sent parameters to both textures; clearing leaves those sent by
    // ApplySettings.
    copying.calls.clear();
    texture->ApplySettings();
    // Without float filtering on the device, the filter mode is changed in the texture's own
    // settings and not just in what is sent.
    EXPECT_EQ(kTexFilterNearest, texture->GetSettings().m_FilterMode);
    const std::vector<std::string> params = copying.CallsNamed({"SetTextureParams"});
    ASSERT_EQ(2u, params.size());
    // The match must start at position 0, as the rest of the call text is not compared. The added
    // space ends the ID, so that one ID cannot match as the beginning of a longer one.
    EXPECT_EQ(0u, params[0].find(gfxrecord::Call("SetTextureParams", texture->GetTextureID()) + " "));
    EXPECT_EQ(0u, params[1].find(gfxrecord::Call("SetTextureParams", texture->GetUnscaledTextureID()) + " "));
}
} // namespace

namespace
{
TEST_F(Texture2DTest, ANativeTextureIsRegisteredWithoutCpuPixelsAndUnregisteredOnDelete)
{
    Texture2D* texture = Make();
    copying.calls.clear();
    // A nonzero last argument is a native texture handle. InitTexture then registers it under the
    // texture's ID, sets the external-native flag although 0 was passed, and allocates no record.
    // The made-up value works because the recording device merely notes it.
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1, intptr_t(0x1234)));
    EXPECT_EQ((std::vector<std::string>{
                  gfxrecord::Call("RegisterNativeTexture", texture->GetTextureID(), intptr_t(0x1234), kTexDim2D)}),
              copying.CallsNamed({"RegisterNativeTexture"}));
    EXPECT_NE(0u, texture->GetCreationFlags() & kTexture2DExternalNative);
    EXPECT_EQ(nullptr, texture->GetTextureData());
    // For a native texture, deletion means unregistering the handle.
    texture->DeleteGfxTexture();
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("UnregisterNativeTexture", texture->GetTextureID())}),
              copying.CallsNamed({"UnregisterNativeTexture"}));
}
} // namespace
