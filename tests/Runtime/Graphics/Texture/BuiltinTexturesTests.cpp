/*
 * Makes the engine's built-in textures against a recording graphics device and compares their
 * settings, texels, device calls and shader slots with fixed values. A case hands its body to
 * InChild as a lambda, sets caps or counters there first, calls InitializeBuiltinTextures, and
 * then looks textures up by name through Find and Texels2D. That order matters, because a repeated
 * initialisation call changes nothing until CleanupAllObjects has destroyed the textures. Failed
 * checks travel back to the parent process as text on stderr and a non-zero exit code.
 */
#include "Runtime/Graphics/Texture/BuiltinTextures.h"

#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/TexEnvData.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Player/PlayerShutdown.h"
#include "tests/Runtime/Graphics/Texture/TextureClassTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest-spi.h>
#include <string>
#include <vector>

namespace
{
// The built-in textures are made once per process: each case makes them in
// a child process of its own, with the caps it sets, and checks them there.
class BuiltinTexturesTest : public TextureClassTest
{
protected:
    // Walks the live Texture objects and returns the first one with this name, or null if there is
    // none. The static_cast is valid because the search is limited to the Texture type record.
    static Texture* Find(const char* name)
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        FindObjectsOfType(&TypeRecords::Texture, textures, false);
        for (Object* object : textures)
            if (std::strcmp(object->GetName(), name) == 0)
                return static_cast<Texture*>(object);
        return nullptr;
    }

    // Gives the CPU-side bytes of a texture that is a Texture2D, which includes the cube maps
    // checked below. A missing name, another texture class or a texture without data all end in
    // null. The pointer refers to the texture's own storage, so it must not be used after the
    // texture is destroyed or its data replaced.
    static const uint8_t* Texels2D(const char* name)
    {
        Texture2D* texture = dynamic_cast<Texture2D*>(Find(name));
        return texture != nullptr && texture->GetTextureData() != nullptr ? texture->GetTextureData()->GetData().data()
                                                                          : nullptr;
    }

    // The index counts 16-bit texels, not bytes. Copying with memcpy avoids reading a uint16_t
    // through a byte pointer, which alignment and aliasing rules do not allow in general.
    static uint16_t Texel16(const uint8_t* texels, int index)
    {
        uint16_t value;
        std::memcpy(&value, texels + 2 * index, 2);
        return value;
    }

