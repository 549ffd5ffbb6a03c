/*
 * Checks that contours are cut into convex polygons of a bounded number of corners. Each test
 * creates a tessellator, adds its contours, tessellates under the odd winding rule and reads back
 * a flat vertex array and a table of indices. The parameterized test judges the pieces by
 * geometry: corner count, convexity and total area. Another test hashes the index table to hold
 * the exact pieces for larger shapes, and the last covers input that encloses no area.
 */
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Services/Geometry/PolygonTessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// One output polygon: its corner positions in index order, without the padding.
struct Piece
{
    std::vector<Vector2f> points;
};

// The polygons of a finished tessellation, checking the padding on the way.
std::vector<Piece> Pieces(const PolygonTessellator& tess, int polygonSize)
{
    std::vector<Piece> pieces;
    // Coordinates are stored flat as x, y pairs because the tests tessellate with a vertex size of
    // 2, so vertex n begins at 2 * n.
    const float* vertices = tess.GetVertices();
    const int32_t* elements = tess.GetElements();
    for (int p = 0; p < tess.GetElementCount(); ++p)
    {
        Piece piece;
        bool ended = false;
        for (int i = 0; i < polygonSize; ++i)
        {
            // Each piece takes a fixed row of polygonSize indices, and unused places at the end
            // are negative. A square in rows of eight has four indices followed by four negative
            // ones; an index after a negative one is reported as an error.
            const int32_t index = elements[p * polygonSize + i];
            if (index < 0)
            {
                ended = true;
                continue;
            }
            EXPECT_FALSE(ended) << "an index after the padding";
            EXPECT_LT(index, tess.GetVertexCount());
            piece.points.push_back(Vector2f(vertices[2 * index], vertices[2 * index + 1]));
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// The shoelace sum: positive for counter-clockwise points, negative for clockwise ones, and zero
// for an empty list. For the unit square starting at (0, 0) the four edges give 0, 0.5, 0.5 and 0,
// which makes 1.
float SignedArea(const std::vector<Vector2f>& points)
{
    float area = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Vector2f& a = points[i];
        const Vector2f& b = points[(i + 1) % points.size()];
        area += 0.5f * (a.x * b.y - b.x * a.y);
    }
    return area;
}

bool IsConvex(const std::vector<Vector2f>& points)
{
    // The orientation is taken from the area, so that clockwise and counter-clockwise pieces go
    // through the same test below.
    const float sign = SignedArea(points) >= 0.0f ? 1.0f : -1.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Vector2f& a = points[i];
        const Vector2f& b = points[(i + 1) % points.size()];
        const Vector2f& c = points[(i + 2) % points.size()];
        // The cross product of two consecutive edges must not turn against the orientation. The
        // small tolerance lets through corners on a straight line and rounding errors. The indices
        // wrap around, so the corners at the end of the list are tested too.
        if (sign * ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x)) < -1e-6f)
            return false;
    }
    return true;
}

// Counter-clockwise, starting at (radius, 0).
std::vector<Vector2f> RegularPolygon(int count, float radius)
{
    std::vector<Vector2f> points;
    for (int i = 0; i < count; ++i)
    {
        const float angle = 6.2831855f * static_cast<float>(i) / static_cast<float>(count);
        points.push_back(Vector2f(radius * std::cos(angle), radius * std::sin(angle)));
    }
    return points;
}

// One shape with its expected result. The area is what the odd rule should cover, so holes are
// already subtracted from it.
struct TessellationCase
{
    const char* name;
    std::vector<std::vector<Vector2f>> contours;
    int polygonSize;
    float area;
    int pieces; // -1: any number
};

class PolygonTessellatorTest : public testing::TestWithParam<TessellationCase>
{
};

TEST_P(PolygonTessellatorTest, ConvexPiecesWithinTheBoundCoverTheOddArea)
{
    const TessellationCase& c = GetParam();
    PolygonTessellator* tess = PolygonTessellator::Create();
    // Contours are handed over as two floats per point at a stride of one Vector2f, and they must
    // be added before Tessellate is called.
    for (const std::vector<Vector2f>& contour : c.contours)
        tess->AddContour(2, contour.data(), sizeof(Vector2f), static_cast<int>(contour.size()));
    ASSERT_TRUE(tess->Tessellate(Tessellator::kWindingOdd, c.polygonSize, 2));
    const std::vector<Piece> pieces = Pieces(*tess, c.polygonSize);
    if (c.pieces >= 0)
    {
        EXPECT_EQ(static_cast<int>(pieces.size()), c.pieces);
    }
    // Absolute areas are summed, so the pieces' orientation does not matter. A gap makes the total
    // too small and an overlap makes it too large. The tolerance is one thousandth of the expected
    // area.
    float area = 0.0f;
    for (const Piece& piece : pieces)
    {
        EXPECT_GE(piece.points.size(), 3u);
        EXPECT_LE(static_cast<int>(piece.points.size()), c.polygonSize);
        EXPECT_TRUE(IsConvex(piece.points));
        area += std::fabs(SignedArea(piece.points));
    }
    EXPECT_NEAR(area, c.area, 1e-3f * c.area);
    PolygonTessellator::Destroy(tess);
}

