/*
 * Checks how texture arrays and volumes allocate, fill, size, upload and reload their pixel
 * buffers. Tests set a capability in GetGraphicsCaps(), build a texture, call InitTexture or read
 * stored bytes into it, then compare the buffer, the log and the calls recorded by the device.
 * Capabilities, log and call record are shared state, so a test restores a capability or clears
 * device.calls before the step it measures. Sizes follow two rules: an array is a run of equal
 * slices, each with its own mip chain, while a volume has one chain whose depth shrinks as well.
 */
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "tests/Runtime/Graphics/Texture/TextureClassTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using gfxrecord::Call;

class TextureArrayVolumeTest : public TextureClassTest
{
};

// A row passes when InitTexture returns false, logs exactly one message and leaves no buffer.
// Apart from the tested value the rows use small valid sizes, so the expected message can come
// from one check alone.
TEST_F(TextureArrayVolumeTest, ArrayInitRefusesWithEachMessageInOrder)
{
    struct Case
    {
        const char* what;
        bool supported;
        int32_t width, height, depth, format;
        const char* message;
    };
    // In the last row each side is within its limit, so only the byte total can refuse it: 16384 x
    // 16384 x 3 is 805,306,368 pixels, which passes 2 GB from three bytes per pixel on.
    const Case cases[] = {
        {"no support", false, 4, 4, 1, 4, "Texture2DArray is not supported on this platform/GPU"},
        {"format", true, 4, 4, 1, 37, "Invalid texture format (37) for Texture2DArray"},
        {"width 0", true, 0, 4, 1, 4, "Texture2DArray has out of range width (got 0 max supported 16384)"},
        {"width", true, 16385, 4, 1, 4, "Texture2DArray has out of range width (got 16385 max supported 16384)"},
        {"height", true, 4, -1, 1, 4, "Texture2DArray has out of range height (got -1 max supported 16384)"},
        {"depth 0", true, 4, 4, 0, 4, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {"depth", true, 4, 4, 2049, 4, "Texture2DArray has out of range depth (got 2049 max supported 2048)"},
        {"too large", true, 16384, 16384, 3, 20, "Texture2DArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Support is withdrawn for the first row only. The line at the end of the loop body gives
        // it back, otherwise the later rows would stop at the support message too.
        if (!c.supported)
            GetGraphicsCaps().shaderCaps &= ~kShaderCaps2DArray;
        Texture2DArray* array = Make<Texture2DArray>();
        // A fresh log for each row keeps the count of one from including messages of the rows
        // before.
        LogEntries log;
        // The cast lets a number such as 37, which is no valid format, reach the function.
        EXPECT_FALSE(array->InitTexture(c.width, c.height, c.depth, TextureFormat(c.format), false));
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(c.message, log.entries[0].message);
        EXPECT_EQ(nullptr, array->GetPixelData());
        GetGraphicsCaps().shaderCaps |= kShaderCaps2DArray;
    }
}

// The volume checks also depend on the npot level, which each row sets for itself before its
// texture is made.
TEST_F(TextureArrayVolumeTest, VolumeInitRefusesWithEachMessageInOrder)
{
    struct Case
    {
        const char* what;
        // Level 0 refuses 32x32x24 even without mips, level 1 refuses it with mips, and level 2
        // accepts both.
        int npot;
        int32_t width, height, depth, format;
        bool mips;
        const char* message;
    };
    // The 2049 row runs at level 2 so that the non-power-of-two refusal cannot hide the range
    // message. The zero side runs at level 0 and still expects the range message. In the last row
    // 2048 cubed is 2 to the power 33, which would wrap to 0 in 32 bits, so the size has to be
    // worked out in 64.
    const Case cases[] = {
        {"npot", 0, 32, 32, 24, 4, false, "NPOT Texture3D is not supported (32x32x24)"},
        {"npot with mips", 1, 32, 32, 24, 4, true, "NPOT Texture3D is not supported (32x32x24)"},
        {"format", 2, 4, 4, 4, 0, false, "Invalid texture format (0) for Texture3D"},
        {"compressed", 2, 4, 4, 4, 10, false, "Texture3D does not support compressed formats (format 10)"},
        {"2049", 2, 2049, 1, 1, 4, false,
         "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"},
        {"side 0", 0, 4, 0, 4, 4, false, "Texture3D has out of range width / height / depth (4x0x4, max allowed 2048)"},
        {"negative", 2, 4, 4, -2, 4, false,
         "Texture3D has out of range width / height / depth (4x4x-2, max allowed 2048)"},
        {"too large", 2, 2048, 2048, 2048, 20, false,
         "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetGraphicsCaps().npot = c.npot;
        Texture3D* volume = Make<Texture3D>();
        LogEntries log;
        EXPECT_FALSE(volume->InitTexture(c.width, c.height, c.depth, TextureFormat(c.format), c.mips));
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(c.message, log.entries[0].message);
        EXPECT_EQ(nullptr, volume->GetPixelData());
    }
    // With full support the non-power-of-two volume is made.
    GetGraphicsCaps().npot = 2;
    // Size and mips equal those of the row refused at level 1, so the level alone decides.
    EXPECT_TRUE(Make<Texture3D>()->InitTexture(32, 32, 24, kTexFormatRGBA32, true));
}

TEST_F(TextureArrayVolumeTest, SizesMipCountsAndFillValues)
{
    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(256, 256, 4, kTexFormatRGBA32, true));
    EXPECT_EQ(9, array->GetMipmapCount());
    // One slice holds its whole chain, 256 x 256 down to 1 x 1 in nine levels: 87,381 pixels of 4
    // bytes, 349,524 bytes. The array is four such slices with nothing between them.
    const uint64_t slice = 4 * (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1);
    EXPECT_EQ(slice, array->GetSliceSize());
    EXPECT_EQ(4 * slice, array->GetDataSize());
    EXPECT_TRUE(
        std::all_of(array->GetPixelData(), array->GetPixelData() + 4 * slice, [](uint8_t b) { return b == 0xFF; }));
    // 1/256 is exact in a float, so plain equality is enough.
    EXPECT_EQ(1.0f / 256.0f, array->GetTexelSize().x);

    Texture2DArray* flat = Make<Texture2DArray>();
    ASSERT_TRUE(flat->InitTexture(8, 4, 3, kTexFormatAlpha8, false));
    EXPECT_EQ(1, flat->GetMipmapCount());
    // One byte per pixel: 8 x 4 is 32 for a slice, and three slices make 96.
    EXPECT_EQ(32u, flat->GetSliceSize());
    EXPECT_EQ(96u, flat->GetDataSize());

    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(16, 16, 16, kTexFormatRGBA32, true));
    // All three sides halve together: 4096 + 512 + 64 + 8 + 1 is 4681 voxels, times 4 bytes is
    // 18,724. The fill check then reads 4 bytes further, to 18,728.
    EXPECT_EQ(5, volume->GetMipmapCount());
    EXPECT_EQ(18724u, volume->GetDataSize());
    // One pixel more than the volume, filled too.
    EXPECT_TRUE(
        std::all_of(volume->GetPixelData(), volume->GetPixelData() + 18728, [](uint8_t b) { return b == 0xCD; }));
    EXPECT_EQ(18724u, Texture3D::GetVolumeSize(5, 16, 16, 16, kTexFormatRGBA32));
    EXPECT_EQ(0u, Texture3D::GetVolumeSize(0, 16, 16, 16, kTexFormatRGBA32));
    // A side that reaches 1 stays there while the others go on halving: 8x4x2, 4x2x1, 2x1x1,
    // 1x1x1. That is 75 voxels of 2 bytes, 150 in all.
    EXPECT_EQ(2u * (8 * 4 * 2 + 4 * 2 * 1 + 2 + 1), Texture3D::GetVolumeSize(4, 8, 4, 2, kTexFormatRGB565));

    Texture3D* flatVolume = Make<Texture3D>();
    ASSERT_TRUE(flatVolume->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    EXPECT_EQ(1, flatVolume->GetMipmapCount());
    EXPECT_EQ(128u, flatVolume->GetDataSize());
}

// Arrays must average inside a slice and volumes across slices; the pixel values are chosen so
// that mixing the two up changes the result.
TEST_F(TextureArrayVolumeTest, RebuildMipMapsPerSliceAndForTheWholeVolume)
{
    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 2, kTexFormatAlpha8, true));
    // Slice 0 averages to 25, slice 1 to 100.
    const uint8_t top[2][4] = {{10, 20, 30, 40}, {100, 100, 100, 100}};
    for (int s = 0; s < 2; ++s)
        std::memcpy(array->GetPixelData() + s * array->GetSliceSize(), top[s], 4);
    array->RebuildMipMaps();
    // A slice is 4 bytes of top level and 1 byte of the 1 x 1 level, so its mip sits at offset 4,
    // and that of slice 1 at 5 + 4.
    EXPECT_EQ(25, array->GetPixelData()[4]);
    EXPECT_EQ(100, array->GetPixelData()[array->GetSliceSize() + 4]);

    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatAlpha8, true));
    const uint8_t voxels[8] = {0, 8, 16, 24, 32, 40, 48, 56};
    std::memcpy(volume->GetPixelData(), voxels, 8);
    volume->RebuildMipMaps();
    // The eight voxels add up to 224, so their mean is 28. The first depth slice alone would give
    // 12.
    EXPECT_EQ(28, volume->GetPixelData()[8]);

    // Nothing to rebuild without mips; compressed arrays refuse.
    Texture2DArray* single = Make<Texture2DArray>();
    ASSERT_TRUE(single->InitTexture(2, 2, 1, kTexFormatAlpha8, false));
    single->GetPixelData()[0] = 7;
    single->RebuildMipMaps();
    EXPECT_EQ(7, single->GetPixelData()[0]);
    Texture2DArray* compressed = Make<Texture2DArray>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, 1, kTexFormatDXT1, true));
    LogEntries log;
    compressed->RebuildMipMaps();
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Rebuilding mipmaps of compressed 2DArray textures is not supported", log.entries[0].message);
}

