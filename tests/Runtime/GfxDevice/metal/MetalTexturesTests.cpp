/*
 * Follows textures of the Metal device from upload to binding. Uploads go through the device under
 * ids from the fixture, which gives each id a record with a Metal texture and a sampler key, and
 * Read fetches the stored bytes for comparison with what was sent. Random data comes from fixed
 * seeds, so a failure repeats. Format tests compare the table, the conversions and the
 * decompression with expected bytes or with the engine's own decoder. The last tests turn sampler
 * keys into states and look at what the render and compute encoders hold. Warnings are checked by
 * counting their text in the log.
 */
#include "Platform/Metal/MTLComputeCommandEncoder.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Graphics/Image/DecompressETC.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include "Runtime/Core/Math/Half.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace metaltest;
using metal::MTLPixelFormat;

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on each platform.
// Each byte is the low eight bits of one draw.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

// Hands out ids and removes what was uploaded under them, so a test need not clean up after
// itself.
class MetalTexturesTest : public MetalDeviceTest
{
protected:
    // The id map needs to be there before the first upload, which registers its texture by id.
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        TextureIdMap::Initialize();
    }
    void TearDown() override
    {
        // The loop starts at 1 although NewId starts at 1001, and tests delete some ids
        // themselves. RemoveMetalTexture is therefore also called for ids that have no texture.
        for (uint32_t id = 1; id <= m_LastId; ++id)
            RemoveMetalTexture(TextureID(id));
        // The textures are removed first, while the map still exists.
        TextureIdMap::Uninitialize();
        MetalDeviceTest::TearDown();
    }

    // The id is just a number at this point; an upload or a registration gives it a record.
    TextureID NewId() { return TextureID(++m_LastId); }

    // An upload through the device in the engine's format (graphics format
    // of the texture format and colour space).
    TextureID Upload2D(TextureFormat format, int width, int height, const std::vector<uint8_t>& data, int mips = 1,
                       int sRGB = 0)
    {
        const TextureID id = NewId();
        // Empty data is passed as a null pointer with size 0, which makes the texture without
        // writing to it. The two zeros at the end stay the same for all uploads made here.
        m_Gfx->UploadTexture2D(id, kTexDim2D, data.empty() ? nullptr : data.data(), int(data.size()), width, height,
                               int(GraphicsFormatForTexture(format, sRGB)), mips, 0, 0);
        return id;
    }

    // Copies one whole level of one slice out with tightly packed rows. The caller gives the bytes
    // of a texel in the Metal format, which can differ from the engine's: RGB24 is read back with
    // 4.
    static std::vector<uint8_t> Read(metal::MTLTexture* texture, size_t texelBytes, metal::NSUInteger level = 0,
                                     metal::NSUInteger slice = 0)
    {
        const metal::NSUInteger w = texture->LevelWidth(level), h = texture->LevelHeight(level);
        // A 3D texture has its planes inside the level, so they are read in one go: 4 x 4 x 3
        // texels of 4 bytes give 192 bytes. For other types the slice argument picks the image.
        const metal::NSUInteger planes =
            texture->textureType() == metal::MTLTextureType3D ? texture->LevelDepth(level) : 1;
        std::vector<uint8_t> bytes(w * h * planes * texelBytes);
        texture->getBytes(bytes.data(), w * texelBytes, w * h * texelBytes,
                          metal::MTLRegion{metal::MTLOrigin{}, metal::MTLSize{w, h, planes}}, level, slice);
        return bytes;
    }

    // The last id handed out, so the first one is 1001.
    uint32_t m_LastId = 1000;
};

// The device is given graphics formats: each names the engine format and
// colour space that the Metal table is looked up with.
TEST_F(MetalTexturesTest, GraphicsFormatsNameTheirEngineFormatAndColourSpace)
{
    // Walks the format numbers themselves, in both colour spaces. Numbers without a graphics
    // format come back as kFormatNone and are skipped.
    for (int format = 1; format <= 63; ++format)
        for (int sRGB = 0; sRGB < 2; ++sRGB)
        {
            const GraphicsFormat graphics = GraphicsFormatForTexture(TextureFormat(format), sRGB);
            if (graphics == kFormatNone)
                continue;
            // The way back is not always to the same number, so a result also passes when it leads
            // to the same Metal pixel format or is one of the listed aliases. The lookups take the
            // colour space from the graphics format, not from the loop, because a format may have
            // no sRGB form.
            const TextureFormat back = TextureFormatOfGraphicsFormatMetal(int(graphics));
            // The RGB and RGBA forms of ASTC are one graphics format; ETC1
            // blocks in sRGB are ETC2's, crunched ones come decrunched.
            const bool sameMetalFormat = TextureFormatToMetal(back, IsSRGB(graphics)).pixelFormat ==
                                         TextureFormatToMetal(TextureFormat(format), IsSRGB(graphics)).pixelFormat;
            const bool alias = (format == kTexFormatETC_RGB4 && back == kTexFormatETC2_RGB) ||
                               (format == kTexFormatETC_RGB4Crunched && back == kTexFormatETC_RGB4) ||
                               (format == kTexFormatETC2_RGBA8Crunched && back == kTexFormatETC2_RGBA8);
            EXPECT_TRUE(back == format || sameMetalFormat || alias) << format << " came back as " << back;
        }
    // These two must come back as exactly the same engine format when sRGB is asked for; the loop
    // above would also accept another format with the same pixel format.
    EXPECT_EQ(kTexFormatR8, TextureFormatOfGraphicsFormatMetal(int(GraphicsFormatForTexture(kTexFormatR8, 1))));
    EXPECT_EQ(kTexFormatRG16, TextureFormatOfGraphicsFormatMetal(int(GraphicsFormatForTexture(kTexFormatRG16, 1))));
    EXPECT_TRUE(IsSRGB(GraphicsFormatForTexture(kTexFormatRGBA32, 1)));
    EXPECT_FALSE(IsSRGB(GraphicsFormatForTexture(kTexFormatRGBA32, 0)));
}

