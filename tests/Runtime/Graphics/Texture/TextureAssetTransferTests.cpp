/*
 * Checks the stored form of the texture classes: the declared field layout, the bytes written, and
 * what the readers make of them. A texture is written in native and swapped byte order, then read
 * into fresh objects by the direct readers and by the converting reader, which follows a type
 * tree. Other tests assemble bytes by hand, for version 1 layouts and for sizes that contradict
 * each other. Hand-built bytes must follow the field order of the type tree test, alignment
 * included, or every later field shifts.
 */
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Graphics/Texture/TextureClassTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// One expected or actual child of a type tree root. The names are plain pointers, so a list made
// from a tree must not outlive that tree.
struct Field
{
    const char* name;
    const char* type;
    uint32_t meta;
};

std::vector<Field> RootFields(const TypeTree& tree)
{
    std::vector<Field> fields;
    // The alignment flags are masked out, so the expected tables list only the other flags.
    // Alignment is checked separately for the fields where it matters.
    for (TypeTreeCursor c = tree.Root().FirstChild(); c.IsValid(); c = c.NextSibling())
        fields.push_back({c.Name(), c.Type(), c.Node().m_MetaFlag & ~(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)});
    return fields;
}

// The stored images of the record, without the padding behind them.
std::vector<uint8_t> RecordBytes(const Texture2D& texture)
{
    // A texture without a data record gives an empty list, which lets callers compare without a
    // null check of their own.
    const SharedTextureData* record = texture.GetTextureData();
    if (record == nullptr)
        return {};
    // The smaller of the two sizes is used, so a record whose buffer is missing or short is not
    // read past its end. With a full buffer the product cuts off the extra pixel at the end.
    const size_t size = std::min(record->GetData().size(), size_t(record->GetImageSize() * record->GetImageCount()));
    return std::vector<uint8_t>(record->GetData().begin(), record->GetData().begin() + size);
}

class TextureAssetTransferTest : public TextureClassTest
{
protected:
    // A 4 x 4 texture of the format, two mips, two images, pattern pixels.
    Texture2D* MakeFilled2D(TextureFormat format, bool readable = true)
    {
        Texture2D* texture = Make<Texture2D>("Filled");
        EXPECT_TRUE(texture->InitTexture(4, 4, format, kTexture2DMipMaps, 2, 2, 0));
        SharedTextureData* record = texture->GetTextureData();
        // The pattern covers the entire buffer, the extra pixel included, so no byte keeps its
        // initial fill.
        const std::vector<uint8_t> pattern = Pattern(record->GetData().size());
        std::memcpy(record->GetDataPtr(), pattern.data(), pattern.size());
        texture->SetIsReadable(readable);
        // The three wrap modes differ from each other, so a reader that mixes up the axes can be
        // told apart.
        texture->GetSettings() = GLTextureSettings{2, 3, 0.5f, 1, 2, 3};
        texture->SetLightmapFormat(3);
        texture->SetStoredColorSpace(1);
        return texture;
    }
};

