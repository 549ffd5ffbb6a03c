/*
 * Takes procedural textures through loading, generated output, cloning, pixel access and unloading
 * while a recording device notes the uploads and calls they cause. Loading uploads either the
 * baked bytes or a one-texel placeholder, ApplyOutput then replaces that with generated pixels,
 * and UnloadFromGPU takes the texture off the device. The upload state and the runtime flags in
 * the output info say where a texture stands on this path, and the tests compare them with the
 * recorded uploads. A load that uploads baked bytes also empties them, so tests that need those
 * bytes copy them first or do not load at all.
 */
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "fuzz/MaterialExercise.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "tests/Runtime/Graphics/Substance/SubstanceTestSupport.h"
#include "tests/Runtime/Graphics/Texture/Texture2DTestSupport.h"

#include <climits>

namespace
{
class ProceduralTextureTest : public SubstanceTest
{
protected:
    // The recorder is cleared before the two load steps, so uploads[0] belongs to this load and an
    // empty list means that the load uploaded nothing. The same pointer comes back, which lets a
    // test wrap the creation of a texture in this call.
    ProceduralTexture* Loaded(ProceduralTexture* texture, int32_t mode = 0)
    {
        copying.uploads.clear();
        copying.calls.clear();
        texture->PrepareAfterLoad();
        texture->AfterLoad(mode);
        return texture;
    }

    // Byte i is seed + i * 11 modulo 256. With the default seed that gives 3, 14, 25 and so on,
    // and byte 23 wraps to 0 (3 + 253 = 256). Since 11 is odd, 256 neighbouring bytes all differ,
    // so shifted or truncated copies do not compare equal.
    static std::vector<uint8_t> Ramp(size_t size, uint8_t seed = 3)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(seed + i * 11);
        return bytes;
    }

    // Declared before installCopying, which keeps a pointer to it. Members are destroyed in
    // reverse order, so the device is still alive when the scoped installation ends.
    UploadCopyingDevice copying;
    ScopedGfxDevice installCopying{&copying};
};

TEST_F(ProceduralTextureTest, WithoutBakedDataThePlaceholderShows)
{
    ProceduralTexture* texture = Loaded(MakeFixtureProceduralTexture("plain", false));
    m_Made.push_back(texture);
    ASSERT_EQ(1u, copying.uploads.size());
    const UploadCopyingDevice::Upload& upload = copying.uploads[0];
    EXPECT_EQ(texture->GetTextureID(), upload.id);
    EXPECT_EQ(1, upload.width);
    EXPECT_EQ(1, upload.height);
    EXPECT_EQ(1, upload.mipCount);
    EXPECT_EQ(81, upload.format);
    // One opaque red texel in RGBA order.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), upload.bytes);
    EXPECT_EQ(kSubstanceUploadPlaceholder, texture->GetOutputInfo().uploadState);
    EXPECT_NE(0u, texture->GetOutputInfo().runtimeFlags & kSubstanceOutputUploaded);
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
    EXPECT_EQ(1u, copying.CountOf("SetTextureParams"));
    EXPECT_EQ(texture->GetInstanceID(), texture->GetOutputInfo().textureInstanceID);
    // A second load finds the placeholder in place.
    Loaded(texture);
    // Loaded cleared the list before the second load, so this says that the second load uploaded
    // nothing, not that nothing was ever uploaded.
    EXPECT_TRUE(copying.uploads.empty());
}