// Looks each format up in both colour spaces and compares the pixel format and the format its data
// is written in.
TEST_F(MetalTexturesTest, TheFormatTableGivesThePixelFormatsAndWhatIsWritten)
{
    struct Case
    {
        TextureFormat format;
        // The pixel format expected for each colour space; both are the same where the colour
        // space makes no difference, as for the floats.
        MTLPixelFormat linear, sRGB;
        // The engine format the data has when it is written. Where it differs from the first
        // column the upload converts: RGB24 has no 24-bit pixel format, so it is written as
        // RGBA32.
        TextureFormat upload;
    };
    using namespace metal;
    // DXT1 and RGBFloat have no pixel format in either colour space, and their upload format is
    // their own.
    const Case cases[] = {
        {kTexFormatAlpha8, MTLPixelFormatA8Unorm, MTLPixelFormatA8Unorm, kTexFormatAlpha8},
        {kTexFormatARGB4444, MTLPixelFormatABGR4Unorm, MTLPixelFormatABGR4Unorm, kTexFormatRGBA4444},
        {kTexFormatRGBA4444, MTLPixelFormatABGR4Unorm, MTLPixelFormatABGR4Unorm, kTexFormatRGBA4444},
        {kTexFormatRGB24, MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatARGB32, MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatBGR24, MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatRGBA32, MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatARGBFloat, MTLPixelFormatRGBA32Float, MTLPixelFormatRGBA32Float, kTexFormatRGBAFloat},
        {kTexFormatRGBAFloat, MTLPixelFormatRGBA32Float, MTLPixelFormatRGBA32Float, kTexFormatRGBAFloat},
        {kTexFormatRGB565, MTLPixelFormatB5G6R5Unorm, MTLPixelFormatB5G6R5Unorm, kTexFormatRGB565},
        {kTexFormatAlpha16, MTLPixelFormatR16Unorm, MTLPixelFormatR16Unorm, kTexFormatAlpha16},
        {kTexFormatBGRA32, MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB, kTexFormatBGRA32},
        {kTexFormatRHalf, MTLPixelFormatR16Float, MTLPixelFormatR16Float, kTexFormatRHalf},
        {kTexFormatRGHalf, MTLPixelFormatRG16Float, MTLPixelFormatRG16Float, kTexFormatRGHalf},
        {kTexFormatRGBAHalf, MTLPixelFormatRGBA16Float, MTLPixelFormatRGBA16Float, kTexFormatRGBAHalf},
        {kTexFormatRFloat, MTLPixelFormatR32Float, MTLPixelFormatR32Float, kTexFormatRFloat},
        {kTexFormatRGFloat, MTLPixelFormatRG32Float, MTLPixelFormatRG32Float, kTexFormatRGFloat},
        {kTexFormatYUY2, MTLPixelFormatGBGR422, MTLPixelFormatGBGR422, kTexFormatYUY2},
        {kTexFormatRGB9e5Float, MTLPixelFormatRGB9E5Float, MTLPixelFormatRGB9E5Float, kTexFormatRGB9e5Float},
        {kTexFormatPVRTC_RGB2, MTLPixelFormatPVRTC_RGB_2BPP, MTLPixelFormatPVRTC_RGB_2BPP_sRGB, kTexFormatPVRTC_RGB2},
        {kTexFormatPVRTC_RGBA4, MTLPixelFormatPVRTC_RGBA_4BPP, MTLPixelFormatPVRTC_RGBA_4BPP_sRGB,
         kTexFormatPVRTC_RGBA4},
        {kTexFormatEAC_RG_SIGNED, MTLPixelFormatEAC_RG11Snorm, MTLPixelFormatEAC_RG11Snorm, kTexFormatEAC_RG_SIGNED},
        {kTexFormatETC2_RGBA8, MTLPixelFormatEAC_RGBA8, MTLPixelFormatEAC_RGBA8_sRGB, kTexFormatETC2_RGBA8},
        {kTexFormatASTC_RGB_6x6, MTLPixelFormatASTC_6x6_LDR, MTLPixelFormatASTC_6x6_sRGB, kTexFormatASTC_RGB_6x6},
        {kTexFormatASTC_RGBA_12x12, MTLPixelFormatASTC_12x12_LDR, MTLPixelFormatASTC_12x12_sRGB,
         kTexFormatASTC_RGBA_12x12},
        {kTexFormatRG16, MTLPixelFormatRG8Unorm, MTLPixelFormatRG8Unorm_sRGB, kTexFormatRG16},
        {kTexFormatR8, MTLPixelFormatR8Unorm, MTLPixelFormatR8Unorm_sRGB, kTexFormatR8},
        {kTexFormatDXT1, MTLPixelFormatInvalid, MTLPixelFormatInvalid, kTexFormatDXT1},
        {kTexFormatRGBFloat, MTLPixelFormatInvalid, MTLPixelFormatInvalid, kTexFormatRGBFloat},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.linear, TextureFormatToMetal(c.format, false).pixelFormat) << c.format;
        EXPECT_EQ(c.sRGB, TextureFormatToMetal(c.format, true).pixelFormat) << c.format;
        // The upload format is compared for the linear lookup only.
        EXPECT_EQ(c.upload, TextureFormatToMetal(c.format, false).uploadFormat) << c.format;
    }
}

// Blocks of 255, each with its own free list; taking prefers the block
// used last, then the first block of the chain with room.
TEST_F(MetalTexturesTest, RecordsComeFromBlocksOf255WithTheirOwnFreeLists)
{
    // A pool of its own and not the device's, so the block counts start from nothing.
    MetalTextureRecordPool pool;
    std::vector<MetalTextureRecord*> records;
    // Fills the first block to its last record, so the next Allocate has to open another.
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(1, pool.GetBlockCount());
    // A new record has no texture and a zeroed sampler key.
    EXPECT_EQ(nullptr, records[0]->texture.get());
    EXPECT_EQ(0, records[0]->samplerKey.filter);
    // The 256th record, index 255 in the vector, is the first one of block 1.
    records.push_back(pool.Allocate());
    EXPECT_EQ(2, pool.GetBlockCount());
    EXPECT_EQ(1, pool.GetBlockIndexOf(records.back()));

    // A record freed in the first block makes it the one used last: taken
    // from it again.
    pool.Free(records[5]);
    EXPECT_EQ(records[5], pool.Allocate());
    // That block full, the chain's first block with room.
    EXPECT_EQ(1, pool.GetBlockIndexOf(pool.Allocate()));
    // A block's free list: last in, first out.
    pool.Free(records[10]);
    // Freed after record 10, so this one is at the head of the list and comes back first.
    pool.Free(records[20]);
    EXPECT_EQ(records[20], pool.Allocate());
    EXPECT_EQ(records[10], pool.Allocate());
    // Each block has its own list: the second block's freed record waits
    // while the first, used last, has room.
    pool.Free(records[255]);
    // Record 255 lies in block 1 and record 30 in block 0. Freeing 30 last makes block 0 the one
    // used last, so 30 is taken first. Block 0 is then full, the search moves on to block 1, and
    // 255 is at the head of its list.
    pool.Free(records[30]);
    EXPECT_EQ(records[30], pool.Allocate());
    EXPECT_EQ(records[255], pool.Allocate());
    // A null record lies in no block, which is told by -1.
    EXPECT_EQ(-1, pool.GetBlockIndexOf(nullptr));
}

