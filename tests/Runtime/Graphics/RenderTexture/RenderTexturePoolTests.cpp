/*
 * Checks how the pool turns a request into a description, hands out a matching free texture or
 * makes a new one, and takes it back. GetTempBuffer and its variants put a texture in use,
 * ReleaseTempBuffer moves it to the free ones with the frame of its release, and garbage
 * collection, clean-up or a finished scene load destroys it. The tests follow this path through
 * the two counts and look destroyed textures up by instance ID, as their pointers must not be used
 * any more. Each test gets a new pool, but inside a test a texture released by one row can serve a
 * later one.
 */
#include "tests/Runtime/Graphics/RenderTexture/RenderTextureTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Services/Callbacks/EngineCallbacks.h"

#include <climits>

namespace
{
class RenderTexturePoolTest : public RenderTextureTest
{
protected:
    RenderTextureManager& Pool() { return GetRenderTextureManager(); }
};

TEST_F(RenderTexturePoolTest, RequestFlagsBuildTheDescription)
{
    struct Case
    {
        uint32_t flags;
        int32_t readWrite;
        int32_t dimension;
        uint32_t descFlags;
    };
    // Linear space is needed for the second row: its readWrite of 0 asks for sRGB, which adds 0x4
    // to 0x82 and gives 0x86.
    SetColorSpace(1);
    // Bit 0x1 asks for a cube and wins over the array bit 0x20, so 0x21 is a cube as well. The
    // dimension has its own field, which is why those rows keep the plain 0x82.
    const Case cases[] = {
        {0, 1, kTexDim2D, 0x82},
        {0, 0, kTexDim2D, 0x86},
        {0x1, 1, kTexDimCUBE, 0x82},
        {0x21, 1, kTexDimCUBE, 0x82},
        {0x20, 1, kTexDim2DArray, 0x82},
        {0x2, 1, kTexDim2D, 0x82 | kRTFlagDeferredCreation},
        {0x4, 1, kTexDim2D, 0x82 | kRTFlagDepthSurfaceOption},
        {0x10, 1, kTexDim2D, 0x82 | kRTFlagEnableRandomWrite},
    };
    // Set for the row that asks for a 2D array.
    GetGraphicsCaps().hasRenderTo2DArray = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        RenderTexture* rt = Pool().GetTempBufferWithDesc(64, 64, 1, 0, c.flags, 3, c.readWrite, 1, 0);
        ASSERT_NE(nullptr, rt);
        EXPECT_EQ(c.dimension, rt->GetDesc().dimension);
        EXPECT_EQ(c.descFlags, rt->GetDesc().flags);
        EXPECT_EQ(3, rt->GetDesc().volumeDepth);
        EXPECT_EQ(1, rt->GetDesc().depthFormat);
        EXPECT_EQ(61u, rt->GetHideFlags());
        Pool().ReleaseTempBuffer(rt);
    }
}

TEST_F(RenderTexturePoolTest, SRGBIsKeptOnlyInLinearSpaceAndNotForTheHDRFormat)
{
    struct Case
    {
        int32_t colorSpace;
        int32_t colorFormat;
        bool sRGB;
    };
    // The device's default HDR format is 2 here.
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {1, 2, false}, {1, 9, false}, {1, 7, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.colorFormat);
        SetColorSpace(c.colorSpace);
        // Every row asks for sRGB with readWrite 0, so the outcome depends on colour space and
        // format alone.
        RenderTexture* rt = Pool().GetTempBuffer(32, 32, 0, c.colorFormat, 0, 0, 1);
        ASSERT_NE(nullptr, rt);
        EXPECT_EQ(c.sRGB, (rt->GetDesc().flags & kRTFlagSRGB) != 0);
        Pool().ReleaseTempBuffer(rt);
    }
}