// The order of the fields is the order of the bytes in a file, so a changed, moved or retyped
// field here means that stored assets read differently.
TEST_F(TextureAssetTransferTest, TypeTreesDeclareEachClassesFieldsInOrder)
{
    const uint32_t size = kTextureSizeFieldMetaFlag;
    struct Case
    {
        Object* object;
        const char* rootType;
        int32_t version;
        std::vector<Field> fields;
    };
    // These fields end the 2D layout. The pixels come before the stream record, so a reader learns
    // the resource path only after it has passed the pixel blob.
    const std::vector<Field> settings2D = {{"m_TextureSettings", "GLTextureSettings", 0},
                                           {"m_LightmapFormat", "int", 0},
                                           {"m_ColorSpace", "int", 0},
                                           {"image data", "TypelessData", 0},
                                           {"m_StreamData", "StreamingInfo", 0}};
    std::vector<Field> texture2D = {{"m_Name", "string", 0},
                                    {"m_Width", "int", size},
                                    {"m_Height", "int", size},
                                    {"m_CompleteImageSize", "int", size},
                                    {"m_TextureFormat", "int", kHideInEditorMask},
                                    {"m_MipCount", "int", size},
                                    {"m_IsReadable", "bool", 0},
                                    {"m_ImageCount", "int", size},
                                    {"m_TextureDimension", "int", kHideInEditorMask}};
    texture2D.insert(texture2D.end(), settings2D.begin(), settings2D.end());
    // A cube map is the complete 2D layout with one more field at the end, so both share every
    // offset up to there.
    std::vector<Field> cubemap = texture2D;
    cubemap.push_back({"m_SourceTextures", "vector", 0});
    // Three differences are easy to miss: a volume has no m_ColorSpace, a CubemapArray stores one
    // width and no height, and the root type of a CubemapArray is plain Texture.
    const std::vector<Case> cases = {
        {Make<Texture2D>(), "Texture2D", 2, texture2D},
        {Make<Cubemap>(), "Cubemap", 2, cubemap},
        {Make<Texture2DArray>(),
         "Texture2DArray",
         1,
         {{"m_Name", "string", 0},
          {"m_Width", "int", size},
          {"m_Height", "int", size},
          {"m_Depth", "int", size},
          {"m_Format", "int", 0},
          {"m_MipCount", "int", size},
          {"m_DataSize", "unsigned int", size},
          {"m_TextureSettings", "GLTextureSettings", 0},
          {"m_ColorSpace", "int", 0},
          {"m_IsReadable", "bool", 0},
          {"image data", "TypelessData", 0},
          {"m_StreamData", "StreamingInfo", 0}}},
        {Make<Texture3D>(),
         "Texture3D",
         2,
         {{"m_Name", "string", 0},
          {"m_Width", "int", size},
          {"m_Height", "int", size},
          {"m_Depth", "int", size},
          {"m_Format", "int", 0},
          {"m_MipCount", "int", size},
          {"m_DataSize", "unsigned int", size},
          {"m_TextureSettings", "GLTextureSettings", 0},
          {"m_IsReadable", "bool", 0},
          {"image data", "TypelessData", 0},
          {"m_StreamData", "StreamingInfo", 0}}},
        {Make<CubemapArray>(),
         "Texture",
         1,
         {{"m_Name", "string", 0},
          {"m_Width", "int", size},
          {"m_CubemapCount", "int", size},
          {"m_Format", "int", 0},
          {"m_MipCount", "int", size},
          {"m_DataSize", "unsigned int", size},
          {"m_TextureSettings", "GLTextureSettings", 0},
          {"m_ColorSpace", "int", 0},
          {"m_IsReadable", "bool", 0},
          {"image data", "TypelessData", 0},
          {"m_StreamData", "StreamingInfo", 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rootType);
        std::shared_ptr<TypeTree> tree = BuildTextureTypeTree(*c.object);
        EXPECT_STREQ("Base", tree->Root().Name());
        EXPECT_STREQ(c.rootType, tree->Root().Type());
        EXPECT_EQ(c.version, tree->Root().Node().m_Version);
        const std::vector<Field> fields = RootFields(*tree);
        // The sizes must match before the loop, since it indexes both lists with the same counter.
        ASSERT_EQ(c.fields.size(), fields.size());
        for (size_t i = 0; i < fields.size(); ++i)
        {
            EXPECT_STREQ(c.fields[i].name, fields[i].name) << i;
            EXPECT_STREQ(c.fields[i].type, fields[i].type) << c.fields[i].name;
            EXPECT_EQ(c.fields[i].meta, fields[i].meta) << c.fields[i].name;
        }
        // The readable flag aligns the stream; the settings are version 2
        // of their own, six fields, and the streamed record three.
        EXPECT_NE(0u, tree->Root().FindByPath("m_IsReadable").Node().m_MetaFlag & kAlignBytesFlag);
        const TypeTreeCursor s = tree->Root().FindByPath("m_TextureSettings");
        EXPECT_EQ(2, s.Node().m_Version);
        std::vector<std::string> names;
        for (TypeTreeCursor f = s.FirstChild(); f.IsValid(); f = f.NextSibling())
            names.push_back(f.Name());
        EXPECT_EQ((std::vector<std::string>{"m_FilterMode", "m_Aniso", "m_MipBias", "m_WrapU", "m_WrapV", "m_WrapW"}),
                  names);
        names.clear();
        for (TypeTreeCursor f = tree->Root().FindByPath("m_StreamData").FirstChild(); f.IsValid(); f = f.NextSibling())
            names.push_back(f.Name());
        EXPECT_EQ((std::vector<std::string>{"offset", "size", "path"}), names);
    }
    // A volume's mip count aligns too.
    std::shared_ptr<TypeTree> volume = BuildTextureTypeTree(*cases[3].object);
    // Index 3 is the Texture3D row, so this check depends on the order of the table above.
    EXPECT_NE(0u, volume->Root().FindByPath("m_MipCount").Node().m_MetaFlag & kAlignBytesFlag);
}

// Four fresh objects are read for each source: native and swapped bytes, each with the direct and
// the converting reader. All four must end up equal to the source.
TEST_F(TextureAssetTransferTest, Texture2DRoundTripsThroughTheWriterAndEveryReader)
{
    for (bool cube : {false, true})
    {
        SCOPED_TRACE(cube ? "Cubemap" : "Texture2D");
        Texture2D* source = nullptr;
        if (cube)
        {
            source = Make<Cubemap>("Cube");
            // A cube map needs six images. It is filled by hand here because MakeFilled2D creates
            // a Texture2D with two.
            ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DMipMaps, 6, -1, 0));
            SharedTextureData* record = source->GetTextureData();
            const std::vector<uint8_t> pattern = Pattern(record->GetData().size());
            std::memcpy(record->GetDataPtr(), pattern.data(), pattern.size());
        }
        else
            source = MakeFilled2D(kTexFormatRGBA32);
        // Pixels in the object: a stream record without a path.
        source->GetStreamData() = StreamingInfo{12, 34, core::string()};
        // Both byte orders are written from the same object, so any difference found later comes
        // from writing or reading and not from the source.
        const std::vector<uint8_t> native = WriteTextureBytes(*source);
        const std::vector<uint8_t> big = WriteTextureBytes(*source, true);
        std::shared_ptr<TypeTree> tree = BuildTextureTypeTree(*source);

        std::vector<Texture2D*> read;
        auto fresh = [&]
        {
            // The new object has a name of its own, so the name check below shows that the stored
            // name was really read.
            Texture2D* t = cube ? static_cast<Texture2D*>(Make<Cubemap>("read")) : Make<Texture2D>("read");
            read.push_back(t);
            return t;
        };
        // The returned size must equal the whole file: a reader that stops early or runs on would
        // misplace whatever is stored next.
        EXPECT_EQ(native.size(), ReadStream<BinaryStreamReader>(*fresh(), native));
        EXPECT_EQ(big.size(), ReadStream<BinaryStreamReaderSwapped>(*fresh(), big));
        // The converting reader ends where the last field ends, before its padding.
        EXPECT_EQ(native.size(), (ReadConverting(*fresh(), *tree, native) + 3) & ~uint64_t(3));
        // Rounding up to a multiple of 4 adds the padding back. An end at 201, for example,
        // becomes 204.
        EXPECT_EQ(big.size(), (ReadConverting(*fresh(), *tree, big, kTransferSwapEndianness) + 3) & ~uint64_t(3));
        for (Texture2D* t : read)
        {
            EXPECT_STREQ(source->GetName(), t->GetName());
            EXPECT_EQ(source->GetDataWidth(), t->GetDataWidth());
            EXPECT_EQ(source->GetDataHeight(), t->GetDataHeight());
            EXPECT_EQ(source->GetMipmapCount(), t->GetMipmapCount());
            EXPECT_EQ(source->GetCompleteImageSize(), t->GetCompleteImageSize());
            EXPECT_EQ(source->GetTextureFormat(), t->GetTextureFormat());
            EXPECT_EQ(source->GetSettings().m_WrapW, t->GetSettings().m_WrapW);
            EXPECT_EQ(source->GetSettings().m_MipBias, t->GetSettings().m_MipBias);
            EXPECT_EQ(source->GetLightmapFormat(), t->GetLightmapFormat());
            EXPECT_EQ(source->GetStoredColorSpace(), t->GetStoredColorSpace());
            // Offset and size survive the trip although the path is empty, and the pixels still
            // come from the object's own blob.
            EXPECT_EQ(12u, t->GetStreamData().offset);
            EXPECT_EQ(34u, t->GetStreamData().size);
            ASSERT_NE(nullptr, t->GetTextureData());
            EXPECT_EQ(source->GetTextureData()->GetImageCount(), t->GetTextureData()->GetImageCount());
            EXPECT_EQ(RecordBytes(*source), RecordBytes(*t));
            // The texel size is not among the stored fields, so it has to be worked out again from
            // the width after reading.
            EXPECT_EQ(1.0f / 4.0f, t->GetTexelSize().x);
        }
    }
}