// Uploads, sets sampler settings, uploads again under the same id and deletes it, watching the
// record, its texture and its key at each step.
TEST_F(MetalTexturesTest, RecordsKeepTheirSamplerKeyAcrossUploadsUntilTheIdGoes)
{
    // 4 x 4 texels of four bytes each.
    const std::vector<uint8_t> pixels(16 * 4, 0x80);
    const TextureID id = Upload2D(kTexFormatRGBA32, 4, 4, pixels);
    metal::MTLTexture* first = GetMetalTexture(id);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, m_Gfx->GetNativeTexturePointer(id));
    GfxSamplerSettings settings;
    settings.filterMode = kTexFilterTrilinear;
    settings.wrapU = kTexWrapClamp;
    settings.wrapV = kTexWrapMirror;
    settings.wrapW = kTexWrapMirrorOnce;
    // Too large for the key's single byte. It is held at 255; cutting off the high bits would have
    // given 44.
    settings.anisoLevel = 300;
    settings.hasMipMaps = 1;
    m_Gfx->SetTextureParams(id, settings);
    const MetalTextureRecord* record = FindMetalTextureRecord(id);
    ASSERT_NE(nullptr, record);
    // The key byte by byte: four zeros, filter 2, wraps 1, 2 and 3, the limited anisotropy, the
    // mipmap flag and two zeros. The comparison covers the bytes no setting fills, so those have
    // to be zero as well.
    const uint8_t expected[12] = {0, 0, 0, 0, 2, 1, 2, 3, 255, kMetalSamplerHasMipmaps, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, &record->samplerKey, 12));

    // The same id and size once more. The record has to stay in place because it carries the
    // sampler key, while the texture in it is exchanged.
    m_Gfx->UploadTexture2D(id, kTexDim2D, pixels.data(), int(pixels.size()), 4, 4,
                           int(GraphicsFormatForTexture(kTexFormatRGBA32, 0)), 1, 0, 0);
    EXPECT_EQ(record, FindMetalTextureRecord(id)) << "the same record";
    EXPECT_NE(first, GetMetalTexture(id)) << "a new texture";
    EXPECT_EQ(0, std::memcmp(expected, &record->samplerKey, 12)) << "the key is kept";

    m_Gfx->DeleteTexture(id);
    EXPECT_EQ(nullptr, GetMetalTexture(id));
    {
        // Find is called under the map's read lock. The braces release it before the device calls
        // below.
        TextureIdMap::ReadScope lock;
        EXPECT_EQ(nullptr, TextureIdMap::Find(id));
    }
    // Ids without a record take no settings.
    m_Gfx->SetTextureParams(id, settings);
    EXPECT_EQ(nullptr, FindMetalTextureRecord(id));

    // Native textures are registered and unregistered by the same records.
    metal::StrongRef<metal::MTLTexture> native = Texture(metal::MTLPixelFormatRGBA8Unorm, 4);
    const TextureID other = NewId();
    // The device takes a native texture as an integer, so the pointer is cast. The reference above
    // keeps the texture alive through the checks.
    m_Gfx->RegisterNativeTexture(other, reinterpret_cast<intptr_t>(native.get()), kTexDim2D);
    EXPECT_EQ(native.get(), GetMetalTexture(other));
    EXPECT_TRUE(m_Gfx->UnregisterNativeTexture(other));
    // The first call removed the record, so the second finds nothing and says so.
    EXPECT_FALSE(m_Gfx->UnregisterNativeTexture(other));
}

// The first two ids get a working texture before the bad upload, so a missing record afterwards
// shows that it was removed and not merely never made.
TEST_F(MetalTexturesTest, AnUploadMetalCannotMakeRemovesTheId)
{
    const std::vector<uint8_t> pixels(16 * 4, 0x80);
    const TextureID id = Upload2D(kTexFormatRGBA32, 4, 4, pixels);
    ASSERT_NE(nullptr, GetMetalTexture(id));
    // Wider than the layer makes textures.
    m_Gfx->UploadTexture2D(id, kTexDim2D, nullptr, 0, 20000, 4, int(GraphicsFormatForTexture(kTexFormatRGBA32, 0)), 1,
                           0, 0);
    EXPECT_EQ(nullptr, FindMetalTextureRecord(id));
    // A format without a Metal pixel format: removed, said once.
    const TextureID float3 = Upload2D(kTexFormatRGBA32, 4, 4, pixels);
    // Uploaded twice in a row, because the log check below expects a single message from both.
    m_Gfx->UploadTexture2D(float3, kTexDim2D, nullptr, 0, 4, 4, int(GraphicsFormatForTexture(kTexFormatRGBFloat, 0)), 1,
                           0, 0);
    m_Gfx->UploadTexture2D(float3, kTexDim2D, nullptr, 0, 4, 4, int(GraphicsFormatForTexture(kTexFormatRGBFloat, 0)), 1,
                           0, 0);
    EXPECT_EQ(nullptr, FindMetalTextureRecord(float3));
    EXPECT_EQ(1u, m_Log->Count("without a Metal pixel format")) << m_Log->Text();
    // Data shorter than the texture needs: the texture, but no data.
    const std::vector<uint8_t> shortData(10, 0xFF);
    // Ten bytes where 4 x 4 texels need 64.
    const TextureID truncated = Upload2D(kTexFormatRGBA32, 4, 4, shortData);
    ASSERT_NE(nullptr, GetMetalTexture(truncated));
    // All 64 bytes read as zero, so not even the ten bytes of 0xFF that were there have been
    // written.
    EXPECT_EQ(std::vector<uint8_t>(64, 0), Read(GetMetalTexture(truncated), 4));
    EXPECT_EQ(1u, m_Log->Count("smaller than its size and format need")) << m_Log->Text();
}