TEST_F(RenderTexturePoolTest, SidesBelowOneFollowTheCurrentCamera)
{
    struct Case
    {
        int32_t width, height;
        int32_t eWidth, eHeight;
    };
    camera.exists = true;
    // The camera is 1334 by 750 and a negative side divides it: -2 gives 667 by 375, and -3 gives
    // a height of 750 / 3 = 250. Zero means the full side. One side below 1 is enough to put both
    // under the camera, so the 512 and the 100 are ignored.
    const Case cases[] = {{-2, -2, 667, 375}, {512, 0, 1334, 750}, {-1, -3, 1334, 250}, {0, 100, 1334, 750}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        RenderTexture* rt = Pool().GetTempBuffer(c.width, c.height, 0, 0, 0, 1, 1);
        ASSERT_NE(nullptr, rt);
        EXPECT_EQ(c.eWidth, rt->GetDesc().width);
        EXPECT_EQ(c.eHeight, rt->GetDesc().height);
        Pool().ReleaseTempBuffer(rt);
    }
    // Silent nulls: a camera-sized cube, no camera, a cube that is not a
    // square power of two, antiAliasing below 1.
    LogEntries log;
    // A full-size request takes the camera's 1334 by 750, which is not square and so cannot be a
    // cube.
    EXPECT_EQ(nullptr, Pool().GetTempBuffer(-1, -1, 0, 0, kTempBufferCube, 1, 1));
    // Without a camera only the next request lacks a size; the later ones give positive sides and
    // fail for their own reasons.
    camera.exists = false;
    EXPECT_EQ(nullptr, Pool().GetTempBuffer(-2, -2, 0, 0, 0, 1, 1));
    EXPECT_EQ(nullptr, Pool().GetTempBuffer(64, 32, 0, 0, kTempBufferCube, 1, 1));
    EXPECT_EQ(nullptr, Pool().GetTempBuffer(48, 48, 0, 0, kTempBufferCube, 1, 1));
    EXPECT_EQ(nullptr, Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 0));
    // A refused request logs nothing, so the null pointer is the caller's only sign.
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(RenderTexturePoolTest, TexturesAreNamedFromTheSequenceAndReusedUnderTheMask)
{
    RenderTexture* a = Pool().GetTempBuffer(512, 512, 0, 0, 0, 1, 1);
    RenderTexture* b = Pool().GetTempBuffer(512, 512, 0, 0, 0, 1, 1);
    EXPECT_STREQ("TempBuffer 1 512x512", a->GetName());
    EXPECT_STREQ("TempBuffer 2 512x512", b->GetName());
    Pool().ReleaseTempBuffer(b);
    Pool().ReleaseTempBuffer(a);
    // Oldest release first: b went back first.
    EXPECT_EQ(b, Pool().GetTempBuffer(512, 512, 0, 0, 0, 1, 1));
    EXPECT_EQ(a, Pool().GetTempBuffer(512, 512, 0, 0, 0, 1, 1));
    // This time a goes back first, so it is the one the next matching request takes.
    Pool().ReleaseTempBuffer(a);
    Pool().ReleaseTempBuffer(b);

    // Differences that do not count: shadow sampling and the unmatched flags.
    RenderTextureDesc desc = a->GetDesc();
    desc.shadowSamplingMode = 0;
    desc.flags &= ~uint32_t(kRTFlagAutoGenerateMips);
    desc.flags |= kRTFlagEyeTexture | kRTFlagBindMultisampled | kRTFlagMipMap;
    // Getting a back proves the match: b is free too but was released later, and a mismatch would
    // have produced a new texture.
    EXPECT_EQ(a, Pool().GetTempBufferFromDesc(desc));
    Pool().ReleaseTempBuffer(a);
    // Differences that do: every compared field and each masked flag.
    struct Case
    {
        const char* name;
        void (*change)(RenderTextureDesc&);
    };
    // Each entry changes one field or flag of a fresh copy, so changes do not add up and a failure
    // points to a single comparison.
    const Case cases[] = {
        {"aa", [](RenderTextureDesc& d) { d.antiAliasing = 2; }},
        {"volume", [](RenderTextureDesc& d) { d.volumeDepth = 2; }},
        {"color", [](RenderTextureDesc& d) { d.colorFormat = 2; }},
        {"depth", [](RenderTextureDesc& d) { d.depthFormat = 2; }},
        {"stereo", [](RenderTextureDesc& d) { d.stereoUsage = 1; }},
        {"memoryless", [](RenderTextureDesc& d) { d.memorylessMode = kRTMemorylessDepth; }},
        {"random write", [](RenderTextureDesc& d) { d.flags |= kRTFlagEnableRandomWrite; }},
        {"depth option", [](RenderTextureDesc& d) { d.flags |= kRTFlagDepthSurfaceOption; }},
        {"no resolve", [](RenderTextureDesc& d) { d.flags |= kRTFlagNoResolvedSurface; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderTextureDesc changed = a->GetDesc();
        c.change(changed);
        EXPECT_FALSE(RenderTextureManager::DescriptionsMatch(a->GetDesc(), changed));
    }
    // Both free textures have one sample, so a request for two must not reuse either and makes a
    // third.
    RenderTexture* other = Pool().GetTempBuffer(512, 512, 0, 0, 0, 1, 2);
    EXPECT_NE(a, other);
    EXPECT_NE(b, other);
    Pool().ReleaseTempBuffer(other);
}

TEST_F(RenderTexturePoolTest, ATemporaryDestroyedElsewhereIsSkippedNeverTouched)
{
    RenderTexture* a = Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1);
    RenderTexture* b = Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1);
    Pool().ReleaseTempBuffer(a);
    Pool().ReleaseTempBuffer(b);
    // The pool still holds an entry for this texture, so it has to notice that the object is gone
    // before using it.
    DestroySingleObject(a);
    // As the oldest release, a would have been the first choice; its dead entry is passed over and
    // b is handed out.
    EXPECT_EQ(b, Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1));
    Pool().ReleaseTempBuffer(b);
    // Collection and clean-up find nothing to destroy for the dead entry.
    Pool().GarbageCollect(0);
    // An age limit of 0 takes b at the first collection, and the dead entry must leave the count
    // as well.
    EXPECT_EQ(0, Pool().GetFreeCount());
}

