/*
 * Checks the CopyTexture functions for whole textures, elements, single mips and regions. An
 * accepted copy has two effects, checked apart: the device call, read from rtDevice through
 * CopyCalls, and the move of CPU pixels, compared through Bytes snapshots. A refusal goes through
 * ExpectRefused, which wants one error naming the right texture and an empty call record, so a
 * test that has already copied something clears rtDevice.calls first. Textures are filled with
 * seeded patterns, so that source and destination differ beforehand and a misplaced byte shows.
 */
#include "Runtime/Graphics/RenderTexture/TextureCopy.h"

#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Graphics/RenderTexture/RenderTextureTestSupport.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The reported errors and warnings with the instance IDs they carry.
class ReportedLog
{
public:
    struct Entry
    {
        std::string message;
        int32_t mode;
        int32_t instanceID;
    };

    // The callback is a static function and finds its object through s_Current, so only one
    // ReportedLog may live at a time; the tests close one in its block before opening the next.
    // The pointer is set before the handler is registered and cleared after it is removed, because
    // Handler follows it without a check.
    ReportedLog()
    {
        s_Current = this;
        EngineCallbacks::Get().log.Register(&Handler);
    }
    ~ReportedLog()
    {
        EngineCallbacks::Get().log.Unregister(&Handler);
        s_Current = nullptr;
    }
    // A copy's destructor would remove the handler and clear s_Current while the original was
    // still collecting.
    ReportedLog(const ReportedLog&) = delete;
    ReportedLog& operator=(const ReportedLog&) = delete;

    std::vector<Entry> entries;

private:
    static void Handler(const LogEntry& entry, LogType, bool)
    {
        s_Current->entries.push_back(Entry{entry.message, entry.mode, entry.instanceID});
    }

    LogCapture m_Quiet;
    static inline ReportedLog* s_Current = nullptr;
};

class TextureCopyTest : public RenderTextureTest
{
protected:
    // The seed goes into the pixel pattern. Giving source and destination different seeds makes
    // their bytes differ before the copy, without which a copy that did nothing would pass. The
    // fill covers the whole buffer, mips included.
    Texture2D* Make2D(int32_t width, int32_t height, TextureFormat format = kTexFormatRGBA32, bool mips = false,
                      uint8_t seed = 1)
    {
        Texture2D* texture = Make<Texture2D>("2d");
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTexture2DMipMaps : 0u, 1, -1, 0));
        Fill(texture->GetTextureData()->GetDataPtr(), texture->GetTextureData()->GetData().size(), seed);
        return texture;
    }

    Cubemap* MakeCube(int32_t size, uint8_t seed = 1)
    {
        Cubemap* cube = Make<Cubemap>("cube");
        EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, 0));
        Fill(cube->GetTextureData()->GetDataPtr(), cube->GetTextureData()->GetData().size(), seed);
        return cube;
    }

    // Byte i is seed + 3 * i, cut to 8 bits. Since 3 is odd, the pattern repeats only after 256
    // bytes, so data taken from a nearby wrong offset is noticed. For instance, the 64-byte faces
    // of a 4 x 4 cube with seed 1 begin with 1, 193, 129 and so on.
    static void Fill(uint8_t* data, size_t size, uint8_t seed)
    {
        for (size_t i = 0; i < size; ++i)
            data[i] = uint8_t(seed + i * 3);
    }

    // Returns a copy and not a view, so a snapshot taken before a call keeps the old pixels for
    // comparison. Cube maps come through here as well; arrays and volumes use the overload below.
    static std::vector<uint8_t> Bytes(const Texture2D* texture)
    {
        const dynamic_array<uint8_t>& data = texture->GetTextureData()->GetData();
        return std::vector<uint8_t>(data.begin(), data.end());
    }

    static std::vector<uint8_t> Bytes(const BufferedTexture* texture)
    {
        return std::vector<uint8_t>(texture->GetPixelData(), texture->GetPixelData() + texture->GetDataSize());
    }

    std::vector<std::string> CopyCalls() const
    {
        return rtDevice.CallsNamed({"CopyTexture", "CopyTextureElement", "CopyTextureRegion"});
    }

    static std::string ID(const Texture* texture) { return gfxrecord::Format(texture->GetTextureID()); }

    // The one error logged, with its instance ID, and nothing copied.
    void ExpectRefused(const ReportedLog& log, const std::string& message, int32_t instanceID)
    {
        // A failed ASSERT returns from this helper only, not from the calling test, but it keeps
        // entries[0] from being read when the log is empty.
        ASSERT_EQ(1u, log.entries.size()) << message;
        EXPECT_EQ(message, log.entries[0].message);
        EXPECT_EQ(kLogModeError, log.entries[0].mode) << message;
        EXPECT_EQ(instanceID, log.entries[0].instanceID) << message;
        // This looks at everything recorded since the last clear, so copies made earlier in the
        // same test must be cleared before a refusal is checked.
        EXPECT_TRUE(CopyCalls().empty()) << message;
    }
};