// One upload per dimension, read back slice by slice.
TEST_F(MetalTexturesTest, UploadsMakeEachDimensionWithItsSlicesAndColourSpace)
{
    // The same layout in both colour spaces: linear here, sRGB below.
    const GraphicsFormat rgba = GraphicsFormatForTexture(kTexFormatRGBA32, 0);
    const GraphicsFormat srgba = GraphicsFormatForTexture(kTexFormatRGBA32, 1);

    // 2D: nothing for a zero width or height; sRGB by the colour space.
    TextureID id = NewId();
    // The id is new, so the missing record shows that neither call made one.
    m_Gfx->UploadTexture2D(id, kTexDim2D, nullptr, 0, 0, 4, int(rgba), 1, 0, 0);
    m_Gfx->UploadTexture2D(id, kTexDim2D, nullptr, 0, 4, 0, int(rgba), 1, 0, 0);
    EXPECT_EQ(nullptr, FindMetalTextureRecord(id));
    // No data is passed, since only the pixel format is of interest here.
    EXPECT_EQ(metal::MTLPixelFormatRGBA8Unorm_sRGB,
              GetMetalTexture(Upload2D(kTexFormatRGBA32, 2, 2, {}, 1, 1))->pixelFormat());
    EXPECT_EQ(metal::MTLPixelFormatRGBA8Unorm, GetMetalTexture(Upload2D(kTexFormatRGBA32, 2, 2, {}))->pixelFormat());

    // Cube: six faces, a face stride apart (padding between them).
    constexpr int kSide = 4;
    // 4 x 4 texels of 4 bytes are 64 bytes a face. With 12 bytes of padding the stride is 76, and
    // the six faces take 456 bytes.
    constexpr size_t kFace = kSide * kSide * 4;
    constexpr size_t kStride = kFace + 12;
    const std::vector<uint8_t> faces = RandomBytes(6 * kStride, 1);
    id = NewId();
    m_Gfx->UploadTextureCube(id, faces.data(), int(faces.size()), int(kStride), kSide, int(rgba), 1, 0);
    metal::MTLTexture* cube = GetMetalTexture(id);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(metal::MTLTextureTypeCube, cube->textureType());
    // The padding is random too. An upload that took the faces as tightly packed would start face
    // 1 at byte 64 instead of 76 and fail from there on.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(std::vector<uint8_t>(faces.begin() + face * kStride, faces.begin() + face * kStride + kFace),
                  Read(cube, 4, 0, metal::NSUInteger(face)))
            << "face " << face;

    // 3D: linear whatever the colour space, every plane.
    const std::vector<uint8_t> volume = RandomBytes(kFace * 3, 2);
    id = NewId();
    // Passes the sRGB format on purpose; the check below expects the linear pixel format all the
    // same.
    m_Gfx->UploadTexture3D(id, volume.data(), int(volume.size()), kSide, kSide, 3, int(srgba), 1, 0);
    metal::MTLTexture* texture3D = GetMetalTexture(id);
    ASSERT_NE(nullptr, texture3D);
    EXPECT_EQ(metal::MTLTextureType3D, texture3D->textureType());
    EXPECT_EQ(metal::MTLPixelFormatRGBA8Unorm, texture3D->pixelFormat());
    // Read returns the three planes together, 192 bytes, so one comparison covers them all.
    EXPECT_EQ(volume, Read(texture3D, 4));

    // 2D array: its slices; with no slices a texture, but no data.
    const std::vector<uint8_t> slices = RandomBytes(kFace * 3, 3);
    id = NewId();
    // The size given is that of one slice, 64 bytes, and not of the whole array, 192 bytes.
    m_Gfx->UploadTexture2DArray(id, slices.data(), kFace, kSide, kSide, 3, int(rgba), 1, 0);
    metal::MTLTexture* array = GetMetalTexture(id);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(metal::MTLTextureType2DArray, array->textureType());
    for (int slice = 0; slice < 3; ++slice)
        EXPECT_EQ(std::vector<uint8_t>(slices.begin() + slice * kFace, slices.begin() + (slice + 1) * kFace),
                  Read(array, 4, 0, metal::NSUInteger(slice)));
    id = NewId();
    // The data pointer is valid here, so the zeros read back come from the slice count of 0 and
    // not from missing data.
    m_Gfx->UploadTexture2DArray(id, slices.data(), kFace, kSide, kSide, 0, int(rgba), 1, 0);
    ASSERT_NE(nullptr, GetMetalTexture(id));
    EXPECT_EQ(std::vector<uint8_t>(kFace, 0), Read(GetMetalTexture(id), 4));
}

// Texels of an engine format that GL keeps as they are: finite halves and
// floats, shared-exponent texels with their largest mantissa's top bit set.
std::vector<uint8_t> EngineTexels(TextureFormat format, size_t count, uint32_t seed)
{
    // A generator apart from the one in RandomBytes, used for the formats that need chosen values.
    std::mt19937 random(seed);
    const size_t texel = size_t(GetBytesFromTextureFormat(format));
    // Formats without a branch below keep these random bytes, as any bit pattern will do for them.
    std::vector<uint8_t> bytes = RandomBytes(count * texel, seed);
    auto fill = [&](auto make)
    {
        // The operand of sizeof is not evaluated, so asking for the size draws no random number.
        // The condition keeps a last partial value from being written past the end.
        for (size_t i = 0; i + sizeof(make()) <= bytes.size(); i += sizeof(make()))
        {
            // Called once per value and copied bytewise, as the buffer is one of plain bytes.
            const auto value = make();
            std::memcpy(bytes.data() + i, &value, sizeof(value));
        }
    };
    // Halves run from -31.25 to 31.25 in steps of 1/32, which a half holds exactly; floats run
    // from -39.0625 to 39.0625 in steps of 1/256. For shared exponents the first mantissa is 256
    // to 511, so its top bit is set, two more of nine bits follow, and the exponent is 1 to 30.
    // Mantissa 256, zeros and exponent 1 give 0x08000100.
    if (format == kTexFormatRHalf || format == kTexFormatRGHalf || format == kTexFormatRGBAHalf)
        fill([&] { return FloatToHalf(float(int(random() % 2001) - 1000) / 32.0f); });
    else if (format == kTexFormatRFloat || format == kTexFormatRGFloat || format == kTexFormatRGBAFloat)
        fill([&] { return float(int(random() % 20001) - 10000) / 256.0f; });
    else if (format == kTexFormatRGB9e5Float)
        fill([&] { return uint32_t((256 + random() % 256) | (random() & 0x3FFFFu) << 9 | (1 + random() % 30) << 27); });
    return bytes;
}

// Each format the table writes as it comes, uploaded through the device
// and read back through the layer in Metal's bytes: the same bytes.
TEST_F(MetalTexturesTest, EveryFormatWrittenAsItComesReadsBackItsBytes)
{
    struct Case
    {
        TextureFormat format;
        // 0 or 1, handed to the graphics format lookup as it is.
        int sRGB;
    };
    // The sRGB entries expect the same bytes as the linear ones: the colour space changes how
    // texels are sampled, not how they are stored.
    const Case cases[] = {
        {kTexFormatAlpha8, 0},  {kTexFormatRGBA32, 0},    {kTexFormatRGBA32, 1},   {kTexFormatRGB565, 0},
        {kTexFormatAlpha16, 0}, {kTexFormatRGBA4444, 0},  {kTexFormatBGRA32, 0},   {kTexFormatBGRA32, 1},
        {kTexFormatRHalf, 0},   {kTexFormatRGHalf, 0},    {kTexFormatRGBAHalf, 0}, {kTexFormatRFloat, 0},
        {kTexFormatRGFloat, 0}, {kTexFormatRGBAFloat, 0}, {kTexFormatYUY2, 0},     {kTexFormatRGB9e5Float, 0},
        {kTexFormatRG16, 0},    {kTexFormatRG16, 1},      {kTexFormatR8, 0},       {kTexFormatR8, 1},
    };
    for (const Case& c : cases)
    {
        // The seed is different for each case: format number 4 gives 8 for linear and 9 for sRGB.
        const std::vector<uint8_t> texels = EngineTexels(c.format, 8 * 4, uint32_t(c.format * 2 + c.sRGB));
        metal::MTLTexture* texture = GetMetalTexture(Upload2D(c.format, 8, 4, texels, 1, c.sRGB));
        ASSERT_NE(nullptr, texture) << c.format;
        EXPECT_EQ(TextureFormatToMetal(c.format, c.sRGB == 1).pixelFormat, texture->pixelFormat()) << c.format;
        // The texel size of the engine format also fits the Metal texture, because these formats
        // are written without conversion.
        EXPECT_EQ(texels, Read(texture, size_t(GetBytesFromTextureFormat(c.format)))) << c.format << " " << c.sRGB;
    }
}

