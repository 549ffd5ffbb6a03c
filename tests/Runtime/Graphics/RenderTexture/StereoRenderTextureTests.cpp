/*
 * Checks that a StereoRenderTexture borrows its textures from the pool and gives them back.
 * Allocate takes one texture that serves both eyes when stereoUsage is 0, or two when it is 1;
 * Release or the destructor returns them. The pool's in-use and free counts reveal a leak or a
 * double return.
 */
#include "Runtime/Graphics/RenderTexture/StereoRenderTexture.h"
#include "tests/Runtime/Graphics/RenderTexture/RenderTextureTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class StereoRenderTextureTest : public RenderTextureTest
{
protected:
    static RenderTextureDesc Desc(int32_t stereoUsage)
    {
        RenderTextureDesc desc;
        desc.width = 128;
        desc.height = 64;
        desc.stereoUsage = stereoUsage;
        return desc;
    }
};

TEST_F(StereoRenderTextureTest, OneOrTwoEyesFromThePool)
{
    RenderTextureManager& pool = GetRenderTextureManager();
    {
        StereoRenderTexture single;
        EXPECT_TRUE(single.IsEmpty());
        single.Allocate(Desc(0));
        ASSERT_FALSE(single.IsEmpty());
        EXPECT_EQ(single.GetTexture(0), single.GetTexture(1));
        EXPECT_EQ(1u, pool.GetInUseCount());

        StereoRenderTexture pair;
        pair.Allocate(Desc(1));
        EXPECT_NE(pair.GetTexture(0), pair.GetTexture(1));
        EXPECT_NE(nullptr, pair.GetTexture(1));
        EXPECT_EQ(1, pair.GetTexture(1)->GetDesc().stereoUsage);
        EXPECT_EQ(3u, pool.GetInUseCount());
        LogEntries log;
        // A refused second Allocate must leave the pair as it was. The count stays at 3, one for
        // the single and two for the pair.
        pair.Allocate(Desc(0));
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ("StereoRenderTexture already allocated.", log.entries[0].message);
        EXPECT_EQ(3u, pool.GetInUseCount());
    }
    // Destruction gave every texture back, and an empty value reports nothing.
    EXPECT_EQ(0u, pool.GetInUseCount());
    // The three textures are kept by the pool for reuse, not destroyed.
    EXPECT_EQ(3, pool.GetFreeCount());
    LogEntries log;
    {
        StereoRenderTexture empty;
    }
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(StereoRenderTextureTest, ReleasingTwiceIsAnError)
{
    StereoRenderTexture value;
    value.Allocate(Desc(1));
    value.Release();
    EXPECT_TRUE(value.IsEmpty());
    LogEntries log;
    // The value is empty by now, so this logs an error and returns nothing; the free count stays
    // at 2.
    value.Release();
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Can't release a temp StereoRenderTexture that is not allocated.", log.entries[0].message);
    EXPECT_EQ(2, GetRenderTextureManager().GetFreeCount());
}
} // namespace