// A regular n-gon of radius 1 has area n / 2 * sin(2 * pi / n), which gives 2.828427 for 8 corners
// and 3.0614675 for 16. The ring's contours both run the same way, yet the inner one is a hole
// because the odd rule leaves out regions enclosed twice: 16 - 4 = 12. The bow tie is two
// triangles of area 1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PolygonTessellatorTest,
    testing::Values(
        TessellationCase{"square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 8, 1.0f, 1},
        TessellationCase{"clockwise square", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, 8, 1.0f, 1},
        TessellationCase{"octagon", {RegularPolygon(8, 1.0f)}, 8, 2.828427f, 1},
        // Sixteen corners cannot be one piece of eight.
        TessellationCase{"sixteen-gon", {RegularPolygon(16, 1.0f)}, 8, 3.0614675f, -1},
        TessellationCase{"square, pieces of three", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 3, 1.0f, 2},
        TessellationCase{"L shape", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, 8, 3.0f, -1},
        TessellationCase{
            "ring", {{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}}, 8, 12.0f, -1},
        // The two halves of a bow tie; the crossing becomes a vertex.
        TessellationCase{"bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 8, 2.0f, 2}),
    [](const testing::TestParamInfo<TessellationCase>& info)
    {
        // Test names may hold only letters, digits and underscores, so other characters are
        // replaced: "L shape" becomes "L_shape". New cases need names that still differ after
        // this.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The triangles' shared edges are merged one after another in the order of
// their two vertex indices, the lower first, and which merges happen
// depends on that order: these pieces are the ones that order has always
// made (a hash of each piece list's vertex indices, padding included).
TEST(PolygonTessellator, SharedEdgesAreMergedInTheOrderOfTheirVertexIndices)
{
    // A castle wall's outline: a straight foot and a battlemented top.
    std::vector<Vector2f> wall = {{0.0f, 0.0f}, {50.0f, 0.0f}};
    // The top runs from x = 50 back to x = 0 and alternates two points at height 3 with two at
    // height 2. With the two foot corners the outline has 200 points, and its last one, at (0, 3),
    // closes down to (0, 0).
    for (int i = 0; i < 198; ++i)
        wall.push_back(Vector2f(50.0f - 50.0f * static_cast<float>(i) / 197.0f, (i % 4) < 2 ? 3.0f : 2.0f));
    // A five-pointed star drawn in one stroke: its edges cross.
    std::vector<Vector2f> star;
    // Steps of 144 degrees visit every second point of a regular pentagon, which is what makes the
    // edges cross.
    for (int i = 0; i < 5; ++i)
    {
        const float angle = 6.2831855f * static_cast<float>(2 * i) / 5.0f;
        star.push_back(Vector2f(std::cos(angle), std::sin(angle)));
    }
    // A zigzag band whose vertices meet many triangles.
    std::vector<Vector2f> zigzag;
    // The lower edge goes left to right and the upper edge comes back right to left, so the 26
    // points form one closed outline. The teeth repeat every two points below and every three
    // above, so the two edges do not mirror each other.
    for (int i = 0; i <= 12; ++i)
        zigzag.push_back(Vector2f(static_cast<float>(i), (i % 2) == 0 ? 0.0f : 0.5f));
    for (int i = 12; i >= 0; --i)
        zigzag.push_back(Vector2f(static_cast<float>(i), (i % 3) == 0 ? 3.0f : 2.0f));
    const struct
    {
        const char* name;
        std::vector<std::vector<Vector2f>> contours;
        int polygonSize;
        uint64_t hash;
    } cases[] = {
        {"wall, pieces of eight", {wall}, 8, 10202006018557219712ull},
        {"wall, pieces of four", {wall}, 4, 1154815050244762824ull},
        {"forty-gon", {RegularPolygon(40, 1.0f)}, 8, 8312719755279645342ull},
        {"star", {star}, 8, 5913060731449855104ull},
        {"zigzag band", {zigzag}, 6, 18035577708429005238ull},
        {"ring with a zigzag hole", {RegularPolygon(24, 20.0f), zigzag}, 8, 11313952824912690846ull},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PolygonTessellator* tess = PolygonTessellator::Create();
        for (const std::vector<Vector2f>& contour : c.contours)
            tess->AddContour(2, contour.data(), sizeof(Vector2f), static_cast<int>(contour.size()));
        ASSERT_TRUE(tess->Tessellate(Tessellator::kWindingOdd, c.polygonSize, 2));
        uint64_t hash = 14695981039346656037ull;
        // Each index is mixed in by position, so the order of the pieces and the corner each one
        // starts at affect the result, not just the shapes. The cast to 32 bits comes before
        // widening, so a negative padding entry adds its 32-bit pattern and is not sign-extended
        // to 64 bits.
        for (int i = 0; i < tess->GetElementCount() * c.polygonSize; ++i)
            hash = (hash ^ static_cast<uint32_t>(tess->GetElements()[i])) * 1099511628211ull;
        EXPECT_EQ(hash, c.hash) << tess->GetElementCount() << " pieces";
        PolygonTessellator::Destroy(tess);
    }
}

TEST(PolygonTessellator, NothingToTessellateGivesNoPieces)
{
    PolygonTessellator* tess = PolygonTessellator::Create();
    // Tessellating with no contour at all counts as success and gives zero pieces.
    EXPECT_TRUE(tess->Tessellate(Tessellator::kWindingOdd, 8, 2));
    EXPECT_EQ(tess->GetElementCount(), 0);
    const Vector2f line[] = {{0, 0}, {1, 0}, {2, 0}};
    tess->AddContour(2, line, sizeof(Vector2f), 3);
    // Three points on one line enclose no area. The return value is left unchecked here; what
    // matters is that no flat piece comes out.
    tess->Tessellate(Tessellator::kWindingOdd, 8, 2);
    EXPECT_EQ(tess->GetElementCount(), 0);
    PolygonTessellator::Destroy(tess);
}
} // namespace
