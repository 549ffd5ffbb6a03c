/*
 * Checks light probe data from its stored form to its use: how harmonic coefficients are
 * serialized, how a point is found among the tetrahedra, how probe sets are looked up by hash, and
 * how an asset takes real-time coefficients. The search tests build small sets of two cells and go
 * mostly through Walk, which starts at a hinted cell and returns the cell, the weights and the
 * hull distance. Corrupt sets go through SetData or ValidateLightProbeData, because indices are
 * checked there, before a search follows them.
 */
#include "Runtime/GI/LightProbes.h"
#include "Runtime/Graphics/TriangleBarycentricCoordinates.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/GI/ProbeTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(SphericalHarmonicsSerialization, TwentySevenFloatsNamedWithTwoCharacterIndices)
{
    EnsureConvertingReaderReady();
    SphericalHarmonicsL2 sh;
    TypeTree tree;
    BuildStoredTree(sh, tree);
    const TypeTreeCursor root(&tree, 0);
    EXPECT_STREQ(root.Type(), "SphericalHarmonicsL2");
    // The root node and 27 floats, which is why field i is found at node i + 1 below.
    ASSERT_EQ(tree.GetNodes().size(), 28u);
    for (int i = 0; i < 27; ++i)
    {
        TypeTreeCursor field(&tree, i + 1);
        char expected[16];
        // The index is padded with a space to two characters, so 9 gives "sh[ 9]". Stored fields
        // are matched by name, so changing the padding would stop existing data from being found.
        std::snprintf(expected, sizeof(expected), "sh[%2d]", i);
        EXPECT_STREQ(field.Name(), expected);
        EXPECT_STREQ(field.Type(), "float");
    }
    EXPECT_STREQ(SphericalHarmonicsL2::GetFieldName(9), "sh[ 9]");
    EXPECT_STREQ(SphericalHarmonicsL2::GetFieldName(10), "sh[10]");
}

TEST(SphericalHarmonicsSerialization, StreamsAndTheByteSwappingReader)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < 27; ++i)
        sh.sh[i] = float(i) + 0.5f;
    dynamic_array<uint8_t> bytes = WriteToBytes(sh);
    // The stream is the bare floats, 108 bytes, with no header or padding.
    ASSERT_EQ(bytes.size(), 27u * 4u);
    SphericalHarmonicsL2 back;
    ReadFromBytes<BinaryStreamReader>(back, bytes);
    EXPECT_EQ(back, sh);

    // The same layout in the opposite byte order, which the swapping reader has to turn back float
    // by float.
    Bytes big(true);
    for (int i = 0; i < 27; ++i)
        big.F32(float(i) * 2.0f);
    dynamic_array<uint8_t> swapped = big.Array();
    SphericalHarmonicsL2 fromBig;
    ReadFromBytes<BinaryStreamReaderSwapped>(fromBig, swapped);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(fromBig.sh[i], float(i) * 2.0f) << i;
}

TEST(SphericalHarmonicsSerialization, ConvertingReaderKeepsValuesOfMissingFields)
{
    EnsureConvertingReaderReady();
    StoredTree stored("SphericalHarmonicsL2");
    // The stored type has two of the 27 fields, so the data is 8 bytes long.
    stored.Field("sh[ 9]", "float", 4).Field("sh[10]", "float", 4);
    TypeTree& tree = stored.Finish();
    Bytes bytes;
    bytes.F32(9.0f).F32(10.0f);
    SphericalHarmonicsL2 sh;
    // Preset to a value the data does not contain, so that a field the reader touched by mistake
    // would show.
    for (float& f : sh.sh)
        f = -1.0f;
    // Fields are matched by name and not by position: the first stored float lands in element 9,
    // not in element 0.
    ConvertingRead(tree, bytes.Array()).Read(sh);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(sh.sh[i], i == 9 ? 9.0f : i == 10 ? 10.0f : -1.0f) << i;
}

