/*
 * Checks which lights each renderer is given, in what order and with what flags, and then the
 * filters that decide which shadow casters count. A light test makes lights, culls them into
 * m_Results, schedules the lists into m_Lists and waits for the jobs before it reads anything.
 * List entries hold indices into m_Results, so the two belong together until the next cull. Small
 * scenes pin down single rules by hand-worked values. The larger ones run on job workers and on
 * the calling thread, and the biggest are compared with lists built serially, light by light.
 */
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/RendererLightLists.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/GI/LightCullingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Cull has to run before Schedule, and m_Results must stay unchanged while m_Lists is read,
// because the lists store positions in m_Results rather than lights.
class RendererLightListsTest : public LightCullingTestBase
{
protected:
    // Beside the left plane of the test camera, 1.5 x range 2 outside it.
    static Vector3f OutsideLeft() { return Vector3f(-10, 0, 10) + Normalize(Vector3f(-1, 0, -1)) * 3.0f; }

    // The second AABB argument is a half extent, so 0.5 gives a unit cube. The transform is a pure
    // translation, which is why local and world bounds can share the same extent; a test that adds
    // scale has to set worldBounds again.
    static LightListRenderer RendererAt(const Vector3f& centre, float halfSize = 0.5f)
    {
        LightListRenderer r;
        r.localToWorld.SetTranslate(centre);
        r.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(halfSize, halfSize, halfSize));
        r.worldBounds = AABB(centre, Vector3f(halfSize, halfSize, halfSize));
        return r;
    }

    // bakeOutput 4: mixed, 0: realtime.
    Light& MakeMode(int32_t type, const Vector3f& p, float range, uint32_t bakeOutput)
    {
        // MakeLight returns a reference that can still be edited. Precalc runs again after the
        // write so that values derived from the light data match it before the cull.
        Light& light = MakeLight(type, p, range);
        light.GetWritableLightData().bakeOutput = bakeOutput;
        light.Precalc();
        return light;
    }

    void Schedule(const std::vector<LightListRenderer>& renderers, int32_t path = 1)
    {
        // The inputs are local and callers often pass a temporary vector, so the wait at the end
        // keeps both alive for as long as jobs may read them. It also means a test can read
        // m_Lists as soon as this returns.
        LightListInputs inputs;
        inputs.renderingPath = path;
        ScheduleRendererLightLists(inputs, renderers.data(), int32_t(renderers.size()), m_Results, m_Lists);
        m_Lists.WaitForJobs();
    }

    RendererLightLists m_Lists;
};

TEST_F(RendererLightListsTest, LightmappedRenderersListOnlyRealtimeLights)
{
    // Two realtime and two mixed lights, a point and a directional of each, all reach both
    // renderers. The renderer with lightmap index 3 must drop the two mixed ones, leaving 2, while
    // the other keeps all 4.
    MakeMode(kLightPoint, Vector3f(0, 0, 5), 3.0f, 0);
    MakeMode(kLightPoint, Vector3f(0.5f, 0, 5), 3.0f, 4);
    MakeMode(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 4);
    MakeMode(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 0);
    Cull(CameraParameters());
    ASSERT_EQ(m_Results.size(), 4u);
    std::vector<LightListRenderer> renderers = {RendererAt(Vector3f(0, 0, 5)), RendererAt(Vector3f(0, 0, 5))};
    renderers[0].lightmapIndex = 3;
    Schedule(renderers);
    ASSERT_EQ(m_Lists.GetCount(0), 2);
    // Entries are sorted by importance, not by creation, so the check goes through lightIndex to
    // the culled light instead of expecting fixed positions.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(m_Results[size_t(m_Lists.GetLights(0)[i].lightIndex)].lightmappingMode, 0);
    EXPECT_EQ(m_Lists.GetCount(1), 4);
}

