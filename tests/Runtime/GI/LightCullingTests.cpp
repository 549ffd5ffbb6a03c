/*
 * Checks which lights culling keeps, how it groups and orders their records and what values those
 * carry, both on a job queue and on the calling thread. Most tests make lights, run Cull and read
 * m_Results, which the next Cull refills; the screen rectangle tests call ComputeLightScreenRect
 * directly. Culling callbacks are plain functions, so some reach a test's locals through
 * file-level pointers, and a test that registers one unregisters it before checking results. Runs
 * without workers are made by destroying the job queue and creating it again afterwards.
 */
#include "Runtime/GI/LightCulling.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/GI/LightCullingTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class LightCullingTest : public LightCullingTestBase
{
};

// The left plane of the test camera: x = z, normal (1, 0, 1) / sqrt 2.
Vector3f OutsideLeftPlane(float distance)
{
    // The point satisfies x + z = 0, so it lies on the plane, and moving along the unit outward
    // normal makes distance exact. A distance of 3 gives about (-12.12, 0, 7.88).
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
        // The last case's records still reference their light's data here, so that data may
        // outlive the light.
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
    // The centre is 5.3 behind the near plane, more than the range of 4, yet the fade must stay 1:
    // that distance may not dim the light the way distance from a side plane does.
    EXPECT_EQ(m_Results[0].fade, 1.0f);
    EXPECT_EQ(m_Results[0].offscreen, 1);
}
} // namespace

namespace
{
// The dim directional light comes first in the list, so list order alone would put it at index 0;
// the brighter one, 2.0 against 0.5, has to move ahead of it. The other four lights fall one into
// each local group: on-screen spot, on-screen point, offscreen spot, offscreen point.
TEST_F(LightCullingTest, GroupsComeInOrderWithTheMainDirectionalFirst)
{
    Light& dimSun = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    dimSun.GetWritableLightData().intensity = 0.5f;
    // Run again because the Precalc inside MakeLight saw the old intensity.
    dimSun.Precalc();
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    sun.GetWritableLightData().intensity = 2.0f;
    sun.Precalc();
    MakeLight(kLightPoint, Vector3f(0, 0, 10), 1.0f);
    MakeLight(kLightSpot, Vector3f(0, 0, 5), 2.0f);
    MakeLight(kLightPoint, OutsideLeftPlane(1.5f), 1.0f);
    // The distance is evaluated before MakeLight adds the spot, so back() is still the point
    // light. Its spotInverseCosine serves because neither light has its spot angle changed. A
    // spot's bounding sphere has radius range * spotInverseCosine, so this is 1.5 radii:
    // offscreen, but not dropped.
    MakeLight(kLightSpot, OutsideLeftPlane(1.5f * 2.0f * m_Lights.back()->GetLightData().spotInverseCosine), 2.0f);
    Cull(CameraParameters());

    const int32_t expected[kActiveLightGroupCount] = {2, 1, 1, 1, 1};
    for (int g = 0; g < kActiveLightGroupCount; ++g)
        EXPECT_EQ(m_Results.counts[g], expected[g]) << g;
    ASSERT_EQ(m_Results.size(), 6u);
    EXPECT_TRUE(m_Results.hasMainLight);
    EXPECT_EQ(m_Results[0].lightData, sun.GetSharedLightData());
    EXPECT_EQ(m_Results[1].lightData, dimSun.GetSharedLightData());
    const int32_t types[] = {kLightDirectional, kLightDirectional, kLightSpot, kLightPoint, kLightSpot, kLightPoint};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(m_Results[i].type, types[i]) << i;
        EXPECT_EQ(m_Results.indexMap[i], int32_t(i));
    }
    // A directional light has no finite extent, so its rectangle is the whole screen and its box
    // is infinite.
    EXPECT_EQ(m_Results[0].screenRects[0], Rectf(0, 0, 1, 1));
    EXPECT_TRUE(std::isinf(m_Results[0].bounds.m_Extent.x));
}

TEST_F(LightCullingTest, NoLightsAndNoCallbacksLeaveCountsZeroAndScheduleNothing)
{
    // The list is empty, so culling gets a count of 0 and possibly a null pointer. It must accept
    // both and leave no fence or pending work behind.
    Cull(CameraParameters());
    EXPECT_TRUE(m_Results.empty());
    for (int32_t count : m_Results.counts)
        EXPECT_EQ(count, 0);
    EXPECT_TRUE(m_Results.fence.IsEmpty());
    EXPECT_EQ(m_Results.pending, nullptr);
}