namespace
{
// Holds the outputs of one search; hint is the value after the search, not the one passed in.
struct WalkResult
{
    int32_t tetrahedron;
    int32_t hint;
    Vector4f weights;
    float hull;
};

// The hint is taken by value, so the caller's variable stays as it was and can be printed in a
// failure message. The result starts zeroed, so an output the search does not write reads as zero.
WalkResult Walk(const LightProbeData& data, const Vector3f& p, int32_t hint)
{
    WalkResult r{};
    r.hint = hint;
    r.tetrahedron = FindTetrahedron(data, p, r.hint, r.weights, r.hull);
    return r;
}

testing::AssertionResult WeightsNear(const Vector4f& w, const Vector4f& expected)
{
    if (std::fabs(w.x - expected.x) < 1e-4f && std::fabs(w.y - expected.y) < 1e-4f &&
        std::fabs(w.z - expected.z) < 1e-4f && std::fabs(w.w - expected.w) < 1e-4f)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << w.x << ", " << w.y << ", " << w.z << ", " << w.w << ")";
}
} // namespace

TEST(FindTetrahedron, InnerCellsWalkToTheNeighbourAndABadHintRestartsAtZero)
{
    LightProbeData data = TwoCellProbeSet();
    struct Case
    {
        Vector3f p;
        int32_t hint;
        int32_t expected;
        Vector4f weights;
    };
    // For (0.1, 0.2, 0.3) the first weight is 1 - 0.6 = 0.4 and the others are the coordinates.
    // For (0.6, 0.6, 0.6) it would be 1 - 1.8 = -0.8 in cell 0, so the walk crosses the face
    // opposite that probe into cell 1. Hints 99 and -4 are outside the two cells and start the
    // walk at cell 0.
    const Case cases[] = {
        {Vector3f(0.1f, 0.2f, 0.3f), 0, 0, Vector4f(0.4f, 0.1f, 0.2f, 0.3f)},
        {Vector3f(0.6f, 0.6f, 0.6f), 0, 1, Vector4f(0.2f, 0.2f, 0.2f, 0.4f)},
        {Vector3f(0.1f, 0.2f, 0.3f), 1, 0, Vector4f(0.4f, 0.1f, 0.2f, 0.3f)},
        {Vector3f(0.1f, 0.2f, 0.3f), 99, 0, Vector4f(0.4f, 0.1f, 0.2f, 0.3f)},
        {Vector3f(0.1f, 0.2f, 0.3f), -4, 0, Vector4f(0.4f, 0.1f, 0.2f, 0.3f)},
    };
    for (const Case& c : cases)
    {
        const WalkResult r = Walk(data, c.p, c.hint);
        EXPECT_EQ(r.tetrahedron, c.expected) << c.p.x << " from " << c.hint;
        // The hint is left at the cell found, so that a following search for a nearby point starts
        // there.
        EXPECT_EQ(r.hint, c.expected);
        EXPECT_TRUE(WeightsNear(r.weights, c.weights)) << c.p.x << " from " << c.hint;
    }
}

TEST(FindTetrahedron, APointOnTheSharedFaceEndsInEitherCellWithAZeroWeight)
{
    LightProbeData data = TwoCellProbeSet();
    for (int32_t hint : {0, 1})
    {
        // The coordinates sum to 1, which puts the point on the shared face. Each cell holds it
        // with a weight of zero for its own fourth corner, so rounding may settle on either one
        // and the test accepts both.
        const WalkResult r = Walk(data, Vector3f(0.25f, 0.25f, 0.5f), hint);
        ASSERT_TRUE(r.tetrahedron == 0 || r.tetrahedron == 1) << hint;
        const float smallest = std::min(std::min(r.weights.x, r.weights.y), std::min(r.weights.z, r.weights.w));
        EXPECT_NEAR(smallest, 0.0f, 1e-5f) << hint;
    }
}

