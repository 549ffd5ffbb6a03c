/*
 * Checks how sprite pixels become outlines and how outlines become triangles, using small images
 * drawn as text or computed as a disc. The tracing tests drive BuildCornerMaps and TraceNextPath
 * directly, while the generator tests call Generate and read its paths, where basePoints holds the
 * corners before simplification and points the result after it. The triangulation tests skip the
 * generator and feed hand-made paths to TriangulateOutlines. Outer outlines carry the sign '+' and
 * holes '-', and the two run in opposite directions. Coordinates lie on pixel edges, so a block
 * filling columns 1 and 2 spans x from 1 to 3.
 */
#include "Runtime/Services/SpriteOutline/OutlineGenerator.h"

#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// An image from rows of text: '#' opaque (alpha 255), '.' transparent, digits
// 0-9 alpha 100 + digit. Row 0 is the first row in memory.
struct Image
{
    int width = 0;
    int height = 0;
    // Row-major, with pixel (x, y) at y * width + x.
    std::vector<ColorRGBA32> pixels;
};

// The width comes from the first row alone, so the rows must have equal lengths or later pixels
// shift out of place. No rows give a 0 x 0 image.
Image MakeImage(const std::vector<std::string>& rows)
{
    Image image;
    image.height = static_cast<int>(rows.size());
    image.width = image.height ? static_cast<int>(rows[0].size()) : 0;
    for (const std::string& row : rows)
    {
        for (char c : row)
        {
            // Digits allow tests right at a tolerance: '5' becomes alpha 105 and '6' becomes 106.
            uint8_t alpha = c == '#' ? 255 : (c >= '0' && c <= '9' ? static_cast<uint8_t>(100 + (c - '0')) : 0);
            image.pixels.push_back(ColorRGBA32(255, 255, 255, alpha));
        }
    }
    return image;
}

// A square of size opaque pixels with a transparent hole x hole centre.
Image SquareWithHole(int size, int hole)
{
    std::vector<std::string> rows(size, std::string(size, '#'));
    // Integer division puts an odd remainder on the far side: size 10 with hole 4 clears 3 to 6,
    // with hole 3 it clears 3 to 5.
    int start = (size - hole) / 2;
    for (int y = start; y < start + hole; ++y)
        for (int x = start; x < start + hole; ++x)
            rows[y][x] = '.';
    return MakeImage(rows);
}

// An opaque disc with a clear margin of two pixels. For size 40 the centre is 19.5 and the radius
// 18, so on the middle rows column 2 is solid (distance about 17.5) and column 1 is not (about
// 18.5).
Image Disc(int size)
{
    std::vector<std::string> rows(size, std::string(size, '.'));
    float c = (size - 1) * 0.5f, r = size * 0.5f - 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x - c) * (x - c) + (y - c) * (y - c) <= r * r)
                rows[y][x] = '#';
    return MakeImage(rows);
}

// One result of TraceNextPath, where sign holds the character '+' or '-' as an integer.
struct Trace
{
    std::vector<OutlinePoint> points;
    int32_t sign;
    float area;
};

// Collects the raw traces, before Generate would filter or simplify them. The corner maps must be
// built first, since TraceNextPath takes its outlines from them one at a time until it returns
// false. The same Trace is passed to each call and copied into the result.
std::vector<Trace> TraceAll(const Image& image, int tolerance = 0, int extrusion = 0)
{
    OutlineGenerator generator;
    generator.BuildCornerMaps(image.pixels.data(), image.width, image.height, tolerance, extrusion);
    std::vector<Trace> traces;
    Trace t;
    while (generator.TraceNextPath(t.points, t.sign, t.area))
        traces.push_back(t);
    return traces;
}

// Signed area, used for its sign as a test of direction. The corners (0,0), (1,0), (1,1), (0,1)
// give +1 and the reverse order gives -1. The modulo closes the outline from the last point to the
// first, and an empty list gives 0.
float ShoelaceArea(const std::vector<OutlinePoint>& points)
{
    float area = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const OutlinePoint& a = points[i];
        const OutlinePoint& b = points[(i + 1) % points.size()];
        area += 0.5f * (a.x * b.y - a.y * b.x);
    }
    return area;
}
} // namespace