TEST_F(TextureCopyTest, NullTexturesAreRefusedByEveryEntry)
{
    Texture2D* texture = Make2D(4, 4);
    struct Case
    {
        const char* name;
        bool (*copy)(Texture*, Texture*);
    };
    // Wrappers give the four functions one signature. The other arguments are valid for a 4 x 4
    // texture, so the null texture is the only reason to refuse.
    const Case kCases[] = {
        {"whole", [](Texture* s, Texture* d) { return CopyTexture(s, d); }},
        {"element", [](Texture* s, Texture* d) { return CopyTextureElement(s, 0, d, 0); }},
        {"element mip", [](Texture* s, Texture* d) { return CopyTextureElementMip(s, 0, 0, d, 0, 0); }},
        {"region", [](Texture* s, Texture* d) { return CopyTextureRegion(s, 0, 0, 0, 0, 1, 1, d, 0, 0, 0, 0); }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        {
            ReportedLog log;
            EXPECT_FALSE(c.copy(nullptr, texture));
            ExpectRefused(log, "Graphics.CopyTexture called with null source texture", 0);
        }
        {
            ReportedLog log;
            EXPECT_FALSE(c.copy(texture, nullptr));
            // The instance ID is 0 even though the source is a valid texture: a null argument is
            // reported without naming the other one.
            ExpectRefused(log, "Graphics.CopyTexture called with null destination texture", 0);
        }
    }
}

TEST_F(TextureCopyTest, WholeCopyChecksInOrder)
{
    Texture2D* square = Make2D(256, 256);
    Cubemap* cube = MakeCube(256);
    Texture2D* narrow = Make2D(128, 256);
    Texture2D* mipped = Make2D(256, 256, kTexFormatRGBA32, true);
    Texture2D* alpha = Make2D(256, 256, kTexFormatAlpha8);
    const std::vector<uint8_t> alphaBefore = Bytes(alpha);
    struct Case
    {
        Texture* src;
        Texture* dst;
        std::string message;
    };
    // A row passes the checks that the rows above it fail. The cube has the same size but another
    // type, the narrow texture the same type but another size, and the mipped one the same size
    // but 9 levels. The last pair agrees in all of these and differs in bytes: 256 * 256 * 4 =
    // 262144 against 65536.
    const Case kCases[] = {
        {square, cube, "Graphics.CopyTexture called with mismatching texture types (src=2 dst=4)"},
        {square, narrow, "Graphics.CopyTexture called with mismatching texture sizes (src 256x256x1 dst 128x256x1)"},
        {square, mipped, "Graphics.CopyTexture called with mismatching mip counts (src 1 dst 9)"},
        {square, square,
         "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
        {square, alpha,
         "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? "
         "(srcsize=262144 dstsize=65536)"},
    };
    for (const Case& c : kCases)
    {
        ReportedLog log;
        EXPECT_FALSE(CopyTexture(c.src, c.dst)) << c.message;
        ExpectRefused(log, c.message, c.src->GetInstanceID());
    }
    EXPECT_EQ(alphaBefore, Bytes(alpha)) << "a refused copy leaves the pixels alone";
}

TEST_F(TextureCopyTest, WholeCopyMovesCpuPixelsAndAsksTheDevice)
{
    Texture2D* src = Make2D(8, 8, kTexFormatRGBA32, true, 5);
    Texture2D* dst = Make2D(8, 8, kTexFormatRGBA32, true, 90);
    {
        ReportedLog log;
        EXPECT_TRUE(CopyTexture(src, dst));
        EXPECT_TRUE(log.entries.empty());
    }
    EXPECT_EQ(Bytes(src), Bytes(dst)) << "every mip";
    // The device is asked once for the whole texture, not once for each mip.
    EXPECT_EQ(std::vector<std::string>{"CopyTexture " + ID(src) + " " + ID(dst)}, CopyCalls());

    // Cube maps: all six faces.
    Cubemap* cubeSrc = MakeCube(4, 7);
    Cubemap* cubeDst = MakeCube(4, 70);
    EXPECT_TRUE(CopyTexture(cubeSrc, cubeDst));
    EXPECT_EQ(Bytes(cubeSrc), Bytes(cubeDst));

    // Arrays and volumes compare their whole buffers.
    auto* arraySrc = Make<Texture2DArray>();
    auto* arrayDst = Make<Texture2DArray>();
    ASSERT_TRUE(arraySrc->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    ASSERT_TRUE(arrayDst->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    // Only the source is filled, so equal bytes afterwards must come from the copy.
    Fill(arraySrc->GetPixelData(), arraySrc->GetDataSize(), 11);
    EXPECT_TRUE(CopyTexture(arraySrc, arrayDst));
    EXPECT_EQ(Bytes(arraySrc), Bytes(arrayDst));

    auto* volumeSrc = Make<Texture3D>();
    auto* volumeDst = Make<Texture3D>();
    ASSERT_TRUE(volumeSrc->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    // RGBAHalf takes 8 bytes a texel and RGBA32 takes 4, so the same 64 texels need 512 and 256
    // bytes. Type, size and mip count agree, which leaves the data size as the reason to refuse.
    ASSERT_TRUE(volumeDst->InitTexture(4, 4, 4, kTexFormatRGBAHalf, false));
    rtDevice.calls.clear();
    ReportedLog log;
    EXPECT_FALSE(CopyTexture(volumeSrc, volumeDst));
    ExpectRefused(log,
                  "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                  "incompatible? (srcsize=256 dstsize=512)",
                  volumeSrc->GetInstanceID());
}

TEST_F(TextureCopyTest, ReadableTextureAndRenderTextureCopyOnTheGpuOnly)
{
    Texture2D* texture = Make2D(256, 256);
    const std::vector<uint8_t> before = Bytes(texture);
    RenderTexture* rt = MakeRT(256, 256);
    ReportedLog log;
    EXPECT_TRUE(CopyTexture(rt, texture));
    EXPECT_TRUE(CopyTexture(texture, rt));
    EXPECT_TRUE(CopyTextureRegion(rt, 0, 0, 0, 0, 16, 16, texture, 0, 0, 8, 8));
    EXPECT_TRUE(log.entries.empty());
    // A render texture offers no CPU pixels to copy, so the texture's own CPU bytes stay as filled
    // even where it was the destination. After such a copy they no longer tell what the GPU holds.
    EXPECT_EQ(before, Bytes(texture));
    EXPECT_EQ(3u, CopyCalls().size());
}

TEST_F(TextureCopyTest, ElementChecksInOrderNameTheirTexture)
{
    Cubemap* cube = MakeCube(16);
    Texture2D* plain = Make2D(16, 16);
    const int32_t c = cube->GetInstanceID();
    const int32_t p = plain->GetInstanceID();
    struct Case
    {
        Texture* src;
        int32_t srcElement, srcMip;
        Texture* dst;
        int32_t dstElement, dstMip;
        std::string message;
        int32_t instanceID;
    };
    // The ID in a row belongs to the texture whose index is wrong, which may be the destination: a
    // bad destination element in the cube names the cube. Both textures have one mip, so 0 is the
    // only valid level, and a cube has elements 0 to 5. The last row is refused because texture,
    // element and mip are all the same on both sides.
    const Case kCases[] = {
        {cube, 0, 1, plain, 0, 0, "Graphics.CopyTexture called with invalid source mip level (got 1, have 1 mips)", c},
        {cube, 0, -1, plain, 0, 0, "Graphics.CopyTexture called with invalid source mip level (got -1, have 1 mips)",
         c},
        {cube, 0, 0, plain, 0, 2, "Graphics.CopyTexture called with invalid destination mip level (got 2, have 1 mips)",
         p},
        {cube, 6, 0, plain, 0, 0,
         "Graphics.CopyTexture called with invalid source element index (got 6, have 6 elements/layers)", c},
        {plain, 0, 0, cube, -1, 0,
         "Graphics.CopyTexture called with invalid destination element index (got -1, have 6 elements/layers)", c},
        {cube, 2, 0, cube, 2, 0,
         "Graphics.CopyTexture called with identical source and destination element (srcElement 2, srcMip 0, "
         "dstElement 2, dstMip 0).",
         c},
    };
    for (const Case& k : kCases)
    {
        ReportedLog log;
        EXPECT_FALSE(CopyTextureElementMip(k.src, k.srcElement, k.srcMip, k.dst, k.dstElement, k.dstMip)) << k.message;
        ExpectRefused(log, k.message, k.instanceID);
    }
    // The region entry validates the same way first.
    ReportedLog log;
    EXPECT_FALSE(CopyTextureRegion(cube, 6, 0, 0, 0, 1, 1, plain, 0, 0, 0, 0));
    ExpectRefused(log, "Graphics.CopyTexture called with invalid source element index (got 6, have 6 elements/layers)",
                  c);
}

TEST_F(TextureCopyTest, FaceToFaceOfOneCubeMap)
{
    Cubemap* cube = MakeCube(4);
    const std::vector<uint8_t> before = Bytes(cube);
    // One face in bytes: 4 x 4 texels at 4 bytes each, 64.
    const size_t face = 4 * 4 * 4;
    ReportedLog log;
    // Source and destination may be the same texture as long as the element or the mip differs;
    // here face 0 goes to face 1.
    EXPECT_TRUE(CopyTextureElementMip(cube, 0, 0, cube, 1, 0));
    EXPECT_TRUE(log.entries.empty());
    const std::vector<uint8_t> after = Bytes(cube);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + face, after.begin() + face)) << "face 1 holds face 0";
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + face, after.begin())) << "face 0 unchanged";
    EXPECT_TRUE(std::equal(before.begin() + 2 * face, before.end(), after.begin() + 2 * face)) << "faces 2-5 unchanged";
    EXPECT_EQ(std::vector<std::string>{"CopyTextureElement " + ID(cube) + " 0 0 1 " + ID(cube) + " 1 0 1"},
              CopyCalls());
}

TEST_F(TextureCopyTest, ElementMipCopiesOneLevel)
{
    Texture2D* src = Make2D(8, 8, kTexFormatRGBA32, true, 3);
    Texture2D* dst = Make2D(8, 8, kTexFormatRGBA32, true, 200);
    const std::vector<uint8_t> srcBytes = Bytes(src);
    const std::vector<uint8_t> dstBefore = Bytes(dst);
    EXPECT_TRUE(CopyTextureElementMip(src, 0, 1, dst, 0, 1));
    const std::vector<uint8_t> dstAfter = Bytes(dst);
    // Level 1 (4 x 4) follows the 8 x 8 level.
    const size_t start = 8 * 8 * 4;
    const size_t end = start + 4 * 4 * 4;
    // Walks the whole buffer, so a write before or behind the level is caught too. Level 0 takes
    // bytes 0 to 255 and level 1 bytes 256 to 319; only the latter may come from the source.
    for (size_t i = 0; i < dstAfter.size(); ++i)
        ASSERT_EQ(i >= start && i < end ? srcBytes[i] : dstBefore[i], dstAfter[i]) << "byte " << i;
    // The three numbers after a texture are the element, the mip and the mip count; an 8 x 8
    // texture has 4 levels.
    EXPECT_EQ(std::vector<std::string>{"CopyTextureElement " + ID(src) + " 0 1 4 " + ID(dst) + " 0 1 4"}, CopyCalls());

    // Level 1 of an 8 x 8 texture is level 0 of a 4 x 4 one.
    Texture2D* small = Make2D(4, 4, kTexFormatRGBA32, false, 50);
    // The sizes of the two levels have to match, not their indices.
    EXPECT_TRUE(CopyTextureElementMip(src, 0, 1, small, 0, 0));
    EXPECT_TRUE(std::equal(srcBytes.begin() + start, srcBytes.begin() + end, Bytes(small).begin()));

    struct Case
    {
        Texture* dst;
        int32_t dstMip;
        std::string message;
    };
    // Level 1 of 16 x 8 is 8 x 4 and fails on size against the source's 4 x 4. Level 1 of the
    // alpha texture is 4 x 4 as well, so it passes the size check and fails on bytes: 64 against
    // 16.
    Texture2D* wide = Make2D(16, 8, kTexFormatRGBA32, true);
    Texture2D* alpha = Make2D(8, 8, kTexFormatAlpha8, true);
    const Case kCases[] = {
        {wide, 1, "Graphics.CopyTexture called with mismatching sizes (src 4x4 dst 8x4)"},
        {alpha, 1,
         "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? (srcsize=64 "
         "dstsize=16)"},
    };
    for (const Case& c : kCases)
    {
        rtDevice.calls.clear();
        ReportedLog log;
        EXPECT_FALSE(CopyTextureElementMip(src, 0, 1, c.dst, 0, c.dstMip));
        ExpectRefused(log, c.message, src->GetInstanceID());
    }
}

TEST_F(TextureCopyTest, ElementCopyTakesEveryMip)
{
    Texture2D* src = Make2D(4, 4, kTexFormatRGBA32, true, 9);
    Texture2D* dst = Make2D(4, 4, kTexFormatRGBA32, true, 99);
    // The element copy is made level by level, so the device gets one call for each of the three
    // mips, in rising order.
    EXPECT_TRUE(CopyTextureElement(src, 0, dst, 0));
    // The three levels; the record's padding behind them is no texel.
    const size_t levels = (16 + 4 + 1) * 4;
    const std::vector<uint8_t> srcBytes = Bytes(src), dstBytes = Bytes(dst);
    // The compared range is (16 + 4 + 1) * 4 = 84 bytes.
    EXPECT_TRUE(std::equal(srcBytes.begin(), srcBytes.begin() + levels, dstBytes.begin()));
    const std::string s = ID(src), d = ID(dst);
    EXPECT_EQ((std::vector<std::string>{"CopyTextureElement " + s + " 0 0 3 " + d + " 0 0 3",
                                        "CopyTextureElement " + s + " 0 1 3 " + d + " 0 1 3",
                                        "CopyTextureElement " + s + " 0 2 3 " + d + " 0 2 3"}),
              CopyCalls());

    rtDevice.calls.clear();
    Texture2D* single = Make2D(4, 4);
    ReportedLog log;
    // The mip counts are compared before any level is copied. Otherwise level 0, which does fit,
    // would already have been written when the mismatch was found.
    EXPECT_FALSE(CopyTextureElement(src, 0, single, 0));
    ExpectRefused(log, "Graphics.CopyTexture called with mismatching mip counts (src 3 dst 1)", src->GetInstanceID());
}

TEST_F(TextureCopyTest, ArraySlicesAndVolumeSlicesCopyTheirOwnBytes)
{
    auto* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 3, kTexFormatRGBA32, false));
    Fill(array->GetPixelData(), array->GetDataSize(), 1);
    const std::vector<uint8_t> arrayBefore = Bytes(array);
    EXPECT_TRUE(CopyTextureElementMip(array, 0, 0, array, 2, 0));
    std::vector<uint8_t> expected = arrayBefore;
    // A 2 x 2 slice takes 16 bytes, so slice 2 starts at byte 32. Comparing the whole buffer also
    // shows that slices 0 and 1 keep their contents.
    std::copy(arrayBefore.begin(), arrayBefore.begin() + 16, expected.begin() + 32);
    EXPECT_EQ(expected, Bytes(array));

    // Slice 3 of a volume lies behind slices 0-2 of its level.
    auto* volume = Make<Texture3D>();
    auto* flat = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 4, kTexFormatRGBA32, false));
    ASSERT_TRUE(flat->InitTexture(2, 2, 4, kTexFormatRGBA32, false));
    Fill(volume->GetPixelData(), volume->GetDataSize(), 1);
    Fill(flat->GetPixelData(), flat->GetDataSize(), 100);
    const std::vector<uint8_t> volumeBytes = Bytes(volume);
    std::vector<uint8_t> flatExpected = Bytes(flat);
    // At 16 bytes a slice, slice 3 of the source is bytes 48 to 63 and slice 1 of the destination
    // starts at byte 16.
    std::copy(volumeBytes.begin() + 48, volumeBytes.begin() + 64, flatExpected.begin() + 16);
    EXPECT_TRUE(CopyTextureElementMip(volume, 3, 0, flat, 1, 0));
    EXPECT_EQ(flatExpected, Bytes(flat));
}