TEST_F(LightCullingTest, LightOutsideTheCameraCullingMaskIsNeverCollected)
{
    Light& light = MakeLight(kLightPoint, Vector3f(0, 0, 5));
    light.GetWritableLightData().cullingMask = 1u << 3;
    light.Precalc();
    LightCullingParameters p = CameraParameters();
    p.cullingMask = 1u << 4;
    // Bit 3 against bit 4 has no overlap, so the light gives no record, not even an offscreen one.
    // The second Cull reuses m_Results with the masks equal.
    Cull(p);
    EXPECT_TRUE(m_Results.empty());
    p.cullingMask = 1u << 3;
    Cull(p);
    EXPECT_EQ(m_Results.size(), 1u);
}

// Every light's scene has all culling bits: a camera that sees a scene sees
// them, one whose scene mask is empty none.
TEST_F(LightCullingTest, ACameraThatSeesNoSceneCollectsNoLight)
{
    MakeLight(kLightPoint, Vector3f(0, 0, 5));
    MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    LightCullingParameters p = CameraParameters();
    // The highest bit, the lowest bit and all bits: one shared bit is enough. Bit 63 would be lost
    // if the mask were cut to 32 bits on the way.
    for (const uint64_t sceneMask : {uint64_t(1) << 63, uint64_t(1), ~uint64_t(0)})
    {
        p.sceneMask = sceneMask;
        Cull(p);
        EXPECT_EQ(m_Results.size(), 2u) << sceneMask;
    }
    p.sceneMask = 0;
    Cull(p);
    EXPECT_TRUE(m_Results.empty());
}

TEST_F(LightCullingTest, ScreenRectOfPointAndSpotLightsMatchesProjectedCorners)
{
    const Matrix4x4f vp = CameraViewProjection();
    // Divides by w, so it holds for points in front of the camera. With a square 90 degree frustum
    // the result is x / z and y / z, from -1 to 1 across the screen.
    auto project = [&](const Vector3f& p)
    {
        const Vector4f c = vp.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1));
        return Vector3f(c.x / c.w, c.y / c.w, 0);
    };
    // Point light: the near face of its cube spans the widest screen area.
    Light& point = MakeLight(kLightPoint, Vector3f(1, 0.5f, 10), 1.0f);
    Rectf rect;
    ASSERT_TRUE(ComputeLightScreenRect(point.GetLightData(), vp, Vector3f(0, 0, 1), 0.3f, rect));
    // The cube spans x 0 to 2 and y -0.5 to 1.5, with its near face at z = 9. Projected x runs
    // from 0 to 2 / 9; mapping -1..1 to 0..1 gives rect.x = 0.5 and width = 0.111.
    const Vector3f lo = project(Vector3f(0, -0.5f, 9)), hi = project(Vector3f(2, 1.5f, 9));
    EXPECT_NEAR(rect.x, (lo.x + 1) / 2, 1e-5f);
    EXPECT_NEAR(rect.y, (lo.y + 1) / 2, 1e-5f);
    EXPECT_NEAR(rect.width, (hi.x - lo.x) / 2, 1e-5f);
    EXPECT_NEAR(rect.height, (hi.y - lo.y) / 2, 1e-5f);

    // Spot light looking along +z: the far corners at its range.
    Light& spot = MakeLight(kLightSpot, Vector3f(0, 0, 5), 4.0f);
    // range / spotCotangent is the cone's half width at its far end, z = 5 + 4 = 9. For a 30
    // degree cone that is 4 * 0.268 = 1.07, which projects to 0.119 on either side of the centre.
    const float half = 4.0f / spot.GetLightData().spotCotangent;
    ASSERT_TRUE(ComputeLightScreenRect(spot.GetLightData(), vp, Vector3f(0, 0, 1), 0.3f, rect));
    // The apex is nearer, but lies on the axis: the far corners bound the rectangle.
    const Vector3f a = project(Vector3f(-half, -half, 9)), b = project(Vector3f(half, half, 9));
    const Vector3f apex = project(Vector3f(0, 0, 5));
    const float minX = std::min(a.x, apex.x), maxX = std::max(b.x, apex.x);
    EXPECT_NEAR(rect.x, (minX + 1) / 2, 1e-5f);
    EXPECT_NEAR(rect.width, (maxX - minX) / 2, 1e-5f);
}

