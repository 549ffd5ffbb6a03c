/*
 * Exercises shadow culling from camera to visible caster lists. A camera is first turned into a
 * culling context holding matrices, frustum planes cut at the shadow distance and an optional
 * sphere; the context and a light then give at most ten caster planes; the scheduled jobs finally
 * test node bounds against them and write node indices per light. Helpers build cameras whose
 * planes can be worked out by hand, and the job fixture keeps nodes and bounds in parallel arrays.
 * A job test must add its nodes before culling and read results only after the wait that its cull
 * helper performs.
 */
#include "Runtime/GI/Light.h"
#include "Runtime/GI/ShadowCulling.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/GI/TestRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace shadowcullingtest
{
namespace
{
// A camera at the given position looking down world -z.
ShadowCullingCamera PerspectiveCamera(const Vector3f& position, float fov = 60.0f, float aspect = 1.5f,
                                      float nearClip = 0.3f, float farClip = 100.0f)
{
    ShadowCullingCamera c;
    c.cameraToWorld.SetTranslate(position);
    // The view matrix is written by hand as the inverse of the translation above, which holds only
    // because this camera has no rotation. Changing one without the other would make the context's
    // world-space planes disagree with its position.
    c.worldToCamera.SetTranslate(-position);
    c.projection.SetPerspective(fov, aspect, nearClip, farClip);
    c.worldToClip = c.projection;
    c.worldToClip.Multiply(c.worldToCamera);
    // Both eyes get the mono matrix, so stereo input describes the same view as the single camera.
    c.eyeWorldToClip[0] = c.eyeWorldToClip[1] = c.worldToClip;
    c.nearClip = c.projectionNear = nearClip;
    c.farClip = c.projectionFar = farClip;
    c.fieldOfView = fov;
    c.aspect = aspect;
    c.viewportWidth = 640.0f;
    c.viewportHeight = 480.0f;
    return c;
}

::testing::AssertionResult SameShadowMatrix(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 1e-4f)
{
    // The comparison is negated so that a NaN element fails: NaN <= tolerance is false, while a
    // plain "difference > tolerance" test would let it pass.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePlane(const Plane& p, const Plane& q, float tolerance = 1e-4f)
{
    if (std::fabs(p.a - q.a) <= tolerance && std::fabs(p.b - q.b) <= tolerance && std::fabs(p.c - q.c) <= tolerance &&
        std::fabs(p.d - q.d) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << p.a << ", " << p.b << ", " << p.c << ", " << p.d << ") vs (" << q.a
                                         << ", " << q.b << ", " << q.c << ", " << q.d << ")";
}

Vector3f ClipCorner(const Matrix4x4f& clipToWorld, float x, float y, float z)
{
    // Clip z is -1 on the near plane and 1 on the far plane. Dividing by w undoes the perspective,
    // so w must not be 0; corners of an invertible projection with finite planes meet this.
    const Vector4f p = clipToWorld.MultiplyVector4(Vector4f(x, y, z, 1.0f));
    return Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
}

// A camera at the origin looking down +z, 90 degrees, near 0.3, shadow
// distance 50 (far 100).
struct ForwardCamera
{
    ShadowCullingContext context;
    ForwardCamera(float shadowDistance = 50.0f)
    {
        ShadowCullingCamera c;
        Matrix4x4f flip;
        // Negating x and z is a half turn about y. The matrix is its own inverse, so it serves as
        // both cameraToWorld and worldToCamera below. It also mirrors x: the frustum's left side
        // lies at world +x, which the plane tests rely on.
        flip.SetScale(Vector3f(-1, 1, -1));
        c.cameraToWorld = flip;
        c.worldToCamera = flip;
        c.projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
        c.worldToClip = c.projection;
        c.worldToClip.Multiply(c.worldToCamera);
        c.nearClip = c.projectionNear = 0.3f;
        c.farClip = c.projectionFar = 100.0f;
        c.fieldOfView = 90.0f;
        c.aspect = 1.0f;
        // With the default distance the shadow far plane lies at z = 50 and the ratio to the
        // camera's far plane is 50 / 100 = 0.5. At 90 degrees and aspect 1 the view reaches as far
        // sideways as it does forward.
        SetupShadowCullingContext(c, nullptr, 0, nullptr, 0, context, shadowDistance);
    }
};
} // namespace

TEST(ShadowCullingContextTest, IrregularProjectionsCullWithAStandardPerspective)
{
    struct Case
    {
        const char* name;
        float obliqueX, obliqueY, shiftX;
        bool orthographic;
        // True when culling must swap the camera's own projection for a plain perspective. Only
        // the tilted near plane needs this; lens shift and orthographic views cull with their own
        // matrix.
        bool standard;
    };
    const Case cases[] = {
        {"plain perspective", 0.0f, 0.0f, 0.0f, false, false},
        {"lens shift keeps its rays", 0.0f, 0.0f, 0.3f, false, false},
        {"oblique near plane", 0.4f, 0.2f, 0.0f, false, true},
        {"orthographic", 0.0f, 0.0f, 0.0f, true, false},
    };
    for (const Case& c : cases)
    {
        ShadowCullingCamera camera = PerspectiveCamera(Vector3f(1, 2, -10));
        if (c.orthographic)
        {
            camera.orthographic = true;
            camera.projection.SetOrtho(-5, 5, -5, 5, 0.3f, 100.0f);
        }
        // Row 2 produces clip z, so adding to its x and y columns tilts the near plane. The shift
        // goes into row 0, column 2 instead, which moves the image sideways in proportion to depth
        // and leaves clip z alone.
        camera.projection.Get(2, 0) += c.obliqueX;
        camera.projection.Get(2, 1) += c.obliqueY;
        camera.projection.Get(0, 2) += c.shiftX;
        // The helper combined the matrices before the projection was edited, so the product has to
        // be rebuilt here; otherwise the cases would compare against the unedited view.
        camera.worldToClip = camera.projection;
        camera.worldToClip.Multiply(camera.worldToCamera);
        ShadowCullingContext context;
        SetupShadowCullingContext(camera, nullptr, 0, nullptr, 0, context, 40.0f);

        Matrix4x4f standard;
        standard.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        // The standard projection comes from field of view, aspect and clip distances alone, so it
        // is the same in the four cases, even for the orthographic camera.
        EXPECT_TRUE(SameShadowMatrix(context.standardProjection, standard)) << c.name;
        Matrix4x4f expected = standard;
        expected.Multiply(camera.worldToCamera);
        if (!c.standard)
            expected = camera.worldToClip;
        EXPECT_TRUE(SameShadowMatrix(context.cullingViewProjection, expected)) << c.name;
        EXPECT_TRUE(SameShadowMatrix(context.worldToClip, camera.worldToClip)) << c.name;
        // Inverse times matrix must give the identity, which ties cullingClipToWorld to the matrix
        // actually used for culling rather than to worldToClip. The tolerance is ten times looser
        // because rounding from the inversion and the product adds up.
        Matrix4x4f identity = context.cullingClipToWorld;
        identity.Multiply(context.cullingViewProjection);
        Matrix4x4f one;
        one.SetIdentity();
        EXPECT_TRUE(SameShadowMatrix(identity, one, 1e-3f)) << c.name;
    }
}

TEST(ShadowCullingContextTest, NearAndFarPlanesAreExactAtTheNearShadowAndCameraDistances)
{
    ShadowCullingCamera camera = PerspectiveCamera(Vector3f(1, 2, -10), 60.0f, 1.5f, 0.5f, 200.0f);
    ShadowCullingContext context;
    SetupShadowCullingContext(camera, nullptr, 0, nullptr, 0, context, 40.0f);
    EXPECT_EQ(context.viewDirection, Vector3f(0, 0, -1));
    EXPECT_EQ(context.cameraPosition, Vector3f(1, 2, -10));
    // Looking down -z from z = -10: near at z = -10.5, far at -50 and -210.
    EXPECT_TRUE(SamePlane(context.shadowPlanes[4], Plane(0, 0, -1, -10.5f)));
    // Planes point inward: the distance here is z + 50, which is 0 at z = -50 (the camera's -10
    // minus the shadow distance 40) and positive nearer the camera. The camera's own far plane
    // uses 200 in place of 40 and so ends at -210.
    EXPECT_TRUE(SamePlane(context.shadowPlanes[5], Plane(0, 0, 1, 50.0f)));
    EXPECT_TRUE(SamePlane(context.cameraPlanes[4], Plane(0, 0, -1, -10.5f)));
    EXPECT_TRUE(SamePlane(context.cameraPlanes[5], Plane(0, 0, 1, 210.0f)));
    // Only the far plane depends on the shadow distance, so the four sides must match in both
    // sets.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SamePlane(context.shadowPlanes[i], context.cameraPlanes[i])) << i;
    EXPECT_FLOAT_EQ(context.shadowDistance, 40.0f);
    EXPECT_FLOAT_EQ(context.shadowDistanceRatio, 40.0f / 200.0f);
    // 10 is the dot product of the view direction (0, 0, -1) and the position (1, 2, -10). Adding
    // a distance gives the d of a far plane at that distance: 10 + 40 = 50, as checked above.
    EXPECT_FLOAT_EQ(context.farPlaneBase, 10.0f);

    // A camera without a z axis has no view direction.
    camera.cameraToWorld.SetScale(Vector3f(1, 1, 0));
    // A zero z axis cannot be normalized. The expected result is a zero vector, not NaN, which
    // would spread into whatever is derived from the direction.
    SetupShadowCullingContext(camera, nullptr, 0, nullptr, 0, context, 40.0f);
    EXPECT_EQ(context.viewDirection, Vector3f(0, 0, 0));
}

TEST(ShadowCullingContextTest, SphereFitSetsTheCullingSphereFromTheFieldOfView)
{
    struct Case
    {
        int32_t projectionMode;
        bool orthographic;
        float fov;
        // Fraction of the shadow distance by which the sphere's centre moves forward from the
        // camera. For 60 degrees it is (1 - 1/3) * 0.4 = 0.267; at 200 degrees the formula would
        // go negative and is held at 0; orthographic views use the full 0.4.
        float p;
    };
    const Case cases[] = {
        {1, false, 60.0f, (1.0f - 60.0f / 180.0f) * 0.4f},
        {1, false, 200.0f, 0.0f},
        {1, true, 60.0f, 0.4f},
    };
    for (const Case& c : cases)
    {
        ShadowCullingCamera camera = PerspectiveCamera(Vector3f(0, 0, 5), c.fov);
        camera.orthographic = c.orthographic;
        ShadowCullingContext context;
        SetupShadowCullingContext(camera, nullptr, 0, nullptr, c.projectionMode, context, 30.0f);
        EXPECT_EQ(context.useSphereCulling, 1);
        // The camera sits at z = 5 and looks down -z. For 60 degrees the centre is 5 - 8 = -3 and
        // the radius 22, so the sphere ends at -25, exactly 30 in front of the camera. Centre
        // offset and radius add up to the shadow distance for any p.
        EXPECT_NEAR(context.sphereCenter.z, 5.0f - c.p * 30.0f, 1e-4f) << c.fov;
        EXPECT_NEAR(context.sphereRadius, (1.0f - c.p) * 30.0f, 1e-4f) << c.fov;
        EXPECT_NEAR(context.sphereRadiusSquared, context.sphereRadius * context.sphereRadius, 1e-2f);
    }
    ShadowCullingCamera camera = PerspectiveCamera(Vector3f(0, 0, 5));
    ShadowCullingContext context;
    SetupShadowCullingContext(camera, nullptr, 0, nullptr, 0, context, 30.0f);
    EXPECT_EQ(context.useSphereCulling, 0);
    // With projection mode 0 the sphere is off, and its radius is left huge instead of 0, so that
    // it could not be mistaken for a sphere that contains nothing.
    EXPECT_EQ(context.sphereRadius, 1e15f);
}

TEST(ShadowCullingContextTest, LayerCullDistancesAndTheReplacementAreCopied)
{
    ShadowCullingCamera camera = PerspectiveCamera(Vector3f(0, 0, 0));
    for (int i = 0; i < 32; ++i)
        camera.layerCullDistances[i] = float(i) * 2.0f;
    camera.sphericalLayerCulling = true;
    camera.cullingMask = 0x0F0F;
    ShadowCullingContext context;
    // This address is no real shader. It is only compared, so the context setup may copy the
    // pointer but must not read through it.
    Shader* shader = reinterpret_cast<Shader*>(uintptr_t(0x1000));
    SetupShadowCullingContext(camera, shader, 7, nullptr, 0, context, 30.0f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(context.layerCullDistances[i], float(i) * 2.0f);
    EXPECT_EQ(context.sphericalLayerCulling, 1);
    EXPECT_EQ(context.cullingMask, 0x0F0Fu);
    EXPECT_EQ(context.replacementShader, shader);
    EXPECT_EQ(context.replacementTag, 7u);
}

namespace
{
struct PlaneCase
{
    const char* name;
    int32_t lightType;
    // Read according to the light type: the direction in which a directional light shines, or the
    // world position of a point light.
    Vector3f lightVector;
    int32_t expectedCount;
};

void BuildCasterPlanes(const ShadowCullingContext& context, const PlaneCase& c, Plane planes[10], int32_t& count)
{
    // Nothing is skipped, so the counts in the tests include the frustum planes that are kept as
    // well as the edge planes. The caller's array must have room for ten planes.
    const bool skip[6] = {};
    MakeCasterCullingPlanes(false, context.shadowPlanes, context.cullingClipToWorld, context.cameraPosition,
                            c.lightType, c.lightVector, planes, count, skip, 1.0f, context.shadowDistanceRatio);
}
} // namespace

TEST(CasterCullingPlanesTest, PlanesFacingTheLightAndSilhouettesBoundTheCasters)
{
    // Planes: left, right, bottom, top, near, far; the camera looks down +z.
    const ForwardCamera camera;
    const PlaneCase cases[] = {
        // Along the view: the far plane and its four edges.
        {"directional along the view", kLightDirectional, Vector3f(0, 0, 1), 5},
        // Straight down: the bottom plane, two ring edges and its near and far edges.
        {"directional down", kLightDirectional, Vector3f(0, -1, 0), 5},
        // Inside the frustum every plane faces the light: no silhouettes.
        {"point inside", kLightPoint, Vector3f(0, 0, 10), 6},
        // Off a corner: four planes, two ring edges, two near and two far edges.
        {"point off a corner", kLightPoint, Vector3f(-100, -100, 25), 10},
    };
    for (const PlaneCase& c : cases)
    {
        Plane planes[10];
        // Starting at -1 shows that the call sets the count itself and does not add to the value
        // passed in.
        int32_t count = -1;
        BuildCasterPlanes(camera.context, c, planes, count);
        EXPECT_EQ(count, c.expectedCount) << c.name;
        // A caster at the light's side of the view stays; one far off is cut.
        const AABB inView(Vector3f(0, 0, 20), Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_TRUE(IntersectAABBPlanes(inView, planes, count)) << c.name;
        const AABB aside(Vector3f(300, 300, 20), Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_FALSE(IntersectAABBPlanes(aside, planes, count)) << c.name;
    }

    // A directional light along the view keeps casters behind the camera
    // (they shade what it sees) but not beside the far edges.
    Plane planes[10];
    int32_t count = 0;
    BuildCasterPlanes(camera.context, cases[0], planes, count);
    // The far plane is the only frustum plane kept for this direction, so it comes first and the
    // planes through its edges follow it.
    EXPECT_TRUE(SamePlane(planes[0], camera.context.shadowPlanes[5]));
    EXPECT_TRUE(IntersectAABBPlanes(AABB(Vector3f(0, 0, -30), Vector3f(0.5f, 0.5f, 0.5f)), planes, count));
    // At the shadow distance the view is 50 wide to each side, and the light sweeps that rectangle
    // back along z. A box at x = 52 spans 51.5 to 52.5 and falls outside; the one at 48 spans 47.5
    // to 48.5 and stays, although both are 30 behind the camera.
    EXPECT_FALSE(IntersectAABBPlanes(AABB(Vector3f(52, 0, -30), Vector3f(0.5f, 0.5f, 0.5f)), planes, count));
    EXPECT_TRUE(IntersectAABBPlanes(AABB(Vector3f(48, 0, -30), Vector3f(0.5f, 0.5f, 0.5f)), planes, count));
}

TEST(CasterCullingPlanesTest, RingEdgesComeInTheOrderLeftBottomRightTop)
{
    const ForwardCamera camera;
    const Matrix4x4f& clipToWorld = camera.context.cullingClipToWorld;
    const float farRatio = camera.context.shadowDistanceRatio;
    Plane planes[10];
    int32_t count = 0;
    const PlaneCase down{"down", kLightDirectional, Vector3f(0, -1, 0), 5};
    BuildCasterPlanes(camera.context, down, planes, count);
    // The checks below read planes 1 to 4, so a shorter list has to end the test here.
    ASSERT_EQ(count, 5);
    // The camera is mirrored in x: clip x = -1 is world +x. Edge left-bottom
    // at clip (-1, -1), bottom-right at (1, -1); each plane holds both ends
    // of its edge (near end as is, far end at the shadow distance) and the
    // light's direction.
    const float edges[2][2] = {{-1, -1}, {1, -1}};
    for (int e = 0; e < 2; ++e)
    {
        // Entry 0 is the kept bottom plane, so the two ring edges are entries 1 and 2.
        const Plane& p = planes[1 + e];
        const Vector3f nearEnd = ClipCorner(clipToWorld, edges[e][0], edges[e][1], -1.0f);
        // Scaling by the ratio moves a corner from the camera's far plane to the shadow distance,
        // here from z = 100 to z = 50. Plain scaling works only because this camera sits at the
        // origin.
        const Vector3f farEnd = ClipCorner(clipToWorld, edges[e][0], edges[e][1], 1.0f) * farRatio;
        EXPECT_NEAR(p.GetDistanceToPoint(nearEnd), 0.0f, 1e-3f) << e;
        EXPECT_NEAR(p.GetDistanceToPoint(farEnd), 0.0f, 1e-2f) << e;
        // A normal at right angles to the light means that the plane runs parallel to it, so
        // sliding a caster along the light cannot carry it across the plane.
        EXPECT_NEAR(Dot(p.GetNormal(), Vector3f(0, -1, 0)), 0.0f, 1e-4f) << e;
    }
    // Then the near and far edges of the bottom plane: through y = -z.
    for (int e = 3; e < 5; ++e)
    {
        // Middle points of the bottom plane's two remaining edges: (0, -0.3, 0.3) on the near
        // plane and (0, -50, 50) at the shadow distance.
        const Vector3f onEdge(0.0f, e == 3 ? -0.3f : -50.0f, e == 3 ? 0.3f : 50.0f);
        EXPECT_NEAR(planes[e].GetDistanceToPoint(onEdge), 0.0f, 1e-2f) << e;
    }
}

TEST(CasterCullingPlanesTest, ALightOnAPlaneAddsNoSilhouetteAlongIt)
{
    // Beyond the far plane (shadow distance 50), on the left plane x = z
    // (the camera is mirrored in x) or just off it.
    const ForwardCamera camera;
    const Vector3f onPlane(60.0f, 0.0f, 60.0f);
    const Plane& left = camera.context.shadowPlanes[0];
    struct Case
    {
        // Signed distance of the light from the left plane, positive on the inner side. At 0.005
        // the light is still treated as lying on the plane and adds no edge plane; at 0.5 the left
        // and far planes do form one, which makes nine.
        float s;
        int32_t expectedCount;
    };
    // Kept: the four sides and near; edges of the far plane against the
    // usable sides: right, bottom, top, and left once it is usable.
    for (const Case& c : {Case{0.0f, 8}, Case{0.005f, 8}, Case{-0.005f, 8}, Case{0.5f, 9}})
    {
        // The normal has unit length, so s is a true distance. The assertion after it confirms
        // that the small offsets survive float rounding at coordinates near 60, without which the
        // cases would not differ.
        const Vector3f light = onPlane + left.GetNormal() * c.s;
        ASSERT_NEAR(left.GetDistanceToPoint(light), c.s, 1e-4f);
        Plane planes[10];
        int32_t count = 0;
        BuildCasterPlanes(camera.context, PlaneCase{"", kLightPoint, light, 0}, planes, count);
        EXPECT_EQ(count, c.expectedCount) << c.s;
        // A plane just behind the light is moved onto it.
        EXPECT_GE(planes[0].GetDistanceToPoint(light), -1e-4f) << c.s;
        if (c.s < 0.0f)
        {
            EXPECT_NEAR(planes[0].GetDistanceToPoint(light), 0.0f, 1e-4f);
        }
    }
    // Well outside a plane: that plane is dropped.
    Plane planes[10];
    // Two units is well past the small band in which a plane is moved onto the light. Keeping this
    // plane would cut away the light itself and casters near it.
    int32_t count = 0;
    BuildCasterPlanes(camera.context, PlaneCase{"", kLightPoint, onPlane - left.GetNormal() * 2.0f, 0}, planes,
                      count);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_FALSE(SamePlane(planes[i], left)) << i;
}

TEST(CasterCullingPlanesTest, TheListStopsAtTenPlanes)
{
    const ForwardCamera camera;
    Plane planes[10];
    int32_t count = 0;
    BuildCasterPlanes(camera.context, PlaneCase{"", kLightPoint, Vector3f(-100, -100, 25), 0}, planes, count);
    ASSERT_EQ(count, 10);
    // Copied by value, since the next call receives the same array and could overwrite the entry.
    const Plane last = planes[9];
    // Asks for the edge between the near plane (4) and the left plane (0) with the list already
    // full. Writing an eleventh plane would run past the array, so both the count and the last
    // entry must stay as they are.
    AddEdgePlane(false, 4, 0, camera.context.shadowPlanes, camera.context.cullingClipToWorld,
                 camera.context.cameraPosition, kLightPoint, Vector3f(0, 0, -5), 1.0f, 0.5f, planes, count);
    EXPECT_EQ(count, 10);
    EXPECT_TRUE(SamePlane(planes[9], last));
    // Skipped planes are not appended themselves.
    bool skip[6] = {true, true, true, true, false, false};
    // The light is inside the frustum, so no edge planes arise, and with the four sides skipped
    // only near and far remain. The count goes in as 10 and comes out as 2, so the list is started
    // afresh.
    MakeCasterCullingPlanes(false, camera.context.shadowPlanes, camera.context.cullingClipToWorld,
                            camera.context.cameraPosition, kLightPoint, Vector3f(0, 0, 10), planes, count, skip, 1.0f,
                            camera.context.shadowDistanceRatio);
    EXPECT_EQ(count, 2);
}

TEST(CasterCullingTest, MergedBoundsAndBakedShadows)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3f mins[3] = {Vector3f(0, 1, 2), Vector3f(inf, inf, inf), Vector3f(-1, 5, 0)};
    const Vector3f maxs[3] = {Vector3f(1, 2, 3), Vector3f(-inf, -inf, -inf), Vector3f(0, 6, 1)};
    // Inverted infinite bounds are the neutral start of a merge: any real box replaces them. The
    // middle input is inverted as well and must change nothing, leaving for example min x = min(0,
    // -1) = -1 and max y = max(2, 6) = 6.
    Vector3f min(inf, inf, inf), max(-inf, -inf, -inf);
    MergeCasterBounds(mins, maxs, 3, min, max);
    EXPECT_EQ(min, Vector3f(-1, 1, 0));
    EXPECT_EQ(max, Vector3f(1, 6, 3));

    struct Case
    {
        bool shadowMask;
        int32_t channel;
        uint32_t bakeOutput;
        int32_t expected;
    };
    // Bake output bit 0: realtime; bit 1: baked; bit 2: mixed.
    const Case cases[] = {{true, 2, 1, 1}, {false, 2, 1, 0}, {true, -1, 1, 0}, {false, -1, 4, 1}, {false, -1, 2, 1},
                          {false, -1, 0, 0}};
    // A mask channel counts only while shadow masks are on, so channel 2 gives 1 with the mask and
    // 0 without it. The baked and mixed bits give 1 on their own, even without a channel.
    for (const Case& c : cases)
    {
        SharedLightData* light = SharedLightData::Create(kMemDefault, 0);
        light->occlusionMaskChannel = c.channel;
        light->bakeOutput = c.bakeOutput;
        EXPECT_EQ(LightUsesBakedShadows(*light, c.shadowMask), c.expected)
            << c.shadowMask << " " << c.channel << " " << c.bakeOutput;
        light->Release();
    }
}

namespace
{
constexpr uint32_t kCastsShadows = 1u << SceneNode::kShadowCastingShift;

// A scene list of renderers in a row; one real renderer stands behind every node.
class CasterCullingJobsTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        m_Renderer = &Make("caster");
    }
    void TearDown() override
    {
        // The culling entries go first, while the job queue and the scene objects behind the nodes
        // still exist.
        m_Culling.Release();
        // Tests that create a queue also destroy it, so this only acts when one was left behind. A
        // surviving queue would change the batch counts of the next test.
        if (GetJobQueue() != nullptr)
            DestroyJobQueue();
        RendererSceneTest::TearDown();
    }

    void AddNode(const Vector3f& centre, int32_t layer = 0, uint32_t flags = kCastsShadows)
    {
        SceneNode node{};
        node.renderer = m_Renderer;
        node.layer = layer;
        node.flags = flags;
        node.sceneCullingMask = ~uint64_t(0);
        // Nodes and bounds grow together, and the shared index is what the visible lists contain.
        // Adding to only one of them would pair a node with the wrong box.
        m_Nodes.push_back(node);
        m_Bounds.push_back(AABB(centre, Vector3f(0.5f, 0.5f, 0.5f)));
    }

    SharedLightData* MakeLightData(int32_t type, const Vector3f& position, const Vector3f& forward, float range = 10)
    {
        SharedLightData* light = SharedLightData::Create(kMemDefault, 0);
        light->type = type;
        light->range = range;
        light->spotAngle = 40.0f;
        light->shadows.type = kShadowHard;
        const Vector3f z = Normalize(forward);
        // The cross product with the usual up vector shrinks to nothing when the light points
        // almost straight up or down. Direction (0, -1, 0.2) normalizes to y = -0.98, so the x
        // axis is used as up instead.
        const Vector3f up = std::fabs(z.y) > 0.9f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
        const Vector3f x = Normalize(Cross(up, z));
        light->localToWorld.SetPositionAndAxes(position, x, Cross(z, x), z);
        Matrix4x4f::InvertAffine(light->localToWorld, light->worldToLocal);
        // Called last, once type, range, angle and both matrices are set, so that the values it
        // derives see the finished light. The caller receives a reference and must release it.
        PrecalcLightData(*light);
        return light;
    }

    CasterCullingInput Input()
    {
        // The input holds raw pointers into the fixture's vectors and context. Adding nodes may
        // move that storage, so it must not happen between scheduling and the end of the wait.
        CasterCullingInput input;
        input.context = &m_Camera.context;
        input.lists[0].bounds = m_Bounds.data();
        input.lists[0].nodes = m_Nodes.data();
        input.lists[0].count = int32_t(m_Nodes.size());
        return input;
    }

    // Culls the lights (each added once) and waits.
    void Cull(std::initializer_list<SharedLightData*> lights, bool late = false)
    {
        // Drops the lights and results of an earlier call, so that the first light passed in is
        // again entry 0.
        m_Culling.Release();
        for (SharedLightData* light : lights)
        {
            m_Culling.AddLight(*light, 0);
            // Gives up the reference from MakeLightData. The jobs scheduled below still use the
            // light, so the culling entry has to hold it from here on. A caller must not touch its
            // pointer after this call.
            light->Release();
        }
        if (late)
            ScheduleCasterCullingForLateLights(0, int32_t(m_Culling.size()), true, Input(), m_Culling);
        else
            ScheduleCasterCulling(int32_t(m_Culling.size()), Input(), m_Culling);
        // Visible lists, batch counts and bounds are read without further synchronization, so the
        // helper must not return before the jobs are done.
        m_Culling.WaitForJobs();
    }

    std::vector<int32_t> Visible(size_t light = 0) const
    {
        // List 0 is the only one that Input fills. Copying to a standard vector gives the tests a
        // simple comparison and readable failure output.
        const dynamic_array<int32_t>& v = m_Culling[light].visible[0];
        return std::vector<int32_t>(v.begin(), v.end());
    }

    TestRenderer* m_Renderer = nullptr;
    // Tests edit this context directly, for example its layer distances. The fixture is built anew
    // for each test, so such edits do not leak into the next one.
    ForwardCamera m_Camera;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    ShadowCasterCulling m_Culling;
};
} // namespace

TEST_F(CasterCullingJobsTest, BatchesPackOneContiguousListInOrderWithMergedBounds)
{
    // Every third renderer lies far off to the side of the view; every
    // fifth does not cast.
    const int32_t count = 5000;
    std::vector<int32_t> expected;
    Vector3f expectMin(1e9f, 1e9f, 1e9f), expectMax(-1e9f, -1e9f, -1e9f);
    for (int32_t i = 0; i < count; ++i)
    {
        // Out of 15 consecutive indices eight stay, those divisible by neither 3 nor 5: 1, 2, 4,
        // 7, 8, 11, 13 and 14. The gaps are spread over both batches, so packing has to close them
        // across the batch border.
        const bool aside = i % 3 == 0;
        const bool casts = i % 5 != 0;
        const Vector3f centre(aside ? 400.0f : float(i % 10) - 4.5f, float(i % 7) - 3.0f, 5.0f + float(i % 30));
        AddNode(centre, 0, casts ? kCastsShadows : 0u);
        if (!aside && casts)
        {
            expected.push_back(i);
            expectMin = Min(expectMin, centre - Vector3f(0.5f, 0.5f, 0.5f));
            expectMax = Max(expectMax, centre + Vector3f(0.5f, 0.5f, 0.5f));
        }
    }
    struct Case
    {
        int32_t workers;
        int32_t batches;
    };
    // Without a queue one batch; 4 workers: ceil(5000 / 4096) = 2 batches.
    for (const Case& c : {Case{0, 1}, Case{4, 2}})
    {
        if (c.workers > 0)
            CreateJobQueue("CasterCullingTest", "Worker", c.workers);
        Cull({MakeLightData(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0.2f))});
        EXPECT_EQ(m_Culling[0].batchCounts[0], c.batches) << c.workers;
        // The same list is expected for one batch and for two. It must be contiguous and in
        // ascending node order however the work was divided.
        EXPECT_EQ(Visible(), expected) << c.workers;
        EXPECT_TRUE(m_Culling[0].HasCasters());
        EXPECT_EQ(m_Culling[0].casterMin, expectMin);
        EXPECT_EQ(m_Culling[0].casterMax, expectMax);
        // The next case creates a queue of its own, and the case with no workers depends on none
        // being present.
        if (c.workers > 0)
            DestroyJobQueue();
    }
}

TEST_F(CasterCullingJobsTest, BatchCountFollowsTheWorkersUpToSixteen)
{
    // At z = 10 the view reaches only 10 to each side, yet nodes from x = -20 to 19 are all
    // expected. The light shines along the view, so casters are bounded by the far rectangle, 50
    // to each side.
    for (int32_t i = 0; i < 100000; ++i)
        AddNode(Vector3f(float(i % 40) - 20.0f, 0.0f, 10.0f));
    struct Case
    {
        int32_t workers;
        int32_t batches;
    };
    // min(2 x workers + 2, ceil(100000 / 4096) = 25, 16).
    for (const Case& c : {Case{2, 6}, Case{4, 10}, Case{8, 16}})
    {
        // Two workers allow 2 * 2 + 2 = 6 batches and four allow 10. Eight would allow 18, which
        // is below the 25 batches of work but is cut to 16.
        CreateJobQueue("CasterCullingTest", "Worker", c.workers);
        Cull({MakeLightData(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 1))});
        EXPECT_EQ(m_Culling[0].batchCounts[0], c.batches) << c.workers;
        EXPECT_EQ(Visible().size(), 100000u);
        DestroyJobQueue();
    }
}

TEST_F(CasterCullingJobsTest, NothingCastingLeavesEmptyBounds)
{
    // The two nodes fail for different reasons: the first is in view but lacks the casting flag,
    // the second casts but lies far to the side. Neither may widen the bounds.
    AddNode(Vector3f(0, 0, 10), 0, 0u);
    AddNode(Vector3f(400, 0, 10));
    Cull({MakeLightData(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 1))});
    EXPECT_TRUE(Visible().empty());
    EXPECT_FALSE(m_Culling[0].HasCasters());
    // No lights or no renderers schedule nothing.
    m_Culling.Release();
    ScheduleCasterCulling(0, Input(), m_Culling);
    EXPECT_EQ(m_Culling.size(), 0u);
}