TEST_F(TextureCopyTest, RegionChecksInOrder)
{
    Texture2D* src = Make2D(256, 256);
    Texture2D* dst = Make2D(64, 64);
    struct Case
    {
        int32_t srcX, srcY, width, height, dstX, dstY;
        std::string message;
    };
    // Negative values are caught first, then the fit in the 256-wide source (250 + 16 = 266), then
    // the fit in the 64-wide destination (50 + 16 = 66). The INT_MAX rows guard the arithmetic: 1
    // + 2147483647 does not fit in a 32-bit int, so a check that simply added position and size
    // could overflow and let the region through.
    const Case kCases[] = {
        {-1, 0, 4, 4, 0, 0,
         "Graphics.CopyTexture called with negative region coordinate or size (srcX -1, srcY 0, srcWidth 4, srcHeight "
         "4, dstX 0, dstY 0)"},
        {0, 0, 4, 4, 0, -2,
         "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY 0, srcWidth 4, srcHeight "
         "4, dstX 0, dstY -2)"},
        {250, 0, 16, 16, 0, 0,
         "Graphics.CopyTexture called with region not fitting in source element (srcX 250, srcY 0, srcWidth 16, "
         "srcHeight 16, srcMip 0)"},
        {0, 1, 16, INT_MAX, 0, 0,
         "Graphics.CopyTexture called with region not fitting in source element (srcX 0, srcY 1, srcWidth 16, "
         "srcHeight 2147483647, srcMip 0)"},
        {0, 0, 16, 16, 50, 0,
         "Graphics.CopyTexture called with region not fitting in destination element (dstX 50, dstY 0, srcWidth 16, "
         "srcHeight 16, dstMip 0)"},
        {0, 0, 16, 16, 0, INT_MAX,
         "Graphics.CopyTexture called with region not fitting in destination element (dstX 0, dstY 2147483647, "
         "srcWidth 16, srcHeight 16, dstMip 0)"},
    };
    const std::vector<uint8_t> before = Bytes(dst);
    for (const Case& c : kCases)
    {
        ReportedLog log;
        EXPECT_FALSE(CopyTextureRegion(src, 0, 0, c.srcX, c.srcY, c.width, c.height, dst, 0, 0, c.dstX, c.dstY))
            << c.message;
        ExpectRefused(log, c.message, src->GetInstanceID());
    }
    EXPECT_EQ(before, Bytes(dst));
    // The far edges may touch the borders: 240 + 16 = 256 in the source and 48 + 16 = 64 in the
    // destination.
    EXPECT_TRUE(CopyTextureRegion(src, 0, 0, 240, 0, 16, 16, dst, 0, 0, 48, 48)) << "fits exactly";
}

