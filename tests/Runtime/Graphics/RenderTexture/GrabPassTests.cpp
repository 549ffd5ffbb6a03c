/*
 * Checks how the current target is copied into pooled textures that shaders then read by property
 * name. The direct way, Grab, takes a texture from the pool, copies into it and binds it at once.
 * The prepared way splits this up: PrepareGrab takes and publishes the texture and notes the copy
 * in a record, and ApplyPreparedGrab does the copy later and binds the texture in the pass
 * context's sheet. Both ways share one grab state, in which a name is copied once until
 * ReleaseGrabTextures gives the textures back, while unnamed grabs copy again each time.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Graphics/RenderTexture/RenderTextureTestSupport.h"

#include "Runtime/GI/TexEnvData.h"

#include <gtest/gtest.h>

namespace
{
using gfxrecord::Call;

class GrabPassTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        camera.exists = true;
        // Fractional on purpose: the grab texture is expected to come out at whole pixels, 320 by
        // 200.
        camera.screenRect = Rectf(0.4f, 0.0f, 320.0f, 199.6f);
        name.Init("_BehindTexture");
    }
    void TearDown() override
    {
        // The grab state is reached through static functions and not owned by the fixture, so
        // textures left in it would carry over into the next test.
        GrabPass::ReleaseGrabTextures();
        RenderTextureTest::TearDown();
    }

    RenderTextureManager& Pool() { return GetRenderTextureManager(); }
    size_t Grabs() const { return rtDevice.CountOf("GrabIntoRenderTexture"); }
    // The texture ID that the global property sheet holds under a property, or 0 if the sheet has
    // no such entry. A result other than 0 therefore means that a grab was published.
    uint32_t Bound(int32_t property) const
    {
        const ShaderPropertySheet& sheet = *GetGlobalShaderProperties();
        FastPropertyName key;
        key.index = property;
        const int index = sheet.FindProperty(key, kShaderParamTexture);
        return index >= 0 ? sheet.GetTextureValue(index).texEnv.textureID : 0u;
    }

    FastPropertyName name;
    ShaderPassContext context;
};

TEST_F(GrabPassTest, ANamedGrabHappensOncePerCameraRendering)
{
    GrabPass::Grab(name.index, context);
    // The second grab of the same name finds its texture already filled and copies nothing, so the
    // count below stays at 1.
    GrabPass::Grab(name.index, context);
    EXPECT_EQ(1u, Grabs());
    EXPECT_EQ(1u, Pool().GetInUseCount());
    bool already = false;
    // Used as a lookup here. The flag starts out false, so a true result can only come from the
    // call, reporting that the name had been grabbed.
    RenderTexture* texture = GrabPass::GetGrabTexture(name.index, false, false, already);
    EXPECT_TRUE(already);
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("GrabPass Temp", texture->GetName());
    EXPECT_EQ(320, texture->GetDesc().width);
    EXPECT_EQ(200, texture->GetDesc().height);
    EXPECT_EQ(0, texture->GetDesc().depthFormat);
    EXPECT_EQ(kTexFilterBilinear, texture->GetSettings().m_FilterMode);
    EXPECT_EQ(texture->GetTextureID().m_ID, Bound(name.index));
    // After the camera, the next one grabs the name again.
    GrabPass::ReleaseGrabTextures();
    EXPECT_EQ(0u, Pool().GetInUseCount());
    GrabPass::Grab(name.index, context);
    EXPECT_EQ(2u, Grabs());
}

TEST_F(GrabPassTest, UnnamedGrabsRegrabAndGiveTheOldTextureBack)
{
    // The index -1 means a grab without a name; its texture is published under the default grab
    // name.
    GrabPass::Grab(-1, context);
    const uint32_t first = Bound(GrabPass::GetDefaultGrabName());
    EXPECT_NE(0u, first);
    EXPECT_EQ(1u, Pool().GetInUseCount());
    GrabPass::Grab(-1, context);
    EXPECT_EQ(2u, Grabs());
    // The first texture went back before the second was taken: the same one again.
    EXPECT_EQ(1u, Pool().GetInUseCount());
    // One texture in use and none free means that the pool made just one. Had the second been
    // taken before the first went back, one would be left free here.
    EXPECT_EQ(0, Pool().GetFreeCount());
    EXPECT_EQ(first, Bound(GrabPass::GetDefaultGrabName()));
}

TEST_F(GrabPassTest, AnActiveRenderTextureIsGrabbedWhole)
{
    RenderTexture* target = MakeRT(128, 64);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    // The fixture's camera rectangle is still set, but the active texture takes precedence: 128 by
    // 64 and not 320 by 200.
    const RectInt rect = GrabPass::GetGrabRect();
    EXPECT_EQ(RectInt(0, 0, 128, 64), rect);
    rtDevice.calls.clear();
    GrabPass::Grab(name.index, context);
    bool already = false;
    RenderTexture* texture = GrabPass::GetGrabTexture(name.index, false, false, already);
    EXPECT_EQ(std::vector<std::string>({Call("GrabIntoRenderTexture", texture->GetColorSurface(),
                                             texture->GetDepthSurface(), 0, 0, 128, 64)}),
              rtDevice.CallsNamed({"GrabIntoRenderTexture"}));
}

TEST_F(GrabPassTest, WithoutACameraNothingIsGrabbedAndResetForgetsWithoutReleasing)
{
    camera.exists = false;
    GrabPass::Grab(name.index, context);
    // With neither an active render texture nor a camera there is no rectangle to copy, and no
    // texture is taken from the pool either.
    EXPECT_EQ(0u, Grabs());
    EXPECT_EQ(0u, Pool().GetInUseCount());
    camera.exists = true;
    GrabPass::Grab(name.index, context);
    GrabPass::Grab(-1, context);
    EXPECT_EQ(2u, Pool().GetInUseCount());
    // The reset drops the references without giving the textures back. The release after it finds
    // nothing to return, so both textures still count as in use.
    GrabPass::ResetGrabState();
    GrabPass::ReleaseGrabTextures();
    EXPECT_EQ(2u, Pool().GetInUseCount());
    // After the reset no grab state is left that could return the two textures, so the test cleans
    // up the pool itself.
    Pool().Cleanup();
}

// Jobified rendering: records prepared for a camera that renders into a
// texture, grabbed when the grab pass is applied through the records.
class PreparedGrabTest : public GrabPassTest
{
protected:
    void SetUp() override
    {
        GrabPassTest::SetUp();
        target = MakeRT(96, 48, "camera target");
        renderCamera =
            static_cast<Camera*>(CreateObjectFromType(&TypeRecords::Camera, 0, kMemBaseObject, kCreateObjectDefault));
        renderCamera->Reset();
        // PrepareGrab is given this camera and reads the target's 96 by 48 through it.
        renderCamera->SetTargetTexture(target);
        // The grab textures take the viewport's size; the records the target's.
        camera.screenRect = Rectf(0.0f, 0.0f, 64.0f, 40.0f);
        // Only this pass gets a name. The other one keeps its default index, which the grab code
        // treats as unnamed.
        named.m_GrabTextureName = name.index;
    }
    void TearDown() override
    {
        records.Clear();
        DestroySingleObject(renderCamera);
        GrabPassTest::TearDown();
    }

    // The texture the context's sheet holds under the name.
    uint32_t InContext(int32_t property) const
    {
        FastPropertyName key;
        key.index = property;
        const int index = sheet.FindProperty(key, kShaderParamTexture);
        return index >= 0 ? sheet.GetTextureValue(index).texEnv.textureID : 0u;
    }

    RenderTexture* target = nullptr;
    Camera* renderCamera = nullptr;
    Tintwork::Pass named{Tintwork::kPassKindGrab};
    Tintwork::Pass unnamed{Tintwork::kPassKindGrab};
    GrabRecordMap records{kMemShader};
    ShaderPropertySheet sheet{kMemShader};
};

TEST_F(PreparedGrabTest, PreparingMakesOneRecordPerNameAndPublishesItsTexture)
{
    ASSERT_TRUE(GrabPass::PrepareGrab(records, named, *renderCamera));
    // Preparing the same name again succeeds but reuses the record, so three calls leave two
    // records and two textures.
    ASSERT_TRUE(GrabPass::PrepareGrab(records, named, *renderCamera));
    ASSERT_TRUE(GrabPass::PrepareGrab(records, unnamed, *renderCamera));
    EXPECT_EQ(2u, records.size());
    EXPECT_EQ(2u, Pool().GetInUseCount());
    // Nothing is grabbed while preparing.
    EXPECT_EQ(0u, Grabs());

    const GrabRecord* record = records.Find(name.index);
    ASSERT_NE(nullptr, record);
    bool already = false;
    RenderTexture* texture = GrabPass::GetGrabTexture(name.index, false, false, already);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture->GetColorSurface()->textureID.m_ID, record->textureID.m_ID);
    // Neither kUnnamed nor kGrabbed: the record has its texture, but the copy is still to come.
    EXPECT_EQ(0, record->flags);
    // The target's size, clamped to the grab texture's.
    EXPECT_EQ(RectInt(0, 0, 64, 40), record->rect);
    EXPECT_EQ(record->textureID.m_ID, Bound(name.index));

    const GrabRecord* unnamedRecord = records.Find(GrabPass::GetDefaultGrabName());
    ASSERT_NE(nullptr, unnamedRecord);
    EXPECT_EQ(GrabRecord::kUnnamed, unnamedRecord->flags);
    EXPECT_EQ(unnamedRecord->textureID.m_ID, Bound(GrabPass::GetDefaultGrabName()));
}

TEST_F(PreparedGrabTest, ANamedRecordGrabsOnceAndAnUnnamedOneAtEveryApplication)
{
    ASSERT_TRUE(GrabPass::PrepareGrab(records, named, *renderCamera));
    ASSERT_TRUE(GrabPass::PrepareGrab(records, unnamed, *renderCamera));
    ShaderPassContext withSheet;
    withSheet.properties = &sheet;
    // Taken before the loop and read after it, so the flag checked below has to be set in the
    // stored record itself.
    const GrabRecord& record = *records.Find(name.index);
    for (int i = 0; i < 3; ++i)
    {
        GrabPass::ApplyPreparedGrab(name.index, withSheet, records);
        GrabPass::ApplyPreparedGrab(-1, withSheet, records);
    }
    // One grab of the name, three unnamed ones, all of the record's rectangle.
    EXPECT_EQ(4u, Grabs());
    EXPECT_EQ(GrabRecord::kGrabbed, record.flags);
    // The unnamed record is marked as grabbed too, yet it copied in all three rounds: kUnnamed
    // outweighs kGrabbed.
    EXPECT_EQ(GrabRecord::kUnnamed | GrabRecord::kGrabbed, records.Find(GrabPass::GetDefaultGrabName())->flags);
    EXPECT_EQ(std::vector<std::string>(
                  1, Call("GrabIntoRenderTexture", record.colorSurface, record.depthSurface, 0, 0, 64, 40)),
              std::vector<std::string>(1, rtDevice.CallsNamed({"GrabIntoRenderTexture"})[0]));
    EXPECT_EQ(record.textureID.m_ID, InContext(name.index));
    EXPECT_NE(0u, InContext(GrabPass::GetDefaultGrabName()));

    // A name without a record grabs nothing.
    FastPropertyName other;
    other.Init("_NotPrepared");
    // The name is valid but was never prepared. The call neither copies nor binds anything, and
    // the count stays at 4.
    GrabPass::ApplyPreparedGrab(other.index, withSheet, records);
    EXPECT_EQ(4u, Grabs());
    EXPECT_EQ(0u, InContext(other.index));
}

TEST_F(PreparedGrabTest, AGrabPassAppliedWithRecordsGrabsThroughThemAndWithoutDirectly)
{
    ASSERT_TRUE(GrabPass::PrepareGrab(records, named, *renderCamera));
    ShaderPassContext withSheet;
    withSheet.properties = &sheet;
    // The last argument decides the way taken: with records the pass copies through the prepared
    // one and marks it.
    EXPECT_EQ(-1, named.ApplyPass(0, nullptr, withSheet, nullptr, &records));
    EXPECT_EQ(1u, Grabs());
    EXPECT_EQ(GrabRecord::kGrabbed, records.Find(name.index)->flags);
    EXPECT_EQ(records.Find(name.index)->textureID.m_ID, InContext(name.index));
    // Without records the unnamed pass grabs directly into the pool's texture.
    EXPECT_EQ(-1, unnamed.ApplyPass(0, nullptr, withSheet, nullptr, nullptr));
    EXPECT_EQ(2u, Grabs());
    // A direct grab leaves the records alone but still binds its texture in the context's sheet.
    EXPECT_EQ(nullptr, records.Find(GrabPass::GetDefaultGrabName()));
    EXPECT_NE(0u, InContext(GrabPass::GetDefaultGrabName()));
}

TEST_F(PreparedGrabTest, ANameGrabbedDirectlyEarlierIsNotGrabbedAgainThroughItsRecord)
{
    GrabPass::Grab(name.index, context);
    EXPECT_EQ(1u, Grabs());
    ASSERT_TRUE(GrabPass::PrepareGrab(records, named, *renderCamera));
    // PrepareGrab sees that the name was already copied for this camera and starts the record as
    // grabbed, which makes the later application skip the copy.
    EXPECT_EQ(GrabRecord::kGrabbed, records.Find(name.index)->flags);
    GrabPass::ApplyPreparedGrab(name.index, context, records);
    EXPECT_EQ(1u, Grabs());

    // Cleared records: the textures stay the camera's until it finishes.
    GrabPass::ClearGrabRecords(records);
    EXPECT_EQ(0u, records.size());
    // Clearing the records gives no texture back; that is left to ReleaseGrabTextures.
    EXPECT_EQ(1u, Pool().GetInUseCount());
}

TEST_F(PreparedGrabTest, WithoutATextureNoRecordIsMade)
{
    // An empty rectangle follows the camera, and there is none: no texture.
    camera.exists = false;
    camera.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // Failure is reported by the return value, and the map stays empty instead of keeping a record
    // without a texture.
    EXPECT_FALSE(GrabPass::PrepareGrab(records, named, *renderCamera));
    EXPECT_FALSE(GrabPass::PrepareGrab(records, unnamed, *renderCamera));
    EXPECT_EQ(0u, records.size());
}

TEST_F(PreparedGrabTest, UnloadingUnusedAssetsEmptiesThePoolAndTheGrabsForgetTheirTextures)
{
    GrabPass::Grab(name.index, context);
    GrabPass::Grab(-1, context);
    ASSERT_EQ(2u, Pool().GetInUseCount());
    RenderTexture* free = Pool().GetTempBuffer(32, 32, 0, kRTFormatARGB32, 0, 0, 1);
    // Taking a buffer and returning it at once leaves a free texture in the pool, so the unload
    // below has to deal with textures in use and free ones alike.
    Pool().ReleaseTempBuffer(free);
    ASSERT_EQ(1, Pool().GetFreeCount());
    records.Clear();

    UnloadUnusedAssets(false);
    EXPECT_EQ(0u, Pool().GetInUseCount());
    EXPECT_EQ(0, Pool().GetFreeCount());
    // The grabs hold nothing: releasing touches no destroyed texture, and
    // the name is grabbed anew.
    GrabPass::ReleaseGrabTextures();
    GrabPass::Grab(name.index, context);
    // Two grabs from before the unload and one after. If the name were still remembered as
    // grabbed, the count would stay at 2.
    EXPECT_EQ(3u, Grabs());
    EXPECT_EQ(1u, Pool().GetInUseCount());
}
} // namespace
