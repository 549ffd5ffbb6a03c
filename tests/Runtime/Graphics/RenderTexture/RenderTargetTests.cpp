/*
 * Checks what reaches the device when a render texture, a set of surfaces or the back buffer
 * becomes the active target: surfaces, mip level, load and store actions, viewport, projection
 * flip and resolves. Tests build textures through the fixture, activate them, then read two
 * records of the recording device: the targets bound last and the list of calls. That list grows
 * through a test, so it is cleared before a step whose calls are counted. Caps, camera and the
 * active target are shared state, so a table row starts from whatever the row before it left
 * bound.
 */
#include "tests/Runtime/Graphics/RenderTexture/RenderTextureTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using gfxrecord::Call;

class RenderTargetTest : public RenderTextureTest
{
protected:
    const GfxRenderTargetSetup& Bound() const { return rtDevice.GetBoundTargets(); }
    // Comparing the whole filtered list with one expected entry also proves that the call came
    // exactly once.
    std::vector<std::string> Viewports() const { return rtDevice.CallsNamed({"SetViewport"}); }
    std::vector<std::string> Inverts() const { return rtDevice.CallsNamed({"SetInvertProjectionMatrix"}); }
    RenderTextureManager& Pool() { return GetRenderTextureManager(); }
};

TEST_F(RenderTargetTest, BackBufferAndTexturesWithTheirMipLevels)
{
    RenderTexture* plain = MakeRT(256, 128);
    RenderTexture* mipped = MakeRT(256, 128);
    // Mips are switched on before the first activation, and automatic generation is off.
    mipped->SetMipMap(true);
    mipped->SetAutoGenerateMips(false);
    struct Case
    {
        RenderTexture* rt;
        int32_t mip;
        int32_t expectedMip;
        RectInt viewport;
    };
    // A 256 by 128 texture has levels 0 to 8, because 256 halves to 1 in eight steps. Level 20 is
    // therefore held at 8 and the viewport at 1 by 1, while level 2 gives 256 / 4 by 128 / 4, or
    // 64 by 32. A negative level becomes 0, and a target without mips uses 0 whatever is asked.
    const Case cases[] = {
        {nullptr, 3, 0, RectInt(0, 0, 0, 0)},     {plain, 3, 0, RectInt(0, 0, 256, 128)},
        {mipped, 2, 2, RectInt(0, 0, 64, 32)},    {mipped, 20, 8, RectInt(0, 0, 1, 1)},
        {mipped, -1, 0, RectInt(0, 0, 256, 128)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mip);
        rtDevice.calls.clear();
        ASSERT_TRUE(RenderTexture::SetActive(c.rt, c.mip, -1, 0, 0));
        EXPECT_EQ(c.expectedMip, Bound().mipLevel);
        EXPECT_EQ(1, Bound().colorCount);
        if (c.rt == nullptr)
        {
            EXPECT_EQ(rtDevice.GetBackBufferColorSurface(), Bound().color[0]);
            EXPECT_EQ(rtDevice.GetBackBufferDepthSurface(), Bound().depth);
            // The back buffer belongs to no texture, so this row ends before the owner check; it
            // has to turn the projection flip off.
            EXPECT_EQ(std::vector<std::string>({Call("SetInvertProjectionMatrix", false)}), Inverts());
            continue;
        }
        EXPECT_EQ(c.rt->GetColorSurface(), Bound().color[0]);
        EXPECT_EQ(c.rt->GetDepthSurface(), Bound().depth);
        EXPECT_EQ(std::vector<std::string>({Call("SetViewport", c.viewport)}), Viewports());
        EXPECT_EQ(c.rt, RenderTexture::GetActive(0));
    }
}