TEST(OutlineTracing, TracesCornersOfSolidAreasWithTheirAreas)
{
    // pointCounts and areas run in parallel, with one entry for each expected trace; empty lists
    // mean that nothing is traced.
    struct Case
    {
        const char* name;
        std::vector<std::string> rows;
        int tolerance;
        std::vector<size_t> pointCounts;
        std::vector<float> areas;
    };
    // A raw trace has a point for each unit step along the border, so a 2x2 block has 8 points and
    // a 3x2 block has 10. Corners are not reduced at this stage.
    const Case cases[] = {
        {"single pixel is dropped", {"...", ".#.", "..."}, 0, {}, {}},
        {"2x2 block", {"##", "##"}, 0, {8}, {4.0f}},
        {"alpha equal to the tolerance is transparent", {"55", "55"}, 105, {}, {}},
        {"alpha above the tolerance is solid", {"66", "66"}, 105, {8}, {4.0f}},
        {"3x2 block", {"###", "###"}, 0, {10}, {6.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Trace> traces = TraceAll(MakeImage(c.rows), c.tolerance);
        // This stops the test on a wrong count, because the loop below indexes the expected lists
        // by trace.
        ASSERT_EQ(traces.size(), c.pointCounts.size());
        for (size_t i = 0; i < traces.size(); ++i)
        {
            EXPECT_EQ(traces[i].points.size(), c.pointCounts[i]);
            EXPECT_FLOAT_EQ(traces[i].area, c.areas[i]);
            EXPECT_EQ(traces[i].sign, '+');
        }
    }
}

TEST(OutlineTracing, SquareWithHoleGivesOuterOutlineThenHole)
{
    // The 10x10 square has a border of 40 steps. The 4x4 hole is traced one pixel inside its edge,
    // as a 2x2 square with 8 points and area 4.
    std::vector<Trace> traces = TraceAll(SquareWithHole(10, 4));
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].sign, '+');
    EXPECT_EQ(traces[0].points.size(), 40u);
    EXPECT_FLOAT_EQ(traces[0].area, 100.0f);
    EXPECT_EQ(traces[1].sign, '-');
    // A count of 8 right after an outline of 40 also shows that a call replaces the points of the
    // previous one instead of adding to them.
    EXPECT_EQ(traces[1].points.size(), 8u);
    EXPECT_FLOAT_EQ(traces[1].area, 4.0f);
    // Holes run the other way round.
    EXPECT_GT(ShoelaceArea(traces[0].points), 0.0f);
    EXPECT_LT(ShoelaceArea(traces[1].points), 0.0f);
    // The first outline starts at the first marked corner in row order.
    EXPECT_EQ(traces[0].points[0].x, 0.0f);
    EXPECT_EQ(traces[0].points[0].y, 0.0f);

    // A 3x3 hole leaves a traced area of 1, which is dropped.
    EXPECT_EQ(TraceAll(SquareWithHole(10, 3)).size(), 1u);
}