TEST_F(CasterCullingJobsTest, LayersMasksAndCullDistancesFilterCasters)
{
    // Layer 3 casts only within 15 along the view; layer 5 is not in the
    // light's mask.
    m_Camera.context.layerCullDistances[3] = 15.0f;
    AddNode(Vector3f(0, 0, 10), 3);
    AddNode(Vector3f(0, 0, 30), 3);
    AddNode(Vector3f(0, 0, 30), 4);
    AddNode(Vector3f(0, 0, 10), 5);
    SharedLightData* light = MakeLightData(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    light->cullingMask = ~(1u << 5);
    Cull({light});
    // Node 1 is 30 away, past layer 3's limit of 15, and node 3 is on the masked layer 5. Node 2
    // is just as far as node 1 but its layer has no such limit yet.
    EXPECT_EQ(Visible(), (std::vector<int32_t>{0, 2}));

    // Spherically from the camera: 30 along z is beyond 15.
    m_Camera.context.sphericalLayerCulling = 1;
    m_Camera.context.layerCullDistances[4] = 15.0f;
    Cull({MakeLightData(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 1))});
    // Layer 4 now has the limit of 15 too, so node 2 drops out. Node 3 returns because this new
    // light was made without the layer 5 exclusion.
    EXPECT_EQ(Visible(), (std::vector<int32_t>{0, 3}));
}

