// The deferred passes' per-object light-probe values: coefficients and
// occlusion from a node's probe or cell, and the caches that set them only
// when they change.

#include "Runtime/Camera/RenderLoops/DeferredProbeValues.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LightProbeContext.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Both draw callbacks are empty. The tests look at the batcher's pending count, its sheet and what
// the caches hold, so drawing a run needs no mesh.
void ProbeValuesRenderOne(RenderNode*, int32_t, void*) {}
void ProbeValuesRenderRun(RenderNode*, const uint32_t*, const uint32_t*, uint32_t, uint32_t, bool,
                          const InstancingLayout*)
{
}

// Probe p: coefficient k is 100 (p + 1) + k; occlusion (0.1, 0.2, 0.3, 0.4)
// times p + 1. Cells: 0 inner over probes 0-3, 1 outer over 0-2, 2 naming
// probe 9 (past every array).
LightProbeData MakeProbeValuesData()
{
    LightProbeData data;
    for (int p = 0; p < 4; ++p)
    {
        data.positions.push_back(Vector3f(float(p), 0, 0));
        SphericalHarmonicsL2& sh = data.coefficients.emplace_back();
        // Every stored float differs from the others: float 5 of probe 2 is 305. A wrong probe or
        // a shifted coefficient therefore shows in the sum.
        for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
            sh.sh[k] = 100.0f * float(p + 1) + float(k);
        const float f = float(p + 1);
        data.occlusion.push_back(Vector4f(0.1f * f, 0.2f * f, 0.3f * f, 0.4f * f));
    }
    // The -1 in the fourth place of the second row makes it an outer cell, so the sample's fourth
    // weight must be ignored there.
    const int32_t cells[3][4] = {{0, 1, 2, 3}, {0, 1, 2, -1}, {0, 9, 2, 3}};
    for (const auto& indices : cells)
    {
        ProbeTetrahedron& cell = data.tetrahedra.emplace_back();
        // The rest of the cell stays zero. The tests pass their blend weights in through the
        // sample, so no expected value depends on the cell's other fields.
        std::memset(&cell, 0, sizeof(cell));
        std::memcpy(cell.indices, indices, sizeof(cell.indices));
    }
    data.valid = true;
    return data;
}

// The four weights are the same for any index and differ from each other, so each corner's share
// can be told apart. The index names a cell when the values are interpolated, and a probe when the
// node has kNoProbeInterpolationBit.
RenderNodeProbeSample Sample(int32_t index)
{
    return RenderNodeProbeSample{Vector4f(0.1f, 0.2f, 0.3f, 0.4f), 0, index};
}

// Weighted sums are made in floats, so components may differ by up to 1e-5. A failure names the
// first component that is further off.
testing::AssertionResult Near(const Vector4f& expected, const Vector4f& actual)
{
    const float e[4] = {expected.x, expected.y, expected.z, expected.w};
    const float a[4] = {actual.x, actual.y, actual.z, actual.w};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(e[i] - a[i]) > 1e-5f)
            return testing::AssertionFailure() << "component " << i << " is " << a[i] << ", not " << e[i];
    return testing::AssertionSuccess();
}

class DeferredProbeValuesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        data = MakeProbeValuesData();
        context.ambientProbe.SetZero();
        // No probe has a coefficient of 7 and an unlit node gives 0, so a 7 in a cache can only
        // have come from the ambient probe.
        for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
            context.ambientProbe.sh[k] = 7.0f;
        // The context points at the fixture's data, so a test that edits `data` later changes what
        // the next call reads without touching the context.
        context.data = &data;
        context.flags = LightProbeContext::kHasProbes | LightProbeContext::kHasTetrahedra;
        cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        cull->nodeQueue.Reset(4);
        // Nodes 0 and 1 form the pending run and node 2 is the one given to the setters. Whatever
        // is not filled in below stays zero.
        std::memset(static_cast<void*>(cull->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * 4);
        for (int i = 0; i < 4; ++i)
        {
            RenderNode& node = cull->nodeQueue.GetNodes()[i];
            node.localToWorld.SetIdentity();
            // All nodes get the same flags, lightmap indices and callbacks, so nothing in the
            // nodes themselves splits a run. When one is broken, the cache under test did it.
            node.batchingFlags = 1;
            node.rendererData.lightmapIndex = 0xFFFF;
            node.rendererData.lightmapIndexDynamic = 0xFFFF;
            node.render = &ProbeValuesRenderOne;
            node.renderList = &ProbeValuesRenderRun;
        }
    }
    void TearDown() override { cull->Release(); }

    // Gives node i a probe sample and chooses how its index is read: with fixedProbe one probe is
    // taken whole, without it a cell is blended by the sample's weights.
    RenderNode& Node(int i, int32_t index, bool fixedProbe)
    {
        RenderNode& node = cull->nodeQueue.GetNodes()[i];
        node.probeSample = Sample(index);
        node.rendererData.settings = fixedProbe ? kNoProbeInterpolationBit : 0u;
        return node;
    }

    // Two nodes pending in one run.
    void StartRun(DrawBatcher& batcher)
    {
        batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
        batcher.Add({0, 0});
        batcher.Add({1, 0});
        // ASSERT_EQ returns from this helper only, so the calling test goes on after a failure
        // here.
        ASSERT_EQ(2u, batcher.GetPendingCount());
    }

    LightProbeData data;
    LightProbeContext context;
    RecordingGfxDevice device;
    CullRenderData* cull = nullptr;
};
} // namespace