// The same four reads for the classes that keep their pixels in one plain buffer, where the data
// size is also a stored field.
TEST_F(TextureAssetTransferTest, BufferedClassesRoundTripThroughTheWriterAndEveryReader)
{
    Texture2DArray* array = Make<Texture2DArray>("Array");
    // The shapes differ on purpose of coverage: 4x2 with three slices takes 3 x 44 = 132 bytes,
    // the 16-bit volume (32 + 4 + 1) x 2 = 74, and the two cubes 12 x 16 = 192.
    ASSERT_TRUE(array->InitTexture(4, 2, 3, kTexFormatRGBA32, true));
    Texture3D* volume = Make<Texture3D>("Volume");
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, kTexFormatRGB565, true));
    CubemapArray* cubes = Make<CubemapArray>("Cubes");
    ASSERT_TRUE(cubes->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    for (BufferedTexture* source : std::vector<BufferedTexture*>{array, volume, cubes})
    {
        SCOPED_TRACE(source->GetName());
        const std::vector<uint8_t> pattern = Pattern(size_t(source->GetDataSize()), 9);
        std::memcpy(source->GetPixelData(), pattern.data(), pattern.size());
        source->GetSettings().m_FilterMode = 0;
        source->SetStoredColorSpace(1);
        const std::vector<uint8_t> native = WriteTextureBytes(*source);
        const std::vector<uint8_t> big = WriteTextureBytes(*source, true);
        std::shared_ptr<TypeTree> tree = BuildTextureTypeTree(*source);
        // The concrete class is picked by comparing with the source pointer, because the fields
        // differ between the classes and a tree fits only its own.
        auto fresh = [&]() -> BufferedTexture*
        {
            if (source == array)
                return Make<Texture2DArray>("r");
            if (source == volume)
                return Make<Texture3D>("r");
            return Make<CubemapArray>("r");
        };
        // The order matters below: 0 is native, 1 swapped, 2 converted from native and 3 converted
        // from swapped bytes.
        std::vector<BufferedTexture*> read = {fresh(), fresh(), fresh(), fresh()};
        EXPECT_EQ(native.size(), ReadStream<BinaryStreamReader>(*read[0], native));
        EXPECT_EQ(big.size(), ReadStream<BinaryStreamReaderSwapped>(*read[1], big));
        EXPECT_EQ(native.size(), ReadConverting(*read[2], *tree, native));
        EXPECT_EQ(big.size(), ReadConverting(*read[3], *tree, big, kTransferSwapEndianness));
        for (BufferedTexture* t : read)
        {
            EXPECT_STREQ(source->GetName(), t->GetName());
            EXPECT_EQ(source->GetDataWidth(), t->GetDataWidth());
            EXPECT_EQ(source->GetDataHeight(), t->GetDataHeight());
            EXPECT_EQ(source->GetImageCount(), t->GetImageCount());
            EXPECT_EQ(source->GetMipmapCount(), t->GetMipmapCount());
            EXPECT_EQ(source->GetTextureFormat(), t->GetTextureFormat());
            EXPECT_EQ(source->GetDataSize(), t->GetDataSize());
            EXPECT_EQ(0, t->GetSettings().m_FilterMode);
            // This stops the test before the next line builds a vector from the buffer.
            ASSERT_NE(nullptr, t->GetPixelData());
            EXPECT_EQ(pattern, std::vector<uint8_t>(t->GetPixelData(), t->GetPixelData() + t->GetDataSize()));
        }
        // A volume keeps no colour space; the others do.
        EXPECT_EQ(source == volume ? 0 : 1, read[0]->GetStoredColorSpace());
        if (source == array)
        {
            // The slice size is not a stored field; the reader has to derive it again.
            EXPECT_EQ(array->GetSliceSize(), static_cast<Texture2DArray*>(read[0])->GetSliceSize());
        }
        if (source == cubes)
        {
            // A 2 x 2 face of 4-byte pixels takes 16 bytes, which is also 192 bytes divided by 12
            // faces.
            EXPECT_EQ(64u / 4u, static_cast<CubemapArray*>(read[3])->GetFaceSize());
        }
    }
}