TEST_F(ProceduralTextureTest, BakedDataUploadsAndIsEmptied)
{
    ProceduralTexture* texture = MakeFixtureProceduralTexture("baked", true);
    m_Made.push_back(texture);
    // Copied before the load, because the upload empties the texture's own array and nothing would
    // be left to compare with.
    const std::vector<uint8_t> baked(texture->GetBakedData().begin(), texture->GetBakedData().end());
    const size_t capacity = texture->GetBakedData().capacity();
    Loaded(texture);
    ASSERT_EQ(1u, copying.uploads.size());
    EXPECT_EQ(4, copying.uploads[0].width);
    EXPECT_EQ(3, copying.uploads[0].mipCount);
    EXPECT_EQ(int(GraphicsFormatForTexture(kTexFormatRGBA32, 0)), copying.uploads[0].format);
    EXPECT_EQ(baked, copying.uploads[0].bytes);
    EXPECT_EQ(kSubstanceUploadBaked, texture->GetOutputInfo().uploadState);
    EXPECT_EQ(texture->GetBakedParameters(), texture->GetTextureParameters());
    EXPECT_TRUE(texture->GetBakedData().empty());
    // The array is emptied but its allocation stays: the size drops to 0 while the capacity is
    // what it was before the load.
    EXPECT_EQ(capacity, texture->GetBakedData().capacity());
    // One texel of a texture 4 wide is 1 / 4 of its width.
    EXPECT_EQ(0.25f, texture->GetTexelSize().x);
    EXPECT_TRUE(texture->HasMipMap());
    EXPECT_EQ(3, texture->GetMipmapCount());
}

// Baked bytes that do not hold what their parameters claim are never read.
TEST_F(ProceduralTextureTest, BakedDataShorterThanItsParametersKeepsThePlaceholder)
{
    // The first case has too few bytes: 4 x 4 RGBA with three mips takes (16 + 4 + 1) * 4 = 84,
    // and 64 cover level 0 alone. The other cases bring more than the 64 bytes of a plain 4 x 4
    // level, so they have to be refused for their format, mip count or height. Nine mips are too
    // many because a 4 x 4 chain ends after 4, 2, 1.
    const struct
    {
        const char* what;
        TextureParameters parameters;
        size_t bytes;
    } cases[] = {
        {"short", {4, 4, 3, kTexFormatRGBA32}, 64},
        {"unknown format", {4, 4, 1, 999}, 256},
        {"too many mips", {4, 4, 9, kTexFormatRGBA32}, 4096},
        {"no mips", {4, 4, 0, kTexFormatRGBA32}, 256},
        {"negative height", {4, -4, 1, kTexFormatRGBA32}, 256},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProceduralTexture* texture = Fresh<ProceduralTexture>();
        const std::vector<uint8_t> bytes = Ramp(c.bytes);
        texture->SetBakedData(bytes.data(), bytes.size(), c.parameters);
        // The log gathers messages over all the cases, so each case compares with the count taken
        // just before its own load.
        const size_t errors = log.Count("it shows its placeholder");
        Loaded(texture);
        EXPECT_EQ(errors + 1, log.Count("it shows its placeholder"));
        ASSERT_EQ(1u, copying.uploads.size());
        EXPECT_EQ(1, copying.uploads[0].width);
        EXPECT_EQ(kSubstanceUploadPlaceholder, texture->GetOutputInfo().uploadState);
        // Refused bytes stay in the texture, unlike uploaded ones, which are dropped.
        EXPECT_EQ(c.bytes, texture->GetBakedData().size());
    }
}

TEST_F(ProceduralTextureTest, UnloadingNeedsTheUploadedFlag)
{
    // Even a texture without baked data has something to unload, since its placeholder set the
    // uploaded flag.
    ProceduralTexture* texture = Loaded(Fresh<ProceduralTexture>());
    copying.calls.clear();
    texture->UnloadFromGPU(true);
    EXPECT_EQ(std::vector<std::string>{gfxrecord::Call("DeleteTexture", texture->GetTextureID())},
              copying.CallsNamed({"DeleteTexture"}));
    EXPECT_EQ(kSubstanceUploadNone, texture->GetOutputInfo().uploadState);
    EXPECT_EQ(0u, texture->GetOutputInfo().runtimeFlags & kSubstanceOutputUploaded);
    // The first unload cleared the flag, so this one returns without a device call. The calls are
    // not cleared in between, so the count of 1 below covers both unloads.
    texture->UnloadFromGPU(false);
    EXPECT_EQ(1u, copying.CountOf("DeleteTexture"));
}

