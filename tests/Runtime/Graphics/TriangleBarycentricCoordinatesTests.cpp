#include "Runtime/Graphics/TriangleBarycentricCoordinates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Triangle
{
    const char* name;
    Vector3f a, b, c;
};

// Triangles whose largest normal component is each of the axes, tilted so
// that no weight comes out by accident.
const Triangle kTriangles[] = {
    {"FacingZ", {0, 0, 0}, {4, 0, 1}, {0, 3, 2}},
    {"FacingX", {1, 0, 0}, {2, 4, 0}, {0, 0, 3}},
    {"FacingY", {0, 1, 0}, {3, 2, 0}, {0, 0, 4}},
};

class BarycentricTest : public testing::TestWithParam<Triangle>
{
};

void ExpectWeights(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST_P(BarycentricTest, CornersCentroidAndAPointBeyondAnEdge)
{
    const Triangle& t = GetParam();
    ExpectWeights(Vector3f(1, 0, 0), TriangleBarycentricCoordinates(t.a, t.b, t.c, t.a));
    ExpectWeights(Vector3f(0, 1, 0), TriangleBarycentricCoordinates(t.a, t.b, t.c, t.b));
    ExpectWeights(Vector3f(0, 0, 1), TriangleBarycentricCoordinates(t.a, t.b, t.c, t.c));
    const Vector3f centroid = (t.a + t.b + t.c) / 3.0f;
    ExpectWeights(Vector3f(1.0f / 3, 1.0f / 3, 1.0f / 3), TriangleBarycentricCoordinates(t.a, t.b, t.c, centroid));

    // Past the midpoint of b-c, away from a.
    const Vector3f beyond = (t.b + t.c) * 0.5f * 1.5f - t.a * 0.5f;
    const Vector3f w = TriangleBarycentricCoordinates(t.a, t.b, t.c, beyond);
    EXPECT_LT(w.x, 0.0f);
    EXPECT_NEAR(1.0f, w.x + w.y + w.z, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Axes, BarycentricTest, testing::ValuesIn(kTriangles),
                         [](const testing::TestParamInfo<Triangle>& info) { return info.param.name; });

TEST(BarycentricAxisTest, TheLargestNormalComponentIsDroppedWithTiesGoingToXThenY)
{
    struct Case
    {
        const char* name;
        Vector3f a, b, c;
        // The axis that moving the point along must leave the weights alone.
        Vector3f dropped;
    };
    const Case cases[] = {
        // All points at one z: the normal is along z, (x, y) are kept.
        {"FlatInZ", {0, 0, 5}, {2, 0, 5}, {0, 2, 5}, {0, 0, 1}},
        // |m.x| = |m.y| > |m.z|: the tie goes to x, (y, z) are kept.
        {"TieOfXAndY", {0, 0, 0}, {1, -1, 0}, {0, 0, 1}, {1, 0, 0}},
        // |m.y| = |m.z| > |m.x|: the tie goes to y, (x, z) are kept.
        {"TieOfYAndZ", {0, 0, 0}, {1, 0, 0}, {0, 1, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f p(0.3f, 0.2f, 0.25f);
        const Vector3f here = TriangleBarycentricCoordinates(c.a, c.b, c.c, p);
        const Vector3f moved = TriangleBarycentricCoordinates(c.a, c.b, c.c, p + c.dropped * 7.0f);
        ExpectWeights(here, moved);
        // Along a kept axis the weights change.
        const Vector3f kept = c.dropped.x != 0.0f ? Vector3f(0, 0, 1) : Vector3f(1, 0, 0);
        const Vector3f other = TriangleBarycentricCoordinates(c.a, c.b, c.c, p + kept);
        EXPECT_GT(std::fabs(other.x - here.x) + std::fabs(other.y - here.y), 0.1f);
    }
}

TEST(BarycentricAxisTest, APointOffTheTriangleGetsTheWeightsOfItsProjection)
{
    const Vector3f a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    ExpectWeights(TriangleBarycentricCoordinates(a, b, c, Vector3f(1, 2, 0)),
                  TriangleBarycentricCoordinates(a, b, c, Vector3f(1, 2, -3)));
    ExpectWeights(Vector3f(0.25f, 0.25f, 0.5f), TriangleBarycentricCoordinates(a, b, c, Vector3f(1, 2, 9)));
}

TEST(BarycentricAxisTest, ADegenerateTriangleAnswersItsFirstCorner)
{
    const Vector3f p(1, 2, 3);
    for (const Vector3f& b : {Vector3f(0, 0, 0), Vector3f(1, 1, 1)})
    {
        // A point, or three points on a line.
        const Vector3f w = TriangleBarycentricCoordinates(Vector3f(0, 0, 0), b, b * 2.0f, p);
        EXPECT_EQ(Vector3f(1, 0, 0), w);
    }
    const float nan = std::nanf("");
    EXPECT_EQ(Vector3f(1, 0, 0),
              TriangleBarycentricCoordinates(Vector3f(nan, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), p));
}
} // namespace