TEST_F(RendererLightListsTest, ImportanceSortsDescendingWithAttenuationShadowsAndBias)
{
    // The three lights are made in an order that differs from the expected one: the important
    // point must come first, then the shadowed sun, then the unimportant point, although that last
    // one sits at the renderer's centre.
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    sun.GetWritableLightData().shadows.type = kShadowHard;
    sun.Precalc();
    Light& important = MakeLight(kLightPoint, Vector3f(0, 0, 6), 4.0f);
    important.GetWritableLightData().renderMode = kLightRenderImportant;
    important.Precalc();
    Light& weak = MakeLight(kLightPoint, Vector3f(0, 0, 5), 4.0f);
    weak.GetWritableLightData().renderMode = kLightRenderNotImportant;
    weak.Precalc();
    Cull(CameraParameters());
    Schedule({RendererAt(Vector3f(0, 0, 5))});
    ASSERT_EQ(m_Lists.GetCount(0), 3);
    const LightListEntry* e = m_Lists.GetLights(0);
    // One base value serves all three expectations, so the lights must differ only in the
    // properties set here. It is taken without the factor of 16 that the sun's entry carries.
    const float base = ComputeLightBaseImportance(sun.GetLightData());
    // Important: attenuated by one unit at range 4, plus 1000.
    EXPECT_NEAR(e[0].importance, base / (1.0f + 25.0f / 16.0f) + 1000.0f, 1e-3f);
    EXPECT_NEAR(e[1].importance, base * 16.0f, 1e-5f);
    // The light is at distance 0 from the renderer's centre, so attenuation divides by 1 and only
    // the 1000 is taken off. The important light is 1 away at range 4, which divides by 1 + 25/16,
    // about 2.56.
    EXPECT_NEAR(e[2].importance, base - 1000.0f, 1e-3f);
    EXPECT_GT(e[0].importance, e[1].importance);
}

TEST_F(RendererLightListsTest, OffscreenLightsSetBit31AndOffsetsAreContiguous)
{
    MakeLight(kLightPoint, Vector3f(0, 0, 5), 1.0f);
    MakeLight(kLightPoint, OutsideLeft(), 2.0f);
    Cull(CameraParameters());
    ASSERT_EQ(m_Results.counts[kActiveOffscreenPoint], 1);
    // Offscreen groups follow the onscreen ones in m_Results, so with one onscreen point ahead of
    // it the offscreen light has index 1.
    const Vector3f off = m_Results[1].worldPosition;
    Schedule({RendererAt(Vector3f(0, 0, 5)), RendererAt(off), RendererAt(Vector3f(0, 0, 50))});
    // Three renderers need four offsets, the last being the total. Here they are 0, 1 with the
    // offscreen bit, 2 and 2. The flag shares the word with the start position, so it has to be
    // masked off before offsets are subtracted or used as an index.
    ASSERT_EQ(m_Lists.offsets.size(), 4u);
    EXPECT_FALSE(m_Lists.HasOffscreenLights(0));
    EXPECT_TRUE(m_Lists.HasOffscreenLights(1));
    EXPECT_FALSE(m_Lists.HasOffscreenLights(2));
    EXPECT_EQ(m_Lists.GetCount(0), 1);
    EXPECT_EQ(m_Lists.GetCount(1), 1);
    EXPECT_EQ(m_Lists.GetCount(2), 0);
    EXPECT_EQ(m_Lists.offsets[3], 2u);
    EXPECT_EQ(m_Lists.offsets[1] & ~kLightListOffscreenBit, 1u);
}

TEST_F(RendererLightListsTest, NothingWithoutRenderersOrLights)
{
    // With no lights made, scheduling leaves offsets empty instead of filling them with zeros, and
    // starts no job. Code that reads offsets directly must allow for that.
    Cull(CameraParameters());
    Schedule({RendererAt(Vector3f(0, 0, 5))});
    EXPECT_TRUE(m_Lists.offsets.empty());
    EXPECT_TRUE(m_Lists.fence.IsEmpty());
}