// Formats Metal has none of are written in the format it has: 3, 5 and 8
// as 4, 2 as 13, ARGB floats as RGBA floats.
TEST_F(MetalTexturesTest, FormatsAreConvertedIntoTheFormatTheyAreWrittenIn)
{
    struct Case
    {
        const char* name;
        TextureFormat format;
        // One texel as the engine lays it out, and below it the same texel as Metal stores it.
        std::vector<uint8_t> texel;
        std::vector<uint8_t> expected;
    };
    // Turns float values into the bytes they have in memory, so they fit the same byte vectors as
    // the other cases.
    auto floats = [](std::initializer_list<float> values)
    {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    // Formats with three channels gain an alpha of 255. For ARGB4444 the bytes 0x23, 0xA1 are the
    // little-endian value 0xA123; moving alpha to the low end gives 0x123A, stored as 0x3A, 0x12.
    const Case cases[] = {
        {"RGB24", kTexFormatRGB24, {10, 20, 30}, {10, 20, 30, 255}},
        {"ARGB32", kTexFormatARGB32, {40, 10, 20, 30}, {10, 20, 30, 40}},
        {"BGR24", kTexFormatBGR24, {30, 20, 10}, {10, 20, 30, 255}},
        // Alpha 0xA, red 0x1, green 0x2, blue 0x3 into red 12-15 ... alpha 0-3.
        {"ARGB4444", kTexFormatARGB4444, {0x23, 0xA1}, {0x3A, 0x12}},
        {"ARGB floats", kTexFormatARGBFloat, floats({0.25f, 1.0f, 0.5f, 2.0f}), floats({1.0f, 0.5f, 2.0f, 0.25f})},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> data;
        // The same texel four times fills the 2 x 2 texture.
        for (int i = 0; i < 4; ++i)
            data.insert(data.end(), c.texel.begin(), c.texel.end());
        metal::MTLTexture* texture = GetMetalTexture(Upload2D(c.format, 2, 2, data));
        ASSERT_NE(nullptr, texture) << c.name;
        // The texel size is that of the expected bytes, since the stored format may be wider than
        // the one uploaded.
        const std::vector<uint8_t> read = Read(texture, c.expected.size());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.expected, std::vector<uint8_t>(read.begin() + i * c.expected.size(),
                                                       read.begin() + (i + 1) * c.expected.size()))
                << c.name << " texel " << i;
    }
    // A region too, at its place.
    const TextureID id = Upload2D(kTexFormatRGBA32, 4, 4, std::vector<uint8_t>(64, 0));
    // Two RGB24 texels for a texture that holds RGBA32, so the region has to be converted as well.
    const std::vector<uint8_t> region = {1, 2, 3, 4, 5, 6};
    // Level 0, position (1, 2), two texels wide and one high.
    m_Gfx->UploadTextureSubData2D(id, region.data(), int(region.size()), 0, 1, 2, 2, 1,
                                  int(GraphicsFormatForTexture(kTexFormatRGB24, 0)));
    const std::vector<uint8_t> read = Read(GetMetalTexture(id), 4);
    // Row 2, column 1 of a texture four texels wide starts at byte (2 * 4 + 1) * 4 = 36; the two
    // texels end at byte 44.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}),
              std::vector<uint8_t>(read.begin() + (2 * 4 + 1) * 4, read.begin() + (2 * 4 + 3) * 4));
}

// What the GPU cannot sample is decompressed after its family's warning:
// by the engine's decoder, or transparent black where it has none.
TEST_F(MetalTexturesTest, FormatsTheDeviceCannotSampleAreDecompressedAfterTheirWarning)
{
    // On a device that samples ETC nothing would be decompressed, so the test stops here instead
    // of checking the wrong path.
    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[kTexFormatETC_RGB4]);
    // 8 x 8 texels are four blocks of 4 x 4, with 8 bytes each.
    const std::vector<uint8_t> blocks = RandomBytes(4 * 8, 4);
    metal::MTLTexture* etc = GetMetalTexture(Upload2D(kTexFormatETC_RGB4, 8, 8, blocks));
    ASSERT_NE(nullptr, etc);
    EXPECT_EQ(metal::MTLPixelFormatRGBA8Unorm, etc->pixelFormat());
    std::vector<uint8_t> decoded(8 * 8 * 4);
    // The same blocks go through the engine's decoder directly, and its output is what the texture
    // should hold.
    ASSERT_EQ(1, DecompressTextureImage(kTexFormatETC_RGB4, kTexFormatRGBA32, 8, 8, blocks.data(), blocks.size(), 8, 8,
                                        decoded.data()));
    EXPECT_EQ(decoded, Read(etc, 4));
    // The whole line is counted, with its line break, so a change to the wording of the warning
    // fails here.
    EXPECT_EQ(1u, m_Log->Count("WARNING: ETC texture format is not supported, decompressing texture\n"))
        << m_Log->Text();

    metal::MTLTexture* dxt = GetMetalTexture(Upload2D(kTexFormatDXT1, 8, 8, RandomBytes(4 * 8, 5)));
    ASSERT_NE(nullptr, dxt);
    // The blocks are random, so zeros throughout mean that nothing was decoded from them.
    EXPECT_EQ(std::vector<uint8_t>(8 * 8 * 4, 0), Read(dxt, 4));
    EXPECT_EQ(1u, m_Log->Count("WARNING: DXT texture format is not supported, decompressing texture\n"));

    // BC6H decodes into half floats: the texture and what is written are
    // half floats as well.
    ASSERT_TRUE(GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf]);
    // BC6H blocks take 16 bytes, twice those of the formats above.
    metal::MTLTexture* bc6h = GetMetalTexture(Upload2D(kTexFormatBC6H, 8, 8, RandomBytes(4 * 16, 6)));
    ASSERT_NE(nullptr, bc6h);
    EXPECT_EQ(metal::MTLPixelFormatRGBA16Float, bc6h->pixelFormat());
    // Four half floats make 8 bytes a texel, so 8 x 8 texels are 512 bytes, all zero as for DXT.
    EXPECT_EQ(std::vector<uint8_t>(8 * 8 * 8, 0), Read(bc6h, 8));
}