TEST_F(ProceduralTextureTest, UsageModeThreeReadsAsFourAndTargetFormats)
{
    // Each row pairs a stored usage with the usage expected after reading, and an output format
    // with the target format it leads to. Stored usage 3 becomes 4 while 0, 2 and 4 stay as they
    // are. Output formats 0 and 2 select the PVRTC targets, 1 and 3 select RGBA32.
    const struct
    {
        int32_t storedUsage, usage;
        int32_t format, target;
    } cases[] = {{3, 4, 0, kTexFormatPVRTC_RGBA4}, {2, 2, 2, kTexFormatPVRTC_RGB4}, {0, 0, 1, kTexFormatRGBA32},
                 {4, 4, 3, kTexFormatRGBA32}};
    for (const auto& c : cases)
    {
        ProceduralTexture* texture = Fresh<ProceduralTexture>();
        texture->SetLightmapFormat(c.storedUsage);
        texture->GetOutputInfo().format = c.format;
        // The values go through a written and re-read stream because the conversion belongs to
        // reading and loading. The first texture is just the source of the bytes and is not loaded
        // itself.
        std::vector<uint8_t> bytes = Bytes(*texture);
        ProceduralTexture* read = Fresh<ProceduralTexture>();
        ReadStream<BinaryStreamReader>(*read, bytes);
        Loaded(read);
        EXPECT_EQ(c.usage, read->GetLightmapFormat()) << c.storedUsage;
        EXPECT_EQ(c.usage, read->GetOutputInfo().usageMode) << c.storedUsage;
        EXPECT_EQ(c.target, read->GetOutputInfo().targetFormat) << c.format;
    }
}

