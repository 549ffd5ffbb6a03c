// The render loops' light-probe lookups over a scene's probe data, and the
// probe-volume values the batcher puts on the device when a node's volume
// changes.

#include "Runtime/Camera/RenderLoops/LightProbeContext.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "tests/Runtime/GI/ProbeTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One inner cell over the corners (1,0,0), (0,1,0), (0,0,1) and the origin,
// and one outer cell on the face of the first three. Probe occlusion: probe
// p has 0.1 (p + 1) in channel 0, 0.2 (p + 1) in 1, and so on.
LightProbeData MakeData()
{
    // The two cells are neighbours across the face of probes 0, 1 and 2: slot 3 of each neighbour
    // list names the other cell, and -1 marks a face with nothing behind it. In the outer cell's
    // index list the -1 stands for a missing fourth probe.
    LightProbeData data;
    const Vector3f positions[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)};
    for (int p = 0; p < 4; ++p)
    {
        // Positions, coefficients, occlusion and hull rays are parallel lists with one entry per
        // probe, so a probe added here needs an entry in all four.
        data.positions.push_back(positions[p]);
        data.coefficients.emplace_back().SetZero();
        const float f = 0.1f * float(p + 1);
        data.occlusion.push_back(Vector4f(f, 2 * f, 3 * f, 4 * f));
        data.hullRays.push_back(positions[p]);
    }
    ProbeTetrahedron inner{};
    const int32_t innerIndices[4] = {0, 1, 2, 3};
    const int32_t innerNeighbors[4] = {-1, -1, -1, 1};
    std::memcpy(inner.indices, innerIndices, sizeof(innerIndices));
    std::memcpy(inner.neighbors, innerNeighbors, sizeof(innerNeighbors));
    // (p - origin) to the first three weights: the identity.
    for (int r = 0; r < 3; ++r)
        inner.matrix[r][r] = 1.0f;
    data.tetrahedra.push_back(inner);
    ProbeTetrahedron outer{};
    const int32_t outerIndices[4] = {0, 1, 2, -1};
    const int32_t outerNeighbors[4] = {-1, -1, -1, 0};
    std::memcpy(outer.indices, outerIndices, sizeof(outerIndices));
    std::memcpy(outer.neighbors, outerNeighbors, sizeof(outerNeighbors));
    data.tetrahedra.push_back(outer);
    return data;
}
} // namespace

TEST(LightProbeContext, InitTakesUsableProbesOnly)
{
    TestLightProbes withCellsHolder("cells");
    LightProbes& withCells = withCellsHolder.Get();
    withCells.SetData(MakeData());
    TestLightProbes withoutCellsHolder("points");
    LightProbes& withoutCells = withoutCellsHolder.Get();
    // Without its cells the data still holds four probes, so Init is expected to set kHasProbes
    // but not kHasTetrahedra.
    LightProbeData points = MakeData();
    points.tetrahedra.clear();
    withoutCells.SetData(std::move(points));
    TestLightProbes emptyHolder("empty");
    LightProbes& empty = emptyHolder.Get();
    TestLightProbes corruptHolder("corrupt");
    LightProbes& corrupt = corruptHolder.Get();
    LightProbeData bad = MakeData();
    // Only probes 0 to 3 exist, so index 9 makes the first cell refer past the end of the probe
    // list.
    bad.tetrahedra[0].indices[1] = 9;
    {
        // The capture has to be open before SetData, since the message is logged during that call.
        // The asset stays in use afterwards and must then count as having no probes.
        LogCapture log;
        corrupt.SetData(std::move(bad));
        EXPECT_EQ(1u, log.Count("Light probe data of 'corrupt' is corrupt"));
    }
    struct Case
    {
        const char* name;
        const LightProbes* probes;
        uint32_t flags;
    };
    const Case cases[] = {
        {"none", nullptr, 0},
        {"an asset without probes", &empty, 0},
        {"a corrupt asset", &corrupt, 0},
        {"probes without cells", &withoutCells, LightProbeContext::kHasProbes},
        {"probes and cells", &withCells, LightProbeContext::kHasProbes | LightProbeContext::kHasTetrahedra},
    };
    for (const Case& c : cases)
    {
        LightProbeContext context;
        // A nonzero value is planted first, so that the zero read after Init proves Init wrote the
        // ambient probe rather than left it alone.
        context.ambientProbe.sh[0] = 5.0f;
        LightProbeContext::Init(context, c.probes, nullptr);
        EXPECT_EQ(c.flags, context.flags) << c.name;
        // The data pointer and the flags must agree: a pointer exists exactly when at least one
        // flag is set.
        EXPECT_EQ(c.flags != 0, context.data != nullptr) << c.name;
        EXPECT_EQ(0.0f, context.ambientProbe.sh[0]) << "no render settings: a zero ambient probe; " << c.name;
    }
}