TEST_F(CasterCullingJobsTest, LateLightsAlsoFilterByTheirOwnVolume)
{
    // In the view: before the spot (z 12), beside its cone (x 8 at z 20)
    // and inside it (z 20); the point light reaches 10 from (0, 0, 20).
    AddNode(Vector3f(0, 0, 12));
    AddNode(Vector3f(8, 0, 20));
    AddNode(Vector3f(0, 0, 20));
    AddNode(Vector3f(0, 0, 35));
    struct Case
    {
        const char* name;
        int32_t type;
        bool late;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"spot", kLightSpot, false, {0, 1, 2, 3}},
        {"late spot", kLightSpot, true, {2, 3}},
        {"late point", kLightPoint, true, {0, 1, 2}},
        {"late directional", kLightDirectional, true, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        // The spot sits at z = 15, inside the view, so the node at z = 12 is behind it. Five units
        // ahead, even 40 degrees to each side of the axis would reach only 4.2, well short of the
        // box at x = 8.
        const Vector3f position = c.type == kLightPoint ? Vector3f(0, 0, 20) : Vector3f(0, 0, 15);
        Cull({MakeLightData(c.type, position, Vector3f(0, 0, 1), c.type == kLightPoint ? 10.0f : 30.0f)}, c.late);
        // For the point light the first three nodes are at most 8 from its centre, while the last
        // is 15 away and beyond its range of 10. A directional light has no volume of its own, so
        // being late removes nothing.
        EXPECT_EQ(Visible(), c.expected) << c.name;
    }
}
} // namespace shadowcullingtest