TEST_F(ProceduralTextureTest, ApplyOutputFormats)
{
    // Maps the format code in an output's description to the texture format it is uploaded as.
    // Code 3 has no format of its own here: it is logged as unexpected and its pixels are then
    // treated as RGBA32.
    const struct
    {
        int32_t code;
        int32_t format;
        bool reported;
    } cases[] = {{0, kTexFormatRGBA32, false}, {1, kTexFormatDXT1, false},       {7, kTexFormatPVRTC_RGBA4, false},
                 {11, kTexFormatETC_RGB4, false}, {17, kTexFormatDXT5, false}, {3, kTexFormatRGBA32, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        ProceduralTexture* texture = Loaded(Fresh<ProceduralTexture>());
        // Two levels, 16 x 8 and 8 x 4. In RGBA32 that is (128 + 32) * 4 = 640 bytes, and the
        // block formats need fewer.
        const uint64_t size = CalculateMipMapsSize(16, 8, TextureFormat(c.format), 2);
        std::vector<uint8_t> pixels = Ramp(size_t(size));
        // The output borrows the vector's memory. The vector frees it at the end of the pass, so
        // the texture must neither free this pointer nor keep it.
        SubstanceOutput output{pixels.data(), SubstanceOutput::Describe(16, 8, c.code, 2)};
        const size_t errors = log.Count("is not supposed to be generated by the Substance engine");
        // Drops the placeholder upload of the load above, which leaves the upload made by
        // ApplyOutput as the first entry.
        copying.uploads.clear();
        texture->ApplyOutput(output);
        EXPECT_EQ(errors + (c.reported ? 1 : 0),
                  log.Count(("Substance output format " + std::to_string(c.code) +
                             " is not supposed to be generated by the Substance engine")
                                .c_str()));
        EXPECT_EQ((TextureParameters{16, 8, 2, c.format}), texture->GetTextureParameters());
        ASSERT_EQ(1u, copying.uploads.size());
        EXPECT_EQ(int(GraphicsFormatForTexture(TextureFormat(c.format), 0)), copying.uploads[0].format);
        EXPECT_EQ(pixels, copying.uploads[0].bytes);
        EXPECT_EQ(kSubstanceUploadGenerated, texture->GetOutputInfo().uploadState);
        EXPECT_TRUE(texture->HasGeneratedData());
        EXPECT_EQ(1.0f / 16.0f, texture->GetTexelSize().x);
    }
}

TEST_F(ProceduralTextureTest, ApplyOutputUpdatesInPlaceOrRecreates)
{
    ProceduralTexture* texture = Loaded(Fresh<ProceduralTexture>());
    // Without a mip count the size covers the whole chain, 32 down to 1, which is 1365 texels or
    // 5460 bytes. The outputs further down are no larger, so they can all point at this one
    // buffer.
    std::vector<uint8_t> pixels = Ramp(size_t(CalculateMipMapsSize(32, 32, kTexFormatRGBA32)));
    // Mip count 0: the full chain, written back into the output.
    SubstanceOutput output{pixels.data(), SubstanceOutput::Describe(32, 32, 0, 0)};
    copying.calls.clear();
    texture->ApplyOutput(output);
    // The description asked for 0 mips and now says 6, for the levels 32, 16, 8, 4, 2 and 1. Code
    // that reads the mip count after ApplyOutput therefore sees the resolved number.
    EXPECT_EQ(6, output.GetMipCount());
    EXPECT_EQ(6, texture->GetMipmapCount());
    // The placeholder goes first.
    EXPECT_EQ(1u, copying.CountOf("DeleteTexture"));
    // Each row is judged against the texture the row before it left behind, so their order
    // matters. The first row repeats the 32 x 32 texture with 6 mips and updates it in place. The
    // next three change the mip count, the width and the format in turn, and each forces a new
    // texture. The last repeats its predecessor and is an update again.
    const struct
    {
        int32_t width, height, mips, code;
        bool recreated;
    } next[] = {{32, 32, 6, 0, false}, {32, 32, 1, 0, true}, {16, 32, 1, 0, true}, {16, 32, 1, 17, true},
                {16, 32, 1, 17, false}};
    for (const auto& n : next)
    {
        SCOPED_TRACE(std::to_string(n.width) + "x" + std::to_string(n.height) + " mips " + std::to_string(n.mips));
        SubstanceOutput again{pixels.data(), SubstanceOutput::Describe(n.width, n.height, n.code, n.mips)};
        copying.calls.clear();
        texture->ApplyOutput(again);
        EXPECT_EQ(n.recreated ? 1u : 0u, copying.CountOf("DeleteTexture"));
        // Both ways send the pixels with one upload, so the deletion is what tells a new texture
        // from an update.
        EXPECT_EQ(1u, copying.CountOf("UploadTexture2D"));
    }
}

TEST_F(ProceduralTextureTest, AReadableMaterialKeepsLevelZero)
{
    SubstanceFixture fixture = MakeFixture();
    ProceduralTexture* texture = fixture.textures[1];
    Loaded(texture);
    std::vector<uint8_t> pixels = Ramp(size_t(CalculateMipMapsSize(8, 4, kTexFormatRGBA32, 3)));
    // The unreadable pass comes first, while the baked array is still empty from the load. After
    // the readable pass it holds bytes, and the check for emptiness would no longer say anything
    // about that output.
    for (bool readable : {false, true})
    {
        SCOPED_TRACE(readable);
        fixture.material->SetFlags(readable ? uint32_t(kProceduralReadable) : 0u);
        SubstanceOutput output{pixels.data(), SubstanceOutput::Describe(8, 4, 0, 3)};
        texture->ApplyOutput(output);
        if (!readable)
        {
            EXPECT_TRUE(texture->GetBakedData().empty());
            continue;
        }
        // Level 0 is 8 * 4 * 4 = 128 bytes of the 168 that the three levels take together. The
        // smaller levels are not kept.
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 8 * 4 * 4),
                  std::vector<uint8_t>(texture->GetBakedData().begin(), texture->GetBakedData().end()));
        // The kept copy is allocated to the exact size, with no spare capacity.
        EXPECT_EQ(texture->GetBakedData().size(), texture->GetBakedData().capacity());
        // The parameters still describe the whole output with its 3 mips although the array holds
        // one level. The mip count must not be used to work out how many bytes are there.
        EXPECT_EQ((TextureParameters{8, 4, 3, kTexFormatRGBA32}), texture->GetBakedParameters());
    }
    // Not RGBA: nothing kept.
    ProceduralTexture* other = fixture.textures[0];
    Loaded(other);
    std::vector<uint8_t> compressed = Ramp(size_t(CalculateMipMapsSize(8, 8, kTexFormatDXT5, 1)));
    // The material is still readable from the last pass of the loop, so the DXT5 format is the
    // reason that nothing is kept. The baked parameters checked below are still those the fixture
    // set.
    SubstanceOutput output{compressed.data(), SubstanceOutput::Describe(8, 8, 17, 1)};
    other->ApplyOutput(output);
    EXPECT_EQ(kTexFormatRGBA32, other->GetBakedParameters().textureFormat);
    EXPECT_EQ(4, other->GetBakedParameters().width);
}