TEST_F(RendererLightListsTest, SpotLightMissesRendererCases)
{
    Light& spot = MakeLight(kLightSpot, Vector3f(0, 0, 0), 10.0f);
    Cull(CameraParameters());
    ASSERT_EQ(m_Results.counts[kActiveOnscreenSpot], 1);
    const ActiveLight& light = m_Results[0];
    struct Case
    {
        // layerBit is a mask and not a layer number: 1 stands for layer 0, and 0 matches no light.
        // misses follows the tested function, which returns true when the light does not reach the
        // renderer.
        const char* name;
        Vector3f centre;
        uint32_t layerBit;
        bool lightmapped;
        int32_t lightmappingMode;
        bool misses;
    };
    // Each case that misses breaks one condition. The box beside the cone, for example, is well
    // within range 10, but its corner nearest the axis is at x 2.25, z 2.25, 45 degrees off the
    // axis. The last two cases differ only in the light's mode, where 0 is realtime.
    const Case cases[] = {
        {"inside the cone", Vector3f(0, 0, 5), 1, false, 0, false},
        {"beside the cone, inside the box", Vector3f(2.5f, 0, 2), 1, false, 0, true},
        {"outside the bounds", Vector3f(0, 0, 30), 1, false, 0, true},
        {"layer not lit", Vector3f(0, 0, 5), 0, false, 0, true},
        {"lightmapped, mixed light", Vector3f(0, 0, 5), 1, true, 1, true},
        {"lightmapped, realtime light", Vector3f(0, 0, 5), 1, true, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The mode is changed on a copy, so the culled light stays as it was for the following
        // cases.
        ActiveLight copy = light;
        copy.lightmappingMode = c.lightmappingMode;
        const LightListRenderer r = RendererAt(c.centre, 0.25f);
        EXPECT_EQ(
            SpotLightMissesRenderer(copy, c.layerBit, c.lightmapped, r.worldBounds, r.localBounds, r.localToWorld),
            c.misses);
    }
    (void)spot;
}

TEST_F(RendererLightListsTest, DeferredPathListsOnlyRenderersThatNeedForwardLighting)
{
    MakeLight(kLightPoint, Vector3f(0, 0, 5), 3.0f);
    Cull(CameraParameters());
    LightListInputs inputs;
    // On this path forwardMaterials value 2 asks for a list and value 1 does not. On path 2 it is
    // the other way round, as the batch test further down expects.
    inputs.renderingPath = 3;
    LightListRenderer r = RendererAt(Vector3f(0, 0, 5));
    EXPECT_FALSE(RendererNeedsLightList(inputs, m_Results, r));
    r.forwardMaterials = 1;
    EXPECT_FALSE(RendererNeedsLightList(inputs, m_Results, r));
    r.forwardMaterials = 2;
    EXPECT_TRUE(RendererNeedsLightList(inputs, m_Results, r));
    // Each reason for needing a list is reset before the next is tried, so a true result can come
    // only from the one just set.
    r.forwardMaterials = 0;
    r.lightProbeUsage = 1;
    EXPECT_TRUE(RendererNeedsLightList(inputs, m_Results, r));
    r.lightProbeUsage = 0;
    r.lightmapIndex = 2;
    // A lightmapped renderer needs a list at capability level 4 but not at 5. On path 1 the same
    // renderer needs one even at level 5.
    inputs.capabilityLevel = 4;
    EXPECT_TRUE(RendererNeedsLightList(inputs, m_Results, r));
    inputs.capabilityLevel = 5;
    EXPECT_FALSE(RendererNeedsLightList(inputs, m_Results, r));
    inputs.renderingPath = 1;
    EXPECT_TRUE(RendererNeedsLightList(inputs, m_Results, r));

    // The same rule is now checked through the scheduler: a renderer with no forward materials,
    // probes or lightmap gets an empty list although the light surrounds it.
    inputs.renderingPath = 2;
    std::vector<LightListRenderer> renderers = {RendererAt(Vector3f(0, 0, 5))};
    ScheduleRendererLightLists(inputs, renderers.data(), 1, m_Results, m_Lists);
    m_Lists.WaitForJobs();
    EXPECT_EQ(m_Lists.GetCount(0), 0);
}

TEST(ShadowCasterTests, VisibilityDistancesAndBounds)
{
    ShadowCasterContext context;
    ShadowCasterRecord caster;
    caster.layer = 2;
    EXPECT_TRUE(IsCasterVisible(context, caster));
    // Clears only bit 2, the caster's layer, so nothing but the layer mask can hide it.
    context.layerMask = ~(1u << 2);
    EXPECT_FALSE(IsCasterVisible(context, caster));
    context.layerMask = ~0u;
    caster.cullFlags = kCasterExcluded;
    EXPECT_FALSE(IsCasterVisible(context, caster));
    caster.cullFlags = 1;
    // The low part of lodGroup indexes this array and the bits from 16 up are the caster's own LOD
    // mask. Entry 1 holds 4, so a caster with mask 4 passes (4 & 4) and one with mask 2 fails (2 &
    // 4 is 0). The context keeps a pointer, so the array must outlive its use.
    const uint8_t lodMasks[2] = {0, 4};
    context.lodMasks = lodMasks;
    caster.lodGroup = 1u | (4u << 16);
    EXPECT_TRUE(IsCasterVisible(context, caster));
    caster.lodGroup = 1u | (2u << 16);
    EXPECT_FALSE(IsCasterVisible(context, caster));
    // Goes back to the LOD mask that passed above, so the missing scene record is the only reason
    // left to reject the caster.
    caster.hasSceneRecord = false;
    caster.lodGroup = 1u | (4u << 16);
    EXPECT_FALSE(IsCasterVisible(context, caster));

    // Light cull distance: 0 means no limit.
    const AABB far(Vector3f(0, 0, 100), Vector3f(1, 1, 1));
    context.lightType = kLightPoint;
    EXPECT_TRUE(CasterWithinLayerDistance(context, caster, far));
    context.lightLayerCullDistances[2] = 50.0f;
    EXPECT_FALSE(CasterWithinLayerDistance(context, caster, far));
    context.lightLayerCullDistances[2] = 100.0f;
    EXPECT_TRUE(CasterWithinLayerDistance(context, caster, far));

    // Camera cull distance needs a casting mode.
    caster.cullFlags = 0;
    EXPECT_FALSE(CasterInShadowCullDistance(context, caster, far));
    caster.cullFlags = 1u << kCasterModeShift;
    EXPECT_TRUE(CasterInShadowCullDistance(context, caster, far));
    context.cameraLayerCullDistances[2] = 50.0f;
    EXPECT_FALSE(CasterInShadowCullDistance(context, caster, far));
    context.cameraLayerCullDistances[2] = 99.5f;
    EXPECT_TRUE(CasterInShadowCullDistance(context, caster, far));
    // The box has its centre at 100 and its near face at 99. A limit of 99.5 accepts it in the
    // plain test and rejects it in the spherical one, which fits the box's extent counting in the
    // first and only its centre in the second.
    context.sphericalLayerCulling = true;
    EXPECT_FALSE(CasterInShadowCullDistance(context, caster, far));
    context.onlyUngrouped = true;
    caster.group = 3;
    // Zero lifts the distance limit, so the rejection must come from the caster's group and not
    // from the spherical test above.
    context.cameraLayerCullDistances[2] = 0.0f;
    EXPECT_FALSE(CasterInShadowCullDistance(context, caster, far));

    Vector3f lo, hi;
    // A count of zero leaves the inverted start values, lower bound +infinity and upper bound
    // -infinity. Any later min or max replaces them, but the result is no usable box until then.
    UnionOfBounds(&far, nullptr, 0, lo, hi);
    EXPECT_EQ(lo.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(hi.x, -std::numeric_limits<float>::infinity());
    // The second box spans x 4 to 6 and y -2 to 2, so it sets the upper x and both y limits, while
    // the first sets the lower x.
    const AABB boxes[2] = {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(5, 0, 0), Vector3f(1, 2, 1))};
    const int32_t both[2] = {0, 1};
    UnionOfBounds(boxes, both, 2, lo, hi);
    EXPECT_EQ(lo, Vector3f(-1, -2, -1));
    EXPECT_EQ(hi, Vector3f(6, 2, 1));

    // Points with -x + 2 >= 0 are inside, that is x up to 2. The first box ends at x 1 and stays;
    // the second starts at x 4, where the plane gives -2, and is dropped.
    const Plane planes[1] = {Plane(-1, 0, 0, 2)};
    dynamic_array<int32_t> out(kMemTempAlloc);
    CullBoundsAgainstPlanes(boxes, 0, 2, planes, 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 0);
    // The other overload filters the index list it is given, in place: {0, 1} goes in and one
    // index remains.
    out.push_back(1);
    CullBoundsAgainstPlanes(boxes, planes, 1, out);
    EXPECT_EQ(out.size(), 1u);
}

class RendererLightListsJobsTest : public RendererLightListsTest
{
protected:
    void SetUp() override
    {
        RendererLightListsTest::SetUp();
        CreateJobQueue("LightListsTest", "Worker", 4);
    }
    void TearDown() override
    {
        // The fixture's members are destroyed only after TearDown, so the lists are released here
        // while the job queue still exists.
        m_Lists.Release();
        RendererLightListsTest::TearDown();
        DestroyJobQueue();
    }

    // check(workers) on the job workers, then with no job queue, where the
    // calling thread runs every batch.
    template <class Check> void OnWorkersThenOnTheCallingThread(Check check)
    {
        // The queue is created again after the second pass because TearDown destroys it. A failed
        // ASSERT inside check returns only from check, so that step still runs.
        for (bool workers : {true, false})
        {
            SCOPED_TRACE(workers ? "on workers" : "on the calling thread");
            if (!workers)
                DestroyJobQueue();
            check(workers);
            if (!workers)
                CreateJobQueue("LightListsTest", "Worker", 4);
        }
    }
};

TEST_F(RendererLightListsJobsTest, ThousandRenderersAndOneLightGiveTwoBatchesAndTheSerialLists)
{
    MakeLight(kLightPoint, Vector3f(0, 0, 10), 6.0f);
    Cull(CameraParameters());
    std::vector<LightListRenderer> renderers;
    for (int i = 0; i < 1000; ++i)
        renderers.push_back(RendererAt(Vector3f(float(i % 20) - 10.0f, float(i / 20 % 5), 5.0f + float(i / 100))));
    Schedule(renderers);
    EXPECT_EQ(m_Lists.batchCount, 2);
    // Copied because the second Schedule writes into the same m_Lists.
    const std::vector<uint32_t> offsets(m_Lists.offsets.begin(), m_Lists.offsets.end());
    DestroyJobQueue();
    Schedule(renderers);
    CreateJobQueue("LightListsTest", "Worker", 4);
    EXPECT_EQ(std::vector<uint32_t>(m_Lists.offsets.begin(), m_Lists.offsets.end()), offsets);
    // Guards against a comparison that would pass trivially: the light must reach some of the
    // renderers, but not all. The last offset is a plain total without the offscreen bit.
    EXPECT_GT(offsets.back(), 0u);
    EXPECT_LT(offsets.back(), 1000u);
}
} // namespace