// A hull cut by the near plane projects its cut faces, whose points at the
// near plane spread past the screen's edges; its corners behind the camera
// would project to nothing, and the ones in front alone give a small
// rectangle around the centre.
TEST_F(LightCullingTest, ALightAroundTheNearPlaneProjectsItsCutFaces)
{
    const Matrix4x4f vp = CameraViewProjection();
    struct Case
    {
        LightType type;
        Vector3f position;
        float range;
    };
    // The first cube spans z -0.5 to 1.5. Cut at 0.3, its sides at x = 1 project to 3.33, past the
    // edge, while its front corners alone reach 1 / 1.5 = 0.67. A 30 degree spot with its apex at
    // z = -1 is 1.3 * 0.268 = 0.348 wide to each side at the near plane; that projects to 1.16, so
    // it fills the screen too.
    const Case cases[] = {
        {kLightPoint, Vector3f(0, 0, 0.5f), 1.0f},
        {kLightPoint, Vector3f(0, 0, 0.2f), 1.0f},
        {kLightSpot, Vector3f(0, 0, -1.0f), 4.0f},
    };
    for (const Case& c : cases)
    {
        Light& light = MakeLight(c.type, c.position, c.range);
        Rectf rect;
        ASSERT_TRUE(ComputeLightScreenRect(light.GetLightData(), vp, Vector3f(0, 0, 1), 0.3f, rect))
            << c.position.z;
        // The comparison can be exact because edges past the screen are clamped to 0 and 1.
        EXPECT_EQ(rect, Rectf(0, 0, 1, 1)) << c.position.z << ": " << rect.x << " " << rect.y << " " << rect.width
                                           << " " << rect.height;
    }
}

TEST_F(LightCullingTest, StereoWithOneEyeSeeingTheLightSetsOneEyeBit)
{
    // The second eye looks the other way.
    MakeLight(kLightPoint, Vector3f(0, 0, 10), 1.0f);
    LightCullingParameters p = CameraParameters();
    p.stereo = true;
    Matrix4x4f turn;
    // Negating x and z is a half turn about y: the light at z = 10 lies at z = -10 for the second
    // eye. The culling planes in p still come from the first eye.
    turn.SetScale(Vector3f(-1, 1, -1));
    p.eyeViewProjection[1] = CameraViewProjection();
    p.eyeViewProjection[1].Multiply(turn);
    Cull(p);
    // One eye is enough to count as on screen; the eye that misses the light keeps an empty
    // rectangle.
    ASSERT_EQ(m_Results.counts[kActiveOnscreenPoint], 1);
    EXPECT_TRUE(m_Results[0].stereo);
    EXPECT_GT(m_Results[0].screenRects[0].width, 0.0f);
    EXPECT_EQ(m_Results[0].screenRects[1], Rectf());
}

// At range 1, z = 2.27 gives 2.27 - 1.27 = 1.000, within 1.001, while 2.272 gives 1.002, just
// beyond it. On the far side 18.71 + 1.27 lands on the limit of 19.98 and 18.70 stops at 19.97.
// Range 8 at z = 10 spans -0.16 to 20.16 and sets both flags.
TEST_F(LightCullingTest, NearAndFarFlagsUseTheirFactors)
{
    struct Case
    {
        float z;
        float range;
        bool nearFlag;
        bool farFlag;
    };
    // Near 1, far 20: touches near when 1.001 >= z - 1.27 r, crosses far when 19.98 <= z + 1.27 r.
    const Case cases[] = {
        {3.0f, 1.0f, false, false},  {2.27f, 1.0f, true, false},   {2.272f, 1.0f, false, false},
        {18.71f, 1.0f, false, true}, {18.70f, 1.0f, false, false}, {10.0f, 8.0f, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.z);
        m_Lights.clear();
        MakeLight(kLightPoint, Vector3f(0, 0, c.z), c.range);
        Cull(CameraParameters(1.0f, 20.0f));
        ASSERT_EQ(m_Results.size(), 1u);
        EXPECT_EQ(m_Results[0].touchesNearPlane != 0, c.nearFlag);
        EXPECT_EQ(m_Results[0].crossesFarPlane != 0, c.farFlag);
    }
}

// The light spans z 9 to 11, so a shadow distance of 20 covers it and one of 5 ends before it.
TEST_F(LightCullingTest, CastsVisibleShadowsFollowsTheShadowRegion)
{
    MakeLight(kLightPoint, Vector3f(0, 0, 10), 1.0f);
    LightCullingParameters p = CameraParameters();
    p.shadowDistance = 20.0f;
    Cull(p);
    EXPECT_EQ(m_Results[0].castsVisibleShadows, 1);
    p.shadowDistance = 5.0f;
    Cull(p);
    EXPECT_EQ(m_Results[0].castsVisibleShadows, 0);
    // Shadows impossible: the shadow distance inside the near plane.
    p.shadowDistance = 0.1f;
    Cull(p);
    EXPECT_EQ(m_Results[0].castsVisibleShadows, 0);

    p.shadowDistance = 20.0f;
    // With a sphere region the two spheres must overlap. Their centres are 10 apart: more than 5 +
    // 1 at first, then less than 10 + 1.
    p.shadowRegionKind = kShadowRegionSphere;
    p.shadowSphereCenter = Vector3f(0, 0, 20);
    p.shadowSphereRadius = 5.0f;
    Cull(p);
    EXPECT_EQ(m_Results[0].castsVisibleShadows, 0);
    p.shadowSphereRadius = 10.0f;
    Cull(p);
    EXPECT_EQ(m_Results[0].castsVisibleShadows, 1);
}