// Pixels need swapping where a channel or packed pixel is wider than a byte. RGBA32 has 32 bits
// per pixel but is four single bytes, so it must stay as it is.
TEST_F(TextureAssetTransferTest, OtherByteOrderSwapsOnlyTheSixteenAndThirtyTwoBitFormats)
{
    struct Case
    {
        TextureFormat format;
        // The number of bytes reversed as one unit, or 0 for none. A float pixel is reversed
        // channel by channel, hence 4 and not 16.
        int word;
    };
    const Case cases[] = {{kTexFormatARGB4444, 2},  {kTexFormatRGB565, 2}, {kTexFormatRGBA4444, 2},
                          {kTexFormatARGBFloat, 4}, {kTexFormatRGBA32, 0}, {kTexFormatAlpha8, 0},
                          {kTexFormatRGB24, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        Texture2D* source = MakeFilled2D(c.format);
        const std::vector<uint8_t> pixels = RecordBytes(*source);
        std::vector<uint8_t> stored = pixels;
        // This builds the expected file content independently of the writer: with a word of 2, the
        // bytes 1 2 3 4 become 2 1 4 3.
        if (c.word != 0)
            for (size_t i = 0; i + c.word <= stored.size(); i += c.word)
                std::reverse(stored.begin() + i, stored.begin() + i + c.word);
        // Two images, each with two mips. For RGB565 that is (16 + 4) x 2 = 40 bytes an image and
        // 80 in all.
        const size_t imageBytes = size_t(source->GetCompleteImageSize()) * 2;
        stored.resize(imageBytes);
        // The big-endian file holds the pixels in its own order.
        const std::vector<uint8_t> big = WriteTextureBytes(*source, true);
        // Searching for the run of pixels avoids a fixed offset into the file; the search returns
        // the end when the run is absent.
        EXPECT_NE(big.end(), std::search(big.begin(), big.end(), stored.begin(), stored.end()));

        Texture2D* swapped = Make<Texture2D>("swapped");
        ReadStream<BinaryStreamReaderSwapped>(*swapped, big);
        Texture2D* converted = Make<Texture2D>("converted");
        const std::shared_ptr<TypeTree> tree = BuildTextureTypeTree(*source);
        ReadConverting(*converted, *tree, big, kTransferSwapEndianness);
        // Both readers must undo the swap, so the pixels match the source again and not the file.
        for (Texture2D* t : {swapped, converted})
        {
            std::vector<uint8_t> got = RecordBytes(*t);
            got.resize(imageBytes);
            std::vector<uint8_t> want = pixels;
            want.resize(imageBytes);
            EXPECT_EQ(want, got);
        }
    }
}

// Older settings hold a single wrap mode or none, while the current ones hold three. The
// converting reader has to spread one value over all axes.
TEST_F(TextureAssetTransferTest, VersionOneSettingsTakeOneWrapModeForEveryAxis)
{
    auto storedSettings = [](bool withWrapMode)
    {
        StoredTree tree("GLTextureSettings");
        tree.Version(1).Field("m_FilterMode", "int", 4).Field("m_Aniso", "int", 4).Field("m_MipBias", "float", 4);
        // The tree has to describe exactly the bytes given to it, so the field is left out here
        // whenever the bytes below leave it out.
        if (withWrapMode)
            tree.Field("m_WrapMode", "int", 4);
        return std::make_shared<TypeTree>(tree.Finish());
    };
    const std::shared_ptr<TypeTree> withMode = storedSettings(true);
    Bytes bytes;
    // In field order: filter mode 2, aniso 5, bias 0.25, wrap mode 1. The last value must arrive
    // in U, V and W.
    bytes.U32(2).U32(5).F32(0.25f).U32(1);
    GLTextureSettings settings;
    ConvertingRead(*withMode, bytes.Array()).Read(settings);
    EXPECT_EQ(2, settings.m_FilterMode);
    EXPECT_EQ(5, settings.m_Aniso);
    EXPECT_EQ(0.25f, settings.m_MipBias);
    EXPECT_EQ(1, settings.m_WrapU);
    EXPECT_EQ(1, settings.m_WrapV);
    EXPECT_EQ(1, settings.m_WrapW);

    // Without the field every axis takes the current U.
    const std::shared_ptr<TypeTree> without = storedSettings(false);
    Bytes shorter;
    shorter.U32(0).U32(1).F32(0.0f);
    // U is 3, V is 0 and W is 2 before the read. Expecting 3 three times shows that V and W are
    // overwritten and not merely left alone.
    GLTextureSettings current{1, 1, 0.0f, 3, 0, 2};
    ConvertingRead(*without, shorter.Array()).Read(current);
    EXPECT_EQ(3, current.m_WrapU);
    EXPECT_EQ(3, current.m_WrapV);
    EXPECT_EQ(3, current.m_WrapW);
}

// A version-1 2D texture or volume: m_MipMap in place of m_MipCount.
std::shared_ptr<TypeTree> VersionOneTree(bool volume)
{
    StoredTree tree(volume ? "Texture3D" : "Texture2D");
    tree.Version(1).String("m_Name").Field("m_Width", "int", 4).Field("m_Height", "int", 4);
    // The two classes part after the height: a volume goes on with depth and format, a 2D texture
    // with its image size and format.
    if (volume)
        tree.Field("m_Depth", "int", 4).Field("m_Format", "int", 4);
    else
        tree.Field("m_CompleteImageSize", "int", 4).Field("m_TextureFormat", "int", 4);
    // The flag byte carries the alignment mark, which has to match the Align() after it in the
    // bytes of the tests.
    tree.Field("m_MipMap", "bool", 1, kAlignBytesFlag);
    return std::make_shared<TypeTree>(tree.Finish());
}

TEST_F(TextureAssetTransferTest, VersionOneMipMapFlagGivesTheFullGpuChainOrOne)
{
    // Without support for other sizes the device size is rounded up to powers of two, and the mip
    // count below depends on that size.
    GetGraphicsCaps().npot = 0;
    for (bool mipMap : {true, false})
    {
        Bytes bytes;
        // The stored image size covers the chain of 128 x 64, not of 100 x 60, since the levels
        // are laid out at the device size.
        bytes.String("Old").Align().U32(100).U32(60).U32(uint32_t(CalculateMipMapsSize(128, 64, kTexFormatRGBA32)));
        bytes.U32(kTexFormatRGBA32).U8(mipMap ? 1 : 0).Align();
        Texture2D* texture = Make<Texture2D>("old");
        const std::shared_ptr<TypeTree> tree = VersionOneTree(false);
        ConvertingRead read(*tree, bytes.Array());
        // The tree ends at the flag. Fields such as the settings and the pixels have no stored
        // counterpart in this read.
        texture->VirtualTransfer(read.reader);
        // 100 x 60 is 128 x 64 on the device: eight levels.
        EXPECT_EQ(mipMap ? 8 : 1, texture->GetMipmapCount());
        EXPECT_EQ(128, texture->GetGPUWidth());
        EXPECT_EQ(64, texture->GetGPUHeight());
    }
    for (bool mipMap : {true, false})
    {
        Bytes bytes;
        bytes.String("Vol").Align().U32(16).U32(8).U32(4).U32(kTexFormatRGBA32).U8(mipMap ? 1 : 0).Align();
        Texture3D* volume = Make<Texture3D>("old");
        const std::shared_ptr<TypeTree> tree = VersionOneTree(true);
        ConvertingRead read(*tree, bytes.Array());
        volume->VirtualTransfer(read.reader);
        // The longest side sets the number of levels: 16, 8, 4, 2, 1 makes five, although the
        // depth of 4 reaches 1 after two steps.
        EXPECT_EQ(mipMap ? 5 : 1, volume->GetMipmapCount());
    }
}

// The stored bytes of a Texture2D written field by field, as a file from
// elsewhere may hold them.
struct Stored2D
{
    // The defaults agree with each other: one 4 x 4 level of 4-byte pixels is 64 bytes. A test
    // changes single fields to make them disagree.
    int32_t width = 4, height = 4, imageSize = 64, format = kTexFormatRGBA32, mipCount = 1;
    bool readable = false;
    int32_t imageCount = 1;
    // The count is kept apart from the blob itself, so a test that sets one has to set the other
    // as well.
    uint32_t blobCount = 0;
    std::vector<uint8_t> blob;
    std::string path = "tex.resS";

    std::vector<uint8_t> Bytes() const
    {
        ::Bytes b;
        // The order must follow the 2D type tree, and the Align() calls must stand where the
        // writer pads, or the reader takes padding for data.
        b.String("Stored").Align().U32(width).U32(height).U32(imageSize).U32(format).U32(mipCount);
        b.U8(readable ? 1 : 0).Align().U32(imageCount).U32(kTexDim2D);
        // Six sampler settings, then the lightmap format and the colour space.
        b.U32(1).U32(1).F32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
        b.U32(blobCount).Raw(blob).Align();
        // The stream record is fixed at offset 8 and size 16. Its path follows the blob, so it
        // reads correctly only if the blob was passed in full.
        b.U32(8).U32(16).String(path).Align();
        return b.data;
    }
};

// A streamed file stores no pixels itself. Reading must still record sizes and path, but allocate
// only when the pixels will be needed on the CPU side.
TEST_F(TextureAssetTransferTest, StreamedTexturesGetABufferOnlyWhenReadableOrBuiltIn)
{
    struct Case
    {
        bool readable;
        TransferOptionFlags flags;
        size_t bytes;
    };
    // 4 x 4 RGBA32, two images: 2 x 64 bytes and one pixel.
    const Case cases[] = {
        {false, kNoTransferOptions, 0},
        {true, kNoTransferOptions, 132},
        {false, kTransferBuiltinResources, 132},
    };
    // The resource file holds the 128 bytes after offset 8.
    const std::string file = (std::filesystem::temp_directory_path() / "corva-texture-stream.resS").string();
    // The temporary stream is closed at the end of this statement, so the 8 + 128 bytes are in the
    // file before the first read.
    std::ofstream(file, std::ios::binary) << std::string(136, 'x');
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        Stored2D stored;
        stored.readable = c.readable;
        stored.imageCount = 2;
        stored.path = file;
        Texture2D* texture = Make<Texture2D>("streamed");
        const std::vector<uint8_t> bytes = stored.Bytes();
        EXPECT_EQ(bytes.size(), ReadStream<BinaryStreamReader>(*texture, bytes, c.flags));
        // The data record exists even in the first case, where its buffer stays empty, so the
        // image count can still be asked for.
        ASSERT_NE(nullptr, texture->GetTextureData());
        EXPECT_EQ(c.bytes, texture->GetTextureData()->GetData().size());
        EXPECT_EQ(2, texture->GetTextureData()->GetImageCount());
        EXPECT_STREQ(file.c_str(), texture->GetStreamData().path.c_str());
        EXPECT_EQ(8u, texture->GetStreamData().offset);
    }

    // A readable texture whose pixels are nowhere gets no buffer sized by
    // its claims: neither stored nor in a file long enough.
    for (const std::string& path : {std::string(""), std::string("/nonexistent/x.resS"), file})
    {
        SCOPED_TRACE(path);
        // 512 x 512 pixels of 4 bytes are exactly 1 << 20, so these sizes agree with each other
        // and pass the consistency checks. The refusal has to come from the missing bytes: no
        // path, no such file, or a file of just 136 bytes.
        Stored2D lying;
        lying.readable = true;
        lying.imageSize = 1 << 20;
        lying.width = lying.height = 512;
        lying.path = path;
        LogEntries log;
        Texture2D* texture = Make<Texture2D>();
        ReadStream<BinaryStreamReader>(*texture, lying.Bytes());
        ASSERT_NE(nullptr, texture->GetTextureData());
        EXPECT_TRUE(texture->GetTextureData()->GetData().empty());
        EXPECT_EQ(1u, log.Count("is readable but its 1048576 bytes of pixels are neither stored nor in its resource"));
    }
    // The file is removed only now because the second loop uses it as the resource that is too
    // short.
    std::remove(file.c_str());
}