namespace
{
TEST_F(RendererLightListsJobsTest, OnADeferredPathEveryBatchListsExactlyTheRenderersThatNeedIt)
{
    MakeLight(kLightPoint, Vector3f(0, 0, 10), 8.0f);
    Cull(CameraParameters());
    // Every renderer is in the light; which need a list changes along the
    // list, so that each batch holds some of each and a batch asking about
    // the wrong renderer gives a wrong list.
    std::vector<LightListRenderer> renderers;
    for (int i = 0; i < 1000; ++i)
    {
        // Positions stay within 3 units of a light with range 8, so a count of 0 can only mean
        // that the renderer did not ask for a list.
        LightListRenderer r = RendererAt(Vector3f(float(i % 5) - 2.0f, float(i / 5 % 4) - 2.0f, 9.0f));
        r.forwardMaterials = (i % 3 == 0) ? 1u : (i % 3 == 1 ? 2u : 0u);
        r.lightProbeUsage = i % 7 == 0 ? 1 : 0;
        renderers.push_back(r);
    }
    LightListInputs inputs;
    inputs.renderingPath = 2;
    OnWorkersThenOnTheCallingThread(
        [&](bool workers)
        {
            ScheduleRendererLightLists(inputs, renderers.data(), int32_t(renderers.size()), m_Results, m_Lists);
            m_Lists.WaitForJobs();
            if (workers)
                EXPECT_GT(m_Lists.batchCount, 1);
            int32_t listed = 0;
            for (int i = 0; i < 1000; ++i)
            {
                const bool needs = RendererNeedsLightList(inputs, m_Results, renderers[size_t(i)]);
                // On path 2, i = 3 needs a list through its material value 1 and i = 7 through its
                // probe usage, while i = 4 has value 2 and no probes and needs none.
                EXPECT_EQ(needs, i % 3 == 0 || i % 7 == 0) << "renderer " << i;
                EXPECT_EQ(m_Lists.GetCount(i), needs ? 1 : 0) << "renderer " << i;
                listed += m_Lists.GetCount(i);
            }
            EXPECT_EQ(m_Lists.offsets.back(), uint32_t(listed));
        });
}
} // namespace