// Levels below the format's smallest mip are dropped from the chain's end.
TEST_F(MetalTexturesTest, MipChainsLoseTheLevelsBelowTheFormatsSmallestMip)
{
    struct Case
    {
        const char* name;
        TextureFormat format;
        bool cube;
        // The side of the square and the number of levels handed to the upload.
        int side, mips;
        // The number of levels the Metal texture should end up with.
        metal::NSUInteger levels;
    };
    // The cut is a number of levels taken off the end. PVRTC 2bpp with 10 levels from 512 loses
    // four and keeps 512 down to 16. The last case would lose four of three, so one level is kept,
    // although 32 and 16 were not too small. PVRTC 4bpp loses three, its cube four, ETC2 two, and
    // ASTC and RGBA32 none.
    const Case cases[] = {
        {"PVRTC 2bpp, 512, 10 levels", kTexFormatPVRTC_RGB2, false, 512, 10, 6},
        {"PVRTC 4bpp, 64, full chain", kTexFormatPVRTC_RGBA4, false, 64, 7, 4},
        {"PVRTC 4bpp cube, 64, full chain", kTexFormatPVRTC_RGBA4, true, 64, 7, 3},
        {"ETC2, 16, full chain", kTexFormatETC2_RGB, false, 16, 5, 3},
        {"ASTC, 16, full chain", kTexFormatASTC_RGBA_4x4, false, 16, 5, 5},
        {"uncompressed, 16, full chain", kTexFormatRGBA32, false, 16, 5, 5},
        {"PVRTC 2bpp, one level", kTexFormatPVRTC_RGB2, false, 64, 1, 1},
        {"PVRTC 2bpp, fewer levels than it drops", kTexFormatPVRTC_RGB2, false, 64, 3, 1},
    };
    for (const Case& c : cases)
    {
        const TextureID id = NewId();
        const GraphicsFormat format = GraphicsFormatForTexture(c.format, 0);
        // The data covers the full chain, with the levels that will be dropped, as a caller would
        // send it.
        const uint64_t face = CalculateMipMapsSize(c.side, c.side, c.format, c.mips);
        const std::vector<uint8_t> data = RandomBytes(size_t(face) * (c.cube ? 6 : 1), 7);
        // A cube also needs the distance between its faces, which here is the size of one full
        // chain.
        if (c.cube)
            m_Gfx->UploadTextureCube(id, data.data(), int(data.size()), int(face), c.side, int(format), c.mips, 0);
        else
            m_Gfx->UploadTexture2D(id, kTexDim2D, data.data(), int(data.size()), c.side, c.side, int(format), c.mips, 0,
                                   0);
        metal::MTLTexture* texture = GetMetalTexture(id);
        ASSERT_NE(nullptr, texture) << c.name;
        EXPECT_EQ(c.levels, texture->mipmapLevelCount()) << c.name;
    }
}

// Every level of a mipped 2D texture, every face of a cube, every slice
// of an array and every plane of a 3D texture, through the device's uploads.
TEST_F(MetalTexturesTest, PixelsOfEveryLevelFaceSliceAndPlaneReadBack)
{
    // One linear format serves all the textures of this test, so the byte offsets can be worked
    // out with 4 bytes a texel.
    const GraphicsFormat rgba = GraphicsFormatForTexture(kTexFormatRGBA32, 0);
    // 8 x 8 with 4 levels: each level's texels follow the one before.
    const uint64_t chain = CalculateMipMapsSize(8, 8, kTexFormatRGBA32, 4);
    const std::vector<uint8_t> mipped = RandomBytes(size_t(chain), 8);
    TextureID id = NewId();
    m_Gfx->UploadTexture2D(id, kTexDim2D, mipped.data(), int(mipped.size()), 8, 8, int(rgba), 4, 0, 0);
    metal::MTLTexture* texture = GetMetalTexture(id);
    ASSERT_NE(nullptr, texture);
    // The offset of the current level in the chain; it moves on by that level's size after each
    // comparison.
    size_t at = 0;
    for (int level = 0; level < 4; ++level)
    {
        // The side is halved from level to level: 8, 4, 2, 1.
        const size_t bytes = size_t(CalculateImageSize(8 >> level, 8 >> level, kTexFormatRGBA32));
        EXPECT_EQ(std::vector<uint8_t>(mipped.begin() + at, mipped.begin() + at + bytes),
                  Read(texture, 4, metal::NSUInteger(level)))
            << "level " << level;
        at += bytes;
    }

    // A 3D texture's levels, each with its planes.
    const uint64_t volumeLevel0 = CalculateImageSize(4, 4, kTexFormatRGBA32) * 4;
    const uint64_t volumeLevel1 = CalculateImageSize(2, 2, kTexFormatRGBA32) * 2;
    const std::vector<uint8_t> volume = RandomBytes(size_t(volumeLevel0 + volumeLevel1), 9);
    id = NewId();
    m_Gfx->UploadTexture3D(id, volume.data(), int(volume.size()), 4, 4, 4, int(rgba), 2, 0);
    texture = GetMetalTexture(id);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(std::vector<uint8_t>(volume.begin(), volume.begin() + volumeLevel0), Read(texture, 4, 0));
    // Level 1 begins only after all the planes of level 0, at byte 256, and reaches to the end of
    // the data.
    EXPECT_EQ(std::vector<uint8_t>(volume.begin() + volumeLevel0, volume.end()), Read(texture, 4, 1));

    // A mipped cube: each face's chain.
    const uint64_t faceChain = CalculateMipMapsSize(4, 4, kTexFormatRGBA32, 3);
    const std::vector<uint8_t> faces = RandomBytes(size_t(faceChain) * 6, 10);
    id = NewId();
    m_Gfx->UploadTextureCube(id, faces.data(), int(faces.size()), int(faceChain), 4, int(rgba), 3, 0);
    texture = GetMetalTexture(id);
    ASSERT_NE(nullptr, texture);
    for (int face = 0; face < 6; ++face)
    {
        // Skips the faces before this one and the 64 bytes of its level 0. Level 1 of face 1
        // starts at byte 84 + 64 = 148 and is 16 bytes long.
        const size_t start = size_t(face * faceChain) + 64;
        EXPECT_EQ(std::vector<uint8_t>(faces.begin() + start, faces.begin() + start + 16),
                  Read(texture, 4, 1, metal::NSUInteger(face)))
            << "level 1 of face " << face;
    }
}

