/*
 * Expands triangle strips into separate triangles and checks count, order and winding. A table of
 * small strips drives the counting function and both output forms, a geometric test compares the
 * winding across a join, and a mesh test checks that the triangulated copy in the index buffer
 * equals the direct expansion. The fixed-size form needs its room counted beforehand, while the
 * growable form appends.
 */
#include "Runtime/Graphics/Mesh/TriangleStrip.h"

#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct StripCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<uint16_t> strip;
    std::vector<uint16_t> triangles;
};

// Index i starts the triangle i, i + 1, i + 2, and an odd i swaps the first two. Triangles with a
// repeated index are dropped but still count for the parity: in 0 1 2 2 3 4, those at 1 and 2
// vanish, and 2 3 4 at position 3 comes out as 3 2 4.
const StripCase kStripCases[] = {
    {"Empty", {}, {}},
    {"TwoIndices", {4, 5}, {}},
    {"OneTriangle", {0, 1, 2}, {0, 1, 2}},
    {"OddTriangleSwapsItsFirstTwo", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
    {"DegenerateJoinSkipsTwo", {0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
    {"AllDegenerate", {7, 7, 7, 7}, {}},
    {"RepeatedFirstAndThird", {1, 2, 1, 3}, {1, 2, 3}},
    {"TwoRunsJoinedBySwapIndices", {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}},
};

class TriangleStripTest : public testing::TestWithParam<StripCase>
{
};

TEST_P(TriangleStripTest, CountsAndBothOutputsGiveTheNonDegenerateTriangles)
{
    const StripCase& c = GetParam();
    EXPECT_EQ(c.triangles.size() / 3, CountTrianglesInStrip(c.strip.data(), c.strip.size()));

    // The 16-bit form writes exactly its triangles into the caller's room.
    std::vector<uint16_t> out16(c.triangles.size() + 1, 0xBEEF);
    // The last element of the output is a guard behind the exact room.
    Destripify(c.strip.data(), c.strip.size(), out16.data());
    EXPECT_EQ(c.triangles, std::vector<uint16_t>(out16.begin(), out16.end() - 1));
    EXPECT_EQ(0xBEEF, out16.back());

    // The growable form appends after what it held.
    dynamic_array<uint32_t> out32(kMemTempAlloc);
    // An element already there shows that the call appends and doesn't clear.
    out32.push_back(99);
    Destripify(c.strip.data(), c.strip.size(), out32);
    std::vector<uint32_t> expected = {99};
    expected.insert(expected.end(), c.triangles.begin(), c.triangles.end());
    EXPECT_EQ(expected, std::vector<uint32_t>(out32.begin(), out32.end()));
}

INSTANTIATE_TEST_SUITE_P(Strips, TriangleStripTest, testing::ValuesIn(kStripCases),
                         [](const testing::TestParamInfo<StripCase>& info) { return info.param.name; });

TEST(TriangleStripWindingTest, EveryTriangleOfAJoinedStripKeepsTheFirstOnesWinding)
{
    // Two zig-zag rows in the plane, joined by repeating the last index of
    // one run and the first of the next.
    const float positions[][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {5, 0}, {5, 1}, {6, 0}, {6, 1}};
    // The repeats make four degenerate triangles, an even number, so the second run starts at the
    // even position 8 and keeps its winding.
    const std::vector<uint16_t> strip = {0, 1, 2, 3, 4, 5, 5, 6, 6, 7, 8, 9};
    std::vector<uint16_t> out(CountTrianglesInStrip(strip.data(), strip.size()) * 3);
    ASSERT_EQ(18u, out.size());
    Destripify(strip.data(), strip.size(), out.data());
    // The sign of the cross product of two edges. Triangle 0 gives 0 × 0 - 1 × 1 = -1, so false,
    // and the others must agree.
    const auto winding = [&](size_t t)
    {
        const float* a = positions[out[t * 3]];
        const float* b = positions[out[t * 3 + 1]];
        const float* c = positions[out[t * 3 + 2]];
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0.0f;
    };
    for (size_t t = 1; t < out.size() / 3; ++t)
        EXPECT_EQ(winding(0), winding(t)) << "triangle " << t;
}

TEST(TriangleStripWindingTest, AStripTooShortLeavesTheGrowableArrayAsItWas)
{
    dynamic_array<uint32_t> out(kMemTempAlloc);
    out.push_back(1);
    out.push_back(2);
    // An unchanged capacity shows that nothing was reserved for a strip without triangles.
    const size_t capacity = out.capacity();
    const uint16_t strip[2] = {3, 4};
    Destripify(strip, 2, out);
    // Zero is tried as well because count - 2 would wrap in unsigned arithmetic.
    Destripify(strip, 0, out);
    EXPECT_EQ(2u, out.size());
    EXPECT_EQ(capacity, out.capacity());
    EXPECT_EQ(1u, out[0]);
    EXPECT_EQ(2u, out[1]);
}
} // namespace

namespace MeshTests
{
TEST_F(MeshTest, TheTriangulatedCopyOfAStripSubMeshIsWhatDestripifyGives)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(8);
    mesh.SetVertices(positions.data(), 8);
    // The 11 indices give 4 triangles; the repeated 7 at the end adds only a degenerate one.
    const uint32_t strip32[] = {0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7};
    ASSERT_TRUE(mesh.SetIndices(strip32, 11, 0, kMeshTopologyTriangleStrip, 0));
    const std::vector<uint16_t> strip(std::begin(strip32), std::end(strip32));
    dynamic_array<uint32_t> expected(kMemTempAlloc);
    Destripify(strip.data(), strip.size(), expected);

    EXPECT_EQ(std::vector<int32_t>(expected.begin(), expected.end()), Triangles(mesh));
    mesh.UploadMeshData();
    const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(mesh.GetMeshBuffersRecord().indexBuffer);
    // The strip comes first and its triangles follow, both in 16-bit indices: (11 + 12) × 2 = 46
    // bytes, with the copy starting at byte 22.
    ASSERT_EQ((strip.size() + expected.size()) * 2, bytes.size());
    std::vector<uint16_t> copy(expected.size());
    std::memcpy(copy.data(), bytes.data() + strip.size() * 2, copy.size() * 2);
    EXPECT_EQ(std::vector<uint16_t>(expected.begin(), expected.end()), copy);
    EXPECT_EQ(expected.size(), mesh.GetSubMesh(0).triangulatedIndexCount);
}
} // namespace MeshTests