TEST_F(TextureCopyTest, RegionCopyWritesOnlyTheRectangle)
{
    Texture2D* src = Make2D(8, 8, kTexFormatRGBA32, false, 1);
    Texture2D* dst = Make2D(8, 8, kTexFormatRGBA32, false, 150);
    const std::vector<uint8_t> srcBytes = Bytes(src);
    const std::vector<uint8_t> dstBefore = Bytes(dst);
    ReportedLog log;
    EXPECT_TRUE(CopyTextureRegion(src, 0, 0, 1, 2, 3, 2, dst, 0, 0, 4, 5));
    EXPECT_TRUE(log.entries.empty());
    const std::vector<uint8_t> after = Bytes(dst);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // The 3 x 2 region lands at 4, 5, so columns 4 to 6 and rows 5 and 6 are written; the
            // upper bounds are exclusive.
            const bool inside = x >= 4 && x < 7 && y >= 5 && y < 7;
            const size_t at = size_t(y * 8 + x) * 4;
            // Maps a destination texel back to its source by undoing the move from 1, 2 to 4, 5.
            // Destination 4, 5 (byte 176) comes from source 1, 2 (byte 68). Outside the rectangle
            // the value can be meaningless, even wrapped from a negative number, but the
            // conditional below then never reads it.
            const size_t from = size_t((y - 5 + 2) * 8 + (x - 4 + 1)) * 4;
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(inside ? srcBytes[from + c] : dstBefore[at + c], after[at + c]) << x << "," << y;
        }
    EXPECT_EQ(std::vector<std::string>{"CopyTextureRegion " + ID(src) + " 0 0 1 1 2 3 2 " + ID(dst) + " 0 0 4 5 1"},
              CopyCalls());
}