TEST_F(TextureArrayVolumeTest, UploadsHandTheWholeBufferAndDropItUnlessReadable)
{
    SetColorSpace(1);
    Texture2DArray* array = Make<Texture2DArray>("Slices");
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    array->SetStoredColorSpace(1);
    array->SetIsReadable(false);
    // The address is taken before Apply, because the buffer is dropped during that call. Later it
    // is only compared, not read through.
    const uint8_t* pixels = array->GetPixelData();
    // Clearing the record here makes the counts below cover Apply and what follows it, not the
    // setup.
    device.calls.clear();
    array->Apply(false);
    const std::vector<std::string> calls =
        device.CallsNamed({"UploadTexture2DArray", "UploadTexture3D", "SetTextureName", "DeleteTexture"});
    ASSERT_EQ(2u, calls.size());
    // The size handed over is that of one slice, 4 x 4 x 4 = 64 bytes, with the depth of 2 passed
    // separately. The format follows the stored colour space.
    EXPECT_EQ(Call("UploadTexture2DArray", array->GetTextureID(), pixels, 64ul, 4, 4, 2,
                   int(GraphicsFormatForTexture(kTexFormatRGBA32, 1)), 1, 0u),
              calls[0]);
    EXPECT_EQ(Call("SetTextureName", array->GetTextureID(), "Slices"), calls[1]);
    EXPECT_EQ(1u, device.CountOf("SetTextureParams"));
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_EQ(array, Texture::FindTextureByID(array->GetTextureID()));
    // The buffer is gone, the slice size stays.
    EXPECT_EQ(nullptr, array->GetPixelData());
    EXPECT_EQ(0u, array->GetDataSize());
    EXPECT_EQ(64u, array->GetSliceSize());
    Image image(4, 4, kTexFormatRGBA32);
    ImageReference destination = image;
    EXPECT_FALSE(array->ExtractImage(destination, 0, 0, 0));
    // Uploading again with the buffer gone must add no device call, so the count stays at the one
    // made by Apply.
    array->UploadTexture();
    EXPECT_EQ(1u, device.CountOf("UploadTexture2DArray"));

    // A volume uploads its data size in the linear format and stays readable.
    Texture3D* volume = Make<Texture3D>("Volume");
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    volume->SetStoredColorSpace(1);
    device.calls.clear();
    volume->Apply(false);
    // Unlike the array, a volume passes its full size, here (64 + 8 + 1) x 4 = 292 bytes for three
    // levels. Its stored colour space of 1 does not change the expected format.
    EXPECT_EQ((std::vector<std::string>{Call("UploadTexture3D", volume->GetTextureID(), volume->GetPixelData(),
                                             int(volume->GetDataSize()), 4, 4, 4,
                                             int(GraphicsFormatForTexture(kTexFormatRGBA32, 0)), 3, 0u)}),
              device.CallsNamed({"UploadTexture3D"}));
    EXPECT_NE(nullptr, volume->GetPixelData());
    // Without device support neither uploads.
    GetGraphicsCaps().has3DTextures = false;
    GetGraphicsCaps().shaderCaps &= ~kShaderCaps2DArray;
    device.calls.clear();
    volume->UploadTexture();
    Texture2DArray* other = Make<Texture2DArray>();
    // InitTexture refuses without array support, so the capability is on just long enough to
    // create the buffer and off again for the upload.
    GetGraphicsCaps().shaderCaps |= kShaderCaps2DArray;
    ASSERT_TRUE(other->InitTexture(2, 2, 1, kTexFormatRGBA32, false));
    GetGraphicsCaps().shaderCaps &= ~kShaderCaps2DArray;
    other->UploadTexture();
    EXPECT_EQ(0u, device.CountOf("UploadTexture3D") + device.CountOf("UploadTexture2DArray"));
    EXPECT_FALSE(other->IsUploaded());

    // Destroying deletes the device texture.
    GetGraphicsCaps().shaderCaps |= kShaderCaps2DArray;
    // The id is read now because the object cannot be asked for it once it is destroyed.
    const TextureID id = array->GetTextureID();
    Forget(array);
    device.calls.clear();
    DestroySingleObject(array);
    EXPECT_EQ(1u, device.CountOf("DeleteTexture"));
    EXPECT_EQ(Call("DeleteTexture", id), device.CallsNamed({"DeleteTexture"})[0]);
}