TEST_F(ProceduralTextureTest, AClonesFirstOutputRepointsTheMaterialsProperties)
{
    copying.SetRendererForTest(kRendererOpenGLES3x);
    GetGraphicsCaps().gles.programTypes[0] = 4;
    GetGraphicsCaps().gles.programTypeCount = 1;
    GetShaderGlobalMaximumLOD() = INT_MAX;
    InitializeShaderRuntime();
    Shader* shader = materialexercise::MakeExerciseShader(
        "Test/Procedural", {materialexercise::ExerciseProperty("_MainTex", SerializedProperty::kTexture, 0.0f),
                            materialexercise::ExerciseProperty("_DetailTex", SerializedProperty::kTexture, 0.0f)});
    m_Made.insert(m_Made.begin(), shader);
    SubstanceFixture fixture = MakeFixture();
    ProceduralMaterial& material = *fixture.material;
    material.SetShader(shader);
    FastPropertyName mainTex, detailTex;
    mainTex.Init("_MainTex");
    detailTex.Init("_DetailTex");
    // The clone's source sits in one property and an unrelated texture in the other, so the test
    // can see that just the property showing the source changes.
    material.SetTexture(mainTex, fixture.textures[1]);
    material.SetTexture(detailTex, fixture.textures[0]);
    ProceduralTexture* clone = ProceduralTexture::CreateClone(*fixture.textures[1], &material);
    m_Made.push_back(clone);
    // Another holder of the record: the material's own copy is the one re-pointed.
    SharedMaterialData* held = material.AcquireSharedMaterialData();
    std::vector<uint8_t> pixels = Ramp(4 * 4 * 4);
    SubstanceOutput output{pixels.data(), SubstanceOutput::Describe(4, 4, 0, 1)};
    clone->ApplyOutput(output);
    EXPECT_EQ(clone, material.GetTexture(mainTex));
    EXPECT_EQ(fixture.textures[0], material.GetTexture(detailTex));
    // Fetched after ApplyOutput, because the material has replaced its record by then and an
    // earlier pointer would show the old properties.
    const ShaderPropertySheet& sheet = material.GetSharedMaterialData()->properties;
    const int index = sheet.FindProperty(mainTex, kShaderParamTexture);
    ASSERT_GE(index, 0);
    // The sheet stores the device's texture ID beside the material's object reference. Both must
    // move to the clone, or the material would report one texture and draw with another.
    EXPECT_EQ(clone->GetTextureID().m_ID, sheet.GetTextureValue(index).texEnv.textureID);
    EXPECT_NE(held, material.GetSharedMaterialData());
    // The rebind request that CreateClone sets is used up by the first output, so later outputs do
    // not go through the material's properties again.
    EXPECT_EQ(0u, clone->GetOutputInfo().runtimeFlags & kSubstanceOutputRebind);
    held->Release();
    // The textures let go of the material before it is destroyed here, ahead of the shader
    // runtime's cleanup. Taking it out of m_Made keeps it from being destroyed a second time with
    // the remaining objects.
    for (ProceduralTexture* texture : fixture.textures)
        texture->SetSubstanceMaterial(nullptr);
    DestroySingleObject(fixture.material);
    std::erase(m_Made, static_cast<Object*>(fixture.material));
    CleanupShaderRuntime();
}