std::vector<int>* s_CallbackOrder = nullptr;

void FirstCallback(const LightCullingInput&, ActiveLights&, dynamic_array<ActiveLight>&, int32_t&, int32_t type)
{
    // The tens digit tells which callback ran, the units digit the type it ran for.
    s_CallbackOrder->push_back(10 + type);
}

void SecondCallback(const LightCullingInput&, ActiveLights&, dynamic_array<ActiveLight>& output, int32_t& count,
                    int32_t type)
{
    s_CallbackOrder->push_back(20 + type);
    if (type == kLightPoint)
    {
        // Only a point call adds a record. count is raised with it, so that the group's count
        // agrees with what was appended.
        ActiveLight& record = output.emplace_back();
        record.type = kLightPoint;
        ++count;
    }
}

// The callbacks run even though the light list is empty. The order 10, 20, 12, 22 means that both
// have finished type 0 before type 2 starts. The one record that SecondCallback adds ends up
// counted as an on-screen point.
TEST_F(LightCullingTest, CallbacksRunOncePerTypeInRegistrationOrder)
{
    std::vector<int> order;
    s_CallbackOrder = &order;
    ASSERT_TRUE(RegisterLightCullingCallback(&FirstCallback));
    ASSERT_TRUE(RegisterLightCullingCallback(&SecondCallback));
    Cull(CameraParameters());
    // Neither callback may stay registered past this test: both write through s_CallbackOrder,
    // which points at a local vector.
    UnregisterLightCullingCallback(&FirstCallback);
    UnregisterLightCullingCallback(&SecondCallback);
    s_CallbackOrder = nullptr;
    EXPECT_EQ(order, (std::vector<int>{10, 20, 12, 22}));
    EXPECT_EQ(m_Results.counts[kActiveOnscreenPoint], 1);
}

TEST_F(LightCullingTest, RecordsHoldReferencesThatTheResultsRelease)
{
    Light& light = MakeLight(kLightPoint, Vector3f(0, 0, 10), 1.0f);
    MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    SharedLightData* data = light.GetSharedLightData();
    // The test's own reference keeps the data readable after the light and the record have let go
    // of it.
    data->AddRef();
    Cull(CameraParameters());
    // The light, the test and the record make 3. Erasing the light leaves 2, and releasing the
    // results leaves the test's own 1.
    EXPECT_EQ(data->GetRefCount(), 3);
    // The light goes away mid-frame: the record keeps its data alive.
    m_Lights.erase(m_Lights.begin());
    EXPECT_EQ(data->GetRefCount(), 2);
    m_Results.Release();
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release();
}

// Adds a job queue to the base fixture. The base TearDown runs first, so the results are released
// while the queue still exists.
class LightCullingJobsTest : public LightCullingTest
{
protected:
    void SetUp() override
    {
        LightCullingTest::SetUp();
        CreateJobQueue("LightCullingTest", "Worker", 4);
    }
    void TearDown() override
    {
        LightCullingTest::TearDown();
        DestroyJobQueue();
    }
};

// A kept light's data is referenced by the Light and by one record, which makes 2. The last case
// is 8 away with a range of 2, four times its range, so it is dropped and has the Light's
// reference alone. A count of 3 would mean that a reference was taken twice, and 1 on a kept light
// that its record does not own the data.
TEST_F(LightCullingJobsTest, EveryKeptLightHoldsOneReferenceAndDroppedOnesNone)
{
    // On screen, offscreen by distance, visible but behind the near plane, dropped.
    struct Case
    {
        Vector3f position;
        float range;
        int32_t references;
    };
    const Case cases[] = {{Vector3f(0, 0, 10), 1.0f, 2},
                          {OutsideLeftPlane(3.0f), 2.0f, 2},
                          {Vector3f(0, 0, -5.0f), 4.0f, 2},
                          {OutsideLeftPlane(8.0f), 2.0f, 1}};
    for (bool workers : {true, false})
    {
        SCOPED_TRACE(workers ? "on workers" : "on the calling thread");
        // With no queue, culling runs on the calling thread. The queue is created again at the end
        // of the pass because TearDown destroys it.
        if (!workers)
            DestroyJobQueue();
        m_Lights.clear();
        // Enough lights for several batches, so that the kept ones fall into different ones.
        std::vector<SharedLightData*> data;
        for (int copy = 0; copy < 20; ++copy)
            for (const Case& c : cases)
                data.push_back(MakeLight(kLightPoint, c.position, c.range).GetSharedLightData());
        Cull(CameraParameters());
        EXPECT_EQ(m_Results.size(), size_t(20 * 3));
        // Each copy adds the four cases in order, so i % 4 finds the case of light i.
        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_EQ(data[i]->GetRefCount(), cases[i % 4].references) << "light " << i;
        m_Results.Release();
        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_EQ(data[i]->GetRefCount(), 1) << "light " << i;
        if (!workers)
            CreateJobQueue("LightCullingTest", "Worker", 4);
    }
}