    // Runs the body in a child process, which prints the checks that failed
    // and fails with them.
    static void InChild(const std::function<void()>& body)
    {
        // Check results recorded in a child process never reach the parent's test report, so they
        // are intercepted here and turned into an exit code. _Exit skips static destructors and
        // exit handlers, and need not flush streams, which is why stderr is flushed by hand first.
        // An ASSERT in the body only leaves the lambda; the results gathered so far are still
        // printed.
        EXPECT_EXIT(
            {
                testing::TestPartResultArray results;
                {
                    testing::ScopedFakeTestPartResultReporter reporter(
                        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
                    body();
                }
                for (int i = 0; i < results.size(); ++i)
                    std::fprintf(stderr, "%s:%d: %s\n", results.GetTestPartResult(i).file_name(),
                                 results.GetTestPartResult(i).line_number(), results.GetTestPartResult(i).message());
                std::fflush(stderr);
                std::_Exit(results.size() > 0 ? 1 : 0);
            },
            testing::ExitedWithCode(0), "");
    }

    // The device's built-in texture slot i.
    const BuiltinTextureSlot& Slot(int i) const { return device.GetCachedState().builtinTextures[i]; }
};

// One row of expected values. Enum-like settings are held as plain integers so that a row can be
// compared directly with what the texture's getters return.
struct ExpectedTexture
{
    const char* name;
    // Uses the numbering that also indexes the default texture table: 2 for 2D, 3 for 3D, 4 for
    // cube, 5 for 2D array and 6 for cube array.
    int32_t dimension;
    int32_t width;
    int32_t height;
    // Six for a cube and for an array of one cube, one per face; for the 3D dither mask it is the
    // depth, 16.
    int32_t imageCount;
    // Compared with FormatOf. The two curve textures have 9 here, their 16-bit form, which depends
    // on the caps.
    int32_t format;
    int32_t colorSpace;
    uint32_t hideFlags;
    // Only the red texture has more than one level: 4 x 4, 2 x 2 and 1 x 1 make 3.
    int32_t mipCount;
    // One value stands for all three axes; the test compares it with U, V and W in turn.
    int32_t wrap;
    int32_t filter;
    int32_t aniso;
};

// Every texture with full caps, in creation order.
const ExpectedTexture kAllTextures[] = {
    {"CorvaNormalMap", 2, 4, 4, 1, 4, 0, 125, 1, 0, 1, 0},
    {"CorvaWhite", 2, 4, 4, 1, 4, 1, 125, 1, 0, 1, 0},
    {"CorvaBlack", 2, 4, 4, 1, 4, 1, 125, 1, 0, 1, 0},
    {"CorvaRandomRotation", 2, 16, 16, 1, 4, 0, 125, 1, 0, 1, 0},
    {"CorvaRed", 2, 4, 4, 1, 4, 1, 125, 3, 0, 1, 0},
    {"CorvaGrey", 2, 4, 4, 1, 4, 1, 125, 1, 0, 1, 0},
    {"CorvaGrayscaleRamp", 2, 256, 2, 1, 4, 0, 125, 1, 1, 1, 0},
    {"CorvaHalo", 2, 64, 64, 1, 1, 0, 125, 1, 1, 1, 0},
    {"CorvaAttenuation", 2, 1024, 1, 1, 9, 0, 125, 1, 1, 1, 0},
    {"CorvaBlackCube", 4, 1, 1, 6, 4, 1, 61, 1, 1, 1, 1},
    {"CorvaDefault2D", 2, 16, 16, 1, 4, 1, 125, 1, 0, 1, 0},
    {"CorvaDefault3D", 3, 1, 1, 1, 4, 1, 61, 1, 0, 1, 1},
    {"CorvaDefault2DArray", 5, 1, 1, 1, 4, 1, 61, 1, 0, 1, 1},
    {"CorvaDefaultCubeArray", 6, 1, 1, 6, 4, 1, 61, 1, 0, 1, 1},
    {"CorvaDefaultCube", 4, 1, 1, 6, 4, 1, 61, 1, 1, 1, 1},
    {"CorvaDitherMask2D", 2, 4, 64, 1, 1, 0, 61, 1, 0, 0, 0},
    {"CorvaDitherMask3D", 3, 4, 4, 16, 1, 0, 61, 1, 0, 0, 0},
    {"CorvaNHxRoughness", 2, 256, 64, 1, 9, 0, 125, 1, 1, 1, 0},
};

// The format is read through the concrete class, either Texture2D or BufferedTexture. Any other
// class gives -1, which no row of the table holds, so an unexpected class shows up as a format
// mismatch.
int32_t FormatOf(Texture& texture)
{
    if (auto* texture2D = dynamic_cast<Texture2D*>(&texture))
        return texture2D->GetTextureFormat();
    if (auto* buffered = dynamic_cast<BufferedTexture*>(&texture))
        return buffered->GetTextureFormat();
    return -1;
}

// Pairs the live textures with the table by position, so both the set of textures and the order in
// which they are made are fixed by this case. A texture added to the engine needs a row at the
// matching place.
TEST_F(BuiltinTexturesTest, EveryTextureHasItsShapeSettingsAndFlags)
{
    InChild(
        [&]
        {
            builtintex::InitializeBuiltinTextures();
            dynamic_array<Object*> made(kMemTempAlloc);
            FindObjectsOfType(&TypeRecords::Texture, made, false);
            // Run-time instance IDs count down.
            std::sort(made.begin(), made.end(),
                      [](Object* a, Object* b) { return a->GetInstanceID() > b->GetInstanceID(); });
            // Must stop the case on a mismatch: the loop below indexes the table with the position
            // in the made list, and a longer list would run past its end.
            ASSERT_EQ(std::size(kAllTextures), made.size());
            for (size_t i = 0; i < made.size(); ++i)
            {
                const ExpectedTexture& e = kAllTextures[i];
                auto& texture = static_cast<Texture&>(*made[i]);
                SCOPED_TRACE(e.name);
                EXPECT_STREQ(e.name, texture.GetName()) << "creation order";
                EXPECT_EQ(e.dimension, texture.GetDimension());
                EXPECT_EQ(e.width, texture.GetDataWidth());
                EXPECT_EQ(e.height, texture.GetDataHeight());
                EXPECT_EQ(e.imageCount, texture.GetImageCount());
                EXPECT_EQ(e.format, FormatOf(texture));
                EXPECT_EQ(e.colorSpace, texture.GetStoredColorSpace());
                EXPECT_EQ(e.hideFlags, texture.GetHideFlags());
                EXPECT_EQ(e.mipCount, texture.GetMipmapCount());
                const GLTextureSettings& s = texture.GetSettings();
                EXPECT_EQ(e.wrap, s.m_WrapU);
                EXPECT_EQ(e.wrap, s.m_WrapV);
                EXPECT_EQ(e.wrap, s.m_WrapW);
                EXPECT_EQ(e.filter, s.m_FilterMode);
                EXPECT_EQ(e.aniso, s.m_Aniso);
                // A texture counts as uploaded once its ID leads back to a registered texture.
                EXPECT_NE(nullptr, Texture::FindTextureByID(texture.GetTextureID())) << "uploaded";
            }
            // Compares pointers and IDs, not names, so a getter that returned a different object
            // with the right look would still fail.
            EXPECT_EQ(Find("CorvaWhite"), builtintex::GetWhiteTexture());
            EXPECT_EQ(Find("CorvaBlack"), builtintex::GetBlackTexture());
            EXPECT_EQ(Find("CorvaAttenuation"), builtintex::GetAttenuationTexture());
            EXPECT_EQ(Find("CorvaHalo"), builtintex::GetHaloTexture());
            EXPECT_EQ(Find("CorvaBlackCube"), builtintex::GetBlackCubeTexture());
            EXPECT_EQ(Find("CorvaBlack")->GetTextureID(), builtintex::GetBlackTextureID());
            EXPECT_EQ(Find("CorvaBlackCube")->GetTextureID(), builtintex::GetBlackCubeTextureID());
            EXPECT_EQ(Find("CorvaWhite")->GetTextureID(), GetBuiltinWhiteTexture()) << "the shadow-mask stand-in";
            // The device got the 2D-array and volume uploads of the defaults.
            EXPECT_EQ(2u, device.CountOf("UploadTexture3D")) << "default 3D and the 3D dither mask";
            EXPECT_EQ(1u, device.CountOf("UploadTexture2DArray"));
            EXPECT_EQ(1u, device.CountOf("UploadTextureCubeArray"));
        });
}

// Covers the two states without textures: before the first call, and after a call made while no
// device was present.
TEST_F(BuiltinTexturesTest, GettersAreEmptyBeforeInitialisation)
{
    InChild(
        [&]
        {
            EXPECT_FALSE(builtintex::AreBuiltinTexturesInitialized());
            EXPECT_EQ(nullptr, builtintex::GetWhiteTexture());
            EXPECT_EQ(nullptr, builtintex::GetBlackCubeTexture());
            EXPECT_EQ(TextureID(), builtintex::GetBlackTextureID());
            // Without a device nothing is made, and a later call still makes them.
            {
                // The null device is in place only until the closing brace; the later call then
                // finds the real recording device again.
                ScopedGfxDevice none(nullptr);
                builtintex::InitializeBuiltinTextures();
            }
            // The call without a device must not be remembered as done. If it were, the next call
            // would return early and the textures would never be made in this process.
            EXPECT_FALSE(builtintex::AreBuiltinTexturesInitialized());
            EXPECT_EQ(nullptr, Find("CorvaWhite"));
            builtintex::InitializeBuiltinTextures();
            EXPECT_TRUE(builtintex::AreBuiltinTexturesInitialized());
            EXPECT_NE(nullptr, builtintex::GetWhiteTexture());
        });
}

// Engine clean-up destroys every object: the getters no longer hand out the
// destroyed textures, and the next start makes them again.
TEST_F(BuiltinTexturesTest, GettersAreEmptyAfterEngineCleanupAndTheNextStartMakesThemAgain)
{
    InChild(
        [&]
        {
            builtintex::InitializeBuiltinTextures();
            // These two preconditions give the checks after the clean-up their meaning: a getter
            // that was empty from the start would pass them too.
            ASSERT_NE(nullptr, builtintex::GetWhiteTexture());
            ASSERT_NE(0u, builtintex::GetDefaultTextureID(kTexDim2D).m_ID);
            CleanupAllObjects();
            EXPECT_EQ(nullptr, Find("CorvaWhite"));
            EXPECT_FALSE(builtintex::AreBuiltinTexturesInitialized());
            EXPECT_EQ(nullptr, builtintex::GetWhiteTexture());
            EXPECT_EQ(nullptr, builtintex::GetBlackTexture());
            EXPECT_EQ(nullptr, builtintex::GetAttenuationTexture());
            EXPECT_EQ(nullptr, builtintex::GetHaloTexture());
            EXPECT_EQ(nullptr, builtintex::GetBlackCubeTexture());
            EXPECT_EQ(TextureID(), builtintex::GetBlackTextureID());
            EXPECT_EQ(TextureID(), builtintex::GetBlackCubeTextureID());
            // This accessor lives outside the builtintex namespace but must forget the destroyed
            // texture as well.
            EXPECT_EQ(TextureID(), GetBuiltinWhiteTexture());
            // The default IDs and the default slots are separate tables, so both are checked for
            // each dimension. GetDefaultTexEnv has to return a valid slot even while there are no
            // textures, as its result is dereferenced.
            for (int32_t dimension = 0; dimension < builtintex::kDefaultTexEnvCount; ++dimension)
            {
                EXPECT_EQ(0u, builtintex::GetDefaultTextureID(dimension).m_ID) << dimension;
                EXPECT_EQ(0u, builtintex::GetDefaultTexEnv(dimension)->textureID) << dimension;
            }

            builtintex::InitializeBuiltinTextures();
            ASSERT_TRUE(builtintex::AreBuiltinTexturesInitialized());
            ASSERT_NE(nullptr, builtintex::GetWhiteTexture());
            EXPECT_STREQ("CorvaWhite", builtintex::GetWhiteTexture()->GetName());
            // The name lookup sees only live objects, so equality shows that the getter holds the
            // newly made texture and not the pointer from before the clean-up.
            EXPECT_EQ(Find("CorvaWhite"), builtintex::GetWhiteTexture());
            EXPECT_EQ(builtintex::GetWhiteTexture()->GetTextureID(), GetBuiltinWhiteTexture());
        });
}

// Checks texel bytes in three groups: solid 2D textures through all their mips, the ramp, and the
// textures that are a single 1 x 1 image or a set of six.
TEST_F(BuiltinTexturesTest, SolidAndRampTexels)
{
    InChild(
        [&]
        {
            builtintex::InitializeBuiltinTextures();
            struct Solid
            {
                const char* name;
                uint8_t rgba[4];
                // Counts the texels of all mip levels one after another, so the red texture has 16
                // + 4 + 1 = 21 and its smaller levels are checked for the same colour.
                int texels;
            };
            const Solid kSolids[] = {
                {"CorvaNormalMap", {127, 127, 255, 127}, 16},
                {"CorvaWhite", {255, 255, 255, 255}, 16},
                {"CorvaBlack", {0, 0, 0, 0}, 16},
                {"CorvaRed", {255, 0, 0, 0}, 16 + 4 + 1},
                {"CorvaGrey", {127, 127, 127, 127}, 16},
                {"CorvaDefault2D", {128, 128, 128, 128}, 256},
            };
            for (const Solid& solid : kSolids)
            {
                const uint8_t* texels = Texels2D(solid.name);
                ASSERT_NE(nullptr, texels) << solid.name;
                // Four bytes make one texel, so texel i starts at byte 4 * i. The ASSERT stops at
                // the first wrong texel instead of reporting each one.
                for (int i = 0; i < solid.texels; ++i)
                    ASSERT_EQ(0, std::memcmp(solid.rgba, texels + 4 * i, 4)) << solid.name << " texel " << i;
            }
            // The red texture's mips are rebuilt before its upload.
            EXPECT_EQ(4 * 21, static_cast<Texture2D*>(Find("CorvaRed"))->GetTextureData()->GetImageSize());

            // All four channels, alpha included, equal the column, and both rows are alike. For x
            // = 200, y = 1, c = 3 the byte is (256 + 200) * 4 + 3 = 1827 and must hold 200.
            const uint8_t* ramp = Texels2D("CorvaGrayscaleRamp");
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 256; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(x, ramp[(y * 256 + x) * 4 + c]) << x << "," << y;

            // The cube maps, 3D, array and cube-array defaults: every texel cleared.
            struct Buffered
            {
                const char* name;
                uint8_t value;
                // Six faces of one texel each, so the loop below reads 4 * 6 = 24 bytes.
                int texels;
            };
            for (const Buffered& b : {Buffered{"CorvaBlackCube", 0, 6}, Buffered{"CorvaDefaultCube", 128, 6}})
            {
                const uint8_t* texels = Texels2D(b.name);
                ASSERT_NE(nullptr, texels) << b.name;
                for (int i = 0; i < 4 * b.texels; ++i)
                    EXPECT_EQ(b.value, texels[i]) << b.name << " byte " << i;
            }
            for (const char* name : {"CorvaDefault3D", "CorvaDefault2DArray", "CorvaDefaultCubeArray"})
            {
                // These three are not reachable through Texels2D; their bytes come from the
                // BufferedTexture interface instead.
                auto* texture = dynamic_cast<BufferedTexture*>(Find(name));
                ASSERT_NE(nullptr, texture) << name;
                ASSERT_NE(nullptr, texture->GetPixelData()) << name;
                // At four bytes a texel the cube array holds six 1 x 1 faces, 24 bytes, while the
                // 3D and 2D-array defaults hold a single texel. The size is settled first because
                // it bounds the loop that follows.
                ASSERT_EQ(std::string(name) == "CorvaDefaultCubeArray" ? 24u : 4u, texture->GetDataSize()) << name;
                for (uint64_t i = 0; i < texture->GetDataSize(); ++i)
                    EXPECT_EQ(128, texture->GetPixelData()[i]) << name << " byte " << i;
            }
        });
}

// Samples a few points of the computed textures instead of whole images. A change to the random
// seed, a curve or the rounding shows up in these numbers.
TEST_F(BuiltinTexturesTest, RandomRotationHaloAndSixteenBitCurves)
{
    InChild(
        [&]
        {
            builtintex::InitializeBuiltinTextures();
            // The first texels come from the first outputs of the seeded
            // generator: 0x714AC516, 0x714AC336, 0x215638C0.
            const uint8_t* rotation = Texels2D("CorvaRandomRotation");
            // In each texel the first and last bytes match and the middle two add up to 255 (192 +
            // 63, 241 + 14), the pattern of a 2 x 2 rotation matrix mapped from -1..1 to 0..255.
            // The first two generator outputs are close enough to round to the same bytes.
            const uint8_t kFirstTexels[3][4] = {{17, 192, 63, 17}, {17, 192, 63, 17}, {69, 241, 14, 69}};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(0, std::memcmp(kFirstTexels[i], rotation + 4 * i, 4)) << "texel " << i;

            // One byte per texel. The centre lies between texels 31 and 32, so (32, 0) and (63,
            // 31) are equally far from it, half a texel along one axis and 31.5 along the other,
            // and both expect 8.
            const uint8_t* halo = Texels2D("CorvaHalo");
            struct Point
            {
                // Column, row and expected value. The value is an int so that it fits both the
                // 8-bit halo and the 16-bit curves.
                int x, y, value;
            };
            for (const Point& p :
                 {Point{32, 32, 255}, Point{0, 0, 0}, Point{32, 0, 8}, Point{63, 31, 8}, Point{40, 20, 204}})
                EXPECT_EQ(p.value, halo[p.y * 64 + p.x]) << p.x << "," << p.y;

            // The near points fit 65535 / (1 + 25 * x / 1024): x = 1 gives 63973, and x = 512
            // gives 65535 / 13.5 = 4854. Farther out the values drop below that curve, with 1940
            // expected at 800 where it would give about 3192, so that the last texel reaches
            // exactly 0.
            const uint8_t* attenuation = Texels2D("CorvaAttenuation");
            for (const Point& p : {Point{0, 0, 65535}, Point{1, 0, 63973}, Point{512, 0, 4854}, Point{800, 0, 1940},
                                   Point{1022, 0, 14}, Point{1023, 0, 0}})
                EXPECT_EQ(p.value, Texel16(attenuation, p.x)) << p.x;

            // In the last column the expected values fit r = y / 63.5. Row 1 gives 1 / 63.5 / 0.05
            // = 0.315 of 65535, or 20641; row 3 gives 0.945, or 61923; row 4 is already beyond
            // 0.05 and stays at full value.
            const uint8_t* specular = Texels2D("CorvaNHxRoughness");
            // Row 0 is black; the last column fades in up to r = 0.05.
            for (const Point& p :
                 {Point{0, 10, 0}, Point{255, 0, 0}, Point{255, 1, 20641}, Point{255, 3, 61923}, Point{255, 4, 65535},
                  Point{128, 32, 89}, Point{250, 60, 1181}, Point{230, 20, 2751}})
                EXPECT_EQ(p.value, Texel16(specular, p.y * 256 + p.x)) << p.x << "," << p.y;
        });
}

// The 2D mask stacks its sixteen 4 x 4 levels downwards in a 4 x 64 image of one byte per texel.
// The 3D mask holds the same levels as slices.
TEST_F(BuiltinTexturesTest, DitherMasksHoldSixteenLevels)
{
    InChild(
        [&]
        {
            builtintex::InitializeBuiltinTextures();
            const uint8_t* mask = Texels2D("CorvaDitherMask2D");
            ASSERT_NE(nullptr, mask);
            // Lit texels per level: 0-7, then 9-16.
            const int kLit[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
            for (int level = 0; level < 16; ++level)
            {
                int lit = 0;
                for (int j = 0; j < 16; ++j)
                {
                    // With a width of 4 this comes down to 16 * level + j. Level 2, j = 10 gives
                    // (8 + 2) * 4 + 2 = 42, the same byte as mask[32 + 10] below.
                    const uint8_t value = mask[(4 * level + j / 4) * 4 + j % 4];
                    ASSERT_TRUE(value == 0 || value == 255);
                    lit += value == 255;
                }
                // The count steps from 7 at level 7 to 9 at level 8, so no level lights exactly
                // half of the texels.
                EXPECT_EQ(kLit[level], lit) << "level " << level;
            }
            // Level 1 lights the texel ranked 0, level 2 adds the one ranked 1.
            EXPECT_EQ(255, mask[16 + 0]);
            EXPECT_EQ(255, mask[32 + 10]);
            // A texel of higher rank must still be dark at level 2; only two texels are lit there.
            EXPECT_EQ(0, mask[32 + 8]);
            // Level 8 lights every texel ranked 9 plus the one ranked 7.
            const uint8_t kLevel8[16] = {0, 255, 0, 255, 255, 0, 255, 255, 0, 255, 0, 255, 255, 0, 255, 0};
            // Comparing the whole level fixes which texels are lit, where the loop above only
            // counted them; nine entries are 255, as the count for level 8 demands.
            EXPECT_EQ(0, std::memcmp(kLevel8, mask + 8 * 16, 16));

            auto* mask3D = dynamic_cast<Texture3D*>(Find("CorvaDitherMask3D"));
            ASSERT_NE(nullptr, mask3D);
            // 4 x 4 x 16 texels of one byte. The memcmp after it reads this many bytes, so the
            // size has to be certain first.
            ASSERT_EQ(256u, mask3D->GetDataSize());
            EXPECT_EQ(0, std::memcmp(mask, mask3D->GetPixelData(), 256));
            // The 3D mask reaches the device before the 2D one.
            const std::vector<std::string> uploads = device.CallsNamed({"UploadTexture3D", "UploadTexture2D"});
            const std::string mask2DID = gfxrecord::Format(Find("CorvaDitherMask2D")->GetTextureID());
            const std::string mask3DID = gfxrecord::Format(mask3D->GetTextureID());
            // The size of the list stands for not found, since no valid index can equal it.
            size_t at3D = uploads.size(), at2D = uploads.size();
            for (size_t i = 0; i < uploads.size(); ++i)
            {
                // rfind with position 0 tests for a prefix. The space after the ID keeps ID 1 from
                // matching a record for ID 12.
                if (uploads[i].rfind("UploadTexture3D " + mask3DID + " ", 0) == 0)
                    at3D = i;
                if (uploads[i].rfind("UploadTexture2D " + mask2DID + " ", 0) == 0)
                    at2D = i;
            }
            // Without these two checks a missing 2D upload would leave at2D at the list size, and
            // the order check would pass although nothing was uploaded.
            ASSERT_LT(at3D, uploads.size());
            ASSERT_LT(at2D, uploads.size());
            EXPECT_LT(at3D, at2D);
        });
}

// Checks the three places that hand out built-in textures: the table of default IDs, the default
// slots, and the device's built-in texture slots.
TEST_F(BuiltinTexturesTest, DefaultTableSlotsAndBoundProperties)
{
    InChild(
        [&]
        {
            // Cleared so that the final check can tell that filling all the slots raises the
            // counter by exactly one.
            device.MutableCachedState().builtinParamsChanged = 0;
            builtintex::InitializeBuiltinTextures();
            const TextureID default2D = Find("CorvaDefault2D")->GetTextureID();
            // Indexed by dimension. Entry 0 has no texture, and entry 1 shares the 2D default.
            const TextureID kDefaults[7] = {TextureID(),
                                            default2D,
                                            default2D,
                                            Find("CorvaDefault3D")->GetTextureID(),
                                            Find("CorvaDefaultCube")->GetTextureID(),
                                            Find("CorvaDefault2DArray")->GetTextureID(),
                                            Find("CorvaDefaultCubeArray")->GetTextureID()};
            for (int32_t d = 0; d < 7; ++d)
            {
                EXPECT_EQ(kDefaults[d], builtintex::GetDefaultTextureID(d)) << d;
                const TexEnvData& slot = *builtintex::GetDefaultTexEnv(d);
                // Entry 1 was copied from entry 2 after the slots were filled.
                EXPECT_EQ(d == 1 ? 0u : kDefaults[d].m_ID, slot.textureID) << d;
                // The slot carries its own index as its dimension even where its texture ID is 0,
                // as in entries 0 and 1.
                EXPECT_EQ(d, slot.dimension) << d;
                EXPECT_EQ(kTexDimAny, slot.declaredDimension) << d;
                EXPECT_EQ(0, slot.stereoUsage) << d;
                EXPECT_EQ(-1, slot.defaultTexture) << d;
            }

            // The position in this list is the slot index in the device's cached state, so the
            // order is part of the check. Several slots share a texture; black alone fills seven
            // of them.
            const char* const kBound[21] = {
                "CorvaWhite",          "CorvaBlack",        "CorvaRed",
                "CorvaGrey",           "CorvaGrey",         "CorvaGrayscaleRamp",
                "CorvaGrayscaleRamp",  "CorvaNormalMap",    "CorvaBlackCube",
                "CorvaBlack",          "CorvaBlack",        "CorvaBlack",
                "CorvaWhite",          "CorvaBlack",        "CorvaBlack",
                "CorvaBlack",          "CorvaDitherMask3D", "CorvaDitherMask2D",
                "CorvaRandomRotation", "CorvaNHxRoughness", "CorvaBlackCube",
            };
            for (int i = 0; i < 21; ++i)
            {
                const Texture* texture = Find(kBound[i]);
                // The slot keeps the texture ID in a signed field, so it is cast back to unsigned
                // before the comparison.
                EXPECT_EQ(texture->GetTextureID().m_ID, uint32_t(Slot(i).fields[0])) << i;
                EXPECT_EQ(texture->GetDimension(), Slot(i).fields[1]) << i;
                EXPECT_EQ(kTexDimAny, Slot(i).fields[2]) << i;
                EXPECT_EQ(0, Slot(i).fields[3]) << i;
            }
            // Initialisation leaves these two slots untouched.
            for (int i = 21; i < 23; ++i)
                EXPECT_EQ(0, Slot(i).fields[0]) << "not bound here: " << i;
            EXPECT_EQ(1, device.GetCachedState().builtinParamsChanged);
        });
}

// A repeated call must do no work at all: no device call, no changed slot, no extra texture and no
// refilled texels.
TEST_F(BuiltinTexturesTest, ASecondCallChangesNothing)
{
    InChild(
        [&]
        {
            builtintex::InitializeBuiltinTextures();
            const uint8_t* rotation = Texels2D("CorvaRandomRotation");
            // Copies the bytes, because comparing the live storage with itself after the second
            // call would prove nothing. The random texture is used since a refill that went on
            // with the generator would change its contents.
            std::vector<uint8_t> before(rotation, rotation + 16 * 16 * 4);
            const size_t calls = device.calls.size();
            // The first call has already raised this counter, so it starts again from zero here.
            device.MutableCachedState().builtinParamsChanged = 0;
            builtintex::InitializeBuiltinTextures();
            EXPECT_EQ(calls, device.calls.size()) << "no device call";
            EXPECT_EQ(0, device.GetCachedState().builtinParamsChanged);
            dynamic_array<Object*> textures(kMemTempAlloc);
            FindObjectsOfType(&TypeRecords::Texture, textures, false);
            EXPECT_EQ(std::size(kAllTextures), textures.size());
            EXPECT_EQ(0, std::memcmp(before.data(), Texels2D("CorvaRandomRotation"), before.size()));
        });
}

TEST_F(BuiltinTexturesTest, CapsDecideTheOptionalTexturesAndTheSixteenBitForm)
{
    InChild(
        [&]
        {
            // The caps have to be changed before the first initialisation, as they are read when
            // the textures are made. The change ends with the child process.
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.has3DTextures = false;
            caps.shaderCaps &= ~(kShaderCaps2DArray | kShaderCapsCubeArray);
            caps.supportsTextureFormat[kTexFormatAlpha16] = false;
            builtintex::InitializeBuiltinTextures();
            for (const char* absent :
                 {"CorvaDefault3D", "CorvaDitherMask3D", "CorvaDefault2DArray", "CorvaDefaultCubeArray"})
                EXPECT_EQ(nullptr, Find(absent)) << absent;
            // The dimensions of the 3D, 2D-array and cube-array defaults. Without a texture both
            // tables must give an empty ID and not fall back to the 2D default.
            for (int32_t d : {3, 5, 6})
            {
                EXPECT_EQ(TextureID(), builtintex::GetDefaultTextureID(d)) << d;
                EXPECT_EQ(0u, builtintex::GetDefaultTexEnv(d)->textureID) << d;
            }
            EXPECT_EQ(0, Slot(16).fields[0]) << "_DitherMaskLOD without a texture";
            EXPECT_EQ(0, Slot(16).fields[1]);
            EXPECT_EQ(0u, device.CountOf("UploadTexture3D"));

            // Single-byte curves with the 255 scale, the last texel still 0.
            for (const char* name : {"CorvaAttenuation", "CorvaNHxRoughness"})
                EXPECT_EQ(kTexFormatAlpha8, static_cast<Texture2D*>(Find(name))->GetTextureFormat()) << name;
            // The same curves as in the 16-bit case, scaled by 255 and rounded to nearest: texel
            // 512 is 255 / 13.5 = 18.9 and becomes 19. Texel 1022, which is 14 of 65535 there, is
            // only 0.05 here and becomes 0.
            const uint8_t* attenuation = Texels2D("CorvaAttenuation");
            EXPECT_EQ(255, attenuation[0]);
            EXPECT_EQ(249, attenuation[1]);
            EXPECT_EQ(19, attenuation[512]);
            EXPECT_EQ(0, attenuation[1022]);
            EXPECT_EQ(0, attenuation[1023]);
            const uint8_t* specular = Texels2D("CorvaNHxRoughness");
            // Row 1 of the last column again, 0.315 * 255 = 80.3, now stored as one byte.
            EXPECT_EQ(80, specular[1 * 256 + 255]);
            EXPECT_EQ(241, specular[3 * 256 + 255]);
            EXPECT_EQ(5, specular[60 * 256 + 250]);
            EXPECT_EQ(11, specular[20 * 256 + 230]);
        });
}
} // namespace