TEST(LightProbeContext, FindTetrahedronWithAndWithoutProbeData)
{
    TestLightProbes holder("cells");
    LightProbes& probes = holder.Get();
    probes.SetData(MakeData());
    LightProbeContext context;
    LightProbeContext::Init(context, &probes, nullptr);
    LightProbeLookup lookup;
    // The point lies inside the inner cell, so its coordinates come back as the first three
    // weights, and the fourth is 1 - 0.2 - 0.3 - 0.1 = 0.4.
    EXPECT_EQ(1, context.FindTetrahedron(Vector3f(0.2f, 0.3f, 0.1f), 0, lookup));
    EXPECT_EQ(0, lookup.tetIndex);
    EXPECT_FLOAT_EQ(0.2f, lookup.weights.x);
    EXPECT_FLOAT_EQ(0.3f, lookup.weights.y);
    EXPECT_FLOAT_EQ(0.1f, lookup.weights.z);
    EXPECT_FLOAT_EQ(0.4f, lookup.weights.w);

    LightProbeContext none;
    LightProbeContext::Init(none, nullptr, nullptr);
    // The lookup still holds cell 0 and its weights from the search above. A failed search must
    // overwrite both, or a caller that reuses a lookup would go on with the old cell.
    EXPECT_EQ(0, none.FindTetrahedron(Vector3f(0.2f, 0.3f, 0.1f), 0, lookup));
    EXPECT_EQ(-1, lookup.tetIndex);
    EXPECT_EQ(0.0f, lookup.weights.x);
}

TEST(LightProbeContext, OcclusionAtAProbeAndInterpolated)
{
    TestLightProbes holder("cells");
    LightProbes& probes = holder.Get();
    probes.SetData(MakeData());
    LightProbeContext context;
    LightProbeContext::Init(context, &probes, nullptr);
    struct AtProbe
    {
        int32_t probe;
        int32_t light;
        float occlusion;
    };
    // An occlusion vector has four channels, so lights 0 to 3 have a slot. For probe 2 and light 1
    // the value is 0.2 * (2 + 1) = 0.6. A result of 1 means fully lit.
    const AtProbe atProbe[] = {
        {0, 0, 0.1f},
        {0, 3, 0.4f},
        {2, 1, 0.6f},
        // No slot for the light, or no such probe: not occluded.
        {0, 4, 1.0f},
        {0, -1, 1.0f},
        {4, 0, 1.0f},
        {-1, 0, 1.0f},
    };
    for (const AtProbe& c : atProbe)
        EXPECT_FLOAT_EQ(c.occlusion, context.GetLightOcclusionAtProbe(c.probe, c.light))
            << "probe " << c.probe << " light " << c.light;

    LightProbeLookup inner;
    inner.tetIndex = 0;
    // Equal weights give the mean of channel 1 over the four probes: 0.25 * (0.2 + 0.4 + 0.6 +
    // 0.8) = 0.5.
    inner.weights = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    // The outer cell's fourth weight belongs to no probe and is left out.
    LightProbeLookup outer;
    outer.tetIndex = 1;
    // The expected value is 0.5 * 0.2 + 0.5 * 0.4 = 0.3. With a fourth weight as large as 100, any
    // use of it would show at once.
    outer.weights = Vector4f(0.5f, 0.5f, 0.0f, 100.0f);
    LightProbeLookup pastTheCells = inner;
    // The data has cells 0 and 1, so 2 is the first index past the end. The weights are valid
    // ones, which leaves the index as the only reason for the result of 1.
    pastTheCells.tetIndex = 2;
    LightProbeLookup none;
    struct Interpolated
    {
        const char* name;
        const LightProbeLookup* lookup;
        int32_t light;
        float occlusion;
    };
    const Interpolated interpolated[] = {
        // Channel 1 of the probes: 0.2, 0.4, 0.6, 0.8.
        {"inner cell", &inner, 1, 0.5f},      {"outer cell", &outer, 1, 0.3f},
        {"negative light", &inner, -1, 1.0f}, {"cell past the data", &pastTheCells, 1, 1.0f},
        {"no cell", &none, 1, 1.0f},
    };
    for (const Interpolated& c : interpolated)
        EXPECT_FLOAT_EQ(c.occlusion, context.GetInterpolatedLightOcclusion(*c.lookup, c.light)) << c.name;

    // The lookup passed here is a good one made for other data; a context without probes must
    // answer 1 without reading any cell.
    LightProbeContext empty;
    LightProbeContext::Init(empty, nullptr, nullptr);
    EXPECT_FLOAT_EQ(1.0f, empty.GetInterpolatedLightOcclusion(inner, 1)) << "no probe data";
}