// Copies made inside the callback, so that the test can compare them after Cull has returned.
struct SphereSnapshot
{
    std::vector<Sphere> spheres;
    std::vector<uint8_t> castsFullShadows;
};
SphereSnapshot* s_SphereSnapshot = nullptr;

void SnapshotSpheres(const LightCullingInput& input, ActiveLights&, dynamic_array<ActiveLight>&, int32_t&, int32_t)
{
    // The callback runs once per type, and assign replaces the earlier copy instead of adding to
    // it.
    s_SphereSnapshot->spheres.assign(input.spheres.begin(), input.spheres.end());
    s_SphereSnapshot->castsFullShadows.assign(input.castsFullShadows.begin(), input.castsFullShadows.end());
}

// Callbacks are handed the input before any batch runs; without them each
// batch makes its own lights' spheres. Both give the same records.
TEST_F(LightCullingJobsTest, CallbacksSeeEveryLightsSphereAndBothWaysGiveTheSameRecords)
{
    for (int i = 0; i < 100; ++i)
    {
        Light& light =
            MakeLight(i % 2 == 0 ? kLightSpot : kLightPoint,
                      Vector3f(float(i % 10) - 5.0f, float(i % 5) - 2.0f, float(i % 25) + 1.0f), 1.0f + float(i % 3));
        // Multiples of 4 are even and therefore spots, so 25 spots and no points cast shadows.
        if (i % 4 == 0)
        {
            light.GetWritableLightData().shadows.type = kShadowHard;
            light.GetWritableLightData().shadows.strength = 1.0f;
        }
    }
    SphereSnapshot snapshot;
    s_SphereSnapshot = &snapshot;
    ASSERT_TRUE(RegisterLightCullingCallback(&SnapshotSpheres));
    Cull(CameraParameters());
    UnregisterLightCullingCallback(&SnapshotSpheres);
    s_SphereSnapshot = nullptr;
    ASSERT_EQ(snapshot.spheres.size(), m_Lights.size());
    for (size_t i = 0; i < m_Lights.size(); ++i)
    {
        const SharedLightData& data = m_Lights[i]->GetLightData();
        // The sphere is centred on the apex and must reach the rim of the cone, which is farther
        // away than the range: a 30 degree spot of range 3 needs 3 / cos 15 = 3.106.
        const float radius = data.type == kLightSpot ? data.range * data.spotInverseCosine : data.range;
        EXPECT_EQ(snapshot.spheres[i].m_Center, data.localToWorld.GetPosition()) << "light " << i;
        EXPECT_EQ(snapshot.spheres[i].m_Radius, radius) << "light " << i;
        EXPECT_EQ(snapshot.castsFullShadows[i], i % 4 == 0 ? 1 : 0) << "light " << i;
    }
    std::vector<ActiveLight> withCallback(m_Results.lights.begin(), m_Results.lights.end());
    // Keeps the comparison below from passing on nearly empty results. SnapshotSpheres appends
    // nothing, so the second run must give the same number of records.
    ASSERT_GT(withCallback.size(), 10u);

    Cull(CameraParameters());
    ASSERT_EQ(m_Results.size(), withCallback.size());
    for (size_t i = 0; i < withCallback.size(); ++i)
    {
        EXPECT_EQ(m_Results[i].lightData, withCallback[i].lightData) << "record " << i;
        EXPECT_EQ(m_Results[i].boundingSphere, withCallback[i].boundingSphere) << "record " << i;
        EXPECT_EQ(m_Results[i].fade, withCallback[i].fade) << "record " << i;
        EXPECT_EQ(m_Results[i].castsVisibleShadows, withCallback[i].castsVisibleShadows) << "record " << i;
        EXPECT_EQ(m_Results[i].screenRects[0], withCallback[i].screenRects[0]) << "record " << i;
    }
}