TEST_F(TextureCopyTest, CompressedRegionsWarnAndCopyOnTheGpuOnly)
{
    Texture2D* dxtSrc = Make2D(16, 16, kTexFormatDXT1, false, 1);
    Texture2D* dxtDst = Make2D(16, 16, kTexFormatDXT1, false, 60);
    Texture2D* plain = Make2D(16, 16, kTexFormatRGBA32, false, 7);
    struct Case
    {
        Texture2D* src;
        Texture2D* dst;
        std::string message;
        Texture2D* named;
    };
    // The first row has compressed formats on both sides and still expects one warning, which
    // names the source; the destination is named only when the source is uncompressed.
    const Case kCases[] = {
        {dxtSrc, dxtDst,
         "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source "
         "texture format 10)",
         dxtSrc},
        {plain, dxtDst,
         "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination "
         "texture format 10)",
         dxtDst},
    };
    const std::vector<uint8_t> before = Bytes(dxtDst);
    for (const Case& c : kCases)
    {
        rtDevice.calls.clear();
        ReportedLog log;
        // The call still returns true, because leaving out the CPU pixels is a warning and not a
        // refusal. The GPU and CPU contents of the destination may differ from then on.
        EXPECT_TRUE(CopyTextureRegion(c.src, 0, 0, 4, 4, 8, 8, c.dst, 0, 0, 0, 0));
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(c.message, log.entries[0].message);
        EXPECT_EQ(kLogModeWarning, log.entries[0].mode);
        EXPECT_EQ(c.named->GetInstanceID(), log.entries[0].instanceID);
        EXPECT_EQ(1u, CopyCalls().size()) << "the GPU copy still happens";
    }
    EXPECT_EQ(before, Bytes(dxtDst));
}

