/*
 * Exercises a polygon made of several point paths: setting paths by index, resizing the path list,
 * and the calls that generate, clean or copy points. Most tests build a polygon under
 * kMemPhysics2D, feed it paths allocated under kMemDefault, and finish with a shared helper which
 * checks that the stored paths ended up under the polygon's label. Polygons start with several
 * paths where a call is expected to replace the whole list, so leftovers would show in the path
 * count.
 */
#include "Runtime/Services/Geometry/Polygon2D.h"

#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Looked up as a substring of the captured log, so text around the message does not matter.
const char* kOutOfBounds = "Failed setting path. Index is out of bounds.";

// Allocates under kMemDefault on purpose: the polygons here use kMemPhysics2D, so a path that
// merely kept its source's label would fail ExpectLabels.
Polygon2D::TPath MakePath(std::initializer_list<Vector2f> points)
{
    return Polygon2D::TPath(points, kMemDefault);
}

void ExpectLabels(const Polygon2D& polygon)
{
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
        EXPECT_EQ(polygon.GetPath(i).get_memory_label(), polygon.GetMemoryLabel()) << "path " << i;
}
} // namespace

TEST(Polygon2D, SetPathBoundsAndLabels)
{
    struct Case
    {
        const char* name;
        int initialPaths;
        int index;
        bool accepted;
    };
    // An index equal to the path count is accepted just when the polygon is empty: 0 with no paths
    // creates one, while 3 with three paths is rejected. SetPath therefore cannot be used to
    // append to a polygon that already has paths.
    const Case cases[] = {
        {"negative index", 0, -1, false},
        {"index 0 creates the first path", 0, 0, true},
        {"index 1 on an empty polygon", 0, 1, false},
        {"last path", 3, 2, true},
        {"one past the end", 3, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Polygon2D polygon(kMemPhysics2D);
        polygon.SetPathCount(c.initialPaths);
        // Declared after SetPathCount, so the lines checked below come from SetPath.
        LogCapture log;
        polygon.SetPath(c.index, MakePath({{1, 2}, {3, 4}, {5, 6}}));
        if (c.accepted)
        {
            EXPECT_TRUE(log.lines.empty());
            // An assertion rather than an expectation, because the next lines index the path and
            // must not run if it was not created.
            ASSERT_GT(polygon.GetPathCount(), static_cast<size_t>(c.index));
            EXPECT_EQ(polygon.GetPath(c.index).size(), 3u);
            EXPECT_EQ(polygon.GetPath(c.index)[2], Vector2f(5, 6));
        }
        else
        {
            EXPECT_NE(log.Text().find(kOutOfBounds), std::string::npos);
            // A rejected call must leave the polygon as it was: the paths made by SetPathCount are
            // still there and still empty, hence no points in total.
            EXPECT_EQ(polygon.GetPathCount(), static_cast<size_t>(c.initialPaths));
            EXPECT_EQ(polygon.GetTotalPointCount(), 0u);
        }
        ExpectLabels(polygon);
    }
}

TEST(Polygon2D, SetPathFromItsOwnPoints)
{
    Polygon2D polygon(kMemPhysics2D);
    // Null with a length of zero is valid input. Index 0 can be set next whether this leaves no
    // path or one empty path.
    polygon.SetPoints(nullptr, 0);
    polygon.SetPath(0, MakePath({{1, 1}, {2, 2}}));
    // The argument refers to the very path being replaced. An implementation that cleared the
    // target before reading the source would lose both points.
    polygon.SetPath(0, polygon.GetPath(0));
    ASSERT_EQ(polygon.GetPath(0).size(), 2u);
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(2, 2));

    polygon.SetPathCount(3);
    polygon.SetPath(2, MakePath({{7, 8}}));
    // This reference points into path 2, which SetPoints drops when it reduces the polygon to one
    // path. The points must be copied before that happens, and the reference must not be used
    // after the call.
    const Polygon2D::TPath& last = polygon.GetPath(2);
    polygon.SetPoints(last.data(), last.size());
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ASSERT_EQ(polygon.GetPath(0).size(), 1u);
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(7, 8));
    ExpectLabels(polygon);
}