TEST_F(LightCullingJobsTest, BatchesOnWorkersEqualTheSingleThreadedResult)
{
    for (int i = 0; i < 300; ++i)
        MakeLight(i % 3 == 0 ? kLightSpot : kLightPoint,
                  Vector3f(float(i % 20) - 10.0f, float(i % 7) - 3.0f, float(i % 30) - 5.0f), 1.0f + float(i % 4));
    Cull(CameraParameters());
    // Keeps what is needed from the first run, since the next Cull refills m_Results. The pointers
    // stay valid because m_Lights still owns the lights.
    std::vector<std::pair<SharedLightData*, float>> threaded;
    for (size_t i = 0; i < m_Results.size(); ++i)
        threaded.emplace_back(m_Results[i].lightData, m_Results[i].fade);
    // An even split of 300 lights into 16 batches gives 18 or 19 each, so the limit of 16 batches
    // and the minimum of 16 lights per batch can hold together.
    EXPECT_GT(m_Results.batchCount, 1);
    EXPECT_LE(m_Results.batchCount, 16);
    EXPECT_GE(m_Results.smallestBatch, 16);

    DestroyJobQueue();
    Cull(CameraParameters());
    // Created again before the ASSERT, which can leave the test early, so that TearDown has a
    // queue to destroy.
    CreateJobQueue("LightCullingTest", "Worker", 4);
    ASSERT_EQ(m_Results.size(), threaded.size());
    // Compares index by index, so the order of records must not depend on which worker finishes
    // first.
    for (size_t i = 0; i < threaded.size(); ++i)
    {
        EXPECT_EQ(m_Results[i].lightData, threaded[i].first);
        EXPECT_EQ(m_Results[i].fade, threaded[i].second);
    }
}
} // namespace