TEST_F(RenderTexturePoolTest, ReuseResetsSettingsDeferredCreationAndTheTexelSign)
{
    RenderTexture* rt = Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1);
    rt->GetSettings().m_FilterMode = kTexFilterNearest;
    rt->GetSettings().m_WrapU = kTexWrapRepeat;
    rt->GetSettings().m_Aniso = 5;
    // Gives the texel height a negative sign, which a new user of the texture must not inherit.
    rt->CorrectVerticalTexelSize(false);
    ASSERT_LT(rt->GetTexelSize().y, 0.0f);
    Pool().ReleaseTempBuffer(rt);

    // Drops the calls made while the texture was first created, so the counts below belong to the
    // reuse alone.
    rtDevice.calls.clear();
    // Deferred creation is not part of the match, so the same texture comes back although the
    // first request did not ask for it.
    ASSERT_EQ(rt, Pool().GetTempBuffer(64, 64, 0, 0, kTempBufferDeferredCreation, 1, 1));
    EXPECT_EQ(kTexFilterBilinear, rt->GetSettings().m_FilterMode);
    EXPECT_EQ(kTexWrapClamp, rt->GetSettings().m_WrapU);
    EXPECT_EQ(0, rt->GetSettings().m_Aniso);
    EXPECT_GT(rt->GetTexelSize().y, 0.0f);
    EXPECT_NE(0u, rt->GetDesc().flags & kRTFlagDeferredCreation);
    // Created and deferred: colour and depth contents are discarded.
    EXPECT_EQ(2u, rtDevice.CountOf("DiscardContents"));
    EXPECT_EQ(1u, rtDevice.CountOf("SetTextureParams"));
    Pool().ReleaseTempBuffer(rt);
    // The deferred flag follows the latest request and does not stick to the texture.
    ASSERT_EQ(rt, Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1));
    EXPECT_EQ(0u, rt->GetDesc().flags & kRTFlagDeferredCreation);

    // On a bottom-left-origin device the sign is left as it is.
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    // The first texture is still in use, so this has to be a new one, and deferral leaves it
    // without surfaces for now.
    RenderTexture* fresh = Pool().GetTempBuffer(64, 64, 0, 0, kTempBufferDeferredCreation, 1, 1);
    EXPECT_FALSE(fresh->IsCreated());
    Pool().ReleaseTempBuffer(fresh);
    Pool().ReleaseTempBuffer(rt);
}