TEST_F(TextureCopyTest, ADepthSourceIsCopiedOnlyWhole)
{
    RenderTexture* depth = MakeRT(64, 64, "depth");
    depth->SetColorFormat(kRTFormatDepth);
    RenderTexture* target = MakeRT(64, 64, "target");
    target->SetColorFormat(kRTFormatDepth);
    // The depth rule below rests on this, so it is confirmed before any copy is tried.
    ASSERT_TRUE(depth->IsDepthTexture());
    {
        ReportedLog log;
        EXPECT_TRUE(CopyTextureRegion(depth, 0, 0, 0, 0, 64, 64, target, 0, 0, 0, 0));
        EXPECT_TRUE(log.entries.empty());
        // A region that covers the whole level is passed on as an element copy, so the device
        // never sees a region call for a depth source.
        EXPECT_EQ(std::vector<std::string>{"CopyTextureElement " + ID(depth) + " 0 0 1 " + ID(target) + " 0 0 1"},
                  CopyCalls());
    }
    struct Case
    {
        int32_t srcX, width, dstX;
    };
    // These regions all lie within both 64 x 64 textures, ending at column 32 or 64, so the bounds
    // checks accept them. They are refused only because they cover part of the depth surface,
    // whichever edge they touch.
    for (const Case& c : {Case{0, 32, 0}, Case{8, 56, 0}, Case{0, 32, 32}})
    {
        rtDevice.calls.clear();
        ReportedLog log;
        EXPECT_FALSE(CopyTextureRegion(depth, 0, 0, c.srcX, 0, c.width, 64, target, 0, 0, c.dstX, 0));
        ExpectRefused(log, "Graphics.CopyTexture called with depth resource with region not fitting whole subresource",
                      depth->GetInstanceID());
    }
}
} // namespace