// Each row's weights say how much of probes 0 to 3 the result holds. For the inner cell float 0 is
// 10 + 40 + 90 + 160 = 300, and for the outer cell 10 + 40 + 90 = 140.
TEST_F(DeferredProbeValuesTest, CoefficientsFromAProbeACellOrNothing)
{
    struct Case
    {
        const char* what;
        int32_t index;
        bool fixed;
        float weights[4];
    };
    const Case cases[] = {
        {"inner cell: four probes", 0, false, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"outer cell: three probes, the fourth weight unused", 1, false, {0.1f, 0.2f, 0.3f, 0.0f}},
        {"a cell of -1: zero", -1, false, {0, 0, 0, 0}},
        {"a cell past the array: zero", 3, false, {0, 0, 0, 0}},
        {"a cell naming a probe past the array: that probe adds zero", 2, false, {0.1f, 0.0f, 0.3f, 0.4f}},
        {"fixed probe 2", 2, true, {0, 0, 1, 0}},
        {"fixed probe past the array: zero", 4, true, {0, 0, 0, 0}},
        {"fixed probe -1: zero", -1, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SphericalHarmonicsL2 out;
        if (c.fixed)
            GetProbeSH(context, c.index, out);
        else
            InterpolateProbeSH(context, Sample(c.index), out);
        for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
        {
            // The other weights are not scaled up to make good a missing probe: cell 2 gives 10 +
            // 90 + 160 = 260 for float 0.
            float expected = 0.0f;
            for (int p = 0; p < 4; ++p)
                expected += c.weights[p] * (100.0f * float(p + 1) + float(k));
            EXPECT_NEAR(expected, out.sh[k], 1e-3f) << c.what << ", float " << k;
        }
    }
}

// The result is the first set plus the second times coefficientWeight, each taken only if it holds
// the probe. Probe 1 gives 200 + 0.5 * 20 = 210; without the first set, probe 0 gives 0.5 * 10 =
// 5.
TEST_F(DeferredProbeValuesTest, TheSecondSetIsAddedTimesTheWeightForTheProbesItHolds)
{
    SphericalHarmonicsL2 second[2];
    for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
    {
        second[0].sh[k] = 10.0f;
        second[1].sh[k] = 20.0f;
    }
    context.secondCoefficients = second;
    context.secondCount = 2;
    context.coefficientWeight = 0.5f;
    SphericalHarmonicsL2 out;
    GetProbeSH(context, 1, out);
    EXPECT_FLOAT_EQ(200.0f + 10.0f, out.sh[0]);
    GetProbeSH(context, 2, out);
    EXPECT_FLOAT_EQ(300.0f, out.sh[0]) << "probe 2 is past the second set";
    context.data = nullptr;
    GetProbeSH(context, 0, out);
    EXPECT_FLOAT_EQ(5.0f, out.sh[0]) << "the second set alone";
}

// What an unnamed channel reads depends on the path. A fixed probe that names some channel gives 0
// in the others, a blend gives 1 in a channel that none of its probes names, and a probe without a
// value or channel record gives 1 in all four.
TEST_F(DeferredProbeValuesTest, OcclusionByChannel)
{
    // Probe 1 names only channel 2 with its third value; probe 3's record
    // has no channels (past the channel array).
    data.occlusionChannels.resize_uninitialized(3);
    const ProbeOcclusionChannels all{{0, 1, 2, 3}}, onlyTwo{{-1, -1, 2, -1}};
    data.occlusionChannels[0] = all;
    data.occlusionChannels[1] = onlyTwo;
    data.occlusionChannels[2] = onlyTwo;
    struct Case
    {
        const char* what;
        int32_t index;
        bool fixed;
        Vector4f expected;
    };
    const Case cases[] = {
        {"fixed, all channels", 0, true, Vector4f(0.1f, 0.2f, 0.3f, 0.4f)},
        {"fixed, only channel 2: 0 elsewhere", 1, true, Vector4f(0, 0, 0.6f, 0)},
        {"fixed past the channel records: no data", 3, true, Vector4f(1, 1, 1, 1)},
        {"fixed past the records: no data", 4, true, Vector4f(1, 1, 1, 1)},
        {"fixed -1: no data", -1, true, Vector4f(1, 1, 1, 1)},
        // Cell 1 over probes 0-2 by (0.1, 0.2, 0.3): channel 2 from all three.
        {"outer cell", 1, false,
         Vector4f(0.1f * 0.1f, 0.1f * 0.2f, 0.1f * 0.3f + 0.2f * 0.6f + 0.3f * 0.9f, 0.1f * 0.4f)},
        // Cell 2 names probe 9 (unmarked) and probe 3 (no channels).
        {"a probe past the records adds nothing", 2, false,
         Vector4f(0.1f * 0.1f, 0.1f * 0.2f, 0.1f * 0.3f + 0.3f * 0.9f, 0.1f * 0.4f)},
        {"cell -1", -1, false, Vector4f(1, 1, 1, 1)},
        {"cell past the array", 3, false, Vector4f(1, 1, 1, 1)},
    };
    // For the outer cell channel 2 adds up to 0.03 + 0.12 + 0.27 = 0.42, while channels 0, 1 and 3
    // come from probe 0 alone: 0.01, 0.02 and 0.04.
    for (const Case& c : cases)
    {
        const Vector4f out =
            c.fixed ? GetProbeOcclusion(context, c.index) : InterpolateProbeOcclusion(context, Sample(c.index));
        EXPECT_TRUE(Near(c.expected, out)) << c.what;
    }

    // Only channel 2 named by every probe of the cell: 1 elsewhere.
    for (size_t p = 0; p < 3; ++p)
        data.occlusionChannels[p] = onlyTwo;
    // Probe 0 no longer names channels 0, 1 and 3. With no probe left to feed them they go to 1,
    // not to a sum of 0.
    EXPECT_TRUE(Near(Vector4f(1, 1, 0.1f * 0.3f + 0.2f * 0.6f + 0.3f * 0.9f, 1),
                     InterpolateProbeOcclusion(context, Sample(1))));

    // The channel records stay in place: without occlusion values behind them they count for
    // nothing.
    data.occlusion.clear();
    EXPECT_TRUE(Near(Vector4f(1, 1, 1, 1), GetProbeOcclusion(context, 0))) << "no records";
    EXPECT_TRUE(Near(Vector4f(1, 1, 1, 1), InterpolateProbeOcclusion(context, Sample(0))));
}

// Nodes already gathered need the old coefficients, so the run has to be drawn before new ones are
// set. The pending count shows it: 2 means the setter left the run alone, 0 means it was flushed.
TEST_F(DeferredProbeValuesTest, SphericalHarmonicsAreSetOnlyWhenABitChanges)
{
    DrawBatcher batcher(device, nullptr, *cull, false, false, false);
    SHCache cache(batcher);
    StartRun(batcher);
    SetPerObjectLightProbeSH(cache, batcher, context, Node(2, -1, false), true);
    EXPECT_EQ(2u, batcher.GetPendingCount()) << "zero coefficients are what the cache starts with";

    SetPerObjectLightProbeSH(cache, batcher, context, Node(2, 0, true), true);
    EXPECT_EQ(0u, batcher.GetPendingCount()) << "a new probe breaks the run";
    // Float 26 is the last of the nine coefficients for three colours, so the whole set was
    // stored.
    EXPECT_EQ(context.data->coefficients[0].sh[26], cache.GetLast().sh[26]);

    StartRun(batcher);
    SetPerObjectLightProbeSH(cache, batcher, context, Node(2, 0, true), true);
    EXPECT_EQ(2u, batcher.GetPendingCount()) << "the same probe again";

    // The smallest step a float can take. A comparison with a tolerance would let it through,
    // while this cache must set the values again.
    data.coefficients[0].sh[13] = std::nextafter(data.coefficients[0].sh[13], 1e9f);
    SetPerObjectLightProbeSH(cache, batcher, context, Node(2, 0, true), true);
    EXPECT_EQ(0u, batcher.GetPendingCount()) << "one float one step apart";

    // The node still has its fixed probe; the last argument alone turns the lookup to the ambient
    // probe.
    SetPerObjectLightProbeSH(cache, batcher, context, Node(2, 0, true), false);
    EXPECT_EQ(7.0f, cache.GetLast().sh[0]) << "not probe-lit: the ambient probe";
}

// Unlike the coefficients, occlusion is compared with a tolerance, so tiny differences between
// neighbours do not split a run.
TEST_F(DeferredProbeValuesTest, OcclusionWithinTheThresholdNeitherSetsNorBreaks)
{
    int index = -1;
    ASSERT_TRUE(FindVectorParam("corva_ProbesOcclusion", index));
    DrawBatcher batcher(device, nullptr, *cull, false, false, false);
    ProbeOcclusionCache cache;
    StartRun(batcher);
    SetPerObjectProbeOcclusion(cache, batcher, context, Node(2, 0, true), false);
    EXPECT_EQ(2u, batcher.GetPendingCount()) << "not needed: (1, 1, 1, 1), the starting value";

    SetPerObjectProbeOcclusion(cache, batcher, context, Node(2, 0, true), true);
    EXPECT_EQ(0u, batcher.GetPendingCount());
    EXPECT_TRUE(Near(Vector4f(0.1f, 0.2f, 0.3f, 0.4f), device.GetBuiltinVector(index)));
    EXPECT_EQ(1u, batcher.GetSheet().GetSideEntries().size()) << "recorded in the per-object sheet";

    // Empties the sheet of the entry just recorded, so the count of 0 checked below speaks for the
    // next Set alone.
    batcher.ApplyPendingOverrides();
    StartRun(batcher);
    // 0.9e-5 in one component: within the threshold; 1.1e-5: past it.
    cache.Set(batcher, Vector4f(0.1f + 0.9e-5f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(2u, batcher.GetPendingCount());
    EXPECT_EQ(0u, batcher.GetSheet().GetSideEntries().size());
    // A value within the threshold is not stored either. Later values are measured from the last
    // one really set, so many small steps cannot drift away unnoticed.
    EXPECT_TRUE(Near(Vector4f(0.1f, 0.2f, 0.3f, 0.4f), cache.GetLast()));
    // Measured from the stored 0.1 this is 1.1e-5 and is set. Measured from the skipped value it
    // would be 0.2e-5 and would be dropped.
    cache.Set(batcher, Vector4f(0.1f + 1.1e-5f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(0u, batcher.GetPendingCount());
}