TEST(Polygon2D, SetPathCountKeepsLeadingPaths)
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetPathCount(5);
    // Each path gets one point whose x is its own index, so the survivors can be told apart:
    // shrinking from 5 to 3 must leave x values 0, 1 and 2.
    for (int i = 0; i < 5; ++i)
        polygon.SetPath(i, MakePath({{float(i), 0}}));
    polygon.SetPathCount(3);
    ASSERT_EQ(polygon.GetPathCount(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(polygon.GetPath(i)[0].x, float(i));

    Polygon2D empty(kMemPhysics2D);
    // Growing adds empty paths, and these must carry the polygon's label even though no points
    // were ever copied into them.
    empty.SetPathCount(2);
    EXPECT_EQ(empty.GetPathCount(), 2u);
    EXPECT_EQ(empty.GetTotalPointCount(), 0u);
    ExpectLabels(empty);
    // A negative count is treated as zero, so -4 removes both paths.
    empty.SetPathCount(-4);
    EXPECT_EQ(empty.GetPathCount(), 0u);
}

TEST(Polygon2D, GenerateEllipse)
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetPathCount(3);
    polygon.GenerateEllipse(5, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    const Polygon2D::TPath& path = polygon.GetPath(0);
    ASSERT_EQ(path.size(), 5u);
    // The outline starts at the top, at angle zero, and runs counter-clockwise with x = -sin and y
    // = cos. With five sides the second point is at 72 degrees, about (-0.951, 0.309).
    EXPECT_EQ(path[0], Vector2f(0, 1));
    EXPECT_LT(path[1].x, 0.0f);
    EXPECT_NEAR(path[1].y, std::cos(6.2831855f / 5), 1e-6f);

    // The angle is a running sum of equal steps, so the last point is the fifth step added up.
    float angle = 0.0f;
    for (int i = 0; i < 4; ++i)
        angle += 6.2831855f / 5;
    // Compared exactly: four additions lead to point 4, and computing the angle as 4 times the
    // step could round differently in the last bit.
    EXPECT_EQ(path[4], Vector2f(-std::sin(angle), std::cos(angle)));

    polygon.GenerateEllipse(4, Vector2f(2, 3), Vector2f(10, 20));
    // The radii scale the unit circle before the centre is added: (0 * 2 + 10, 1 * 3 + 20) gives
    // (10, 23).
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(10, 23));

    // Zero sides still replaces the old outline, leaving one empty path rather than no path at
    // all.
    polygon.GenerateEllipse(0, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_TRUE(polygon.GetPath(0).empty());
    ExpectLabels(polygon);
}

TEST(Polygon2D, UnitBoxNonFinitePointsAndOffsetCopies)
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetPathCount(2);
    // The box replaces what was there despite the name: two paths go in and one comes out.
    polygon.AppendUnitBox();
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    // The sides are two units long, from -1 to 1, and the corners run counter-clockwise from the
    // lower left.
    const Vector2f box[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    ASSERT_EQ(polygon.GetPath(0).size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(polygon.GetPath(0)[i], box[i]);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    polygon.SetPath(0, MakePath({{nan, 2}, {inf, 0}, {3, 4}, {1, -inf}}));
    polygon.ClearNonFinitePoints();
    // One bad coordinate zeroes the whole point, so (nan, 2) becomes (0, 0), not (0, 2). Points
    // are overwritten in place and not removed, so (3, 4) keeps index 2.
    const Vector2f cleaned[] = {{0, 0}, {0, 0}, {3, 4}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(polygon.GetPath(0)[i], cleaned[i]);

    Polygon2D::TPaths shape(kMemDefault);
    shape.push_back(MakePath({{1, 1}, {2, 2}}));
    shape.push_back(MakePath({{3, 3}}));
    // The offset is added to the copies: (2, 2) becomes (2.5, 1) and (3, 3) becomes (3.5, 2). The
    // source shape must stay unchanged, which the check on its first point confirms.
    polygon.CopyPathsWithOffset(shape, Vector2f(0.5f, -1));
    ASSERT_EQ(polygon.GetPathCount(), 2u);
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(2.5f, 1));
    EXPECT_EQ(polygon.GetPath(1)[0], Vector2f(3.5f, 2));
    EXPECT_EQ(shape[0][0], Vector2f(1, 1));
    ExpectLabels(polygon);
}