TEST(ProbeVolumeCache, AChangedVolumeIndexSetsTheVolumeOrTheDefaults)
{
    RecordingGfxDevice device;
    CullRenderData* data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
    int sizeInv = -1;
    int params = -1;
    // Both indices are used to read the device further down, so a name that isn't found has to end
    // the test here.
    ASSERT_TRUE(FindVectorParam("corva_ProbeVolumeSizeInv", sizeInv));
    ASSERT_TRUE(FindVectorParam("corva_ProbeVolumeParams", params));
    {
        // The batcher is given a reference to the cull data, so this inner scope ends its life
        // before the data is released at the bottom.
        DrawBatcher batcher(device, nullptr, *data, true, false, false);
        ProbeVolumeCache cache(batcher);
        // Volumes off: every index gives the defaults.
        ProbeVolumeArray volumes;
        volumes.Init(nullptr);
        EXPECT_FALSE(volumes.IsOn());
        EXPECT_TRUE(volumes.GetVolumes().empty());

        struct Step
        {
            uint16_t index;
            bool changes;
        };
        // The cache starts out at 0xFFFF, so the first step changes nothing. Index 3 is a change
        // once and not when repeated, and going back to 0xFFFF is a change again.
        const Step steps[] = {{0xFFFF, false}, {3, true}, {3, false}, {0xFFFF, true}};
        for (const Step& step : steps)
        {
            batcher.GetSheet().ClearSideEntries();
            batcher.GetSheet().Clear(true);
            // Zeroed right before Set, so a nonzero value afterwards can only come from this step.
            device.MutableCachedState().builtinParamsChanged = 0;
            cache.Set(batcher, volumes, step.index);
            // The index is remembered even though volumes are off and only defaults were set; that
            // is what makes the repeated 3 a step without changes.
            EXPECT_EQ(step.index, cache.GetLastIndex());
            EXPECT_EQ(step.changes, device.GetCachedState().builtinParamsChanged != 0) << step.index;
            const Vector4f p = device.GetBuiltinVector(params);
            EXPECT_EQ(0.0f, p.x) << "no volume in use: " << step.index;
            EXPECT_EQ(1.0f, device.GetBuiltinVector(sizeInv).x) << step.index;
        }

        // A volume in use: its box and matrix.
        ProbeVolumeData volume;
        volume.centre = Vector3f(1, 2, 3);
        // Extents are half sizes, so the inverse size is 1 / (2 * extent) on each axis: 1/4 =
        // 0.25, 1/8 = 0.125 and 1/1 = 1.
        volume.extents = Vector3f(2, 4, 0.5f);
        volume.mode = 0;
        SetProbeVolume(batcher, volume, true);
        EXPECT_EQ(0.25f, device.GetBuiltinVector(sizeInv).x);
        EXPECT_EQ(0.125f, device.GetBuiltinVector(sizeInv).y);
        EXPECT_EQ(1.0f, device.GetBuiltinVector(sizeInv).z);
        // The x component tells the two states apart: 1 with a volume in use, 0 in the steps
        // above.
        EXPECT_EQ(1.0f, device.GetBuiltinVector(params).x);
        EXPECT_EQ(0.0f, device.GetBuiltinVector(params).y);
        batcher.GetSheet().ClearSideEntries();
        batcher.GetSheet().Clear(true);
    }
    ProbeVolumeData out;
    ProbeVolumeArray none;
    // An index into an empty array must yield the defaults, mode 1 and value 1, instead of reading
    // an entry.
    GetProbeVolumeData(none, 7, out);
    EXPECT_EQ(1, out.mode);
    EXPECT_EQ(1.0f, out.value);
    data->Release();
}