// Writing must not need a data record: sizes and counts are written as 0, and the layout stays
// complete so that the bytes remain readable.
TEST_F(TextureAssetTransferTest, WritingWithoutADataRecordWritesAnEmptyTexture)
{
    Texture2D* texture = Make<Texture2D>("Empty");
    const std::vector<uint8_t> bytes = WriteTextureBytes(*texture);
    ::Bytes expected;
    // After the name come width, height, image size and format as 0, a mip count of 1, the
    // readable flag set, then image count and dimension as 0.
    expected.String("Empty").Align().U32(0).U32(0).U32(0).U32(0).U32(1).U8(1).Align().U32(0).U32(0);
    expected.U32(1).U32(1).F32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    // An empty blob, then offset, size and the length of an empty path.
    expected.U32(0).U32(0).U32(0).U32(0);
    EXPECT_EQ(expected.data, bytes);
}

TEST_F(TextureAssetTransferTest, ArraySliceSizeComesFromTheStoredSizeEvenWhenStreamed)
{
    ::Bytes b;
    // 32 x 8 pixels of 4 bytes make 1024 for a slice, and four slices make the stored 4096. The
    // blob count is 0, so no pixel bytes are present to measure.
    b.String("Streamed").Align().U32(32).U32(8).U32(4).U32(kTexFormatRGBA32).U32(1).U32(4096);
    b.U32(1).U32(1).F32(0).U32(0).U32(0).U32(0).U32(0).U8(0).Align().U32(0);
    b.U32(0).U32(4096).String("a.resS").Align();
    Texture2DArray* array = Make<Texture2DArray>();
    EXPECT_EQ(b.data.size(), ReadStream<BinaryStreamReader>(*array, b.data));
    // The slice size is 4096 / 4 from the stored total. GetDataSize() below is 0 instead, because
    // it tells what is held in memory.
    EXPECT_EQ(1024u, array->GetSliceSize());
    EXPECT_EQ(nullptr, array->GetPixelData());
    EXPECT_EQ(0u, array->GetDataSize());
    EXPECT_STREQ("a.resS", array->GetStreamData().path.c_str());
}