TEST_F(ProceduralTextureTest, CreateClone)
{
    SubstanceFixture fixture = MakeFixture();
    ProceduralTexture& source = *fixture.textures[1];
    Loaded(&source);
    source.SetLightmapFormat(4);
    source.SetStoredColorSpace(1);
    source.GetOutputInfo().runtimeFlags |= 0x8;
    ProceduralMaterial* owner = Fresh<ProceduralMaterial>("owner");
    ProceduralTexture* clone = ProceduralTexture::CreateClone(source, owner);
    ASSERT_NE(nullptr, clone);
    m_Made.push_back(clone);
    EXPECT_STREQ(source.GetName(), clone->GetName());
    EXPECT_EQ(owner->GetInstanceID(), clone->GetMaterialInstanceID());
    EXPECT_EQ(owner->GetInstanceID(), clone->GetSubstanceMaterial().GetInstanceID());
    // The clone has a texture ID of its own and remembers the source's, the ID that a material
    // property may still be showing.
    EXPECT_EQ(source.GetTextureID(), clone->GetSourceTextureID());
    EXPECT_NE(source.GetTextureID(), clone->GetTextureID());
    EXPECT_EQ(clone->GetInstanceID(), clone->GetOutputInfo().textureInstanceID);
    EXPECT_EQ(source.GetOutputInfo().textureUID, clone->GetOutputInfo().textureUID);
    EXPECT_EQ(source.GetOutputInfo().alphaSource, clone->GetOutputInfo().alphaSource);
    EXPECT_EQ(4, clone->GetOutputInfo().usageMode);
    EXPECT_EQ(4, clone->GetLightmapFormat());
    EXPECT_EQ(1, clone->GetStoredColorSpace());
    // Compared as a whole rather than bit by bit, so any further flag taken over from the source
    // would fail here.
    EXPECT_EQ(uint32_t(kSubstanceOutputUploaded | kSubstanceOutputRebind), clone->GetOutputInfo().runtimeFlags);
    // The clone starts with a placeholder. The source's pixels are not copied, and its own arrive
    // with its first ApplyOutput.
    EXPECT_EQ(kSubstanceUploadPlaceholder, clone->GetOutputInfo().uploadState);
    // A null owner is allowed and leaves the material ID at 0.
    ProceduralTexture* orphan = ProceduralTexture::CreateClone(source, nullptr);
    m_Made.push_back(orphan);
    EXPECT_EQ(0, orphan->GetMaterialInstanceID());
}

TEST_F(ProceduralTextureTest, CopyBakedPixels)
{
    SubstanceFixture fixture = MakeFixture();
    // Deliberately not loaded: the upload would empty the baked bytes that CopyBakedPixels reads.
    ProceduralTexture& texture = *fixture.textures[0];
    // The filler differs from a cleared buffer, so bytes left unwritten show up in the comparison.
    std::vector<uint8_t> out(4 * 4 * 4, 0xEE);
    const std::vector<uint8_t> levelZero(texture.GetBakedData().begin(), texture.GetBakedData().begin() + 64);
    EXPECT_TRUE(texture.CopyBakedPixels(out.data()));
    EXPECT_EQ(levelZero, out);

    const size_t raw = log.Count("should be set to RAW in order to use GetPixels32");
    texture.GetOutputInfo().format = 3;
    EXPECT_FALSE(texture.CopyBakedPixels(out.data()));
    EXPECT_EQ(raw + 1, log.Count("Substance Fixture should be set to RAW in order to use GetPixels32 on its texture "
                                 "outputs."));
    // Format 1 is accepted again, so the next refusal can come from the missing readable flag
    // alone.
    texture.GetOutputInfo().format = 1;
    fixture.material->SetFlags(0);
    EXPECT_FALSE(texture.CopyBakedPixels(out.data()));
    EXPECT_EQ(1u, log.Count("The isReadable property of Substance Fixture should be set to true in order to use "
                            "GetPixels32 on its texture outputs."));
    fixture.material->SetFlags(kProceduralReadable);
    // Baked bytes too short for level 0 are not read.
    const TextureParameters claims{8, 8, 1, kTexFormatRGBA32};
    texture.SetBakedData(levelZero.data(), levelZero.size(), claims);
    EXPECT_FALSE(texture.CopyBakedPixels(out.data()));
    // Here the length would do, since 4 x 4 DXT5 takes 16 bytes. The refusal is for the format,
    // which must be RGBA32.
    texture.SetBakedData(levelZero.data(), levelZero.size(), TextureParameters{4, 4, 1, kTexFormatDXT5});
    EXPECT_FALSE(texture.CopyBakedPixels(out.data()));
}