// Compressed blocks through the device, sampled, against the engine's
// decoders (PVRTC by the layer with that decoder, ETC2 and ASTC by GL).
TEST_F(MetalTexturesTest, CompressedUploadsSampleAsTheEnginesDecodersDecodeThem)
{
    // Only the format changes between cases; size, seed and tolerance are shared.
    struct Case
    {
        const char* name;
        TextureFormat format;
    };
    const Case cases[] = {
        {"PVRTC 4bpp", kTexFormatPVRTC_RGBA4},
        {"PVRTC 2bpp", kTexFormatPVRTC_RGB2},
        {"ETC2 RGB", kTexFormatETC2_RGB},
        {"ETC2 RGBA8", kTexFormatETC2_RGBA8},
    };
    for (const Case& c : cases)
    {
        // Random blocks reach many of a format's block modes without hand-made data.
        const std::vector<uint8_t> blocks = RandomBytes(size_t(CalculateImageSize(16, 16, c.format)), 11);
        metal::MTLTexture* texture = GetMetalTexture(Upload2D(c.format, 16, 16, blocks));
        ASSERT_NE(nullptr, texture) << c.name;
        std::vector<uint8_t> decoded(16 * 16 * 4);
        // Has to succeed, or the comparison below would be made with a buffer of zeros.
        ASSERT_EQ(1, DecompressTextureImage(c.format, kTexFormatRGBA32, 16, 16, blocks.data(), blocks.size(), 16, 16,
                                            decoded.data()))
            << c.name;
        std::vector<float> sampled(16 * 16 * 4);
        // Gives four floats a texel, so the compressed texture is compared by its colours and not
        // by its blocks.
        ASSERT_TRUE(texture->ReadTexels(sampled.data(), 0, 0, metal::MTLRegionMake2D(0, 0, 16, 16))) << c.name;
        int worst = 0;
        // Each sampled channel is scaled to 0 to 255 and rounded before it is compared; the
        // largest difference is kept.
        for (size_t i = 0; i < decoded.size(); ++i)
            worst = std::max(worst, std::abs(int(std::lround(sampled[i] * 255.0f)) - int(decoded[i])));
        // One step in 255 is allowed for rounding differences between the two decoders.
        EXPECT_LE(worst, 1) << c.name;
    }
}

// One state per distinct key, the mipmap flag alone making a second;
// filters, address modes, anisotropy and labels from the key.
TEST_F(MetalTexturesTest, SamplerStatesAreMadeOncePerKeyFromItsFilterWrapAndAnisotropy)
{
    // The device's own manager, whose cache may already hold states.
    MetalTextureManager& manager = m_Gfx->GetTextureManager();
    // Starts from a zeroed key, so bytes that no field sets are equal in all the keys made here.
    auto key = [](uint8_t filter, uint8_t u, uint8_t v, uint8_t w, uint8_t anisotropy, uint8_t flags)
    {
        MetalSamplerKey k = MakeZeroedKey<MetalSamplerKey>();
        k.filter = filter;
        k.wrapU = u;
        k.wrapV = v;
        k.wrapW = w;
        k.anisotropy = anisotropy;
        k.flags = flags;
        return k;
    };
    // Later sizes are compared with this one, not with fixed numbers.
    const size_t before = manager.GetSamplerCacheSize();
    // The three wraps differ, so a mix-up of the S, T and R address modes would show below.
    metal::MTLSamplerState* trilinear = manager.GetSamplerState(*m_Device, key(2, 0, 1, 2, 0, 0));
    ASSERT_NE(nullptr, trilinear);
    EXPECT_EQ(trilinear, manager.GetSamplerState(*m_Device, key(2, 0, 1, 2, 0, 0)));
    EXPECT_EQ(before + 1, manager.GetSamplerCacheSize());
    // Differs from the first key in the flag alone, which is enough for a second state and a
    // second cache entry.
    metal::MTLSamplerState* mipped = manager.GetSamplerState(*m_Device, key(2, 0, 1, 2, 0, kMetalSamplerHasMipmaps));
    EXPECT_NE(trilinear, mipped);
    EXPECT_EQ(before + 2, manager.GetSamplerCacheSize());

    EXPECT_EQ(metal::MTLSamplerMinMagFilterLinear, trilinear->MinFilter());
    EXPECT_EQ(metal::MTLSamplerMinMagFilterLinear, trilinear->MagFilter());
    EXPECT_EQ(metal::MTLSamplerMipFilterLinear, trilinear->MipFilter());
    EXPECT_EQ(metal::MTLSamplerAddressModeRepeat, trilinear->SAddressMode());
    EXPECT_EQ(metal::MTLSamplerAddressModeClampToEdge, trilinear->TAddressMode());
    EXPECT_EQ(metal::MTLSamplerAddressModeMirrorRepeat, trilinear->RAddressMode());
    // The label spells out the filter and the three wraps in the order U, V, W.
    EXPECT_STREQ("Sampler_flt2_wrap012", trilinear->label()->UTF8String());
    EXPECT_EQ(1u, trilinear->MaxAnisotropy()) << "anisotropy 0 leaves the default";

    struct Case
    {
        MetalSamplerKey key;
        metal::MTLSamplerMinMagFilter filter;
        metal::MTLSamplerMipFilter mip;
        // Each case uses one wrap for all three axes, so checking the S address mode is enough.
        metal::MTLSamplerAddressMode wrap;
        metal::NSUInteger anisotropy;
        const char* label;
    };
    // Filter 1 is linear within a level but takes the nearest level, unlike filter 2 above. Wrap 3
    // gives the same mirror repeat as wrap 2, though the label keeps the 3. An anisotropy of 4 is
    // used as it is, while 32 is limited to 16, the most Metal takes.
    const Case cases[] = {
        {key(0, 0, 0, 0, 0, 0), metal::MTLSamplerMinMagFilterNearest, metal::MTLSamplerMipFilterNearest,
         metal::MTLSamplerAddressModeRepeat, 1, "Sampler_flt0_wrap000"},
        {key(1, 1, 1, 1, 4, 0), metal::MTLSamplerMinMagFilterLinear, metal::MTLSamplerMipFilterNearest,
         metal::MTLSamplerAddressModeClampToEdge, 4, "Sampler_flt1_wrap111"},
        {key(1, 3, 3, 3, 32, 0), metal::MTLSamplerMinMagFilterLinear, metal::MTLSamplerMipFilterNearest,
         metal::MTLSamplerAddressModeMirrorRepeat, 16, "Sampler_flt1_wrap333"},
    };
    for (const Case& c : cases)
    {
        metal::MTLSamplerState* state = manager.GetSamplerState(*m_Device, c.key);
        ASSERT_NE(nullptr, state) << c.label;
        EXPECT_EQ(c.filter, state->MinFilter()) << c.label;
        EXPECT_EQ(c.mip, state->MipFilter()) << c.label;
        EXPECT_EQ(c.wrap, state->SAddressMode()) << c.label;
        EXPECT_EQ(c.anisotropy, state->MaxAnisotropy()) << c.label;
        EXPECT_STREQ(c.label, state->label()->UTF8String());
    }
}