namespace
{
// Where a local light is expected in the results.
enum ExpectedGroup
{
    kExpectOnscreenSpot,
    kExpectOnscreenPoint,
    // Visible but projecting to nothing: first in its offscreen group.
    kExpectEmptySpot,
    kExpectEmptyPoint,
    // Outside a side plane but near enough to keep a fade above 0. They are counted together with
    // the empty ones of their type.
    kExpectOffscreenSpot,
    kExpectOffscreenPoint,
};

// One kind of light and what its record must say. group and onScreen are separate because they can
// differ: the spot beyond the far distance sits among the on-screen spots, yet its onScreen flag
// is 0 and its rectangle empty.
struct RecordCase
{
    const char* name;
    int32_t type;
    Vector3f position;
    float range;
    Vector3f forward;
    ExpectedGroup group;
    bool onScreen;
    float fade;
    bool touchesNear;
    bool crossesFar;
    bool castsShadows;
};

void MarkCallbackRecords(const LightCullingInput&, ActiveLights&, dynamic_array<ActiveLight>& output, int32_t& count,
                         int32_t type)
{
    ActiveLight& record = output.emplace_back();
    record.type = type;
    // No light in the test has such a range, so it marks the record as a callback's and gives back
    // its type: 100 for type 0, 102 for type 2.
    record.range = 100.0f + float(type);
    ++count;
}

// Uses exact equality for floats too: both runs must do the same arithmetic for a light, whichever
// thread does it. EXPECT lets one record report several differences, each with its index i.
void ExpectSameRecord(const ActiveLight& a, const ActiveLight& b, size_t i)
{
    EXPECT_EQ(a.lightData, b.lightData) << i;
    EXPECT_EQ(a.type, b.type) << i;
    EXPECT_EQ(a.onScreen, b.onScreen) << i;
    EXPECT_EQ(a.offscreen, b.offscreen) << i;
    EXPECT_EQ(a.fade, b.fade) << i;
    EXPECT_EQ(a.touchesNearPlane, b.touchesNearPlane) << i;
    EXPECT_EQ(a.crossesFarPlane, b.crossesFarPlane) << i;
    EXPECT_EQ(a.castsVisibleShadows, b.castsVisibleShadows) << i;
    EXPECT_EQ(a.bounds, b.bounds) << i;
    EXPECT_EQ(a.boundingSphere, b.boundingSphere) << i;
    EXPECT_EQ(a.worldPosition, b.worldPosition) << i;
    EXPECT_EQ(a.range, b.range) << i;
    EXPECT_EQ(a.screenRects[0], b.screenRects[0]) << i;
    EXPECT_EQ(a.screenRects[1], b.screenRects[1]) << i;
    EXPECT_EQ(a.baseImportance, b.baseImportance) << i;
    EXPECT_EQ(a.cullingMask, b.cullingMask) << i;
    EXPECT_EQ(a.renderMode, b.renderMode) << i;
    EXPECT_EQ(a.hasCookie, b.hasCookie) << i;
    EXPECT_EQ(a.cookieDescription.width, b.cookieDescription.width) << i;
    EXPECT_EQ(a.stereo, b.stereo) << i;
    EXPECT_EQ(a.index, b.index) << i;
    EXPECT_EQ(a.bakeOutput, b.bakeOutput) << i;
    EXPECT_EQ(a.lightmappingMode, b.lightmappingMode) << i;
}

// Every kind of local light, several copies spread over the batches: each
// record has its own light's values and sits in its group, groups in order,
// lights in their list order inside a group, the callbacks' records after
// the on-screen lights of their type; on workers and on the calling thread
// alike.
TEST_F(LightCullingJobsTest, EveryKindOfLightGetsItsOwnValuesInItsGroupInListOrder)
{
    const Vector3f ahead(0, 0, 1), back(0, 0, -1);
    // Near 0.3, far 20, shadow distance 15. Spots: 30 degree cones.
    const float invCos = 1.0f / std::cos(15.0f / 180.0f * 3.14159265f);
    // The point at z = 1.5 reaches back to 1.5 - 1.27 = 0.23, before the near plane at 0.3. The
    // one at 19 reaches 20.27, past the far plane, and starts at 18, beyond the shadow distance.
    // The spot behind the camera is 3 / sqrt 2 = 2.12 outside the side planes, within its radius
    // of 3.106, so it keeps full fade although nothing of it projects.
    const RecordCase cases[] = {
        {"point in view", kLightPoint, Vector3f(0, 0, 10), 1.0f, ahead, kExpectOnscreenPoint, true, 1.0f, false, false,
         true},
        {"point at the near plane", kLightPoint, Vector3f(0, 0, 1.5f), 1.0f, ahead, kExpectOnscreenPoint, true, 1.0f,
         true, false, true},
        {"point across the far plane", kLightPoint, Vector3f(0, 0, 19), 1.0f, ahead, kExpectOnscreenPoint, true, 1.0f,
         false, true, false},
        {"point outside a side plane", kLightPoint, OutsideLeftPlane(3.0f), 2.0f, ahead, kExpectOffscreenPoint, false,
         0.5f, false, false, false},
        {"point behind the camera", kLightPoint, Vector3f(0, 0, -5), 4.0f, ahead, kExpectEmptyPoint, false, 1.0f, true,
         false, false},
        {"spot in view", kLightSpot, Vector3f(0, 0, 5), 3.0f, ahead, kExpectOnscreenSpot, true, 1.0f, false, false,
         true},
        {"spot beyond the far distance", kLightSpot, Vector3f(0, 0, 21), 5.0f, ahead, kExpectOnscreenSpot, false, 1.0f,
         false, true, false},
        {"spot outside a side plane", kLightSpot, OutsideLeftPlane(3.0f * invCos), 2.0f, ahead, kExpectOffscreenSpot,
         false, 0.5f, false, false, false},
        {"spot behind the camera", kLightSpot, Vector3f(0, 0, -3), 3.0f, back, kExpectEmptySpot, false, 1.0f, true,
         false, false},
    };
    constexpr size_t kCaseCount = sizeof(cases) / sizeof(cases[0]);
    constexpr size_t kCopies = 8;
    // Going through the cases inside each copy puts the 8 lights of a case 9 apart in a list of
    // 72, so they spread over the batches and light % kCaseCount finds the case.
    for (size_t copy = 0; copy < kCopies; ++copy)
        for (const RecordCase& c : cases)
            MakeLight(c.type, c.position, c.range, c.forward);
    LightCullingParameters parameters = CameraParameters(0.3f, 20.0f);
    parameters.shadowDistance = 15.0f;

    // The expected order: groups, then list order; callback records after
    // the on-screen lights of their type.
    const ExpectedGroup order[] = {kExpectOnscreenSpot,  kExpectOnscreenPoint, kExpectEmptySpot,
                                   kExpectOffscreenSpot, kExpectEmptyPoint,    kExpectOffscreenPoint};
    // Holds a light's index in the list, or -1 - type for a callback's record. The extra -1 keeps
    // type 0 negative: types 0 and 2 become -1 and -3.
    std::vector<int32_t> expected;
    for (ExpectedGroup group : order)
    {
        for (size_t light = 0; light < m_Lights.size(); ++light)
            if (cases[light % kCaseCount].group == group)
                expected.push_back(int32_t(light));
        if (group == kExpectOnscreenSpot)
            expected.push_back(-1 - kLightSpot);
        if (group == kExpectOnscreenPoint)
            expected.push_back(-1 - kLightPoint);
    }

    ASSERT_TRUE(RegisterLightCullingCallback(&MarkCallbackRecords));
    Cull(parameters);
    EXPECT_GT(m_Results.batchCount, 2);
    // Copied out before the second Cull replaces the records.
    std::vector<ActiveLight> threaded(m_Results.lights.begin(), m_Results.lights.end());
    DestroyJobQueue();
    Cull(parameters);
    // The queue and the callback list are put back before the ASSERTs, which could leave the test
    // early.
    CreateJobQueue("LightCullingTest", "Worker", 4);
    UnregisterLightCullingCallback(&MarkCallbackRecords);

    ASSERT_EQ(m_Results.size(), expected.size());
    ASSERT_EQ(threaded.size(), expected.size());
    const int32_t copies = int32_t(kCopies);
    // Empty lights count as offscreen. Two spot cases on screen give 2 * 8 + 1 = 17 with the
    // callback's record, three point cases 25, and each offscreen group 16. The sum is 74: 72
    // lights and 2 callback records.
    const int32_t counts[kActiveLightGroupCount] = {0, 2 * copies + 1, 3 * copies + 1, 2 * copies, 2 * copies};
    for (int32_t g = 0; g < kActiveLightGroupCount; ++g)
        EXPECT_EQ(m_Results.counts[g], counts[g]) << g;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        ExpectSameRecord(threaded[i], m_Results[i], i);
        EXPECT_EQ(m_Results.indexMap[i], int32_t(i));
        const ActiveLight& record = m_Results[i];
        // Callback records have no light to compare with, so only their stamp is checked.
        if (expected[i] < 0)
        {
            const int32_t type = -1 - expected[i];
            EXPECT_EQ(record.type, type) << "callback record " << i;
            EXPECT_EQ(record.range, 100.0f + float(type)) << "callback record " << i;
            continue;
        }
        const Light& light = *m_Lights[size_t(expected[i])];
        const RecordCase& c = cases[size_t(expected[i]) % kCaseCount];
        SCOPED_TRACE(c.name);
        // The copies of a case are alike in their values, so the data pointer is what proves list
        // order. A mismatch stops the test, as the later checks would use the wrong case.
        ASSERT_EQ(record.lightData, light.GetSharedLightData()) << "record " << i;
        EXPECT_EQ(record.type, c.type);
        EXPECT_EQ(record.onScreen != 0, c.onScreen);
        EXPECT_EQ(record.offscreen != 0, !c.onScreen);
        EXPECT_NEAR(record.fade, c.fade, 1e-5f);
        EXPECT_EQ(record.touchesNearPlane != 0, c.touchesNear);
        EXPECT_EQ(record.crossesFarPlane != 0, c.crossesFar);
        EXPECT_EQ(record.castsVisibleShadows != 0, c.castsShadows);
        EXPECT_EQ(record.worldPosition, c.position);
        EXPECT_EQ(record.range, c.range);
        EXPECT_EQ(record.index, -1);
        EXPECT_EQ(record.stereo, 0);
        EXPECT_EQ(record.hasCookie, 0);
        EXPECT_EQ(record.cullingMask, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(record.baseImportance, 1.0f);
        const float radius = c.type == kLightSpot ? c.range * invCos : c.range;
        EXPECT_NEAR(record.boundingSphere.w, radius, 1e-4f);
        EXPECT_EQ(Vector3f(record.boundingSphere.x, record.boundingSphere.y, record.boundingSphere.z), c.position);
        if (c.onScreen)
            EXPECT_GT(record.screenRects[0].width, 0.0f);
        else
            EXPECT_EQ(record.screenRects[0], Rectf());
        EXPECT_EQ(record.screenRects[1], Rectf());
        // Points: the cube of their range. Spots along z: the square of the
        // cone at its range, from the apex to the range.
        Vector3f lo = c.position - Vector3f(c.range, c.range, c.range);
        Vector3f hi = c.position + Vector3f(c.range, c.range, c.range);
        if (c.type == kLightSpot)
        {
            // The spot at z = 5 with range 3 has side = 3 * 0.268 = 0.804 and runs from z 5 to 8,
            // so its centre is 6.5 and its extent 1.5. The one looking back runs from -3 to -6,
            // which is why min and max sort the ends.
            const float side = c.range * std::tan(15.0f / 180.0f * 3.14159265f);
            const float endZ = c.position.z + c.forward.z * c.range;
            lo = Vector3f(c.position.x - side, c.position.y - side, std::min(c.position.z, endZ));
            hi = Vector3f(c.position.x + side, c.position.y + side, std::max(c.position.z, endZ));
        }
        const Vector3f centre = (lo + hi) * 0.5f, extent = (hi - lo) * 0.5f;
        EXPECT_NEAR(record.bounds.m_Center.x, centre.x, 1e-4f);
        EXPECT_NEAR(record.bounds.m_Center.y, centre.y, 1e-4f);
        EXPECT_NEAR(record.bounds.m_Center.z, centre.z, 1e-4f);
        EXPECT_NEAR(record.bounds.m_Extent.x, extent.x, 1e-4f);
        EXPECT_NEAR(record.bounds.m_Extent.y, extent.y, 1e-4f);
        EXPECT_NEAR(record.bounds.m_Extent.z, extent.z, 1e-4f);
    }
}
} // namespace
