#include "Runtime/GI/LightCulling.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/GI/LightCullingTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class LightCullingTest : public LightCullingTestBase
{
};

// The left plane of the test camera: x = z, normal (1, 0, 1) / sqrt 2.
Vector3f OutsideLeftPlane(float distance)
{
    const Vector3f onPlane(-10, 0, 10);
    const Vector3f outward = Normalize(Vector3f(-1, 0, -1));
    return onPlane + outward * distance;
}

TEST_F(LightCullingTest, PointLightOutsideAPlaneIsVisibleOffscreenOrDropped)
{
    struct Case
    {
        float timesRange;
        int onscreen;
        int offscreen;
        float fade;
    };
    const Case cases[] = {{0.99f, 1, 0, 1.0f}, {1.5f, 0, 1, 0.5f}, {2.0f, 0, 0, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.timesRange);
        m_Lights.clear();
        MakeLight(kLightPoint, OutsideLeftPlane(2.0f * c.timesRange), 2.0f);
        Cull(CameraParameters());
        EXPECT_EQ(m_Results.counts[kActiveOnscreenPoint], c.onscreen);
        EXPECT_EQ(m_Results.counts[kActiveOffscreenPoint], c.offscreen);
        ASSERT_EQ(m_Results.size(), size_t(c.onscreen + c.offscreen));
        if (c.offscreen)
        {
            EXPECT_NEAR(m_Results[0].fade, c.fade, 1e-4f);
            EXPECT_EQ(m_Results[0].offscreen, 1);
            EXPECT_EQ(m_Results[0].onScreen, 0);
            EXPECT_EQ(m_Results[0].screenRects[0], Rectf());
        }
        else if (c.onscreen)
        {
            EXPECT_EQ(m_Results[0].fade, 1.0f);
            EXPECT_EQ(m_Results[0].onScreen, 1);
        }
    }
}

TEST_F(LightCullingTest, VisibleLightBehindTheNearPlaneBecomesOffscreenWithFullFade)
{
    // Behind the camera: 3.54 behind the side planes, within its range of 4,
    // while its cube ends before the near plane.
    MakeLight(kLightPoint, Vector3f(0, 0, -5.0f), 4.0f);
    LightCullingParameters p = CameraParameters();
    Cull(p);
    EXPECT_EQ(m_Results.counts[kActiveOnscreenPoint], 0);
    ASSERT_EQ(m_Results.counts[kActiveOffscreenPoint], 1);
    EXPECT_EQ(m_Results[0].fade, 1.0f);
    EXPECT_EQ(m_Results[0].offscreen, 1);
}
} // namespace
