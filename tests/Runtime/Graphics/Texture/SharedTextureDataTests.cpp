/*
 * Checks the packing of a colour into one shared-exponent word and the layout of texture blocks
 * that hold several images with their mip chains. The fixture builds reference-counted blocks of 8
 * x 4 pixels and two images unless told otherwise, and the tests compare sizes and addresses with
 * hand-computed offsets. An upload description follows the same layout: image number times image
 * size, plus the offset of the level.
 */
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST(EncodeRGB9E5, SharedExponentValues)
{
    struct Case
    {
        float r, g, b;
        uint32_t expected;
    };
    // The low 27 bits hold three 9-bit mantissas, red lowest, and the top 5 bits the exponent. For
    // 0.5, 0.25, 0.125 the exponent is 15, one step is 1/512, and the mantissas are 256, 128 and
    // 64. With 1.999 a step of 1/256 would round to 512, which needs ten bits, so exponent 17 with
    // mantissa 256 is expected.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 0x84020100u},     {0.0f, 0.0f, 0.0f, 0u},
        {65408.0f, 0.0f, 0.0f, 0xF80001FFu}, {100000.0f, -1.0f, 0.5f, 0xF80001FFu}, // huge clamps, negative is 0
        {0.5f, 0.25f, 0.125f, 0x79010100u},  {-5.0f, nan, -0.0f, 0u},
        {1.999f, 0.0f, 0.0f, 0x88000100u}, // rounds to 512 steps: the exponent grows
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeRGB9E5(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
}

class SharedTextureDataTest : public testing::Test
{
protected:
    static SharedTextureData* Make(TextureFormat format, uint32_t options, int32_t width = 8, int32_t height = 4,
                                   int32_t images = 2)
    {
        // The size covers one image with its full mip chain; the block multiplies it by the image
        // count. The caller owns the single reference and must release it.
        const int64_t imageSize = int64_t(CalculateMipMapsSize(width, height, format));
        return CORVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, width, height, format, imageSize, images, 7,
                                                         options);
    }
};

TEST_F(SharedTextureDataTest, AnUncompressedFormatGivesEveryImageAndMip)
{
    SharedTextureData* data = Make(kTexFormatRGBA32, SharedTextureData::kAllocate | SharedTextureData::kFill);
    EXPECT_EQ(data->GetRefCount(), 1);
    // The levels 8x4, 4x2, 2x1 and 1x1 add up to 43 pixels, so one RGBA32 image takes 172 bytes
    // and the block 2 * 172 + 4 = 348.
    const int64_t imageSize = (32 + 8 + 2 + 1) * 4;
    EXPECT_EQ(data->GetImageSize(), imageSize);
    // Two images and one pixel of padding, all 0xCD.
    ASSERT_EQ(data->GetData().size(), size_t(2 * imageSize + 4));
    for (uint8_t byte : data->GetData())
        ASSERT_EQ(byte, 0xCD);

    struct Mip
    {
        int32_t width, height, offset;
    };
    const Mip mips[] = {{8, 4, 0}, {4, 2, 128}, {2, 1, 160}, {1, 1, 168}};
    for (int32_t image = 0; image < 2; ++image)
    {
        for (int32_t level = 0; level < 4; ++level)
        {
            ImageReference reference;
            ASSERT_TRUE(data->GetImageReference(image, level, reference)) << image << " " << level;
            EXPECT_EQ(reference.GetWidth(), mips[level].width);
            EXPECT_EQ(reference.GetHeight(), mips[level].height);
            EXPECT_EQ(reference.GetRowBytes(), mips[level].width * 4);
            EXPECT_EQ(reference.GetFormat(), kTexFormatRGBA32);
            EXPECT_EQ(reference.GetImageData(), data->GetDataPtr() + image * imageSize + mips[level].offset);
        }
    }
    // Outside the block: no reference.
    ImageReference outside;
    EXPECT_FALSE(data->GetImageReference(2, 0, outside));
    EXPECT_FALSE(data->GetImageReference(0, 5, outside));
    EXPECT_FALSE(data->GetImageReference(-1, 0, outside));
    EXPECT_EQ(data->GetImageReference(0, 9).GetImageData(), nullptr);
    data->AddRef();
    data->Release();
    EXPECT_EQ(data->GetRefCount(), 1);
    // Gives up the reference that came with creation, so the block must not be used after this.
    data->Release();
}

TEST_F(SharedTextureDataTest, CompressedOrEmptyBlocksGiveNoReference)
{
    SharedTextureData* compressed = Make(TextureFormat(12), SharedTextureData::kAllocate);
    // A compressed block gets no padding pixel, unlike the RGBA32 one.
    EXPECT_EQ(compressed->GetData().size(), size_t(2 * compressed->GetImageSize()));
    ImageReference reference;
    EXPECT_FALSE(compressed->GetImageReference(0, 0, reference));
    compressed->Release();

    // Fill without allocate: no bytes, nothing filled.
    SharedTextureData* unallocated = Make(kTexFormatRGBA32, SharedTextureData::kFill);
    EXPECT_TRUE(unallocated->GetData().empty());
    EXPECT_FALSE(unallocated->GetImageReference(0, 0, reference));
    EXPECT_EQ(unallocated->GetExtraProperty(), 7);
    unallocated->Release();

    SharedTextureData* unfilled = Make(kTexFormatRGBA32, SharedTextureData::kAllocate, 1, 1, 1);
    // One pixel of 4 bytes plus the 4 bytes of padding.
    EXPECT_EQ(unfilled->GetData().size(), 8u);
    unfilled->Release();
}

TEST_F(SharedTextureDataTest, UploadDescriptionsClearAndGiveReferences)
{
    uint8_t pixels[2 * 172] = {};
    TextureUploadDescription description;
    description.data = pixels;
    description.imageSize = 172;
    description.width = 8;
    description.height = 4;
    description.mipCount = 4;
    description.format = kTexFormatRGBA32;
    description.imageCount = 2;
    const ImageReference reference = GetUploadImageReference(description, 1, 2);
    // Image 1 starts at byte 172, and its level 2 lies 128 + 32 = 160 bytes further on.
    EXPECT_EQ(reference.GetImageData(), pixels + 172 + 160);
    EXPECT_EQ(reference.GetWidth(), 2);
    EXPECT_EQ(reference.GetHeight(), 1);

    ClearUploadDescription(description);
    EXPECT_EQ(description.data, nullptr);
    EXPECT_EQ(description.imageSize, 0);
    EXPECT_EQ(description.width, 0);
    EXPECT_EQ(description.height, 0);
    EXPECT_EQ(description.mipCount, 0);
    EXPECT_EQ(description.format, 0);
    EXPECT_EQ(description.imageCount, 0);
}
} // namespace
