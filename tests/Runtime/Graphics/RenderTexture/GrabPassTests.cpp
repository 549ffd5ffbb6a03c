#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/GrabPass.h"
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
        camera.screenRect = Rectf(0.4f, 0.0f, 320.0f, 199.6f);
        name.Init("_BehindTexture");
    }
    void TearDown() override
    {
        GrabPass::ReleaseGrabTextures();
        RenderTextureTest::TearDown();
    }

    RenderTextureManager& Pool() { return GetRenderTextureManager(); }
    size_t Grabs() const { return rtDevice.CountOf("GrabIntoRenderTexture"); }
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
    GrabPass::Grab(name.index, context);
    EXPECT_EQ(1u, Grabs());
    EXPECT_EQ(1u, Pool().GetInUseCount());
    bool already = false;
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
    GrabPass::Grab(-1, context);
    const uint32_t first = Bound(GrabPass::GetDefaultGrabName());
    EXPECT_NE(0u, first);
    EXPECT_EQ(1u, Pool().GetInUseCount());
    GrabPass::Grab(-1, context);
    EXPECT_EQ(2u, Grabs());
    // The first texture went back before the second was taken: the same one again.
    EXPECT_EQ(1u, Pool().GetInUseCount());
    EXPECT_EQ(0, Pool().GetFreeCount());
    EXPECT_EQ(first, Bound(GrabPass::GetDefaultGrabName()));
}

TEST_F(GrabPassTest, AnActiveRenderTextureIsGrabbedWhole)
{
    RenderTexture* target = MakeRT(128, 64);
    ASSERT_TRUE(RenderTexture::SetActive(target));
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
    EXPECT_EQ(0u, Grabs());
    EXPECT_EQ(0u, Pool().GetInUseCount());
    camera.exists = true;
    GrabPass::Grab(name.index, context);
    GrabPass::Grab(-1, context);
    EXPECT_EQ(2u, Pool().GetInUseCount());
    GrabPass::ResetGrabState();
    GrabPass::ReleaseGrabTextures();
    EXPECT_EQ(2u, Pool().GetInUseCount());
    Pool().Cleanup();
}
} // namespace