TEST(FindTetrahedron, OuterCellsSolveTheirHullPolynomial)
{
    struct Case
    {
        const char* name;
        // The kind selects how a, b and c are read: t^3 + a t^2 + b t + c for -1, and a t^2 + b t
        // + c for -2.
        int32_t kind; // -1 cubic, -2 quadratic
        float a, b, c;
        float t;
    };
    // The quadratic has to cope with vanishing leading terms: 2t - 4 is solved as a line and gives
    // 2. With no t left at all, or with no real root as in t^2 + 4, the distance is 0 and the face
    // stays where it is.
    const Case cases[] = {
        // (t - 2)(t + 1)(t + 3): three real roots, the smallest non-negative one.
        {"cubic three roots", -1, 2, -5, -6, 2},
        // (t - 1)(t^2 + t + 2): one real root.
        {"cubic one root", -1, 0, 1, -2, 1},
        // (t + 1)(t + 2)(t + 3): all negative, the largest.
        {"cubic all negative", -1, 6, 11, 6, -1},
        {"quadratic", -2, 1, 0, -4, 2},
        {"quadratic linear", -2, 0, 2, -4, 2},
        {"quadratic flat", -2, 0, 0, -4, 0},
        {"quadratic no root", -2, 1, 0, 4, 0},
        // t^2 - 4/3: the face moved to 2 / sqrt(3) passes through the point.
        {"quadratic through the point", -2, 1, 0, -4.0f / 3.0f, 2.0f / std::sqrt(3.0f)},
    };
    for (const Case& c : cases)
    {
        LightProbeData data = OuterCellProbeSet(c.kind, c.a, c.b, c.c);
        // Start in cell 1, the outer one, so that its own polynomial is solved.
        const WalkResult r = Walk(data, Vector3f(1, 1, 1), 1);
        EXPECT_EQ(r.tetrahedron, 1) << c.name;
        EXPECT_NEAR(r.hull, c.t, 1e-4f) << c.name;
        // The face's probes take the weights of the point in the face moved
        // along the rays to the solved distance; the fourth probe none.
        const Vector3f& ray = data.hullRays[1];
        const Vector3f w =
            TriangleBarycentricCoordinates(data.positions[1] + ray * r.hull, data.positions[2] + ray * r.hull,
                                           data.positions[3] + ray * r.hull, Vector3f(1, 1, 1));
        EXPECT_TRUE(WeightsNear(r.weights, Vector4f(w.x, w.y, w.z, 0))) << c.name;
        // Where the moved face holds the point, it lies at the face's centroid.
        if (std::string(c.name) == "quadratic through the point")
        {
            // The centroid (1/3, 1/3, 1/3) moves 2 / sqrt(3) along a ray of 1 / sqrt(3) per axis.
            // That adds 2/3 to each coordinate and gives (1, 1, 1), so the three weights are
            // equal.
            EXPECT_TRUE(WeightsNear(r.weights, Vector4f(1.0f / 3, 1.0f / 3, 1.0f / 3, 0)));
        }
    }
}

TEST(FindTetrahedron, BehindTheHullFaceGivesMinusOneAndMovesToNeighbourThree)
{
    LightProbeData data = OuterCellProbeSet(-1, 0, 1, -2);
    Vector4f weights;
    float hull = 0;
    int32_t hint = 1;
    // Stop after one step: the outer cell's own answer.
    LightProbeData single = data;
    // With no neighbour to move on to, the walk has to return what the outer cell itself computed.
    single.tetrahedra[1].neighbors[3] = -1;
    ASSERT_TRUE(ValidateLightProbeData(single, "single"));
    EXPECT_EQ(FindTetrahedron(single, Vector3f(0.1f, 0.1f, 0.1f), hint, weights, hull), 1);
    // A fourth weight of -1 with a negative distance marks a point on the inner side of the hull
    // face; these are not weights to interpolate with.
    EXPECT_TRUE(WeightsNear(weights, Vector4f(0, 0, 0, -1)));
    EXPECT_LT(hull, 0.0f);

    hint = 1;
    // With the neighbour in place the walk goes on into inner cell 0, where the weights are
    // ordinary again: 1 - 0.3 = 0.7, then 0.1 three times.
    EXPECT_EQ(FindTetrahedron(data, Vector3f(0.1f, 0.1f, 0.1f), hint, weights, hull), 0);
    EXPECT_TRUE(WeightsNear(weights, Vector4f(0.7f, 0.1f, 0.1f, 0.1f)));
}