TEST_F(RenderTexturePoolTest, ReleasingWhatThePoolDidNotHandOutIsAnError)
{
    RenderTexture* rt = Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1);
    Pool().ReleaseTempBuffer(rt);
    RenderTexture* own = MakeRT();
    // One texture has already been returned and the other never came from the pool. Both get the
    // same error, and the free count stays at 1, so a double release cannot enter a texture twice.
    for (RenderTexture* texture : {rt, own})
    {
        LogEntries log;
        Pool().ReleaseTempBuffer(texture);
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ("Attempting to release RenderTexture that were not gotten as a temp buffer", log.entries[0].message);
    }
    EXPECT_EQ(1, Pool().GetFreeCount());
    // Releasing null changes nothing in the pool.
    Pool().ReleaseTempBuffer(nullptr);
    EXPECT_EQ(1, Pool().GetFreeCount());
}

TEST_F(RenderTexturePoolTest, GarbageCollectionAgesAtTheExactBoundary)
{
    struct Case
    {
        int32_t startFrame;
        int32_t maxAge;
        int32_t survivingCollections;
    };
    // Every collection also advances the frame counter. With a limit of 15, fifteen collections
    // spare the texture and the sixteenth destroys it; with 0 the first one does. The last row
    // starts at INT_MAX - 3, so the counter passes the largest int along the way and the age must
    // still come out right.
    const Case cases[] = {
        {100, 15, 15},
        {100, 0, 0},
        {INT_MAX - 3, 15, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.startFrame);
        Pool().SetFrame(c.startFrame);
        RenderTexture* rt = Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1);
        // Read while the texture is alive, because the pointer is not valid after the collection
        // that destroys it.
        const int32_t id = rt->GetInstanceID();
        Pool().ReleaseTempBuffer(rt);
        for (int32_t i = 0; i < c.survivingCollections; ++i)
        {
            Pool().GarbageCollect(c.maxAge);
            ASSERT_NE(nullptr, InstanceIDToObjectThreadSafe(id, 0)) << i;
        }
        Pool().GarbageCollect(c.maxAge);
        EXPECT_EQ(nullptr, InstanceIDToObjectThreadSafe(id, 0));
        EXPECT_EQ(0, Pool().GetFreeCount());
    }
    // A release whose frame lies ahead of the counter (it wrapped) goes at once.
    Pool().SetFrame(50);
    RenderTexture* rt = Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1);
    const int32_t id = rt->GetInstanceID();
    Pool().ReleaseTempBuffer(rt);
    // Taken as a signed age this would be 10 - 50 = -40, and the texture would linger until the
    // counter had climbed past 50 again.
    Pool().SetFrame(10);
    Pool().GarbageCollect(15);
    EXPECT_EQ(nullptr, InstanceIDToObjectThreadSafe(id, 0));
}

TEST_F(RenderTexturePoolTest, CleanupDestroysInUseAndFreeTemporaries)
{
    RenderTexture* used = Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1);
    RenderTexture* free = Pool().GetTempBuffer(32, 32, 0, 0, 0, 1, 1);
    Pool().ReleaseTempBuffer(free);
    const int32_t ids[] = {used->GetInstanceID(), free->GetInstanceID()};
    // Unlike a collection, this destroys textures still in use, so pointers held by their users
    // are dead afterwards.
    Pool().Cleanup();
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, InstanceIDToObjectThreadSafe(id, 0));
    EXPECT_EQ(0, Pool().GetFreeCount());
    EXPECT_EQ(0u, Pool().GetInUseCount());
}
} // namespace

namespace
{
TEST_F(RenderTexturePoolTest, ASceneLoadDestroysEveryFreeTemporary)
{
    RenderTexture* used = Pool().GetTempBuffer(64, 64, 0, 0, 0, 1, 1);
    RenderTexture* free = Pool().GetTempBuffer(32, 32, 0, 0, 0, 1, 1);
    Pool().ReleaseTempBuffer(free);
    const int32_t freeID = free->GetInstanceID();
    // Age plays no part here: the free texture was released in this same frame and goes all the
    // same.
    EngineCallbacks::Get().sceneLoadOperationCompleted.Invoke();
    EXPECT_EQ(nullptr, InstanceIDToObjectThreadSafe(freeID, 0));
    // The texture in use survives the scene load and can still be released in the normal way.
    EXPECT_EQ(1u, Pool().GetInUseCount());
    Pool().ReleaseTempBuffer(used);
}
} // namespace
