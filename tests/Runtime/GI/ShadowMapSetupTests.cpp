/*
 * Checks how a light's shadow map is sized, formatted, split into cascades and given its matrices,
 * and which casters end up in it. The cascade matrix tests build a header from a light, a camera
 * context and quality settings, put a caster box into it by hand and then call
 * ComputeShadowMatrices, which writes cascades, matrices and masks back into the header. The
 * fixture at the end fills the header's node queue instead and calls ShadowSetupJob, which gathers
 * the casters, derives their bounds and goes on to the matrices. Map size and clamped settings are
 * plain function results and need no header.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/ShadowCulling.h"
#include "Runtime/GI/ShadowMapSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/GI/ShadowTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <vector>


namespace shadowsetuptest
{

// P in the case names rounds up to a power of two. A directional light takes 640 x 3.8 = 2432, so
// 4096; a spot light covering half the width takes 320 x 2 = 640, so 1024; a point light takes the
// 320 as it is, so 512.
TEST(ShadowMapSizeTest, SizesFollowTheLightTheScreenAndTheDevice)
{
    struct Case
    {
        const char* name;
        int32_t type;
        // Fraction of the viewport the light covers. Directional rows leave it at 0 because their
        // size follows from the viewport itself.
        float projected;
        // Halves the size once per step, on top of the reduction for small memory: 4096 drops to
        // 2048 there, and shift 1 then gives 1024. A lower bound stops the shrinking, and for the
        // directional row with a 16-texel device that bound of 32 wins over the device limit.
        int32_t shift;
        // Zero means the size is computed. A positive value replaces it, is rounded up to a power
        // of two and then limited by the device. In the 0x7FFFFFFF row the next power of two does
        // not fit an int32_t, so rounding without care would overflow. The area row shows the
        // value being ignored: it stays at 128.
        int32_t custom;
        float videoMemory;
        int32_t maxRT;
        // Limits point lights, where maxRT limits spot lights: a custom 3000 rounds up to 4096 and
        // is then cut to the cube limit of 2048.
        int32_t maxCube;
        int32_t expected;
    };
    // Viewport 640 x 480.
    const Case cases[] = {
        {"directional: P(640 x 3.8) = 4096", kLightDirectional, 0, 0, 0, 512, 8192, 2048, 4096},
        {"directional, small memory", kLightDirectional, 0, 0, 0, 256, 8192, 2048, 2048},
        {"directional, shift 1", kLightDirectional, 0, 1, 0, 512, 8192, 2048, 2048},
        {"directional, shift 1, small memory", kLightDirectional, 0, 1, 0, 256, 8192, 2048, 1024},
        {"directional, shift 3: 512", kLightDirectional, 0, 3, 0, 512, 8192, 2048, 512},
        {"directional, lower bound beats a tiny device", kLightDirectional, 0, 3, 0, 512, 16, 16, 32},
        {"custom 1000 rounds up", kLightDirectional, 0, 0, 1000, 512, 8192, 2048, 1024},
        {"custom clamped by the device", kLightSpot, 0.5f, 0, 1000, 512, 512, 2048, 512},
        {"custom from scene data cannot overflow", kLightSpot, 0, 0, 0x7FFFFFFF, 512, 4096, 2048, 4096},
        {"spot: P(320 x 2) = 1024", kLightSpot, 0.5f, 0, 0, 512, 8192, 2048, 1024},
        {"spot small memory", kLightSpot, 1.0f, 0, 0, 256, 8192, 2048, 1024},
        {"spot shift 2", kLightSpot, 0.5f, 2, 0, 512, 8192, 2048, 256},
        {"spot tiny on screen: 16", kLightSpot, 0.001f, 3, 0, 512, 8192, 2048, 16},
        {"point: P(320) = 512", kLightPoint, 0.5f, 0, 0, 512, 8192, 2048, 512},
        {"point limited by the cube size", kLightPoint, 1.0f, 0, 0, 512, 8192, 256, 256},
        {"point small memory", kLightPoint, 1.0f, 0, 0, 256, 8192, 2048, 512},
        {"point custom by cube size", kLightPoint, 0, 0, 3000, 512, 8192, 2048, 2048},
        {"area", kLightArea, 1.0f, 0, 5000, 512, 8192, 2048, 128},
    };
    const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.videoMemoryMB = c.videoMemory;
        caps.maxRenderTextureSize = c.maxRT;
        caps.maxCubeMapSize = c.maxCube;
        EXPECT_EQ(ChooseShadowMapSize(context, caps, c.type, c.projected, c.projected * 0.5f, c.shift, c.custom),
                  c.expected)
            << c.name;
    }
}

// Five split slots are filled whatever the cascade count. Those after the last real split grow by
// 1% each, so the list keeps rising strictly and no unused slot describes an empty or reversed
// range.
TEST(ShadowMapSetupTest, SplitsAndTheGrowingSlotsBeyondTheCascades)
{
    struct Case
    {
        const char* name;
        int32_t lightType;
        bool orthographic;
        bool tierCascades;
        int32_t cascades;
        // Cascades need a directional light, a perspective camera, a tier that allows them and a
        // count of 2 or 4. If one of these is missing the count falls back to 1.
        int32_t expectedCount;
    };
    const Case cases[] = {
        {"two cascades", kLightDirectional, false, true, 2, 2},
        {"four cascades", kLightDirectional, false, true, 4, 4},
        {"tier without cascades", kLightDirectional, false, false, 4, 1},
        {"orthographic camera", kLightDirectional, true, true, 4, 1},
        {"spot light", kLightSpot, false, true, 4, 1},
        {"three is not offered", kLightDirectional, false, true, 3, 1},
    };
    for (const Case& c : cases)
    {
        QualitySetting quality = SetupQuality(c.cascades);
        quality.shadowCascade2Split = 0.33f;
        const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0), 150.0f, c.orthographic);
        SetupLight light;
        light.type = c.lightType;
        HeaderPtr h = MakeSetupHeader(light, context, quality, c.tierCascades);
        ASSERT_EQ(h->cascadeCount, c.expectedCount) << c.name;
        std::vector<float> distances(h->splitDistances, h->splitDistances + 5);
        std::vector<float> fractions(h->splitFractions, h->splitFractions + 5);
        std::vector<float> expectDistances, expectFractions;
        if (c.expectedCount == 2)
        {
            // The camera's near plane is 0.3 and the shadow distance 150, so the range to divide
            // is 149.7. The split lies at 0.3 + 149.7 x 0.33 = 49.7, and the two spare slots
            // follow at 151.5 and 153.015.
            expectDistances = {0.3f, 0.3f + 149.7f * 0.33f, 150.0f, 150.0f * 1.01f, 150.0f * 1.01f * 1.01f};
            expectFractions = {0.0f, 0.33f, 1.0f, 1.01f, 1.01f * 1.01f};
        }
        else if (c.expectedCount == 4)
        {
            const Vector3f s = quality.shadowCascade4Split;
            // Four cascades use up all five slots, so the list ends at the shadow distance itself
            // and has no growing part.
            expectDistances = {0.3f, 0.3f + 149.7f * s.x, 0.3f + 149.7f * s.y, 0.3f + 149.7f * s.z, 150.0f};
            expectFractions = {0.0f, s.x, s.y, s.z, 1.0f};
        }
        else
        {
            // With one cascade the growth starts right after slot 1, leaving three spare slots.
            expectDistances = {0.3f, 150.0f, 151.5f, 151.5f * 1.01f, 151.5f * 1.01f * 1.01f};
            expectFractions = {0.0f, 1.0f, 1.01f, 1.01f * 1.01f, 1.01f * 1.01f * 1.01f};
        }
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(distances[size_t(i)], expectDistances[size_t(i)], 1e-3f) << c.name << " " << i;
            EXPECT_NEAR(fractions[size_t(i)], expectFractions[size_t(i)], 1e-5f) << c.name << " " << i;
            // Checked apart from the expected values because the order itself is the rule: equal
            // neighbours would make a split of no depth.
            if (i > 0)
            {
                EXPECT_GT(distances[size_t(i)], distances[size_t(i - 1)]) << c.name;
            }
        }
    }
}

// The map is a grid of square tiles, one per cascade: two cascades give 2 x 512 by 1 x 512, and
// four give 2 x 512 both ways. One cascade has the whole 1024 map as its tile.
TEST(ShadowMapSetupTest, CascadeMapShapesAndTiles)
{
    struct Case
    {
        int32_t cascades;
        int32_t width, height, columns, rows, tile;
    };
    for (const Case& c : {Case{1, 1024, 1024, 1, 1, 1024}, Case{2, 1024, 512, 2, 1, 512}, Case{4, 1024, 1024, 2, 2, 512}})
    {
        const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0));
        HeaderPtr h = MakeSetupHeader(SetupLight(), context, SetupQuality(c.cascades), true);
        // The caster box has to be in place before the matrices are computed, since an empty box
        // leaves the cascades disabled.
        SetCasterBox(*h, Vector3f(-50, -2, -100), Vector3f(50, 10, 0));
        ComputeShadowMatrices(*h);
        EXPECT_EQ(h->width, c.width) << c.cascades;
        EXPECT_EQ(h->height, c.height) << c.cascades;
        EXPECT_EQ(h->gridColumns, c.columns);
        EXPECT_EQ(h->gridRows, c.rows);
        EXPECT_EQ(h->tileWidth, c.tile);
        EXPECT_EQ(h->tileHeight, c.tile);
        for (int32_t i = 0; i < c.cascades; ++i)
        {
            const ShadowCascadeRecord& cascade = h->cascades[i];
            ASSERT_TRUE(cascade.enabled) << c.cascades << " " << i;
            EXPECT_TRUE(SetupMatrixFinite(h->worldToShadow[i]));
            // The cascade's sphere centre lands in the middle of its tile.
            const Vector3f uv = ProjectSetup(h->worldToShadow[i], cascade.sphereCenter);
            // Tiles are filled row by row. Cascade 3 of 4 is in column 3 % 2 = 1 and row 3 / 2 =
            // 1, so its centre is expected at (0.75, 0.75). The tolerance leaves room for the
            // snapping to whole texels, which can move the map slightly off the sphere's centre.
            const float column = float(i % c.columns), row = float(i / c.columns);
            EXPECT_NEAR(uv.x, (column + 0.5f) / float(c.columns), 0.02f) << c.cascades << " " << i;
            EXPECT_NEAR(uv.y, (row + 0.5f) / float(c.rows), 0.02f) << c.cascades << " " << i;
            EXPECT_GT(uv.z, 0.0f);
            EXPECT_LT(uv.z, 1.0f);
            // The w component holds the radius squared, not the radius.
            EXPECT_NEAR(h->splitSpheres[i].w, cascade.sphereRadius * cascade.sphereRadius, 1e-2f);
            if (i > 0)
            {
                // Later cascades cover deeper and wider slices of the view, so their spheres must
                // grow.
                EXPECT_GT(cascade.sphereRadius, h->cascades[i - 1].sphereRadius);
            }
        }
        for (int32_t i = c.cascades; i < kMaxShadowCascades; ++i)
            EXPECT_EQ(h->worldToShadow[i][0], 0.0f) << "unused matrix " << i;
    }
}

// Moving the near clip back lets casters between the light and the view volume still reach the
// map.
TEST(ShadowMapSetupTest, TheNearPlaneOffsetMovesEveryNearClipTowardsTheLight)
{
    const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0));
    HeaderPtr plain = MakeSetupHeader(SetupLight(), context, SetupQuality(4, 1, 0.0f), true);
    HeaderPtr offset = MakeSetupHeader(SetupLight(), context, SetupQuality(4, 1, 2.0f), true);
    // Both headers get the same box and differ only in the quality's offset, so a difference
    // between them can come from nothing else.
    for (ShadowMapJobHeader* h : {plain.get(), offset.get()})
    {
        SetCasterBox(*h, Vector3f(-50, -2, -100), Vector3f(50, 10, 0));
        ComputeShadowMatrices(*h);
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(plain->cascades[i].enabled);
        // The clips are measured along the light's direction, and smaller is closer to the light.
        // The offset of 2 lowers the near clip by 20 for this light.
        EXPECT_NEAR(plain->cascades[i].nearClip - offset->cascades[i].nearClip, 20.0f, 1e-3f) << i;
        // Compared exactly, since the offset must not enter the far clip's computation at all.
        EXPECT_EQ(plain->cascades[i].farClip, offset->cascades[i].farClip) << i;
    }
}

// Without the snapping, shadow edges would shimmer while the camera moves, because the same edge
// would fall differently on the texel grid in each frame.
TEST(ShadowMapSetupTest, CascadeCentresSnapToWholeTexels)
{
    // The camera slides along the light's right axis; the map moves only by
    // whole texels, and not at all while the slide stays within one.
    const SetupLight light;
    const ShadowCullingContext start = SetupCameraContext(Vector3f(0, 0, 0));
    HeaderPtr base = MakeSetupHeader(light, start, SetupQuality(1), false);
    SetCasterBox(*base, Vector3f(-50, -2, -100), Vector3f(50, 10, 0));
    ComputeShadowMatrices(*base);
    const ShadowCascadeRecord& first = base->cascades[0];
    ASSERT_TRUE(first.enabled);
    // Slides are given in texels of this first map and turned into world units below, so a slide
    // of 2.5 means two and a half texels.
    const float texel = first.texelSizeX;
    ASSERT_GT(texel, 0.0f);
    const Vector3f right = base->right;
    const float baseX = Dot(first.lightFrame.GetPosition(), right);
    int32_t unchanged = 0;
    for (float slide : {0.01f, 0.2f, 0.45f, 0.7f, 0.95f, 1.0f, 2.5f})
    {
        const ShadowCullingContext moved = SetupCameraContext(right * (slide * texel));
        HeaderPtr h = MakeSetupHeader(light, moved, SetupQuality(1), false);
        SetCasterBox(*h, Vector3f(-50, -2, -100), Vector3f(50, 10, 0));
        ComputeShadowMatrices(*h);
        // Steps can be counted only if the texel size has stayed the same. The slide changes the
        // camera's position but not its orientation or range, so the size must not change.
        ASSERT_NEAR(h->cascades[0].texelSizeX, texel, texel * 1e-3f);
        // Distance the light's frame has moved along the right axis, in texels. For a slide of 2.5
        // it must be a whole number at most 1 away, so 2 or 3.
        const float steps = (Dot(h->cascades[0].lightFrame.GetPosition(), right) - baseX) / texel;
        EXPECT_NEAR(steps, std::round(steps), 0.02f) << slide;
        EXPECT_LE(std::fabs(steps - slide), 1.0f) << slide;
        // No step means that the whole matrix has to match, not just the position along this one
        // axis.
        if (std::round(steps) == 0.0f)
        {
            ++unchanged;
            EXPECT_TRUE(MatricesApproximatelyEqual(h->cascades[0].viewProjection, first.viewProjection, 1e-4f))
                << slide;
        }
    }
    // Makes sure the branch for an unmoved map has run at least once; otherwise its matrix check
    // could pass without being tried.
    EXPECT_GT(unchanged, 0);
}

// A disabled cascade must still hold finite matrices, so that code reading them without looking at
// the enabled flag does not spread NaN.
TEST(ShadowMapSetupTest, DegenerateCascadesAreDisabledWithoutNaN)
{
    struct Case
    {
        const char* name;
        // 1 fits the map to a sphere around the cascade, 0 to the bounds of the casters.
        int32_t projection;
        float shadowDistance;
        // Minimum at +infinity and maximum at -infinity is the empty box, the state before a
        // caster has been added. Subtracting or averaging such corners gives infinities or NaN, so
        // it has to be caught before the matrices are built.
        Vector3f casterMin, casterMax;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"no casters", 1, 100.0f, Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf)},
        {"bounds fit around a point caster", 0, 100.0f, Vector3f(1, 1, -5), Vector3f(1, 1, -5)},
        {"bounds fit beside the view", 0, 100.0f, Vector3f(900, 0, 900), Vector3f(901, 1, 901)},
        {"shadow distance inside the near plane", 1, 0.1f, Vector3f(-1, -1, -5), Vector3f(1, 1, -4)},
    };
    for (const Case& c : cases)
    {
        // Three rows reach 100 units; the last stops at 0.1, in front of the near plane at 0.3,
        // which leaves no visible depth to shadow.
        const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0), c.shadowDistance);
        HeaderPtr h = MakeSetupHeader(SetupLight(), context, SetupQuality(1, c.projection), false);
        SetCasterBox(*h, c.casterMin, c.casterMax);
        ComputeShadowMatrices(*h);
        EXPECT_FALSE(h->cascades[0].enabled) << c.name;
        EXPECT_TRUE(SetupMatrixFinite(h->worldToShadow[0])) << c.name;
        EXPECT_TRUE(SetupMatrixFinite(h->cascades[0].projection)) << c.name;
    }
}

// Checks the fixed face table and, for three pairs of range and near plane, the view and
// projection derived from it.
TEST(ShadowMapSetupTest, CubeFacesAndTheirMatrices)
{
    // Right, up, look per face.
    const Vector3f table[6][3] = {
        {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
        {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    };
    struct Case
    {
        // With a near plane of 0, the expected one is 1% of the range but no more than 0.1: range
        // 5 gives 0.05, while range 50 would give 0.5 and is held at 0.1. A near plane of 0 itself
        // would break the perspective projection.
        float range, nearPlane, expectNear;
    };
    for (const Case& c : {Case{5.0f, 0.2f, 0.2f}, Case{5.0f, 0.0f, 0.05f}, Case{50.0f, 0.0f, 0.1f}})
    {
        SetupLight light;
        light.type = kLightPoint;
        light.position = Vector3f(3, 4, 5);
        light.range = c.range;
        light.nearPlane = c.nearPlane;
        HeaderPtr h = MakeSetupHeader(light, SetupCameraContext(Vector3f(0, 0, 0)), SetupQuality(1), true);
        ComputeShadowMatrices(*h);
        Matrix4x4f expectProjection;
        // Six square views of 90 degrees meet exactly at their edges and cover all directions. The
        // far plane lies 1% beyond the range, so surfaces right at the range are not clipped.
        expectProjection.SetPerspective(90.0f, 1.0f, c.expectNear, c.range * 1.01f);
        for (int32_t face = 0; face < 6; ++face)
        {
            const ShadowCubeFace& f = GetShadowCubeFace(face);
            EXPECT_EQ(f.right, table[face][0]) << face;
            EXPECT_EQ(f.up, table[face][1]) << face;
            // The table stores the look negated because view space looks down -z; the face record
            // keeps the look itself.
            EXPECT_EQ(f.negatedLook, -table[face][2]) << face;
            const ShadowCubeFaceRecord& record = h->faces[face];
            EXPECT_EQ(record.look, table[face][2]) << face;
            // One unit along the look lies straight ahead of the face's view.
            const Vector3f ahead = record.view.MultiplyPoint3(light.position + table[face][2]);
            EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
            EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
            EXPECT_NEAR(ahead.z, -1.0f, 1e-5f);
            EXPECT_TRUE(MatricesApproximatelyEqual(record.projection, expectProjection, 1e-5f)) << c.range;
        }
    }
}

// Runs with normal and reversed depth, then checks the depth flip on its own.
TEST(ShadowMapSetupTest, SpotLightsProjectAlongTheirAxis)
{
    for (bool reversed : {false, true})
    {
        SetupLight light;
        light.type = kLightSpot;
        light.position = Vector3f(1, 2, 3);
        light.forward = Vector3f(0, 0, 1);
        light.range = 20.0f;
        HeaderPtr h = MakeSetupHeader(light, SetupCameraContext(Vector3f(0, 0, 0)), SetupQuality(1), true);
        // Has to be set before the matrices are computed, since worldToShadow already contains the
        // depth direction.
        h->reversedDepth = reversed;
        ComputeShadowMatrices(*h);
        // Ten units ahead of the light on its axis, so it must land in the middle of the map; the
        // nearer point below is two units ahead.
        const Vector3f onAxis = ProjectSetup(h->worldToShadow[0], Vector3f(1, 2, 13));
        EXPECT_NEAR(onAxis.x, 0.5f, 1e-5f);
        EXPECT_NEAR(onAxis.y, 0.5f, 1e-5f);
        // Nearer is smaller, or larger with the depth reversed.
        const Vector3f nearer = ProjectSetup(h->worldToShadow[0], Vector3f(1, 2, 5));
        EXPECT_EQ(nearer.z < onAxis.z, !reversed);
        Matrix4x4f expect;
        // Built without regard to reversed: spotProjection stays unflipped in both runs, and the
        // flip shows only in worldToShadow. The far plane is the plain range here, without the 1%
        // that point lights add.
        expect.SetPerspectiveCotan(h->spotCotangent, 0.2f, 20.0f);
        EXPECT_TRUE(MatricesApproximatelyEqual(h->spotProjection, expect, 1e-5f));
    }
    Matrix4x4f m;
    m.SetPerspective(60.0f, 1.0f, 1.0f, 10.0f);
    Matrix4x4f flipped;
    FlipProjectionForReversedDepth(true, m, flipped);
    for (int c = 0; c < 4; ++c)
    {
        // Only the depth row changes sign. Row 3 yields w, and changing it would alter the
        // perspective divide for x and y too.
        EXPECT_EQ(flipped.Get(2, c), -m.Get(2, c));
        EXPECT_EQ(flipped.Get(3, c), m.Get(3, c));
    }
    FlipProjectionForReversedDepth(false, m, flipped);
    // A tolerance of 0 asks for an exact copy when depth is not reversed.
    EXPECT_TRUE(MatricesApproximatelyEqual(flipped, m, 0.0f));
}

// Bit i of a caster's mask stands for cascade i. At z = -3 a box lies before the first split at
// 6.96 and needs bit 0; at z = -80 it lies beyond 46.9 and needs bit 3, value 8.
TEST(ShadowMapSetupTest, CastersGetTheCascadesTheyCastInto)
{
    struct Case
    {
        const char* name;
        int32_t projection;
        Vector3f centre;
        // The two masks name only the bits that are certain. Cascade volumes overlap, so a caster
        // may rightly be in a neighbouring cascade as well.
        uint32_t mustHave;
        uint32_t mustNotHave;
    };
    // Looking down -z with splits at 6.96, 20.3 and 46.9 (distance 100).
    const Case cases[] = {
        {"sphere fit, near", 1, Vector3f(0, 0, -3), 1u, 8u},
        {"sphere fit, far", 1, Vector3f(0, 0, -80), 8u, 1u},
        {"bounds fit, near", 0, Vector3f(0, 0, -3), 1u, 8u},
        {"bounds fit, far", 0, Vector3f(0, 0, -80), 8u, 1u},
    };
    for (const Case& c : cases)
    {
        const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0));
        SetupLight light;
        light.forward = Vector3f(0, -1, 0);
        HeaderPtr h = MakeSetupHeader(light, context, SetupQuality(4, c.projection), true);
        const AABB bounds(c.centre, Vector3f(0.5f, 0.5f, 0.5f));
        const AABB ground(Vector3f(0, -3, -50), Vector3f(60, 0.5f, 60));
        // The entry keeps a pointer to the bounds, so the box must outlive the matrix computation.
        // The mask starts with all bits set to show that it is overwritten, not added to.
        h->splits.push_back(ShadowSplitEntry{&bounds, 0, ~0u, 0, 1});
        h->splits.push_back(ShadowSplitEntry{&ground, 1, ~0u, 1, 2});
        // Encloses both entries: the ground reaches from -60 to 60 in x and from -110 to 10 in z,
        // and the small caster tops out at 0.5.
        SetCasterBox(*h, Vector3f(-60, -3.5f, -110), Vector3f(60, 1, 10));
        ComputeShadowMatrices(*h);
        const uint32_t mask = h->splits[0].cascadeMask;
        EXPECT_EQ(mask & c.mustHave, c.mustHave) << c.name << " mask " << mask;
        EXPECT_EQ(mask & c.mustNotHave, 0u) << c.name << " mask " << mask;
        // Bits above the four cascades must be cleared, though they were set at the start.
        EXPECT_EQ(mask & ~15u, 0u) << c.name;
    }
    // One cascade: every caster in it.
    const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0));
    HeaderPtr h = MakeSetupHeader(SetupLight(), context, SetupQuality(1, 0), true);
    const AABB bounds(Vector3f(0, 0, -3), Vector3f(0.5f, 0.5f, 0.5f));
    // The mask starts at 0 here, so a result of 1 shows that the single-cascade case writes it
    // too. Left at 0, the caster would belong to no cascade.
    h->splits.push_back(ShadowSplitEntry{&bounds, 0, 0u, 0, 1});
    SetCasterBox(*h, Vector3f(-60, -3.5f, -110), Vector3f(60, 1, 10));
    ComputeShadowMatrices(*h);
    EXPECT_EQ(h->splits[0].cascadeMask, 1u);
}

// Directional and spot lights need a depth format, and which one depends on native shadow
// sampling. Point lights need cube render textures and a colour format, which on OpenGL ES holds
// packed depth.
TEST(ShadowMapSetupTest, FormatsPerDevice)
{
    struct Case
    {
        const char* name;
        int32_t lightType;
        bool gles, cube, native;
        std::vector<int32_t> supported;
        bool found;
        int32_t format;
    };
    const Case cases[] = {
        {"native shadow maps", kLightDirectional, true, true, true, {0, 1, 3}, true, 3},
        {"depth without native sampling", kLightSpot, true, true, false, {0, 1, 3}, true, 1},
        {"point on OpenGL ES packs depth into colour", kLightPoint, true, true, true, {0, 1, 3, 14}, true, 0},
        {"point elsewhere: first float format", kLightPoint, false, true, true, {12, 15}, true, 12},
        {"point without cube render textures", kLightPoint, true, false, true, {0, 1, 3}, false, 0},
        {"point without a colour format", kLightPoint, true, true, true, {1, 3}, false, 0},
        {"no shadow format at all", kLightDirectional, true, true, false, {0}, false, 0},
    };
    // Lives across all rows, so the message count at the end covers the three failing ones
    // together.
    LogCapture log;
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.isOpenGLES = c.gles;
        caps.hasRenderToCubemap = c.cube;
        caps.hasNativeShadowMap = c.native;
        // Clears the defaults first, so that a row supports exactly the formats it lists.
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), false);
        for (int32_t f : c.supported)
            caps.supportsRenderTextureFormat[f] = true;
        SetupLight light;
        light.type = c.lightType;
        HeaderPtr h = MakeSetupHeader(light, SetupCameraContext(Vector3f(0, 0, 0)), SetupQuality(1), true);
        EXPECT_EQ(ChooseShadowMapFormat(*h, caps), c.found) << c.name;
        // The format is compared only on success; after a failure it carries no promised value.
        if (c.found)
        {
            EXPECT_EQ(h->format, c.format) << c.name;
        }
        // Checked for failing rows too: the cube flag follows from the light type alone, not from
        // whether a format was found.
        EXPECT_EQ(h->cubeMap, c.lightType == kLightPoint ? 1 : 0) << c.name;
    }
    // Told once, however often it happens.
    EXPECT_LE(log.Count("no shadow map format"), 1u);
}

// Scene data can hold any bit pattern, so each value is brought into range before the shadow setup
// uses it.
TEST(ShadowMapSetupTest, ShadowValuesFromSceneDataAreClampedAndReportedOncePerLight)
{
    LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LightShadowSettings bad;
    // NaN fails every ordered comparison, so a simple pair of less-than and greater-than tests
    // would let it through. It is replaced by 0.05 instead.
    bad.bias = nan;
    bad.normalBias = 1e30f;
    bad.nearPlane = -5.0f;
    bad.strength = std::numeric_limits<float>::infinity();
    bad.resolution = 99;
    bad.customResolution = 0x7FFFFFFF;
    const LightShadowSettings out = SanitizeShadowSettings(bad, 4711);
    EXPECT_EQ(out.bias, 0.05f);
    EXPECT_EQ(out.normalBias, 10.0f);
    EXPECT_EQ(out.nearPlane, 0.0f);
    EXPECT_EQ(out.strength, 1.0f);
    // An unknown resolution level becomes -1 rather than the nearest valid level, unlike the
    // custom size, which is clamped to 8192.
    EXPECT_EQ(out.resolution, -1);
    EXPECT_EQ(out.customResolution, 8192);
    // The repeated id must stay silent and the new one must report. What has been reported is
    // remembered between calls, so the ids here have to be distinct.
    SanitizeShadowSettings(bad, 4711);
    SanitizeShadowSettings(bad, 4712);
    EXPECT_EQ(log.Count("Light 4711 has shadow values out of range"), 1u);
    EXPECT_EQ(log.Count("Light 4712 has shadow values out of range"), 1u);
    // Sound values pass unchanged and unreported.
    LightShadowSettings good;
    const LightShadowSettings same = SanitizeShadowSettings(good, 4713);
    // Compares bytes, which is stricter than comparing floats: even a changed sign of zero would
    // be noticed.
    EXPECT_EQ(std::memcmp(&same, &good, sizeof(good)), 0);
    EXPECT_EQ(log.Count("Light 4713"), 0u);
}

// Only the light is filled in, so there is nothing to cast. The result is then null instead of an
// empty header, and callers have to check for it.
TEST(ShadowMapSetupTest, NoCasterBoundsGiveNoHeader)
{
    SharedLightData* light = MakeSetupLightData(SetupLight());
    LightCasterCulling culling;
    culling.light = light;
    ActiveLight active;
    const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0));
    EXPECT_EQ(BeginShadowMapJob(culling, active, context), nullptr);
}

using namespace shaderobjecttest;

// Caster gathering over nodes made by hand, with shaders that do and do not
// have a shadow-caster pass.
class ShadowCasterGatherTest : public ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        device.channelMask = 1;
        device.shaderActive[kShaderStageVertex] = true;
        // The caster pass stands second in its sub-shader, behind an ordinary one, so it has to be
        // found by its LightMode tag and not by its position.
        const SerializedPass caster = NormalPass("caster", {{"LightMode", "ShadowCaster"}});
        casting = &Load(ShaderOf("Test/Casting", {SubShaderOf({NormalPass("base"), caster}, {{"RenderType", "Opaque"}})}));
        plain = &Load(ShaderOf("Test/NotCasting", {SubShaderOf({NormalPass("base")}, {{"RenderType", "Opaque"}})}));
    }
    void TearDown() override
    {
        // Materials hold plain pointers to the shaders, so they are released before the base class
        // tears down.
        for (SharedMaterialData* material : materials)
            material->Release();
        ShaderObjectTest::TearDown();
    }

    // Builds a material by hand and marks it valid. The list keeps the pointer, and TearDown gives
    // back the reference.
    SharedMaterialData* Material(Shader* shader)
    {
        SharedMaterialData* material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->shader = shader;
        material->owner = 2;
        material->SetFlag(SharedMaterialData::kValid, true);
        materials.push_back(material);
        return material;
    }

    // Appends one node with a unit box around the centre. The node points to its material slots
    // without owning them, so the fixture keeps the list alive, and the unique_ptr keeps that list
    // in place while slotLists grows. The returned reference points into the queue's own node
    // array, so finish with it before adding another node.
    RenderNode& AddNode(ShadowMapJobHeader& h, std::vector<RenderNodeMaterial> slots, const Vector3f& centre)
    {
        slotLists.push_back(std::make_unique<std::vector<RenderNodeMaterial>>(std::move(slots)));
        const int32_t index = h.casterData->nodeQueue.AppendBlankNodes(1);
        RenderNode& node = h.casterData->nodeQueue.GetNodes()[index];
        node.localToWorld.SetIdentity();
        node.materials = slotLists.back()->data();
        node.materialCount = int32_t(slotLists.back()->size());
        node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        return node;
    }

    Shader* casting = nullptr;
    Shader* plain = nullptr;
    std::vector<SharedMaterialData*> materials;
    std::vector<std::unique_ptr<std::vector<RenderNodeMaterial>>> slotLists;
};

// Of four nodes, two produce splits. The first has a casting material in slots 0 and 2, the second
// only a plain one, the third a null one, and the fourth is a static batch.
TEST_F(ShadowCasterGatherTest, MaterialsWithACasterPassBecomeEntriesAndSplits)
{
    const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0));
    HeaderPtr h = MakeSetupHeader(SetupLight(), context, SetupQuality(1), false);
    h->casterData->nodeQueue.Reset(0);
    SharedMaterialData* cast = Material(casting);
    SharedMaterialData* flat = Material(plain);
    AddNode(*h, {{cast, -1}, {flat, -1}, {cast, -1}}, Vector3f(0, 0, -10));
    AddNode(*h, {{flat, -1}}, Vector3f(0, 0, -12));
    AddNode(*h, {{nullptr, -1}}, Vector3f(0, 0, -14));
    // A statically batched renderer: its sub-meshes from the batch's first,
    // clamped to its last.
    RenderNode& batched = AddNode(*h, {{cast, -1}, {cast, -1}, {cast, -1}}, Vector3f(400, 0, 400));
    batched.rendererData.staticBatchInfo.firstSubMesh = 7;
    // Sub-meshes 7 and 8 belong to this renderer, but it has three slots. The third would be 9 and
    // is held at 8.
    batched.rendererData.staticBatchInfo.subMeshCount = 2;
    ShadowSetupJob(h.get());

    ASSERT_EQ(h->splits.size(), 2u);
    EXPECT_EQ(h->splits[0].nodeIndex, 0);
    EXPECT_EQ(h->splits[0].firstCaster, 0);
    // The end is exclusive: node 0 owns casters 0 and 1. The plain slot between them leaves no gap
    // in the caster list, only in the sub-mesh numbers.
    EXPECT_EQ(h->splits[0].endCaster, 2);
    // Split and node numbers differ once nodes are skipped, so a split has to record its node.
    EXPECT_EQ(h->splits[1].nodeIndex, 3);
    std::vector<int32_t> subMeshes;
    for (const ShadowCasterEntry& entry : h->casters)
    {
        subMeshes.push_back(entry.subMesh);
        EXPECT_EQ(entry.shader, casting);
        EXPECT_EQ(entry.subShader, 0);
    }
    // Outside a batch the sub-mesh is the slot's index, hence 0 and 2. The batch adds 7, 8 and the
    // clamped 8.
    EXPECT_EQ(subMeshes, (std::vector<int32_t>{0, 2, 7, 8, 8}));
    // The directional map fits what the camera sees: the far-off batch is
    // left out of the bounds while a caster is in view.
    EXPECT_EQ(h->casterMin, Vector3f(-0.5f, -0.5f, -10.5f));
    EXPECT_EQ(h->casterMax, Vector3f(0.5f, 0.5f, -9.5f));
    EXPECT_TRUE(h->cascades[0].enabled);
}

// Separates two cases that look alike: no casters at all, which ends the job before the matrices,
// and casters that are merely out of view.
TEST_F(ShadowCasterGatherTest, WithoutCasterPassesTheJobEndsEarly)
{
    const ShadowCullingContext context = SetupCameraContext(Vector3f(0, 0, 0));
    HeaderPtr h = MakeSetupHeader(SetupLight(), context, SetupQuality(1), false);
    h->casterData->nodeQueue.Reset(0);
    AddNode(*h, {{Material(plain), -1}}, Vector3f(0, 0, -10));
    ShadowSetupJob(h.get());
    EXPECT_TRUE(h->splits.empty());
    EXPECT_FALSE(h->cascades[0].enabled);
    EXPECT_EQ(h->worldToShadow[0][0], 0.0f);

    // Only off-screen casters: their bounds are used.
    HeaderPtr aside = MakeSetupHeader(SetupLight(), context, SetupQuality(1), false);
    aside->casterData->nodeQueue.Reset(0);
    AddNode(*aside, {{Material(casting), -1}}, Vector3f(400, 0, 400));
    ShadowSetupJob(aside.get());
    // Something off screen can still throw a shadow into view, so these bounds serve as a
    // fallback: 400 - 0.5 = 399.5.
    EXPECT_EQ(aside->casterMin, Vector3f(399.5f, -0.5f, 399.5f));
}
} // namespace shadowsetuptest