// First a blob that is too long, which is cut, then sizes that contradict each other, which leave
// the texture without data.
TEST_F(TextureAssetTransferTest, StoredByteCountsAreNotTrusted)
{
    // More stored bytes than the sizes allocate: the rest is skipped and the
    // fields after the blob still read right.
    Stored2D longer;
    longer.readable = true;
    // 64 bytes of image and one extra pixel allocate 68, so 68 of the 200 bytes are kept and 132
    // have to be skipped.
    longer.blobCount = 200;
    longer.blob = Pattern(200);
    Texture2D* texture = Make<Texture2D>();
    const std::vector<uint8_t> bytes = longer.Bytes();
    EXPECT_EQ(bytes.size(), ReadStream<BinaryStreamReader>(*texture, bytes));
    ASSERT_NE(nullptr, texture->GetTextureData());
    EXPECT_EQ(68u, texture->GetTextureData()->GetData().size());
    const dynamic_array<uint8_t>& kept = texture->GetTextureData()->GetData();
    EXPECT_EQ(std::vector<uint8_t>(longer.blob.begin(), longer.blob.begin() + 68),
              std::vector<uint8_t>(kept.begin(), kept.end()));
    EXPECT_STREQ("tex.resS", texture->GetStreamData().path.c_str());

    // Sizes that disagree with each other: logged, no data record, nothing
    // streamed either.
    struct Case
    {
        const char* what;
        Stored2D stored;
    };
    std::vector<Case> cases(6);
    cases[0].what = "image size below the level";
    // One byte less than the 64 that the level needs.
    cases[0].stored.imageSize = 63;
    cases[1].what = "image size below the mip chain";
    // Three levels need 64 + 16 + 4 = 84 bytes, more than the default of 64.
    cases[1].stored.mipCount = 3;
    cases[2].what = "count times size overflows";
    // 1 << 30 times 4 is 2 to the power 32, which is 0 when kept in 32 bits and would then look
    // like a tiny image.
    cases[2].stored.imageSize = 1 << 30;
    cases[2].stored.imageCount = 4;
    cases[3].what = "more mips than the chain";
    // A 4 x 4 image has three levels at most. The size of 1000 is large enough that the level
    // count, not the size, is what fails.
    cases[3].stored.mipCount = 4;
    cases[3].stored.imageSize = 1000;
    cases[4].what = "a blob shorter than the images";
    // Ten bytes are present and the count says so, but the single image needs 64.
    cases[4].stored.blobCount = 10;
    cases[4].stored.blob = Pattern(10);
    cases[5].what = "an invalid format";
    cases[5].stored.format = 99;
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogEntries log;
        Texture2D* bad = Make<Texture2D>("Bad");
        const std::vector<uint8_t> stored = c.stored.Bytes();
        // Even a refused texture must consume all of its bytes, so that reading can go on behind
        // it.
        EXPECT_EQ(stored.size(), ReadStream<BinaryStreamReader>(*bad, stored));
        EXPECT_EQ(nullptr, bad->GetTextureData());
        // The message carries the name from the bytes, not the one given to Make, so the name has
        // been read before the sizes are judged.
        EXPECT_EQ(1u, log.Count("Texture 'Stored' has stored sizes that do not match its pixels"));
        // The stored path was tex.resS. It has to be cleared, otherwise loading could still ask
        // for those pixels.
        EXPECT_TRUE(bad->GetStreamData().path.empty());
        EXPECT_EQ(0, bad->GetDataWidth());
        // Nothing to upload, and no request to stream.
        bad->AfterLoad(0);
        EXPECT_EQ(0u, device.CountOf("UploadTexture2D"));
    }
}