TEST(FindTetrahedron, StopsWhenTheWalkWouldReturnWhereItCameFrom)
{
    LightProbeData data = TwoCellProbeSet();
    // Each face of either cell now leads to the other one.
    for (int t = 0; t < 2; ++t)
        for (int32_t& n : data.tetrahedra[size_t(t)].neighbors)
            n = 1 - t;
    // All these indices are in range, so validation accepts the set, and it is up to the search to
    // end the loop.
    ASSERT_TRUE(ValidateLightProbeData(data, "loop"));
    // Outside both cells: 0 sends to 1, and 1 would send back to 0.
    EXPECT_EQ(Walk(data, Vector3f(2, 2, 2), 0).tetrahedron, 1);
}

TEST(FindTetrahedron, CorruptIndicesAreRejectedOnceAndAnswerNoTetrahedron)
{
    struct Case
    {
        const char* name;
        int cell;
        bool probe;
        int slot;
        int32_t value;
    };
    // The set has 5 probes and 2 cells, so 5 and 2 are the first values past the end. A neighbour
    // of -1 is legal and means none; lower values are not.
    const Case cases[] = {
        {"probe past the end", 1, true, 2, 5},        {"negative face probe", 0, true, 0, -1},
        {"fourth probe past the end", 0, true, 3, 5}, {"neighbour past the end", 0, false, 1, 2},
        {"neighbour below -1", 1, false, 0, -7},
    };
    for (const Case& c : cases)
    {
        TestLightProbes holder("Corrupt Probes");
        LightProbes& probes = holder.Get();
        LightProbeData data = TwoCellProbeSet();
        // The flag picks which of the cell's two index arrays is damaged, and one slot is enough
        // to have the whole set rejected.
        ProbeTetrahedron& tet = data.tetrahedra[size_t(c.cell)];
        (c.probe ? tet.indices : tet.neighbors)[c.slot] = c.value;
        // The capture has to be in place before SetData, which logs the rejection with the asset's
        // name.
        LogCapture log;
        probes.SetData(std::move(data));
        EXPECT_NE(log.Text().find("Corrupt Probes"), std::string::npos) << c.name << ": " << log.Text();
        // The point lies inside cell 0 of the intact set, so -1 shows that a rejected set is not
        // searched at all.
        EXPECT_EQ(Walk(probes.GetData(), Vector3f(0.1f, 0.2f, 0.3f), 0).tetrahedron, -1) << c.name;
    }
    LightProbeData noRays = OuterCellProbeSet(-1, 0, 1, -2);
    // An outer cell needs its probes' hull rays to move the face, so a set that has such a cell
    // but no rays is rejected.
    noRays.hullRays.clear();
    LogCapture log;
    EXPECT_FALSE(ValidateLightProbeData(noRays, "rayless"));
    LightProbeData empty;
    // An empty set is valid; a search in it just finds no cell.
    EXPECT_TRUE(ValidateLightProbeData(empty, "empty"));
    EXPECT_EQ(Walk(empty, Vector3f(0, 0, 0), 0).tetrahedron, -1);
}

TEST(FindTetrahedron, AMinusOneNeighbourEndsTheWalkInTheLastCell)
{
    LightProbeData data = TwoCellProbeSet();
    // Beyond the face of cell 1 that has no neighbour.
    const WalkResult r = Walk(data, Vector3f(2, 2, 2), 0);
    // In cell 1 the weights would be -0.5 three times and 2.5, so the point is outside, yet the
    // cell is still returned. A valid index therefore does not prove that the point lies in the
    // cell.
    EXPECT_EQ(r.tetrahedron, 1);
}