TEST_F(TextureArrayVolumeTest, LoadedBuffersShorterThanTheUploadAreNotUploaded)
{
    // An array whose stored size claims four slices of 64 bytes but holds 100.
    ::Bytes a;
    // The slice size is derived from the stored total, 256 / 4 = 64, and not from the 100 bytes
    // that follow. This lets the slice size look right while the buffer is too short.
    a.String("Short").Align().U32(4).U32(4).U32(4).U32(kTexFormatRGBA32).U32(1).U32(256);
    a.U32(1).U32(1).F32(0).U32(0).U32(0).U32(0).U32(0).U8(1).Align();
    a.U32(100).Raw(Pattern(100)).Align().U32(0).U32(0).String("").Align();
    Texture2DArray* array = Make<Texture2DArray>();
    ReadStream<BinaryStreamReader>(*array, a.data);
    EXPECT_EQ(64u, array->GetSliceSize());
    LogEntries log;
    array->AfterLoad(0);
    EXPECT_EQ(0u, device.CountOf("UploadTexture2DArray"));
    EXPECT_EQ(1u, log.Count("fewer than its 4 slices of 64 bytes"));

    // A volume whose mip count needs more than the bytes it holds.
    ::Bytes v;
    // Three levels of 4x4x4 need 73 voxels or 292 bytes, while both the stored size and the blob
    // give 256. The field order differs from the array's: a volume stores no colour space before
    // the readable flag.
    v.String("Thin").Align().U32(4).U32(4).U32(4).U32(kTexFormatRGBA32).U32(3).U32(256);
    v.U32(1).U32(1).F32(0).U32(0).U32(0).U32(0).U8(1).Align();
    v.U32(256).Raw(Pattern(256)).Align().U32(0).U32(0).String("").Align();
    Texture3D* volume = Make<Texture3D>();
    ReadStream<BinaryStreamReader>(*volume, v.data);
    volume->AfterLoad(0);
    EXPECT_EQ(0u, device.CountOf("UploadTexture3D"));
    EXPECT_EQ(1u, log.Count("Texture3D 'Thin' holds 256 bytes"));

    // Mode 0 without a buffer does nothing, not even a message.
    Texture3D* empty = Make<Texture3D>();
    empty->AfterLoad(0);
    // The two entries are those of the array and the thin volume above.
    EXPECT_EQ(2u, log.entries.size());
}

TEST_F(TextureArrayVolumeTest, KeepOnDeviceAndReloadPaths)
{
    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 1, kTexFormatRGBA32, false));
    array->UploadTexture();
    EXPECT_TRUE(array->CanRestoreData());
    array->UnloadFromGPU(false);
    EXPECT_FALSE(array->IsUploaded());
    // Readable with a buffer: reloading uploads again.
    array->ReloadToGPU();
    EXPECT_TRUE(array->IsUploaded());
    // The record is not cleared in this test, so the count of two is the first upload plus the one
    // made by the reload.
    EXPECT_EQ(2u, device.CountOf("UploadTexture2DArray"));
    EXPECT_EQ(array->GetDataSize(), array->GetGpuMemorySize());
}
} // namespace