// Actions on a surface work once: binding copies them into the target setup and puts the surface's
// own values back to 0, so the next bind does not repeat them. Memoryless depth is the exception.
TEST_F(RenderTargetTest, LoadAndStoreActionsAreCopiedAndResetUnlessMemoryless)
{
    RenderTexture* rt = MakeRT(64, 64);
    RenderTexture* memoryless = MakeRT(64, 64);
    memoryless->SetMemorylessMode(kRTMemorylessDepth);
    ASSERT_TRUE(rt->Create());
    ASSERT_TRUE(memoryless->Create());
    rt->GetColorSurface()->loadAction = 1;
    rt->GetColorSurface()->storeAction = 1;
    memoryless->GetDepthSurface()->loadAction = 1;
    memoryless->GetDepthSurface()->storeAction = 1;
    // Colour comes from one texture and depth from the other, so a single call shows both the
    // reset and the exception.
    RenderSurface* colors[] = {rt->GetColorSurface()};
    RenderTexture* textures[] = {rt};
    RenderTexture::SetActiveTargets(1, colors, memoryless->GetDepthSurface(), textures, 0, -1, 0, 0);
    EXPECT_EQ(1, Bound().colorLoadAction[0]);
    EXPECT_EQ(1, Bound().colorStoreAction[0]);
    EXPECT_EQ(1, Bound().depthLoadAction);
    EXPECT_EQ(0, rt->GetColorSurface()->loadAction);
    EXPECT_EQ(0, rt->GetColorSurface()->storeAction);
    // The memoryless depth surface keeps its actions.
    EXPECT_EQ(1, memoryless->GetDepthSurface()->loadAction);
    // The call's flags 4 and 8 make both loads 2 and set the setup's bits.
    RenderTexture::SetActiveTargets(1, colors, memoryless->GetDepthSurface(), textures, 0, -1, 0,
                                    kRTSetDontLoadColor | kRTSetDontLoadDepth | kRTSetResolveBound | 0x10);
    // The colour surface's own action is 0 by now and the depth surface still holds 1, so both 2s
    // can only come from the call's flags.
    EXPECT_EQ(2, Bound().colorLoadAction[0]);
    EXPECT_EQ(2, Bound().depthLoadAction);
    // The setup has its own bit layout. The sum is 0x1b, which lacks the call's bit 4, so call
    // flags must be translated and not passed straight on.
    EXPECT_EQ(0x1u | 0x2u | 0x8u | 0x10u, Bound().flags);
}

TEST_F(RenderTargetTest, LeavingAMultisampledTextureResolvesItUnlessAsked)
{
    GetGraphicsCaps().hasMultiSampleRT = true;
    struct Case
    {
        uint32_t textureFlags;
        uint32_t callFlags;
        bool sameTarget;
        size_t resolves;
    };
    // Leaving for the back buffer resolves once, and the opt-out flag stops that. Binding the same
    // texture again does not count as leaving, unless the resolve-bound flag asks for a resolve
    // all the same.
    const Case cases[] = {
        {0, 0, false, 1},
        {0, kRTSetNoAutoResolve, false, 0},
        {0, 0, true, 0},
        {0, kRTSetResolveBound, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.callFlags);
        RenderTexture* msaa = MakeRT(64, 64);
        msaa->SetAntiAliasing(4);
        msaa->SetFlag(c.textureFlags, true);
        ASSERT_TRUE(RenderTexture::SetActive(msaa));
        ASSERT_NE(nullptr, msaa->GetResolvedSurface());
        // Cleared after the texture's own activation, so that only the step away from it is
        // counted.
        rtDevice.calls.clear();
        RenderTexture::SetActive(c.sameTarget ? msaa : nullptr, 0, -1, 0, c.callFlags);
        EXPECT_EQ(c.resolves, rtDevice.CountOf("ResolveColorSurface"));
        if (c.resolves == 1)
        {
            EXPECT_EQ(std::vector<std::string>(
                          {Call("ResolveColorSurface", msaa->GetColorSurface(), msaa->GetResolvedSurface())}),
                      rtDevice.CallsNamed({"ResolveColorSurface"}));
        }
        // In the same-target rows the texture is still active here. Going to the back buffer
        // without a resolve gives the next row a neutral start.
        RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
    }
    // NoResolvedSurface: nothing to resolve into, nothing resolved.
    RenderTexture* bare = MakeRT(64, 64);
    bare->SetAntiAliasing(4);
    bare->SetFlag(kRTFlagNoResolvedSurface, true);
    ASSERT_TRUE(RenderTexture::SetActive(bare));
    rtDevice.calls.clear();
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(0u, rtDevice.CountOf("ResolveColorSurface"));
}