TEST(OutlineGenerator, HoleDetectionAndAutomaticReduction)
{
    Image image = SquareWithHole(10, 4);
    struct Case
    {
        const char* name;
        int holes;
        float reduction;
        std::vector<int32_t> signs;
    };
    // Holes are switched by the lowest bit, so 2 acts like 0. A negative reduction selects the
    // automatic mode, where the traced hole area of 4 is far below 25, a quarter of the 10x10
    // image.
    const Case cases[] = {
        {"holes off", 0, 0.0f, {'+'}},
        {"holes on", 1, 0.0f, {'+', '-'}},
        {"only bit 0 counts", 2, 0.0f, {'+'}},
        {"automatic reduction drops a hole below a quarter of the image", 1, -1.0f, {'+'}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OutlineGenerator generator;
        // The arguments after the size are tolerance, hole flags, extrusion, method (0 splits, 1
        // removes vertices), reduction and offset.
        generator.Generate(image.pixels.data(), image.width, image.height, 0, c.holes, 0, 1, c.reduction, 0.0f);
        ASSERT_EQ(generator.GetPathCount(), c.signs.size());
        for (size_t i = 0; i < c.signs.size(); ++i)
            EXPECT_EQ(generator.paths[i].sign, c.signs[i]);
        EXPECT_FLOAT_EQ(generator.paths[0].area, 100.0f);
        if (c.signs.size() > 1)
        {
            EXPECT_FLOAT_EQ(generator.paths[1].area, 4.0f);
        }
    }
}

// A solid area inside a hole is an outline of its own with the sign '+', not a part of the hole.
// The order matters to code that matches paths by index: frame, then hole, then island.
TEST(OutlineGenerator, FrameHoleAndIslandComeInOrder)
{
    Image image = MakeImage({
        "############",
        "############",
        "##........##",
        "##........##",
        "##..####..##",
        "##..####..##",
        "##..####..##",
        "##..####..##",
        "##........##",
        "##........##",
        "############",
        "############",
    });
    OutlineGenerator generator;
    generator.Generate(image.pixels.data(), image.width, image.height, 0, 1, 0, 1, 0.0f, 0.0f);
    ASSERT_EQ(generator.GetPathCount(), 3u);
    EXPECT_EQ(generator.paths[0].sign, '+');
    EXPECT_EQ(generator.paths[1].sign, '-');
    EXPECT_EQ(generator.paths[2].sign, '+');
    // The frame's area is that of its outer border, 12 x 12 = 144, with the hole not subtracted.
    // The island is 4 x 4 = 16.
    EXPECT_FLOAT_EQ(generator.paths[0].area, 144.0f);
    EXPECT_FLOAT_EQ(generator.paths[2].area, 16.0f);
}

TEST(OutlineGenerator, ExtrusionGrowsTheSolidArea)
{
    Image empty = MakeImage({"...", "..."});
    struct Case
    {
        int extrusion;
        size_t paths;
    };
    // Every distance in a wholly transparent image is width + height = 5.
    const Case cases[] = {{0, 0}, {4, 0}, {5, 1}, {6, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extrusion);
        OutlineGenerator generator;
        generator.Generate(empty.pixels.data(), empty.width, empty.height, 0, 0, c.extrusion, 1, 0.0f, 0.0f);
        ASSERT_EQ(generator.GetPathCount(), c.paths);
        if (c.paths != 0)
        {
            // All 3 x 2 pixels are solid, and growth stops at the image border.
            EXPECT_FLOAT_EQ(generator.paths[0].area, 6.0f);
        }
    }

    // One solid pixel grown by 1 becomes a diamond of five pixels.
    Image dot = MakeImage({".....", ".....", "..#..", ".....", "....."});
    std::vector<Trace> traces = TraceAll(dot, 0, 1);
    ASSERT_EQ(traces.size(), 1u);
    // Just a lower bound: the traced area must exceed 4, the smallest area that the solid blocks
    // in these tests produce.
    EXPECT_GT(traces[0].area, 4.0f);
}

// The 2x2 block is traced with 8 points, and reduction to corners must leave exactly its 4 corners
// in basePoints.
TEST(OutlineGenerator, CornerReductionKeepsTheCornersOfABlock)
{
    Image image = MakeImage({"....", ".##.", ".##.", "...."});
    OutlineGenerator generator;
    generator.Generate(image.pixels.data(), image.width, image.height, 0, 0, 0, 1, 0.0f, 0.0f);
    ASSERT_EQ(generator.GetPathCount(), 1u);
    const OutlinePath& path = generator.paths[0];
    ASSERT_EQ(path.basePoints.size(), 4u);
    EXPECT_FLOAT_EQ(path.minX, 1.0f);
    EXPECT_FLOAT_EQ(path.minY, 1.0f);
    EXPECT_FLOAT_EQ(path.maxX, 3.0f);
    EXPECT_FLOAT_EQ(path.maxY, 3.0f);

    // An offset pushes the corners out along their normals; bounds stay within the image.
    OutlineGenerator pushed;
    pushed.Generate(image.pixels.data(), image.width, image.height, 0, 0, 0, 1, 0.0f, 1.0f);
    ASSERT_EQ(pushed.GetPathCount(), 1u);
    const OutlinePath& out = pushed.paths[0];
    // Compares the squared length of the normal with 1, which needs no square root.
    EXPECT_NEAR(out.basePoints[0].nx * out.basePoints[0].nx + out.basePoints[0].ny * out.basePoints[0].ny, 1.0f, 1e-5f);
    // Without an offset minX is 1 and maxX is 3. The pushed outline must pass 1 on the left yet
    // stay between 0 and the image width of 4.
    EXPECT_LT(out.minX, 1.0f);
    EXPECT_GE(out.minX, 0.0f);
    EXPECT_LE(out.maxX, 4.0f);
}

// Simplification works on points and leaves basePoints as the measure to compare with. Exact
// counts are expected just at the extremes: four points for a full split, and one point fewer than
// basePoints for vertex removal at reduction 0. In between, the result must have at least 4 points
// and fewer than it started with.
TEST(OutlineGenerator, SimplificationLimits)
{
    Image disc = Disc(40);
    struct Case
    {
        const char* name;
        int method;
        float reduction;
    };
    const Case cases[] = {
        {"vertex removal, full reduction", 1, 1.0f},
        {"vertex removal, half reduction", 1, 0.5f},
        {"split, full reduction", 0, 1.0f},
        {"split, half reduction", 0, 0.5f},
        {"automatic", 1, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OutlineGenerator generator;
        generator.Generate(disc.pixels.data(), disc.width, disc.height, 0, 0, 0, c.method, c.reduction, 0.0f);
        ASSERT_EQ(generator.GetPathCount(), 1u);
        const OutlinePath& path = generator.paths[0];
        size_t n = path.basePoints.size();
        // The disc has to start with clearly more than 4 corners, or the limits below would prove
        // little.
        ASSERT_GT(n, 12u);
        EXPECT_GE(path.points.size(), 4u);
        EXPECT_LT(path.points.size(), n);
        if (c.method == 0 && c.reduction == 1.0f)
        {
            EXPECT_EQ(path.points.size(), 4u);
        }
        // Snapped to whole numbers.
        for (const OutlinePoint& p : path.points)
        {
            EXPECT_EQ(p.x, std::floor(p.x));
            EXPECT_EQ(p.y, std::floor(p.y));
        }
    }

    // With reduction 0 vertex removal still takes out one removable point.
    OutlineGenerator generator;
    generator.Generate(disc.pixels.data(), disc.width, disc.height, 0, 0, 0, 1, 0.0f, 0.0f);
    ASSERT_EQ(generator.GetPathCount(), 1u);
    EXPECT_EQ(generator.paths[0].points.size() + 1, generator.paths[0].basePoints.size());
}

// Vertex removal may move the outline outwards but must not cut into opaque pixels, even at full
// reduction. The disc is convex in outline, so a removal that simply joined two neighbours would
// slice off pixels and fail here.
TEST(OutlineGenerator, VertexRemovalOnlyEnlargesTheSolidSide)
{
    Image disc = Disc(40);
    OutlineGenerator generator;
    generator.Generate(disc.pixels.data(), disc.width, disc.height, 0, 0, 0, 1, 1.0f, 0.0f);
    ASSERT_EQ(generator.GetPathCount(), 1u);
    const OutlinePath& path = generator.paths[0];
    // Every opaque pixel centre stays inside the simplified outline (winding test).
    for (int y = 0; y < disc.height; ++y)
    {
        for (int x = 0; x < disc.width; ++x)
        {
            if (disc.pixels[y * disc.width + x].a == 0)
                continue;
            // Centres lie at halves while the simplified points are whole numbers, so no corner
            // shares a centre's height and no edge end is ambiguous.
            float px = x + 0.5f, py = y + 0.5f;
            int winding = 0;
            for (size_t i = 0; i < path.points.size(); ++i)
            {
                const OutlinePoint& a = path.points[i];
                const OutlinePoint& b = path.points[(i + 1) % path.points.size()];
                // Positive when the centre lies on the inner side of an edge of a '+' outline. For
                // the square (0,0), (2,0), (2,2), (0,2) and centre (0.5, 0.5), the edge at x = 2
                // gives 3 and adds one; the edge at x = 0 gives 1 but runs the other way, so it
                // takes nothing off, and the winding is 1.
                float cross = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
                if (a.y <= py && b.y > py && cross > 0)
                    ++winding;
                else if (a.y > py && b.y <= py && cross < 0)
                    --winding;
            }
            EXPECT_NE(winding, 0) << x << "," << y;
        }
    }
}

TEST(OutlineGenerator, BoundsAndCollinearPoints)
{
    OutlineGenerator empty;
    Rectf bounds;
    // With no paths there are no bounds to report, and the call says so by returning false.
    EXPECT_FALSE(empty.GetBounds(bounds));

    Image image = MakeImage({"......", ".###..", ".###..", ".###..", "......"});
    OutlineGenerator generator;
    generator.Generate(image.pixels.data(), image.width, image.height, 0, 0, 0, 0, 0.0f, 0.0f);
    ASSERT_TRUE(generator.GetBounds(bounds));
    // The last two values are width and height: the block covers x and y from 1 to 4.
    EXPECT_EQ(bounds, Rectf(1.0f, 1.0f, 3.0f, 3.0f));

    std::vector<OutlinePoint> square;
    // A square of side 2 with a midpoint on each side. The last point, (0, 1), lies between its
    // predecessor and the first point, so it goes only if the check wraps around the end.
    const float xy[][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    for (const auto& p : xy)
    {
        OutlinePoint point;
        point.x = p[0];
        point.y = p[1];
        square.push_back(point);
    }
    RemoveCollinearPoints(square);
    ASSERT_EQ(square.size(), 4u);
    // The survivors keep their order: (0,0), (2,0), (2,2), (0,2).
    EXPECT_EQ(square[0].x, 0.0f);
    EXPECT_EQ(square[1].x, 2.0f);
    EXPECT_EQ(square[3].y, 2.0f);
}

namespace
{
// Fills points and leaves basePoints empty, so the triangulation tests depend on the simplified
// outline alone. The caller must list '+' and '-' corners in opposite directions.
OutlinePath PathOf(const std::vector<Vector2f>& points, int32_t sign)
{
    OutlinePath path;
    for (const Vector2f& v : points)
    {
        OutlinePoint p;
        p.x = v.x;
        p.y = v.y;
        path.points.push_back(p);
    }
    path.sign = sign;
    path.SetSize(100, 100);
    return path;
}

// Area of triangle t, whose corners are the three indices from 3 * t on. The absolute value makes
// the result independent of the corner order, so these tests do not check which way triangles
// face.
float TriangleArea(const dynamic_array<Vector2f>& v, const dynamic_array<uint16_t>& idx, size_t t)
{
    const Vector2f& a = v[idx[3 * t]];
    const Vector2f& b = v[idx[3 * t + 1]];
    const Vector2f& c = v[idx[3 * t + 2]];
    return 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}
} // namespace

TEST(TriangulateOutlines, CoversTheShapeWithSharedVertices)
{
    std::vector<OutlinePath> paths;
    // Outer area 100 less the hole's 16 leaves the 84 expected below. A gap or an overlap would
    // change that sum, and the centroid check catches triangles placed in the hole.
    paths.push_back(PathOf({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, '+'));
    paths.push_back(PathOf({{3, 3}, {3, 7}, {7, 7}, {7, 3}}, '-'));
    dynamic_array<Vector2f> vertices(kMemDefault);
    dynamic_array<uint16_t> indices(kMemDefault);
    TriangulateOutlines(paths, vertices, indices, 0);

    // The collinear (5, 0) goes; every other corner appears once.
    EXPECT_EQ(vertices.size(), 8u);
    ASSERT_EQ(indices.size() % 3, 0u);
    ASSERT_GT(indices.size(), 0u);
    float area = 0.0f;
    for (size_t t = 0; t < indices.size() / 3; ++t)
    {
        area += TriangleArea(vertices, indices, t);
        const Vector2f& a = vertices[indices[3 * t]];
        const Vector2f& b = vertices[indices[3 * t + 1]];
        const Vector2f& c = vertices[indices[3 * t + 2]];
        // No triangle lies in the hole.
        Vector2f centroid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
        EXPECT_FALSE(centroid.x > 3 && centroid.x < 7 && centroid.y > 3 && centroid.y < 7);
    }
    EXPECT_FLOAT_EQ(area, 84.0f);
}

TEST(TriangulateOutlines, CornersWithin1e5ShareOneVertexAndSnapRounds)
{
    std::vector<OutlinePath> paths;
    paths.push_back(PathOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, '+'));
    // The left edge is 0.000005 away from the first square's right edge, inside the merge
    // distance, so two of the eight corners are shared and six vertices remain.
    paths.push_back(PathOf({{1.000005f, 0}, {2, 0}, {2, 1}, {1.000005f, 1}}, '+'));
    dynamic_array<Vector2f> vertices(kMemDefault);
    dynamic_array<uint16_t> indices(kMemDefault);
    TriangulateOutlines(paths, vertices, indices, 0);
    EXPECT_EQ(vertices.size(), 6u);
    float area = 0.0f;
    for (size_t t = 0; t < indices.size() / 3; ++t)
        area += TriangleArea(vertices, indices, t);
    EXPECT_NEAR(area, 2.0f, 1e-4f);

    std::vector<OutlinePath> offGrid;
    offGrid.push_back(PathOf({{0.2f, 0.3f}, {4.6f, 0.1f}, {4.4f, 3.7f}}, '+'));
    // The last argument turns on snapping to whole numbers. The arrays still hold the previous
    // mesh, so a size of 3 also shows that a new mesh replaces old contents.
    TriangulateOutlines(offGrid, vertices, indices, 1);
    ASSERT_EQ(vertices.size(), 3u);
    for (const Vector2f& v : vertices)
    {
        EXPECT_EQ(v.x, std::floor(v.x));
        EXPECT_EQ(v.y, std::floor(v.y));
    }
}

// An empty path list returns before the outputs are touched, unlike a mesh that is too large,
// which clears them.
TEST(TriangulateOutlines, NoPathsLeavesTheOutputsAlone)
{
    dynamic_array<Vector2f> vertices(kMemDefault);
    dynamic_array<uint16_t> indices(kMemDefault);
    vertices.push_back(Vector2f(1, 2));
    indices.push_back(7);
    TriangulateOutlines(std::vector<OutlinePath>(), vertices, indices, 0);
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(indices.size(), 1u);
}

TEST(TriangulateOutlines, MoreThan16BitsOfVerticesGiveAnEmptyMesh)
{
    struct Case
    {
        int polygons;
        bool meshed;
    };
    // Separate convex 256-gons, none of whose corners is shared or collinear: 256 of them make
    // 65536 vertices, which fit; 257 do not. Few large contours keep the tessellator quick.
    const int kCorners = 256;
    const Case cases[] = {{256, true}, {257, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.polygons);
        std::vector<OutlinePath> paths;
        for (int i = 0; i < c.polygons; ++i)
        {
            std::vector<Vector2f> corners;
            for (int k = 0; k < kCorners; ++k)
            {
                const double angle = 2.0 * 3.141592653589793 * k / kCorners;
                // The polygons stand on a grid of 17 columns, 50 apart with radius 20, which
                // leaves a gap of 10 so that no corners merge and lower the count.
                corners.push_back(
                    Vector2f(float(50 * (i % 17) + 20 * std::cos(angle)), float(50 * (i / 17) + 20 * std::sin(angle))));
            }
            paths.push_back(PathOf(corners, '+'));
        }
        dynamic_array<Vector2f> vertices(kMemDefault);
        dynamic_array<uint16_t> indices(kMemDefault);
        // The capture has to exist before the call so that it receives the message.
        LogCapture log;
        TriangulateOutlines(paths, vertices, indices, 0);
        if (c.meshed)
        {
            EXPECT_EQ(vertices.size(), 65536u);
            // A convex polygon of n corners takes n - 2 triangles, here 254 for each one.
            EXPECT_EQ(indices.size(), 3u * (kCorners - 2) * c.polygons);
            EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 65535);
            EXPECT_TRUE(log.lines.empty());
        }
        else
        {
            EXPECT_TRUE(vertices.empty());
            EXPECT_TRUE(indices.empty());
            EXPECT_NE(log.Text().find("more than 65536 vertices"), std::string::npos);
        }
    }
}