namespace
{
// The lists as the rule gives them, light by light in group order through
// the public tests, each renderer's entries sorted as the batches sort them.
void LightByLightLists(const LightListInputs& inputs, const ActiveLights& lights,
                       const std::vector<LightListRenderer>& renderers, std::vector<LightListEntry>& entries,
                       std::vector<uint32_t>& offsets)
{
    // Both outputs are appended to, so the caller must pass empty vectors for the offsets to start
    // at 0.
    for (const LightListRenderer& r : renderers)
    {
        // Taken before the need check, so a renderer without a list still gets an offset, equal to
        // the start of the next one, and counts as empty.
        const size_t start = entries.size();
        bool offscreen = false;
        if (RendererNeedsLightList(inputs, lights, r))
        {
            // Masking with 31 keeps the shift inside the 32-bit mask. Layer 2 gives 4, which a
            // light with mask 0x5 accepts; layer 1 gives 2, which it does not.
            const uint32_t m = 1u << (r.layer & 31);
            // Only indices below the constant count as lightmapped. A renderer marked
            // realtime-only is therefore not barred from mixed lights.
            const bool lightmapped = r.lightmapIndex < kLightmapIndexRealtimeOnly;
            dynamic_array<LightListEntry> added(kMemTempAlloc);
            // Runs on across the groups and is never reset, because m_Results stores them back to
            // back. With counts 2 and 3, the first group covers indices 0 and 1 and the second 2
            // to 4.
            int32_t index = 0;
            for (int32_t g = 0; g < kActiveLightGroupCount; ++g)
                for (const int32_t end = index + lights.counts[g]; index < end; ++index)
                {
                    const ActiveLight& light = lights[size_t(index)];
                    // Directional lights have no bounds to test, only mode and layer mask. Spots
                    // go through the public test, whose result is negated because it reports a
                    // miss.
                    bool add;
                    if (g == kActiveDirectional)
                        add = (!lightmapped || light.lightmappingMode == 0) && (light.cullingMask & m) != 0;
                    else if (g == kActiveOnscreenSpot || g == kActiveOffscreenSpot)
                        add = !SpotLightMissesRenderer(light, m, lightmapped, r.worldBounds, r.localBounds,
                                                       r.localToWorld);
                    else
                    {
                        const Sphere sphere(
                            Vector3f(light.boundingSphere.x, light.boundingSphere.y, light.boundingSphere.z),
                            light.boundingSphere.w);
                        // The cheap world box test comes first. The second test uses the local box
                        // with its transform, which is tighter when a renderer does not fill its
                        // world box.
                        add = (!lightmapped || light.lightmappingMode == 0) && (light.cullingMask & m) != 0 &&
                              IntersectAABBSphere(r.worldBounds, sphere) &&
                              IntersectSphereTransformedAABB(r.localBounds, r.localToWorld,
                                                             ClassifyAxisScale(r.localToWorld, 1e-5f), sphere);
                    }
                    if (!add)
                        continue;
                    AddLightToRendererList(lights, r.worldBounds.m_Center, index, added);
                    // Depends on the group order: the offscreen spot group and those after it are
                    // offscreen, those before it are not.
                    offscreen = offscreen || g >= kActiveOffscreenSpot;
                }
            // Only this renderer's tail is sorted. std::sort does not keep the order of equal
            // importances, so lights have to be added in index order, as the batches see them, for
            // ties to compare equal.
            entries.insert(entries.end(), added.begin(), added.end());
            std::sort(entries.begin() + long(start), entries.end(),
                      [](const LightListEntry& a, const LightListEntry& b) { return a.importance > b.importance; });
        }
        // The top bit is taken by the flag, so start must stay below 2^31. A start of 1 with an
        // offscreen light is stored as 0x80000001.
        offsets.push_back(uint32_t(start) | (offscreen ? kLightListOffscreenBit : 0u));
    }
    // The closing total lets the last renderer's count be worked out like the others, giving one
    // more offset than there are renderers.
    offsets.push_back(uint32_t(entries.size()));
}

void ExpectTheLists(const RendererLightLists& lists, const std::vector<LightListEntry>& entries,
                    const std::vector<uint32_t>& offsets)
{
    // These two asserts also protect the loop below, which indexes both arrays by the same e.
    ASSERT_EQ(std::vector<uint32_t>(lists.offsets.begin(), lists.offsets.end()), offsets);
    ASSERT_EQ(lists.lights.size(), entries.size());
    for (size_t e = 0; e < entries.size(); ++e)
    {
        EXPECT_EQ(lists.lights[e].lightIndex, entries[e].lightIndex) << "entry " << e;
        // Compares bytes instead of values, so even a difference in the last bit, or between 0 and
        // -0, is reported.
        EXPECT_EQ(std::memcmp(&lists.lights[e].importance, &entries[e].importance, sizeof(float)), 0)
            << "entry " << e << ": " << lists.lights[e].importance << " vs " << entries[e].importance;
    }
}

TEST_F(RendererLightListsJobsTest, EveryKindOfLightAndRendererGetsTheLightByLightListsBitForBit)
{
    // Each group twice or more, with shadows, render modes, mixed lights
    // and masks without some layers; renderers on four layers, lightmapped
    // or not, some scaled unevenly, spread over the lights.
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    sun.GetWritableLightData().shadows.type = kShadowHard;
    sun.Precalc();
    Light& mixedSun = MakeMode(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 4);
    // Lights layers 0 and 2 only. MakeMode has already run Precalc, so it must run again after
    // this change.
    mixedSun.GetWritableLightData().cullingMask = 0x5u;
    mixedSun.Precalc();
    for (int i = 0; i < 3; ++i)
    {
        // The index varies aim, render mode, layer mask and bake mode separately, so the three
        // spots are all different. The mixed spot is the second one, while the mixed point is the
        // third.
        Light& spot = MakeLight(kLightSpot, Vector3f(float(i) * 3.0f - 3.0f, 0, 2), 12.0f,
                                Vector3f(0.2f * float(i - 1), 0.1f, 1));
        spot.GetWritableLightData().renderMode = i == 0 ? kLightRenderImportant : kLightRenderAuto;
        spot.GetWritableLightData().cullingMask = i == 2 ? 0xEu : 0xFFFFFFFFu;
        spot.GetWritableLightData().bakeOutput = i == 1 ? 4u : 0u;
        spot.Precalc();
        Light& point = MakeLight(kLightPoint, Vector3f(float(i) * 4.0f - 4.0f, 1, 8), 5.0f + float(i));
        point.GetWritableLightData().renderMode = i == 1 ? kLightRenderNotImportant : kLightRenderAuto;
        point.GetWritableLightData().bakeOutput = i == 2 ? 4u : 0u;
        point.Precalc();
    }
    MakeLight(kLightPoint, OutsideLeft(), 2.0f);
    MakeLight(kLightPoint, OutsideLeft() + Vector3f(0, 1, 0), 2.5f);
    MakeLight(kLightSpot, OutsideLeft(), 3.0f, Vector3f(1, 0, 0));
    MakeLight(kLightSpot, OutsideLeft() + Vector3f(0, 1, 0), 3.0f, Vector3f(1, 0, 0));
    Cull(CameraParameters());
    // Fails early if a change to the camera or the lights leaves a group with fewer than two
    // lights, as the comparison would then no longer cover that group properly.
    for (int32_t g = 0; g < kActiveLightGroupCount; ++g)
        ASSERT_GE(m_Results.counts[g], 2) << "group " << g;
    const Vector3f off = m_Results[size_t(m_Results.GetGroupStart(kActiveOffscreenPoint))].worldPosition;

    std::vector<LightListRenderer> renderers;
    for (int i = 0; i < 900; ++i)
    {
        // Near the offscreen lights, or on the first offscreen spot's axis
        // beyond both offscreen points.
        const Vector3f centre = i % 18 == 0 ? off + Vector3f(2.7f, 0, 0)
                                : i % 9 == 0
                                    ? off + Vector3f(float(i % 4) * 0.4f, 0, 0)
                                    : Vector3f(float(i % 15) - 7.0f, float(i / 15 % 5) - 2.0f, 1.0f + float(i / 75));
        // Unscaled, the 0.2 box placed 2.7 along x has its near face 2.5 from the range 2 point,
        // out of reach, yet within the range 3 of the spot aimed along x. So a renderer can get
        // its offscreen bit from a spot alone.
        LightListRenderer r = RendererAt(centre, i % 18 == 0 ? 0.2f : 0.3f + 0.1f * float(i % 3));
        if (i % 5 == 0)
        {
            Matrix4x4f scale;
            scale.SetScale(Vector3f(2.0f, 0.5f, 1.0f));
            r.localToWorld.Multiply(scale);
            // The local box is centred on the origin, so scaling leaves the centre alone, but the
            // world extent must be set by hand. For i = 5 the half size 0.5 becomes (1, 0.25,
            // 0.5).
            r.worldBounds = AABB(centre, Vector3f(2.0f, 0.5f, 1.0f) * r.localBounds.m_Extent.x);
        }
        r.layer = i % 4;
        r.lightmapIndex = i % 6 == 0 ? 2 : (i % 6 == 1 ? kLightmapIndexRealtimeOnly : kLightmapIndexNone);
        renderers.push_back(r);
    }
    LightListInputs inputs;
    std::vector<LightListEntry> entries;
    std::vector<uint32_t> offsets;
    // Built once, since neither the inputs nor the culled lights change between the two passes.
    LightByLightLists(inputs, m_Results, renderers, entries, offsets);
    // More entries than renderers means that at least one renderer has two or more lights, so the
    // sort order is really tested.
    ASSERT_GT(entries.size(), renderers.size());
    OnWorkersThenOnTheCallingThread(
        [&](bool workers)
        {
            ScheduleRendererLightLists(inputs, renderers.data(), int32_t(renderers.size()), m_Results, m_Lists);
            m_Lists.WaitForJobs();
            if (workers)
                EXPECT_GT(m_Lists.batchCount, 2);
            ExpectTheLists(m_Lists, entries, offsets);
        });
}

// More lights per renderer than the output holds when scheduling: the
// batches that find no room leave their entries to the combine, which grows
// the output without losing those already placed; then a second schedule
// into the grown output, and one after a smaller frame.
TEST_F(RendererLightListsJobsTest, ListsLongerThanTheReservedRoomKeepEveryBatchsEntries)
{
    // The farthest renderer is about 14 units from a light and the range is 30, so all 12 lights
    // reach every renderer.
    for (int i = 0; i < 12; ++i)
        MakeLight(kLightPoint, Vector3f(float(i % 4) - 1.5f, float(i / 4) - 1.0f, 10.0f), 30.0f);
    Cull(CameraParameters());
    ASSERT_EQ(m_Results.counts[kActiveOnscreenPoint], 12);
    std::vector<LightListRenderer> many, few;
    for (int i = 0; i < 800; ++i)
        many.push_back(RendererAt(Vector3f(float(i % 20) - 10.0f, float(i / 20 % 8) - 4.0f, 5.0f + float(i / 160))));
    for (int i = 0; i < 50; ++i)
        few.push_back(many[size_t(i * 7)]);
    LightListInputs inputs;
    OnWorkersThenOnTheCallingThread(
        [&](bool)
        {
            // The frame sizes change between 800 and 50 renderers, so a long result is followed by
            // a short one and then by a long one again. Stale entries or offsets from an earlier
            // round would show up in the comparison.
            for (const std::vector<LightListRenderer>* renderers : {&many, &many, &few, &many})
            {
                std::vector<LightListEntry> entries;
                std::vector<uint32_t> offsets;
                LightByLightLists(inputs, m_Results, *renderers, entries, offsets);
                ScheduleRendererLightLists(inputs, renderers->data(), int32_t(renderers->size()), m_Results, m_Lists);
                m_Lists.WaitForJobs();
                // Confirms the intended load on the reference lists first: 800 renderers give 9600
                // entries and 50 give 600.
                ASSERT_EQ(entries.size(), renderers->size() * 12);
                ExpectTheLists(m_Lists, entries, offsets);
                m_Lists.Release();
            }
        });
}
} // namespace