// The face size is derived by dividing the stored total by six faces per cube, so both the divisor
// and the bytes really present need checking.
TEST_F(TextureAssetTransferTest, CubemapArrayFacesMustLieInsideTheBytesRead)
{
    // The claimed total and the number of bytes present are separate arguments, which lets a case
    // state more than it holds.
    auto stored = [](int32_t count, uint32_t dataSize, uint32_t blobCount)
    {
        ::Bytes b;
        b.String("Cubes").Align().U32(2).U32(count).U32(kTexFormatRGBA32).U32(1).U32(dataSize);
        b.U32(1).U32(1).F32(0).U32(0).U32(0).U32(0).U32(0).U8(1).Align();
        b.U32(blobCount).Raw(std::vector<uint8_t>(blobCount, 7)).Align();
        b.U32(0).U32(0).String("").Align();
        return b.data;
    };
    // m_DataSize claims two cube maps of 16-byte faces, 12 bytes are read.
    LogEntries log;
    CubemapArray* lying = Make<CubemapArray>();
    // Two cubes have 12 faces, and 192 / 12 gives 16 bytes each, as a 2 x 2 face needs. The blob
    // of 12 bytes does not fill even one.
    ReadStream<BinaryStreamReader>(*lying, stored(2, 192, 12));
    EXPECT_EQ(nullptr, lying->GetPixelData());
    EXPECT_EQ(1u, log.Count("fewer than 12 faces of 16 bytes"));
    lying->UploadTexture();
    EXPECT_EQ(0u, device.CountOf("UploadTextureCubeArray"));

    // A count of 0 gives face size 0 and no upload.
    CubemapArray* none = Make<CubemapArray>();
    // With no cubes there are no faces to divide by, so the face size has to be 0 although 192
    // bytes are present.
    ReadStream<BinaryStreamReader>(*none, stored(0, 192, 192));
    EXPECT_EQ(0u, none->GetFaceSize());
    none->UploadTexture();
    EXPECT_EQ(0u, device.CountOf("UploadTextureCubeArray"));

    CubemapArray* good = Make<CubemapArray>();
    // The same claim as in the first case, now with all 192 bytes. It shows that the missing bytes
    // caused the refusal there.
    ReadStream<BinaryStreamReader>(*good, stored(2, 192, 192));
    EXPECT_EQ(16u, good->GetFaceSize());
    good->UploadTexture();
    // Counted over the whole test, so the two textures before have added no upload.
    EXPECT_EQ(1u, device.CountOf("UploadTextureCubeArray"));
}
} // namespace