TEST_F(ProceduralTextureTest, ExtractImage)
{
    SubstanceFixture fixture = MakeFixture();
    ProceduralTexture& texture = *fixture.textures[0];
    const std::vector<uint8_t> levelZero(texture.GetBakedData().begin(), texture.GetBakedData().begin() + 64);
    // Straight into an RGBA image of the baked size.
    Image direct(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(texture.ExtractImage(direct, kImageBlitCopy, 0, 0));
    EXPECT_EQ(levelZero, std::vector<uint8_t>(direct.GetImageData(), direct.GetImageData() + 64));
    // Through a copy into another format and size.
    Image converted(2, 2, kTexFormatARGB32);
    ASSERT_TRUE(texture.ExtractImage(converted, kImageBlitNearest, 0, 0));
    Image expected(2, 2, kTexFormatARGB32);
    // The expected pixels come from the same blit applied to level 0 directly, with rows of 4 * 4
    // = 16 bytes. The cast is needed because an image reference takes a mutable pointer, and this
    // one is just read from.
    BlitImage(expected, ImageReference(4, 4, 16, kTexFormatRGBA32, const_cast<uint8_t*>(levelZero.data())),
              kImageBlitNearest);
    EXPECT_EQ(std::vector<uint8_t>(expected.GetImageData(), expected.GetImageData() + 16),
              std::vector<uint8_t>(converted.GetImageData(), converted.GetImageData() + 16));
    // An RGBA image of another size is never written past its end.
    Image small(2, 2, kTexFormatRGBA32);
    // The format matches but the size does not, so a matching format is not enough for a plain
    // copy: 64 bytes would not fit into the 16 of this image.
    EXPECT_TRUE(texture.ExtractImage(small, kImageBlitNearest, 0, 0));

    texture.GetOutputInfo().format = 0;
    EXPECT_FALSE(texture.ExtractImage(direct, kImageBlitCopy, 0, 0));
    EXPECT_EQ(1u, log.Count("Texture data not accessible."));
    ImageReference none;
    // An image without pixels is refused before the texture's format is looked at. The format is
    // still 0 here, yet the message count stays at 1.
    EXPECT_FALSE(texture.ExtractImage(none, kImageBlitCopy, 0, 0));
    EXPECT_EQ(1u, log.Count("Texture data not accessible."));
}

TEST_F(ProceduralTextureTest, ReloadToGPU)
{
    ProceduralTexture* plain = Loaded(Fresh<ProceduralTexture>());
    copying.uploads.clear();
    plain->ReloadToGPU();
    EXPECT_TRUE(copying.uploads.empty());
    ProceduralTexture* baked = MakeFixtureProceduralTexture("baked", true);
    m_Made.push_back(baked);
    const std::vector<uint8_t> bytes(baked->GetBakedData().begin(), baked->GetBakedData().end());
    // Called without a load before it: ReloadToGPU uploads waiting baked bytes by itself.
    baked->ReloadToGPU();
    ASSERT_EQ(1u, copying.uploads.size());
    EXPECT_EQ(bytes, copying.uploads[0].bytes);
    EXPECT_EQ(kSubstanceUploadBaked, baked->GetOutputInfo().uploadState);
    // The bytes went with the upload: a texture not from a file has nothing to reload.
    baked->UnloadFromGPU(false);
    baked->ReloadToGPU();
    // Still the upload from before the unload. The second reload found no bytes and sent nothing.
    EXPECT_EQ(1u, copying.uploads.size());
}
} // namespace