// Binding: nothing for id 0, the default texture for an id without a
// record, unchanged ids and keys left as they are, a texture replaced under
// a bound id not rebound before the next render encoder, which gets every
// remembered vertex and fragment binding (not the compute ones).
TEST_F(MetalTexturesTest, BindingSkipsWhatIsBoundAndANewEncoderGetsItAll)
{
    // Short names for the stages; each has its own remembered bindings.
    constexpr int kVertex = MetalTextureManager::kStageVertex;
    constexpr int kFragment = MetalTextureManager::kStageFragment;
    MetalTextureManager& manager = m_Gfx->GetTextureManager();
    metal::StrongRef<metal::MTLTexture> target = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    // A target and a clear come first, because the checks below look into an open render encoder.
    Bind({Surface(true, target)}, nullptr);
    m_Gfx->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    metal::MTLRenderCommandEncoder* encoder = m_Gfx->GetCommandState().RenderEncoder();
    ASSERT_NE(nullptr, encoder);

    const TextureID a = Upload2D(kTexFormatRGBA32, 2, 2, std::vector<uint8_t>(16, 7));
    GfxSamplerSettings settings;
    settings.filterMode = kTexFilterBilinear;
    settings.wrapU = settings.wrapV = settings.wrapW = kTexWrapClamp;
    m_Gfx->SetTextureParams(a, settings);
    // Each entry is a texture slot, a sampler slot and an id: a normal binding, an empty one
    // without a sampler, and an id that was not registered.
    const GfxTextureBinding bindings[] = {{3, 1, a}, {4, -1, TextureID()}, {5, 2, TextureID(999999)}};
    m_Gfx->SetTextures(kFragment, 3, bindings);
    EXPECT_EQ(GetMetalTexture(a), encoder->FragmentBindings().TextureAt(3));
    EXPECT_STREQ("Sampler_flt1_wrap111", encoder->FragmentBindings().SamplerStateAt(1)->label()->UTF8String());
    EXPECT_EQ(nullptr, encoder->FragmentBindings().TextureAt(4)) << "id 0 binds nothing";
    // The slot is remembered as 0, so a later encoder has nothing to bind there.
    EXPECT_EQ(0, manager.GetRememberedTexture(kFragment, 4));
    // An id without a record: the 4 x 4 transparent-black texture, point and clamp.
    metal::MTLTexture* fallback = encoder->FragmentBindings().TextureAt(5);
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(4u, fallback->width());
    // 4 x 4 texels of 4 bytes, all zero, read from the texture itself.
    EXPECT_EQ(std::vector<uint8_t>(64, 0), Read(fallback, 4));
    EXPECT_STREQ("Sampler_flt0_wrap111", encoder->FragmentBindings().SamplerStateAt(2)->label()->UTF8String());

    // The same id and key again: not set again (what the encoder holds stays).
    metal::StrongRef<metal::MTLSamplerState> other = m_Device->newSamplerStateWithDescriptor(
        metal::New<metal::MTLSamplerDescriptor>(metal::MTLSamplerDescriptor::StaticClass()));
    // Puts a foreign sampler into the encoder behind the manager's back. If SetTextures set the
    // slot again, this one would be overwritten, so finding it afterwards proves the call was
    // skipped.
    encoder->setFragmentSamplerState(other, 1);
    metal::MTLTexture* before = GetMetalTexture(a);
    metal::StrongRef<metal::MTLTexture> replacement = Texture(metal::MTLPixelFormatRGBA8Unorm, 2);
    // The id stays the same and only its texture changes, so the manager, which compares ids, sees
    // nothing new.
    SetMetalTexture(a, replacement);
    // A count of 1 passes only the first entry, the one for slot 3.
    m_Gfx->SetTextures(kFragment, 1, bindings);
    EXPECT_EQ(before, encoder->FragmentBindings().TextureAt(3)) << "a replaced texture waits for the next encoder";
    EXPECT_EQ(other.get(), encoder->FragmentBindings().SamplerStateAt(1));

    // The vertex stage remembers its own.
    const GfxTextureBinding vertexBinding[] = {{2, 0, a}};
    // Nothing was bound to this vertex slot before, so the id is looked up now and gives the
    // replacement, while the fragment stage still holds the old texture.
    m_Gfx->SetTextures(kVertex, 1, vertexBinding);
    EXPECT_EQ(replacement.get(), encoder->VertexBindings().TextureAt(2));

    // Compute binds always; a new render encoder does not get it.
    metal::MTLComputeCommandEncoder* compute = m_Gfx->GetCommandState().CommandBuffer()->computeCommandEncoder();
    ASSERT_NE(nullptr, compute);
    // The manager binds to the encoder kept in the command state, so it has to be handed over
    // before SetTextures and ended before rendering goes on.
    m_Gfx->GetCommandState().SetComputeEncoder(compute);
    const GfxTextureBinding computeBinding[] = {{6, 3, a}};
    m_Gfx->SetTextures(MetalTextureManager::kStageCompute, 1, computeBinding);
    EXPECT_EQ(replacement.get(), compute->Bindings().TextureAt(6));
    EXPECT_NE(nullptr, compute->Bindings().SamplerStateAt(3));
    m_Gfx->GetCommandState().EndComputeEncoder();

    // The next render encoder: every remembered texture and sampler.
    m_Gfx->EndRenderPassMetal();
    Bind({Surface(true, target)}, nullptr);
    // Opens the encoder without a draw or a clear, so what it holds comes from the remembered
    // bindings alone.
    m_Gfx->EnsureRenderPassMetal();
    metal::MTLRenderCommandEncoder* next = m_Gfx->GetCommandState().RenderEncoder();
    ASSERT_NE(nullptr, next);
    // Has to be another encoder, or the checks below would read the old bindings.
    ASSERT_NE(encoder, next);
    // The remembered id is looked up afresh, so the texture replaced earlier arrives here.
    EXPECT_EQ(replacement.get(), next->FragmentBindings().TextureAt(3));
    EXPECT_EQ(replacement.get(), next->VertexBindings().TextureAt(2));
    EXPECT_EQ(nullptr, next->FragmentBindings().TextureAt(5)) << "an id without a record is not rebound";
    EXPECT_STREQ("Sampler_flt1_wrap111", next->FragmentBindings().SamplerStateAt(1)->label()->UTF8String());
    // Each sampler slot of both stages holds a state, even those no binding has touched.
    for (int index = 0; index < MetalTextureManager::kSamplerSlots; ++index)
    {
        EXPECT_NE(nullptr, next->VertexBindings().SamplerStateAt(metal::NSUInteger(index))) << index;
        EXPECT_NE(nullptr, next->FragmentBindings().SamplerStateAt(metal::NSUInteger(index))) << index;
    }
    // Slot 9 was not used above, so its key is still all zero.
    EXPECT_STREQ("Sampler_flt0_wrap000", next->FragmentBindings().SamplerStateAt(9)->label()->UTF8String())
        << "an all-zero key is the point, repeat sampler";

    // Slots past the remembered ones from shader data: ignored, said once.
    const GfxTextureBinding past[] = {{32, 0, a}, {0, 16, a}, {-1, 0, a}};
    m_Gfx->SetTextures(kFragment, 3, past);
    // The second entry has a valid texture slot, 0, but its sampler slot is not, so the whole
    // binding is dropped and not just the sampler.
    EXPECT_EQ(nullptr, next->FragmentBindings().TextureAt(0));
    EXPECT_EQ(1u, m_Log->Count("past the device's slots")) << m_Log->Text();
}
} // namespace