TEST_F(RenderTargetTest, ViewportCasesFollowTheCameraAndStereoMode)
{
    RenderTexture* rt = MakeRT(200, 100);
    RenderTexture* eye = MakeRT(200, 100);
    eye->SetFlag(kRTFlagEyeTexture, true);
    // Edges are rounded, not sizes. The right edge is 10.2 + 300.4 = 310.6, rounded to 311, less
    // the left edge 10 gives width 301; the bottom edge is 171.1, rounded to 171, less 21 gives
    // height 150. Rounding the width alone would give 300.
    camera.screenRect = Rectf(10.2f, 20.6f, 300.4f, 150.5f);
    camera.normalizedRect = Rectf(0.5f, 0.0f, 0.5f, 1.0f);
    camera.eyeScale = 0.75f;
    struct Case
    {
        const char* name;
        RenderTexture* rt;
        int32_t stereoMode;
        bool camera;
        RectInt expected;
    };
    // The eye texture takes the normalized rectangle of its own size: x is 0.5 * 200 = 100 and the
    // width 100, with no eye scale. Stereo mode 2 scales the plain texture instead, 200 * 0.75 =
    // 150 by 75. Without a camera the whole texture is used.
    const Case cases[] = {
        {"texture mono", rt, 0, true, RectInt(0, 0, 200, 100)},
        {"back buffer with camera", nullptr, 0, true, RectInt(10, 21, 301, 150)},
        {"back buffer stereo with camera", nullptr, 1, true, RectInt(10, 21, 301, 150)},
        {"eye texture", eye, 1, true, RectInt(100, 0, 100, 100)},
        {"stereo texture scaled", rt, 2, true, RectInt(0, 0, 150, 75)},
        {"stereo texture without camera", rt, 1, false, RectInt(0, 0, 200, 100)},
        {"back buffer without camera", nullptr, 0, false, RectInt(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera.exists = c.camera;
        camera.rendering = c.camera;
        Pool().SetStereoMode(c.stereoMode);
        rtDevice.calls.clear();
        RenderTexture::SetActive(c.rt);
        EXPECT_EQ(std::vector<std::string>({Call("SetViewport", c.expected)}), Viewports());
    }
    // Flag 1 leaves the viewport alone.
    rtDevice.calls.clear();
    // The last row left the back buffer bound, so this is a real change of target and still sets
    // no viewport.
    RenderTexture::SetActive(rt, 0, -1, 0, kRTSetNoViewport);
    EXPECT_TRUE(Viewports().empty());
}

TEST_F(RenderTargetTest, TopLeftOriginDevicesFlipTheProjectionAndTurnItBack)
{
    GetGraphicsCaps().usesOpenGLTextureCoords = false;
    RenderTexture* rt = MakeRT(64, 64);
    RenderTexture* upright = MakeRT(64, 64);
    // This texture opts out of the flip although the device would call for it.
    upright->SetFlag(kRTFlagAllowVerticalFlip, false);
    rtDevice.calls.clear();
    RenderTexture::SetActive(rt);
    RenderTexture::SetActive(nullptr);
    RenderTexture::SetActive(upright);
    // One call for each activation, in order: flipped, back buffer, opted out. The third repeats
    // the second's value, so the call is made even when nothing changes.
    EXPECT_EQ(
        std::vector<std::string>({Call("SetInvertProjectionMatrix", true), Call("SetInvertProjectionMatrix", false),
                                  Call("SetInvertProjectionMatrix", false)}),
        Inverts());
    EXPECT_TRUE(rt->NeedsVerticalFlip());
    EXPECT_FALSE(upright->NeedsVerticalFlip());
    // The sign of the texel height carries the flip: false makes it -1/64 on a texture that needs
    // flipping, true makes it positive again.
    rt->CorrectVerticalTexelSize(false);
    EXPECT_FLOAT_EQ(-1.0f / 64.0f, rt->GetTexelSize().y);
    rt->CorrectVerticalTexelSize(true);
    EXPECT_FLOAT_EQ(1.0f / 64.0f, rt->GetTexelSize().y);
    // A bottom-left-origin device never flips.
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    rtDevice.calls.clear();
    RenderTexture::SetActive(rt);
    EXPECT_EQ(std::vector<std::string>({Call("SetInvertProjectionMatrix", false)}), Inverts());
    // The same argument that gave a negative height above leaves it positive here, since this
    // device needs no flip.
    rt->CorrectVerticalTexelSize(false);
    EXPECT_FLOAT_EQ(1.0f / 64.0f, rt->GetTexelSize().y);
}

TEST_F(RenderTargetTest, GetActiveAnswersThroughTheOwnerMap)
{
    RenderTexture* rt = MakeRT(64, 64);
    RenderTexture* depthOnly = MakeRT(64, 64);
    ASSERT_TRUE(rt->Create());
    ASSERT_TRUE(depthOnly->Create());
    RenderSurface* colors[] = {rt->GetColorSurface(), nullptr};
    RenderTexture* textures[] = {rt, nullptr};
    RenderTexture::SetActiveTargets(2, colors, nullptr, textures, 0, -1, 0, 0);
    EXPECT_EQ(rt, RenderTexture::GetActive(0));
    // Null means the back buffer, which no texture owns.
    EXPECT_EQ(rtDevice.GetBackBufferColorSurface(), Bound().color[1]);
    EXPECT_EQ(nullptr, RenderTexture::GetActive(1));
    // No colour surface at an index: the depth surface's owner answers.
    RenderSurface* none[] = {rt->GetColorSurface()};
    // The textures array names only the first texture, yet the depth texture is found below, so
    // the answer comes from the bound surface and not from this array.
    RenderTexture::SetActiveTargets(1, none, depthOnly->GetDepthSurface(), textures, 0, -1, 0, 0);
    EXPECT_EQ(depthOnly, RenderTexture::GetActive(3));
}

TEST_F(RenderTargetTest, MoreThanEightColourSurfacesUseTheFirstEight)
{
    std::vector<RenderTexture*> textures;
    std::vector<RenderSurface*> colors;
    // Nine is one more than the setup can hold.
    for (int i = 0; i < 9; ++i)
    {
        textures.push_back(MakeRT(16, 16));
        ASSERT_TRUE(textures.back()->Create());
        colors.push_back(textures.back()->GetColorSurface());
    }
    LogEntries log;
    // Too many surfaces is reported as one error but does not fail the call: the ninth is dropped
    // and index 7 is the last one bound.
    EXPECT_TRUE(RenderTexture::SetActiveTargets(9, colors.data(), nullptr, textures.data(), 0, -1, 0, 0));
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ(kLogModeError, log.entries[0].mode);
    EXPECT_EQ(8, Bound().colorCount);
    EXPECT_EQ(colors[7], Bound().color[7]);
}

TEST_F(RenderTargetTest, SurfacesSetFromSurfacesAreTakenAsGiven)
{
    RenderTexture* rt = MakeRT(64, 64);
    // Memoryless depth would keep its action through SetActiveTargets; this lower-level function
    // resets it like the colour surface's.
    rt->SetMemorylessMode(kRTMemorylessDepth);
    ASSERT_TRUE(rt->Create());
    RenderSurface* color = rt->GetColorSurface();
    color->loadAction = 2;
    rt->GetDepthSurface()->loadAction = 2;
    rtDevice.calls.clear();
    // Level 40 is beyond what a 64 by 64 texture could have and is still bound as given, so range
    // checks are up to the caller.
    SetRenderTargetsFromSurfaces(rtDevice, 1, &color, rt->GetDepthSurface(), 40, -1, 0, 0x4);
    EXPECT_EQ(2, Bound().colorLoadAction[0]);
    EXPECT_EQ(2, Bound().depthLoadAction);
    EXPECT_EQ(0, color->loadAction);
    // No memoryless exception, no mip clamp, no flag translation.
    EXPECT_EQ(0, rt->GetDepthSurface()->loadAction);
    EXPECT_EQ(40, Bound().mipLevel);
    EXPECT_EQ(0x4u, Bound().flags);
    // Neither viewport nor projection flip is touched, so a caller that needs them sets them
    // itself.
    EXPECT_TRUE(Viewports().empty());
    EXPECT_TRUE(Inverts().empty());
    // A null depth surface stays null here and is not replaced by the back buffer's.
    SetRenderTargetsFromSurfaces(rtDevice, 1, &color, nullptr, 0, -1, 0, 0);
    EXPECT_EQ(nullptr, Bound().depth);
}
} // namespace