TEST(ProbeSetIndex, SortedByUnsignedHashHalvesAndSearched)
{
    LightProbeData data;
    // Compared as signed numbers, ~0 would be -1 and sort first; as unsigned it has to come last.
    // The other two share their first half, so the second half decides between them.
    data.probeSets.push_back({Hash128(~0ull, 1), 10, 2});
    data.probeSets.push_back({Hash128(1, ~0ull), 20, 3});
    data.probeSets.push_back({Hash128(1, 2), 30, 4});
    ProbeSetIndex index(kMemTempAlloc);
    EXPECT_EQ(FindProbeSet(index, Hash128(1, 2)), -1) << "empty index";
    // A stale entry that must be gone after the build.
    index.push_back({Hash128(5, 5), Hash128(5, 5), 1, 1});
    BuildProbeSetIndex(data, index);
    ASSERT_EQ(index.size(), 3u) << "the build clears the index first";
    EXPECT_EQ(index[0].firstProbe, 30);
    EXPECT_EQ(index[1].firstProbe, 20);
    EXPECT_EQ(index[2].firstProbe, 10);
    EXPECT_EQ(index[2].hashAgain, index[2].hash);
    // The search returns the set's first probe, not its position in the index.
    EXPECT_EQ(FindProbeSet(index, Hash128(1, ~0ull)), 20);
    EXPECT_EQ(FindProbeSet(index, Hash128(~0ull, 1)), 10);
    // One missing hash falls between two entries and the other lies past the last, so both ways of
    // missing are covered.
    EXPECT_EQ(FindProbeSet(index, Hash128(1, 3)), -1);
    EXPECT_EQ(FindProbeSet(index, Hash128(~0ull, ~0ull)), -1);
}

TEST(LightProbesAsset, SceneRecordsByHashAndTotalCount)
{
    TestLightProbes holder;
    LightProbes& probes = holder.Get();
    probes.GetSceneRecords().push_back({0, 4, 0, 0, Hash128(1, 2)});
    probes.GetSceneRecords().push_back({4, 6, 0, 0, Hash128(1, 3)});
    // The total is the sum of the records' counts, 4 + 6.
    EXPECT_EQ(GetTotalProbeSetCount(probes), 10);
    ASSERT_NE(FindProbeSetRecord(probes, Hash128(1, 3)), nullptr);
    EXPECT_EQ(FindProbeSetRecord(probes, Hash128(1, 3))->firstIndex, 4);
    // This hash shares its second half with an existing record and differs in the first.
    EXPECT_EQ(FindProbeSetRecord(probes, Hash128(2, 3)), nullptr) << "all 128 bits compared";
}

namespace
{
// File-level state, because the callback is a plain function without a context pointer; a test has
// to reset it before counting.
int s_ProbesChanged = 0;
void CountProbesChanged()
{
    ++s_ProbesChanged;
}
} // namespace

TEST(LightProbesAsset, RealtimeCoefficientsOnlyOfTheExpectedLength)
{
    EngineCallbacks::Get().lightProbesChanged.Register(&CountProbesChanged);
    s_ProbesChanged = 0;
    TestLightProbes holder;
    LightProbes& probes = holder.Get();
    SphericalHarmonicsL2 coefficients[3];
    probes.SetExpectedRealtimeCoefficientCount(2);
    // Null with length 0 is refused as well, since 2 are expected. A refused call changes nothing
    // and does not notify.
    EXPECT_FALSE(probes.SetRealtimeCoefficients(nullptr, 0));
    EXPECT_FALSE(probes.SetRealtimeCoefficients(coefficients, 3));
    EXPECT_EQ(s_ProbesChanged, 0);
    EXPECT_EQ(probes.GetRealtimeCoefficients(), nullptr);
    EXPECT_TRUE(probes.SetRealtimeCoefficients(coefficients, 2));
    // The pointer itself is kept, not a copy, so the caller's array has to stay alive as long as
    // the probes may read it.
    EXPECT_EQ(probes.GetRealtimeCoefficients(), coefficients);
    EXPECT_EQ(s_ProbesChanged, 1);

    probes.SetExpectedRealtimeCoefficientCount(0);
    // With 0 expected, null is a match: it clears the coefficients and notifies just like any
    // accepted call.
    EXPECT_TRUE(probes.SetRealtimeCoefficients(nullptr, 0));
    EXPECT_EQ(probes.GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(s_ProbesChanged, 2);
    // The callback list is global, so the function would go on being called in later tests if it
    // stayed registered.
    EngineCallbacks::Get().lightProbesChanged.Unregister(&CountProbesChanged);
}
